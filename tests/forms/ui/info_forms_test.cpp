// Info window and "Watch Info" window: the debug switch, dump channel 0,
// the control texts, buffered lines, the a_info.txt buttons; the watch
// window keeping its last lines, released below the window level, closed
// by hand and opened again at the stored placement.
#include "forms/ui/info_forms.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>


#include "base/hooks.h"
#include "base/show_info.h"
#include "form_helpers.h"
#include "text_patterns.h"

namespace {

struct InfoWindow : FormsTest {
  TempFolder dir;
  TN_DebStream saved;
  int32_t savedRoute = -1;
  std::string savedCur;
  void SetUp() override {
    FormsTest::SetUp();
    saved = N_DebStreams[0];
    savedRoute = N_DumpChannelFiles[0];
    N_DebStreams[0] = TN_DebStream{-1, dir.Path("deb0.txt"), 1, false};
    N_DumpChannelFiles[0] = 0;  // the drawing library routes channel 0 to file 0
    savedCur = p3::GetCurrentDir();
    p3::SetCurrentDir(dir.Path(""));
    N_InstallFormsUi();
  }
  void TearDown() override {
    N_UninstallFormsUi();
    N_FreeInfoForm();
    N_MEDebFlags = 0;
    p3::SetCurrentDir(savedCur);
    N_DebStreams[0] = saved;
    N_DumpChannelFiles[0] = savedRoute;
    FormsTest::TearDown();
  }
  std::string Dump() {
    std::string s;
    p3::TryReadFileBytes(dir.Path("deb0.txt"), s);
    return s;
  }
  static std::vector<std::string> Lines() {
    p3::TStringList l = N_GetInfoForm()->Lines();
    return l.ToVector();
  }
};

TEST_F(InfoWindow, SwitchedOffNothingHappensAtAll) {
  N_ShowInfoStr("hidden");
  p3::TStringList l;
  l.Add("x");
  N_ShowInfoStrings(l);
  EXPECT_EQ(Dump(), "");
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TN_InfoForm*>(w), nullptr);
}

TEST_F(InfoWindow, LinesGoToTheDumpAndTheWindow) {
  N_MEDebFlags = N_mdfShowInfo;
  N_ShowInfoStr("first");
  N_ShowInfoStr("ab");  // two letters are a line, not a control text
  TN_InfoForm* f = N_GetInfoForm();
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->windowTitle(), "N_InfoForm");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"first", "ab"}));
  const std::string dump = Dump();
  EXPECT_NE(dump.find("0 001: first\r\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("0 002: ab\r\n"), std::string::npos) << dump;

  // A list: every line to the dump, then all to the window; "\0S" in a list
  // is a line like any other.
  p3::TStringList l;
  l.Add("L1");
  l.Add(std::string("\0S", 2));
  N_ShowInfoStrings(l);
  EXPECT_EQ(Lines().size(), 4u);
  EXPECT_TRUE(f->isVisible());
  EXPECT_NE(Dump().find("0 003: L1\r\n"), std::string::npos);
}

TEST_F(InfoWindow, ShowControlTextHidesAndShowsWithTheBufferedLines) {
  N_MEDebFlags = N_mdfShowInfo;
  N_ShowInfoStr("one");
  TN_InfoForm* f = N_GetInfoForm();
  N_ShowInfoStr(std::string("\0S", 2));
  EXPECT_FALSE(f->isVisible());
  N_ShowInfoStr("two");
  N_ShowInfoStr("three");
  EXPECT_FALSE(f->isVisible()) << "lines while not showing are buffered";
  EXPECT_EQ(Lines(), (std::vector<std::string>{"one"}));
  EXPECT_EQ(f->HiddenLines.Count(), 2);
  N_ShowInfoStr(std::string("\0S", 2));
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(Lines(), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(f->HiddenLines.Count(), 0);
  // The focus toggle is a control text too; closing hides the window.
  N_ShowInfoStr(std::string("\0F", 2));
  EXPECT_TRUE(f->RestoreFocus);
  EXPECT_EQ(Lines().size(), 3u);
  f->close();
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(N_GetInfoForm(), f);
  EXPECT_NE(Dump().find(std::string("\0S", 2)), std::string::npos) << "control texts reach the dump as written";
}

TEST_F(InfoWindow, InfoFileButtons) {
  N_MEDebFlags = N_mdfShowInfo;
  TN_InfoForm* f = N_GetInfoForm();
  f->ToolButton5->trigger();  // no a_info.txt: the lines stay (a beep)
  N_ShowInfoStr("alpha");
  N_ShowInfoStr("beta");
  f->ToolButton5->trigger();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"alpha", "beta"}));
  f->ToolButton4->trigger();
  f->ToolButton4->trigger();
  const std::string text = p3::ReadFileBytes(dir.Path("a_info.txt"));
  const p3test::TextPattern twoBlocks(
      R"((InfoForm\.Memo from  \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\r\nalpha\r\nbeta\r\n\r\n){2})");
  EXPECT_TRUE(twoBlocks.MatchesWhole(text)) << text;
  f->tbClearLines->trigger();
  EXPECT_TRUE(Lines().empty());
  f->ToolButton5->trigger();
  EXPECT_EQ(Lines().size(), 8u);
  f->ToolButton2->trigger();
  EXPECT_FALSE(p3::FileExists(dir.Path("a_info.txt")));
  f->tbWrap->trigger();
  EXPECT_EQ(f->Memo->lineWrapMode(), QPlainTextEdit::NoWrap);
}

