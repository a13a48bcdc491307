// The stack interpreter: TK_UDProgramItem::Execute walks a routine's code
// items, pushes operands, calls built-in routines by slot and performs the
// control operations. Items are decoded once into Op entries (kind, size,
// resolved target, body) and checked then, so the loop itself only moves
// bytes; a bad item becomes an Op that raises the run-time error when reached.
//
// Decoding also fuses common item sequences inside one statement (a frame
// variable or constant combined by an Integer operation, stored or compared
// and branched on; x := y; A[i] of an Integer array) into one Op that leaves
// exactly what the items would leave. Fused Ops never span a statement start,
// and jumps only land on statement starts, so every jump target is an Op of
// its own; the Ops of the items a fused Op covers stay in place, unused.
// One step goes on past its statement: the loop step, a store ending a
// loop's body whose jump goes back to the loop's test, runs the test and
// enters the next statement itself, as the dispatch would with no debugger
// on (with the debugger on it leaves the test to its own Op).
#include <algorithm>
#include <optional>

#include "platform/heap_changes.h"
#include "platform/scope_exit.h"
#include "spl/code_items.h"
#include "spl/context.h"
#include "spl/hooks.h"
#include "spl/memory_routines.h"
#include "spl/routine_table.h"
#include "tree/typed_values.h"
#include "tree/name_index.h"

namespace {

enum OpCode : uint8_t {
  opPushImm, opPushFrame, opPushData, opPushFrameAddr, opPushDataAddr, opPushRef, opPushFrameRef,
  opPushDataRef, opPushUDImm, opCall, opCallMark, opCallHolder, opIntBin, opIntNot, opSet, opZero, opExit,
  opJump, opGoto, opJumpIfZero, opDeb, opLast, opBad,
  // fused
  opStoreBin,   // Addr x, a, b, Integer operation, Set
  opPushBin,    // a, b, Integer operation
  opBranchCmp,  // a, b, comparison [, notInteger], jz
  opStoreMove,  // Addr x, a, Set
  opPushElem,   // Var A, i, _ElemPointer, value
  opStoreElem,  // Addr x, a, Var A, i, _ElemPointer, value, Integer operation, Set
  opCallRoutine,  // "_call", inline
  opCallImm,      // routine reference immediate, "_call"
  opIntBinSet,    // Integer operation, Set
  opCallArg,      // zero Result slot, a op b, routine reference immediate, "_call"
  opPushElemPtr,  // Var A, index, _ElemPointer
  opLoadElem,     // Addr x, Var A, index, _ElemPointer, value, Set
  opStoreToElem,  // Var A, index, _ElemPointer, a, Set
  opCmpJump,      // comparison of the two entries on the stack [, notInteger], jz
  opBinTop,       // a, Integer operation: the entry on the stack combined with a
  opBinTopSet,    // a, Integer operation, Set
  opCallStore,    // Addr x, zero Result slot, arguments, routine reference immediate, "_call", Set
  opStoreExpr,    // Addr x, an Integer expression of operands and operations, Set
  opCopyElem,     // Var A, index, _ElemPointer, Var B, j, _ElemPointer, value, Set
  opStoreExprElem,  // opStoreExpr with elements A[i] among its operands
  opSetLength,    // Addr A, n (an operand or a op b), "SetLength", "CLS"
  opStoreBinToElem,  // Var A, index, _ElemPointer, a, b, Integer operation, Set
  opLoopStep,     // opStoreBin, its jump (or the next statement's) to a loop's opBranchCmp, then the body's entry
  // record fields of elements, comparisons of elements and of a op b
  opStoreToElemField,  // Var A, index, _ElemPointer, field offset, Integer+, a [, b, Integer operation], Set
  opElemCmpJump,       // opPushElem, opPushElem, opCmpJump: two elements compared and branched on
  opBinCmpJump,        // opPushBin, c, opCmpJump: a op b compared with c and branched on
  // opStoreBin, opPushBin and opBranchCmp by their Integer operation, so that
  // each operation has a dispatch of its own: the last step of decoding.
  opStoreBinOf, opStoreBinOfLast = opStoreBinOf + 8,
  opPushBinOf, opPushBinOfLast = opPushBinOf + 8,
  opBranchCmpOf, opBranchCmpOfLast = opBranchCmpOf + 2,  // ioEQ, ioLT, ioGT
  // opLoopStep by its store's operation (ioAdd, ioSub) and its test's
  // (ioEQ, ioLT, ioGT); opLoopStepAny for the rest.
  opLoopStepOf, opLoopStepOfLast = opLoopStepOf + 5, opLoopStepAny,
  // The same forms when the store is x := v op constant (v a frame
  // variable, the constant of the data buffer, as literals are) and the
  // test compares a frame variable with a frame variable (Frame) or a
  // constant (Data): operands read without their kind bits.
  opLoopStepFrameOf, opLoopStepFrameOfLast = opLoopStepFrameOf + 5,
  opLoopStepDataOf, opLoopStepDataOfLast = opLoopStepDataOf + 5,
  // an array variable of the frame pushed (an argument, mostly): Var A of
  // an array of a base type, counted and checked without the type walk
  opPushFrameArr,
  // heap sort's steps: A[i] cmp A[k] / A[k + c] of one array variable, i
  // and k frame variables (opElemCmpJump); a jump to a loop's test that
  // runs the test (opBranchCmp, by its comparison: ioEQ, ioLT, ioGT)
  opElemCmpSame, opJumpTestOf, opJumpTestOfLast = opJumpTestOf + 2,
  opEnd,          // after the last item
};
enum BadKind : int32_t {
  badAbsolute = 1, badType, badSlot, badEmptySlot, badFrame, badData, badTarget, badControl,
};
// Integer operations by slot.
enum IntOp : uint8_t { ioAdd, ioSub, ioMul, ioAnd, ioOr, ioXor, ioEQ, ioLT, ioGT, ioNone = 255 };
IntOp IntOpOfSlot(int32_t slot) {
  switch (slot) {
    case 4: return ioAdd;
    case 19: return ioSub;
    case 22: return ioMul;
    case 80: return ioAnd;
    case 81: return ioOr;
    case 82: return ioXor;
    case 88: return ioEQ;
    case 91: return ioLT;
    case 94: return ioGT;
    default: return ioNone;
  }
}
// Fused operand kinds (flags bits): operand a / b immediate instead of a frame variable.
// An operand that is neither is a frame variable; a data operand is read from
// the constant block when the op runs, as its push would.
// An element index (arg2) may be combined with a third operand (arg3, kind
// bits C) by the Integer operation sub; ioNone when it stands alone.
enum : uint8_t { fImmA = 1, fImmB = 2, fNegate = 4, fJumpAfter = 8, fDataA = 16, fDataB = 32, fImmC = 64, fDataC = 128 };

[[noreturn]] void RaiseBad(int32_t kind) {
  switch (kind) {
    case badSlot: throw p3::ERangeError();
    case badEmptySlot: throw TK_SPLRunTimeError("Routine call error");
    case badType: P3_ASSERT(false, "Error in expression type code"); break;
    default: break;
  }
  K_RaiseBadRef();
}

__attribute__((always_inline)) inline int32_t DoIntOp(uint8_t k, int32_t a, int32_t b) {
  int32_t r;
  switch (k) {
    case ioAdd: if (__builtin_add_overflow(a, b, &r)) throw p3::EIntOverflow(); return r;
    case ioSub: if (__builtin_sub_overflow(a, b, &r)) throw p3::EIntOverflow(); return r;
    case ioMul: if (__builtin_mul_overflow(a, b, &r)) throw p3::EIntOverflow(); return r;
    case ioAnd: return a & b;
    case ioOr: return a | b;
    case ioXor: return a ^ b;
    case ioEQ: return a == b ? -1 : 0;
    case ioLT: return a < b ? -1 : 0;
    default: return a > b ? -1 : 0;
  }
}

// DoIntOp without the throw: false on overflow.
__attribute__((always_inline)) inline bool TryIntOp(uint8_t k, int32_t a, int32_t b, int32_t& r) {
  switch (k) {
    case ioAdd: return !__builtin_add_overflow(a, b, &r);
    case ioSub: return !__builtin_sub_overflow(a, b, &r);
    case ioMul: return !__builtin_mul_overflow(a, b, &r);
    default: r = DoIntOp(k, a, b); return true;
  }
}

// An operand of a stored chain: a variable of the frame (bases[0]), a
// constant of the data buffer (bases[2]) or an immediate, read from the item.
__attribute__((always_inline)) inline int32_t ExprOperand(const TK_UDProgramItem::Prepared::ExprItem* x,
                                                          const uint8_t* const bases[3]) {
  int32_t v;
  std::memcpy(&v, x->kind == 1 ? reinterpret_cast<const uint8_t*>(&x->arg) : bases[x->kind] + x->arg, 4);
  return v;
}

// ---- chain step forms ----
// The operands of a stored chain (with or without elements), each run by a
// handler of its own kind and operation: a frame variable, an immediate, a
// constant, an element A[i] with i a frame variable; each with one of the
// nine Integer operations or (the first operand) none. Other operands
// (elements with other indexes, record fields) take the general handler.
// The chain's last operand is followed by the end entry, which stores the
// result.
enum ChainForm : uint8_t {
  cfEnd, cfAny,
  cfFrame, cfImm = cfFrame + 10, cfData = cfImm + 10, cfElem = cfData + 10, cfCount = cfElem + 10,
};
inline uint8_t ChainFormOf(const TK_UDProgramItem::Prepared::ExprItem& x) {
  const int32_t op = x.sub == ioNone ? 9 : x.sub;
  if (op > 9) return cfAny;
  if (x.kind == 0) return uint8_t(cfFrame + op);
  if (x.kind == 1) return uint8_t(cfImm + op);
  if (x.kind == 2) return uint8_t(cfData + op);
  if (x.kind == 3 && x.ikind == 0) return uint8_t(cfElem + op);
  return cfAny;
}
// Element i (not negative) of arr, or null past its end: ElemPtr, inlined.
__attribute__((always_inline)) inline const uint8_t* ChainElemAt(const TK_RArray* arr, int32_t i) {
  return i < arr->ElemCount ? static_cast<const uint8_t*>(arr->ElemsBufPtr()) + int64_t(i) * arr->ElemSize : nullptr;
}
// ---- end of chain step forms ----

// Plain values of base types and pointers: no references inside. Gives the size.
inline bool FastPlain(TK_SPLDataType t, int32_t& size) {
  uint32_t low = t.TypeFlags & 0xFF;
  if (low) {
    if (low & ~uint32_t(K_ffPointerMask)) return false;
    size = 4;
    return true;
  }
  // Sizes of the base types; -1: holds references or has no values.
  static constexpr int8_t kSize[25] = {-1, 1, 2, 4, 4, 4, 1, 2, 4, 8, 8, 4, -1,
                                       8, 16, 16, 32, 8, 16, 8, 8, 8, 4, -1, -1};
  if (!K_IsBaseTypeCode(t.TypeCode)) return false;
  size = kSize[t.TypeCode];
  return size >= 0;
}
inline bool Plain4(TK_SPLDataType t) {
  int32_t s;
  return FastPlain(t, s) && s == 4;
}

inline int32_t Rd32(const uint8_t* p) { int32_t v; std::memcpy(&v, p, 4); return v; }

// The integer operation of an item on the two entries at the stack top: the
// result replaces the first; a sum keeps the item's type (pointer arithmetic),
// a comparison gives an Integer.
template <class TOp>
inline void IntBinOnStack(TK_CSPLCont& C, uint8_t* stack, const TOp& op) {
  if (C.ExprTop - C.ExprFloor < 24) TK_CSPLCont::RaiseUnderflow();
  uint8_t* p = stack + C.ExprTop - 24;
  int32_t a, b;
  std::memcpy(&a, p, 4);
  std::memcpy(&b, p + 12, 4);
  const int32_t r = DoIntOp(op.sub, a, b);
  std::memcpy(p, &r, 4);
  if (op.sub == ioAdd) {
    TK_SPLDataType t(op.type.TypeCode, op.type.TypeFlags & 0x00FFFFFF);
    std::memcpy(p + 4, &t, 8);
  } else if (op.sub >= ioEQ) {
    TK_SPLDataType t(K_isInteger, 0);
    std::memcpy(p + 4, &t, 8);
  }
  C.ExprTop -= 12;
}

// The element type of an array as "_ElemPointer" then "value" push it.
inline TK_SPLDataType ElemValueType(const TK_RArray* arr) {
  TK_SPLDataType et = arr->ElemType();
  if (!K_IsBaseTypeCode(et.TypeCode) && !(et.TypeFlags & 0xFF)) et = K_GetExecType(et);
  et.TypeFlags &= K_ffFieldMask & ~uint32_t(K_ffCountUDRef | K_ffNotCountUDRef);
  return et;
}
inline void Wr32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
// The array a reference names, checked as K_SPLCheckRArray checks it. The
// last reference found good (last, at the heap's change count stamp) is
// taken again without the heap's checks while no block has been freed or
// has changed its kind since: it still starts the same live array.
__attribute__((always_inline)) inline TK_RArray* CheckedRArray(p3::HRef r, p3::HRef& last, uint64_t& stamp) {
  if (r && r == last && stamp == p3::HeapChangeCount()) {
    // the object's own tag is still read: it costs a load, and a block
    // overwritten in place fails here as it fails the full check
    auto* a = static_cast<TK_RArray*>(p3::HeapPtr(r));
    if (TK_RArray::IsRArray(a)) return a;
    K_RaiseBadRef();
  }
  TK_RArray* a = K_SPLCheckRArray(r);
  if (a) {
    last = r;
    stamp = p3::HeapChangeCount();
  }
  return a;
}
// Whether "_ElemPointer" then "value" push the elements of arr as plain
// 4-byte values (one more pointer level must fit the element's type).
inline bool ElemPlain4(const TK_RArray* arr) {
  const TK_SPLDataType et = ElemValueType(arr);
  return Plain4(et) && (et.TypeFlags & K_ffPointerMask) != K_ffPointerMask;
}
// Whether an element of arr is written through its pointer as a plain
// 4-byte value: as above, and not of an obsolete type.
inline bool ElemStorable4(const TK_RArray* arr) {
  const TK_SPLDataType et = ElemValueType(arr);
  return Plain4(et) && !(et.TypeFlags & K_ffObsolete) && (et.TypeFlags & K_ffPointerMask) != K_ffPointerMask;
}
// The element type's bits. Both answers above depend on them alone when
// they name a base type or carry flags (no descriptor is looked up), so
// such bits once found good answer again without the checks: known holds
// the last of them (at first Integer's, which both answers take).
inline uint64_t ElemTypeBits(const TK_RArray* arr) {
  const TK_SPLDataType et = arr->ElemType();
  uint64_t bits;
  std::memcpy(&bits, &et, 8);
  return bits;
}
inline uint64_t IntegerTypeBits() {
  const TK_SPLDataType t(K_isInteger, 0);
  uint64_t bits;
  std::memcpy(&bits, &t, 8);
  return bits;
}
template <bool (*kCheck)(const TK_RArray*)>
__attribute__((always_inline)) inline bool ElemKnown(const TK_RArray* arr, uint64_t& known) {
  const uint64_t bits = ElemTypeBits(arr);
  if (bits == known) return true;
  if (!kCheck(arr)) return false;
  const TK_SPLDataType et = arr->ElemType();
  if (K_IsBaseTypeCode(et.TypeCode) || (et.TypeFlags & 0xFF)) known = bits;
  return true;
}
// Element i of arr (from the end when i is negative) read as a plain
// 4-byte value, as "_ElemPointer" then "value" read it: 0 where the
// pointer is null.
__attribute__((always_inline)) inline int32_t ElemAt4(const TK_RArray* arr, int32_t i) {
  if (uint32_t(i) < uint32_t(arr->ElemCount))
    return Rd32(static_cast<const uint8_t*>(arr->ElemsBufPtr()) + int64_t(i) * arr->ElemSize);
  if (i < 0) i += arr->ElemCount;
  const void* e = i >= 0 ? arr->ElemPtr(i) : nullptr;
  return e ? Rd32(static_cast<const uint8_t*>(e)) : 0;
}
// The 4 bytes at offset off of element i of arr (from the end when i is
// negative), when "_ElemPointer" gives a pointer to an element there, one
// more pointer level fits its type and the bytes lie inside the element;
// else null (the items decide what happens).
inline uint8_t* ElemField4(const TK_RArray* arr, int32_t i, int32_t off) {
  if (i < 0) i += arr->ElemCount;
  auto* e = static_cast<uint8_t*>(i >= 0 ? arr->ElemPtr(i) : nullptr);
  if (!e || off < 0 || off > arr->ElemSize - 4) return nullptr;
  if ((ElemValueType(arr).TypeFlags & K_ffPointerMask) == K_ffPointerMask) return nullptr;
  return e + off;
}

}  // namespace

