// Colour helpers: 16-bit colours, mixing, random and enumerated colours from
// a box (reproducible from the seed), the standard colour tables.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <vector>

#include "base/colors.h"
#include "platform/exceptions.h"
#include "platform/random.h"

using namespace p3;

namespace {
using NColors = HeapLeakCheck;

int32_t Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }
int R(int32_t c) { return c & 255; }
int G(int32_t c) { return (c >> 8) & 255; }
int B(int32_t c) { return (c >> 16) & 255; }
}  // namespace

TEST_F(NColors, SixteenBitColours) {
  uint16_t w = N_ColorTo16Bit(Rgb(255, 255, 255));
  EXPECT_EQ(w & 31, 31);
  EXPECT_EQ((w >> 5) & 63, 63);
  EXPECT_EQ(w >> 11, 31);
  EXPECT_EQ(N_16BitToColor(w), Rgb(255, 255, 255));
  struct Case { int32_t in, want; };
  for (const Case& c : {Case{Rgb(5, 3, 5), 0}, Case{Rgb(12, 6, 12), Rgb(16, 8, 16)}, Case{Rgb(4, 2, 4), 0},
                        Case{Rgb(13, 7, 13), Rgb(16, 8, 16)}, Case{Rgb(255, 0, 0), Rgb(255, 0, 0)},
                        Case{Rgb(20, 0, 0) | int32_t(0x7F000000), Rgb(24, 0, 0)}}) {
    EXPECT_EQ(N_RoundColorTo16Bit(c.in), c.want) << std::hex << c.in;
  }
  // Each field is placed where the 5-6-5 layout puts it.
  EXPECT_EQ(N_ColorTo16Bit(Rgb(12, 0, 0)), 1);
  EXPECT_EQ(N_ColorTo16Bit(Rgb(0, 6, 0)), 1 << 5);
  EXPECT_EQ(N_ColorTo16Bit(Rgb(0, 0, 12)), 1 << 11);
  // Round trip: a colour that went through 16 bits stays the same.
  for (int v = 0; v < 256; v += 3) {
    int32_t c = N_RoundColorTo16Bit(Rgb(v, 255 - v, v / 2));
    EXPECT_EQ(N_RoundColorTo16Bit(c), c) << v;
  }
}

TEST_F(NColors, MixColors) {
  int32_t a = Rgb(10, 100, 200), b = Rgb(20, 0, 255);
  EXPECT_EQ(N_MixColors(a, b, 0), a);
  EXPECT_EQ(N_MixColors(a, b, 1), b);
  EXPECT_EQ(N_MixColors(a, b, 0.5), Rgb(15, 50, 228));  // 227.5 goes to the even neighbour
  EXPECT_EQ(N_MixColors(Rgb(0, 0, 0), Rgb(1, 3, 5), 0.5), Rgb(0, 2, 2));  // 0.5, 1.5, 2.5 to even
  EXPECT_EQ(N_MixColors(Rgb(0, 0, 0), Rgb(200, 200, 200), 2.0), Rgb(255, 255, 255));  // kept in range
}

TEST_F(NColors, GenRandomColors) {
  int32_t lo = Rgb(10, 20, 30), hi = Rgb(40, 21, 30);
  int32_t out[5];
  N_GenRandomColors(3, lo, hi, out, 1);
  EXPECT_EQ(out[0], Rgb(25, 20, 30));  // middle of the box (20.5 rounds to even 20)
  N_GenRandomColors(3, hi, lo, out, 4);  // a ramp from the low to the high corner, whatever the order
  EXPECT_EQ(out[0], Rgb(10, 20, 30));
  EXPECT_EQ(out[1], Rgb(20, 20, 30));
  EXPECT_EQ(out[3], Rgb(40, 21, 30));

  int32_t box[3];
  N_GenRandomColors(4, Rgb(5, 6, 7), Rgb(6, 6, 7), box, 3);  // a box of 2 x 1 x 1
  EXPECT_EQ(box[0], Rgb(5, 6, 7));
  EXPECT_EQ(box[1], Rgb(6, 6, 7));
  EXPECT_EQ(box[2], Rgb(5, 6, 7));
  int32_t enumd[9];
  N_GenRandomColors(4, Rgb(0, 0, 0), Rgb(1, 1, 1), enumd, 9);  // red fastest, then green, then blue
  EXPECT_EQ(enumd[2], Rgb(0, 1, 0));
  EXPECT_EQ(enumd[4], Rgb(0, 0, 1));
  EXPECT_EQ(enumd[7], Rgb(1, 1, 1));
  EXPECT_EQ(enumd[8], Rgb(0, 0, 0));

  // Drawn modes stay in their ranges and repeat from the same seed.
  std::vector<int32_t> big(500), again(500);
  for (int mode : {0, 1, 2}) {
    RandSeed = 12345;
    N_GenRandomColors(mode, Rgb(100, 0, 50), Rgb(50, 200, 50), big.data(), 500);
    RandSeed = 12345;
    N_GenRandomColors(mode, Rgb(100, 0, 50), Rgb(50, 200, 50), again.data(), 500);
    EXPECT_EQ(big, again) << mode;
    bool sawHigh = false;
    for (int32_t c : big) {
      EXPECT_EQ(c & int32_t(0xFF000000), 0);
      if (mode == 0) {
        EXPECT_LE(R(c), 254);
        EXPECT_LE(G(c), 254);
        EXPECT_LE(B(c), 254);
      } else {
        EXPECT_GE(R(c), 50);
        EXPECT_EQ(B(c), 50);
        EXPECT_LE(G(c), 200);
        if (mode == 1) {
          EXPECT_LT(R(c), 100);  // the larger bound itself is never reached
        }
        if (mode == 2) {
          // one factor for all components: the colour lies on the box's diagonal
          double f = G(c) / 200.0;
          EXPECT_NEAR(R(c), 50 + 50 * f, 1.0);
        }
      }
      if (R(c) == 99) sawHigh = true;
    }
    if (mode == 1) {
      EXPECT_TRUE(sawHigh);
    }
  }
  int32_t untouched[2] = {7, 7};
  N_GenRandomColors(5, 0, Rgb(255, 255, 255), untouched, 2);
  N_GenRandomColors(-1, 0, Rgb(255, 255, 255), untouched, 2);
  EXPECT_EQ(untouched[0], 7);
  EXPECT_EQ(untouched[1], 7);
}

TEST_F(NColors, StandardColours) {
  N_StdColors.SetLength(2);
  N_StdColors[0] = TN_IArray{11, 12, 13};
  N_StdColors[1] = TN_IArray{21, 22, 23, 24, 25, 26, 27, 28};
  struct Case { int32_t index, flags, want; };
  for (const Case& c : {Case{0, 0, 11}, Case{4, 0, 12}, Case{9, 16, 22}, Case{7, 16 | 1, 28}, Case{2, 15, 13}}) {
    EXPECT_EQ(N_GetStdColor(c.index, c.flags), c.want) << c.index << " " << c.flags;
  }
  EXPECT_THROW(N_GetStdColor(-1, 0), ERangeError);
  N_StdColors = TN_AIArray();
  EXPECT_THROW(N_GetStdColor(0, 0), ERangeError);  // tables not built
}
