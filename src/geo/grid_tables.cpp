// Grid interpolation, Catmull-Rom spline lines and the piecewise table reader
// and evaluator. The grid keeps interior bicubic windows in place and builds
// border windows on the stack; tables are located by binary search and need
// no preparation.
#include "geo/grid_tables.h"

#include <cmath>
#include <cstring>

#include "base/not_set.h"
#include "base/searches.h"
#include "geom/points.h"
#include "platform/exceptions.h"

namespace {

// (NX - 1) * (1 - 2^-51): the clamped position stays inside the last cell.
inline double ClampGridPos(double X, int32_t N) {
  if (X < 0) return 0;
  // With N = 5 a position of 4 or more becomes just under 4, so its cell is 3 with a fraction near
  // 1, and reading node ix + 1 = 4 stays inside the grid.
  if (X >= N - 1) return (N - 1) * (1 - std::ldexp(1.0, -51));
  return X;
}

// Value of node (c, r) of the 4 by 4 window around cell (ix, iy), outside
// nodes extrapolated linearly (one direction) or from the corner (both).
float BorderNode(const float* V, int32_t NX, int32_t NY, int32_t c, int32_t r) {
  auto at = [&](int32_t i, int32_t j) { return V[int64_t(j) * NX + i]; };
  const bool outX = c < 0 || c >= NX, outY = r < 0 || r >= NY;
  const int32_t cc = c < 0 ? 0 : (c >= NX ? NX - 1 : c);   // nearest column inside
  const int32_t rr = r < 0 ? 0 : (r >= NY ? NY - 1 : r);
  const int32_t ci = c < 0 ? 1 : NX - 2;                    // next column inwards
  // The window reaches at most one node past an edge, and the formulas hold for that single step.
  // Edge values 5 and then 7 inwards give 2 * 5 - 7 = 3 outside. The corner formula continues the
  // plane through the corner node and its two neighbours.
  const int32_t ri = r < 0 ? 1 : NY - 2;
  if (outX && outY) return 3 * at(cc, rr) - at(ci, rr) - at(cc, ri);
  if (outX) return 2 * at(cc, r) - at(ci, r);
  if (outY) return 2 * at(c, rr) - at(c, ri);
  return at(c, r);
}

// Data point j of table T: x_j at [4 + 2j], y_j at [5 + 2j].
inline double Tx(const double* T, int32_t j) { return T[4 + 2 * j]; }
inline double Ty(const double* T, int32_t j) { return T[5 + 2 * j]; }

// Comparing bytes is stricter than ==, as 0.0 and -0.0 differ.
inline bool SameBytes2(const double* A, const double* B) { return std::memcmp(A, B, 2 * sizeof(double)) == 0; }
inline bool IsEndMarker(const double* P) {
  const double m[2] = {N_PWEndMarker, 0};
  return SameBytes2(P, m);
}

// Whole-number field of a table as an integer; false when it is not a finite
// number within 32 bits.
bool TableInt(double V, int64_t& Out) {
  // Written as a negated comparison so that NaN is rejected as well.
  if (!(std::abs(V) < 2147483647.0)) return false;
  Out = std::llrint(V);
  return true;
}

}  // namespace

// The weights sum to 2, not 1, so users multiply by 0.5. At t = 0 they are 0, 2, 0, 0, and at t =
// 0.5 they are -0.125, 1.125, 1.125, -0.125.
std::array<double, 4> N_CatmullRomWeights(double t) {
  const double s = 1 - t;
  return {-t * s * s, (3 * t - 5) * t * t + 2, t * (4 * t + 1 - 3 * t * t), -s * t * t};
}

// X and Y are in node units, and positions off the grid are moved to its edge. Modes 1 to 3 read
// neighbouring nodes, so they need at least two columns and two rows.
double N_GridValueAt(const float* Values, int32_t NX, int32_t NY, uint8_t Mode, double X, double Y) {
  X = ClampGridPos(X, NX);
  Y = ClampGridPos(Y, NY);
  const int32_t ix = int32_t(std::floor(X)), iy = int32_t(std::floor(Y));
  const double fx = X - ix, fy = Y - iy;
  auto v = [&](int32_t i, int32_t j) -> double { return Values[int64_t(j) * NX + i]; };
  switch (Mode) {
  case 0:
    return v(ix, iy);
  case 1:
    return (1 - fy) * ((1 - fx) * v(ix, iy) + fx * v(ix + 1, iy)) +
           fy * ((1 - fx) * v(ix, iy + 1) + fx * v(ix + 1, iy + 1));
  case 2:
    // The cell is split into two triangles along the diagonal from (ix, iy) to (ix + 1, iy + 1),
    // and both formulas agree on it. For fx = 0.75 and fy = 0.25 the weights are 0.5 for A and
    // 0.25 for each diagonal node.
    if (fx > fy) {
      const double A = v(ix + 1, iy);
      return A + (1 - fx) * (v(ix, iy) - A) + fy * (v(ix + 1, iy + 1) - A);
    } else {
      const double B = v(ix, iy + 1);
      return B + fx * (v(ix + 1, iy + 1) - B) + (1 - fy) * (v(ix, iy) - B);
    }
  case 3: {
    float local[16];
    const float* w;      // window row r at w + r * step
    int64_t step;
    // The window spans ix - 1 to ix + 2, so the last column that works in place is NX - 3, and
    // likewise for rows.
    if (ix > 0 && ix < NX - 2 && iy > 0 && iy < NY - 2) {
      w = Values + int64_t(iy - 1) * NX + (ix - 1);
      step = NX;
    } else {
      for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) local[r * 4 + c] = BorderNode(Values, NX, NY, ix - 1 + c, iy - 1 + r);
      w = local;
      step = 4;
    }
    const auto bx = N_CatmullRomWeights(fx), by = N_CatmullRomWeights(fy);
    double sum = 0;
    for (int32_t r = 0; r < 4; ++r) {
      const float* row = w + r * step;
      const double R = 0.5 * (bx[0] * row[0] + bx[1] * row[1] + bx[2] * row[2] + bx[3] * row[3]);
      // One factor of 0.5 belongs to the row weights and the other to the column weights.
      sum += 0.5 * by[r] * R;
    }
    return sum;
  }
  default:
    return N_NotADouble;
  }
}

