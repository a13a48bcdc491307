// The merge sort of element pointers by a compare method (an object and a
// routine), its pointer/index conversions, and the shared compare object
// with its ready methods. Used by the binary search over strided arrays and
// the vector routines.
#pragma once
#include <cstdint>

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

extern TN_CompFuncsObj N_CompFuncsObj;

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
