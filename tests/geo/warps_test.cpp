// The non-linear warps: the three-rectangle warp's continuity across the
// trapezoid borders and its fixed envelope border, the node matrix's check
// codes, regular nodes and node conversion, and the piecewise warp's build
// codes (arrays of exact size, so a read past the end shows under ASan) and
// its blending of value functions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "geo/warps.h"
#include "geom/print_helpers.h"

namespace {

const TFRect kE{0, 0, 100, 80}, kS{30, 20, 60, 50}, kD{40, 15, 75, 45};

TDPoint Warp(TN_RectsConvObj& w, TDPoint p) {
  TDPoint out{-1, -1};
  w.ConvPoint(p, 0, out);
  return out;
}

TEST(GeoRectsWarp, ContinuousAcrossDiagonalsAndSourceEdges) {
  TN_RectsConvObj w;
  w.Init(kE, kS, kD);
  // Points along the four diagonals S_xx - E_xx and the four edges of S.
  struct Seg { TDPoint a, b; };
  const Seg segs[] = {
      {{30, 20}, {0, 0}},   {{60, 20}, {100, 0}}, {{30, 50}, {0, 80}}, {{60, 50}, {100, 80}},
      {{30, 20}, {60, 20}}, {{60, 20}, {60, 50}}, {{60, 50}, {30, 50}}, {{30, 50}, {30, 20}},
  };
  const double h = 1e-9;
  for (const Seg& s : segs) {
    for (double t = 0.05; t < 1; t += 0.05) {
      const TDPoint p{s.a.X + (s.b.X - s.a.X) * t, s.a.Y + (s.b.Y - s.a.Y) * t};
      const TDPoint ref = Warp(w, p);
      for (TDPoint d : {TDPoint{h, 0}, TDPoint{-h, 0}, TDPoint{0, h}, TDPoint{0, -h}, TDPoint{h, -h}, TDPoint{-h, h}}) {
        const TDPoint q = Warp(w, {p.X + d.X, p.Y + d.Y});
        EXPECT_NEAR(q.X, ref.X, 1e-6) << p.X << "," << p.Y;
        EXPECT_NEAR(q.Y, ref.Y, 1e-6) << p.X << "," << p.Y;
      }
    }
  }
  // S's corners go onto D's, the diagonals onto D's diagonals.
  EXPECT_EQ(Warp(w, {30, 20}), (TDPoint{40, 15}));
  EXPECT_EQ(Warp(w, {60, 50}), (TDPoint{75, 45}));
  const TDPoint onDiag = Warp(w, {80, 10});  // halfway along S_TR - E_TR
  EXPECT_NEAR(onDiag.X, 87.5, 1e-9);
  EXPECT_NEAR(onDiag.Y, 7.5, 1e-9);
}

TEST(GeoRectsWarp, IdentityOnTheEnvelopeBorderOutsideAndWhenSourceIsDestination) {
  TN_RectsConvObj w;
  w.Init(kE, kS, kD);
  for (TDPoint p : {TDPoint{0, 40}, TDPoint{100, 40}, TDPoint{50, 0}, TDPoint{50, 80}, TDPoint{-5, 40},
                    TDPoint{50, 1e6}, TDPoint{0, 0}, TDPoint{100, 80}})
    EXPECT_EQ(Warp(w, p), p);
  // Just inside the border the warp moves points by little.
  const TDPoint in = Warp(w, {1e-7, 40});
  EXPECT_NEAR(in.X, 1e-7, 1e-6);
  EXPECT_NEAR(in.Y, 40, 1e-5);
  TN_RectsConvObj same;
  same.Init(kE, kS, kS);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> ux(-10, 110), uy(-10, 90);
  for (int k = 0; k < 2000; ++k) {
    const TDPoint p{ux(rng), uy(rng)};
    const TDPoint q = Warp(same, p);
    EXPECT_NEAR(q.X, p.X, 1e-9);
    EXPECT_NEAR(q.Y, p.Y, 1e-9);
  }
}

TEST(GeoMatrWarp, CheckCodesInTheirOrder) {
  std::vector<TFPoint> nodes(6);
  TN_MatrConvObj m;
  m.Init(3, 2, kE, nodes.data());
  m.SetRegularNodes();
  std::vector<TFPoint> flat = nodes;
  flat[4].Y = flat[1].Y;  // second row, column 1: same Y as the first row
  std::vector<TFPoint> crossed = nodes;
  crossed[1].X = crossed[2].X;
  struct Case { const char* what; int32_t nx, ny; TFRect env; TFPoint* nodes; bool check; int32_t want; };
  const TFRect notSet{N_NotAFloat, 0, 0, 0};
  const Case cases[] = {
      {"env not set (before the count)", 1, 1, notSet, nullptr, true, 1},
      {"zero width", 3, 2, {10, 0, 10, 80}, nodes.data(), true, 2},
      {"negative height", 3, 2, {0, 80, 100, 0}, nodes.data(), true, 2},
      {"one column", 1, 5, kE, nodes.data(), true, 3},
      {"one row", 5, 1, kE, nullptr, false, 3},
      {"counts only", 3, 2, kE, nullptr, false, 0},
      {"no nodes", 3, 2, kE, nullptr, true, 4},
      {"rows of same Y", 3, 2, kE, flat.data(), true, 5},
      {"columns of same X", 3, 2, kE, crossed.data(), true, 5},
      {"regular", 3, 2, kE, nodes.data(), true, 0},
  };
  for (const Case& c : cases) {
    TN_MatrConvObj o;
    o.MNX = c.nx, o.MNY = c.ny, o.MEnvRect = c.env, o.MPNodes = c.nodes;
    EXPECT_EQ(o.Check(c.check), c.want) << c.what;
  }
  // Init checks the nodes only when given.
  TN_MatrConvObj o;
  EXPECT_EQ(o.Init(3, 2, kE, nullptr), 0);
  EXPECT_EQ(o.Init(3, 2, kE, flat.data()), 5);
  EXPECT_EQ(o.Init(1, 5, kE, nullptr), 3);
  EXPECT_EQ(TN_MatrConvObj().Check(false), 1);  // a new object has no envelope
}

TEST(GeoMatrWarp, RegularNodesAreTheIdentityInsideAndTheRightEdgeStays) {
  const TFRect env{-1234.5f, 300, 987.25f, 1500};
  std::vector<TFPoint> nodes(7 * 5);
  TN_MatrConvObj m;
  ASSERT_EQ(m.Init(7, 5, env, nullptr), 0);
  m.MPNodes = nodes.data();
  m.SetRegularNodes();
  EXPECT_EQ(m.Check(true), 0);
  EXPECT_EQ(nodes[0], (TFPoint{env.Left, env.Top}));
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> ux(env.Left, env.Right), uy(env.Top, env.Bottom);
  for (int k = 0; k < 1000; ++k) {
    const TDPoint p{ux(rng), uy(rng)};
    TDPoint q;
    m.ConvPoint(p, 0, q);
    EXPECT_NEAR(q.X, p.X, 2e-4);  // single rounding of the nodes
    EXPECT_NEAR(q.Y, p.Y, 2e-4);
  }
  // Warp the nodes; the Right edge (j = MNX - 1) and the outside stay put.
  TN_RectsConvObj r;
  r.Init(env, N_ZoomFRect(env, {0.5, 0.5}, 0.5), N_ZoomFRect(env, {0.3, 0.6}, 0.4));
  m.ConvNodes(r.ConvFunc());
  for (TDPoint p : {TDPoint{env.Right, 700}, TDPoint{0, env.Bottom}, TDPoint{env.Left - 1, 700}, TDPoint{1e30, 1e30}}) {
    TDPoint q{-7, -7};
    m.ConvPoint(p, 0, q);
    EXPECT_EQ(q, p);
  }
  TDPoint mid;
  m.ConvPoint({-100, 900}, 0, mid);
  EXPECT_NE(mid, (TDPoint{-100, 900}));
}

TEST(GeoMatrWarp, ConvNodesPassesEachNodeAsDoubles) {
  std::vector<TFPoint> nodes(3 * 3);
  TN_MatrConvObj m;
  m.Init(3, 3, {0, 0, 10, 10}, nodes.data());
  m.SetRegularNodes();
  struct Shift {
    int calls = 0;
    void Conv(const TDPoint& i, int32_t mode, TDPoint& o) {
      ++calls;
      EXPECT_EQ(mode, 0);
      o = {i.X * 2 + 0.25, i.Y - 1};
    }
  } s;
  m.ConvNodes(TN_DPConvFunc::Of<Shift, &Shift::Conv>(&s));
  EXPECT_EQ(s.calls, 9);
  EXPECT_EQ(nodes[4], (TFPoint{10.25f, 4}));
  EXPECT_EQ(nodes[8], (TFPoint{20.25f, 9}));
}

// ---- piecewise warp ----

struct Params {
  std::unique_ptr<double[]> p;
  int32_t n;
  explicit Params(const std::vector<double>& v) : p(new double[v.size()]), n(int32_t(v.size())) {
    std::copy(v.begin(), v.end(), p.get());
  }
};

// Code, v, two unused, segments B0 0 / B1 10 with functions 0 -> 1, end
// marker, function 0: y = x; function 1: y = x + 50 (both 0..100), end marker.
std::vector<double> BlendParams(double Code = 6000, double V = 0) {
  return {Code, V, 0, 0,
          0, 100, 10, 101, N_PWEndMarker, 0,
          2, 5000, 0, 0, 0, 0, 100, 100, 2, 5000, N_PWEndMarker, 0,
          0, 5000, 0, 0, 0, 50, 100, 150, 0, 5000, N_PWEndMarker, 0,
          N_PWEndMarker, 0};
}

TEST(GeoPWIWarp, SingleSegmentBlendsTheTwoFunctionsLinearly) {
  Params a(BlendParams());
  TN_XYPWIConvObj w;
  ASSERT_EQ(w.Init(a.p.get(), a.n), 0);
  EXPECT_EQ(w.XYNumSegms, 1);
  EXPECT_EQ(w.XYNumFuncs, 2);
  EXPECT_EQ(a.p[22], 2);  // the open function table was counted in place
  struct Case { double arg, val, want; };
  for (Case c : {Case{-3, 20, 20}, Case{0, 20, 20}, Case{2.5, 20, 32.5}, Case{5, 20, 45}, Case{10, 20, 70},
                 Case{12, 20, 70}, Case{5, 200, 125}}) {
    TDPoint out;
    w.ConvPoint({c.arg, c.val}, 0, out);
    EXPECT_EQ(out.X, c.arg);
    EXPECT_NEAR(out.Y, c.want, 1e-12) << c.arg << " " << c.val;
  }
  // Argument mode 1: Y is the argument, X the value.
  Params b(BlendParams(6001));
  TN_XYPWIConvObj wy;
  ASSERT_EQ(wy.Init(b.p.get(), b.n), 0);
  TDPoint out;
  wy.ConvPoint({20, 5}, 0, out);
  EXPECT_EQ(out, (TDPoint{45, 5}));
}

TEST(GeoPWIWarp, WeightPairsAndTheNormalisedFrame) {
  // One segment 0..10 with the weight 0.8 at 5; two segments sharing function 1.
  std::vector<double> v{6010, 0, 0, 0,
                        0, 0, 200, 0, 0, 200,  // frame: the square 200 onto 100
                        0, 100, 2.5, 0.8, 5, 101, 10, 100, N_PWEndMarker, 0,
                        2, 5000, 0, 0, 0, 0, 100, 100, 2, 5000, N_PWEndMarker, 0,
                        2, 5000, 0, 0, 0, 50, 100, 150, 2, 5000, N_PWEndMarker, 0,
                        N_PWEndMarker, 0};
  Params a(v);
  TN_XYPWIConvObj w;
  ASSERT_EQ(w.Init(a.p.get(), a.n), 0);
  EXPECT_EQ(w.XYNumSegms, 2);
  EXPECT_EQ(w.XYAffMode, 1);
  // X = 5 is argument 2.5 in the frame: weight 0.8; value 40 is 20 there.
  TDPoint out;
  w.ConvPoint({5, 40}, 0, out);
  EXPECT_NEAR(out.X, 5, 1e-12);
  EXPECT_NEAR(out.Y, 2 * (0.2 * 20 + 0.8 * 70), 1e-9);
  // Second segment back from function 1 to function 0; past it function 0.
  w.ConvPoint({15, 40}, 0, out);
  EXPECT_NEAR(out.Y, 2 * (0.5 * 70 + 0.5 * 20), 1e-9);
  w.ConvPoint({30, 40}, 0, out);
  EXPECT_NEAR(out.Y, 40, 1e-9);
}

TEST(GeoPWIWarp, BuildCodes) {
  auto with = [](std::vector<double> v, size_t i, double x) { v[i] = x; return v; };
  std::vector<double> badTable = BlendParams();
  badTable[23] = 6000;  // function table 1's mode
  std::vector<double> badTable1 = BlendParams();
  badTable1[33] = 1;    // function table 1's end marker
  struct Case { const char* what; std::vector<double> v; int32_t want; };
  const Case cases[] = {
      {"built", BlendParams(), 0},
      {"code 5000", BlendParams(5000), 1},
      {"code 16002 (thousands digit 6)", BlendParams(16002), 0},
      {"no start function", with(BlendParams(), 5, 99), 2},
      {"weight above 1", {6000, 0, 0, 0, 0, 100, 3, 1.5, 10, 101, N_PWEndMarker, 0}, 4},
      {"weight below 0", {6000, 0, 0, 0, 0, 100, 3, -0.1, 10, 101, N_PWEndMarker, 0}, 4},
      {"end function 2 of 2", with(BlendParams(), 7, 102), 5},
      {"start function too big", with(BlendParams(), 5, 1e300), 5},
      {"table 0 unreadable", with(BlendParams(), 11, 7000), 10},
      {"table 1 mode", badTable, 11},
      {"table 1 end marker", badTable1, 11},
      {"no segment", {6000, 0, 0, 0, 0, 100, N_PWEndMarker, 0, N_PWEndMarker, 0}, 3},
  };
  for (const Case& c : cases) {
    Params a(c.v);
    TN_XYPWIConvObj w;
    EXPECT_EQ(w.Init(a.p.get(), a.n), c.want) << c.what;
  }
  // Every prefix of a valid array is cut short: 3, or 10 + k inside table k.
  const auto full = BlendParams();
  for (size_t n = 0; n < full.size(); ++n) {
    Params a(std::vector<double>(full.begin(), full.begin() + n));
    TN_XYPWIConvObj w;
    const int32_t code = w.Init(a.p.get(), a.n);
    // A table needs two doubles before it is read as one.
    if (n >= 12 && n <= 21)
      EXPECT_EQ(code, 10) << n;
    else if (n >= 24 && n <= 33)
      EXPECT_EQ(code, 11) << n;
    else
      EXPECT_EQ(code, 3) << n;
  }
  Params fr({6010, 0, 0, 0, 0, 0});
  TN_XYPWIConvObj w;
  EXPECT_EQ(w.Init(fr.p.get(), fr.n), 3);  // the frame's points cut short
}

}  // namespace
