// The visual component: placement, user coordinates, the internal-rectangle
// stack, export size, drag placement, scoped conversions, hit testing and
// marks (see component_vis.h).
#include "comp/component_vis.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "comp/user_params.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/map_editor_state.h"
#include "draw/panels.h"
#include "geom/points.h"
#include "geom/rectangles.h"
#include "platform/exceptions.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

const TN_UDClassRef TN_UDCompVis::ClassRef = {"TN_UDCompVis", &TN_UDCompVis::NewInstance};

TN_CompCoords N_CurCompCoords{};
double N_CurLSUPix = 1.0;

namespace {

// Whole pixels: the nearest integer, halves to the even neighbour; a value
// outside the 32-bit range raises the range error.
int32_t Nearest(double V) {
  const double R = std::nearbyint(V);
  // The test is negated so that NaN, which fails both comparisons, raises the error too instead of
  // reaching the cast.
  if (!(R >= -2147483648.0 && R <= 2147483647.0)) throw p3::ERangeError();
  return int32_t(R);
}

// The size of a rectangle along an axis; one past the 32-bit range (a
// hostile border or margin turned the rectangle inside out) raises the range
// error.
int32_t Extent(int64_t From, int64_t To) {
  const int64_t E = To - From + 1;
  if (E < INT32_MIN || E > INT32_MAX) throw p3::ERangeError("Component size out of range");
  return int32_t(E);
}
int32_t Width(const TRect& R) {
  return Extent(R.Left, R.Right);
}
int32_t Height(const TRect& R) {
  return Extent(R.Top, R.Bottom);
}

// Axis and SetAxis let the placement code run one loop over both directions, with 0 for X and 1
// for Y.
float Axis(TFPoint P, int A) {
  return A == 0 ? P.X : P.Y;
}
void SetAxis(TFPoint& P, int A, float V) {
  (A == 0 ? P.X : P.Y) = V;
}

// The composition of two world transforms: First applied, then Then.
XFORM Combine(const XFORM& First, const XFORM& Then) {
  XFORM R;
  R.eM11 = First.eM11 * Then.eM11 + First.eM12 * Then.eM21;
  R.eM12 = First.eM11 * Then.eM12 + First.eM12 * Then.eM22;
  R.eM21 = First.eM21 * Then.eM11 + First.eM22 * Then.eM21;
  R.eM22 = First.eM21 * Then.eM12 + First.eM22 * Then.eM22;
  R.eDx = First.eDx * Then.eM11 + First.eDy * Then.eM21 + Then.eDx;
  R.eDy = First.eDx * Then.eM12 + First.eDy * Then.eM22 + Then.eDy;
  return R;
}

TDPoint Apply(const XFORM& X, double PX, double PY) {
  return {X.eM11 * PX + X.eM21 * PY + X.eDx, X.eM12 * PX + X.eM22 * PY + X.eDy};
}

// Height over width without sign, so a user rectangle with a reversed axis still gives a positive
// aspect: 200 wide and 100 high gives 0.5. An empty side yields -1, which callers screen out by
// testing for a value above 0.
double FRectAspect(const TFRect& R) {
  const double W = double(R.Right) - R.Left, H = double(R.Bottom) - R.Top;
  if (W == 0 || H == 0) return -1;
  return std::fabs(H / W);
}

}  // namespace

TN_UDCompVis::TN_UDCompVis() {
  // The class code bits are cleared before the new code goes in, otherwise the code left by the
  // base constructor would be mixed into it.
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | uint32_t(N_UDCompVisCI) | N_CompClassBit;
  CompKindFlags = N_ckfVisual;
}

// With these values CalcCompRect makes a new component cover its whole base rectangle: position 0
// percent is the base's near corner, and size 100 percent is its full width and height.
void TN_UDCompVis::SetDefParams() {
  TN_UDCompBase::SetDefParams();
  TN_CompCoords* C = GetStaticCompVis();
  if (!C) return;
  C->CCPos = TFPoint{0, 0};
  C->CCFarPos = TFPoint{100, 100};
  C->CCSize = TFPoint{100, 100};
  C->CCPosUnitX = C->CCPosUnitY = 2;
  C->CCFarUnitX = C->CCFarUnitY = 0;
  C->CCSizeUnitX = C->CCSizeUnitY = 2;
  C->CCUserRect = TFRect{0, 0, 100, 100};
}

TN_CompCoords* TN_UDCompVis::GetStaticCompVis() const {
  TN_RCompVis* P = GetStaticParams();
  return P ? &P->CCoords : nullptr;
}

TN_CompCoords* TN_UDCompVis::GetCurCompVis() const {
  TN_RCompVis* P = GetCurParams();
  return P ? &P->CCoords : nullptr;
}

// The panel is created on first request as a one-element array with a white fill, so asking for it
// changes the static parameters. It returns null only if there are no static parameters or the
// element can't be reached.
TN_CPanel* TN_UDCompVis::GetPanel() {
  TN_RCompVis* P = GetStaticParams();
  if (!P) return nullptr;
  if (!P->CPanel.Get()) {
    TK_RArray* A = K_RCreateByTypeName("TN_CPanel", 1, 1);
    K_PutRArrayAt(P->CPanel.Raw, A);
    if (auto* Panel = static_cast<TN_CPanel*>(TK_RArray::ElemPtr(A, 0))) Panel->FillColor = 0xFFFFFF;
  }
  return static_cast<TN_CPanel*>(TK_RArray::ElemPtr(P->CPanel.Get(), 0));
}

