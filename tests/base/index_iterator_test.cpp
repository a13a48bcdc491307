// The index iterator: weights and linear indexes, strata rounds, empty
// strata, reproducibility from the seed, and its errors.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "base/index_iterator.h"
#include "platform/random.h"

using namespace p3;

namespace {
using KIterator = HeapLeakCheck;

// An iterator over dimensions of the given sizes, bound to heap variables.
struct BoundIterator {
  TK_IndIterator it;
  TN_IArray vars;
  explicit BoundIterator(const std::vector<int32_t>& sizes) {
    // The full length is set before any address is taken: growing the array later could move its
    // elements and leave the iterator with stale pointers.
    vars.SetLength(int64_t(sizes.size()));
    for (size_t k = 0; k < sizes.size(); ++k) it.AddDimension(&vars.data()[k], sizes[k]);
  }
  // Draws one tuple and returns its linear index, the sum of each variable times its weight. The
  // first dimension runs fastest: with sizes 3 and 4 the weights are 1 and 3, so the tuple (1, 2)
  // is 1 + 6 = 7. On the way it checks that the bound variables agree with CurInds.
  int64_t Draw() {
    it.GetNextIndexes();
    int64_t l = 0;
    for (int32_t k = 0; k < it.DimCount; ++k) {
      EXPECT_EQ(vars[k], it.CurInds[k]);
      l += vars[k] * it.DimWeights[k];
    }
    return l;
  }
};
}  // namespace

