// Seams of the built-in script routines toward the layers above the script
// run time: string-list handles, the atlas road (table import, web site, Word
// document, atlas archive), the DFPL executor, code subspaces, the record
// editor and the host program. Each is a settable function pointer; a null
// one means the service is not there and the routine gives its failure
// answer (see each field). The layers that own the services install them at
// start-up; tests install fakes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/strings.h"
#include "spl/context.h"

// String lists held in Integer variables by handle.
struct TK_SPLStringsHandles {
  // The list of a live handle; null for 0, an unknown or a freed handle.
  p3::TStringList* (*Get)(int32_t handle) = nullptr;
  // A new empty list and its handle (0 when none can be made).
  int32_t (*Create)() = nullptr;
};
TK_SPLStringsHandles& K_SPLStringsHandles();
// The list of a handle through the installed table; null without one.
p3::TStringList* K_SPLStringsOfHandle(int32_t handle);

// The atlas road. Arguments have been checked; the routines release their
// texts themselves. Without a hook: -1 and an info line ("CreateQzAtlasArchive"
// raises a run-time error instead).
struct TK_SPLAtlasHooks {
  // Mode, destination (null: the current archive's user root), table lines,
  // flag, source name, parameter lines (never null), Num. 0 or -1.
  int32_t (*ImportTab)(TK_CSPLCont& C, int32_t mode, TN_UDBase* root, p3::TStringList* lines, uint8_t flag,
                       const std::string& sourceName, p3::TStringList& paramLines, int32_t num) = nullptr;
  // A web-site description with at least one child; 0 when written.
  int32_t (*CreateWebSite)(TK_CSPLCont& C, TN_UDBase* site, const std::string& path, uint8_t opt1,
                           uint8_t opt2) = nullptr;
  // A web-site description whose first child's first child is a web folder.
  int32_t (*CreateMSDoc)(TK_CSPLCont& C, TN_UDBase* site) = nullptr;
  // The atlas archive file: the user root holding exactly objs, in order.
  void (*SaveQzAtlasArchive)(const std::string& fileName, const std::vector<TN_UDBase*>& objs) = nullptr;
  // Class tests of the atlas objects; null: no object is one.
  bool (*IsWebSite)(TN_UDBase* obj) = nullptr;
  bool (*IsWebFolder)(TN_UDBase* obj) = nullptr;
};
TK_SPLAtlasHooks& K_SPLAtlasHooks();

// The DFPL command executor: runs the command lines and gives its warning
// count. K_ASPLInit installs K_DFPLRunStrings (dfpl_executor.h); without it
// "RunDFPLStrings" answers -1 with an info line.
struct TK_SPLDFPLHooks {
  int32_t (*RunStrings)(TK_CSPLCont& C, p3::TStringList& commands, p3::TStringList* vars,
                        const std::string& rootPath, const std::string& resultIniName, bool protect,
                        bool noSave) = nullptr;
};
TK_SPLDFPLHooks& K_SPLDFPLHooks();

// Code subspaces ("BuildDPIndexes"). Without IsCSS no object is a subspace.
struct TK_SPLCodesHooks {
  bool (*IsCSS)(TN_UDBase* obj) = nullptr;
  // For each element of dst its position in src (-1 when absent), through
  // the projection named proj when they belong to different code spaces.
  bool (*BuildDPIndexes)(TN_UDBase* src, TN_UDBase* dst, const std::string& proj,
                         std::vector<int32_t>& inds) = nullptr;
};
TK_SPLCodesHooks& K_SPLCodesHooks();

// Windows and the host program.
struct TK_SPLHostHooks {
  // The record editor on data of the given type; true when the data changed
  // and were accepted. formDescr is 0 for the plain editor. Null: no change.
  bool (*EditData)(TK_CSPLCont& C, void* data, TK_SPLDataType type, const std::string& caption,
                   uint32_t options, int32_t formDescr) = nullptr;
  // The file-name editor: the edited path (null: the path unchanged).
  std::string (*SelectFilePath)(const std::string& params, const std::string& path) = nullptr;
  // Asks the program to end after the current message.
  void (*Terminate)() = nullptr;
};
TK_SPLHostHooks& K_SPLHostHooks();
// Set by "ApplicationTerminate" (the program's event loop reads it).
extern bool K_SPLTerminateRequested;

// Native functions the host registers for "MervilNotifyFunc", by the 4-byte
// value a script passes as F; a script can name only these, never an address.
using TK_SPLHostFunc = int32_t (*)(int32_t value, TK_SPLDataType type);
int32_t K_RegisterSPLHostFunc(TK_SPLHostFunc func);  // its id (never 0)
void K_UnregisterSPLHostFunc(int32_t id);
TK_SPLHostFunc K_SPLHostFunc(int32_t id);  // null when none is registered under id

// The context's info output (its ShowInfoProc, else its info watch).
void K_SPLShowInfo(TK_CSPLCont& C, const std::string& text, int32_t msgType = 0);

// Registration of the routine groups (K_ASPLInit calls them).
// The system's own routine "FailRun" (Msg: String) in a slot the routine
// table leaves empty: a script ends at once with its own message as a
// run-time error (filled with the tree slots).
constexpr int32_t K_FailRunSlot = 299;
void K_FillSPLTreeSlots();     // data tree, types, user interface, host
void K_FillSPLArchiveSlots();  // archives, atlas, DFPL, text files
