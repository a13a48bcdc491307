// The map layer component against its peers, measured in turn in one loop
// (CPU time of the thread): a lines layer of N vertices (100 a line) drawn
// on a 4000 x 3000 raster, its run-time arrays built anew each time,
// against QPainter drawing the same pixel polylines on the same QImage; a
// contours layer of N vertices (100 a ring, filled and stroked) against
// QPainter filling and stroking the same pixel rings; the image map of N
// polygons (10 vertices each) against plain string appends of the same
// text. Rows by size (the smallest in the smoke pass). Counters: ours_ms,
// <peer>_ms, ratio.
#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../bench_ratio.h"
#include "../bench_units.h"
#include "../smoke_mode.h"
#include "comp/map_layer.h"
#include "draw/context.h"
#include "draw/gui/raster_device.h"
#include "draw/line_buffer.h"
#include "geo/contour_builder.h"
#include "geo/contours_layer.h"
#include "geo/layer_init.h"
#include "geo/lines_layer.h"
#include "base/array_helpers.h"
#include "geom/point_arrays.h"
#include "spl/routine_table.h"
#include "tree/startup.h"

namespace {

// Builds synthetic layers from fixed random seeds and times how a map layer draws them next to a
// peer doing the same work. Each benchmark opens an Env, makes its source with Walks or Rings,
// wraps it in a map layer and hangs a context on GCont. Before timing, the source coordinates go
// through the canvas's own U2P conversion, so the peer works from ready pixel points while the
// layer converts its own. Two lambdas then go to AlternateRatioCpu. Teardown order matters: GCont
// is cleared, the map layer is released before its sources, and Env's destructor runs last.
constexpr int kW = 4000, kH = 3000;

// Makes the one Qt application object if there is none yet and leaves it alive for the whole
// process. The arguments are static because QGuiApplication keeps references to argc and argv. The
// platform variable must be set before the constructor reads it; a value already in the
// environment wins.
void EnsureGui() {
  static int argc = 1;
  static char name[] = "comp_bench";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new QGuiApplication(argc, argv);
}

// The units, classes and buffers of one benchmark; freed at the end.
struct Env {
  TN_UDBase* root;
  // The order is fixed: the tree and the script language start first, then the root is made, then
  // the units are compiled, and the geo layer comes last.
  Env() {
    EnsureGui();
    K_AUDTreeInit();
    K_ASPLInit();
    root = p3bench::NewRootWithSPL();
    p3bench::CompileDataUnits({"K_SysTypes.spl", "K_CSTypes.spl", "N_DrawTypes.spl", "N_Types.spl", "N_Comps.spl"});
    N_InitGeoLayer();
  }
  // The global root pointer is cleared before the reference is dropped, so it never points at a
  // root that may be gone.
  ~Env() {
    N_FreeGeoLayer();
    K_MainRootObj = nullptr;
    TN_UDBase::ReleaseRef(root);
  }
};

// A context on a 4000 x 3000 raster whose user coordinates are its pixels.
std::unique_ptr<TN_GlobCont> RasterContext() {
  auto G = std::make_unique<TN_GlobCont>();
  G->DstOCanv = new TN_OCanvas(std::make_unique<TN_RasterDevice>());
  G->DstOCanv->OCanvType = N_ctRaster;
  G->DstOCanv->SetCurCRectSize(kW, kH, pf32bit);
  // The user rectangle ends at 4000 and the pixel rectangle at its last index, 3999; both span
  // 4000 pixels, so the scale is 1.
  G->DstOCanv->SetCoefsAndURects({0, 0, float(kW), float(kH)}, {0, 0, kW - 1, kH - 1}, 0);
  return G;
}

// N / 100 random walks of 100 vertices each (double lines layer).
TN_ULines* Walks(int N) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> start(50, 3950), step(-15, 15);
  TN_ULines* L = TN_ULines::CreateOfType(1, "Walks");
  L->RefCounter = 1;
  std::vector<TDPoint> p(100);
  for (int i = 0; i < N / 100; ++i) {
    // The factor 0.75 brings the range 50 .. 3950 down to 37.5 .. 2962.5, so the starting Y lies
    // inside the height of 3000.
    TDPoint c{start(rng), start(rng) * 0.75};
    for (TDPoint& q : p) {
      // Clamping after each step keeps X within 1 .. 3998 and Y within 1 .. 2998, so no vertex
      // leaves the raster.
      c.X = std::clamp(c.X + step(rng), 1.0, kW - 2.0);
      c.Y = std::clamp(c.Y + step(rng), 1.0, kH - 2.0);
      q = c;
    }
    TN_ULinesItem it(1);
    it.AddPartDPoints(p.data(), 100);
    L->PutItem(it, -1);
  }
  L->CalcEnvRect();
  return L;
}

