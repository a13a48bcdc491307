// Paths: entry tokens built and walked back, quoting of names, "..", "!",
// selectors, cursors, forced paths and reference nodes.
#include <gtest/gtest.h>

#include <vector>

#include "shared_fixture.h"
#include "tree/memory_blocks.h"
#include "tree/hooks.h"
#include "hooks_scope.h"

namespace {
struct PathTree : TreeTest {
  TN_UDBase *R, *a, *b, *a2, *deep, *empty, *hash;
  TN_UDMem* m;
  void SetUp() override {
    TreeTest::SetUp();
    R = NewObj("GRoot");
    K_MainRootObj = R;
    K_UDCursorSetRootByPath(R, "@:");
    a = R->AddOneChild(NewObj("a"));
    R->PutDEName(0, "ea");
    b = R->AddOneChild(NewObj("b"));
    R->PutDEField(1, 5, K_DEFieldCode);
    a2 = R->AddOneChild(NewObj("a"));
    R->PutDEName(2, "second");
    m = new TN_UDMem;
    m->ObjName = "m";
    R->AddOneChild(m);
    empty = R->AddOneChild(NewObj(""));
    hash = R->AddOneChild(NewObj("x#y"));
    deep = a->AddOneChild(NewObj("deep"));
  }
  void TearDown() override {
    FreeRoot(R);
    TreeTest::TearDown();
  }
  std::string Tok(int i) { return K_BuildEntryPathToken(R->GetDirEntry(i)); }
};
}  // namespace

TEST_F(PathTree, EntryTokensUnderPathModes) {
  struct { uint32_t flags; int index; const char* token; } rows[] = {
      {0, 0, "a|ea"}, {0, 1, "b#5"}, {0, 2, "a|second"}, {0, 3, "m"}, {0, 4, "%4"}, {0, 5, "x#y|"},
      {K_fpObjPathNoSelector, 0, "a"}, {K_fpObjPathNoSelector, 1, "b"}, {K_fpObjPathNoSelector, 5, "x#y|"},
      {K_fpObjPathNoName, 0, "|ea"}, {K_fpObjPathNoName, 3, "%3"}, {K_fpObjPathNoName, 1, "#5"},
      {K_fpObjPathFirstOnly, 2, "|second"}, {K_fpObjPathFirstOnly, 0, "a|ea"},
      {K_fpObjPathNoSelector, 2, "%2"},  // the name alone would lead to the first "a"
  };
  for (auto& r : rows) {
    R->ObjFlags = r.flags;
    EXPECT_EQ(Tok(r.index), r.token) << std::hex << r.flags << " " << r.index;
    // every token walks back to its own entry
    TN_DirEntryPar e;
    R->ObjFlags = 0;
    ASSERT_TRUE(R->GetDEByToken(r.token, e)) << r.token;
    EXPECT_EQ(e.DirIndex, r.index) << r.token;
  }
  R->ObjFlags = 0;
}

