// Seams of the script run time toward the layers above it: string-list
// handles, the atlas road (table import, web site, Word document, atlas
// archive), the DFPL executor, code subspaces, the record editor and the
// host program, the command-parameter list, the compile-error display and
// the debugger. Each service is a table of std::function members with a
// setter that answers the table it replaces; a member nobody filled is empty
// and the routine gives the failure answer its comment names. The layers
// that own the services fill the tables at start-up; tests install fakes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tree/type_codes.h"

namespace p3 {
class TStringList;
}
class TN_UDBase;
class TK_CSPLCont;
class TK_UDProgramItem;

// SPLStrings: string lists held in Integer variables by handle. Filled by
// K_FillSPLListSlots (spl/list_routines.cpp) from K_ASPLInit; without it no
// handle names a list and none can be made.
struct TK_SPLStringsHooks {
  // The list of a live handle; null for 0, an unknown or a freed handle.
  std::function<p3::TStringList*(int32_t handle)> Get;
  // A new empty list and its handle (0 when none can be made).
  std::function<int32_t()> Create;
};
// Installs a table; returns the one it replaces.
TK_SPLStringsHooks K_SetSPLStringsHooks(const TK_SPLStringsHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_SPLStringsHooks& K_SPLStringsHooks();
// The list of a handle through the installed table; null without one.
p3::TStringList* K_SPLStringsOfHandle(int32_t handle);

// SPLAtlas: the atlas road. Arguments have been checked; the routines
// release their texts themselves. Filled by K_InstallQzImportTab
// (atlas/import_dispatch.cpp), K_InstallWebSiteHooks (atlas/site_builder.cpp),
// K_InstallMSDocHooks (atlas/word_document.cpp) and
// K_InstallQzAtlasArchiveWriter (atlas/archive_writer.cpp). Without a member:
// -1 and an info line ("CreateQzAtlasArchive" raises a run-time error
// instead).
struct TK_SPLAtlasHooks {
  // Mode, destination (null: the current archive's user root), table lines,
  // flag, source name, parameter lines (never null), Num. 0 or -1.
  std::function<int32_t(TK_CSPLCont& C, int32_t mode, TN_UDBase* root, p3::TStringList* lines, uint8_t flag,
                        const std::string& sourceName, p3::TStringList& paramLines, int32_t num)>
      ImportTab;
  // A web-site description with at least one child; 0 when written.
  std::function<int32_t(TK_CSPLCont& C, TN_UDBase* site, const std::string& path, uint8_t opt1, uint8_t opt2)>
      CreateWebSite;
  // A web-site description whose first child's first child is a web folder.
  std::function<int32_t(TK_CSPLCont& C, TN_UDBase* site)> CreateMSDoc;
  // The atlas archive file: the user root holding exactly objs, in order.
  std::function<void(const std::string& fileName, const std::vector<TN_UDBase*>& objs)> SaveQzAtlasArchive;
  // Class tests of the atlas objects; empty: no object is one.
  std::function<bool(TN_UDBase* obj)> IsWebSite;
  std::function<bool(TN_UDBase* obj)> IsWebFolder;
};
// Installs a table; returns the one it replaces.
TK_SPLAtlasHooks K_SetSPLAtlasHooks(const TK_SPLAtlasHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_SPLAtlasHooks& K_SPLAtlasHooks();

// SPLDFPL: the DFPL command executor: runs the command lines and gives its
// warning count. Filled by K_FillSPLArchiveSlots (spl/archive_routines.cpp)
// with K_DFPLRunStrings (dfpl_executor.h); without it "RunDFPLStrings"
// answers -1 with an info line.
struct TK_SPLDFPLHooks {
  std::function<int32_t(TK_CSPLCont& C, p3::TStringList& commands, p3::TStringList* vars, const std::string& rootPath,
                        const std::string& resultIniName, bool protect, bool noSave)>
      RunStrings;
};
// Installs a table; returns the one it replaces.
TK_SPLDFPLHooks K_SetSPLDFPLHooks(const TK_SPLDFPLHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_SPLDFPLHooks& K_SPLDFPLHooks();

// SPLCodes: code subspaces ("BuildDPIndexes"). Filled by K_ACSInit
// (codes/registration.cpp); without IsCSS no object is a subspace, without
// BuildDPIndexes no indexes are built.
struct TK_SPLCodesHooks {
  std::function<bool(TN_UDBase* obj)> IsCSS;
  // For each element of dst its position in src (-1 when absent), through
  // the projection named proj when they belong to different code spaces.
  std::function<bool(TN_UDBase* src, TN_UDBase* dst, const std::string& proj, std::vector<int32_t>& inds)>
      BuildDPIndexes;
};
// Installs a table; returns the one it replaces.
TK_SPLCodesHooks K_SetSPLCodesHooks(const TK_SPLCodesHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_SPLCodesHooks& K_SPLCodesHooks();

// SPLHost: windows and the host program. EditData is filled by
// N_InstallFormsUi (forms/ui/install.cpp), SelectFilePath and Terminate by
// the main window while it runs (app/ui/app_window.cpp).
struct TK_SPLHostHooks {
  // The record editor on data of the given type; true when the data changed
  // and were accepted. formDescr is 0 for the plain editor, else the 4-byte
  // reference of the frame description object (a live data-tree object, checked
  // by the caller) whose columns the editor shows. Empty: no change.
  std::function<bool(TK_CSPLCont& C, void* data, TK_SPLDataType type, const std::string& caption, uint32_t options,
                     int32_t formDescr)>
      EditData;
  // The file-name editor: the edited path (empty: the path unchanged).
  std::function<std::string(const std::string& params, const std::string& path)> SelectFilePath;
  // Asks the program to end after the current message (empty: only
  // K_SPLTerminateRequested is set).
  std::function<void()> Terminate;
};
// Installs a table; returns the one it replaces.
TK_SPLHostHooks K_SetSPLHostHooks(const TK_SPLHostHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_SPLHostHooks& K_SPLHostHooks();

// SPLCMDParams: the program's command-parameter list, made by the
// environment start-up. Filled by K_InitEnvironment (app/environment.cpp);
// without it (or when it answers null) the list the routines read is empty.
struct TK_SPLCMDParamsHooks {
  std::function<const p3::TStringList*()> CMDParams;
};
// Installs a table; returns the one it replaces.
TK_SPLCMDParamsHooks K_SetSPLCMDParamsHooks(const TK_SPLCMDParamsHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_SPLCMDParamsHooks& K_SPLCMDParamsHooks();

// SPLCompileError: where compile errors go. Filled by the script editor
// (forms/ui/script_editor.cpp) and by the command-line runs
// (app/environment.cpp, app/main.cpp); each keeps the table it replaced and
// passes the error on to it. Without it K_ShowSPLCompileError writes
// K_SPLCompileErrorLine to the process-wide info watch as a message of type 2.
struct TK_SPLCompileErrorHooks {
  // unit may be null; column = token start minus line start; pos is the
  // 1-based text position of the token.
  std::function<void(TN_UDBase* unit, const std::string& unitName, int32_t column, int32_t row, int32_t length,
                     int32_t pos, const std::string& message)>
      ShowCompileError;
};
// Installs a table; returns the one it replaces.
TK_SPLCompileErrorHooks K_SetSPLCompileErrorHooks(const TK_SPLCompileErrorHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_SPLCompileErrorHooks& K_SPLCompileErrorHooks();
// The line the default display writes:
// Unit "<name>" row <row> pos <column> -> <message>.
std::string K_SPLCompileErrorLine(const std::string& unitName, int32_t column, int32_t row,
                                  const std::string& message);
// Shows a compile error through hooks (a table a display replaced, or the
// installed one), with the default display when its member is empty.
void K_ShowSPLCompileError(const TK_SPLCompileErrorHooks& hooks, TN_UDBase* unit, const std::string& unitName,
                           int32_t column, int32_t row, int32_t length, int32_t pos, const std::string& message);

// SPLDebug: the script debugger. The break hook clears the low six debug
// flag bits and calls Break, which shows the statement and returns with the
// flags for the next step. Filled by the script editor
// (forms/ui/script_editor.cpp); without it nothing is shown and the run
// never waits (batch runs, tests).
struct TK_SPLDebugHooks {
  std::function<void(TK_CSPLCont& cont, TK_UDProgramItem* routine, int32_t debInd)> Break;
};
// Installs a table; returns the one it replaces.
TK_SPLDebugHooks K_SetSPLDebugHooks(const TK_SPLDebugHooks& hooks);
// The installed table; a member nobody filled is empty.
const TK_SPLDebugHooks& K_SPLDebugHooks();
