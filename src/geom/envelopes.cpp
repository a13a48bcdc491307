// Pixel-rectangle lists, edge hits and small point routines (see envelopes.h).
#include "geom/envelopes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

using namespace ngeom;

// Keeps growing lists of pixel rectangles and answers small geometric questions about points and
// rectangles. A list is an array whose length is the capacity plus a separate count in use, so
// appending grows the array when it is full, while deleting closes the gap and lowers the count.
// Point envelopes go through the same append. Edge lookup scans a list with the single-rectangle
// edge test and relies on that test being nonzero exactly for a hit.
void N_AddIRect(TN_IRArray& List, int32_t& Count, const TRect& R) {
  if (Count < 0) RaiseRange();
  if (List.High() < Count) List.SetLength(Add(Count, 1));
  List[Count] = R;
  ++Count;
}

void N_AddIPointsEnvRect(const TN_IPArray& Points, int32_t N, TN_IRArray& List, int32_t& Count, int32_t W) {
  if (N < 1 || N > Points.Length()) RaiseRange();
  const TPoint* p = Points.data();
  TRect r{p[0].X, p[0].Y, p[0].X, p[0].Y};
  for (int32_t i = 1; i < N; ++i) {
    r.Left = std::min(r.Left, p[i].X);
    r.Right = std::max(r.Right, p[i].X);
    r.Top = std::min(r.Top, p[i].Y);
    r.Bottom = std::max(r.Bottom, p[i].Y);
  }
  // Half the width plus two pixels of margin: W = 3 gives d = 3, W = 0 gives 2.
  int32_t d = W / 2 + 2;
  N_AddIRect(List, Count, N_EnlargeIRect(r, d, d));
}

void N_DeleteIRects(TN_IRArray& List, int32_t& Count, int32_t B, int32_t E) {
  int32_t c = Count;
  // Both upper limits are applied before negative indices are resolved. With c = 5, B = -2 and E =
  // -1 become 3 and 4, and Count ends at 3.
  if (B >= c) return;
  if (E >= c) E = c - 1;
  if (B < 0) B += c;
  if (E < 0) E += c;
  // A negative index that still lies before the first rectangle names none.
  if (E < B || B < 0) return;
  TRect* r = List.data();
  if (c > List.Length()) RaiseRange();
  std::copy(r + E + 1, r + c, r + B);
  Count = c - (E - B + 1);
}

TDPoint N_NearestSegmPoint(TDPoint P, TDPoint A, TDPoint B) {
  double dx = B.X - A.X, dy = B.Y - A.Y;
  double len2 = dx * dx + dy * dy;
  // Coinciding ends would make the division below 0 / 0.
  if (len2 == 0) return A;
  double t = ((P.X - A.X) * dx + (P.Y - A.Y) * dy) / len2;
  if (t <= 0) return A;
  if (t >= 1) return B;
  return {A.X + t * dx, A.Y + t * dy};
}

TFPoint N_FPointsAverage(const TFPoint* P, int32_t N) {
  if (N < 1) return {N_NotAFloat, 0};
  float sx = 0, sy = 0;
  for (int32_t i = 0; i < N; ++i) {
    sx += P[i].X;
    sy += P[i].Y;
  }
  return {float(double(sx) / N), float(double(sy) / N)};
}

TDPoint N_DPointsAverage(const TDPoint* P, int32_t N) {
  if (N < 1) return {N_NotADouble, 0};
  double sx = 0, sy = 0;
  for (int32_t i = 0; i < N; ++i) {
    sx += P[i].X;
    sy += P[i].Y;
  }
  return {sx / N, sy / N};
}

TFPoint N_ScaleFPointRound(TFPoint P, double K) {
  return {float(Round(P.X * K)), float(Round(P.Y * K))};
}

TFPoint N_EllipseFPoint(const TFRect& R, float A) {
  TDPoint c = N_FRectCenter(R);
  double rx = c.X - R.Left, ry = c.Y - R.Top;
  double a = A * std::numbers::pi / 180;
  // The sine is subtracted because Y grows downward: in the rectangle 0, 0, 10, 10 an angle of 90
  // gives (5, 0), the top.
  return {float(Round(c.X + std::cos(a) * rx)), float(Round(c.Y - std::sin(a) * ry))};
}

TFRect N_SymbolFRect(TFPoint P, TFPoint S) {
  // With P.X = 10, a size of 4 covers 8..11 and a size of 5 covers 8..12.
  double sx = Round(S.X), sy = Round(S.Y);
  return {float(P.X - std::floor(sx / 2)), float(P.Y - std::floor(sy / 2)),
          float(P.X + std::ceil(sx / 2) - 1), float(P.Y + std::ceil(sy / 2) - 1)};
}

int32_t N_IPointNearRectEdges(const TRect& R, TPoint P, int32_t T) {
  if (P.Y < Sub(R.Top, T) || P.X > Add(R.Right, T) || P.Y > Add(R.Bottom, T) || P.X < Sub(R.Left, T))
    return 0;
  auto near = [T](int32_t edge, int32_t v) { return std::llabs(int64_t(edge) - v) <= T; };
  // Set for every point that passed the range test, so a hit far from all edges is still nonzero.
  int32_t f = N_EdgeInside;
  if (near(R.Top, P.Y)) f |= N_EdgeTop;
  if (near(R.Right, P.X)) f |= N_EdgeRight;
  if (near(R.Bottom, P.Y)) f |= N_EdgeBottom;
  if (near(R.Left, P.X)) f |= N_EdgeLeft;
  return f;
}

int32_t N_FindRectByEdges(int32_t I0, const TN_IRArray& List, TPoint P, int32_t T, int32_t& Flags) {
  const TRect* r = List.data();
  for (int32_t i = std::max(I0, 0), n = List.Length(); i < n; ++i) {
    if (int32_t f = N_IPointNearRectEdges(r[i], P, T)) {
      Flags = f;
      return i;
    }
  }
  Flags = 0;
  return -1;
}

int32_t N_CoordsTextWidth(const TFRect& R, int32_t D) {
  // The floor of 1 keeps the logarithm from going negative or infinite. A largest value of 250
  // gives k = 3, and D = 2 then gives 7, enough for -250.00.
  double m = std::max(double(N_FRectMaxAbs(R)), 1.0);
  int32_t k = int32_t(std::ceil(std::log10(m)));
  return D != 0 ? k + D + 2 : k + 1;
}
