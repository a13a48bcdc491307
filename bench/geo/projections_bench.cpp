// Projections against PROJ: 10^6 points of the map region (latitudes 40..70,
// longitudes 20..60) forward and inverse for each projection type, ours
// through TN_GeoProjPar.ConvDPoints and PROJ's through proj_trans_generic on
// the same points, measured in turn (counter "ratio" = ours / PROJ). PROJ
// converts in place, so its side also copies its input back each time (a
// memcpy of 16 MB, a few percent of its time).
#include <benchmark/benchmark.h>
#include <proj.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../bench_ratio.h"
#include "../smoke_mode.h"
#include "geo/projections.h"

namespace {

struct Setup {
  int32_t type;
  const char* def;
};
const Setup kSetups[] = {
    {1, "+proj=eqdc +lat_1=45 +lat_2=65 +lat_0=40 +lon_0=40 +ellps=krass"},
    {2, "+proj=lcc +lat_1=45 +lat_2=65 +lat_0=90 +lon_0=40 +y_0=8000000 +ellps=krass"},
    {3, "+proj=merc +lat_ts=45 +lon_0=0 +ellps=krass"},
};

void BM_ProjectionVsProj(benchmark::State& st) {
  const Setup& s = kSetups[st.range(0)];
  const bool inverse = st.range(1) != 0;
  const int64_t n = int64_t(p3bench::Amount(1e6, 1000));

  TN_GeoProjPar par;
  par.GPScale = 1;
  par.GPLatMin = 40, par.GPLat1 = 45, par.GPLat2 = 65, par.GPLatMax = 70;
  par.GPLonMin = 20, par.GPLon0 = 40, par.GPLonMax = 60;
  par.GPType = s.type;
  PJ* pj = proj_create(PJ_DEFAULT_CTX, s.def);
  if (!pj) {
    st.SkipWithError("proj_create failed");
    return;
  }

  // The same points for both: (lat, lon) degrees for us, radians for PROJ;
  // for the inverse, each side's own projection of them.
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> ulat(40, 70), ulon(20, 60);
  TN_DPArray geo(n), inp, out;
  std::vector<double> px(static_cast<size_t>(n)), py(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    geo[i] = {ulat(rng), ulon(rng)};
    px[size_t(i)] = proj_torad(geo[i].Y);
    py[size_t(i)] = proj_torad(geo[i].X);
  }
  const int32_t fwdFlags = N_GPKeepYSign;
  if (inverse) {
    par.ConvDPoints(geo, inp, fwdFlags);
    proj_trans_generic(pj, PJ_FWD, px.data(), sizeof(double), size_t(n), py.data(), sizeof(double), size_t(n),
                       nullptr, 0, 0, nullptr, 0, 0);
  } else {
    inp = geo;
  }
  const int32_t flags = inverse ? fwdFlags | N_GPInverse : fwdFlags;
  const PJ_DIRECTION dir = inverse ? PJ_INV : PJ_FWD;
  std::vector<double> wx(px), wy(py);

  p3bench::AlternateRatio(
      st, "proj", [&] { par.ConvDPoints(inp, out, flags); benchmark::DoNotOptimize(out.data()); },
      [&] {
        std::memcpy(wx.data(), px.data(), px.size() * sizeof(double));
        std::memcpy(wy.data(), py.data(), py.size() * sizeof(double));
        proj_trans_generic(pj, dir, wx.data(), sizeof(double), size_t(n), wy.data(), sizeof(double), size_t(n),
                           nullptr, 0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(wx.data());
      });
  st.SetItemsProcessed(st.iterations() * n);
  st.SetLabel(std::string("type ") + std::to_string(s.type) + (inverse ? " inverse" : " forward"));
  proj_destroy(pj);
}

}  // namespace

BENCHMARK(BM_ProjectionVsProj)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Iterations(p3bench::Iterations(5))
    ->Unit(benchmark::kMillisecond);
