// The import dispatcher: picks the tagged or the level-marked import by a
// source's first line, splits level-marked sources into cells by their
// kind, keeps the import-running flag and the tree views' update mode
// around the import, and reports start, end and failure. Also the sources
// as lines (files, ".xls" sheets, the clipboard), the body of the script
// routine "QzImportTab" and its installation. Used by the atlas run, the
// script routine and tests.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "atlas/tagged_import.h"
#include "base/array_types.h"
#include "platform/ini_file.h"
#include "platform/strings.h"
#include "tree/objects.h"

// Option bit of the dispatcher: the caller accepts the tagged format only.
constexpr uint32_t K_qitTaggedOnly = 0x4000;

// Source kinds: how level-marked lines are split into cells.
enum : int32_t {
  K_qskSemicolons = 0,  // ".csv": cells separated by ";"
  K_qskTabs = 1,        // other text files: by TAB
  K_qskSpreadsheet = 2, // clipboard and ".xls": TAB, quoted cells
};

// The dispatcher calls the level-marked import through
// TK_QzLevelImportHooks (atlas/hooks.h): K_ImportLevelTable unless replaced,
// as tests do; empty, level-marked sources are refused with an error.

// The longest cell a level-marked source may hold (bytes).
constexpr size_t K_QzMaxImportCell = size_t(1) << 20;

// Imports lines into target (nil: the user root). True on success. Every
// path restores the import-running flag and the update mode; the current
// archive is marked changed once at the end. The lines are the bytes of the
// source: UTF-8 (with or without a byte-order mark) is decoded, anything
// else read as Windows-1251; a character Windows-1251 lacks is refused with
// its line and column. A level-marked source is refused before anything is
// built when its padded cell matrix would be too large, when its header
// holds another separator instead of its kind's, or when a cell is longer
// than K_QzMaxImportCell; rows that a quote ended early are named in one
// warning. idList: nil, or a variable holding the caller's ID list of a
// re-import.
bool K_ImportTableToArchive(uint32_t flags, TN_UDBase* target, const p3::TStringList& lines, int32_t kind,
                            const p3::TMemIniFile& ini, std::string_view sourceName, p3::THashedStringList** idList,
                            const TK_MessageSink& sink);

// The script routine's body: the parameter lines become the work ini of
// the import; without them "Не заданы строки с параметрами загрузки" at
// level 2 and false.
bool K_QzImportTab(uint32_t flags, TN_UDBase* target, const p3::TStringList& lines, int32_t kind,
                   std::string_view sourceName, const p3::TStringList* paramLines, p3::THashedStringList** idList,
                   const TK_MessageSink& sink);

// ---- sources ----
// The kind of a table file by its extension (any letter case): ".csv" 0,
// ".xls" 2, others 1.
int32_t K_QzImportSourceKind(std::string_view fileName);
// A table file as lines (cleared first) and its kind: the first sheet of an
// ".xls" as N_ExcelSheetLines reads it, other files as text lines. Raises
// the readers' errors (a missing file, a damaged book). The atlas run and the
// tests read tables through it; the script routine "StringsLoad" reads
// ".xls" through N_ExcelSheetLines as well.
void K_QzReadImportFile(std::string_view fileName, p3::TStringList& lines, int32_t& kind);
// The clipboard's text as lines (kind 2); the source name is "Буфер".
void K_QzReadImportClipboard(p3::TStringList& lines, int32_t& kind, std::string& sourceName);

// Installs K_QzImportTab as the body of the script routine "QzImportTab".
void K_InstallQzImportTab();
