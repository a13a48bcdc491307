// Values by value-type code: sizes, the dynamic arrays of array codes, text
// of every code and reading it back, bad texts, dates written loosely, and
// the decimal separator under a comma locale.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <array>
#include <clocale>
#include <cmath>
#include <cstring>
#include <locale>
#include <string>

#include "base/value_codes.h"
#include "base/array_types.h"
#include "platform/datetime.h"

using namespace p3;

namespace {
using Values = HeapLeakCheck;

using Bytes = std::array<uint8_t, 8>;
// Puts the raw bytes of a value at the start of a zeroed 8-byte buffer, so two buffers can be
// compared whole. T may take at most 8 bytes. The conversion functions get the buffer's address in
// place of a typed variable.
template <class T>
Bytes B(T v) {
  Bytes b{};
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}
// Reads the leading bytes back as T, the reverse of B; memcpy avoids any alignment or aliasing
// trouble.
template <class T>
T As(const Bytes& b) {
  T v;
  std::memcpy(&v, b.data(), sizeof v);
  return v;
}
}  // namespace

// Codes 0 to 14 are simple values and code + 15 is the array code with the same element, so both
// must agree in size and default format. Code 30 stands outside these pairs.
TEST(ValueTypes, SizesOfEveryCode) {
  // Indexed by code. Codes 9, 10 and 14 report size 0, although 9 and 10 do convert to and from
  // text as 2 and 4 bytes; the round-trip test has to supply those sizes itself.
  const int32_t simple[15] = {4, 4, 8, 1, 2, 8, 4, 1, 1, 0, 0, 4, 8, 8, 0};
  for (int c = 0; c < 15; ++c) {
    EXPECT_EQ(K_ValueTypeSize(TK_ValueTypeCode(c)), simple[c]) << c;
    EXPECT_EQ(K_ValueTypeSize(TK_ValueTypeCode(c + 15)), simple[c]) << c + 15;
    EXPECT_EQ(K_ValueTypeDefaultFormat(TK_ValueTypeCode(c)), K_ValueTypeDefaultFormat(TK_ValueTypeCode(c + 15)));
  }
  EXPECT_EQ(K_ValueTypeSize(30), 8);
  // Codes past 30 report 0 instead of raising an error.
  for (int c : {31, 100, 255}) EXPECT_EQ(K_ValueTypeSize(TK_ValueTypeCode(c)), 0) << c;
  EXPECT_EQ(K_ValueTypeDefaultFormat(6), "$%x");
  EXPECT_EQ(K_ValueTypeDefaultFormat(11), "%.6g");
}

