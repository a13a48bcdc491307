// Growth rule, integer stacks, integer searches and the merge of sorted
// integer sets on the shared array types.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "base/capacity.h"
#include "base/array_helpers.h"

using namespace p3;

namespace {
using NArrays = HeapLeakCheck;

TN_IArray Ints(std::initializer_list<int32_t> l) { return TN_IArray(l); }
// Reads through raw pointers without a range check, so n must not exceed the array's length.
std::vector<int32_t> Head(const TN_IArray& a, int32_t n) { return std::vector<int32_t>(a.data(), a.data() + n); }
}  // namespace

TEST(NNewLength, GrowthTable) {
  // From 16 up the result is need plus half of it, rounded down: 17 gives 17 + 8 = 25. The smaller
  // needs here give a flat 20. A larger min wins: 10 with min 50 gives 50, while 100 with min 120
  // still gives 150.
  struct Case { int32_t need, min, expected; } cases[] = {
      {0, 0, 20},   {15, 0, 20},   {16, 0, 24},   {100, 0, 150}, {10, 50, 50}, {-5, 0, 20},
      {17, 0, 25},  {100, 200, 200}, {100, 120, 150}, {1000000, 0, 1500000},
      {INT32_MAX, 0, INT32_MAX},  // saturates instead of wrapping negative
  };
  for (const Case& c : cases)
    EXPECT_EQ(N_NewLength(c.need, c.min), c.expected) << c.need << "," << c.min;
}

TEST(KNewCapacity, GrowthTable) {
  // A request above cap adds 4 up to 8, 16 up to 64 and a quarter beyond: 8 gives 12, 9 gives 25,
  // 100 gives 125. A request that fits returns false and leaves cap alone; -1 returns true
  // although cap stays 7.
  struct Case { int32_t req, cap; bool res; int32_t capAfter; } cases[] = {
      {9, 0, true, 25}, {8, 0, true, 12}, {65, 0, true, 81}, {5, 12, false, 12},
      {-1, 7, true, 7}, {64, 10, true, 80}, {1, 0, true, 5},   {12, 12, false, 12},
      {100, 99, true, 125},
  };
  for (const Case& c : cases) {
    // The capacity is passed by reference and changed in place, so each case works on a copy.
    int32_t cap = c.cap;
    EXPECT_EQ(K_NewCapacity(c.req, cap), c.res) << c.req;
    EXPECT_EQ(cap, c.capAfter) << c.req;
  }
}

TEST_F(NArrays, PushAndPopAreAStack) {
  TN_IArray a;
  // An empty stack answers -1 and keeps its length. A stored -1 would look the same, so callers
  // that push it must check the length.
  EXPECT_EQ(N_PopInt(a), -1);
  EXPECT_EQ(a.Length(), 0);
  for (int32_t v : {7, -3, 0, 42}) N_PushInt(a, v);
  EXPECT_EQ(a.Length(), 4);  // exactly one per push
  EXPECT_EQ(N_PopInt(a), 42);
  EXPECT_EQ(N_PopInt(a), 0);
  EXPECT_EQ(a.Length(), 2);
  N_PushInt(a, 5);
  // Two pops left 7 and -3, and the new value takes the place right after them.
  EXPECT_EQ(Head(a, a.Length()), (std::vector<int32_t>{7, -3, 5}));
  EXPECT_EQ(N_PopInt(a), 5);
  EXPECT_EQ(N_PopInt(a), -3);
  EXPECT_EQ(N_PopInt(a), 7);
  EXPECT_EQ(N_PopInt(a), -1);
  EXPECT_TRUE(a.empty());
}

