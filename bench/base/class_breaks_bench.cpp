// Class breaks and element sorts against the standard library in the same
// run: natural breaks of 10^5 values against std::sort of the same values
// (the floor; with the classes given and their spread against the quantile
// classes'), and the element sort against std::stable_sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "base/class_breaks.h"
#include "base/element_sort.h"

namespace {

constexpr int kN = 100000;

std::vector<double> Values() {
  // A skewed distribution with ties, like indicator values of regions.
  std::mt19937 rng(17);
  std::lognormal_distribution<double> ln(3.0, 1.0);
  std::vector<double> v(kN);
  for (auto& x : v) x = std::round(ln(rng) * 100) / 100;
  return v;
}

void BM_StdSort(benchmark::State& st) {
  auto src = Values();
  for (auto _ : st) {
    std::vector<double> v = src;
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
}

// Total spread of the sorted values in classes cut by the bounds.
double Spread(const TN_DArray& sorted, const TN_DArray& b) {
  double s = 0;
  int32_t a = 0;
  const double* v = sorted.data();
  for (int32_t k = 0; k <= b.Length(); ++k) {
    const int32_t e = k == b.Length() ? sorted.Length() : int32_t(std::lower_bound(v, v + sorted.Length(), b[k]) - v);
    s += K_ClassSqDev(v, a, e);
    a = std::max(a, e);
  }
  return s;
}

// Argument: classes asked. Counters: classes given, and the spread against
// that of the quantile classes (the earlier routine's too).
void BM_NaturalBreaks(benchmark::State& st) {
  auto src = Values();
  int32_t classes = int32_t(st.range(0));
  for (auto _ : st) {
    TN_DArray w(kN), bw;
    std::memcpy(w.data(), src.data(), sizeof(double) * kN);
    K_BuildNaturalBreaks(w, classes, 2, bw);
    benchmark::DoNotOptimize(bw.data());
  }
  TN_DArray v(kN), b, q(kN), bq, m(kN), bm;
  std::memcpy(v.data(), src.data(), sizeof(double) * kN);
  K_BuildNaturalBreaks(v, classes, 2, b);
  std::memcpy(q.data(), src.data(), sizeof(double) * kN);
  std::memcpy(m.data(), src.data(), sizeof(double) * kN);
  K_BuildQuantileBreaks(q, classes, 2, bq);
  K_BuildNaturalBreaksMerging(m, classes, 2, bm);
  st.counters["classes"] = b.Length() + 1;
  st.counters["spread_vs_quantile"] = Spread(v, b) / Spread(q, bq);
  st.counters["merging_classes"] = bm.Length() + 1;
  st.counters["merging_vs_quantile"] = Spread(m, bm) / Spread(q, bq);
}

void BM_QuantileBreaks(benchmark::State& st) {
  auto src = Values();
  for (auto _ : st) {
    TN_DArray v(kN), b;
    std::memcpy(v.data(), src.data(), sizeof(double) * kN);
    K_BuildQuantileBreaks(v, 9, 2, b);
    benchmark::DoNotOptimize(b.data());
  }
}

void BM_SortElementsDoubles(benchmark::State& st) {
  auto src = Values();
  for (auto _ : st) {
    std::vector<double> v = src;
    N_SortElements(v.data(), kN, 8, 0, N_CompareDoubles);
    benchmark::DoNotOptimize(v.data());
  }
}

void BM_StableSortDoubles(benchmark::State& st) {
  auto src = Values();
  for (auto _ : st) {
    std::vector<double> v = src;
    std::stable_sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
}

struct Rec {
  int32_t Ids[4];
  double Key;
  double Other;
};

std::vector<Rec> Recs() {
  auto v = Values();
  std::vector<Rec> r(kN);
  for (int i = 0; i < kN; ++i) r[size_t(i)] = Rec{{i, 0, 0, 0}, v[size_t(i)], 0};
  return r;
}

// A compare function the sort cannot inline: the general path.
int32_t CompareKey(int32_t AParam, const void* a, const void* b) {
  double x, y;
  std::memcpy(&x, static_cast<const char*>(a) + AParam, 8);
  std::memcpy(&y, static_cast<const char*>(b) + AParam, 8);
  return x < y ? -1 : x > y;
}

void BM_SortElementsRecords(benchmark::State& st) {
  auto src = Recs();
  for (auto _ : st) {
    std::vector<Rec> v = src;
    N_SortElements(v.data(), kN, sizeof(Rec), 16, CompareKey);
    benchmark::DoNotOptimize(v.data());
  }
}

void BM_StableSortRecords(benchmark::State& st) {
  auto src = Recs();
  for (auto _ : st) {
    std::vector<Rec> v = src;
    std::stable_sort(v.begin(), v.end(), [](const Rec& a, const Rec& b) { return a.Key < b.Key; });
    benchmark::DoNotOptimize(v.data());
  }
}

}  // namespace

BENCHMARK(BM_StdSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaturalBreaks)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuantileBreaks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortElementsDoubles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortDoubles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortElementsRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortRecords)->Unit(benchmark::kMillisecond);
