// Shared helpers of the forms tests: the application object, the program
// ini in memory, deferred deletes, scripted actions on modal windows.
#pragma once
#include <QApplication>
#include <QTimer>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "heap_leak_check.h"
#include "base/file_environment.h"
#include "base/ini_values.h"
#include "forms/form_state.h"
#include "hooks_scope.h"
#include "platform/files.h"
#include "platform/hooks.h"
#include "platform/ini_file.h"
#include "platform/messages.h"
#include "tree/startup.h"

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

// A fresh folder per test, named by the test.
struct TempFolder {
  std::filesystem::path root;
  TempFolder() {
    root = std::filesystem::temp_directory_path() /
           ("p3_forms_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
  }
  ~TempFolder() { std::filesystem::remove_all(root); }
  std::string Path(const std::string& name) const { return p3::SysPath((root / name).string()); }
};

// The batch message interface with scripted answers and its log.
struct ScriptedMessages {
  p3::BatchMessageUi ui;
  p3test::HooksScope<p3::TMessageHooks> scope{p3::SetMessageHooks, ui.Hooks()};
  std::vector<std::string> log;
  p3test::HooksScope<p3::TMessageLogHooks> logScope{
      p3::SetMessageLogHooks, p3::TMessageLogHooks{[this](const std::string& l) { log.push_back(l); }}};
};

// A test with the application, an empty program ini and the framework's
// process-wide lists.
struct FormsTest : HeapLeakCheck {
  p3::TMemIniFile ini;
  void SetUp() override {
    p3::HeapInit();
    K_AInit0();  // process-wide, made once
    K_AUDTreeInit();
    HeapLeakCheck::SetUp();
    EnsureApp();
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
