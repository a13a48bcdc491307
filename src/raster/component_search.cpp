// The component search group and the rubber rectangle, rubber segment and
// component-editing actions.
#include "raster/component_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/progress.h"
#include "comp/component_vis.h"
#include "draw/canvas.h"
#include "geom/affine.h"
#include "geom/envelopes.h"
#include "geom/points.h"
#include "geom/rectangles.h"
#include "platform/exceptions.h"
#include "raster/base_actions.h"

// ---------------------------------------------------------------- search group

TN_SGComp::TN_SGComp(TN_Rast1Frame* ARFrame) : TN_SGBase(ARFrame) {
  SRs.resize(1);
}

// The size of SRs is its capacity and NumSR the number of results in use. A full array doubles, so
// from the constructor's one element it grows 1, 2, 4, 8.
void TN_SGComp::AddSearchResult() {
  if (NumSR >= int32_t(SRs.size())) SRs.resize(size_t(std::max(NumSR + 1, int32_t(SRs.size()) * 2)));
  SRs[size_t(NumSR++)] = CurSR;
}

// Keeps the last call's results in PrevSRs, searches anew at the cursor and returns whether the
// two sets differ. Descendants override SearchInComp, which reads the cursor, radius and flags
// that the loop sets before calling it.
bool TN_SGComp::SearchObjects() {
  if (PrevSRs.size() < SRs.size()) PrevSRs.resize(SRs.size());
  std::copy_n(SRs.begin(), NumSR, PrevSRs.begin());
  PrevNumSR = NumSR;
  NumSR = 0;
  CurSR = {};
  SPixPoint = RFrame->CCBufPix;
  TN_OCanvas* C = RFrame->OCanv;
  bool outside = false;
  // The last component is searched first, so without bit 0 of SGFlags a later component hides the
  // earlier ones.
  for (int32_t i = int32_t(SComps.size()) - 1; i >= 0; --i) {
    CurCompInd = i;
    CurComp = SComps[size_t(i)].SComp;
    P3_ASSERT(CurComp, "Error!");
    const TRect& R = CurComp->CompIntPixRect;
    if (SPixPoint.X < R.Left || SPixPoint.X > R.Right || SPixPoint.Y < R.Top || SPixPoint.Y > R.Bottom) {
      outside = true;
      break;
    }
    SUPoint = N_AffConvIPToDP(CurComp->CompP2U, SPixPoint);
    // A nonzero SRadius is in pixels and wins; otherwise SURadius in user units is scaled, so 2
    // units at CX 4.5 give 9 pixels.
    const int32_t r = SRadius != 0 ? SRadius : int32_t(std::nearbyint(SURadius * CurComp->CompU2P.CX));
    SPixRect = N_PlaceIRectAtPoint(SPixPoint, {r, r}, {0.5, 0.5});
    SURect = N_AffConvIRectToFRect(CurComp->CompP2U, SPixRect);
    // The canvas takes over the component's coefficients and the visible part of its rectangle,
    // and keeps those of the last component searched.
    if (C) {
      C->P2U = CurComp->CompP2U;
      C->U2P = CurComp->CompU2P;
      TRect U = R;
      N_IntersectIRects(U, RFrame->BufRect());
      C->SetURects(U);
    }
    CurSCFlags = SComps[size_t(i)].SCFlags;
    if (SearchInComp() && !(SGFlags & 1)) break;
  }
  // With NumSR at 0 the next call has nothing to compare with, so results found then count as a
  // change.
  if (outside) {
    // The cursor left the component: no results, no change reported.
    NumSR = 0;
    NumFound = 0;
    SRChanged = 0;
    return false;
  }
  if (NumSR <= 1) CurSRInd = -1;
  NumFound = NumSR;
  // CurSRInd picks one of several results. With three found and CurSRInd 2, SRs[2] is copied to
  // SRs[0] and NumSR becomes 1, while NumFound stays 3.
  if (CurSRInd >= 0 && CurSRInd < NumSR) {
    CurSR = SRs[size_t(CurSRInd)];
    SRs[0] = CurSR;
    NumSR = 1;
  }
  // The bytes are compared when the counts are equal, so PrevSRs holds enough elements. A result
  // is eight 32-bit integers without padding, so equal bytes mean equal results.
  const bool changed =
      PrevNumSR != NumSR || std::memcmp(SRs.data(), PrevSRs.data(), size_t(NumSR) * sizeof(TN_SearchResult)) != 0;
  SRChanged = changed ? 1 : 0;
  return changed;
}

