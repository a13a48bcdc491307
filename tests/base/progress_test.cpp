// The progress caller with an injected clock: rate limit, texts, clearing,
// saved settings, the status display and the bar painted on a (fake) form;
// the key state test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/hooks.h"
#include "base/progress.h"
#include "base/timers.h"
#include "hooks_scope.h"
#include "platform/hooks.h"
#include "platform/window_system.h"

using namespace p3;

namespace {
uint64_t g_now = 0;
uint64_t FakeClock() { return g_now; }
constexpr uint64_t kMs = 1000000;  // ticks of a 1 GHz counter

struct Report {
  std::string text;
  float percent;
  bool operator==(const Report&) const = default;
};

struct Progress : ::testing::Test {
  p3test::HooksScope<TN_CPUCounterHooks> clock{N_SetCPUCounterHooks, TN_CPUCounterHooks{&FakeClock}};
  double freq = 0;
  int pumped = 0;
  p3test::HooksScope<TWindowSystemHooks> pump{SetWindowSystemHooks,
                                              TWindowSystemHooks{.ProcessMessages = [this] { ++pumped; }}};
  std::vector<Report> reports;
  TN_PBCallback record = [this](const std::string& t, float p) { reports.push_back({t, p}); };
  void SetUp() override {
    freq = N_CPUFrequency;
    N_CPUFrequency = 1e9;
    g_now = 5000 * kMs;
  }
  void TearDown() override { N_CPUFrequency = freq; }
};

struct ProgressStatusBar : TN_StatusBarIntf {
  std::vector<std::string> texts;
  void SetSimpleText(const std::string& t) override { texts.push_back(t); }
};
struct FakeProgressBar : TN_ProgressBarIntf {
  std::vector<int32_t> positions;
  void SetPosition(int32_t p) override { positions.push_back(p); }
};
struct FakeForm : TN_ProgressFormIntf {
  int32_t left = 100, top = 50, width = 400, height = 300;
  int32_t cons[4] = {10, 20, 0, 0};
  std::vector<std::string> log;  // "fill L T R B", "inval L T R B", "paint", "cons a b c d"
  int32_t Left() const override { return left; }
  int32_t Top() const override { return top; }
  int32_t Width() const override { return width; }
  int32_t Height() const override { return height; }
  void GetConstraints(int32_t& a, int32_t& b, int32_t& c, int32_t& d) const override {
    a = cons[0]; b = cons[1]; c = cons[2]; d = cons[3];
  }
  void SetConstraints(int32_t a, int32_t b, int32_t c, int32_t d) override {
    cons[0] = a; cons[1] = b; cons[2] = c; cons[3] = d;
    log.push_back("cons " + R(TRect{a, b, c, d}));
  }
  void FillWindowRect(const TRect& r, int32_t colour) override { log.push_back("fill " + R(r)); }
  void InvalidateScreenRect(const TRect& r) override { log.push_back("inval " + R(r)); }
  void ProcessPaint() override { log.push_back("paint"); }
  static std::string R(const TRect& r) {
    return std::to_string(r.Left) + " " + std::to_string(r.Top) + " " + std::to_string(r.Right) + " " +
           std::to_string(r.Bottom);
  }
};
}  // namespace

TEST_F(Progress, RateLimitedReports) {
  TN_ProgressBarCaller c;
  c.Start(200, record);
  g_now += 100 * kMs;
  EXPECT_FALSE(c.Update(20));  // too soon after Start
  g_now += 150 * kMs;
  EXPECT_TRUE(c.Update(20));
  g_now += 100 * kMs;
  EXPECT_FALSE(c.Update(30));  // two updates inside one interval: one report
  g_now += 99 * kMs;
  EXPECT_FALSE(c.Update(40));
  g_now += 1 * kMs;  // exactly 0.2 s is still below the single 0.2
  EXPECT_FALSE(c.Update(40));
  g_now += 1 * kMs;
  EXPECT_TRUE(c.Update(90.6));
  EXPECT_EQ(reports, (std::vector<Report>{{"10.0 %", 10.0f}, {"45.3 %", 45.3f}}));

  // Update(0) reaches the display at once with an empty text.
  EXPECT_TRUE(c.Update(0));
  EXPECT_TRUE(c.Update(-2));
  c.Finish();
  EXPECT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[2], (Report{"", 0.0f}));
  EXPECT_EQ(reports[3], (Report{"", -2.0f}));
  EXPECT_EQ(reports[4], (Report{"", -1.0f}));
}

