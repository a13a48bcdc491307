// The raster frame's view operations: layout of the visible part and the
// destination, choice of the buffer, zoom about a point (within bounds),
// pixel magnification, scrolling, fitting, saved views and resizing.
#include <algorithm>
#include <cmath>

#include "base/progress.h"
#include "comp/component_vis.h"
#include "draw/canvas.h"
#include "draw/map_editor_state.h"
#include "geom/points.h"
#include "geom/rectangles.h"
#include "platform/exceptions.h"
#include "raster/raster_frame.h"

namespace {

// Keeps the frame's rectangles in step through zooming, magnifying, scrolling, fitting and
// resizing. CompPixSize times RFZoom gives the whole picture, LogFrameRect; the canvas buffer
// holds a part of it, SrcPRect is the visible part of the buffer, and DstPRect is where that part
// lands at RFScale screen pixels per buffer pixel. LogFrameRect and SrcPRect are both counted from
// the buffer's corner. Zooming and scrolling pass through SetLogAndSrcRects, which tells whether
// the buffer must be redrawn, while fitting and saved views go through SetCoordsState.
int32_t RoundI(double V) {
  // Kept within +-2^30: the screen sizes of huge zooms and scales.
  return int32_t(std::nearbyint(std::clamp(V, -1073741824.0, 1073741824.0)));
}

// Relative position of V in [A, B]; the middle for an empty span.
double RelPos(double V, double A, double B) {
  return B == A ? 0.5 : (V - A) / (B - A);
}

bool InBounds(double W, double H) {
  return W >= N_RFMinLogSize && H >= N_RFMinLogSize && W <= N_RFMaxLogSize && H <= N_RFMaxLogSize;
}

}  // namespace

void TN_Rast1Frame::ChooseBars(int32_t W, int32_t H, bool& HBar, bool& VBar, TPoint& Area) const {
  const int32_t FW = FrameSize.X, FH = FrameSize.Y;
  const int32_t FW1 = FW - BarSizes.X, FH1 = FH - BarSizes.Y;
  HBar = VBar = false;
  // Each bar takes room from the other axis, so one can force the other. In a 200 x 100 frame with
  // bars of 16, a 210 x 90 picture needs the horizontal bar; that leaves 84 of height, so the
  // vertical one appears too.
  if ((FW < W && FH1 < H) || (FW1 < W && FH < H))
    HBar = VBar = true;
  else if (FW < W && FH1 >= H)
    HBar = true;
  else if (FW1 >= W && FH < H)
    VBar = true;
  // A frame smaller than a bar still yields an area of one pixel, which keeps later sizes
  // positive.
  Area = {std::max(1, VBar ? FW1 : FW), std::max(1, HBar ? FH1 : FH)};
}

void TN_Rast1Frame::SetScrollBarsByLog() {
  HScrollBar.SetMax(10000);
  VScrollBar.SetMax(10000);
  HScrollBar.Width = FrameSize.X;
  HScrollBar.Height = BarSizes.Y;
  VScrollBar.Width = BarSizes.X;
  VScrollBar.Height = FrameSize.Y;
  // ChooseBars has already decided the visibility, so it is kept across the set-up of the ranges.
  const bool h = HScrollBar.Visible, v = VScrollBar.Visible;
  N_SetupScrollBars(LogFrameRect, SrcPRect, HScrollBar, VScrollBar);
  HScrollBar.Visible = h;
  VScrollBar.Visible = v;
  if (Screen) Screen->ScrollBarsChanged();
}

