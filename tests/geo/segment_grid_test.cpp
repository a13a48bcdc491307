// The segment grid and its crossing search: the X crossing, T-junctions of
// each kind, splits at inner vertices, the self-crossings mode, a lone
// polyline, grid sizing with and without border, the walk through the
// cells (corners, verticals, random segments), zero-length segments,
// refused envelopes, the verbosity-3 report against a golden, results that
// do not depend on the grid, and the real countries map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "geo/hooks.h"
#include "geo/segment_grid.h"
#include "geo/status_texts.h"
#include "hooks_scope.h"
#include "lines_fixture.h"
#include "platform/format.h"

namespace {

using SegmentGrid = MapLayerTest;

// A layer of the type named name holding one one-part line per entry.
void FillLayer(TN_ULines& l, int32_t lcType, const std::vector<Pts>& lines, const char* name = "Roads") {
  l.WLCType = lcType;
  l.InitItems(0, 0);
  l.ObjName = name;
  for (const Pts& p : lines) l.PutItem(MakeLine(lcType, {p}), -1);
  l.CalcEnvRect();
}

using Info = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;  // item1, segm1, item2, segm2, kind, layers
Info InfoOf(const TN_CSegmInfo& r) {
  return {r.ItemInd1, r.SegmWord1 & N_SegmIndMask, r.ItemInd2, r.SegmWord2 & N_SegmIndMask, r.Kind,
          r.LayerInd1, r.LayerInd2};
}
std::vector<Info> Infos(const TN_StructSegms& s) {
  std::vector<Info> r;
  for (const TN_CSegmInfo& i : s.Infos) r.push_back(InfoOf(i));
  return r;
}
std::vector<int32_t> Kinds(const TN_StructSegms& s) {
  std::vector<int32_t> r;
  for (const TN_CSegmInfo& i : s.Infos) r.push_back(i.Kind);
  return r;
}

// An action as comparable values: type, layer, item, vertex, relative
// distance, point.
struct Act {
  int Type;
  int32_t Layer, Item, Vert;
  double Rel;
  TDPoint At;
  // Points and distances agree to 1e-9 (of values above 1): the crossing
  // points are snapped to a step that follows the grid's extent.
  bool operator==(const Act& o) const {
    const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a)); };
    return Type == o.Type && Layer == o.Layer && Item == o.Item && Vert == o.Vert && near(Rel, o.Rel) &&
           near(At.X, o.At.X) && near(At.Y, o.At.Y);
  }
  bool operator<(const Act& o) const {
    return std::tie(Type, Layer, Item, Vert, Rel, At.X, At.Y) < std::tie(o.Type, o.Layer, o.Item, o.Vert, o.Rel, o.At.X, o.At.Y);
  }
};
std::ostream& operator<<(std::ostream& os, const Act& a) {
  return os << (a.Type == N_actAddPoint ? "AddPoint" : "SplitLine") << " L" << a.Layer << " I" << a.Item << " V"
            << a.Vert << " R" << a.Rel << " (" << a.At.X << "," << a.At.Y << ")";
}
Act Add(int32_t item, int32_t vert, double rel, TDPoint at, int32_t layer = 0) {
  return {N_actAddPoint, layer, item, vert, rel, at};
}
Act Split(int32_t item, int32_t vert, int32_t layer = 0) { return {N_actSplitLine, layer, item, vert, 1, {0, 0}}; }
std::vector<Act> Acts(const TN_StructSegms& s) {
  std::vector<Act> r;
  for (const TN_CSEAction& a : s.Actions) {
    const TDPoint at = a.VertCoords;
    r.push_back({a.ActType, a.LayerInd, a.ItemInd, a.VertInd, a.RelDist, at});
  }
  EXPECT_EQ(int32_t(r.size()), s.NumActions);
  return r;
}

