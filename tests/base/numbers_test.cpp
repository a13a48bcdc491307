// Angles into [0, 360) (tiny and negative angles too) and absolute values
// as shares of a total.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include "base/numbers.h"

namespace {
using NNumbers = HeapLeakCheck;
}  // namespace

TEST_F(NNumbers, NormAngle360) {
  struct Case { double in, want; };
  for (const Case& c : {Case{360, 0}, Case{-360, 0}, Case{-10, 350}, Case{725, 5}, Case{0, 0}, Case{359.5, 359.5},
                        Case{-725, 355}, Case{1e-300, 1e-300}, Case{-1e-20, 0}, Case{720, 0}}) {
    double r = N_NormAngle360(c.in);
    EXPECT_NEAR(r, c.want, 1e-9) << c.in;
    EXPECT_GE(r, 0) << c.in;
    EXPECT_LT(r, 360) << c.in;
  }
}

TEST_F(NNumbers, AbsValuesToShares) {
  TN_DArray shares;
  double v1[2] = {-1, 3};
  N_AbsValuesToShares(shares, v1, 2, 100);
  ASSERT_EQ(shares.Length(), 2);
  EXPECT_DOUBLE_EQ(shares[0], 25);
  EXPECT_DOUBLE_EQ(shares[1], 75);
  double v2[2] = {0, 0};
  N_AbsValuesToShares(shares, v2, 2, 100);
  EXPECT_DOUBLE_EQ(shares[0], 50);
  EXPECT_DOUBLE_EQ(shares[1], 50);
  // A longer array is never shortened; a shared one is not changed behind its back.
  TN_DArray longer{9, 9, 9, 9};
  TN_DArray alias = longer;
  double v3[3] = {1, 1, 2};
  N_AbsValuesToShares(longer, v3, 3, 8);
  ASSERT_EQ(longer.Length(), 4);
  EXPECT_DOUBLE_EQ(longer[0], 2);
  EXPECT_DOUBLE_EQ(longer[2], 4);
  EXPECT_DOUBLE_EQ(longer[3], 9);
  EXPECT_DOUBLE_EQ(alias[0], 9);
  N_AbsValuesToShares(shares, v3, 0, 8);  // nothing
  EXPECT_EQ(shares.Length(), 2);
}
