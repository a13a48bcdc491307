// Tagged table import: the objects, captions and messages a fixture gives
// (goldens), structure and code-space refusals, new elements and their
// codes, first-match element conditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "atlas/maps.h"
#include "atlas/web_windows.h"
#include "atlas/tagged_import.h"
#include "base/conditions.h"
#include "base/macro_processor.h"
#include "import_fixture.h"

// A map description "Base" in "MapDescrs" whose one layer description
// reaches the code space through the projection "RegToMap": Москва,
// Нижний Новгород and Омск are on the map. The work ini names it for "RU".
struct WyImportTest : QzImportTest {
  TK_UDVector* AddMap() {
    TK_UDDCSpace* mapSpace = K_CreateDCSpace("MapSpace", "");
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = mapSpace->ItemsArray(k);
      a->ASetLength(4);
      for (int i = 0; i < 4; ++i) K_QzSetStr(a->ElemPtr(i), "m" + std::to_string(i));
    }
    mapSpace->InitFullSSpace(4);
    TK_UDVector* toMap = K_CreateDCSProjection(space, mapSpace, "RegToMap", "RegToMap");
    const int32_t pv[4] = {0, 2, 4, -1};
    std::memcpy(toMap->PData(), pv, sizeof pv);
    TN_UDBase* folder = K_GetTIBLOSysFolder(K_msdMapDescrs, nullptr);
    auto* md = K_CreateUDByTypeName("TK_QzMapDescr", 1, K_UDQzMapDescrCI, false);
    md->ObjName = "Base";
    folder->AddOneChild(md);
    TN_UDBase* map = new TN_UDBase;
    map->ObjName = "Map";
    folder->AddOneChild(map);
    SetRef(md, 4, map);
    TK_UDRArray* params = K_CreateUDByTypeName("TK_QzMapParams", 1, 180, false);
    params->ObjName = "Params";
    folder->AddOneChild(params);
    SetRef(md, 12, params);
    TK_UDVector* colors = K_CreateDCSSVector(mapSpace->GetFullSSpace(), "Colors", nullptr, TK_SPLDataType(K_isColor, 0));
    folder->AddOneChild(colors);
    TK_UDRArray* ld = K_CreateUDByTypeName("TK_QzMLDColorFill", 1, K_UDQzMLDColorFillCI, false);
    ld->ObjName = "LD0";
    md->AddOneChild(ld);
    SetStr(ld, 0, "TK_QzCartLayer1");
    SetRef(ld, 24, colors);
    TK_RArray* corrs = K_RCreateByTypeName("TK_QzMLDataCorr", 1);
    K_PutRArrayAt(K_QzRecField(ld, 4, TK_QzFieldKind::RecArray), corrs);
    K_SetUDRefField(static_cast<char*>(corrs->ElemPtr(0)) + 8, toMap, true);
    ini.WriteString("Maps", "RU", "Base");
    return toMap;
  }
};

TEST_F(WyImportTest, FixturesGiveTheGoldenTreeAndMessages) {
  AddMap();
  ini.WriteString("DataMapProjs", "RU", "RegToMap");
  for (const char* name : {"tagged_map", "tagged_nomap"}) {
    SCOPED_TRACE(name);
    log.clear();
    const std::string src = std::string(name) + ".txt";
    EXPECT_TRUE(K_ImportTableToArchive(0, nullptr, Lines(src), 1, ini, src, nullptr, sink));
    ExpectGolden(std::string(name) + ".log", Log());
    ExpectGolden(std::string(name) + ".dump", Dump());
    // the archive is marked changed once, at the end
    EXPECT_TRUE(*K_GetArchiveData(arch).Changed);
    K_UserRootObj()->ClearChilds();
  }
}

namespace {
// A small table: names, one section with the given vector lines.
std::string WyTab(const std::string& names, const std::string& body, const std::string& rootAttrs = "") {
  return "<WyTable (#T#) Name=T Aliase=Tab" + rootAttrs + ">\n<RAList (#S#) Name=N ElemCount=" +
         std::to_string(std::count(names.begin(), names.end(), '"') / 2) + ">\n" + names + "\n</RAList>\n" + body +
         "</WyTable>\n";
}
}  // namespace

