// BMP file heads and file checks of the raster objects (see raster_files.h).
#include "draw/raster_files.h"

#include "platform/exceptions.h"

namespace {

// Shifts the bytes out low one first, so the file is little-endian on any machine; 54 becomes 36
// 00 00 00 in hex.
void Put32(std::string& S, uint32_t V) {
  const char B[4] = {char(V), char(V >> 8), char(V >> 16), char(V >> 24)};
  S.append(B, 4);
}
void Put16(std::string& S, uint32_t V) {
  const char B[2] = {char(V), char(V >> 8)};
  S.append(B, 2);
}

}  // namespace

void N_AddBMPFileHead(std::string& Out, const BITMAPINFO& Info, int32_t TableCount, int64_t ImageSize) {
  P3_ASSERT(TableCount >= 0 && TableCount <= 256, "Bad TableCount");
  const int64_t Head = 54 + 4 * int64_t(TableCount);
  const int64_t Total = Head + ImageSize;
  // Thrown before the first append, so a refused size leaves Out as it was.
  if (ImageSize < 0 || Total > 0x7FFFFFFF) throw p3::ERangeError("Range check error");
  const BITMAPINFOHEADER& H = Info.bmiHeader;
  Out += "BM";
  Put32(Out, uint32_t(Total));
  Put32(Out, 0);
  Put32(Out, uint32_t(Head));
  Put32(Out, H.biSize);
  Put32(Out, uint32_t(H.biWidth));
  Put32(Out, uint32_t(H.biHeight));
  Put16(Out, H.biPlanes);
  Put16(Out, H.biBitCount);
  Put32(Out, H.biCompression);
  Put32(Out, H.biSizeImage);
  Put32(Out, uint32_t(H.biXPelsPerMeter));
  Put32(Out, uint32_t(H.biYPelsPerMeter));
  Put32(Out, H.biClrUsed);
  Put32(Out, H.biClrImportant);
  // Each entry goes out low byte first, giving blue, green, red, 0. Three 16-bit masks take the
  // same path: TableCount 3 makes Head 66.
  for (int32_t i = 0; i < TableCount; ++i) Put32(Out, Info.bmiColors[i]);
}

bool N_RasterTakesBMP(const TN_BMPInfo& Info) {
  if (Info.ClrUsed > 256) return false;
  // The depth test comes first, so the shift is at most 8. A 4-bit file passes with 0 to 16
  // entries.
  return Info.BitCount > 8 || Info.ClrUsed <= (1u << Info.BitCount);
}
