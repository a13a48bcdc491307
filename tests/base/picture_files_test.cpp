// Picture files: codes and flags by extension, BMP round trips and damaged
// files, JPEG density read back by libjpeg itself, resolution and GIF
// transparency of existing files, the automation stand-in, workbook text.
#include "base/picture_files.h"
#include "hooks_scope.h"
#include "platform/hooks.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <random>

#include "base/gif_codec.h"
#include "base/picture_limit.h"
#include "base/xls_sheet.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "temp_folders.h"
#include "platform/text.h"
#include "resource_bound.h"

namespace {

std::string PictFixture(const std::string& name) { return std::string(P3_FIXTURES) + "/pict/" + name; }

std::string TempFile(const std::string& name) {
  // The folder is shared by all callers, so tests that use the same file name overwrite each
  // other's file.
  static const TempDir dir;  // the test process's own
  return dir.Os() + "/" + name;
}

// Builds a gradient: the low byte grows with x, the next with y, and the third stays 0x80. The
// slow change keeps JPEG losses small enough for a per-channel tolerance.
TN_RawImage Smooth(int w, int h, double dpiX = 0, double dpiY = 0) {
  TN_RawImage img;
  img.Width = w;
  img.Height = h;
  img.DpiX = dpiX;
  img.DpiY = dpiY;
  // The divisor is at least 1, so a picture one pixel wide or high does not divide by zero. With w
  // = 9, x = 4 gives 4 * 255 / 8 = 127.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.Pixels.push_back(uint32_t(x * 255 / std::max(w - 1, 1)) | (uint32_t(y * 255 / std::max(h - 1, 1)) << 8) |
                           (0x80u << 16));
  return img;
}

TEST(PictExt, CodesAndFlags) {
  struct Case {
    const char* name;
    int fmt;
    int flags;
  };
  // Format and flags are separate lookups: .jpg and .jpeg share format 3 but not flags, while .jpe
  // has the flags of .jpg with format 7. In the path row the dot belongs to a folder, so the file
  // counts as having no extension.
  const Case cases[] = {
      {"a.bmp", 1, 4},        {"a.GIF", 2, 4 + 8},      {"a.jpg", 3, 4 + 8},   {"a.jpeg", 3, 0},
      {"a.jpe", 7, 4 + 8},    {"a.emf", 4, 4},          {"a.emz", 4, 4 + 128}, {"a.svg", 5, 1 + 8 + 64},
      {"a.svgz", 5, 200},     {"a.htm", 6, 1 + 8},      {"a.HTML", 6, 1 + 8},  {"a.rtf", 7, 19},
      {"a.csv", 7, 33},       {"a.xls", 7, 32},         {"a.doc", 7, 16},      {"a.dot", 7, 16},
      {"a.txt", 7, 1},        {"a.bmz", 7, 4 + 128},    {"a.bmpz", 7, 4 + 128}, {"noext", 7, 0},
      {"c:\\d.x\\file", 7, 0}, {"a.sdt", 7, 1},          {"a.xml", 7, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(N_GetFileFmtByExt(c.name), c.fmt) << c.name;
    EXPECT_EQ(N_GetFileExtFlags(c.name), c.flags) << c.name;
  }
  // The list holds extensions without the dot, and the comparison ignores case.
  const std::vector<std::string> exts = {"BMP", "GIF", "JPG"};
  EXPECT_EQ(N_ExtIndexInList(exts, "x.gif"), 1);
  EXPECT_EQ(N_ExtIndexInList(exts, "x.Jpg"), 2);
  EXPECT_EQ(N_ExtIndexInList(exts, "x.png"), -1);
  EXPECT_EQ(N_ExtIndexInList(exts, "x"), -1);
}

TEST(PictBMP, RoundTrip) {
  struct Case {
    int w, h;
    double dpi;
  };
  // The widths exercise row padding: 1, 3, 5 and 101 pixels need 1, 3, 1 and 1 filler bytes, and
  // 64 needs none.
  const Case cases[] = {{1, 1, 0}, {3, 2, 96}, {5, 7, 300}, {64, 33, 72.5}, {101, 3, 0}};
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    TN_RawImage img;
    img.Width = c.w;
    img.Height = c.h;
    img.DpiX = c.dpi;
    // The vertical density is half the horizontal one, so swapped axes would show.
    img.DpiY = c.dpi / 2;
    // Only 24 bits are kept, because the file stores three bytes per pixel and a higher bit could
    // not survive the round trip.
    for (int i = 0; i < c.w * c.h; ++i) img.Pixels.push_back(rng() & 0xFFFFFF);
    const std::string bytes = N_EncodeBMP(img);
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and occupy 16. The 54
    // bytes before them are the 14-byte file header and the 40-byte info header.
    const int64_t stride = (c.w * 3 + 3) / 4 * 4;
    ASSERT_EQ(int64_t(bytes.size()), 54 + stride * c.h);
    const TN_RawImage back = N_DecodeBMP(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
    EXPECT_EQ(back.Width, c.w);
    EXPECT_EQ(back.Height, c.h);
    EXPECT_EQ(back.Pixels, img.Pixels);
    // The header's pixels per metre, read by hand.
    auto le32 = [&](size_t at) {
      // Each byte is made unsigned before shifting; a negative char would otherwise spread its
      // sign over the higher bits.
      return int32_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8) | (uint8_t(bytes[at + 2]) << 16) |
                     (uint32_t(uint8_t(bytes[at + 3])) << 24));
    };
    // 300 dpi is stored as 300 * 1000 / 25.4, rounded to 11811 pixels per metre. An unknown
    // density is stored as 0.
    EXPECT_EQ(le32(38), c.dpi > 0 ? int32_t(std::lround(c.dpi * 1000 / 25.4)) : 0);
    EXPECT_EQ(le32(42), c.dpi > 0 ? int32_t(std::lround(c.dpi / 2 * 1000 / 25.4)) : 0);
    if (c.dpi > 0) {
      // Rounding to whole pixels per metre loses at most half a unit, about 0.013 dpi, which is
      // inside the tolerance.
      EXPECT_NEAR(back.DpiX, c.dpi, 0.03);
    }
  }
}

