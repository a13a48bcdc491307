// Point location in rings by a crossing count along the horizontal through
// the point (half-open at the row), with a tolerance box around it; line-rectangle tests
// by outcodes and edge crossings; envelopes of point runs.
#include "geo/rings.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/not_set.h"
#include "geo/clipping.h"
#include "geom/points.h"
#include "platform/exceptions.h"

namespace {

// The crossing count follows the half-open rule: an edge counts when its
// ends lie on different sides of the row through P, a vertex on the row
// belonging to the side below it, so a vertex on the row is counted once
// whatever the ring's start. The border is every edge that meets the box
// of half-size E round P.
template <class Pt>
int32_t PointInRing(const Pt* Rg, int32_t N, const TFRect& Env, TDPoint P, int32_t* Index);

// A coordinate that is NaN or infinite makes its point no point (X - X is 0
// exactly for a finite X): such a query point is outside, such ring
// vertices are left out and the ring is closed again over the others.
template <class Pt>
inline bool IsFiniteRingPt(const Pt& P) {
  return (P.X - P.X) == 0 && (P.Y - P.Y) == 0;
}

// The rare ring with such vertices is copied without them (a heap copy).
template <class Pt>
int32_t PointInFiniteRing(const Pt* Rg, int32_t N, const TFRect& Env, TDPoint P, int32_t* Index) {
  std::vector<Pt> Kept;
  std::vector<int32_t> Orig;  // offsets of the kept vertices, for Index
  for (int32_t i = 0; i < N; ++i)
    if (IsFiniteRingPt(Rg[i])) {
      Kept.push_back(Rg[i]);
      Orig.push_back(i);
    }
  if (!Kept.empty() && !(Kept.back() == Kept.front())) {
    Kept.push_back(Kept.front());
    Orig.push_back(Orig.front());
  }
  if (Kept.size() < 4) return 2;  // nothing left to be inside of
  const int32_t Loc = PointInRing(Kept.data(), int32_t(Kept.size()), Env, P, Index);
  if (Index && *Index >= 0) *Index = Orig[size_t(*Index)];
  return Loc;
}

template <class Pt>
int32_t PointInRing(const Pt* Rg, int32_t N, const TFRect& Env, TDPoint P, int32_t* Index) {
  if (Index) *Index = -1;
  if (P.X < Env.Left || P.Y < Env.Top || P.X > Env.Right || P.Y > Env.Bottom || !IsFiniteRingPt(P)) return 2;
  P3_ASSERT(N >= 4, "Bad Ring!");
  {
    bool ok = true;
    for (int32_t i = 0; i < N; ++i) ok &= IsFiniteRingPt(Rg[i]);
    if (!ok) return PointInFiniteRing(Rg, N, Env, P, Index);
  }
  const double E = N_CalcRectEps(Env);
  const double X1 = P.X - E, X2 = P.X + E, Y1 = P.Y - E, Y2 = P.Y + E;
  int32_t Count = 0;
  for (int32_t i = 1; i < N; ++i) {
    // Edges with both ends above the band or both below it neither touch
    // the box nor cross the row: skipped in a tight loop, the common case.
    if (Rg[i - 1].Y > Y2) {
      while (i < N && Rg[i].Y > Y2) ++i;
    } else if (Rg[i - 1].Y < Y1) {
      while (i < N && Rg[i].Y < Y1) ++i;
    }
    if (i >= N) break;
    const double AX = Rg[i - 1].X, AY = Rg[i - 1].Y, BX = Rg[i].X, BY = Rg[i].Y;
    // The part of the edge inside the band, as an X range.
    double XA, XB;
    if (AY == BY) {
      XA = AX;
      XB = BX;
    } else {
      const double YA = std::max(Y1, std::min(AY, BY)), YB = std::min(Y2, std::max(AY, BY));
      const double K = (BX - AX) / (BY - AY);
      XA = AX + (YA - AY) * K;
      XB = AX + (YB - AY) * K;
    }
    if (std::max(XA, XB) >= X1 && std::min(XA, XB) <= X2) {
      if (Index) *Index = i - 1;
      return 1;
    }
    if ((AY > P.Y) != (BY > P.Y) && AX + (P.Y - AY) * (BX - AX) / (BY - AY) > P.X) ++Count;
  }
  return (Count & 1) ? 0 : 2;
}

template <class Pt>
bool SegmentMeetsRect(Pt A, Pt B, const TFRect& R) {
  if (A.X != B.X) {
    const double K = (double(B.Y) - A.Y) / (double(B.X) - A.X);
    double Y = A.Y + (R.Left - double(A.X)) * K;
    if (Y >= R.Top && Y <= R.Bottom) return true;
    Y = A.Y + (R.Right - double(A.X)) * K;
    if (Y >= R.Top && Y <= R.Bottom) return true;
  }
  if (A.Y != B.Y) {
    const double K = (double(B.X) - A.X) / (double(B.Y) - A.Y);
    double X = A.X + (R.Top - double(A.Y)) * K;
    if (X >= R.Left && X <= R.Right) return true;
    X = A.X + (R.Bottom - double(A.Y)) * K;
    if (X >= R.Left && X <= R.Right) return true;
  }
  return false;
}

template <class Pt>
int32_t OutCodeOf(Pt P, const TFRect& R) {
  return (P.X < R.Left ? 1 : 0) | (P.Y < R.Top ? 2 : 0) | (P.X > R.Right ? 4 : 0) | (P.Y > R.Bottom ? 8 : 0);
}

// P points at the run's first point.
template <class Pt>
bool LineCrosses(const Pt* P, int32_t N, const TFRect& R, int32_t& SegmInd) {
  SegmInd = -1;
  if (N < 1) return false;
  int32_t CA = OutCodeOf(P[0], R);
  if (CA == 0) {
    SegmInd = 0;
    return true;
  }
  for (int32_t j = 0; j + 1 < N; ++j) {
    const int32_t CB = OutCodeOf(P[j + 1], R);
    SegmInd = j;
    if (CB == 0) return true;
    if ((CA & CB) == 0 && SegmentMeetsRect(P[j], P[j + 1], R)) return true;
    CA = CB;
  }
  SegmInd = -1;
  return false;
}

template <class Pt>
bool LineTouches(const Pt* P, int32_t N, const TFRect& R, int32_t Mode, int32_t& SegmInd, int32_t& VertInd) {
  SegmInd = -1;
  VertInd = -1;
  if (Mode == 2 || Mode == 3) {
    for (int32_t i = 0; i < N; ++i) {
      if (OutCodeOf(P[i], R) == 0) {
        VertInd = i;
        return true;
      }
    }
    if (Mode == 2) return false;
  }
  if (Mode == 0) {
    int32_t Unused;
    return LineCrosses(P, N, R, Unused);
  }
  if (Mode == 1 || Mode == 3) return LineCrosses(P, N, R, SegmInd);
  return false;
}

// The envelope of N >= 1 points, compared in full precision.
template <class Pt>
TFRect Envelope(const Pt* P, int32_t N) {
  double L = P[0].X, T = P[0].Y, Rt = L, B = T;
  for (int32_t i = 1; i < N; ++i) {
    L = std::min(L, double(P[i].X));
    Rt = std::max(Rt, double(P[i].X));
    T = std::min(T, double(P[i].Y));
    B = std::max(B, double(P[i].Y));
  }
  return {float(L), float(T), float(Rt), float(B)};
}

// A checked view of N points from First of a heap array (range error when
// the run leaves it).
template <class Arr>
auto RunOf(const Arr& A, int32_t First, int32_t N) {
  if (N > 0) {
    p3::CheckIndex(First, A.Length());
    p3::CheckIndex(int64_t(First) + N - 1, A.Length());
  }
  return A.data() + (N > 0 ? First : 0);
}

}  // namespace

