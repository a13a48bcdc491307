// Sorting of fixed-size elements by a compare function, and the colour and
// numeric helpers of the N_ modules.
#include "base/element_sort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "base/merge_sort.h"
#include "platform/exceptions.h"
#include "platform/random.h"

TN_AIArray N_StdColors;

int32_t N_CompareDoubles(int32_t AParam, const void* APtr1, const void* APtr2) {
  double a, b;
  std::memcpy(&a, static_cast<const uint8_t*>(APtr1) + AParam, 8);
  std::memcpy(&b, static_cast<const uint8_t*>(APtr2) + AParam, 8);
  if (a > b) return 1;
  if (a == b) return 0;
  return -1;  // less, or not comparable
}

namespace {
int32_t CompareInts(const void* APtr1, const void* APtr2, int32_t AParam, int n) {
  const uint8_t* p1 = static_cast<const uint8_t*>(APtr1) + AParam;
  const uint8_t* p2 = static_cast<const uint8_t*>(APtr2) + AParam;
  for (int i = 0; i < n; ++i) {
    int32_t a, b;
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
  if (desc)
    n_sort_detail::MergeSort(A, N, [&](E l, E r) { return ACompare(param, toPtr(l), toPtr(r)) > 0; });
  else
    n_sort_detail::MergeSort(A, N, [&](E l, E r) { return ACompare(param, toPtr(l), toPtr(r)) < 0; });
}

void CheckHeapSpan(const void* ABase, int64_t ABytes) {
  if (ABytes > 0 && !p3::HeapContains(ABase, size_t(ABytes)))
    throw p3::EAccessViolation("Access violation: elements outside the system heap");
}
}  // namespace

void N_SortElemPtrs(TN_PArray& APtrs, int32_t AParam, TN_CompFunc ACompare) {
  int32_t n = APtrs.Length();
  if (n < 2) return;
  APtrs.SetLength(n);  // unique before sorting in place
  p3::HRef* refs = reinterpret_cast<p3::HRef*>(APtrs.data());
  SortElemPtrsImpl(refs, n, AParam, ACompare, [](p3::HRef r) -> const void* { return p3::HeapPtr(r); });
}

void N_SortNativeElemPtrs(const void** APtrs, int64_t ACount, int32_t AParam, TN_CompFunc ACompare) {
  SortElemPtrsImpl(APtrs, ACount, AParam, ACompare, [](const void* p) { return p; });
}

void N_BuildElemPtrs(const void* APElems, int32_t ANum, int32_t AElemSize, TN_PArray& APtrs) {
  if (ANum < 0) ANum = 0;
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
  if (ANum > 0 && AElemSize <= 0) throw p3::ERangeError();
  std::vector<const void*> ptrs(static_cast<size_t>(ANum));
  const uint8_t* b = static_cast<const uint8_t*>(APElems);
  for (int32_t i = 0; i < ANum; ++i) ptrs[size_t(i)] = b + int64_t(i) * AElemSize;
  N_SortNativeElemPtrs(ptrs.data(), ANum, AParam, ACompare);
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
    if (x == 0) (std::signbit(x) ? neg0 : pos0) = true;
  }
  return !nan && !(pos0 && neg0);
}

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
  if (desc)
    n_sort_detail::MergeSort(a, ANum, [&](const E& l, const E& r) { return ACompare(param, &l, &r) > 0; });
  else
    n_sort_detail::MergeSort(a, ANum, [&](const E& l, const E& r) { return ACompare(param, &l, &r) < 0; });
}
}  // namespace

void N_SortElements(void* APElems, int32_t ANum, int32_t AElemSize, int32_t AParam, TN_CompFunc ACompare) {
  if (ANum <= 1 || AElemSize <= 0) return;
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
  std::vector<uint8_t> tmp(static_cast<size_t>(ANum) * size_t(AElemSize));
  uint8_t* t = tmp.data();
  for (int32_t i = 0; i < ANum; ++i) std::memcpy(t + size_t(i) * AElemSize, ptrs[size_t(i)], size_t(AElemSize));
  std::memcpy(b, t, tmp.size());
}

// ---- colours ----

namespace {
inline int32_t Red(int32_t c) { return c & 0xFF; }
inline int32_t Green(int32_t c) { return (c >> 8) & 0xFF; }
inline int32_t Blue(int32_t c) { return (c >> 16) & 0xFF; }
inline int32_t RGB(int32_t r, int32_t g, int32_t b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }
inline int32_t RoundEven(double v) { return int32_t(std::nearbyint(v)); }
}  // namespace

uint16_t N_ColorTo16Bit(int32_t AColor) {
  int32_t r = Red(AColor), g = Green(AColor), b = Blue(AColor);
  int32_t r5 = r <= 4 ? 0 : (r - 4) >> 3;
  int32_t g6 = g <= 2 ? 0 : (g - 2) >> 2;
  int32_t b5 = b <= 4 ? 0 : (b - 4) >> 3;
  return uint16_t(r5 | (g6 << 5) | (b5 << 11));
}

