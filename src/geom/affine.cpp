// Linear, affine and projective coordinate maps (see affine.h).
#include "geom/affine.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "geom/rectangles.h"
#include "platform/exceptions.h"

using namespace ngeom;

namespace {
// Scales each axis by the ratio of the edge differences, then picks the shift that puts S's left
// and top edges on D's. X from 10..20 onto 100..120 gives CX = 2 and SX = 100 - 10 * 2 = 80, so 15
// lands on 110. Edges become doubles before they are subtracted, so integer rectangles of extreme
// size can't overflow. Both early returns leave SX and SY at 0.
template <class R>
TN_AffCoefs4 CalcCoefs4(const R& S, const R& D) {
  TN_AffCoefs4 c;  // all zero
  double ws = double(S.Right) - double(S.Left);
  if (ws == 0) return c;
  c.CX = (double(D.Right) - double(D.Left)) / ws;
  double hs = double(S.Bottom) - double(S.Top);
  if (hs == 0) return c;
  c.CY = (double(D.Bottom) - double(D.Top)) / hs;
  c.SX = D.Left - S.Left * c.CX;
  c.SY = D.Top - S.Top * c.CY;
  return c;
}
}  // namespace

TN_AffCoefs4 N_CalcAffCoefs4(const TFRect& Src, const TFRect& Dst) { return CalcCoefs4(Src, Dst); }
TN_AffCoefs4 N_CalcAffCoefs4ByIRects(const TRect& Src, const TRect& Dst) { return CalcCoefs4(Src, Dst); }
TN_AffCoefs4 N_CalcAffCoefs4ByDRects(const TDRect& Src, const TDRect& Dst) { return CalcCoefs4(Src, Dst); }

// Works relative to the first point of each triple, which removes the shift and leaves two
// equations per output axis for the two edge vectors. The branches choose an elimination order
// that doesn't divide by a zero component of the first edge.
TN_AffCoefs6 N_CalcAffCoefs6(const TN_3DPArray& Src, const TN_3DPArray& Dst) {
  double x1 = Src[0].X, y1 = Src[0].Y;
  double dx2 = Src[1].X - x1, dy2 = Src[1].Y - y1, dx3 = Src[2].X - x1, dy3 = Src[2].Y - y1;
  double p1 = Dst[0].X, q1 = Dst[0].Y;
  double dp2 = Dst[1].X - p1, dq2 = Dst[1].Y - q1, dp3 = Dst[2].X - p1, dq3 = Dst[2].Y - q1;
  TN_AffCoefs6 c;
  // The first source edge is horizontal, so it alone fixes CXX and CYX, and the third point then
  // gives the Y terms. If the first two points coincide, dx2 is 0 as well and Div raises.
  if (dy2 == 0) {
    c.CXX = Div(dp2, dx2);
    c.CXY = Div(dp3 - dx3 * c.CXX, dy3);
    c.CYX = Div(dq2, dx2);
    c.CYY = Div(dq3 - dx3 * c.CYX, dy3);
  } else if (dx2 != 0) {
    double e = dy3 / dy2;
    double f = dx3 - dx2 * e;
    // f is 0 when the third point lies on the line through the first two. The limit is absolute,
    // in source units.
    P3_ASSERT(std::abs(f) > 1e-12, "Bad Coefs");
    double g = dx3 / dx2;
    double h = dy3 - dy2 * g;
    c.CXX = (dp3 - dp2 * e) / f;
    c.CXY = Div(dp3 - dp2 * g, h);
    c.CYX = (dq3 - dq2 * e) / f;
    c.CYY = Div(dq3 - dq2 * g, h);
  } else {
    // dy2 can't be 0 here, since the first branch took that case, so only the divisions by dx3
    // need Div.
    c.CXY = dp2 / dy2;
    c.CXX = Div(dp3 - dy3 * c.CXY, dx3);
    c.CYY = dq2 / dy2;
    c.CYX = Div(dq3 - dy3 * c.CYY, dx3);
  }
  // The shift is whatever still carries the first source point onto the first destination point.
  c.SX = p1 - c.CXX * x1 - c.CXY * y1;
  c.SY = q1 - c.CYX * x1 - c.CYY * y1;
  return c;
}

