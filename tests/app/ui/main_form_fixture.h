// Fixture of the main form's tests: the program ini, the sample's table and
// settings and the file helpers of the atlas-run tests (app/atlas_run_fixture.h);
// the non-blocking message interface with its log, and a shell opener that
// records what it was asked to open.
#pragma once
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/environment.h"
#include "app/hooks.h"
#include "app/startup.h"
#include "app/atlas_run_fixture.h"
#include "app/ui/main_form.h"
#include "atlas/archive_layout.h"
#include "atlas/system_types.h"
#include "base/file_environment.h"
#include "base/info_watch.h"
#include "base/ini_values.h"
#include "base/shell_execute.h"
#include "forms/form_state.h"
#include "forms/ui/file_name_frame.h"
#include "heap_leak_check.h"
#include "hooks_scope.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "spl/context.h"
#include "spl/routine_table.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "tree/startup.h"

namespace kovra {

namespace fs = std::filesystem;

inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "app_ui_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

inline void ProcessDeferredDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Waits until done() holds, at most a minute (the opener is a process of its
// own, which a busy machine may start late); its last answer.
template <class Done>
bool WaitUntil(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline bool WaitForFile(const fs::path& p) {
  return WaitUntil([&p] { return fs::exists(p) && !ReadBytes(p).empty(); });
}

// What the fixture's shell opener was asked to open (one line each).
inline fs::path OpenedFile() { return Root() / "opened.txt"; }

struct KovraTest : KovraProgramTest {
  std::optional<p3test::HooksScope<TK_ScriptFailureHooks>> quietFailures;
  TK_FormKovra* form = nullptr;

  static void SetUpTestSuite() {
    KovraProgramTest::SetUpTestSuite();
    EnsureApp();
    const fs::path opener = Root() / "opener.sh";
    WriteBytes(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + OpenedFile().string() + "'\n");
    fs::permissions(opener, fs::perms::owner_all);
  }
  void StartEnv(const std::string& extra) override {
    fs::remove(OpenedFile());
    quietFailures.emplace(K_SetScriptFailureHooks, TK_ScriptFailureHooks{[](const std::string&) {}});
    KovraProgramTest::StartEnv(extra);
    K_SetShellOpener((Root() / "opener.sh").string());
    N_InitFormFramework();
  }
  void StopEnv(bool save = false) override {
    CloseForm();
    N_FreeFormFramework();
    K_SetShellOpener("");
    KovraProgramTest::StopEnv(save);
    quietFailures.reset();
  }
  void WarmUp() override {
    Open();
    Pick(SampleTable(), SampleSettings(), "");
    form->BtOkClick();
    // The published sample is opened by the shell opener, a process of its
    // own: wait for its line, so that it cannot land in the next test's file
    // after that test cleared it.
    WaitForFile(OpenedFile());
  }

  // The form, made and shown (FormShow makes the working archive).
  TK_FormKovra* Open() {
    form = K_GetFormKovra();
    form->OnMessage = [this](const std::string& t, int32_t type) { sink.emplace_back(type, p3::Cp1251ToUtf8(t)); };
    form->show();
    return form;
  }
  void CloseForm() {
    if (!form) return;
    form->close();
    ProcessDeferredDeletes();
    form = nullptr;
  }

  static void SetName(TN_FileNameFrame* f, const std::string& name) { f->SetFileName(name); }
  void Pick(const std::string& table, const std::string& settings, const std::string& atlas) {
    if (!table.empty()) SetName(form->TabFileFrame, table);
    if (!settings.empty()) SetName(form->IniFileFrame, settings);
    if (!atlas.empty()) SetName(form->ResFileFrame, atlas);
  }
  void Press() { QTest::mouseClick(form->BtOk, Qt::LeftButton); }
  std::string Status() const { return p3::Cp1251ToUtf8(form->StatusText()); }
  int32_t Count(const std::string& utf8) const {
    int32_t n = 0;
    for (auto& m : sink) n += m.second.find(utf8) != std::string::npos;
    return n;
  }
  std::vector<std::string> Opened() const {
    std::vector<std::string> r;
    std::ifstream f(OpenedFile());
    for (std::string l; std::getline(f, l);) r.push_back(l);
    return r;
  }
};

}  // namespace kovra