void TN_UDCompVis::CopyFields(const TN_UDBase* src) {
  TN_UDCompBase::CopyFields(src);
  const auto* S = dynamic_cast<const TN_UDCompVis*>(src);
  if (!S) return;
  TN_RCompVis* D = GetStaticParams();
  const TN_RCompVis* SP = S->GetStaticParams();
  if (!D || !SP) return;
  TK_MoveScope scope;
  K_RFreeAndCopy(D->CLayout.Raw, SP->CLayout.Get(), K_mdfDeepCopy | K_mdfCountUDRef);
  // The coordinates are a plain record and go over byte for byte. The layout and panel on either
  // side are array handles, so they go through K_RFreeAndCopy instead; copying their bytes would
  // leave two components holding one array.
  std::memcpy(&D->CCoords, &SP->CCoords, sizeof(TN_CompCoords));
  K_RFreeAndCopy(D->CPanel.Raw, SP->CPanel.Get(), K_mdfDeepCopy | K_mdfCountUDRef);
}

// ---------------------------------------------------------------- scales

TN_OCanvas* TN_UDCompVis::Canvas() const {
  return GCont ? GCont->DstOCanv : nullptr;
}

// Pixels per LSU. SetGlobScales writes the same value to the canvas and to N_CurLSUPix, so the
// fallback without a canvas is the value of the last component scaled.
double TN_UDCompVis::P() const {
  const TN_OCanvas* C = Canvas();
  return C ? C->ShiftLSUPix : N_CurLSUPix;
}

// Pixels per millimetre along the axis; without a context, 72 dots per inch.
double TN_UDCompVis::M(int Axis) const {
  if (!GCont) return 72.0 / 25.4;
  return Axis == 0 ? GCont->mmPixCoefX : GCont->mmPixCoefY;
}

// Destination pixels per component pixel along the axis, 1 without a context.
double TN_UDCompVis::Q(int Axis) const {
  if (!GCont) return 1;
  return Axis == 0 ? GCont->ScaleCoefX : GCont->ScaleCoefY;
}

// Refreshes the scales that P, M and Q read, so it has to run before any unit is converted;
// CalcCompRect and MoveResize both start with it. It also publishes a copy of the current
// coordinates in N_CurCompCoords.
void TN_UDCompVis::SetGlobScales() {
  TN_CompCoords* CC = GetCurCompVis();
  if (!CC || !GCont) return;
  std::memcpy(&N_CurCompCoords, CC, sizeof(TN_CompCoords));
  TN_GlobCont& G = *GCont;
  const double DX = G.DstPixSize.X, DY = G.DstPixSize.Y;
  // A size not known to the context counts as 72 dots per inch, one
  // destination pixel per component pixel.
  auto Ratio = [](double A, double B, double Def) { return B > 0 && A > 0 ? A / B : Def; };
  // Mode 4 places the component on the whole destination, so millimetres are taken from the
  // destination's own size and component pixels are not scaled. The other modes scale the
  // component's nominal size to the destination.
  if (CC->CCPlaceMode == 4) {
    G.ScaleCoefX = G.ScaleCoefY = 1;
    G.mmPixCoefX = Ratio(DX, G.DstmmSize.X, 72.0 / 25.4);
    G.mmPixCoefY = Ratio(DY, G.DstmmSize.Y, 72.0 / 25.4);
  } else {
    G.ScaleCoefX = Ratio(DX, G.CompPixSize.X, 1);
    G.ScaleCoefY = Ratio(DY, G.CompPixSize.Y, 1);
    G.mmPixCoefX = Ratio(DX, G.CompmmSize.X, 72.0 / 25.4);
    G.mmPixCoefY = Ratio(DY, G.CompmmSize.Y, 72.0 / 25.4);
  }
  // One LSU is 1/72 inch, and the smaller axis scale is used so that lines and fonts keep one size
  // in both directions. At 144 dots per inch the scale is about 5.67 pixels per millimetre, which
  // gives 2 pixels per LSU.
  const double PV = std::min(G.mmPixCoefX, G.mmPixCoefY) * 25.4 / 72.0;
  if (TN_OCanvas* C = Canvas()) C->LineLSUPix = C->ShiftLSUPix = C->FontLSUPix = PV;
  N_CurLSUPix = PV;
}

// Height over width, or -1 when there is none. Reading it can change the parameters: a stored
// aspect of -1 or -2 is turned into mode 1 (from the size) or mode 2 (from the user rectangle),
// and the mode stays set afterwards.
double TN_UDCompVis::GetAspect() {
  TN_CompCoords* CC = GetCurCompVis();
  if (!CC) return -1;
  if (CC->CCAspect.Get() == -1)
    CC->CCAspectMode = 1;
  else if (CC->CCAspect.Get() == -2)
    CC->CCAspectMode = 2;
  if (CC->CCAspectMode == 1) {
    const TFPoint S = CC->CCSize;
    return S.X != 0 && S.Y != 0 ? double(S.Y) / S.X : -1;
  }
  if (CC->CCAspectMode == 2) return FRectAspect(CC->CCUserRect);
  return CC->CCAspect;
}

TPoint TN_UDCompVis::ApplyAspect(TPoint Size) {
  TPoint R = Size;
  const double A = GetAspect();
  if (A > 0) N_AdjustSizeByAspect(2, Size, R, A);
  return R;
}

