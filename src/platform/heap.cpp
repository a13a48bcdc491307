// System heap allocator (see heap.h for the model).
//
// Pages of the range are handed out by a page allocator: runs of whole pages
// carved from the top, freed runs merged with free neighbours and kept in
// bins by length (see PageState). Freed pages stay resident up to the cache
// budget (given back in rounds, oldest runs first; see TrimCache), so a large
// block freed and allocated again does not fault its pages in again.
//
// Small blocks (capacity up to kSmallMax) come from size classes: singly
// linked free lists, new blocks bump-carved from 1 MiB chunks of pages.
// Block layout: [u32 size asked][u8 class][u8 kind][u16 state] user bytes... The
// header sits 8 bytes before the user pointer; a free small block keeps its
// free-list link (the HRef of the next free user pointer) in its first 4
// bytes. Large blocks are page runs: [u32 pages][u32 0][header] user bytes,
// so their user pointer is the run's start + 16.
//
// Under AddressSanitizer every carved chunk and run is poisoned as a whole
// and only the bytes asked for are unpoisoned; a zone after the last carved
// byte stays poisoned; freed small blocks pass through a FIFO quarantine
// before they are reused. The carved part of the range is a LeakSanitizer
// root region, so C++ objects in the heap that own std:: containers keep
// them reachable.
//
// A bitmap with one bit per 8 bytes of the range marks the start of every
// live block (set when a block is handed out, cleared when it is freed), with
// a summary bit per 64-bit word of it; HeapKindOf and HeapLiveBlockOf check
// the 4-byte references a script supplies through it, so bytes inside a
// block that merely look like a header are never taken for one. A table with
// one entry per page names the live page-run block each page belongs to, so
// finding the block that holds an address costs the same at any distance
// into the block: only addresses outside page-run blocks search the bitmap,
// and then no further back than a small block reaches.
#include "platform/heap.h"
#include "platform/heap_changes.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/exceptions.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define P3_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define P3_ASAN 1
#endif
#ifdef P3_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace p3 {
namespace heap_detail {
uint8_t* g_base = nullptr;
uint64_t g_top = 0;
uint64_t g_changes = 0;

[[noreturn]] void ThrowForeignPointer(const void* p) {
  (void)p;
  throw EInvalidPointer();
}
}  // namespace heap_detail

using namespace heap_detail;

