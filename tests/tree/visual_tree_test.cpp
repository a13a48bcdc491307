// Visual trees over a recording tree-view control: lazy building, shared and
// cyclic objects, sorted placement, marks and announcements, paths, moves,
// update nesting, and the state saved and restored across a reload.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "base/binary_buffer.h"
#include "base/hooks.h"
#include "base/timers.h"
#include "hooks_scope.h"
#include "platform/exceptions.h"
#include "platform/hooks.h"
#include "platform/messages.h"
#include "shared_fixture.h"
#include "tree/binary_archive.h"
#include "tree/visual_tree.h"
#include "tree/view_updates.h"
#include "tree_view_fake.h"
#include "tree/hooks.h"

namespace {

struct VTreeTest : TreeTest {
  FakeTreeView tv;
  TN_VTree* tree = nullptr;
  TN_UDBase* root = nullptr;
  std::vector<std::pair<std::string, int>> events;

  void SetUp() override {
    TreeTest::SetUp();
    root = NewObj("root");
    root->RefCounter = 1;  // held by the test
    K_MainRootObj = root;  // saved states name their roots from here
  }
  void TearDown() override {
    TN_VTree::Delete(tree);
    tree = nullptr;
    TN_UDBase::ReleaseRef(root);
    TreeTest::TearDown();
  }
  TN_VTree* Make(uint16_t mode = 0, int maxLevel = 0, TN_UDBase* r = nullptr) {
    tree = TN_VTree::Create(&tv, nullptr, 0, maxLevel, mode, r ? r : root);
    tree->OnFreed = [this] { tree = nullptr; };
    tree->OnStateChange = [this](TN_VNode* n, int code) {
      events.emplace_back(n ? n->VNUDObj->ObjName.str() : "-", code);
    };
    return tree;
  }
  static TN_UDBase* Add(TN_UDBase* parent, const std::string& name) { return parent->AddOneChild(NewObj(name)); }
  // The first node of the path (name mode 0) after expanding the way to it.
  TN_VNode* Node(const std::string& path) {
    TN_VNode* n = nullptr;
    tree->FindVNodeByPath(n, path);
    return n;
  }
  static int ChainLength(const TN_UDBase* obj) {
    int k = 0;
    for (auto* n = static_cast<TN_VNode*>(obj->FirstVNode); n; n = n->NextOfObj) ++k;
    return k;
  }
};

}  // namespace

TEST_F(VTreeTest, TopLevelBuiltAtOnceChildrenOnExpand) {
  TN_UDBase* a = Add(root, "a");
  Add(a, "x");
  Add(root, "b");
  Make();
  EXPECT_EQ(tv.Dump(), "a+ b");
  EXPECT_TRUE(tv.readOnly);
  TN_VNode* na = Node("a");
  ASSERT_TRUE(na);
  tree->ExpandVNode(na);
  EXPECT_EQ(tv.Dump(), "a*{x} b");
  EXPECT_EQ(na->State & K_vnsPlaceholder, 0);
  // every structural change ran inside one balanced update
  EXPECT_EQ(tv.begins, tv.ends);
  EXPECT_EQ(tree->UpdateCounter, 0);
  // the entries got VCodes and node counts as their nodes were built
  EXPECT_EQ(a->GetDEField(0, K_DEFieldVNodes), 1);
  EXPECT_NE(a->GetDEField(0, K_DEFieldVCode), 0);
}

TEST_F(VTreeTest, SharedObjectHasOneNodePerHolder) {
  TN_UDBase* d1 = Add(root, "d1");
  TN_UDBase* d2 = Add(root, "d2");
  Probe* x = NewProbe("x");
  d1->AddOneChild(x);
  d2->AddOneChild(x);
  Make();
  tree->ExpandAll(nullptr);
  EXPECT_EQ(tv.Dump(), "d1*{x} d2*{x}");
  EXPECT_EQ(ChainLength(x), 2);
  // what the object's destructor calls removes every node that shows it
  K_UDTreeObserverHooks().DeleteObjVNodes(x);
  EXPECT_EQ(tv.Dump(), "d1* d2*");
  EXPECT_EQ(x->FirstVNode, nullptr);
  EXPECT_EQ(d1->GetDEField(0, K_DEFieldVNodes), 0);
  // the entries rebuild them; releasing the object from both removes both
  d1->AddChildVNodes(0);
  d2->AddChildVNodes(0);
  EXPECT_EQ(tv.Dump(), "d1*{x} d2*{x}");
  const int before = g_probeDestroyed;
  d2->DeleteOneChild(x);
  EXPECT_EQ(tv.Dump(), "d1*{x} d2*");
  d1->DeleteOneChild(x);
  EXPECT_EQ(g_probeDestroyed, before + 1);
  EXPECT_EQ(tv.Dump(), "d1* d2*");
}

