// A pie slice with its side band and a rounded rectangle, built as shape
// coordinates, replayed into a path, turned into a QPainterPath and filled
// on a QImage: compared with the committed control image (at most 0.3 % of
// the pixels may differ by more than 24 in a channel); the picture is left
// in the build's artifacts/. P3_UPDATE_GOLDEN=1 writes the control anew.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdlib>

#include "geo/gui/path_replay.h"
#include "geo/layer_init.h"
#include "geo/shape_coords.h"

namespace {

QImage Draw() {
  N_InitGeoLayer();
  TN_ShapeCoords S;
  const TFRect pie{20, 20, 180, 100};
  S.AddArcPieChord(pie, 0, 200, 120);
  S.SCNewFigure = 1;
  S.AddPieSide(pie, 200, 120, 20);
  S.AddRoundRect({200, 30, 290, 110}, {30, 20});
  p3::PathRecorder dc;
  S.CreateGDIPath(dc, {10, 5});
  const QPainterPath path = N_PathToQPainterPath(dc);
  QImage img(320, 160, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(70, 130, 180));
  p.drawPath(path);
  return img;
}

TEST(GeoPathReplay, ShapesMatchTheControlImage) {
  const QImage img = Draw();
  QDir().mkpath(P3_ARTIFACTS_DIR);
  img.save(QString(P3_ARTIFACTS_DIR) + "/geo_shape_paths.png");
  const QString control = QString(P3_FIXTURES) + "/geo/shape_paths.png";
  if (std::getenv("P3_UPDATE_GOLDEN")) {
    ASSERT_TRUE(img.save(control));
  }
  QImage want(control);
  ASSERT_FALSE(want.isNull()) << "missing control image";
  want = want.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(want.size(), img.size());
  int differ = 0, filled = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb a = img.pixel(x, y), b = want.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24 || std::abs(qBlue(a) - qBlue(b)) > 24)
        ++differ;
      filled += a != qRgb(255, 255, 255);
    }
  EXPECT_LE(differ, img.width() * img.height() * 3 / 1000);
  EXPECT_GT(filled, 12000);  // the figures are there at all
  // The band lies below the slice: the pixel under the pie's lowest point is filled.
  EXPECT_NE(img.pixel(110, 5 + 100 + 10), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(110, 5 + 100 + 25), qRgb(255, 255, 255));
  // The rounded rectangle's corner is cut: its bounding corner stays white.
  EXPECT_EQ(img.pixel(211, 36), qRgb(255, 255, 255));
  EXPECT_NE(img.pixel(250, 70), qRgb(255, 255, 255));
}

}  // namespace
