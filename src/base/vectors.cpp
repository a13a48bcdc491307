// Strided moves, index array operations and double vector expressions.
#include "base/vectors.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/pointer_sort.h"
#include "platform/exceptions.h"

namespace {
// Moves, indexes, sorts and computes over sequences whose elements lie a fixed number of bytes
// apart. Most routines find element i at base + i * step, and the values they read themselves are
// copied bytewise, so odd steps and unaligned fields work. Special step values are turned into
// real ones before a loop starts. In index arrays a negative entry means no element: it is skipped
// and left out of the returned count. Callers supply the buffers and must make them large enough,
// as few routines can check this. The two sort routines share one global comparer object.
inline const uint8_t* At(const void* p, int64_t i, int32_t step) {
  return static_cast<const uint8_t*>(p) + i * step;
}
// The 64-bit index keeps i * step from overflowing, and a negative step walks down from p: i = 3
// with step -8 gives p - 24.
inline uint8_t* At(void* p, int64_t i, int32_t step) { return static_cast<uint8_t*>(p) + i * step; }
inline int32_t ReadInd(const int32_t* inds, int64_t j, int32_t step) {
  int32_t v;
  std::memcpy(&v, At(inds, j, step), 4);
  return v;
}
// Zero and negative steps both mean packed 32-bit indexes, so an index array cannot be walked
// backwards.
inline int32_t IndStep(int32_t s) { return s <= 0 ? 4 : s; }
// Resolves the step conventions of the move routines.
inline void ResolveSteps(int32_t& dStep, int32_t& sStep, int32_t elemSize) {
  // The order matters, because a destination step of 0 copies the source step after that has been
  // resolved: element size 8 with steps -1 and 0 gives 8 for both. A source step of 0 stays 0 and
  // repeats one element.
  if (sStep == -1) sStep = elemSize;
  if (dStep == 0) dStep = sStep;
  if (dStep == -1) dStep = elemSize;
}
}  // namespace

void K_MoveVector(void* ADst, int32_t ADStep, const void* ASrc, int32_t ASStep, int32_t AElemSize,
                  int32_t ACount) {
  if (ACount <= 0 || AElemSize <= 0) return;
  ResolveSteps(ADStep, ASStep, AElemSize);
  // Packed data moves as one block, which handles overlap of the whole ranges. The strided loop
  // below runs upward and handles overlap only within one element, so a destination placed ahead
  // of its source there can overwrite elements not yet read.
  if (ADStep == AElemSize && ASStep == AElemSize) {
    std::memmove(ADst, ASrc, size_t(ACount) * size_t(AElemSize));
    return;
  }
  for (int64_t i = 0; i < ACount; ++i) std::memmove(At(ADst, i, ADStep), At(ASrc, i, ASStep), size_t(AElemSize));
}

namespace {
// Gather (element AInds[j] of the source to place j) or scatter (element j
// to place AInds[j]); negative indexes are skipped. Returns the elements moved.
int32_t MoveVectorByIndex(void* ADst, int32_t ADStep, const void* ASrc, int32_t ASStep, int32_t AElemSize,
                          int32_t ACount, const int32_t* AInds, int32_t AIndStep, bool AScatter) {
  if (ACount <= 0 || AElemSize <= 0) return 0;
  ResolveSteps(ADStep, ASStep, AElemSize);
  AIndStep = IndStep(AIndStep);
  int32_t n = 0;
  for (int64_t j = 0; j < ACount; ++j) {
    // With indexes {2, -1, 0} a gather sets d[0] = s[2] and d[2] = s[0]; a scatter sets d[2] =
    // s[0] and d[0] = s[2]. Both return 2 and leave d[1] as it was. There is no upper check on k,
    // so it must lie inside the indexed buffer.
    int32_t k = ReadInd(AInds, j, AIndStep);
    if (k < 0) continue;
    if (AScatter) std::memmove(At(ADst, k, ADStep), At(ASrc, j, ASStep), size_t(AElemSize));
    else std::memmove(At(ADst, j, ADStep), At(ASrc, k, ASStep), size_t(AElemSize));
    ++n;
  }
  return n;
}
}  // namespace

