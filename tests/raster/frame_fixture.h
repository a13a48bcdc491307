// Fixture of the raster frame tests: the component units and classes of the
// components' fixture, new canvases on the raster device, the action
// classes registered, a 400 x 300 pixel visual component that draws four
// coloured quarters of its logical frame and counts its draws, and a
// recording screen (copies, pointer, timer on a stepped clock).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "comp/comp_units.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "geom/rectangles.h"
#include "draw/gui/gui_app.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"
#include "raster/base_actions.h"
#include "raster/raster_frame.h"

namespace p3test {

// The quarters' colours (COLORREF): top-left, top-right, bottom-left,
// bottom-right of the picture.
constexpr int32_t kQuarter[4] = {0x0000FF, 0xFF0000, 0x00FF00, 0x00FFFF};

// Draws its quarters over its outer rectangle (the logical frame when it is
// the root), clipped to the buffer, and counts its draws.
class PatternComp : public TN_UDCompVis {
public:
  N_UD_CLASS(PatternComp)
  int32_t Draws = 0;
  void BeforeAction() override {
    ++Draws;
    TN_OCanvas* C = GCont ? GCont->DstOCanv : nullptr;
    if (!C) return;
    const TRect L = CompPixRect;
    const int32_t mx = L.Left + (L.Right - L.Left + 1) / 2, my = L.Top + (L.Bottom - L.Top + 1) / 2;
    const TRect q[4] = {{L.Left, L.Top, mx - 1, my - 1},
                        {mx, L.Top, L.Right, my - 1},
                        {L.Left, my, mx - 1, L.Bottom},
                        {mx, my, L.Right, L.Bottom}};
    const TRect buf{0, 0, C->CCRSize.X - 1, C->CCRSize.Y - 1};
    for (int i = 0; i < 4; ++i) {
      TRect r = q[i];
      if (N_IntersectIRects(r, buf) == 0) continue;
      N_FillPixRect(C->Device(), r, kQuarter[i]);
    }
  }
};
inline const TN_UDClassRef PatternComp::ClassRef = {"PatternComp", &PatternComp::NewInstance};

// The frame's window side as records.
struct FakeScreen : TN_RFrameScreen {
  int32_t Shows = 0;       // ShowBuf calls
  int32_t RectShows = 0;   // ShowBufRects calls
  int32_t RectsShown = 0;  // rectangles of those calls
  int32_t BackColor = -1;
  TRect LastSrc{}, LastDst{};
  TPoint Cursor{0, 0};
  std::vector<TPoint> Warps;
  bool WarpSendsMove = true;
  int32_t Grids = 0, GridStep = 0;
  int32_t Focus = 0, Shape = 0;
  TPoint AskedFrameSize{0, 0};
  TN_Rast1Frame* Frame = nullptr;
  // The timer on a stepped clock (milliseconds).
  int64_t Now = 0, Due = -1;

  void ShowBuf(TN_OCanvas&, const TRect& S, const TRect& D, int32_t Back) override {
    ++Shows;
    LastSrc = S;
    LastDst = D;
    BackColor = Back;
  }
  void ShowBufRects(TN_OCanvas&, const TRect*, int32_t N, TPoint) override {
    ++RectShows;
    RectsShown += N;
  }
  void DrawPixGrid(const TRect&, int32_t S) override {
    ++Grids;
    GridStep = S;
  }
  void ScrollBarsChanged() override {}
  bool MoveCursorTo(TPoint P) override {
    Warps.push_back(P);
    Cursor = P;
    return WarpSendsMove;
  }
  TPoint CursorPos() const override { return Cursor; }
  void SetCursorShape(int32_t S) override { Shape = S; }
  void SetFocusToFrame() override { ++Focus; }
  void StartTimer(int32_t Ms) override { Due = Now + Ms; }
  void StopTimer() override { Due = -1; }
  void SetFrameSize(TPoint S) override {
    AskedFrameSize = S;
    if (Frame) Frame->FrameSize = S;
  }
  // Moves the clock to T, firing the timer whenever it is due.
  void AdvanceTo(int64_t T) {
    while (Due >= 0 && Due <= T) {
      Now = Due;
      Frame->CallMouseDown();
    }
    Now = T;
  }
};

}  // namespace p3test

struct RasterFrameTest : CompUnitsTest {
  std::optional<p3test::HooksScope<TN_CanvasDeviceHooks>> device;
  std::optional<TN_Rast1Frame> F;
  p3test::FakeScreen screen;
  p3test::PatternComp* comp = nullptr;
  TN_RFStatusBar status;

  void SetUp() override {
    CompUnitsTest::SetUp();
    p3test::EnsureGuiApp();
    device.emplace(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
    N_UseRasterCanvasDevice();
    N_RegRFAClasses(12);
    N_RegRFAClasses(2);
  }
  void TearDown() override {
    F.reset();
    for (auto& c : N_RFAClassRefs) c = {};
    device.reset();
    CompUnitsTest::TearDown();
  }
  // A 400 x 300 pattern component in a frame of the size, shown at zoom 1.
  TN_Rast1Frame& MakeFrame(TPoint frameSize = {200, 150}, TPoint compSize = {400, 300}) {
    comp = NewComp<p3test::PatternComp>("Pattern");
    TN_CompCoords& cc = *comp->GetStaticCompVis();
    cc.CCSize = TFPoint{float(compSize.X), float(compSize.Y)};
    cc.CCSizeUnitX = cc.CCSizeUnitY = 6;  // pixels
    cc.CCAspect = -1.0f;                  // the aspect of the size
    comp->GetPanel()->FillColor = -1;
    F.emplace();
    F->Screen = &screen;
    screen.Frame = &*F;
    F->StatusBar = &status;
    F->FrameSize = frameSize;
    F->SkipResize = 0;
    F->SetRVCTreeRoot(comp);
    F->InitRFCoords(0, 0);
    F->RedrawAllAndShow();
    return *F;
  }
  // The buffer's pixel (COLORREF).
  int32_t BufPixel(int32_t X, int32_t Y) { return F->OCanv->Device().GetPixel(X, Y); }
  // The picture point (component pixels) under a paint-box point.
  TDPoint PicturePoint(TPoint P) {
    F->SetCursorState(P);
    return {(F->CCBufD.X - F->LogFrameRect.Left) / F->RFZoom, (F->CCBufD.Y - F->LogFrameRect.Top) / F->RFZoom};
  }
};
