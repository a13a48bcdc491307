// Binary tree copies of an archive of 50,000 objects (about 20 MB: memory
// blocks and record arrays whose records hold strings, numbers and a
// reference to a shared object) against the floor of the same work: memcpy
// of the archive's bytes (save) and memcpy plus allocating and freeing as
// many system-heap blocks of the same total size as the load creates (load);
// each also side by side with its floor in one loop, as a ratio.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/binary_buffer.h"
#include "platform/heap.h"
#include "tree/binary_archive.h"
#include "tree/memory_blocks.h"
#include "tree/paths.h"
#include "tree/startup.h"
#include "tree/typed_values.h"
#include "tree/record_object.h"
#include "../bench_ratio.h"

namespace {
constexpr int kFolders = 500, kPerFolder = 100;

struct Sample {
  TN_UDBase* root = nullptr;
  std::string bytes;
  int64_t blocks = 0, heapBytes = 0;  // what one load allocates
};

Sample& Get() {
  static Sample s = [] {
    Sample r;
    K_AUDTreeInit();
    K_RegisterFieldsDescrClass();
    K_RegisterUDRArrayClass();
    auto* types = new TN_UDBase;
    types->RefCounter = 1;
    K_MainRootObj = types;  // the record type is "@:\BenchRec"
    auto* d = new TK_UDFieldsDescr;
    d->ObjName = "BenchRec";
    types->AddOneChild(d);
    d->AddField("Name", K_isString, 0);
    d->AddField("V", K_isDouble, 0);
    d->AddField("Obj", K_isUDRef, 0);
    d->AddField("Pts", K_isTDPoint, K_ffArray);
    d->EndFields();
    r.root = new TN_UDBase;
    r.root->RefCounter = 1;
    TN_UDBase* shared = r.root->AddOneChild(new TN_UDBase);
    shared->ObjName = "shared";
    for (int f = 0; f < kFolders; ++f) {
      auto* folder = new TN_UDBase;
      folder->ObjName = "Folder " + std::to_string(f);
      r.root->AddOneChild(folder);
      for (int i = 0; i < kPerFolder; ++i) {
        TN_UDBase* o;
        if (i % 2 == 0) {
          auto* m = new TN_UDMem;
          m->SelfMem.SetLength(240);
          std::memset(m->SelfMem.data(), i, 240);
          o = m;
        } else {
          TK_UDRArray* a = K_CreateUDByTypeCode(4, K_UDRArrayCI, false, {d->TypeCode(), 0});
          for (int k = 0; k < 4; ++k) {
            auto* rec = static_cast<uint8_t*>(a->ElemPtr(k));
            std::string name = "record " + std::to_string(k);
            K_StoreRef(rec, p3::hstr::New(name.data(), name.size()));
            const double v = k * 0.5;
            std::memcpy(rec + 4, &v, 8);
            K_SetUDRefField(rec + 12, shared, true);
            K_PutRArrayAt(rec + 16, K_RCreateByTypeCode(4, 0, {K_isTDPoint, 0}));
          }
          o = a;
        }
        o->ObjName = "Object " + std::to_string(i);
        folder->AddOneChild(o);
      }
    }
    TN_SerialBuf buf;
    K_SaveTreeToSBuf(r.root, buf, true);
    r.bytes.assign(buf.Data());
    const p3::HeapStats before = p3::HeapGetStats();
    TN_UDBase* copy = new TN_UDBase;
    copy->RefCounter = 1;
    buf.LoadFromMem(r.bytes.data(), int32_t(r.bytes.size()));
    K_LoadTreeFromSBuf(copy, buf, true);
    const p3::HeapStats after = p3::HeapGetStats();
    r.blocks = int64_t(after.liveBlocks) - int64_t(before.liveBlocks);
    r.heapBytes = int64_t(after.liveBytes) - int64_t(before.liveBytes);
    TN_UDBase::ReleaseRef(copy, nullptr);
    return r;
  }();
  return s;
}

void BM_SaveTree(benchmark::State& st) {
  Sample& s = Get();
  TN_SerialBuf buf;
  for (auto _ : st) {
    K_SaveTreeToSBuf(s.root, buf, true);
    benchmark::DoNotOptimize(buf.Buffer.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.bytes.size()));
  st.counters["MB"] = double(s.bytes.size()) / 1e6;
}
BENCHMARK(BM_SaveTree)->Unit(benchmark::kMillisecond);

void BM_SaveFloorMemcpy(benchmark::State& st) {
  Sample& s = Get();
  std::string dst(s.bytes.size(), '\0');
  for (auto _ : st) {
    std::memcpy(dst.data(), s.bytes.data(), s.bytes.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.bytes.size()));
}
BENCHMARK(BM_SaveFloorMemcpy)->Unit(benchmark::kMillisecond);

// One load of the sample into a new root, released again.
void LoadCopy(const Sample& s, TN_SerialBuf& buf) {
  buf.LoadFromMem(s.bytes.data(), int32_t(s.bytes.size()));
  auto* copy = new TN_UDBase;
  copy->RefCounter = 1;
  K_LoadTreeFromSBuf(copy, buf, true);
  TN_UDBase::ReleaseRef(copy, nullptr);
}

void BM_LoadTree(benchmark::State& st) {
  Sample& s = Get();
  TN_SerialBuf buf;
  for (auto _ : st) LoadCopy(s, buf);
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.bytes.size()));
  st.counters["objects"] = double(kFolders * (kPerFolder + 1));
  st.counters["blocks"] = double(s.blocks);
}
BENCHMARK(BM_LoadTree)->Unit(benchmark::kMillisecond);