// The export size in both units. The result tells which one was given: 2 for pixels, 1 for
// millimetres, 0 when neither was and 100 by 100 mm is assumed. The resolution is the argument if
// positive, then the component's own, then 72.
uint8_t TN_UDCompVis::GetCompSize(TFPoint& SizeMm, TPoint& SizePix, float Res) {
  TN_CompCoords* CC = GetCurCompVis();
  if (!CC) return 0;
  const double R = Res > 0 ? Res : CC->CCResDPI.Get() > 0 ? CC->CCResDPI.Get() : 72.0;
  const double A = GetAspect();
  const TFPoint S = CC->CCSize;
  const uint8_t UX = CC->CCSizeUnitX, UY = CC->CCSizeUnitY;
  // Pixels lead only if neither axis is in millimetres; a mixed pair falls through to the
  // millimetre branch. Example: X unit 6 with 200, Y unit 1, aspect 0.75 gives 200 by 150 pixels.
  if (UX == 6 || UY == 6) {
    if (UX != 5 && UY != 5) {
      SizePix = {Nearest(S.X), Nearest(S.Y)};
      if (UX == 1 && A > 0) SizePix.X = Nearest(SizePix.Y / A);
      if (UY == 1 && A > 0) SizePix.Y = Nearest(A * SizePix.X);
      SizeMm = {float(SizePix.X * 25.4 / R), float(SizePix.Y * 25.4 / R)};
      return 2;
    }
  }
  uint8_t Result = 0;
  double X = 100, Y = 100;
  if (UX == 5 || UY == 5) {
    X = S.X;
    Y = S.Y;
    Result = 1;
  }
  // Unit 1 derives an axis from the other one. X = 50 mm with Y in unit 1 and aspect 0.5 gives Y =
  // 25 mm, and at 72 dots per inch 142 by 71 pixels. Without a positive aspect the axis keeps the
  // value it already has.
  if (UX == 1 && A > 0) X = Y / A;
  if (UY == 1 && A > 0) Y = A * X;
  SizeMm = {float(X), float(Y)};
  SizePix = {Nearest(X * R / 25.4), Nearest(Y * R / 25.4)};
  return Result;
}

// ---------------------------------------------------------------- placement

TN_UDCompVis* TN_UDCompVis::VisualParent() const {
  for (TN_UDCompBase* A = ParentComp; A; A = A->ParentComp)
    if (A->CompKindFlags & N_ckfVisual)
      if (auto* V = dynamic_cast<TN_UDCompVis*>(A)) return V;
  return nullptr;
}

