// The platform formatter and number parsers: every conversion of Format,
// integer and float texts both ways, pattern formatting, and that no locale
// changes a text.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <locale>
#include <random>

#include "double_texts.h"
#include "platform/format.h"

using namespace p3;

namespace {

// One row pairs a format holding a single conversion with its value and the whole expected text.
// Values are kept as double, so the float 0.1f is widened before Format sees it and %g shows the
// digits 0.100000001490116.
struct FloatCase {
  const char* fmt;
  double v;
  const char* want;
};

// Rounding can carry into a new digit, and the rows pin where it goes: 9.996 at three digits
// becomes 1.00E+001, and 99.96 at one decimal becomes 100.0. Fixed form also has an upper end:
// 1E15 is still written out by %.2f, while 1E20 falls back to exponent form.
const FloatCase kFloatCases[] = {
    // %g: 15 significant digits, trailing zeros dropped, fixed form while
    // the exponent is below the precision and the value not below 1E-5.
    {"%g", 0.0, "0"},
    {"%g", -0.0, "0"},
    {"%g", 1.5, "1.5"},
    {"%g", -1.5, "-1.5"},
    {"%g", 0.1, "0.1"},
    {"%g", 1.0 / 3, "0.333333333333333"},
    {"%g", 2.0 / 3, "0.666666666666667"},
    {"%g", 100.0, "100"},
    {"%g", 123456789012345.0, "123456789012345"},
    {"%g", 999999999999999.0, "999999999999999"},
    {"%g", 1e15, "1E15"},
    {"%g", 1234567890123456.0, "1.23456789012346E15"},
    {"%g", 1e20, "1E20"},
    {"%g", -2.5e100, "-2.5E100"},
    {"%g", 1.7976931348623157e308, "1.79769313486232E308"},
    {"%g", 1e-5, "0.00001"},
    {"%g", 1.25e-5, "0.0000125"},
    {"%g", 9.9e-6, "9.9E-6"},
    {"%g", 1.5e-10, "1.5E-10"},
    {"%g", 5e-324, "4.94065645841247E-324"},
    {"%g", 0.9999999999999999, "1"},
    {"%g", 9.9999999999999995e14, "1E15"},
    {"%g", -1.2345678901234e17, "-1.2345678901234E17"},
    {"%g", 0.1f, "0.100000001490116"},
    {"%.5g", 3.14159265, "3.1416"},
    {"%.5g", 123456.0, "1.2346E5"},
    {"%.5g", 12345.0, "12345"},
    {"%.6g", 0.1f, "0.1"},
    {"%.3g", 0.5, "0.5"},
    {"%.1g", 0.25, "0.3"},   // half away from zero
    {"%.2g", 0.125, "0.13"},
    {"%.10g", 1234.5678901234, "1234.56789"},
    {"%.17g", 0.1, "0.10000000000000001"},
    {"%g", std::numeric_limits<double>::quiet_NaN(), "NAN"},
    {"%g", std::numeric_limits<double>::infinity(), "INF"},
    {"%g", -std::numeric_limits<double>::infinity(), "-INF"},
    {"%8g", 1.5, "     1.5"},
    {"%-8g|", 1.5, "1.5     |"},
    // %e: precision significant digits, signed exponent of at least 3 digits.
    {"%e", 1.5, "1.50000000000000E+000"},
    {"%e", -1.5, "-1.50000000000000E+000"},
    {"%e", 0.0, "0.00000000000000E+000"},
    {"%e", 12345.678, "1.23456780000000E+004"},
    {"%.3e", 1.5e-10, "1.50E-010"},
    {"%.3e", 9.996, "1.00E+001"},
    {"%.2e", 1e300, "1.0E+300"},
    {"%e", std::numeric_limits<double>::infinity(), "INF"},
    // %f: 2 decimals by default, rounding half away from zero.
    {"%f", 1.0, "1.00"},
    {"%f", 0.0, "0.00"},
    {"%f", -0.0, "0.00"},
    {"%f", -0.001, "0.00"},
    {"%f", -0.005, "-0.01"},
    {"%f", 0.125, "0.13"},
    {"%.0f", 2.5, "3"},
    {"%.0f", -2.5, "-3"},
    {"%.0f", 0.4, "0"},
    {"%.3f", 3.14159, "3.142"},
    {"%.1f", 99.96, "100.0"},
    {"%5.3f", 0.5, "0.500"},
    {"%5.2f", 12.0, "12.00"},
    {"%8.2f", -3.14159, "   -3.14"},
    {"%-8.2f|", 3.14159, "3.14    |"},
    {"%.2f", 1e15, "1000000000000000.00"},
    {"%.2f", 123456789.125, "123456789.13"},
    {"%f", 1e20, "1E20"},
    {"%.5f", 1e-10, "0.00000"},
    {"%.20f", 0.1, "0.100000000000000006"},  // at most 18 decimals
    {"%f", std::numeric_limits<double>::quiet_NaN(), "NAN"},
    {"%f", -std::numeric_limits<double>::infinity(), "-INF"},
    // %n: %f with thousands separators.
    {"%n", 1234567.891, "1,234,567.89"},
    {"%.0n", 1234.0, "1,234"},
    {"%.0n", 999.0, "999"},
    {"%.1n", -1234567.0, "-1,234,567.0"},
    {"%8.1n", 1000.0, " 1,000.0"},
    {"%.0n", 100000.0, "100,000"},
};

// The expectation does not stop the loop, so one run reports each failing row, and the message
// carries the format and value because the rows have no names.
TEST(Format, FloatConversions) {
  for (const FloatCase& c : kFloatCases) {
    EXPECT_EQ(Format(c.fmt, c.v), c.want) << c.fmt << " of " << c.v;
  }
}

// The value is stored as int64_t for both widths, and the test narrows it when the row is not
// wide. The width matters because it changes the text of negative numbers under %u and %x.
struct IntCase {
  const char* fmt;
  int64_t v;
  bool wide;  // pass as int64_t instead of int32_t
  const char* want;
};

// Precision is a least number of digits and does not count the sign: -5 with %.3d gives -005.
// Width is applied afterwards with blanks, so 7 with %6.3d first becomes 007 and then gets three
// blanks in front. A value of -1 shows its own width under %x: eight F digits for 32 bits and
// sixteen for 64.
const IntCase kIntCases[] = {
    {"%d", 0, false, "0"},
    {"%d", -1, false, "-1"},
    {"%d", 2147483647, false, "2147483647"},
    {"%d", -2147483647 - 1, false, "-2147483648"},
    {"%d", INT64_MIN, true, "-9223372036854775808"},
    {"%d", INT64_MAX, true, "9223372036854775807"},
    {"%.2d", 3, false, "03"},
    {"%.2d", 123, false, "123"},
    {"%.3d", -5, false, "-005"},
    {"%5d", 42, false, "   42"},
    {"%-5d|", 42, false, "42   |"},
    {"%6.3d", 7, false, "   007"},
    {"%.d", 7, false, "7"},
    {"%.0d", 0, false, "0"},
    {"%u", 5, false, "5"},
    {"%u", -1, false, "4294967295"},
    {"%u", -1, true, "18446744073709551615"},
    {"%x", 255, false, "FF"},
    {"%x", -1, false, "FFFFFFFF"},
    {"%x", -1, true, "FFFFFFFFFFFFFFFF"},
    {"%.8x", 0xABC, false, "00000ABC"},
    {"$%.8X", 0x1F, false, "$0000001F"},
    {"%X", 0xDEADBEEF, true, "DEADBEEF"},
    {"%c", 65, false, "A"},
};

TEST(Format, IntegerConversions) {
  for (const IntCase& c : kIntCases) {
    // The argument's type is fixed at compile time, so the row's flag has to choose between two
    // separate calls. Putting the two casts inside one conditional argument would convert both to
    // int64_t and lose the 32-bit cases.
    std::string got = c.wide ? Format(c.fmt, int64_t(c.v)) : Format(c.fmt, int32_t(c.v));
    EXPECT_EQ(got, c.want) << c.fmt << " of " << c.v;
  }
}

TEST(Format, IntegerArgumentWidths) {
  // Small types are widened with their sign; unsigned 32-bit keeps its value.
  EXPECT_EQ(Format("%d %d %d", int8_t(-5), int16_t(-300), uint8_t(200)), "-5 -300 200");
  // The letter d does not force a signed reading: the type of the argument decides, so the largest
  // unsigned values keep their positive text here and in the 64-bit case below.
  EXPECT_EQ(Format("%d", uint32_t(4294967295u)), "4294967295");
  EXPECT_EQ(Format("%x", uint32_t(4294967295u)), "FFFFFFFF");
  EXPECT_EQ(Format("%d", UINT64_MAX), "18446744073709551615");
  // An unsigned 16-bit value widens without a sign and stays FFFF, whereas int16_t(-2) widens to
  // 32 bits and shows as FFFFFFFE.
  EXPECT_EQ(Format("%x", uint16_t(0xFFFF)), "FFFF");
  // A bool and an unscoped enum count as integer arguments and print their numeric value.
  EXPECT_EQ(Format("%d", true), "1");
  enum Color { kRed = 2 };
  EXPECT_EQ(Format("%d", kRed), "2");
}

// %s takes several kinds of text argument, a single character and a null char pointer, which gives
// empty text. Its precision cuts a longer text but never pads a shorter one.
TEST(Format, StringsCharsAndPercent) {
  std::string s = "Hello";
  HString h("World");
  EXPECT_EQ(Format("%s, %s!", s, h), "Hello, World!");
  EXPECT_EQ(Format("%s", std::string_view("view")), "view");
  EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(Format("%.3s", "abcdef"), "abc");
  EXPECT_EQ(Format("%.10s", "abc"), "abc");
  EXPECT_EQ(Format("%6s|%-6s|", "ab", "cd"), "    ab|cd    |");
  EXPECT_EQ(Format("%s%s", 'x', "y"), "xy");
  EXPECT_EQ(Format("%c", 'q'), "q");
  EXPECT_EQ(Format("100%%"), "100%");
  EXPECT_EQ(Format("%d%%", 50), "50%");
  // 99.6 rounds to 100 and just fills the width of three. The percent sign comes from an argument,
  // which is copied as text and not scanned again as a conversion.
  EXPECT_EQ(Format("%3.0f%s", 99.6, "%"), "100%");
  EXPECT_EQ(Format(""), "");
  EXPECT_EQ(Format("no conversions"), "no conversions");
  // Bytes of 8-bit text pass through untouched, #0 included.
  std::string bin("a\0\xE0\xFF", 4);
  // The expected string is built with an explicit length of six, four bytes and two brackets,
  // because a plain literal conversion would stop at the zero byte.
  EXPECT_EQ(Format("[%s]", bin), std::string("[a\0\xE0\xFF]", 6));
}

// A star takes its number from the argument list ahead of the value, width before precision. An
// index is zero-based and moves the position from which later conversions without an index
// continue.
TEST(Format, StarIndexAndCase) {
  EXPECT_EQ(Format("%*d", 5, 42), "   42");
  EXPECT_EQ(Format("%-*d|", 5, 42), "42   |");
  // A negative width from a star means left alignment, the same as a minus sign in the format.
  EXPECT_EQ(Format("%*d|", -5, 42), "42   |");
  EXPECT_EQ(Format("%.*f", 3, 2.0), "2.000");
  EXPECT_EQ(Format("%.*d", 4, 7), "0007");
  // The stars use up 8 and 1, then 3.14159 is rounded to 3.1 and padded with five blanks to eight
  // characters.
  EXPECT_EQ(Format("%*.*f", 8, 1, 3.14159), "     3.1");
  EXPECT_EQ(Format("%1:s %0:s", "a", "b"), "b a");
  // Index 0 is used twice, and the plain %s after it goes on with argument 1, giving aab.
  EXPECT_EQ(Format("%0:s%0:s%s", "a", "b"), "aab");
  // After index 1 the plain %s takes argument 2, and index 0 then steps back to the first, giving
  // b c a.
  EXPECT_EQ(Format("%1:s %s %0:s", "a", "b", "c"), "b c a");
  EXPECT_EQ(Format("%D %S %G %F %E", 1, "s", 0.5, 0.5, 0.5), "1 s 0.5 0.50 5.00000000000000E-001");
  // The formats the timers and size texts use.
  EXPECT_EQ(Format("%.2d (%3.0f%s %.*d) ", 3, 50.0, "%", 3, 7), "03 ( 50% 007) ");
  EXPECT_EQ(Format("Timer %.2d(NTimes=%d) is not stopped!", 3, 2), "Timer 03(NTimes=2) is not stopped!");
  EXPECT_EQ(Format("%5.3f %s", 0.5, "sec.  "), "0.500 sec.  ");
  // A point with no digits after it is accepted and adds no padding.
  EXPECT_EQ(Format(" %.d %.d", 640, 480), " 640 480");
}

TEST(Format, Pointers) {
  EXPECT_EQ(Format("%p", static_cast<void*>(nullptr)), "00000000");
  // The heap must be set up before the first HeapAlloc.
  HeapInit();
  void* block = HeapAlloc(16);
  // A heap block is expected to print as its HeapRef in eight hexadecimal digits, not as a raw
  // address. The raw pointer and the HPtr to the same block must therefore give one text.
  std::string want = IntToHex(HeapRef(block), 8);
  EXPECT_EQ(Format("%p", block), want);
  EXPECT_EQ(Format("%p", HPtr<char>(static_cast<char*>(block))), want);
  EXPECT_EQ(Format("%p", HPtr<char>()), "00000000");
  HeapFree(block);
  // A stack variable lies outside the heap and its address varies from run to run, so only the
  // shape is checked: at least eight characters, all upper-case hexadecimal digits.
  int local = 0;
  std::string outside = Format("%p", &local);
  EXPECT_GE(outside.size(), 8u);
  EXPECT_EQ(outside.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

// Argument types are matched strictly: an integer is not converted for %f, nor a double for %d.
// Too few arguments, an index past the end and an unknown letter end in the same exception type.
TEST(Format, BadFormatsAndArgumentsRaise) {
  struct Bad {
    const char* what;
    // Each call is wrapped in a function object so that calls with different argument types fit in
    // one table, and so that the exception is thrown inside EXPECT_THROW and not while the table
    // is built.
    std::function<std::string()> call;
  };
  const Bad cases[] = {
      {"%d of a double", [] { return Format("%d", 1.5); }},
      {"%d of a string", [] { return Format("%d", "x"); }},
      {"%f of an int", [] { return Format("%f", 1); }},
      {"%g of a string", [] { return Format("%g", std::string("1")); }},
      {"%s of an int", [] { return Format("%s", 5); }},
      {"%x of a double", [] { return Format("%x", 2.0); }},
      {"%p of an int", [] { return Format("%p", 5); }},
      {"unknown type", [] { return Format("%q", 5); }},
      {"lone percent at end", [] { return Format("50%", 5); }},
      {"missing argument", [] { return Format("%d %d", 5); }},
      {"no arguments", [] { return Format("%s"); }},
      {"index past the end", [] { return Format("%3:d", 1, 2); }},
      {"star takes a non-integer", [] { return Format("%*d", 1.0, 2); }},
      {"huge width", [] { return Format("%99999999d", 1); }},
  };
  for (const Bad& b : cases) {
    EXPECT_THROW(b.call(), EConvertError) << b.what;
  }
  // EXPECT_THROW checks only the type, so the message needs its own try block. FAIL records the
  // failure and returns from the test without throwing, so the handler cannot swallow it.
  try {
    Format("%d", "x");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Format '%d' invalid or incompatible with argument");
  }
}

// ---- locale independence ----
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The string holds the character with value 3, not the digit, which tells the stream library to
  // group digits by three.
  std::string do_grouping() const override { return "\3"; }
};

TEST(Format, TextsDoNotDependOnTheLocale) {
  // Kept as a lambda so that exactly the same calls run before and during the locale change.
  auto texts = [] {
    return Format("%g|%f|%e|%n|%.3g|%d", 1.5, 2.25, 0.5, 1234.5, 0.125, 1000) + FloatToStr(-0.75) +
           FloatToStrF(3.5, ffFixed, 15, 1) + FormatFloat("#,##0.00", 1234.5);
  };
  const std::string before = texts();
  // The text is pinned as well as compared, since two equally wrong texts would also match. The
  // last three results follow 1000 without separators: -0.75, 3.5 and 1,234.50.
  EXPECT_EQ(before, "1.5|2.25|5.00000000000000E-001|1,234.50|0.125|1000-0.753.51,234.50");
  double parsed = 0;

  // The new locale owns the facet and deletes it. A locale built with a custom facet has no name,
  // so the C library's locale is switched separately below.
  std::locale oldGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  // Copied into a string because a later setlocale call may overwrite the buffer behind the
  // returned pointer.
  std::string oldC = std::setlocale(LC_ALL, nullptr);
  const char* names[] = {"de_DE.UTF-8", "ru_RU.UTF-8", "de_DE.utf8", "ru_RU.utf8", "ru_RU.CP1251"};
  // The first name the system knows takes effect. If none is installed, setlocale returns null and
  // changes nothing, and the test then covers only the C++ locale.
  for (const char* n : names)
    if (std::setlocale(LC_ALL, n)) break;
  const std::string after = texts();
  parsed = StrToFloat("1.5");
  double parsedExp = StrToFloat(" -2.5E-3 ");
  // parsed already holds 1.5 from the line above, so an accepted comma that also yields 1.5 is
  // what makes this false.
  bool commaRejected = !TryStrToFloat("1,5", parsed) || parsed != 1.5;
  // Both locales are put back before any expectation runs, so that failure messages and later
  // tests do not see the changed ones.
  std::setlocale(LC_ALL, oldC.c_str());
  std::locale::global(oldGlobal);

  EXPECT_EQ(after, before);
  // The refused text 1,5 was given the same variable, so this also requires that the failed
  // conversion left 1.5 in place.
  EXPECT_EQ(parsed, 1.5);
  EXPECT_EQ(parsedExp, -2.5e-3);
  EXPECT_TRUE(commaRejected);
}

// ---- integers ----
TEST(IntText, IntToStrAndIntToHex) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The second argument is a least number of digits, so a longer value is not cut.
  EXPECT_EQ(IntToHex(0xABCDEF, 2), "ABCDEF");
  EXPECT_EQ(IntToHex(0, 0), "0");
  EXPECT_EQ(IntToHex(-1, 8), "FFFFFFFF");  // a 32-bit value: its own width
  EXPECT_EQ(IntToHex(int64_t(-1), 8), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(int16_t(-2), 1), "FFFFFFFE");
  EXPECT_EQ(IntToHex(int16_t(-2), 1), Format("%x", int16_t(-2)));
  EXPECT_EQ(IntToHex(uint32_t(0x80000000u), 1), "80000000");
  EXPECT_EQ(IntToHex(INT64_MIN, 1), "8000000000000000");
  // Padding may go beyond the eight digits of a 32-bit value.
  EXPECT_EQ(IntToHex(255, 16), "00000000000000FF");
}

// Each text is judged separately for 32 and 64 bits, since it may fit only the wider type. A value
// field is compared only when its flag is true; the zeros in refused rows are fillers.
struct ParseIntCase {
  const char* text;
  bool ok32;
  int32_t v32;
  bool ok64;
  int64_t v64;
};

// Decimal texts must fit the signed range, but hexadecimal ones may fill every bit: $FFFFFFFF is
// -1 in 32 bits and 4294967295 in 64. A sign goes before the prefix, as in -$10. Leading blanks
// and tabs are skipped, while a trailing blank makes the text invalid, unlike in the float parser.
const ParseIntCase kParseInts[] = {
    {"0", true, 0, true, 0},
    {"123", true, 123, true, 123},
    {"-123", true, -123, true, -123},
    {"+7", true, 7, true, 7},
    {"   42", true, 42, true, 42},
    {"\t42", true, 42, true, 42},
    {"0042", true, 42, true, 42},
    {"$FF", true, 255, true, 255},
    {"$ff", true, 255, true, 255},
    {"0x1A", true, 26, true, 26},
    {"0X1a", true, 26, true, 26},
    {"x10", true, 16, true, 16},
    {"-$10", true, -16, true, -16},
    {"$FFFFFFFF", true, -1, true, 4294967295LL},
    {"$80000000", true, INT32_MIN, true, 2147483648LL},
    {"$100000000", false, 0, true, 4294967296LL},
    {"$FFFFFFFFFFFFFFFF", false, 0, true, -1},
    {"$10000000000000000", false, 0, false, 0},
    {"2147483647", true, INT32_MAX, true, INT32_MAX},
    {"-2147483648", true, INT32_MIN, true, INT32_MIN},
    {"2147483648", false, 0, true, 2147483648LL},
    {"-2147483649", false, 0, true, -2147483649LL},
    {"9223372036854775807", false, 0, true, INT64_MAX},
    {"-9223372036854775808", false, 0, true, INT64_MIN},
    {"9223372036854775808", false, 0, false, 0},
    {"99999999999999999999999", false, 0, false, 0},
    {"00000000000000000000000001", true, 1, true, 1},
    {"", false, 0, false, 0},
    {"   ", false, 0, false, 0},
    {"-", false, 0, false, 0},
    {"$", false, 0, false, 0},
    {"0x", false, 0, false, 0},
    {"12 ", false, 0, false, 0},
    {"12a", false, 0, false, 0},
    {"1.0", false, 0, false, 0},
    {"1,000", false, 0, false, 0},
    {"$G1", false, 0, false, 0},
    {"--1", false, 0, false, 0},
    {"abc", false, 0, false, 0},
};

TEST(IntText, ParseTable) {
  for (const ParseIntCase& c : kParseInts) {
    // No row expects 77, so a conversion that reports success without storing a result is caught.
    // The default of -99 below is likewise no row's value.
    int32_t v32 = 77;
    int64_t v64 = 77;
    EXPECT_EQ(TryStrToInt(c.text, v32), c.ok32) << c.text;
    if (c.ok32) { EXPECT_EQ(v32, c.v32) << c.text; }
    EXPECT_EQ(TryStrToInt64(c.text, v64), c.ok64) << c.text;
    if (c.ok64) { EXPECT_EQ(v64, c.v64) << c.text; }
    EXPECT_EQ(StrToIntDef(c.text, -99), c.ok32 ? c.v32 : -99) << c.text;
    EXPECT_EQ(StrToInt64Def(c.text, -99), c.ok64 ? c.v64 : -99) << c.text;
    if (c.ok32) {
      EXPECT_EQ(StrToInt(c.text), c.v32);
    } else {
      EXPECT_THROW(StrToInt(c.text), EConvertError) << c.text;
    }
    if (c.ok64) {
      EXPECT_EQ(StrToInt64(c.text), c.v64);
    } else {
      EXPECT_THROW(StrToInt64(c.text), EConvertError) << c.text;
    }
  }
}

// Texts of values around every limit the parser keeps (decimal and
// hexadecimal, both signs, 32 and 64 bits), and around the largest value
// whose next digit can still fit, against the same rule in 128-bit
// arithmetic: a text is taken when its magnitude fits.
TEST(IntText, LimitsAgreeWithWideArithmetic) {
  using u128 = unsigned __int128;
  // Writes the digits by hand because std::to_string has no 128-bit overload. The loop tests at
  // its end so that zero still gives one digit.
  auto text = [](u128 v, bool hex) {
    std::string s;
    do {
      const unsigned d = unsigned(v % (hex ? 16 : 10));
      s.insert(s.begin(), char(d < 10 ? '0' + d : 'A' + d - 10));
      v /= hex ? 16 : 10;
    } while (v != 0);
    return s;
  };
  for (const bool hex : {false, true}) {
    for (const bool neg : {false, true}) {
      // A negative decimal may be one larger in magnitude, 2147483648 against 2147483647. A
      // hexadecimal magnitude has the same limit with either sign.
      const u128 lim32 = hex ? 0xFFFFFFFFull : 2147483647ull + (neg ? 1 : 0);
      const u128 lim64 = hex ? ~0ull : 9223372036854775807ull + (neg ? 1 : 0);
      const unsigned base = hex ? 16 : 10;
      // For positive 32-bit decimals the centers are 2147483647, 214748364 and 2147483640: the
      // limit, the limit without its last digit, and that prefix with a zero appended. These are
      // the places where a check made before adding the next digit could be off by one.
      for (const u128 center : {lim32, lim64, lim32 / base, lim64 / base, lim32 / base * base, lim64 / base * base}) {
        for (int d = -20; d <= 20; ++d) {
          // Converting a negative step to the unsigned type wraps modulo 2^128, and the addition
          // wraps back, so the sum is the center minus the step.
          const u128 v = center + u128(int64_t(d));  // wraps far above every limit for a small center
          if (int64_t(d) < 0 && center < u128(-int64_t(d))) continue;
          const std::string t = std::string(neg ? "-" : "") + (hex ? "$" : "") + text(v, hex);
          int32_t v32 = 0;
          int64_t v64 = 0;
          // The 128-bit comparison is the reference. Values just above the 64-bit hexadecimal
          // limit no longer fit in uint64_t, which is why the wide type is needed.
          ASSERT_EQ(TryStrToInt(t, v32), v <= lim32) << t;
          ASSERT_EQ(TryStrToInt64(t, v64), v <= lim64) << t;
          if (v <= lim32) {
            const uint32_t w = uint32_t(v);
            // Negation is done on the unsigned value so that it cannot overflow: 2147483648 gives
            // INT32_MIN, and the text -$FFFFFFFF gives 1.
            EXPECT_EQ(v32, neg ? int32_t(0u - w) : int32_t(w)) << t;
          }
          if (v <= lim64) {
            const uint64_t w = uint64_t(v);
            EXPECT_EQ(v64, neg ? int64_t(0 - w) : int64_t(w)) << t;
          }
        }
      }
    }
  }
}

TEST(IntText, ErrorMessageNamesTheText) {
  try {
    StrToInt("12x");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'12x' is not a valid integer value");
  }
}

TEST(IntText, HexTextsOfFormatReadBack) {
  for (int32_t v : {0, 1, -1, 255, INT32_MIN, INT32_MAX, 0x12345678, -0x12345678}) {
    // %x writes no prefix, so the dollar sign is added for the parser. Negative values return
    // because their eight digits are read as a 32-bit pattern: FFFFFFFF becomes -1.
    EXPECT_EQ(StrToInt("$" + Format("%x", v)), v);
    EXPECT_EQ(StrToInt(Format("%d", v)), v);
  }
  for (int64_t v : {int64_t(0), int64_t(-1), INT64_MIN, INT64_MAX, int64_t(0x123456789ABCLL)}) {
    EXPECT_EQ(StrToInt64("$" + IntToHex(v, 16)), v);
    EXPECT_EQ(StrToInt64(IntToStr(v)), v);
  }
}

// ---- floats ----
struct ParseFloatCase {
  // The value is compared only when the text is expected to be accepted.
  const char* text;
  bool ok;
  double v;
};

// Range is judged on the whole number and not on the exponent alone: 0.001E311 is 1E308 and fits,
// while 0.01E311 is 1E309 and does not. Too small a magnitude is no error and reads as zero. The
// largest double rounded to 15 digits lies above the range, yet it is taken as the largest double
// so that %g texts can be read back.
const ParseFloatCase kParseFloats[] = {
    {"0", true, 0},
    {"1.5", true, 1.5},
    {"-1.5", true, -1.5},
    {"+2", true, 2},
    {"  3.25  ", true, 3.25},
    {"\t3.25\t", true, 3.25},
    {"1.", true, 1},
    {".5", true, 0.5},
    {"-.5", true, -0.5},
    {"1E3", true, 1000},
    {"1e3", true, 1000},
    {"1.5E-3", true, 0.0015},
    {"1.5e+3", true, 1500},
    {"1E20", true, 1e20},
    {"1.79769313486232E308", true, 1.7976931348623157e308},  // %g of the largest double
    {"-1.79769313486232E308", true, -1.7976931348623157e308},
    {"1.7976931348624E308", false, 0},
    {"1.7976931348623157E308", true, 1.7976931348623157e308},
    {"4.94065645841247E-324", true, 5e-324},
    {"1E-400", true, 0},
    {"0.000001E-400", true, 0},
    {"0E999999999", true, 0},
    {"1E400", false, 0},
    {"0.01E311", false, 0},
    {"0.001E311", true, 1e308},
    {"-1E400", false, 0},
    {"", false, 0},
    {"  ", false, 0},
    {".", false, 0},
    {"-", false, 0},
    {"E5", false, 0},
    {"1E", false, 0},
    {"1E+", false, 0},
    {"1,5", false, 0},
    {"1,000.5", false, 0},
    {"1.5.", false, 0},
    {"1 5", false, 0},
    {"0x10", false, 0},
    {"INF", false, 0},
    {"-INF", false, 0},
    {"NAN", false, 0},
    {"nan", false, 0},
    {"infinity", false, 0},
    {"1.5x", false, 0},
    {"--1", false, 0},
};

TEST(FloatText, ParseTable) {
  for (const ParseFloatCase& c : kParseFloats) {
    double v = 77;
    bool ok = TryStrToFloat(c.text, v);
    bool wantOk = c.ok;
    EXPECT_EQ(ok, wantOk) << c.text;
    if (wantOk) {
      EXPECT_EQ(v, c.v) << c.text;
      EXPECT_EQ(StrToFloat(c.text), c.v) << c.text;
      EXPECT_EQ(StrToFloatDef(c.text, -99), c.v) << c.text;
    } else {
      EXPECT_THROW(StrToFloat(c.text), EConvertError) << c.text;
      EXPECT_EQ(StrToFloatDef(c.text, -99), -99) << c.text;
    }
  }
  // Negative zero compares equal to zero, so only the sign bit shows whether the sign was kept,
  // also when the value underflows.
  EXPECT_TRUE(std::signbit(StrToFloat("-0")));
  EXPECT_TRUE(std::signbit(StrToFloat("-1E-400")));
  try {
    StrToFloat("1,5");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'1,5' is not a valid floating point value");
  }
}

// Every text the float formats write reads back as the text's value with
// the readers of stored value texts (a text beyond the range as the largest
// double of its sign, "NAN", "INF" and "-INF" as themselves); the plain
// conversion takes the finite ones alike and refuses the others.
TEST(FloatText, EveryWrittenDoubleReadsBack) {
  // Counts texts that come from a finite value but that strtod reads as infinity, which happens
  // when rounding to 15 digits goes past the largest double.
  int overflowing = 0;
  for (double d : DoubleSamples(3000, 42)) {
    for (const std::string& text : {FloatToStr(d), Format("%g", d), Format("%e", d), Format("%.17g", d)}) {
      double v = 77, w = 77;
      ASSERT_TRUE(TryFloatTextToFloat(text, v)) << text;
      // The result is compared with the value of the text and not with d, because 15 digits may
      // not identify d: one third is written as 0.333333333333333, which reads as a different
      // double.
      ASSERT_TRUE(SameDouble(v, WrittenTextValue(text))) << text << " read " << v;
      ASSERT_EQ(TryStrToFloat(text, w), std::isfinite(d)) << text;
      if (std::isfinite(d)) {
        ASSERT_TRUE(SameDouble(w, v)) << text;
      }
      overflowing += std::isfinite(d) && std::isinf(std::strtod(text.c_str(), nullptr));
    }
  }
  // Each such value contributes up to three texts, since the 17-digit form does not round past the
  // range. Four therefore need more than one such sample, and the count keeps the overflow rule
  // from going untested unnoticed.
  EXPECT_GE(overflowing, 4) << "the texts beyond the range are among the samples";
  double v = 0;
  // The special names are matched in their exact spelling: no lower case, no plus sign and no
  // blank after the minus.
  for (const char* t : {"inf", "nan", "Infinity", "+INF", "NAN(1)", "- INF", ""}) EXPECT_FALSE(TryFloatTextToFloat(t, v)) << t;
  EXPECT_TRUE(TryFloatTextToFloat(" -INF\t", v) && v == -INFINITY);
  // Beyond the range: the largest double of its sign for stored value
  // texts; the plain conversion refuses all but what 15 digits round past.
  for (const char* t : {"1E400", "-0.01E311", "1.7976931348624E308", "1e99999999999", " -1e309 "}) {
    // strspn steps over leading blanks to reach the sign character, which is at index 1 in the
    // last text.
    EXPECT_TRUE(TryFloatTextToFloat(t, v) && std::fabs(v) == DBL_MAX && std::signbit(v) == (t[std::strspn(t, " ")] == '-')) << t;
    EXPECT_FALSE(TryStrToFloat(t, v)) << t;
  }
  EXPECT_TRUE(TryFloatTextToFloat("1E-400", v) && v == 0);
  // Clamping to the largest double applies only to well-formed texts; a stray character still
  // makes the text invalid.
  EXPECT_FALSE(TryFloatTextToFloat("1E400x", v));
}

// Values of at most 15 significant digits come back exactly through %g.
TEST(FloatText, FifteenDigitRoundTrip) {
  std::mt19937_64 rng(12345);
  // The bounds cover exactly the 15-digit integers. The exponent is lowered by 14 below, which
  // places the point after the first digit.
  std::uniform_int_distribution<int64_t> mant(100000000000000LL, 999999999999999LL);
  std::uniform_int_distribution<int> ex(-320, 300);
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    // A 15-digit decimal d.dddddddddddddd x 10^e, made exact by parsing it.
    std::string text = std::to_string(mant(rng)) + "E" + std::to_string(ex(rng) - 14);
    if (i % 2) text.insert(0, "-");
    double v = StrToFloat(text);
    if (v == 0 || std::fabs(v) < 1e-307) continue;  // subnormals hold fewer digits
    std::string g = FloatToStr(v);
    // A double carries any 15-digit decimal through unchanged, so writing 15 digits must lead back
    // to the same bits in the normal range.
    ASSERT_EQ(StrToFloat(g), v) << text << " -> " << g;
    ASSERT_EQ(Format("%g", v), g);
    ++checked;
  }
  // Of the 621 possible exponents the 13 from -320 to -308 are skipped, about 420 of the 20000
  // rounds, so the bound leaves room for chance but notices a loop that skips too much.
  EXPECT_GT(checked, 19000);
  // 17 digits always give the double back.
  std::uniform_int_distribution<uint64_t> bits(0, ~0ull);
  for (int i = 0; i < 20000; ++i) {
    uint64_t b = bits(rng);
    double v;
    std::memcpy(&v, &b, 8);
    // NaN never equals itself and StrToFloat refuses the names of infinities, so neither can take
    // part in this comparison.
    if (!std::isfinite(v)) continue;
    ASSERT_EQ(StrToFloat(Format("%.17g", v)), v) << Format("%.17g", v);
  }
}

