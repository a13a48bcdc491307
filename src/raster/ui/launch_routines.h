// The map editor's launch routines: the windows it keeps for reuse (the
// form variables of N_MEGlobObj live here, with the windows), their
// getters, showing an object in a raster window, running a component and
// showing its result, the object texts in the plain editor, the record-array
// editor opener, the font dialogs and the archive-section settings. The
// object menu, the record-array editor and the action procedures call them;
// the editors layer fills its hooks with them at start-up.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/strings.h"
#include "platform/win_types.h"
#include "raster/ui/hooks.h"

class QFont;
class QWidget;
class TK_RArray;
class TN_BaseForm;
class TN_PlainEditorForm;
class TN_RAEditForm;  // the editors layer's record-array editor form, reached through hooks
class TN_RastVCTForm;
class TN_RichEditorForm;
class TN_UDBase;
class TN_UDCompVis;
class TN_UDMapLayer;
class TN_UDPanel;
class TN_WebBrForm;
struct TN_NFont;

// The windows of the map editor's globals (N_MEGlobObj): each slot holds
// its window or nullptr and is cleared by the window when it closes.
struct TN_MEForms {
  TN_RastVCTForm* RastForm = nullptr;      // results raster window
  TN_PlainEditorForm* InfoForm = nullptr;  // info texts, object texts, the protocol
  TN_PlainEditorForm* PlainEdForm = nullptr;
  TN_RichEditorForm* RichEdForm = nullptr;
  TN_RAEditForm* RAEditForm = nullptr;  // the record-array editor form
  TN_WebBrForm* WebBrForm = nullptr;
};
extern TN_MEForms N_MEForms;

// ---- kept forms ----
// Whether a getter makes a new window instead of the kept one: always under
// AlwaysNewForms, with Shift down at this moment under ShiftForNewForm.
bool N_NewFormWanted();
// The window of the variable, created into it (placed beside the owner,
// the variable cleared when it closes) when the variable is empty; a fresh
// window nobody keeps without a variable. The windows are not shown.
TN_PlainEditorForm* N_CreatePlainEdFormInVar(TN_PlainEditorForm** AVar, TN_BaseForm* AOwner);
TN_RichEditorForm* N_CreateRichEdFormInVar(TN_RichEditorForm** AVar, TN_BaseForm* AOwner);
TN_RastVCTForm* N_CreateRastVCTFormInVar(TN_RastVCTForm** AVar, TN_BaseForm* AOwner);
TN_WebBrForm* N_CreateWebBrFormInVar(TN_WebBrForm** AVar, TN_BaseForm* AOwner);
// The kept windows (PlainEdForm, RichEdForm, RastForm, WebBrForm), or a new
// one when N_NewFormWanted. Not shown.
TN_PlainEditorForm* N_GetPlainEdForm(TN_BaseForm* AOwner);
TN_RichEditorForm* N_GetRichEdForm(TN_BaseForm* AOwner);
TN_RastVCTForm* N_GetMERastVCTForm(TN_BaseForm* AOwner);
TN_WebBrForm* N_GetMEWebBrForm(TN_BaseForm* AOwner);
// The plain editor of the variable (a fresh one without a variable),
// shown only when this call created it; a window that was there already is
// neither shown nor moved. N_GetInfoFormLines does the same on InfoForm.
TN_PlainEditorForm* N_GetPlainEdFormLines(TN_PlainEditorForm** AVar, TN_BaseForm* AOwner);
TN_PlainEditorForm* N_GetInfoFormLines(TN_BaseForm* AOwner);
// The memo's lines of a plain editor and setting them (the memo keeps no
// line break after its last line, so a last empty line is not read back).
p3::TStringList N_PlainEdLines(const TN_PlainEditorForm* AForm);
void N_SetPlainEdLines(TN_PlainEditorForm* AForm, const p3::TStringList& ALines);

// ---- viewing in a raster window ----
// A coordinates-object layer, a map layer (see below) or any other visual
// component in the raster window of the variable (a new one without); other
// objects are not shown. With a data-tree view window open
// (N_ActiveVTreeFrame) the current raster frame then gets the search group
// "MarkCompGroup" with a marking action (made once per frame) bound to that
// window, whose marks are taken over at the action's next event.
void N_ViewUObjInRastForm(TN_UDBase* AObj, TN_RastVCTForm** AVar, TN_BaseForm* AOwner);
// The layer in a temporary panel under "CObjLayer - " + its name (its
// envelope computed first when not set).
void N_ViewCObjLayerInRastForm(TN_UDBase* ALayer, TN_RastVCTForm** AVar, TN_BaseForm* AOwner);
// The caption prefix of raster windows that show a map layer.
inline constexpr const char* N_MapLayerCaptionPrefix = "MapLayer - ";
// A map layer with a fixed user rectangle is shown itself, any other in a
// temporary panel; the component shown (nullptr when nothing was shown).
TN_UDCompVis* N_ViewMapLayerInRastForm(TN_UDMapLayer* AML, TN_RastVCTForm** AVar, TN_BaseForm* AOwner);
// A temporary panel over a new map layer of the coordinates object
// ("Error!" for nil).
TN_UDPanel* N_CreateCObjTmpPanel(TN_UDBase* ACObj);
// A panel "TmpMap_" + the layer's name holding the layer: unchanged when the
// layer's user rectangle is fixed; else with the fixed user rectangle of the
// layer's owner or the owner's owner (visual components), or else the
// envelope of the layer's coordinates enlarged 1.1 times about its centre.
// The new panel is not referenced by anybody.
TN_UDPanel* N_CreateTmpMapPanel(TN_UDMapLayer* AML);
// N_ViewUObjInRastForm when no raster frame is current and ShowInRastOnEdit.
void N_ViewUObjIfNoRFrame(TN_UDBase* AObj, TN_RastVCTForm** AVar, TN_BaseForm* AOwner);

