// The drawing context's size conversions: sizes with units to destination
// pixels (rounded with carried remainders, or unrounded) and the layout of
// rows of equal cells. Legends, axes, tables and panels call them.
#include <cmath>

#include "draw/context.h"
#include "geom/checked_math.h"

namespace {
// Pixels of V in Unit (percent of Base); 0 for the units without a conversion.
double UnitPixels(const TN_GlobCont& G, uint8_t Unit, double Base, double V) {
  switch (Unit) {
    // Without a destination canvas one LSU counts as one pixel. The millimetre case below uses the
    // X coefficient for vertical sizes as well, since no axis is passed in.
    case N_msuLSU: return V * (G.DstOCanv ? G.DstOCanv->ShiftLSUPix : 1.0);
    case N_msuMM: return V * G.mmPixCoefX;
    case N_msuPixels: return V;
    case N_msuPercents: return V * Base * 0.01;
    default: return 0;
  }
}
}  // namespace

int32_t TN_GlobCont::SizeToPix(uint8_t Unit, float* Rem, float Value) {
  // Units beyond per cent give 0 and leave the carried remainder as it was.
  if (Unit > N_msuPercents) return 0;
  const double p = UnitPixels(*this, Unit, PercentBase, Value);
  if (!Rem) return ngeom::Round(p);
  // The remainder carries the rounding error into the next size of a row, so a long row does not
  // drift. With Rem 0.4 and a size of 2.3 pixels, q is 2.7, the result is 3 and Rem becomes -0.3.
  const double q = p + double(*Rem);
  const int32_t r = ngeom::Round(q);
  *Rem = float(q - r);
  return r;
}

TPoint TN_GlobCont::SizeToPixPoint(const TN_MPointSize& S, float* Rem) {
  const float saved = PercentBase;
  // A nonzero axis base replaces the shared PercentBase for one conversion. It is put back before
  // Y is handled, so a zero PercentBaseY falls back to the shared base and not to the X one.
  if (PercentBaseX != 0) PercentBase = PercentBaseX;
  const int32_t x = SizeToPix(S.UnitX, Rem, S.X);
  PercentBase = saved;
  if (PercentBaseY != 0) PercentBase = PercentBaseY;
  const int32_t y = SizeToPix(S.UnitY, Rem ? Rem + 1 : nullptr, S.Y);
  PercentBase = saved;
  return {x, y};
}

TRect TN_GlobCont::SizeToPixRect(const TN_MRectSize& S, float* Rem) {
  auto at = [Rem](int i) { return Rem ? Rem + i : nullptr; };
  return {SizeToPix(S.UnitLeft, at(0), S.Left), SizeToPix(S.UnitTop, at(1), S.Top),
          SizeToPix(S.UnitRight, at(2), S.Right), SizeToPix(S.UnitBottom, at(3), S.Bottom)};
}

float TN_GlobCont::SizeToFPix(uint8_t Unit, float Base, float Value) const {
  return float(UnitPixels(*this, Unit, Base, Value));
}

TFPoint TN_GlobCont::SizeToFPixPoint(const TN_MPointSize& S, TFPoint Bases) const {
  return {SizeToFPix(S.UnitX, Bases.X, S.X), SizeToFPix(S.UnitY, Bases.Y, S.Y)};
}

double TN_GlobCont::SizeToDPix(uint8_t Unit, float Value) const {
  return UnitPixels(*this, Unit, PercentBase, Value);
}

void TN_GlobCont::DistributeCells(int32_t N, int32_t L, TN_IPArray& Cells, const TN_CellsDistrParams& P) {
  if (N <= 0) return;
  // Per cent margins, cell sizes and gaps below are taken of L. The new base stays set after the
  // call.
  PercentBase = float(L);
  const int32_t b = SizeToPix(P.Margins.UnitX, nullptr, P.Margins.X);
  const int32_t c = SizeToPix(P.Margins.UnitY, nullptr, P.Margins.Y);
  const double D = double(L) - b - c;
  double f, g;
  if (P.CellSize.Value != 0) {
    f = SizeToDPix(P.CellSize.Unit, P.CellSize.Value);
    g = P.Gap.Unit == N_msuPercents ? P.Gap.Value * f * 0.01 : SizeToDPix(P.Gap.Unit, P.Gap.Value);
  } else if (P.Gap.Unit == N_msuPercents) {
    // Solves N cells plus N - 1 gaps for the cell size. With D = 430, N = 4 and a gap of 10 per
    // cent, f = 430 / 4.3 = 100 and g = 10, and 4 * 100 + 3 * 10 fills 430.
    f = D / (P.Gap.Value * (N - 1) * 0.01 + N);
    g = P.Gap.Value * f * 0.01;
  } else {
    g = SizeToDPix(P.Gap.Unit, P.Gap.Value);
    f = (D - (N - 1) * g) / N;
  }
  if (P.Flags & N_cdfWholePixels) {
    const double ff = std::trunc(f), fg = std::trunc(g);
    // If the two dropped fractions make up a whole pixel, the cell gets it. For example, f = 10.6
    // and g = 2.5 become 11 and 2, which keeps the pitch near 13.1.
    const bool carry = (f - ff) + (g - fg) >= 1.0;
    f = ff + (carry ? 1 : 0);
    g = fg;
    if (f == 0) f = 1;
  }
  int32_t h = 0;
  if (P.Flags & N_cdfCentre) {
    // E is N whole pitches. With D = 500, f = 100, g = 10 and N = 4 it is 440, so the cells shift
    // by 30. Cells that do not fit keep shift 0.
    const int32_t E = ngeom::Round(N * (f + g));
    if (D - E > 0) h = ngeom::Round((D - E) * 0.5);
  }
  // The array only grows, so a caller must use its own N and not the array's length.
  if (Cells.Length() < N) Cells.SetLength(N);
  for (int32_t i = 0; i < N; ++i) {
    const int32_t first = ngeom::Add(ngeom::Round((f + g) * i + b), h);
    Cells[i] = {first, ngeom::Round(first + f - 1)};
  }
}
