// The map editor's system sub-tree: what a new archive gets, what an
// archive that has parts of it keeps, and the atlas archive's after-load
// processing running it.
#include "raster/editor_services.h"

#include "atlas/hooks.h"
#include "comp/comp_units.h"
#include "draw/font_objects.h"
#include "draw/shape_drawing.h"
#include "draw/tree_utils.h"
#include "tree/record_object.h"

namespace {

// Fixture for the system sub-tree tests. A run leaves process-wide state behind, namely the hooks
// and the default-object globals, so TearDown puts that state back before the base fixture takes
// its turn.
struct MESysTreeTest : CompUnitsTest {
  std::unique_ptr<p3test::HooksScope<TK_QzMESysTreeHooks>> sysTreeHooks;
  void SetUp() override {
    CompUnitsTest::SetUp();
    N_RegisterFontClasses();
    // Built from the setter and the hooks current at set-up, before any test body can call
    // N_InstallMEServices, and held until TearDown.
    sysTreeHooks =
        std::make_unique<p3test::HooksScope<TK_QzMESysTreeHooks>>(K_SetQzMESysTreeHooks, K_QzMESysTreeHooks());
  }
  void TearDown() override {
    sysTreeHooks.reset();
    // Both globals point at nodes inside a test's archive; clearing them keeps the next test from
    // starting with this one's nodes.
    N_DefObjectsDir = nullptr;
    N_GlobUserParams = nullptr;
    N_FreeDefContAttrs();
    CompUnitsTest::TearDown();
  }
  TN_UDBase* NewArchive(const char* name) {
    auto* a = new TN_UDBase;
    a->ObjName = name;
    root->AddOneChildV(a);
    return a;
  }
  static TN_UDBase* At(TN_UDBase* r, const char* path) { return N_GetUObjByPath(r, path); }
};

TEST_F(MESysTreeTest, NewArchiveGetsTheWholeSubTree) {
  TN_UDBase* a = NewArchive("A");
  N_CreateMESysTree(a);
  ASSERT_EQ(a->DirLength(), 1);
  TN_UDBase* def = At(a, "ME\\Sys\\Def");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(N_DefObjectsDir, def);
  EXPECT_NE(At(a, "ME\\Sys\\Tmp"), nullptr);
  auto* font = dynamic_cast<TN_UDLogFont*>(At(a, "ME\\Sys\\Def\\DefFont"));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->Font()->FaceName.Str(), "Arial");
  EXPECT_EQ(font->Font()->Style, 0);
  EXPECT_EQ(float(font->Font()->Size), 16.0f);
  EXPECT_NE(dynamic_cast<TN_UDNFont*>(At(a, "ME\\Sys\\Def\\DefNFont")), nullptr);
  auto* lines = dynamic_cast<TK_UDRArray*>(At(a, "ME\\Sys\\Def\\DefSysLines"));
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->CI(), 180);
  EXPECT_EQ(lines->ALength(), 1);
  EXPECT_EQ(lines->R->ElemType().TypeCode, K_GetSPLTypeCode("TN_SysLineAttr").TypeCode);
  EXPECT_EQ(lines->R->ElemSize, int32_t(sizeof(TN_LineAttr)));  // what the map layers read it as
  TN_UDBase* params = At(a, "ME\\Sys\\GlobUserParams");
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->CI(), 16);
  EXPECT_EQ(N_GlobUserParams, params);
  // The lengths are asserted first because element 0 of both arrays is read next; the fill colour
  // tells the two defaults apart, -1 being only in the second.
  ASSERT_EQ(TK_RArray::ALength(N_DefContAttrs()), 1);
  ASSERT_EQ(TK_RArray::ALength(N_DefContAttrs2()), 1);
  EXPECT_NE(static_cast<TN_ContAttr*>(N_DefContAttrs()->ElemPtr(0))->FillColor, -1);
  EXPECT_EQ(static_cast<TN_ContAttr*>(N_DefContAttrs2()->ElemPtr(0))->FillColor, -1);

  // A second run adds nothing.
  const int32_t counts[] = {a->DirLength(), At(a, "ME")->DirLength(), At(a, "ME\\Sys")->DirLength(), def->DirLength()};
  N_CreateMESysTree(a);
  // Counted at four levels, so a duplicate made at any of them shows. Def holds the font, the
  // NFont and the line attributes; Sys holds Def, Tmp and GlobUserParams.
  const int32_t again[] = {a->DirLength(), At(a, "ME")->DirLength(), At(a, "ME\\Sys")->DirLength(), def->DirLength()};
  EXPECT_TRUE(std::equal(std::begin(counts), std::end(counts), std::begin(again)));
  EXPECT_EQ(def->DirLength(), 3);
  EXPECT_EQ(At(a, "ME\\Sys")->DirLength(), 3);
}

TEST_F(MESysTreeTest, PartsAlreadyThereAreKept) {
  struct Row {
    const char* what;
    const char* folders;  // path made before the run
  } rows[] = {{"short names", "ME\\Sys\\Def"}, {"long names", "MapEditor\\System\\DefObjects"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TN_UDBase* a = NewArchive(r.what);
    TN_UDBase* f = a;
    std::string path = r.folders;
    // Makes one nested folder per path part. For "ME\Sys\Def" (10 characters) b is 0, 3 and 7, the
    // last part ends at e = 10, and b = 11 stops the loop. f is then the innermost folder.
    for (size_t b = 0, e; b <= path.size(); b = e + 1) {
      e = path.find('\\', b);
      if (e == std::string::npos) e = path.size();
      auto* c = new TN_UDBase;
      c->ObjName = path.substr(b, e - b);
      f->AddOneChildV(c);
      f = c;
    }
    // Face and size differ from the Arial 16 a new archive gets, so a replaced or reset font would
    // fail the checks below.
    TN_UDLogFont* mine = N_CreateUDLogFont("DefFont", "Courier", 1, 9);
    f->AddOneChildV(mine);
    N_CreateMESysTree(a);
    EXPECT_EQ(a->DirLength(), 1) << "no second editor folder";
    EXPECT_EQ(N_DefObjectsDir, f);
    EXPECT_EQ(N_GetUObjByName(f, "DefFont"), mine);
    EXPECT_EQ(mine->Font()->FaceName.Str(), "Courier");
    EXPECT_EQ(float(mine->Font()->Size), 9.0f);
    EXPECT_EQ(f->DirLength(), 3);  // the two missing ones appended
    EXPECT_EQ(f->DirChild(0), mine);
  }
}

TEST_F(MESysTreeTest, InstalledAsTheAtlasArchivesSubTreeMaker) {
  N_InstallMEServices();
  TN_UDBase* a = NewArchive("Atlas");
  // What the atlas archive's after-load processing calls (K_TIBLOAfterLoad).
  ASSERT_TRUE(K_QzMESysTreeHooks().MakeSysTree);
  // Called through the hook rather than directly, so the test fails if the installation did not
  // set it.
  K_QzMESysTreeHooks().MakeSysTree(a);
  EXPECT_NE(At(a, "ME\\Sys\\Def\\DefFont"), nullptr);
  EXPECT_EQ(N_DefObjectsDir, At(a, "ME\\Sys\\Def"));
  N_CreateMESysTree(nullptr);  // nothing for no archive
}

}  // namespace
