// The EMF export of a root component against cairo's SVG surface in one
// run: a root drawing 10^6 vertices in 10^4 polylines (random walks of 100
// pixels on a 4000 x 3000 picture, a pen of 1 pixel) exported through
// ExecuteRootComp to the clipboard as an enhanced metafile (held in the
// process), against cairo stroking the same polylines onto an SVG surface
// that writes to memory. Counters: ours_ms, cairo_ms, ratio, emf_bytes,
// svg_bytes.
#include <benchmark/benchmark.h>

#include <cairo-svg.h>
#include <cairo.h>

#include <string>
#include <vector>

#include "../../tests/draw/fake_root.h"
#include "../bench_ratio.h"
#include "../smoke_mode.h"
#include "polyline_walks.h"
#include "draw/context.h"
#include "geo/layer_init.h"
#include "platform/clipboard.h"
#include "platform/heap.h"

namespace {

cairo_status_t ToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void BM_EMFExportVsCairoSVG(benchmark::State& st) {
  p3::HeapInit();
  N_InitGeoLayer();
  const std::vector<std::vector<TPoint>>& walks = p3bench::Walks().Pix;
  std::vector<TN_IPArray> pts(walks.size());
  for (size_t i = 0; i < walks.size(); ++i) {
    pts[i].SetLength(int64_t(walks[i].size()));
    for (size_t k = 0; k < walks[i].size(); ++k) pts[i][k] = walks[i][k];
  }
  p3::LocalClipboard clip;
  const p3::TClipboardHooks prevClip = p3::SetClipboardHooks(clip.Hooks());
  size_t emfBytes = 0, svgBytes = 0;
  {
    p3test::FakeComps comps;
    TN_UDBase* root = comps.Add({.Draw = [&](TN_GlobCont& G, const TRect&) {
      TN_OCanvas& C = *G.DstOCanv;
      C.SetPenAttribs(0x0000FF, 0, 1);
      for (TN_IPArray& p : pts) C.DrawPixPolyline(p, int32_t(p.Length()));
    }});
    TN_ExpParams par{};
    par.EPFileName.Assign("clipboard.emf");
    par.EPImage.IFPSizePix[0] = p3bench::kWalkW;
    par.EPImage.IFPSizePix[1] = p3bench::kWalkH;

    auto ours = [&] {
      TN_GlobCont G;
      G.ExecuteRootComp(root, 0, &par, nullptr, {});
      emfBytes = G.GCMetafile.size();
    };
    auto cairo = [&] {
      std::string out;
      cairo_surface_t* surf = cairo_svg_surface_create_for_stream(ToString, &out, p3bench::kWalkW, p3bench::kWalkH);
      cairo_t* cr = cairo_create(surf);
      cairo_set_line_width(cr, 1);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_set_source_rgb(cr, 1, 0, 0);
      for (const std::vector<TPoint>& w : walks) {
        cairo_move_to(cr, w[0].X + 0.5, w[0].Y + 0.5);
        for (size_t k = 1; k < w.size(); ++k) cairo_line_to(cr, w[k].X + 0.5, w[k].Y + 0.5);
        cairo_stroke(cr);
      }
      cairo_destroy(cr);
      cairo_surface_finish(surf);
      cairo_surface_destroy(surf);
      svgBytes = out.size();
    };
    p3bench::AlternateRatio(st, "cairo", ours, cairo);
    N_ClearExpParams(par);
  }
  st.counters["emf_bytes"] = double(emfBytes);
  st.counters["svg_bytes"] = double(svgBytes);
  st.counters["vertices"] = double(walks.size() * 100);
  pts.clear();
  p3::SetClipboardHooks(prevClip);
  N_FreeGeoLayer();
}

}  // namespace

BENCHMARK(BM_EMFExportVsCairoSVG)->Unit(benchmark::kMillisecond)->Iterations(p3bench::Iterations(5));
