// The four base actions of the raster frame and the registration of the
// layer's action classes.
#include "raster/base_actions.h"

#include <cmath>

#include "base/text_scan.h"
#include "comp/component_vis.h"
#include "draw/canvas.h"
#include "draw/map_editor_state.h"
#include "geom/points.h"
#include "geom/rectangles.h"
#include "platform/format.h"
#include "raster/component_search.h"
#include "raster/map_layer_search.h"

// ---------------------------------------------------------------- ShowCoords

void TN_RFAShowAction::SetActParams() {
  ActName = "ShowCoords";
  TN_RFrameAction::SetActParams();
}

void TN_RFAShowAction::Execute() {
  TN_RFrameAction::Execute();
  TN_Rast1Frame& F = Frame();
  // Bit 0 of MouseFlags switches the display on; the conversion below also needs the component
  // tree and a context to hand to it.
  if (!(F.MouseFlags & 1) || !F.RVCTreeRoot || !F.RFContext) return;
  F.RVCTreeRoot->GCont = F.RFContext;
  TFPoint P;
  F.RVCTreeRoot->PixToScoped(F.CCBufPix, F.SCType, P, 8);
  // A not-set X stands for the whole point. Without this exit the marker value itself would be
  // formatted and shown as a coordinate.
  if (P.X == N_NotAFloat) return;
  // CoordsFmt has to accept two doubles, X and then Y; the singles are widened to match.
  F.ShowString(ActFlags & 0xFF, p3::Format(F.CoordsFmt, double(P.X), double(P.Y)));
}

// ---------------------------------------------------------------- MouseAction

void TN_RFAMouseAction::SetActParams() {
  ActName = "MouseAction";
  TN_RFrameAction::SetActParams();
}

