// Shared test helper of the drawing side's Qt tests: the one QGuiApplication
// of the test process (fonts need it), made on first use on the platform the
// environment names (offscreen under CTest).
#pragma once
#include <QtGui/QGuiApplication>

namespace p3test {

inline void EnsureGuiApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "draw_tests";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);  // lives as long as the process
}

}  // namespace p3test