// ---------------------------------------------------------------- rubber rectangle

TRect N_MoveRectEdges(const TRect& S, int32_t Code, TPoint D) {
  // Code must be exactly 16 for a shift: corner codes such as 19 (16+1+2) also contain that bit
  // but move two edges. With code 19 and D (5, -2), Right grows by 5 and Top drops by 2. Edges may
  // cross; the caller handles that.
  if (Code == 16) return N_ShiftIRect(S, D.X, D.Y);
  TRect R = S;
  if (Code & 1) R.Top += D.Y;
  if (Code & 2) R.Right += D.X;
  if (Code & 4) R.Bottom += D.Y;
  if (Code & 8) R.Left += D.X;
  return R;
}

namespace {

void SetCursor(TN_Rast1Frame& F, int32_t Code) {
  if (F.Screen) F.Screen->SetCursorShape(Code);
}

}  // namespace

void TN_RubberRectRFA::SetActParams() {
  ActName = "RubberRect";
  TN_RFrameAction::SetActParams();
}

void TN_RubberRectRFA::Execute() {
  TN_RFrameAction::Execute();
  TN_Rast1Frame& F = Frame();
  const bool left = F.EvShift & p3::ssLeft, right = F.EvShift & p3::ssRight;
  // A disabled action still resets the cursor on a plain move, so an edge shape set earlier does
  // not stay.
  if (!ActEnabled) {
    if (F.CurEvent == N_rfeMouseMove && !left && !right) SetCursor(F, 0);
    return;
  }
  if (OnRRExec) OnRRExec(this);
  TN_RFAMouseAction* MA = F.MouseAction;
  // The mouse action and the cursor are restored before the owner's procedure runs. ActEnabled is
  // left as it is, so ending the action is up to the owner.
  auto finish = [&](bool ok) {
    if (MA) MA->MADisabled = 0;
    SetCursor(F, 0);
    if (ok && OnRROK) OnRROK(this);
    if (!ok && OnRRCancel) OnRRCancel(this);
  };
  switch (F.CurEvent) {
    case N_rfeKeyDown:
      if (F.EvKeyCode == p3::VK_RETURN)
        finish(true);
      else if (F.EvKeyCode == p3::VK_ESCAPE)
        finish(false);
      break;
    // The start point and rectangle stay fixed during the drag, and moves are computed from them,
    // so rounding does not add up.
    case N_rfeMouseDown:
      RRStartPix = F.CCBufPix;
      RRStartRect = N_AffConvFRectToIRect(F.OCanv->U2P, RRURect);
      break;
    case N_rfeMouseMove:
      // The hit code found without the left button is the one the drag uses; it is not tested
      // again while the button is down.
      if (!left) {
        RRHitCode = N_IPointNearRectEdges(N_AffConvFRectToIRect(F.OCanv->U2P, RRURect), F.CCBufPix, 2);
        SetCursor(F, RRHitCode);
        if (MA) MA->MADisabled = RRHitCode != 0;
      } else if (RRHitCode != 0 && !(F.CCBufPix == RRStartPix)) {
        const TPoint d{F.CCBufPix.X - RRStartPix.X, F.CCBufPix.Y - RRStartPix.Y};
        const TRect P = N_MoveRectEdges(RRStartRect, RRHitCode, d);
        const TN_AffCoefs4& P2U = F.OCanv->P2U;
        TFRect U{float(P.Left * P2U.CX + P2U.SX), float(P.Top * P2U.CY + P2U.SY), float(P.Right * P2U.CX + P2U.SX),
                 float(P.Bottom * P2U.CY + P2U.SY)};
        // Keeps the rectangle from collapsing or turning over. When the left edge is dragged past
        // the right one, Right is pushed along to Left + 0.001.
        if (U.Right - U.Left < 0.001f) U.Right = U.Left + 0.001f;
        if (U.Bottom - U.Top < 0.001f) U.Bottom = U.Top + 0.001f;
        RRURect = N_ShiftFRectInside(U, RRBoundsURect);
        // The order matters: the picture goes to the buffer first, the rectangle over it, and then
        // the buffer to the screen.
        F.DrawToBuf();
        Redraw();
        F.ShowBufOnScreen();
      }
      break;
    case N_rfeDblClick:
      // A double click accepts when the last hit test found the rectangle and cancels when the
      // pointer was off it.
      finish(RRHitCode != 0);
      break;
    default:
      break;
  }
}

