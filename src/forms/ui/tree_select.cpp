// The object selection window, its shared instance and routines, the
// remembered selections, the object list frame, the path window and the
// object path frame (see tree_select.h).
#include "forms/ui/tree_select.h"

#include <algorithm>

#include <QAction>
#include <QCursor>
#include <QPointer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "forms/ui/startup_forms.h"
#include "forms/ui/window_kit.h"
#include "platform/exceptions.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/paths.h"

using p3::FromQString;
using p3::ToQString;

namespace {

// The one shared selection window. K_PrepSelectUDBForm builds it when this is null and
// K_ExecSelectUDBForm runs it. The destructor, FormClose and K_FreeSelectUDBForm reset it, so a
// non-null value means a window that can be used again. TK_UDTreeSelect makes windows of its own,
// which is why the first two compare with this before clearing.
TK_FormSelectUDB* g_selectForm = nullptr;

// Gives an empty icon while there is no buttons form or when the index lies outside its list, so a
// frame can be built before that form exists.
QIcon TreeButtonIcon(int AIndex) {
  if (!N_ButtonsForm || AIndex < 0 || AIndex >= N_ButtonsForm->ButtonsList.size()) return {};
  return QIcon(N_ButtonsForm->ButtonsList[AIndex]);
}

// Puts AText at the top of the combo box's items, at most AMax of them; the
// edit text stays.
void TextToTop(QComboBox* ACombo, const std::string& AText, int32_t AMax) {
  if (AText.empty()) return;
  const QString t = ToQString(AText);
  const QString edit = ACombo->currentText();
  // Removing and inserting items can move the current index and change the edit text, so the
  // signals stay blocked until the saved text is back.
  QSignalBlocker block(ACombo);
  // Runs from the end so that a removal does not shift the items still to be looked at. With items
  // A, B, C and the text B the box ends as B, A, C.
  for (int i = ACombo->count() - 1; i >= 0; --i)
    if (ACombo->itemText(i) == t) ACombo->removeItem(i);
  ACombo->insertItem(0, t);
  while (ACombo->count() > AMax) ACombo->removeItem(ACombo->count() - 1);
  // No item stays current. This can clear the edit text, so the saved text must be put back after
  // it.
  ACombo->setCurrentIndex(-1);
  ACombo->setEditText(edit);
}

// True lets K_PrepSelectUDBForm keep the tree it has and only move to another path.
bool SameSettings(const TK_UDTreeSettings& A, const TK_UDTreeSettings& B) {
  // Filters cannot be compared: a tree built with one is always rebuilt.
  return A.VFlagsIndex == B.VFlagsIndex && A.MaxLevel == B.MaxLevel && A.VFlags == B.VFlags && !A.Filter &&
         !B.Filter;
}

}  // namespace

TK_UDEntryCheck K_UDFilterCheck(const TK_UDFilter* AFilter) {
  if (!AFilter) return {};
  // The lambda keeps the pointer, not a copy of the filter, so changes made to the filter later
  // count at the next check.
  return [AFilter](const TN_DirEntryPar& e) { return AFilter->Check(e.Child); };
}

// ---------------- TK_FormSelectUDB ----------------

TK_FormSelectUDB::TK_FormSelectUDB(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("K_FormSelectUDB");
  setWindowTitle(QStringLiteral("K_FormSelectUDB"));
  auto* lay = new QVBoxLayout(this);
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  lay->addWidget(ToolBar1);
  VTreeFrame = new TN_VTreeFrame(this);
  VTreeFrame->setObjectName("VTreeFrame");
  lay->addWidget(VTreeFrame, 1);
  // The bar shows the tree frame's own actions, so enabling or disabling them there shows here
  // too.
  ToolBar1->addAction(VTreeFrame->StepUp);
  ToolBar1->addAction(VTreeFrame->StepDown);

  PnSaveAs = new QWidget(this);
  PnSaveAs->setObjectName("PnSaveAs");
  auto* sl = new QHBoxLayout(PnSaveAs);
  sl->addWidget(new QLabel(p3::RuQString("Имя объекта :"), PnSaveAs));
  EdObjName = new QLineEdit(PnSaveAs);
  EdObjName->setObjectName("EdObjName");
  sl->addWidget(EdObjName);
  sl->addWidget(new QLabel(p3::RuQString("Тип объекта :"), PnSaveAs));
  CmBObjType = new QComboBox(PnSaveAs);
  CmBObjType->setObjectName("CmBObjType");
  sl->addWidget(CmBObjType);
  BtOK1 = p3::NewButton(PnSaveAs, "BtOK1", "OK");
  BtCansel1 = p3::NewButton(PnSaveAs, "BtCansel1", p3::RuQString("Отказ"));
  BtCansel1->hide();
  sl->addWidget(BtOK1);
  sl->addWidget(BtCansel1);
  lay->addWidget(PnSaveAs);
  PnSaveAs->hide();

  PnSelect = new QWidget(this);
  PnSelect->setObjectName("PnSelect");
  auto* bl = new QHBoxLayout(PnSelect);
  bl->addStretch(1);
  BtOK = p3::NewButton(PnSelect, "BtOK", "OK");
  BtCancel = p3::NewButton(PnSelect, "BtCancel", p3::RuQString("Отказ"));
  bl->addWidget(BtOK);
  bl->addWidget(BtCancel);
  lay->addWidget(PnSelect);
  resize(320, 420);

  // SelectUDB takes modal result 1 alone as a choice; any other result leaves the caller's entry
  // as it was.
  connect(BtOK, &QPushButton::clicked, this, [this] { SetModalResult(1); });
  connect(BtOK1, &QPushButton::clicked, this, [this] { SetModalResult(1); });
  connect(BtCancel, &QPushButton::clicked, this, [this] { SetModalResult(2); });
  connect(BtCansel1, &QPushButton::clicked, this, [this] { SetModalResult(2); });
  VTreeFrame->MultiSelect = false;
  // A left press on a node runs the check at once and sets the OK buttons. A press beside the
  // nodes leaves the buttons as they are.
  VTreeFrame->OnNodeMouseDown = [this](TN_VTreeFrame*, TN_VNode* n, Qt::KeyboardModifiers, Qt::MouseButton b) {
    if (b == Qt::LeftButton && n) NodeSelected(n);
  };
  VTreeFrame->OnNodeDoubleClick = [this](TN_VTreeFrame*, TN_VNode* n, Qt::KeyboardModifiers, Qt::MouseButton) {
    // A double click does not pass through the OK button, so its disabled state cannot stop a
    // refused node and the check is run here again. Outside a modal run there is no result to set.
    if (n && NodeAccepted(n) && IsModalShown()) SetModalResult(1);
  };
}

