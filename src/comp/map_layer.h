// TN_UDMapLayer (class code 134, "MapLayer"): the map layer component, a
// visual component that draws one coordinates object of the geometry layer
// (points, lines, contours or a reference layer over them) as signs,
// polylines, filled contours or labels, with per-item colours, sizes and
// texts from data vectors bound by the items' codes; in the image-map
// output mode it writes HTML areas instead (map_layer_html.cpp). Also the
// creation of a ready layer for a coordinates object. Used by panels, text
// boxes, legends, the map editor and the MIF import (through its hook).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comp/component_vis.h"

class TN_UCObjLayer;
class TN_ShapeCoords;
struct TN_CRing;

inline constexpr int32_t N_UDMapLayerCI = 134;

#pragma pack(push, 1)
// SPL "TN_CMapLayer" (164 bytes): the own part of a map layer's record.
struct TN_CMapLayer {
  K_PackedString MLAuxStr;             // 0: not read by the drawing
  uint8_t MLType;                      // 4: N_mlt...
  uint8_t MLReserved1[2];              // 5
  uint8_t MLItemsMode;                 // 7: 0 none, 1 without flag 0x4000000, 2 with it, 3 all
  K_PackedValue<int32_t> MLCDimInd;    // 8: code dimension binding items to vector elements
  uint8_t MLRTFlags;                   // 12: 1 code as index, 2 no index arrays, 2|4 rebuild each drawing
  uint8_t MLReserved2[3];              // 13
  K_PackedValue<int32_t> MLDrawFlags;  // 16: bits 0-3 draw mode, 0x10/0x20 path mode, 0x40, 0x80, 0x100, bits 12-13
  K_PackedValue<int32_t> MLColorMode;  // 20: bits 0-3 standard colours, 0x10 table, 0x20 to fill, 0x40 XOR
  K_PackedValue<int32_t> MLPenColor;   // 24
  K_PackedValue<float> MLPenWidth;     // 28: LSU
  K_PackedValue<int32_t> MLPenFlags;   // 32
  K_PackedValue<int32_t> MLFillColor;  // 36: -1 none
  K_PackedValue<int32_t> MLTextColor;  // 40: -1 labels not drawn
  uint8_t MLReserved4[8];              // 44
  K_PackedString MLHTMLAttrs;          // 52: area template, "#Code#" the item's code
  uint8_t MLReserved6[2];              // 56
  K_PackedValue<uint16_t> MLSignShape; // 58: shape kind flags of the sign
  K_PackedValue<TFPoint> MLSignSize;   // 60: LSU
  K_PackedValue<TFPoint> MLShift;      // 68: sign shift or label shift, LSU
  K_PackedValue<TFPoint> MLBasePoint;  // 76: fractions of the sign or label size
  K_PackedArray MLContAttrs;           // 84: TN_ContAttr of the whole layer
  K_PackedArray MLContAttrsList;       // 88: TN_ContAttrArray, by item index modulo the count
  N_PackedUDRef MLCObj;                // 92: the coordinates object
  N_PackedUDRef MLDataVector;          // 96: items without an element here are not drawn
  N_PackedUDRef MLVect[5];             // 100..116: attribute vectors 1 to 5
  N_PackedUDRef MLAttrUObj;            // 120: lines: system line attributes; labels: the font
  N_PackedUDRef MLUObj2, MLUObj3;      // 124, 128: kept
  K_PackedArray MLTexts;               // 132: label texts by item index (String)
  N_PackedUDRef MLUObj4[4];            // 136..148: kept
  uint8_t MLNFont[4];                  // 152: TN_NFont record array or an object holding one
  N_PackedUDRef MLUObj8, MLUObj9;      // 156, 160: kept
};

// SPL "TN_RMapLayer" (297 bytes).
struct TN_RMapLayer {
  K_PackedArray CSetParams;
  TN_CCompBase CCompBase;
  K_PackedArray CLayout;
  TN_CompCoords CCoords;
  K_PackedArray CPanel;
  TN_CMapLayer CMapLayer;
};
#pragma pack(pop)

static_assert(sizeof(TN_CMapLayer) == 164 && offsetof(TN_CMapLayer, MLItemsMode) == 7 &&
              offsetof(TN_CMapLayer, MLRTFlags) == 12 && offsetof(TN_CMapLayer, MLDrawFlags) == 16 &&
              offsetof(TN_CMapLayer, MLTextColor) == 40 && offsetof(TN_CMapLayer, MLHTMLAttrs) == 52 &&
              offsetof(TN_CMapLayer, MLSignShape) == 58 && offsetof(TN_CMapLayer, MLShift) == 68 &&
              offsetof(TN_CMapLayer, MLContAttrs) == 84 && offsetof(TN_CMapLayer, MLCObj) == 92 &&
              offsetof(TN_CMapLayer, MLVect) == 100 && offsetof(TN_CMapLayer, MLAttrUObj) == 120 &&
              offsetof(TN_CMapLayer, MLTexts) == 132 && offsetof(TN_CMapLayer, MLNFont) == 152 &&
              offsetof(TN_CMapLayer, MLUObj9) == 160);
static_assert(sizeof(TN_RMapLayer) == 297 && offsetof(TN_RMapLayer, CMapLayer) == 133);

