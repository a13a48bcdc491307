// Tick timers: a monotonic nanosecond counter, its calibration (timer
// overheads), the single stopwatch TN_CPUTimer1, the table of nestable
// accumulating timers TN_CPUTimer2, and the texts of time intervals and byte
// sizes. Used by the progress caller, profiling reports and size displays.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Ticks of the counter; ticks per second are N_CPUFrequency. The counter of
// the tick-counter table (TN_CPUCounterHooks in base/hooks.h: tests put in a
// clock), without it the monotonic nanosecond clock.
uint64_t N_CPUCounter();

// Values set by the calibration.
extern double N_CPUFrequency;       // ticks per second (1e9 before calibration)
extern int32_t N_CPUTimer1Delta;    // ticks an empty TN_CPUTimer1 start and stop measure
extern int32_t N_CPUTimer2Delta;    // ticks an empty TN_CPUTimer2 slot start and stop measure
extern int32_t N_PerfFrequency;     // low 32 bits of the reference counter's frequency
extern int32_t N_PerfDelta;         // reference ticks between two consecutive readings

// Measures the timer overheads (five empty start-stop pairs of each timer
// kind) and returns the counter frequency. The counter is the monotonic
// nanosecond clock, whose rate is exact, so no sleep against a reference
// counter and no priority change is needed; Milliseconds is not used.
double N_CalibrateCPUClock(int32_t Milliseconds);

class TN_CPUTimer1 {
public:
  uint64_t StartTicks = 0;
  int64_t ElapsedTicks = 0;

  void Start();  // settles a running interval, then starts anew
  void Stop();
  void ToStr(std::string_view Name, std::string& Text) const;
  void StopToStr(std::string_view Name, std::string& Text);
  void Show(std::string_view Name) const;  // to N_ShowInfoStr
  void StopAndShow(std::string_view Name);
};

struct TN_CPUTimer2Data {
  std::string Name;
  int32_t Starts = 0;     // outermost starts since the last reset
  int32_t Level = 0;      // nesting depth, 0 when not running
  int64_t StartTicks = 0; // outermost start plus N_CPUTimer2Delta
  int64_t Sum = 0;        // ticks of completed outermost intervals
};
using TN_CPUTimers2 = std::vector<TN_CPUTimer2Data>;

class TN_CPUTimer2 {
public:
  TN_CPUTimers2 Timers;

  explicit TN_CPUTimer2(int32_t SlotCount = 0) { InitTimers(SlotCount); }
  // Lengthens the table to SlotCount (never shortens); clears starts, level
  // and sum of every slot; names stay.
  void InitTimers(int32_t SlotCount);
  // A slot outside the table raises ERangeError.
  void Start(int32_t Slot);
  // Ends the innermost start; a slot that is not running is left as it is.
  void Stop(int32_t Slot);
  // Report of the first SlotCount slots to N_ShowInfoStr.
  void ShowReport(int32_t SlotCount);
  // The report's lines (what ShowReport sends), without the closing empty line.
  void ReportLines(int32_t SlotCount, std::vector<std::string>& Lines);
};

// Interval in days as a value with a unit of N repetitions; N = -1 gives the
// precision note, N = 0 "(N=0!)".
std::string N_TimeIntervalToStr(int32_t N, double Interval);
// Size in bytes with a decimal unit (byte, KB, MB, GB); an empty Format picks
// "%5.2f" or "%5.3f".
std::string N_BytesSizeToStr(int64_t Size, std::string_view Format = {});

// The process-wide timers, created by N_InitTimers (which also calibrates).
extern TN_CPUTimer1* N_CPUTimers1[4];
extern TN_CPUTimer2* N_DrawTimers;  // 20 slots
extern TN_CPUTimer2* N_LoadTimers;  // 30 slots
void N_InitTimers();
void N_FreeTimers();
