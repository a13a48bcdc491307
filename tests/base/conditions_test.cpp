// Name conditions with and/or/not, wildcard masks (backtracking, file-name
// mode) against a brute-force matcher, flags from names, combinations and
// set selection.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/conditions.h"
#include "base/file_environment.h"
#include "platform/clipboard.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace {
class Conditions : public ::testing::Test {
protected:
  // Runs before each test of this fixture, so the condition checks start with K_AInit0 already
  // done.
  void SetUp() override { K_AInit0(); }
};

// Reference matcher: plain recursion over the definition of the wildcards.
bool MaskRef(std::string_view t, std::string_view m) {
  // An empty mask matches only empty text, which also ends the recursion.
  if (m.empty()) return t.empty();
  // A star either stands for nothing and is dropped, or takes one character and stays in the mask.
  // For "ab" and "*b" it takes the 'a', then is dropped, and 'b' matches 'b'. The branching grows
  // quickly, so this suits only short input.
  if (m[0] == '*') return MaskRef(t, m.substr(1)) || (!t.empty() && MaskRef(t.substr(1), m));
  if (t.empty()) return false;
  return (m[0] == '?' || m[0] == t[0]) && MaskRef(t.substr(1), m.substr(1));
}
}  // namespace

TEST_F(Conditions, ConditionCases) {
  // A plain word is searched for anywhere in the text, ignoring Latin case. A leading '#' makes
  // the rest a mask for the whole upper-cased text, and a leading '.' asks for the whole text to
  // be equal apart from Latin case. Quotes keep commas and spaces inside one word; outside them
  // both separate words.
  struct Case {
    std::string text, cond;
    bool expected;
  } cases[] = {
      {"xABCx", "not abc", false},
      {"xdefx", "abc or def", true},
      {"apple", "#A*", true},
      {"apple", "#a*", false},  // the text is upper-cased, the mask is not
      {"APPLE", ".Apple", true},
      {"apple", ".app", false},
      {"xxcxx", "a and b or c", true},
      {"xxcxx", "a b c", true},  // no operator: or
      {"ab", "a and b", true},
      {"a", "a and b", false},
      {"a", "a AND NOT b", true},
      {"a", "NOT a", false},
      {"a", "not not a", true},
      {"a", "", false},
      {"a,b", "\"a,b\"", true},
      {"x y", "\"x y\"", true},
      {"x y", "x,y", true},
      {"xay", "a and (", false},
      {"or", "or", true},  // an operator before any operand is a word
      {"b", "a or and", false},
      {"file.txt", "#*.TXT", true},
      {p3::Ru("файл"), p3::Ru("ФАЙЛ"), false},  // only Latin letters are folded
      {p3::Ru("файл"), p3::Ru(".ФАЙЛ"), false},
      {p3::Ru("ФАЙЛ"), p3::Ru("АЙ"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(K_CheckTextByCondition(c.text, c.cond), c.expected) << c.text << " / " << c.cond;
}

TEST(MatchMask, Cases) {
  // In file mode "*.*" also accepts a name without a dot, and "*." accepts only names without one.
  // In "abcbxd" with "a*b?d" the first 'b' leads to "bcb", which fails at 'd', so the star has to
  // stretch to the second 'b', where "bxd" fits.
  struct Case {
    const char* text;
    const char* mask;
    bool fileMode;
    bool expected;
  } cases[] = {
      {"readme", "*.*", true, true},
      {"readme", "*.*", false, false},
      {"abc", "a?c", false, true},
      {"abcd", "a?c", false, false},
      {"", "*", false, true},
      {"anything", "*", false, true},
      {"", "?", false, false},
      {"a.txt.txt", "*.txt", false, true},
      {"a.txt.b.txt", "*.txt", false, true},  // backtracking
      {"aab", "*?b", false, true},
      {"abcbxd", "a*b?d", false, true},
      {"abcbd", "a*b?d", false, false},
      {"ABC", "abc", false, false},  // case-sensitive
      {"a.b", "*.", true, false},
      {"noext", "*.", true, true},
      {"x", "x*", false, true},
      {"mississippi", "m*iss*ppi", false, true},
      {"mississippi", "m*iss*ppx", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(K_MatchMask(c.text, c.mask, c.fileMode), c.expected) << c.text << " / " << c.mask;

  // The fixed seed makes a failure repeatable. Two letters and short lengths, from 0 to 7 for text
  // and 0 to 5 for masks, make real matches and empty inputs frequent.
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string t, m;
    int tl = int(rng() % 8), ml = int(rng() % 6);
    for (int k = 0; k < tl; ++k) t += "ab"[rng() % 2];
    for (int k = 0; k < ml; ++k) m += "ab*?"[rng() % 4];
    ASSERT_EQ(K_MatchMask(t, m, false), MaskRef(t, m)) << t << " / " << m;
  }
}

TEST(SetFromNames, Cases) {
  const char* all = "K_sbmSkipFileLoad,K_sbmSkipFileSave,K_sbmSaveSPLSrc,K_sbmRecompileSPLSrc";
  // Each name sets the bit of its index in the full list, whatever its case or its order in the
  // request: index 2 gives 4 and index 0 gives 1, together 5. Unknown names are skipped.
  EXPECT_EQ(K_SetFromNames("K_sbmSaveSPLSrc, k_sbmskipfileload", all), 5u);
  EXPECT_EQ(K_SetFromNames("Unknown K_sbmRecompileSPLSrc", all), 8u);
  EXPECT_EQ(K_SetFromNames("", all), 0u);
  std::string many;
  for (int i = 0; i < 34; ++i) many += "n" + std::to_string(i) + ",";
  EXPECT_EQ(K_SetFromNames("n33", many), 2u);  // index 33 gives bit 1
}

TEST(Combinations, CountAndBuild) {
  // 1166803110 still fits a signed 32-bit integer. For 34 over 17 the count is 2333606220, which
  // does not, so that call throws instead of wrapping. A k outside 0 to n gives 0.
  struct {
    int32_t n, k, count;
  } counts[] = {{5, 2, 10}, {5, 0, 1}, {5, 5, 1}, {33, 16, 1166803110}, {10, 3, 120}, {4, 5, 0}, {4, -1, 0}};
  for (auto& c : counts) EXPECT_EQ(K_CombinationsCount(c.n, c.k), c.count) << c.n << " " << c.k;
  EXPECT_THROW(K_CombinationsCount(34, 17), p3::ERangeError);

  uint8_t rows[6] = {};
  // Element e is bit e of its row, so {0,3} is 0x09 and {1,2} is 0x06. The order follows the
  // element lists, not the byte values, which is why 0x09 comes first.
  EXPECT_EQ(K_BuildCombinations(rows, 1, 4, 2), 6);
  EXPECT_EQ(std::vector<uint8_t>(rows, rows + 6), (std::vector<uint8_t>{0x03, 0x05, 0x09, 0x06, 0x0A, 0x0C}));

  // Every row has K bits, rows are distinct and in lexicographic order, for
  // several sizes; the count agrees.
  for (int n = 1; n <= 12; ++n)
    for (int k = 1; k <= n; ++k) {
      // Rows are padded to whole bytes: 8 elements take one byte, 9 take two.
      const int32_t rb = (n + 7) / 8, cnt = K_CombinationsCount(n, k);
      // One byte more than the rows need, so a write past the last row changes the guard.
      std::vector<uint8_t> d(size_t(cnt * rb + 1), 0);
      d.back() = 0xEE;  // guard
      ASSERT_EQ(K_BuildCombinations(d.data(), rb, n, k), cnt);
      EXPECT_EQ(d.back(), 0xEE);
      std::vector<std::vector<int>> prev;
      for (int r = 0; r < cnt; ++r) {
        std::vector<int> els;
        // Reading the bits from the lowest up gives an ascending element list, which the
        // comparison of neighbouring rows relies on.
        for (int e = 0; e < n; ++e)
          if (d[size_t(r * rb + e / 8)] >> (e % 8) & 1) els.push_back(e);
        ASSERT_EQ(int(els.size()), k);
        if (!prev.empty()) {
          // Strictly rising rows cannot repeat, so cnt rows of k elements must cover every
          // combination.
          ASSERT_LT(prev.back(), els);
        }
        prev.push_back(els);
      }
    }
  uint8_t small[4] = {};
  // Nine elements do not fit a one-byte row, so the call has to refuse before writing.
  EXPECT_THROW(K_BuildCombinations(small, 1, 9, 2), p3::ERangeError);
  // No rows are built for k = 0, although K_CombinationsCount gives 1 for it.
  EXPECT_EQ(K_BuildCombinations(small, 1, 4, 0), 0);
}

TEST(Combinations, SelectSets) {
  // Sets over 10 elements, 2 bytes each.
  auto set = [](std::initializer_list<int> els) {
    std::vector<uint8_t> s(2, 0);
    // Element 9 goes to byte 1, bit 1, so the sets using it test that the second byte is read too.
    for (int e : els) s[size_t(e / 8)] |= uint8_t(1 << (e % 8));
    return s;
  };
  std::vector<std::vector<uint8_t>> sets = {set({0, 1}), set({1, 9}), set({2, 3}), set({0, 9}), set({})};
  std::vector<uint8_t> packed;
  for (auto& s : sets) packed.insert(packed.end(), s.begin(), s.end());

  // The first set is tested against the second: the result is false only if the first holds every
  // element of the second.
  EXPECT_TRUE(K_SetNotContains(set({1}).data(), set({1, 9}).data(), 10));
  EXPECT_FALSE(K_SetNotContains(set({1, 9}).data(), set({9}).data(), 10));
  EXPECT_TRUE(K_SetDisjoint(set({1}).data(), set({9}).data(), 10));
  EXPECT_FALSE(K_SetDisjoint(set({1, 9}).data(), set({9}).data(), 10));

  // A set is selected only if the test holds against each condition. Adding {0} to {9} therefore
  // drops set 0, which is {0,1}, and with no conditions every set passes.
  struct {
    std::vector<std::vector<uint8_t>> conds;
    TK_SetTestFunc test;
    std::vector<int32_t> expected;
  } cases[] = {
      {{set({9})}, K_SetDisjoint, {0, 2, 4}},
      {{set({9}), set({0})}, K_SetDisjoint, {2, 4}},
      {{set({9})}, K_SetNotContains, {0, 2, 4}},
      {{}, K_SetDisjoint, {0, 1, 2, 3, 4}},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> cp;
    for (auto& s : c.conds) cp.insert(cp.end(), s.begin(), s.end());
    std::vector<int32_t> out(sets.size(), -1);
    int32_t n = K_SelectSetsByCondition(out.data(), packed.data(), 2, int32_t(sets.size()), cp.data(), 2,
                                        int32_t(c.conds.size()), 10, c.test);
    // Cutting to the returned count lets one comparison check both the number of indexes and their
    // order.
    out.resize(size_t(n));
    EXPECT_EQ(out, c.expected);
  }
}
