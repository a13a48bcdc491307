// The object menu hooks filled with the program's editors: which command
// opens which editor for the menu's object.
#include "app/ui/object_menu_editors.h"

#include "base/text_buffer.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "codes/dimension_classes.h"
#include "codes/ui/block_forms.h"
#include "codes/ui/correspondence_editor.h"
#include "codes/ui/dimension_editor.h"
#include "codes/ui/projection_editor.h"
#include "codes/ui/space_editor.h"
#include "codes/ui/subdimension_editors.h"
#include "codes/ui/subspace_editor.h"
#include "codes/ui/vector_editors.h"
#include "editors/hooks.h"
#include "editors/ui/tree_editor.h"
#include "forms/ui/record_editor.h"
#include "forms/ui/text_editors.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_lists.h"
#include "tree/text_archive.h"

// Installs the program's own editors behind commands of the common object menu. It copies the
// current hook table, fills the vector-editor entry and several SpecialEdit slots, and stores the
// table back, so entries it does not touch keep their earlier values. Where an editor takes a
// concrete class, the lambda casts the object first, and an object of another class opens nothing.
// The remaining lambdas hand the object on as it is.
void K_InstallUObjMenuEditors() {
  TN_UObjHooks h = N_UObjHooks();
  // The viewers, "View Fields", "Edit Fields", "Edit Params", the archive
  // sections and the plain-text view come from the map editor's launch
  // routines (editors/ui/install.cpp).
  h.EditUDVector = [](TN_UDBase* AObj, TN_BaseForm* AOwner, const std::string& ACaption) {
    if (auto* v = dynamic_cast<TK_UDVector*>(AObj))
      K_EditUDVector(v, false, ACaption, "Value", {}, "TK_FormUDVTabUni", "TK_TypeUDVTabUni", AOwner, {});
  };
  h.SpecialEdit[N_seCDim] = [](TN_UDBase* AObj, TN_BaseForm* AOwner) {
    if (auto* d = dynamic_cast<TK_UDCDIM*>(AObj)) K_EditCDim(d, AOwner, true, {});
  };
  h.SpecialEdit[N_seCSDim] = [](TN_UDBase* AObj, TN_BaseForm* AOwner) { K_EditUDCSDim(AObj, AOwner, true, {}); };
  h.SpecialEdit[N_seCDCor] = [](TN_UDBase* AObj, TN_BaseForm* AOwner) { K_EditUDCDCor(AObj, AOwner, true, {}); };
  h.SpecialEdit[N_seCSDBlock] = [](TN_UDBase* AObj, TN_BaseForm* AOwner) {
    K_EditUDCSDBlock(AObj, AOwner, true, {});
  };
  // the web-site description's registered editor
  h.SpecialEdit[N_seWSite] = [](TN_UDBase* AObj, TN_BaseForm* AOwner) {
    // The flag lives only for this call and is not read afterwards, so the hook does not tell the
    // menu whether anything was edited.
    bool changed = false;
    K_EditUDObjData(AObj, nullptr, changed, AOwner);
  };
  h.SpecialEdit[N_seDCSpace] = [](TN_UDBase* AObj, TN_BaseForm* AOwner) {
    if (auto* s = dynamic_cast<TK_UDDCSpace*>(AObj)) K_EditDCSpace(s, AOwner, false, {});
  };
  h.SpecialEdit[N_seDCSSpace] = [](TN_UDBase* AObj, TN_BaseForm* AOwner) {
    // This kind of object is held as a data vector, unlike the slot above, so the cast is to
    // TK_UDVector and not to TK_UDDCSpace.
    if (auto* s = dynamic_cast<TK_UDVector*>(AObj)) K_EditDCSSpace(s, AOwner, {}, false);
  };
  h.SpecialEdit[N_seDCSProjection] = [](TN_UDBase* AObj, TN_BaseForm* AOwner) {
    if (auto* p = dynamic_cast<TK_UDVector*>(AObj)) K_EditDCSProjection(p, AOwner, {}, false);
  };
  // h is a copy, so none of the entries set above works until this call.
  N_SetUObjHooks(h);
}
