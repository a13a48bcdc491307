// The window part's registration steps of N_AVRInit.
#include "editors/ui/install.h"

#include <memory>

#include "draw/gui/gui_install.h"
#include "draw/hooks.h"
#include "editors/hooks.h"
#include "editors/ui/color_editing.h"
#include "editors/ui/matrix_editor.h"
#include "editors/ui/params_dialog.h"
#include "editors/ui/object_selector.h"
#include "editors/ui/record_array_form.h"
#include "editors/ui/tree_editor.h"
#include "editors/ui/value_editors.h"
#include "forms/cell_viewers.h"
#include "forms/ui/record_editor.h"
#include "forms/ui/tree_select.h"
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

}  // namespace

void N_RegisterAVREditors(int Step) {
  switch (Step) {
    case 2:
      N_RegRasterUiRFAClasses(2);
      break;
    case 4:
      K_RegRAEditFuncWithCont("N_RAEditForm", &N_RAEditFormEditFunc, EditContext());
      break;
    case 5:
      K_RegRAFEditorClass<TN_RAFColorVEditor>("NRAFColorVEditor", "TN_RAFColorVEditor");
      break;
    case 24:
      K_RegRAFEditorClass<TN_RAFPointVEditor>("NPointVEditor", "TN_RAFPointVEditor");
      K_RegRAFEditorClass<TN_RAFRectVEditor>("NRectVEditor", "TN_RAFRectVEditor");
      K_RegRAFEditorClass<TN_RAFScalVEditor>("NScalVEditor", "TN_RAFScalVEditor");
      break;
    case 27:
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
  auto registration = N_AVREditorsHooks();
  registration.RegisterStep = &N_RegisterAVREditors;
  N_SetAVREditorsHooks(registration);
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
  // "Edit Params" of a coordinates object: the vector layer editor on it.
  auto uobj = N_UObjHooks();
  uobj.ShowCObjVectEditor = [](TN_UDBase* AObj, TN_BaseForm* AOwner) {
    if (auto* c = dynamic_cast<TN_UCObjLayer*>(AObj)) N_ShowCObjVectEditor(c, AOwner);
  };
  N_SetUObjHooks(uobj);
  // The tree editor behind the archive actions' "Редактор БД ...".
  K_InstallTreeEditor();
}
