// Outline shapes and smooth curves. Pure: only the arrays passed are written.
#include "geo/shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/byte_blocks.h"
#include "geo/line_edits.h"
#include "geom/checked_math.h"
#include "geom/point_arrays.h"
#include "geom/points.h"
#include "platform/exceptions.h"

namespace {

// Builds outlines and smooth curves as point arrays. The elliptic shapes share one scheme: the
// centre and half sizes of a rectangle, scaled by cosine and sine, and the rounded rectangle is
// put together from four such arcs. Smoothing treats each corner as a quadratic Bezier piece
// between segment midpoints; one routine writes such pieces out as points, the other walks along
// them by length and returns positions with tangents. Result arrays belong to the caller and are
// resized here; the smoothing routines may leave them longer than the part they filled.
constexpr double kDegToRad = std::numbers::pi / 180;

TDPoint Mid(TDPoint A, TDPoint B) { return {(A.X + B.X) / 2, (A.Y + B.Y) / 2}; }

// Appends n points of the quadratic Bezier curve A-B-C at t = k / (n + 1),
// then C.
void AddCorner(TDPoint A, TDPoint B, TDPoint C, int32_t M, float SA, float SL, TN_DPArray& Res, int32_t& Count) {
  // A positive M sets the count outright. Otherwise SA gives it and SL can only lower it: a turn
  // of 90 with SA 10 gives 9, and legs of 3 and 3 with SL 1 cut that to 6.
  int32_t n = 0;
  if (M > 0) {
    n = M;
  } else {
    if (SA > 0) n = ngeom::Round(std::abs(N_TurnAngle(A, B, C)) / SA);
    if (SL > 0) n = std::min(n, ngeom::Round((N_DPointsDist(A, B) + N_DPointsDist(B, C)) / SL));
  }
  // Growing may move the storage, so the data pointer is taken only afterwards.
  if (Res.Length() < Count + n + 1) Res.SetLength(N_NewCapacity(Res.Length(), Count + n + 1));
  TDPoint* D = Res.data();
  for (int32_t k = 1; k <= n; ++k) {
    const double t = double(k) / (n + 1);
    // Two interpolations along the legs and one between their results give the curve point; with n
    // = 1, t is 0.5 and the point is A/4 + B/2 + C/4. A is not written, since the caller's
    // previous point is already there.
    D[Count++] = N_InterpDPoint(N_InterpDPoint(A, B, t), N_InterpDPoint(B, C, t), t);
  }
  D[Count++] = C;
}

// The point at length fraction b on the curve piece A-B-C and its tangent.
void PointOnPiece(TDPoint A, TDPoint B, TDPoint C, double b, TDPoint& Pos, double& Angle) {
  const double d1 = N_DPointsDist(A, B), d2 = N_DPointsDist(B, C);
  double t = b;  // equal legs (or none): the length fraction is the parameter
  if (d1 + d2 != 0) {
    // Speed along the curve is taken to change evenly from d1 to d2, so length fraction b solves g
    // * t + (1 - g) * t * t = b. Legs 1 and 3 give g = 0.5, and b = 0.5 gives t = 0.618: more of
    // the parameter is spent on the short leg.
    const double g = 2 * d1 / (d1 + d2);
    if (1 - g != 0) t = (std::sqrt(g * g + 4 * (1 - g) * b) - g) / (2 * (1 - g));
  }
  const TDPoint U = N_InterpDPoint(A, B, t), V = N_InterpDPoint(B, C, t);
  Pos = N_InterpDPoint(U, V, t);
  // U-V is the last leg of the construction and touches the curve at Pos, so its direction is the
  // tangent.
  Angle = N_SegmAngle(U, V);
}

}  // namespace

namespace {
// The closed five-point ring of a rectangle, clockwise from its top left.
template <class A> void RectRing(A& Ring, const TFRect& R) {
  Ring.SetLength(5);
  auto* D = Ring.data();
  D[0] = {R.Left, R.Top};
  D[1] = {R.Right, R.Top};
  D[2] = {R.Right, R.Bottom};
  D[3] = {R.Left, R.Bottom};
  D[4] = D[0];
}
}  // namespace

