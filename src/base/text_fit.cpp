// Fitting a text into a width (a binary search over the text length) and
// drawing it aligned into a cell.
#include "base/text_fit.h"

#include <algorithm>
#include <cmath>

// A binary search that counts on the width never shrinking as the text grows: the first lo
// characters fit, and more than hi do not. A negative Width, which K_FitText can pass as its room,
// gives 0.
int32_t K_GetFitCharCount(TK_TextDC& DC, std::string_view Text, int32_t Width) {
  if (Width < 0) return 0;
  int32_t lo = 0, hi = int32_t(std::min<size_t>(Text.size(), INT32_MAX));
  while (lo < hi) {
    // Rounding up keeps mid above lo: with lo 3 and hi 4, rounding down would give 3 again and the
    // loop would not end.
    int32_t mid = lo + (hi - lo + 1) / 2;
    int32_t w = DC.TextWidth(Text.substr(0, size_t(mid)));
    if (w == Width) return mid;
    if (w < Width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

std::string K_FitText(TK_TextDC& DC, std::string_view Text, std::string_view Suffix, int32_t Width, bool CutSuffix) {
  if (DC.TextWidth(Text) <= Width) return std::string(Text);
  int32_t room = Width - DC.TextWidth(Suffix);
  // Without CutSuffix a suffix wider than Width comes back whole, with no character of Text before
  // it.
  if (room < 0 && CutSuffix) return std::string(Suffix.substr(0, size_t(K_GetFitCharCount(DC, Suffix, Width))));
  std::string r(Text.substr(0, size_t(K_GetFitCharCount(DC, Text, room))));
  r += Suffix;
  return r;
}

void K_DrawCellText(std::string_view Text, const TRect& Rect, int32_t HAlign, int32_t VAlign, TK_TextCanvas& Canvas,
                    int32_t Margin, int32_t FontColor, uint8_t FontStyle) {
  const int32_t oldColor = Canvas.FontColor();
  const uint8_t oldStyle = Canvas.FontStyle();
  if (FontColor != -1) Canvas.SetFontColor(FontColor);
  // The style has to be set before the text is fitted and measured, since widths depend on the
  // current font.
  if (FontStyle != 255) Canvas.SetFontStyle(FontStyle);
  std::string s = K_FitText(Canvas, Text, "...", Rect.Right - Rect.Left - 2 * Margin, false);
  const int32_t w = Canvas.TextWidth(s), h = Canvas.TextHeight(s);
  // Halves round to the even number in the default rounding mode: 5 gives 2, 7 gives 4.
  auto half = [](int32_t v) { return int32_t(std::nearbyint(v / 2.0)); };
  int32_t x = HAlign == 2 ? half(Rect.Left + Rect.Right - w) : HAlign == 3 ? Rect.Right - w - Margin : Rect.Left + Margin;
  int32_t y = VAlign == 2 ? half(Rect.Top + Rect.Bottom - h) : VAlign == 3 ? Rect.Bottom - h - Margin : Rect.Top + Margin;
  if (HAlign < 1 || HAlign > 3) x = Rect.Left;
  if (VAlign < 1 || VAlign > 3) y = Rect.Top;
  Canvas.TextRect(Rect, x, y, s);
  if (FontColor != -1) Canvas.SetFontColor(oldColor);
  if (FontStyle != 255) Canvas.SetFontStyle(oldStyle);
}
