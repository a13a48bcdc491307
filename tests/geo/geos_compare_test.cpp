// The ring clipper and the point-in-ring test against GEOS on random
// star-shaped rings (fixed seed): clipped areas equal GEOSClipByRect's,
// every output point lies in the closed rectangle and every ring is closed;
// locations equal GEOSContains away from the ring.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "geo/clipping.h"
#include "geo/layer_init.h"
#include "geo/rings.h"

namespace {

using Pts = std::vector<TDPoint>;

// A simple closed ring, star-shaped about (CX, CY), running the way border
// positions grow (clockwise as seen with Y downward); angle gaps stay under
// 180 degrees.
Pts StarRing(std::mt19937& Rng, double CX, double CY, double R0, double R1, int K) {
  std::uniform_real_distribution<double> U(0, 1);
  Pts P;
  for (int i = 0; i < K; ++i) {
    const double a = 2 * std::numbers::pi * (i + 0.8 * U(Rng)) / K;
    const double r = R0 + (R1 - R0) * U(Rng);
    P.push_back({CX + r * std::cos(a), CY + r * std::sin(a)});
  }
  P.push_back(P.front());
  return P;
}

double SignedArea(const TDPoint* P, int32_t N) {
  double S = 0;
  for (int32_t i = 0; i + 1 < N; ++i) S += P[i].X * P[i + 1].Y - P[i + 1].X * P[i].Y;
  return S / 2;
}

struct Geos {
  GEOSContextHandle_t h = GEOS_init_r();
  ~Geos() { GEOS_finish_r(h); }
  GEOSGeometry* Polygon(const Pts& P) const {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, unsigned(P.size()), 2);
    for (unsigned i = 0; i < P.size(); ++i) GEOSCoordSeq_setXY_r(h, s, i, P[i].X, P[i].Y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
  }
  double Area(const GEOSGeometry* g) const {
    double a = 0;
    GEOSArea_r(h, g, &a);
    return a;
  }
};

// The envelope rounded outward to singles, so that no point of the ring
// falls outside it.
TFRect OuterEnvelope(const Pts& P) {
  double l = P[0].X, t = P[0].Y, r = l, b = t;
  for (const TDPoint& p : P) {
    l = std::min(l, p.X), r = std::max(r, p.X), t = std::min(t, p.Y), b = std::max(b, p.Y);
  }
  auto Down = [](double v) { float f = float(v); return f > v ? std::nextafter(f, -INFINITY) : f; };
  auto Up = [](double v) { float f = float(v); return f < v ? std::nextafter(f, INFINITY) : f; };
  return {Down(l), Down(t), Up(r), Up(b)};
}

TEST(GeoGeos, ClippedAreasMatchClipByRect) {
  N_InitGeoLayer();
  Geos g;
  std::mt19937 rng(46);
  std::uniform_real_distribution<double> U(0, 1);
  TN_IArray L(5);
  TN_ADPArray Rings(5);
  int compared = 0, nonEmpty = 0;
  for (int n = 0; n < 300; ++n) {
    Pts ring = StarRing(rng, 100 * U(rng), 100 * U(rng), 5 + 10 * U(rng), 20 + 40 * U(rng), 5 + int(rng() % 60));
    for (int sense = 0; sense < 2; ++sense) {
      if (sense) std::reverse(ring.begin(), ring.end());
      GEOSGeometry* poly = g.Polygon(ring);
      for (int k = 0; k < 4; ++k) {
        const float x = float(-20 + 140 * U(rng)), y = float(-20 + 140 * U(rng));
        const TFRect r{x, y, x + float(1 + 60 * U(rng)), y + float(1 + 60 * U(rng))};
        const int32_t nr = N_ClipDRingByRect(r, sense, ring.data(), int32_t(ring.size()), L, Rings);
        double ours = 0;
        for (int32_t i = 0; i < nr; ++i) {
          const TDPoint* p = Rings[i].data();
          const int32_t m = L[i];
          ASSERT_GE(m, 2);
          EXPECT_EQ(p[0], p[m - 1]) << "ring " << i << " not closed, case " << n;
          for (int32_t j = 0; j < m; ++j) ASSERT_EQ(N_DPointOutCode(p[j], r), 0) << "case " << n;
          ours += SignedArea(p, m);
        }
        GEOSGeometry* clip = GEOSClipByRect_r(g.h, poly, r.Left, r.Top, r.Right, r.Bottom);
        const double theirs = g.Area(clip);
        GEOSGeom_destroy_r(g.h, clip);
        // The rings run in the input's sense (the whole rectangle always
        // clockwise as seen); all of one sign, so the sum's size is the area.
        ours = std::abs(ours);
        const double rectArea = (double(r.Right) - r.Left) * (double(r.Bottom) - r.Top);
        EXPECT_NEAR(ours, theirs, 1e-9 * rectArea) << "case " << n << " sense " << sense << " rect " << k;
        ++compared;
        nonEmpty += theirs > 0;
      }
      GEOSGeom_destroy_r(g.h, poly);
    }
  }
  EXPECT_EQ(compared, 2400);
  EXPECT_GT(nonEmpty, 600);  // the cases exercise real clipping
}

TEST(GeoGeos, PointInRingMatchesContains) {
  Geos g;
  std::mt19937 rng(4646);
  std::uniform_real_distribution<double> U(0, 1);
  int compared = 0, inside = 0;
  for (int n = 0; n < 150; ++n) {
    const Pts ring = StarRing(rng, 50, 50, 2 + 20 * U(rng), 25 + 30 * U(rng), 3 + int(rng() % 200));
    const TFRect env = OuterEnvelope(ring);
    std::vector<TFPoint> fring;
    for (const TDPoint& p : ring) fring.push_back({float(p.X), float(p.Y)});
    const TFRect fenv = OuterEnvelope(Pts(ring));
    GEOSGeometry* poly = g.Polygon(ring);
    GEOSGeometry* fpoly = nullptr;
    {
      Pts fr;
      for (const TFPoint& p : fring) fr.push_back({p.X, p.Y});
      fpoly = g.Polygon(fr);
    }
    GEOSGeometry* boundary = GEOSBoundary_r(g.h, poly);
    GEOSGeometry* fboundary = GEOSBoundary_r(g.h, fpoly);
    const GEOSPreparedGeometry* pb = GEOSPrepare_r(g.h, boundary);
    const GEOSPreparedGeometry* pfb = GEOSPrepare_r(g.h, fboundary);
    const GEOSPreparedGeometry* pp = GEOSPrepare_r(g.h, poly);
    const GEOSPreparedGeometry* pfp = GEOSPrepare_r(g.h, fpoly);
    for (int k = 0; k < 60; ++k) {
      const TDPoint p{env.Left - 2 + (env.Right - env.Left + 4) * U(rng), env.Top - 2 + (env.Bottom - env.Top + 4) * U(rng)};
      GEOSGeometry* pt = GEOSGeom_createPointFromXY_r(g.h, p.X, p.Y);
      double dist = 0;
      GEOSPreparedDistance_r(g.h, pb, pt, &dist);
      if (dist > 1e-9) {
        const int32_t want = GEOSPreparedContains_r(g.h, pp, pt) == 1 ? 0 : 2;
        EXPECT_EQ(N_DPointInDRing(ring.data(), int32_t(ring.size()), env, p), want) << "case " << n << " point " << k;
        ++compared;
        inside += want == 0;
        double fd = 0;
        GEOSPreparedDistance_r(g.h, pfb, pt, &fd);
        if (fd > 1e-9) {
          const int32_t fwant = GEOSPreparedContains_r(g.h, pfp, pt) == 1 ? 0 : 2;
          EXPECT_EQ(N_DPointInFRing(fring.data(), int32_t(fring.size()), fenv, p), fwant);
        }
      }
      GEOSGeom_destroy_r(g.h, pt);
    }
    for (const GEOSPreparedGeometry* q : {pb, pfb, pp, pfp}) GEOSPreparedGeom_destroy_r(g.h, q);
    GEOSGeom_destroy_r(g.h, boundary);
    GEOSGeom_destroy_r(g.h, fboundary);
    GEOSGeom_destroy_r(g.h, poly);
    GEOSGeom_destroy_r(g.h, fpoly);
  }
  EXPECT_GT(compared, 8900);
  EXPECT_GT(inside, 2000);
}

}  // namespace
