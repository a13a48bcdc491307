// Picture files by extension, BMP codec, JPEG through libjpeg, resolution and
// GIF transparency of existing files. Used by the QImage forms in
// base/gui and by the export code.
//
// BMP layout (little-endian):
//   0  2 "BM"            2 4 file size        6 4 reserved
//   10 4 offset of the pixel rows
//   14 4 info header size: 12 core, 40 info, 108 V4, 124 V5
//   core: 18 2 width, 20 2 height, 22 2 planes, 24 2 bits per pixel
//   info: 18 4 width, 22 4 height (< 0: rows top-down), 26 2 planes,
//         28 2 bits per pixel, 30 4 compression (0 RGB, 1 RLE8, 2 RLE4,
//         3 bit fields), 34 4 image size, 38 4 / 42 4 pixels per metre x / y,
//         46 4 colours used, 50 4 important colours
//   bit fields: red, green, blue masks after a 40-byte header, inside V4/V5
//   palette: after the header (and masks), 4 bytes B G R 0 (3 for core)
//   rows: padded to 4 bytes, bottom-up unless the height is negative
#include "base/picture_files.h"

#include <jpeglib.h>
#include <jerror.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "base/gif_codec.h"
#include "base/picture_limit.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace {

std::string UpperExt(std::string_view FileName) { return p3::UpperCase(p3::ExtractFileExt(FileName)); }

uint32_t LE32(const uint8_t* P) { return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24); }
uint16_t LE16(const uint8_t* P) { return uint16_t(P[0] | (P[1] << 8)); }
void PutLE32(std::string& S, uint32_t V) {
  for (int i = 0; i < 4; ++i) S.push_back(char(V >> (8 * i)));
}
void PutLE16(std::string& S, uint32_t V) {
  S.push_back(char(V));
  S.push_back(char(V >> 8));
}
uint32_t Bgr(uint8_t R, uint8_t G, uint8_t B) { return uint32_t(R) | (uint32_t(G) << 8) | (uint32_t(B) << 16); }

[[noreturn]] void BadBmp(const char* Why) { throw EInvalidGraphic(std::string("Bitmap image is not valid: ") + Why); }

int32_t PixelsPerMetre(double Dpi) {
  const double V = std::floor(Dpi * 1000.0 / 25.4 + 0.5);
  if (!(V >= -2147483648.0 && V <= 2147483647.0)) throw p3::ERangeError("Range check error");
  return int32_t(V);
}

// One channel of a bit-field pixel: shift and width of its mask.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0, Bits = 0;
  explicit TChannel(uint32_t M) : Mask(M) {
    if (!M) return;
    while (!((M >> Shift) & 1)) ++Shift;
    while (Bits < 32 - Shift && ((M >> (Shift + Bits)) & 1)) ++Bits;
  }
  uint8_t Get(uint32_t V) const {
    if (!Mask) return 0;
    const uint32_t X = (V & Mask) >> Shift;
    if (Bits >= 8) return uint8_t(X >> (Bits - 8));
    const uint32_t Max = (1u << Bits) - 1;
    return uint8_t((X * 255 + Max / 2) / Max);
  }
};

}  // namespace

// The start-up (N_AVRInit step 1) sets the same values again.
TN_ImageFilePar N_DefImageFilePar{0, 0, {0, 0}, {0, 0}, {0, 0}, -1, 80, 0, {0, 0, 0, 0}};

// ---------------------------------------------------------------------------
// Extensions

int32_t N_GetFileFmtByExt(std::string_view FileName) {
  const std::string E = UpperExt(FileName);
  if (E == ".BMP") return N_fmtBMP;
  if (E == ".GIF") return N_fmtGIF;
  if (E == ".JPG" || E == ".JPEG") return N_fmtJPEG;
  if (E == ".EMF" || E == ".EMZ") return N_fmtEMF;
  if (E == ".SVG" || E == ".SVGZ") return N_fmtSVG;
  if (E == ".HTM" || E == ".HTML") return N_fmtHTML;
  return N_fmtOther;
}

uint8_t N_GetFileExtFlags(std::string_view FileName) {
  const std::string E = UpperExt(FileName);
  auto In = [&](std::initializer_list<const char*> L) {
    for (const char* X : L)
      if (E == X) return true;
    return false;
  };
  uint8_t F = 0;
  if (In({".TXT", ".SDT", ".INI", ".SPL", ".SVG", ".HTM", ".HTML", ".CSV", ".RTF", ".XML"})) F |= 1;
  if (In({".RTF"})) F |= 2;
  if (In({".BMP", ".BMZ", ".BMPZ", ".EMF", ".EMZ", ".JPG", ".JPE", ".GIF"})) F |= 4;
  if (In({".HTM", ".HTML", ".SVG", ".SVGZ", ".GIF", ".JPG", ".JPE"})) F |= 8;
  if (In({".DOC", ".DOT", ".RTF"})) F |= 16;
  if (In({".XLS", ".CSV"})) F |= 32;
  if (In({".SVG", ".SVGZ"})) F |= 64;
  if (In({".SVGZ", ".BMZ", ".BMPZ", ".EMZ"})) F |= 128;
  return F;
}

