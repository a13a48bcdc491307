// Import of a level-marked table: a matrix of text cells whose header line
// names keys ("#LevelType", "#ID", "#Caption", ...) and territory codes and
// whose "#LevelType" column marks each line as a folder level (L), window
// group (G), table (T), data line (D) or HTML window (H, h). The import
// builds the atlas objects of every line under a root of the current
// archive. Called by the import dispatcher and the "QzImportTab" routine.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/array_types.h"
#include "base/message_sink.h"
#include "base/table_text.h"
#include "platform/ini_file.h"
#include "platform/strings.h"
#include "tree/objects.h"

// Option bits of the import.
enum : uint16_t {
  K_litReimport = 0x0001,     // find existing objects through the ID list
  K_litRefillSet = 0x0002,    // set by the import when 0x0004 is given
  K_litRefill = 0x0004,       // clear and fill again the objects found
  K_litTransposed = 0x0008,   // records are the columns
  K_litCollectIDs = 0x0010,   // put the IDs of the lines on the clipboard
  K_litNoUndefAsk = 0x0040,   // never ask about undefined values
  K_litNoUndefMsg = 0x0080,   // do not report undefined values
  K_litDropEmpty = 0x0200,    // drop empty data folders instead of building windows
  K_litNewSubspace = 0x0400,  // never reuse an equal data subspace
  K_litIDAliases = 0x0800,    // aliases include the line's ID
  K_litCaptionsOnly = 0x1000, // captions only; implies 0x0001
  K_litNoMap = 0x2000,        // no map description, projection or cartograms
};

// Imports the cell table (line 0 the header) under root (data folders) and
// webRoot (web folders; the dispatcher passes root twice). ini is the work
// ini of the run. idList: nil, or a variable holding the ID list of a
// re-import (nil there: a new list is made under 0x0001 and handed back).
// False when the header is refused (no "#LevelType", no captions, or the
// "#ID" question answered No: nothing is touched) and when the import stops
// later (a failed code-space step, a mark-up error, Abort at the
// undefined-value question): the stop is reported at level 2 and the
// objects made before it stay. Codes the code space lacks are named in one
// warning; a header none of whose codes it holds stops the import.
bool K_ImportLevelTable(uint16_t flags, TN_UDBase* root, TN_UDBase* webRoot, const TK_CellTable& cells,
                        const p3::TMemIniFile& ini, std::string_view sourceName, p3::THashedStringList** idList,
                        const TK_MessageSink& onMessage);
// The same on a matrix (its cells copied into a cell table first).
bool K_ImportLevelTable(uint16_t flags, TN_UDBase* root, TN_UDBase* webRoot, const TN_ASArray& cells,
                        const p3::TMemIniFile& ini, std::string_view sourceName, p3::THashedStringList** idList,
                        const TK_MessageSink& onMessage);

// Frees an ID list handed back by the import (the objects are not owned).
void K_FreeLevImportIDList(p3::THashedStringList*& idList);
