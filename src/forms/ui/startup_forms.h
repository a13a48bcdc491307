// Windows made at start-up: the buttons form, never shown, holding the
// shared tool-bar and tree-icon image lists and the actions naming the
// grid's external cell editors; and the menu form with its two labels (its
// object frames and menus come with the object selector frames).
#pragma once
#include <QList>
#include <QPixmap>
#include <QWidget>

#include <string>

#include "forms/ui/base_form.h"

class QAction;
class QLabel;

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
  explicit TN_MenuForm(QWidget* AParent = nullptr);
};

// Made by the program's start-up; nullptr before.
extern TN_ButtonsForm* N_ButtonsForm;
extern TN_MenuForm* N_MenuForm;
void N_CreateStartupForms();
void N_FreeStartupForms();
