// Window helpers on Qt Widgets (see window_helpers.h).
#include "base/ui/window_helpers.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>

#include "base/hooks.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/win_types.h"
#include "platform/format.h"
#include "platform/ui/messages_qt.h"
#include "platform/window_system.h"

// Wraps small pieces of Qt Widgets work behind plain functions, most of which lean on a little
// module state. Building a menu takes two steps: the caller sets the two globals below, then
// appends items, each carrying its tag in the action's data. The state routine later finds the
// items again by that tag. Solid rectangles are separate top-level widgets kept in one list; both
// public fill routines convert their coordinates and then go through FillRect, which first asks
// whether the platform has a screen. The rectangles stay until the list is cleared.
QMenu* N_CurPopupMenu = nullptr;
std::function<void(QAction*)> N_CurMenuItemClick;

namespace {

// True while this module has one override cursor on Qt's stack. It keeps pushes and pops paired,
// so repeated calls with 0 pop nothing further.
bool CursorSet = false;

// Digits and capital letters have the same numbers in Qt::Key, so they pass through. Function keys
// are mapped by offset: 0x74 gives Key_F1 + 4, which is F5. An unmapped code gives 0.
int QtKey(int32_t Vk) {
  if ((Vk >= '0' && Vk <= '9') || (Vk >= 'A' && Vk <= 'Z')) return Vk;
  if (Vk >= 0x70 && Vk <= 0x87) return Qt::Key_F1 + (Vk - 0x70);
  switch (Vk) {
    case p3::VK_BACK: return Qt::Key_Backspace;
    case p3::VK_TAB: return Qt::Key_Tab;
    case p3::VK_RETURN: return Qt::Key_Return;
    case p3::VK_ESCAPE: return Qt::Key_Escape;
    case p3::VK_SPACE: return Qt::Key_Space;
    case p3::VK_LEFT: return Qt::Key_Left;
    case p3::VK_UP: return Qt::Key_Up;
    case p3::VK_RIGHT: return Qt::Key_Right;
    case p3::VK_DOWN: return Qt::Key_Down;
    case p3::VK_INSERT: return Qt::Key_Insert;
    case p3::VK_DELETE: return Qt::Key_Delete;
    default: return 0;
  }
}

}  // namespace

void N_SetResizeCursor(int32_t AHitCode) {
  Qt::CursorShape Shape;
  switch (AHitCode) {
    case 0:
      if (CursorSet) QGuiApplication::restoreOverrideCursor();
      CursorSet = false;
      return;
    case 16: Shape = Qt::SizeAllCursor; break;
    case 17: case 20: Shape = Qt::SizeVerCursor; break;
    case 18: case 24: Shape = Qt::SizeHorCursor; break;
    // Opposite corners share a diagonal: 19 is 16 + 1 + 2 (top right) and 28 is 16 + 4 + 8 (bottom
    // left).
    case 19: case 28: Shape = Qt::SizeBDiagCursor; break;
    case 22: case 25: Shape = Qt::SizeFDiagCursor; break;
    default: return;
  }
  // Replacing the cursor already pushed, instead of pushing a second one, lets the single restore
  // for code 0 undo any number of shape changes.
  if (CursorSet) {
    QGuiApplication::changeOverrideCursor(QCursor(Shape));
  } else {
    QGuiApplication::setOverrideCursor(QCursor(Shape));
    CursorSet = true;
  }
}

void N_SetComboBoxItems(QComboBox* ACombo, const std::vector<std::string>& AStrings, int32_t AItemIndex,
                        int32_t AMaxWidth) {
  ACombo->clear();
  int Widest = 0;
  const QFontMetrics Fm(ACombo->font());
  for (const std::string& S : AStrings) {
    const QString Q = p3::ToQString(S);
    ACombo->addItem(Q);
    if (!S.empty()) Widest = std::max(Widest, Fm.horizontalAdvance(Q));
  }
  // Qt selects the first item when it is added to an empty box, so the index is set after filling;
  // -1 then clears that selection.
  ACombo->setCurrentIndex(AItemIndex);
  if (AMaxWidth == 0) AMaxWidth = ACombo->width();
  // With a widest text of 100 pixels a limit of 200 gives 125, and a limit of 90 gives 90. A
  // negative limit leaves the width alone.
  if (AMaxWidth > 0) ACombo->resize(std::min(AMaxWidth, Widest > 0 ? Widest + 25 : 24), ACombo->height());
}

QAction* N_AddPopupMenuItem(int32_t AIndex, int32_t AShortCutKey) {
  // Tag 65535 is kept free because N_SetMenuItemsState reads it as every item.
  P3_ASSERT(AIndex <= 65534, "Bad AGSInd");
  if (AShortCutKey > 65535) throw p3::ERangeError("Range check error");
  P3_ASSERT(N_CurPopupMenu != nullptr, "No current popup menu");
  const auto& itemText = N_MenuTextHooks().ItemText;
  const std::string Text = itemText ? itemText(AIndex) : p3::IntToStr(AIndex);
  QAction* A = N_CurPopupMenu->addAction(p3::ToQString(Text));
  A->setData(AIndex);
  if (AShortCutKey != -1) A->setShortcut(QKeySequence(QtKey(AShortCutKey)));
  // The handler is looked up at the time of the click, not stored with the item, so items of an
  // earlier menu call whichever handler is current then. An empty handler is skipped, since
  // calling it would throw.
  QObject::connect(A, &QAction::triggered, [A]() {
    if (N_CurMenuItemClick) N_CurMenuItemClick(A);
  });
  return A;
}

