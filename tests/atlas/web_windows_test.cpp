// Web windows and layouts: the HTML frame writers (golden lines), the layout
// window names and what each window does to its record when logical
// children come, go or move.
#include <gtest/gtest.h>

#include "window_fixture.h"

namespace {

using Lines = std::vector<std::string>;
// Copies only the strings into a vector, which gtest can compare and print line by line; the
// objects attached to the list are left behind, so tests that need them read Objects() directly.
Lines ToLines(const p3::TStringList& l) {
  Lines r;
  for (int i = 0; i < l.Count(); ++i) r.push_back(l[i]);
  return r;
}

// One row of the tag table. The height comes before the width here, while the tag writes the width
// first: mh 3 and mw 7 give marginwidth=7 marginheight=3.
struct FrameCase {
  int32_t mh, mw;
  uint8_t flags, scrolling;
  bool placeholder;
  const char* line;
};

}  // namespace

struct QzFramesTest : QzWinTest {
  // The numbers passed to the setters are byte offsets into the frame's record, so they must
  // change together with the record's layout.
  TK_UDRArray* Frame(const std::string& name, int32_t mh = 0, int32_t mw = 0, uint8_t flags = 0, uint8_t scr = 0) {
    TK_UDRArray* f = Make("TK_QzVWFrame", K_UDQzVWFrameCI, name);
    SetStr(f, 0, name);
    SetInt(f, 4, mh);
    SetInt(f, 8, mw);
    SetByte(f, 12, flags);
    SetByte(f, 16, scr);
    return f;
  }
  // An empty name still gives the object the name "fs", but the record's name at 24 stays empty,
  // and then the tag has no name attribute. Flags 0 gives COLS and flags 2 gives ROWS.
  TK_UDRArray* FrameSet(const std::string& name, uint8_t flags) {
    TK_UDRArray* s = Make("TK_QzVWFrameSet", K_UDQzVWFrameSetCI, name.empty() ? "fs" : name);
    SetStr(s, 24, name);
    SetByte(s, 0, flags);
    return s;
  }
  // Sizes are kept one per child in the array at 4. The element is written in place, so child i
  // must have been added before its size is set.
  static void SetSize(TN_UDBase* fs, int i, const char* size) {
    TK_RArray* a = K_GetRArrayAt(K_QzRecField(fs, 4, TK_QzFieldKind::StrArray));
    K_QzSetStr(a->ElemPtr(i), size);
  }
};

TEST_F(QzFramesTest, FrameTagWritesEachAttribute) {
  // Flag 1 writes frameborder=0 and flag 2 writes NORESIZE, so 3 writes both. Scrolling 1 is yes
  // and 2 is no; 0 and 3 both leave the attribute out.
  const FrameCase cases[] = {
      {0, 0, 0, 0, false, "<FRAME name=\"f\" marginwidth=0 marginheight=0>"},
      {3, 7, 0, 0, false, "<FRAME name=\"f\" marginwidth=7 marginheight=3>"},
      {0, 0, 1, 0, false, "<FRAME name=\"f\" marginwidth=0 marginheight=0 frameborder=0>"},
      {0, 0, 2, 0, false, "<FRAME name=\"f\" marginwidth=0 marginheight=0 NORESIZE>"},
      {0, 0, 3, 1, false, "<FRAME name=\"f\" marginwidth=0 marginheight=0 frameborder=0 NORESIZE scrolling=yes>"},
      {0, 0, 0, 2, false, "<FRAME name=\"f\" marginwidth=0 marginheight=0 scrolling=no>"},
      {0, 0, 0, 3, false, "<FRAME name=\"f\" marginwidth=0 marginheight=0>"},
      {1, 2, 0, 0, true,
       "<FRAME name=\"f\" marginwidth=2 marginheight=1 "
       "src=\"javascript:'<html><body><center>f</center></body></html>'\">"},
  };
  for (const FrameCase& c : cases) {
    TK_UDRArray* f = Frame("f", c.mh, c.mw, c.flags, c.scrolling);
    p3::TStringList l;
    // The cast is unchecked: it relies on Frame having made the object with the frame class index.
    static_cast<TK_UDQzVWFrame*>(f)->AddFrameHTML(l, c.placeholder);
    EXPECT_EQ(ToLines(l), Lines{c.line});
  }
}