TEST_F(Progress, FormatIntervalMaximumAndCallbackKept) {
  TN_ProgressBarCaller c;
  EXPECT_EQ(c.Format, "%2.1f %%");
  EXPECT_FLOAT_EQ(c.MinInterval, 0.2f);
  // An update before any Start: no maximum, so no percent.
  g_now += 300 * kMs;
  c.Callback = record;
  EXPECT_TRUE(c.Update(5));
  EXPECT_EQ(reports.back(), (Report{"", 0.0f}));

  c.Format = "%.0f%%";
  c.MinInterval = 1.0f;
  c.Start(10);  // keeps the callback
  g_now += 999 * kMs;
  EXPECT_FALSE(c.Update(5));
  g_now += 1 * kMs;
  EXPECT_TRUE(c.SetMaxAndUpdate(5, 20));
  EXPECT_EQ(reports.back(), (Report{"25%", 25.0f}));
  EXPECT_EQ(c.Maximum, 20);

  // Without a callback the report still counts as made.
  TN_ProgressBarCaller bare;
  bare.Start(10);
  g_now += 300 * kMs;
  EXPECT_TRUE(bare.Update(1));
  EXPECT_FALSE(bare.Update(2));
  bare.Finish();
}

TEST_F(Progress, StatusBarDisplay) {
  ProgressStatusBar sb;
  FakeProgressBar pb;
  TN_ProgressBarCaller c;
  c.SetStatusBarProgress("Loading", &sb, &pb);
  c.Start(1000);
  g_now += 201 * kMs;
  EXPECT_TRUE(c.Update(455));
  EXPECT_TRUE(c.Update(0));
  c.Finish();
  EXPECT_EQ(sb.texts, (std::vector<std::string>{"Loading  45.5 %", "", ""}));
  EXPECT_EQ(pb.positions, (std::vector<int32_t>{46, 0, 0}));
  EXPECT_EQ(pumped, 3);  // pending messages let through after each report

  // Only one of the controls.
  c.SetStatusBarProgress("", nullptr, &pb);
  c.ShowStatusBarProgress("x", 12.4f);
  EXPECT_EQ(pb.positions.back(), 12);
}

TEST_F(Progress, ParamsSavedAndRestored) {
  ProgressStatusBar sb;
  FakeForm form;
  TN_ProgressBarCaller c;
  c.SetStatusBarProgress("Saving", &sb, nullptr);
  c.MinInterval = 0.5f;
  TN_PBCParams saved;
  c.GetParams(&saved);
  c.GetParams(nullptr);
  c.SetFormProgress(&form, TRect{0, 0, 10, 10}, 0xFF);
  c.Format = "%f";
  c.MinInterval = 0;
  c.StatusBar = nullptr;
  c.SetParams(&saved);
  c.SetParams(nullptr);
  EXPECT_EQ(c.Format, "%2.1f %%");
  EXPECT_EQ(c.StatusPrefix, "Saving  ");
  EXPECT_EQ(c.StatusBar, &sb);
  EXPECT_FLOAT_EQ(c.MinInterval, 0.5f);
  EXPECT_EQ(c.Form, nullptr);
  // The restored display is the status display again.
  c.Start(10);
  g_now += 600 * kMs;
  c.Update(5);
  EXPECT_EQ(sb.texts, (std::vector<std::string>{"Saving  50.0 %"}));
  EXPECT_TRUE(form.log.empty());
}

TEST_F(Progress, FormBarGrowsShrinksAndClears) {
  FakeForm form;
  ProgressStatusBar sb;
  TN_ProgressBarCaller c;
  c.SetFormProgress(&form, TRect{10, -20, -10, -5}, 0x00FF00);
  c.StatusBar = &sb;  // both displays combined
  c.DrawFormProgress("50.0 %", 50.0f);
  // bar 10..390 x 280..295: 381 pixels; 190.5 rounds to 190, 228.6 to 229,
  // 95.25 to 95
  c.DrawFormProgress("60.0 %", 60.0f);   // grows: no erase
  c.DrawFormProgress("25.0 %", 25.0f);   // shrinks: erases first
  c.DrawFormProgress("", -1.0f);         // Finish
  const std::vector<std::string> expected = {
      "cons 400 300 400 300",
      "fill 10 280 199 295", "paint",
      "fill 10 280 238 295", "paint",
      "inval 110 330 339 346", "fill 10 280 104 295", "paint",
      "inval 110 330 205 346", "cons 10 20 0 0",
  };
  EXPECT_EQ(form.log, expected);
  EXPECT_EQ(sb.texts, (std::vector<std::string>{"50.0 %", "60.0 %", "25.0 %", ""}));
  EXPECT_EQ(form.cons[0], 10);
  EXPECT_EQ(form.cons[1], 20);
  EXPECT_FALSE(c.SizeFixed);
  EXPECT_EQ(c.LastBar.Left, N_PBNothingDrawn);
}

