// Block kinds and the live block holding an address: what lets the script
// side check references and pointers it is handed before using them.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "heap_leak_check.h"
#include "platform/heap.h"
#include "platform/heap_changes.h"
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

// The change count moves with every free (a reallocation that moves its
// block included) and every change of a kind, and with nothing else: a
// reference checked once holds while the count stays.
TEST_F(HeapKind, ChangeCountMovesWhenALiveBlockCanStopBeingOne) {
  const uint64_t start = p3::HeapChangeCount();
  void* a = p3::HeapAlloc(64);
  void* b = p3::HeapAllocZero(5000);
  EXPECT_EQ(p3::HeapChangeCount(), start);  // allocations
  p3::HeapSetKind(a, p3::kHeapKindUDObject);
  const uint64_t kinded = p3::HeapChangeCount();
  EXPECT_GT(kinded, start);
  b = p3::HeapRealloc(b, 4500);  // shrinking inside its pages stays in place
  EXPECT_EQ(p3::HeapChangeCount(), kinded);
  const p3::HRef before = p3::HeapRef(a);
  a = p3::HeapRealloc(a, 1 << 20);  // too big for its place: moved
  ASSERT_NE(p3::HeapRef(a), before);
  const uint64_t moved = p3::HeapChangeCount();
  EXPECT_GT(moved, kinded);
  p3::HeapFree(b);
  EXPECT_GT(p3::HeapChangeCount(), moved);
  p3::HeapFree(a);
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

// The block holding an address, after allocations, frees and page runs grown
// and shrunk in place, against the live blocks this test holds: every byte
// of a block (near its start, deep inside a large one, its exact end), the
// headers and the bytes of freed blocks.
TEST_F(HeapKind, LiveBlockAtAnyDepthAfterGrowingAndShrinking) {
  std::mt19937 rng(81);
  std::map<p3::HRef, size_t> live;  // start -> size asked
  std::vector<std::pair<p3::HRef, size_t>> freed;
  const size_t sizes[] = {8, 24, 500, 4096, 4080, 5000, (1u << 20) - 16, 3u << 20, 9u << 20};
  auto alloc = [&](size_t n) { live[p3::HeapRef(p3::HeapAlloc(n))] = n; };
  for (int i = 0; i < 60; ++i) alloc(sizes[rng() % std::size(sizes)]);
  for (int i = 0; i < 20; ++i) {  // free some, grow or shrink others (in place or moved)
    auto it = std::next(live.begin(), long(rng() % live.size()));
    const p3::HRef r = it->first;
    const size_t n = it->second;
    live.erase(it);
    if (i % 3 == 0) {
      p3::HeapFree(p3::HeapPtr(r));
      freed.emplace_back(r, n);
    } else {
      const size_t m = i % 3 == 1 ? n * 2 + 4096 : n / 3 + 1;
      void* q = p3::HeapRealloc(p3::HeapPtr(r), m);
      if (p3::HeapRef(q) != r) freed.emplace_back(r, n);
      live[p3::HeapRef(q)] = m;
    }
  }
  for (int i = 0; i < 10; ++i) alloc(sizes[rng() % std::size(sizes)]);
  auto holder = [&](p3::HRef r, size_t n) -> p3::HRef {  // the test's own live block holding [r, r + n)
    auto it = live.upper_bound(r);
    if (it == live.begin()) return 0;
    --it;
    return r - it->first <= it->second && n <= it->second - (r - it->first) ? it->first : 0;
  };
  int checked = 0;
  for (const auto& [s, n] : live) {
    const p3::HRef probes[] = {s, p3::HRef(s + n / 2), p3::HRef(s + n - 1), p3::HRef(s + n)};
    for (p3::HRef r : probes) {
      const size_t len = r == s + n ? 0 : 1;
      p3::HRef start = 0;
      size_t size = 0;
      ASSERT_TRUE(p3::HeapLiveBlockOf(r, len, &start, &size)) << s << "+" << r - s;
      EXPECT_EQ(start, s);
      EXPECT_EQ(size, n);
      ++checked;
    }
    EXPECT_FALSE(p3::HeapLiveBlockOf(s + p3::HRef(n), 1));
    EXPECT_FALSE(p3::HeapLiveBlockOf(s - 8, 4)) << "header of " << s;
    EXPECT_FALSE(p3::HeapLiveBlockOf(s, n + 1));
  }
  for (const auto& [s, n] : freed)
    for (p3::HRef r : {s, p3::HRef(s + n / 2), p3::HRef(s + n - 1)}) {
      p3::HRef start = 0;
      const bool ok = p3::HeapLiveBlockOf(r, 1, &start);
      EXPECT_EQ(ok ? start : 0, holder(r, 1)) << "freed " << s << "+" << r - s;
      ++checked;
    }
  EXPECT_GE(checked, 4 * 50);
  for (const auto& [s, n] : live) p3::HeapFree(p3::HeapPtr(s));
}

}  // namespace