void N_CalcAffCoefs6ByFlags(int32_t Flags, TN_AffCoefs6& Coefs, std::span<const double> P) {
  // How many doubles each mode reads. The mode can be as high as 15, so the assertion has to come
  // before the table is indexed.
  static const int kParams[8] = {0, 2, 2, 3, 8, 8, 12, 6};
  int mode = Flags & 0xF;
  P3_ASSERT(mode >= 1 && mode <= 7, "Bad AFlags");
  if (P.size() < size_t(kParams[mode])) RaiseRange();
  TN_AffCoefs6 n;
  switch (mode) {
    case 1:
      n = {1, 0, P[0], 0, 1, P[1]};
      break;
    case 2:
      n = {P[0], 0, 0, 0, P[1], 0};
      break;
    case 3: {
      TDPoint c{P[1], P[2]};
      // Growing with the centre's X keeps c.X + r distinct from c.X even for large coordinates.
      double r = std::abs(c.X) + 1;  // never 0
      double a = P[0] * std::numbers::pi / 180, s = std::sin(a), co = std::cos(a);
      // At 90 degrees the point r to the right of the centre goes to (c.X, c.Y - r), so positive
      // angles turn counter-clockwise where Y grows downwards.
      n = N_CalcAffCoefs6({c, TDPoint{c.X + r, c.Y}, TDPoint{c.X, c.Y + r}},
                          {c, TDPoint{c.X + r * co, c.Y - r * s}, TDPoint{c.X + r * s, c.Y + r * co}});
      break;
    }
    case 4: {
      TDPoint s1{P[0], P[1]}, s2{P[2], P[3]}, d1{P[4], P[5]}, d2{P[6], P[7]};
      // The third corner shares X with the first and Y with the second, which makes the cross
      // terms vanish. Source corners with equal X or equal Y end in the division error.
      n = N_CalcAffCoefs6({s1, s2, TDPoint{s1.X, s2.Y}}, {d1, d2, TDPoint{d1.X, d2.Y}});
      break;
    }
    case 5: {
      // The third point of each pair: the second point plus the segment from
      // the first to the second turned by 90 degrees.
      auto third = [](TDPoint a, TDPoint b) { return TDPoint{b.X + b.Y - a.Y, b.Y - b.X + a.X}; };
      TDPoint s1{P[0], P[1]}, s2{P[2], P[3]}, d1{P[4], P[5]}, d2{P[6], P[7]};
      // Both third points turn the same way, so the map can rotate, scale evenly and shift but not
      // mirror. Taking (0,0), (1,0) onto (0,0), (0,2) adds (1,-1) and (2,2), giving X' = -2Y, Y' =
      // 2X.
      n = N_CalcAffCoefs6({s1, s2, third(s1, s2)}, {d1, d2, third(d1, d2)});
      break;
    }
    case 6:
      n = N_CalcAffCoefs6({TDPoint{P[0], P[1]}, TDPoint{P[2], P[3]}, TDPoint{P[4], P[5]}},
                          {TDPoint{P[6], P[7]}, TDPoint{P[8], P[9]}, TDPoint{P[10], P[11]}});
      break;
    case 7:
      n = {P[0], P[1], P[2], P[3], P[4], P[5]};
      break;
  }
  if (Flags & 0x10) {
    // The existing map first, the new one second, fitted on the unit points.
    const TN_3DPArray unit{TDPoint{0, 0}, TDPoint{1, 0}, TDPoint{0, 1}};
    TN_3DPArray img;
    // With an existing shift of (5, 0) and a new scale of 2, the origin goes to 5 and then 10, so
    // the combined SX is 10. The unit points make the fit divide by 1 only, so even a composed map
    // that flattens the plane can be fitted.
    for (int i = 0; i < 3; ++i) img[i] = N_AffConv6DP(n, N_AffConv6DP(Coefs, unit[i]));
    n = N_CalcAffCoefs6(unit, img);
  }
  // Coefs is written only here, so an error raised above leaves the caller's map unchanged.
  Coefs = n;
}

void N_CalcFlipRotXForm(uint8_t Kind, const TRect& R, XFORM* XForm, TRect* DrawRect) {
  if (Kind == 0) {
    if (XForm) *XForm = N_AffCoefs6ToXForm(N_DefAffCoefs6);
    if (DrawRect) *DrawRect = R;
    return;
  }
  int32_t w = Sub(R.Right, R.Left), h = Sub(R.Bottom, R.Top);
  // Quarter turns swap width and height. The rectangle starts at (0, 0) because the transform
  // carries R's position, whereas kind 0 hands back R itself.
  TRect dr = (Kind == 3 || Kind == 4) ? TRect{0, 0, h, w} : TRect{0, 0, w, h};
  if (XForm) {
    // The origin, the top right and the bottom left of the drawing rectangle; dst lists where each
    // lands in R. For kind 3 and R = (0, 0, 100, 50) the drawing is 50 by 100 and the map is X' =
    // Y, Y' = 50 - X. A zero width or height raises the division error, but only when XForm is
    // requested.
    TN_3DPArray src{TDPoint{0, 0}, TDPoint{double(dr.Right), 0}, TDPoint{0, double(dr.Bottom)}};
    double l = R.Left, t = R.Top, r = R.Right, b = R.Bottom;
    TN_3DPArray dst;
    switch (Kind) {
      case 1: dst = N_Make3DPoints(r, t, l, t, r, b); break;
      case 2: dst = N_Make3DPoints(l, b, r, b, l, t); break;
      case 3: dst = N_Make3DPoints(l, b, l, t, r, b); break;
      case 4: dst = N_Make3DPoints(r, t, r, b, l, t); break;
      default: dst = src; break;
    }
    *XForm = N_AffCoefs6ToXForm(N_CalcAffCoefs6(src, dst));
  }
  if (DrawRect) *DrawRect = dr;
}

