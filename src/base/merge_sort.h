// Bottom-up merge sort shared by the pointer sorts of the N_ modules: runs of
// one are merged pairwise (an odd last run is carried over) until one run is
// left. TakeLeft(l, r) says whether the left run's element goes first; each
// sort supplies its own rule, which fixes the order of equal elements.
// Internal to the base library's sorting routines.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace n_sort_detail {

// Sorts A[0..N); Tmp must hold N entries. Elements are trivially copyable.
template <class E, class TakeLeft>
void MergeSortRuns(E* A, E* Tmp, int64_t N, TakeLeft takeLeft) {
  static_assert(std::is_trivially_copyable_v<E>);
  if (N < 2) return;
  E* src = A;
  E* dst = Tmp;
  for (int64_t width = 1; width < N; width *= 2) {
    for (int64_t lo = 0; lo < N; lo += 2 * width) {
      int64_t mid = lo + width < N ? lo + width : N;
      int64_t hi = lo + 2 * width < N ? lo + 2 * width : N;
      int64_t j = lo, k = mid, o = lo;
      while (j < mid && k < hi) {
        if (takeLeft(src[j], src[k]))
          dst[o++] = src[j++];
        else
          dst[o++] = src[k++];
      }
      if (j < mid) std::memcpy(static_cast<void*>(dst + o), src + j, size_t(mid - j) * sizeof(E));
      if (k < hi) std::memcpy(static_cast<void*>(dst + o + (mid - j)), src + k, size_t(hi - k) * sizeof(E));
    }
    E* t = src;
    src = dst;
    dst = t;
  }
  if (src != A) std::memcpy(static_cast<void*>(A), src, size_t(N) * sizeof(E));
}

// Scratch memory for the merges, kept from one sort to the next so that
// repeated sorts do not fault in fresh pages each time (single-threaded; a
// sort started inside a compare function gets a block of its own). Blocks
// above 64 MiB are not kept.
class TScratch {
public:
  explicit TScratch(size_t ABytes);
  ~TScratch();
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;
  void* Data() const { return data_; }

private:
  void* data_ = nullptr;
  bool own_ = false;
};

template <class E, class TakeLeft>
void MergeSort(E* A, int64_t N, TakeLeft takeLeft) {
  if (N < 2) return;
  TScratch tmp(size_t(N) * sizeof(E));  // left uninitialised: every slot is written first
  MergeSortRuns(A, static_cast<E*>(tmp.Data()), N, takeLeft);
}

}  // namespace n_sort_detail