// However the shared window ends, the pointer to it must not outlive it; a window of
// TK_UDTreeSelect leaves the shared one alone.
TK_FormSelectUDB::~TK_FormSelectUDB() {
  if (g_selectForm == this) g_selectForm = nullptr;
}

TN_VNode* TK_FormSelectUDB::CurNode() const { return VTreeFrame->VTree ? VTreeFrame->VTree->GetCurVNode() : nullptr; }

// The result points into the tree itself, so it must not be kept after the tree is rebuilt or the
// window is freed.
const std::vector<TN_VNode*>* TK_FormSelectUDB::GetMarkedVNodesList() const {
  return VTreeFrame->VTree ? &VTreeFrame->VTree->MarkedVNodesList : nullptr;
}

// A null node is refused even without a check. Otherwise the check sees the entry filled by
// GetDirEntry, the same kind of entry SelectUDB hands to its caller.
bool TK_FormSelectUDB::NodeAccepted(TN_VNode* ANode) const {
  if (!ANode) return false;
  if (!Check) return true;
  TN_DirEntryPar e;
  ANode->GetDirEntry(e);
  return Check(e);
}

bool TK_FormSelectUDB::NodeSelected(TN_VNode* ANode) {
  const bool ok = NodeAccepted(ANode);
  if (ok) {
    // A node without an object is shown with an empty name.
    EdObjName->setText(ToQString(ANode->VNUDObj ? ANode->VNUDObj->ObjName.str() : std::string()));
  } else if (ANode) {
    // The press has already marked the node, so the mark is taken back and the view repainted to
    // show it. A null node only disables the buttons.
    ANode->UnMark();
    VTreeFrame->TreeView->Repaint();
  }
  BtOK->setEnabled(ok);
  BtOK1->setEnabled(ok);
  return ok;
}

void TK_FormSelectUDB::SetRoot(TN_UDBase* ARoot, const std::string& APath, const TK_UDTreeSettings& ASettings) {
  // Kept for the comparison in K_PrepSelectUDBForm; it must always describe the tree that is built
  // in the next lines.
  Settings = ASettings;
  VTreeFrame->CreateVTree(nullptr, ASettings.VFlags, ASettings.Filter, ASettings.VFlagsIndex, ASettings.MaxLevel);
  VTreeFrame->RebuildVTree(ARoot);
  PnSaveAs->hide();
  // Comes last because it looks for the path in the tree just built.
  SelectPath(APath);
}

void TK_FormSelectUDB::SelectPath(const std::string& APath) {
  TN_VTree* t = VTreeFrame->VTree;
  if (!t) return;
  t->SetCurVNode(nullptr);  // a path naming nothing leaves no node current
  t->SetPath(APath, false, 0, true, true);
  TN_VNode* cur = t->GetCurVNode();
  // Taken from the node reached, not from APath: when only a part of the path resolves, the
  // shorter path is remembered, and an empty one when no node is current.
  K_SelectUDBLastPath() = cur ? t->GetPath(cur) : std::string();
  if (cur) NodeSelected(cur);
  else {
    BtOK->setEnabled(true);  // OK with no node: an empty choice
    BtOK1->setEnabled(true);
  }
}

