// Sorting of fixed-size elements by a compare function.
#include "base/element_sort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "base/merge_sort.h"
#include "platform/exceptions.h"

// Orders fixed-size elements by a caller's compare function, yielding sorted addresses, sorted
// indices or the elements rearranged in place. The sort parameter carries both the descending bit
// and the value handed to the compare function, so the bit is split off before a comparison runs.
// Addresses are merge-sorted through one shared template, whether they are heap references or
// native pointers. In-place sorting merges whole elements for a few common sizes and otherwise
// sorts addresses and gathers the elements through a buffer. Both routes follow the same tie rule,
// so the result doesn't depend on the element size.
int32_t N_CompareDoubles(int32_t AParam, const void* APtr1, const void* APtr2) {
  double a, b;
  std::memcpy(&a, static_cast<const uint8_t*>(APtr1) + AParam, 8);
  std::memcpy(&b, static_cast<const uint8_t*>(APtr2) + AParam, 8);
  if (a > b) return 1;
  if (a == b) return 0;
  return -1;  // less, or not comparable
}

namespace {
// Compares n consecutive 32-bit integers from byte offset AParam, the first difference deciding:
// (1,5,2) against (1,3,9) gives 1 because 5 > 3, and the third pair is never read. Both elements
// must hold 4 * n bytes from that offset.
int32_t CompareInts(const void* APtr1, const void* APtr2, int32_t AParam, int n) {
  const uint8_t* p1 = static_cast<const uint8_t*>(APtr1) + AParam;
  const uint8_t* p2 = static_cast<const uint8_t*>(APtr2) + AParam;
  for (int i = 0; i < n; ++i) {
    int32_t a, b;
    // Copying the bytes out lets the field sit at an unaligned offset.
    std::memcpy(&a, p1 + 4 * i, 4);
    std::memcpy(&b, p2 + 4 * i, 4);
    if (a < b) return -1;
    if (a > b) return 1;
  }
  return 0;
}
}  // namespace

int32_t N_Compare3Ints(int32_t AParam, const void* APtr1, const void* APtr2) {
  return CompareInts(APtr1, APtr2, AParam, 3);
}
int32_t N_Compare4Ints(int32_t AParam, const void* APtr1, const void* APtr2) {
  return CompareInts(APtr1, APtr2, AParam, 4);
}

namespace {
// Merge rule: the left element goes first only when it compares strictly
// before the right one in the wanted direction; a tie takes the right one.
template <class E, class ToPtr>
void SortElemPtrsImpl(E* A, int64_t N, int32_t AParam, TN_CompFunc ACompare, ToPtr toPtr) {
  if (N < 2) return;
  // For example, 0x10008 means descending with parameter 8.
  bool desc = (AParam & N_SortDescending) != 0;
  int32_t param = AParam & ~N_SortDescending;
  if (ACompare == N_CompareDoubles) {
    // The common case, with the comparison inlined (same results).
    auto key = [&](E e) {
      double v;
      std::memcpy(&v, static_cast<const uint8_t*>(toPtr(e)) + param, 8);
      return v;
    };
    if (desc)
      n_sort_detail::MergeSort(A, N, [&](E l, E r) { return key(l) > key(r); });
    else
      n_sort_detail::MergeSort(A, N, [&](E l, E r) {
        double a = key(l), b = key(r);
        return !(a > b) && !(a == b);  // N_CompareDoubles < 0, NaN included
      });
    return;
  }
  // Descending tests for > 0 instead of negating the ascending test: a tie must fail in both
  // directions so that the right element goes first. Keys 2a, 1, 2b thus give 1, 2b, 2a ascending
  // and 2b, 2a, 1 descending.
  if (desc)
    n_sort_detail::MergeSort(A, N, [&](E l, E r) { return ACompare(param, toPtr(l), toPtr(r)) > 0; });
  else
    n_sort_detail::MergeSort(A, N, [&](E l, E r) { return ACompare(param, toPtr(l), toPtr(r)) < 0; });
}

// An empty span passes whatever its base address, null included.
void CheckHeapSpan(const void* ABase, int64_t ABytes) {
  if (ABytes > 0 && !p3::HeapContains(ABase, size_t(ABytes)))
    throw p3::EAccessViolation("Access violation: elements outside the system heap");
}
}  // namespace

