// Bit sets of N elements: element i is bit i mod 8 of byte i div 8. Set
// operations and tests, a set as a list of indexes, and the mask of one
// index. Used by the combinations and set selection of conditions.h and the
// script set routines.
#pragma once
#include <cstdint>

// Op 0: A or B, 1: A and not B, 2: A and B; without B the result is A.
// Writes the result to Dest when given; true when the result is not empty
// (without Dest only that is tested). Other values of Op give A.
bool K_SetOp(uint8_t* Dest, const uint8_t* A, const uint8_t* B, int32_t Op, int32_t N);
int32_t K_SetToInds(void* Out, const uint8_t* Set, int32_t N, int32_t Step, int32_t Base);
uint8_t K_BitMaskOfIndex(int32_t& V);
