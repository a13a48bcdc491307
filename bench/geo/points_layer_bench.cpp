// The points layer's stored forms against plain peers, measured in turn
// (counter "ratio" = ours / peer): the binary save and load of 10^7
// one-point items with a code each against memcpy of the same bytes, and
// the text form of 10^6 points written against std::to_chars and read
// against std::from_chars of the same numbers, by size (10^4, 10^5 and 10^6
// points; the read also from the bytes already loaded, as the peer reads its
// string, with the spread of single pairs' ratios and the bytes each side
// scans a point).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "../bench_ratio.h"
#include "../smoke_mode.h"
#include "geo/points_layer.h"
#include "layer_bench.h"

namespace {

// n one-point items on a 1000-wide grid, item k with code k mod 5000.
TN_UDPoints* MakeLayer(int32_t n, int32_t accuracy) {
  auto* p = new TN_UDPoints;
  p->RefCounter = 1;
  p->WAccuracy = accuracy;
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> u(0, 1000);
  std::vector<TDPoint> pts(static_cast<size_t>(n));
  std::vector<int32_t> codes(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    pts[size_t(k)] = {std::round(u(rng) * 1000) / 1000, std::round(u(rng) * 1000) / 1000};
    codes[size_t(k)] = k % 5000;
  }
  p->AddPointsItems(n, pts.data(), codes.data());
  p->CalcEnvRect();
  p->TrimArrays();
  return p;
}

void BM_BinarySaveVsMemcpy(benchmark::State& st) {
  p3bench::InitMapLayers();
  TN_UDPoints* p = MakeLayer(int32_t(p3bench::Amount(1e7, 1000)), 3);
  p3bench::BinarySaveVsMemcpy(st, p);
  TN_UDBase::ReleaseRef(p, nullptr);
}

void BM_BinaryLoadVsMemcpy(benchmark::State& st) {
  p3bench::InitMapLayers();
  const int32_t n = int32_t(p3bench::Amount(1e7, 1000));
  TN_UDPoints* p = MakeLayer(n, 3);
  TN_SerialBuf buf;
  p->AddFieldsToSBuf(buf);
  TN_UDBase::ReleaseRef(p, nullptr);
  auto* q = new TN_UDPoints;
  q->RefCounter = 1;
  p3bench::BinaryLoadVsMemcpy(st, buf, n, q);
  TN_UDBase::ReleaseRef(q, nullptr);
}

// The peer of the text form: the same numbers, three decimals, fixed.
std::string PeerWrite(const TN_UDPoints& p) { return p3bench::FixedNumbers(p.DPoints.data(), p.NumElems(), 3); }

void BM_TextWriteVsToChars(benchmark::State& st) {
  p3bench::InitMapLayers();
  TN_UDPoints* p = MakeLayer(int32_t(p3bench::Amount(1e6, 1000)), 3);
  p3bench::AlternateRatioCpu(
      st, "to_chars", [&] { benchmark::DoNotOptimize(p3bench::ElementText(p).size()); },
      [&] { benchmark::DoNotOptimize(PeerWrite(*p).size()); }, false);
  TN_UDBase::ReleaseRef(p, nullptr);
}

void BM_TextReadVsFromChars(benchmark::State& st) {
  p3bench::InitMapLayers();
  TN_UDPoints* p = MakeLayer(int32_t(st.range(0)), 3);
  const std::string text = p3bench::ElementText(p), peer = PeerWrite(*p);
  const int32_t n = p->WrkNumItems;
  TN_UDBase::ReleaseRef(p, nullptr);
  auto* q = new TN_UDPoints;
  q->RefCounter = 1;
  p3bench::AlternateRatioCpu(
      st, "from_chars", [&] { p3bench::ReadElementText(q, text); },
      [&] { benchmark::DoNotOptimize(p3bench::SumNumbers(peer)); }, false);
  if (q->WrkNumItems != n) st.SkipWithError("the text did not read whole");
  TN_UDBase::ReleaseRef(q, nullptr);
}

// The same read from the element's bytes already loaded, as the peer reads
// its string: the copy of the bytes (standing for the file's loading) is
// made outside the timed part, where the row above times it.
void BM_TextReadLoadedVsFromChars(benchmark::State& st) {
  p3bench::InitMapLayers();
  TN_UDPoints* p = MakeLayer(int32_t(st.range(0)), 3);
  const std::string text = p3bench::ElementText(p), peer = PeerWrite(*p);
  const int32_t n = p->WrkNumItems;
  TN_UDBase::ReleaseRef(p, nullptr);
  auto* q = new TN_UDPoints;
  q->RefCounter = 1;
  p3bench::LoadedReadVsPeerCpu(st, "from_chars", q, text, [&] { benchmark::DoNotOptimize(p3bench::SumNumbers(peer)); });
  if (q->WrkNumItems != n) st.SkipWithError("the text did not read whole");
  // the bytes each side scans a point (ours: an item header and a point line)
  st.counters["bytes_per_point"] = double(text.size()) / double(n);
  st.counters["peer_bytes_per_point"] = double(peer.size()) / double(n);
  TN_UDBase::ReleaseRef(q, nullptr);
}

}  // namespace

BENCHMARK(BM_BinarySaveVsMemcpy)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));
BENCHMARK(BM_BinaryLoadVsMemcpy)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));
BENCHMARK(BM_TextWriteVsToChars)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(3));
// The reads by size: the smallest is the one the smoke pass runs.
static void ReadSizes(benchmark::internal::Benchmark* b) {
  b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_TextReadVsFromChars)->Apply(ReadSizes)->Iterations(p3bench::Iterations(3));
BENCHMARK(BM_TextReadLoadedVsFromChars)->Apply(ReadSizes)->Iterations(p3bench::Iterations(7));