// Finds the component's rectangle in whole pixels in three stages: choose the base rectangle,
// resolve position, far corner and size on each axis, then set up the mirror or rotation. The
// visual parent must already have its CompIntPixRect. With bit 1 of CRunFlags set no parent is
// needed, and the CompPixRect set beforehand is taken as the outer rectangle.
void TN_UDCompVis::CalcCompRect() {
  N_CurCompName = ObjName.str();
  SetGlobScales();
  TN_CompCoords* CC = GetCurCompVis();
  P3_ASSERT(CC, "NoVisualParent!");
  TRect Outer = CompPixRect;
  if (!(CRunFlags & 1)) {
    TN_UDCompVis* VP = VisualParent();
    P3_ASSERT(VP, "NoVisualParent!");
    switch (CC->CCPlaceMode) {
      case 1:
        // Mode 1 takes what is left of the parent's interior after earlier siblings have cut their
        // share through SetParentIntRect.
        BasePixRect = VP->IntRectStack.empty() ? VP->CompIntPixRect : VP->IntRectStack.back();
        break;
      case 4:
        BasePixRect = {0, 0, GCont ? GCont->DstPixSize.X - 1 : 0, GCont ? GCont->DstPixSize.Y - 1 : 0};
        break;
      default:
        BasePixRect = VP->CompIntPixRect;
        break;
    }
    const TRect& B = BasePixRect;
    // At least 2, so that the percent span WH - 1 never drops to 0 for a thin or inverted base.
    const int32_t WH[2] = {std::max(2, Width(B)), std::max(2, Height(B))};
    const int32_t Lo[2] = {B.Left, B.Top}, Hi[2] = {B.Right, B.Bottom};
    const int32_t ParentInt[2] = {Width(VP->CompIntPixRect), Height(VP->CompIntPixRect)};
    // User units here are those in force before this component sets its own, because
    // RunLayoutBegin calls SetUserCoords only after this method.
    const TN_AffCoefs4 U = Canvas() ? Canvas()->U2P : N_DefAffCoefs4;
    const uint8_t PosUnit[2] = {CC->CCPosUnitX, CC->CCPosUnitY};
    const uint8_t FarUnit[2] = {CC->CCFarUnitX, CC->CCFarUnitY};
    const uint8_t SizeUnit[2] = {CC->CCSizeUnitX, CC->CCSizeUnitY};
    // A coordinate by the position and far-corner units.
    auto Coord = [&](int A, uint8_t Unit, double V) -> int32_t {
      switch (Unit) {
        case 1:
          return Nearest(A == 0 ? U.CX * V + U.SX : U.CY * V + U.SY);
        case 2:
          // Percent positions run over the distance between edge pixels, so 100 percent is the
          // last pixel itself: a base from 10 to 210 has WH = 201, and 50 percent gives 10 + 100 =
          // 110.
          return Lo[A] + Nearest((WH[A] - 1) * V / 100);
        case 3:
          return Lo[A] + Nearest(V * P());
        case 4:
          return Lo[A] + Nearest(V * M(A));
        case 5:
          return Lo[A] + Nearest(V * Q(A));
        case 6:
          // Units 6 to 8 mirror 3 to 5 and measure inward from the far edge, so a positive value
          // moves away from it. Any unit not listed, 0 included, means the far edge itself.
          return Hi[A] - Nearest(V * P());
        case 7:
          return Hi[A] - Nearest(V * M(A));
        case 8:
          return Hi[A] - Nearest(V * Q(A));
        default:
          return Hi[A];
      }
    };
    int32_t Pos[2], Far[2], Size[2];
    TFPoint Shift = CC->CCShift, Anchor = CC->CCAnchor;
    for (int A = 0; A < 2; ++A) {
      if (PosUnit[A] == 0) {
        // The position follows from the far corner and the size.
        SetAxis(Shift, A, 0);
        SetAxis(Anchor, A, 0);
        Pos[A] = Lo[A];
      } else {
        Pos[A] = Coord(A, PosUnit[A], Axis(CC->CCPos, A));
      }
      Pos[A] += Nearest(Axis(Shift, A) * P());
      Far[A] = Coord(A, FarUnit[A], Axis(CC->CCFarPos, A));
      // A provisional size from the two corners. It stands for a size unit of 1 when no aspect is
      // known; without a far corner it is 0, and the rectangle comes out empty.
      Size[A] = FarUnit[A] != 0 ? Far[A] - Pos[A] + 1 : 0;
      const double V = Axis(CC->CCSize, A);
      switch (SizeUnit[A]) {
        case 0: {
          // The size that makes the far edge land on Far when the anchor, not the near edge, sits
          // on Pos. Pos 100, Far 199 and anchor 0.25 give 99.75 / 0.75 = 133 pixels, and the
          // rectangle later runs from 67 to 199. An anchor of 0.99 or more counts as 0 here, which
          // keeps the divisor away from zero.
          double a = Axis(Anchor, A);
          if (a < 0 || a >= 0.99) a = 0;
          Size[A] = Nearest((Far[A] - a - Pos[A] + 1) / (1 - a));
          break;
        }
        case 2:
          // Sizes count pixels, so percent is taken of the full WH and not of WH - 1: 50 percent
          // of 200 pixels is 100.
          Size[A] = Nearest(WH[A] * V / 100);
          break;
        case 3:
          // Percent of the parent's whole interior, even when the base is a smaller rectangle from
          // its stack.
          Size[A] = Nearest(V * ParentInt[A] / 100);
          break;
        case 4:
          Size[A] = Nearest(V * P());
          break;
        case 5:
          Size[A] = Nearest(V * M(A));
          break;
        case 6:
          Size[A] = Nearest(V * Q(A));
          break;
        case 7:
          Size[A] = Nearest(V * (A == 0 ? U.CX : U.CY));
          break;
        default:
          break;
      }
    }
    // Axes with position unit 0 had shift and anchor cleared, and this is stored back in the
    // current parameters.
    CC->CCShift = Shift;
    CC->CCAnchor = Anchor;
    const double Asp = CC->CCAspectMode == 2 ? FRectAspect(CC->CCUserRect) : double(CC->CCAspect.Get());
    if (Asp > 0) {
      // Has to wait until the loop has resolved both axes, since the size of one depends on the
      // finished size of the other.
      if (SizeUnit[0] == 1) Size[0] = Nearest(Size[1] / Asp);
      if (SizeUnit[1] == 1) Size[1] = Nearest(Size[0] * Asp);
    }
    // Only now is the size final, so the position can be counted back from the far corner: Far 199
    // and size 50 give 150.
    for (int A = 0; A < 2; ++A)
      if (PosUnit[A] == 0) Pos[A] = Far[A] - Size[A] + 1;
    // This flag overrides the position and size just computed: the component gets the base size
    // adjusted to its aspect and is centred in the base.
    if (CC->CCLayoutFlags.Get() & 0x4000) {
      const TPoint Fit = ApplyAspect(TPoint{WH[0], WH[1]});
      Outer.Left = B.Left + (WH[0] - Fit.X) / 2;
      Outer.Top = B.Top + (WH[1] - Fit.Y) / 2;
      Outer.Right = Outer.Left + Fit.X - 1;
      Outer.Bottom = Outer.Top + Fit.Y - 1;
    } else {
      Outer.Left = Nearest(Pos[0] - Size[0] * double(Anchor.X));
      Outer.Top = Nearest(Pos[1] - Size[1] * double(Anchor.Y));
      Outer.Right = Outer.Left + Size[0] - 1;
      Outer.Bottom = Outer.Top + Size[1] - 1;
    }
  } else {
    // Marks that there is no base rectangle. MoveResize refuses to work with a base marked this
    // way.
    BasePixRect.Left = N_NotAnInteger;
  }

  const uint8_t T = CC->CCTransform;
  TN_OCanvas* C = Canvas();
  if (T < 1 || T > 4 || !C) {
    CompPixRect = Outer;
    SavedCanvasState.XFormChanged = false;
    return;
  }
  SavedCanvasState.XFormChanged = true;
  // The canvas state is taken before it is altered; RunLayoutEnd puts it back when XFormChanged is
  // set.
  SavedCanvasState.XForm = C->CurXForm;
  SavedCanvasState.UseWorldTransform = C->UseWorldTransform;
  C->UseWorldTransform = 1;
  C->SetAdvancedMode(true);
  // Distances between edge pixels, without the + 1 of Width, so that corner pixels map exactly
  // onto corner pixels. A quarter turn swaps them: an outer rectangle 100 by 50 gives a local one
  // of 50 by 100.
  int32_t w = Outer.Right - Outer.Left, h = Outer.Bottom - Outer.Top;
  if (T >= 3) std::swap(w, h);
  const double L = Outer.Left, Tp = Outer.Top, Rt = Outer.Right, Bt = Outer.Bottom;
  TN_3DPArray Dst;
  // The points are where local (0, 0), (w, 0) and (0, h) land. Case 1 mirrors left to right and
  // case 2 top to bottom. Case 3 turns a quarter counter-clockwise, local X running up from the
  // bottom left corner, and the default case turns clockwise.
  switch (T) {
    case 1:
      Dst = N_Make3DPoints(Rt, Tp, L, Tp, Rt, Bt);
      break;
    case 2:
      Dst = N_Make3DPoints(L, Bt, Rt, Bt, L, Tp);
      break;
    case 3:
      Dst = N_Make3DPoints(L, Bt, L, Tp, Rt, Bt);
      break;
    default:
      Dst = N_Make3DPoints(Rt, Tp, Rt, Bt, L, Tp);
      break;
  }
  const TN_3DPArray Src = N_Make3DPoints(0, 0, w, 0, 0, h);
  TN_AffCoefs6 A6;
  try {
    A6 = N_CalcAffCoefs6(Src, Dst);
  } catch (const p3::Exception&) {
    P3_ASSERT(false, "BadXForm1");
  }
  const XFORM Own = N_AffCoefs6ToXForm(A6);
  // The saved flag is tested because the live one was set to 1 above. The own transform goes first
  // and the outer one after it, so nested transformed components add up.
  const XFORM Base = SavedCanvasState.UseWorldTransform ? SavedCanvasState.XForm : XFORM{};
  CompXForm = Combine(Own, Base);
  C->CurXForm = CompXForm;
  C->Device().SetWorldTransform(CompXForm);
  // From here on the component and its children work in local pixels starting at 0, 0; the world
  // transform carries them to the outer rectangle.
  CompPixRect = {0, 0, w, h};
}

