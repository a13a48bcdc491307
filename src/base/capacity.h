// The capacity growth rule shared by every growing array and buffer of the
// K_ modules (record arrays, serial buffers, tokenizer text, path stacks,
// registries), and the capacity setters of byte arrays and strings built on
// it. The rule is inline, so the lowest files of the library use it without
// linking anything; the setters are in capacity.cpp.
#pragma once
#include <cstdint>
#include <string>

#include "base/array_types.h"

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

// N >= 0: grows by the growth rule (new bytes zero) when N exceeds the length.
// N < 0: the length becomes the growth rule of -N counted from empty, which
// may also shorten. Returns the new length.
int32_t K_SetBArrayCapacity(TN_BArray& Bytes, int32_t N);
int32_t K_SetStringCapacity(std::string& Text, int32_t N);
int32_t K_SetStringCapacity(p3::HString& Text, int32_t N);
