// Data code spaces against plain C++ doing the same work, in one run:
// - 10^6 subspace code lookups among 100,000 codes against std::unordered_map
//   over the same keys folded to upper case (Latin and Cyrillic), the query
//   folded too;
// - one subspace conversion over 10^6 positions against a loop doing the
//   same two gathers (inverse table, then lookup);
// - an element change of a space with 1,000 vectors in an archive of 50,000
//   objects against a bare walk of the same tree plus a copy of the same
//   values.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "../bench_units.h"
#include "codes/registration.h"
#include "codes/data_spaces.h"
#include "platform/heap.h"
#include "platform/text.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "tree/paths.h"
#include "tree/startup.h"

namespace {

constexpr int kCodes = 100000, kLookups = 1000000, kPositions = 1000000;
constexpr int kVectors = 1000, kObjects = 50000, kElems = 100;

void PutText(void* slot, const std::string& s) {
  p3::hstr::Release(K_LoadRef(slot));
  K_StoreRef(slot, p3::hstr::New(s.data(), s.size()));
}

struct World {
  TN_UDBase* root = nullptr;
  TN_UDBase* arch = nullptr;
  TK_UDDCSSpace* codesSub = nullptr;  // 100,000 codes
  std::vector<std::string> queries;
  std::unordered_map<std::string, int> peerMap;
  TK_UDDCSSpace *convA = nullptr, *convB = nullptr;  // 10^6 positions each
  TK_UDDCSpace* small = nullptr;                      // kElems elements, vectors on its full subspace
  std::vector<int32_t> reverse;                       // new-to-old: reversed order
};

// Upper case of every CP1251 byte, by table (the peer's folding).
const std::string& Fold(const std::string& s, std::string& buf) {
  static const auto up = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 256; ++c) t[size_t(c)] = p3::AnsiUpChar(char(c));
    return t;
  }();
  buf.resize(s.size());
  for (size_t i = 0; i < s.size(); ++i) buf[i] = up[uint8_t(s[i])];
  return buf;
}

World& Get() {
  static World w = [] {
    World r;
    K_AUDTreeInit();
    K_ASPLInit();
    K_ACSInit();
    r.root = p3bench::NewRootWithSPL();
    p3bench::CompileDataUnits({"K_CSTypes.spl"});
    r.arch = new TN_UDBase;
    r.arch->ObjName = "Arch";
    r.root->AddOneChild(r.arch);
    K_CurArchive = r.arch;
    K_InitDCSpacesRoot(nullptr);

    // codes "Код<n>" and "ab<n>"; queries in other letter cases
    TK_UDDCSpace* s = K_CreateDCSpace("Codes", "");
    TK_RArray* codes = s->ItemsArray(0);
    for (int k = 0; k < 3; ++k) s->ItemsArray(k)->ASetLength(kCodes);
    const std::string ru = p3::Ru("Код"), ruLow = p3::Ru("кОД");
    std::string buf;
    for (int i = 0; i < kCodes; ++i) {
      const std::string c = (i % 2 ? ru : std::string("ab")) + std::to_string(i);
      PutText(codes->ElemPtr(i), c);
      r.peerMap.emplace(Fold(c, buf), i);
    }
    s->InitFullSSpace(kCodes);
    r.codesSub = s->GetFullSSpace();
    std::mt19937 rng(7);
    for (int i = 0; i < kLookups; ++i) {
      const int n = int(rng() % (kCodes + kCodes / 10));  // about 9 % misses
      r.queries.push_back((n % 2 ? ruLow : std::string("AB")) + std::to_string(n));
    }

    // two subspaces of 10^6 positions in a space of 10^6 elements
    TK_UDDCSpace* big = K_CreateDCSpace("Big", "");
    for (int k = 0; k < 3; ++k) big->ItemsArray(k)->ASetLength(kPositions);
    std::vector<int32_t> a(kPositions), b(kPositions);
    std::iota(a.begin(), a.end(), 0);
    std::shuffle(a.begin(), a.end(), rng);
    std::iota(b.begin(), b.end(), 0);
    std::shuffle(b.begin(), b.end(), rng);
    for (int i = 0; i < kPositions; i += 10) b[size_t(i)] = -1;
    r.convA = big->CreateDCSSpace("A", 0, {});
    r.convA->SetItemsInds(a.data(), kPositions, false);
    r.convB = big->CreateDCSSpace("B", 0, {});
    r.convB->SetItemsInds(b.data(), kPositions, false);

    // 1,000 Double vectors on a space of 100 elements among 49,000 plain objects
    r.small = K_CreateDCSpace("Small", "");
    for (int k = 0; k < 3; ++k) r.small->ItemsArray(k)->ASetLength(kElems);
    r.small->InitFullSSpace(kElems);
    const int folders = 100, plainPer = (kObjects - kVectors) / folders, vecPer = kVectors / folders;
    const double one = 1;
    for (int f = 0; f < folders; ++f) {
      auto* folder = new TN_UDBase;
      folder->ObjName = "F" + std::to_string(f);
      r.arch->AddOneChild(folder);
      for (int i = 0; i < plainPer; ++i) folder->AddOneChild(new TN_UDBase);
      for (int i = 0; i < vecPer; ++i) {
        TK_UDVector* v = K_CreateDCSSVector(r.small->GetFullSSpace(), "V", &one, {K_isDouble, 0});
        for (int e = 0; e < kElems; ++e) *static_cast<double*>(v->PElem(e)) = e + f;
        folder->AddOneChild(v);
      }
    }
    r.reverse.resize(kElems);
    for (int e = 0; e < kElems; ++e) r.reverse[size_t(e)] = kElems - 1 - e;
    return r;
  }();
  return w;
}

