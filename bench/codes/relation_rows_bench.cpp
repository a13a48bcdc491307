// The duplicate search of the relation editor (K_RelDuplicateRows) on rows
// of 3 columns shown in a shuffled order, against std::stable_sort of the
// same keys (already in display order) plus one adjacent-equal pass, in one
// run. Sizes 1,000 (the smoke pass) and 100,000 rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <vector>

#include "../bench_ratio.h"
#include "codes/relation_rows.h"

namespace relbench {

void BM_DuplicateRows_VsStableSort(benchmark::State& st) {
  const int32_t n = int32_t(st.range(0));
  std::mt19937 rng(11);
  std::vector<int32_t> cells(size_t(n) * 3);
  // about one row in four has an equal row
  for (auto& c : cells) c = int32_t(rng() % 40) - 1;
  TK_RelRows rows = TK_RelRows::FromMatrix(3, cells);
  std::shuffle(rows.Order.begin(), rows.Order.end(), rng);
  std::vector<std::array<int32_t, 3>> keys(static_cast<size_t>(n));
  for (int32_t p = 0; p < n; ++p) std::copy_n(rows.Row(p), 3, keys[size_t(p)].begin());
  size_t ours = 0, peer = 0;
  p3bench::AlternateRatio(
      st, "stable_sort",
      [&] {
        ours = K_RelDuplicateRows(rows).size();
        benchmark::DoNotOptimize(ours);
      },
      [&] {
        std::vector<std::array<int32_t, 3>> k = keys;
        std::stable_sort(k.begin(), k.end());
        peer = 0;
        for (size_t i = 1; i < k.size(); ++i) peer += k[i] == k[i - 1];
        benchmark::DoNotOptimize(peer);
      });
  if (ours != peer) st.SkipWithError("duplicate counts differ");
  st.counters["duplicates"] = double(ours);
}

}  // namespace relbench

BENCHMARK(relbench::BM_DuplicateRows_VsStableSort)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
