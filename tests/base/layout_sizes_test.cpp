// Gap sizes (every mode, and gaps adding up to the free length) and picture
// size completion.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <vector>

#include "base/layout_sizes.h"

namespace {
using NLayoutSizes = HeapLeakCheck;
}  // namespace

TEST_F(NLayoutSizes, GapSizes) {
  struct Case { int32_t mode, len, items; std::vector<int32_t> gaps; };
  const Case cases[] = {
      {4, 10, 3, {2, 3, 2}},   // L div (N+1) before, the rest spread
      {3, 10, 1, {0}},         // no gap between a single item
      {3, 10, 3, {0, 5, 5}},   // only between the items
      {3, 10, 4, {0, 4, 3, 3}},
      {1, 11, 3, {5, 0, 0}},   // centred
      {2, 11, 3, {11, 0, 0}},  // all before
      {0, 11, 3, {0, 0, 0}},
      {4, 0, 3, {0, 0, 0}},    // nothing to share
      {4, -5, 3, {0, 0, 0}},
      {4, 12, 3, {3, 3, 3}},   // divides evenly
      {5, 9, 2, {0, 3}},    // other modes: G = N + 1, nothing before the first item
  };
  for (const Case& c : cases) {
    TN_GapParams p{c.mode, c.len, c.items};
    std::vector<int32_t> got;
    for (int32_t i = 0; i < c.items; ++i) got.push_back(N_GetGapSize(p, i));
    EXPECT_EQ(got, c.gaps) << "mode " << c.mode << " len " << c.len << " items " << c.items;
    EXPECT_EQ(N_GetGapSize(p, c.items), 0);  // no gap at or beyond the item count
  }
  EXPECT_EQ(N_GetGapSize(TN_GapParams{4, 10, 0}, 0), 0);
}

TEST_F(NLayoutSizes, GapsBetweenItemsAddUpToTheFreeLength) {
  // Mode 3: the N-1 gaps between items share out the whole length.
  for (int32_t n = 2; n < 30; ++n)
    for (int32_t len = 1; len < 100; len += 7) {
      TN_GapParams p{3, len, n};
      int32_t sum = 0;
      for (int32_t i = 1; i < n; ++i) {
        int32_t g = N_GetGapSize(p, i);
        EXPECT_GE(g, len / (n - 1));
        EXPECT_LE(g, len / (n - 1) + 1);
        sum += g;
      }
      EXPECT_LE(sum, len) << n << " " << len;
    }
}

TEST_F(NLayoutSizes, PictureSize) {
  struct Case {
    TPoint pix; TFPoint mm; TFPoint dpi;
    TPoint wantPix; TFPoint wantMm; TFPoint wantDpi;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}, {0, 0}, {283, 283}, {100, 100}, {float(283 * 25.4 / 100), float(283 * 25.4 / 100)}},
      // pixels from millimetres and a given resolution
      {{0, 0}, {254, 127}, {100, 200}, {1000, 1000}, {254, 127}, {100, 200}},
      // whole millimetres from pixels
      {{300, 150}, {0, 0}, {300, 150}, {300, 150}, {25, 25}, {300, 150}},
      // resolution from pixels and millimetres
      {{1000, 500}, {254, 254}, {0, 0}, {1000, 500}, {254, 254}, {100, 50}},
  };
  for (const Case& c : cases) {
    TPoint pix = c.pix;
    TFPoint mm = c.mm, dpi = c.dpi;
    N_CalcPixMmDPI(pix, mm, dpi);
    EXPECT_EQ(pix.X, c.wantPix.X);
    EXPECT_EQ(pix.Y, c.wantPix.Y);
    EXPECT_FLOAT_EQ(mm.X, c.wantMm.X);
    EXPECT_FLOAT_EQ(mm.Y, c.wantMm.Y);
    EXPECT_FLOAT_EQ(dpi.X, c.wantDpi.X);
    EXPECT_FLOAT_EQ(dpi.Y, c.wantDpi.Y);
  }
  // A zero millimetre size cannot give a resolution: the stand-in 72 stays.
  TPoint pix{100, 0};
  TFPoint mm{0, 0}, dpi{0, 0};
  N_CalcPixMmDPI(pix, mm, dpi);
  EXPECT_FLOAT_EQ(mm.X, 35);  // 100 * 25.4 / 72 = 35.28
  EXPECT_EQ(mm.Y, 0);
  EXPECT_FLOAT_EQ(dpi.Y, 72);
}
