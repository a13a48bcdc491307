// Tick timers with an injected clock: nested starts, overheads, reports, the
// calibration's overhead measurement, and the interval and byte-size texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/hooks.h"
#include "base/show_info.h"
#include "base/timers.h"
#include "hooks_scope.h"
#include "platform/exceptions.h"

namespace {
uint64_t g_timerNow = 0;
uint64_t g_step = 0;  // added after every reading
uint64_t FakeTimerClock() {
  uint64_t v = g_timerNow;
  g_timerNow += g_step;
  return v;
}

// Installs the fake clock, a 1 GHz frequency and zero overheads for a test.
struct FakeClockTest : ::testing::Test {
  p3test::HooksScope<TN_CPUCounterHooks> clock{N_SetCPUCounterHooks, TN_CPUCounterHooks{&FakeTimerClock}};
  double freq = 0;
  int32_t d1 = 0, d2 = 0;
  void SetUp() override {
    freq = N_CPUFrequency;
    d1 = N_CPUTimer1Delta;
    d2 = N_CPUTimer2Delta;
    N_CPUFrequency = 1e9;
    N_CPUTimer1Delta = 0;
    N_CPUTimer2Delta = 0;
    g_timerNow = 1000;
    g_step = 0;
  }
  void TearDown() override {
    N_CPUFrequency = freq;
    N_CPUTimer1Delta = d1;
    N_CPUTimer2Delta = d2;
  }
};
using Timers = FakeClockTest;

constexpr double kDay = 86400;
}  // namespace

TEST(TimeTexts, IntervalsInUnits) {
  struct Case { int32_t n; double seconds; const char* text; } cases[] = {
      {1, 0, "0.000 nsec "},
      {7, 0, "0.000 nsec "},
      {-1, 0, "0.000 nsec "},
      {1, 0.5, "0.500 sec.  "},
      {1, 12.5, "12.50 sec.  "},
      {1, 0.012, "12.00 msec. "},
      {1000, 0.012, "12.00 mcsec."},
      {1, 0.0005, "0.500 msec. "},
      {1, 50e-9, "50.00 nsec. "},
      {1, 5e-6, "5.000 mcsec."},
      {4, 2e-7, "50.00 nsec. "},
      {1, -0.5, "0.500 sec.  "},  // the length of the interval counts
      {0, 1.0, "(N=0!)"},
      // precision note: share of ten ticks of a 1 GHz clock
      {-1, 1e-6, "(1.0%)"},
      {-1, 1e-7, "(10.0%)"},
      {-1, 1e-8, "(>99%)"},
      {-1, 1e-3, ""},
  };
  const double freq = N_CPUFrequency;
  N_CPUFrequency = 1e9;
  for (const Case& c : cases)
    EXPECT_EQ(N_TimeIntervalToStr(c.n, c.seconds / kDay), c.text) << c.n << " " << c.seconds;
  N_CPUFrequency = freq;
}