TEST_F(PathTree, WalksTable) {
  struct { const char* path; TN_UDBase* PathTree::*expect; int result; } rows[] = {
      {"a", &PathTree::a, 2}, {"A", &PathTree::a, 2}, {"a|second", &PathTree::a2, 9},
      {"a|SECOND", nullptr, -1}, {"|SECOND", &PathTree::a2, 8}, {"b#5", &PathTree::b, 4},
      {"#5", &PathTree::b, 3}, {"b#6", nullptr, -1}, {"%3", nullptr, 3}, {"%99", nullptr, -1},
      {"&UDMem", nullptr, 7}, {"m&UDMem", nullptr, 8}, {"a&UDMem", nullptr, -1}, {"a&", nullptr, -1},
      {"&Nope", nullptr, -1}, {"a|", &PathTree::a, 3}, {"a#", &PathTree::a, 3}, {"x#y|", &PathTree::hash, 5},
      {"%4", &PathTree::empty, 3}, {"a\\deep", &PathTree::deep, 7}, {"a\\deep\\..", &PathTree::a, 10},
      {"a\\deep\\..\\..\\b", &PathTree::b, 15}, {"a\\nothing", nullptr, -3}, {"\\\\a", &PathTree::a, 4},
      {"a\\deep!f.g", &PathTree::deep, 7}, {"", &PathTree::R, 1},
  };
  for (auto& r : rows) {
    TN_DirEntryPar e;
    int res = R->GetDEByPath(r.path, e);
    EXPECT_EQ(res, r.result) << r.path;
    if (r.expect) {
      EXPECT_EQ(e.Child, this->*r.expect) << r.path;
    }
    if (res > 0 && !r.expect && r.result > 0) {
      EXPECT_EQ(e.Child, m) << r.path;
    }
  }
  // the walk stops at "!" and the tokenizer holds the field path
  TN_DirEntryPar e;
  EXPECT_EQ(R->GetDEByPath("a\\deep!f.g", e), 7);
  EXPECT_EQ(K_UDPathTok().Text.substr(size_t(K_UDPathTok().CPos - 1)), "f.g");
  // a limited number of steps
  EXPECT_EQ(R->GetDEByPath("a\\deep", e, false, 1), 3);
  EXPECT_EQ(e.Child, a);
}

TEST_F(PathTree, QuotedNamesRoundTrip) {
  struct { const char* name; const char* path; } rows[] = {
      {"plain", "a\\plain"},
      {"with blank", "a\\\"with blank\""},
      {"q\"uote", "a\\\"q\"\"uote\""},
      {"back\\slash", "a\\\"back\\slash\""},
      {"", "a\\\"\""},
      {"trail\\", "a\\\"trail\\\\\""},
      {"col:on", "a\\\"col:on\""},
      {"ex!cl", "a\\\"ex!cl\""},
  };
  for (auto& r : rows) {
    TN_UDBase* o = a->AddOneChild(NewObj(r.name));
    std::string p = o->GetPathFromRoot(R);
    EXPECT_EQ(p, r.path) << r.name;
    EXPECT_EQ(R->GetObjByPath(p), o) << p;
    // from the global root's cached path, through the cursor "@"
    std::string full = o->GetPathFromRoot(nullptr);
    EXPECT_EQ(full, std::string("@:") + r.path);
    EXPECT_EQ(K_UDCursorGetObj(full), o) << full;
    EXPECT_EQ(R->SearchPathToObj(o, 0), r.path) << r.name;
    a->DeleteOneChild(o);
  }
  // a single empty name
  EXPECT_EQ(empty->GetPathFromRoot(R), "\"\"");
  EXPECT_EQ(R->GetPathFromRoot(R), "");
}