// AInds picks source elements here, so an index may repeat and its element is then copied to
// several places.
int32_t K_MoveVectorBySIndex(void* ADst, int32_t ADStep, const void* ASrc, int32_t ASStep, int32_t AElemSize,
                             int32_t ACount, const int32_t* AInds, int32_t AIndStep) {
  return MoveVectorByIndex(ADst, ADStep, ASrc, ASStep, AElemSize, ACount, AInds, AIndStep, false);
}

// AInds names destination places here; when an index repeats, the last element moved there
// remains.
int32_t K_MoveVectorByDIndex(void* ADst, int32_t ADStep, const void* ASrc, int32_t ASStep, int32_t AElemSize,
                             int32_t ACount, const int32_t* AInds, int32_t AIndStep) {
  return MoveVectorByIndex(ADst, ADStep, ASrc, ASStep, AElemSize, ACount, AInds, AIndStep, true);
}

// Place (k, j) of the result receives the source element at row ARowInds[k] and column
// AColInds[j]. A null index array means the rows or columns are taken in their own order.
int32_t K_MoveMatrixByIndexes(void* ADst, int32_t ADColStep, int32_t ADRowStep, const void* ASrc,
                              int32_t ASColStep, int32_t ASRowStep, int32_t AElemSize, int32_t AColCount,
                              int32_t ARowCount, const int32_t* AColInds, const int32_t* ARowInds,
                              int32_t AColIndStep, int32_t ARowIndStep) {
  if (AElemSize <= 0 || AColCount <= 0 || ARowCount <= 0) return 0;
  if (ASColStep == -1) ASColStep = AElemSize;
  if (ADColStep == 0) ADColStep = ASColStep;
  if (ADColStep == -1) ADColStep = AElemSize;
  // A row step of -1 means one element, not one full row. Together with an explicit column step it
  // describes a matrix stored column by column.
  if (ASRowStep == -1) ASRowStep = AElemSize;
  if (ADRowStep == 0) ADRowStep = ASRowStep;
  if (ADRowStep == -1) ADRowStep = AElemSize;
  ARowIndStep = IndStep(ARowIndStep);
  int32_t n = 0;
  for (int64_t k = 0; k < ARowCount; ++k) {
    int64_t sr = ARowInds ? ReadInd(ARowInds, k, ARowIndStep) : k;
    // A skipped row leaves row k of the destination untouched; later rows do not move up to fill
    // it.
    if (sr < 0) continue;
    void* d = At(ADst, k, ADRowStep);
    const void* s = At(ASrc, sr, ASRowStep);
    if (AColInds) {
      n += K_MoveVectorBySIndex(d, ADColStep, s, ASColStep, AElemSize, AColCount, AColInds, AColIndStep);
    } else {
      K_MoveVector(d, ADColStep, s, ASColStep, AElemSize, AColCount);
      n += AColCount;
    }
  }
  return n;
}

// Elements are assigned as HString and not copied as bytes, so the string class handles the
// managed values on both sides. Steps follow the same conventions as the other moves, with 4 bytes
// as the element size.
void K_MoveStrings(p3::HString* ADst, int32_t ADStep, const p3::HString* ASrc, int32_t ASStep, int32_t ACount) {
  if (ASStep == -1) ASStep = 4;
  if (ADStep == 0) ADStep = ASStep;
  if (ADStep == -1) ADStep = 4;
  for (int64_t i = 0; i < ACount; ++i) {
    auto* d = reinterpret_cast<p3::HString*>(At(ADst, i, ADStep));
    auto* s = reinterpret_cast<const p3::HString*>(At(ASrc, i, ASStep));
    *d = *s;
  }
}

void K_ReverseElements(void* AStart, int32_t AElemSize, int32_t ACount, int32_t AStep) {
  if (ACount < 2 || AElemSize <= 0) return;
  if (AStep == 0) AStep = AElemSize;
  std::vector<uint8_t> tmp(static_cast<size_t>(AElemSize));
  // The ends are swapped toward the middle: five elements take two swaps, 0 with 4 and 1 with 3,
  // and the middle one stays.
  for (int64_t i = 0, j = ACount - 1; i < j; ++i, --j) {
    uint8_t* a = At(AStart, i, AStep);
    uint8_t* b = At(AStart, j, AStep);
    std::memcpy(tmp.data(), a, tmp.size());
    std::memmove(a, b, tmp.size());
    std::memcpy(b, tmp.data(), tmp.size());
  }
}

