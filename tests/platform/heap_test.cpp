// System heap and managed 4-byte values: sizes, reference counts,
// copy-on-write, release of nested values, and no blocks left behind.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <sys/mman.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/managed.h"

#ifdef P3_SANITIZE
#include <sanitizer/lsan_interface.h>
#endif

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
  EXPECT_THROW(HeapRef(&onStack), EInvalidPointer);  // no 4-byte reference for it
  EXPECT_THROW(HeapRef(HeapBase() + (4ull << 30) - 8), EInvalidPointer);  // never handed out
  EXPECT_EQ(HeapRef(nullptr), 0u);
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

// ---- large blocks: page runs, merging, the resident cache ----

namespace {
constexpr size_t kMiB = size_t(1) << 20;

// Pages of [p, p+n) that are resident.
size_t ResidentPages(const void* p, size_t n) {
  const size_t pg = 4096;
  auto a = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(pg - 1);
  size_t len = (reinterpret_cast<uintptr_t>(p) + n - a + pg - 1) / pg;
  std::vector<unsigned char> v(len);
  if (mincore(reinterpret_cast<void*>(a), len * pg, v.data()) != 0) return 0;
  size_t r = 0;
  for (unsigned char c : v) r += c & 1;
  return r;
}
}  // namespace

// Four phases of 900 MB in blocks of one size each, every phase freed before
// the next: freed runs of any size merge and serve the next phase, so a fifth
// phase fits and the carved range stays near one phase. Pages are not
// touched (the range is reserved without backing).
TEST_F(Heap, PhasesOfDifferentSizesReuseMergedRuns) {
  const uint64_t start = HeapGetStats().usedRange;
  for (double mb : {1.0, 1.3, 1.6, 2.0, 2.5}) {
    SCOPED_TRACE(mb);
    const size_t size = size_t(mb * double(kMiB));
    std::vector<void*> blocks;
    for (size_t total = 0; total < 900 * kMiB; total += size) blocks.push_back(HeapAlloc(size));
    EXPECT_EQ(HeapGetStats().liveBytes, before.liveBytes + blocks.size() * size);
    for (void* b : blocks) HeapFree(b);
    EXPECT_EQ(HeapGetStats().liveBytes, before.liveBytes);
    EXPECT_LT(HeapGetStats().usedRange - start, 950 * kMiB) << "the range grows with every phase";
  }
}

// A freed large block stays resident for the next one; beyond the budget the
// oldest freed pages go back to the kernel.
TEST_F(Heap, FreedLargeBlocksStayResidentWithinTheBudget) {
  auto* a = static_cast<uint8_t*>(HeapAlloc(20 * kMiB));
  std::memset(a, 1, 20 * kMiB);
  HeapFree(a);
  EXPECT_GE(HeapGetStats().cachedBytes, 20 * kMiB);
  uint64_t range = HeapGetStats().usedRange;
  auto* b = static_cast<uint8_t*>(HeapAlloc(20 * kMiB));
  EXPECT_EQ(HeapGetStats().usedRange, range);
  EXPECT_GT(ResidentPages(b, 20 * kMiB), 20 * kMiB / 4096 * 9 / 10) << "the pages were given back";
  HeapFree(b);
  // Untouched blocks count too; more than the budget freed: the cache stays
  // within it.
  std::vector<void*> many;
  for (size_t i = 0; i < HeapCacheBudget / (16 * kMiB) + 4; ++i) many.push_back(HeapAlloc(16 * kMiB));
  for (void* p : many) HeapFree(p);
  EXPECT_LE(HeapGetStats().cachedBytes, HeapCacheBudget);
}

