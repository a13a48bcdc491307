// Picking data-tree objects offscreen, the modal windows scripted with Qt
// Test: the shared selection window (start path, checks that disable OK,
// double clicks, the tree kept between runs), the remembered selections, the
// object list frame's recent choices, the path window's keys and the object
// path frame of the menu form.
#include "forms/ui/tree_select.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <string>
#include <vector>

#include "form_helpers.h"
#include "forms/ui/info_forms.h"
#include "forms/ui/startup_forms.h"
#include "platform/exceptions.h"
#include "tree/paths.h"
#include "tree/record_lists.h"

namespace {

// Refuses objects of one name.
struct RefuseName : TK_UDFilterItem {
  std::string name;
  explicit RefuseName(std::string n) : TK_UDFilterItem(1), name(std::move(n)) {}
  bool Check(TN_UDBase* obj) override { return obj && obj->ObjName.str() != name; }
};

struct RecordingStatusBar : TN_StatusBarIntf {
  std::string text;
  void SetSimpleText(const std::string& t) override { text = t; }
};

struct TreeSelect : FormsTest {
  TN_UDBase* root = nullptr;
  TN_UDBase *a = nullptr, *a1 = nullptr, *a2 = nullptr, *b = nullptr, *c = nullptr;
  void SetUp() override {
    FormsTest::SetUp();
    root = new TN_UDBase;
    root->RefCounter = 1;
    root->ObjName = "R";
    a = Add(root, "A");
    a1 = Add(a, "A1");
    a2 = Add(a, "A2");
    b = Add(root, "B");
    Add(b, "B1");
    c = Add(root, "C");
  }
  void TearDown() override {
    K_FreeSelectUDBForm();
    ProcessDeferredDeletes();
    TN_UDBase::ReleaseRef(root);
    K_UDFreeCursors();
    FormsTest::TearDown();
  }
  static TN_UDBase* Add(TN_UDBase* parent, const std::string& name) {
    auto* o = new TN_UDBase;
    o->ObjName = name;
    return parent->AddOneChild(o);
  }
  static TK_FormSelectUDB* OpenSelectForm() { return qobject_cast<TK_FormSelectUDB*>(QApplication::activeModalWidget()); }
  static std::string CurName(TK_FormSelectUDB* f) {
    TN_VNode* n = f->CurNode();
    return n ? n->VNUDObj->ObjName.str() : "-";
  }
  static QTreeWidgetItem* Item(TN_VTreeFrame* fr, const std::string& path) {
    TN_VNode* n = nullptr;
    fr->VTree->FindVNodeByPath(n, path);
    return n ? TN_TreeViewQt::Q(n->TreeNode) : nullptr;
  }
  static void ClickNode(TN_VTreeFrame* fr, const std::string& path, bool dbl = false) {
    QTreeWidgetItem* it = Item(fr, path);
    ASSERT_NE(it, nullptr) << path;
    fr->TreeView->scrollToItem(it);
    QCoreApplication::processEvents();  // rows just expanded get their places
    const QPoint p = fr->TreeView->TextRect(it).center();
    fr->VTree->ClickStamp = 0;
    if (dbl) QTest::mouseDClick(fr->TreeView->viewport(), Qt::LeftButton, {}, p);
    else QTest::mouseClick(fr->TreeView->viewport(), Qt::LeftButton, {}, p);
  }
};

std::vector<std::string> Lines(const p3::TStringList& l) {
  std::vector<std::string> r;
  for (int i = 0; i < l.Count(); ++i) r.push_back(l[i]);
  return r;
}

std::vector<std::string> Items(const QComboBox* cmb) {
  std::vector<std::string> r;
  for (int i = 0; i < cmb->count(); ++i) r.push_back(cmb->itemText(i).toStdString());
  return r;
}

}  // namespace