void N_FRectToFRing(TN_FPArray& Ring, const TFRect& R) { RectRing(Ring, R); }
void N_FRectToDRing(TN_DPArray& Ring, const TFRect& R) { RectRing(Ring, R); }

void N_CalcArcDPoints(TN_DPArray& Res, const TFRect& R, int32_t N, double A1, double A2, double K) {
  P3_ASSERT(N >= 2, "Bad NumPoints!");
  if (Res.Length() != N) Res.SetLength(N);
  const double cx = (double(R.Left) + R.Right) / 2, cy = (double(R.Top) + R.Bottom) / 2;
  const double rx = (double(R.Right) - R.Left) / 2, ry = (double(R.Bottom) - R.Top) / 2;
  TDPoint* D = Res.data();
  for (int32_t i = 0; i < N; ++i) {
    // N >= 2 keeps the divisor above zero and puts the ends exactly on A1 and A2. For N = 3,
    // angles 0 to 90 and K = 2, the angles are 0, 45, 90 and the radius factors 1, 1.5, 2.
    const double t = double(i) / (N - 1);
    const double f = (1 - t) + K * t;
    const double a = ((1 - t) * A1 + t * A2) * kDegToRad;
    D[i] = {cx + std::cos(a) * rx * f, cy + std::sin(a) * ry * f};
  }
}

void N_CalcRegPolyDPoints(TN_DPArray& Res, const TFRect& R, int32_t N, double A0) {
  P3_ASSERT(N >= 3, "Bad NumVerts!");
  // High is the last index, so this asks for N + 1 places: the vertices and the closing point,
  // which i = N reaches a full turn after the first.
  if (Res.High() != N) Res.SetLength(int64_t(N) + 1);
  const double cx = (double(R.Left) + R.Right) / 2, cy = (double(R.Top) + R.Bottom) / 2;
  const double rx = (double(R.Right) - R.Left) / 2, ry = (double(R.Bottom) - R.Top) / 2;
  TDPoint* D = Res.data();
  for (int32_t i = 0; i <= N; ++i) {
    const double a = (double(ngeom::Mul(i, 360)) / N + A0) * kDegToRad;
    D[i] = {cx + std::cos(a) * rx, cy + std::sin(a) * ry};
  }
}

void N_CalcRoundRectDPoints(const TFRect& R, TFPoint Radii, int32_t N, TN_DPArray& Res) {
  if (Radii.X == 0 || N <= 1) {
    N_FRectToDRing(Res, R);
    return;
  }
  const double RX = Radii.X, RY = Radii.Y == 0 ? Radii.X : Radii.Y;
  // Four arcs of N points and the closing point: N = 5 gives 21.
  const int32_t Len = ngeom::Add(ngeom::Mul(4, N), 1);
  if (Res.Length() != Len) Res.SetLength(Len);
  const double L = R.Left, T = R.Top, Rt = R.Right, B = R.Bottom;
  // Angles grow clockwise with Y down, so the arcs run top left, top right, bottom right, bottom
  // left, each ending where a straight side begins. The sides need no points of their own.
  const struct {
    double l, t, r, b, a1, a2;
  } Arcs[4] = {
      {L, T, L + 2 * RX, T + 2 * RY, 180, 270},
      {Rt - 2 * RX, T, Rt, T + 2 * RY, -90, 0},
      {Rt - 2 * RX, B - 2 * RY, Rt, B, 0, 90},
      {L, B - 2 * RY, L + 2 * RX, B, 90, 180},
  };
  TN_DPArray Arc;
  for (int32_t q = 0; q < 4; ++q) {
    const auto& a = Arcs[q];
    N_CalcArcDPoints(Arc, TFRect{float(a.l), float(a.t), float(a.r), float(a.b)}, N, a.a1, a.a2, 1);
    std::copy(Arc.data(), Arc.data() + N, Res.data() + q * N);
  }
  Res.data()[4 * N] = Res.data()[0];
}

