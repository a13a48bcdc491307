// The drawing side's registration: step 1 resets the default picture-file
// parameters, step 8 sets the canvases' default pixel
// format, step 9 registers the font and text classes, step 11 the element
// initialisers, step 14 the map-layer classes, step 15 makes the map
// editor's global objects once; steps 2, 3, 4, 5, 16, 24 and 27 run the window
// part's hook in that order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/picture_files.h"
#include "draw/array_utils.h"
#include "draw/canvas.h"
#include "draw/font_objects.h"
#include "draw/map_editor_state.h"
#include "draw/output_params.h"
#include "editors/hooks.h"
#include "editors/registration.h"
#include "forms/frame_descriptions.h"
#include "atlas/hooks.h"
#include "geo/layer_init.h"
#include "heap_leak_check.h"
#include "hooks_scope.h"
#include "raster/base_actions.h"
#include "tree/objects.h"
#include "tree/record_array.h"
#include "tree/startup.h"

struct AVRInitTest : HeapLeakCheck {
  static void SetUpTestSuite() { K_AUDTreeInit(); }
  void TearDown() override {
    N_FreeMEGlobals();
    N_FreeGeoLayer();  // the geometry layer's work arrays (step 13)
    K_ClearRAFormDescrs();  // the frame descriptions of steps 10 and 17
    HeapLeakCheck::TearDown();
  }
};

TEST_F(AVRInitTest, CreatesTheMapEditorGlobalsOnce) {
  ASSERT_EQ(N_MEGlobObj, nullptr);
  N_AVRInit();
  ASSERT_NE(N_StateString, nullptr);
  ASSERT_NE(N_MEGlobObj, nullptr);
  TN_MEGlobObj* g = N_MEGlobObj;
  g->ModalResult = 5;
  N_AVRInit();
  EXPECT_EQ(N_MEGlobObj, g);
  EXPECT_EQ(N_MEGlobObj->ModalResult, 5);
}

TEST_F(AVRInitTest, DefaultPictureFileParameters) {
  N_DefImageFilePar.IFPFormat = 3;
  N_DefImageFilePar.IFPJPEGQuality = 10;
  N_DefImageFilePar.IFPTranspColor = 5;
  N_AVRInit();
  EXPECT_EQ(N_DefImageFilePar.IFPFormat, 0);
  EXPECT_EQ(N_DefImageFilePar.IFPJPEGQuality, 80);
  EXPECT_EQ(N_DefImageFilePar.IFPTranspColor, -1);
}

// Step 21 runs after step 1: the default export parameters carry the
// picture-file defaults just reset, whatever either held before.
TEST_F(AVRInitTest, DefaultExportParametersTakeThePictureDefaults) {
  N_DefImageFilePar.IFPJPEGQuality = 10;
  N_DefImageFilePar.IFPFormat = 2;
  N_DefExpParams.EPImage.IFPJPEGQuality = 55;
  N_DefExpParams.EPImage.IFPSizePix[0] = 640;
  N_DefExpParams.EPImage.IFPPixRect[2] = 9;
  N_AVRInit();
  const TN_ImageFileParRec& im = N_DefExpParams.EPImage;
  EXPECT_EQ(im.IFPFormat, 0);
  EXPECT_EQ(im.IFPPixFmt, 0);
  EXPECT_EQ(im.IFPJPEGQuality, 80);
  EXPECT_EQ(im.IFPTranspColor, -1);
  EXPECT_EQ(im.IFPSizePix[0], 0);
  EXPECT_EQ(im.IFPPixRect[2], 0);
  EXPECT_EQ(im.IFPExpFlags, 0);
  EXPECT_EQ(N_DefExpParams.EPMode, 0);
  EXPECT_TRUE(N_DefExpParams.EPFileName.Empty());
}

TEST_F(AVRInitTest, RegistersTheMapLayerClasses) {
  N_AVRInit();
  const struct {
    int code;
    const char* tag;
    const char* cls;
  } classes[] = {{19, "UCObjRefs", "TN_UCObjRefs"},
                 {21, "UDPoints", "TN_UDPoints"},
                 {27, "UDBaseLib", "TN_UDBaseLib"},
                 {28, "UDOwnFont", "TN_UDOwnFont"}};
  for (const auto& c : classes) {
    EXPECT_EQ(K_GetUDClassIndByTag(c.tag), c.code) << c.tag;
    TN_UDBase* obj = K_CreateUDByClassCode(c.code);
    ASSERT_NE(obj, nullptr) << c.tag;
    EXPECT_EQ(obj->CI(), c.code);
    EXPECT_STREQ(obj->ClassName(), c.cls);
    obj->RefCounter = 1;
    TN_UDBase::ReleaseRef(obj, nullptr);
  }
}

