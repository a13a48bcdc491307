// Memory, call, array and timer routines: the instance of a "Data" object,
// array length and elements, sub-arrays, matrices, raw moves and typed
// copies, one-shot timers. Compiled code calls several of them without the
// script naming them ("SetLength" and "SetElements" of array literals,
// "_PInstance" of unit variables). Every pointer and reference a script hands
// over is checked (context.h) before anything is read or written.
#include <chrono>

#include "platform/scope_exit.h"
#include "spl/routine_args.h"
#include "spl/code_items.h"
#include "spl/handles.h"
#include "spl/memory_routines.h"
#include "spl/routine_table.h"
#include "tree/text_archive.h"
#include "tree/typed_values.h"
#include "tree/type_descriptors.h"

namespace splmem {

using splargs::AddPtr;
using splargs::Deref;
using splargs::IntAt;
using splargs::TypeAt;

TK_RArray* ArrayArg(const uint8_t* p) {
  if (!K_IsArrayType(TypeAt(p + 4).LowFlags())) throw TK_SPLRunTimeError("Empty array or wrong operand type");
  return K_SPLCheckRArray(K_LoadRef(p));
}
void PushArray(TK_CSPLCont& C, TK_RArray* a, TK_SPLDataType t) {
  p3::HRef r = p3::HeapRef(a);
  C.PushPlain(&r, 4, t);
}
int32_t ElemSize(const TK_RArray* a) { return K_GetSPLTypeSize(a->ElemType()); }

void* InstanceRecord(TN_UDBase* o, TK_SPLDataType* elemType);

// SetLength (var A: array; N: Integer): the array, one more reference.
void SPL_SetLength(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  TK_SPLDataType ta = Deref(TypeAt(p + 4));
  if (!K_IsArrayType(ta.LowFlags())) throw TK_SPLRunTimeError("Empty array or wrong operand type");
  uint8_t* place = K_SPLCheckPtr(C, K_LoadRef(p), 4);
  int32_t n = IntAt(p + 12);
  C.ExprTop -= 24;
  PushArray(C, TK_RArray::AAddRef(K_SPLSetArrayLength(place, n, ta)), ta);
}

}  // namespace splmem

TK_RArray* K_SPLSetArrayLength(uint8_t* place, int32_t n, TK_SPLDataType ta) {
  TK_RArray* a = K_SPLCheckRArray(K_LoadRef(place));
  const int32_t want = n < 0 ? (n == INT32_MIN ? INT32_MAX : -n) : n;
  if (!a || (n != a->ALength() && a->RefCounter > 0)) {
    // a fresh zero-filled array; a shared one is left to its other holders
    // (and replaced by one of |N| elements), an empty variable gets one for
    // a positive N only
    const bool fresh = a ? want > 0 : n > 0;
    p3::HRef zero = 0;
    std::memcpy(place, &zero, 4);
    TK_RArray::ARelease(a);
    a = nullptr;
    if (fresh) {
      a = K_RCreateByTypeCode(want, 0, TK_SPLDataType(ta.TypeCode, ta.TypeFlags & ~uint32_t(K_ffArray)));
      p3::HRef r = p3::HeapRef(a);
      std::memcpy(place, &r, 4);
    }
  } else if (want == 0) {
    p3::HRef zero = 0;
    std::memcpy(place, &zero, 4);
    TK_RArray::ARelease(a);
    a = nullptr;
  } else {
    a->ASetLength(want);
  }
  return a;
}