TEST_F(SegmentGrid, XCrossingAtMidpointsGivesOnePairAndTwoHalfwayPoints) {
  // The pair shares every cell along the diagonals at finer grids; it is
  // still handled once, in the cell that holds the crossing point.
  for (int32_t lcType : {0, 1})
    for (int32_t n : {1, 2, 7, 0}) {
      SCOPED_TRACE(testing::Message() << "type " << lcType << " N " << n);
      Owned<TN_ULines> l, cross;
      // a short line aside keeps the crossing off the grid's corners
      FillLayer(*l, lcType, {{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, {{5, 0}, {5.5, 0.25}}});
      cross->WLCType = 1;
      auto s = N_CheckSegmsCrossings(*l, cross.get(), n, 0, nullptr, 0);
      const int32_t dbl = lcType ? N_SegmDoubleFlag : 0;
      ASSERT_EQ(s->Infos.size(), 1u);
      const TN_CSegmInfo& r = s->Infos[0];
      EXPECT_EQ(std::tie(r.LayerInd1, r.ItemInd1, r.SegmWord1, r.LayerInd2, r.ItemInd2, r.SegmWord2, r.Kind),
                std::make_tuple(0, 0, dbl, 0, 1, dbl, 2));
      EXPECT_EQ(s->NumCrossings, 1);
      EXPECT_EQ(Acts(*s), (std::vector<Act>{Add(0, 0, 0.5, {1, 1}), Add(1, 0, 0.5, {1, 1})}));
      // the crossing pair copied as two two-point lines
      ASSERT_EQ(cross->WrkNumItems, 2);
      EXPECT_EQ(PartPoints(*cross, 0, 0), (Pts{{0, 0}, {2, 2}}));
      EXPECT_EQ(PartPoints(*cross, 1, 0), (Pts{{0, 2}, {2, 0}}));
    }
}

TEST_F(SegmentGrid, TJunctionGivesOneContactAndOnlyAnAddPoint) {
  // The stem's end (1, 0) touches the bar (0, 0)-(2, 0) in its middle; the
  // kind follows which line comes first and which way the stem runs.
  const Pts bar = {{0, 0}, {2, 0}}, down = {{1, 1}, {1, 0}}, up = {{1, 0}, {1, 1}};
  struct Case {
    std::vector<Pts> Lines;
    int32_t Kind;
    int32_t BarItem;
  };
  const Case cases[] = {
      {{up, bar}, 3, 1},
      {{down, bar}, 4, 1},
      {{bar, up}, 5, 0},
      {{bar, down}, 6, 0},
  };
  for (const Case& c : cases)
    for (int32_t n : {1, 5, 0}) {
      SCOPED_TRACE(testing::Message() << "kind " << c.Kind << " N " << n);
      Owned<TN_ULines> l;
      FillLayer(*l, 1, c.Lines);
      auto s = N_CheckSegmsCrossings(*l, nullptr, n, 0, nullptr, 0);
      EXPECT_EQ(Kinds(*s), std::vector<int32_t>{c.Kind});
      EXPECT_EQ(Acts(*s), std::vector<Act>{Add(c.BarItem, 0, 0.5, {1, 0})});
      EXPECT_EQ(s->NumCrossings, 1);
    }
}

TEST_F(SegmentGrid, AnInnerVertexOnAnotherLineSplitsItsLine) {
  // The V's inner vertex (1, 0) lies on the bar: both of its segments touch
  // the bar there, each asking for the split at vertex 1 and for the point
  // on the bar; its end vertices are never split points.
  Owned<TN_ULines> l;
  FillLayer(*l, 1, {{{0, 1}, {1, 0}, {2, 1}}, {{0, 0}, {2, 0}}});
  auto s = N_CheckSegmsCrossings(*l, nullptr, 1, 0, nullptr, 0);
  EXPECT_EQ(Infos(*s), (std::vector<Info>{{0, 0, 0, 1, 4, 0, 0},
                                          {0, 0, 0, 1, 5, 0, 0},
                                          {0, 0, 1, 0, 4, 0, 0},
                                          {0, 1, 1, 0, 3, 0, 0}}));
  EXPECT_EQ(Acts(*s), (std::vector<Act>{Split(0, 1), Add(1, 0, 0.5, {1, 0}), Split(0, 1), Add(1, 0, 0.5, {1, 0})}));
  EXPECT_EQ(s->NumCrossings, 2);
}

TEST_F(SegmentGrid, SharedEndsOfTwoLinesSplitOnlyInnerVertices) {
  // Two lines meeting end to end at (1, 1), and a third passing through
  // that point with a vertex of its own there: the third line is split at
  // its vertex 1, the other two never at their ends.
  Owned<TN_ULines> l;
  FillLayer(*l, 1, {{{0, 0}, {1, 1}}, {{1, 1}, {2, 0}}, {{0, 2}, {1, 1}, {2, 2}}});
  auto s = N_CheckSegmsCrossings(*l, nullptr, 1, 0, nullptr, 0);
  std::vector<Act> a = Acts(*s);
  std::sort(a.begin(), a.end());
  // each of the eight pairs at the node asks for the split once
  EXPECT_EQ(a, std::vector<Act>(8, Split(2, 1)));
  for (int32_t k : Kinds(*s)) EXPECT_TRUE(k >= 3 && k <= 6) << k;
}

TEST_F(SegmentGrid, SelfCrossingsModeKeepsOnlyPairsWithinOneLine) {
  // Line 0 crosses itself at (1, 1); line 1 crosses three of its segments.
  Owned<TN_ULines> l;
  FillLayer(*l, 1, {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}, {{-1, 0.5}, {3, 0.5}}});
  for (int32_t n : {1, 9}) {
    SCOPED_TRACE(n);
    auto self = N_CheckSegmsCrossings(*l, nullptr, n, 0, nullptr, N_csfSelfCrossings);
    EXPECT_EQ(self->NumCrossings, 1);
    std::vector<Act> a = Acts(*self);
    std::sort(a.begin(), a.end());
    EXPECT_EQ(a, (std::vector<Act>{Add(0, 0, 0.5, {1, 1}), Add(0, 2, 0.5, {1, 1})}));
    for (const TN_CSegmInfo& r : self->Infos) EXPECT_EQ(r.ItemInd1, r.ItemInd2);
    const std::vector<int32_t> selfKinds = Kinds(*self);
    EXPECT_EQ(std::count(selfKinds.begin(), selfKinds.end(), 2), 1);

    // the statistics name the mode and count the contacts within one line
    p3::TStringList text;
    N_CheckSegmsCrossings(*l, nullptr, n, 0, &text, N_csfSelfCrossings | 1);
    const int head = text.IndexOf(" Structured Segments Statistics:");
    ASSERT_GE(head, 0);
    EXPECT_EQ(text[head + 1], "    (SelfCrossings Only)");
    EXPECT_EQ(text.IndexOf(p3::Format("Num  Self Crossings   = %2.0n", double(self->Infos.size()))), head + 15);
    EXPECT_EQ(text[text.Count() - 5], "Number of Crossings   =  1");

    auto all = N_CheckSegmsCrossings(*l, nullptr, n, 0, nullptr, 0);
    EXPECT_EQ(all->NumCrossings, 4);
    const std::vector<int32_t> k = Kinds(*all);
    EXPECT_EQ(std::count(k.begin(), k.end(), 2), 4);
    a = Acts(*all);
    std::sort(a.begin(), a.end());
    EXPECT_EQ(a, (std::vector<Act>{Add(0, 0, 0.25, {0.5, 0.5}), Add(0, 0, 0.5, {1, 1}), Add(0, 1, 0.75, {2, 0.5}),
                                   Add(0, 2, 0.25, {1.5, 0.5}), Add(0, 2, 0.5, {1, 1}), Add(1, 0, 0.375, {0.5, 0.5}),
                                   Add(1, 0, 0.625, {1.5, 0.5}), Add(1, 0, 0.75, {2, 0.5})}));
  }
}

