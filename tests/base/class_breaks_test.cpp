// The class-break builders: hand-checked cases for each method, and
// properties on random data with ties.
#include <gtest/gtest.h>

#include "heap_leak_check.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/class_breaks.h"
#include "base/file_environment.h"
#include "platform/format.h"
#include "platform/text.h"

using namespace p3;

namespace {
using KClassBreaks = HeapLeakCheck;

TN_DArray D(const std::vector<double>& v) {
  TN_DArray a(int64_t(v.size()));
  std::copy(v.begin(), v.end(), a.begin());
  return a;
}
std::vector<double> V(const TN_DArray& a) { return std::vector<double>(a.begin(), a.end()); }
}  // namespace

TEST_F(KClassBreaks, EqualIntervals) {
  struct Case { int32_t n, digits; double lo, hi; std::vector<double> want; };
  const Case cases[] = {
      {4, 1, 0, 10, {2.5, 5, 7.5}},
      {3, 2, 0, 1, {0.33, 0.67}},
      {3, 100, 0, 1, {1.0 / 3, 1.0 / 3 + 1.0 / 3}},
      {2, 0, 0, 5, {2}},  // 2.5 goes to the even neighbour
      {1, 3, 0, 5, {}},
      {5, -1, 0, 100, {20, 40, 60, 80}},
  };
  for (const Case& c : cases) {
    TN_DArray b;
    K_SplitRangeByCount(c.n, c.digits, b, c.lo, c.hi);
    ASSERT_EQ(b.Length(), int32_t(c.want.size()));
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_DOUBLE_EQ(b[int64_t(i)], c.want[i]) << c.n << " " << i;
  }
  TN_DArray kept = D({7, 8});
  K_SplitRangeByCount(0, 1, kept, 0, 10);  // no classes: the bounds stay
  EXPECT_EQ(V(kept), (std::vector<double>{7, 8}));
}

TEST_F(KClassBreaks, QuantileBreaks) {
  struct Case { const char* what; std::vector<double> values; int32_t n, digits; std::vector<double> want; };
  const Case cases[] = {
      {"all equal", std::vector<double>(10, 3.25), 4, 2, {}},
      {"every gap", {4, 2, 3, 1}, 10, 100, {2, 3, 4}},
      {"two classes", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 2, 100, {6}},
      {"three classes", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3, 100, {5, 8}},
      {"ties stay together", {1, 1, 1, 1, 2, 3, 3, 3, 4, 5}, 3, 100, {2, 4}},
      {"a tie goes forward", {1, 1, 1, 1, 2, 2, 3, 3, 3}, 2, 100, {3}},
      {"cut to digits", {1.26, 1.01, 2.77, 3.49, 3.5}, 10, 1, {1.2, 2.7, 3.4, 3.5}},
      {"negative gap is no gap", {1.00, 1.15, 1.21, 1.24, 1.35}, 2, 1, {1.3}},
      {"digits raised until a gap", {1000.0000001, 1000.0000002, 1000.0000001}, 2, 0, {1000.0000002}},
      {"no classes", {1, 2, 3}, 0, 100, {}},
      {"no values", {}, 3, 100, {}},
  };
  for (const Case& c : cases) {
    TN_DArray vals = D(c.values), b;
    K_BuildQuantileBreaks(vals, c.n, c.digits, b);
    ASSERT_EQ(b.Length(), int32_t(c.want.size())) << c.what;
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_DOUBLE_EQ(b[int64_t(i)], c.want[i]) << c.what << " " << i;
    if (c.n > 0) {
      EXPECT_TRUE(std::is_sorted(vals.begin(), vals.end())) << c.what;  // sorted in place
    }
  }
}

TEST_F(KClassBreaks, NaturalBreaks) {
  struct Case { const char* what; std::vector<double> values; int32_t n, digits; std::vector<double> want; };
  const Case cases[] = {
      // quantiles give 5 and 22; moving the class starts lowers the spread to 20 and 50
      {"three groups", {21, 50, 1, 3, 22, 4, 51, 2, 20, 5}, 3, 100, {20, 50}},
      {"three groups cut", {21.7, 50.2, 1, 3, 22, 4, 51, 2, 20.6, 5}, 3, 0, {20, 50}},
      {"fewer gaps than classes", {1, 2, 3, 4}, 10, 100, {2, 3, 4}},
      {"few distinct values", {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7}, 7, 100, {2, 3, 4, 5, 6, 7}},
      {"all equal", std::vector<double>(6, 1.0), 3, 100, {}},
  };
  for (const Case& c : cases) {
    TN_DArray vals = D(c.values), b;
    K_BuildNaturalBreaks(vals, c.n, c.digits, b);
    EXPECT_EQ(V(b), c.want) << c.what;
  }
  // The spread inside classes is no larger than that of the quantile classes.
  std::vector<double> v = {1, 2, 3, 4, 5, 20, 21, 22, 50, 51};
  auto spread = [&](const std::vector<double>& bounds) {
    double s = 0;
    size_t a = 0;
    for (size_t k = 0; k <= bounds.size(); ++k) {
      size_t e = a;
      while (e < v.size() && (k == bounds.size() || v[e] < bounds[k])) ++e;
      s += K_ClassSqDev(v.data(), int32_t(a), int32_t(e));
      a = e;
    }
    return s;
  };
  TN_DArray q = D(v), nb = D(v), bq, bn;
  K_BuildQuantileBreaks(q, 3, 100, bq);
  K_BuildNaturalBreaks(nb, 3, 100, bn);
  EXPECT_LT(spread(V(bn)), spread(V(bq)));
}

