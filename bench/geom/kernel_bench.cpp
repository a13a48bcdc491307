// Geometry kernel against plain loops doing the same arithmetic: mapping
// double points to pixels for a polyline and clipping pixel rectangles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geom/point_arrays.h"
#include "geom/rectangles.h"

namespace {
// Both sides of each pair loop over this count and report it as items processed, so their rates
// compare directly.
constexpr int kN = 10'000'000;

// Built on the first call from a fixed seed and then kept, so both mapping benchmarks read
// identical points and generation stays outside the timed loops.
const std::vector<TDPoint>& Points() {
  static const std::vector<TDPoint> pts = [] {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1000, 1000);
    std::vector<TDPoint> v(kN);
    for (TDPoint& p : v) p = {u(rng), u(rng)};
    return v;
  }();
  return pts;
}

// Sizes of 0 to 500 are added to the corner, so Right >= Left and Bottom >= Top hold before
// clipping.
const std::vector<TRect>& Rects() {
  static const std::vector<TRect> rs = [] {
    std::mt19937 rng(2);
    std::uniform_int_distribution<int32_t> u(-2000, 2000), s(0, 500);
    std::vector<TRect> v(kN);
    for (TRect& r : v) {
      int32_t x = u(rng), y = u(rng);
      r = {x, y, x + s(rng), y + s(rng)};
    }
    return v;
  }();
  return rs;
}

const TN_AffCoefs4 kCoefs{0.37, 512.5, -0.41, 384.25};

void BM_MapPointsKernel(benchmark::State& st) {
  const auto& p = Points();
  // Room for the worst case, where no point is dropped.
  std::vector<TPoint> out(kN);
  for (auto _ : st) benchmark::DoNotOptimize(N_AffConvDPointsToIPoints(kCoefs, kN, p.data(), out.data()));
  st.SetItemsProcessed(st.iterations() * kN);
}

void BM_MapPointsPlainLoop(benchmark::State& st) {
  const auto& p = Points();
  std::vector<TPoint> out(kN);
  for (auto _ : st) {
    const TN_AffCoefs4 c = kCoefs;
    // The first pixel is kept unconditionally and seeds the comparison below.
    TPoint last{int32_t(std::lrint(c.CX * p[0].X + c.SX)), int32_t(std::lrint(c.CY * p[0].Y + c.SY))};
    out[0] = last;
    int32_t n = 1;
    for (int i = 1; i < kN; ++i) {
      TPoint q{int32_t(std::lrint(c.CX * p[i].X + c.SX)), int32_t(std::lrint(c.CY * p[i].Y + c.SY))};
      // Only a pixel equal to the last kept one is dropped: A, A, B, A gives A, B, A and n = 3.
      if (q.X != last.X || q.Y != last.Y) out[n++] = last = q;
    }
    benchmark::DoNotOptimize(n);
  }
  st.SetItemsProcessed(st.iterations() * kN);
}

const TRect kClip{0, 0, 1023, 767};

void BM_ClipRectsKernel(benchmark::State& st) {
  const auto& r = Rects();
  for (auto _ : st) {
    int64_t sum = 0;
    for (int i = 0; i < kN; ++i) {
      // Clipping overwrites its argument, so a copy keeps the shared input intact for later
      // iterations.
      TRect a = r[i];
      sum += N_IntersectIRects(a, kClip) + a.Left;
    }
    benchmark::DoNotOptimize(sum);
  }
  st.SetItemsProcessed(st.iterations() * kN);
}

void BM_ClipRectsPlainLoop(benchmark::State& st) {
  const auto& r = Rects();
  for (auto _ : st) {
    int64_t sum = 0;
    for (int i = 0; i < kN; ++i) {
      TRect a = r[i];
      // Must be chosen before the edges are overwritten: 2 is wholly inside, 1 sticks out
      // somewhere. {-10, 5, 20, 30} gets 1 and becomes {0, 5, 20, 30}.
      int32_t code = (a.Left < kClip.Left || a.Top < kClip.Top || a.Right > kClip.Right ||
                      a.Bottom > kClip.Bottom) ? 1 : 2;
      a.Left = std::max(a.Left, kClip.Left);
      a.Top = std::max(a.Top, kClip.Top);
      a.Right = std::min(a.Right, kClip.Right);
      a.Bottom = std::min(a.Bottom, kClip.Bottom);
      // Edges that cross after clipping mean no overlap: {-50, 5, -10, 30} ends with Left 0, Right
      // -10. Equal edges still count as overlap.
      if (a.Right < a.Left || a.Bottom < a.Top) code = 0;
      sum += code + a.Left;
    }
    benchmark::DoNotOptimize(sum);
  }
  st.SetItemsProcessed(st.iterations() * kN);
}
}  // namespace

BENCHMARK(BM_MapPointsKernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapPointsPlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipRectsKernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipRectsPlainLoop)->Unit(benchmark::kMillisecond);