namespace {

constexpr uint64_t kRange = 4ull << 30;
constexpr uint64_t kPage = 4096;
constexpr uint32_t kRangePages = uint32_t(kRange / kPage);
constexpr uint32_t kHeader = 8;
constexpr uint32_t kLargeHeader = 16;
constexpr uint16_t kLive = 0xB10C;
constexpr uint16_t kFree = 0xF4EE;
[[maybe_unused]] constexpr uint16_t kHeld = 0x0BAD;  // freed, waiting in the quarantine
constexpr uint8_t kLargeClass = 0xFF;
constexpr int kSmallClasses = 64;                 // 8 .. 512 by 8
constexpr int kDoublings = 3;                    // classes above 512 bytes: up to 4 KiB
constexpr int kClasses = kSmallClasses + 4 * kDoublings;  // 4 per doubling
constexpr uint64_t kSmallMax = 512u << kDoublings;
constexpr uint64_t kChunk = 1 << 20;
constexpr uint64_t kCachePages = HeapCacheBudget / kPage;
// A free run with fewer resident pages than this is a scrap: given back only
// once it merges into a larger run or the scraps pass their own cap, so that
// freeing scattered blocks does not make a system call each (a C allocator
// keeps such holes too).
constexpr uint32_t kReleaseMinPages = 32;
constexpr uint64_t kScrapPages = HeapScrapCap / kPage;
#ifdef P3_ASAN
constexpr uint64_t kRedZone = 64 * 1024;  // poisoned after the last carved byte
#endif

struct Header {
  uint32_t size;
  uint8_t cls;
  uint8_t kind;  // HeapKind of the block (0 until its owner says)
  uint16_t state;
};
static_assert(kClasses < kLargeClass);

// ---- page allocator ----

// Free runs are found through arrays indexed by page (boundary tags: the
// length at a run's first page, the first page at its last one) and kept in
// bins by length: one bin per length up to 256 pages, then four per doubling;
// a bitmap tells which bins hold runs. Runs that may hold resident pages are
// also on a list in the order they were freed.
constexpr int kExactBins = 256;
constexpr int kBins = kExactBins + 4 * 12;  // up to 2^20 pages

struct PageState {
  // Per page, calloc'ed (untouched pages of these arrays cost nothing).
  // Links hold page + 1, 0 meaning none.
  uint32_t* len;      // at a free run's first page: its length
  uint32_t* startOf;  // at a free run's last page: first page + 1
  uint32_t* bnext;    // bin list
  uint32_t* bprev;
  uint32_t* dirty;    // at a free run's first page: pages that may be resident
  uint32_t* lnext;    // on one of the two lists of runs with resident pages
  uint32_t* lprev;
  uint32_t* liveRun;  // per page of a live page-run block: the run's first page + 1
  uint32_t binHead[kBins] = {};
  uint64_t binMask[(kBins + 63) / 64] = {};
  // Runs with resident pages, oldest first: list 0 those worth a release
  // (kReleaseMinPages or more), list 1 the scraps; pages of each.
  uint32_t lruHead[2] = {}, lruTail[2] = {};
  uint64_t listPages[2] = {};
  uint64_t dirtyPages = 0;
  uint32_t topPage = 1;  // page 0 is never handed out: ref 0 stays nil
};

PageState* g_ps = nullptr;
uint64_t* g_starts = nullptr;   // one bit per 8 bytes: a live block starts here
uint64_t* g_startSum = nullptr; // one bit per word of g_starts: the word is not 0
HRef g_freeList[kClasses];
uint64_t g_classSize[kClasses];
uint8_t* g_chunkCur = nullptr;
uint8_t* g_chunkEnd = nullptr;
HeapStats g_stats;
pthread_t g_owner;

#ifdef P3_ASAN
uint64_t g_rootRegion = 0;  // size of the range registered with LeakSanitizer

// FIFO of freed small blocks not yet on their free lists.
constexpr uint32_t kQuarantineSlots = 1 << 14;
constexpr uint64_t kQuarantineBytes = 16ull << 20;
HRef g_quarantine[kQuarantineSlots];
uint32_t g_qHead = 0, g_qCount = 0;
uint64_t g_qBytes = 0;
#endif

void InitClasses() {
  for (int i = 0; i < kSmallClasses; ++i) g_classSize[i] = uint64_t(i + 1) * 8;
  uint64_t p = 512;
  int c = kSmallClasses;
  for (int d = 0; d < kDoublings; ++d, p *= 2)
    for (int k = 1; k <= 4; ++k) g_classSize[c++] = p + p * k / 4;
}

int ClassOf(uint64_t size) {
  if (size == 0) size = 1;
  if (size <= 512) return int((size + 7) / 8) - 1;
  // Smallest class above 512 that holds size.
  int lg = 63 - __builtin_clzll(size - 1);  // 2^lg < size <= 2^(lg+1)
  uint64_t p = 1ull << lg;                   // p >= 512
  int base = kSmallClasses + (lg - 9) * 4;
  for (int k = 1; k <= 4; ++k)
    if (p + p * k / 4 >= size) return base + k - 1;
  return base + 3;
}

[[gnu::noinline, gnu::cold]] void SecondThread() {
  if (!g_base) return;  // no heap yet: the call only meets the pointer checks
  std::fprintf(stderr, "p3 system heap: called from a second thread\n");
  std::abort();
}

// Called from a thread other than the one that made the heap: the heap is
// not thread-safe, so every build stops here instead of corrupting it (one
// comparison of the calling thread's handle).
inline void CheckThread() {
  if (!pthread_equal(pthread_self(), g_owner)) [[unlikely]]
    SecondThread();
}

inline uint8_t* PageAddr(uint32_t page) { return g_base + uint64_t(page) * kPage; }

inline void MarkStart(const void* user) {
  uint64_t slot = uint64_t(static_cast<const uint8_t*>(user) - g_base) >> 3;
  g_starts[slot >> 6] |= uint64_t(1) << (slot & 63);
  g_startSum[slot >> 12] |= uint64_t(1) << ((slot >> 6) & 63);
}
inline void ClearStart(const void* user) {
  uint64_t slot = uint64_t(static_cast<const uint8_t*>(user) - g_base) >> 3;
  uint64_t& w = g_starts[slot >> 6];
  w &= ~(uint64_t(1) << (slot & 63));
  if (!w) g_startSum[slot >> 12] &= ~(uint64_t(1) << ((slot >> 6) & 63));
}
inline bool IsStart(uint64_t off) {
  uint64_t slot = off >> 3;
  return (g_starts[slot >> 6] >> (slot & 63)) & 1;
}
// The offset of the last live block start at or below off and at or above
// low; 0 when none. Costs one step per 32 KiB between them at most.
uint64_t StartAtOrBelow(uint64_t off, uint64_t low) {
  uint64_t slot = off >> 3;
  uint64_t w = slot >> 6;
  const uint64_t lowWord = (low >> 3) >> 6;
  uint64_t bits = g_starts[w] & (~uint64_t(0) >> (63 - (slot & 63)));
  if (!bits) {
    // Words below w in the same summary word, then whole summary words.
    uint64_t sw = w >> 6;
    uint64_t sbits = (w & 63) ? g_startSum[sw] & (~uint64_t(0) >> (64 - (w & 63))) : 0;
    while (!sbits) {
      if (sw == 0 || (sw << 6) <= lowWord) return 0;
      sbits = g_startSum[--sw];
    }
    w = (sw << 6) + uint64_t(63 - __builtin_clzll(sbits));
    bits = g_starts[w];
  }
  const uint64_t s = ((w << 6) + uint64_t(63 - __builtin_clzll(bits))) << 3;
  return s >= low ? s : 0;
}

// Pages [first, first + n) belong to the live page-run block starting at
// page run (run + 1 stored), or to none (0 stored).
inline void SetLiveRun(uint32_t first, uint32_t n, uint32_t run) {
  uint32_t* t = g_ps->liveRun + first;
  std::fill(t, t + n, run);
}

void SetTop(uint32_t page) {
  g_ps->topPage = page;
  g_top = uint64_t(page) * kPage;
#ifdef P3_ASAN
  // Overruns past the last carved byte land in a poisoned zone.
  if (g_top + kRedZone <= kRange) POISON(g_base + g_top, kRedZone);
#endif
}

#ifdef P3_ASAN
// The pages that hold blocks are scanned for pointers to C++ objects: the
// range registered with the leak checker runs from the base to past the last
// of them, in steps of 1 MB so that registering stays rare. Every leak check
// (each test case's, and the one at exit) reads the whole registered range,
// and each page of it not in memory is a page fault: 64 MB steps took 0.6 s
// of CPU per process, and a range left at the size of a freed 2.5 GB block
// 30 s of every later check.
void FitRootRegion(uint64_t end) {
  const uint64_t want = std::min<uint64_t>(kRange, (end + (1ull << 20) - 1) & ~((1ull << 20) - 1));
  if (want == g_rootRegion) return;
  if (g_rootRegion) __lsan_unregister_root_region(g_base, g_rootRegion);
  g_rootRegion = want;
  if (want) __lsan_register_root_region(g_base, g_rootRegion);
}
#endif

// Pages before endPage hold blocks from now on.
inline void CoverPages(uint64_t endPage) {
#ifdef P3_ASAN
  if (endPage * kPage > g_rootRegion) FitRootRegion(endPage * kPage);
#else
  (void)endPage;
#endif
}

// The free run [first, first + n) ends at the top: no block lies past its
// start, and the registered range shrinks when it reaches far beyond that.
inline void UncoverFreeTop(uint32_t first, uint32_t n) {
#ifdef P3_ASAN
  if (first + n == g_ps->topPage && g_rootRegion > uint64_t(first) * kPage + (64ull << 20))
    FitRootRegion(uint64_t(first) * kPage);
#else
  (void)first, (void)n;
#endif
}

int BinOf(uint32_t n) {
  if (n <= uint32_t(kExactBins)) return int(n) - 1;
  int lg = 31 - __builtin_clz(n - 1);  // 2^lg < n <= 2^(lg+1), lg >= 8
  uint32_t p = 1u << lg;
  int base = kExactBins + (lg - 8) * 4;
  for (int k = 1; k <= 4; ++k)
    if (p + p / 4 * uint32_t(k) >= n) return base + k - 1;
  return base + 3;
}

void LinkBin(uint32_t first, uint32_t n) {
  PageState& ps = *g_ps;
  int b = BinOf(n);
  ps.bprev[first] = 0;
  ps.bnext[first] = ps.binHead[b];
  if (ps.binHead[b]) ps.bprev[ps.binHead[b] - 1] = first + 1;
  ps.binHead[b] = first + 1;
  ps.binMask[b / 64] |= uint64_t(1) << (b % 64);
}

void UnlinkBin(uint32_t first, uint32_t n) {
  PageState& ps = *g_ps;
  int b = BinOf(n);
  uint32_t nx = ps.bnext[first], pv = ps.bprev[first];
  if (pv) ps.bnext[pv - 1] = nx;
  else ps.binHead[b] = nx;
  if (nx) ps.bprev[nx - 1] = pv;
  if (!ps.binHead[b]) ps.binMask[b / 64] &= ~(uint64_t(1) << (b % 64));
}

// The list of resident runs that a run with this many resident pages is on.
inline int ListOf(uint32_t dirty) { return dirty >= kReleaseMinPages ? 0 : 1; }

void UnlinkLru(uint32_t first) {
  PageState& ps = *g_ps;
  const int l = ListOf(ps.dirty[first]);
  uint32_t nx = ps.lnext[first], pv = ps.lprev[first];
  if (pv) ps.lnext[pv - 1] = nx;
  else ps.lruHead[l] = nx;
  if (nx) ps.lprev[nx - 1] = pv;
  else ps.lruTail[l] = pv;
  ps.listPages[l] -= ps.dirty[first];
  ps.dirtyPages -= ps.dirty[first];
}

void AddRun(uint32_t first, uint32_t n, uint32_t dirty) {
  PageState& ps = *g_ps;
  ps.len[first] = n;
  ps.startOf[first + n - 1] = first + 1;
  LinkBin(first, n);
  ps.dirty[first] = dirty;
  if (dirty) {
    const int l = ListOf(dirty);
    ps.lnext[first] = 0;
    ps.lprev[first] = ps.lruTail[l];
    if (ps.lruTail[l]) ps.lnext[ps.lruTail[l] - 1] = first + 1;
    else ps.lruHead[l] = first + 1;
    ps.lruTail[l] = first + 1;
    ps.listPages[l] += dirty;
    ps.dirtyPages += dirty;
  }
}

// Takes a free run out of every index; its length and resident count.
std::pair<uint32_t, uint32_t> RemoveRun(uint32_t first) {
  PageState& ps = *g_ps;
  uint32_t n = ps.len[first], dirty = ps.dirty[first];
  UnlinkBin(first, n);
  if (dirty) UnlinkLru(first);
  ps.len[first] = 0;
  ps.dirty[first] = 0;
  ps.startOf[first + n - 1] = 0;
  return {n, dirty};
}

// Gives the oldest runs of list l back to the kernel, each whole with one
// call, until the list holds at most keep pages.
void ReleaseOldest(int l, uint64_t keep) {
  PageState& ps = *g_ps;
  bool any = false;
  while (ps.listPages[l] > keep && ps.lruHead[l]) {
    const uint32_t first = ps.lruHead[l] - 1;
    madvise(PageAddr(first), uint64_t(ps.len[first]) * kPage, MADV_DONTNEED);
    ++g_stats.releaseCalls;
    any = true;
    UnlinkLru(first);
    ps.dirty[first] = 0;
  }
  if (any) ++g_stats.releaseRounds;
}

// Runs worth a release are kept within the budget, scraps within their cap;
// either is cut back to three quarters when it passes its limit, so frees
// between two rounds make no system call.
inline void TrimCache() {
  PageState& ps = *g_ps;
  if (ps.listPages[0] > kCachePages) [[unlikely]]
    ReleaseOldest(0, kCachePages / 4 * 3);
  if (ps.listPages[1] > kScrapPages) [[unlikely]]
    ReleaseOldest(1, kScrapPages / 4 * 3);
}

// The remainder of a run whose first n pages are taken goes back as a run.
void SplitRun(uint32_t first, uint32_t n, std::pair<uint32_t, uint32_t> run) {
  if (run.first > n) AddRun(first + n, run.first - n, run.second > n ? run.second - n : 0);
}

// The free run whose last page is just below the top, or -1.
int64_t RunBelowTop() {
  uint32_t t = g_ps->topPage;
  return t > 1 && g_ps->startOf[t - 1] ? int64_t(g_ps->startOf[t - 1] - 1) : -1;
}

// A run of n pages: a free run of the bin that fits (first fit within a
// shared bin), else the free run at the top extended, else fresh pages from
// the top. 0 when the range is full.
uint32_t TakePages(uint32_t n) {
  PageState& ps = *g_ps;
  int b = BinOf(n);
  if (b >= kExactBins) {
    for (uint32_t r = ps.binHead[b]; r; r = ps.bnext[r - 1])
      if (ps.len[r - 1] >= n) {
        uint32_t first = r - 1;
        SplitRun(first, n, RemoveRun(first));
        return first;
      }
    ++b;
  }
  for (int w = b / 64; w < (kBins + 63) / 64; ++w) {
    uint64_t m = ps.binMask[w];
    if (w == b / 64) m &= ~uint64_t(0) << (b % 64);
    if (!m) continue;
    uint32_t first = ps.binHead[w * 64 + __builtin_ctzll(m)] - 1;
    SplitRun(first, n, RemoveRun(first));
    return first;
  }
  int64_t below = RunBelowTop();
  if (below >= 0) {
    uint32_t first = uint32_t(below);
    uint32_t need = n - ps.len[first];
    if (uint64_t(ps.topPage) + need > kRangePages) return 0;
    RemoveRun(first);
    SetTop(ps.topPage + need);
    return first;
  }
  if (uint64_t(ps.topPage) + n > kRangePages) return 0;
  uint32_t first = ps.topPage;
  SetTop(ps.topPage + n);
  return first;
}

uint32_t AllocPages(uint32_t n) {
  const uint32_t first = TakePages(n);
  if (first) CoverPages(uint64_t(first) + n);
  return first;
}

// Frees a run, merging it with free neighbours; its pages count as resident.
void FreePages(uint32_t first, uint32_t n) {
  PageState& ps = *g_ps;
  uint32_t dirty = n;
  if (first + n < ps.topPage && ps.len[first + n]) {
    auto r = RemoveRun(first + n);
    n += r.first;
    dirty += r.second;
  }
  if (first > 1 && ps.startOf[first - 1]) {
    uint32_t pf = ps.startOf[first - 1] - 1;
    auto r = RemoveRun(pf);
    n += r.first;
    dirty += r.second;
    first = pf;
  }
  AddRun(first, n, dirty);
  UncoverFreeTop(first, n);
  TrimCache();
}

// Takes up to want pages (at least need) right after a run ending at page
// end: from a free run there or fresh from the top; the count taken, 0 when
// there is not enough.
uint32_t ExtendInPlace(uint32_t end, uint32_t need, uint32_t want) {
  PageState& ps = *g_ps;
  uint32_t avail = end < ps.topPage ? ps.len[end] : 0;
  bool reachesTop = end + avail == ps.topPage;
  if (avail >= need || reachesTop) {
    uint32_t take;
    if (avail >= need) {
      take = std::min(avail, want);
    } else {
      if (uint64_t(end) + need > kRangePages) return 0;
      take = uint64_t(end) + want <= kRangePages ? want : need;
    }
    std::pair<uint32_t, uint32_t> run{0, 0};
    if (avail) run = RemoveRun(end);
    if (end + take > ps.topPage) SetTop(end + take);
    else SplitRun(end, take, run);
    CoverPages(uint64_t(end) + take);
    return take;
  }
  return 0;
}

// ---- headers ----

inline Header* HeaderOf(const void* p) {
  return reinterpret_cast<Header*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(p)) - kHeader);
}
inline uint32_t& RunPages(void* user) { return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(user) - 16); }
inline uint32_t RunFirst(const void* user) {
  return uint32_t((static_cast<const uint8_t*>(user) - kLargeHeader - g_base) / kPage);
}

