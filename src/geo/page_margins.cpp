// Margins and the printer's page rectangle.
#include "geo/page_margins.h"

#include "geom/checked_math.h"
#include "geom/rectangles.h"

namespace {
// One axis: near and far margins for page size S and content C.
void PlaceAxis(double Near, double Far, double S, double C, uint8_t Mode, double& NewNear, double& NewFar) {
  if (Mode == 1) {
    // c is the middle of the old inner area, and C is centred on it. With Near 20, Far 10, S 210
    // and C 100, c is 110 and the new margins are 60 and 50.
    const double c = (Near + S - Far) / 2;
    NewNear = c - C / 2;
    NewFar = S - (c + C / 2);
  } else if (Mode == 2) {
    // The near margin takes up the difference and turns negative when C does not fit: S 210, Far
    // 10 and C 205 give -5.
    NewFar = Far;
    NewNear = S - NewFar - C;
  } else {
    NewNear = Near;
    NewFar = S - NewNear - C;
  }
}
}  // namespace

TDPoint N_CalcInnerSize(const TDRect& M, TDPoint S) {
  return {S.X - M.Left - M.Right, S.Y - M.Top - M.Bottom};
}

TDRect N_CalcMargins(const TDRect& M, TDPoint S, TDPoint C, uint8_t HMode, uint8_t VMode) {
  TDRect R;
  PlaceAxis(M.Left, M.Right, S.X, C.X, HMode, R.Left, R.Right);
  PlaceAxis(M.Top, M.Bottom, S.Y, C.Y, VMode, R.Top, R.Bottom);
  return R;
}

TDRect N_CalcMarginsByAspect(const TDRect& M, TDPoint S, uint8_t HMode, double A, uint8_t VMode) {
  TDPoint C;
  N_AdjustDSizeByAspect(2, N_CalcInnerSize(M, S), C, A);
  return N_CalcMargins(M, S, C, HMode, VMode);
}

void N_CalcPrinterPixRect(const PrinterCaps& Caps, const TDRect& M, TRect& R) {
  using ngeom::Round;
  using ngeom::Sub;
  const double px = Caps.LogPixelsX / 25.4, py = Caps.LogPixelsY / 25.4;
  const int32_t W = Caps.HorzRes, H = Caps.VertRes;
  R = {0, 0, W - 1, H - 1};
  const int32_t PW = Caps.PhysicalWidth, PH = Caps.PhysicalHeight;
  const int32_t OX = Caps.PhysicalOffsetX, OY = Caps.PhysicalOffsetY;
  // Margins start at the paper's edge but R starts at the printable area, so the offset comes off:
  // 10 mm at 254 dpi is 100 pixels, and OX 30 leaves 70.
  R.Left = ngeom::Add(R.Left, Sub(Round(M.Left * px), OX));
  R.Top = ngeom::Add(R.Top, Sub(Round(M.Top * py), OY));
  // PW - OX - W is the unprintable strip on the far side.
  R.Right = Sub(R.Right, Sub(Round(M.Right * px), Sub(Sub(PW, OX), W)));
  R.Bottom = Sub(R.Bottom, Sub(Round(M.Bottom * py), Sub(Sub(PH, OY), H)));
}