void N_SortElemPtrs(TN_PArray& APtrs, int32_t AParam, TN_CompFunc ACompare) {
  int32_t n = APtrs.Length();
  if (n < 2) return;
  APtrs.SetLength(n);  // unique before sorting in place
  // Only the references are reordered; the elements they point to stay where they are.
  p3::HRef* refs = reinterpret_cast<p3::HRef*>(APtrs.data());
  SortElemPtrsImpl(refs, n, AParam, ACompare, [](p3::HRef r) -> const void* { return p3::HeapPtr(r); });
}

void N_SortNativeElemPtrs(const void** APtrs, int64_t ACount, int32_t AParam, TN_CompFunc ACompare) {
  SortElemPtrsImpl(APtrs, ACount, AParam, ACompare, [](const void* p) { return p; });
}

void N_BuildElemPtrs(const void* APElems, int32_t ANum, int32_t AElemSize, TN_PArray& APtrs) {
  if (ANum < 0) ANum = 0;
  // Widened before multiplying: 100000 elements of 50000 bytes span 5,000,000,000 bytes, more than
  // 32 bits hold.
  CheckHeapSpan(APElems, int64_t(ANum) * AElemSize);
  APtrs = TN_PArray();
  APtrs.SetLength(ANum);
  const uint8_t* b = static_cast<const uint8_t*>(APElems);
  for (int32_t i = 0; i < ANum; ++i)
    APtrs.data()[i] = p3::HPtr<void>(const_cast<uint8_t*>(b + int64_t(i) * AElemSize));
}

void N_GetSortedElemPtrs(const void* APElems, int32_t ANum, int32_t AElemSize, int32_t AParam,
                         TN_CompFunc ACompare, TN_PArray& APtrs) {
  N_BuildElemPtrs(APElems, ANum, AElemSize, APtrs);
  N_SortElemPtrs(APtrs, AParam, ACompare);
}

void N_GetSortedElemInds(const void* APElems, int32_t ANum, int32_t AElemSize, int32_t AParam,
                         TN_CompFunc ACompare, TN_IArray& AInds) {
  if (ANum < 0) ANum = 0;
  // The size is a divisor below, so zero must be refused; with no elements, any size is accepted.
  if (ANum > 0 && AElemSize <= 0) throw p3::ERangeError();
  std::vector<const void*> ptrs(static_cast<size_t>(ANum));
  const uint8_t* b = static_cast<const uint8_t*>(APElems);
  for (int32_t i = 0; i < ANum; ++i) ptrs[size_t(i)] = b + int64_t(i) * AElemSize;
  N_SortNativeElemPtrs(ptrs.data(), ANum, AParam, ACompare);
  // AInds is first touched after the sort, so an exception from ACompare leaves it unchanged.
  AInds.SetLength(ANum);
  for (int32_t i = 0; i < ANum; ++i)
    AInds.data()[i] = int32_t((static_cast<const uint8_t*>(ptrs[size_t(i)]) - b) / AElemSize);
}