// Sets the mapping between user units and the interior's pixels, so CompIntPixRect must be known.
// Type 0 keeps the mapping already on the canvas, except in a component run with bit 1 of
// CRunFlags, which uses its user rectangle. The result is kept in CompP2U and CompU2P for the
// later conversions and drags.
void TN_UDCompVis::SetUserCoords() {
  TN_CompCoords* CC = GetCurCompVis();
  TN_OCanvas* C = Canvas();
  if (!CC || !C) return;
  // A coefficient of 0 (the default) leaves user units square.
  const float UA = CC->CCUAspectCoef;
  C->UAspectCoef = UA > 0 ? UA : 1.0;
  uint8_t Type = CC->CCUCoordsType;
  if (Type == 0 && (CRunFlags & 1)) Type = 2;
  const TRect& IP = CompIntPixRect;
  const double PV = P();
  const double W = Width(IP), H = Height(IP);
  switch (Type) {
    case 1: {
      TFRect U = CC->CCUserRect;
      // Type 1 fits the user rectangle to the shape of the interior so that units are not
      // distorted; type 2 stretches it as it is.
      N_AdjustFRectByAspect(1, U, N_IRectAspect(IP) * C->UAspectCoef);
      C->SetCoefsByRects(U, IP, 0);
      break;
    }
    case 2:
      C->SetCoefsByRects(CC->CCUserRect, IP, 0);
      break;
    case 3:
    case 4: {
      const double K = Type == 4 ? 25.4 / 72 : 1;
      // Types 3 and 4 count in LSU and in millimetres. The half-pixel offset puts 0 at the centre
      // of the first pixel: with 2 pixels per LSU and 100 pixels, the range is -0.25 to 49.75.
      const TFRect U{float(-0.5 / PV * K), float(-0.5 / PV * K), float((W - 0.5) / PV * K), float((H - 0.5) / PV * K)};
      C->SetCoefsByRects(U, IP, 0);
      break;
    }
    case 5:
      C->SetCoefsByRects(TFRect{0, 0, 100, 100}, IP, 0);
      break;
    default:
      break;
  }
  CompP2U = C->P2U;
  CompU2P = C->U2P;
  CompIntUserRect = N_AffConvIRectToFRect(CompP2U, IP);
  C->SetURects(IP);
}

void TN_UDCompVis::ClipToRect(const TRect& R) {
  TN_OCanvas* C = Canvas();
  if (!C) return;
  TRect D = R;
  if (C->UseWorldTransform) {
    // The canvas takes the clip in device pixels, so the corners pass through the world transform.
    // A mirror or turn can swap them, hence the min and max on each axis.
    const TDPoint A = Apply(C->CurXForm, R.Left, R.Top), B = Apply(C->CurXForm, R.Right, R.Bottom);
    D = {Nearest(std::min(A.X, B.X)), Nearest(std::min(A.Y, B.Y)), Nearest(std::max(A.X, B.X)),
         Nearest(std::max(A.Y, B.Y))};
  }
  C->SetPClipRect(D);
  SavedCanvasState.ClipChanged = true;
}

// Lets a child reshape the area its parent offers to later siblings with place mode 1. The caller
// passes the moment of the run, and the flags decide whether the child acts at it; with neither
// 0x1000 nor 0x2000 set, it acts at 0x800.
void TN_UDCompVis::SetParentIntRect(uint16_t Moment) {
  if (CRunFlags & 1) return;
  TN_UDCompVis* VP = VisualParent();
  TN_CompCoords* CC = GetCurCompVis();
  if (!VP || !CC) return;
  const uint16_t F = CC->CCLayoutFlags;
  const bool Act = ((F & 0x800) && Moment == 0x800) || ((F & 0x1000) && Moment == 0x1000) ||
                   ((F & 0x2000) && Moment == 0x2000) || (!(F & 0x3000) && Moment == 0x800);
  if (!Act) return;
  std::vector<TRect>& S = VP->IntRectStack;
  if (S.empty()) S.push_back(VP->CompIntPixRect);
  // The order of the steps is part of the meaning: push a copy, pop, restore sides from the level
  // below, cut by this child, store, then push once more. Restoring after the cut would undo it.
  if (F & 0x100) S.push_back(S.back());
  // The first level is never popped.
  if ((F & 0x200) && S.size() > 1) S.pop_back();
  const size_t n = S.size();
  TRect Cur = S[n - 1];
  const TRect Prev = n == 1 ? VP->CompIntPixRect : S[n - 2];
  if (F & 0x10) Cur.Left = Prev.Left;
  if (F & 0x20) Cur.Right = Prev.Right;
  if (F & 0x40) Cur.Top = Prev.Top;
  if (F & 0x80) Cur.Bottom = Prev.Bottom;
  const TRect& I = CompIntPixRect;
  // Each bit removes the side of the area this child occupies. With an area from 0 to 199 and a
  // child interior from 0 to 49, bit 1 moves the left edge to 49. The max and min mean that a cut
  // can only shrink the area.
  if (F & 0x1) Cur.Left = std::max(Cur.Left, I.Right);
  if (F & 0x2) Cur.Right = std::min(Cur.Right, I.Left);
  if (F & 0x4) Cur.Top = std::max(Cur.Top, I.Bottom);
  if (F & 0x8) Cur.Bottom = std::min(Cur.Bottom, I.Top);
  S[n - 1] = Cur;
  if (F & 0x400) S.push_back(Cur);
}