TEST_F(PathTree, NamesWithPathCharactersReadBack) {
  struct { const char* name; const char* path; } rows[] = {
      {"x|y", "a\\\"x|y\""},
      {"|ea", "a\\\"|ea\""},
      {"b#5", "a\\\"b#5\""},
      {"#5", "a\\\"#5\""},
      {"k&UDMem", "a\\\"k&UDMem\""},
      {"&UDMem", "a\\\"&UDMem\""},
      {"%0", "a\\\"%0\""},
      {"50%", "a\\\"50%\""},
      {"..", "a\\\"..\""},
      {"back\\\"q", "a\\\"back\\\\\"\"q\""},
      {"two\\\\", "a\\\"two\\\\\\\""},
      {"\\", "a\\\"\\\\\""},
      {"\\\"", "a\\\"\\\\\"\"\""},
      {"\"\"", "a\\\"\"\"\"\"\""},
      {"mid\\dle", "a\\\"mid\\dle\""},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    // read as tokens, "%0" would pick deep and ".." the root
    TN_UDBase* o = a->AddOneChild(NewObj(r.name));
    std::string p = o->GetPathFromRoot(R);
    EXPECT_EQ(p, r.path);
    EXPECT_EQ(R->GetObjByPath(p), o) << p;
    EXPECT_EQ(R->GetObjByPath(R->SearchPathToObj(o, 0)), o);
    std::string full = o->GetPathFromRoot(nullptr);
    EXPECT_EQ(K_UDCursorGetObj(full), o) << full;
    auto* c = new TK_UDCursor("Q", 0, R);
    EXPECT_TRUE(c->SetPath(p));
    EXPECT_EQ(c->LevelObj(c->CurLevel), o);
    // entry tokens, cursor paths and cached paths read back too
    EXPECT_EQ(R->GetObjByPath(c->GetPath()), o) << c->GetPath();
    delete c;
    const int idx = a->IndexOfChild(o);
    std::string tok = K_BuildEntryPathToken(a->GetDirEntry(idx));
    EXPECT_EQ(a->GetObjByPath(tok), o) << tok;
    a->PutDEName(idx, "en");
    tok = K_BuildEntryPathToken(a->GetDirEntry(idx));
    EXPECT_EQ(a->GetObjByPath(tok), o) << tok;
    K_ClearRefPathUp(o);
    std::string ref = o->BuildRefPath();
    EXPECT_EQ(K_UDCursorGetObj(ref), o) << ref;
    K_ClearRefPathUp(o);
    a->DeleteOneChild(o);
  }
  // bare, the same texts keep their token meanings
  EXPECT_EQ(R->GetObjByPath("a\\.."), R);
  EXPECT_EQ(R->GetObjByPath("%0"), a);
  EXPECT_EQ(R->GetObjByPath("#5"), b);
  // a quoted name with a selector after it
  TN_UDBase* s1 = a->AddOneChild(NewObj("s p"));
  TN_UDBase* s2 = a->AddOneChild(NewObj("s p"));
  a->PutDEName(a->IndexOfChild(s2), "two");
  a->PutDEField(a->IndexOfChild(s1), 7, K_DEFieldCode);
  EXPECT_EQ(K_BuildEntryPathToken(a->GetDirEntry(a->IndexOfChild(s2))), "\"s p\"|two");
  EXPECT_EQ(R->GetObjByPath("a\\\"s p\"|two"), s2);
  EXPECT_EQ(R->GetObjByPath("a\\\"s p\"#7"), s1);
  EXPECT_EQ(R->GetObjByPath("a\\\"s p\"|"), s1);
  EXPECT_EQ(R->GetObjByPath("a\\\"s p\"|none"), nullptr);
  EXPECT_EQ(R->GetObjByPath("a\\\"s p\"&"), nullptr);
  EXPECT_EQ(R->GetObjByPath("a\\\"s p\"|two\\..\\deep"), deep);
  a->DeleteOneChild(s1);
  a->DeleteOneChild(s2);
}

// An entry name holding a character the selector cannot carry (a path
// delimiter, a selector character, a quote, a blank) is left out of the
// token: the entry's code, its own name, or its index leads back to it (the
// index when an entry before it has the same name, as for an entry with no
// entry name at all).
TEST_F(PathTree, EntryNamesWithPathCharactersLeadBackToTheirEntry) {
  struct { const char* dename; int32_t code; const char* token; } rows[] = {
      {":", 0, "%2"},          {"a:b", 0, "%2"},  {"x\\y", 0, "%2"}, {"p|q", 0, "%2"}, {"h#1", 0, "%2"},
      {"k&UDMem", 0, "%2"},    {"e!x", 0, "%2"},  {"q\"t", 0, "%2"},  {"s p", 0, "%2"}, {":", 9, "t#9"},
      {"plain", 0, "t|plain"}, {"", 0, "%2"},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.dename);
    TN_UDBase* t1 = b->AddOneChild(NewObj("t"));
    TN_UDBase* t2 = b->AddOneChild(NewObj("t"));
    TN_UDBase* t3 = b->AddOneChild(NewObj("t"));
    b->PutDEName(2, r.dename);
    if (r.code) b->PutDEField(2, r.code, K_DEFieldCode);
    const std::string tok = K_BuildEntryPathToken(b->GetDirEntry(2));
    EXPECT_EQ(tok, r.token);
    EXPECT_EQ(b->GetObjByPath(tok), t3) << tok;
    // the whole reference path, as archives save references
    K_ClearRefPathUp(t3);
    const std::string ref = t3->BuildRefPath();
    EXPECT_EQ(K_UDCursorGetObj(ref), t3) << ref;
    K_ClearRefPathUp(t3);
    // the only entry of its name keeps the name
    b->DeleteOneChild(t1);
    b->DeleteOneChild(t2);
    const std::string alone = K_BuildEntryPathToken(b->GetDirEntry(0));
    EXPECT_EQ(b->GetObjByPath(alone), t3) << alone;
    if (!r.code && std::string(r.token) == "%2") {
      EXPECT_EQ(alone, "t");
    }
    b->DeleteOneChild(t3);
  }
}