void TN_Rast1Frame::AdjustDstSrcRects() {
  if (!HasBuf()) return;
  // Snapping a nearly exact scale to 1 keeps the branches for RFScale > 1 from trimming the view
  // over a rounding error.
  if (RFScale > 0.9999 && RFScale < 1.0001) RFScale = 1;
  const TRect buf = BufRect();
  // The layout here is by the buffer's size; ApplyZoom lays out by the whole picture's.
  const int32_t w = RoundI(N_IRectWidth(buf) * RFScale), h = RoundI(N_IRectHeight(buf) * RFScale);
  bool hb, vb;
  TPoint area;
  ChooseBars(w, h, hb, vb, area);
  HScrollBar.Visible = hb;
  VScrollBar.Visible = vb;
  TPoint vis{std::min(w, area.X), std::min(h, area.Y)};
  // A scrolled view is cut to whole buffer pixels: at scale 3, a width of 200 becomes 198, or 66
  // pixels.
  if (hb && RFScale > 1) vis.X = int32_t(std::floor(vis.X / RFScale) * RFScale);
  if (vb && RFScale > 1) vis.Y = int32_t(std::floor(vis.Y / RFScale) * RFScale);
  // At least one buffer pixel stays visible.
  vis.X = std::max(vis.X, std::min(area.X, int32_t(std::ceil(RFScale))));
  vis.Y = std::max(vis.Y, std::min(area.Y, int32_t(std::ceil(RFScale))));
  DstPRect = N_PlaceIRectBySize({0, 0, area.X - 1, area.Y - 1}, vis.X, vis.Y, CenterInDst);
  const int32_t sw = std::max(1, RoundI(vis.X / RFScale)), sh = std::max(1, RoundI(vis.Y / RFScale));
  TRect prev = SrcPRect;
  // An inverted rectangle has no view to keep, so the layout starts from the buffer's corner.
  if (prev.Right < prev.Left || prev.Bottom < prev.Top) prev = {0, 0, sw - 1, sh - 1};
  SrcPRect = N_ShiftIRectInside(N_PlaceIRectBySize(prev, sw, sh, CenterInSrc), buf);
  SetScrollBarsByLog();
}

// Both arguments share one coordinate system, which need not be the buffer's. False means the
// present buffer already covers the view; true means the buffer was sized anew and the caller must
// run DrawToBuf.
bool TN_Rast1Frame::SetLogAndSrcRects(const TRect& ANewLog, const TRect& ANewSrc) {
  const TRect vis = N_ShiftIRectInside(ANewSrc, ANewLog);
  const TRect buf = BufRect();
  // An equal picture size means an equal zoom, so the pixels already drawn can serve if the view
  // lies inside the buffer.
  if (HasBuf() && N_IRectWidth(ANewLog) == N_IRectWidth(LogFrameRect) &&
      N_IRectHeight(ANewLog) == N_IRectHeight(LogFrameRect)) {
    // Converts from the caller's origin to the buffer's: with LogFrameRect.Left at -50 and
    // ANewLog.Left at 0, a view starting at 80 starts at buffer pixel 30.
    const TRect src = N_ShiftIRect(vis, LogFrameRect.Left - ANewLog.Left, LogFrameRect.Top - ANewLog.Top);
    if (src.Left >= buf.Left && src.Top >= buf.Top && src.Right <= buf.Right && src.Bottom <= buf.Bottom) {
      SrcPRect = src;
      return false;
    }
  }
  const TPoint vs = N_IRectSize(vis);
  // With a coefficient above 1 the buffer reaches beyond the view, so short scrolls need no
  // redraw.
  const TPoint bs{std::max(1, RoundI(vs.X * double(BufEnlargeCoef))),
                  std::max(1, RoundI(vs.Y * double(BufEnlargeCoef)))};
  // The right and bottom edges are inclusive, hence the added 1: the span 0 to 99 has its centre
  // at 50.
  const TDPoint c{(double(vis.Left) + vis.Right + 1) / 2, (double(vis.Top) + vis.Bottom + 1) / 2};
  const TRect b = N_ShiftIRectInside(N_PlaceIRectAtDPoint(c, bs, {0.5, 0.5}), ANewLog);
  OCanv->SetCurCRectSize(N_IRectWidth(b), N_IRectHeight(b));
  SrcPRect = N_ShiftIRect(vis, -b.Left, -b.Top);
  // The buffer's corner becomes the origin: a buffer starting at 120 in a picture starting at 0
  // gives LogFrameRect.Left = -120. ScrollToPos passes LogFrameRect itself as ANewLog, so ANewLog
  // must not be read after this assignment.
  LogFrameRect = N_ShiftIRect(ANewLog, -b.Left, -b.Top);
  LogFrameFRect = N_IRectToFRect(LogFrameRect);
  return true;
}

bool TN_Rast1Frame::ZoomTo(double AZoom, int32_t AFlags) {
  const double old = RFZoom;
  // ApplyZoom takes the zoom from the member, so it is set first and put back on refusal.
  RFZoom = AZoom;
  if (ApplyZoom(AFlags)) return true;
  RFZoom = old;
  return false;
}

void TN_Rast1Frame::ZoomByFactor(int32_t AFlags, float AFactor) {
  // Bit 1 of ZoomModeFlags makes a zoom about the pointer also bring that point to the middle of
  // the view.
  if ((ZoomModeFlags & 1) && (AFlags & 1)) AFlags |= 2;
  ZoomTo(RFZoom * AFactor, AFlags);
}