// ---- running a component ----
// Runs the component and shows its result by its export flags: Word or
// Excel fragments ($20, $40) run as root with its export params; drawing
// ($2) in RastForm (a new window with Shift); a file ($10) run as root and
// the output shown in the web browser window. ANotify is called first with
// an empty text.
void N_RunCompAndShowResult(TN_UDBase* AComp, TN_BaseForm* AOwner,
                            const std::function<void(const std::string&)>& ANotify);

// ---- Word ----
// Opens the document in the running word processor (or a new one) and
// makes it visible; without one (no office backend, or it cannot be
// reached) the desktop's opener gets the file. False, with the opener's
// error shown, when neither opened it.
bool N_OpenDocInWord(const std::string& AFileName);

// ---- texts ----
// The object's fields as text in the plain editor of the variable, applied
// back into the object by the window's Apply and OK (ApplyEditedText).
void N_EditUObjAsText(TN_UDBase* AObj, TN_PlainEditorForm** AVar, TN_BaseForm* AOwner);
// The kind-specific description, the fields as text (read only) and the
// system info in the plain editor of the variable.
void N_ShowUObjInfo(TN_UDBase* AObj, TN_PlainEditorForm** AVar, TN_BaseForm* AOwner);
void N_ShowUObjAsText(TN_UDBase* AObj, TN_PlainEditorForm** AVar, TN_BaseForm* AOwner);
void N_ShowUObjSysInfo(TN_UDBase* AObj, TN_PlainEditorForm** AVar, TN_BaseForm* AOwner);
// The apply handler of N_EditUObjAsText: the text read into EditedUObj's
// fields, its visual nodes rebuilt, the object marked changed and the
// current raster frame redrawn. False, with the object unchanged, when the
// text does not read.
bool N_ApplyEditedText(const std::string& AText);
// The record-array editors' after-apply callback: the current raster frame
// redrawn unless the apply mode is 1. Always true.
bool N_RedrawAfterEdit(TK_RArray* ARA, int32_t AApplyMode);

// ---- record-array editor ----
// Opens the editor with N_RedrawAfterEdit as its callback under the
// caption: modal (its result in ModalResult) under ModalForms, else shown
// and focused. The form, nullptr without an opener.
TN_BaseForm* N_OpenRAEditForm(int32_t AArrayKind, void* ARAVar, const std::string& ATypeName, TN_BaseForm* AOwner,
                              TN_UDBase* AComp, TN_RAEditForm** AFormVar, const std::string& AFormDescrName,
                              const std::string& ACaption);
// The same in RAEditForm (a new form by N_NewFormWanted), no description.
TN_BaseForm* N_OpenRAEditFormInGlobVar(int32_t AArrayKind, void* ARAVar, const std::string& ATypeName,
                                       TN_BaseForm* AOwner, TN_UDBase* AComp, const std::string& ACaption);
// A record-array object's own records, "arrayof " + their type, captioned
// with the object's name.
void N_EditUDRArrayInRAEditForm(TN_UDBase* AObj, TN_BaseForm* AOwner);

// ---- fonts ----
// The first TN_LogFont of the object in the font dialog: on OK the size,
// the face and exactly the chosen bold, italic and underline bits are
// stored, the cached font dropped and the object marked changed (also when
// nothing changed). False for nil and on Cancel (nothing changed).
bool N_EditUDLogFontDlg(TN_UDBase* AFont, QWidget* AOwner);
// A TN_NFont record in the font dialog (bold shown only when the weight
// is not overridden): on OK the size, face, character set and styles (bold
// clears the weight override) are stored, the cached font handle cleared
// and the current raster frame redrawn. False for nil and on Cancel.
bool N_EditNFontDlg(TN_NFont* AFont, QWidget* AOwner);

// ---- archive sections ----
// The "Global Settings" of a separately stored section (TN_ArchSectionParams
// through the record-array editor, modal); true when OK was pressed.
bool N_EditArchSectionParams(TN_UDBase* ASection, TN_BaseForm* AOwner);
// Reloads the section, asking first when it holds anything; false on
// Cancel and when the reload failed.
bool N_ReloadArchSection(TN_UDBase* ASection);
// The question N_ReloadArchSection asks.
std::string N_ReloadArchSectionQuestion(TN_UDBase* ASection);

// Fills the object menu's viewer hooks, the raster windows of the system
// and line action procedures and the record-array editor hooks' user side.
void N_InstallLaunchRoutines();