TEST_F(WyImportTest, RefusalsSendTheirTextAndMakeNothing) {
  const std::string sect = "<WyTabSection (#T#) Name=s Aliase=s>\n";
  const std::string vec2 = "<RAList (#D#) Name=v Aliase=v ElemCount=2>\n1 2\n</RAList>\n";
  struct Case {
    const char* what;
    std::string text;
    std::string msg;
  } cases[] = {
      {"unreadable", "<WyTable (#T#) Name=T>\n<RAList (#S#) Name=N ElemCount=3>\n\"a\"\n", "отсутствует таблица для загрузки"},
      {"other root type", "<WyTable UDClass=RAList TypeName=TK_QzTable Name=T>\n</WyTable>\n",
       "отсутствует таблица для загрузки"},
      {"unclosed tags", "<WyTable (#T#) Name=T>\n<WyTabSection (#T#) Name=s>\n", "отсутствует таблица для загрузки"},
      {"no names", "<WyTable (#T#) Name=T>\n<RAList (#D#) Name=N ElemCount=2>\n1 2\n</RAList>\n</WyTable>\n",
       "отсутствует вектор названий элементов"},
      {"section type", WyTab("\"Москва\" \"Тверь\"", "<RAList (#T#) TypeName=WyTable Name=x Aliase=x/>\n"),
       "нарушена структура секций таблицы в объекте \"x\""},
      {"vector type", WyTab("\"Москва\" \"Тверь\"", sect + "<RAList UDClass=RAList TypeName=Integer Name=v ElemCount=2 CompactArray=1>\n1 2\n</RAList>\n</WyTabSection>\n"),
       "нарушена структура векторов в объекте \"v\" секции \"s\""},
      {"short vector", WyTab("\"Москва\" \"Тверь\" \"Тула\"", sect + vec2 + "</WyTabSection>\n"),
       "неверное число элементов в объекте \"v\" секции \"s\""},
  };
  const std::string before = Dump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    EXPECT_FALSE(K_ImportTableToArchive(0, nullptr, LinesOf(c.text), 1, ini, "x", nullptr, sink));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "2: ИСТОЧНИК \"x\" - " + c.msg);
    EXPECT_EQ(Dump(), before);
  }
  // no code space at all
  K_CurDCSpacesRoot->ClearChilds();
  const std::string empty = Dump();
  log.clear();
  EXPECT_FALSE(K_ImportTableToArchive(0, nullptr, Lines("tagged_map.txt"), 1, ini, "x", nullptr, sink));
  EXPECT_EQ(log.back(), "2: ИСТОЧНИК \"x\" - отсуствует кодовое пространство данных");
  EXPECT_EQ(Dump(), empty);
}

TEST_F(WyImportTest, NewNamesBecomeElementsOfTheSpace) {
  // "9" and "9_0" taken: the first new element gets "9_1", the next "10"
  PutStr(space->ItemsArray(0)->ElemPtr(6), "9");
  PutStr(space->ItemsArray(0)->ElemPtr(7), "9_0");
  const std::string text =
      WyTab("\"Москва\" \"Калуга\" \"Великие Луки\" \"Калуга\"",
          "<WyTabSection (#T#) Name=s>\n<RAList (#D#) Name=v ElemCount=4>\n1 2 3 4\n</RAList>\n</WyTabSection>\n");
  ASSERT_TRUE(K_ImportTableToArchive(0, nullptr, LinesOf(text), 1, ini, "x", nullptr, sink)) << Log();
  const std::vector<std::string> codes = Items(0), names = Items(1), conds = Items(2);
  ASSERT_EQ(codes.size(), 10u);  // the second "Калуга" takes the element the first one made
  EXPECT_EQ(codes[8], "9_1");
  EXPECT_EQ(codes[9], "10");
  EXPECT_EQ(names[8], "Калуга");
  EXPECT_EQ(conds[8], ".Калуга");
  EXPECT_EQ(conds[9], "\".Великие Луки\"");  // one token: quoted
  EXPECT_TRUE(K_CheckTextByCondition(p3::Ru("Великие Луки"), p3::Utf8ToCp1251(conds[9])));
  // vectors on the full subspace grow: projections into the space get -1,
  // the names vector the new names
  ASSERT_EQ(proj->VLength(), 10);
  EXPECT_EQ(static_cast<int32_t*>(proj->PData())[9], -1);
  EXPECT_EQ(static_cast<int32_t*>(proj->PData())[7], 0);
  TK_UDVector* al = K_AsUDVector(space->GetAliasesDir()->DirChild(0));
  EXPECT_EQ(Str(al->PElem(8)), "Калуга");
  EXPECT_EQ(Str(al->PElem(9)), "Великие Луки");
  // the data subspace lists the elements in the names' order
  TK_UDDCSSpace* css = K_AsDCSSpace(space->GetSSpacesDir()->DirChild(space->GetSSpacesDir()->DirLength() - 1));
  ASSERT_TRUE(css);
  EXPECT_EQ(std::vector<int32_t>(css->Inds(), css->Inds() + css->Count()), std::vector<int32_t>({0, 8, 9, 8}));
}

TEST_F(WyImportTest, ConditionsMatchInListOrder) {
  // element 4 "омск" is a substring condition before the exact ".Томск";
  // Cyrillic letters keep their case in conditions
  struct Case {
    const char* name;
    int32_t ind;
  } cases[] = {{"Москва", 0}, {"МоскВА", -1}, {"Нижний Новгород", 2}, {"Томск", 4}, {"Тульская", 6},
               {"Тула", 6},   {"Псков", 7},   {"Калуга", -1}};
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(p3::Utf8ToCp1251(c.name));
  PutStr(space->ItemsArray(2)->ElemPtr(0), ".moscow");  // Latin case ignored
  names.push_back("MOSCOW");
  std::vector<int32_t> inds;
  K_QzMatchElemNames(space, names, inds);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(inds[i], i == 0 ? -1 : cases[i].ind) << cases[i].name;
  EXPECT_EQ(inds.back(), 0);
}

