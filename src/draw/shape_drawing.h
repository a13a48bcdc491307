// What the drawing context draws figures with: the contour attributes
// (TN_ContAttr: fill, border pen, dashes, markers), point attributes
// (TN_PointAttr1, TN_PointAttr2 and the parameters of their shape kinds),
// the straight-arrow record and the per-depth buffers of DrawShape
// (flat lines, dash lengths, prepared marker symbols and positions).
// Legends, map signs, arrows and every framed component use them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/array_types.h"
#include "forms/frame_descriptions.h"
#include "geo/shape_coords.h"

// Flags of a contour element.
enum : uint8_t {
  N_cafFirstPoints = 1,
  N_cafLastPoints = 2,
  N_cafInnerPoints = 4,
  N_cafAlongLine = 8,
  N_cafMarkersOnly = 0x10,
  N_cafSolid = 0x20,
  N_cafOneSymbol = 0x40
};
// Standard shapes of point attributes (flags of TN_PointAttr1, marker
// flags of TN_PointAttr2; 2 only there).
enum : uint16_t {
  N_pafTriangleUp = 1,
  N_pafTriangleDown = 2,
  N_pafRect = 4,
  N_pafDiamond = 8,
  N_pafEllipse = 0x10,
  N_pafPlus = 0x20,
  N_pafCross = 0x40,
  N_pafPlus45 = 0x80
};

#pragma pack(push, 1)
// One element of a figure's drawing (36 bytes, SPL "TN_ContAttr").
struct TN_ContAttr {
  uint8_t Flags;
  uint8_t Reserved1[2];
  uint8_t DashUnit;      // 1 mm, 2 pixels, 3 border widths, else LSU
  int32_t BorderColor;   // -1 none
  float BorderWidth;     // LSU
  int32_t PenFlags;
  int32_t FillColor;     // -1 none
  uint8_t Reserved2[4];
  K_PackedArray Dashes;  // Float
  K_PackedArray Markers; // TN_PointAttr2
  uint8_t Reserved3[4];
};
// The ten fields shared by both point attribute records (40 bytes).
struct TN_PointShape {
  int32_t FillColor;    // -2: the owner's
  int32_t BorderColor;  // -2: the owner's
  float BorderWidth;    // LSU, -2: the owner's
  int32_t PenFlags;
  float SizeX, SizeY;   // LSU
  float ShiftX, ShiftY; // LSU
  float AlignX, AlignY; // fractions of the size, 0.5 centres
};
// One shape (48 bytes, SPL "TN_PointAttr2").
struct TN_PointAttr2 {
  uint8_t Kind;  // 1 strokes .. 8 lines of a layer
  uint8_t Reserved;
  uint16_t Flags;
  TN_PointShape S;
  K_PackedArray Params;  // one record of the kind's TN_PA2... type
};
// The base of a point attribute (44 bytes, SPL "TN_PointAttr1").
struct TN_PointAttr1 {
  uint8_t Flags;
  uint8_t Reserved[3];
  TN_PointShape S;
};
struct TN_PA2StrokeShape {
  uint8_t Form;  // 0 plus, 1 minus, 2 cross
  float Angle;   // degrees
};
struct TN_PA2RoundRect {
  float CornerX, CornerY;  // LSU
};
struct TN_PA2EllipseFragm {
  uint8_t Form;  // 0 pie, 1 chord, 2 arc
  float StartAngle, SweepAngle;
};
struct TN_PA2RegPolyFragm {
  uint8_t Form;
  float StartAngle, SweepAngle;
  int32_t NumVertices;
};
// Kind 5: a text row in the font object (nullptr: the library's default) at
// the font size (LSU, 0: the font's own) with extra character spacing (LSU).
struct TN_PA2TextRow {
  K_PackedString Text;
  uint8_t Font[4];  // TN_UDLogFont reference
  float FontSize;
  float CharSpacing;
};
// Kind 8: items of a lines layer (flag 1: one path for all of them), from
// the first one, that many (0: to the last).
struct TN_PA2PolyLine {
  uint8_t Flags;
  uint8_t Lines[4];  // TN_ULines reference
  int32_t FirstItem;
  int32_t NumItems;
};
// The line attribute of the map editor and map layers: line pen, the pen
// of the first segment's first half, point attributes of every vertex and
// of the first one (not drawn while their border colour is -1).
struct TN_LineAttr {
  int32_t LineColor;  // -1 none
  float LineWidth;    // LSU
  int32_t HalfColor;  // -1 none
  float HalfWidth;
  TN_PointAttr1 Vertex;
  TN_PointAttr1 FirstVertex;
};
#pragma pack(pop)
static_assert(sizeof(TN_ContAttr) == 36 && offsetof(TN_ContAttr, DashUnit) == 3 &&
              offsetof(TN_ContAttr, FillColor) == 16 && offsetof(TN_ContAttr, Dashes) == 24 &&
              offsetof(TN_ContAttr, Markers) == 28);
