// Searches over strided arrays: string flags, masks and condition lines,
// integers, the binary search over repeated values against upper_bound,
// interval look-ups at the bounds.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/file_environment.h"
#include "base/pointer_sort.h"
#include "base/searches.h"
#include "platform/text.h"

using namespace p3;

namespace {
using KSearches = HeapLeakCheck;
}  // namespace

// Flag 0 compares whole strings ignoring ASCII case, 1 makes case count, 2 accepts a part of the
// string, and 3 combines both. The first match wins: "abc" stops at "ABC" (1) with flag 0 but goes
// on to 2 with flag 1. A mask must cover the whole string, so "ab" finds nothing.
TEST_F(KSearches, StringSearchFlags) {
  TN_SArray s{"xyz", "ABC", "abc", "zABCz", Ru("Москва"), "q"};
  struct Case { std::string text; int32_t flags; int32_t want; };
  const Case cases[] = {
      {"abc", 0, 1},   {"ABC", 0, 1},  {"abc", 1, 2}, {"ABC", 1, 1},  {"bc", 2, 1},
      {"Bc", 2, 1},    {"Bc", 3, -1},  {"BC", 3, 1},  {"none", 0, -1}, {"q", 0, 5},
      {Ru("МОСКВА"), 0, -1},  // Cyrillic letters are not folded
      {Ru("Москва"), 0, 4},   {Ru("оск"), 3, 4},
      // Flag 4: the text is a wildcard mask, case-sensitive, over each string.
      {"?BC", 4, 1},   {"a*", 4, 2},   {"z*", 4, 3}, {"z*z", 4, 3}, {"ab", 4, -1}, {"*", 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(K_IndexOfStringInArray(c.text, s.data(), s.Length(), c.flags, 0), c.want)
        << Cp1251ToUtf8(c.text) << " " << c.flags;
  }
  // Condition lines: the first that the text satisfies.
  K_AInit0();  // the condition tokenizer
  TN_SArray conds{"#X*", "map or atlas", "not old and .legend"};
  // "my atlas" fails the first line and meets the second through "atlas". Lines are tried in
  // order, so an earlier match hides later ones.
  EXPECT_EQ(K_IndexOfConditionForText("my atlas", conds.data(), conds.Length()), 1);
  EXPECT_EQ(K_IndexOfConditionForText("Legend", conds.data(), conds.Length()), 2);
  EXPECT_EQ(K_IndexOfConditionForText("xyz", conds.data(), conds.Length()), 0);  // upper-cased for "#"
  EXPECT_EQ(K_IndexOfConditionForText("old legend", conds.data(), conds.Length()), -1);
  EXPECT_EQ(K_IndexOfConditionForText("map", conds.data(), 0), -1);
  // Strings inside 8-byte records: every other slot.
  EXPECT_EQ(K_IndexOfStringInArray("abc", s.data(), 3, 1, 8), 1);  // slots 0, 2, 4
  // The result counts records, not slots: above, "abc" in slot 2 gave 1. From slot 1 the search
  // sees "ABC", "zABCz" and "q", and none matches with case counting.
  EXPECT_EQ(K_IndexOfStringInArray("abc", s.data() + 1, 3, 1, 8), -1);  // slots 1, 3, 5

  struct RangeCase { std::string text; int32_t start, high, want; };
  // Both limits are inclusive and a high of -1 means up to the end. High 4 stops just before "q"
  // at 5, high 99 is cut to the last element, and start -3 begins at 0. The result is the position
  // in the whole array, not the distance from start.
  for (const RangeCase& c : {RangeCase{"abc", 0, -1, 1}, RangeCase{"abc", 2, -1, 2}, RangeCase{"abc", 3, -1, -1},
                             RangeCase{"q", 0, 4, -1}, RangeCase{"q", 0, 99, 5}, RangeCase{"xyz", -3, 0, 0}}) {
    EXPECT_EQ(K_IndexOfStringInSArray(s, c.text, c.start, c.high), c.want) << c.text << " " << c.start;
  }
  EXPECT_EQ(K_IndexOfStringInSArray(TN_SArray(), "a"), -1);
}

TEST_F(KSearches, IntegerSearch) {
  TN_IArray a{5, 7, 5, 9, 7};
  struct Case { int32_t value, start, high, want; };
  for (const Case& c : {Case{7, 0, -1, 1}, Case{7, 2, -1, 4}, Case{7, 2, 3, -1}, Case{5, 1, -1, 2}, Case{4, 0, -1, -1}}) {
    EXPECT_EQ(K_IndexOfIntegerInIArray(a, c.value, c.start, c.high), c.want) << c.value << " " << c.start;
  }
  EXPECT_EQ(K_IndexOfIntegerInArray(9, a.data(), 5, 0), 3);
  EXPECT_EQ(K_IndexOfIntegerInArray(9, a.data(), 3, 0), -1);
  EXPECT_EQ(K_IndexOfIntegerInArray(7, a.data(), 3, 8), 2);  // elements 0, 2, 4 are 5, 5, 7
  EXPECT_EQ(K_IndexOfIntegerInArray(9, a.data(), 3, 8), -1);
  // The index is relative to the pointer passed in: 9 is element 3 of the array but the second one
  // visited from element 1.
  EXPECT_EQ(K_IndexOfIntegerInArray(9, a.data() + 1, 2, 8), 1);  // elements 1, 3
  EXPECT_EQ(K_GetIArrayFirstPtr(a), a.data());
  TN_IArray empty;
  EXPECT_EQ(K_GetIArrayFirstPtr(empty), nullptr);
}

// The result is the number of elements not greater than the key, which is the place just after any
// repeats: key 2 in 1, 2, 2, 3 gives 3.
TEST_F(KSearches, BinarySearchOverRepeatedValues) {
  const double v[4] = {1, 2, 2, 3};
  // The comparison reads its direction and field offset from the shared object, so both are set
  // here rather than taken over from an earlier test.
  N_CompFuncsObj.Descending = false;
  N_CompFuncsObj.FieldOffset = 0;
  struct Case { double key; int32_t want; };
  for (const Case& c : {Case{2, 3}, Case{0, 0}, Case{5, 4}, Case{1, 1}, Case{1.5, 1}, Case{3, 4}}) {
    EXPECT_EQ(K_BinarySearch(&c.key, v, 4, N_CompFuncsObj.OneDoubleMethod(), 0), c.want) << c.key;
  }
  // Random sorted data with many repeats against upper_bound.
  std::mt19937 rng(5);
  for (int n : {0, 1, 2, 7, 100}) {
    std::vector<double> a(static_cast<size_t>(n));
    for (auto& x : a) x = double(rng() % 10);
    std::sort(a.begin(), a.end());
    // Half steps are exact in binary, so the keys fall precisely on the values 0 to 9, between
    // them and beyond both ends.
    for (double key = -1; key <= 10; key += 0.5) {
      int32_t want = int32_t(std::upper_bound(a.begin(), a.end(), key) - a.begin());
      EXPECT_EQ(K_BinarySearch(&key, a.data(), n, N_CompFuncsObj.OneDoubleMethod(), 8), want);
      // This function takes the index of the last bound, not a count, so an empty array is passed
      // as -1 and gives 0.
      EXPECT_EQ(K_DVIndOfInterval(a.data(), n - 1, 0, key), want);
    }
  }
}

TEST_F(KSearches, IntervalLookupAtTheBounds) {
  const double b[2] = {10, 20};
  struct Case { double x; int32_t want; };
  for (const Case& c : {Case{5, 0}, Case{10, 1}, Case{15, 1}, Case{20, 2}, Case{1e9, 2}, Case{9.999999, 0}}) {
    EXPECT_EQ(K_DVIndOfInterval(b, 1, 8, c.x), c.want) << c.x;
  }
  EXPECT_EQ(K_DVIndOfInterval(b, 0, 8, 15), 1);  // only the first bound
  EXPECT_EQ(K_DVIndOfInterval(b, -1, 8, 15), 0);
  const double strided[4] = {10, -99, 20, -99};
  EXPECT_EQ(K_DVIndOfInterval(strided, 1, 16, 20), 2);
}

// Unlike the look-up above, this one takes a count and stays within the existing intervals: three
// values make intervals 0 and 1, so -5 gives 0, and both 20 and 25 give 1. A single value gives 0.
TEST_F(KSearches, FindDoubleInterval) {
  double v[3] = {0, 10, 20};
  struct Case { double x; int32_t want; };
  for (const Case& c : {Case{10, 1}, Case{-5, 0}, Case{25, 1}, Case{0, 0}, Case{9.99, 0}, Case{19.99, 1}, Case{20, 1}}) {
    EXPECT_EQ(N_FindDoubleInterval(v, 3, 8, c.x), c.want) << c.x;
  }
  EXPECT_EQ(N_FindDoubleInterval(v, 1, 8, 100), 0);
  // strided: every other double of a record array
  double rec[8] = {1, -1, 2, -1, 3, -1, 4, -1};
  EXPECT_EQ(N_FindDoubleInterval(rec, 4, 16, 3.5), 2);
  EXPECT_EQ(N_FindDoubleInterval(rec, 4, 16, 2), 1);
}
