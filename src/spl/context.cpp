// Execution context, typed checks, the run entry points and the hooks the
// data tree calls for "____Init" routines and path errors.
#include "spl/context.h"

#include <algorithm>

#include "base/info_watch.h"
#include "platform/messages.h"
#include "spl/code_items.h"
#include "spl/instance_methods.h"
#include "tree/data_paths.h"
#include "tree/hooks.h"
#include "tree/record_object.h"
#include "tree/typed_values.h"
#include "tree/type_descriptors.h"
#include "tree/name_index.h"

// ---------------------------------------------------------------- typed checks

void K_RaiseBadRef() { throw TK_SPLRunTimeError("Invalid pointer operation"); }

// A null reference stands for the empty string and passes. The reference points 8 bytes into its
// heap block, so the kind is looked up at r - 8; the r < 24 test comes first so that this
// subtraction cannot wrap around.
p3::HRef K_SPLCheckString(p3::HRef r) {
  if (!r) return 0;
  if (r < 24 || p3::HeapKindOf(r - 8) != p3::kHeapKindString || p3::hstr::Refs(r) <= 0) K_RaiseBadRef();
  return r;
}

TK_RArray* K_SPLCheckRArray(p3::HRef r) {
  if (!r) return nullptr;
  if (p3::HeapKindOf(r) != p3::kHeapKindRArray) K_RaiseBadRef();
  // The heap kind has to be settled before this cast, because IsRArray looks at the object itself.
  auto* a = static_cast<TK_RArray*>(p3::HeapPtr(r));
  if (!TK_RArray::IsRArray(a)) K_RaiseBadRef();
  return a;
}

// Only the heap kind is tested, not the class; a caller that needs a certain class must still
// compare CI(), as K_SPLTimerHandler does.
TN_UDBase* K_SPLCheckUDObj(p3::HRef r) {
  if (!r) return nullptr;
  if (p3::HeapKindOf(r) != p3::kHeapKindUDObject) K_RaiseBadRef();
  return static_cast<TN_UDBase*>(p3::HeapPtr(r));
}

bool K_SPLValidTypeCode(int32_t code) {
  if (K_IsBaseTypeCode(code)) return true;
  if (!K_IsObjTypeCode(code)) return false;
  // An object type code is the descriptor's heap reference plus K_TypeCodeBias. Taking the bias
  // off gives back the reference, which must lead to a data-tree object of the field descriptor
  // class before anyone uses it as a type.
  p3::HRef r = uint32_t(code) - K_TypeCodeBias;
  if (p3::HeapKindOf(r) != p3::kHeapKindUDObject) return false;
  return static_cast<TN_UDBase*>(p3::HeapPtr(r))->CI() == K_UDFieldsDescrCI;
}

namespace {

// Walks a value by its type and raises on the first bad reference. Records recurse field by field
// with depth + 1; depths 0 to 32 are accepted, so a descriptor that contains itself ends in an
// error and not in a stack overflow.
void CheckValue(const uint8_t* v, TK_SPLDataType type, int depth) {
  if (depth > 32 || !K_SPLValidTypeCode(type.TypeCode)) K_RaiseBadRef();
  type = K_GetExecType(type);
  const uint32_t low = type.LowFlags();
  if (K_IsArrayType(low)) {
    K_SPLCheckRArray(K_LoadRef(v));
    return;
  }
  // Such a value may refer to a record array or to a data-tree object, so either kind is accepted,
  // and null too.
  if (low == K_ffVArray) {
    p3::HRef r = K_LoadRef(v);
    if (r && p3::HeapKindOf(r) != p3::kHeapKindRArray) K_SPLCheckUDObj(r);
    return;
  }
  if (low & K_ffClassInst) {
    K_SPLCheckUDObj(K_LoadRef(v));
    return;
  }
  if (low) return;  // pointers are checked where they are used
  if (type.TypeCode == K_isString) {
    K_SPLCheckString(K_LoadRef(v));
    return;
  }
  if (type.TypeCode == K_isUDRef) {
    K_SPLCheckUDObj(K_LoadRef(v));
    return;
  }
  TK_UDFieldsDescr* d = K_GetTypeDescr(type.TypeCode);
  if (!d || d->DataType > K_fdtClass) return;
  int32_t n = d->FieldCount();
  for (int32_t i = 0; i < n; ++i) {
    const TK_OneFieldDescr& f = d->FDFieldsArray[size_t(i)];
    if (f.FieldFlags & (K_ffVariant | K_ffObsolete | K_ffMethod | K_ffRoutineRef)) continue;
    TK_SPLDataType ft = d->FieldTypePair(i);
    // The field must lie wholly inside the record: with RecSize 8, a 4-byte field at 4 passes and
    // one at 6 raises. A negative size counts as 0 here, which leaves only the position to be
    // tested.
    if (f.FieldPos < 0 || f.FieldPos + std::max(K_GetSPLTypeSize(ft), 0) > d->RecSize) K_RaiseBadRef();
    if (!K_SPLTypeIsPlain(ft)) CheckValue(v + f.FieldPos, ft, depth + 1);
  }
}

}  // namespace