static_assert(sizeof(TN_PointAttr2) == 48 && offsetof(TN_PointAttr2, S) + offsetof(TN_PointShape, ShiftX) == 28 &&
              offsetof(TN_PointAttr2, Params) == 44);
static_assert(sizeof(TN_PA2TextRow) == 16 && sizeof(TN_PA2PolyLine) == 13);
static_assert(sizeof(TN_PointAttr1) == 44 && sizeof(TN_PA2StrokeShape) == 5 && sizeof(TN_PA2RegPolyFragm) == 13);

// The straight arrow: flag 1 draws the segment as a plain line figure;
// widths and lengths in LSU; end points in pixels.
struct TN_SArrowParams {
  uint8_t Flags = 0;
  float ShaftWidth = 0, HeadWidth = 0, ShaftEnd = 0, HeadLength = 0;
  TK_RArray* ContAttrs = nullptr;  // TN_ContAttr, not owned (nullptr: the default)
  TFPoint Start{}, End{};
};

// One laid-out item of a text row (element of TN_TRArray): kind 0 a part of
// its block's text, 1 the character "-", 2 ">"; its place from the content
// rect's left and top (baseline), and the rect DrawTextLine gives it (left,
// baseline, right = left + width, bottom = baseline + 10).
struct TN_TextItem {
  uint8_t Kind = 0;
  int32_t BlockInd = 0, First = 0, Count = 0, LeadingBlanks = 0, Width = 0, X = 0, BaseY = 0;
  TRect OutRect{};
};
using TN_TRArray = std::vector<TN_TextItem>;

// One flat line of a figure: its points, segment lengths and total length.
struct TN_OneFlatLine {
  TN_FPArray Points;
  TN_FArray Lengths;
  int32_t NumPoints = 0;
  float Total = 0;
};
// A marker symbol: its figure and its own colours, width and pen flags.
struct TN_MarkerSymbol {
  TN_ShapeCoords Figure;
  int32_t FillColor = -1, BorderColor = -1, PenFlags = 0;
  float BorderWidth = 0;
};
// The symbols and pixel positions of one contour element's markers.
struct TN_PrepMarker {
  std::vector<std::unique_ptr<TN_MarkerSymbol>> Symbols;
  int32_t NumSymbols = 0;
  TN_IPArray Positions;
  int32_t NumPositions = 0;
};
// The buffers of one nesting depth of DrawShape; grown, never shrunk.
struct TN_GContBuf {
  std::vector<TN_PrepMarker> Markers;
  std::vector<TN_OneFlatLine> FlatLines;
  int32_t NumFlatLines = 0;
  std::vector<std::vector<float>> Dashes;  // per element, LSU
  TN_IPArray PathPoints;
  TN_BArray PathTypes;
};

// The library's default contour array (one element as its initialiser
// makes it: border colour 0, width 1, fill 16760030), made on first use.
TK_RArray* N_DefContAttrs();
// The library's second default contour array: one element with its fill
// colour (the fifth four-byte field) -1, made on first use (the map
// editor's system tree makes both).
TK_RArray* N_DefContAttrs2();
// Frees both (at the drawing library's end).
void N_FreeDefContAttrs();
