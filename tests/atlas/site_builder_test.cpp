// The web-site builder: a fixture atlas of six territories published with
// the test's own templates (tests/fixtures/atlas/site) into golden folders in
// folder and page mode and every encoding; packed pages restored; the
// archives run under Node.js with recording stand-ins against hostile texts
// and names; the writers' edge cases and the build's failures.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

#include "atlas/js_writers.h"
#include "base/text_packer.h"
#include "base/ini_values.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/ini_file.h"
#include "platform/messages.h"
#include "atlas/maps.h"
#include "codes/data_vectors.h"
#include "window_fixture.h"
#include "spl/compiler.h"
#include "spl/context.h"
#include "spl/hooks.h"
#include "tree/archives.h"

namespace fs = std::filesystem;

namespace {

// It ends in a slash, so subfolder names are appended to it directly, as in kSiteFix + "pat".
const std::string kSiteFix = std::string(P3_FIXTURES) + "/atlas/site/";

// Hostile texts (UTF-8 here, CP1251 in the atlas).
const char* const kSiteHostile[] = {"it's", "say \"hi\"", "back\\slash", "line\r\nbreak", "literal \\r here",
                                "</script>", "(#Name#): (#Value#)"};

// Reads a folder into a map from relative path to exact bytes, so two builds can be compared with
// plain map operations. A missing root gives an empty map instead of an error, so a test must
// check for emptiness where that would hide a failure. Empty directories leave no trace in the
// result.
std::map<std::string, std::string> SiteReadTree(const fs::path& root) {
  std::map<std::string, std::string> r;
  if (!fs::exists(root)) return r;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    // The generic form keeps forward slashes in the keys, which lets tests write names such as
    // "atlas/data/AD0.htm". Opening in binary keeps CR LF pairs as they were written.
    r[fs::relative(e.path(), root).generic_string()] =
        std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  return r;
}

// Turns a file system path into the string form that the builder and K_FilesEnv take. The result
// has no closing separator, so folder entries get a backslash appended by the caller.
std::string SiteSys(const fs::path& p) { return p3::SysPath(p.string()); }

}  // namespace

// Fixture that owns one complete atlas under arch and a private folder tmp. SetUp builds both and
// TearDown undoes both; a test changes single fields of the atlas and then publishes it, usually
// through Publish. The raw pointers among the members refer to objects hanging below arch and
// become stale once Free has run.
struct QzSiteTest : QzWinTest {
  // Shared by all tests of the process and set by the first SetUp; the script test checks it for
  // null before use.
  static inline TK_UDProgramItem* scriptGo = nullptr;
  // N_CurMemIni points at this member while a test runs, so TearDown has to reset that global
  // before the fixture is destroyed.
  p3::TMemIniFile ini;
  fs::path tmp;
  TN_UDBase* arch = nullptr;
  TK_UDDCSpace* world = nullptr;
  TK_UDDCSSpace* full = nullptr;
  TN_UDBase *layout = nullptr, *tree = nullptr, *group = nullptr, *diag = nullptr, *tabWin = nullptr,
            *htm = nullptr, *svs = nullptr, *path = nullptr;
  TK_UDQzTable* table = nullptr;
  TN_UDBase *winsF = nullptr, *dataF = nullptr, *cartGroup = nullptr, *md = nullptr;
  // Filled by Publish as "level:text" in UTF-8, for example "1:ПРЕДУПРЕЖДЕНИЕ: ...". It grows
  // across calls, so a test that publishes several times clears it in between.
  std::vector<std::string> messages;