bool K_SPLFuseCode = true;

namespace {
// Whether the bytes [from, to) of a record of the descriptor hold no value
// that owns or counts anything (strings, arrays, references), looking into
// fields of record types. Bytes outside every field count as plain.
bool SPLFrameRangePlain(TK_UDFieldsDescr* d, int64_t from, int64_t to, int32_t depth) {
  if (!d || from >= to) return true;
  if (depth > 64) return false;
  for (int32_t i = 0; i < d->FieldCount(); ++i) {
    const TK_OneFieldDescr& f = d->FDFieldsArray[size_t(i)];
    if ((f.FieldFlags & K_ffMethod) || f.FieldSize <= 0) continue;
    const int64_t a = std::max<int64_t>(from, f.FieldPos), b = std::min<int64_t>(to, int64_t(f.FieldPos) + f.FieldSize);
    if (a >= b) continue;
    const TK_SPLDataType t = K_GetExecType(d->FieldTypePair(i));
    if (K_SPLTypeIsPlain(t)) continue;
    TK_UDFieldsDescr* sub = t.LowFlags() == 0 ? K_GetTypeDescr(t.TypeCode) : nullptr;
    if (!sub || sub->DataType == K_fdtEnum || sub->DataType == K_fdtSet) return false;
    if (!SPLFrameRangePlain(sub, a - f.FieldPos, b - f.FieldPos, depth + 1)) return false;
  }
  return true;
}
}  // namespace

