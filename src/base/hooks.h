// The calls the base layer makes without linking the code that answers them:
// the serialisation buffers' files and progress, the info window's texts, the
// info watch's window, console and echo, the protocol file names, the tick
// counter, the SPL value texts of the ini values and the popup menu texts.
// Higher layers fill them at start-up; tests fill fakes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace p3 {
class TStringList;
}
struct TK_DFile;
struct TK_DFCreateParams;
class TK_InfoWatch;
class TK_IWWindowIntf;

// Serial buffers: file and progress access of the two serialisation buffers
// (serial_io.h). File names are passed on as given; the functions behind
// the table expand their macros. The virtual files fill the file members
// (tree/virtual_files.cpp:K_VFInstallSBufHooks, called by the program's
// start-up K_AppStartUp). Without them disk files serve (bare
// or data-file containers, names through K_ExpandFileName), and without the
// progress members the global progress caller N_PBCaller (when it exists).
// K_InitSerialBufs empties the table.
struct TK_SBufHooks {
  // Text buffer: fills Lines from the file (split at CR LF, LF or CR); false
  // when it cannot be read.
  std::function<bool(p3::TStringList& Lines, std::string_view FileName)> LoadStrings;
  // Text buffer: writes every line followed by CR LF (replacing the file
  // through a temporary file).
  std::function<void(const p3::TStringList& Lines, std::string_view FileName)> SaveStrings;
  // Binary buffer: opens the file for reading (DFile receives its state) and
  // reads its first Count bytes into Buffer; unless CloseAfter the file stays
  // open at its first data byte. False when it cannot be opened or is shorter.
  std::function<bool(std::string_view FileName, TK_DFile& DFile, void* Buffer, int32_t Count, bool CloseAfter)>
      OpenRead;
  // Binary buffer: the whole data (DFile.DFDataSize bytes) of a file opened
  // by OpenRead, checked; closes it. False on any failure.
  std::function<bool(std::string_view FileName, TK_DFile& DFile, void* Buffer)> ReadAll;
  // Binary buffer: writes Size bytes as one file in the form Params selects.
  std::function<void(std::string_view FileName, const TK_DFCreateParams& Params, void* Data, int32_t Size)> WriteAll;
  // The progress display of a load or save.
  std::function<void(double Maximum)> ProgressStart;
  std::function<void(double Current)> ProgressUpdate;
  std::function<void()> ProgressFinish;
};
// Installs a table; returns the one it replaces.
TK_SBufHooks K_SetSBufHooks(const TK_SBufHooks& Hooks);
// The installed table; a member nobody filled is empty.
const TK_SBufHooks& K_SBufHooks();

// Show info: the info window as the receiver of the developers' diagnostic
// lines (show_info.h) and as a viewer of whole texts (the run protocol of the
// drawing side). Filled by the form framework's start-up (forms/ui/
// install.cpp:N_InstallFormsUi); without it the lines go to the debug dump
// alone and the texts nowhere.
struct TN_ShowInfoHooks {
  // One text (control texts "\0F", "\0S" included).
  std::function<void(const std::string& Text)> Text;
  // The lines of a list; empty: Text gets them one by one.
  std::function<void(const p3::TStringList& Lines)> Lines;
  // Appends a line to the window only while it is shown.
  std::function<void(const std::string& Line)> AddLineIfOpen;
  // Creates and shows the window with the caption and the lines as its text.
  std::function<void(const std::string& Caption, const p3::TStringList& Lines)> ShowText;
};
// Installs a table; returns the one it replaces.
TN_ShowInfoHooks N_SetShowInfoHooks(const TN_ShowInfoHooks& Hooks);
// The installed table; a member nobody filled is empty.
const TN_ShowInfoHooks& N_ShowInfoHooks();