// Freed pages go back to the kernel in rounds, never one system call per
// free: blocks of 1 MiB freed one by one (each kept apart from the next by a
// small live block, so their runs do not merge) pass the budget three times
// over in a few rounds, the oldest runs first; blocks of 5 KB freed
// scattered (every other one, then the rest in random order) are scraps that
// stay until they merge. Pages are touched only where residence is checked.
TEST_F(Heap, FreedPagesGoBackInRoundsOldestFirst) {
  const size_t nBig = 3 * HeapCacheBudget / kMiB;
  std::vector<void*> big, spacers;
  for (size_t i = 0; i < nBig; ++i) {
    big.push_back(HeapAlloc(kMiB));
    spacers.push_back(HeapAlloc(5000));
  }
  auto* first = static_cast<uint8_t*>(big.front());
  auto* last = static_cast<uint8_t*>(big.back());
  std::memset(first, 1, kMiB);
  std::memset(last, 1, kMiB);
  const HeapStats s0 = HeapGetStats();
  for (void* p : big) HeapFree(p);
  const HeapStats s1 = HeapGetStats();
  const uint64_t rounds = s1.releaseRounds - s0.releaseRounds, calls = s1.releaseCalls - s0.releaseCalls;
  // Past the budget it is cut back to three quarters: a round per quarter.
  const uint64_t quarter = HeapCacheBudget / 4;
  EXPECT_GE(rounds, 1u);
  EXPECT_LE(rounds, nBig * kMiB / quarter + 1) << calls << " calls";
  EXPECT_LE(calls, nBig);
  EXPECT_LE(s1.cachedBytes, HeapCacheBudget + s0.cachedBytes);
  EXPECT_EQ(ResidentPages(first, kMiB), 0u) << "the oldest run was kept";
  EXPECT_GT(ResidentPages(last, kMiB), kMiB / 4096 / 2) << "the newest run was given back";
  for (void* p : spacers) HeapFree(p);

  // 5 KB each: two pages; every other one freed is more than the budget.
  const size_t kBlocks = HeapCacheBudget / 8192 * 5 / 2;
  std::vector<void*> small(kBlocks);
  for (void*& p : small) p = HeapAlloc(5000);
  const HeapStats s2 = HeapGetStats();
  for (size_t i = 0; i < kBlocks; i += 2) HeapFree(small[i]);
  const HeapStats s3 = HeapGetStats();
  EXPECT_GT(s3.cachedBytes - s2.cachedBytes, HeapCacheBudget) << "the test frees too little";
  EXPECT_EQ(s3.releaseCalls, s2.releaseCalls) << "isolated two-page runs were given back one by one";
  std::vector<size_t> rest;
  for (size_t i = 1; i < kBlocks; i += 2) rest.push_back(i);
  std::shuffle(rest.begin(), rest.end(), std::mt19937(5));
  for (size_t i : rest) HeapFree(small[i]);
  const HeapStats s4 = HeapGetStats();
  const uint64_t freed = kBlocks * 8192;
  EXPECT_LE(s4.releaseCalls - s2.releaseCalls, kBlocks / 20);
  EXPECT_LE(s4.releaseRounds - s2.releaseRounds, freed / quarter + freed / (HeapScrapCap / 4) + 2);
  EXPECT_LE(s4.cachedBytes, HeapCacheBudget + HeapScrapCap);
}

// Large blocks grow and shrink in place when the pages after them are free;
// a growth that cannot get half as much again takes the exact size.
TEST_F(Heap, LargeBlocksResizeInPlaceAndGrowthFallsBackToTheExactSize) {
  auto* p = static_cast<uint8_t*>(HeapAlloc(3000000));
  std::memset(p, 7, 200000);
  // Shrinking gives the pages past the new end back; growing takes them again.
  auto* q = static_cast<uint8_t*>(HeapRealloc(p, 200000));
  EXPECT_EQ(q, p);
  EXPECT_EQ(HeapBlockCapacity(q), 200000u / 4096 * 4096 + 4096 - 16);
  q = static_cast<uint8_t*>(HeapRealloc(q, 2500000));
  EXPECT_EQ(q, p) << "the free pages after the block were not taken";
  EXPECT_EQ(q[199999], 7);
  EXPECT_EQ(HeapBlockSize(q), 2500000u);
  HeapFree(q);
  // Half as much again (3.75 GiB) is more than the range holds: the block
  // grows to the exact size instead of failing.
  void* big = HeapAlloc(1024 * kMiB);
  void* grown = HeapRealloc(big, 2560 * kMiB);
  EXPECT_EQ(HeapBlockSize(grown), 2560 * kMiB);
  EXPECT_THROW(HeapAlloc(2048 * kMiB), EOutOfMemory);
  HeapFree(grown);
}

