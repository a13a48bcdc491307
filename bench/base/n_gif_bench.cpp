// GIF encode and decode of a 5000 x 5000 picture of a few colours (a map-like
// pattern of regions with some scattered pixels): our codec against giflib in
// the same run. The ratio of the times is the figure.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/n_gif.h"

namespace {

// Compares two GIF codecs on one picture of 25 million pixels and eight colours, held as one index
// byte per pixel. The picture is built once and serves all four benchmarks. For encoding, our side
// starts from a prepared TGifFile and giflib from the raw indexes; for decoding, both read the
// same giflib-made file from memory. Rates are in pixels, so the two codecs compare directly.
const int kW = 5000, kH = 5000;

const std::vector<uint8_t>& Indexes() {
  // The lambda runs on the first call only; later calls return the same 25 MB vector.
  static std::vector<uint8_t> idx = [] {
    std::vector<uint8_t> v(size_t(kW) * kH);
    std::mt19937 rng(5);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // At x = 500, y = 400 the terms are 5 * 3, 3 * 5 and 900 / 411 = 2, so 32 % 6 gives colour
        // 2.
        uint8_t c = uint8_t(((x / 97) * 3 + (y / 131) * 5 + ((x + y) / 411)) % 6);
        // Scattered pixels take colours 6 and 7, outside the pattern's 0 to 5, which brings the
        // total to eight. They draw a second random number, so changing the loop order would
        // change the picture.
        if (rng() % 50 == 0) c = uint8_t(6 + rng() % 2);
        v[size_t(y) * kW + x] = c;
      }
    return v;
  }();
  return idx;
}

// UserData is the string given to EGifOpen. The full count must be returned, or giflib reports a
// write error.
int WriteMem(GifFileType* g, const GifByteType* buf, int n) {
  static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(buf), size_t(n));
  return n;
}
struct Src {
  const std::string* s;
  size_t pos;
};
int ReadMem(GifFileType* g, GifByteType* buf, int n) {
  auto* s = static_cast<Src*>(g->UserData);
  // Limits the copy to what is left; at the end of the string this gives 0, which giflib sees as a
  // short read.
  const size_t take = std::min<size_t>(size_t(n), s->s->size() - s->pos);
  std::memcpy(buf, s->s->data() + s->pos, take);
  s->pos += take;
  return int(take);
}

std::string GiflibEncode() {
  std::string out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, WriteMem, &err);
  GifColorType cols[8];
  // No value wraps here: the last entry, i = 7, is 210, 45, 119.
  for (int i = 0; i < 8; ++i) cols[i] = {GifByteType(i * 30), GifByteType(255 - i * 30), GifByteType(i * 17)};
  ColorMapObject* map = GifMakeMapObject(8, cols);
  EGifPutScreenDesc(g, kW, kH, 3, 0, map);
  EGifPutImageDesc(g, 0, 0, kW, kH, false, nullptr);
  const auto& idx = Indexes();
  // giflib takes a non-const line, hence the cast; the indexes stay below 8 and so fit the 3 bits
  // declared above.
  for (int y = 0; y < kH; ++y) EGifPutLine(g, const_cast<GifPixelType*>(&idx[size_t(y) * kW]), kW);
  // The trailer is appended to out here, and g is freed. The map made above needs its own release.
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

// A file holding the picture as decoded indexes with its tables; each
// SaveToBytes after clearing the encoded data encodes it again.
std::unique_ptr<TGifFile> OursFile() {
  auto gif = std::make_unique<TGifFile>();
  auto bmp = std::make_unique<TGifBitmap>();
  bmp->Width = 1;
  bmp->Height = 1;
  bmp->Pixels = {0};
  gif->AddBitmap(std::move(bmp));
  gif->SaveToBytes();  // a one-pixel image with its tables, then put the picture in
  TGifSubImage& img = gif->GetSubImage(1);
  // The bounds must change together with Pixels, since the image still has the size of the
  // one-pixel bitmap.
  img.SetBounds(0, 0, kW, kH);
  img.Pixels = std::make_unique<TByteArray2D>(kW, kH);
  std::memcpy(img.Pixels->Data(), Indexes().data(), Indexes().size());
  // Three bits cover indexes 0 to 7; the table of 8 entries and BitsPerPixel below must match.
  img.LZWCodeSize = 3;
  gif->GlobalColorTable = TColorTable(8);
  gif->BitsPerPixel = 3;
  return gif;
}

void BM_GifEncode_Ours(benchmark::State& st) {
  auto gif = OursFile();
  for (auto _ : st) {
    gif->GetSubImage(1).EncodedData.Clear();
    benchmark::DoNotOptimize(gif->SaveToBytes());
  }
  st.SetItemsProcessed(st.iterations() * int64_t(kW) * kH);
}
void BM_GifEncode_Giflib(benchmark::State& st) {
  // Called for its effect: the picture is ready before timing starts.
  Indexes();
  for (auto _ : st) benchmark::DoNotOptimize(GiflibEncode());
  st.SetItemsProcessed(st.iterations() * int64_t(kW) * kH);
}

void BM_GifDecode_Ours(benchmark::State& st) {
  const std::string file = GiflibEncode();
  for (auto _ : st) {
    // Created inside the loop, so each pass decodes into an empty object and its set-up and
    // release are timed.
    TGifFile gif;
    gif.LoadFromBytes(reinterpret_cast<const uint8_t*>(file.data()), int64_t(file.size()));
    benchmark::DoNotOptimize(gif.GetSubImage(1).Pixels->Data());
  }
  st.SetItemsProcessed(st.iterations() * int64_t(kW) * kH);
}
void BM_GifDecode_Giflib(benchmark::State& st) {
  const std::string file = GiflibEncode();
  for (auto _ : st) {
    // Reading must restart at byte 0 for each open.
    Src src{&file, 0};
    int err = 0;
    GifFileType* g = DGifOpen(&src, ReadMem, &err);
    // Decodes the whole file into SavedImages, which g owns until it is closed.
    DGifSlurp(g);
    benchmark::DoNotOptimize(g->SavedImages[0].RasterBits);
    DGifCloseFile(g, &err);
  }
  st.SetItemsProcessed(st.iterations() * int64_t(kW) * kH);
}

BENCHMARK(BM_GifEncode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifEncode_Giflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifDecode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifDecode_Giflib)->Unit(benchmark::kMillisecond);

}  // namespace
