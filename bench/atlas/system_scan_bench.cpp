// The scan by system type: a collect-all scan for window groups over an atlas
// tree of 100,000 objects (web folders of windows and groups, plain nodes,
// record-array objects) against a bare ScanSubTree walk of the same tree with
// a callback that only counts (goal: within 2x). Both walks keep a visited
// list, as the scan does.
#include <benchmark/benchmark.h>

#include "atlas/system_types.h"
#include "tree/record_object.h"
#include "tree/startup.h"
#include "tree/subtree_scan.h"

namespace {

constexpr int kFolders = 1000, kPerFolder = 99;  // 100,000 objects with the folders

TN_UDBase* Tree() {
  static TN_UDBase* root = [] {
    K_AUDTreeInit();
    K_RegisterUDRArrayClass();
    auto* r = new TN_UDBase;
    r->RefCounter = 1;
    const int codes[] = {K_UDQzWTableWinCI, K_UDQzWLDiagramWinCI, K_UDQzWWinGroupCI, 1, K_UDQzWHTMWinCI};
    for (int f = 0; f < kFolders; ++f) {
      TN_UDBase* folder = new TN_UDBase;
      folder->ClassFlags = (folder->ClassFlags & ~uint32_t(K_UDClassCodeMask)) | K_UDQzWFolderCI;
      r->AddOneChild(folder);
      for (int i = 0; i < kPerFolder; ++i) {
        TN_UDBase* o = (i % 7 == 3) ? new TK_UDRArray : new TN_UDBase;
        if (!(i % 7 == 3)) o->ClassFlags = (o->ClassFlags & ~uint32_t(K_UDClassCodeMask)) | uint32_t(codes[i % 5]);
        folder->AddOneChild(o);
      }
    }
    return r;
  }();
  return root;
}

int CountFunc(void* data, TN_UDBase*, p3::HObj<TN_UDBase>& child, const std::string&, int, int) {
  if (child) ++*static_cast<int64_t*>(data);
  return 0;
}

void BM_BareScanSubTree(benchmark::State& state) {
  TN_UDBase* root = Tree();
  for (auto _ : state) {
    int64_t n = 0;
    K_UDStartVisitedList();
    root->ScanSubTree(0, CountFunc, &n);
    K_UDFreeVisitedList();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kFolders * (kPerFolder + 1));
}
BENCHMARK(BM_BareScanSubTree)->Unit(benchmark::kMillisecond);

void BM_QzCollectAllScan(benchmark::State& state) {
  TN_UDBase* root = Tree();
  TK_ScanQzUDSubTree scan;
  scan.SysTypes = {K_msdWebWinGroups, K_msdWebHTMWins};
  for (auto _ : state) {
    scan.Scan(root, K_udsfDefault, &TK_ScanQzUDSubTree::CollectAll);
    benchmark::DoNotOptimize(scan.FoundList.data());
  }
  state.SetItemsProcessed(state.iterations() * kFolders * (kPerFolder + 1));
}
BENCHMARK(BM_QzCollectAllScan)->Unit(benchmark::kMillisecond);

}  // namespace