void TK_UDProgramItem::Prepare() {
  Prepared* P = new Prepared;
  ReleasePrepared(prep_);
  prep_ = P;
  std::vector<Op>& ops = P->ops;
  int32_t n = std::clamp(CodeCount, 0, Codes.Length());
  Op badOp;
  badOp.code = badOp.orig = opBad;
  ops.assign(size_t(n), badOp);
  TK_UDFieldsDescr* d = GetRoutineDescr();
  int32_t recSize = d ? d->RecSize : 0;
  P->descr = d;
  if (d) ++d->RefCounter;
  P->data = DataBuf;
  P->debugs = Debugs;
  P->recSize = recSize;
  P->paramSize = recSize;
  if (d && d->FieldCount() > ParamsCount && ParamsCount >= 0) P->paramSize = d->FDFieldsArray[size_t(ParamsCount)].FieldPos;
  if (P->paramSize < 0 || P->paramSize > recSize) P->paramSize = recSize = -1;  // refused by Execute
  P->localSize = recSize - P->paramSize;
  P->resultSize = FuncFlag && d && d->FieldCount() > 0 ? K_GetSPLTypeSize(d->FieldTypePair(0)) : -1;
  P->frameRefs = d && d->RecSize > 0 && !K_SPLTypeIsPlain(TK_SPLDataType(d->TypeCode(), 0));
  if (d)
    for (int32_t i = 0, nf = std::min(ParamsCount, d->FieldCount()); i < nf; ++i)
      if (!K_SPLTypeIsPlain(d->FieldTypePair(i))) P->refParams.push_back(i);

  const int32_t nDebugs = Debugs.Length();
  std::vector<bool> starts(size_t(n) + 1, false);
  for (int32_t j = 0; j < nDebugs; ++j)
    if (Debugs[j].CodeInd >= 0 && Debugs[j].CodeInd <= n) starts[size_t(Debugs[j].CodeInd)] = true;
  auto debugTarget = [&](int32_t j) { return j >= 0 && j < nDebugs && Debugs[j].CodeInd >= 0 && Debugs[j].CodeInd <= n; };

  for (int32_t i = 0; i < n; ++i) {
    const TK_OneExprCode& it = Codes.data()[i];
    Op& op = ops[size_t(i)];
    op.type = it.Type();
    const uint32_t kind = it.Kind();
    auto bad = [&](int32_t why) { op.code = opBad; op.arg = why; };
    // Bits that only declared fields carry (or no bit at all) never stand in
    // an item's type: a damaged or foreign item holding them is refused
    // (values of such types could not be freed).
    if (it.TypeFlags & (K_ffObsolete | K_ffVariant | K_ffRunTime | 0x00FF0000u)) {
      bad(badType);
      op.orig = op.code;
      continue;
    }
    if (kind & K_ectOperation) {
      if (kind & K_ectControl) {
        switch (it.Value) {
          case K_ecoPushZero:
          case K_ecoLastInstance: {
            if (!K_SPLValidTypeCode(it.TypeCode) || (it.TypeCode == 0 && (it.TypeFlags & 0xFFFFFF) == 0)) { bad(badType); break; }
            op.size = K_GetSPLTypeSize(op.type);
            if (op.size < 0) { bad(badType); break; }
            if (it.Value == K_ecoPushZero) { op.code = opZero; break; }
            TK_SPLDataType e = K_GetExecType(op.type);
            if (op.size != 4 || !((e.TypeCode == K_isUDRef && e.LowFlags() == 0) || (e.LowFlags() & K_ffClassInst))) {
              bad(badType);
              break;
            }
            op.code = opLast;
            break;
          }
          case K_ecoExit: op.code = opExit; break;
          case K_ecoJump:
          case K_ecoJumpIfZero:
            if (!debugTarget(it.TypeCode)) { bad(badTarget); break; }
            op.code = it.Value == K_ecoJump ? opJump : opJumpIfZero;
            op.arg2 = it.TypeCode;
            op.arg = Debugs[it.TypeCode].CodeInd;
            break;
          case K_ecoGoto: {
            int32_t l = it.TypeCode;
            if (l < 0 || l >= LabelCodeInds.Length() || l >= LabelDebInds.Length() ||
                LabelCodeInds[l] < 0 || LabelCodeInds[l] > n || !debugTarget(LabelDebInds[l])) {
              bad(badTarget);
              break;
            }
            op.code = opGoto;
            op.arg = LabelCodeInds[l];
            op.arg2 = LabelDebInds[l];
            break;
          }
          case K_ecoDeb: op.code = opDeb; break;
          default: bad(badControl);
        }
        op.orig = op.code;
        continue;
      }
      if (uint32_t(it.Value) >= uint32_t(K_SPLRoutineSlots)) { bad(badSlot); continue; }
      if (!K_SPLValidTypeCode(it.TypeCode)) { bad(badType); continue; }
      op.proc = K_SPLRoutineProcs[it.Value];
      if (!op.proc) { bad(badEmptySlot); continue; }
      op.arg = it.Value;
      op.code = (it.Value == 5 || it.Value == 8) ? opCallMark : (it.Value == 7 || it.Value == 11) ? opCallHolder : opCall;
      // Integer operations and "Set" run inline; the bodies stay for the rest.
      IntOp io = IntOpOfSlot(it.Value);
      if (io != ioNone && (io != ioAdd || Plain4(TK_SPLDataType(it.TypeCode, it.TypeFlags & 0x00FFFFFF)))) {
        op.code = opIntBin;
        op.sub = io;
      } else if (it.Value == 83) {
        op.code = opIntNot;
      } else if (it.Value == 1) {
        op.code = opSet;
      } else if (it.Value == 5) {
        op.code = opCallRoutine;
      }
      op.orig = op.code;
      continue;
    }
    // operand items
    if (!K_SPLValidTypeCode(it.TypeCode) || (it.TypeCode == 0 && (it.TypeFlags & 0xFFFFFF) == 0)) { bad(badType); continue; }
    op.size = K_GetSPLTypeSize(op.type);
    if (op.size < 0) { bad(badType); continue; }
    const bool plain = K_SPLTypeIsPlain(op.type);
    op.arg = it.Value;
    if (kind & K_ectImmediate) {
      if (kind & K_ectAddress || op.size != 4) { bad(badType); continue; }
      TK_SPLDataType e = K_GetExecType(op.type);
      op.code = plain ? opPushImm : (e.TypeCode == K_isUDRef && e.LowFlags() == 0) ? opPushUDImm : opPushRef;
      op.orig = op.code;
      continue;
    }
    if (!(kind & K_ectRelative)) { bad(badAbsolute); continue; }
    const bool data = kind & K_ectDataBuf;
    const int64_t limit = data ? DataBufSize : recSize;
    const int64_t need = (kind & K_ectAddress) ? 0 : op.size;
    if (it.Value < 0 || int64_t(it.Value) + need > limit || (data && DataBufSize > DataBuf.Length())) {
      bad(data ? badData : badFrame);
      continue;
    }
    if (kind & K_ectAddress) {
      // A plain value stored through a frame address may not cover a field
      // holding strings, arrays or references (the frame's release would
      // take the bytes for one): only damaged or foreign code does that.
      if (!data && (op.type.TypeFlags & K_ffPointerMask)) {
        TK_SPLDataType target = op.type;
        target.TypeFlags = (target.TypeFlags - K_ffPointer) & 0x00FFFFFF;
        const int32_t tsize = K_SPLValidTypeCode(target.TypeCode) ? K_GetSPLTypeSize(target) : -1;
        if (tsize < 0 || (K_SPLTypeIsPlain(target) &&
                          !SPLFrameRangePlain(d, it.Value, int64_t(it.Value) + tsize, 0))) {
          bad(badFrame);
          continue;
        }
      }
      op.code = data ? opPushDataAddr : opPushFrameAddr;
      op.size = 4;
    } else if (plain) {
      op.code = data ? opPushData : opPushFrame;
    } else {
      op.code = data ? opPushDataRef : opPushFrameRef;
    }
    op.orig = op.code;
  }

  // ---- fusing ----
  P->items = ops;  // the single-item forms, for fused steps that run their items
  // A 4-byte plain operand: a frame variable or an immediate.
  // kind: 0 a frame variable, 1 an immediate, 2 a constant of the data buffer.
  auto operand = [&](int32_t i, uint8_t& kind) {
    const Op& o = ops[size_t(i)];
    if (!Plain4(o.type)) return false;
    kind = o.code == opPushFrame ? 0 : o.code == opPushImm ? 1 : o.code == opPushData ? 2 : 3;
    return kind < 3;
  };
  auto kindFlags = [](uint8_t ka, uint8_t kb) {
    return uint8_t((ka == 1 ? fImmA : ka == 2 ? fDataA : 0) | (kb == 1 ? fImmB : kb == 2 ? fDataB : 0));
  };
  auto inside = [&](int32_t from, int32_t count) {  // items from+1 .. from+count-1 start no statement
    if (from + count > n) return false;
    for (int32_t k = from + 1; k < from + count; ++k)
      if (starts[size_t(k)]) return false;
    return true;
  };
  // Var A (an array), index, _ElemPointer at item j, the index an operand or
  // a op b of two: its items counted in len, its fields set in f (arg2, arg3,
  // sub, kind bits B and C). A is not touched.
  auto elemAddr = [&](int32_t j, Op& f, int32_t& len) {
    if (j + 2 >= n || ops[size_t(j)].code != opPushFrameRef || !K_IsArrayType(ops[size_t(j)].type.LowFlags()))
      return false;
    uint8_t kb = 0, kc = 0;
    if (!operand(j + 1, kb)) return false;
    int32_t k = j + 2;
    uint8_t sub = ioNone;
    if (k + 1 < n && operand(k, kc) && ops[size_t(k + 1)].code == opIntBin) {
      sub = ops[size_t(k + 1)].sub;
      k += 2;
    }
    if (k >= n || ops[size_t(k)].code != opCall || ops[size_t(k)].arg != 6 || !inside(j, k - j + 1)) return false;
    len = k - j + 1;
    f.arg2 = ops[size_t(j + 1)].arg;
    f.arg3 = sub == ioNone ? 0 : ops[size_t(j + 2)].arg;
    f.sub = sub;
    f.flags = uint8_t(kindFlags(0, kb) | (kc == 1 ? fImmC : kc == 2 ? fDataC : 0));
    return true;
  };
  auto isValue = [&](int32_t j) { return j < n && ops[size_t(j)].code == opCall && ops[size_t(j)].arg == 2; };
  // Immediate off, Integer+ at item j: the address of a 4-byte plain field
  // (not obsolete) off bytes into the record an element pointer names.
  auto elemField = [&](int32_t j, int32_t& off) {
    if (j + 1 >= n || P->items[size_t(j)].code != opPushImm || !Plain4(P->items[size_t(j)].type)) return false;
    const Op& add = P->items[size_t(j + 1)];
    if (add.code != opIntBin || add.sub != ioAdd || !(add.type.TypeFlags & K_ffPointerMask)) return false;
    const TK_SPLDataType ft(add.type.TypeCode, (add.type.TypeFlags - K_ffPointer) & 0x00FFFFFF);
    if (!Plain4(ft) || (ft.TypeFlags & K_ffObsolete)) return false;
    off = P->items[size_t(j)].arg;
    return true;
  };
  auto storeTarget = [&](int32_t i) {  // Addr of a 4-byte plain frame variable
    const Op& o = ops[size_t(i)];
    if (o.code != opPushFrameAddr || !(o.type.TypeFlags & K_ffPointerMask)) return false;
    TK_SPLDataType t(o.type.TypeCode, (o.type.TypeFlags - K_ffPointer) & 0x00FFFFFF);
    return Plain4(t) && !(t.TypeFlags & K_ffObsolete) && o.arg + 4 <= recSize;
  };
  for (int32_t i = 0; i < n && K_SPLFuseCode; ++i) {
    Op& op = ops[size_t(i)];
    uint8_t immA = 0, immB = 0;
    auto setOperands = [&](Op& f, int32_t ia, int32_t ib) {
      f.arg = ops[size_t(ia)].arg;
      f.arg2 = ops[size_t(ib)].arg;
      f.flags = kindFlags(immA, immB);
    };
    // Addr A, n, "SetLength", "CLS": the length of an array variable of the
    // frame set by a statement (n an operand or a op b).
    if (op.code == opPushFrameAddr && (op.type.TypeFlags & K_ffPointerMask) && op.arg + 4 <= recSize) {
      const TK_SPLDataType ta(op.type.TypeCode, (op.type.TypeFlags - K_ffPointer) & 0x00FFFFFF);
      uint8_t kb = 0, kc = 0;
      int32_t k = i + 1;
      uint8_t sub = ioNone;
      if (K_IsArrayType(ta.LowFlags()) && operand(k, kb)) {
        if (k + 2 < n && operand(k + 1, kc) && ops[size_t(k + 2)].code == opIntBin) {
          sub = ops[size_t(k + 2)].sub;
          k += 3;
        } else {
          k += 1;
        }
        if (k + 1 < n && ops[size_t(k)].code == opCall && ops[size_t(k)].arg == 3 && ops[size_t(k + 1)].code == opCall &&
            ops[size_t(k + 1)].arg == 0 && inside(i, k + 2 - i)) {
          op.arg2 = ops[size_t(i + 1)].arg;
          op.arg3 = sub == ioNone ? 0 : ops[size_t(i + 2)].arg;
          op.sub = sub;
          op.flags = uint8_t(kindFlags(0, kb) | (kc == 1 ? fImmC : kc == 2 ? fDataC : 0));
          op.type2 = ta;
          op.next = k + 2;
          op.code = opSetLength;
          continue;
        }
      }
    }
    // Addr x, zero, arguments, routine reference immediate, "_call", Set:
    // a function called on plain operands, its result stored.
    if (storeTarget(i) && i + 1 < n && ops[size_t(i + 1)].code == opZero) {
      int32_t k = i + 2;
      uint8_t ka = 0;
      while (k < n && k - i - 2 < 16 && operand(k, ka)) ++k;
      if (k + 2 < n && ops[size_t(k)].code == opPushUDImm && ops[size_t(k + 1)].code == opCallRoutine &&
          ops[size_t(k + 2)].code == opSet && inside(i, k + 3 - i)) {
        op.arg2 = k - i - 2;  // the arguments: count, first item
        op.arg3 = i + 2;
        op.arg4 = k + 1;      // the "_call" item
        op.size = ops[size_t(i + 1)].size;
        op.type2 = ops[size_t(i + 1)].type;
        op.next = k + 3;
        op.code = opCallStore;
        continue;
      }
    }
    // Addr x, a, Var A, i, _ElemPointer, value, op, Set
    if (inside(i, 8) && storeTarget(i) && operand(i + 1, immA) && ops[size_t(i + 2)].code == opPushFrameRef &&
        K_IsArrayType(ops[size_t(i + 2)].type.LowFlags()) && operand(i + 3, immB) && ops[size_t(i + 4)].code == opCall &&
        ops[size_t(i + 4)].arg == 6 && ops[size_t(i + 5)].code == opCall && ops[size_t(i + 5)].arg == 2 &&
        ops[size_t(i + 6)].code == opIntBin && ops[size_t(i + 7)].code == opSet) {
      op.sub = ops[size_t(i + 6)].sub;
      op.arg3 = op.arg;                    // destination
      op.arg = ops[size_t(i + 1)].arg;     // a
      op.arg4 = ops[size_t(i + 2)].arg;    // A
      op.arg2 = ops[size_t(i + 3)].arg;    // i
      op.flags = kindFlags(immA, immB);
      op.next = i + 8;
      op.code = opStoreElem;
      continue;
    }
    // Addr x, a, b, op, Set
    if (inside(i, 5) && storeTarget(i) && operand(i + 1, immA) && operand(i + 2, immB) &&
        ops[size_t(i + 3)].code == opIntBin && ops[size_t(i + 4)].code == opSet) {
      Op& f = op;
      f.arg3 = f.arg;  // the destination, before the operands take arg
      f.sub = ops[size_t(i + 3)].sub;
      setOperands(f, i + 1, i + 2);
      f.next = i + 5;
      f.code = opStoreBin;
      continue;
    }
    // Addr x, a, b, op, c, op2 ... Set: an Integer chain stored
    if (storeTarget(i) && i + 1 < n && operand(i + 1, immA)) {
      int32_t k = i + 2;
      while (k + 1 < n && k - i < 32 && operand(k, immB) && ops[size_t(k + 1)].code == opIntBin) k += 2;
      if (k - i >= 6 && k < n && ops[size_t(k)].code == opSet && inside(i, k + 1 - i)) {
        op.arg2 = int32_t(P->exprs.size());
        P->exprs.push_back({immA, uint8_t(ioNone), 0, ops[size_t(i + 1)].arg, 0});
        for (int32_t j = i + 2; j < k; j += 2) {
          uint8_t kind = 0;
          operand(j, kind);
          P->exprs.push_back({kind, ops[size_t(j + 1)].sub, 0, ops[size_t(j)].arg, 0});
        }
        op.arg4 = int32_t(P->exprs.size()) - op.arg2;
        for (size_t j = size_t(op.arg2); j < P->exprs.size(); ++j) P->exprs[j].form = ChainFormOf(P->exprs[j]);
        P->exprs.push_back({});  // the end entry (form cfEnd)
        op.arg3 = 2;  // entries pushed at most
        op.next = k + 1;
        op.code = opStoreExpr;
        continue;
      }
    }
    // Addr x, a, b, op, ... Set with elements A[i] (Var A, i, _ElemPointer,
    // value) among the operands: an Integer chain stored, read from arrays
    if (storeTarget(i)) {
      // The operand at k: its entry, items and the entries its items push at most.
      auto term = [&](int32_t k, Prepared::ExprItem& x, int32_t& len, int32_t& pushes) {
        uint8_t kind = 0;
        if (operand(k, kind)) {
          x = {kind, uint8_t(ioNone), 0, ops[size_t(k)].arg, 0};
          len = pushes = 1;
          return true;
        }
        Op f;
        if (!elemAddr(k, f, len) || f.sub != ioNone) return false;
        const uint8_t ik = uint8_t((f.flags & fImmB) ? 1 : (f.flags & fDataB) ? 2 : 0);
        int32_t off = 0;
        if (isValue(k + len)) {
          x = {3, uint8_t(ioNone), ik, ops[size_t(k)].arg, f.arg2};
          len += 1;
        } else if (elemField(k + len, off) && isValue(k + len + 2)) {  // A[i]!F
          x = {4, uint8_t(ioNone), ik, ops[size_t(k)].arg, f.arg2, off};
          len += 3;
        } else {
          return false;
        }
        pushes = 2;
        return true;
      };
      std::vector<Prepared::ExprItem> chain;
      Prepared::ExprItem x;
      int32_t len = 0, pushes = 0, most = 0, k = i + 1;
      bool elems = false;
      if (term(k, x, len, pushes)) {
        chain.push_back(x);
        elems = x.kind >= 3;
        most = pushes;
        k += len;
        while (chain.size() < 16 && term(k, x, len, pushes) && k + len < n && ops[size_t(k + len)].code == opIntBin) {
          x.sub = ops[size_t(k + len)].sub;
          chain.push_back(x);
          elems = elems || x.kind >= 3;
          most = std::max(most, 1 + pushes);
          k += len + 1;
        }
        if (elems && chain.size() >= 2 && k < n && ops[size_t(k)].code == opSet && inside(i, k + 1 - i)) {
          op.arg2 = int32_t(P->exprs.size());
          for (Prepared::ExprItem& c : chain) c.form = ChainFormOf(c);
          P->exprs.insert(P->exprs.end(), chain.begin(), chain.end());
          P->exprs.push_back({});  // the end entry (form cfEnd)
          op.arg4 = int32_t(chain.size());
          op.room = 12 + 12 * most;
          op.next = k + 1;
          op.code = opStoreExprElem;
          continue;
        }
      }
    }
    // a, b, comparison [, notInteger], jz
    if (operand(i, immA) && i + 1 < n && operand(i + 1, immB) && i + 2 < n && ops[size_t(i + 2)].code == opIntBin &&
        ops[size_t(i + 2)].sub >= ioEQ) {
      int32_t j = i + 3;
      bool neg = j < n && ops[size_t(j)].code == opIntNot;
      if (neg) ++j;
      if (j < n && ops[size_t(j)].code == opJumpIfZero && inside(i, j - i + 1)) {
        uint8_t sub = ops[size_t(i + 2)].sub;
        setOperands(op, i, i + 1);
        op.sub = sub;
        if (neg) op.flags |= fNegate;
        op.arg3 = ops[size_t(j)].arg;
        op.arg4 = ops[size_t(j)].arg2;
        op.next = j + 1;
        op.code = opBranchCmp;
        continue;
      }
    }
    // a, b, op
    if (operand(i, immA) && inside(i, 3) && operand(i + 1, immB) && ops[size_t(i + 2)].code == opIntBin) {
      const Op& call = ops[size_t(i + 2)];
      TK_SPLDataType rt = call.sub == ioAdd ? TK_SPLDataType(call.type.TypeCode, call.type.TypeFlags & 0x00FFFFFF)
                          : call.sub >= ioEQ ? TK_SPLDataType(K_isInteger, 0)
                                             : ops[size_t(i)].type;
      uint8_t sub = call.sub;
      setOperands(op, i, i + 1);
      op.sub = sub;
      op.type = rt;
      op.next = i + 3;
      op.code = opPushBin;
      continue;
    }
    // a, op [, Set]: the entry on the stack combined with a (a comparison
    // that a jump takes is left to the comparison's own fused form)
    if (operand(i, immA) && inside(i, 2) && ops[size_t(i + 1)].code == opIntBin &&
        !(ops[size_t(i + 1)].sub >= ioEQ && i + 2 < n &&
          (ops[size_t(i + 2)].code == opIntNot || ops[size_t(i + 2)].code == opJumpIfZero))) {
      const Op& call = ops[size_t(i + 1)];
      const uint8_t sub = call.sub;
      op.arg = ops[size_t(i)].arg;
      op.flags = kindFlags(immA, 0);
      op.sub = sub;
      op.arg2 = sub == ioAdd || sub >= ioEQ;  // the result's pair is written
      op.type2 = sub == ioAdd ? TK_SPLDataType(call.type.TypeCode, call.type.TypeFlags & 0x00FFFFFF)
                              : TK_SPLDataType(K_isInteger, 0);
      op.next = i + 2;
      op.code = opBinTop;
      if (inside(i, 3) && ops[size_t(i + 2)].code == opSet) op.code = opBinTopSet;
      continue;
    }
    // Addr x, a, Set
    if (inside(i, 3) && storeTarget(i) && operand(i + 1, immA) && ops[size_t(i + 2)].code == opSet) {
      op.arg3 = op.arg;
      op.arg = ops[size_t(i + 1)].arg;
      op.flags = kindFlags(immA, 0);
      op.next = i + 3;
      op.code = opStoreMove;
      continue;
    }
    // Addr x, Var A, index, _ElemPointer, value, Set
    int32_t len = 0;
    Op f = op;
    if (storeTarget(i) && elemAddr(i + 1, f, len) && isValue(i + 1 + len) && i + 2 + len < n &&
        ops[size_t(i + 2 + len)].code == opSet && inside(i, len + 3)) {
      f.arg4 = ops[size_t(i + 1)].arg;  // A
      f.arg = op.arg;                   // destination
      f.next = i + len + 3;
      f.code = opLoadElem;
      op = f;
      continue;
    }
    if (elemAddr(i, f, len)) {
      uint8_t ka = 0;
      f.arg = op.arg;
      if (isValue(i + len) && inside(i, len + 1)) {  // Var A, index, _ElemPointer, value
        f.next = i + len + 1;
        f.code = opPushElem;
      } else if (i + len + 1 < n && operand(i + len, ka) && ops[size_t(i + len + 1)].code == opSet &&
                 inside(i, len + 2)) {  // Var A, index, _ElemPointer, a, Set
        f.arg4 = ops[size_t(i + len)].arg;
        f.flags |= ka == 1 ? fImmA : ka == 2 ? fDataA : 0;
        f.next = i + len + 2;
        f.code = opStoreToElem;
      } else if (uint8_t kb = 0; f.sub == ioNone && i + len + 3 < n && operand(i + len, ka) && operand(i + len + 1, kb) &&
                 ops[size_t(i + len + 2)].code == opIntBin && ops[size_t(i + len + 3)].code == opSet &&
                 inside(i, len + 4)) {  // Var A, index, _ElemPointer, a, b, op, Set (b in the C fields)
        f.arg4 = ops[size_t(i + len)].arg;
        f.arg3 = ops[size_t(i + len + 1)].arg;
        f.sub = ops[size_t(i + len + 2)].sub;
        f.flags |= uint8_t((ka == 1 ? fImmA : ka == 2 ? fDataA : 0) | (kb == 1 ? fImmC : kb == 2 ? fDataC : 0));
        f.next = i + len + 4;
        f.code = opStoreBinToElem;
      } else if (const int32_t j = i + len; j + 4 < n && ops[size_t(j)].code == opPushFrameRef &&
                 K_IsArrayType(ops[size_t(j)].type.LowFlags()) && operand(j + 1, ka) && ops[size_t(j + 2)].code == opCall &&
                 ops[size_t(j + 2)].arg == 6 && isValue(j + 3) && ops[size_t(j + 4)].code == opSet &&
                 inside(i, len + 5)) {  // Var A, index, _ElemPointer, Var B, j, _ElemPointer, value, Set
        f.arg4 = ops[size_t(j)].arg;      // B
        f.size = ops[size_t(j + 1)].arg;  // j
        f.flags |= ka == 1 ? fImmA : ka == 2 ? fDataA : 0;
        f.next = j + 5;
        f.code = opCopyElem;
      } else {
        f.next = i + len;
        f.code = opPushElemPtr;
      }
      op = f;
      continue;
    }
  }
  // A store that ends its statement with a jump goes on at the target.
  for (int32_t i = 0; i < n && K_SPLFuseCode; ++i) {
    Op& op = ops[size_t(i)];
    if ((op.code == opStoreBin || op.code == opStoreMove || op.code == opStoreElem || op.code == opLoadElem ||
         op.code == opStoreExpr || op.code == opStoreExprElem) &&
        op.next < n && !starts[size_t(op.next)] && ops[size_t(op.next)].code == opJump) {
      const Op& jump = ops[size_t(op.next)];
      op.size = jump.arg2;
      op.next = jump.arg;
      op.flags |= fJumpAfter;
    }
    if (op.code == opIntBin && op.sub >= ioEQ) {
      int32_t j = i + 1;
      const bool neg = j < n && ops[size_t(j)].code == opIntNot;
      if (neg) ++j;
      if (j < n && ops[size_t(j)].code == opJumpIfZero && inside(i, j - i + 1)) {
        op.flags = neg ? fNegate : 0;
        op.arg3 = ops[size_t(j)].arg;
        op.arg4 = ops[size_t(j)].arg2;
        op.next = j + 1;
        op.code = opCmpJump;
        continue;
      }
    }
    if (op.code == opIntBin && i + 1 < n && !starts[size_t(i + 1)] && ops[size_t(i + 1)].code == opSet) {
      op.next = i + 2;
      op.code = opIntBinSet;
    }
    // zero, a op b (fused), routine, "_call": a function call with one computed argument
    if (op.code == opZero && inside(i, 6) && ops[size_t(i + 1)].code == opPushBin && ops[size_t(i + 1)].next == i + 4 &&
        ops[size_t(i + 4)].code == opPushUDImm && ops[size_t(i + 5)].code == opCallRoutine) {
      Op f = ops[size_t(i + 1)];
      f.type2 = op.type;
      f.size = op.size;
      f.arg3 = ops[size_t(i + 4)].arg;
      f.arg4 = i + 5;
      f.next = i + 6;
      f.code = opCallArg;
      f.orig = opZero;
      op = f;
      continue;
    }
    if (op.code == opPushUDImm && i + 1 < n && !starts[size_t(i + 1)] && ops[size_t(i + 1)].code == opCallRoutine) {
      op.next = i + 1;  // the "_call" item records this index as the call site
      op.code = opCallImm;
    }
  }
  // Record fields of elements, comparisons of elements and of a op b: steps
  // over what the passes above made (or over the items), each falling back
  // on the first Op it covers.
  for (int32_t i = 0; i < n && K_SPLFuseCode; ++i) {
    Op& op = ops[size_t(i)];
    const std::vector<Op>& items = P->items;
    auto plainItem = [&](int32_t j, uint8_t& kind) {  // an operand among the items
      const Op& o = items[size_t(j)];
      kind = o.code == opPushFrame ? 0 : o.code == opPushImm ? 1 : o.code == opPushData ? 2 : 3;
      return kind < 3 && Plain4(o.type);
    };
    // Var A, index, _ElemPointer, immediate off, Integer+, a [, b, op], Set:
    // A[i]!F := a [op b] for a 4-byte plain field F
    uint8_t ki = 0, ka = 0, kb = 0;
    int32_t off = 0;
    if (op.code == opPushElemPtr && op.sub == ioNone && items[size_t(i)].code == opPushFrameRef &&
        plainItem(i + 1, ki) && op.next == i + 3 && elemField(i + 3, off) && i + 6 < n && plainItem(i + 5, ka)) {
      int32_t len = 0;
      if (items[size_t(i + 6)].code == opSet) {
        len = 7;
      } else if (i + 8 < n && plainItem(i + 6, kb) && items[size_t(i + 7)].code == opIntBin &&
                 items[size_t(i + 8)].code == opSet) {
        len = 9;
      }
      if (len > 0 && inside(i, len)) {
        op.sub = len == 7 ? uint8_t(ioNone) : items[size_t(i + 7)].sub;
        op.arg3 = len == 7 ? 0 : items[size_t(i + 6)].arg;
        op.arg2 = items[size_t(i + 1)].arg;
        op.arg4 = items[size_t(i + 5)].arg;
        op.size = off;
        op.flags = uint8_t(kindFlags(ka, ki) | (kb == 1 ? fImmC : kb == 2 ? fDataC : 0));
        op.room = len == 7 ? 24 : 36;
        op.next = i + len;
        op.code = opStoreToElemField;
        continue;
      }
    }
    // A[i] cmp B[j], jz (either index an operand or c op d)
    if (op.code == opPushElem && op.next < n && !starts[size_t(op.next)] && ops[size_t(op.next)].code == opPushElem) {
      const Op& second = ops[size_t(op.next)];
      if (second.next < n && !starts[size_t(second.next)] && ops[size_t(second.next)].code == opCmpJump) {
        op.room = op.sub == ioNone ? 24 : 36;  // as the room of opPushElem below
        op.code = opElemCmpJump;
        continue;
      }
    }
    // a op b, c, cmp, jz
    if (op.code == opPushBin && op.next + 1 < n && !starts[size_t(op.next)] && !starts[size_t(op.next + 1)] &&
        plainItem(op.next, ka) && ops[size_t(op.next)].code == items[size_t(op.next)].code &&
        ops[size_t(op.next + 1)].code == opCmpJump) {
      op.room = 24;
      op.code = opBinCmpJump;
    }
  }
  // Statement starts: the debug item entered there and the next start.
  for (int32_t j = 0; j < nDebugs; ++j) {
    int32_t c = Debugs[j].CodeInd;
    if (c >= 0 && c < n && ops[size_t(c)].stmt < 0) {
      ops[size_t(c)].stmt = j;
      ops[size_t(c)].nextStmt = j + 1 < nDebugs ? Debugs[j + 1].CodeInd : -1;
    }
  }
  // The stack room the items of a fused step push at most (12 bytes an
  // entry; an element index a op c holds one more); a step that finds less
  // runs its items one by one, so that a full stack fails where they fail.
  for (Op& op : ops) {
    const int32_t index = op.sub == ioNone ? 24 : 36;
    switch (op.code) {
      case opStoreBin: op.room = 36; break;
      case opStoreMove: case opPushBin: case opBranchCmp: op.room = 24; break;
      case opStoreElem: op.room = 48; break;
      case opPushElem: case opPushElemPtr: case opStoreToElem: op.room = index; break;
      case opLoadElem: op.room = index + 12; break;
      case opCopyElem: op.room = 36; break;
      case opSetLength: op.room = index; break;
      case opStoreBinToElem: op.room = 36; break;
      default: break;
    }
  }
  // x := a op b ending a loop's body and the jump back to the loop's test
  // a op b, jz (the jump a statement of its own, the body's "end", or the
  // store's last item): the loop step, when the jump enters the test at the
  // test's own debug item and the test goes on into the next statement at
  // its own debug item (the body's first). The store's room covers the
  // test's: the store leaves the stack as it found it.
  for (int32_t i = 0; i < n && K_SPLFuseCode; ++i) {
    Op& op = ops[size_t(i)];
    if (op.code != opStoreBin || op.next < 0 || op.next >= n) continue;
    int32_t testAt = op.next, testJ = op.size;
    if (!(op.flags & fJumpAfter)) {
      const Op& jump = ops[size_t(op.next)];
      if (!starts[size_t(op.next)] || jump.code != opJump || jump.stmt < 0) continue;
      testAt = jump.arg;
      testJ = jump.arg2;
    }
    if (testAt < 0 || testAt >= n) continue;
    const Op& test = ops[size_t(testAt)];
    if (test.code != opBranchCmp || test.stmt != testJ || test.room > op.room || test.next < 0 || test.next >= n ||
        test.nextStmt != test.next || ops[size_t(test.next)].stmt != test.stmt + 1)
      continue;
    op.arg4 = ops[size_t(test.next)].nextStmt;  // the statement after the body's first
    op.code = opLoopStep;
  }
  for (Op& op : ops) {
    if (op.code == opLoopStep) {
      const Op& test = ops[size_t((op.flags & fJumpAfter) ? op.next : ops[size_t(op.next)].arg)];
      const uint8_t t = test.sub;
      op.code = op.sub == ioAdd || op.sub == ioSub ? uint8_t(opLoopStepOf + 3 * (op.sub - ioAdd) + (t - ioEQ))
                                                   : uint8_t(opLoopStepAny);
      // the operands' kinds known: x := v op constant, then a frame
      // variable compared with a frame variable or a constant
      const uint8_t kinds = fImmA | fDataA | fImmB | fDataB;
      if (op.code != opLoopStepAny && (op.flags & kinds) == fDataB && !(test.flags & (kinds & ~fDataB)))
        op.code = uint8_t(op.code - opLoopStepOf + ((test.flags & fDataB) ? opLoopStepDataOf : opLoopStepFrameOf));
    }
    if (op.code == opStoreBin) op.code = uint8_t(opStoreBinOf + op.sub);
    else if (op.code == opPushBin) op.code = uint8_t(opPushBinOf + op.sub);
    else if (op.code == opBranchCmp) op.code = uint8_t(opBranchCmpOf + op.sub - ioEQ);
  }
  static_assert(ioAdd == 0 && ioSub == 1 && ioGT == 8 && ioEQ == 6, "forms by operation follow the IntOp order");
  // Var A of an array whose element type is a base type (always valid): its
  // push is the reference checked as an array, counted once more.
  for (Op& op : ops)
    if (K_SPLFuseCode && op.code == opPushFrameRef && K_IsArrayType(op.type.LowFlags()) && K_IsBaseTypeCode(op.type.TypeCode) &&
        op.size == 4)
      op.code = opPushFrameArr;
  // A[i] cmp A[k] or A[k + c] of one array variable with frame variables for
  // i and k: the two elements are of the same array, read in one place.
  for (Op& op : ops) {
    if (!K_SPLFuseCode || op.code != opElemCmpJump) continue;
    const Op& second = ops[size_t(op.next)];
    const Op& cmp = ops[size_t(second.next)];
    if (second.arg == op.arg && op.sub == ioNone && !(op.flags & (fImmB | fDataB)) &&
        !(second.flags & (fImmB | fDataB)) && (second.sub == ioNone || (second.sub == ioAdd && (second.flags & fImmC))) &&
        cmp.sub >= ioEQ && cmp.sub <= ioGT)
      op.code = opElemCmpSame;
  }
  // A jump to a loop's test (the loop step's conditions: the test entered at
  // its own debug item, its next statement the body's first at its own).
  for (int32_t i = 0; i < n && K_SPLFuseCode; ++i) {
    Op& op = ops[size_t(i)];
    if (op.code != opJump || op.arg < 0 || op.arg >= n) continue;
    const Op& test = ops[size_t(op.arg)];
    if (test.code < opBranchCmpOf || test.code > opBranchCmpOfLast || test.stmt != op.arg2 || test.next < 0 ||
        test.next >= n || test.nextStmt != test.next || ops[size_t(test.next)].stmt != test.stmt + 1)
      continue;
    op.code = uint8_t(opJumpTestOf + (test.code - opBranchCmpOf));
  }
  P->chainBody = n > 0 && ops[0].code == opStoreExpr && ops[0].arg == 0 && ops[0].next == n && FuncFlag && P->resultSize == 4 &&
                 P->paramSize >= 0 && P->localSize == 0 && P->refParams.empty() && !P->frameRefs;
  Op end;
  end.code = end.orig = opEnd;
  ops.push_back(end);  // I never passes n, so the loop needs no bound check
  prepared_ = true;
}