// The window opens at the current object's path; OK gives the entry and
// its path; a refused node disables OK and Cancel keeps the entry; a double
// click chooses; the installed hook serves K_SelectUDNode.
TEST_F(TreeSelect, SelectUDEntryOverASubTree) {
  TK_UDFilter filter;
  filter.AddItem(new RefuseName("B"));
  TN_DirEntryPar e;
  e.Child = a2;
  std::string path;
  WhenModal([] {
    TK_FormSelectUDB* f = OpenSelectForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Pick"));
    EXPECT_EQ(CurName(f), "A2");
    EXPECT_TRUE(f->BtOK->isEnabled());
    QTest::mouseClick(f->BtOK, Qt::LeftButton);
  });
  ASSERT_TRUE(K_SelectUDEntry(e, root, "", "Pick", &filter, &path));
  EXPECT_EQ(e.Child, a2);
  EXPECT_EQ(e.Parent, a);
  EXPECT_EQ(e.DirIndex, 1);
  EXPECT_EQ(path, "A\\A2");

  WhenModal([] {
    TK_FormSelectUDB* f = OpenSelectForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CurName(f), "B");
    EXPECT_FALSE(f->BtOK->isEnabled());  // refused
    QTest::mouseClick(f->BtCancel, Qt::LeftButton);
  });
  EXPECT_FALSE(K_SelectUDEntry(e, root, "B", "", &filter));
  EXPECT_EQ(e.Child, a2);

  WhenModal([] {
    TK_FormSelectUDB* f = OpenSelectForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CurName(f), "-");  // no object: no start path
    ClickNode(f->VTreeFrame, "A\\A1", true);
    if (f->isVisible()) f->close();
  });
  N_InstallFormsUi();
  TN_UDBase* obj = nullptr;
  std::string chosenPath;
  EXPECT_TRUE(K_SelectUDNode(obj, root, "", &filter, 0, 0, &chosenPath));
  EXPECT_EQ(obj, a1);
  EXPECT_EQ(chosenPath, "A\\A1");
  N_UninstallFormsUi();
  EXPECT_EQ(K_SelectUDBForm(), nullptr);  // freed at the end
}

// A refusing check disables OK (and a double click does not choose) until
// another node is chosen; the refused node loses its mark.
TEST_F(TreeSelect, RefusingCheckDisablesOKUntilAnotherNodeIsChosen) {
  const TK_UDEntryCheck notB = [](const TN_DirEntryPar& e) { return e.Child && e.Child->ObjName.str() != "B"; };
  WhenModal([] {
    TK_FormSelectUDB* f = OpenSelectForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CurName(f), "B");
    EXPECT_FALSE(f->BtOK->isEnabled());
    ClickNode(f->VTreeFrame, "C");
    EXPECT_TRUE(f->BtOK->isEnabled());
    EXPECT_EQ(f->EdObjName->text(), QStringLiteral("C"));
    ClickNode(f->VTreeFrame, "B");
    EXPECT_FALSE(f->BtOK->isEnabled());
    EXPECT_FALSE(f->BtOK1->isEnabled());
    EXPECT_TRUE(f->GetMarkedVNodesList()->empty());
    ClickNode(f->VTreeFrame, "B", true);  // refused: stays open
    EXPECT_TRUE(f->isVisible());
    QTest::mouseClick(f->BtOK, Qt::LeftButton);  // disabled: nothing
    EXPECT_TRUE(f->isVisible());
    ClickNode(f->VTreeFrame, "A");
    QTest::mouseClick(f->BtOK, Qt::LeftButton);
  });
  EXPECT_EQ(K_SelectUDB(root, "B", c, {}, false, false, "Check", notB), a);
  // Cancel gives the default result
  WhenModal([] { QTest::mouseClick(OpenSelectForm()->BtCancel, Qt::LeftButton); });
  EXPECT_EQ(K_SelectUDB(root, "A", c, {}, false, false, "", notB), c);
}

