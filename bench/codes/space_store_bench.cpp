// The code space editor's store against plain C++ doing the same work, in
// one run: the duplicate-code test and the new-to-old list Q of a
// 20,000-element space whose rows 5 and 15,000 swapped their codes, against
// a std::unordered_set for the duplicates and a std::unordered_map over the
// trimmed old codes for Q.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "../bench_ratio.h"
#include "../bench_units.h"
#include "codes/data_spaces.h"
#include "codes/registration.h"
#include "codes/space_store.h"
#include "tree/startup.h"

namespace {

constexpr int kStoreElems = 20000;

struct StoreWorld {
  TK_UDDCSpace* space = nullptr;
  std::vector<TK_DCSpaceEditRow> rows;
  std::vector<std::string> oldCodes;  // the peer's copy of the space's codes
};

StoreWorld& World() {
  static StoreWorld w = [] {
    StoreWorld r;
    K_AUDTreeInit();
    K_ASPLInit();
    K_ACSInit();
    TN_UDBase* root = p3bench::NewRootWithSPL();
    p3bench::CompileDataUnits({"K_CSTypes.spl"});
    auto* arch = new TN_UDBase;
    arch->ObjName = "Arch";
    root->AddOneChild(arch);
    K_CurArchive = arch;
    K_InitDCSpacesRoot(nullptr);
    r.space = K_CreateDCSpace("Codes", "");
    for (int k = 0; k < 3; ++k) r.space->ItemsArray(k)->ASetLength(kStoreElems);
    TK_RArray* codes = r.space->ItemsArray(0);
    for (int i = 0; i < kStoreElems; ++i) {
      const std::string c = "R" + std::to_string(100000 + i * 7);
      codes->At<p3::HString>(i) = p3::HString(c);
      r.oldCodes.push_back(c);
    }
    r.space->InitFullSSpace(kStoreElems);
    r.rows = K_DCSpaceEditRows(r.space);
    std::swap(r.rows[5].Code, r.rows[15000].Code);
    r.rows[7].Code = " " + r.rows[7].Code + " ";  // one code typed with blanks
    return r;
  }();
  return w;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && uint8_t(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && uint8_t(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Ours then the peer in turn each iteration; the counter "ratio" is ours
// over the peer's time.
void BM_SpaceStoreOrder(benchmark::State& st) {
  StoreWorld& w = World();
  bool wrong = false;
  p3bench::AlternateRatio(
      st, "unordered_map",
      [&] {
        std::vector<std::string_view> codes(w.rows.size());
        for (size_t j = 0; j < w.rows.size(); ++j) codes[j] = w.rows[j].Code;
        int32_t i = -1, j = -1;
        const bool dup = K_FindDupCDimCode(codes, i, j);
        std::vector<int32_t> q = K_BuildDCSpaceNewOrder(w.space, w.rows);
        benchmark::DoNotOptimize(dup);
        benchmark::DoNotOptimize(q.data());
        wrong |= dup || q[5] != 15000 || q[15000] != 5 || q[7] != 7;
      },
      [&] {
        std::unordered_set<std::string_view> seen;
        seen.reserve(w.rows.size());
        bool dup = false;
        for (const TK_DCSpaceEditRow& r : w.rows) dup |= !seen.insert(r.Code).second;
        std::unordered_map<std::string_view, int32_t> byCode;
        byCode.reserve(w.oldCodes.size());
        for (int32_t e = 0; e < int32_t(w.oldCodes.size()); ++e) byCode[w.oldCodes[size_t(e)]] = e;
        std::vector<int32_t> q(w.rows.size());
        for (size_t j = 0; j < w.rows.size(); ++j) {
          auto it = byCode.find(TrimBlanks(w.rows[j].Code));
          q[j] = it != byCode.end() ? it->second : w.rows[j].OldInd;
        }
        benchmark::DoNotOptimize(dup);
        benchmark::DoNotOptimize(q.data());
      });
  if (wrong) st.SkipWithError("wrong duplicate test or Q");
  st.SetItemsProcessed(st.iterations() * kStoreElems);
}

BENCHMARK(BM_SpaceStoreOrder)->Unit(benchmark::kMicrosecond);

}  // namespace
