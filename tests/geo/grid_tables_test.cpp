// Grid interpolation modes at nodes, on planes and at the clamped border,
// the Catmull-Rom weights and spline lines, and the piecewise table reader
// and evaluator with their codes and assertions (arrays cut short are read
// from blocks of their exact size, so an over-read shows under ASan).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geo/grid_tables.h"
#include "geom/print_helpers.h"
#include "platform/exceptions.h"

namespace {

// A heap block of exactly the given doubles.
struct ExactDoubles {
  std::unique_ptr<double[]> p;
  int32_t n;
  explicit ExactDoubles(const std::vector<double>& v) : p(new double[v.size()]), n(int32_t(v.size())) {
    std::copy(v.begin(), v.end(), p.get());
  }
  double* begin() { return p.get(); }
  double* end() { return p.get() + n; }
};

std::string AssertionText(const std::function<void()>& f) {
  try {
    f();
  } catch (const p3::EAssertionFailed& e) {
    return e.Message();
  }
  return "no assertion";
}
bool HasText(const std::string& s, const char* t) { return s.find(t) != std::string::npos; }

TEST(GeoGridValueAt, NodesInEveryMode) {
  const int32_t NX = 5, NY = 4;
  std::vector<float> g(NX * NY);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-50, 50);
  for (float& v : g) v = u(rng);
  for (uint8_t mode = 0; mode <= 3; ++mode)
    for (int32_t j = 0; j < NY - 1; ++j)
      for (int32_t i = 0; i < NX - 1; ++i)
        EXPECT_NEAR(N_GridValueAt(g.data(), NX, NY, mode, i, j), g[j * NX + i], 1e-5)
            << "mode " << int(mode) << " node " << i << "," << j;
  EXPECT_EQ(N_GridValueAt(g.data(), NX, NY, 4, 1.5, 1.5), -1.2345678901234E17);
  EXPECT_EQ(N_GridValueAt(g.data(), NX, NY, 255, 0, 0), -1.2345678901234E17);
}

TEST(GeoGridValueAt, BicubicEqualsBilinearOnPlanesAlsoAtTheBorder) {
  struct Size { int32_t nx, ny; };
  std::mt19937 rng(5);
  for (Size s : {Size{2, 2}, Size{3, 2}, Size{2, 5}, Size{4, 4}, Size{7, 3}}) {
    std::vector<float> g(s.nx * s.ny);
    for (int32_t j = 0; j < s.ny; ++j)
      for (int32_t i = 0; i < s.nx; ++i) g[j * s.nx + i] = float(3.5 + 1.25 * i - 2.0 * j);
    std::uniform_real_distribution<double> ux(0, s.nx - 1), uy(0, s.ny - 1);
    for (int k = 0; k < 200; ++k) {
      const double x = ux(rng), y = uy(rng);
      const double bl = N_GridValueAt(g.data(), s.nx, s.ny, 1, x, y);
      EXPECT_NEAR(bl, 3.5 + 1.25 * x - 2.0 * y, 1e-5);
      EXPECT_NEAR(N_GridValueAt(g.data(), s.nx, s.ny, 3, x, y), bl, 1e-5) << s.nx << "x" << s.ny << " at " << x << "," << y;
      EXPECT_NEAR(N_GridValueAt(g.data(), s.nx, s.ny, 2, x, y), bl, 1e-5);  // planes: triangles too
    }
  }
}

