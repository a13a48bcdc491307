// The raster frame's view on the 400 x 300 pattern component: layout and
// bars, the buffer 1.5 times the visible part, scrolling without redraws,
// scale rounding and whole multiples, small pictures, wheel zoom about the
// cursor and to the centre, saved views (and their script type), and the
// zoom bounds under long runs of wheel, "Z" and magnifying steps.
#include <cmath>

#include "frame_fixture.h"
#include "platform/exceptions.h"

namespace {

using p3test::kQuarter;

TEST_F(RasterFrameTest, InitGivesZoomOneAndBothBarsInASmallFrame) {
  TN_Rast1Frame& f = MakeFrame();
  EXPECT_EQ(f.LogFrameRect, (TRect{0, 0, 399, 299}));
  EXPECT_EQ(f.RFZoom, 1.0);
  EXPECT_EQ(f.OCanv->CCRSize, (TPoint{400, 300}));
  EXPECT_TRUE(f.HScrollBar.Visible);
  EXPECT_TRUE(f.VScrollBar.Visible);
  // The area left by the bars, at scale 1.
  EXPECT_EQ(f.DstPRect, (TRect{0, 0, 183, 133}));
  EXPECT_EQ(N_IRectSize(f.SrcPRect), (TPoint{184, 134}));
  EXPECT_EQ(comp->Draws, 1);
  // The quarters are where the pattern puts them.
  EXPECT_EQ(BufPixel(10, 10), kQuarter[0]);
  EXPECT_EQ(BufPixel(390, 10), kQuarter[1]);
  EXPECT_EQ(BufPixel(10, 290), kQuarter[2]);
  EXPECT_EQ(BufPixel(390, 290), kQuarter[3]);
}

TEST_F(RasterFrameTest, BarsByFrameSize) {
  struct Case {
    TPoint frame;
    bool h, v;
  } cases[] = {
      {{200, 150}, true, true},   // smaller on both axes
      {{600, 200}, true, false},  // too low only: the vertical bar; that leaves the width
      {{420, 200}, true, true},   // the vertical bar's width then needs the horizontal one
      {{300, 400}, true, false},  // too narrow only
      {{600, 400}, false, false},
  };
  for (const Case& c : cases) {
    TN_Rast1Frame& f = MakeFrame(c.frame);
    SCOPED_TRACE(testing::Message() << c.frame.X << "x" << c.frame.Y);
    const bool wantH = c.frame.X < 400 || (c.frame.Y < 300 && c.frame.X - 16 < 400);
    const bool wantV = c.frame.Y < 300 || (c.frame.X < 400 && c.frame.Y - 16 < 300);
    EXPECT_EQ(f.HScrollBar.Visible, wantH);
    EXPECT_EQ(f.VScrollBar.Visible, wantV);
    (void)c.h;
    (void)c.v;
  }
}

TEST_F(RasterFrameTest, ZoomMakesABufferOneAndAHalfTimesTheVisiblePart) {
  TN_Rast1Frame& f = MakeFrame();
  f.ZoomByFactor(0, 2.0f);
  EXPECT_EQ(f.RFZoom, 2.0);
  EXPECT_EQ(N_IRectSize(f.LogFrameRect), (TPoint{800, 600}));
  const TPoint vis = N_IRectSize(f.SrcPRect);
  EXPECT_EQ(vis, (TPoint{184, 134}));
  EXPECT_EQ(f.OCanv->CCRSize, (TPoint{276, 201}));
  EXPECT_EQ(comp->Draws, 2);
  // Cut to the logical frame: a frame as large as the zoomed picture.
  TN_Rast1Frame& g = MakeFrame({600, 400});
  g.ZoomByFactor(0, 1.25f);
  EXPECT_EQ(N_IRectSize(g.LogFrameRect), (TPoint{500, 375}));
  EXPECT_EQ(g.OCanv->CCRSize.X, 500);
  EXPECT_LE(g.OCanv->CCRSize.Y, 375);
}

TEST_F(RasterFrameTest, ScrollingInsideTheBufferDrawsNothingLeavingItDrawsOnce) {
  TN_Rast1Frame& f = MakeFrame();
  f.ZoomByFactor(0, 2.0f);
  const int32_t drawn = comp->Draws;
  const TRect src0 = f.SrcPRect;
  const TPoint pos0{src0.Left - f.LogFrameRect.Left, src0.Top - f.LogFrameRect.Top};
  // By ScrollToPos, a few pixels.
  f.ScrollToPos({pos0.X + 5, pos0.Y + 3});
  EXPECT_EQ(comp->Draws, drawn);
  EXPECT_EQ(f.SrcPRect.Left, src0.Left + 5);
  // By the bars.
  f.HScrollBar.SetPosition(f.HScrollBar.Position() + 1);
  f.HVScrollBarChange();
  EXPECT_EQ(comp->Draws, drawn);
  // By a drag of the mouse action (drag scrolling on).
  f.MouseFlags |= 4;
  f.PaintBoxMouseMove(0, 50, 50);
  f.PaintBoxMouseDown(0, p3::ssLeft, 50, 50);
  f.PaintBoxMouseMove(p3::ssLeft, 45, 48);
  f.PaintBoxMouseUp(0, 0, 45, 48);
  EXPECT_EQ(comp->Draws, drawn);
  // Far away: the visible part leaves the buffer once.
  f.ScrollToPos({600, 450});
  EXPECT_EQ(comp->Draws, drawn + 1);
  EXPECT_EQ(f.SrcPRect.Left - f.LogFrameRect.Left, 600);
  EXPECT_EQ(f.SrcPRect.Top - f.LogFrameRect.Top, 450);
}

TEST_F(RasterFrameTest, ScaleRoundingAndWholeMultiples) {
  TN_Rast1Frame& f = MakeFrame();
  f.RFScale = 0.99995;
  f.AdjustDstSrcRects();
  EXPECT_EQ(f.RFScale, 1.0);
  for (double s : {5.4, 6.0, 7.3}) {
    SCOPED_TRACE(s);
    f.RFScale = s;
    f.ZoomByFactor(0, 1.2f);
    const double want = std::nearbyint(s);
    EXPECT_EQ(f.RFScale, want);
    EXPECT_EQ(N_IRectWidth(f.DstPRect) % int32_t(want), 0);
    EXPECT_EQ(N_IRectHeight(f.DstPRect) % int32_t(want), 0);
    EXPECT_EQ(N_IRectWidth(f.SrcPRect) * int32_t(want), N_IRectWidth(f.DstPRect));
  }
}

TEST_F(RasterFrameTest, ASmallPictureHasNoBarsAndIsCentredWhenAsked) {
  for (uint8_t centre : {0, 1}) {
    SCOPED_TRACE(int(centre));
    comp = nullptr;
    TN_Rast1Frame& f = MakeFrame({600, 400});
    f.CenterInDst = centre;
    f.AdjustDstSrcRects();
    f.ShowBufOnScreen();
    EXPECT_FALSE(f.HScrollBar.Visible);
    EXPECT_FALSE(f.VScrollBar.Visible);
    EXPECT_EQ(screen.BackColor, 0xDDDDDD);
    EXPECT_EQ(screen.LastDst, centre ? (TRect{100, 50, 499, 349}) : (TRect{0, 0, 399, 299}));
    EXPECT_EQ(screen.LastSrc, (TRect{0, 0, 399, 299}));
  }
}

TEST_F(RasterFrameTest, WheelZoomKeepsThePointUnderTheCursorOrCentresIt) {
  struct Case {
    uint8_t modeFlags;
    int32_t delta;
  } cases[] = {{0, 120}, {0, -120}, {0, 360}, {1, 120}, {1, -240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.modeFlags) << " " << c.delta);
    TN_Rast1Frame& f = MakeFrame({300, 220});
    f.ZoomByFactor(0, 2.0f);
    f.ScrollToPos({200, 150});
    f.ZoomModeFlags = c.modeFlags;
    const TPoint at{101, 77};
    f.PaintBoxMouseMove(0, at.X, at.Y);
    const TDPoint before = PicturePoint(at);
    screen.Warps.clear();
    f.FrameMouseWheel(0, c.delta, at.X, at.Y);
    const double zoom = 2.0 * std::pow(1.1, c.delta / 120.0 * (c.delta > 0 ? 1 : 1));
    EXPECT_NEAR(f.RFZoom, c.delta > 0 ? 2.0 * (1 + c.delta * 0.1 / 120) : 2.0 / (1 - c.delta * 0.1 / 120), 1e-9);
    (void)zoom;
    if (c.modeFlags == 0) {
      // The same picture point is still under the cursor, within a pixel.
      const TDPoint after = PicturePoint(at);
      EXPECT_NEAR(after.X * f.RFZoom, before.X * f.RFZoom, 1.0);
      EXPECT_NEAR(after.Y * f.RFZoom, before.Y * f.RFZoom, 1.0);
      EXPECT_TRUE(screen.Warps.empty());
    } else {
      // The point went to the centre of the view and the pointer with it.
      ASSERT_EQ(screen.Warps.size(), 1u);
      const TPoint w = screen.Warps[0];
      EXPECT_NEAR(w.X, (f.DstPRect.Left + f.DstPRect.Right) / 2.0, 1.0);
      EXPECT_NEAR(w.Y, (f.DstPRect.Top + f.DstPRect.Bottom) / 2.0, 1.0);
      const TDPoint after = PicturePoint(w);
      EXPECT_NEAR(after.X * f.RFZoom, before.X * f.RFZoom, 1.0);
      EXPECT_NEAR(after.Y * f.RFZoom, before.Y * f.RFZoom, 1.0);
      // The move the warp causes is dropped once; others count.
      const int32_t events = f.EventCounter;
      f.PaintBoxMouseMove(0, w.X, w.Y);
      EXPECT_EQ(f.EventCounter, events);
      f.PaintBoxMouseMove(0, w.X + 1, w.Y);
      EXPECT_EQ(f.EventCounter, events + 1);
    }
  }
}

