// Token scanners, colour texts, hexadecimal bytes, quoting, Boolean and unit
// texts, numbered names, Russian number words and hexadecimal dumps.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/text_scan.h"
#include "platform/text.h"

using namespace p3;

namespace {
using NScanArrays = HeapLeakCheck;
}  // namespace

// Checks scanners that take one value at a time from a text, and the conversions around them:
// colours, hexadecimal bytes, quoting, Booleans, numbered names, Russian number words and dumps. A
// scanner changes the string or pointer it is given, so the tests compare both the value and what
// is left for the next call. Missing values come back as special marker numbers, while some
// malformed ones raise. Tests that fill the array types run on a heap leak check fixture. The
// decimal separator is shared by the whole process, and the test that changes it puts it back.
TEST(NScanMarkers, Values) {
  EXPECT_EQ(N_NotAnInteger, -1234567890);
  uint32_t bits;
  // Copying the bytes compares the exact bit pattern, with no decimal rounding in between.
  std::memcpy(&bits, &N_NotAFloat, 4);
  EXPECT_EQ(bits, 0xDC000000u);
  EXPECT_EQ(N_NotADouble, -1.2345678901234e17);
}

TEST(NScanInteger, TakesTokenFromFront) {
  // Leading blanks go even when no number follows, as " .5" shows. After a number one blank is
  // taken with it, so "8  9" leaves " 9".
  struct Case { const char* in; int32_t value; const char* rest; } cases[] = {
      {"  12 34", 12, "34"},   {"abc", N_NotAnInteger, "abc"}, {"$1F", 31, ""},
      {"", N_NotAnInteger, ""}, {"   ", N_NotAnInteger, ""},    {"-5 x y", -5, "x y"},
      {"+7", 7, ""},           {"\t 8  9", 8, " 9"},            {" .5", N_NotAnInteger, ".5"},
      {"0 ", 0, ""},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(N_ScanInteger(s), c.value) << c.in;
    EXPECT_EQ(s, c.rest) << c.in;
  }
}

TEST(NScanInteger, MalformedTokenRaisesAndKeepsText) {
  // These begin like numbers but cannot be converted; the last exceeds 32 bits. They raise,
  // whereas "abc" above merely gives the marker.
  for (const char* in : {"12a b", "$ZZ", "-", "99999999999 1"}) {
    std::string s = in;
    EXPECT_THROW(N_ScanInteger(s), EConvertError) << in;
    // The text is unchanged after the error, so a caller can still report or rescan it.
    EXPECT_EQ(s, in);
  }
}

