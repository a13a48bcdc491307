// Bottom-up merge sort shared by the pointer sorts of the N_ modules: runs of
// one are merged pairwise (an odd last run is carried over) until one run is
// left. TakeLeft(l, r) says whether the left run's element goes first; each
// sort supplies its own rule, which fixes the order of equal elements.
// Internal to the base library's sorting routines.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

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

template <class E, class TakeLeft>
void MergeSort(E* A, int64_t N, TakeLeft takeLeft) {
  if (N < 2) return;
  std::vector<E> tmp(static_cast<size_t>(N));
  MergeSortRuns(A, tmp.data(), N, takeLeft);
}

}  // namespace n_sort_detail