  // The order matters: the ini values and folder entries must be in place before the atlas is
  // built, and the one-time work runs before QzWinTest::SetUp so that it stays out of that class's
  // accounting. The atlas for the test itself is built last.
  void SetUp() override {
    p3::TStringList l;
    for (const char* s : {"[DataSpecValues]", "Lower=-1000000", "Upper=1000000",
                          "SV1=-1 0 \"no value\" #808080 \"\" 0 0", "SV2=3 0 \"no data\" #FFFFFF \"\" 0 1", "[HTM]",
                          "SightImgDir=img\\", "SightTextsDir=texts\\", "SightAtlasDir=atlas\\",
                          "SightDataDir=data\\", "VTreeVWin=left"})
      l.Add(s);
    ini.SetStrings(l);
    N_CurMemIni = &ini;
    // The process id and the test name keep parallel runs and neighbouring tests apart. A folder
    // left by an earlier process with the same id is removed before use.
    tmp = fs::temp_directory_path() / ("p3site_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(tmp);
    fs::create_directories(tmp / "pat");
    // The templates are copied, not used in place, because one test deletes ArchPat.htm. The
    // unpacker u.js comes from the program's data folder and joins them, so that JSPat names a
    // single folder.
    for (auto& e : fs::directory_iterator(kSiteFix + "pat")) fs::copy(e.path(), tmp / "pat" / e.path().filename());
    fs::copy(std::string(P3_DATA) + "/site/pat/u.js", tmp / "pat" / "u.js");
    K_AInit0();
    K_FilesEnv->Clear();
    K_FilesEnv->Add("JSPat=" + SiteSys(tmp / "pat") + "\\");
    K_FilesEnv->Add("JSLib=" + SiteSys(kSiteFix + "lib") + "\\");
    K_FilesEnv->Add("JSImg=" + SiteSys(kSiteFix + "img") + "\\");
    K_FilesEnv->Add("UserHTM=" + SiteSys(kSiteFix + "htm") + "\\");
    K_FilesEnv->Add("Maps=" + SiteSys(kSiteFix + "maps") + "\\");
    // Compiled once per process. The script passes encoding 1 and packing 2 to CreateWebSite, and
    // the test that compares it with a direct build has to use the same two numbers.
    static bool compiled = false;
    if (!compiled) {  // the script unit lives to the end of the program
      compiled = true;
      scriptGo = qztest::CompileScriptRoutine(
          "unit QzSiteProg;\nuses K_Routines;\n"
          "function Go(S: TN_UDBase; P: String): Integer; begin Result := CreateWebSite(S, P, 1, 2); end;\n",
          "Go");
    }
    // Runs in the first test of the process and leaves a site in tmp/"warm" there until TearDown,
    // so a test that lists tmp has to allow for that name.
    static bool warmed = false;
    if (!warmed) {  // record types cache their paths once: before the heap is counted
      warmed = true;
      Build();
      TK_WebSiteBuilder1 b(0, false, true);
      b.BuildSite(SiteSys(tmp / "warm"), tree, group, layout, "left", "warm", 2);
      Free();
    }
    QzWinTest::SetUp();
    Build();
  }
  // The atlas is released before the base class finishes, while the ini object and the folder
  // entries still exist. Dropping unanswered replies keeps one queued by this test from answering
  // a question in the next.
  void TearDown() override {
    Free();
    N_CurMemIni = nullptr;
    K_FilesEnv->Clear();
    p3::DefaultBatchMessageUi().ClearAnswers();
    QzWinTest::TearDown();
    fs::remove_all(tmp);
  }
  // Clears the globals that point into the atlas before the last reference to arch goes, so none
  // of them is left naming a freed object. It runs both after the warm-up build and in TearDown,
  // and Build sets the members and globals again.
  void Free() {
    K_DefSpecValsSet = K_DefColorPath = nullptr;
    K_FreeDataSpecValues();
    K_CurArchive = nullptr;
    K_CurDCSpacesRoot = K_CDimsRoot = nullptr;
    TN_UDBase::ReleaseRef(arch);
    arch = nullptr;
    if (!holder) return;
  }
  // Creates a one-record object of the named type and hangs it under parent, which keeps it alive.
  // The alias is expected in CP1251, so Cyrillic text goes through p3::Ru first.
  TK_UDRArray* New(TN_UDBase* parent, const char* type, int ci, const std::string& name,
                   const std::string& alias = {}) {
    TK_UDRArray* o = K_CreateUDByTypeName(type, 1, ci, false);
    o->ObjName = name;
    o->ObjAliase = p3::HString(alias);
    parent->AddOneChild(o);
    return o;
  }
  // Writes a string field at a byte offset of the object's record. The assertion leaves just this
  // helper, so after a failure the caller carries on with the field unset.
  static void Str(TN_UDBase* o, int32_t off, const std::string& s) { ASSERT_TRUE(K_QzSetStrField(o, off, s)); }

  // Six territories in space "2010" (alias "Мир"); a table "pop.density" of
  // two vectors; a diagram and a table window on it; a window group with a
  // header; an HTML window; a tree over two web folders; a layout of one
  // window with nested frame sets.
  void Build() {
    K_InitDataSpecValues();
    arch = new TN_UDBase;
    arch->ObjName = "Arch";
    // This count is the fixture's own reference; ReleaseRef in Free gives it back, and the tree
    // below goes with it.
    arch->RefCounter = 1;
    K_CurArchive = arch;
    K_InitCDimsRoot(nullptr);
    K_InitDCSpacesRoot(nullptr);
    world = K_CreateDCSpace("2010", p3::Ru("Мир"));
    const char* names[6] = {"Alpha", "Бета", "it's", "Delta \"D\"", "Eps\\ilon", "Zeta"};
    for (int k = 0; k < 3; ++k) {
      // A space has three item arrays. Array 0 gets the codes "1" to "6" and the other two get the
      // names, which include an apostrophe, double quotes and a backslash so that the writers have
      // to escape them. The Node.js test repeats the same six names as its expected aliases.
      TK_RArray* a = world->ItemsArray(k);
      a->ASetLength(6);
      for (int i = 0; i < 6; ++i) K_QzSetStr(a->ElemPtr(i), k == 0 ? std::to_string(i + 1) : p3::Ru(names[i]));
    }
    // The full subspace has to be initialised before it is fetched. The table is then built on it,
    // which gives each vector six elements, one per territory.
    world->InitFullSSpace(6);
    full = world->GetFullSSpace();
    TN_UDBase* common = new TN_UDBase;
    common->ObjName = "Common";
    arch->AddOneChild(common);
    auto* sv = K_CreateUDByTypeCode(0, 180, false, K_GetSPLTypeCode("TK_QzDataSpecVal"));
    K_RFreeAndCopy(&sv->R, K_DataSpecValues, 0x10);
    sv->ObjName = "~SVS";
    common->AddOneChild(sv);
    K_DefSpecValsSet = svs = sv;
    auto* cp = K_CreateUDByTypeCode(2, 180, false, TK_SPLDataType(K_isColor, 0));
    const int32_t colors[2] = {0xF0F0FF, 0x0000FF};
    std::memcpy(cp->R->FirstElemPtr(), colors, 8);
    cp->ObjName = "Default";
    common->AddOneChild(cp);
    K_DefColorPath = path = cp;

    TN_UDBase* data = new TN_UDBase;
    data->ObjName = "Data";
    arch->AddOneChild(data);
    dataF = data;
    table = static_cast<TK_UDQzTable*>(K_CreateUDByTypeName("TK_QzTable", 1, K_UDQzTableCI, false));
    table->ObjName = "pop.density";
    table->ObjAliase = p3::HString(p3::Ru("Плотность"));
    data->AddOneChild(table);
    table->InitChilds(full);
    K_AddTableVector(table, p3::Ru("Население"));
    K_AddTableVector(table, p3::Ru("Площадь"));
    Str(table, 0, p3::Ru(kSiteHostile[0]));
    Str(table, 4, p3::Ru(kSiteHostile[1]));
    // The object names are chosen to need cleaning before they can serve as script identifiers:
    // "pop.density" comes out as TVD_popdensity, "2010" as TVD__2010 and "a.1" as TVA_a1, while
    // the Cyrillic name stays as it is.
    for (int v = 0; v < 2; ++v) {
      TK_UDQzVector* vec = K_GetTableVector(table, v);
      vec->ObjName = v == 0 ? "pop.density" : "2010";
      K_GetTableVAttrs(table, v)->ObjName = v == 0 ? "a.1" : p3::Ru("Мир");
      for (int i = 0; i < 6; ++i) {
        // Vector 0 holds 10.5, 21 and so on up to 63. Vector 1 holds 1, 0.5, 1/3, then the no-data
        // value for territory 3, then 1/5 and 1/6, so both fractions without a short decimal form
        // and a missing value reach the number writer.
        double x = v == 0 ? 10.5 * (i + 1) : (i == 3 ? K_NoDataValue() : 1.0 / (i + 1));
        std::memcpy(vec->PElem(i), &x, 8);
      }
      // Together with the two table texts above, these fields place all seven hostile strings in
      // the atlas: vector 0 takes numbers 2 and 4, vector 1 takes 3 and 5, and both take number 6
      // as their units.
      Str(vec, 8, p3::Ru(kSiteHostile[2 + v]));
      Str(vec, 12, p3::Ru(kSiteHostile[4 + v]));
      Str(vec, 16, p3::Ru(kSiteHostile[6]));
      TK_QzVAttrs* r = K_VAttrsRecord(K_GetTableVAttrs(table, v));
      r->PureValPatType = 7;
      r->PureValToTextPat = p3::HString(kSiteHostile[6]);
      if (TK_RArray* f = static_cast<TK_RArray*>(p3::HeapPtr(r->AutoCaptsFormat)); f && f->ALength() == 3)
        K_QzSetStr(f->ElemPtr(0), "it's \"(#Range#)\" \\ (#Unknown#) </script>");
    }
    K_RebuildTableScales(table, 0);

    TN_UDBase* wins = new TN_UDBase;
    wins->ObjName = "Wins";
    arch->AddOneChild(wins);
    winsF = wins;
    // Offset 16 of a window record names the frame where the window opens. It has to match a frame
    // of the layout built below, otherwise the build counts a warning; a window group keeps the
    // same name at offset 12.
    diag = New(wins, "TK_QzWebLDiagramWin", K_UDQzWLDiagramWinCI, "diag", p3::Ru("Диаграмма"));
    Add(diag, table, data);
    Str(diag, 16, "right");
    tabWin = New(wins, "TK_QzWebTableWin", K_UDQzWTableWinCI, "tab", p3::Ru("Таблица"));
    Add(tabWin, table, data);
    Str(tabWin, 16, "bottom");
    // Offset 52 is the table window's header. The neighbouring offset 48, the side-head caption,
    // is left empty here and has a test of its own.
    Str(tabWin, 52, p3::Ru("Заголовок 'таблицы'"));
    htm = New(wins, "TK_QzWebHTMRefWin", K_UDQzWHTMWinCI, "htm", "");
    Str(htm, 8, p3::Ru(kSiteHostile[1]));
    Str(htm, 16, "bottom");
    Str(htm, 24, "page.htm");
    group = New(wins, "TK_QzWebWinGroup", K_UDQzWWinGroupCI, "grp", p3::Ru("Группа"));
    Str(group, 8, p3::Ru("Описание<br>группы"));
    Str(group, 12, "right");
    Add(group, diag, wins);
    Add(group, tabWin, wins);

    // The map comes after the table and before the folders: its cartograms need the table's
    // vectors, and folder f1 below needs the cartGroup that BuildMap sets.
    BuildMap(wins);
    TN_UDBase* f1 = New(wins, "TK_QzWebFolder", K_UDQzWFolderCI, "f1", "F1");
    Str(f1, 0, p3::Ru("Раздел 1"));
    TN_UDBase* f2 = New(wins, "TK_QzWebFolder", K_UDQzWFolderCI, "f2", "F2");
    Str(f2, 0, p3::Ru("Раздел \"2\""));
    TN_UDBase* rootF = New(wins, "TK_QzWebFolder", K_UDQzWFolderCI, "root", "Root");
    Str(group, 0, p3::Ru("Группа окон"));
    Str(htm, 0, p3::Ru("Текст"));
    // The finished tree is root with f1 (the window group, then the cartogram group) and f2 (the
    // HTML window). The golden folders and the strings searched for in AD0.htm depend on this
    // order.
    f1->AddOneChild(group);
    f1->AddOneChild(cartGroup);
    f2->AddOneChild(htm);
    rootF->AddOneChild(f1);
    rootF->AddOneChild(f2);
    tree = New(wins, "TK_QzWebVTreeWin", K_UDQzWVTreeWinCI, "tree", p3::Ru("Дерево"));
    tree->AddOneChild(rootF);

    layout = new TN_UDBase;
    layout->ObjName = "Layout";
    wins->AddOneChild(layout);
    TN_UDBase* w = New(layout, "TK_QzVWindow", K_UDQzVWindowCI, "MAIN", p3::Ru("Атлас"));
    Str(w, 0, "MAIN");
    // The four floats fill bytes 4 to 19 of the window record, so the single bytes written next at
    // 20 and 22 do not touch them.
    const float pos[4] = {0, 0, 100, 99.5f};
    std::memcpy(static_cast<char*>(static_cast<TK_UDRArray*>(w)->R->ElemPtr(0)) + 4, pos, 16);
    static_cast<uint8_t*>(static_cast<TK_UDRArray*>(w)->R->ElemPtr(0))[20] = 0x21;
    static_cast<uint8_t*>(static_cast<TK_UDRArray*>(w)->R->ElemPtr(0))[22] = 1;
    // The outer set holds the frame "left" and the inner set, which holds "right" and "bottom".
    // These three names are the ones that the windows above may refer to.
    TN_UDBase* top = New(wins, "TK_QzVWFrameSet", K_UDQzVWFrameSetCI, "~FStop");
    TN_UDBase* rows = New(wins, "TK_QzVWFrameSet", K_UDQzVWFrameSetCI, "~FSrows");
    static_cast<uint8_t*>(static_cast<TK_UDRArray*>(rows)->R->ElemPtr(0))[0] = 2;
    // Makes a frame whose object name and name field agree and sets its flag byte at offset 12.
    // The caller still has to put the frame into a set.
    auto frame = [&](const char* name, uint8_t flags) {
      TN_UDBase* f = New(wins, "TK_QzVWFrame", K_UDQzVWFrameCI, name);
      Str(f, 0, name);
      static_cast<uint8_t*>(static_cast<TK_UDRArray*>(f)->R->ElemPtr(0))[12] = flags;
      return f;
    };
    Add(rows, frame("right", 4), wins);
    Add(rows, frame("bottom", 1), wins);
    Add(top, frame("left", 0), wins);
    Add(top, rows, wins);
    Add(w, top, wins);
  }

  // A map of six objects (space "M6") with a colour-fill layer description
  // reached from "2010" through a projection, two views (the second with an
  // image), and a cartogram group of two windows, one per vector.
  void BuildMap(TN_UDBase* wins) {
    TK_UDDCSpace* m6 = K_CreateDCSpace("M6", "M6");
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = m6->ItemsArray(k);
      a->ASetLength(6);
      for (int i = 0; i < 6; ++i) K_QzSetStr(a->ElemPtr(i), "m" + std::to_string(i));
    }
    m6->InitFullSSpace(6);
    TK_UDVector* proj = K_CreateDCSProjection(world, m6, {}, {});
    // The projection is the identity: territory i of "2010" is map object i of "M6".
    const int32_t pv[6] = {0, 1, 2, 3, 4, 5};
    std::memcpy(proj->PData(), pv, sizeof pv);
    TN_UDBase* maps = new TN_UDBase;
    maps->ObjName = "Maps";
    arch->AddOneChild(maps);
    md = New(maps, "TK_QzMapDescr", K_UDQzMapDescrCI, "World", p3::Ru("Карта"));
    TK_UDRArray* params = K_CreateUDByTypeName("TK_QzMapParams", 1, 180, false);
    params->ObjName = "Params";
    maps->AddOneChild(params);
    K_QzSetStrField(params, 4, p3::Ru("Набор 'A'"));
    K_SetUDRefField(K_QzRecField(md, 12, TK_QzFieldKind::UDRef), params, true);
    TK_UDVector* colors = K_CreateDCSSVector(m6->GetFullSSpace(), "Colors", nullptr, TK_SPLDataType(K_isColor, 0));
    maps->AddOneChild(colors);
    TK_UDRArray* ld = New(md, "TK_QzMLDColorFill", K_UDQzMLDColorFillCI, "LD0");
    K_QzSetStrField(ld, 0, "TK_QzCartLayer1");
    K_SetUDRefField(K_QzRecField(ld, 24, TK_QzFieldKind::UDRef), colors, true);
    // The arrays of correspondences and views are stored in their records first and filled
    // afterwards through the same pointers, so later writes reach the stored data directly.
    TK_RArray* corrs = K_RCreateByTypeName("TK_QzMLDataCorr", 1);
    K_PutRArrayAt(K_QzRecField(ld, 4, TK_QzFieldKind::RecArray), corrs);
    K_SetUDRefField(static_cast<char*>(corrs->ElemPtr(0)) + 8, proj, true);
    TK_RArray* views = K_RCreateByTypeName("TK_QzMapView", 2);
    K_PutRArrayAt(K_QzRecField(md, 20, TK_QzFieldKind::RecArray), views);
    for (int v = 0; v < 2; ++v) {
      char* r = static_cast<char*>(views->ElemPtr(v));
      // The views differ in width, 400 and 401, so a test can tell from the published size which
      // view was used.
      const int32_t wh[2] = {400 + v, 300};
      std::memcpy(r, wh, 8);
      for (int b = 0; b < 3; ++b)
        for (int k = 0; k < 4; ++k) {
          // Each of the three blocks has four entries of 12 bytes, a 4-byte unit followed by an
          // 8-byte value. For b = 1 and k = 2 the entry starts at 64 + 24 = 88, with unit 0 at 88
          // and the value 31.75 at 92. That value is not aligned for a double, hence memcpy. The
          // blocks end at 60, 112 and 168, exactly where the string fields written below begin.
          const int32_t off = (b == 0 ? 12 : b == 1 ? 64 : 120) + 12 * k, unit = k & 1;
          const double val = 10.25 * (k + 1) + b;
          std::memcpy(r + off, &unit, 4);
          std::memcpy(r + off + 4, &val, 8);
        }
      K_QzSetStr(r + 8, p3::Ru(v ? "Заголовок \"2\"" : "Title 1"));
      K_QzSetStr(r + 60, p3::Ru("Легенда"));
      K_QzSetStr(r + 112, "Regions");
      K_QzSetStr(r + 116, p3::Ru("Регионы's"));
      // Offset 168 names the layer file and 172 the image, both looked up in the Maps folder. The
      // first view has no image; the test on file names overwrites these same two fields.
      K_QzSetStr(r + 168, "world.js");
      K_QzSetStr(r + 172, v ? "world.gif" : "");
      K_QzSetStr(r + 176, "fill=#FFCC00,stroke=it's");
    }
    cartGroup = New(wins, "TK_QzWebCartGroupWin", K_UDQzWCartGroupWinCI, "cg", p3::Ru("Картограммы"));
    Str(cartGroup, 16, "right");
    // One cartogram per table vector. The first opens in "right" and the second in "bottom".
    for (int v = 0; v < 2; ++v) {
      TK_UDQzWCartWin* w = K_CreateWebCartWin(md);
      w->ObjName = "cart" + std::to_string(v);
      wins->AddOneChild(w);
      ASSERT_TRUE(Add(w, K_GetTableVector(table, v), table->Vectors()));
      Str(w, 16, v ? "bottom" : "right");
      // The first cartogram's layer gets the number 2 while the second keeps its default. This
      // agrees with the view sizes expected under Node.js, where TMAP_World0, the first map
      // written, is the 401 wide second view and TMAP_World1 is the 400 wide one.
      if (v == 0) {
        TN_UDBase* layer = w->DirChild(0);
        ASSERT_NE(layer, nullptr);
        Str(layer, 8, p3::Ru("Легенда 'карты'"));
        void* p = K_QzRecField(layer, 16, TK_QzFieldKind::Int);
        ASSERT_NE(p, nullptr);
        const int32_t two = 2;
        std::memcpy(p, &two, 4);
      }
      ASSERT_TRUE(Add(cartGroup, w, wins));
    }
  }

