// 16-bit colours, colour mixing, random colours and the standard colour
// tables.
#include "base/colors.h"

#include <cmath>
#include <string>

#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/random.h"

// Converts and combines colours as packed integers with one byte per channel. The 16-bit functions
// are a pair whose round trip settles after one pass, the mixer and the generator work channel by
// channel and pack the result again, and the table lookup depends on N_StdColors, a global that
// must be filled before the first lookup.
TN_AIArray N_StdColors;

namespace {
inline int32_t Red(int32_t c) { return c & 0xFF; }
inline int32_t Green(int32_t c) { return (c >> 8) & 0xFF; }
inline int32_t Blue(int32_t c) { return (c >> 16) & 0xFF; }
inline int32_t RGB(int32_t r, int32_t g, int32_t b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }
inline int32_t RoundChannel(double v) { return int32_t(std::nearbyint(v)); }
}  // namespace

uint16_t N_ColorTo16Bit(int32_t AColor) {
  int32_t r = Red(AColor), g = Green(AColor), b = Blue(AColor);
  // Level n above 0 covers 8n+4 to 8n+11, so red 12 gives 1 and 255 gives 31. N_16BitToColor
  // returns 8n+8, inside that band, so rounding a colour twice equals rounding it once.
  int32_t r5 = r <= 4 ? 0 : (r - 4) >> 3;
  int32_t g6 = g <= 2 ? 0 : (g - 2) >> 2;
  int32_t b5 = b <= 4 ? 0 : (b - 4) >> 3;
  return uint16_t(r5 | (g6 << 5) | (b5 << 11));
}

int32_t N_16BitToColor(uint16_t AWord) {
  int32_t r5 = AWord & 31, g6 = (AWord >> 5) & 63, b5 = (AWord >> 11) & 31;
  // Level 0 stays 0 to keep black exact. Level 31 comes to 256, hence the limit to 255 below.
  int32_t r = r5 * 8 + (r5 > 0 ? 8 : 0);
  int32_t g = g6 * 4 + (g6 > 0 ? 4 : 0);
  int32_t b = b5 * 8 + (b5 > 0 ? 8 : 0);
  if (r > 255) r = 255;
  if (g > 255) g = 255;
  if (b > 255) b = 255;
  return RGB(r, g, b);
}

int32_t N_RoundColorTo16Bit(int32_t AColor) { return N_16BitToColor(N_ColorTo16Bit(AColor)); }

int32_t N_MixColors(int32_t AColor1, int32_t AColor2, double ACoef) {
  auto mix = [&](int32_t c1, int32_t c2) {
    // Clamping happens while v is still a double, since converting an out-of-range double to
    // int32_t is undefined; a NaN fails the first test and becomes 0. Channels 10 and 15 at 0.5
    // give 12.5, which rounds to 12.
    double v = std::nearbyint((1.0 - ACoef) * c1 + ACoef * c2);
    // A coefficient outside 0..1 could leave the byte: keep the component in range.
    if (!(v >= 0)) v = 0;
    if (v > 255) v = 255;
    return int32_t(v);
  };
  return RGB(mix(Red(AColor1), Red(AColor2)), mix(Green(AColor1), Green(AColor2)),
             mix(Blue(AColor1), Blue(AColor2)));
}

void N_GenRandomColors(int32_t AMode, int32_t AColor1, int32_t AColor2, int32_t* APColors, int32_t ANum) {
  // A bad mode or count leaves APColors untouched; otherwise the caller provides room for ANum
  // entries.
  if (AMode < 0 || AMode > 4 || ANum <= 0) return;
  int32_t c1[3] = {Red(AColor1), Green(AColor1), Blue(AColor1)};
  int32_t c2[3] = {Red(AColor2), Green(AColor2), Blue(AColor2)};
  int32_t low[3], range[3];
  for (int k = 0; k < 3; ++k) {
    low[k] = c1[k] < c2[k] ? c1[k] : c2[k];
    range[k] = c1[k] < c2[k] ? c2[k] - c1[k] : c1[k] - c2[k];
  }
  int32_t cur[3] = {low[0], low[1], low[2]};
  for (int32_t i = 0; i < ANum; ++i) {
    int32_t c[3];
    switch (AMode) {
      case 0:
        for (int k = 0; k < 3; ++k) c[k] = p3::Random(255);
        break;
      case 1:
        for (int k = 0; k < 3; ++k) c[k] = low[k] + p3::Random(range[k]);
        break;
      case 2:
      case 3: {
        // One factor serves all three channels, so these colours lie on the line from the low
        // corner of the box to its high corner, whichever colour came first. Mode 3 spaces them
        // evenly: range 200 with ANum 5 adds 50 at i = 1. A single colour takes the middle, which
        // avoids 0 / 0.
        double f = AMode == 2 ? p3::RandomFloat() : (ANum == 1 ? 0.5 : double(i) / double(ANum - 1));
        for (int k = 0; k < 3; ++k) c[k] = low[k] + RoundChannel(range[k] * f);
        break;
      }
      default:  // 4: enumerate the box, red fastest, starting again after the last colour
        for (int k = 0; k < 3; ++k) c[k] = cur[k];
        for (int k = 0; k < 3; ++k) {
          // Counts like an odometer: a channel that passes its top returns to its low value and
          // carries into the next.
          if (++cur[k] <= low[k] + range[k]) break;
          cur[k] = low[k];
        }
        break;
    }
    APColors[i] = RGB(c[0], c[1], c[2]);
  }
}

int32_t N_GetStdColor(int32_t AIndex, int32_t AFlags) {
  int32_t t = (AFlags & 16) ? 1 : 0;
  // A negative index would give a negative remainder and an empty table a division by zero, so
  // both raise first. Index 10 in a table of 8 gives entry 2.
  if (AIndex < 0 || N_StdColors.Length() <= t || N_StdColors[t].Length() == 0)
    throw p3::ERangeError("Range check error: no standard colour " + std::to_string(AIndex));
  const TN_IArray& tab = N_StdColors[t];
  return tab[AIndex % tab.Length()];
}

std::string N_ColorToQuotedHTMLStr(int32_t AColor) {
  // Red and blue trade places because HTML puts red first: 0x0000FF becomes "#FF0000". The top
  // byte is dropped, which keeps the text at six digits.
  const int32_t RGB = ((AColor & 0xFF) << 16) | (AColor & 0xFF00) | ((AColor >> 16) & 0xFF);
  return p3::Format("\"#%.6X\"", RGB);
}
