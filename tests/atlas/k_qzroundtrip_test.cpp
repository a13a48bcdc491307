// A small atlas tree built in memory through the logical sub-tree saves as a
// text and as a binary archive; both read back equal (counted references
// included), and text -> binary -> text gives the same bytes.
#include <gtest/gtest.h>

#include "base/k_stbuf.h"
#include "base/n_serialbuf.h"
#include "qzwin_fixture.h"
#include "tree/k_udbin.h"
#include "tree/k_udcompare.h"
#include "tree/k_udtext.h"

namespace {

constexpr int kMask = K_cmfNewLog | K_cmfObjName | K_cmfObjAliase | K_cmfObjFlags | K_cmfObjUFlags |
                      K_cmfObjVFlags | K_cmfRefCounter;

std::string TextOf(TN_UDBase* root) {
  TK_SerialTextBuf buf;
  K_SaveTreeToText(root, buf, false);
  std::string r;
  for (int i = 0; i < buf.Lines.Count(); ++i) r += buf.Lines[i] + "\n";
  return r;
}

TN_UDBase* FromText(TN_UDBase* root) {
  TK_SerialTextBuf buf;
  K_SaveTreeToText(root, buf, false);
  bool stopped = true;
  TN_UDBase* r = K_GetTreeFromText(buf, 0, &stopped);
  EXPECT_FALSE(stopped);
  if (r) r->RefCounter = 1;
  return r;
}

TN_UDBase* FromBinary(TN_UDBase* root) {
  TN_SerialBuf buf;
  K_SaveTreeToSBuf(root, buf, false);
  bool stopped = true;
  TN_UDBase* r = K_GetTreeFromSBuf(buf, 0, &stopped);
  EXPECT_FALSE(stopped);
  if (r) r->RefCounter = 1;
  return r;
}

}  // namespace

