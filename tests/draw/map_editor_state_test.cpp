// The map editor's global objects: the numbered debug channel files (run
// header once per channel bit, the time line, file errors) and the run's
// protocol with the info window as a recording view.
#include "draw/map_editor_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_environment.h"
#include "base/hooks.h"
#include "base/show_info.h"
#include "geo/status_texts.h"
#include "hooks_scope.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

struct RecordingView {
  std::vector<std::string> added;
  std::string caption;
  p3::TStringList shown;
  // The info window's part of the show-info table, recording here.
  TN_ShowInfoHooks Hooks() {
    TN_ShowInfoHooks H = N_ShowInfoHooks();
    H.AddLineIfOpen = [this](const std::string& Line) { added.push_back(Line); };
    H.ShowText = [this](const std::string& Caption, const p3::TStringList& Lines) {
      caption = Caption;
      shown.Assign(Lines);
    };
    return H;
  }
};

struct MEStateTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("p3r_mestate_" + std::to_string(getpid()));
  std::string savedEnv;
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    K_AInit0();
    savedEnv = K_FilesEnv->Text();
    K_FilesEnv->Clear();
    K_FilesEnv->Add("DebOutFiles=" + p3::SysPath(dir.string()) + "\\");
    N_ResetDebChannelRunMask();
  }
  void TearDown() override {
    K_FilesEnv->SetText(savedEnv);
    N_ResetDebChannelRunMask();
    fs::remove_all(dir);
  }
  std::string Read(int n) const {
    std::ifstream f(dir / ("Chn" + std::to_string(n) + ".txt"), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
};

// Counts the lines of s that begin with prefix.
int CountPrefix(const std::string& s, const std::string& prefix) {
  int n = 0;
  for (size_t p = 0; (p = s.find(prefix, p)) != std::string::npos; p += prefix.size()) ++n;
  return n;
}

}  // namespace

TEST_F(MEStateTest, DebChannelHeaderOncePerRunBitAndTimeLine) {
  N_WriteToDebChannel(1, "first");
  N_WriteToDebChannel(1, "second");
  N_WriteToDebChannel(1, "");
  const std::string c1 = Read(1);
  EXPECT_EQ(c1.substr(0, 2), "\r\n");
  EXPECT_EQ(CountPrefix(c1, "### New Session: ***  "), 1);
  EXPECT_NE(c1.find("  ***\r\nfirst\r\nsecond\r\n\r\n"), std::string::npos) << c1;
  // channel 33 shares its run bit with channel 1: no header
  N_WriteToDebChannel(33, "x");
  EXPECT_EQ(Read(33), "x\r\n");
  // the time line for "##CURTIME" in any case and with blanks; the file
  // grows (an existing file is appended to)
  N_WriteToDebChannel(2, " ##curTime ");
  const std::string c2 = Read(2);
  EXPECT_EQ(CountPrefix(c2, "### New Session"), 1);
  EXPECT_EQ(c2.find("##"), c2.find("### New"));
  EXPECT_NE(c2.find("\r\n   ***  "), std::string::npos) << c2;
  N_ResetDebChannelRunMask();  // a new run
  N_WriteToDebChannel(2, "again");
  const std::string c2b = Read(2);
  EXPECT_EQ(c2b.substr(0, c2.size()), c2);
  EXPECT_EQ(CountPrefix(c2b, "### New Session"), 2);
  // a folder that does not exist: the file error reaches the caller
  K_FilesEnv->Clear();
  K_FilesEnv->Add("DebOutFiles=" + p3::SysPath((dir / "none").string()) + "\\");
  EXPECT_THROW(N_WriteToDebChannel(4, "x"), p3::Exception);
}

TEST_F(MEStateTest, ProtocolGrowsAndShowsInTheInfoWindow) {
  N_FreeMEGlobals();
  N_AddErrLine("before");  // no globals: nothing
  N_CreateMEGlobals();
  RecordingView view;
  {
    TN_ShowInfoHooks NoView = N_ShowInfoHooks();
    NoView.AddLineIfOpen = nullptr;
    NoView.ShowText = nullptr;
    p3test::HooksScope Scope(N_SetShowInfoHooks, NoView);
    N_AddErrLine("one");  // no window: only the protocol
    N_ShowProtocol("Protocol");
  }
  {
    p3test::HooksScope Scope(N_SetShowInfoHooks, view.Hooks());
    N_AddErrLine("two");
    N_ShowProtocol("Run Protocol");
  }
  const p3::TStringList& p = N_MEGlobObj->Protocol;
  ASSERT_EQ(p.Count(), 4);  // "Application Started at ...", "", one, two
  EXPECT_EQ(p[0].substr(0, 23), "Application Started at ");
  EXPECT_EQ(p[2], "one");
  EXPECT_EQ(p[3], "two");
  EXPECT_EQ(view.added, std::vector<std::string>{"two"});
  EXPECT_EQ(view.caption, "Run Protocol");
  EXPECT_EQ(view.shown.Text(), p.Text());
  N_FreeMEGlobals();
}

TEST_F(MEStateTest, GeometryStateTextsReachTheStateStringWhileItExists) {
  N_FreeMEGlobals();
  N_ShowStateString("lost");  // no state string: nothing, no crash
  N_CreateMEGlobals();
  std::vector<std::string> shown;
  N_StateString->Prefix = "Lines: ";
  N_StateString->OnString = [&](const std::string& t) { shown.push_back(t); };
  N_ShowStateString("12  Segments Removed");
  N_FreeMEGlobals();
  N_ShowStateString("after");  // the handler went with the state string
  EXPECT_EQ(shown, std::vector<std::string>{"Lines: 12  Segments Removed"});
}

namespace {

TEST(MEGlobObjWordForms, LookupInTheDeclensionTable) {
  TN_MEGlobObj G;
  EXPECT_EQ(G.GetWordForm("область", 2), "Not Found");  // no table
  G.DeclTable = std::make_unique<p3::TStringList>();
  G.DeclTable->Add("область=ж,область,области,области,область,областью,области,областям");
  G.DeclTable->Add("край=м,край,края");
  struct Case {
    std::string Word;
    int32_t Form;
    std::string Result;
  };
  const Case Cases[] = {
      {"область", 0, "ж"},          {"область", 2, "области"}, {"область", 5, "областью"},
      {"область", 7, "областям"},   {"область", 8, "Not Found"}, {"область", -1, "Not Found"},
      {"край", 2, "края"},          {"край", 3, "Not Found"},  {"город", 1, "Not Found"},
  };
  for (const Case& C : Cases) EXPECT_EQ(G.GetWordForm(C.Word, C.Form), C.Result) << C.Word << " " << C.Form;
}

}  // namespace
