// A component with CBFlags1 bit 0 inside a run: it runs in a context of its
// own, its output goes to the clipboard and is pasted into the main Word
// document, by the Word macro when the main context uses the macros, by
// automation otherwise (Word 8 and later versions), through the recording
// fake of the document interface.
#include <gtest/gtest.h>

#include "atlas/hooks.h"
#include "comp/comp_init.h"
#include "comp/component_base.h"
#include "comp/user_params.h"
#include "draw/array_utils.h"
#include "draw/context.h"
#include "draw/word_export.h"
#include "draw/word_fixture.h"
#include "compiled_units.h"
#include "hooks_scope.h"
#include "spl/script_files.h"
#include "spl_units.h"
#include "tree/startup.h"

namespace {

struct CompWordTest : p3test::WordTest {
  TN_UDBase* root = nullptr;
  std::optional<p3test::HooksScope<TN_CompHooks>> compHooks;
  std::optional<p3test::HooksScope<TN_LayerCoordsHooks>> coordHooks;
  std::optional<p3test::HooksScope<TK_QzCompUserParsHooks>> upHooks;
  std::optional<p3test::HooksScope<TK_QzWordDocHooks>> wordDocHooks;
  static void SetUpTestSuite() {
    K_AUDTreeInit();
    K_ASPLInit();
  }
  void SetUp() override {
    WordTest::SetUp();
    TN_UDBase* spl = p3test::NewRootWithSPL(root);
    root->RefCounter = 1;
    ASSERT_TRUE(p3test::LoadCompiledUnits(
        spl, p3test::DataUnitFiles({"K_SysTypes.spl", "N_DrawTypes.spl", "N_Types.spl"}, true)));
    K_RegRAInitFunc("TN_ExpParams", &N_InitExpParamsElems);
    compHooks.emplace(N_SetCompHooks, N_CompHooks());
    coordHooks.emplace(N_SetLayerCoordsHooks, N_LayerCoordsHooks());
    upHooks.emplace(K_SetQzCompUserParsHooks, K_QzCompUserParsHooks());
    wordDocHooks.emplace(K_SetQzWordDocHooks, K_QzWordDocHooks());
    N_InstallCompHooks();
  }
  void TearDown() override {
    wordDocHooks.reset();
    upHooks.reset();
    coordHooks.reset();
    compHooks.reset();
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(root);
    WordTest::TearDown();
  }
};

TEST_F(CompWordTest, PastesIntoTheMainDocumentOnBothPaths) {
  struct Row {
    uint8_t wordFlags;
    int32_t version;
    std::vector<std::string> calls;  // the calls on the main document or Word after the run
  };
  const Row rows[] = {
      {N_wfVBA, 9, {"Word.Run N_AddClipboardToMainDoc"}},
      {0, 8, {"Main.ViewType 3", "Main.InsertAfter \r", "Main.Select 10", "Main.PasteSpecial 0 0"}},
      {0, 10, {"Main.PasteSpecial 0 0"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.version);
    auto* top = new TN_UDCompBase;
    top->ObjName = p3::HString("Top");
    top->SetDefParams();
    auto* k = new TN_UDCompBase;
    k->ObjName = p3::HString("ToWord");
    k->SetDefParams();
    top->AddOneChild(k);
    k->GetStaticParams()->CCompBase.CBFlags1 = N_cbfWordDoc;
    N_CreateExpParams(k);
    k->GetExpParams(nullptr)->EPMode = 1;  // the clipboard
    TN_GlobCont G;
    G.StartWordServer();
    auto doc = fake.Word->NewDoc("Main", "main text");
    G.GCWordDoc = doc;
    G.GCWordFlags = r.wordFlags;
    G.GCWordVersion = r.version;
    G.GCWordMacros.Clear();
    fake.Log.Calls.clear();
    top->GCont = &G;
    TN_UDCompBase::InitSubTreeRunTime(top, 0);
    top->CRunFlags = 1;
    TN_UDCompBase::ExecSubTree(top);
    TN_UDCompBase::ClearSubTreeRunTime(top);
    std::vector<std::string> got;
    for (const std::string& c : fake.Log.Calls)
      if (c.rfind("Main.", 0) == 0 || c.rfind("Word.Run", 0) == 0) got.push_back(c);
    EXPECT_EQ(got, r.calls);
    EXPECT_EQ(k->GCont, &G);  // the component's context is the main one again
    G.GCWordDoc = {};
    G.GCWordServer = {};
    top->RefCounter = 1;
    TN_UDBase::ReleaseRef(top);
  }
}

}  // namespace
