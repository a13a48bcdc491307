// The fixture of the Word and Excel tests: a folder of its own with the
// "TmpFiles" and "OutFiles" macros, an ini in memory, the map-editor
// globals, a local clipboard, recorded messages, a scripted close-mode
// choice and the recording fake of the document interface.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>

#include "base/file_environment.h"
#include "base/ini_values.h"
#include "draw/hooks.h"
#include "draw/map_editor_state.h"
#include "draw/office_fake.h"
#include "draw/word_export.h"
#include "hooks_scope.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/hooks.h"
#include "platform/ini_file.h"
#include "platform/messages.h"

namespace p3test {

namespace fs = std::filesystem;

// Messages shown, answered from a script (OK when it runs out).
struct RecordingUi {
  std::vector<std::string> Texts;
  std::vector<int> Answers;
  p3::TMessageHooks Hooks() {
    p3::TMessageHooks H;
    H.MessageDlg = [this](std::string_view Text, p3::TMsgDlgType, p3::TMsgDlgButtons, int) {
      Texts.emplace_back(Text);
      if (Answers.empty()) return int(p3::mrOk);
      const int A = Answers.front();
      Answers.erase(Answers.begin());
      return A;
    };
    H.InputQuery = [](std::string_view, std::string_view, std::string&) { return false; };
    H.ShowReport = [](std::string_view, std::string_view) {};
    return H;
  }
};

inline int32_t g_closeMode = 3;
inline int g_asked = 0;

struct WordTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() /
                 ("p3r_word_" + std::to_string(getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string sysDir;
  std::string savedEnv;
  p3::TMemIniFile* prevIni = nullptr;
  p3::TMemIniFile ini;
  p3::LocalClipboard clip;
  std::optional<p3test::HooksScope<p3::TClipboardHooks>> prevClip;
  RecordingUi ui;
  std::optional<p3test::HooksScope<p3::TMessageHooks>> prevUi;
  std::optional<p3test::HooksScope<TN_WordCloseModeHooks>> closeMode;
  OfficeFake fake;

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    sysDir = p3::SysPath(dir.string()) + "\\";
    K_AInit0();
    savedEnv = K_FilesEnv->Text();
    K_FilesEnv->Clear();
    K_FilesEnv->Add("TmpFiles=" + sysDir + "Tmp\\");
    K_FilesEnv->Add("OutFiles=" + sysDir + "Out\\");
    p3::ForceDirectories(sysDir + "Tmp");
    p3::ForceDirectories(sysDir + "Out");
    prevIni = N_CurMemIni;
    N_CurMemIni = &ini;
    N_CreateMEGlobals();
    prevClip.emplace(p3::SetClipboardHooks, clip.Hooks());
    prevUi.emplace(p3::SetMessageHooks, ui.Hooks());
    g_asked = 0;
    closeMode.emplace(N_SetWordCloseModeHooks, TN_WordCloseModeHooks{[](const p3::TStringList&) {
                        ++g_asked;
                        return g_closeMode;
                      }});
    fake.Install();
  }
  void TearDown() override {
    closeMode.reset();
    prevUi.reset();
    prevClip.reset();
    N_FreeMEGlobals();
    N_CurMemIni = prevIni;
    K_FilesEnv->SetText(savedEnv);
    fs::remove_all(dir);
  }
  // A Word already running, visible or hidden, with documents.
  std::shared_ptr<FakeWordApp> Running(bool Visible, std::vector<std::string> Docs = {}) {
    fake.Word = std::make_shared<FakeWordApp>(&fake.Log);
    fake.Word->IsVisible = Visible;
    for (auto& D : Docs) fake.Word->NewDoc(D, "text of " + D);
    return fake.Word;
  }
  void Flags(int32_t WordFlags, int32_t PSMode) {
    ini.WriteInteger("VBAParams", "WordFlags", WordFlags);
    ini.WriteInteger("VBAParams", "WordPSMode", PSMode);
  }
};

}  // namespace p3test
