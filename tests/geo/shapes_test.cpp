// Outline shapes and smooth curves: rectangle rings, arcs, polygons,
// rounded rectangles, corner rounding and the resampling along the curve.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geo/shapes.h"
#include "geom/print_helpers.h"
#include "platform/exceptions.h"

namespace {

using Pts = std::vector<TDPoint>;

void ExpectNear(const TN_DPArray& A, const Pts& Want, double Tol = 1e-12) {
  ASSERT_EQ(A.Length(), int32_t(Want.size()));
  for (size_t i = 0; i < Want.size(); ++i) {
    EXPECT_NEAR(A[int64_t(i)].X, Want[i].X, Tol) << i;
    EXPECT_NEAR(A[int64_t(i)].Y, Want[i].Y, Tol) << i;
  }
}

TEST(GeoShapes, RingsArcsAndPolygons) {
  TN_DPArray d(9);
  N_FRectToDRing(d, {1, 2, 3, 4});
  ExpectNear(d, {{1, 2}, {3, 2}, {3, 4}, {1, 4}, {1, 2}});
  TN_FPArray f;
  N_FRectToFRing(f, {1, 2, 3, 4});
  ASSERT_EQ(f.Length(), 5);
  EXPECT_EQ(f[2], (TFPoint{3, 4}));

  N_CalcArcDPoints(d, {0, 0, 2, 2}, 2, 0, 90, 1);
  ExpectNear(d, {{2, 1}, {1, 2}});
  N_CalcArcDPoints(d, {0, 0, 2, 2}, 3, 0, 180, 2);  // a spiral: radius 1, 1.5, 2
  ExpectNear(d, {{2, 1}, {1, 2.5}, {-1, 1}});
  N_CalcRegPolyDPoints(d, {0, 0, 2, 2}, 4, 0);
  ExpectNear(d, {{2, 1}, {1, 2}, {0, 1}, {1, 0}, {2, 1}});
  EXPECT_THROW(N_CalcArcDPoints(d, {0, 0, 2, 2}, 1, 0, 90, 1), p3::EAssertionFailed);
  EXPECT_THROW(N_CalcRegPolyDPoints(d, {0, 0, 2, 2}, 2, 0), p3::EAssertionFailed);
}

TEST(GeoShapes, RoundedRectangle) {
  TN_DPArray d;
  N_CalcRoundRectDPoints({0, 0, 20, 10}, {0, 3}, 7, d);
  ExpectNear(d, {{0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}});
  N_CalcRoundRectDPoints({0, 0, 20, 10}, {4, 2}, 1, d);
  EXPECT_EQ(d.Length(), 5);
  N_CalcRoundRectDPoints({0, 0, 20, 10}, {4, 2}, 3, d);
  ASSERT_EQ(d.Length(), 13);
  EXPECT_EQ(d[0], d[12]);
  EXPECT_NEAR(d[0].X, 0, 1e-12);  // (Left, Top + RY)
  EXPECT_NEAR(d[0].Y, 2, 1e-12);
  EXPECT_NEAR(d[2].X, 4, 1e-12);  // the top-left arc ends on the top edge
  EXPECT_NEAR(d[2].Y, 0, 1e-12);
  EXPECT_NEAR(d[3].X, 16, 1e-12);
  EXPECT_NEAR(d[8].X, 16, 1e-12);  // the bottom-right arc ends on the bottom edge
  EXPECT_NEAR(d[8].Y, 10, 1e-12);
  EXPECT_NEAR(d[9].X, 4, 1e-12);
  N_CalcRoundRectDPoints({0, 0, 20, 10}, {4, 0}, 2, d);  // RY 0 means RY = RX
  EXPECT_NEAR(d[0].Y, 4, 1e-12);
}

TEST(GeoShapes, SmoothCorners) {
  const TDPoint open[3] = {{0, 0}, {10, 0}, {10, 10}};
  TN_DPArray res;
  int32_t n = 0;
  N_SmoothCorners(open, 3, 1, 0, 0, res, n);
  EXPECT_EQ(n, 5);
  EXPECT_GE(res.Length(), 1000);
  const Pts want{{0, 0}, {5, 0}, {8.75, 1.25}, {10, 5}, {10, 10}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(res[i], want[size_t(i)]);
  // By angle step: a right turn with SA = 30 gives 3 inner points, capped by
  // the length step to Round(10 / 4) = 2.
  N_SmoothCorners(open, 3, 0, 30, 0, res, n);
  EXPECT_EQ(n, 3 + 3 + 1);
  N_SmoothCorners(open, 3, 0, 30, 4, res, n);
  EXPECT_EQ(n, 3 + 2 + 1);
  const TDPoint square[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  N_SmoothCorners(square, 5, 2, 0, 0, res, n);
  EXPECT_EQ(n, 1 + 4 * 3);
  EXPECT_EQ(res[0], (TDPoint{5, 0}));
  EXPECT_EQ(res[n - 1], (TDPoint{5, 0}));
}

TEST(GeoShapes, Resampling) {
  TN_DPArray pos;
  TN_DArray ang;
  const TDPoint two[2] = {{0, 0}, {4, 0}};
  N_ResampleSmoothLine(two, 2, 3, pos, ang);
  ExpectNear(pos, {{0, 0}, {2, 0}, {4, 0}});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ang[i], 0);
  const TDPoint up[2] = {{0, 0}, {0, -4}};
  N_ResampleSmoothLine(up, 2, 2, pos, ang);
  EXPECT_EQ(ang[0], 90);
  N_ResampleSmoothLine(up, 2, 1, pos, ang);
  EXPECT_EQ(pos[0], (TDPoint{0, 0}));

  // Equal segments (1 - g = 0 at every piece): finite positions that run
  // from the first point to the last along the curve, tangents turning.
  const TDPoint zig[6] = {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {30, 20}};
  N_ResampleSmoothLine(zig, 6, 11, pos, ang);
  EXPECT_EQ(pos[0], (TDPoint{0, 0}));
  EXPECT_NEAR(pos[10].X, 30, 1e-9);
  EXPECT_NEAR(pos[10].Y, 20, 1e-9);
  for (int i = 0; i < 11; ++i) {
    EXPECT_TRUE(std::isfinite(pos[i].X) && std::isfinite(pos[i].Y)) << i;
    EXPECT_TRUE(std::isfinite(ang[i])) << i;
    if (i > 0) {
      EXPECT_GE(pos[i].X + pos[i].Y, pos[i - 1].X + pos[i - 1].Y) << i;
    }
  }
  const TDPoint three[3] = {{0, 0}, {10, 0}, {10, 20}};  // unequal legs
  N_ResampleSmoothLine(three, 3, 3, pos, ang);
  EXPECT_EQ(pos[0], (TDPoint{0, 0}));
  EXPECT_NEAR(pos[2].X, 10, 1e-9);
  EXPECT_NEAR(pos[2].Y, 20, 1e-9);
  EXPECT_NEAR(ang[0], 0, 1e-9);
  EXPECT_NEAR(ang[2], -90, 1e-9);  // downward on the Y-down surface
}

}  // namespace