TEST(FloatText, FloatToStrF) {
  struct Case {
    double v;
    FloatFormat f;
    // prec counts significant digits. digits depends on the format: the least number of exponent
    // digits for ffGeneral and ffExponent, the number of decimals for the fixed kinds.
    int prec, digits;
    const char* want;
  };
  // Rounding to prec comes before the decimals are filled: 123456789.123456789 at 15 digits is
  // 123456789.123457, then zeros complete the nine decimals. A value with more integer digits than
  // prec, such as 1E17 at 15, switches to exponent form.
  const Case cases[] = {
      {1e20, ffGeneral, 15, 0, "1E20"},
      {1e20, ffGeneral, 15, 3, "1E020"},
      {1.5e-10, ffGeneral, 15, 2, "1.5E-10"},
      {1234.5, ffGeneral, 3, 0, "1.23E3"},
      {1234.5, ffExponent, 4, 2, "1.235E+03"},
      {-1234.5, ffExponent, 2, 0, "-1.2E+3"},
      {123456789.123456789, ffFixed, 15, 9, "123456789.123457000"},
      {3.14159, ffFixed, 15, 0, "3"},
      {1e17, ffFixed, 15, 2, "1E17"},
      {1234567.5, ffNumber, 15, 1, "1,234,567.5"},
      {-1234567.5, ffCurrency, 15, 2, "-1,234,567.50"},
      {std::numeric_limits<double>::quiet_NaN(), ffFixed, 15, 2, "NAN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStrF(c.v, c.f, c.prec, c.digits), c.want) << c.v << " " << int(c.f);
  }
  EXPECT_EQ(FloatToStr(2.5), "2.5");
  EXPECT_EQ(FloatToStr(-0.0), "0");
}

TEST(FloatText, ThousandSeparatorIsSettable) {
  char old = ThousandSeparator();
  // The separator is shared state read by both Format and FormatFloat. The old one is put back
  // before the checks, and the last line confirms that later calls see a comma again.
  SetThousandSeparator(' ');
  std::string got = Format("%.0n", 1234567.0) + "|" + FormatFloat("#,##0", 98765);
  SetThousandSeparator(old);
  EXPECT_EQ(got, "1 234 567|98 765");
  EXPECT_EQ(Format("%.0n", 1234567.0), "1,234,567");
}

TEST(FloatText, FormatFloatPatterns) {
  struct Case {
    const char* pattern;
    double v;
    const char* want;
  };
  // A 0 forces a digit and a # leaves it out when not needed, so #.## turns 0.5 into .5 and 1.0
  // into 1. Extra integer digits are never cut. Sections after semicolons serve negative values,
  // written without a sign, and zero; an empty negative section falls back to the first one with
  // the minus sign. E+ writes the sign of a positive exponent, E- omits it.
  const Case cases[] = {
      {"0.00", 1.0, "1.00"},
      {"0.00", 1.005, "1.00"},  // 1.005 is 1.00499999... as a double
      {"0.00", 0.125, "0.13"},
      {"0.00", -0.001, "0.00"},
      {"0.00", -2.5, "-2.50"},
      {"#,##0.0", 1234567.89, "1,234,567.9"},
      {"#,##0.0", 12.0, "12.0"},
      {"#,##0", 0.0, "0"},
      {"#.##", 0.5, ".5"},
      {"#.##", 1.0, "1"},
      {"0.##", 1.5, "1.5"},
      {"0.##", 1.0, "1"},
      {"000", 7.0, "007"},
      {"000.0", -7.25, "-007.3"},
      {"0", 2.5, "3"},
      {"0", 1234567890123.0, "1234567890123"},
      {"0.00E+00", 12345.0, "1.23E+04"},
      {"0.00E-00", 0.00012345, "1.23E-04"},
      {"0.00E-00", 12345.0, "1.23E04"},
      {"0.###E+0", 0.5, "5E-1"},
      {"0.0 'kg'", 2.0, "2.0 kg"},
      {"\"x=\"0.0", 2.0, "x=2.0"},
      {"0.0;(0.0)", -2.0, "(2.0)"},
      {"0.0;(0.0)", 2.0, "2.0"},
      {"0.0;(0.0);'zero'", 0.0, "zero"},
      {"0.0;;'zero'", -1.0, "-1.0"},
      {"", 1.5, "1.5"},
      {"0.00", std::numeric_limits<double>::infinity(), "INF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloat(c.pattern, c.v), c.want) << c.pattern << " of " << c.v;
  }
}

}  // namespace

// The fast paths (from_chars first when reading; the shortest digits when at
// most 15 are kept) against the general paths on random values and texts:
// bit patterns of every kind, few-digit decimals, exact halves at the kept
// digit, 15 to 17 digit values; texts of number characters, near misses and
// edge cases.
TEST(FloatText, FastPathsEqualGeneralPaths) {
  struct Restore {
    // The path switch is global, and a failed ASSERT returns from the test at once, so the
    // destructor is what makes sure that the fast paths are on again for later tests.
    ~Restore() { SetNumberTextReferencePaths(false); }
  } restore;
  std::mt19937_64 rng(20261214);
  // Runs the same call under both settings and returns the fast result first, the reference
  // second. The callable must give the same answer each time, so random values are drawn before it
  // is passed in.
  auto both = [](auto&& f) {
    SetNumberTextReferencePaths(true);
    auto ref = f();
    SetNumberTextReferencePaths(false);
    return std::make_pair(f(), ref);
  };
  auto value = [&](int kind) -> double {
    switch (kind) {
      case 0: {  // any bit pattern
        uint64_t b = rng();
        double v;
        std::memcpy(&v, &b, 8);
        return v;
      }
      case 1:  // a few digits
        return double(int64_t(rng() % 2000001) - 1000000) * std::pow(10.0, int(rng() % 30) - 15);
      case 2: {  // a half at a kept digit: d...d5 x 10^e with up to 16 digits
        // Appending a 5 puts a half at the last digit: a remainder of 12 gives 125. The scaling
        // below rounds to a double, so some values are exact ties and others lie just beside one.
        int64_t m = int64_t(rng() % 100000000000000ull) * 10 + 5;
        return double(m) * std::pow(10.0, int(rng() % 40) - 20 - int(rng() % 16));
      }
      default: {  // 15 to 17 significant digits
        uint64_t m = 100000000000000ull + rng() % 99900000000000000ull;
        return double(m) * std::pow(10.0, int(rng() % 80) - 40);
      }
    }
  };
  const char* const kFormats[] = {"%g", "%.15g", "%.14g", "%.10g", "%.2f", "%.5e", "%.0f", "%.3n", "%.3f", "%12.7f"};
#ifdef P3_SANITIZE
  const int kScale = 8;  // the sanitizer build runs a share of the cases
#else
  const int kScale = 1;
#endif
  int64_t compared = 0;
  for (int i = 0; i < 450000 / kScale; ++i) {
    const double v = value(i % 4);
    if (!std::isfinite(v)) continue;
    // Dividing by four first lets each kind of value meet each format. With i alone, kind 0 would
    // only ever be paired with formats at even positions.
    const char* fmt = kFormats[(i / 4) % std::size(kFormats)];
    auto [got, want] = both([&] { return Format(fmt, v); });
    ASSERT_EQ(got, want) << fmt << " of " << Format("%.17g", v);
    auto [g1, w1] = both([&] { return FloatToStr(v); });
    ASSERT_EQ(g1, w1) << Format("%.17g", v);
    compared += 2;
  }
  // Texts: what the formats write, and random strings of number characters.
  const char kChars[] = "0123456789.eE+- \t";
  // StrToFloat (its inline path first) answers as TryStrToFloat does.
  auto parse = [](const std::string& t) {
    double v = 12345, s = 0;
    bool ok = TryStrToFloat(t, v), sok = true;
    try {
      s = StrToFloat(t);
    } catch (const EConvertError&) {
      sok = false;
    }
    EXPECT_EQ(sok, ok) << t;
    if (ok && sok) {
      // Compared as bytes so that a lost sign of zero is noticed.
      EXPECT_EQ(std::memcmp(&s, &v, 8), 0) << t;
    }
    // A refused text gives a fixed zero, so the two paths are compared only on the refusal and not
    // on what was left in the variable.
    return std::make_pair(ok, ok ? v : 0.0);
  };
  // Some neighbours straddle a rounding border: 1.7976931348623158e308 still rounds down to the
  // largest double while the text ending in 59 overflows, and 2.4703282292062327e-324 rounds to
  // zero while the one ending in 28 rounds up to the smallest double.
  std::vector<std::string> texts = {"inf", "-inf", "INF", "nan", "NAN", "1e", "1e+", "1e-", "e5", ".", "-.",
                                    "+", "--1", "+-1", "-+1", " 1 ", "\t-2.5\t", "1e309", "-1e309", "1e-400",
                                    "1.79769313486232E308", "1.7976931348623158e308", "1.7976931348623159e308",
                                    "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
                                    "0x10", "1,5", "5.", ".5", "00.0e0", "1e99999999999", "0e99999999999",
                                    "0.5", "2.5", "1.5e-5", "infinity", "1 2", "1e5.5", "1.2.3"};
  for (const std::string& t : texts) {
    auto [got, want] = both([&] { return parse(t); });
    ASSERT_EQ(got.first, want.first) << t;
    ASSERT_EQ(std::memcmp(&got.second, &want.second, 8), 0) << t;
  }
  // Plain decimals (digits and at most one point) at the edges of the
  // integer-and-power-of-ten reading: 2^53 and its neighbours, 19 and 20
  // digits (2^64 + 1 among them), 22 and 23 after the point, leading zeros;
  // then random digit
  // strings of 1 to 24 digits with the point anywhere.
  std::vector<std::string> plain = {"9007199254740992", "9007199254740993", "9007199254740991", "900719925474099.3",
                                    "90071992547409.93", "18014398509481985", "9999999999999999999",
                                    "10000000000000000000", "0.0000000000000000000001", "0.00000000000000000000001",
                                    "1234567.123456789012345678", "0000000000000000000000001", "-0.0", "+.5",
                                    "0.1", "0.3", "2.675", "1.005", "123456789012345678.9", "7.", "-00.000",
                                    // twenty digits whose 64-bit integer wraps to a small one
                                    "18446744073709551617", "36893488147419103233", "00000000000000000001"};
  for (int i = 0; i < 40000 / kScale; ++i) {
    std::string t;
    const int len = 1 + int(rng() % 24);
    for (int k = 0; k < len; ++k) t += char('0' + rng() % 10);
    // Three in four texts get a point, and the position may be before the first digit or after the
    // last. The sign is inserted afterwards so that it always stands in front.
    if (rng() % 4) t.insert(rng() % (t.size() + 1), 1, '.');
    if (rng() % 3 == 0) t.insert(0, 1, "-+"[rng() % 2]);
    plain.push_back(t);
  }
  for (const std::string& t : plain) {
    auto [got, want] = both([&] { return parse(t); });
    ASSERT_EQ(got.first, want.first) << t;
    ASSERT_EQ(std::memcmp(&got.second, &want.second, 8), 0) << t;
    ++compared;
  }
  for (int i = 0; i < 1100000 / kScale; ++i) {
    std::string t;
    if (i % 2) {
      t = Format(kFormats[i % std::size(kFormats)], value(i % 4));
    } else {
      const size_t len = 1 + rng() % 12;
      // The size is reduced by one to leave out the literal's terminating zero.
      for (size_t k = 0; k < len; ++k) t += kChars[rng() % (sizeof kChars - 1)];
    }
    auto [got, want] = both([&] { return parse(t); });
    ASSERT_EQ(got.first, want.first) << t;
    ASSERT_EQ(std::memcmp(&got.second, &want.second, 8), 0) << t;  // -0 too
    ++compared;
  }
  // In a full run about 900000 comparisons come from formatting, 40000 from plain decimals and
  // 1100000 from texts, some 2040000 together. The bound allows for the few non-finite values
  // skipped and scales with the reduced run.
  EXPECT_GT(compared, 1900000 / kScale);
}

// Fixed notation at its edges, by Format and by the appenders, on both
// paths: exact ties at the last decimal round away from zero, a result of
// zero has no sign, values at the bounds of the shortcut, every number of
// decimals; the appenders give Format's text after what the string held.
TEST(FloatText, FixedNotationEdgesOnBothPaths) {
  struct Restore {
    ~Restore() { SetNumberTextReferencePaths(false); }
  } restore;
  // Only exact ties round away from zero. 0.125 is stored exactly and gives 0.13, but 2.675 is
  // stored slightly below its text and gives 2.67. 99999999999999.5 gains a digit when it rounds
  // up.
  const struct {
    double v;
    int decimals;
    const char* want;
  } cases[] = {
      {0.125, 2, "0.13"},     {-0.125, 2, "-0.13"},   {0.375, 2, "0.38"},   {2.5, 0, "3"},
      {-2.5, 0, "-3"},        {0.5, 0, "1"},          {1.5, 0, "2"},        {0.0625, 3, "0.063"},
      {8.125, 2, "8.13"},     {-0.0004, 3, "0.000"},  {-0.0, 3, "0.000"},   {-0.0, 0, "0"},
      {-1e-300, 5, "0.00000"}, {0.0005, 3, "0.001"},  {-0.0005, 3, "-0.001"}, {2.675, 2, "2.67"},
      {1.005, 2, "1.00"},     {99999999999999.5, 0, "100000000000000"},     {99999999999999.0, 0, "99999999999999"},
      {1e14, 0, "100000000000000"}, {0.1, 17, "0.10000000000000001"},       {123.456, 3, "123.456"},
      {5e-324, 17, "0.00000000000000000"},    {0.00390625, 7, "0.0039063"},
  };
  for (const auto& c : cases) {
    for (bool ref : {false, true}) {
      SetNumberTextReferencePaths(ref);
      const std::string fmt = "%." + std::to_string(c.decimals) + "f";
      EXPECT_EQ(Format(fmt, c.v), c.want) << fmt << " of " << c.v << " ref " << ref;
      std::string out = "x";
      // A width three above the expected length must give exactly three blanks, placed after the x
      // already in the string.
      AppendFixed(out, c.v, int(std::strlen(c.want)) + 3, c.decimals);
      EXPECT_EQ(out, std::string("x   ") + c.want) << fmt << " of " << c.v << " ref " << ref;
    }
  }
  // every count of decimals around the shortcut's bound, and random values
  std::mt19937_64 rng(51);
  for (int d = 0; d <= 18; ++d) {
    for (int k = -2; k < 200; ++k) {
      // The two negative k give plus and minus 10^(14-d), which scaled by d decimals is 10^14;
      // with two decimals that is 10^12. The random values are integers scaled by a power of two,
      // which is exact, so real ties can occur among them.
      double v = k < 0 ? std::pow(10.0, 14 - d) * (k == -1 ? 1 : -1)
                       : std::ldexp(double(int64_t(rng() % 2000001) - 1000000), int(rng() % 60) - 40);
      SetNumberTextReferencePaths(true);
      const std::string want = Format("%25." + std::to_string(d) + "f", v);
      SetNumberTextReferencePaths(false);
      std::string out;
      AppendFixed(out, v, 25, d);
      ASSERT_EQ(out, want) << d << " decimals of " << Format("%.17g", v);
      ASSERT_EQ(Format("%25." + std::to_string(d) + "f", v), want);
    }
  }
  const struct {
    int64_t v;
    int minDigits;
  } ints[] = {{0, 1}, {0, 6}, {7, 2}, {-7, 3}, {123456789, 2}, {INT64_MIN, 1}, {INT64_MAX, 25}, {5, 0}};
  for (const auto& c : ints) {
    std::string out = "#";
    // The least number of digits acts as the precision of %d does: -7 with 3 gives -007, and
    // INT64_MAX with 25 gets six zeros before its 19 digits. Zero asks for no padding.
    AppendInt(out, c.v, c.minDigits);
    EXPECT_EQ(out, "#" + Format("%." + std::to_string(c.minDigits) + "d", c.v)) << c.v;
  }
}
