// Ring clipping and point location against GEOS in one run: every ring of
// the countries map (Natural Earth countries-10m when bench/geo/
// make_countries.sh has made it, else generated rings of the same shape:
// 4,261 rings, 544,862 points) clipped against three viewports, rings whose
// envelope misses skipped on both sides, against GEOSClipByRect; and 10^5
// point-in-ring queries on a 10,000-vertex ring against GEOSPreparedContains.
#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "../bench_ratio.h"
#include "../smoke_mode.h"
#include "countries_map.h"
#include "geo/clipping.h"
#include "geo/layer_init.h"
#include "geo/rings.h"

namespace {

// P holds a closed ring, its first point repeated at the end. G is a plain pointer that Map frees,
// so a Ring can be moved into the vector without a double free.
struct Ring {
  std::vector<TDPoint> P;
  TFRect Env;
  int32_t Descending;  // the sense the clipper needs
  GEOSGeometry* G = nullptr;
};

struct Map {
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<Ring> Rings;
  size_t Points = 0;
  const char* Source = "";
  // The polygons go before the context, since destroying them still needs h.
  ~Map() {
    for (Ring& r : Rings) GEOSGeom_destroy_r(h, r.G);
    GEOS_finish_r(h);
  }
};

Map& TheMap() {
  static Map m;
  // The initializer of this static runs once, so both benchmarks share one filled map, whichever
  // runs first.
  static const bool made = [] {
    N_InitGeoLayer();
    std::vector<std::vector<TDPoint>> raw;
    if (p3bench::LoadRings(raw, P3_GEO_BENCH_DATA)) {
      m.Source = "Natural Earth countries-10m";
    } else {
      // LoadRings returns false only with raw still empty, so generated rings never mix with
      // loaded ones.
      p3bench::GenerateRings(raw, 4261, 544862);
      m.Source = "generated rings";
    }
    const size_t keep = size_t(p3bench::Amount(double(raw.size()), 200));
    for (size_t i = 0; i < raw.size() && i < keep; ++i) {
      Ring r;
      r.P = std::move(raw[i]);
      // Shoelace sum, twice the signed area; the repeated last point closes the final edge. For
      // (0,0), (1,0), (1,1), (0,0) the terms are 0, 1, 0, so s = 1, the ring is counterclockwise
      // with y up, and Descending is 0. A zero area gives 1.
      double s = 0;
      for (size_t k = 0; k + 1 < r.P.size(); ++k) s += r.P[k].X * r.P[k + 1].Y - r.P[k + 1].X * r.P[k].Y;
      r.Descending = s > 0 ? 0 : 1;
      r.Env = N_CalcDPointsEnvRect(r.P.data(), int32_t(r.P.size()));
      GEOSCoordSequence* cs = GEOSCoordSeq_create_r(m.h, unsigned(r.P.size()), 2);
      for (unsigned k = 0; k < r.P.size(); ++k) GEOSCoordSeq_setXY_r(m.h, cs, k, r.P[k].X, r.P[k].Y);
      // The ring takes over cs and the polygon takes over the ring, so only G has to be destroyed.
      r.G = GEOSGeom_createPolygon_r(m.h, GEOSGeom_createLinearRing_r(m.h, cs), nullptr, 0);
      m.Points += r.P.size();
      m.Rings.push_back(std::move(r));
    }
    return true;
  }();
  (void)made;
  return m;
}

// Top is the smaller y here. The comparisons are strict, so envelopes that only touch still go to
// the clipper: against the view 5..15 in x, a ring whose Right is 5 is kept, one ending at 4.9 is
// skipped.
bool Misses(const TFRect& E, const TFRect& V) {
  return E.Right < V.Left || E.Left > V.Right || E.Bottom < V.Top || E.Top > V.Bottom;
}

void BM_ClipCountries(benchmark::State& st) {
  Map& m = TheMap();
  const TFRect views[3] = {{-25, 34, 45, 72}, {-130, 20, -60, 55}, {5, 45, 15, 55}};
  // Both arrays are handed to every call of Ours, so their storage outlives a single ring.
  TN_IArray L(5);
  TN_ADPArray Out(5);
  int64_t ours = 0, theirs = 0;
  auto Ours = [&] {
    for (const TFRect& v : views)
      for (const Ring& r : m.Rings) {
        if (Misses(r.Env, v)) continue;
        ours += N_ClipDRingByRect(v, r.Descending, r.P.data(), int32_t(r.P.size()), L, Out);
      }
  };
  auto Theirs = [&] {
    for (const TFRect& v : views)
      for (const Ring& r : m.Rings) {
        if (Misses(r.Env, v)) continue;
        GEOSGeometry* c = GEOSClipByRect_r(m.h, r.G, v.Left, v.Top, v.Right, v.Bottom);
        theirs += GEOSGetNumGeometries_r(m.h, c);
        GEOSGeom_destroy_r(m.h, c);
      }
  };
  Ours();  // warm: the clippers' arrays reach their sizes once
  Theirs();
  p3bench::AlternateRatio(st, "geos", Ours, Theirs);
  // The sums only keep the calls from being optimized away; they are not compared.
  benchmark::DoNotOptimize(ours + theirs);
  st.SetLabel(std::string(m.Source) + ", " + std::to_string(m.Rings.size()) + " rings, " +
              std::to_string(m.Points) + " points");
}
BENCHMARK(BM_ClipCountries)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(50));

