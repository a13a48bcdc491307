// Free-standing services of the library: names tested against condition
// lines, wildcard masks, flags from name lists, the program-wide message box,
// K-of-N combinations as bit sets and their selection by conditions, colour
// paths over 0..100, fitting a text into a width, drawing a text into a cell
// and clipboard text. Used by file searches, tree paths, archives, the script
// routines over sets and the drawing of scales and tables.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

class TK_Tokenizer;

// The condition tokenizer: blanks and commas, one pair of double quotes
// (created by K_AInit0).
extern TK_Tokenizer* K_CondTokenizer;

// Condition line: operands joined by "or"/"and" (strictly left to right),
// each maybe after "not"; "#mask" matches the Latin-upper-cased text, ".name"
// is the whole name (Latin case ignored), any other word is a part of the
// upper-cased text. Empty condition: false.
bool K_CheckTextByCondition(std::string_view Text, std::string_view Condition);
// "*" any run (also none), "?" one character, others themselves
// (case-sensitive). In file-name mode a text without "." gets one appended
// when the mask holds one, so "*.*" matches names without extension.
bool K_MatchMask(std::string_view Text, std::string_view Mask, bool FileNameMode);
// Bit i mod 32 for every item of the comma text Names found (Latin case
// ignored) at index i of the comma text AllNames.
uint32_t K_SetFromNames(std::string_view Names, std::string_view AllNames);

// Message box kinds.
enum : int32_t { K_msInfo = 0, K_msWarning = 1, K_msError = 2 };
// Program-wide modal message box with an OK button (and Help when
// HelpContext >= 0). Caption "" is the program's name. Kind 0 information,
// 2 error, others warning.
void K_ShowMessage(std::string_view Text, std::string_view Caption = {}, int32_t Kind = K_msWarning,
                   int32_t HelpContext = -1);

// ---- combinations ----
// C(N, K); 0 for K < 0 or K > N; raises ERangeError above the 32-bit range.
int32_t K_CombinationsCount(int32_t N, int32_t K);
// Writes every K-element subset of 0..N-1 as a row of RowBytes bytes (a bit
// set), in lexicographic order of the elements; Data must be zeroed. Returns
// the number of rows (0 for K < 1 or K > N).
int32_t K_BuildCombinations(void* Data, int32_t RowBytes, int32_t N, int32_t K);
using TK_SetTestFunc = bool (*)(const uint8_t* S, const uint8_t* T, int32_t N);
// Indexes (32-bit, one after another in Out) of the sets S for which Test
// (S, T, N) holds for every condition set T. Returns their number.
int32_t K_SelectSetsByCondition(int32_t* Out, const void* Sets, int32_t SetStep, int32_t SetCount,
                                const void* Conds, int32_t CondStep, int32_t CondCount, int32_t N,
                                TK_SetTestFunc Test);
bool K_SetNotContains(const uint8_t* S, const uint8_t* T, int32_t N);  // T has an element S lacks
bool K_SetDisjoint(const uint8_t* S, const uint8_t* T, int32_t N);     // no common element

// ---- colour paths (colours 0x00BBGGRR) ----
struct TK_ColorPathPoint {
  int32_t R = 0, G = 0, B = 0;
  int32_t dR = 0, dG = 0, dB = 0;  // to the next point's colour (0 at the last point)
  double Pos = 0;                  // 0..100, rising
};
using TK_ColorPath = std::vector<TK_ColorPathPoint>;

// N colours read Step bytes apart. Segments have length 1 (Even) or the
// colour distance; a path whose colours are all equal is spread evenly.
void K_BuildColorPath(TK_ColorPath& Path, const void* Colors, int32_t N, int32_t Step, bool Even);
// Pos is clamped to 0..100; an empty path gives 0.
int32_t K_ColorPathGetColor(const TK_ColorPath& Path, double Pos);
// N colours Step bytes apart at the given positions, or evenly spread over
// max(0, From)..min(100, To) when Positions is null.
void K_ColorPathGetColors(const TK_ColorPath& Path, void* Out, int32_t N, int32_t Step, double From, double To,
                          const double* Positions);
// A path of M colours (4 bytes apart), then N colours over 0..100 to Out.
void K_BuildColorScale(const int32_t* Colors, int32_t M, int32_t* Out, int32_t N, bool Even);
// Spreads the M path colours PathColors over the N colours of Out along the
// path: with Exact the path's colours stand evenly apart (so N = M gives
// them back unchanged), otherwise apart by their colour distance. One path
// colour fills Out with it; no path colour fills Out with 0.
void K_InterpolateColorPath(const int32_t* PathColors, int32_t M, int32_t* Out, int32_t N, bool Exact);

// ---- texts in a width ----
// What the fitting needs of a device context: the extent of a text in the
// current font. The drawing layer supplies it.
class TK_TextDC {
public:
  virtual ~TK_TextDC() = default;
  virtual int32_t TextWidth(std::string_view Text) = 0;
  virtual int32_t TextHeight(std::string_view Text) = 0;
};
// And what drawing a cell needs of a canvas.
class TK_TextCanvas : public TK_TextDC {
public:
  virtual int32_t FontColor() = 0;
  virtual void SetFontColor(int32_t Color) = 0;
  virtual uint8_t FontStyle() = 0;  // bits: 1 bold, 2 italic, 4 underline, 8 strike-out
  virtual void SetFontStyle(uint8_t Style) = 0;
  // Draws Text at (X, Y) clipped to Rect, filling Rect when the brush is not clear.
  virtual void TextRect(const TRect& Rect, int32_t X, int32_t Y, std::string_view Text) = 0;
};

int32_t K_GetFitCharCount(TK_TextDC& DC, std::string_view Text, int32_t Width);
std::string K_FitText(TK_TextDC& DC, std::string_view Text, std::string_view Suffix, int32_t Width, bool CutSuffix);
// HAlign/VAlign: 1 left/top, 2 centre, 3 right/bottom; others the rectangle's
// left/top edge. FontColor -1 and FontStyle 255 keep the font's.
void K_DrawCellText(std::string_view Text, const TRect& Rect, int32_t HAlign, int32_t VAlign, TK_TextCanvas& Canvas,
                    int32_t Margin, int32_t FontColor, uint8_t FontStyle);

// ---- clipboard ----
// 8-bit when Text is empty or AsAnsi, else as Unicode text.
void K_PutTextToClipboard(std::string_view Text, bool AsAnsi);
std::string K_GetTextFromClipboard();
