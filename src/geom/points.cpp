// Points and rectangles: the operations of points.h that are more than a
// line, and the raising helpers of checked_math.h.
#include "geom/points.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geom/rectangles.h"
#include "platform/exceptions.h"

using namespace ngeom;

namespace ngeom {
// Supplies the error raising and rounding used by the geometry code, and the point and rectangle
// operations built on them. Integer rectangles include their right and bottom pixels, so their
// sizes carry a plus or minus one that the continuous forms lack. Zooming works out an anchor and
// a new size and hands both to the placing functions. Placement by mode first picks a position and
// then moves it inside the bounding rectangle, clipping whatever still sticks out.
void RaiseOverflow() { throw p3::EIntOverflow(); }
void RaiseRange() { throw p3::ERangeError(); }
void RaiseZeroDivide() { throw p3::EZeroDivide(); }

double RoundEven(double v) {
  // nearbyint honours the current rounding mode, which is never changed:
  // to nearest, halves to even.
  return std::nearbyint(v);
}
int64_t Round64(double v) {
  double r = std::nearbyint(v);
  // The negated test also rejects NaN, which fails every comparison. The upper bound is exclusive
  // because 2^63 itself does not fit in int64_t.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) RaiseRange();
  return int64_t(r);
}
}  // namespace ngeom

TRect N_MakeIRectBySize(TPoint Size) { return {0, 0, Sub(Size.X, 1), Sub(Size.Y, 1)}; }

TFRect N_PixRectToFRect(const TRect& R) {
  return {float(R.Left), float(R.Top), float(Add(R.Right, 1)), float(Add(R.Bottom, 1))};
}

TRect N_FRectToPixRect(const TFRect& R) {
  // Widening to double before subtracting keeps the 1 from being lost on large single values.
  return {Round(R.Left), Round(R.Top), Round(double(R.Right) - 1), Round(double(R.Bottom) - 1)};
}

TN_3DPArray N_IRectTo3DPoints(const TRect& R) {
  return N_Make3DPoints(R.Left, R.Top, R.Right, R.Top, R.Left, R.Bottom);
}
TN_3DPArray N_FRectTo3DPoints(const TFRect& R) {
  return N_Make3DPoints(R.Left, R.Top, R.Right, R.Top, R.Left, R.Bottom);
}
TN_3DPArray N_DRectTo3DPoints(const TDRect& R) {
  return N_Make3DPoints(R.Left, R.Top, R.Right, R.Top, R.Left, R.Bottom);
}

int32_t N_CompareIRects(const TRect& A, const TRect& B) {
  int32_t f = 0;
  // For A = (0, 0, 10, 10) and B = (0, 2, 10, 8) the sides add 0x01, 0x22, 0x04 and 0x88, giving
  // 0xAF: A contains B and reaches farther at the top and bottom.
  if (A.Left == B.Left) f |= 0x01; else if (A.Left < B.Left) f |= 0x11;
  if (A.Top == B.Top) f |= 0x02; else if (A.Top < B.Top) f |= 0x22;
  if (A.Right == B.Right) f |= 0x04; else if (A.Right > B.Right) f |= 0x44;
  if (A.Bottom == B.Bottom) f |= 0x08; else if (A.Bottom > B.Bottom) f |= 0x88;
  return f;
}

int32_t N_CheckFRect(const TFRect& R) {
  int32_t f = 0;
  if (R.Left == R.Right) f |= 1; else if (R.Left > R.Right) f |= 2;
  if (R.Top == R.Bottom) f |= 0x10; else if (R.Top > R.Bottom) f |= 0x20;
  return f;
}

double N_SegmAngle(TDPoint P1, TDPoint P2) {
  // + 0.0 turns a negative zero into +0, so that a segment along -X gives
  // 180 and never -180.
  double dy = (P1.Y - P2.Y) + 0.0;
  // The Y difference is taken as P1 minus P2, so going from (0, 0) to (0, -5), up on the screen,
  // gives +90.
  return std::atan2(dy, P2.X - P1.X) * 180 / std::numbers::pi;
}