void BM_IndexOfCode_Ours(benchmark::State& st) {
  World& w = Get();
  w.codesSub->IndexOfCode("warm");  // the hashed list is built on first use
  for (auto _ : st) {
    int64_t sum = 0;
    for (const std::string& q : w.queries) sum += w.codesSub->IndexOfCode(q);
    benchmark::DoNotOptimize(sum);
  }
  st.SetItemsProcessed(st.iterations() * kLookups);
}
void BM_IndexOfCode_UnorderedMap(benchmark::State& st) {
  World& w = Get();
  std::string buf;
  for (auto _ : st) {
    int64_t sum = 0;
    for (const std::string& q : w.queries) {
      auto it = w.peerMap.find(Fold(q, buf));
      sum += it == w.peerMap.end() ? -1 : it->second;
    }
    benchmark::DoNotOptimize(sum);
  }
  st.SetItemsProcessed(st.iterations() * kLookups);
}

void BM_ConvInds_Ours(benchmark::State& st) {
  World& w = Get();
  std::vector<int32_t> out(kPositions);
  for (auto _ : st) {
    K_BuildDCSSpacesConvInds(w.convA, w.convB, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  st.SetItemsProcessed(st.iterations() * kPositions);
}
void BM_ConvInds_PlainLoop(benchmark::State& st) {
  World& w = Get();
  const int32_t* a = w.convA->Inds();
  const int32_t* b = w.convB->Inds();
  std::vector<int32_t> out(kPositions), inv;
  for (auto _ : st) {
    inv.assign(kPositions, -1);
    for (int p = 0; p < kPositions; ++p) inv[size_t(a[p])] = p;
    for (int j = 0; j < kPositions; ++j) out[size_t(j)] = b[j] >= 0 ? inv[size_t(b[j])] : -1;
    benchmark::DoNotOptimize(out.data());
  }
  st.SetItemsProcessed(st.iterations() * kPositions);
}

void BM_ApplyItemsChange_Ours(benchmark::State& st) {
  World& w = Get();
  for (auto _ : st) w.small->ApplyItemsChange(w.reverse.data(), kElems);  // reversing keeps the count
  st.SetItemsProcessed(st.iterations() * kVectors);
}
void BM_ApplyItemsChange_WalkAndCopy(benchmark::State& st) {
  World& w = Get();
  std::vector<std::vector<double>> copies(kVectors);
  for (auto _ : st) {
    size_t n = 0;
    std::vector<TN_UDBase*> stack{w.arch};
    while (!stack.empty()) {
      TN_UDBase* o = stack.back();
      stack.pop_back();
      if (o->CI() == K_UDVectorCI) {
        auto* v = static_cast<TK_UDVector*>(o);
        const double* src = static_cast<const double*>(v->PData());
        std::vector<double>& dst = copies[n++ % kVectors];
        dst.assign(kElems, 0.0);
        for (int j = 0; j < kElems; ++j) dst[size_t(j)] = src[w.reverse[size_t(j)]];
        continue;
      }
      for (int i = o->DirHigh(); i >= 0; --i)
        if (TN_UDBase* c = o->GetDEChild(i); c && c->Owner == o) stack.push_back(c);
    }
    benchmark::DoNotOptimize(copies.data());
  }
  st.SetItemsProcessed(st.iterations() * kVectors);
}

BENCHMARK(BM_IndexOfCode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexOfCode_UnorderedMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvInds_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvInds_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyItemsChange_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyItemsChange_WalkAndCopy)->Unit(benchmark::kMillisecond);

}  // namespace
