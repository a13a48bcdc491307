// The atlas archive layout and the services around it: the after-load hook
// that (re)builds the layout whenever an archive is created, loaded or
// restored, the process-wide roots it keeps, the system folders of the
// TIBLO root, new atlas objects by system type and colour-path references,
// the settings of section "HTM", the process-wide object filter of the
// atlas editors and what follows the edit of an atlas object.
// The program installs the hook at start-up; editors, importers and the
// archive writer (archive_writer.h) use the rest.
//
// Layout of an atlas archive (information text "AppID=Tiblo"):
//   UserRoot   TK_UDQzFolder, system folder kind 0: imported atlas objects
//   CDims      code dimensions (alias "Измерения"), kind 2
//   DCSpaces   data code spaces (alias "Пространства"), kind 2
//   TIBLO      TK_UDQzFolder, system folder kind 1, holding the system
//              folders 0..7 "Common" (with "~SVS"), "WinDescrs" (first
//              child: the publishing layout), "MapDescrs", "QzColorPaths"
//              (with "Default"), "ObjTemplates", "QzRCompAttrs",
//              "QzRCSAttrs", "MSOComps"
//   the map-editor sub-tree (made by the raster layer's hook)
// An archive without "AppID=Tiblo" gets the user root and the code roots,
// no TIBLO root.
#pragma once
#include <initializer_list>
#include <cstdint>
#include <string>
#include <string_view>

#include "atlas/special_values.h"
#include "atlas/system_types.h"
#include "platform/strings.h"
#include "tree/objects.h"
#include "tree/record_lists.h"
#include "tree/subtree_scan.h"

// ---- process-wide roots ----
// Counted references, replaced at every run of the hook (nil when the
// archive has none). The raw views K_CurUserRoot, K_DefSpecValsSet and
// K_DefColorPath are set to the same objects.
TN_UDBase* K_TIBLORootObj();
TN_UDBase* K_UserRootObj();
// Drops the four references (program end, tests).
void K_FreeTIBLORefs();

// ---- the hook ----
// The after-load hook of the archive layer (nil: the current archive).
void K_TIBLOAfterLoad(TN_UDBase* archive);
// Installs K_TIBLOAfterLoad as the archive layer's after-load hook.
void K_InstallTIBLOAfterLoad();
// The two halves of the hook.
void K_InitUserRoot(TN_UDBase* archive);
void K_InitTIBLORoot(TN_UDBase* archive);

// The TIBLO root of the current archive; while none is known, the first
// archive under "Archives" (nil without one).
TN_UDBase* K_GetTIBLORoot();
// System folder 0..7 of root (nil: K_GetTIBLORoot()); nil for another index
// or a missing folder.
TN_UDBase* K_GetTIBLOSysFolder(int index, TN_UDBase* root = nullptr);

// The after-load hook and the new-object routine reach the raster and
// map-description sides, the cartogram windows and the object-selection
// dialog through the tables of atlas/hooks.h.

// ---- new objects by system type ----
// Set by the import dispatcher while an import runs: new objects then do
// not mark the archive changed (the dispatcher marks it once at the end).
extern bool K_QzImportRunning;

// A clone (fields copied) of the first child of class classCode in system
// folder 4 ("ObjTemplates"); else a new record-array object of the class
// with count records of the named SPL type (defaults set when asked). Nil
// when the class is not registered or the type is unknown.
TN_UDBase* K_CreateByTemplateOrType(std::string_view typeName, int32_t count, int classCode, bool setDefaults);
// The first of the atlas record types that atlas objects are made of (the
// archive layout, the import and the publishing create them by name) that no
// compiled unit defines; "" when every one is there. The main window checks
// it before it opens.
std::string K_QzMissingAtlasType();
// A new object of system type under parent (and, when given and other than
// the parent, in container); nil with the reason in msg. On success msg is
// the info line 'Создан объект "<name>:<alias>" типа "<caption>"', also
// written to the info watch. Name and alias empty: defaults.
TN_UDBase* K_CreateTIBLOObject(int type, TN_UDBase* parent, TN_UDBase* container, TN_UDBase* mapDescr,
                               std::string_view name, std::string_view alias, std::string& msg);
// Names (prefix + number when name is empty; unique under the parent) and
// aliases ("Нов" + ending + " " + caption when alias is empty) a new object
// and inserts it under parent (when add) and in container.
void K_AddNewTIBLOObject(int type, TN_UDBase* parent, TN_UDBase* container, bool add, std::string_view ending,
                         std::string_view name, std::string_view alias, TN_UDBase* obj);

// The colour path of folder whose alias (or name) is name; when there is
// none and colors (a comma list of N_StrToColor texts) is given, a new one
// made there with those colours (alias name). A path found or made is
// appended to attrs.ColorPaths (created, with the path also put into
// attrs.ColorPath, when absent). counted: the record counts its object
// references (attribute objects do). Answers the path or nil; a colour
// text N_StrToColor refuses raises its error before anything is made.
TN_UDBase* K_AddColorPathRef(TK_QzVAttrs& attrs, std::string_view name, TN_UDBase* folder, p3::TStringList& scratch,
                             std::string_view colors, bool counted = true);

// Key of program ini section "HTM"; ADefault when the key or the ini is
// missing.
void K_GetHTMIniValue(std::string_view AKey, std::string_view ADefault, std::string& AValue);

// The process-wide object filter of the atlas selection dialogs; cleared
// (freed) by the atlas start-up.
extern TK_UDFilter* K_QzUDFilter;
// Creates the filter when AFilter is null and adds one class section
// (accepting that class, joined by "or") for every non-zero code; answers
// the filter.
TK_UDFilter* K_AddClassFilterSects(TK_UDFilter*& AFilter, std::initializer_list<int32_t> AClassCodes);

// After an atlas object was edited: when the context names the object and
// its parent, flag 1 makes the object's name unique among the parent's
// children and flag 2 its alias; then the current archive is marked
// changed.
enum : int32_t { K_aveUniqName = 1, K_aveUniqAlias = 2 };
void K_AfterVectorEdit(const TK_RAEditFuncCont& AContext, int32_t AFlags);
