// Point arrays: precision conversion and growth, affine conversion of whole
// arrays, pixel mapping for polylines, snapping, distances and the sort keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "geom/point_arrays.h"
#include "print_helpers.h"
#include "platform/exceptions.h"

namespace {

using GeomPArrays = GeomHeapTest;

// The target takes the length of the source, growing or shrinking as needed. Widening keeps the
// single value, so 0.1f becomes double(0.1f) and not 0.1; narrowing turns 1e-50, below the
// smallest single, into 0.
TEST_F(GeomPArrays, PrecisionConversion) {
  TN_FPArray f{TFPoint{0.1f, 2}, TFPoint{-3, 4.5f}};
  TN_DPArray d;
  N_FPArrayToDPArray(f, d);
  ASSERT_EQ(d.Length(), 2);
  EXPECT_EQ(d[0], (TDPoint{double(0.1f), 2}));
  EXPECT_EQ(d[1], (TDPoint{-3, 4.5}));
  TN_DPArray d2{TDPoint{0.1, 1e-50}};
  TN_FPArray f2{TFPoint{9, 9}, TFPoint{9, 9}, TFPoint{9, 9}};
  N_DPArrayToFPArray(d2, f2);
  ASSERT_EQ(f2.Length(), 1);
  EXPECT_EQ(f2[0], (TFPoint{0.1f, 0}));
  TN_FPArray empty;
  N_FPArrayToDPArray(empty, d);
  EXPECT_EQ(d.Length(), 0);
}

TEST_F(GeomPArrays, CopyGrowsByTheCapacityRule) {
  TN_FPArray src{TFPoint{1, 2}, TFPoint{3, 4}, TFPoint{5, 6}, TFPoint{7, 8}};
  TN_DPArray dst;
  // The arguments are source, first source index, target, first target index and count. Three
  // points need just index 2, yet the empty target grows to 20, and the unused tail reads as
  // zeros.
  N_CopyFPointsToDPArray(src, 0, dst, 0, 3);
  EXPECT_EQ(dst.Length(), 20);
  EXPECT_EQ(dst[2], (TDPoint{5, 6}));
  EXPECT_EQ(dst[3], (TDPoint{0, 0}));
  // Long enough: kept; content before DI kept.
  N_CopyFPointsToDPArray(src, 2, dst, 18, 2);
  EXPECT_EQ(dst.Length(), 20);
  EXPECT_EQ(dst[18], (TDPoint{5, 6}));
  EXPECT_EQ(dst[19], (TDPoint{7, 8}));
  // Last index 20 is past the end: grows to 20 + 10, keeping the content.
  N_CopyFPointsToDPArray(src, 0, dst, 19, 2);
  EXPECT_EQ(dst.Length(), 30);
  EXPECT_EQ(dst[0], (TDPoint{1, 2}));
  EXPECT_EQ(dst[20], (TDPoint{3, 4}));
  // Source run outside the array, negative counts and indices: range errors.
  EXPECT_THROW(N_CopyFPointsToDPArray(src, 2, dst, 0, 3), p3::ERangeError);
  EXPECT_THROW(N_CopyFPointsToDPArray(src, -1, dst, 0, 1), p3::ERangeError);
  EXPECT_THROW(N_CopyFPointsToDPArray(src, 0, dst, -1, 1), p3::ERangeError);

  const TDPoint dp[3] = {{0.1, 0.2}, {1, 2}, {3, 4}};
  TN_FPArray fdst;
  // The source here is a bare pointer with no length to check against, so the caller must keep
  // index + count inside it. A negative count still throws.
  N_CopyDPointsToFPArray(dp, 1, fdst, 5, 2);
  EXPECT_EQ(fdst.Length(), 20);
  EXPECT_EQ(fdst[5], (TFPoint{1, 2}));
  EXPECT_EQ(fdst[6], (TFPoint{3, 4}));
  N_CopyDPointsToFPArray(dp, 0, fdst, 0, 1);
  EXPECT_EQ(fdst[0], (TFPoint{0.1f, 0.2f}));
  EXPECT_THROW(N_CopyDPointsToFPArray(dp, 0, fdst, 0, -1), p3::ERangeError);
}

TEST_F(GeomPArrays, AffineConversionOfWholeArrays) {
  TN_DPArray src{TDPoint{1, 2}, TDPoint{-3, 0.5}};
  // Four coefficients scale and shift each axis: X = 2x + 1 and Y = -y take (-3, 0.5) to (-5,
  // -0.5). The six below swap the axes, X = y and Y = x.
  const TN_AffCoefs4 c4{2, 1, -1, 0};
  const TN_AffCoefs6 c6{0, 1, 0, 1, 0, 0};
  const TN_AffCoefs8 c8 = N_AffCoefs4To8(c4);
  TN_DPArray d4, d6, d8;
  N_AffConv4DPArray(c4, src, d4);
  N_AffConv6DPArray(c6, src, d6);
  N_AffConv8DPArray(c8, src, d8);
  ASSERT_EQ(d4.Length(), 2);
  EXPECT_EQ(d4[1], (TDPoint{-5, -0.5}));
  EXPECT_EQ(d6[0], (TDPoint{2, 1}));
  EXPECT_EQ(d8[1], d4[1]);
  // Into a copy that shares the block: the source keeps its points.
  TN_DPArray shared = src;
  N_AffConv6DPArray(c6, src, shared);
  // Writing the result must first part the two arrays; otherwise src would change through the
  // shared block.
  EXPECT_EQ(src[0], (TDPoint{1, 2}));
  EXPECT_EQ(shared[0], (TDPoint{2, 1}));
  // Into itself.
  N_AffConv6DPArray(c6, src, src);
  // In place, both old coordinates are needed until the point is done: storing X = 0.5 first and
  // then reading it for Y would give (0.5, 0.5).
  EXPECT_EQ(src[1], (TDPoint{0.5, -3}));
}

// Points are converted, rounded half to even, and dropped when equal to the pixel just before. If
// a single pixel is left, its left neighbour is added, so a nonempty input yields two pixels or
// more.
TEST(GeomPixels, PolylinePixelsDropRepeatsAndNeverCollapse) {
  struct Case { const char* what; std::vector<TDPoint> in; std::vector<TPoint> want; };
  const Case cases[] = {
      {"repeat dropped", {{0.2, 0.2}, {0.4, 0.4}, {3, 3}}, {{0, 0}, {3, 3}}},
      {"one pixel gets a left neighbour", {{0.2, 0.2}, {0.4, 0.4}}, {{0, 0}, {-1, 0}}},
      {"single point", {{5, 7}}, {{5, 7}, {4, 7}}},
      {"halves to even", {{0.5, 1.5}, {2.5, 3.5}}, {{0, 2}, {2, 4}}},
      {"only consecutive repeats", {{0, 0}, {0.4, 0}, {1, 0}, {1.2, 0}, {0, 0}}, {{0, 0}, {1, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t n = int32_t(c.in.size());
    // One input point can yield two pixels, so the buffer needs max(n, 2) places; the extra last
    // one is a guard that must keep 99.
    std::vector<TPoint> out(std::max(n, 2) + 1, TPoint{99, 99});
    ASSERT_EQ(N_AffConvDPointsToIPoints(N_DefAffCoefs4, n, c.in.data(), out.data()), int32_t(c.want.size()));
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(out[i], c.want[i]) << i;
    EXPECT_EQ(out.back(), (TPoint{99, 99}));
    std::vector<TFPoint> fin;
    for (const TDPoint& p : c.in) fin.push_back(N_DPToFP(p));
    std::vector<TPoint> fout(out.size());
    ASSERT_EQ(N_AffConvFPointsToIPoints(N_DefAffCoefs4, n, fin.data(), fout.data()), int32_t(c.want.size()));
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(fout[i], c.want[i]) << i;
  }
  // The coefficients are applied before rounding.
  const TDPoint pts[3] = {{0, 0}, {0.04, 0}, {0.1, 0.1}};
  TPoint out[3];
  // X = 10x + 0.5 and Y = -10y + 100. Rounding first would send the three points to (0, 0) and
  // lose the line.
  EXPECT_EQ(N_AffConvDPointsToIPoints({10, 0.5, -10, 100}, 3, pts, out), 3);
  EXPECT_EQ(out[0], (TPoint{0, 100}));  // 0.5 -> 0
  EXPECT_EQ(out[1], (TPoint{1, 100}));  // 0.9 -> 1
  EXPECT_EQ(out[2], (TPoint{2, 99}));   // 1.5 -> 2
  TPoint none[2] = {{7, 7}, {7, 7}};
  EXPECT_EQ(N_AffConvDPointsToIPoints(N_DefAffCoefs4, 0, pts, none), 0);
  EXPECT_EQ(none[0], (TPoint{7, 7}));
}

TEST(GeomNumbers, SnappingAndRoundingToStep) {
  struct Case { float v, s, want; };
  // The value is divided by the step, rounded half to even and multiplied back: 5 / 2 = 2.5 gives
  // 2 and so 4, while 7 / 2 = 3.5 gives 4 and so 8. Step 0 returns the value unchanged.
  const Case cases[] = {
      {7.4f, 2, 8}, {7.4f, 0, 7.4f}, {5, 2, 4}, {7, 2, 8}, {-3, 2, -4}, {0.26f, 0.5f, 0.5f}, {-7.4f, 2, -8},
  };
  for (const Case& c : cases) EXPECT_EQ(N_RoundToStep(c.v, c.s), c.want) << c.v << " " << c.s;
  EXPECT_THROW(N_RoundToStep(3e38f, 1e-10f), p3::ERangeError);

  struct SCase { TDPoint o, s, p, want; };
  // Steps count from the origin o, each axis by itself: (7.4 - 1) / 2 = 3.2 gives 3, and 1 + 3 * 2
  // = 7. A zero step leaves that coordinate as it is.
  const SCase snaps[] = {
      {{1, 1}, {2, 0}, {7.4, 3.3}, {7, 3.3}},
      {{0, 0}, {4, 4}, {2, 6}, {0, 8}},       // 0.5 -> 0, 1.5 -> 2
      {{0.5, 0}, {0, 0.25}, {9, 0.3}, {9, 0.25}},
      {{0, 0}, {0, 0}, {1.23, 4.56}, {1.23, 4.56}},
  };
  for (const SCase& c : snaps) {
    // Preset to -1 so that an axis with step 0 is seen to be copied, not skipped.
    TDPoint r{-1, -1};
    N_SnapDPointToGrid(c.o, c.s, c.p, r);
    EXPECT_EQ(r, c.want);
  }
}

TEST(GeomNumbers, DistancesAndAngles) {
  struct Case { TDPoint p, a, b; double want; };
  const Case cases[] = {
      {{5, 5}, {0, 0}, {10, 0}, 5},
      {{-3, 4}, {0, 0}, {10, 0}, 5},   // before A
      {{13, 4}, {0, 0}, {10, 0}, 5},   // beyond B
      {{0, 5}, {0, 0}, {10, 0}, 5},    // over A exactly
      {{3, 4}, {1, 1}, {1, 1}, std::hypot(2.0, 3.0)},  // degenerate segment
      {{0, 0}, {-1, 1}, {1, 1}, 1},
      {{2, 2}, {0, 0}, {4, 4}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(N_DistToSegment(c.p, c.a, c.b), c.want, 1e-12);
    EXPECT_NEAR(N_DistToSegment(c.p, c.b, c.a), c.want, 1e-12);
  }
  EXPECT_EQ(N_DPointsDist({1, 1}, {4, 5}), 5);
  // X comes first here, unlike std::atan2, which takes Y first.
  EXPECT_DOUBLE_EQ(N_ArcTan2XY(0, 1), std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(N_ArcTan2XY(-1, 0), std::numbers::pi);
  EXPECT_DOUBLE_EQ(N_ArcTan2XY(1, -1), -std::numbers::pi / 4);
}

TEST(GeomNumbers, SortKeys) {
  // Elements with a 4-byte prefix, so the key is at offset 8 (aligned 8).
  struct Elem { int32_t tag, pad; TDPoint p; };
  std::vector<Elem> v{{0, 0, {2, 1}}, {1, 0, {1, 5}}, {2, 0, {2, 0}}, {3, 0, {1, 5}}, {4, 0, {-1, 9}}};
  // The first argument of the comparison is the byte offset of the key in the element. X decides,
  // then Y; tags 1 and 3 have equal keys, and stable_sort keeps them in their old order.
  std::stable_sort(v.begin(), v.end(),
                   [](const Elem& a, const Elem& b) { return N_CompareDPoints(8, &a, &b) < 0; });
  std::vector<int32_t> order;
  for (const Elem& e : v) order.push_back(e.tag);
  EXPECT_EQ(order, (std::vector<int32_t>{4, 1, 3, 2, 0}));
  EXPECT_EQ(N_CompareDPoints(8, &v[1], &v[2]), 0);

  struct Triple { double a, b, c; };
  struct TCase { Triple x, y; int32_t want; };
  const TCase tcases[] = {
      {{1, 2, 3}, {1, 2, 3}, 0}, {{1, 2, 3}, {1, 2, 4}, -1}, {{1, 3, 0}, {1, 2, 9}, 1},
      {{0, 9, 9}, {1, 0, 0}, -1}, {{-0.0, 0, 0}, {0, 0, 0}, 0},
  };
  for (const TCase& c : tcases) {
    EXPECT_EQ(N_Compare3Doubles(0, &c.x, &c.y), c.want);
    // Swapping the arguments must flip the sign, which a sort relies on.
    EXPECT_EQ(N_Compare3Doubles(0, &c.y, &c.x), -c.want);
  }

  // Points 0 and 3 are equal but lie at different addresses, so comparing pointers instead of
  // coordinates would fail the first case.
  const TFPoint fp[4] = {{0, 0}, {0, 1}, {1, 0}, {0, 0}};
  const TDPoint dp[4] = {{0, 0}, {0, 1}, {1, 0}, {0, 0}};
  struct SCase { int i1, j1, k1, i2, j2, k2, want; };
  const SCase scases[] = {
      {0, 1, 5, 3, 1, 5, 0},    // equal coordinates through different points
      {0, 1, 5, 0, 2, 5, -1},   // second point's X decides
      {1, 0, 0, 2, 0, 0, -1},   // first point's X
      {2, 0, 0, 1, 0, 0, 1},
      {0, 1, -3, 0, 1, 2, -1},  // the integer last, signed
      {0, 2, 0, 0, 1, 0, 1},
  };
  for (const SCase& c : scases) {
    TN_FSegmRef f1{&fp[c.i1], &fp[c.j1], c.k1}, f2{&fp[c.i2], &fp[c.j2], c.k2};
    TN_DSegmRef d1{&dp[c.i1], &dp[c.j1], c.k1}, d2{&dp[c.i2], &dp[c.j2], c.k2};
    EXPECT_EQ(N_CompareFSegmRefs(0, &f1, &f2), c.want);
    EXPECT_EQ(N_CompareDSegmRefs(0, &d1, &d2), c.want);
  }
}

}  // namespace