Header* CheckedHeader(const void* p) {
  if (!HeapContains(p, 1) || (reinterpret_cast<uintptr_t>(p) & 7) != 0 ||
      static_cast<const uint8_t*>(p) - g_base < 16)
    throw EInvalidPointer();
  Header* h = HeaderOf(p);
  UNPOISON(h, kHeader);
  bool ok = h->state == kLive && (h->cls < kClasses || h->cls == kLargeClass);
  if (ok && h->cls == kLargeClass) {
    // A large block starts 16 bytes into a page and lies below the top.
    uint64_t off = uint64_t(static_cast<const uint8_t*>(p) - g_base);
    ok = off % kPage == kLargeHeader;
    if (ok) {
      UNPOISON(static_cast<const uint8_t*>(p) - 16, 4);
      uint32_t pages = RunPages(const_cast<void*>(p));
      POISON(static_cast<const uint8_t*>(p) - 16, 4);
      ok = pages > 0 && uint64_t(RunFirst(p)) + pages <= g_ps->topPage && h->size + kLargeHeader <= uint64_t(pages) * kPage;
    }
  }
  if (!ok) {
    POISON(h, kHeader);
    throw EInvalidPointer();
  }
  return h;
}

inline uint32_t PagesFor(uint64_t size) { return uint32_t((size + kLargeHeader + kPage - 1) / kPage); }

