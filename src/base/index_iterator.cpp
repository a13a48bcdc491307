// The index iterator: stratified random draws of index tuples.
#include "base/index_iterator.h"

#include <cmath>

#include "base/capacity.h"
#include "platform/exceptions.h"
#include "platform/random.h"

// Draws random index tuples by cutting the range of linear indexes into strata and using each
// stratum once per round. AddDimension builds the weights, PrepareLoop then sets strata and seed,
// and each GetNextIndexes picks an unused stratum, a linear index inside it, and splits that index
// into the tuple by division from the last weight down. With sizes 3 and 4 the weights are 1 and
// 3, so linear index 7 gives the tuple (1, 2).
void K_LinearToIndexes(const int64_t* AWeights, int32_t* AIndexes, int32_t ACount, int64_t AL) {
  for (int32_t k = ACount - 1; k >= 0; --k) {
    int64_t w = AWeights[k];
    if (w <= 0) throw p3::ERangeError();
    int64_t q = AL / w;
    if (q < INT32_MIN || q > INT32_MAX) throw p3::ERangeError();
    AIndexes[k] = int32_t(q);
    AL %= w;
  }
}

int64_t TK_IndIterator::Total() const {
  if (DimCount == 0) return 0;
  return p3::CheckedMul64(DimWeights[DimCount - 1], DimSizes[DimCount - 1]);
}

void TK_IndIterator::AddDimension(int32_t* APVar, int32_t ASize) {
  if (ASize < 0) throw p3::ERangeError("Range check error: dimension size " + std::to_string(ASize));
  if (!p3::HeapContains(APVar, 4))
    throw p3::EAccessViolation("Access violation: index variable outside the system heap");
  // The checked product comes before the arrays grow, so an overflow leaves the dimensions as they
  // were.
  int64_t w = DimCount == 0 ? 1 : p3::CheckedMul64(DimWeights[DimCount - 1], DimSizes[DimCount - 1]);
  int32_t cap = DimSizes.Length();
  if (K_NewCapacity(DimCount + 1, cap)) {
    IndVars.SetLength(cap);
    DimSizes.SetLength(cap);
    DimWeights.SetLength(cap);
    CurInds.SetLength(cap);
  }
  IndVars[DimCount] = p3::HPtr<void>(APVar);
  DimSizes[DimCount] = ASize;
  DimWeights[DimCount] = w;
  CurInds[DimCount] = 0;
  ++DimCount;
}

void TK_IndIterator::PrepareLoop(int32_t AN, int32_t ASeed) {
  if (AN < 0) throw p3::ERangeError("Range check error: stratum count " + std::to_string(AN));
  if (DimCount == 0) throw p3::ERangeError("Range check error: no dimensions");
  int64_t total = Total();
  if (total > INT32_MAX) throw p3::ERangeError("Range check error: " + std::to_string(total) + " tuples");
  if (total <= 0 && AN > 0) throw p3::ERangeError("Range check error: no tuples to draw");
  StrataUsed = TN_BArray();
  StrataUsed.SetLength(AN);
  if (AN == 0) return;
  UsedCount = 0;
  StratumWidth = double(total) / AN;
  LoopSeed = ASeed;
}

void TK_IndIterator::GetNextIndexes() {
  const int32_t N = StrataUsed.Length();
  if (N == 0) return;
  StrataUsed.SetLength(N);  // unique before marking
  uint8_t* used = StrataUsed.data();
  // The shared generator is loaded from LoopSeed here and saved back at the end, so its use
  // elsewhere between draws does not disturb this sequence.
  p3::RandSeed = uint32_t(LoopSeed);

  int32_t s = 0;
  for (;;) {
    s = 0;
    int32_t tries = N - UsedCount < 10 ? N - UsedCount : 10;
    for (int32_t t = 0; t < tries; ++t) {
      s = p3::Random(N);
      if (!used[s]) break;
    }
    // After the random tries miss, this walks on cyclically to the next free stratum, so the
    // search stays bounded.
    for (int32_t t = 0; t < N && used[s]; ++t) s = s + 1 < N ? s + 1 : 0;
    if (!used[s]) break;
    for (int32_t i = 0; i < N; ++i) used[i] = 0;  // a new round
    UsedCount = 0;
  }
  used[s] = 1;
  ++UsedCount;

  const int64_t total = Total();
  // Rounding both bounds up makes neighbouring strata meet without gap or overlap: 10 tuples in 4
  // strata give 0-2, 3-4, 5-7 and 8-9.
  double a = std::ceil(s * StratumWidth);
  double b = std::ceil(s * StratumWidth + StratumWidth);
  if (b > double(total)) b = double(total);  // rounding must not reach past the last tuple
  int64_t L;
  if (b > a) {
    L = int64_t(a) + p3::Random(int32_t(b - a));
  } else {
    p3::Random(0);  // the generator advances in this case too
    // With more strata than tuples some are empty and take the tuple before them.
    L = int64_t(a) - 1;
  }
  K_LinearToIndexes(DimWeights.data(), CurInds.data(), DimCount, L);
  for (int32_t k = 0; k < DimCount; ++k) *static_cast<int32_t*>(IndVars[k].get()) = CurInds[k];

  LoopSeed = int32_t(p3::RandSeed);
}
