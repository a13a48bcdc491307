// Rectangle set operations: intersection codes, subtraction strips, union
// with the not-set rectangle, envelope growth, bounded resize and fitting to
// an aspect.
#include <gtest/gtest.h>

#include <vector>

#include "geom/rectangles.h"
#include "print_helpers.h"

namespace {

// Table-driven checks of the rectangle functions, in which each case holds the inputs and the
// exact result wanted. Integer rectangles include their Right and Bottom pixels, so {0, 0, 9, 9}
// is 10 by 10, while float rectangles measure plain edge differences. Many functions rewrite their
// first argument, so the loops work on a copy of the const case. An aspect here is height divided
// by width, and halves round to the even integer. The subtraction and ring tests run on the
// heap-checking fixture because they fill dynamic arrays.
TEST(GeomRects, IntersectIntegerCodes) {
  struct Case { TRect a, b, want; int32_t code; };
  const Case cases[] = {
      {{0, 0, 9, 9}, {5, 5, 20, 20}, {5, 5, 9, 9}, 1},
      {{6, 6, 7, 7}, {0, 0, 9, 9}, {6, 6, 7, 7}, 2},
      {{0, 0, 4, 4}, {5, 5, 9, 9}, {5, 5, 4, 4}, 0},  // clipped edges kept
      {{0, 0, 4, 4}, {4, 4, 9, 9}, {4, 4, 4, 4}, 1},  // one shared pixel
      {{0, 0, 99, 99}, {10, 20, 30, 40}, {10, 20, 30, 40}, 1},
      {{0, 0, 9, 9}, {0, 0, 9, 9}, {0, 0, 9, 9}, 2},
      {{0, 0, 9, 9}, {0, 10, 9, 20}, {0, 10, 9, 9}, 0},
  };
  for (const Case& c : cases) {
    // The intersection is written back into A, and the code tells what became of it: 2 when A lay
    // wholly inside B (equal rectangles included), 1 when A was cut, 0 when nothing is left.
    TRect a = c.a;
    EXPECT_EQ(N_IntersectIRects(a, c.b), c.code);
    EXPECT_EQ(a, c.want);
  }
}

TEST(GeomRects, IntersectFloatCodesWithTolerance) {
  struct Case { TFRect a, b, want; int32_t code; };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, 1},
      {{1, 1, 2, 2}, {0, 0, 10, 10}, {1, 1, 2, 2}, 2},
      {{0, 0, 0, 5}, {-1, -1, 10, 10}, {0, 0, 0, 5}, 2},  // zero width at Left 0 is not empty
      {{1, 0, 1, 5}, {-1, -1, 10, 10}, {1, 0, 1, 5}, 0},  // zero width elsewhere is
      {{0, 3, 5, 3}, {-1, -1, 10, 10}, {0, 3, 5, 3}, 0},
      {{0, 0, 4, 4}, {5, 5, 9, 9}, {5, 5, 4, 4}, 0},
      {{0, 0, 5, 5}, {5, 0, 9, 9}, {5, 0, 5, 5}, 0},      // touching edge: zero width
  };
  for (const Case& c : cases) {
    TFRect a = c.a;
    EXPECT_EQ(N_IntersectFRects(a, c.b), c.code);
    EXPECT_EQ(a, c.want);
  }
}

using GeomRectsHeap = GeomHeapTest;