// Refuses before it changes a member, which ZoomTo relies on, as it restores RFZoom alone. In
// AFlags, 4 holds the view's top left corner and outranks the others in placing the view, 1
// anchors the zoom at the pointer, and 2 puts the anchor in the middle of the view and moves the
// pointer there.
bool TN_Rast1Frame::ApplyZoom(int32_t AFlags) {
  if (!HasBuf()) return false;
  // Kept as doubles until the bounds are checked, since a huge zoom would overflow the conversion
  // to int32_t.
  const double nw = std::nearbyint(CompPixSize.X * RFZoom), nh = std::nearbyint(CompPixSize.Y * RFZoom);
  if (!InBounds(nw, nh)) return false;
  const TRect newLog{0, 0, int32_t(nw) - 1, int32_t(nh) - 1};
  double scale = RFScale;
  // From PixGridMinScale up the scale is a whole number, so every buffer pixel covers an equal
  // square of the screen.
  if (scale >= PixGridMinScale) scale = std::nearbyint(scale);
  const int32_t w = RoundI(nw * scale), h = RoundI(nh * scale);
  bool hb, vb;
  TPoint area;
  ChooseBars(w, h, hb, vb, area);
  TPoint vis{std::min(w, area.X), std::min(h, area.Y)};
  if (scale >= PixGridMinScale) {
    // Cut on both axes, with or without bars: at scale 8, 203 becomes 200.
    vis.X = int32_t(std::floor(vis.X / scale) * scale);
    vis.Y = int32_t(std::floor(vis.Y / scale) * scale);
  } else {
    if (hb && scale > 1) vis.X = int32_t(std::floor(vis.X / scale) * scale);
    if (vb && scale > 1) vis.Y = int32_t(std::floor(vis.Y / scale) * scale);
  }
  const TPoint nvs{std::max(1, RoundI(vis.X / scale)), std::max(1, RoundI(vis.Y / scale))};
  // Fewer than one buffer pixel on an axis: the magnification leaves no view.
  if (vis.X < 1 || vis.Y < 1) return false;
  RFScale = scale;
  HScrollBar.Visible = hb;
  VScrollBar.Visible = vb;
  DstPRect = N_PlaceIRectBySize({0, 0, area.X - 1, area.Y - 1}, vis.X, vis.Y, CenterInDst);

  TDPoint anchor;
  if (AFlags & 4)
    anchor = {double(SrcPRect.Left), double(SrcPRect.Top)};
  else if (AFlags & 1)
    anchor = CCBufD;
  else
    anchor = {(double(SrcPRect.Left) + SrcPRect.Right) / 2, (double(SrcPRect.Top) + SrcPRect.Bottom) / 2};
  // The anchor is carried over as a fraction of the picture: at 25 in a span of 0 to 100 it is
  // 0.25, which in a new span of 0 to 200 is 50.
  const TDPoint rel{RelPos(anchor.X, LogFrameRect.Left, LogFrameRect.Right),
                    RelPos(anchor.Y, LogFrameRect.Top, LogFrameRect.Bottom)};
  const TDPoint anew{newLog.Left + rel.X * (newLog.Right - newLog.Left),
                     newLog.Top + rel.Y * (newLog.Bottom - newLog.Top)};
  TDPoint wrel;
  if (AFlags & 4)
    wrel = {0, 0};
  else if (AFlags & 2)
    wrel = {0.5, 0.5};
  else
    wrel = {RelPos(CCBufD.X, SrcPRect.Left, SrcPRect.Right), RelPos(CCBufD.Y, SrcPRect.Top, SrcPRect.Bottom)};
  // Near an edge the shift into the picture wins, so the anchor may end up away from its wanted
  // place.
  const TRect nv = N_ShiftIRectInside(N_PlaceIRectAtDPoint(anew, nvs, wrel), newLog);

  if (SetLogAndSrcRects(newLog, nv)) DrawToBuf();
  LogFrameFRect = N_IRectToFRect(LogFrameRect);
  SetScrollBarsByLog();
  // The new anchor is counted from the picture's corner; adding LogFrameRect's corner gives a
  // buffer point. This has to follow SetLogAndSrcRects, which sets that corner.
  if (AFlags & 2) MoveCursorToBufPoint({anew.X + LogFrameRect.Left, anew.Y + LogFrameRect.Top});
  SearchAllGroups();
  RedrawActions();
  ShowBufOnScreen();
  return true;
}