TEST_F(SegmentGrid, LonePolylineGivesKinds4And5AtItsInnerVerticesAndNoAction) {
  const Pts zig = {{0, 0}, {1, 3}, {2, 0.5}, {3, 3.5}, {4, 1}, {5, 4}};
  for (int32_t lcType : {0, 1})
    for (int32_t n : {1, 3, 0}) {
      SCOPED_TRACE(testing::Message() << "type " << lcType << " N " << n);
      Owned<TN_ULines> l;
      FillLayer(*l, lcType, {zig});
      auto s = N_CheckSegmsCrossings(*l, nullptr, n, 0, nullptr, 0);
      std::vector<Info> want;
      for (int32_t k = 0; k + 2 < int32_t(zig.size()); ++k) {
        want.push_back({0, k, 0, k + 1, 4, 0, 0});
        want.push_back({0, k, 0, k + 1, 5, 0, 0});
      }
      std::vector<Info> got = Infos(*s);
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want);
      EXPECT_TRUE(s->Actions.empty());
      EXPECT_EQ(s->NumCrossings, 0);
    }
}

TEST_F(SegmentGrid, ClosedRingTouchesItselfOnlyAtItsClosingPoint) {
  Owned<TN_ULines> l;
  FillLayer(*l, 1, {{{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}}});
  auto s = N_CheckSegmsCrossings(*l, nullptr, 4, 0, nullptr, 0);
  std::vector<Info> got = Infos(*s);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<Info>{{0, 0, 0, 1, 4, 0, 0},
                                    {0, 0, 0, 1, 5, 0, 0},
                                    {0, 0, 0, 3, 3, 0, 0},
                                    {0, 0, 0, 3, 6, 0, 0},
                                    {0, 1, 0, 2, 4, 0, 0},
                                    {0, 1, 0, 2, 5, 0, 0},
                                    {0, 2, 0, 3, 4, 0, 0},
                                    {0, 2, 0, 3, 5, 0, 0}}));
  EXPECT_TRUE(s->Actions.empty());
}

