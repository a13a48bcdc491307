// The tree editor over a small fixture tree (GRoot with Archives, an
// archive, the clipboard roots): root selection and its beep, archive files
// loaded, imported, saved and exported and read back equal, "Wrong file
// name " and the overwrite questions, the reference report and the
// unresolved list against their texts, the cursor lists in both modes, Paste
// in the four positions with each preset (owners and names), the presets
// and the flag dialogs of the "..." buttons, pages and host windows, the update
// mode balanced, deletion of protected entries, "Rebuild VTree" out of
// range, empty entries hidden and shown, and "Tree Text" with a write error
// that ends the edit without showing, reading back or replacing anything.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/serial_io.h"
#include "base/temp_folders.h"
#include "editor_forms_fixture.h"
#include "editors/hooks.h"
#include "editors/page_lists.h"
#include "editors/ui/dock_pages.h"
#include "editors/ui/flag_dialogs.h"
#include "editors/ui/tree_editor.h"
#include "forms/dialog_routines.h"
#include "forms/hooks.h"
#include "forms/ui/tree_frame.h"
#include "hooks_scope.h"
#include "platform/exceptions.h"
#include "platform/text.h"
#include "tree/binary_archive.h"
#include "tree/paths.h"
#include "tree/references.h"
#include "tree/sections.h"
#include "tree/text_archive.h"
#include "tree/view_updates.h"
#include "tree/visual_tree.h"
#include "tree/hooks.h"
#include "hooks_scope.h"

using namespace edtest;

namespace {

// An object whose text form fails halfway, as a full disk would.
class TeFailingText : public TN_UDBase {
public:
  bool AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags) override {
    TN_UDBase::AddFieldsToText(sbuf, addObjFlags);
    throw p3::EInOutError("Write error on the text buffer");
  }
};

struct TreeEditorTest : EditorFormsTest {
  TN_UDBase *groot = nullptr, *archs = nullptr, *arch = nullptr, *clip1 = nullptr, *clip2 = nullptr,
            *files = nullptr;
  TN_UDBase *prevMain = nullptr, *prevArchs = nullptr, *prevCur = nullptr, *prevFiles = nullptr;
  TN_DTree1Page* page = nullptr;   // the active page of ShowTree
  TN_VTreeFrame* frame = nullptr;  // its tree frame
  std::vector<std::string> messages;  // N_MessageDlg texts
  std::vector<int32_t> answers;       // taken in order; none gives OK
  std::optional<p3test::HooksScope<TN_DialogHooks>> dialogScope;
  struct Shown {
    std::string caption;
    std::vector<std::string> lines;
    bool viewOnly;
  };
  std::vector<Shown> shown;
  std::function<bool(p3::TStringList&)> editText;  // the text editor's OK, default OK unchanged
  std::optional<p3test::HooksScope<TK_TreeEditTextHooks>> textScope;
  TK_FormTreeEdit* form = nullptr;

  static TN_UDBase* Child(TN_UDBase* parent, const char* name, TN_UDBase* obj = nullptr) {
    if (!obj) obj = new TN_UDBase;
    obj->ObjName = name;
    parent->AddOneChild(obj);
    return obj;
  }

  void SetUp() override {
    ResetSerialBufs();
    EditorFormsTest::SetUp();
    groot = new TN_UDBase;
    groot->ObjName = "GRoot";
    groot->RefCounter = 1;
    archs = Child(groot, "Archives");
    arch = Child(archs, "Arch");
    Child(groot, "SPL");
    files = Child(groot, "Files");
    clip2 = Child(groot, "Clipboard2");
    clip1 = Child(groot, "Clipboard1");
    prevMain = K_MainRootObj;
    prevArchs = K_ArchsRootObj;
    prevCur = K_CurArchive;
    prevFiles = K_FilesRootObj;
    K_MainRootObj = groot;
    K_ArchsRootObj = archs;
    K_CurArchive = arch;
    K_FilesRootObj = files;
    TN_DialogHooks dialogs = N_DialogHooks();
    dialogs.MessageDlg = [this](const std::string& m, int32_t, int32_t, const std::string&) {
      messages.push_back(m);
      if (answers.empty()) return 1;
      const int32_t a = answers.front();
      answers.erase(answers.begin());
      return a;
    };
    dialogScope.emplace(N_SetDialogHooks, dialogs);
    TK_TreeEditTextHooks text;
    text.EditText = [this](p3::TStringList& lines, const std::string& caption, bool view) {
      shown.push_back({caption, lines.ToVector(), view});
      return editText ? editText(lines) : true;
    };
    textScope.emplace(K_SetTreeEditTextHooks, text);
    K_TreeEditBeeps = 0;
    N_CreatePageLists();
    form = K_GetFormTreeEdit();
  }
  void TearDown() override {
    K_FreeFormTreeEdit();
    DropTree();
    N_FreePageLists();
    EXPECT_EQ(K_CurVTree, nullptr);
    textScope.reset();
    dialogScope.reset();
    K_MainRootObj = prevMain;
    K_ArchsRootObj = prevArchs;
    K_CurArchive = prevCur;
    K_FilesRootObj = prevFiles;
    TN_UDBase::ReleaseRef(groot);
    K_FreeFlagForms();
    ResetSerialBufs();
    EditorFormsTest::TearDown();
  }