// Only the magnification changes: the zoom and the buffer's content stay, so nothing is drawn into
// the buffer again.
bool TN_Rast1Frame::MagnifyBy(double AFactor) {
  if (!HasBuf()) return false;
  const double scale = float(RFScale * AFactor);
  const int32_t pw = FrameSize.X - (VScrollBar.Visible ? BarSizes.X : 0);
  const int32_t ph = FrameSize.Y - (HScrollBar.Visible ? BarSizes.Y : 0);
  // Fewer than two whole buffer pixels on an axis: the view stays as it was.
  if (!(scale > 0) || std::floor(pw / scale) < 2 || std::floor(ph / scale) < 2) return false;
  // The size is worked out with the bars as they are now; AdjustDstSrcRects then chooses the bars
  // afresh for the new scale and corrects the view.
  const TPoint vs{RoundI(pw / scale), RoundI(ph / scale)};
  RFScale = scale;
  const TRect v = N_PlaceIRectAtPoint(CCBufPix, vs, {0.5, 0.5});
  SrcPRect = N_ShiftIRectInside(v, BufRect());
  AdjustDstSrcRects();
  MoveCursorToBufPoint(CCBufD);
  ShowBufOnScreen();
  return true;
}

void TN_Rast1Frame::ScrollToPos(TPoint APos) {
  if (!HasBuf()) return;
  const TPoint vs = N_IRectSize(SrcPRect);
  // APos is counted from the picture's corner, so LogFrameRect's corner is added to reach buffer
  // coordinates.
  const TRect v{APos.X + LogFrameRect.Left, APos.Y + LogFrameRect.Top, APos.X + LogFrameRect.Left + vs.X - 1,
                APos.Y + LogFrameRect.Top + vs.Y - 1};
  if (SetLogAndSrcRects(LogFrameRect, v)) DrawToBuf();
  SetScrollBarsByLog();
  SearchAllGroups();
  RedrawActions();
  ShowBufOnScreen();
}

void TN_Rast1Frame::HVScrollBarChange() {
  if (!HasBuf()) return;
  TRect v = SrcPRect;
  N_ScrollBarsToIRect(LogFrameRect, v, HScrollBar, VScrollBar);
  // Taking the corner off again gives the picture-relative position that ScrollToPos expects.
  ScrollToPos({v.Left - LogFrameRect.Left, v.Top - LogFrameRect.Top});
  if (Screen) Screen->SetFocusToFrame();
}

void TN_Rast1Frame::MoveCursorToBufPoint(TDPoint APoint) {
  // With SrcPRect.Left 10, DstPRect.Left 5 and scale 4, buffer point 12.5 lands at frame pixel 5 +
  // 10 = 15.
  const TPoint pb{DstPRect.Left + int32_t(std::floor((APoint.X - SrcPRect.Left) * RFScale)),
                  DstPRect.Top + int32_t(std::floor((APoint.Y - SrcPRect.Top) * RFScale))};
  if (!Screen) return;
  const TPoint cur = Screen->CursorPos();
  // A pointer already in place is not moved, and the pending mark keeps its value.
  if (cur.X == pb.X && cur.Y == pb.Y) return;
  warpPending_ = Screen->MoveCursorTo(pb);
  warpPoint_ = pb;
}

void TN_Rast1Frame::SetFrameSize(int32_t AWidth, int32_t AHeight) {
  if (Screen)
    Screen->SetFrameSize({AWidth, AHeight});
  else
    FrameSize = {AWidth, AHeight};
}

void TN_Rast1Frame::InitRFCoords(int32_t AWidth, int32_t AHeight) {
  P3_ASSERT(RVCTreeRoot, "RVCTreeRoot=nil");
  TFPoint mm;
  TPoint size;
  // A component without a usable size takes the arguments, and a zero argument takes the frame's
  // side.
  if (RVCTreeRoot->GetCompSize(mm, size, 0) == 0 || size.X <= 0 || size.Y <= 0)
    size = {AWidth ? AWidth : FrameSize.X, AHeight ? AHeight : FrameSize.Y};
  size = {std::max(1, size.X), std::max(1, size.Y)};
  OCanv->SetCurCRectSize(size.X, size.Y);
  CompAspect = RVCTreeRoot->GetAspect();
  CompPixSize = RVCTreeRoot->ApplyAspect(size);
  CompPixSize = {std::max(1, CompPixSize.X), std::max(1, CompPixSize.Y)};
  LogFrameRect = {0, 0, CompPixSize.X - 1, CompPixSize.Y - 1};
  // Must go with a LogFrameRect of exactly CompPixSize, as later zooms multiply CompPixSize by
  // this value.
  RFZoom = 1;
  LogFrameFRect = N_IRectToFRect(LogFrameRect);
  AdjustDstSrcRects();
}

