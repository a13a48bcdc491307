// Fuzz target for the BMP reader: any input decodes or fails with an error;
// a decoded picture written again reads back with the same pixels; the
// file's own rows (indexes and palette, 16-, 24- and 32-bit pixels) agree
// with the true-colour picture of the same file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/picture_files.h"
#include "platform/exceptions.h"

namespace bmp_fuzz {

namespace {

void Require(bool Ok, const char* What) {
  if (Ok) return;
  std::fprintf(stderr, "property failed: %s\n", What);
  std::abort();
}

// 0x00BBGGRR of a blue-first value.
uint32_t Colour(uint8_t B, uint8_t G, uint8_t R) { return uint32_t(R) | (uint32_t(G) << 8) | (uint32_t(B) << 16); }

bool Near(uint32_t A, uint32_t B, int Tol) {
  for (int s = 0; s < 24; s += 8) {
    const int D = int((A >> s) & 255) - int((B >> s) & 255);
    if (D > Tol || D < -Tol) return false;
  }
  return true;
}

// The rows of N_DecodeBMPRows against the picture of N_DecodeBMP.
void CheckRows(const uint8_t* Data, size_t Size, const TN_RawImage& Img) {
  const TN_BMPInfo I = N_ReadBMPInfo(Data, int64_t(Size));
  Require(I.Width == Img.Width && I.Height == Img.Height, "the header gives the picture's size");
  Require(I.PalCount <= 256 && (I.BitCount > 8 || I.PalCount <= (1 << I.BitCount)), "the table fits the bit count");
  int32_t Rows = 0;
  N_DecodeBMPRows(Data, int64_t(Size), I, [&](int32_t Y, const uint8_t* R) {
    Require(Y >= 0 && Y < I.Height, "rows inside the picture");
    ++Rows;
    const uint32_t* Want = Img.Pixels.data() + size_t(I.Height - 1 - Y) * size_t(I.Width);
    for (int32_t x = 0; x < I.Width; ++x) {
      uint32_t Got;
      int Tol = 0;
      switch (I.BitCount) {
        case 1: Got = (R[x / 8] >> (7 - x % 8)) & 1; break;
        case 4: Got = x % 2 ? R[x / 2] & 15 : R[x / 2] >> 4; break;
        case 8: Got = R[x]; break;
        case 16: {
          const uint32_t V = uint32_t(R[2 * x]) | (uint32_t(R[2 * x + 1]) << 8);
          Got = Colour(uint8_t((V & 31) << 3), uint8_t(((V >> 5) & 63) << 2), uint8_t((V >> 11) << 3));
          Tol = 8;  // 5-6-5 keeps the high bits of each channel
          break;
        }
        case 24: Got = Colour(R[3 * x], R[3 * x + 1], R[3 * x + 2]); break;
        default: Got = Colour(R[4 * x], R[4 * x + 1], R[4 * x + 2]); break;
      }
      if (I.BitCount <= 8) {
        // Pixels an RLE file skips are index 0 in the rows, black in the picture.
        if (Got == 0 && Want[x] == 0 && (I.Compression == 1 || I.Compression == 2)) continue;
        const uint32_t P = Got < uint32_t(I.PalCount) ? I.Palette[Got] : 0;
        Got = Colour(uint8_t(P), uint8_t(P >> 8), uint8_t(P >> 16));
      }
      Require(Near(Got, Want[x], Tol), "a row's pixel is the picture's");
    }
  });
  Require(Rows == I.Height, "every row once");
}

}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  TN_RawImage img;
  try {
    img = N_DecodeBMP(data, int64_t(size));
  } catch (const p3::Exception&) {
    bool Refused = false;
    try {
      const TN_BMPInfo I = N_ReadBMPInfo(data, int64_t(size));
      N_DecodeBMPRows(data, int64_t(size), I, [](int32_t, const uint8_t*) {});
    } catch (const p3::Exception&) {
      Refused = true;
    }
    Require(Refused, "the rows are refused where the picture is");
    return 0;
  }
  if (int64_t(img.Width) * img.Height > (1 << 22)) return 0;
  CheckRows(data, size, img);
  img.DpiX = img.DpiY = 0;
  const std::string bytes = N_EncodeBMP(img);
  const TN_RawImage back = N_DecodeBMP(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
  if (back.Width != img.Width || back.Height != img.Height || back.Pixels != img.Pixels) std::abort();
  return 0;
}

}  // namespace bmp_fuzz
