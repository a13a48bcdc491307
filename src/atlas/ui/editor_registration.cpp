// Registrations of the atlas side: the grid's cell viewers and editors by
// name; in the edit-function registry colour arrays and web windows edit
// through the record-array editor form with the frame modes they need, the
// tree and page windows share one context, and lists of record arrays have
// their own form editor.
#include "atlas/ui/editor_registration.h"

#include <memory>

#include "atlas/hooks.h"
#include "atlas/registration.h"
#include "atlas/ui/cartogram_editor.h"
#include "atlas/ui/editor_forms.h"
#include "atlas/ui/folder_editor.h"
#include "atlas/ui/record_table_editor.h"
#include "atlas/ui/site_editor.h"
#include "atlas/ui/portrait_cells.h"
#include "atlas/ui/table_cells.h"
#include "atlas/ui/table_editor.h"
#include "codes/data_spaces.h"
#include "codes/data_vectors.h"
#include "codes/ui/change_protocol.h"
#include "codes/ui/projection_cells.h"
#include "codes/ui/projection_editor.h"
#include "codes/ui/table_editor.h"
#include "codes/ui/vector_editors.h"
#include "platform/text.h"
#include "tree/record_array.h"
#include "forms/field_cells.h"
#include "forms/file_name_cells.h"
#include "forms/ui/field_editors.h"
#include "forms/ui/inline_editors.h"
#include "forms/ui/record_editor.h"
#include "forms/ui/reference_editors.h"
#include "forms/ui/tree_select.h"

namespace {

// Init runs first so that it cannot overwrite the modes written after it. The mask is spread over
// the four flag bytes, lowest byte first: 0x4748 gives Bytes[0] = 0x48, Bytes[1] = 0x47 and zeros
// in the other two. The registration that passes 1u << K_ramAutoApply relies on this layout, with
// mask bit n landing in byte n / 8.
std::shared_ptr<TK_RAEditContext> ContextWithModes(uint32_t addModes) {
  auto c = std::make_shared<TK_RAEditContext>();
  K_InitRAEditFuncCont(*c);
  for (int i = 0; i < 4; ++i) c->AddModes.Bytes[i] = uint8_t(addModes >> (8 * i));
  return c;
}

// The vector contexts: the form description and the frame's type name.
std::shared_ptr<TK_RAEditContext> VectorContext(const char* formDescr, const char* typeName) {
  // FormContext carries the frame's type name here, and the vector editors below pass it on as
  // such. In the contexts registered with K_OpenQzEditForm the same field names a form class
  // instead.
  auto c = std::make_shared<TK_RAEditContext>();
  K_InitRAEditFuncCont(*c);
  c->FrDescrTypeName = formDescr;
  c->FormContext = typeName;
  return c;
}

// The subspace table editor of the registry: no caption, fields in columns
// with row numbers, new columns vectors of class 183 and record type
// "TK_DSSVector".
bool K_EditSSTableByRegistry(void* data, TK_RAEditFuncCont& cont) {
  // A null data pointer, an empty variable and an object of another class all end as a null table,
  // so one test turns them away before an editor opens.
  auto* table = dynamic_cast<TK_UDSSTable*>(data ? K_GetUDRefAt(data) : nullptr);
  if (!table) return false;
  return K_EditUDVectorsTab(table, {}, TK_RAFrModeFlags{K_ramFieldsInCols, K_ramRowNumbers}, {}, "TK_DSSVector",
                            K_UDVectorCI, K_CSOwnerForm(cont), K_CSApplyOf(cont));
}

}  // namespace

// data is the address of the variable, so the vector is fetched through it first. The answer is
// false, with no editor opened, when data is null or the object is not a vector.
bool K_EditVectorObj(void* data, TK_RAEditFuncCont& cont) {
  TK_UDVector* v = data ? K_AsUDVector(K_GetUDRefAt(data)) : nullptr;
  if (!v) return false;
  // ShowMode 0 asks for a modal editor, any other value for a modeless one.
  const bool modal = cont.ShowMode == 0;
  // The projection test must come before the general call, because a projection also passes as a
  // vector here and would otherwise open in the plain vector editor.
  if (K_IsDCSProjection(v)) return K_EditDCSProjection(v, K_CSOwnerForm(cont), K_CSApplyOf(cont), modal);
  // The settings may be null, so each one read from them below falls back to an empty value of its
  // own.
  const TK_RAEditContext* ext = K_RAEditContextExt(cont);
  return K_EditUDVector(v, modal, cont.Caption, p3::Ru("Значение"), ext ? ext->AddModes : TK_RAFrModeFlags(),
                        ext ? ext->FrDescrTypeName : std::string(), ext ? ext->FormContext : std::string(),
                        K_CSOwnerForm(cont), K_CSApplyOf(cont));
}

