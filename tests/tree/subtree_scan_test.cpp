// Walks over graphs with cycles and shared objects, markers, the parents and
// references walker, and object filters.
#include <gtest/gtest.h>

#include "shared_fixture.h"
#include "tree/memory_blocks.h"

namespace {
// R -> A, B; A -> C; B -> C (shared, owned by A); C -> A (a cycle).
struct Graph : TreeTest {
  // R hangs under no entry, so TearDown frees it by hand. The other three are plain pointers into
  // the tree and stay valid while an entry holds them.
  TN_UDBase *R, *A, *B, *C;
  void SetUp() override {
    // The base set-up starts the tree and its heap check, so it has to run before the first node
    // is made.
    TreeTest::SetUp();
    R = NewObj("R");
    A = R->AddOneChild(NewObj("A"));
    B = R->AddOneChild(NewObj("B"));
    C = A->AddOneChild(NewObj("C"));
    B->AddOneChild(C);
    C->AddOneChild(A);
  }
  // C's entry back to A would keep A and C referencing each other after R is gone. It is cut
  // first, then R is freed, and the base's heap check comes last.
  void TearDown() override {
    C->ClearChilds();  // break the cycle
    FreeRoot(R);
    K_UDScanFlags = K_udsfDefault;
    TreeTest::TearDown();
  }
};

struct Trace {
  std::string text;
  // Calls are counted from 0, so -1 matches none of them and the walk gets 0 throughout.
  int answerAt = -1;  // index of the call that answers `answer`
  int answer = 0;
  int calls = 0;
};

// Appends one "parent>child@level" item per call, with "-" for an entry without object, so a whole
// walk compares as one string.
int TraceFunc(void* data, TN_UDBase* parent, p3::HObj<TN_UDBase>& child, const std::string&, int level, int) {
  auto* t = static_cast<Trace*>(data);
  if (!t->text.empty()) t->text += ' ';
  t->text += parent->ObjName.str() + ">" + (child ? child->ObjName.str() : std::string("-")) + "@" +
             std::to_string(level);
  // The count is compared before it grows: answerAt 1 picks the second call.
  return t->calls++ == t->answerAt ? t->answer : 0;
}
}  // namespace

TEST_F(Graph, ScanFlagsTable) {
  R->InsEmptyEntries(-1, 1);
  // By default an object already on the current path is not reported. Below R>A>C the entry back
  // to A is left out, but below R>B>C it appears as C>A@3, since A is no ancestor there. With the
  // visited list C is not entered a second time, so C>A@3 goes too.
  struct { uint16_t flags; bool visited; const char* expect; } rows[] = {
      {K_udsfDefault, false, "R>A@1 A>C@2 R>B@1 B>C@2 C>A@3"},
      {K_udsfDefault | K_udsfAncestorsToo, false, "R>A@1 A>C@2 C>A@3 R>B@1 B>C@2 C>A@3 A>C@4"},
      {K_udsfDefault, true, "R>A@1 A>C@2 R>B@1 B>C@2"},
      {K_udsfOwnedOnly, false, "R>A@1 A>C@2 R>B@1"},
      {K_udsfSkipOwned, false, ""},
      {K_udsfSkipForeign, false, "R>A@1 A>C@2 R>B@1"},
      {K_udsfEmptyEntries, false, "R>A@1 A>C@2 R>B@1 B>C@2 C>A@3 R>-@1"},
      {K_udsfNoForeignDescent, false, "R>A@1 A>C@2 R>B@1 B>C@2"},
      {K_udsfNoOwnedDescent, false, "R>A@1 R>B@1"},
  };
  for (auto& r : rows) {
    K_UDScanFlags = r.flags;
    if (r.visited) K_UDStartVisitedList();
    Trace t;
    EXPECT_TRUE(R->ScanSubTree(0, &TraceFunc, &t));
    if (r.visited) K_UDFreeVisitedList();
    EXPECT_EQ(t.text, r.expect) << std::hex << r.flags << " visited " << r.visited;
    // A finished walk must leave its scan mark on none of the nodes, whatever the flags.
    for (TN_UDBase* o : {R, A, B, C}) EXPECT_EQ(o->ClassFlags & K_MarkScanNodeBit, 0u);
  }
}

// Answer 2 ends the walk with true and 3 ends it with false. Answer 1 skips what lies below the
// child: given at R>A, it drops A>C@2 and the walk continues at R>B.
TEST_F(Graph, CallbackAnswersStopTheWalk) {
  struct { int at, answer; bool result; const char* expect; } rows[] = {
      {1, 2, true, "R>A@1 A>C@2"},
      {1, 3, false, "R>A@1 A>C@2"},
      {0, 1, true, "R>A@1 R>B@1 B>C@2 C>A@3"},
      {0, 7, true, "R>A@1 R>B@1 B>C@2 C>A@3"},  // unknown answers go on without descending
  };
  for (auto& r : rows) {
    Trace t;
    t.answerAt = r.at;
    t.answer = r.answer;
    EXPECT_EQ(R->ScanSubTree(0, &TraceFunc, &t), r.result);
    EXPECT_EQ(t.text, r.expect) << r.answer;
  }
}

