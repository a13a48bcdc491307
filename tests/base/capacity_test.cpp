// The capacity growth rule, and the capacities of strings and byte arrays
// that follow it.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <string>
#include <string_view>

#include "base/capacity.h"

using namespace p3;

namespace {
using KCapacity = HeapLeakCheck;
}  // namespace

// K_NewCapacity updates the capacity passed to it and returns whether storage has to change. A
// request up to 8 gets 4 spare, one from 9 to 64 gets 16, and a larger one gets a quarter in whole
// numbers: 65 + 65/4 = 81. A request the capacity already covers returns false and changes
// nothing, so 12 of 12 stays 12.
TEST(KNewCapacity, GrowthRule) {
  struct Case { int32_t required, capacity; bool result; int32_t after; } cases[] = {
      {9, 0, true, 25},   {8, 0, true, 12},    {65, 0, true, 81},   {5, 12, false, 12},
      {-1, 7, true, 7},   {1, 0, true, 5},     {64, 0, true, 80},   {64, 63, true, 80},
      {100, 0, true, 125}, {12, 12, false, 12}, {0, 0, false, 0},    {1000, 999, true, 1250},
  };
  for (const Case& c : cases) {
    int32_t cap = c.capacity;
    EXPECT_EQ(K_NewCapacity(c.required, cap), c.result) << c.required << "," << c.capacity;
    EXPECT_EQ(cap, c.after) << c.required << "," << c.capacity;
  }
}

TEST_F(KCapacity, StringCapacity) {
  // The single 'b' marks position 0, so the checks can tell kept text from refilled text after
  // 3000 characters shrink to 1000 + 250.
  std::string s(3000, 'a');
  s[0] = 'b';
  EXPECT_EQ(K_SetStringCapacity(s, -1000), 1250);
  EXPECT_EQ(s.size(), 1250u);
  EXPECT_EQ(s[0], 'b');
  EXPECT_EQ(s[1249], 'a');

  // The growth rule decides: 8 takes a margin of 4, 10 a margin of 16.
  std::string e;
  EXPECT_EQ(K_SetStringCapacity(e, 8), 12);
  EXPECT_EQ(e, std::string(12, '\0'));
  e.clear();
  EXPECT_EQ(K_SetStringCapacity(e, 10), 26);
  EXPECT_EQ(e, std::string(26, '\0'));

  std::string t = "0123456789";
  EXPECT_EQ(K_SetStringCapacity(t, 5), 10);  // long enough: unchanged
  EXPECT_EQ(t, "0123456789");
  EXPECT_EQ(K_SetStringCapacity(t, 11), 27);
  EXPECT_EQ(t.substr(0, 10), "0123456789");
  EXPECT_EQ(t.substr(10), std::string(17, '\0'));
  EXPECT_EQ(K_SetStringCapacity(t, -2), 6);  // negative: from empty, also shorter
  EXPECT_EQ(t, "012345");

  HString h("abc");
  EXPECT_EQ(K_SetStringCapacity(h, 7), 11);
  // The explicit length is needed because the literal holds zero bytes, which would otherwise end
  // the view after "abc".
  EXPECT_EQ(h.view(), std::string_view("abc\0\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(K_SetStringCapacity(h, -1), 5);
  EXPECT_EQ(h.view(), std::string_view("abc\0\0", 5));
}

TEST_F(KCapacity, ByteArrayCapacity) {
  TN_BArray b{1, 2, 3};
  EXPECT_EQ(K_SetBArrayCapacity(b, 9), 25);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[2], 3);
  for (int i = 3; i < 25; ++i) EXPECT_EQ(b[i], 0) << i;
  // 20 still fits in the 25 from the call above, so nothing is reallocated to 20 + 16.
  EXPECT_EQ(K_SetBArrayCapacity(b, 20), 25);
  EXPECT_EQ(K_SetBArrayCapacity(b, -3), 7);
  EXPECT_EQ(b[1], 2);
  TN_BArray e;
  EXPECT_EQ(K_SetBArrayCapacity(e, 0), 0);
  EXPECT_EQ(K_SetBArrayCapacity(e, -100), 125);
}
