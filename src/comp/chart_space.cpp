// The straight arrow and the 2D space of the chart components: the
// arrow's segment by direction, the user-to-pixel coefficients of a space,
// axis orientation, round tick steps and tick positions; the registration
// of every chart class and the histogram style's element initialiser.
#include <algorithm>
#include <cmath>

#include "comp/chart_components.h"
#include "draw/context.h"
#include "geom/checked_math.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "tree/type_codes.h"

// Turns the rectangles of chart components into geometry: an arrow from a direction or two points,
// and a 2D space whose affine coefficients carry user values to pixels. Both tick methods obtain
// the coefficients themselves through CalcAffCoefs, but they read the orientation fields that
// SetAxisOrientation leaves in the space, so an axis sets its orientation before it asks for a
// step or positions. A step goes from CalcTickStep to CalcTickPositions by way of the caller.
// Failures come back as false. The end of the code binds class codes to their makers.
const TN_UDClassRef TN_UDSArrow::ClassRef = {"TN_UDSArrow", &TN_UDSArrow::NewInstance};
const TN_UDClassRef TN_UD2DSpace::ClassRef = {"TN_UD2DSpace", &TN_UD2DSpace::NewInstance};

int32_t N_DefFillColor = 0xAACCAA;
int32_t N_DefBandColor = 0xAAAAAA;

namespace {

// The result points into element 0 of the array, Offset bytes from its start, and is null when
// there is no such element. It is borrowed: once the array is released, as SetDefParams does with
// the old one, the pointer is stale.
template <class T>
T* OwnPart(const TK_RArray* A, size_t Offset) {
  auto* P = static_cast<uint8_t*>(TK_RArray::ElemPtr(A, 0));
  return P ? reinterpret_cast<T*>(P + Offset) : nullptr;
}

// The base constructors have already stored a class code, so the code bits are cleared before the
// new one goes in. Without the mask, 141 laid over 17 would read as 157.
void SpaceSetClass(TN_UDCompVis& C, int32_t Code, int32_t Img) {
  C.ClassFlags = (C.ClassFlags & ~K_UDClassCodeMask) | uint32_t(Code) | N_CompClassBit;
  C.ImgInd = Img;
}

}  // namespace

std::string N_FormatChartValue(const std::string& Format, double V) {
  // An empty format is replaced before the call, so it never depends on the exception path.
  // Exceptions other than EConvertError pass to the caller.
  const std::string F = Format.empty() ? std::string("%f") : Format;
  try {
    return p3::Format(F, V);
  } catch (const p3::EConvertError&) {
    // A format that does not take a number shows the value as "%f" does.
    return p3::Format("%f", V);
  }
}

// ---------------------------------------------------------------- arrow

bool N_SArrowSegment(uint8_t Direction, const TRect& R, TPoint P, TFRect& S) {
  const float L = float(R.Left), T = float(R.Top), Rt = float(R.Right), B = float(R.Bottom);
  const float X = float(P.X), Y = float(P.Y);
  // Directions go clockwise in steps of 45 degrees from 0, straight up, with pixel Y growing
  // downwards. Even ones run through P across the whole rectangle, odd ones join opposite corners.
  // S holds start and end, not a normalised rectangle: direction 6 has Left greater than Right.
  switch (Direction) {
    case 0:
      S = {X, B, X, T};
      break;
    case 1:
      S = {L, B, Rt, T};
      break;
    case 2:
      S = {L, Y, Rt, Y};
      break;
    case 3:
      S = {L, T, Rt, B};
      break;
    case 4:
      S = {X, T, X, B};
      break;
    case 5:
      S = {Rt, T, L, B};
      break;
    case 6:
      S = {Rt, Y, L, Y};
      break;
    case 7:
      S = {Rt, B, L, T};
      break;
    default:
      // S keeps its former content here, so a caller must test the result before using it.
      return false;
  }
  return true;
}

TN_UDSArrow::TN_UDSArrow() {
  SpaceSetClass(*this, N_UDSArrowCI, 52);
}

