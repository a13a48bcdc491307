// The three logs of the system: the info watch TK_InfoWatch (numbered lines
// to a dump file, the "Watch Info" window, a status bar and the console, each
// with a level threshold), the debug dump N_DumpStr (ten channels routed to
// two debug files) and the protocol channels (buffered numbered lines, one
// file per channel). All text is CP1251 with CR LF line ends. Used everywhere.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ui_controls.h"
#include "platform/files.h"
#include "platform/strings.h"
#include "platform/win_types.h"

// ---- Info watch ----

using TK_IWFlagSet = uint8_t;
enum : TK_IWFlagSet {
  K_iwfAppendToFile = 1,  // first write appends to an existing dump file
  K_iwfNoLineNumbers = 2,
  K_iwfTimeOfDay = 4,     // time of day before the text
};

class TK_InfoWatch;

// A log file's name with the OS path of exactly that name, worked out once.
struct TN_LogFilePath {
  std::string Name;  // system path the OS path was worked out for
  std::string Os;
};
// Writes the bytes of one log line: appended when append is true and the
// file exists, else the file is created anew with them (atomically). The
// file is opened and closed in every call, so each line is on disk when
// written and the user may move, empty or replace the file between lines
// (the next line goes to whatever file has the name then). Raises the
// platform's open, create or write error.
void N_WriteLogBytes(TN_LogFilePath& Path, const std::string& Name, std::string_view Bytes, bool Append);

// The "Watch Info" window; the form framework implements it and fills the
// info-watch window table (TK_IWWindowHooks in base/hooks.h). Placement is
// left, top, width, height; a width or height of 0 keeps the window's own
// size.
class TK_IWWindowIntf {
public:
  virtual ~TK_IWWindowIntf() = default;
  virtual void SetPlacement(int32_t Left, int32_t Top, int32_t Width, int32_t Height) = 0;
  virtual void GetPlacement(int32_t& Left, int32_t& Top, int32_t& Width, int32_t& Height) const = 0;
  virtual void ShowWindow() = 0;
  virtual void AppendLine(const std::string& Line) = 0;
  virtual void DeleteFirstLine() = 0;
  // The watch lets the window go: it frees itself once pending window
  // messages are handled, without running its close handler.
  virtual void Release() = 0;
};
// Each watch's window comes from the window table (none without it); its
// console lines go to the console table (stdout in UTF-8 without it); every
// line added to the program's watch (K_InfoWatch) also goes, as its bare
// text with its level, to the echo table when one is filled (base/hooks.h).

class TK_InfoWatch {
public:
  TK_IWFlagSet Flags = 0;
  std::string DateFormat;        // of the dump file header; empty: "dd.mm.yyyy hh:nn:ss"
  int32_t LineCounter = 0;
  TK_IWWindowIntf* Window = nullptr;
  int32_t WindowLineCount = 0;
  int32_t WindowLines = 0;       // most lines the window keeps; 0: no window
  int32_t WindowLeft = 0, WindowTop = 0, WindowWidth = 0, WindowHeight = 0;
  int32_t WindowLevel = 0;
  std::string DumpFileName;      // empty: no file
  int32_t FileLines = 0;
  int32_t FileLevel = 0;
  bool Console = false;
  int32_t ConsoleLevel = 0;
  TN_StatusBarIntf* StatusBar = nullptr;
  int32_t StatusBarLevel = 0;
  int32_t TypeLevels[3] = {0, 1, 2};  // levels of message types 0, 1, 2

  TK_InfoWatch(int32_t AWindowLines, std::string ADumpFileName, TN_StatusBarIntf* AStatusBar);
  ~TK_InfoWatch();  // releases an open window
  TK_InfoWatch(const TK_InfoWatch&) = delete;
  TK_InfoWatch& operator=(const TK_InfoWatch&) = delete;

  // Adds one numbered line; file errors are swallowed and stop the file.
  // The same text at the same level comes out at most K_IWMaxRepeatedLines
  // times in a row; the repeats past that are left out, and one line says
  // how many when another text comes (or the watch ends).
  void AddInfoLine(const std::string& Text, int32_t Level = 0);
  // With the level of message type 1 or 2, else of type 0.
  void AddTypedLine(const std::string& Text, uint8_t MessageType);
  // The same on a watch that may be missing (then nothing happens).
  static void AddInfoLine(TK_InfoWatch* Watch, const std::string& Text, int32_t Level = 0);
  static void AddTypedLine(TK_InfoWatch* Watch, const std::string& Text, uint8_t MessageType);

  // Left, top, width, height of the open window in Rect's Left, Top, Right,
  // Bottom; all 0 without watch or window.
  static void GetWindowPos(const TK_InfoWatch* Watch, TRect& Rect);
  // Stores the four values (same order) and applies them to an open window.
  static void SetWindowPos(TK_InfoWatch* Watch, const TRect& Rect);