TEST_F(RasterFrameTest, AWarpWithoutAMoveLosesNoLaterMove) {
  TN_Rast1Frame& f = MakeFrame({300, 220});
  screen.WarpSendsMove = false;
  f.PaintBoxMouseMove(0, 60, 40);
  f.FrameMouseWheel(0, 120, 60, 40);
  ASSERT_EQ(screen.Warps.size(), 1u);
  const int32_t events = f.EventCounter;
  f.PaintBoxMouseMove(0, screen.Warps[0].X, screen.Warps[0].Y);
  EXPECT_EQ(f.EventCounter, events + 1);
}

TEST_F(RasterFrameTest, SavedViewIsRestoredAndItsScriptTypeMatches) {
  TN_Rast1Frame& f = MakeFrame({300, 220});
  f.ZoomByFactor(0, 2.0f);
  f.ScrollToPos({123, 77});
  TN_RFCoordsState st;
  f.GetCoordsState(st);
  const TRect log = f.LogFrameRect, src = f.SrcPRect, dst = f.DstPRect;
  const TPoint buf = f.OCanv->CCRSize;
  f.ZoomByFactor(0, 0.5f);
  f.ScrollToPos({0, 0});
  ASSERT_NE(f.LogFrameRect, log);
  f.SetCoordsState(TN_RFCoordsFlags{}, st);
  EXPECT_EQ(f.LogFrameRect, log);
  EXPECT_EQ(f.SrcPRect, src);
  EXPECT_EQ(f.DstPRect, dst);
  // The buffer is the saved one fitted to the picture's aspect.
  TPoint fitted;
  N_AdjustSizeByAspect(2, buf, fitted, 0.75);
  EXPECT_EQ(f.OCanv->CCRSize, fitted);
  EXPECT_EQ(f.RFZoom, 2.0);

  EXPECT_EQ(sizeof(TN_RFCoordsState), 52u);
  EXPECT_EQ(sizeof(TN_RFCoordsFlags), 5u);
  TK_UDFieldsDescr* d = K_GetTypeDescr(K_GetSPLTypeCode("TN_RFCoordsState").TypeCode);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->RecSize, 52);
  const std::pair<const char*, size_t> fields[] = {{"FrameSize", offsetof(TN_RFCoordsState, FrameSize)},
                                                   {"BufSize", offsetof(TN_RFCoordsState, BufSize)},
                                                   {"LogFrameFRect", offsetof(TN_RFCoordsState, LogFrameFRect)},
                                                   {"SrcPRect", offsetof(TN_RFCoordsState, SrcPRect)},
                                                   {"RFScale", offsetof(TN_RFCoordsState, RFScale)}};
  const size_t want[] = {0, 8, 16, 32, 48};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(fields[i].second, want[i]) << fields[i].first;
    EXPECT_EQ(p3test::CompFieldPos("TN_RFCoordsState", fields[i].first), int32_t(want[i])) << fields[i].first;
  }
  TK_UDFieldsDescr* fl = K_GetTypeDescr(K_GetSPLTypeCode("TN_RFCoordsFlags").TypeCode);
  ASSERT_TRUE(fl);
  EXPECT_EQ(fl->RecSize, 5);
  EXPECT_EQ(p3test::CompFieldPos("TN_RFCoordsFlags", "Resolution"), 1);
}