// ---------------------------------------------------------------- drag placement

void TN_UDCompVis::MoveResize(const TRect& N, const TRect& O) {
  if (O.Left == N_NotAnInteger || N == CompIntPixRect) return;
  TN_CompCoords* CC = GetStaticCompVis();
  if (!CC) return;
  SetGlobScales();
  const int32_t Wb = Width(O), Hb = Height(O);
  const int32_t Lo[2] = {O.Left, O.Top}, Hi[2] = {O.Right, O.Bottom};
  const int32_t Wbh[2] = {Wb, Hb};
  const double PV = P();
  const std::array<TDPoint, 4> Steps =
      N_MEGlobObj ? N_MEGlobObj->CompRoundSteps
                  : std::array<TDPoint, 4>{{{0.1, 0.1}, {0.1, 0.1}, {0.1, 0.1}, {0.001, 0.001}}};
  auto Snap = [&](double V, int Group, int A) {
    const double S = Group < 0 ? 1 : (A == 0 ? Steps[size_t(Group)].X : Steps[size_t(Group)].Y);
    // A step of 0 turns rounding off; a step of 0.1 takes 12.34 to 12.3.
    return S != 0 ? S * std::nearbyint(V / S) : V;
  };
  // Step groups by the kind of unit: millimetres, LSU, percent, user units;
  // pixels (-1) snap to whole values.
  auto CoordGroup = [](uint8_t U) {
    return U == 4 || U == 7 ? 0 : U == 3 || U == 6 ? 1 : U == 2 ? 2 : U == 1 ? 3 : -1;
  };
  // Undoes Coord of CalcCompRect unit by unit, so the two must be changed together. A base from 10
  // to 210 and pixel 110 give 100 * 100 / 200 = 50 percent. An unlisted unit keeps the old value.
  auto FromPix = [&](int A, uint8_t Unit, double X, double Old) -> double {
    const double Dx = X - Lo[A];
    switch (Unit) {
      case 1: {
        const TDPoint U = N_AffConvDPToDP(CompP2U, TDPoint{X, X});
        return A == 0 ? U.X : U.Y;
      }
      case 2:
        return Dx * 100 / (Wbh[A] - 1);
      case 3:
        return Dx / PV;
      case 4:
        return Dx / M(A);
      case 5:
        return Dx / Q(A);
      case 6:
        return (Hi[A] - X) / PV;
      case 7:
        return (Hi[A] - X) / M(A);
      case 8:
        return (Hi[A] - X) / Q(A);
      default:
        return Old;
    }
  };
  const int32_t NW[2] = {Width(N), Height(N)};
  const int32_t NLo[2] = {N.Left, N.Top}, NHi[2] = {N.Right, N.Bottom};
  TFPoint Pos = CC->CCPos, Far = CC->CCFarPos, Size = CC->CCSize;
  const uint8_t PU[2] = {CC->CCPosUnitX, CC->CCPosUnitY}, FU[2] = {CC->CCFarUnitX, CC->CCFarUnitY},
                SU[2] = {CC->CCSizeUnitX, CC->CCSizeUnitY};
  for (int A = 0; A < 2; ++A) {
    // The pixel of the stored position: the anchor point inside the new rectangle, with the shift
    // taken off because CalcCompRect adds it again.
    const double X = (NW[A] - 1) * double(Axis(CC->CCAnchor, A)) + NLo[A] - PV * Axis(CC->CCShift, A);
    if (PU[A] != 0) SetAxis(Pos, A, float(Snap(FromPix(A, PU[A], X, Axis(Pos, A)), CoordGroup(PU[A]), A)));
    if (FU[A] != 0) SetAxis(Far, A, float(Snap(FromPix(A, FU[A], NHi[A], Axis(Far, A)), CoordGroup(FU[A]), A)));
    double S = Axis(Size, A);
    // -2 means the size is derived from other values (units 0 and 1), so the stored number is left
    // alone. It is distinct from -1, which rounds to whole values.
    int Group = -2;
    switch (SU[A]) {
      case 2:
      case 3:
        S = NW[A] * 100.0 / Wbh[A];
        Group = 2;
        break;
      case 4:
        S = NW[A] / PV;
        Group = 1;
        break;
      case 5:
        S = NW[A] / M(A);
        Group = 0;
        break;
      case 6:
        S = NW[A] / Q(A);
        Group = -1;
        break;
      case 7:
        S = NW[A] / (A == 0 ? CompU2P.CX : CompU2P.CY);
        Group = 3;
        break;
      default:
        break;
    }
    if (Group != -2) SetAxis(Size, A, float(Snap(S, Group, A)));
  }
  CC->CCPos = Pos;
  CC->CCFarPos = Far;
  CC->CCSize = Size;
}

// ---------------------------------------------------------------- scoped conversions

