// The raster frame's options window on the X server, opened as a user
// opens it: the raster window's "Options  ..." tool button clicked with
// QTest; a buffer size of "0 10" typed and applied is refused in the status
// line, then a debug flag typed and applied reaches the frame. The two
// windows are kept side by side as <build>/artifacts/options-window.png.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <string>
#include <vector>

#include "raster/ui/frame_options_window.h"
#include "raster/ui/window_fixture.h"
#include "window_shots.h"

namespace {

TEST_F(RasterWindowTest, OptionsWindowFromTheRasterWindowsToolButton) {
  TN_RastVCTForm* w = N_ShowCompInRastVCTForm(Pattern("Pattern"), nullptr, nullptr, "Raster frame");
  ASSERT_TRUE(w);
  w->setGeometry(40, 40, 460, 380);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  TN_Rast1Frame& f = w->RFrame->RFrame;
  // The view laid out for the window's size.
  f.AdjustDstSrcRects();
  f.RedrawAllAndShow();
  QWidget* button = w->ToolBar1->widgetForAction(w->RFrame->aShowOptionsForm);
  ASSERT_TRUE(button);
  QTest::mouseClick(button, Qt::LeftButton);
  TN_RFrameOptionsForm* o = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (auto* c = qobject_cast<TN_RFrameOptionsForm*>(t); c && !c->IsClosed()) o = c;
  ASSERT_TRUE(o);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(o));
  EXPECT_EQ(o->RFrame, &f);
  o->PageControl->setCurrentIndex(0);

  const TPoint buf = f.OCanv->CCRSize;
  o->edBuferSize->selectAll();
  QTest::keyClicks(o->edBuferSize, "0 10");
  QTest::mouseClick(o->bnApply, Qt::LeftButton);
  EXPECT_FALSE(o->StatusBar->text().isEmpty());
  EXPECT_EQ(f.OCanv->CCRSize, buf);
  QApplication::processEvents();
  ASSERT_TRUE(p3test::SaveWindowsSideBySide({w, o}, QString(P3_ARTIFACTS_DIR), "options-window.png"));

  // A good size back, a debug flag: applied.
  o->edBuferSize->setText(QString(" %1  %2").arg(buf.X).arg(buf.Y));
  o->PageControl->setCurrentIndex(o->PageControl->count() - 1);
  o->edDebugFlags->selectAll();
  QTest::keyClicks(o->edDebugFlags, "$8");
  QTest::mouseClick(o->bnApply, Qt::LeftButton);
  EXPECT_EQ(o->StatusBar->text(), "");
  EXPECT_EQ(f.DebFlags, 8);
}

// Every tool button of the raster window shows a picture, none its
// action's name as text (the zoom, clipboard and debugging buttons
// included); the tool bar is kept as <build>/artifacts/raster-toolbar.png.
TEST_F(RasterWindowTest, EveryToolButtonOfTheRasterWindowShowsAPicture) {
  TN_RastVCTForm* w = N_ShowCompInRastVCTForm(Pattern("Pattern"), nullptr, nullptr, "Raster frame");
  ASSERT_TRUE(w);
  w->setGeometry(40, 40, 460, 380);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  std::vector<std::string> bare;
  int buttons = 0;
  for (QAction* a : w->ToolBar1->actions()) {
    if (a->isSeparator()) continue;
    ++buttons;
    auto* b = qobject_cast<QToolButton*>(w->ToolBar1->widgetForAction(a));
    if (!b || b->icon().isNull() || b->icon().pixmap(16, 16).isNull()) bare.push_back(a->objectName().toStdString());
  }
  EXPECT_EQ(buttons, 12);
  EXPECT_TRUE(bare.empty()) << testing::PrintToString(bare);
  QApplication::processEvents();
  const QPixmap bar = w->ToolBar1->grab();
  ASSERT_TRUE(bar.scaled(bar.size() * 2).save(QString(P3_ARTIFACTS_DIR) + "/raster-toolbar.png"));
}

}  // namespace
