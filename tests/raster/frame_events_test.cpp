// The raster frame's event path: SetAction's placements, one-event actions,
// disabled groups, actions removed while their group runs, the class
// table's assertions, key messages ("Z" held with the stepped repeat timer,
// Ctrl+P, auto-repeat), recording only when something changed, the status
// output's modes, the colour pick and coordinate texts, and the redraw's
// debug reports.
#include <functional>

#include "base/clipboard_text.h"
#include "base/hooks.h"
#include "base/show_info.h"
#include "base/timers.h"
#include "frame_fixture.h"
#include "hooks_scope.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "raster/hooks.h"

namespace {

// An action that logs its class and key on every event.
struct LogAction : TN_RFrameAction {
  static std::vector<std::string>* Log;
  std::function<void(LogAction*)> OnExec;
  void SetActParams() override {
    ++Params;
    TN_RFrameAction::SetActParams();
  }
  void Execute() override {
    if (Log) Log->push_back(ActName + ":" + std::to_string(ActKey));
    if (OnExec) OnExec(this);
  }
  int32_t Params = 0;
};
std::vector<std::string>* LogAction::Log = nullptr;
struct LogA : LogAction {
  LogA() { ActName = "A"; }
};
struct LogB : LogAction {
  LogB() { ActName = "B"; }
};
struct LogA2 : LogA {
  LogA2() { ActName = "A2"; }
};

struct FrameEventsTest : RasterFrameTest {
  std::vector<std::string> log;
  void SetUp() override {
    RasterFrameTest::SetUp();
    N_RFAClassRefs[40] = N_RFAClassRefOf<LogA>();
    N_RFAClassRefs[41] = N_RFAClassRefOf<LogB>();
    LogAction::Log = &log;
  }
  void TearDown() override {
    LogAction::Log = nullptr;
    RasterFrameTest::TearDown();
  }
  static std::string Names(const TN_SGBase& G) {
    std::string s;
    for (const TN_RFrameAction* A : G.GActions)
      s += (s.empty() ? "" : " ") + A->ActName + ":" + std::to_string(A->ActKey);
    return s;
  }
};

TEST_F(FrameEventsTest, SetActionPlacements) {
  struct Step {
    int32_t cls, flags, pos, key;
    const char* after;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"new ones appended or inserted", {{40, 0, -1, 0, "A:0"}, {41, 0, 0, 0, "B:0 A:0"}}},
      {"present class with -2 stays in place",
       {{40, 0, -1, 0, "A:0"}, {41, 0, -1, 0, "A:0 B:0"}, {40, 7, -2, 0, "A:0 B:0"}}},
      {"present class with -1 goes last",
       {{40, 0, -1, 0, "A:0"}, {41, 0, -1, 0, "A:0 B:0"}, {40, 0, -1, 0, "B:0 A:0"}}},
      {"keyed action of another class is kept and moved",
       {{41, 0, -1, 5, "B:5"}, {40, 0, -1, 0, "B:5 A:0"}, {40, 0, -1, 5, "A:0 B:5"}}},
      {"keyed action replaced when the class is absent", {{41, 0, -1, 5, "B:5"}, {40, 0, -1, 5, "A:5"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TN_SGBase G(nullptr);
    TN_RFrameAction* last = nullptr;
    for (const Step& s : c.steps) {
      last = G.SetAction(s.cls, s.flags, s.pos, s.key);
      EXPECT_EQ(Names(G), s.after);
      EXPECT_EQ(last->ActGroup, &G);
      EXPECT_EQ(last->ActFlags, s.flags);
    }
  }
  // -2 on a present class runs SetActParams again and takes the new flags.
  TN_SGBase G(nullptr);
  auto* a = static_cast<LogAction*>(G.SetAction(40, 1, -1, 0));
  G.SetAction(40, 9, -2, 3);
  EXPECT_EQ(a->Params, 2);
  EXPECT_EQ(a->ActFlags, 9);
  EXPECT_EQ(a->ActKey, 3);
  // A derived class counts as the class.
  N_RFAClassRefs[42] = N_RFAClassRefOf<LogA2>();
  TN_SGBase H(nullptr);
  H.SetAction(42, 0, -1, 0);
  EXPECT_EQ(H.GetActionIndByClass(40), 0);
  EXPECT_EQ(H.GetActionIndByClass(41), -1);
}

TEST_F(FrameEventsTest, BadClassIndices) {
  TN_SGBase G(nullptr);
  for (int32_t ind : {80, -1, 43, 0}) {
    SCOPED_TRACE(ind);
    EXPECT_THROW(G.SetAction(ind, 0, -1, 0), p3::EAssertionFailed);
    EXPECT_THROW(G.GetActionIndByClass(ind), p3::EAssertionFailed);
  }
  EXPECT_EQ(G.GetActionIndByKey(0), -1);
}

TEST_F(FrameEventsTest, OneEventActionsDisabledGroupsAndRemovalWhileRunning) {
  TN_Rast1Frame& f = MakeFrame();
  auto* G = new TN_SGBase(&f);
  G->GName = "Log";
  f.RFSGroups.push_back(G);
  G->SetAction(40, N_rfaFreeAfterEvent, -1, 1);
  auto* b = static_cast<LogAction*>(G->SetAction(41, 0, -1, 2));
  f.PaintBoxDblClick();
  EXPECT_EQ(log, (std::vector<std::string>{"A:1", "B:2"}));
  EXPECT_EQ(Names(*G), "B:2");
  log.clear();
  f.PaintBoxDblClick();
  EXPECT_EQ(log, (std::vector<std::string>{"B:2"}));
  // Disabled: no action runs, the search still does.
  log.clear();
  G->GDisabled = 1;
  f.PaintBoxDblClick();
  EXPECT_TRUE(log.empty());
  G->GDisabled = 0;
  // An action removing another and itself while the group runs: the other
  // is skipped, both are freed after the run.
  auto* a = static_cast<LogAction*>(G->SetAction(40, 0, -1, 3));
  G->SetAction(41, 0, 0, 4);  // B, present, moves to the front with the key 4
  log.clear();
  b->OnExec = [G, a](LogAction* self) {
    G->RemoveAction(a);
    G->RemoveAction(self);
  };
  f.PaintBoxDblClick();
  EXPECT_EQ(log, (std::vector<std::string>{"B:4"}));
  EXPECT_TRUE(G->GActions.empty());
  EXPECT_EQ(f.GetSGroupIndByName("Log"), 1);
  EXPECT_EQ(f.GetSGroupIndByName("log"), -1);
  f.DeleteSGroup("Log");
  EXPECT_EQ(f.RFSGroups.size(), 1u);
}

TEST_F(FrameEventsTest, HoldingZZoomsAtZeroTwoHundredAndEveryTwentyMilliseconds) {
  TN_Rast1Frame& f = MakeFrame();
  f.ZoomModeFlags = 0;
  f.PaintBoxMouseMove(0, 60, 50);
  f.KeyDown('Z', 0);
  std::vector<std::pair<int64_t, double>> zooms;
  double z = f.RFZoom;
  auto note = [&] {
    if (f.RFZoom != z) {
      zooms.push_back({screen.Now, f.RFZoom});
      z = f.RFZoom;
    }
  };
  f.PaintBoxMouseDown(0, p3::ssLeft, 60, 50);
  note();
  for (int64_t t = 10; t <= 250; t += 10) {
    screen.AdvanceTo(t);
    note();
  }
  f.PaintBoxMouseUp(0, 0, 60, 50);
  screen.AdvanceTo(400);
  note();
  f.KeyUp('Z');
  std::vector<int64_t> times;
  for (auto& [t, zz] : zooms) times.push_back(t);
  EXPECT_EQ(times, (std::vector<int64_t>{0, 200, 220, 240}));
  EXPECT_NEAR(zooms.back().second, std::pow(1.2, 4), 1e-5);
  EXPECT_EQ(f.EvKeyCode, 0);
}

TEST_F(FrameEventsTest, AutoRepeatedKeysAndTheKeptKeyCode) {
  TN_Rast1Frame& f = MakeFrame();
  const int32_t n = f.EventCounter;
  f.KeyDown('S', 0);
  EXPECT_EQ(f.EventCounter, n + 1);
  f.KeyDown('S', 1 << 30);
  EXPECT_EQ(f.EventCounter, n + 1);
  EXPECT_EQ(f.EvKeyCode, 'S');
  f.PaintBoxMouseMove(0, 10, 10);
  EXPECT_EQ(f.EvKeyCode, 'S');
  int32_t seen = -1;
  auto* G = new TN_SGBase(&f);
  f.RFSGroups.push_back(G);
  static_cast<LogAction*>(G->SetAction(40, 0, -1, 0))->OnExec = [&](LogAction*) {
    if (f.CurEvent == N_rfeKeyUp) seen = f.EvKeyCode;
  };
  f.KeyUp('S');
  EXPECT_EQ(seen, 'S');
  EXPECT_EQ(f.EvKeyCode, 0);
}

TEST_F(FrameEventsTest, CtrlPCopiesTheCoordinates) {
  struct Case {
    std::string status, clip;
  } cases[] = {
      {"X,Y= 1.0000, 2.0000", " 1.0000 2.0000"},
      {"X,Y= 1.0000 2.0000", "unchanged"},
      {"no equals, here", "unchanged"},
      {"a, b = c", "unchanged"},
  };
  TN_Rast1Frame& f = MakeFrame();
  f.ClearFlags = 0;
  f.MouseFlags = 0;  // the coordinate display keeps its hands off the status
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    K_PutTextToClipboard("unchanged", false);
    status.Text = c.status;
    f.KeyDown(p3::VK_CONTROL, 0);
    f.KeyDown('P', 0);
    f.KeyUp('P');
    f.KeyUp(p3::VK_CONTROL);
    EXPECT_EQ(K_GetTextFromClipboard(), c.clip);
  }
}

TEST_F(FrameEventsTest, MovesThatFindNothingNewRecordAndCopyNothing) {
  TN_Rast1Frame& f = MakeFrame();
  const int32_t rects = screen.RectShows, shows = screen.Shows;
  f.PaintBoxMouseMove(0, 20, 20);
  f.PaintBoxMouseMove(0, 21, 22);
  EXPECT_EQ(f.OCanv->RecordRects, 0);
  EXPECT_EQ(screen.RectShows, rects);
  EXPECT_EQ(screen.Shows, shows);
  // With recording forced every move starts it.
  f.ForceRecording = 1;
  f.PaintBoxMouseMove(0, 22, 22);
  EXPECT_EQ(screen.RectShows, rects + 1);
  // A group that found something new starts it too.
  f.ForceRecording = 0;
  struct Finder : TN_SGBase {
    using TN_SGBase::TN_SGBase;
    bool SearchObjects() override { return true; }
  };
  f.RFSGroups.push_back(new Finder(&f));
  f.PaintBoxMouseMove(0, 23, 22);
  EXPECT_EQ(screen.RectShows, rects + 2);
}

TEST_F(FrameEventsTest, AClickShowsColourThenCoordinates) {
  TN_Rast1Frame& f = MakeFrame();
  f.PaintBoxMouseMove(0, 30, 20);
  f.PaintBoxMouseDown(0, p3::ssLeft, 30, 20);
  // The mouse action appended the colour, then the coordinates were set.
  EXPECT_EQ(status.Text.rfind("X,Y= ", 0), 0u) << status.Text;
  f.ClearFlags = 0;
  f.MouseFlags = 2;  // the colour only
  status.Text.clear();
  f.PaintBoxMouseDown(0, p3::ssLeft, 30, 20);
  EXPECT_EQ(status.Text, "  Color = #FF0000 (255r 0g 0b)");
  f.PaintBoxMouseUp(0, 0, 30, 20);
  f.ScrollToPos({200, 0});
  f.PaintBoxMouseMove(0, 30, 20);
  status.Text.clear();
  f.PaintBoxMouseDown(0, p3::ssLeft, 30, 20);
  EXPECT_EQ(status.Text, "  Color = #0000FF (0r 0g 255b)");
  // Coordinates: the default format, in millimetres of the picture.
  f.MouseFlags = 1;
  f.SCType = 3;  // component pixels
  f.PaintBoxMouseMove(0, 30, 20);
  EXPECT_EQ(status.Text, p3::Format("X,Y= %.4f, %.4f", double(f.CCBufPix.X), double(f.CCBufPix.Y)));
}

TEST_F(FrameEventsTest, ThePointPickerGetsTheSnappedPoint) {
  TN_Rast1Frame& f = MakeFrame();
  f.OCanv->U2P = f.OCanv->P2U = N_DefAffCoefs4;
  auto* pick = static_cast<TN_RFAGetUPoint*>(f.RFSGroups[0]->SetAction(7, 0, -1, 0));
  EXPECT_EQ(pick->ActName, "GetPoint");
  std::vector<TDPoint> got;
  pick->OnGetUPoint = [&](TDPoint* P) { got.push_back(*P); };
  struct Case {
    TDPoint origin, step;
    TPoint at;
    TDPoint want;  // buffer pixels are the user coordinates here
  } cases[] = {
      {{0, 0}, {0, 0}, {30, 20}, {30, 20}},   // no snapping: the pixel's corner
      {{5, 0}, {10, 0}, {33, 21}, {35, 21}},  // x on 5 + 10k, y free
      {{0, 0}, {4, 4}, {30, 22}, {32, 24}},   // 7.5 and 5.5 steps round to the even 8 and 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.X << "," << c.at.Y);
    f.SnapOrigin = c.origin;
    f.SnapStep = c.step;
    got.clear();
    f.PaintBoxMouseMove(0, c.at.X, c.at.Y);
    f.PaintBoxMouseDown(0, p3::ssLeft, c.at.X, c.at.Y);
    f.PaintBoxMouseUp(0, 0, c.at.X, c.at.Y);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_DOUBLE_EQ(got[0].X, c.want.X);
    EXPECT_DOUBLE_EQ(got[0].Y, c.want.Y);
    // The cursor state works on the snapped point.
    EXPECT_DOUBLE_EQ(f.CCBufD.X, c.want.X + 0.5);
  }
}

struct FakeMemo : TN_RFMemo {
  std::vector<std::string> L;
  bool open = false;
  std::vector<std::string>& Lines() override { return L; }
};

TEST_F(FrameEventsTest, ShowStringModes) {
  FakeMemo memo;
  TN_RFMemoHooks h;
  h.GetMemo = [&](bool AOpen) -> TN_RFMemo* {
    if (AOpen) memo.open = true;
    return memo.open ? &memo : nullptr;
  };
  p3test::HooksScope<TN_RFMemoHooks> scope(N_SetRFMemoHooks, h);
  struct Case {
    int32_t mode;
    std::string status;
    std::vector<std::string> memo;
  } cases[] = {
      {1, "new", {}}, {2, "old  new", {}},      {3, "new  old", {}},
      {0, "old", {}}, {0x10, "old", {"  new"}}, {0x21, "new", std::vector<std::string>(16, "")},
  };
  TN_Rast1Frame& f = MakeFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    memo.L.clear();
    status.Text = "old";
    f.ShowString(c.mode, "new");
    EXPECT_EQ(status.Text, c.status);
    std::vector<std::string> want = c.memo;
    if (c.mode == 0x21) want.push_back("  new");
    EXPECT_EQ(memo.L, want);
  }
  // 0x70: the first empty line, else a new one.
  memo.L = {"a", "", "c"};
  f.ShowString(0x70, "x");
  EXPECT_EQ(memo.L, (std::vector<std::string>{"a", "  x", "c"}));
  f.ShowString(0x70, "y");
  EXPECT_EQ(memo.L, (std::vector<std::string>{"a", "  x", "c", "  y"}));
  // No status bar: nothing at all, not even the memo.
  f.StatusBar = nullptr;
  memo.L.clear();
  f.ShowString(0x11, "z");
  EXPECT_TRUE(memo.L.empty());
  // ClearFlags bit 1 clears an open memo at each event.
  f.StatusBar = &status;
  memo.L = {"keep?"};
  f.PaintBoxDblClick();
  EXPECT_TRUE(memo.L.empty());
}

}  // namespace

