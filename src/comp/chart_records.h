// The parameter records of the chart components as the SPL unit N_Comps
// lays them out (packed): the arrow, the 2D space, the linear histogram
// with its styles and decoration attributes, the pie chart, the axis
// ticks, the text marks with their attribute and block records and the
// automatic axis. Read by the chart components and the layout test.
#pragma once
#include <cstddef>
#include <cstdint>

#include "comp/component_records.h"
#include "draw/canvas.h"
#include "draw/panels.h"
#include "draw/size_units.h"

#pragma pack(push, 1)
// SPL "TN_CSArrow" (64 bytes).
struct TN_CSArrow {
  uint8_t SAFlags;      // 1 a closed figure through SAAttribs, 2 through SAPoint1, 4 from SAPoint1 to SAPoint2
  uint8_t SADirection;  // 0 up, then by eighths clockwise to 7 up and left
  uint8_t SAReserved[2];
  float SATailWidth, SAHeadWidth, SAShaftLength, SAHeadLength;  // LSU
  K_PackedArray SAAttribs;                                      // TN_ContAttr
  TN_MPointSize SAPoint1, SAPoint2;
  K_PackedValue<TFRect> SASegment;  // tail X, tail Y, tip X, tip Y in pixels (the last run's)
};
// SPL "TN_C2DSpace" (36 bytes).
struct TN_C2DSpace {
  uint8_t DSSwapXY;    // 1: user X runs vertically
  uint8_t DSXReverse;  // 1: X against the normal direction
  uint8_t DSYReverse;  // non-zero: Y against the normal direction
  uint8_t DSReserved;
  double DSX0, DSX1, DSY0, DSY1;
};
// SPL "TN_C2DLHStyle" (40 bytes).
struct TN_C2DLHStyle {
  int32_t LHSFlags;  // 2 or 4: the band spans the visual parent, 4 the grandparent
  int32_t LHSFillColor;
  int32_t LHSBorderColor;
  float LHSBorderWidth;  // LSU
  int32_t LHSReserved;
  K_PackedValue<TFRect> LHSBandShifts;  // LSU
  K_PackedArray LHSPanel;               // TN_CPanel
};
// SPL "TN_LHBandAttr" (76 bytes).
struct TN_LHBandAttr {
  uint8_t BAKind;  // 0 the rectangle, 1 the component, 2 the parent, 3 the grandparent, 4 nothing
  uint8_t BAReserved[3];
  TN_CPanel BAPanel;  // colours -2 take the decoration colour
};
// SPL "TN_C2DLinHist" (141 bytes), after the 2D space.
struct TN_C2DLinHist {
  uint8_t LHFlags;  // N_lhf...
  uint8_t LHColorMode, LHColor2Mode, LHStyleIndMode;
  uint8_t LHReserved1;
  TN_CellsDistrParams LHGroupCells;
  uint8_t LHReserved2[4];
  TN_CellsDistrParams LHBarCells;
  uint8_t LHReserved3[4];
  K_PackedArray LHColors2, LHColors;  // Integer
  K_PackedArray LHStyle;              // TN_C2DLHStyle
  uint8_t LHReserved4[4];
  K_PackedArray LHStyles;  // TN_C2DLHStyle
  K_PackedArray LHValues;  // Double, a matrix
  uint8_t LHReserved5[4];
  K_PackedArray LHStyleInds;      // Byte
  K_PackedArray LHGroupDecor;     // Integer
  K_PackedArray LHBarGroupDecor;  // Byte
  K_PackedArray LHBarDecor;       // Byte
  K_PackedArray LHElemDecor;      // Byte
  K_PackedArray LHDecorStrs;      // String
  K_PackedArray LHBandAttrs;      // TN_LHBandAttr
  double LHBaseValue;
};
// SPL "TN_CPieChart" (48 bytes).
struct TN_CPieChart {
  uint8_t PCFlags;  // N_pcf...
  uint8_t PCReserved1[3];
  float PCDepthPerc, PCStartAngle;
  int32_t PCBorderColor;
  float PCBorderWidth, PCSideBright, PCLabelZoom1, PCLabelZoom2, PCReserved2, PCMinAngle;
  K_PackedArray PCValues;  // Double
  K_PackedArray PCColors;  // Integer
};
// SPL "TN_CAxisTics" (32 bytes).
struct TN_CAxisTics {
  uint8_t ATAxis;  // 0 X, 1 Y
  uint8_t ATReserved[3];
  double ATOrigin;
  K_PackedArray ATValues;  // Double
  double ATStep;
  K_PackedArray ATAttribs;  // TN_ContAttr
  N_PackedUDRef AT2DSpace;
};
// SPL "TN_StrPosParams" (20 bytes) as the records hold it.
using TN_PackedStrPos = K_PackedValue<TN_StrPosParams>;
// SPL "TN_TextMarkAttr" (52 bytes).
struct TN_TextMarkAttr {
  uint8_t TMAReserved[4];
  K_PackedString TMAFormat;
  int32_t TMAColor;
  K_PackedArray TMAFont;  // TN_NFont
  TN_PackedStrPos TMAPos;
  float TMAXPerc, TMAYPerc;
  K_PackedString TMASuffix;
  K_PackedArray TMAPanel;  // TN_CPanel
};
// SPL "TN_TextMarkBlock" (48 bytes).
struct TN_TextMarkBlock {
  uint8_t TMBFlags;  // 1: the affix after the text
  uint8_t TMBReserved[3];
  K_PackedString TMBFormat;
  K_PackedArray TMBFont;  // TN_NFont
  int32_t TMBColor;
  K_PackedString TMBAffix;
  float TMBXPlace, TMBYPlace;  // per cent of the interval
  TN_MPointSize TMBShift;
  float TMBAlignX, TMBAlignY;  // per cent
};
// SPL "TN_CTextMarks" (128 bytes).
struct TN_CTextMarks {
  uint8_t TMFlags;  // N_tmf...
  uint8_t TMXMode, TMYMode;
  uint8_t TMReserved1;
  TN_CellsDistrParams TMCells;
  float TMMaxWidth;       // mm, 0 no limit
  K_PackedArray TMTexts;  // String
  K_PackedArray TMRects;  // TFRect
  K_PackedArray TMData;   // Double
  N_PackedUDRef TMBaseComp;
  TN_TextMarkAttr TMAttribs;
  K_PackedArray TMAltAttribs;  // TN_TextMarkAttr
  K_PackedArray TMAttrInds;    // Byte
  uint8_t TMReserved2[4];
  K_PackedArray TMBlocks;     // TN_TextMarkBlock
  K_PackedArray TMBlockInds;  // Integer
};
// SPL "TN_CAutoAxis" (116 bytes).
struct TN_CAutoAxis {
  uint8_t AAFlags;  // 1: a plain line, else an arrow
  uint8_t AAReserved1[3];
  float AAGap, AALabelGap;                         // LSU
  float AAHeadWidth, AAShaftLength, AAHeadLength;  // multiples of the line width
  uint8_t AAReserved2[4];
  K_PackedArray AALineAttribs;      // TN_ContAttr
  float AATickBefore, AATickAfter;  // LSU
  TN_MScalSize AAMinStep;           // unit 5: user units
  K_PackedArray AATickAttribs;      // TN_ContAttr
  uint8_t AAReserved3[16];
  K_PackedArray AATickAttribs2;  // TN_ContAttr
  uint8_t AAReserved4[20];
  K_PackedArray AAFont;  // TN_NFont
  uint8_t AAReserved5[8];
  K_PackedString AAFormat;
  uint8_t AAReserved6[4];
  N_PackedUDRef AA2DSpace;
};