struct QzRoundTripTest : QzWinTest {
  TN_UDBase* arch = nullptr;
  TN_UDBase* Node(TN_UDBase* parent, const char* name) {
    auto* n = new TN_UDBase;
    n->ObjName = name;
    parent->AddOneChild(n);
    return n;
  }
  // A record-array object of the class made in place under its parent.
  TK_UDRArray* New(TN_UDBase* parent, const char* type, int ci, const char* name, const char* alias = "") {
    TK_UDRArray* o = K_CreateUDByTypeName(type, 1, ci, false);
    o->ObjName = name;
    o->ObjAliase = p3::HString(alias);
    parent->AddOneChild(o);
    return o;
  }
  void SetUp() override {
    // The first binary save of a record type leaves its cached path on the
    // type's descriptor (process-wide): once before the heap is counted.
    static bool warmed = false;
    if (!warmed) {
      warmed = true;
      Build();
      TN_UDBase::ReleaseRef(FromBinary(arch));
      TN_UDBase::ReleaseRef(arch);
      K_UDFreeCursors();
    }
    QzWinTest::SetUp();
    Build();
  }
  void Build() {
    arch = new TN_UDBase;
    arch->ObjName = "Atlas";
    arch->RefCounter = 1;
    TN_UDBase* user = Node(arch, "UserRoot");
    TN_UDBase* data = Node(user, "Data");
    TK_UDRArray* table = New(data, "TK_QzTable", 180, "Tab", "Table");
    SetStr(table, 0, "Full");
    TK_UDRArray* web = New(user, "TK_QzWebFolder", K_UDQzWFolderCI, "Web", "Web folder");
    SetInt(web, 8, 2);
    TK_UDRArray* diag = New(data, "TK_QzWebLDiagramWin", K_UDQzWLDiagramWinCI, "Diag", "Diagram");
    SetStr(diag, 16, "WinD");
    SetStr(diag, 20, "diagram text");
    diag->AddOneChild(table);  // a physical link: the diagram shows the table
    ASSERT_TRUE(Add(web, diag, data));
    TK_UDRArray* group = New(data, "TK_QzWebWinGroup", K_UDQzWWinGroupCI, "Grp", "Group");
    SetStr(group, 8, "a<br>b");
    ASSERT_TRUE(Add(group, diag, web));
    ASSERT_TRUE(Add(web, group, data));
    TK_UDRArray* sect = New(user, "TK_QzWebFolder", K_UDQzWFolderCI, "Sect", "Section");
    SetStr(sect, 0, "Sections");
    TK_UDRArray* html = New(sect, "TK_QzWebHTMWin", K_UDQzWHTMWinCI, "Html", "Text");
    SetStr(html, 24, "<p>text</p>");
    TK_UDRArray* tree = New(data, "TK_QzWebVTreeWin", K_UDQzWVTreeWinCI, "Tree", "Tree");
    SetStr(tree, 8, "Atlas title");
    ASSERT_TRUE(Add(tree, sect, user));
    ASSERT_TRUE(Add(web, tree, data));
    TK_UDRArray* site = New(data, "TK_QzWebSite", K_UDQzWSiteCI, "Site", "Site");
    ASSERT_TRUE(Add(site, tree, data));
    EXPECT_FALSE(Add(web, site, data));  // a web folder holds windows, not sites
    // layout: window "Main" with frame set "top" (a frame and a frame set of two frames)
    TN_UDBase* layout = Node(user, "Layout");
    TK_UDRArray* win = New(layout, "TK_QzVWindow", K_UDQzVWindowCI, "Main");
    SetStr(win, 0, "Main");
    TK_UDRArray* top = New(win, "TK_QzVWFrameSet", K_UDQzVWFrameSetCI, "Top");
    SetStr(top, 24, "top");
    TK_UDRArray* left = New(top, "TK_QzVWFrame", K_UDQzVWFrameCI, "Left");
    SetStr(left, 0, "left");
    TK_UDRArray* rows = New(data, "TK_QzVWFrameSet", K_UDQzVWFrameSetCI, "Rows");
    SetByte(rows, 0, 2);
    for (const char* n : {"a", "b"}) {
      TK_UDRArray* f = New(data, "TK_QzVWFrame", K_UDQzVWFrameCI, n);
      SetStr(f, 0, n);
      ASSERT_TRUE(Add(rows, f, data));
    }
    ASSERT_TRUE(Add(top, rows, data));
  }
  void TearDown() override {
    TN_UDBase::ReleaseRef(arch);
    K_UDFreeCursors();  // the loads leave "L@:" on trees that are gone now
    QzWinTest::TearDown();
  }
};

TEST_F(QzRoundTripTest, TextAndBinaryArchivesReadBackEqual) {
  TN_UDBase* web = arch->GetObjByPath("UserRoot\\Web");
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(Strs(web, 12), (std::vector<std::string>{"Diagram", "Group", "Tree"}));
  const std::string text = TextOf(arch);
  EXPECT_NE(text.find("<QzWLDiagramWin"), std::string::npos);
  EXPECT_NE(text.find("<QzVWFrameSet"), std::string::npos);
  TN_UDBase* t = FromText(arch);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(TN_UDBase::CompareTree(arch, t, kMask)) << (K_CompareLogList ? K_CompareLogList->Text() : "");
  TN_UDBase* b = FromBinary(t);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(TN_UDBase::CompareTree(arch, b, kMask)) << (K_CompareLogList ? K_CompareLogList->Text() : "");
  EXPECT_EQ(TextOf(b), text);
  TN_UDBase* loadedSite = b->GetObjByPath("UserRoot\\Data\\Site");
  ASSERT_NE(loadedSite, nullptr);
  EXPECT_EQ(typeid(*loadedSite), typeid(TK_UDQzWSite));
  EXPECT_EQ(Str(loadedSite, 24), "Atlas title");
  EXPECT_EQ(loadedSite->DirChild(0), b->GetObjByPath("UserRoot\\Data\\Tree"));
  TN_UDBase::ReleaseRef(b);
  TN_UDBase::ReleaseRef(t);
}
