// Packed text: the alphabets, number digits, the packer against its scanning
// reference on random and repetitive texts (both alphabets), round trips and
// damaged packed texts.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/text_encodings.h"
#include "base/text_packer.h"
#include "base/ujs/sample_page.h"
#include "platform/files.h"
#include "platform/text.h"
#include "resource_bound.h"

namespace {
std::string Digit(int k) { return std::string(1, K_GetPackAlphabet()[size_t(k)]); }

int LiteralIndex(char c) { return int(K_GetPackLiterals().find(c)) + 1; }

std::string Pack(std::string_view t) {
  std::string r;
  K_PackText(t, "t", r);
  return r;
}

std::string RandomText(std::mt19937& rng, const std::string& chars, size_t len) {
  std::string s;
  while (s.size() < len) {
    if (s.size() > 4 && rng() % 3 == 0) {  // repeat an earlier piece
      size_t from = rng() % s.size(), n = 1 + rng() % std::min<size_t>(40, s.size() - from);
      s += s.substr(from, n);
    } else {
      s += chars[rng() % chars.size()];
    }
  }
  s.resize(len);
  return s;
}
}  // namespace

TEST(PackAlphabet, Contents) {
  struct {
    bool ext;
    size_t digits, literals;
  } cases[] = {{false, 155, 159}, {true, 218, 222}};
  for (auto& c : cases) {
    K_SelectPackAlphabet(c.ext);
    const std::string& d = K_GetPackAlphabet();
    const std::string& l = K_GetPackLiterals();
    EXPECT_EQ(d.size(), c.digits);
    EXPECT_EQ(l.size(), c.literals);
    for (char bad : std::string("\"$'\\")) EXPECT_EQ(d.find(bad), std::string::npos);
    EXPECT_EQ(d.find('\x98'), std::string::npos);
    EXPECT_EQ(l.find('\x98'), std::string::npos);
    EXPECT_EQ(d[0], ' ');
    EXPECT_EQ(l.substr(0, 3), " \"!");
    for (size_t i = 1; i < d.size(); ++i) EXPECT_LT(uint8_t(d[i - 1]), uint8_t(d[i]));  // byte order, distinct
    for (size_t i = 4; i < l.size(); ++i) EXPECT_LT(uint8_t(l[i - 1]), uint8_t(l[i]));
    EXPECT_EQ(uint8_t(d.back()), 0xFF);
    EXPECT_EQ(d.find('~') + 1, d.find(c.ext ? '\x80' : '\xC0'));
  }
  K_SelectPackAlphabet(true);
  // The script form reads back as the literals: a backslash escapes the next character.
  const std::string js = K_GetPackLiteralsJS();
  std::string back;
  for (size_t i = 0; i < js.size(); ++i) {
    if (js[i] == '\\') {
      ASSERT_LT(i + 1, js.size());
      ASSERT_TRUE(js[i + 1] == '\\' || js[i + 1] == '\'');
      ++i;
    } else {
      ASSERT_NE(js[i], '\'');
    }
    back += js[i];
  }
  EXPECT_EQ(back, K_GetPackLiterals());
}

TEST(PackText, PinnedForms) {
  K_SelectPackAlphabet(false);
  EXPECT_EQ(Pack(""), " ");
  const int a = LiteralIndex('a');
  ASSERT_EQ(a, 66);
  // aa: the second a cannot copy the first (it ends right before it).
  EXPECT_EQ(Pack("aa"), Digit(2) + Digit(0) + Digit(a) + Digit(0) + Digit(a));
  // aaa: the third copies one character from position 1; the text ends
  // inside that repeat and the count is the full 1.
  EXPECT_EQ(Pack("aaa"), Digit(3) + Digit(0) + Digit(a) + Digit(0) + Digit(a) + Digit(1) + Digit(1));
  // 77 is "digit 0, more follow" and "digit 1".
  std::string t(77, 'a');
  EXPECT_EQ(Pack(t).substr(0, 2), Digit(77) + Digit(1));
  // abcXabc: "abc" copied from position 1.
  const int b = LiteralIndex('b'), c = LiteralIndex('c'), x = LiteralIndex('X');
  EXPECT_EQ(Pack("abcXabcY").substr(0, 1 + 4 * 2 + 2),
            Digit(8) + Digit(0) + Digit(a) + Digit(0) + Digit(b) + Digit(0) + Digit(c) + Digit(0) + Digit(x) +
                Digit(1) + Digit(3));
}

TEST(PackText, InvalidCharacter) {
  K_SelectPackAlphabet(false);
  std::string r;
  try {
    K_PackText("ab\x93", "file x.htm", r);
    FAIL() << "no error";
  } catch (const TK_PackJSTextError& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid char in packed text -> \"\x93\" code $93 position 3 file x.htm");
  }
  EXPECT_THROW(K_PackText("line\r\nbreak", "", r), TK_PackJSTextError);
  K_SelectPackAlphabet(true);
  K_PackText("ab\x93", "", r);
  EXPECT_EQ(K_UnpackText(r), "ab\x93");
}

// The packer, the automaton packer and the rescanning packer give the same
// bytes, and the result unpacks to the text.
void ExpectSamePacking(const std::string& t, const std::string& what) {
  std::string fast, automaton, scan;
  K_PackText(t, "r", fast);
  K_PackTextByAutomaton(t, "r", automaton);
  ASSERT_EQ(fast, automaton) << what;
  if (t.size() <= 20000) {
    K_PackTextByScan(t, "r", scan);
    ASSERT_EQ(fast, scan) << what;
  }
  ASSERT_EQ(K_UnpackText(fast), t) << what;
}

