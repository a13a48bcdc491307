// System report lines, the key wait and check-list flags.
#include "base/system_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cmath>
#include <fstream>

#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/window_system.h"
#include "text_patterns.h"

namespace {

// The flag is cleared first, so finding it set proves that the call did it. A null list is
// accepted: the family flags are set and no lines are written.
TEST(SysInfo, ReportLines) {
  N_WinNTFamily = false;
  N_AddSysInfo(nullptr, 0xFF);
  EXPECT_TRUE(N_WinNTFamily);
  EXPECT_FALSE(N_Win9xFamily);

  struct Case {
    int flags;
    int lines;
  };
  // Each count includes the closing empty line. The flags give 1, 1, 6, 4 and 2 lines of their
  // own, 14 together, so 0xFF makes 15.
  for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{2, 2}, Case{32, 7}, Case{64, 5}, Case{128, 3}, Case{0xFF, 15}}) {
    p3::TStringList sl;
    N_AddSysInfo(&sl, c.flags);
    ASSERT_EQ(sl.Count(), c.lines) << c.flags;
    EXPECT_EQ(sl[sl.Count() - 1], "");
  }
  p3::TStringList sl;
  N_AddSysInfo(&sl, 0xFF);
  EXPECT_TRUE(p3test::MatchesWhole(sl[0], "Linux \\S+ \\(Build \\d+\\) \\S+")) << sl[0];
  EXPECT_TRUE(p3test::MatchesWhole(sl[1], "CPU Frequency \\d+\\.\\d MHZ")) << sl[1];
  const char* mem[] = {"whole physical memory", "free  physical memory", "whole Paging file",
                       "free  Paging file",     "whole virtual memory",  "free  virtual memory"};
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(p3test::MatchesWhole(sl[2 + i], " *[\\d,]+\\.\\d - Megabytes of " + std::string(mem[i])))
        << sl[2 + i];
  // Whole physical memory agrees with the kernel's MemTotal.
  std::ifstream in("/proc/meminfo");
  // Reads a name and a number from each line and skips the rest, until MemTotal is reached and its
  // value is left in kb.
  std::string key;
  double kb = 0;
  while (in >> key >> kb && key != "MemTotal:") in.ignore(1000, '\n');
  std::string n = sl[2].substr(0, sl[2].find(" - "));
  // std::stod stops at a comma: "15,932.4" would be read as 15.
  n.erase(std::remove(n.begin(), n.end(), ','), n.end());
  // The report shows one decimal, so rounding alone may account for 0.05.
  EXPECT_NEAR(std::stod(n), kb / 1024.0, 0.051);
  EXPECT_TRUE(p3test::MatchesWhole(sl[8], " Total Addr Space  = +4,294,967,296 bytes")) << sl[8];
  EXPECT_TRUE(p3test::MatchesWhole(sl[13], " Total Free        = +[\\d,]+ bytes")) << sl[13];
}

TEST(SysInfo, SecondsSinceAndKeyWait) {
  const double now = p3::Now();
  // The argument is a time of day as a fraction of a day, without the date; 10.0 / 86400 is ten
  // seconds.
  EXPECT_NEAR(N_SecondsSince(now - std::floor(now) - 10.0 / 86400), 10.0, 0.5);

  struct Case {
    const char* name;
    std::vector<int32_t> keys;
    double ctrl, max, atLeast, below;
  };
  const Case cases[] = {
      {"no keys: the longest wait", {}, 5, 0.05, 0.04, 2},
      {"escape", {p3::VK_ESCAPE}, 5, 5, 0, 1},
      {"shift", {p3::VK_SHIFT}, 5, 5, 0, 1},
      {"ctrl held past its time", {p3::VK_CONTROL}, 0.05, 5, 0.04, 2},
  };
  // Keys go down before the wait starts and stay down during it. The limits are chosen so that
  // only one cause can end each wait in time: without keys the 0.05 s maximum, with Ctrl its own
  // 0.05 s.
  for (const Case& c : cases) {
    for (int32_t k : c.keys) p3::SetKeyDown(k, true);
    const auto t0 = std::chrono::steady_clock::now();
    N_WaitForKeys(c.ctrl, c.max);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Released before the checks, so the next case starts with no key down.
    p3::ReleaseAllKeys();
    EXPECT_GE(s, c.atLeast) << c.name;
    EXPECT_LT(s, c.below) << c.name;
  }
}

TEST(SysInfo, CheckListFlag) {
  // Items are found by their first text, not by the caption, and the fourth value is the flag
  // returned. "a" occurs twice with different flags and must give true; an unknown name gives
  // false.
  const std::vector<TN_CLBItem> items = {{"a", "A", false, true}, {"b", "B", true, false}, {"a", "A2", false, false}};
  EXPECT_TRUE(N_GetCLBItemFlag(items, "a"));
  EXPECT_FALSE(N_GetCLBItemFlag(items, "b"));
  EXPECT_FALSE(N_GetCLBItemFlag(items, "A"));
  EXPECT_FALSE(N_GetCLBItemFlag(items, "zz"));
}

}  // namespace
