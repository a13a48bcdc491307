// The placeholder main window.
#include "app/ui/k_appwindow.h"

#include <QApplication>
#include <QMainWindow>

int K_RunMainWindow(int& argc, char** argv) {
  // Declared before the window so that it outlives it: Qt widgets need a live application.
  QApplication app(argc, argv);
  QApplication::setApplicationName("P3R");
  QMainWindow window;
  window.setWindowTitle("P3R");
  window.resize(640, 480);
  window.show();
  // Qt's default quit-on-last-window-closed ends this loop.
  return QApplication::exec();
}