void K_SPLCheckValue(const void* value, TK_SPLDataType type) {
  if (!K_SPLValidTypeCode(type.TypeCode)) K_RaiseBadRef();
  if (K_SPLTypeIsPlain(type)) return;
  CheckValue(static_cast<const uint8_t*>(value), type, 0);
}

// Turns a script pointer into an address after proving that all size bytes lie in the context's
// stack or in one live heap block. Null is refused here, unlike in the reference checks above,
// because the caller is about to read or write through it.
uint8_t* K_SPLCheckPtr(const TK_CSPLCont& cont, p3::HRef r, int64_t size) {
  if (!r || size < 0) K_RaiseBadRef();
  auto* p = static_cast<uint8_t*>(p3::HeapPtr(r));
  if (cont.InStack(p, size)) return p;
  p3::HRef start = 0;
  if (!p3::HeapLiveBlockOf(r, size_t(size), &start)) K_RaiseBadRef();
  // data-tree objects and record arrays are the program's own objects (vtables,
  // counters, buffer references): never data a script may read or write, but
  // for the array variable of a record-array object (the data path "!^")
  const int kind = p3::HeapKindOf(start);
  if (kind == p3::kHeapKindRArray) K_RaiseBadRef();
  // The one opening into a data-tree object is its array slot: the pointer must equal the slot's
  // address exactly and cover at most 4 bytes, the size of a reference.
  if (kind == p3::kHeapKindUDObject &&
      (size > 4 || p != K_UDRArraySlot(static_cast<TN_UDBase*>(p3::HeapPtr(start)))))
    K_RaiseBadRef();
  return p;
}

// ---------------------------------------------------------------- context

TK_RTEInfo& K_SPLRTE() {
  static TK_RTEInfo rte;
  return rte;
}

TK_RTEInfo& K_SPLInitRTE() {
  // Kept apart from K_SPLRTE, which each later run overwrites; HookRunInit stores the first
  // failure of an initialization routine here.
  static TK_RTEInfo rte;
  return rte;
}

TK_CSPLCont::TK_CSPLCont() {
  ExprStack = static_cast<uint8_t*>(p3::HeapAllocZero(K_SPLExprStackSize));
  ShowInfoProc = [this](const std::string& text, int32_t msgType) { ShowInfo(text, msgType); };
}

TK_CSPLCont::~TK_CSPLCont() {
  // Values still on the stack may hold references, so they are released while the stack memory
  // exists; the memory itself goes last.
  UnwindTo(0);
  TN_UDBase* h = InstHolder;
  InstHolder = nullptr;
  if (h) TN_UDBase::ReleaseRef(h);
  p3::HeapFree(ExprStack);
}

void TK_CSPLCont::ShowInfo(const std::string& text, int32_t msgType) {
  if (IWatch) IWatch->AddTypedLine(text, uint8_t(msgType));
}

// The abort guarantees that control does not return to the caller, which would go on to write past
// the stack limit.
void TK_CSPLCont::RaiseOverflow() { P3_ASSERT(false, "Expression stack overflow"); std::abort(); }
void TK_CSPLCont::RaiseUnderflow() { P3_ASSERT(false, "Expression stack underflow"); std::abort(); }

