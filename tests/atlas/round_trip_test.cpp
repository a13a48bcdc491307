// A small atlas built in memory through the logical sub-tree (a code space of
// five elements; a folder with a table of three vectors holding special
// values, scales built; a web folder with a diagram window on the table, a
// window group, a tree window and a site; a layout of a window, nested frame
// sets and frames; a map description with its layer description, a
// cartogram window showing a vector in a cartogram group, a portrait, an
// HTML-vector window) saves as a text and as a binary archive; both read back
// equal, counted references included, and text -> binary -> text gives the
// same bytes. A hand-written text tagged "QzTable" reads as a table.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "atlas/maps.h"
#include "atlas/portrait.h"
#include "atlas/special_values.h"
#include "base/text_buffer.h"
#include "base/ini_values.h"
#include "base/binary_buffer.h"
#include "window_fixture.h"
#include "tree/archives.h"
#include "tree/binary_archive.h"
#include "tree/compare.h"
#include "tree/text_archive.h"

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

TN_UDBase* FromTextLines(const std::string& text) {
  TK_SerialTextBuf buf;
  buf.Init();
  buf.Lines.SetText(text);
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

const char* const kSpecValues[] = {
    "[DataSpecValues]", "Lower=-1000000", "Upper=1000000", "SV1=-1 0 \"no value\" #808080 \"\" 0 0",
    "SV2=3 0 \"no data\" #FFFFFF \"\" 0 1",
};

}  // namespace

