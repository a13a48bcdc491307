// Searches over strided arrays (strings, integers, binary search with a
// compare method, interval look-up) and the interval splitters that divide
// numeric values into classes for map legends and scales: equal intervals,
// quantiles, natural breaks and distinct values. Used by the legend builder
// of the atlas side and the SPL vector routines.
//
// Class bounds are the N-1 inner bounds of N classes, ascending; value v is
// in class k when bound[k-1] <= v < bound[k]. A digit count of 100 or more
// means bounds are not cut to decimals.
#pragma once
#include <cstdint>
#include <string_view>

#include "base/pointer_sort.h"
#include "base/array_types.h"

// Flags: 2 the string contains the text (with 1 case-sensitive); else 1 the
// string equals the text; else (0) equal ignoring Latin case. Strings are
// 4-byte string slots AStep bytes apart (0: packed).
int32_t K_IndexOfStringInArray(std::string_view AText, const p3::HString* AFirst, int32_t ACount,
                               int32_t AFlags, int32_t AStep = 4);
// First string from AStart up to AHigh (-1: the last) equal to AText ignoring Latin case.
// Index of the first condition line (name condition text) that AText
// satisfies; -1 when none.
int32_t K_IndexOfConditionForText(std::string_view AText, const p3::HString* AFirst, int32_t ACount);
int32_t K_IndexOfStringInSArray(const TN_SArray& AArray, std::string_view AText, int32_t AStart = 0,
                                int32_t AHigh = -1);
int32_t K_IndexOfIntegerInArray(int32_t AValue, const int32_t* AFirst, int32_t ACount, int32_t AStep = 4);
int32_t K_IndexOfIntegerInIArray(const TN_IArray& AArray, int32_t AValue, int32_t AStart = 0, int32_t AHigh = -1);
int32_t* K_GetIArrayFirstPtr(TN_IArray& AArray);

// Number of leading elements not greater than the key (elements sorted
// ascending by ACompare(key, element)); step 0 means 8.
int32_t K_BinarySearch(const void* AKey, const void* AFirst, int32_t ACount, TN_CompMethod ACompare,
                       int32_t AStep = 8);
// Number of bounds among elements 0..AHigh that are <= AValue.
int32_t K_DVIndOfInterval(const double* AFirst, int32_t AHigh, int32_t AStep, double AValue);

// AValue cut down to ADigits decimals (no cut for 100 or more).
double K_CutToDigits(double AValue, int32_t ADigits);
// Sum of squared deviations from their mean of sorted values A .. B-1.
double K_ClassSqDev(const double* AValues, int32_t A, int32_t B);

void K_SplitRangeByCount(int32_t AN, int32_t ADigits, TN_DArray& ABounds, double AMin, double AMax);
// Both sort AValues ascending in place.
void K_BuildQuantileBreaks(TN_DArray& AValues, int32_t AN, int32_t ADigits, TN_DArray& ABounds);
// Natural breaks: from the quantile classes, class starts move one position
// at a time while that lowers the total spread, but never so that a class
// keeps 0.2 x (n - 1) / N values or fewer; classes that small at the start
// are merged with a neighbour. So N classes stay (unless the quantile
// classes were already fewer or that small) and the spread never ends above
// that of the quantile classes.
void K_BuildNaturalBreaks(TN_DArray& AValues, int32_t AN, int32_t ADigits, TN_DArray& ABounds);
// The same without the size rule: moves may shrink classes to that size and
// the merges after each pass remove them (on skewed data down to two
// classes). Equal to K_BuildNaturalBreaks wherever no class gets that small;
// kept to compare with.
void K_BuildNaturalBreaksMerging(TN_DArray& AValues, int32_t AN, int32_t ADigits, TN_DArray& ABounds);
void K_UniqueValuesInRange(const TN_DArray& AValues, int32_t AMaxCount, TN_DArray& AResult, double ALower,
                           double AUpper);
void K_BuildUniqueValues(TN_DArray& AValues, TN_DArray& AResult, double ALower, double AUpper);

// Scale services of the atlas. Inner bounds of AN classes holding about
// equal numbers of the sorted values (the quantile breaks on a copy: AValues
// is left as it is).
void K_EqualCountBreaks(const TN_DArray& AValues, int32_t AN, int32_t ADigits, TN_DArray& ABounds);
// The distinct values of AValues in ascending order (AValues untouched). Two
// sorted neighbours count as one value when they differ by no more than
// AAbsTol + ARelTol * the larger magnitude; the first of such a run is kept.
// NaNs are left out.
void K_SortedUniqueValues(const TN_DArray& AValues, TN_DArray& AResult, double AAbsTol = 0, double ARelTol = 0);
