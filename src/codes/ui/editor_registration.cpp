// Registrations of the code-space editors, step by step of K_ACSInit, with
// the archive action frame's openers of the three editors.
#include "codes/ui/editor_registration.h"

#include "codes/hooks.h"
#include "codes/registration.h"
#include "codes/ui/block_forms.h"
#include "codes/ui/correspondence_editor.h"
#include "codes/ui/dimension_editor.h"
#include "codes/ui/extended_block_form.h"
#include "codes/ui/item_editor.h"
#include "codes/ui/relation_forms.h"
#include "codes/ui/subdimension_editors.h"
#include "codes/ui/space_editor.h"
#include "codes/ui/subspace_editor.h"
#include "codes/ui/projection_editor.h"
#include "forms/ui/archive_actions_frame.h"
#include "tree/record_lists.h"

namespace {
// Binds the code-space editors to the names they are opened by: edit functions to type names, and
// openers to the actions of the archive frame. K_InstallCodeEditorsUi puts K_RegisterCSEditors
// into the editors hook, and the start-up then calls it once per step, each step adding its own
// group. The openers start from a widget instead of an object, so they pass null as the object and
// an empty callback. The widget becomes the owner window if it is a TN_BaseForm; otherwise the
// cast gives null and the editor opens without an owner.
TN_BaseForm* OwnerOf(QWidget* w) { return qobject_cast<TN_BaseForm*>(w); }
}  // namespace

void K_RegisterCSEditors(int step) {
  // A step with no editors of its own falls to the default and registers nothing, so the caller
  // need not know which steps matter here.
  switch (step) {
    case K_acsDimensionEditors:
      K_RegRAEditFunc("TK_UDCDim", &K_EditUDCDimFunc);
      K_RegRAEditFunc("TK_UDCDCor", &K_EditUDCDCorFunc);
      // With a null object K_EditCDim shows what its object list offers; true opens the window
      // modeless.
      K_SetArchActsOpener("EditUDCDim", [](QWidget* w) { K_EditCDim(nullptr, OwnerOf(w), true, {}); });
      K_SetArchActsOpener("EditUDCDCor", [](QWidget* w) { K_EditUDCDCor(nullptr, OwnerOf(w), true, {}); });
      // the relation editors: the object's here, the bare array's in step 5
      K_RegRAEditFunc("TK_UDCDRel", &K_EditUDCDRelFunc);
      K_SetArchActsOpener("EditUDCDRel", [](QWidget* w) { K_EditUDCDRel(nullptr, OwnerOf(w), true, {}); });
      break;
    case K_acsItemEditors:
      K_RegisterCDItemEditors();
      break;
    case K_acsOtherEditors:
      // the data-block editor first; the "arrayof " names of the block types
      // come once the SPL units are loaded (K_RegisterCSDBlockEditFuncs)
      K_RegRAEditFunc("TK_UDCSDBlock", &K_EditUDCSDBlockFunc);
      K_SetArchActsOpener("EditUDCSDBlock", [](QWidget* w) { K_EditUDCSDBlock(nullptr, OwnerOf(w), true, {}); });
      K_RegRAEditFunc("TK_UDDCSpace", &K_EditUDDCSpaceFunc);
      K_SetArchActsOpener("EditCodeSpace", [](QWidget* w) { K_EditDCSpace(nullptr, OwnerOf(w), false, {}); });
      K_RegRAEditFunc("arrayof TK_CSDim", &K_EditCSDimRArrayFunc);
      K_RegRAEditFunc("arrayof TK_CDRel", &K_EditCDRelRArrayFunc);
      K_RegRAEditFunc("TK_UDDCSSpace", &K_EditUDDCSSpaceFunc);
      K_SetArchActsOpener("EditCodeSubSpace", [](QWidget* w) { K_EditDCSSpace(nullptr, OwnerOf(w), {}); });
      K_SetArchActsOpener("EditCodeSpaceProjection",
                          [](QWidget* w) { K_EditDCSProjection(nullptr, OwnerOf(w), {}); });
      K_RegRAEditFunc("TK_UDERDBlock", &K_EditUDERDBlockFunc);
      K_SetArchActsOpener("EditUDERDBlock", [](QWidget* w) { K_EditUDERDBlock(nullptr, OwnerOf(w), true, {}); });
      K_RegRAEditFunc("TK_UDCSDim", &K_EditUDCSDimFunc);
      K_SetArchActsOpener("EditUDCSDim", [](QWidget* w) { K_EditUDCSDim(nullptr, OwnerOf(w), true, {}); });
      break;
    default:
      break;
  }
}

void K_InstallCodeEditorsUi() {
  // The hooks are read, changed in one member and written back, so the other members keep what was
  // set before.
  TK_ACSEditorsHooks h = K_ACSEditorsHooks();
  h.RegisterStep = &K_RegisterCSEditors;
  K_SetACSEditorsHooks(h);
  // Called after the hook is in place, so whatever it runs through the hook already finds
  // K_RegisterCSEditors.
  K_ACSWindowPhase();
}
