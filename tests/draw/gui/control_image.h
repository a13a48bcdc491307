// Shared test helper of the drawing side's control-image tests: compares a
// picture with a committed control image under tests/fixtures (at most a
// share of the pixels may differ by more than a step in a channel); on a
// miss the picture and a difference image go to <build>/artifacts/.
// P3_UPDATE_GOLDEN=1 writes the control anew.
#pragma once
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>

#include <cstdlib>

namespace p3test {

// Fixture is the path under tests/fixtures ("draw/signs.png"), Artifact the
// base name of the pictures left behind on a miss.
inline void ExpectControlImage(const QImage& Img, const QString& Fixture, const QString& Artifact, int Step = 16,
                               double MaxShare = 0.005) {
  const QString control = QString(P3_FIXTURES) + "/" + Fixture;
  if (std::getenv("P3_UPDATE_GOLDEN")) {
    QDir().mkpath(QFileInfo(control).path());
    ASSERT_TRUE(Img.save(control));
  }
  const QImage want = QImage(control).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(want.isNull()) << "missing " << control.toStdString();
  ASSERT_EQ(want.size(), Img.size());
  const QImage got = Img.convertToFormat(QImage::Format_RGB32);
  QImage diff(got.size(), QImage::Format_RGB32);
  diff.fill(Qt::white);
  int64_t bad = 0;
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x) {
      const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) > Step || std::abs(qGreen(a) - qGreen(b)) > Step ||
          std::abs(qBlue(a) - qBlue(b)) > Step) {
        ++bad;
        diff.setPixel(x, y, qRgb(255, 0, 0));
      }
    }
  const double share = double(bad) / (double(got.width()) * got.height());
  if (share > MaxShare) {
    const QString dir = QString(P3_ARTIFACTS_DIR);
    QDir().mkpath(dir);
    Img.save(dir + "/" + Artifact + ".png");
    diff.save(dir + "/" + Artifact + "-diff.png");
  }
  EXPECT_LE(share, MaxShare) << bad << " pixels differ; see " << P3_ARTIFACTS_DIR;
}

}  // namespace p3test
