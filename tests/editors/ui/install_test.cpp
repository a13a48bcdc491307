// The window part's registrations: after N_AVRInit with the hook installed
// the grid finds the value, colour and 2D cell editors and the two edit
// functions by name; the object menu's "Edit Params" of a coordinates
// object gets the vector layer editor.
#include <gtest/gtest.h>

#include <QApplication>

#include "draw/hooks.h"
#include "editor_forms_fixture.h"
#include "editors/hooks.h"
#include "editors/ui/color_editing.h"
#include "editors/ui/matrix_editor.h"
#include "editors/ui/params_dialog.h"
#include "editors/ui/value_editors.h"
#include "geo/layer_init.h"
#include "hooks_scope.h"

using namespace edtest;

TEST_F(EditorFormsTest, StartUpRegistersTheEditorsByName) {
  K_ClearRAFVERegistries();
  K_ClearRAEditFuncs();
  p3test::HooksScope keepRegistration(N_SetAVREditorsHooks, N_AVREditorsHooks());
  p3test::HooksScope keepCloseMode(N_SetWordCloseModeHooks, N_WordCloseModeHooks());
  N_InstallEditorsUi();
  N_AVRInit();
  const struct {
    const char* name;
    const char* cls;
  } editors[] = {{"NRAFColorVEditor", "TN_RAFColorVEditor"}, {"NPointVEditor", "TN_RAFPointVEditor"},
                 {"NRectVEditor", "TN_RAFRectVEditor"},      {"NScalVEditor", "TN_RAFScalVEditor"},
                 {"NRAFRAEd2DEditor", "TN_RAFRAEd2DEditor"}};
  for (const auto& e : editors) {
    ASSERT_TRUE(K_IsRAFEditorRegistered(e.name)) << e.name;
    TK_RAFEditor* obj = K_CreateRAFEditor(e.name);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->ClassName, e.cls);
    delete obj;
    EXPECT_EQ(K_CreateRAFViewer(e.name), nullptr) << e.name;  // editors only
  }
  for (const char* f : {"N_RAEditForm", "N_RAEdit2DForm"}) {
    const int32_t i = K_FindRAEditFunc(f);
    ASSERT_GE(i, 0) << f;
    EXPECT_NE(K_RAEditContextExt(*K_GetRAEditFuncCont(i)), nullptr) << f;
  }
  // the Word export asks its close mode through the dialog
  using AskFn = int32_t (*)(const p3::TStringList&);
  const AskFn* ask = N_WordCloseModeHooks().AskCloseMode.target<AskFn>();
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(*ask, &N_AskWordCloseMode);
  N_FreeGeoLayer();
}

TEST_F(EditorFormsTest, StartUpGivesCoordinatesObjectsTheVectorEditor) {
  p3test::HooksScope keepUObj(N_SetUObjHooks, TN_UObjHooks{});
  p3test::HooksScope keepRegistration(N_SetAVREditorsHooks, N_AVREditorsHooks());
  p3test::HooksScope keepCloseMode(N_SetWordCloseModeHooks, N_WordCloseModeHooks());
  ASSERT_FALSE(N_UObjHooks().ShowCObjVectEditor);
  N_InstallEditorsUi();
  ASSERT_TRUE(N_UObjHooks().ShowCObjVectEditor);
  // without a coordinates object nothing opens
  const size_t before = QApplication::topLevelWidgets().size();
  N_UObjHooks().ShowCObjVectEditor(nullptr, nullptr);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}