// Stores the check for this run, judges the node that is already current, runs the window and then
// reads the current node back. AEntry changes only when the result is true.
bool TK_FormSelectUDB::SelectUDB(TN_DirEntryPar& AEntry, const std::string& ACaption, TK_UDEntryCheck ACheck) {
  Check = std::move(ACheck);
  if (!ACaption.empty()) setWindowTitle(ToQString(ACaption));
  // The start node was made current before this run's check was known, so it is judged now and the
  // OK buttons match it from the start. This needs Check to be set first.
  if (TN_VNode* cur = CurNode()) NodeSelected(cur);
  VTreeFrame->TreeView->Repaint();
  bool result = false;
  if (ShowModal() == 1) {
    if (TN_VNode* cur = CurNode()) {
      std::string path;
      cur->GetDirPath(0, path);
      // The path is remembered before the check below, so it also changes when the node is then
      // refused.
      K_SelectUDBLastPath() = path;
      TN_DirEntryPar e;
      cur->GetDirEntry(e);
      // Checked once more because only left presses go through NodeSelected; a node that became
      // current in another way has not been judged yet.
      result = !Check || Check(e);
      if (result) AEntry = e;
    } else {
      // OK with no current node counts as a choice of nothing: the entry is emptied and the result
      // is true, so callers must be ready for a null Child.
      AEntry = TN_DirEntryPar();
      result = true;
    }
  }
  // The check may point to a filter that belongs to the caller, so it must not stay in a window
  // that lives on after the run.
  Check = nullptr;
  return result;
}

void TK_FormSelectUDB::FormClose(TN_CloseAction& Action) {
  // Both conditions are needed: when the shared window is closed outside a modal run it goes the
  // normal way below and the shared pointer is cleared.
  if (KeepAfterRun && IsModalShown()) {
    Action = caHide;  // the end of a run: the tree stays for the next one
    return;
  }
  TN_BaseForm::FormClose(Action);
  if (g_selectForm == this) g_selectForm = nullptr;
}

// ---------------- the shared dialog ----------------

TK_FormSelectUDB* K_SelectUDBForm() { return g_selectForm; }

// Hands out a reference to a single string that SelectPath, SelectUDB and K_FreeSelectUDBForm
// write through. A later run replaces it, so callers copy what they want to keep.
std::string& K_SelectUDBLastPath() {
  static std::string path;
  return path;
}

void K_FreeSelectUDBForm() {
  if (TK_FormSelectUDB* f = g_selectForm) {
    // Cleared before closing, so that nobody can get hold of the window through K_SelectUDBForm
    // while it goes away.
    g_selectForm = nullptr;
    // With the flag still set, FormClose would only hide a window that is in a modal run.
    f->KeepAfterRun = false;
    f->close();
    if (!f->IsClosed()) delete f;  // never shown: close does not reach the handler
  }
  K_SelectUDBLastPath().clear();
}

TK_FormSelectUDB* K_PrepSelectUDBForm(TN_UDBase* ARoot, const std::string& APath,
                                      const TK_UDTreeSettings& ASettings) {
  if (!g_selectForm) {
    g_selectForm = new TK_FormSelectUDB;
    // Without this the window would not stay after its first run, and its tree would have to be
    // built anew each time.
    g_selectForm->KeepAfterRun = true;
    TN_BaseForm::BaseFormInit(g_selectForm, nullptr);
  }
  TK_FormSelectUDB* f = g_selectForm;
  TN_VTree* t = f->VTreeFrame->VTree;
  // The tree is kept only for the same non-null root and equal settings. The same root asked for
  // first with MaxLevel 0 and then with MaxLevel 2 is rebuilt; a null root always rebuilds.
  if (t && ARoot && t->RootUObj == ARoot && SameSettings(f->Settings, ASettings)) {
    f->SelectPath(APath);
  } else {
    f->SetRoot(ARoot, APath, ASettings);
  }
  return f;
}

// Does not create the window: K_PrepSelectUDBForm has to come first, otherwise the result is false
// and AEntry stays as it was.
bool K_ExecSelectUDBForm(TN_DirEntryPar& AEntry, const std::string& ACaption, TK_UDEntryCheck ACheck) {
  return g_selectForm && g_selectForm->SelectUDB(AEntry, ACaption, std::move(ACheck));
}

bool K_SelectUDBDirEntry(TN_DirEntryPar& AEntry, TN_UDBase* ARoot, const std::string& APath,
                         const TK_UDTreeSettings& ASettings, bool AAllowRename, bool AShowToolBar,
                         const std::string& ACaption, TK_UDEntryCheck ACheck) {
  std::string path = APath;
  // An explicit start path wins; the entry's own object gives the path only when APath is empty
  // and there is a root to count from.
  if (path.empty() && AEntry.Child && ARoot) path = AEntry.Child->GetPathFromRoot(ARoot, 0, 8 | 0x10);
  TK_FormSelectUDB* f = K_PrepSelectUDBForm(ARoot, path, ASettings);
  // Tool bar and rename actions are set on every call, because the shared window would otherwise
  // keep what the previous caller asked for.
  f->ToolBar1->setVisible(AShowToolBar);
  f->VTreeFrame->RenameInline->setEnabled(AAllowRename);
  f->VTreeFrame->RenameForm->setEnabled(AAllowRename);
  return K_ExecSelectUDBForm(AEntry, ACaption, std::move(ACheck));
}

