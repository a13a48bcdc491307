// Point location among contours assembled by the contour builder, against
// GEOS in one run: 10^5 random points, each tested against every contour
// whose envelope holds it (the same envelope test, done once, for both
// sides), by N_DPointInContour and by GEOSPreparedContains on the same
// polygons (every even-level ring a shell with its direct inner rings as
// holes; contours that GEOS finds invalid, such as the few self-crossing
// rings of the 110m map, are left out on both sides). Measuring run: the countries map of countries_map.h, one contour a
// ring; smoke pass: the 110m fixture made a coverage, one contour a country.
#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <random>
#include <string>
#include <vector>

#include "../bench_ratio.h"
#include "../smoke_mode.h"
#include "countries_map.h"
#include "layer_bench.h"
#include "geo/contour_builder.h"
#include "geo/contours_layer.h"
#include "geo/lines_layer.h"
#include "geo/map_import.h"
#include "geo/repeated_fragments.h"
#include "tree/record_object.h"

namespace {

// A data-tree object released at the end of its scope.
template <class T>
struct Held {
  T* p;
  explicit Held(T* q) : p(q) { p->RefCounter = 1; }
  ~Held() { TN_UDBase::ReleaseRef(p, nullptr); }
  T* operator->() const { return p; }
  T& operator*() const { return *p; }
};

// The coverage of the 110m fixture: its country rings imported as lines
// with the country code in dimension 0, repeated fragments removed, in
// double coordinates.
void FixtureCoverage(TN_ULines& Cov) {
  K_RegisterUDRArrayClass();
  Held<TN_UDBase> root(new TN_UDBase);
  TN_MIFImportParams p;
  p.Kind = "LINES";
  p.Suffix = "World";
  p.FileName = std::string(P3_GEO_FIXTURES) + "/countries-110m.mif";
  p.DataRoot = root.p;
  p.Params = "0 1";
  N_ImportMIF(p);
  TN_UDBase* objects = root->DirChildByObjName("CObjects");
  auto* lines = objects ? dynamic_cast<TN_ULines*>(objects->DirChildByObjName("LWorld")) : nullptr;
  if (!lines) return;
  Held<TN_ULines> single(new TN_ULines);
  N_RemoveSameFragments(*lines, *single, nullptr, 0);
  Cov.WLCType = 1;  // the builder takes doubles
  Cov.CopyContent(single.p);
}

// Every ring of the countries map a closed line coded (outside 0, ring + 1).
void RingsCoverage(TN_ULines& Cov, const char*& Source) {
  std::vector<std::vector<TDPoint>> raw;
  if (p3bench::LoadRings(raw, P3_GEO_BENCH_DATA)) {
    Source = "Natural Earth countries-10m";
  } else {
    p3bench::GenerateRings(raw, 4261, 544862);
    Source = "generated rings";
  }
  Cov.WLCType = 1;
  Cov.InitItems(int32_t(raw.size()), 0);
  TN_ULinesItem buf(1);
  for (size_t k = 0; k < raw.size(); ++k) {
    buf.Init();
    buf.AddPartDPoints(raw[k].data(), int32_t(raw[k].size()));
    Cov.SetItemDimCodes(Cov.PutItem(buf, -1), 0, 0, int32_t(k) + 1);
  }
}

struct Located {
  GEOSContextHandle_t h = GEOS_init_r();
  Held<TN_ULines> Lines{new TN_ULines};
  Held<TN_UContours> Conts{new TN_UContours};
  std::vector<GEOSGeometry*> Polys;
  std::vector<const GEOSPreparedGeometry*> Prepared;
  std::vector<bool> Valid;  // GEOS answers for valid polygons only
  int32_t NumInvalid = 0;
  const char* Source = "";
  ~Located() {
    for (const GEOSPreparedGeometry* g : Prepared) GEOSPreparedGeom_destroy_r(h, g);
    for (GEOSGeometry* g : Polys) GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
  }

  GEOSGeometry* LinearRing(const TN_DPArray& P) {
    GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, unsigned(P.Length()), 2);
    for (int32_t k = 0; k < P.Length(); ++k) GEOSCoordSeq_setXY_r(h, cs, unsigned(k), P[k].X, P[k].Y);
    return GEOSGeom_createLinearRing_r(h, cs);
  }