namespace splmem {

// SetElements / FillElements (A: array; Ind, Count: Integer; Data: pointer).
void SetOrFill(TK_CSPLCont& C, bool same) {
  uint8_t* p = C.PeekExprBytes(48);
  TK_RArray* a = ArrayArg(p);
  int32_t ind = IntAt(p + 12), count = IntAt(p + 24);
  p3::HRef data = K_LoadRef(p + 36);
  C.ExprTop -= 48;
  const p3::ScopeExit rel([a] { TK_RArray::ARelease(a); });
  if (!a) throw TK_SPLRunTimeError("Empty array");
  if (!a->CheckElemsRange(ind, count)) return;
  int32_t es = ElemSize(a);
  const uint8_t* src = K_SPLCheckPtr(C, data, int64_t(es) * (same ? 1 : count));
  for (int32_t i = 0; i < (same ? 1 : count); ++i) K_SPLCheckValue(src + int64_t(i) * es, a->ElemType());
  a->SetElems(src, same, ind, count, false);
}
void SPL_SetElements(TK_CSPLCont& C) { SetOrFill(C, false); }
void SPL_FillElements(TK_CSPLCont& C) { SetOrFill(C, true); }

// InsElements / DelElements (A: array; Ind, Count: Integer).
void InsDel(TK_CSPLCont& C, bool ins) {
  uint8_t* p = C.PeekExprBytes(36);
  TK_RArray* a = ArrayArg(p);
  int32_t ind = IntAt(p + 12), count = IntAt(p + 24);
  C.ExprTop -= 36;
  const p3::ScopeExit rel([a] { TK_RArray::ARelease(a); });
  if (!a) throw TK_SPLRunTimeError("Empty array");
  if (ins) {
    if (count < 0 || count > 1 << 26) throw p3::ERangeError();
    a->InsertElems(ind, count);
  } else {
    a->DeleteElems(ind, count);
  }
}
void SPL_InsElements(TK_CSPLCont& C) { InsDel(C, true); }
void SPL_DelElements(TK_CSPLCont& C) { InsDel(C, false); }

// The n bytes of arguments just below the top value at top: the underflow
// error when they reach below the running routine's frame (the mode value
// on top may be wider than the fixed layout assumes).
uint8_t* ArgsBelow(TK_CSPLCont& C, const uint8_t* top, int32_t n) {
  const int64_t at = int64_t(top - C.ExprStack) - n;
  if (at < C.ExprFloor) TK_CSPLCont::RaiseUnderflow();
  return C.ExprStack + at;
}

// SubArray / GetSubArray (A: array; Ind, Count: Integer; Mode): a copy.
void SubArr(TK_CSPLCont& C, bool byteMode) {
  uint8_t* p = C.PeekExprBytes(byteMode ? 45 : 48);
  (void)p;
  TK_SPLDataType tm;
  int32_t sm;
  uint8_t* m = C.PeekExprValue(tm, sm);
  int32_t mode = sm == 1 ? m[0] : IntAt(m);
  uint8_t* base = ArgsBelow(C, m, 36);
  TK_SPLDataType ta = TypeAt(base + 4);
  TK_RArray* a = ArrayArg(base);
  int32_t ind = IntAt(base + 12), count = IntAt(base + 24);
  C.ExprTop = int32_t(base - C.ExprStack);
  const p3::ScopeExit rel([a] { TK_RArray::ARelease(a); });
  if (!a) throw TK_SPLRunTimeError("Empty array");
  if (!a->CheckElemsRange(ind, count)) count = 0;
  TK_RArray* r = K_RCreateCopy(a, mode, ind, count);
  PushArray(C, r, ta);
}
void SPL_SubArray(TK_CSPLCont& C) { SubArr(C, false); }
void SPL_GetSubArray(TK_CSPLCont& C) { SubArr(C, true); }

// ARowLength (A): columns, 1 for null.
void SPL_ARowLength(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  TK_RArray* a = ArrayArg(p);
  C.ExprTop -= 12;
  int32_t n = TK_RArray::AColCount(a);
  TK_RArray::ARelease(a);
  C.PushInt(n);
}

// SetRowLength (A; N): a matrix of max(N, 1) columns.
void SPL_SetRowLength(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  TK_RArray* a = ArrayArg(p);
  int32_t n = std::max(IntAt(p + 12), 1);
  C.ExprTop -= 24;
  if (!a) return;
  int32_t rows = a->ALength() / n;
  a->ASetLength(rows * n);
  a->HighColumn = n - 1;
  TK_RArray::ARelease(a);
}

// AElemTypeName / ATypeName (A): type names; A released.
void TypeNameOf(TK_CSPLCont& C, bool complex) {
  uint8_t* p = C.PeekExprBytes(12);
  TK_RArray* a = ArrayArg(p);
  C.ExprTop -= 12;
  std::string s = K_GetSPLTypeName(complex ? TK_RArray::ComplexType(a) : TK_RArray::ElemType(a));
  TK_RArray::ARelease(a);
  p3::HString h(s);
  p3::HRef r = h.Detach();
  C.PushStringRef(r);
}
void SPL_AElemTypeName(TK_CSPLCont& C) { TypeNameOf(C, false); }
void SPL_ATypeName(TK_CSPLCont& C) { TypeNameOf(C, true); }

// _PInstance (O: TN_UDBase): the address of O's first record.
void SPL_PInstance(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  TN_UDBase* o = K_SPLCheckUDObj(K_LoadRef(p));
  void* rec = InstanceRecord(o, nullptr);
  if (!rec) throw TK_SPLRunTimeError("No instance");
  TK_SPLDataType t = C.OperandType;
  t.TypeFlags &= 0x00FFFFFF & ~uint32_t(K_ffClassInst);
  t = AddPtr(t);
  C.ExprTop -= 12;
  p3::HRef r = p3::HeapRef(rec);
  C.PushPlain(&r, 4, t);
}

// Move (Src, Dst: pointer; Count): raw bytes inside one live block each.
void SPL_Move(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(36);
  p3::HRef src = K_LoadRef(p), dst = K_LoadRef(p + 12);
  int32_t n = IntAt(p + 24);
  C.ExprTop -= 36;
  if (n <= 0) return;
  uint8_t* s = K_SPLCheckPtr(C, src, n);
  uint8_t* d = K_SPLCheckPtr(C, dst, n);
  std::memmove(d, s, size_t(n));
}

[[noreturn]] void TypeMismatch(TK_SPLDataType a, TK_SPLDataType b) {
  throw TK_SPLRunTimeError("Not equal coping data types \"" + K_GetSPLTypeName(a) + "\" and \"" +
                           K_GetSPLTypeName(b) + "\"");
}

// CopyData (var Dst, var Src; Count; Mode: Byte).
void SPL_CopyData(TK_CSPLCont& C) {
  TK_SPLDataType tm;
  int32_t sm;
  uint8_t* m = C.PeekExprValue(tm, sm);
  int32_t mode = sm == 1 ? m[0] : IntAt(m);
  uint8_t* base = ArgsBelow(C, m, 36);
  TK_SPLDataType td = Deref(TypeAt(base + 4)), ts = Deref(TypeAt(base + 16));
  int32_t count = IntAt(base + 24);
  p3::HRef dr = K_LoadRef(base), sr = K_LoadRef(base + 12);
  C.ExprTop = int32_t(base - C.ExprStack);
  if (td.TypeCode != ts.TypeCode || td.LowFlags() != ts.LowFlags()) TypeMismatch(td, ts);
  if (count <= 0) return;
  if (!K_SPLValidTypeCode(td.TypeCode)) K_RaiseBadRef();
  int32_t es = K_GetSPLTypeSize(td);
  if (es <= 0) return;
  uint8_t* d = K_SPLCheckPtr(C, dr, int64_t(es) * count);
  uint8_t* s = K_SPLCheckPtr(C, sr, int64_t(es) * count);
  for (int32_t i = 0; i < count; ++i) {
    K_SPLCheckValue(s + int64_t(i) * es, td);
    K_SPLCheckValue(d + int64_t(i) * es, td);
  }
  // the destination holds checked values: they are released as they are replaced
  for (int32_t i = 0; i < count; ++i)
    K_MoveSPLData(s + int64_t(i) * es, d + int64_t(i) * es, td, mode | K_mdfFreeDest);
}

// CompareData (var A, var B; Count): -1 when equal.
void SPL_CompareData(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(36);
  TK_SPLDataType ta = Deref(TypeAt(p + 4)), tb = Deref(TypeAt(p + 16));
  int32_t count = IntAt(p + 24);
  p3::HRef ar = K_LoadRef(p), br = K_LoadRef(p + 12);
  C.ExprTop -= 36;
  int32_t res = 0;
  if (ta.TypeCode == tb.TypeCode && ta.LowFlags() == tb.LowFlags() && K_SPLValidTypeCode(ta.TypeCode)) {
    res = -1;
    int32_t es = K_GetSPLTypeSize(ta);
    if (count > 0 && es > 0) {
      uint8_t* a = K_SPLCheckPtr(C, ar, int64_t(es) * count);
      uint8_t* b = K_SPLCheckPtr(C, br, int64_t(es) * count);
      for (int32_t i = 0; i < count && res; ++i) {
        K_SPLCheckValue(a + int64_t(i) * es, ta);
        K_SPLCheckValue(b + int64_t(i) * es, ta);
        if (!K_CompareSPLData(a + int64_t(i) * es, b + int64_t(i) * es, ta)) res = 0;
      }
    }
  }
  C.PushInt(res);
}

// ---- routines taking their arguments by type ----
struct Arg {
  uint8_t* p;
  TK_SPLDataType t;
  int32_t size;
};
// The top n values, deepest first; the stack top is lowered below them (the
// values stay readable until the next push).
void TakeArgs(TK_CSPLCont& C, int32_t n, Arg* out) {
  int32_t top = C.ExprTop;
  for (int32_t i = n - 1; i >= 0; --i) {
    // the caller's values below the running routine's frame are not ours
    if (top - C.ExprFloor < 8) TK_CSPLCont::RaiseUnderflow();
    TK_SPLDataType t = TypeAt(C.ExprStack + top - 8);
    if (!K_SPLValidTypeCode(t.TypeCode)) K_RaiseBadRef();
    int32_t size = K_GetSPLTypeSize(t);
    if (size < 0 || size + 8 > top - C.ExprFloor) TK_CSPLCont::RaiseUnderflow();
    top -= size + 8;
    out[i] = Arg{C.ExprStack + top, t, size};
  }
  C.ExprTop = top;
}
int32_t IntOf(const Arg& a) {
  if (a.size == 1) return a.p[0];
  if (a.size == 2) {
    int16_t v;
    std::memcpy(&v, a.p, 2);
    return v;
  }
  if (a.size != 4) K_RaiseBadRef();
  return IntAt(a.p);
}
TK_RArray* ArrOf(const Arg& a) {
  if (!K_IsArrayType(a.t.LowFlags()) || a.size != 4) throw TK_SPLRunTimeError("Empty array or wrong operand type");
  return K_SPLCheckRArray(K_LoadRef(a.p));
}
struct ArrRel {
  TK_RArray* a;
  ~ArrRel() { TK_RArray::ARelease(a); }
};
uint8_t* VarOf(TK_CSPLCont& C, const Arg& a, TK_SPLDataType& t, int64_t bytes) {
  t = Deref(a.t);
  return K_SPLCheckPtr(C, K_LoadRef(a.p), bytes);
}

// NewArrayByTypeCode (Count: Integer; T: TypeCode; Mode: Byte): the new array typed as T's array.
void SPL_NewArrayByTypeCode(TK_CSPLCont& C) {
  Arg a[3];
  TakeArgs(C, 3, a);
  int32_t count = IntOf(a[0]), mode = IntOf(a[2]);
  // T is a TypeCode (the 8-byte type pair); an Integer code is taken too
  TK_SPLDataType et(0, 0);
  if (a[1].size == 8)
    et = TypeAt(a[1].p);
  else
    et = TK_SPLDataType(IntOf(a[1]), 0);
  int32_t code = et.TypeCode;
  if (count < 0 || count > (1 << 26)) throw p3::ERangeError();
  if (!K_SPLValidTypeCode(code)) K_RaiseBadRef();
  TK_RArray* r = K_RCreateByTypeCode(count, mode, et);
  PushArray(C, r, TK_RArray::ArrayType(r).TypeCode ? TK_RArray::ArrayType(r) : TK_SPLDataType(code, K_ffArray));
}

// NewArrayByTypeName (Count: Integer; TypeName: String; Mode: Byte).
void SPL_NewArrayByTypeName(TK_CSPLCont& C) {
  Arg a[3];
  TakeArgs(C, 3, a);
  int32_t count = IntOf(a[0]), mode = IntOf(a[2]);
  p3::HRef s = K_SPLCheckString(K_LoadRef(a[1].p));
  std::string name = s ? std::string(p3::hstr::Chars(s), size_t(p3::hstr::Length(s))) : std::string();
  if (s) p3::hstr::Release(s);
  if (count < 0 || count > (1 << 26)) throw p3::ERangeError();
  TK_RArray* r = nullptr;
  try {
    r = K_RCreateByTypeName(name, count, mode);
  } catch (const std::exception&) {
    throw TK_SPLRunTimeError("Unknown SPL type name -> " + name);
  }
  PushArray(C, r, r ? r->ArrayType() : TK_SPLDataType(0, K_ffArray));
}

// AElemTypeCode (A): the element type, through aliases.
void SPL_AElemTypeCode(TK_CSPLCont& C) {
  Arg a[1];
  TakeArgs(C, 1, a);
  TK_RArray* r = ArrOf(a[0]);
  TK_SPLDataType t = K_GetExecType(TK_RArray::ElemType(r));
  TK_RArray::ARelease(r);
  // a TypeCode value is the 8-byte type pair
  C.PushPlain(&t, 8, TK_SPLDataType(K_isTypeCode, 0));
}

// TranspMatrix (A): transposed in place.
void SPL_TranspMatrix(TK_CSPLCont& C) {
  Arg a[1];
  TakeArgs(C, 1, a);
  ArrRel rel{ArrOf(a[0])};
  if (rel.a) rel.a->TranspMatrix();
}

// ARowsRangeCount / AColsRangeCount (A; Start, Count): the clipped count or -1.
void RangeCount(TK_CSPLCont& C, bool rows) {
  Arg a[3];
  TakeArgs(C, 3, a);
  ArrRel rel{ArrOf(a[0])};
  int32_t start = IntOf(a[1]), count = IntOf(a[2]), other;
  int32_t res = -1;
  if (rel.a && (rows ? rel.a->CheckRowsRange(start, count, other) : rel.a->CheckColsRange(start, count, other)))
    res = count;
  C.PushInt(res);
}
void SPL_ARowsRangeCount(TK_CSPLCont& C) { RangeCount(C, true); }
void SPL_AColsRangeCount(TK_CSPLCont& C) { RangeCount(C, false); }

// CopySubMatrix (Dst, DstCol, DstRow, Src, SrcCol, SrcRow, var ColCount, var RowCount, Mode).
void SPL_CopySubMatrix(TK_CSPLCont& C) {
  Arg a[9];
  TakeArgs(C, 9, a);
  ArrRel dst{ArrOf(a[0])};
  ArrRel src{ArrOf(a[3])};
  int32_t dc = IntOf(a[1]), dr = IntOf(a[2]), sc = IntOf(a[4]), sr = IntOf(a[5]), mode = IntOf(a[8]);
  TK_SPLDataType tc, trw;
  uint8_t* pc = VarOf(C, a[6], tc, 4);
  uint8_t* pr = VarOf(C, a[7], trw, 4);
  int32_t res = 0;
  if (dst.a && src.a) {
    int32_t cc = IntAt(pc), rc = IntAt(pr), other;
    bool ok = src.a->CheckColsRange(sc, cc, other) && src.a->CheckRowsRange(sr, rc, other);
    if (ok) {
      std::memcpy(pc, &cc, 4);
      std::memcpy(pr, &rc, 4);
      ok = dst.a->CheckColsRange(dc, cc, other) && dst.a->CheckRowsRange(dr, rc, other);
      if (ok) {
        std::memcpy(pc, &cc, 4);
        std::memcpy(pr, &rc, 4);
      }
    }
    if (ok) {
      TK_SPLDataType st = K_GetExecType(src.a->ElemType()), dt = K_GetExecType(dst.a->ElemType());
      if (st.TypeCode != dt.TypeCode || st.LowFlags() != dt.LowFlags()) TypeMismatch(st, dt);
      int32_t ses = ElemSize(src.a), des = ElemSize(dst.a);
      res = K_MoveSPLMatrixByIndexes(dst.a->MatrElemPtr(dc, dr), des, des * dst.a->AColCount(),
                                     src.a->MatrElemPtr(sc, sr), ses, ses * src.a->AColCount(), cc, rc, st, mode,
                                     nullptr, nullptr);
    }
  }
  C.PushInt(res);
}

// StrMatrixSearch (S, A, var Col, var Row, ColCount, RowCount, Mode).
void SPL_StrMatrixSearch(TK_CSPLCont& C) {
  Arg a[7];
  TakeArgs(C, 7, a);
  p3::HRef s = K_SPLCheckString(K_LoadRef(a[0].p));
  const p3::ScopeExit srel([s] {
    if (s) p3::hstr::Release(s);
  });
  ArrRel arr{ArrOf(a[1])};
  TK_SPLDataType tc, trw;
  uint8_t* pc = VarOf(C, a[2], tc, 4);
  uint8_t* pr = VarOf(C, a[3], trw, 4);
  int32_t colCount = IntOf(a[4]), rowCount = IntOf(a[5]), mode = IntOf(a[6]);
  int32_t col0 = IntAt(pc), row0 = IntAt(pr), other;
  int32_t cc = colCount, rc = rowCount;
  if (!arr.a || K_GetExecType(arr.a->ElemType()) != TK_SPLDataType(K_isString, 0) ||
      !arr.a->CheckColsRange(col0, cc, other) || !arr.a->CheckRowsRange(row0, rc, other)) {
    C.PushInt(-1);
    return;
  }
  std::string_view key = s ? std::string_view(p3::hstr::Chars(s), size_t(p3::hstr::Length(s))) : std::string_view();
  for (int32_t r = row0; r < row0 + rc; ++r)
    for (int32_t c = col0; c < col0 + cc; ++c) {
      std::memcpy(pr, &r, 4);
      std::memcpy(pc, &c, 4);
      p3::HRef cell = K_LoadRef(arr.a->MatrElemPtr(c, r));
      std::string_view v = cell ? std::string_view(p3::hstr::Chars(cell), size_t(p3::hstr::Length(cell)))
                                : std::string_view();
      if ((v == key) == (mode >= 0)) {
        C.PushInt(0);
        return;
      }
    }
  if (mode != 0) {
    if (rowCount > 1) {
      int32_t v = row0 + rowCount;
      std::memcpy(pr, &v, 4);
    }
    if (colCount > 1) {
      int32_t v = col0 + colCount;
      std::memcpy(pc, &v, 4);
    }
  }
  C.PushInt(mode >= 0 ? -1 : 0);
}

// PutArrayToUD (O; A): O's records become a copy of A.
void SPL_PutArrayToUD(TK_CSPLCont& C) {
  Arg a[2];
  TakeArgs(C, 2, a);
  ArrRel rel{ArrOf(a[1])};
  TN_UDBase* o = K_SPLCheckUDObj(K_LoadRef(a[0].p));
  if (!o) return;
  void* slot = K_UDRArraySlot(o);
  if (!slot) throw TK_SPLRunTimeError("Target UDBase is not UDRArray");
  K_RFreeAndCopy(slot, rel.a, 1, 0, -1);
}

// GetArrayFromUD (O): O's own record array (counted), typed with its array type.
void SPL_GetArrayFromUD(TK_CSPLCont& C) {
  Arg a[1];
  TakeArgs(C, 1, a);
  TN_UDBase* o = K_SPLCheckUDObj(K_LoadRef(a[0].p));
  void* slot = o ? K_UDRArraySlot(o) : nullptr;
  TK_RArray* r = slot ? K_SPLCheckRArray(K_LoadRef(slot)) : nullptr;
  PushArray(C, TK_RArray::AAddRef(r), r ? r->ArrayType() : TK_SPLDataType(0, K_ffArray));
}

// UDCreate (ClassName: String): a new object of the class, held by the context.
void SPL_UDCreate(TK_CSPLCont& C) {
  Arg a[1];
  TakeArgs(C, 1, a);
  p3::HRef s = K_SPLCheckString(K_LoadRef(a[0].p));
  std::string name = s ? std::string(p3::hstr::Chars(s), size_t(p3::hstr::Length(s))) : std::string();
  if (s) p3::hstr::Release(s);
  // class tags as the text archives read them: without regard to case
  int ci = K_GetUDClassIndByTag(name, false);
  TN_UDBase* o = ci >= 0 ? K_CreateUDByClassCode(ci) : nullptr;
  if (!o) throw TK_SPLRunTimeError("Unknown class name " + name);
  if (!C.InstHolder) {
    C.InstHolder = new TN_UDBase;
    C.InstHolder->RefCounter = 1;
  }
  C.InstHolder->AddOneChild(o);
  p3::HRef r = p3::HeapRef(o);
  C.PushPlain(&r, 4, TK_SPLDataType(K_isUDRef, 0));
}

// PutVArray (var V: varrayof; A: array): into the object V holds (a copy) or into V.
void SPL_PutVArray(TK_CSPLCont& C) {
  Arg a[2];
  TakeArgs(C, 2, a);
  ArrRel rel{ArrOf(a[1])};
  TK_SPLDataType tv;
  uint8_t* place = VarOf(C, a[0], tv, 4);
  if (tv.LowFlags() != K_ffVArray) throw TK_SPLRunTimeError("Empty array or wrong operand type");
  K_SPLCheckValue(place, tv);
  K_SetRArrayVar(place, rel.a);
}

// GetVArray (V: varrayof): the record array behind V, typed as that array.
void SPL_GetVArray(TK_CSPLCont& C) {
  Arg a[1];
  TakeArgs(C, 1, a);
  TK_SPLDataType tv = a[0].t;
  if (tv.LowFlags() != K_ffVArray || a[0].size != 4) throw TK_SPLRunTimeError("Empty array or wrong operand type");
  p3::HRef r = K_LoadRef(a[0].p);
  TK_RArray* arr = nullptr;
  if (r && p3::HeapKindOf(r) == p3::kHeapKindRArray) {
    arr = K_SPLCheckRArray(r);  // the stack's own reference goes on
  } else if (TN_UDBase* o = K_SPLCheckUDObj(r)) {
    void* slot = K_UDRArraySlot(o);
    arr = slot ? TK_RArray::AAddRef(K_SPLCheckRArray(K_LoadRef(slot))) : nullptr;
  }
  PushArray(C, arr, arr ? arr->ArrayType() : TK_SPLDataType(tv.TypeCode, K_ffArray));
}

// ---- class instances and methods ----
// The record of an instance object: unit-data objects (which stand for the
// record-array objects here) and record-array objects.
void* InstanceRecord(TN_UDBase* o, TK_SPLDataType* elemType) {
  TK_RArray* r = nullptr;
  if (o && o->CI() == K_UDUnitDataCI)
    r = static_cast<TK_UDUnitData*>(o)->R;
  else if (void* slot = o ? K_UDRArraySlot(o) : nullptr)
    r = K_SPLCheckRArray(K_LoadRef(slot));
  if (elemType) *elemType = TK_RArray::ElemType(r);
  return TK_RArray::FirstElemPtr(r);
}

// _CreateInstance (C): a new instance of C's class, held by the context.
void SPL_CreateInstance(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  TK_SPLDataType t = TypeAt(p + 4);
  TK_UDFieldsDescr* d = K_GetTypeDescr(t.TypeCode);
  if (!d || d->DataType != K_fdtClass) throw TK_SPLRunTimeError("Wrong Class Instance Description");
  auto* o = new TK_UDUnitData;
  o->R = K_RCreateByTypeCode(1, 0, TK_SPLDataType(d->TypeCode(), 0));
  o->ObjName = d->ObjName.str() + "_" + std::to_string(p3::HeapRef(o));
  if (!C.InstHolder) {
    C.InstHolder = new TN_UDBase;
    C.InstHolder->RefCounter = 1;
  }
  C.InstHolder->AddOneChild(o);
  if (o->R) d->InitData(o->R->FirstElemPtr(), &C);
  p3::HRef r = p3::HeapRef(o);
  std::memcpy(p, &r, 4);
}

// _CallMethod (O, M): self and the routine of method field M, then "_call".
void SPL_CallMethod(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  TK_SPLDataType to = TypeAt(p + 4);
  TN_UDBase* o = K_SPLCheckUDObj(K_LoadRef(p));
  int32_t m = IntAt(p + 12);
  TK_SPLDataType et;
  void* rec = InstanceRecord(o, &et);
  TK_UDFieldsDescr* cls = rec ? K_GetTypeDescr(et.TypeCode) : nullptr;
  const TK_OneFieldExecDescr* fe = cls ? cls->GetFieldExecDescr(m) : nullptr;
  TN_UDBase* routine = fe && (fe->DataType.TypeFlags & K_ffMethod) ? fe->Routine : nullptr;
  if (!routine || routine->CI() != K_UDProgramItemCI)
    throw TK_SPLRunTimeError("Program item is absent or not compiled");
  p3::HRef rr = p3::HeapRef(rec), mr = p3::HeapRef(routine);
  TK_SPLDataType self(et.TypeCode, to.TypeFlags & 0x00FFFFFF & ~uint32_t(K_ffClassInst));
  self = AddPtr(self);
  std::memcpy(p, &rr, 4);
  std::memcpy(p + 4, &self, 8);
  std::memcpy(p + 12, &mr, 4);
  TK_SPLDataType ud(K_isUDRef, 0);
  std::memcpy(p + 16, &ud, 8);
  K_SPLRoutineProcs[5](C);
}

// _UDComponentObject: the owner of the unit whose routine runs now.
void SPL_UDComponentObject(TK_CSPLCont& C) {
  TN_UDBase* o = nullptr;
  if (C.CallDepth > 0 && size_t(C.CallDepth) <= C.CallStack.size()) {
    TK_UDProgramItem* r = C.CallStack[size_t(C.CallDepth) - 1].Routine;
    if (r && r->Unit) o = r->Unit->Owner;
  }
  p3::HRef h = p3::HeapRef(o);
  C.PushPlain(&h, 4, TK_SPLDataType(K_isUDRef, 0));
}

// ---- timers: entries of the handle table; the event loop (or a test) fires them ----
struct Timer {
  int64_t due;
  TN_UDBase* routine;  // counted
};
void FreeTimer(void* p) {
  auto* t = static_cast<Timer*>(p);
  TN_UDBase* r = t->routine;
  delete t;
  if (r) TN_UDBase::ReleaseRef(r);
}
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// SetTimeout (Ms: Integer; R: routine reference): the timer handle.
void SPL_SetTimeout(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  int32_t ms = IntAt(p);
  TK_SPLDataType tms = TypeAt(p + 4);
  TN_UDBase* r = K_SPLCheckUDObj(K_LoadRef(p + 12));
  if (ms < 0) throw p3::ERangeError();
  C.ExprTop -= 24;
  if (r) ++r->RefCounter;
  int32_t h = K_SPLHandles().Add(TK_SPLHandleKind::Timer, new Timer{NowMs() + ms, r}, &FreeTimer);
  C.PushPlain(&h, 4, tms);
}

// ClearTimeout (T): 0 for a pending timer, else -1 (a fired, cleared or
// forged handle included).
void SPL_ClearTimeout(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  int32_t h = IntAt(p);
  TK_SPLDataType t = TypeAt(p + 4);
  C.ExprTop -= 12;
  int32_t res = K_SPLHandles().Free(h, TK_SPLHandleKind::Timer) ? 0 : -1;
  C.PushPlain(&res, 4, t);
}

}  // namespace splmem