double N_TurnAngle(TDPoint P1, TDPoint P2, TDPoint P3) {
  // A turn from direction 170 to -170 gives -340, not 20; callers that need a range must normalise
  // it.
  return N_SegmAngle(P2, P3) - N_SegmAngle(P1, P2);
}

TPoint N_IRectCenter(const TRect& R) {
  // Division truncates toward zero, so edges -3 and 0 give -1. The sum is checked, so two very
  // large edges raise the overflow error even though their middle would fit.
  return {Add(R.Left, R.Right) / 2, Add(R.Top, R.Bottom) / 2};
}

double N_IRectAspect(const TRect& R) {
  if (R.Right < R.Left || R.Bottom < R.Top) return -1;
  // The width is at least 1 after the test above, so a single pixel gives 1 and nothing divides by
  // zero.
  return std::abs(double(N_IRectHeight(R)) / N_IRectWidth(R));
}

double N_FRectAspect(const TFRect& R) {
  // Written as a negation so that NaN edges also give -1.
  if (!(R.Right > R.Left && R.Bottom > R.Top)) return -1;
  return std::abs((double(R.Bottom) - R.Top) / (double(R.Right) - R.Left));
}

double N_DRectAspect(const TDRect& R) {
  if (!(R.Right > R.Left && R.Bottom > R.Top)) return -1;
  return std::abs((R.Bottom - R.Top) / (R.Right - R.Left));
}

float N_FRectMaxAbs(const TFRect& R) {
  return std::max({std::abs(R.Left), std::abs(R.Top), std::abs(R.Right), std::abs(R.Bottom)});
}

TDPoint N_IRectAbsToRel(const TRect& R, TDPoint P) {
  // The divisor is Right - Left, not the inclusive width, so Left maps to 0 and Right to 1. A
  // rectangle one pixel wide or high therefore raises the division error.
  return {Div(P.X - R.Left, Sub(R.Right, R.Left)), Div(P.Y - R.Top, Sub(R.Bottom, R.Top))};
}

TDPoint N_IRectRelToAbs(const TRect& R, TDPoint P) {
  return {R.Left + Sub(R.Right, R.Left) * P.X, R.Top + Sub(R.Bottom, R.Top) * P.Y};
}

TRect N_ShiftIRect(const TRect& R, int32_t DX, int32_t DY) {
  return {Add(R.Left, DX), Add(R.Top, DY), Add(R.Right, DX), Add(R.Bottom, DY)};
}

TFRect N_ShiftFRect(const TFRect& R, double DX, double DY) {
  return {float(R.Left + DX), float(R.Top + DY), float(R.Right + DX), float(R.Bottom + DY)};
}

TRect N_EnlargeIRect(const TRect& R, int32_t DX, int32_t DY) {
  return {Sub(R.Left, DX), Sub(R.Top, DY), Add(R.Right, DX), Add(R.Bottom, DY)};
}

TRect N_ResolveNegIRect(const TRect& R, int32_t W, int32_t H) {
  TRect r = R;
  // With W = 100, a Right of -1 becomes 99, the last pixel.
  if (r.Left < 0) r.Left = Add(r.Left, W);
  if (r.Right < 0) r.Right = Add(r.Right, W);
  if (r.Top < 0) r.Top = Add(r.Top, H);
  if (r.Bottom < 0) r.Bottom = Add(r.Bottom, H);
  return r;
}