XFORM N_AffCoefs6ToXForm(const TN_AffCoefs6& C) {
  // XFORM stores its matrix for row vectors, so CYX comes before CXY.
  return {float(C.CXX), float(C.CYX), float(C.CXY), float(C.CYY), float(C.SX), float(C.SY)};
}

TN_AffCoefs8 N_AffCoefs4To8(const TN_AffCoefs4& C) {
  TN_AffCoefs8 r = N_DefAffCoefs8;
  r.CXX = C.CX;
  r.SX = C.SX;
  r.CYY = C.CY;
  r.SY = C.SY;
  return r;
}

TN_AffCoefs8 N_AffCoefs6To8(const TN_AffCoefs6& C) {
  return {C.CXX, C.CXY, C.SX, 0, C.CYX, C.CYY, C.SY, 0};
}

TN_AffCoefs8 N_CombineAffCoefs8(const TN_AffCoefs8& A, const TN_AffCoefs8& B) {
  // The lower right element of the matrix product A * B. Dividing everything by it brings that
  // element back to the 1 that TN_AffCoefs8 implies.
  double d = A.WX * B.SX + A.WY * B.SY + 1;
  TN_AffCoefs8 r;
  // Div tests d for all eight quotients, so this one must stay first.
  r.CXX = Div(A.CXX * B.CXX + A.CXY * B.CYX + A.SX * B.WX, d);
  r.CXY = (A.CXX * B.CXY + A.CXY * B.CYY + A.SX * B.WY) / d;
  r.SX = (A.CXX * B.SX + A.CXY * B.SY + A.SX) / d;
  r.CYX = (A.CYX * B.CXX + A.CYY * B.CYX + A.SY * B.WX) / d;
  r.CYY = (A.CYX * B.CXY + A.CYY * B.CYY + A.SY * B.WY) / d;
  r.SY = (A.CYX * B.SX + A.CYY * B.SY + A.SY) / d;
  r.WX = (A.WX * B.CXX + A.WY * B.CYX + B.WX) / d;
  r.WY = (A.WX * B.CXY + A.WY * B.CYY + B.WY) / d;
  return r;
}

// Corners are converted one by one without normalising: a negative CX gives Left > Right.
TFRect N_AffConvIRectToFRect(const TN_AffCoefs4& C, const TRect& R) {
  TFPoint a = N_AffConvIPToFP(C, {R.Left, R.Top}), b = N_AffConvIPToFP(C, {R.Right, R.Bottom});
  return {a.X, a.Y, b.X, b.Y};
}

TFRect N_AffConvFRectToFRect(const TN_AffCoefs4& C, const TFRect& R) {
  TDPoint a = N_AffConvDPToDP(C, {R.Left, R.Top}), b = N_AffConvDPToDP(C, {R.Right, R.Bottom});
  return {float(a.X), float(a.Y), float(b.X), float(b.Y)};
}

TRect N_AffConvFRectToIRect(const TN_AffCoefs4& C, const TFRect& R) {
  TPoint a = N_AffConvFPToIP(C, {R.Left, R.Top}), b = N_AffConvFPToIP(C, {R.Right, R.Bottom});
  return {a.X, a.Y, b.X, b.Y};
}

// Right and Bottom count as included pixels: 0..9 covers -0.5..9.5, which CX = 2 and SX = 0 turn
// into -1..19.
TFRect N_AffConvPixRectToFRect(const TN_AffCoefs4& C, const TRect& R) {
  TDPoint a = N_AffConvDPToDP(C, {R.Left - 0.5, R.Top - 0.5});
  TDPoint b = N_AffConvDPToDP(C, {R.Right + 0.5, R.Bottom + 0.5});
  return {float(a.X), float(a.Y), float(b.X), float(b.Y)};
}

TDPoint N_AffConv8DP(const TN_AffCoefs8& C, TDPoint P) {
  double d = C.WX * P.X + C.WY * P.Y + 1;
  if (d == 0) RaiseZeroDivide();
  return {(C.CXX * P.X + C.CXY * P.Y + C.SX) / d, (C.CYX * P.X + C.CYY * P.Y + C.SY) / d};
}

