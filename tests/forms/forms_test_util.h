// Shared helpers of the forms tests: the application object, the program
// ini in memory, deferred deletes, scripted actions on modal windows.
#pragma once
#include <QApplication>
#include <QTimer>

#include <functional>

#include "../heap_leak_check.h"
#include "base/k_filesenv.h"
#include "base/n_memini.h"
#include "forms/n_forminit.h"
#include "platform/inifile.h"

inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "forms_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// Windows closed with free-on-close are deleted here.
inline void ProcessDeferredDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs f as soon as the event loop of a modal window runs.
inline void WhenModal(std::function<void()> f) { QTimer::singleShot(0, std::move(f)); }

// A test with the application, an empty program ini and the framework's
// process-wide lists.
struct FormsTest : HeapLeakCheck {
  p3::TMemIniFile ini;
  void SetUp() override {
    HeapLeakCheck::SetUp();
    EnsureApp();
    K_AInit0();
    N_CurMemIni = &ini;
    N_InitFormFramework();
  }
  void TearDown() override {
    ProcessDeferredDeletes();
    N_FreeFormFramework();
    N_CurMemIni = nullptr;
    HeapLeakCheck::TearDown();
  }
};
