// The installed system archives of the sample atlas, loaded by the archive
// hook through the [Tiblo] keys of the installed program ini (data/p3r.ini):
// code space "World", map description "World" with its view and layer file
// (data/maps, [FileGPaths] Maps), and the publishing layout "Atlas" whose
// frames the sample settings name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "atlas/archive_layout.h"
#include "atlas/level_import.h"
#include "base/table_text.h"
#include "atlas/maps.h"
#include "platform/files.h"
#include "platform/text.h"
#include "archive_fixture.h"
#include "tree/record_array.h"

namespace {

using p3::Ru;

std::string ReadSampleFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The map description's drawing component (the panel "Map" with its map
// layer and coordinates objects) belongs to the layers above the atlas,
// whose classes these tests do not have: an archive text with a plain node
// in its place, as the description held before the components (the same
// reference number, so MapComp still names it).
std::string WithPlainMapNode(std::string text) {
  const size_t open = text.find("<Panel Name=Map ");
  if (open == std::string::npos) return text;
  const std::string close = "</Panel Map>";
  const size_t end = text.find(close, open);
  if (end == std::string::npos) return text;
  const size_t head = text.find('>', open);
  std::string ref;
  if (const size_t r = text.find(" RefInd=", open); r != std::string::npos && r < head)
    ref = text.substr(r, text.find_first_of(" >", r + 1) - r);
  text.replace(open, end + close.size() - open, "<Node Name=Map" + ref + " ImgInd=30></Node Map>");
  return text;
}
// The text without the map editor's system sub-tree ("ME", made by the
// drawing side when p3r loads an archive): its fonts and component are
// classes of the drawing side, which this test does not register.
std::string WithoutMapEditorTree(std::string text) {
  const size_t name = text.find(" Name=ME ");
  if (name == std::string::npos) return text;
  const size_t open = text.rfind('<', name);
  const std::string tag = text.substr(open + 1, text.find(' ', open) - open - 1);
  const std::string close = "</" + tag + " ME>";
  const size_t end = text.find(close, name);
  if (open == std::string::npos || end == std::string::npos) return text;
  const size_t lineStart = text.rfind('\n', open);
  text.erase(lineStart == std::string::npos ? open : lineStart, end + close.size() - (lineStart == std::string::npos ? open : lineStart));
  return text;
}
// The same text without the atlas document's settings (the folder Document
// of Word fragments and drawing components, which this layer cannot load,
// and the site's reference to its Word parameters).
std::string WithoutDocumentSettings(std::string text) {
  const size_t name = text.find(" Name=Document ");
  const size_t open = name == std::string::npos ? name : text.rfind('<', name);
  const std::string close = "</QzFolder Document>";
  const size_t end = open == std::string::npos ? open : text.find(close, name);
  if (end == std::string::npos) return text;
  const size_t lineStart = text.rfind('\n', open);
  const size_t from = lineStart == std::string::npos ? open : lineStart;
  text.erase(from, end + close.size() - from);
  const size_t ref = text.find(" MSWParams=");
  if (ref != std::string::npos) text.erase(ref, text.find_first_of(" \r\n/>", ref + 1) - ref);
  return text;
}
// A file of this process (atlas_tests runs in several processes at once).
std::string ProcessFile(const std::string& name) {
  const std::string dir = testing::TempDir() + "p3_atlas_sample_" + std::to_string(getpid());
  p3::ForceDirectories(dir);
  return dir + "/" + name;
}

// The installed program ini with "(##Exe#)" standing for the source tree,
// where data/ lies as it lies beside the program; the map descriptions
// with a plain node for the drawing component (WithPlainMapNode).
p3::TMemIniFile& InstalledIni() {
  static p3::TMemIniFile ini;
  static bool done = false;
  if (!done) {
    done = true;
    std::string text = ReadSampleFile(std::string(P3_DATA) + "/p3r.ini");
    const std::string exe = std::string(P3_DATA) + "/../", mark = "(##Exe#)";
    for (size_t i; (i = text.find(mark)) != std::string::npos;) text.replace(i, mark.size(), exe);
    const std::string maps = ProcessFile("world-map.sdt");
    std::ofstream(maps, std::ios::binary) << WithPlainMapNode(ReadSampleFile(std::string(P3_DATA) + "/tiblo/world-map.sdt"));
    const std::string key = "MapDescriptions=";
    if (const size_t k = text.find(key); k != std::string::npos)
      text.replace(k + key.size(), text.find_first_of("\r\n", k) - k - key.size(), maps);
    p3::TStringList l;
    l.SetText(text);
    ini.SetStrings(l);
  }
  return ini;
}

struct QzSampleTest : QzArchTest {
  TN_UDBase* arch = nullptr;
  TK_UDDCSpace* world = nullptr;
  TN_UDBase* md = nullptr;
  static void SetUpTestSuite() {
    QzArchTest::SetUpTestSuite();
    // the archive record type is made once, before any heap is counted
    if (!K_ArchiveType()) K_RegisterArchiveType(K_MainRootObj->DirChildByObjName("SPL"));
  }
  void SetUp() override {
    QzArchTest::SetUp();
    N_CurMemIni = &InstalledIni();
    arch = NewArchive("Sample", "AppID=Tiblo");
    K_SetCACursor(arch);  // as the archive loads set it before the hook
    K_TIBLOAfterLoad(nullptr);
    world = dynamic_cast<TK_UDDCSpace*>(K_CurDCSpacesRoot->DirChildByObjName("World"));
    TN_UDBase* maps = K_GetTIBLOSysFolder(2);
    md = maps ? maps->DirChildByObjName("World") : nullptr;
  }
  std::string Item(int kind, int32_t i) const { return world->PItemInfo(kind, i)->str(); }
  static std::vector<std::string> FrameNames(TN_UDBase* o) {
    std::vector<std::string> r;
    for (int i = 0; i < o->DirLength(); ++i) {
      TN_UDBase* c = o->DirChild(i);
      if (c->CI() == K_UDQzVWFrameCI) r.push_back(c->ObjName.str());
      for (const std::string& s : FrameNames(c)) r.push_back(s);
    }
    return r;
  }
};


// What the sample table makes in an archive (user root, code space World):
// 177 territories; 15 indicators, each a vector on one subspace of every
// country, in the three tables of their folders; figures of the profiles,
// the alias table's Kosovo, and the absent-data value wherever a country has
// no profile; the publication of the L0 line.
void CheckSampleArchive(TN_UDBase* user, TK_UDDCSpace* world) {
  ASSERT_NE(world, nullptr);
  ASSERT_EQ(world->ItemsCount(), 177);
  // the three tables, in the order of their folders
  TK_ScanQzUDSubTree scan;
  scan.SysTypes = {uint8_t(K_msdBTables)};
  scan.Scan(user, 0, &TK_ScanQzUDSubTree::CollectAll);
  ASSERT_EQ(scan.FoundList.size(), 3u);
  const std::vector<std::vector<std::string>> ids = {
      {"Pop", "MedAge", "Births", "Deaths", "InfMort", "LifeExp", "Fert", "Urban"},
      {"GDPpc", "Growth", "Unempl", "Infl", "Debt"},
      {"Area", "Inet"}};
  const double absent = K_SpecValValue(
      static_cast<TK_UDRArray*>(K_DefSpecValsSet)->R->ElemPtr(1));  // "нет данных", the absent-data value
  const int32_t fr = world->IndexOfCode("250"), ko = world->IndexOfCode("903");
  const int32_t nc = world->IndexOfCode("901"), so = world->IndexOfCode("902");
  std::map<std::string, TK_UDQzVector*> vecs;
  TK_UDDCSSpace* dataCSS = nullptr;
  for (size_t k = 0; k < 3; ++k) {
    auto* t = static_cast<TK_UDQzTable*>(scan.FoundList[k]);
    ASSERT_EQ(t->Vectors()->DirLength(), int(ids[k].size())) << k;
    for (size_t i = 0; i < ids[k].size(); ++i) {
      TK_UDQzVector* v = K_GetTableVector(t, int32_t(i));
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->ObjName.str(), ids[k][i]);
      // one data subspace for all: every country, in the code space's order
      TK_UDDCSSpace* css = v->GetDCSSpace();
      ASSERT_NE(css, nullptr);
      if (!dataCSS) dataCSS = css;
      EXPECT_EQ(css, dataCSS) << ids[k][i];
      ASSERT_EQ(v->VLength(), 177) << ids[k][i];
      for (int32_t e : {nc, so}) EXPECT_EQ(*static_cast<double*>(v->PElem(e)), absent) << ids[k][i] << " " << e;
      vecs[ids[k][i]] = v;
    }
  }
  ASSERT_NE(dataCSS, nullptr);
  EXPECT_EQ(dataCSS->GetDCSpace(), world);
  ASSERT_EQ(dataCSS->Count(), 177);
  for (int32_t p = 0; p < 177; ++p) EXPECT_EQ(dataCSS->Entry(p), p);
  auto val = [&](const char* id, int32_t e) { return *static_cast<double*>(vecs.at(id)->PElem(e)); };
  EXPECT_EQ(val("Pop", fr), 66553766);
  EXPECT_EQ(val("Area", fr), 643801);
  EXPECT_EQ(val("LifeExp", fr), 81.75);
  EXPECT_EQ(val("Pop", ko), 1870981);
  EXPECT_EQ(val("Births", ko), absent);

