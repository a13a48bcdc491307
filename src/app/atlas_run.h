// The non-visual steps of the atlas generator's "Создать Атлас": the work
// ini made from the settings file's sections, the source table read as
// lines, the import of those lines into the working archive and the site
// published from the imported objects. The main form (ui/main_form.h) calls
// them in order; the benchmark runs them without a window.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ini_file.h"
#include "platform/strings.h"

class TN_MemTextFragms;
class TN_UDBase;

// A message of a run: text (CP1251) and type (0 information, 1 warning,
// 2 error).
using TK_KovraSink = std::function<void(const std::string& Text, int32_t Type)>;

// The work ini: every fragment as text lines in the form it was read in,
// then every name=value line of the program ini's section "KovraIniConst"
// written into section "Common" (an existing key overwritten).
void K_KovraFillWorkIni(const TN_MemTextFragms& Fragms, p3::TMemIniFile& WorkIni, p3::TStringList& Scratch);

// The spreadsheet text of an ".xls" file's first sheet, split at every line
// break. Raises the workbook reader's errors.
void K_KovraReadXlsLines(const std::string& FileName, p3::TStringList& Lines);

// Imports Lines (source kind Kind: 0 ";" text, 1 TAB text, 2 spreadsheet
// text) under Target with the work ini; false when the import failed.
bool K_KovraImport(uint16_t Flags, TN_UDBase* Target, const p3::TStringList& Lines, int32_t Kind,
                   const p3::TMemIniFile& WorkIni, std::string_view SourceName, const TK_KovraSink& Sink);

// The pristine snapshot of the working archive: the bytes of its binary
// serialisation (children only). Taken once; every run starts from it.
std::string K_KovraTakeSnapshot(TN_UDBase* Archive);
// Replaces the archive's entries by the snapshot's (loaded from a copy of
// the bytes: a load consumes its buffer) and runs the after-load
// processing, which finds the user root again. False when the bytes did not
// load in full.
bool K_KovraRestoreSnapshot(TN_UDBase* Archive, const std::string& Bytes);

// The imported object of a run: the first web folder among the user
// root's entries (a level-marked import puts its data folder before it, a
// tagged one makes the web folder only); nil when there is none.
TN_UDBase* K_KovraImportedObj();

// Publishes PubObj (the tree-view window holding the imported object) into
// OutName, ShownObj first, with the layout VWLayout, the window name
// VWinName, the page name PageName and the pack mode. Negative when the
// build failed (its errors went to Sink).
int32_t K_KovraBuildSite(std::string_view OutName, TN_UDBase* PubObj, TN_UDBase* ShownObj, TN_UDBase* VWLayout,
                         std::string_view VWinName, std::string_view PageName, int32_t PackMode, uint8_t EncodeMode,
                         const TK_KovraSink& Sink);