TEST(NScanFloat, SingleAndDouble) {
  struct Case { const char* in; double value; const char* rest; } cases[] = {
      {"1.5e3 x", 1500, "x"}, {"  -2.25  y", -2.25, " y"}, {"7", 7, ""}, {"0.125 0.5", 0.125, "0.5"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(N_ScanFloat(s), float(c.value)) << c.in;
    EXPECT_EQ(s, c.rest) << c.in;
    s = c.in;
    EXPECT_EQ(N_ScanDouble(s), c.value) << c.in;
    EXPECT_EQ(s, c.rest) << c.in;
  }
  std::string s = "0.1";
  EXPECT_EQ(N_ScanDouble(s), 0.1);  // full double precision, not through a single
  for (const char* empty : {"", "   ", "\t"}) {
    // Two copies are needed because the first scan would already have used up the blanks.
    std::string a = empty, b = empty;
    EXPECT_EQ(N_ScanFloat(a), N_NotAFloat) << '"' << empty << '"';
    EXPECT_EQ(N_ScanDouble(b), N_NotADouble);
    EXPECT_EQ(a, "");
  }
  // A token that is not a number gives the marker and is consumed.
  s = "abc 5";
  EXPECT_EQ(N_ScanFloat(s), N_NotAFloat);
  EXPECT_EQ(s, "5");
  s = "1e39 1e-50";  // beyond the single range; a tiny one becomes 0
  EXPECT_EQ(N_ScanFloat(s), N_NotAFloat);
  EXPECT_EQ(N_ScanFloat(s), 0.0f);
  // A comma is not a decimal point here: the token "1,5" fails as a whole and is consumed up to
  // the blank.
  s = "1,5 2";
  EXPECT_EQ(N_ScanDouble(s), N_NotADouble);
  EXPECT_EQ(s, "2");
}

TEST(NScanToken, PlainAndQuoted) {
  std::string s = "\"hello world\" rest  ";
  std::string t;
  N_ScanToken(s, t);
  EXPECT_EQ(t, "hello world");
  // The two blanks at the end of the text are already gone after this first call.
  EXPECT_EQ(s, " rest");  // the blank after the closing quote stays
  N_ScanToken(s, t);
  EXPECT_EQ(t, "rest");
  EXPECT_EQ(s, "");
  N_ScanToken(s, t);
  EXPECT_EQ(t, "");

  // A quote opens a quoted token just at its start; inside x"y it is an ordinary character.
  // Without a closing quote the token runs to the end of the text.
  struct Case { const char* in; const char* tok; const char* rest; } cases[] = {
      {"  a b c ", "a", "b c"},
      {"\"unclosed x", "unclosed x", ""},
      {"\"\" x", "", " x"},
      {"one", "one", ""},
      {"x\"y z", "x\"y", "z"},
  };
  for (const Case& c : cases) {
    std::string in = c.in;
    N_ScanToken(in, t);
    EXPECT_EQ(t, c.tok) << c.in;
    EXPECT_EQ(in, c.rest) << c.in;
  }
}

TEST_F(NScanArrays, FloatArrayGrowsByTheNRule) {
  TN_FArray v;
  std::string s = "1 2.5 -3";
  // The result is the number of values read, while the array's length is grown ahead of need to
  // 20. Callers must go by the count, not by Length.
  EXPECT_EQ(N_ScanFArray(s, v), 3);
  EXPECT_EQ(v.Length(), 20);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 2.5f);
  EXPECT_EQ(v[2], -3.0f);

  std::string many;
  for (int i = 0; i < 25; ++i) many += std::to_string(i) + " ";
  // Starts with two old values to show that they are overwritten from index 0 and not appended to.
  TN_FArray w{9.0f, 9.0f};
  EXPECT_EQ(N_ScanFArray(many, w), 25);
  EXPECT_EQ(w.Length(), 30);  // 2 -> 20 -> 30
  for (int i = 0; i < 25; ++i) EXPECT_EQ(w[i], float(i));

  // An array already long enough keeps its length; values after the count stay.
  TN_FArray u{0, 0, 0, 7};
  std::string two = "4 5";
  EXPECT_EQ(N_ScanFArray(two, u), 2);
  EXPECT_EQ(u.Length(), 4);
  EXPECT_EQ(u[3], 7.0f);
  std::string none = "  ";
  EXPECT_EQ(N_ScanFArray(none, u), 0);
}