// Info watch window: the "Watch Info" window of an info watch (info_watch.h).
// Filled by the form framework's start-up (forms/ui/install.cpp:
// N_InstallFormsUi); without it no window is shown (batch runs).
struct TK_IWWindowHooks {
  // A new window for the watch (nullptr: none can be shown). The window calls
  // TK_InfoWatch::WindowClosed when the user closes it.
  std::function<TK_IWWindowIntf*(TK_InfoWatch& Watch)> CreateWindow;
};
// Installs a table; returns the one it replaces.
TK_IWWindowHooks K_SetIWWindowHooks(const TK_IWWindowHooks& Hooks);
// The installed table; a member nobody filled is empty.
const TK_IWWindowHooks& K_IWWindowHooks();

// Info watch console: where an info watch's console lines go (CP1251 line
// without line end). Not filled by the program: tests read the lines;
// without it they go to stdout in UTF-8, the terminal's code page.
struct TK_IWConsoleHooks {
  std::function<void(const std::string& Line)> WriteLine;
};
// Installs a table; returns the one it replaces.
TK_IWConsoleHooks K_SetIWConsoleHooks(const TK_IWConsoleHooks& Hooks);
// The installed table; a member nobody filled is empty.
const TK_IWConsoleHooks& K_IWConsoleHooks();

// Info watch echo: every line added to the program's watch (K_InfoWatch)
// also goes, as its bare text with its level, to the echo. Filled while a
// command parameter's script runs (app/environment.cpp:ScriptRunEcho), which
// prints the log's warnings and errors on stderr; without it nothing echoes.
struct TK_IWEchoHooks {
  std::function<void(const std::string& Text, int32_t Level)> Echo;
};
// Installs a table; returns the one it replaces.
TK_IWEchoHooks K_SetIWEchoHooks(const TK_IWEchoHooks& Hooks);
// The installed table; a member nobody filled is empty.
const TK_IWEchoHooks& K_IWEchoHooks();

// Protocol files: the expansion of the protocol channels' file name
// patterns. Not filled by the program: tests watch the names; without it
// K_ExpandFileName (file-name macros, made a full path).
struct TN_ProtFileHooks {
  std::function<std::string(std::string_view FileName)> ExpandFileName;
};
// Installs a table; returns the one it replaces.
TN_ProtFileHooks N_SetProtFileHooks(const TN_ProtFileHooks& Hooks);
// The installed table; a member nobody filled is empty.
const TN_ProtFileHooks& N_ProtFileHooks();

// Tick counter: the counter behind N_CPUCounter (timers.h). Not filled by
// the program: tests put in a clock of their own; without it the monotonic
// nanosecond clock.
struct TN_CPUCounterHooks {
  std::function<uint64_t()> Counter;
};
// Installs a table; returns the one it replaces.
TN_CPUCounterHooks N_SetCPUCounterHooks(const TN_CPUCounterHooks& Hooks);
// The installed table; a member nobody filled is empty.
const TN_CPUCounterHooks& N_CPUCounterHooks();

// SPL value texts: values in their SPL text form by type code, for the ini
// values (ini_values.h). Filled by the data tree's start-up (tree/
// startup.cpp:K_AUDTreeInit); without it a value cannot be stored or read
// (an assertion).
struct TN_SPLValueTextHooks {
  // The text of the value at APValue.
  std::function<std::string(const void* APValue, int32_t ATypeCode)> ToString;
  // Reads the value from AText into APValue; an error text, empty on success.
  std::function<std::string(std::string_view AText, void* APValue, int32_t ATypeCode)> FromString;
};
// Installs a table; returns the one it replaces.
TN_SPLValueTextHooks N_SetSPLValueTextHooks(const TN_SPLValueTextHooks& Hooks);
// The installed table; a member nobody filled is empty.
const TN_SPLValueTextHooks& N_SPLValueTextHooks();

// Menu texts: the text (CP1251) of a popup menu item by its index, for
// N_AddPopupMenuItem (ui/window_helpers.h). For the map-editing module,
// which is not part of the program yet: tests fill it; without it the item
// shows its index.
struct TN_MenuTextHooks {
  std::function<std::string(int32_t AIndex)> ItemText;
};
// Installs a table; returns the one it replaces.
TN_MenuTextHooks N_SetMenuTextHooks(const TN_MenuTextHooks& Hooks);
// The installed table; a member nobody filled is empty.
const TN_MenuTextHooks& N_MenuTextHooks();