// The pixel rectangle is derived again from RRURect at each redraw, so it follows a changed scale.
// OnRRRedraw runs before that and may still adjust RRURect.
void TN_RubberRectRFA::Redraw() {
  if (!ActEnabled) return;
  if (OnRRRedraw) OnRRRedraw(this);
  TN_OCanvas* C = Frame().OCanv;
  RRPixRect = N_AffConvFRectToIRect(C->U2P, RRURect);
  C->DrawDashedRect(RRPixRect, 3, 0x000000, 0xFFFFFF);
}

// ---------------------------------------------------------------- rubber segment

void TN_RubberSegmRFA::SetActParams() {
  ActName = "RubberSegm";
  TN_RFrameAction::SetActParams();
}

// Two mouse presses with either button take RSState from 0 to 1 to 2, and Escape sets 3. In states
// 2 and 3 events are ignored until the owner resets RSState.
void TN_RubberSegmRFA::Execute() {
  TN_RFrameAction::Execute();
  if (!ActEnabled || RSState == 2 || RSState == 3) return;
  TN_Rast1Frame& F = Frame();
  if (OnRSExec) OnRSExec(this);
  if (F.CurEvent == N_rfeKeyDown && F.EvKeyCode == p3::VK_ESCAPE) {
    RSState = 3;
    if (OnRSChange) OnRSChange(this);
  } else if (F.CurEvent == N_rfeMouseDown) {
    const TN_AffCoefs4& P2U = F.OCanv->P2U;
    const TDPoint U{F.CCBufD.X * P2U.CX + P2U.SX, F.CCBufD.Y * P2U.CY + P2U.SY};
    if (RSState == 0) {
      RSPoint1 = U;
      RSState = 1;
    } else {
      RSPoint2 = U;
      RSState = 2;
    }
    // Called after the state and point are stored, so the owner sees 1 or 2 with the matching
    // point filled.
    if (OnRSChange) OnRSChange(this);
  }
}

void TN_RubberSegmRFA::Redraw() {
  if (ActEnabled && OnRSRedraw) OnRSRedraw(this);
}

// ---------------------------------------------------------------- component rectangles

void TN_EditCompsRFA::SetActParams() {
  ActName = "EditComps";
  TN_RFrameAction::SetActParams();
}

