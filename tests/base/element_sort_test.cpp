// Element and pointer sorts with their order of equal keys, and the ready
// compare functions.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "base/element_sort.h"

using namespace p3;

namespace {
using NSort = HeapLeakCheck;

// A 16-byte record: an id and a double key at offset 8.
struct Rec {
  int32_t Id;
  int32_t Pad;
  double Key;
};

std::vector<int32_t> Ids(const Rec* r, int n) {
  std::vector<int32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(r[i].Id);
  return v;
}

// Reference order: equal keys leave in the reverse of their input order.
std::vector<int32_t> ReferenceOrder(const std::vector<double>& keys, bool desc) {
  std::vector<int32_t> idx(keys.size());
  std::iota(idx.begin(), idx.end(), 0);
  std::reverse(idx.begin(), idx.end());
  std::stable_sort(idx.begin(), idx.end(), [&](int32_t a, int32_t b) {
    return desc ? keys[size_t(a)] > keys[size_t(b)] : keys[size_t(a)] < keys[size_t(b)];
  });
  return idx;
}

int32_t CompareFirstInt(int32_t AParam, const void* a, const void* b) {
  int32_t x, y;
  std::memcpy(&x, static_cast<const uint8_t*>(a) + AParam, 4);
  std::memcpy(&y, static_cast<const uint8_t*>(b) + AParam, 4);
  return x < y ? -1 : x > y;
}
}  // namespace

