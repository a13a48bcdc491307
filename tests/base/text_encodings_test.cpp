// Script and HTML escapes and the safe substring; the four file encodings
// byte for byte (KOI8-R against the C library's converter); OEM text.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/text_encodings.h"
#include "platform/files.h"
#include "platform/text.h"
#include "temp_folders.h"

TEST(Escapes, JSString) {
  struct {
    const char* in;
    bool cr, quote, bs;
    const char* out;
  } cases[] = {
      {"a\\b\tc\r\nd'e", true, true, true, "a\\\\b c\\rd\\'e"},
      {"\\\\", true, true, true, "\\\\\\\\"},
      {"a\\b\tc\r\nd'e", false, false, false, "a\\b c\r\nd'e"},
      {"a\rb", true, false, false, "a\\rb"},
      {"a\nb", true, false, false, "a\\nb"},
      {"a\r", true, false, false, "a\\r"},
      {"\r\n\n\r\r", true, false, false, "\\r\\n\\r\\r"},
      {"it's", false, true, false, "it\\'s"},
      // runs kept as they are before, between and after the escapes
      {"", true, true, true, ""},
      {"plain text", true, true, true, "plain text"},
      {"'x'\\y\\", true, false, false, "'x'\\y\\"},
      {"\tab\t", false, false, false, " ab "},
      {"ab\ncd\n", true, false, false, "ab\\ncd\\n"},
  };
  for (auto& c : cases) EXPECT_EQ(K_EscapeJSString(c.in, c.cr, c.quote, c.bs), c.out) << c.in;
  EXPECT_EQ(K_EscapeScriptElementText("a</script><!--b"), "a\\x3C/script>\\x3C!--b");
  EXPECT_EQ(K_EscapeHTMLText("no\xA0" "break"), "no&#160;break");
  EXPECT_EQ(K_EscapeHTMLText("<a href=\"x\">Tom & 'Jerry'</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;");
  struct {
    int from, count;
    const char* out;
  } copies[] = {{1, 3, "abc"}, {4, 10, "def"}, {2, 0, ""}, {0, 2, ""}, {7, 1, ""}, {6, 1, "f"}, {3, -1, ""}};
  for (auto& c : copies) EXPECT_EQ(K_SafeCopy("abcdef", c.from, c.count), c.out) << c.from << " " << c.count;
}

TEST(TextFiles, FourEncodings) {
  TempDir dir;
  const std::string f = dir.Sys() + "out.txt";
  p3::TStringList l;
  l.Add("ab");
  l.Add("c");
  ASSERT_TRUE(K_SaveStringsToTextFile(f, l, 2));
  EXPECT_EQ(p3::ReadFileBytes(f), std::string("\xFF\xFE" "a\0b\0\r\0\n\0c\0", 12));
  ASSERT_TRUE(K_SaveStringsToTextFile(f, l, 0));
  EXPECT_EQ(p3::ReadFileBytes(f), "ab\r\nc");

  p3::TStringList ru;
  ru.Add("\xDF\xC0 \x88\xB9");  // Я А, euro sign, numero sign
  ASSERT_TRUE(K_SaveStringsToTextFile(f, ru, 1));
  EXPECT_EQ(p3::ReadFileBytes(f), "\xEF\xBB\xBF\xD0\xAF\xD0\x90 \xE2\x82\xAC\xE2\x84\x96");
  ASSERT_TRUE(K_SaveStringsToTextFile(f, ru, 3));
  EXPECT_EQ(p3::ReadFileBytes(f), "\xF1\xE1 ??");
  ASSERT_TRUE(K_SaveStringsToTextFile(f, ru, 2));
  EXPECT_EQ(p3::ReadFileBytes(f), std::string("\xFF\xFE\x2F\x04\x10\x04 \0\xAC\x20\x16\x21", 12));

  p3::TStringList empty;
  struct {
    uint8_t mode;
    std::string bytes;
  } emptyCases[] = {{0, ""}, {1, "\xEF\xBB\xBF"}, {2, "\xFF\xFE"}, {3, ""}};
  for (auto& c : emptyCases) {
    ASSERT_TRUE(K_SaveStringsToTextFile(f, empty, c.mode));
    EXPECT_EQ(p3::ReadFileBytes(f), c.bytes) << int(c.mode);
  }
  const std::string g = dir.Sys() + "none.txt";
  EXPECT_FALSE(K_SaveStringsToTextFile(g, l, 4));
  EXPECT_FALSE(p3::FileExists(g));
  EXPECT_THROW(K_SaveStringsToTextFile(dir.Sys() + "no\\such\\dir\\x.txt", l, 0), p3::EInOutError);
}

// A text already joined is written as the list of its lines would be, in
// every encoding; a line break inside it stays as it is.
TEST(TextFiles, JoinedTextAsTheLines) {
  TempDir dir;
  const std::string f = dir.Sys() + "lines.txt", t = dir.Sys() + "text.txt";
  p3::TStringList l;
  l.Add("\xDF\xC0 \x88");
  l.Add("");
  l.Add("ab\r\nc\xA0");
  const std::string joined = l.Text().substr(0, l.Text().size() - 2);
  for (uint8_t mode = 0; mode <= 3; ++mode) {
    ASSERT_TRUE(K_SaveStringsToTextFile(f, l, mode));
    ASSERT_TRUE(K_SaveTextToTextFile(t, joined, mode));
    EXPECT_EQ(p3::ReadFileBytes(t), p3::ReadFileBytes(f)) << int(mode);
  }
  EXPECT_EQ(p3::ReadFileBytes(t), K_EncodeText(joined, 3));
  EXPECT_FALSE(K_SaveTextToTextFile(dir.Sys() + "none.txt", joined, 4));
  EXPECT_FALSE(p3::FileExists(dir.Sys() + "none.txt"));
}

TEST(TextFiles, KOI8RTable) {
  // Bytes KOI8-R holds: as the C library converts them.
  iconv_t cd = iconv_open("KOI8-R", "CP1251");
  ASSERT_NE(cd, iconv_t(-1));
  int mapped = 0;
  for (int b = 0x80; b < 0x100; ++b) {
    char in = char(b), out[4] = {};
    char* ip = &in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || op - out != 1) continue;
    ++mapped;
    EXPECT_EQ(K_CP1251ToKOI8R(uint8_t(b)), uint8_t(out[0])) << std::hex << b;
  }
  iconv_close(cd);
  EXPECT_EQ(mapped, 70);
  // The replacements of the others.
  struct {
    uint8_t to;
    const char* from;
  } subst[] = {{0x3F, "\x82\x84\x8B\x91\x92\x93\x94\x9B\xAB\xBB\xA7\xB6"},
               {0x2D, "\x96\x97\xAD"},
               {0x3F, "\x80\x81\x83\x88\x8A\x8C\x8D\x8E\x8F\x90\x98\x9A\x9C\x9D\x9E\x9F\xA1\xA2\xA3\xA4\xA5\xAA\xAF"
                      "\xB2\xB3\xB4\xB9\xBA\xBC\xBD\xBE\xBF"},
               {0x3A, "\x85"}, {0x25, "\x89"}, {0x54, "\x99"}, {0x52, "\xAE"}, {0x2B, "\xB1"}, {0x8A, "\x86"},
               {0xBC, "\x87"}, {0x95, "\x95"}, {0x81, "\xA6"}, {0x83, "\xAC"}, {0xDE, "\xB5"}};
  int n = 0;
  for (auto& s : subst)
    for (const char* p = s.from; *p; ++p, ++n) EXPECT_EQ(K_CP1251ToKOI8R(uint8_t(*p)), s.to) << std::hex << int(uint8_t(*p));
  EXPECT_EQ(n, 58);
  for (int b = 0; b < 0x80; ++b) EXPECT_EQ(K_CP1251ToKOI8R(uint8_t(b)), b);
  // No character becomes one that ends a string or an element of a page.
  for (int b = 0x80; b < 0x100; ++b) {
    const uint8_t k = K_CP1251ToKOI8R(uint8_t(b));
    EXPECT_TRUE(k >= 0x20 && k != '\'' && k != '"' && k != '\\' && k != '<' && k != '>' && k != '`' && k != '&')
        << std::hex << b << " -> " << int(k);
  }
}