// The installed text view: a line reaches the window only while it is
// shown; a whole text replaces the memo under its caption and shows it.
TEST_F(InfoWindow, TextViewAddsWhileShownAndShowsWholeTexts) {
  const TN_ShowInfoHooks v = N_ShowInfoHooks();
  ASSERT_TRUE(v.AddLineIfOpen && v.ShowText);
  v.AddLineIfOpen("lost");  // no window yet: nothing made
  EXPECT_EQ(N_OpenInfoForm(), nullptr);
  p3::TStringList l;
  l.Add("a");
  l.Add("b");
  v.ShowText("Protocol", l);
  TN_InfoForm* f = N_OpenInfoForm();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->windowTitle(), "Protocol");
  v.AddLineIfOpen("c");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b", "c"}));
  f->hide();
  v.AddLineIfOpen("d");
  EXPECT_EQ(Lines().size(), 3u);
  v.ShowText("Again", p3::TStringList());
  EXPECT_TRUE(Lines().empty());
  N_UninstallFormsUi();
  EXPECT_FALSE(N_ShowInfoHooks().AddLineIfOpen || N_ShowInfoHooks().ShowText);
  N_InstallFormsUi();
}

struct WatchWindow : FormsTest {
  void SetUp() override {
    FormsTest::SetUp();
    N_InstallFormsUi();
  }
  void TearDown() override {
    N_UninstallFormsUi();
    N_FreeInfoForm();
    FormsTest::TearDown();
  }
  static TK_FormInfoWatch* Window(TK_InfoWatch& w) { return dynamic_cast<TK_FormInfoWatch*>(w.Window); }
};

TEST_F(WatchWindow, KeepsTheLastWindowLines) {
  TK_InfoWatch w(200, "", nullptr);
  for (int i = 1; i <= 250; ++i) w.AddInfoLine("line " + std::to_string(i));
  TK_FormInfoWatch* f = Window(w);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->windowTitle(), "Watch Info");
  const std::vector<std::string> lines = f->Lines().ToVector();
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(lines.front(), "0051 line 51");
  EXPECT_EQ(lines.back(), "0250 line 250");
}

TEST_F(WatchWindow, ReleasedBelowTheLevelAndReopenedAfterAClose) {
  TK_InfoWatch w(10, "", nullptr);
  w.WindowLevel = 1;
  TK_InfoWatch::SetWindowPos(&w, TRect{40, 50, 320, 210});
  w.AddInfoLine("shown", 1);
  QPointer<TK_FormInfoWatch> first = Window(w);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first->geometry(), QRect(40, 50, 320, 210));
  w.AddInfoLine("below", 0);  // releases the window
  EXPECT_EQ(w.Window, nullptr);
  ProcessDeferredDeletes();
  EXPECT_TRUE(first.isNull());

  w.AddInfoLine("again", 1);
  QPointer<TK_FormInfoWatch> second = Window(w);
  ASSERT_FALSE(second.isNull());
  EXPECT_EQ(second->Lines().ToVector(), (std::vector<std::string>{"0003 again"}));
  second->close();  // by hand
  EXPECT_EQ(w.Window, nullptr);
  ProcessDeferredDeletes();
  EXPECT_TRUE(second.isNull());
  w.AddInfoLine("next", 1);
  TK_FormInfoWatch* third = Window(w);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->geometry(), QRect(40, 50, 320, 210)) << "at the stored placement";
  EXPECT_EQ(third->Lines().ToVector(), (std::vector<std::string>{"0004 next"}));
}

}  // namespace
