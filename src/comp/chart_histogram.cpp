// The linear histogram (groups of bars side by side or stacked along the
// category axis of its own 2D space, element styles with bands, decoration
// strings) and the pie chart with its side, merged small sectors and label
// points (see chart_components.h).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>

#include "base/colors.h"
#include "comp/chart_components.h"
#include "draw/array_utils.h"
#include "draw/context.h"
#include "draw/shape_drawing.h"
#include "geom/checked_math.h"
#include "geom/points.h"
#include "platform/scope_exit.h"

// Turns matrices and lists of numbers into bars and pie sectors, and keeps the drawn geometry in
// public vectors for other components. Each BeforeAction clears its results, lays out from the
// current params and CompIntPixRect, then draws through GCont. The histogram parses its decoration
// strings, sets its category range in pixels and computes the affine coefficients before placing
// any bar; DrawBar or DrawDecor then paints each bar. The pie turns values into angles, optionally
// sorts them, and gathers those below the minimum angle into one last sector. Both take colours
// cyclically.
const TN_UDClassRef TN_UD2DLinHist::ClassRef = {"TN_UD2DLinHist", &TN_UD2DLinHist::NewInstance};
const TN_UDClassRef TN_UDPieChart::ClassRef = {"TN_UDPieChart", &TN_UDPieChart::NewInstance};

namespace {

// Marks a group or bar without a rectangle, so readers of LHGroupRects and LHBarRects must test
// for N_NotAFloat before using an entry.
constexpr TFRect HistNotSetRect{N_NotAFloat, N_NotAFloat, N_NotAFloat, N_NotAFloat};

// Element I of an array taken cyclically; nullptr for a missing or empty array.
template <class T>
const T* Cyclic(const TK_RArray* A, int64_t I) {
  const int32_t N = TK_RArray::ALength(A);
  // A negative index counts as missing, so callers get nullptr or their default instead of a
  // negative remainder.
  if (N <= 0 || I < 0) return nullptr;
  return static_cast<const T*>(A->ElemPtr(int32_t(I % N)));
}
template <class T>
T CyclicOr(const TK_RArray* A, int64_t I, T Default) {
  const T* P = Cyclic<T>(A, I);
  return P ? *P : Default;
}

TRect RoundRect(const TFRect& F) {
  return {ngeom::Round(F.Left), ngeom::Round(F.Top), ngeom::Round(F.Right), ngeom::Round(F.Bottom)};
}

TFRect ToFRect(const TDRect& D) {
  return {float(D.Left), float(D.Top), float(D.Right), float(D.Bottom)};
}

// The component as a visual component of the run, else nullptr.
TN_UDCompVis* RunVisual(TN_UDCompBase* C) {
  if (!C || !(C->CompKindFlags & N_ckfVisual)) return nullptr;
  return dynamic_cast<TN_UDCompVis*>(C);
}

}  // namespace

// ---------------------------------------------------------------- histogram

TN_UD2DLinHist::TN_UD2DLinHist() {
  // Replaces only the class code bits, so the other flags set by the base constructors survive.
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UD2DLinHistCI) | N_CompClassBit;
  ImgInd = 56;
}

TN_C2DLinHist* TN_UD2DLinHist::GetStaticCLinHist() const {
  TN_R2DLinHist* P = GetStaticParams();
  return P ? &P->C2DLinHist : nullptr;
}
TN_C2DLinHist* TN_UD2DLinHist::GetCurCLinHist() const {
  TN_R2DLinHist* P = GetCurParams();
  return P ? &P->C2DLinHist : nullptr;
}

void TN_UD2DLinHist::SetDefParams() {
  // The base fills the visual and 2D space parts first; the histogram then adds a one-element
  // style array, from which DrawBar takes the border.
  TN_UD2DSpace::SetDefParams();
  TN_C2DLinHist* H = GetStaticCLinHist();
  if (!H) return;
  TK_RArray* S = K_RCreateByTypeName("TN_C2DLHStyle", 1, 1);
  N_InitC2DLHStyleElems(S, 0, 1);
  K_PutRArrayAt(H->LHStyle.Raw, S);
}

