// The interval splitters (equal intervals, quantiles, natural breaks,
// distinct values).
#include "base/class_breaks.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/element_sort.h"
#include "base/vectors.h"
#include "platform/exceptions.h"
#include "platform/unzeroed_arrays.h"

namespace {
// 10 to the |digits| (exact up to 10^22).
double PowerOfTen(int32_t ADigits) { return std::pow(10.0, double(ADigits < 0 ? -ADigits : ADigits)); }

double CutWithPower(double AValue, int32_t ADigits, double APower) {
  if (ADigits >= 100 || !std::isfinite(AValue)) return AValue;
  double s = ADigits >= 0 ? AValue * APower : AValue / APower;
  if (!std::isfinite(s)) return AValue;
  // A product within a few units of the last place of a whole number is that
  // number: the value is the nearest double to a decimal with ADigits digits
  // and must not lose its last digit to the representation error.
  double r = std::nearbyint(s);
  double f = std::fabs(s - r) <= std::fabs(s) * 4 * DBL_EPSILON ? r : std::floor(s);
  double c = ADigits >= 0 ? f / APower : f * APower;
  return c > AValue ? AValue : c;  // never above the value itself
}
}  // namespace

double K_CutToDigits(double AValue, int32_t ADigits) {
  return CutWithPower(AValue, ADigits, PowerOfTen(ADigits));
}

int32_t K_BoundDecimals(const double* ABounds, int32_t ACount, int32_t ADigits) {
  int32_t d = std::max(ADigits, 0);
  for (; d < 15; ++d) {
    int32_t i = 0;
    while (i < ACount && K_CutToDigits(ABounds[i], d) == ABounds[i]) ++i;
    if (i == ACount) break;
  }
  return d;
}

double K_ClassSqDev(const double* AValues, int32_t A, int32_t B) {
  if (B <= A) return 0;
  double mean = 0;
  for (int32_t i = A; i < B; ++i) mean += AValues[i];
  mean /= (B - A);
  double s = 0;
  for (int32_t i = A; i < B; ++i) s += (AValues[i] - mean) * (AValues[i] - mean);
  return s;
}

void K_SplitRangeByCount(int32_t AN, int32_t ADigits, TN_DArray& ABounds, double AMin, double AMax) {
  if (AN <= 0) return;
  ABounds = TN_DArray();
  ABounds.SetLength(AN - 1);
  double d = (AMax - AMin) / AN;
  double b = AMin;
  for (int32_t i = 0; i < AN - 1; ++i) {
    b += d;
    ABounds.data()[i] = b;
  }
  K_RoundDoubles(ABounds.data(), AN - 1, 8, ADigits);
}

namespace {
// Integer nearest to x, halves to the even neighbour.
int32_t RoundEven(double x) { return int32_t(std::nearbyint(x)); }

// Gaps for digit count e: cut[i] = values[i+1] cut to e digits, gap[i] =
// cut[i] - values[i] when positive, else 0 (a value cut below its lower
// neighbour is no gap). Returns the number of gaps.
int32_t ComputeGaps(const double* v, int32_t n, int32_t e, std::vector<double>& cut, std::vector<double>& gap) {
  cut.resize(size_t(n > 1 ? n - 1 : 0));
  gap.resize(cut.size());
  int32_t cnt = 0;
  const double p = PowerOfTen(e);
  for (int32_t i = 0; i + 1 < n; ++i) {
    cut[size_t(i)] = CutWithPower(v[i + 1], e, p);
    double d = cut[size_t(i)] - v[i];
    gap[size_t(i)] = d > 0 ? d : 0;
    cnt += d > 0;
  }
  return cnt;
}
}  // namespace

