// Point location in rings (both precisions, every start vertex and both
// senses, points on the rows of vertices and horizontal edges), the
// line-rectangle tests and the envelopes; NaN and infinite coordinates in
// the point and in the ring.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/not_set.h"
#include "geo/rings.h"
#include "geom/print_helpers.h"
#include "platform/exceptions.h"

namespace {

using Pts = std::vector<TDPoint>;
const TFRect kEnv{0, 0, 10, 10};

// The answer for both precisions (they must agree).
int32_t Locate(const Pts& Ring, TDPoint P, int32_t* Index = nullptr) {
  std::vector<TFPoint> F;
  for (const TDPoint& p : Ring) F.push_back({float(p.X), float(p.Y)});
  int32_t id = -7, if_ = -7;
  const int32_t d = N_DPointInDRing(Ring.data(), int32_t(Ring.size()), kEnv, P, &id);
  EXPECT_EQ(N_DPointInFRing(F.data(), int32_t(F.size()), kEnv, P, &if_), d);
  EXPECT_EQ(if_, id);
  if (Index) *Index = id;
  return d;
}

// The closed square started at corner S, in sense Dir (+1 or -1).
Pts Square(int S, int Dir) {
  const TDPoint c[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  Pts r;
  for (int i = 0; i <= 4; ++i) r.push_back(c[((S + Dir * i) % 4 + 4) % 4]);
  return r;
}

TEST(GeoRings, SquareFromEveryCornerInBothSenses) {
  struct Case { TDPoint p; int32_t want; };
  const Case cases[] = {
      {{5, 5}, 0},  {{15, 5}, 2}, {{10, 5}, 1}, {{0, 0}, 1},   {{5, 0}, 1},   {{0, 5}, 1},
      {{5, 10}, 1}, {{10, 10}, 1}, {{0.5, 9.5}, 0}, {{9.999, 5}, 0}, {{-0.001, 5}, 2}, {{5, 10.5}, 2},
  };
  for (int s = 0; s < 4; ++s)
    for (int dir : {1, -1})
      for (const Case& c : cases)
        EXPECT_EQ(Locate(Square(s, dir), c.p), c.want) << "start " << s << " sense " << dir << " at " << c.p.X << ","
                                                       << c.p.Y;
}

TEST(GeoRings, TriangleAndBorderIndex) {
  const Pts tri{{0, 0}, {10, 0}, {0, 10}, {0, 0}};
  int32_t idx = -7;
  EXPECT_EQ(Locate(tri, {2, 2}, &idx), 0);
  EXPECT_EQ(idx, -1);
  EXPECT_EQ(Locate(tri, {5, 5}, &idx), 1);  // on the long side
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(Locate(tri, {8, 8}, &idx), 2);  // inside the envelope, beyond the long side
  EXPECT_EQ(Locate(tri, {5, 0}, &idx), 1);
  EXPECT_EQ(idx, 0);
  EXPECT_EQ(Locate(tri, {5, 5 + 1e-9}), 2);
  EXPECT_EQ(Locate(tri, {5, 5 - 1e-9}), 0);
}

TEST(GeoRings, HorizontalRunsThroughTheBand) {
  // A ring with horizontal edges on the point's own line, both to the left
  // and to the right of it: they must neither count twice nor be missed.
  const Pts ring{{0, 0}, {10, 0}, {10, 5}, {8, 5}, {8, 8}, {2, 8}, {2, 5}, {0, 5}, {0, 0}};
  EXPECT_EQ(Locate(ring, {5, 5}), 0);
  EXPECT_EQ(Locate(ring, {1, 5}), 1);
  EXPECT_EQ(Locate(ring, {9, 5}), 1);
  EXPECT_EQ(Locate(ring, {5, 2}), 0);
  EXPECT_EQ(Locate(ring, {1, 7}), 2);
  EXPECT_EQ(Locate(ring, {9, 7}), 2);
}

// Points on the rows of vertices and horizontal edges: vertices where the
// border turns back (counted twice or not at all) and where it passes on,
// horizontal edges both ways, a doubled vertex. Every ring is tried from
// every start vertex in both senses, since the start vertex is where a
// crossing is easily counted twice.
TEST(GeoRings, RowsOfVerticesAndHorizontalEdgesFromEveryStart) {
  struct Case { TDPoint p; int32_t want; };
  struct Shape { const char* name; Pts ring; std::vector<Case> cases; };
  const Shape shapes[] = {
      {"crown", {{0, 0}, {12, 0}, {12, 8}, {9, 4}, {6, 8}, {3, 4}, {0, 8}},
       {{{1, 4}, 0}, {{4.5, 4}, 0}, {{6, 4}, 0}, {{10.5, 4}, 0}, {{3, 4}, 1}, {{9, 4}, 1},
        {{9, 8}, 2}, {{3, 8}, 2}, {{7.5, 8}, 2}, {{6, 8}, 1}, {{12, 8}, 1}, {{0, 8}, 1},
        {{1, 6}, 0}, {{2, 6}, 2}, {{6, 0}, 1}}},
      {"notch", {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 5}, {4, 5}, {4, 10}, {0, 10}},
       {{{2, 5}, 0}, {{8, 5}, 0}, {{5, 5}, 1}, {{6, 5}, 1}, {{0, 5}, 1}, {{5, 10}, 2}, {{8, 10}, 1},
        {{5, 7}, 2}, {{5, 3}, 0}}},
      {"stair", {{0, 0}, {10, 0}, {10, 4}, {6, 4}, {6, 8}, {0, 8}},
       {{{3, 4}, 0}, {{8, 4}, 1}, {{6, 4}, 1}, {{8, 8}, 2}, {{3, 8}, 1}, {{8, 6}, 2}, {{3, 6}, 0},
        {{8, 2}, 0}, {{10, 8}, 2}, {{7, 4 + 1e-9}, 2}, {{7, 4 - 1e-9}, 0}}},
      {"stair with a doubled vertex", {{0, 0}, {10, 0}, {10, 4}, {6, 4}, {6, 4}, {6, 8}, {0, 8}},
       {{{3, 4}, 0}, {{8, 4}, 1}, {{8, 8}, 2}, {{8, 6}, 2}, {{3, 6}, 0}}},
      {"diamond", {{5, 0}, {10, 5}, {5, 10}, {0, 5}},
       {{{1, 5}, 0}, {{5, 5}, 0}, {{9, 5}, 0}, {{0, 5}, 1}, {{5, 0}, 1}, {{1, 1}, 2}, {{9, 9}, 2}, {{4, 0.5}, 2}}},
  };
  for (const Shape& sh : shapes) {
    const size_t n = sh.ring.size();
    const TFRect env = N_CalcDPointsEnvRect(sh.ring.data(), int32_t(n));
    for (size_t s = 0; s < n; ++s)
      for (int dir : {1, -1}) {
        Pts r;
        for (size_t k = 0; k <= n; ++k) r.push_back(sh.ring[(s + n * 2 + size_t(dir) * k) % n]);
        std::vector<TFPoint> f;
        for (const TDPoint& p : r) f.push_back({float(p.X), float(p.Y)});
        for (const Case& c : sh.cases) {
          const int32_t d = N_DPointInDRing(r.data(), int32_t(r.size()), env, c.p);
          EXPECT_EQ(d, c.want) << sh.name << " start " << s << " sense " << dir << " at " << c.p.X << "," << c.p.Y;
          EXPECT_EQ(N_DPointInFRing(f.data(), int32_t(f.size()), env, c.p), c.want)
              << sh.name << " start " << s << " sense " << dir << " at " << c.p.X << "," << c.p.Y;
        }
      }
  }
}

TEST(GeoRings, BadRingOnlyInsideTheEnvelope) {
  const TDPoint three[3] = {{0, 0}, {10, 0}, {0, 0}};
  EXPECT_EQ(N_DPointInDRing(three, 3, kEnv, {15, 5}), 2);
  try {
    N_DPointInDRing(three, 3, kEnv, {5, 5});
    FAIL() << "no assertion";
  } catch (const p3::EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Bad Ring!"), std::string::npos);
  }
}

TEST(GeoRings, LineAgainstRectangle) {
  struct Case { Pts line; bool crosses; int32_t segm; };
  const Case cases[] = {
      {{{-5, 5}, {15, 5}}, true, 0},
      {{{-5, -5}, {-1, 20}}, false, -1},
      {{{5, 5}, {20, 20}}, true, 0},              // first point inside
      {{{-5, 20}, {-5, 30}, {5, 30}, {5, 5}}, true, 2},
      {{{-1, 1}, {1, -1}}, true, 0},              // the corner only
      {{{-3, 1}, {1, -3}}, false, -1},            // passes the corner outside
      {{{-5, 0}, {15, 0}}, true, 0},              // along the Top edge
  };
  for (const Case& c : cases) {
    TN_FPArray f(int64_t(c.line.size()) + 1);
    for (size_t i = 0; i < c.line.size(); ++i) f[int64_t(i) + 1] = {float(c.line[i].X), float(c.line[i].Y)};
    int32_t sf = -7, sd = -7;
    EXPECT_EQ(N_FLineCrossesRect(f, 1, int32_t(c.line.size()), kEnv, sf), c.crosses);
    EXPECT_EQ(sf, c.segm);
    EXPECT_EQ(N_DLineCrossesRect(c.line.data(), 0, int32_t(c.line.size()), kEnv, sd), c.crosses);
    EXPECT_EQ(sd, c.segm);
  }
  int32_t unused;
  EXPECT_THROW(N_FLineCrossesRect(TN_FPArray(2), 1, 2, kEnv, unused), p3::ERangeError);
}

TEST(GeoRings, TouchModes) {
  struct Case { Pts line; int32_t mode; bool want; int32_t segm, vert; };
  const Case cases[] = {
      {{{-5, 5}, {5, 5}}, 2, true, -1, 1},
      {{{-5, 5}, {15, 5}}, 3, true, 0, -1},
      {{{-5, 5}, {15, 5}}, 2, false, -1, -1},
      {{{-5, 5}, {15, 5}}, 1, true, 0, -1},
      {{{-5, 5}, {15, 5}}, 0, true, -1, -1},
      {{{5, 5}, {15, 5}}, 3, true, -1, 0},
      {{{5, 5}, {15, 5}}, 7, false, -1, -1},
  };
  for (const Case& c : cases) {
    int32_t s = -7, v = -7;
    EXPECT_EQ(N_DLineTouchesRect(c.line.data(), 0, int32_t(c.line.size()), kEnv, c.mode, s, v), c.want) << c.mode;
    EXPECT_EQ(s, c.segm) << c.mode;
    EXPECT_EQ(v, c.vert) << c.mode;
    TN_FPArray f(int64_t(c.line.size()));
    for (size_t i = 0; i < c.line.size(); ++i) f[int64_t(i)] = {float(c.line[i].X), float(c.line[i].Y)};
    int32_t s2 = -7, v2 = -7;
    EXPECT_EQ(N_FLineTouchesRect(f, 0, int32_t(c.line.size()), kEnv, c.mode, s2, v2), c.want);
    EXPECT_EQ(s2, s);
    EXPECT_EQ(v2, v);
  }
}

TEST(GeoRings, Envelopes) {
  const TDPoint pts[3] = {{3, -1}, {-2, 4}, {1, 7}};
  EXPECT_EQ(N_CalcDPointsEnvRect(pts, 0).Left, N_NotAFloat);
  EXPECT_EQ(N_CalcDPointsEnvRect(pts, 1), (TFRect{3, -1, 3, -1}));
  EXPECT_EQ(N_CalcDPointsEnvRect(pts, 3), (TFRect{-2, -1, 3, 7}));
  EXPECT_EQ(N_CalcDPartEnvRect(pts, 1, 2), (TFRect{-2, 4, 1, 7}));
  EXPECT_EQ(N_CalcDPartEnvRect(pts, 1, 0).Left, N_NotAFloat);
  const TDPoint fine[1] = {{0.1, 1e-30}};
  EXPECT_EQ(N_CalcDPointsEnvRect(fine, 1), (TFRect{0.1f, 1e-30f, 0.1f, 1e-30f}));  // nearest singles
  TN_FPArray f{{3, -1}, {-2, 4}, {1, 7}};
  EXPECT_EQ(N_CalcFPartEnvRect(f, 0, 3), (TFRect{-2, -1, 3, 7}));
  EXPECT_EQ(N_CalcFPartEnvRect(f, 2, 0), (TFRect{1, 7, 1, 7}));
  EXPECT_EQ(N_CalcFPartEnvRect(TN_FPArray(), 0, 0).Left, N_NotAFloat);
  TN_IPArray ip{{3, -1}, {-2, 4}};
  EXPECT_EQ(N_CalcIPointsEnvRect(ip, 2), (TRect{-2, -1, 3, 4}));
  EXPECT_EQ(N_CalcIPointsEnvRect(TN_IPArray(), 0).Left, N_NotAnInteger);
}

// A query point with a NaN or infinite coordinate is outside; such ring
// vertices are left out (the ring closed again over the others), and the
// border index counts in the given ring.
TEST(GeoRings, NonFiniteCoordinates) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double bad[] = {nan, inf, -inf};
  const Pts square = Square(0, 1);
  const TDPoint queries[] = {{5, 5}, {10, 5}, {0, 0}, {5, 10}, {9.5, 0.5}, {12, 5}};
  for (double v : bad) {
    for (int coord = 0; coord < 2; ++coord) {
      SCOPED_TRACE(std::to_string(v) + " in " + (coord ? "Y" : "X"));
      const TDPoint p = coord ? TDPoint{5, v} : TDPoint{v, 5};
      EXPECT_EQ(Locate(square, p), 2);
      // In the middle of an edge, at the start (and so the end), twice.
      struct Variant {
        const char* where;
        Pts ring;
      };
      Pts middle = square, start = square, twice = square;
      middle.insert(middle.begin() + 2, p);
      start.front() = p;
      start.back() = p;
      twice.insert(twice.begin() + 1, p);
      twice.insert(twice.begin() + 4, p);
      const Variant variants[] = {{"middle", middle}, {"start and end", start}, {"twice", twice}};
      for (const Variant& w : variants) {
        Pts kept;
        for (const TDPoint& q : w.ring)
          if (std::isfinite(q.X) && std::isfinite(q.Y)) kept.push_back(q);
        if (kept.front() != kept.back()) kept.push_back(kept.front());
        for (const TDPoint& q : queries) {
          int32_t got, want;
          EXPECT_EQ(Locate(w.ring, q, &got), Locate(kept, q, &want)) << w.where << " " << q.X << "," << q.Y;
          if (want < 0) {
            EXPECT_EQ(got, -1);
          } else {
            // The same vertex, counted in the ring as given.
            const TDPoint at = kept[size_t(want)];
            EXPECT_EQ(w.ring[size_t(got)], at) << w.where;
          }
        }
      }
      // Nothing left to be inside of.
      EXPECT_EQ(Locate({p, p, p, p}, {5, 5}), 2);
      EXPECT_EQ(Locate({{0, 0}, p, {10, 10}, {0, 0}}, {5, 5}), 2);
    }
  }
}

}  // namespace
