// The window part's registrations: after N_AVRInit with the hook installed
// the grid finds the value, colour and 2D cell editors and the two edit
// functions by name; the object menu's map-editor commands and the
// record-array editor of the launch routines are filled; "Edit Params" of a
// coordinates object gets the vector layer editor.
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
#include "draw/map_editor_state.h"
#include "forms/ui/text_editors.h"
#include <QCoreApplication>
#include "raster/hooks.h"
#include "raster/ui/launch_routines.h"
#include "forms/dialog_routines.h"
#include "forms/hooks.h"

using namespace edtest;

TEST_F(EditorFormsTest, StartUpRegistersTheEditorsByName) {
  K_ClearRAFVERegistries();
  K_ClearRAEditFuncs();
  p3test::HooksScope keepRegistration(N_SetAVREditorsHooks, N_AVREditorsHooks());
  p3test::HooksScope keepCloseMode(N_SetWordCloseModeHooks, N_WordCloseModeHooks());
  p3test::HooksScope keepMenu(N_SetUObjHooks, N_UObjHooks());
  p3test::HooksScope keepRAEdit(N_SetRAEditFormHooks, N_RAEditFormHooks());
  p3test::HooksScope keepSys(N_SetSysActionHooks, N_SysActionHooks());
  p3test::HooksScope keepWindows(N_SetActionWindowHooks, N_ActionWindowHooks());
  p3test::HooksScope keepHelp(N_SetHelpHooks, N_HelpHooks());
  N_InstallEditorsUi();
  N_AVRInit();
  const struct {
    const char* name;
    const char* cls;
  } editors[] = {{"NRAFColorVEditor", "TN_RAFColorVEditor"}, {"NPointVEditor", "TN_RAFPointVEditor"},
                 {"NRectVEditor", "TN_RAFRectVEditor"},      {"NScalVEditor", "TN_RAFScalVEditor"},
                 {"NRAFRAEd2DEditor", "TN_RAFRAEd2DEditor"}, {"NRAFontEditor", "TN_RAFRAFontEditor"},
                 {"NWinFontEditor", "TN_RAFWinFontEditor"},  {"NWinNFontEditor", "TN_RAFWinNFontEditor"},
                 {"NMLCoordsEditor", "TN_RAFMLCoordsEditor"}};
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
  // the field editors of step 3
  for (const char* name : {"NRAFRAEditEditor", "NRAFUDRefEditor", "NRAFMSRectEditor"})
    EXPECT_TRUE(K_IsRAFEditorRegistered(name)) << name;
  // the grid's help items reach the help window
  EXPECT_TRUE(N_HelpTopicsAvailable());
  // the Word export asks its close mode through the dialog
  using AskFn = int32_t (*)(const p3::TStringList&);
  const AskFn* ask = N_WordCloseModeHooks().AskCloseMode.target<AskFn>();
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(*ask, &N_AskWordCloseMode);
  // The object menu reaches the launch routines; the record-array editor
  // opener and the action procedures' raster windows are filled.
  const TN_UObjHooks& menu = N_UObjHooks();
  EXPECT_TRUE(menu.ViewUObjInRastForm && menu.RunCompAndShowResult && menu.ShowUObjInfo && menu.ShowUObjSysInfo &&
              menu.ShowUObjAsText && menu.EditUObjAsText && menu.EditUDRArrayInRAEditForm &&
              menu.ReloadArchSection && menu.EditArchSectionParams && menu.ShowPlainText);
  using ReloadFn = bool (*)(TN_UDBase*);
  const ReloadFn* reload = menu.ReloadArchSection.target<ReloadFn>();
  ASSERT_NE(reload, nullptr);
  EXPECT_EQ(*reload, &N_ReloadArchSection);
  EXPECT_TRUE(N_RAEditFormHooks().CreateRAEditForm);
  EXPECT_TRUE(N_SysActionHooks().ViewUObjInRastForm);
  EXPECT_TRUE(N_ActionWindowHooks().ViewCObjLayer);
  // "Edit Fields": the object's text in the kept info window, which applies
  // it back into the object.
  auto* obj = new TN_UDBase;
  obj->ObjName = "MenuObj";
  obj->RefCounter = 1;
  menu.EditUObjAsText(obj, nullptr, false);
  TN_PlainEditorForm* info = N_MEForms.InfoForm;
  ASSERT_NE(info, nullptr);
  EXPECT_NE(info->Text().find("MenuObj"), std::string::npos);
  EXPECT_EQ(N_MEGlobObj->EditedUObj, obj);
  EXPECT_TRUE(info->ApplyProc);
  info->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(N_MEForms.InfoForm, nullptr);
  N_MEGlobObj->EditedUObj = nullptr;
  TN_UDBase::ReleaseRef(obj);
  N_FreeGeoLayer();
}

TEST_F(EditorFormsTest, StartUpGivesCoordinatesObjectsTheVectorEditor) {
  p3test::HooksScope keepUObj(N_SetUObjHooks, TN_UObjHooks{});
  p3test::HooksScope keepRegistration(N_SetAVREditorsHooks, N_AVREditorsHooks());
  p3test::HooksScope keepCloseMode(N_SetWordCloseModeHooks, N_WordCloseModeHooks());
  ASSERT_FALSE(N_UObjHooks().ShowCObjVectEditor);
  N_InstallEditorsUi();
  ASSERT_TRUE(N_UObjHooks().ShowCObjVectEditor);
  // the menu's first special edit of the drawing side's objects (without
  // it "Edit CObj Coords" and the font items are never offered)
  for (TN_UObjSpecialEdit k : {N_seCObjLayer, N_seMapLayer, N_seLogFont, N_seNFont})
    EXPECT_TRUE(N_UObjHooks().SpecialEdit[k]) << k;
  // without a coordinates object (or with an object of another class)
  // nothing opens
  const size_t before = QApplication::topLevelWidgets().size();
  N_UObjHooks().ShowCObjVectEditor(nullptr, nullptr);
  TN_UDBase* other = new TN_UDBase;
  for (TN_UObjSpecialEdit k : {N_seCObjLayer, N_seMapLayer, N_seLogFont, N_seNFont})
    N_UObjHooks().SpecialEdit[k](other, nullptr);
  TN_UDBase::ReleaseRef(other);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}