// ---- small blocks ----

void PushFree(uint8_t* user, int c) {
  UNPOISON(user, 4);
  std::memcpy(user, &g_freeList[c], 4);
  g_freeList[c] = HeapRef(user);
  POISON(user, g_classSize[c]);
}

// The rest of a chunk becomes free blocks of the largest classes that fit.
void SpendChunkRest() {
  while (g_chunkEnd - g_chunkCur >= int64_t(kHeader + 8)) {
    uint64_t room = uint64_t(g_chunkEnd - g_chunkCur) - kHeader;
    int c = std::min(ClassOf(room), kClasses - 1);
    if (g_classSize[c] > room) --c;
    uint8_t* user = g_chunkCur + kHeader;
    Header* h = HeaderOf(user);
    UNPOISON(h, kHeader);
    *h = Header{0, uint8_t(c), 0, kFree};
    POISON(h, kHeader);
    PushFree(user, c);
    g_chunkCur += kHeader + g_classSize[c];
  }
}

uint8_t* CarveSmall(int c) {
  uint64_t need = kHeader + g_classSize[c];
  if (uint64_t(g_chunkEnd - g_chunkCur) < need) {  // no chunk yet: both null
    SpendChunkRest();
    uint32_t pages = uint32_t(kChunk / kPage);
    uint32_t first = AllocPages(pages);
    if (!first) throw EOutOfMemory("System heap exhausted");
    g_chunkCur = PageAddr(first);
    g_chunkEnd = g_chunkCur + kChunk;
    POISON(g_chunkCur, kChunk);
  }
  uint8_t* user = g_chunkCur + kHeader;
  g_chunkCur += need;
  return user;
}