TEST(GeoGridValueAt, TrianglesAndClampedPositions) {
  // 2 by 2: v(0,0) = 0, v(1,0) = 10, v(0,1) = 20, v(1,1) = 100 (not a plane).
  const float g[4] = {0, 10, 20, 100};
  // fx > fy: A = v(1,0) + (1 - fx)(v(0,0) - A) + fy (v(1,1) - A).
  EXPECT_NEAR(N_GridValueAt(g, 2, 2, 2, 0.75, 0.25), 10 + 0.25 * -10 + 0.25 * 90, 1e-12);
  // fx <= fy: B = v(0,1) + fx (v(1,1) - B) + (1 - fy)(v(0,0) - B).
  EXPECT_NEAR(N_GridValueAt(g, 2, 2, 2, 0.25, 0.75), 20 + 0.25 * 80 + 0.25 * -20, 1e-12);
  EXPECT_NEAR(N_GridValueAt(g, 2, 2, 1, 0.5, 0.5), 32.5, 1e-12);
  // X = NX - 1 and beyond: evaluated just inside the last cell.
  EXPECT_EQ(N_GridValueAt(g, 2, 2, 0, 1, 0), 0);  // the lower node of the last cell
  EXPECT_EQ(N_GridValueAt(g, 2, 2, 0, 9, 9), 0);
  EXPECT_NEAR(N_GridValueAt(g, 2, 2, 1, 1, 0), 10, 1e-12);
  EXPECT_NE(N_GridValueAt(g, 2, 2, 1, 1, 0), 10);  // not the node itself
  EXPECT_EQ(N_GridValueAt(g, 2, 2, 1, 5, 0), N_GridValueAt(g, 2, 2, 1, 1, 0));
  EXPECT_EQ(N_GridValueAt(g, 2, 2, 1, -3, -1), 0);
}

TEST(GeoCatmullRom, WeightsAtTheEndsAndTheirSum) {
  const auto w0 = N_CatmullRomWeights(0), w1 = N_CatmullRomWeights(1);
  EXPECT_EQ(w0, (std::array<double, 4>{0, 2, 0, 0}));
  EXPECT_EQ(w1, (std::array<double, 4>{0, 0, 2, 0}));
  for (double t : {0.1, 0.25, 0.5, 0.9}) {
    const auto w = N_CatmullRomWeights(t);
    EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 2, 1e-12);
  }
}

TEST(GeoSplineLine, PointCountsAndPositions) {
  TN_SplineLineParams on{1, 1};
  TN_DPArray two{{0, 0}, {8, 4}}, out;
  N_CalcSplineLine(on, two, out);
  ASSERT_EQ(out.Length(), 3);
  EXPECT_EQ(out[1], (TDPoint{4, 2}));
  on.SLPNumInserted = 3;
  N_CalcSplineLine(on, two, out);
  ASSERT_EQ(out.Length(), 5);
  EXPECT_NEAR(out[1].X, 8 * 0.203125, 1e-12);  // t = 0.25 crowds towards the end
  EXPECT_NEAR(out[1].Y, 4 * 0.203125, 1e-12);
  EXPECT_EQ(out[4], (TDPoint{8, 4}));

  // Unchanged: K = 0, smoothing off; 0 and 1 points.
  TN_DPArray line{{0, 0}, {1, 2}, {3, 1}, {4, 4}};
  for (TN_SplineLineParams p : {TN_SplineLineParams{1, 0}, TN_SplineLineParams{0, 5}}) {
    N_CalcSplineLine(p, line, out);
    ASSERT_EQ(out.Length(), line.Length());
    for (int32_t i = 0; i < line.Length(); ++i) EXPECT_EQ(out[i], line[i]);
  }
  N_CalcSplineLine(on, TN_DPArray{}, out);
  EXPECT_EQ(out.Length(), 0);
  N_CalcSplineLine(on, TN_DPArray{{2, 3}}, out);
  ASSERT_EQ(out.Length(), 1);
  EXPECT_EQ(out[0], (TDPoint{2, 3}));

  // Through every input point.
  on.SLPNumInserted = 2;
  N_CalcSplineLine(on, line, out);
  ASSERT_EQ(out.Length(), 10);
  for (int32_t i = 0; i < line.Length(); ++i) EXPECT_EQ(out[i * 3], line[i]);
}

TEST(GeoSplineLine, ClosedSquareIsSmoothAcrossItsClosingPoint) {
  TN_SplineLineParams p{1, 1};
  TN_DPArray sq{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, out;
  N_CalcSplineLine(p, sq, out);
  ASSERT_EQ(out.Length(), 9);
  EXPECT_EQ(out[8], out[0]);
  // By symmetry every inserted point bulges out of its edge by the same
  // amount; the first and last segments see the closing point.
  const double d = -out[1].Y;
  EXPECT_GT(d, 0);
  EXPECT_NEAR(out[1].X, 0.5, 1e-12);
  EXPECT_NEAR(out[3].X - 1, d, 1e-12);
  EXPECT_NEAR(out[5].Y - 1, d, 1e-12);
  EXPECT_NEAR(-out[7].X, d, 1e-12);
  EXPECT_NEAR(out[7].Y, 0.5, 1e-12);
  // The same points open (last point moved off the first): ends not bent alike.
  TN_DPArray open{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.001}};
  N_CalcSplineLine(p, open, out);
  EXPECT_GT(std::abs(-out[1].Y - d), 1e-3);
}