// The rectangle a decoration covers: the bar's or group's own extent along the category axis, and
// the full extent of the component (1), parent (2) or grandparent (3) across it. If an ancestor is
// not visual, the nearest one found is used.
TRect TN_UD2DLinHist::BandRect(int32_t Kind, const TRect& Own) const {
  TRect R = CompIntPixRect;
  TN_UDCompVis* Parent = RunVisual(ParentComp);
  if (Kind >= 2 && Parent) {
    R = Parent->CompIntPixRect;
    if (Kind == 3)
      if (TN_UDCompVis* Grand = RunVisual(Parent->ParentComp)) R = Grand->CompIntPixRect;
  }
  const TN_C2DSpace* S = GetCurC2DSpace();
  // With swapped axes the categories run vertically, so Top and Bottom come from the bar;
  // otherwise Left and Right do.
  if (S && S->DSSwapXY == 1) {
    R.Top = Own.Top;
    R.Bottom = Own.Bottom;
  } else {
    R.Left = Own.Left;
    R.Right = Own.Right;
  }
  return R;
}

// Draws the tokens of one decoration string that belong to Phase, in string order. An index
// outside Decors, such as the default -1, draws nothing. Decors must already be parsed for this
// run.
void TN_UD2DLinHist::DrawDecor(const TFRect& FR, int32_t StrInd, uint8_t Phase, int32_t Color) {
  if (StrInd < 0 || size_t(StrInd) >= Decors.size()) return;
  const TN_C2DLinHist* H = GetCurCLinHist();
  const TK_RArray* Attrs = H->LHBandAttrs.Get();
  const TRect Own = RoundRect(FR);
  for (const Decor& D : Decors[size_t(StrInd)]) {
    if (D.Phase != Phase) continue;
    if (D.Attr >= TK_RArray::ALength(Attrs)) return;  // a digit past the records ends the call
    const auto* A = static_cast<const TN_LHBandAttr*>(Attrs->ElemPtr(D.Attr));
    if (A->BAKind == 4) continue;
    const TRect Band = A->BAKind == 0 ? Own : BandRect(A->BAKind, Own);
    TRect Content;
    // -2 means that no colour was chosen for this item, so the default decoration colour is passed
    // on.
    GCont->DrawOneCPanel(A->BAPanel, Band, Content, Color == -2 ? N_DefBandColor : Color);
  }
}

// Draws one bar whose limits are already ordered and clipped to the value range. G is the group, B
// the bar in it and K the element index in the matrix. Any style band is painted first so that the
// bar lies over it.
void TN_UD2DLinHist::DrawBar(const TN_C2DLinHist& H, int32_t G, int32_t B, int32_t K, int32_t NCols, double Lo,
                             double Hi, double X0, double X1) {
  const TK_RArray* Colors = H.LHColors.Get();
  // Picks the index into LHColors: the group in mode 1, the matrix element in mode 2, otherwise
  // the bar, which gives equal bars of different groups the same colour.
  const int32_t Num = H.LHColorMode == 1 ? G : H.LHColorMode == 2 ? K : B;
  int32_t Fill = CyclicOr<int32_t>(Colors, Num, N_DefFillColor);
  TN_C2DLHStyle Style{0, -1, 0, 1, 0, {}, {}};
  // Without an LHStyle element the literal above stays in force; of this style only the border
  // width and colour are used here.
  if (const auto* S0 = static_cast<const TN_C2DLHStyle*>(TK_RArray::ElemPtr(H.LHStyle.Get(), 0))) Style = *S0;
  const TK_RArray* Styles = H.LHStyles.Get();
  const TK_RArray* Inds = H.LHStyleInds.Get();
  const TDRect Bar = N_AffConv6DRect(DSUToPixCoefs, TDRect{X0, Lo, X1, Hi});
  const TRect BarPix{ngeom::Round(Bar.Left), ngeom::Round(Bar.Top), ngeom::Round(Bar.Right), ngeom::Round(Bar.Bottom)};
  if (TK_RArray::ALength(Styles) > 0 && TK_RArray::ALength(Inds) > 0) {
    int64_t Ind = -1;
    if (H.LHStyleIndMode == 1)
      Ind = B;
    else if (H.LHStyleIndMode == 2)
      Ind = G;
    else if (H.LHStyleIndMode == 3)
      Ind = int64_t(G) * NCols + B;
    // Style indices are not cyclic: an element past the end of LHStyleInds, or a mode other than 1
    // to 3, gets no band.
    if (Ind >= 0 && Ind < TK_RArray::ALength(Inds)) {
      const uint8_t s = *static_cast<const uint8_t*>(Inds->ElemPtr(int32_t(Ind)));
      if (s > 0) {
        // Indices count from 1, with 0 for no style, and wrap over the styles: with two styles,
        // index 3 gives (3 - 1) % 2 = 0, the first one.
        const auto& S = *static_cast<const TN_C2DLHStyle*>(Styles->ElemPtr((s - 1) % Styles->ALength()));
        TRect Band = CompIntPixRect;
        TN_UDCompVis* Parent = RunVisual(ParentComp);
        if ((S.LHSFlags & 6) && Parent) {
          Band = Parent->CompIntPixRect;
          if (S.LHSFlags & 4)
            if (TN_UDCompVis* Grand = RunVisual(Parent->ParentComp)) Band = Grand->CompIntPixRect;
        }
        const TN_C2DSpace* Sp = GetCurC2DSpace();
        // The band keeps the bar's width along the category axis and spans the chosen component
        // across it.
        if (Sp->DSSwapXY == 0) {
          Band.Left = BarPix.Left;
          Band.Right = BarPix.Right;
        } else {
          Band.Top = BarPix.Top;
          Band.Bottom = BarPix.Bottom;
        }
        Band = GCont->DstOCanv ? GCont->DstOCanv->CalcShiftedPixRect(Band, S.LHSBandShifts) : Band;
        TRect Content;
        GCont->DrawCPanel(S.LHSPanel.Get(), Band, Content);
        // A style's fill colour replaces the bar's unless it is -1; colours chosen per element
        // (mode 2) take precedence over it.
        if (H.LHColorMode != 2 && S.LHSFillColor != -1) Fill = S.LHSFillColor;
      }
    }
  }
  GCont->DrawRoundRect(BarPix, {0, 0}, Style.LHSBorderWidth, Style.LHSBorderColor, Fill);
}