// Unlike K_EditVectorObj, this passes data on as the record itself: no reference is followed and
// no projection is looked for. Registering the wrong one of the two for a type would make the
// editor misread the address.
bool K_EditVectorField(void* data, TK_RAEditFuncCont& cont) {
  if (!data) return false;
  const TK_RAEditContext* ext = K_RAEditContextExt(cont);
  return K_EditDVectorRecord(data, cont.ShowMode == 0, cont.Caption, p3::Ru("Значение"),
                             ext ? ext->AddModes : TK_RAFrModeFlags(), ext ? ext->FrDescrTypeName : std::string(),
                             ext ? ext->FormContext : std::string(), K_CSOwnerForm(cont), K_CSApplyOf(cont));
}

// The first string is the name to register under, the second repeats the template argument's class
// name. The compiler does not compare the two, so a renamed class needs both changed.
void K_RegisterFieldViewersEditors() {
  K_RegRAFViewerClass<TK_RAFColorViewer>("RAFColorViewer", "TK_RAFColorViewer");
  K_RegRAFViewerClass<TK_RAFUDRefViewer>("RAFUDRefV", "TK_RAFUDRefViewer");
  K_RegRAFViewerClass<TK_RAFUDRefViewer1>("RAFUDRefV1", "TK_RAFUDRefViewer1");
  K_RegRAFViewerClass<TK_RAFSwitchEnablingViewer>("RAFSwitchEnabling", "TK_RAFSwitchEnablingViewer");
  K_RegRAFViewerClass<TK_RAFColorArrayViewer>("RAFColorArray", "TK_RAFColorArrayViewer");
  K_RegRAFViewerClass<TK_RAFUDRAViewer>("RAFUDRAV", "TK_RAFUDRAViewer");
  K_RegRAFViewerClass<TK_RAFRecViewer>("RAFRecord", "TK_RAFRecViewer");
  // The name RAFFileName is used twice, here for a viewer and below for an editor; the two go
  // through separate registration calls.
  K_RegRAFViewerClass<TK_RAFFNameViewer1>("RAFFileName", "TK_RAFFNameViewer1");
  K_RegRAFViewerClass<TK_RAFQzTabViewer>("RAFQzTabViewer", "TK_RAFQzTabViewer");

  K_RegRAFEditorClass<TK_RAFColorDialogEditor>("RAFColorEditor", "TK_RAFColorDialogEditor");
  K_RegRAFEditorClass<TK_RAFUDRefEditor>("RAFUDRef", "TK_RAFUDRefEditor");
  K_RegRAFEditorClass<TK_RAFUDRefEditor1>("RAFUDRefF", "TK_RAFUDRefEditor1");
  K_RegRAFEditorClass<TK_RAFExtCmBEditor>("RAFExtCmB", "TK_RAFExtCmBEditor");
  K_RegRAFEditorClass<TK_RAFUDRAEditor>("RAFUDRAE", "TK_RAFUDRAEditor");
  K_RegRAFEditorClass<TK_RAFSArrayEditor>("RAFSArrEditor", "TK_RAFSArrayEditor");
  K_RegRAFEditorClass<TK_RAFUDRARefEditor>("RAFUDRARef", "TK_RAFUDRARefEditor");
  K_RegRAFEditorClass<TK_RAFFNameEditor>("RAFFNameEditor", "TK_RAFFNameEditor");
  K_RegRAFEditorClass<TK_RAFFNameEditor1>("RAFFileName", "TK_RAFFNameEditor1");
  K_RegRAFEditorClass<TK_RAFFNameCmBEditor>("RAFFNameCmBEditor", "TK_RAFFNameCmBEditor");
  K_RegRAFEditorClass<TK_RAFDateTimePicEditor>("RAFDateTimePicEditor", "TK_RAFDateTimePicEditor");
  K_RegRAFEditorClass<TK_RAFUDEditor>("RAFUDBase", "TK_RAFUDEditor");
  K_RegRAFEditorClass<TK_RAFUDCSProjEditor>("RAFUDCSProj", "TK_RAFUDCSProjEditor");
  K_RegRAFEditorClass<TK_RAFUDCSProjEditor1>("RAFUDCSProj1", "TK_RAFUDCSProjEditor1");
  K_RegRAFEditorClass<TK_RAFVArrayEditor>("RAFVArrayEditor", "TK_RAFVArrayEditor");
  K_RegRAFEditorClass<TK_RAFQzTabEditor>("RAFQzTabEditor", "TK_RAFQzTabEditor");
  K_RegRAFEditorClass<TK_RAQzVWinNameEditor>("RAFQzVWinNameEditor", "TK_RAQzVWinNameEditor");
  // a correlation portrait's vector slot
  K_RegRAFEditorClass<TK_RAFQzCorPictUDQzVectorEditor>("RAFQzCorPictUDQzVectorEditor",
                                                        "TK_RAFQzCorPictUDQzVectorEditor");
}

