// Short fixed-point texts ("[-]digits[.digits]", at most 15 digits) read
// at once, to the value the general float reader gives them, whole or at
// the start of a text. Header only; used by the map layers' text readers on
// their runs of coordinates (and TK_PlainTokens::Run for them).
#pragma once
#include <cstdint>
#include <string_view>

namespace p3 {

// A short fixed-point text's parts: its digits as an integer and the power
// of ten of its decimals, both exact doubles, and its sign. The value is
// the one rounded division of the two, so the nearest double, as
// TryStrToFloat gives it (the same value, bit for bit).
struct ShortDecimalParts {
  double digits, scale;
  bool neg;
};

// The parts of the short fixed-point text at the start of [c, e),
// "[-]digits[.digits]" with at most 15 digits in all. Gives the character
// after the text, which is not a digit; nullptr (parts untouched) where none
// starts at c, a point has no digits after it or the digits run past 15.
inline const char* ScanShortDecimalParts(const char* c, const char* const e, ShortDecimalParts& parts) {
  static constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const bool neg = c < e && *c == '-';
  if (neg) ++c;
  const char* const start = c;
  uint64_t m = 0;
  while (c < e && c - start < 16 && unsigned(*c - '0') <= 9) m = m * 10 + unsigned(*c++ - '0');
  const char* const intEnd = c;
  if (intEnd == start) return nullptr;
  int frac = 0;
  if (c < e && *c == '.') {
    const char* const f = ++c;
    while (c < e && c - start < 17 && unsigned(*c - '0') <= 9) m = m * 10 + unsigned(*c++ - '0');
    frac = int(c - f);
    if (frac == 0) return nullptr;
  }
  if ((intEnd - start) + frac > 15 || (c < e && unsigned(*c - '0') <= 9)) return nullptr;
  parts = {double(int64_t(m)), kPow10[frac], neg};  // m < 10^15: exact
  return c;
}

inline double ShortDecimalValue(const ShortDecimalParts& p) {
  const double r = p.digits / p.scale;
  return p.neg ? -r : r;
}

// The values of two texts' parts, the two divisions done as one (each
// rounded alone, as ShortDecimalValue rounds it).
inline void ShortDecimalValues(const ShortDecimalParts& a, const ShortDecimalParts& b, double& va, double& vb) {
#if defined(__GNUC__) || defined(__clang__)
  typedef double Pair __attribute__((vector_size(16)));
  const Pair q = Pair{a.digits, b.digits} / Pair{a.scale, b.scale};
  va = a.neg ? -q[0] : q[0];
  vb = b.neg ? -q[1] : q[1];
#else
  va = ShortDecimalValue(a);
  vb = ShortDecimalValue(b);
#endif
}

// The short fixed-point text at the start of [c, e) read to its value in v
// (ScanShortDecimalParts, then ShortDecimalValue); nullptr, v untouched,
// where ScanShortDecimalParts finds none.
inline const char* ScanShortDecimal(const char* c, const char* const e, double& v) {
  ShortDecimalParts parts;
  const char* const after = ScanShortDecimalParts(c, e, parts);
  if (after) v = ShortDecimalValue(parts);
  return after;
}

// A whole text of the form ScanShortDecimal reads, read so. False, with v
// untouched, for any other text.
inline bool TryShortDecimalToFloat(std::string_view s, double& v) {
  const char* const e = s.data() + s.size();
  double r = 0;  // set whenever the scan ends at e
  if (ScanShortDecimal(s.data(), e, r) != e) return false;
  v = r;
  return true;
}

}  // namespace p3
