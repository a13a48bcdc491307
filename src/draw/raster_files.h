// BMP files of the raster objects, free of any raster library: the file
// header a raster's info header and colour table make, the grey table of a
// palette raster without a palette, and what a raster's loader asks of a
// file beyond the base codec's checks. Used by draw/gui/raster_objects.
//
// A raster's BMP file, all little-endian:
//   offset  size  field
//   0       2     bfType "BM"
//   2       4     bfSize (H + image size)
//   6       4     bfReserved1, bfReserved2 (0)
//   10      4     bfOffBits (H = 54 + T)
//   14      40    BITMAPINFOHEADER (draw/dib_format.h)
//   54      T     colour table: 4 bytes an entry (blue, green, red, 0), or
//                 the three 16-bit masks 0xF800, 0x07E0, 0x001F (T = 12)
//   H       -     rows, bottom row first, each padded to 4 bytes
#pragma once
#include <cstdint>
#include <string>

#include "base/picture_files.h"
#include "draw/dib_format.h"

// Entry I of the table a palette raster without a palette writes:
// greys from 128 to 191, each four times.
inline uint32_t N_RasterGrey(int32_t I) { return uint32_t(I / 4) * 0x010101u + 0x808080u; }

// Appends to Out the 54 + 4 * TableCount bytes before the rows: the file
// header, Info's header (its biClrUsed as it is) and the first TableCount
// entries of Info's table. ImageSize is the bytes of the rows that follow.
void N_AddBMPFileHead(std::string& Out, const BITMAPINFO& Info, int32_t TableCount, int64_t ImageSize);

// Whether a raster can take a file the codec accepted: a colour table of
// at most 256 entries, and for 8 bits or fewer at most 2^bits of them.
bool N_RasterTakesBMP(const TN_BMPInfo& Info);