TEST_F(VTreeTest, CyclicDataStopsAtTheInnerOccurrence) {
  TN_UDBase* a = Add(root, "A");
  TN_UDBase* b = Add(a, "B");
  b->AddOneChild(a);  // A holds B holds A
  Make();
  tree->ExpandAll(nullptr);
  EXPECT_EQ(tv.Dump(), "A*{B*{A+}}");
  EXPECT_EQ(tv.CountItems(), 4);  // three nodes and the inner placeholder
  TN_VTree::Delete(tree);

  // A root that holds itself two levels down: the top-level node shows no
  // expand button for it (the root's own node is being built).
  Make(0, 0, a);
  EXPECT_EQ(tv.Dump(), "B");
  TN_VTree::Delete(tree);
  b->DeleteOneChild(a);
}

TEST_F(VTreeTest, SortedAndDirectoryPlacement) {
  Add(root, "c");
  Add(root, "a");
  Make(1);  // sort mode 1: by object name
  EXPECT_EQ(tv.Dump(), "a c");
  root->AddOneChildV(NewObj("b"));
  EXPECT_EQ(tv.Dump(), "a b c");
  // an entry marked fixed keeps its directory place: after "a", its
  // predecessor in the directory
  const int k = root->AddOneChild(NewObj("0")) ? root->DirHigh() : -1;
  root->PutDEField(k, int32_t(K_fpDEProtected), K_DEFieldFlags);
  root->AddChildVNodes(k);
  EXPECT_EQ(tv.Dump(), "a b 0 c");
  // descending order through the node's flags, back to directory order
  tree->RootVNode->ReSortChilds(1 | K_vfSortDesc);
  EXPECT_EQ(tv.Dump(), "c b a 0");
  tree->RootVNode->ReSortChilds(0);
  EXPECT_EQ(tv.Dump(), "c a b 0");
}

TEST_F(VTreeTest, MaximumLevelShowsNoExpandButtons) {
  Add(Add(root, "a"), "x");
  Add(root, "b");
  Make(0, 1);
  EXPECT_EQ(tv.Dump(), "a b");
  tree->ExpandVNode(Node("a"));
  EXPECT_EQ(tv.Dump(), "a b");
}

TEST_F(VTreeTest, MarksCurrentSelectedAndTheirAnnouncements) {
  Add(root, "a");
  Add(root, "b");
  Make();
  p3::TStringList l;
  tree->GetMarkedPaths(l);
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l.Objects(0), nullptr);

  TN_VNode* a = Node("a");
  TN_VNode* b = Node("b");
  a->Mark();
  tree->SetCurVNode(a);
  tree->SetSelectedVNode(b);
  tree->SetSelectedVNode(a);
  tree->SetSelectedVNode(a);  // already selected: nothing
  b->ChangeState(0, 1);       // toggle the mark on
  a->ChangeState(-1, 1);
  const std::vector<std::pair<std::string, int>> expect = {{"a", 1}, {"a", 3}, {"b", 4}, {"a", 7}, {"b", 1}, {"a", 0}};
  EXPECT_EQ(events, expect);
  EXPECT_EQ(tv.scrolledTo, FakeTreeView::I(a->TreeNode));
  tree->GetMarkedPaths(l);
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l[0], "b");
  EXPECT_EQ(l[1], "a");
  EXPECT_EQ(l.Objects(1), a);

  // an event handler's own changes are not announced again
  events.clear();
  tree->OnStateChange = [this](TN_VNode* n, int code) {
    events.emplace_back(n ? n->VNUDObj->ObjName.str() : "-", code);
    tree->UnMarkAll();
  };
  a->Mark();
  EXPECT_EQ(events.size(), 1u);
  EXPECT_TRUE(tree->MarkedVNodesList.empty());
}

