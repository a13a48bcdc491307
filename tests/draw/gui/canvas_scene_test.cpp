// The control image of the canvas: a fixed scene (lines of every kind,
// rectangles, a star, straight and turned Cyrillic text in the bundled font,
// a pie, a ring sector, a stretched DIB) on a 400 x 300 pf24 canvas against
// tests/fixtures/draw/canvas-scene.png. At most 0.5 % of the pixels may
// differ by more than 16 in a channel; otherwise the picture and a
// difference image go to <build>/artifacts/. P3_UPDATE_GOLDEN=1 writes the
// control anew.
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include "draw/canvas_scene.h"
#include "draw/canvas.h"
#include "draw/gui/control_image.h"
#include "draw/gui/dib_object.h"
#include "draw/gui/gui_app.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"
#include "geo/layer_init.h"
#include "hooks_scope.h"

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
  p3test::HooksScope device(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
  N_UseRasterCanvasDevice();  // "Arial" is the bundled face
  const QImage img = DrawScene();
  N_FreeGeoLayer();
  p3test::ExpectControlImage(img, "draw/canvas-scene.png", "canvas-scene");
}

}  // namespace
