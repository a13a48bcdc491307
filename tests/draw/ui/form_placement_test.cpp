// Window placement against a set work area: size changes kept within it,
// forms moved inside it or next to a control, control rectangles in screen
// coordinates.
#include "draw/hooks.h"
#include "draw/ui/form_placement.h"
#include "hooks_scope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <optional>

namespace {

// QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// static. The object is made once, kept for the later tests, and must exist before the first
// QWidget is constructed.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "draw_ui_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// Each test runs with the work area hook installed by SetUp and removed by TearDown, so the
// results don't depend on the real screen.
struct FormPlacementTest : ::testing::Test {
  std::optional<p3test::HooksScope<TN_WorkAreaHooks>> workArea;
  void SetUp() override {
    EnsureApp();
    // Right and Bottom are inclusive: 0..799 by 0..599 is an area of 800 x 600.
    workArea.emplace(N_SetWorkAreaHooks, TN_WorkAreaHooks{[] { return TRect{0, 0, 799, 599}; }});
  }
  void TearDown() override { workArea.reset(); }
  // Puts width and height in Right and Bottom, unlike the inclusive edges used elsewhere here, so
  // compare it only with rectangles written the same way.
  static TRect Geometry(const QWidget& w) { return {w.x(), w.y(), w.width(), w.height()}; }
};

bool Overlap(const TRect& a, const TRect& b) {
  return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

}  // namespace

// Geometries as (x, y, width, height).
TEST_F(FormPlacementTest, SizeChangesStayInTheWorkArea) {
  // A form is moved back before it is cut. At x 600 with width 300 it would end at 900, so x
  // becomes 500. Width 700 + 300 = 1000 exceeds the area, so it is capped at 800 and x drops to 0.
  struct Case { TRect before; int32_t dw, dh; TRect after; } cases[] = {
      {{100, 100, 300, 200}, 100, 50, {100, 100, 400, 250}},
      {{100, 100, 300, 200}, -100, -50, {100, 100, 200, 150}},
      {{-20, 10, 300, 200}, 0, 0, {0, 10, 300, 200}},
      {{600, 500, 300, 200}, 0, 0, {500, 400, 300, 200}},
      {{0, 0, 700, 500}, 300, 300, {0, 0, 800, 600}},
      {{300, 200, 700, 500}, 300, 0, {0, 100, 800, 500}},
  };
  for (const Case& c : cases) {
    QWidget form;
    form.move(c.before.Left, c.before.Top);
    form.resize(c.before.Right, c.before.Bottom);
    N_ChangeFormSize(&form, c.dw, c.dh);
    EXPECT_EQ(Geometry(form), c.after) << c.before.Left << "," << c.before.Top << " " << c.dw << "," << c.dh;
  }
  // The work area read as set: its size bounds the form.
  EXPECT_EQ(N_GetWorkArea(), (TRect{0, 0, 799, 599}));
}

TEST_F(FormPlacementTest, FormsMovedInsideOrNextToAControl) {
  QWidget form;
  // The right side would reach 900, so x goes back to 600; the negative y becomes 0.
  form.move(700, -50);
  form.resize(200, 100);
  N_PlaceFormInWorkArea(&form, nullptr);
  EXPECT_EQ(Geometry(form), (TRect{600, 0, 200, 100}));

  QWidget control;
  control.move(100, 100);
  control.resize(50, 20);
  const TRect c = N_GetControlScreenRect(&control);
  EXPECT_EQ(c, (TRect{100, 100, 149, 119}));
  form.move(120, 105);  // over the control
  N_PlaceFormInWorkArea(&form, &control);
  // Converted to inclusive edges, the form that Overlap and the control's rectangle use.
  const TRect placed{form.x(), form.y(), form.x() + form.width() - 1, form.y() + form.height() - 1};
  EXPECT_EQ(form.width(), 200);
  EXPECT_EQ(form.height(), 100);
  EXPECT_FALSE(Overlap(placed, c));
  EXPECT_GE(placed.Left, 0);
  EXPECT_GE(placed.Top, 0);
  EXPECT_LE(placed.Right, 799);
  EXPECT_LE(placed.Bottom, 599);
}

TEST_F(FormPlacementTest, ChildControlsInScreenCoordinates) {
  QWidget window;
  window.move(200, 100);
  window.resize(400, 300);
  auto* child = new QWidget(&window);
  child->move(10, 20);
  child->resize(30, 40);
  // The expected position starts from the window's mapped origin; a child 30 wide at x 10 ends at
  // 10 + 30 - 1 = 39.
  const QPoint origin = window.mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(N_GetControlScreenRect(child),
            (TRect{origin.x() + 10, origin.y() + 20, origin.x() + 39, origin.y() + 59}));
  EXPECT_EQ(N_GetControlScreenRect(&window), (TRect{200, 100, 599, 399}));
}
