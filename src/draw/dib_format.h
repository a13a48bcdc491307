// The packed DIB's layout and its checks, free of any raster library: the
// 40-byte header, row sizes by pixel format, the pixel format of a bit
// count, and the header check every loader of a packed DIB runs before it
// allocates. Used by the DIB object (draw/gui) and its fuzz target.
//
// Packed DIB, all little-endian:
//   offset  size  field
//   0       4     biSize (40)
//   4       4     biWidth (> 0)
//   8       4     biHeight (> 0: rows bottom-up)
//   12      2     biPlanes (1)
//   14      2     biBitCount (1, 4, 8, 16, 24, 32)
//   16      4     biCompression (0; 3 with 16 bits: masks in the table)
//   20      4     biSizeImage (row size * height)
//   24      4     biXPelsPerMeter
//   28      4     biYPelsPerMeter
//   32      4     biClrUsed (entries of the table that follows, <= 256)
//   36      4     biClrImportant
//   40      4 * biClrUsed   colour table (blue, green, red, 0)
//   then    biSizeImage     rows, each padded to 4 bytes
#pragma once
#include <cstddef>
#include <cstdint>

struct BITMAPINFOHEADER {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// The header and room for 256 colour entries (or the three 16-bit masks).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  uint32_t bmiColors[256] = {};
};

constexpr uint32_t BI_RGB = 0, BI_BITFIELDS = 3;

// Bytes used by a row of Width pixels and that count aligned to 4 bytes;
// another format raises the assertion "Bad RPixFmt".
void N_CalcRowSize(int32_t Width, uint8_t PixFmt, int32_t& RowBytes, int32_t& RowSize);
// 1, 4, 8, 16, 24, 32 give pf1bit .. pf32bit; anything else 0.
uint8_t N_PixFmtOfBitCount(int32_t BitCount);
// The bit count of a pixel format; 0 for an unknown one.
int32_t N_BitCountOfPixFmt(uint8_t PixFmt);
// Whether a header describes a DIB this system can hold: biSize 40, a known
// bit count, width and height above 0 with at most the process-wide maximum
// picture size, at most 256 table entries, compression 0 (or 3 with 16
// bits) and biSizeImage equal to row size * height. With BufSize not 0 the
// whole packed DIB must also fit into BufSize bytes.
bool N_PackedDIBHeaderOK(const BITMAPINFOHEADER& H, size_t BufSize = 0);
