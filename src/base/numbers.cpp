// Angles brought into [0, 360) and absolute values as shares of a total
// (see numbers.h).
#include "base/numbers.h"

#include <cmath>

double N_NormAngle360(double AAngle) {
  double a = AAngle;
  if (a >= 360) a -= 360 * std::floor(a / 360);
  if (a < 0) {
    a += 360 * std::ceil(-a / 360);
    if (a < 0) a += 360;  // rounding left it just below 0
  }
  if (a >= 360) a = 0;  // a tiny negative angle rounds up to a whole turn
  return a;
}

void N_AbsValuesToShares(TN_DArray& AShares, const double* APValues, int32_t ANum, double ATotal) {
  if (ANum < 1) return;
  if (AShares.Length() < ANum) AShares.SetLength(ANum);
  else AShares.SetLength(AShares.Length());  // unique before writing
  double* s = AShares.data();
  double sum = 0;
  for (int32_t i = 0; i < ANum; ++i) {
    s[i] = std::fabs(APValues[i]);
    sum += s[i];
  }
  for (int32_t i = 0; i < ANum; ++i) s[i] = sum != 0 ? s[i] * ATotal / sum : ATotal / ANum;
}