namespace {
// Scratch vectors are kept per thread between calls, so that a scale of many
// vectors allocates them once; one that grew above kKeepScratch elements is
// given back when the call that needed it ends.
constexpr size_t kKeepScratch = size_t(1) << 16;
template <class T>
void TrimScratch(std::vector<T>& v) {
  if (v.capacity() > kKeepScratch) std::vector<T>().swap(v);
}
template <class T>
struct TScratchTrim {
  std::vector<T>& v;
  ~TScratchTrim() { TrimScratch(v); }
};

// Sorts n doubles ascending when none is a NaN and zeros do not come with
// both signs: such values have one order and equal values equal bits, so the
// result is that of any sort. False (nothing done) for other values. A radix
// sort of the order-preserving integer images, 8 bits a pass, passes where
// every image has the same byte skipped; scratch buffers of the thread.
bool RadixSortPlainDoubles(double* v, int32_t n) {
  static thread_local std::vector<uint64_t> keys, tmp;
  const TScratchTrim<uint64_t> trimKeys{keys}, trimTmp{tmp};
  if (keys.size() < size_t(n)) {
    keys.resize(size_t(n));
    tmp.resize(size_t(n));
  }
  uint64_t* a = keys.data();
  uint64_t* b = tmp.data();
  bool nan = false, pos0 = false, neg0 = false;
  static thread_local std::array<std::array<uint32_t, 256>, 8> count;
  for (auto& c : count) c.fill(0);
  for (int32_t i = 0; i < n; ++i) {
    const double x = v[i];
    nan |= x != x;
    pos0 |= x == 0 && !std::signbit(x);
    neg0 |= x == 0 && std::signbit(x);
    uint64_t u;
    std::memcpy(&u, &x, 8);
    u = (u >> 63) ? ~u : u | (uint64_t(1) << 63);
    a[i] = u;
    for (int d = 0; d < 8; ++d) ++count[size_t(d)][(u >> (8 * d)) & 0xFF];
  }
  if (nan || (pos0 && neg0)) return false;
  for (int d = 0; d < 8; ++d) {
    std::array<uint32_t, 256>& c = count[size_t(d)];
    if (c[a[0] >> (8 * d) & 0xFF] == uint32_t(n)) continue;  // one byte for all
    uint32_t sum = 0;
    for (uint32_t& k : c) {
      const uint32_t t = k;
      k = sum;
      sum += t;
    }
    for (int32_t i = 0; i < n; ++i) b[c[(a[i] >> (8 * d)) & 0xFF]++] = a[i];
    std::swap(a, b);
  }
  for (int32_t i = 0; i < n; ++i) {
    uint64_t u = a[i];
    u = (u >> 63) ? u & ~(uint64_t(1) << 63) : ~u;
    std::memcpy(&v[i], &u, 8);
  }
  return true;
}

// Quantile bounds; returns the digit count the bounds were cut to (raised
// from ADigits until the values showed a gap).
int32_t QuantileBreaks(TN_DArray& AValues, int32_t AN, int32_t ADigits, TN_DArray& ABounds) {
  ABounds = TN_DArray();
  int32_t n = AValues.Length();
  if (AN <= 0 || n == 0) return ADigits;
  AValues.SetLength(n);  // unique: the caller's array is sorted in place
  double* v = AValues.data();
  if (n < 64 || !RadixSortPlainDoubles(v, n)) N_SortElements(v, n, 8, 0, N_CompareDoubles);
  const int32_t size = n - 1;
  {
    // All values equal (no gap with the values uncut): no bounds.
    int32_t i = 0;
    while (i < size && !(v[i + 1] - v[i] > 0)) ++i;
    if (i == size) return ADigits;
  }
  static thread_local std::vector<double> cut, gap;
  const TScratchTrim<double> trimCut{cut}, trimGap{gap};
  int32_t e = ADigits;
  int32_t cnt = ComputeGaps(v, n, e, cut, gap);
  while (cnt == 0 && e < 100) cnt = ComputeGaps(v, n, ++e, cut, gap);

  if (cnt <= AN - 1) {  // every gap is a bound
    ABounds.SetLength(cnt);
    int32_t j = 0;
    for (int32_t i = 0; i < size; ++i)
      if (gap[size_t(i)] > 0) ABounds.data()[j++] = cut[size_t(i)];
    return e;
  }

  ABounds.SetLength(AN - 1);
  double* b = ABounds.data();
  auto isGap = [&](int32_t k) { return k >= 0 && k < size && gap[size_t(k)] > 0; };
  int32_t j = 0;
  int32_t step = RoundEven(double(size) / AN);
  int32_t s = step;
  while (j < AN - 1) {
    int32_t half = int32_t(std::floor(step * 0.5));
    int32_t m = s;
    int32_t back = size + 1;
    if (half > 0)
      for (int32_t k = m; k >= m - half; --k)
        if (isGap(k)) {
          back = m - k;
          break;
        }
    int32_t k = m;
    while (k < size && !isGap(k)) ++k;
    int32_t fwd = k - m;
    s = back < fwd ? m - back : m + fwd;
    if (s >= size) break;
    b[j++] = cut[size_t(s)];
    if (j >= AN - 1) break;
    step = RoundEven(double(size - s) / (AN - j));
    if (step == 0) break;
    s += step;
  }
  ABounds.SetLength(j);
  return e;
}
}  // namespace

