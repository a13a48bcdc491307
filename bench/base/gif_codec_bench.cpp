// GIF encode and decode of 5000 x 5000 pictures: a map-like pattern of six
// colours with scattered pixels (argument 0), and pixels of 8 or 256 random
// colours (arguments 8, 256; the last hardly compresses). Our codec against
// giflib in the same run; the ratio of the times is the figure.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/gif_codec.h"

namespace {

// Times LZW-heavy GIF work on 25 million pixels, with the rate given in pixels. Indexes builds
// each kind of picture once and shares it among the benchmarks. Our encoder reuses one prepared
// TGifFile, while giflib writes a complete new file into a string each time. Both decoders read a
// file made by giflib, so they face the same compressed bytes.
const int kW = 5000, kH = 5000;

// Kind 0: the map-like picture; 8 or 256: random colours.
const std::vector<uint8_t>& Indexes(int kind) {
  static std::vector<uint8_t> idx[3];
  // Each kind has its own slot, filled on first use. Any kind other than 0 and 8 lands in the
  // third slot, so a new kind needs a slot of its own or it would get the 256-colour picture once
  // that is built.
  std::vector<uint8_t>& v = idx[kind == 0 ? 0 : kind == 8 ? 1 : 2];
  if (v.empty()) {
    v.resize(size_t(kW) * kH);
    std::mt19937 rng(5);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t c;
        if (kind == 0) {
          // Cells are 97 by 131 pixels, cut by diagonal bands 411 wide. At x = 100, y = 200 the
          // sum is 3 + 5 + 0 = 8, giving colour 2.
          c = uint8_t(((x / 97) * 3 + (y / 131) * 5 + ((x + y) / 411)) % 6);
          // About one pixel in 50 becomes colour 6 or 7, which the pattern never yields; these
          // break up the long runs.
          if (rng() % 50 == 0) c = uint8_t(6 + rng() % 2);
        } else {
          c = uint8_t(rng() % uint32_t(kind));
        }
        v[size_t(y) * kW + x] = c;
      }
  }
  return v;
}
// Kinds 0 and 8 both use indexes 0 to 7, so three bits hold them.
int Bits(int kind) { return kind == 256 ? 8 : 3; }

int WriteMem(GifFileType* g, const GifByteType* buf, int n) {
  static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(buf), size_t(n));
  // giflib takes any count other than n as a failed write.
  return n;
}
struct Src {
  const std::string* s;
  size_t pos;
};
int ReadMem(GifFileType* g, GifByteType* buf, int n) {
  auto* s = static_cast<Src*>(g->UserData);
  // Near the end fewer than n bytes are handed over, and 0 once all are read, so the copy stays
  // inside the string.
  const size_t take = std::min<size_t>(size_t(n), s->s->size() - s->pos);
  std::memcpy(buf, s->s->data() + s->pos, take);
  s->pos += take;
  return int(take);
}

std::string GiflibEncode(int kind) {
  std::string out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, WriteMem, &err);
  const int n = 1 << Bits(kind);
  GifColorType cols[256];
  // The casts wrap modulo 256: for i = 9 the red value 270 becomes 14. The colours do not affect
  // the LZW data, which holds only indexes.
  for (int i = 0; i < n; ++i) cols[i] = {GifByteType(i * 30), GifByteType(255 - i * 30), GifByteType(i * 17)};
  ColorMapObject* map = GifMakeMapObject(n, cols);
  // giflib requires this order: screen descriptor, image descriptor, then exactly kH lines.
  EGifPutScreenDesc(g, kW, kH, Bits(kind), 0, map);
  EGifPutImageDesc(g, 0, 0, kW, kH, false, nullptr);
  const auto& idx = Indexes(kind);
  for (int y = 0; y < kH; ++y) EGifPutLine(g, const_cast<GifPixelType*>(&idx[size_t(y) * kW]), kW);
  // Closing writes the trailer into out and frees g, so it must come before out is returned. The
  // colour map is still ours, as giflib keeps its own copy.
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

// A file holding the picture as decoded indexes with its tables; each
// SaveToBytes after clearing the encoded data encodes it again.
std::unique_ptr<TGifFile> OursFile(int kind) {
  auto gif = std::make_unique<TGifFile>();
  auto bmp = std::make_unique<TGifBitmap>();
  bmp->Width = 1;
  bmp->Height = 1;
  bmp->Pixels = {0};
  gif->AddBitmap(std::move(bmp));
  gif->SaveToBytes();  // a one-pixel image with its tables, then put the picture in
  TGifSubImage& img = gif->GetSubImage(1);
  img.SetBounds(0, 0, kW, kH);
  img.Pixels = std::make_unique<TByteArray2D>(kW, kH);
  // Needs bounds and array of exactly kW by kH, as the whole picture is copied in one block, row
  // after row.
  std::memcpy(img.Pixels->Data(), Indexes(kind).data(), Indexes(kind).size());
  // Code size, table length and BitsPerPixel must agree: 3 bits go with 8 entries, 8 bits with
  // 256.
  img.LZWCodeSize = uint8_t(Bits(kind));
  gif->GlobalColorTable = TColorTable(1 << Bits(kind));
  gif->BitsPerPixel = Bits(kind);
  return gif;
}

void BM_GifEncode_Ours(benchmark::State& st) {
  auto gif = OursFile(int(st.range(0)));
  for (auto _ : st) {
    gif->GetSubImage(1).EncodedData.Clear();
    benchmark::DoNotOptimize(gif->SaveToBytes());
  }
  st.SetItemsProcessed(st.iterations() * int64_t(kW) * kH);
}
void BM_GifEncode_Giflib(benchmark::State& st) {
  // Builds the picture now, so that the first timed encode does not pay for it.
  Indexes(int(st.range(0)));
  for (auto _ : st) benchmark::DoNotOptimize(GiflibEncode(int(st.range(0))));
  st.SetItemsProcessed(st.iterations() * int64_t(kW) * kH);
}

void BM_GifDecode_Ours(benchmark::State& st) {
  const std::string file = GiflibEncode(int(st.range(0)));
  for (auto _ : st) {
    // A new object for each pass, so its construction and destruction are timed, as opening and
    // closing are for giflib.
    TGifFile gif;
    gif.LoadFromBytes(reinterpret_cast<const uint8_t*>(file.data()), int64_t(file.size()));
    benchmark::DoNotOptimize(gif.GetSubImage(1).Pixels->Data());
  }
  st.SetItemsProcessed(st.iterations() * int64_t(kW) * kH);
}
void BM_GifDecode_Giflib(benchmark::State& st) {
  const std::string file = GiflibEncode(int(st.range(0)));
  for (auto _ : st) {
    // Starts at position 0 for every pass; a used Src would be at its end and the open would fail.
    Src src{&file, 0};
    int err = 0;
    GifFileType* g = DGifOpen(&src, ReadMem, &err);
    DGifSlurp(g);
    // The raster belongs to g and is gone after the close below.
    benchmark::DoNotOptimize(g->SavedImages[0].RasterBits);
    DGifCloseFile(g, &err);
  }
  st.SetItemsProcessed(st.iterations() * int64_t(kW) * kH);
}

BENCHMARK(BM_GifEncode_Ours)->Arg(0)->Arg(8)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifEncode_Giflib)->Arg(0)->Arg(8)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifDecode_Ours)->Arg(0)->Arg(8)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifDecode_Giflib)->Arg(0)->Arg(8)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