void TN_EditCompsRFA::Execute() {
  TN_RFrameAction::Execute();
  if (!ActEnabled) return;
  TN_Rast1Frame& F = Frame();
  const int32_t n = std::min(ECCount, int32_t(ECComps.size()));
  // The pixel rectangles are read from the components again when their count or the frame's view
  // changes; otherwise the dragged values are kept between events.
  if (ECRects.Length() != n || !(F.LogFrameRect == ECLogFrameRect) || !(F.SrcPRect == ECSrcPRect)) {
    ECRects.SetLength(n);
    for (int32_t i = 0; i < n; ++i) ECRects[i] = ECComps[size_t(i)]->CompPixRect;
    ECLogFrameRect = F.LogFrameRect;
    ECSrcPRect = F.SrcPRect;
  }
  const bool left = F.EvShift & p3::ssLeft;
  switch (F.CurEvent) {
    case N_rfeKeyDown:
      if (F.EvKeyCode == p3::VK_ESCAPE || F.EvKeyCode == p3::VK_RETURN) {
        // Escape clears the hit code before OnECFinish, while Enter leaves it as the last hit test
        // set it.
        if (F.EvKeyCode == p3::VK_ESCAPE) ECHitCode = 0;
        if (OnECFinish) OnECFinish(this);
      }
      break;
    case N_rfeMouseDown:
      ECStartPix = F.CCBufPix;
      ECStartRects.SetLength(n);
      for (int32_t i = 0; i < n; ++i) ECStartRects[i] = ECRects[i];
      // The right button selects: the hit test is repeated at the press, and OnECSelect is called
      // even when nothing was hit, with ECHitInd negative.
      if (F.EvShift & p3::ssRight) {
        ECHitInd = N_FindRectByEdges(0, ECRects, F.CCBufPix, 3, ECHitCode);
        if (ECHitInd < 0) ECHitCode = 0;
        if (OnECSelect) OnECSelect(this);
      }
      break;
    case N_rfeMouseMove:
      if (!left) {
        ECHitInd = N_FindRectByEdges(0, ECRects, F.CCBufPix, 3, ECHitCode);
        if (ECHitInd < 0) ECHitCode = 0;
        SetCursor(F, ECHitCode);
      } else if (ECHitInd >= 0 && ECHitInd < n && ECHitInd < ECStartRects.Length() && !(F.CCBufPix == ECStartPix)) {
        TPoint d{F.CCBufPix.X - ECStartPix.X, F.CCBufPix.Y - ECStartPix.Y};
        // Shift holds a whole-rectangle move to its larger direction: (7, -3) becomes (7, 0), and
        // equal distances move horizontally.
        if (ECHitCode == 16 && N_KeyIsDown(p3::VK_SHIFT)) {
          if (std::abs(d.X) < std::abs(d.Y))
            d.X = 0;
          else
            d.Y = 0;
        }
        const TRect S = ECStartRects[ECHitInd];
        TRect R = N_MoveRectEdges(S, ECHitCode, d);
        const int32_t c = ECHitCode;
        // The four corners are 16 plus two edge bits: 19 top right, 22 bottom right, 25 top left,
        // 28 bottom left. Ctrl then keeps the aspect of the start rectangle; from the adjusted R
        // just the size is used.
        if ((c == 19 || c == 22 || c == 25 || c == 28) && N_KeyIsDown(p3::VK_CONTROL)) {
          const double asp = N_IRectAspect(S);
          N_AdjustIRectInBounds(R, {0, 0, 2000, 2000}, 1, asp);
          const TPoint sz = N_IRectSize(R);
          // The corner opposite the dragged one stays.
          const int32_t left0 = (c & 8) ? S.Right - sz.X + 1 : S.Left;
          // Right and Bottom are inclusive, hence the ones: with S.Bottom 99 and height 40, top0
          // is 60 and the new bottom is 60 + 40 - 1 = 99 again.
          const int32_t top0 = (c & 1) ? S.Bottom - sz.Y + 1 : S.Top;
          R = {left0, top0, left0 + sz.X - 1, top0 + sz.Y - 1};
        }
        ECRects[ECHitInd] = R;
        const TN_AffCoefs4& P2U = F.OCanv->P2U;
        TFRect U{float(R.Left * P2U.CX + P2U.SX), float(R.Top * P2U.CY + P2U.SY), float(R.Right * P2U.CX + P2U.SX),
                 float(R.Bottom * P2U.CY + P2U.SY)};
        U = N_ShiftFRectInside(U, ECBoundsURect);
        // The user rectangle goes into the component's static coordinates as its two corners,
        // before the redraw that shows it. Without static coordinates nothing is written.
        if (TN_CompCoords* CC = ECComps[size_t(ECHitInd)]->GetStaticCompVis()) {
          CC->CCPos = TFPoint{U.Left, U.Top};
          CC->CCFarPos = TFPoint{U.Right, U.Bottom};
        }
        F.RedrawAllAndShow();
      }
      break;
    case N_rfeDblClick:
      if (OnECFinish) OnECFinish(this);
      break;
    default:
      break;
  }
}
