// CP1251 conversions and case rules.
#include <gtest/gtest.h>
#include <iconv.h>

#include "platform/text.h"

using namespace p3;

// iconv serves as the independent reference for the UTF-8 form, and each byte must then come back
// unchanged through both UTF-8 and UTF-16.
TEST(Cp1251, AllBytesRoundTripAndMatchIconv) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  ASSERT_NE(cd, (iconv_t)-1);
  for (int b = 1; b < 256; ++b) {
    if (b == 0x98) continue;  // unassigned in CP1251
    std::string one(1, char(b));
    char in[2] = {char(b), 0}, out[8] = {};
    char* pin = in; char* pout = out; size_t inl = 1, outl = sizeof out;
    ASSERT_NE(iconv(cd, &pin, &inl, &pout, &outl), (size_t)-1) << b;
    // iconv lowers outl by the bytes it writes: a two-byte letter leaves 6 of 8, so the result is
    // 8 - 6 = 2 bytes long.
    EXPECT_EQ(Cp1251ToUtf8(one), std::string(out, sizeof out - outl)) << b;
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(one)), one) << b;
    EXPECT_EQ(Utf16ToCp1251(Cp1251ToUtf16(one)), one) << b;
  }
  iconv_close(cd);
}

TEST(Cp1251, LiteralsAndBadInput) {
  EXPECT_EQ(Ru("Файл"), std::string("\xD4\xE0\xE9\xEB"));
  EXPECT_EQ(Ru("ёЁ№"), std::string("\xB8\xA8\xB9"));
  // The literal is split because "\xFFb" would be read as one longer hex escape.
  EXPECT_EQ(Utf8ToCp1251("a\xFF" "b"), "a?b");
  EXPECT_EQ(Utf8ToCp1251("\xE4\xB8\xAD"), "?");  // CJK is not in CP1251
  EXPECT_EQ(Utf8ToCp1251("\xD0"), "?");          // truncated sequence
}

TEST(Cp1251, CaseFolding) {
  EXPECT_EQ(AnsiUpperCase(Ru("привет, ёж! abc")), Ru("ПРИВЕТ, ЁЖ! ABC"));
  // These pairs lie outside the main А-я block of CP1251, where upper and lower case are a
  // constant 32 apart.
  EXPECT_EQ(AnsiLowerCase(Ru("ЎЇІЄҐ")), Ru("ўїієґ"));
  EXPECT_EQ(UpperCase(Ru("abc где")), Ru("ABC где"));  // Latin only
  EXPECT_TRUE(AnsiSameText(Ru("Карта"), Ru("КАРТА")));
  EXPECT_FALSE(SameText(Ru("Карта"), Ru("КАРТА")));
  EXPECT_TRUE(SameText("Map", "mAP"));
  // Texts that compare equal without case must hash alike, or a hashed lookup would miss them.
  EXPECT_EQ(AnsiTextHash(Ru("Карта")), AnsiTextHash(Ru("кАРТА")));
}

TEST(Cp1251, Ordering) {
  struct Case { const char* a; const char* b; int text; };
  // Ё is byte 0xA8, below А at 0xC0, so plain byte order would fail the two Ё cases.
  const Case cases[] = {
      {"abc", "ABD", -1}, {"b", "A", 1}, {"а", "Б", -1}, {"Ё", "Ж", -1}, {"Ё", "е", 1},
      {"z", "а", -1},  // Latin before Cyrillic
      {"ab", "abc", -1}, {"Ель", "ель", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AnsiCompareText(Ru(c.a), Ru(c.b)), c.text) << c.a << " " << c.b;
  // Lower case sorts first here, the reverse of byte order ('a' is 0x61, 'A' is 0x41).
  EXPECT_LT(AnsiCompareStr("a", "A"), 0);
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
}
