// Suffix sorting by induced sorting. A suffix is S when it is smaller than
// the one after it, else L (the last is L: an end mark below every symbol
// stands after it); an S suffix after an L one starts a fragment. The
// fragments are sorted and named, the text of their names is sorted the same
// way (recursively, half the length at most), and the sorted fragment starts
// place every other suffix in two passes over the array.
#include "base/suffix_sort.h"

#include <algorithm>

namespace {

// Bucket starts (End false) or ends (End true) from the symbol counts.
void Buckets(const int32_t* C, int32_t K, int32_t* B, bool End) {
  int32_t sum = 0;
  if (End) {
    for (int32_t c = 0; c < K; ++c) sum += C[c], B[c] = sum;
  } else {
    for (int32_t c = 0; c < K; ++c) B[c] = sum, sum += C[c];
  }
}

// How far ahead the passes fetch the text a later entry reads.
constexpr int32_t kAhead = 32;

// From the fragment starts placed at the ends of their buckets (0 in every
// empty place): the L suffixes, left to right, then the S ones, right to
// left. While the passes run, ~p marks a suffix whose predecessor the
// present pass must not place (the L pass places only L suffixes, the S pass
// only S ones); each pass turns the marks it reads, and all values are plain
// starts again at the end.
template <class Sym>
void Induce(const Sym* T, int32_t* SA, int32_t n, int32_t K, const int32_t* C, int32_t* B) {
  Buckets(C, K, B, false);
  {
    const int32_t p = n - 1;  // placed by the end mark
    SA[B[T[p]]++] = (p > 0 && T[p - 1] < T[p]) ? ~p : p;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (i + kAhead < n) {
      const int32_t q = SA[i + kAhead];
      if (q > 0) __builtin_prefetch(T + q - 1);
    }
    int32_t p = SA[i];
    SA[i] = ~p;
    if (p > 0) {
      --p;
      const Sym c = T[p];
      SA[B[c]++] = (p > 0 && T[p - 1] < c) ? ~p : p;
    }
  }
  Buckets(C, K, B, true);
  for (int32_t i = n - 1; i >= 0; --i) {
    if (i >= kAhead) {
      const int32_t q = SA[i - kAhead];
      if (q > 0) __builtin_prefetch(T + q - 1);
    }
    int32_t p = SA[i];
    if (p > 0) {
      --p;
      const Sym c = T[p];
      SA[--B[c]] = (p == 0 || T[p - 1] > c) ? ~p : p;
    } else {
      SA[i] = ~p;
    }
  }
}

// The fragment starts, right to left, into Starts; gives their count. Starts
// has room for n / 2 + 1 values (the loop stores one more than it keeps).
template <class Sym>
int32_t FragmentStarts(const Sym* T, int32_t n, int32_t* Starts) {
  int32_t m = 0;
  bool nextS = false;  // the suffix at n - 1 is L
  for (int32_t i = n - 2; i >= 0; --i) {
    const bool s = (T[i] < T[i + 1]) | ((T[i] == T[i + 1]) & nextS);
    Starts[m] = i + 1;
    m += int32_t(!s & nextS);
    nextS = s;
  }
  return m;
}

// Whether the suffix at p (p > 0, T[p - 1] > T[p]) is S: the first symbol
// after its run of T[p] is larger.
template <class Sym>
bool StartsFragment(const Sym* T, int32_t n, int32_t p) {
  int32_t e = p + 1;
  while (e < n && T[e] == T[p]) ++e;
  return e < n && T[e] > T[p];
}

// SA[0..n) of T (symbols below K); Work holds 2K values, the fragment
// starts (n / 2 + 1 at most) and what the recursion needs (3n + 1024 at
// most in all).
template <class Sym>
void Sort(const Sym* T, int32_t* SA, int32_t n, int32_t K, int32_t* Work) {
  if (n <= 1) {
    if (n == 1) SA[0] = 0;
    return;
  }
  int32_t* C = Work;
  int32_t* B = Work + K;
  int32_t* L = Work + 2 * K;  // fragment starts, last first
  std::fill(C, C + K, 0);
  for (int32_t i = 0; i < n; ++i) ++C[T[i]];
  std::fill(SA, SA + n, 0);
  Buckets(C, K, B, true);
  const int32_t m = FragmentStarts(T, n, L);
  for (int32_t k = 0; k < m; ++k) SA[--B[T[L[k]]]] = L[k];
  if (m > 0) {
    // Sorted by their fragments, the starts go to SA[0..m).
    Induce(T, SA, n, K, C, B);
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (i + kAhead < n) {
        const int32_t q = SA[i + kAhead];
        if (q > 0) __builtin_prefetch(T + q - 1);
      }
      const int32_t p = SA[i];
      if (p > 0 && T[p - 1] > T[p] && StartsFragment(T, n, p)) SA[k++] = p;
    }
    // Fragment lengths (to the next start, both included; the last one
    // takes the end mark too) by start / 2, then the names in their place:
    // equal fragments have equal lengths and symbols.
    std::fill(SA + m, SA + n, 0);
    for (int32_t k = 0, next = n; k < m; next = L[k], ++k) SA[m + (L[k] >> 1)] = next - L[k] + 1;
    int32_t names = 0, q = 0, qlen = 0;
    for (int32_t i = 0; i < m; ++i) {
      if (i + kAhead < m) {
        const int32_t a = SA[i + kAhead];
        __builtin_prefetch(SA + m + (a >> 1));
        __builtin_prefetch(T + a);
      }
      const int32_t p = SA[i], plen = SA[m + (p >> 1)];
      bool same = plen == qlen && p + plen <= n && q + plen <= n;
      for (int32_t d = 0; same && d < plen; ++d) same = T[p + d] == T[q + d];
      if (!same) ++names, q = p, qlen = plen;
      SA[m + (p >> 1)] = names;
    }
    // The text of the names (from 0) at the end of SA, in text order.
    int32_t* s1 = SA + n - m;
    for (int32_t i = n - 1, j = n - 1; i >= m; --i)
      if (SA[i] > 0) SA[j--] = SA[i] - 1;
    if (names < m) {
      Sort<int32_t>(s1, SA, m, names, L + m + 1);
    } else {
      for (int32_t i = 0; i < m; ++i) SA[s1[i]] = i;
    }
    // Back to text positions; then each start at the end of its bucket,
    // the largest first.
    for (int32_t i = 0; i < m; ++i) {
      if (i + kAhead < m) __builtin_prefetch(L + (m - 1 - SA[i + kAhead]));
      SA[i] = L[m - 1 - SA[i]];
    }
    std::fill(SA + m, SA + n, 0);
    Buckets(C, K, B, true);
    for (int32_t i = m - 1; i >= 0; --i) {
      if (i >= kAhead) __builtin_prefetch(T + SA[i - kAhead]);
      const int32_t p = SA[i];
      SA[i] = 0;
      SA[--B[T[p]]] = p;
    }
  }
  Induce(T, SA, n, K, C, B);
}

}  // namespace

size_t K_SuffixSortWork(size_t N) { return 3 * N + 1024; }

void K_SuffixSort(std::string_view Text, int32_t* SA, int32_t* Work) {
  Sort(reinterpret_cast<const uint8_t*>(Text.data()), SA, int32_t(Text.size()), 256, Work);
}