  // The window's close handler: the watch forgets the window.
  void WindowClosed();

  // The line AddInfoLine would build for Text at the current counter
  // (without counting it).
  std::string BuildLine(const std::string& Text) const;

private:
  std::string lastText_;
  int32_t lastLevel_ = 0;
  int32_t repeats_ = 0;  // times lastText_ came in a row, the first one included
  int32_t leftOut_ = 0;  // of those, not written
  TN_LogFilePath dumpPath_;  // the dump file's OS path, worked out once
  void WriteLine(const std::string& Text, int32_t Level);
  void WriteLeftOut();
};

// Most times one line is written in a row by an info watch.
constexpr int32_t K_IWMaxRepeatedLines = 10;

// The program's info watch; created by the environment start-up.
extern TK_InfoWatch* K_InfoWatch;

// ---- Debug dump ----

struct TN_DebStream {
  int32_t Mode = -1;            // 0: created anew at start-up; else appended to
  std::string FileName;
  int32_t LineCounter = 1;      // number of the next line
  bool RunStarted = false;      // the run header is written
};
// The two debug files and the routing of channels 0..9 (file 0 or 1, -1 none).
extern TN_DebStream N_DebStreams[2];
extern int32_t N_DumpChannelFiles[10];

// Writes one line of a debug channel; raises EInOutError when the file
// cannot be written. Channels outside 0..9 and unrouted ones are ignored.
void N_DumpStr(int32_t Channel, const std::string& Text);
// Start-up of the debug dump: files of mode 0 are created anew with their
// header line. Called by N_InitBaseLog.
void N_InitDebugDump();

// ---- Protocol channels ----

enum : uint8_t {
  N_pcoOn = 1,           // the channel is on
  N_pcoNumbers = 2,      // number the lines
  N_pcoWriteThrough = 4, // write and close after every line
  N_pcoAppend = 8,       // append to an existing file at the first opening
};
enum : uint8_t {
  N_pcsOpened = 1,       // the file was opened since start-up
  N_pcsFlagged = 4,      // mark of N_AddProtStrFlagged
};

struct TN_ProtChannel {
  uint8_t Options = 0;
  uint8_t State = 0;
  std::string FileName;         // full name, set at the first opening
  std::string FileNamePattern;  // may hold file-name macros
  std::string Prefix;
  int32_t Indent = 0;
  std::unique_ptr<p3::TFileStream> File;
  int32_t LineCounter = 0;
  std::unique_ptr<p3::TStringList> Buffer;
  int32_t BufferLimit = 0;
};
using TN_ProtChannels = std::vector<TN_ProtChannel>;

// Settings of one channel as configured.
struct TN_ProtChannelInfo {
  uint8_t Options = 0;
  std::string FileNamePattern;
  int32_t BufferLimit = 0;
};

// The channel table; nullptr until N_InitProtChannels.
extern TN_ProtChannels* N_ProtChannels;
// (Re)creates the table with Count channels, all off; an existing table is
// flushed and closed first.
void N_InitProtChannels(int32_t Count);
// Flushes, closes and frees every channel.
void N_FreeProtChannels();

// Protocol file name patterns are expanded by the protocol-file table
// (TN_ProtFileHooks in base/hooks.h), without it by K_ExpandFileName.

// Commands: 0 write the buffer, 1 set the buffer limit to Value, 2 write and
// close, 3 open, 4 write, free the buffer and close. Channel -1 applies 2 and
// 4 to every channel. Raises the file stream's error when the file cannot be
// created or opened.
void N_ProtChannelCmd(int32_t Channel, uint8_t Command, int32_t Value = 0);
void N_AddProtStr(int32_t Channel, const std::string& Text);
void N_AddProtStrFlagged(int32_t Channel, const std::string& Text);
void N_AddProtStrUnflagged(int32_t Channel, const std::string& Text);
// Clears the mark N_AddProtStrFlagged left on the channel.
void N_ClearProtFlag(int32_t Channel);
// Whether N_AddProtStrFlagged wrote to the channel since its mark was cleared.
bool N_ProtFlagged(int32_t Channel);

// ---- Start-up ----

// Creates the progress caller, the timers (with calibration), the debug
// dump and fills the platform's message-log table (TMessageLogHooks), which
// feeds K_InfoWatch (when there is one; before, the table that was there
// gets the lines). KeepStderr: every line goes to stderr as well, as it
// does with no table (the program's start-up asks for it, so that a batch
// run's answers stay where its user reads them). Idempotent.
void N_InitBaseLog(bool KeepStderr = false);
// Frees what N_InitBaseLog made and the protocol channels; puts the previous
// message-log table back.
void N_FreeBaseLog();
