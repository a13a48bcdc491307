// Parts the code-space editor windows share: the change protocol whose "No"
// drops the edits (a new object deleted, an import put back), tool-bar
// actions run guarded, menu bars, the list of spaces for a combo box, and two grids
// with ">>" and "X" between them. The space, subspace, projection and link
// forms use them.
#pragma once
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "codes/ui/change_protocol.h"
#include "forms/ui/grid_frame.h"

class TK_UDDCSpace;

class TK_FormCSDropBase : public TK_FormCSEditBase {
  Q_OBJECT
public:
  using TK_FormCSEditBase::TK_FormCSEditBase;
  // The save question; "No" runs DropEdits. False on Cancel.
  bool AskSaveDrop();
  bool FormCloseQuery() override;

protected:
  // What "No" undoes beyond the grid's edits; the form becomes unchanged.
  virtual void DropEdits() { Changed = false; }
};

// The alias of an object, else its name.
std::string K_CSDisplayName(TN_UDBase* obj);
// An action of the form, on the tool bar, running guarded.
QAction* K_CSAddAction(QWidget* form, QToolBar* bar, const char* name, const std::string& caption,
                       const std::string& hint, std::function<void()> run);
// A menu bar at the top of the form (object name "MainMenu") with one menu
// per (object name, caption) pair, in order.
QMenuBar* K_CSAddMenus(QWidget* form, QVBoxLayout* layout,
                       std::initializer_list<std::pair<const char*, std::string>> menus, std::vector<QMenu*>& out);
// The grid frame's own commands of these names, in order, added to the menu.
void K_CSAddFrameActions(QMenu* menu, TK_FrameRAEdit* frame, std::initializer_list<const char*> names);
// The spaces of the code-space root (each referenced once more; the old
// list released) into list and every combo box by alias, else name.
void K_CSFillSpaceList(std::vector<TK_UDDCSpace*>& list, std::initializer_list<QComboBox*> boxes);
void K_CSReleaseList(std::vector<TK_UDDCSpace*>& list);

// Two grids side by side with ">>" (BBtnAdd) and "X" between them.
struct TK_CSGridPair {
  TK_FrameRAEdit *Left = nullptr, *Right = nullptr;
  QPushButton *Add = nullptr, *Del = nullptr;
  QHBoxLayout* Layout = nullptr;
};
TK_CSGridPair K_CSBuildGridPair(QWidget* owner, const char* leftName, const char* rightName, const char* delName,
                                int rightStretch);
