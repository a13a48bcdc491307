// Window helpers: resize cursors by hit code, combo box width, popup menu
// items by tag and their states, swapped action views, and the solid
// rectangles refused by the offscreen platform (drawn for real under Xvfb,
// tests/forms/xvfb).
#include "base/ui/window_helpers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QMenu>

#include <gtest/gtest.h>

#include "base/hooks.h"
#include "hooks_scope.h"
#include "platform/exceptions.h"
#include "platform/hooks.h"
#include "platform/messages.h"
#include "platform/win_types.h"
#include "platform/text.h"

namespace {

// QApplication keeps referring to argc and argv for its whole life, so they are static. The
// application is created once, shared by the tests and never deleted; widgets, cursors and font
// metrics need it.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "base_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// Without an override cursor Qt returns a null pointer. It is reported as -1 because 0 is already
// a real shape, the arrow.
int CurrentShape() {
  const QCursor* c = QGuiApplication::overrideCursor();
  return c ? int(c->shape()) : -1;
}

TEST(WinHelp, ResizeCursorByHitCode) {
  EnsureApp();
  struct Case {
    int hit;
    int shape;  // -1: no override cursor
  };
  // The order of the rows matters, since the override cursor lives on between calls. The single 0
  // after ten shapes must leave no override cursor at all, and the 21 after it sets none, although
  // the same code did so just before the 0.
  const Case cases[] = {{16, Qt::SizeAllCursor},   {17, Qt::SizeVerCursor},  {20, Qt::SizeVerCursor},
                        {18, Qt::SizeHorCursor},   {24, Qt::SizeHorCursor},  {19, Qt::SizeBDiagCursor},
                        {28, Qt::SizeBDiagCursor}, {22, Qt::SizeFDiagCursor}, {25, Qt::SizeFDiagCursor},
                        {21, Qt::SizeFDiagCursor}, {0, -1},                   {21, -1}};
  for (const Case& c : cases) {
    N_SetResizeCursor(c.hit);
    EXPECT_EQ(CurrentShape(), c.shape) << c.hit;
  }
}

TEST(WinHelp, ComboBoxItemsAndWidth) {
  EnsureApp();
  QComboBox combo;
  combo.resize(300, 20);
  // The last argument is the greatest width allowed. Two empty texts need only 24 pixels, so the
  // box shrinks from 300 without reaching the limit of 100.
  N_SetComboBoxItems(&combo, {"", ""}, 1, 100);
  EXPECT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(combo.width(), 24);

  const std::vector<std::string> items = {"short", p3::Ru("Довольно длинный текст"), ""};
  // Measured with the box's own font, so the expected width holds whatever font the platform
  // supplies.
  const int widest = QFontMetrics(combo.font()).horizontalAdvance(QString::fromUtf8("Довольно длинный текст"));
  N_SetComboBoxItems(&combo, items, 0, 1000);
  EXPECT_EQ(combo.itemText(1), QString::fromUtf8("Довольно длинный текст"));
  EXPECT_EQ(combo.width(), widest + 25);
  // The text needs more than 10 pixels, so the limit wins. The next call depends on this width.
  N_SetComboBoxItems(&combo, items, 0, 10);
  EXPECT_EQ(combo.width(), 10);
  N_SetComboBoxItems(&combo, items, 0, 0);  // the current width is the limit
  EXPECT_EQ(combo.width(), 10);
  N_SetComboBoxItems(&combo, items, 2, -1);  // width left alone
  EXPECT_EQ(combo.width(), 10);
  EXPECT_EQ(combo.currentIndex(), 2);
}

TEST(WinHelp, PopupMenuItemsAndStates) {
  EnsureApp();
  QMenu menu;
  // N_AddPopupMenuItem takes no menu and adds to this global one, so it has to be set first.
  N_CurPopupMenu = &menu;
  p3test::HooksScope texts(N_SetMenuTextHooks,
                           TN_MenuTextHooks{[](int32_t i) { return std::string("Item ") + std::to_string(i); }});
  std::vector<int> clicked;
  // The tag is the number the item was added with, so the last item reports 108 and not its index
  // 2.
  N_CurMenuItemClick = [&](QAction* a) { clicked.push_back(N_MenuItemTag(a)); };
  // The second argument is the shortcut's key code; -1 gives the item none.
  for (int i : {105, 106, 108}) N_AddPopupMenuItem(i, i == 106 ? 'D' : -1);
  ASSERT_EQ(menu.actions().size(), 3);
  EXPECT_EQ(menu.actions()[0]->text(), "Item 105");
  EXPECT_EQ(menu.actions()[1]->shortcut(), QKeySequence(Qt::Key_D));
  EXPECT_TRUE(menu.actions()[0]->shortcut().isEmpty());
  menu.actions()[2]->trigger();
  EXPECT_EQ(clicked, std::vector<int>{108});

  // The low 16 bits hold the tag, with 0xFFFF for all items, and the bits above them the mode: 0
  // shows and enables, 1 shows but disables, 2 hides. Entries apply in order, so all items are
  // hidden first and then 105 and 108 are brought back.
  N_SetMenuItemsState(&menu, {0x2FFFF, 105, 0x10000 + 108});
  auto state = [&](int k) {
    const QAction* a = menu.actions()[k];
    return std::string(a->isVisible() ? "V" : "H") + (a->isEnabled() ? "E" : "D");
  };
  EXPECT_EQ(state(0), "VE");
  // Only the visibility is compared; the enabled state of a hidden item is left open.
  EXPECT_EQ(state(1).substr(0, 1), "H");
  EXPECT_EQ(state(2), "VD");
  N_SetMenuItemsState(&menu, {0x3FFFF});  // mode 3 changes nothing
  EXPECT_EQ(state(2), "VD");

  // 65535 is 0xFFFF, the tag that means all items, so no single item may carry it.
  EXPECT_THROW(N_AddPopupMenuItem(65535, -1), p3::EAssertionFailed);
  EXPECT_THROW(N_AddPopupMenuItem(1, 65536), p3::ERangeError);
  N_ClearPopupMenu(&menu);
  EXPECT_TRUE(menu.actions().isEmpty());
  // The menu and the list captured by the click handler are local, so both globals must be cleared
  // before they go out of scope.
  N_CurPopupMenu = nullptr;
  N_CurMenuItemClick = nullptr;
}

}  // namespace