// The keys are plain strings in three shapes: a type name, "arrayof" with an element type, and two
// names joined by a colon. The cell viewers and editors are registered before the edit functions.
void K_RegisterAtlasEditFuncs() {
  K_RegisterFieldViewersEditors();
  K_RegRAEditFuncWithCont("Color:TK_UDRArray", &K_EditUDRAObjByCont, ContextWithModes(0x4748));
  K_RegRAEditFuncWithCont("TK_QzWebWindow:TK_UDRArray", &K_EditUDRAObjByCont, ContextWithModes(0x4040));
  // Both window types are given this one context object, so a mode added to it for one would apply
  // to the other as well. It gets no added modes.
  const auto shared = std::make_shared<TK_RAEditContext>();
  K_InitRAEditFuncCont(*shared);
  K_RegRAEditFuncWithCont("TK_UDQzWVTreeWin", &K_EditUDRAObjByCont, shared);
  K_RegRAEditFuncWithCont("TK_UDQzWVHTMWin", &K_EditUDRAObjByCont, shared);
  K_RegRAEditFuncWithCont("arrayof TK_RAList", &K_EditRAListByForm, nullptr);
  // One context serves three registrations. They differ in the function: the first two keys
  // receive a variable that holds a vector, the third receives the vector record itself.
  const auto vectors1 = VectorContext("TK_FormUDVTabUni", "TK_TypeUDVTabUni");
  K_RegRAEditFuncWithCont("TK_UDVector", &K_EditVectorObj, vectors1);
  K_RegRAEditFuncWithCont("TK_UDVector1", &K_EditVectorObj, vectors1);
  K_RegRAEditFuncWithCont("TK_DSSVector", &K_EditVectorField, vectors1);
  K_RegRAEditFuncWithCont("TK_VHTMRefVector", &K_EditVectorField, VectorContext("TK_HTMRefForm", ""));
  K_RegRAFormDescr("WWList:TN_UDBase", "TK_WWListUDBasesForm");
  K_RegRAEditFuncWithCont("TK_QzWebFolder:TK_UDQzWFolder", &K_OpenQzFolderForm, ContextWithModes(0));
  // K_OpenQzEditForm serves several types and learns which form to make from FormContext, so the
  // name has to be filled in for each of them.
  auto scripts = ContextWithModes(0);
  scripts->FormContext = "TK_FormQzScript";
  K_RegRAEditFuncWithCont("arrayof TK_QzWebScript", &K_OpenQzEditForm, scripts);
  K_RegRAEditFuncWithCont("TK_UDSSTable", &K_EditSSTableByRegistry, nullptr);
  // the cartogram window and site editors, by their record types
  K_RegQzFormClass("TK_FormUDQzWebCart", [] { return static_cast<TK_FormQzBase0*>(new TK_FormUDQzWebCart); });
  // The cast fixes the lambda's return type to the base pointer. Without it the lambda would
  // return the derived pointer and would not convert to TK_QzFormMaker. The name must match the
  // FormContext string set below, letter for letter.
  K_RegQzFormClass("TK_FormUDQzWebSite", [] { return static_cast<TK_FormQzBase0*>(new TK_FormUDQzWebSite); });
  // The cartogram window and the site get separate contexts although their modes are equal,
  // because each must name its own form class.
  auto cartWin = ContextWithModes(0x5000);
  cartWin->FormContext = "TK_FormUDQzWebCart";
  K_RegRAEditFuncWithCont("TK_QzWebCartWin", &K_OpenQzEditForm, cartWin);
  auto site = ContextWithModes(0x5000);
  site->FormContext = "TK_FormUDQzWebSite";
  K_RegRAEditFuncWithCont("TK_QzWebSite", &K_OpenQzEditForm, site);
  // the atlas table editor, by the class name
  K_RegRAEditFuncWithCont("TK_UDQzTable", &K_EditQzTableObj, nullptr);
  // record tables: every change in the grid is applied at once
  K_RegRAEditFuncWithCont("TK_UDRPTab", &K_EditUDRPTabObj, ContextWithModes(1u << K_ramAutoApply));
}

// The current table is copied, one member is replaced and the whole is set back, so hooks filled
// earlier by others are kept. K_AQzWindowPhase is called only once the new table is in place.
void K_InstallAtlasEditorsUi() {
  TK_AQzInit1Hooks h = K_AQzInit1Hooks();
  h.RegisterEditors = &K_RegisterAtlasEditFuncs;
  K_SetAQzInit1Hooks(h);
  K_AQzWindowPhase();
  // A new object's choice among a system folder's children (the base map of
  // a web cartogram window): the object selection dialog over the folder.
  TK_QzSelectObjHooks select = K_QzSelectObjHooks();
  // The same copy and replace is done for the selection hooks. The lambda captures nothing, so it
  // can be kept and called long after this function has returned.
  select.SelectObj = [](const std::string& caption, TN_UDBase* folder) {
    return K_SelectUDB(folder, {}, nullptr, {}, false, false, caption);
  };
  K_SetQzSelectObjHooks(select);
}
