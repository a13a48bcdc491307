// Gap sharing between laid-out items, picture size completion (72 DPI and
// 100 mm stand in for what is missing) and the export-parameter overlays.
#include "base/layout_sizes.h"

#include <cmath>

#include "platform/exceptions.h"

// Shares free length among laid-out items, completes a picture's pixel, millimetre and DPI sizes
// from whichever are given, and overlays export parameters on defaults. The three jobs are
// independent and keep no state between calls. Here the mode picks the gap count: modes up to 2
// put space only before item 0, mode 3 shares it among the N-1 inner gaps, and higher modes divide
// by N+1.
int32_t N_GetGapSize(const TN_GapParams& AParams, int32_t AGapIndex) {
  const int32_t L = AParams.FreeLength, N = AParams.ItemCount, i = AGapIndex, mode = AParams.Mode;
  if (L <= 0 || N <= 0 || i >= N || i < 0) return 0;
  if (i == 0) {
    switch (mode) {
      case 1: return L / 2;
      case 2: return L;
      case 4: return L / (N + 1);
      default: return 0;
    }
  }
  if (mode <= 2) return 0;
  int64_t G = mode == 3 ? int64_t(N) - 1 : int64_t(N) + 1;
  if (G <= 0) return 0;
  int64_t Q = L / G, R = L % G;
  if (R == 0) return int32_t(Q);
  // The R units left over go to gaps spread evenly over the G gaps.
  int64_t k = int64_t(std::floor(double(R) * (double(i) + 0.99999) / double(G)));
  // Half the spacing between widened gaps, which moves them away from the start of the row.
  int64_t s = int64_t(std::floor(double(G) * 0.5 / double(R)));
  int64_t sel = int64_t(std::floor(double(k) * double(G) / double(R)));
  // For mode 3, length 10 and 5 items, G is 4, Q is 2, R is 2 and s is 1: gaps 1 to 4 become 3, 2,
  // 3, 2, which adds up to 10.
  return int32_t(i - s == sel ? Q + 1 : Q);
}

namespace {
int32_t RoundToInt(double v) {
  double r = std::nearbyint(v);
  // Written as a negated range test so that NaN, which fails every comparison, raises the error
  // too.
  if (!(r >= double(INT32_MIN) && r <= double(INT32_MAX))) throw p3::ERangeError();
  return int32_t(r);
}
}  // namespace

void N_CalcPixMmDPI(TPoint& APixels, TFPoint& AMillimetres, TFPoint& ADPI) {
  double resX = ADPI.X != 0 ? ADPI.X : 72.0;
  double resY = ADPI.Y != 0 ? ADPI.Y : 72.0;
  // The order matters: pixels first, then millimetres, and resolution last because it needs both.
  // With nothing given, 100 mm at 72 DPI makes 283 pixels, and the resolution then becomes about
  // 71.88, matching the rounded pixels.
  if (APixels.X == 0) {
    if (AMillimetres.X == 0) AMillimetres.X = 100;
    if (AMillimetres.Y == 0) AMillimetres.Y = 100;
    APixels.X = RoundToInt(double(AMillimetres.X) * resX / 25.4);
    APixels.Y = RoundToInt(double(AMillimetres.Y) * resY / 25.4);
  }
  // Derived sizes are whole millimetres: 800 pixels at 72 DPI give 282, while a single pixel gives
  // 0.
  if (AMillimetres.X == 0) {
    AMillimetres.X = float(RoundToInt(double(APixels.X) * 25.4 / resX));
    AMillimetres.Y = float(RoundToInt(double(APixels.Y) * 25.4 / resY));
  }
  // A millimetre size of 0 leaves no resolution to derive: the stand-in
  // resolution is kept instead of dividing by zero.
  if (ADPI.X == 0) ADPI.X = AMillimetres.X != 0 ? float(double(APixels.X) * 25.4 / AMillimetres.X) : float(resX);
  if (ADPI.Y == 0) ADPI.Y = AMillimetres.Y != 0 ? float(double(APixels.Y) * 25.4 / AMillimetres.Y) : float(resY);
}

void N_CopyImageFileParFields(const TN_ImageFilePar& ASrc, TN_ImageFilePar& ADst) {
  // A field is copied only when it differs from its "not set" value, so a source cannot reset a
  // field of ADst to that value.
  if (ASrc.IFPFormat != N_fmtOther) ADst.IFPFormat = ASrc.IFPFormat;
  if (ASrc.IFPPixFmt != 0) ADst.IFPPixFmt = ASrc.IFPPixFmt;
  // Element 0 decides for the whole group, and the pixel rectangle goes along with the pixel size.
  if (ASrc.IFPSizePix[0] != 0) {
    ADst.IFPSizePix[0] = ASrc.IFPSizePix[0];
    ADst.IFPSizePix[1] = ASrc.IFPSizePix[1];
    for (int i = 0; i < 4; ++i) ADst.IFPPixRect[i] = ASrc.IFPPixRect[i];
  }
  if (ASrc.IFPSizeMm[0] != 0) {
    ADst.IFPSizeMm[0] = ASrc.IFPSizeMm[0];
    ADst.IFPSizeMm[1] = ASrc.IFPSizeMm[1];
  }
  if (ASrc.IFPResDPI[0] != 0) {
    ADst.IFPResDPI[0] = ASrc.IFPResDPI[0];
    ADst.IFPResDPI[1] = ASrc.IFPResDPI[1];
  }
  // Not set is -1 here, so a colour of 0 is copied.
  if (ASrc.IFPTranspColor != -1) ADst.IFPTranspColor = ASrc.IFPTranspColor;
  if (ASrc.IFPJPEGQuality != 0) ADst.IFPJPEGQuality = ASrc.IFPJPEGQuality;
  if (ASrc.IFPExpFlags != 0) ADst.IFPExpFlags = ASrc.IFPExpFlags;
}

void N_CopyTextFileParFields(const TN_TextFilePar& ASrc, TN_TextFilePar& ADst) {
  // Same overlay rule, with 0 and the empty text meaning not set.
  if (ASrc.TFPLineWidth != 0) ADst.TFPLineWidth = ASrc.TFPLineWidth;
  if (ASrc.TFPMode != 0) ADst.TFPMode = ASrc.TFPMode;
  if (!ASrc.TFPText1.empty()) ADst.TFPText1 = ASrc.TFPText1;
  if (!ASrc.TFPText2.empty()) ADst.TFPText2 = ASrc.TFPText2;
  if (ASrc.TFPValue != 0) ADst.TFPValue = ASrc.TFPValue;
  if (!ASrc.TFPText3.empty()) ADst.TFPText3 = ASrc.TFPText3;
}