void TN_Rast1Frame::GetCoordsState(TN_RFCoordsState& AState) const {
  AState.FrameSize = FrameSize;
  AState.BufSize = OCanv ? OCanv->CCRSize : TPoint{0, 0};
  AState.LogFrameFRect = LogFrameFRect;
  AState.SrcPRect = SrcPRect;
  AState.RFScale = float(RFScale);
}

// Empty fields of AState mean "not given": a zero frame width keeps the present frame, a zero
// buffer width takes the frame's size, an empty logical or source rectangle takes the buffer, and
// a zero RFScale keeps the magnification.
void TN_Rast1Frame::SetCoordsState(const TN_RFCoordsFlags& AFlags, const TN_RFCoordsState& AState) {
  P3_ASSERT(RVCTreeRoot, "RVCTreeRoot=nil");
  float res = AFlags.Resolution;
  if (res == 0) {
    const TN_CompCoords* CC = RVCTreeRoot->GetCurCompVis();
    const float coef = N_MEGlobObj ? N_MEGlobObj->ScreenResCoef : 1.5f;
    const float own = CC ? CC->CCResDPI.Get() : 0;
    // The component's own resolution comes before the screen's, and both are scaled: without
    // N_MEGlobObj, an own value of 100 gives 150.
    res = own != 0 ? own * coef : (N_MEGlobObj ? N_MEGlobObj->ScreenResDPI : 100.0f) * coef;
  }
  CompAspect = RVCTreeRoot->GetAspect();
  TFPoint mm;
  TPoint cs;
  RVCTreeRoot->GetCompSize(mm, cs, res);
  CompPixSize = {std::max(1, cs.X), std::max(1, cs.Y)};

  TPoint fs = AState.FrameSize.X == 0 ? FrameSize : AState.FrameSize;
  if (AFlags.Flags & 4) fs = CompPixSize;
  if (AFlags.Flags & 1)
    N_AdjustSizeByAspect(3, fs, fs, CompAspect);
  else if (AFlags.Flags & 2)
    N_AdjustSizeByAspect(2, fs, fs, CompAspect);
  if (fs.X != FrameSize.X || fs.Y != FrameSize.Y) SetFrameSize(fs.X, fs.Y);

  TPoint bs = AState.BufSize.X == 0 ? fs : AState.BufSize;
  if (AFlags.Flags & 8) bs = CompPixSize;
  N_AdjustSizeByAspect(2, bs, bs, CompAspect);
  bs = {std::max(1, bs.X), std::max(1, bs.Y)};
  OCanv->SetCurCRectSize(bs.X, bs.Y);
  const TRect buf = BufRect();

  TRect log;
  if (AFlags.Flags & 0x10)
    log = {0, 0, CompPixSize.X - 1, CompPixSize.Y - 1};
  else if (AState.LogFrameFRect.Left == AState.LogFrameFRect.Right)
    log = buf;
  else
    log = N_FRectToIRect(AState.LogFrameFRect);
  N_AdjustIRectByAspect(2, log, CompAspect);
  // The buffer must lie within the logical rectangle, so a saved rectangle that misses part of it
  // is moved.
  log = N_ShiftIRectToInclude(log, buf);
  LogFrameRect = log;
  LogFrameFRect = N_IRectToFRect(log);
  // The zoom is derived from the rectangle so that the next ApplyZoom starts from what is shown:
  // 1600 over a component width of 800 is 2.
  RFZoom = double(N_IRectWidth(log)) / CompPixSize.X;
  SrcPRect = AState.SrcPRect.Left == AState.SrcPRect.Right ? buf : AState.SrcPRect;
  if (AState.RFScale > 0) RFScale = AState.RFScale;
  AdjustDstSrcRects();
}

