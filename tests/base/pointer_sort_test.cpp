// Gap sizes, picture size completion, the method sort of pointers and its
// conversions, the shared compare methods, interval search and strided copies.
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

TEST_F(NGaps, GapSizes) {
  struct Case { int32_t mode, len, items; std::vector<int32_t> gaps; };
  const Case cases[] = {
      {4, 10, 3, {2, 3, 2}},   // L div (N+1) before, the rest spread
      {3, 10, 1, {0}},         // no gap between a single item
      {3, 10, 3, {0, 5, 5}},   // only between the items
      {3, 10, 4, {0, 4, 3, 3}},
      {1, 11, 3, {5, 0, 0}},   // centred
      {2, 11, 3, {11, 0, 0}},  // all before
      {0, 11, 3, {0, 0, 0}},
      {4, 0, 3, {0, 0, 0}},    // nothing to share
      {4, -5, 3, {0, 0, 0}},
      {4, 12, 3, {3, 3, 3}},   // divides evenly
      {5, 9, 2, {0, 3}},    // other modes: G = N + 1, nothing before the first item
  };
  for (const Case& c : cases) {
    TN_GapParams p{c.mode, c.len, c.items};
    std::vector<int32_t> got;
    for (int32_t i = 0; i < c.items; ++i) got.push_back(N_GetGapSize(p, i));
    EXPECT_EQ(got, c.gaps) << "mode " << c.mode << " len " << c.len << " items " << c.items;
    EXPECT_EQ(N_GetGapSize(p, c.items), 0);  // no gap at or beyond the item count
  }
  EXPECT_EQ(N_GetGapSize(TN_GapParams{4, 10, 0}, 0), 0);
}

TEST_F(NGaps, GapsBetweenItemsAddUpToTheFreeLength) {
  // Mode 3: the N-1 gaps between items share out the whole length.
  for (int32_t n = 2; n < 30; ++n)
    for (int32_t len = 1; len < 100; len += 7) {
      TN_GapParams p{3, len, n};
      int32_t sum = 0;
      for (int32_t i = 1; i < n; ++i) {
        int32_t g = N_GetGapSize(p, i);
        EXPECT_GE(g, len / (n - 1));
        EXPECT_LE(g, len / (n - 1) + 1);
        sum += g;
      }
      EXPECT_LE(sum, len) << n << " " << len;
    }
}

TEST_F(NGaps, PictureSize) {
  struct Case {
    TPoint pix; TFPoint mm; TFPoint dpi;
    TPoint wantPix; TFPoint wantMm; TFPoint wantDpi;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}, {0, 0}, {283, 283}, {100, 100}, {float(283 * 25.4 / 100), float(283 * 25.4 / 100)}},
      // pixels from millimetres and a given resolution
      {{0, 0}, {254, 127}, {100, 200}, {1000, 1000}, {254, 127}, {100, 200}},
      // whole millimetres from pixels
      {{300, 150}, {0, 0}, {300, 150}, {300, 150}, {25, 25}, {300, 150}},
      // resolution from pixels and millimetres
      {{1000, 500}, {254, 254}, {0, 0}, {1000, 500}, {254, 254}, {100, 50}},
  };
  for (const Case& c : cases) {
    TPoint pix = c.pix;
    TFPoint mm = c.mm, dpi = c.dpi;
    N_CalcPixMmDPI(pix, mm, dpi);
    EXPECT_EQ(pix.X, c.wantPix.X);
    EXPECT_EQ(pix.Y, c.wantPix.Y);
    EXPECT_FLOAT_EQ(mm.X, c.wantMm.X);
    EXPECT_FLOAT_EQ(mm.Y, c.wantMm.Y);
    EXPECT_FLOAT_EQ(dpi.X, c.wantDpi.X);
    EXPECT_FLOAT_EQ(dpi.Y, c.wantDpi.Y);
  }
  // A zero millimetre size cannot give a resolution: the stand-in 72 stays.
  TPoint pix{100, 0};
  TFPoint mm{0, 0}, dpi{0, 0};
  N_CalcPixMmDPI(pix, mm, dpi);
  EXPECT_FLOAT_EQ(mm.X, 35);  // 100 * 25.4 / 72 = 35.28
  EXPECT_EQ(mm.Y, 0);
  EXPECT_FLOAT_EQ(dpi.Y, 72);
}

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
      std::stable_sort(want.begin(), want.end(), [&](int32_t a, int32_t b) {
        return desc ? keys[a] > keys[b] : keys[a] < keys[b];
      });
      EXPECT_EQ(got, want) << n << " " << desc;
    }
  }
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

TEST_F(NGaps, FindDoubleInterval) {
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

TEST_F(NGaps, StridedCopies) {
  double src[6] = {0, 1, 2, 3, 4, 5};
  double dst[3] = {};
  N_Copy8BytesWithStep(src, dst, 2, 3);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[1], 2);
  EXPECT_EQ(dst[2], 4);
  int32_t isrc[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  int32_t idst[3] = {};
  N_Copy4BytesWithStep(isrc, idst, 3, 3);
  EXPECT_EQ(idst[0], 1);
  EXPECT_EQ(idst[1], 4);
  EXPECT_EQ(idst[2], 7);
  int dummy = 0;
  int* p1 = &dummy;
  int* p2 = nullptr;
  N_SwapObjRefs(p1, p2);
  EXPECT_EQ(p1, nullptr);
  EXPECT_EQ(p2, &dummy);
}