TEST(PackText, PackersAgreeOnRandomTexts) {
  std::mt19937 rng(12345);
  for (bool ext : {false, true}) {
    K_SelectPackAlphabet(ext);
    const std::string lit = K_GetPackLiterals();
    const std::string alphabets[] = {"ab", "abc", "a", lit, lit.substr(0, 20), "xyz \"'\\", "abcd"};
    for (int i = 0; i < 600; ++i) {
      const std::string& chars = alphabets[size_t(i) % std::size(alphabets)];
      size_t len = i < 50 ? size_t(i) : size_t(rng() % (i < 500 ? 300 : 5000));
      ASSERT_NO_FATAL_FAILURE(ExpectSamePacking(RandomText(rng, chars, len), "case " + std::to_string(i)));
    }
    // Plain random texts of two to four letters (no copied pieces).
    for (int i = 0; i < 150; ++i) {
      std::string t(size_t(rng() % 1500), ' ');
      const uint32_t k = 2 + uint32_t(i % 3);
      for (char& c : t) c = char('a' + rng() % k);
      ASSERT_NO_FATAL_FAILURE(ExpectSamePacking(t, "plain " + std::to_string(i)));
    }
    // Texts that end inside a repeat, long runs, periods, and a run at the
    // end of unique text.
    std::string fib = "a", prev = "b";
    while (fib.size() < 3000) {
      std::string next = fib + prev;
      prev = fib;
      fib = next;
    }
    for (std::string t : {std::string("abcabc"), std::string("abcXabcab"), std::string(1000, 'q'),
                          std::string("xy") + std::string(300, 'z'), std::string("abababababab"), fib,
                          std::string("abcdefgh") + std::string(100, 'a') + "abcdefg",
                          std::string("ab"), std::string("aab"), std::string("aaab")}) {
      ASSERT_NO_FATAL_FAILURE(ExpectSamePacking(t, t.substr(0, 40)));
    }
  }
}

// Pages as the site builder packs them, and a text past the size above
// which the kept working region is offered back to the kernel after the call
// (the next calls write over it again).
TEST(PackText, PackersAgreeOnPages) {
  K_SelectPackAlphabet(true);
  for (size_t size : {size_t(1) << 16, size_t(1600000)}) {
    const std::string page = K_EscapeJSString(P3SamplePage(size), true, false, false);
    ASSERT_NO_FATAL_FAILURE(ExpectSamePacking(page, "page " + std::to_string(size)));
  }
  // Twice in a row: the kept region serves the next text, also after the
  // large one above and after it was given back.
  const std::string a = K_EscapeJSString(P3SamplePage(100000), true, false, false);
  std::string first, again, reference;
  K_PackText(a, "", first);
  K_PackTextByAutomaton(a, "", reference);
  EXPECT_EQ(first, reference);
  K_PackText(a.substr(0, 50000), "", again);
  K_PackText(a, "", again);
  EXPECT_EQ(first, again);
  K_ReleasePackMemory();
  K_PackText(a, "", again);
  EXPECT_EQ(first, again);
}

TEST(PackText, DamagedPackedTexts) {
  K_SelectPackAlphabet(false);
  const std::string good = Pack("abcabcabc");
  ASSERT_EQ(K_UnpackText(good), "abcabcabc");
  std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"truncated", good.substr(0, good.size() - 1)},
      {"extra characters", good + Digit(0)},
      {"not a digit", "$"},
      {"literal 0", Digit(1) + Digit(0) + Digit(0)},
      {"literal too large", Digit(1) + Digit(0) + Digit(77 + 10) + Digit(2)},  // 10 + 2 * 77 = 164
      {"copy before text", Digit(2) + Digit(0) + Digit(66) + Digit(2) + Digit(1)},
      {"copy beyond length", Digit(2) + Digit(0) + Digit(66) + Digit(1) + Digit(2)},
      {"copy of 0", Digit(2) + Digit(0) + Digit(66) + Digit(1) + Digit(0)},
      {"endless number", std::string(20, Digit(80)[0])},
  };
  for (auto& c : cases) EXPECT_THROW(K_UnpackText(c.second), TK_PackJSTextError) << c.first;
}

// A few digits state any length; unpacking once reserved from it. The
// stated length is held to the caller's cap (or the default) before anything
// is allocated, and the text grows only by what the steps produce.
TEST(PackText, UnpackingIsCappedByTheStatedLength) {
  K_SelectPackAlphabet(false);
  const std::string good = Pack("abcabcabc");
  EXPECT_EQ(K_UnpackText(good, 9), "abcabcabc");
  EXPECT_THROW(K_UnpackText(good, 8), TK_PackJSTextError);
  EXPECT_THROW(K_UnpackText(good, -1), TK_PackJSTextError);
  const int base = int(K_GetPackAlphabet().size() / 2);
  // Length 1 + (base - 1) * (base + base^2 + ... + base^7), far past the
  // default cap, then one literal step.
  std::string huge = Digit(1 + base);
  for (int k = 0; k < 6; ++k) huge += Digit(2 * base - 1);
  huge += Digit(base - 1) + Digit(0) + Digit(1);
  p3test::ResourceBound rb;
  try {
    K_UnpackText(huge);
    ADD_FAILURE();
  } catch (const TK_PackJSTextError& e) {
    EXPECT_NE(std::string(e.what()).find("at most 134217728"), std::string::npos) << e.what();
  }
  // Under a cap large enough the same text is merely damaged (its steps end
  // long before its length): still no reservation of the stated length.
  EXPECT_THROW(K_UnpackText(huge, INT64_MAX), TK_PackJSTextError);
  EXPECT_WITHIN_BOUNDS(rb);
}
