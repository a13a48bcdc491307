// Raster objects against plain peers in one run, on 4000 x 3000 pictures:
// BMP saving and loading of 24- and 32-bit rasters against fwrite and fread
// of the same bytes (the raster's save replaces the file atomically, synced,
// as every save of the system does; the peer "fwrite_sync" does the same
// with stdio), and the palette and code rasters of a map-like picture of
// 200 colours against a plain loop mapping the same pixels through
// std::unordered_map<uint32_t, int>. Counters: ours_ms, <peer>_ms, ratio.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../bench_ratio.h"
#include "../smoke_mode.h"
#include "draw/gui/raster_objects.h"
#include "platform/files.h"

namespace {

int32_t Width() { return int32_t(p3bench::Amount(4000, 200)); }
int32_t Height() { return int32_t(p3bench::Amount(3000, 150)); }

// 200 colours in blocks of 37 x 23 pixels, as a map's areas lie.
uint32_t MapColour(int32_t X, int32_t Y) {
  const uint32_t K = (uint32_t(X / 37) * 2654435761u ^ uint32_t(Y / 23) * 40503u) % 200u;
  return (K * 0x0F1D3Bu + 0x102030u) & 0xFFFFFF;
}

std::unique_ptr<TN_RasterObj> MapRaster(uint8_t Fmt) {
  auto R = std::make_unique<TN_RasterObj>(N_rtBArray);
  R->RR.RPixFmt = Fmt;
  R->RR.RWidth = Width();
  R->RR.RHeight = Height();
  R->AllocPixels();
  for (int32_t y = 0; y < R->RR.RHeight; ++y)
    for (int32_t x = 0; x < R->RR.RWidth; ++x) R->SetPixValue(x, y, MapColour(x, y));
  return R;
}

std::string Dir() {
  static const std::string D = [] {
    char T[] = "/tmp/raster_bench_XXXXXX";
    const char* P = mkdtemp(T);
    return std::string(P ? P : "/tmp");
  }();
  return D;
}

void WritePlain(const std::string& Path, const std::string& Bytes, bool Sync) {
  const std::string Tmp = Path + ".tmp";
  FILE* F = std::fopen((Sync ? Tmp : Path).c_str(), "wb");
  if (!F) return;
  std::fwrite(Bytes.data(), 1, Bytes.size(), F);
  std::fflush(F);
  if (Sync) fsync(fileno(F));
  std::fclose(F);
  if (Sync) std::rename(Tmp.c_str(), Path.c_str());
}

void BM_SaveBMP(benchmark::State& St, bool Sync) {
  const uint8_t Fmt = St.range(0) == 24 ? pf24bit : pf32bit;
  auto R = MapRaster(Fmt);
  const std::string Bytes = R->SaveToBMPBytes();
  const std::string Ours = Dir() + "/ours.bmp", Peer = Dir() + "/peer.bmp";
  p3bench::AlternateRatio(
      St, Sync ? "fwrite_sync" : "fwrite", [&] { R->SaveToBMPFile(Ours); }, [&] { WritePlain(Peer, Bytes, Sync); });
  St.counters["bytes"] = double(Bytes.size());
}

void BM_LoadBMP(benchmark::State& St) {
  const uint8_t Fmt = St.range(0) == 24 ? pf24bit : pf32bit;
  const std::string File = Dir() + "/load" + std::to_string(St.range(0)) + ".bmp";
  MapRaster(Fmt)->SaveToBMPFile(File);
  TN_RasterObj R(N_rtBArray);
  size_t Got = 0;
  p3bench::AlternateRatio(
      St, "fread",
      [&] {
        if (!R.LoadFromBMPFile(File)) St.SkipWithError("load failed");
      },
      [&] {
        FILE* F = std::fopen(File.c_str(), "rb");
        if (!F) return;
        std::fseek(F, 0, SEEK_END);
        std::vector<char> B(size_t(std::ftell(F)));
        std::fseek(F, 0, SEEK_SET);
        Got = std::fread(B.data(), 1, B.size(), F);
        std::fclose(F);
        benchmark::DoNotOptimize(B.data());
      });
  St.counters["bytes"] = double(Got);
}

// The peer of the 8-bit conversions: every pixel looked up, new colours
// numbered as they come.
void PlainMapping(const TN_RasterObj& R, std::vector<uint8_t>& Out, const std::unordered_map<uint32_t, int>* Fixed) {
  std::unordered_map<uint32_t, int> Map;
  const int32_t W = R.RR.RWidth;
  for (int32_t y = 0; y < R.RR.RHeight; ++y) {
    const uint8_t* S = R.Row(y);
    uint8_t* D = Out.data() + size_t(y) * size_t(W);
    for (int32_t x = 0; x < W; ++x) {
      const uint32_t C = uint32_t(S[3 * x]) | (uint32_t(S[3 * x + 1]) << 8) | (uint32_t(S[3 * x + 2]) << 16);
      if (Fixed) {
        auto It = Fixed->find(C);
        D[x] = uint8_t(It == Fixed->end() ? 255 : It->second);
      } else {
        auto It = Map.try_emplace(C, int(Map.size())).first;
        D[x] = uint8_t(It->second);
      }
    }
  }
  benchmark::DoNotOptimize(Out.data());
}

void BM_PalRaster(benchmark::State& St) {
  auto R = MapRaster(pf24bit);
  std::vector<uint8_t> Out(size_t(R->RR.RWidth) * size_t(R->RR.RHeight));
  int32_t Colours = 0;
  p3bench::AlternateRatio(
      St, "unordered_map",
      [&] {
        std::unique_ptr<TN_RasterObj> P(R->CreatePalRaster(N_rtBArray));
        Colours = P ? P->RR.RPalSize : -1;
      },
      [&] { PlainMapping(*R, Out, nullptr); });
  St.counters["colours"] = Colours;
}

void BM_CodeRaster(benchmark::State& St) {
  auto R = MapRaster(pf24bit);
  // 150 object colours and 30 other colours of the 200.
  std::vector<int32_t> Obj, Other;
  std::unordered_map<uint32_t, int> Fixed;
  for (uint32_t K = 0; K < 180; ++K) {
    const uint32_t C = (K * 0x0F1D3Bu + 0x102030u) & 0xFFFFFF;  // blue-first, as MapColour
    const int32_t Ref = int32_t(((C & 0xFF) << 16) | (C & 0xFF00) | (C >> 16));
    if (K < 150) {
      Obj.push_back(Ref);
      Fixed.emplace(C, int(K));
    } else {
      Other.push_back(Ref);
      Fixed.emplace(C, 254);
    }
  }
  std::vector<uint8_t> Out(size_t(R->RR.RWidth) * size_t(R->RR.RHeight));
  p3bench::AlternateRatio(
      St, "unordered_map",
      [&] {
        std::unique_ptr<TN_RasterObj> C(R->CreateCodeRaster(N_rtBArray, Obj.data(), int32_t(Obj.size()), Other.data(),
                                                            int32_t(Other.size()), 0, 0xFFFFFF, 1));
        benchmark::DoNotOptimize(C.get());
      },
      [&] { PlainMapping(*R, Out, &Fixed); });
}

}  // namespace

BENCHMARK_CAPTURE(BM_SaveBMP, fwrite, false)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));
BENCHMARK_CAPTURE(BM_SaveBMP, sync, true)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));
BENCHMARK(BM_LoadBMP)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));
BENCHMARK(BM_PalRaster)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));
BENCHMARK(BM_CodeRaster)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));
