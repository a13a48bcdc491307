// The grid window's width arithmetic: compact widths taking the excess from
// the lines in proportion (excluded lines keep theirs, the last line takes
// what rounding left) and spare width spread over the lines.
#include <gtest/gtest.h>

#include <numeric>

#include "forms/grid_widths.h"

namespace {

TEST(GridWidths, CompactTakesTheExcessInProportion) {
  struct Case {
    const char* what;
    std::vector<int32_t> widths;
    std::vector<uint8_t> excluded;
    int32_t available;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {"two lines, excess 80", {100, 300}, {}, 320, {80, 240}},
      {"everything fits", {100, 300}, {}, 400, {100, 300}},
      {"an excluded line keeps its width", {100, 50, 300}, {0, 1, 0}, 370, {80, 50, 240}},
      {"rounding left to the last line", {10, 10, 10}, {}, 20, {7, 6, 7}},
      {"no line can give", {100, 300}, {1, 1}, 10, {100, 300}},
      {"never below zero", {5, 10}, {}, -100, {0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> w = c.widths;
    K_CompactLineWidths(w, c.excluded, c.available);
    EXPECT_EQ(w, c.expected) << c.what;
    // what fits is never made narrower than needed
    const int32_t sum = std::accumulate(w.begin(), w.end(), 0);
    if (c.available >= 0 && c.excluded.empty()) {
      EXPECT_LE(sum, std::max(c.available, 0)) << c.what;
    }
  }
}

TEST(GridWidths, SpareSpreadOverTheLines) {
  struct Case {
    const char* what;
    std::vector<int32_t> widths;
    std::vector<uint8_t> skipped;
    int32_t spare;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {"even", {10, 20, 30}, {}, 9, {13, 23, 33}},
      {"the remainder to the first lines", {10, 20, 30}, {}, 11, {14, 24, 33}},
      {"separators skipped", {10, 5, 30}, {0, 1, 0}, 7, {14, 5, 33}},
      {"nothing spare", {10, 20}, {}, -5, {10, 20}},
      {"every line skipped", {10}, {1}, 5, {10}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> w = c.widths;
    K_SpreadSpareWidth(w, c.skipped, c.spare);
    EXPECT_EQ(w, c.expected) << c.what;
  }
}

}  // namespace
