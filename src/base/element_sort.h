// The library's general sort of fixed-size elements (a merge sort of element
// addresses by a compare function) and its ready compare functions. Used by
// the class breaks.
#pragma once
#include <cstdint>

#include "base/array_types.h"

// Compare function: AParam is the caller's parameter without bit 16 (the
// ready functions take it as the byte offset of the compared field).
using TN_CompFunc = int32_t (*)(int32_t AParam, const void* APtr1, const void* APtr2);

// Bit 16 of a sort parameter asks for descending order.
constexpr int32_t N_SortDescending = 0x10000;

// Sorts element addresses in place; equal elements leave in the reverse of
// their input order (ascending and descending alike).
void N_SortElemPtrs(TN_PArray& APtrs, int32_t AParam, TN_CompFunc ACompare);
// The same over native addresses (elements need not live in the system heap).
void N_SortNativeElemPtrs(const void** APtrs, int64_t ACount, int32_t AParam, TN_CompFunc ACompare);
// APtrs becomes ANum addresses APElems + I * AElemSize (elements in the system heap).
void N_BuildElemPtrs(const void* APElems, int32_t ANum, int32_t AElemSize, TN_PArray& APtrs);
void N_GetSortedElemPtrs(const void* APElems, int32_t ANum, int32_t AElemSize, int32_t AParam,
                         TN_CompFunc ACompare, TN_PArray& APtrs);
// AInds (length ANum) gets the element index found at each sorted position.
void N_GetSortedElemInds(const void* APElems, int32_t ANum, int32_t AElemSize, int32_t AParam,
                         TN_CompFunc ACompare, TN_IArray& AInds);
// Sorts ANum elements of AElemSize bytes in place; ANum <= 0 does nothing.
void N_SortElements(void* APElems, int32_t ANum, int32_t AElemSize, int32_t AParam, TN_CompFunc ACompare);

int32_t N_CompareDoubles(int32_t AParam, const void* APtr1, const void* APtr2);  // NaN: -1
int32_t N_Compare3Ints(int32_t AParam, const void* APtr1, const void* APtr2);
int32_t N_Compare4Ints(int32_t AParam, const void* APtr1, const void* APtr2);
