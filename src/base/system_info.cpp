// System check and report, key wait and check-list flags (see system_info.h).
#include "base/system_info.h"

#include <sys/utsname.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "base/timers.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/heap.h"
#include "platform/window_system.h"

// Builds a text report on the running system from uname, /proc/meminfo and the heap's statistics,
// and adds small helpers for elapsed time, key polling and check-list lookup. N_AddSysInfo sets
// the two family flags below before it looks at the list, then appends the sections selected by
// bits. The time helpers work on day-based values, so differences are scaled by 86400 to give
// seconds.
bool N_Win9xFamily = false;
bool N_WinNTFamily = false;

namespace {

// Values of /proc/meminfo in bytes, 0 when missing.
double MemInfo(const std::string& All, const char* Key) {
  const std::string K = std::string("\n") + Key + ":";
  // The added line feed lets the key match on the first line too, and only at a line's start.
  size_t P = ("\n" + All).find(K);
  if (P == std::string::npos) return 0;
  // P counts the added line feed, hence the -1: for "MemTotal" on the first line P is 0 and K has
  // 10 characters, so reading starts at offset 9, just after the colon.
  std::istringstream In(All.substr(P + K.size() - 1));
  double V = 0;
  In >> V;
  // The file gives kB: 16 becomes 16384 bytes.
  return V * 1024.0;
}

}  // namespace

void N_AddSysInfo(p3::TStringList* Strings, int32_t AFlags) {
  utsname U{};
  uname(&U);
  N_Win9xFamily = false;
  N_WinNTFamily = true;
  // A null list is a valid call that only sets the flags.
  if (!Strings) return;
  if (AFlags & 1) {
    // The build is the kernel's build number ("#1 SMP ...").
    int32_t Build = 0;
    const char* H = std::strchr(U.version, '#');
    // Only the digits right after "#" are converted; with none there, Build stays 0.
    if (H) Build = p3::StrToIntDef(std::string_view(H + 1, std::strspn(H + 1, "0123456789")), 0);
    Strings->Add(p3::Format("%s (Build %d) %s", std::string(U.sysname) + " " + U.release, Build,
                            std::string(U.machine)));
  }
  if (AFlags & 2) Strings->Add(p3::Format("CPU Frequency %.1f MHZ", N_CPUFrequency / 1000000.0));
  if (AFlags & 32) {
    std::string All;
    p3::TryReadFileBytes("/proc/meminfo", All);
    const double MB = 1048576.0;
    // Committed_AS can exceed CommitLimit when the kernel overcommits, so the free figure below is
    // held at 0.
    const double CommitLimit = MemInfo(All, "CommitLimit"), Committed = MemInfo(All, "Committed_AS");
    Strings->Add(p3::Format("%8.1n - Megabytes of whole physical memory", MemInfo(All, "MemTotal") / MB));
    Strings->Add(p3::Format("%8.1n - Megabytes of free  physical memory", MemInfo(All, "MemAvailable") / MB));
    Strings->Add(p3::Format("%8.1n - Megabytes of whole Paging file", MemInfo(All, "SwapTotal") / MB));
    Strings->Add(p3::Format("%8.1n - Megabytes of free  Paging file", MemInfo(All, "SwapFree") / MB));
    Strings->Add(p3::Format("%8.1n - Megabytes of whole virtual memory", CommitLimit / MB));
    Strings->Add(p3::Format("%8.1n - Megabytes of free  virtual memory",
                            (CommitLimit > Committed ? CommitLimit - Committed : 0) / MB));
  }
  const p3::HeapStats H = p3::HeapGetStats();
  const double Range = 4294967296.0, Used = double(H.usedRange), Live = double(H.liveBytes);
  if (AFlags & 64) {
    Strings->Add(p3::Format(" Total Addr Space  = %13.0n bytes", Range));
    Strings->Add(p3::Format(" Total Uncommitted = %13.0n bytes", Range - Used));
    Strings->Add(p3::Format(" Total Committed   = %13.0n bytes", Used));
    Strings->Add(p3::Format(" Total Overhead    = %13.0n bytes", double(H.liveBlocks) * 8.0));
  }
  if (AFlags & 128) {
    Strings->Add(p3::Format(" Total Allocated   = %13.0n bytes", Live));
    Strings->Add(p3::Format(" Total Free        = %13.0n bytes", Used > Live ? Used - Live : 0.0));
  }
  // Added even when AFlags selects no section.
  Strings->Add("");
}

double N_SecondsSince(double ATime) {
  const double Now = p3::Now();
  // Dropping the whole days leaves the time of day: with ATime 0.5 at 12:00:10 the result is about
  // 10.
  return (Now - std::floor(Now) - ATime) * 86400.0;
}

void N_WaitForKeys(double ACtrlSeconds, double AMaxSeconds) {
  const double Start = p3::Now();
  // Negative means Ctrl has not been seen down yet.
  double CtrlSince = -1;
  auto Seconds = [](double From) { return (p3::Now() - From) * 86400.0; };
  while (!p3::AsyncKeyDown(p3::VK_ESCAPE)) {
    if (p3::AsyncKeyDown(p3::VK_CONTROL)) {
      // The first pass that sees Ctrl down starts its clock; later passes measure against it.
      if (CtrlSince < 0) CtrlSince = p3::Now();
      else if (Seconds(CtrlSince) > ACtrlSeconds) return;
    } else if (CtrlSince >= 0) {
      // Ctrl was down on an earlier pass and is now up.
      return;
    }
    if (p3::AsyncKeyDown(p3::VK_SHIFT)) return;
    if (Seconds(Start) > AMaxSeconds) return;
  }
}

bool N_GetCLBItemFlag(const std::vector<TN_CLBItem>& AItems, std::string_view AName) {
  for (const TN_CLBItem& I : AItems)
    if (I.Name == AName) return I.Checked;
  // An unknown name reads the same as an unchecked item.
  return false;
}
