// Import of a tagged source table: a text whose first line begins
// "<WyTable", read as a data tree (the root, a string vector of element
// names, then sections of string or number vectors, parameters as tag
// attributes) and turned into one web folder of tables, diagram and table
// windows and window groups (cartograms when a map is named). Names the
// code space lacks become new elements. Called by the import dispatcher.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/message_sink.h"
#include "platform/ini_file.h"
#include "platform/strings.h"
#include "tree/objects.h"

// Imports the tagged text of lines under root (the web folder's
// container). ini is the work ini of the run ("Common", "Macro",
// "Patterns", "ColorSets", "DCSpaces", "Maps", "DataMapProjs",
// "DataDataProjs"). False, with an error sent and nothing made, when the
// text is no table, its structure is broken or there is no code space.
// Exceptions of the tree and the atlas classes pass through.
bool K_ImportWyTable(TN_UDBase* root, const p3::TStringList& lines, const p3::TMemIniFile& ini,
                     std::string_view sourceName, const TK_MessageSink& onMessage);

// Element index of every name in the code space's conditions (third list),
// first match in list order, with the conditions made of one exact-name
// operand (".name") found through a hash; -1 for a name no condition takes.
// Exposed for tests and the benchmark.
class TK_UDDCSpace;
void K_QzMatchElemNames(TK_UDDCSpace* space, const std::vector<std::string>& names, std::vector<int32_t>& inds);