  // Publishes the fixture's tree with its group selected and returns the builder's result: 0 for a
  // build without warnings, a positive count of warnings, or -1 when nothing could be built. A
  // fresh builder is made for each call, so no option set by a test carries over. The page title
  // must be in CP1251.
  int32_t Publish(const fs::path& out, int enc, int pack, const std::string& page = p3::Ru("Атлас мира")) {
    TK_WebSiteBuilder1 b(uint8_t(enc), false, true);
    b.OnMessage = [this](const std::string& t, int32_t level) {
      messages.push_back(std::to_string(level) + ":" + p3::Cp1251ToUtf8(t));
    };
    return b.BuildSite(SiteSys(out), tree, group, layout, "left", page, pack);
  }
  // Looks for the text as a substring of any message gathered so far. As the level is stored in
  // front, a search may begin with "1:" to demand a warning.
  bool Counted(const std::string& text) const {
    for (auto& m : messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }
};

// ---- texts, numbers, names ----

TEST(QzSiteTexts, LiteralsNumbersNamesAndSizes) {
  // Inside double quotes an apostrophe stays bare, while the quote, the backslash and line ends
  // are escaped. The "<" of the closing tag becomes \x3C, because an HTML parser ends the script
  // at that tag even in the middle of a string literal.
  EXPECT_EQ(K_JSQuote("a'b\"c\\d\r\ne\nf</script>"), "\"a'b\\\"c\\\\d\\r\\ne\\nf\\x3C/script>\"");
  // In single quotes the roles are reversed. The typed backslash is doubled, so the text \r stays
  // two characters and does not turn into a carriage return.
  EXPECT_EQ(K_JSQuote1("it's \\r"), "'it\\'s \\\\r'");
  // The argument is split into two literals because "b" is a hexadecimal digit: in one literal the
  // compiler would read it as part of the \xA0 escape.
  EXPECT_EQ(K_JSQuote1("no\xA0" "break"), "'no\\xA0break'");
  // Control characters and 0x98, which CP1251 leaves unassigned, are written as escapes; 0x99 is
  // an ordinary character there and passes through.
  EXPECT_EQ(K_JSQuote("\x01\x7F\x98\x99"), "\"\\x01\\x7F\\x98\x99\"");
  // Numbers have to read as JavaScript source: 1e+21 is the form JavaScript itself prints from
  // that size on, and the special values use its names NaN and Infinity.
  EXPECT_EQ(K_JSNumber(0.1), "0.1");
  EXPECT_EQ(K_JSNumber(1e21), "1e+21");
  EXPECT_EQ(K_JSNumber(std::nan("")), "NaN");
  EXPECT_EQ(K_JSNumber(HUGE_VAL), "Infinity");
  EXPECT_EQ(K_JSNumber(-HUGE_VAL), "-Infinity");
  // Characters that an identifier cannot hold are dropped, not replaced, so the dot, the hyphen
  // and the blank vanish while $ and Cyrillic letters stay. A leading digit gets an underscore in
  // front.
  EXPECT_EQ(K_JSIdent("pop.density"), "popdensity");
  EXPECT_EQ(K_JSIdent("2010"), "_2010");
  EXPECT_EQ(K_JSIdent(p3::Ru("Мир-1 $x")), p3::Ru("Мир1$x"));
  // The text is the byte count divided by 1000 with one decimal, and exact halves go to the even
  // digit: 150 gives 0.2, 250 also gives 0.2, 350 gives 0.4 and 1050 gives 1.0, whereas 1051 is
  // past the half and gives 1.1.
  const std::pair<int64_t, const char*> sizes[] = {{0, "0.0"},    {149, "0.1"},  {150, "0.2"},
                                                   {250, "0.2"},  {350, "0.4"},  {1049, "1.0"},
                                                   {1050, "1.0"}, {1051, "1.1"}, {123456, "123.5"}};
  for (auto& [n, t] : sizes) EXPECT_EQ(K_SiteSizeText(n), t) << n;
}

// ---- golden folders ----

TEST_F(QzSiteTest, GoldenFoldersInEveryModeAndEncoding) {
  // With this variable set, even to an empty value, the golden folders are rewritten from the
  // current output, and the test reports itself as skipped so that such a run does not count as a
  // comparison.
  const bool update = std::getenv("P3_UPDATE_GOLDEN") != nullptr;
  struct Case {
    const char* name;
    int enc;
    // The last part of the output path, below the case's own folder. The page case ends in
    // ".HTML", in upper case, and names a file instead of a folder; it is converted to UTF-8
    // because it becomes a real file name.
    std::string out;
  } cases[] = {{"folder0", 0, "site"},
               {"folder1", 1, "site.txt"},
               {"folder2", 2, "site"},
               {"folder3", 3, "site"},
               {"page0", 0, p3::Cp1251ToUtf8(p3::Ru("Атлас мира.HTML"))}};
  for (const Case& c : cases) {
    const fs::path out = tmp / c.name;
    fs::create_directories(out);
    messages.clear();
    ASSERT_EQ(Publish(out / c.out, c.enc, 0), 0) << c.name << " " << ::testing::PrintToString(messages);
    auto got = SiteReadTree(out);
    const fs::path gold = fs::path(kSiteFix) / "golden" / c.name;
    if (update) {
      // The old folder goes first, so that files the builder no longer writes do not linger among
      // the expected ones.
      fs::remove_all(gold);
      for (auto& [name, bytes] : got) {
        fs::create_directories((gold / name).parent_path());
        std::ofstream(gold / name, std::ios::binary) << bytes;
      }
      continue;
    }
    auto want = SiteReadTree(gold);
    // SiteReadTree returns an empty map for a missing folder, and without this check the loop over
    // the expected files would have nothing to compare.
    ASSERT_FALSE(want.empty()) << "no golden folder " << gold;
    std::vector<std::string> gotNames, wantNames;
    for (auto& kv : got) gotNames.push_back(kv.first);
    for (auto& kv : want) wantNames.push_back(kv.first);
    // The name lists are what reveals a surplus file, since the byte comparison below walks the
    // expected files alone.
    EXPECT_EQ(gotNames, wantNames) << c.name;
    for (auto& [name, bytes] : want) EXPECT_EQ(got[name], bytes) << c.name << ": " << name;
  }
  if (update) GTEST_SKIP() << "golden folders written";
}

TEST_F(QzSiteTest, FolderAndPageModeLayout) {
  // An output path without a page name gives folder mode: index.htm at the top and everything else
  // below atlas/.
  ASSERT_EQ(Publish(tmp / "s", 0, 0), 0);
  for (const char* f : {"s/index.htm", "s/atlas/K_ALib1.htm", "s/atlas/K_ALib2.htm", "s/atlas/data/AD0.htm",
                        "s/atlas/data/AC0.htm", "s/atlas/img/a.gif", "s/atlas/img/sub/b.gif",
                        "s/atlas/texts/page.htm", "s/atlas/texts/pic.gif"})
    EXPECT_TRUE(fs::exists(tmp / f)) << f;
  EXPECT_FALSE(fs::exists(tmp / "s/atlas/u.js"));  // only with packing
  const std::string page = p3::Cp1251ToUtf8(p3::Ru("Атлас мира.HTML"));
  const std::string files = p3::Cp1251ToUtf8(p3::Ru("Атлас мира.files"));
  // Given a page file, the builder writes exactly that file and puts the rest into a folder beside
  // it, named like the page with ".files" in place of the extension. Packing is on here, so u.js
  // has to be present.
  ASSERT_EQ(Publish(tmp / "p" / page, 0, 1), 0);
  EXPECT_TRUE(fs::exists(tmp / "p" / page));
  EXPECT_TRUE(fs::exists(tmp / "p" / files / "u.js"));
  EXPECT_TRUE(fs::exists(tmp / "p" / files / "data/AD0.htm"));
  std::string index = SiteReadTree(tmp / "p")[page];
  // the unpacker's address quoted, as a URL (UTF-8, percent-encoded); the
  // root in a script string
  EXPECT_NE(index.find("src=\"%D0%90%D1%82%D0%BB%D0%B0%D1%81%20%D0%BC%D0%B8%D1%80%D0%B0.files/u.js\""), std::string::npos)
      << index;
  // Page contents are in CP1251 for encoding 0, so the search string is converted with p3::Ru,
  // unlike the file names above.
  EXPECT_NE(index.find(p3::Ru("var B='Атлас мира.files/'")), std::string::npos);
  EXPECT_NE(index.find("P=0, S="), std::string::npos);
  EXPECT_NE(index.find("<body> </body>"), std::string::npos);  // 0xA0 as a blank
  // the selected group's item and the open folder above it
  const std::string ad0 = SiteReadTree(tmp / "s")["atlas/data/AD0.htm"];
  EXPECT_NE(ad0.find("[[],0,1,\"TVG_grp\",0,1,1]"), std::string::npos) << ad0;
  EXPECT_NE(ad0.find("],2,0,\"\",1]\r\n,[["), std::string::npos);
  EXPECT_NE(ad0.find("],4,0,\"\"]\r\n]);"), std::string::npos);
}

// Every packed page unpacks (escape undone) to the page of the unpacked build.
TEST_F(QzSiteTest, PackedPagesRestoreTheUnpackedPages) {
  ASSERT_EQ(Publish(tmp / "p0", 0, 0), 0);
  auto plain = SiteReadTree(tmp / "p0");
  for (int pack : {1, 2}) {
    const fs::path out = tmp / ("p" + std::to_string(pack));
    ASSERT_EQ(Publish(out, 0, pack), 0);
    auto packed = SiteReadTree(out);
    int restored = 0, kept = 0;
    for (auto& [name, bytes] : plain) {
      // The comparison covers the archives and the library pages. The other files of the site are
      // passed over.
      if (name.find("/data/") == std::string::npos && name.find("K_ALib") == std::string::npos) continue;
      const std::string& p = packed[name];
      const std::string head = "UnpackArch('";
      // A page that does not start with the unpacker call was left plain. Packing mode 2 may do
      // that, mode 1 may not, and the page must then equal the unpacked build byte for byte.
      if (p.compare(0, head.size(), head) != 0) {
        EXPECT_EQ(pack, 2) << name;
        EXPECT_EQ(p, bytes) << name;
        ++kept;
        continue;
      }
      // The packed text is the last argument of the call. It starts three characters after the
      // found separator and stops three characters before the end of the page: with the separator
      // at 20 in a page of 100 characters, it is the 74 characters from 23 to 96.
      const size_t q = p.find("','");
      ASSERT_NE(q, std::string::npos);
      std::string body = p.substr(q + 3, p.size() - q - 3 - 3);
      std::string text = K_UnpackText(body), undone;
      // Undoes the escaping in one pass from left to right. Skipping the second character of each
      // pair matters: a doubled backslash followed by r gives a backslash and an r, whereas
      // separate replacements could turn it into a line end.
      for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == 'r' || text[i + 1] == 'n')) {
          undone += text[i + 1] == '\\' ? "\\" : text[i + 1] == 'r' ? "\r\n" : "\n";
          ++i;
        } else {
          undone += text[i];
        }
      }
      // A tab comes back from packing as a blank, so the expected text gets the same change before
      // the comparison.
      std::string want = bytes;
      std::replace(want.begin(), want.end(), '\t', ' ');
      EXPECT_EQ(undone, want) << name;
      ++restored;
    }
    EXPECT_EQ(restored + kept, 9) << pack;  // six archives and three library pages
    EXPECT_GT(restored, 0) << pack;
    if (pack == 1) EXPECT_EQ(kept, 0);
    else EXPECT_GT(kept, 0);  // the short library pages stay as they are
  }
}

