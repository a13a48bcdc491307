// The thinning by deviation (N_ThinLineByDeviation) against GEOS's
// Douglas-Peucker simplifier (GEOSSimplify) by line size, 10^3 to 10^6
// points, on a near-straight line (one run from end to end) and a wiggly
// one (short runs): both sides timed in turn by the thread's CPU clock in
// each iteration; the counter "ratio" (ours / GEOS) of five repetitions is
// reported with its min, median and max.
#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <random>
#include <vector>

#include "../smoke_mode.h"
#include "geo/line_edits.h"

namespace {

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// Kind 0: near-straight (noise 0.05 against a tolerance of 0.2); kind 1:
// wiggly (a sine of period 16 points with noise, tolerance 0.8).
TN_DPArray MakeLine(int Kind, int32_t N, double& T) {
  std::mt19937 rng(uint32_t(N + Kind));
  std::uniform_real_distribution<double> U(0, 1);
  TN_DPArray p(N);
  for (int32_t i = 0; i < N; ++i) {
    if (Kind == 0)
      p[i] = {i * 0.7, 0.3 * i + 0.05 * (U(rng) - 0.5)};
    else
      p[i] = {double(i), 5 * std::sin(i * 0.4) + U(rng)};
  }
  T = Kind == 0 ? 0.2 : 0.8;
  return p;
}

void BM_ThinLine(benchmark::State& st) {
  const int Kind = int(st.range(0));
  const int32_t N = int32_t(st.range(1));
  double T;
  const TN_DPArray line = MakeLine(Kind, N, T);
  GEOSContextHandle_t h = GEOS_init_r();
  GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, unsigned(N), 2);
  for (int32_t i = 0; i < N; ++i) GEOSCoordSeq_setXY_r(h, cs, unsigned(i), line[i].X, line[i].Y);
  GEOSGeometry* g = GEOSGeom_createLineString_r(h, cs);
  TN_DPArray res;
  int64_t ours = 0, theirs = 0;
  double a = 0, b = 0;
  for (auto _ : st) {
    const double t0 = CpuSeconds();
    ours += N - N_ThinLineByDeviation(line, res, T);
    const double t1 = CpuSeconds();
    GEOSGeometry* s = GEOSSimplify_r(h, g, T);
    theirs += GEOSGetNumCoordinates_r(h, s);
    GEOSGeom_destroy_r(h, s);
    const double t2 = CpuSeconds();
    a += t1 - t0;
    b += t2 - t1;
  }
  benchmark::DoNotOptimize(ours + theirs);
  st.counters["ours_ms"] = 1000 * a / double(st.iterations());
  st.counters["geos_ms"] = 1000 * b / double(st.iterations());
  st.counters["ratio"] = b > 0 ? a / b : 0;
  st.counters["kept"] = double(ours) / double(st.iterations());
  st.counters["geos_kept"] = double(theirs) / double(st.iterations());
  st.SetLabel(Kind == 0 ? "near-straight" : "wiggly");
  GEOSGeom_destroy_r(h, g);
  GEOS_finish_r(h);
}
BENCHMARK(BM_ThinLine)
    ->ArgsProduct({{0, 1}, {1000, 10000, 100000, 1000000}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(p3bench::MinTime(0.5))
    ->Repetitions(p3bench::SmokeMode() ? 1 : 5)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

}  // namespace
