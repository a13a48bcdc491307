// The legend components: TN_UDLegend (class code 133, "Legend"), a header,
// elements of a sign, a dash and a caption in up to three columns, and a
// footer, drawn through a working subtree of map layers and the text box's
// word layout; TN_UDNLegend (129, "NLegend"), the element part alone, which
// draws nothing. Their packed records as N_Comps lays them out. Used by the
// component run, the histogram diagram and the tests.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comp/component_vis.h"

class TN_UDLogFont;
class TN_ULines;

inline constexpr int32_t N_UDLegendCI = 133;
inline constexpr int32_t N_UDNLegendCI = 129;

#pragma pack(push, 1)
// SPL "TN_CLegElemPar": the settings of one element.
struct TN_CLegElemPar {
  K_PackedValue<int32_t> LEPSignKind;  // 0 filled rect in the element's colour, 1 rect, 2 line with own attributes
};
// SPL "TN_LegSource" (20 bytes): where elements come from.
struct TN_LegSource {
  N_PackedUDRef LSComp;  // a function plot or an isolines component
  K_PackedValue<int32_t> LSFirstSrc, LSFirstElem, LSCount, LSSignKind;
};
// SPL "TN_CLegend" (167 bytes).
struct TN_CLegend {
  uint8_t LegFlags;  // N_lgf...
  uint8_t LegReserved1[23];
  K_PackedString LegHeader;
  N_PackedUDRef LegHeaderFont;
  K_PackedValue<float> LegHeaderFontScale;
  uint8_t LegHeaderAlign;
  K_PackedValue<float> LegHeaderGap;  // LSU below the header
  K_PackedString LegFooter;
  N_PackedUDRef LegFooterFont;
  K_PackedValue<float> LegFooterFontScale;
  uint8_t LegFooterAlign;
  K_PackedValue<float> LegFooterGap;  // LSU above the footer
  uint8_t LegReserved6[8];
  K_PackedValue<float> LegColumnGap;  // LSU
  K_PackedArray LegCaptions;          // String, taken cyclically
  K_PackedArray LegColors;            // Color, by element
  N_PackedUDRef LegCaptionFont;
  K_PackedValue<float> LegCaptionFontScale;
  K_PackedValue<float> LegElemGap;        // LSU between the elements of a column
  K_PackedValue<float> LegSignColWidth;   // LSU before every caption; 0 no signs
  K_PackedValue<float> LegMinElemHeight;  // LSU
  K_PackedValue<TFRect> LegSignRect;      // LSU from the element's corner
  K_PackedValue<float> LegSignBorder;
  K_PackedValue<float> LegDashStart, LegDashEnd, LegDashWidth;  // LSU
  K_PackedArray LegElemPars;                                    // TN_CLegElemPar
  K_PackedArray LegSources;                                     // TN_LegSource
  K_PackedArray LegSignAttrs;                                   // TN_ContAttrArray
  K_PackedValue<int32_t> LegNumElems;                           // 1 or more overrides the captions' count
  uint8_t LegColAlign;
  K_PackedValue<int32_t> LegNumColumns;      // 1..3; 0 or less automatic; 4 or more as 2
  K_PackedValue<int32_t> LegElemsPerColumn;  // 0 no limit
  K_PackedValue<float> LegMarginPerc, LegMaxGap;
  K_PackedValue<int32_t> LegAutoLimit;
};
// SPL "TN_CNLegend" (88 bytes).
struct TN_CNLegend {
  uint8_t NLegReserved1[20];
  K_PackedArray NLegCaptions;  // String
  K_PackedArray NLegColors;    // Color
  uint8_t NLegReserved4[4];
  K_PackedValue<float> NLegElemGap, NLegSignColWidth;
  uint8_t NLegReserved5[4];
  K_PackedValue<TFRect> NLegSignRect;
  K_PackedValue<float> NLegSignBorder, NLegDashStart, NLegDashEnd, NLegDashWidth;
  uint8_t NLegReserved6[12];
};
struct TN_RLegend {
  TN_RCompVis Vis;
  TN_CLegend CLegend;
};
struct TN_RNLegend {
  TN_RCompVis Vis;
  TN_CNLegend CNLegend;
};
#pragma pack(pop)

