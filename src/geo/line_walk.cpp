// Steps along polylines and the parallel walk of two lines.
#include "geo/line_walk.h"

#include <algorithm>

#include "geom/point_arrays.h"
#include "platform/exceptions.h"

namespace {

template <class Pt, class Arr, class Frac>
void StepAlong(const Pt* P, const Arr& L, int32_t NS, double H, int32_t& K, Frac& F, Pt& Point) {
  using Real = decltype(Pt::X);
  P3_ASSERT(H > 0, "Bad AStep!");
  // Rounding in repeated steps can carry the walk slightly past the end. An overshoot below this
  // small share of the step still lands on the last point.
  const double e = H * 1.1920928955e-6;
  auto Leave = [&] {
    K = -1;
    F = 0;
    Point = Pt{0, 0};
  };
  // A position that has left the line stays out on later calls.
  if (K < 0 || K >= NS) return Leave();
  const double l = L[K];
  // Length left in the current segment. With l = 10 and F = 0.2 it is 8, and a step of 3 gives F =
  // 1 - (8 - 3) / 10 = 0.5.
  const double r = (1 - double(F)) * l;
  if (H < r) {
    F = Frac(1 - (r - H) / l);
  } else {
    // d is the distance still to walk past this segment. With d = 4 and next lengths 3 and 5, the
    // first leaves d = 1 and the second gives F = 0.2.
    double d = H - r;
    for (int32_t j = K + 1;; ++j) {
      if (j == NS) {
        if (d >= e) return Leave();
        K = NS - 1;
        F = 1;
        Point = P[NS];
        return;
      }
      const double lj = L[j];
      // A zero-length segment cannot be divided by, so it is passed over unless the walk ends
      // exactly there.
      if (lj != 0) {
        if (lj > d) {
          K = j;
          F = Frac(d / lj);
          break;
        }
        d -= lj;
      } else if (d == 0) {
        K = j;
        F = 0;
        break;
      }
    }
  }
  const double f = F;
  Point = Pt{Real(P[K].X + f * (double(P[K + 1].X) - P[K].X)), Real(P[K].Y + f * (double(P[K + 1].Y) - P[K].Y))};
}

}  // namespace

void N_StepAlongFLine(const TFPoint* P, const TN_FArray& L, int32_t NS, double H, int32_t& K, float& F,
                      TFPoint& Point) {
  StepAlong(P, L, NS, H, K, F, Point);
}
void N_StepAlongDLine(const TDPoint* P, const TN_DArray& L, int32_t NS, double H, int32_t& K, double& F,
                      TDPoint& Point) {
  StepAlong(P, L, NS, H, K, F, Point);
}

double N_MaxLinesDist(const TDPoint* A, int32_t NA, const TN_DArray& LenA, double LA, const TDPoint* B, int32_t NB,
                      const TN_DArray& LenB, double LB, double T, int32_t S) {
  // At least 2, so that S - 1 below is never zero.
  S = std::max(S, 2);
  // LA and LB must be above 0, as the walk rejects a zero step.
  const double hA = LA / (S - 1), hB = LB / (S - 1);
  int32_t KA = 0, KB = 0;
  double FA = 0, FB = 0;
  TDPoint PA{}, PB{};
  double Max = 0;
  for (int32_t i = 0; i < S; ++i) {
    N_StepAlongDLine(A, LenA, NA - 1, hA, KA, FA, PA);
    N_StepAlongDLine(B, LenB, NB - 1, hB, KB, FB, PB);
    Max = std::max(Max, N_DPointsDist(PA, PB));
    // After an early stop the result tells that T is exceeded, not how large the distance gets.
    if (Max > T) break;
  }
  return Max;
}