  // The shared serial buffers keep the memory a save or load grew them to;
  // fresh ones before the heap is counted and before it is checked.
  static void ResetSerialBufs() {
    delete K_UDSerialBuf;
    K_UDSerialBuf = new TN_SerialBuf;
    delete K_UDSerialTextBuf;
    K_UDSerialTextBuf = new TK_SerialTextBuf;
  }

  // A data-tree page on root, active, with every node built; its tree is
  // the current one.
  void ShowTree(TN_UDBase* root) {
    DropTree();
    page = new TN_DTree1Page(root->ObjName.str(), root, nullptr, 0, 0, 0);
    TN_PWinForm::AddPage(nullptr, page, false);
    frame = page->VTreeFrame;
    frame->VTree->ExpandAll(nullptr);
    ASSERT_EQ(K_CurVTree, frame->VTree);
    ASSERT_EQ(K_GetActivePageVTree(), frame->VTree);
  }
  void DropTree() {
    delete page;
    page = nullptr;
    frame = nullptr;
  }
  TN_VNode* NodeOf(TN_UDBase* obj) const {
    std::vector<TN_VNode*> stack{frame->VTree->RootVNode};
    while (!stack.empty()) {
      TN_VNode* n = stack.back();
      stack.pop_back();
      if (!n) continue;
      if (n->VNUDObj == obj && n != frame->VTree->RootVNode) return n;
      for (TN_VNode* c = n->FirstChild; c; c = c->NextSibling) stack.push_back(c);
    }
    return nullptr;
  }
  void SetCur(TN_UDBase* obj) {
    TN_VNode* n = NodeOf(obj);
    ASSERT_NE(n, nullptr);
    frame->VTree->SetCurVNode(n);
  }
  static std::vector<std::string> Names(TN_UDBase* obj) {
    std::vector<std::string> r;
    for (int i = 0; i < obj->DirLength(); ++i) {
      TN_UDBase* c = obj->GetDEChild(i);
      r.push_back(c ? c->ObjName.str() : "<nil>");
    }
    return r;
  }
  void SetText(QLineEdit* e, const std::string& t) { e->setText(QString::fromStdString(t)); }
};

using Strings = std::vector<std::string>;

}  // namespace

// ---------------------------------------------------------------- form and roots

TEST_F(TreeEditorTest, StartsOnTheEditTabWithTheDefaults) {
  EXPECT_EQ(form->windowTitle(), "Tree Editor");
  EXPECT_EQ(form->PageControl->tabText(form->PageControl->currentIndex()), "Edit");
  EXPECT_EQ(form->cbRootLevel->currentText(), "Root");
  EXPECT_EQ(form->cbPageRootLevel->currentText(), "Root");
  EXPECT_EQ(form->SelectedRoot, archs);
  EXPECT_EQ(form->cbUObjType->itemText(0), "EmptyObj");
  EXPECT_EQ(form->cbUObjType->currentIndex(), 1);
  EXPECT_EQ(form->cbPasteFlagsSet->currentText(), "Paste Full Copy");
  EXPECT_EQ(form->rgWhereTo->checkedButton()->text(), "Add");
  EXPECT_EQ(form->edTreeVFlags->text(), "$4080");
  EXPECT_EQ(form->edCurDirFlags->text(), "$40001000");
  EXPECT_EQ(form->edCurDEFlags->text(), "$40000000");
  EXPECT_EQ(form->edFileCurDEFlags->text(), "$40002001");
  EXPECT_EQ(form->cbClipboard->itemText(0), "Cli[pboard1");
  EXPECT_TRUE(form->chbClearClipboard->isChecked());
  EXPECT_TRUE(form->edFileName->text().isEmpty());
  // The " Action " groups show each action's words.
  form->rgAction->button(1)->click();
  EXPECT_EQ(form->edFileCurDEFlags->text(), "$40000001");
  EXPECT_EQ(form->edFileCurDirFlags->text(), "$00001200");
  form->rgAction->button(2)->click();
  EXPECT_EQ(form->edFileCurDEFlags->text(), "$40002001");
  // Closing hides the one form.
  form->show();
  form->close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(K_GetFormTreeEdit(), form);
}

TEST_F(TreeEditorTest, RootSelectorsShowOneItemAndMarkedWithoutPageBeeps) {
  struct Case {
    int index;
    TN_UDBase* root;
  };
  TN_UDBase* spl = groot->DirChildByObjName("SPL");
  for (const Case& c : {Case{2, clip1}, Case{3, clip2}, Case{4, spl}, Case{5, files}, Case{0, archs}}) {
    form->SetRootLevel(c.index);
    EXPECT_EQ(form->SelectedRoot, c.root) << c.index;
    EXPECT_EQ(form->cbRootLevel->currentIndex(), c.index);
    EXPECT_EQ(form->cbPageRootLevel->currentIndex(), c.index);
  }
  form->SetRootLevel(6);
  EXPECT_EQ(form->SelectedRoot, groot);
  EXPECT_EQ(form->cbPageRootLevel->currentText(), "Main");
  // "Marked" without a page: a beep and the "Archives" root.
  EXPECT_EQ(K_TreeEditBeeps, 0);
  form->SetRootLevel(1);
  EXPECT_EQ(K_TreeEditBeeps, 1);
  EXPECT_EQ(form->SelectedRoot, archs);
  // With a current node its object.
  TN_UDBase* f = Child(arch, "F");
  ShowTree(arch);
  SetCur(f);
  form->SetRootLevel(1);
  EXPECT_EQ(form->SelectedRoot, f);
  EXPECT_EQ(K_TreeEditBeeps, 1);
}

