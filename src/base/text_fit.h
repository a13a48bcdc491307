// Texts in a width: the number of characters that fit, a text cut to fit
// with a suffix ("..."), and a text drawn aligned into a table cell. The
// measuring and drawing go through TK_TextDC / TK_TextCanvas, which the
// drawing layer implements over its canvas.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win_types.h"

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