TEST(TextFiles, EscapesForKOI8R) {
  // Every byte 0x80..0xFF: KOI8-R pages keep the letters А..я and escape the
  // rest; the escapes name the character's code point.
  for (int b = 0x80; b < 0x100; ++b) {
    const std::string in(1, char(b));
    const std::string js = K_EscapeForEncoding(in, K_tfmKOI8R, false);
    const std::string html = K_EscapeForEncoding(in, K_tfmKOI8R, true);
    if (b >= 0xC0) {
      EXPECT_EQ(js, in);
      EXPECT_EQ(html, in);
      continue;
    }
    const unsigned u = p3::Cp1251ToUnicode(uint8_t(b));
    char want[16];
    std::snprintf(want, sizeof want, "\\u%04X", u);
    EXPECT_EQ(js, want) << std::hex << b;
    EXPECT_EQ(html, "&#" + std::to_string(u) + ";") << std::hex << b;
    for (uint8_t m : {K_tfmANSI, K_tfmUTF8, K_tfmUTF16}) EXPECT_EQ(K_EscapeForEncoding(in, m, false), in);
  }
  struct {
    std::string in, js, html;
  } cases[] = {
      {"it\x92s", "it\\u2019s", "it&#8217;s"},
      // an escaped backslash before the character, and one that escapes it
      {"\\\\\xAB", "\\\\\\u00AB", "\\\\&#171;"},
      {"\\\xAB", "\\u00AB", "\\&#171;"},
      {"\xC0\xA8 \xB9 1", "\xC0\\u0401 \\u2116 1", "\xC0&#1025; &#8470; 1"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(K_EscapeForEncoding(c.in, K_tfmKOI8R, false), c.js) << c.in;
    EXPECT_EQ(K_EscapeForEncoding(c.in, K_tfmKOI8R, true), c.html) << c.in;
    // what is left KOI8-R holds as it is
    for (char ch : K_EscapeForEncoding(c.in, K_tfmKOI8R, false)) EXPECT_TRUE(uint8_t(ch) < 0x80 || uint8_t(ch) >= 0xC0);
  }
}

TEST(DosText, ToWindows1251) {
  struct Case { std::string dos, win; } cases[] = {
      {"\x8F\xE0\xA8\xA2\xA5\xE2, ASCII 123", p3::Ru("Привет, ASCII 123")},
      {"\x80\x9F\xA0\xAF\xE0\xEF\xF0\xF1", p3::Ru("АЯапряЁё")},
      {"\xC9\xCD\xBB\xBA\xB3\xC4\xC5", "+-+||-+"},  // box lines
      {"\xFC\xFF", p3::Ru("№") + "\xA0"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string got;
    N_DosToWinStr(c.dos, got);
    EXPECT_EQ(got, c.win);
    EXPECT_EQ(got.size(), c.dos.size());
  }
}

// Lines read from a file: UTF-8 (with or without its mark) is decoded, a
// lone mark is dropped, anything else stays Windows-1251 byte for byte; a
// character Windows-1251 lacks is named by line and character column.
TEST(TextFiles, Utf8Lines) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string cp = p3::Ru("Мир;Юг");  // Windows-1251 bytes: not UTF-8
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> out;
    bool utf8, mark;
    int32_t line = 0, col = 0;
    char32_t bad = 0;
  } cases[] = {
      {{"a;b", "Мир;€"}, {"a;b", p3::Ru("Мир;€")}, true, false},
      {{mark + "Мир", "x"}, {p3::Ru("Мир"), "x"}, true, true},
      {{mark + "a;b", "c"}, {"a;b", "c"}, false, true},  // ASCII after the mark
      {{"a;b", "c"}, {"a;b", "c"}, false, false},
      {{cp, "x"}, {cp, "x"}, false, false},
      {{mark + cp}, {cp}, false, true},  // a mark on Windows-1251 text: dropped, the rest as it is
      {{"\xC0\x80"}, {"\xC0\x80"}, false, false},            // an overlong form is no UTF-8
      {{"\xED\xA0\x80"}, {"\xED\xA0\x80"}, false, false},    // nor is a surrogate
      {{"Мир", "ab ✓ 中"}, {"Мир", "ab ✓ 中"}, true, false, 2, 4, 0x2713},
      {{mark + "Мир 中"}, {"Мир 中"}, true, true, 1, 5, 0x4E2D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in[0]);
    p3::TStringList l;
    for (const std::string& s : c.in) l.Add(s);
    const TK_LinesDecoding seen = K_CheckUtf8Lines(l);
    const TK_LinesDecoding d = K_DecodeUtf8Lines(l);
    for (const TK_LinesDecoding& r : {seen, d}) {
      EXPECT_EQ(r.Utf8, c.utf8);
      EXPECT_EQ(r.Mark, c.mark);
      EXPECT_EQ(r.BadLine, c.line);
      EXPECT_EQ(r.BadColumn, c.col);
      EXPECT_EQ(uint32_t(r.BadChar), uint32_t(c.bad));
    }
    ASSERT_EQ(l.Count(), int(c.out.size()));
    for (int i = 0; i < l.Count(); ++i) EXPECT_EQ(l[i], c.out[size_t(i)]) << i;
  }
}