// ---------------------------------------------------------------- files

TEST_F(TreeEditorTest, LoadImportSaveExportReadBackEqual) {
  TempDir dir;
  auto build = [](TN_UDBase* parent) {
    TN_UDBase* f = Child(parent, "Folder");
    Child(f, "Leaf")->ObjInfo = p3::HString("info text");
    Child(parent, "Second")->ObjAliase = p3::HString("Alias");
  };
  build(arch);
  TN_UDBase* original = new TN_UDBase;
  original->RefCounter = 1;
  original->ObjName = "Archives";
  for (int i = 0; i < archs->DirLength(); ++i) original->AddOneChild(archs->GetDEChild(i));

  struct Case {
    const char* file;
    std::function<void()> save, load;
  };
  const Case cases[] = {
      {"a.bin", [&] { form->SaveExecute(); }, [&] { form->LoadExecute(); }},
      {"a.txt", [&] { form->ExportExecute(); }, [&] { form->ImportExecute(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    form->SetRootLevel(0);
    SetText(form->edFileName, dir.Sys() + c.file);
    c.save();
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_TRUE(p3::FileExists(dir.Sys() + c.file));
    archs->ClearChilds();
    ASSERT_EQ(archs->DirLength(), 0);
    form->PageControl->setCurrentIndex(0);
    c.load();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form->PageControl->currentIndex(), 2);  // the "Edit" tab
    // "Load" opens a page on the root, "Import" none.
    EXPECT_EQ(N_BasePages->size(), c.file[2] == 'b' ? 1u : 0u);
    N_FreeAllPages();
    EXPECT_TRUE(TN_UDBase::CompareTree(original, archs, 0x1)) << c.file;
    EXPECT_EQ(Names(archs), Strings{"Arch"});
    ASSERT_NE(archs->DirChild(0), nullptr);
    EXPECT_EQ(Names(archs->DirChild(0)), (Strings{"Folder", "Second"}));
  }
  TN_UDBase::ReleaseRef(original);
}

TEST_F(TreeEditorTest, WrongFileNamesAndOverwriteQuestions) {
  TempDir dir;
  Child(arch, "Folder");
  ScriptedMessages platform;  // K_OverwriteFileDlg asks through the platform
  // Load and Import of a missing file.
  SetText(form->edFileName, dir.Sys() + "missing.bin");
  form->LoadExecute();
  form->ImportExecute();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Wrong file name " + dir.Sys() + "missing.bin");
  EXPECT_EQ(messages[1], messages[0]);
  EXPECT_EQ(Names(archs), Strings{"Arch"});
  messages.clear();
  // Save and Export into a folder that cannot be made (a file is in its way).
  {
    std::ofstream(dir.Os() + "/plain") << "x";
  }
  const std::string bad = dir.Sys() + "plain\\a.bin";
  SetText(form->edFileName, bad);
  form->SaveExecute();
  form->ExportExecute();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Wrong file name " + bad);
  EXPECT_EQ(messages[1], "Wrong file name " + bad);
  messages.clear();
  // An existing file: Save asks through the platform, Export through its own
  // question; Cancel leaves the file as it was.
  const std::string name = dir.Sys() + "old.dat";
  {
    std::ofstream(dir.Os() + "/old.dat") << "old";
  }
  SetText(form->edFileName, name);
  platform.ui.PushAnswer(p3::mrCancel);
  form->SaveExecute();
  ASSERT_EQ(platform.log.size(), 1u);
  EXPECT_NE(platform.log[0].find(p3::Ru("уже существует. Перезаписать?")), std::string::npos) << platform.log[0];
  answers = {2};
  form->ExportExecute();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], p3::Ru("Файл с таким именем уже есть. Перезаписать"));
  std::ifstream in(dir.Os() + "/old.dat");
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "old");
  // OK overwrites.
  answers = {1};
  form->ExportExecute();
  TN_UDBase* back = new TN_UDBase;
  back->RefCounter = 1;
  LoadTreeFromTextFile(back, name);
  EXPECT_EQ(Names(back), Strings{"Arch"});
  TN_UDBase::ReleaseRef(back);
  // No root selected: nothing happens.
  form->SelectedRoot = nullptr;
  messages.clear();
  SetText(form->edFileName, dir.Sys() + "missing.bin");
  form->LoadExecute();
  EXPECT_TRUE(messages.empty());
}

// ---------------------------------------------------------------- references