void TN_Rast1Frame::aFitInWindowExecute(int32_t ASender) {
  if (!RVCTreeRoot) return;
  int32_t mode;
  // Values from -1 to 2 name the mode and ignore the keys; for other senders Ctrl is tested before
  // Shift.
  if (ASender >= -1 && ASender <= 2)
    mode = ASender < 0 ? 0 : ASender;
  else
    mode = N_KeyIsDown(p3::VK_CONTROL) ? 2 : N_KeyIsDown(p3::VK_SHIFT) ? 1 : 0;
  RVCTreeRoot->PrepRootComp();
  // Apart from the scale the state is left empty, so the buffer follows the frame and the whole
  // component is fitted into it.
  TN_RFCoordsState st;
  st.RFScale = 1.0f;
  TN_RFCoordsFlags fl;
  fl.Flags = mode == 1 ? 1 : mode == 2 ? 2 : 0;
  SetCoordsState(fl, st);
  if (ASender == -1)
    RedrawBuf();
  else
    RedrawAllAndShow();
}

void TN_Rast1Frame::aFitInCompSizeExecute(int32_t ASender) {
  if (!RVCTreeRoot) return;
  // The mode is a pair of bits: 1 (Shift) measures the component at the printer's resolution, 2
  // (Ctrl) sizes the buffer to the component. Both keys give 3.
  const int32_t mode = ASender >= 0 && ASender < 4
                           ? ASender
                           : (N_KeyIsDown(p3::VK_SHIFT) ? 1 : 0) + (N_KeyIsDown(p3::VK_CONTROL) ? 2 : 0);
  TN_RFCoordsState st;
  st.RFScale = 1.0f;
  TN_RFCoordsFlags fl;
  fl.Flags = 0x10 | ((mode & 2) ? 8 : 0);
  // Zero leaves the choice of resolution to SetCoordsState.
  fl.Resolution = (mode & 1) ? (N_MEGlobObj ? N_MEGlobObj->PrinterResDPI : 300.0f) : 0;
  SetCoordsState(fl, st);
  RedrawAllAndShow();
  OnResizeFrame();
}

void TN_Rast1Frame::aInitFrameExecute(int32_t ASender) {
  const bool keys = ASender == N_rfKeysSender;
  TPoint want = OCanv ? OCanv->CCRSize : TPoint{0, 0};
  if (ASender == 1 || (keys && N_KeyIsDown(p3::VK_SHIFT))) want = FrameSize;
  // Comes second, so Ctrl overrides Shift when both are held.
  if (ASender == 2 || (keys && N_KeyIsDown(p3::VK_CONTROL))) {
    RFScale = 1;
    if (!RVCTreeRoot) return;
    TFPoint mm;
    TPoint size;
    const uint8_t kind = RVCTreeRoot->GetCompSize(mm, size, 0);
    want = size;
    // For kind 2 the component's size is used as it is; otherwise the size is the present
    // buffer's, fitted to the component's aspect.
    if (kind != 2) N_AdjustSizeByAspect(2, OCanv->CCRSize, want, RVCTreeRoot->GetAspect());
    SetFrameSize(want.X, want.Y);
  }
  if (!RVCTreeRoot) return;
  InitRFCoords(want.X, want.Y);
  RedrawAllAndShow();
}

void TN_Rast1Frame::OnResizeFrame() {
  if (SkipResize) return;
  InResize = 1;
  HandleResize();
  InResize = 0;
}

void TN_Rast1Frame::HandleResize() {
  if (!RVCTreeRoot || !HasBuf()) return;
  const TRect log = LogFrameRect;
  // True when the whole picture is in view, the only case in which a resize may refit it.
  const bool whole = log.Left >= SrcPRect.Left && log.Top >= SrcPRect.Top && log.Right <= SrcPRect.Right &&
                     log.Bottom <= SrcPRect.Bottom;
  if (!(ResizeMode & 1) || !whole) {
    // Otherwise the zoom stays, and the view keeps its top left corner while its size follows the
    // frame.
    ApplyZoom(4);
    return;
  }
  if (ResizeMode & 4) {
    TPoint fs = FrameSize;
    N_AdjustSizeByAspect(2, FrameSize, fs, CompAspect);
    // Set around the size change so that a resize event it raises returns at once from
    // OnResizeFrame.
    SkipResize = 1;
    SetFrameSize(fs.X, fs.Y);
    SkipResize = 0;
  }
  // An explicit 0 picks the plain fit, so keys held during the resize have no effect.
  aFitInWindowExecute(0);
}