  // the L0 line's publication
  TN_UDBase* site = user->DirChildByObjName("~WSTWorld");
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(site->CI(), K_UDQzWSiteCI);
  EXPECT_GE(site->DirLength(), 1);

  // each table's cartogram group opens in the frame of its first window
  TK_ScanQzUDSubTree groups;
  groups.SysTypes = {uint8_t(K_msdWebCartGroupWins)};
  groups.Scan(user, 0, &TK_ScanQzUDSubTree::CollectAll);
  ASSERT_EQ(groups.FoundList.size(), 3u);
  for (TN_UDBase* g : groups.FoundList) {
    ASSERT_GT(g->DirLength(), 0) << g->ObjName.str();
    EXPECT_EQ(K_QzGetStrField(g->DirChild(0), 16), "Map") << g->ObjName.str();
    EXPECT_EQ(K_QzGetStrField(g, 28), "Map") << g->ObjName.str();
  }
}

}  // namespace

// 177 countries by code: ISO numeric codes, the three without one at 901 to
// 903; Russian names and English third texts; the map objects' subspace
// lists every country once.
TEST_F(QzSampleTest, CodeSpaceWorld) {
  ASSERT_NE(world, nullptr);
  ASSERT_EQ(world->ItemsCount(), 177);
  std::vector<int> codes;
  for (int32_t i = 0; i < 177; ++i) codes.push_back(std::stoi(Item(0, i)));
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
  EXPECT_EQ(std::set<int>(codes.begin(), codes.end()).size(), 177u);
  struct Case {
    const char* code;
    const char* ru;
    const char* en;
  };
  for (const Case& c : {Case{"250", "Франция", "France"}, Case{"643", "Россия", "Russia"},
                        Case{"004", "Афганистан", "Afghanistan"}, Case{"384", "Кот-д’Ивуар", "Cote d'Ivoire"},
                        Case{"901", "Северный Кипр", "Northern Cyprus"}, Case{"902", "Сомалиленд", "Somaliland"},
                        Case{"903", "Косово", "Kosovo"}}) {
    const int32_t i = world->IndexOfCode(c.code);
    ASSERT_GE(i, 0) << c.code;
    EXPECT_EQ(Item(1, i), Ru(c.ru)) << c.code;
    EXPECT_EQ(Item(2, i), c.en) << c.code;
  }
  TK_UDDCSSpace* full = world->GetFullSSpace();
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->Count(), 177);
  auto* mapObjs = dynamic_cast<TK_UDDCSSpace*>(world->GetSSpacesDir()->DirChildByObjName("MapObjs"));
  ASSERT_NE(mapObjs, nullptr);
  ASSERT_EQ(mapObjs->Count(), 177);
  std::set<int32_t> seen;
  for (int32_t p = 0; p < 177; ++p) seen.insert(mapObjs->Entry(p));
  EXPECT_EQ(seen.size(), 177u);
  EXPECT_EQ(*seen.begin(), 0);
  EXPECT_EQ(*seen.rbegin(), 176);
  // the map file's first object is Fiji, its last South Sudan
  EXPECT_EQ(Item(0, mapObjs->Entry(0)), "242");
  EXPECT_EQ(Item(0, mapObjs->Entry(176)), "728");
}