int32_t N_ExtIndexInList(const std::vector<std::string>& Extensions, std::string_view FileName) {
  std::string E = UpperExt(FileName);
  if (!E.empty()) E.erase(0, 1);
  for (size_t i = 0; i < Extensions.size(); ++i)
    if (Extensions[i] == E) return int32_t(i);
  return -1;
}

// ---------------------------------------------------------------------------
// BMP

TN_BMPInfo N_ReadBMPInfo(const uint8_t* D, int64_t Size) {
  if (!D || Size < 26 || D[0] != 'B' || D[1] != 'M') BadBmp("no bitmap file header");
  TN_BMPInfo I;
  I.OffBits = LE32(D + 10);
  const uint32_t HdrSize = LE32(D + 14);
  if (HdrSize != 12 && (HdrSize < 40 || HdrSize > 1024)) BadBmp("unknown info header");
  if (int64_t(14) + HdrSize > Size) BadBmp("file too short");
  I.HeaderSize = int32_t(HdrSize);
  int64_t W, H;
  int64_t PalAt = 14 + HdrSize;
  int PalEntry = 4;
  if (HdrSize == 12) {
    W = LE16(D + 18);
    H = LE16(D + 20);
    I.BitCount = LE16(D + 24);
    PalEntry = 3;
  } else {
    W = int32_t(LE32(D + 18));
    H = int32_t(LE32(D + 22));
    I.BitCount = LE16(D + 28);
    I.Compression = LE32(D + 30);
    I.PpmX = int32_t(LE32(D + 38));
    I.PpmY = int32_t(LE32(D + 42));
    I.ClrUsed = LE32(D + 46);
    if (I.Compression == 3) {
      // Headers of 52 bytes and more hold the masks; shorter ones are
      // followed by them.
      if (HdrSize < 52) {
        if (PalAt + 12 > Size) BadBmp("file too short");
        for (int i = 0; i < 3; ++i) I.Masks[i] = LE32(D + PalAt + 4 * i);
        PalAt += 12;
      } else {
        for (int i = 0; i < 3; ++i) I.Masks[i] = LE32(D + 54 + 4 * i);
      }
    }
  }
  I.TopDown = H < 0;
  if (I.TopDown) H = -H;
  const uint32_t Bpp = uint32_t(I.BitCount), Compression = I.Compression;
  if (W <= 0 || H <= 0 || W > 0x7FFFFFFF / 4) BadBmp("bad size");
  if (!(Bpp == 1 || Bpp == 4 || Bpp == 8 || Bpp == 16 || Bpp == 24 || Bpp == 32)) BadBmp("bad bit count");
  const bool Rle = Compression == 1 || Compression == 2;
  if (Compression > 3 || (Compression == 1 && Bpp != 8) || (Compression == 2 && Bpp != 4) ||
      (Compression == 3 && Bpp != 16 && Bpp != 32) || (Rle && I.TopDown))
    BadBmp("unsupported compression");
  if (Compression != 3) {
    // The masks the rows follow without bit fields.
    I.Masks[0] = Bpp == 16 ? 0x7C00u : 0xFF0000u;
    I.Masks[1] = Bpp == 16 ? 0x03E0u : 0x00FF00u;
    I.Masks[2] = Bpp == 16 ? 0x001Fu : 0x0000FFu;
  }
  I.Width = int32_t(W);
  I.Height = int32_t(H);

  if (Bpp <= 8) {
    const uint32_t N = I.ClrUsed ? std::min<uint32_t>(I.ClrUsed, 1u << Bpp) : (1u << Bpp);
    if (PalAt + int64_t(N) * PalEntry > Size) BadBmp("file too short");
    for (uint32_t i = 0; i < N; ++i) {
      const uint8_t* P = D + PalAt + i * PalEntry;
      I.Palette[i] = uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16);
    }
    I.PalCount = int32_t(N);
  }
  if (I.OffBits >= uint64_t(Size)) BadBmp("no pixel data");
  const int64_t Avail = Size - I.OffBits;
  I.Stride = ((W * Bpp + 31) / 32) * 4;
  if (!Rle && I.Stride * H > Avail) BadBmp("file too short");
  // RLE data can describe large blank areas with a few bytes; cap what it
  // may ask for by its own size.
  if (Rle && W * H > std::max<int64_t>(int64_t(1) << 24, Avail * 512)) BadBmp("bad size");
  if (W * H > N_MaxPictPixels())
    throw EInvalidGraphic(p3::Format("Bitmap of %d x %d pixels exceeds the maximum picture size of %d pixels",
                                     W, H, N_MaxPictPixels()));
  return I;
}

