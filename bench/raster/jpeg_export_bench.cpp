// The export window's JPEG file against libjpeg in one run: a canvas
// rectangle written as a JPEG file at quality 80 and 300 DPI through
// N_ExpWriteRasterFile (the canvas's rows taken, encoded and saved durably
// beside its final name), and libjpeg encoding the same pixels into
// memory in a plain loop. Sizes 400 x 300 and 4000 x 3000; counters ours_ms,
// libjpeg_ms and ratio.
#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>
#include <QtGui/QImage>

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "../bench_ratio.h"
#include "base/picture_files.h"
#include "draw/canvas.h"
#include "draw/gui/canvas_export.h"
#include "draw/gui/raster_device.h"
#include "platform/files.h"
#include "raster/ui/export_window.h"
#include "raster/ui/frame_widget.h"

namespace {

// The benchmark program's one application object (the other benchmarks of
// the program may have made it).
void EnsureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "raster_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

// libjpeg's plain loop over the rows of an RGB32 picture into memory.
size_t LibJpegToMemory(const QImage& img, int quality) {
  jpeg_compress_struct ci;
  jpeg_error_mgr err;
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&ci, &out, &size);
  ci.image_width = JDIMENSION(img.width());
  ci.image_height = JDIMENSION(img.height());
  ci.input_components = 3;
  ci.in_color_space = JCS_RGB;
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, quality, TRUE);
  jpeg_start_compress(&ci, TRUE);
  std::vector<uint8_t> row(size_t(img.width()) * 3);
  while (ci.next_scanline < ci.image_height) {
    const QRgb* p = reinterpret_cast<const QRgb*>(img.constScanLine(int(ci.next_scanline)));
    for (int x = 0; x < img.width(); ++x) {
      row[3 * x] = uint8_t(qRed(p[x]));
      row[3 * x + 1] = uint8_t(qGreen(p[x]));
      row[3 * x + 2] = uint8_t(qBlue(p[x]));
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&ci, &r, 1);
  }
  jpeg_finish_compress(&ci);
  jpeg_destroy_compress(&ci);
  std::free(out);
  return size;
}

void BM_ExportJpegFile(benchmark::State& st) {
  EnsureApp();
  N_UseRasterCanvasDevice();
  const int w = int(st.range(0)), h = int(st.range(1));
  TN_OCanvas C;
  C.SetCurCRectSize(w, h, pf32bit);
  // a picture with edges and gradients, as maps have
  QImage& img = *const_cast<QImage*>(N_CanvasImage(C));
  for (int y = 0; y < h; ++y) {
    QRgb* p = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) p[x] = qRgb((x * 7) & 255, (y * 3) & 255, ((x / 40 + y / 40) & 1) ? 200 : 40);
  }
  char dir[] = "/tmp/p3jpegXXXXXX";
  if (!mkdtemp(dir)) {
    st.SkipWithError("no temporary folder");
    return;
  }
  const std::string file = std::string(dir) + "/export.jpg";
  TN_ImageFilePar par;
  par.IFPJPEGQuality = 80;
  par.IFPResDPI[0] = par.IFPResDPI[1] = 300;
  const TRect r{0, 0, w - 1, h - 1};
  auto ours = [&] { N_ExpWriteRasterFile(C, r, p3::SysPath(file), 3, par); };
  auto peer = [&] { benchmark::DoNotOptimize(LibJpegToMemory(img, 80)); };
  p3bench::AlternateRatioCpu(st, "libjpeg", ours, peer, false);
  std::remove(file.c_str());
  rmdir(dir);
}
BENCHMARK(BM_ExportJpegFile)->Args({400, 300})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

}  // namespace
