// Steps along polylines in both precisions (ends, vertices, zero-length
// segments, leaving the line) and the largest distance of two lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geo/line_edits.h"
#include "geo/line_walk.h"
#include "geom/print_helpers.h"
#include "platform/exceptions.h"

namespace {

TEST(GeoLineWalk, StepsOnAnL) {
  const TDPoint P[3] = {{0, 0}, {10, 0}, {10, 10}};
  const TFPoint PF[3] = {{0, 0}, {10, 0}, {10, 10}};
  TN_DArray L;
  N_CalcDPointsSegmLengths(P, 3, L);
  const TN_FArray LF{10, 10};
  struct Step { double h; int32_t k; double f; TDPoint at; };
  const std::vector<Step> walk{{4, 0, 0.4, {4, 0}}, {10, 1, 0.4, {10, 4}}, {6, 1, 1, {10, 10}}, {1, -1, 0, {0, 0}},
                               {1, -1, 0, {0, 0}}};
  int32_t k = 0, kf = 0;
  double f = 0;
  float ff = 0;
  TDPoint at;
  TFPoint atf;
  for (const Step& s : walk) {
    N_StepAlongDLine(P, L, 2, s.h, k, f, at);
    N_StepAlongFLine(PF, LF, 2, s.h, kf, ff, atf);
    EXPECT_EQ(k, s.k) << s.h;
    EXPECT_NEAR(f, s.f, 1e-12);
    EXPECT_NEAR(at.X, s.at.X, 1e-12);
    EXPECT_NEAR(at.Y, s.at.Y, 1e-12);
    EXPECT_EQ(kf, s.k);
    EXPECT_NEAR(ff, s.f, 1e-6);
    EXPECT_NEAR(atf.X, s.at.X, 1e-5);
    EXPECT_NEAR(atf.Y, s.at.Y, 1e-5);
  }
  // A step ending exactly on a vertex stands at the start of the next segment.
  k = 0, f = 0;
  N_StepAlongDLine(P, L, 2, 10, k, f, at);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(f, 0);
  EXPECT_EQ(at, (TDPoint{10, 0}));
  // A remainder within rounding at the end stays on the last point.
  k = 0, f = 0;
  N_StepAlongDLine(P, L, 2, 20 * (1 + 1e-7), k, f, at);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(f, 1);
  EXPECT_EQ(at, (TDPoint{10, 10}));
  // Zero-length segments are passed unless the step ends exactly on them.
  const TDPoint Z[4] = {{0, 0}, {5, 0}, {5, 0}, {5, 5}};
  TN_DArray LZ;
  N_CalcDPointsSegmLengths(Z, 4, LZ);
  k = 0, f = 0;
  N_StepAlongDLine(Z, LZ, 3, 6, k, f, at);
  EXPECT_EQ(k, 2);
  EXPECT_NEAR(f, 0.2, 1e-12);
  k = 0, f = 0.5;
  N_StepAlongDLine(Z, LZ, 3, 2.5, k, f, at);
  EXPECT_EQ(k, 1);  // d = 0 on the zero-length segment
  EXPECT_EQ(f, 0);
  // A bad step asserts and leaves the position.
  k = 1, f = 0.25;
  try {
    N_StepAlongDLine(P, L, 2, 0, k, f, at);
    ADD_FAILURE();
  } catch (const p3::EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Bad AStep!"), std::string::npos);
  }
  EXPECT_EQ(k, 1);
  EXPECT_EQ(f, 0.25);
}

TEST(GeoLineWalk, LinesDistance) {
  const TDPoint A[3] = {{0, 0}, {4, 0}, {10, 0}};
  const TDPoint B[2] = {{0, 1}, {10, 1}};
  const TDPoint C[4] = {{0, 0}, {5, 3}, {6, 3}, {10, 0}};
  TN_DArray LA, LB, LC;
  const double la = N_CalcDPointsSegmLengths(A, 3, LA), lb = N_CalcDPointsSegmLengths(B, 2, LB);
  const double lc = N_CalcDPointsSegmLengths(C, 4, LC);
  EXPECT_EQ(N_MaxLinesDist(A, 3, LA, la, A, 3, LA, la, 1e9, 10), 0);
  EXPECT_NEAR(N_MaxLinesDist(A, 3, LA, la, B, 2, LB, lb, 1e9, 10), 1, 1e-12);
  const double full = N_MaxLinesDist(A, 3, LA, la, C, 4, LC, lc, 1e9, 50);
  EXPECT_GT(full, 2.5);
  EXPECT_LT(full, 3.1);  // the points at equal fractions are a little apart in X too
  // The stop bound cuts the walk short at the first distance above it.
  const double cut = N_MaxLinesDist(A, 3, LA, la, C, 4, LC, lc, 0.5, 50);
  EXPECT_GT(cut, 0.5);
  EXPECT_LT(cut, full);
}

}  // namespace
