// General routines of the N_ base module: sharing free space between laid-out
// items, completing a picture size, the merge sort of element pointers by a
// compare method with its pointer/index conversions, the shared compare
// object, interval search over sorted doubles and strided copies. Used by the
// searches and class breaks, the vector routines, picture export and layout.
#pragma once
#include <cstdint>
#include <utility>

#include "base/array_types.h"

// A compare method: an object and a routine called with it; the result is
// negative when P1 goes first, 0 for equal, positive when P2 goes first.
struct TN_CompMethod {
  void* Obj = nullptr;
  int32_t (*Func)(void* AObj, const void* AP1, const void* AP2) = nullptr;
  int32_t operator()(const void* AP1, const void* AP2) const { return Func(Obj, AP1, AP2); }
};

// Binds a callable object (which must outlive the method) as a compare method.
template <class F>
TN_CompMethod N_MakeCompMethod(F& AFunc) {
  return TN_CompMethod{&AFunc, [](void* o, const void* a, const void* b) -> int32_t {
                         return (*static_cast<F*>(o))(a, b);
                       }};
}

// The compare methods shared by the library's sorting and searching routines;
// they read the fields below, which callers set before use.
class TN_CompFuncsObj {
public:
  bool Descending = false;
  int32_t FieldOffset = 0;  // byte offset of the compared double in each element
  int32_t NumInts = 0;      // integers compared by CompNInts

  int32_t CompOneInt(const void* AP1, const void* AP2) const;
  int32_t CompOneDouble(const void* AP1, const void* AP2) const;
  int32_t CompNInts(const void* AP1, const void* AP2) const;

  TN_CompMethod OneIntMethod();
  TN_CompMethod OneDoubleMethod();
  TN_CompMethod NIntsMethod();
};

// What the last GIF load left: transparent colour and colour index, -1 none.
class TN_GlobObj {
public:
  int32_t LastGIFTranspColor = -1;
  int32_t LastGIFTranspIndex = -1;
};

extern TN_CompFuncsObj N_CompFuncsObj;
extern TN_GlobObj N_GlobObj;

// Gap parameters: how a free length is shared out between items.
struct TN_GapParams {
  int32_t Mode = 0;        // 1 centred, 2 all before, 3 only between, 4 before/between/after
  int32_t FreeLength = 0;  // the space to share out
  int32_t ItemCount = 0;
};

// Size of gap AGapIndex (the gap before item AGapIndex).
int32_t N_GetGapSize(const TN_GapParams& AParams, int32_t AGapIndex);

// Completes a picture size from any two of pixels, millimetres and DPI.
void N_CalcPixMmDPI(TPoint& APixels, TFPoint& AMillimetres, TFPoint& ADPI);

// Merge sort of element addresses by ACompare; on equal elements the one of
// the right run goes first. Two entries are exchanged only when ACompare > 0.
void N_SortPtrsByMethod(TN_PArray& APtrs, TN_CompMethod ACompare);
// The same over native addresses (elements anywhere in memory).
void N_SortNativePtrsByMethod(const void** APtrs, int32_t ACount, TN_CompMethod ACompare);

// APtrs gets ACount entries ABase + AElemSize * i (ABase in the system heap).
void N_MakeElemPtrs(const void* ABase, int32_t ACount, int32_t AElemSize, TN_PArray& APtrs);
// APtrs gets ACount entries ABase + AElemSize * AIndexes[i].
void N_IndexesToPtrs(const void* ABase, int32_t AElemSize, const int32_t* AIndexes, int32_t ACount,
                     TN_PArray& APtrs);
// AIndexes[i] := (APtrs[i] - ABase) div AElemSize for every entry.
void N_PtrsToIndexes(int32_t* AIndexes, const TN_PArray& APtrs, const void* ABase, int32_t AElemSize);

// Index i with V[i] <= AX < V[i+1] among ACount ascending doubles read every
// AStep bytes; 0 below the first, ACount-2 at or above the last; 0 when
// ACount < 2.
int32_t N_FindDoubleInterval(const void* AValues, int32_t ACount, int32_t AStep, double AX);

template <class T>
void N_SwapObjRefs(T& A, T& B) {
  std::swap(A, B);
}

// Copy ACount elements of 8 (4) bytes taken every AStep elements from ASrc
// into consecutive elements of ADst.
void N_Copy8BytesWithStep(const void* ASrc, void* ADst, int32_t AStep, int32_t ACount);
void N_Copy4BytesWithStep(const void* ASrc, void* ADst, int32_t AStep, int32_t ACount);
