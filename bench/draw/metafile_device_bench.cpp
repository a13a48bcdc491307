// EMF output against cairo's SVG surface in one run: 10^6 vertices in 10^4
// user polylines of 100 vertices each, drawn with DrawEnvUserDPoly on a
// 4000 x 3000 canvas whose device is the metafile device (records into
// its buffer, the bytes taken by Finish), against cairo stroking the same
// pixel points onto an SVG surface that writes to memory. Counters:
// ours_ms, cairo_ms, ratio, bytes (of the metafile).
#include <benchmark/benchmark.h>

#include <cairo-svg.h>
#include <cairo.h>

#include <string>
#include <vector>

#include "../bench_ratio.h"
#include "polyline_walks.h"
#include "draw/canvas.h"
#include "draw/metafile_device.h"
#include "geo/layer_init.h"

namespace {

constexpr int kEmfW = p3bench::kWalkW, kEmfH = p3bench::kWalkH;

cairo_status_t AppendToString(void* Closure, const unsigned char* Data, unsigned int Length) {
  static_cast<std::string*>(Closure)->append(reinterpret_cast<const char*>(Data), Length);
  return CAIRO_STATUS_SUCCESS;
}

void BM_EmfVsCairoSvg(benchmark::State& st) {
  const p3bench::PolylineWalks& d = p3bench::Walks();
  N_InitGeoLayer();
  size_t bytes = 0;
  auto ours = [&] {
    auto* dev = new TN_MetafileDevice({kEmfW, kEmfH}, {kEmfW * 2540 / 96, kEmfH * 2540 / 96});
    TN_OCanvas c{std::unique_ptr<TN_CanvasDevice>(dev)};
    c.SetCurCRectSize(kEmfW, kEmfH, pf32bit);
    c.SetCoefsAndURects({-4.5f, -4.5f, kEmfW * 10 - 5.5f, kEmfH * 10 - 5.5f}, {0, 0, kEmfW - 1, kEmfH - 1}, 0);
    c.SetPenAttribs(0x0000FF, 0, 1);
    for (size_t i = 0; i < d.User.size(); ++i)
      c.DrawEnvUserDPoly(d.Env[i], d.User[i].data(), int32_t(d.User[i].size()));
    bytes = dev->Finish().size();
  };
  auto cairo = [&] {
    std::string out;
    cairo_surface_t* surf = cairo_svg_surface_create_for_stream(AppendToString, &out, kEmfW, kEmfH);
    cairo_t* cr = cairo_create(surf);
    cairo_set_line_width(cr, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgb(cr, 1, 0, 0);
    for (const std::vector<TPoint>& pts : d.Pix) {
      cairo_move_to(cr, pts[0].X + 0.5, pts[0].Y + 0.5);
      for (size_t k = 1; k < pts.size(); ++k) cairo_line_to(cr, pts[k].X + 0.5, pts[k].Y + 0.5);
      cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surf);
    cairo_surface_destroy(surf);
    benchmark::DoNotOptimize(out.size());
  };
  p3bench::AlternateRatio(st, "cairo", ours, cairo);
  st.counters["bytes"] = double(bytes);
  st.counters["vertices"] = double(d.User.size() * 100);
  N_FreeGeoLayer();
}

}  // namespace

BENCHMARK(BM_EmfVsCairoSvg)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));