// An entry is the value followed by its 8-byte type, and ExprTop points just past the type. A
// 4-byte integer pushed at 100 fills 100 to 103, its type 104 to 111, and ExprTop becomes 112.
// Reading starts from the type at the top, which tells how far down the value begins.
void TK_CSPLCont::PutDataToExprStack(const void* src, TK_SPLDataType type) {
  P3_ASSERT(type.TypeCode != 0 || type.TypeFlags != 0, "Error in expression type code");
  P3_ASSERT(K_SPLValidTypeCode(type.TypeCode), "Error in expression type code");
  int32_t size = K_GetSPLTypeSize(type);
  P3_ASSERT(size >= 0, "Error in expression type code");
  if (int64_t(size) + 8 > ExprLimit - ExprTop) RaiseOverflow();
  uint8_t* dst = ExprStack + ExprTop;
  if (K_SPLTypeIsPlain(type)) {
    std::memmove(dst, src, size_t(size));
  } else {
    // The source is checked before the copy, so that a wild reference is reported instead of being
    // followed by K_MoveSPLData.
    K_SPLCheckValue(src, type);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    // Overlap test of two ranges of equal size: with size 8, s = 96 and dst = 100 overlap, since
    // 104 > 100 and 96 < 108. Clearing dst would then wipe part of the source, hence the temporary
    // copy.
    if (s + size > dst && s < dst + size) {
      // src lies where the copy goes (a popped value read back).
      std::vector<uint8_t> tmp(s, s + size);
      std::memset(dst, 0, size_t(size));
      K_MoveSPLData(tmp.data(), dst, type, 0);
    } else {
      std::memset(dst, 0, size_t(size));
      K_MoveSPLData(src, dst, type, 0);
    }
  }
  std::memcpy(dst + size, &type, 8);
  // ExprTop moves only after the copy succeeded; if a check or the copy throws, the entry does not
  // exist for a later unwind.
  ExprTop += size + 8;
}

// Takes over the caller's reference without counting it again, so the caller must not release it
// afterwards. On overflow it is released here for the same reason. The 12 bytes are the reference
// and its type.
void TK_CSPLCont::PushStringRef(p3::HRef r) {
  if (12 > ExprLimit - ExprTop) {
    p3::hstr::Release(r);
    RaiseOverflow();
  }
  TK_SPLDataType t(K_isString, 0);
  uint8_t* dst = ExprStack + ExprTop;
  std::memcpy(dst, &r, 4);
  std::memcpy(dst + 4, &t, 8);
  ExprTop += 12;
}

// Leaves the entry in place and returns a pointer into the stack. Nothing below ExprFloor can be
// reached: both the type and the value must fit between the floor and the top, otherwise underflow
// is raised.
uint8_t* TK_CSPLCont::PeekExprValue(TK_SPLDataType& type, int32_t& size) {
  if (ExprTop - ExprFloor < 8) RaiseUnderflow();
  std::memcpy(&type, ExprStack + ExprTop - 8, 8);
  if (!K_SPLValidTypeCode(type.TypeCode) || (type.TypeCode == 0 && type.TypeFlags == 0)) {
    P3_ASSERT(false, "Error in expression type code");
  }
  size = K_GetSPLTypeSize(type);
  if (size < 0 || size > ExprTop - ExprFloor - 8) RaiseUnderflow();
  uint8_t* p = ExprStack + ExprTop - 8 - size;
  K_SPLCheckValue(p, type);
  return p;
}

// The bytes stay where they were, above the new top, until the next push overwrites them. Any
// references in them now belong to the caller, who must take or free them.
uint8_t* TK_CSPLCont::PopExprValue(TK_SPLDataType& type, int32_t& size) {
  uint8_t* p = PeekExprValue(type, size);
  ExprTop -= size + 8;
  return p;
}

// The old contents of dst are overwritten without being released, and dst must have room for
// whatever size the entry's type gives.
TK_SPLDataType TK_CSPLCont::GetDataFromExprStack(void* dst) {
  TK_SPLDataType type;
  int32_t size;
  uint8_t* p = PopExprValue(type, size);
  // The stack copy's references go to dst as they are.
  std::memmove(dst, p, size_t(size));
  return type;
}