TEST_F(QzSiteTest, CharacterOutsideTheValidListLeavesThePageUnpacked) {
  // a control character in a library page cannot be packed
  fs::create_directories(tmp / "lib");
  // This folder replaces the fixture's library and holds a single page, so the one warning
  // expected below can be traced to it.
  std::ofstream(tmp / "lib" / "K_ALib1.htm", std::ios::binary) << "var x = '\x01';\r\nvar y = 2;\r\n";
  K_FilesEnv->SetValue("JSLib", SiteSys(tmp / "lib") + "\\");
  EXPECT_EQ(Publish(tmp / "s", 0, 1), 1);
  auto t = SiteReadTree(tmp / "s");
  // The page is written in plain form without its final line end, and the archive checked next is
  // still packed: the fallback concerns the single page, not the whole build.
  EXPECT_EQ(t["atlas/K_ALib1.htm"], "var x = '\x01';\r\nvar y = 2;");
  EXPECT_EQ(t["atlas/data/AD0.htm"].compare(0, 12, "UnpackArch('"), 0);
}

// ---- files named in data ----

// Layer and image files resolve inside the Maps folder, linked pages inside
// the linking page's folder, and a page name stays a name: each refused
// name is named in a counted warning, nothing is read from outside and
// nothing written outside the output folder.
TEST_F(QzSiteTest, FilesNamedInDataStayInTheirFolders) {
  // The planted files lie directly in tmp, one level above maps and two levels above htm/in, which
  // is where "..\secret.js" and "../../secret.js" lead from those folders.
  const fs::path maps = tmp / "maps", htmDir = tmp / "htm" / "in";
  fs::create_directories(maps);
  fs::create_directories(htmDir);
  fs::copy(kSiteFix + "maps/world.js", maps / "world.js");
  fs::copy(kSiteFix + "maps/world.gif", maps / "world.gif");
  fs::copy(kSiteFix + "maps/world.gif", tmp / "secret.gif");
  // This layer is well formed, so when it is refused the reason can only be its place.
  std::ofstream(tmp / "secret.js", std::ios::binary) << "{box:[1,1],paths:[\"M0 0\"]}";
  // These layers lie inside the Maps folder, so their content has to decide. The first closes the
  // layer early and adds a statement, the second hides quotes inside a path string, and fake.gif
  // begins with a GIF signature but goes on with markup.
  std::ofstream(maps / "script.js", std::ios::binary) << "{box:[1,1],paths:[\"M0 0\"]}];window.__x=1;[{";
  std::ofstream(maps / "quote.js", std::ios::binary) << "{box:[1,1],paths:[\"M0 0\\\"+alert(1)+\\\"\"]}";
  std::ofstream(maps / "fake.gif", std::ios::binary) << "GIF89a<script>alert(1)</script>";
  // The page links to one file by a relative path upwards, to one by an absolute path and to one
  // beside itself. The first two each cost a warning.
  std::ofstream(htmDir / "page.htm", std::ios::binary)
      << "<a href=\"../../secret.js\">s</a><img src=\"" << tmp.string() << "/secret.gif\"><img src=ok.gif>";
  fs::copy(kSiteFix + "maps/world.gif", htmDir / "ok.gif");
  K_FilesEnv->SetValue("Maps", SiteSys(maps) + "\\");
  K_FilesEnv->SetValue("UserHTM", SiteSys(htmDir) + "\\");
  // Kept as named strings because the cases below store pointers into them.
  const std::string absJs = SiteSys(tmp / "secret.js"), absGif = SiteSys(tmp / "secret.gif");
  auto* views = K_GetRArrayAt(K_QzRecField(md, 20, TK_QzFieldKind::RecArray));
  // the layer file serves both views of the map: refused twice
  struct Case {
    // A layer name is set on both views and so counts twice, an image name on the second view and
    // so counts once. The first case reaches 4 with two layer warnings and two links from
    // page.htm; the other cases name no page, which keeps link warnings out of their counts.
    const char *name, *layer, *image, *htmFile;
    std::string page;
    int32_t counted;
    std::vector<std::string> warnings;
  } cases[] = {
      {"layer up", "..\\secret.js", "", "page.htm", "p.htm", 4,
       {"Файл слоя вне папки карт не принят: ..\\secret.js", "Ссылка вне папки страницы не скопирована: ../../secret.js",
        "Ссылка вне папки страницы не скопирована: " + tmp.string() + "/secret.gif"}},
      {"layer absolute", absJs.c_str(), "", "", "p.htm", 2,
       {"Файл слоя вне папки карт не принят: " + p3::Cp1251ToUtf8(absJs)}},
      {"layer with script", "script.js", "", "", "p.htm", 2,
       {"script.js содержит не только рамку и строки контуров, не принят"}},
      {"layer with a quote", "quote.js", "", "", "p.htm", 2,
       {"quote.js содержит не только рамку и строки контуров, не принят"}},
      {"image up", "world.js", "sub/../../secret.gif", "", "p.htm", 1,
       {"Изображение вне папки карт не принято: sub/../../secret.gif"}},
      {"image absolute", "world.js", absGif.c_str(), "", "p.htm", 1,
       {"Изображение вне папки карт не принято: " + p3::Cp1251ToUtf8(absGif)}},
      {"image not a picture", "world.js", "fake.gif", "", "p.htm", 1, {"fake.gif не изображение, не скопирован"}},
      {"page name", "world.js", "world.gif", "", "\xAB'+(x=1)+'\xBB \\..\\.htm", 0, {}},
  };
  // Demands a message that begins with the warning prefix and also contains the text, so the same
  // words at another level do not satisfy it.
  auto warned = [this](const std::string& w) {
    for (auto& m : messages)
      if (m.rfind("1:ПРЕДУПРЕЖДЕНИЕ: ", 0) == 0 && m.find(w) != std::string::npos) return true;
    return false;
  };
  for (const Case& c : cases) {
    for (int v = 0; v < 2; ++v) {
      char* r = static_cast<char*>(views->ElemPtr(v));
      K_QzSetStr(r + 168, p3::Ru(c.layer));
      K_QzSetStr(r + 172, v ? p3::Ru(c.image) : std::string());
    }
    Str(htm, 24, p3::Ru(c.htmFile));
    // The output lies one level below the case's own folder, so a file that climbs out of it lands
    // in caseDir and is caught by the search below.
    const fs::path caseDir = tmp / "cases" / c.name, out = caseDir / "out";
    fs::create_directories(out);
    messages.clear();
    const std::string page = p3::Cp1251ToUtf8(c.page);
    EXPECT_EQ(Publish(out / page, 0, 0), c.counted) << c.name << ::testing::PrintToString(messages);
    for (const std::string& w : c.warnings) EXPECT_TRUE(warned(w)) << c.name << ": " << w;
    // everything the build wrote lies in the output folder
    std::vector<std::string> outside;
    for (auto& e : fs::recursive_directory_iterator(caseDir))
      if (e.is_regular_file() && fs::relative(e.path(), out).string().rfind("..", 0) == 0) outside.push_back(e.path());
    EXPECT_EQ(outside, std::vector<std::string>{}) << c.name;
    const auto files = SiteReadTree(out);
    EXPECT_FALSE(files.empty()) << c.name;
    for (auto& [name, bytes] : files) {
      // Checked for each written file: no refused file under its own name, and no planted script
      // text in any content.
      EXPECT_EQ(name.find("secret"), std::string::npos) << c.name << ": " << name;
      EXPECT_EQ(bytes.find("window.__x"), std::string::npos) << c.name << ": " << name;
      EXPECT_EQ(bytes.find("alert("), std::string::npos) << c.name << ": " << name;
    }
  }
  // nothing beside the planted files appeared outside the cases
  std::vector<std::string> top;
  for (auto& e : fs::directory_iterator(tmp))
    if (e.path().filename() != "warm") top.push_back(e.path().filename().string());  // the set-up's own site
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"cases", "htm", "maps", "pat", "secret.gif", "secret.js"}));
}

