// The window part's registration steps of N_AVRInit.
#include "editors/ui/install.h"

#include <memory>

#include "comp/map_layer.h"
#include "draw/font_objects.h"
#include "draw/gui/gui_install.h"
#include "draw/context.h"
#include "draw/hooks.h"
#include "draw/map_editor_state.h"
#include "editors/hooks.h"
#include "editors/registration.h"
#include "editors/ui/color_editing.h"
#include "editors/ui/font_field_editors.h"
#include "editors/ui/help_window.h"
#include "editors/ui/map_layer_coords_editor.h"
#include "editors/ui/matrix_editor.h"
#include "editors/ui/params_dialog.h"
#include "editors/ui/object_selector.h"
#include "editors/ui/record_array_form.h"
#include "editors/ui/record_field_editors.h"
#include "editors/ui/tree_editor.h"
#include "editors/ui/value_editors.h"
#include "forms/cell_viewers.h"
#include "forms/ui/record_editor.h"
#include "forms/ui/text_editors.h"
#include "forms/ui/tree_select.h"
#include "raster/ui/frame_options_window.h"
#include "raster/ui/launch_routines.h"
#include "geo/coded_layer.h"
#include "raster/ui/raster_window.h"
#include "raster/ui/vector_editor_window.h"
#include "tree/type_codes.h"

namespace {

// The edit-function contexts of the two editor forms: the grid puts the
// frame the nested editor works for into them before each call.
std::shared_ptr<TK_RAEditContext> EditContext() {
  auto c = std::make_shared<TK_RAEditContext>();
  K_InitRAEditFuncCont(*c);
  return c;
}

// The object menu's map-editor commands and the record-array editor the
// map editor's launch routines open.
void InstallMapEditorLaunchers() {
  N_InstallLaunchRoutines();
  TN_RAEditFormHooks ra = N_RAEditFormHooks();
  ra.CreateRAEditForm = [](int32_t AArrayKind, void* ARAVar, const std::string& ATypeName, TN_BaseForm* AOwner,
                           TN_UDBase* AComp, TN_RAEditForm** AFormVar, const std::string& AFormDescrName,
                           std::function<bool(TK_RArray*, int32_t)> AOnApply) -> TN_BaseForm* {
    auto onApply = [AOnApply](TN_RAEditForm* AForm, int32_t AMode) {
      TK_RArray* ra = AForm && AForm->EditedRAVar ? *static_cast<TK_RArray**>(AForm->EditedRAVar) : nullptr;
      if (AOnApply) AOnApply(ra, AMode);
    };
    return N_PrepRAEditForm(uint8_t(AArrayKind), AFormVar, ARAVar, ATypeName, AFormDescrName, onApply, AComp,
                            AOwner);
  };
  N_SetRAEditFormHooks(ra);
  // The kept windows unless a new one is asked for.
  auto infoVar = [](bool ANew) { return ANew ? nullptr : &N_MEForms.InfoForm; };
  TN_UObjHooks h = N_UObjHooks();
  // "Execute Comp.": the component run as the root in the map editor's
  // drawing context, its messages on the object frame's status
  h.ExecuteComp = [](TN_UDBase* AObj, TN_BaseForm* AOwner, std::function<void(const std::string&)> AShowStr) {
    if (N_MEGlobObj && N_MEGlobObj->GCont) N_MEGlobObj->GCont->ExecuteRootComp(AObj, 0, nullptr, AOwner, AShowStr);
  };
  h.ViewUObjInRastForm = [](TN_UDBase* AObj, TN_BaseForm* AOwner, bool ANew) {
    N_ViewUObjInRastForm(AObj, ANew ? nullptr : &N_MEForms.RastForm, AOwner);
  };
  h.RunCompAndShowResult = [](TN_UDBase* AObj, TN_BaseForm* AOwner) { N_RunCompAndShowResult(AObj, AOwner, {}); };
  h.ShowUObjInfo = [infoVar](TN_UDBase* AObj, TN_BaseForm* AOwner, bool ANew) {
    N_ShowUObjInfo(AObj, infoVar(ANew), AOwner);
  };
  h.ShowUObjSysInfo = [infoVar](TN_UDBase* AObj, TN_BaseForm* AOwner, bool ANew) {
    N_ShowUObjSysInfo(AObj, infoVar(ANew), AOwner);
  };
  h.ShowUObjAsText = [infoVar](TN_UDBase* AObj, TN_BaseForm* AOwner, bool ANew) {
    N_ShowUObjAsText(AObj, infoVar(ANew), AOwner);
  };
  h.EditUObjAsText = [infoVar](TN_UDBase* AObj, TN_BaseForm* AOwner, bool ANew) {
    N_EditUObjAsText(AObj, infoVar(ANew), AOwner);
  };
  h.EditUDRArrayInRAEditForm = &N_EditUDRArrayInRAEditForm;
  h.ReloadArchSection = &N_ReloadArchSection;
  h.EditArchSectionParams = [](TN_UDBase* AObj, TN_BaseForm* AOwner) { N_EditArchSectionParams(AObj, AOwner); };
  h.ShowPlainText = [](const std::string& ACaption, const std::string& AText, TN_BaseForm* AOwner) {
    TN_PlainEditorForm* f = N_GetPlainEdForm(AOwner);
    f->SetText(AText);
    f->SetCaption(ACaption);
    f->show();
  };
  N_SetUObjHooks(h);
}

}  // namespace

