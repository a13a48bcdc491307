// The tree editor: a developer window for the data tree itself. It loads,
// imports, saves and exports sub-trees, opens views of sub-trees, copies,
// cuts and pastes marked nodes through the clipboard roots, deletes nodes,
// creates objects, edits an object as tagged text, edits control data and
// flags through the flag dialogs, re-sorts and rebuilds views, reports the
// paths that lead to an object and the unresolved references, and manages
// the named path cursors. One instance per process (K_GetFormTreeEdit).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "platform/strings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TN_DTree1Page;
class TN_PWinForm;
class TN_UDBase;
class TN_VNode;
class TN_VTree;

// The positions of a paste (the " Where to " group).
enum : int32_t { K_ptInsert = 0, K_ptChild = 1, K_ptAdd = 2, K_ptSelf = 3 };

// Entry flag: the receiving directory becomes the owner of what it gets.
constexpr uint32_t K_deufChangeOwner = 0x2000;
// Directory flag: equal object names are kept (no unique postfix).
constexpr uint32_t K_dmfNoUniqPostfix = 0x1000;

// The visual tree of the active page when it is a data-tree page, else nil.
TN_VTree* K_GetActivePageVTree();

// Deletes the entries the nodes show (found by their visual code in the
// node's parent object), inside the update mode. Deleted nodes leave the
// list, refused ones stay; when any was refused: a beep, the message to the
// info log and as a warning, and false.
bool K_DeleteMarkedVNodes(std::vector<TN_VNode*>& ANodes, const std::string& AMessage);

// Edits AObj's sub-tree as tagged text in the text editor; on OK a new
// object is read back into AObj (the old one is not released). True when a
// new object was read. A write error ends the edit with its message: nothing
// is shown and nothing read back.
bool K_EditUDTreeAsText(TN_UDBase*& AObj);
// The same with the object's own fields only, read back into the object,
// whose visual nodes are then refreshed.
bool K_EditUDFieldsAsText(TN_UDBase* AObj);
// K_EditUDTreeAsText and, when a new object was read and ARoot is given,
// the new object replaces the old one everywhere in ARoot's sub-tree.
// Returns the resulting object (AObj when nothing changed).
TN_UDBase* K_EditUDTreeAsTextAndReplace(TN_UDBase* AObj, TN_UDBase* ARoot);

// Every child of ASrc becomes a new entry at the current node of AVTree:
// K_ptInsert before the current node's entry in its parent, K_ptAdd at the
// end of that parent, K_ptChild at the end of the current node's object,
// K_ptSelf into the current node's object replacing the entries whose
// objects have the same name. Without a current node (or at the tree's root
// node) the tree's root object receives the children at its end (Self keeps
// its replacing). Entry flag 0x2000 of ACurDEFlags makes the receiving
// directory the owner of the objects; without directory flag 0x1000 of
// ACurDirFlags an object owned by the receiving directory whose name equals
// a sibling's gets a unique postfix. The other bits and the descend words
// are passed on without further effect. Answers the number of entries made.
int32_t K_PasteUDChildren(TN_VTree* AVTree, TN_UDBase* ASrc, int32_t APos, uint32_t ACurDirFlags,
                          uint32_t ACurDEFlags, uint32_t ADescDEFlags, uint32_t ADescDirFlags);
// A new object put through a temporary holder into K_PasteUDChildren with
// the fixed flags ($80000000, $80002001, 0, 0).
int32_t K_PasteNewUDObj(TN_VTree* AVTree, TN_UDBase* ANewObj, int32_t APos);

// Copies the entries the nodes show into ADest (its entries are cleared
// first when AClear is set).
void K_AddDEsFromVNodes(TN_UDBase* ADest, const std::vector<TN_VNode*>& ANodes, bool AClear);

// The text editor the tree text, the reference report and the unresolved
// list are shown in: (lines, caption, view only) -> OK. The forms layer's
// text editor form unless the tree editor text hooks (editors/hooks.h)
// answer.
bool K_TreeEditShowText(p3::TStringList& ALines, const std::string& ACaption, bool AViewOnly);

// The reference report of AObj over the current archive (lines as "To
// selected" shows them).
void K_BuildRefsReport(TN_UDBase* AObj, TN_UDBase* AArchive, p3::TStringList& ALines);
// The unresolved references under a root, one block per holding object.
void K_BuildUnresolvedList(TN_UDBase* ARoot, p3::TStringList& ALines);

// The beeps the tree editor gave (each also sounds the application's beep).
extern int32_t K_TreeEditBeeps;