void ReleaseSmall(uint8_t* user, Header* h) {
  int c = h->cls;
  UNPOISON(h, kHeader);
  h->state = kFree;
  POISON(h, kHeader);
  PushFree(user, c);
}

#ifdef P3_ASAN
void Quarantine(uint8_t* user, Header* h) {
  const uint64_t csize = g_classSize[h->cls];
  h->state = kHeld;
  POISON(h, kHeader);
  POISON(user, csize);
  g_quarantine[(g_qHead + g_qCount) % kQuarantineSlots] = HeapRef(user);
  ++g_qCount;
  g_qBytes += csize;
  while (g_qCount == kQuarantineSlots || g_qBytes > kQuarantineBytes) {
    uint8_t* u = g_base + g_quarantine[g_qHead];
    g_qHead = (g_qHead + 1) % kQuarantineSlots;
    --g_qCount;
    Header* qh = HeaderOf(u);
    UNPOISON(qh, kHeader);
    g_qBytes -= g_classSize[qh->cls];
    ReleaseSmall(u, qh);
  }
}
#endif

// ---- large blocks ----

uint8_t* SetUpLarge(uint32_t first, uint32_t pages, size_t size) {
  uint8_t* run = PageAddr(first);
  uint8_t* user = run + kLargeHeader;
  // Freed runs are poisoned already and fresh pages have never been handed
  // out: poisoning the slack after the block (and the header) suffices.
  UNPOISON(run, kLargeHeader);
  std::memcpy(run, &pages, 4);
  std::memset(run + 4, 0, 4);
  *HeaderOf(user) = Header{uint32_t(size), kLargeClass, 0, kLive};
  POISON(run, kLargeHeader);
  UNPOISON(user, size);
  POISON(user + size, uint64_t(pages) * kPage - kLargeHeader - size);
  return user;
}

