// Vector scales against sorting, in one run: the scale of 1,000 vectors of
// 2,000 values each (natural breaks, 5 classes: range, values format, class
// bounds, legend texts, colours) against std::sort of copies of the same
// values, the least any class-bound computation must do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "../bench_units.h"
#include "atlas/data_objects.h"
#include "atlas/special_values.h"
#include "base/file_environment.h"
#include "codes/registration.h"
#include "platform/heap.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "tree/record_array.h"
#include "tree/paths.h"
#include "tree/startup.h"

namespace {

constexpr int kVectors = 1000, kValues = 2000, kClasses = 5;

struct World {
  std::vector<TK_RArray*> vectors;  // record arrays of doubles
  TK_RArray* attrs = nullptr;       // one TK_QzVAttrs record
};

World& Get() {
  static World w = [] {
    World r;
    K_AInit0();
    K_AUDTreeInit();
    K_ASPLInit();
    K_ACSInit();
    p3bench::NewRootWithSPL();
    p3bench::CompileDataUnits({"K_AtlasTypes.spl"});
    std::mt19937 rng(7);
    std::lognormal_distribution<double> dist(3.0, 1.0);
    for (int i = 0; i < kVectors; ++i) {
      TK_RArray* a = K_RCreateByTypeCode(kValues, 0, TK_SPLDataType(K_isDouble, 0));
      auto* d = static_cast<double*>(a->FirstElemPtr());
      for (int j = 0; j < kValues; ++j) d[j] = std::round(dist(rng) * 100) / 100;
      r.vectors.push_back(a);
    }
    r.attrs = K_RCreateByTypeName("TK_QzVAttrs", 1);
    return r;
  }();
  return w;
}

void BM_BuildVectorScale_NaturalBreaks(benchmark::State& st) {
  World& w = Get();
  auto* a = static_cast<TK_QzVAttrs*>(w.attrs->ElemPtr(0));
  for (auto _ : st) {
    for (TK_RArray* v : w.vectors) {
      a->AutoRangeType = 1;
      a->RangeCount = kClasses;
      a->AutoMinMax = 0;
      K_BuildVectorScale(*a, v);
    }
    benchmark::DoNotOptimize(a->RangeValues);
  }
  st.SetItemsProcessed(st.iterations() * kVectors);
}

void BM_StdSort(benchmark::State& st) {
  World& w = Get();
  std::vector<double> work(kValues);
  for (auto _ : st) {
    for (TK_RArray* v : w.vectors) {
      std::memcpy(work.data(), v->FirstElemPtr(), sizeof(double) * kValues);
      std::sort(work.begin(), work.end());
      benchmark::DoNotOptimize(work.data());
    }
  }
  st.SetItemsProcessed(st.iterations() * kVectors);
}

BENCHMARK(BM_BuildVectorScale_NaturalBreaks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSort)->Unit(benchmark::kMillisecond);

}  // namespace
