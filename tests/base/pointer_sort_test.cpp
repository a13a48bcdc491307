// The method sort of pointers and its conversions, and the shared compare
// methods.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "base/pointer_sort.h"

using namespace p3;

namespace {
using NGaps = HeapLeakCheck;
}  // namespace

// Pointers are sorted instead of the keys, and N_PtrsToIndexes turns them back into positions,
// because equal keys can show their order only by position. Three or more elements end up as if
// the input were reversed and then sorted stably, while two equal ones stay put.
TEST_F(NGaps, MethodSortOrderOfEqualElements) {
  HArray<int32_t> keys{5, 5, 5, 1, 1};
  TN_PArray ptrs;
  N_MakeElemPtrs(keys.data(), 3, 4, ptrs);
  N_CompFuncsObj.Descending = false;
  N_SortPtrsByMethod(ptrs, N_CompFuncsObj.OneIntMethod());
  TN_IArray inds(3);
  N_PtrsToIndexes(inds.data(), ptrs, keys.data(), 4);
  EXPECT_EQ(std::vector<int32_t>(inds.begin(), inds.end()), (std::vector<int32_t>{2, 1, 0}));  // reversed

  N_MakeElemPtrs(keys.data(), 2, 4, ptrs);  // two equal entries are not exchanged
  N_SortPtrsByMethod(ptrs, N_CompFuncsObj.OneIntMethod());
  N_PtrsToIndexes(inds.data(), ptrs, keys.data(), 4);
  EXPECT_EQ(inds[0], 0);
  EXPECT_EQ(inds[1], 1);

  // The keys in this order are 1, 5, 1, 5, 5. Reversed, the positions read 2, 1, 3, 0, 4, and a
  // stable ascending sort gives 3, 4, 2, 1, 0.
  int32_t idx[5] = {4, 0, 3, 1, 2};
  N_IndexesToPtrs(keys.data(), 4, idx, 5, ptrs);
  N_SortPtrsByMethod(ptrs, N_CompFuncsObj.OneIntMethod());
  TN_IArray all(5);
  N_PtrsToIndexes(all.data(), ptrs, keys.data(), 4);
  // 1s first (positions 4, 3 given in that order come out reversed: 3, 4), then 5s reversed.
  EXPECT_EQ(std::vector<int32_t>(all.begin(), all.end()), (std::vector<int32_t>{3, 4, 2, 1, 0}));
}

TEST_F(NGaps, MethodSortOnRandomDataWithTies) {
  std::mt19937 rng(3);
  // Sizes start at 3, since an equal pair is left in place and would not fit the reversed model
  // below.
  for (int n : {3, 4, 31, 64, 1000}) {
    for (bool desc : {false, true}) {
      HArray<int32_t> keys(n);
      for (int i = 0; i < n; ++i) keys[i] = int32_t(rng() % 5) - 2;
      TN_PArray ptrs;
      N_MakeElemPtrs(keys.data(), n, 4, ptrs);
      N_CompFuncsObj.Descending = desc;
      N_SortPtrsByMethod(ptrs, N_CompFuncsObj.OneIntMethod());
      std::vector<int32_t> got(static_cast<size_t>(n));
      N_PtrsToIndexes(got.data(), ptrs, keys.data(), 4);
      std::vector<int32_t> want(static_cast<size_t>(n));
      std::iota(want.rbegin(), want.rend(), 0);  // reversed input, then a stable sort
      // The comparison is strict in both directions, so ties keep the reversed order for
      // descending too; the result is not the ascending one read backwards.
      std::stable_sort(want.begin(), want.end(), [&](int32_t a, int32_t b) {
        return desc ? keys[a] > keys[b] : keys[a] < keys[b];
      });
      EXPECT_EQ(got, want) << n << " " << desc;
    }
  }
  // The compare object is shared, so a direction left set would carry over into other sorts.
  N_CompFuncsObj.Descending = false;
}

TEST_F(NGaps, CompareMethods) {
  TN_CompFuncsObj o;
  int32_t a[3] = {1, 2, 3}, b[3] = {1, 2, 4}, c[3] = {0, 9, 9};
  o.NumInts = 3;
  EXPECT_LT(o.CompNInts(a, b), 0);
  EXPECT_GT(o.CompNInts(a, c), 0);
  EXPECT_EQ(o.CompNInts(a, a), 0);
  o.NumInts = 2;
  EXPECT_EQ(o.CompNInts(a, b), 0);  // only the first two count
  EXPECT_LT(o.CompOneInt(&a[0], &a[1]), 0);
  o.Descending = true;
  EXPECT_GT(o.CompOneInt(&a[0], &a[1]), 0);
  EXPECT_EQ(o.CompNInts(a, b), 0);  // equal stays 0 when reversed
  o.NumInts = 3;
  EXPECT_GT(o.CompNInts(a, b), 0);
  // The value lies 8 bytes into the record, hence FieldOffset 8. The pads are all equal, so
  // reading offset 0 would make x and z compare as 0.
  struct D { double pad, v; };
  D x{0, -0.0}, y{0, 0.0}, z{0, 2.5};
  o.FieldOffset = 8;
  o.Descending = false;
  EXPECT_EQ(o.CompOneDouble(&x, &y), 0);  // zeros of either sign are equal
  EXPECT_EQ(o.CompOneDouble(&x, &z), -1);
  o.Descending = true;
  EXPECT_EQ(o.CompOneDouble(&x, &z), 1);
  EXPECT_EQ(o.OneDoubleMethod()(&z, &x), -1);
}
