// A dimension change against plain C++ doing the same work, in one run:
// ChangeElems with Delete (every tenth of 10,000 elements goes) over an
// archive of 50,000 objects holding 2,000 sub-dimensions of 1,000 entries
// and 200 blocks of 1,000 x 20 Doubles along the first 200 of them, against
// a bare scan of the same archive plus a loop doing the same index
// conversions and row moves on plain vectors. The data are put back between
// iterations, outside the timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "../bench_units.h"
#include "../smoke_mode.h"
#include "codes/dimension_classes.h"
#include "codes/registration.h"
#include "codes/space_indexes.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "tree/startup.h"

namespace dimbench {

constexpr int kElems = 10000, kSubDims = 2000, kEntries = 1000, kBlocks = 200, kCols = 20, kObjects = 50000;

// The lists and values stay as built, because each iteration changes the tree objects and Restore
// copies the data back from here. In newOrder the position is the new element index and the value
// the old one.
struct World {
  TN_UDBase* arch = nullptr;
  TK_UDCDIM* dim = nullptr;
  std::vector<TK_UDCSDim*> subs;
  std::vector<TK_UDCSDBlock*> blocks;
  std::vector<std::vector<int32_t>> lists;  // pristine sub-dimension lists
  std::vector<double> values;               // pristine cells of every block
  std::vector<int32_t> newOrder;
};

// Built once, on the first call; later calls return the same world, in whatever state the last
// change left it.
World& Get() {
  static World w = [] {
    World r;
    // The other benchmarks of this program may have started the system already.
    if (!K_MainRootObj) {
      K_AUDTreeInit();
      K_ASPLInit();
      K_ACSInit();
      p3bench::NewRootWithSPL();
      p3bench::CompileDataUnits({"K_CSTypes.spl"});
    }
    TN_UDBase* root = K_MainRootObj;
    r.arch = new TN_UDBase;
    r.arch->ObjName = "Arch";
    root->AddOneChild(r.arch);
    K_CurArchive = r.arch;
    r.dim = TK_UDCDIM::CreateAndInit("D", r.arch);
    r.dim->SetElemCount(kElems);
    r.dim->SetFullCSDim(kElems);
    TK_UDCDIM* colDim = TK_UDCDIM::CreateAndInit("C", r.arch);
    colDim->SetElemCount(kCols);
    std::mt19937 rng(11);
    std::vector<int32_t> all(kElems);
    std::iota(all.begin(), all.end(), 0);
    // Gives (50000 - 2000 - 200 - 3) / 100 = 477 plain objects a folder, so the archive comes to
    // about 50,000 objects with the folders, sub-dimensions and blocks.
    const int folders = 100, plainPer = (kObjects - kSubDims - kBlocks - 3) / folders;
    std::vector<TN_UDBase*> fs;
    for (int f = 0; f < folders; ++f) {
      auto* folder = new TN_UDBase;
      folder->ObjName = "F" + std::to_string(f);
      r.arch->AddOneChild(folder);
      for (int i = 0; i < plainPer; ++i) folder->AddOneChild(new TN_UDBase);
      fs.push_back(folder);
    }
    for (int s = 0; s < kSubDims; ++s) {
      // The first 1,000 entries of a shuffled permutation are distinct element indexes in random
      // order; the fixed seed repeats the same lists in every run.
      std::shuffle(all.begin(), all.end(), rng);
      std::vector<int32_t> list(all.begin(), all.begin() + kEntries);
      // The remainder spreads the sub-dimensions over the folders, 20 in each, so that the archive
      // scan meets them throughout the tree.
      TK_UDCSDim* cs = TK_UDCSDim::CreateAndInit("S", r.dim, kEntries, {}, fs[size_t(s % folders)]);
      std::memcpy(cs->R->ElemsBufPtr(), list.data(), size_t(kEntries) * 4);
      r.subs.push_back(cs);
      r.lists.push_back(std::move(list));
    }
    TK_RArray* cols = K_CreateCSDimRArray(colDim, K_cdrSet, true);
    cols->ASetLength(kCols);
    // Column c holds element index c, copied as a 4-byte integer.
    for (int c = 0; c < kCols; ++c) std::memcpy(cols->ElemPtr(c), &c, 4);
    r.values.resize(size_t(kEntries) * kCols);
    // Every block starts with the same cells: row r, column c holds r * 20 + c.
    for (size_t i = 0; i < r.values.size(); ++i) r.values[i] = double(i);
    for (int b = 0; b < kBlocks; ++b) {
      // Block b takes its rows from sub-dimension b, which is why the peer gathers rows for the
      // first 200 lists alone. The column array is common to all blocks.
      TK_UDCSDBlock* blk = TK_UDCSDBlock::CreateAndInit(K_FindSPLTypeCode("TK_CSDBDouble"), "B",
                                                        p3::HeapRef(cols), p3::HeapRef(r.subs[size_t(b)]), {},
                                                        fs[size_t(b % folders)]);
      r.blocks.push_back(blk);
    }
    // The local reference to the column array goes only after the last block has been given it.
    TK_RArray::ARelease(cols);
    // Keeps 9,000 elements in their old order: newOrder[0] is 1, newOrder[8] is 9 and newOrder[9]
    // is 11.
    for (int e = 0; e < kElems; ++e)
      if (e % 10 != 0) r.newOrder.push_back(e);
    return r;
  }();
  return w;
}

// Undoes ChangeElems before the next iteration. Lists and blocks have lost entries by then, so
// each gets its full size back before the memcpy writes into it.
void Restore(World& w) {
  w.dim->SetFullCSDim(kElems);
  for (int s = 0; s < kSubDims; ++s) {
    TK_RArray* a = w.subs[size_t(s)]->R.get();
    a->ASetLength(kEntries);
    std::memcpy(a->ElemsBufPtr(), w.lists[size_t(s)].data(), size_t(kEntries) * 4);
  }
  for (TK_UDCSDBlock* b : w.blocks) {
    b->R->ASetColsRows(kCols, kEntries);
    std::memcpy(b->R->ElemsBufPtr(), w.values.data(), w.values.size() * 8);
  }
}

// Does no work at a node, so the peer's scan costs the walk and the calls alone.
int NoOpVisit(void*, TN_UDBase*, p3::HObj<TN_UDBase>&, const std::string&, int, int) { return 0; }

// The peer: a bare scan, then per list the conversion and compaction, per
// block the gather of its kept rows.
void PlainChange(World& w, std::vector<std::vector<int32_t>>& lists, std::vector<std::vector<double>>& blocks) {
  K_ScanArchiveSubTree(&NoOpVisit, nullptr);
  // Inverts newOrder, with -1 for deleted elements: conv[1] is 0, conv[11] is 9 and conv[10] stays
  // -1.
  std::vector<int32_t> conv(kElems, -1);
  for (size_t j = 0; j < w.newOrder.size(); ++j) conv[size_t(w.newOrder[j])] = int32_t(j);
  std::vector<std::vector<int32_t>> kept(kBlocks);
  for (int s = 0; s < kSubDims; ++s) {
    std::vector<int32_t>& l = lists[size_t(s)];
    // Compacts in place; out never passes i, so no entry is overwritten before it is read. A list
    // starting 20, 11, 3 becomes 9, 2, and kept records the old positions 1 and 2.
    size_t out = 0;
    for (size_t i = 0; i < l.size(); ++i) {
      const int32_t v = conv[size_t(l[i])];
      if (v < 0) continue;
      if (s < kBlocks) kept[size_t(s)].push_back(int32_t(i));
      l[out++] = v;
    }
    l.resize(out);
  }
  for (int b = 0; b < kBlocks; ++b) {
    // src refers to the block being replaced, so the new cells are gathered in dst and moved in
    // after the last row is copied.
    const std::vector<double>& src = blocks[size_t(b)];
    std::vector<double> dst(kept[size_t(b)].size() * kCols);
    for (size_t r = 0; r < kept[size_t(b)].size(); ++r)
      std::memcpy(&dst[r * kCols], &src[size_t(kept[size_t(b)][r]) * kCols], kCols * 8);
    blocks[size_t(b)] = std::move(dst);
  }
}

void BM_ChangeElems_VsScanAndLoop(benchmark::State& st) {
  World& w = Get();
  using Clock = std::chrono::steady_clock;
  double ours = 0, peer = 0;
  for (auto _ : st) {
    st.PauseTiming();
    // Other benchmarks in this program may point K_CurArchive at their own archive during set-up,
    // so it is set again each time.
    K_CurArchive = w.arch;
    Restore(w);
    // The peer changes its vectors in place and needs fresh copies, made while the timer is
    // paused.
    std::vector<std::vector<int32_t>> lists = w.lists;
    std::vector<std::vector<double>> blocks(kBlocks, w.values);
    st.ResumeTiming();
    auto t0 = Clock::now();
    w.dim->ChangeElems(w.newOrder.data(), int32_t(w.newOrder.size()), true);
    auto t1 = Clock::now();
    PlainChange(w, lists, blocks);
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
    // The peer's cell count over 20 columns gives its kept rows, which must match the row count of
    // the first block after ChangeElems.
    if (w.blocks[0]->R->ARowCount() != int32_t(blocks[0].size() / kCols)) st.SkipWithError("row counts differ");
  }
  st.counters["ours_ms"] = 1000 * ours / double(st.iterations());
  st.counters["scan_loop_ms"] = 1000 * peer / double(st.iterations());
  st.counters["ratio"] = peer > 0 ? ours / peer : 0;
}

}  // namespace dimbench

// A fixed iteration count stops the library from choosing its own, which would repeat the costly
// Restore many more times.
BENCHMARK(dimbench::BM_ChangeElems_VsScanAndLoop)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(10));