// AStep counts 8-byte elements here, not bytes: a step of 3 packs source elements 0, 3 and 6 into
// places 0, 1 and 2. With a step of at least 1 the reads never fall behind the writes, so packing
// in place works.
void N_Copy8BytesWithStep(const void* ASrc, void* ADst, int32_t AStep, int32_t ACount) {
  const uint8_t* s = static_cast<const uint8_t*>(ASrc);
  uint8_t* d = static_cast<uint8_t*>(ADst);
  for (int32_t i = 0; i < ACount; ++i) std::memmove(d + 8 * int64_t(i), s + 8 * int64_t(i) * AStep, 8);
}

// The same packing for 4-byte values: a step of 2 with three elements reads at byte offsets 0, 8
// and 16.
void N_Copy4BytesWithStep(const void* ASrc, void* ADst, int32_t AStep, int32_t ACount) {
  const uint8_t* s = static_cast<const uint8_t*>(ASrc);
  uint8_t* d = static_cast<uint8_t*>(ADst);
  for (int32_t i = 0; i < ACount; ++i) std::memmove(d + 4 * int64_t(i), s + 4 * int64_t(i) * AStep, 4);
}

void K_FillIntsBySequence(int32_t* AStart, int32_t ACount, int32_t AStep, int32_t AFirst, int32_t AInc) {
  AStep = IndStep(AStep);
  for (int64_t i = 0; i < ACount; ++i) {
    // Unsigned arithmetic makes an overflowing sequence wrap around, where signed overflow would
    // be undefined. A first value of 10 with increment -3 gives 10, 7, 4.
    int32_t v = int32_t(uint32_t(AFirst) + uint32_t(i) * uint32_t(AInc));
    std::memcpy(At(AStart, i, AStep), &v, 4);
  }
}

int32_t K_BuildBackIndex0(const int32_t* AInds, int32_t ACount, int32_t* ABack, int32_t ABackLength,
                          bool AStorePositions) {
  // All indexes are checked before anything is written, so a raised error leaves ABack unchanged.
  for (int32_t j = 0; j < ACount; ++j)
    if (AInds[j] >= ABackLength)
      throw p3::ERangeError("Range check error: index " + std::to_string(AInds[j]) + " beyond " +
                            std::to_string(ABackLength));
  for (int32_t i = 0; i < ABackLength; ++i) ABack[i] = -1;
  int32_t n = 0;
  for (int32_t j = 0; j < ACount; ++j) {
    if (AInds[j] < 0) continue;
    // For AInds {2, -1, 0} and length 4, positions give {2, -1, 0, -1} and values give {0, -1, 2,
    // -1}. A repeated index keeps its last position but counts each time in the result.
    ABack[AInds[j]] = AStorePositions ? j : AInds[j];
    ++n;
  }
  return n;
}

// Builds the inverse of AInds: for distinct non-negative indexes, ABack[AInds[j]] equals j.
int32_t K_BuildBackIndex(const int32_t* AInds, int32_t ACount, int32_t* ABack, int32_t ABackLength) {
  return K_BuildBackIndex0(AInds, ACount, ABack, ABackLength, true);
}

int32_t K_SplitIndexes(int32_t* ANegPositions, int32_t* APosPositions, int32_t* APosValues,
                       const int32_t* AInds, int32_t ACount) {
  // The indexes {5, -1, 7} give positions {0, 2}, values {5, 7} and negative position {1}, and the
  // result is 2. Each output may be null if not wanted; the number of negatives is ACount minus
  // the result.
  int32_t np = 0, nn = 0;
  for (int32_t j = 0; j < ACount; ++j) {
    if (AInds[j] >= 0) {
      if (APosPositions) APosPositions[np] = j;
      if (APosValues) APosValues[np] = AInds[j];
      ++np;
    } else {
      if (ANegPositions) ANegPositions[nn] = j;
      ++nn;
    }
  }
  return np;
}

