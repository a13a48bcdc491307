// Memory, call, array and timer routines of the routine table (see
// memory_routines.cpp) and the pump of the one-shot script timers.
#pragma once
#include <cstdint>

#include "tree/type_codes.h"

class TK_RArray;

// Fills their slots; K_ASPLInit calls it.
void K_FillSPLMemorySlots();

// Runs the routines of the timers that are due (all pending ones with all),
// each once, in the order they were set; gives how many ran. The program's event loop
// calls it; batch runs and tests call it by hand.
int32_t K_SPLFireDueTimers(bool all = false);
int32_t K_SPLPendingTimers();
// Drops every pending timer without running it.
void K_SPLClearTimers();

// The length of the array variable at place (checked already: 4 bytes of a
// live frame, stack or block) set to N as "SetLength" sets it, ta the
// variable's array type: a shared array is left to its other holders, N < 0
// means |N|, 0 empties the variable. Gives the array the variable holds then
// (no reference of its own). A reference there that names no array raises
// the bad-reference error.
TK_RArray* K_SPLSetArrayLength(uint8_t* place, int32_t n, TK_SPLDataType ta);
