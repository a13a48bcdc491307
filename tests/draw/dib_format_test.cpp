// Row sizes of every pixel format and the packed-DIB header check that
// stands before every allocation of a loader.
#include <gtest/gtest.h>

#include "base/picture_limit.h"
#include "draw/canvas_device.h"
#include "draw/dib_format.h"
#include "platform/exceptions.h"

namespace {

// Checks the row arithmetic and the header test with tables of cases. N_CalcRowSize returns the
// bytes the pixels use and the row size padded to four bytes; N_PackedDIBHeaderOK judges a header,
// optionally against the number of bytes available. The refusal cases start from one good header
// and spoil it, so each refusal points to one rule.
TEST(DIBFormat, RowSizesOfEveryFormat) {
  struct Case {
    int32_t W;
    uint8_t F;
    int32_t Bytes, Size;
  } cases[] = {{1, pf1bit, 1, 4},    {8, pf1bit, 1, 4},   {9, pf1bit, 2, 4},    {33, pf1bit, 5, 8},
               {1, pf4bit, 1, 4},    {3, pf4bit, 2, 4},   {9, pf4bit, 5, 8},    {5, pf8bit, 5, 8},
               {4, pf8bit, 4, 4},    {3, pf16bit, 6, 8},  {2, pf16bit, 4, 4},   {33, pf24bit, 99, 100},
               {4, pf24bit, 12, 12}, {1, pf32bit, 4, 4},  {7, pf32bit, 28, 28}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " pixels, format " << int(c.F));
    int32_t b = 0, s = 0;
    // For example, 9 pixels of 4 bits are 36 bits, so 5 bytes, padded to 8.
    N_CalcRowSize(c.W, c.F, b, s);
    EXPECT_EQ(b, c.Bytes);
    EXPECT_EQ(s, c.Size);
    EXPECT_EQ(N_PixFmtOfBitCount(N_BitCountOfPixFmt(c.F)), c.F);
  }
  int32_t b = 0, s = 0;
  try {
    // The second argument is a format code, not a bit count; code 4 has no row size and raises the
    // assertion.
    N_CalcRowSize(4, 4, b, s);
    ADD_FAILURE();
  } catch (const p3::EAssertionFailed& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Bad RPixFmt", 0), 0u);
  }
}

// Ten pixels of 24 bits take 30 bytes, padded to 32, and three rows make the 96 bytes of
// biSizeImage.
BITMAPINFOHEADER Good() {
  BITMAPINFOHEADER h;
  h.biWidth = 10;
  h.biHeight = 3;
  h.biBitCount = 24;
  h.biSizeImage = 32 * 3;
  h.biClrUsed = 256;
  return h;
}

TEST(DIBFormat, HeaderCheckRefusesWhatCannotBeHeld) {
  // Header, 256 colours of 4 bytes and the pixels: 1160 bytes.
  const size_t whole = 40 + 1024 + 96;
  EXPECT_TRUE(N_PackedDIBHeaderOK(Good(), whole));
  EXPECT_TRUE(N_PackedDIBHeaderOK(Good()));
  struct Case {
    const char* Name;
    void (*Spoil)(BITMAPINFOHEADER&);
  } cases[] = {
      {"header size 39", [](BITMAPINFOHEADER& h) { h.biSize = 39; }},
      {"bit count 7", [](BITMAPINFOHEADER& h) { h.biBitCount = 7; }},
      {"width 0", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
      {"top-down height", [](BITMAPINFOHEADER& h) { h.biHeight = -3; }},
      {"257 colours", [](BITMAPINFOHEADER& h) { h.biClrUsed = 257; }},
      {"image size one short", [](BITMAPINFOHEADER& h) { h.biSizeImage -= 1; }},
      {"compressed", [](BITMAPINFOHEADER& h) { h.biCompression = 1; }},
      {"bit fields on 24 bits", [](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; }},
      {"beyond the maximum picture",
       [](BITMAPINFOHEADER& h) {
         // The row size is right (65536 bits are 8192 bytes), so the pixel count is what breaks
         // the limit, by one row at most.
         h.biWidth = 1 << 16;
         h.biHeight = int32_t(N_MaxPictPixels() >> 16) + 1;
         h.biBitCount = 1;
         h.biSizeImage = uint32_t((1 << 13) * h.biHeight);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    BITMAPINFOHEADER h = Good();
    c.Spoil(h);
    EXPECT_FALSE(N_PackedDIBHeaderOK(h, 1u << 30));
  }
  EXPECT_FALSE(N_PackedDIBHeaderOK(Good(), whole - 1));
}

}  // namespace