class TK_FormTreeEdit : public QWidget {
  Q_OBJECT
public:
  QTabWidget* PageControl;
  // "File"
  QLineEdit* edFileName;
  QPushButton* bnFileName;  // "..."
  QComboBox* cbRootLevel;   // "Root Level:"
  QPushButton *bnLoad, *bnSave, *bnImport, *bnExport;
  QCheckBox* chbSysTextFormat;
  QButtonGroup* rgAction;  // " Action "
  QGroupBox *gbFileCurFlags, *gbFileDescFlags;
  QLineEdit *edFileCurDirFlags, *edFileCurDEFlags, *edFileDescDirFlags, *edFileDescDEFlags;
  QButtonGroup* rgCursorMode;  // "Root path" / "Cur. path"
  QComboBox* cbPaths;          // "Paths:"
  QLineEdit* edNewPath;        // "New:"
  // "View"
  QComboBox* cbPageRootLevel;  // "Root Level :"
  QPushButton *bnPWin, *bnPage;
  QCheckBox *chbVTree, *chbMemo, *chbHorSplit;
  QComboBox *cbShowLevels, *cbVFlagsNumber;
  QLineEdit* edTreeVFlags;
  QPushButton* bnTreeVFlags;
  QPushButton *bnRebuildVTree, *bnResortDir, *bnRebuildPage, *bnShowEmpty, *bnHideEmpty;
  QPushButton *bnToSelected, *bnUnresolved;
  QCheckBox* chbIgnUnresolved;
  // "Edit"
  QComboBox* cbPasteFlagsSet;
  QButtonGroup* rgWhereTo;
  QLineEdit *edCurDirFlags, *edCurDEFlags, *edDescDirFlags, *edDescDEFlags;
  QPushButton *bnCurDirFlags, *bnCurDEFlags, *bnDescDirFlags, *bnDescDEFlags;
  QPushButton *bnCut, *bnCopy, *bnPaste;
  QCheckBox* chbClearClipboard;
  QComboBox* cbClipboard;
  QComboBox *cbUObjType, *cbSPLType;
  QPushButton* bnNewPaste;
  QPushButton *bnDelete, *bnControlData, *bnTreeText;
  QCheckBox *chbTextSysFormat, *chbOnlyFields;

  // The selected root of the load, save and new-page operations.
  TN_UDBase* SelectedRoot = nullptr;

  explicit TK_FormTreeEdit(QWidget* AParent = nullptr);

  // The archive file the "File" tab starts with (empty).
  static std::string DefaultArchiveName;

  // Root selection (both selectors show the same item).
  void SetRootLevel(int32_t AIndex);
  // File operations.
  void LoadExecute();
  void ImportExecute();
  void SaveExecute();
  void ExportExecute();
  void FileNameExecute();
  // Pages.
  // A host window "PWin <n>"; a data-tree page on the selected root, docked
  // into the active host when there is one (nullptr without a root).
  TN_PWinForm* PWinExecute();
  TN_DTree1Page* PageExecute();
  // The layout bits of the three boxes (1 "VTRee", 2 "Memo", 4 split).
  int32_t PageLayout() const;
  // Active page.
  void RebuildVTreeExecute();
  void ResortDirExecute();
  void RebuildPageExecute();
  void TreeVFlagsExecute();
  void ShowEmptyExecute(bool AShow);
  // References.
  void ToSelectedExecute();
  void UnresolvedExecute();
  void IgnUnresolvedClick();
  // Cursors.
  void RebuildPathsList();
  void ApplyNewPath();
  void PathsTextChanged();
  // Clipboard and paste.
  TN_UDBase* CurClipboardRoot() const;
  void CopyExecute();
  void CutExecute();
  void PasteExecute();
  void ApplyPasteFlagsSet();
  void EditFlagsWord(QLineEdit* AEdit, bool ADirFlags);
  void NewPasteExecute();
  // Selected node.
  void DeleteExecute();
  void ControlDataExecute();
  void TreeTextExecute();

  // A flag word of an edit (0 when the text does not parse).
  static uint32_t FlagsOf(const QLineEdit* AEdit);

protected:
  void closeEvent(QCloseEvent* AEvent) override;

private:
  void BuildFileTab(QWidget* ATab);
  void BuildViewTab(QWidget* ATab);
  void BuildEditTab(QWidget* ATab);
  void FillTypeLists();
  void ShowActionFlags(int32_t AAction);
  bool inRootChange_ = false;
  // The words of the " Action " groups per action (dir, entry, descend dir,
  // descend entry).
  std::string actionFlags_[4][4];
  int32_t shownAction_ = 0;
};

// The one tree editor, made on first use (hidden until shown).
TK_FormTreeEdit* K_GetFormTreeEdit();
// Frees it (program end, tests).
void K_FreeFormTreeEdit();
// Names the archive actions' "Редактор БД ..." opener and installs the
// unresolved-references report. Run by the editors layer's window part.
void K_InstallTreeEditor();