TEST_F(NArrays, IndexOfIntInRanges) {
  TN_IArray a = Ints({4, 8, 15, 16, 23, 42, 8});
  // Both ends are inclusive, and a last of -1 means the end of the array. Searching 8 from index 2
  // finds the second one at 6, but a range of 2..5 stops just short of it.
  struct Case { int32_t v, first, last, expected; } cases[] = {
      {8, 0, -1, 1},  {8, 2, -1, 6},  {8, 2, 5, -1}, {42, 0, -1, 5}, {4, 1, -1, -1},
      {99, 0, -1, -1}, {15, 3, 2, -1},  // empty range
      {23, 4, 4, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(N_IndexOfIntInIArray(c.v, a, c.first, c.last), c.expected) << c.v << " " << c.first << ".." << c.last;
    // The buffer form knows no length, so -1 is turned into the real last index, 6, before the
    // call.
    int32_t last = c.last == -1 ? a.High() : c.last;
    EXPECT_EQ(N_IndexOfIntInBuffer(c.v, a.data(), c.first, last), c.expected);
  }
  TN_IArray empty;
  // Index 0 does not exist here, yet the default range over an empty array is an empty search and
  // raises nothing.
  EXPECT_EQ(N_IndexOfIntInIArray(1, empty, 0, -1), -1);
  // A range reaching outside the array is the caller's error.
  EXPECT_THROW(N_IndexOfIntInIArray(1, a, 0, 7), ERangeError);
  // Only last has a special -1; as first it is out of range.
  EXPECT_THROW(N_IndexOfIntInIArray(1, a, -1, 3), ERangeError);
}

TEST_F(NArrays, MergeSortedIntsCases) {
  // Both inputs are ascending without repeats. A union keeps one copy of a shared value, xor drops
  // it from both: {1, 3, 5} with {3, 4} gives {1, 4, 5}.
  struct Case {
    const char* name;
    std::vector<int32_t> old, add;
    bool xorMode;
    std::vector<int32_t> expected;
  } cases[] = {
      {"union", {1, 3, 5}, {3, 4}, false, {1, 3, 4, 5}},
      {"xor", {1, 3, 5}, {3, 4}, true, {1, 4, 5}},
      {"into empty", {}, {2, 9}, false, {2, 9}},
      {"all before", {5, 6}, {1, 2}, false, {1, 2, 5, 6}},
      {"all after", {1, 2}, {5, 6}, true, {1, 2, 5, 6}},
      {"xor cancels all", {1, 2, 3}, {1, 2, 3}, true, {}},
      {"union of equal sets", {1, 2, 3}, {1, 2, 3}, false, {1, 2, 3}},
      {"negatives", {-5, 0, 7}, {-6, -5, 8}, true, {-6, 0, 7, 8}},
  };
  for (const Case& c : cases) {
    TN_IArray a;
    a.SetLength(int64_t(c.old.size()) + 2);  // spare elements past the count
    std::copy(c.old.begin(), c.old.end(), a.data());
    // Goes in as the number of old values and comes back as the number of merged ones; the array's
    // length is a separate matter.
    int32_t count = int32_t(c.old.size());
    N_MergeSortedInts(a, count, c.add.data(), int32_t(c.add.size()), c.xorMode);
    EXPECT_EQ(count, int32_t(c.expected.size())) << c.name;
    EXPECT_EQ(Head(a, count), c.expected) << c.name;
    // Room for both inputs is kept even when the result is shorter: "xor cancels all" ends with
    // count 0 and a length of at least 6.
    EXPECT_GE(a.Length(), int32_t(c.old.size() + c.add.size())) << c.name;
  }
}

TEST_F(NArrays, MergeGrowsByNewLengthAndKeepsStaleTail) {
  TN_IArray a = Ints({10, 20, 30});
  int32_t count = 3;
  int32_t add[] = {15, 25};
  N_MergeSortedInts(a, count, add, 2, false);
  // Three old and two new values need 5 elements, which the growth rule rounds up.
  EXPECT_EQ(a.Length(), N_NewLength(5, 0));  // 20
  EXPECT_EQ(count, 5);
  EXPECT_EQ(Head(a, 5), (std::vector<int32_t>{10, 15, 20, 25, 30}));

  // The length is never reduced; elements past the count keep old values.
  int32_t drop[] = {10, 15, 20};
  // The values 10, 15 and 20 are in both sets and cancel, leaving 25 and 30. The merge needs at
  // most 5 + 3 = 8 elements, so the 20 present suffice.
  N_MergeSortedInts(a, count, drop, 3, true);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Head(a, 2), (std::vector<int32_t>{25, 30}));
  EXPECT_EQ(a.Length(), 20);
  EXPECT_EQ(a[2], 20);

  // Nothing to merge: nothing changes.
  N_MergeSortedInts(a, count, nullptr, 0, false);
  // A null pointer is accepted when the number of new values is zero.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(a.Length(), 20);

  // A count beyond the array is the caller's error.
  int32_t bad = 21;
  EXPECT_THROW(N_MergeSortedInts(a, bad, add, 2, false), ERangeError);
}

TEST_F(NArrays, MergeWithNewValuesInsideTheSameArray) {
  // The new values sit past the count in the array itself; the array must be
  // lengthened while they are still being read.
  TN_IArray a = Ints({1, 5, 9, 2, 5, 7});
  int32_t count = 3;
  // The 5 stands in both halves and is kept once, so six inputs give five values.
  N_MergeSortedInts(a, count, a.data() + 3, 3, false);
  EXPECT_EQ(Head(a, count), (std::vector<int32_t>{1, 2, 5, 7, 9}));
}

TEST_F(NArrays, MergeMatchesSetOperationsOnRandomInput) {
  // A fixed seed gives the same 200 rounds on each run, so a reported round can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    std::set<int32_t> s1, s2;
    // Sizes reach 29 while 60 different values can be drawn, so the loops that fill the sets can
    // finish. The remainder is made signed before 30 is taken off, giving -30..29 without unsigned
    // wrap.
    int n1 = int(rng() % 30), n2 = int(rng() % 30);
    while (int(s1.size()) < n1) s1.insert(int32_t(rng() % 60) - 30);
    while (int(s2.size()) < n2) s2.insert(int32_t(rng() % 60) - 30);
    std::vector<int32_t> v2(s2.begin(), s2.end());
    for (bool x : {false, true}) {
      // The merge overwrites its array, so union and xor each start from a fresh copy of s1.
      TN_IArray a;
      a.SetLength(int64_t(s1.size()));
      std::copy(s1.begin(), s1.end(), a.data());
      int32_t count = int32_t(s1.size());
      N_MergeSortedInts(a, count, v2.data(), int32_t(v2.size()), x);
      std::vector<int32_t> expected;
      if (x)
        std::set_symmetric_difference(s1.begin(), s1.end(), s2.begin(), s2.end(), std::back_inserter(expected));
      else
        std::set_union(s1.begin(), s1.end(), s2.begin(), s2.end(), std::back_inserter(expected));
      ASSERT_EQ(Head(a, count), expected) << "round " << round << " xor " << x;
    }
  }
}
