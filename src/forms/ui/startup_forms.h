// Windows made at start-up: the buttons form, never shown, holding the
// shared tool-bar and tree-icon image lists and the actions naming the
// grid's external cell editors; and the menu form with its two labels, the
// common object-path frame and its menu (the common object frame and menu
// come with the object menus).
#pragma once
#include <QList>
#include <QPixmap>
#include <QWidget>

#include <string>

#include "forms/ui/base_form.h"

#include <QPoint>
#include <QPointer>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class TN_UDBase;
class TN_UObj2Frame;

class TN_ButtonsForm : public TN_BaseForm {
  Q_OBJECT
public:
  static constexpr int ImageCount = 214;  // indexes 0 .. 213 are in use
  QList<QPixmap> ButtonsList;  // tool-bar images of all windows, 16 x 16
  QList<QPixmap> IconsList;    // data-tree object icons, 16 x 16
  QList<QAction*> RAFEditorsActionList;
  explicit TN_ButtonsForm(QWidget* AParent = nullptr);
  // The action named exactly as the editor class, nullptr when none.
  QAction* EditorAction(const std::string& AClassName) const;
};

class TN_MenuForm : public TN_BaseForm {
  Q_OBJECT
public:
  QLabel* Label1;  // "UObj :"
  QLabel* Label2;  // "UObj2 :"
  TN_UObj2Frame* frUObj2Common;
  // Its items run the actions of the object-path frame whose context menu
  // is open (frUObj2Common when none).
  QMenu* UObj2PopupMenu;
  QAction *miSelectUObj, *miSetToSelected, *miShowUObjMenu;
  QPointer<TN_UObj2Frame> CurUObj2Frame;
  // The common object menu for (object, parent) at a screen point; set by
  // the object menus ("Show UObj Menu" is hidden while it is empty).
  std::function<void(TN_UDBase*, TN_UDBase*, const QPoint&)> ShowCommonUObjMenu;
  // The common object frame (a TN_UObjFrame), its menu and the menu item
  // "miEditUObj", put here at start-up by the editors layer (nullptr before).
  QWidget* frUObjCommon = nullptr;
  QMenu* UObjPopupMenu = nullptr;
  QAction* miEditUObj = nullptr;
  explicit TN_MenuForm(QWidget* AParent = nullptr);
  // The frame the menu's items act on.
  TN_UObj2Frame* UObj2Target() const;
};

// At the end of every menu form's construction TN_MenuFormHooks::Setup
// (forms/ui/hooks.h) puts the common object frame and its menu on it.

// Made by the program's start-up; nullptr before.
extern TN_ButtonsForm* N_ButtonsForm;
extern TN_MenuForm* N_MenuForm;
void N_CreateStartupForms();
void N_FreeStartupForms();