void CountAlloc(size_t size) {
  ++g_stats.liveBlocks;
  g_stats.liveBytes += size;
  ++g_stats.allocs;
}

void* AllocBlock(size_t size) {
  if (size > kSmallMax) {
    if (size > kRange - 2 * kPage) throw EOutOfMemory("System heap exhausted");
    uint32_t pages = PagesFor(size);
    uint32_t first = AllocPages(pages);
    if (!first) throw EOutOfMemory("System heap exhausted");
    CountAlloc(size);
    uint8_t* user = SetUpLarge(first, pages, size);
    MarkStart(user);
    SetLiveRun(first, pages, first + 1);
    return user;
  }
  int c = ClassOf(size);
  uint8_t* user;
  if (g_freeList[c]) {
    user = g_base + g_freeList[c];
    UNPOISON(user, 4);
    std::memcpy(&g_freeList[c], user, 4);
    // The next block of the class is wanted soon and its link read then:
    // fetch it now, so that taking blocks one after another does not wait
    // for memory each time (freed blocks lie scattered).
    if (g_freeList[c]) __builtin_prefetch(g_base + g_freeList[c] - kHeader, 1, 3);
  } else {
    user = CarveSmall(c);
  }
  Header* h = HeaderOf(user);
  UNPOISON(h, kHeader);
  *h = Header{static_cast<uint32_t>(size), static_cast<uint8_t>(c), 0, kLive};
  POISON(h, kHeader);
  POISON(user, g_classSize[c]);
  UNPOISON(user, size);
  CountAlloc(size);
  MarkStart(user);
  return user;
}

// Sets the size asked for of a block that stays where it is.
void SetAskedSize(void* p, Header* h, size_t size) {
  g_stats.liveBytes = g_stats.liveBytes - h->size + size;
  if (size > h->size) UNPOISON(static_cast<uint8_t*>(p) + h->size, size - h->size);
  else POISON(static_cast<uint8_t*>(p) + size, h->size - size);
  h->size = static_cast<uint32_t>(size);
  POISON(h, kHeader);
}

}  // namespace