int32_t N_MenuItemTag(const QAction* AItem) {
  bool Ok = false;
  const int V = AItem->data().toInt(&Ok);
  return Ok ? V : -1;
}

void N_SetMenuItemsState(QMenu* AMenu, const std::vector<uint32_t>& AStates) {
  // Words apply in order and later ones win: 0x2FFFF followed by 0x00005 hides all items, then
  // shows and enables the one tagged 5.
  for (uint32_t W : AStates) {
    const int32_t Tag = int32_t(W & 0xFFFF);
    const uint32_t Mode = (W >> 16) & 3;
    if (Mode == 3) continue;
    for (QAction* A : AMenu->actions()) {
      if (Tag != 65535 && N_MenuItemTag(A) != Tag) continue;
      A->setVisible(Mode != 2);
      if (Mode != 2) A->setEnabled(Mode == 0);
    }
  }
}

void N_ClearPopupMenu(QMenu* AMenu) {
  // Works on a copy of the list, because removal changes the menu's own. The actions are deleted,
  // so pointers obtained from N_AddPopupMenuItem must not be used afterwards.
  const QList<QAction*> L = AMenu->actions();
  for (qsizetype i = L.size() - 1; i >= 0; --i) {
    AMenu->removeAction(L[i]);
    delete L[i];
  }
}

void K_ExchangeActionsView(QAction* A, QAction* B) {
  if (!A || !B) return;
  // A's look is saved before A is overwritten. The tip has to be read before setText, because Qt
  // derives an unset tool tip from the text. Tags, shortcuts and connections stay with their
  // actions.
  const QString text = A->text(), tip = A->toolTip(), status = A->statusTip();
  const QIcon icon = A->icon();
  const QVariant image = A->property("imageIndex");
  A->setText(B->text());
  A->setToolTip(B->toolTip());
  A->setStatusTip(B->statusTip());
  A->setIcon(B->icon());
  A->setProperty("imageIndex", B->property("imageIndex"));
  B->setText(text);
  B->setToolTip(tip);
  B->setStatusTip(status);
  B->setIcon(icon);
  B->setProperty("imageIndex", image);
}

namespace {

// A frameless window that only paints its colour.
class TN_FilledRectWindow : public QWidget {
public:
  TN_FilledRectWindow(const QRect& ARect, const QColor& AColor)
      : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                             Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                             Qt::X11BypassWindowManagerHint),
        color_(AColor) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setGeometry(ARect);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), color_);
  }

private:
  QColor color_;
};

// QPointer turns null when its widget is destroyed elsewhere, so clearing cannot delete a widget
// twice and counting skips it.
std::vector<QPointer<QWidget>>& FilledRects() {
  static std::vector<QPointer<QWidget>> v;
  return v;
}

// Empty when the platform can show windows on a screen; else why not.
std::string ScreenRefusal() {
  if (!qApp) return "no application window system";
  const QString name = QGuiApplication::platformName();
  if (name == QLatin1String("offscreen") || name == QLatin1String("minimal") || !QGuiApplication::primaryScreen())
    return "the \"" + name.toStdString() + "\" platform draws on no screen";
  return {};
}

}  // namespace

bool N_InteractivePlatform() { return ScreenRefusal().empty(); }

namespace {

bool FillRect(const char* AWho, const QRect& AScreenRect, int32_t AColor) {
  const std::string why = ScreenRefusal();
  if (!why.empty()) {
    p3::MessageLog(std::string(AWho) + ": " + why + ", nothing drawn");
    return false;
  }
  if (AScreenRect.isEmpty()) return true;
  // The low byte is red: 0x00FF8000 gives red 0, green 128, blue 255.
  auto* w = new TN_FilledRectWindow(AScreenRect, QColor(AColor & 0xFF, (AColor >> 8) & 0xFF, (AColor >> 16) & 0xFF));
  w->show();
  // Paints at once instead of waiting for the event loop, so the rectangle can appear during a
  // long operation.
  w->repaint();
  FilledRects().emplace_back(w);
  return true;
}

// QRect built from two corner points includes both: Left 10 and Right 10 give width 1. Only Right
// < Left or Bottom < Top makes it empty, which FillRect accepts as done without a window.
QRect IncludedRect(const TRect& R) { return QRect(QPoint(R.Left, R.Top), QPoint(R.Right, R.Bottom)); }

}  // namespace

bool N_FillScreenRect(const TRect& ARect, int32_t AColor) {
  return FillRect("N_FillScreenRect", IncludedRect(ARect), AColor);
}

bool N_FillWindowRect(QWidget* AWindow, const TRect& ARect, int32_t AColor) {
  if (!AWindow) {
    p3::MessageLog("N_FillWindowRect: no window, nothing drawn");
    return false;
  }
  // A child widget is resolved to its top-level window first. With that frame at (100, 50), the
  // point (0, 0) lands on screen point (100, 50).
  return FillRect("N_FillWindowRect", IncludedRect(ARect).translated(AWindow->window()->frameGeometry().topLeft()),
                  AColor);
}

void N_ClearFilledRects() {
  for (QPointer<QWidget>& w : FilledRects()) delete w.data();
  FilledRects().clear();
}

int32_t N_FilledRectsCount() {
  int32_t n = 0;
  for (const QPointer<QWidget>& w : FilledRects()) n += w ? 1 : 0;
  return n;
}
