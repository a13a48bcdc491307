// Isolines and isoband rings traced from value matrices: the small cases
// (closed line round a peak, placeholder, ramp, saddle, raised level), the
// invariants of the tracing on random fields (every crossed edge visited
// once, lines end on the border or close), and the band rings against the
// node values they must enclose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "geo/contours_layer.h"
#include "geo/lines_layer.h"
#include "geo/value_matrices.h"
#include "map_layer_fixture.h"
#include "platform/exceptions.h"

namespace {

TN_FVMatr IsoFromRows(const std::vector<std::vector<double>>& rows) {
  std::vector<double> v;
  for (const auto& r : rows) v.insert(v.end(), r.begin(), r.end());
  return TN_FVMatr(v.data(), int32_t(rows[0].size()), int32_t(rows.size()));
}

std::vector<TDPoint> IsoPartPoints(const TN_VMLines& L, int32_t k) {
  auto p = L.Part(k);
  return {p.begin(), p.end()};
}

bool IsoNear(TDPoint a, TDPoint b, double tol) { return std::fabs(a.X - b.X) <= tol && std::fabs(a.Y - b.Y) <= tol; }

// True when the closed ring R (last point = first) runs through Want
// (without its closing point) in one of the two directions, from any start.
bool IsoSameRing(const std::vector<TDPoint>& R, const std::vector<TDPoint>& Want, double tol) {
  if (R.size() != Want.size() + 1 || !(R.front() == R.back())) return false;
  const size_t n = Want.size();
  for (size_t s = 0; s < n; ++s)
    for (int dir : {1, -1}) {
      bool ok = true;
      for (size_t k = 0; k < n && ok; ++k) ok = IsoNear(R[(s + dir * int64_t(k) + n * 2) % n], Want[k], tol);
      if (ok) return true;
    }
  return false;
}

// Where P lies against the band bounded by Rings: true inside (even-odd
// over all rings) or within 1e-9 of a ring.
bool IsoInRings(const TN_VMLines& Rings, TDPoint P) {
  bool inside = false;
  for (int32_t k = 0; k < Rings.NumParts(); ++k) {
    auto r = Rings.Part(k);
    for (size_t q = 1; q < r.size(); ++q) {
      const TDPoint a = r[q - 1], b = r[q];
      const double dx = b.X - a.X, dy = b.Y - a.Y, len2 = dx * dx + dy * dy;
      const double t = len2 > 0 ? std::clamp(((P.X - a.X) * dx + (P.Y - a.Y) * dy) / len2, 0.0, 1.0) : 0;
      if (std::hypot(a.X + t * dx - P.X, a.Y + t * dy - P.Y) <= 1e-9) return true;
      if ((a.Y > P.Y) != (b.Y > P.Y) && P.X < a.X + (P.Y - a.Y) * dx / dy) inside = !inside;
    }
  }
  return inside;
}

TEST(GeoIsolines, SmallCases) {
  TN_VMLines out;
  // A peak in the middle of 3 x 3: one closed line of 4 points round it.
  TN_FVMatr peak = IsoFromRows({{0, 0, 0}, {0, 1, 0}, {0, 0, 0}});
  EXPECT_EQ(peak.CollectIsolines(0.5f, out), 0.5);
  ASSERT_EQ(out.NumParts(), 1);
  EXPECT_TRUE(IsoSameRing(IsoPartPoints(out, 0), {{1, 0.5}, {1.5, 1}, {1, 1.5}, {0.5, 1}}, 0)) << out.Points.size();

  // Level 0 equals node values: raised to 1E-30; the line runs just off
  // the outer nodes' value, still one closed part.
  EXPECT_EQ(peak.CollectIsolines(0.0f, out), 1E-30);
  ASSERT_EQ(out.NumParts(), 1);
  EXPECT_EQ(out.Points.size(), 5u);
  EXPECT_EQ(peak.VMLevel, 1E-30);

  // Above every value: only the placeholder segment.
  EXPECT_EQ(peak.CollectIsolines(2.0f, out), 2.0);
  ASSERT_EQ(out.NumParts(), 1);
  EXPECT_EQ(IsoPartPoints(out, 0), (std::vector<TDPoint>{{0, 100000}, {0, 110000}}));

  // A ramp rising to the right, traced once from the first row to the last.
  TN_FVMatr ramp = IsoFromRows({{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}});
  ramp.CollectIsolines(1.25f, out);
  ASSERT_EQ(out.NumParts(), 1);
  EXPECT_EQ(IsoPartPoints(out, 0), (std::vector<TDPoint>{{1.25, 0}, {1.25, 1}, {1.25, 2}}));

  // A saddle: each line turns to the first candidate it may take.
  TN_FVMatr saddle = IsoFromRows({{0, 1}, {1, 0}});
  saddle.CollectIsolines(0.5f, out);
  ASSERT_EQ(out.NumParts(), 2);
  EXPECT_EQ(IsoPartPoints(out, 0), (std::vector<TDPoint>{{0.5, 0}, {0, 0.5}}));
  EXPECT_EQ(IsoPartPoints(out, 1), (std::vector<TDPoint>{{1, 0.5}, {0.5, 1}}));

  // Two separate peaks and a line across: border lines come first, in walk
  // order, then the closed ones in column order.
  TN_FVMatr two = IsoFromRows({{0, 0, 0, 0, 0, 0}, {0, 5, 0, 0, 0, 0}, {0, 0, 0, 0, 5, 0}, {0, 0, 0, 0, 0, 0}, {9, 9, 9, 9, 9, 9}});
  two.CollectIsolines(2.5f, out);
  ASSERT_EQ(out.NumParts(), 3);
  EXPECT_EQ(out.Part(0).front(), (TDPoint{5, 3 + 2.5 / 9}));
  EXPECT_EQ(out.Part(0).back(), (TDPoint{0, 3 + 2.5 / 9}));
  EXPECT_EQ(out.Part(0).size(), 6u);
  EXPECT_TRUE(IsoSameRing(IsoPartPoints(out, 1), {{1, 0.5}, {1.5, 1}, {1, 1.5}, {0.5, 1}}, 0));
  EXPECT_TRUE(IsoSameRing(IsoPartPoints(out, 2), {{4, 1.5}, {4.5, 2}, {4, 2.5}, {3.5, 2}}, 0));
}

// On random fields: every edge the level crosses yields exactly one point
// (closing points aside), at the right place; consecutive points share a
// cell; open lines start and end on the border, the others close.
TEST(GeoIsolines, RandomFieldsVisitEveryCrossedEdgeOnce) {
  std::mt19937 rng(11);
  struct Size { int32_t nx, ny; };
  for (Size sz : {Size{2, 2}, Size{3, 7}, Size{9, 4}, Size{17, 13}, Size{30, 30}})
    for (int rep = 0; rep < 6; ++rep) {
      std::uniform_int_distribution<int> u(0, rep % 2 == 0 ? 4 : 1000);
      std::vector<double> v(size_t(sz.nx * sz.ny));
      for (double& x : v) x = u(rng);
      TN_FVMatr m(v.data(), sz.nx, sz.ny);
      // Even reps: a level equal to node values, moved off them by a relative
      // step (level 0, moved by 1E-30 only, puts points onto nodes; it has
      // its own case above).
      const float level = rep % 2 == 0 ? float(1 + u(rng) % 4) : float(u(rng)) + 0.5f;
      TN_VMLines out;
      const double L = m.CollectIsolines(level, out);
      for (double x : v) ASSERT_NE(x, L);
      // Expected crossing points by position, with the number of edges at
      // each (a level just off a node value puts two edges' points on it).
      std::map<std::pair<double, double>, int> want;  // edges not yet met
      for (int32_t j = 0; j < sz.ny; ++j)
        for (int32_t i = 0; i < sz.nx; ++i) {
          const int32_t p = j * sz.nx + i;
          const double a = v[size_t(p)];
          if (i + 1 < sz.nx) {
            const double b = v[size_t(p + 1)];
            if ((a - L) * (b - L) < 0) ++want[{i + (L - a) / (b - a), double(j)}];
          }
          if (j + 1 < sz.ny) {
            const double b = v[size_t(p + sz.nx)];
            if ((a - L) * (b - L) < 0) ++want[{double(i), j + (L - a) / (b - a)}];
          }
        }
      const std::string at = std::to_string(sz.nx) + "x" + std::to_string(sz.ny) + " rep " + std::to_string(rep);
      if (want.empty()) {
        ASSERT_EQ(out.NumParts(), 1) << at;
        EXPECT_EQ(out.Part(0).front(), N_VMNoLineBeg) << at;
        continue;
      }
      auto onBorder = [&](TDPoint q) { return q.X == 0 || q.Y == 0 || q.X == sz.nx - 1 || q.Y == sz.ny - 1; };
      for (int32_t k = 0; k < out.NumParts(); ++k) {
        auto part = out.Part(k);
        ASSERT_GE(part.size(), 2u) << at;
        const bool closed = part.front() == part.back();
        if (!closed) {
          EXPECT_TRUE(onBorder(part.front()) && onBorder(part.back())) << at << " part " << k;
        } else {
          EXPECT_GE(part.size(), 5u) << at;
        }
        for (size_t q = 0; q < part.size(); ++q) {
          if (closed && q + 1 == part.size()) break;
          auto it = want.find({part[q].X, part[q].Y});
          ASSERT_NE(it, want.end()) << at << " part " << k << " point " << q;
          --it->second;
          if (q > 0) {  // one cell holds both points
            const double cx = std::floor(std::min(part[q].X, part[q - 1].X));
            const double cy = std::floor(std::min(part[q].Y, part[q - 1].Y));
            EXPECT_LE(std::max(part[q].X, part[q - 1].X), cx + 1) << at;
            EXPECT_LE(std::max(part[q].Y, part[q - 1].Y), cy + 1) << at;
          }
        }
      }
      for (const auto& [pos, n] : want) EXPECT_EQ(n, 0) << at << " edge point " << pos.first << "," << pos.second;
    }
}

TEST(GeoIsobands, RingsOfTheIssueCases) {
  TN_VMLines rings;
  // Wholly between the levels: the frame.
  TN_FVMatr flat = IsoFromRows({{5, 5, 5}, {5, 6, 5}, {5, 5, 5}, {5, 5, 5}});
  flat.CollectIsobands(0, 10, rings);
  ASSERT_EQ(rings.NumParts(), 1);
  EXPECT_TRUE(IsoSameRing(IsoPartPoints(rings, 0), {{0, 0}, {2, 0}, {2, 3}, {0, 3}}, 0));
  // Wholly outside: nothing.
  flat.CollectIsobands(6.5f, 10, rings);
  EXPECT_EQ(rings.NumParts(), 0);

  // The ramp v = column cut at 0.5 and 1.5.
  TN_FVMatr ramp = IsoFromRows({{0, 1, 2}, {0, 1, 2}, {0, 1, 2}});
  ramp.CollectIsobands(0.5f, 1.5f, rings);
  ASSERT_EQ(rings.NumParts(), 1);
  EXPECT_TRUE(IsoSameRing(IsoPartPoints(rings, 0), {{0.5, 0}, {1.5, 0}, {1.5, 1}, {1.5, 2}, {0.5, 2}, {0.5, 1}}, 0));
  // The same band asked with the levels the other way round.
  TN_VMLines swapped;
  ramp.CollectIsobands(1.5f, 0.5f, swapped);
  ASSERT_EQ(swapped.NumParts(), 1);
  EXPECT_TRUE(IsoSameRing(IsoPartPoints(swapped, 0), {{0.5, 0}, {1.5, 0}, {1.5, 1}, {1.5, 2}, {0.5, 2}, {0.5, 1}}, 0));

  // A 5 x 5 peak: an outer ring at 0.5 and a hole at 1.5.
  std::vector<std::vector<double>> pk(5, std::vector<double>(5, 0));
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) pk[size_t(j)][size_t(i)] = 1;
  pk[2][2] = 2;
  TN_FVMatr peak = IsoFromRows(pk);
  peak.CollectIsobands(0.5f, 1.5f, rings);
  ASSERT_EQ(rings.NumParts(), 2);
  EXPECT_TRUE(IsoInRings(rings, {2, 1}));
  EXPECT_FALSE(IsoInRings(rings, {2, 2}));
  EXPECT_FALSE(IsoInRings(rings, {0.2, 0.2}));

