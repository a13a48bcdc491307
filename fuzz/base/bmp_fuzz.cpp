// Fuzz target for the BMP reader: any input decodes or fails with an error;
// a decoded picture written again reads back with the same pixels.
#include <cstdint>
#include <cstdlib>

#include "base/picture_files.h"
#include "platform/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  TN_RawImage img;
  try {
    img = N_DecodeBMP(data, int64_t(size));
  } catch (const p3::Exception&) {
    return 0;
  }
  if (int64_t(img.Width) * img.Height > (1 << 22)) return 0;
  img.DpiX = img.DpiY = 0;
  const std::string bytes = N_EncodeBMP(img);
  const TN_RawImage back = N_DecodeBMP(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
  if (back.Width != img.Width || back.Height != img.Height || back.Pixels != img.Pixels) std::abort();
  return 0;
}