TEST_F(WyImportTest, EachImportMakesItsOwnWebFolderWithoutMapObjects) {
  for (int k = 0; k < 2; ++k)
    ASSERT_TRUE(K_ImportTableToArchive(0, nullptr, Lines("tagged_nomap.txt"), 1, ini, "n", nullptr, sink)) << Log();
  TN_UDBase* u = K_UserRootObj();
  ASSERT_EQ(u->DirLength(), 2);
  EXPECT_NE(u->DirChild(0), u->DirChild(1));
  TK_ScanQzUDSubTree scan;
  scan.SysTypes = {K_msdWebCartWins, K_msdWebCartGroupWins};
  scan.Scan(u, 0, &TK_ScanQzUDSubTree::CollectAll, nullptr);
  EXPECT_TRUE(scan.FoundList.empty());
  // the table window's element set is the data subspace
  TN_UDBase* group = WebFolder(0)->DirChild(0);
  TN_UDBase* twin = group->DirChild(1);
  EXPECT_EQ(Ref(twin, 44), Ref(twin, 28));
  EXPECT_NE(Ref(twin, 28), nullptr);
  // titles and captions: apostrophes as double quotes except where legends keep them
  EXPECT_EQ(QzArchTest::Cp(WebFolder(0)->ObjAliase.str()), "Регионы \"России\"");
}

TEST_F(WyImportTest, CartogramGroupTakesItsFirstWindowIdentifier) {
  AddMap();
  ini.WriteString("DataMapProjs", "RU", "RegToMap");
  ASSERT_TRUE(K_ImportTableToArchive(0, nullptr, Lines("tagged_map.txt"), 1, ini, "m", nullptr, sink)) << Log();
  TN_UDBase* folder = WebFolder(0);
  ASSERT_EQ(folder->DirLength(), 2);  // one window group per section
  for (int i = 0; i < folder->DirLength(); ++i) {
    SCOPED_TRACE(i);
    TN_UDBase* cg = folder->DirChild(i)->DirChild(2);
    ASSERT_TRUE(cg);
    ASSERT_EQ(K_GetTIBLOSysType(cg), K_msdWebCartGroupWins);
    ASSERT_GT(cg->DirLength(), 0);
    EXPECT_EQ(K_QzGetStrField(cg->DirChild(0), 16), "MW");
    EXPECT_EQ(K_QzGetStrField(cg, 28), "MW");
  }
}

TEST_F(WyImportTest, MapGivesCartogramsAndTheNotOnMapSubspace) {
  TK_UDVector* toMap = AddMap();

  for (const char* proj : {"RegToMap", ""}) {  // named, then chosen as the one reaching most
    SCOPED_TRACE(proj);
    ini.WriteString("DataMapProjs", "RU", proj);
    ASSERT_TRUE(K_ImportTableToArchive(0, nullptr, Lines("tagged_map.txt"), 1, ini, "m", nullptr, sink)) << Log();
    TN_UDBase* group = WebFolder(K_UserRootObj()->DirHigh())->DirChild(0);
    ASSERT_EQ(group->DirLength(), 3);
    TN_UDBase* cg = group->DirChild(2);
    EXPECT_EQ(K_GetTIBLOSysType(cg), K_msdWebCartGroupWins);
    ASSERT_EQ(cg->DirLength(), 2);  // one window per vector
    TN_UDBase* win = cg->DirChild(0);
    EXPECT_EQ(win->ObjName.str(), "001_00WC");
    EXPECT_EQ(Str(K_QzRecField(win, 16, TK_QzFieldKind::String)), "MW");
    TN_UDBase* legend = win->DirChild(0);
    ASSERT_TRUE(legend);
    EXPECT_EQ(Ref(legend, 4), toMap);
    EXPECT_EQ(Str(K_QzRecField(legend, 8, TK_QzFieldKind::String)), "'Легенда' Численность \"всего\"");
    // Тульская, Калуга and Великие Луки are off the map
    TK_UDDCSSpace* nme = K_AsDCSSpace(Ref(group->DirChild(1), 44));
    ASSERT_TRUE(nme);
    EXPECT_EQ(std::vector<int32_t>(nme->Inds(), nme->Inds() + nme->Count()), std::vector<int32_t>({6, 8, 9}));
  }
  // a named projection that is not there: no map
  ini.WriteString("DataMapProjs", "RU", "Nothing");
  ASSERT_TRUE(K_ImportTableToArchive(0, nullptr, Lines("tagged_map.txt"), 1, ini, "m", nullptr, sink));
  EXPECT_EQ(WebFolder(K_UserRootObj()->DirHigh())->DirChild(0)->DirLength(), 2);
}