void TK_CSPLCont::DropTop() {
  TK_SPLDataType type;
  int32_t size;
  // The common cases first: a base-type value that holds no reference, and
  // one reference to an array of base-type elements (what a routine such as
  // SetLength leaves behind when its value is not used). Anything else, and
  // any fault, takes the general path below.
  if (ExprTop - ExprFloor >= 8) {
    std::memcpy(&type, ExprStack + ExprTop - 8, 8);
    const int32_t code = type.TypeCode;
    if (K_IsPlainBaseType(type)) {
      size = K_SPLBaseTypeSize(code);
      if (size >= 0 && size <= ExprTop - ExprFloor - 8) {
        ExprTop -= size + 8;
        return;
      }
    } else if (K_IsBaseTypeCode(code) && K_IsArrayType(type.LowFlags()) && !(type.TypeFlags & K_ffObsolete) &&
               ExprTop - ExprFloor >= 12) {
      uint8_t* p = ExprStack + ExprTop - 12;
      TK_RArray* a = K_SPLCheckRArray(K_LoadRef(p));
      ExprTop -= 12;
      // The entry is popped and its slot cleared before the release, so a failing release cannot
      // lead to the same reference being given back twice.
      K_StoreRef(p, 0);
      TK_RArray::ARelease(a);
      return;
    }
  }
  uint8_t* p = PopExprValue(type, size);
  if (!K_SPLTypeIsPlain(type)) K_FreeSPLData(p, false, type);
}

// The unwinding counterpart of DropTop: it ignores ExprFloor, so it can clear entries of
// interrupted routines, and answers false for an entry it cannot interpret instead of raising.
bool TK_CSPLCont::DiscardTop() {
  if (ExprTop < 8) return false;
  TK_SPLDataType type;
  std::memcpy(&type, ExprStack + ExprTop - 8, 8);
  if (!K_SPLValidTypeCode(type.TypeCode) || (type.TypeCode == 0 && type.TypeFlags == 0)) return false;
  int32_t size = K_GetSPLTypeSize(type);
  if (size < 0 || size > ExprTop - 8) return false;
  uint8_t* p = ExprStack + ExprTop - 8 - size;
  ExprTop -= size + 8;
  if (K_SPLTypeIsPlain(type)) return true;
  try {
    K_SPLCheckValue(p, type);
  } catch (const std::exception&) {
    return true;  // a wild reference: nothing to give back
  }
  K_FreeSPLData(p, false, type);
  return true;
}

void TK_CSPLCont::UnwindTo(int32_t top) {
  while (ExprTop > top) {
    bool ok = false;
    try {
      ok = DiscardTop();
    } catch (const std::exception&) {
      ok = true;  // the value was popped before its release failed
    }
    if (!ok) break;
  }
  // Reached with bytes left only when an entry could not be interpreted. Entry borders are then
  // unknown, so the rest is zeroed as raw memory and no references in it are released.
  if (ExprTop > top) {
    std::memset(ExprStack + top, 0, size_t(ExprTop - top));
    ExprTop = top;
  }
}

// ---------------------------------------------------------------- uses

namespace {
TK_CSPLCont* g_defaultCont = nullptr;
}  // namespace

TK_CSPLCont* K_IncSPLContUse(TK_CSPLCont* cont) {
  if (!cont) return new TK_CSPLCont;
  ++cont->UseCount;
  return cont;
}

// Returns whether the context still exists: a count of 2 drops to 1 and gives true, a count of 1
// deletes it and gives false. The default pointer is cleared first so that it cannot dangle.
bool K_DecSPLContUse(TK_CSPLCont* cont) {
  if (!cont) return false;
  if (cont->UseCount <= 1) {
    if (cont == g_defaultCont) g_defaultCont = nullptr;
    delete cont;
    return false;
  }
  --cont->UseCount;
  return true;
}

// Picks the given context, else the default one, else a new one. Each call takes a use that must
// be returned through K_ReleaseSPLCont or K_DecSPLContUse.
TK_CSPLCont* K_GetSPLCont(TK_CSPLCont* cont) { return K_IncSPLContUse(cont ? cont : g_defaultCont); }

void K_ReleaseSPLCont(TK_CSPLCont*& cont) {
  if (!K_DecSPLContUse(cont)) cont = nullptr;
}

TK_CSPLCont* K_DefaultSPLCont() { return g_defaultCont; }

