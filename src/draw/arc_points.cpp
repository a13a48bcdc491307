// Arc geometry of the canvas: Bezier control points of elliptic arcs, pies
// and ring sectors as integer triples.
#include "draw/arc_points.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <numbers>

#include "base/array_helpers.h"
#include "platform/win_types.h"
#include "geom/checked_math.h"
#include "platform/exceptions.h"

namespace {

void Grow(TN_IArray& Buf, int32_t Need) {
  if (Buf.Length() < Need) Buf.SetLength(N_NewLength(Need));
}

void Put(TN_IArray& Buf, int32_t& Free, int32_t Type, int32_t X, int32_t Y) {
  Grow(Buf, p3::CheckedAdd32(Free, 3));
  int32_t* p = Buf.data() + Free;
  p[0] = Type;
  p[1] = X;
  p[2] = Y;
  Free += 3;
}

// Appends the arc from Free; false when it added nothing. Start gets the
// arc's first point: its move, or the point it continued from.
bool AddArcFrom(TN_OCanvas* C, TN_IArray& Buf, int32_t& Free, int32_t CX, int32_t CY, int32_t RX, int32_t RY,
                float A0, float Sweep, TPoint& Start) {
  const int32_t first = std::max(Free, 0);
  const int32_t f = N_AddArcPoints(C, Buf, Free, CX, CY, RX, RY, A0, Sweep);
  if (f == Free) return false;
  const int32_t at = Buf[first] == 6 ? first : first - 3;
  Start = {Buf[at + 1], Buf[at + 2]};
  Free = f;
  return true;
}

}  // namespace

int32_t N_AddArcBezierPoints(TN_OCanvas*, TN_IArray& Buf, int32_t Free, int32_t CX, int32_t CY, int32_t RX, int32_t RY,
                             float Start, float Sweep) {
  if (std::fabs(Sweep) < 0.01f) return Free;
  const double r = RX;
  const double h = -double(Sweep) * std::numbers::pi / 360;
  const double s = r * std::sin(h), c = r * std::cos(h), a = r - c, k = a * 4 / 3, b = s - (r - a) * k / s;
  const double xs[4] = {c, c + k, c + k, c}, ys[4] = {-s, -b, b, s};
  const double m = -(double(Sweep) / 2 + Start) * std::numbers::pi / 180, cm = std::cos(m), sm = std::sin(m);
  const double ky = RX == 0 ? 0 : double(RY) / RX;
  TPoint p[4];
  for (int i = 0; i < 4; ++i) {
    p[i].X = p3::CheckedAdd32(ngeom::Round(xs[i] * cm - ys[i] * sm), CX);
    p[i].Y = p3::CheckedAdd32(ngeom::Round((xs[i] * sm + ys[i] * cm) * ky), CY);
  }
  Grow(Buf, p3::CheckedAdd32(Free, 12));
  if (Free < 3) {
    Free = 0;
    Put(Buf, Free, 6, p[0].X, p[0].Y);
  } else {
    const int32_t* last = Buf.data() + Free - 3;
    if (std::abs(int64_t(last[1]) - p[0].X) > 1 || std::abs(int64_t(last[2]) - p[0].Y) > 1)
      Put(Buf, Free, 6, p[0].X, p[0].Y);
  }
  for (int i = 1; i < 4; ++i) Put(Buf, Free, 4, p[i].X, p[i].Y);
  return Free;
}

int32_t N_AddArcPoints(TN_OCanvas* C, TN_IArray& Buf, int32_t Free, int32_t CX, int32_t CY, int32_t RX, int32_t RY,
                       float Start, float Sweep) {
  if (std::fabs(Sweep) <= 45) return N_AddArcBezierPoints(C, Buf, Free, CX, CY, RX, RY, Start, Sweep);
  const int32_t n = int32_t(std::floor(std::fabs(Sweep) / 45));
  const float piece = Sweep / float(n);
  for (int32_t j = 0; j < n; ++j)
    Free = N_AddArcBezierPoints(C, Buf, Free, CX, CY, RX, RY, Start + float(j) * piece, piece);
  return Free;
}

int32_t N_AddPiePoints(TN_OCanvas* C, TN_IArray& Buf, int32_t Free, int32_t CX, int32_t CY, int32_t RX, int32_t RY,
                       float Start, float Sweep) {
  TPoint s;
  if (!AddArcFrom(C, Buf, Free, CX, CY, RX, RY, Start, Sweep, s)) return Free;
  Put(Buf, Free, 2, CX, CY);
  Put(Buf, Free, 2, s.X, s.Y);
  return Free;
}

int32_t N_AddEllipseFragmPoints(TN_OCanvas* C, TN_IArray& Buf, int32_t Free, int32_t CX, int32_t CY, int32_t RX,
                                int32_t RY, float Start, float Sweep, float Q) {
  if (Sweep == 0 || Sweep >= 360) return N_AddArcPoints(C, Buf, Free, CX, CY, RX, RY, Start, 360);
  if (Q <= 0) return N_AddPiePoints(C, Buf, Free, CX, CY, RX, RY, Start, Sweep);
  TPoint outer;
  if (!AddArcFrom(C, Buf, Free, CX, CY, RX, RY, Start, Sweep, outer)) return Free;
  // The inner arc, running back, follows a line from the outer arc's end to
  // its first point; it continues the figure (its own move is dropped), so
  // the sector is one closed outline.
  const int32_t f = Free;
  Put(Buf, Free, 2, INT32_MIN / 2, INT32_MIN / 2);  // far from any arc point: the inner arc opens with a move
  const int32_t inner = Free;
  Free = N_AddArcPoints(C, Buf, Free, CX, CY, ngeom::Round(double(Q) * RX), ngeom::Round(double(Q) * RY),
                        Start + Sweep, -Sweep);
  Buf[f + 1] = Buf[inner + 1];
  Buf[f + 2] = Buf[inner + 2];
  std::copy(Buf.data() + inner + 3, Buf.data() + Free, Buf.data() + inner);
  Free -= 3;
  Put(Buf, Free, 2, outer.X, outer.Y);
  return Free;
}
