// DrawShape of a long outline with a marker symbol every 5 pixels (contour
// flag 8) on the raster device, against QPainter stroking the same outline
// and filling and stroking the same marker path at the same positions; and
// the same drawing of the outline twice over, to see that the time grows
// in proportion. 10^5 vertices (10^3 in the smoke pass). Counters:
// ours_ms, qpainter_ms, ratio; markers; and double_ratio (the fastest of
// five drawings of twice the outline over the fastest of the outline).
#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "../bench_ratio.h"
#include "../bench_units.h"
#include "../smoke_mode.h"
#include "draw/context.h"
#include "draw/gui/raster_device.h"
#include "geo/layer_init.h"
#include "spl/compiler.h"
#include "spl/routine_table.h"
#include "tree/record_array.h"
#include "tree/startup.h"

namespace {

constexpr int kMarkW = 4000, kMarkH = 3000;

// A random walk of N vertices inside the picture.
std::vector<TFPoint> Outline(int N) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> step(-20, 20);
  std::vector<TFPoint> p;
  TFPoint c{kMarkW / 2.0f, kMarkH / 2.0f};
  for (int i = 0; i < N; ++i) {
    c.X = std::clamp(c.X + step(rng), 5.0f, kMarkW - 6.0f);
    c.Y = std::clamp(c.Y + step(rng), 5.0f, kMarkH - 6.0f);
    p.push_back(c);
  }
  return p;
}

// One element: border 0, no fill, markers along the line every 5 pixels, a
// 4-LSU square symbol.
TK_RArray* MarkedElement() {
  TK_RArray* a = K_RCreateByTypeName("TN_ContAttr", 1, 1);
  TN_ContAttr& e = *static_cast<TN_ContAttr*>(a->ElemPtr(0));
  e.Flags = N_cafAlongLine;
  e.BorderWidth = 1;
  e.FillColor = -1;
  e.DashUnit = 2;
  TK_RArray* d = K_RCreateByTypeName("Float", 2, 1);
  *static_cast<float*>(d->ElemPtr(0)) = 5;
  *static_cast<float*>(d->ElemPtr(1)) = 5;
  K_PutRArrayAt(e.Dashes.Raw, d);
  TK_RArray* m = K_RCreateByTypeName("TN_PointAttr2", 1, 1);
  TN_PointAttr2& k = *static_cast<TN_PointAttr2*>(m->ElemPtr(0));
  k.Flags = N_pafRect;
  k.S.FillColor = 0x0000FF;
  k.S.BorderColor = 0;
  k.S.BorderWidth = 1;
  k.S.SizeX = k.S.SizeY = 4;
  k.S.AlignX = k.S.AlignY = 0.5f;
  K_PutRArrayAt(e.Markers.Raw, m);
  return a;
}

void BM_MarkedOutline(benchmark::State& st) {
  K_AUDTreeInit();
  K_ASPLInit();
  TN_UDBase* root = p3bench::NewRootWithSPL();
  p3bench::CompileDataUnits({"K_SysTypes.spl", "N_DrawTypes.spl"});
  N_InitGeoLayer();
  {
    const int n = int(p3bench::Amount(100000, 1000));
    const std::vector<TFPoint> pts = Outline(n);
    TN_ShapeCoords once, twice;
    once.SCNewFigure = 1;
    once.AddPolylineFP(pts.data(), n);
    twice.SCNewFigure = 1;
    twice.AddPolylineFP(pts.data(), n);
    twice.SCNewFigure = 1;
    twice.AddPolylineFP(pts.data(), n);
    TK_RArray* elems = MarkedElement();

    TN_GlobCont G;
    G.DstOCanv = new TN_OCanvas(std::make_unique<TN_RasterDevice>());
    G.DstOCanv->OCanvType = N_ctRaster;
    G.DstOCanv->SetCurCRectSize(kMarkW, kMarkH, pf32bit);

    // The positions and the symbol's path as ours makes them, for the peer.
    G.DrawShape(&once, elems);
    const TN_PrepMarker& pm = G.GCBufs[0]->Markers[0];
    std::vector<QPoint> at;
    for (int32_t i = 0; i < pm.NumPositions; ++i) at.push_back({pm.Positions[i].X, pm.Positions[i].Y});
    QPainterPath symbol;
    symbol.addRect(-2, -2, 4, 4);
    QPolygon line;
    for (const TFPoint& p : pts) line << QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));

    QImage img(kMarkW, kMarkH, QImage::Format_RGB32);
    auto ours = [&] { G.DrawShape(&once, elems); };
    auto painter = [&] {
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setPen(QPen(QColor(0, 0, 0), 1));
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(line);
      p.setBrush(QColor(255, 0, 0));
      for (const QPoint& q : at) p.drawPath(symbol.translated(q));
    };
    p3bench::AlternateRatio(st, "qpainter", ours, painter);
    st.counters["markers"] = double(at.size());

    // Twice the outline against once, measured in turn; the fastest round
    // of each side, so that a shared machine's stalls weigh on neither.
    using Clock = std::chrono::steady_clock;
    double t1 = 1e300, t2 = 1e300;
    for (int r = 0; r < 5; ++r) {
      auto a = Clock::now();
      G.DrawShape(&once, elems);
      auto b = Clock::now();
      G.DrawShape(&twice, elems);
      auto c = Clock::now();
      t1 = std::min(t1, std::chrono::duration<double>(b - a).count());
      t2 = std::min(t2, std::chrono::duration<double>(c - b).count());
    }
    st.counters["double_ratio"] = t1 > 0 ? t2 / t1 : 0;
    TK_RArray::ARelease(elems);
  }
  N_FreeDefContAttrs();
  N_FreeGeoLayer();
  K_MainRootObj = nullptr;
  TN_UDBase::ReleaseRef(root);
}

}  // namespace

BENCHMARK(BM_MarkedOutline)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(3));