TEST_F(KClassBreaks, ClassSqDev) {
  const double v[5] = {1, 2, 3, 4, 10};
  EXPECT_DOUBLE_EQ(K_ClassSqDev(v, 0, 4), 5);  // 2.25 + 0.25 + 0.25 + 2.25
  EXPECT_DOUBLE_EQ(K_ClassSqDev(v, 4, 5), 0);
  EXPECT_DOUBLE_EQ(K_ClassSqDev(v, 3, 3), 0);
  EXPECT_DOUBLE_EQ(K_ClassSqDev(v, 4, 2), 0);
}

TEST_F(KClassBreaks, UniqueValues) {
  struct Case { std::vector<double> v; int32_t max; double lo, hi; std::vector<double> want; };
  const Case cases[] = {
      {{1, 1, 2, 3, 3}, 0, -100, 100, {1, 2, 3}},
      {{1, 1, 2, 3, 3}, 0, 1, 3, {1, 2}},  // limits are exclusive; the first value is always taken
      {{1, 1, 2, 3, 3}, 1, -100, 100, {1, 2}},
      {{5, 6}, 0, 10, 20, {5}},
      {{}, 0, -100, 100, {}},
  };
  for (const Case& c : cases) {
    TN_DArray r;
    K_UniqueValuesInRange(D(c.v), c.max, r, c.lo, c.hi);
    EXPECT_EQ(V(r), c.want);
  }
  TN_DArray v = D({3, 1, 2, 3, 1}), r;
  K_BuildUniqueValues(v, r, -10, 10);
  EXPECT_EQ(V(r), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(V(v), (std::vector<double>{1, 1, 2, 3, 3}));
  TN_DArray none;
  r = D({9});
  K_BuildUniqueValues(none, r, -10, 10);
  EXPECT_EQ(r.Length(), 0);
}

TEST_F(KClassBreaks, CutToDigits) {
  struct Case { double v; int32_t d; double want; };
  const Case cases[] = {
      {1.27, 1, 1.2}, {0.3, 1, 0.3}, {-1.21, 1, -1.3}, {1234.5, -2, 1200}, {5.5, 100, 5.5},
      {1000.0000002, 7, 1000.0000002}, {1234567890.12345, 5, 1234567890.12345}, {1234567890.123456, 5, 1234567890.12345},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(K_CutToDigits(c.v, c.d), c.want) << c.v << " " << c.d;
    EXPECT_LE(K_CutToDigits(c.v, c.d), c.v);
  }
}

namespace {
// Properties every set of class bounds keeps.
void CheckBounds(const std::vector<double>& sorted, const std::vector<double>& b, int32_t n, int32_t digits,
                 bool strict, const std::string& what) {
  EXPECT_LE(int32_t(b.size()), std::max(0, n - 1)) << what;
  for (size_t i = 1; i < b.size(); ++i) {
    if (strict) {
      EXPECT_LT(b[i - 1], b[i]) << what << " at " << i;
    } else {
      EXPECT_LE(b[i - 1], b[i]) << what << " at " << i;
    }
  }
  double unit = digits >= 100 ? 0 : std::pow(10.0, -digits);
  for (double x : b) {
    // Each bound is a value cut down to the digits (or to more digits, where
    // the quantile step had to raise them): some value lies in [x, x + unit).
    auto it = std::lower_bound(sorted.begin(), sorted.end(), x);
    ASSERT_NE(it, sorted.end()) << what << " bound " << x;
    if (digits >= 100) {
      EXPECT_EQ(*it, x) << what;
    } else {
      EXPECT_LT(*it - x, unit * (1 + 1e-9)) << what << " bound " << x;
    }
    if (strict) {
      EXPECT_GT(x, sorted.front()) << what;  // every quantile class holds a value
    }
  }
}
}  // namespace

TEST_F(KClassBreaks, BreaksOnRandomDataWithTies) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 300; ++round) {
    int32_t count = 1 + int32_t(rng() % 200);
    int32_t classes = 1 + int32_t(rng() % 10);
    int32_t digits = std::vector<int32_t>{0, 1, 2, 5, 100}[rng() % 5];
    bool large = rng() % 2;
    int32_t spread = 1 + int32_t(rng() % 1000);
    std::vector<double> v(static_cast<size_t>(count));
    for (auto& x : v) {
      int64_t k = int64_t(rng() % uint32_t(spread));
      // Large values: 1e9 and more, given to 5 decimals.
      x = large ? double(100000000000000LL + k * 37) / 1e5 : double(k) / 7.0 - 20;
    }
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    std::string what = "round " + std::to_string(round) + " n " + std::to_string(count) + " classes " +
                       std::to_string(classes) + " digits " + std::to_string(digits);

    TN_DArray q = D(v), nb = D(v), bq, bn;
    K_BuildQuantileBreaks(q, classes, digits, bq);
    EXPECT_EQ(V(q), sorted) << what;
    CheckBounds(sorted, V(bq), classes, digits, true, "quantile " + what);
    K_BuildNaturalBreaks(nb, classes, digits, bn);
    CheckBounds(sorted, V(bn), classes, digits, false, "natural " + what);
    if (large && digits == 5) {
      // Values given to 5 decimals are bounds exactly as they are.
      for (double x : V(bq)) EXPECT_TRUE(std::binary_search(sorted.begin(), sorted.end(), x)) << what;
      for (double x : V(bn)) EXPECT_TRUE(std::binary_search(sorted.begin(), sorted.end(), x)) << what;
    }
    TN_DArray be;
    K_SplitRangeByCount(classes, digits, be, sorted.front(), sorted.back());
    EXPECT_EQ(be.Length(), classes - 1);
    for (int32_t i = 1; i < be.Length(); ++i) EXPECT_LE(be[i - 1], be[i]) << what;
  }
}

