// System check and report, key wait, check-list flags, file lists with
// recursive deletion. The version and memory checks report what Linux
// offers (kernel name and release, /proc/meminfo, the system heap's figures).
// Window helpers (cursor, combo box, popup menus) are in base/ui/window_helpers.h.
#pragma once
#include <cstdint>
#include <memory>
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

// One entry of a file list.
class TN_FileAttribs {
public:
  std::string FullName;  // the folder part of the mask + the entry's name
  int32_t Attribs = 0;   // 0x10 marks a folder
  int32_t Size = 0;      // low 32 bits of the size
  double DateTime = 0;   // last write time
};
using TN_FileList = std::vector<std::unique_ptr<TN_FileAttribs>>;

// Entries matching APathMask ("folder\mask"), files and folders, hidden ones
// too, without "." and ".."; nullptr when nothing matches (also when the
// folder is missing); an empty list when only "." and ".." would match.
std::unique_ptr<TN_FileList> N_GetFileList(std::string_view APathMask);
// Folders are emptied (all their contents) and removed, files deleted.
// Failures are passed over. Symbolic links are removed, never entered.
void N_DeleteFilesByList(const TN_FileList& AList);
// Deletes the entries matching APathMask; with AFlags bit 0 the mask is
// applied in every sub-folder at any depth too.
void N_DeleteFiles(std::string_view APathMask, int32_t AFlags);