void N_RegisterAVREditors(int Step) {
  switch (Step) {
    case N_avrConvertorActions:
      N_RegRasterUiRFAClasses(2);
      break;
    case N_avrFieldEditors:
      // The field editors as cell editors, then as cell viewers.
      N_RegisterFieldEditors();
      break;
    case N_avrRAEditForm:
      K_RegRAEditFuncWithCont("N_RAEditForm", &N_RAEditFormEditFunc, EditContext());
      break;
    case N_avrColorEditor:
      K_RegRAFEditorClass<TN_RAFColorVEditor>("NRAFColorVEditor", "TN_RAFColorVEditor");
      break;
    case N_avrFontEditors:
      // The font editors of the map editor's launch routines.
      K_RegRAFEditorClass<TN_RAFRAFontEditor>("NRAFontEditor", "TN_RAFRAFontEditor");
      K_RegRAFEditorClass<TN_RAFWinFontEditor>("NWinFontEditor", "TN_RAFWinFontEditor");
      K_RegRAFEditorClass<TN_RAFWinNFontEditor>("NWinNFontEditor", "TN_RAFWinNFontEditor");
      // A map layer's coordinates in the vector layer editor.
      K_RegRAFEditorClass<TN_RAFMLCoordsEditor>("NMLCoordsEditor", "TN_RAFMLCoordsEditor");
      break;
    case N_avrValueEditors:
      K_RegRAFEditorClass<TN_RAFPointVEditor>("NPointVEditor", "TN_RAFPointVEditor");
      K_RegRAFEditorClass<TN_RAFRectVEditor>("NRectVEditor", "TN_RAFRectVEditor");
      K_RegRAFEditorClass<TN_RAFScalVEditor>("NScalVEditor", "TN_RAFScalVEditor");
      break;
    case N_avrRAEd2DEditor:
      K_RegRAFEditorClass<TN_RAFRAEd2DEditor>("NRAFRAEd2DEditor", "TN_RAFRAEd2DEditor");
      K_RegRAEditFuncWithCont("N_RAEdit2DForm", &N_RAEdit2DFormEditFunc, EditContext());
      break;
    default:
      break;
  }
}

bool N_EditPathFlagsDlg(uint8_t& AFlags) {
  const TK_SPLDataType type = K_FindExtSPLTypeCode("TN_UObjPathFlags");
  if (type.TypeCode == K_UnknownTypeCode) return false;  // the drawing types' unit is not loaded
  uint8_t flags = AFlags;
  if (!K_EditRArrayByForm({}, {}, &flags, type, "Edit Path Flags")) return false;
  AFlags = flags;
  return true;
}

