// System heap and managed 4-byte values: sizes, reference counts,
// copy-on-write, release of nested values, and no blocks left behind.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <random>
#include <vector>

#include "platform/managed.h"

using namespace p3;


using Heap = HeapLeakCheck;

TEST_F(Heap, AllocFreeReuseAndAlignment) {
  std::vector<void*> ps;
  for (size_t n : {0u, 1u, 7u, 8u, 9u, 511u, 512u, 513u, 4096u, 100000u, 3000000u}) {
    void* p = HeapAllocZero(n);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    EXPECT_EQ(HeapBlockSize(p), n);
    EXPECT_TRUE(HeapContains(p, n));
    EXPECT_NE(HeapRef(p), 0u);
    EXPECT_EQ(HeapPtr(HeapRef(p)), p);
    ps.push_back(p);
  }
  EXPECT_EQ(HeapGetStats().liveBlocks, before.liveBlocks + ps.size());
  for (void* p : ps) HeapFree(p);
  // Freed pages are handed out again: the carved range does not grow.
  uint64_t range = HeapGetStats().usedRange;
  void* again = HeapAlloc(3000000);
  EXPECT_EQ(HeapGetStats().usedRange, range);
  HeapFree(again);
}

TEST_F(Heap, ReallocKeepsBytes) {
  auto* p = static_cast<char*>(HeapAlloc(10));
  std::memcpy(p, "0123456789", 10);
  p = static_cast<char*>(HeapRealloc(p, 100000));
  EXPECT_EQ(std::string(p, 10), "0123456789");
  p = static_cast<char*>(HeapRealloc(p, 4));
  EXPECT_EQ(std::string(p, 4), "0123");
  EXPECT_EQ(HeapBlockSize(p), 4u);
  HeapFree(p);
}

// Appending piece by piece must not move the block on every step.
TEST_F(Heap, GrowingBlockMovesRarelyAndKeepsBytes) {
  auto* p = static_cast<char*>(HeapAlloc(7));
  std::memcpy(p, "abcdefg", 7);
  int moves = 0;
  for (size_t n = 14; n <= 7 * 2000; n += 7) {
    auto* q = static_cast<char*>(HeapRealloc(p, n));
    if (q != p) ++moves;
    p = q;
    std::memcpy(p + n - 7, "abcdefg", 7);
    ASSERT_EQ(HeapBlockSize(p), n);
  }
  EXPECT_LT(moves, 40);
  for (size_t i = 0; i < 7 * 2000; ++i) ASSERT_EQ(p[i], "abcdefg"[i % 7]) << i;
  EXPECT_EQ(HeapGetStats().liveBytes, before.liveBytes + 7 * 2000);
  // Shrinking a little keeps the block; shrinking a lot moves it to a smaller class.
  char* q = static_cast<char*>(HeapRealloc(p, 7 * 2000 - 100));
  EXPECT_EQ(q, p);
  q = static_cast<char*>(HeapRealloc(q, 10));
  EXPECT_NE(q, p);
  EXPECT_EQ(std::string(q, 10), "abcdefgabc");
  HeapFree(q);
}

TEST_F(Heap, BadPointersAndAddressesRaise) {
  int onStack = 0;
  EXPECT_THROW(HeapFree(&onStack), EInvalidPointer);
  void* p = HeapAlloc(16);
  HeapFree(p);
  EXPECT_THROW(HeapFree(p), EInvalidPointer);  // double free is caught
  EXPECT_THROW(HeapCheckRange(0, 4), EAccessViolation);
  EXPECT_THROW(HeapCheckRange(0xFFFFFFF0u, 4), EAccessViolation);
  void* q = HeapAlloc(32);
  EXPECT_NO_THROW(HeapCheckRange(HeapRef(q), 32));
  HeapFree(q);
}

TEST_F(Heap, RandomWorkloadLeavesNothing) {
  std::mt19937 rng(7);
  std::vector<std::pair<uint8_t*, size_t>> live;
  for (int i = 0; i < 20000; ++i) {
    if (live.empty() || rng() % 3) {
      size_t n = rng() % 5 == 0 ? rng() % 70000 : rng() % 300;
      auto* p = static_cast<uint8_t*>(HeapAlloc(n));
      std::memset(p, uint8_t(n), n);
      live.emplace_back(p, n);
    } else {
      size_t k = rng() % live.size();
      auto [p, n] = live[k];
      for (size_t j = 0; j < n; ++j) ASSERT_EQ(p[j], uint8_t(n));
      HeapFree(p);
      live[k] = live.back();
      live.pop_back();
    }
  }
  for (auto [p, n] : live) HeapFree(p);
}

