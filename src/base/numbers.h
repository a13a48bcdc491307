// Two numeric helpers of the N_ modules: an angle brought into [0, 360) and
// absolute values turned into shares of a total (the sectors of a pie
// diagram). The angle serves the shape coordinates (geo/shape_coords.cpp);
// the shares are the system's routine for pie sectors, which the pie chart
// computes in its own way, so only the tests call it.
#pragma once
#include <cstdint>

#include "base/array_types.h"

double N_NormAngle360(double AAngle);  // into [0, 360)
// AShares[I] := |value I| scaled so that they sum to ATotal (ATotal / ANum
// each when all are 0); AShares is lengthened to ANum when shorter.
void N_AbsValuesToShares(TN_DArray& AShares, const double* APValues, int32_t ANum, double ATotal);