TN_CSArrow* TN_UDSArrow::GetStaticCSArrow() const {
  return OwnPart<TN_CSArrow>(R.get(), 133);
}
TN_CSArrow* TN_UDSArrow::GetCurCSArrow() const {
  return OwnPart<TN_CSArrow>(CurParamsArray(), 133);
}

void TN_UDSArrow::SetDefParams() {
  TN_UDCompVis::SetDefParams();
  // Taken after the base call, because TN_UDCompBase::SetDefParams puts a new array in R and
  // releases the old one.
  TN_CSArrow* A = GetStaticCSArrow();
  if (!A) return;
  A->SATailWidth = 1;
  A->SAHeadWidth = 4;
  A->SAShaftLength = 8;
  A->SAHeadLength = 8;
  TK_RArray* Attrs = K_RCreateByTypeName("TN_ContAttr", 1, 1);
  if (auto* E = static_cast<TN_ContAttr*>(TK_RArray::ElemPtr(Attrs, 0))) {
    E->BorderWidth = 0;
    E->FillColor = 0;
  }
  K_PutRArrayAt(A->SAAttribs.Raw, Attrs);
}

void TN_UDSArrow::BeforeAction() {
  TN_CSArrow* A = GetCurCSArrow();
  if (!A || !GCont) return;
  const TRect& R = CompIntPixRect;
  TFRect Seg;
  // Bit 4 is tested before bit 2, so with both set the two points win and the direction is not
  // used.
  if (A->SAFlags & 4) {
    // Explicit points are canvas pixels as they come out of the conversion.
    const TPoint P1 = GCont->SizeToPixPoint(A->SAPoint1), P2 = GCont->SizeToPixPoint(A->SAPoint2);
    Seg = {float(P1.X), float(P1.Y), float(P2.X), float(P2.Y)};
  } else {
    // Without bit 2 the arrow passes through the middle of the rectangle: 100 to 300 gives 200.
    // With it, SAPoint1 counts from the top left corner, so 20 pixels in a rectangle that starts
    // at 100 give 120.
    TPoint P{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2};
    if (A->SAFlags & 2) {
      const TPoint Q = GCont->SizeToPixPoint(A->SAPoint1);
      P = {ngeom::Add(Q.X, R.Left), ngeom::Add(Q.Y, R.Top)};
    }
    if (!N_SArrowSegment(A->SADirection, R, P, Seg)) return;  // no such direction: nothing
  }
  // Reached only with a valid segment; after an unknown direction SASegment keeps its earlier
  // value.
  A->SASegment = Seg;
  TN_SArrowParams W;
  // Bit 1 alone goes on to the drawing; bits 2 and 4 have done their work above.
  W.Flags = A->SAFlags & 1;
  W.ShaftWidth = A->SATailWidth;
  W.HeadWidth = A->SAHeadWidth;
  W.ShaftEnd = A->SAShaftLength;
  W.HeadLength = A->SAHeadLength;
  W.ContAttrs = A->SAAttribs.Get();
  W.Start = {Seg.Left, Seg.Top};
  W.End = {Seg.Right, Seg.Bottom};
  GCont->DrawSArrow(W);
}

// ---------------------------------------------------------------- 2D space

TN_UD2DSpace::TN_UD2DSpace() {
  SpaceSetClass(*this, N_UD2DSpaceCI, 55);
}

TN_C2DSpace* TN_UD2DSpace::GetStaticC2DSpace() const {
  return OwnPart<TN_C2DSpace>(R.get(), 133);
}
TN_C2DSpace* TN_UD2DSpace::GetCurC2DSpace() const {
  return OwnPart<TN_C2DSpace>(CurParamsArray(), 133);
}

void TN_UD2DSpace::SetDefParams() {
  TN_UDCompVis::SetDefParams();
  if (TN_C2DSpace* S = GetStaticC2DSpace()) {
    S->DSX1 = 100;
    S->DSY1 = 100;
  }
  if (TN_CompCoords* C = GetStaticCompVis()) C->CCUCoordsType = 1;
}

