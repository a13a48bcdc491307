// System check and report, the key wait and check-list flags. The version
// and memory checks report what Linux offers (kernel name and release,
// /proc/meminfo, the system heap's figures). Window helpers (cursor, combo
// box, popup menus) are in base/ui/window_helpers.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/strings.h"
#include "platform/win_types.h"

// Set by N_AddSysInfo. On Linux the NT family flag is set (32-bit drawing
// coordinates); the 9x family flag stays false.
extern bool N_Win9xFamily;
extern bool N_WinNTFamily;

// Sets the family flags and, when Strings is given, adds the report lines
// AFlags asks for: 1 system name, build and machine; 2 processor frequency;
// 32 six lines of memory in megabytes; 64 and 128 the system heap's
// statistics; then one empty line.
void N_AddSysInfo(p3::TStringList* Strings, int32_t AFlags);
// Seconds from ATime (a time of day as a fraction of a day) to now.
double N_SecondsSince(double ATime);
// Busy wait until Escape, Shift, Ctrl released after being held, Ctrl held
// longer than ACtrlSeconds, or AMaxSeconds passed.
void N_WaitForKeys(double ACtrlSeconds, double AMaxSeconds);

struct TN_CLBItem {
  std::string Name;
  std::string Caption;
  bool Kind = false;
  bool Checked = false;
};
// Checked flag of the first item named exactly AName; false when none.
bool N_GetCLBItemFlag(const std::vector<TN_CLBItem>& AItems, std::string_view AName);