TN_UDBase* K_SelectUDB(TN_UDBase* ARoot, const std::string& APath, TN_UDBase* ADefault,
                       const TK_UDTreeSettings& ASettings, bool AAllowRename, bool AShowToolBar,
                       const std::string& ACaption, TK_UDEntryCheck ACheck) {
  TN_DirEntryPar e;  // holds none: the dialog starts at APath
  if (!K_SelectUDBDirEntry(e, ARoot, APath, ASettings, AAllowRename, AShowToolBar, ACaption, std::move(ACheck)))
    return ADefault;
  // This is null when OK was pressed with no node current; ADefault stands only for a run that
  // gave no choice.
  return e.Child;
}

bool K_SelectUDEntry(TN_DirEntryPar& AEntry, TN_UDBase* ARoot, const std::string& AStartPath,
                     const std::string& ACaption, TK_UDFilter* AFilter, std::string* APath) {
  // Works on a copy, so the caller's entry is replaced only after a successful run.
  TN_DirEntryPar e = AEntry;
  if (!K_SelectUDBDirEntry(e, ARoot, AStartPath, {}, false, false, ACaption, K_UDFilterCheck(AFilter)))
    return false;
  AEntry = e;
  if (APath) {
    std::string p = K_SelectUDBLastPath();
    // An empty choice does not write the last path in SelectUDB, so what is left there from before
    // must not be given out as the chosen one.
    if (!e.Child) p.clear();
    // One closing backslash is cut off: "A\B\" becomes "A\B".
    if (!p.empty() && p.back() == '\\') p.pop_back();
    *APath = p;
  }
  return true;
}

// ---------------- TK_UDTreeSelect ----------------

void TK_UDTreeSelect::AddPathToHistory(std::string APath, TN_UDBase* AObj, TN_UDBase* ANewRoot) {
  // The remembered paths count from Root and mean nothing under another one, so both lists are
  // emptied when the root changes. A null ANewRoot keeps the root and the lists.
  if (ANewRoot && ANewRoot != Root) {
    CurPaths.Clear();
    History.Clear();
    Root = ANewRoot;
  }
  if (APath.empty() && AObj && Root) APath = AObj->GetPathFromRoot(Root, 0, 8 | 0x10);
  if (APath.empty()) return;
  // The last line stands for the current object and is replaced, so choosing again and again does
  // not make this list grow.
  if (CurPaths.Count() > 0) CurPaths.Put(CurPaths.Count() - 1, APath);
  else CurPaths.Add(APath);
  // one line per path: an earlier copy gives way to the new top line
  for (int i = History.Count() - 1; i >= 0; --i)
    if (History[i] == APath) History.Delete(i);
  // With a history of A, B, C the path B gives B, A, C.
  History.Insert(0, APath);
}

std::string TK_UDTreeSelect::GetLastPath() const {
  return CurPaths.Count() > 0 ? CurPaths[CurPaths.Count() - 1] : std::string();
}

// Runs a window made for this one call. What has to last until the next call, such as root, paths
// and expanded nodes, is kept in this object: it is put into the tree before the run and read back
// after it.
bool TK_UDTreeSelect::SelectUDObj(TN_UDBase*& AObj, TN_UDBase* ANewRoot, TN_UDBase* ASecondRoot,
                                  const std::string& ACaption) {
  auto* f = new TK_FormSelectUDB;
  TN_BaseForm::BaseFormInit(f, nullptr);
  f->Settings = Settings;
  f->VTreeFrame->CreateVTree(nullptr, Settings.VFlags, Settings.Filter, Settings.VFlagsIndex, Settings.MaxLevel);
  f->VTreeFrame->RenameInline->setEnabled(AllowRename);
  f->VTreeFrame->RenameForm->setEnabled(AllowRename);
  f->ToolBar1->setVisible(ShowToolBar);
  // Must come before the rebuild: it settles Root and makes the path of AObj the last current
  // path, from which the start node is found below.
  AddPathToHistory({}, AObj, ANewRoot);
  f->VTreeFrame->RebuildVTreeByPath(RootPath, &CurPaths, Root, ASecondRoot, &History);
  // With no root given, the one the tree has settled on is taken over, so that later paths are
  // counted from it.
  if (!Root && f->VTreeFrame->VTree) Root = f->VTreeFrame->VTree->RootUObj;
  // the current object is the last line of the current paths
  if (TN_VTree* t = f->VTreeFrame->VTree) {
    TN_VNode* node = nullptr;
    if (!GetLastPath().empty()) t->FindVNodeByPath(node, GetLastPath());
    // If the path names no node the run starts with none current, and OK then means an empty
    // choice.
    t->SetCurVNode(node);
    if (node) f->NodeSelected(node);
  }
  if (OnFormCreated) OnFormCreated(f);
  SelectedObj = AObj;
  TN_DirEntryPar e;
  e.Child = AObj;
  // Becomes null if the window is destroyed during the run; the tree may be read afterwards only
  // while it is still set.
  QPointer<TK_FormSelectUDB> guard(f);
  const bool ok = f->SelectUDB(e, ACaption, Check);
  if (ok) {
    // After an empty choice AObj becomes null although the result is true, so callers test the
    // object as well.
    SelectedObj = AObj = e.Child;
    SelectedEntry = e;
  }
  if (guard && f->VTreeFrame->VTree) {
    p3::TStringList expanded;
    f->VTreeFrame->GetVTreeState(CurPaths, expanded, RootPath);
    // The expanded paths replace the whole history. The chosen path is therefore added after this;
    // added earlier it would be lost.
    History = expanded;
  }
  if (guard) {
    // The tree state was taken; the chosen path ends the current paths.
    if (ok && e.Child) AddPathToHistory({}, e.Child, nullptr);
  }
  return ok;
}

