// Two descendants of the 2D space that draw data in its user coordinates:
// TN_UD2DFunc (class code 146, "2DFunc") plots functions given as lists
// of X and Y values as polylines, TN_UDIsoLines (147, "IsoLines") draws a
// matrix of values on a regular grid as isolines or filled bands, smoothed
// or not, with grid lines and labelled grid nodes, through coordinates
// objects and map layers it builds in its run-time data folder. Their
// packed records as N_Comps lays them out. Used by the component run, the
// legends (their attributes and captions) and the tests.
#pragma once
#include <cstdint>
#include <memory>

#include "comp/chart_components.h"

class TN_FVMatr;

inline constexpr int32_t N_UD2DFuncCI = 146;
inline constexpr int32_t N_UDIsoLinesCI = 147;

#pragma pack(push, 1)
// SPL "TN_2DFuncItem" (20 bytes): one function.
struct TN_2DFuncItem {
  uint8_t DFIReserved[4];
  K_PackedArray DFIX, DFIY;  // Double
  K_PackedArray DFIAttribs;  // TN_ContAttr
  K_PackedString DFIName;    // its text in a legend
};
// SPL "TN_C2DFunc" (8 bytes), after the 2D space.
struct TN_C2DFunc {
  uint8_t DFReserved[4];
  K_PackedArray DFFuncs;  // TN_2DFuncItem, drawn in this order
};
// SPL "TN_IsoLevel" (16 bytes).
struct TN_IsoLevel {
  double ILLow, ILHigh;
};
// SPL "TN_SplineLineParams" (8 bytes) as the records hold it.
struct TN_PackedSplineParams {
  uint8_t SLPSmooth;
  uint8_t SLPReserved[3];
  K_PackedValue<int32_t> SLPNumInserted;
};
// SPL "TN_CIsoLines" (56 bytes), after the 2D space.
struct TN_CIsoLines {
  uint8_t ILFlags;  // 1: the space's ranges from ILMatrRect
  uint8_t ILReserved[3];
  K_PackedArray ILValues;             // Double, row after row; its columns are the grid's
  K_PackedArray ILLevels;             // TN_IsoLevel
  K_PackedArray ILAttribs;            // TN_ContAttrArray, one per level
  K_PackedArray ILCaptions;           // String, one per level (the legend reads them)
  K_PackedValue<int32_t> ILDensity;   // above 1: the matrix refined by this factor
  K_PackedValue<TFRect> ILMatrRect;   // X of the first and last column, Y of the first and last row
  N_PackedUDRef ILGridLinesPattern;   // TN_UDMapLayer
  N_PackedUDRef ILGridLabelsPattern;  // TN_UDMapLayer
  TN_PackedSplineParams ILSpline;
};
struct TN_R2DFunc {
  TN_RCompVis Vis;
  TN_C2DSpace C2DSpace;
  TN_C2DFunc C2DFunc;
};
struct TN_RIsoLines {
  TN_RCompVis Vis;
  TN_C2DSpace C2DSpace;
  TN_CIsoLines CIsoLines;
};
#pragma pack(pop)

static_assert(sizeof(TN_2DFuncItem) == 20 && offsetof(TN_2DFuncItem, DFIX) == 4 && offsetof(TN_2DFuncItem, DFIY) == 8 &&
              offsetof(TN_2DFuncItem, DFIAttribs) == 12 && offsetof(TN_2DFuncItem, DFIName) == 16);
static_assert(sizeof(TN_C2DFunc) == 8 && offsetof(TN_C2DFunc, DFFuncs) == 4);
static_assert(sizeof(TN_IsoLevel) == 16 && sizeof(TN_PackedSplineParams) == 8);
static_assert(sizeof(TN_CIsoLines) == 56 && offsetof(TN_CIsoLines, ILValues) == 4 &&
              offsetof(TN_CIsoLines, ILLevels) == 8 && offsetof(TN_CIsoLines, ILAttribs) == 12 &&
              offsetof(TN_CIsoLines, ILCaptions) == 16 && offsetof(TN_CIsoLines, ILDensity) == 20 &&
              offsetof(TN_CIsoLines, ILMatrRect) == 24 && offsetof(TN_CIsoLines, ILGridLinesPattern) == 40 &&
              offsetof(TN_CIsoLines, ILGridLabelsPattern) == 44 && offsetof(TN_CIsoLines, ILSpline) == 48);
static_assert(offsetof(TN_R2DFunc, C2DFunc) == 169 && sizeof(TN_R2DFunc) == 177 &&
              offsetof(TN_RIsoLines, CIsoLines) == 169 && sizeof(TN_RIsoLines) == 225);

class TN_UD2DFunc : public TN_UD2DSpace {
public:
  N_UD_CLASS(TN_UD2DFunc)
  // Class code 146, image 57; the 2D space's defaults.
  TN_UD2DFunc();
  ~TN_UD2DFunc() override;
  const char* ParamsTypeName() const override { return "TN_R2DFunc"; }
  TN_R2DFunc* GetCurParams() const { return reinterpret_cast<TN_R2DFunc*>(TN_UDCompBase::GetCurParams()); }
  TN_C2DFunc* GetCurC2DFunc() const;
  // Draws every function of two points or more as a polyline.
  void BeforeAction() override;

  // One "TN_ContAttrArray" element per function of the last run, each a
  // counted reference to its DFIAttribs; kept between runs (the legend
  // reads it).
  TK_RArray* DFAttribsArray = nullptr;
};

class TN_UDIsoLines : public TN_UD2DSpace {
public:
  N_UD_CLASS(TN_UDIsoLines)
  // Class code 147, image 12; the 2D space's defaults.
  TN_UDIsoLines();
  ~TN_UDIsoLines() override;
  const char* ParamsTypeName() const override { return "TN_RIsoLines"; }
  TN_RIsoLines* GetCurParams() const { return reinterpret_cast<TN_RIsoLines*>(TN_UDCompBase::GetCurParams()); }
  TN_CIsoLines* GetCurCIsoLines() const;
  // Builds the lines, contours, grid and map layers in the run-time data
  // folder (emptied first) and answers it; nil when there are no levels.
  TN_UDBase* BuildRunTimeObjects();
  // Builds the objects and draws the map layers of the folder.
  void BeforeAction() override;

  // The value matrix of the last run, made at the first one.
  std::unique_ptr<TN_FVMatr> ILMatr;
};

// Registers 146 "2DFunc" and 147 "IsoLines".
void N_RegisterPlotComps();
