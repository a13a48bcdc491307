// The parameter records of the text components as the SPL unit N_Comps
// lays them out (packed): the text box, the paragraph box, the table with
// its columns, rows, cells and set blocks, and the auxiliary line. Read by
// the text layout, the text and paragraph boxes, the table and the layout
// test.
#pragma once
#include <cstddef>
#include <cstdint>

#include "comp/component_records.h"

#pragma pack(push, 1)
// SPL "TN_AuxLine" (68 bytes).
struct TN_AuxLine {
  uint8_t ALFlags;
  uint8_t ALUnit;
  uint8_t ALReserved[2];
  int32_t ALColor;
  K_PackedValue<float> ALWidth;
  K_PackedArray ALPointAttr;
  int32_t ALNumPoints;
  K_PackedValue<TFPoint> ALPoints[6];
};

// SPL "TN_CTextBox" (70 bytes): the own part of a text box.
struct TN_CTextBox {
  uint8_t TBFlags;  // N_tbf...
  uint8_t TBReserved1[3];
  K_PackedString TBText;  // the expanded text
  uint8_t TBHorType;      // 0..5, row layout types
  uint8_t TBVertType;     // 0..4
  N_PackedUDRef TBFont;   // TN_UDLogFont, nil the default font
  K_PackedValue<float> TBFontScale;
  K_PackedValue<float> TBLineSpacing;
  uint8_t TBReserved3[8];
  K_PackedValue<int32_t> TBTextColor;
  uint8_t TBReserved4[16];
  K_PackedValue<float> TBLayoutWidth;   // LSU
  K_PackedValue<float> TBLayoutHeight;  // LSU
  K_PackedArray TBAuxLines;             // TN_AuxLine
  K_PackedString TBSrcText;
  uint8_t TBReserved6[4];
};
enum : uint8_t {
  N_tbfKeepWidth = 1,
  N_tbfKeepHeight = 2,
  N_tbfWidthFromRect = 4,
  N_tbfHeightFromRect = 8,
  N_tbfFontPerWord = 0x10,
  N_tbfSPLMacros = 0x80,
};

// SPL "TN_CParaBox" (28 bytes): the own part of a paragraph box, and the
// paragraph parameters of table cells.
struct TN_CParaBox {
  uint8_t PBReserved1;
  uint8_t PBFlags;     // text layout flags
  uint8_t PBHorMode;   // 0..4
  uint8_t PBVertMode;  // 0..4
  uint8_t PBReserved2[4];
  K_PackedValue<float> PBLineGap;  // LSU
  K_PackedArray PBTextBlocks;      // TN_OneTextBlock
  K_PackedString PBHTMLSrc;
  K_PackedString PBLastSrc;
  uint8_t PBReserved3[4];
};

// SPL "TN_TaRowColumn" (24 bytes).
struct TN_TaRowColumn {
  K_PackedValue<float> TaSize;  // 0: relative weight 100
  uint8_t TaSizeUnit;           // 3 relative weight, else a SizeToPix unit
  uint8_t TaReserved[7];
  K_PackedString TaHTMLAttrs;
  K_PackedArray TaPanel;  // TN_CPanel
  K_PackedArray TaPara;   // TN_CParaBox
};

// SPL "TN_TaCell" (36 bytes).
struct TN_TaCell {
  uint8_t TaReserved0;
  uint8_t TaCellFlags;  // 0x02: the row wins over the column
  uint8_t TaReserved1[2];
  K_PackedString TaText;
  K_PackedArray TaTextBlocks;  // TN_OneTextBlock
  K_PackedArray TaCellPara;    // TN_CParaBox
  K_PackedArray TaCellPanel;   // TN_CPanel
  N_PackedUDRef TaComp;
  K_PackedValue<double> TaValue;
  K_PackedValue<int32_t> TaInit;
};

// SPL "TN_TaSetBlock" (40 bytes).
struct TN_TaSetBlock {
  uint8_t TaSBFlags;  // bit 0: off
  uint8_t TaSBTransposed;
  uint8_t TaSBReserved[2];
  N_PackedUDRef TaSBSrcComp;
  K_PackedString TaSBSrcUPName;
  K_PackedValue<int32_t> TaSBSrcA, TaSBSrcB;
  K_PackedValue<int32_t> TaSBDstRow, TaSBDstCol;
  K_PackedValue<int32_t> TaSBNumRows, TaSBNumCols;
  K_PackedString TaSBFormat;
};

// SPL "TN_CTable" (61 bytes): the own part of a table.
struct TN_CTable {
  uint8_t TaReserved[37];
  K_PackedArray TaDefPanel;   // TN_CPanel
  K_PackedArray TaDefPara;    // TN_CParaBox
  K_PackedArray TaColumns;    // TN_TaRowColumn
  K_PackedArray TaRows;       // TN_TaRowColumn
  K_PackedArray TaCells;      // TN_TaCell, row after row
  K_PackedArray TaSetBlocks;  // TN_TaSetBlock
};