TEST_F(NScanArrays, StringArrayKeepsEmptyQuotedTokensButNotAnEmptyLastOne) {
  // An empty token with nothing left after it is taken as the end of the text, so the trailing ""
  // is not counted. Between other words text still follows, and it is kept.
  struct Case { const char* in; std::vector<std::string> tokens; } cases[] = {
      {"a \"\" b", {"a", "", "b"}},
      {"a \"\"", {"a"}},
      {"   ", {}},
      {"\"x y\" z", {"x y", "z"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    TN_SArray t;
    std::string s = c.in;
    int32_t n = N_ScanSArray(s, t);
    // The count is asserted because the loop below indexes both arrays by it.
    ASSERT_EQ(n, int32_t(c.tokens.size())) << c.in;
    EXPECT_GE(t.Length(), n);
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(t[i].str(), c.tokens[size_t(i)]) << c.in;
  }
}

// The whole-text splitter gives the words the front scanner takes one by one.
TEST_F(NScanArrays, AllTokensOfATextAreTheScannersWords) {
  const char* const texts[] = {"a \"\" b", "a \"\"", "   ", "\"x y\" z", "", " 0 Region 2 \"Two words\" 5",
                               "x\ty  z\t", "\"open quote", "a\"b c", "\"\" \"\"", "  lead and trail  \r\n"};
  for (const char* text : texts) {
    TN_SArray expected, got;
    // N_ScanSArray uses up its string, so it works on a copy and N_ScanAllTokens reads the
    // untouched literal.
    std::string s = text;
    const int32_t n = N_ScanSArray(s, expected);
    ASSERT_EQ(N_ScanAllTokens(text, got), n) << text;
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(got[i].str(), expected[i].str()) << text << " " << i;
  }
  TN_SArray t;
  ASSERT_EQ(N_ScanAllTokens(" 0 Region 2 \"Two words\"", t), 4);
  EXPECT_EQ(t[3].str(), "Two words");
}

TEST(NColor, SwapRedBlue) {
  // The lowest byte 44 and the third byte 22 change places, 33 stays, and the top byte 11 is
  // dropped.
  EXPECT_EQ(N_SwapRedBlue(0x11223344), 0x00443322);
  EXPECT_EQ(N_SwapRedBlue(0x0000FF), 0xFF0000);
  // Losing the top byte turns -1 into plain white, so the special negative colours have to be
  // handled before a swap.
  EXPECT_EQ(N_SwapRedBlue(-1), 0x00FFFFFF);
}

TEST(NColor, TextToColourInAllForms) {
  // Red is the lowest byte: 10 20 30 gives 10 + 20 * 256 + 30 * 65536 = 0x1E140A. A "#" text lists
  // red first and is swapped, so #123456 becomes 0x563412, while a "$" text is the number as it
  // stands. The component letters may stand before or after their number, in either case.
  struct Case { const char* text; int32_t colour; } cases[] = {
      {"#FF0000", 255},          {"255r 0g 0b", 255},         {"$0000FF", 255},
      {"#00FF00", 0x00FF00},     {"#0000FF", 0xFF0000},       {"#123456", 0x563412},
      {"  #ff8000 ", 0x0080FF},  {"r10 g20 b30", 0x1E140A},   {"10 20 30", 0x1E140A},
      {"10R 20G 30B", 0x1E140A}, {"0r 0g 255b", 0xFF0000},    {"", 0},
      {"   ", 0},                {"none", -1},                {"NONE", -1},
      {" -1 ", -1},              {"cur", -2},                 {"Current", -2},
      {"-2", -2},                {"16777215", 0xFFFFFF},      {"  42", 42},
      {"$ff", 255},              {"300r 0g 0b", 300},  // components are not clamped
  };
  for (const Case& c : cases) EXPECT_EQ(N_StrToColor(c.text), c.colour) << c.text;
}

TEST(NColor, MalformedTextsRaise) {
  // A blank after a "$" number raises, although blanks around a "#" text are accepted. Colour
  // names such as "red" are not known, and two components are too few.
  for (const char* t : {"12 34", "1 2", "#GG0000", "#", "abc", "red", "10x 0g 0b", "$0000FF "})
    EXPECT_THROW(N_StrToColor(t), EConvertError) << t;
}

TEST(NColor, ColourToTexts) {
  // The blue part is everything above bit 15, not one byte: 0x7F00FF00 gives 0x7F00 = 32512.
  struct Case { int32_t colour; const char* html; const char* rgb; } cases[] = {
      {255, "#FF0000", "255r 0g 0b"},
      {0, "#000000", "0r 0g 0b"},
      {0x123456, "#563412", "86r 52g 18b"},
      {0x7F00FF00, "#00FF00", "0r 255g 32512b"},  // byte 3 is dropped by the swap only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(N_ColorToHTMLStr(c.colour), c.html);
    EXPECT_EQ(N_ColorToQHTMLStr(c.colour), std::string("\"") + c.html + "\"");
    EXPECT_EQ(N_ColorToRGBStr(c.colour), c.rgb);
  }
  EXPECT_EQ(N_ColorToHTMLStr(-1), "none");
  EXPECT_EQ(N_ColorToHTMLStr(-2), "Current");
  EXPECT_EQ(N_ColorToQHTMLStr(-2), "\"Current\"");
  // The RGB form has no words for the special colours: -1 is split like any number, and its upper
  // 16 bits give 65535.
  EXPECT_EQ(N_ColorToRGBStr(-1), "255r 255g 65535b");
}

TEST(NColor, TextsReadBack) {
  for (int32_t c : {0, 1, 255, 0x00ABCDEF, 0x00FFFFFF, 0x00010203, -1, -2}) {
    EXPECT_EQ(N_StrToColor(N_ColorToHTMLStr(c)), c) << c;
    // The special colours survive through the HTML words alone, so the RGB round trip is limited
    // to real colours.
    if (c >= 0) {
      EXPECT_EQ(N_StrToColor(N_ColorToRGBStr(c)), c) << c;
    }
  }
}

TEST(NHex, BytesToCharsAndBack) {
  uint8_t all[256];
  for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
  // Two characters for each of 256 bytes fill the buffer exactly. There is no room for a
  // terminator, which is why lengths are given below.
  char chars[512];
  N_BytesToHexChars(all, 256, chars);
  EXPECT_EQ(std::string(chars, 8), "00010203");
  // The digits of byte n start at 2 * n.
  EXPECT_EQ(std::string(chars + 2 * 0xA5, 2), "A5");
  EXPECT_EQ(std::string(chars + 510, 2), "FF");
  uint8_t back[256] = {};
  N_HexCharsToBytes(chars, back, 256);
  EXPECT_EQ(std::memcmp(all, back, 256), 0);

  char four[8];
  const uint8_t b4[] = {0x00, 0x7F, 0xA5, 0xFF};
  N_BytesToHexChars(b4, 4, four);
  EXPECT_EQ(std::string(four, 8), "007FA5FF");
}

TEST(NHex, InvalidCharactersRaiseRangeError) {
  uint8_t b[1];
  // Lower-case digits are refused too, so the reader accepts just the form the writer produces.
  // "/" and "G" lie right outside the ranges 0-9 and A-F.
  for (const char* t : {"0G", "a0", "0f", "  ", "G0", "//"}) EXPECT_THROW(N_HexCharsToBytes(t, b, 1), ERangeError) << t;
}

TEST(NQuote, QuotedForms) {
  // Just the quote character in use is doubled; the other kind passes unchanged. Two quotes inside
  // quotes give 2 * 2 + 2 = 6.
  struct Case { const char* text; char quote; const char* quoted; } cases[] = {
      {"", '\'', "''"},           {"ab", '"', "\"ab\""},         {"it's", '\'', "'it''s'"},
      {"''", '\'', "''''''"},     {"say \"x\"", '"', "\"say \"\"x\"\"\""}, {"a'b", '"', "\"a'b\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(N_QuotedStr(c.text, c.quote), c.quoted) << c.text;
    EXPECT_EQ(N_QuoteStr(c.text, c.quote), c.quoted) << c.text;
    char buf[64];
    // The filler shows where writing stopped: the character at the final cursor must still be "#".
    std::memset(buf, '#', sizeof buf);
    char* cur = buf;
    // The cursor is moved past the closing quote, so the distance from the start is the length
    // written.
    N_QuoteToBuf(c.text, int32_t(std::strlen(c.text)), c.quote, cur);
    EXPECT_EQ(std::string(buf, size_t(cur - buf)), c.quoted);
    EXPECT_EQ(*cur, '#');  // nothing written past the closing quote
  }
}

TEST(NQuote, ExtractQuotedStr) {
  // Either quote character may open a value, and a doubled one inside stands for itself. In the
  // first case the quoted part ends at offset 8, the comma at 9 is passed over, and the cursor
  // stops at 10.
  struct Case { const char* text; const char* value; int32_t cursorAfter; } cases[] = {
      {"  'ab''c',next", "ab'c", 10},
      {"'x'", "x", 3},             // never beyond the end
      {"'x' ", "x", 4},
      {"'unclosed", "unclosed", 9},
      {"   ", "", 3},
      {"", "", 0},
      {"\"a\"\"\"b", "a\"", 6},    // separator after the closing quote is passed over
      {"\t\n'q'", "q", 5},
  };
  for (const Case& c : cases) {
    const char* cur = c.text;
    EXPECT_EQ(N_ExtractQuotedStr(cur, 4), c.value) << c.text;
    EXPECT_EQ(cur - c.text, c.cursorAfter) << c.text;
  }
  // What the quoting writes, the extraction reads back, one value after another.
  std::vector<std::string> values = {"plain", "", "it's", "''", "a b\tc"};
  std::string joined;
  for (const std::string& v : values) joined += N_QuotedStr(v, '\'') + ",";
  // The cursor points into joined, so that string must not change while the values are read.
  const char* cur = joined.c_str();
  for (const std::string& v : values) EXPECT_EQ(N_ExtractQuotedStr(cur, 1), v);
  // The comma after the last value is consumed as well, which leaves the cursor on the terminator.
  EXPECT_EQ(*cur, '\0');
}

TEST(NValues, StrToBoolAndScanBool) {
  // Blank texts, "0" and the English and Russian words for no are false; anything else counts as
  // true, even "x" or "-1".
  struct Case { std::string text; bool value; } cases[] = {
      {"", false},         {"   ", false},      {"0", false},       {"False", false}, {"no", false},
      {"n", false},        {"f", false},        {"N", false},       {"F", false},     {" \tfalse", false},
      {Ru("Нет"), false},  {Ru("нет"), false},  {"1", true},        {"true", true},   {"Yes", true},
      {"-1", true},        {"x", true},         {Ru("Да"), true},   {"  T", true},
  };
  for (const Case& c : cases) EXPECT_EQ(N_StrToBool(c.text), c.value) << c.text;

  const char* text = "yes no  1 0";
  const char* cur = text;
  EXPECT_TRUE(N_ScanBool(cur));
  // The blank after the word is left for the next call to skip, unlike N_ScanInteger, which takes
  // one blank along.
  EXPECT_EQ(cur - text, 3);
  EXPECT_FALSE(N_ScanBool(cur));
  EXPECT_TRUE(N_ScanBool(cur));
  EXPECT_FALSE(N_ScanBool(cur));
  EXPECT_EQ(*cur, '\0');
  // At the end of the text the scan gives false and the cursor does not move past the terminator.
  EXPECT_FALSE(N_ScanBool(cur));
  EXPECT_EQ(*cur, '\0');
}

TEST(NValues, DotToLocaleSep) {
  // The separator is kept for later tests. The checks in between are EXPECT, which do not leave
  // the function, so the last line restores it even after a failure.
  char saved = N_LocaleDecimalSep();
  N_SetLocaleDecimalSep(',');
  EXPECT_EQ(N_DotToLocaleSep("1.5 2.25"), "1,5 2,25");
  N_SetLocaleDecimalSep('.');
  EXPECT_EQ(N_DotToLocaleSep("1.5 2.25"), "1.5 2.25");
  N_SetLocaleDecimalSep(saved);
}

TEST(NValues, Round7Digits) {
  // Seven significant digits are kept, wherever the decimal point is. The two values ending in .5
  // are exact in single precision, so they are real ties: both 1234567.5 and 1234568.5 go to the
  // even 1234568.
  struct Case { float value; double rounded; } cases[] = {
      {123.456789f, 123.4568},      {0.0f, 0.0},
      {1.0f, 1.0},                  {-98765.4321f, -98765.43},
      {1234567890.0f, 1234568000},  {0.000123456789f, 0.0001234568},
      {1234567.5f, 1234568},        {1234568.5f, 1234568},  // halves to even
      {-1234567.5f, -1234568},      {9999999.0f, 9999999},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(N_Round7Digits(c.value), c.rounded) << c.value;
}

TEST(NValues, SizeUnits) {
  // After "p" the second letter decides: "pi" is 2 and "pe" is 3, while "px" fits neither and
  // gives 6. Blank texts give 0.
  struct Case { const char* text; int32_t unit; } cases[] = {
      {"pe", 3},   {"p", 2},       {"s", 6},         {"", 0},      {"  lsu", 0}, {"mm", 1},
      {"Pixels", 2}, {"pi", 2},    {"Percents", 3},  {"user", 4},  {"px", 6},    {"Special1", 6},
      {"   ", 0},  {"L", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(N_StrToMSUnit(c.text), c.unit) << c.text;
  // The round trip stops at 4 because the name at index 5, "Special1", reads back as 6.
  for (int32_t u = 0; u <= 4; ++u) EXPECT_EQ(N_StrToMSUnit(N_MSUnitNames[u]), u) << N_MSUnitNames[u];
  EXPECT_STREQ(N_MSUnitNames[5], "Special1");
  EXPECT_STREQ(N_MSUnitNames[6], "??");
}

TEST(NValues, WideConversions) {
  std::string ru = Ru("Карта №5");
  std::u16string w = N_StringToWide(ru);
  EXPECT_EQ(w, u"Карта №5");
  EXPECT_EQ(N_WideToString(w), ru);
}

TEST(NNames, SplitNameNumber) {
  // The number is the run of digits right before the extension, so "a12b034" gives 34 and keeps
  // "a12b". Without one the value is -1 and the prefix gains "_", ready for a number to be added.
  // A dot in a folder name does not start an extension, and in "x10.a.b" just ".b" is split off.
  struct Case { const char* name; const char* prefix; const char* number; const char* ext; int32_t value; } cases[] = {
      {"map7.sdt", "map", "7", ".sdt", 7},
      {"map.sdt", "map_", "", ".sdt", -1},
      {"a12b034.txt", "a12b", "034", ".txt", 34},
      {"", "_", "", "", -1},
      {".sdt", "_", "", ".sdt", -1},
      {"123", "", "123", "", 123},
      {"dir.v2\\map", "dir.v2\\map_", "", "", -1},
      {"c:\\d\\x10.a.b", "c:\\d\\x10.a_", "", ".b", -1},
  };
  for (const Case& c : cases) {
    std::string p, n, e;
    EXPECT_EQ(N_SplitNameNumber(c.name, p, n, e), c.value) << c.name;
    EXPECT_EQ(p, c.prefix) << c.name;
    EXPECT_EQ(n, c.number) << c.name;
    EXPECT_EQ(e, c.ext) << c.name;
  }
}

TEST(NNames, ChangeNameNumber) {
  // A name without a number counts as -1, so adding 1 gives "_00" and adding 3 gives "_02". A
  // negative result leaves the name alone, as for 5 - 6. Otherwise the number is written anew with
  // at least two digits, which turns "007" into "07" even for a delta of 0.
  struct Case { const char* name; int32_t delta; const char* result; } cases[] = {
      {"map7.sdt", 1, "map08.sdt"}, {"map.sdt", 1, "map_00.sdt"}, {"map.sdt", 0, "map.sdt"},
      {"map09.sdt", 1, "map10.sdt"}, {"map99.sdt", 1, "map100.sdt"}, {"map5.sdt", -5, "map00.sdt"},
      {"map5.sdt", -6, "map5.sdt"}, {"v1", 2, "v03"}, {"map.sdt", 3, "map_02.sdt"},
      {"x007.y", 0, "x07.y"},
  };
  for (const Case& c : cases) EXPECT_EQ(N_ChangeNameNumber(c.name, c.delta), c.result) << c.name << c.delta;
}

TEST(NWords, RusNumCase) {
  // Form 0 goes with 1, form 1 with 2 to 4, form 2 with the rest, by the last digit. The numbers
  // 11 to 14 are the exception and need the last two digits: 101 gives 0 but 111 gives 2.
  struct Case { int32_t n, form; } cases[] = {
      {0, 2}, {1, 0}, {2, 1}, {4, 1}, {5, 2}, {10, 2}, {11, 2}, {12, 2}, {14, 2}, {20, 2},
      {21, 0}, {22, 1}, {25, 2}, {101, 0}, {110, 2}, {111, 2}, {112, 2}, {1002, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(N_GetRusNumCase(c.n), c.form) << c.n;
}

TEST(NWords, NumberToWords) {
  // The number is read in groups of three digits: 1002021 is 1 million, 2 thousand and 21. The
  // word for thousand is feminine, hence "одна" and "две", and empty groups are left out, as in
  // 2000000001.
  struct Case { int32_t n; const char* words; } cases[] = {
      {0, "ноль"},
      {1, "один"},
      {21, "двадцать один"},
      {30, "тридцать "},  // a multiple of ten keeps the blank before its empty unit
      {100, "сто "},
      {115, "сто пятнадцать"},
      {342, "триста сорок два"},
      {1000, "одна тысяча"},
      {2000, "две тысячи"},
      {11000, "одиннадцать тысяч"},
      {5000000, "пять миллионов"},
      {1002021, "один миллион две тысячи двадцать один"},
      {2000000001, "два миллиарда один"},
      {2147483647, "два миллиарда сто сорок семь миллионов четыреста восемьдесят три тысячи шестьсот сорок семь"},
  };
  for (const Case& c : cases) EXPECT_EQ(N_NumberToWords(c.n), Ru(c.words)) << c.n;
  EXPECT_THROW(N_NumberToWords(-1), ERangeError);
  // Passing true selects the feminine units, as needed before thousands.
  EXPECT_EQ(N_RusGroupToWords(2, N_RusUnits(true)), Ru("две"));
  // An empty group gives no words; "ноль" appears just for the whole number 0.
  EXPECT_EQ(N_RusGroupToWords(0, N_RusUnits(false)), "");
  EXPECT_THROW(N_RusGroupToWords(1000, N_RusUnits(false)), ERangeError);
}

TEST(NWords, MakeFragmText) {
  EXPECT_EQ(N_MakeFragmText("S:", 21, 1), "S:" + Ru("двадцать один"));
  EXPECT_EQ(N_MakeFragmText("X", 2, 20), "X" + Ru(" Фрагмент номер два."));
  EXPECT_EQ(N_MakeFragmText("X", 2, 30), "X" + Ru(" Фрагмент номер два. Содержание фрагмента (2)."));
  // Sentences are added until the text is longer than the limit, not merely equal. With two of
  // them it has 1 + 20 + 26 = 47 characters, so a limit of 47 brings in a third.
  EXPECT_EQ(N_MakeFragmText("X", 2, 47),
            "X" + Ru(" Фрагмент номер два. Содержание фрагмента (2). Фрагмент номер два."));
  EXPECT_EQ(N_MakeFragmText("abc", 1, -5), "abc");
  for (int32_t minLen : {0, 2, 100, 1000}) {
    std::string t = N_MakeFragmText("Start", 7, minLen);
    EXPECT_GT(int32_t(t.size()), minLen);
    EXPECT_EQ(t.rfind("Start", 0), 0u);
  }
  // The length asked for is capped.
  std::string big = N_MakeFragmText("", 3, 2000000000);
  // Two billion characters were asked for; the text stops soon after ten million, overshooting by
  // less than one more round of sentences.
  EXPECT_GT(big.size(), 10000000u);
  EXPECT_LT(big.size(), 10000100u);
}

TEST(NHexDump, Lines) {
  // A full line: offset, four groups of hex bytes (63 characters with their
  // blanks), padding to 64, a blank, the characters in groups of four.
  p3::TStringList l;
  N_AddHexDump("0123456789ABCDEF", l, 100);
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l[0], "00000000 30 31 32 33 | 34 35 36 37 | 38 39 41 42 | 43 44 45 46   0123|4567|89AB|CDEF");

  // An empty text still gives one line with its offset. In the character column CR and tab appear
  // as the bytes B6 and B0. That literal is split after \xB6 because the following "b" would
  // otherwise be read as part of the escape.
  struct Case { std::string text; int maxBytes; std::vector<std::string> want; } cases[] = {
      {"", 16000, {std::string("00000000") + std::string(56, ' ') + " "}},
      {std::string("a\rb\tc"), 16, {"00000000 61 0D 62 09 | 63" + std::string(64 - 25, ' ') + " a\xB6" "b\xB0|c"}},
      {std::string(20, 'z'), 16, {"00000000 7A 7A 7A 7A | 7A 7A 7A 7A | 7A 7A 7A 7A | 7A 7A 7A 7A   zzzz|zzzz|zzzz|zzzz"}},
  };
  for (const auto& c : cases) {
    p3::TStringList d;
    N_AddHexDump(c.text, d, c.maxBytes);
    ASSERT_EQ(d.Count(), int32_t(c.want.size())) << c.maxBytes;
    for (int32_t i = 0; i < d.Count(); ++i) EXPECT_EQ(d[i], c.want[size_t(i)]) << c.maxBytes;
  }
  p3::TStringList two;
  N_AddHexDump(std::string(20, 'z'), two, 16000);
  ASSERT_EQ(two.Count(), 2);
  // The second line starts at offset 16, written as hexadecimal 10. The bar follows a full group
  // of four even when no more bytes come, so 22 characters precede the padding.
  EXPECT_EQ(two[1], "00000010 7A 7A 7A 7A |" + std::string(64 - 22, ' ') + " zzzz");
  p3::TStringList many;
  // Limits cut by whole lines of 16: 33 bytes need three lines, the third starting at 32, which is
  // hexadecimal 20.
  N_AddHexDump(std::string(1000, 'q'), many, 33);  // 33 bytes round up to three lines
  EXPECT_EQ(many.Count(), 3);
  EXPECT_EQ(many[2].substr(0, 8), "00000020");
}