namespace {

void BreakHook(TK_CSPLCont& c, TK_UDProgramItem* r, int32_t debInd) {
  c.DebFlags &= ~K_dfLowBits;
  if (const auto& brk = K_SPLDebugHooks().Break) brk(c, r, debInd);
}

// Set (var D; V) when both sides are plain: no references to count or check.
// False leaves the work to the body.
__attribute__((always_inline)) inline bool FastSet(TK_CSPLCont& C) {
  if (C.ExprTop - C.ExprFloor < 20) return false;
  TK_SPLDataType tv;
  std::memcpy(&tv, C.ExprStack + C.ExprTop - 8, 8);
  int32_t sv;
  if (!FastPlain(tv, sv) || int64_t(sv) + 20 > C.ExprTop - C.ExprFloor) return false;
  uint8_t* v = C.ExprStack + C.ExprTop - 8 - sv;
  uint8_t* pd = v - 12;
  TK_SPLDataType td;
  std::memcpy(&td, pd + 4, 8);
  if (!(td.TypeFlags & K_ffPointerMask)) return false;
  td.TypeFlags = (td.TypeFlags - K_ffPointer) & 0x00FFFFFF;
  int32_t sd;
  if (!FastPlain(td, sd) || sd > sv + 8 || (td.TypeFlags & K_ffObsolete)) return false;
  uint8_t* dst = static_cast<uint8_t*>(p3::HeapPtr(K_LoadRef(pd)));
  if (!C.InStack(dst, sd)) dst = K_SPLCheckPtr(C, K_LoadRef(pd), sd);
  if (sd == 4) Wr32(dst, Rd32(v));
  else std::memmove(dst, v, size_t(sd));
  C.ExprTop -= sv + 20;
  return true;
}

}  // namespace