// ---- failures ----

TEST_F(QzSiteTest, FailuresAndTheirResults) {
  // One builder serves all the calls below, so each failure also has to leave it usable for the
  // next build.
  TK_WebSiteBuilder1 b(0, false, true);
  std::vector<std::string> m;
  b.OnMessage = [&m](const std::string& t, int32_t l) { m.push_back(std::to_string(l) + p3::Cp1251ToUtf8(t)); };
  // A result of -1 means that the build did not take place, as opposed to the positive warning
  // counts further down.
  EXPECT_EQ(b.BuildSite(SiteSys(tmp / "x"), nullptr, nullptr, nullptr, "", "p", 0), -1);
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back(), "2ОШИБКА: Не задан публикуемый объект");
  // a folder that cannot be made
  std::ofstream(tmp / "file") << "x";
  m.clear();
  EXPECT_EQ(b.BuildSite(SiteSys(tmp / "file" / "sub"), tree, nullptr, layout, "left", "p", 0), -1);
  EXPECT_NE(m.back().find("ОШИБКА: Не удалоь создать"), std::string::npos) << m.back();
  // the question is refused: nothing is made
  p3::DefaultBatchMessageUi().PushAnswer(p3::mrCancel);
  m.clear();
  EXPECT_EQ(b.BuildSite(SiteSys(tmp / "refused"), tree, nullptr, layout, "left", "p", 0), -1);
  EXPECT_FALSE(fs::exists(tmp / "refused"));
  // an object that cannot be published
  m.clear();
  // An object of the wrong kind costs one warning and does not abort the build, hence 1 and not
  // -1.
  EXPECT_EQ(b.BuildSite(SiteSys(tmp / "y"), svs, nullptr, nullptr, "", "p", 0), 1);
  EXPECT_NE(m.back().find("Не удалось опубликовать объект \"~SVS\""), std::string::npos) << m.back();
  // no archive template
  fs::remove(tmp / "pat" / "ArchPat.htm");
  m.clear();
  EXPECT_EQ(b.BuildSite(SiteSys(tmp / "z"), tree, group, layout, "left", "p", 0), 1);
  EXPECT_NE(m.back().find("Отсутствует шаблон архива "), std::string::npos);
}

