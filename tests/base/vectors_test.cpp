// Strided moves, gathers and scatters with negative indexes, strided copies
// and the reference swap, index array inverse, split and complement, double
// sort indexes, rounding and double vector expressions.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "base/pointer_sort.h"
#include "base/vectors.h"

using namespace p3;

namespace {
using KVectors = HeapLeakCheck;

// 3-byte elements make the byte arithmetic visible.
std::string ByteText(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }
}  // namespace

// A gather fills place i from source element inds[i]; a scatter sends element i to place inds[i].
// A negative index skips its element in both, and the result is the number copied.
TEST_F(KVectors, GatherAndScatterSkipNegativeIndexes) {
  const std::string src = "aaabbbccc";  // elements a, b, c of 3 bytes
  struct Case { bool gather; std::vector<int32_t> inds; std::string want; int32_t copied; };
  // The lists {2, -1, 0} and {0, 2, 1} are their own inverses, so gather and scatter give the same
  // text. With {1, 1, 1} a gather may read one element several times, and each copy counts.
  const Case cases[] = {
      {true, {2, -1, 0}, "ccc...aaa", 2},
      {false, {2, -1, 0}, "ccc...aaa", 2},  // a to place 2, c to place 0
      {true, {1, 1, 1}, "bbbbbbbbb", 3},
      {false, {-1, -5, -1}, ".........", 0},
      {true, {0, 2, 1}, "aaacccbbb", 3},
      {false, {0, 2, 1}, "aaacccbbb", 3},
  };
  for (const Case& c : cases) {
    // The dots show which places were left untouched.
    std::vector<char> dst(9, '.');
    int32_t n = c.gather ? K_MoveVectorBySIndex(dst.data(), 3, src.data(), 3, 3, 3, c.inds.data())
                         : K_MoveVectorByDIndex(dst.data(), 3, src.data(), 3, 3, 3, c.inds.data());
    EXPECT_EQ(ByteText(dst), c.want) << c.gather;
    EXPECT_EQ(n, c.copied);
  }
  // Indexes read with their own step (here from the second field of pairs).
  int32_t pairs[6] = {99, 2, 99, -1, 99, 0};
  std::vector<char> dst(9, '.');
  // Step -1 stands for closely packed elements, here 3 bytes. The index step of 8 bytes passes
  // over the 99s and reads 2, -1, 0.
  EXPECT_EQ(K_MoveVectorBySIndex(dst.data(), -1, src.data(), -1, 3, 3, pairs + 1, 8), 2);
  EXPECT_EQ(ByteText(dst), "ccc...aaa");
}

TEST_F(KVectors, MoveVectorSteps) {
  // A field of a record array (step 8) into a packed array and back.
  int32_t recs[8] = {1, 10, 2, 20, 3, 30, 4, 40};
  int32_t packed[4] = {};
  // Steps are in bytes. The source starts at the second int of the first pair and moves 8 bytes
  // each time, which picks 10, 20, 30 and 40.
  K_MoveVector(packed, 4, recs + 1, 8, 4, 4);
  EXPECT_EQ(std::vector<int32_t>(packed, packed + 4), (std::vector<int32_t>{10, 20, 30, 40}));
  int32_t out[8] = {};
  // Four ints written 8 bytes apart leave the odd places of out at 0.
  K_MoveVector(out, 0, recs, 8, 4, 4);  // destination step 0: the source step
  EXPECT_EQ(std::vector<int32_t>(out, out + 8), (std::vector<int32_t>{1, 0, 2, 0, 3, 0, 4, 0}));
  int32_t blk[4] = {};
  K_MoveVector(blk, -1, packed, -1, 4, 4);  // one block copy
  EXPECT_EQ(std::vector<int32_t>(blk, blk + 4), (std::vector<int32_t>{10, 20, 30, 40}));
}