// window "W": frame set "top" (columns 200, *) of frame "left" and a frame
// set (rows 30%, *) of frames "a" and "b".
struct QzLayoutTest : QzFramesTest {
  TN_UDBase *layout, *win, *top, *left, *rows, *fa, *fb;
  // The order of the Add calls fixes the order of tags, sizes and window names that the tests
  // expect. The inner set has an empty name, so its tag shows none.
  void SetUp() override {
    QzFramesTest::SetUp();
    layout = new TN_UDBase;
    layout->ObjName = "L";
    holder->AddOneChild(layout);
    win = Make("TK_QzVWindow", K_UDQzVWindowCI, "W");
    SetStr(win, 0, "W");
    top = FrameSet("top", 0);
    left = Frame("left");
    rows = FrameSet("", 2);
    fa = Frame("a");
    fb = Frame("b");
    ASSERT_TRUE(Add(rows, fa));
    ASSERT_TRUE(Add(rows, fb));
    ASSERT_TRUE(Add(top, left));
    ASSERT_TRUE(Add(top, rows));
    ASSERT_TRUE(Add(win, top));
    layout->AddOneChild(win);
  }
};

TEST_F(QzLayoutTest, NestedFrameSetsWriteTheirBlocks) {
  EXPECT_EQ(Strs(top, 4), (Lines{"*", "*"}));  // every add gives "*"
  // Only the first size of each set is replaced; the second keeps the "*" it got when its child
  // was added, which gives "200,*" and "30%,*".
  SetSize(top, 0, "200");
  SetSize(rows, 0, "30%");
  p3::TStringList l;
  // One call on the outer set writes the whole nest: its opening tag, the children in order with
  // the inner set's block among them, then the closing tag.
  static_cast<TK_UDQzVWFrame*>(top)->AddFrameHTML(l, false);
  EXPECT_EQ(ToLines(l), (Lines{"<FRAMESET name=\"top\" COLS=\"200,*\">",
                               "<FRAME name=\"left\" marginwidth=0 marginheight=0>", "<FRAMESET ROWS=\"30%,*\">",
                               "<FRAME name=\"a\" marginwidth=0 marginheight=0>",
                               "<FRAME name=\"b\" marginwidth=0 marginheight=0>", "</FRAMESET>", "</FRAMESET>"}));
}

TEST_F(QzLayoutTest, FrameSetSizesFollowMovesAndDeletes) {
  SetSize(top, 0, "200");
  ASSERT_TRUE(top->CanMoveSubTreeChilds());
  // The arguments are target index, source index and count: entry 1 goes to place 0. The sizes
  // move with their children, so "200" stays with left, now second.
  EXPECT_EQ(top->MoveSubTreeChilds(0, 1, 1), 1);
  EXPECT_EQ(Strs(top, 4), (Lines{"*", "200"}));
  EXPECT_EQ(top->DirChild(0), rows);
  // Entry 0 is now rows, so its "*" is dropped along with it and left keeps "200".
  EXPECT_TRUE(top->DeleteSubTreeChild(0));
  EXPECT_EQ(Strs(top, 4), (Lines{"200"}));
  EXPECT_EQ(top->DirChild(0), left);
  // Only the result for index -1 is checked here, not which children remain after it.
  EXPECT_TRUE(top->DeleteSubTreeChild(-1));
  // a frame set takes frames and frame sets only; a frame nothing
  EXPECT_FALSE(Add(top, win));
  EXPECT_FALSE(Add(left, fa));
  EXPECT_FALSE(Add(win, fa));
}

TEST_F(QzLayoutTest, LayoutWinNamesWithAndWithoutMapToTop) {
  p3::TStringList names;
  K_GetLayoutWinNames(layout, names, false);
  // The window comes first, then its frames depth first. The frame sets themselves are not listed,
  // neither the named "top" nor the unnamed inner one.
  EXPECT_EQ(ToLines(names), (Lines{"W", "left", "a", "b"}));
  EXPECT_EQ(names.Objects(0), win);
  EXPECT_EQ(names.Objects(1), left);
  EXPECT_EQ(names.Objects(3), fb);
  p3::TStringList mapped;
  K_GetLayoutWinNames(layout, mapped, true);
  EXPECT_EQ(ToLines(mapped), (Lines{"W", "left", "a", "b"}));
  EXPECT_EQ(mapped.Objects(0), win);
  // With mapping on the names stay the same, but each frame's object becomes the outermost frame
  // set, even for "a" and "b", which sit one set deeper.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(mapped.Objects(i), top) << i;
}

// ---- the web windows' logical sub-tree ----