TEST_F(TreeEditorTest, ReferenceReportMarksTheOwner) {
  TN_UDBase* f1 = Child(arch, "F1");
  TN_UDBase* f2 = Child(arch, "F2");
  TN_UDBase* o = Child(f1, "O");
  f2->AddOneChild(o);
  Child(f2, "Other");
  ShowTree(arch);
  SetCur(o);
  form->ToSelectedExecute();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "O");
  const Strings golden = {
      "2  References to \"F1\\O\" in \"Archives\\Arch\" SubTree:",
      "",
      "Node \"(Owner entry mark by *) F1\":",
      "*\\%0",
      "",
      "Node \"F2\":",
      "\\%0",
      "",
  };
  EXPECT_EQ(shown[0].lines, golden);
  // No current node: nothing.
  frame->VTree->SetCurVNode(nullptr);
  form->ToSelectedExecute();
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(TreeEditorTest, UnresolvedListAndItsSwitch) {
  p3test::HooksScope refs(K_SetUnresolvedRefsHooks, K_UnresolvedRefsHooks());
  K_InstallTreeEditor();
  TN_UDBase* f = Child(arch, "F");
  TK_UDRef* r1 = K_MakeRefNode(f);
  r1->RefPath = p3::HString("CA:\\Gone");
  f->AddOneChild(r1);
  Child(f, "Plain");
  TK_UDRef* r2 = K_MakeRefNode(f);
  r2->RefPath = p3::HString("CA:\\Lost\\Deeper");
  f->AddOneChild(r2);
  ShowTree(arch);
  SetCur(f);
  form->UnresolvedExecute();
  ASSERT_EQ(shown.size(), 1u);
  const Strings golden = {
      "2  Unresolved references in \"F\" SubTree:",
      "",
      "Node \"\":",
      "\\%0 -> CA:\\Gone",
      "\\%2 -> CA:\\Lost\\Deeper",
      "",
  };
  EXPECT_EQ(shown[0].lines, golden);
  // "Ign. Unresolved" switches the reports off and on again.
  form->chbIgnUnresolved->click();
  EXPECT_TRUE(K_UDOperateFlag(6));
  form->UnresolvedExecute();
  EXPECT_EQ(shown.size(), 1u);
  form->chbIgnUnresolved->click();
  EXPECT_FALSE(K_UDOperateFlag(6));
  form->UnresolvedExecute();
  EXPECT_EQ(shown.size(), 2u);
}

// ---------------------------------------------------------------- cursors

TEST_F(TreeEditorTest, CursorListsInBothModes) {
  TN_UDBase* a = Child(arch, "A");
  Child(Child(Child(a, "B"), "C"), "D");
  K_UDCursorSetRootByPath(arch, "TE:");
  ASSERT_TRUE(K_UDCursorSetRoot("TE:A"));
  ASSERT_TRUE(K_UDCursorSetPath("TE:B"));
  form->RebuildPathsList();
  auto items = [this] {
    Strings r;
    for (int i = 0; i < form->cbPaths->count(); ++i) r.push_back(form->cbPaths->itemText(i).toStdString());
    return r;
  };
  auto has = [](const Strings& s, const std::string& l) { return std::find(s.begin(), s.end(), l) != s.end(); };
  // "Root path": the levels down to the base; "Cur. path": from the base on.
  EXPECT_TRUE(has(items(), "TE:\\A\\")) << ::testing::PrintToString(items());
  form->rgCursorMode->button(1)->click();
  EXPECT_TRUE(has(items(), "TE:\\B\\")) << ::testing::PrintToString(items());
  // "New:" with "Root path": the level reached from the cursor's position
  // becomes its base.
  form->rgCursorMode->button(0)->click();
  SetText(form->edNewPath, "TE:C");
  form->ApplyNewPath();
  EXPECT_TRUE(has(items(), "TE:\\A\\B\\C\\")) << ::testing::PrintToString(items());
  form->rgCursorMode->button(1)->click();
  EXPECT_TRUE(has(items(), "TE:\\")) << ::testing::PrintToString(items());
  // "New:" with "Cur. path" moves below the base; Enter applies it too.
  SetText(form->edNewPath, "TE:D");
  emit form->edNewPath->returnPressed();
  EXPECT_TRUE(has(items(), "TE:\\D\\")) << ::testing::PrintToString(items());
  // A line typed into "Paths:" makes its cursor the default one and the
  // combo shows the default cursor's line.
  K_UDCursorSetDefault("@:");
  form->RebuildPathsList();
  EXPECT_EQ(form->cbPaths->currentText().toStdString().substr(0, 2), "@:");
  form->cbPaths->setEditText("TE:\\D\\");
  form->PathsTextChanged();
  EXPECT_EQ(K_UDCursorDefault, K_UDCursorGet("TE:"));
  EXPECT_EQ(form->cbPaths->currentText(), "TE:\\D\\");
  // A text that is no line changes nothing.
  form->cbPaths->setEditText("TE:\\Nowhere\\");
  form->PathsTextChanged();
  EXPECT_EQ(K_UDCursorDefault, K_UDCursorGet("TE:"));
}

// ---------------------------------------------------------------- paste