// ---- managed values against std:: models ----

// Random operations on strings and arrays of strings, mirrored on
// std::string and std::vector<std::string>; after every step the values
// equal their models and every block's reference count equals the number
// of holders found (variables, and elements of each distinct array).
TEST_F(HStringTest, RandomOperationsMatchStdModelsAndCountHolders) {
  constexpr int kStrs = 12, kArrs = 6;
  std::vector<HString> s(kStrs);
  std::vector<std::string> ms(kStrs);
  std::vector<HArray<HString>> a(kArrs);
  std::vector<std::vector<std::string>> ma(kArrs);
  std::mt19937 rng(15);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  auto text = [&] {
    std::string t(size_t(pick(3) == 0 ? pick(300) : pick(12)), ' ');
    for (char& c : t) c = char('a' + pick(26));
    return t;
  };
  // Arrays share on copy: a model change through one is a change through all
  // variables holding the same block, so models of sharing arrays are synced.
  auto syncArrays = [&](int from) {
    for (int j = 0; j < kArrs; ++j)
      if (j != from && a[j].Ref() && a[j].Ref() == a[from].Ref()) ma[j] = ma[from];
  };
  for (int step = 0; step < 20000; ++step) {
    int i = pick(kStrs), j = pick(kStrs), k = pick(kArrs), l = pick(kArrs);
    switch (pick(10)) {
      case 0: s[i] = s[j]; ms[i] = ms[j]; break;
      case 1: { std::string t = text(); s[i] = HString(t); ms[i] = t; break; }
      case 2: { std::string t = text(); s[i] += t; ms[i] += t; break; }
      case 3: s[i] += s[j].view(); ms[i] += ms[j]; break;
      case 4: { size_t n = size_t(pick(40)); s[i].SetLength(n); ms[i].resize(n, '\0'); break; }
      case 5:
        if (!ms[i].empty()) { size_t at = size_t(pick(int(ms[i].size()))); s[i].UniqueData()[at] = '#'; ms[i][at] = '#'; }
        break;
      case 6: a[k] = a[l]; ma[k] = ma[l]; break;
      case 7: { int n = pick(8); a[k].SetLength(n); ma[k].resize(size_t(n)); break; }  // unique now
      case 8:
        if (!ma[k].empty()) { int at = pick(int(ma[k].size())); a[k][at] = s[i]; ma[k][size_t(at)] = ms[i]; syncArrays(k); }
        break;
      case 9: a[k].push_back(s[i]); ma[k].push_back(ms[i]); break;
    }
    if (step % 50 != 0 && step != 19999) continue;
    std::map<HRef, int> strHolders, arrHolders;
    for (int x = 0; x < kStrs; ++x) {
      ASSERT_EQ(s[x].view(), ms[x]) << "step " << step;
      if (s[x].Ref()) ++strHolders[s[x].Ref()];
    }
    for (int x = 0; x < kArrs; ++x) {
      ASSERT_EQ(a[x].size(), ma[x].size()) << "step " << step;
      for (size_t e = 0; e < ma[x].size(); ++e) ASSERT_EQ(a[x][int64_t(e)].view(), ma[x][e]) << "step " << step;
      if (a[x].Ref() && arrHolders[a[x].Ref()]++ == 0)
        for (const HString& e : a[x]) if (e.Ref()) ++strHolders[e.Ref()];
    }
    for (auto [r, n] : strHolders) ASSERT_EQ(hstr::Refs(r), n) << "string block, step " << step;
    for (auto [r, n] : arrHolders) ASSERT_EQ(hdyn::Refs(r), n) << "array block, step " << step;
  }
}

// ---- a second thread ----