// OK with no node current gives an empty entry and true; K_SelectUDB then
// answers none rather than the default.
TEST_F(TreeSelect, OKWithNoNodeGivesAnEmptyEntry) {
  TN_DirEntryPar e;
  e.Parent = a;
  e.DEName = "stale";
  WhenModal([] {
    TK_FormSelectUDB* f = OpenSelectForm();
    EXPECT_EQ(CurName(f), "-");
    EXPECT_TRUE(f->BtOK->isEnabled());
    QTest::mouseClick(f->BtOK, Qt::LeftButton);
  });
  EXPECT_TRUE(K_SelectUDBDirEntry(e, root, "", {}, false, false, "", {}));
  EXPECT_EQ(e.Child, nullptr);
  EXPECT_EQ(e.Parent, nullptr);
  EXPECT_EQ(e.DEName, "");
  WhenModal([] { QTest::mouseClick(OpenSelectForm()->BtOK, Qt::LeftButton); });
  EXPECT_EQ(K_SelectUDB(root, "", c), nullptr);
}

// Two runs over the same root with the same settings keep the tree (its
// expanded nodes) and only move the selection; other settings rebuild it.
TEST_F(TreeSelect, SharedWindowKeepsItsTreeForTheSameRootAndSettings) {
  TN_VTree* firstTree = nullptr;
  WhenModal([&] {
    TK_FormSelectUDB* f = OpenSelectForm();
    firstTree = f->VTreeFrame->VTree;
    EXPECT_EQ(CurName(f), "A1");
    f->VTreeFrame->RequestExpand(Item(f->VTreeFrame, "B"), true, {});
    QTest::mouseClick(f->BtOK, Qt::LeftButton);
  });
  EXPECT_EQ(K_SelectUDB(root, "A\\A1", nullptr), a1);
  TK_FormSelectUDB* shared = K_SelectUDBForm();
  ASSERT_NE(shared, nullptr);
  EXPECT_FALSE(shared->isVisible());
  WhenModal([&] {
    TK_FormSelectUDB* f = OpenSelectForm();
    EXPECT_EQ(f, shared);
    EXPECT_EQ(f->VTreeFrame->VTree, firstTree);
    EXPECT_EQ(CurName(f), "C");
    QTreeWidgetItem* itB = Item(f->VTreeFrame, "B");
    ASSERT_NE(itB, nullptr);
    EXPECT_TRUE(itB->isExpanded());
    QTest::mouseClick(f->BtOK, Qt::LeftButton);
  });
  EXPECT_EQ(K_SelectUDB(root, "C", nullptr), c);
  TK_UDTreeSettings other;
  other.MaxLevel = 5;
  WhenModal([&] {
    TK_FormSelectUDB* f = OpenSelectForm();
    EXPECT_EQ(f, shared);
    QTreeWidgetItem* itB = Item(f->VTreeFrame, "B");
    ASSERT_NE(itB, nullptr);
    EXPECT_FALSE(itB->isExpanded());  // rebuilt
    EXPECT_EQ(CurName(f), "C");
    QTest::mouseClick(f->BtCancel, Qt::LeftButton);
  });
  EXPECT_EQ(K_SelectUDB(root, "C", b, other), b);
  // a path that resolves only in part selects its resolved part
  WhenModal([] {
    EXPECT_EQ(CurName(OpenSelectForm()), "A");
    QTest::mouseClick(OpenSelectForm()->BtCancel, Qt::LeftButton);
  });
  EXPECT_EQ(K_SelectUDB(root, "A\\Nothing", nullptr), nullptr);
  EXPECT_EQ(K_SelectUDBLastPath(), "A");
}