TEST_F(AVRInitTest, NewCanvasesAreThirtyTwoBitsAfterStartUp) {
  const uint8_t prev = N_DefPixFmt;
  N_DefPixFmt = pf24bit;
  N_AVRInit();
  EXPECT_EQ(N_DefPixFmt, 7);
  N_DefPixFmt = prev;
}

TEST_F(AVRInitTest, RegistersTheElementInitialisers) {
  N_AVRInit();
  EXPECT_EQ(K_FindRAInitFunc("TN_NFont"), &N_InitNFontElems);
  EXPECT_EQ(K_FindRAInitFunc("tn_contattr"), &N_InitContAttrElems);
  EXPECT_EQ(K_FindRAInitFunc("TN_ExpParams"), &N_InitExpParamsElems);
}

TEST_F(AVRInitTest, FillsTheRasterFrameActionClasses) {
  for (auto& c : N_RFAClassRefs) c = {};
  N_AVRInit();
  for (int i = 0; i < N_RFANumClasses; ++i) {
    // 63 is the window part's; step 6 fills the vector editing classes.
    const bool vectEdit = i == 10 || i == 13 || (i >= 16 && i <= 19) || (i >= 21 && i <= 24) || (i >= 27 && i <= 30) ||
                          i == 37 || (i >= 33 && i <= 35) || i == 38 || i == 39 || i == 50;
    const bool filled = (i >= 4 && i <= 7) || i == 14 || i == 60 || i == 61 || (i >= 65 && i <= 67) || vectEdit;
    EXPECT_EQ(bool(N_RFAClassRefs[i]), filled) << i;
  }
  TN_SGBase G(nullptr);
  const std::pair<int, const char*> names[] = {{4, "ShowCoords"}, {5, "MouseAction"}, {6, "ZoomUCoords"},
                                               {7, "GetPoint"},   {14, "ShowUserInfo"}, {60, "MoveComps"},
                                               {61, "MarkComps"}, {65, "RubberRect"}, {66, "RubberSegm"},
                                               {67, "EditComps"}, {10, "DebAction1"}, {29, "DeleteLine"},
                                               {50, "SetShapeCoords"}};
  for (const auto& [ind, name] : names) EXPECT_EQ(G.SetAction(ind, 0, -1, 0)->ActName, name) << ind;
  for (auto& c : N_RFAClassRefs) c = {};
}

namespace {
std::vector<int> g_editorSteps;
void RecordEditorStep(int step) { g_editorSteps.push_back(step); }
}  // namespace

TEST_F(AVRInitTest, RunsTheWindowPartsStepsInOrder) {
  g_editorSteps.clear();
  const std::vector<int> order{2, 3, 4, 5, 16, 24, 27};
  {
    // after an earlier N_AVRInit: installing runs nothing, the window phase
    // runs the steps in order
    p3test::HooksScope steps(N_SetAVREditorsHooks, {&RecordEditorStep});
    EXPECT_TRUE(g_editorSteps.empty());
    N_AVRWindowPhase();
    EXPECT_EQ(g_editorSteps, order);
    g_editorSteps.clear();
    N_AVRInit();
    EXPECT_EQ(g_editorSteps, order);
  }
  g_editorSteps.clear();
  N_AVRInit();
  EXPECT_TRUE(g_editorSteps.empty());
}

// Step 28: the named action procedures; and every atlas archive loaded
// gets the map editor's system sub-tree.
TEST_F(AVRInitTest, ActionProceduresAndTheSystemSubTreeMaker) {
  p3test::HooksScope<TK_QzMESysTreeHooks> sysTree(K_SetQzMESysTreeHooks, TK_QzMESysTreeHooks{});
  N_AVRInit();
  EXPECT_TRUE(K_QzMESysTreeHooks().MakeSysTree);
  int32_t count = 0;
  for (const char* name :
       {"ULinesAction1", "ULinesAction2", "SnapULines", "CreateUDPoints", "CreateULines", "ContCenterPoints",
        "CObjAction", "ExportCObj", "ChangeMLUObj", "ConvCoords1", "NonLinConv1"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(N_FindActionProc(name), nullptr);
    ++count;
  }
  EXPECT_GE(N_ActionProcs->Count(), count);
  N_FreeActionProcs();
}

// Steps 10 and 17 register nineteen frame descriptions; a second start-up
// finds them there and adds no line.
TEST_F(AVRInitTest, StartingTwiceRegistersEachFrameDescriptionOnce) {
  N_AVRInit();
  const std::vector<std::string> once = K_RAFormDescrPairs();
  ASSERT_EQ(once.size(), 19u);
  EXPECT_EQ(once.front(), "TN_PointAttr1=TN_PointAttr1FormDescr");
  N_AVRInit();
  EXPECT_EQ(K_RAFormDescrPairs(), once);
  EXPECT_EQ(K_GetRAFormDescrName("TN_TaCell", ""), "TN_CellFormDescr");
}