TEST_F(TreeEditorTest, PasteInFourPositionsWithEachPreset) {
  enum Preset { Full, Links, ToOwner };
  struct Case {
    int pos;
    Preset preset;
    Strings root;    // names under the tree's root afterwards
    Strings b;       // names under B afterwards
    bool sameObjs;   // the clipboard's own objects were pasted
    bool ownedThere; // the pasted objects belong to the receiving directory
  };
  const Case cases[] = {
      {K_ptInsert, Links, {"A", "X", "b1", "B", "C"}, {"b1"}, true, false},
      {K_ptAdd, Links, {"A", "B", "C", "X", "b1"}, {"b1"}, true, false},
      {K_ptChild, Links, {"A", "B", "C"}, {"b1", "X", "b1"}, true, false},
      {K_ptSelf, Links, {"A", "B", "C"}, {"b1", "X"}, true, false},
      {K_ptInsert, ToOwner, {"A", "X", "b1", "B", "C"}, {"b1"}, true, true},
      {K_ptChild, ToOwner, {"A", "B", "C"}, {"b1", "X", "b1"}, true, true},
      {K_ptAdd, Full, {"A", "B", "C", "X", "b1"}, {"b1"}, false, true},
      {K_ptInsert, Full, {"A", "X", "b1", "B", "C"}, {"b1"}, false, true},
      {K_ptChild, Full, {"A", "B", "C"}, {"b1", "X", "b1(1)"}, false, true},
      {K_ptSelf, Full, {"A", "B", "C"}, {"b1", "X"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "position " << c.pos << " preset " << c.preset);
    TN_UDBase* root = Child(arch, "Root");
    Child(root, "A");
    TN_UDBase* b = Child(root, "B");
    TN_UDBase* oldB1 = Child(b, "b1");
    Child(root, "C");
    clip1->ClearChilds();
    TN_UDBase* x = Child(clip1, "X");
    TN_UDBase* cb1 = Child(clip1, "b1");
    ShowTree(root);
    SetCur(b);
    form->cbPasteFlagsSet->setCurrentIndex(c.preset);
    form->ApplyPasteFlagsSet();
    form->rgWhereTo->button(c.pos)->setChecked(true);
    form->PasteExecute();
    EXPECT_EQ(Names(root), c.root);
    EXPECT_EQ(Names(b), c.b);
    TN_UDBase* dest = c.pos == K_ptInsert || c.pos == K_ptAdd ? root : b;
    TN_UDBase* px = dest->DirChildByObjName("X");
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px == x, c.sameObjs);
    EXPECT_EQ(px->Owner == dest, c.ownedThere);
    if (!c.ownedThere) {
      EXPECT_EQ(px->Owner, clip1);
    }
    if (c.pos == K_ptSelf) {
      EXPECT_NE(b->GetDEChild(0), oldB1);  // replaced in place
      EXPECT_EQ(b->GetDEChild(0) == cb1, c.sameObjs);
    }
    // The views show the new entries and their update mode is balanced.
    EXPECT_EQ(frame->VTree->UpdateCounter, 0);
    EXPECT_NE(NodeOf(px), nullptr);
    EXPECT_EQ(Names(clip1), (Strings{"X", "b1"}));  // the clipboard keeps its entries
    DropTree();
    arch->ClearChilds();
  }
}

TEST_F(TreeEditorTest, PasteWithoutTreeBeepsAndCopyCutFillTheClipboard) {
  form->PasteExecute();
  form->CopyExecute();
  form->CutExecute();
  form->DeleteExecute();
  EXPECT_EQ(K_TreeEditBeeps, 4);
  TN_UDBase* a = Child(arch, "A");
  TN_UDBase* b = Child(arch, "B");
  TN_UDBase* c = Child(arch, "C");
  TN_UDBase* other = Child(arch, "Other");
  TN_UDBase* link = Child(other, "L");
  arch->AddOneChild(link);  // a second entry of an object owned elsewhere
  ShowTree(arch);
  auto top = [this](TN_UDBase* obj) {
    for (TN_VNode* n = frame->VTree->RootVNode->FirstChild; n; n = n->NextSibling)
      if (n->VNUDObj == obj) return n;
    return static_cast<TN_VNode*>(nullptr);
  };
  top(a)->Mark();
  top(b)->Mark();
  form->CopyExecute();
  EXPECT_EQ(Names(clip1), (Strings{"A", "B"}));
  EXPECT_EQ(Names(arch), (Strings{"A", "B", "C", "Other", "L"}));
  // Cut into the second clipboard: the link's entry moves there.
  frame->VTree->UnMarkAll();
  top(link)->Mark();
  form->cbClipboard->setCurrentIndex(1);
  form->CutExecute();
  EXPECT_EQ(Names(clip2), Strings{"L"});
  EXPECT_EQ(Names(arch), (Strings{"A", "B", "C", "Other"}));
  EXPECT_TRUE(messages.empty());
  // An owner's entry of an object others hold stays, with the message.
  frame->VTree->UnMarkAll();
  top(a)->Mark();
  form->CutExecute();
  EXPECT_EQ(Names(clip2), Strings{"A"});
  EXPECT_EQ(Names(arch), (Strings{"A", "B", "C", "Other"}));
  EXPECT_EQ(messages, Strings{"Attempt to delete undeletable objects ..."});
  EXPECT_EQ(frame->VTree->UpdateCounter, 0);
  // Adding to a clipboard without clearing it first.
  form->chbClearClipboard->setChecked(false);
  frame->VTree->UnMarkAll();
  top(c)->Mark();
  form->CopyExecute();
  EXPECT_EQ(Names(clip2), (Strings{"A", "C"}));
}

