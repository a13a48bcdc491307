// The path recorder: brackets, PolyDraw types and figures, the arc
// direction, ArcTo as a line and Bezier points, Ellipse and RoundRect with
// exclusive right and bottom, and GetPath's counts.
#include <gtest/gtest.h>

#include <vector>

#include "platform/path_recorder.h"

namespace {

struct Path {
  std::vector<TPoint> pts;
  std::vector<uint8_t> types;
};
Path Read(const p3::PathRecorder& R) {
  Path p;
  const int32_t n = R.GetPath(nullptr, nullptr, 0);
  p.pts.resize(size_t(std::max(n, 0)));
  p.types.resize(p.pts.size());
  if (n > 0) {
    EXPECT_EQ(R.GetPath(p.pts.data(), p.types.data(), n), n);
  }
  return p;
}
bool Same(TPoint a, TPoint b) { return a.X == b.X && a.Y == b.Y; }

TEST(PathRecorder, BracketsAndCounts) {
  p3::PathRecorder r;
  EXPECT_EQ(r.GetPath(nullptr, nullptr, 0), -1);  // no path
  r.BeginPath();
  EXPECT_EQ(r.GetPath(nullptr, nullptr, 0), -1);  // bracket still open
  r.EndPath();
  EXPECT_EQ(r.GetPath(nullptr, nullptr, 0), 0);
  EXPECT_FALSE(r.EndPath());
  r.BeginPath();
  const TPoint pts[4] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
  const uint8_t types[4] = {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO};
  EXPECT_TRUE(r.PolyDraw(pts, types, 4));
  r.CloseFigure();
  r.EndPath();
  const Path p = Read(r);
  EXPECT_EQ(p.types, (std::vector<uint8_t>{6, 2, 2, 3}));
  TPoint small[2];
  uint8_t st[2];
  EXPECT_EQ(r.GetPath(small, st, 2), -1);  // too small
}

TEST(PathRecorder, PolyDrawTypes) {
  p3::PathRecorder r;
  r.MoveTo(7, 7);
  r.BeginPath();
  const TPoint pts[7] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {9, 9}, {8, 8}, {7, 0}};
  const uint8_t types[7] = {PT_LINETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO | PT_CLOSEFIGURE, PT_MOVETO, PT_LINETO,
                            PT_LINETO};
  EXPECT_TRUE(r.PolyDraw(pts, types, 7));
  r.EndPath();
  const Path p = Read(r);
  // A line without a figure starts one at the current position.
  EXPECT_EQ(p.types, (std::vector<uint8_t>{6, 2, 4, 4, 5, 6, 2, 2}));
  EXPECT_TRUE(Same(p.pts[0], {7, 7}));
  EXPECT_TRUE(Same(p.pts[5], {9, 9}));
  const uint8_t bad[2] = {PT_BEZIERTO, PT_BEZIERTO};
  r.BeginPath();
  EXPECT_FALSE(r.PolyDraw(pts, bad, 2));
  r.EndPath();
  EXPECT_EQ(r.GetPath(nullptr, nullptr, 0), 0);
}

TEST(PathRecorder, ArcsEllipsesAndRoundRects) {
  p3::PathRecorder r;
  EXPECT_EQ(r.GetArcDirection(), AD_COUNTERCLOCKWISE);
  EXPECT_EQ(r.SetArcDirection(AD_CLOCKWISE), AD_COUNTERCLOCKWISE);
  EXPECT_EQ(r.SetArcDirection(5), 0);
  r.SetArcDirection(AD_COUNTERCLOCKWISE);
  r.BeginPath();
  r.MoveTo(0, 0);
  // The ellipse in (0, 0)-(21, 21) exclusive: centre (10, 10), radius 10.
  // A quarter counter-clockwise (as seen) from the right to the top.
  r.ArcTo(0, 0, 21, 21, 30, 10, 10, -30);
  r.EndPath();
  Path p = Read(r);
  ASSERT_EQ(p.pts.size(), 5u);  // move, line to the start, one Bezier piece
  EXPECT_EQ(p.types, (std::vector<uint8_t>{6, 2, 4, 4, 4}));
  EXPECT_TRUE(Same(p.pts[1], {20, 10})) << p.pts[1].X << "," << p.pts[1].Y;
  EXPECT_TRUE(Same(p.pts[4], {10, 0})) << p.pts[4].X << "," << p.pts[4].Y;
  EXPECT_TRUE(Same(r.CurrentPosition(), {10, 0}));
  // Clockwise the same radials give three quarters: three Bezier pieces.
  r.SetArcDirection(AD_CLOCKWISE);
  r.BeginPath();
  r.ArcTo(0, 0, 21, 21, 30, 10, 10, -30);
  r.EndPath();
  EXPECT_EQ(Read(r).pts.size(), 2u + 9u);

  r.BeginPath();
  r.Ellipse(0, 0, 11, 21);
  r.RoundRect(0, 0, 41, 21, 10, 10);
  r.EndPath();
  p = Read(r);
  ASSERT_EQ(p.pts.size(), 13u + 17u);
  EXPECT_EQ(p.types[0], PT_MOVETO);
  EXPECT_EQ(p.types[12], PT_BEZIERTO | PT_CLOSEFIGURE);
  int32_t maxX = 0, maxY = 0;
  for (size_t i = 0; i < 13; ++i) maxX = std::max(maxX, p.pts[i].X), maxY = std::max(maxY, p.pts[i].Y);
  EXPECT_EQ(maxX, 10);  // the right and bottom edges are exclusive
  EXPECT_EQ(maxY, 20);
  EXPECT_EQ(p.types[13], PT_MOVETO);
  EXPECT_EQ(p.types[29], PT_BEZIERTO | PT_CLOSEFIGURE);
  EXPECT_TRUE(Same(p.pts[13], {35, 0}));  // the top edge's right end, before the corner of radius 5
}

}  // namespace