void K_BuildComplementInds(TN_IArray& AResult, const int32_t* AInds, int32_t AIndCount, int32_t AN,
                           bool ACompress) {
  if (AN < 0) AN = 0;
  // AInds is read only while these flags are set, before AResult is resized, so it may point into
  // AResult.
  std::vector<uint8_t> listed(static_cast<size_t>(AN), 0);
  for (int32_t j = 0; j < AIndCount; ++j)
    if (AInds[j] >= 0 && AInds[j] < AN) listed[size_t(AInds[j])] = 1;  // others name nothing here
  // For AN = 4 and AInds {1, 3} the full form is {0, -1, 2, -1} and the compressed form is {0, 2}.
  if (!ACompress) {
    AResult.SetLength(AN);
    for (int32_t i = 0; i < AN; ++i) AResult.data()[i] = listed[size_t(i)] ? -1 : i;
    return;
  }
  int32_t m = 0;
  // Counting first lets the array be sized once, exactly.
  for (int32_t i = 0; i < AN; ++i) m += !listed[size_t(i)];
  AResult.SetLength(m);
  int32_t k = 0;
  for (int32_t i = 0; i < AN; ++i)
    if (!listed[size_t(i)]) AResult.data()[k++] = i;
}

int32_t K_BuildIndsByStrings(int32_t* AResInds, const p3::HString* AStrings, int32_t ACount,
                             const p3::HString* AKeys, int32_t AKeyCount) {
  // The map holds views into the key strings, not copies, so the keys must not change during the
  // call.
  std::unordered_map<std::string_view, int32_t> first;
  first.reserve(size_t(AKeyCount > 0 ? AKeyCount : 0));
  for (int32_t k = 0; k < AKeyCount; ++k) first.emplace(AKeys[k].view(), k);  // keeps the first
  int32_t n = 0;
  for (int32_t j = 0; j < ACount; ++j) {
    int32_t r = -1;
    // An empty string gets -1 even if an empty key exists. Keys {"a", "b", "a"} and strings {"a",
    // "", "x"} give {0, -1, -1} and the result 1.
    if (!AStrings[j].empty()) {
      auto it = first.find(AStrings[j].view());
      if (it != first.end()) r = it->second;
    }
    AResInds[j] = r;
    if (r >= 0) ++n;
  }
  return n;
}

void K_SortPtrsByDouble(TN_PArray& APtrs, bool ADescending, int32_t AOffset) {
  // Direction and field offset go to the shared comparer before the sort starts. They stay set
  // afterwards, so each user of that object must set its own, and two sorts must not overlap.
  N_CompFuncsObj.Descending = ADescending;
  N_CompFuncsObj.FieldOffset = AOffset;
  N_SortPtrsByMethod(APtrs, N_CompFuncsObj.OneDoubleMethod());
}

void K_BuildDoubleSortIndex(int32_t* AResInds, const void* AElems, int32_t ACount, bool ADescending,
                            int32_t AStep, int32_t AOffset) {
  if (ACount <= 0) return;
  // The step later divides byte distances, so zero cannot be accepted.
  if (AStep <= 0) throw p3::ERangeError();
  std::vector<const void*> ptrs(static_cast<size_t>(ACount));
  // The pointers mark element starts and the field offset is left to the comparer, which keeps the
  // division at the end exact. With a step of 16, a pointer 48 bytes from the start is element 3.
  for (int32_t i = 0; i < ACount; ++i) ptrs[size_t(i)] = At(AElems, i, AStep);
  N_CompFuncsObj.Descending = ADescending;
  N_CompFuncsObj.FieldOffset = AOffset;
  N_SortNativePtrsByMethod(ptrs.data(), ACount, N_CompFuncsObj.OneDoubleMethod());
  const uint8_t* b = static_cast<const uint8_t*>(AElems);
  for (int32_t i = 0; i < ACount; ++i)
    AResInds[i] = int32_t((static_cast<const uint8_t*>(ptrs[size_t(i)]) - b) / AStep);
}

