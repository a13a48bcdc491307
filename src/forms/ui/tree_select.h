// Picking an object of the data tree: the modal selection window over a
// tree frame (one shared instance behind K_SelectUDB, fresh ones behind
// TK_UDTreeSelect), the object list frame with its recent choices, the bare
// path window behind N_GetUObjPath and the object path frame of the menu
// form. Field editors, object editors and the tree editor use them.
#pragma once
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "forms/ui/base_form.h"
#include "forms/ui/tree_frame.h"
#include "platform/strings.h"
#include "tree/objects.h"
#include "tree/subtree_scan.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QToolButton;

// The check a chosen entry must pass; empty accepts every entry.
using TK_UDEntryCheck = std::function<bool(const TN_DirEntryPar& AEntry)>;
// The usual check: the object passes the filter (empty for no filter; the
// filter must outlive the check).
TK_UDEntryCheck K_UDFilterCheck(const TK_UDFilter* AFilter);

// How the selection window's tree is built (TN_VTree::Create): visual-flags
// index, maximum level, entry filter and visual-flags mode (read-only
// unless K_vfEditable).
struct TK_UDTreeSettings {
  int32_t VFlagsIndex = 0;
  int32_t MaxLevel = 0;
  TN_VTreeFilter Filter;
  uint16_t VFlags = 0;
};

class TK_FormSelectUDB : public TN_BaseForm {
  Q_OBJECT
public:
  TN_VTreeFrame* VTreeFrame;
  QToolBar* ToolBar1;  // the frame's StepUp and StepDown
  QWidget* PnSelect;
  QPushButton* BtOK;      // "OK", modal result 1
  QPushButton* BtCancel;  // "Отказ", modal result 2
  QWidget* PnSaveAs;      // always hidden
  QLineEdit* EdObjName;
  QComboBox* CmBObjType;
  QPushButton* BtOK1;
  QPushButton* BtCansel1;  // hidden
  TK_UDEntryCheck Check;   // set for one run
  // A modal run ends by hiding the window instead of freeing it (the shared
  // instance keeps its tree between runs).
  bool KeepAfterRun = false;

  explicit TK_FormSelectUDB(QWidget* AParent = nullptr);
  ~TK_FormSelectUDB() override;

  // The modal run: true on OK with an accepted node (AEntry then its entry)
  // or with no node current (AEntry then empty); false otherwise.
  bool SelectUDB(TN_DirEntryPar& AEntry, const std::string& ACaption, TK_UDEntryCheck ACheck);
  // A new tree over ARoot with the node at APath current (as far as it
  // resolves).
  void SetRoot(TN_UDBase* ARoot, const std::string& APath, const TK_UDTreeSettings& ASettings = {});
  // Makes the node at APath current, expanding on the way; the resolved
  // part of the path becomes the last selected path.
  void SelectPath(const std::string& APath);
  // The tree's marked nodes (none without a tree).
  const std::vector<TN_VNode*>* GetMarkedVNodesList() const;
  // The current node, nullptr when none.
  TN_VNode* CurNode() const;
  // Runs the check on a node: accepted shows its name and enables OK;
  // refused unmarks it and disables OK.
  bool NodeSelected(TN_VNode* ANode);
  bool NodeAccepted(TN_VNode* ANode) const;

  void FormClose(TN_CloseAction& Action) override;

  // The settings the tree was last built with (K_PrepSelectUDBForm compares).
  TK_UDTreeSettings Settings;
};

// The shared dialog (nullptr before the first use and after it closed) and
// the path of the last node chosen through it.
TK_FormSelectUDB* K_SelectUDBForm();
std::string& K_SelectUDBLastPath();
// Closes and frees the shared dialog (program end).
void K_FreeSelectUDBForm();

// Creates the shared dialog on first use; the same root with the same
// settings only selects the path, else the tree is rebuilt.
TK_FormSelectUDB* K_PrepSelectUDBForm(TN_UDBase* ARoot, const std::string& APath,
                                      const TK_UDTreeSettings& ASettings = {});
// Runs the shared dialog; false when there is none.
bool K_ExecSelectUDBForm(TN_DirEntryPar& AEntry, const std::string& ACaption, TK_UDEntryCheck ACheck);
// The shared dialog over ARoot at APath (empty: the path of AEntry.Child
// from the root); true on a choice, AEntry then the chosen entry.
bool K_SelectUDBDirEntry(TN_DirEntryPar& AEntry, TN_UDBase* ARoot, const std::string& APath,
                         const TK_UDTreeSettings& ASettings, bool AAllowRename, bool AShowToolBar,
                         const std::string& ACaption, TK_UDEntryCheck ACheck);
// The chosen object, or ADefault when cancelled or refused.
TN_UDBase* K_SelectUDB(TN_UDBase* ARoot, const std::string& APath, TN_UDBase* ADefault,
                       const TK_UDTreeSettings& ASettings = {}, bool AAllowRename = false,
                       bool AShowToolBar = false, const std::string& ACaption = {}, TK_UDEntryCheck ACheck = {});
// K_SelectUDBDirEntry with a filter as the check; APath (when given) gets
// the chosen node's path from the root.
bool K_SelectUDEntry(TN_DirEntryPar& AEntry, TN_UDBase* ARoot, const std::string& AStartPath,
                     const std::string& ACaption, TK_UDFilter* AFilter, std::string* APath = nullptr);

