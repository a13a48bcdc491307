// The interval splitters that divide numeric values into classes for map
// legends and scales: equal intervals, quantiles, natural breaks and
// distinct values. Used by the scales of the atlas side.
//
// Class bounds are the N-1 inner bounds of N classes, ascending; value v is
// in class k when bound[k-1] <= v < bound[k]. A digit count of 100 or more
// means bounds are not cut to decimals.
#pragma once
#include <cstdint>

#include "base/array_types.h"

// AValue cut down to ADigits decimals (no cut for 100 or more).
double K_CutToDigits(double AValue, int32_t ADigits);
// Decimals the bounds have: the fewest, at least ADigits (and below 15
// unless ADigits is), that cut every bound to itself. The quantile step
// raises the digits past the scale's precision when the values are finer,
// and legend texts at fewer decimals would read alike.
int32_t K_BoundDecimals(const double* ABounds, int32_t ACount, int32_t ADigits);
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
