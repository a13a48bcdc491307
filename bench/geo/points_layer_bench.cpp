// The points layer's stored forms against plain peers, measured in turn
// (counter "ratio" = ours / peer): the binary save and load of 10^7
// one-point items with a code each against memcpy of the same bytes, and
// the text form of 10^6 points written and read against std::to_chars and
// std::from_chars of the same numbers.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../bench_ratio.h"
#include "../smoke_mode.h"
#include "layer_bench_init.h"
#include "base/binary_buffer.h"
#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "geo/layer_init.h"
#include "geo/points_layer.h"
#include "tree/startup.h"
#include "tree/text_archive.h"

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
  p3bench::GeoLayersInit();
  const int32_t n = int32_t(p3bench::Amount(1e7, 1000));
  TN_UDPoints* p = MakeLayer(n, 3);
  TN_SerialBuf buf;
  p->AddFieldsToSBuf(buf);
  const std::string_view bytes = buf.Data();
  std::vector<char> src(bytes.begin(), bytes.end()), dst(bytes.size());
  p3bench::AlternateRatio(
      st, "memcpy",
      [&] {
        buf.Init(true);
        p->AddFieldsToSBuf(buf);
        benchmark::DoNotOptimize(buf.WriteOfs);
      },
      [&] {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
      });
  st.counters["bytes"] = double(bytes.size());
  TN_UDBase::ReleaseRef(p, nullptr);
}

void BM_BinaryLoadVsMemcpy(benchmark::State& st) {
  p3bench::GeoLayersInit();
  const int32_t n = int32_t(p3bench::Amount(1e7, 1000));
  TN_UDPoints* p = MakeLayer(n, 3);
  TN_SerialBuf buf;
  p->AddFieldsToSBuf(buf);
  TN_UDBase::ReleaseRef(p, nullptr);
  const std::string_view bytes = buf.Data();
  std::vector<char> src(bytes.begin(), bytes.end()), dst(bytes.size());
  auto* q = new TN_UDPoints;
  q->RefCounter = 1;
  // one load first: the layer holds its arrays as the peer holds its
  // destination, so both sides copy into memory already there
  buf.ReadOfs = N_SBufHeaderSize;
  q->GetFieldsFromSBuf(buf);
  p3bench::AlternateRatio(
      st, "memcpy",
      [&] {
        buf.ReadOfs = N_SBufHeaderSize;
        q->GetFieldsFromSBuf(buf);
        benchmark::DoNotOptimize(q->WrkNumItems);
      },
      [&] {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
      });
  if (q->WrkNumItems != n) st.SkipWithError("the layer did not load whole");
  TN_UDBase::ReleaseRef(q, nullptr);
}

// The numbers of the layer as text and back by the standard conversions:
// the peer of the text form (three decimals, fixed notation).
std::string PeerWrite(const TN_UDPoints& p) {
  std::string s;
  s.reserve(size_t(p.NumElems()) * 24);
  char b[64];
  for (int32_t i = 0; i < p.NumElems(); ++i) {
    for (double v : {p.DPoints[i].X, p.DPoints[i].Y}) {
      const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 3);
      s.append(b, r.ptr);
      s += ' ';
    }
    s += '\n';
  }
  return s;
}

double PeerRead(const std::string& s) {
  double sum = 0;
  const char* c = s.data();
  const char* e = c + s.size();
  while (c < e) {
    while (c < e && (*c == ' ' || *c == '\n')) ++c;
    if (c >= e) break;
    double v;
    c = std::from_chars(c, e, v).ptr;
    sum += v;
  }
  return sum;
}

std::string OurWrite(TN_UDPoints* p) {
  TK_SerialTextBuf sbuf;
  K_SaveFieldsToText(p, sbuf);
  // joined into room taken at once, as the peer's text is
  size_t size = 0;
  for (int i = 0; i < sbuf.Lines.Count(); ++i) size += sbuf.Lines[i].size() + 1;
  std::string s;
  s.reserve(size);
  for (int i = 0; i < sbuf.Lines.Count(); ++i) (s += sbuf.Lines[i]) += "\n";
  return s;
}

void BM_TextWriteVsToChars(benchmark::State& st) {
  p3bench::GeoLayersInit();
  TN_UDPoints* p = MakeLayer(int32_t(p3bench::Amount(1e6, 1000)), 3);
  p3bench::AlternateRatio(
      st, "to_chars", [&] { benchmark::DoNotOptimize(OurWrite(p).size()); },
      [&] { benchmark::DoNotOptimize(PeerWrite(*p).size()); });
  TN_UDBase::ReleaseRef(p, nullptr);
}

void BM_TextReadVsFromChars(benchmark::State& st) {
  p3bench::GeoLayersInit();
  TN_UDPoints* p = MakeLayer(int32_t(p3bench::Amount(1e6, 1000)), 3);
  const std::string text = OurWrite(p), peer = PeerWrite(*p);
  const int32_t n = p->WrkNumItems;
  TN_UDBase::ReleaseRef(p, nullptr);
  auto* q = new TN_UDPoints;
  q->RefCounter = 1;
  p3bench::AlternateRatio(
      st, "from_chars",
      [&] {
        TK_SerialTextBuf sbuf;
        sbuf.Lines.SetText(text);
        sbuf.PrepareForLoading();
        std::string tag;
        int32_t type;
        sbuf.GetTag(tag, type);
        K_SetTextElemEmpty(false);
        q->GetFieldsFromText(sbuf);
      },
      [&] { benchmark::DoNotOptimize(PeerRead(peer)); });
  if (q->WrkNumItems != n) st.SkipWithError("the text did not read whole");
  TN_UDBase::ReleaseRef(q, nullptr);
}

}  // namespace

BENCHMARK(BM_BinarySaveVsMemcpy)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));
BENCHMARK(BM_BinaryLoadVsMemcpy)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));
BENCHMARK(BM_TextWriteVsToChars)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(3));
BENCHMARK(BM_TextReadVsFromChars)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(3));
