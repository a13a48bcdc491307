// Command-line, string-list, vector, set and iterator routines of the routine
// table (see list_routines.cpp): their registration, the command-parameter list
// they read and the string lists behind script handles.
#pragma once
#include <cstdint>

#include "platform/strings.h"

// Fills their slots; K_ASPLInit calls it.
void K_FillSPLListSlots();

// The program's command-parameter list, made by the environment start-up in
// a higher layer (TK_SPLCMDParamsHooks); without one the list is empty.
const p3::TStringList& K_SPLCMDParams();

// The string list behind a live handle; null for 0, a stale or a forged one.
p3::TStringList* K_SPLStringList(int32_t handle);
// A new string list and its handle (what "StringsAdd" makes in a variable
// holding 0).
int32_t K_SPLNewStringList();

// The script's memory bound: the string lists scripts hold count against it
// together with the system heap's live blocks (its whole range by default;
// tests lower it). A string-list routine that would pass it fails with the
// out-of-memory error.
extern int64_t K_SPLMemoryBound;