namespace {
// A PNG of a 3 x 2 grey picture (filter bytes 0), its chunks with CRCs.
std::string PictPng(bool crcOk = true, int rows = 2) {
  // PNG stores its integers with the high byte first.
  auto be = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto chunk = [&](const std::string& type, const std::string& body) {
    const std::string tb = type + body;
    // The checksum covers the chunk type and body but not the length, so the two are joined first.
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(tb.data()), uInt(tb.size())));
    return be(uint32_t(body.size())) + tb + be(crcOk ? crc : crc ^ 1);
  };
  // A row takes four bytes: one filter byte and three grey pixels.
  const std::string raw(size_t(rows) * 4, '\x40');
  std::string z(compressBound(uLong(raw.size())), '\0');
  // On input zl is the room in the buffer, on return the compressed size, to which the buffer is
  // then cut.
  uLongf zl = uLongf(z.size());
  compress(reinterpret_cast<Bytef*>(z.data()), &zl, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
  z.resize(zl);
  // The header declares 3 x 2 whatever rows is, so rows = 1 yields valid chunks with too little
  // picture data.
  const std::string ihdr = be(3) + be(2) + std::string{8, 0, 0, 0, 0};
  return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
}
bool PictIs(const std::string& b) { return N_IsPictureData(reinterpret_cast<const uint8_t*>(b.data()), int64_t(b.size())); }
}  // namespace

