// Text operations of the offscreen canvas: string sizes, the placement of a
// string by a string-position record, strings at pixel and user points and
// along a polyline, and the size texts ("10mm", "50%", "12px") in LSU.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>

#include "base/timers.h"
#include "draw/canvas.h"
#include "geo/shapes.h"
#include "geom/envelopes.h"
#include "platform/exceptions.h"

// Measures, places and draws text on the canvas's device, and turns size texts into LSU numbers.
// Offsets in LSU become pixels through ShiftLSUPix, while user points go through the U2P
// transform. DrawUserString measures and aligns, then hands over to DrawPixString, which also logs
// the touched area when RecordRects is on. CurFontHandle keeps the font chosen through SelectFont,
// and fontsToFree_ holds handles whose deletion failed, to be tried again at the next SelectFont.
int32_t TN_OCanvas::SelectFont(int32_t H) {
  const int32_t old = Device().SelectFont(H);
  CurFontHandle = H;
  if (!fontsToFree_.empty()) {
    std::vector<int32_t> waiting;
    // Emptied by the swap before the loop, because ReleaseFont pushes a handle that still cannot
    // be deleted back onto fontsToFree_; looping over the member itself would invalidate the
    // iterators.
    waiting.swap(fontsToFree_);
    for (int32_t f : waiting) ReleaseFont(f);
  }
  return old;
}

void TN_OCanvas::ReleaseFont(int32_t H) {
  if (H == 0) return;
  LOGFONT f;
  // A handle for which GetFont fails is neither deleted nor queued, so it is not retried for ever.
  if (Device().GetFont(H, f) && !Device().DeleteFont(H)) fontsToFree_.push_back(H);
}

TPoint TN_OCanvas::GetStringSize(std::string_view S) {
  if (S.empty()) return {0, 0};
  return Device().TextExtent(S);
}

TFPoint TN_OCanvas::CalcStringPos(std::string_view S, const TN_StrPosParams* R) {
  if (!R || S.empty()) return {0, 0};
  const double k = ShiftLSUPix;
  if (R->SPShiftX == 0 && R->SPShiftY == 0) return {float(R->SPPosX * k), float(R->SPPosY * k)};
  const TPoint e = GetStringSize(S);
  // The shifts are per cent of the text size: for an 80 by 20 text, SPShiftX 50 and SPShiftY 100
  // move the start 40 pixels left and 20 up.
  const double sx = e.X * double(R->SPShiftX) / 100, sy = e.Y * double(R->SPShiftY) / 100;
  if (R->SPAngle == 0) return {float(R->SPPosX * k - sx), float(R->SPPosY * k - sy)};
  const double a = R->SPAngle * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  // The shift turns with the text: y grows downwards, so the text runs along (c, -s) and its
  // height along (s, c). At 90 degrees an sx of 40 moves the start 40 pixels down.
  return {float(R->SPPosX * k - sx * c - sy * s), float(R->SPPosY * k + sx * s - sy * c)};
}

TFRect TN_OCanvas::CalcStringRect(std::string_view S, TFPoint B, TN_StrPosParams* R, TFPoint* Corner) {
  if (!R || S.empty()) return {0, 0, 0, 0};
  const TPoint e = GetStringSize(S);
  const double w = e.X, h = e.Y, k = ShiftLSUPix;
  const double bx = R->SPPosX * k + B.X, by = R->SPPosY * k + B.Y;
  if (R->SPAngle == 0) {
    const double px = bx - w * R->SPShiftX / 100, py = by - h * R->SPShiftY / 100;
    if (Corner) *Corner = {float(px), float(py)};
    // Right and bottom are inclusive here: a text 100 pixels wide starting at 150 ends at 249.
    return {float(px), float(py), float(px + w - 1), float(py + h - 1)};
  }
  const double a = R->SPAngle * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  const double px = bx - w * c * R->SPShiftX / 100 - h * s * R->SPShiftY / 100;
  const double py = by + w * s * R->SPShiftX / 100 - h * c * R->SPShiftY / 100;
  if (Corner) *Corner = {float(px), float(py)};
  // This changes the caller's record: -90 becomes 270. Only one turn is added, so -450 becomes
  // -90.
  if (R->SPAngle < 0) R->SPAngle += 360;
  const double xs[4] = {px, px + w * c, px + h * s, px + w * c + h * s};
  const double ys[4] = {py, py - w * s, py + h * c, py - w * s + h * c};
  // Grows a box around the four turned corners. At 90 degrees a 100 by 20 text with its corner at
  // (190, 150) covers x 190 to 210 and y 50 to 150.
  TFRect r{float(xs[0]), float(ys[0]), float(xs[0]), float(ys[0])};
  for (int i = 1; i < 4; ++i) {
    r.Left = std::min(r.Left, float(xs[i]));
    r.Right = std::max(r.Right, float(xs[i]));
    r.Top = std::min(r.Top, float(ys[i]));
    r.Bottom = std::max(r.Bottom, float(ys[i]));
  }
  return r;
}