namespace {
// Steps 2-6 of moving inside: shift right, down, left, up, then clip to B.
TRect MoveInside(TRect r, const TRect& B) {
  // Every shift keeps the size, and a rectangle larger than B is cut only by the final clip. With
  // B at 0..9, -5..10 moves to 0..15, then to -6..9, and is clipped to 0..9.
  if (r.Left < B.Left) { int32_t d = Sub(B.Left, r.Left); r.Left = B.Left; r.Right = Add(r.Right, d); }
  if (r.Top < B.Top) { int32_t d = Sub(B.Top, r.Top); r.Top = B.Top; r.Bottom = Add(r.Bottom, d); }
  if (r.Right > B.Right) { int32_t d = Sub(r.Right, B.Right); r.Right = B.Right; r.Left = Sub(r.Left, d); }
  if (r.Bottom > B.Bottom) { int32_t d = Sub(r.Bottom, B.Bottom); r.Bottom = B.Bottom; r.Top = Sub(r.Top, d); }
  N_IntersectIRects(r, B);
  return r;
}
}  // namespace

TRect N_ShiftIRectInside(const TRect& A, const TRect& B) { return MoveInside(A, B); }

TFRect N_ShiftFRectInside(const TFRect& A, const TFRect& B) {
  TFRect r = A;
  // The distance is taken in double and the moved edge rounded to single once, while the touching
  // edge copies B's value exactly.
  if (r.Left < B.Left) { double d = double(B.Left) - r.Left; r.Left = B.Left; r.Right = float(r.Right + d); }
  if (r.Top < B.Top) { double d = double(B.Top) - r.Top; r.Top = B.Top; r.Bottom = float(r.Bottom + d); }
  if (r.Right > B.Right) { double d = double(r.Right) - B.Right; r.Right = B.Right; r.Left = float(r.Left - d); }
  if (r.Bottom > B.Bottom) { double d = double(r.Bottom) - B.Bottom; r.Bottom = B.Bottom; r.Top = float(r.Top - d); }
  N_IntersectFRects(r, B);
  return r;
}

TRect N_ShiftIRectToInclude(const TRect& A, const TRect& B) {
  TRect r = A;
  // Left and Top come last so that they win when A is too small to cover B. With A at 0..4 and B
  // at 10..19, A first moves to 15..19 and then back to 10..14.
  if (B.Right > r.Right) r = N_ShiftIRect(r, Sub(B.Right, r.Right), 0);
  if (B.Bottom > r.Bottom) r = N_ShiftIRect(r, 0, Sub(B.Bottom, r.Bottom));
  if (B.Left < r.Left) r = N_ShiftIRect(r, Sub(B.Left, r.Left), 0);
  if (B.Top < r.Top) r = N_ShiftIRect(r, 0, Sub(B.Top, r.Top));
  return r;
}

TRect N_PlaceIRectAtDPoint(TDPoint P, TPoint S, TDPoint R) {
  TRect r;
  // R is the share of the size lying before P: P.X = 50, S.X = 20 and R.X = 0.5 give 40..59.
  // Deriving Right from the rounded Left keeps the width exactly S.X.
  r.Left = Round(P.X - S.X * R.X);
  r.Right = Sub(Add(r.Left, S.X), 1);
  r.Top = Round(P.Y - S.Y * R.Y);
  r.Bottom = Sub(Add(r.Top, S.Y), 1);
  return r;
}

TRect N_PlaceIRectAtPoint(TPoint P, TPoint S, TDPoint R) { return N_PlaceIRectAtDPoint(N_IPToDP(P), S, R); }

TFRect N_PlaceFRectAtPoint(TDPoint P, TDPoint S, TDPoint R) {
  TFRect r;
  r.Left = float(P.X - S.X * R.X);
  r.Right = float(r.Left + S.X);
  r.Top = float(P.Y - S.Y * R.Y);
  r.Bottom = float(r.Top + S.Y);
  return r;
}

TDRect N_PlaceDRectAtPoint(TDPoint P, TDPoint S, TDPoint R) {
  TDRect r;
  r.Left = P.X - S.X * R.X;
  r.Right = r.Left + S.X;
  r.Top = P.Y - S.Y * R.Y;
  r.Bottom = r.Top + S.Y;
  return r;
}