struct QzWebWinTest : QzWinTest {
  // Builds a window with alias, title, and optional id and text at 16 and 20. These offsets do not
  // suit each window type, so a type with another layout has to be filled by hand.
  TK_UDRArray* Win(const char* type, int ci, const std::string& name, const std::string& id = {},
                   const std::string& text = {}) {
    TK_UDRArray* w = Make(type, ci, name, name + "-alias");
    K_QzSetStrField(w, 8, name + "-title");  // a folder has its caption mode there
    if (!id.empty()) SetStr(w, 16, id);
    if (!text.empty()) SetStr(w, 20, text);
    return w;
  }
  TN_UDBase* Node(const std::string& name) {
    auto* n = new TN_UDBase;
    n->ObjName = name;
    holder->AddOneChild(n);
    return n;
  }
};

TEST_F(QzWebWinTest, TreeWindowHoldsOneFolder) {
  TK_UDRArray* tree = Win("TK_QzWebVTreeWin", K_UDQzWVTreeWinCI, "tree");
  TK_UDRArray* f1 = Win("TK_QzWebFolder", K_UDQzWFolderCI, "f1");
  TK_UDRArray* f2 = Win("TK_QzWebFolder", K_UDQzWFolderCI, "f2");
  SetStr(f1, 0, "one");
  SetStr(f2, 0, "two");
  SetStr(f2, 4, "two-2");
  TK_UDRArray* table = Win("TK_QzWebTableWin", K_UDQzWTableWinCI, "t");
  EXPECT_FALSE(Add(tree, table));
  ASSERT_TRUE(Add(tree, f1));
  // Adding a folder copies its strings at 0 and 4 into the same places of the tree window, so a
  // second folder must overwrite both.
  EXPECT_EQ(Str(tree, 0), "one");
  ASSERT_TRUE(Add(tree, f2));
  ASSERT_EQ(tree->DirLength(), 1);
  EXPECT_EQ(tree->DirChild(0), f2);
  EXPECT_EQ(f1->RefCounter, 1);  // the replaced folder is let go
  EXPECT_EQ(Str(tree, 0), "two");
  EXPECT_EQ(Str(tree, 4), "two-2");
}

using QzTabWinTest = QzSpaceTest;

TEST_F(QzTabWinTest, DiagramWindowSectionsAndSubspace) {
  TK_UDRArray* diag = Make("TK_QzWebLDiagramWin", K_UDQzWLDiagramWinCI, "d");
  // This byte is the window's kind; it is set before any table is added because each new section
  // takes its value from it.
  SetByte(diag, 32, 2);
  TK_UDQzTable* t1 = Table(holder, "t1", ssA, {"v1", "v2"});
  TK_UDQzTable* t2 = Table(holder, "t2", ssB, {"w1"});
  EXPECT_FALSE(Add(diag, Make("TK_QzWebTableWin", K_UDQzWTableWinCI, "x")));
  ASSERT_TRUE(Add(diag, t1));
  EXPECT_EQ(Ref(diag, 28), ssA);
  EXPECT_EQ(RecStrs(diag, 40, 0), Lines{"t1-alias"});
  // Points into the section array, so it is read before the next Add changes that array. A section
  // holds the table's alias at 0, the kind at 4 and the element captions at 8.
  void* sect = K_GetRArrayAt(K_QzRecField(diag, 40, TK_QzFieldKind::RecArray))->ElemPtr(0);
  EXPECT_EQ(static_cast<char*>(sect)[4], 2);
  TK_RArray* capts = K_GetRArrayAt(static_cast<char*>(sect) + 8);
  ASSERT_EQ(TK_RArray::ALength(capts), 2);
  EXPECT_EQ(K_QzGetStr(capts->ElemPtr(1)), "v2");
  // the window's subspace stays with the first table while one is left
  ASSERT_TRUE(Add(diag, t2));
  EXPECT_EQ(Ref(diag, 28), ssA);
  EXPECT_EQ(RecStrs(diag, 40, 0), (Lines{"t1-alias", "t2-alias"}));
  EXPECT_EQ(diag->MoveSubTreeChilds(0, 1, 1), 1);
  EXPECT_EQ(RecStrs(diag, 40, 0), (Lines{"t2-alias", "t1-alias"}));
  // After the move t1 is entry 1, so this removes the table that gave the window its subspace.
  ASSERT_TRUE(diag->DeleteSubTreeChild(1));
  EXPECT_EQ(RecStrs(diag, 40, 0), Lines{"t2-alias"});
  // Only t2 is left and it belongs to ssB, yet the field still holds ssA: it is not worked out
  // again until the window is empty.
  EXPECT_EQ(Ref(diag, 28), ssA);
  ASSERT_TRUE(diag->DeleteSubTreeChild(0));
  EXPECT_EQ(Ref(diag, 28), nullptr);  // the last table gone: the next may come from another subspace
  ASSERT_TRUE(Add(diag, t2));
  EXPECT_EQ(Ref(diag, 28), ssB);
  // a table window of kind 0 keeps its sections without element captions or subspace
  TK_UDRArray* tw = Make("TK_QzWebTableWin", K_UDQzWTableWinCI, "tw");
  ASSERT_TRUE(Add(tw, t1));
  EXPECT_EQ(Ref(tw, 28), nullptr);
  EXPECT_EQ(RecStrs(tw, 40, 0), Lines{"t1-alias"});
}

