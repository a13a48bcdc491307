// Gap distribution, picture size completion, pointer sorting by a compare
// method, the shared compare object and strided copies of the N_ base module.
#include "base/pointer_sort.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/merge_sort.h"
#include "platform/exceptions.h"

TN_CompFuncsObj N_CompFuncsObj;

namespace n_sort_detail {
namespace {
void* g_scratch = nullptr;
size_t g_scratchSize = 0;
bool g_scratchBusy = false;
constexpr size_t kKeepLimit = size_t(64) << 20;
}  // namespace

TScratch::TScratch(size_t ABytes) {
  if (ABytes == 0) ABytes = 1;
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
TN_GlobObj N_GlobObj;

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
  double d = a - b;
  int32_t r = d < 0 ? -1 : (d > 0 ? 1 : 0);
  return Descending ? -r : r;
}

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

int32_t N_GetGapSize(const TN_GapParams& AParams, int32_t AGapIndex) {
  const int32_t L = AParams.FreeLength, N = AParams.ItemCount, i = AGapIndex, mode = AParams.Mode;
  if (L <= 0 || N <= 0 || i >= N || i < 0) return 0;
  if (i == 0) {
    switch (mode) {
      case 1: return L / 2;
      case 2: return L;
      case 4: return L / (N + 1);
      default: return 0;
    }
  }
  if (mode <= 2) return 0;
  int64_t G = mode == 3 ? int64_t(N) - 1 : int64_t(N) + 1;
  if (G <= 0) return 0;
  int64_t Q = L / G, R = L % G;
  if (R == 0) return int32_t(Q);
  // The R units left over go to gaps spread evenly over the G gaps.
  int64_t k = int64_t(std::floor(double(R) * (double(i) + 0.99999) / double(G)));
  int64_t s = int64_t(std::floor(double(G) * 0.5 / double(R)));
  int64_t sel = int64_t(std::floor(double(k) * double(G) / double(R)));
  return int32_t(i - s == sel ? Q + 1 : Q);
}

namespace {
int32_t RoundToInt(double v) {
  double r = std::nearbyint(v);
  if (!(r >= double(INT32_MIN) && r <= double(INT32_MAX))) throw p3::ERangeError();
  return int32_t(r);
}
}  // namespace

void N_CalcPixMmDPI(TPoint& APixels, TFPoint& AMillimetres, TFPoint& ADPI) {
  double resX = ADPI.X != 0 ? ADPI.X : 72.0;
  double resY = ADPI.Y != 0 ? ADPI.Y : 72.0;
  if (APixels.X == 0) {
    if (AMillimetres.X == 0) AMillimetres.X = 100;
    if (AMillimetres.Y == 0) AMillimetres.Y = 100;
    APixels.X = RoundToInt(double(AMillimetres.X) * resX / 25.4);
    APixels.Y = RoundToInt(double(AMillimetres.Y) * resY / 25.4);
  }
  if (AMillimetres.X == 0) {
    AMillimetres.X = float(RoundToInt(double(APixels.X) * 25.4 / resX));
    AMillimetres.Y = float(RoundToInt(double(APixels.Y) * 25.4 / resY));
  }
  // A millimetre size of 0 leaves no resolution to derive: the stand-in
  // resolution is kept instead of dividing by zero.
  if (ADPI.X == 0) ADPI.X = AMillimetres.X != 0 ? float(double(APixels.X) * 25.4 / AMillimetres.X) : float(resX);
  if (ADPI.Y == 0) ADPI.Y = AMillimetres.Y != 0 ? float(double(APixels.Y) * 25.4 / AMillimetres.Y) : float(resY);
}

namespace {
// Merge rule of the method sort: the left element goes first only when it
// compares strictly below the right one.
template <class E, class ToPtr>
void SortByMethod(E* A, int64_t N, TN_CompMethod ACompare, ToPtr toPtr) {
  if (N < 2) return;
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
void CheckHeapSpan(const void* ABase, int64_t ABytes) {
  if (ABytes > 0 && !p3::HeapContains(ABase, size_t(ABytes)))
    throw p3::EAccessViolation("Access violation: elements outside the system heap");
}
}  // namespace

void N_MakeElemPtrs(const void* ABase, int32_t ACount, int32_t AElemSize, TN_PArray& APtrs) {
  if (ACount < 0) throw p3::ERangeError();
  CheckHeapSpan(ABase, int64_t(ACount) * AElemSize);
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
    const uint8_t* p = b + int64_t(AElemSize) * AIndexes[i];
    CheckHeapSpan(p, AElemSize > 0 ? AElemSize : 1);
    APtrs.data()[i] = p3::HPtr<void>(const_cast<uint8_t*>(p));
  }
}

void N_PtrsToIndexes(int32_t* AIndexes, const TN_PArray& APtrs, const void* ABase, int32_t AElemSize) {
  if (AElemSize <= 0) throw p3::ERangeError();
  const uint8_t* b = static_cast<const uint8_t*>(ABase);
  for (int32_t i = 0, n = APtrs.Length(); i < n; ++i) {
    const uint8_t* p = static_cast<const uint8_t*>(APtrs.data()[i].get());
    AIndexes[i] = int32_t((p - b) / AElemSize);
  }
}

int32_t N_FindDoubleInterval(const void* AValues, int32_t ACount, int32_t AStep, double AX) {
  if (ACount < 2) return 0;
  const uint8_t* b = static_cast<const uint8_t*>(AValues);
  auto at = [&](int32_t i) {
    double v;
    std::memcpy(&v, b + int64_t(i) * AStep, 8);
    return v;
  };
  // Number of values <= AX, minus one, kept within 0 .. ACount-2.
  int32_t lo = 0, hi = ACount - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (AX < at(mid))
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  int32_t r = lo - 1;
  if (r < 0) r = 0;
  if (r > ACount - 2) r = ACount - 2;
  return r;
}

void N_Copy8BytesWithStep(const void* ASrc, void* ADst, int32_t AStep, int32_t ACount) {
  const uint8_t* s = static_cast<const uint8_t*>(ASrc);
  uint8_t* d = static_cast<uint8_t*>(ADst);
  for (int32_t i = 0; i < ACount; ++i) std::memmove(d + 8 * int64_t(i), s + 8 * int64_t(i) * AStep, 8);
}

void N_Copy4BytesWithStep(const void* ASrc, void* ADst, int32_t AStep, int32_t ACount) {
  const uint8_t* s = static_cast<const uint8_t*>(ASrc);
  uint8_t* d = static_cast<uint8_t*>(ADst);
  for (int32_t i = 0; i < ACount; ++i) std::memmove(d + 4 * int64_t(i), s + 4 * int64_t(i) * AStep, 4);
}