void heap_detail::Init() {
  if (g_base) return;
  void* m = mmap(nullptr, kRange, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) throw EOutOfMemory("System heap: cannot reserve the address range");
  // Carved memory is touched in order: 2 MiB pages where the kernel has
  // them take one fault where 4 KiB pages take 512 (a large import spent
  // a third of its time in those faults). Not in the first 8 MiB, which is
  // all a short run carves (a batch script's start about 1.5 MiB): with no
  // free 2 MiB page at hand the kernel compacts memory at the fault, and
  // on a long-running machine that stalled a start's first fault for
  // 4-12 ms. Advice only; refused, it changes nothing.
  constexpr uint64_t kHugePagesFrom = 8ull << 20;
  madvise(static_cast<uint8_t*>(m) + kHugePagesFrom, kRange - kHugePagesFrom, MADV_HUGEPAGE);
  g_base = static_cast<uint8_t*>(m);
  g_owner = pthread_self();
  InitClasses();
  g_ps = new PageState;
  for (uint32_t** a : {&g_ps->len, &g_ps->startOf, &g_ps->bnext, &g_ps->bprev, &g_ps->dirty, &g_ps->lnext, &g_ps->lprev,
                       &g_ps->liveRun}) {
    *a = static_cast<uint32_t*>(std::calloc(size_t(kRangePages) + 1, sizeof(uint32_t)));
    if (!*a) throw EOutOfMemory("System heap: no room for the page tables");
  }
  void* bits = mmap(nullptr, kRange / 64 + kRange / 4096, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (bits == MAP_FAILED) throw EOutOfMemory("System heap: cannot reserve the address range");
  g_starts = static_cast<uint64_t*>(bits);
  g_startSum = g_starts + kRange / 512;
  POISON(g_base, kPage);
  SetTop(1);
}

void* HeapAlloc(size_t size) {
  HeapInit();
  CheckThread();
  return AllocBlock(size);
}

void* HeapAllocZero(size_t size) {
  void* p = HeapAlloc(size);
  std::memset(p, 0, size);
  return p;
}

void HeapFree(void* p) {
  if (!p) return;
  CheckThread();
  Header* h = CheckedHeader(p);
  g_stats.liveBytes -= h->size;
  --g_stats.liveBlocks;
  ++g_stats.frees;
  ++heap_detail::g_changes;
  uint8_t* user = static_cast<uint8_t*>(p);
  ClearStart(user);
  h->kind = 0;
  if (h->cls == kLargeClass) {
    UNPOISON(user - kLargeHeader, 4);
    uint32_t pages = RunPages(user);
    h->state = kFree;
    POISON(user - kLargeHeader, uint64_t(pages) * kPage);
    SetLiveRun(RunFirst(user), pages, 0);
    FreePages(RunFirst(user), pages);
    return;
  }
  h->size = 0;
#ifdef P3_ASAN
  Quarantine(user, h);
#else
  ReleaseSmall(user, h);
#endif
}

void* HeapRealloc(void* p, size_t size) {
  if (!p) return HeapAlloc(size);
  CheckThread();
  Header* h = CheckedHeader(p);
  const size_t old = h->size;
  if (h->cls != kLargeClass) {
    // Stays in place while the class holds the new size: growing always (the
    // headroom below is for that), shrinking down to half the class.
    uint64_t cap = g_classSize[h->cls];
    if (size <= cap && (size >= old || size * 2 >= cap || ClassOf(size) == h->cls)) {
      SetAskedSize(p, h, size);
      return p;
    }
  } else if (size > kSmallMax || size >= old) {
    // A page run stays one while it is large or grows (a block that moved
    // with room to spare may be a run below the small limit).
    uint8_t* user = static_cast<uint8_t*>(p);
    UNPOISON(user - kLargeHeader, 4);
    uint32_t& pages = RunPages(user);
    uint32_t first = RunFirst(user);
    uint32_t need = PagesFor(size);
    if (need <= pages) {
      // Shrinking: whole pages past the new end go back as a free run.
      if (need < pages && (size < old)) {
        uint32_t tail = pages - need;
        pages = need;
        POISON(user - kLargeHeader, 4);
        POISON(PageAddr(first + need), uint64_t(tail) * kPage);
        SetLiveRun(first + need, tail, 0);
        FreePages(first + need, tail);
      } else {
        POISON(user - kLargeHeader, 4);
      }
      SetAskedSize(p, h, size);
      return p;
    }
    // Growing: take the free pages that follow, half as much again when
    // they are there.
    uint64_t wantBytes = size < kRange / 2 ? size + size / 2 : size;
    uint32_t want = std::max(need, PagesFor(std::min<uint64_t>(wantBytes, kRange - 2 * kPage)));
    if (uint32_t got = ExtendInPlace(first + pages, need - pages, want - pages)) {
      SetLiveRun(first + pages, got, first + 1);
      pages += got;
      uint64_t end = uint64_t(pages) * kPage - kLargeHeader;
      POISON(user - kLargeHeader, 4);
      SetAskedSize(p, h, size);
      POISON(user + size, end - size);
      return p;
    }
    POISON(user - kLargeHeader, 4);
  }
  POISON(h, kHeader);
  // A block that grows is likely to grow again (strings and arrays appended
  // to piece by piece): take half as much again, so repeated growth moves
  // the block only a logarithmic number of times. When that much is not
  // there, the exact size is tried before giving up.
  void* n = nullptr;
  if (size > old && size < kRange / 2) {
    try {
      n = AllocBlock(size + size / 2);
    } catch (const EOutOfMemory&) {
      n = nullptr;
    }
    if (n) {
      Header* nh = HeaderOf(n);
      UNPOISON(nh, kHeader);
      SetAskedSize(n, nh, size);
    }
  }
  if (!n) n = AllocBlock(size);
  std::memcpy(n, p, old < size ? old : size);
  UNPOISON(h, kHeader);
  const uint8_t kind = h->kind;
  POISON(h, kHeader);
  HeapFree(p);
  if (kind) HeapSetKind(n, kind);
  return n;
}

size_t HeapBlockSize(const void* p) {
  Header* h = CheckedHeader(p);
  size_t s = h->size;
  POISON(h, kHeader);
  return s;
}

size_t HeapBlockCapacity(const void* p) {
  Header* h = CheckedHeader(p);
  size_t cap;
  if (h->cls == kLargeClass) {
    UNPOISON(static_cast<const uint8_t*>(p) - kLargeHeader, 4);
    cap = uint64_t(RunPages(const_cast<void*>(p))) * kPage - kLargeHeader;
    POISON(static_cast<const uint8_t*>(p) - kLargeHeader, 4);
  } else {
    cap = g_classSize[h->cls];
  }
  POISON(h, kHeader);
  return cap;
}

bool HeapLiveBlockOf(HRef r, size_t n, HRef* start, size_t* size) {
  if (!g_base || r < 16 || uint64_t(r) >= g_top) return false;
  // The last live block start at or below r, as a search of the whole bitmap
  // would find it, whenever that block can hold r: the block of the page run
  // r lies in; the run just before r when r is its end; else a small block,
  // which starts no further back than the largest class reaches.
  const uint32_t page = uint32_t(r / kPage);
  const uint32_t run = g_ps->liveRun[page];
  uint64_t s = run ? uint64_t(run - 1) * kPage + kLargeHeader : 0;
  if (!run || uint64_t(r) < s) {
    const uint32_t before = r % kPage == 0 ? g_ps->liveRun[page - 1] : 0;
    if (before) {
      s = uint64_t(before - 1) * kPage + kLargeHeader;
    } else {
      const uint64_t reach = kHeader + kSmallMax;
      s = StartAtOrBelow(r, r > reach ? r - reach : 0);
    }
  }
  if (s < 16) return false;
  Header* h = HeaderOf(g_base + s);
  UNPOISON(h, kHeader);
  const size_t bsize = h->size;
  POISON(h, kHeader);
  if (uint64_t(r) - s > bsize || n > bsize - (uint64_t(r) - s)) return false;
  if (start) *start = HRef(s);
  if (size) *size = bsize;
  return true;
}

void HeapSetKind(void* p, uint8_t kind) {
  if (!p || !HeapContains(p, 1) || (reinterpret_cast<uintptr_t>(p) & 7) != 0 ||
      static_cast<const uint8_t*>(p) - g_base < 16)
    return;
  if (!IsStart(uint64_t(static_cast<uint8_t*>(p) - g_base))) return;
  Header* h = HeaderOf(p);
  UNPOISON(h, kHeader);
  h->kind = kind;
  POISON(h, kHeader);
  ++heap_detail::g_changes;
}

int HeapKindOf(HRef r) {
  if (!g_base || r < 16 || (r & 7) != 0 || uint64_t(r) >= g_top) return -1;
  if (!IsStart(r)) return -1;
  Header* h = HeaderOf(g_base + r);
  UNPOISON(h, kHeader);
  const int k = h->kind;
  POISON(h, kHeader);
  return k;
}

bool HeapContains(const void* p, size_t n) {
  if (!g_base) return false;
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  uintptr_t b = reinterpret_cast<uintptr_t>(g_base);
  return a >= b + 8 && a - b <= g_top && n <= g_top - (a - b);
}

void HeapCheckRange(HRef r, size_t n) {
  if (r == 0 || !g_base || r < 16 || uint64_t(r) > g_top || n > g_top - r)
    throw EAccessViolation("Access violation at heap address $" + [&] {
      char buf[16];
      static const char* hx = "0123456789ABCDEF";
      for (int i = 0; i < 8; ++i) buf[i] = hx[(r >> (28 - 4 * i)) & 15];
      return std::string(buf, 8);
    }());
}

HeapStats HeapGetStats() {
  HeapStats s = g_stats;
  s.usedRange = g_top;
  s.cachedBytes = g_ps ? g_ps->dirtyPages * kPage : 0;
  return s;
}

}  // namespace p3