TEST_F(SegmentGrid, AutomaticSizingPutsNCellsAlongTheLongerSide) {
  struct Case {
    Pts Line;
    int32_t N;
    double B;
    int32_t NumX, NumY;
  };
  const Case cases[] = {
      {{{0, 0}, {10, 5}}, 4, 0, 4, 2},     // aspect 0.5
      {{{0, 0}, {5, 10}}, 4, 0, 2, 4},     // aspect 2
      {{{0, 0}, {10, 3}}, 4, 0, 4, 2},     // Ceil(1.2)
      {{{0, 0}, {10, 10}}, 3, 0, 3, 3},    // aspect 1: N rows
      {{{0, 0}, {10, 5}}, 4, 1, 5, 3},     // one more column and row
      {{{0, 0}, {10, 5}}, 4, 0.5, 5, 3},
      {{{0, 0}, {10, 5}}, 4, -1, 4, 2},    // no border below 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.N << " " << c.B << " " << c.NumX);
    Owned<TN_ULines> l;
    FillLayer(*l, 1, {c.Line});
    TN_StructSegms s;
    s.AddULines(l.get());
    s.AddULines(nullptr);
    EXPECT_EQ(s.NumULines, 1);
    s.InitGrid(c.N, -1, c.B);
    EXPECT_EQ(s.NumX, c.NumX);
    EXPECT_EQ(s.NumY, c.NumY);
    EXPECT_EQ(s.NumCells(), c.NumX * c.NumY);
    EXPECT_EQ(s.NumSegms, 1);
    EXPECT_DOUBLE_EQ(s.Eps, N_FRectMaxAbs(s.EnvRect) * 2.2204460493e-13);
  }
  // an explicit row count
  Owned<TN_ULines> l;
  FillLayer(*l, 1, {{{0, 0}, {10, 5}}});
  TN_StructSegms s;
  s.AddULines(l.get());
  s.InitGrid(3, 7, 0);
  EXPECT_EQ(std::make_pair(s.NumX, s.NumY), std::make_pair(3, 7));
}

TEST_F(SegmentGrid, BorderOfOneCellStartsTheGridOneCellBeforeTheLines) {
  Owned<TN_ULines> l;
  FillLayer(*l, 1, {{{0, 0}, {10, 5}}, {{0, 5}, {10, 0}}, {{2, 0}, {2, 5}}});
  TN_StructSegms plain, bordered;
  plain.AddULines(l.get());
  bordered.AddULines(l.get());
  plain.InitGrid(5, -1, 0);
  bordered.InitGrid(5, -1, 1);
  EXPECT_EQ(bordered.NumX, plain.NumX + 1);
  EXPECT_EQ(bordered.NumY, plain.NumY + 1);
  EXPECT_DOUBLE_EQ(bordered.CellW, plain.CellW);
  EXPECT_DOUBLE_EQ(bordered.CellH, plain.CellH);
  EXPECT_FLOAT_EQ(bordered.EnvRect.Left, float(plain.EnvRect.Left - plain.CellW));
  EXPECT_FLOAT_EQ(bordered.EnvRect.Top, float(plain.EnvRect.Top - plain.CellH));
  EXPECT_FLOAT_EQ(bordered.EnvRect.Right, plain.EnvRect.Right);
  EXPECT_FLOAT_EQ(bordered.EnvRect.Bottom, plain.EnvRect.Bottom);
  // every cell keeps its segments, one column and one row further on; the
  // first column and row stay empty
  for (int32_t r = 0; r < plain.NumY; ++r)
    for (int32_t c = 0; c < plain.NumX; ++c) {
      const auto a = plain.CellList(c, r), b = bordered.CellList(c + 1, r + 1);
      EXPECT_EQ(std::vector<int32_t>(a.begin(), a.end()), std::vector<int32_t>(b.begin(), b.end())) << c << " " << r;
    }
  for (int32_t c = 0; c < bordered.NumX; ++c) EXPECT_TRUE(bordered.CellList(c, 0).empty());
  for (int32_t r = 0; r < bordered.NumY; ++r) EXPECT_TRUE(bordered.CellList(0, r).empty());
  // the same contacts and actions
  plain.CheckCrossings(nullptr, 0);
  bordered.CheckCrossings(nullptr, 0);
  EXPECT_EQ(Infos(bordered), Infos(plain));
  EXPECT_EQ(Acts(bordered), Acts(plain));
  EXPECT_EQ(plain.NumCrossings, 3);
}

// The cells holding segment s, each as often as it holds it.
std::map<std::pair<int32_t, int32_t>, int> CellsOf(const TN_StructSegms& g, int32_t s) {
  std::map<std::pair<int32_t, int32_t>, int> r;
  for (int32_t row = 0; row < g.NumY; ++row)
    for (int32_t c = 0; c < g.NumX; ++c)
      for (int32_t e : g.CellList(c, row))
        if (e == s) ++r[{c, row}];
  return r;
}

TEST_F(SegmentGrid, SegmentThroughAGridCornerMeetsItself) {
  // Square cells with Left = Top: the diagonal y = x passes exactly through
  // the grid corner between cells (0, 0) and (1, 1), so the walk along the
  // columns and the walk along the rows both enter cell (1, 1).
  Owned<TN_ULines> l;
  FillLayer(*l, 1, {{{-0.5, -0.5}, {0.5, 0.5}}});
  TN_StructSegms s;
  s.AddULines(l.get());
  s.InitGrid(2, -1, 0);
  ASSERT_EQ(s.EnvRect.Left, s.EnvRect.Top);
  ASSERT_EQ(s.CellW, s.CellH);
  EXPECT_EQ(CellsOf(s, 0), (std::map<std::pair<int32_t, int32_t>, int>{{{0, 0}, 1}, {{1, 1}, 2}}));
  s.CheckCrossings(nullptr, 0);
  EXPECT_EQ(Infos(s), (std::vector<Info>{{0, 0, 0, 0, 1, 0, 0}}));
  EXPECT_TRUE(s.Actions.empty());
  EXPECT_EQ(s.NumCrossings, 0);
}

