// The vector query's ranks, in one run: the ranks of every element among
// the ordinary values of 500 atlas vectors of 10,000 values (one value in a
// hundred special) against std::sort of an index array by value per
// vector, the same vectors as prepared std::vectors (goal: within 1.5x).
// Counter "ratio" is ours / std::sort in CPU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "../bench_ratio.h"
#include "../smoke_mode.h"
#include "atlas/data_objects.h"
#include "atlas/special_values.h"
#include "atlas/vector_query.h"
#include "atlas_world.h"
#include "codes/data_spaces.h"
#include "tree/record_array.h"
#include "tree/record_object.h"

namespace {

struct QrWorld {
  TK_UDQzTable* table = nullptr;
  std::vector<std::vector<double>> plain;
  int32_t vectors = 0, values = 0;
};

QrWorld& GetQrWorld() {
  static QrWorld w = [] {
    QrWorld r;
    r.vectors = int32_t(p3bench::Amount(500, 3));
    r.values = int32_t(p3bench::Amount(10000, 1000));
    TN_UDBase* arch = p3bench::NewAtlasArchive("QrArch");
    K_SVLowerBound = -1e6;
    K_SVUpperBound = 1e6;
    TK_UDDCSpace* space = K_CreateDCSpace("Space", "Space");
    for (int k = 0; k < 3; ++k) {
      TK_RArray* a = space->ItemsArray(k);
      a->ASetLength(r.values);
      for (int32_t i = 0; i < r.values; ++i) *static_cast<p3::HString*>(a->ElemPtr(i)) = p3::HString(std::to_string(i));
    }
    space->InitFullSSpace(r.values);
    auto* t = static_cast<TK_UDQzTable*>(K_CreateUDByTypeName("TK_QzTable", 1, K_UDQzTableCI, true));
    t->ObjName = "T";
    arch->AddOneChild(t);
    t->InitChilds(space->GetFullSSpace());
    std::mt19937 gen(89);
    std::uniform_real_distribution<double> val(-1000, 1000);
    for (int32_t v = 0; v < r.vectors; ++v) {
      const int32_t i = K_AddTableVector(t, "V", "V");
      TK_RArray* vals = K_GetTableVector(t, i)->Values();
      std::vector<double>& p = r.plain.emplace_back(size_t(r.values));
      for (int32_t j = 0; j < r.values; ++j) {
        const double x = j % 100 == 7 ? 5e7 : val(gen);
        vals->At<double>(j) = x;
        p[size_t(j)] = x;
      }
    }
    r.table = t;
    return r;
  }();
  return w;
}

void BM_QueryRanks_vs_StdSort(benchmark::State& st) {
  QrWorld& w = GetQrWorld();
  TK_QzQRVectors q;
  q.AddTableVectors(false, w.table, 0, 0, 0);
  std::vector<int32_t> idx;
  int64_t sink = 0;
  p3bench::AlternateRatioCpu(
      st, "std_sort",
      [&] {
        q.CalcRanks(0);
        sink += q.Vecs.back().Ranks[1];
      },
      [&] {
        for (const std::vector<double>& p : w.plain) {
          idx.resize(p.size());
          std::iota(idx.begin(), idx.end(), 0);
          std::sort(idx.begin(), idx.end(), [&p](int32_t a, int32_t b) { return p[size_t(a)] < p[size_t(b)]; });
          sink += idx[1];
        }
      },
      false);
  benchmark::DoNotOptimize(sink);
  st.SetItemsProcessed(st.iterations() * int64_t(w.vectors) * w.values);
}
BENCHMARK(BM_QueryRanks_vs_StdSort)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));

}  // namespace
