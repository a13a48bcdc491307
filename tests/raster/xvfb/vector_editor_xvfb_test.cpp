// The vector layer editor on the X server beside its raster window: "Mark
// CObj Part" chosen with a mouse click on its button, a line marked with a
// mouse click in the picture, the marked line's green vertex marks in the
// frame's picture; the two windows' picture is kept as
// <build>/artifacts/vector-editor.png.
#include <gtest/gtest.h>

#include <QTest>

#include "raster/ui/frame_widget.h"
#include "raster/ui/vector_editor_fixture.h"
#include "window_shots.h"

namespace {

TEST_F(VectorEditorTest, TheEditorBesideItsRasterWindowWithAMarkedLine) {
  N_MarkPartsParams = TN_MarkPartsParams();
  TN_CObjVectEditorForm* E = Editor(mLines);
  ASSERT_TRUE(E);
  win->resize(420, 420);
  win->show();
  E->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(E));
  TN_Rast1Frame& F = win->RFrame->RFrame;
  F.RedrawAllAndShow();
  QTest::qWait(50);

  E->PageControl->setCurrentWidget(E->tsActs1);
  QTest::qWait(50);
  ASSERT_TRUE(E->rbMarkCObj->isVisible());
  QTest::mouseClick(E->rbMarkCObj, Qt::LeftButton, Qt::NoModifier, QPoint(6, E->rbMarkCObj->height() / 2));
  ASSERT_TRUE(E->rbMarkCObj->isChecked());
  TN_SGMLayers* G = N_GetVectEditGroup(&F);
  ASSERT_TRUE(G);
  ASSERT_FALSE(G->GActions.empty());
  EXPECT_TRUE(N_RFAClassRefs[N_rfaMarkCObjPart].IsA(G->GActions[0]));

  // the middle of line 1, from (50, 50) to (90, 10)
  const TPoint buf = N_AffConvDPToIP(mLines->CompU2P, {70, 30});
  const TPoint at{buf.X - F.SrcPRect.Left + F.DstPRect.Left, buf.Y - F.SrcPRect.Top + F.DstPRect.Top};
  // a first click on an empty place: the click that activates the window is
  // dropped, a click on nothing clears the marks
  QTest::mouseClick(win->RFrame->PaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  // past the double-click interval, so that the next press is a click of its own
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  QTest::mouseMove(win->RFrame->PaintBox, QPoint(at.X, at.Y));
  QTest::qWait(50);
  QTest::mouseClick(win->RFrame->PaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(at.X, at.Y));
  QTest::qWait(50);
  ASSERT_EQ(G->MarkedParts.size(), 1u);
  EXPECT_EQ(G->MarkedParts[0].CObj, lines);
  EXPECT_EQ(G->MarkedParts[0].ItemInd, 1);

  // green marks on the marked line's far vertex (90, 10), none on the
  // unmarked line's free end (10, 10)
  auto greenNear = [&](TDPoint u) {
    const TPoint b = N_AffConvDPToIP(mLines->CompU2P, u);
    const QImage& s = win->RFrame->PaintBox->Screen;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const int x = b.X - F.SrcPRect.Left + F.DstPRect.Left + dx, y = b.Y - F.SrcPRect.Top + F.DstPRect.Top + dy;
        if (x < 0 || y < 0 || x >= s.width() || y >= s.height()) continue;
        if ((s.pixel(x, y) & 0xFFFFFF) == 0x00FF00) return true;
      }
    return false;
  };
  EXPECT_TRUE(greenNear({90, 10}));
  EXPECT_FALSE(greenNear({10, 10}));
  E->SetStatus("1 line marked");
  QTest::qWait(20);
  ASSERT_TRUE(p3test::SaveWindowsSideBySide({win, E}, QString(P3_ARTIFACTS_DIR), "vector-editor.png"));
}

}  // namespace