  // Both levels cross one edge where the value falls along the walk: the
  // band is the stretch between them, not its complement.
  TN_FVMatr m = IsoFromRows({{1, 3, 0}, {1, 1, 0}});
  m.CollectIsobands(0.5f, 2, rings);
  ASSERT_EQ(rings.NumParts(), 1);
  EXPECT_TRUE(IsoSameRing(IsoPartPoints(rings, 0),
                       {{11.0 / 6, 0}, {1.5, 1}, {0, 1}, {0, 0}, {0.5, 0}, {1, 0.5}, {4.0 / 3, 0}}, 1e-12));
  EXPECT_TRUE(IsoInRings(rings, {0.1, 0.5}));
  EXPECT_FALSE(IsoInRings(rings, {1, 0.1}));
  EXPECT_FALSE(IsoInRings(rings, {1.9, 0.9}));
}

// On random fields every grid node lies in the band's rings exactly when
// its value lies between the levels; the rings are closed.
TEST(GeoIsobands, RandomFieldsEncloseExactlyTheNodesBetweenTheLevels) {
  std::mt19937 rng(29);
  struct Size { int32_t nx, ny; };
  int checked = 0;
  for (Size sz : {Size{2, 2}, Size{3, 3}, Size{5, 4}, Size{8, 11}, Size{20, 16}})
    for (int rep = 0; rep < 12; ++rep) {
      const int top = rep % 3 == 0 ? 3 : 100;
      std::uniform_int_distribution<int> u(0, top);
      std::vector<double> v(size_t(sz.nx * sz.ny));
      for (double& x : v) x = u(rng);
      TN_FVMatr m(v.data(), sz.nx, sz.ny);
      // Levels equal to node values are moved off them by a relative step;
      // level 0 moves by 1E-30 only, which puts ring points onto nodes.
      float p1 = float(std::max(1, u(rng))), p2 = float(std::max(1, u(rng)));
      if (rep % 4 == 1) p1 += 0.5f;
      if (p1 == p2) p2 += 1;
      TN_VMLines rings;
      m.CollectIsobands(p1, p2, rings);
      const double lo = std::min(p1, p2), hi = std::max(p1, p2);
      for (int32_t k = 0; k < rings.NumParts(); ++k) {
        auto r = rings.Part(k);
        ASSERT_GE(r.size(), 4u);
        EXPECT_EQ(r.front(), r.back());
      }
      for (int32_t j = 0; j < sz.ny; ++j)
        for (int32_t i = 0; i < sz.nx; ++i) {
          const double x = v[size_t(j * sz.nx + i)];
          // Levels move up off node values: a node at the lower level is
          // outside the band, one at the upper level inside.
          const bool between = x > lo && x <= hi;
          EXPECT_EQ(IsoInRings(rings, {double(i), double(j)}), between)
              << sz.nx << "x" << sz.ny << " rep " << rep << " node " << i << "," << j << " value " << x << " levels "
              << p1 << "," << p2;
          ++checked;
        }
    }
  EXPECT_GT(checked, 2000);
}

}  // namespace

