// The application object of the window benchmarks: one QApplication on the
// offscreen platform unless another is asked for. Header only; benchmark
// files include it as "../qt_app.h".
#pragma once
#include <QApplication>

namespace p3bench {

inline void EnsureQtApp(const char* programName) {
  static int argc = 1;
  static char name[64];
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  qstrncpy(name, programName, sizeof name);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

}  // namespace p3bench
