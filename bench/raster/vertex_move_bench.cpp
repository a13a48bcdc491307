// Ending a vertex move of the vertex editing action against a plain loop,
// in one run: on a double lines layer of N vertices (lines of 100 points,
// three of them meeting at one node) the references of every vertex at the
// node are gathered over all vertices and the node written through them
// (N_MoveLayerVertex, what the action does when the move ends), against a
// loop that finds and replaces the same point in a std::vector of double
// points. CPU time ratio; min, median and max over five repetitions; sizes
// 10,000 to 1,000,000 vertices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "../bench_ratio.h"
#include "../geo/layer_bench.h"
#include "../smoke_mode.h"
#include "geo/lines_layer.h"
#include "raster/line_edit_actions.h"

namespace {

constexpr int32_t kPerLine = 100;
const TDPoint kNode{500.5, 500.5};

void BM_EndVertexMove(benchmark::State& st) {
  p3bench::InitMapLayers();
  const int32_t n = int32_t(st.range(0)), lines = n / kPerLine;
  TN_ULines* L = TN_ULines::CreateOfType(1, "Lines");
  L->RefCounter = 1;
  std::vector<TDPoint> flat;
  flat.reserve(size_t(n));
  TN_ULinesItem buf(1);
  std::vector<TDPoint> p(kPerLine);
  for (int32_t k = 0; k < lines; ++k) {
    for (int32_t i = 0; i < kPerLine; ++i) p[size_t(i)] = {double(k % 1000) + i * 0.01, double(k / 1000) + i * 0.003};
    // Lines 0, 1 and 2 meet at the node: the end of 0, the start of 1, an inner vertex of 2.
    if (k == 0) p.back() = kNode;
    if (k == 1) p.front() = kNode;
    if (k == 2) p[kPerLine / 2] = kNode;
    buf.Init();
    buf.AddPartDPoints(p.data(), kPerLine);
    L->PutItem(buf, -1);
    flat.insert(flat.end(), p.begin(), p.end());
  }
  L->CalcEnvRect();
  L->TrimArrays();
  TDPoint at = kNode, vat = kNode;
  int32_t moved = 0;
  p3bench::AlternateRatioCpu(
      st, "loop",
      [&] {
        const TDPoint to{at.X + 1, at.Y};
        moved = N_MoveLayerVertex(*L, at, to, false);
        at = to;
        benchmark::DoNotOptimize(moved);
      },
      [&] {
        const TDPoint to{vat.X + 1, vat.Y};
        int32_t c = 0;
        for (TDPoint& q : flat)
          if (q.X == vat.X && q.Y == vat.Y) {
            q = to;
            ++c;
          }
        vat = to;
        benchmark::DoNotOptimize(c);
      },
      false);
  if (moved != 3) st.SkipWithError("the node was not found three times");
  st.counters["vertices"] = double(n);
  TN_UDBase::ReleaseRef(L);
}

BENCHMARK(BM_EndVertexMove)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(p3bench::MinTime(0.3))
    ->Repetitions(p3bench::SmokeMode() ? 1 : 5)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

}  // namespace
