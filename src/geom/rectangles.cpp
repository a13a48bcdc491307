// Rectangle set operations, placement and aspect fitting (see rectangles.h).
#include "geom/rectangles.h"

#include <algorithm>
#include <cmath>

using namespace ngeom;

// Computes on rectangles held as plain edge values, with no state kept between calls: results come
// back by value or through reference parameters. Integer rectangles count pixels with both edges
// inside, so their far edge is near edge + size - 1, while the float ones use near edge + size.
// N_SubtractIRects builds its strips from the clipped copy N_IntersectIRects leaves, and
// N_FitIRectByAspect chains the sizing of N_AdjustSizeByAspect with the centring of
// N_PlaceIRectBySize.
int32_t N_IntersectFRects(TFRect& A, const TFRect& B) {
  int32_t code = 2;
  if (A.Left < B.Left) { A.Left = B.Left; code = 1; }
  if (A.Top < B.Top) { A.Top = B.Top; code = 1; }
  if (A.Right > B.Right) { A.Right = B.Right; code = 1; }
  if (A.Bottom > B.Bottom) { A.Bottom = B.Bottom; code = 1; }
  // The relative tolerance makes a rectangle of zero width empty unless its
  // Left is 0.
  if (A.Left + std::abs(A.Left * 1e-14) > A.Right) return 0;
  if (A.Top + std::abs(A.Top * 1e-14) > A.Bottom) return 0;
  return code;
}

int32_t N_SubtractIRects(TN_IRArray& Rects, const TRect& A, const TRect& B) {
  // Lengthened only when short, so elements past the returned count keep old values. A is read
  // until the last strip is stored and must not be an element of Rects.
  if (Rects.Length() < 4) Rects.SetLength(4);
  TRect c = A;
  if (N_IntersectIRects(c, B) == 0) {
    Rects[0] = A;
    return 1;
  }
  int32_t n = 0;
  TRect* out = Rects.data();
  // Side strips take c's rows and the other two A's full width, so no pixel is covered twice. A =
  // 0..9 on both axes with B = 3..5 gives strips of 9, 12, 30 and 40 pixels: 91, which is 100 less
  // the 9 shared.
  if (A.Left < c.Left) out[n++] = {A.Left, c.Top, Sub(c.Left, 1), c.Bottom};
  if (c.Right < A.Right) out[n++] = {Add(c.Right, 1), c.Top, A.Right, c.Bottom};
  if (A.Top < c.Top) out[n++] = {A.Left, A.Top, A.Right, Sub(c.Top, 1)};
  if (c.Bottom < A.Bottom) out[n++] = {A.Left, Add(c.Bottom, 1), A.Right, A.Bottom};
  return n;
}

bool N_UniteFRects(TFRect& A, const TFRect& B) {
  if (A.Left == N_NotAFloat) {
    A = B;
    return true;
  }
  // Must come before the comparisons: the large negative marker in B.Left would win the minimum
  // and turn a real A into a not-set one.
  if (B.Left == N_NotAFloat) return false;
  bool changed = false;
  if (B.Left < A.Left) { A.Left = B.Left; changed = true; }
  if (B.Top < A.Top) { A.Top = B.Top; changed = true; }
  if (B.Right > A.Right) { A.Right = B.Right; changed = true; }
  if (B.Bottom > A.Bottom) { A.Bottom = B.Bottom; changed = true; }
  return changed;
}

bool N_IncludeDPointInFRect(TFRect& A, TDPoint P) {
  float x = float(P.X), y = float(P.Y);
  // The first point gives a rectangle of zero size, from which later points grow it.
  if (A.Left == N_NotAFloat) {
    A = {x, y, x, y};
    return true;
  }
  bool changed = false;
  if (A.Left > P.X) { A.Left = x; changed = true; }
  if (A.Top > P.Y) { A.Top = y; changed = true; }
  if (A.Right < P.X) { A.Right = x; changed = true; }
  if (A.Bottom < P.Y) { A.Bottom = y; changed = true; }
  return changed;
}

void N_ExtendFRectByDPoint(TFRect& A, TDPoint P) { N_IncludeDPointInFRect(A, P); }

// Looser than N_IntersectFRects: rectangles that share only the edge X = 5 overlap here, yet their
// intersection has zero width at a Left other than 0 and counts as empty.
bool N_FRectsOverlap(const TFRect& A, const TFRect& B) {
  return A.Right >= B.Left && A.Bottom >= B.Top && A.Left <= B.Right && A.Top <= B.Bottom;
}

