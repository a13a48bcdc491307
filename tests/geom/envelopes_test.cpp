// Rectangle lists, edge hits, nearest segment points, averages, symbol and
// ellipse points and coordinate text widths.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "geom/envelopes.h"
#include "print_helpers.h"
#include "platform/exceptions.h"

namespace {

using GeomRectLists = GeomHeapTest;

// Length is the room in the list and count the entries in use: the empty list grows to 1, but
// after SetLength(5) the second rectangle fills slot 1 and Length stays 5.
TEST_F(GeomRectLists, AddGrowsOnlyWhenFull) {
  TN_IRArray list;
  int32_t count = 0;
  N_AddIRect(list, count, {1, 2, 3, 4});
  EXPECT_EQ(list.Length(), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(list[0], (TRect{1, 2, 3, 4}));
  list.SetLength(5);
  N_AddIRect(list, count, {5, 6, 7, 8});
  EXPECT_EQ(list.Length(), 5);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(list[1], (TRect{5, 6, 7, 8}));

  TN_IPArray pts{TPoint{10, 20}, TPoint{5, 30}, TPoint{7, 25}, TPoint{1000, 1000}};
  struct Case { int32_t n, w; TRect want; };
  // The margin is d = w div 2 + 2: the first three points span 5..10 by 20..30, so w = 5 gives 4
  // and {1, 16, 14, 34}. The far fourth point must stay out.
  const Case cases[] = {
      {3, 1, {3, 18, 12, 32}},   // d = 2
      {3, 5, {1, 16, 14, 34}},   // d = 4
      {1, 0, {8, 18, 12, 22}},   // one point
      {3, -3, {4, 19, 11, 31}},  // -3 div 2 = -1, truncated toward zero
  };
  for (const Case& c : cases) {
    int32_t before = count;
    N_AddIPointsEnvRect(pts, c.n, list, count, c.w);
    EXPECT_EQ(count, before + 1);
    EXPECT_EQ(list[count - 1], c.want) << c.w;
  }
  EXPECT_THROW(N_AddIPointsEnvRect(pts, 0, list, count, 1), p3::ERangeError);
  EXPECT_THROW(N_AddIPointsEnvRect(pts, 5, list, count, 1), p3::ERangeError);
}

// Both ends are inclusive and negative ones count back from count, not Length: with count 4, the
// pair -3, -2 removes 1 and 2. An end past the last entry is cut back, but a start outside the
// entries deletes nothing.
TEST_F(GeomRectLists, DeleteRanges) {
  struct Case { const char* what; int32_t b, e; std::vector<int32_t> left; };
  const Case cases[] = {
      {"to past the end", 1, 100, {0}},
      {"last by -1", -1, -1, {0, 1, 2}},
      {"start past the count", 5, 6, {0, 1, 2, 3}},
      {"start at the count", 4, 4, {0, 1, 2, 3}},
      {"middle", 1, 2, {0, 3}},
      {"first", 0, 0, {1, 2, 3}},
      {"all", 0, 3, {}},
      {"end before start", 2, 1, {0, 1, 2, 3}},
      {"negative pair", -3, -2, {0, 3}},
      {"too far back", -10, -1, {0, 1, 2, 3}},
      {"negative end before start", 2, -3, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TN_IRArray list;
    list.SetLength(6);
    // Each rectangle holds its own index, so Left tells which entries survived and in what order.
    for (int32_t i = 0; i < 6; ++i) list[i] = {i, i, i, i};
    int32_t count = 4;
    N_DeleteIRects(list, count, c.b, c.e);
    ASSERT_EQ(count, int32_t(c.left.size()));
    EXPECT_EQ(list.Length(), 6);
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(list[i].Left, c.left[i]) << i;
  }
}

// Past an end the result must equal that end bit for bit; computing it as a + t * (b - a) could
// change the last bits of values like 0.1.
TEST(GeomEnvelopes, NearestSegmentPoint) {
  const TDPoint a{0.1, 0.7}, b{3.3, -2.9};
  TDPoint beyond = N_NearestSegmPoint({10, -10}, a, b);
  EXPECT_EQ(std::memcmp(&beyond, &b, sizeof b), 0);
  TDPoint before = N_NearestSegmPoint({-10, 10}, a, b);
  EXPECT_EQ(std::memcmp(&before, &a, sizeof a), 0);
  EXPECT_EQ(N_NearestSegmPoint({5, 5}, {0, 0}, {10, 0}), (TDPoint{5, 0}));
  EXPECT_EQ(N_NearestSegmPoint({0, 4}, {0, 0}, {4, 4}), (TDPoint{2, 2}));
  // With zero length the projection would divide 0 by 0, so the segment's one point is the answer.
  EXPECT_EQ(N_NearestSegmPoint({9, 9}, {1, 1}, {1, 1}), (TDPoint{1, 1}));
}

TEST(GeomEnvelopes, AveragesScaleEllipseSymbol) {
  const TFPoint fp[3] = {{1, 2}, {2, 4}, {6, 0}};
  EXPECT_EQ(N_FPointsAverage(fp, 3), (TFPoint{3, 2}));
  const TDPoint dp[2] = {{1, 2}, {2, 5}};
  EXPECT_EQ(N_DPointsAverage(dp, 2), (TDPoint{1.5, 3.5}));
  EXPECT_EQ(N_FPointsAverage(fp, 0).X, N_NotAFloat);
  EXPECT_EQ(N_DPointsAverage(dp, 0).X, N_NotADouble);
  // Summed in single precision: 2^24 + 1 is lost in the single sum.
  const TFPoint big[2] = {{16777216.0f, 0}, {1, 0}};
  EXPECT_EQ(N_FPointsAverage(big, 2).X, 8388608.0f);

  EXPECT_EQ(N_ScaleFPointRound({1.25f, 2.5f}, 2), (TFPoint{2, 5}));   // 2.5 -> 2
  EXPECT_EQ(N_ScaleFPointRound({1.75f, -0.25f}, 2), (TFPoint{4, 0})); // 3.5 -> 4, -0.5 -> 0

  const TFRect r{0, 0, 100, 50};
  struct ECase { float a; TFPoint want; };
  // Angles are in degrees and turn towards smaller Y. At 45 the centre (50, 25) and radii 50 and
  // 25 give (85.36, 7.32), rounded to whole numbers.
  const ECase ecases[] = {{0, {100, 25}}, {90, {50, 0}}, {180, {0, 25}}, {270, {50, 50}}, {45, {85, 7}}};
  for (const ECase& c : ecases) EXPECT_EQ(N_EllipseFPoint(r, c.a), c.want) << c.a;

  struct SCase { TFPoint p, s; TFRect want; };
  // The size is rounded half to even, then Left = X - size div 2 and Right = Left + size - 1: size
  // 5 at 10 gives 8..12.
  const SCase scases[] = {
      {{10, 10}, {4, 4}, {8, 8, 11, 11}},
      {{10, 10}, {5, 5}, {8, 8, 12, 12}},
      {{10, 10}, {1, 2}, {10, 9, 10, 10}},
      {{10, 10}, {2.5f, 3.5f}, {9, 8, 10, 11}},  // 2.5 -> 2, 3.5 -> 4
  };
  for (const SCase& c : scases) EXPECT_EQ(N_SymbolFRect(c.p, c.s), c.want);
}

TEST(GeomEnvelopes, EdgeFlagsAndHits) {
  const TRect r{10, 10, 20, 20};
  struct Case { TPoint p; int32_t want; };
  // 16 marks a point inside or within the distance; 1, 2, 4 and 8 add the top, right, bottom and
  // left edge. The distance is inclusive: (22, 22) is 2 away from two edges and hits both, while
  // (23, 15) at 3 misses.
  const Case cases[] = {
      {{11, 15}, 16 + 8}, {{21, 9}, 16 + 1 + 2}, {{23, 15}, 0}, {{15, 15}, 16},
      {{10, 10}, 16 + 1 + 8}, {{22, 22}, 16 + 2 + 4}, {{15, 7}, 0}, {{7, 15}, 0}, {{15, 23}, 0},
      {{8, 18}, 16 + 4 + 8},
  };
  for (const Case& c : cases) EXPECT_EQ(N_IPointNearRectEdges(r, c.p, 2), c.want);

  TN_IRArray list{TRect{0, 0, 100, 100}, TRect{10, 10, 20, 20}, TRect{200, 200, 300, 300}};
  int32_t flags = -1;
  EXPECT_EQ(N_FindRectByEdges(0, list, {11, 15}, 2, flags), 0);  // the first match wins
  EXPECT_EQ(flags, 16);
  // Starting at index 1 skips the large rectangle, which would otherwise hide the left edge of the
  // one inside it.
  EXPECT_EQ(N_FindRectByEdges(1, list, {11, 15}, 2, flags), 1);
  EXPECT_EQ(flags, 24);
  EXPECT_EQ(N_FindRectByEdges(1, list, {150, 150}, 2, flags), -1);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(N_FindRectByEdges(0, list, {302, 250}, 2, flags), 2);
  EXPECT_EQ(flags, 16 + 2);

  EXPECT_FALSE(N_IRectNotWithin({1, 1, 5, 5}, {0, 0, 5, 5}));
  EXPECT_TRUE(N_IRectNotWithin({1, 1, 6, 5}, {0, 0, 5, 5}));
  EXPECT_TRUE(N_IRectNotWithin({1, -1, 5, 5}, {0, 0, 5, 5}));
  EXPECT_FALSE(N_FRectNotWithin({0, 0, 5, 5}, {0, 0, 5, 5}));
  EXPECT_TRUE(N_FRectNotWithin({0, 0, 5, 5.5f}, {0, 0, 5, 5}));
}

TEST(GeomEnvelopes, CoordinateTextWidth) {
  struct Case { TFRect r; int32_t d, want; };
  // The wanted widths fit ceil(log10(largest absolute value)) + 1, plus d + 1 when d > 0: 250 with
  // 3 digits gives 3 + 1 + 4 = 8. A rectangle of zeros has no logarithm and gets 1.
  const Case cases[] = {
      {{-0.5f, -0.5f, 0.5f, 0.5f}, 2, 4}, {{0, 0, 1000, 10}, 2, 7}, {{0, 0, 10, 10}, 0, 2},
      {{0, 0, 1001, 10}, 0, 5},          {{-250, 0, 3, 4}, 3, 8},  {{0, 0, 0, 0}, 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(N_CoordsTextWidth(c.r, c.d), c.want);
}

}  // namespace