// The parameter records of the classes: the visual head, then the own parts.
struct TN_RSArrow {
  TN_RCompVis Vis;
  TN_CSArrow CSArrow;
};
struct TN_R2DSpace {
  TN_RCompVis Vis;
  TN_C2DSpace C2DSpace;
};
struct TN_R2DLinHist {
  TN_RCompVis Vis;
  TN_C2DSpace C2DSpace;
  TN_C2DLinHist C2DLinHist;
};
struct TN_RPieChart {
  TN_RCompVis Vis;
  TN_CPieChart CPieChart;
};
struct TN_RAxisTics {
  TN_RCompVis Vis;
  TN_CAxisTics CAxisTics;
};
struct TN_RTextMarks {
  TN_RCompVis Vis;
  TN_CTextMarks CTextMarks;
};
struct TN_RAutoAxis {
  TN_RCompVis Vis;
  TN_CAutoAxis CAutoAxis;
};
#pragma pack(pop)

static_assert(sizeof(TN_StrPosParams) == 20);
static_assert(sizeof(TN_CSArrow) == 64 && offsetof(TN_CSArrow, SATailWidth) == 4 &&
              offsetof(TN_CSArrow, SAAttribs) == 20 && offsetof(TN_CSArrow, SAPoint1) == 24 &&
              offsetof(TN_CSArrow, SAPoint2) == 36 && offsetof(TN_CSArrow, SASegment) == 48);