namespace {

// Picks the rectangle that scoped coordinates refer to: own interior (2), destination (8) or the
// visual parent's interior (4), in that order if several bits are set. The result may point into
// Buf, so it is valid only as long as the caller's buffer. Null means the chosen scope does not
// exist here.
const TRect* ScopeOf(TN_UDCompVis& C, uint8_t Flags, TRect& Buf) {
  if (Flags & 2) return &C.CompIntPixRect;
  if (Flags & 8) {
    if (!C.GCont) return nullptr;
    Buf = C.GCont->DstPixRect;
    return &Buf;
  }
  if (Flags & 4) {
    if (C.CRunFlags & 1) return nullptr;
    TN_UDCompVis* VP = C.VisualParent();
    return VP ? &VP->CompIntPixRect : nullptr;
  }
  return nullptr;
}

}  // namespace

void TN_UDCompVis::ScopedToPix(TFPoint Point, uint8_t Unit, TPoint& Out, uint8_t Flags) {
  // This mark in X remains if the scope can't be found, and callers such as DrawAuxLine test for
  // it. Unit 0 goes through the user coordinates and ignores the scope.
  Out = {N_NotAnInteger, 0};
  if (Unit == 0) {
    Out = N_AffConvFPToIP(CompU2P, Point);
    return;
  }
  if ((Flags & 4) && (CRunFlags & 1)) return;
  TRect Buf;
  const TRect* S = ScopeOf(*this, Flags, Buf);
  P3_ASSERT(S || (Flags & 0xE), "Scope not given!");
  if (!S) return;
  double OX = 0, OY = 0;
  switch (Unit) {
    case 1:
      OX = Point.X * P();
      OY = Point.Y * P();
      break;
    case 2:
      OX = Point.X * M(0);
      OY = Point.Y * M(1);
      break;
    case 3:
      OX = Point.X * Q(0);
      OY = Point.Y * Q(1);
      break;
    case 4:
      // Percent of the distance between edge pixels, so in a scope from 10 to 210, 50 percent is
      // pixel 110 and 100 percent the last one.
      OX = Point.X * (S->Right - S->Left) / 100.0;
      OY = Point.Y * (S->Bottom - S->Top) / 100.0;
      break;
    default:
      break;
  }
  // Bit 1 asks for a bare distance; without it the result is a place, counted from the scope's top
  // left corner.
  if (Flags & 1)
    Out = {Nearest(OX), Nearest(OY)};
  else
    Out = {Nearest(S->Left + OX), Nearest(S->Top + OY)};
}

void TN_UDCompVis::PixToScoped(TPoint Point, uint8_t Unit, TFPoint& Out, uint8_t Flags) {
  // The mark stays in X for a scope that doesn't exist and also for an unknown unit, where
  // ScopedToPix would give the scope's corner.
  Out = {N_NotAFloat, 0};
  if (Unit == 0) {
    Out = N_AffConvIPToFP(CompP2U, Point);
    return;
  }
  if ((Flags & 4) && (CRunFlags & 1)) return;
  TRect Buf;
  const TRect* S = ScopeOf(*this, Flags, Buf);
  P3_ASSERT(S || (Flags & 0xE), "Scope not given!");
  if (!S) return;
  const double X = (Flags & 1) ? Point.X : Point.X - S->Left, Y = (Flags & 1) ? Point.Y : Point.Y - S->Top;
  switch (Unit) {
    case 1:
      Out = {float(X / P()), float(Y / P())};
      break;
    case 2:
      Out = {float(X / M(0)), float(Y / M(1))};
      break;
    case 3:
      Out = {float(X / Q(0)), float(Y / Q(1))};
      break;
    case 4: {
      const double W = S->Right - S->Left, H = S->Bottom - S->Top;
      // A scope one pixel wide has no span to divide by, so every point in it counts as the
      // middle, 50 percent.
      Out = {float(W == 0 ? 50 : X * 100 / W), float(H == 0 ? 50 : Y * 100 / H)};
      break;
    }
    default:
      break;
  }
}

// Reads the first record of the array by byte offsets: unit at 1, colour at 4, line width at 8,
// point attributes at 12, point count at 16 and the points from 20 on, 8 bytes each. The fields
// are copied out with memcpy, so they need not be aligned.
void TN_UDCompVis::DrawAuxLine(TK_RArray* AuxLine) {
  auto* Rec = static_cast<uint8_t*>(TK_RArray::ElemPtr(AuxLine, 0));
  if (!Rec || (CRunFlags & 1)) return;
  int32_t Count, Color;
  float LineWidth;
  std::memcpy(&Count, Rec + 16, 4);
  std::memcpy(&Color, Rec + 4, 4);
  std::memcpy(&LineWidth, Rec + 8, 4);
  if (Count > 6) throw p3::ERangeError();
  TN_IPArray Pix;
  for (int32_t i = 0; i < Count; ++i) {
    TFPoint FP;
    std::memcpy(&FP, Rec + 20 + 8 * i, 8);
    TPoint PP;
    ScopedToPix(FP, Rec[1], PP, 4);
    // Without a visual parent no point can be converted, so the loop ends at once and nothing is
    // drawn.
    if (PP.X == N_NotAnInteger) break;
    Pix.push_back(PP);
  }
  TN_OCanvas* C = Canvas();
  if (!C || Pix.empty()) return;
  C->SetPenAttribs(Color, 0, LineWidth);
  C->DrawPixPolyline(Pix, int32_t(Pix.size()));
  // The point attributes at every point: point marks (TN_PointAttr1, the
  // first element) or point shapes (TN_PointAttr2, all of them).
  TK_RArray* Attrs = K_GetRArrayAt(Rec + 12);
  if (!GCont || TK_RArray::ALength(Attrs) == 0) return;
  const int32_t ElemCode = Attrs->ElemSType.TypeCode;
  for (const TPoint& P : Pix) {
    // Both the type code and the element size must match before the bytes are read as attributes;
    // elements of another type are passed over.
    if (ElemCode == K_FindSPLTypeCode("TN_PointAttr1").TypeCode && Attrs->ElemSize == int32_t(sizeof(TN_PointAttr1)))
      GCont->DrawPixPointAttr2(P, static_cast<const TN_PointAttr1*>(Attrs->ElemPtr(0)), 0, nullptr);
    else if (ElemCode == K_FindSPLTypeCode("TN_PointAttr2").TypeCode &&
             Attrs->ElemSize == int32_t(sizeof(TN_PointAttr2)))
      GCont->DrawPixPointAttr2(P, nullptr, Attrs->ElemCount, static_cast<const TN_PointAttr2*>(Attrs->ElemPtr(0)));
  }
}