using HStringTest = HeapLeakCheck;

TEST_F(HStringTest, SizeRefCountAndCopyOnWrite) {
  static_assert(sizeof(HString) == 4);
  HString a("hello");
  EXPECT_EQ(a.RefCount(), 1);
  HString b = a;
  EXPECT_EQ(a.Ref(), b.Ref());
  EXPECT_EQ(a.RefCount(), 2);
  b.UniqueData()[0] = 'j';  // b is copied before the change
  EXPECT_EQ(a, "hello");
  EXPECT_EQ(b, "jello");
  EXPECT_EQ(a.RefCount(), 1);
  HString c;
  EXPECT_TRUE(c.empty());
  EXPECT_STREQ(c.c_str(), "");
  EXPECT_EQ(HString("").Ref(), 0u);  // the empty string is nil
  c = a;
  c += ", world";
  EXPECT_EQ(c, "hello, world");
  EXPECT_EQ(a, "hello");
  c += c.view();  // appending itself
  EXPECT_EQ(c, "hello, worldhello, world");
  c.SetLength(3);
  EXPECT_EQ(c, "hel");
  EXPECT_EQ(c.c_str()[3], '\0');
  c.SetLength(5);
  EXPECT_EQ(c.view(), std::string_view("hel\0\0", 5));
  EXPECT_THROW(c[5], ERangeError);
  HString m = std::move(c);
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(m.size(), 5u);
}

TEST_F(HStringTest, RawSlotsKeepCounts) {
  HString a("slot");
  HRef slot = 0;
  slot = a.Ref();
  hstr::AddRef(slot);
  EXPECT_EQ(a.RefCount(), 2);
  HString b = HString::FromRef(slot);
  EXPECT_EQ(a.RefCount(), 3);
  hstr::Release(slot);
  EXPECT_EQ(a.RefCount(), 2);
}

using HArrayTest = HeapLeakCheck;

TEST_F(HArrayTest, SharingAndUniqueOnSetLength) {
  static_assert(sizeof(HArray<double>) == 4);
  HArray<int32_t> a{1, 2, 3};
  HArray<int32_t> b = a;  // shared: a change through one is seen by both
  b[0] = 10;
  EXPECT_EQ(a[0], 10);
  EXPECT_EQ(a.RefCount(), 2);
  b.SetLength(4);  // unique now
  EXPECT_EQ(a.RefCount(), 1);
  b[1] = 20;
  EXPECT_EQ(a[1], 2);
  EXPECT_EQ(b[3], 0);
  EXPECT_EQ(b.High(), 3);
  EXPECT_THROW(a[3], ERangeError);
  EXPECT_THROW(a[-1], ERangeError);
  HArray<int32_t> c = b.Copy(1, 2);
  EXPECT_EQ(c.Length(), 2);
  EXPECT_EQ(c[0], 20);
  c.SetLength(0);
  EXPECT_TRUE(c.empty());
}

TEST_F(HArrayTest, StringsAndNestedArraysAreReleased) {
  HString s("shared text");
  {
    HArray<HString> arr;
    arr.SetLength(3);
    arr[0] = s;
    arr[2] = s;
    EXPECT_EQ(s.RefCount(), 3);
    HArray<HString> copy = arr;
    copy.SetLength(2);  // copy is made unique: holds its own references
    EXPECT_EQ(s.RefCount(), 4);
    arr.SetLength(1);  // element 2 released
    EXPECT_EQ(s.RefCount(), 3);
    HArray<HArray<HString>> matrix;
    matrix.SetLength(2);
    matrix[0] = arr;
    matrix[1] = copy;
    for (int i = 0; i < 100; ++i) matrix.push_back(copy);
    EXPECT_EQ(copy.RefCount(), 102);
  }
  EXPECT_EQ(s.RefCount(), 1);
}
