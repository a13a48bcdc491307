// The countries map of the geometry benchmarks: the rings of Natural Earth
// countries-10m as bench/geo/make_countries.sh writes them (a point count,
// then the points, per ring), or generated rings of the same shape when the
// file is not at hand. Header only; used by the clipping and lines-layer
// benchmarks.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "base/array_types.h"

namespace p3bench {

// Generated rings: star-shaped, wavy outlines, sizes spread like a country
// map's (a few rings of many thousand points, most small).
inline void GenerateRings(std::vector<std::vector<TDPoint>>& Out, size_t Rings, size_t Points) {
  std::mt19937 rng(10);
  std::lognormal_distribution<double> size(0, 1.6);
  std::vector<double> w(Rings);
  double sum = 0;
  for (double& x : w) sum += (x = size(rng));
  std::uniform_real_distribution<double> U(0, 1);
  size_t left = Points;
  for (size_t i = 0; i < Rings; ++i) {
    const size_t n = i + 1 == Rings ? left : std::max<size_t>(4, size_t(double(Points) * w[i] / sum));
    left -= std::min(left, n);
    const double cx = -180 + 360 * U(rng), cy = -60 + 140 * U(rng);
    const double r = 0.02 * std::sqrt(double(n));
    // A smooth outline of a few waves with a little jitter a vertex, so that
    // a ring crosses a viewport's edge a few times, as coasts do.
    double amp[4], phase[4];
    for (int w = 0; w < 4; ++w) amp[w] = 0.15 * U(rng) / (w + 1), phase[w] = 6.3 * U(rng);
    const size_t m = std::max<size_t>(n, 4) - 1;
    std::vector<TDPoint> P;
    for (size_t k = 0; k < m; ++k) {
      const double a = 2 * std::numbers::pi * (k + 0.5 * U(rng)) / double(m);
      double rr = 1 + 0.01 * (U(rng) - 0.5);
      for (int w = 0; w < 4; ++w) rr += amp[w] * std::sin((2 * w + 3) * a + phase[w]);
      P.push_back({cx + r * rr * std::cos(a), cy + r * rr * std::sin(a)});
    }
    P.push_back(P.front());
    Out.push_back(std::move(P));
  }
}

inline bool LoadRings(std::vector<std::vector<TDPoint>>& Out, const char* Path) {
  FILE* f = std::fopen(Path, "r");
  if (!f) return false;
  long n;
  while (std::fscanf(f, "%ld", &n) == 1 && n > 0) {
    std::vector<TDPoint> P(static_cast<size_t>(n));
    for (TDPoint& p : P)
      if (std::fscanf(f, "%lf %lf", &p.X, &p.Y) != 2) break;
    if (P.size() >= 4 && P.front() == P.back()) Out.push_back(std::move(P));
  }
  std::fclose(f);
  return !Out.empty();
}

}  // namespace p3bench