double N_CalcRectEps(const TFRect& R) { return 1e-14 * double(N_FRectMaxAbs(R)); }

int32_t N_DPointInFRing(const TFPoint* Ring, int32_t N, const TFRect& Env, TDPoint P, int32_t* Index) {
  return PointInRing(Ring, N, Env, P, Index);
}
int32_t N_DPointInDRing(const TDPoint* Ring, int32_t N, const TFRect& Env, TDPoint P, int32_t* Index) {
  return PointInRing(Ring, N, Env, P, Index);
}

bool N_FLineCrossesRect(const TN_FPArray& P, int32_t First, int32_t N, const TFRect& R, int32_t& SegmInd) {
  return LineCrosses(RunOf(P, First, N), N, R, SegmInd);
}
bool N_DLineCrossesRect(const TDPoint* P, int32_t First, int32_t N, const TFRect& R, int32_t& SegmInd) {
  return LineCrosses(P + First, N, R, SegmInd);
}
bool N_FLineTouchesRect(const TN_FPArray& P, int32_t First, int32_t N, const TFRect& R, int32_t Mode,
                        int32_t& SegmInd, int32_t& VertInd) {
  return LineTouches(RunOf(P, First, N), N, R, Mode, SegmInd, VertInd);
}
bool N_DLineTouchesRect(const TDPoint* P, int32_t First, int32_t N, const TFRect& R, int32_t Mode,
                        int32_t& SegmInd, int32_t& VertInd) {
  return LineTouches(P + First, N, R, Mode, SegmInd, VertInd);
}

TRect N_CalcIPointsEnvRect(const TN_IPArray& P, int32_t N) {
  if (P.Length() == 0) return {N_NotAnInteger, 0, 0, 0};
  const TPoint* Q = RunOf(P, 0, std::max(N, 1));
  TRect R{Q[0].X, Q[0].Y, Q[0].X, Q[0].Y};
  for (int32_t i = 1; i < N; ++i) {
    R.Left = std::min(R.Left, Q[i].X);
    R.Right = std::max(R.Right, Q[i].X);
    R.Top = std::min(R.Top, Q[i].Y);
    R.Bottom = std::max(R.Bottom, Q[i].Y);
  }
  return R;
}
TFRect N_CalcFPartEnvRect(const TN_FPArray& P, int32_t First, int32_t N) {
  if (P.Length() == 0) return {N_NotAFloat, 0, 0, 0};
  const int32_t n = std::max(N, 1);
  return Envelope(RunOf(P, First, n), n);
}
TFRect N_CalcDPartEnvRect(const TDPoint* P, int32_t First, int32_t N) {
  if (N <= 0) return {N_NotAFloat, 0, 0, 0};
  return Envelope(P + First, N);
}
TFRect N_CalcDPointsEnvRect(const TDPoint* P, int32_t N) {
  if (N <= 0) return {N_NotAFloat, 0, 0, 0};
  return Envelope(P, N);
}