TEST_F(VTreeTest, NodeTexts) {
  struct Row {
    const char* deName;
    const char* name;
    const char* alias;
    uint16_t vflags;
    int code;
    const char* expect;
  } rows[] = {
      {"", "n", "", 0, 0, "n"},
      {"", "n", "al", 0, 0, "al"},
      {"", "n", "al", K_vfNameAndAlias, 0, "n-> al"},
      {"de", "n", "", 0, 0, "de: n"},
      {"de", "n", "", K_vfNoDEName, 0, "n"},
      {"de", "n", "", K_vfNoName, 7, "de:  Code=7"},
      {"", "n", "", 0, -3, "n Code=-3"},
  };
  for (const Row& r : rows) {
    TN_UDBase* o = Add(root, r.name);
    o->ObjAliase = p3::HString(r.alias);
    const int k = root->DirHigh();
    root->PutDEName(k, r.deName);
    root->PutDEField(k, r.code, K_DEFieldCode);
    Make(r.vflags);
    EXPECT_EQ(tv.ItemText(tv.FirstChild(nullptr)), r.expect) << r.expect;
    TN_VTree::Delete(tree);
    root->ClearChilds();
  }
  // long texts are cut at 75 characters
  Add(root, std::string(80, 'x'));
  Make();
  EXPECT_EQ(tv.ItemText(tv.FirstChild(nullptr)), std::string(75, 'x') + " ...");
}

TEST_F(VTreeTest, PathsQuoteNamesWithBlanks) {
  TN_UDBase* ab = Add(root, "a b");
  Add(ab, "c");
  Make();
  TN_VNode* n = nullptr;
  EXPECT_GT(tree->FindVNodeByPath(n, "\"a b\"\\c"), 0);
  ASSERT_TRUE(n);
  EXPECT_EQ(tree->GetPath(n), "\"a b\"\\c");
  std::string dir;
  n->GetDirPath(0, dir);
  EXPECT_EQ(dir, "\"a b\"\\c\\");
  // a walk that leaves the tree answers negative and the deepest node
  EXPECT_LT(tree->FindVNodeByPath(n, "\"a b\"\\zz"), 0);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->VNUDObj, ab);
}

TEST_F(VTreeTest, MoveCurNodeKeepsMarksAndExpandedNodes) {
  Add(Add(root, "a"), "x");
  Add(root, "b");
  Add(root, "c");
  Make();
  tree->ExpandVNode(Node("a"));
  Node("c")->Mark();
  tree->SetCurVNode(Node("b"));
  tree->MoveCurNode(+1);
  EXPECT_EQ(root->DirChild(1)->ObjName.str(), "c");
  EXPECT_EQ(root->DirChild(2)->ObjName.str(), "b");
  EXPECT_EQ(tv.Dump(), "a*{x} c b");
  ASSERT_TRUE(tree->GetCurVNode());
  EXPECT_EQ(tree->GetCurVNode()->VNUDObj->ObjName.str(), "b");
  p3::TStringList m;
  tree->GetMarkedPaths(m);
  // the current node was marked by the restore, as a restored current one is
  EXPECT_EQ(m.Text(), "c\r\nb\r\nb\r\n");
  tree->MoveCurNode(+1);  // past the end: nothing moves
  EXPECT_EQ(root->DirChild(2)->ObjName.str(), "b");
  tree->MoveCurNode(-2);
  EXPECT_EQ(root->DirChild(0)->ObjName.str(), "b");
  EXPECT_EQ(tv.Dump(), "b a*{x} c");
}

TEST_F(VTreeTest, UpdateModeNestsAndChecksTheCounter) {
  Make();
  const int b0 = tv.begins, e0 = tv.ends;
  K_TreeViewsUpdateModeSet();
  K_TreeViewsUpdateModeSet();
  EXPECT_EQ(tv.begins, b0 + 1);
  K_TreeViewsUpdateModeClear(false);
  EXPECT_EQ(tv.ends, e0);
  K_TreeViewsUpdateModeClear(false);
  EXPECT_EQ(tv.ends, e0 + 1);
  K_TreeViewsUpdateModeClear(false);  // a surplus end is ignored
  EXPECT_EQ(tv.ends, e0 + 1);

  std::vector<std::string> lines;
  p3test::HooksScope prev(p3::SetMessageLogHooks,
                          p3::TMessageLogHooks{[&](const std::string& l) { lines.push_back(l); }});
  tree->ChangeUpdateMode(true);
  tree->ChangeUpdateMode(true);
  EXPECT_THROW(tree->ChangeUpdateMode(false, true), p3::EAssertionFailed);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Wrong TreeView update counter 1"), std::string::npos);
  tree->ChangeUpdateMode(false, true);
  EXPECT_EQ(tv.ends, e0 + 2);
}

