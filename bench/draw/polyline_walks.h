// The polylines of the drawing benchmarks: random walks of 100 vertices
// inside a 4000 x 3000 picture (10^4 of them, 100 in the smoke pass), in
// pixels and in user units (pixels scaled by 10) with their envelopes.
// Header only; the canvas and metafile-device benchmarks share it.
#pragma once
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "../smoke_mode.h"
#include "geo/rings.h"

namespace p3bench {

constexpr int kWalkW = 4000, kWalkH = 3000;

struct PolylineWalks {
  std::vector<std::vector<TDPoint>> User;
  std::vector<std::vector<TPoint>> Pix;
  std::vector<TFRect> Env;
};

inline const PolylineWalks& Walks() {
  static const PolylineWalks d = [] {
    PolylineWalks r;
    std::mt19937 rng(52);
    std::uniform_real_distribution<double> px(0, kWalkW - 1), py(0, kWalkH - 1), step(-30, 30);
    const int items = int(Amount(10000, 100));
    for (int i = 0; i < items; ++i) {
      std::vector<TDPoint> u;
      std::vector<TPoint> p;
      double x = px(rng), y = py(rng);
      for (int k = 0; k < 100; ++k) {
        x = std::clamp(x + step(rng), 0.0, kWalkW - 1.0);
        y = std::clamp(y + step(rng), 0.0, kWalkH - 1.0);
        const int ix = int(std::lround(x)), iy = int(std::lround(y));
        p.push_back({ix, iy});
        u.push_back({ix * 10.0, iy * 10.0});
      }
      r.Env.push_back(N_CalcDPointsEnvRect(u.data(), int32_t(u.size())));
      r.User.push_back(std::move(u));
      r.Pix.push_back(std::move(p));
    }
    return r;
  }();
  return d;
}

}  // namespace p3bench