struct QzRoundTripTest : QzSpaceTest {
  p3::TMemIniFile ini;
  TN_UDBase *user = nullptr, *common = nullptr;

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
    p3::TStringList l;
    for (const char* s : kSpecValues) l.Add(s);
    ini.SetStrings(l);
    N_CurMemIni = &ini;
    // The first binary save of a record type leaves its cached path on the
    // type's descriptor (process-wide): once before the heap is counted.
    static bool warmed = false;
    if (!warmed) {
      warmed = true;
      MakeSpace();
      Build();
      TN_UDBase::ReleaseRef(FromBinary(arch));
      FreeAtlas();
      FreeSpace();
    }
    QzWinTest::SetUp();
    MakeSpace();
    Build();
  }
  void TearDown() override {
    FreeAtlas();
    FreeSpace();
    N_CurMemIni = nullptr;
    QzWinTest::TearDown();
  }
  void FreeAtlas() {
    K_DefSpecValsSet = K_DefColorPath = nullptr;
    K_FreeDataSpecValues();
  }
  void Build() {
    K_InitDataSpecValues();
    user = K_GetArchiveFolder("UserRoot", 0, arch);
    K_CurUserRoot = user;
    // the default special values and colour path live in the archive
    common = Node(arch, "Common");
    qztest::AddArchiveDefaults(common);

    TN_UDBase* data = K_CreateUDByClassCode(K_UDQzFolderCI);
    data->ObjName = "Data";
    user->AddOneChild(data);
    TK_UDQzTable* table = Table(data, "Tab", full, {"First", "Second", "Third"});
    const double noData = K_NoDataValue(), noValue = K_SpecValValue(K_DataSpecValues->ElemPtr(0));
    const double values[3][5] = {{1, 2, 3, 4, noData}, {10, noValue, 30, 40, 50}, {5, 5, noData, 7, 8}};
    for (int v = 0; v < 3; ++v) {
      TK_UDVector* vec = K_GetTableVector(table, v);
      ASSERT_EQ(vec->VLength(), 5);
      std::memcpy(vec->PData(), values[v], sizeof(values[v]));
    }
    K_RebuildTableScales(table, -1);

    TK_UDRArray* web = New(user, "TK_QzWebFolder", K_UDQzWFolderCI, "Web", "Web folder");
    SetInt(web, 8, 2);
    TK_UDRArray* diag = New(data, "TK_QzWebLDiagramWin", K_UDQzWLDiagramWinCI, "Diag", "Diagram");
    SetByte(diag, 32, 2);
    SetStr(diag, 16, "WinD");
    SetStr(diag, 20, "diagram text");
    ASSERT_TRUE(Add(diag, table, data));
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
    TN_UDBase* layout = K_CreateUDByClassCode(K_UDQzVWLayoutCI);
    layout->ObjName = "Layout";
    user->AddOneChild(layout);
    TK_UDRArray* win = New(data, "TK_QzVWindow", K_UDQzVWindowCI, "Main");
    SetStr(win, 0, "Main");
    ASSERT_TRUE(Add(layout, win, data));
    EXPECT_FALSE(Add(layout, html, sect));
    TK_UDRArray* top = New(data, "TK_QzVWFrameSet", K_UDQzVWFrameSetCI, "Top");
    SetStr(top, 24, "top");
    ASSERT_TRUE(Add(win, top, data));
    TK_UDRArray* left = New(data, "TK_QzVWFrame", K_UDQzVWFrameCI, "Left");
    SetStr(left, 0, "left");
    ASSERT_TRUE(Add(top, left, data));
    TK_UDRArray* rows = New(data, "TK_QzVWFrameSet", K_UDQzVWFrameSetCI, "Rows");
    SetByte(rows, 0, 2);
    for (const char* n : {"a", "b"}) {
      TK_UDRArray* f = New(data, "TK_QzVWFrame", K_UDQzVWFrameCI, n);
      SetStr(f, 0, n);
      ASSERT_TRUE(Add(rows, f, data));
    }
    ASSERT_TRUE(Add(top, rows, data));

    // map description, its layer description on the data space itself (no
    // correspondence), a cartogram window showing the first vector, a group
    TN_UDBase* maps = Node(user, "Maps");
    TK_UDRArray* md = New(maps, "TK_QzMapDescr", K_UDQzMapDescrCI, "MD", "Base map");
    TK_UDRArray* params = New(maps, "TK_QzMapParams", 180, "Params");
    SetStr(params, 4, "Set");
    SetRef(md, 12, params);
    SetRef(md, 4, Node(maps, "Map"));
    TK_UDVector* mapColors = K_CreateDCSSVector(full, "Colors", nullptr, TK_SPLDataType(K_isColor, 0));
    maps->AddOneChild(mapColors);
    TK_UDRArray* ld = New(md, "TK_QzMLDColorFill", K_UDQzMLDColorFillCI, "LD");
    SetRef(ld, 24, mapColors);
    K_PutRArrayAt(K_QzRecField(ld, 4, TK_QzFieldKind::RecArray), K_RCreateByTypeName("TK_QzMLDataCorr", 1));
    TK_UDQzWCartWin* cart = K_CreateWebCartWin(md);
    cart->ObjName = "Cart";
    data->AddOneChild(cart);
    SetStr(cart, 16, "WinC");
    ASSERT_TRUE(Add(cart, K_GetTableVector(table, 0), table->Vectors()));
    ASSERT_TRUE(cart->PrepCartLayers());
    TK_UDRArray* cgroup = New(data, "TK_QzWebCartGroupWin", K_UDQzWCartGroupWinCI, "CGroup");
    ASSERT_TRUE(Add(cgroup, cart, data));
    TK_UDRArray* tabWin = New(data, "TK_QzWebTableWin", K_UDQzWTableWinCI, "TabWin", "Table window");
    ASSERT_TRUE(Add(tabWin, table, data));
    // a portrait with one plane on the first two vectors
    TK_UDRArray* pict = New(data, "TK_QzCorPict", K_UDQzCorPictCI, "Pict", "Portrait");
    K_InitCorPictChilds(pict);
    TK_RArray* planes = K_RCreateByTypeName("TK_QzCorPictPlane", 1);
    K_PutRArrayAt(K_QzRecField(pict, 42, TK_QzFieldKind::RecArray), planes);
    auto* plane = static_cast<uint8_t*>(planes->ElemPtr(0));
    plane[0] = 1;
    for (int v = 0; v < 2; ++v) {
      pict->DirChild(0)->AddOneChild(K_GetTableVector(table, v));
      pict->DirChild(1)->AddOneChild(K_GetTableVAttrs(table, v));
      ASSERT_TRUE(K_SetCorPictSlot(plane + (v ? K_CorPictSlotY : K_CorPictSlotX), K_GetTableVector(table, v), true));
    }
    // an HTML-vector window on the full subspace
    TK_UDVector* vhtm = K_CreateDCSSVector(full, "VHtm", nullptr, TK_SPLDataType(K_isString, 0),
                                           K_GetSPLTypeCode("TK_QzWebVHTMWin"), K_UDQzWVHTMWinCI);
    sect->AddOneChild(vhtm);
    K_QzSetStr(vhtm->PElem(0), "<b>first</b>");
  }
};

TEST_F(QzRoundTripTest, TextAndBinaryArchivesReadBackEqual) {
  TN_UDBase* web = user->DirChildByObjName("Web");
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(Strs(web, 12), (std::vector<std::string>{"Diagram", "Group", "Tree"}));
  auto* table = static_cast<TK_UDQzTable*>(user->GetObjByPath("Data\\Tab"));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->GetSubTreeHigh(), 2);
  const TK_QzVAttrs* attrs = K_VAttrsRecord(K_GetTableVAttrs(table, 0));
  ASSERT_NE(attrs, nullptr);
  EXPECT_GT(TK_RArray::ALength(K_GetRArrayAt(&attrs->RangeCaptions)), 0);
  EXPECT_EQ(K_GetUDRefAt(&attrs->SpecVals), K_DefSpecValsSet);

  const std::string text = TextOf(arch);
  for (const char* tag : {"<QzFolder", "<QzTable", "<QzVector", "<QzWFolder", "<QzWLDiagramWin", "<QzWWinGroup",
                          "<QzWVTreeWin", "<QzWSite", "<QzVWLayout", "<QzVWindow", "<QzVWFrameSet", "<QzVWFrame"})
    EXPECT_NE(text.find(tag), std::string::npos) << tag;
  TN_UDBase* t = FromTextLines(text);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(TN_UDBase::CompareTree(arch, t, kMask)) << (K_CompareLogList ? K_CompareLogList->Text() : "");
  TN_UDBase* b = FromBinary(t);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(TN_UDBase::CompareTree(arch, b, kMask)) << (K_CompareLogList ? K_CompareLogList->Text() : "");
  EXPECT_EQ(TextOf(b), text);
  TN_UDBase* site = b->GetObjByPath("UserRoot\\Data\\Site");
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(typeid(*site), typeid(TK_UDQzWSite));
  EXPECT_EQ(Str(site, 24), "Atlas title");
  EXPECT_EQ(site->DirChild(0), b->GetObjByPath("UserRoot\\Data\\Tree"));
  auto* loadedTable = dynamic_cast<TK_UDQzTable*>(b->GetObjByPath("UserRoot\\Data\\Tab"));
  ASSERT_NE(loadedTable, nullptr);
  TK_UDVector* v = K_GetTableVector(loadedTable, 2);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(static_cast<double*>(v->PData())[2], K_NoDataValue());
  TN_UDBase::ReleaseRef(b);
  TN_UDBase::ReleaseRef(t);
}