TEST_F(KIterator, WeightsAndLinearIndexes) {
  BoundIterator f({3, 4});
  EXPECT_EQ(f.it.DimWeights[0], 1);
  EXPECT_EQ(f.it.DimWeights[1], 3);
  EXPECT_EQ(f.it.Total(), 12);
  struct Case { std::vector<int64_t> weights; int64_t l; std::vector<int32_t> want; };
  // The split goes from the last weight down: 19 with weights 1, 2, 10 gives 1 with 9 left, then 4
  // with 1 left, then 1. No sizes are passed, so an index isn't checked against its dimension.
  const Case cases[] = {
      {{1, 3}, 7, {1, 2}}, {{1, 3}, 0, {0, 0}}, {{1, 3}, 11, {2, 3}}, {{1, 2, 10}, 19, {1, 4, 1}},
      {{1}, 5, {5}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> got(c.want.size(), -1);
    K_LinearToIndexes(c.weights.data(), got.data(), int32_t(got.size()), c.l);
    EXPECT_EQ(got, c.want) << c.l;
  }
  int64_t w[1] = {1};
  int32_t out[1];
  // With weight 1 the index would be 2^40 itself, too large for the 32-bit output.
  EXPECT_THROW(K_LinearToIndexes(w, out, 1, int64_t(1) << 40), ERangeError);
}

TEST_F(KIterator, OneRoundOverEveryTupleWhenStrataEqualTuples) {
  BoundIterator f({3, 4});
  // Twelve strata over twelve tuples are one index wide, so a round must visit every tuple
  // whatever the seed.
  f.it.PrepareLoop(12, 77);
  std::set<int64_t> seen;
  for (int i = 0; i < 12; ++i) seen.insert(f.Draw());
  EXPECT_EQ(seen.size(), 12u);
  // Twelve different values, none below 0 and the greatest 11, can only be 0 to 11.
  EXPECT_EQ(*seen.rbegin(), 11);
  EXPECT_EQ(f.it.UsedCount, 12);
  f.Draw();  // the 13th draw starts a second round
  EXPECT_EQ(f.it.UsedCount, 1);
  // Exactly one mark is left: the new round cleared the old marks before setting its own.
  EXPECT_EQ(std::count(f.it.StrataUsed.begin(), f.it.StrataUsed.end(), 1), 1);
}

TEST_F(KIterator, EachRoundDrawsOncePerStratum) {
  BoundIterator f({2, 6});  // total 12
  f.it.PrepareLoop(4, 1234);
  std::map<int64_t, int> counts;
  // Each round picks one of three indexes per stratum, so 200 rounds make a missed index
  // vanishingly unlikely, and the fixed seed makes the outcome the same in every run.
  for (int round = 0; round < 200; ++round) {
    std::set<int64_t> strata;
    for (int i = 0; i < 4; ++i) {
      int64_t l = f.Draw();
      strata.insert(l / 3);  // ranges 0-2, 3-5, 6-8, 9-11
      ++counts[l];
    }
    EXPECT_EQ(strata.size(), 4u) << round;
  }
  EXPECT_EQ(counts.size(), 12u);  // every index of every range comes up
}

TEST_F(KIterator, EmptyStrataGiveTheIndexBeforeThem) {
  BoundIterator f({4});
  f.it.PrepareLoop(8, 5);  // width 0.5
  std::map<int64_t, int> counts;
  for (int i = 0; i < 8; ++i) {
    int64_t l = f.Draw();
    EXPECT_GE(l, 0);
    EXPECT_LT(l, 4);
    ++counts[l];
  }
  // Strata 0, 2, 4 and 6 hold the indexes 0 to 3. Stratum 1 covers 0.5 up to 1, holds no whole
  // number and gives 0 again, and so on, so one round yields each index twice.
  for (int64_t l = 0; l < 4; ++l) EXPECT_EQ(counts[l], 2) << l;
}

TEST_F(KIterator, SameSeedSameSequence) {
  struct Case { std::vector<int32_t> sizes; int32_t n; int32_t seed; };
  for (const Case& c : {Case{{3, 4}, 5, 1}, Case{{7, 3, 5}, 20, -99}, Case{{10}, 10, 0}, Case{{1000}, 3, 42}}) {
    BoundIterator a(c.sizes), b(c.sizes);
    a.it.PrepareLoop(c.n, c.seed);
    b.it.PrepareLoop(c.n, c.seed);
    // The first stratum is the generator's first draw from the seed.
    RandSeed = uint32_t(c.seed);
    int32_t first = Random(c.n);
    std::vector<int64_t> sa, sb;
    for (int i = 0; i < 3 * c.n; ++i) {
      sa.push_back(a.Draw());
      // Disturbs the shared generator between the draws of a and b. The sequences can agree only
      // if each iterator carries its own seed from draw to draw.
      RandSeed = 0xDEADBEEF;  // other users of the generator in between
      Random(1000);
      sb.push_back(b.Draw());
    }
    EXPECT_EQ(sa, sb);
    double w = double(a.it.Total()) / c.n;
    // A stratum runs from ceil(first * w) up to, but not including, ceil(first * w + w). With 12
    // tuples in 5 strata w is 2.4, so stratum 1 holds 3 and 4. The lower bound is one looser,
    // leaving room for the index before an empty stratum.
    EXPECT_GE(double(sa[0]), std::ceil(first * w) - 1);
    EXPECT_LT(double(sa[0]), std::ceil(first * w + w));
    // Rounds are permutations of the strata (every stratum here holds an index).
    auto stratumOf = [&](int64_t l) {
      // Finds the stratum by the same rounded-up bounds. For 12 tuples in 5 strata these split the
      // indexes into 0-2, 3-4, 5-7, 8-9 and 10-11; -1 means no stratum matched.
      for (int32_t s = 0; s < c.n; ++s)
        if (double(l) >= std::ceil(s * w) && double(l) < std::ceil(s * w + w)) return s;
      return -1;
    };
    EXPECT_EQ(stratumOf(sa[0]), first);
    std::vector<std::vector<int32_t>> rounds(3);
    for (int r = 0; r < 3; ++r) {
      for (int i = 0; i < c.n; ++i) rounds[size_t(r)].push_back(stratumOf(sa[size_t(r * c.n + i)]));
      std::vector<int32_t> sorted = rounds[size_t(r)];
      std::sort(sorted.begin(), sorted.end());
      for (int32_t s = 0; s < c.n; ++s) EXPECT_EQ(sorted[size_t(s)], s) << r;
    }
    // With few strata two rounds can fall into the same order by chance: 3 strata have only 6
    // orders, 10 have over 3.6 million.
    if (c.n >= 10) {
      EXPECT_NE(rounds[0], rounds[1]);  // a new round draws a new order
    }
  }
}

TEST_F(KIterator, NoStrataLeaveTheVariablesAlone) {
  BoundIterator f({3, 3});
  // 17 and 18 lie outside the range 0 to 2 of these dimensions, so any index written to the
  // variables would show.
  f.vars[0] = 17;
  f.vars[1] = 18;
  f.it.GetNextIndexes();  // nothing prepared
  f.it.PrepareLoop(0, 9);
  f.it.GetNextIndexes();
  EXPECT_EQ(f.vars[0], 17);
  EXPECT_EQ(f.vars[1], 18);
}

TEST_F(KIterator, ErrorsLeaveTheIteratorAsItWas) {
  {
    TK_IndIterator it;
    EXPECT_THROW(it.PrepareLoop(4, 1), ERangeError);  // no dimension
    EXPECT_EQ(it.StrataUsed.Length(), 0);
  }
  {
    BoundIterator f({65536, 65536});  // 2^32 tuples
    EXPECT_THROW(f.it.PrepareLoop(4, 1), ERangeError);
    EXPECT_EQ(f.it.StrataUsed.Length(), 0);
  }
  {
    BoundIterator f({3});
    f.it.PrepareLoop(3, 11);
    // Read back after the successful call, so the check below shows that the failed call stored
    // neither its seed nor its count.
    int32_t seed = f.it.LoopSeed;
    EXPECT_THROW(f.it.PrepareLoop(-1, 2), ERangeError);
    EXPECT_EQ(f.it.StrataUsed.Length(), 3);
    EXPECT_EQ(f.it.LoopSeed, seed);
    EXPECT_THROW(f.it.AddDimension(&f.vars.data()[0], -2), ERangeError);
    // A local variable lies on the stack, and AddDimension refuses an address that isn't in the
    // heap; that is why BoundIterator keeps its variables in an array.
    int32_t outside = 0;
    EXPECT_THROW(f.it.AddDimension(&outside, 2), EAccessViolation);
    EXPECT_EQ(f.it.DimCount, 1);
  }
  {
    BoundIterator f({0});
    EXPECT_THROW(f.it.PrepareLoop(2, 1), ERangeError);  // no tuples to draw
  }
  {
    // The weight of a fourth dimension would be the product of the three sizes, about 2^93, which
    // doesn't fit in 64 bits. The third weight, just under 2^62, still does.
    BoundIterator f({2147483647, 2147483647, 2147483647});  // weights 1, 2^31-1, (2^31-1)^2
    EXPECT_THROW(f.it.AddDimension(&f.vars.data()[0], 3), EIntOverflow);
    EXPECT_EQ(f.it.DimCount, 3);
  }
}

TEST_F(KIterator, ArraysGrowByTheGrowthRule) {
  // Sized once for all twelve dimensions, so the addresses handed out in the loop stay valid.
  TN_IArray vars(12);
  TK_IndIterator it;
  std::vector<int32_t> caps;
  for (int k = 0; k < 12; ++k) {
    it.AddDimension(&vars.data()[k], 1);
    // The length is the room allocated, not the number of dimensions in use; loops over these
    // arrays must stop at DimCount.
    caps.push_back(it.DimSizes.Length());
    EXPECT_EQ(it.IndVars.Length(), it.DimSizes.Length());
    EXPECT_EQ(it.DimWeights.Length(), it.DimSizes.Length());
    EXPECT_EQ(it.CurInds.Length(), it.DimSizes.Length());
  }
  EXPECT_EQ(caps.front(), 5);
  EXPECT_EQ(caps[4], 5);
  EXPECT_EQ(caps[5], 10);
  EXPECT_EQ(caps[10], 27);  // 11 dimensions need more than 10: 11 + 16
  EXPECT_EQ(caps.back(), 27);
}
