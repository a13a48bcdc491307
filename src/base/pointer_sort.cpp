// Pointer sorting by a compare method, the pointer/index conversions, the
// shared compare object, and the scratch block of the merge sort
// (merge_sort.h) that both sorts of the library share.
#include "base/pointer_sort.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/merge_sort.h"
#include "platform/exceptions.h"

// Sorts arrays of element addresses by a caller's compare method and converts between element
// indexes and addresses. Building pointers from a base, sorting them and turning them back into
// indexes gives the sorted order while the elements stay in place. The shared compare object's
// methods read its fields at every comparison, so the fields must be set before a sort and left
// alone until it ends.
TN_CompFuncsObj N_CompFuncsObj;

namespace n_sort_detail {
namespace {
void* g_scratch = nullptr;
size_t g_scratchSize = 0;
bool g_scratchBusy = false;
// Larger requests get a block of their own, freed after use, so the retained block never exceeds
// 64 MiB.
constexpr size_t kKeepLimit = size_t(64) << 20;
}  // namespace

TScratch::TScratch(size_t ABytes) {
  if (ABytes == 0) ABytes = 1;
  // While the shared block is taken, for example by a sort whose compare routine sorts something
  // itself, a second user must not get it, or each would overwrite the other's data.
  if (g_scratchBusy || ABytes > kKeepLimit) {
    data_ = std::malloc(ABytes);
    own_ = true;
  } else {
    if (g_scratchSize < ABytes) {
      std::free(g_scratch);
      g_scratch = std::malloc(ABytes);
      g_scratchSize = g_scratch ? ABytes : 0;
    }
    data_ = g_scratch;
    g_scratchBusy = true;
  }
  if (!data_) throw p3::EOutOfMemory();
}

TScratch::~TScratch() {
  if (own_)
    std::free(data_);
  else
    g_scratchBusy = false;
}
}  // namespace n_sort_detail

int32_t TN_CompFuncsObj::CompOneInt(const void* AP1, const void* AP2) const {
  int32_t a, b;
  std::memcpy(&a, AP1, 4);
  std::memcpy(&b, AP2, 4);
  int32_t r = a < b ? -1 : (a > b ? 1 : 0);
  return Descending ? -r : r;
}

int32_t TN_CompFuncsObj::CompOneDouble(const void* AP1, const void* AP2) const {
  double a, b;
  std::memcpy(&a, static_cast<const uint8_t*>(AP1) + FieldOffset, 8);
  std::memcpy(&b, static_cast<const uint8_t*>(AP2) + FieldOffset, 8);
  // A NaN on either side fails both tests below and counts as equal; so do two infinities of the
  // same sign, whose difference is NaN.
  double d = a - b;
  int32_t r = d < 0 ? -1 : (d > 0 ? 1 : 0);
  return Descending ? -r : r;
}

// The first differing integer decides: with NumInts 3, {1, 5, 9} against {1, 7, 0} stops at 5 < 7
// and gives -1, or 1 when Descending. With NumInts 0 all elements are equal.
int32_t TN_CompFuncsObj::CompNInts(const void* AP1, const void* AP2) const {
  const uint8_t* p1 = static_cast<const uint8_t*>(AP1);
  const uint8_t* p2 = static_cast<const uint8_t*>(AP2);
  for (int32_t i = 0; i < NumInts; ++i) {
    int32_t a, b;
    std::memcpy(&a, p1 + 4 * i, 4);
    std::memcpy(&b, p2 + 4 * i, 4);
    if (a != b) {
      int32_t r = a < b ? -1 : 1;
      return Descending ? -r : r;
    }
  }
  return 0;
}

// The method holds this object's address, not a copy of its fields, so changing Descending also
// changes methods already handed out.
TN_CompMethod TN_CompFuncsObj::OneIntMethod() {
  return TN_CompMethod{this, [](void* o, const void* a, const void* b) {
                         return static_cast<TN_CompFuncsObj*>(o)->CompOneInt(a, b);
                       }};
}
TN_CompMethod TN_CompFuncsObj::OneDoubleMethod() {
  return TN_CompMethod{this, [](void* o, const void* a, const void* b) {
                         return static_cast<TN_CompFuncsObj*>(o)->CompOneDouble(a, b);
                       }};
}
TN_CompMethod TN_CompFuncsObj::NIntsMethod() {
  return TN_CompMethod{this, [](void* o, const void* a, const void* b) {
                         return static_cast<TN_CompFuncsObj*>(o)->CompNInts(a, b);
                       }};
}

