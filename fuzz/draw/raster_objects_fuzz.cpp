// Fuzz target for the raster object's BMP loader (corpus raster_objects/):
// any input loads or leaves the raster empty without raising; what loads
// saves, loads again to the same description, palette and pixels, and
// saves to the same bytes. The first input byte's low bit picks the
// storage: a byte array or a QImage.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "draw/gui/raster_objects.h"

namespace raster_objects_fuzz {

namespace {

void Require(bool Ok, const char* What) {
  if (Ok) return;
  std::fprintf(stderr, "property failed: %s\n", What);
  std::abort();
}

}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  const std::vector<uint8_t> in(data, data + size);  // exact size: a read past it is seen
  const uint8_t Type = size && (data[0] & 1) ? N_rtBitmap : N_rtBArray;
  TN_RasterObj A(Type);
  bool Ok = false;
  try {
    Ok = A.LoadFromBMPBytes(in.data(), int64_t(in.size()));
  } catch (...) {
    Require(false, "a load raises nothing");
  }
  if (!Ok) {
    Require(A.RR.RWidth == 0 && A.PixPtr == nullptr && A.RR.RBitmap.isNull(), "a failed load leaves the raster empty");
    return 0;
  }
  const std::string First = A.SaveToBMPBytes();
  TN_RasterObj B(Type);
  Require(B.LoadFromBMPBytes(reinterpret_cast<const uint8_t*>(First.data()), int64_t(First.size())),
          "a saved raster loads again");
  Require(B.RR.RPixFmt == A.RR.RPixFmt && B.RR.RWidth == A.RR.RWidth && B.RR.RHeight == A.RR.RHeight,
          "the same size and format");
  Require(B.RR.RPalSize == A.RR.RPalSize, "the same palette size");
  for (int32_t i = 0; i < A.RR.RPalSize; ++i) Require(A.PalPtr[i] == B.PalPtr[i], "the same palette");
  for (int32_t y = 0; y < A.RR.RHeight; ++y)
    for (int32_t x = 0; x < A.RR.RWidth; ++x)
      Require(A.GetPixColor(x, y) == B.GetPixColor(x, y) && A.GetPixValue(x, y) == B.GetPixValue(x, y),
              "the same pixels");
  Require(B.SaveToBMPBytes() == First, "save, load, save gives the same bytes");
  return 0;
}

}  // namespace raster_objects_fuzz