TEST_F(VTreeTest, RebuildInTheSameClockTick) {
  TN_UDBase* a = Add(root, "a");
  Add(a, "x");
  Make();
  tree->ExpandVNode(Node("a"));
  // a frozen clock: the stamps still increase, so the rebuild ends
  {
    p3test::HooksScope frozen(N_SetCPUCounterHooks, TN_CPUCounterHooks{[]() -> uint64_t { return 5; }});
    // the node before the rebuild carries a mark a new node would not have
    // (its address cannot tell: a freed node's memory may serve the new one)
    Node("a")->ChangeState(1, K_vnsUserMark1);
    a->ObjName = "a2";
    TN_UDBase::RebuildVNodes(a, 1);
    EXPECT_EQ(tv.Dump(), "a2*{x}");
    TN_UDBase::RebuildVNodes(a, 0);
  }
  EXPECT_EQ(tv.Dump(), "a2+");  // rebuilt: children again behind a placeholder
  EXPECT_EQ(ChainLength(a), 1);
  EXPECT_EQ(static_cast<TN_VNode*>(a->FirstVNode)->State & K_vnsUserMark1, 0);
  // user marks cleared by mode < 0
  auto* n = static_cast<TN_VNode*>(a->FirstVNode);
  n->ChangeState(1, K_vnsUserMark1 | K_vnsUserMark2);
  EXPECT_EQ(n->State & 0x60, 0x60);
  TN_UDBase::RebuildVNodes(a, -1);
  EXPECT_EQ(n->State & 0x60, 0);
}

TEST_F(VTreeTest, RootDestroyedFreesTheTree) {
  TN_UDBase* r = Add(root, "r");
  Add(r, "x");
  Make(0, 0, r);
  const auto& list = K_TreeViewsList();
  ASSERT_NE(std::find(list.begin(), list.end(), static_cast<TK_VTreeIntf*>(tree)), list.end());
  TK_VTreeIntf* was = tree;
  root->DeleteOneChild(r);
  EXPECT_EQ(tree, nullptr);
  EXPECT_EQ(std::find(list.begin(), list.end(), was), list.end());
  EXPECT_EQ(tv.CountItems(), 0);
}

TEST_F(VTreeTest, PermanentHighlights) {
  TN_UDBase* a = Add(root, "a");
  TN_UDBase* x = Add(a, "x");
  Make();
  tree->TogglePMarks();  // nothing marked: nothing
  EXPECT_EQ(a->ClassFlags & K_HighlightBit, 0u);
  Node("a")->Mark();
  Node("a\\x")->Mark();
  tree->TogglePMarks();
  EXPECT_NE(a->ClassFlags & K_HighlightBit, 0u);
  EXPECT_NE(x->ClassFlags & K_HighlightBit, 0u);
  tree->ClearPMarks();
  EXPECT_EQ(a->ClassFlags & (K_HighlightBit | K_MarkScanNodeBit), 0u);
  EXPECT_EQ(x->ClassFlags & (K_HighlightBit | K_MarkScanNodeBit), 0u);
}

TEST_F(VTreeTest, StateSurvivesAReload) {
  TN_UDBase* top = Add(root, "top");
  for (const char* n : {"a", "b", "c"}) Add(Add(top, n), std::string(n) + "1");
  Add(top->DirChild(1)->DirChild(0), "deep");
  Make(0, 0, top);
  tree->ExpandVNode(Node("a"));
  tree->ExpandVNode(Node("b"));
  tree->ExpandVNode(Node("b\\b1"));
  Node("a\\a1")->Mark();
  Node("c")->Mark();
  tree->SetCurVNode(Node("b\\b1\\deep"));
  tv.SetTopItem(Node("b")->TreeNode);
  TK_VTIArray info;
  K_SaveTreeViewsInfo(info);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].RootPath, "top");
  EXPECT_EQ(info[0].Marked.Text(), "a\\a1\r\nc\r\nb\\b1\\deep\r\n");
  EXPECT_EQ(info[0].Expanded.Text(), "a\r\nb\\b1\r\nb\r\n");

  // reload: the same contents as new objects
  TN_SerialBuf buf;
  K_SaveTreeToSBuf(top, buf, true);
  top->ClearChilds();
  EXPECT_EQ(tv.Dump(), "");
  TN_UDBase* target = top;
  ASSERT_TRUE(K_LoadTreeFromSBuf(target, buf, true));
  K_RestoreTreeViewsInfo(info);
  K_FreeTreeViewsInfo(info);
  EXPECT_EQ(tv.Dump(), "a*{a1} b*{b1*{deep}} c+");
  p3::TStringList m, e;
  std::string rp;
  tree->SaveState(m, e, rp);
  EXPECT_EQ(m.Text(), "a\\a1\r\nc\r\nb\\b1\\deep\r\nb\\b1\\deep\r\n");  // the current node came back marked
  EXPECT_EQ(e.Text(), "a\r\nb\\b1\r\nb\r\n");
  EXPECT_EQ(rp, "top");
}