namespace {

struct IsolineLayerTest : MapLayerTest {};

std::vector<TDPoint> IsoLayerPart(TN_ULines& L, int32_t item, int32_t part) {
  TN_DPArray a;
  L.GetPartDCoords(item, part, a);
  return {a.begin(), a.end()};
}

TEST_F(IsolineLayerTest, AddIsolinesAddsOneItemALevel) {
  for (int32_t lcType : {0, 1}) {
    Owned<TN_ULines> lines(TN_ULines::CreateOfType(lcType, "IsoLines1"));
    TN_FVMatr two = IsoFromRows({{0, 0, 0, 0, 0, 0}, {0, 5, 0, 0, 0, 0}, {0, 0, 0, 0, 5, 0}, {0, 0, 0, 0, 0, 0}, {9, 9, 9, 9, 9, 9}});
    const float levels[] = {2.5f, 7, 100};
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(two.AddIsolines(*lines, levels[k]), k);
      TN_VMLines want;
      two.CollectIsolines(levels[k], want);
      ASSERT_EQ(lines->GetNumParts(k), want.NumParts()) << lcType << " level " << levels[k];
      for (int32_t q = 0; q < want.NumParts(); ++q) {
        const std::vector<TDPoint> got = IsoLayerPart(*lines, k, q), exp = IsoPartPoints(want, q);
        ASSERT_EQ(got.size(), exp.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(IsoNear(got[i], exp[i], lcType == 0 ? 1e-5 : 0));
      }
    }
    EXPECT_EQ(lines->WrkNumItems, 3);
    EXPECT_EQ(lines->GetNumParts(0), 3);
    EXPECT_EQ(IsoLayerPart(*lines, 2, 0), (std::vector<TDPoint>{{0, 100000}, {0, 110000}}));
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(lines->GetItemDimCode(k, 0), -1);
  }
}

TEST_F(IsolineLayerTest, BandLinesCarryOneBandCodeEach) {
  Owned<TN_ULines> lines(TN_ULines::CreateOfType(1, "IsoLines1"));
  // Wholly between the levels: two placeholders (uncoded) and the frame.
  TN_FVMatr flat = IsoFromRows({{5, 5, 5}, {5, 6, 5}, {5, 5, 5}, {5, 5, 5}});
  EXPECT_EQ(flat.AddIsobandLines(*lines, 0, 10), 2);
  ASSERT_EQ(lines->WrkNumItems, 3);
  EXPECT_EQ(IsoLayerPart(*lines, 0, 0), (std::vector<TDPoint>{{0, 100000}, {0, 110000}}));
  EXPECT_EQ(IsoLayerPart(*lines, 1, 0), (std::vector<TDPoint>{{0, 100000}, {0, 110000}}));
  EXPECT_TRUE(IsoSameRing(IsoLayerPart(*lines, 2, 0), {{0, 0}, {2, 0}, {2, 3}, {0, 3}}, 0));
  EXPECT_EQ(lines->GetItemDimCode(0, 1), -1);
  EXPECT_EQ(lines->GetItemDimCode(1, 1), -1);
  EXPECT_EQ(lines->GetItemDimCode(2, 1), 2);

  // A ramp 0 .. 10 cut into (0, 5) and (5, 10) on one layer: codes 2 and 3,
  // the first band's items untouched by the second.
  Owned<TN_ULines> ramp(TN_ULines::CreateOfType(1, "IsoLines1"));
  std::vector<std::vector<double>> rows(3);
  for (auto& r : rows)
    for (int i = 0; i <= 10; ++i) r.push_back(i);
  TN_FVMatr m = IsoFromRows(rows);
  EXPECT_EQ(m.AddIsobandLines(*ramp, 0, 5), 2);
  const int32_t first = ramp->WrkNumItems;
  // Level 1's isoline, level 2's, the two border stretches.
  ASSERT_EQ(first, 4);
  std::vector<std::vector<TDPoint>> before;
  for (int32_t k = 0; k < first; ++k) before.push_back(IsoLayerPart(*ramp, k, 0));
  // Level 10 lies on the largest values and moves above them: no isoline,
  // its placeholder stays uncoded.
  EXPECT_EQ(m.AddIsobandLines(*ramp, 5, 10), 3);
  ASSERT_EQ(ramp->WrkNumItems, 7);
  EXPECT_EQ(IsoLayerPart(*ramp, 5, 0), (std::vector<TDPoint>{{0, 100000}, {0, 110000}}));
  for (int32_t k = 0; k < 7; ++k) {
    EXPECT_EQ(ramp->GetItemDimCode(k, 1), k < first ? 2 : k == 5 ? -1 : 3) << k;
    EXPECT_EQ(ramp->GetNumParts(k), 1) << k;
    if (k < first) {
      EXPECT_EQ(IsoLayerPart(*ramp, k, 0), before[size_t(k)]) << k;
    }
  }
  // Level 5 of the second band was moved off the nodes like the first's.
  EXPECT_EQ(IsoLayerPart(*ramp, 1, 0).front(), IsoLayerPart(*ramp, 4, 0).front());

  // Each band's coded lines close into the band's rings: the same points as
  // the rings CollectIsobands gives.
  TN_VMLines rings;
  m.CollectIsobands(5, 10, rings);
  ASSERT_EQ(rings.NumParts(), 1);
  size_t coded = 0;
  for (int32_t k : {4, 6}) coded += IsoLayerPart(*ramp, k, 0).size() - 1;
  EXPECT_EQ(coded + 1, rings.Part(0).size());
}

}  // namespace

