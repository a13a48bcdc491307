// Editing a record-array grid (TK_FrameRAEdit) as a user does, for the
// window tests under Xvfb: a cell clicked with the mouse, its inline editor
// opened by a typed letter, by Enter or by a double click, the text typed
// and Enter pressed (QTest); a tool button clicked. Header only.
#pragma once
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <string>

#include "forms/ui/grid_frame.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"

namespace p3test {

enum TCellEditStart { ByLetter = 0, ByEnter = 1, ByDoubleClick = 2 };

// The cell's centre in the grid's viewport (grid column and row from 1).
inline QPoint CellCentre(TK_FrameRAEdit* g, int32_t gridCol, int32_t gridRow) {
  return g->SGrid->visualRect(g->SGrid->model()->index(gridRow - 1, gridCol - 1)).center();
}

// The grid column whose header reads caption (0 when none).
inline int32_t GridColOf(TK_FrameRAEdit* g, const std::string& caption) {
  for (int32_t c = 1; c < int32_t(g->ColInds.size()); ++c)
    if (p3::Cp1251ToUtf8(g->HeaderText(true, c)).find(caption) != std::string::npos) return c;
  return 0;
}

// The widget a keyboard's key goes to: the focused one of w's window (an
// inline editor opened by the last key), else w.
inline QWidget* KeyTarget(QWidget* w) {
  QWidget* f = QApplication::focusWidget();
  return f && f->window() == w->window() ? f : w;
}

// Whether a keyboard types ch with Shift held: capitals (Latin and
// Cyrillic) and the shifted signs of the US layout.
inline bool TypedWithShift(QChar ch) {
  return ch.isUpper() || (ch.unicode() < 0x80 && QString("~!@#$%^&*()_+{}|:\"<>?").contains(ch));
}

// Types the text key by key as a keyboard sends it: a character typed with
// Shift comes after Shift's own press, with the modifier, and Shift's
// release follows; each key goes to the widget focused at that moment. A
// character outside ASCII comes as a key event carrying it as text (QTest
// knows key codes of ASCII only).
inline void TypeKeys(QWidget* w, const QString& text) {
  for (const QChar ch : text) {
    const bool shift = TypedWithShift(ch);
    const Qt::KeyboardModifiers mods = shift ? Qt::ShiftModifier : Qt::NoModifier;
    const int key = ch.unicode() < 0x80 ? int(QTest::asciiToKey(char(ch.unicode()))) : int(Qt::Key_unknown);
    if (shift) QTest::simulateEvent(KeyTarget(w), true, Qt::Key_Shift, Qt::NoModifier, QString(), false);
    QTest::simulateEvent(KeyTarget(w), true, key, mods, QString(ch), false);
    QTest::simulateEvent(KeyTarget(w), false, key, mods, QString(ch), false);
    if (shift) QTest::simulateEvent(KeyTarget(w), false, Qt::Key_Shift, Qt::ShiftModifier, QString(), false);
  }
}

inline void ClickToolButton(QToolBar* bar, QAction* a) {
  ASSERT_NE(a, nullptr);
  QWidget* b = bar->widgetForAction(a);
  ASSERT_NE(b, nullptr) << p3::FromQString(a->objectName());
  QTest::mouseClick(b, Qt::LeftButton);
}

// Types text into a cell through the inline editor the grid opens: by the
// text's first letter typed on the grid, by Enter or by a double click (the
// old text then replaced); Enter ends the edit.
inline void TypeIntoCell(TK_FrameRAEdit* g, int32_t gridCol, int32_t gridRow, const QString& text, TCellEditStart how) {
  QWidget* vp = g->SGrid->viewport();
  const QPoint at = CellCentre(g, gridCol, gridRow);
  QTest::mouseClick(vp, Qt::LeftButton, {}, at);
  if (how == ByLetter) {  // a letter opens the inline editor with it
    TypeKeys(g->SGrid, text.left(1));
  } else if (how == ByEnter) {  // Enter calls the cell editor
    QTest::keyClick(g->SGrid, Qt::Key_Return);
  } else {  // a double click calls it too
    QTest::mouseDClick(vp, Qt::LeftButton, {}, at);
  }
  ASSERT_TRUE(QTest::qWaitFor([g] { return g->InlineEdit->isVisible(); }, 3000))
      << "no inline editor in column " << gridCol << " row " << gridRow << " by " << how;
  if (how == ByLetter) {
    TypeKeys(g->InlineEdit, text.mid(1));
  } else {
    QTest::keyClick(g->InlineEdit, Qt::Key_A, Qt::ControlModifier);
    TypeKeys(g->InlineEdit, text);
  }
  QTest::keyClick(g->InlineEdit, Qt::Key_Return);
  EXPECT_FALSE(g->InlineEdit->isVisible());
}

}  // namespace p3test
