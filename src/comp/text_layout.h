// The text layout TN_SRTextLayout: text blocks broken into rows of measured
// items inside a width, then rows and items placed by alignment modes; the
// small measuring interface it works through (the canvas's, or fixed
// metrics in tests); N_LayoutParaBoxText, a layout from paragraph-box
// parameters. Used by the paragraph box, the table and their tests.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "draw/context.h"
#include "draw/shape_drawing.h"

class TN_OCanvas;
class TN_UDLogFont;
struct TN_CParaBox;

// What a layout measures: the font of a block or a font object selected,
// then string widths, the font's ascent, descent and pixel height, and the
// pixels per LSU of line gaps.
class TN_TextMetrics {
public:
  virtual ~TN_TextMetrics() = default;
  virtual void SelectBlockFont(const TN_OneTextBlock& B) = 0;
  virtual void SelectUDFont(TN_UDLogFont* Font, float Scale) = 0;
  // The font a word is drawn in when every word has a font record of its
  // own (N_WordFontRecord of Font and Scale); by default Font itself.
  virtual void SelectWordFont(TN_UDLogFont* Font, float Scale) { SelectUDFont(Font, Scale); }
  virtual int32_t TextWidth(std::string_view S) = 0;
  virtual void FontAscDesc(int32_t& Ascent, int32_t& Descent) = 0;
  // The pixel height of the font object last selected.
  virtual int32_t FontPixHeight() = 0;
  virtual double PixPerLSU() const = 0;
};

// The measuring interface of an offscreen canvas.
class TN_CanvasTextMetrics : public TN_TextMetrics {
public:
  explicit TN_CanvasTextMetrics(TN_OCanvas& C) : C_(C) {}
  ~TN_CanvasTextMetrics() override;
  TN_CanvasTextMetrics(const TN_CanvasTextMetrics&) = delete;
  TN_CanvasTextMetrics& operator=(const TN_CanvasTextMetrics&) = delete;
  void SelectBlockFont(const TN_OneTextBlock& B) override;
  void SelectUDFont(TN_UDLogFont* Font, float Scale) override;
  void SelectWordFont(TN_UDLogFont* Font, float Scale) override;
  int32_t TextWidth(std::string_view S) override;
  void FontAscDesc(int32_t& Ascent, int32_t& Descent) override;
  int32_t FontPixHeight() override;
  double PixPerLSU() const override;

private:
  TN_OCanvas& C_;
  TN_UDLogFont* font_ = nullptr;
  TK_RArray* wordFont_ = nullptr;  // one TN_NFont, its handle freed with the object
};

// The font record a word of a text laid out with one font per word is
// drawn in: face, size times Scale (0 counts as 1) and boldness of Font;
// without Font the record's own size times Scale.
struct TN_NFont;
void N_WordFontRecord(TN_NFont& E, const TN_UDLogFont* Font, float Scale);

// One row of a text layout.
struct TN_SRTLRow {
  uint8_t ParaEnd = 0;  // bit 0: closed by a forced break or the end of the last block
  int32_t FirstItem = 0, NumItems = 0;
  int32_t Width = 0;
  int32_t Ascent = 0, Descent = 0;
  int32_t LeadingBlanks = 0;
  int32_t BaseY = 0;
};
using TN_SRTLRows = std::vector<TN_SRTLRow>;

// Layout flags.
enum : uint8_t {
  N_tlfContentWidth = 1,
  N_tlfMaxWidth = 2,
  N_tlfContentHeight = 4,
  N_tlfMaxHeight = 8,
  N_tlfSplitWords = 0x10,
};

class TN_SRTextLayout {
public:
  TN_SRTextLayout() = default;
  explicit TN_SRTextLayout(TN_OCanvas& C) { Init(C); }

  TN_TextMetrics* Metrics = nullptr;  // not owned unless made by Init(canvas)
  uint8_t Flags = 0;
  uint8_t HorMode = 0, VertMode = 0;  // 0..4
  int32_t GivenWidth = 0, GivenHeight = 0;
  int32_t ResWidth = 0, ResHeight = 0;
  float LineGap = 0;  // LSU
  TN_TRArray Items;
  int32_t NumItems = 0;
  TN_SRTLRows Rows;
  int32_t CurRow = 0;  // the open row = the number of closed rows

  // Binds the canvas (or the metrics) and empties the items and rows; runs
  // before every layout.
  void Init(TN_OCanvas& C);
  void Init(TN_TextMetrics& M);
  // Count consecutive blocks from First into items and rows.
  void LayoutTextBlocks(const TN_OneTextBlock* First, int32_t Count);
  // Result size, row baselines, item places.
  void PlaceRows();

private:
  void LayoutOneBlock(const TN_OneTextBlock& B, int32_t BlockInd, bool Last);
  void AddItem(int32_t BlockInd, int32_t First, int32_t Count, int32_t Leading, int32_t Width);
  void CloseRow(uint8_t Mark);
  void Reset();

  std::unique_ptr<TN_CanvasTextMetrics> own_;
  int32_t roomLeft_ = 0;
  int32_t asc_ = 0, desc_ = 0;
  const TN_OneTextBlock* blocks_ = nullptr;
};

// Copies flags, modes and line gap of P into L, the given size from the
// inclusive pixel rect R, lays out all blocks of P and places the rows.
// The caller runs L.Init first.
void N_LayoutParaBoxText(TN_SRTextLayout& L, const TN_CParaBox& P, const TRect& R);
