// Shape coordinates: segment kinds and point types, figures, the arc and
// pie additions, the pie side bands, the arcs switch, and the replay into a
// path recorder with an offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geo/layer_init.h"
#include "geo/shape_coords.h"
#include "geom/envelopes.h"
#include "geom/print_helpers.h"
#include "platform/exceptions.h"

namespace {

// Kind, then the types of a point segment, per segment in use.
std::vector<std::vector<int>> Layout(const TN_ShapeCoords& S) {
  std::vector<std::vector<int>> r;
  for (int32_t i = 0; i < S.SCNumBufs; ++i) {
    const TN_BufFCoords& b = S.SCBufs[i];
    std::vector<int> row{b.BFCType};
    if (b.BFCType <= 3)
      for (int32_t j = 0; j < b.BFCNumPoints; ++j) row.push_back(b.BFCTypes[j]);
    else
      row.push_back(100 + b.BFCNumPoints);  // the point count of an arc or figure segment
    r.push_back(row);
  }
  return r;
}

class GeoShapeCoords : public ::testing::Test {
protected:
  void SetUp() override { N_InitGeoLayer(); }
  void TearDown() override { N_UseGDIArcs = 1; }
  TN_ShapeCoords S;
};

TEST_F(GeoShapeCoords, PointSegmentsAndFigures) {
  const TFPoint four[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  S.AddPolylineFP(four, 4);
  EXPECT_EQ(Layout(S), (std::vector<std::vector<int>>{{1, 6, 2, 2, 2}}));
  S.CloseFigure();
  EXPECT_EQ(Layout(S), (std::vector<std::vector<int>>{{1, 6, 2, 2, 3}}));
  try {
    S.AddBezierFP(four, 3);
    FAIL() << "no assertion";
  } catch (const p3::EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Bad ABFCType!"), std::string::npos);
  }
  S.Clear();
  EXPECT_EQ(S.SCNumBufs, 0);
  S.AddSegment({0, 0}, {5, 5});
  S.AddSegment({1, 0}, {6, 5});
  EXPECT_EQ(Layout(S), (std::vector<std::vector<int>>{{1, 6, 2, 6, 2}}));
  S.AddEllipse({0, 0, 4, 4});
  S.CloseFigure();  // after a figure segment: a segment of kind 4
  EXPECT_EQ(Layout(S), (std::vector<std::vector<int>>{{1, 6, 2, 6, 2}, {8, 102}, {4, 100}}));
  const TN_AffCoefs4 c{2, 10, 3, 20};
  const TDPoint d[2] = {{1, 1}, {2.5, 0.1}};
  S.AddPolylineDPAff4(d, 2, c);
  EXPECT_EQ(S.SCBufs[3].BFCPoints[0], (TFPoint{12, 23}));
  EXPECT_EQ(S.SCBufs[3].BFCPoints[1], (TFPoint{15, 20.3f}));
}

TEST_F(GeoShapeCoords, ArcsPiesAndBands) {
  const TFRect R{0, 0, 100, 60};
  S.AddArcPieChord(R, 0, 0, 90);
  // A move to the point at 0 degrees, the counter-clockwise arc, a line to
  // the centre, a line back to the start point and the close mark.
  EXPECT_EQ(Layout(S), (std::vector<std::vector<int>>{{1, 6}, {7, 104}, {1, 2, 3}}));
  EXPECT_EQ(S.SCBufs[0].BFCPoints[0], N_EllipseFPoint(R, 0));
  EXPECT_EQ(S.SCBufs[1].BFCPoints[3], N_EllipseFPoint(R, 90));
  EXPECT_EQ(S.SCBufs[2].BFCPoints[0], (TFPoint{50, 30}));
  S.Clear();
  S.AddArcPieChord(R, 2, 30, 360);  // start point and ellipse, no close mark
  EXPECT_EQ(Layout(S), (std::vector<std::vector<int>>{{1, 6}, {8, 102}}));
  S.Clear();
  S.AddArcPieChordByPolyline(R, 2, 0, 90, 0);  // one piece: two points
  EXPECT_EQ(Layout(S), (std::vector<std::vector<int>>{{1, 6, 3}}));
  EXPECT_EQ(S.SCBufs[0].BFCPoints[1], (TFPoint{50, 0}));
  S.Clear();
  S.AddArcPieChordByPolyline(R, 0, 0, 90, 2);
  EXPECT_EQ(Layout(S), (std::vector<std::vector<int>>{{1, 6, 2, 2, 2, 3}}));

  S.Clear();
  S.AddPieSide(R, 0, 90, 10);  // wholly above the axis
  EXPECT_EQ(S.SCNumBufs, 0);
  S.AddPieSide(R, 90, 180, 10);  // bands 180 to 270
  const auto bands = Layout(S);
  // Start, upper arc, the line down and the lower arc's start, the lower arc
  // back, the line up (closed).
  ASSERT_EQ(bands.size(), 5u);
  EXPECT_EQ(bands[4], (std::vector<int>{1, 3}));
  EXPECT_EQ(S.SCBufs[0].BFCPoints[0], N_EllipseFPoint(R, 180));
  EXPECT_EQ(S.SCBufs[1].BFCType, 7);
  EXPECT_EQ(S.SCBufs[1].BFCPoints[3], N_EllipseFPoint(R, 270));
  const TFPoint low = N_EllipseFPoint(R, 270);
  EXPECT_EQ(S.SCBufs[2].BFCPoints[0], (TFPoint{low.X, low.Y + 10}));
  EXPECT_EQ(S.SCBufs[3].BFCType, 6);  // back clockwise on the shifted ellipse
  EXPECT_EQ(S.SCBufs[3].BFCPoints[1], (TFPoint{100, 70}));
  S.CloseFigure();
  S.Clear();
  S.AddPieSide(R, 200, 500, 10);  // 360 at most, split at 540: two bands
  int moves = 0;
  for (const auto& seg : Layout(S))
    for (size_t j = 1; seg[0] == 1 && j < seg.size(); ++j) moves += seg[j] == PT_MOVETO;
  EXPECT_EQ(moves, 2);
}

TEST_F(GeoShapeCoords, ArcsSwitchedOff) {
  N_UseGDIArcs = 0;
  S.AddRoundRect({0, 0, 10, 10}, {2, 2});
  S.AddArc({0, 0, 10, 10}, 0, 90);
  EXPECT_EQ(S.SCNumBufs, 0);
  EXPECT_EQ(S.SCNewFigure, 1);  // a new figure still starts
  N_UseGDIArcs = 1;
  S.AddRoundRect({0, 0, 10, 10}, {2, 2});
  EXPECT_EQ(Layout(S), (std::vector<std::vector<int>>{{9, 103}}));
}

TEST_F(GeoShapeCoords, ReplayWithOffset) {
  const TFPoint tri[3] = {{0, 0}, {10.4f, 0}, {10, 10.6f}};
  S.AddPolylineFP(tri, 3);
  S.CloseFigure();
  S.SCNewFigure = 1;
  S.AddArc({0, 0, 20, 20}, 0, 90);
  S.AddRoundRect({30, 30, 40, 40}, {4, 6});
  p3::PathRecorder dc;
  TN_IPArray pts;
  TN_BArray types;
  EXPECT_LT(N_GetPathPoints(dc, pts, types), 0);  // no path: arrays as they were
  EXPECT_EQ(pts.Length(), 0);
  S.CreateGDIPath(dc, {10, 5});
  EXPECT_EQ(S.SCNumPoints, 4);
  const int32_t n = N_GetPathPoints(dc, pts, types);
  std::vector<TPoint> want(static_cast<size_t>(n));
  std::vector<uint8_t> wantTypes(static_cast<size_t>(n));
  ASSERT_EQ(dc.GetPath(want.data(), wantTypes.data(), n), n);
  ASSERT_GE(pts.Length(), n);
  for (int32_t i = 0; i < n; ++i) {
    EXPECT_EQ(pts[i].X, want[size_t(i)].X);
    EXPECT_EQ(pts[i].Y, want[size_t(i)].Y);
    EXPECT_EQ(types[i], wantTypes[size_t(i)]);
  }
  // The triangle and the arc's start shifted by (10, 5).
  EXPECT_EQ(pts[0].X, 10);
  EXPECT_EQ(pts[1].X, 20);  // Round(20.4)
  EXPECT_EQ(pts[2].Y, 16);  // Round(15.6)
  EXPECT_EQ(types[2], 3);
  EXPECT_EQ(pts[3].X, 30);  // the arc's start (20, 10) shifted
  EXPECT_EQ(pts[3].Y, 15);
  EXPECT_EQ(types[3], PT_MOVETO);
  // The arc ends at its end point shifted: (10, 0) + (10, 5).
  EXPECT_EQ(pts[n - 18].X, 20);
  EXPECT_EQ(pts[n - 18].Y, 5);
  // The rounded rectangle: shifted corners (40..51 exclusive), corner size kept.
  EXPECT_EQ(pts[n - 17].X, 50 - 2);
  EXPECT_EQ(pts[n - 17].Y, 35);
  // An empty path gives a count of 0 and arrays of at least one element.
  TN_ShapeCoords empty;
  TN_IPArray p2;
  TN_BArray t2;
  empty.CreateGDIPath(dc, {0, 0});
  EXPECT_EQ(N_GetPathPoints(dc, p2, t2), 0);
  EXPECT_EQ(p2.Length(), 1);
  EXPECT_EQ(t2.Length(), 1);
  // Shifting integer points is overflow-checked.
  TPoint src[2] = {{1, 2}, {3, 4}}, dst[2];
  N_ShiftIPoints(src, dst, 2, {10, 20});
  EXPECT_EQ(dst[1], (TPoint{13, 24}));
  TPoint big[1] = {{INT32_MAX, 0}};
  EXPECT_THROW(N_ShiftIPoints(big, dst, 1, {1, 0}), p3::EIntOverflow);
}

}  // namespace
