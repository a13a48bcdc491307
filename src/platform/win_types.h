// Plain value types of the Windows platform that the system's records embed:
// integer points and rectangles, and the colour reference (0x00BBGGRR).
#pragma once
#include <cstdint>

struct TPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
};
using TColor = int32_t;
using TDateTime = double;  // days since 30.12.1899, local time
static_assert(sizeof(TPoint) == 8 && sizeof(TRect) == 16);
