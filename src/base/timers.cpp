// Tick timers, their calibration, and interval and byte-size texts.
#include "base/timers.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/hooks.h"
#include "base/show_info.h"
#include "platform/exceptions.h"
#include "platform/format.h"

// Turns readings of one tick counter into stopwatch times, per-slot profiling sums and readable
// texts. N_CalibrateCPUClock measures what an empty start and stop cost, and both timer classes
// take that cost off their intervals. ToStr and ReportLines divide ticks by N_CPUFrequency and by
// 86400, because N_TimeIntervalToStr expects days. N_InitTimers has to run before the global timer
// pointers are used: they are null until then and again after N_FreeTimers.
double N_CPUFrequency = 1e9;
int32_t N_CPUTimer1Delta = 0;
int32_t N_CPUTimer2Delta = 0;
int32_t N_PerfFrequency = -1;
int32_t N_PerfDelta = 0;

// N_InitTimers and N_FreeTimers own these objects; a pointer copied from here dangles after either
// call.
TN_CPUTimer1* N_CPUTimers1[4] = {};
TN_CPUTimer2* N_DrawTimers = nullptr;
TN_CPUTimer2* N_LoadTimers = nullptr;

namespace {
uint64_t ClockNs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}
}  // namespace

uint64_t N_CPUCounter() {
  // The hook is looked up on each call, so a clock put in later takes effect at once. Calibration
  // returns 1e9 whatever the hook is, so interval texts assume a clock that ticks in nanoseconds.
  const auto& counter = N_CPUCounterHooks().Counter;
  return counter ? counter() : ClockNs();
}

double N_CalibrateCPUClock(int32_t) {
  N_PerfFrequency = 1000000000;  // the reference is the same nanosecond clock
  const uint64_t r1 = ClockNs();
  const uint64_t r2 = ClockNs();
  N_PerfDelta = int32_t(r2 - r1);

  // Start and Stop apply these corrections themselves, so both must be zero while the raw cost is
  // measured; otherwise a second calibration would subtract the result of the first.
  N_CPUTimer1Delta = 0;
  N_CPUTimer2Delta = 0;
  TN_CPUTimer2 local(1);
  // When N_DrawTimers exists, its slot 0 does the measuring: InitTimers clears the sums of the
  // whole table, and the five test pairs stay in slot 0 until the next InitTimers.
  TN_CPUTimer2& table = N_DrawTimers ? *N_DrawTimers : local;
  table.InitTimers(1);
  TN_CPUTimer1 single;
  int64_t sum1 = 0;
  for (int pair = 0; pair < 5; ++pair) {
    single.Start();
    single.Stop();
    sum1 += single.ElapsedTicks;
    table.Start(0);
    table.Stop(0);
  }
  // Mean of the five pairs, rounded: a sum of 212 ticks gives 42.
  N_CPUTimer1Delta = int32_t(std::llround(double(sum1) / 5));
  N_CPUTimer2Delta = int32_t(std::llround(double(table.Timers[0].Sum) / 5));
  return 1e9;
}

// ---- TN_CPUTimer1 ----

void TN_CPUTimer1::Start() {
  // On a fresh timer StartTicks is 0, so ElapsedTicks means nothing until the next Stop.
  Stop();
  StartTicks = N_CPUCounter();
}

void TN_CPUTimer1::Stop() {
  // StartTicks is kept, so repeated stops all measure from the same start. An interval shorter
  // than the correction comes out negative.
  ElapsedTicks = int64_t(N_CPUCounter() - StartTicks) - N_CPUTimer1Delta;
}

void TN_CPUTimer1::ToStr(std::string_view Name, std::string& Text) const {
  Text = std::string(Name) + " : " + N_TimeIntervalToStr(1, double(ElapsedTicks) / N_CPUFrequency / 86400);
}

void TN_CPUTimer1::StopToStr(std::string_view Name, std::string& Text) {
  Stop();
  ToStr(Name, Text);
}

void TN_CPUTimer1::Show(std::string_view Name) const {
  std::string text;
  ToStr(Name, text);
  N_ShowInfoStr(text);
}

void TN_CPUTimer1::StopAndShow(std::string_view Name) {
  Stop();
  Show(Name);
}

// ---- TN_CPUTimer2 ----

void TN_CPUTimer2::InitTimers(int32_t SlotCount) {
  if (SlotCount > int32_t(Timers.size())) Timers.resize(size_t(SlotCount));
  // Level is cleared too, so a running slot is dropped and its later Stop adds nothing.
  for (TN_CPUTimer2Data& t : Timers) {
    t.Starts = 0;
    t.Level = 0;
    t.Sum = 0;
  }
}