// Array functions take the address of the array variable, not of its elements, so the same calls
// work on a bare slot and on a typed array object.
TEST_F(Values, ArraysByArrayCode) {
  struct Case { TK_ValueTypeCode code; int32_t elemSize; } supported[] = {
      {15, 4}, {16, 4}, {17, 8}, {18, 1}, {20, 8}, {21, 4}};
  for (const Case& c : supported) {
    p3::HRef slot = 0;  // a 4-byte array slot as records hold it
    // The high index is the length minus one, so an empty slot gives -1.
    EXPECT_EQ(K_ValueArrayHigh(&slot, c.code), -1);
    K_ValueArraySetLength(&slot, c.code, 3);
    EXPECT_EQ(K_ValueArrayHigh(&slot, c.code), 2) << int(c.code);
    auto* p0 = static_cast<uint8_t*>(K_ValueArrayElemPtr(&slot, c.code, 0));
    auto* p2 = static_cast<uint8_t*>(K_ValueArrayElemPtr(&slot, c.code, 2));
    // The distance between elements 0 and 2 is two element sizes, which proves the step used for
    // the code: 16 bytes for code 17, 2 bytes for code 18.
    EXPECT_EQ(p2 - p0, 2 * c.elemSize) << int(c.code);
    EXPECT_THROW(K_ValueArrayElemPtr(&slot, c.code, 3), ERangeError);
    EXPECT_THROW(K_ValueArrayElemPtr(&slot, c.code, -1), ERangeError);
    // Length 0 must put the slot back to 0, the same state as an array that was not set up.
    K_ValueArraySetLength(&slot, c.code, 0);
    EXPECT_EQ(slot, 0u);
  }
  // Values written through element addresses land in the typed array.
  TN_SArray strs;
  K_ValueArraySetLength(&strs, 16, 2);
  // An element is addressed here with its array code 16; the string conversions treat it as they
  // treat code 1.
  K_ValueFromString("hello", K_ValueArrayElemPtr(&strs, 16, 1), 16);
  EXPECT_EQ(strs[1], "hello");
  EXPECT_EQ(K_ValueToString(K_ValueArrayElemPtr(&strs, 16, 1), 16), "hello");
  TN_DArray ds;
  K_ValueArraySetLength(&ds, 2, 4);  // simple codes set the length of their array type too
  K_ValueFromString("2.5", K_ValueArrayElemPtr(&ds, 17, 3), 17);
  EXPECT_EQ(ds[3], 2.5);
  TN_I64Array ls;
  K_ValueArraySetLength(&ls, 5, 1);
  EXPECT_EQ(ls.Length(), 1);
  TN_IArray hex;
  K_ValueArraySetLength(&hex, 6, 2);
  EXPECT_EQ(hex.Length(), 2);

  // Codes without array support.
  for (int c : {19, 22, 23, 24, 25, 26, 27, 28, 29, 0, 1, 14, 30, 31}) {
    // Reading an unsupported code is quiet: high index -1 and a null element address, even for
    // index 0, where a supported code would raise ERangeError on an empty array.
    p3::HRef slot = 0;
    EXPECT_EQ(K_ValueArrayHigh(&slot, TK_ValueTypeCode(c)), -1) << c;
    EXPECT_EQ(K_ValueArrayElemPtr(&slot, TK_ValueTypeCode(c), 0), nullptr) << c;
  }
  for (int c : {4, 7, 8, 9, 10, 11, 12, 13, 14, 19, 22, 29, 30}) {
    TN_IArray a;
    // Setting a length for these codes leaves the array empty and raises nothing.
    K_ValueArraySetLength(&a, TK_ValueTypeCode(c), 5);
    EXPECT_EQ(a.Length(), 0) << c;
  }
}

