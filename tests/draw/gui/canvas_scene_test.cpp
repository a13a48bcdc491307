// The control image of the canvas: a fixed scene (lines of every kind,
// rectangles, a star, straight and turned Cyrillic text in the bundled font,
// a pie, a ring sector, a stretched DIB) on a 400 x 300 pf24 canvas against
// tests/fixtures/draw/canvas-scene.png. At most 0.5 % of the pixels may
// differ by more than 16 in a channel; otherwise the picture and a
// difference image go to <build>/artifacts/. P3_UPDATE_GOLDEN=1 writes the
// control anew.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QImage>

#include <cstdlib>

#include "draw/canvas_scene.h"
#include "draw/canvas.h"
#include "draw/gui/dib_object.h"
#include "draw/gui/gui_app.h"
#include "draw/gui/raster_device.h"
#include "geo/layer_init.h"

namespace {

QImage DrawScene() {
  TN_RasterDevice* dev = new TN_RasterDevice;
  TN_OCanvas c{std::unique_ptr<TN_CanvasDevice>(dev)};
  TN_DIBObj d;
  d.PrepEmptyDIB(4, 3, 0xFFFFFF, pf24bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      if ((x + y) % 2) d.Image.setPixel(x, y, qRgb(200, 40, 40));
  p3test::DrawCanvasScene(c, pf24bit, d);
  return dev->Image().copy();
}

TEST(CanvasScene, MatchesTheControlImage) {
  p3test::EnsureGuiApp();
  N_InitGeoLayer();
  N_UseRasterCanvasDevice();  // "Arial" is the bundled face
  const QImage img = DrawScene();
  N_SetCanvasDeviceFactory(nullptr);
  N_FreeGeoLayer();
  const QString control = QString(P3_FIXTURES) + "/draw/canvas-scene.png";
  if (std::getenv("P3_UPDATE_GOLDEN")) {
    QDir().mkpath(QString(P3_FIXTURES) + "/draw");
    ASSERT_TRUE(img.save(control));
  }
  const QImage want = QImage(control).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(want.isNull()) << "missing " << control.toStdString();
  ASSERT_EQ(want.size(), img.size());
  const QImage got = img.convertToFormat(QImage::Format_RGB32);
  QImage diff(got.size(), QImage::Format_RGB32);
  diff.fill(Qt::white);
  int64_t bad = 0;
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x) {
      const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) > 16 || std::abs(qGreen(a) - qGreen(b)) > 16 ||
          std::abs(qBlue(a) - qBlue(b)) > 16) {
        ++bad;
        diff.setPixel(x, y, qRgb(255, 0, 0));
      }
    }
  const double share = double(bad) / (double(got.width()) * got.height());
  if (share > 0.005) {
    const QString dir = QString(P3_ARTIFACTS_DIR);
    QDir().mkpath(dir);
    img.save(dir + "/canvas-scene.png");
    diff.save(dir + "/canvas-scene-diff.png");
  }
  EXPECT_LE(share, 0.005) << bad << " pixels differ; see " << P3_ARTIFACTS_DIR;
}

}  // namespace