void K_SetDefaultSPLCont(TK_CSPLCont* cont) {
  if (cont == g_defaultCont) return;
  // The default holds a use of its own. The new context is counted and installed before the old
  // one is let go, because K_DecSPLContUse resets the default pointer if it deletes the context
  // found there.
  if (cont) K_IncSPLContUse(cont);
  TK_CSPLCont* old = g_defaultCont;
  g_defaultCont = cont;
  if (old) K_DecSPLContUse(old);
}

// ---------------------------------------------------------------- running

void K_PushSPLResultSlot(TK_UDProgramItem* routine, TK_CSPLCont& cont) {
  TK_UDFieldsDescr* d = routine ? routine->GetRoutineDescr() : nullptr;
  // Only a routine whose first frame field is "Result" gets a slot. It must be pushed before the
  // parameters, so that it lies beneath them; zero bytes make any reference in it null.
  if (!d || d->FieldCount() == 0 || d->FDFieldsArray[0].FieldName != "Result") return;
  TK_SPLDataType t = d->FieldTypePair(0);
  int32_t size = K_GetSPLTypeSize(t);
  P3_ASSERT(size >= 0, "Error in expression type code");
  if (int64_t(size) + 8 > cont.ExprLimit - cont.ExprTop) TK_CSPLCont::RaiseOverflow();
  uint8_t* p = cont.ExprStack + cont.ExprTop;
  std::memset(p, 0, size_t(size));
  std::memcpy(p + size, &t, 8);
  cont.ExprTop += size + 8;
  routine->ResultType = t;
}

// Arguments go on in list order, the first one deepest. If one fails, those already pushed stay,
// and the caller has to unwind to the top it noted beforehand.
void K_PushSPLParams(TK_UDProgramItem* routine, const std::vector<TK_SPLParam>& args, TK_CSPLCont& cont) {
  for (const TK_SPLParam& a : args) {
    switch (a.kind) {
      case TK_SPLParam::Integer: cont.PushInt(int32_t(a.i)); break;
      // True is pushed as -1, all bits set, and false as 0.
      case TK_SPLParam::Boolean: cont.PushInt(a.i ? -1 : 0, TK_SPLDataType(K_isHex, 0)); break;
      case TK_SPLParam::Char: {
        uint8_t c = uint8_t(a.i);
        cont.PushPlain(&c, 1, TK_SPLDataType(K_isByte, 0));
        break;
      }
      case TK_SPLParam::Float: cont.PushDouble(a.d); break;
      case TK_SPLParam::ShortString: {
        if (12 > cont.ExprLimit - cont.ExprTop) TK_CSPLCont::RaiseOverflow();
        cont.PushStringRef(p3::hstr::New(a.s.data(), a.s.size()));
        break;
      }
      case TK_SPLParam::Pointer: cont.PushPlain(&a.ref, 4, TK_SPLDataType(K_isUndef, K_ffPointer)); break;
      case TK_SPLParam::CharPointer: cont.PushPlain(&a.ref, 4, TK_SPLDataType(K_isByte, K_ffPointer)); break;
      case TK_SPLParam::UDObject: cont.PutDataToExprStack(&a.ref, TK_SPLDataType(K_isUDRef, 0)); break;
      case TK_SPLParam::RArray: {
        TK_RArray* arr = K_SPLCheckRArray(a.ref);
        // A null array has no object to ask for its type, so it travels as an array of undefined
        // element type.
        TK_SPLDataType t = arr ? arr->ArrayType() : TK_SPLDataType(K_isUndef, K_ffArray);
        cont.PutDataToExprStack(&a.ref, t);
        break;
      }
      case TK_SPLParam::WideChar: {
        uint16_t c = uint16_t(a.i);
        cont.PushPlain(&c, 2, TK_SPLDataType(K_isUInt2, 0));
        break;
      }
      case TK_SPLParam::LongString: cont.PutDataToExprStack(&a.ref, TK_SPLDataType(K_isString, 0)); break;
      case TK_SPLParam::Int64: cont.PushPlain(&a.i, 8, TK_SPLDataType(K_isInt64, 0)); break;
      default: throw TK_SPLRunTimeError("Wrong SPL routine parameter");
    }
  }
}