TEST_F(TreeSelect, AddPathToHistory) {
  TN_UDBase* other = Add(root, "Other");
  struct Case {
    std::vector<std::string> cur, hist;
    std::string path;
    TN_UDBase* obj;
    TN_UDBase* newRoot;
    std::vector<std::string> wantCur, wantHist;
    TN_UDBase* wantRoot;
  };
  const std::vector<Case> cases = {
      {{}, {}, "A", nullptr, nullptr, {"A"}, {"A"}, root},
      {{"X", "Y"}, {"H"}, "A", nullptr, nullptr, {"X", "A"}, {"A", "H"}, root},
      {{"X"}, {"H", "A"}, "A", nullptr, root, {"A"}, {"A", "H"}, root},  // same root: kept; one copy
      {{"X"}, {"H"}, "", a1, nullptr, {"A\\A1"}, {"A\\A1", "H"}, root},   // the object's path
      {{"X"}, {"H"}, "", nullptr, nullptr, {"X"}, {"H"}, root},           // nothing to add
      {{"X"}, {"H"}, "", nullptr, other, {}, {}, other},                  // a new root clears
      {{"X"}, {"H"}, "", a2, a, {"A2"}, {"A2"}, a},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    TK_UDTreeSelect s;
    s.Root = root;
    for (const auto& l : k.cur) s.CurPaths.Add(l);
    for (const auto& l : k.hist) s.History.Add(l);
    s.AddPathToHistory(k.path, k.obj, k.newRoot);
    EXPECT_EQ(Lines(s.CurPaths), k.wantCur) << i;
    EXPECT_EQ(Lines(s.History), k.wantHist) << i;
    EXPECT_EQ(s.Root, k.wantRoot) << i;
    EXPECT_EQ(s.GetLastPath(), k.wantCur.empty() ? "" : k.wantCur.back()) << i;
  }
}

// A fresh window per run, opened at the object given, the tree state
// carried to the next run; Cancel leaves the object alone.
TEST_F(TreeSelect, TreeSelectRemembersBetweenRuns) {
  TK_UDTreeSelect s;
  s.ShowToolBar = true;
  TK_FormSelectUDB* first = nullptr;
  WhenModal([&] {
    first = OpenSelectForm();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, K_SelectUDBForm());
    EXPECT_FALSE(first->ToolBar1->isHidden());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("First"));
    EXPECT_EQ(CurName(first), "A2");
    ClickNode(first->VTreeFrame, "B");
    QTest::mouseClick(first->BtOK, Qt::LeftButton);
  });
  TN_UDBase* obj = a2;
  ASSERT_TRUE(s.SelectUDObj(obj, root, nullptr, "First"));
  EXPECT_EQ(obj, b);
  EXPECT_EQ(s.SelectedObj, b);
  EXPECT_EQ(s.GetLastPath(), "B");
  EXPECT_EQ(s.History[0], "B");
  ProcessDeferredDeletes();  // the window freed itself
  WhenModal([&] {
    TK_FormSelectUDB* f = OpenSelectForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CurName(f), "B");
    EXPECT_NE(Item(f->VTreeFrame, "A\\A2"), nullptr);  // shown before: still expanded
    QTest::mouseClick(f->BtCancel, Qt::LeftButton);
  });
  EXPECT_FALSE(s.SelectUDObj(obj, root, nullptr, ""));
  EXPECT_EQ(obj, b);
}

