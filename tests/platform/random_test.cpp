// The process-wide pseudo-random generator: its recurrence, the ranges of its
// draws and reproducibility from a seed.
#include <gtest/gtest.h>

#include <set>

#include "platform/random.h"

using namespace p3;

TEST(Random, RecurrenceAndRanges) {
  struct Case { uint32_t seed; int32_t m; };
  for (const Case& c : {Case{0, 10}, Case{1, 1}, Case{0xFFFFFFFFu, 1000}, Case{123456789u, 2147483647}}) {
    RandSeed = c.seed;
    uint32_t s = c.seed;
    for (int i = 0; i < 50; ++i) {
      s = s * 134775813u + 1u;  // the state after each draw
      int32_t r = Random(c.m);
      EXPECT_EQ(RandSeed, s);
      EXPECT_GE(r, 0);
      EXPECT_LT(r, c.m);
      EXPECT_EQ(uint64_t(r), (uint64_t(s) * uint64_t(c.m)) >> 32);
    }
  }
  RandSeed = 5;
  EXPECT_EQ(Random(0), 0);
  EXPECT_NE(RandSeed, 5u);  // Random(0) still advances the state
  EXPECT_EQ(Random(-3), 0);
}

TEST(Random, FloatsAndSpread) {
  RandSeed = 42;
  std::set<int32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    double f = RandomFloat();
    EXPECT_GE(f, 0.0);
    EXPECT_LT(f, 1.0);
    seen.insert(Random(20));
  }
  EXPECT_EQ(seen.size(), 20u);  // every value of a small range comes up
  RandSeed = 99;
  double a = RandomFloat();
  RandSeed = 99;
  EXPECT_EQ(RandomFloat(), a);
}