void K_BuildQuantileBreaks(TN_DArray& AValues, int32_t AN, int32_t ADigits, TN_DArray& ABounds) {
  QuantileBreaks(AValues, AN, ADigits, ABounds);
}

void K_UniqueValuesInRange(const TN_DArray& AValues, int32_t AMaxCount, TN_DArray& AResult, double ALower,
                           double AUpper) {
  int32_t n = AValues.Length();
  std::vector<double> r;
  if (n > 0) {
    const double* v = AValues.data();
    r.push_back(v[0]);
    int32_t appended = 0;
    for (int32_t i = 1; i < n; ++i) {
      if (ALower < v[i] && v[i] < AUpper && v[i] != r.back()) {
        r.push_back(v[i]);
        if (AMaxCount > 0 && ++appended >= AMaxCount) break;
      }
    }
  }
  AResult = TN_DArray();
  AResult.SetLength(int64_t(r.size()));
  if (!r.empty()) std::memcpy(AResult.data(), r.data(), r.size() * sizeof(double));
}

void K_BuildUniqueValues(TN_DArray& AValues, TN_DArray& AResult, double ALower, double AUpper) {
  int32_t n = AValues.Length();
  if (n == 0) {
    AResult = TN_DArray();
    return;
  }
  AValues.SetLength(n);
  N_SortElements(AValues.data(), n, 8, 0, N_CompareDoubles);
  K_UniqueValuesInRange(AValues, 0, AResult, ALower, AUpper);
}

