// Two numeric helpers of the N_ modules: an angle brought into [0, 360) and
// absolute values turned into shares of a total (the sectors of a pie
// diagram). For the diagram drawing; no caller in the library yet.
#pragma once
#include <cstdint>

#include "base/array_types.h"

double N_NormAngle360(double AAngle);  // into [0, 360)
// AShares[I] := |value I| scaled so that they sum to ATotal (ATotal / ANum
// each when all are 0); AShares is lengthened to ANum when shorter.
void N_AbsValuesToShares(TN_DArray& AShares, const double* APValues, int32_t ANum, double ATotal);