TEST_F(SegmentGrid, HorizontalAndVerticalSegmentsStayInTheirRowOrColumn) {
  Owned<TN_ULines> l;
  FillLayer(*l, 1, {{{0.3, 2.5}, {9.7, 2.5}}, {{6.5, 9.1}, {6.5, 0.2}}, {{0, 0}, {10, 10}}});
  TN_StructSegms s;
  s.AddULines(l.get());
  s.InitGrid(10, -1, 0);
  const auto h = CellsOf(s, 0), v = CellsOf(s, 1);
  const int32_t row = s.PointRow(2.5), col = s.PointCol(6.5);
  EXPECT_EQ(h.size(), size_t(s.PointCol(9.7) - s.PointCol(0.3) + 1));
  for (const auto& [cell, times] : h) EXPECT_EQ(std::make_pair(cell.second, times), std::make_pair(row, 1));
  EXPECT_EQ(v.size(), size_t(s.PointRow(9.1) - s.PointRow(0.2) + 1));
  for (const auto& [cell, times] : v) EXPECT_EQ(std::make_pair(cell.first, times), std::make_pair(col, 1));
}

// True when segment a-b passes within tol of the closed rectangle.
bool NearRect(TDPoint a, TDPoint b, double l, double t, double r, double bot, double tol) {
  // Liang-Barsky clipping against the rectangle grown by tol.
  double t0 = 0, t1 = 1;
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.X - (l - tol), (r + tol) - a.X, a.Y - (t - tol), (bot + tol) - a.Y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double u = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, u);
    else t1 = std::min(t1, u);
    if (t0 > t1) return false;
  }
  return true;
}

TEST_F(SegmentGrid, WalkEntersExactlyTheCellsASegmentPasses) {
  // Random segments of every direction and length: each cell the segment
  // passes well inside is entered, each cell entered is one it touches, and
  // the cells stay within the segment's own columns and rows.
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> U(0, 1);
  std::vector<Pts> lines;
  for (int i = 0; i < 300; ++i) {
    const TDPoint a{100 * U(rng), 60 * U(rng)};
    const double len = i % 3 == 0 ? 50 * U(rng) : 5 * U(rng), ang = 6.283185307179586 * U(rng);
    lines.push_back({a, {a.X + len * std::cos(ang), a.Y + len * std::sin(ang)}});
  }
  Owned<TN_ULines> l;
  FillLayer(*l, 1, lines);
  for (int32_t n : {13, 40}) {
    TN_StructSegms g;
    g.AddULines(l.get());
    g.InitGrid(n, -1, 0.5);
    const double tol = 1e-9;
    for (int32_t s = 0; s < g.NumSegms; ++s) {
      const TDPoint a = g.SegmP1(s), b = g.SegmP2(s);
      const auto in = CellsOf(g, s);
      const int32_t c1 = g.PointCol(a.X), c2 = g.PointCol(b.X), r1 = g.PointRow(a.Y), r2 = g.PointRow(b.Y);
      for (int32_t r = 0; r < g.NumY; ++r)
        for (int32_t c = 0; c < g.NumX; ++c) {
          const double L = g.EnvRect.Left + c * g.CellW, T = g.EnvRect.Top + r * g.CellH;
          const bool entered = in.count({c, r}) > 0;
          if (entered) {
            EXPECT_TRUE(NearRect(a, b, L, T, L + g.CellW, T + g.CellH, tol)) << "segment " << s << " cell " << c << "," << r;
            EXPECT_TRUE(c >= std::min(c1, c2) && c <= std::max(c1, c2) && r >= std::min(r1, r2) && r <= std::max(r1, r2));
          } else {
            EXPECT_FALSE(NearRect(a, b, L + tol, T + tol, L + g.CellW - tol, T + g.CellH - tol, 0))
                << "segment " << s << " misses cell " << c << "," << r;
          }
        }
    }
  }
}