namespace {

struct IsobandLayerTest : MapLayerTest {};

// The points of ring r of contour c (caches built).
std::vector<TDPoint> IsoContourRing(TN_UContours& C, int32_t c, int32_t r) {
  C.BuildRingsCoords();
  int32_t first, count;
  C.GetItemInds(c, first, count);
  const TN_DPArray& a = C.CRings[first + r].RDCoords;
  return {a.begin(), a.end()};
}

int32_t IsoRingCount(const TN_UContours& C, int32_t c) {
  int32_t first, count;
  C.GetItemInds(c, first, count);
  return count;
}

int32_t IsoRingLevel(const TN_UContours& C, int32_t c, int32_t r) {
  int32_t first, count;
  C.GetItemInds(c, first, count);
  return int32_t(C.CRings[first + r].RFlags & 0xFF);
}

int32_t IsoLocate(const TN_UContours& C, int32_t c, TDPoint p) {
  TN_ContourHit hit;
  return N_DPointInContour(C, c, p, hit);
}

TEST_F(IsobandLayerTest, ContoursOfTheIssueCases) {
  {  // wholly between: the frame; the lines hold the placeholders and it
    Owned<TN_ULines> lines(TN_ULines::CreateOfType(1, "IsoLines1"));
    Owned<TN_UContours> conts;
    TN_FVMatr flat = IsoFromRows({{5, 5, 5}, {5, 6, 5}, {5, 5, 5}, {5, 5, 5}});
    EXPECT_EQ(flat.AddIsobands(*lines, *conts, 0, 10), 0);
    EXPECT_EQ(lines->WrkNumItems, 3);
    ASSERT_EQ(conts->WrkNumItems, 1);
    ASSERT_EQ(IsoRingCount(*conts, 0), 1);
    EXPECT_TRUE(IsoSameRing(IsoContourRing(*conts, 0, 0), {{0, 0}, {2, 0}, {2, 3}, {0, 3}}, 0));
    EXPECT_EQ(conts->GetLinesLayer(), lines.get());
    EXPECT_EQ(conts->WComment.str(), "Contours from IsoLines1 layer");
    EXPECT_EQ(conts->GetItemCode(0), 2);
    EXPECT_EQ(conts->WEnvRect, (TFRect{0, 0, 2, 3}));
  }
  {  // the ramp v = column: the strip between columns 0.5 and 1.5
    Owned<TN_ULines> lines(TN_ULines::CreateOfType(1, "IsoLines1"));
    Owned<TN_UContours> conts;
    TN_FVMatr ramp = IsoFromRows({{0, 1, 2}, {0, 1, 2}, {0, 1, 2}});
    ramp.AddIsobands(*lines, *conts, 0.5f, 1.5f);
    ASSERT_EQ(conts->WrkNumItems, 1);
    ASSERT_EQ(IsoRingCount(*conts, 0), 1);
    EXPECT_EQ(conts->CItems[0].EnvRect, (TFRect{0.5, 0, 1.5, 2}));
    EXPECT_TRUE(IsoSameRing(IsoContourRing(*conts, 0, 0), {{0.5, 0}, {1.5, 0}, {1.5, 1}, {1.5, 2}, {0.5, 2}, {0.5, 1}}, 0));
  }
  {  // the 5 x 5 peak: an outer ring (level 0) and its hole (level 1)
    Owned<TN_ULines> lines(TN_ULines::CreateOfType(1, "IsoLines1"));
    Owned<TN_UContours> conts;
    std::vector<std::vector<double>> pk(5, std::vector<double>(5, 0));
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 3; ++i) pk[size_t(j)][size_t(i)] = 1;
    pk[2][2] = 2;
    TN_FVMatr peak = IsoFromRows(pk);
    peak.AddIsobands(*lines, *conts, 0.5f, 1.5f);
    ASSERT_EQ(conts->WrkNumItems, 1);
    ASSERT_EQ(IsoRingCount(*conts, 0), 2);
    EXPECT_EQ(IsoRingLevel(*conts, 0, 0), 0);
    EXPECT_EQ(IsoRingLevel(*conts, 0, 1), 1);
    EXPECT_EQ(IsoLocate(*conts, 0, {2, 0.9}), 0);
    EXPECT_EQ(IsoLocate(*conts, 0, {2.1, 2.1}), 2);  // in the hole
    EXPECT_EQ(IsoLocate(*conts, 0, {0.2, 0.3}), 2);
  }
  {  // two bands on the same layers: contours coded 2 and 3, the first kept
    Owned<TN_ULines> lines(TN_ULines::CreateOfType(1, "IsoLines1"));
    Owned<TN_UContours> conts;
    std::vector<std::vector<double>> rows(3);
    for (auto& r : rows)
      for (int i = 0; i <= 10; ++i) r.push_back(i);
    TN_FVMatr m = IsoFromRows(rows);
    EXPECT_EQ(m.AddIsobands(*lines, *conts, 0, 5), 0);
    const std::vector<TDPoint> first = IsoContourRing(*conts, 0, 0);
    EXPECT_EQ(m.AddIsobands(*lines, *conts, 5, 10), 1);
    ASSERT_EQ(conts->WrkNumItems, 2);
    EXPECT_EQ(conts->GetItemCode(0), 2);
    EXPECT_EQ(conts->GetItemCode(1), 3);
    EXPECT_EQ(IsoContourRing(*conts, 0, 0), first);
    EXPECT_EQ(IsoLocate(*conts, 0, {2.5, 1}), 0);
    EXPECT_EQ(IsoLocate(*conts, 0, {7.5, 1}), 2);
    EXPECT_EQ(IsoLocate(*conts, 1, {7.5, 1}), 0);
    EXPECT_EQ(IsoLocate(*conts, 1, {2.5, 1}), 2);
  }
  {  // both levels on one edge, the value falling along the walk
    Owned<TN_ULines> lines(TN_ULines::CreateOfType(1, "IsoLines1"));
    Owned<TN_UContours> conts;
    TN_FVMatr m = IsoFromRows({{1, 3, 0}, {1, 1, 0}});
    m.AddIsobands(*lines, *conts, 0.5f, 2);
    ASSERT_EQ(conts->WrkNumItems, 1);
    ASSERT_EQ(IsoRingCount(*conts, 0), 1);
    EXPECT_TRUE(IsoSameRing(IsoContourRing(*conts, 0, 0),
                         {{11.0 / 6, 0}, {1.5, 1}, {0, 1}, {0, 0}, {0.5, 0}, {1, 0.5}, {4.0 / 3, 0}}, 1e-12));
    EXPECT_EQ(IsoLocate(*conts, 0, {0.1, 0.5}), 0);
    EXPECT_EQ(IsoLocate(*conts, 0, {1, 0.1}), 2);
  }
  {  // a band without area adds no contour
    Owned<TN_ULines> lines(TN_ULines::CreateOfType(1, "IsoLines1"));
    Owned<TN_UContours> conts;
    TN_FVMatr flat = IsoFromRows({{5, 5}, {5, 5}});
    EXPECT_EQ(flat.AddIsobands(*lines, *conts, 6, 7), -1);
    EXPECT_EQ(conts->WrkNumItems, 0);
    EXPECT_EQ(lines->WrkNumItems, 2);
  }
}

