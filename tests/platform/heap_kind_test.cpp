// Block kinds and the live block holding an address: what lets the script
// side check references and pointers it is handed before using them.
#include <gtest/gtest.h>

#include "heap_leak_check.h"
#include "platform/heap.h"
#include "platform/managed.h"

namespace {

struct HeapKind : HeapLeakCheck {};

TEST_F(HeapKind, KindsOfLiveBlocksOnly) {
  p3::HString s("text");
  p3::HArray<int32_t> a(3);
  void* obj = p3::HeapAlloc(40);
  p3::HeapSetKind(obj, p3::kHeapKindUDObject);
  EXPECT_EQ(p3::HeapKindOf(s.Ref() - 8), p3::kHeapKindString);
  EXPECT_EQ(p3::HeapKindOf(a.Ref() - 8), p3::kHeapKindDynArray);
  EXPECT_EQ(p3::HeapKindOf(p3::HeapRef(obj)), p3::kHeapKindUDObject);
  EXPECT_EQ(p3::HeapKindOf(s.Ref()), -1);            // inside a block
  EXPECT_EQ(p3::HeapKindOf(p3::HeapRef(obj) + 4), -1);  // not 8-aligned
  EXPECT_EQ(p3::HeapKindOf(0xFFFFFFF8u), -1);        // beyond what was handed out
  // Growing keeps the kind; a freed block has none, a reused one starts at 0.
  obj = p3::HeapRealloc(obj, 4000);
  EXPECT_EQ(p3::HeapKindOf(p3::HeapRef(obj)), p3::kHeapKindUDObject);
  p3::HeapFree(obj);
  void* once = p3::HeapAlloc(200);
  p3::HeapSetKind(once, p3::kHeapKindString);
  p3::HRef r = p3::HeapRef(once);
  p3::HeapFree(once);
  EXPECT_EQ(p3::HeapKindOf(r), -1);
  void* again = p3::HeapAlloc(200);
#ifndef P3_SANITIZE  // sanitizer builds quarantine freed blocks before reuse
  EXPECT_EQ(p3::HeapRef(again), r);
#endif
  EXPECT_EQ(p3::HeapKindOf(r), p3::HeapRef(again) == r ? int(p3::kHeapKindNone) : -1);
  // Bytes inside a block that look like a header of an object are not one.
  auto* forged = static_cast<uint32_t*>(p3::HeapAllocZero(64));
  forged[2] = 40;                                       // size
  forged[3] = 5u | (uint32_t(p3::kHeapKindUDObject) << 8) | (0xB10Cu << 16);  // class, kind, live
  EXPECT_EQ(p3::HeapKindOf(p3::HeapRef(forged) + 16), -1);
  EXPECT_TRUE(p3::HeapLiveBlockOf(p3::HeapRef(forged) + 16, 8));  // but it is inside a live block
  p3::HeapFree(forged);
  int local = 0;
  p3::HeapSetKind(&local, p3::kHeapKindUDObject);  // outside the heap: ignored
  p3::HeapFree(again);
}

TEST_F(HeapKind, LiveBlockHoldingARange) {
  auto* small = static_cast<uint8_t*>(p3::HeapAlloc(24));
  auto* big = static_cast<uint8_t*>(p3::HeapAlloc(1 << 20));
  p3::HRef rs = p3::HeapRef(small), rb = p3::HeapRef(big);
  p3::HRef start = 0;
  size_t size = 0;
  EXPECT_TRUE(p3::HeapLiveBlockOf(rs + 4, 20, &start, &size));
  EXPECT_EQ(start, rs);
  EXPECT_EQ(size, 24u);
  EXPECT_FALSE(p3::HeapLiveBlockOf(rs + 4, 21));  // runs past the block
  EXPECT_FALSE(p3::HeapLiveBlockOf(rs - 4, 4));   // the header
  EXPECT_TRUE(p3::HeapLiveBlockOf(rb + (1 << 20) - 8, 8, &start));
  EXPECT_EQ(start, rb);
  EXPECT_FALSE(p3::HeapLiveBlockOf(0, 1));
  EXPECT_FALSE(p3::HeapLiveBlockOf(0xFFFFFFF0u, 4));
  p3::HeapFree(small);
  EXPECT_FALSE(p3::HeapLiveBlockOf(rs, 4));  // freed
  p3::HeapFree(big);
}

}  // namespace
