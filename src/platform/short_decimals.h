// Short fixed-point texts ("[-]digits[.digits]", at most 15 digits) read
// at once, to the value the general float reader gives them. Header only;
// used by the map layers' text readers on their runs of coordinates.
#pragma once
#include <cstdint>
#include <string_view>

namespace p3 {

// A short fixed-point text, "[-]digits[.digits]" with at most 15 digits in
// all, read at once: the digits as an integer divided by the power of ten
// of the decimals, both exact doubles, so the one rounded division gives
// the nearest double as TryStrToFloat does (the same value, bit for bit).
// False, with v untouched, for any other text.
inline bool TryShortDecimalToFloat(std::string_view s, double& v) {
  static constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* c = s.data();
  const char* const e = c + s.size();
  const bool neg = c < e && *c == '-';
  if (neg) ++c;
  const char* const start = c;
  uint64_t m = 0;
  while (c < e && c - start < 16 && unsigned(*c - '0') <= 9) m = m * 10 + unsigned(*c++ - '0');
  const char* const intEnd = c;
  if (intEnd == start) return false;
  int frac = 0;
  if (c < e && *c == '.') {
    const char* const f = ++c;
    while (c < e && c - start < 17 && unsigned(*c - '0') <= 9) m = m * 10 + unsigned(*c++ - '0');
    frac = int(c - f);
    if (frac == 0) return false;
  }
  if (c != e || (intEnd - start) + frac > 15) return false;
  const double r = double(int64_t(m)) / kPow10[frac];  // m < 10^15: exact
  v = neg ? -r : r;
  return true;
}

}  // namespace p3