TEST(TimeTexts, ByteSizes) {
  struct Case { int64_t size; const char* format; const char* text; } cases[] = {
      {0, "", "0.000 byte"},
      {5, "", "5.000 byte"},
      {100, "", "100.00 byte"},
      {101, "", "0.101 KB"},
      {100000, "", "100.00 KB"},
      {1500000, "", "1.500 MB"},
      {100000000, "", "100.00 MB"},
      {2000000000, "", "2.000 GB"},
      {12000000000LL, "", "12.00 GB"},
      {2048, "%.1f", "2.0 KB"},
      {7, "%4.0f", "   7 byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(N_BytesSizeToStr(c.size, c.format), c.text) << c.size;
}

TEST_F(Timers, SingleStopwatch) {
  TN_CPUTimer1 t;
  t.Start();
  g_timerNow += 12000000;  // 12 ms
  std::string text;
  t.StopToStr("Load", text);
  EXPECT_EQ(t.ElapsedTicks, 12000000);
  EXPECT_EQ(text, "Load : 12.00 msec. ");

  // The overhead is taken off every measurement; Start settles the interval
  // running since the last start before it starts again; Stop does not
  // restart.
  N_CPUTimer1Delta = 100;
  t.Start();
  EXPECT_EQ(t.ElapsedTicks, 12000000 - 100);
  g_timerNow += 600;
  t.Start();
  EXPECT_EQ(t.ElapsedTicks, 500);
  g_timerNow += 1100;
  t.Stop();
  EXPECT_EQ(t.ElapsedTicks, 1000);

  std::vector<std::string> shown;
  N_MEDebFlags = N_mdfShowInfo;  // the info output is switched on
  auto prevHooks = N_ShowInfoHooks();
  prevHooks.Text = [&](const std::string& s) { shown.push_back(s); };
  p3test::HooksScope prev(N_SetShowInfoHooks, prevHooks);
  g_timerNow += 2100;
  t.StopAndShow("X");
  N_MEDebFlags = 0;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "X : 3.100 mcsec.");  // 1100 + 2100 - 100
}

TEST_F(Timers, NestedStartsCountOnceAndAddTheOuterInterval) {
  TN_CPUTimer2 t(4);
  t.Start(2);
  g_timerNow += 100;
  t.Start(2);  // nested
  g_timerNow += 50;
  t.Stop(2);
  EXPECT_EQ(t.Timers[2].Level, 1);
  EXPECT_EQ(t.Timers[2].Sum, 0);
  g_timerNow += 25;
  t.Stop(2);
  EXPECT_EQ(t.Timers[2].Starts, 1);
  EXPECT_EQ(t.Timers[2].Level, 0);
  EXPECT_EQ(t.Timers[2].Sum, 175);

  // A second run accumulates; the overhead comes off each outer interval.
  N_CPUTimer2Delta = 5;
  t.Start(2);
  g_timerNow += 40;
  t.Stop(2);
  EXPECT_EQ(t.Timers[2].Starts, 2);
  EXPECT_EQ(t.Timers[2].Sum, 175 + 35);

  // A stop without its start changes nothing.
  t.Stop(1);
  EXPECT_EQ(t.Timers[1].Sum, 0);
  EXPECT_EQ(t.Timers[1].Level, 0);
  EXPECT_THROW(t.Start(4), p3::ERangeError);
  EXPECT_THROW(t.Stop(-1), p3::ERangeError);
}

TEST_F(Timers, InitTimersLengthensClearsAndKeepsNames) {
  TN_CPUTimer2 t(2);
  t.Timers[1].Name = "Keep";
  t.Start(1);
  g_timerNow += 10;
  t.Stop(1);
  t.Start(0);
  t.InitTimers(1);  // never shortens
  ASSERT_EQ(t.Timers.size(), 2u);
  EXPECT_EQ(t.Timers[1].Name, "Keep");
  for (const TN_CPUTimer2Data& d : t.Timers) {
    EXPECT_EQ(d.Starts, 0);
    EXPECT_EQ(d.Level, 0);
    EXPECT_EQ(d.Sum, 0);
  }
  t.InitTimers(5);
  EXPECT_EQ(t.Timers.size(), 5u);
}

TEST_F(Timers, ReportLines) {
  TN_CPUTimer2 t(6);
  t.Timers[1].Name = "Load";
  t.Timers[4].Name = "A name longer than fifteen";
  t.Start(1);
  g_timerNow += 2000000;  // 2 ms
  t.Stop(1);
  for (int i = 0; i < 2; ++i) {  // slot 3: two runs of 0.5 ms
    t.Start(3);
    g_timerNow += 500000;
    t.Stop(3);
  }
  t.Start(4);
  g_timerNow += 30;
  t.Stop(4);
  t.Start(5);
  t.Start(5);  // still running, nested

  std::vector<std::string> lines;
  t.ReportLines(6, lines);
  const std::vector<std::string> expected = {
      "01 (100% 1) Load           : 2.000 msec. ",
      "03 ( 50% 2) Timer 3        : 1.000 msec. (0.500 msec. )",
      "04 (  0% 1) A name longer than fifteen: 30.00 nsec. (33.3%)",
      "Timer 05(NTimes=1) is not stopped!",
  };
  EXPECT_EQ(lines, expected);
  // Names given by the report stay in the slots.
  EXPECT_EQ(t.Timers[3].Name, "Timer 3        ");
  EXPECT_EQ(t.Timers[0].Name, "");  // unused slot untouched

  // Only the first SlotCount slots; ShowReport ends with an empty line.
  std::vector<std::string> shown;
  N_MEDebFlags = N_mdfShowInfo;
  auto prevHooks = N_ShowInfoHooks();
  prevHooks.Text = [&](const std::string& s) { shown.push_back(s); };
  p3test::HooksScope prev(N_SetShowInfoHooks, prevHooks);
  t.ShowReport(2);
  N_MEDebFlags = 0;
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], expected[0]);
  EXPECT_EQ(shown[1], "");
}

