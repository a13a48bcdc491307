// Doubles for the tests of the number texts (platform formats, rows and
// values of the tagged text buffer, record field texts): random bit patterns
// and the values at the edges, and the value a written text stands for,
// worked out by the C library apart from the readers under test.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// The largest double and the doubles below it that 15 significant digits
// round past it, the smallest normal, subnormals, both zeros, both
// infinities and NaN, then nRandom random ones (any bit pattern, NaNs
// included, or near the ends of the range).
inline std::vector<double> DoubleSamples(int nRandom, uint32_t seed) {
  const double big = DBL_MAX, inf = std::numeric_limits<double>::infinity();
  std::vector<double> v = {big, -big, std::nextafter(big, 0.0), -std::nextafter(big, 0.0),
                           std::nextafter(std::nextafter(big, 0.0), 0.0), 1.797693134862315e308,
                           -1.7976931348623149e308, DBL_MIN, -DBL_MIN, std::nextafter(DBL_MIN, 0.0),
                           std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                           1e-320, 0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 0.1, 1.0 / 3};
  std::mt19937_64 rng(seed);
  for (int i = 0; i < nRandom; ++i) {
    const uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, 8);
    if (i % 3 == 1) d = std::ldexp(1 + double(bits >> 12) / 4503599627370496.0, 1023) * (bits & 1 ? -1 : 1);
    if (i % 3 == 2) d = std::ldexp(double(bits >> 11) / 9007199254740992.0, -1022) * (bits & 1 ? -1 : 1);
    v.push_back(d);
  }
  return v;
}

// The value of a number text as written: the C library's reading, except
// that a finite text beyond the range stands for the largest double of its
// sign.
inline double WrittenTextValue(const std::string& text) {
  double d = std::strtod(text.c_str(), nullptr);
  if (std::isinf(d) && text.find("INF") == std::string::npos) d = std::copysign(DBL_MAX, d);
  return d;
}

// Equal as stored: the same bits, or both NaN.
inline bool SameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, 8) == 0;
}
