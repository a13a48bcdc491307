// A raster window on the X server: the pattern component at zoom 1.5 with a
// rubber rectangle over it, the pointer moved over the picture and a wheel
// notch given with QTest; the picture of the window is kept as
// <build>/artifacts/raster-frame.png.
#include <gtest/gtest.h>

#include <QCursor>
#include <QStatusBar>
#include <QTest>

#include "raster/component_search.h"
#include "raster/ui/window_fixture.h"
#include "window_shots.h"

namespace {

TEST_F(RasterWindowTest, RasterFrameWithARubberRectangle) {
  TN_RastVCTForm* w = N_ShowCompInRastVCTForm(Pattern("Pattern"), nullptr, nullptr, "Raster frame");
  ASSERT_TRUE(w);
  w->setGeometry(60, 60, 480, 400);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  TN_Rast1FrameWidget* fw = w->RFrame;
  TN_Rast1Frame& f = fw->RFrame;
  f.ZoomByFactor(0, 1.5f);
  EXPECT_DOUBLE_EQ(f.RFZoom, 1.5);
  EXPECT_EQ(N_IRectSize(f.LogFrameRect), (TPoint{600, 450}));
  // A rubber rectangle over the picture, in the root's user coordinates
  // (a component search group redraws its actions after every redraw).
  auto* G = new TN_SGComp(&f);
  G->GName = "Rubber";
  G->SComps.push_back({0, f.RVCTreeRoot});
  f.RFSGroups.push_back(G);
  auto* R = static_cast<TN_RubberRectRFA*>(G->SetAction(65, 0, -1, 0));
  R->ActEnabled = 1;
  const TRect s = f.SrcPRect;
  R->RRURect = N_AffConvIRectToFRect(f.RVCTreeRoot->CompP2U, {s.Left + 40, s.Top + 30, s.Left + 220, s.Top + 150});
  f.RedrawAllAndShow();
  EXPECT_EQ(R->RRPixRect, (TRect{s.Left + 40, s.Top + 30, s.Left + 220, s.Top + 150}));
  // The pointer over the rectangle's left edge shows the edge is hit. The
  // server's own pointer is moved (a simulated move alone would be undone by
  // the next move the server reports from where its pointer really is),
  // first inside the rectangle, since the server reports no move to where
  // the pointer already is (an earlier window at the same place may have
  // left it there); it reports a move when it comes to it.
  QCursor::setPos(fw->PaintBox->mapToGlobal(QPoint(100 + f.DstPRect.Left, 90 + f.DstPRect.Top)));
  QTest::qWait(20);
  QCursor::setPos(fw->PaintBox->mapToGlobal(QPoint(40 + f.DstPRect.Left, 90 + f.DstPRect.Top)));
  (void)QTest::qWaitFor([&] { return R->RRHitCode == 16 + 8; }, 10000);
  EXPECT_EQ(R->RRHitCode, 16 + 8);
  EXPECT_TRUE(w->StatusBar->currentMessage().startsWith("X,Y= "));
  QTest::qWait(50);
  // The frame shows the picture where the buffer has it.
  const QImage shot = fw->PaintBox->grab().toImage();
  const QPoint mid(f.DstPRect.Left + 5, f.DstPRect.Top + 5);
  EXPECT_EQ(shot.pixel(mid) & 0xFFFFFF, fw->PaintBox->Screen.pixel(mid) & 0xFFFFFF);
  ASSERT_TRUE(p3test::SaveWindowsSideBySide({w}, QString(P3_ARTIFACTS_DIR), "raster-frame.png"));
}

}  // namespace