TEST_F(QzSiteTest, MissingWindowIdentifierIsACountedWarning) {
  // No frame of the layout has this name. The build still finishes and reports one warning.
  Str(htm, 16, "nowhere");
  EXPECT_EQ(Publish(tmp / "s", 0, 0), 1);
  EXPECT_TRUE(Counted("1:ПРЕДУПРЕЖДЕНИЕ: Отсутствует виртуальное окно \"nowhere\" для объекта htm"))
      << ::testing::PrintToString(messages);
}

TEST_F(QzSiteTest, TableOverflowStopsBeforeAnyPage) {
  // a group of 15,001 HTML windows
  TN_UDBase* big = New(arch, "TK_QzWebWinGroup", K_UDQzWWinGroupCI, "big", "Big");
  for (int i = 0; i < K_WSBMaxObjs + 1; ++i) big->AddOneChild(htm);
  // one object many times is written once: make them distinct
  TN_UDBase* many = New(arch, "TK_QzWebWinGroup", K_UDQzWWinGroupCI, "many", "Many");
  for (int i = 0; i < K_WSBMaxObjs + 1; ++i) {
    // New hangs the window under arch and the group then takes it as a child too, so each window
    // has two holders.
    many->AddOneChild(New(arch, "TK_QzWebHTMRefWin", K_UDQzWHTMWinCI, "h" + std::to_string(i)));
  }
  TK_WebSiteBuilder1 b(0, false, true);
  EXPECT_EQ(b.BuildSite(SiteSys(tmp / "big"), big, nullptr, nullptr, "", "p", 0), 0);  // one window, written once
  // Overflow is reported by an exception, not by a result. The expected 15002 are the 15,001
  // windows plus the group itself.
  try {
    b.BuildSite(SiteSys(tmp / "many"), many, nullptr, nullptr, "", "p", 0);
    ADD_FAILURE() << "no exception";
  } catch (const p3::EAssertionFailed& e) {
    // the count and the limit, said before anything is written
    EXPECT_EQ(std::string(e.Message()),
              "Out of Site Generator Tables: the atlas needs 15002 objects, the site builder holds at most 15000");
  }
  // The count is taken before the output folder is made, so not even an empty folder remains.
  EXPECT_FALSE(fs::exists(tmp / "many"));
  EXPECT_FALSE(fs::exists(tmp / "many" / "atlas" / "data" / "AD0.htm"));
  // The builder marks objects while it counts them. The marks must be gone after the exception as
  // well, otherwise the next build over the same objects would start from wrong marks.
  EXPECT_EQ(many->DirChild(0)->GetMarker(), 0);  // the markers are cleared
}

// ---- the archives under Node.js ----

namespace {
// Converts CP1251 text to a JSON string in UTF-8. The loop uses unsigned char because the bytes of
// Cyrillic letters would be negative in a signed char and be taken for control characters.
std::string SiteJson(const std::string& cp1251) {
  std::string s = p3::Cp1251ToUtf8(cp1251), r = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') r += '\\', r += char(c);
    else if (c == '\r') r += "\\r";
    else if (c == '\n') r += "\\n";
    else if (c < 0x20) r += p3::Format("\\u%.4x", int(c));
    else r += char(c);
  }
  return r + "\"";
}
std::string SiteJsonList(const std::vector<std::string>& l) {
  std::string r = "[";
  for (size_t i = 0; i < l.size(); ++i) r += (i ? "," : "") + SiteJson(l[i]);
  return r + "]";
}
}  // namespace

// Every archive page, in every encoding, unpacked and packed, runs with
// recording stand-ins; the recorded texts, values and names are the atlas's.
TEST_F(QzSiteTest, ArchivesRunUnderNodeWithTheFixtureValues) {
  // The expected values are read back from the fixture's vectors and formatted with K_JSNumber, so
  // a change of the numbers in Build needs no change here. The names and texts are spelled out and
  // do have to follow Build.
  std::string vecs, attrs;
  for (int v = 0; v < 2; ++v) {
    TK_UDQzVector* vec = K_GetTableVector(table, v);
    std::string vals;
    for (int i = 0; i < 6; ++i) {
      double x;
      std::memcpy(&x, vec->PElem(i), 8);
      vals += (i ? "," : "") + K_JSNumber(x);
    }
    vecs += std::string(v ? "," : "") + SiteJson(v ? "TVD__2010" : "TVD_popdensity") + ":{\"values\":[" + vals +
            "],\"short\":" + SiteJson(p3::Ru(kSiteHostile[2 + v])) + ",\"capt\":" + SiteJson(p3::Ru(kSiteHostile[4 + v])) +
            ",\"units\":" + SiteJson(p3::Ru(kSiteHostile[6])) + "}";
    attrs += std::string(v ? "," : "") + SiteJson(v ? p3::Ru("TVA_Мир") : "TVA_a1") + ":{\"pattern\":" +
             SiteJson(kSiteHostile[6]) + ",\"firstFormat\":" + SiteJson("it's \"R\" \\ Unknown </script>") + "}";
  }
  std::vector<std::string> al;
  const char* names[6] = {"Alpha", "Бета", "it's", "Delta \"D\"", "Eps\\ilon", "Zeta"};
  for (const char* n : names) al.push_back(p3::Ru(n));
  std::vector<std::string> texts;
  for (const char* t : kSiteHostile) texts.push_back(p3::Ru(t));
  texts.push_back(p3::Ru("Описание<br>группы"));
  // Besides texts and values this fixes the class of each window, the sizes of the two map views,
  // the name of the outer frame set and the two windows shown at the start, which are the tree and
  // the selected group.
  const std::string expected = "{\"vectors\":{" + vecs + "},\"attrs\":{" + attrs + "},\"aliases\":{\"_2010\":" +
                               SiteJsonList(al) + "},\"windows\":{\"TVT_tab\":{\"cls\":\"TVT\",\"header\":" +
                               SiteJson(p3::Ru("Заголовок 'таблицы'")) + ",\"caption\":" + SiteJson(p3::Ru(kSiteHostile[0])) +
                               "},\"TVH_diag\":{\"cls\":\"TVH\"},\"TVG_grp\":{\"cls\":\"TVGroup\"},"
                               "\"TVTree_tree\":{\"cls\":\"TVTree\"},\"TVC_grp\":{\"cls\":\"TVC\"},"
                               "\"TVGM_cg\":{\"cls\":\"TVGM\"},\"TVM_cart0\":{\"cls\":\"TVM1\"},"
                               "\"TVM_cart1\":{\"cls\":\"TVM1\"}},\"mapViews\":{\"TMAP_World0\":401,"
                               "\"TMAP_World1\":400},\"groupText\":" + SiteJson(p3::Ru("Регионы's")) + ",\"texts\":" +
                               SiteJsonList(texts) + ",\"cluster\":\"WCtop\",\"shows\":[\"TVTree_tree\",\"TVG_grp\"]}";
  std::ofstream(tmp / "expected.json", std::ios::binary) << expected;
  // Each of the four encodings runs once unpacked and once packed, with the packed runs divided
  // between modes 1 and 2.
  const std::pair<int, int> runs[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 2}, {3, 1}, {2, 2}};
  for (auto [enc, pack] : runs) {
    const fs::path out = tmp / ("n" + std::to_string(enc) + std::to_string(pack));
    ASSERT_EQ(Publish(out, enc, pack), 0) << ::testing::PrintToString(messages);
    // The script receives the expected file, the encoding number, the unpacker or "-" when nothing
    // is packed, and then the archive pages.
    std::string cmd = "node '" + std::string(P3_FIXTURES) + "/../atlas/node/site_vm_check.js' '" +
                      (tmp / "expected.json").string() + "' " + std::to_string(enc) + " " +
                      (pack ? "'" + (out / "atlas/u.js").string() + "'" : std::string("-"));
    // The pages follow in the order AD, AC, AM. Each series is numbered from 0 and ends at the
    // first number without a file.
    for (const char* g : {"AD", "AC", "AM"})
      for (int k = 0; fs::exists(out / "atlas/data" / (g + std::to_string(k) + ".htm")); ++k)
        cmd += " '" + (out / "atlas/data" / (g + std::to_string(k) + ".htm")).string() + "'";
    // Both output streams go to a file, so that a failed run can show what the script printed.
    cmd += " > '" + (tmp / "node.txt").string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream f(tmp / "node.txt");
    std::string log((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rc, 0) << "encoding " << enc << " pack " << pack << ": " << log;
  }
}

