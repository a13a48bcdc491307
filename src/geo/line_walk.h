// Walking along polylines by steps of equal length (the position kept as a
// segment index K and a fraction F), and the largest distance of two lines
// walked in parallel. The drawing context places markers along lines with
// the walk; the near-duplicate line search compares lines with the distance.
#pragma once
#include <cstdint>

#include "base/array_types.h"

// Advances the position (K, F) on the NS segments of P (lengths L) by H > 0
// ("Bad AStep!" otherwise) and sets Point; K = -1 and Point (0, 0) once the
// walk has left the line.
void N_StepAlongFLine(const TFPoint* P, const TN_FArray& L, int32_t NS, double H, int32_t& K, float& F,
                      TFPoint& Point);
void N_StepAlongDLine(const TDPoint* P, const TN_DArray& L, int32_t NS, double H, int32_t& K, double& F,
                      TDPoint& Point);

// Largest distance between the points at equal fractions of the two lines'
// lengths (S steps, at least 2); stops early once above T.
double N_MaxLinesDist(const TDPoint* A, int32_t NA, const TN_DArray& LenA, double LA, const TDPoint* B, int32_t NB,
                      const TN_DArray& LenB, double LB, double T, int32_t S);