TEST_F(Timers, ReportWithoutPositiveSumsAndWideStartCounts) {
  TN_CPUTimer2 t(3);
  t.Timers[0].Starts = 120;  // three digits of starts
  t.Timers[2].Starts = 7;
  std::vector<std::string> lines;
  t.ReportLines(99, lines);  // more slots than the table has
  ASSERT_EQ(lines.size(), 2u);
  // A zero interval prints "0.000 nsec " for every N, the note included.
  EXPECT_EQ(lines[0], "00 (  0% 120) Timer 0        : 0.000 nsec (0.000 nsec )0.000 nsec ");
  EXPECT_EQ(lines[1], "02 (  0% 007) Timer 2        : 0.000 nsec (0.000 nsec )0.000 nsec ");
}

TEST_F(Timers, CalibrationMeasuresOverheads) {
  g_step = 3;  // every reading of the counter takes 3 ticks
  EXPECT_EQ(N_CalibrateCPUClock(100), 1e9);
  EXPECT_EQ(N_CPUTimer1Delta, 3);
  EXPECT_EQ(N_CPUTimer2Delta, 3);
  EXPECT_EQ(N_PerfFrequency, 1000000000);
  // With the measured overheads an empty pair measures nothing.
  TN_CPUTimer1 t1;
  t1.Start();
  t1.Stop();
  EXPECT_EQ(t1.ElapsedTicks, 0);
  TN_CPUTimer2 t2(1);
  t2.Start(0);
  t2.Stop(0);
  EXPECT_EQ(t2.Timers[0].Sum, 0);
}

TEST(TimersGlobal, InitCreatesNamedTablesAndCalibrates) {
  N_InitTimers();
  ASSERT_NE(N_DrawTimers, nullptr);
  ASSERT_NE(N_LoadTimers, nullptr);
  for (TN_CPUTimer1* t : N_CPUTimers1) EXPECT_NE(t, nullptr);
  EXPECT_EQ(N_DrawTimers->Timers.size(), 20u);
  EXPECT_EQ(N_LoadTimers->Timers.size(), 30u);
  EXPECT_EQ(N_DrawTimers->Timers[3].Name, "UserPolyline  ");
  EXPECT_EQ(N_DrawTimers->Timers[2].Name, "");
  EXPECT_EQ(N_LoadTimers->Timers[16].Name, "UDBase.GetChildFromText(SelfOnly)");
  EXPECT_EQ(N_LoadTimers->Timers[19].Name, "");
  EXPECT_EQ(N_CPUFrequency, 1e9);
  EXPECT_GE(N_CPUTimer1Delta, 0);
  // The real clock moves forward.
  const uint64_t a = N_CPUCounter();
  const uint64_t b = N_CPUCounter();
  EXPECT_GE(b, a);
  N_FreeTimers();
  EXPECT_EQ(N_DrawTimers, nullptr);
}