void BM_PointInRing(benchmark::State& st) {
  Map& m = TheMap();
  const int32_t nv = 10000;
  const size_t nq = size_t(p3bench::Amount(1e5, 1e3));
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> U(0, 1);
  std::vector<TDPoint> ring;
  for (int32_t k = 0; k < nv; ++k) {
    // The jitter stays below one step, so the angles strictly increase (vertex 0 lies below step
    // 0.9, vertex 1 at 1 or above) and the outline, with radii from 50 to 80, never crosses
    // itself.
    const double a = 2 * std::numbers::pi * (k + 0.9 * U(rng)) / nv, r = 50 + 30 * U(rng);
    ring.push_back({r * std::cos(a), r * std::sin(a)});
  }
  ring.push_back(ring.front());
  const TFRect env = N_CalcDPointsEnvRect(ring.data(), int32_t(ring.size()));
  GEOSCoordSequence* cs = GEOSCoordSeq_create_r(m.h, unsigned(ring.size()), 2);
  for (unsigned k = 0; k < ring.size(); ++k) GEOSCoordSeq_setXY_r(m.h, cs, k, ring[k].X, ring[k].Y);
  GEOSGeometry* poly = GEOSGeom_createPolygon_r(m.h, GEOSGeom_createLinearRing_r(m.h, cs), nullptr, 0);
  const GEOSPreparedGeometry* prep = GEOSPrepare_r(m.h, poly);
  std::vector<TDPoint> q(nq);
  std::vector<GEOSGeometry*> qg(nq);
  for (size_t i = 0; i < nq; ++i) {
    // The square reaches past the largest radius, 80, so the queries fall on both sides of the
    // outline.
    q[i] = {-90 + 180 * U(rng), -90 + 180 * U(rng)};
    qg[i] = GEOSGeom_createPointFromXY_r(m.h, q[i].X, q[i].Y);
  }
  int64_t in1 = 0, in2 = 0;
  p3bench::AlternateRatio(
      st, "geos",
      [&] {
        // A result of 0 is what counts as inside here.
        for (const TDPoint& p : q) in1 += N_DPointInDRing(ring.data(), int32_t(ring.size()), env, p) == 0;
      },
      [&] {
        for (GEOSGeometry* g : qg) in2 += GEOSPreparedContains_r(m.h, prep, g) == 1;
      });
  // Both totals run over all passes, so they match only if AlternateRatio calls the two sides
  // equally often.
  if (in1 != in2) st.SkipWithError("the two sides disagree on the points inside");
  for (GEOSGeometry* g : qg) GEOSGeom_destroy_r(m.h, g);
  // The prepared geometry refers to poly, so it must go first.
  GEOSPreparedGeom_destroy_r(m.h, prep);
  GEOSGeom_destroy_r(m.h, poly);
}
BENCHMARK(BM_PointInRing)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));

}  // namespace