// The object list frame: one entry per object, newest first, at most 20;
// paths that no longer resolve drop out; a path that does not resolve
// shows "?"; "..." chooses through the selection window.
TEST_F(TreeSelect, FrameUDListKeepsRecentChoices) {
  TK_FrameUDList fr;
  fr.SetRootUDObj(root);
  std::vector<TN_UDBase*> told;
  fr.OnSelect = [&](QObject*, TN_UDBase* o) { told.push_back(o); };
  fr.AddUDObjToTop(a1, a);
  fr.AddUDObjToTop(b, root);
  fr.AddUDObjToTop(a1, a);
  EXPECT_EQ(Lines(fr.PathList), (std::vector<std::string>{"A\\A1", "B"}));
  EXPECT_EQ(Items(fr.CmB), (std::vector<std::string>{"A1", "B"}));
  EXPECT_EQ(fr.CmB->currentIndex(), 0);
  EXPECT_EQ(told, (std::vector<TN_UDBase*>{a1, b, a1}));
  EXPECT_EQ(fr.PrevSelectedUDObj, b);

  // 21 further objects: the latest 20 stay
  std::vector<TN_UDBase*> many;
  for (int i = 0; i < 21; ++i) many.push_back(Add(root, "N" + std::to_string(i)));
  for (TN_UDBase* o : many) fr.AddUDObjToTop(o, root);
  ASSERT_EQ(fr.PathList.Count(), 20);
  EXPECT_EQ(fr.PathList[0], "N20");
  EXPECT_EQ(fr.PathList[19], "N1");
  EXPECT_EQ(fr.CmB->count(), 20);

  // a deleted object's path drops out silently
  root->DeleteOneChild(many[20]);
  fr.InitByPathIndex(-1);
  EXPECT_EQ(fr.PathList[0], "N19");
  EXPECT_EQ(fr.SelectedUDObj, many[19]);
  EXPECT_EQ(fr.PathList.Count(), 19);

  // a path that does not resolve
  fr.PathList.Insert(0, "No\\Such");
  fr.InitByPathIndex(0);
  EXPECT_EQ(fr.SelectedUDObj, nullptr);
  EXPECT_EQ(fr.CmB->currentText(), QStringLiteral("?"));

  // an object outside the root
  TN_UDBase* stray = new TN_UDBase;
  stray->RefCounter = 1;
  stray->ObjName = "Stray";
  EXPECT_THROW(fr.GetRootPathToObj(stray), p3::Exception);
  TN_UDBase::ReleaseRef(stray);

  // "..." with the frame's filter
  fr.UDFilter.AddItem(new RefuseName("C"));
  fr.DialogCaption = "Choose";
  WhenModal([] {
    TK_FormSelectUDB* f = OpenSelectForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Choose"));
    ClickNode(f->VTreeFrame, "C");
    EXPECT_FALSE(f->BtOK->isEnabled());
    ClickNode(f->VTreeFrame, "A\\A2");
    QTest::mouseClick(f->BtOK, Qt::LeftButton);
  });
  told.clear();
  fr.SelectUDObj->trigger();
  EXPECT_EQ(fr.SelectedUDObj, a2);
  EXPECT_EQ(fr.SelectedParent, a);
  EXPECT_EQ(fr.PathList[0], "A\\A2");
  EXPECT_EQ(fr.CmB->itemText(0), QStringLiteral("A2"));
  EXPECT_EQ(told, (std::vector<TN_UDBase*>{a2}));
  ProcessDeferredDeletes();
}

// The frame's root: the object at the root path, else the current archive,
// else the global root for "@:" and the archives root otherwise.
TEST_F(TreeSelect, FrameUDListRoot) {
  TN_UDBase* archs = Add(root, "Archives");
  TN_UDBase* arch = Add(archs, "Arch");
  K_MainRootObj = root;
  struct Case {
    std::string rootPath;
    TN_UDBase* cur;
    TN_UDBase* want;
  };
  const std::vector<Case> cases = {
      {"A", arch, a}, {"Nope", arch, arch}, {"@:", arch, arch}, {"@:", nullptr, root}, {"Nope", nullptr, archs},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    K_CurArchive = cases[i].cur;
    K_ArchsRootObj = archs;
    TK_FrameUDList fr;
    fr.RootPath = cases[i].rootPath;
    EXPECT_EQ(fr.RootUDObj(), cases[i].want) << i;
  }
  K_CurArchive = nullptr;
  K_ArchsRootObj = nullptr;
  K_MainRootObj = nullptr;
}

// Enter gives the current node's path, Esc nothing.
TEST_F(TreeSelect, GetUObjPathEnterAndEsc) {
  for (const auto& [key, want] : std::vector<std::pair<Qt::Key, std::string>>{{Qt::Key_Return, "A\\A2"},
                                                                              {Qt::Key_Escape, ""}}) {
    WhenModal([key = key] {
      auto* f = qobject_cast<TN_GetUObjForm*>(QApplication::activeModalWidget());
      ASSERT_NE(f, nullptr);
      QTest::keyClick(f->VTreeFrame->TreeView, key);
    });
    EXPECT_EQ(N_GetUObjPath(root, "A\\A2", nullptr), want);
    ProcessDeferredDeletes();
  }
  // a double click chooses
  WhenModal([] {
    auto* f = qobject_cast<TN_GetUObjForm*>(QApplication::activeModalWidget());
    ASSERT_NE(f, nullptr);
    ClickNode(f->VTreeFrame, "C", true);
  });
  EXPECT_EQ(N_GetUObjPath(root, "", nullptr), "C");
  // Enter with no node current does not close
  WhenModal([] {
    auto* f = qobject_cast<TN_GetUObjForm*>(QApplication::activeModalWidget());
    ASSERT_NE(f, nullptr);
    QTest::keyClick(f->VTreeFrame->TreeView, Qt::Key_Return);
    EXPECT_TRUE(f->isVisible());
    QTest::keyClick(f->VTreeFrame->TreeView, Qt::Key_Escape);
  });
  EXPECT_EQ(N_GetUObjPath(root, "", nullptr), "");
}