void N_SmoothCorners(const TDPoint* P, int32_t N, int32_t M, float SA, float SL, TN_DPArray& Res, int32_t& Count) {
  // Only a starting size: N = 1000 and M = 5 reserve 5000 places, fewer than 998 corners of 6
  // points take, and AddCorner then grows the array.
  const int32_t Need = std::max(1000, ngeom::Mul(std::max(M, 5), N));
  if (Res.Length() < Need) {
    Res.SetLength(0);
    Res.SetLength(Need);
  }
  // Needs at least two points. A ring of 5 points with M = 3 gives 17: the first midpoint and 4
  // points for each of 4 corners, the last one at P[0] ending on that midpoint again. An open line
  // keeps its two end points instead.
  const bool Closed = P[0] == P[N - 1];
  Count = 0;
  if (!Closed) Res.data()[Count++] = P[0];
  Res.data()[Count++] = Mid(P[0], P[1]);
  for (int32_t i = 1; i <= N - 2; ++i) AddCorner(Mid(P[i - 1], P[i]), P[i], Mid(P[i], P[i + 1]), M, SA, SL, Res, Count);
  if (Closed) {
    AddCorner(Mid(P[N - 2], P[0]), P[0], Mid(P[0], P[1]), M, SA, SL, Res, Count);
  } else {
    if (Res.Length() < Count + 1) Res.SetLength(N_NewCapacity(Res.Length(), Count + 1));
    Res.data()[Count++] = P[N - 1];
  }
}

void N_ResampleSmoothLine(const TDPoint* P, int32_t N, int32_t M, TN_DPArray& Pos, TN_DArray& Angles) {
  if (M <= 0) return;
  if (Pos.Length() < M) {
    Pos.SetLength(0);
    Pos.SetLength(M);
  }
  if (Angles.Length() < M) {
    Angles.SetLength(0);
    Angles.SetLength(M);
  }
  TDPoint* Ps = Pos.data();
  double* As = Angles.data();
  if (M == 1) {
    Ps[0] = P[0];
    As[0] = N_SegmAngle(P[0], P[1]);
    return;
  }
  if (N == 2) {
    const double A = N_SegmAngle(P[0], P[1]);
    for (int32_t i = 0; i < M; ++i) {
      Ps[i] = N_InterpDPoint(P[0], P[1], double(i) / (M - 1));
      As[i] = A;
    }
    return;
  }
  TN_DArray DA;
  // Positions are spaced by the length of the polyline, which stands in for the length of the
  // curve.
  N_CalcDPointsCumDists(P, N, DA);
  const double* D = DA.data();
  const double L = D[N - 1];
  int32_t k = 0;
  for (int32_t i = 0; i < M; ++i) {
    const double s = i * L / (M - 1);
    while (k < N - 2 && s >= D[k + 1]) ++k;
    if (N == 3) {
      PointOnPiece(P[0], P[1], P[2], L != 0 ? s / L : 0, Ps[i], As[i]);
      continue;
    }
    // r tells which half of segment k holds s, and so which corner's piece. With five points one
    // unit apart, s = 1.75 gives k = 1 and r = 0.75, so the piece around P[2] from 1.5 to 2.5 is
    // used at fraction 0.25.
    const double r = (s - D[k]) / (D[k + 1] - D[k]);
    if (k == 0 || (k == 1 && r <= 0.5)) {
      // The first piece starts at P[0] itself, not at a midpoint, and is (D[1] + D[2]) / 2 long;
      // the last one likewise runs right up to P[N - 1].
      PointOnPiece(P[0], P[1], Mid(P[1], P[2]), 2 * s / (D[1] + D[2]), Ps[i], As[i]);
    } else if (k == N - 2 || (k == N - 3 && r > 0.5)) {
      const double m = (D[N - 3] + D[N - 2]) / 2;
      PointOnPiece(Mid(P[N - 3], P[N - 2]), P[N - 2], P[N - 1], (s - m) / (L - m), Ps[i], As[i]);
    } else if (r <= 0.5) {
      const double m1 = (D[k - 1] + D[k]) / 2, m2 = (D[k] + D[k + 1]) / 2;
      PointOnPiece(Mid(P[k - 1], P[k]), P[k], Mid(P[k], P[k + 1]), (s - m1) / (m2 - m1), Ps[i], As[i]);
    } else {
      const double m1 = (D[k] + D[k + 1]) / 2, m2 = (D[k + 1] + D[k + 2]) / 2;
      PointOnPiece(Mid(P[k], P[k + 1]), P[k + 1], Mid(P[k + 1], P[k + 2]), (s - m1) / (m2 - m1), Ps[i], As[i]);
    }
  }
}