// N / V rings of V vertices (star-like polygons on a grid), as contours.
TN_UContours* Rings(int N, int V, TN_ULines*& Lines) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> rad(0.5, 1.0);
  const int n = N / V;
  // The factor 4/3 is the picture's width over its height. For N = 10000 and V = 100 there are n =
  // 100 rings, the root of 133.3 is cut to 11 columns, and a cell is about 363.6 wide. The max
  // keeps the division below from meeting zero.
  const int cols = std::max(1, int(std::sqrt(n * 4.0 / 3.0)));
  const double cell = double(kW) / cols;
  Lines = TN_ULines::CreateOfType(1, "RingLines");
  Lines->RefCounter = 1;
  std::vector<TDPoint> p(size_t(V) + 1);
  for (int i = 0; i < n; ++i) {
    const TDPoint c{cell * (i % cols + 0.5), cell * (i / cols + 0.5)};
    for (int k = 0; k < V; ++k) {
      // The radius lies between 0.225 and 0.45 of a cell, under half, so neighbouring rings cannot
      // touch. The angle only grows, so a ring does not cross itself.
      const double a = 2 * M_PI * k / V, r = 0.45 * cell * rad(rng);
      p[size_t(k)] = {c.X + r * std::cos(a), c.Y + r * std::sin(a)};
    }
    // The first vertex is copied, not computed again, so the ring closes exactly; this is why p
    // has V + 1 places.
    p[size_t(V)] = p[0];
    TN_ULinesItem it(1);
    it.AddPartDPoints(p.data(), V + 1);
    const int32_t j = Lines->PutItem(it, -1);
    Lines->SetItemDimCodes(j, 0, i + 1, 0);
  }
  auto* C = new TN_UContours;
  C->RefCounter = 1;
  N_LinesToContours(0, 0, *Lines, *C);
  // The caller gets Lines back through the reference parameter and must release it as well as the
  // returned contours.
  C->SetLinesLayer(Lines);
  C->BuildRingsCoords();
  return C;
}