void TN_UDCompVis::DrawMarks() {
  if (!GCont || !GCont->GCDrawOnCanvas || !(GCont->GCMarkFlags & 1)) return;
  if (TN_OCanvas* C = Canvas()) C->DrawDashedRect(CompPixRect, 2, 0, 0x00FFFF);
}

bool TN_UDCompVis::IsPointInComp(TPoint P) {
  // All four edges count as inside: an interior from 10 to 19 takes both 10 and 19. An inverted
  // rectangle contains no point.
  const TRect& R = CompIntPixRect;
  return P.X >= R.Left && P.X <= R.Right && P.Y >= R.Top && P.Y <= R.Bottom;
}

// ---------------------------------------------------------------- the run's drawing steps

void TN_UDCompVis::RunLayoutBegin() {
  CalcCompRect();
  TN_OCanvas* C = Canvas();
  SavedCanvasState.ClipChanged = false;
  if (C) SavedCanvasState.PClipRect = C->PClipRect;
  TN_RCompVis* Cur = GetCurParams();
  // Without a panel the interior equals the whole component, and the clip flag has no effect.
  if ((Cur->CCompBase.CBFlags1 & N_cbfNoPanel) || !GCont) {
    CompIntPixRect = CompPixRect;
  } else {
    GCont->DrawCPanel(Cur->CPanel.Get(), CompPixRect, CompIntPixRect);
    if (Cur->CCompBase.CBFlags1 & N_cbfClip) ClipToRect(CompIntPixRect);
  }
  if (C) {
    TN_SavedCanvasState& S = SavedCanvasState;
    S.U2P = C->U2P;
    S.P2U = C->P2U;
    S.U2P6 = C->U2P6;
    S.P2U6 = C->P2U6;
    S.UseAffCoefs6 = C->UseAffCoefs6;
    S.MaxUClipRect = C->MaxUClipRect;
    S.UClipRect = C->UClipRect;
    S.UAspectCoef = C->UAspectCoef;
    S.LineLSUPix = C->LineLSUPix;
    S.ShiftLSUPix = C->ShiftLSUPix;
    S.FontLSUPix = C->FontLSUPix;
  }
  SetUserCoords();
  // Children start with a stack of one level, the full interior; rectangles left from an earlier
  // run are dropped.
  IntRectStack.assign(1, CompIntPixRect);
}

// Puts back what RunLayoutBegin saved. The transform and clip are touched only if this component
// changed them, and their flags are then cleared so that a second call does not set them again.
void TN_UDCompVis::RunLayoutEnd() {
  TN_OCanvas* C = Canvas();
  if (!C) return;
  const TN_SavedCanvasState& S = SavedCanvasState;
  C->U2P = S.U2P;
  C->P2U = S.P2U;
  C->U2P6 = S.U2P6;
  C->P2U6 = S.P2U6;
  C->UseAffCoefs6 = S.UseAffCoefs6;
  C->MaxUClipRect = S.MaxUClipRect;
  C->UClipRect = S.UClipRect;
  C->UAspectCoef = S.UAspectCoef;
  C->LineLSUPix = S.LineLSUPix;
  C->ShiftLSUPix = S.ShiftLSUPix;
  C->FontLSUPix = S.FontLSUPix;
  if (S.XFormChanged) {
    // If an outer transform was in force it is reinstated, otherwise the world transform is
    // switched off and reset.
    if (S.UseWorldTransform) {
      C->CurXForm = S.XForm;
      C->Device().SetWorldTransform(S.XForm);
    } else {
      C->UseWorldTransform = 0;
      C->CurXForm = N_AffCoefs6ToXForm(N_DefAffCoefs6);
      C->Device().SetWorldTransform(XFORM{});
    }
    SavedCanvasState.XFormChanged = false;
  }
  if (S.ClipChanged) {
    C->SetPClipRect(S.PClipRect);
    SavedCanvasState.ClipChanged = false;
  }
}

// ---------------------------------------------------------------- hit testing

bool N_GetCompsUnderPoint(TN_UDCompBase* C, TPoint P, std::vector<TN_UDCompBase*>& List) {
  TN_RCompBase* Cur = C ? C->GetCurParams() : nullptr;
  if (!Cur || Cur->CCompBase.CBSkipSelf) return false;
  const size_t Before = List.size();
  C->ChildInd = C->DirLength();
  while (TN_UDCompBase* K = C->GetPrevChildComp()) {
    // The position of the child walk is held in the component itself, so it is kept across the
    // recursive call.
    const int32_t Saved = C->ChildInd;
    if (K->CompKindFlags & N_ckfVisual) N_GetCompsUnderPoint(K, P, List);
    C->ChildInd = Saved;
  }
  // Comparing the length with that at the start ignores entries the caller already had in the
  // list.
  if (List.size() != Before) return true;
  auto* V = dynamic_cast<TN_UDCompVis*>(C);
  if (V && V->IsPointInComp(P)) {
    List.push_back(C);
    return true;
  }
  return false;
}
