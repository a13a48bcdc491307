// Seams of the data tree toward the layers above it: the script run time,
// the visual trees, the text archive module, the code-space layer, the
// windows and the program. Each service is a table of std::function members
// with a setter that answers the table it replaces; a member nobody filled
// is empty and the caller gives the fallback its comment names. The layers
// that own the services fill the tables at start-up; tests install fakes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tree/type_codes.h"

namespace p3 {
class TStringList;
}
class TN_UDBase;
class TK_UDRArray;
class TK_UDFieldsDescr;
class TK_UDFilter;

// UDTreeObserver: the visual trees follow the directories (an object freed,
// an entry deleted or added, an object to rebuild, the views' update mode).
// Filled by K_InstallVTreeObserver (tree/visual_tree.cpp), which the first
// visual tree calls; without it the tree changes show nowhere (batch runs,
// tests, before the views exist).
struct TK_UDTreeObserverHooks {
  std::function<void(TN_UDBase* obj)> DeleteObjVNodes;
  std::function<void(TN_UDBase* parent, uint32_t vcode)> DeleteEntryVNodes;
  // flags 1 marks the new node, 2 makes it current, 4 selects it; tree null:
  // the nodes of every tree.
  std::function<void(TN_UDBase* parent, int index, int flags, void* tree)> AddChildVNodes;
  // mode 0 rebuilds, > 0 redraws texts, < 0 clears the user marks.
  std::function<void(TN_UDBase* obj, int mode, uint32_t vcode)> RebuildVNodes;
  std::function<void(bool on)> TreeViewsUpdateMode;
};
// Installs a table; returns the one it replaces.
TK_UDTreeObserverHooks K_SetUDTreeObserverHooks(const TK_UDTreeObserverHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_UDTreeObserverHooks& K_UDTreeObserverHooks();

// UDError: where "Absent owner found to object ..." goes: the windowed
// program's start-up fills it with an error box; without it (batch runs)
// the line goes to standard error.
struct TK_UDErrorHooks {
  std::function<void(const std::string& text)> ShowError;
};
// Installs a table; returns the one it replaces.
TK_UDErrorHooks K_SetUDErrorHooks(const TK_UDErrorHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_UDErrorHooks& K_UDErrorHooks();

// UDScript: the script run time as the data tree needs it. Filled by
// K_InstallSPLTreeHooks (spl/context.cpp) from K_ASPLInit; without it a
// type's "____Init" routine is not run (nested records are still
// initialised), a frame's parameter count is its field count, a path error
// raises TK_SPLPathRunTimeError and no method runs.
struct TK_UDScriptHooks {
  // A script context for a run when the caller has none; the descriptor is
  // the one whose value is being initialised.
  std::function<void*(TK_UDFieldsDescr* descr)> AcquireContext;
  // Pushes data as a pointer of the given type and runs the routine.
  std::function<void(void* context, TN_UDBase* routine, void* data, TK_SPLDataType ptrType)> RunInit;
  std::function<void(void* context)> ReleaseContext;
  // Parameter count the routine that owns a frame descriptor declares; -1 unknown.
  std::function<int32_t(const TK_UDFieldsDescr* frame)> RoutineParamCount;
  // Raises the interpreter's run-time error with the text of a path error.
  std::function<void(const std::string& text)> RaisePathError;
  // Runs a method field of an object's record type with constant arguments.
  std::function<void(TN_UDBase* obj, std::string_view name, const p3::TStringList* args)> CallSPLMethod;
};
// Installs a table; returns the one it replaces.
TK_UDScriptHooks K_SetUDScriptHooks(const TK_UDScriptHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_UDScriptHooks& K_UDScriptHooks();

// UDRArraySlot: the slot of the array a record-array object holds. Filled
// by K_RegisterUDRArrayClass (tree/record_object.cpp); without it no object
// holds an array.
struct TK_UDRArraySlotHooks {
  std::function<void*(TN_UDBase* obj)> ArraySlot;
};
// Installs a table; returns the one it replaces.
TK_UDRArraySlotHooks K_SetUDRArraySlotHooks(const TK_UDRArraySlotHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_UDRArraySlotHooks& K_UDRArraySlotHooks();

// UDRArrayCDim: the share of record-array objects in a code-dimension change
// (their sub-dimension, relation and data-block fields). Filled by
// K_RegisterCSClasses (codes/dimension_classes.cpp); without it they
// answer false and change nothing.
struct TK_UDRArrayCDimHooks {
  std::function<bool(TK_UDRArray* obj, TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag)> IndsConv;
  std::function<void(TK_UDRArray* obj)> LinkedDataRebuild;
};
// Installs a table; returns the one it replaces.
TK_UDRArrayCDimHooks K_SetUDRArrayCDimHooks(const TK_UDRArrayCDimHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_UDRArrayCDimHooks& K_UDRArrayCDimHooks();

// UDRefText: the texts of data-tree references (type 23). The program fills
// none; without them a reference's text is the path from the global root
// ("@:" cursor) and a text names the object that path gives.
struct TK_UDRefTextHooks {
  std::function<std::string(TN_UDBase* obj)> RefToText;
  std::function<TN_UDBase*(std::string_view path)> RefFromText;
};
// Installs a table; returns the one it replaces.
TK_UDRefTextHooks K_SetUDRefTextHooks(const TK_UDRefTextHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_UDRefTextHooks& K_UDRefTextHooks();

// UnresolvedRefs: the report of the references left unresolved after a load.
// Filled by K_InstallTreeEditor (editors/ui/tree_editor.cpp); without it
// the question's text is logged.
struct TK_UnresolvedRefsHooks {
  std::function<void(TN_UDBase* root)> ShowReport;
};
// Installs a table; returns the one it replaces.
TK_UnresolvedRefsHooks K_SetUnresolvedRefsHooks(const TK_UnresolvedRefsHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_UnresolvedRefsHooks& K_UnresolvedRefsHooks();

// ArchiveLoad: the step after every archive load, once the file environment
// and the "CA:" cursor point at the archive; it prepares the atlas side's
// state for that archive. Filled by K_InstallTIBLOAfterLoad
// (atlas/archive_layout.cpp); without it nothing more is done.
struct TK_ArchiveLoadHooks {
  std::function<void(TN_UDBase* archive)> AfterLoad;
};
// Installs a table; returns the one it replaces.
TK_ArchiveLoadHooks K_SetArchiveLoadHooks(const TK_ArchiveLoadHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_ArchiveLoadHooks& K_ArchiveLoadHooks();
// Runs the installed AfterLoad on the archive; nothing without one.
void K_AfterArchiveLoadHook(TN_UDBase* archive);

// UDArchive: the text archive module and the archive information, which
// the binary loader and the section writer do not link. Filled by
// K_UDTextInit (tree/text_archive.cpp); the fallbacks are in each comment.
struct TK_UDArchiveHooks {
  // The text archive loader: false when the load stopped on an error.
  // Without it a text archive raises TK_LoadUDFileError.
  std::function<bool(TN_UDBase* root, std::string_view fileName, uint32_t mode)> LoadTextFile;
  // The text archive writer; raises when the file cannot be created.
  // Without it the save raises p3::EFCreateError and no ".sdt" copy is made.
  std::function<void(TN_UDBase* root, std::string_view fileName, uint32_t mode, std::string_view archInfo)>
      SaveTextFile;
  // Archive information of a file into the root's ObjInfo text; without it
  // the information is kept as read.
  std::function<std::string(std::string_view info)> ReadArchInfo;
  // Format check of the archive information of the named file; false (or
  // TK_LoadUDFileError) refuses the file. Without it every format passes.
  std::function<bool(std::string_view info, std::string_view fileName)> CheckArchFormat;
};
// Installs a table; returns the one it replaces.
TK_UDArchiveHooks K_SetUDArchiveHooks(const TK_UDArchiveHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_UDArchiveHooks& K_UDArchiveHooks();

// SelectUDNode: the object selection dialog: (root, caption, flags, further
// argument, filter, chosen object, path: in the start path, out the chosen
// object's path) -> confirmed. Filled by N_InstallFormsUi
// (forms/ui/install.cpp); without it nothing is chosen.
struct TK_SelectUDNodeHooks {
  std::function<bool(TN_UDBase* root, const std::string& caption, uint32_t flags, int32_t arg, TK_UDFilter* filter,
                     TN_UDBase*& chosen, std::string& path)>
      SelectUDNode;
};
// Installs a table; returns the one it replaces.
TK_SelectUDNodeHooks K_SetSelectUDNodeHooks(const TK_SelectUDNodeHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_SelectUDNodeHooks& K_SelectUDNodeHooks();

// ArchActs: the events of the archive commands (tree/archive_actions.h) and
// the Save As question. Filled by the main window's archive frame while it
// lives (forms/ui/archive_actions_frame.cpp); without them nothing is told
// and a Save As without a file name is cancelled.
struct TK_ArchActsHooks {
  std::function<void()> OnUpdate;     // after the current archive changed
  std::function<void()> OnNoArchive;  // a command that needs an archive found none
  std::function<void(bool saved)> OnAfterSave;
  std::function<void(bool opened, const std::string& fileName)> OnAfterOpen;
  // Asks for the file name of a Save As: starts with FileName (the
  // archive's name without extension, in its folder), FilterIndex 1 binary,
  // 2 text, 3 other, DefaultExt ".sdb" / ".sdt" / ".txt". False: cancelled.
  std::function<bool(std::string& FileName, int32_t FilterIndex, const std::string& DefaultExt)> AskSaveAsName;
};
// Installs a table; returns the one it replaces.
TK_ArchActsHooks K_SetArchActsHooks(const TK_ArchActsHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_ArchActsHooks& K_ArchActsHooks();