TEST_F(Graph, CallbackMayReplaceTheChildItSees) {
  TN_UDBase* D = NewObj("D");
  auto swap = [](void* data, TN_UDBase*, p3::HObj<TN_UDBase>& child, const std::string&, int, int) {
    auto* d = static_cast<TN_UDBase*>(data);
    if (child && child->ObjName.view() == "B") {
      // The callback moves the reference counts itself: D gains the entry's reference and B loses
      // its single one. B therefore ends at 0 but still exists.
      ++d->RefCounter;
      --child->RefCounter;
      child = d;
    }
    return 1;
  };
  R->ScanSubTree(0, swap, D);
  EXPECT_EQ(R->DirChild(1), D);
  EXPECT_EQ(B->RefCounter, 0);
  // R no longer leads to B, so TearDown would not free it. C survives this because A still holds
  // it.
  FreeRoot(B);
}

TEST_F(Graph, ParentsAndReferences) {
  A->InsOneChild(0, nullptr);  // C moves to entry 1 of A
  // Stale markers, set so that the checks below can show the scan resets them.
  R->SetMarker(9);
  C->SetMarker(4);
  TK_ScanUDSubTree s;
  s.ScanForParents(R, C);
  ASSERT_EQ(s.Parents.size(), 2u);
  EXPECT_EQ(s.Parents[0], A);
  EXPECT_EQ(s.Parents[1], B);
  ASSERT_EQ(s.EntryTexts[0].size(), 1u);
  EXPECT_EQ(s.EntryTexts[0][0].Text, "\\%1");
  EXPECT_EQ(s.EntryTexts[0][0].Child, C);
  EXPECT_EQ(s.EntryTexts[1][0].Text, "\\%0");
  EXPECT_EQ(R->GetMarker(), 0);  // markers of the sub-tree reset
  EXPECT_EQ(C->GetMarker(), 0);
  EXPECT_EQ(K_UDScanFlags, K_udsfDefault);
  EXPECT_FALSE(K_UDVisitedListActive());
  // entries without object
  s.ScanForParents(R, nullptr);
  // A null target finds the entries without object, here entry 0 of A. The results of the former
  // scan are replaced, not added to.
  ASSERT_EQ(s.Parents.size(), 1u);
  EXPECT_EQ(s.Parents[0], A);
  EXPECT_EQ(s.EntryTexts[0][0].Text, "\\%0");

  // Three references with two different paths: RefPaths keeps two, while EntryTexts lists all
  // three entries. They follow C in B, so the last one is entry 3.
  for (const char* path : {"@:\\x", "@:\\y", "@:\\x"}) {
    auto* ref = new TK_UDRef;
    ref->RefPath = p3::HString(path);
    B->PutDirChildSafe(B->DirLength(), ref);
  }
  s.ScanForRefs(R);
  ASSERT_EQ(s.RefPaths.size(), 2u);
  EXPECT_EQ(s.RefPaths[0], "@:\\x");
  EXPECT_EQ(s.RefNodes.size(), 2u);
  ASSERT_EQ(s.Parents.size(), 1u);
  EXPECT_EQ(s.Parents[0], B);
  EXPECT_EQ(s.EntryTexts[0].size(), 3u);
  EXPECT_EQ(s.EntryTexts[0][2].Text, "\\%3");
}

TEST_F(Graph, LogicalSubTreeBase) {
  EXPECT_EQ(R->CountSubTreeRefs(C), 0);  // the base has no logical sub-tree
  EXPECT_EQ(R->CloneSubTree(0), R);
  // Depth 0 gave R itself, but this is a new object outside the tree and needs its own release.
  TN_UDBase* copy = R->CloneSubTree(1);
  EXPECT_EQ(copy->ObjName.view(), "R");
  EXPECT_EQ(copy->DirLength(), 0);  // the base accepts no logical child
  FreeRoot(copy);
  TN_DirEntryPar e;
  EXPECT_TRUE(R->GetSubTreeDE(1, e));
  EXPECT_EQ(e.Child, B);
  EXPECT_FALSE(R->GetSubTreeDE(2, e));
  // A failed call clears the child instead of leaving B from the call before.
  EXPECT_EQ(e.Child, nullptr);
  EXPECT_FALSE(R->DeleteSubTreeChilds());  // the children refuse
}

