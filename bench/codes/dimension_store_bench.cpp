// The code-dimension editor's store steps against plain C++, in one run: the
// duplicate-code test and the new element order of a 20,000-element
// dimension whose rows have two elements swapped, against building the same
// new order with a std::unordered_map over the trimmed codes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "../smoke_mode.h"
#include "codes/dimension_store.h"

namespace storebench {

constexpr int kElems = 20000;

// Row r carries the code rowCodes[r] and the old element index oldInds[r]. rowViews points into
// the strings of rowCodes, so those must stay unchanged while the views are in use.
struct Rows {
  std::vector<std::string> oldCodes, rowCodes;
  std::vector<std::string_view> rowViews;
  std::vector<int32_t> oldInds;
};

const Rows& Get() {
  static const Rows r = [] {
    Rows w;
    for (int i = 0; i < kElems; ++i) w.oldCodes.push_back("C" + std::to_string(100000 + i));
    w.rowCodes = w.oldCodes;
    for (int i = 0; i < kElems; ++i) w.oldInds.push_back(i);
    // Code and old index are swapped together: row 100 now carries C115000 with index 15000, row
    // 15000 carries C100100 with index 100.
    std::swap(w.rowCodes[100], w.rowCodes[15000]);
    std::swap(w.oldInds[100], w.oldInds[15000]);
    // Taken after the swaps; returning w leaves the string objects in their heap buffer, so the
    // views stay valid.
    w.rowViews.assign(w.rowCodes.begin(), w.rowCodes.end());
    return w;
  }();
  return r;
}

// Cuts control characters as well as blanks at both ends; the unsigned compare keeps bytes from
// 128 up. Text of blanks alone gives an empty view, and the result points into the argument.
std::string_view Trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && uint8_t(s[b]) <= ' ') ++b;
  while (e > b && uint8_t(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

void BM_StoreOrder_VsUnorderedMap(benchmark::State& st) {
  const Rows& w = Get();
  using Clock = std::chrono::steady_clock;
  double ours = 0, peer = 0;
  for (auto _ : st) {
    auto t0 = Clock::now();
    int32_t i, j;
    const bool dup = K_FindDupCDimCode(w.rowViews, i, j);
    const std::vector<int32_t> order = K_BuildCDimNewOrder(w.oldInds, w.rowViews, w.oldCodes);
    auto t1 = Clock::now();
    std::unordered_map<std::string, int32_t> byCode;
    for (int32_t e = 0; e < kElems; ++e) byCode[std::string(Trimmed(w.oldCodes[size_t(e)]))] = e;
    std::vector<int32_t> peerOrder(static_cast<size_t>(kElems), -1);
    for (size_t r = 0; r < w.rowCodes.size(); ++r) {
      auto it = byCode.find(std::string(Trimmed(w.rowCodes[r])));
      // A code found among the old ones decides the element; a row with a new code falls back on
      // its own old index.
      peerOrder[r] = it != byCode.end() ? it->second : w.oldInds[r];
    }
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
    // Checked after t2, so it counts for neither side. Row 100 must map to 15000, which also
    // catches both sides agreeing on an unswapped order.
    if (dup || order != peerOrder || order[100] != 15000) st.SkipWithError("orders differ");
    benchmark::DoNotOptimize(order.data());
    benchmark::DoNotOptimize(peerOrder.data());
  }
  st.counters["ours_ms"] = 1000 * ours / double(st.iterations());
  st.counters["map_ms"] = 1000 * peer / double(st.iterations());
  st.counters["ratio"] = peer > 0 ? ours / peer : 0;
}

}  // namespace storebench

BENCHMARK(storebench::BM_StoreOrder_VsUnorderedMap)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(20));