// A drag runs through three events: mouse down stores the start and sets MADragging, each move
// scrolls relative to that start, and mouse up clears the flag. Moves and releases without the
// flag do nothing. The colour pick and the drag have separate flag bits, so one click can do both.
void TN_RFAMouseAction::Execute() {
  TN_RFrameAction::Execute();
  if (MADisabled) return;
  TN_Rast1Frame& F = Frame();
  switch (F.CurEvent) {
    case N_rfeMouseDown: {
      if (F.MouseFlags & 2) {
        std::string S;
        // Both edges of the buffer rectangle count as inside. HasBuf is tested first, and the
        // other branch, which reads the pixel through OCanv, is reached only with a buffer and a
        // point within it.
        const TRect B = F.BufRect();
        if (!F.HasBuf() || F.CCBufPix.X < B.Left || F.CCBufPix.X > B.Right || F.CCBufPix.Y < B.Top ||
            F.CCBufPix.Y > B.Bottom) {
          S = "Out of Canvas";
        } else {
          const int32_t C = F.OCanv->Device().GetPixel(F.CCBufPix.X, F.CCBufPix.Y);
          if (N_MEGlobObj) N_MEGlobObj->PickedColor = C;
          S = "Color = " + N_ColorToHTMLStr(C) + " (" + N_ColorToRGBStr(C) + ")";
        }
        F.ShowString(ActFlags & 0xFF, S);
      }
      if (F.MouseFlags & 4) {
        MADragging = 1;
        // The start is kept in frame pixels, not buffer pixels, so the scrolling done during the
        // drag does not move the point it is measured from.
        MAStartPix = F.CCFramePix;
        MAStartPos = {F.SrcPRect.Left - F.LogFrameRect.Left, F.SrcPRect.Top - F.LogFrameRect.Top};
        if (F.Screen) F.Screen->SetCursorShape(-1);
      }
      break;
    }
    case N_rfeMouseMove:
      if (MADragging) {
        const double s = F.RFScale > 0 ? F.RFScale : 1;
        // Start minus current, so the picture follows the cursor, and divided by the scale to turn
        // frame pixels into buffer pixels: at scale 2 a drag of 10 pixels to the right gives d.X =
        // -5. Each move is measured from the start of the drag, so rounding does not add up. A
        // scale that is not positive counts as 1.
        const TPoint d{int32_t(std::nearbyint((MAStartPix.X - F.CCFramePix.X) / s)),
                       int32_t(std::nearbyint((MAStartPix.Y - F.CCFramePix.Y) / s))};
        F.ScrollToPos({MAStartPos.X + d.X, MAStartPos.Y + d.Y});
      }
      break;
    case N_rfeMouseUp:
      if (MADragging) {
        if (F.Screen) F.Screen->SetCursorShape(MASavedCursor);
        MADragging = 0;
      }
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- ZoomUCoords

void TN_RFAZoomUCoords::SetActParams() {
  ActName = "ZoomUCoords";
  TN_RFrameAction::SetActParams();
}

// Key down handles 'M' and 'A' and returns; the clicks and the wheel below need both a tree and a
// buffer. PixZoomMode acts as if Shift were held. For 'A' and 'S' the shifted form only shows the
// existing buffer again, while the plain form redraws the picture.
void TN_RFAZoomUCoords::Execute() {
  TN_RFrameAction::Execute();
  TN_Rast1Frame& F = Frame();
  const bool shift = (F.EvShift & p3::ssShift) || F.PixZoomMode;
  const int32_t key = F.EvKeyCode;
  if (F.CurEvent == N_rfeKeyDown) {
    if (key == 'M') {
      F.ShowPixGrid = !F.ShowPixGrid;
      F.ShowBufOnScreen();
    } else if (key == 'A' && F.RVCTreeRoot) {
      if (shift) {
        F.RFScale = 1;
        F.AdjustDstSrcRects();
        F.MoveCursorToBufPoint(F.CCBufD);
        F.ShowBufOnScreen();
      } else {
        F.InitRFCoords(0, 0);
        F.RedrawAllAndShow();
      }
    }
    return;
  }
  if (!F.RVCTreeRoot || !F.HasBuf()) return;
  if (F.CurEvent == N_rfeMouseDown && key == 'S') {
    F.StartRepeatMouseDown();
    const TPoint c = N_IRectCenter(F.SrcPRect);
    if (shift) {
      // Centres the visible part on the clicked pixel and then pushes it back inside the buffer,
      // so a click near the edge is centred only as far as the buffer allows.
      F.SrcPRect = N_ShiftIRectInside(N_ShiftIRect(F.SrcPRect, F.CCBufPix.X - c.X, F.CCBufPix.Y - c.Y), F.BufRect());
      F.AdjustDstSrcRects();
      F.ShowBufOnScreen();
    } else {
      // The logical frame moves against the click: with the centre at 200 and a click at 260 it
      // shifts by -60, which brings the clicked place to 200. The next line then moves it as
      // needed to include the buffer rectangle.
      TRect L = N_ShiftIRect(F.LogFrameRect, c.X - F.CCBufPix.X, c.Y - F.CCBufPix.Y);
      L = N_ShiftIRectToInclude(L, F.BufRect());
      F.LogFrameRect = L;
      // The copy in singles has to change together with LogFrameRect, before the rectangles are
      // adjusted and the picture is redrawn.
      F.LogFrameFRect = N_IRectToFRect(L);
      F.AdjustDstSrcRects();
      F.RedrawAllAndShow();
    }
  } else if (F.CurEvent == N_rfeMouseDown && key == 'Z') {
    F.StartRepeatMouseDown();
    if (F.EvButton == 0) {
      if (shift)
        F.MagnifyBy(1.11);
      else
        F.ZoomByFactor(1, F.ZoomStep);
    } else if (F.EvButton == 1) {
      if (shift)
        F.MagnifyBy(1 / 1.11);
      else
        F.ZoomByFactor(1, 1.0f / F.ZoomStep);
    }
  } else if (F.CurEvent == N_rfeWheel) {
    const double d = F.EvWheelDelta;
    if (shift) {
      // The two branches are inverses: a delta of 120 gives 1 + 0.1 = 1.1 and a delta of -120
      // gives 1 / 1.1, so opposite turns of the wheel cancel out.
      F.MagnifyBy(d > 0 ? 1 + d * 0.1 / 120 : 1 / (1 - d * 0.1 / 120));
    } else {
      // The absolute value keeps e at 1 or more, and the sign of d only chooses between
      // multiplying and dividing: from zoom 2 a delta of 120 leads to 2.2 and a delta of -120 to
      // about 1.82.
      const double e = 1 + std::abs(d) * 0.1 / 120;
      F.ZoomTo(d >= 1 ? F.RFZoom * e : F.RFZoom / e, (F.ZoomModeFlags & 1) ? 3 : 1);
    }
  }
}

// ---------------------------------------------------------------- GetPoint

void TN_RFAGetUPoint::SetActParams() {
  ActName = "GetPoint";
  TN_RFrameAction::SetActParams();
}

void TN_RFAGetUPoint::Execute() {
  TN_RFrameAction::Execute();
  TN_Rast1Frame& F = Frame();
  // The handler receives the address of the frame's own CCUser, not a copy, so writing through it
  // changes the frame's point.
  if (F.CurEvent == N_rfeMouseDown && OnGetUPoint) OnGetUPoint(&F.CCUser);
}

// ---------------------------------------------------------------- registration

void N_RegRFAClasses(int Step) {
  // The steps fill separate slots, so the table does not depend on their order. Slots 60 and 61
  // are left to N_RegCompMovingRFAClasses.
  if (Step == 12) {
    N_RFAClassRefs[4] = N_RFAClassRefOf<TN_RFAShowAction>();
    N_RFAClassRefs[5] = N_RFAClassRefOf<TN_RFAMouseAction>();
    N_RFAClassRefs[6] = N_RFAClassRefOf<TN_RFAZoomUCoords>();
    N_RFAClassRefs[7] = N_RFAClassRefOf<TN_RFAGetUPoint>();
  } else if (Step == 20) {
    // The map-layer actions (the vector editing actions take 60 and 61).
    N_RFAClassRefs[14] = N_RFAClassRefOf<TN_RFAShowUserInfo>();
  } else if (Step == 2) {
    N_RFAClassRefs[65] = N_RFAClassRefOf<TN_RubberRectRFA>();
    N_RFAClassRefs[66] = N_RFAClassRefOf<TN_RubberSegmRFA>();
    N_RFAClassRefs[67] = N_RFAClassRefOf<TN_EditCompsRFA>();
  }
}