  // Contour c as a GEOS multipolygon: the rings come depth first, so a
  // hole belongs to the last shell before it.
  GEOSGeometry* Polygon(int32_t c) {
    int32_t first, count;
    Conts->GetItemInds(c, first, count);
    std::vector<GEOSGeometry*> polys;
    GEOSGeometry* shell = nullptr;
    std::vector<GEOSGeometry*> holes;
    auto close = [&] {
      if (shell) polys.push_back(GEOSGeom_createPolygon_r(h, shell, holes.data(), unsigned(holes.size())));
      shell = nullptr;
      holes.clear();
    };
    for (int32_t r = first; r < first + count; ++r) {
      GEOSGeometry* ring = LinearRing(Conts->CRings[r].RDCoords);
      if ((Conts->CRings[r].RFlags & 1) == 0) {
        close();
        shell = ring;
      } else {
        holes.push_back(ring);
      }
    }
    close();
    return GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polys.data(), unsigned(polys.size()));
  }
};

Located& TheContours() {
  static Located m;
  static const bool made = [] {
    p3bench::InitMapLayers();
    if (p3bench::SmokeMode()) {
      FixtureCoverage(*m.Lines);
      m.Source = "countries-110m coverage";
    } else {
      RingsCoverage(*m.Lines, m.Source);
    }
    N_LinesToContours(0, 0, *m.Lines, *m.Conts);
    m.Conts->SetLinesLayer(m.Lines.p);
    m.Conts->BuildRingsCoords();
    for (int32_t c = 0; c < m.Conts->WrkNumItems; ++c) {
      m.Polys.push_back(m.Polygon(c));
      m.Prepared.push_back(GEOSPrepare_r(m.h, m.Polys.back()));
      m.Valid.push_back(GEOSisValid_r(m.h, m.Polys.back()) == 1);
      m.NumInvalid += m.Valid.back() ? 0 : 1;
    }
    return true;
  }();
  (void)made;
  return m;
}

void BM_PointInContours(benchmark::State& st) {
  Located& m = TheContours();
  const TFRect env = m.Conts->WEnvRect;
  const size_t nq = size_t(p3bench::Amount(1e5, 1e3));
  std::mt19937 rng(128);
  std::uniform_real_distribution<double> U(0, 1);
  // (point, contour) pairs that pass the envelope test
  struct Pair {
    TDPoint p;
    GEOSGeometry* g;
    int32_t c;
  };
  std::vector<Pair> pairs;
  std::vector<GEOSGeometry*> points;
  for (size_t i = 0; i < nq; ++i) {
    const TDPoint p{env.Left + (env.Right - env.Left) * U(rng), env.Top + (env.Bottom - env.Top) * U(rng)};
    points.push_back(GEOSGeom_createPointFromXY_r(m.h, p.X, p.Y));
    for (int32_t c = 0; c < m.Conts->WrkNumItems; ++c) {
      if (!m.Valid[size_t(c)]) continue;
      const TFRect& e = m.Conts->CItems[c].EnvRect;
      if (p.X >= e.Left && p.X <= e.Right && p.Y >= e.Top && p.Y <= e.Bottom) pairs.push_back({p, points.back(), c});
    }
  }
  int64_t in1 = 0, in2 = 0;
  auto ours = [&] {
    TN_ContourHit hit;
    for (const Pair& q : pairs) in1 += N_DPointInContour(*m.Conts, q.c, q.p, hit) == 0;
  };
  auto theirs = [&] {
    for (const Pair& q : pairs) in2 += GEOSPreparedContains_r(m.h, m.Prepared[size_t(q.c)], q.g) == 1;
  };
  ours();  // warm: GEOS builds its prepared indexes at the first query
  theirs();
  if (in1 != in2) st.SkipWithError("the two sides disagree on the points inside");
  p3bench::AlternateRatio(st, "geos", ours, theirs);
  for (GEOSGeometry* g : points) GEOSGeom_destroy_r(m.h, g);
  st.counters["pairs"] = double(pairs.size());
  st.SetLabel(std::string(m.Source) + ", " + std::to_string(m.Conts->WrkNumItems) + " contours, " +
              std::to_string(m.Conts->WrkNumRings()) + " rings, " + std::to_string(m.NumInvalid) +
              " self-crossing left out");
}
BENCHMARK(BM_PointInContours)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));

}  // namespace