namespace {
// Total spread of sorted values split by class bounds (a value equal to a
// bound starts the next class).
double SpreadOf(const std::vector<double>& sorted, const std::vector<double>& bounds) {
  double total = 0;
  int32_t a = 0;
  for (size_t k = 0; k <= bounds.size(); ++k) {
    const int32_t e = k == bounds.size()
                          ? int32_t(sorted.size())
                          : int32_t(std::lower_bound(sorted.begin(), sorted.end(), bounds[k]) - sorted.begin());
    total += K_ClassSqDev(sorted.data(), a, e);
    a = std::max(a, e);
  }
  return total;
}

// The least total spread of N classes that split only between distinct
// values: dynamic program over the cut positions, each row by divide and
// conquer (the best cut moves right with the class end), spreads from
// extended-precision prefix sums.
double OptimalSpread(const std::vector<double>& sorted, int32_t N) {
  const int32_t n = int32_t(sorted.size());
  std::vector<int32_t> cuts = {0};  // positions where a new value starts
  for (int32_t i = 1; i < n; ++i)
    if (sorted[size_t(i)] != sorted[size_t(i) - 1]) cuts.push_back(i);
  cuts.push_back(n);
  const int32_t m = int32_t(cuts.size()) - 1;  // distinct values
  std::vector<long double> s1(size_t(n) + 1), s2(size_t(n) + 1);
  const long double c = sorted[size_t(n) / 2];
  for (int32_t i = 0; i < n; ++i) {
    const long double d = sorted[size_t(i)] - c;
    s1[size_t(i) + 1] = s1[size_t(i)] + d;
    s2[size_t(i) + 1] = s2[size_t(i)] + d * d;
  }
  auto Q = [&](int32_t a, int32_t b) -> long double {  // cut indexes
    const int32_t x = cuts[size_t(a)], y = cuts[size_t(b)];
    if (y <= x) return 0;
    const long double t = s1[size_t(y)] - s1[size_t(x)];
    return std::max<long double>(0, s2[size_t(y)] - s2[size_t(x)] - t * t / (y - x));
  };
  const int32_t classes = std::min(N, m);
  const long double inf = std::numeric_limits<long double>::infinity();
  std::vector<long double> prev(size_t(m) + 1, inf), cur(size_t(m) + 1, inf);
  for (int32_t j = 1; j <= m; ++j) prev[size_t(j)] = Q(0, j);
  for (int32_t k = 2; k <= classes; ++k) {
    std::fill(cur.begin(), cur.end(), inf);
    // cur[j] = min over i < j of prev[i] + Q(i, j), for j in [lo, hi] with
    // the best i in [ilo, ihi].
    auto solve = [&](auto&& self, int32_t lo, int32_t hi, int32_t ilo, int32_t ihi) -> void {
      if (lo > hi) return;
      const int32_t mid = (lo + hi) / 2;
      long double best = inf;
      int32_t bi = ilo;
      for (int32_t i = ilo; i <= std::min(ihi, mid - 1); ++i) {
        const long double v = prev[size_t(i)] + Q(i, mid);
        if (v < best) best = v, bi = i;
      }
      cur[size_t(mid)] = best;
      self(self, lo, mid - 1, ilo, bi);
      self(self, mid + 1, hi, bi, ihi);
    };
    solve(solve, k, m, k - 1, m - 1);
    std::swap(prev, cur);
  }
  return double(prev[size_t(m)]);
}

std::vector<double> Sample(int kind, int32_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<double> v(size_t(n), 0.0);
  std::lognormal_distribution<double> ln(3.0, 1.0);
  std::normal_distribution<double> nd(50, 10);
  std::uniform_real_distribution<double> ud(0, 100);
  for (double& x : v) {
    switch (kind) {
      case 0: x = std::round(ln(rng) * 100) / 100; break;  // skewed, with ties
      case 1: x = std::round(1000 / std::pow(1 - ud(rng) / 100.5, 1.5)) / 10; break;  // heavy tail
      case 2: x = std::round(nd(rng) * 100) / 100; break;  // normal
      default: x = std::round(ud(rng) * 1000) / 1000; break;  // uniform
    }
  }
  return v;
}

struct BreaksRun {
  std::vector<double> sorted, natural, merging, quantile;
};
BreaksRun RunBreaks(const std::vector<double>& v, int32_t N, int32_t digits) {
  BreaksRun r;
  TN_DArray a = D(v), b = D(v), c = D(v), bn, bm, bq;
  K_BuildNaturalBreaks(a, N, digits, bn);
  K_BuildNaturalBreaksMerging(b, N, digits, bm);
  K_BuildQuantileBreaks(c, N, digits, bq);
  r.sorted = V(a);
  r.natural = V(bn);
  r.merging = V(bm);
  r.quantile = V(bq);
  return r;
}
}  // namespace