TEST(WinHelp, ExchangeActionsViewSwapsCaptionHintIconAndImage) {
  EnsureApp();
  QAction a(QStringLiteral("Start")), b(QStringLiteral("Stop"));
  a.setToolTip(QStringLiteral("start hint"));
  a.setStatusTip(QStringLiteral("start status"));
  a.setProperty("imageIndex", 12);
  b.setToolTip(QStringLiteral("stop hint"));
  b.setProperty("imageIndex", 13);
  QPixmap pix(4, 4);
  pix.fill(Qt::red);
  // Only b gets an icon, so a null icon shows which action holds which view.
  b.setIcon(QIcon(pix));
  bool fired = false;
  QObject::connect(&a, &QAction::triggered, [&] { fired = true; });
  K_ExchangeActionsView(&a, &b);
  EXPECT_EQ(a.text(), QStringLiteral("Stop"));
  EXPECT_EQ(a.toolTip(), QStringLiteral("stop hint"));
  EXPECT_EQ(a.property("imageIndex").toInt(), 13);
  EXPECT_FALSE(a.icon().isNull());
  EXPECT_EQ(b.text(), QStringLiteral("Start"));
  EXPECT_EQ(b.toolTip(), QStringLiteral("start hint"));
  EXPECT_EQ(b.statusTip(), QStringLiteral("start status"));
  EXPECT_EQ(b.property("imageIndex").toInt(), 12);
  EXPECT_TRUE(b.icon().isNull());
  // the commands stay with their actions
  a.trigger();
  EXPECT_TRUE(fired);
  K_ExchangeActionsView(&a, &b);  // back
  EXPECT_EQ(a.text(), QStringLiteral("Start"));
  EXPECT_EQ(b.property("imageIndex").toInt(), 13);
  K_ExchangeActionsView(&a, nullptr);  // ignored
  EXPECT_EQ(a.text(), QStringLiteral("Start"));
}

// The offscreen platform shows no window on a screen: both routines say so
// in the message log and draw nothing; a missing window is refused too.
TEST(WinHelp, FilledRectsRefusedWithoutAScreen) {
  EnsureApp();
  // The refusals below hold for this platform only; on another one the rectangles could really be
  // drawn.
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
  std::vector<std::string> log;
  p3test::HooksScope prev(p3::SetMessageLogHooks,
                          p3::TMessageLogHooks{[&](const std::string& l) { log.push_back(l); }});
  QWidget w;
  w.setGeometry(10, 10, 100, 50);
  EXPECT_FALSE(N_FillScreenRect(TRect{0, 0, 9, 9}, 0x0000FF));
  // The widget has a geometry but was never shown. The refusal comes from the platform, unlike the
  // null window below, which has its own message.
  EXPECT_FALSE(N_FillWindowRect(&w, TRect{0, 0, 9, 9}, 0x0000FF));
  EXPECT_FALSE(N_FillWindowRect(nullptr, TRect{0, 0, 9, 9}, 0x0000FF));
  EXPECT_EQ(N_FilledRectsCount(), 0);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "N_FillScreenRect: the \"offscreen\" platform draws on no screen, nothing drawn");
  // Only the routine's name, 16 characters with the colon and blank making 18, is fixed here; the
  // rest of the message may change.
  EXPECT_EQ(log[1].substr(0, 18), "N_FillWindowRect: ");
  EXPECT_EQ(log[2], "N_FillWindowRect: no window, nothing drawn");
}