namespace {

std::string RoutineWhere(TK_UDProgramItem* r) {
  std::string unit;
  // The unit's heap kind is tested before its name is read. Without a valid unit the part before
  // the dot stays empty, as in " >> in .Run".
  if (r && r->Unit && p3::HeapKindOf(p3::HeapRef(r->Unit)) == p3::kHeapKindUDObject) unit = r->Unit->ObjName.str();
  return " >> in " + unit + "." + (r ? r->ObjName.str() : std::string());
}

// Failures raised out of TK_UDProgramItem::Execute (frame reservation, the
// final stack check) and out of the argument pushes become the record here.
void RecordOuterError(TK_CSPLCont& c, TK_UDProgramItem* r, const std::exception& e) {
  // A record already made deeper in the run is more exact, so its message and position are kept;
  // only the code is set again.
  if (c.RTE.RTECode == 0) {
    c.RTE.RTEMessage = std::string(e.what()) + RoutineWhere(r);
    c.RTE.RTEUnit = r ? r->Unit : nullptr;
    c.RTE.RTERoutineName = r ? r->ObjName.str() : std::string();
    c.RTE.RTEDebInd = -1;
    c.RTE.RTETextPos = 0;
    c.RTE.RTETextLength = 0;
  }
  c.RTE.RTECode = 1;
}

void UnwindTo(TK_CSPLCont& c, int32_t top) { c.UnwindTo(top); }

void PublishRTE(const TK_CSPLCont& c) {
  // After a successful run only the code is reset; the other fields still show the previous
  // failure, so readers must look at RTECode first.
  if (c.RTE.RTECode != 0) K_SPLRTE() = c.RTE;
  else K_SPLRTE().RTECode = 0;
}

}  // namespace

// False means only that there was no routine. A failed run also returns true, and its outcome is
// read from K_SPLRTE. After success the stack is not unwound, so a caller passing its own context
// finds the result there.
bool K_ExecSPLRoutine(TK_UDProgramItem* routine, const std::vector<TK_SPLParam>& args, TK_CSPLCont* cont) {
  if (!routine) return false;
  TN_UDBusy keep(routine);
  TK_CSPLCont* c = K_GetSPLCont(cont);
  if (!c->IWatch) c->IWatch = K_InfoWatch;
  int32_t top0 = c->ExprTop;
  c->RTE.RTECode = 0;
  try {
    K_PushSPLResultSlot(routine, *c);
    K_PushSPLParams(routine, args, *c);
    routine->Execute(*c);
  } catch (const std::exception& e) {
    RecordOuterError(*c, routine, e);
    UnwindTo(*c, top0);
  }
  // Published before the context is released, since the release may delete it together with its
  // record.
  PublishRTE(*c);
  K_ReleaseSPLCont(c);
  return true;
}

void K_RunSPLProgramItem(TK_UDProgramItem* routine, TK_CSPLCont* cont) {
  TK_RTEInfo& g = K_SPLRTE();
  if (!routine) {
    g = TK_RTEInfo();
    g.RTECode = 1;
    g.RTEMessage = "ProgramItem is not assigned";
    return;
  }
  // This entry point pushes neither arguments nor a result slot, so a routine that expects either
  // is refused.
  if (routine->ParamsCount != 0 || routine->FuncFlag != 0) {
    g = TK_RTEInfo();
    g.RTECode = 1;
    g.RTEMessage = "Routine call error";
    return;
  }
  TN_UDBusy keep(routine);
  TK_CSPLCont* c = K_GetSPLCont(cont);
  if (!c->IWatch) c->IWatch = K_InfoWatch;
  // With no call active, anything on the stack or in InstHolder is left over from an earlier run
  // and is dropped before starting.
  if (c->CallDepth == 0) {
    UnwindTo(*c, 0);
    c->CallStack.clear();
    TN_UDBase* h = c->InstHolder;
    c->InstHolder = nullptr;
    if (h) TN_UDBase::ReleaseRef(h);
    c->RTE.RTECode = 0;
    try {
      routine->Execute(*c);
    } catch (const std::exception& e) {
      RecordOuterError(*c, routine, e);
      UnwindTo(*c, 0);
    }
    PublishRTE(*c);
  } else {
    // A run is suspended in this context (a debugged script at a break):
    // this one runs above it and leaves its state as it was.
    TN_UDBase* holder = c->InstHolder;
    TK_RTEInfo rte = c->RTE;
    int32_t flags = c->DebFlags;
    int32_t top0 = c->ExprTop;
    // Emptied so that the nested run cannot release or replace the object held for the suspended
    // one; it is put back below.
    c->InstHolder = nullptr;
    c->DebFlags &= ~K_dfLowBits;
    c->RTE.RTECode = 0;
    try {
      routine->Execute(*c);
    } catch (const std::exception& e) {
      RecordOuterError(*c, routine, e);
    }
    UnwindTo(*c, top0);
    // The nested outcome has to be published before the suspended run's own record is restored
    // over it.
    PublishRTE(*c);
    TN_UDBase* h = c->InstHolder;
    c->InstHolder = holder;
    if (h) TN_UDBase::ReleaseRef(h);
    c->RTE = rte;
    c->DebFlags = flags;
  }
  K_ReleaseSPLCont(c);
}