TEST_F(PathTree, ExclamationMarkOffKeepsItInNames) {
  TN_UDBase* o = a->AddOneChild(NewObj("ex!cl"));
  EXPECT_EQ(R->GetObjByPath("a\\ex!cl"), nullptr);  // the step "ex" fails before the field path
  EXPECT_EQ(R->GetObjByPath("a!cl"), a);
  K_UDPathExclMarkOff();
  K_UDPathExclMarkOff();
  K_UDPathExclMarkOn();
  EXPECT_EQ(R->GetObjByPath("a\\ex!cl"), o);
  K_UDPathExclMarkOn();
  EXPECT_EQ(R->GetObjByPath("a\\ex!cl"), nullptr);
}

TEST_F(PathTree, AliasModesTakeWholeTokenAsName) {
  a->ObjAliase = p3::HString("x#y");
  EXPECT_EQ(R->GetObjByPath("x#y", 1), a);
  EXPECT_EQ(R->GetObjByPath("x#y", 0), nullptr);  // a code selector that is no number
  EXPECT_EQ(R->GetObjByPath("x#y|", 0), hash);
  EXPECT_EQ(R->GetObjByPath("m", 2), m);
  EXPECT_EQ(R->GetObjByPath("a", 2), a2);  // a's alias hides its name
}

TEST_F(PathTree, CursorsWalkAndKeepTheirPlace) {
  auto* x1 = new TK_UDCursor("X", 0, R);
  auto* x2 = new TK_UDCursor("X", 0, R);
  EXPECT_EQ(x1->GetCursorName(), "X");
  EXPECT_EQ(x2->GetCursorName(), "X0");
  delete x2;
  TK_UDCursor* c = x1;
  EXPECT_TRUE(c->SetPath("a\\deep"));
  EXPECT_EQ(c->CurLevel, 1);
  EXPECT_EQ(c->GetPath(), "\\a|ea\\deep\\");
  EXPECT_EQ(c->GetPath(0, 0), "deep\\");
  EXPECT_EQ(c->GetObj(".."), a);  // does not move it
  EXPECT_EQ(c->GetObj("\\b"), b);
  EXPECT_EQ(c->CurLevel, 1);
  EXPECT_EQ(c->LevelObj(1), deep);
  EXPECT_TRUE(c->SetPath(".."));
  EXPECT_EQ(c->CurLevel, 0);
  EXPECT_TRUE(c->SetPath(".."));
  EXPECT_EQ(c->CurLevel, -1);
  EXPECT_FALSE(c->SetPath(".."));  // past the base: fails, unchanged
  EXPECT_EQ(c->CurLevel, -1);
  EXPECT_TRUE(K_UDCursorSetBase(c, "a"));
  EXPECT_EQ(K_UDCursorRootObj(c), a);
  EXPECT_EQ(c->GetFullPath(), "\\a|ea\\");
  EXPECT_TRUE(c->SetPath("deep"));
  EXPECT_EQ(c->GetPath(), "\\deep\\");
  EXPECT_FALSE(c->SetPath("..\\.."));
  EXPECT_EQ(c->CurLevel, 0);  // stays at the last level reached
  EXPECT_TRUE(c->SetPath("\\"));
  EXPECT_EQ(c->CurLevel, 0);
  EXPECT_FALSE(c->SetPath("deep\\none\\more"));
  EXPECT_EQ(c->FailedLevel, 2);
  EXPECT_EQ(c->Rest, "none\\more");
  EXPECT_EQ(c->CurLevel, 1);
  EXPECT_TRUE(c->SetPath("\\deep!fld"));
  EXPECT_EQ(c->Rest, "fld");
  EXPECT_EQ(K_UDCursorGetRootPath(c, deep), "");
}

