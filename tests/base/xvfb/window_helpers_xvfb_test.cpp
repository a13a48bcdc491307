// Solid rectangles on a real X display (Xvfb, xcb platform): one over the
// screen and one over a window show their colour on the screen, right and
// bottom edges included, until they are removed.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QElapsedTimer>
#include <QWindow>
#include <QWidget>

#include <gtest/gtest.h>

#include "base/ui/window_helpers.h"
#include "platform/win_types.h"

namespace {

// Lets the event loop run for ms milliseconds (or until done answers true).
template <class F>
void Wait(int ms, F done) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms && !done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QImage Screen() {
  Wait(200, [] { return false; });
  return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

TEST(FillRectsOnX, ScreenAndWindowRectsShowUntilRemoved) {
  int argc = 1;
  char name[] = "base_xvfb";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  // Another test of the display may leave windows behind: a place of ours.
  const QImage before = Screen();
  ASSERT_FALSE(before.isNull());

  ASSERT_TRUE(N_FillScreenRect(TRect{700, 500, 739, 519}, 0x0000FF));  // red, 40 x 20
  QWidget w;
  w.setWindowFlags(Qt::FramelessWindowHint);
  w.setGeometry(800, 600, 100, 60);
  w.show();
  Wait(5000, [&] { return w.windowHandle() && w.windowHandle()->isExposed(); });
  ASSERT_TRUE(w.windowHandle() && w.windowHandle()->isExposed());
  ASSERT_TRUE(N_FillWindowRect(&w, TRect{10, 5, 29, 14}, 0x00FF00));  // green, 20 x 10
  EXPECT_EQ(N_FilledRectsCount(), 2);
  const QImage shot = Screen();
  EXPECT_EQ(shot.pixelColor(700, 500), QColor(255, 0, 0));
  EXPECT_EQ(shot.pixelColor(739, 519), QColor(255, 0, 0));  // edges included
  EXPECT_NE(shot.pixelColor(740, 519), QColor(255, 0, 0));
  const QPoint origin = w.frameGeometry().topLeft();
  EXPECT_EQ(shot.pixelColor(origin + QPoint(10, 5)), QColor(0, 255, 0));
  EXPECT_EQ(shot.pixelColor(origin + QPoint(29, 14)), QColor(0, 255, 0));

  N_ClearFilledRects();
  EXPECT_EQ(N_FilledRectsCount(), 0);
  w.hide();
  const QImage after = Screen();
  EXPECT_NE(after.pixelColor(700, 500), QColor(255, 0, 0));
}

}  // namespace