void BM_LinesVsQPainter(benchmark::State& st) {
  Env env;
  {
    TN_ULines* L = Walks(int(st.range(0)));
    TN_UDMapLayer* ML = N_CreateMapLayer(L, 0);
    ML->RefCounter = 1;
    auto G = RasterContext();
    ML->GCont = G.get();
    ML->GetCurCMapLayer();
    // This is the device's own image, not a copy, so both sides paint into the same memory.
    QImage& img = static_cast<TN_RasterDevice&>(G->DstOCanv->Device()).Image();
    // The same pixel polylines for the peer.
    std::vector<QPolygon> polys;
    TN_DPArray part;
    // Room for 128 points covers a walk of 100 vertices; the conversion returns how many it wrote,
    // and only those are read.
    TN_IPArray pix(N_NewLength(128));
    for (int32_t i = 0; i < L->WrkNumItems; ++i) {
      L->GetPartDCoords(i, 0, part);
      const int32_t n = N_AffConvDPointsToIPoints(G->DstOCanv->U2P, part.Length(), part.data(), pix.data());
      QPolygon q;
      for (int32_t k = 0; k < n; ++k) q << QPoint(pix[k].X, pix[k].Y);
      polys.push_back(q);
    }
    auto ours = [&] {
      // Clearing inside the timed part makes every pass pay for building the arrays; without it
      // later passes could reuse them.
      ML->ClearRunTimeArrays();
      ML->DrawItems(0, -1);
      // Qt allows one active painter on an image at a time, so the device must be done before the
      // peer opens its own on it. The wait also counts in our time.
      G->DstOCanv->Device().GetPixel(0, 0);  // the painter finished
    };
    auto painter = [&] {
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setPen(QPen(QColor(0, 0, 0), 1));
      for (const QPolygon& q : polys) p.drawPolyline(q);
    };
    p3bench::AlternateRatioCpu(st, "qpainter", ours, painter, true);
    // The layer holds a bare pointer to a context owned by G, so it is cleared before either goes
    // away.
    ML->GCont = nullptr;
    TN_UDBase::ReleaseRef(ML);
    TN_UDBase::ReleaseRef(L);
  }
  // Called after the inner block has destroyed the context and released the layers, yet before Env
  // frees the geo layer.
  N_FreeDefContAttrs();
}

void BM_ContoursVsQPainter(benchmark::State& st) {
  Env env;
  {
    TN_ULines* Lines = nullptr;
    TN_UContours* C = Rings(int(st.range(0)), 100, Lines);
    TN_UDMapLayer* ML = N_CreateMapLayer(C, 0);
    ML->RefCounter = 1;
    TN_CMapLayer& M = *ML->GetStaticCMapLayer();
    M.MLColorMode = 0;
    auto G = RasterContext();
    ML->GCont = G.get();
    ML->GetCurCMapLayer();
    QImage& img = static_cast<TN_RasterDevice&>(G->DstOCanv->Device()).Image();
    std::vector<QPainterPath> paths;
    TN_IPArray pix(N_NewLength(128));
    for (int32_t i = 0; i < C->WrkNumItems; ++i) {
      int32_t f, n;
      C->GetItemInds(i, f, n);
      QPainterPath path;
      path.setFillRule(Qt::OddEvenFill);
      // An item's rings are the n entries of CRings from f on; they share one path, so under the
      // odd-even rule a ring inside another would be a hole.
      for (int32_t r = f; r < f + n; ++r) {
        const TN_DPArray& R = C->CRings[r].RDCoords;
        const int32_t k = N_AffConvDPointsToIPoints(G->DstOCanv->U2P, R.Length(), R.data(), pix.data());
        QPolygon q;
        for (int32_t j = 0; j < k; ++j) q << QPoint(pix[j].X, pix[j].Y);
        path.addPolygon(q);
        // addPolygon leaves the subpath open; closing it makes the outline join at the start point
        // instead of ending in two caps.
        path.closeSubpath();
      }
      paths.push_back(path);
    }
    auto ours = [&] {
      ML->ClearRunTimeArrays();
      ML->DrawItems(0, -1);
      G->DstOCanv->Device().GetPixel(0, 0);
    };
    auto painter = [&] {
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setPen(QPen(QColor(0, 0, 0), 1));
      p.setBrush(QColor(0x99, 0x99, 0xDD));
      for (const QPainterPath& q : paths) p.drawPath(q);
    };
    p3bench::AlternateRatioCpu(st, "qpainter", ours, painter, true);
    ML->GCont = nullptr;
    TN_UDBase::ReleaseRef(ML);
    TN_UDBase::ReleaseRef(C);
    TN_UDBase::ReleaseRef(Lines);
  }
  N_FreeDefContAttrs();
}