TEST_F(PathTree, NamedCursorsFromFullPaths) {
  TN_UDBase* arch = a;
  K_UDCursorSetRootByPath(arch, "CA");
  EXPECT_EQ(arch->RefPath.view(), "CA:");
  EXPECT_EQ(K_UDCursorGetObj("CA:"), arch);
  EXPECT_EQ(K_UDCursorGetObj("CA:deep"), deep);
  EXPECT_EQ(K_UDCursorGetObj("CA:\\deep"), deep);
  EXPECT_EQ(K_UDCursorGet("*\\a"), nullptr);
  EXPECT_EQ(K_UDCursorGetObj("*\\a"), nullptr);
  // an unknown cursor name makes a cursor over the global root
  EXPECT_EQ(K_UDCursorGetObj("New:b"), b);
  EXPECT_EQ(K_UDCursorList.count("New"), 1u);
  // no prefix: the default cursor over the archives root
  K_ArchsRootObj = a;
  EXPECT_EQ(K_UDCursorGetObj("deep"), deep);
  EXPECT_EQ(K_UDCursorGetDefault()->GetCursorName(), "URoot");
  K_UDCursorSetDefault("CA:");
  EXPECT_EQ(K_UDCursorGetDefault()->GetCursorName(), "CA");
  EXPECT_TRUE(K_UDCursorSetPath("@:a\\deep"));
  EXPECT_EQ(K_UDGlobalCursor->CurLevel, 1);
  EXPECT_TRUE(K_UDCursorSetRoot("@:\\b"));
  EXPECT_EQ(K_UDCursorRootObj(K_UDGlobalCursor), b);
  // alias mode through the global function
  deep->ObjAliase = p3::HString("D");
  EXPECT_EQ(K_UDCursorGetObj("CA:D", 1), deep);
  EXPECT_EQ(K_UDCursorGetObj("CA:D", 0), nullptr);
}

TEST_F(PathTree, ForceObjCreatesTheMissingTail) {
  TN_UDBase* made = K_UDCursorForceObj("@:a\\new1\\new2&UDMem\\");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->CI(), 2);
  EXPECT_EQ(made->ObjName.view(), "new2");
  EXPECT_NE(made->ClassFlags & K_ChangedSubTreeBit, 0u);
  TN_UDBase* n1 = a->DirChildByObjName("new1");
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(n1->CI(), 1);
  EXPECT_EQ(made->Owner, n1);
  EXPECT_EQ(K_UDCursorForceObj("@:a\\new1\\new2"), made);  // exists now
  TN_UDBase* al = K_UDCursorForceObj("@:b\\x y&Nope", true);
  ASSERT_NE(al, nullptr);
  EXPECT_EQ(al->ObjName.view(), "x y");
  EXPECT_EQ(al->ObjAliase.view(), "x y&Nope");
}