void TN_CPUTimer2::Start(int32_t Slot) {
  p3::CheckIndex(Slot, int64_t(Timers.size()));
  TN_CPUTimer2Data& t = Timers[size_t(Slot)];
  if (t.Level > 0) {
    // Only the outermost pair is timed: Start, Start, Stop, Stop takes Level through 1, 2, 1, 0
    // and counts as one start, so recursive code is not summed twice.
    ++t.Level;
    return;
  }
  ++t.Starts;
  t.Level = 1;
  // Moving the start forward by the overhead removes it from the interval that Stop adds to Sum.
  t.StartTicks = int64_t(N_CPUCounter()) + N_CPUTimer2Delta;
}

void TN_CPUTimer2::Stop(int32_t Slot) {
  p3::CheckIndex(Slot, int64_t(Timers.size()));
  TN_CPUTimer2Data& t = Timers[size_t(Slot)];
  if (t.Level > 1) {
    --t.Level;
    return;
  }
  if (t.Level <= 0) return;  // a stop without its start must not add a bogus interval
  t.Level = 0;
  t.Sum += int64_t(N_CPUCounter()) - t.StartTicks;
}

void TN_CPUTimer2::ReportLines(int32_t SlotCount, std::vector<std::string>& Lines) {
  Lines.clear();
  const int32_t n = std::clamp<int32_t>(SlotCount, 0, int32_t(Timers.size()));
  int64_t maxSum = 0;
  int32_t maxStarts = 1;
  bool anySum = false;
  for (int32_t i = 0; i < n; ++i) {
    TN_CPUTimer2Data& t = Timers[size_t(i)];
    if (t.Starts == 0) continue;
    // The first used slot sets the maximum even if its sum is negative, which the overhead
    // correction can cause.
    if (!anySum || t.Sum > maxSum) maxSum = t.Sum;
    anySum = true;
    maxStarts = std::max(maxStarts, t.Starts);
    if (t.Name.empty()) t.Name = p3::Format("Timer %d", i);
    // The padded name is stored in the slot and remains for later reports.
    if (t.Name.size() < 15) t.Name.resize(15, ' ');
  }
  // Width of the start counts: a maximum of 250 gives ceil(2.4) = 3, so 7 starts print as 007.
  const int32_t digits = int32_t(std::ceil(std::log10(double(maxStarts))));
  for (int32_t i = 0; i < n; ++i) {
    const TN_CPUTimer2Data& t = Timers[size_t(i)];
    if (t.Starts == 0) continue;
    if (t.Level > 0) {
      // Sum lacks the interval still open, so a running slot gets a notice instead of figures.
      Lines.push_back(p3::Format("Timer %.2d(NTimes=%d) is not stopped!", i, t.Starts));
      continue;
    }
    // With no positive sum among the used slots every share is shown as 0.
    const double share = maxSum > 0 ? 100.0 * double(t.Sum) / double(maxSum) : 0.0;
    std::string line = p3::Format("%.2d (%3.0f%s %.*d) ", i, share, "%", digits, t.Starts);
    const double interval = double(t.Sum) / N_CPUFrequency / 86400;
    if (t.Starts > 0) line += t.Name + ": " + N_TimeIntervalToStr(1, interval);
    if (t.Starts > 1) line += "(" + N_TimeIntervalToStr(t.Starts, interval) + ")";
    line += N_TimeIntervalToStr(-1, interval);
    Lines.push_back(std::move(line));
  }
}

void TN_CPUTimer2::ShowReport(int32_t SlotCount) {
  std::vector<std::string> lines;
  ReportLines(SlotCount, lines);
  for (const std::string& line : lines) N_ShowInfoStr(line);
  N_ShowInfoStr("");
}

// ---- Texts ----

namespace {
std::string ValueWithUnit(double value, std::string_view format, const char* unit) {
  // A caller's format must consume exactly one double, since the unit follows as the second
  // argument.
  std::string fmt(format.empty() ? (value >= 10 ? "%5.2f" : "%5.3f") : format);
  fmt += " %s";
  return p3::Format(fmt, value, unit);
}
}  // namespace

