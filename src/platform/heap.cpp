// System heap allocator (see heap.h for the model).
//
// Block layout: [u32 size asked][u16 class][u16 state] user bytes...
// The header sits 8 bytes before the user pointer; user pointers are
// 8-aligned because the range is page-aligned, the first header is at 8 and
// every class size is a multiple of 8. A free block keeps its free-list link
// (the HRef of the next free user pointer) in its first 4 user bytes.
#include "platform/heap.h"

#include <sys/mman.h>
#include <unistd.h>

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
}  // namespace heap_detail

using namespace heap_detail;

namespace {

constexpr uint64_t kRange = 4ull << 30;
constexpr uint32_t kHeader = 8;
constexpr uint16_t kLive = 0xB10C;
constexpr uint16_t kFree = 0xF4EE;
constexpr int kSmallClasses = 64;       // 8 .. 512 by 8
constexpr int kClasses = kSmallClasses + 4 * 23;  // 512 .. 4 GiB, 4 per doubling
constexpr uint64_t kReleaseThreshold = 256 * 1024;

struct Header {
  uint32_t size;
  uint8_t cls;
  uint8_t kind;  // HeapKind of the block (0 until its owner says)
  uint16_t state;
};
static_assert(kClasses <= 256);

HRef g_freeList[kClasses];
// One bit per 8 bytes of the range: set where a block was carved from the
// bump pointer. Blocks never move or merge, so a set bit marks a block start
// for good; HeapLiveBlockOf finds the block holding an address through it.
uint64_t* g_starts = nullptr;
HeapStats g_stats;
uint64_t g_classSize[kClasses];

void InitClasses() {
  for (int i = 0; i < kSmallClasses; ++i) g_classSize[i] = uint64_t(i + 1) * 8;
  uint64_t p = 512;
  int c = kSmallClasses;
  for (int d = 0; d < 23; ++d, p *= 2)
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

// Reads 8 bytes that may be a header (poisoned) or a block's own bytes
// (addressable): restores the poisoning only where it was.
struct HeaderPeek {
#ifdef P3_ASAN
  Header* h;
  bool poisoned;
  explicit HeaderPeek(Header* x) : h(x), poisoned(__asan_region_is_poisoned(x, kHeader) != nullptr) {
    if (poisoned) UNPOISON(h, kHeader);
  }
  ~HeaderPeek() {
    if (poisoned) POISON(h, kHeader);
  }
#else
  explicit HeaderPeek(Header*) {}
#endif
};

inline Header* HeaderOf(const void* p) {
  return reinterpret_cast<Header*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(p)) - kHeader);
}

Header* CheckedHeader(const void* p) {
  if (!HeapContains(p, 1) || (reinterpret_cast<uintptr_t>(p) & 7) != 0 ||
      static_cast<const uint8_t*>(p) - g_base < 16)
    throw EInvalidPointer();
  Header* h = HeaderOf(p);
  UNPOISON(h, kHeader);
  if (h->state != kLive || h->cls >= kClasses) {
    POISON(h, kHeader);
    throw EInvalidPointer();
  }
  return h;
}

}  // namespace

void heap_detail::Init() {
  if (g_base) return;
  void* m = mmap(nullptr, kRange, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) throw EOutOfMemory("System heap: cannot reserve the address range");
  g_base = static_cast<uint8_t*>(m);
  void* bits = mmap(nullptr, kRange / 64, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (bits == MAP_FAILED) throw EOutOfMemory("System heap: cannot reserve the address range");
  g_starts = static_cast<uint64_t*>(bits);
  g_top = 8;  // the first header sits at 8, the first block at 16: ref 0 stays nil
  InitClasses();
  POISON(g_base, 8);
}

void* HeapAlloc(size_t size) {
  HeapInit();
  if (size > kRange) throw EOutOfMemory();
  int c = ClassOf(size);
  uint8_t* user;
  if (g_freeList[c]) {
    user = g_base + g_freeList[c];
    UNPOISON(user, 4);
    std::memcpy(&g_freeList[c], user, 4);
  } else {
    uint64_t need = kHeader + g_classSize[c];
    if (g_top + need > kRange) throw EOutOfMemory("System heap exhausted");
    user = g_base + g_top + kHeader;
    g_top += need;
    uint64_t slot = uint64_t(user - g_base) >> 3;
    g_starts[slot >> 6] |= uint64_t(1) << (slot & 63);
  }
  Header* h = HeaderOf(user);
  UNPOISON(h, kHeader);
  h->size = static_cast<uint32_t>(size);
  h->cls = static_cast<uint8_t>(c);
  h->kind = 0;
  h->state = kLive;
  POISON(h, kHeader);
  UNPOISON(user, size);
  ++g_stats.liveBlocks;
  g_stats.liveBytes += size;
  ++g_stats.allocs;
  return user;
}

void* HeapAllocZero(size_t size) {
  void* p = HeapAlloc(size);
  std::memset(p, 0, size);
  return p;
}

void HeapFree(void* p) {
  if (!p) return;
  Header* h = CheckedHeader(p);
  int c = h->cls;
  g_stats.liveBytes -= h->size;
  --g_stats.liveBlocks;
  ++g_stats.frees;
  h->state = kFree;
  h->size = 0;
  POISON(h, kHeader);
  uint8_t* user = static_cast<uint8_t*>(p);
  uint64_t csize = g_classSize[c];
  if (csize >= kReleaseThreshold) {
    // Give the whole pages of a large block back; they read as zero later.
    long pg = sysconf(_SC_PAGESIZE);
    uintptr_t lo = (reinterpret_cast<uintptr_t>(user) + 4 + pg - 1) & ~uintptr_t(pg - 1);
    uintptr_t hi = (reinterpret_cast<uintptr_t>(user) + csize) & ~uintptr_t(pg - 1);
    if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_DONTNEED);
  }
  UNPOISON(user, 4);
  std::memcpy(user, &g_freeList[c], 4);
  g_freeList[c] = HeapRef(user);
  POISON(user, csize);
}