// Emits each source point unchanged, followed by K points on the cubic between it and the next
// one. Lines of fewer than two points, or with smoothing off, are copied as they are.
void N_CalcSplineLine(const TN_SplineLineParams& P, const TN_DPArray& Inp, TN_DPArray& Out) {
  const int32_t n = Inp.Length();
  if (n <= 1 || !P.SLPSmooth) {
    Out = Inp.Copy();
    return;
  }
  const int32_t K = P.SLPNumInserted;
  P3_ASSERT(K >= 0, "Bad spline point count");
  // Three points with K = 2 give 2 * 3 + 1 = 7. The product is formed in 64 bits so the size test
  // sees the true value.
  const int64_t total = int64_t(n - 1) * (int64_t(K) + 1) + 1;
  if (total > INT32_MAX) throw p3::EOutOfMemory();
  Out.SetLength(total);
  const TDPoint* p = Inp.data();
  TDPoint* o = Out.data();
  // A closed line takes its missing neighbours from across the seam, which makes the join as
  // smooth as the other points. An open line repeats its end point instead.
  const bool closed = N_SameDPoints(p[0], p[n - 1]);
  int64_t m = 0;
  for (int32_t s = 0; s <= n - 2; ++s) {
    TDPoint C[4];
    if (n == 2) {
      C[0] = C[1] = p[0];
      C[2] = C[3] = p[1];
    } else if (s == 0) {
      C[0] = closed ? p[n - 2] : p[0];
      C[1] = p[0], C[2] = p[1], C[3] = p[2];
    } else if (s == n - 2) {
      C[0] = p[s - 1], C[1] = p[s], C[2] = p[s + 1];
      C[3] = closed ? p[1] : p[n - 1];
    } else {
      C[0] = p[s - 1], C[1] = p[s], C[2] = p[s + 1], C[3] = p[s + 2];
    }
    o[m++] = p[s];
    for (int32_t j = 1; j <= K; ++j) {
      // K = 3 gives t = 0.25, 0.5 and 0.75; the segment ends are left to the source points.
      const auto w = N_CatmullRomWeights(double(j) / (K + 1));
      o[m++] = {0.5 * (w[0] * C[0].X + w[1] * C[1].X + w[2] * C[2].X + w[3] * C[3].X),
                0.5 * (w[0] * C[0].Y + w[1] * C[1].Y + w[2] * C[2].Y + w[3] * C[3].Y)};
    }
  }
  o[m] = p[n - 1];
}

// A table is four header numbers, N pairs, a trailer equal to the first header pair, and the end
// marker pair. On success P moves past the marker, while a negative result leaves it in place. N =
// 3 puts the trailer at 10 and the marker at 12, and P advances by 14.
int32_t N_ReadPWTable(double*& P, const double* End) {
  double* T = P;
  const int64_t avail = End - T;  // doubles readable from T
  if (avail < 2) return avail == 1 && T[0] == 0 ? -3 : -4;
  int64_t N, M;
  // The thousands digit of the second number must be 5, as in 5012.
  if (!TableInt(T[1], M) || (M % 10000) / 1000 != 5) return -1;
  if (!TableInt(T[0], N)) return T[0] > 0 ? -4 : -1;
  if (N < 0) return -1;
  if (N == 0) {
    // Open table: the end marker among pairs k = 0..100 from position 4.
    for (int64_t k = 0; k <= 100; ++k) {
      const int64_t pos = 4 + 2 * k;
      if (pos + 2 > avail) return -3;
      if (!IsEndMarker(T + pos)) continue;
      if (k == 0 || !SameBytes2(T + pos - 2, T)) return -2;  // no trailer, or unlike the header
      const int64_t n = k - 1;
      // Writing the count into header and trailer turns the table into a counted one, so later
      // reads take the direct path. A marker at k = 3 means two data pairs, with the trailer at
      // position 8.
      T[0] = double(n);
      T[pos - 2] = double(n);
      P = T + pos + 2;
      return int32_t(n);
    }
    return -3;
  }
  const int64_t trailer = 4 + 2 * N;
  if (trailer + 2 > avail) return -4;
  if (!SameBytes2(T + trailer, T)) return -1;
  if (trailer + 4 > avail || !IsEndMarker(T + trailer + 2)) return -4;
  P = T + trailer + 4;
  return int32_t(N);
}

