// The window tests' pictures: windows grabbed one by one (QWidget::grab,
// since the xvfb tests share one display) and laid side by side on white,
// top-aligned, saved under <build>/artifacts/. Header only; used by the
// editor windows' xvfb tests.
#pragma once
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace p3test {

inline QImage SideBySide(const std::vector<QPixmap>& shots) {
  int width = 0, height = 0;
  for (const QPixmap& s : shots) {
    width += s.width();
    height = std::max(height, s.height());
  }
  QImage all(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  all.fill(Qt::white);
  QPainter p(&all);
  int x = 0;
  for (const QPixmap& s : shots) {
    p.drawPixmap(x, 0, s);
    x += s.width();
  }
  return all;
}

// Grabs the windows and saves them side by side as <artifacts>/<name>;
// false when the file cannot be written.
inline bool SaveWindowsSideBySide(const std::vector<QWidget*>& windows, const QString& artifactsDir,
                                  const QString& name) {
  std::vector<QPixmap> shots;
  for (QWidget* w : windows) shots.push_back(w->grab());
  QDir().mkpath(artifactsDir);
  return SideBySide(shots).save(artifactsDir + "/" + name);
}

}  // namespace p3test
