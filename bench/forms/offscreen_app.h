// The application object of the forms benchmarks: one QApplication, on the
// offscreen platform unless QT_QPA_PLATFORM names another. Header only;
// the forms benchmark files include it as "offscreen_app.h".
#pragma once
#include <QApplication>

namespace p3bench {

inline void EnsureOffscreenApp() {
  static int argc = 1;
  static char name[] = "forms_bench";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

}  // namespace p3bench