// Each axis is swapped on its own. A zero-width rectangle with Left 5 and Right 4 counts as
// reversed and becomes 4..5, two pixels wide.
TRect N_NormalizeIRect(const TRect& R) {
  TRect r = R;
  if (r.Right < r.Left) std::swap(r.Left, r.Right);
  if (r.Bottom < r.Top) std::swap(r.Top, r.Bottom);
  return r;
}

TDRect N_NormalizeDRect(const TDRect& R) {
  TDRect r = R;
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  return r;
}

TRect N_PlaceIRectBySize(const TRect& R, int32_t W, int32_t H, bool Centre) {
  TRect r;
  if (Centre) {
    // R = 0..9 with W = 5 gives 4.5 - 2.5 = 2, so the result spans 2..6.
    r.Left = Round(Add(R.Left, R.Right) * 0.5 - W * 0.5);
    r.Top = Round(Add(R.Top, R.Bottom) * 0.5 - H * 0.5);
  } else {
    r.Left = R.Left;
    r.Top = R.Top;
  }
  r.Right = Sub(Add(r.Left, W), 1);
  r.Bottom = Sub(Add(r.Top, H), 1);
  return r;
}

void N_AdjustIRectInBounds(TRect& R, const TRect& B, int32_t S, double Aspect) {
  // The maximum is taken last, so S wins when B itself is smaller than S.
  int32_t w = std::max(std::min(N_IRectWidth(R), N_IRectWidth(B)), S);
  int32_t h = std::max(std::min(N_IRectHeight(R), N_IRectHeight(B)), S);
  // No aspect (0 or less) and an empty size leave the size as clamped.
  if (Aspect > 0 && w > 0 && h > 0) {
    if (double(h) / w > Aspect) {
      // Too tall: the height shrinks unless it already stands at the minimum S, when the width
      // grows instead. With w = 20, h = 10, S = 10 and aspect 0.25 the width becomes 40 rather
      // than the height 5.
      if (h == S) w = Round(h / Aspect); else h = Round(w * Aspect);
    } else {
      if (w == S) h = Round(w * Aspect); else w = Round(h / Aspect);
    }
  }
  TRect r;
  // The size must be final here, as the shift depends on it. With B.Right = 99, w = 20 and R.Left
  // = 90 the right edge would be 109, so Left moves to 80.
  if (Sub(Add(R.Left, w), 1) > B.Right) r.Left = Add(Sub(B.Right, w), 1);
  else if (R.Left < B.Left) r.Left = B.Left;
  else r.Left = R.Left;
  r.Right = Sub(Add(r.Left, w), 1);
  if (Sub(Add(R.Top, h), 1) > B.Bottom) r.Top = Add(Sub(B.Bottom, h), 1);
  else if (R.Top < B.Top) r.Top = B.Top;
  else r.Top = R.Top;
  r.Bottom = Sub(Add(r.Top, h), 1);
  R = r;
}

namespace {
// Shared body of the three size-by-aspect forms; Conv turns a computed
// coordinate into the point's field type (Round for integers).
template <class P, class Conv>
void AdjustSizeByAspect(uint8_t Mode, P S, P& NS, double A, Conv conv) {
  // S is a copy, so the caller may pass one variable as both the old and the new size.
  NS = S;
  if (A == 0 || Mode == 0) return;
  if (S.X == 0 || S.Y == 0) {
    NS.X = conv(100.0);
    NS.Y = conv(100 * A);
    return;
  }
  // With a0 the present ratio, (200, 100) at aspect 1 has a0 = 0.5: enlarge raises Y to 200,
  // shrink lowers X to 100. Scaling by a ratio of ratios needs no second look at the other side.
  auto enlarge = [&](P& ns, double a0) {
    if (a0 < A) ns.Y = conv(ns.Y * A / a0); else ns.X = conv(ns.X * a0 / A);
  };
  auto shrink = [&](P& ns, double a0) {
    if (a0 > A) ns.Y = conv(ns.Y * A / a0); else ns.X = conv(ns.X * a0 / A);
  };
  double a0 = std::abs(double(S.Y) / double(S.X));
  if (Mode == 1) {
    enlarge(NS, a0);
  } else if (Mode == 2) {
    shrink(NS, a0);
  } else {
    // (200, 100) at aspect 2 is first turned to (100, 200), which already fits; mode 2 would cut
    // it to (50, 100). The ratio is taken again below because the swap inverts it.
    if ((a0 >= 1 && A < 1) || (a0 <= 1 && A > 1)) {
      NS.X = S.Y;
      NS.Y = S.X;
    }
    shrink(NS, std::abs(double(NS.Y) / double(NS.X)));
  }
}
}  // namespace

