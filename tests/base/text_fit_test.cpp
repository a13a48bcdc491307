// Text fitting and cell drawing (alignment, margins, font colour and style
// restored) on a fixed-width fake canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text_fit.h"

namespace {
// Every character 7 pixels wide, 12 high; records what is drawn.
class FakeCanvas : public TK_TextCanvas {
public:
  // Width counts bytes, so a fit limit is plain division by 7: 35 pixels hold five characters, 34
  // only four.
  int32_t TextWidth(std::string_view t) override { return 7 * int32_t(t.size()); }
  int32_t TextHeight(std::string_view) override { return 12; }
  int32_t FontColor() override { return color; }
  void SetFontColor(int32_t c) override { color = c; colorsSeen.push_back(c); }
  uint8_t FontStyle() override { return style; }
  void SetFontStyle(uint8_t s) override { style = s; }
  // Colour and style are copied at the moment of drawing, because the code under test puts the old
  // ones back before the test can look. The rectangle is ignored, so clipping isn't checked.
  void TextRect(const TRect&, int32_t x, int32_t y, std::string_view t) override {
    drawnX = x, drawnY = y, drawn = std::string(t), drawnColor = color, drawnStyle = style;
  }
  int32_t color = 0, drawnX = 0, drawnY = 0, drawnColor = 0;
  uint8_t style = 0, drawnStyle = 0;
  std::string drawn;
  std::vector<int32_t> colorsSeen;
};
}  // namespace

TEST(FitText, Cases) {
  FakeCanvas dc;
  // With `cut` set, a suffix wider than the space is itself shortened: 13 pixels leave one dot.
  // Without it the whole suffix comes back, 21 pixels wide.
  struct {
    const char* text;
    const char* suffix;
    int32_t width;
    bool cut;
    const char* expected;
  } cases[] = {
      {"hello", "...", 35, false, "hello"},
      {"hello", "...", 34, false, "h..."},  // one pixel short: 1 char + "..." = 28
      {"hello", "...", 42, false, "hello"},
      {"hello world", "...", 56, false, "hello..."},
      {"hello", "...", 13, true, "."},
      {"hello", "...", 13, false, "..."},
      {"", "...", 0, false, ""},
  };
  for (auto& c : cases) EXPECT_EQ(K_FitText(dc, c.text, c.suffix, c.width, c.cut), c.expected) << c.text << c.width;
  // An exact fit counts: 7 pixels give one character, 6 give none. From 70 up the text's length is
  // the limit.
  for (int w = -3; w < 80; ++w) {
    int32_t n = K_GetFitCharCount(dc, "abcdefghij", w);
    EXPECT_EQ(n, w < 0 ? 0 : std::min(10, w / 7)) << w;
  }
}

TEST(FitText, DrawCellText) {
  FakeCanvas c;
  c.color = 0x111111;
  c.style = 0;
  TRect r{10, 20, 110, 60};  // 100 x 40
  // "abcd" measures 28 x 12, so centring gives x = 10 + (100 - 28) / 2 = 46 and y = 20 + (40 - 12)
  // / 2 = 34. Alignments 0 and 9 draw at the corner with no margin.
  struct {
    int h, v;
    int32_t x, y;
  } cases[] = {{1, 1, 14, 24}, {2, 2, 46, 34}, {3, 3, 110 - 28 - 4, 60 - 12 - 4}, {0, 9, 10, 20}};
  for (auto& k : cases) {
    K_DrawCellText("abcd", r, k.h, k.v, c, 4, 0xFF, 4);
    EXPECT_EQ(c.drawnX, k.x) << k.h;
    EXPECT_EQ(c.drawnY, k.y) << k.v;
    EXPECT_EQ(c.drawnColor, 0xFF);
    EXPECT_EQ(c.drawnStyle, 4);
    EXPECT_EQ(c.color, 0x111111);  // restored
    EXPECT_EQ(c.style, 0);
  }
  // Margins of 4 on both sides leave 92 pixels. Colour -1 keeps the canvas's own.
  K_DrawCellText(std::string(30, 'x'), r, 1, 1, c, 4, -1, 255);
  EXPECT_EQ(c.drawn, std::string(10, 'x') + "...");  // 13 characters: 91 <= 92
  EXPECT_EQ(c.drawnColor, 0x111111);
}