TEST_F(RasterFrameTest, LongZoomRunsStayWithinTheBounds) {
  TN_Rast1Frame& f = MakeFrame();
  auto logOk = [&] {
    const TPoint s = N_IRectSize(f.LogFrameRect);
    return s.X >= N_RFMinLogSize && s.Y >= N_RFMinLogSize && s.X <= N_RFMaxLogSize && s.Y <= N_RFMaxLogSize;
  };
  f.PaintBoxMouseMove(0, 90, 60);
  for (int i = 0; i < 80; ++i) ASSERT_NO_THROW(f.FrameMouseWheel(0, -120, 90, 60)) << i;
  EXPECT_TRUE(logOk());
  EXPECT_EQ(N_IRectWidth(f.LogFrameRect) < 4 || N_IRectHeight(f.LogFrameRect) < 4, true);
  // "Z" held with the left button: every step a mouse down.
  f.ZoomModeFlags = 0;
  f.KeyDown('Z', 0);
  for (int i = 0; i < 150; ++i) {
    ASSERT_NO_THROW(f.PaintBoxMouseDown(0, p3::ssLeft, 90, 60)) << i;
    f.PaintBoxMouseUp(0, 0, 90, 60);
  }
  f.KeyUp('Z');
  EXPECT_TRUE(logOk());
  EXPECT_GT(N_IRectWidth(f.LogFrameRect), 1 << 29);
  // Magnifying with Shift and the wheel.
  for (int i = 0; i < 80; ++i) ASSERT_NO_THROW(f.FrameMouseWheel(p3::ssShift, 120, 90, 60)) << i;
  EXPECT_GE(N_IRectWidth(f.SrcPRect), 2);
  EXPECT_GE(N_IRectHeight(f.SrcPRect), 2);
  ASSERT_NO_THROW(f.ZoomByFactor(0, 1.2f));
  ASSERT_NO_THROW(f.OnResizeFrame());
  EXPECT_GE(f.OCanv->CCRSize.X, 1);
  // A picture under two pixels on an axis is not zoomed out further.
  TN_Rast1Frame& g = MakeFrame({200, 150}, {400, 1});
  EXPECT_FALSE(g.ZoomTo(g.RFZoom / 2, 0));
  EXPECT_EQ(g.RFZoom, 1.0);
}