namespace {
// Merge rule of the method sort: the left element goes first only when it
// compares strictly below the right one.
template <class E, class ToPtr>
void SortByMethod(E* A, int64_t N, TN_CompMethod ACompare, ToPtr toPtr) {
  if (N < 2) return;
  // Two elements are swapped only on a positive result, so an equal pair keeps its order here,
  // while the merge below puts the right one first.
  if (N == 2) {
    if (ACompare(toPtr(A[0]), toPtr(A[1])) > 0) std::swap(A[0], A[1]);
    return;
  }
  n_sort_detail::MergeSort(A, N, [&](E l, E r) { return ACompare(toPtr(l), toPtr(r)) < 0; });
}
}  // namespace

void N_SortPtrsByMethod(TN_PArray& APtrs, TN_CompMethod ACompare) {
  int32_t n = APtrs.Length();
  if (n < 2) return;
  APtrs.SetLength(n);  // unique before sorting in place
  static_assert(sizeof(p3::HPtr<void>) == sizeof(p3::HRef));
  p3::HRef* refs = reinterpret_cast<p3::HRef*>(APtrs.data());
  SortByMethod(refs, n, ACompare, [](p3::HRef r) -> const void* { return p3::HeapPtr(r); });
}

void N_SortNativePtrsByMethod(const void** APtrs, int32_t ACount, TN_CompMethod ACompare) {
  SortByMethod(APtrs, ACount, ACompare, [](const void* p) { return p; });
}

namespace {
void CheckPointerHeapSpan(const void* ABase, int64_t ABytes) {
  if (ABytes > 0 && !p3::HeapContains(ABase, size_t(ABytes)))
    throw p3::EAccessViolation("Access violation: elements outside the system heap");
}
}  // namespace

void N_MakeElemPtrs(const void* ABase, int32_t ACount, int32_t AElemSize, TN_PArray& APtrs) {
  if (ACount < 0) throw p3::ERangeError();
  CheckPointerHeapSpan(ABase, int64_t(ACount) * AElemSize);
  APtrs.SetLength(0);
  APtrs.SetLength(ACount);
  const uint8_t* b = static_cast<const uint8_t*>(ABase);
  for (int32_t i = 0; i < ACount; ++i)
    APtrs.data()[i] = p3::HPtr<void>(const_cast<uint8_t*>(b + int64_t(AElemSize) * i));
}

void N_IndexesToPtrs(const void* ABase, int32_t AElemSize, const int32_t* AIndexes, int32_t ACount,
                     TN_PArray& APtrs) {
  if (ACount < 0) throw p3::ERangeError();
  APtrs.SetLength(0);
  APtrs.SetLength(ACount);
  const uint8_t* b = static_cast<const uint8_t*>(ABase);
  for (int32_t i = 0; i < ACount; ++i) {
    // Indexes may come in any order, so each address is checked by itself: size 8 and index 3
    // check the 8 bytes from ABase + 24.
    const uint8_t* p = b + int64_t(AElemSize) * AIndexes[i];
    CheckPointerHeapSpan(p, AElemSize > 0 ? AElemSize : 1);
    APtrs.data()[i] = p3::HPtr<void>(const_cast<uint8_t*>(p));
  }
}

void N_PtrsToIndexes(int32_t* AIndexes, const TN_PArray& APtrs, const void* ABase, int32_t AElemSize) {
  if (AElemSize <= 0) throw p3::ERangeError();
  const uint8_t* b = static_cast<const uint8_t*>(ABase);
  for (int32_t i = 0, n = APtrs.Length(); i < n; ++i) {
    const uint8_t* p = static_cast<const uint8_t*>(APtrs.data()[i].get());
    // The division drops the remainder, so an address inside an element gives that element: ABase
    // + 20 with size 8 gives 2. AIndexes needs room for every entry of APtrs.
    AIndexes[i] = int32_t((p - b) / AElemSize);
  }
}