void TN_UD2DLinHist::BeforeAction() {
  // Results are cleared before any early return, so a run that cannot draw leaves no geometry from
  // the previous one.
  LHGroupRects.clear();
  LHBarRects.clear();
  LHAllValues.clear();
  LHNumGroups = 0;
  TN_R2DLinHist* P = GetCurParams();
  if (!P || !GCont) return;
  TN_C2DSpace& S = P->C2DSpace;
  const TN_C2DLinHist& H = P->C2DLinHist;

  // Decoration strings: blank-separated tokens of a phase letter and an
  // attribute digit, at most 20 a string.
  Decors.clear();
  const TK_RArray* Strs = H.LHDecorStrs.Get();
  for (int32_t i = 0; i < TK_RArray::ALength(Strs); ++i) {
    const std::string Text = static_cast<const K_PackedString*>(Strs->ElemPtr(i))->Str();
    std::vector<Decor> Tokens;
    size_t p = 0;
    // For example, "A0 C2" gives phase 0 with attribute 0 and phase 2 with attribute 2. Phase A is
    // drawn before a group's bars, B to D over each bar and E after the group. One-character
    // tokens are dropped, and characters after the second are ignored.
    while (p < Text.size() && Tokens.size() < 20) {
      while (p < Text.size() && Text[p] == ' ') ++p;
      const size_t q = std::min(Text.find(' ', p), Text.size());
      if (q - p >= 2) {
        const int Ph = std::toupper(uint8_t(Text[p])) - 'A', At = uint8_t(Text[p + 1]) - '0';
        // Tokens outside the phases never match; a non-digit names no record.
        Tokens.push_back({uint8_t(Ph >= 0 && Ph <= 4 ? Ph : 255), uint8_t(At >= 0 && At <= 9 ? At : 255)});
      }
      p = q;
    }
    Decors.push_back(std::move(Tokens));
  }

  const TRect& PR = CompIntPixRect;
  const int32_t L = S.DSSwapXY ? PR.Bottom - PR.Top + 1 : PR.Right - PR.Left + 1;
  // User X is a pixel offset along the category axis: a component 200 pixels wide gets 0 to 199.
  // This overwrites the range in the current params and must precede CalcAffCoefs, which is forced
  // because the range has changed.
  S.DSX0 = 0;
  S.DSX1 = L - 1;
  if (!CalcAffCoefs(true)) return;

  const TK_RArray* Values = H.LHValues.Get();
  int32_t C = 0, R = 0;
  TK_RArray::AColsRows(Values, C, R);
  if (R <= 0 || C <= 0) return;
  const bool Cols = H.LHFlags & N_lhfColumnGroups;
  // For a matrix of 3 columns and 2 rows, column groups give 3 groups of 2 bars; otherwise there
  // are 2 groups of 3 bars.
  const int32_t G = Cols ? C : R, B = Cols ? R : C;
  LHNumGroups = G;
  LHGroupRects.assign(size_t(G), HistNotSetRect);
  LHBarRects.assign(size_t(G) * size_t(B), HistNotSetRect);
  LHAllValues.resize(size_t(G) * size_t(B));
  // Values and bar rectangles are stored row by row whatever the grouping, so readers index both
  // with row * C + column.
  for (int32_t k = 0; k < G * B; ++k) LHAllValues[size_t(k)] = N_Get2DRAValue(Values, k % C, k / C);

  TN_IPArray Cells, BarCells;
  // Yields the first and last pixel offset of each group along the category axis, in the same
  // units as user X.
  GCont->DistributeCells(G, L, Cells, H.LHGroupCells);
  const TK_RArray* Colors2 = H.LHColors2.Get();
  const double Y0 = S.DSY0, Y1 = S.DSY1;
  for (int32_t g = 0; g < G; ++g) {
    const double Start = Cells[g].X, End = Cells[g].Y;
    // A group's rectangle spans the whole value range, whatever the heights of its bars.
    LHGroupRects[size_t(g)] = ToFRect(N_AffConv6DRect(DSUToPixCoefs, TDRect{Start, Y0, End, Y1}));
    const int32_t GroupStr = CyclicOr<int32_t>(H.LHGroupDecor.Get(), g, -1);
    const int32_t GroupColor = H.LHColor2Mode == 1 ? CyclicOr<int32_t>(Colors2, g, -2) : -2;
    DrawDecor(LHGroupRects[size_t(g)], GroupStr, 0, GroupColor);

    const bool Stacked = H.LHFlags & N_lhfStacked;
    // Side-by-side bars divide the group's own width, so their cells are offsets from Start;
    // stacked bars take the full width instead.
    if (!Stacked) GCont->DistributeCells(B, int32_t(End - Start + 1), BarCells, H.LHBarCells);
    double D = 1;
    if (Stacked && (H.LHFlags & N_lhfPercent)) {
      double Sum = 0;
      for (int32_t b = 0; b < B; ++b) Sum += LHAllValues[size_t(Cols ? b * C + g : g * C + b)];
      // Dividing by a hundredth of the sum gives per cent: values 1 and 3 give D = 0.04, hence 25
      // and 75. A zero or non-finite sum leaves the values unscaled. The percent flag has no
      // effect without stacking.
      D = Sum * 0.01;
      if (D == 0 || !std::isfinite(D)) D = 1;
    }
    double Base = H.LHBaseValue;
    for (int32_t b = 0; b < B; ++b) {
      const int32_t k = Cols ? b * C + g : g * C + b;
      const double v = LHAllValues[size_t(k)];
      double Lo, Hi, X0, X1;
      if (!Stacked) {
        Lo = H.LHBaseValue;
        Hi = v;
        X0 = Start + BarCells[b].X;
        X1 = Start + BarCells[b].Y;
      } else {
        Lo = Base;
        Hi = Base + v / D;
        // Base advances before the swap and the range test, so a negative value lowers the next
        // segment's start and a segment outside the range still shifts those after it.
        Base = Hi;
        X0 = Start;
        X1 = End;
      }
      // A value below its base grows downwards; the range test and the clipping need Lo <= Hi.
      if (Hi < Lo) std::swap(Lo, Hi);
      if (!std::isfinite(Lo) || !std::isfinite(Hi) || Hi < Y0 || Lo > Y1) continue;  // not set
      // Only the visible part is drawn and stored: with a range of 0 to 100, a value of 130 ends
      // at 100.
      Lo = std::max(Lo, Y0);
      Hi = std::min(Hi, Y1);
      if (H.LHFlags & N_lhfDrawBars) DrawBar(H, g, b, k, C, Lo, Hi, X0, X1);
      LHBarRects[size_t(k)] = ToFRect(N_AffConv6DRect(DSUToPixCoefs, TDRect{X0, Lo, X1, Hi}));
      // Plain bars and bar decorations exclude each other: with N_lhfDrawBars set, phases B to D
      // are not drawn, while the group phases A and E still are.
      if (H.LHFlags & N_lhfDrawBars) continue;
      // Going phase by phase puts every phase B panel of this bar beneath its phase C panels.
      // Within a phase the order is group, bar, element. LHColor2Mode decides which of the three
      // takes its colour from LHColors2; the others get the default.
      for (uint8_t Phase = 1; Phase <= 3; ++Phase) {
        const TFRect& BR = LHBarRects[size_t(k)];
        if (const uint8_t* s = Cyclic<uint8_t>(H.LHBarGroupDecor.Get(), g))
          DrawDecor(BR, *s, Phase, H.LHColor2Mode == 1 ? CyclicOr<int32_t>(Colors2, g, -2) : -2);
        if (const uint8_t* s = Cyclic<uint8_t>(H.LHBarDecor.Get(), b))
          DrawDecor(BR, *s, Phase, H.LHColor2Mode == 0 ? CyclicOr<int32_t>(Colors2, b, -2) : -2);
        if (const uint8_t* s = Cyclic<uint8_t>(H.LHElemDecor.Get(), k))
          DrawDecor(BR, *s, Phase, H.LHColor2Mode == 2 ? CyclicOr<int32_t>(Colors2, k, -2) : -2);
      }
    }
    // Drawn after all bars of the group, so phase E panels lie over them.
    DrawDecor(LHGroupRects[size_t(g)], GroupStr, 4, GroupColor);
  }
}