TEST_F(PathTree, RefPathsAndReferenceNodes) {
  EXPECT_EQ(deep->BuildRefPath(), "@:\\a|ea\\deep");
  EXPECT_EQ(a->RefPath.view(), "@:\\a|ea");  // cached on the way
  K_ClearRefPathUp(deep);
  EXPECT_TRUE(deep->RefPath.empty());
  EXPECT_TRUE(a->RefPath.empty());
  EXPECT_EQ(R->RefPath.view(), "@:");  // the global root keeps its path
  deep->BuildRefPath();

  TN_UDBase* f = NewObj("folder");
  K_UDChangeOperateFlag(1, 5);
  TK_UDRef* ref = K_MakeRefNode(deep);
  K_UDChangeOperateFlag(-1, 5);
  EXPECT_EQ(ref->CI(), K_UDRefCI);
  EXPECT_EQ(ref->ObjAliase.view(), "@:\\a|ea\\deep");
  f->PutDirChildSafe(0, ref);  // AddOneChild would read it back, resolving it at once
  K_UDChangeOperateFlag(1, 0);  // resolving off: the node itself
  EXPECT_EQ(f->DirChild(0), ref);
  K_UDChangeOperateFlag(-1, 0);
  K_UDChangeOperateFlag(1, 2);  // the node is hidden
  K_UDChangeOperateFlag(1, 0);
  EXPECT_EQ(f->DirChild(0), nullptr);
  K_UDChangeOperateFlag(-1, 0);
  K_UDChangeOperateFlag(-1, 2);
  EXPECT_EQ(f->DirChild(0), deep);  // resolved in place, the node freed
  EXPECT_EQ(deep->RefCounter, 2);
  EXPECT_EQ(deep->Owner, a);

  // a node whose path names nothing stays a node; so does one without a
  // path (a plain cursor walk of "" gives the cursor's base, which must never
  // take the node's place)
  K_ArchsRootObj = R;
  ASSERT_EQ(K_UDCursorGetObj(""), R);
  int index = 1;
  for (const char* path : {"@:\\nowhere", ""}) {
    TK_UDRef* lost = new TK_UDRef;
    lost->RefPath = p3::HString(path);
    lost->RefInd = 5;
    f->PutDirChildSafe(index, lost);
    EXPECT_EQ(f->DirChild(index), lost) << path;
    EXPECT_EQ(lost->RefInd, 0);
    EXPECT_EQ(K_ResolveRefByPath(lost), lost);
    ++index;
  }
  FreeRoot(f);
  EXPECT_EQ(deep->RefCounter, 1);
}