TEST_F(GeomRectsHeap, SubtractGivesStrips) {
  const TRect sentinel{-7, -7, -7, -7};
  struct Case { const char* what; TRect a, b; std::vector<TRect> want; };
  // Strips come in a fixed order: left, right, above, below, and those with no area are left out.
  // The left and right strips span only the rows shared with B, while the upper and lower ones
  // take A's full width, so no corner is counted twice.
  const Case cases[] = {
      {"hole", {0, 0, 9, 9}, {3, 3, 5, 5}, {{0, 3, 2, 5}, {6, 3, 9, 5}, {0, 0, 9, 2}, {0, 6, 9, 9}}},
      {"top-right overlap", {0, 0, 9, 9}, {5, -5, 20, 5}, {{0, 0, 4, 5}, {0, 6, 9, 9}}},
      {"left cut", {0, 0, 9, 9}, {-5, -5, 3, 20}, {{4, 0, 9, 9}}},
      {"right cut", {0, 0, 9, 9}, {7, -5, 30, 20}, {{0, 0, 6, 9}}},
      {"bottom cut", {0, 0, 9, 9}, {-5, 8, 30, 20}, {{0, 0, 9, 7}}},
      {"inside", {3, 3, 5, 5}, {0, 0, 9, 9}, {}},
      {"apart: A itself", {0, 0, 4, 4}, {5, 5, 9, 9}, {{0, 0, 4, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TN_IRArray rects;
    rects.SetLength(6);
    // Filling all six slots beforehand shows later that slots past the returned count were not
    // written.
    for (TRect& r : rects) r = sentinel;
    int32_t n = N_SubtractIRects(rects, c.a, c.b);
    // This has to stop the test on a mismatch, since the loops below index both the result and the
    // wanted list by n.
    ASSERT_EQ(n, int32_t(c.want.size()));
    EXPECT_EQ(rects.Length(), 6);  // a longer array keeps its length
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(rects[i], c.want[i]) << i;
    for (int32_t i = n; i < 6; ++i) EXPECT_EQ(rects[i], sentinel) << i;
    // The strips and A's part inside B cover A exactly once.
    TRect in = c.a;
    // For the hole case the strips hold 9 + 12 + 30 + 40 = 91 pixels and the shared part 9, which
    // makes A's 100. With code 0 the clipped rectangle is no real area and the result is A itself,
    // so the sum is skipped. The products are taken in 64 bits to avoid overflow.
    if (N_IntersectIRects(in, c.b) != 0) {
      int64_t area = int64_t(N_IRectWidth(in)) * N_IRectHeight(in);
      for (int32_t i = 0; i < n; ++i) area += int64_t(N_IRectWidth(rects[i])) * N_IRectHeight(rects[i]);
      EXPECT_EQ(area, int64_t(N_IRectWidth(c.a)) * N_IRectHeight(c.a));
    }
  }
  // An array that starts out empty is grown to exactly the number of strips.
  TN_IRArray fresh;
  EXPECT_EQ(N_SubtractIRects(fresh, {0, 0, 9, 9}, {3, 3, 5, 5}), 4);
  EXPECT_EQ(fresh.Length(), 4);
}

TEST(GeomRects, UnionAndEnvelopeGrowth) {
  TFRect a = N_NotSetFRect;
  const TFRect b{1, 2, 3, 4};
  EXPECT_TRUE(N_UniteFRects(a, b));
  EXPECT_EQ(a, b);
  // The result tells whether A took anything from B. A not-set B adds nothing, and neither does
  // the next rectangle, which lies within A.
  EXPECT_FALSE(N_UniteFRects(a, N_NotSetFRect));
  EXPECT_EQ(a, b);
  EXPECT_FALSE(N_UniteFRects(a, {1.5f, 2, 3, 3}));
  EXPECT_TRUE(N_UniteFRects(a, {0, 3, 2, 9}));
  EXPECT_EQ(a, (TFRect{0, 2, 3, 9}));
  // A not-set A takes B whatever B is.
  TFRect n = N_NotSetFRect;
  EXPECT_TRUE(N_UniteFRects(n, N_NotSetFRect));
  EXPECT_TRUE(N_FRectIsNotSet(n));

  TFRect e = N_NotSetFRect;
  // The first point put into a not-set envelope makes a rectangle of zero size at that point, not
  // one stretched from the origin.
  EXPECT_TRUE(N_IncludeDPointInFRect(e, {2, 3}));
  EXPECT_EQ(e, (TFRect{2, 3, 2, 3}));
  TFRect f{0, 0, 10, 10};
  EXPECT_FALSE(N_IncludeDPointInFRect(f, {5, 5}));
  EXPECT_FALSE(N_IncludeDPointInFRect(f, {10, 0}));  // on the edge
  EXPECT_TRUE(N_IncludeDPointInFRect(f, {11, -1}));
  EXPECT_EQ(f, (TFRect{0, -1, 11, 10}));
  // X 0.1 already lies between 0 and 11, so only Bottom moves, from 10 to 20.
  N_ExtendFRectByDPoint(f, {0.1, 20});
  EXPECT_EQ(f, (TFRect{0, -1, 11, 20}));
  N_ExtendFRectByDPoint(f, {-0.1, 0});
  EXPECT_EQ(f, (TFRect{-0.1f, -1, 11, 20}));  // stored as the nearest single
  TFRect g = N_NotSetFRect;
  N_ExtendFRectByDPoint(g, {0.1, 0.2});
  EXPECT_EQ(g, (TFRect{0.1f, 0.2f, 0.1f, 0.2f}));
}

TEST(GeomRects, OverlapAndNormalise) {
  struct Case { TFRect a, b; bool want; };
  const Case cases[] = {
      {{0, 0, 5, 5}, {5, 5, 9, 9}, true},    // corner touch counts
      {{0, 0, 5, 5}, {5.5f, 0, 9, 9}, false},
      {{0, 0, 5, 5}, {1, 1, 2, 2}, true},
      {{0, 0, 5, 5}, {0, -3, 5, -0.5f}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(N_FRectsOverlap(c.a, c.b), c.want);
    // Swapping the arguments must not change the answer.
    EXPECT_EQ(N_FRectsOverlap(c.b, c.a), c.want);
  }
  EXPECT_EQ(N_NormalizeIRect({5, 9, 1, 2}), (TRect{1, 2, 5, 9}));
  EXPECT_EQ(N_NormalizeIRect({1, 2, 1, 2}), (TRect{1, 2, 1, 2}));
  EXPECT_EQ(N_NormalizeDRect({5, 1, 1, 2}), (TDRect{1, 1, 5, 2}));
  // The axes are put in order independently: here only Top and Bottom are swapped, while Left and
  // Right stay.
  EXPECT_EQ(N_NormalizeDRect({1, 9, 5, 2}), (TDRect{1, 2, 5, 9}));
}

TEST(GeomRects, PlaceBySizeRoundsCentreHalfToEven) {
  // The 100 pixel width has its centre at 49.5, and 49.5 - 25 = 24.5 rounds to 24. Right follows
  // from the size as 24 + 50 - 1 = 73, so rounding shifts the rectangle but never changes its
  // width.
  EXPECT_EQ(N_PlaceIRectBySize({0, 0, 99, 49}, 50, 50, true), (TRect{24, 0, 73, 49}));  // 24.5, -0.5
  EXPECT_EQ(N_PlaceIRectBySize({0, 0, 99, 49}, 50, 50, false), (TRect{0, 0, 49, 49}));
  EXPECT_EQ(N_PlaceIRectBySize({1, 0, 100, 9}, 50, 3, true), (TRect{26, 3, 75, 5}));  // 25.5 -> 26, 3
}

TEST(GeomRects, AdjustInBounds) {
  struct Case { const char* what; TRect r, b; int32_t s; double aspect; TRect want; };
  // Size is settled before position. In the first case 100 by 50 is cut to the 80 pixel bounds,
  // then the height becomes 80 * 0.5 = 40, so Bottom is 39. At minimum size 10, a 10 by 10
  // rectangle with aspect 0.5 cannot lose height, so its width grows to 20. A rectangle outside
  // the bounds is shifted with its size kept: 90..139 becomes 50..99.
  const Case cases[] = {
      {"too tall for the aspect", {0, 0, 99, 49}, {0, 0, 79, 79}, 1, 0.5, {0, 0, 79, 39}},
      {"no aspect", {0, 0, 99, 49}, {0, 0, 79, 79}, 1, 0, {0, 0, 79, 49}},
      {"negative aspect counts as none", {0, 0, 99, 49}, {0, 0, 79, 79}, 1, -2, {0, 0, 79, 49}},
      {"too tall at minimum height widens", {0, 0, 9, 9}, {0, 0, 999, 999}, 10, 0.5, {0, 0, 19, 9}},
      {"too flat at minimum width heightens", {0, 0, 9, 9}, {0, 0, 999, 999}, 10, 2, {0, 0, 9, 19}},
      {"too flat narrows", {0, 0, 99, 9}, {0, 0, 999, 999}, 10, 0.5, {0, 0, 19, 9}},
      {"minimum size", {0, 0, 2, 2}, {0, 0, 99, 99}, 5, 0, {0, 0, 4, 4}},
      {"moved left inside", {90, 90, 139, 139}, {0, 0, 99, 99}, 1, 0, {50, 50, 99, 99}},
      {"moved right inside", {-20, -5, 9, 4}, {0, 0, 99, 99}, 1, 0, {0, 0, 29, 9}},
      {"rounded half to even", {0, 0, 4, 4}, {0, 0, 99, 99}, 1, 0.5, {0, 0, 4, 1}},  // 2.5 -> 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRect r = c.r;
    N_AdjustIRectInBounds(r, c.b, c.s, c.aspect);
    EXPECT_EQ(r, c.want);
  }
}

TEST(GeomRects, SizeByAspect) {
  struct Case { uint8_t mode; TPoint s; double a; TPoint want; };
  // Mode 1 enlarges one side to reach the aspect and mode 2 shrinks one. Modes 3 and 7 first swap
  // the sides if the size and the aspect lie on opposite sides of 1. A zero side gives width 100
  // and height 100 times the aspect. Mode 0 or aspect 0 copies the size.
  const Case cases[] = {
      {1, {100, 50}, 1, {100, 100}},
      {2, {100, 50}, 1, {50, 50}},
      {3, {100, 50}, 4, {25, 100}},   // turned to (50, 100), then shrunk
      {3, {100, 50}, 0.25, {100, 25}},  // no turn
      {7, {50, 100}, 0.5, {100, 50}},   // turned to (100, 50)
      {1, {0, 10}, 0.5, {100, 50}},
      {2, {10, 0}, 0.5, {100, 50}},
      {9, {0, 0}, 0.5, {100, 50}},
      {0, {100, 50}, 1, {100, 50}},
      {1, {100, 50}, 0, {100, 50}},
      {1, {4, 1}, 0.625, {4, 2}},     // 2.5 -> 2
      {1, {4, 1}, 0.875, {4, 4}},     // 3.5 -> 4
      {1, {100, 50}, 0.5, {100, 50}}, // equal aspects: width times 1
      {2, {-100, 50}, 1, {-50, 50}},
  };
  for (const Case& c : cases) {
    TPoint ns{-1, -1};
    N_AdjustSizeByAspect(c.mode, c.s, ns, c.a);
    EXPECT_EQ(ns, c.want) << int(c.mode) << " " << c.a;
  }
  TFPoint fs;
  N_AdjustFSizeByAspect(1, {100, 50}, fs, 0.3);
  // The comparison is exact, so the expected value repeats the calculation: width times current
  // aspect over wanted aspect, rounded to single only at the end.
  EXPECT_EQ(fs, (TFPoint{float(100 * 0.5 / 0.3), 50}));
  N_AdjustFSizeByAspect(2, {0, 7}, fs, 0.3);
  EXPECT_EQ(fs, (TFPoint{100, 30}));
  TDPoint ds;
  N_AdjustDSizeByAspect(2, {100, 50}, ds, 0.3);
  EXPECT_EQ(ds, (TDPoint{100, 50 * 0.3 / 0.5}));
  N_AdjustDSizeByAspect(3, {100, 50}, ds, 3);
  // The size is turned to (50, 100), whose aspect is 2, and then the width shrinks by 2 / 3.
  EXPECT_EQ(ds, (TDPoint{50 * 2 / 3.0, 100}));
}

TEST(GeomRects, FitAndAdjustByAspect) {
  TRect fit;
  N_FitIRectByAspect({0, 0, 99, 49}, fit, 1);
  EXPECT_EQ(fit, (TRect{24, 0, 73, 49}));
  N_FitIRectByAspect({0, 0, 99, 49}, fit, 0);
  EXPECT_EQ(fit, (TRect{0, 0, 99, 49}));

  struct Case { uint8_t mode; TRect r; double a; TRect want; };
  // Mode 1 grows the short side about the centre: height 50 becomes 100, and 24.5 - 50 = -25.5
  // rounds to -26. Mode 2 shrinks the long side and keeps the top left corner. Mode 3, aspect 0
  // and a rectangle without width change nothing.
  const Case cases[] = {
      {1, {0, 0, 99, 49}, 1, {0, -26, 99, 73}},  // Top = Round(-25.5)
      {2, {0, 0, 99, 49}, 1, {0, 0, 49, 49}},
      {1, {0, 0, 49, 99}, 1, {-26, 0, 73, 99}},
      {2, {0, 0, 49, 99}, 1, {0, 0, 49, 49}},
      {1, {0, 0, 99, 49}, 0.5, {0, 0, 99, 49}},  // equal aspects
      {3, {0, 0, 99, 49}, 1, {0, 0, 99, 49}},
      {1, {0, 0, 99, 49}, 0, {0, 0, 99, 49}},
      {1, {0, 0, -1, 49}, 1, {0, 0, -1, 49}},    // no width
  };
  for (const Case& c : cases) {
    TRect r = c.r;
    N_AdjustIRectByAspect(c.mode, r, c.a);
    EXPECT_EQ(r, c.want) << int(c.mode);
  }

  struct FCase { uint8_t mode; TFRect r; double a; TFRect want; };
  // Without the inclusive pixel the centre is 25, so a height of 100 runs from -25 to 75 with no
  // rounding.
  const FCase fcases[] = {
      {1, {0, 0, 100, 50}, 1, {0, -25, 100, 75}},
      {2, {0, 0, 100, 50}, 1, {0, 0, 50, 50}},
      {1, {0, 0, 50, 100}, 1, {-25, 0, 75, 100}},
      {2, {0, 0, 50, 100}, 1, {0, 0, 50, 50}},
      {2, {0, 0, 50, 100}, 2, {0, 0, 50, 100}},
      {1, {0, 0, 0, 100}, 2, {0, 0, 0, 100}},
  };
  for (const FCase& c : fcases) {
    TFRect r = c.r;
    N_AdjustFRectByAspect(c.mode, r, c.a);
    EXPECT_EQ(r, c.want) << int(c.mode);
  }
}

using GeomRingHeap = GeomHeapTest;

TEST_F(GeomRingHeap, RectangleRing) {
  TN_IPArray ring;
  N_IRectToRingIPoints(ring, {1, 2, 3, 4});
  ASSERT_EQ(ring.Length(), 5);
  // The corners run from top left through top right, and the first is repeated at the end to close
  // the ring.
  const TPoint want[5] = {{1, 2}, {3, 2}, {3, 4}, {1, 4}, {1, 2}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ring[i], want[i]);
  TN_IPArray longer;
  longer.SetLength(8);
  N_IRectToRingIPoints(longer, {1, 2, 3, 4});
  EXPECT_EQ(longer.Length(), 8);
  EXPECT_EQ(longer[2], (TPoint{3, 4}));
  // Only the first five points are written; the tail keeps the zeros it had after SetLength.
  EXPECT_EQ(longer[5], (TPoint{0, 0}));
}

}  // namespace
