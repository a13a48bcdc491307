// Fuzz target for the unpacking of a picture's compressed pixels: the first
// eight bytes describe the raster (pixel format, storage, width, height,
// palette size, transparency), the rest is the zlib stream. Any input
// unpacks or raises "Bad PictAsZLibRA" without reading or writing past
// anything; what unpacks packs to a stream that unpacks to the same pixels,
// mask and palette and packs to the same bytes again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comp/gui/picture_components.h"
#include "platform/exceptions.h"

namespace picture_pixels_fuzz {

namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

bool SameRaster(const TN_RasterObj& A, const TN_RasterObj& B) {
  if (A.RR.RWidth != B.RR.RWidth || A.RR.RHeight != B.RR.RHeight || A.RR.RPixFmt != B.RR.RPixFmt ||
      A.RowSize != B.RowSize || A.MaskSize != B.MaskSize || A.RR.RPalSize != B.RR.RPalSize)
    return false;
  std::vector<uint8_t> RA(static_cast<size_t>(A.RowSize)), RB(static_cast<size_t>(B.RowSize));
  for (int32_t y = 0; y < A.RR.RHeight; ++y) {
    A.GetDIBRow(y, RA.data());
    B.GetDIBRow(y, RB.data());
    if (RA != RB) return false;
  }
  if (A.MaskSize > 0 && std::memcmp(A.MaskPtr, B.MaskPtr, size_t(A.MaskSize)) != 0) return false;
  for (int32_t i = 0; i < A.RR.RPalSize; ++i)
    if ((A.PalPtr[i] & 0xFFFFFF) != (B.PalPtr[i] & 0xFFFFFF)) return false;
  return true;
}

}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > (1u << 20)) return 0;
  static const uint8_t kFormats[] = {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit, 0, 4};
  TN_Raster d;
  d.RPixFmt = kFormats[data[0] % 8];
  d.RType = uint8_t(data[1] % 5);                           // 0 and 4 are refused
  d.RWidth = int32_t(data[2] | (data[3] & 0x0F) << 8) - 8;  // a few below 1 are refused
  d.RHeight = int32_t(data[4]) - 2;
  d.RPalSize = int32_t(data[5] | (data[6] & 1) << 8) - (data[6] & 2 ? 1 : 0);
  d.RTranspColor = data[7] & 1 ? int32_t(0x000000) : -1;
  // An exact-size copy, so that a read past the stream is seen.
  std::vector<uint8_t> in(data + 8, data + size);
  std::unique_ptr<TN_RasterObj> a;
  try {
    a = N_UnpackRasterPixels(d, in.data(), int64_t(in.size()));
  } catch (const p3::Exception& e) {
    Require(e.Message().rfind("Bad PictAsZLibRA", 0) == 0, "only the unpacking's own fault is raised");
    return 0;
  }
  const std::vector<uint8_t> first = N_PackRasterPixels(*a, 6);
  std::unique_ptr<TN_RasterObj> b;
  try {
    b = N_UnpackRasterPixels(d, first.data(), int64_t(first.size()));
  } catch (const p3::Exception&) {
    Require(false, "a packed raster unpacks again");
  }
  Require(SameRaster(*a, *b), "pixels, mask and palette survive packing");
  Require(N_PackRasterPixels(*b, 6) == first, "pack, unpack, pack gives the same bytes");
  return 0;
}

}  // namespace picture_pixels_fuzz