double N_PWTableValue(double* T, double X, int32_t* SegmInd, const double* End) {
  int64_t N = 0;
  if (!TableInt(T[0], N) || N < 0) P3_ASSERT(false, "PPCoefs Error1!");
  if (N == 0) {
    double* p = T;
    // Without End the limit is 206 doubles, just enough for a marker at the last pair the reader
    // tries.
    N = N_ReadPWTable(p, End ? End : T + 4 + 2 * 101);
    P3_ASSERT(N >= 1, "PPCoefs Error1!");
  }
  P3_ASSERT(!End || 4 + 2 * N <= End - T, "PPCoefs Error1!");
  int64_t M = 0;
  TableInt(T[1], M);
  // 5012 gives interpolation mode 1 and extrapolation mode 2.
  const int64_t intMode = (M % 100) / 10, extMode = M % 10;
  const double v = T[2];
  int32_t seg = 0;
  double r = 0;
  const int32_t n = int32_t(N);
  if (n == 1) {
    seg = -2;
    // A single point has no slope, so its value holds for any X.
    r = Ty(T, 0);
  } else if (X <= Tx(T, 0)) {
    // The segment result is -2 at or below the first point and -1 at or above the last, and
    // otherwise the index of the interval.
    seg = -2;
    switch (extMode) {
    case 0: r = Ty(T, 0); break;
    // Continues the first segment's line: points (0, 1) and (2, 5) give -1 at X = -1. Mode 2 uses
    // slope 1 and gives 0, and mode 0 holds 1.
    case 1: r = Ty(T, 0) - (Tx(T, 0) - X) * (Ty(T, 1) - Ty(T, 0)) / (Tx(T, 1) - Tx(T, 0)); break;
    case 2: r = Ty(T, 0) - (Tx(T, 0) - X); break;
    default: P3_ASSERT(false, "BadExtMode(Min)!");
    }
  } else if (X >= Tx(T, n - 1)) {
    seg = -1;
    const double xl = Tx(T, n - 1), yl = Ty(T, n - 1);
    switch (extMode) {
    case 0: r = yl; break;
    case 1: r = yl + (X - xl) * (Ty(T, n - 2) - yl) / (Tx(T, n - 2) - xl); break;
    case 2: r = yl + (X - xl); break;
    default: P3_ASSERT(false, "BadExtMode(Max)!");
    }
  } else {
    const int32_t a = n == 2 ? 0 : N_FindDoubleInterval(T + 4, n, 2 * sizeof(double), X);
    seg = a;
    const double xa = Tx(T, a), ya = Ty(T, a), xb = Tx(T, a + 1), yb = Ty(T, a + 1);
    if (intMode == 0) {
      r = N_SegmLinValue(xa, ya, xb, yb, X);
    } else if (intMode == 1) {
      // The middle of a segment stays straight, and a share v at either end is given to rounding.
      // With v = 0.25 between 0 and 4 the straight part is 1 to 3.
      const double A = v * (xb - xa);
      if (xa + A <= X && X <= xb - A) {
        r = N_SegmLinValue(xa, ya, xb, yb, X);
      } else {
        const int32_t b = X > xb - A ? a + 1 : a;
        // The first and last points have a neighbour on one side only, so there is no corner to
        // round.
        if (b == 0 || b == n - 1) {
          r = N_SegmLinValue(xa, ya, xb, yb, X);
        } else {
          const double x0 = Tx(T, b - 1), x1 = Tx(T, b), x2 = Tx(T, b + 1);
          const double y1 = Ty(T, b), dy1 = y1 - Ty(T, b - 1), dy2 = Ty(T, b + 1) - y1;
          const double s0 = x1 - v * (x1 - x0), J = y1 - v * dy1, K = dy1 / (x1 - x0);
          const double W = v * (x2 - x0), L = y1 + v * dy2, S = dy2 / (x2 - x1);
          const double s = X - s0;
          // A cubic that meets both straight parts in value and slope: J and K at its start, L and
          // S at its end, W its width. Points (0, 0), (4, 4), (8, 4) with v = 0.25 give a curve
          // from 3 to 5 that passes 3.75 at X = 4.
          r = J + K * s + (3 * (L - J) - W * (2 * K + S)) / (W * W) * s * s +
              (2 * (J - L) + W * (K + S)) / (W * W * W) * s * s * s;
        }
      }
    } else {
      P3_ASSERT(false, "IntMode not Implemented!");
    }
  }
  if (SegmInd) *SegmInd = seg;
  return r;
}