TEST_F(SegmentGrid, ZeroLengthSegmentsAreLeftOutOfTheGrid) {
  // Line 0 repeats its vertex (1, 1); line 1 is one point repeated; line 2
  // crosses line 0.
  Owned<TN_ULines> l;
  FillLayer(*l, 1, {{{0, 0}, {1, 1}, {1, 1}, {2, 0}}, {{3, 3}, {3, 3}, {3, 3}}, {{0, 0.5}, {2, 0.5}}});
  for (int32_t n : {1, 6}) {
    auto s = N_CheckSegmsCrossings(*l, nullptr, n, 0, nullptr, 0);
    EXPECT_EQ(s->NumSegms, 6);  // indices kept: 3 + 2 + 1
    const std::set<int32_t> zero = {1, 3, 4};
    for (int32_t z : zero) {
      EXPECT_TRUE(CellsOf(*s, z).empty()) << z;
      EXPECT_EQ(s->Segms[size_t(z)].A, 0);
    }
    for (const TN_CSegmInfo& r : s->Infos) {
      EXPECT_FALSE(r.ItemInd1 == 1 || r.ItemInd2 == 1);
      EXPECT_FALSE(r.ItemInd1 == 0 && (r.SegmWord1 & N_SegmIndMask) == 1);
      EXPECT_FALSE(r.ItemInd2 == 0 && (r.SegmWord2 & N_SegmIndMask) == 1);
      if (r.Kind == 1) {
        EXPECT_EQ(InfoOf(r), Info(0, 0, 0, 0, 1, 0, 0));  // the diagonal through a corner
      }
    }
    for (const TN_CSEAction& a : s->Actions) {
      const double rel = a.RelDist;
      EXPECT_TRUE(std::isfinite(rel));
    }
    // both crossings with line 2 are found
    std::vector<Act> adds;
    for (const Act& a : Acts(*s))
      if (a.Type == N_actAddPoint) adds.push_back(a);
    std::sort(adds.begin(), adds.end());
    EXPECT_EQ(adds, (std::vector<Act>{Add(0, 0, 0.5, {0.5, 0.5}), Add(0, 2, 0.5, {1.5, 0.5}),
                                      Add(2, 0, 0.25, {0.5, 0.5}), Add(2, 0, 0.75, {1.5, 0.5})}));
  }
}

TEST_F(SegmentGrid, EnvelopeWithoutWidthOrHeightIsRefused) {
  const std::vector<std::vector<Pts>> flat = {
      {{{0, 1}, {5, 1}}, {{2, 1}, {3, 1}}},  // all on one horizontal line
      {{{4, 0}, {4, 7}}},                    // one vertical line
      {{{2, 2}, {2, 2}}},                    // one point
      {},                                    // no lines
  };
  for (const auto& lines : flat) {
    Owned<TN_ULines> l;
    FillLayer(*l, 1, lines);
    const std::string e = ErrorOf([&] { N_CheckSegmsCrossings(*l, nullptr, 0, 0, nullptr, 0); });
    EXPECT_EQ(e, "Segments grid: the lines' envelope has no width or no height") << lines.size();
  }
  Owned<TN_ULines> l;
  FillLayer(*l, 1, {{{0, 0}, {1, 1}}});
  EXPECT_EQ(ErrorOf([&] { N_CheckSegmsCrossings(*l, nullptr, -3, 0, nullptr, 0); }),
            "Segments grid: bad grid size (-3, -1)");
  EXPECT_EQ(ErrorOf([&] { N_CheckSegmsCrossings(*l, nullptr, 10, 2, nullptr, 0); }),
            "Segments grid: a border of 2 cells leaves the lines outside the grid (at most 1)");
  EXPECT_EQ(ErrorOf([&] { N_CheckSegmsCrossings(*l, nullptr, 100000, 0, nullptr, 0); }),
            "Segments grid: 100000 x 100000 cells are more than 67108864");
}

// The report with the time value masked.
std::string Masked(const p3::TStringList& s) {
  std::string text;
  for (int i = 0; i < s.Count(); ++i) {
    std::string line = s[i];
    if (line.starts_with("Crossings checking time : ")) line = "Crossings checking time : <time>";
    text += line + "\n";
  }
  return text;
}