// ---- the writers' edge cases ----

namespace {
// Counts occurrences by moving on one character after each hit, so overlapping ones count too.
size_t SiteCount(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}
}  // namespace

// Two windows with the same base name, a window in two groups, a text first
// used in AD2 and later by an object in AD0.
TEST_F(QzSiteTest, NamesSharedWindowsAndTextDependencies) {
  TN_UDBase* wins = winsF;
  ASSERT_NE(wins, nullptr);
  auto newWin = [&](const char* type, int ci, const std::string& name, const std::string& alias) {
    return New(wins, type, ci, name, alias);
  };
  // a second diagram "diag" in another folder, and a group of both
  TN_UDBase* other = new TN_UDBase;
  other->ObjName = "Other";
  wins->AddOneChild(other);
  // It has the same object name as the fixture's diagram. As the names in the pages have to
  // differ, the second one is expected to come out as TVH_diagL0.
  TN_UDBase* diag2 = New(other, "TK_QzWebLDiagramWin", K_UDQzWLDiagramWinCI, "diag", "D2");
  diag2->AddOneChild(table);
  Str(diag2, 16, "right");
  TN_UDBase* g2 = newWin("TK_QzWebWinGroup", K_UDQzWWinGroupCI, "g2", "G2");
  // The same string is the caption of this group and, further down, the header of table window t2.
  // The test follows where that one text is stored.
  Str(g2, 8, "shared text");
  Str(g2, 12, "right");
  Add(g2, diag, wins);   // diag again: written once, by the first group
  Add(g2, diag2, wins);
  TN_UDBase* t2 = newWin("TK_QzWebTableWin", K_UDQzWTableWinCI, "t2", "T2");
  Add(t2, table, dataF);
  Str(t2, 16, "bottom");
  Str(t2, 52, "shared text");
  TN_UDBase* root = newWin("TK_QzWebFolder", K_UDQzWFolderCI, "r2", "R2");
  root->AddOneChild(group);
  root->AddOneChild(g2);
  root->AddOneChild(t2);
  TN_UDBase* tree2 = newWin("TK_QzWebVTreeWin", K_UDQzWVTreeWinCI, "tree2", "Tree2");
  tree2->AddOneChild(root);
  TK_WebSiteBuilder1 b(0, false, true);
  // No group is passed as selected, which is what the last two checks of this test rely on.
  ASSERT_EQ(b.BuildSite(SiteSys(tmp / "s"), tree2, nullptr, layout, "left", "p", 0), 0);
  auto t = SiteReadTree(tmp / "s");
  const std::string ad0 = t["atlas/data/AD0.htm"], ad1 = t["atlas/data/AD1.htm"], ad2 = t["atlas/data/AD2.htm"];
  // Joined so that a statement or text written twice is noticed even when the copies are in
  // different archives.
  const std::string all = ad0 + ad1 + ad2;
  EXPECT_EQ(SiteCount(all, "TUC(TVH,\"TVH_diag\","), 1u);
  EXPECT_EQ(SiteCount(all, "TUC(TVH,\"TVH_diagL0\","), 1u);
  EXPECT_NE(ad0.find("TVC_g2:\"right\",TVH_diag:\"right\",TVH_diagL0:\"right\"});"), std::string::npos) << ad0;
  // the text belongs to AD2, where the group's caption used it first
  EXPECT_EQ(SiteCount(all, "'shared text'"), 1u);
  EXPECT_NE(ad2.find("AddToCA("), std::string::npos);
  EXPECT_NE(ad2.find("'shared text'"), std::string::npos);
  // The table window is in AD0 while its header text is in AD2, so its statement has to name the
  // archives it depends on; the next check looks for that list.
  EXPECT_NE(ad0.find("TUC(TVT,\"TVT_t2\","), std::string::npos);
  EXPECT_NE(ad0.find("\"\",[[\"AD1\",\"AD2\"]],\"\",[]);"), std::string::npos) << ad0;
  // nothing selected: no item ends with ",0,1,1"
  EXPECT_NE(ad0.find(",3,\"TVT_t2\"]\r\n]);"), std::string::npos) << ad0;
  EXPECT_EQ(SiteCount(ad0, ",0,1,1]"), 0u);
}

// A table window's side-head caption is a text reference in the slot after
// its header (the library shows it in the corner cell); without one the
// slot stays "".
TEST_F(QzSiteTest, TableSideHeadCaptionIsWrittenAsAText) {
  TN_UDBase* wins = winsF;
  ASSERT_NE(wins, nullptr);
  TN_UDBase* t3 = New(wins, "TK_QzWebTableWin", K_UDQzWTableWinCI, "t3", "T3");
  Add(t3, table, dataF);
  Str(t3, 16, "bottom");
  // The one difference between t3 and t4 that matters here is this field, so t4 shows what an
  // empty slot looks like.
  Str(t3, 48, "side head");
  TN_UDBase* t4 = New(wins, "TK_QzWebTableWin", K_UDQzWTableWinCI, "t4", "T4");
  Add(t4, table, dataF);
  Str(t4, 16, "bottom");
  TN_UDBase* root = New(wins, "TK_QzWebFolder", K_UDQzWFolderCI, "r3", "R3");
  root->AddOneChild(t3);
  root->AddOneChild(t4);
  TN_UDBase* tree3 = New(wins, "TK_QzWebVTreeWin", K_UDQzWVTreeWinCI, "tree3", "Tree3");
  tree3->AddOneChild(root);
  TK_WebSiteBuilder1 b(0, false, true);
  ASSERT_EQ(b.BuildSite(SiteSys(tmp / "s"), tree3, nullptr, layout, "left", "p", 0), 0);
  std::string all;
  for (auto& [name, text] : SiteReadTree(tmp / "s"))
    if (name.rfind("atlas/data/AD", 0) == 0) all += text;
  EXPECT_EQ(SiteCount(all, "'side head'"), 1u) << all;
  // the statements end with: header ref, side-head slot, [deps], subspace, [projections]
  auto statement = [&](const std::string& name) {
    const size_t at = all.find("TUC(TVT,\"" + name + "\",");
    return at == std::string::npos ? std::string() : all.substr(at, all.find(");", at) - at);
  };
  const std::string s3 = statement("TVT_t3"), s4 = statement("TVT_t4");
  ASSERT_FALSE(s3.empty()) << all;
  ASSERT_FALSE(s4.empty()) << all;
  // `,"",[` stands once for the empty subspace name before the projections,
  // and once more where no side-head caption is
  EXPECT_EQ(SiteCount(s3, ",\"\",["), 1u) << s3;
  EXPECT_EQ(SiteCount(s4, ",\"\",["), 2u) << s4;
}

// Archive 0 lists the further library pages as its dependencies, and only
// pages older than their source are prepared again unless asked.
TEST_F(QzSiteTest, LibraryPagesInTheStartListAndTheirRewriting) {
  ASSERT_EQ(Publish(tmp / "s", 0, 0), 0);
  std::string index = SiteReadTree(tmp / "s")["index.htm"];
  // The further library pages come first in the start list, ahead of the archives that depend on
  // them. AL1 is not in the list.
  EXPECT_NE(index.find("var Start=['AL2',\r\n'AL3',\r\n'AD0',\r\n'AC0',\r\n'AM0'];"), std::string::npos) << index;
  EXPECT_NE(index.find("AD0:[\"data/AD0.htm\",[['AL2',\r\n'AL3']],"), std::string::npos);
  EXPECT_NE(index.find("AL3:[\"K_ALib3.htm\",[],0.0]};"), std::string::npos);
  // a copy newer than its source is kept, unless rewriting is asked for
  const fs::path lib = tmp / "s/atlas/K_ALib2.htm";
  std::ofstream(lib, std::ios::binary) << "stale";
  // An hour in the future makes the copy newer than its source whatever the checkout time or clock
  // resolution.
  fs::last_write_time(lib, fs::file_time_type::clock::now() + std::chrono::hours(1));
  ASSERT_EQ(Publish(tmp / "s", 0, 0), 0);
  EXPECT_EQ(SiteReadTree(tmp / "s")["atlas/K_ALib2.htm"], "stale");
  TK_WebSiteBuilder1 b(0, false, true);
  // With this option the stale copy is replaced although its time is still in the future.
  b.RewriteLibs = true;
  ASSERT_EQ(b.BuildSite(SiteSys(tmp / "s"), tree, group, layout, "left", "p", 0), 0);
  EXPECT_EQ(SiteReadTree(tmp / "s")["atlas/K_ALib2.htm"], "var K_Lib2 = 2;");
  // only K_ALib1: no dependencies, the start list holds the start archives
  fs::create_directories(tmp / "lib1");
  // With a single library page no AL entry is left, and the dependency list of AD0 is empty.
  fs::copy(kSiteFix + "lib/K_ALib1.htm", tmp / "lib1/K_ALib1.htm");
  K_FilesEnv->SetValue("JSLib", SiteSys(tmp / "lib1") + "\\");
  ASSERT_EQ(Publish(tmp / "one", 0, 0), 0);
  index = SiteReadTree(tmp / "one")["index.htm"];
  EXPECT_NE(index.find("var Start=['AD0',\r\n'AC0',\r\n'AM0'];"), std::string::npos) << index;
  EXPECT_NE(index.find("AD0:[\"data/AD0.htm\",[],"), std::string::npos);
}