// Typed paths, the last active tree frame and the menu form's popup.
TEST_F(TreeSelect, UObj2FrameTypedPathsAndTheLastTreeFrame) {
  N_CreateStartupForms();
  {
    TN_UObj2Frame fr;
    fr.RootUObj = root;
    struct Case {
      std::string text;
      TN_UDBase* obj;
      TN_UDBase* parent;
      std::string shown;
    };
    const std::vector<Case> cases = {
        {"A\\A2", a2, a, "A\\A2"}, {"A\\Nope", nullptr, nullptr, "?"}, {"B", b, root, "B"}, {"", nullptr, nullptr, ""}};
    for (size_t i = 0; i < cases.size(); ++i) {
      fr.mb->setEditText(QString::fromStdString(cases[i].text));
      QTest::keyClick(fr.mb->lineEdit(), Qt::Key_Return);
      EXPECT_EQ(fr.UObj, cases[i].obj) << i;
      EXPECT_EQ(fr.ParentUObj, cases[i].parent) << i;
      EXPECT_EQ(fr.mb->currentText().toStdString(), cases[i].shown) << i;
    }
    EXPECT_EQ(Items(fr.mb), (std::vector<std::string>{"B", "A\\Nope", "A\\A2"}));

    // no last tree frame: nothing
    fr.UObj = a1;
    N_LastActiveVTreeFrame = nullptr;
    fr.aSetToVtree->trigger();
    EXPECT_EQ(fr.UObj, a1);
    {
      TN_VTreeFrame tf;
      RecordingStatusBar bar;
      tf.StatusBar = &bar;
      tf.RebuildVTree(root);
      N_LastActiveVTreeFrame = &tf;
      fr.aSetToVtree->trigger();  // nothing selected
      EXPECT_EQ(fr.UObj, a1);
      EXPECT_EQ(bar.text, "No Selected UObj!");
      TN_VNode* n = nullptr;
      tf.VTree->FindVNodeByPath(n, "B\\B1");
      ASSERT_NE(n, nullptr);
      tf.VTree->SetCurVNode(n);
      fr.aSetToVtree->trigger();
      EXPECT_EQ(fr.UObj->ObjName.str(), "B1");
      EXPECT_EQ(fr.ParentUObj, b);
      EXPECT_EQ(fr.mb->currentText(), QStringLiteral("B\\B1"));
      EXPECT_EQ(fr.mb->itemText(0), QStringLiteral("B\\B1"));
    }
    EXPECT_EQ(N_LastActiveVTreeFrame, nullptr);  // the frame went

    // the popup: this frame becomes the menu's target; no object menu yet
    fr.ShowPopupMenu(QPoint(10, 10));
    EXPECT_EQ(N_MenuForm->CurUObj2Frame, &fr);
    EXPECT_FALSE(N_MenuForm->miShowUObjMenu->isVisible());
    N_MenuForm->UObj2PopupMenu->hide();
    // "Select UObj in dialog" from the menu acts on this frame
    WhenModal([] {
      TK_FormSelectUDB* f = OpenSelectForm();
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(CurName(f), "B1");
      ClickNode(f->VTreeFrame, "C");
      QTest::mouseClick(f->BtOK, Qt::LeftButton);
    });
    N_MenuForm->miSelectUObj->trigger();
    EXPECT_EQ(fr.UObj, c);
    EXPECT_EQ(fr.mb->currentText(), QStringLiteral("C"));
  }
  EXPECT_EQ(N_MenuForm->CurUObj2Frame, nullptr);
  K_FreeSelectUDBForm();
  N_FreeStartupForms();
}
