// The system heap: one reserved 4 GiB address range holding everything that a
// record, an array, the SPL stack or a script can reach through a 4-byte
// reference. A reference (HRef) is the byte offset from the range's base; 0 is
// nil and never a valid block. Single-threaded, like the rest of the system:
// an allocation, free or reallocation from another thread aborts the program.
//
// Allocator model: blocks up to 4 KiB come from segregated free lists by size
// class (8-byte steps up to 512 bytes, then four classes per power of two),
// carved from 1 MiB chunks; larger blocks are runs of whole pages that are
// split and merged when freed. Freed pages stay resident up to a budget and
// are given back to the kernel in rounds beyond it. See docs/design/platform.md.
#pragma once
#include <cstddef>
#include <cstdint>

namespace p3 {

using HRef = uint32_t;

namespace heap_detail {
extern uint8_t* g_base;
extern uint64_t g_top;  // offset of the first byte never handed out
void Init();
[[noreturn]] void ThrowForeignPointer(const void* p);
}  // namespace heap_detail

// Reserves the range once; every allocation calls it, so explicit calls are
// only needed before the first reference is turned into an address.
inline void HeapInit() { if (!heap_detail::g_base) heap_detail::Init(); }
inline uint8_t* HeapBase() { return heap_detail::g_base; }

// Blocks are 8-byte aligned. HeapAlloc leaves the bytes undefined,
// HeapAllocZero clears them. Both raise EOutOfMemory when the range is full.
void* HeapAlloc(size_t size);
void* HeapAllocZero(size_t size);
// Keeps the first min(old, new) bytes; bytes added are undefined. A block that
// must move to grow gets half as much room again (the exact size when that
// much is not there), so growing piece by piece moves it rarely.
void* HeapRealloc(void* p, size_t size);
void HeapFree(void* p);
// The size asked for when the block was allocated (or reallocated).
size_t HeapBlockSize(const void* p);
// Bytes the block can hold without moving (HeapRealloc up to this stays put).
size_t HeapBlockCapacity(const void* p);
// HeapBlockSize of a block the caller knows to be live, without the checks
// (sanitizer builds check anyway: the header is poisoned there).
inline size_t HeapBlockSizeOfLive(const void* p) {
#ifdef P3_SANITIZE
  return HeapBlockSize(p);
#else
  uint32_t s;
  __builtin_memcpy(&s, static_cast<const uint8_t*>(p) - 8, 4);
  return s;
#endif
}

// The 4-byte reference of an address in the carved part of the range; any
// other non-null address raises EInvalidPointer (it has no reference).
inline HRef HeapRef(const void* p) {
  if (!p) return 0;
  uint64_t d = uint64_t(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(heap_detail::g_base));
  if (d > heap_detail::g_top || !heap_detail::g_base) heap_detail::ThrowForeignPointer(p);
  return static_cast<HRef>(d);
}
inline void* HeapPtr(HRef r) { return r ? heap_detail::g_base + r : nullptr; }

// True when [p, p+n) lies in the part of the range handed out so far.
bool HeapContains(const void* p, size_t n = 1);
// Addresses that a script or a data file supplies: raises EAccessViolation
// unless [r, r+n) lies in the handed-out part of the range and r is not nil.
void HeapCheckRange(HRef r, size_t n);

// Freed pages of large blocks kept resident for reuse: at most this much in
// free runs of 128 KiB of resident pages or more, given back in rounds
// (oldest runs first, down to three quarters of it) ...
constexpr uint64_t HeapCacheBudget = 256ull << 20;
// ... and at most this much in smaller free runs, which are given back once
// they merge into a larger run or, in rounds likewise, beyond this cap.
constexpr uint64_t HeapScrapCap = 512ull << 20;

// Kinds of live blocks, set by the code that owns them, so that a 4-byte
// reference supplied by a script can be checked for what it names before it
// is used. A block's kind is 0 until set; reallocation keeps it.
enum HeapKind : uint8_t {
  kHeapKindNone = 0,
  kHeapKindString = 1,    // hstr block: the reference is 8 bytes above the block
  kHeapKindDynArray = 2,  // hdyn block: likewise
  kHeapKindUDObject = 3,  // a data-tree object (TN_UDBase)
  kHeapKindRArray = 4,    // a record array (TK_RArray)
};
// Marks the live block that starts at p; a p that starts no live block
// (an object outside the heap, say) is left alone.
void HeapSetKind(void* p, uint8_t kind);
// The kind of the live block starting at r; -1 when r starts no live block.
// Never raises and never reads outside the handed-out range.
int HeapKindOf(HRef r);

// The live block holding [r, r+n): its start and the size asked for it.
// False when the range is not inside one live block. Never raises.
bool HeapLiveBlockOf(HRef r, size_t n, HRef* start = nullptr, size_t* size = nullptr);

struct HeapStats {
  uint64_t liveBlocks = 0;  // blocks allocated and not yet freed
  uint64_t liveBytes = 0;   // sum of their requested sizes
  uint64_t usedRange = 0;   // bytes of the range carved so far
  uint64_t cachedBytes = 0; // freed pages kept resident for reuse
  uint64_t allocs = 0;
  uint64_t frees = 0;
  uint64_t releaseCalls = 0;  // system calls that gave freed pages back
  uint64_t releaseRounds = 0; // frees that made any such call
};
HeapStats HeapGetStats();

// Base for C++ objects that live in the range so that a 4-byte object
// reference can name them.
struct HeapObject {
  static void* operator new(size_t n) { return HeapAlloc(n); }
  static void operator delete(void* p) { HeapFree(p); }
  static void* operator new[](size_t n) { return HeapAlloc(n); }
  static void operator delete[](void* p) { HeapFree(p); }
};

}  // namespace p3