// The map description reaches the code space's map objects across the two
// files, holds a map (a plain node here), a parameter set and one view whose layer file
// has a path per map object; a vector on the whole space attaches to a
// cartogram window and colours the map.
TEST_F(QzSampleTest, MapDescriptionWorld) {
  ASSERT_NE(world, nullptr);
  ASSERT_NE(md, nullptr);
  EXPECT_EQ(md->CI(), K_UDQzMapDescrCI);
  EXPECT_EQ(K_GetTIBLOSysType(md), K_msdMapDescrs);
  EXPECT_NE(K_GetMapDescrMap(md), nullptr);
  TK_UDVector* colors = K_GetMapDescrAttrVector(md);
  ASSERT_NE(colors, nullptr);
  TN_UDBase* mapObjs = world->GetSSpacesDir()->DirChildByObjName("MapObjs");
  EXPECT_EQ(colors->GetDCSSpace(), mapObjs);
  EXPECT_EQ(colors->VLength(), 177);
  TN_UDBase* ld = md->DirChild(0);
  EXPECT_EQ(K_GetTIBLOSysType(ld), K_msdMLDColorFills);
  auto* hints = dynamic_cast<TK_UDVector*>(QzWinTest::Ref(ld, 20));
  ASSERT_NE(hints, nullptr);
  EXPECT_EQ(hints->GetDCSSpace(), mapObjs);
  EXPECT_EQ(K_QzGetStr(hints->PElem(0)), Ru("Фиджи"));
  EXPECT_NE(QzWinTest::Ref(md, 12), nullptr);

  // the view: the map's 960 x 470 pixels with the title above and the
  // legend below, the layer file found in [FileGPaths] Maps
  void* place = K_QzRecField(md, 20, TK_QzFieldKind::RecArray);
  TK_RArray* views = place ? K_GetRArrayAt(place) : nullptr;
  ASSERT_EQ(TK_RArray::ALength(views), 1);
  const char* v = static_cast<const char*>(views->ElemPtr(0));
  int32_t w, h;
  std::memcpy(&w, v, 4);
  std::memcpy(&h, v + 4, 4);
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 28 + 470 + 182);
  EXPECT_EQ(K_QzGetStr(v + 112), "Countries");
  const std::string layerFile = K_QzGetStr(v + 168);
  EXPECT_EQ(layerFile, "world.txt");
  const std::string mapsDir = InstalledIni().ReadString("FileGPaths", "Maps", "");
  EXPECT_NE(mapsDir.find("data\\maps\\"), std::string::npos);
  const std::string layer = ReadSampleFile(std::string(P3_DATA) + "/maps/" + layerFile);
  ASSERT_EQ(layer.rfind("{box:[960,470],paths:[\n", 0), 0u);
  EXPECT_EQ(std::count(layer.begin(), layer.end(), '\n'), 178);
  size_t paths = 0;
  for (size_t i = 0; (i = layer.find("\n\"M", i)) != std::string::npos; ++i) ++paths;
  EXPECT_EQ(paths, 177u);

  // a cartogram of a vector on the whole space
  TK_UDRArray* o = K_CreateUDByTypeName("TK_QzTable", 1, K_UDQzTableCI, false);
  auto* t = static_cast<TK_UDQzTable*>(o);
  t->ObjName = "T";
  holder->AddOneChild(t);
  t->InitChilds(world->GetFullSSpace());
  K_AddTableVector(t, "Pop");
  TK_UDQzVector* vec = K_GetTableVector(t, 0);
  for (int32_t i = 0; i < 177; ++i) *static_cast<double*>(vec->PElem(i)) = i;
  TK_UDQzWCartWin* win = K_CreateWebCartWin(md);
  ASSERT_NE(win, nullptr);
  holder->AddOneChild(win);
  ASSERT_TRUE(Add(win, vec, t->Vectors()));
  EXPECT_TRUE(win->PrepCartLayers());
  // the lowest and the highest value fall in different classes
  auto* objs = static_cast<TK_UDDCSSpace*>(mapObjs);
  int32_t lo = -1, hi = -1;
  for (int32_t p = 0; p < 177; ++p) {
    if (objs->Entry(p) == 0) lo = p;
    if (objs->Entry(p) == 176) hi = p;
  }
  ASSERT_GE(lo, 0);
  ASSERT_GE(hi, 0);
  EXPECT_NE(*static_cast<const int32_t*>(colors->PElem(lo)), *static_cast<const int32_t*>(colors->PElem(hi)));
  EXPECT_NE(*static_cast<const int32_t*>(colors->PElem(lo)), 0xC0C0C0);
}