// ---------------------------------------------------------------- pie chart

TN_UDPieChart::TN_UDPieChart() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDPieChartCI) | N_CompClassBit;
  ImgInd = 58;
}

TN_CPieChart* TN_UDPieChart::GetStaticCPieChart() const {
  auto* P = static_cast<uint8_t*>(TK_RArray::ElemPtr(R.get(), 0));
  // 133 is the size of the packed visual head that precedes the chart's own record.
  return P ? reinterpret_cast<TN_CPieChart*>(P + 133) : nullptr;
}
TN_CPieChart* TN_UDPieChart::GetCurCPieChart() const {
  auto* P = static_cast<uint8_t*>(TK_RArray::ElemPtr(CurParamsArray(), 0));
  return P ? reinterpret_cast<TN_CPieChart*>(P + 133) : nullptr;
}

void TN_UDPieChart::SetDefParams() {
  TN_UDCompVis::SetDefParams();
  TN_CPieChart* P = GetStaticCPieChart();
  if (!P) return;
  P->PCDepthPerc = 20;
  P->PCBorderWidth = 1;
  P->PCSideBright = 80;
  P->PCLabelZoom1 = 0.7f;
  P->PCReserved2 = 20;
}

namespace {
// The point at Angle degrees (counter-clockwise, Y down) on the ellipse
// inscribed in E.
TFPoint EllipsePoint(const TFRect& E, double Angle) {
  const double a = Angle * M_PI / 180;
  const double cx = (double(E.Left) + E.Right) / 2, cy = (double(E.Top) + E.Bottom) / 2;
  // The sine is subtracted because pixel Y grows downwards, so 90 degrees gives the top of the
  // ellipse.
  return {float(cx + (double(E.Right) - E.Left) / 2 * std::cos(a)),
          float(cy - (double(E.Bottom) - E.Top) / 2 * std::sin(a))};
}
}  // namespace

