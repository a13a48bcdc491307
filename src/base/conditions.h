// Names tested against condition lines, wildcard masks, flags from name
// lists, and K-of-N combinations as bit sets with their selection by
// condition sets. Used by file searches, virtual files, the tagged import,
// the condition searches over string arrays and the script routines over sets.
#pragma once
#include <cstdint>
#include <string_view>

class TK_Tokenizer;

// The condition tokenizer: blanks and commas, one pair of double quotes
// (created by K_AInit0).
extern TK_Tokenizer* K_CondTokenizer;

// Condition line: operands joined by "or"/"and" (strictly left to right),
// each maybe after "not"; "#mask" matches the Latin-upper-cased text, ".name"
// is the whole name (Latin case ignored), any other word is a part of the
// upper-cased text. Empty condition: false.
bool K_CheckTextByCondition(std::string_view Text, std::string_view Condition);
// "*" any run (also none), "?" one character, others themselves
// (case-sensitive). In file-name mode a text without "." gets one appended
// when the mask holds one, so "*.*" matches names without extension.
bool K_MatchMask(std::string_view Text, std::string_view Mask, bool FileNameMode);
// Bit i mod 32 for every item of the comma text Names found (Latin case
// ignored) at index i of the comma text AllNames.
uint32_t K_SetFromNames(std::string_view Names, std::string_view AllNames);

// ---- combinations ----
// C(N, K); 0 for K < 0 or K > N; raises ERangeError above the 32-bit range.
int32_t K_CombinationsCount(int32_t N, int32_t K);
// Writes every K-element subset of 0..N-1 as a row of RowBytes bytes (a bit
// set), in lexicographic order of the elements; Data must be zeroed. Returns
// the number of rows (0 for K < 1 or K > N).
int32_t K_BuildCombinations(void* Data, int32_t RowBytes, int32_t N, int32_t K);
using TK_SetTestFunc = bool (*)(const uint8_t* S, const uint8_t* T, int32_t N);
// Indexes (32-bit, one after another in Out) of the sets S for which Test
// (S, T, N) holds for every condition set T. Returns their number.
int32_t K_SelectSetsByCondition(int32_t* Out, const void* Sets, int32_t SetStep, int32_t SetCount,
                                const void* Conds, int32_t CondStep, int32_t CondCount, int32_t N,
                                TK_SetTestFunc Test);
bool K_SetNotContains(const uint8_t* S, const uint8_t* T, int32_t N);  // T has an element S lacks
bool K_SetDisjoint(const uint8_t* S, const uint8_t* T, int32_t N);     // no common element