void N_AdjustSizeByAspect(uint8_t Mode, TPoint Size, TPoint& NewSize, double Aspect) {
  AdjustSizeByAspect(Mode, Size, NewSize, Aspect, [](double v) { return Round(v); });
}
void N_AdjustFSizeByAspect(uint8_t Mode, TFPoint Size, TFPoint& NewSize, double Aspect) {
  AdjustSizeByAspect(Mode, Size, NewSize, Aspect, [](double v) { return float(v); });
}
void N_AdjustDSizeByAspect(uint8_t Mode, TDPoint Size, TDPoint& NewSize, double Aspect) {
  AdjustSizeByAspect(Mode, Size, NewSize, Aspect, [](double v) { return v; });
}

// Res is written only after R has been read for the last time, so both may be the same rectangle.
void N_FitIRectByAspect(const TRect& R, TRect& Res, double Aspect) {
  TPoint ns;
  N_AdjustSizeByAspect(2, N_IRectSize(R), ns, Aspect);
  Res = N_PlaceIRectBySize(R, ns.X, ns.Y, true);
}

// An exact match changes nothing, and modes other than 1 and 2 leave R alone, unlike in
// N_AdjustSizeByAspect.
void N_AdjustIRectByAspect(uint8_t Mode, TRect& R, double Aspect) {
  if (Mode == 0 || Aspect == 0) return;
  int32_t w = N_IRectWidth(R), h = N_IRectHeight(R);
  if (w == 0 || h == 0) return;
  double a0 = double(h) / w;
  if (Mode == 1) {
    if (a0 < Aspect) {
      int32_t nh = Round(w * Aspect);
      // Uses the old Top and Bottom, so it must precede the next line. Rows 0..10 with nh = 20
      // give Top = -5 and then Bottom = 14.
      R.Top = Round(Sub(Add(R.Top, R.Bottom), nh) * 0.5);
      R.Bottom = Sub(Add(R.Top, nh), 1);
    } else if (a0 > Aspect) {
      int32_t nw = Round(h / Aspect);
      R.Left = Round(Sub(Add(R.Left, R.Right), nw) * 0.5);
      R.Right = Sub(Add(R.Left, nw), 1);
    }
  } else if (Mode == 2) {
    if (a0 < Aspect) R.Right = Sub(Add(R.Left, Round(h / Aspect)), 1);
    else if (a0 > Aspect) R.Bottom = Sub(Add(R.Top, Round(w * Aspect)), 1);
  }
}

void N_AdjustFRectByAspect(uint8_t Mode, TFRect& R, double Aspect) {
  if (Mode == 0 || Aspect == 0) return;
  double w = N_FRectWidth(R), h = N_FRectHeight(R);
  if (w == 0 || h == 0) return;
  double a0 = h / w;
  if (Mode == 1) {
    if (a0 < Aspect) {
      double nh = w * Aspect;
      R.Top = float((double(R.Top) + R.Bottom - nh) * 0.5);
      // Measured from the Top just stored, after its rounding to single, so the height stays as
      // close to nh as a float allows.
      R.Bottom = float(R.Top + nh);
    } else if (a0 > Aspect) {
      double nw = h / Aspect;
      R.Left = float((double(R.Left) + R.Right - nw) * 0.5);
      R.Right = float(R.Left + nw);
    }
  } else if (Mode == 2) {
    if (a0 < Aspect) R.Right = float(R.Left + h / Aspect);
    else if (a0 > Aspect) R.Bottom = float(R.Top + w * Aspect);
  }
}

void N_IRectToRingIPoints(TN_IPArray& Ring, const TRect& R) {
  if (Ring.Length() < 5) Ring.SetLength(5);
  // Fetched after SetLength, which may move the storage.
  TPoint* p = Ring.data();
  p[0] = {R.Left, R.Top};
  p[1] = {R.Right, R.Top};
  p[2] = {R.Right, R.Bottom};
  p[3] = {R.Left, R.Bottom};
  p[4] = {R.Left, R.Top};
}
