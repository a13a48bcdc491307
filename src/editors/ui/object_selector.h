// The object selector frame TN_UObjFrame: a path box with history naming one
// data-tree object, and the common object menu on it (view, edit, rename,
// delete, archive sections, memory blocks). One instance lives on the menu
// form and serves N_ShowUObjMenu for every editor; the tree editor and the
// other editor windows place their own. Editors of other subsystems are
// reached through the object menu hooks (editors/hooks.h).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QList>
#include <QPoint>
#include <QWidget>

#include "editors/hooks.h"
#include "forms/ui/base_form.h"

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class TN_StatusBarIntf;
class TN_UDBase;
class TN_VTreeFrame;

// The data tree's current edited object: set by the object menu and by the
// control-data dialog's "Edit".
extern TN_UDBase* N_CurEditedUObj;

class TN_UObjFrame : public QWidget {
  Q_OBJECT
public:
  QComboBox* mb;
  QPushButton* bnBrowse;  // "..."
  QList<QAction*> UObjActList;
  QAction *aExecuteComp, *aViewMain, *aViewInfo, *aViewFields, *aEditFields, *aEditParams, *aEditUDRArray,
      *aEditUDVector, *aSpecialEdit1, *aSpecialEdit2, *aSpecialEdit3, *aUDMemLoad, *aUDMemSave, *aUDMemViewAsText,
      *aArchSecLoad, *aArchSecSave, *aArchSecEditParams, *aEdRename, *aEdDelete;

  int32_t HistoryDepth = 20;
  TN_UDBase* RootUObj = nullptr;       // the "Archives" root at creation
  QWidget* ParentPathControl = nullptr;  // a QLineEdit or QComboBox; its text is the parent's path
  std::string UObjClassName = "TN_UDBase";
  bool PathMode = false;  // handed to the path lookup
  TN_UDBase* UObj = nullptr;
  int32_t Scratch = 0;
  TN_UDBase* ParentUObj = nullptr;
  TN_BaseForm* OwnerForm = nullptr;
  TN_StatusBarIntf* StatusBar = nullptr;
  // The kind of the first special edit PrepUObjActions chose.
  TN_UObjSpecialEdit SpecialKind = N_seNone;
  // The menu item text of "Edit ... " ("Edit Component" or "Edit Params").
  std::string EditParamsItemText;
  // The name shown by the menu's last, disabled item.
  std::string LastItemName;

  explicit TN_UObjFrame(QWidget* AParent = nullptr);
  // Resolves the parent folder and the object from the paths; the combo's
  // text goes to the top of the history.
  TN_UDBase* GetUObj();
  // Visibility, captions and images of the actions for UObj.
  void PrepUObjActions();
  // The status text (an empty text clears it).
  void ShowStr(const std::string& AText);
  // The menu of this frame's actions (the menu form's shared one for its
  // own frame) at a screen point, after PrepUObjActions and the status
  // "Choose Action for " and the name.
  void ShowMenu(const QPoint& AGlobalPos);
  // "..." : the object-selection form over the parent folder.
  void bnBrowseClick();
  // A key in the combo; true when handled (Enter, Ctrl+D/F/I/M/R).
  bool ComboKey(int AKey, Qt::KeyboardModifiers AMods);
  // The image index of an action as PrepUObjActions set it (-1 none).
  static int32_t ActionImage(const QAction* AAction);

  // The commands (each on UObj as it stands).
  void aExecuteCompExecute();
  void aViewMainExecute();
  void aViewInfoExecute();
  void aViewFieldsExecute();
  void aEditFieldsExecute();
  void aEditParamsExecute();
  void aEditUDRArrayExecute();
  void aEditUDVectorExecute();
  void aSpecialEdit1Execute();
  void aUDMemLoadExecute();
  void aUDMemSaveExecute();
  void aUDMemViewAsTextExecute();
  void aArchSecLoadExecute();
  void aArchSecSaveExecute();
  void aArchSecEditParamsExecute();
  void aEdRenameExecute();
  void aEdDeleteExecute();

  // "Edit Special 2" and "3", and commands whose class test fails.
  void ClearStatus();

  // The menu the frame pops up (the menu form's UObjPopupMenu for the
  // shared frame, else one of its own), its items following the actions.
  QMenu* PopupMenu = nullptr;
  QAction* miUObjName = nullptr;  // the disabled, checked last item
  void BuildMenu(QMenu* AMenu);
  QAction* MenuItemOf(const QAction* AAction) const;

protected:
  bool eventFilter(QObject* AObj, QEvent* AEvent) override;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;

private:
  void SyncMenu();
  void AddTextToHistory();
  std::vector<std::pair<QAction*, QAction*>> menuItems_;  // item, action
  bool fromMenu_ = false;
};

// The common object menu for AObj: the menu form's shared frame gets the
// status bar, the owner form and the object, no parent folder; the actions
// are prepared, "Choose Action for " and the name go to the status bar and
// the menu pops up at the mouse.
void N_ShowUObjMenu(TN_UDBase* AObj, TN_StatusBarIntf* AStatusBar, TN_BaseForm* AOwner);
// The same menu for an object shown in a folder (a tree page's node under
// its parent): with that parent folder, so "Rename" and "Delete" are offered.
void N_ShowUObjMenuInFolder(TN_UDBase* AObj, TN_UDBase* AParent, TN_StatusBarIntf* AStatusBar, TN_BaseForm* AOwner);

// Puts the common object frame, its menu and "miEditUObj" on the menu form
// (made when missing) and links the object-path frames' "Show UObj Menu"
// to it. Run at start-up by the editors layer's window part.
void N_InstallUObjMenu();
// The shared frame on the menu form (nullptr before the install).
TN_UObjFrame* N_CommonUObjFrame();

// Helpers of tree frames with a status bar, used by the map editor's
// commands.
bool N_IsUObjMarked(TN_VTreeFrame* AFrame, TN_UDBase* AObj);
void N_ShowTreeFrameStatus(TN_VTreeFrame* AFrame, const std::string& AText);
// Stores the frame's tree state in the memory ini and marks the tree's flag
// word final; with Shift toggles names with aliases (the tree rebuilt), with
// Ctrl the grey background of changed objects; the status tells the result.
void N_RefreshTreeFrame(TN_VTreeFrame* AFrame);
void N_RefreshTreeFrame(TN_VTreeFrame* AFrame, Qt::KeyboardModifiers AMods);