void TN_UD2DSpace::ClearRunTimeFields(uint8_t Flags) {
  TN_UDCompVis::ClearRunTimeFields(Flags);
  // Overwriting CXX is how both coefficient sets are marked as absent; the other coefficients keep
  // stale values and must not be read until CalcAffCoefs succeeds.
  DSUToCCoefs.CXX = N_NotADouble;
  DSUToPixCoefs.CXX = N_NotADouble;
  DSRangeReported = false;
}

void TN_UD2DSpace::ReportOnce(const std::string& Text) {
  // One flag serves all messages, so the first problem hides later ones until ClearRunTimeFields
  // resets it. The flag is set even when there is no context to show the text.
  if (DSRangeReported) return;
  DSRangeReported = true;
  if (GCont) GCont->ShowStatus(ObjName.str() + ": " + Text);
}

bool TN_UD2DSpace::CalcAffCoefs(bool Force) {
  // Stored coefficients are reused only outside a root run: while bit 1 of CRunFlags is set, each
  // call computes them afresh.
  if (!Force && !(CRunFlags & 1) && HasCoefs()) return true;
  DSUToCCoefs.CXX = N_NotADouble;
  DSUToPixCoefs.CXX = N_NotADouble;
  const TN_C2DSpace* S = GetCurC2DSpace();
  if (!S) return false;
  const double X0 = S->DSX0, X1 = S->DSX1, Y0 = S->DSY0, Y1 = S->DSY1;
  const TRect& R = CompIntPixRect;
  // An empty or descending range (NaN included), or no pixel extent, gives
  // no coefficients: the users of the space draw nothing.
  if (!(X0 < X1) || !(Y0 < Y1) || !std::isfinite(X1 - X0) || !std::isfinite(Y1 - Y0) || R.Right <= R.Left ||
      R.Bottom <= R.Top) {
    ReportOnce("empty or descending range, or no pixel extent; nothing is drawn in the 2D space");
    return false;
  }
  // A reversed axis is made by swapping the ends of the source range, after the test above has
  // required ascending order. With X from 0 to 10 reversed, 10 lands on the left edge.
  double Xa = X0, Xb = X1, Ya = Y0, Yb = Y1;
  if (S->DSXReverse == 1) std::swap(Xa, Xb);
  if (S->DSYReverse != 0) std::swap(Ya, Yb);
  // The three points pair with the top left, top right and bottom left corners, in that order.
  // Unreversed, Y0 is therefore at the top. Swapping the last two points lets Y run across and X
  // run down.
  TN_3DPArray Src = S->DSSwapXY == 0 ? N_Make3DPoints(Xa, Ya, Xb, Ya, Xa, Yb) : N_Make3DPoints(Xa, Ya, Xa, Yb, Xb, Ya);
  const TFRect& U = CompIntUserRect;
  const TN_AffCoefs6 C = N_CalcAffCoefs6(Src, N_Make3DPoints(U.Left, U.Top, U.Right, U.Top, U.Left, U.Bottom));
  const TN_AffCoefs6 P = N_CalcAffCoefs6(Src, N_Make3DPoints(R.Left, R.Top, R.Right, R.Top, R.Left, R.Bottom));
  // A positive but minute range passes the first test and still overflows here: 200 pixels over
  // 1e-308 units is beyond a double. The members are assigned only after this check, so a failure
  // leaves both marked as absent.
  for (double V : {P.CXX, P.CXY, P.SX, P.CYX, P.CYY, P.SY})
    if (!std::isfinite(V)) {
      ReportOnce("the range is too wide for pixels; nothing is drawn in the 2D space");
      return false;
    }
  DSUToCCoefs = C;
  DSUToPixCoefs = P;
  return true;
}