namespace {

// RLE8 / RLE4: (count, value) runs; escapes 0 0 end of line, 0 1 end of
// bitmap, 0 2 dx dy move, 0 n n literal values padded to a word. Put(X, Y,
// Index) receives every pixel inside the picture, Y counted from the bottom.
template <class PutFn>
void DecodeRle(const uint8_t* Px, int64_t Avail, const TN_BMPInfo& I, PutFn&& PutPix) {
  const bool Four = I.Compression == 2;
  const int64_t W = I.Width, H = I.Height;
  int64_t P = 0, X = 0, Y = 0;
  auto Put = [&](uint32_t Index) {
    if (X < W && Y < H) PutPix(X, Y, uint8_t(Index));
    ++X;
  };
  while (P + 1 < Avail && Y < H) {
    const uint8_t N = Px[P], V = Px[P + 1];
    P += 2;
    if (N > 0) {
      for (int i = 0; i < N; ++i) Put(Four ? ((i & 1) ? V & 15 : V >> 4) : V);
    } else if (V == 0) {
      X = 0;
      ++Y;
    } else if (V == 1) {
      break;
    } else if (V == 2) {
      if (P + 1 >= Avail) break;
      X += Px[P];
      Y += Px[P + 1];
      P += 2;
    } else {
      const int64_t Bytes = Four ? (V + 1) / 2 : V;
      if (P + Bytes > Avail) BadBmp("file too short");
      for (int i = 0; i < V; ++i) Put(Four ? ((i & 1) ? Px[P + i / 2] & 15 : Px[P + i / 2] >> 4) : Px[P + i]);
      P += (Bytes + 1) & ~int64_t(1);
    }
  }
}

}  // namespace

TN_RawImage N_DecodeBMP(const uint8_t* D, int64_t Size) {
  const TN_BMPInfo I = N_ReadBMPInfo(D, Size);
  const int64_t W = I.Width, H = I.Height;
  const uint32_t Bpp = uint32_t(I.BitCount);
  uint32_t Pal[256] = {};
  for (int32_t i = 0; i < I.PalCount; ++i) Pal[i] = Bgr(uint8_t(I.Palette[i] >> 16), uint8_t(I.Palette[i] >> 8), uint8_t(I.Palette[i]));
  const uint8_t* Px = D + I.OffBits;

  TN_RawImage Img;
  Img.Width = I.Width;
  Img.Height = I.Height;
  Img.Pixels.assign(size_t(W * H), 0);
  if (I.PpmX > 0 && I.PpmY > 0) {
    Img.DpiX = I.PpmX * 0.0254;
    Img.DpiY = I.PpmY * 0.0254;
  }
  auto RowOut = [&](int64_t FileRow) -> uint32_t* {
    const int64_t Y = I.TopDown ? FileRow : H - 1 - FileRow;
    return Img.Pixels.data() + Y * W;
  };

  if (I.Compression == 1 || I.Compression == 2) {
    DecodeRle(Px, int64_t(Size - I.OffBits), I, [&](int64_t X, int64_t Y, uint8_t Index) { RowOut(Y)[X] = Pal[Index]; });
    return Img;
  }
  const TChannel R(I.Masks[0]), G(I.Masks[1]), B(I.Masks[2]);
  for (int64_t r = 0; r < H; ++r) {
    const uint8_t* S = Px + r * I.Stride;
    uint32_t* O = RowOut(r);
    switch (Bpp) {
      case 1:
      case 4:
      case 8: {
        const uint32_t PerByte = 8 / Bpp, M = (1u << Bpp) - 1;
        for (int64_t x = 0; x < W; ++x) {
          const uint32_t Shift = 8 - Bpp * (1 + uint32_t(x % PerByte));
          O[x] = Pal[(S[x / PerByte] >> Shift) & M];
        }
        break;
      }
      case 16:
        for (int64_t x = 0; x < W; ++x) {
          const uint32_t V = LE16(S + 2 * x);
          O[x] = Bgr(R.Get(V), G.Get(V), B.Get(V));
        }
        break;
      case 24:
        for (int64_t x = 0; x < W; ++x) O[x] = Bgr(S[3 * x + 2], S[3 * x + 1], S[3 * x]);
        break;
      case 32:
        for (int64_t x = 0; x < W; ++x) {
          const uint32_t V = LE32(S + 4 * x);
          O[x] = Bgr(R.Get(V), G.Get(V), B.Get(V));
        }
        break;
    }
  }
  return Img;
}

