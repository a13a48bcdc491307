// The capacity growth rule shared by every growing array and buffer of the
// K_ modules (record arrays, serial buffers, tokenizer text, path stacks,
// registries). Header-only so that the lowest files of the library can use it.
#pragma once
#include <cstdint>

// Required < 0: true, Capacity unchanged. Capacity >= Required: false,
// unchanged. Otherwise Capacity becomes Required plus a margin (4 up to 8,
// 16 up to 64, a quarter above) and the result is true.
inline bool K_NewCapacity(int32_t Required, int32_t& Capacity) {
  if (Required < 0) return true;
  if (Capacity >= Required) return false;
  int64_t r = Required;
  int64_t c = r <= 8 ? r + 4 : r <= 64 ? r + 16 : r + r / 4;
  Capacity = c > INT32_MAX ? INT32_MAX : int32_t(c);
  return true;
}