TEST_F(RasterFrameTest, FitActionsAndResize) {
  TN_Rast1Frame& f = MakeFrame({300, 220});
  f.ZoomByFactor(0, 3.0f);
  f.aFitInWindowExecute(0);
  // The whole picture in the frame: buffer as large as the frame (fitted to
  // the aspect), the logical frame the buffer.
  EXPECT_EQ(f.OCanv->CCRSize, (TPoint{293, 220}));
  EXPECT_EQ(f.LogFrameRect, (TRect{0, 0, 292, 219}));
  EXPECT_FALSE(f.HScrollBar.Visible);
  f.aFitInCompSizeExecute(0);
  EXPECT_EQ(f.RFZoom, 1.0);
  EXPECT_EQ(N_IRectSize(f.LogFrameRect), (TPoint{400, 300}));
  // Mode 2 of the full-image action sizes the frame to the picture.
  f.aInitFrameExecute(2);
  EXPECT_EQ(screen.AskedFrameSize, (TPoint{400, 300}));
  EXPECT_EQ(f.FrameSize, (TPoint{400, 300}));
  EXPECT_EQ(f.DstPRect, (TRect{0, 0, 399, 299}));
  // A resize that leaves the whole picture visible refits it.
  f.FrameSize = {500, 300};
  f.OnResizeFrame();
  EXPECT_EQ(f.LogFrameRect, (TRect{0, 0, 399, 299}));
}

TEST_F(RasterFrameTest, ViewOperationsWithoutAComponentAssert) {
  F.emplace();
  EXPECT_THROW(F->InitRFCoords(0, 0), p3::EAssertionFailed);
  EXPECT_THROW(F->SetCoordsState({}, {}), p3::EAssertionFailed);
  F->aFitInWindowExecute(0);  // nothing
  N_RedrawAllAndShow(nullptr);
}

}  // namespace