namespace {
uint64_t g_debNow = 0;
uint64_t DebClock() {
  return g_debNow;
}
}  // namespace

// The debug flags of a redraw: bit 0 reports the redraw's time to the status
// bar and the info window, bit 1 starts the drawing timers afresh and reports
// them after the redraw; without either, nothing is reported.
TEST_F(FrameEventsTest, RedrawDebugFlagsReportTimeAndDrawingTimers) {
  p3test::HooksScope<TN_CPUCounterHooks> clock{N_SetCPUCounterHooks, TN_CPUCounterHooks{&DebClock}};
  const double freq = N_CPUFrequency;
  const int32_t d1 = N_CPUTimer1Delta, d2 = N_CPUTimer2Delta;
  TN_CPUTimer2* const prevTimers = N_DrawTimers;
  const uint8_t prevDeb = N_MEDebFlags;
  TN_CPUTimer2 timers(20);
  p3::ScopeExit restore([&] {
    N_CPUFrequency = freq;
    N_CPUTimer1Delta = d1;
    N_CPUTimer2Delta = d2;
    N_DrawTimers = prevTimers;
    N_MEDebFlags = prevDeb;
  });
  N_CPUFrequency = 1e9;
  N_CPUTimer1Delta = N_CPUTimer2Delta = 0;
  N_DrawTimers = &timers;
  timers.Timers[5].Name = "Pattern draw   ";
  std::vector<std::string> shown;
  auto infoHooks = N_ShowInfoHooks();
  infoHooks.Text = [&](const std::string& s) { shown.push_back(s); };
  p3test::HooksScope info(N_SetShowInfoHooks, infoHooks);

  TN_Rast1Frame& f = MakeFrame();
  const std::function<void()> draw = f.DrawProc;
  f.DrawProc = [&] {
    g_debNow += 1000;  // outside the timed slot
    timers.Start(5);
    g_debNow += 2000;
    timers.Stop(5);
    draw();
  };
  struct Case {
    int32_t flags;
    std::string status;             // after the redraw
    std::vector<std::string> info;  // the info window's lines
    int32_t starts;                 // slot 5's starts after the redraw
  } cases[] = {
      {0, "before", {}, 8},
      {1, "Redraw time = 3.000 mcsec.", {"Redraw time = 3.000 mcsec."}, 8},
      {2, "before", {"05 (100% 1) Pattern draw   : 2.000 mcsec.(0.5%)", ""}, 1},
      {3,
       "Redraw time = 3.000 mcsec.",
       {"Redraw time = 3.000 mcsec.", "05 (100% 1) Pattern draw   : 2.000 mcsec.(0.5%)", ""},
       1},
  };
  N_MEDebFlags = N_mdfShowInfo;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Stale counts of an earlier run: bit 1 clears them before drawing.
    timers.Timers[5].Starts = 7;
    timers.Timers[5].Sum = 5000000;
    status.Text = "before";
    shown.clear();
    f.DebFlags = c.flags;
    f.RedrawBuf();
    f.DebFlags = 0;
    EXPECT_EQ(status.Text, c.status);
    EXPECT_EQ(shown, c.info);
    EXPECT_EQ(timers.Timers[5].Starts, c.starts);
  }
  // The drawing timers may be absent (never created): bit 1 then reports nothing.
  N_DrawTimers = nullptr;
  shown.clear();
  f.DebFlags = 2;
  f.RedrawBuf();
  f.DebFlags = 0;
  EXPECT_TRUE(shown.empty());
}