// Layer types (MLType).
enum : uint8_t {
  N_mltNone = 0,
  N_mltPoints = 1,
  N_mltPointComps = 2,
  N_mltLines = 3,
  N_mltContours = 4,
  N_mltLabels = 5,
  N_mltLabelsHidden = 6,
  N_mltLineLabels = 7,
};
// The item flag that MLItemsMode 1 and 2 select by.
inline constexpr uint32_t N_CItemSelFlag = 0x04000000;

// One entry of GetUDRefFields: the place of a reference field, or (Field
// nil) an object itself.
struct TN_UDRefField {
  void* Field = nullptr;
  TN_UDBase* Obj = nullptr;
};

class TN_UDMapLayer : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UDMapLayer)
  // Class code 134 with the component flag, image 39.
  TN_UDMapLayer();

  TN_CMapLayer* CurCML = nullptr;  // the current own part, set at every drawing
  // Run-time arrays, built at drawing when absent (an absent array and an
  // empty one differ): per item the element of MLDataVector (-1 none), the
  // element of attribute vectors 1 to 5 (-1 none) and its code text.
  std::optional<std::vector<int32_t>> RTValueInds;
  std::optional<std::vector<int32_t>> RTInds[5];
  std::optional<std::vector<std::string>> RTCodeTexts;
  // Pixel rectangles of the drawn labels, one per point (with flag 0x100).
  TN_IRArray LabelRects;

  const char* ParamsTypeName() const override { return "TN_RMapLayer"; }
  // The visual defaults, then items mode 1, position units 2, size 100 %
  // of the parent's internal rectangle (unit 3), user coordinates type 0.
  void SetDefParams() override;
  void CopyFields(const TN_UDBase* src) override;
  TN_RMapLayer* GetStaticParams() const { return reinterpret_cast<TN_RMapLayer*>(TN_UDCompBase::GetStaticParams()); }
  TN_RMapLayer* GetCurParams() const { return reinterpret_cast<TN_RMapLayer*>(TN_UDCompBase::GetCurParams()); }
  TN_CMapLayer* GetStaticCMapLayer() const;
  // The current own part; also sets CurCML.
  TN_CMapLayer* GetCurCMapLayer();
  // Clears the 164 bytes of the static own part and sets the defaults of
  // the layer type; drops the run-time arrays and sets the icon.
  TN_CMapLayer* InitLayerParams(int32_t Type);
  void SetIconByLayerType();
  // Drops the run-time arrays (not the label rectangles).
  void ClearRunTimeArrays();
  // The element of attribute vector K (1..5) for an item, nil when none.
  void* GetVectNElem(int32_t K, int32_t Item) const;
  void* GetVect1Elem(int32_t Item) const { return GetVectNElem(1, Item); }
  void* GetVect2Elem(int32_t Item) const { return GetVectNElem(2, Item); }
  void* GetVect3Elem(int32_t Item) const { return GetVectNElem(3, Item); }
  void* GetVect4Elem(int32_t Item) const { return GetVectNElem(4, Item); }
  bool IsItemSkipped(int32_t Item) const;
  // Draws items First to Last (-1: the last item of the object).
  void DrawItems(int32_t First, int32_t Last);
  void BeforeAction() override;
  // The reference fields of the static own part (for reference
  // replacement), at most 20.
  void GetUDRefFields(std::vector<TN_UDRefField>& Fields);

  // ---- image maps (map_layer_html.cpp) ----
  // Whether the context writes image-map areas instead of drawing.
  bool ImageMapMode() const;
  // The attribute line of an item's area.
  void AddAreaRef(int32_t Item);
  // The coordinate tokens of a polygon area into the line buffer.
  void AddAreaCoords(const TFPoint* FP, const TDPoint* DP, int32_t N);

private:
  TN_OCanvas* Canvas() const;
  TN_UCObjLayer* CObj() const;
  void BuildRunTimeArrays();
  void DrawPoints(int32_t First, int32_t Last);
  // A line (or contour) layer: its own items, or through the layer its
  // references name.
  void DrawLinesOrContours(int32_t First, int32_t Last, bool Contours);
  void DrawLabels(int32_t First, int32_t Last);
  // A reference layer drawn through the layer it references.
  void DrawRefLayer(int32_t First, int32_t Last, bool Contours);
  void DrawLineItems(int32_t First, int32_t Last);
  void DrawContourItems(int32_t First, int32_t Last);
  void Warn(const char* Text) const;
  // Image-map areas of a point (its pixel point, the sign width) and of a
  // contour's outer ring.
  void AddCircleArea(int32_t Item, TPoint P, float SignWidth);
  void AddPolygonArea(int32_t Item, const TN_CRing& Ring);
  // The layer a reference layer's items are drawn from while it is drawn.
  TN_UCObjLayer* cobjOverride_ = nullptr;
};

// A new map layer component for a coordinates object (not inserted
// anywhere): type 0 takes the type from the object's class and names the
// layer "M" + the object's name, another type names it "ML" + the name.
// "Error!" for a nil object.
TN_UDMapLayer* N_CreateMapLayer(TN_UDBase* CObj, int32_t Type);
// The class registered as 134 "MapLayer" and the MIF import's map layer
// set-up hook installed (comp_init).
void N_InitMapLayerComp();
