// The atlas archive behind the site fixture (tests/fixtures/site/atlas): the
// data the fixture's published archives (AD*, AC*, AM*.js) hold, built with
// the atlas classes and kept as a text archive, atlas.sdt, with the
// [DataSpecValues] section it was built with (atlas.ini). The archive must
// read back as written; P3_UPDATE_GOLDEN=1 writes it anew. The site tests'
// expectations tool (tests/site/site_expect.cpp) reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "atlas/maps.h"
#include "atlas/special_values.h"
#include "base/ini_values.h"
#include "base/text_buffer.h"
#include "platform/ini_file.h"
#include "window_fixture.h"
#include "tree/compare.h"
#include "tree/text_archive.h"

namespace {

const std::string kSfDir = std::string(P3_FIXTURES) + "/site/atlas/";

std::string SfFile(const std::string& name) {
  std::ifstream f(kSfDir + name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string SfTextOf(TN_UDBase* root) {
  TK_SerialTextBuf buf;
  K_SaveTreeToText(root, buf, false);
  std::string r;
  for (int i = 0; i < buf.Lines.Count(); ++i) r += buf.Lines[i] + "\n";
  return r;
}

}  // namespace

struct QzSiteFixtureTest : QzWinTest {
  p3::TMemIniFile ini;
  TN_UDBase* arch = nullptr;

  void SetUp() override {
    p3::TStringList l;
    l.SetText(SfFile("atlas.ini"));
    ini.SetStrings(l);
    N_CurMemIni = &ini;
    QzWinTest::SetUp();
  }
  void TearDown() override {
    K_DefSpecValsSet = K_DefColorPath = nullptr;
    K_FreeDataSpecValues();
    K_CurArchive = nullptr;
    K_CurDCSpacesRoot = K_CDimsRoot = nullptr;
    K_CurUserRoot = nullptr;
    TN_UDBase::ReleaseRef(arch);
    K_UDFreeCursors();
    N_CurMemIni = nullptr;
    QzWinTest::TearDown();
  }
  TK_UDRArray* New(TN_UDBase* parent, const char* type, int ci, const char* name) {
    TK_UDRArray* o = K_CreateUDByTypeName(type, 1, ci, false);
    o->ObjName = name;
    parent->AddOneChild(o);
    return o;
  }
  static TN_UDBase* Node(TN_UDBase* parent, const char* name) {
    auto* n = new TN_UDBase;
    n->ObjName = name;
    parent->AddOneChild(n);
    return n;
  }
  static TK_UDRArray* Path(TN_UDBase* parent, const char* name, std::initializer_list<int32_t> colors) {
    TK_UDRArray* p = K_CreateUDByTypeCode(int32_t(colors.size()), 180, false, TK_SPLDataType(K_isColor, 0));
    std::memcpy(p->R->FirstElemPtr(), colors.begin(), colors.size() * 4);
    p->ObjName = name;
    parent->AddOneChild(p);
    return p;
  }
  static void Formats(TK_QzVAttrs* a, std::initializer_list<const char*> f) {
    TK_RArray* r = K_RCreateByTypeCode(3, 0, TK_SPLDataType(K_isString, 0));
    int i = 0;
    for (const char* s : f) *static_cast<p3::HString*>(r->ElemPtr(i++)) = p3::HString(p3::Ru(s));
    TK_RArray* old = K_GetRArrayAt(&a->AutoCaptsFormat);
    K_PutRArrayAt(&a->AutoCaptsFormat, r);
    TK_RArray::ARelease(old);
  }

  // Space "Regions" of six territories; the data on its first five
  // ("Data"); the map objects in the order 2 0 1 5 3 4 ("MapObjs"); a table
  // of two indicators with their attributes; a map description whose
  // colour-fill layer has a colours and a hint vector on the map objects;
  // cartogram windows "Pop0" and "Area1" in group "Pop" (published as
  // TVM_Pop0, TVM_Area1, TVGM_Pop); a diagram, a table window, a window
  // group of both, a tree and a layout of two frames.
  void Build() {
    K_InitDataSpecValues();
    arch = new TN_UDBase;
    arch->ObjName = "Arch";
    arch->RefCounter = 1;
    K_CurArchive = arch;
    K_InitCDimsRoot(nullptr);
    K_InitDCSpacesRoot(nullptr);
    TK_UDDCSpace* space = K_CreateDCSpace("Regions", p3::Ru("Регионы"));
    const char* names[6] = {"Север", "Юг", "O'Brien \"Bay\"", "Back\\slash", "Восток", "Запад"};
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = space->ItemsArray(k);
      a->ASetLength(6);
      for (int i = 0; i < 6; ++i) K_QzSetStr(a->ElemPtr(i), k == 0 ? std::to_string(i + 1) : p3::Ru(names[i]));
    }
    space->InitFullSSpace(6);
    TK_UDDCSSpace* full = space->GetFullSSpace();
    TK_UDDCSSpace* data = space->CreateDCSSpace("Data", 0, {});
    const int32_t dataInds[5] = {0, 1, 2, 3, 4};
    data->SetItemsInds(dataInds, 5, false);
    TK_UDDCSSpace* mapObjs = space->CreateDCSSpace("MapObjs", 0, {});
    const int32_t mapInds[6] = {2, 0, 1, 5, 3, 4};
    mapObjs->SetItemsInds(mapInds, 6, false);

    TN_UDBase* user = K_GetArchiveFolder("UserRoot", 0, arch);
    K_CurUserRoot = user;
    TN_UDBase* common = Node(arch, "Common");
    TK_UDRArray* svs = K_CreateUDByTypeCode(0, 180, false, K_GetSPLTypeCode("TK_QzDataSpecVal"));
    K_RFreeAndCopy(&svs->R, K_DataSpecValues, 0x10);
    svs->ObjName = "~SVS";
    common->AddOneChild(svs);
    K_DefSpecValsSet = svs;
    K_DefColorPath = Path(common, "Default", {0xF0F0FF, 0x0000FF});
    TK_UDRArray* reds = Path(common, "Reds", {0xF0F5FF, 0x4A6AFB, 0x0D0067});
    TK_UDRArray* blues = Path(common, "Blues", {0xFFFBF7, 0x6B3008});
    TK_UDVector* elemNames = K_CreateDCSSVector(full, "Names", nullptr, TK_SPLDataType(K_isString, 0));
    common->AddOneChild(elemNames);
    for (int i = 0; i < 6; ++i) K_QzSetStr(elemNames->PElem(i), p3::Ru(names[i]));

    TN_UDBase* folder = K_CreateUDByClassCode(K_UDQzFolderCI);
    folder->ObjName = "Data";
    user->AddOneChild(folder);
    TK_UDRArray* t = K_CreateUDByTypeName("TK_QzTable", 1, K_UDQzTableCI, false);
    auto* table = static_cast<TK_UDQzTable*>(t);
    table->ObjName = "Pop";
    folder->AddOneChild(table);
    table->InitChilds(data);
    struct Ind {
      const char *alias, *shortCapt, *capt, *units;
      std::vector<double> values;
      TK_UDRArray* path;
    } inds[2] = {{"Население", "Население", "Население, тыс. чел.", "тыс. чел.", {12.5, 48, 150.25, -99999, 75}, reds},
                 {"Площадь", "Площадь", "Площадь", "км2", {1000, 2500.5, 300, 800, 4200}, blues}};
    for (int v = 0; v < 2; ++v) {
      ASSERT_EQ(K_AddTableVector(table, p3::Ru(inds[v].alias)), v);
      TK_UDVector* vec = K_GetTableVector(table, v);
      std::memcpy(vec->PData(), inds[v].values.data(), 40);
      SetStr(vec, 8, p3::Ru(inds[v].shortCapt));
      SetStr(vec, 12, p3::Ru(inds[v].capt));
      SetStr(vec, 16, p3::Ru(inds[v].units));
      TK_QzVAttrs* a = K_VAttrsRecord(K_GetTableVAttrs(table, v));
      a->AbsDataInd = 0;
      K_SetUDRefField(&a->ColorPath, inds[v].path, true);
      K_SetUDRefField(&a->ElemCapts, elemNames, true);
      if (v == 0) {
        a->AutoRangeType = 0;
        a->RangeCount = 3;
        a->RangePrec = 1;
        a->ValuePrec = 2;
      } else {
        a->AutoRangeType = 2;
        a->RangeCount = 4;
        a->RangePrec = 0;
        a->ValuePrec = 1;
        a->ColorsOrder = 1;
        Formats(a, {"до (#CLimit#)", "(#PLimit#)..(#CLimit#)", "от '(#PLimit#)'"});
      }
    }
    K_RebuildTableScales(table, -1);

    TN_UDBase* maps = Node(user, "Maps");
    TK_UDRArray* md = New(maps, "TK_QzMapDescr", K_UDQzMapDescrCI, "World");
    md->ObjAliase = p3::HString(p3::Ru("Мир"));
    TK_UDRArray* params = New(maps, "TK_QzMapParams", 180, "Params");
    SetStr(params, 4, p3::Ru("Регионы"));
    SetRef(md, 12, params);
    SetRef(md, 4, Node(maps, "Map"));
    TK_UDVector* colors = K_CreateDCSSVector(mapObjs, "Colors", nullptr, TK_SPLDataType(K_isColor, 0));
    maps->AddOneChild(colors);
    TK_UDVector* hints = K_CreateDCSSVector(mapObjs, "Hints", nullptr, TK_SPLDataType(K_isString, 0));
    maps->AddOneChild(hints);
    TK_UDRArray* ld = New(md, "TK_QzMLDColorFill", K_UDQzMLDColorFillCI, "Regions");
    SetStr(ld, 0, "TK_QzCartLayer1");
    SetRef(ld, 20, hints);
    SetRef(ld, 24, colors);
    K_PutRArrayAt(K_QzRecField(ld, 4, TK_QzFieldKind::RecArray), K_RCreateByTypeName("TK_QzMLDataCorr", 1));
    // two views of the map, each drawn from a layer file of the site's
    // map format in the folder Maps (tests/fixtures/site/atlas/maps)
    TK_RArray* views = K_RCreateByTypeName("TK_QzMapView", 2);
    K_PutRArrayAt(K_QzRecField(md, 20, TK_QzFieldKind::RecArray), views);
    for (int v = 0; v < 2; ++v) {
      char* r = static_cast<char*>(views->ElemPtr(v));
      const int32_t wh[2] = {v ? 420 : 200, v ? 300 : 150};
      std::memcpy(r, wh, 8);
      // boxes: title, legend, map (left, top, width, height: a unit flag,
      // 1 for percent of the view, then the number)
      const double boxes[3][4] = {{0, 0, 100, 24}, {62, 30, 38, 70}, {0, 24, 60, 80}};
      const int32_t units[3][4] = {{0, 0, 1, 0}, {1, 0, 1, 1}, {0, 0, 1, 1}};
      for (int b = 0; b < 3; ++b)
        for (int k = 0; k < 4; ++k) {
          const int32_t off = (b == 0 ? 12 : b == 1 ? 64 : 120) + 12 * k, unit = units[b][k];
          std::memcpy(r + off, &unit, 4);
          std::memcpy(r + off + 4, &boxes[b][k], 8);
        }
      K_QzSetStr(r + 8, p3::Ru("Мир"));
      K_QzSetStr(r + 60, p3::Ru("Легенда"));
      K_QzSetStr(r + 112, "Regions");
      K_QzSetStr(r + 116, p3::Ru("Регионы"));
      K_QzSetStr(r + 168, v ? "regions420.js" : "regions200.js");
      K_QzSetStr(r + 176, v ? "" : "Stroke=#555555");
    }

    // windows: cartograms in a group, a diagram and a table window on the
    // table, a tree over a web folder showing the table window at start
    TN_UDBase* wins = Node(user, "Wins");
    TN_UDBase* cartsF = Node(wins, "Carts");
    TK_UDRArray* group = New(cartsF, "TK_QzWebCartGroupWin", K_UDQzWCartGroupWinCI, "Pop");
    group->ObjAliase = p3::HString(p3::Ru("Картограммы"));
    SetStr(group, 0, p3::Ru("Картограммы"));
    SetStr(group, 16, "Main");
    for (int v = 0; v < 2; ++v) {
      TK_UDQzWCartWin* cart = K_CreateWebCartWin(md);
      cart->ObjName = v == 0 ? "Pop0" : "Area1";
      cartsF->AddOneChild(cart);
      ASSERT_TRUE(Add(cart, K_GetTableVector(table, v), table->Vectors()));
      cart->ObjAliase = p3::HString(p3::Ru(inds[v].alias));
      SetStr(cart, 16, "Main");
      TK_UDRArray* layer = cart->GetLayer(0);
      ASSERT_NE(layer, nullptr);
      layer->ObjName = "Layer";  // new names count process-wide: fixed here, so the file does not depend on the run
      SetStr(layer, 8, p3::Ru("Легенда: 'классы'"));
      if (v == 0) SetStr(layer, 12, p3::Ru("Источник \\ оценка"));
      ASSERT_TRUE(cart->PrepCartLayers());
      ASSERT_TRUE(Add(group, cart, cartsF));
    }
    TN_UDBase* diagF = Node(wins, "Diag");
    TK_UDRArray* diag = New(diagF, "TK_QzWebLDiagramWin", K_UDQzWLDiagramWinCI, "Pop");
    diag->ObjAliase = p3::HString(p3::Ru("Диаграмма"));
    SetStr(diag, 0, p3::Ru("Диаграмма"));
    SetStr(diag, 16, "Main");
    ASSERT_TRUE(Add(diag, table, folder));
    TN_UDBase* tabF = Node(wins, "Tab");
    TK_UDRArray* tabWin = New(tabF, "TK_QzWebTableWin", K_UDQzWTableWinCI, "Pop");
    tabWin->ObjAliase = p3::HString(p3::Ru("Таблица"));
    SetStr(tabWin, 0, p3::Ru("Таблица"));
    SetStr(tabWin, 16, "Main");
    SetStr(tabWin, 52, p3::Ru("Шапка<br>таблицы \"2010\""));
    ASSERT_TRUE(Add(tabWin, table, folder));
    SetRef(tabWin, 28, full);  // every territory gets a row
    TK_UDRArray* sect = New(wins, "TK_QzWebFolder", K_UDQzWFolderCI, "Sect");
    sect->ObjAliase = p3::HString(p3::Ru("Раздел"));
    SetStr(sect, 0, p3::Ru("Раздел 'Население'"));
    ASSERT_TRUE(Add(sect, tabWin, tabF));
    ASSERT_TRUE(Add(sect, diag, diagF));
    ASSERT_TRUE(Add(sect, group, cartsF));
    // a window group: a header and the diagram and the table side by side
    TK_UDRArray* grp = New(wins, "TK_QzWebWinGroup", K_UDQzWWinGroupCI, "Grp");
    grp->ObjAliase = p3::HString(p3::Ru("Группа"));
    SetStr(grp, 0, p3::Ru("Группа показателей"));
    SetStr(grp, 8, p3::Ru("Группа<br>'показателей'"));
    SetStr(grp, 12, "Head");
    ASSERT_TRUE(Add(grp, diag, diagF));
    ASSERT_TRUE(Add(grp, tabWin, tabF));
    TK_RArray* elems = K_GetRArrayAt(K_QzRecField(grp, 16, TK_QzFieldKind::RecArray));
    ASSERT_EQ(TK_RArray::ALength(elems), 2);
    K_QzSetStr(static_cast<char*>(elems->ElemPtr(0)) + 4, "Main");
    K_QzSetStr(static_cast<char*>(elems->ElemPtr(1)) + 4, "Side");
    TK_UDRArray* rootF = New(wins, "TK_QzWebFolder", K_UDQzWFolderCI, "Root");
    rootF->ObjAliase = p3::HString(p3::Ru("Атлас"));
    ASSERT_TRUE(Add(rootF, sect, wins));
    ASSERT_TRUE(Add(rootF, grp, wins));
    TK_UDRArray* tree = New(wins, "TK_QzWebVTreeWin", K_UDQzWVTreeWinCI, "Atlas");
    tree->ObjAliase = p3::HString(p3::Ru("Дерево"));
    SetStr(tree, 16, "VTree");
    ASSERT_TRUE(Add(tree, rootF, wins));
    SetRef(tree, 32, tabWin);

    // a layout: window "MC" over the whole page, a frame set of two columns,
    // the tree in "VTree", the rest in "Main"
    TN_UDBase* layout = K_CreateUDByClassCode(K_UDQzVWLayoutCI);
    layout->ObjName = "Layout";
    user->AddOneChild(layout);
    TK_UDRArray* mc = New(wins, "TK_QzVWindow", K_UDQzVWindowCI, "MC");
    SetStr(mc, 0, "MC");
    const float pos[4] = {0, 0, 100, 100};
    std::memcpy(static_cast<char*>(mc->R->ElemPtr(0)) + 4, pos, 16);
    SetByte(mc, 20, 3);
    ASSERT_TRUE(Add(layout, mc, wins));
    auto frame = [&](const char* name, int32_t margin, uint8_t flags, uint8_t scrolling) {
      TK_UDRArray* f = New(wins, "TK_QzVWFrame", K_UDQzVWFrameCI, name);
      SetStr(f, 0, name);
      SetInt(f, 4, margin);
      SetInt(f, 8, margin);
      SetByte(f, 12, flags);
      SetByte(f, 16, scrolling);
      return f;
    };
    auto frameSet = [&](const char* name, bool rows, std::initializer_list<std::pair<TN_UDBase*, const char*>> parts) {
      TK_UDRArray* set = New(wins, "TK_QzVWFrameSet", K_UDQzVWFrameSetCI, name);
      SetStr(set, 24, name + 1);
      SetByte(set, 0, rows ? 2 : 0);
      for (auto& p : parts) EXPECT_TRUE(Add(set, p.first, wins));
      TK_RArray* sizes = K_GetRArrayAt(K_QzRecField(set, 4, TK_QzFieldKind::StrArray));
      EXPECT_EQ(TK_RArray::ALength(sizes), int32_t(parts.size()));
      int32_t i = 0;
      for (auto& p : parts)
        if (i < TK_RArray::ALength(sizes)) K_QzSetStr(sizes->ElemPtr(i++), p.second);
      return set;
    };
    // the tree left; right of it the group's header above the diagram and
    // table frames (the group's windows)
    TK_UDRArray* lower = frameSet("~FSLower", false, {{frame("Main", 4, 4, 1), "*"}, {frame("Side", 4, 0, 1), "*"}});
    TK_UDRArray* right = frameSet("~FSRight", true, {{frame("Head", 0, 2, 0), "15%"}, {lower, "*"}});
    TK_UDRArray* fs = frameSet("~FSMain", false, {{frame("VTree", 0, 2, 0), "30%"}, {right, "*"}});
    ASSERT_TRUE(Add(mc, fs, wins));
  }
};

TEST_F(QzSiteFixtureTest, ArchiveHoldsTheFixtureAtlasAndReadsBack) {
  Build();
  const std::string text = SfTextOf(arch);
  for (const char* tag : {"<QzTable", "<QzVector", "<QzMapDescr", "<QzWCartWin", "<QzWCartGroupWin", "<QzWTableWin",
                          "<QzWLDiagramWin", "<QzWVTreeWin"})
    EXPECT_NE(text.find(tag), std::string::npos) << tag;
  if (std::getenv("P3_UPDATE_GOLDEN")) {
    SaveTreeToTextFile(arch, kSfDir + "atlas.sdt", K_TextModeFlagsDefault, 0, "AppID=Tiblo");
    GTEST_SKIP() << "atlas.sdt written";
  }
  // the file reads back into the same tree, and writes as it is built now
  TN_UDBase* back = new TN_UDBase;
  back->ObjName = "Arch";
  back->RefCounter = 1;
  EXPECT_TRUE(LoadTreeFromTextFile(back, kSfDir + "atlas.sdt"));
  constexpr int mask = K_cmfNewLog | K_cmfObjName | K_cmfObjAliase | K_cmfObjFlags | K_cmfObjUFlags |
                       K_cmfObjVFlags | K_cmfRefCounter;
  EXPECT_TRUE(TN_UDBase::CompareTree(arch, back, mask)) << (K_CompareLogList ? K_CompareLogList->Text() : "");
  // a cartogram read from the file prepares the legend the built one has:
  // special values and every class (arrays read back carry more type flags)
  auto legend = [](TN_UDBase* root, const char* win) {
    auto* cart = dynamic_cast<TK_UDQzWCartWin*>(root->GetObjByPath(std::string("UserRoot\\Wins\\Carts\\") + win));
    EXPECT_NE(cart, nullptr) << win;
    std::vector<std::string> rows;
    if (!cart || !cart->PrepCartLayers()) return rows;
    TK_RArray* blocks = K_GetRArrayAt(K_QzRecField(Ref(cart->MapDescr(), 12), 12, TK_QzFieldKind::RecArray));
    const char* blk = static_cast<const char*>(TK_RArray::ElemPtr(blocks, 0));
    TK_RArray* t = blk ? K_GetRArrayAt(blk + 8) : nullptr;
    TK_RArray* c = blk ? K_GetRArrayAt(blk + 12) : nullptr;
    for (int32_t i = 0; i < TK_RArray::ALength(t); ++i) {
      int32_t x = -1;
      if (i < TK_RArray::ALength(c)) std::memcpy(&x, c->ElemPtr(i), 4);
      rows.push_back(K_QzGetStr(t->ElemPtr(i)) + " " + std::to_string(x));
    }
    return rows;
  };
  for (const char* win : {"Pop0", "Area1"}) {
    const std::vector<std::string> built = legend(arch, win);
    EXPECT_EQ(built.size(), size_t(win[0] == 'P' ? 4 : 5)) << win;
    EXPECT_EQ(legend(back, win), built) << win;
  }
  TN_UDBase::ReleaseRef(back);
}