TEST_F(TreeEditorTest, NewObjectsArePastedThroughAHolder) {
  TN_UDBase* f = Child(arch, "F");
  ShowTree(arch);
  SetCur(f);
  form->rgWhereTo->button(K_ptChild)->setChecked(true);
  form->cbUObjType->setCurrentIndex(0);  // "EmptyObj"
  form->NewPasteExecute();
  ASSERT_EQ(f->DirLength(), 1);
  EXPECT_EQ(f->GetDEChild(0), K_EmptyUDObj);
  const int code = form->cbUObjType->findText("TN_UDBase");
  ASSERT_GE(code, 0);
  form->cbUObjType->setCurrentIndex(code);
  form->NewPasteExecute();
  ASSERT_EQ(f->DirLength(), 2);
  TN_UDBase* made = f->GetDEChild(1);
  EXPECT_NE(made, K_EmptyUDObj);
  EXPECT_EQ(made->Owner, f);
  EXPECT_EQ(made->RefCounter, 1);
  EXPECT_EQ(frame->VTree->UpdateCounter, 0);
}

// ---------------------------------------------------------------- selected node

TEST_F(TreeEditorTest, DeletingProtectedEntriesKeepsThemWithTheMessage) {
  TN_UDBase* a = Child(arch, "A");
  TN_UDBase* p = Child(arch, "P");
  p->ObjFlags |= K_fpObjProtected;
  Child(arch, "C");
  ShowTree(arch);
  std::vector<TN_VNode*> nodes{NodeOf(a), NodeOf(p)};
  EXPECT_FALSE(K_DeleteMarkedVNodes(nodes, "Attempt to delete undeletable objects ..."));
  EXPECT_EQ(Names(arch), (Strings{"P", "C"}));
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]->VNUDObj, p);
  EXPECT_EQ(messages, Strings{"Attempt to delete undeletable objects ..."});
  EXPECT_EQ(K_TreeEditBeeps, 1);
  EXPECT_EQ(frame->VTree->UpdateCounter, 0);
  // A folder marked with nodes below it, one of them refused: the nodes go
  // with the folder's entry and leave the list.
  TN_UDBase* f = Child(arch, "F");
  TN_UDBase* inner = Child(f, "Inner");
  TN_UDBase* locked = Child(f, "Locked");
  locked->ObjFlags |= K_fpObjProtected;
  ShowTree(arch);
  nodes = {NodeOf(inner), NodeOf(f), NodeOf(locked)};
  messages.clear();
  EXPECT_FALSE(K_DeleteMarkedVNodes(nodes, "Attempt to delete undeletable objects ..."));
  EXPECT_EQ(Names(arch), (Strings{"P", "C"}));
  EXPECT_TRUE(nodes.empty());
  EXPECT_EQ(messages.size(), 1u);
  // Everything deletable: true, the list empty, nothing said.
  nodes = {NodeOf(arch->DirChild(1))};
  messages.clear();
  EXPECT_TRUE(K_DeleteMarkedVNodes(nodes, "x"));
  EXPECT_TRUE(nodes.empty());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Names(arch), Strings{"P"});
}

TEST_F(TreeEditorTest, TreeTextWriteErrorChangesNothing) {
  TN_UDBase* p = Child(arch, "P");
  Child(p, "First");
  TN_UDBase* bad = Child(p, "Bad", new TeFailingText);
  Child(p, "Last");
  ShowTree(arch);
  struct Case {
    TN_UDBase* node;
    bool onlyFields;
  };
  for (const Case& c : {Case{p, false}, Case{bad, true}, Case{bad, false}}) {
    SCOPED_TRACE(c.node->ObjName.str() + (c.onlyFields ? " fields" : " tree"));
    messages.clear();
    shown.clear();
    SetCur(c.node);
    form->chbOnlyFields->setChecked(c.onlyFields);
    const uint16_t modeBefore = K_TextModeFlags;
    form->TreeTextExecute();
    EXPECT_EQ(K_TextModeFlags, modeBefore);
    EXPECT_TRUE(shown.empty());  // nothing shown for editing
    EXPECT_EQ(messages, Strings{"Write error on the text buffer"});
    EXPECT_EQ(arch->GetDEChild(0), p);  // nothing replaced
    EXPECT_EQ(Names(p), (Strings{"First", "Bad", "Last"}));
    EXPECT_EQ(p->GetDEChild(1), bad);
  }
  // The same edit without the failing object reads back and replaces.
  p->DeleteDirEntry(1);
  SetCur(p);
  form->chbOnlyFields->setChecked(false);
  messages.clear();
  // held by the test too, so that its memory cannot serve the new object and
  // the addresses tell them apart
  ++p->RefCounter;
  form->TreeTextExecute();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "P");
  EXPECT_TRUE(messages.empty());
  TN_UDBase* now = arch->GetDEChild(0);
  EXPECT_NE(now, p);
  TN_UDBase::ReleaseRef(p);
  EXPECT_EQ(now->ObjName.str(), "P");
  EXPECT_EQ(Names(now), (Strings{"First", "Last"}));
  EXPECT_EQ(frame->VTree->UpdateCounter, 0);
  // Only fields: an edited name comes back into the same object.
  TN_UDBase* first = now->GetDEChild(0);
  ShowTree(arch);
  SetCur(first);
  form->chbOnlyFields->setChecked(true);
  editText = [](p3::TStringList& lines) {
    std::string t = lines.Text();
    const size_t at = t.find("First");
    if (at == std::string::npos) return false;
    t.replace(at, 5, "Renamed");
    lines.SetText(t);
    return true;
  };
  form->TreeTextExecute();
  EXPECT_EQ(now->GetDEChild(0), first);
  EXPECT_EQ(first->ObjName.str(), "Renamed");
}