void TK_UDProgramItem::Call(TK_CSPLCont& C) { CallInline(C); }

inline __attribute__((always_inline)) void TK_UDProgramItem::CallInline(TK_CSPLCont& C) {
  int32_t saved = C.DebFlags;
  C.DebFlags &= ~K_dfLowBits;
  if (saved & K_dfStepInto) {
    C.DebFlags |= K_dfDebugOn | K_dfStep;
    saved &= ~K_dfStepInto;
  }
  Execute(C);
  if (C.RTE.RTECode != 0) throw TK_SPLRunTimeError("");
  C.DebFlags = (C.DebFlags & K_dfStepBits) | saved;
}

void TK_UDProgramItem::Execute(TK_CSPLCont& C) {
  // The routine, its frame descriptor and its decoded code stay alive for the
  // whole run, whatever the run does to the tree.
  TN_UDBusy keepRoutine(this);
  Prepared* const P = PreparedCode();
  const p3::ScopeExit hold([P] { ReleasePrepared(P); });
  ++P->refs;
  const Op* const ops = P->ops.data();
  const int32_t n = int32_t(P->ops.size()) - 1;
  TK_UDFieldsDescr* const d = P->descr;
  C.RTE.RTECode = 0;
  if (C.CallDepth >= K_SPLMaxCallDepth) TK_CSPLCont::RaiseOverflow();
  if (P->paramSize < 0) P3_ASSERT(false, "Error in expression type code");
  if (P->localSize > C.ExprLimit - C.ExprTop) TK_CSPLCont::RaiseOverflow();
  if (P->paramSize > C.ExprTop - C.ExprFloor) TK_CSPLCont::RaiseUnderflow();
  uint8_t* const frame = C.ExprStack + C.ExprTop - P->paramSize;
  // What the caller pushed must hold sound values of the declared types
  // before the frame is taken over (it is freed by those types at the end).
  // An array of a base element type (always a valid type, never plain) is
  // checked as K_SPLCheckValue ends up checking it: the reference alone
  // (with the steps of decoding, so that runs without them check as before).
  if (!P->refParams.empty())
    for (int32_t i : P->refParams) {
      const uint8_t* const v = frame + d->FDFieldsArray[size_t(i)].FieldPos;
      const TK_SPLDataType t = d->FieldTypePair(i);
      if (K_SPLFuseCode && K_IsArrayType(t.LowFlags()) && K_IsBaseTypeCode(t.TypeCode)) K_SPLCheckRArray(K_LoadRef(v));
      else K_SPLCheckValue(v, t);
    }
  if (P->localSize > 0) {
    std::memset(C.ExprStack + C.ExprTop, 0, size_t(P->localSize));
    C.ExprTop += P->localSize;
  }
  const int32_t baseTop = C.ExprTop;
  // Operations of this routine never pop below its frame, whatever its
  // code says (a damaged or foreign routine may pop too much).
  p3::ValueRestorer floor(C.ExprFloor, baseTop);
  uint8_t* const savedFrame = FrameBase;
  FrameBase = frame;

  if (int32_t(C.CallStack.size()) <= C.CallDepth) C.CallStack.resize(size_t(C.CallDepth) + 1);
  C.CallStack[size_t(C.CallDepth)] = TK_OneExprCall{this, -1};
  ++C.CallDepth;
  const bool isOuter = C.InstHolder == nullptr;
  TN_UDBase* holder = C.InstHolder;

  const uint8_t* const data = P->data.data();
  const TK_OneExprDebug* const debugs = P->debugs.data();
  const Op* const items = P->items.data();
  const Prepared::ExprItem* const exprs = P->exprs.data();
  const int32_t nDebugs = P->debugs.Length();
  int32_t I = 0, J = 0, nextStatement = 0;
  uint8_t* const stack = C.ExprStack;
  const int32_t limit = C.ExprLimit;

  // The handler of a fused Integer form by its operation (see DISPATCH).
#ifdef P3_SANITIZE
#define FORM(F, K) &&L_##F##Any
#else
#define FORM(F, K) &&L_##F##K
#endif
  // Dispatch: each handler jumps to the next item's handler itself.
  static void* const kLabels[] = {
      &&L_opPushImm,
      &&L_opPushFrame,
      &&L_opPushData,
      &&L_opPushFrameAddr,
      &&L_opPushDataAddr,
      &&L_opPushRef,
      &&L_opPushFrameRef,
      &&L_opPushDataRef,
      &&L_opPushUDImm,
      &&L_opCall,
      &&L_opCallMark,
      &&L_opCallHolder,
      &&L_opIntBin,
      &&L_opIntNot,
      &&L_opSet,
      &&L_opZero,
      &&L_opExit,
      &&L_opJump,
      &&L_opGoto,
      &&L_opJumpIfZero,
      &&L_opDeb,
      &&L_opLast,
      &&L_opBad,
      &&L_opStoreBin,
      &&L_opPushBin,
      &&L_opBranchCmp,
      &&L_opStoreMove,
      &&L_opPushElem,
      &&L_opStoreElem,
      &&L_opCallRoutine,
      &&L_opCallImm,
      &&L_opIntBinSet,
      &&L_opCallArg,
      &&L_opPushElemPtr,
      &&L_opLoadElem,
      &&L_opStoreToElem,
      &&L_opCmpJump,
      &&L_opBinTop,
      &&L_opBinTopSet,
      &&L_opCallStore,
      &&L_opStoreExpr,
      &&L_opCopyElem,
      &&L_opStoreExprElem,
      &&L_opSetLength,
      &&L_opStoreBinToElem,
      &&L_opLoopStep,
      &&L_opStoreToElemField,
      &&L_opElemCmpJump,
      &&L_opBinCmpJump,
      FORM(opStoreBin, 0), FORM(opStoreBin, 1), FORM(opStoreBin, 2), FORM(opStoreBin, 3), FORM(opStoreBin, 4),
      FORM(opStoreBin, 5), FORM(opStoreBin, 6), FORM(opStoreBin, 7), FORM(opStoreBin, 8),
      FORM(opPushBin, 0), FORM(opPushBin, 1), FORM(opPushBin, 2), FORM(opPushBin, 3), FORM(opPushBin, 4),
      FORM(opPushBin, 5), FORM(opPushBin, 6), FORM(opPushBin, 7), FORM(opPushBin, 8),
      FORM(opBranchCmp, 6), FORM(opBranchCmp, 7), FORM(opBranchCmp, 8),
      FORM(opLoopStep, 0), FORM(opLoopStep, 1), FORM(opLoopStep, 2), FORM(opLoopStep, 3), FORM(opLoopStep, 4),
      FORM(opLoopStep, 5), &&L_opLoopStepAny,
#ifdef P3_SANITIZE
#define LOOP_FORMS(F) &&L_opLoopStepAny, &&L_opLoopStepAny, &&L_opLoopStepAny, &&L_opLoopStepAny, \
                      &&L_opLoopStepAny, &&L_opLoopStepAny
#else
#define LOOP_FORMS(F) &&L_##F##0, &&L_##F##1, &&L_##F##2, &&L_##F##3, &&L_##F##4, &&L_##F##5
#endif
      LOOP_FORMS(opLoopStepFrame), LOOP_FORMS(opLoopStepData),
#undef LOOP_FORMS
      &&L_opPushFrameArr,
      &&L_opElemCmpSame, FORM(opJumpTest, 6), FORM(opJumpTest, 7), FORM(opJumpTest, 8),
      &&L_opEnd};
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == opEnd + 1, "a handler for every Op code");
  // The chain step's operand handlers by form (see ChainForm); the build
  // with the sanitizers runs every operand through the general one.
#ifdef P3_SANITIZE
#define CHAIN_FORMS(K) &&L_chainAny, &&L_chainAny, &&L_chainAny, &&L_chainAny, &&L_chainAny, \
                       &&L_chainAny, &&L_chainAny, &&L_chainAny, &&L_chainAny, &&L_chainAny
#else
#define CHAIN_FORMS(K) &&L_chain##K##0, &&L_chain##K##1, &&L_chain##K##2, &&L_chain##K##3, &&L_chain##K##4, \
                       &&L_chain##K##5, &&L_chain##K##6, &&L_chain##K##7, &&L_chain##K##8, &&L_chain##K##9
#endif
  static void* const kChainForms[] = {&&L_chainEnd, &&L_chainAny, CHAIN_FORMS(Frame), CHAIN_FORMS(Imm),
                                      CHAIN_FORMS(Data), CHAIN_FORMS(Elem)};
#undef CHAIN_FORMS
  static_assert(sizeof(kChainForms) / sizeof(kChainForms[0]) == cfCount, "a handler for every chain form");
  const Op* opp = nullptr;
  // The array the element steps of this run checked last (see CheckedRArray).
  p3::HRef arrRef = 0;
  uint64_t arrStamp = 0;
  // Element types found readable / writable as plain 4-byte values (see ElemKnown).
  uint64_t readable4 = IntegerTypeBits(), storable4 = IntegerTypeBits();
  // The chain step's operand and the value accumulated so far.
  const Prepared::ExprItem* chainX = nullptr;
  int32_t chainAcc = 0, chainV = 0;
#define CHECKED_RARRAY(R) CheckedRArray(R, arrRef, arrStamp)
#define op (*opp)
#define OPND_A ((op.flags & fImmA) ? op.arg : Rd32(((op.flags & fDataA) ? data : frame) + op.arg))
#define OPND_B ((op.flags & fImmB) ? op.arg2 : Rd32(((op.flags & fDataB) ? data : frame) + op.arg2))
#define OPND_C ((op.flags & fImmC) ? op.arg3 : Rd32(((op.flags & fDataC) ? data : frame) + op.arg3))
#define ELEM_INDEX (op.sub == ioNone ? OPND_B : DoIntOp(op.sub, OPND_B, OPND_C))
// A statement entered with the debugger off is accounted here, so that
// every handler ends in a dispatch of its own (one shared indirect jump
// predicts badly); the rest goes through "statement". The build with the
// sanitizers compiles the dispatch once, at "dispatch", and each fused form
// once for all its operations: every copy there is checked code of its own,
// and the copies made its compile several times slower. The end (I = n)
// needs no test of its own: its Op's statement index (-1) is never J, and
// the Op leaves the loop.
#define DISPATCH_BODY                                                   \
  opp = &ops[I];                                                        \
  if (I == nextStatement) {                                             \
    if (C.DebFlags & K_dfDebugOn) goto statement;                       \
    if (opp->stmt == J) {                                               \
      J = opp->stmt + 1;                                                \
      nextStatement = opp->nextStmt;                                    \
    } else {                                                            \
      ++J;                                                              \
      nextStatement = J < nDebugs ? debugs[J].CodeInd : -1;             \
    }                                                                   \
  }                                                                     \
  goto *kLabels[opp->code]
#ifdef P3_SANITIZE
#define DISPATCH goto dispatch
#else
#define DISPATCH \
  do {           \
    DISPATCH_BODY; \
  } while (0)
#endif
#define NEXT \
  do {       \
    ++I;     \
    DISPATCH; \
  } while (0)
