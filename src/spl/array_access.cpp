// Element access of record arrays that compiled code needs for A[i]:
// "_ElemPointer" and "ALength". The other array routines come with the
// memory and array routine library.
#include "spl/routine_table.h"
#include "tree/typed_values.h"

namespace {

inline TK_SPLDataType ArrType(const uint8_t* entry) {
  TK_SPLDataType t;
  std::memcpy(&t, entry + 4, 8);
  return t;
}

// _ElemPointer (A: array; I: Integer): address of element I (I < 0 counts
// from the end; null outside), typed as the element plus one pointer level.
void SPL_ElemPointer(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(24);
  TK_SPLDataType ta = ArrType(p);
  if (!K_IsArrayType(ta.LowFlags())) throw TK_SPLRunTimeError("Empty array or wrong operand type");
  TK_RArray* a = K_SPLCheckRArray(K_LoadRef(p));
  if (!a) throw TK_SPLRunTimeError("Empty array or wrong operand type");
  int32_t i;
  std::memcpy(&i, p + 12, 4);
  TK_SPLDataType et = K_GetExecType(a->ElemType());
  et.TypeFlags &= K_ffFieldMask & ~uint32_t(K_ffCountUDRef | K_ffNotCountUDRef);
  if ((et.TypeFlags & K_ffPointerMask) == K_ffPointerMask) throw p3::EIntOverflow();
  et.TypeFlags += K_ffPointer;
  if (i < 0) i += a->ElemCount;
  void* e = i >= 0 ? a->ElemPtr(i) : nullptr;
  p3::HRef r = p3::HeapRef(e);
  C.ExprTop -= 24;
  TK_RArray::ARelease(a);
  C.PushPlain(&r, 4, et);
}

// ALength (A: array): element count, 0 for null.
void SPL_ALength(TK_CSPLCont& C) {
  uint8_t* p = C.PeekExprBytes(12);
  if (!K_IsArrayType(ArrType(p).LowFlags())) throw TK_SPLRunTimeError("Empty array or wrong operand type");
  TK_RArray* a = K_SPLCheckRArray(K_LoadRef(p));
  int32_t n = TK_RArray::ALength(a);
  C.ExprTop -= 12;
  TK_RArray::ARelease(a);
  C.PushInt(n);
}

}  // namespace

void K_FillSPLArrayAccessSlots() {
  K_SetSPLRoutine(6, "_ElemPointer", &SPL_ElemPointer);
  K_SetSPLRoutine(76, "ALength", &SPL_ALength);
}