// Both index lists refer to the source: cols picks a source column for each destination column and
// rows does the same for rows. A negative entry leaves its destination column or row as it was.
TEST_F(KVectors, MoveMatrixByIndexes) {
  // 3 x 3 source matrix of ints, rows of 12 bytes.
  int32_t src[9] = {0, 1, 2, 10, 11, 12, 20, 21, 22};
  int32_t rows[2] = {2, -1};
  int32_t cols[3] = {1, -1, 0};
  int32_t dst[6];
  std::fill(dst, dst + 6, -7);
  // rows[0] = 2 selects 20, 21, 22. cols 1, -1, 0 then give 21, a gap and 20. The second row is
  // skipped whole, so 2 elements are counted.
  int32_t n = K_MoveMatrixByIndexes(dst, -1, 12, src, -1, 12, 4, 3, 2, cols, rows);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(std::vector<int32_t>(dst, dst + 6), (std::vector<int32_t>{21, -7, 20, -7, -7, -7}));
  std::fill(dst, dst + 6, -7);
  // Null index lists take rows and columns in order. Destination steps of 0 follow the source,
  // whose rows are 12 bytes, so with 2 columns the third int of each row keeps its -7.
  n = K_MoveMatrixByIndexes(dst, 0, 0, src, -1, 12, 4, 2, 2, nullptr, nullptr);  // whole rows 0 and 1
  EXPECT_EQ(n, 4);
  EXPECT_EQ(std::vector<int32_t>(dst, dst + 6), (std::vector<int32_t>{0, 1, -7, 10, 11, -7}));
}

// Strings are assigned as counted references and not moved as raw bytes, so the counts stay right
// when both arrays are released.
TEST_F(KVectors, MoveStringsAssignsReferences) {
  TN_SArray src{"one", "two", "three"};
  TN_SArray dst(3);
  K_MoveStrings(dst.data(), 0, src.data(), -1, 3);
  EXPECT_EQ(dst[2], "three");
  EXPECT_EQ(src[0].RefCount(), 2);  // shared, not copied bytes
  TN_SArray every(2);
  // Steps are in bytes and an HString takes 4, so a source step of 8 goes to every second string.
  K_MoveStrings(every.data(), 4, src.data(), 8, 2);  // elements 0 and 2
  EXPECT_EQ(every[0], "one");
  EXPECT_EQ(every[1], "three");
}

