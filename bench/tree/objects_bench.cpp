// A folder of 100,000 children with unique names: building it (each child
// added and its name made unique among its siblings), resolving 100,000
// paths into it and looking the names up directly, against a
// std::unordered_map of the same names.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/text.h"
#include "tree/paths.h"
#include "tree/startup.h"

namespace {
constexpr int kCount = 100000;

const std::vector<std::string>& Names() {
  static std::vector<std::string> n = [] {
    std::vector<std::string> v;
    for (int i = 0; i < kCount; ++i) v.push_back("Item " + std::to_string((i * 7919) % kCount));
    return v;
  }();
  return n;
}

TN_UDBase* BuildFolder() {
  auto* f = new TN_UDBase;
  for (const std::string& n : Names()) {
    auto* o = new TN_UDBase;
    o->ObjName = n;
    f->AddOneChild(o);
    f->SetUniqChildName(o);
  }
  return f;
}

void BM_TreeBuildFolder(benchmark::State& st) {
  K_AUDTreeInit();
  for (auto _ : st) {
    TN_UDBase* f = BuildFolder();
    benchmark::DoNotOptimize(f);
    st.PauseTiming();
    TN_UDBase::ReleaseRef(f);
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * kCount);
}

void BM_MapBuildFolder(benchmark::State& st) {
  for (auto _ : st) {
    auto* m = new std::unordered_map<std::string, int>;
    int i = 0;
    for (const std::string& n : Names()) {
      // the same work: look the name up, then enter it
      if (m->find(n) == m->end()) m->emplace(n, i++);
    }
    benchmark::DoNotOptimize(m);
    st.PauseTiming();
    delete m;
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * kCount);
}

void BM_TreeResolvePaths(benchmark::State& st) {
  K_AUDTreeInit();
  TN_UDBase* f = BuildFolder();
  std::vector<std::string> paths;
  for (int i = 0; i < kCount; ++i) paths.push_back(Names()[size_t((i * 31) % kCount)]);
  for (auto _ : st) {
    for (const std::string& p : paths) benchmark::DoNotOptimize(f->GetObjByPath(p));
  }
  st.SetItemsProcessed(st.iterations() * kCount);
  TN_UDBase::ReleaseRef(f);
}

// The name look-up alone (no path walk), against the same map look-up.
void BM_TreeFindChild(benchmark::State& st) {
  K_AUDTreeInit();
  TN_UDBase* f = BuildFolder();
  std::vector<std::string> names;
  for (int i = 0; i < kCount; ++i) names.push_back(Names()[size_t((i * 31) % kCount)]);
  for (auto _ : st) {
    for (const std::string& n : names) benchmark::DoNotOptimize(f->IndexOfChildObjName(n));
  }
  st.SetItemsProcessed(st.iterations() * kCount);
  TN_UDBase::ReleaseRef(f);
}

void BM_MapResolvePaths(benchmark::State& st) {
  std::unordered_map<std::string, int> m;
  int i = 0;
  for (const std::string& n : Names()) m.emplace(n, i++);
  std::vector<std::string> paths;
  for (int k = 0; k < kCount; ++k) paths.push_back(Names()[size_t((k * 31) % kCount)]);
  for (auto _ : st) {
    for (const std::string& p : paths) benchmark::DoNotOptimize(m.find(p));
  }
  st.SetItemsProcessed(st.iterations() * kCount);
}
}  // namespace

BENCHMARK(BM_TreeBuildFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapBuildFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeResolvePaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapResolvePaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeFindChild)->Unit(benchmark::kMillisecond);