void* HeapRealloc(void* p, size_t size) {
  if (!p) return HeapAlloc(size);
  Header* h = CheckedHeader(p);
  // Stays in place while the class holds the new size: growing always (the
  // headroom below is for that), shrinking down to half the class.
  uint64_t cap = g_classSize[h->cls];
  if (size <= cap && (size >= h->size || size * 2 >= cap || ClassOf(size) == h->cls)) {
    UNPOISON(h, kHeader);
    g_stats.liveBytes = g_stats.liveBytes - h->size + size;
    if (size > h->size) UNPOISON(static_cast<uint8_t*>(p) + h->size, size - h->size);
    else POISON(static_cast<uint8_t*>(p) + size, h->size - size);
    h->size = static_cast<uint32_t>(size);
    POISON(h, kHeader);
    return p;
  }
  UNPOISON(h, kHeader);
  size_t old = h->size;
  uint8_t kind = h->kind;
  POISON(h, kHeader);
  // A block that grows is likely to grow again (strings and arrays appended
  // to piece by piece): take half as much again, so repeated growth moves
  // the block only a logarithmic number of times.
  size_t room = size > old && size < kRange / 2 ? size + size / 2 : size;
  void* n = HeapAlloc(room);
  if (room != size) {
    Header* nh = HeaderOf(n);
    UNPOISON(nh, kHeader);
    nh->size = static_cast<uint32_t>(size);
    POISON(nh, kHeader);
    g_stats.liveBytes -= room - size;
    POISON(static_cast<uint8_t*>(n) + size, room - size);
  }
  std::memcpy(n, p, old < size ? old : size);
  HeapFree(p);
  HeapSetKind(n, kind);
  return n;
}

size_t HeapBlockSize(const void* p) {
  Header* h = CheckedHeader(p);
  UNPOISON(h, kHeader);
  size_t s = h->size;
  POISON(h, kHeader);
  return s;
}

bool HeapLiveBlockOf(HRef r, size_t n, HRef* start, size_t* size) {
  if (!g_base || r < 16 || uint64_t(r) >= g_top) return false;
  uint64_t slot = uint64_t(r) >> 3;
  uint64_t w = slot >> 6;
  uint64_t bits = g_starts[w] & (~uint64_t(0) >> (63 - (slot & 63)));
  while (!bits) {
    if (w == 0) return false;
    bits = g_starts[--w];
  }
  HRef s = HRef(((w << 6) + uint64_t(63 - __builtin_clzll(bits))) << 3);
  Header* h = HeaderOf(g_base + s);
  bool live;
  size_t bsize;
  {
    HeaderPeek peek(h);
    live = h->state == kLive;
    bsize = h->size;
  }
  if (!live || uint64_t(r) - s > bsize || n > bsize - (uint64_t(r) - s)) return false;
  if (start) *start = s;
  if (size) *size = bsize;
  return true;
}

void HeapSetKind(void* p, uint8_t kind) {
  if (!p || !HeapContains(p, 1) || (reinterpret_cast<uintptr_t>(p) & 7) != 0 ||
      static_cast<const uint8_t*>(p) - g_base < 16)
    return;
  uint64_t slot = uint64_t(static_cast<uint8_t*>(p) - g_base) >> 3;
  if (!((g_starts[slot >> 6] >> (slot & 63)) & 1)) return;
  Header* h = HeaderOf(p);
  HeaderPeek peek(h);
  if (h->state == kLive && h->cls < kClasses) h->kind = kind;
}

int HeapKindOf(HRef r) {
  if (r < 16 || (r & 7) != 0 || uint64_t(r) >= g_top) return -1;
  // Only a carved block start has a header: bytes inside a block that look
  // like one (a script can write any bytes into its arrays) are never taken.
  uint64_t slot = uint64_t(r) >> 3;
  if (!((g_starts[slot >> 6] >> (slot & 63)) & 1)) return -1;
  Header* h = HeaderOf(g_base + r);
  HeaderPeek peek(h);
  return h->state == kLive && h->cls < kClasses ? h->kind : -1;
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
  return s;
}

}  // namespace p3
