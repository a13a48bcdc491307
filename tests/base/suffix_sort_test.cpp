// The suffix sort against a plain comparison sort of the suffixes: short
// random texts over small and full byte alphabets, runs, periodic and
// Fibonacci texts (deep recursion), descending and high bytes (unsigned
// order), and a larger page checked by its neighbours' order.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/suffix_sort.h"
#include "base/ujs/sample_page.h"

namespace {
std::vector<int32_t> Sorted(std::string_view t) {
  std::vector<int32_t> sa(t.size()), work(K_SuffixSortWork(t.size()));
  K_SuffixSort(t, sa.data(), work.data());
  return sa;
}

// The reference: suffixes compared as unsigned bytes, a prefix first.
std::vector<int32_t> ByComparison(std::string_view t) {
  std::vector<int32_t> sa(t.size());
  std::iota(sa.begin(), sa.end(), 0);
  std::sort(sa.begin(), sa.end(), [t](int32_t a, int32_t b) { return t.substr(size_t(a)) < t.substr(size_t(b)); });
  return sa;
}

std::string Fibonacci(size_t len) {
  std::string f = "a", g = "b";
  while (f.size() < len) {
    std::string h = f + g;
    g = std::move(f);
    f = std::move(h);
  }
  f.resize(len);
  return f;
}
}  // namespace

TEST(SuffixSort, AgreesWithComparisonSort) {
  std::mt19937 rng(81);
  auto random = [&](size_t len, int letters, int from) {
    std::string s;
    for (size_t i = 0; i < len; ++i) s += char(from + int(rng() % uint32_t(letters)));
    return s;
  };
  struct Case {
    const char* what;
    std::string text;
  };
  std::vector<Case> cases = {
      {"empty", ""},
      {"one", "x"},
      {"two equal", "aa"},
      {"two rising", "ab"},
      {"two falling", "ba"},
      {"classic", "mmiissiissiippii"},
      {"banana", "banana"},
      {"run", std::string(3000, 'a')},
      {"run with a dip", std::string(1500, 'b') + "a" + std::string(1500, 'b')},
      {"period 2", [] {
         std::string s;
         for (int i = 0; i < 1500; ++i) s += "ab";
         return s;
       }()},
      {"period 7", [] {
         std::string s;
         while (s.size() < 4000) s += "abcabda";
         return s;
       }()},
      {"fibonacci", Fibonacci(4000)},
      {"descending bytes", [] {
         std::string s;
         for (int i = 0; i < 2000; ++i) s += char(255 - i % 256);
         return s;
       }()},
      {"high and zero bytes", std::string("\xff\x00\x80\x7f\xff\x00\x80", 7) + std::string(5, '\0') + "\xfe\xfe"},
      {"page", P3SamplePage(20000)},
  };
  for (int k = 0; k < 400; ++k) {
    const int letters = k % 4 == 3 ? 256 : 1 + k % 4;
    cases.push_back({"random", random(size_t(rng() % 300), letters, letters == 256 ? 0 : 'a')});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(Sorted(c.text), ByComparison(c.text)) << c.what << ", " << c.text.size() << " characters";
  }
}

// A page of a few hundred kilobytes: each suffix below its successor in the
// array, and every start present once.
TEST(SuffixSort, LargePageIsInOrder) {
  const std::string t = P3SamplePage(size_t(300) << 10, 7);
  const std::vector<int32_t> sa = Sorted(t);
  ASSERT_EQ(sa.size(), t.size());
  std::vector<bool> seen(t.size());
  const std::string_view v(t);
  for (size_t i = 0; i < sa.size(); ++i) {
    ASSERT_GE(sa[i], 0);
    ASSERT_LT(size_t(sa[i]), t.size());
    ASSERT_FALSE(seen[size_t(sa[i])]) << sa[i];
    seen[size_t(sa[i])] = true;
    if (i > 0) {
      ASSERT_LT(v.substr(size_t(sa[i - 1])), v.substr(size_t(sa[i]))) << "at " << i;
    }
  }
}
