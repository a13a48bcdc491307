// Unpacking a picture's compressed pixels (a 24-bit raster of 1 MB, the
// smoke size, and 50 MB: a map-like pattern with scattered noise) against
// zlib's inflate alone into a buffer made beforehand, in one run; the
// ratio of the CPU times is the figure (goal: within 1.1).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "../bench_ratio.h"
#include "comp/gui/picture_components.h"

namespace {

struct Packed {
  TN_Raster Descr;
  std::vector<uint8_t> Bytes;
  int64_t Unpacked = 0;
};

// A width of 4096 pixels and as many rows as give Mb megabytes.
const Packed& Data(int64_t Mb) {
  static std::vector<std::pair<int64_t, Packed>> made;
  for (auto& [mb, p] : made)
    if (mb == Mb) return p;
  TN_Raster d;
  d.RType = N_rtBArray;
  d.RPixFmt = pf24bit;
  d.RWidth = 4096;
  d.RHeight = int32_t(Mb * 1024 * 1024 / (4096 * 3));
  TN_RasterObj r(d);
  std::mt19937 rng(7);
  for (int32_t y = 0; y < d.RHeight; ++y) {
    uint8_t* row = r.Row(y);
    for (int32_t x = 0; x < d.RWidth; ++x) {
      const uint32_t region = uint32_t((x / 97) * 3 + (y / 131) * 5 + (x + y) / 411) % 7;
      uint32_t c = 0x203040u + region * 0x151A1Du;
      if (rng() % 40 == 0) c ^= rng() & 0x0F0F0F;
      row[3 * x] = uint8_t(c);
      row[3 * x + 1] = uint8_t(c >> 8);
      row[3 * x + 2] = uint8_t(c >> 16);
    }
  }
  Packed p;
  p.Descr = d;
  p.Bytes = N_PackRasterPixels(r, 6);
  p.Unpacked = r.ImageSize;
  made.emplace_back(Mb, std::move(p));
  return made.back().second;
}

void BM_UnpackVsInflate(benchmark::State& st) {
  const Packed& p = Data(st.range(0));
  std::vector<uint8_t> out(size_t(p.Unpacked));
  p3bench::AlternateRatioCpu(
      st, "inflate",
      [&] {
        auto r = N_UnpackRasterPixels(p.Descr, p.Bytes.data(), int64_t(p.Bytes.size()));
        benchmark::DoNotOptimize(r->PixPtr);
      },
      [&] {
        uLongf n = uLongf(out.size());
        if (uncompress(out.data(), &n, p.Bytes.data(), uLong(p.Bytes.size())) != Z_OK || n != out.size())
          st.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
      },
      true);
  st.counters["packed_mb"] = double(p.Bytes.size()) / 1048576.0;
  st.SetBytesProcessed(int64_t(st.iterations()) * p.Unpacked);
}
BENCHMARK(BM_UnpackVsInflate)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