// Skewed samples on which moving the class starts shrank classes until the
// merges left fewer classes than asked: the size rule keeps N classes, with
// a spread no larger than the quantile classes' and close to the least
// possible.
TEST_F(KClassBreaks, NaturalBreaksKeepTheAskedClassesOnSkewedData) {
  struct Case {
    const char* what;
    int kind;
    int32_t n, classes, digits;
    int32_t mergingGives;  // classes left by the merges
    double atMostTimesOptimal;
  };
  const Case cases[] = {
      {"lognormal 10^5, 5 classes", 0, 100000, 5, 2, 2, 2.0},
      {"lognormal 10^5, 9 classes", 0, 100000, 9, 2, 2, 4.0},
      {"lognormal 2000, 5 classes", 0, 2000, 5, 2, 2, 2.6},
      // Every class keeps more than the minimum size, so the far tail cannot
      // get classes of its own as in the least spread.
      {"heavy tail 10^4, 7 classes", 1, 10000, 7, 1, 2, 30.0},
  };
  for (const Case& c : cases) {
    const BreaksRun r = RunBreaks(Sample(c.kind, c.n, 17), c.classes, c.digits);
    EXPECT_EQ(int32_t(r.merging.size()) + 1, c.mergingGives) << c.what;
    EXPECT_EQ(int32_t(r.natural.size()) + 1, c.classes) << c.what;
    const double nat = SpreadOf(r.sorted, r.natural), quant = SpreadOf(r.sorted, r.quantile);
    const double merged = SpreadOf(r.sorted, r.merging), best = OptimalSpread(r.sorted, c.classes);
    EXPECT_LE(nat, quant) << c.what;
    EXPECT_LT(nat, merged) << c.what;
    EXPECT_GE(nat, best * (1 - 1e-9)) << c.what;
    EXPECT_LE(nat, best * c.atMostTimesOptimal) << c.what;
    RecordProperty(c.what, p3::Format("natural/optimal %.3f, quantile/optimal %.3f, merging/optimal %.3f",
                                      nat / best, quant / best, merged / best));
  }
}

// Where no class gets that small, both routines give the same bounds.
TEST_F(KClassBreaks, NaturalBreaksUnchangedOnNormalAndUniformData) {
  int compared = 0;
  for (int kind : {2, 3}) {
    for (int32_t n : {300, 5000, 40000}) {
      for (int32_t classes : {3, 5, 7, 9}) {
        for (uint32_t seed : {1u, 2u}) {
          const BreaksRun r = RunBreaks(Sample(kind, n, seed), classes, 2);
          ASSERT_EQ(r.natural, r.merging) << kind << " " << n << " " << classes << " " << seed;
          EXPECT_EQ(int32_t(r.natural.size()) + 1, classes);
          EXPECT_LE(SpreadOf(r.sorted, r.natural), SpreadOf(r.sorted, r.quantile));
          ++compared;
        }
      }
    }
  }
  EXPECT_EQ(compared, 48);
}
