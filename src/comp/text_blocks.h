// Text blocks (TN_OneTextBlock): runs of text with their own font and
// colours, made from a small HTML subset (B, I, FONT, SPAN, BR), created
// and initialised in record arrays, and the attribute text of a table
// cell. Used by the paragraph box, the table and the text layout.
#pragma once
#include <cstdint>
#include <string>

#include "draw/context.h"

class TK_RArray;
class TN_OCanvas;
struct K_PackedArray;

// The defaults of block Index: all zero, text "123"; block 0 background
// -1, every other block text colour -2 and background -2. B's old content
// is not released (N_InitTextBlocks releases it).
void N_InitTextBlock(TN_OneTextBlock* B, int32_t Index);
// N_InitTextBlock on elements First .. First + Count - 1 when the array's
// element type is "TN_OneTextBlock"; other arrays are left alone.
void N_InitTextBlocks(TK_RArray* A, int32_t First, int32_t Count);
// The element initialiser registered for "TN_OneTextBlock".
void N_InitOneTextBlockElems(TK_RArray* A, int32_t First, int32_t Count);
// Creates the array in the slot when it is nil (First + Count elements,
// counted references when asked), lengthens a shorter one to First + Count,
// then initialises that range.
TK_RArray* N_PrepTextBlocks(K_PackedArray& Slot, int32_t First, int32_t Count, bool Counted);
// The text of the first block of kind 1; empty when there is none.
std::string N_GetTextBlocksAttrs(TK_RArray* A);
// Converts an HTML-subset text into the blocks of the slot (made with three
// initialised blocks when nil). Canvas converts pixel and millimetre font
// sizes (nullptr: one pixel per LSU). Errors are written to protocol
// channel 0 and leave the blocks built so far; nothing raises.
void N_HTMLToTextBlocks(const std::string& Src, K_PackedArray& Slot, const TN_OCanvas* Canvas, bool Counted);
