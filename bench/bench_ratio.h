// The ratio measure of the benchmarks: our side and the peer's measured in
// turn in one loop, so that the load of a shared machine weighs on both
// alike. Header only; benchmark files include it as "../bench_ratio.h".
#pragma once
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace p3bench {

// Runs ours then peer each iteration; counters "ours_ms", "<peer>_ms" (the
// mean milliseconds of each side) and "ratio" (ours / peer).
template <class Ours, class Peer>
void AlternateRatio(benchmark::State& st, const std::string& peer, Ours ours, Peer theirs) {
  using Clock = std::chrono::steady_clock;
  double a = 0, b = 0;
  for (auto _ : st) {
    auto t0 = Clock::now();
    ours();
    auto t1 = Clock::now();
    theirs();
    auto t2 = Clock::now();
    a += std::chrono::duration<double>(t1 - t0).count();
    b += std::chrono::duration<double>(t2 - t1).count();
  }
  st.counters["ours_ms"] = 1000 * a / double(st.iterations());
  st.counters[peer + "_ms"] = 1000 * b / double(st.iterations());
  st.counters["ratio"] = b > 0 ? a / b : 0;
}

// CPU seconds of the calling thread (the work measured is single-threaded):
// the load of a shared machine does not stretch it as it stretches the wall
// clock.
inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// AlternateRatio in CPU time; with warmPeer the peer runs once untimed right
// before its timed run, so that it meets warm caches rather than the ones
// our side just left.
template <class Ours, class Peer>
void AlternateRatioCpu(benchmark::State& st, const std::string& peer, Ours ours, Peer theirs, bool warmPeer) {
  double a = 0, b = 0;
  for (auto _ : st) {
    const double t0 = ThreadCpuSeconds();
    ours();
    const double t1 = ThreadCpuSeconds();
    if (warmPeer) theirs();
    const double t2 = ThreadCpuSeconds();
    theirs();
    const double t3 = ThreadCpuSeconds();
    a += t1 - t0;
    b += t3 - t2;
  }
  st.counters["ours_ms"] = 1000 * a / double(st.iterations());
  st.counters[peer + "_ms"] = 1000 * b / double(st.iterations());
  st.counters["ratio"] = b > 0 ? a / b : 0;
}

// Counters "<name>_min", "<name>_med" and "<name>_max" of the ratios of
// single pairs (the spread the load of a shared machine leaves).
inline void PairRatioSpread(benchmark::State& st, const std::string& name, std::vector<double> ratios) {
  if (ratios.empty()) return;
  std::sort(ratios.begin(), ratios.end());
  const size_t n = ratios.size();
  st.counters[name + "_min"] = ratios.front();
  st.counters[name + "_med"] = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
  st.counters[name + "_max"] = ratios.back();
}

}  // namespace p3bench