namespace {
// Squared deviations of sorted values over index ranges in O(1), from prefix
// sums of the values shifted by a central value. The sums are plain doubles
// in this order of operations, so that the atlas library in the browser
// (data/site/lib/K_ALib2.htm, K_SqDev) gets the same bits: equal spreads (a
// class start moved inside a run of equal values) are then told apart the
// same way on both sides, and both pick the same classes. The sums live in
// a scratch buffer of the thread.
class TSqDev {
public:
  TSqDev(const double* v, int32_t n) {
    std::vector<double>& buf = Buffer();
    if (buf.size() < 2 * (size_t(n) + 1)) buf.resize(2 * (size_t(n) + 1));
    s1_ = buf.data();
    s2_ = s1_ + size_t(n) + 1;
    const double c = n > 0 ? v[n / 2] : 0;
    double a = 0, b = 0;
    s1_[0] = s2_[0] = 0;
    for (int32_t i = 0; i < n; ++i) {
      const double d = v[i] - c;
      a += d;
      b += d * d;
      s1_[size_t(i) + 1] = a;
      s2_[size_t(i) + 1] = b;
    }
  }
  ~TSqDev() { TrimScratch(Buffer()); }
  TSqDev(const TSqDev&) = delete;
  TSqDev& operator=(const TSqDev&) = delete;
  double operator()(int32_t a, int32_t b) const {
    if (b <= a) return 0;
    return Inner(a, b);
  }
  // The same for a < b; for b <= a a value that is not used (without a
  // division by zero), so that a block of candidates can be computed at once.
  double Inner(int32_t a, int32_t b) const {
    const double x = s1_[b] - s1_[a];
    const double q = (s2_[b] - s2_[a]) - x * x / double(b - a > 0 ? b - a : 1);
    return q > 0 ? q : 0.0;
  }

private:
  static std::vector<double>& Buffer() {
    static thread_local std::vector<double> buf;
    return buf;
  }
  double* s1_;
  double* s2_;
};

void MergeSmallClasses(std::vector<int32_t>& S, int32_t minSize, const TSqDev& Q) {
  auto cls = [&](size_t c) { return S[c + 1] - S[c]; };
  if (S.size() >= 3 && cls(0) <= minSize) S.erase(S.begin() + 1);
  for (size_t r = 1; r + 1 < S.size(); ++r) {
    if (cls(r) > minSize) continue;
    if (r + 2 == S.size()) {  // the last class joins the previous one
      S.erase(S.begin() + long(r));
    } else if (Q(S[r - 1], S[r + 1]) + Q(S[r + 1], S[r + 2]) >= Q(S[r - 1], S[r]) + Q(S[r], S[r + 2])) {
      S.erase(S.begin() + long(r) + 1);  // joins the next class
    } else {
      S.erase(S.begin() + long(r));  // joins the previous class
    }
  }
  if (S.size() >= 3 && cls(S.size() - 2) <= minSize) S.erase(S.end() - 2);
}
}  // namespace

