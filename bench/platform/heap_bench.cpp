// The system heap allocator against malloc/free on the same mixed-size
// workload (mostly small records and strings, some larger buffers), and the
// managed string HString against std::string for copies and appends.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/managed.h"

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

}  // namespace