// ---------------------------------------------------------------- active page

TEST_F(TreeEditorTest, RebuildVTreeRefusesWordsAboveSixteenBits) {
  Child(arch, "A");
  ShowTree(arch);
  const uint16_t before = frame->VTree->Mode;
  SetText(form->edTreeVFlags, "$10000");
  form->cbShowLevels->setCurrentIndex(2);
  form->RebuildVTreeExecute();
  EXPECT_EQ(messages, Strings{"Range check error"});
  EXPECT_EQ(frame->VTree->Mode, before);
  EXPECT_EQ(frame->VTree->MaxLevel, 0);
  messages.clear();
  SetText(form->edTreeVFlags, "$4180");
  form->cbVFlagsNumber->setCurrentIndex(1);
  form->RebuildVTreeExecute();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(frame->VTree->Mode, 0x4180);
  EXPECT_EQ(frame->VTree->VFlagsIndex, 1);
  EXPECT_EQ(frame->VTree->MaxLevel, 2);
  EXPECT_EQ(frame->VTree->UpdateCounter, 0);
  EXPECT_NE(frame->VTree->RootVNode, nullptr);
}

TEST_F(TreeEditorTest, HideThenShowEmptyEntries) {
  TN_UDBase* f = Child(arch, "F");
  TN_UDBase* a = Child(f, "A");
  f->AddOneChild(K_EmptyUDObj);
  f->AddOneChild(K_EmptyUDObj);
  ShowTree(arch);
  SetCur(a);
  form->ShowEmptyExecute(false);
  ASSERT_EQ(f->DirLength(), 3);
  EXPECT_EQ(f->GetDEChild(1), nullptr);
  EXPECT_EQ(f->GetDEChild(2), nullptr);
  form->ShowEmptyExecute(true);
  EXPECT_EQ(f->GetDEChild(0), a);
  EXPECT_EQ(f->GetDEChild(1), K_EmptyUDObj);
  EXPECT_EQ(f->GetDEChild(2), K_EmptyUDObj);
  EXPECT_EQ(frame->VTree->UpdateCounter, 0);
}

TEST_F(TreeEditorTest, ControlDataWithoutNodeBeeps) {
  form->ControlDataExecute();
  EXPECT_EQ(K_TreeEditBeeps, 1);
}

// ---------------------------------------------------------------- pages

TEST_F(TreeEditorTest, PagesAndHostWindows) {
  TN_UDBase* maps = Child(arch, "Maps");
  Child(maps, "Roads");
  // Without a root nothing is made.
  form->SelectedRoot = nullptr;
  EXPECT_EQ(form->PageExecute(), nullptr);
  // Pages float while no host is active; captions count the views of one
  // object: the name twice, then "(2)" and "(3)".
  form->SetRootLevel(0);
  form->SelectedRoot = maps;
  SetText(form->edTreeVFlags, "$4180");
  form->cbShowLevels->setCurrentIndex(3);
  form->cbVFlagsNumber->setCurrentIndex(1);
  form->chbMemo->setChecked(false);
  std::vector<TN_DTree1Page*> pages;
  for (int i = 0; i < 4; ++i) pages.push_back(form->PageExecute());
  std::vector<std::string> captions;
  for (TN_DTree1Page* p : pages) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Host(), nullptr);
    std::string c = p->Caption();
    if (c.rfind("(*)", 0) == 0) c = c.substr(3);  // the active page's marker
    captions.push_back(c);
  }
  EXPECT_EQ(captions, (Strings{"Maps", "Maps", "Maps(2)", "Maps(3)"}));
  EXPECT_EQ(N_ActiveBasePage, pages.back());
  TN_VTree* t = pages.back()->VTree();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Mode, 0x4180);
  EXPECT_EQ(t->MaxLevel, 3);
  EXPECT_EQ(t->VFlagsIndex, 1);
  EXPECT_EQ(t->RootUObj, maps);
  EXPECT_EQ(pages.back()->FramesLayout, 1);
  EXPECT_EQ(K_CurVTree, t);
  EXPECT_EQ(K_GetActivePageVTree(), t);
  EXPECT_EQ(t->UpdateCounter, 0);
  // "Rebuild Page" applies the boxes to the active page.
  form->chbMemo->setChecked(true);
  form->chbHorSplit->setChecked(true);
  form->RebuildPageExecute();
  EXPECT_EQ(pages.back()->FramesLayout, 7);
  // Host windows: "PWin " and the number of open hosts plus one; a page made
  // while a host is active docks into it.
  TN_PWinForm* h1 = form->PWinExecute();
  ASSERT_NE(h1, nullptr);
  EXPECT_NE(h1->Caption().find("PWin 1"), std::string::npos) << h1->Caption();
  TN_PWinForm* h2 = form->PWinExecute();
  EXPECT_NE(h2->Caption().find("PWin 2"), std::string::npos) << h2->Caption();
  h2->HostActivated();
  ASSERT_EQ(N_ActivePWinForm, h2);
  TN_DTree1Page* docked = form->PageExecute();
  ASSERT_NE(docked, nullptr);
  EXPECT_EQ(docked->Host(), h2);
  EXPECT_EQ(N_ActiveBasePage, docked);
  // "Marked" takes the active page's current node.
  TN_VNode* roads = docked->VTree()->RootVNode ? docked->VTree()->RootVNode->FirstChild : nullptr;
  if (!roads) {
    docked->VTree()->ExpandAll(nullptr);
    roads = docked->VTree()->RootVNode->FirstChild;
  }
  ASSERT_NE(roads, nullptr);
  docked->VTree()->SetCurVNode(roads);
  form->SetRootLevel(1);
  EXPECT_EQ(form->SelectedRoot, roads->VNUDObj);
}