int32_t K_SPLFireDueTimers(bool all) {
  using namespace splmem;
  int32_t fired = 0;
  const int64_t now = NowMs();
  TK_SPLHandleTable& table = K_SPLHandles();
  while (table.Count(TK_SPLHandleKind::Timer) > 0) {
    // the first due timer in creation order; a routine that ran may have
    // set or cleared timers, so the list is taken again after each one
    int32_t due = 0;
    for (int32_t h : table.Handles(TK_SPLHandleKind::Timer))
      if (all || static_cast<Timer*>(table.Get(h, TK_SPLHandleKind::Timer))->due <= now) {
        due = h;
        break;
      }
    if (!due) break;
    auto* t = static_cast<Timer*>(table.Take(due, TK_SPLHandleKind::Timer));
    TN_UDBase* r = t->routine;
    delete t;
    ++fired;
    K_SPLTimerHandler(r);
    if (r) TN_UDBase::ReleaseRef(r);
  }
  return fired;
}

int32_t K_SPLPendingTimers() { return K_SPLHandles().Count(TK_SPLHandleKind::Timer); }

void K_FillSPLMemorySlots() {
  using namespace splmem;
  K_SetSPLRoutine(3, "SetLength", &SPL_SetLength);
  K_SetSPLRoutine(9, "_PInstance", &SPL_PInstance);
  K_SetSPLRoutine(10, "SubArray", &SPL_SubArray);
  K_SetSPLRoutine(12, "SetElements", &SPL_SetElements);
  K_SetSPLRoutine(13, "Move", &SPL_Move);
  K_SetSPLRoutine(44, "DelElements", &SPL_DelElements);
  K_SetSPLRoutine(45, "InsElements", &SPL_InsElements);
  K_SetSPLRoutine(46, "FillElements", &SPL_FillElements);
  K_SetSPLRoutine(59, "CopyData", &SPL_CopyData);
  K_SetSPLRoutine(77, "SetTimeout", &SPL_SetTimeout);
  K_SetSPLRoutine(78, "ClearTimeout", &SPL_ClearTimeout);
  K_SetSPLRoutine(102, "ARowLength", &SPL_ARowLength);
  K_SetSPLRoutine(103, "SetRowLength", &SPL_SetRowLength);
  K_SetSPLRoutine(107, "AElemTypeName", &SPL_AElemTypeName);
  K_SetSPLRoutine(112, "ATypeName", &SPL_ATypeName);
  K_SetSPLRoutine(114, "GetSubArray", &SPL_GetSubArray);
  K_SetSPLRoutine(126, "CompareData", &SPL_CompareData);
  K_SetSPLRoutine(11, "UDCreate", &SPL_UDCreate);
  K_SetSPLRoutine(109, "PutVArray", &SPL_PutVArray);
  K_SetSPLRoutine(110, "GetVArray", &SPL_GetVArray);
  K_SetSPLRoutine(7, "_CreateInstance", &SPL_CreateInstance);
  K_SetSPLRoutine(8, "_CallMethod", &SPL_CallMethod);
  K_SetSPLRoutine(56, "_UDComponentObject", &SPL_UDComponentObject);
  K_SetSPLRoutine(60, "PutArrayToUD", &SPL_PutArrayToUD);
  K_SetSPLRoutine(61, "GetArrayFromUD", &SPL_GetArrayFromUD);
  K_SetSPLRoutine(104, "NewArrayByTypeCode", &SPL_NewArrayByTypeCode);
  K_SetSPLRoutine(105, "NewArrayByTypeName", &SPL_NewArrayByTypeName);
  K_SetSPLRoutine(106, "AElemTypeCode", &SPL_AElemTypeCode);
  K_SetSPLRoutine(113, "TranspMatrix", &SPL_TranspMatrix);
  K_SetSPLRoutine(115, "CopySubMatrix", &SPL_CopySubMatrix);
  K_SetSPLRoutine(116, "ARowsRangeCount", &SPL_ARowsRangeCount);
  K_SetSPLRoutine(117, "AColsRangeCount", &SPL_AColsRangeCount);
  K_SetSPLRoutine(118, "StrMatrixSearch", &SPL_StrMatrixSearch);
}

void K_SPLClearTimers() { K_SPLHandles().Clear(TK_SPLHandleKind::Timer); }