TEST_F(QzRoundTripTest, HandWrittenQzTableReadsAsTable) {
  TN_UDBase* r = FromTextLines(
      "<Node Name=R>\n"
      "  <QzTable Name=T1 Aliase=Tab TypeName=TK_QzTable ElemCount=1>\n"
      "    <[0] FullName=\"Full name\" BriefName=Brief />\n"
      "  </QzTable T1>\n"
      "</Node>\n");
  ASSERT_NE(r, nullptr);
  TN_UDBase* t = r->DirChild(0);
  EXPECT_NE(dynamic_cast<TK_UDQzTable*>(t), nullptr);
  EXPECT_EQ(K_GetTIBLOSysType(t), K_msdBTables);
  EXPECT_EQ(Str(t, 0), "Full name");
  EXPECT_EQ(Str(t, 4), "Brief");
  TN_UDBase::ReleaseRef(r);
}

// Every atlas class writes its tag and reads back as itself.
TEST_F(QzRoundTripTest, EveryAtlasClassRoundTripsUnderItsTag) {
  const std::pair<int, const char*> classes[] = {
      {176, "QzWVTreeWin"},    {177, "QzVector"},     {184, "QzFolder"},       {187, "QzTable"},
      {188, "QzWFolder"},      {189, "QzWLDiagramWin"}, {190, "QzWTableWin"},  {191, "QzWWinGroup"},
      {192, "QzVWLayout"},     {193, "QzVWindow"},    {194, "QzVWFrame"},      {195, "QzVWFrameSet"},
      {196, "QzWHTMWin"},      {197, "QzWVHTMWin"},   {198, "QzMapDescr"},     {199, "QzMLDColorFill"},
      {200, "QzWCartWin"},     {201, "QzWCartGroupWin"}, {202, "QzWCartLayer"}, {203, "QzWSite"},
      {205, "QzCorPict"},
  };
  const std::string text = TextOf(arch);
  TN_UDBase* t = FromTextLines(text);
  ASSERT_NE(t, nullptr);
  TN_UDBase* b = FromBinary(arch);
  ASSERT_NE(b, nullptr);
  for (TN_UDBase* r : {t, b}) {
    EXPECT_TRUE(TN_UDBase::CompareTree(arch, r, kMask)) << (K_CompareLogList ? K_CompareLogList->Text() : "");
    // class codes met in the loaded tree
    std::set<int> seen;
    std::function<void(TN_UDBase*, int)> walk = [&](TN_UDBase* o, int depth) {
      if (!o || depth > 20) return;
      seen.insert(o->CI());
      for (int i = 0; i < o->DirLength(); ++i) walk(o->DirChild(i), depth + 1);
    };
    walk(r, 0);
    for (const auto& [ci, tag] : classes) {
      SCOPED_TRACE(tag);
      EXPECT_EQ(K_UDClassNames[ci], tag);
      ASSERT_NE(K_UDClassRefs[ci], nullptr);
      EXPECT_NE(text.find(std::string("<") + tag + " "), std::string::npos);
      EXPECT_TRUE(seen.count(ci));
    }
  }
  EXPECT_EQ(TextOf(b), text);
  // the loaded cartogram window still shows its vector through its layer
  auto* cart = dynamic_cast<TK_UDQzWCartWin*>(b->GetObjByPath("UserRoot\\Data\\Cart"));
  ASSERT_NE(cart, nullptr);
  auto* tab = dynamic_cast<TK_UDQzTable*>(b->GetObjByPath("UserRoot\\Data\\Tab"));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(cart->GetLayerVector(0), K_GetTableVector(tab, 0));
  EXPECT_EQ(cart->GetLayerVAttrs(0), K_GetTableVAttrs(tab, 0));
  EXPECT_EQ(Str(cart, 32), "Set");
  EXPECT_NE(dynamic_cast<TK_UDQzCorPict*>(b->GetObjByPath("UserRoot\\Data\\Pict")), nullptr);
  TN_UDBase::ReleaseRef(b);
  TN_UDBase::ReleaseRef(t);
}