// Nested bands: a ring, its hole and an island in the hole, in depth-first
// order; and on random fields every node N_DPointInContour decides (on a
// ring counts as undecided) lies in the contour exactly when its value is
// between the levels.
TEST_F(IsobandLayerTest, NestingAndRandomFields) {
  {
    Owned<TN_ULines> lines(TN_ULines::CreateOfType(1, "IsoLines1"));
    Owned<TN_UContours> conts;
    // Rings of 5 round a ring of 0 round a centre of 5, in a field of 0.
    std::vector<std::vector<double>> f(9, std::vector<double>(9, 0));
    for (int j = 1; j <= 7; ++j)
      for (int i = 1; i <= 7; ++i) f[size_t(j)][size_t(i)] = (j == 1 || j == 7 || i == 1 || i == 7 || (i == 4 && j == 4)) ? 5 : 0;
    TN_FVMatr m = IsoFromRows(f);
    m.AddIsobands(*lines, *conts, 2, 8);
    ASSERT_EQ(conts->WrkNumItems, 1);
    ASSERT_EQ(IsoRingCount(*conts, 0), 3);
    EXPECT_EQ(IsoRingLevel(*conts, 0, 0), 0);
    EXPECT_EQ(IsoRingLevel(*conts, 0, 1), 1);
    EXPECT_EQ(IsoRingLevel(*conts, 0, 2), 2);
    EXPECT_EQ(IsoLocate(*conts, 0, {1.1, 4.5}), 0);
    EXPECT_EQ(IsoLocate(*conts, 0, {2.5, 4.5}), 2);
    EXPECT_EQ(IsoLocate(*conts, 0, {4.1, 4.1}), 0);
  }
  std::mt19937 rng(41);
  int decided = 0;
  for (int rep = 0; rep < 40; ++rep) {
    const int32_t nx = 2 + rep % 9, ny = 2 + (rep * 7) % 11;
    std::uniform_int_distribution<int> u(0, rep % 3 == 0 ? 4 : 100);
    std::vector<double> v(size_t(nx * ny));
    for (double& x : v) x = u(rng);
    TN_FVMatr m(v.data(), nx, ny);
    float p1 = float(std::max(1, u(rng))) + (rep % 2 ? 0.5f : 0), p2 = float(std::max(1, u(rng)));
    if (p1 == p2) p2 += 2;
    Owned<TN_ULines> lines(TN_ULines::CreateOfType(1, "IsoLines1"));
    Owned<TN_UContours> conts;
    const int32_t c = m.AddIsobands(*lines, *conts, p1, p2);
    const double lo = std::min(p1, p2), hi = std::max(p1, p2);
    for (int32_t j = 0; j < ny; ++j)
      for (int32_t i = 0; i < nx; ++i) {
        const double x = v[size_t(j * nx + i)];
        const bool between = x > lo && x <= hi;  // levels move up off node values
        const int32_t at = c < 0 ? 2 : IsoLocate(*conts, c, {double(i), double(j)});
        if (at == 1) continue;
        EXPECT_EQ(at == 0, between) << "rep " << rep << " node " << i << "," << j << " value " << x << " levels " << p1
                                    << "," << p2;
        ++decided;
      }
  }
  EXPECT_GT(decided, 300);
}