void N_InstallEditorsUi() {
  // The raster windows: the convertor window's raster window.
  N_InstallRasterUi();
  InstallMapEditorLaunchers();
  auto registration = N_AVREditorsHooks();
  registration.RegisterStep = &N_RegisterAVREditors;
  N_SetAVREditorsHooks(registration);
  N_AVRWindowPhase();
  auto closeMode = N_WordCloseModeHooks();
  closeMode.AskCloseMode = &N_AskWordCloseMode;
  N_SetWordCloseModeHooks(closeMode);
  // Shift in N_GetPathFlags opens the flags' record editor.
  auto pathFlags = N_PathFlagsHooks();
  pathFlags.EditFlags = &N_EditPathFlagsDlg;
  N_SetPathFlagsHooks(pathFlags);
  // New canvases on the raster device, pictures through Qt.
  N_InstallDrawGuiOutputs();
  // N_SelectUObjByDialog: the shared object selection dialog.
  auto select = N_SelectUObjHooks();
  select.SelectUObj = [](TN_UDBase* Root, const std::string& StartPath, const std::string& Caption) {
    return K_SelectUDB(Root, StartPath, nullptr, {}, false, false, Caption);
  };
  N_SetSelectUObjHooks(select);
  // The common object frame and menu on the menu form.
  N_InstallUObjMenu();
  // "Edit ... " of a coordinates object: the vector layer editor on it.
  auto uobj = N_UObjHooks();
  uobj.ShowCObjVectEditor = [](TN_UDBase* AObj, TN_BaseForm* AOwner) {
    if (auto* c = dynamic_cast<TN_UCObjLayer*>(AObj)) N_ShowCObjVectEditor(c, AOwner);
  };
  // The first special edit of the drawing side's objects: a coordinates
  // layer and a map layer in the vector layer editor, the two font objects
  // in the font dialog.
  uobj.SpecialEdit[N_seCObjLayer] = uobj.ShowCObjVectEditor;
  uobj.SpecialEdit[N_seMapLayer] = [](TN_UDBase* AObj, TN_BaseForm* AOwner) {
    if (auto* m = dynamic_cast<TN_UDMapLayer*>(AObj)) N_ShowMapLayerVectEditor(m, AOwner);
  };
  uobj.SpecialEdit[N_seLogFont] = [](TN_UDBase* AObj, TN_BaseForm* AOwner) { N_EditUDLogFontDlg(AObj, AOwner); };
  uobj.SpecialEdit[N_seNFont] = [](TN_UDBase* AObj, TN_BaseForm* AOwner) {
    auto* f = dynamic_cast<TN_UDNFont*>(AObj);
    if (f && f->R && f->R->ALength() > 0) N_EditNFontDlg(static_cast<TN_NFont*>(f->R->ElemPtr(0)), AOwner);
  };
  N_SetUObjHooks(uobj);
  // The tree editor behind the archive actions' "Редактор БД ...".
  K_InstallTreeEditor();
  // The raster frame options window's background colour: the colour view.
  auto rfOptions = N_RFOptionsHooks();
  rfOptions.CreateColorView = [](QWidget* AParent) -> QWidget* { return new TN_ColorViewFrame(AParent); };
  rfOptions.GetColor = [](QWidget* AView) {
    auto* V = qobject_cast<TN_ColorViewFrame*>(AView);
    return V ? V->Color : -1;
  };
  rfOptions.SetColor = [](QWidget* AView, int32_t AColor) {
    if (auto* V = qobject_cast<TN_ColorViewFrame*>(AView)) V->SetColor(AColor);
  };
  N_SetRFOptionsHooks(rfOptions);
  // The help window behind the help items of the grid and the components.
  N_InstallHelpWindow();
}