void TN_UDPieChart::BeforeAction() {
  PCSectorValues.clear();
  PCLabelPoints1.clear();
  PCLabelPoints2.clear();
  PCSectorAngles.clear();
  TN_CPieChart* P = GetCurCPieChart();
  if (!P || !GCont || !GCont->DstOCanv) return;
  const TK_RArray* Vals = P->PCValues.Get();
  const int32_t N = TK_RArray::ALength(Vals);
  if (N <= 0) return;
  const TRect& R = CompIntPixRect;
  // The side's depth is a percentage of the component's height: 20 per cent of 200 pixels is 40.
  // The ellipse's bottom is raised by this amount to leave room for the side.
  const int32_t Depth = ngeom::Round((double(R.Bottom) - R.Top + 1) * P->PCDepthPerc / 100);
  // The ellipse is inset by half the border width, since the border is drawn along its edge.
  const int32_t W = GCont->DstOCanv->LSUToPix1(P->PCBorderWidth), h = W / 2;
  TFRect E{float(double(R.Left) + h), float(double(R.Top) + h), float(double(R.Right) - h),
           float(double(R.Bottom) - h - Depth)};
  PCCenter = {(E.Left + E.Right) / 2, (E.Top + E.Bottom) / 2};
  const TFRect LE1 = N_ZoomFRect(E, {0.5, 0.5}, P->PCLabelZoom1);
  const TFRect LE2 = N_ZoomFRect(E, {0.5, 0.5}, P->PCLabelZoom2);
  // Makes both extents even, for example 101 becomes 100. The centre and the label ellipses were
  // computed before this and keep the unreduced size.
  if (std::fmod(double(E.Right) - E.Left, 2.0) != 0) E.Right -= 1;
  if (std::fmod(double(E.Bottom) - E.Top, 2.0) != 0) E.Bottom -= 1;
  PCEllipse = E;

  std::vector<double> V(static_cast<size_t>(N)), A(static_cast<size_t>(N));
  double Sum = 0;
  for (int32_t i = 0; i < N; ++i) {
    V[size_t(i)] = *static_cast<const double*>(Vals->ElemPtr(i));
    // A value that is not a number takes no room.
    if (std::isfinite(V[size_t(i)])) Sum += std::fabs(V[size_t(i)]);
  }
  for (int32_t i = 0; i < N; ++i) {
    const double v = std::isfinite(V[size_t(i)]) ? std::fabs(V[size_t(i)]) : 0;
    // Angles follow absolute values: 1, -1 and 2 give 90, 90 and 180 degrees. If the sum is zero
    // or overflows, all sectors are equal.
    A[size_t(i)] = Sum > 0 && std::isfinite(Sum) ? v * 360 / Sum : 360.0 / N;
  }
  std::vector<int32_t> Order(static_cast<size_t>(N));
  std::iota(Order.begin(), Order.end(), 0);
  // Sorts indices, not values, largest angle first; equal angles keep their input order.
  if (P->PCFlags & N_pcfSorted)
    std::stable_sort(Order.begin(), Order.end(), [&](int32_t a, int32_t b) { return A[size_t(a)] > A[size_t(b)]; });

  TK_RArray* Attrs = K_RCreateByTypeName("TN_ContAttr", 1, 1);
  // Releases the attribute array however the method ends; the Sector lambda reuses it and sets the
  // fill colour before each shape.
  p3::ScopeExit Free([&] { TK_RArray::ARelease(Attrs); });
  auto* CA = static_cast<TN_ContAttr*>(Attrs->ElemPtr(0));
  CA->BorderColor = P->PCBorderColor;
  CA->BorderWidth = P->PCBorderWidth;
  const TK_RArray* Colors = P->PCColors.Get();
  const bool CW = P->PCFlags & N_pcfClockwise;
  double Angle = P->PCStartAngle;
  int32_t c = 0;
  // Draws one sector with its side, records it and moves Angle on. Colours are counted by drawn
  // sector, so after sorting or merging they follow drawing order, not the index in PCValues.
  auto Sector = [&](double a, double Stored) {
    const int32_t Color = CyclicOr<int32_t>(Colors, c, N_DefFillColor);
    ++c;
    // A sector is always described from its lower angle. From 90 with a = 30, clockwise draws 60
    // to 90 and counter-clockwise 90 to 120, which is why one steps before drawing and the other
    // after.
    if (CW) Angle -= a;
    TN_ShapeCoords Top;
    Top.AddArcPieChord(E, 0, float(Angle), float(a));
    CA->FillColor = Color;
    GCont->DrawShape(&Top, Attrs);
    TN_ShapeCoords Side;
    Side.AddPieSide(E, float(Angle), float(a), float(Depth));
    CA->FillColor = N_MixColors(0, Color, P->PCSideBright / 100.0);
    GCont->DrawShape(&Side, Attrs);
    PCSectorAngles.emplace_back(float(Angle), float(a));
    PCLabelPoints1.push_back(EllipsePoint(LE1, Angle + a / 2));
    PCLabelPoints2.push_back(EllipsePoint(LE2, Angle + a / 2));
    PCSectorValues.push_back(Stored);
    if (!CW) Angle += a;
  };
  double RestAngle = 0, RestValue = 0;
  for (int32_t i : Order) {
    const double a = A[size_t(i)];
    // Stores the per cent share (90 degrees gives 25) or the original value with its sign. Smaller
    // sectors are only summed here; with PCMinAngle 0 nothing is merged.
    if (a >= P->PCMinAngle)
      Sector(a, (P->PCFlags & N_pcfPercents) ? a * 100 / 360 : V[size_t(i)]);
    else {
      RestAngle += a;
      RestValue += V[size_t(i)];
    }
  }
  // The merged sector comes last, even when sorting is on. The threshold avoids drawing an empty
  // or vanishingly thin one.
  if (RestAngle > 0.01) Sector(RestAngle, (P->PCFlags & N_pcfPercents) ? RestAngle * 100 / 360 : RestValue);
}