// Every build, optimised or instrumented, stops a heap call from a thread
// other than the one that made the heap, before it touches anything.
using HeapThreadDeathTest = HeapLeakCheck;

TEST_F(HeapThreadDeathTest, AnyCallFromASecondThreadAborts) {
  void* p = HeapAlloc(64);
  EXPECT_DEATH({
    std::thread t([] { HeapAlloc(8); });
    t.join();
  }, "second thread");
  EXPECT_DEATH({
    std::thread t([p] { HeapFree(p); });
    t.join();
  }, "second thread");
  EXPECT_DEATH({
    std::thread t([p] { HeapRealloc(p, 5000); });
    t.join();
  }, "second thread");
  HeapFree(p);
}

// ---- what the sanitizers see ----

struct VectorOwner : HeapObject {
  std::vector<int> items = std::vector<int>(1000, 5);
};

#ifdef P3_SANITIZE
using HeapDeathTest = HeapLeakCheck;

TEST_F(HeapDeathTest, OverflowIntoSlackOfAFreshBlock) {
  EXPECT_DEATH({
    auto* p = static_cast<volatile char*>(HeapAlloc(10));
    p[12] = 1;  // the class holds 16 bytes; 10 were asked for
  }, "AddressSanitizer");
}

TEST_F(HeapDeathTest, OverflowPastTheLastCarvedByte) {
  EXPECT_DEATH({
    // A large block of whole pages carved from the top ends at the top.
    const size_t size = 4096 * 300 - 16;
    auto* p = static_cast<volatile char*>(HeapAlloc(size));
    if (reinterpret_cast<const volatile uint8_t*>(p) + size != HeapBase() + HeapGetStats().usedRange) std::abort();
    p[size + 8] = 1;
  }, "AddressSanitizer");
}

TEST_F(HeapDeathTest, UseOfAFreedBlockAfterItsClassWasReused) {
  EXPECT_DEATH({
    auto* p = static_cast<volatile char*>(HeapAlloc(40));
    HeapFree(const_cast<char*>(p));
    for (int i = 0; i < 100; ++i) HeapAlloc(40);  // the class is in use again
    (void)p[0];
  }, "AddressSanitizer");
}

// The owners are made in a frame of their own, and the stack they used is
// overwritten before the check: a stale copy of a buffer's address left
// there would keep it reachable whether the heap is scanned or not.
[[gnu::noinline]] void MakeVectorOwners(HRef* held, int n) {
  for (int i = 0; i < n; ++i) held[i] = HeapRef(new VectorOwner);
}
[[gnu::noinline]] void OverwriteStack() {
  volatile char pad[256 * 1024];
  for (size_t i = 0; i < sizeof pad; i += 8) pad[i] = 0;
}

// std:: containers owned by objects in the heap are reachable: the carved
// range is a root region of the leak checker.
TEST_F(Heap, ContainersOwnedByHeapObjectsAreNoLeaks) {
  static HRef held[16] = {};  // 4-byte references only: no pointer the checker can follow
  MakeVectorOwners(held, 16);
  OverwriteStack();
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  for (HRef r : held) delete static_cast<VectorOwner*>(HeapPtr(r));
}

struct LargeVectorOwner : HeapObject {
  std::vector<int> items = std::vector<int>(1000, 5);
  char pad[200000] = {};  // a block of whole pages of its own
};

[[gnu::noinline]] void MakeLargeVectorOwners(HRef* held, int n) {
  for (int i = 0; i < n; ++i) held[i] = HeapRef(new LargeVectorOwner);
}

// A large block freed at the top takes the scanned range back with it; blocks
// carved again where it lay are scanned all the same.
TEST_F(Heap, BlocksWhereAFreedLargeBlockLayAreScanned) {
  HeapFree(HeapAlloc(256 * kMiB));
  static HRef held[8] = {};
  MakeLargeVectorOwners(held, 8);
  OverwriteStack();
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  for (HRef r : held) delete static_cast<LargeVectorOwner*>(HeapPtr(r));
}
#endif
