// Packed item codes of the coded-object map layers: a code word holds a
// code-dimension index in bits 24-28 and a code in bits 0-23 (bits 29-31
// clear). Packing, unpacking, walking the runs of one dimension and the text
// form of a code list. Used by the map layers, their text form and editors.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/array_types.h"

constexpr int32_t N_MaxItemCode = 0xFFFFFF;
constexpr int32_t N_MaxCDimInd = 31;
// Bits a stored code word must have clear.
constexpr uint32_t N_CodeWordFreeBits = 0xE0000000u;

// (CDimInd shl 24) or Code; "Bad CDimInd!" for an index of 32 or more and
// "Bad Code!" for a code above FFFFFF hex (both taken unsigned).
int32_t N_PackCode(int32_t CDimInd, int32_t Code);
void N_UnpackCode(int32_t Word, int32_t& CDimInd, int32_t& Code);
inline int32_t N_CodeDim(int32_t Word) { return (uint32_t(Word) >> 24) & 0x1F; }
inline int32_t N_CodeValue(int32_t Word) { return Word & 0xFFFFFF; }
// The dimension of the run starting at Pos (256 at the end, Pos >= Count)
// and its length; Pos moves past the run.
int32_t N_NextCodesRun(const int32_t* Words, int32_t Count, int32_t& Pos, int32_t& Len);
// Walks the runs while their dimension is below Dim: Pos is the position
// after the run of Dim and Len its length (0 when Dim is absent).
void N_FindCodesRun(const int32_t* Words, int32_t Count, int32_t Dim, int32_t& Pos, int32_t& Len);
// "%d %d " (dimension, code) for every word; empty for none.
std::string N_CodesToStr(const int32_t* Words, int32_t Count);
// The same text appended to Out.
void N_AppendCodesStr(std::string& Out, const int32_t* Words, int32_t Count);
// Pairs of integers (dimension, code) packed into Codes from index 0 (grown
// by the capacity rule); their number. One integer alone is a code of
// dimension 0, a single -1 none; parsing stops at the first word that is not
// an integer; an odd integer after the first pair raises "Bad Code!".
int32_t N_StrToCodes(std::string_view Text, TN_IArray& Codes);
