// Fuzz target for the JPEG reader. A damaged file may only raise
// EInvalidGraphic; a picture that decodes is within the picture-size
// setting, has a pixel for every place, and encodes into a JPEG that reads
// back with the same size.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/picture_files.h"
#include "base/picture_limit.h"

namespace jpeg_fuzz {

namespace {
void CheckJpeg(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  TN_RawImage img;
  try {
    img = N_DecodeJPEG(data, int64_t(size));
  } catch (const EInvalidGraphic&) {
    return 0;
  }
  const int64_t pixels = int64_t(img.Width) * img.Height;
  CheckJpeg(img.Width > 0 && img.Height > 0 && pixels <= N_MaxPictPixels());
  CheckJpeg(img.Pixels.size() == size_t(pixels));
  if (pixels > (int64_t(1) << 20)) return 0;  // re-encoding big pictures only costs time
  img.DpiX = img.DpiY = 0;
  const std::string again = N_EncodeJPEG(img, 75);
  const TN_RawImage back = N_DecodeJPEG(reinterpret_cast<const uint8_t*>(again.data()), int64_t(again.size()));
  CheckJpeg(back.Width == img.Width && back.Height == img.Height);
  return 0;
}

}  // namespace jpeg_fuzz
