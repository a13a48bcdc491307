// The map-layer search group against a plain loop, measured in turn in one
// loop (CPU time of the thread): one mouse position searched, search-all set,
// in a points layer of N one-point items (hit: distance to the cursor within
// half the sign width) and a lines layer of N segments (random walks of 100
// segments; hit mode 1, the first segment of a part meeting the search
// square), against a plain C++ loop doing the same distance and segment tests
// over the same coordinates. Rows by size (the smallest in the smoke pass).
// Counters: ours_ms, loop_ms, ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "../bench_ratio.h"
#include "../bench_units.h"
#include "comp/map_layer.h"
#include "geo/layer_init.h"
#include "geo/lines_layer.h"
#include "geo/points_layer.h"
#include "raster/map_layer_search.h"
#include "spl/routine_table.h"
#include "tree/startup.h"

namespace {

constexpr double kW = 4000, kH = 3000;

struct Env {
  TN_UDBase* root;
  Env() {
    K_AUDTreeInit();
    K_ASPLInit();
    root = p3bench::NewRootWithSPL();
    p3bench::CompileDataUnits({"K_SysTypes.spl", "K_CSTypes.spl", "N_DrawTypes.spl", "N_Types.spl", "N_Comps.spl"});
    N_InitGeoLayer();
  }
  ~Env() {
    N_FreeGeoLayer();
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(root);
  }
};

// The plain loop's segment test: the segment meets the box (Liang-Barsky).
bool PlainSegmMeetsBox(TDPoint a, TDPoint b, double l, double t, double r, double bt) {
  auto in = [&](TDPoint p) { return p.X >= l && p.X <= r && p.Y >= t && p.Y <= bt; };
  if (in(a) || in(b)) return true;
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {a.X - l, r - a.X, a.Y - t, bt - a.Y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double s = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, s);
    else
      t1 = std::min(t1, s);
    if (t0 > t1) return false;
  }
  return true;
}

void Place(TN_UDMapLayer* ML) {
  ML->CompIntPixRect = {0, 0, int32_t(kW) - 1, int32_t(kH) - 1};
  ML->CompP2U = ML->CompU2P = N_DefAffCoefs4;
}

void BM_MapSearchVsPlainLoop(benchmark::State& st) {
  Env env;
  {
    const int N = int(st.range(0));
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> ux(1, kW - 2), uy(1, kH - 2), step(-15, 15);
    auto* P = new TN_UDPoints;
    P->RefCounter = 1;
    std::vector<TDPoint> pts(static_cast<size_t>(N));
    for (TDPoint& p : pts) p = {ux(rng), uy(rng)};
    P->AddPointsItems(N, pts.data());
    P->CalcEnvRect();
    TN_ULines* L = TN_ULines::CreateOfType(1, "Walks");
    L->RefCounter = 1;
    std::vector<std::vector<TDPoint>> walks;
    for (int i = 0; i < N / 100; ++i) {
      std::vector<TDPoint> w(101);
      TDPoint c{ux(rng), uy(rng)};
      for (TDPoint& q : w) {
        c.X = std::clamp(c.X + step(rng), 1.0, kW - 2);
        c.Y = std::clamp(c.Y + step(rng), 1.0, kH - 2);
        q = c;
      }
      TN_ULinesItem it(1);
      it.AddPartDPoints(w.data(), 101);
      L->PutItem(it, -1);
      walks.push_back(std::move(w));
    }
    L->CalcEnvRect();
    TN_UDMapLayer* MP = N_CreateMapLayer(P, 0);
    TN_UDMapLayer* ML = N_CreateMapLayer(L, 0);
    MP->RefCounter = ML->RefCounter = 1;
    MP->GetStaticCMapLayer()->MLSignSize = TFPoint{10, 10};
    Place(MP);
    Place(ML);
    TN_Rast1Frame F;
    auto* G = new TN_SGMLayers(&F);
    F.RFSGroups.push_back(G);
    G->SGFlags = 1;
    G->SRadius = 10;
    G->SComps = {{N_mlsfPoints | N_mlsfDistance | N_mlsfSignRadius | N_mlsfSignInPixels, MP}, {1, ML}};
    const TPoint cursor{2000, 1500};
    F.CCBufPix = cursor;
    int64_t ourHits = 0, loopHits = 0;
    auto ours = [&] {
      G->SearchObjects();
      ourHits = G->NumFound;
    };
    G->SearchObjects();  // the search square in user units, for the loop
    const double bl = std::min(G->SURect.Left, G->SURect.Right), br = std::max(G->SURect.Left, G->SURect.Right);
    const double bt = std::min(G->SURect.Top, G->SURect.Bottom), bb = std::max(G->SURect.Top, G->SURect.Bottom);
    auto loop = [&] {
      int64_t hits = 0;
      const double cx = G->SUPoint.X, cy = G->SUPoint.Y, R = 5;
      for (const std::vector<TDPoint>& w : walks)
        for (size_t k = 0; k + 1 < w.size(); ++k)
          if (PlainSegmMeetsBox(w[k], w[k + 1], bl, bt, br, bb)) {
            ++hits;
            break;
          }
      for (const TDPoint& p : pts)
        if ((p.X - cx) * (p.X - cx) + (p.Y - cy) * (p.Y - cy) <= R * R) ++hits;
      loopHits = hits;
    };
    p3bench::AlternateRatioCpu(st, "loop", ours, loop, true);
    st.counters["hits"] = double(ourHits);
    if (ourHits != loopHits) st.SkipWithError("the search and the loop found different counts");
    TN_UDBase::ReleaseRef(MP);
    TN_UDBase::ReleaseRef(ML);
    TN_UDBase::ReleaseRef(P);
    TN_UDBase::ReleaseRef(L);
  }
}

}  // namespace

BENCHMARK(BM_MapSearchVsPlainLoop)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
