// Bit-set operations: union, difference and intersection (or only the test
// whether the result is empty), sets as index lists, masks of indexes.
#include "base/bit_sets.h"

#include <cstring>

#include "platform/exceptions.h"

bool K_SetOp(uint8_t* Dest, const uint8_t* A, const uint8_t* B, int32_t Op, int32_t N) {
  int32_t bytes = N > 0 ? int32_t((int64_t(N) + 7) / 8) : 0;
  bool any = false;
  for (int32_t i = 0; i < bytes; ++i) {
    uint8_t v = A ? A[i] : 0;
    if (B) {
      switch (Op) {
        case 0: v |= B[i]; break;
        case 1: v &= uint8_t(~B[i]); break;
        case 2: v &= B[i]; break;
        default: break;
      }
    }
    if (Dest) Dest[i] = v;
    if (v) {
      if (!Dest) return true;  // a test only
      any = true;
    }
  }
  return any;
}

int32_t K_SetToInds(void* Out, const uint8_t* Set, int32_t N, int32_t Step, int32_t Base) {
  if (!Set) return 0;
  uint8_t* out = static_cast<uint8_t*>(Out);
  int32_t count = 0;
  for (int32_t i = 0; i < N; ++i) {
    if (!(Set[i >> 3] & (1u << (i & 7)))) continue;
    ++count;
    if (out) {
      int32_t v = p3::CheckedAdd32(Base, i);
      std::memcpy(out, &v, sizeof v);
      out += Step;
    }
  }
  return count;
}

uint8_t K_BitMaskOfIndex(int32_t& V) {
  int32_t e = p3::CheckedAdd32(V, 1);
  if (e < 0) throw p3::ERangeError();
  V = e / 8;
  return uint8_t(1u << (e % 8));
}