// Each row holds the raw bytes, the code, a format and the text expected. An empty format selects
// the default of the code.
TEST_F(Values, ToStringOfEveryCode) {
  const double when = EncodeDate(2005, 6, 15) + EncodeTime(10, 30, 5, 0);
  // Some codes pass over the format: the int64 row gets %x and still prints decimal, and the hex64
  // row gets %d and still prints hex. Code 7 takes a nonzero byte as true, so 5 prints as "true".
  // Code 10 reads the bits as unsigned, so -1 prints as 4294967295.
  struct Case { const char* name; TK_ValueTypeCode code; Bytes v; const char* fmt; std::string expected; } cases[] = {
      {"int", 0, B<int32_t>(-42), "", "-42"},
      {"int formatted", 0, B<int32_t>(7), "%3d", "  7"},
      {"double", 2, B<double>(1.5), "", "1.5"},
      {"double 15 digits", 2, B<double>(1.0 / 3), "", "0.333333333333333"},
      {"double fixed", 2, B<double>(2.0), "%.3f", "2.000"},
      {"byte", 3, B<uint8_t>(200), "", "200"},
      {"int16 sign", 4, B<int16_t>(-300), "", "-300"},
      {"int64", 5, B<int64_t>(-9000000000000LL), "%x", "-9000000000000"},
      {"hex int", 6, B<int32_t>(-1), "", "$FFFFFFFF"},
      {"hex int small", 6, B<int32_t>(255), "", "$FF"},
      {"bool true", 7, B<uint8_t>(5), "", "true"},
      {"bool false", 7, B<uint8_t>(0), "", "false"},
      {"int8 sign", 8, B<int8_t>(-5), "", "-5"},
      {"uint16", 9, B<uint16_t>(65535), "", "65535"},
      {"uint32", 10, B<int32_t>(-1), "", "4294967295"},
      {"single", 11, B<float>(0.1f), "", "0.1"},
      {"single 6 digits", 11, B<float>(1.0f / 3), "", "0.333333"},
      {"date", 12, B<double>(when), "", "15.06.2005"},
      {"date-time", 13, B<double>(when), "", "15.06.2005 10:30:05"},
      {"date own format", 12, B<double>(when), "yyyy-mm-dd", "2005-06-15"},
      {"pointer", 14, B<uint32_t>(1234), "", ""},
      {"int array", 15, B<int32_t>(12), "", "12"},
      {"double array", 17, B<double>(-0.25), "", "-0.25"},
      {"hex array", 21, B<int32_t>(16), "", "$10"},
      {"pointer array", 29, B<uint32_t>(1), "", ""},
      {"hex64", 30, B<int64_t>(255), "", "$00000000000000FF"},
      {"hex64 negative", 30, B<int64_t>(-1), "%d", "$FFFFFFFFFFFFFFFF"},
      {"invalid code", 31, B<int32_t>(1), "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(K_ValueToString(c.v.data(), c.code, c.fmt), c.expected) << c.name;
  HString s("abc");
  // A string value is passed as the address of the HString itself, so it cannot go through the
  // byte table above.
  EXPECT_EQ(K_ValueToString(&s, 1), "abc");
  EXPECT_EQ(K_ValueToString(&s, 1, "[%5s]"), "[  abc]");
  int32_t i = 1;
  EXPECT_THROW(K_ValueToString(&i, 0, "%s"), EConvertError);  // a format that does not suit the value
}

// Checks which bytes a conversion writes as well as the value. All 8 bytes are compared, so a
// write past the size of the type shows up as a difference.
TEST_F(Values, FromStringCasesAndBadTexts) {
  // Bad text has two outcomes in this table: the signed and small integer codes and the dates
  // store 0, while double, single and uint32 keep the old value. Numbers too large for a small
  // type keep their low bits: 257 is 0x101, so the byte becomes 01 and the seven AA bytes after it
  // stay; 70000 is 0x11170, so the int16 becomes 0x1170. The rows expect little-endian byte order.
  struct Case { const char* name; TK_ValueTypeCode code; const char* text; Bytes before, after; } cases[] = {
      {"int", 0, "-17", B<int32_t>(5), B<int32_t>(-17)},
      {"int hex", 0, "$1F", B<int32_t>(5), B<int32_t>(31)},
      {"int hex -1", 0, "$FFFFFFFF", B<int32_t>(5), B<int32_t>(-1)},
      {"int bad gives 0", 0, "abc", B<int32_t>(5), B<int32_t>(0)},
      {"int array bad gives 0", 15, "1.5", B<int32_t>(5), B<int32_t>(0)},
      {"double", 2, "1.5E-3", B<double>(9), B<double>(0.0015)},
      {"double bad unchanged", 2, "abc", B<double>(9), B<double>(9)},
      {"double comma bad unchanged", 2, "1,5", B<double>(9), B<double>(9)},
      {"byte low bits", 3, "257", B<uint64_t>(0xAAAAAAAAAAAAAAAAull), B<uint64_t>(0xAAAAAAAAAAAAAA01ull)},
      {"int8 negative", 8, "-1", B<uint64_t>(0), B<uint64_t>(0xFF)},
      {"byte bad gives 0", 18, "x", B<uint8_t>(7), B<uint8_t>(0)},
      {"int16 low bits", 4, "70000", B<uint64_t>(0), B<uint64_t>(70000 & 0xFFFF)},
      {"uint16 bad gives 0", 24, "", B<uint16_t>(7), B<uint16_t>(0)},
      {"int64", 5, "-9000000000000", B<int64_t>(1), B<int64_t>(-9000000000000LL)},
      {"int64 hex", 30, "$00000000000000FF", B<int64_t>(1), B<int64_t>(255)},
      {"hex int -1", 6, "$FFFFFFFF", B<int32_t>(0), B<int32_t>(-1)},
      {"uint32 max", 10, "4294967295", B<int32_t>(0), B<int32_t>(-1)},
      {"uint32 bad unchanged", 10, "abc", B<int32_t>(3), B<int32_t>(3)},
      {"uint32 high bits kept", 25, "7", B<uint64_t>(0xFFFFFFFF00000000ull), B<uint64_t>(0xFFFFFFFF00000007ull)},
      {"bool t", 7, "true", B<uint8_t>(0), B<uint8_t>(1)},
      {"bool T", 22, "Tx", B<uint8_t>(0), B<uint8_t>(1)},
      {"bool other", 7, "yes", B<uint8_t>(1), B<uint8_t>(0)},
      {"single", 11, "0.1", B<float>(0), B<float>(0.1f)},
      {"single bad unchanged", 26, "?", B<float>(2), B<float>(2)},
      {"date bad gives 0", 12, "31.02.2005", B<double>(5), B<double>(0)},
      {"pointer nothing", 14, "123", B<uint64_t>(77), B<uint64_t>(77)},
      {"invalid code nothing", 200, "123", B<uint64_t>(77), B<uint64_t>(77)},
  };
  for (const Case& c : cases) {
    Bytes v = c.before;
    K_ValueFromString(c.text, v.data(), c.code);
    EXPECT_EQ(v, c.after) << c.name;
  }
  // Texts that raise an error instead of storing 0 or keeping the old value. range selects the
  // expected class: ERangeError for a number outside the type and for an empty bool text,
  // EConvertError for an int64 text that is no number.
  struct Raise { TK_ValueTypeCode code; const char* text; bool range; } raising[] = {
      {5, "abc", false}, {20, "", false}, {30, "1.5", false},
      {10, "-1", true}, {6, "4294967296", true}, {7, "", true}, {11, "1E300", true},
  };
  for (const Raise& r : raising) {
    // 99 is neither the cleared value nor a result of these texts, so it shows whether the target
    // was touched.
    Bytes v = B<int64_t>(99);
    if (r.range)
      EXPECT_THROW(K_ValueFromString(r.text, v.data(), r.code), ERangeError) << int(r.code) << r.text;
    else
      EXPECT_THROW(K_ValueFromString(r.text, v.data(), r.code), EConvertError) << int(r.code) << r.text;
    // The int64 codes store 0 before they parse, so a caller that catches the error finds 0, not
    // the old value.
    if (r.code == 5 || r.code == 20 || r.code == 30) {
      EXPECT_EQ(As<int64_t>(v), 0) << "cleared first";
    }
  }
  HString s("old");
  K_ValueFromString("new text", &s, 1);
  EXPECT_EQ(s, "new text");
  // Empty text is a valid string value and replaces the old one, with the array code 16 as well.
  K_ValueFromString("", &s, 16);
  EXPECT_TRUE(s.empty());
}

// Writes each value with the default format and reads the text back with the same code. The values
// lean towards the limits of the types, such as INT64_MIN and -128, where a lost sign or digit
// would show.
TEST_F(Values, EveryCodeRoundTripsThroughText) {
  const double when = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0);
  struct Case { TK_ValueTypeCode code; Bytes v; } cases[] = {
      {0, B<int32_t>(INT32_MIN)}, {2, B<double>(-123.456e-7)}, {3, B<uint8_t>(255)},  {4, B<int16_t>(-32768)},
      {5, B<int64_t>(INT64_MIN)}, {6, B<int32_t>(INT32_MIN)},  {7, B<uint8_t>(1)},    {8, B<int8_t>(-128)},
      {9, B<uint16_t>(65535)},    {10, B<uint32_t>(0x80000001u)}, {11, B<float>(3.25e-5f)},
      {12, B<double>(EncodeDate(2024, 2, 29))}, {13, B<double>(when)}, {15, B<int32_t>(77)},
      {17, B<double>(6.02214076e23)}, {18, B<uint8_t>(9)}, {19, B<int16_t>(1234)}, {20, B<int64_t>(1LL << 40)},
      {21, B<int32_t>(-2)}, {22, B<uint8_t>(0)}, {23, B<int8_t>(100)}, {24, B<uint16_t>(40000)},
      {25, B<uint32_t>(4000000000u)}, {26, B<float>(-7.5f)}, {27, B<double>(EncodeDate(1900, 3, 1))},
      {28, B<double>(when)}, {30, B<int64_t>(INT64_MIN + 5)},
  };
  for (const Case& c : cases) {
    std::string text = K_ValueToString(c.v.data(), c.code);
    Bytes back{};
    K_ValueFromString(text, back.data(), c.code);
    size_t n = size_t(K_ValueTypeSize(c.code));
    // K_ValueTypeSize gives 0 for the unsigned codes 9, 10, 24 and 25. 24 % 15 is 9, so 2 bytes
    // are compared; 25 % 15 is 10, so 4 bytes.
    if (n == 0) n = (c.code % 15 == 9) ? 2 : 4;  // 16- and 32-bit unsigned
    // Code % 15 puts a simple code and its array code in one branch. The text of codes 13 and 28
    // is exact to the second, and 1e-8 of a day is under a millisecond, so a lost second would
    // fail.
    if (c.code % 15 == 13) {
      EXPECT_NEAR(As<double>(back), As<double>(c.v), 1e-8) << int(c.code) << " " << text;
    } else if (c.code % 15 == 2) {
      // %g keeps 15 significant digits.
      EXPECT_NEAR(As<double>(back), As<double>(c.v), std::fabs(As<double>(c.v)) * 1e-14) << text;
    } else {
      // The other codes must come back bit for bit, whole dates and the chosen singles included.
      EXPECT_EQ(std::memcmp(back.data(), c.v.data(), n), 0) << int(c.code) << " " << text;
    }
  }
  HString s("with blanks, \"quotes\"");
  HString back;
  K_ValueFromString(K_ValueToString(&s, 1), &back, 1);
  EXPECT_EQ(back, s);
}

namespace {
// A C++ locale facet whose only change is a comma as the decimal point.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};
}  // namespace

// Number formatting can follow the C++ global locale or the C locale, so both are switched to a
// comma. The conversions must still write and read a point.
TEST_F(Values, FloatsKeepPointAndDigitsUnderCommaLocale) {
  // The locale takes ownership of the new facet and deletes it with its last copy. This locale has
  // no name, so installing it leaves the C locale as it was; the loop below sets that one.
  std::locale oldGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  // The returned pointer may be overwritten by the next setlocale call, so the name is copied.
  std::string oldC = std::setlocale(LC_NUMERIC, nullptr);
  // Takes the first comma locale that is installed. If none is, the C locale stays as it was and
  // only the C++ side is tested.
  for (const char* name : {"de_DE.UTF-8", "ru_RU.UTF-8", "ru_RU.CP1251", "fr_FR.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) break;
  // 15 significant digits are kept: 123456789.123456789 has 9 before the point, so 6 remain after
  // it. 1234567890123456 has 16 digits, so it is rounded and written with an exponent.
  struct Case { double v; const char* expected; } cases[] = {
      {1.5, "1.5"}, {1.0 / 3, "0.333333333333333"}, {2.0 / 3, "0.666666666666667"},
      {123456789.123456789, "123456789.123457"}, {-0.1, "-0.1"}, {1234567890123456.0, "1.23456789012346E15"},
  };
  for (const Case& c : cases) {
    Bytes b = B<double>(c.v);
    std::string text = K_ValueToString(b.data(), 2);
    EXPECT_EQ(text, c.expected);
    Bytes back = B<double>(0);
    K_ValueFromString(text, back.data(), 2);
    // Compares the texts and not the doubles, since 1/3 cut to 15 digits does not read back to the
    // same bits.
    EXPECT_EQ(K_ValueToString(back.data(), 2), text);  // 15 digits survive the trip
  }
  Bytes f = B<float>(2.5f);
  EXPECT_EQ(K_ValueToString(f.data(), 11), "2.5");
  // Both locales are global to the process and must be put back for the tests that follow. A
  // failed EXPECT does not leave the function, so these lines are still reached.
  std::setlocale(LC_NUMERIC, oldC.c_str());
  std::locale::global(oldGlobal);
}

// A separator is replaced only when a digit follows it. "2," and "a,b" stay as they are, ",5"
// changes with nothing before it, and "1,5,7" changes in both places.
TEST(Values_, ReplaceDecimalSeparator) {
  struct Case { const char* in; bool toComma; const char* out; } cases[] = {
      {"1,5", false, "1.5"}, {"2,", false, "2,"},   {"1,5,7", false, "1.5.7"}, {"a,b", false, "a,b"},
      {"1.5", true, "1,5"},  {"x.", true, "x."},     {",5", false, ".5"},       {"", true, ""},
      {"1.5", false, "1.5"}, {"1,5 2,x", false, "1.5 2,x"},
  };
  for (const Case& c : cases) EXPECT_EQ(K_ReplaceDecimalSeparator(c.in, c.toComma), c.out) << c.in;
}

TEST(Values_, StrToDateTimeLooseTexts) {
  // The date parts are filled from the right: one number is a year, two are month and year, and
  // missing parts become 1. A time alone gets the date 01.01.2001. Short years land in the 2000s:
  // 05 is 2005 and 0 is 2000. A row with y = 0 marks a text that must be refused.
  struct Case { const char* text; int y, m, d, h, n, s; } cases[] = {
      {"2005", 2005, 1, 1, 0, 0, 0},
      {"06.2005", 2005, 6, 1, 0, 0, 0},
      {"15.06.05", 2005, 6, 15, 0, 0, 0},
      {"10:30", 2001, 1, 1, 10, 30, 0},
      {"15.06.2005 10:30:45", 2005, 6, 15, 10, 30, 45},
      {"15.06.2005 10:30", 2005, 6, 15, 10, 30, 0},
      {"2005 23:59", 2005, 1, 1, 23, 59, 0},
      {"06.2005 01:02:03", 2005, 6, 1, 1, 2, 3},
      {"  1 . 2 . 1999  ", 1999, 2, 1, 0, 0, 0},
      {"x.3.2010", 0, 0, 0, 0, 0, 0},  // a day that is no number is 0: invalid
      {"29.02.2004", 2004, 2, 29, 0, 0, 0},
      {"0", 2000, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TDateTime expected = c.y ? EncodeDate(c.y, c.m, c.d) + EncodeTime(c.h, c.n, c.s, 0) : 0.0;
    EXPECT_NEAR(K_StrToDateTime(c.text), expected, 1e-9) << c.text;
    // -1 differs from each expected date, so a call that returns true without storing a result
    // fails the check below.
    TDateTime got = -1;
    EXPECT_EQ(K_TryStrToDateTime(c.text, got), c.y != 0) << c.text;
    if (c.y) {
      EXPECT_NEAR(got, expected, 1e-9) << c.text;
    }
  }
  // One part out of range or one stray character spoils the whole text; a good date with a bad
  // time is not accepted in part.
  for (const char* bad : {"31.02.2005", "1.13.2005", "0.1.2005", "1.1.70000", "25:00", "1.1.2005 10:61", "-1.1.2005",
                          "29.02.2005", "32.13.2020", "junk", "15.06.2005 10:xx", "2005г", "1.1.99999999999", "",
                          "  "}) {
    // The two functions report failure differently: K_StrToDateTime returns 0.0, and
    // K_TryStrToDateTime returns false and leaves the variable alone. Only the second can tell a
    // bad text from the date whose value is 0.
    EXPECT_EQ(K_StrToDateTime(bad), 0.0) << bad;
    TDateTime kept = 7;
    EXPECT_FALSE(K_TryStrToDateTime(bad, kept)) << bad;
    EXPECT_EQ(kept, 7.0) << bad;
  }
  // 30.12.1899 itself is a date, told apart from a bad text
  TDateTime zero = 7;
  EXPECT_TRUE(K_TryStrToDateTime("30.12.1899", zero));
  EXPECT_EQ(zero, 0.0);
  // Before 30.12.1899 the time counts away from zero, as the platform's
  // encoding does: the text written reads back (it once moved by a day).
  for (const char* early : {"09.12.0112 11:00:00", "30.12.1899 06:00:00", "29.12.1899 18:30:00"}) {
    // 29.12.1899 18:30 is day -1 with the fraction 18.5 / 24 taken away, about -1.7708. Adding the
    // fraction to the day would give a different value.
    const TDateTime d = K_StrToDateTime(early);
    EXPECT_EQ(K_ValueToString(&d, 13), early);
  }
  // Text written by the default date-time format reads back.
  TDateTime t = EncodeDate(2012, 12, 21) + EncodeTime(13, 14, 15, 0);
  // An empty format selects the default date-time format.
  EXPECT_EQ(K_DateTimeToStr("", t), "21.12.2012 13:14:15");
  EXPECT_NEAR(K_StrToDateTime(K_DateTimeToStr("", t)), t, 1e-9);
  // nn stands for minutes in these formats.
  EXPECT_EQ(K_DateTimeToStr("hh:nn", t), "13:14");
}