TEST_F(SegmentGrid, ReportAtVerbosity3MatchesGolden) {
  // An X crossing at the midpoints, a stem crossing one diagonal and ending
  // on the other, and a lone zigzag.
  Owned<TN_ULines> l;
  FillLayer(*l, 1,
            {{{0, 0}, {4, 4}}, {{0, 4}, {4, 0}}, {{3, 5}, {3, 1}}, {{5, 0}, {6, 2}, {7, 0}, {8, 2}}});
  p3::TStringList s;
  std::vector<std::string> status;
  std::unique_ptr<TN_StructSegms> g;
  {
    p3test::HooksScope scope(N_SetStatusTextHooks, {[&](const std::string& t) { status.push_back(t); }});
    g = N_CheckSegmsCrossings(*l, nullptr, 0, 0, &s, 3);
  }
  EXPECT_EQ(Masked(s), GeoFixtureText("segment_crossings.txt"));
  EXPECT_TRUE(status.empty());  // far fewer comparisons than a progress step
  // verbosity 1 and 2 are the same text without the actions and pairs
  for (int32_t v : {1, 2}) {
    p3::TStringList t;
    N_CheckSegmsCrossings(*l, nullptr, 0, 0, &t, v);
    std::string want;
    for (int i = 0; i < s.Count(); ++i) {
      const std::string& line = s[i];
      const std::string word = line.substr(0, line.find_first_of("=(", line.find_first_not_of(' ')));
      if (word.find("AddPoint") != std::string::npos || word.find("SplitLine") != std::string::npos) continue;
      if (v == 1 && (line.starts_with("***** Crossing") || line.find("  P1=(") != std::string::npos)) continue;
      want += (line.starts_with("Crossings checking time : ") ? "Crossings checking time : <time>" : line) + "\n";
    }
    EXPECT_EQ(Masked(t), want) << v;
  }
  // verbosity 0, or no list: no text, the same records
  p3::TStringList none;
  auto quiet = N_CheckSegmsCrossings(*l, nullptr, 0, 0, &none, 0);
  EXPECT_EQ(none.Count(), 0);
  EXPECT_EQ(Infos(*quiet), Infos(*g));
  EXPECT_EQ(Acts(*quiet), Acts(*g));
}