// The group keeps an array of records at 16 beside its children, with the text at 0 and the id at
// 4 of each. Add, move and delete must change both in step, or an id would end up with the wrong
// window.
TEST_F(QzWebWinTest, WindowGroupRefusesFoldersAndGroupsAndKeepsElementsParallel) {
  TK_UDRArray* group = Win("TK_QzWebWinGroup", K_UDQzWWinGroupCI, "g");
  EXPECT_FALSE(Add(group, Win("TK_QzWebFolder", K_UDQzWFolderCI, "f")));
  EXPECT_FALSE(Add(group, Win("TK_QzWebWinGroup", K_UDQzWWinGroupCI, "g2")));
  EXPECT_EQ(group->DirLength(), 0);
  ASSERT_TRUE(Add(group, Win("TK_QzWebTableWin", K_UDQzWTableWinCI, "t", "idT", "textT")));
  ASSERT_TRUE(Add(group, Win("TK_QzWebHTMWin", K_UDQzWHTMWinCI, "h", "idH", "textH")));
  // Made without Win, because Win would write id and text at 16 and 20, while this type has them
  // at 24 and 28. The group has to pick the offsets by the child's type.
  TK_UDRArray* vh = Make("TK_QzWebVHTMWin", K_UDQzWVHTMWinCI, "vh");
  SetStr(vh, 24, "idV");  // common fields 8 bytes on
  SetStr(vh, 28, "textV");
  ASSERT_TRUE(Add(group, vh));
  EXPECT_EQ(RecStrs(group, 16, 0), (Lines{"textT", "textH", "textV"}));
  EXPECT_EQ(RecStrs(group, 16, 4), (Lines{"idT", "idH", "idV"}));
  // Takes entry 2 to the front and shifts the others down: idT, idH, idV becomes idV, idT, idH.
  EXPECT_EQ(group->MoveSubTreeChilds(0, 2, 1), 1);
  EXPECT_EQ(RecStrs(group, 16, 4), (Lines{"idV", "idT", "idH"}));
  // the logical delete of a linked window: the entry goes, the window stays
  const TN_DirEntryPar e = group->GetDirEntry(1);
  // Entry 1 is the table window after the move. The entry is held as a copy, so its Child pointer
  // can still be used below once the group has dropped it.
  ASSERT_TRUE(e.Child->DeleteFromSubTree(e));
  EXPECT_EQ(RecStrs(group, 16, 4), (Lines{"idV", "idH"}));
  EXPECT_EQ(e.Child->RefCounter, 1);
  EXPECT_EQ(Names(group), (Lines{"vh", "h"}));
}

TEST_F(QzWebWinTest, SiteTakesTitleAndStartWindowByAddedType) {
  TK_UDRArray* site = Make("TK_QzWebSite", K_UDQzWSiteCI, "site");
  EXPECT_FALSE(Add(site, Win("TK_QzWebFolder", K_UDQzWFolderCI, "f")));
  TK_UDRArray* tree = Win("TK_QzWebVTreeWin", K_UDQzWVTreeWinCI, "tree");
  TN_UDBase* lay = Node("lay");
  TN_UDBase* shown = Node("shown");
  // The two references at 28 and 32 of the tree window land at 0 and 4 of the site.
  SetRef(tree, 28, lay);
  SetRef(tree, 32, shown);
  ASSERT_TRUE(Add(site, tree));
  EXPECT_EQ(Str(site, 24), "tree-title");
  EXPECT_EQ(Ref(site, 0), lay);
  EXPECT_EQ(Ref(site, 4), shown);
  // The tree window was made without an id, so the site's start window id stays empty.
  EXPECT_EQ(Str(site, 32), "");
  TK_UDRArray* group = Win("TK_QzWebWinGroup", K_UDQzWWinGroupCI, "g");
  // Replaces the title "g-title" set by Win; the markup in it must reach the site unchanged.
  SetStr(group, 8, "group<br>text");
  ASSERT_TRUE(Add(site, group));
  EXPECT_EQ(Str(site, 24), "group<br>text");
  ASSERT_TRUE(Add(site, Win("TK_QzWebTableWin", K_UDQzWTableWinCI, "t", "idT")));
  EXPECT_EQ(Str(site, 24), "t-title");
  EXPECT_EQ(Str(site, 32), "idT");
  EXPECT_EQ(Names(site), Lines{"t"});  // entry 0 replaced each time
}

