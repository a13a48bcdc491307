// User polylines on the canvas against QPainter and cairo in one run: 10^6
// vertices in 10^4 items, each drawn with DrawEnvUserDPoly (envelope test,
// conversion to pixels, the raster device) under one attribute set on a
// 4000 x 3000 pf32 canvas, pens of 1 and 3 pixels; the peers stroke the same
// points in pixels: QPainter::drawPolyline on a QImage, and cairo on an image
// surface without antialiasing, all with round ends and joins. Counters: ours_ms, <peer>_ms, ratio, and
// pens (pens made in the measured loop: 0, the one pen is set before it).
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <vector>

#include "../bench_ratio.h"
#include "polyline_walks.h"
#include "draw/canvas.h"
#include "draw/gui/raster_device.h"
#include "geo/layer_init.h"
#include "geo/rings.h"

namespace {

constexpr int kW = p3bench::kWalkW, kH = p3bench::kWalkH;

struct Items {
  const std::vector<std::vector<TDPoint>>& User;
  std::vector<std::vector<QPoint>> Pix;
  const std::vector<TFRect>& Env;
};

// The shared walks, their pixels as QPoints for the peers.
const Items& Data() {
  static const Items d = [] {
    const p3bench::PolylineWalks& w = p3bench::Walks();
    Items r{w.User, {}, w.Env};
    for (const std::vector<TPoint>& pts : w.Pix) {
      std::vector<QPoint> q;
      for (const TPoint& p : pts) q.push_back({p.X, p.Y});
      r.Pix.push_back(std::move(q));
    }
    return r;
  }();
  return d;
}

struct CountingDevice : TN_RasterDevice {
  int32_t Pens = 0;
  void SelectPen(const TN_DevPen& P) override {
    ++Pens;
    TN_RasterDevice::SelectPen(P);
  }
};

void BM_UserPolylines(benchmark::State& st, bool Cairo) {
  const int width = int(st.range(0));
  const Items& d = Data();
  N_InitGeoLayer();
  auto* dev = new CountingDevice;
  TN_OCanvas c{std::unique_ptr<TN_CanvasDevice>(dev)};
  c.SetCurCRectSize(kW, kH, pf32bit);
  // User (0, 0) .. (40000, 30000) onto the pixels: user / 10 is the pixel.
  c.SetCoefsAndURects({-4.5f, -4.5f, kW * 10 - 5.5f, kH * 10 - 5.5f}, {0, 0, kW - 1, kH - 1}, 0);
  c.SetPenAttribs(0x0000FF, 0, float(width));
  dev->Pens = 0;

  QImage qimg(kW, kH, QImage::Format_RGB32);
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_source_rgb(cr, 1, 0, 0);

  auto ours = [&] {
    for (size_t i = 0; i < d.User.size(); ++i)
      c.DrawEnvUserDPoly(d.Env[i], d.User[i].data(), int32_t(d.User[i].size()));
  };
  auto painter = [&] {
    QPainter p(&qimg);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The canvas's pen of style 0 has round ends and joins; so have the peers'.
    p.setPen(QPen(QColor(255, 0, 0), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const std::vector<QPoint>& pts : d.Pix) p.drawPolyline(pts.data(), int(pts.size()));
  };
  auto cairo = [&] {
    for (const std::vector<QPoint>& pts : d.Pix) {
      cairo_move_to(cr, pts[0].x() + 0.5, pts[0].y() + 0.5);
      for (size_t k = 1; k < pts.size(); ++k) cairo_line_to(cr, pts[k].x() + 0.5, pts[k].y() + 0.5);
      cairo_stroke(cr);
    }
    cairo_surface_flush(surf);
  };
  if (Cairo)
    p3bench::AlternateRatio(st, "cairo", ours, cairo);
  else
    p3bench::AlternateRatio(st, "qpainter", ours, painter);
  st.counters["pens"] = dev->Pens;
  st.counters["vertices"] = double(d.User.size() * 100);
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  N_FreeGeoLayer();
}

void BM_VsQPainter(benchmark::State& st) { BM_UserPolylines(st, false); }
void BM_VsCairo(benchmark::State& st) { BM_UserPolylines(st, true); }

}  // namespace

BENCHMARK(BM_VsQPainter)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));
BENCHMARK(BM_VsCairo)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));