TEST_F(TreeTest, MarkersOnAChain) {
  TN_UDBase* a = NewObj("a");
  TN_UDBase* b = a->AddOneChild(NewObj("b"));
  TN_UDBase* c = b->AddOneChild(NewObj("c"));
  auto marks = [&] {
    return std::to_string(a->GetMarker()) + std::to_string(b->GetMarker()) + std::to_string(c->GetMarker());
  };
  struct { int mode, depth; const char* expect; } rows[] = {
      {1, -1, "123"}, {-1, -1, "111"}, {0, -1, "222"}, {5, 1, "563"}, {0, 0, "663"},
  };
  // The rows depend on their order. Mode 5 with depth 1 gives a 5 and b 6, and c is set to 3 by
  // hand. The last row does not unmark: mode 0 adds 1 and depth 0 stops at a, so 563 becomes 663.
  for (auto& r : rows) {
    if (r.mode != 0) a->UnMarkSubTree();
    if (r.mode == 0 && r.depth < 0) a->MarkSubTree(-1);
    a->MarkSubTree(r.mode, r.depth);
    if (r.mode == 5) c->SetMarker(3);
    EXPECT_EQ(marks(), r.expect) << r.mode << " " << r.depth;
  }
  // an entry that stops marking below it
  a->UnMarkSubTree();
  // The flag sits on a's entry for b: b itself still gets 2, but c below it stays 0.
  a->PutDEField(0, K_fpDENotMarkSubTree, K_DEFieldFlags);
  a->MarkSubTree(1);
  EXPECT_EQ(marks(), "120");
  a->UnMarkSubTree(1);
  EXPECT_EQ(marks(), "000");
  // marker arrays
  EXPECT_EQ(a->GetMarker(5), 0);
  a->SetMarker(2);
  a->SetMarker(7, 5);
  EXPECT_EQ(a->GetMarker(5), 7);
  EXPECT_EQ(a->GetMarker(), 0);  // the plain value is gone
  EXPECT_NE(a->ClassFlags & K_MarkerArrayBit, 0u);
  // Mode 0 adds 1 at index 5 as well: a goes from 7 to 8, and c, which had no marker there, gets
  // 1.
  a->MarkSubTree(0, -1, 5);
  EXPECT_EQ(a->GetMarker(5), 8);
  EXPECT_EQ(c->GetMarker(5), 1);
  // Setting a plain marker drops the whole array, so index 5 reads 0 again.
  a->SetMarker(4);
  EXPECT_EQ(a->GetMarker(5), 0);
  EXPECT_EQ(a->ClassFlags & K_MarkerArrayBit, 0u);
  FreeRoot(a);
}

// The rows agree with a left-to-right evaluation that starts at false: code 0 is "and", 1 "or", 2
// "and not", 3 "or not". For class 2, {1, 1, 2} gives true and {2, 2, 2} then turns it to false. A
// filter without items passes the object.
TEST_F(TreeTest, FilterTable) {
  struct Item { uint8_t code; int first, last; };
  struct Row { std::vector<Item> items; int classCode; bool pass; };
  const Row rows[] = {
      {{}, 1, true},
      {{{0, 1, 1}}, 1, false},
      {{{1, 1, 1}}, 1, true},
      {{{1, 1, 1}}, 2, false},
      {{{1, 1, 1}, {0, 2, 2}}, 1, false},
      {{{1, 1, 2}, {2, 2, 2}}, 2, false},
      {{{1, 1, 2}, {2, 2, 2}}, 1, true},
      {{{3, 2, 2}}, 1, true},
      {{{3, 2, 2}}, 2, false},
      {{{1, 1, 1}, {1, 2, 2}}, 2, true},
      {{{1, 1, 1}, {3, 1, 1}}, 2, true},
      {{{1, 0, 0}}, -1, true},  // no object counts as class 0
      {{{9, 1, 1}, {1, 2, 0}}, 2, true},
  };
  for (const Row& r : rows) {
    TK_UDFilter f;
    // The filter takes over the items, so the test does not delete them.
    for (const Item& it : r.items) f.AddItem(new TK_UDFilterClassSect(it.code, it.first, it.last));
    TN_UDBase* o = r.classCode < 0 ? nullptr : (r.classCode == 2 ? new TN_UDMem : new TN_UDBase);
    EXPECT_EQ(f.Check(o), r.pass) << r.items.size() << " items, class " << r.classCode;
    if (o) FreeRoot(o);
  }
  EXPECT_TRUE(TK_UDFilter::Check(nullptr, nullptr));
  TK_UDFilter f;
  for (int i = 0; i < 4; ++i) f.AddItem(new TK_UDFilterClassSect(1, i));
  // Removes two items from index 1 on. Of the items 0, 1, 2, 3 the first and last remain, so index
  // 1 now holds 3.
  f.DeleteItems(1, 2);
  ASSERT_EQ(f.Count(), 2);
  EXPECT_EQ(static_cast<TK_UDFilterClassSect*>(f.Item(1))->First, 3);
  // Without a count, everything from the index to the end goes.
  f.DeleteItems(0);
  EXPECT_EQ(f.Count(), 0);
}