void N_DecodeBMPRows(const uint8_t* D, int64_t Size, const TN_BMPInfo& I, const TN_BMPRowSink& Sink) {
  const int64_t W = I.Width, H = I.Height;
  const uint32_t Bpp = uint32_t(I.BitCount);
  const uint8_t* Px = D + I.OffBits;
  auto YOf = [&](int64_t FileRow) { return int32_t(I.TopDown ? H - 1 - FileRow : FileRow); };
  std::vector<uint8_t> Row;
  auto NewRow = [&] { Row.assign(size_t(I.Stride), 0); };

  if (I.Compression == 1 || I.Compression == 2) {
    // Index rows gathered whole first: a move escape may skip pixels and
    // rows, which stay index 0.
    std::vector<uint8_t> Idx(size_t(W * H), 0);
    DecodeRle(Px, int64_t(Size - I.OffBits), I, [&](int64_t X, int64_t Y, uint8_t Index) { Idx[size_t(Y * W + X)] = Index; });
    for (int64_t y = 0; y < H; ++y) {
      NewRow();
      const uint8_t* S = Idx.data() + y * W;
      if (Bpp == 8) {
        std::memcpy(Row.data(), S, size_t(W));
      } else {
        for (int64_t x = 0; x < W; ++x) Row[size_t(x / 2)] |= uint8_t((S[x] & 15) << (x % 2 ? 0 : 4));
      }
      Sink(int32_t(y), Row.data());
    }
    return;
  }
  // Rows already in the DIB's own layout go to the sink straight from the data.
  const bool Std16 = Bpp == 16 && I.Masks[0] == 0xF800u && I.Masks[1] == 0x07E0u && I.Masks[2] == 0x001Fu;
  const bool Std32 = Bpp == 32 && I.Masks[0] == 0xFF0000u && I.Masks[1] == 0x00FF00u && I.Masks[2] == 0x0000FFu;
  if (Bpp <= 8 || Bpp == 24 || Std16 || Std32) {
    for (int64_t r = 0; r < H; ++r) Sink(YOf(r), Px + r * I.Stride);
    return;
  }
  const TChannel R(I.Masks[0]), G(I.Masks[1]), B(I.Masks[2]);
  for (int64_t r = 0; r < H; ++r) {
    const uint8_t* S = Px + r * I.Stride;
    NewRow();
    if (Bpp == 16) {
      for (int64_t x = 0; x < W; ++x) {
        const uint32_t V = LE16(S + 2 * x);
        const uint32_t P = (uint32_t(R.Get(V) >> 3) << 11) | (uint32_t(G.Get(V) >> 2) << 5) | uint32_t(B.Get(V) >> 3);
        Row[size_t(2 * x)] = uint8_t(P);
        Row[size_t(2 * x + 1)] = uint8_t(P >> 8);
      }
    } else {
      for (int64_t x = 0; x < W; ++x) {
        const uint32_t V = LE32(S + 4 * x);
        Row[size_t(4 * x)] = B.Get(V);
        Row[size_t(4 * x + 1)] = G.Get(V);
        Row[size_t(4 * x + 2)] = R.Get(V);
      }
    }
    Sink(YOf(r), Row.data());
  }
}

std::string N_EncodeBMP(const TN_RawImage& Img) {
  P3_ASSERT(Img.Width >= 0 && Img.Height >= 0 &&
                int64_t(Img.Pixels.size()) == int64_t(Img.Width) * Img.Height, "Bad raw image");
  const int64_t Stride = (int64_t(Img.Width) * 3 + 3) / 4 * 4;
  const int64_t ImageSize = Stride * Img.Height;
  if (54 + ImageSize > 0x7FFFFFFF) throw EInvalidGraphic("Bitmap too large");
  std::string S;
  S.reserve(size_t(54 + ImageSize));
  S += "BM";
  PutLE32(S, uint32_t(54 + ImageSize));
  PutLE32(S, 0);
  PutLE32(S, 54);
  PutLE32(S, 40);
  PutLE32(S, uint32_t(Img.Width));
  PutLE32(S, uint32_t(Img.Height));
  PutLE16(S, 1);
  PutLE16(S, 24);
  PutLE32(S, 0);
  PutLE32(S, uint32_t(ImageSize));
  const bool Res = Img.DpiX > 0 && Img.DpiY > 0;
  PutLE32(S, Res ? uint32_t(PixelsPerMetre(Img.DpiX)) : 0);
  PutLE32(S, Res ? uint32_t(PixelsPerMetre(Img.DpiY)) : 0);
  PutLE32(S, 0);
  PutLE32(S, 0);
  std::string Row(size_t(Stride), '\0');
  for (int64_t y = Img.Height - 1; y >= 0; --y) {
    const uint32_t* P = Img.Pixels.data() + y * Img.Width;
    for (int64_t x = 0; x < Img.Width; ++x) {
      Row[size_t(3 * x)] = char(P[x] >> 16);
      Row[size_t(3 * x + 1)] = char(P[x] >> 8);
      Row[size_t(3 * x + 2)] = char(P[x]);
    }
    S += Row;
  }
  return S;
}