bool TN_UD2DSpace::SetAxisOrientation(TN_UDCompVis* Axis) {
  const TRect& A = Axis->CompIntPixRect;
  const TRect& S = CompIntPixRect;
  const double ax = (double(A.Left) + A.Right) / 2, ay = (double(A.Top) + A.Bottom) / 2;
  const double sx = (double(S.Left) + S.Right) / 2, sy = (double(S.Top) + S.Bottom) / 2;
  const TN_C2DSpace* P = GetCurC2DSpace();
  const uint8_t Swap = P ? P->DSSwapXY : 0;
  // The axis is vertical when its centre lies further from the space's centre sideways than up or
  // down; equal distances count as horizontal. For a space centred at (200, 150) and an axis at
  // (90, 150), 0 is less than 110: vertical, and before the space.
  if (std::fabs(ay - sy) < std::fabs(ax - sx)) {
    DSAxisVert = 1;
    DSAxisShowsX = Swap != 0;
    DSAxisBefore = ax < sx;
  } else {
    DSAxisVert = 0;
    DSAxisShowsX = Swap == 0;
    DSAxisBefore = ay < sy;
  }
  // Compares X even for a horizontal axis, where DSAxisBefore was decided by Y.
  return ax < sx;
}

namespace {
// Pixels per user unit along the axis that shows X (or Y).
double PixPerUnit(const TN_AffCoefs6& C, bool ShowsX) {
  // The mapping has no rotation, so one of the two terms is zero: CYX without the swap, CXX with
  // it. The sum serves both cases without a test.
  return ShowsX ? std::fabs(C.CXX) + std::fabs(C.CYX) : std::fabs(C.CXY) + std::fabs(C.CYY);
}
}  // namespace

bool TN_UD2DSpace::CalcTickStep(const TN_MScalSize& MinStep, TN_TickStep& Out) {
  Out = TN_TickStep{};
  if (!CalcAffCoefs(false) || !GCont) return false;
  const TN_C2DSpace* S = GetCurC2DSpace();
  const double Range = DSAxisShowsX ? S->DSX1 - S->DSX0 : S->DSY1 - S->DSY0;
  double D;
  if (MinStep.Unit == N_msuSpecial1) {
    D = MinStep.Value;  // already in user units
  } else {
    const int32_t P = GCont->SizeToPix(MinStep.Unit, nullptr, MinStep.Value);
    D = P / PixPerUnit(DSUToPixCoefs, DSAxisShowsX);
  }
  // The rounding below at most doubles M, so this cap keeps the step within the range: a range of
  // 100 caps M at about 46.5, which becomes 50.
  const double M = std::min(D, Range / 2.15);
  if (!(M > 0) || !std::isfinite(M)) {
    ReportOnce("the minimal tick step is not positive; no ticks are drawn");
    return false;
  }
  const double L = std::log10(M);
  // Rounding down, not towards zero, keeps F from 1 up to 10 for small steps too. M = 0.3 gives
  // Exp -1 and F 3, hence 5 and a step of 0.5.
  int32_t Exp = int32_t(std::floor(L));
  const double F = std::pow(10.0, L - Exp);
  int32_t Mult;
  // The step can come out a little below M: F = 1.4 gives 1, 2.5 gives 2 and 7.5 gives 5.
  if (F <= 1.4)
    Mult = 1;
  else if (F <= 2.5)
    Mult = 2;
  else if (F <= 7.5)
    Mult = 5;
  else {
    // Above 7.5 the next power of ten is nearer, so 80 becomes 1 with Exp 2, that is 100.
    Mult = 1;
    ++Exp;
  }
  Out.Mult = Mult;
  Out.Exp = Exp;
  Out.Step = Mult * std::pow(10.0, Exp);
  Out.Origin = 0;
  return true;
}

