// The seams of the atlas layer: what the atlas data ask of the drawing
// components, the raster and map-description sides, the cartogram windows,
// the object-selection dialog, the system-type table, the level-marked
// import and the atlas editors' choices. Filled at start-up by the parts
// that have the services (tests fill fakes); an empty member means the
// service is not there and the caller gives the fallback its comment names.
// The tables whose calls take Qt widgets are in atlas/ui/hooks.h.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/array_types.h"
#include "base/message_sink.h"
#include "base/table_text.h"

class TK_QzWordDoc;
class TK_RArray;
class TN_UDBase;
namespace p3 {
class THashedStringList;
class TMemIniFile;
}  // namespace p3

// The second start-up step of the atlas side: the editors of atlas data in
// the edit-function registry, run by K_AQzInit1. Filled by
// K_InstallAtlasEditorsUi (atlas/ui/editor_registration.cpp); without it
// K_AQzInit1 registers nothing. Installing the table runs nothing (the window
// part's late install runs K_AQzWindowPhase).
struct TK_AQzInit1Hooks {
  std::function<void()> RegisterEditors;
};
TK_AQzInit1Hooks K_SetAQzInit1Hooks(const TK_AQzInit1Hooks& hooks);
const TK_AQzInit1Hooks& K_AQzInit1Hooks();

// How the data objects learn an object's system type, name prefix and type
// caption (CP1251). Filled by K_InstallQzSysTypes (atlas/system_types.cpp,
// run by K_AQzInit0); without it the data classes answer by class code (184
// folder, 187 table, 177 vector) with their prefixes "~F", "~WT", "~VV",
// "~VA" (atlas/data_objects.cpp).
struct TK_QzSysTypeHooks {
  std::function<int(const TN_UDBase* obj)> SysType;
  std::function<std::string(int sysType)> Prefix;
  std::function<std::string(int sysType)> Caption;
};
TK_QzSysTypeHooks K_SetQzSysTypeHooks(const TK_QzSysTypeHooks& hooks);
const TK_QzSysTypeHooks& K_QzSysTypeHooks();

// Whether an object is a visual drawing component (system type 34). Filled
// by the drawing components' start-up (comp/comp_init.cpp:N_InstallCompHooks).
// Without it no object has type 34.
struct TK_QzVisCompHooks {
  std::function<bool(const TN_UDBase* obj)> IsVisComp;
};
TK_QzVisCompHooks K_SetQzVisCompHooks(const TK_QzVisCompHooks& hooks);
const TK_QzVisCompHooks& K_QzVisCompHooks();

// The cartogram windows as the system types and the new-object routine ask
// for them. CSpace is filled by K_RegisterQzMapClasses, FromMapDescr by
// K_AQzInit0 (atlas/maps.cpp and atlas/registration.cpp).
struct TK_QzCartWinHooks {
  // The code space a cartogram window shows (that of its first layer's
  // vector). Without it every cartogram window counts as on no code space.
  std::function<TN_UDBase*(TN_UDBase* cartWin)> CSpace;
  // A new web cartogram window made from a map description (system type 8);
  // nil with the reason in msg. Without it no cartogram window can be made.
  std::function<TN_UDBase*(TN_UDBase* mapDescr, std::string& msg)> FromMapDescr;
};
TK_QzCartWinHooks K_SetQzCartWinHooks(const TK_QzCartWinHooks& hooks);
const TK_QzCartWinHooks& K_QzCartWinHooks();

// Finds or creates the map-editor system sub-tree of an archive, after the
// archive layout loaded. Filled by the raster layer; the program has none
// yet. Without it no sub-tree is made.
struct TK_QzMESysTreeHooks {
  std::function<void(TN_UDBase* archive)> MakeSysTree;
};
TK_QzMESysTreeHooks K_SetQzMESysTreeHooks(const TK_QzMESysTreeHooks& hooks);
const TK_QzMESysTreeHooks& K_QzMESysTreeHooks();

// Called with system folder 2 after the archive layout loaded the map
// descriptions file into it, so that the map-description side prepares what
// it keeps. The program has no such side yet; without it nothing is done.
struct TK_QzMapDescrsHooks {
  std::function<void(TN_UDBase* mapDescrsFolder)> Loaded;
};
TK_QzMapDescrsHooks K_SetQzMapDescrsHooks(const TK_QzMapDescrsHooks& hooks);
const TK_QzMapDescrsHooks& K_QzMapDescrsHooks();

