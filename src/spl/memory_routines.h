// Memory, call, array and timer routines of the routine table (see
// memory_routines.cpp) and the pump of the one-shot script timers.
#pragma once
#include <cstdint>

// Fills their slots; K_ASPLInit calls it.
void K_FillSPLMemorySlots();

// Runs the routines of the timers that are due (all pending ones with all),
// each once, in the order they were set; gives how many ran. The program's event loop
// calls it; batch runs and tests call it by hand.
int32_t K_SPLFireDueTimers(bool all = false);
int32_t K_SPLPendingTimers();
// Drops every pending timer without running it.
void K_SPLClearTimers();
