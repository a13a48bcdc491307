// The crossing search against GEOS in one run: N_CheckSegmsCrossings with a
// grid of 400 cells along the longer side (grid built and searched, no
// text) against GEOSNode of the same linework (every ring one line string
// of a multi-line string). Argument 0: the countries-110m fixture imported
// as a lines layer; 1: the countries map of countries_map.h. Counters: the
// ratio, NumComparisons, the crossing pairs and GEOS's noded lines.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <string>
#include <vector>

#include "../bench_ratio.h"
#include "../smoke_mode.h"
#include "countries_map.h"
#include "geo/lines_layer.h"
#include "geo/map_import.h"
#include "geo/segment_grid.h"
#include "layer_bench.h"
#include "tree/record_object.h"

namespace {

// The lines to node: a double lines layer and its part 0 rings.
struct Linework {
  TN_UDBase* Root = nullptr;  // owns an imported layer
  TN_ULines* Lines = nullptr;
  std::vector<std::vector<TDPoint>> Rings;
  std::string Source;
};

void ReadRings(Linework& w) {
  TN_DPArray a;
  for (int32_t i = 0; i < w.Lines->WrkNumItems; ++i) {
    w.Lines->GetPartDCoords(i, 0, a);
    w.Rings.emplace_back(a.begin(), a.end());
  }
}

const Linework& TheLinework(int64_t which) {
  static Linework works[2];
  static bool made[2] = {false, false};
  Linework& w = works[which];
  if (made[which]) return w;
  made[which] = true;
  p3bench::InitMapLayers();
  if (which == 0) {
    K_RegisterUDRArrayClass();
    w.Root = new TN_UDBase;
    w.Root->RefCounter = 1;
    TN_MIFImportParams p;
    p.Kind = "LINES";
    p.Suffix = "World";
    p.FileName = std::string(P3_GEO_FIXTURES) + "/countries-110m.mif";
    p.DataRoot = w.Root;
    p.Params = "0 1";
    N_ImportMIF(p);
    TN_UDBase* objects = w.Root->DirChildByObjName("CObjects");
    w.Lines = objects ? dynamic_cast<TN_ULines*>(objects->DirChildByObjName("LWorld")) : nullptr;
    w.Source = "countries-110m";
    if (w.Lines) ReadRings(w);
  } else {
    if (p3bench::LoadRings(w.Rings, P3_GEO_BENCH_DATA)) {
      w.Source = "Natural Earth countries-10m";
    } else {
      p3bench::GenerateRings(w.Rings, 4261, 544862);
      w.Source = "generated rings";
    }
    w.Lines = TN_ULines::CreateOfType(1, "Countries");
    w.Lines->RefCounter = 1;
    TN_ULinesItem buf(1);
    for (const auto& r : w.Rings) {
      buf.Init();
      buf.AddPartDPoints(r.data(), int32_t(r.size()));
      w.Lines->PutItem(buf, -1);
    }
    w.Lines->CalcEnvRect();
  }
  return w;
}

void BM_CrossingsAgainstGEOSNode(benchmark::State& st) {
  const Linework& w = TheLinework(st.range(0));
  if (!w.Lines) {
    st.SkipWithError("the countries fixture did not import");
    return;
  }
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> parts;
  size_t points = 0;
  for (const auto& r : w.Rings) {
    if (r.size() < 2) continue;
    GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, unsigned(r.size()), 2);
    for (unsigned k = 0; k < r.size(); ++k) GEOSCoordSeq_setXY_r(h, cs, k, r[k].X, r[k].Y);
    parts.push_back(GEOSGeom_createLineString_r(h, cs));
    points += r.size();
  }
  GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, parts.data(), unsigned(parts.size()));
  int32_t pairs = 0, noded = 0;
  int64_t comparisons = 0;
  p3bench::AlternateRatio(
      st, "geos",
      [&] {
        auto s = N_CheckSegmsCrossings(*w.Lines, nullptr, 400, 0, nullptr, 0);
        pairs = s->NumCrossings;
        p3::TStringList stats;
        s->AddStatistics(stats, 0);
        comparisons = s->NumComparisons;
      },
      [&] {
        GEOSGeometry* n = GEOSNode_r(h, all);
        noded = n ? GEOSGetNumGeometries_r(h, n) : -1;
        if (n) GEOSGeom_destroy_r(h, n);
      });
  GEOSGeom_destroy_r(h, all);
  GEOS_finish_r(h);
  st.counters["NumComparisons"] = double(comparisons);
  st.counters["crossing_pairs"] = double(pairs);
  st.counters["geos_lines"] = double(noded);
  st.SetLabel(w.Source + ", " + std::to_string(w.Rings.size()) + " rings, " + std::to_string(points) + " points");
  if (noded < 0) st.SkipWithError("GEOSNode failed");
}
BENCHMARK(BM_CrossingsAgainstGEOSNode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));

}  // namespace