void N_AffConv6DPoints(const TN_AffCoefs6& C, const TDPoint* Src, TDPoint* Dst, int32_t N) {
  for (int32_t i = 0; i < N; ++i) Dst[i] = N_AffConv6DP(C, Src[i]);
}

void N_AffConv8DPoints(const TN_AffCoefs8& C, const TDPoint* Src, TDPoint* Dst, int32_t N) {
  // If a point raises the division error, the points before it have already been written.
  for (int32_t i = 0; i < N; ++i) Dst[i] = N_AffConv8DP(C, Src[i]);
}

void N_AffConv6XYToFPoints(const TN_AffCoefs6& C, const double* Xs, const double* Ys, TFPoint* Dst, int32_t N) {
  for (int32_t i = 0; i < N; ++i) Dst[i] = N_DPToFP(N_AffConv6XY(C, Xs[i], Ys[i]));
}

namespace {
// Strided access through memcpy: the steps need not keep doubles aligned.
inline double LoadD(const void* p, int64_t off) {
  double v;
  std::memcpy(&v, static_cast<const char*>(p) + off, sizeof v);
  return v;
}
inline void StoreD(void* p, int64_t off, double v) { std::memcpy(static_cast<char*>(p) + off, &v, sizeof v); }

// Steps are in bytes and may be negative; for interleaved X, Y doubles they are 16, with PY one
// double after PX.
template <class Conv>
void ConvStrided(const void* PX, const void* PY, void* PXOut, void* PYOut, int32_t StepX, int32_t StepY,
                 int32_t StepXOut, int32_t StepYOut, int32_t N, Conv conv) {
  // The 64-bit index keeps i * Step from overflowing 32 bits on long arrays.
  for (int64_t i = 0; i < N; ++i) {
    // X and Y are both loaded before either is stored, so converting in place with equal steps
    // works.
    TDPoint p = conv(TDPoint{LoadD(PX, i * StepX), LoadD(PY, i * StepY)});
    StoreD(PXOut, i * StepXOut, p.X);
    StoreD(PYOut, i * StepYOut, p.Y);
  }
}
}  // namespace

void N_AffConv6Strided(const TN_AffCoefs6& C, const void* PX, const void* PY, void* PXOut, void* PYOut,
                       int32_t StepX, int32_t StepY, int32_t StepXOut, int32_t StepYOut, int32_t N) {
  ConvStrided(PX, PY, PXOut, PYOut, StepX, StepY, StepXOut, StepYOut, N,
              [&](TDPoint p) { return N_AffConv6DP(C, p); });
}

void N_AffConv8Strided(const TN_AffCoefs8& C, const void* PX, const void* PY, void* PXOut, void* PYOut,
                       int32_t StepX, int32_t StepY, int32_t StepXOut, int32_t StepYOut, int32_t N) {
  ConvStrided(PX, PY, PXOut, PYOut, StepX, StepY, StepXOut, StepYOut, N,
              [&](TDPoint p) { return N_AffConv8DP(C, p); });
}

// Only two opposite corners are converted, so under a rotation other than quarter turns the result
// isn't the bounding box of the turned rectangle.
TDRect N_AffConv6DRect(const TN_AffCoefs6& C, const TDRect& R) {
  TDPoint a = N_AffConv6XY(C, R.Left, R.Top), b = N_AffConv6XY(C, R.Right, R.Bottom);
  return N_NormalizeDRect({a.X, a.Y, b.X, b.Y});
}

TRect N_AffConv6DRectToIRect(const TN_AffCoefs6& C, const TDRect& R) {
  // Corners are rounded first and ordered afterwards, so a mirroring map still gives Left <=
  // Right.
  TPoint a = N_DPToIP(N_AffConv6XY(C, R.Left, R.Top)), b = N_DPToIP(N_AffConv6XY(C, R.Right, R.Bottom));
  return N_NormalizeIRect({a.X, a.Y, b.X, b.Y});
}

// The records are read through their pointers at each call, so changed coefficients take effect at
// the next point. Out may be the same variable as Inp, because the result is complete before it is
// assigned.
void TN_AffConvObj::ConvPoint(const TDPoint& Inp, int32_t /*Mode*/, TDPoint& Out) {
  if (PAffCoefs4) Out = N_AffConvDPToDP(*PAffCoefs4, Inp);
  else if (PAffCoefs6) Out = N_AffConv6DP(*PAffCoefs6, Inp);
  else if (PAffCoefs8) Out = N_AffConv8DP(*PAffCoefs8, Inp);
}