// A fused store goes on after its items, or at the target of the jump that
// ended its statement.
#define NEXT_AFTER_STORE          \
  do {                            \
    I = op.next;                  \
    if (op.flags & fJumpAfter) {  \
      J = op.size;                \
      nextStatement = I;          \
    }                             \
    DISPATCH;                     \
  } while (0)
  try {
  statement:
    opp = &ops[I];
    if (I == nextStatement) {
      if (I >= n) goto stopped;
      if (C.DebFlags & K_dfDebugOn) {
        if (C.DebFlags & K_dfStop) goto stopped;
        if (C.DebFlags & (K_dfStep | K_dfStepInto)) {
          if (J < nDebugs) BreakHook(C, this, J);
          if (C.DebFlags & K_dfStop) goto stopped;
        }
      }
      // The usual case, a statement entered at its own debug item, is
      // decoded in the Op; anything else reads the debug items.
      if (opp->stmt == J) {
        J = opp->stmt + 1;
        nextStatement = opp->nextStmt;
      } else {
        ++J;
        nextStatement = J < nDebugs ? debugs[J].CodeInd : -1;
      }
    }
    goto *kLabels[opp->code];

        L_opPushImm:
          if (12 > limit - C.ExprTop) TK_CSPLCont::RaiseOverflow();
          std::memcpy(stack + C.ExprTop, &op.arg, 4);
          std::memcpy(stack + C.ExprTop + 4, &op.type, 8);
          C.ExprTop += 12;
          NEXT;
        L_opPushFrame:
          if (op.size + 8 > limit - C.ExprTop) TK_CSPLCont::RaiseOverflow();
          if (op.size == 4) std::memcpy(stack + C.ExprTop, frame + op.arg, 4);
          else std::memmove(stack + C.ExprTop, frame + op.arg, size_t(op.size));
          std::memcpy(stack + C.ExprTop + op.size, &op.type, 8);
          C.ExprTop += op.size + 8;
          NEXT;
        L_opPushData:
          if (op.size + 8 > limit - C.ExprTop) TK_CSPLCont::RaiseOverflow();
          std::memcpy(stack + C.ExprTop, data + op.arg, size_t(op.size));
          std::memcpy(stack + C.ExprTop + op.size, &op.type, 8);
          C.ExprTop += op.size + 8;
          NEXT;
        L_opPushFrameAddr: {
          p3::HRef r = p3::HeapRef(frame + op.arg);
          C.PushPlain(&r, 4, op.type);
          NEXT;
        }
        L_opPushDataAddr: {
          p3::HRef r = p3::HeapRef(data + op.arg);
          C.PushPlain(&r, 4, op.type);
          NEXT;
        }
        L_opPushUDImm:
          // Object references are neither counted nor trusted on the stack:
          // whatever takes one checks it then.
          C.PushPlain(&op.arg, 4, op.type);
          NEXT;
        L_opPushRef:
          C.PutDataToExprStack(&op.arg, op.type);
          NEXT;
        L_opPushFrameRef:
          C.PutDataToExprStack(frame + op.arg, op.type);
          NEXT;
        L_opPushDataRef:
          C.PutDataToExprStack(data + op.arg, op.type);
          NEXT;
        L_opPushFrameArr: {
          // What PutDataToExprStack does for such a type: the room, the
          // reference checked as an array (null passes), one more holder.
          if (12 > limit - C.ExprTop) TK_CSPLCont::RaiseOverflow();
          const p3::HRef r = K_LoadRef(frame + op.arg);
          TK_RArray::AAddRef(CHECKED_RARRAY(r));
          Wr32(stack + C.ExprTop, int32_t(r));
          std::memcpy(stack + C.ExprTop + 4, &op.type, 8);
          C.ExprTop += 12;
          NEXT;
        }
        L_opIntBin: {
          IntBinOnStack(C, stack, op);
          NEXT;
        }
        L_opIntNot: {
          uint8_t* p = C.PeekExprBytes(12);
          Wr32(p, ~Rd32(p));
          NEXT;
        }
        L_opSet:
          if (FastSet(C)) NEXT;
          goto L_opCall;
        L_opCall:
          C.OperandType = op.type;
          C.InstHolder = holder;
          op.proc(C);
          if (C.RTE.RTECode != 0) goto stopped;
          NEXT;
        L_opCallMark:
          C.OperandType = op.type;
          C.InstHolder = holder;
          C.CallStack[size_t(C.CallDepth) - 1].CodeInd = I;
          op.proc(C);
          if (C.RTE.RTECode != 0) goto stopped;
          NEXT;
        L_opCallHolder:
          C.OperandType = op.type;
          C.InstHolder = holder;
          op.proc(C);
          holder = C.InstHolder;
          if (C.RTE.RTECode != 0) goto stopped;
          NEXT;
        L_opZero: {
          if (int64_t(op.size) + 8 > limit - C.ExprTop) TK_CSPLCont::RaiseOverflow();
          if (op.size == 4) Wr32(stack + C.ExprTop, 0);
          else std::memset(stack + C.ExprTop, 0, size_t(op.size));
          std::memcpy(stack + C.ExprTop + op.size, &op.type, 8);
          C.ExprTop += op.size + 8;
          NEXT;
        }
        L_opExit:
          I = n;
          DISPATCH;
        L_opJump:
        L_opGoto:
          J = op.arg2;
          I = nextStatement = op.arg;
          DISPATCH;
        L_opJumpIfZero: {
          int32_t v = Rd32(C.PopExprBytes(12));
          if (v == 0) {
            J = op.arg2;
            I = nextStatement = op.arg;
            DISPATCH;
          }
          NEXT;
        }
        L_opDeb: {
          int32_t v = Rd32(C.PopExprBytes(12));
          C.DebFlags = (C.DebFlags & ~K_dfLowBits) | (v & K_dfLowBits);
          if ((C.DebFlags & K_dfDebugOn) && (C.DebFlags & K_dfStepBits) && !K_DefaultSPLCont())
            K_SetDefaultSPLCont(&C);
          NEXT;
        }
        L_opLast: {
          TN_UDBase* last = holder && holder->DirLength() > 0 ? holder->DirChild(holder->DirHigh()) : nullptr;
          p3::HRef r = p3::HeapRef(last);
          C.PutDataToExprStack(&r, op.type);
          NEXT;
        }
#ifdef P3_SANITIZE
  dispatch:
    DISPATCH_BODY;
#endif
        // ---- fused ----
        // A fused step without the room its items need runs them one by one.
  items_of_step:
    opp = &items[I];
    goto *kLabels[opp->code];
#define ROOM_OR_ITEMS \
  if (op.room > limit - C.ExprTop) [[unlikely]] goto items_of_step
#define STORE_BIN(L, K)                                \
  L : {                                                \
    ROOM_OR_ITEMS;                                     \
    Wr32(frame + op.arg3, DoIntOp(K, OPND_A, OPND_B)); \
    NEXT_AFTER_STORE;                                  \
  }
#define PUSH_BIN(L, K)                                                       \
  L : {                                                                      \
    ROOM_OR_ITEMS;                                                           \
    const int32_t r = DoIntOp(K, OPND_A, OPND_B);                            \
    Wr32(stack + C.ExprTop, r);                                              \
    std::memcpy(stack + C.ExprTop + 4, &op.type, 8);                         \
    C.ExprTop += 12;                                                         \
    I = op.next;                                                             \
    DISPATCH;                                                                \
  }
// A comparison's branch on its result r: to the statement at arg3 (its
// debug item arg4) when the comparison, negated if asked, gave zero.
#define BRANCH_ON(r)                 \
  if (op.flags & fNegate) r = ~r;    \
  if (r == 0) {                      \
    J = op.arg4;                     \
    I = nextStatement = op.arg3;     \
  } else {                           \
    I = op.next;                     \
  }                                  \
  DISPATCH
#define BRANCH_CMP(L, K)                    \
  L : {                                     \
    ROOM_OR_ITEMS;                          \
    int32_t r = DoIntOp(K, OPND_A, OPND_B); \
    BRANCH_ON(r);                           \
  }
// The loop step: the store (K, its operation), the jump (the store's last
// item, or the jump's statement), the loop's test (T, its comparison), then
// the body's first statement or the statement after the loop, each entered
// as the dispatch enters it. The dispatch takes over at the test or the
// jump's statement when the debugger is on (statement stops) or the jump's
// statement is not entered at its own debug item; the store and the test
// call nothing, so nothing turns the debugger on between.
#define LOOP_STEP(L, K, T) LOOP_STEP_OF(L, K, T, OPND_A, OPND_B, OPND_A, OPND_B)
// SA, SB: the store's operands; TA, TB: the test's.
#define LOOP_STEP_OF(L, K, T, SA, SB, TA, TB)                                               \
  L : {                                                                                     \
    ROOM_OR_ITEMS;                                                                          \
    Wr32(frame + op.arg3, DoIntOp(K, SA, SB));                                              \
    const int32_t bodyNext = op.arg4;                                                       \
    I = op.next;                                                                            \
    if (op.flags & fJumpAfter) {                                                            \
      J = op.size;                                                                          \
      nextStatement = I;                                                                    \
      if (C.DebFlags & K_dfDebugOn) [[unlikely]] DISPATCH;                                  \
    } else {                                                                                \
      if ((C.DebFlags & K_dfDebugOn) || I != nextStatement || ops[I].stmt != J) [[unlikely]] \
        DISPATCH;                                                                           \
      opp = &ops[I];                                                                        \
      J = op.arg2;                                                                          \
      I = op.arg;                                                                           \
    }                                                                                       \
    opp = &ops[I];                                                                          \
    int32_t r = DoIntOp(T, TA, TB);                                                         \
    if (op.flags & fNegate) r = ~r;                                                         \
    if (r == 0) {                                                                           \
      J = op.arg4;                                                                          \
      I = nextStatement = op.arg3;                                                          \
      DISPATCH;                                                                             \
    }                                                                                       \
    J += 2;                                                                                 \
    I = op.next;                                                                            \
    nextStatement = bodyNext;                                                               \
    opp = &ops[I];                                                                          \
    goto *kLabels[opp->code];                                                               \
  }
#ifdef P3_SANITIZE
        STORE_BIN(L_opStoreBinAny, op.sub)
        PUSH_BIN(L_opPushBinAny, op.sub)
        BRANCH_CMP(L_opBranchCmpAny, op.sub)
        LOOP_STEP(L_opLoopStepAny, opp->sub, op.sub)
#else
        LOOP_STEP(L_opLoopStepAny, opp->sub, op.sub)
        LOOP_STEP(L_opLoopStep0, ioAdd, ioEQ) LOOP_STEP(L_opLoopStep1, ioAdd, ioLT) LOOP_STEP(L_opLoopStep2, ioAdd, ioGT)
        LOOP_STEP(L_opLoopStep3, ioSub, ioEQ) LOOP_STEP(L_opLoopStep4, ioSub, ioLT) LOOP_STEP(L_opLoopStep5, ioSub, ioGT)
        STORE_BIN(L_opStoreBin0, 0) STORE_BIN(L_opStoreBin1, 1) STORE_BIN(L_opStoreBin2, 2)
        STORE_BIN(L_opStoreBin3, 3) STORE_BIN(L_opStoreBin4, 4) STORE_BIN(L_opStoreBin5, 5)
        STORE_BIN(L_opStoreBin6, 6) STORE_BIN(L_opStoreBin7, 7) STORE_BIN(L_opStoreBin8, 8)
        PUSH_BIN(L_opPushBin0, 0) PUSH_BIN(L_opPushBin1, 1) PUSH_BIN(L_opPushBin2, 2)
        PUSH_BIN(L_opPushBin3, 3) PUSH_BIN(L_opPushBin4, 4) PUSH_BIN(L_opPushBin5, 5)
        PUSH_BIN(L_opPushBin6, 6) PUSH_BIN(L_opPushBin7, 7) PUSH_BIN(L_opPushBin8, 8)
        BRANCH_CMP(L_opBranchCmp6, 6) BRANCH_CMP(L_opBranchCmp7, 7) BRANCH_CMP(L_opBranchCmp8, 8)
#define FRAME_A Rd32(frame + op.arg)
#define FRAME_B Rd32(frame + op.arg2)
#define DATA_B Rd32(data + op.arg2)
#define LOOP_STEPS_KNOWN(L, TB)                                                                     \
  LOOP_STEP_OF(L##0, ioAdd, ioEQ, FRAME_A, DATA_B, FRAME_A, TB)                                     \
  LOOP_STEP_OF(L##1, ioAdd, ioLT, FRAME_A, DATA_B, FRAME_A, TB)                                     \
  LOOP_STEP_OF(L##2, ioAdd, ioGT, FRAME_A, DATA_B, FRAME_A, TB)                                     \
  LOOP_STEP_OF(L##3, ioSub, ioEQ, FRAME_A, DATA_B, FRAME_A, TB)                                     \
  LOOP_STEP_OF(L##4, ioSub, ioLT, FRAME_A, DATA_B, FRAME_A, TB)                                     \
  LOOP_STEP_OF(L##5, ioSub, ioGT, FRAME_A, DATA_B, FRAME_A, TB)
        LOOP_STEPS_KNOWN(L_opLoopStepFrame, FRAME_B)
        LOOP_STEPS_KNOWN(L_opLoopStepData, DATA_B)
#undef LOOP_STEPS_KNOWN
#undef FRAME_A
#undef FRAME_B
#undef DATA_B
#endif
#undef STORE_BIN
#undef PUSH_BIN
#undef BRANCH_CMP
#undef LOOP_STEP
#undef LOOP_STEP_OF
        L_opStoreBin:
        L_opLoopStep:
        L_opPushBin:
        L_opBranchCmp:
          // Always decoded into the forms by operation.
          RaiseBad(badControl);
        L_opStoreMove: {
          ROOM_OR_ITEMS;
          int32_t a = OPND_A;
          Wr32(frame + op.arg3, a);
          NEXT_AFTER_STORE;
        }
        L_opPushElem: {
          ROOM_OR_ITEMS;
          // Failures come in the items' order: a bad array reference (its
          // push), the index's overflow, then an empty array.
          TK_RArray* arr = CHECKED_RARRAY(K_LoadRef(frame + op.arg));
          TK_SPLDataType et;
          int32_t size = 0;
          if (arr) {
            et = ElemValueType(arr);
            if (!FastPlain(et, size)) goto *kLabels[op.orig];
          }
          int32_t i = ELEM_INDEX;
          if (!arr) throw TK_SPLRunTimeError("Empty array or wrong operand type");
          if (i < 0) i += arr->ElemCount;
          const void* e = i >= 0 ? arr->ElemPtr(i) : nullptr;
          if (int64_t(size) + 8 > limit - C.ExprTop) TK_CSPLCont::RaiseOverflow();
          if (e) std::memcpy(stack + C.ExprTop, e, size_t(size));
          else std::memset(stack + C.ExprTop, 0, size_t(size));
          std::memcpy(stack + C.ExprTop + size, &et, 8);
          C.ExprTop += size + 8;
          I = op.next;
          DISPATCH;
        }
        L_opStoreElem: {
          ROOM_OR_ITEMS;
          TK_RArray* arr = CHECKED_RARRAY(K_LoadRef(frame + op.arg4));
          if (!arr) throw TK_SPLRunTimeError("Empty array or wrong operand type");
          if (!ElemKnown<ElemPlain4>(arr, readable4)) goto *kLabels[op.orig];
          int32_t i = OPND_B;
          if (i < 0) i += arr->ElemCount;
          const void* e = i >= 0 ? arr->ElemPtr(i) : nullptr;
          int32_t b = e ? Rd32(static_cast<const uint8_t*>(e)) : 0;
          int32_t a = OPND_A;
          Wr32(frame + op.arg3, DoIntOp(op.sub, a, b));
          NEXT_AFTER_STORE;
        }
        L_opCallRoutine: {
          // "_call" on an object reference: the body's checks without its calls.
          TK_SPLDataType t;
          if (C.ExprTop - C.ExprFloor >= 12) std::memcpy(&t, stack + C.ExprTop - 8, 8);
          if (C.ExprTop - C.ExprFloor < 12 || t.TypeCode != K_isUDRef || (t.TypeFlags & 0xFF)) {
            goto L_opCall;
          }
          TN_UDBase* obj = K_SPLCheckUDObj(K_LoadRef(stack + C.ExprTop - 12));
          if (!obj || obj->CI() != K_UDProgramItemCI) throw TK_SPLRunTimeError("Routine call error");
          C.ExprTop -= 12;
          C.CallStack[size_t(C.CallDepth) - 1].CodeInd = I;
          static_cast<TK_UDProgramItem*>(obj)->CallInline(C);
          NEXT;
        }
        L_opBad:
          RaiseBad(op.arg);
        L_opCallImm: {
          // The reference's push needs its room, though "_call" takes it off again.
          if (12 > limit - C.ExprTop) TK_CSPLCont::RaiseOverflow();
          TN_UDBase* obj = K_SPLCheckUDObj(p3::HRef(op.arg));
          if (!obj || obj->CI() != K_UDProgramItemCI) throw TK_SPLRunTimeError("Routine call error");
          I = op.next;  // the "_call" item
          C.CallStack[size_t(C.CallDepth) - 1].CodeInd = I;
          static_cast<TK_UDProgramItem*>(obj)->CallInline(C);
          NEXT;
        }
        L_opIntBinSet: {
          IntBinOnStack(C, stack, op);
          I = op.next;
          if (!FastSet(C)) {
            C.OperandType = ops[I - 1].type;
            C.InstHolder = holder;
            K_SPLRoutineProcs[1](C);
          }
          DISPATCH;
        }
        L_opCallArg: {
          int32_t a = OPND_A;
          int32_t b = OPND_B;
          int32_t r = DoIntOp(op.sub, a, b);
          (void)r;
          TN_UDBase* obj = p3::HeapKindOf(p3::HRef(op.arg3)) == p3::kHeapKindUDObject
                               ? static_cast<TN_UDBase*>(p3::HeapPtr(p3::HRef(op.arg3)))
                               : nullptr;
          // The items push the Result slot, a and b, then the routine reference.
          if (!obj || obj->CI() != K_UDProgramItemCI || int64_t(op.size) + 32 > limit - C.ExprTop) {
            // Item by item, so that a failure comes where the items give it:
            // the Result slot here, then the items that follow.
            if (int64_t(op.size) + 8 > limit - C.ExprTop) TK_CSPLCont::RaiseOverflow();
            uint8_t* z = stack + C.ExprTop;
            std::memset(z, 0, size_t(op.size));
            std::memcpy(z + op.size, &op.type2, 8);
            C.ExprTop += op.size + 8;
            ++I;
            DISPATCH;
          }
          uint8_t* p = stack + C.ExprTop;
          if (op.size == 4) Wr32(p, 0);
          else std::memset(p, 0, size_t(op.size));
          std::memcpy(p + op.size, &op.type2, 8);
          Wr32(p + op.size + 8, r);
          std::memcpy(p + op.size + 12, &op.type, 8);
          C.ExprTop += op.size + 20;
          I = op.arg4;  // the "_call" item
          C.CallStack[size_t(C.CallDepth) - 1].CodeInd = I;
          static_cast<TK_UDProgramItem*>(obj)->CallInline(C);
          I = op.next;
          DISPATCH;
        }
        L_opPushElemPtr: {
          ROOM_OR_ITEMS;
          TK_RArray* arr = CHECKED_RARRAY(K_LoadRef(frame + op.arg));
          int32_t i = ELEM_INDEX;
          if (!arr) throw TK_SPLRunTimeError("Empty array or wrong operand type");
          TK_SPLDataType et = ElemValueType(arr);
          if ((et.TypeFlags & K_ffPointerMask) == K_ffPointerMask) throw p3::EIntOverflow();
          et.TypeFlags += K_ffPointer;
          if (i < 0) i += arr->ElemCount;
          p3::HRef r = p3::HeapRef(i >= 0 ? arr->ElemPtr(i) : nullptr);
          C.PushPlain(&r, 4, et);
          I = op.next;
          DISPATCH;
        }
        L_opLoadElem: {  // arg: destination, arg4: A
          ROOM_OR_ITEMS;
          TK_RArray* arr = CHECKED_RARRAY(K_LoadRef(frame + op.arg4));
          if (arr && !ElemKnown<ElemPlain4>(arr, readable4)) goto *kLabels[op.orig];
          int32_t i = ELEM_INDEX;
          if (!arr) throw TK_SPLRunTimeError("Empty array or wrong operand type");
          if (i < 0) i += arr->ElemCount;
          const void* e = i >= 0 ? arr->ElemPtr(i) : nullptr;
          Wr32(frame + op.arg, e ? Rd32(static_cast<const uint8_t*>(e)) : 0);
          NEXT_AFTER_STORE;
        }
        L_opStoreToElem: {  // arg: A, arg4: the value
          ROOM_OR_ITEMS;
          TK_RArray* arr = CHECKED_RARRAY(K_LoadRef(frame + op.arg));
          if (arr && !ElemKnown<ElemStorable4>(arr, storable4)) goto *kLabels[op.orig];
          int32_t i = ELEM_INDEX;
          if (!arr) throw TK_SPLRunTimeError("Empty array or wrong operand type");
          if (i < 0) i += arr->ElemCount;
          void* e = i >= 0 ? arr->ElemPtr(i) : nullptr;
          if (!e) K_RaiseBadRef();
          Wr32(static_cast<uint8_t*>(e), (op.flags & fImmA) ? op.arg4 : Rd32(((op.flags & fDataA) ? data : frame) + op.arg4));
          I = op.next;
          DISPATCH;
        }
        L_opStoreBinToElem: {  // arg: A, arg2: index, arg4: a, arg3: b
          ROOM_OR_ITEMS;
          TK_RArray* arr = CHECKED_RARRAY(K_LoadRef(frame + op.arg));
          if (arr && !ElemKnown<ElemStorable4>(arr, storable4)) goto *kLabels[op.orig];
          int32_t i = OPND_B;
          if (!arr) throw TK_SPLRunTimeError("Empty array or wrong operand type");
          if (i < 0) i += arr->ElemCount;
          void* e = i >= 0 ? arr->ElemPtr(i) : nullptr;
          const int32_t v = DoIntOp(op.sub, (op.flags & fImmA) ? op.arg4 : Rd32(((op.flags & fDataA) ? data : frame) + op.arg4),
                                    OPND_C);
          if (!e) K_RaiseBadRef();
          Wr32(static_cast<uint8_t*>(e), v);
          I = op.next;
          DISPATCH;
        }
        L_opCmpJump: {
          if (C.ExprTop - C.ExprFloor < 24) TK_CSPLCont::RaiseUnderflow();
          const uint8_t* p = stack + C.ExprTop - 24;
          int32_t r = DoIntOp(op.sub, Rd32(p), Rd32(p + 12));
          C.ExprTop -= 24;
          BRANCH_ON(r);
        }
        L_opBinTop:
        L_opBinTopSet: {
          // The push of a, then the operation on the two entries.
          if (12 > limit - C.ExprTop) TK_CSPLCont::RaiseOverflow();
          if (C.ExprTop - C.ExprFloor < 12) TK_CSPLCont::RaiseUnderflow();
          uint8_t* p = stack + C.ExprTop - 12;
          Wr32(p, DoIntOp(op.sub, Rd32(p), OPND_A));
          if (op.arg2) std::memcpy(p + 4, &op.type2, 8);
          I = op.next;
          if (op.code == opBinTopSet && FastSet(C)) ++I;
          DISPATCH;
        }
        L_opCallStore: {
          // The items one by one when the stack has no room for all they
          // push or the reference names no routine, so that a failure comes
          // where they give it.
          const p3::HRef ref = p3::HRef(ops[op.arg4 - 1].arg);
          TN_UDBase* obj = p3::HeapKindOf(ref) == p3::kHeapKindUDObject ? static_cast<TN_UDBase*>(p3::HeapPtr(ref)) : nullptr;
          // The items push x's address, the Result slot, the arguments and
          // the routine reference (which "_call" takes off again).
          const int64_t pushes = 20 + int64_t(op.size) + 12 * int64_t(op.arg2);
          if (!obj || obj->CI() != K_UDProgramItemCI || pushes + 12 > limit - C.ExprTop) goto *kLabels[op.orig];
          const int32_t start = C.ExprTop;
          const p3::HRef x = p3::HeapRef(frame + op.arg);
          uint8_t* p = stack + start;
          Wr32(p, int32_t(x));
          std::memcpy(p + 4, &op.type, 8);
          p += 12;
          if (op.size == 4) Wr32(p, 0);
          else std::memset(p, 0, size_t(op.size));
          std::memcpy(p + op.size, &op.type2, 8);
          p += op.size + 8;
          for (const Op *a = ops + op.arg3, *e = a + op.arg2; a != e; ++a, p += 12) {
            Wr32(p, a->orig == opPushImm ? a->arg : Rd32((a->orig == opPushData ? data : frame) + a->arg));
            std::memcpy(p + 4, &a->type, 8);
          }
          if (!(C.DebFlags & (K_dfDebugOn | K_dfStepInto)) && C.CallDepth < K_SPLMaxCallDepth && op.size == 4 &&
              Plain4(op.type2)) {
            // A callee whose whole body is one stored Integer chain into its
            // Result is evaluated here, on the frame just pushed, when its
            // run could not differ: no debugger, the depth and the stack room
            // its run needs, no overflow (else it runs, and fails, as usual).
            Prepared* const Q = static_cast<TK_UDProgramItem*>(obj)->PreparedCode();
            if (Q->chainBody && Q->paramSize == 12 + 12 * op.arg2 &&
                pushes + 12 + 12 * int64_t(Q->ops[0].arg3) <= limit - start) {
              uint8_t* const fr = stack + start + 12;
              const uint8_t* const bases[3] = {fr, nullptr, Q->data.data()};
              const Prepared::ExprItem* a = Q->exprs.data() + Q->ops[0].arg2;
              const Prepared::ExprItem* const e = a + Q->ops[0].arg4;
              int32_t acc = ExprOperand(a, bases);
              bool ok = true;
              for (++a; ok && a != e; ++a) ok = TryIntOp(a->sub, acc, ExprOperand(a, bases), acc);
              if (ok) {
                Wr32(frame + op.arg, acc);
                C.CallStack[size_t(C.CallDepth) - 1].CodeInd = op.arg4;
                I = op.next;
                DISPATCH;
              }
            }
          }
          C.ExprTop = int32_t(p - stack);
          I = op.arg4;
          C.CallStack[size_t(C.CallDepth) - 1].CodeInd = I;
          static_cast<TK_UDProgramItem*>(obj)->CallInline(C);
          // The Result into x (a plain 4-byte variable of this frame) when
          // the routine left the stack as called, x's address untouched
          // below a plain 4-byte Result; else "Set" as the items do.
          TK_SPLDataType rt;
          std::memcpy(&rt, stack + C.ExprTop - 8, 8);
          if (op.size == 4 && C.ExprTop == start + 24 && Plain4(rt) && Rd32(stack + start) == int32_t(x) &&
              std::memcmp(stack + start + 4, &op.type, 8) == 0) {
            Wr32(frame + op.arg, Rd32(stack + C.ExprTop - 12));
            C.ExprTop -= 24;
            I = op.next;
          } else {
            I = FastSet(C) ? op.next : op.arg4 + 1;
          }
          DISPATCH;
        }
        L_opStoreExpr: {
          // The items one by one when the stack has no room for what they push.
          if (12 + 12 * int64_t(op.arg3) > limit - C.ExprTop) goto *kLabels[op.orig];
          // the operands by their forms, as a chain with elements runs them
          chainX = exprs + op.arg2;
          goto *kChainForms[chainX->form];
        }
        L_opCopyElem: {  // arg: A, arg4: B, size: j
          // The items one by one unless both elements are there, plain
          // 4-byte values, and the stack has room for what the items push.
          ROOM_OR_ITEMS;
          TK_RArray* arr = CHECKED_RARRAY(K_LoadRef(frame + op.arg));
          if (!arr) goto *kLabels[op.orig];
          if (!ElemKnown<ElemStorable4>(arr, storable4)) goto *kLabels[op.orig];
          int32_t i = ELEM_INDEX;
          if (i < 0) i += arr->ElemCount;
          void* e = i >= 0 ? arr->ElemPtr(i) : nullptr;
          if (!e) goto *kLabels[op.orig];
          TK_RArray* src = CHECKED_RARRAY(K_LoadRef(frame + op.arg4));
          if (!src || !ElemKnown<ElemPlain4>(src, readable4)) goto *kLabels[op.orig];
          int32_t j = (op.flags & fImmA) ? op.size : Rd32(((op.flags & fDataA) ? data : frame) + op.size);
          if (j < 0) j += src->ElemCount;
          const void* se = j >= 0 ? src->ElemPtr(j) : nullptr;
          if (!se) goto *kLabels[op.orig];
          Wr32(static_cast<uint8_t*>(e), Rd32(static_cast<const uint8_t*>(se)));
          I = op.next;
          DISPATCH;
        }
        L_opStoreExprElem: {  // arg: destination
          // The items one by one when the stack has no room for what they
          // push or an element is not a plain 4-byte value (nothing is
          // stored before the last operation, so they start afresh). Each
          // operand's handler reads it, applies its operation to the
          // accumulated value and goes on to the next operand's handler.
          ROOM_OR_ITEMS;
          chainX = exprs + op.arg2;
          goto *kChainForms[chainX->form];
        }
#define CHAIN_NEXT \
  ++chainX;        \
  goto *kChainForms[chainX->form]
          // Failures in the items' order: the array's reference (its push),
          // then an empty array (_ElemPointer).
#define CHAIN_ELEMENT(I)                                                                      \
  {                                                                                           \
    TK_RArray* arr = CHECKED_RARRAY(K_LoadRef(frame + chainX->arg));                          \
    if (!arr) throw TK_SPLRunTimeError("Empty array or wrong operand type");                  \
    if (!ElemKnown<ElemPlain4>(arr, readable4)) goto *kLabels[op.orig];                       \
    int32_t i = I;                                                                            \
    if (i < 0) i += arr->ElemCount;                                                           \
    const uint8_t* p = i >= 0 ? ChainElemAt(arr, i) : nullptr;                                \
    chainV = p ? Rd32(p) : 0;                                                                 \
  }
        L_chainAny:
          if (chainX->kind == 3) {
            CHAIN_ELEMENT(chainX->ikind == 1 ? chainX->iarg : Rd32((chainX->ikind == 2 ? data : frame) + chainX->iarg))
          } else if (chainX->kind < 3) {
            chainV = chainX->kind == 1 ? chainX->arg : Rd32((chainX->kind == 2 ? data : frame) + chainX->arg);
          } else {
            TK_RArray* arr = CHECKED_RARRAY(K_LoadRef(frame + chainX->arg));
            if (!arr) throw TK_SPLRunTimeError("Empty array or wrong operand type");
            const int32_t i = chainX->ikind == 1 ? chainX->iarg : Rd32((chainX->ikind == 2 ? data : frame) + chainX->iarg);
            const uint8_t* p = ElemField4(arr, i, chainX->off);  // kind 4: a field of a record element
            if (!p) goto *kLabels[op.orig];
            chainV = Rd32(p);
          }
          chainAcc = chainX->sub == ioNone ? chainV : DoIntOp(chainX->sub, chainAcc, chainV);
          CHAIN_NEXT;
#ifndef P3_SANITIZE
#define CHAIN_FORM(L, READ, K)    \
  L : {                           \
    READ;                         \
    chainAcc = DoIntOp(K, chainAcc, chainV);     \
    CHAIN_NEXT;                   \
  }
#define CHAIN_FIRST(L, READ) \
  L : {                      \
    READ;                    \
    chainAcc = chainV;                 \
    CHAIN_NEXT;              \
  }
#define CHAIN_FORMS(K, READ)                                                                              \
  CHAIN_FORM(L_chain##K##0, READ, 0) CHAIN_FORM(L_chain##K##1, READ, 1) CHAIN_FORM(L_chain##K##2, READ, 2) \
  CHAIN_FORM(L_chain##K##3, READ, 3) CHAIN_FORM(L_chain##K##4, READ, 4) CHAIN_FORM(L_chain##K##5, READ, 5) \
  CHAIN_FORM(L_chain##K##6, READ, 6) CHAIN_FORM(L_chain##K##7, READ, 7) CHAIN_FORM(L_chain##K##8, READ, 8) \
  CHAIN_FIRST(L_chain##K##9, READ)
          CHAIN_FORMS(Frame, chainV = Rd32(frame + chainX->arg))
          CHAIN_FORMS(Imm, chainV = chainX->arg)
          CHAIN_FORMS(Data, chainV = Rd32(data + chainX->arg))
          CHAIN_FORMS(Elem, CHAIN_ELEMENT(Rd32(frame + chainX->iarg)))
#undef CHAIN_FORMS
#undef CHAIN_FIRST
#undef CHAIN_FORM
#endif
#undef CHAIN_ELEMENT
#undef CHAIN_NEXT
        L_chainEnd:
          Wr32(frame + op.arg, chainAcc);
          NEXT_AFTER_STORE;
        L_opSetLength: {  // arg: A, type2: A's array type
          // What the items leave is what they found: "CLS" drops the array
          // reference that "SetLength" pushed.
          ROOM_OR_ITEMS;
          const int32_t len = ELEM_INDEX;
          uint8_t* const place = frame + op.arg;
          TK_RArray* arr = CHECKED_RARRAY(K_LoadRef(place));
          if (arr && arr->RefCounter == 0 && len > 0) arr->ASetLength(len);
          else K_SPLSetArrayLength(place, len, op.type2);
          I = op.next;
          DISPATCH;
        }
        // ---- record fields of elements, comparisons of elements and of a op b ----
        L_opStoreToElemField: {  // arg: A, arg2: index, size: the field's offset, arg4: a, arg3: b
          // The items one by one when the element or its field is not there
          // (they give the error or the write the pointer finds).
          ROOM_OR_ITEMS;
          TK_RArray* arr = CHECKED_RARRAY(K_LoadRef(frame + op.arg));
          if (!arr) throw TK_SPLRunTimeError("Empty array or wrong operand type");
          uint8_t* const p = ElemField4(arr, OPND_B, op.size);
          if (!p) goto *kLabels[op.orig];
          const int32_t a = (op.flags & fImmA) ? op.arg4 : Rd32(((op.flags & fDataA) ? data : frame) + op.arg4);
          Wr32(p, op.sub == ioNone ? a : DoIntOp(op.sub, a, OPND_C));
          I = op.next;
          DISPATCH;
        }
        L_opElemCmpJump: {
          // The first element as opPushElem reads it; the second one here
          // when it is of the same array (else it is pushed and its own step
          // goes on), then the comparison and the jump.
          const Op& second = ops[op.next];
          const Op& cmp = ops[second.next];
          if (12 + int64_t(second.room) > limit - C.ExprTop || op.room > limit - C.ExprTop) goto L_opPushElem;
          const p3::HRef r = K_LoadRef(frame + op.arg);
          TK_RArray* arr = CHECKED_RARRAY(r);
          if (!arr || !ElemKnown<ElemPlain4>(arr, readable4)) goto L_opPushElem;
          int32_t i = ELEM_INDEX;
          if (i < 0) i += arr->ElemCount;
          const void* e = i >= 0 ? arr->ElemPtr(i) : nullptr;
          const int32_t a = e ? Rd32(static_cast<const uint8_t*>(e)) : 0;
          if (K_LoadRef(frame + second.arg) != r) {
            Wr32(stack + C.ExprTop, a);
            const TK_SPLDataType et = ElemValueType(arr);
            std::memcpy(stack + C.ExprTop + 4, &et, 8);
            C.ExprTop += 12;
            I = op.next;
            DISPATCH;
          }
          opp = &second;
          i = ELEM_INDEX;
          opp = &cmp;
          if (i < 0) i += arr->ElemCount;
          e = i >= 0 ? arr->ElemPtr(i) : nullptr;
          int32_t c = DoIntOp(op.sub, a, e ? Rd32(static_cast<const uint8_t*>(e)) : 0);
          BRANCH_ON(c);
        }
        L_opBinCmpJump: {  // next: c, then the comparison
          ROOM_OR_ITEMS;
          const int32_t a = DoIntOp(op.sub, OPND_A, OPND_B);
          const Op& c = ops[op.next];
          const int32_t b = c.code == opPushImm ? c.arg : Rd32((c.code == opPushData ? data : frame) + c.arg);
          opp = &ops[op.next + 1];
          int32_t r = DoIntOp(op.sub, a, b);
          BRANCH_ON(r);
        }
        // ---- heap sort's steps ----
        L_opElemCmpSame: {
          // opElemCmpJump when both elements come from one array variable
          // and each index is a frame variable (the second maybe plus an
          // immediate): the same checks, the same reads, in one place.
          const Op& second = ops[op.next];
          const Op& cmp = ops[second.next];
          if (12 + int64_t(second.room) > limit - C.ExprTop || op.room > limit - C.ExprTop) goto L_opPushElem;
          TK_RArray* arr = CHECKED_RARRAY(K_LoadRef(frame + op.arg));
          if (!arr || !ElemKnown<ElemPlain4>(arr, readable4)) goto L_opPushElem;
          const int32_t a = ElemAt4(arr, Rd32(frame + op.arg2));
          int32_t k = Rd32(frame + second.arg2);
          if (second.sub != ioNone) k = DoIntOp(ioAdd, k, second.arg3);
          const int32_t b = ElemAt4(arr, k);
          opp = &cmp;
          int32_t c = op.sub == ioLT ? (a < b ? -1 : 0) : DoIntOp(op.sub, a, b);
          BRANCH_ON(c);
        }
// The jump to a loop's test (T, its comparison): the jump, the test's
// statement entered, the test, then the body's first statement or the
// jump's target entered, each as the dispatch does it; with the debugger
// on, the dispatch enters the test (statement stops).
#define JUMP_TEST(L, T)                                  \
  L : {                                                  \
    J = op.arg2;                                         \
    I = nextStatement = op.arg;                          \
    if (C.DebFlags & K_dfDebugOn) [[unlikely]] DISPATCH; \
    opp = &ops[I];                                       \
    J = opp->stmt + 1;                                   \
    nextStatement = opp->nextStmt;                       \
    ROOM_OR_ITEMS;                                       \
    int32_t r = DoIntOp(T, OPND_A, OPND_B);              \
    if (op.flags & fNegate) r = ~r;                      \
    if (r == 0) {                                        \
      J = op.arg4;                                       \
      I = nextStatement = op.arg3;                       \
      DISPATCH;                                          \
    }                                                    \
    I = op.next;                                         \
    ++J;                                                 \
    nextStatement = ops[I].nextStmt;                     \
    opp = &ops[I];                                       \
    goto *kLabels[opp->code];                            \
  }
#ifdef P3_SANITIZE
        JUMP_TEST(L_opJumpTestAny, op.sub)
#else
        JUMP_TEST(L_opJumpTest6, ioEQ) JUMP_TEST(L_opJumpTest7, ioLT) JUMP_TEST(L_opJumpTest8, ioGT)
#endif
#undef JUMP_TEST
        L_opEnd:
          goto stopped;
  stopped:;
#undef op
#undef OPND_A
#undef OPND_B
#undef OPND_C
#undef ELEM_INDEX
#undef CHECKED_RARRAY
#undef DISPATCH
#undef DISPATCH_BODY
#undef FORM
#undef NEXT
#undef NEXT_AFTER_STORE
#undef ROOM_OR_ITEMS
#undef BRANCH_ON
  } catch (const std::exception& e) {
    if (C.RTE.RTECode == 0) {
      std::string unit;
      if (Unit && p3::HeapKindOf(p3::HeapRef(Unit)) == p3::kHeapKindUDObject) unit = Unit->ObjName.str();
      C.RTE.RTEMessage = std::string(e.what()) + " >> in " + unit + "." + ObjName.str();
      C.RTE.RTEUnit = Unit;
      C.RTE.RTERoutineName = ObjName.str();
      C.RTE.RTEDebInd = J - 1;
      bool has = J - 1 >= 0 && J - 1 < nDebugs;
      C.RTE.RTETextPos = has ? debugs[J - 1].TextPos : 0;
      C.RTE.RTETextLength = has ? debugs[J - 1].TextLength : 0;
    }
    C.RTE.RTECode = 1;
    C.UnwindTo(baseTop);
  }

  // A stack left off the routine's base: drop what is above, forget what was
  // eaten below (it cannot be freed safely), then report.
  bool stackError = C.ExprTop != baseTop;
  if (C.ExprTop > baseTop) {
    C.UnwindTo(baseTop);
  } else if (C.ExprTop < baseTop) {
    std::memset(stack + C.ExprTop, 0, size_t(baseTop - C.ExprTop));
    C.ExprTop = baseTop;
  }

  if (C.DebFlags & K_dfDebugOn) {
    if (C.CallDepth == 1) C.DebFlags &= ~K_dfStop;
    if (C.DebFlags & K_dfStepOut) {
      C.DebFlags = (C.DebFlags & ~K_dfStepBits) | K_dfDebugOn | K_dfStep;
    } else if (nDebugs > 0 && C.CallDepth != 1 && !(C.DebFlags & K_dfStop) &&
               (C.DebFlags & (K_dfStep | K_dfStepInto))) {
      BreakHook(C, this, nDebugs - 1);
    }
  }

  --C.CallDepth;
  FrameBase = savedFrame;
  C.ExprTop = int32_t(frame - stack);
  if (FuncFlag && P->resultSize >= 0) C.ExprTop += P->resultSize + 8;
  if (P->frameRefs) {
    try {
      d->FreeData(frame, FuncFlag ? 1 : 0, false);
    } catch (...) {
    }
  }
  if (isOuter && holder) {
    C.InstHolder = nullptr;
    TN_UDBase::ReleaseRef(holder);
  }
  if (stackError) P3_ASSERT(false, "Expression stack error");
}