// The load's floor: the bytes copied, as many blocks of the load's mean size
// allocated, cleared and freed.
struct LoadFloor {
  const Sample& s;
  std::string dst;
  std::vector<void*> blocks;
  size_t avg;
  explicit LoadFloor(const Sample& x)
      : s(x), dst(x.bytes.size(), '\0'), blocks(size_t(x.blocks)),
        avg(size_t(x.heapBytes / std::max<int64_t>(x.blocks, 1))) {}
  void operator()() {
    std::memcpy(dst.data(), s.bytes.data(), s.bytes.size());
    for (void*& b : blocks) {
      b = p3::HeapAlloc(avg);
      std::memset(b, 0, avg);
    }
    for (void* b : blocks) p3::HeapFree(b);
    benchmark::DoNotOptimize(dst.data());
  }
};

void BM_LoadFloorMemcpyAlloc(benchmark::State& st) {
  Sample& s = Get();
  LoadFloor floor(s);
  for (auto _ : st) floor();
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.bytes.size()));
}
BENCHMARK(BM_LoadFloorMemcpyAlloc)->Unit(benchmark::kMillisecond);

// Save against memcpy of the archive's bytes, in turn, both in CPU time;
// the memcpy runs once untimed before its timed run (warm, as the save's own
// data is warm from the iteration before).
void BM_SaveVsMemcpy(benchmark::State& st) {
  Sample& s = Get();
  TN_SerialBuf buf;
  std::string dst(s.bytes.size(), '\0');
  p3bench::AlternateRatioCpu(
      st, "memcpy",
      [&] {
        K_SaveTreeToSBuf(s.root, buf, true);
        benchmark::DoNotOptimize(buf.Buffer.data());
      },
      [&] {
        std::memcpy(dst.data(), s.bytes.data(), s.bytes.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
      },
      true);
}
BENCHMARK(BM_SaveVsMemcpy)->Unit(benchmark::kMillisecond);

// Load (and release) against the memcpy + allocation floor, in turn.
void BM_LoadVsFloor(benchmark::State& st) {
  Sample& s = Get();
  TN_SerialBuf buf;
  LoadFloor floor(s);
  p3bench::AlternateRatio(st, "floor", [&] { LoadCopy(s, buf); }, floor);
}
BENCHMARK(BM_LoadVsFloor)->Unit(benchmark::kMillisecond);

}  // namespace