// A table of points in the layout of the reader: header, rows, trailer, marker.
std::vector<double> Table(double N, double M, double V, const std::vector<TDPoint>& pts) {
  std::vector<double> t{N, M, V, 0};
  for (TDPoint p : pts) t.insert(t.end(), {p.X, p.Y});
  t.insert(t.end(), {N, M, N_PWEndMarker, 0});
  return t;
}

TEST(GeoPWTable, ValuesByModeAndSegment) {
  struct Case { double mode, x, want; int32_t seg; };
  const Case cases[] = {
      {5000, 5, 5, 0},   {5000, -1, 0, -2}, {5000, 12, 10, -1}, {5000, 0, 0, -2}, {5000, 10, 10, -1},
      {5001, 12, 12, -1}, {5001, -1, -1, -2}, {5002, -1, -1, -2}, {5002, 12, 12, -1}, {5002, 3, 3, 0},
  };
  for (const Case& c : cases) {
    auto t = Table(2, c.mode, 0, {{0, 0}, {10, 10}});
    int32_t seg = 99;
    EXPECT_EQ(N_PWTableValue(t.data(), c.x, &seg), c.want) << c.mode << " at " << c.x;
    EXPECT_EQ(seg, c.seg);
  }
  // Binary search over a longer table.
  auto t = Table(4, 5000, 0, {{0, 0}, {1, 10}, {2, 0}, {4, 8}});
  int32_t seg = 0;
  EXPECT_EQ(N_PWTableValue(t.data(), 3, &seg), 4);
  EXPECT_EQ(seg, 2);
  EXPECT_EQ(N_PWTableValue(t.data(), 1, &seg), 10);
  EXPECT_EQ(seg, 1);
  // One point: its value everywhere.
  auto one = Table(1, 5001, 0, {{3, 7}});
  EXPECT_EQ(N_PWTableValue(one.data(), -100, &seg), 7);
  EXPECT_EQ(seg, -2);
}

TEST(GeoPWTable, RoundedCorners) {
  auto t = Table(3, 5010, 0.25, {{0, 0}, {1, 1}, {2, 0}});
  EXPECT_NEAR(N_PWTableValue(t.data(), 1, nullptr), 0.875, 1e-12);
  for (double x = 0; x <= 0.75; x += 0.125) EXPECT_NEAR(N_PWTableValue(t.data(), x), x, 1e-12);
  for (double x = 1.25; x <= 2; x += 0.125) EXPECT_NEAR(N_PWTableValue(t.data(), x), 2 - x, 1e-12);
  // The arc meets both lines: continuous at its ends, below the corner inside.
  for (double x : {0.75, 1.25}) {
    EXPECT_NEAR(N_PWTableValue(t.data(), x - 1e-9), N_PWTableValue(t.data(), x + 1e-9), 1e-8);
  }
  for (double x = 0.8; x < 1.25; x += 0.05) EXPECT_LT(N_PWTableValue(t.data(), x), x <= 1 ? x : 2 - x);
  // First and last nodes have no corner.
  EXPECT_NEAR(N_PWTableValue(t.data(), 0.1), 0.1, 1e-12);
}

TEST(GeoPWTable, EvaluatorAssertions) {
  auto ext = Table(2, 5003, 0, {{0, 0}, {10, 10}});
  EXPECT_TRUE(HasText(AssertionText([&] { N_PWTableValue(ext.data(), -1); }), "BadExtMode(Min)!"));
  EXPECT_TRUE(HasText(AssertionText([&] { N_PWTableValue(ext.data(), 11); }), "BadExtMode(Max)!"));
  EXPECT_EQ(N_PWTableValue(ext.data(), 5), 5);  // the extension mode only matters outside
  auto im = Table(2, 5020, 0, {{0, 0}, {10, 10}});
  EXPECT_TRUE(HasText(AssertionText([&] { N_PWTableValue(im.data(), 5); }), "IntMode not Implemented!"));
  EXPECT_EQ(N_PWTableValue(im.data(), 12), 10);  // checked only inside
  auto neg = Table(-2, 5000, 0, {{0, 0}, {10, 10}});
  EXPECT_TRUE(HasText(AssertionText([&] { N_PWTableValue(neg.data(), 5); }), "PPCoefs Error1!"));
  auto empty = Table(0, 5000, 0, {});
  EXPECT_TRUE(HasText(AssertionText([&] { N_PWTableValue(empty.data(), 5); }), "PPCoefs Error1!"));
  // An open table is counted on first use.
  auto open = Table(0, 5000, 0, {{0, 0}, {10, 10}});
  EXPECT_EQ(N_PWTableValue(open.data(), 4), 4);
  EXPECT_EQ(open[0], 2);
}

