// The calls the platform layer makes without linking the code that answers
// them: the windowing system's key state and message loop, message boxes,
// the message log, the clipboard and the atomic-save steps. The program's
// start-up (and the window run) fills them; tests fill fakes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace p3 {

enum TMsgDlgType : int;
using TMsgDlgButtons = unsigned;
struct ClipboardPicture;

// Window system: what the non-visual layers ask of the windowing system.
// Filled by the main window's run (app/ui/app_window.cpp:K_RunMainWindow);
// without it keys come from the built-in key table (all up unless a test
// presses them) and there are no messages to process.
struct TWindowSystemHooks {
  // True while the virtual key is down at the moment of the call.
  std::function<bool(int32_t virtualKey)> KeyDown;
  // Handles every message waiting for the application (input, paint,
  // timers) and returns.
  std::function<void()> ProcessMessages;
};
// Installs a table; returns the one it replaces.
TWindowSystemHooks SetWindowSystemHooks(const TWindowSystemHooks& hooks);
// The installed table; a member nobody filled is empty.
const TWindowSystemHooks& WindowSystemHooks();

// Messages: message boxes, questions, input prompts and report windows
// (texts CP1251). Filled by the main window's run with Qt dialogs
// (app/ui/app_window.cpp:K_RunMainWindow); the tagged import fills a quiet
// table for the tree reader's boxes. Without it (batch runs, tests) the
// process's BatchMessageUi answers (messages.h).
struct TMessageHooks {
  // defaultResult is the caller's safe answer (mrNone: the answerer takes
  // SafeResult(buttons)). Returns an mr... value.
  std::function<int(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons, int defaultResult)> MessageDlg;
  // True with the edited value, false (value unchanged) when cancelled.
  std::function<bool(std::string_view caption, std::string_view prompt, std::string& value)> InputQuery;
  // A window showing a longer text (a report, a log).
  std::function<void(std::string_view caption, std::string_view text)> ShowReport;
  // A box with its own caption ("" = the program's title) and, when
  // helpContext >= 0, a Help button opening that help context. Empty: the
  // box goes to MessageDlg without caption and Help.
  std::function<int(std::string_view caption, std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons,
                    int defaultResult, int helpContext)>
      CaptionMessageDlg;
};
// Installs a table; returns the one it replaces.
TMessageHooks SetMessageHooks(const TMessageHooks& hooks);
// The installed table; a member nobody filled is empty.
const TMessageHooks& MessageHooks();

// Message log: where batch answers and platform notes write their lines
// (CP1251). base/info_watch.cpp:N_InitBaseLog fills it for the info watch
// at the program's start-up; tests and fuzz drivers fill it to catch or
// drop the lines. Without it each line goes to stderr in the terminal's
// character set; with KeepStderr set it goes there as well (the program
// keeps showing a batch answer where its user reads it).
struct TMessageLogHooks {
  std::function<void(const std::string& line)> WriteLine;
  bool KeepStderr = false;
};
// Installs a table; returns the one it replaces.
TMessageLogHooks SetMessageLogHooks(const TMessageLogHooks& hooks);
// The installed table; a member nobody filled is empty.
const TMessageLogHooks& MessageLogHooks();

// Clipboard: the system clipboard, its text in two forms (8-bit CP1251 and
// UTF-16), a picture, and bytes under a MIME type. Filled by the main
// window's run with the desktop's clipboard (app/ui/app_window.cpp:
// K_RunMainWindow); without it the process-local store answers (batch runs,
// tests). Each setting call replaces the clipboard's contents.
struct TClipboardHooks {
  std::function<void(std::string_view text)> SetText8;
  std::function<void(std::u16string_view text)> SetUnicodeText;
  // Unicode text given in CP1251: the same contents as SetUnicodeText of its
  // conversion (which is what happens when this member is empty).
  std::function<void(std::string_view text)> SetUnicodeTextFromCp1251;
  std::function<bool()> HasUnicodeText;
  // "" when there is no such text.
  std::function<std::u16string()> GetUnicodeText;
  // The 8-bit text; Unicode contents come back converted to CP1251.
  std::function<std::string()> GetText8;
  std::function<void(const ClipboardPicture& picture)> SetPicture;
  // False when the clipboard holds no picture.
  std::function<bool(ClipboardPicture& picture)> GetPicture;
  std::function<void(std::string_view mime, std::string_view bytes)> SetBytes;
  // False when the clipboard holds nothing of that type.
  std::function<bool(std::string_view mime, std::string& bytes)> GetBytes;
  // A picture and bytes under a MIME type offered together (a bitmap with
  // its metafile): the clipboard holds both until the next setting call.
  std::function<void(const ClipboardPicture& picture, std::string_view mime, std::string_view bytes)>
      SetPictureAndBytes;
};
// Installs a table; returns the one it replaces.
TClipboardHooks SetClipboardHooks(const TClipboardHooks& hooks);
// The installed table; a member nobody filled is empty.
const TClipboardHooks& ClipboardHooks();

// Atomic save: every atomic save (WriteFileAtomic, SaveToFile, CopyFile,
// fmCreate streams) flushes the temporary file ("file synced"), renames it
// over the target ("renamed") and flushes the folder ("folder synced").
// Not filled by the program: tests watch the steps; without it nothing is
// told.
struct TAtomicSaveHooks {
  // Called after each step with its name.
  std::function<void(const char* step)> StepDone;
};
// Installs a table; returns the one it replaces.
TAtomicSaveHooks SetAtomicSaveHooks(const TAtomicSaveHooks& hooks);
// The installed table; a member nobody filled is empty.
const TAtomicSaveHooks& AtomicSaveHooks();

}  // namespace p3