TRect TN_OCanvas::CalcShiftedPixRect(const TRect& A, const TFRect& O) const {
  auto sh = [this](int32_t v, float o) { return p3::CheckedAdd32(v, ngeom::Round(o * ShiftLSUPix)); };
  return {sh(A.Left, O.Left), sh(A.Top, O.Top), sh(A.Right, O.Right), sh(A.Bottom, O.Bottom)};
}

void TN_OCanvas::DrawPixString(TPoint P, std::string_view S) {
  if (S.empty()) return;
  Device().TextOut(P.X, P.Y, S);
  if (RecordRects) {
    const TPoint e = Device().TextExtent(S);
    N_AddIRect(ChangedRects, NumChangedRects, {P.X - 2, P.Y - 2, P.X + e.X + 2, P.Y + e.Y + 2});
  }
}

void TN_OCanvas::DrawUserString(TDPoint U, TFPoint Shift, TFPoint Align, std::string_view S) {
  TPoint p = N_AffConvDPToIP(U2P, U);
  p.X = p3::CheckedAdd32(p.X, ngeom::Round(Shift.X * ShiftLSUPix));
  p.Y = p3::CheckedAdd32(p.Y, ngeom::Round(Shift.Y * ShiftLSUPix));
  const TPoint e = GetStringSize(S);
  // Align is a fraction of the text size, not per cent as in the position record: (0.5, 1) puts an
  // 80 by 16 text for point (300, 200) at (260, 184).
  p.X = p3::CheckedSub32(p.X, ngeom::Round(e.X * double(Align.X)));
  p.Y = p3::CheckedSub32(p.Y, ngeom::Round(e.Y * double(Align.Y)));
  // Set for an empty string too, as a rectangle without extent, although DrawPixString then draws
  // nothing.
  LastStrRect = {p.X, p.Y, p3::CheckedAdd32(p.X, e.X), p3::CheckedAdd32(p.Y, e.Y)};
  DrawPixString(p, S);
}

void TN_OCanvas::DrawUserStringAlongLine(const TDPoint* P, int32_t N, std::string_view S) {
  if (S.empty() || N < 1) return;
  TN_CPUTimer2* t = N_DrawTimers;
  if (t) t->InitTimers(3);
  if (t) t->Start(0);
  TN_DPArray pos;
  TN_DArray ang;
  const int32_t n = int32_t(S.size());
  // Asks for one position and one angle per byte of S, which the loop below uses by index.
  N_ResampleSmoothLine(P, N, n, pos, ang);
  if (t) t->Stop(0);
  LOGFONT lf;
  Device().GetFont(CurFontHandle, lf);
  const int32_t original = CurFontHandle;
  int32_t last = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (t) t->Start(1);
    const TPoint p = N_AffConvDPToIP(U2P, pos[i]);
    // lfEscapement counts tenths of a degree, so 12.5 degrees is stored as 125.
    lf.lfEscapement = ngeom::Round(ang[i] * 10);
    const int32_t h = Device().CreateFont(lf);
    P3_ASSERT(h > 0, "Bad Handle");
    // Goes to the device directly, so CurFontHandle keeps the caller's font. The new font is
    // selected before the previous one is deleted, since a font still in use cannot be deleted.
    const int32_t prev = Device().SelectFont(h);
    if (last != 0) {
      P3_ASSERT(prev == last, "Bad Handle");
      P3_ASSERT(Device().DeleteFont(last), "Bad Handle");
    }
    last = h;
    if (t) t->Stop(1);
    if (t) t->Start(2);
    Device().TextOut(p.X, p.Y, S.substr(size_t(i), 1));
    if (t) t->Stop(2);
  }
  P3_ASSERT(Device().SelectFont(original) == last, "Bad Handle");
  P3_ASSERT(Device().DeleteFont(last), "Bad Handle");
}

float N_SizeStrToLSU(const TN_OCanvas& C, std::string_view T, float B) {
  while (!T.empty() && uint8_t(T.front()) <= ' ') T.remove_prefix(1);
  while (!T.empty() && uint8_t(T.back()) <= ' ') T.remove_suffix(1);
  // An empty text or an unknown unit yields the default B; for "%" B is also the base, so "50%"
  // with B 40 gives 20.
  if (T.empty()) return B;
  // The leading number: up to the first blank, digits before the unit letters.
  auto number = [&] {
    std::string_view tok = T.substr(0, T.find(' '));
    double v = 0;
    const char* b = tok.data();
    // std::from_chars accepts no leading plus sign. When it finds no number v stays 0, so a lone
    // "%" gives 0.
    if (!tok.empty() && *b == '+') ++b;
    std::from_chars(b, tok.data() + tok.size(), v);
    return v;
  };
  if (T.back() == '%') return float(B * number() / 100);
  if (T.size() <= 2) return B;
  const char u0 = char(std::toupper(uint8_t(T[T.size() - 2]))), u1 = char(std::toupper(uint8_t(T.back())));
  if (u0 == 'M' && u1 == 'M') return float(number() * 72 / 25.4);
  if (u0 == 'P' && u1 == 'X') return float(number() / C.LineLSUPix);
  return B;
}