namespace {
// No NaN, and not both a positive and a negative zero.
bool PlainDoubles(const double* d, int32_t n) {
  bool pos0 = false, neg0 = false, nan = false;
  for (int32_t i = 0; i < n; ++i) {
    const double x = d[i];
    nan |= x != x;
    // The two zeros compare equal but differ in their sign bit, so only signbit tells them apart.
    if (x == 0) (std::signbit(x) ? neg0 : pos0) = true;
  }
  return !nan && !(pos0 && neg0);
}

// A plain byte array has no alignment needs and is assigned as a whole, so the merge sort can move
// an element as one value.
template <size_t Size>
struct TBlob {
  uint8_t B[Size];
};

// Merges the elements themselves: the same merges as the address sort, so
// the same order, but the memory is read in sequence.
template <size_t Size>
void SortBlobs(void* APElems, int32_t ANum, int32_t AParam, TN_CompFunc ACompare) {
  using E = TBlob<Size>;
  E* a = static_cast<E*>(APElems);
  const bool desc = (AParam & N_SortDescending) != 0;
  const int32_t param = AParam & ~N_SortDescending;
  if constexpr (Size == 8) {
    // Plain doubles: where every two that compare equal are the same bytes
    // (no NaN, not both zeros), any sort gives the merge sort's bytes.
    if (ACompare == N_CompareDoubles && param == 0 && PlainDoubles(static_cast<double*>(APElems), ANum)) {
      double* d = static_cast<double*>(APElems);
      if (desc)
        std::sort(d, d + ANum, std::greater<double>());
      else
        std::sort(d, d + ANum);
      return;
    }
  }
  // The key is read inline only if its 8 bytes lie within the element: with Size 24, offset 16
  // qualifies and 20 does not.
  if (ACompare == N_CompareDoubles && param >= 0 && size_t(param) + 8 <= Size) {
    auto key = [param](const E& e) {
      double v;
      std::memcpy(&v, e.B + param, 8);
      return v;
    };
    if (desc)
      n_sort_detail::MergeSort(a, ANum, [&](const E& l, const E& r) { return key(l) > key(r); });
    else
      n_sort_detail::MergeSort(a, ANum, [&](const E& l, const E& r) {
        double x = key(l), y = key(r);
        return !(x > y) && !(x == y);  // N_CompareDoubles < 0, NaN included
      });
    return;
  }
  // ACompare receives addresses of elements that move during the sort, so it must not rely on an
  // element's position or neighbours.
  if (desc)
    n_sort_detail::MergeSort(a, ANum, [&](const E& l, const E& r) { return ACompare(param, &l, &r) > 0; });
  else
    n_sort_detail::MergeSort(a, ANum, [&](const E& l, const E& r) { return ACompare(param, &l, &r) < 0; });
}
}  // namespace

void N_SortElements(void* APElems, int32_t ANum, int32_t AElemSize, int32_t AParam, TN_CompFunc ACompare) {
  if (ANum <= 1 || AElemSize <= 0) return;
  // The blob size is a template argument, so the run-time size has to be mapped to a constant
  // here.
  switch (AElemSize) {
    case 4: return SortBlobs<4>(APElems, ANum, AParam, ACompare);
    case 8: return SortBlobs<8>(APElems, ANum, AParam, ACompare);
    case 12: return SortBlobs<12>(APElems, ANum, AParam, ACompare);
    case 16: return SortBlobs<16>(APElems, ANum, AParam, ACompare);
    case 24: return SortBlobs<24>(APElems, ANum, AParam, ACompare);
    case 32: return SortBlobs<32>(APElems, ANum, AParam, ACompare);
    default: break;
  }
  // Other sizes: sort the addresses, then copy the elements in sorted order
  // into a buffer and back.
  uint8_t* b = static_cast<uint8_t*>(APElems);
  std::vector<const void*> ptrs(static_cast<size_t>(ANum));
  for (int32_t i = 0; i < ANum; ++i) ptrs[size_t(i)] = b + int64_t(i) * AElemSize;
  N_SortNativeElemPtrs(ptrs.data(), ANum, AParam, ACompare);
  // The sorted addresses point into the array itself; writing there directly would overwrite
  // elements still to be copied.
  std::vector<uint8_t> tmp(static_cast<size_t>(ANum) * size_t(AElemSize));
  uint8_t* t = tmp.data();
  for (int32_t i = 0; i < ANum; ++i) std::memcpy(t + size_t(i) * AElemSize, ptrs[size_t(i)], size_t(AElemSize));
  std::memcpy(b, t, tmp.size());
}
