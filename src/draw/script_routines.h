// The drawing side's built-in script routines (slots 204 to 261 but 206):
// the context's parameters and counter, the Word tables and variables, the
// Excel sheets, sample and date texts, word forms, column numbers, matrix
// rows and running a component. Registered by the drawing side's start-up;
// the debug values are written by some of them for diagnostics.
#pragma once
#include <array>
#include <cstdint>
#include <string>

class TK_CSPLCont;
class TN_GlobCont;

// Three debug texts and a debug number the routines write; nothing reads
// them back here.
extern std::array<std::string, 3> N_DebugTexts;
extern int32_t N_DebugNumber;

// The default date-time format of "DateTimeToStr" and "WSInfoToStr".
extern std::string N_DefDateTimeFormat;

// The drawing context of the running script when it runs for a component
// (a TN_NKGlobCont with a current component), else nullptr.
TN_GlobCont* N_ComponentGCont(TK_CSPLCont& C);

// A String slot of the system heap holding the empty text, emptied again
// on every call; "CSItemKeyPDyn" answers it for a code not in the space.
// Allocated once, by the first call.
void* N_EmptyTextSlot();

// Fills the routine slots.
void N_FillDrawSPLSlots();