TEST_F(NSort, EqualKeysLeaveInReverseOrder) {
  // Keys 2, 1, 2, 1 at positions 0..3.
  HArray<Rec> recs{{0, 0, 2}, {1, 0, 1}, {2, 0, 2}, {3, 0, 1}};
  struct Case { int32_t param; std::vector<int32_t> want; };
  for (const Case& c : {Case{8, {3, 1, 2, 0}}, Case{N_SortDescending + 8, {2, 0, 3, 1}}}) {
    TN_IArray inds;
    N_GetSortedElemInds(recs.data(), 4, sizeof(Rec), c.param, N_CompareDoubles, inds);
    EXPECT_EQ(std::vector<int32_t>(inds.begin(), inds.end()), c.want) << c.param;

    TN_PArray ptrs;
    N_GetSortedElemPtrs(recs.data(), 4, sizeof(Rec), c.param, N_CompareDoubles, ptrs);
    ASSERT_EQ(ptrs.Length(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<Rec*>(ptrs[i].get())->Id, c.want[size_t(i)]);
    // the buffer itself is untouched by the pointer sort
    EXPECT_EQ(Ids(recs.data(), 4), (std::vector<int32_t>{0, 1, 2, 3}));

    HArray<Rec> copy = recs.Copy();
    N_SortElements(copy.data(), 4, sizeof(Rec), c.param, N_CompareDoubles);
    EXPECT_EQ(Ids(copy.data(), 4), c.want);
  }
}

TEST_F(NSort, DescendingBitIsClearedBeforeTheCompareFunction) {
  // Integer at offset 4; a parameter with bit 16 must reach the function as 4.
  std::vector<int32_t> buf = {0, 5, 0, 9, 0, 1, 0, 7};  // four 8-byte elements
  N_SortElements(buf.data(), 4, 8, N_SortDescending + 4, CompareFirstInt);
  EXPECT_EQ(buf, (std::vector<int32_t>{0, 9, 0, 7, 0, 5, 0, 1}));
}

TEST_F(NSort, SmallCountsLeaveTheBufferUnchanged) {
  double one[1] = {3.5};
  N_SortElements(one, 1, 8, 0, N_CompareDoubles);
  EXPECT_EQ(one[0], 3.5);
  double two[2] = {2, 1};
  N_SortElements(two, 0, 8, 0, N_CompareDoubles);
  N_SortElements(two, -3, 8, 0, N_CompareDoubles);
  EXPECT_EQ(two[0], 2);
  EXPECT_EQ(two[1], 1);
  TN_PArray empty;
  N_SortElemPtrs(empty, 0, N_CompareDoubles);
  EXPECT_EQ(empty.Length(), 0);
}

TEST_F(NSort, RandomDataWithTiesMatchesTheReferenceOrder) {
  std::mt19937 rng(7);
  for (int n : {2, 3, 5, 16, 17, 100, 1000, 4097}) {
    for (bool desc : {false, true}) {
      std::vector<double> keys(static_cast<size_t>(n));
      for (auto& k : keys) k = double(rng() % 7);  // many ties
      std::vector<Rec> recs(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) recs[size_t(i)] = {i, 0, keys[size_t(i)]};
      int32_t param = 8 + (desc ? N_SortDescending : 0);
      std::vector<int32_t> want = ReferenceOrder(keys, desc);

      std::vector<Rec> a = recs;
      N_SortElements(a.data(), n, sizeof(Rec), param, N_CompareDoubles);
      EXPECT_EQ(Ids(a.data(), n), want) << n << " " << desc;

      // The general path (a compare function other than the doubles one)
      // gives the same order for integer keys.
      std::vector<int32_t> ikeys(static_cast<size_t>(2 * n));
      for (int i = 0; i < n; ++i) ikeys[size_t(2 * i)] = int32_t(keys[size_t(i)]), ikeys[size_t(2 * i + 1)] = i;
      N_SortElements(ikeys.data(), n, 8, desc ? N_SortDescending : 0, CompareFirstInt);
      std::vector<int32_t> got;
      for (int i = 0; i < n; ++i) got.push_back(ikeys[size_t(2 * i + 1)]);
      EXPECT_EQ(got, want) << n << " " << desc;
    }
  }
}

TEST_F(NSort, ElementPointersMustLieInTheSystemHeap) {
  std::vector<double> outside = {1, 2};
  TN_PArray ptrs;
  EXPECT_THROW(N_BuildElemPtrs(outside.data(), 2, 8, ptrs), EAccessViolation);
  TN_DArray inside{4, 3};
  N_BuildElemPtrs(inside.data(), 2, 8, ptrs);
  ASSERT_EQ(ptrs.Length(), 2);
  EXPECT_EQ(ptrs[1].get(), inside.data() + 1);
}

TEST_F(NSort, ReadyCompareFunctions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct DCase { double a, b; int32_t want; };
  for (const DCase& c : {DCase{1, 2, -1}, DCase{2, 1, 1}, DCase{3, 3, 0}, DCase{0.0, -0.0, 0}, DCase{nan, 1, -1},
                         DCase{1, nan, -1}, DCase{nan, nan, -1}}) {
    double x[2] = {0, c.a}, y[2] = {0, c.b};
    EXPECT_EQ(N_CompareDoubles(8, x, y), c.want) << c.a << " " << c.b;
  }
  struct ICase { std::vector<int32_t> a, b; int32_t want3, want4; };
  for (const ICase& c : {ICase{{1, 2, 3, 4}, {1, 2, 3, 4}, 0, 0}, ICase{{1, 2, 3, 4}, {1, 2, 3, 5}, 0, -1},
                         ICase{{1, 2, 4, 0}, {1, 2, 3, 9}, 1, 1}, ICase{{0, 9, 9, 9}, {1, 0, 0, 0}, -1, -1},
                         ICase{{-5, 0, 0, 0}, {3, 0, 0, 0}, -1, -1}}) {
    std::vector<int32_t> a = {77}, b = {-77};  // offset 4 skips a differing first integer
    a.insert(a.end(), c.a.begin(), c.a.end());
    b.insert(b.end(), c.b.begin(), c.b.end());
    EXPECT_EQ((N_Compare3Ints(4, a.data(), b.data()) > 0) - (N_Compare3Ints(4, a.data(), b.data()) < 0), c.want3);
    EXPECT_EQ((N_Compare4Ints(4, a.data(), b.data()) > 0) - (N_Compare4Ints(4, a.data(), b.data()) < 0), c.want4);
  }
}

namespace {
// N_CompareDoubles under another address: takes the merge sort's own path.
int32_t CompareDoublesByMerges(int32_t AParam, const void* a, const void* b) {
  return N_CompareDoubles(AParam, a, b);
}
}  // namespace

// Plain doubles may be sorted by any algorithm; the bytes must be those of
// the merges, also with ties, both zeros and NaNs.
TEST_F(NSort, PlainDoublesGiveTheMergeSortsBytes) {
  std::mt19937 rng(99);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int n : {2, 3, 17, 1000, 5000}) {
    for (int kind = 0; kind < 5; ++kind) {
      for (bool desc : {false, true}) {
        std::vector<double> v(static_cast<size_t>(n));
        for (auto& x : v) x = double(int(rng() % 41) - 20) / 4;  // ties and zeros
        if (kind == 1) std::replace(v.begin(), v.end(), 0.0, -0.0);  // negative zeros only
        if (kind == 2) v[size_t(n / 2)] = -0.0;                        // both zeros
        if (kind == 3) v[size_t(n / 3)] = nan;
        if (kind == 4)
          for (auto& x : v) x = std::uniform_real_distribution<double>(-1e9, 1e9)(rng);  // distinct
        std::vector<double> fast = v, merged = v;
        const int32_t param = desc ? N_SortDescending : 0;
        N_SortElements(fast.data(), n, 8, param, N_CompareDoubles);
        N_SortElements(merged.data(), n, 8, param, CompareDoublesByMerges);
        EXPECT_EQ(std::memcmp(fast.data(), merged.data(), fast.size() * 8), 0) << n << " " << kind << " " << desc;
        if (kind < 2) {
          EXPECT_TRUE(desc ? std::is_sorted(fast.rbegin(), fast.rend()) : std::is_sorted(fast.begin(), fast.end()));
        }
      }
    }
  }
}
