// Helpers on the shared dynamic array types of base/array_types.h: the growth rule
// N_NewLength of the N_ modules' element-by-element buffers, integer arrays
// used as stacks, integer searches and the merge of sorted integer sets.
// Used throughout the library (code spaces, drawing, map layers, index lists).
#pragma once
#include <cstdint>

#include "base/array_types.h"

// Next length of a buffer that must hold ANeed elements: 20 below 16, else
// ANeed plus half of it; never less than AMin.
int32_t N_NewLength(int32_t ANeed, int32_t AMin = 0);

// Appends AValue (the length grows by exactly one).
void N_PushInt(TN_IArray& AArray, int32_t AValue);
// Removes and returns the last element; -1 (array unchanged) when empty.
int32_t N_PopInt(TN_IArray& AArray);

// First index I in [AFirst, ALast] with AArray[I] == AValue, or -1.
// ALast == -1 means the last element; an empty range (ALast < AFirst) gives -1.
// A non-empty range reaching outside the array raises ERangeError.
int32_t N_IndexOfIntInIArray(int32_t AValue, const TN_IArray& AArray, int32_t AFirst = 0, int32_t ALast = -1);
// The same over a raw buffer of integers; -1 when absent or ALast < AFirst.
int32_t N_IndexOfIntInBuffer(int32_t AValue, const int32_t* APInts, int32_t AFirst, int32_t ALast);

// Merges ANumNew ascending integers at APNew into the first ACount elements of
// AInts (ascending too); ACount becomes the new count. Without AXor the result
// is the union with every value once, with AXor the symmetric difference.
// AInts is lengthened by N_NewLength when too short for ACount + ANumNew;
// elements past the new ACount keep stale values. APNew may point into AInts.
void N_MergeSortedInts(TN_IArray& AInts, int32_t& ACount, const int32_t* APNew, int32_t ANumNew, bool AXor);
