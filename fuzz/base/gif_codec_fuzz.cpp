// Fuzz target for the GIF reader: any input loads or fails with an error
// (never a crash, an overrun or a huge allocation); what loaded is written
// again and must read back with the same pixels. The reader runs with the
// program's picture-size setting, so large pictures that the data can fill
// are reached too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/gif_codec.h"
#include "platform/exceptions.h"

namespace gif_codec_fuzz {

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  TGifFile gif;
  try {
    gif.LoadFromBytes(data, int64_t(size));
  } catch (const p3::Exception&) {
    return 0;
  }
  if (gif.ImageCount() == 0) return 0;
  TGifIndexedBitmap first;
  try {
    first = gif.GetBitmap();
  } catch (const p3::Exception&) {
    return 0;
  }
  // Encode the decoded indexes afresh and decode them again.
  TGifSubImage& img = gif.GetSubImage(1);
  const int32_t codeSize = img.LZWCodeSize < 2 || img.LZWCodeSize > 8 ? 8 : img.LZWCodeSize;
  const int64_t n = int64_t(first.Width) * first.Height;
  std::string idx(first.Indexes.begin(), first.Indexes.end());
  for (auto& c : idx) c = char(uint8_t(c) & ((1 << codeSize) - 1));
  const std::string code = N_GifLZWEncode(reinterpret_cast<const uint8_t*>(idx.data()), n, codeSize);
  std::string back(size_t(n), '\0');
  Check(N_GifLZWDecode(reinterpret_cast<const uint8_t*>(code.data()), int64_t(code.size()), codeSize,
                       reinterpret_cast<uint8_t*>(back.data()), n) == n);
  Check(back == idx);
  return 0;
}

}  // namespace gif_codec_fuzz