static_assert(sizeof(TN_C2DSpace) == 36 && offsetof(TN_C2DSpace, DSX0) == 4 && offsetof(TN_C2DSpace, DSY1) == 28);
static_assert(sizeof(TN_C2DLHStyle) == 40 && offsetof(TN_C2DLHStyle, LHSBandShifts) == 20 &&
              offsetof(TN_C2DLHStyle, LHSPanel) == 36);
static_assert(sizeof(TN_LHBandAttr) == 76 && offsetof(TN_LHBandAttr, BAPanel) == 4);
static_assert(sizeof(TN_C2DLinHist) == 141 && offsetof(TN_C2DLinHist, LHGroupCells) == 5 &&
              offsetof(TN_C2DLinHist, LHBarCells) == 41 && offsetof(TN_C2DLinHist, LHColors2) == 77 &&
              offsetof(TN_C2DLinHist, LHStyle) == 85 && offsetof(TN_C2DLinHist, LHStyles) == 93 &&
              offsetof(TN_C2DLinHist, LHValues) == 97 && offsetof(TN_C2DLinHist, LHStyleInds) == 105 &&
              offsetof(TN_C2DLinHist, LHDecorStrs) == 125 && offsetof(TN_C2DLinHist, LHBandAttrs) == 129 &&
              offsetof(TN_C2DLinHist, LHBaseValue) == 133);
static_assert(sizeof(TN_CPieChart) == 48 && offsetof(TN_CPieChart, PCBorderColor) == 12 &&
              offsetof(TN_CPieChart, PCMinAngle) == 36 && offsetof(TN_CPieChart, PCValues) == 40);
static_assert(sizeof(TN_CAxisTics) == 32 && offsetof(TN_CAxisTics, ATValues) == 12 &&
              offsetof(TN_CAxisTics, ATStep) == 16 && offsetof(TN_CAxisTics, AT2DSpace) == 28);
static_assert(sizeof(TN_TextMarkAttr) == 52 && offsetof(TN_TextMarkAttr, TMAPos) == 16 &&
              offsetof(TN_TextMarkAttr, TMAXPerc) == 36 && offsetof(TN_TextMarkAttr, TMAPanel) == 48);
static_assert(sizeof(TN_TextMarkBlock) == 48 && offsetof(TN_TextMarkBlock, TMBShift) == 28 &&
              offsetof(TN_TextMarkBlock, TMBAlignX) == 40);
static_assert(sizeof(TN_CTextMarks) == 128 && offsetof(TN_CTextMarks, TMMaxWidth) == 36 &&
              offsetof(TN_CTextMarks, TMBaseComp) == 52 && offsetof(TN_CTextMarks, TMAttribs) == 56 &&
              offsetof(TN_CTextMarks, TMAltAttribs) == 108 && offsetof(TN_CTextMarks, TMBlocks) == 120 &&
              offsetof(TN_CTextMarks, TMBlockInds) == 124);
static_assert(sizeof(TN_CAutoAxis) == 116 && offsetof(TN_CAutoAxis, AALineAttribs) == 28 &&
              offsetof(TN_CAutoAxis, AAMinStep) == 40 && offsetof(TN_CAutoAxis, AATickAttribs) == 48 &&
              offsetof(TN_CAutoAxis, AATickAttribs2) == 68 && offsetof(TN_CAutoAxis, AAFont) == 92 &&
              offsetof(TN_CAutoAxis, AAFormat) == 104 && offsetof(TN_CAutoAxis, AA2DSpace) == 112);
static_assert(offsetof(TN_RSArrow, CSArrow) == 133 && offsetof(TN_R2DLinHist, C2DLinHist) == 169 &&
              sizeof(TN_R2DLinHist) == 310 && offsetof(TN_RAutoAxis, CAutoAxis) == 133);

// LHFlags bits.
enum : uint8_t { N_lhfPercent = 0x01, N_lhfStacked = 0x02, N_lhfColumnGroups = 0x04, N_lhfDrawBars = 0x08 };
// PCFlags bits.
enum : uint8_t { N_pcfClockwise = 0x01, N_pcfSorted = 0x02, N_pcfPercents = 0x04 };
// TMFlags bits.
enum : uint8_t {
  N_tmfGroupRects = 0x01,
  N_tmfBarRects = 0x0E,
  N_tmfGroupBlocks = 0x04,
  N_tmfBaseValues = 0x10,
  N_tmfOwnValues = 0x20,
  N_tmfNoBlockDraw = 0x40,
  N_tmfBlockMode = 0x80
};