struct TN_RTextBox : TN_RCompVis {
  TN_CTextBox CTextBox;
};
struct TN_RParaBox : TN_RCompVis {
  TN_CParaBox CParaBox;
};
struct TN_RTable : TN_RCompVis {
  TN_CTable CTable;
};
#pragma pack(pop)

static_assert(sizeof(TN_AuxLine) == 68 && offsetof(TN_AuxLine, ALColor) == 4 && offsetof(TN_AuxLine, ALWidth) == 8 &&
              offsetof(TN_AuxLine, ALPointAttr) == 12 && offsetof(TN_AuxLine, ALNumPoints) == 16 &&
              offsetof(TN_AuxLine, ALPoints) == 20);
static_assert(sizeof(TN_CTextBox) == 70 && offsetof(TN_CTextBox, TBText) == 4 && offsetof(TN_CTextBox, TBHorType) == 8 &&
              offsetof(TN_CTextBox, TBVertType) == 9 && offsetof(TN_CTextBox, TBFont) == 10 &&
              offsetof(TN_CTextBox, TBFontScale) == 14 && offsetof(TN_CTextBox, TBLineSpacing) == 18 &&
              offsetof(TN_CTextBox, TBTextColor) == 30 && offsetof(TN_CTextBox, TBLayoutWidth) == 50 &&
              offsetof(TN_CTextBox, TBLayoutHeight) == 54 && offsetof(TN_CTextBox, TBAuxLines) == 58 &&
              offsetof(TN_CTextBox, TBSrcText) == 62);
static_assert(sizeof(TN_CParaBox) == 28 && offsetof(TN_CParaBox, PBLineGap) == 8 &&
              offsetof(TN_CParaBox, PBTextBlocks) == 12 && offsetof(TN_CParaBox, PBHTMLSrc) == 16 &&
              offsetof(TN_CParaBox, PBLastSrc) == 20);
static_assert(sizeof(TN_TaRowColumn) == 24 && offsetof(TN_TaRowColumn, TaSizeUnit) == 4 &&
              offsetof(TN_TaRowColumn, TaHTMLAttrs) == 12 && offsetof(TN_TaRowColumn, TaPanel) == 16 &&
              offsetof(TN_TaRowColumn, TaPara) == 20);
static_assert(sizeof(TN_TaCell) == 36 && offsetof(TN_TaCell, TaText) == 4 && offsetof(TN_TaCell, TaTextBlocks) == 8 &&
              offsetof(TN_TaCell, TaCellPara) == 12 && offsetof(TN_TaCell, TaCellPanel) == 16 &&
              offsetof(TN_TaCell, TaComp) == 20 && offsetof(TN_TaCell, TaValue) == 24 &&
              offsetof(TN_TaCell, TaInit) == 32);
static_assert(sizeof(TN_TaSetBlock) == 40 && offsetof(TN_TaSetBlock, TaSBSrcComp) == 4 &&
              offsetof(TN_TaSetBlock, TaSBSrcUPName) == 8 && offsetof(TN_TaSetBlock, TaSBSrcA) == 12 &&
              offsetof(TN_TaSetBlock, TaSBSrcB) == 16 && offsetof(TN_TaSetBlock, TaSBDstRow) == 20 &&
              offsetof(TN_TaSetBlock, TaSBDstCol) == 24 && offsetof(TN_TaSetBlock, TaSBNumRows) == 28 &&
              offsetof(TN_TaSetBlock, TaSBNumCols) == 32 && offsetof(TN_TaSetBlock, TaSBFormat) == 36);
static_assert(sizeof(TN_CTable) == 61 && offsetof(TN_CTable, TaDefPanel) == 37 &&
              offsetof(TN_CTable, TaDefPara) == 41 && offsetof(TN_CTable, TaColumns) == 45 &&
              offsetof(TN_CTable, TaRows) == 49 && offsetof(TN_CTable, TaCells) == 53 &&
              offsetof(TN_CTable, TaSetBlocks) == 57);
// The whole records hold non-standard-layout parts: the own part's place is
// asserted as what is left before it (it is the last field).
static_assert(sizeof(TN_RTextBox) == 203 && sizeof(TN_RTextBox) - sizeof(TN_CTextBox) == 133);
static_assert(sizeof(TN_RParaBox) == 161 && sizeof(TN_RParaBox) - sizeof(TN_CParaBox) == 133);
static_assert(sizeof(TN_RTable) == 194 && sizeof(TN_RTable) - sizeof(TN_CTable) == 133);
