// The drawing library's process-wide state: the standard colour tables,
// the SPL type codes the drawing side looks up by name, the settings read
// from the program ini ([GlobalFlags], [User_Interface], [N_ProtChan]) and
// the routines that turn macro names into table rows through a value
// provider (the drawing context fills Word documents with them).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/strings.h"
#include "tree/type_codes.h"

// SPL type codes for the other parts of the drawing side; -1 while the
// unit defining the type is not compiled.
extern int32_t N_SPLTBool1;           // "Bool1"
extern int32_t N_SPLTBoolean4;        // "TN_Boolean4"
extern int32_t N_SPLTCPanel;          // "TN_CPanel"
extern int32_t N_SPLTMEWordFlags;     // "TN_MEWordFlags"
extern int32_t N_SPLTMEWordPSMode;    // "TN_MEWordPSMode"
extern int32_t N_SPLTNFont;           // "TN_NFont"
extern int32_t N_SPLTOneTextBlock;    // "TN_OneTextBlock"
// Read only by the start-up (data/spl/N_DrawTypes.spl defines them).
extern int32_t N_SPLTMEDebFlags;      // "TN_MEDebFlags", set, 1 byte
extern int32_t N_SPLTRecompFlags;     // "TK_RecompileGSPLFlags", set, 1 byte
extern int32_t N_SPLTTextModeFlags;   // "TK_TextModeFlags", set, 2 bytes
extern int32_t N_SPLTProtChannelInfo; // "TN_ProtChannelInfo": Byte, String, Integer (9 bytes)

// Start-up of the drawing library, once, after the environment (program ini
// loaded, its SPL units compiled) and before any script runs: system flags,
// colour tables, type codes, [GlobalFlags] MEDebFlags (4 routes debug
// channel 0 to debug file 0; 16 gives the info watch a 200-line window,
// otherwise none), RecompFlags and SDTUnloadFlags (into K_TextModeFlags,
// kept when missing), the three resolutions of [User_Interface] into
// N_MEGlobObj (created when missing), the UI string table and the protocol
// channels of [N_ProtChan] (one per line named by a number, "flags 'file'
// lines"). A value that does not parse raises p3::Exception
// "K_SPLValueFromString error" CR LF message CR LF value. A key whose type
// is unknown (its unit not compiled) is passed over with an info-watch line.
void N_InitDrawLibGlobals();
// Frees what the start-up made (colour tables, string table, map-editor
// globals, protocol channels).
void N_FreeDrawLibGlobals();

// The value provider: the address of the named value (nullptr when unknown)
// and its type pair.
using TN_MacroValueProvider = std::function<void*(const std::string& Name, TK_SPLDataType& Type)>;

// "(" "??" + Name + "??" ")" without a provider; otherwise the value's SPL text,
// empty when the provider knows no value.
void N_MacroValueToStr(const std::string& Name, std::string& Text, const TN_MacroValueProvider& Provider);
// Clears Rows and fills it row by row, one cell per name: without a provider
// four rows of Name_1 .. Name_4; with one, array names give their elements
// (the row count is the shortest array's length, 1 without arrays), other
// names their value text in every row ("!!!No Value", "!!!WRong VArray",
// "!!!Empty Array" for what cannot be shown). The row count.
int32_t N_MacroValuesToRows(const std::vector<std::string>& Names, p3::TStringList& Rows,
                            const TN_MacroValueProvider& Provider);
