// The system heap allocator against malloc/free on the same mixed-size
// workload (mostly small records and strings, some larger buffers), a 20 MB
// allocate-fill-free cycle, 50,000 blocks of 5 KB freed in random order and
// a phased workload (its time as a ratio, its memory use reported); the
// managed string HString against std::string for copies and appends.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../bench_ratio.h"
#include "platform/heap.h"
#include "platform/managed.h"

#include "../smoke_mode.h"

namespace {

// Sizes: 70 % up to 64 bytes, 25 % up to 1 KiB, 5 % up to 64 KiB.
const std::vector<uint32_t>& Sizes() {
  static const std::vector<uint32_t> s = [] {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(0, 99);
    std::vector<uint32_t> r(1 << 16);
    for (uint32_t& n : r) {
      int k = pick(rng);
      uint32_t hi = k < 70 ? 64 : k < 95 ? 1024 : 65536;
      n = std::uniform_int_distribution<uint32_t>(1, hi)(rng);
    }
    return r;
  }();
  return s;
}

// A pool of live blocks; each step frees a pseudo-random slot and refills it.
template <class Alloc, class Free>
void Workload(benchmark::State& st, Alloc alloc, Free freeFn) {
  const auto& sizes = Sizes();
  std::vector<void*> pool(4096, nullptr);
  uint32_t k = 0, slot = 1;
  for (void*& p : pool) p = alloc(sizes[k++ & 0xFFFF]);
  for (auto _ : st) {
    slot = slot * 1103515245u + 12345u;
    void*& p = pool[(slot >> 8) & 4095];
    freeFn(p);
    p = alloc(sizes[k++ & 0xFFFF]);
    static_cast<char*>(p)[0] = 1;
    benchmark::DoNotOptimize(p);
  }
  for (void* p : pool) freeFn(p);
}

void BM_HeapMixed(benchmark::State& st) {
  p3::HeapInit();
  Workload(st, [](size_t n) { return p3::HeapAlloc(n); }, [](void* p) { p3::HeapFree(p); });
}
BENCHMARK(BM_HeapMixed);

void BM_MallocMixed(benchmark::State& st) {
  Workload(st, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_MallocMixed);

const char kText[] = "A name of a data-tree object, longer than the short buffer";

void BM_HStringCopy(benchmark::State& st) {
  p3::HString s(kText);
  for (auto _ : st) {
    p3::HString c(s);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_HStringCopy);

void BM_StdStringCopy(benchmark::State& st) {
  std::string s(kText);
  for (auto _ : st) {
    std::string c(s);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_StdStringCopy);

// Builds a text of 64 pieces by appending, as tagged-text writers do.
void BM_HStringAppend(benchmark::State& st) {
  for (auto _ : st) {
    p3::HString s;
    for (int i = 0; i < 64; ++i) s += "piece, ";
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_HStringAppend);

void BM_StdStringAppend(benchmark::State& st) {
  for (auto _ : st) {
    std::string s;
    for (int i = 0; i < 64; ++i) s += "piece, ";
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_StdStringAppend);

// a + b of two short strings into a new value.
void BM_HStringConcat(benchmark::State& st) {
  p3::HString a("prefix-of-the-name"), b("_suffix");
  for (auto _ : st) {
    p3::HString c = a + b.view();
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_HStringConcat);

void BM_StdStringConcat(benchmark::State& st) {
  std::string a("prefix-of-the-name"), b("_suffix");
  for (auto _ : st) {
    std::string c = a + b;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_StdStringConcat);


// ---- large blocks ----

constexpr size_t kLarge = 20 << 20;

// Allocate 20 MB, fill it, free it: a buffer used once per file or step.
void BM_HeapLargeCycle(benchmark::State& st) {
  p3::HeapInit();
  for (auto _ : st) {
    void* p = p3::HeapAlloc(kLarge);
    std::memset(p, 1, kLarge);
    benchmark::DoNotOptimize(p);
    p3::HeapFree(p);
  }
}
BENCHMARK(BM_HeapLargeCycle)->Unit(benchmark::kMicrosecond);

void BM_MallocLargeCycle(benchmark::State& st) {
  for (auto _ : st) {
    void* p = std::malloc(kLarge);
    std::memset(p, 1, kLarge);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_MallocLargeCycle)->Unit(benchmark::kMicrosecond);

// ---- many 5 KB blocks freed scattered ----

// Allocates n blocks of 5 KB (a byte written into each), then frees them in
// a fixed random order: past the cache budget the freed pages must go back
// without a system call per free. Ours and malloc in turn; counters "ratio"
// and the heap's release calls per round.
void BM_FreeScattered5K(benchmark::State& st) {
  p3::HeapInit();
  const size_t n = size_t(st.range(0));
  std::vector<void*> blocks(n);
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = uint32_t(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  auto round = [&](auto alloc, auto freeFn) {
    for (void*& p : blocks) {
      p = alloc(5000);
      static_cast<char*>(p)[0] = 1;
    }
    for (uint32_t i : order) freeFn(blocks[i]);
  };
  const uint64_t calls0 = p3::HeapGetStats().releaseCalls;
  p3bench::AlternateRatio(
      st, "malloc", [&] { round([](size_t k) { return p3::HeapAlloc(k); }, [](void* p) { p3::HeapFree(p); }); },
      [&] { round([](size_t k) { return std::malloc(k); }, [](void* p) { std::free(p); }); });
  st.counters["releaseCalls"] = double(p3::HeapGetStats().releaseCalls - calls0) / double(st.iterations());
}
BENCHMARK(BM_FreeScattered5K)->Arg(5000)->Arg(50000)->Iterations(p3bench::Iterations(3))->Unit(benchmark::kMillisecond);

// ---- phased workload: memory use ----

// Six phases; each allocates blocks of 8 B .. 64 MB (log-uniform up to a
// bound of its own), frees a third of them on the way, touches every page,
// and at its end frees three quarters of what lives. Live bytes peak at
// 600 MB. Reported: peak live, the carved range (system heap only) and the
// peak resident memory, all in MB.
struct PhaseStats {
  double peakLive = 0, peakResident = 0;
};

template <class Alloc, class Free, class Resident>
PhaseStats RunPhases(Alloc alloc, Free freeFn, Resident resident, double scale = 1) {
  double targets[] = {200, 600, 350, 500, 250, 450};
  for (double& t : targets) t *= scale;
  const double mb = p3bench::Amount(1048576.0, 65536.0);  // a sixteenth of the sizes in the smoke pass
  const int hiBits[] = {26, 20, 24, 16, 26, 22};
  std::mt19937_64 rng(21);
  std::vector<std::pair<uint8_t*, size_t>> live;
  double liveBytes = 0;
  PhaseStats r;
  const double base = resident();
  auto drop = [&](size_t k) {
    freeFn(live[k].first);
    liveBytes -= double(live[k].second);
    live[k] = live.back();
    live.pop_back();
  };
  for (int ph = 0; ph < 6; ++ph) {
    std::uniform_real_distribution<double> bits(3, hiBits[ph]);
    while (liveBytes < targets[ph] * mb) {
      size_t n = size_t(std::exp2(bits(rng)));
      n = std::min(n, size_t(targets[ph] * mb - liveBytes) + 8);
      auto* p = static_cast<uint8_t*>(alloc(n));
      for (size_t o = 0; o < n; o += 4096) p[o] = 1;
      p[n - 1] = 1;
      live.emplace_back(p, n);
      liveBytes += double(n);
      if (rng() % 3 == 0) drop(size_t(rng() % live.size()));
    }
    r.peakLive = std::max(r.peakLive, liveBytes);
    r.peakResident = std::max(r.peakResident, resident() - base);
    for (size_t k = live.size() * 3 / 4; k > 0; --k) drop(size_t(rng() % live.size()));
  }
  while (!live.empty()) drop(live.size() - 1);
  return r;
}

double ProcessResident() {
  long pages = 0, res = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &res) != 2) res = 0;
    std::fclose(f);
  }
  return double(res) * 4096.0;
}

double HeapResident() {
  size_t len = size_t(p3::HeapGetStats().usedRange / 4096);
  std::vector<unsigned char> v(len);
  if (mincore(p3::HeapBase(), len * 4096, v.data()) != 0) return 0;
  double r = 0;
  for (unsigned char c : v) r += c & 1;
  return r * 4096.0;
}

void BM_PhasedMalloc(benchmark::State& st) {
  PhaseStats r;
  for (auto _ : st) {
    r = RunPhases([](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); }, ProcessResident);
    malloc_trim(0);
  }
  st.counters["peakLiveMB"] = r.peakLive / 1048576.0;
  st.counters["residentMB"] = r.peakResident / 1048576.0;
}
BENCHMARK(BM_PhasedMalloc)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PhasedHeap(benchmark::State& st) {
  p3::HeapInit();
  PhaseStats r;
  for (auto _ : st)
    r = RunPhases([](size_t n) { return p3::HeapAlloc(n); }, [](void* p) { p3::HeapFree(p); }, HeapResident);
  // The whole carved range, what the benchmarks before carved included.
  const uint64_t range = p3::HeapGetStats().usedRange;
  st.counters["peakLiveMB"] = r.peakLive / 1048576.0;
  st.counters["residentMB"] = r.peakResident / 1048576.0;
  st.counters["rangeMB"] = double(range) / 1048576.0;
}
BENCHMARK(BM_PhasedHeap)->Iterations(1)->Unit(benchmark::kMillisecond);

long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// The phased workload's time, ours and malloc's in turn, at the given
// percentage of its sizes: counter "ratio", with the page faults of each
// side and the heap's release calls per round.
void BM_PhasedRatio(benchmark::State& st) {
  p3::HeapInit();
  const double scale = double(st.range(0)) / 100;
  auto none = [] { return 0.0; };
  const uint64_t calls0 = p3::HeapGetStats().releaseCalls;
  long ourFaults = 0, theirFaults = 0;
  p3bench::AlternateRatio(
      st, "malloc",
      [&] {
        const long f = MinorFaults();
        RunPhases([](size_t n) { return p3::HeapAlloc(n); }, [](void* p) { p3::HeapFree(p); }, none, scale);
        ourFaults += MinorFaults() - f;
      },
      [&] {
        const long f = MinorFaults();
        RunPhases([](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); }, none, scale);
        malloc_trim(0);
        theirFaults += MinorFaults() - f;
      });
  const double n = double(st.iterations());
  st.counters["ours_faults"] = double(ourFaults) / n;
  st.counters["malloc_faults"] = double(theirFaults) / n;
  st.counters["releaseCalls"] = double(p3::HeapGetStats().releaseCalls - calls0) / n;
}
BENCHMARK(BM_PhasedRatio)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
