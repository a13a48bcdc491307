// The raster frame's copy of its visible part to the screen against memcpy
// of the same rows, in one run: ShowBufOnScreen of the frame widget (scale
// 1, the buffer 1.5 times the view, the paint box's backing picture as the
// screen) and a plain row memcpy between two pictures of the same size.
// Sizes 640 x 360 to 3840 x 2160; counters ours_ms, memcpy_ms and ratio.
#include <benchmark/benchmark.h>

#include <QtCore/QByteArray>
#include <QtWidgets/QApplication>

#include <cstring>

#include "../bench_ratio.h"
#include "draw/canvas.h"
#include "draw/gui/raster_device.h"
#include "raster/ui/frame_widget.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "raster_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return a;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

void BM_ShowBufOnScreen(benchmark::State& st) {
  App();
  N_UseRasterCanvasDevice();
  const int w = int(st.range(0)), h = int(st.range(1));
  TN_Rast1FrameWidget fw;
  fw.resize(w, h);
  TN_Rast1Frame& F = fw.RFrame;
  F.OCanv->SetCurCRectSize(w * 3 / 2, h * 3 / 2, pf32bit);
  F.OCanv->ClearSelf(0x336699);
  F.SrcPRect = {w / 4, h / 4, w / 4 + w - 1, h / 4 + h - 1};
  F.DstPRect = {0, 0, w - 1, h - 1};
  fw.PaintBox->resize(w, h);
  F.ShowBufOnScreen();  // sizes the backing picture
  if (fw.PaintBox->width() != w || fw.PaintBox->height() != h) {
    st.SkipWithError("the paint box is not the size of the view");
    return;
  }
  const QImage& buf = *N_CanvasImage(*F.OCanv);
  QImage dst(w, h, QImage::Format_RGB32);
  auto ours = [&] { F.ShowBufOnScreen(); };
  auto peer = [&] {
    const size_t bytes = size_t(w) * 4;
    for (int y = 0; y < h; ++y) std::memcpy(dst.scanLine(y), buf.constScanLine(h / 4 + y) + size_t(w / 4) * 4, bytes);
    benchmark::DoNotOptimize(dst.constBits());
  };
  p3bench::AlternateRatioCpu(st, "memcpy", ours, peer, false);
  if (fw.PaintBox->Screen.pixel(w / 2, h / 2) != buf.pixel(w / 2 + w / 4, h / 2 + h / 4))
    st.SkipWithError("wrong copy");
}
BENCHMARK(BM_ShowBufOnScreen)->Args({640, 360})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

}  // namespace