namespace {
// KeepSizes: a move never leaves one of the three classes it touches with
// minSize values or fewer; else moves may shrink classes that the merges
// after each pass then remove.
void NaturalBreaks(TN_DArray& AValues, int32_t AN, int32_t ADigits, TN_DArray& ABounds, bool KeepSizes) {
  // The class starts are cut to the digits the quantile step needed: values
  // that differ only beyond the given digits would otherwise all cut to one
  // bound and leave empty classes.
  const int32_t digits = QuantileBreaks(AValues, AN, ADigits, ABounds);
  const int32_t m = ABounds.Length();
  if (m == 0 || m < AN - 1) return;
  const int32_t n = AValues.Length();
  const double* v = AValues.data();
  {
    // Distinct values, counted as K_UniqueValuesInRange takes them with
    // limits below and above every value.
    const double inf = std::numeric_limits<double>::infinity();
    int32_t k = 1;
    double last = v[0];
    for (int32_t i = 1; i < n; ++i) {
      const bool is = -inf < v[i] && v[i] < inf && v[i] != last;  // without a branch per value
      last = is ? v[i] : last;
      k += is;
    }
    if (k < 1.2 * m) return;
  }
  // Class starts over the sorted values.
  std::vector<int32_t> S(size_t(m) + 2);
  S[0] = 0;
  S[size_t(m) + 1] = n;
  const double* bnd = ABounds.data();
  for (int32_t j = 0, i = 0; j < m; ++j) {
    while (i < n - 1 && v[i] < bnd[j]) ++i;  // i is checked first: never past the values
    S[size_t(j) + 1] = i;
    ++i;
  }
  const int32_t minSize = std::max(1, int32_t(std::floor(0.2 * (n - 1) / AN)));
  const TSqDev Q(v, n);
  MergeSmallClasses(S, minSize, Q);

  // The moves in the order they are tried: (p, q) to (p + dp, q + dq).
  static const int kMoves[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  // Every accepted move lowers the spread, so passes end; the cap only guards
  // against rounding noise making two moves undo each other forever.
  const int64_t maxPasses = 16 * int64_t(n) + 1000;
  std::vector<int32_t> before;
  std::vector<std::array<int32_t, 4>> settled;
  for (int64_t pass = 0; pass < maxPasses; ++pass) {
    int32_t changes = 0;
    before = S;
    if (settled.size() < S.size()) settled.resize(S.size(), {-1, -1, -1, -1});
    for (size_t r = 1; r + 2 < S.size(); ++r) {
      const int32_t t = S[r - 1], p = S[r], q = S[r + 1], s = S[r + 2];
      // Four class starts that already gave no better pair give none again.
      std::array<int32_t, 4>& was = settled[r];
      if (was[0] == t && was[1] == p && was[2] == q && was[3] == s) continue;
      // The outer classes take three shapes each; the sums are formed in the
      // same order as Q(t, p') + Q(p', q') + Q(q', s) term by term.
      const double left[3] = {Q(t, p - 1), Q(t, p), Q(t, p + 1)};
      const double right[3] = {Q(q - 1, s), Q(q, s), Q(q + 1, s)};
      // The middle class for the nine (p', q') in one block of independent
      // computations; only those of allowed moves are read.
      double mid[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) mid[i][j] = Q.Inner(p - 1 + i, q - 1 + j);
      double best = left[1] + Q(p, q) + right[1];
      int32_t bp = p, bq = q;
      for (const auto& mv : kMoves) {
        const int32_t p2 = p + mv[0], q2 = q + mv[1];
        if (p2 <= t || q2 >= s || p2 >= q2) continue;  // classes stay non-empty and in order
        // Each of the three classes keeps more than minSize values: a move
        // never makes a class the merges would take away.
        if (KeepSizes && (p2 - t <= minSize || q2 - p2 <= minSize || s - q2 <= minSize)) continue;
        const double tot = left[mv[0] + 1] + mid[mv[0] + 1][mv[1] + 1] + right[mv[1] + 1];
        if (tot < best) {
          best = tot;
          bp = p2;
          bq = q2;
          ++changes;
        }
      }
      if (bp == p && bq == q) was = {t, p, q, s};
      S[r] = bp;
      S[r + 1] = bq;
    }
    if (changes == 0 || S == before) break;
    MergeSmallClasses(S, minSize, Q);
  }
  MergeSmallClasses(S, minSize, Q);

  const int32_t nb = int32_t(S.size()) - 2;
  ABounds = TN_DArray();
  ABounds.SetLength(nb);
  for (int32_t j = 1; j <= nb; ++j) ABounds.data()[j - 1] = K_CutToDigits(v[S[size_t(j)]], digits);
}
}  // namespace

void K_BuildNaturalBreaks(TN_DArray& AValues, int32_t AN, int32_t ADigits, TN_DArray& ABounds) {
  NaturalBreaks(AValues, AN, ADigits, ABounds, true);
}

void K_BuildNaturalBreaksMerging(TN_DArray& AValues, int32_t AN, int32_t ADigits, TN_DArray& ABounds) {
  NaturalBreaks(AValues, AN, ADigits, ABounds, false);
}

void K_EqualCountBreaks(const TN_DArray& AValues, int32_t AN, int32_t ADigits, TN_DArray& ABounds) {
  TN_DArray work = p3::UnzeroedArray<double>(AValues.Length());  // every element copied
  if (AValues.Length() > 0) std::memcpy(work.data(), AValues.data(), size_t(AValues.Length()) * sizeof(double));
  QuantileBreaks(work, AN, ADigits, ABounds);
}

void K_SortedUniqueValues(const TN_DArray& AValues, TN_DArray& AResult, double AAbsTol, double ARelTol) {
  std::vector<double> v;
  v.reserve(size_t(AValues.Length()));
  for (int32_t i = 0; i < AValues.Length(); ++i)
    if (!std::isnan(AValues.data()[i])) v.push_back(AValues.data()[i]);
  std::sort(v.begin(), v.end());
  size_t k = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    if (k > 0) {
      const double a = v[k - 1], b = v[i];
      const double tol = AAbsTol + ARelTol * std::max(std::fabs(a), std::fabs(b));
      if (a == b || b - a <= tol) continue;
    }
    v[k++] = v[i];
  }
  AResult = TN_DArray();
  AResult.SetLength(int64_t(k));
  if (k) std::memcpy(AResult.data(), v.data(), k * sizeof(double));
}