// The publishing layout: window "Atlas" with the frames Tree and Maps on the
// left, Head, Map, Chart and Table on the right.
TEST_F(QzSampleTest, WindowLayoutAtlas) {
  TN_UDBase* wd = K_GetTIBLOSysFolder(1);
  ASSERT_NE(wd, nullptr);
  ASSERT_GE(wd->DirLength(), 1);
  TN_UDBase* layout = wd->DirChild(0);
  EXPECT_EQ(K_GetTIBLOSysType(layout), K_msdVWLayouts);
  ASSERT_EQ(layout->DirLength(), 1);
  TN_UDBase* win = layout->DirChild(0);
  EXPECT_EQ(win->ObjName.str(), "Atlas");
  EXPECT_EQ(QzWinTest::Str(win, 0), "Atlas");
  EXPECT_EQ(FrameNames(win), (std::vector<std::string>{"Tree", "Maps", "Head", "Map", "Chart", "Table"}));
}

// The sample table imported with its settings (mode 0x0040, as the script
// does) into an archive made from the installed files: what
// CheckSampleArchive lists, no error, and a cartogram window per indicator
// on the map description "World".
TEST_F(QzSampleTest, ImportOfTheSampleTable) {
  ASSERT_NE(world, nullptr);
  p3::TStringList settings, table;
  settings.SetText(ReadSampleFile(std::string(P3_DATA) + "/sample/settings.ini"));
  table.SetText(ReadSampleFile(std::string(P3_DATA) + "/sample/indicators.csv"));
  p3::TMemIniFile work;
  work.SetStrings(settings);
  TN_ASArray cells;
  K_LoadStrMatrFromStrings(cells, table, 0);
  ASSERT_EQ(cells.Length(), 20);  // header, L0, three folders, 15 indicators
  ASSERT_EQ(cells[0].Length(), 6 + 177);

  std::vector<std::pair<int, std::string>> log;
  TN_UDBase* user = K_UserRootObj();
  ASSERT_TRUE(K_ImportLevelTable(K_litNoUndefAsk, user, user, cells, work, "indicators.csv", nullptr,
                                 [&log](const std::string& t, uint8_t l) { log.emplace_back(l, t); }));
  for (auto& [l, t] : log) EXPECT_LT(l, 2) << p3::Cp1251ToUtf8(t);

  CheckSampleArchive(user, world);
  // a cartogram window per indicator, on the map description "World"
  TK_ScanQzUDSubTree carts;
  carts.SysTypes = {uint8_t(K_msdWebCartWins)};
  carts.Scan(user, 0, &TK_ScanQzUDSubTree::CollectAll);
  ASSERT_EQ(carts.FoundList.size(), 15u);
  for (TN_UDBase* w : carts.FoundList) EXPECT_EQ(static_cast<TK_UDQzWCartWin*>(w)->MapDescr(), md) << w->ObjName.str();
}

// The archive data/sample/build.spl saves beside the atlas (sample.sdt),
// named by P3_SAMPLE_SDT: the CTest sample.build runs the script and then
// this test; without the variable there is nothing to check.
TEST_F(QzSampleTest, SavedSampleArchive) {
  const char* file = std::getenv("P3_SAMPLE_SDT");
  if (!file || !*file) GTEST_SKIP() << "P3_SAMPLE_SDT names no archive (set by the CTest sample.build)";
  const std::string atlasPart = ProcessFile("sample.sdt");
  std::ofstream(atlasPart, std::ios::binary)
      << WithoutMapEditorTree(WithPlainMapNode(WithoutDocumentSettings(ReadSampleFile(file))));
  ASSERT_TRUE(K_OpenArchive(atlasPart, 0));
  K_SetCACursor(nullptr);
  K_TIBLOAfterLoad(nullptr);
  auto* saved = dynamic_cast<TK_UDDCSpace*>(K_CurDCSpacesRoot->DirChildByObjName("World"));
  CheckSampleArchive(K_UserRootObj(), saved);
}