TRect N_ZoomIRect(const TRect& Rect, TDPoint R, double C) {
  int32_t w = N_IRectWidth(Rect), h = N_IRectHeight(Rect);
  // Using w - 1, the distance from first to last pixel, makes a relative position of 0 pick the
  // Left pixel and 1 the Right one.
  TPoint p{Add(Rect.Left, Round((w - 1.0) * R.X)), Add(Rect.Top, Round((h - 1.0) * R.Y))};
  TPoint s{Round(w * C), Round(h * C)};
  return N_PlaceIRectAtPoint(p, s, R);
}

TFRect N_ZoomFRect(const TFRect& Rect, TDPoint R, double C) {
  double w = N_FRectWidth(Rect), h = N_FRectHeight(Rect);
  TDPoint p{Rect.Left + w * R.X, Rect.Top + h * R.Y};
  return N_PlaceFRectAtPoint(p, {w * C, h * C}, R);
}

TFRect N_ZoomFRectAtPoint(const TFRect& Rect, TDPoint P, double C) {
  double w = N_FRectWidth(Rect), h = N_FRectHeight(Rect);
  // P's relative position is measured in the old rectangle and reused for the new size. For 0..10
  // with P.X = 4 and C = 2, r.X is 0.4 and the result is -4..16. P may lie outside; r then simply
  // falls outside 0..1.
  TDPoint r{Div(P.X - Rect.Left, w), Div(P.Y - Rect.Top, h)};
  return N_PlaceFRectAtPoint(P, {w * C, h * C}, r);
}

TDRect N_ZoomDRectAtPoint(const TDRect& Rect, TDPoint P, double C) {
  double w = Rect.Right - Rect.Left, h = Rect.Bottom - Rect.Top;
  TDPoint r{Div(P.X - Rect.Left, w), Div(P.Y - Rect.Top, h)};
  return N_PlaceDRectAtPoint(P, {w * C, h * C}, r);
}

namespace {
// Corner of A with the least conflict with B (mode 0 of the placement).
TRect LeastConflictCorner(const TRect& A, const TRect& B, int32_t W, int32_t H) {
  // Penetrations toward B, each clamped below at 0; the product is taken in
  // 64 bits so that a large screen never overflows the measure.
  int64_t left = std::max(0, Sub(Add(A.Left, W), B.Left));
  int64_t right = std::max(0, Sub(Add(B.Right, W), A.Right));
  int64_t top = std::max(0, Sub(Add(A.Top, H), B.Top));
  int64_t bottom = std::max(0, Sub(Add(B.Bottom, H), A.Bottom));
  int32_t l = A.Left, t = A.Top;
  // Start positions that make the rectangle end exactly on A's right and bottom edges.
  int32_t r0 = Add(Sub(A.Right, W), 1), b0 = Add(Sub(A.Bottom, H), 1);
  // The product is 0 as soon as one axis clears B. With A at 0..99 and B at 0..19 both ways and a
  // 10 by 10 rectangle, the top left scores 100 and the top right 0, so the result starts at (90,
  // 0).
  const struct { int64_t conflict; int32_t left, top; } cand[4] = {
      {left * top, l, t}, {right * top, r0, t}, {left * bottom, l, b0}, {right * bottom, r0, b0}};
  int best = 0;
  // The strict comparison leaves ties to the earlier corner, and the search stops at the first one
  // free of conflict.
  for (int i = 1; i < 4 && cand[best].conflict != 0; ++i)
    if (cand[i].conflict < cand[best].conflict) best = i;
  TRect r;
  r.Left = cand[best].left;
  r.Top = cand[best].top;
  r.Right = Sub(Add(r.Left, W), 1);
  r.Bottom = Sub(Add(r.Top, H), 1);
  return r;
}

// One axis of mode 1: 0 near edge, 1 centred, 2 far edge, else unchanged.
void AlignAxis(int32_t how, int32_t lo, int32_t hi, int32_t size, int32_t& resLo, int32_t& resHi) {
  switch (how) {
    case 0: resLo = lo; break;
    // For 0..99 and a size of 20 the spare 80 is halved, giving 40..59. A size larger than the
    // span gives a negative half, which the caller's final move inside A corrects.
    case 1: resLo = Add(lo, Sub(Add(Sub(hi, lo), 1), size) / 2); break;
    case 2: resLo = Add(Sub(hi, size), 1); break;
    // Returning before resHi is set leaves both edges as they came in.
    default: return;
  }
  resHi = Sub(Add(resLo, size), 1);
}
}  // namespace