TEST_F(PathTree, StoredPathLookupNeverResolvesNorRaises) {
  // a reference node "r" under the root names a, whose child is deep
  TK_UDRef* r = K_MakeRefNode(a);
  r->RefPath = p3::HString("@:\\a|ea");
  r->ObjName = "r";
  R->PutDirChildSafe(R->DirLength(), r);
  const int rIndex = R->DirLength() - 1;
  struct Row { const char* what; std::string path; TN_UDBase* expect; };
  const Row rows[] = {
      {"found", "@:\\a|ea\\deep", deep},
      {"found by code", "@:\\b#5", b},
      {"the root", "@:", R},
      {"missing step", "@:\\a|ea\\nothing", nullptr},
      {"missing first step", "@:\\zz\\deep", nullptr},
      {"reference node on the way", "@:\\r\\deep", nullptr},
      {"path ending at a reference node", "@:\\r", r},
      {"empty path", "", nullptr},
      {"unclosed quote", "@:\\\"no such", nullptr},
      {"above the root", "@:\\..\\..\\a|ea", nullptr},
      {"bad index", "@:\\%x9", nullptr},
      {"bad class tag", "@:\\a&", nullptr},
      {"bad code", "@:\\b#x5", nullptr},
      {"index past int32", "@:\\%99999999999999999999", nullptr},
      {"control bytes", std::string("@:\\a\0\x01\xff", 6), nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // the lookup keeps the state of a walk it is nested in
    TK_Tokenizer& t = K_UDPathTok();
    t.SetSource("outer\\walk");
    t.NextToken();
    const std::string text = t.Text;
    const int32_t pos = t.CPos;
    const uint32_t flags = K_UDOperateFlags;
    TN_UDBase* got = nullptr;
    EXPECT_NO_THROW(got = K_UDCursorGetObjNoResolve(row.path));
    EXPECT_EQ(got, row.expect);
    EXPECT_EQ(K_UDOperateFlags, flags);
    EXPECT_EQ(t.Text, text);
    EXPECT_EQ(t.CPos, pos);
    // the node stays a node: nothing was resolved in place
    EXPECT_EQ(R->GetDEChild(rIndex), r);
  }
  // with resolving on, a walk through the node resolves it
  EXPECT_EQ(K_UDCursorGetObj("@:\\r\\deep"), deep);
  EXPECT_EQ(R->GetDEChild(rIndex), a);
}

TEST_F(PathTree, AbsentOwnerIsReported) {
  static std::string reported;
  TK_UDErrorHooks sink;
  sink.ShowError = [](const std::string& t) { reported = t; };
  p3test::HooksScope scope(K_SetUDErrorHooks, sink);
  TN_UDBase* loose = NewObj("loose");
  TN_UDBase* inner = loose->AddOneChild(NewObj("inner"));
  EXPECT_EQ(inner->GetPathFromRoot(nullptr), "loose\\inner");
  EXPECT_EQ(reported, "Absent owner found to object ");
  FreeRoot(loose);
}

TEST_F(PathTree, CursorWhoseRootIsFreedNamesNothing) {
  // a cursor made by a prefix over a root that is freed later
  TN_UDBase* other = NewObj("other");
  TN_UDBase* inner = other->AddOneChild(NewObj("inner"));
  inner->AddOneChild(NewObj("leaf"));
  K_UDCursorSetRootByPath(other, "Gone");
  EXPECT_EQ(K_UDCursorGetObj("Gone:inner"), inner);
  TK_UDCursor* gone = K_UDCursorGet("Gone:");
  ASSERT_TRUE(gone->SetPath("inner\\leaf"));
  FreeRoot(other);
  EXPECT_EQ(gone->RootObj, nullptr);
  EXPECT_EQ(gone->CurLevel, -1);
  EXPECT_TRUE(gone->PathStack.empty());
  EXPECT_EQ(K_UDCursorGetObj("Gone:inner"), nullptr);
  EXPECT_EQ(K_UDCursorGetObj("Gone:\\inner\\leaf"), nullptr);
  EXPECT_EQ(K_UDCursorGetObj("Gone:"), nullptr);
  EXPECT_EQ(K_UDCursorForceObj("Gone:inner\\x"), nullptr);
  // put on a root again, it walks as before
  K_UDCursorSetRootByPath(R, "Gone");
  EXPECT_EQ(K_UDCursorGetObj("Gone:a\\deep"), deep);
}

TEST_F(PathTree, CursorLosingALevelStandsBelowIt) {
  TN_UDBase* extra = a->AddOneChild(NewObj("extra"));
  TN_UDBase* leaf = extra->AddOneChild(NewObj("leaf"));
  auto* c = new TK_UDCursor("Lvl", 0, R);
  ASSERT_TRUE(c->SetPath("a\\extra\\leaf"));
  EXPECT_EQ(c->LevelObj(2), leaf);
  a->DeleteOneChild(extra);  // frees extra and leaf
  EXPECT_EQ(c->RootObj, R);
  EXPECT_EQ(c->CurLevel, 0);
  EXPECT_EQ(c->LevelObj(0), a);
  EXPECT_EQ(c->GetObj("extra"), nullptr);
  EXPECT_EQ(c->GetObj("deep"), deep);
  // the base freed: the cursor names nothing
  EXPECT_TRUE(K_UDCursorSetBase(c, "\\a"));
  ASSERT_TRUE(c->SetPath("deep"));
  R->DeleteOneChild(a);
  EXPECT_EQ(c->RootObj, nullptr);
  EXPECT_EQ(c->GetObj("deep"), nullptr);
  EXPECT_EQ(K_UDCursorGetObj("Lvl:\\deep"), nullptr);
}

TEST_F(PathTree, UnknownCursorPrefixesAreBounded) {
  size_t before = K_UDCursorList.size();
  for (size_t k = 0; k < K_UDCursorListMax + 100; ++k)
    K_UDCursorGetObj("x" + std::to_string(k) + ":a");
  EXPECT_EQ(K_UDCursorList.size(), std::max(before, K_UDCursorListMax));
  // a known name still works, a new one names nothing, the tree's own ones are made
  EXPECT_EQ(K_UDCursorGetObj("x0:a"), a);
  EXPECT_EQ(K_UDCursorGet("fresh:"), nullptr);
  EXPECT_EQ(K_UDCursorGetObj("fresh:a"), nullptr);
  EXPECT_NE(K_UDCursorGet("L@:"), nullptr);
  EXPECT_EQ(K_UDCursorGetObj("L@:a"), a);
}

TEST_F(TreeTest, CursorsOnAFreedGlobalRootTakeItsSuccessor) {
  TN_UDBase* r1 = NewObj("R1");
  TN_UDBase* x = r1->AddOneChild(NewObj("x"));
  K_MainRootObj = r1;
  EXPECT_EQ(K_UDCursorGetObj("Old:x"), x);
  TK_UDCursor* old = K_UDCursorGet("Old:");
  FreeRoot(r1);
  EXPECT_EQ(K_MainRootObj, nullptr);  // the global pointer is cleared too
  EXPECT_EQ(old->RootObj, nullptr);
  EXPECT_EQ(K_UDCursorGetObj("Old:x"), nullptr);
  TN_UDBase* r2 = NewObj("R2");
  TN_UDBase* y = r2->AddOneChild(NewObj("x"));
  K_MainRootObj = r2;
  EXPECT_EQ(K_UDCursorGetObj("Old:x"), y);
  EXPECT_EQ(K_UDCursorGet("Old:"), old);
  FreeRoot(r2);
}

// While a load's paths scope stands, paths are answered from memory: paths
// of one length that differ only near their beginnings (the units' names in
// a load's paths) each find their own object, asked in any order, twice in a
// row and again, and a path that names nothing yet finds its object once it
// is there.
TEST_F(PathTree, LoadScopeTellsApartPathsAlikeButForTheirBeginnings) {
  const std::string tail = "SharedLongNameOfAType";
  std::vector<std::string> paths;
  std::vector<TN_UDBase*> leaves;
  for (const char* unit : {"u1", "u2", "u3"}) {
    TN_UDBase* u = R->AddOneChild(NewObj(unit));
    TN_UDBase* k = u->AddOneChild(NewObj("k"));
    leaves.push_back(k->AddOneChild(NewObj(tail)));
    paths.push_back(std::string("L@:\\") + unit + "\\k\\" + tail);
  }
  TK_UDLoadPathsScope scope(R);
  for (int round = 0; round < 2; ++round)
    for (size_t i : {size_t(2), size_t(2), size_t(0), size_t(1), size_t(1), size_t(0)}) {
      SCOPED_TRACE(paths[i]);
      EXPECT_EQ(K_UDCursorGetObjNoResolve(paths[i]), leaves[i]);
    }
  const std::string later = "L@:\\u4\\k\\" + tail;
  EXPECT_EQ(K_UDCursorGetObjNoResolve(later), nullptr);
  TN_UDBase* u4 = R->AddOneChild(NewObj("u4"));
  TN_UDBase* leaf4 = u4->AddOneChild(NewObj("k"))->AddOneChild(NewObj(tail));
  EXPECT_EQ(K_UDCursorGetObjNoResolve(later), leaf4);
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(K_UDCursorGetObjNoResolve(paths[i]), leaves[i]);
}