// ---------------- TK_FrameUDList ----------------

TK_FrameUDList::TK_FrameUDList(QWidget* AParent) : QWidget(AParent) {
  setObjectName("K_FrameUDList");
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  UDIcon = new QLabel(this);
  UDIcon->setObjectName("UDIcon");
  UDIcon->setFixedSize(16, 16);
  UDIcon->hide();
  lay->addWidget(UDIcon);
  CmB = new QComboBox(this);
  CmB->setObjectName("CmB");
  lay->addWidget(CmB, 1);
  SelectUDObj = new QAction(QStringLiteral("..."), this);
  SelectUDObj->setObjectName("SelectUDObj");
  SelectUDObj->setToolTip(p3::RuQString("Выбрать объект из дерева ..."));
  SelectUDObj->setIcon(TreeButtonIcon(45));
  BtTreeSelect = new QToolButton(this);
  BtTreeSelect->setObjectName("BtTreeSelect");
  BtTreeSelect->setDefaultAction(SelectUDObj);
  lay->addWidget(BtTreeSelect);
  // The check holds the address of the frame's own UDFilter, so the owner can fill in the filter
  // after the frame is built.
  UDTreeSelect.Check = K_UDFilterCheck(&UDFilter);
  connect(SelectUDObj, &QAction::triggered, this, [this] { K_RunGuarded([this] { SelectUDObjExecute(); }); });
  // The activated signal comes from the user's choice and not from setCurrentIndex, so rebuilding
  // the list does not select anything by itself.
  connect(CmB, &QComboBox::activated, this, [this] { K_RunGuarded([this] { CmBSelect(); }); });
  CmB->installEventFilter(this);
}

bool TK_FrameUDList::eventFilter(QObject* AObj, QEvent* AEvent) {
  if (AObj == CmB) {
    if (AEvent->type() == QEvent::MouseButtonDblClick) {
      K_RunGuarded([this] { CmBDblClick(); });
      // True ends the event here, so the combo box does not handle the same double click itself.
      return true;
    }
    if (AEvent->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(AEvent)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        K_RunGuarded([this, key] { CmBKeyDown(key); });
        return true;
      }
    }
  }
  return QWidget::eventFilter(AObj, AEvent);
}

void TK_FrameUDList::CmBKeyDown(int AKey) {
  if (AKey == Qt::Key_Return || AKey == Qt::Key_Enter) SelectUDObjExecute();
}

void TK_FrameUDList::SetRootUDObj(TN_UDBase* ARoot) {
  UDTreeSelect.Root = ARoot;
  // The path is kept next to the pointer; it is empty when there is no root or no global root to
  // count from.
  RootPath = ARoot && K_MainRootObj ? ARoot->GetPathFromRoot(K_MainRootObj, 0, 8 | 0x10) : std::string();
}

// The first answer is stored in UDTreeSelect.Root and returned from then on, so a later change of
// RootPath or of the current archive has no effect until the root is set again. For "@:" with a
// current archive the archive is the result; without one it is the global root.
TN_UDBase* TK_FrameUDList::RootUDObj() {
  if (UDTreeSelect.Root) return UDTreeSelect.Root;
  TN_UDBase* root = nullptr;
  const bool global = RootPath == "@:";
  if (!global && !RootPath.empty() && K_MainRootObj) root = K_MainRootObj->GetObjByPath(RootPath);
  if (!root) root = K_CurArchive;
  if (!root) root = global ? K_MainRootObj : K_ArchsRootObj;
  UDTreeSelect.Root = root;
  return root;
}

std::string TK_FrameUDList::GetRootPathToObj(TN_UDBase* AObj) {
  TN_UDBase* root = RootUDObj();
  std::string path;
  if (AObj && root) {
    const TN_UDBase* o = AObj;
    // Climbs the owners to learn whether the object lies under the root. The counter ends the walk
    // if the owners form a ring.
    for (int guard = 0; o && o != root && guard < 100000; ++guard) o = o->Owner;
    path = o == root ? AObj->GetPathFromRoot(root) : AObj->GetPathFromRoot(root, 0, 1);
  }
  // An empty path is right for the root itself only; for another object it means that no path was
  // found.
  P3_ASSERT(AObj == root || !path.empty(), "TK_FrameUDList - could not get path top object");
  return path;
}