TEST_F(SegmentGrid, SecondSearchStartsAfresh) {
  Owned<TN_ULines> l;
  FillLayer(*l, 0, {{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, {{5, 0}, {5.5, 0.25}}});
  auto s = N_CheckSegmsCrossings(*l, nullptr, 3, 0, nullptr, 0);
  const auto infos = Infos(*s);
  const auto acts = Acts(*s);
  s->CheckCrossings(nullptr, 0);
  EXPECT_EQ(Infos(*s), infos);
  EXPECT_EQ(Acts(*s), acts);
  EXPECT_EQ(s->NumCrossings, 1);
}

TEST_F(SegmentGrid, TwoLayersAreSearchedTogether) {
  Owned<TN_ULines> a, b;
  FillLayer(*a, 0, {{{0, 0}, {2, 2}}}, "Rivers");
  FillLayer(*b, 1, {{{5, 4}, {6, 5}}, {{0, 2}, {2, 0}}}, "Roads");
  TN_StructSegms s;
  s.AddULines(a.get());
  s.AddULines(b.get());
  s.InitGrid(5, -1, 0);
  EXPECT_EQ(s.NumSegms, 3);
  s.CheckCrossings(nullptr, 0);
  ASSERT_EQ(s.Infos.size(), 1u);
  EXPECT_EQ(InfoOf(s.Infos[0]), Info(0, 0, 1, 0, 2, 0, 1));
  EXPECT_EQ(s.Infos[0].SegmWord1 & N_SegmDoubleFlag, 0);
  EXPECT_EQ(s.Infos[0].SegmWord2 & N_SegmDoubleFlag, N_SegmDoubleFlag);
  EXPECT_EQ(Acts(s), (std::vector<Act>{Add(0, 0, 0.5, {1, 1}, 0), Add(1, 0, 0.5, {1, 1}, 1)}));
}

// Random polylines: contacts and actions as sorted lists.
struct Outcome {
  std::vector<Info> Contacts;
  std::vector<Act> Actions;
  int32_t Crossings;
};
Outcome Sorted(const TN_StructSegms& s) {
  Outcome o{Infos(s), Acts(s), s.NumCrossings};
  std::sort(o.Contacts.begin(), o.Contacts.end());
  std::sort(o.Actions.begin(), o.Actions.end());
  return o;
}

// Proper crossings of two segments by orientation signs (general position).
bool Cross(TDPoint a, TDPoint b, TDPoint c, TDPoint d) {
  auto orient = [](TDPoint p, TDPoint q, TDPoint r) { return (q.X - p.X) * (r.Y - p.Y) - (q.Y - p.Y) * (r.X - p.X); };
  const double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
  return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

TEST_F(SegmentGrid, OutcomeDoesNotDependOnTheGridAndFindsEveryCrossing) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> U(0, 1);
  std::vector<Pts> lines;
  for (int i = 0; i < 40; ++i) {
    Pts p{{50 * U(rng), 30 * U(rng)}};
    for (int k = 0; k < 6; ++k) p.push_back({p.back().X + 6 * U(rng) - 3, p.back().Y + 6 * U(rng) - 3});
    lines.push_back(p);
  }
  Owned<TN_ULines> l;
  FillLayer(*l, 1, lines);
  // every proper crossing by brute force
  std::vector<std::pair<TDPoint, TDPoint>> seg;
  std::vector<int32_t> item;
  for (size_t i = 0; i < lines.size(); ++i)
    for (size_t k = 0; k + 1 < lines[i].size(); ++k) seg.push_back({lines[i][k], lines[i][k + 1]}), item.push_back(int32_t(i));
  int32_t crossings = 0;
  for (size_t i = 0; i < seg.size(); ++i)
    for (size_t j = i + 1; j < seg.size(); ++j) crossings += Cross(seg[i].first, seg[i].second, seg[j].first, seg[j].second);
  ASSERT_GT(crossings, 20);

  auto ref = N_CheckSegmsCrossings(*l, nullptr, 1, 0, nullptr, 0);
  const Outcome want = Sorted(*ref);
  const std::vector<int32_t> refKinds = Kinds(*ref);
  EXPECT_EQ(std::count(refKinds.begin(), refKinds.end(), 2), crossings);
  EXPECT_EQ(want.Crossings, crossings);
  for (int32_t n : {2, 9, 50, 0, 400})
    for (double b : {0.0, 1.0}) {
      SCOPED_TRACE(testing::Message() << "N " << n << " B " << b);
      auto s = N_CheckSegmsCrossings(*l, nullptr, n, b, nullptr, 0);
      const Outcome o = Sorted(*s);
      EXPECT_EQ(o.Contacts, want.Contacts);
      EXPECT_EQ(o.Actions, want.Actions);
      EXPECT_EQ(o.Crossings, want.Crossings);
    }
}

TEST_F(SegmentGrid, ProgressTextWhenTheCounterReachesTheStep) {
  // A lone line in cell (0, 0) and 530 parallel vertical lines in cell
  // (1, 0): 140,185 pairs. The counter stands at 99,999 before the pairs of
  // the 247th segment (246 * 529 - 246 * 245 / 2), so the text shows once,
  // with half of the cells visited.
  std::vector<Pts> lines{{{0, 0}, {0, 1}}};
  for (int i = 0; i < 530; ++i) lines.push_back({{9 + i * 0.001, 0}, {9 + i * 0.001, 1}});
  Owned<TN_ULines> l;
  FillLayer(*l, 1, lines);
  std::vector<std::string> status;
  decltype(N_CheckSegmsCrossings(*l, nullptr, 2, 0, nullptr, 0)) s;
  {
    p3test::HooksScope scope(N_SetStatusTextHooks, {[&](const std::string& t) { status.push_back(t); }});
    s = N_CheckSegmsCrossings(*l, nullptr, 2, 0, nullptr, 0);
  }
  ASSERT_EQ(std::make_pair(s->NumX, s->NumY), std::make_pair(2, 1));
  EXPECT_EQ(status, std::vector<std::string>{"Checking ... 50.00 %"});
  EXPECT_TRUE(s->Infos.empty());
  p3::TStringList st;
  s->AddStatistics(st, 0);
  EXPECT_EQ(s->NumComparisons, 140185);
  EXPECT_EQ(s->MaxListSize, 530);
}

TEST_F(SegmentGrid, CountriesMapRunsCleanAndSplitsOnlyInnerVertices) {
  Owned<TN_UDBase> root;
  TN_ULines* lines = ImportCountryLines(root.get());
  ASSERT_NE(lines, nullptr);
  // The map holds zero-length segments (North Korea's ring of four equal
  // points among them).
  int32_t zero = 0, total = 0;
  for (int32_t i = 0; i < lines->WrkNumItems; ++i) {
    const Pts p = PartPoints(*lines, i, 0);
    for (size_t k = 0; k + 1 < p.size(); ++k) zero += p[k] == p[k + 1], ++total;
  }
  ASSERT_GT(zero, 0);
  p3::TStringList report;
  auto s = N_CheckSegmsCrossings(*lines, nullptr, 0, 0, &report, 1);
  EXPECT_EQ(s->NumSegms, total);
  EXPECT_EQ(report[0], " Segments Crossing Data:");
  EXPECT_EQ(report[report.Count() - 1], p3::Format("Number of Info Recs.  = %2.0n (%3.1n KB)", double(s->Infos.size()),
                                                   double(s->Infos.size()) * 0.028));
  for (const TN_CSEAction& a : s->Actions) {
    const int32_t n = int32_t(PartPoints(*lines, a.ItemInd, 0).size());
    if (a.ActType == N_actSplitLine) {
      EXPECT_TRUE(a.VertInd >= 1 && a.VertInd <= n - 2) << a.ItemInd << " " << a.VertInd;
    } else {
      const double rel = a.RelDist;
      EXPECT_TRUE(rel >= 0 && rel <= 1) << rel;
      EXPECT_TRUE(a.VertInd >= 0 && a.VertInd <= n - 2);
    }
  }
  // another grid gives the same contacts and actions
  auto other = N_CheckSegmsCrossings(*lines, nullptr, 37, 1, nullptr, 0);
  const Outcome a = Sorted(*s), b = Sorted(*other);
  EXPECT_EQ(a.Contacts.size(), b.Contacts.size());
  EXPECT_TRUE(a.Contacts == b.Contacts);
  EXPECT_TRUE(a.Actions == b.Actions);
  EXPECT_EQ(a.Crossings, b.Crossings);
}

}  // namespace