TEST_F(TreeEditorTest, PasteFlagPresetsAndFlagDialogs) {
  struct Preset {
    const char* name;
    const char* entry;
  };
  for (const Preset& p : {Preset{"Paste Links Copy", "$40000001"}, Preset{"Paste To Owner Copy", "$40002001"},
                          Preset{"Paste Full Copy", "$40000000"}}) {
    SetText(form->edDescDirFlags, "$12345678");
    SetText(form->edDescDEFlags, "zz");
    SetText(form->edCurDirFlags, "$1");
    form->cbPasteFlagsSet->setCurrentIndex(form->cbPasteFlagsSet->findText(p.name));
    form->ApplyPasteFlagsSet();
    EXPECT_EQ(form->edCurDirFlags->text().toStdString(), "$40001000") << p.name;
    EXPECT_EQ(form->edCurDEFlags->text().toStdString(), p.entry) << p.name;
    EXPECT_EQ(form->edDescDirFlags->text().toStdString(), "$00000000") << p.name;
    EXPECT_EQ(form->edDescDEFlags->text().toStdString(), "$00000000") << p.name;
  }
  // An unreadable text counts as 0.
  SetText(form->edCurDirFlags, "not a word");
  EXPECT_EQ(TK_FormTreeEdit::FlagsOf(form->edCurDirFlags), 0u);
  // "..." opens the entry flags' dialog on the edit's word and writes the
  // result back as eight digits; Cancel keeps the word.
  auto whenShown = [](std::function<void(QWidget*)> f) {
    QTimer::singleShot(5, [f] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<TK_FormDTEFlagsBase*>(w); d && d->isVisible()) {
          f(d);
          return;
        }
      ADD_FAILURE() << "no flag dialog";
    });
  };
  form->cbPasteFlagsSet->setCurrentIndex(2);
  form->ApplyPasteFlagsSet();
  whenShown([](QWidget* w) {
    auto* d = static_cast<TK_FormDTEDEUFlags*>(static_cast<TK_FormDTEFlagsBase*>(w));
    EXPECT_TRUE(d->Boxes[13]->isChecked());  // "Change Owner" of $40002001
    d->Boxes[13]->click();
    d->bnOK->click();
  });
  form->bnCurDEFlags->click();
  EXPECT_EQ(form->edCurDEFlags->text().toStdString(), "$40000001");
  whenShown([](QWidget* w) { static_cast<TK_FormDTEFlagsBase*>(w)->bnCancel->click(); });
  form->bnCurDEFlags->click();
  EXPECT_EQ(form->edCurDEFlags->text().toStdString(), "$40000001");
  // The tree visual flags: four digits.
  SetText(form->edTreeVFlags, "$4080");
  whenShown([](QWidget* w) { static_cast<TK_FormDTEFlagsBase*>(w)->bnOK->click(); });
  form->bnTreeVFlags->click();
  EXPECT_EQ(form->edTreeVFlags->text().size(), 5);
  EXPECT_EQ(form->edTreeVFlags->text().left(1), "$");
}

TEST_F(TreeEditorTest, ResortDirOrdersTheCurrentNodesSiblings) {
  TN_UDBase* f = Child(arch, "F");
  Child(f, "b");
  TN_UDBase* a = Child(f, "a");
  Child(f, "c");
  ShowTree(arch);
  TN_VNode* fn = NodeOf(f);
  ASSERT_NE(fn, nullptr);
  auto order = [this, fn] {
    Strings r;
    TN_TreeViewIntf* tv = frame->VTree->TreeView;
    for (TN_TVItem* c = tv->FirstChild(fn->TreeNode); c; c = tv->NextSibling(c))
      r.push_back(tv->ItemData(c)->VNUDObj->ObjName.str());
    return r;
  };
  EXPECT_EQ(order(), (Strings{"b", "a", "c"}));
  // Without a current node nothing happens.
  SetText(form->edTreeVFlags, "$0001");
  form->ResortDirExecute();
  EXPECT_EQ(order(), (Strings{"b", "a", "c"}));
  SetCur(a);
  form->ResortDirExecute();
  const Strings up = order();
  SetText(form->edTreeVFlags, "$0009");  // the same, reversed
  form->ResortDirExecute();
  Strings down = order();
  std::reverse(down.begin(), down.end());
  EXPECT_EQ(up, down);
  EXPECT_NE(up, (Strings{"b", "a", "c"}));
  SetText(form->edTreeVFlags, "$0000");  // directory order again
  form->ResortDirExecute();
  EXPECT_EQ(order(), (Strings{"b", "a", "c"}));
  EXPECT_EQ(frame->VTree->UpdateCounter, 0);
}
