// Row sizes and header checks of packed DIBs.
#include "draw/dib_format.h"

#include "base/picture_limit.h"
#include "draw/canvas_device.h"
#include "platform/exceptions.h"

// Sizes bitmap rows, converts between bit counts and pixel formats, and checks a packed DIB's
// header against the sizes its own fields imply. The header check gets the pixel format from
// N_PixFmtOfBitCount but does its row arithmetic in 64 bits itself, so an outsized width is
// rejected without overflowing. A row of 5 pixels at 24 bits uses 15 bytes and is padded to 16.
void N_CalcRowSize(int32_t Width, uint8_t PixFmt, int32_t& RowBytes, int32_t& RowSize) {
  switch (PixFmt) {
    case pf1bit: RowBytes = (Width - 1) / 8 + 1; break;
    case pf4bit: RowBytes = (Width - 1) / 2 + 1; break;
    case pf8bit: RowBytes = Width; break;
    case pf16bit: RowBytes = p3::CheckedMul32(2, Width); break;
    case pf24bit: RowBytes = p3::CheckedMul32(3, Width); break;
    case pf32bit: RowBytes = p3::CheckedMul32(4, Width); break;
    default: P3_ASSERT(false, "Bad RPixFmt");
  }
  RowSize = p3::CheckedAdd32(RowBytes, 3) & ~3;
}

uint8_t N_PixFmtOfBitCount(int32_t BitCount) {
  switch (BitCount) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16: return pf16bit;
    case 24: return pf24bit;
    case 32: return pf32bit;
  }
  return 0;
}

int32_t N_BitCountOfPixFmt(uint8_t PixFmt) {
  switch (PixFmt) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
  }
  return 0;
}

bool N_PackedDIBHeaderOK(const BITMAPINFOHEADER& H, size_t BufSize) {
  const uint8_t fmt = N_PixFmtOfBitCount(H.biBitCount);
  if (H.biSize != 40 || fmt == 0 || H.biWidth <= 0 || H.biHeight <= 0 || H.biClrUsed > 256) return false;
  // Width and height are known to be above 0 here, and their 64-bit product cannot wrap round to a
  // small count.
  if (int64_t(H.biWidth) * H.biHeight > N_MaxPictPixels()) return false;
  if (!(H.biCompression == BI_RGB || (H.biCompression == BI_BITFIELDS && H.biBitCount == 16))) return false;
  const int64_t rowBytes = fmt == pf1bit   ? (int64_t(H.biWidth) + 7) / 8
                           : fmt == pf4bit ? (int64_t(H.biWidth) + 1) / 2
                                           : int64_t(H.biWidth) * (H.biBitCount / 8);
  const int64_t rowSize = (rowBytes + 3) & ~int64_t(3);
  if (int64_t(H.biSizeImage) != rowSize * H.biHeight) return false;
  if (BufSize == 0) return true;
  // 10 by 2 pixels at 24 bits give rows of 30 bytes padded to 32, so biSizeImage must be 64 and,
  // without a table, BufSize at least 104.
  return 40 + 4 * int64_t(H.biClrUsed) + int64_t(H.biSizeImage) <= int64_t(BufSize);
}
