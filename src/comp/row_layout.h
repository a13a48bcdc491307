// The one-dimensional row layout N_OneDimLayout: elements of known widths
// distributed into rows no wider than a given width and placed in each
// row by one of six alignment types. Abstract units; used by the text box
// (one element per word) and the legends.
#pragma once
#include <cstdint>
#include <vector>

// One element: its slot width, its own width (centring in the slot),
// flags (1 the row ends after it, 2 no gap after it), and what the layout
// sets: position from the row start, row index.
struct TN_ODLElem {
  float SlotWidth = 0;
  float OwnWidth = 0;
  uint8_t Flags = 0;
  float Pos = 0;
  int32_t RowInd = 0;
};
using TN_ODLElems = std::vector<TN_ODLElem>;

// One row: first element, element count, width (slots and inner gaps),
// paragraph end, gaps inside.
struct TN_ODLRow {
  int32_t FirstElem = 0;
  int32_t NumElems = 0;
  float Width = 0;
  uint8_t ParaEnd = 0;
  int32_t NumGaps = 0;
};
using TN_ODLRows = std::vector<TN_ODLRow>;

// The task and its result.
struct TN_OneDimLayout {
  uint8_t Flags = 0;  // 1 result width = given width; 2 centre elements in their slots
  uint8_t Type = 0;   // 0 start, 1 centre, 2 end, 3 justified, 4 even margins, 5 common offset
  float Free = 0;     // the caller's (the text box keeps its row height here)
  float Gap = 0;      // 0 counts as 0.0001
  float MarginPerc = 0;  // 0 becomes 100
  float MaxGap = 0;      // 0 becomes 3.3e38
  float GivenWidth = 0;
  float ResWidth = 0;
  int32_t MaxInRow = 0;  // 0 no limit
  int32_t NumElems = 0;
  int32_t NumRows = 0;
  TN_ODLElems Elems;
  TN_ODLRows Rows;
};

// Fills the rows, their count, the result width and every element's
// position and row index. The caller sizes Elems to NumElems.
void N_OneDimLayout(TN_OneDimLayout& L);
