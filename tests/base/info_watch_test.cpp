// The info watch (numbered lines, dump file header, truncate versus append,
// levels per output, the window kept to its line count, status bar, console),
// the debug dump channels and files, the protocol channels (indent, prefix,
// numbering, buffering, write-through, append, flush of all channels) and the
// message log feeding the info watch. File contents are compared as golden
// texts with the date-time of header lines replaced by <DT>.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/file_environment.h"
#include "base/hooks.h"
#include "base/info_watch.h"
#include "hooks_scope.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/hooks.h"
#include "platform/messages.h"
#include "text_patterns.h"

namespace fs = std::filesystem;
using namespace p3;

namespace {
struct TempDirTest : ::testing::Test {
  fs::path root;
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("p3_infowatch_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  std::string Path(const std::string& name) const { return SysPath((root / name).string()); }
  std::string Read(const std::string& name) const { return ReadFileBytes(Path(name)); }
  void Write(const std::string& name, const std::string& bytes) const { WriteFileAtomic(Path(name), bytes); }
};

// Replaces "dd.mm.yyyy hh:nn:ss" by <DT>.
std::string Undate(const std::string& s) {
  static const p3test::TextPattern dt(R"(\d\d\.\d\d\.\d\d\d\d \d\d:\d\d:\d\d)");
  return dt.ReplaceAll(s, "<DT>");
}

struct FakeStatusBar : TN_StatusBarIntf {
  std::vector<std::string> texts;
  void SetSimpleText(const std::string& t) override { texts.push_back(t); }
};

struct FakeWatchWindow : TK_IWWindowIntf {
  std::vector<std::string> lines;
  int32_t l = 0, t = 0, w = 0, h = 0;
  int shows = 0;
  bool* released;
  explicit FakeWatchWindow(bool* r) : released(r) {}
  void SetPlacement(int32_t L, int32_t T, int32_t W, int32_t H) override { l = L; t = T; w = W; h = H; }
  void GetPlacement(int32_t& L, int32_t& T, int32_t& W, int32_t& H) const override { L = l; T = t; W = w; H = h; }
  void ShowWindow() override { ++shows; }
  void AppendLine(const std::string& s) override { lines.push_back(s); }
  void DeleteFirstLine() override { lines.erase(lines.begin()); }
  void Release() override { *released = true; }
};

// Keeps every window the factory made, so that tests can look at them.
struct WindowFactoryScope {
  std::vector<std::unique_ptr<FakeWatchWindow>> made;
  std::vector<std::unique_ptr<bool>> releasedFlags;
  p3test::HooksScope<TK_IWWindowHooks> scope{K_SetIWWindowHooks, TK_IWWindowHooks{[this](TK_InfoWatch&) {
                                               releasedFlags.push_back(std::make_unique<bool>(false));
                                               made.push_back(std::make_unique<FakeWatchWindow>(releasedFlags.back().get()));
                                               return made.back().get();
                                             }}};
};
}  // namespace

// ---- Info watch ----

using InfoWatch = TempDirTest;

TEST(InfoWatchLines, LineBuiltFromFlags) {
  struct Case { TK_IWFlagSet flags; const char* text; const char* pattern; } cases[] = {
      {0, "abc", "0007 abc"},
      {K_iwfNoLineNumbers, "abc", "abc"},
      {K_iwfTimeOfDay, "abc", R"(0007 \d\d:\d\d:\d\d abc)"},
      {K_iwfNoLineNumbers | K_iwfTimeOfDay, "abc", R"(\d\d:\d\d:\d\d abc)"},
      {0, "", ""},
      {K_iwfTimeOfDay, "", ""},  // an empty text gives an empty line
      {K_iwfAppendToFile, "x y", "0007 x y"},
  };
  for (const Case& c : cases) {
    TK_InfoWatch w(0, "", nullptr);
    w.Flags = c.flags;
    w.LineCounter = 7;
    EXPECT_TRUE(p3test::MatchesWhole(w.BuildLine(c.text), c.pattern)) << w.BuildLine(c.text);
  }
  TK_InfoWatch w(0, "", nullptr);
  w.LineCounter = 12345;
  EXPECT_EQ(w.BuildLine("t"), "12345 t");
}

TEST_F(InfoWatch, DumpFileTruncatedAtFirstWriteThenAppended) {
  Write("dump.txt", "old line\r\n");
  {
    TK_InfoWatch w(0, Path("dump.txt"), nullptr);
    w.AddInfoLine("first");
    w.AddInfoLine("");
    w.AddInfoLine("third", 5);
    EXPECT_EQ(w.LineCounter, 3);
    EXPECT_EQ(w.FileLines, 3);
  }
  const std::string once = "\r\n***** Dump start <DT>\r\n0001 first\r\n\r\n0003 third\r\n";
  EXPECT_EQ(Undate(Read("dump.txt")), once);
  // A second watch without the append flag starts the file anew.
  {
    TK_InfoWatch w(0, Path("dump.txt"), nullptr);
    w.AddInfoLine("again");
  }
  EXPECT_EQ(Undate(Read("dump.txt")), "\r\n***** Dump start <DT>\r\n0001 again\r\n");
}

// One text at one level comes out at most K_IWMaxRepeatedLines times in a
// row; one line then says how many were left out, when another text comes
// or the watch ends. The same text at another level is another line.
TEST_F(InfoWatch, RepeatedLineIsWrittenBoundedTimesThenCounted) {
  {
    TK_InfoWatch w(0, Path("dump.txt"), nullptr);
    w.Flags = K_iwfNoLineNumbers;
    for (int i = 0; i < 1000; ++i) w.AddInfoLine("same");
    w.AddInfoLine("same", 1);
    for (int i = 0; i < 31; ++i) w.AddInfoLine("other");
    EXPECT_EQ(w.FileLines, K_IWMaxRepeatedLines + 1 + 1 + K_IWMaxRepeatedLines);
  }
  std::vector<std::string> lines;
  std::string text = Undate(Read("dump.txt"));
  for (size_t b = 0, e; (e = text.find("\r\n", b)) != std::string::npos; b = e + 2)
    lines.push_back(text.substr(b, e - b));
  std::vector<std::string> want = {"", "***** Dump start <DT>"};
  for (int i = 0; i < K_IWMaxRepeatedLines; ++i) want.push_back("same");
  want.push_back(p3::Format("... the line above came %d more times (left out)", 1000 - K_IWMaxRepeatedLines));
  want.push_back("same");  // at level 1
  for (int i = 0; i < K_IWMaxRepeatedLines; ++i) want.push_back("other");
  want.push_back(p3::Format("... the line above came %d more times (left out)", 31 - K_IWMaxRepeatedLines));
  EXPECT_EQ(lines, want);
}

TEST_F(InfoWatch, AppendFlagKeepsOldContentsAndDateFormatApplies) {
  Write("dump.txt", "old line\r\n");
  TK_InfoWatch w(0, Path("dump.txt"), nullptr);
  w.Flags = K_iwfAppendToFile | K_iwfNoLineNumbers;
  w.DateFormat = "yyyy";
  w.AddInfoLine("a");
  w.AddInfoLine("b");
  EXPECT_TRUE(p3test::MatchesWhole(Read("dump.txt"),
                                   "old line\r\n\r\n\\*\\*\\*\\*\\* Dump start \\d{4}\r\na\r\nb\r\n"))
      << Read("dump.txt");
  // The header goes to a file that does not exist yet as well.
  TK_InfoWatch w2(0, Path("new.txt"), nullptr);
  w2.Flags = K_iwfAppendToFile;
  w2.AddInfoLine("n");
  EXPECT_EQ(Undate(Read("new.txt")), "\r\n***** Dump start <DT>\r\n0001 n\r\n");
}

TEST_F(InfoWatch, LevelsSelectOutputs) {
  FakeStatusBar bar;
  std::vector<std::string> console;
  p3test::HooksScope prev(K_SetIWConsoleHooks, TK_IWConsoleHooks{[&](const std::string& s) { console.push_back(s); }});
  TK_InfoWatch w(0, Path("d.txt"), &bar);
  w.FileLevel = 2;
  w.StatusBarLevel = 1;
  w.Console = true;
  w.ConsoleLevel = 3;
  w.Flags = K_iwfNoLineNumbers;
  for (int level = 0; level <= 3; ++level) w.AddInfoLine("L" + std::to_string(level), level);
  // Message types 0, 1, 2 map to their levels; other types count as 0.
  w.TypeLevels[0] = 0;
  w.TypeLevels[1] = 2;
  w.TypeLevels[2] = 3;
  w.AddTypedLine("T1", 1);
  w.AddTypedLine("T2", 2);
  w.AddTypedLine("T7", 7);
  TK_InfoWatch::AddInfoLine(nullptr, "nobody");  // a missing watch does nothing
  TK_InfoWatch::AddTypedLine(nullptr, "nobody", 2);

  EXPECT_EQ(Undate(Read("d.txt")), "\r\n***** Dump start <DT>\r\nL2\r\nL3\r\nT1\r\nT2\r\n");
  EXPECT_EQ(bar.texts, (std::vector<std::string>{"L1", "L2", "L3", "T1", "T2"}));
  EXPECT_EQ(console, (std::vector<std::string>{"L3", "T2"}));
  EXPECT_EQ(w.LineCounter, 7);
}

TEST_F(InfoWatch, FileErrorStopsTheFileOnly) {
  FakeStatusBar bar;
  TK_InfoWatch w(0, Path("missing_folder\\d.txt"), &bar);
  w.AddInfoLine("one");
  EXPECT_EQ(w.DumpFileName, "");
  w.AddInfoLine("two");
  EXPECT_EQ(bar.texts, (std::vector<std::string>{"0001 one", "0002 two"}));
  EXPECT_FALSE(fs::exists(root / "missing_folder"));
}

// The dump file is opened and closed for every line: whatever the user did
// to the file between two lines, the next line goes to the file that has the
// name then (appended to a replacement, starting a file that was moved away
// or deleted, found without regard to case as the first opening finds it,
// through a link), and a name that cannot take a line (a folder, a read-only
// file, a pipe) stops the file without blocking or losing the other outputs.
TEST_F(InfoWatch, EachLineGoesToTheFileTheNameHasThen) {
  struct Case {
    const char* what;
    std::function<void(const TempDirTest&)> between;
    const char* want;        // dump.txt afterwards, "" when it is no file
    const char* elsewhere;   // another file afterwards: "name=contents"
    bool stopped;
  };
  const std::string first = "\r\n***** Dump start <DT>\r\n0001 one\r\n";
  const std::vector<Case> cases = {
      {"nothing", [](const TempDirTest&) {}, "\r\n***** Dump start <DT>\r\n0001 one\r\n0002 two\r\n", "", false},
      {"replaced", [](const TempDirTest& t) { t.Write("dump.txt", "user\r\n"); }, "user\r\n0002 two\r\n", "", false},
      {"emptied", [](const TempDirTest& t) { fs::resize_file(t.root / "dump.txt", 0); }, "0002 two\r\n", "", false},
      {"deleted", [](const TempDirTest& t) { fs::remove(t.root / "dump.txt"); }, "0002 two\r\n", "", false},
      {"moved away",
       [](const TempDirTest& t) { fs::rename(t.root / "dump.txt", t.root / "kept.txt"); },
       "0002 two\r\n", "kept.txt=\r\n***** Dump start <DT>\r\n0001 one\r\n", false},
      {"other case",
       [](const TempDirTest& t) { fs::rename(t.root / "dump.txt", t.root / "DUMP.TXT"); },
       "", "DUMP.TXT=\r\n***** Dump start <DT>\r\n0001 one\r\n0002 two\r\n", false},
      {"link",
       [](const TempDirTest& t) {
         t.Write("target.txt", "t\r\n");
         fs::remove(t.root / "dump.txt");
         fs::create_symlink(t.root / "target.txt", t.root / "dump.txt");
       },
       "t\r\n0002 two\r\n", "target.txt=t\r\n0002 two\r\n", false},
      {"folder",
       [](const TempDirTest& t) {
         fs::remove(t.root / "dump.txt");
         fs::create_directory(t.root / "dump.txt");
       },
       "", "", true},
      {"read-only",
       [](const TempDirTest& t) { fs::permissions(t.root / "dump.txt", fs::perms::owner_read); },
       "\r\n***** Dump start <DT>\r\n0001 one\r\n", "", true},
      {"pipe",
       [](const TempDirTest& t) {
         fs::remove(t.root / "dump.txt");
         ASSERT_EQ(::mkfifo((t.root / "dump.txt").c_str(), 0600), 0);
       },
       "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    fs::create_directories(root);
    FakeStatusBar bar;
    TK_InfoWatch w(0, Path("dump.txt"), &bar);
    w.AddInfoLine("one");
    ASSERT_EQ(Undate(Read("dump.txt")), first);
    c.between(*this);
    w.AddInfoLine("two");
    EXPECT_EQ(w.DumpFileName.empty(), c.stopped);
    EXPECT_EQ(bar.texts, (std::vector<std::string>{"0001 one", "0002 two"}));
    const fs::path dump = root / "dump.txt";
    if (*c.want)
      EXPECT_EQ(Undate(Read("dump.txt")), c.want);
    else
      EXPECT_FALSE(fs::exists(dump) && fs::is_regular_file(dump));
    if (const std::string e = c.elsewhere; !e.empty()) {
      EXPECT_EQ(Undate(Read(e.substr(0, e.find('=')))), e.substr(e.find('=') + 1));
    }
  }
}

TEST(InfoWatchWindow, KeepsTheLastLinesAndClosesBelowItsLevel) {
  WindowFactoryScope f;
  TK_InfoWatch w(3, "", nullptr);
  w.WindowLevel = 1;
  TK_InfoWatch::SetWindowPos(&w, TRect{10, 20, 300, 0});
  for (int i = 1; i <= 5; ++i) w.AddInfoLine("line" + std::to_string(i), 1);
  ASSERT_EQ(f.made.size(), 1u);
  FakeWatchWindow& first = *f.made[0];
  EXPECT_EQ(first.lines, (std::vector<std::string>{"0003 line3", "0004 line4", "0005 line5"}));
  EXPECT_EQ(first.shows, 1);
  EXPECT_EQ(first.l, 10);
  EXPECT_EQ(first.w, 300);
  TRect r;
  TK_InfoWatch::GetWindowPos(&w, r);
  EXPECT_EQ(r, (TRect{10, 20, 300, 0}));

  // A line below the window level lets the window go; the next one opens a new.
  w.AddInfoLine("low", 0);
  EXPECT_TRUE(*f.releasedFlags[0]);
  EXPECT_EQ(w.Window, nullptr);
  TK_InfoWatch::GetWindowPos(&w, r);
  EXPECT_EQ(r, TRect{});
  w.AddInfoLine("up", 1);
  ASSERT_EQ(f.made.size(), 2u);
  EXPECT_EQ(f.made[1]->lines, (std::vector<std::string>{"0007 up"}));

  // Placement set while open applies at once; closing by the user forgets it.
  TK_InfoWatch::SetWindowPos(&w, TRect{1, 2, 3, 4});
  EXPECT_EQ(f.made[1]->h, 4);
  w.WindowClosed();
  EXPECT_EQ(w.Window, nullptr);
  EXPECT_FALSE(*f.releasedFlags[1]);
  w.AddInfoLine("again", 1);
  EXPECT_EQ(f.made.size(), 3u);
  TK_InfoWatch::SetWindowPos(nullptr, r);  // nothing for a missing watch
}

TEST(InfoWatchWindow, WindowLinesOfTwoHundred) {
  WindowFactoryScope f;
  TK_InfoWatch w(200, "", nullptr);
  for (int i = 1; i <= 450; ++i) w.AddInfoLine("x" + std::to_string(i));
  ASSERT_EQ(f.made.size(), 1u);
  ASSERT_EQ(f.made[0]->lines.size(), 200u);
  EXPECT_EQ(f.made[0]->lines.front(), "0251 x251");
  EXPECT_EQ(f.made[0]->lines.back(), "0450 x450");
  EXPECT_EQ(w.WindowLineCount, 200);
}

TEST(InfoWatchWindow, NoWindowWithoutLinesOrFactory) {
  {
    WindowFactoryScope f;
    TK_InfoWatch w(0, "", nullptr);
    w.AddInfoLine("a");
    EXPECT_TRUE(f.made.empty());
  }
  p3test::HooksScope prev(K_SetIWWindowHooks, TK_IWWindowHooks{});
  TK_InfoWatch w(5, "", nullptr);
  w.AddInfoLine("a");  // batch run: nothing to show, nothing breaks
  EXPECT_EQ(w.Window, nullptr);
}

TEST_F(InfoWatch, MessageLogFeedsTheInfoWatch) {
  N_InitBaseLog();
  std::vector<std::string> before;
  // Without an info watch the lines go to the log table that was there before.
  N_FreeBaseLog();
  p3test::HooksScope scope(SetMessageLogHooks, TMessageLogHooks{[&](const std::string& s) { before.push_back(s); }});
  N_InitBaseLog();
  MessageDlg("Overwrite?", mtConfirmation, mbYesNo);
  ASSERT_EQ(before.size(), 1u);

  TK_InfoWatch* w = new TK_InfoWatch(0, Path("log.txt"), nullptr);
  K_InfoWatch = w;
  MessageDlg("Delete?", mtConfirmation, mbYesNo);
  EXPECT_EQ(before.size(), 1u);
  EXPECT_EQ(Undate(Read("log.txt")), "\r\n***** Dump start <DT>\r\n0001 Confirmation: Delete? => No\r\n");
  delete w;
  EXPECT_EQ(K_InfoWatch, nullptr);
  N_FreeBaseLog();
}

// The program's start-up keeps stderr: a batch answer goes to the info watch
// and, in the form its user reads, to stderr, once, with or without a watch.
TEST_F(InfoWatch, MessageLogKeepingStderr) {
  p3test::HooksScope noLog(SetMessageLogHooks, TMessageLogHooks{});
  N_InitBaseLog(true);
  EXPECT_TRUE(MessageLogHooks().KeepStderr);
  struct Case {
    bool watch;
    const char* text;
  } cases[] = {{false, "Saved without a watch"}, {true, "Saved with a watch"}};
  for (const Case& c : cases) {
    TK_InfoWatch* w = c.watch ? new TK_InfoWatch(0, Path("keep.txt"), nullptr) : nullptr;
    if (w) K_InfoWatch = w;
    testing::internal::CaptureStderr();
    ShowMessage(c.text);
    MessageLog(std::string("note: ") + c.text);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string(c.text) + "\nnote: " + c.text + "\n") << c.text;
    delete w;
    if (c.watch) {
      const std::string log = Read("keep.txt");
      EXPECT_NE(log.find(std::string("0001 Message: ") + c.text + " => OK"), std::string::npos) << log;
      EXPECT_NE(log.find(std::string("0002 note: ") + c.text), std::string::npos) << log;
    }
  }
  N_FreeBaseLog();
  EXPECT_FALSE(MessageLogHooks().KeepStderr);
}

// ---- Debug dump ----

namespace {
struct DebugDump : TempDirTest {
  TN_DebStream saved[2];
  int32_t savedRoute[10];
  void SetUp() override {
    TempDirTest::SetUp();
    for (int i = 0; i < 2; ++i) saved[i] = N_DebStreams[i];
    std::copy(std::begin(N_DumpChannelFiles), std::end(N_DumpChannelFiles), savedRoute);
    N_DebStreams[0] = TN_DebStream{-1, Path("deb0.txt"), 1, false};
    N_DebStreams[1] = TN_DebStream{-1, Path("deb1.txt"), 1, false};
  }
  void TearDown() override {
    for (int i = 0; i < 2; ++i) N_DebStreams[i] = saved[i];
    std::copy(std::begin(savedRoute), std::end(savedRoute), N_DumpChannelFiles);
    TempDirTest::TearDown();
  }
};
}  // namespace

TEST_F(DebugDump, RoutedChannelsWriteNumberedLines) {
  Write("deb0.txt", "earlier\r\n");
  N_DumpStr(3, "first");  // channel 3 goes to file 0 from the start
  N_DumpStr(0, "unrouted");
  N_DumpStr(10, "no channel");
  N_DumpStr(-1, "no channel");
  N_DumpChannelFiles[0] = 0;
  N_DumpChannelFiles[5] = 1;
  N_DumpStr(0, "now routed");
  N_DumpStr(5, "other file");
  EXPECT_EQ(Undate(Read("deb0.txt")),
            "earlier\r\n\r\n*** New Dump portion at <DT>\r\n3 001: first\r\n0 002: now routed\r\n");
  EXPECT_EQ(Undate(Read("deb1.txt")), "\r\n*** New Dump portion at <DT>\r\n5 001: other file\r\n");
  EXPECT_EQ(N_DebStreams[0].LineCounter, 3);
}

TEST_F(DebugDump, StartUpCreatesModeZeroFilesAnew) {
  Write("deb0.txt", "earlier\r\n");
  Write("deb1.txt", "kept\r\n");
  N_DebStreams[0].Mode = 0;
  N_InitDebugDump();
  EXPECT_EQ(Undate(Read("deb0.txt")), "0001 Debug Protocol from  <DT>\r\n");
  EXPECT_EQ(Read("deb1.txt"), "kept\r\n");
  N_DumpStr(3, "x");
  EXPECT_EQ(Undate(Read("deb0.txt")),
            "0001 Debug Protocol from  <DT>\r\n\r\n*** New Dump portion at <DT>\r\n3 002: x\r\n");
}

TEST_F(DebugDump, UnwritableFileRaises) {
  N_DebStreams[0].FileName = Path("no_folder\\deb.txt");
  EXPECT_THROW(N_DumpStr(3, "x"), EInOutError);
}

// ---- Protocol channels ----

namespace {
std::vector<std::string> g_expanded;
std::string RecordingExpander(std::string_view name) {
  g_expanded.emplace_back(name);
  return std::string(name);
}

struct ProtChannels : TempDirTest {
  void SetUp() override {
    TempDirTest::SetUp();
    N_InitProtChannels(4);
  }
  void TearDown() override {
    N_FreeProtChannels();
    TempDirTest::TearDown();
  }
  TN_ProtChannel& Ch(int i) { return (*N_ProtChannels)[size_t(i)]; }
};
const std::string kHead = "\r\n*** New Protocol portion at <DT>\r\n";
}  // namespace

TEST_F(ProtChannels, IndentPrefixAndNumbers) {
  struct Case { uint8_t options; int32_t indent; const char* prefix; const char* lines; } cases[] = {
      {N_pcoOn | N_pcoNumbers, 2, "P>", "  P>   1 first\r\n  P>   2 second\r\n"},
      {N_pcoOn | N_pcoNumbers, 0, "", "   1 first\r\n   2 second\r\n"},
      {N_pcoOn | N_pcoNumbers, 3, "", "      1 first\r\n      2 second\r\n"},
      {N_pcoOn, 1, "#", " #first\r\n #second\r\n"},
      {N_pcoOn, 0, "", "first\r\nsecond\r\n"},
  };
  int i = 0;
  for (const Case& c : cases) {
    N_InitProtChannels(1);
    const std::string name = "p" + std::to_string(i++) + ".txt";
    Ch(0).Options = c.options;
    Ch(0).Indent = c.indent;
    Ch(0).Prefix = c.prefix;
    Ch(0).FileNamePattern = Path(name);
    N_AddProtStr(0, "first");  // buffer limit 0: written at once
    EXPECT_EQ(Undate(Read(name)), kHead + std::string(c.lines).substr(0, std::string(c.lines).find("\r\n") + 2));
    N_AddProtStr(0, "second");
    EXPECT_NE(Ch(0).File, nullptr);  // stays open between writes
    EXPECT_EQ(Undate(Read(name)), kHead + c.lines) << name;
  }
}

TEST_F(ProtChannels, BufferLimitAndFlushOfAllChannels) {
  Ch(1).Options = N_pcoOn;
  Ch(1).FileNamePattern = Path("b.txt");
  N_ProtChannelCmd(1, 1, 4);
  EXPECT_GE(Ch(1).Buffer->Capacity(), 4);
  N_AddProtStr(1, "a");  // with the header: 3 lines, within the limit
  EXPECT_EQ(Read("b.txt"), "");  // the file is created at the first line
  N_AddProtStr(1, "b");
  EXPECT_EQ(Read("b.txt"), "");
  N_AddProtStr(1, "c");  // 5 lines > 4
  EXPECT_EQ(Undate(Read("b.txt")), kHead + "a\r\nb\r\nc\r\n");
  N_AddProtStr(1, "d");
  N_ProtChannelCmd(-1, 0, 0);  // not for all channels: nothing
  N_ProtChannelCmd(-1, 1, 0);
  N_ProtChannelCmd(-1, 3, 0);
  EXPECT_EQ(Undate(Read("b.txt")), kHead + "a\r\nb\r\nc\r\n");
  EXPECT_EQ(Ch(1).BufferLimit, 4);
  N_ProtChannelCmd(-1, 2, 0);  // write and close every channel
  EXPECT_EQ(Undate(Read("b.txt")), kHead + "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(Ch(1).File, nullptr);
  EXPECT_NE(Ch(1).Buffer, nullptr);

  // Reopened in the same run: appended, no second header.
  N_AddProtStr(1, "e");
  N_ProtChannelCmd(1, 0, 0);
  EXPECT_EQ(Undate(Read("b.txt")), kHead + "a\r\nb\r\nc\r\nd\r\ne\r\n");
  // Lowering the limit below the buffered count writes them.
  N_AddProtStr(1, "f");
  N_AddProtStr(1, "g");
  N_ProtChannelCmd(1, 1, 1);
  EXPECT_EQ(Undate(Read("b.txt")), kHead + "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n");
  N_AddProtStr(1, "h");
  N_ProtChannelCmd(-1, 4, 0);
  EXPECT_EQ(Ch(1).Buffer, nullptr);
  EXPECT_EQ(Ch(1).File, nullptr);
  EXPECT_EQ(Undate(Read("b.txt")), kHead + "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n");
}

TEST_F(ProtChannels, WriteThroughAppendAndTruncate) {
  Write("old.txt", "previous run\r\n");
  Write("keep.txt", "previous run\r\n");
  Ch(0).Options = N_pcoOn | N_pcoWriteThrough;
  Ch(0).FileNamePattern = Path("old.txt");
  Ch(0).BufferLimit = 100;
  Ch(2).Options = N_pcoOn | N_pcoWriteThrough | N_pcoAppend;
  Ch(2).FileNamePattern = Path("keep.txt");
  N_AddProtStr(0, "x");
  EXPECT_EQ(Ch(0).File, nullptr);  // closed after every line
  EXPECT_EQ(Undate(Read("old.txt")), kHead + "x\r\n");
  N_AddProtStr(0, "y");
  EXPECT_EQ(Undate(Read("old.txt")), kHead + "x\r\ny\r\n");
  N_AddProtStr(2, "z");
  EXPECT_EQ(Undate(Read("keep.txt")), "previous run\r\n" + kHead + "z\r\n");
}

TEST_F(ProtChannels, OffMissingAndFlaggedChannels) {
  Ch(3).FileNamePattern = Path("off.txt");
  N_AddProtStr(3, "off");
  N_AddProtStr(4, "beyond the table");
  N_AddProtStr(-1, "no channel");
  N_ProtChannelCmd(9, 3, 0);
  EXPECT_FALSE(fs::exists(root / "off.txt"));
  EXPECT_EQ(Ch(3).LineCounter, 0);

  Ch(1).Options = N_pcoOn;
  Ch(1).FileNamePattern = Path("f.txt");
  N_AddProtStrFlagged(1, "error");
  EXPECT_TRUE(Ch(1).State & N_pcsFlagged);
  EXPECT_TRUE(Ch(1).State & N_pcsOpened);
  N_AddProtStrUnflagged(1, "");
  EXPECT_FALSE(Ch(1).State & N_pcsFlagged);
  EXPECT_EQ(Ch(1).LineCounter, 1);  // an empty text adds no line
  N_AddProtStrUnflagged(1, "ok");
  EXPECT_EQ(Undate(Read("f.txt")), kHead + "error\r\nok\r\n");
  // The mark is kept on a channel that is off.
  Ch(3).State = N_pcsFlagged;
  N_AddProtStrUnflagged(3, "");
  EXPECT_EQ(Ch(3).State, 0);
}

TEST_F(ProtChannels, DefaultPatternIsExpandedOnce) {
  g_expanded.clear();
  p3test::HooksScope prev(N_SetProtFileHooks, TN_ProtFileHooks{&RecordingExpander});
  Ch(2).Options = N_pcoOn;
  const std::string cwd = fs::current_path().string();
  fs::current_path(root);
  N_AddProtStr(2, "a");
  N_AddProtStr(2, "b");
  N_ProtChannelCmd(2, 2, 0);
  N_AddProtStr(2, "c");
  N_ProtChannelCmd(2, 4, 0);
  fs::current_path(cwd);
  EXPECT_EQ(g_expanded, (std::vector<std::string>{"(##Exe#)PChannel2.txt"}));
  EXPECT_EQ(Ch(2).FileName, "(##Exe#)PChannel2.txt");
  EXPECT_EQ(Undate(Read("(##Exe#)PChannel2.txt")), kHead + "a\r\nb\r\nc\r\n");
}

TEST_F(ProtChannels, DefaultPatternThroughTheFileEnvironment) {
  K_AInit0();
  const int line = K_FilesEnv->Add("#Exe=" + SysPath(root.string()) + "\\");
  Ch(3).Options = N_pcoOn;
  N_AddProtStr(3, "line");
  N_ProtChannelCmd(3, 4, 0);
  K_FilesEnv->Delete(line);
  EXPECT_EQ(Ch(3).FileName, Path("PChannel3.txt"));
  EXPECT_EQ(Undate(Read("PChannel3.txt")), kHead + "line\r\n");
}

TEST_F(ProtChannels, FileThatCannotBeCreatedRaises) {
  Ch(0).Options = N_pcoOn;
  Ch(0).FileNamePattern = Path("no_folder\\p.txt");
  EXPECT_THROW(N_AddProtStr(0, "x"), EInOutError);
}
