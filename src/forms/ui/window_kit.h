// The window kit: what the windows of every layer build their controls with.
// The texts between the system (CP1251) and Qt, the UTF-8 literals of the
// sources as window texts, and the small makers of actions, buttons, rows of
// buttons, labelled edits and combo boxes. Used by the ui/ windows of the
// forms, codes, atlas, geo, editors and app layers.
#pragma once
#include "platform/ui/messages_qt.h"  // p3::ToQString, p3::FromQString: CP1251 <-> QString

#include <QString>

#include <functional>
#include <initializer_list>
#include <string_view>

class QAction;
class QBoxLayout;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QObject;
class QPushButton;
class QWidget;

namespace p3 {

// A literal written in UTF-8 in the sources as a window text. It passes
// through CP1251 (Ru) like every text of the system, so a window shows what
// the system would store.
QString RuQString(std::string_view utf8);

// A new action owned by AParent, named AName (the system's own name of the
// control; none when null) and captioned ACaption; a non-empty AHint is its tool tip. With
// ARun, a trigger runs ARun through K_RunGuarded (the connection lives as
// long as AParent). The action is put nowhere.
QAction* NewAction(QObject* AParent, const char* AName, const QString& ACaption, const QString& AHint = {},
                   std::function<void()> ARun = {});
// NewAction owned by AOwner and put in AOwner's actions (a window's keys, a
// tool bar's buttons, a menu's items).
QAction* AddAction(QWidget* AOwner, const char* AName, const QString& ACaption, const QString& AHint = {},
                   std::function<void()> ARun = {});

// A new push button of AParent (may be null: the layout that takes it gives
// it its parent) named AName (none when null); with ARun, a click runs ARun
// through K_RunGuarded.
QPushButton* NewButton(QWidget* AParent, const char* AName, const QString& ACaption, std::function<void()> ARun = {});
// A row of buttons right-aligned (a stretch before them), in the given order.
QHBoxLayout* RightButtonRow(std::initializer_list<QPushButton*> AButtons);

// Adds a row to ALayout: a label with ALabel (at least ALabelMinWidth wide
// when positive) and an edit named AName taking the rest of the row, both
// made with AParent (may be null: the layout gives them their parent).
// Returns the edit.
QLineEdit* AddLabelledEdit(QBoxLayout* ALayout, QWidget* AParent, const QString& ALabel, const char* AName,
                           int ALabelMinWidth = 0);
// In a grid: the label in column 0 and the edit in column 1 of ARow.
QLineEdit* AddLabelledEdit(QGridLayout* AGrid, int ARow, QWidget* AParent, const QString& ALabel, const char* AName);

// A new combo box of AParent (may be null) named AName (none when null); an
// editable one never inserts what is typed into its items (the window does
// that).
QComboBox* NewComboBox(QWidget* AParent, const char* AName, bool AEditable = false);

}  // namespace p3