// The two fields are set first because SetNewSelected reads the selected object, both for its icon
// and for OnSelect.
void TK_FrameUDList::AddUDObjToTop(TN_UDBase* AObj, TN_UDBase* AParent) {
  SelectedUDObj = AObj;
  SelectedParent = AParent;
  SetNewSelected(GetRootPathToObj(AObj));
}

// Renews path and name of the top line, for instance after the object was renamed. The selected
// object is taken to be that top line, and OnSelect is not called.
void TK_FrameUDList::RebuildTopUDObjName() {
  if (!SelectedUDObj) return;
  const std::string path = GetRootPathToObj(SelectedUDObj);
  if (PathList.Count() > 0) PathList.Put(0, path);
  else PathList.Add(path);
  const QString name = ToQString(TN_UDBase::GetUName(SelectedUDObj, 2));
  if (CmB->count() > 0) CmB->setItemText(0, name);
  else CmB->addItem(name);
  SkipSelect = CmB->currentIndex() != 0;
  CmB->setCurrentIndex(0);
}

// Resolves the paths again and drops those that name nothing or an object already listed. They are
// removed from PathList too, so that line i of the box and path i stay together, which
// InitByPathIndex relies on.
void TK_FrameUDList::RebuildPathList() {
  QSignalBlocker block(CmB);
  CmB->clear();
  TN_UDBase* root = RootUDObj();
  std::vector<TN_UDBase*> listed;
  for (int i = 0; i < PathList.Count();) {
    TN_UDBase* obj = root ? root->GetObjByPath(PathList[i]) : nullptr;
    if (!obj || std::find(listed.begin(), listed.end(), obj) != listed.end()) {
      PathList.Delete(i);
      continue;
    }
    listed.push_back(obj);
    CmB->addItem(ToQString(TN_UDBase::GetUName(obj, 2)));
    ++i;
  }
  CmB->setCurrentIndex(CmB->count() > 0 ? 0 : -1);
}

// Callers set SelectedUDObj first; this moves the path to the top, cuts the list to HistoryMax,
// rebuilds the box and tells the owner.
void TK_FrameUDList::SetNewSelected(const std::string& APath) {
  // The object told last time becomes the previous one. After the selections A, B, C it is B,
  // whatever SelectedUDObj held in between.
  PrevSelectedUDObj = announced_;
  announced_ = SelectedUDObj;
  for (int i = PathList.Count() - 1; i >= 0; --i)
    if (PathList[i] == APath) PathList.Delete(i);
  PathList.Insert(0, APath);
  while (PathList.Count() > HistoryMax) PathList.Delete(PathList.Count() - 1);
  if (UDIcon->isVisible() && SelectedUDObj && N_ButtonsForm) {
    // An image index outside the icon list leaves the icon as it was.
    const int img = SelectedUDObj->GetImgInd();
    if (img >= 0 && img < N_ButtonsForm->IconsList.size()) UDIcon->setPixmap(N_ButtonsForm->IconsList[img]);
  }
  RebuildPathList();
  // Called last, so the handler already finds the new list and selection in place.
  if (OnSelect) OnSelect(this, SelectedUDObj);
}

void TK_FrameUDList::SelectUDObjExecute() {
  TN_UDBase* root = RootUDObj();
  // Brings the top path into the window's own memory, so that it opens at the object the frame
  // shows.
  UDTreeSelect.AddPathToHistory(PathList.Count() > 0 ? PathList[0] : std::string(), SelectedUDObj, root);
  TN_UDBase* obj = SelectedUDObj;
  // A cancelled run and OK without an object both leave the present selection untouched.
  if (!UDTreeSelect.SelectUDObj(obj, root, nullptr, DialogCaption) || !obj) return;
  SelectedUDObj = obj;
  SelectedParent = UDTreeSelect.SelectedEntry.Parent;
  SetNewSelected(UDTreeSelect.GetLastPath());
}

void TK_FrameUDList::InitByPathIndex(int32_t AIndex) {
  // With -1 the list is rebuilt first and its newest line taken. Another index is used as it is,
  // and one outside the list clears the selection without calling OnSelect.
  if (AIndex == -1) {
    RebuildPathList();
    AIndex = 0;
  }
  if (!ButtonHint.empty()) BtTreeSelect->setToolTip(ToQString(ButtonHint));
  if (AIndex < 0 || AIndex >= PathList.Count()) {
    SelectedUDObj = SelectedParent = nullptr;
    return;
  }
  TN_UDBase* root = RootUDObj();
  TN_DirEntryPar e;
  // A copy is needed, because SetNewSelected deletes the matching line from PathList before it
  // inserts the path again.
  const std::string path = PathList[AIndex];
  if (!root || root->GetDEByPath(path, e) < 0 || !e.Child) {
    SelectedUDObj = SelectedParent = nullptr;
    QSignalBlocker block(CmB);
    // The mark has no line in PathList. With three paths it stands at index 3, and choosing it
    // clears the selection as an index outside the list.
    CmB->addItem(QStringLiteral("?"));
    CmB->setCurrentIndex(CmB->count() - 1);
    return;
  }
  SelectedUDObj = e.Child;
  SelectedParent = e.Parent;
  // The chosen line moves to the top: picking index 2 of A, B, C gives C, A, B.
  SetNewSelected(path);
}