// Remembers the root, the last paths and the tree settings between the
// selections of one field or frame, and runs a fresh selection window.
class TK_UDTreeSelect {
public:
  TN_UDBase* Root = nullptr;
  std::string RootPath;
  p3::TStringList CurPaths;  // the last line: the path of the current object
  p3::TStringList History;   // chosen paths, newest first (the tree's expanded paths)
  TK_UDEntryCheck Check;
  TK_UDTreeSettings Settings;
  bool ShowToolBar = false;
  bool AllowRename = false;
  TN_UDBase* SelectedObj = nullptr;
  TN_DirEntryPar SelectedEntry;  // of the last run (object and parent)

  // True when an object was chosen (AObj then that object).
  bool SelectUDObj(TN_UDBase*& AObj, TN_UDBase* ANewRoot = nullptr, TN_UDBase* ASecondRoot = nullptr,
                   const std::string& ACaption = {});
  void AddPathToHistory(std::string APath, TN_UDBase* AObj, TN_UDBase* ANewRoot);
  std::string GetLastPath() const;
  // Called with the window before it is shown (tests script it here).
  std::function<void(TK_FormSelectUDB*)> OnFormCreated;
};

// A drop-down of recently chosen objects with a "..." button that opens the
// selection window.
class TK_FrameUDList : public QWidget {
  Q_OBJECT
public:
  QLabel* UDIcon;  // hidden until shown by the owner
  QComboBox* CmB;
  QToolButton* BtTreeSelect;
  QAction* SelectUDObj;  // "...", image 45
  TN_UDBase* SelectedUDObj = nullptr;
  TN_UDBase* SelectedParent = nullptr;
  TN_UDBase* PrevSelectedUDObj = nullptr;  // the selection before the last one
  p3::TStringList PathList;  // newest first
  int32_t HistoryMax = 20;
  TK_UDTreeSelect UDTreeSelect;  // checks with UDFilter
  TK_UDFilter UDFilter;
  std::string RootPath;  // "@:" or a path from the global root
  std::string ButtonHint;
  std::string DialogCaption;
  bool SkipSelect = false;
  std::function<void(QObject* ASender, TN_UDBase* ASelected)> OnSelect;

  explicit TK_FrameUDList(QWidget* AParent = nullptr);

  std::string GetRootPathToObj(TN_UDBase* AObj);
  void AddUDObjToTop(TN_UDBase* AObj, TN_UDBase* AParent);
  void RebuildTopUDObjName();
  void RebuildPathList();
  void SetNewSelected(const std::string& APath);
  void SelectUDObjExecute();
  void InitByPathIndex(int32_t AIndex);
  void CmBSelect();
  void CmBDblClick() { SelectUDObjExecute(); }
  void CmBKeyDown(int AKey);
  void SetRootUDObj(TN_UDBase* ARoot);
  void SetShowToolBar(bool AShow) { UDTreeSelect.ShowToolBar = AShow; }
  // The root: the object at RootPath (not for "@:"), else the current
  // archive, else the global root for "@:" and the archives root otherwise.
  TN_UDBase* RootUDObj();

protected:
  bool eventFilter(QObject* AObj, QEvent* AEvent) override;

private:
  TN_UDBase* announced_ = nullptr;  // the selection SetNewSelected last told
};

// The bare path window: the tree only; Enter chooses, Esc cancels.
class TN_GetUObjForm : public TN_BaseForm {
  Q_OBJECT
public:
  TN_VTreeFrame* VTreeFrame;
  explicit TN_GetUObjForm(QWidget* AParent = nullptr);

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  bool eventFilter(QObject* AObj, QEvent* AEvent) override;

private:
  bool FormKey(int AKey);
};
TN_GetUObjForm* N_CreateGetUObjForm(TN_BaseForm* AOwner);
// The path of the chosen node from ARoot, empty when cancelled; the window
// is placed by AFrame when given.
std::string N_GetUObjPath(TN_UDBase* ARoot, const std::string& AStartPath, QWidget* AFrame);

// True when the tree frame has a selected node; else "No Selected UObj!"
// goes to its status bar.
bool N_CheckSelectedUObj(TN_VTreeFrame* AFrame);

// An editable box of object paths with the menu form's object-path menu.
class TN_UObj2Frame : public QWidget {
  Q_OBJECT
public:
  QComboBox* mb;
  QAction* aSelectUObj;    // "Select UObj in dialog"
  QAction* aSetToVtree;    // "Set UObj To Selected in VTree"
  QAction* aShowUObjMenu;  // "Show UObj Menu"
  TN_UDBase* UObj = nullptr;
  TN_UDBase* ParentUObj = nullptr;
  TN_UDBase* RootUObj = nullptr;  // the current archive at creation
  int32_t HistoryMax = 20;

  explicit TN_UObj2Frame(QWidget* AParent = nullptr);
  void aSelectUObjExecute();
  void aSetToVtreeExecute();
  void aShowUObjMenuExecute(const QPoint& AGlobalPos);
  // Closing the drop-down or Enter: the text to the history, the path
  // resolved ("?" when it names nothing, empty clears the selection).
  void mbCloseUp();
  // Makes this the menu form's current object-path frame and pops up its
  // menu at the point.
  void ShowPopupMenu(const QPoint& AGlobalPos);

protected:
  bool eventFilter(QObject* AObj, QEvent* AEvent) override;

private:
  void SetSelection(TN_UDBase* AObj, TN_UDBase* AParent);
};
