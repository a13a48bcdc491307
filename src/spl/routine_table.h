// The routine table: 300 slots of built-in routines, each a name that SPL
// units declare and a body that works on the execution context's stack;
// the name list the compiler looks names up in; and the script run-time
// initialisation K_ASPLInit (classes, tokenizers, word lists, slots 0..199).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/tokenizer.h"
#include "platform/strings.h"
#include "spl/context.h"

using TK_SPLRoutineProc = void (*)(TK_CSPLCont& cont);

constexpr int32_t K_SPLRoutineSlots = 300;
// Empty string / null: an empty slot.
extern std::string K_SPLRoutineNames[K_SPLRoutineSlots];
extern TK_SPLRoutineProc K_SPLRoutineProcs[K_SPLRoutineSlots];

// Fills a slot; a filled slot stays as it is (slots are filled once).
void K_SetSPLRoutine(int32_t slot, std::string_view name, TK_SPLRoutineProc proc);

// The 300 slot names in slot order, "84" for an empty slot; built on first
// use and compared without regard to Latin letter case.
p3::THashedStringList& K_SPLRoutineNameList();
// The slot of a routine name; -1 when there is none.
int32_t K_SPLRoutineSlot(std::string_view name);

// Shared objects of the script run time (valid after K_ASPLInit).
TK_Tokenizer& K_SPLUnitTokenizer();
TK_Tokenizer& K_SPLLiteralTokenizer();
const p3::TStringList& K_SPLSectionWords();
const p3::TStringList& K_SPLOperators();  // index = operator number
const p3::TStringList& K_SPLBaseTypeList();  // index = type code
p3::THashedStringList& K_SPLHostObjects();
inline constexpr std::string_view K_SPLRootPath = "@:\\SPL";

// Runs the compiled routine obj (anything else: "Routine call error") on the
// arguments on the stack, with the debugger's step-into turned into a step in
// the callee; a run-time error in it goes on as one in the caller.
void K_SPLCallRoutine(TK_CSPLCont& C, TN_UDBase* obj);

// The script run-time initialisation; a second call does nothing.
void K_ASPLInit();

// Operator and conversion bodies (filled by K_ASPLInit).
void K_FillSPLOperatorSlots();
// "_ElemPointer" and "ALength" (filled by K_ASPLInit).
void K_FillSPLArrayAccessSlots();
// The names of the routines of the other routine libraries, so that units
// declaring them compile; their bodies come with those libraries.
void K_FillSPLLibraryNames();

// Registration of the routine groups (K_ASPLInit calls them).
// The system's own routine "FailRun" (Msg: String) in a slot the routine
// table leaves empty: a script ends at once with its own message as a
// run-time error (filled with the tree slots).
constexpr int32_t K_FailRunSlot = 299;
void K_FillSPLTreeSlots();     // data tree, types, user interface, host
void K_FillSPLArchiveSlots();  // archives, atlas, DFPL, text files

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