std::string N_TimeIntervalToStr(int32_t N, double Interval) {
  // Tested before N, so a zero interval gives this text for every N and the division by s below
  // never meets zero.
  if (Interval == 0) return "0.000 nsec ";
  const double s = std::fabs(Interval) * 86400;
  if (N == -1) {
    // Ten ticks as a percentage of the interval: at 1e9 ticks per second, 1 microsecond gives
    // 1.0%.
    const double p = 10 / N_CPUFrequency * 100 / s;
    if (p > 99) return "(>99%)";
    if (p <= 0.1) return "";
    return p3::Format("(%.1f%s)", p, "%");
  }
  if (N == 0) return "(N=0!)";
  const double q = s / N;
  const char* unit = "nsec. ";
  double value = q * 1e9;
  // Later tests override earlier ones, so the limits must stay in ascending order. 0.00025 s
  // passes the first two and prints as 0.250 msec.
  if (q > 1e-7) { unit = "mcsec."; value = q * 1e6; }
  if (q > 1e-4) { unit = "msec. "; value = q * 1000; }
  if (q > 0.1) { unit = "sec.  "; value = q; }
  return ValueWithUnit(value, {}, unit);
}

std::string N_BytesSizeToStr(int64_t Size, std::string_view Format) {
  const char* unit = "byte";
  double value = double(Size);
  // A unit is left above 100 of it, not 1000: 250 bytes print as 0.250 KB and 250000 as 0.250 MB.
  // Negative sizes stay in bytes.
  if (Size > 100) { unit = "KB"; value = double(Size) * 0.001; }
  if (Size > 100000) { unit = "MB"; value = double(Size) * 1e-6; }
  if (Size > 100000000) { unit = "GB"; value = double(Size) * 1e-9; }
  return ValueWithUnit(value, Format, unit);
}

// ---- Process-wide timers ----

namespace {
void NameSlots(TN_CPUTimer2& t, std::initializer_list<std::pair<int, const char*>> names) {
  // The index is not checked here, so each slot named must lie inside the table.
  for (const auto& [slot, name] : names) t.Timers[size_t(slot)].Name = name;
}
}  // namespace

void N_InitTimers() {
  N_FreeTimers();
  for (TN_CPUTimer1*& t : N_CPUTimers1) t = new TN_CPUTimer1();
  N_DrawTimers = new TN_CPUTimer2(20);
  NameSlots(*N_DrawTimers, {{0, "DrawNewLines1 "}, {1, "SetPenBrushAtr"}, {3, "UserPolyline  "},
                            {4, "DrawPath      "}, {10, "ClipLine      "}, {11, "AffConvCoords "},
                            {12, "WinPolyline   "}});
  N_LoadTimers = new TN_CPUTimer2(30);
  NameSlots(*N_LoadTimers, {{1, "UDFieldsDescr.GetDataFromSTBuf"},
                            {2, "K_GetDataFromSTBuf"},
                            {3, "RArray.GetFromSTBuf (not Empty)"},
                            {4, "parse atributes"},
                            {5, "St.nextToken"},
                            {6, "AttrList.Add"},
                            {7, "hasMoreTokens"},
                            {8, "UDBase.GetFromText"},
                            {9, "UDBase.GetChildsFromText"},
                            {10, "UDBase.LoadTreeFromTextFile"},
                            {11, "SBuf.LoadFromFile"},
                            {12, "K_BuildDirectReferences"},
                            {13, "SLSRLoadFromAnyFile"},
                            {14, "UDBase.GetChildFromText"},
                            {15, "UDBase.GetChildFromText(Tags)"},
                            {16, "UDBase.GetChildFromText(SelfOnly)"},
                            {17, "GetChilds-N*GetChild(1)"},
                            {18, "GetChilds-N*GetChild(2aGetTag)"},
                            {20, "node.GetFieldsFromText"},
                            {21, "GetChilds-N*GetChild(2)"},
                            {22, "GetChilds-N*GetChild(3)"},
                            {23, "STBuf.GetTagAttr(Empty)"},
                            {24, "STBuf.GetTagAttr(NotEmpty)"},
                            {25, "STBuf.GetTag"}});
  // Runs after the tables are made because it measures with N_DrawTimers; its reset keeps the slot
  // names.
  N_CPUFrequency = N_CalibrateCPUClock(100);
}

void N_FreeTimers() {
  for (TN_CPUTimer1*& t : N_CPUTimers1) {
    delete t;
    // Nulling allows a repeated call and makes a later calibration use its local table.
    t = nullptr;
  }
  delete N_DrawTimers;
  N_DrawTimers = nullptr;
  delete N_LoadTimers;
  N_LoadTimers = nullptr;
}
