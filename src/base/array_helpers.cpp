// Growth rule and integer-array helpers of the shared array types.
#include "base/array_helpers.h"

#include <vector>

#include "platform/exceptions.h"

int32_t N_NewLength(int32_t ANeed, int32_t AMin) {
  int64_t r = ANeed < 16 ? 20 : int64_t(ANeed) + ANeed / 2;
  if (r > INT32_MAX) r = INT32_MAX;
  if (r < AMin) r = AMin;
  return int32_t(r);
}

void N_PushInt(TN_IArray& AArray, int32_t AValue) {
  int32_t n = AArray.Length();
  AArray.SetLength(p3::CheckedAdd32(n, 1));
  AArray.data()[n] = AValue;
}

int32_t N_PopInt(TN_IArray& AArray) {
  int32_t n = AArray.Length();
  if (n == 0) return -1;
  int32_t v = AArray.data()[n - 1];
  AArray.SetLength(n - 1);
  return v;
}

int32_t N_IndexOfIntInIArray(int32_t AValue, const TN_IArray& AArray, int32_t AFirst, int32_t ALast) {
  int32_t n = AArray.Length();
  if (ALast == -1) ALast = n - 1;
  if (ALast < AFirst) return -1;
  p3::CheckIndex(AFirst, n);
  p3::CheckIndex(ALast, n);
  return N_IndexOfIntInBuffer(AValue, AArray.data(), AFirst, ALast);
}

int32_t N_IndexOfIntInBuffer(int32_t AValue, const int32_t* APInts, int32_t AFirst, int32_t ALast) {
  for (int32_t i = AFirst; i <= ALast; ++i)
    if (APInts[i] == AValue) return i;
  return -1;
}

namespace {
// Output buffer of the merge; one per process, like the rest of the library's
// scratch space (single-threaded, not re-entrant).
std::vector<int32_t>& MergeScratch() {
  static std::vector<int32_t> s;
  return s;
}
}  // namespace

void N_MergeSortedInts(TN_IArray& AInts, int32_t& ACount, const int32_t* APNew, int32_t ANumNew, bool AXor) {
  if (ANumNew == 0) return;
  if (ANumNew < 0 || ACount < 0 || ACount > AInts.Length()) throw p3::ERangeError();
  int32_t total = p3::CheckedAdd32(ACount, ANumNew);
  std::vector<int32_t>& out = MergeScratch();
  if (int32_t(out.size()) < total) out.resize(size_t(N_NewLength(total, 0)));

  // The walk reads AInts and APNew before AInts is touched, so APNew may
  // point into AInts.
  const int32_t* old = AInts.data();
  int32_t i = 0, j = 0, k = 0;
  while (i < ACount || j < ANumNew) {
    int32_t v;
    if (j >= ANumNew || (i < ACount && APNew[j] >= old[i]))
      v = old[i++];  // of two equal values the old one comes first
    else
      v = APNew[j++];
    out[size_t(k)] = v;
    if (k == 0)
      k = 1;
    else if (v == out[size_t(k - 1)])
      k = AXor ? k - 1 : k;
    else
      ++k;
  }
  if (AInts.Length() < total) AInts.SetLength(N_NewLength(total, 0));
  int32_t* dst = AInts.data();
  for (int32_t m = 0; m < k; ++m) dst[m] = out[size_t(m)];
  ACount = k;
}
