// Margins by alignment modes and aspect, and the printer's page rectangle
// from its device values.
#include <gtest/gtest.h>

#include "geo/page_margins.h"
#include "geom/print_helpers.h"

namespace {

TEST(GeoPageMargins, InnerSizeAndMargins) {
  EXPECT_EQ(N_CalcInnerSize({10, 20, 30, 40}, {210, 297}), (TDPoint{170, 237}));
  struct Case { uint8_t h, v; TDRect want; };
  const Case cases[] = {
      {1, 1, {55, 48.5, 55, 48.5}},
      {2, 2, {100, 87, 10, 10}},
      {0, 0, {10, 10, 100, 87}},
      {7, 2, {10, 87, 100, 10}},  // any other mode keeps the near side
  };
  for (const Case& c : cases) {
    const TDRect m = N_CalcMargins({10, 10, 10, 10}, {210, 297}, {100, 200}, c.h, c.v);
    EXPECT_EQ(m, c.want);
    EXPECT_DOUBLE_EQ(m.Left + 100 + m.Right, 210);
    EXPECT_DOUBLE_EQ(m.Top + 200 + m.Bottom, 297);
  }
  // A content larger than the page gives negative margins.
  EXPECT_EQ(N_CalcMargins({10, 10, 10, 10}, {100, 100}, {200, 50}, 1, 0), (TDRect{-50, 10, -50, 40}));
}

TEST(GeoPageMargins, MarginsByAspect) {
  // Inside (10, 10, 10, 10) of 210 x 297 is 190 x 277; aspect 1 shrinks the
  // height to 190, centred vertically and kept at the far side horizontally.
  const TDRect m = N_CalcMarginsByAspect({10, 10, 10, 10}, {210, 297}, 2, 1.0, 1);
  EXPECT_EQ(m, (TDRect{10, 53.5, 10, 53.5}));
  const TDRect w = N_CalcMarginsByAspect({10, 10, 10, 10}, {210, 297}, 1, 2.0, 0);
  EXPECT_EQ(w, (TDRect{35.75, 10, 35.75, 10}));  // width 277 / 2 = 138.5, centred
}

TEST(GeoPageMargins, PrinterRectangle) {
  // 600 dpi, A4 paper 4960 x 7016, printable 4760 x 6816 from (100, 100).
  const PrinterCaps caps{600, 600, 4760, 6816, 4960, 7016, 100, 100};
  TRect r;
  N_CalcPrinterPixRect(caps, {10, 10, 10, 10}, r);
  EXPECT_EQ(r, (TRect{136, 136, 4623, 6679}));
  N_CalcPrinterPixRect(caps, {0, 0, 0, 0}, r);  // margins inside the unprintable strip
  EXPECT_EQ(r, (TRect{-100, -100, 4859, 6915}));
  const PrinterCaps aniso{300, 150, 2400, 1600, 2480, 1754, 40, 20};
  N_CalcPrinterPixRect(aniso, {25.4, 25.4, 25.4, 25.4}, r);
  EXPECT_EQ(r, (TRect{260, 130, 2139, 1583}));
}

}  // namespace
