// The system heap's change count, for callers that check a reference once
// and want to know cheaply whether the check still holds (see heap.h).
#pragma once
#include <cstdint>

namespace p3 {

namespace heap_detail {
extern uint64_t g_changes;
}  // namespace heap_detail

// Counts every free (a reallocation that moves its block included) and
// every change of a block's kind: while it stays the same, a reference
// found to start a live block of some kind still does.
inline uint64_t HeapChangeCount() { return heap_detail::g_changes; }

}  // namespace p3