bool TN_UD2DSpace::CalcTickPositions(int32_t Gap, std::vector<double>& Values, std::vector<TPoint>& Points, double Step,
                                     double Origin) {
  // Both lists are emptied before any test, so a failed call leaves no old ticks. Afterwards entry
  // i of one belongs to entry i of the other.
  Values.clear();
  Points.clear();
  if (!CalcAffCoefs(false)) return false;
  if (!(Step > 0) || !std::isfinite(Step) || !std::isfinite(Origin)) return false;
  const TN_C2DSpace* S = GetCurC2DSpace();
  const bool X = DSAxisShowsX != 0;
  // Half a pixel in user units widens the range at both ends, so that rounding cannot lose a tick
  // on the border. For 0 to 10 over 200 pixels H is 0.025, and step 2 gives indices 0 to 5.
  const double H = 0.5 / PixPerUnit(DSUToPixCoefs, X);
  const double V0 = X ? S->DSX0 : S->DSY0, V1 = X ? S->DSX1 : S->DSY1;
  const double F0 = std::ceil((V0 - H - Origin) / Step), F1 = std::floor((V1 + H - Origin) / Step);
  // Tested before the casts, since converting a double outside the int64_t range is undefined.
  // With both ends within 4e18 the count below cannot overflow either.
  if (!std::isfinite(F0) || !std::isfinite(F1) || std::fabs(F0) > 4e18 || std::fabs(F1) > 4e18) {
    ReportOnce("the tick step does not fit the range; no ticks are drawn");
    return false;
  }
  const int64_t I0 = int64_t(F0), I1 = int64_t(F1);
  const int64_t N = I1 - I0 + 1;
  if (N > N_MaxTickCount) {
    ReportOnce("more than 2^20 ticks (a step far below a pixel); no ticks are drawn");
    return false;
  }
  // A range with no tick in it is a success with empty lists.
  if (N <= 0) return true;
  const TRect& R = CompIntPixRect;
  Values.reserve(size_t(N));
  Points.reserve(size_t(N));
  for (int64_t k = 0; k < N; ++k) {
    // Multiplying by the index, instead of adding Step repeatedly, keeps rounding errors from
    // piling up.
    const double V = Origin + Step * double(I0 + k);
    // The 0 for the other coordinate is harmless: the pixel coordinate it affects is replaced just
    // below by the edge of the space, moved outwards by Gap.
    const TDPoint D = X ? UToPix(V, 0) : UToPix(0, V);
    TPoint P{ngeom::Round(D.X), ngeom::Round(D.Y)};
    if (DSAxisVert)
      P.X = DSAxisBefore ? ngeom::Sub(R.Left, Gap) : ngeom::Add(R.Right, Gap);
    else
      P.Y = DSAxisBefore ? ngeom::Sub(R.Top, Gap) : ngeom::Add(R.Bottom, Gap);
    Values.push_back(V);
    Points.push_back(P);
  }
  return true;
}

// ---------------------------------------------------------------- registration

void N_InitC2DLHStyleElems(TK_RArray* A, int32_t Ind, int32_t Count) {
  // Arrays of another element type are left untouched, as the elements are cast without a further
  // check.
  if (!A || K_GetSPLTypeName(A->ElemSType) != "TN_C2DLHStyle") return;
  for (int32_t i = Ind; i < Ind + Count; ++i) {
    auto* S = static_cast<TN_C2DLHStyle*>(A->ElemPtr(i));
    if (!S) continue;
    S->LHSFlags = 0;
    S->LHSFillColor = -1;
    S->LHSBorderColor = 0;
    S->LHSBorderWidth = 1;
  }
}

void N_RegisterChartComps() {
  // The code given here must equal the one the constructor stores in ClassFlags, as SpaceSetClass
  // does for the first two classes.
  K_RegisterUDClass(N_UDSArrowCI, TN_UDSArrow::ClassRef, "SArrow");
  K_RegisterUDClass(N_UD2DSpaceCI, TN_UD2DSpace::ClassRef, "2DSpace");
  K_RegisterUDClass(N_UDAxisTicsCI, TN_UDAxisTics::ClassRef, "AxisTics");
  K_RegisterUDClass(N_UDTextMarksCI, TN_UDTextMarks::ClassRef, "TextMarks");
  K_RegisterUDClass(N_UDAutoAxisCI, TN_UDAutoAxis::ClassRef, "AutoAxis");
  K_RegisterUDClass(N_UD2DLinHistCI, TN_UD2DLinHist::ClassRef, "2DLinHist");
  K_RegisterUDClass(N_UDPieChartCI, TN_UDPieChart::ClassRef, "PieChart");
  K_RegRAInitFunc("TN_C2DLHStyle", &N_InitC2DLHStyleElems);
}
