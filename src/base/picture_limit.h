// Process-wide cap on the pixels of a decoded picture: decoders refuse a
// larger picture before allocating it. A setting; tests may lower it.
#pragma once
#include <cstdint>

inline int64_t &N_MaxPictPixels() {
  static int64_t v = int64_t(1) << 27;
  return v;
}
