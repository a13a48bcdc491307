// The benchmarks' smoke mode: scripts/bench_smoke runs every benchmark
// once, at its smallest arguments, with P3_BENCH_SMOKE=1 in the
// environment, so that CI sees a benchmark that aborts or reports an error
// within seconds. Benchmarks that fix their own iteration count or minimum
// time, or whose one iteration is long, take their figures through here.
#pragma once
#include <cstdint>
#include <cstdlib>

namespace p3bench {

inline bool SmokeMode() {
  static const bool on = [] {
    const char* s = std::getenv("P3_BENCH_SMOKE");
    return s && *s && *s != '0';
  }();
  return on;
}

// ->Iterations(Iterations(n)): one iteration in the smoke pass.
inline int64_t Iterations(int64_t n) { return SmokeMode() ? 1 : n; }

// ->MinTime(MinTime(s)): a single iteration in the smoke pass.
inline double MinTime(double seconds) { return SmokeMode() ? 1e-9 : seconds; }

// An amount of work: `full` in a measuring run, `smoke` in the smoke pass.
inline double Amount(double full, double smoke) { return SmokeMode() ? smoke : full; }

}  // namespace p3bench
