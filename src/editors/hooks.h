// The calls the editors layer makes without linking the code that answers
// them: its window part's registration steps, the object menu's editors of
// other subsystems, the tree editor's text window and the colour frame's
// screen pixel reader. The window part and higher layers fill the tables;
// tests fill fakes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace p3 {
class TStringList;
}
class TN_BaseForm;
class TN_UDBase;

// The steps of N_AVRInit that are the window part's, by their numbers in
// its order.
enum TN_AVRWindowStep : int {
  N_avrConvertorActions = 2,  // the convertor window's raster-frame action class
  N_avrFieldEditors = 3,      // the record-array grid's field editors
  N_avrRAEditForm = 4,        // the record-array editor's edit function
  N_avrColorEditor = 5,       // the colour cell editor
  N_avrFontEditors = 16,      // the font field editors
  N_avrValueEditors = 24,     // the value editors
  N_avrRAEd2DEditor = 27,     // the two-dimensional editor
};

// Editors registration: the registrations of the window part's steps, run in
// step order by N_AVRInit (and, when the window part comes after it, by
// N_AVRWindowPhase). Filled by N_InstallEditorsUi (editors/ui/install.cpp)
// with N_RegisterAVREditors; without it those steps register nothing.
struct TN_AVREditorsHooks {
  // The registrations of one step (others register nothing).
  std::function<void(TN_AVRWindowStep Step)> RegisterStep;
};
// Installs a table; returns the one it replaces. Installing runs nothing.
TN_AVREditorsHooks N_SetAVREditorsHooks(const TN_AVREditorsHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_AVREditorsHooks& N_AVREditorsHooks();

// The object menu's first special edit kinds, in the order the classes are
// tried.
enum TN_UObjSpecialEdit : int32_t {
  N_seNone = -1,
  N_seCObjLayer = 0,  // "Edit CObj Coords"
  N_seMapLayer,       // "Edit Map Layer Coords"
  N_seCDim,           // "Edit Codes Dimension"
  N_seCSDim,          // "Edit Codes SubDimension"
  N_seCDCor,          // "Edit CSDim. Realation"
  N_seCSDBlock,       // "Edit Data Block"
  N_seWSite,          // "Edit WEB Site Description"
  N_seDCSpace,        // "Edit Codes Space"
  N_seDCSSpace,       // "Edit Codes SubSpace"
  N_seDCSProjection,  // "Edit CS Projection"
  N_seLogFont,        // "Edit LogFont"
  N_seNFont,          // "Edit NFont"
  N_seCount
};

// Object menu: the commands of the object menu (editors/ui/object_selector.h)
// that open editors and viewers of other subsystems. Filled at start-up by
// the windowed program's K_InstallUObjMenuEditors (app/ui/object_menu_editors.cpp)
// with the editors it has (data vectors, code spaces and their parts, data
// blocks, web sites); the component, raster-window, info, record-array,
// fields-as-text and archive-section members by the map editor's launch
// routines (editors/ui/install.cpp). An empty member hides its command. AOwner is the
// frame's owner form (may be nullptr), ANew asks for a new window instead
// of the reusable one.
struct TN_UObjHooks {
  // "Execute Comp.": runs a component as the root of the map editor's
  // drawing context; AShowStr receives progress and messages.
  std::function<void(TN_UDBase* AObj, TN_BaseForm* AOwner, std::function<void(const std::string&)> AShowStr)>
      ExecuteComp;
  // "View Component": a coordinates-object layer in a raster window, a
  // component run and its result shown.
  std::function<void(TN_UDBase* AObj, TN_BaseForm* AOwner, bool ANew)> ViewUObjInRastForm;
  std::function<void(TN_UDBase* AObj, TN_BaseForm* AOwner)> RunCompAndShowResult;
  // "View Info (+Ctrl - SysInfo)": the kind-specific or the system info.
  std::function<void(TN_UDBase* AObj, TN_BaseForm* AOwner, bool ANew)> ShowUObjInfo;
  std::function<void(TN_UDBase* AObj, TN_BaseForm* AOwner, bool ANew)> ShowUObjSysInfo;
  // "View Fields", "Edit Fields".
  std::function<void(TN_UDBase* AObj, TN_BaseForm* AOwner, bool ANew)> ShowUObjAsText;
  std::function<void(TN_UDBase* AObj, TN_BaseForm* AOwner, bool ANew)> EditUObjAsText;
  // "Edit ... ": the record-array editor form, the vector layer editor.
  std::function<void(TN_UDBase* AObj, TN_BaseForm* AOwner)> EditUDRArrayInRAEditForm;
  std::function<void(TN_UDBase* AObj, TN_BaseForm* AOwner)> ShowCObjVectEditor;
  // "Edit UDVector": the data vector editor with its caption.
  std::function<void(TN_UDBase* AObj, TN_BaseForm* AOwner, const std::string& ACaption)> EditUDVector;
  // The first special edit by kind (TN_UObjSpecialEdit).
  std::function<void(TN_UDBase* AObj, TN_BaseForm* AOwner)> SpecialEdit[N_seCount];
  // Archive sections: reload (true when loaded), edit the section params.
  std::function<bool(TN_UDBase* AObj)> ReloadArchSection;
  std::function<void(TN_UDBase* AObj, TN_BaseForm* AOwner)> EditArchSectionParams;
  // "View Self As Text or Hex": the map editor's plain-text form with a
  // caption and a text.
  std::function<void(const std::string& ACaption, const std::string& AText, TN_BaseForm* AOwner)> ShowPlainText;
};
// Installs a table; returns the one it replaces.
TN_UObjHooks N_SetUObjHooks(const TN_UObjHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_UObjHooks& N_UObjHooks();

// Tree editor text: the text window the tree text, the reference report and
// the unresolved list are shown in. Filled by tests only (a recorder);
// without it K_TreeEditShowText opens the forms layer's text editor form.
struct TK_TreeEditTextHooks {
  // Shows (or with AViewOnly false edits) the lines under the caption;
  // true on OK.
  std::function<bool(p3::TStringList& ALines, const std::string& ACaption, bool AViewOnly)> EditText;
};
// Installs a table; returns the one it replaces.
TK_TreeEditTextHooks K_SetTreeEditTextHooks(const TK_TreeEditTextHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_TreeEditTextHooks& K_TreeEditTextHooks();

// Screen pixel: the colour frame's reader of the screen's pixels. Filled by
// tests only (a fixed picture); without it N_GetScreenPixel grabs the
// screen.
struct TN_ScreenPixelHooks {
  // COLORREF of the screen pixel at a global position; -1 when unreadable.
  std::function<int32_t(int32_t X, int32_t Y)> ScreenPixel;
};
// Installs a table; returns the one it replaces.
TN_ScreenPixelHooks N_SetScreenPixelHooks(const TN_ScreenPixelHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_ScreenPixelHooks& N_ScreenPixelHooks();