static_assert(sizeof(TN_CLegElemPar) == 4 && sizeof(TN_LegSource) == 20);
static_assert(sizeof(TN_CLegend) == 167 && offsetof(TN_CLegend, LegHeader) == 24 &&
              offsetof(TN_CLegend, LegHeaderAlign) == 36 && offsetof(TN_CLegend, LegHeaderGap) == 37 &&
              offsetof(TN_CLegend, LegFooter) == 41 && offsetof(TN_CLegend, LegFooterAlign) == 53 &&
              offsetof(TN_CLegend, LegFooterGap) == 54 && offsetof(TN_CLegend, LegColumnGap) == 66 &&
              offsetof(TN_CLegend, LegCaptions) == 70 && offsetof(TN_CLegend, LegCaptionFont) == 78 &&
              offsetof(TN_CLegend, LegElemGap) == 86 && offsetof(TN_CLegend, LegSignRect) == 98 &&
              offsetof(TN_CLegend, LegSignBorder) == 114 && offsetof(TN_CLegend, LegDashWidth) == 126 &&
              offsetof(TN_CLegend, LegElemPars) == 130 && offsetof(TN_CLegend, LegSignAttrs) == 138 &&
              offsetof(TN_CLegend, LegNumElems) == 142 && offsetof(TN_CLegend, LegColAlign) == 146 &&
              offsetof(TN_CLegend, LegNumColumns) == 147 && offsetof(TN_CLegend, LegAutoLimit) == 163);
static_assert(sizeof(TN_CNLegend) == 88 && offsetof(TN_CNLegend, NLegCaptions) == 20 &&
              offsetof(TN_CNLegend, NLegColors) == 24 && offsetof(TN_CNLegend, NLegElemGap) == 32 &&
              offsetof(TN_CNLegend, NLegSignColWidth) == 36 && offsetof(TN_CNLegend, NLegSignRect) == 44 &&
              offsetof(TN_CNLegend, NLegSignBorder) == 60 && offsetof(TN_CNLegend, NLegDashStart) == 64 &&
              offsetof(TN_CNLegend, NLegDashEnd) == 68 && offsetof(TN_CNLegend, NLegDashWidth) == 72);
static_assert(offsetof(TN_RLegend, CLegend) == 133 && sizeof(TN_RLegend) == 300 &&
              offsetof(TN_RNLegend, CNLegend) == 133 && sizeof(TN_RNLegend) == 221);

// LegFlags bits.
enum : uint8_t { N_lgfEvenColumns = 4 };

// Clear the part (its strings and arrays released) and set the defaults:
// header "Sample Legend Header" aligned by type 1 with gap 5, three
// captions and colours (red, green, blue), element gap 3, sign column 35,
// sign rect (3, 5, 20, 10), sign border 1, dashes from 25 to 30 of width 1.
void N_InitCLegend(TN_CLegend& P);
void N_InitCNLegend(TN_CNLegend& P);

class TN_UDLegend : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UDLegend)
  // Class code 133, image 42.
  TN_UDLegend();
  ~TN_UDLegend() override;
  const char* ParamsTypeName() const override { return "TN_RLegend"; }
  void SetDefParams() override;
  TN_RLegend* GetStaticParams() const { return reinterpret_cast<TN_RLegend*>(TN_UDCompBase::GetStaticParams()); }
  TN_RLegend* GetCurParams() const { return reinterpret_cast<TN_RLegend*>(TN_UDCompBase::GetCurParams()); }
  TN_CLegend* GetCurCLegend() const;
  // Fills element settings, sign attributes and captions of the current
  // params from the source records.
  void CollectSourceElems();
  // Builds and fills the working subtree in the run-time data folder;
  // the folder.
  TN_UDBase* BuildRunTimeTree();
  // Builds the subtree and draws its map layers: captions, signs, dashes.
  void BeforeAction() override;

  // What the last run laid out: the number of columns, each element's
  // column (-1: left out) and pixel offsets from the internal rectangle's
  // top left of its caption, and every column's x in pixels.
  int32_t LegNumColumnsDrawn = 0;
  std::vector<int32_t> LegElemColumns;
  std::vector<TPoint> LegElemPos;
  std::vector<int32_t> LegColumnX;
  // The header and footer heights in LSU of the last run (gaps included).
  double LegHeaderHeight = 0, LegFooterHeight = 0;

private:
  // The font used where a font field is empty: Arial 12 (measured and
  // drawn alike), made on first use.
  TN_UDLogFont* DefFont();
  TN_UDLogFont* defFont_ = nullptr;
};

class TN_UDNLegend : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UDNLegend)
  // Class code 129, image 47.
  TN_UDNLegend();
  const char* ParamsTypeName() const override { return "TN_RNLegend"; }
  void SetDefParams() override;
  TN_RNLegend* GetStaticParams() const { return reinterpret_cast<TN_RNLegend*>(TN_UDCompBase::GetStaticParams()); }
  // It has no working subtree of its own: it draws nothing.
  void BeforeAction() override {}
};

// Registers 133 "Legend" and 129 "NLegend".
void N_RegisterLegendComps();