// Two bands on the same layers of random fields, values continuous or whole
// numbers cut at half-way levels (then every crossing point lies on the row
// or column of grid nodes): N_DPointInContour decides every inner node (no
// such node lies on a ring) and puts it in a band's contour exactly when its value is
// between that band's levels; the bands' contours are coded 2 and 3.
TEST_F(IsobandLayerTest, EveryNodeDecidedInTwoBandsOfRandomFields) {
  std::mt19937 rng(57);
  int checked = 0;
  for (int rep = 0; rep < 30; ++rep) {
    const int32_t nx = 2 + rep % 13, ny = 2 + (rep * 5) % 17;
    const bool whole = rep % 2 == 0;
    std::uniform_real_distribution<double> u(0, 10);
    std::vector<double> v(size_t(nx * ny));
    for (double& x : v) x = whole ? std::floor(u(rng) / 2) : u(rng);
    TN_FVMatr m(v.data(), nx, ny);
    float lv[3];
    for (float& l : lv) l = whole ? float(std::floor(u(rng) / 2)) + 0.5f : float(u(rng));
    std::sort(lv, lv + 3);
    Owned<TN_ULines> lines(TN_ULines::CreateOfType(1, "IsoLines1"));
    Owned<TN_UContours> conts;
    const int32_t c1 = m.AddIsobands(*lines, *conts, lv[0], lv[1]);
    const int32_t c2 = m.AddIsobands(*lines, *conts, lv[2], lv[1]);
    if (c1 >= 0) {
      EXPECT_EQ(conts->GetItemCode(c1), 2);
    }
    if (c2 >= 0) {
      EXPECT_EQ(conts->GetItemCode(c2), c1 >= 0 ? 3 : 2);  // a band without lines takes no code
    }
    for (int32_t j = 0; j < ny; ++j)
      for (int32_t i = 0; i < nx; ++i) {
        const double x = float(v[size_t(j * nx + i)]);
        for (int32_t b = 0; b < 2; ++b) {
          const int32_t c = b == 0 ? c1 : c2;
          const int32_t at = c < 0 ? 2 : IsoLocate(*conts, c, {double(i), double(j)});
          // the band's border stretches run through the border nodes in it
          const bool border = i == 0 || j == 0 || i == nx - 1 || j == ny - 1;
          if (!border) {
            EXPECT_NE(at, 1) << "rep " << rep << " node " << i << "," << j;
          }
          EXPECT_EQ(border ? at != 2 : at == 0, x > lv[b] && x < lv[b + 1])
              << "rep " << rep << " band " << b << " node " << i << "," << j << " value " << x << " levels " << lv[b]
              << "," << lv[b + 1];
          ++checked;
        }
      }
  }
  EXPECT_GT(checked, 3000);
}

}  // namespace