void K_SPLTimerHandler(TN_UDBase* routine) {
  p3::HRef r = p3::HeapRef(routine);
  TK_UDProgramItem* item = nullptr;
  // The heap kind is tested before CI() is called on the object. Anything that is not a routine
  // becomes null, which K_RunSPLProgramItem records as an error.
  if (r && p3::HeapKindOf(r) == p3::kHeapKindUDObject && routine->CI() == K_UDProgramItemCI)
    item = static_cast<TK_UDProgramItem*>(routine);
  K_RunSPLProgramItem(item, nullptr);
}

// ---------------------------------------------------------------- tree hooks

namespace {

void* HookAcquire(TK_UDFieldsDescr*) { return K_GetSPLCont(nullptr); }

void HookRunInit(void* context, TN_UDBase* routine, void* data, TK_SPLDataType ptrType) {
  auto* c = static_cast<TK_CSPLCont*>(context);
  // The routine receives data as a 4-byte heap reference, so an address outside the heap cannot be
  // passed and the call is skipped.
  if (!c || !routine || routine->CI() != K_UDProgramItemCI || !p3::HeapContains(data, 1)) return;
  auto* r = static_cast<TK_UDProgramItem*>(routine);
  int32_t top0 = c->ExprTop;
  TK_RTEInfo rte = c->RTE;
  c->RTE.RTECode = 0;
  try {
    p3::HRef ref = p3::HeapRef(data);
    c->PushPlain(&ref, 4, ptrType);
    r->Execute(*c);
  } catch (const std::exception& e) {
    RecordOuterError(*c, r, e);
  }
  // Several initialization routines may run in a row; only the first failure is kept, until
  // someone resets the record.
  if (c->RTE.RTECode != 0 && K_SPLInitRTE().RTECode == 0) K_SPLInitRTE() = c->RTE;
  UnwindTo(*c, top0);
  PublishRTE(*c);
  // Inside an active run the interrupted script gets its own record back; at depth 0 this run's
  // outcome stays in the context.
  if (c->CallDepth > 0) c->RTE = rte;
}

void HookRelease(void* context) { K_DecSPLContUse(static_cast<TK_CSPLCont*>(context)); }

int32_t HookParamCount(const TK_UDFieldsDescr* frame) {
  TN_UDBase* owner = frame ? frame->Owner : nullptr;
  // -1 tells the data tree that the frame does not belong to a routine, as distinct from 0 for a
  // routine without parameters.
  if (!owner || owner->CI() != K_UDProgramItemCI) return -1;
  return static_cast<TK_UDProgramItem*>(owner)->ParamsCount;
}

void HookPathError(const std::string& text) { throw TK_SPLRunTimeError(text); }

}  // namespace

void K_InstallSPLTreeHooks() {
  // Starts from the hooks already installed, so entries not assigned here keep their values.
  TK_UDScriptHooks h = K_UDScriptHooks();
  h.AcquireContext = &HookAcquire;
  h.RunInit = &HookRunInit;
  h.ReleaseContext = &HookRelease;
  h.RoutineParamCount = &HookParamCount;
  h.RaisePathError = &HookPathError;
  h.CallSPLMethod = &K_SPLCallObjMethod;
  K_SetUDScriptHooks(h);
}
