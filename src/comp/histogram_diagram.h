// The histogram diagram (class 151): a grid of bar blocks with a main
// header, block headers, element names, value texts, function ticks and a
// legend, laid out from the value matrix in the user params of another
// component and drawn by re-running pattern components once per block.
// Registered by N_InitCompLayer; read by the chart-building actions and
// the tests.
#pragma once
#include <cstddef>
#include <cstdint>

#include "comp/component_records.h"
#include "comp/component_vis.h"

enum : int32_t { N_UDLinHistAuto1CI = 151 };

#pragma pack(push, 1)
// SPL "TN_CLinHistAuto1" (108 bytes): lengths in millimetres.
struct TN_CLinHistAuto1 {
  uint16_t LHAFlags;  // N_lhaf...
  uint8_t LHAMode;    // 0 a block per value column, 1 one block of stacked bars
  uint8_t LHAOrient;  // 0 horizontal bars, 1 vertical bars
  uint8_t LHAAlign;   // 0 left, 1 centre, 2 right
  uint8_t LHAReserved1[3];
  float LHAMinWidth, LHAMinHeight, LHARowWidth;
  uint8_t LHAReserved2[4];
  float LHABarsWidth, LHABarsHeight, LHABarSize, LHANamesWidth, LHAValTextsWidth;
  float LHAGapX, LHAGapY;
  float LHAMarginLeft, LHAMarginTop, LHAMarginRight, LHAMarginBottom;
  float LHALegendHeight;
  int32_t LHABlocksPerRow;  // > 0 fixed, else as many as fit
  N_PackedUDRef LHAUserParams;
  N_PackedUDRef LHAMainHeader;   // TN_UDParaBox
  N_PackedUDRef LHABlockHeader;  // TN_UDParaBox
  N_PackedUDRef LHAElemsNames;   // TN_UDTextMarks
  N_PackedUDRef LHAValTexts;     // TN_UDTextMarks
  N_PackedUDRef LHAPatLinHist;   // TN_UD2DLinHist
  N_PackedUDRef LHAFuncsTicks;   // TN_UDAxisTics
  N_PackedUDRef LHALegend;       // TN_UDLegend
};
struct TN_RLinHistAuto1 {
  TN_RCompVis Vis;
  TN_CLinHistAuto1 CLinHistAuto1;
};

// The working values the preparation leaves for the drawing (88 bytes,
// kept in a byte array): sizes in millimetres, counts, and counted
// references to the value arrays of the user params.
struct TN_LHAWrkParams {
  float MainHeaderHeight, BlockHeaderHeight, NamesWidth, ValTextsWidth, ContentShift;
  float BlockWidth, BlockHeight, BarsWidth, BarsHeight;
  uint8_t ColorsMultiCol, RowNamesMultiCol, HasColors, PrepError;
  int32_t NC, NR;
  int32_t NumBlocks, ElemsPerBlock, NumRows, BlocksPerRow;
  K_PackedArray Values, Colors, RowNames, ColNames, ValTexts, FuncsTicks;
};
#pragma pack(pop)

static_assert(sizeof(TN_CLinHistAuto1) == 108 && offsetof(TN_CLinHistAuto1, LHAMode) == 2 &&
              offsetof(TN_CLinHistAuto1, LHAAlign) == 4 && offsetof(TN_CLinHistAuto1, LHAMinWidth) == 8 &&
              offsetof(TN_CLinHistAuto1, LHARowWidth) == 16 && offsetof(TN_CLinHistAuto1, LHABarsWidth) == 24 &&
              offsetof(TN_CLinHistAuto1, LHAValTextsWidth) == 40 && offsetof(TN_CLinHistAuto1, LHAGapY) == 48 &&
              offsetof(TN_CLinHistAuto1, LHAMarginBottom) == 64 && offsetof(TN_CLinHistAuto1, LHALegendHeight) == 68 &&
              offsetof(TN_CLinHistAuto1, LHABlocksPerRow) == 72 && offsetof(TN_CLinHistAuto1, LHAUserParams) == 76 &&
              offsetof(TN_CLinHistAuto1, LHAPatLinHist) == 96 && offsetof(TN_CLinHistAuto1, LHALegend) == 104);
static_assert(offsetof(TN_RLinHistAuto1, CLinHistAuto1) == 133 && sizeof(TN_RLinHistAuto1) == 241);
static_assert(sizeof(TN_LHAWrkParams) == 88 && offsetof(TN_LHAWrkParams, ColorsMultiCol) == 36 &&
              offsetof(TN_LHAWrkParams, PrepError) == 39 && offsetof(TN_LHAWrkParams, NC) == 40 &&
              offsetof(TN_LHAWrkParams, NumBlocks) == 48 && offsetof(TN_LHAWrkParams, BlocksPerRow) == 60 &&
              offsetof(TN_LHAWrkParams, Values) == 64 && offsetof(TN_LHAWrkParams, FuncsTicks) == 84);

// LHAFlags bits.
enum : uint16_t {
  N_lhafNoMainHeader = 0x01,
  N_lhafNoBlockHeaders = 0x02,
  N_lhafNoElemNames = 0x04,
  N_lhafNoValTexts = 0x08,
  N_lhafNoFuncTicks = 0x10,
  N_lhafNoLegend = 0x20,
  N_lhafHeadersBelow = 0x40,
};

// The report of a drawing whose preparation found an error (its "с" is
// the Cyrillic letter, byte 0xF1 of the Windows Cyrillic code page).
extern const char* const N_LHAPrepErrorText;

class TN_UDLinHistAuto1 : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UDLinHistAuto1)
  // Class code 151, image 101.
  TN_UDLinHistAuto1();
  ~TN_UDLinHistAuto1() override;
  const char* ParamsTypeName() const override { return "TN_RLinHistAuto1"; }
  TN_RLinHistAuto1* GetStaticParams() const {
    return reinterpret_cast<TN_RLinHistAuto1*>(TN_UDCompBase::GetStaticParams());
  }
  TN_RLinHistAuto1* GetCurParams() const { return reinterpret_cast<TN_RLinHistAuto1*>(TN_UDCompBase::GetCurParams()); }
  TN_CLinHistAuto1* GetStaticCLinHistAuto1() const;
  TN_CLinHistAuto1* GetCurCLinHistAuto1() const;

  // The inherited preparation, then the checks of the data and the
  // patterns and the diagram's size (CCSize in millimetres).
  void PrepRootComp() override;
  void ClearRunTimeFields(uint8_t Flags) override;
  // Draws the headers, the blocks and the legend through the patterns.
  void BeforeAction() override;

  // Byte array of 88 elements laid out as TN_LHAWrkParams; nil before the
  // first preparation.
  TK_RArray* UDLHAWrkParams = nullptr;
  TN_LHAWrkParams* WrkParams() const;

private:
  void FreeWrkParams();
  void Prepare();
  // Step of the legend: the internal rectangle from Top to Bottom.
  void DrawLegend(int32_t Top, int32_t Bottom);
  bool Report(const std::string& Text);
};

void N_RegisterHistDiagramComp();
