// Isoline tracing against a plain pass in one run: the isolines of 10
// levels of a 1000 x 1000 smooth field with peaks, traced into a lines
// layer (AddIsolines, one item a level), against a loop that only computes
// every crossing point of each level (no order, no lines). The ratio is
// the price of the tracing and of storing the lines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "../bench_ratio.h"
#include "../smoke_mode.h"
#include "layer_bench.h"
#include "geo/lines_layer.h"
#include "geo/value_matrices.h"

namespace {

std::vector<double> SmoothField(int32_t N) {
  std::vector<double> v(size_t(N) * size_t(N));
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> U(0, 1);
  struct Peak { double x, y, h, r; };
  std::vector<Peak> peaks(40);
  for (Peak& p : peaks) p = {U(rng) * N, U(rng) * N, U(rng) * 4 - 2, (0.02 + 0.08 * U(rng)) * N};
  for (int32_t j = 0; j < N; ++j)
    for (int32_t i = 0; i < N; ++i) {
      double s = std::sin(i * 0.013) + std::cos(j * 0.017);
      for (const Peak& p : peaks) {
        const double dx = (i - p.x) / p.r, dy = (j - p.y) / p.r;
        s += p.h * std::exp(-(dx * dx + dy * dy));
      }
      v[size_t(j) * size_t(N) + size_t(i)] = s;
    }
  return v;
}

// Every crossing point of level L, edge by edge.
size_t PlainCrossings(const float* v, int32_t N, double L, std::vector<TDPoint>& out) {
  out.clear();
  for (int32_t j = 0; j < N; ++j)
    for (int32_t i = 0; i < N; ++i) {
      const int32_t p = j * N + i;
      const double a = v[p];
      if (i + 1 < N) {
        const double b = v[p + 1];
        if ((a < L && L < b) || (a > L && L > b)) out.push_back({i + (L - a) / (b - a), double(j)});
      }
      if (j + 1 < N) {
        const double b = v[p + N];
        if ((a < L && L < b) || (a > L && L > b)) out.push_back({double(i), j + (L - a) / (b - a)});
      }
    }
  return out.size();
}

void BM_IsolinesTenLevels(benchmark::State& st) {
  p3bench::InitMapLayers();
  const int32_t N = int32_t(p3bench::Amount(1000, 100));
  const std::vector<double> field = SmoothField(N);
  TN_FVMatr m(field.data(), N, N);
  std::vector<TDPoint> plain;
  size_t plainPoints = 0;
  int32_t layerPoints = 0;
  p3bench::AlternateRatio(
      st, "plain",
      [&] {
        TN_ULines* lines = TN_ULines::CreateOfType(1, "IsoLines1");
        lines->RefCounter = 1;
        for (int k = 0; k < 10; ++k) m.AddIsolines(*lines, float(-2.25 + 0.5 * k));
        layerPoints = lines->NumElems();
        TN_UDBase::ReleaseRef(lines, nullptr);
      },
      [&] {
        plainPoints = 0;
        for (int k = 0; k < 10; ++k) plainPoints += PlainCrossings(m.VMElems.data(), N, -2.25 + 0.5 * k, plain);
        benchmark::DoNotOptimize(plain.data());
      });
  // The traced lines hold every crossing point once (closing points aside).
  size_t traced = 0;
  TN_VMLines lines;
  for (int k = 0; k < 10; ++k) {
    m.CollectIsolines(float(-2.25 + 0.5 * k), lines);
    for (int32_t q = 0; q < lines.NumParts(); ++q) {
      auto part = lines.Part(q);
      if (part.front() == N_VMNoLineBeg) continue;  // the placeholder of a level without line
      traced += part.size() - (part.front() == part.back() ? 1 : 0);
    }
  }
  st.counters["points"] = double(plainPoints);
  st.counters["layer_slots"] = double(layerPoints);
  if (traced != plainPoints) st.SkipWithError("the traced lines miss crossing points");
}
BENCHMARK(BM_IsolinesTenLevels)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));

}  // namespace
