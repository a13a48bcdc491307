// Tests of p3::TryShortDecimalToFloat (src/platform/short_decimals.h)
// against the general float reader: the same value bit for bit for every
// text it takes, and it takes every text of its form; the parts of two texts
// divided together give each its value.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "platform/format.h"
#include "platform/short_decimals.h"

using namespace p3;

// Short fixed-point texts read at once: every text the reader takes gives
// the value TryStrToFloat gives, bit for bit, and it takes every text of
// the form with at most 15 digits; the others it leaves (v untouched).
// Table of edges, then random texts of the form by digits on each side
// (the writer's fixed texts of random values among them).
TEST(ShortDecimals, ReadAsTheGeneralReader) {
  auto shaped = [](std::string_view s) {  // "[-]digits[.digits]" and its digit count
    size_t i = !s.empty() && s[0] == '-', digits = 0;
    const size_t intStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i == intStart) return size_t(0);
    if (i < s.size() && s[i] == '.') {
      const size_t f = ++i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
      if (i == f) return size_t(0);
    }
    return i == s.size() ? digits : size_t(0);
  };
  ShortDecimalParts lastParts{5, 10, true};  // -0.5
  double lastValue = -0.5;
  std::string lastText = "-0.5";
  auto check = [&](const std::string& s) {
    const double kUntouched = 12345.25;
    double fast = kUntouched, general = 0;
    const bool took = TryShortDecimalToFloat(s, fast);
    const size_t digits = shaped(s);
    EXPECT_EQ(took, digits >= 1 && digits <= 15) << "\"" << s << "\"";
    if (!took) {
      EXPECT_EQ(fast, kUntouched) << "\"" << s << "\"";
      return;
    }
    ASSERT_TRUE(TryStrToFloat(s, general)) << "\"" << s << "\"";
    uint64_t a, b;
    std::memcpy(&a, &fast, 8);
    std::memcpy(&b, &general, 8);
    EXPECT_EQ(a, b) << "\"" << s << "\" " << fast << " against " << general;
    // its parts, divided together with the last text's taken, give both values
    ShortDecimalParts parts;
    ASSERT_EQ(ScanShortDecimalParts(s.data(), s.data() + s.size(), parts), s.data() + s.size()) << s;
    double pairFirst = 0, pairSecond = 0;
    ShortDecimalValues(lastParts, parts, pairFirst, pairSecond);
    EXPECT_EQ(std::bit_cast<uint64_t>(pairFirst), std::bit_cast<uint64_t>(lastValue)) << lastText << " with " << s;
    EXPECT_EQ(std::bit_cast<uint64_t>(pairSecond), a) << s << " with " << lastText;
    lastParts = parts, lastValue = fast, lastText = s;
  };
  const char* edges[] = {"",
                         "-",
                         ".",
                         "1.",
                         ".5",
                         "-.5",
                         "+1",
                         "1e3",
                         " 1",
                         "1 ",
                         "--1",
                         "1.5.5",
                         "0",
                         "-0",
                         "-0.000",
                         "000000000000000",
                         "0000000000000000",
                         "999999999999999",
                         "9999999999999999",
                         "99999999999999.9",
                         "9999999999999.99",
                         "0.00000000000001",
                         "0.000000000000001",
                         "0.30000000000000",
                         "0.1",
                         "-1234567.89012345",
                         "123456789012345",
                         "12345678901234567890",
                         "1234567890123456789012345",
                         "0.12345678901234567",
                         "NAN",
                         "1x",
                         "x1"};
  for (const char* e : edges) check(e);
  std::mt19937_64 rng(81);
  for (int k = 0; k < 200000; ++k) {
    std::string s = rng() % 2 ? "-" : "";
    const int intDigits = 1 + int(rng() % 16), fracDigits = int(rng() % 17) - 1;  // -1: no point
    for (int i = 0; i < intDigits; ++i) s += char('0' + (i == 0 && rng() % 2 ? 0 : rng() % 10));
    if (fracDigits >= 0) s += '.';
    for (int i = 0; i < fracDigits; ++i) s += char('0' + rng() % 10);
    check(s);
    if (HasFailure()) return;
  }
  // the writer's texts: random values in fixed notation at 0 to 15 decimals
  char buf[64];
  for (int k = 0; k < 100000; ++k) {
    const double v = std::ldexp(double(int64_t(rng() % 2000000001) - 1000000000), -int(rng() % 40));
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, int(rng() % 16));
    check(std::string(buf, r.ptr));
    if (HasFailure()) return;
  }
}
