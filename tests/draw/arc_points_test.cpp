// Arc geometry: the control points of one Bezier piece, the piece counts of
// long arcs, arcs continuing a figure, pies, whole ellipses and ring
// sectors, read back as (type, X, Y) triples.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "draw/arc_points.h"

namespace {

struct Triple {
  int32_t T, X, Y;
  bool operator==(const Triple&) const = default;
};

std::vector<Triple> Triples(const TN_IArray& B, int32_t Free) {
  std::vector<Triple> r;
  for (int32_t i = 0; i + 2 < Free; i += 3) r.push_back({B[i], B[i + 1], B[i + 2]});
  return r;
}

int32_t CountType(const std::vector<Triple>& V, int32_t T) {
  int32_t n = 0;
  for (const Triple& t : V) n += t.T == T;
  return n;
}

TEST(ArcPoints, OneBezierPieceOfAQuarterCircleAndEllipse) {
  TN_IArray b;
  int32_t f = N_AddArcBezierPoints(nullptr, b, 0, 200, 200, 100, 100, 0, 90);
  EXPECT_EQ(Triples(b, f), (std::vector<Triple>{{6, 300, 200}, {4, 300, 145}, {4, 255, 100}, {4, 200, 100}}));
  f = N_AddArcBezierPoints(nullptr, b, 0, 200, 200, 100, 50, 0, 90);
  EXPECT_EQ(Triples(b, f), (std::vector<Triple>{{6, 300, 200}, {4, 300, 172}, {4, 255, 150}, {4, 200, 150}}));
  // A negative sweep runs clockwise as seen: toward +Y.
  f = N_AddArcBezierPoints(nullptr, b, 0, 0, 0, 100, 100, 0, -90);
  EXPECT_EQ(Triples(b, f).back(), (Triple{4, 0, 100}));
}

TEST(ArcPoints, LongArcsAreCutIntoFloorOfSweepBy45Pieces) {
  struct Case {
    float Sweep;
    int32_t Triples;  // one move and three per piece
  } cases[] = {{0.005f, 0}, {-0.009f, 0}, {44, 4}, {45, 4}, {60, 4}, {89.9f, 4},
               {90, 7},     {-90, 7},     {359, 22}, {360, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sweep);
    TN_IArray b;
    const int32_t f = N_AddArcPoints(nullptr, b, 0, 500, 500, 200, 120, 10, c.Sweep);
    EXPECT_EQ(f, 3 * c.Triples);
    const std::vector<Triple> t = Triples(b, f);
    if (c.Triples == 0) continue;
    EXPECT_EQ(CountType(t, 6), 1);
    EXPECT_EQ(t[0].T, 6);
    // The end point lies on the ellipse at start + sweep.
    const double a = (10 + c.Sweep) * M_PI / 180;
    EXPECT_NEAR(t.back().X, 500 + 200 * std::cos(a), 1.01);
    EXPECT_NEAR(t.back().Y, 500 - 120 * std::sin(a), 1.01);
  }
}

TEST(ArcPoints, ArcsStartingWithinAPixelContinueTheFigure) {
  TN_IArray b;
  int32_t f = N_AddArcPoints(nullptr, b, 0, 100, 100, 50, 50, 0, 40);
  f = N_AddArcPoints(nullptr, b, f, 100, 100, 50, 50, 40, 40);
  EXPECT_EQ(CountType(Triples(b, f), 6), 1);
  // One pixel off still joins; farther starts a figure.
  f = N_AddArcPoints(nullptr, b, f, 101, 100, 50, 50, 80, 30);
  EXPECT_EQ(CountType(Triples(b, f), 6), 1);
  f = N_AddArcPoints(nullptr, b, f, 100, 100, 20, 20, 0, 30);
  EXPECT_EQ(CountType(Triples(b, f), 6), 2);
  EXPECT_EQ(f, 3 * (1 + 3 + 3 + 3 + 1 + 3));
}

TEST(ArcPoints, PiesWholeEllipsesAndRingSectors) {
  TN_IArray b;
  // Pie: the arc, a line to the centre, a line back to the arc's start.
  int32_t f = N_AddPiePoints(nullptr, b, 0, 100, 100, 50, 40, 0, 60);
  std::vector<Triple> t = Triples(b, f);
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[4], (Triple{2, 100, 100}));
  EXPECT_EQ(t[5], (Triple{2, 150, 100}));
  EXPECT_EQ(N_AddPiePoints(nullptr, b, 0, 100, 100, 50, 40, 0, 0.001f), 0);

  // Sweep 0: the whole ellipse in eight pieces, ending where it began.
  f = N_AddEllipseFragmPoints(nullptr, b, 0, 100, 100, 50, 40, 30, 0, 0.5f);
  t = Triples(b, f);
  ASSERT_EQ(t.size(), 25u);
  EXPECT_NEAR(t.back().X, t[0].X, 1);
  EXPECT_NEAR(t.back().Y, t[0].Y, 1);
  // Inner coefficient 0 or less: a pie.
  EXPECT_EQ(N_AddEllipseFragmPoints(nullptr, b, 0, 100, 100, 50, 40, 0, 60, 0), 18);

  // Inner coefficient 0.5: outer arc, a radial line to the inner arc, the
  // inner arc back, a radial line to the outer start; one figure.
  f = N_AddEllipseFragmPoints(nullptr, b, 0, 100, 100, 80, 60, 0, 90, 0.5f);
  t = Triples(b, f);
  EXPECT_EQ(CountType(t, 6), 1);
  ASSERT_EQ(CountType(t, 2), 2);
  EXPECT_EQ(t[0], (Triple{6, 180, 100}));
  EXPECT_EQ(t[7], (Triple{2, 100, 70}));   // inner radius 30 at 90 degrees
  EXPECT_EQ(t[13].X, 140);                 // the inner arc ends at 0 degrees, radius 40
  EXPECT_EQ(t[13].Y, 100);
  EXPECT_EQ(t.back(), (Triple{2, 180, 100}));
  EXPECT_EQ(t.size(), 1u + 6 + 1 + 6 + 1);
}

}  // namespace