// The object-selection dialog of the new-object routine: one of folder's
// children chosen under the caption (CP1251), nil when none was chosen.
// Filled by the windowed program's K_InstallAtlasEditorsUi
// (atlas/ui/editor_registration.cpp: K_SelectUDB over the folder); without
// it (batch runs) none is chosen.
struct TK_QzSelectObjHooks {
  std::function<TN_UDBase*(const std::string& caption, TN_UDBase* folder)> SelectObj;
};
TK_QzSelectObjHooks K_SetQzSelectObjHooks(const TK_QzSelectObjHooks& hooks);
const TK_QzSelectObjHooks& K_QzSelectObjHooks();

// The user parameters of a drawing component, looked up by name, for the
// diagram and document builders. Filled by N_InitCompLayer
// (comp/comp_init.cpp) from N_AVRInit; tests and benchmarks may fill fakes. Without them no
// component has user parameters (K_QzGetUserPar answers nil, the setters do
// nothing).
struct TK_QzCompUserParsHooks {
  // The record array holding the named parameter's value; nil when the
  // component has no parameter of that name. The array stays the
  // component's.
  std::function<TK_RArray*(TN_UDBase* comp, const std::string& name)> GetUserParValue;
  // Set a String or an Integer parameter; a missing one is left alone.
  std::function<void(TN_UDBase* comp, const std::string& name, const std::string& value)> SetUserParStr;
  std::function<void(TN_UDBase* comp, const std::string& name, int32_t value)> SetUserParInt;
};
TK_QzCompUserParsHooks K_SetQzCompUserParsHooks(const TK_QzCompUserParsHooks& hooks);
const TK_QzCompUserParsHooks& K_QzCompUserParsHooks();

// The maker of Word documents (atlas/document_services.h). Filled by the
// drawing components' start-up (N_InstallCompHooks: the Word document
// builder behind N_NewQzWordDoc). Without it, or when it makes none,
// K_NewQzWordDoc gives a document that finds no word processor.
struct TK_QzWordDocHooks {
  std::function<std::unique_ptr<TK_QzWordDoc>()> NewDoc;
};
TK_QzWordDocHooks K_SetQzWordDocHooks(const TK_QzWordDocHooks& hooks);
const TK_QzWordDocHooks& K_QzWordDocHooks();

// The level-marked import the import dispatcher calls (idList: see
// K_ImportTableToArchive). Holds K_ImportLevelTable (atlas/level_import.h)
// from the start; tests replace it. Empty: level-marked sources are refused
// with an error.
struct TK_QzLevelImportHooks {
  std::function<bool(uint16_t flags, TN_UDBase* root, TN_UDBase* webRoot, const TK_CellTable& cells,
                     const p3::TMemIniFile& ini, std::string_view sourceName, p3::THashedStringList** idList,
                     const TK_MessageSink& onMessage)>
      ImportLevelTable;
};
TK_QzLevelImportHooks K_SetQzLevelImportHooks(const TK_QzLevelImportHooks& hooks);
const TK_QzLevelImportHooks& K_QzLevelImportHooks();

// The choices the atlas editors ask for. The program fills nothing here
// (tests script them); without them the editors' own windows ask.
struct TK_QzEditorChoiceHooks {
  // The subspace of the table wizard's empty table of a given structure:
  // (root, caption) -> the chosen subspace, null when cancelled. Fallback:
  // the data-tree selection window over the code-space root.
  std::function<TN_UDBase*(TN_UDBase* root, const std::string& caption)> ChooseSubspace;
  // The web-window name cell: (caption, root, preselected) -> the chosen
  // object, null when cancelled. Fallback: the data-tree selection window.
  std::function<TN_UDBase*(const std::string& caption, TN_UDBase* root, TN_UDBase* preselected)> ChooseVWinName;
  // The event of the script editor: (ini section, chosen key, caption) ->
  // whether one was chosen. Fallback: the select-from-combo form of the
  // section's keys.
  std::function<bool(const std::string& section, std::string& key, const std::string& caption)> ChooseEvent;
};
TK_QzEditorChoiceHooks K_SetQzEditorChoiceHooks(const TK_QzEditorChoiceHooks& hooks);
const TK_QzEditorChoiceHooks& K_QzEditorChoiceHooks();