// An end with no bar shown (a load that ended before its first step
// showed) leaves the form's size limits and surface alone; the next run's
// bar fixes and restores them as before.
TEST_F(Progress, FinishReportsOnlyAfterAShownReport) {
  TN_ProgressBarCaller c;
  c.Callback = record;
  c.Finish();  // nothing shown yet
  c.Start(10);
  g_now += 100 * kMs;
  EXPECT_FALSE(c.Update(5));  // inside the first interval: not shown
  c.Finish();
  EXPECT_TRUE(reports.empty());
  c.Start(10);
  g_now += 300 * kMs;
  EXPECT_TRUE(c.Update(5));
  c.Finish();
  c.Finish();  // once only
  EXPECT_EQ(reports, (std::vector<Report>{{"50.0 %", 50.0f}, {"", -1.0f}}));
}

TEST_F(Progress, EndWithoutABarLeavesTheFormAlone) {
  FakeForm form;
  TN_ProgressBarCaller c;
  c.SetFormProgress(&form, TRect{10, -20, -10, -5}, 0x00FF00);
  c.DrawFormProgress("", -1.0f);
  c.DrawFormProgress("", -1.0f);
  EXPECT_TRUE(form.log.empty());
  EXPECT_FALSE(c.SizeFixed);
  c.DrawFormProgress("50.0 %", 50.0f);
  c.DrawFormProgress("", -1.0f);
  EXPECT_EQ(form.log.front(), "cons 400 300 400 300");
  EXPECT_EQ(form.log.back(), "cons 10 20 0 0");
  EXPECT_FALSE(c.SizeFixed);
}

TEST_F(Progress, FormBarRectangleFittedToTheForm) {
  struct Case { TRect bar; float percent; const char* fill; } cases[] = {
      {{500, 400, 600, 450}, 100.0f, "fill 200 150 399 299"},  // outside: moved to the middle
      {{-500, -400, -600, -450}, 100.0f, "fill 0 0 200 150"},  // left, top to 0; right, bottom to half
      {{0, 0, 399, 9}, 100.0f, "fill 0 0 399 9"},
      {{0, 0, 9, 9}, 25.0f, "fill 0 0 1 9"},    // 2.5 rounds to 2 (halves to even)
      {{0, 0, 9, 9}, 35.0f, "fill 0 0 3 9"},    // 3.5 rounds to 4
  };
  for (const Case& k : cases) {
    FakeForm form;
    TN_ProgressBarCaller c;
    c.SetFormProgress(&form, k.bar, 1);
    c.DrawFormProgress("", k.percent);
    ASSERT_EQ(form.log.size(), 3u) << k.fill;
    EXPECT_EQ(form.log[1], k.fill);
  }
  // A zero percent draws nothing; a bar moved elsewhere erases the old one.
  FakeForm form;
  TN_ProgressBarCaller c;
  c.SetFormProgress(&form, TRect{0, 0, 99, 9}, 1);
  c.DrawFormProgress("", 0.0f);
  EXPECT_EQ(form.log, (std::vector<std::string>{"cons 400 300 400 300"}));
  c.DrawFormProgress("", 10.0f);
  c.BarRect = TRect{0, 20, 99, 29};
  c.DrawFormProgress("", 20.0f);
  EXPECT_EQ(form.log.back(), "paint");
  EXPECT_EQ(form.log[form.log.size() - 3], "inval 100 50 110 60");
}

TEST_F(Progress, GlobalCallerFromInit) {
  N_InitProgress();
  ASSERT_NE(N_PBCaller, nullptr);
  TN_ProgressBarCaller* first = N_PBCaller;
  N_InitProgress();  // never replaced
  EXPECT_EQ(N_PBCaller, first);
  EXPECT_EQ(N_PBCaller->Format, "%2.1f %%");
  EXPECT_EQ(N_PBCaller->LastBar.Left, N_PBNothingDrawn);
  EXPECT_FALSE(N_PBCaller->Callback);
  N_FreeProgress();
  EXPECT_EQ(N_PBCaller, nullptr);
}

TEST(KeyState, UpByDefaultSettableAndFromTheWindowingSystem) {
  ReleaseAllKeys();
  for (int32_t vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) EXPECT_FALSE(N_KeyIsDown(vk)) << vk;
  SetKeyDown(VK_SHIFT, true);
  EXPECT_TRUE(N_KeyIsDown(VK_SHIFT));
  EXPECT_FALSE(N_KeyIsDown(VK_CONTROL));
  EXPECT_FALSE(N_KeyIsDown(-1));
  EXPECT_FALSE(N_KeyIsDown(1000));
  {
    auto keys = p3::WindowSystemHooks();
    keys.KeyDown = [](int32_t vk) { return vk == VK_MENU; };
    p3test::HooksScope scope(p3::SetWindowSystemHooks, keys);
    EXPECT_TRUE(N_KeyIsDown(VK_MENU));
    EXPECT_FALSE(N_KeyIsDown(VK_SHIFT));  // the hook answers, not the table
  }
  EXPECT_TRUE(N_KeyIsDown(VK_SHIFT));
  ReleaseAllKeys();
  EXPECT_FALSE(N_KeyIsDown(VK_SHIFT));
}