TEST_F(QzWebWinTest, WebFolderChildCaptions) {
  TK_UDRArray* folder = Win("TK_QzWebFolder", K_UDQzWFolderCI, "f");
  ASSERT_TRUE(Add(folder, Win("TK_QzWebTableWin", K_UDQzWTableWinCI, "a")));
  EXPECT_EQ(Strs(folder, 12), Lines{});  // mode 0 and no list: none kept
  SetInt(folder, 8, 2);
  ASSERT_TRUE(Add(folder, Win("TK_QzWebHTMWin", K_UDQzWHTMWinCI, "b")));
  ASSERT_TRUE(Add(folder, Win("TK_QzWebWinGroup", K_UDQzWWinGroupCI, "c")));
  // The first child was added while no captions were kept, so the list is filled up with an empty
  // string for it. Without that "b-alias" would stand at index 0, beside the wrong child.
  EXPECT_EQ(Strs(folder, 12), (Lines{"", "b-alias", "c-alias"}));
  EXPECT_FALSE(Add(folder, Make("TK_QzVWindow", K_UDQzVWindowCI, "w")));
  EXPECT_EQ(folder->MoveSubTreeChilds(0, 2, 1), 1);
  EXPECT_EQ(Strs(folder, 12), (Lines{"c-alias", "", "b-alias"}));
  // Entry 2 is "b" after the move, so its caption goes and the empty one for "a" stays.
  ASSERT_TRUE(folder->DeleteSubTreeChild(2));
  EXPECT_EQ(Strs(folder, 12), (Lines{"c-alias", ""}));
}

// A frame set class holding a record of another type (a damaged or
// hand-edited archive): its fields are not there, so nothing is written
// through them; the children still come and go.
TEST_F(QzFramesTest, ForeignRecordUnderAFrameSetClassIsLeftAlone) {
  // The record type and the class index disagree on purpose: the object acts as a frame set, but
  // its data is a table record.
  TK_UDRArray* fs = Make("TK_QzTable", K_UDQzVWFrameSetCI, "fs");
  K_QzSetStrField(fs, 0, "caption");
  TK_UDRArray* f = Frame("f");
  ASSERT_TRUE(Add(fs, f));
  p3::TStringList l;
  static_cast<TK_UDQzVWFrame*>(fs)->AddFrameHTML(l, false);
  // With no size array to read, COLS is empty although there is a child, and the child's tag is
  // still written.
  EXPECT_EQ(ToLines(l), (Lines{"<FRAMESET COLS=\"\">", "<FRAME name=\"f\" marginwidth=0 marginheight=0>",
                               "</FRAMESET>"}));
  EXPECT_EQ(Str(fs, 0), "caption");
  // In a frame set's record the sizes array lies at 4, so an unchecked Add would have written its
  // "*" size into this field.
  EXPECT_EQ(Str(fs, 4), "");
  EXPECT_TRUE(fs->DeleteSubTreeChild(0));
  EXPECT_EQ(fs->DirLength(), 0);
}

// Frame sets nested in each other (a damaged archive): each is written once
// along the path, and the window names end.
TEST_F(QzLayoutTest, FrameSetCyclesEnd) {
  // Closes the loop top, rows, top with a direct child link.
  rows->AddOneChild(top);
  p3::TStringList l;
  static_cast<TK_UDQzVWFrame*>(top)->AddFrameHTML(l, false);
  // The same seven lines as without the loop: two opening tags, three frames and two closing tags.
  // The second meeting with top adds nothing.
  EXPECT_EQ(l.Count(), 7);
  p3::TStringList names;
  K_GetLayoutWinNames(layout, names, true);
  EXPECT_EQ(ToLines(names), (Lines{"W", "left", "a", "b"}));
  // Takes the loop out again, so that teardown gets a plain tree.
  rows->DeleteOneChild(top);
}
