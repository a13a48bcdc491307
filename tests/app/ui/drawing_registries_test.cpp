// The drawing side's registries after the program's start-up (the windowed
// program's: its Qt classes, the start-up routine, the editors' window part):
// every registry the drawing side fills is written out one line per entry
// and compared with the golden file tests/fixtures/app/drawing_registries.txt.
// Lines of drawing_registries_pending.txt are parts not built yet: they may be missing.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/atlas_run_fixture.h"
#include "app/startup.h"
#include "comp/component_base.h"
#include "comp/gui/dynamic_picture.h"
#include "comp/gui/picture_components.h"
#include "comp/job_components.h"
#include "draw/array_utils.h"
#include "draw/font_objects.h"
#include "draw/output_params.h"
#include "editors/ui/install.h"
#include "forms/cell_viewers.h"
#include "forms/frame_descriptions.h"
#include "platform/text.h"
#include "raster/base_actions.h"
#include "raster/gui/picture_actions.h"
#include "raster/raster_frame.h"
#include "spl/routine_table.h"
#include "tree/objects.h"
#include "tree/record_array.h"
#include "tree/record_lists.h"
#include "tree/startup.h"

namespace {

namespace fs = std::filesystem;

void AddNames(std::vector<std::string>& out, const std::string& prefix, const p3::THashedStringList* list) {
  for (int i = 0; list && i < list->Count(); ++i) out.push_back(prefix + list->Names(i));
}

// Every registry, one line per entry, in the formats of the golden file.
std::vector<std::string> DumpRegistries() {
  std::vector<std::string> out;
  for (int code = 0; code < K_MaxUDClassCodes; ++code) {
    if (!K_UDClassRefs[code]) continue;
    TN_UDBase* obj = K_CreateUDByClassCode(code);
    const std::string cls = obj ? obj->ClassName() : "?";
    if (obj) {
      obj->RefCounter = 1;
      TN_UDBase::ReleaseRef(obj, nullptr);
    }
    out.push_back("class " + std::to_string(code) + " " + K_UDClassNames[code] + " " + cls);
  }
  TN_SGBase G(nullptr);
  for (int ind = 0; ind < N_RFANumClasses; ++ind) {
    if (!N_RFAClassRefs[ind]) continue;
    TN_RFrameAction* a = G.SetAction(ind, 0, -1, 0);
    out.push_back("raster action " + std::to_string(ind) + " " + (a ? a->ActName : std::string("?")));
  }
  for (const std::string& name : K_RAFEditorNames()) {
    TK_RAFEditor* e = K_CreateRAFEditor(name);
    out.push_back("editor " + name + " " + (e ? e->ClassName : std::string("?")));
    delete e;
  }
  for (const std::string& name : K_RAFViewerNames()) {
    TK_RAFViewer* v = K_CreateRAFViewer(name);
    out.push_back("viewer " + name + " " + (v ? v->ClassName : std::string("?")));
    delete v;
  }
  for (const std::string& name : K_RAEditFuncNames()) out.push_back("edit function " + name);
  for (const std::string& pair : K_RAFormDescrPairs()) out.push_back("frame description " + pair);
  for (const std::string& type : K_RAInitFuncTypeNames()) out.push_back("initialiser " + type);
  AddNames(out, "dynamic picture ", N_DynPictProcs);
  for (const std::string& name : N_TestFuncNames()) out.push_back("test function " + name);
  for (int slot = 204; slot <= 261; ++slot) {
    const std::string& name = K_SPLRoutineNames[slot];
    out.push_back("routine " + std::to_string(slot) + " " + (name.empty() ? "(empty)" : p3::Cp1251ToUtf8(name)));
  }
  AddNames(out, "action procedure ", N_ActionProcs);
  return out;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream f(path);
  for (std::string l; std::getline(f, l);)
    if (!l.empty() && l[0] != '#') lines.push_back(l);
  return lines;
}

// The registry a line belongs to: the words before its first argument.
std::string Section(const std::string& line) {
  static const char* const prefixes[] = {"class ",         "raster action ",     "editor ",          "viewer ",
                                         "edit function ", "frame description ", "initialiser ",     "dynamic picture ",
                                         "test function ", "routine ",           "action procedure "};
  for (const char* p : prefixes)
    if (line.rfind(p, 0) == 0) return p;
  return {};
}

// The golden lines missing from the dump, and those found out of the
// registry's order (each section's golden lines must come in the dump in
// their golden order; lines of other entries may stand between them).
struct Comparison {
  std::vector<std::string> missing, misplaced, unknownSection;
};
Comparison Compare(const std::vector<std::string>& golden, const std::vector<std::string>& dump,
                   const std::set<std::string>& pending) {
  Comparison c;
  std::map<std::string, size_t> lastPos;  // per section: dump position of the last golden line found
  for (const std::string& g : golden) {
    const std::string sec = Section(g);
    if (sec.empty()) {
      c.unknownSection.push_back(g);
      continue;
    }
    const auto it = std::find(dump.begin(), dump.end(), g);
    if (it == dump.end()) {
      if (!pending.count(g)) c.missing.push_back(g);
      continue;
    }
    const size_t pos = size_t(it - dump.begin());
    auto last = lastPos.find(sec);
    if (last != lastPos.end() && pos < last->second) c.misplaced.push_back(g);
    lastPos[sec] = pos;
  }
  return c;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "  " + l + "\n";
  return s;
}

struct DrawingRegistriesTest : ::testing::Test {
  static void SetUpTestSuite() {
    K_AUDTreeInit();
    K_ASPLInit();
  }
};

// The comparison itself: a registry that lost an entry, holds one under
// another name or class, or holds them out of order is reported.
TEST(DrawingRegistriesCompare, ReportsMissingAndMisplacedLines) {
  const std::vector<std::string> golden{"class 16 BaseComp TN_UDCompBase", "action procedure A", "action procedure B",
                                        "routine 208 (empty)"};
  const struct {
    const char* what;
    std::vector<std::string> dump;
    std::set<std::string> pending;
    size_t missing, misplaced;
  } cases[] = {
      {"all there, others between",
       {"class 1 X TX", "class 16 BaseComp TN_UDCompBase", "action procedure A", "action procedure Z",
        "action procedure B", "routine 208 (empty)"},
       {},
       0,
       0},
      {"a procedure lost", {"class 16 BaseComp TN_UDCompBase", "action procedure B", "routine 208 (empty)"}, {}, 1, 0},
      {"lost but pending",
       {"class 16 BaseComp TN_UDCompBase", "action procedure B", "routine 208 (empty)"},
       {"action procedure A"},
       0,
       0},
      {"out of order",
       {"class 16 BaseComp TN_UDCompBase", "action procedure B", "action procedure A", "routine 208 (empty)"},
       {},
       0,
       1},
      {"another class",
       {"class 16 BaseComp TN_UDCompVis", "action procedure A", "action procedure B", "routine 208 (empty)"},
       {},
       1,
       0},
      {"a slot filled",
       {"class 16 BaseComp TN_UDCompBase", "action procedure A", "action procedure B", "routine 208 Deb9"},
       {},
       1,
       0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Comparison c = Compare(golden, k.dump, k.pending);
    EXPECT_EQ(c.missing.size(), k.missing);
    EXPECT_EQ(c.misplaced.size(), k.misplaced);
    EXPECT_TRUE(c.unknownSection.empty());
  }
}

TEST_F(DrawingRegistriesTest, MatchTheGoldenFile) {
  // The windowed program has its application object (the vertex editor's
  // action makes its menu when it is set).
  static int argc = 1;
  static char name[] = "app_ui_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  const fs::path dir = kovra::Root() / "drawing_registries";
  fs::create_directories(dir);
  // What the windowed program installs before its start-up routine, the
  // start-up routine, then the editors' window part.
  N_InstallPictureClasses();
  N_InstallRasterGuiActions();
  N_InstallDynPictClass();
  K_AppStartUp(kovra::ProgramIni(dir));
  N_InstallEditorsUi();
  const std::vector<std::string> dump = DumpRegistries();
  {
    std::ofstream f(dir / "registries.txt");
    for (const std::string& l : dump) f << l << "\n";
  }
  const std::string fixtures = std::string(P3_FIXTURES) + "/app/";
  const std::vector<std::string> golden = ReadLines(fixtures + "drawing_registries.txt");
  const std::vector<std::string> pendingLines = ReadLines(fixtures + "drawing_registries_pending.txt");
  const std::set<std::string> pending(pendingLines.begin(), pendingLines.end());
  ASSERT_GT(golden.size(), 200u);
  const Comparison c = Compare(golden, dump, pending);
  EXPECT_TRUE(c.unknownSection.empty()) << Join(c.unknownSection);
  EXPECT_TRUE(c.missing.empty()) << "missing from the registries:\n" << Join(c.missing);
  EXPECT_TRUE(c.misplaced.empty()) << "out of the registries' order:\n" << Join(c.misplaced);
  // Pending lines that are there now belong in the golden file alone.
  std::vector<std::string> present;
  for (const std::string& p : pendingLines)
    if (std::find(dump.begin(), dump.end(), p) != dump.end()) present.push_back(p);
  if (!present.empty()) std::cout << "pending lines now registered:\n" << Join(present);

  // The Part's named cases: "MapLayer" and code 134 make the same class,
  // raster slot 63 and 4, the routines by name, the editors that are no
  // viewers, new elements of the font and export records.
  EXPECT_EQ(K_GetUDClassIndByTag("MapLayer"), 134);
  EXPECT_EQ(K_SPLRoutineSlot("SetESheetDblMatr"), 261);
  EXPECT_EQ(K_SPLRoutineSlot(p3::Ru("Склон")), 211);
  for (const char* name : {"NRAFTableStrEditor", "NRAFUDRefEditor"}) {
    TK_RAFViewer* v = K_CreateRAFViewer(name);
    EXPECT_EQ(v, nullptr) << name;
    delete v;
  }
  TK_RArray* fonts = K_RCreateByTypeName("TN_NFont", 2);
  ASSERT_NE(fonts, nullptr);
  for (int i = 0; i < 2; ++i) {
    const auto* f = static_cast<const TN_NFont*>(fonts->ElemPtr(i));
    const int charSet = f->LogFont.lfCharSet;
    const float size = f->Size;  // packed fields: read by value
    EXPECT_EQ(charSet, 204) << i;
    EXPECT_EQ(size, 12.0f) << i;
    EXPECT_EQ(f->FaceName.Str(), "Arial") << i;
  }
  TK_RArray::ARelease(fonts);
  TK_RArray* exp = K_RCreateByTypeName("TN_ExpParams", 1);
  ASSERT_NE(exp, nullptr);
  EXPECT_EQ(static_cast<const TN_ExpParams*>(exp->ElemPtr(0))->EPImage.IFPJPEGQuality, 80);
  TK_RArray::ARelease(exp);
  K_AppShutDown(false);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