// Pictures in the four formats decode; damaged ones and other files do not.
TEST(PictAny, OnlyPicturesArePictures) {
  const std::string bmp = N_EncodeBMP(Smooth(9, 5)), jpg = N_EncodeJPEG(Smooth(9, 5), 90);
  // The length is given because the data contains zero bytes; without it the string would stop
  // after seven bytes.
  const std::string gif("GIF89a\x01\0\x01\0\x80\0\0\xff\xff\xff\0\0\0\x21\xf9\x04\x01\0\0\0\0"
                        "\x2c\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0\x3b", 43);
  // Several refused rows begin with a correct signature, so recognising the first bytes is not
  // enough to pass: the picture itself has to decode.
  struct {
    const char* what;
    std::string bytes;
    bool picture;
  } cases[] = {
      {"bmp", bmp, true},
      {"jpeg", jpg, true},
      {"gif", gif, true},
      {"png", PictPng(), true},
      {"bmp cut", bmp.substr(0, bmp.size() / 2), false},
      {"jpeg cut", jpg.substr(0, 40), false},
      {"gif header only", "GIF89a<script>alert(1)</script>", false},
      {"png bad crc", PictPng(false), false},
      {"png short data", PictPng(true, 1), false},
      {"png cut", PictPng().substr(0, 40), false},
      {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>", false},
      {"text", "{box:[1,1],paths:[]}", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PictIs(c.bytes), c.picture) << c.what;
}

TEST(PictBMP, DamagedFilesRaise) {
  // Each case below damages one thing in this 194-byte file: 54 header bytes and five rows of 28.
  // Header fields are little-endian, so changing the first byte of a small value is enough.
  const std::string good = N_EncodeBMP(Smooth(9, 5));
  std::vector<std::pair<const char*, std::string>> bad;
  bad.push_back({"empty", ""});
  bad.push_back({"not BM", "XM" + good.substr(2)});
  bad.push_back({"cut in header", good.substr(0, 30)});
  bad.push_back({"cut in rows", good.substr(0, good.size() - 10)});
  std::string s = good;
  s[28] = 7;  // bits per pixel
  bad.push_back({"bits per pixel 7", s});
  s = good;
  s[18] = 0, s[19] = 0, s[20] = 0, s[21] = 0;  // width 0
  bad.push_back({"zero width", s});
  s = good;
  // The four bytes make the width 0x0FFFFFFF, a positive number, so a check for width below 1
  // alone would not catch it.
  s[18] = '\xFF', s[19] = '\xFF', s[20] = '\xFF', s[21] = '\x0F';  // huge width
  bad.push_back({"huge width", s});
  s = good;
  // The pixel offset becomes 65535 in a file of 194 bytes.
  s[10] = '\xFF', s[11] = '\xFF', s[12] = 0, s[13] = 0;  // pixels beyond the end
  bad.push_back({"offset beyond end", s});
  s = good;
  s[30] = 9;  // compression
  bad.push_back({"unknown compression", s});
  s = good;
  s[14] = 20;  // header size
  bad.push_back({"unknown header", s});
  for (const auto& b : bad)
    EXPECT_THROW(N_DecodeBMP(reinterpret_cast<const uint8_t*>(b.second.data()), int64_t(b.second.size())),
                 EInvalidGraphic)
        << b.first;
}

// ---- JPEG, checked with libjpeg directly ----
struct JpegInfo {
  // The unit starts at -1, which no JFIF header gives, so a header that was never read cannot pass
  // for one with a density unit.
  int width = 0, height = 0, unit = -1, xd = 0, yd = 0;
  bool jfif = false;
};
// The libjpeg error manager must stay the first member: JExit turns the pointer to it back into a
// pointer to the whole struct.
struct JErr {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
// libjpeg requires that error_exit does not return, so control jumps back to the setjmp in
// LibjpegHeader.
void JExit(j_common_ptr c) { longjmp(reinterpret_cast<JErr*>(c->err)->jump, 1); }
bool LibjpegHeader(const std::string& bytes, JpegInfo& info) {
  jpeg_decompress_struct ci;
  JErr err;
  // The error manager is attached before the decompressor is created, because creation can already
  // report an error through it.
  ci.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JExit;
  // The second return, after a fatal libjpeg error, lands here; the decompressor is released and
  // the caller gets false.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&ci);
    return false;
  }
  jpeg_create_decompress(&ci);
  // libjpeg reads straight from the string's memory, so bytes must stay alive and unchanged until
  // the decompressor is destroyed.
  jpeg_mem_src(&ci, reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size());
  jpeg_read_header(&ci, TRUE);
  info.width = int(ci.image_width);
  info.height = int(ci.image_height);
  info.jfif = ci.saw_JFIF_marker;
  info.unit = ci.density_unit;
  info.xd = ci.X_density;
  info.yd = ci.Y_density;
  jpeg_destroy_decompress(&ci);
  return true;
}

// A BMP file with a 40-byte header (or HeaderSize), the given table or
// masks, and rows as they go into the file.
std::string BmpOf(int32_t W, int32_t H, uint16_t Bits, uint32_t Compression, const std::vector<uint32_t>& Table,
                  const std::string& Rows, uint32_t HeaderSize = 40, uint32_t ClrUsed = 0) {
  // Writes the low N bytes of V, lowest first, as BMP fields are stored.
  auto Put = [](std::string& S, uint32_t V, int N) {
    for (int i = 0; i < N; ++i) S.push_back(char(V >> (8 * i)));
  };
  // Pixels start after the file header, info header and table: with 16 colours that is 14 + 40 +
  // 64 = 118.
  const uint32_t Off = 14 + HeaderSize + 4 * uint32_t(Table.size());
  std::string S = "BM";
  Put(S, Off + uint32_t(Rows.size()), 4);
  Put(S, 0, 4);
  Put(S, Off, 4);
  // A negative height passes through uint32_t with its bits unchanged, which is how a top-down
  // file is marked.
  for (uint32_t V : {HeaderSize, uint32_t(W), uint32_t(H)}) Put(S, V, 4);
  Put(S, 1, 2);
  Put(S, Bits, 2);
  for (uint32_t V : {Compression, uint32_t(Rows.size()), 0u, 0u, ClrUsed, 0u}) Put(S, V, 4);
  // The fields written so far fill a 40-byte header; a longer one is extended with zeros so that
  // the table starts where Off assumes.
  S.resize(14 + HeaderSize, '\0');
  for (uint32_t C : Table) Put(S, C, 4);
  return S + Rows;
}

// The file's own rows, bottom row first, as N_DecodeBMPRows hands them.
std::vector<std::string> RowsOf(const std::string& F, TN_BMPInfo& I) {
  const auto* D = reinterpret_cast<const uint8_t*>(F.data());
  I = N_ReadBMPInfo(D, int64_t(F.size()));
  int32_t Bits = I.BitCount;
  // Padding is left out of the comparison: three 4-bit pixels are 12 bits, so 2 bytes of the
  // 4-byte row are kept.
  const size_t Used = size_t((int64_t(I.Width) * Bits + 7) / 8);
  // The height must come back positive even for a top-down file, since it sizes this vector.
  std::vector<std::string> Rows(size_t(I.Height));
  // Rows are stored by the Y they are reported with, so the result does not depend on the order of
  // the calls.
  N_DecodeBMPRows(D, int64_t(F.size()), I, [&](int32_t Y, const uint8_t* R) {
    Rows[size_t(Y)].assign(reinterpret_cast<const char*>(R), Used);
  });
  return Rows;
}

TEST(PictBMP, RowsInTheFilesOwnLayout) {
  TN_BMPInfo I;
  // 4-bit rows: bytes as they are, the whole table read.
  std::vector<uint32_t> Table16(16, 0);
  Table16[2] = 0xFF0000;
  const std::string P4 = BmpOf(3, 2, 4, 0, Table16, std::string("\x01\x20\0\0\x21\x00\0\0", 8));
  EXPECT_EQ(RowsOf(P4, I), (std::vector<std::string>{std::string("\x01\x20", 2), std::string("\x21\x00", 2)}));
  // A ClrUsed of 0 stands for the full table of the bit depth, 16 entries for 4 bits.
  EXPECT_EQ(I.PalCount, 16);
  EXPECT_EQ(I.ClrUsed, 0u);
  EXPECT_EQ(I.Palette[2], 0xFF0000u);  // blue first, as in the file
  // Top-down rows come bottom row first.
  const std::string TD = BmpOf(1, -2, 8, 0, {1, 2}, std::string("\x00\0\0\0\x01\0\0\0", 8), 40, 2);
  // The file holds the top row, index 0, first; the reader must give the bottom row, index 1,
  // first.
  EXPECT_EQ(RowsOf(TD, I), (std::vector<std::string>{std::string("\x01", 1), std::string("\x00", 1)}));
  // RLE4 unpacks into packed index rows; a move leaves index 0.
  const std::string R4 = BmpOf(4, 2, 4, 2, std::vector<uint32_t>(16, 0),
                               std::string("\x03\x12\x00\x00\x00\x02\x01\x00\x01\x34\x00\x01", 12));
  // Traced: 03 12 writes pixels 1, 2, 1, packed as 12 10. 00 00 ends the row, 00 02 01 00 moves
  // one pixel right, and 01 34 writes a single 3, giving 03 00. 00 01 ends the picture.
  EXPECT_EQ(RowsOf(R4, I), (std::vector<std::string>{std::string("\x12\x10", 2), std::string("\x03\x00", 2)}));
  // 5-5-5 pixels become 5-6-5; bit fields of 32 bits become blue, green, red.
  const std::string P16 = BmpOf(1, 1, 16, 0, {}, std::string("\xFF\x7F\0\0", 4));  // white in 5-5-5
  // Green grows from five bits to six, so full white 7FFF must become FFFF, not merely a shifted
  // value.
  EXPECT_EQ(RowsOf(P16, I)[0], std::string("\xFF\xFF", 2));
  const std::string P32 = BmpOf(1, 1, 32, 3, {0xFF, 0xFF00, 0xFF0000}, std::string("\x11\x22\x33\x44", 4));
  // The masks come in the order red, green, blue and pick 11, 22 and 33 from the pixel. The byte
  // 44 lies under no mask and comes out as 0.
  EXPECT_EQ(RowsOf(P32, I)[0], std::string("\x33\x22\x11\x00", 4));  // red was the low byte
  // Bit fields after a header shorter than 52 bytes lie after it, inside the data.
  std::string Short = BmpOf(1, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, std::string("\x1F\x00\0\0", 4), 44);
  // These masks already describe 5-6-5, so the pixel passes through unchanged.
  EXPECT_EQ(RowsOf(Short, I)[0], std::string("\x1F\x00", 2));
  // The stated size ends after the second mask, at byte 66, while the third needs bytes up to 70.
  EXPECT_THROW(N_ReadBMPInfo(reinterpret_cast<const uint8_t*>(Short.data()), 14 + 44 + 8), EInvalidGraphic);
}

TEST(PictJPEG, DensityAndPixels) {
  const TN_RawImage img = Smooth(40, 30, 300, 150);
  const std::string bytes = N_EncodeJPEG(img, 95);
  JpegInfo info;
  ASSERT_TRUE(LibjpegHeader(bytes, info));
  EXPECT_EQ(info.width, 40);
  EXPECT_EQ(info.height, 30);
  EXPECT_TRUE(info.jfif);
  // Unit 1 is dots per inch in JFIF; the densities are then plain dpi values.
  EXPECT_EQ(info.unit, 1);
  EXPECT_EQ(info.xd, 300);
  EXPECT_EQ(info.yd, 150);
  const TN_RawImage back = N_DecodeJPEG(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
  ASSERT_EQ(back.Width, 40);
  ASSERT_EQ(back.Height, 30);
  EXPECT_DOUBLE_EQ(back.DpiX, 300);
  EXPECT_DOUBLE_EQ(back.DpiY, 150);
  // JPEG is lossy, so each channel is compared with a tolerance instead of the pixels as a whole.
  for (size_t p = 0; p < img.Pixels.size(); ++p)
    for (int sh : {0, 8, 16})
      ASSERT_NEAR(int((back.Pixels[p] >> sh) & 255), int((img.Pixels[p] >> sh) & 255), 12) << p;

  EXPECT_THROW(N_EncodeJPEG(img, 0), p3::ERangeError);
  EXPECT_THROW(N_EncodeJPEG(img, 101), p3::ERangeError);
  // JFIF keeps a density in 16 bits, so 70000 cannot be stored and must raise instead of being
  // cut.
  EXPECT_THROW(N_EncodeJPEG(Smooth(4, 4, 70000, 10), 50), p3::ERangeError);
  // The cuts leave an empty file, a bare start marker, and a file that ends inside its headers.
  for (size_t cut : {size_t(0), size_t(2), size_t(40)})
    EXPECT_THROW(N_DecodeJPEG(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(cut)), EInvalidGraphic);
}

// A JPEG of 684 bytes whose frame header declares a huge picture once
// decoded into a gigabyte of grey. Above the picture-size setting it is
// refused before decompressing; below it, decoding stops where the data
// ends instead of inventing the rest.
TEST(PictJPEG, SmallFilesDeclaringHugePicturesAreRefused) {
  // Random pixels compress badly, which keeps the file longer than the 684 bytes that are cut from
  // it.
  TN_RawImage noisy = Smooth(64, 64);
  std::mt19937 rng(7);
  for (uint32_t& px : noisy.Pixels) px = rng() & 0xFFFFFF;
  const std::string base = N_EncodeJPEG(noisy, 90);
  ASSERT_GT(base.size(), 684u);
  const size_t sof = base.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  auto declaring = [&](int w, int h) {
    std::string f = base.substr(0, 684);
    // After the two marker bytes come a two-byte length and one byte of precision, so the height
    // is at offset 5 and the width at 7, high byte first.
    f[sof + 5] = char(h >> 8), f[sof + 6] = char(h & 255);
    f[sof + 7] = char(w >> 8), f[sof + 8] = char(w & 255);
    return f;
  };
  // The cap is 2^27 pixels. 65000 x 65000 also overflows a signed 32-bit product, while 11000 x
  // 11000 is 121 million and passes the cap, so it must fail on the missing data.
  struct Case { int w, h; const char* error; } cases[] = {
      {16384, 16384, "exceeds the maximum picture size of 134217728 pixels"},  // 2^28 pixels
      {65000, 65000, "exceeds the maximum picture size"},
      {11000, 11000, "Premature end of JPEG file"},  // within the cap
      {64, 65000, "Premature end of JPEG file"},
  };
  for (const Case& c : cases) {
    const std::string f = declaring(c.w, c.h);
    // A new bound for each case measures that decode alone.
    p3test::ResourceBound rb;
    try {
      N_DecodeJPEG(reinterpret_cast<const uint8_t*>(f.data()), int64_t(f.size()));
      ADD_FAILURE() << c.w << " x " << c.h;
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_WITHIN_BOUNDS(rb);
  }
  // A progressive file keeps every coefficient of the picture in libjpeg's
  // pools: declaring a huge picture it must fail as quickly and as small.
  std::string prog = p3::ReadFileBytes(std::string(P3_FIXTURES) + "/fuzz/jpeg/progressive.jpg");
  const TN_RawImage small = N_DecodeJPEG(reinterpret_cast<const uint8_t*>(prog.data()), int64_t(prog.size()));
  // The unpatched file is decoded first, so the later failure can only come from the changed
  // dimensions.
  EXPECT_EQ(small.Width * small.Height, 9 * 7);  // as written, it reads
  // FF C2 marks a progressive frame; its size fields lie at the same offsets as in the baseline
  // frame above.
  const size_t sof2 = prog.find("\xFF\xC2");
  ASSERT_NE(sof2, std::string::npos);
  // 121 million pixels is below the cap, so the size check alone does not stop this file.
  prog[sof2 + 5] = char(11000 >> 8), prog[sof2 + 6] = char(11000 & 255);
  prog[sof2 + 7] = char(11000 >> 8), prog[sof2 + 8] = char(11000 & 255);
  p3test::ResourceBound rb;
  EXPECT_THROW(N_DecodeJPEG(reinterpret_cast<const uint8_t*>(prog.data()), int64_t(prog.size())), EInvalidGraphic);
  EXPECT_WITHIN_BOUNDS(rb);
}

// The picture-size setting caps every decoder of ours; tests may lower it.
TEST(PictFiles, PictureSizeSettingCapsDecoders) {
  const TN_RawImage img = Smooth(40, 30);
  const std::string jpeg = N_EncodeJPEG(img, 90);
  const std::string bmp = N_EncodeBMP(img);
  // The setting is reached through a reference and outlives the test, so its old value is put back
  // at the end.
  const int64_t saved = N_MaxPictPixels();
  // The cap is inclusive: 1200 pixels decode at a cap of 1200 and are refused at 1199.
  for (int64_t cap : {int64_t(40 * 30), int64_t(40 * 30 - 1)}) {
    N_MaxPictPixels() = cap;
    const bool fits = cap >= 40 * 30;
    auto jpegDecode = [&] { return N_DecodeJPEG(reinterpret_cast<const uint8_t*>(jpeg.data()), int64_t(jpeg.size())); };
    auto bmpDecode = [&] { return N_DecodeBMP(reinterpret_cast<const uint8_t*>(bmp.data()), int64_t(bmp.size())); };
    if (fits) {
      EXPECT_EQ(jpegDecode().Pixels.size(), 1200u);
      EXPECT_EQ(bmpDecode().Pixels.size(), 1200u);
    } else {
      EXPECT_THROW(jpegDecode(), EInvalidGraphic);
      EXPECT_THROW(bmpDecode(), EInvalidGraphic);
    }
  }
  N_MaxPictPixels() = saved;
}

TEST(PictFiles, SetResolutionOfExistingFiles) {
  const float res[2] = {200, 100};
  const float none[2] = {0, 100};
  // JPEG with a JFIF header: its density changes, nothing else.
  const std::string jpg = TempFile("r.jpg");
  const std::string orig = N_EncodeJPEG(Smooth(16, 8), 80);
  p3::WriteFileAtomic(jpg, orig);
  // One zero component is enough to leave the file as it was, byte for byte.
  N_SetImageFileResolution(jpg, 0, none);
  EXPECT_EQ(p3::ReadFileBytes(jpg), orig);
  N_SetImageFileResolution(jpg, 0, res);
  std::string now = p3::ReadFileBytes(jpg);
  // The density is overwritten in place, so the size must not change.
  ASSERT_EQ(now.size(), orig.size());
  JpegInfo info;
  ASSERT_TRUE(LibjpegHeader(now, info));
  EXPECT_EQ(info.unit, 1);
  EXPECT_EQ(info.xd, 200);
  EXPECT_EQ(info.yd, 100);
  // Without a JFIF segment one is inserted after the start marker.
  ASSERT_EQ(uint8_t(orig[3]), 0xE0);
  // The segment length is stored high byte first and counts its own two bytes but not the marker.
  // A length of 16 therefore means 18 bytes to remove.
  const size_t app0 = size_t(uint8_t(orig[4]) << 8 | uint8_t(orig[5]));
  const std::string bare = orig.substr(0, 2) + orig.substr(2 + 2 + app0);
  p3::WriteFileAtomic(jpg, bare);
  // Here the format is passed as 3, the code N_GetFileFmtByExt gives .jpg; the calls with 0 work
  // on both .jpg and .bmp names.
  N_SetImageFileResolution(jpg, 3, res);
  now = p3::ReadFileBytes(jpg);
  // The fields are reset so that values from the earlier header cannot satisfy the checks.
  info = JpegInfo();
  ASSERT_TRUE(LibjpegHeader(now, info));
  EXPECT_TRUE(info.jfif);
  EXPECT_EQ(info.xd, 200);
  const TN_RawImage a = N_DecodeJPEG(reinterpret_cast<const uint8_t*>(orig.data()), int64_t(orig.size()));
  const TN_RawImage b = N_DecodeJPEG(reinterpret_cast<const uint8_t*>(now.data()), int64_t(now.size()));
  // Only header bytes were touched, so the decoded pixels match exactly despite the lossy format.
  EXPECT_EQ(a.Pixels, b.Pixels);
  const float big[2] = {70000, 10};
  EXPECT_THROW(N_SetImageFileResolution(jpg, 3, big), p3::ERangeError);

  // BMP: the pixels-per-metre fields.
  const std::string bmp = TempFile("r.bmp");
  p3::WriteFileAtomic(bmp, N_EncodeBMP(Smooth(5, 5)));
  N_SetImageFileResolution(bmp, 0, res);
  const std::string bb = p3::ReadFileBytes(bmp);
  const TN_RawImage back = N_DecodeBMP(reinterpret_cast<const uint8_t*>(bb.data()), int64_t(bb.size()));
  EXPECT_NEAR(back.DpiX, 200, 0.03);
  EXPECT_NEAR(back.DpiY, 100, 0.03);
  // 200 * 1000 / 25.4 rounds to 7874, which fits in the two low bytes of the field.
  EXPECT_EQ(uint8_t(bb[38]) | uint8_t(bb[39]) << 8, 7874);  // 200 dpi
}


// Gives -100 when giflib cannot read the file, -1 when the first image has no control block or no
// transparent colour, and otherwise the transparent index.
int GiflibTransparentIndex(const std::string& file) {
  int err = 0;
  GifFileType* g = DGifOpenFileName(file.c_str(), &err);
  if (!g) return -100;
  int result = -100;
  if (DGifSlurp(g) == GIF_OK) {
    GraphicsControlBlock gcb;
    result = DGifSavedExtensionToGCB(g, 0, &gcb) == GIF_OK ? gcb.TransparentColor : -1;
  }
  DGifCloseFile(g, &err);
  return result;
}

TEST(PictFiles, GifTransparency) {
  const std::string file = TempFile("t.gif");
  // Writes the same 4 x 2 black and white picture each time and returns its bytes, so every step
  // starts from a known file.
  auto write = [&](const char* version) {
    auto bmp = std::make_unique<TGifBitmap>();
    bmp->Width = 4;
    bmp->Height = 2;
    bmp->Pixels = {0, 0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    TGifFile gif;
    gif.SetVersion(version);
    gif.AddBitmap(std::move(bmp));
    gif.SaveToFile(file);
    return p3::ReadFileBytes(file);
  };
  const std::string before = write("89a");
  EXPECT_EQ(GiflibTransparentIndex(file), -1);
  N_SetGIFTransparency(file, 0xFFFFFF);
  const std::string after = p3::ReadFileBytes(file);
  ASSERT_EQ(after.size(), before.size() + 8);
  // The block goes in after 6 signature bytes, 7 of screen descriptor and 6 of the two-colour
  // table, hence offset 19. In the flags 09 the low bit marks transparency and the 8 is disposal
  // method 2; the 01 before the terminator is the index of white.
  EXPECT_EQ(after.substr(19, 8), std::string("\x21\xF9\x04\x09\x00\x00\x01\x00", 8));
  EXPECT_EQ(GiflibTransparentIndex(file), 1);

  // The log is declared before the hook scope, so it still exists whenever the hook that writes to
  // it can be called.
  std::vector<std::string> log;
  p3test::HooksScope prev(p3::SetMessageLogHooks,
                          p3::TMessageLogHooks{[&](const std::string& l) { log.push_back(l); }});
  write("89a");
  N_SetGIFTransparency(file, 0x123456);  // not in the table
  N_SetGIFTransparency(file, -1);
  // Neither a colour absent from the table nor -1 may change the file, and neither counts as an
  // error worth a message.
  EXPECT_EQ(p3::ReadFileBytes(file), before);
  EXPECT_TRUE(log.empty());
  // Control blocks belong to version 89a, so an 87a file is left alone and reported.
  const std::string v87 = write("87a");
  N_SetGIFTransparency(file, 0xFFFFFF);
  EXPECT_EQ(p3::ReadFileBytes(file), v87);
  std::string noTable = before;
  // Byte 10 holds the flags of the screen descriptor; clearing it removes the mark that a global
  // colour table follows.
  noTable[10] = 0;
  p3::WriteFileAtomic(file, noTable);
  N_SetGIFTransparency(file, 0xFFFFFF);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find(file + " is not a proper GIF file!"), std::string::npos) << log[0];
  EXPECT_NE(log[1].find(file + " No Color Table!"), std::string::npos) << log[1];
}

TEST(PictFiles, NoAutomationServer) {
  // It starts as true and is still true at the end, so a failed call does not report false through
  // it.
  bool created = true;
  try {
    N_GetOLEServer("Excel.Application", &created);
    ADD_FAILURE();
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.Message(), "No automation server is available: Excel.Application");
  }
  EXPECT_TRUE(created);
}

// ---- workbooks ----

TEST(ExcelSheet, TextAsACopiedSheet) {
  // sheet.csv holds the cells; the expected text is that table as a copied
  // sheet gives it.
  const std::string want = p3::Ru(
      "Регион\tКод\tДоля\tДата\r\n"
      "Москва\t77\t3.5\t01.02.2020\r\n"
      "\"Санкт-\"\"Петербург\"\"\"\t78\t-0.125\t\r\n"
      "\"Две\nстроки\"\t1000000\t1E20\t31.12.2021\r\n"
      "\"Tab\tin\"\t\t12345.678\t\r\n");
  // The expected text is in code page 1251, so the UTF-8 result is converted before comparing.
  EXPECT_EQ(p3::Utf8ToCp1251(N_ExcelSheetTextUtf8(PictFixture("sheet.xls"), 1)), want);

  // The local clipboard stands in for the system one; it is declared before the scope, so the
  // hooks are removed before it is destroyed.
  p3::LocalClipboard clip;
  p3test::HooksScope prev(p3::SetClipboardHooks, clip.Hooks());
  // The result is false although the text was copied, so false must not be read as failure.
  EXPECT_FALSE(N_CopyExcelSheetToClipboard(PictFixture("sheet.xls"), 1));
  EXPECT_TRUE(clip.HasUnicodeText());
  EXPECT_EQ(clip.GetText8(), want);
}

TEST(ExcelSheet, MissingFileUnreadableBookMissingSheet) {
  p3::LocalClipboard clip;
  clip.SetText8("before");
  p3test::HooksScope prev(p3::SetClipboardHooks, clip.Hooks());
  // A missing file gives false without an exception and leaves the clipboard alone, unlike an
  // unreadable book, which raises.
  EXPECT_FALSE(N_CopyExcelSheetToClipboard(TempFile("none.xls"), 1));
  EXPECT_EQ(clip.GetText8(), "before");
  const std::string junk = TempFile("junk.xls");
  p3::WriteFileAtomic(junk, std::string(3000, 'x'));
  EXPECT_THROW(N_CopyExcelSheetToClipboard(junk, 1), EXlsSheetError);
  // Sheets are numbered from 1 and this book has a single one, so 0, 2 and -1 are all out of
  // range.
  for (int sheet : {0, 2, -1}) EXPECT_THROW(N_CopyExcelSheetToClipboard(PictFixture("sheet.xls"), sheet), EXlsSheetError);
  // No failed call may clear or replace what the clipboard held.
  EXPECT_EQ(clip.GetText8(), "before");
}

// A workbook whose stated lengths point outside it gives an error, and the
// next book still reads.
TEST(ExcelSheet, DamagedWorkbooksGiveErrors) {
  const std::string damaged = std::string(P3_FIXTURES) + "/base/xls_damaged_lengths.xls";
  p3test::ResourceBound rb;
  EXPECT_THROW(N_ExcelSheetTextUtf8(damaged, 1), EXlsSheetError);
  EXPECT_WITHIN_BOUNDS_OF(rb, 3.0);  // measured 0.25 s in the instrumented build
  EXPECT_FALSE(N_ExcelSheetTextUtf8(PictFixture("sheet.xls"), 1).empty());  // a good book still reads
}

}  // namespace