TEST(GeoPWTable, ReaderCountsOpenTablesAndStepsToTheNext) {
  auto a = Table(0, 5000, 0, {{0, 0}, {1, 1}, {2, 4}});
  auto b = Table(2, 5001, 0, {{0, 1}, {1, 2}});
  std::vector<double> both(a);
  both.insert(both.end(), b.begin(), b.end());
  ExactDoubles arr(both);
  double* p = arr.begin();
  EXPECT_EQ(N_ReadPWTable(p, arr.end()), 3);
  EXPECT_EQ(arr.begin()[0], 3);
  EXPECT_EQ(arr.begin()[4 + 2 * 3], 3);  // the trailer's first place
  EXPECT_EQ(p, arr.begin() + a.size());
  EXPECT_EQ(N_ReadPWTable(p, arr.end()), 2);
  EXPECT_EQ(p, arr.end());
  // Trailer directly after the header: an open table of 0 points.
  ExactDoubles zero(Table(0, 5000, 0, {}));
  p = zero.begin();
  EXPECT_EQ(N_ReadPWTable(p, zero.end()), 0);
  EXPECT_EQ(p, zero.end());
}

TEST(GeoPWTable, ReaderCodes) {
  struct Case { const char* what; std::vector<double> t; int32_t want; };
  auto openBadTrailer = Table(0, 5000, 0, {{0, 0}, {1, 1}});
  openBadTrailer[8] = 1;  // trailer unlike the header
  auto countedBadTrailer = Table(2, 5000, 0, {{0, 0}, {1, 1}});
  countedBadTrailer[9] = 5001;
  auto countedNoMarker = Table(2, 5000, 0, {{0, 0}, {1, 1}});
  countedNoMarker[10] = 1;
  std::vector<double> longOpen{0, 5000, 0, 0};
  for (int k = 0; k < 101; ++k) longOpen.insert(longOpen.end(), {double(k), 0.0});
  longOpen.insert(longOpen.end(), {0, 5000, N_PWEndMarker, 0});
  auto counted = Table(2, 5000, 0, {{0, 0}, {1, 1}});
  auto open = Table(0, 5000, 0, {{0, 0}, {1, 1}});
  const Case cases[] = {
      {"mode 6000", Table(2, 6000, 0, {{0, 0}, {1, 1}}), -1},
      {"open mode 6000", Table(0, 6000, 0, {{0, 0}, {1, 1}}), -1},
      {"negative count", Table(-3, 5000, 0, {{0, 0}, {1, 1}}), -1},
      {"counted trailer", countedBadTrailer, -1},
      {"open trailer", openBadTrailer, -2},
      {"open without marker in 101 pairs", longOpen, -3},
      {"counted without marker", countedNoMarker, -4},
      {"open cut short", std::vector<double>(open.begin(), open.end() - 1), -3},
      {"open cut at the marker", std::vector<double>(open.begin(), open.end() - 2), -3},
      {"counted cut short", std::vector<double>(counted.begin(), counted.end() - 1), -4},
      {"counted cut in the points", std::vector<double>(counted.begin(), counted.begin() + 6), -4},
      {"header only", {2}, -4},
      {"huge count", Table(1e12, 5000, 0, {{0, 0}}), -4},
  };
  for (const Case& c : cases) {
    ExactDoubles arr(c.t);
    double* p = arr.begin();
    EXPECT_EQ(N_ReadPWTable(p, arr.end()), c.want) << c.what;
  }
  double* none = nullptr;
  EXPECT_EQ(N_ReadPWTable(none, none), -4);
}

}  // namespace
