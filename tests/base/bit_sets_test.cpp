// Bit-set operations and tests (with and without a destination), sets as
// index lists, masks of indexes.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/bit_sets.h"
#include "platform/exceptions.h"

using namespace p3;

TEST(KBitSets, SetOp) {
  const uint8_t a[2] = {0x05, 0x10};  // elements 0, 2, 12
  const uint8_t b[2] = {0x05, 0x00};  // elements 0, 2
  const uint8_t c[2] = {0x01, 0x10};  // elements 0, 12
  struct Case { const uint8_t* A; const uint8_t* B; int32_t op, n; bool result; uint8_t d0, d1; } cases[] = {
      {a, b, 1, 13, true, 0x00, 0x10},   // A holds 12, outside B
      {b, a, 1, 13, false, 0x00, 0x00},
      {a, c, 1, 13, true, 0x04, 0x00},
      {a, b, 0, 13, true, 0x05, 0x10},
      {a, c, 2, 13, true, 0x01, 0x10},
      {a, b, 2, 8, true, 0x05, 0xEE},    // one byte only: the second stays as it was
      {a, b, 9, 13, true, 0x05, 0x10},   // unknown op: A's bytes
      {nullptr, b, 0, 13, true, 0x05, 0x00},
      {nullptr, b, 1, 13, false, 0x00, 0x00},
      {a, nullptr, 2, 13, true, 0x05, 0x10},
      {a, b, 1, 0, false, 0xEE, 0xEE},
  };
  for (const Case& k : cases) {
    uint8_t d[2] = {0xEE, 0xEE};
    EXPECT_EQ(K_SetOp(d, k.A, k.B, k.op, k.n), k.result) << k.op << " " << k.n;
    EXPECT_EQ(d[0], k.d0) << k.op << " " << k.n;
    EXPECT_EQ(d[1], k.d1) << k.op << " " << k.n;
    EXPECT_EQ(K_SetOp(nullptr, k.A, k.B, k.op, k.n), k.result);
  }
  // Bits above N in the last byte take part as they are.
  const uint8_t hi[1] = {0x80};
  EXPECT_TRUE(K_SetOp(nullptr, hi, nullptr, 0, 3));
  // Longer sets agree with a bit-by-bit evaluation.
  uint8_t x[13], y[13], d[13];
  for (int i = 0; i < 13; ++i) { x[i] = uint8_t(i * 37 + 1); y[i] = uint8_t(i * 91 + 7); }
  EXPECT_TRUE(K_SetOp(d, x, y, 1, 100));
  for (int i = 0; i < 13; ++i) EXPECT_EQ(d[i], uint8_t(x[i] & ~y[i])) << i;
}

TEST(KBitSets, SetToIndsAndBitMask) {
  const uint8_t s[2] = {0x02, 0x02};  // elements 1 and 9
  int32_t out[4] = {0, 0, 0, 0};
  EXPECT_EQ(K_SetToInds(out, s, 10, 4, 100), 2);
  EXPECT_EQ(out[0], 101);
  EXPECT_EQ(out[1], 109);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(K_SetToInds(nullptr, s, 10, 4, 0), 2);
  EXPECT_EQ(K_SetToInds(out, nullptr, 10, 4, 0), 0);
  EXPECT_EQ(K_SetToInds(nullptr, s, 9, 4, 0), 1);  // element 9 lies beyond N
  int32_t wide[4] = {0, 0, 0, 0};
  EXPECT_EQ(K_SetToInds(wide, s, 10, 8, 100), 2);  // a step of 8 bytes leaves gaps
  EXPECT_EQ(wide[0], 101);
  EXPECT_EQ(wide[1], 0);
  EXPECT_EQ(wide[2], 109);

  struct Case { int32_t v, byte; uint8_t mask; } cases[] = {
      {-1, 0, 0x01}, {0, 0, 0x02}, {6, 0, 0x80}, {7, 1, 0x01}, {14, 1, 0x80}, {15, 2, 0x01},
  };
  for (const Case& c : cases) {
    int32_t v = c.v;
    EXPECT_EQ(K_BitMaskOfIndex(v), c.mask) << c.v;
    EXPECT_EQ(v, c.byte) << c.v;
  }
  int32_t bad = -5;
  EXPECT_THROW(K_BitMaskOfIndex(bad), ERangeError);
}