// ---------------------------------------------------------------------------
// JPEG

namespace {

struct TJpegError {
  jpeg_error_mgr Mgr;
  jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr C) {
  auto* E = reinterpret_cast<TJpegError*>(C->err);
  (*C->err->format_message)(C, E->Message);
  longjmp(E->Jump, 1);
}
void JpegSilence(j_common_ptr, int) {}

// Warnings are ignored except the end of the data: libjpeg would fill the
// rest of the picture with grey, so a few hundred bytes declaring a huge
// picture would decode into that much memory of nothing.
void JpegDecodeMessage(j_common_ptr C, int Level) {
  if (Level < 0 && C->err->msg_code == JWRN_JPEG_EOF) (*C->err->error_exit)(C);
}

// Grows the picture to hold Rows rows; false when memory runs out. Rows are
// added as the data yields them, so memory follows what the file holds.
bool JpegGrowPixels(TN_RawImage& Img, size_t Rows) noexcept {
  try {
    const size_t Need = Rows * size_t(Img.Width);
    if (Img.Pixels.size() < Need) {
      if (Img.Pixels.capacity() < Need) Img.Pixels.reserve(std::max(Need, Img.Pixels.capacity() * 2));
      Img.Pixels.resize(Need);
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool JpegResizeRow(std::vector<uint8_t>& Row, size_t Size) noexcept {
  try {
    Row.resize(Size);
    return true;
  } catch (...) {
    return false;
  }
}

// The libjpeg calls live in these two functions; nothing with a destructor
// is created between setjmp and the calls that may jump back to it, and every
// way out of the decoder destroys the decompressor (its memory pools).
bool JpegDecodeC(const uint8_t* Data, unsigned long Size, TN_RawImage& Img, std::vector<uint8_t>& Row, char* Msg) {
  jpeg_decompress_struct Ci;
  TJpegError Err;
  Ci.err = jpeg_std_error(&Err.Mgr);
  Err.Mgr.error_exit = JpegErrorExit;
  Err.Mgr.emit_message = JpegDecodeMessage;
  if (setjmp(Err.Jump)) {
    std::strcpy(Msg, Err.Message);
    jpeg_destroy_decompress(&Ci);
    return false;
  }
  jpeg_create_decompress(&Ci);
  jpeg_mem_src(&Ci, Data, Size);
  jpeg_read_header(&Ci, TRUE);
  Ci.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&Ci);
  const int64_t Pixels = int64_t(Ci.output_width) * int64_t(Ci.output_height);
  if (Pixels > N_MaxPictPixels()) {
    std::snprintf(Msg, JMSG_LENGTH_MAX, "picture of %u x %u pixels exceeds the maximum picture size of %lld pixels",
                  unsigned(Ci.output_width), unsigned(Ci.output_height), (long long)N_MaxPictPixels());
    jpeg_destroy_decompress(&Ci);
    return false;
  }
  // A multi-scan (progressive) file keeps every coefficient in libjpeg's
  // pools, allocated and cleared before the scans are read. Huffman coding
  // spends at least one bit on each block of each component in a DC scan,
  // so a file cannot fill more blocks than eight times its bytes: more is
  // refused before anything is allocated.
  if (jpeg_has_multiple_scans(&Ci) && !Ci.arith_code) {
    int64_t Blocks = 0;
    for (int C = 0; C < Ci.num_components; ++C)
      Blocks += int64_t(Ci.comp_info[C].width_in_blocks) * Ci.comp_info[C].height_in_blocks;
    if (Blocks > int64_t(Size) * 8) {
      std::snprintf(Msg, JMSG_LENGTH_MAX, "picture of %u x %u pixels holds more blocks than the file can fill",
                    unsigned(Ci.output_width), unsigned(Ci.output_height));
      jpeg_destroy_decompress(&Ci);
      return false;
    }
  }
  // Multi-scan files keep every coefficient in libjpeg's pools: 2 bytes for
  // each sample of each component, so a picture within the cap needs at most
  // about 6 bytes a pixel, plus the pools' own small blocks.
  Ci.mem->max_memory_to_use = long(std::min<int64_t>(N_MaxPictPixels() * 8 + (int64_t(16) << 20), LONG_MAX));
  if (Ci.density_unit == 1 || Ci.density_unit == 2) {
    const double K = Ci.density_unit == 1 ? 1.0 : 2.54;
    Img.DpiX = Ci.X_density * K;
    Img.DpiY = Ci.Y_density * K;
  }
  jpeg_start_decompress(&Ci);
  Img.Width = int32_t(Ci.output_width);
  Img.Height = int32_t(Ci.output_height);
  if (!JpegResizeRow(Row, size_t(Img.Width) * 3 + 3)) {
    std::strcpy(Msg, "out of memory");
    jpeg_destroy_decompress(&Ci);
    return false;
  }
  while (Ci.output_scanline < Ci.output_height) {
    JSAMPROW Rp = Row.data();
    const uint32_t Y = Ci.output_scanline;
    if (jpeg_read_scanlines(&Ci, &Rp, 1) != 1) break;
    if (!JpegGrowPixels(Img, size_t(Y) + 1)) {
      std::strcpy(Msg, "out of memory");
      jpeg_destroy_decompress(&Ci);
      return false;
    }
    uint32_t* O = Img.Pixels.data() + size_t(Y) * Img.Width;
    for (int32_t x = 0; x < Img.Width; ++x) O[x] = Bgr(Row[3 * x], Row[3 * x + 1], Row[3 * x + 2]);
  }
  jpeg_finish_decompress(&Ci);
  jpeg_destroy_decompress(&Ci);
  if (!JpegGrowPixels(Img, size_t(Img.Height))) {
    std::strcpy(Msg, "out of memory");
    return false;
  }
  return true;
}

bool JpegEncodeC(int32_t Width, int32_t Height, double DpiX, double DpiY, const TN_RGBRowFiller& FillRow,
                 int Quality, unsigned char** Out, unsigned long* OutSize, std::vector<uint8_t>& Row, char* Msg) {
  jpeg_compress_struct Ci;
  TJpegError Err;
  Ci.err = jpeg_std_error(&Err.Mgr);
  Err.Mgr.error_exit = JpegErrorExit;
  Err.Mgr.emit_message = JpegSilence;
  if (setjmp(Err.Jump)) {
    std::strcpy(Msg, Err.Message);
    jpeg_destroy_compress(&Ci);
    return false;
  }
  jpeg_create_compress(&Ci);
  jpeg_mem_dest(&Ci, Out, OutSize);
  Ci.image_width = JDIMENSION(Width);
  Ci.image_height = JDIMENSION(Height);
  Ci.input_components = 3;
  Ci.in_color_space = JCS_RGB;
  jpeg_set_defaults(&Ci);
  jpeg_set_quality(&Ci, Quality, TRUE);
  Ci.write_JFIF_header = TRUE;
  if (DpiX > 0 && DpiY > 0) {
    Ci.density_unit = 1;
    Ci.X_density = UINT16(std::lround(DpiX));
    Ci.Y_density = UINT16(std::lround(DpiY));
  }
  jpeg_start_compress(&Ci, TRUE);
  Row.resize(size_t(Width) * 3 + 3);
  while (Ci.next_scanline < Ci.image_height) {
    FillRow(int32_t(Ci.next_scanline), Row.data());
    JSAMPROW Rp = Row.data();
    jpeg_write_scanlines(&Ci, &Rp, 1);
  }
  jpeg_finish_compress(&Ci);
  jpeg_destroy_compress(&Ci);
  return true;
}

void CheckJpegDpi(double Dpi) {
  if (!(std::lround(Dpi) >= 0 && std::lround(Dpi) <= 65535)) throw p3::ERangeError("Range check error");
}

}  // namespace

TN_RawImage N_DecodeJPEG(const uint8_t* Data, int64_t Size) {
  TN_RawImage Img;
  std::vector<uint8_t> Row;
  char Msg[JMSG_LENGTH_MAX] = {};
  if (Size <= 0 || !JpegDecodeC(Data, (unsigned long)Size, Img, Row, Msg))
    throw EInvalidGraphic(std::string("JPEG error: ") + (Msg[0] ? Msg : "empty file"));
  return Img;
}

std::string N_EncodeJPEGRows(int32_t Width, int32_t Height, double DpiX, double DpiY, const TN_RGBRowFiller& FillRow,
                             int32_t Quality) {
  if (Quality < 1 || Quality > 100) throw p3::ERangeError("Range check error");
  if (Width <= 0 || Height <= 0 || Width > 65500 || Height > 65500) throw EInvalidGraphic("JPEG error: bad image size");
  if (DpiX > 0 && DpiY > 0) {
    CheckJpegDpi(DpiX);
    CheckJpegDpi(DpiY);
  }
  unsigned char* Out = nullptr;
  unsigned long OutSize = 0;
  std::vector<uint8_t> Row;
  char Msg[JMSG_LENGTH_MAX] = {};
  const bool Ok = JpegEncodeC(Width, Height, DpiX, DpiY, FillRow, Quality, &Out, &OutSize, Row, Msg);
  std::string S;
  if (Ok && Out) S.assign(reinterpret_cast<char*>(Out), OutSize);
  std::free(Out);
  if (!Ok) throw EInvalidGraphic(std::string("JPEG error: ") + Msg);
  return S;
}

std::string N_EncodeJPEG(const TN_RawImage& Img, int32_t Quality) {
  P3_ASSERT(int64_t(Img.Pixels.size()) == int64_t(Img.Width) * Img.Height, "Bad raw image");
  return N_EncodeJPEGRows(
      Img.Width, Img.Height, Img.DpiX, Img.DpiY,
      [&Img](int32_t Y, uint8_t* RGB) {
        const uint32_t* P = Img.Pixels.data() + size_t(Y) * size_t(Img.Width);
        for (int32_t x = 0; x < Img.Width; ++x) {
          RGB[3 * x] = uint8_t(P[x]);
          RGB[3 * x + 1] = uint8_t(P[x] >> 8);
          RGB[3 * x + 2] = uint8_t(P[x] >> 16);
        }
      },
      Quality);
}

// ---------------------------------------------------------------------------
// Existing files

void N_SetImageFileResolution(std::string_view FileName, int32_t Format, const float Res[2]) {
  if (!(Res[0] > 0 && Res[1] > 0)) return;
  if (Format == 0) Format = N_GetFileFmtByExt(FileName);
  if (Format == N_fmtBMP) {
    std::string B = p3::ReadFileBytes(FileName);
    // Only a file with an info header has the pixels-per-metre fields.
    if (B.size() < 54 || B[0] != 'B' || B[1] != 'M' || LE32(reinterpret_cast<const uint8_t*>(B.data()) + 14) < 40)
      return;
    std::string V;
    PutLE32(V, uint32_t(PixelsPerMetre(Res[0])));
    PutLE32(V, uint32_t(PixelsPerMetre(Res[1])));
    B.replace(38, 8, V);
    p3::WriteFileAtomic(FileName, B);
  } else if (Format == N_fmtJPEG) {
    CheckJpegDpi(Res[0]);
    CheckJpegDpi(Res[1]);
    std::string B = p3::ReadFileBytes(FileName);
    if (B.size() < 4 || uint8_t(B[0]) != 0xFF || uint8_t(B[1]) != 0xD8) return;
    const long X = std::lround(Res[0]), Y = std::lround(Res[1]);
    const char Dens[5] = {1, char(X >> 8), char(X), char(Y >> 8), char(Y)};
    // Look for the JFIF segment among the segments before the first frame.
    size_t P = 2;
    while (P + 4 <= B.size() && uint8_t(B[P]) == 0xFF) {
      const uint8_t M = uint8_t(B[P + 1]);
      const size_t Len = (size_t(uint8_t(B[P + 2])) << 8) | uint8_t(B[P + 3]);
      if (M == 0xE0 && Len >= 16 && P + 2 + Len <= B.size() && B.compare(P + 4, 5, std::string("JFIF\0", 5)) == 0) {
        B.replace(P + 11, 5, Dens, 5);
        p3::WriteFileAtomic(FileName, B);
        return;
      }
      if (M == 0xDA || (M >= 0xC0 && M <= 0xCF && M != 0xC4 && M != 0xC8 && M != 0xCC) || Len < 2) break;
      P += 2 + Len;
    }
    // No JFIF segment: insert one right after the start-of-image marker.
    std::string App0("\xFF\xE0\x00\x10JFIF\x00\x01\x01", 11);
    App0.append(Dens, 5);
    App0.append("\x00\x00", 2);
    B.insert(2, App0);
    p3::WriteFileAtomic(FileName, B);
  }
}

void N_SetGIFTransparency(std::string_view FileName, int32_t Colour) {
  if (Colour == -1) return;
  const std::string B = p3::ReadFileBytes(FileName);
  if (B.size() < 6 || B.compare(0, 3, "GIF") != 0 || B.compare(3, 3, "89a") != 0) {
    p3::MessageDlg(std::string(FileName) + " is not a proper GIF file!", p3::mtWarning, p3::mbOK);
    return;
  }
  if (B.size() < 13 || !(uint8_t(B[10]) & 0x80)) {
    p3::MessageDlg(std::string(FileName) + " No Color Table!", p3::mtWarning, p3::mbOK);
    return;
  }
  const int32_t N = 1 << ((uint8_t(B[10]) & 7) + 1);
  if (B.size() < size_t(13 + 3 * N)) {
    p3::MessageDlg(std::string(FileName) + " is not a proper GIF file!", p3::mtWarning, p3::mbOK);
    return;
  }
  for (int32_t K = 0; K < N; ++K) {
    const uint8_t* P = reinterpret_cast<const uint8_t*>(B.data()) + 13 + 3 * K;
    if (int32_t(Bgr(P[0], P[1], P[2])) != Colour) continue;
    std::string Out = B.substr(0, size_t(13 + 3 * N));
    Out.append("\x21\xF9\x04\x09\x00\x00", 6);
    Out.push_back(char(K));
    Out.push_back('\0');
    Out.append(B, size_t(13 + 3 * N), std::string::npos);
    p3::WriteFileAtomic(FileName, Out);
    return;
  }
}

void N_GetOLEServer(std::string_view ProgramId, bool* Created) {
  throw EOleSysError("No automation server is available: " + std::string(ProgramId));
}

// ---- is it a picture ----

namespace {
uint32_t PngBE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Chunks with their CRCs, IHDR first, IEND last; the IDAT stream inflates
// to exactly the filtered rows the header asks for.
bool IsPNGData(const uint8_t* Data, int64_t Size) {
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (Size < 8 + 25 + 12 || std::memcmp(Data, kSig, 8) != 0) return false;
  int64_t pos = 8;
  uint32_t w = 0, h = 0;
  int64_t rowBytes = 0, want = 0;
  std::string idat;
  bool first = true;
  while (pos + 12 <= Size) {
    const uint32_t len = PngBE32(Data + pos);
    if (len > uint32_t(INT32_MAX) || pos + 12 + int64_t(len) > Size) return false;
    const uint8_t* type = Data + pos + 4;
    const uint8_t* body = Data + pos + 8;
    if (uint32_t(crc32(crc32(0, nullptr, 0), type, uInt(4 + len))) != PngBE32(body + len)) return false;
    const std::string t(reinterpret_cast<const char*>(type), 4);
    if (first) {
      if (t != "IHDR" || len != 13) return false;
      w = PngBE32(body);
      h = PngBE32(body + 4);
      const int depth = body[8], color = body[9];
      static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
      if (w == 0 || h == 0 || color > 6 || kChannels[color] == 0 || body[12] > 1) return false;
      if (int64_t(w) * h > N_MaxPictPixels()) return false;
      rowBytes = (int64_t(w) * kChannels[color] * depth + 7) / 8;
      // interlaced pictures hold more rows (their passes); checked loosely
      want = body[12] ? -1 : (rowBytes + 1) * int64_t(h);
      first = false;
    } else if (t == "IDAT") {
      idat.append(reinterpret_cast<const char*>(body), len);
    } else if (t == "IEND") {
      if (idat.empty()) return false;
      z_stream z{};
      if (inflateInit(&z) != Z_OK) return false;
      z.next_in = reinterpret_cast<Bytef*>(idat.data());
      z.avail_in = uInt(idat.size());
      std::vector<uint8_t> out(1 << 16);
      int64_t total = 0;
      int r;
      do {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        r = inflate(&z, Z_NO_FLUSH);
        total += int64_t(out.size() - z.avail_out);
        if (want >= 0 && total > want) r = Z_DATA_ERROR;
      } while (r == Z_OK);
      inflateEnd(&z);
      return r == Z_STREAM_END && (want < 0 ? total > 0 : total == want);
    }
    pos += 12 + int64_t(len);
  }
  return false;
}
}  // namespace

bool N_IsPictureData(const uint8_t* Data, int64_t Size) {
  if (!Data || Size < 8) return false;
  try {
    if (Data[0] == 'B' && Data[1] == 'M') return N_DecodeBMP(Data, Size).Width > 0;
    if (Data[0] == 0xFF && Data[1] == 0xD8) return N_DecodeJPEG(Data, Size).Width > 0;
    if (Data[0] == 'G' && Data[1] == 'I' && Data[2] == 'F') {
      TGifFile g;
      g.LoadFromBytes(Data, Size);
      return g.ImageCount() > 0;
    }
    return IsPNGData(Data, Size);
  } catch (const std::exception&) {
    return false;
  }
}