// ---- the script routine ----

// A script calling CreateWebSite on a site description gets 0 and the folder
// the builder writes for the same arguments.
TEST_F(QzSiteTest, ScriptRoutineBuildsTheSameSite) {
  TK_UDProgramItem* go = scriptGo;
  ASSERT_NE(go, nullptr);
  // The site description carries the arguments of BuildSite: the tree as its child, the layout at
  // offset 0, the selected group at 4, the page title at 24 and the tree's frame at 32.
  TK_UDRArray* site = New(winsF, "TK_QzWebSite", K_UDQzWSiteCI, "site", p3::Ru("Сайт"));
  site->AddOneChild(tree);
  K_SetUDRefField(K_QzRecField(site, 0, TK_QzFieldKind::UDRef), layout, true);
  K_SetUDRefField(K_QzRecField(site, 4, TK_QzFieldKind::UDRef), group, true);
  Str(site, 24, p3::Ru("Атлас мира"));
  Str(site, 32, "left");
  // The first run passes the site description and the second an unrelated object, which has to
  // give -1.
  for (int run = 0; run < 2; ++run) {
    TK_CSPLCont* c = K_IncSPLContUse(nullptr);
    std::vector<std::string> info;
    c->ShowInfoProc = [&info](const std::string& t, int32_t) { info.push_back(t); };
    K_ExecSPLRoutine(go, {TK_SPLParam::Obj(run ? holder : site), TK_SPLParam::Str(SiteSys(tmp / "script"))}, c);
    int32_t r;
    // The result is read from the context's expression stack, so this has to happen before the
    // context is released.
    std::memcpy(&r, c->ExprStack + c->ExprTop - 12, 4);
    K_ReleaseSPLCont(c);
    if (run) {
      EXPECT_EQ(r, -1);  // not a site description
      break;
    }
    EXPECT_EQ(r, 0) << ::testing::PrintToString(info);
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info.back(), p3::Ru("Создание сайта завершено"));
  }
  // The same encoding, packing mode, title and frame as in the script run, so both folders must be
  // identical, names and bytes.
  TK_WebSiteBuilder1 b(1, false, true);
  b.RewriteLibs = true;
  ASSERT_EQ(b.BuildSite(SiteSys(tmp / "direct"), tree, group, layout, "left", p3::Ru("Атлас мира"), 2), 0);
  auto a = SiteReadTree(tmp / "script"), d = SiteReadTree(tmp / "direct");
  // Guards the comparison after it, which two empty folders would also pass.
  EXPECT_GT(a.size(), 10u);
  EXPECT_TRUE(a == d);
  EXPECT_TRUE(fs::exists(tmp / "script/atlas/u.js"));
}

// An HTML-vector window: its subspace without aliases, every file shortened,
// copied and listed; a missing file is a counted warning.
TEST_F(QzSiteTest, HTMLVectorWindowListsAndCopiesItsFiles) {
  TK_UDRArray* vw = New(winsF, "TK_QzWebVHTMRefWin", K_UDQzWVHTMWinCI, "vh", "VH");
  TK_RArray* files = K_RCreateByTypeName("String", 2);
  ASSERT_NE(files, nullptr);
  // The pages list this file as 'page.htm', without its folder. The second name contains an
  // apostrophe, so its entry in the single-quoted list must be escaped.
  K_QzSetStr(files->ElemPtr(0), SiteSys(kSiteFix + "htm/page.htm"));  // a full path: its file name
  K_QzSetStr(files->ElemPtr(1), "missing it's.htm");
  // The array already in the field is released before the new one takes its place.
  TK_RArray::ARelease(K_GetRArrayAt(K_QzRecField(vw, 0, TK_QzFieldKind::StrArray)));
  K_PutRArrayAt(K_QzRecField(vw, 0, TK_QzFieldKind::StrArray), files);
  TK_UDDCSSpace* two = world->CreateDCSSpace("Two", 0, {});
  // The order is deliberate: the subspace lists territory 4 before territory 1 and must be
  // published as [4,1], not sorted.
  const int32_t inds[2] = {4, 1};
  two->SetItemsInds(inds, 2, false);
  K_SetUDRefField(K_QzRecField(vw, 4, TK_QzFieldKind::UDRef), two, true);
  Str(vw, 16, p3::Ru("Тексты"));
  Str(vw, 24, "bottom");
  // Stores the number 4, which is expected as the last argument of the window's statement.
  std::memcpy(K_QzRecField(vw, 32, TK_QzFieldKind::Int), &inds[0], 4);
  TN_UDBase* g = New(winsF, "TK_QzWebWinGroup", K_UDQzWWinGroupCI, "gv", "GV");
  g->AddOneChild(vw);
  TK_WebSiteBuilder1 b(0, false, true);
  std::vector<std::string> m;
  b.OnMessage = [&m](const std::string& t, int32_t l) { m.push_back(std::to_string(l) + p3::Cp1251ToUtf8(t)); };
  // No layout is passed, and the frame name "bottom" brings no warning then. The single one comes
  // from the missing file.
  EXPECT_EQ(b.BuildSite(SiteSys(tmp / "v"), g, nullptr, nullptr, "", "p", 0), 1);
  auto t = SiteReadTree(tmp / "v");
  EXPECT_NE(t["atlas/data/AD1.htm"].find("TUC(TVHTMV,\"TVHTM_vh\",0,\"bottom\",['page.htm','missing it\\'s.htm'],"
                                         "\"CSS_Two\",\"\",[[\"AC0\"]],4);"),
            std::string::npos)
      << t["atlas/data/AD1.htm"];
  EXPECT_NE(t["atlas/data/AC0.htm"].find("TUC(TCS,\"_2010\",6);\r\nTUC(TCSS,\"CSS_Two\",\"_2010\",[],[4,1])"),
            std::string::npos)
      << t["atlas/data/AC0.htm"];
  EXPECT_TRUE(t.count("atlas/texts/page.htm"));
  ASSERT_FALSE(m.empty());
  EXPECT_NE(m[1].find("1ПРЕДУПРЕЖДЕНИЕ: Отсутствует файл "), std::string::npos) << m[1];
}

// An HTML text missing from the user's folder comes from the installed texts:
// its macros removed, saved in the site's encoding, its picture beside it.
TEST_F(QzSiteTest, InstalledHTMLTextLosesItsMacros) {
  fs::create_directories(tmp / "empty");
  // The user's folder exists but is empty, so the page has to come from HTMSTextsDir.
  K_FilesEnv->SetValue("UserHTM", SiteSys(tmp / "empty") + "\\");
  K_FilesEnv->SetValue("HTMSTextsDir", SiteSys(kSiteFix + "htm") + "\\");
  ASSERT_EQ(Publish(tmp / "s", 1, 0), 0) << ::testing::PrintToString(messages);
  auto t = SiteReadTree(tmp / "s");
  // Encoding 1 is UTF-8 with a byte order mark, hence the three leading bytes. The blank after
  // "Text" is what remains around the removed macro.
  EXPECT_EQ(t["atlas/texts/page.htm"], "\xEF\xBB\xBF<html><body><p>Text </p><img src=\"pic.gif\"></body></html>");
  EXPECT_EQ(t["atlas/texts/pic.gif"], "GIF89a-pic");
  // neither folder holds it: a counted warning
  K_FilesEnv->SetValue("HTMSTextsDir", SiteSys(tmp / "empty") + "\\");
  messages.clear();
  EXPECT_EQ(Publish(tmp / "s2", 0, 0), 1);
  EXPECT_TRUE(Counted("1:ПРЕДУПРЕЖДЕНИЕ: Отсутствует файл ")) << ::testing::PrintToString(messages);
}