void K_RoundDoubles(void* AStart, int32_t ACount, int32_t AStep, int32_t ADigits) {
  // A digit count of 100 or more means no rounding at all.
  if (ADigits >= 100 || ACount <= 0) return;
  if (AStep == 0) AStep = 8;
  // Powers of ten up to 10^22 are exact doubles; dividing by a whole power
  // keeps negative digit counts exact too.
  double p = std::pow(10.0, double(ADigits < 0 ? -ADigits : ADigits));
  for (int64_t i = 0; i < ACount; ++i) {
    double v;
    std::memcpy(&v, At(AStart, i, AStep), 8);
    double r;
    if (ADigits >= 0) {
      // Under the default rounding mode a tie goes to the even neighbour: 2.25 with one digit
      // scales to 22.5, rounds to 22 and gives 2.2. NaN, infinity and products that overflow leave
      // the element as it was.
      double s = v * p;
      if (!std::isfinite(s) || std::fabs(s) >= 9.2e18) continue;  // no fraction left to round
      r = std::nearbyint(s) / p;
    } else {
      // Negative digits round to the left of the point: 1250 with -2 scales to 12.5, rounds to 12
      // and gives 1200.
      double s = v / p;
      if (!std::isfinite(s) || std::fabs(s) >= 9.2e18) continue;
      r = std::nearbyint(s) * p;
    }
    std::memcpy(At(AStart, i, AStep), &r, 8);
  }
}

// A null AC counts as all ones. With AV 3, AC 2, AB 4 and AA 0.5 the result is 0.5 * (8 + 3) =
// 5.5. Each result depends on its own index alone, so AR may be one of the inputs.
void K_DVAddExpr(double* AR, int32_t ACount, const double* AV, const double* AC, double AB, double AA) {
  for (int32_t i = 0; i < ACount; ++i) AR[i] = AA * (AB * (AC ? AC[i] : 1.0) + AV[i]);
}
void K_DVMultExpr(double* AR, int32_t ACount, const double* AV1, const double* AV2, double AX) {
  for (int32_t i = 0; i < ACount; ++i) AR[i] = AX * AV1[i] * AV2[i];
}
// A zero divisor gives 0 instead of infinity or NaN.
void K_DVDivExpr(double* AR, int32_t ACount, const double* AV1, const double* AV2, double AX) {
  for (int32_t i = 0; i < ACount; ++i) AR[i] = AV2[i] == 0 ? 0.0 : AX * AV1[i] / AV2[i];
}
// The running sum stays unscaled and AX is applied on output: {1, 2, 3} with AX 2 gives {2, 6,
// 12}.
void K_DVCUSumExpr(double* AR, int32_t ACount, const double* AV, double AX) {
  double s = 0;
  for (int32_t i = 0; i < ACount; ++i) {
    s += AV[i];
    AR[i] = AX * s;
  }
}
// AX stays outside the absolute value, so a negative AX gives results that are not positive.
void K_DVAbsExpr(double* AR, int32_t ACount, const double* AV, double AX) {
  for (int32_t i = 0; i < ACount; ++i) AR[i] = AX * std::fabs(AV[i]);
}
double K_DVSum(const void* AStart, int32_t ACount, int32_t AStep) {
  // Step 0 means packed doubles; a count of zero or less gives the sum 0.
  if (AStep == 0) AStep = 8;
  double s = 0;
  for (int64_t i = 0; i < ACount; ++i) {
    double v;
    std::memcpy(&v, At(AStart, i, AStep), 8);
    s += v;
  }
  return s;
}
int32_t K_DVIndOfMax(const void* AStart, int32_t ACount, int32_t AStep) {
  // An empty vector also gives 0 and nothing is read, so the caller must check the count before
  // using the index.
  if (ACount < 2) return 0;
  if (AStep == 0) AStep = 8;
  double best;
  std::memcpy(&best, AStart, 8);
  int32_t bi = 0;
  for (int32_t i = 1; i < ACount; ++i) {
    double v;
    std::memcpy(&v, At(AStart, i, AStep), 8);
    // The strict comparison keeps the first of equal maxima: {1, 5, 5} gives 1.
    if (v > best) {
      best = v;
      bi = i;
    }
  }
  return bi;
}
