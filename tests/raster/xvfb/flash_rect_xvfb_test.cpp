// DebAction1's signal on the X server: through the hook the raster window
// part fills, a frameless red window covers (10, 10)-(100, 50), both
// corners included, and closes itself; the screen is grabbed while it shows
// and kept as <build>/artifacts/deb-action1.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include "hooks_scope.h"
#include "raster/hooks.h"
#include "raster/system_actions.h"
#include "raster/ui/raster_window.h"
#include "raster/ui/window_fixture.h"

namespace {

TEST_F(RasterWindowTest, DebAction1FlashesARedRectangle) {
  p3test::HooksScope Scope(N_SetSysActionHooks, TN_SysActionHooks{});
  N_InstallRasterUi();
  ASSERT_TRUE(N_SysActionHooks().FillScreenRect);
  const int Before = int(QApplication::topLevelWidgets().size());
  TN_ActArgs A;
  N_DebAction1(A);
  QWidget* W = nullptr;
  for (QWidget* T : QApplication::topLevelWidgets())
    if (T->objectName() == "FlashScreenRect") W = T;
  ASSERT_TRUE(W);
  QPointer<QWidget> Alive(W);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W));
  QTest::qWait(100);
  EXPECT_EQ(W->frameGeometry(), QRect(10, 10, 91, 41));
  const QImage Shot = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 160, 100).toImage();
  Shot.save(QString(P3_ARTIFACTS_DIR) + "/deb-action1.png");
  struct Px {
    int X, Y;
    bool Red;
  };
  for (const Px& P : {Px{10, 10, true}, Px{100, 50, true}, Px{55, 30, true}, Px{9, 30, false}, Px{101, 30, false},
                      Px{55, 51, false}}) {
    SCOPED_TRACE(std::to_string(P.X) + "," + std::to_string(P.Y));
    EXPECT_EQ(Shot.pixelColor(P.X, P.Y) == QColor(255, 0, 0), P.Red);
  }
  // it closes itself after a moment
  QTRY_VERIFY_WITH_TIMEOUT(Alive.isNull(), 5000);
  EXPECT_EQ(int(QApplication::topLevelWidgets().size()), Before);
}

}  // namespace