int32_t N_16BitToColor(uint16_t AWord) {
  int32_t r5 = AWord & 31, g6 = (AWord >> 5) & 63, b5 = (AWord >> 11) & 31;
  int32_t r = r5 * 8 + (r5 > 0 ? 8 : 0);
  int32_t g = g6 * 4 + (g6 > 0 ? 4 : 0);
  int32_t b = b5 * 8 + (b5 > 0 ? 8 : 0);
  if (r > 255) r = 255;
  if (g > 255) g = 255;
  if (b > 255) b = 255;
  return RGB(r, g, b);
}

int32_t N_RoundColorTo16Bit(int32_t AColor) { return N_16BitToColor(N_ColorTo16Bit(AColor)); }

int32_t N_MixColors(int32_t AColor1, int32_t AColor2, double ACoef) {
  auto mix = [&](int32_t c1, int32_t c2) {
    double v = std::nearbyint((1.0 - ACoef) * c1 + ACoef * c2);
    // A coefficient outside 0..1 could leave the byte: keep the component in range.
    if (!(v >= 0)) v = 0;
    if (v > 255) v = 255;
    return int32_t(v);
  };
  return RGB(mix(Red(AColor1), Red(AColor2)), mix(Green(AColor1), Green(AColor2)),
             mix(Blue(AColor1), Blue(AColor2)));
}

void N_GenRandomColors(int32_t AMode, int32_t AColor1, int32_t AColor2, int32_t* APColors, int32_t ANum) {
  if (AMode < 0 || AMode > 4 || ANum <= 0) return;
  int32_t c1[3] = {Red(AColor1), Green(AColor1), Blue(AColor1)};
  int32_t c2[3] = {Red(AColor2), Green(AColor2), Blue(AColor2)};
  int32_t low[3], range[3];
  for (int k = 0; k < 3; ++k) {
    low[k] = c1[k] < c2[k] ? c1[k] : c2[k];
    range[k] = c1[k] < c2[k] ? c2[k] - c1[k] : c1[k] - c2[k];
  }
  int32_t cur[3] = {low[0], low[1], low[2]};
  for (int32_t i = 0; i < ANum; ++i) {
    int32_t c[3];
    switch (AMode) {
      case 0:
        for (int k = 0; k < 3; ++k) c[k] = p3::Random(255);
        break;
      case 1:
        for (int k = 0; k < 3; ++k) c[k] = low[k] + p3::Random(range[k]);
        break;
      case 2:
      case 3: {
        double f = AMode == 2 ? p3::RandomFloat() : (ANum == 1 ? 0.5 : double(i) / double(ANum - 1));
        for (int k = 0; k < 3; ++k) c[k] = low[k] + RoundEven(range[k] * f);
        break;
      }
      default:  // 4: enumerate the box, red fastest, starting again after the last colour
        for (int k = 0; k < 3; ++k) c[k] = cur[k];
        for (int k = 0; k < 3; ++k) {
          if (++cur[k] <= low[k] + range[k]) break;
          cur[k] = low[k];
        }
        break;
    }
    APColors[i] = RGB(c[0], c[1], c[2]);
  }
}

int32_t N_GetStdColor(int32_t AIndex, int32_t AFlags) {
  int32_t t = (AFlags & 16) ? 1 : 0;
  if (AIndex < 0 || N_StdColors.Length() <= t || N_StdColors[t].Length() == 0)
    throw p3::ERangeError("Range check error: no standard colour " + std::to_string(AIndex));
  const TN_IArray& tab = N_StdColors[t];
  return tab[AIndex % tab.Length()];
}

// ---- numbers ----

double N_NormAngle360(double AAngle) {
  double a = AAngle;
  if (a >= 360) a -= 360 * std::floor(a / 360);
  if (a < 0) {
    a += 360 * std::ceil(-a / 360);
    if (a < 0) a += 360;  // rounding left it just below 0
  }
  if (a >= 360) a = 0;  // a tiny negative angle rounds up to a whole turn
  return a;
}

void N_AbsValuesToShares(TN_DArray& AShares, const double* APValues, int32_t ANum, double ATotal) {
  if (ANum < 1) return;
  if (AShares.Length() < ANum) AShares.SetLength(ANum);
  else AShares.SetLength(AShares.Length());  // unique before writing
  double* s = AShares.data();
  double sum = 0;
  for (int32_t i = 0; i < ANum; ++i) {
    s[i] = std::fabs(APValues[i]);
    sum += s[i];
  }
  for (int32_t i = 0; i < ANum; ++i) s[i] = sum != 0 ? s[i] * ATotal / sum : ATotal / ANum;
}
