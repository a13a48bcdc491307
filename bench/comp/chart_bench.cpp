// The linear histogram's run (its layout through the 2D space's mapping and
// the cell distribution, then every bar filled and framed on the raster
// device) against QPainter filling and framing the same bar rectangles on
// a picture of the same size; N bars in one group row, N = 10 .. 4000
// (10 in the smoke pass). Counters: ours_ms, qpainter_ms, ratio (CPU time
// of this thread, the two sides in turn).
#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>
#include <vector>

#include "../bench_ratio.h"
#include "../bench_units.h"
#include "../smoke_mode.h"
#include "comp/chart_components.h"
#include "comp/comp_init.h"
#include "draw/context.h"
#include "draw/gui/raster_device.h"
#include "spl/routine_table.h"
#include "tree/record_array.h"
#include "tree/startup.h"

namespace {

constexpr int kChartW = 4000, kChartH = 1000;

void BM_HistogramBars(benchmark::State& st) {
  const int n = int(st.range(0));
  K_AUDTreeInit();
  K_ASPLInit();
  TN_UDBase* root = p3bench::NewRootWithSPL();
  p3bench::CompileDataUnits({"K_SysTypes.spl", "K_CSTypes.spl", "N_DrawTypes.spl", "N_Types.spl", "N_Comps.spl"});
  N_RegisterChartComps();
  {
    auto* h = new TN_UD2DLinHist;
    h->RefCounter = 1;
    h->SetDefParams();
    TN_R2DLinHist* p = h->GetStaticParams();
    if (!p) {
      st.SkipWithError("the chart records did not compile");
      TN_UDBase::ReleaseRef(h);
      K_MainRootObj = nullptr;
      TN_UDBase::ReleaseRef(root);
      return;
    }
    p->C2DSpace.DSYReverse = 1;
    p->C2DLinHist.LHFlags = N_lhfDrawBars;
    p->C2DLinHist.LHBarCells.Gap = {20, N_msuPercents, {}};
    TK_RArray* v = K_RCreateByTypeName("Double", n, 1);
    for (int i = 0; i < n; ++i) v->At<double>(i) = 5 + std::fmod(i * 37.0, 95.0);
    v->HighColumn = n - 1;  // one row: one group of n bars
    K_PutRArrayAt(p->C2DLinHist.LHValues.Raw, v);

    TN_GlobCont G;
    G.DstOCanv = new TN_OCanvas(std::make_unique<TN_RasterDevice>());
    G.DstOCanv->OCanvType = N_ctRaster;
    G.DstOCanv->SetCurCRectSize(kChartW, kChartH, pf32bit);
    h->GCont = &G;
    h->CompPixRect = h->CompIntPixRect = {0, 0, kChartW - 1, kChartH - 1};
    TN_UDCompBase::InitSubTreeRunTime(h, 0);
    h->BeforeAction();  // the rectangles the peer draws
    std::vector<QRect> bars;
    for (const TFRect& r : h->LHBarRects)
      bars.emplace_back(QPoint(int(std::lround(r.Left)), int(std::lround(r.Top))),
                        QPoint(int(std::lround(r.Right)), int(std::lround(r.Bottom))));
    QImage img(kChartW, kChartH, QImage::Format_RGB32);
    auto ours = [&] { h->BeforeAction(); };
    auto painter = [&] {
      QPainter q(&img);
      q.setRenderHint(QPainter::Antialiasing, false);
      q.setPen(QPen(QColor(0, 0, 0), 1));
      q.setBrush(QColor(0xAA, 0xCC, 0xAA));
      for (const QRect& r : bars) q.drawRect(r.adjusted(0, 0, -1, -1));
    };
    painter();  // the picture's memory touched once, as the canvas's was
    p3bench::AlternateRatioCpu(st, "qpainter", ours, painter, false);
    st.counters["bars"] = double(bars.size());
    TN_UDBase::ReleaseRef(h);
  }
  N_FreeDefContAttrs();
  K_MainRootObj = nullptr;
  TN_UDBase::ReleaseRef(root);
}

}  // namespace

BENCHMARK(BM_HistogramBars)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(p3bench::Iterations(20));