void N_PlaceRectByMode(int32_t Mode, const TRect& A, const TRect& B, int32_t W, int32_t H, TRect& Res) {
  // Starting from Res matters for mode 1, where an axis without a known alignment keeps the
  // caller's edges.
  TRect r = Res;
  switch (Mode & 0xF) {
    case 5:
      r = B;
      break;
    case 4:
      AlignAxis(1, A.Left, A.Right, W, r.Left, r.Right);
      AlignAxis(1, A.Top, A.Bottom, H, r.Top, r.Bottom);
      break;
    case 1:
      // Mode 0x211, for example, centres horizontally and aligns to the bottom.
      AlignAxis((Mode >> 4) & 0xF, A.Left, A.Right, W, r.Left, r.Right);
      AlignAxis((Mode >> 8) & 0xF, A.Top, A.Bottom, H, r.Top, r.Bottom);
      break;
    case 3:
      // The sides are tried below, right, left, then above, and one is taken only if the whole
      // rectangle fits between B and A's edge. With A.Bottom = 99, B.Bottom = 79 and H = 20 the
      // room is just enough, giving rows 80..99.
      if (Sub(A.Bottom, B.Bottom) >= H) {
        r.Left = B.Left;
        r.Top = Add(B.Bottom, 1);
      } else if (Sub(A.Right, B.Right) >= W) {
        r.Left = Add(B.Right, 1);
        r.Top = B.Top;
      } else if (Sub(B.Left, A.Left) >= W) {
        r.Left = Sub(B.Left, W);  // Right = B.Left - 1
        r.Top = B.Top;
      } else if (Sub(B.Top, A.Top) >= H) {
        r.Left = B.Left;
        r.Top = Sub(B.Top, H);           // Bottom = B.Top - 1
      } else {
        // The corner comes back with all four edges set, so this leaves the switch before Right
        // and Bottom are computed.
        r = LeastConflictCorner(A, B, W, H);
        break;
      }
      r.Right = Sub(Add(r.Left, W), 1);
      r.Bottom = Sub(Add(r.Top, H), 1);
      break;
    case 0:
      r = LeastConflictCorner(A, B, W, H);
      break;
    default:
      return;
  }
  Res = MoveInside(r, A);
}

TFRect N_RoundFRectOutward(const TFRect& R, int32_t D) {
  if (D < -37 || D > 37) RaiseRange();
  // Positive digits divide by the exact step; negative ones multiply by the
  // exact 10^-D, so that decimal steps give their nearest doubles.
  double f = std::pow(10.0, std::abs(D));
  double step = D >= 0 ? f : 1 / f;
  // Both branches round to the nearest multiple of 10^D, which may lie on either side of v.
  auto roundTo = [&](double v) { return D >= 0 ? RoundEven(v / f) * f : RoundEven(v * f) / f; };
  // A result on the inner side is moved one step outward: with D = 1, 17 rounds to 20 and drops to
  // 10, while high keeps 20. A value already on the grid stays where it is.
  auto low = [&](double v) { double r = roundTo(v); return r > v ? r - step : r; };
  auto high = [&](double v) { double r = roundTo(v); return r < v ? r + step : r; };
  return {float(low(R.Left)), float(low(R.Top)), float(high(R.Right)), float(high(R.Bottom))};
}
