// 2 MiB pages for large buffers filled once in order, which then fill with
// one page fault where 4 KiB pages take 512. The allocator is for arrays (a
// table's cell spans): blocks of 4 MiB or more are mapped on their own and
// advised; smaller ones come from operator new. Its memory is outside the
// system heap (not counted against a script's memory bound).
#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace p3 {

// The size of a huge page on x86-64 Linux.
constexpr size_t kHugePageBytes = size_t(2) << 20;

// Asks for 2 MiB pages in the whole 2 MiB pages of [Data, Data + Bytes)
// (a buffer of 4 MiB or more not touched yet); advice only.
inline void AdviseHugePages(void* Data, size_t Bytes) {
  constexpr size_t kHuge = kHugePageBytes;
  if (!Data || Bytes < 2 * kHuge) return;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(Data) + kHuge - 1) / kHuge * kHuge;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(Data) + Bytes) / kHuge * kHuge;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

template <class T>
class THugePageAllocator {
public:
  using value_type = T;
  static constexpr size_t kMappedFrom = size_t(4) << 20;

  THugePageAllocator() noexcept = default;
  template <class U>
  THugePageAllocator(const THugePageAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = n * sizeof(T);
    if (bytes < kMappedFrom) return static_cast<T*>(::operator new(bytes));
    void* p = mmap(nullptr, Rounded(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, Rounded(bytes), MADV_HUGEPAGE);  // advice only
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) noexcept {
    const size_t bytes = n * sizeof(T);
    if (bytes < kMappedFrom)
      ::operator delete(p);
    else
      munmap(p, Rounded(bytes));
  }
  template <class U>
  bool operator==(const THugePageAllocator<U>&) const noexcept {
    return true;
  }

private:
  static size_t Rounded(size_t bytes) { return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes; }
};

}  // namespace p3