void BM_ImageMapVsStrings(benchmark::State& st) {
  Env env;
  {
    TN_ULines* Lines = nullptr;
    // The argument counts polygons, not vertices: 1000 asks for 10000 vertices at 10 a ring, which
    // gives 1000 rings.
    TN_UContours* C = Rings(int(st.range(0)) * 10, 10, Lines);
    TN_UDMapLayer* ML = N_CreateMapLayer(C, 0);
    ML->RefCounter = 1;
    ML->GetStaticCMapLayer()->MLHTMLAttrs.Assign("HREF=\"#Code#.htm\"");
    TN_GlobCont G;
    G.GCHTMLOut = true;
    G.GCOutMode = N_omHTML;
    G.GCExpParams.EPMode = 3;
    G.GCHTMLSL = std::make_unique<p3::TStringList>();
    // The buffer takes a bare pointer to the string list, so the list has to be made first.
    G.GCOutSLBuf = std::make_unique<TN_SLBuf>(G.GCHTMLSL.get(), 1 << 20);
    G.DstOCanv = new TN_OCanvas(std::make_unique<TN_RasterDevice>());
    G.DstOCanv->OCanvType = N_ctMeasure;
    G.DstOCanv->SetCoefsAndURects({0, 0, float(kW), float(kH)}, {0, 0, kW - 1, kH - 1}, 0);
    ML->GCont = &G;
    ML->GetCurCMapLayer();
    // The same text by plain appends: the pixel rings and codes first.
    std::vector<std::vector<TPoint>> pix;
    for (int32_t i = 0; i < C->WrkNumItems; ++i) {
      int32_t f, n;
      C->GetItemInds(i, f, n);
      const TN_DPArray& R = C->CRings[f].RDCoords;
      std::vector<TPoint> q(size_t(R.Length()));
      // The vector is first sized for every input point, then cut to the number the conversion
      // returned.
      q.resize(size_t(N_AffConvDPointsToIPoints(G.DstOCanv->U2P, R.Length(), R.data(), q.data())));
      pix.push_back(std::move(q));
    }
    std::vector<std::string> lines;
    auto ours = [&] {
      // Emptying the list each pass keeps only the last pass's text, which the count check after
      // the loop relies on.
      G.GCHTMLSL->Clear();
      ML->DrawItems(0, -1);
    };
    auto strings = [&] {
      lines.clear();
      char b[32];
      for (size_t i = 0; i < pix.size(); ++i) {
        std::string s = "<AREA SHAPE=POLY COORDS=\"";
        for (size_t k = 0; k < pix[i].size(); ++k) {
          // Only the first pair goes without a leading comma: "10,20" and then ",30,40". The
          // longest piece is two signed 11-character numbers, two commas and the final zero, 25
          // bytes of the 32.
          std::snprintf(b, sizeof b, k ? ",%d,%d" : "%d,%d", pix[i][k].X, pix[i][k].Y);
          s += b;
        }
        s += "\" ";
        lines.push_back(std::move(s));
        // Each polygon gives two strings, the AREA part and this link, so 1000 polygons make 2000
        // lines.
        lines.push_back("HREF=\"" + std::to_string(C->GetItemDimCode(int32_t(i), 0) - 1) + ".htm\">");
      }
    };
    p3bench::AlternateRatioCpu(st, "strings", ours, strings, true);
    // Compares the number of strings and the first one, once, outside the timed loop.
    if (G.GCHTMLSL->Count() != int32_t(lines.size()) || G.GCHTMLSL->Get(0) != lines[0])
      st.SkipWithError("the image map differs from the peer's text");
    ML->GCont = nullptr;
    TN_UDBase::ReleaseRef(ML);
    TN_UDBase::ReleaseRef(C);
    TN_UDBase::ReleaseRef(Lines);
  }
  N_FreeDefContAttrs();
}

}  // namespace

// Vertices are counted here: 10000 gives 100 walks and 1000000 gives 10000.
BENCHMARK(BM_LinesVsQPainter)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
    ->Iterations(p3bench::Iterations(5));
BENCHMARK(BM_ContoursVsQPainter)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->Iterations(p3bench::Iterations(5));
BENCHMARK(BM_ImageMapVsStrings)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)
    ->Iterations(p3bench::Iterations(5));