// Step 0 means that elements follow one another without gaps. Only the first count elements take
// part: with 4 of 5, "eee" stays at the end. With size 1 and step 2 the dashes between the
// elements do not move.
TEST_F(KVectors, ReverseElements) {
  struct Case { std::string in; int32_t size, count, step; std::string want; };
  const Case cases[] = {
      {"aaabbbcccdddeee", 3, 5, 0, "eeedddcccbbbaaa"},
      {"aaabbbcccdddeee", 3, 4, 3, "dddcccbbbaaaeee"},
      {"ab", 1, 1, 0, "ab"},
      {"ab", 1, 0, 0, "ab"},
      {"a-b-c-", 1, 3, 2, "c-b-a-"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    K_ReverseElements(s.data(), c.size, c.count, c.step);
    EXPECT_EQ(s, c.want) << c.in;
  }
}

TEST_F(KVectors, IndexArrays) {
  int32_t seq[5];
  // Element i becomes 10 - 3 * i.
  K_FillIntsBySequence(seq, 5, 0, 10, -3);
  EXPECT_EQ(std::vector<int32_t>(seq, seq + 5), (std::vector<int32_t>{10, 7, 4, 1, -2}));

  // Inverts an index list: for each inds[j] = v that is not negative, back[v] receives j when pos
  // is true, or v itself when pos is false. Places that no index names receive -1. For {2, 0, -1}
  // this gives back[2] = 0 and back[0] = 1. n counts the indexes that are not negative, repeats
  // included.
  struct BackCase { std::vector<int32_t> inds; int32_t len; bool pos; std::vector<int32_t> want; int32_t n; };
  const BackCase backs[] = {
      {{2, 0, -1}, 3, true, {1, -1, 0}, 2},
      {{2, 0, -1}, 4, false, {0, -1, 2, -1}, 2},
      {{}, 2, true, {-1, -1}, 0},
      {{1, 1}, 2, true, {-1, 1}, 2},  // a repeated index keeps its last position
  };
  for (const BackCase& c : backs) {
    // Filled with 77 so that a place the function forgets to set is noticed.
    std::vector<int32_t> back(static_cast<size_t>(c.len), 77);
    EXPECT_EQ(K_BuildBackIndex0(c.inds.data(), int32_t(c.inds.size()), back.data(), c.len, c.pos), c.n);
    EXPECT_EQ(back, c.want);
  }
  std::vector<int32_t> back(2, 77);
  int32_t bad[2] = {0, 2};
  // Index 2 is outside a result of length 2. The whole list must be checked before the first
  // write, which the 77s confirm.
  EXPECT_THROW(K_BuildBackIndex(bad, 2, back.data(), 2), ERangeError);
  EXPECT_EQ(back, (std::vector<int32_t>{77, 77}));  // nothing written

  int32_t inds[5] = {4, -1, 0, -2, 7};
  int32_t neg[5] = {}, pos[5] = {}, vals[5] = {};
  // neg and pos receive the positions of negative and other entries, vals the other entries
  // themselves. The result is the length of pos and vals; neg holds the remaining 5 - 3 = 2.
  EXPECT_EQ(K_SplitIndexes(neg, pos, vals, inds, 5), 3);
  EXPECT_EQ(std::vector<int32_t>(neg, neg + 2), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(std::vector<int32_t>(pos, pos + 3), (std::vector<int32_t>{0, 2, 4}));
  EXPECT_EQ(std::vector<int32_t>(vals, vals + 3), (std::vector<int32_t>{4, 0, 7}));
  // Outputs that are not wanted may be null.
  EXPECT_EQ(K_SplitIndexes(nullptr, nullptr, vals, inds, 5), 3);

  // The complement is the numbers 0 to n - 1 that the list does not name. Without compress the
  // result keeps length n with -1 in the named places; with it those places are dropped, so naming
  // all of them leaves an empty array.
  struct CompCase { std::vector<int32_t> list; int32_t n; bool compress; std::vector<int32_t> want; };
  const CompCase comps[] = {
      {{1, 3}, 5, false, {0, -1, 2, -1, 4}},
      {{1, 3}, 5, true, {0, 2, 4}},
      {{3, 1, 3, -1, 9}, 5, true, {0, 2, 4}},  // repeats, negatives and outsiders name nothing more
      {{0, 1, 2}, 3, true, {}},
      {{}, 3, false, {0, 1, 2}},
  };
  for (const CompCase& c : comps) {
    TN_IArray r;
    K_BuildComplementInds(r, c.list.data(), int32_t(c.list.size()), c.n, c.compress);
    EXPECT_EQ(std::vector<int32_t>(r.begin(), r.end()), c.want);
  }
}

TEST_F(KVectors, BackIndexInvertsAPermutation) {
  std::mt19937 rng(11);
  std::vector<int32_t> perm(200);
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin(), perm.end(), rng);
  // This removes one value from the list, so 199 entries are inverted and one place of back stays
  // -1.
  perm[5] = -1;  // one position without an element
  std::vector<int32_t> back(200);
  EXPECT_EQ(K_BuildBackIndex(perm.data(), 200, back.data(), 200), 199);
  for (int32_t j = 0; j < 200; ++j) {
    if (perm[size_t(j)] >= 0) {
      EXPECT_EQ(back[size_t(perm[size_t(j)])], j);
    }
  }
  EXPECT_EQ(std::count(back.begin(), back.end(), -1), 1);
  // gather by perm then scatter by perm gives the source back where defined
  std::vector<double> src(200), mid(200, -1), out(200, -1);
  std::iota(src.begin(), src.end(), 1000.0);
  // mid[j] = src[perm[j]], and the scatter then stores it at out[perm[j]], so each value returns
  // to its own place. Position 5 is skipped both times, and the value missing from perm leaves one
  // -1 in out.
  K_MoveVectorBySIndex(mid.data(), 8, src.data(), 8, 8, 200, perm.data());
  K_MoveVectorByDIndex(out.data(), 8, mid.data(), 8, 8, 200, perm.data());
  for (int32_t j = 0; j < 200; ++j) EXPECT_EQ(out[size_t(j)], back[size_t(j)] >= 0 ? src[size_t(j)] : -1) << j;
}

// For each string the result is the index of the first equal key: "a" is also key 2 but gives 0.
// "B" does not match "b", and an empty string gives -1 even though an empty key exists. The return
// value counts the matches.
TEST_F(KVectors, IndsByStrings) {
  TN_SArray strs{"b", "", "a", "B", "zz", "a"};
  TN_SArray keys{"a", "b", "a", ""};
  int32_t r[6];
  EXPECT_EQ(K_BuildIndsByStrings(r, strs.data(), 6, keys.data(), 4), 3);
  EXPECT_EQ(std::vector<int32_t>(r, r + 6), (std::vector<int32_t>{1, -1, 0, -1, -1, 0}));
}

TEST_F(KVectors, DoubleSortIndexAndPointerSort) {
  struct Rec { int32_t id; int32_t pad; double key; };
  std::vector<Rec> recs = {{0, 0, 3}, {1, 0, 1}, {2, 0, 3}, {3, 0, 2}, {4, 0, 1}};
  int32_t inds[5];
  // The last argument is the byte offset of key in Rec. Both key order and ties are checked:
  // records 1 and 4 share key 1 and come out as 4, 1.
  K_BuildDoubleSortIndex(inds, recs.data(), 5, false, sizeof(Rec), 8);
  EXPECT_EQ(std::vector<int32_t>(inds, inds + 5), (std::vector<int32_t>{4, 1, 3, 2, 0}));  // ties reversed
  // The flag turns the order to descending. Ties still come out with the higher index first, so
  // this is not the ascending result read backwards.
  K_BuildDoubleSortIndex(inds, recs.data(), 5, true, sizeof(Rec), 8);
  EXPECT_EQ(std::vector<int32_t>(inds, inds + 5), (std::vector<int32_t>{2, 0, 3, 4, 1}));
  K_BuildDoubleSortIndex(inds, recs.data(), 2, false, sizeof(Rec), 8);  // two entries: exchanged
  EXPECT_EQ(inds[0], 1);

  HArray<Rec> heapRecs(5);
  std::copy(recs.begin(), recs.end(), heapRecs.begin());
  TN_PArray ptrs;
  N_MakeElemPtrs(heapRecs.data(), 5, sizeof(Rec), ptrs);
  K_SortPtrsByDouble(ptrs, false, 8);
  // The sort passes its offset through the shared N_CompFuncsObj and leaves it set, so the end of
  // the test puts it back to 0.
  EXPECT_EQ(N_CompFuncsObj.FieldOffset, 8);
  std::vector<int32_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(static_cast<Rec*>(ptrs[i].get())->id);
  EXPECT_EQ(ids, (std::vector<int32_t>{4, 1, 3, 2, 0}));
  N_CompFuncsObj.FieldOffset = 0;
}

TEST_F(KVectors, RoundDoubles) {
  struct Case { double v; int32_t digits; double want; };
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, 1250 at -2 digits gives 1200 and
  // 1350 gives 1400. Negative digits round to the left of the point. With 100 digits or more, or a
  // value as large as 1e300, the number must come back unchanged.
  const Case cases[] = {
      {2.5, 0, 2}, {3.5, 0, 4}, {-2.5, 0, -2}, {0.125, 2, 0.12}, {0.135, 2, 0.14}, {1.23456, 3, 1.235},
      {1234, -2, 1200}, {1250, -2, 1200}, {1350, -2, 1400}, {7.77, 100, 7.77}, {7.77, 150, 7.77},
      {1e300, 5, 1e300}, {1e9 + 0.123456, 5, 1000000000.12346},
  };
  for (const Case& c : cases) {
    double v = c.v;
    K_RoundDoubles(&v, 1, 0, c.digits);
    EXPECT_DOUBLE_EQ(v, c.want) << c.v << " " << c.digits;
  }
  double strided[4] = {1.26, 99, 3.74, 99};
  // A step of 16 bytes takes every second double; the 99s between them must stay.
  K_RoundDoubles(strided, 2, 16, 1);
  EXPECT_DOUBLE_EQ(strided[0], 1.3);
  EXPECT_DOUBLE_EQ(strided[2], 3.7);
  EXPECT_EQ(strided[1], 99);
}

TEST_F(KVectors, DoubleVectorExpressions) {
  const double v1[4] = {1, -2, 3, 4}, v2[4] = {2, 0, -1, 0.5}, c[4] = {1, 2, 3, 4};
  double r[4];
  // Computes 2 * (v1 + 10 * c): the second element is 2 * (-2 + 20) = 36.
  K_DVAddExpr(r, 4, v1, c, 10, 2);
  EXPECT_EQ(std::vector<double>(r, r + 4), (std::vector<double>{22, 36, 66, 88}));
  K_DVAddExpr(r, 4, v1, nullptr, 10, 2);  // C taken as 1
  EXPECT_EQ(std::vector<double>(r, r + 4), (std::vector<double>{22, 16, 26, 28}));
  // The last argument scales the product: 3 * 3 * -1 = -9 for the third element.
  K_DVMultExpr(r, 4, v1, v2, 3);
  EXPECT_EQ(std::vector<double>(r, r + 4), (std::vector<double>{6, 0, -9, 6}));
  // The scale is applied to the quotient: 2 * 4 / 0.5 = 16.
  K_DVDivExpr(r, 4, v1, v2, 2);
  EXPECT_EQ(std::vector<double>(r, r + 4), (std::vector<double>{1, 0, -6, 16}));  // 0 where divisor is 0
  // The running sums 1, -1, 2, 6 are each scaled by 2 when stored; the scale does not build up
  // from one element to the next.
  K_DVCUSumExpr(r, 4, v1, 2);
  EXPECT_EQ(std::vector<double>(r, r + 4), (std::vector<double>{2, -2, 4, 12}));
  // The factor is applied after the absolute value, so -1 makes the results negative.
  K_DVAbsExpr(r, 4, v1, -1);
  EXPECT_EQ(std::vector<double>(r, r + 4), (std::vector<double>{-1, -2, -3, -4}));
  double inplace[3] = {1, 2, 3};
  K_DVCUSumExpr(inplace, 3, inplace, 1);  // the result may be the input
  EXPECT_EQ(std::vector<double>(inplace, inplace + 3), (std::vector<double>{1, 3, 6}));

  EXPECT_EQ(K_DVSum(v1, 4, 0), 6);
  // The step is in bytes, so 16 passes over one double; step 0 means no gaps.
  EXPECT_EQ(K_DVSum(v1, 2, 16), 4);  // elements 0 and 2
  struct IM { std::vector<double> v; int32_t want; };
  // The first of equal maxima wins, so {1, 5, 5, 2} gives 1. The all-negative row fails if the
  // search starts from 0 instead of from an element. An empty vector gives 0, the same as a
  // maximum in front, so a caller has to check the count itself.
  for (const IM& m : {IM{{1, 5, 5, 2}, 1}, IM{{7}, 0}, IM{{}, 0}, IM{{-3, -1, -2}, 1}, IM{{0, 0, 0}, 0}}) {
    EXPECT_EQ(K_DVIndOfMax(m.v.empty() ? nullptr : m.v.data(), int32_t(m.v.size()), 0), m.want);
  }
}

TEST_F(KVectors, StridedCopies) {
  double src[6] = {0, 1, 2, 3, 4, 5};
  double dst[3] = {};
  // Here the source comes first and the step counts elements, not bytes as in the K_ functions
  // above: step 2 reads elements 0, 2 and 4.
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
  // Exchanges the two pointers themselves; the object is not touched, and a null reference is
  // allowed.
  N_SwapObjRefs(p1, p2);
  EXPECT_EQ(p1, nullptr);
  EXPECT_EQ(p2, &dummy);
}