void TK_FrameUDList::CmBSelect() {
  if (!SkipSelect) InitByPathIndex(CmB->currentIndex());
  SkipSelect = false;
}

// ---------------- TN_GetUObjForm ----------------

TN_GetUObjForm::TN_GetUObjForm(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("N_GetUObjForm");
  setWindowTitle(QStringLiteral("N_GetUObjForm"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  VTreeFrame = new TN_VTreeFrame(this);
  VTreeFrame->setObjectName("VTreeFrame");
  VTreeFrame->MultiSelect = false;
  lay->addWidget(VTreeFrame);
  resize(300, 400);
  VTreeFrame->TreeView->installEventFilter(this);  // the form sees the keys first
}

// Used by both key handlers; true means the key is used up. Enter with no current node is used up
// as well, but the window stays open.
bool TN_GetUObjForm::FormKey(int AKey) {
  switch (AKey) {
    case Qt::Key_Escape: SetModalResult(2); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (VTreeFrame->VTree && VTreeFrame->VTree->GetCurVNode()) SetModalResult(1);
      return true;
    default: return false;
  }
}

void TN_GetUObjForm::keyPressEvent(QKeyEvent* AEvent) {
  if (!FormKey(AEvent->key())) TN_BaseForm::keyPressEvent(AEvent);
}

// Catches the keys that go to the tree view before the view acts on them; keyPressEvent serves
// those that reach the form itself.
bool TN_GetUObjForm::eventFilter(QObject* AObj, QEvent* AEvent) {
  if (AEvent->type() == QEvent::KeyPress && FormKey(static_cast<QKeyEvent*>(AEvent)->key())) return true;
  return TN_BaseForm::eventFilter(AObj, AEvent);
}

TN_GetUObjForm* N_CreateGetUObjForm(TN_BaseForm* AOwner) {
  auto* f = new TN_GetUObjForm;
  TN_BaseForm::BaseFormInit(f, AOwner);
  return f;
}

std::string N_GetUObjPath(TN_UDBase* ARoot, const std::string& AStartPath, QWidget* AFrame) {
  TN_GetUObjForm* f = N_CreateGetUObjForm(nullptr);
  if (AFrame) {
    // The lower left corner of the frame in screen coordinates, so the window opens right below
    // it.
    const QPoint p = AFrame->mapToGlobal(QPoint(0, AFrame->height()));
    f->move(p);
  }
  f->VTreeFrame->CreateVTree(ARoot, 0);
  f->VTreeFrame->RebuildVTree(ARoot);
  TN_VTree* t = f->VTreeFrame->VTree;
  if (t) {
    t->SetPath(AStartPath, false, 0, true, true);
    // Scrolls the start node to the top of the view, so that it is in sight when the window opens.
    if (TN_VNode* cur = t->GetCurVNode(); cur && cur->TreeNode) f->VTreeFrame->TreeView->SetTopItem(cur->TreeNode);
  }
  QPointer<TN_GetUObjForm> guard(f);
  f->VTreeFrame->OnNodeDoubleClick = [f](TN_VTreeFrame*, TN_VNode* n, Qt::KeyboardModifiers, Qt::MouseButton) {
    if (n) f->SetModalResult(1);
  };
  std::string path;
  // The guard is tested before the tree is touched, since the window may be gone after the run.
  // The path then stays empty, just as it does on cancel or with no current node.
  if (f->ShowModal() == 1 && guard && guard->VTreeFrame->VTree) {
    TN_VTree* tree = guard->VTreeFrame->VTree;
    if (TN_VNode* cur = tree->GetCurVNode()) path = tree->GetPath(cur);
  }
  return path;
}

bool N_CheckSelectedUObj(TN_VTreeFrame* AFrame) {
  // A selected node without an object does not count as a selection. A null frame just gives
  // false, with no message.
  if (AFrame && AFrame->VTree && AFrame->VTree->SelectedVNode && AFrame->VTree->SelectedVNode->VNUDObj) return true;
  if (AFrame && AFrame->StatusBar) AFrame->StatusBar->SetSimpleText("No Selected UObj!");
  return false;
}

// ---------------- TN_UObj2Frame ----------------

TN_UObj2Frame::TN_UObj2Frame(QWidget* AParent) : QWidget(AParent) {
  setObjectName("N_UObj2Frame");
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  mb = p3::NewComboBox(this, "mb", true);
  lay->addWidget(mb);
  auto action = [this](const char* name, const char* caption) {
    return p3::AddAction(this, name, QString::fromLatin1(caption));
  };
  aSelectUObj = action("aSelectUObj", "Select UObj in dialog");
  aSetToVtree = action("aSetToVtree", "Set UObj To Selected in VTree");
  aShowUObjMenu = action("aShowUObjMenu", "Show UObj Menu");
  RootUObj = K_CurArchive;
  connect(aSelectUObj, &QAction::triggered, this, [this] { K_RunGuarded([this] { aSelectUObjExecute(); }); });
  connect(aSetToVtree, &QAction::triggered, this, [this] { K_RunGuarded([this] { aSetToVtreeExecute(); }); });
  connect(aShowUObjMenu, &QAction::triggered, this,
          [this] { K_RunGuarded([this] { aShowUObjMenuExecute(QCursor::pos()); }); });
  connect(mb, &QComboBox::activated, this, [this] { K_RunGuarded([this] { mbCloseUp(); }); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  mb->setContextMenuPolicy(Qt::CustomContextMenu);
  auto popup = [this](QWidget* w) {
    // The signal gives the point in the coordinates of the widget that sent it, so each connection
    // remembers its own widget for the conversion to the screen.
    return [this, w](const QPoint& p) { ShowPopupMenu(w->mapToGlobal(p)); };
  };
  connect(this, &QWidget::customContextMenuRequested, this, popup(this));
  connect(mb, &QWidget::customContextMenuRequested, this, popup(mb));
  mb->installEventFilter(this);
  // The edit field inside the box is a widget of its own that gets its own mouse, key and menu
  // events, so it needs the same set-up as the box.
  if (mb->lineEdit()) {
    mb->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mb->lineEdit(), &QWidget::customContextMenuRequested, this, popup(mb->lineEdit()));
    mb->lineEdit()->installEventFilter(this);
  }
}

bool TN_UObj2Frame::eventFilter(QObject* AObj, QEvent* AEvent) {
  if (AObj == mb || AObj == mb->lineEdit()) {
    if (AEvent->type() == QEvent::MouseButtonDblClick) {
      K_RunGuarded([this] { aSetToVtreeExecute(); });
      return true;
    }
    if (AEvent->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(AEvent)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        K_RunGuarded([this] { mbCloseUp(); });
        // Keeps the editable box from also handling Enter in its own way after mbCloseUp has run.
        return true;
      }
    }
  }
  return QWidget::eventFilter(AObj, AEvent);
}

void TN_UObj2Frame::SetSelection(TN_UDBase* AObj, TN_UDBase* AParent) {
  UObj = AObj;
  ParentUObj = AParent;
  const std::string path = AObj && RootUObj ? AObj->GetPathFromRoot(RootUObj, 0, 8 | 0x10) : std::string();
  // Must come before TextToTop, which puts back the text it finds. A null object empties the field
  // and adds nothing to the history.
  mb->setEditText(ToQString(path));
  TextToTop(mb, path, HistoryMax);
}

void TN_UObj2Frame::aSelectUObjExecute() {
  TN_DirEntryPar e;
  e.Child = UObj;
  e.Parent = ParentUObj;
  // The window opens at the typed text; the present object gives the start only when the field is
  // empty. OK with no node current returns an empty entry, which then clears the selection.
  if (!K_SelectUDBDirEntry(e, RootUObj, FromQString(mb->currentText()), {}, true, false, {}, {})) return;
  SetSelection(e.Child, e.Parent);
}

void TN_UObj2Frame::aSetToVtreeExecute() {
  // This test covers the frame, its tree, the selected node and its object, so the lines below can
  // use them without asking again.
  if (!N_CheckSelectedUObj(N_LastActiveVTreeFrame)) return;
  TN_VNode* n = N_LastActiveVTreeFrame->VTree->SelectedVNode;
  SetSelection(n->VNUDObj, n->GetParentUObj());
}

void TN_UObj2Frame::aShowUObjMenuExecute(const QPoint& AGlobalPos) {
  if (!UObj || !N_MenuForm || !N_MenuForm->ShowCommonUObjMenu) return;
  N_MenuForm->ShowCommonUObjMenu(UObj, ParentUObj, AGlobalPos);
}

void TN_UObj2Frame::mbCloseUp() {
  const std::string text = FromQString(mb->currentText());
  // The text enters the history before it is resolved, so a path that names nothing is kept there
  // too and can be corrected later.
  TextToTop(mb, text, HistoryMax);
  if (text.empty()) {
    UObj = ParentUObj = nullptr;
    return;
  }
  TN_DirEntryPar e;
  if (!RootUObj || RootUObj->GetDEByPath(text, e) < 0 || !e.Child) {
    UObj = ParentUObj = nullptr;
    // Only the field shows the mark; the text typed has already gone to the history.
    mb->setEditText(QStringLiteral("?"));
    return;
  }
  UObj = e.Child;
  ParentUObj = e.Parent;
}

void TN_UObj2Frame::ShowPopupMenu(const QPoint& AGlobalPos) {
  if (!N_MenuForm) return;
  // Set before the menu opens, so that the menu form knows which frame its commands are for. The
  // popup call returns at once and does not wait for a choice.
  N_MenuForm->CurUObj2Frame = this;
  N_MenuForm->miShowUObjMenu->setVisible(UObj && N_MenuForm->ShowCommonUObjMenu);
  N_MenuForm->UObj2PopupMenu->popup(AGlobalPos);
}
