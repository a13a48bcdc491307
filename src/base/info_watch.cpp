// Info watch, debug dump and protocol channels.
#include "base/info_watch.h"

#include <cstdio>
#include <filesystem>

#include "base/file_environment.h"
#include "base/hooks.h"
#include "base/value_codes.h"
#include "base/progress.h"
#include "base/timers.h"
#include "platform/datetime.h"
#include "platform/format.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace {
// Carries log lines to their outputs in three separate ways. An info watch numbers lines and
// offers each to a dump file, a window, a status bar and the console by level; the debug dump
// appends to two files; protocol channels collect lines in buffers and write them out on commands.
// Watch and debug dump share N_WriteLogBytes, while a channel keeps its own stream open between
// writes. N_InitBaseLog sets up the debug files and routes the platform's message log into
// K_InfoWatch, and N_FreeBaseLog takes that back.
const char kCrLf[] = "\r\n";
}  // namespace

void N_WriteLogBytes(TN_LogFilePath& Path, const std::string& Name, std::string_view Bytes, bool Append) {
  if (Append) {
    // Path keeps the converted name between calls, so repeated appends to one file convert it
    // once; a changed Name refreshes it.
    if (Path.Name != Name || Path.Os.empty()) {
      Path.Os = p3::OsPathAsGiven(Name);
      Path.Name = Name;
    }
    // An existing file of exactly that name: one open, fstat, write and
    // close. Anything else (a missing file, a name found only without
    // regard to case, a folder, a read-only file) takes the whole way, which
    // finds the file or tells why not.
    if (p3::AppendToOsFile(Path.Os, Bytes)) return;
    if (p3::FileExists(Name)) {
      p3::TFileStream f(Name, p3::fmOpenWrite);
      f.Seek(0, p3::soEnd);
      f.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
      f.Close();
      return;
    }
  }
  // Replacing ends here, and so does an append to a file that does not exist yet, which creates
  // it.
  p3::WriteFileAtomic(Name, Bytes);
}

// ---- Info watch ----

TK_InfoWatch* K_InfoWatch = nullptr;

TK_InfoWatch::TK_InfoWatch(int32_t AWindowLines, std::string ADumpFileName, TN_StatusBarIntf* AStatusBar)
    : WindowLines(AWindowLines), DumpFileName(std::move(ADumpFileName)), StatusBar(AStatusBar) {}

TK_InfoWatch::~TK_InfoWatch() {
  try {
    // The pending repeat count must go out first, while the window and the other outputs are still
    // attached. A destructor must not let an exception out, hence the catch.
    WriteLeftOut();
  } catch (...) {
    // the last count is lost with an output that fails at the end
  }
  if (Window) Window->Release();
  if (K_InfoWatch == this) K_InfoWatch = nullptr;
}

// An empty text stays a bare empty line without number or time, although WriteLine has counted it.
// Otherwise number 7 leads the line as "0007 ".
std::string TK_InfoWatch::BuildLine(const std::string& Text) const {
  if (Text.empty()) return {};
  std::string line;
  if (!(Flags & K_iwfNoLineNumbers)) line = p3::Format("%.4d ", LineCounter);
  if (Flags & K_iwfTimeOfDay) line += p3::TimeToStr(p3::Now()) + " ";
  line += Text;
  return line;
}

// Equal lines of equal level in a row are written up to K_IWMaxRepeatedLines times and then only
// counted. With a limit of 3, five equal lines give three written and leftOut_ 2. Empty lines are
// not held back; they end a series like a different line does.
void TK_InfoWatch::AddInfoLine(const std::string& Text, int32_t Level) {
  if (!Text.empty() && Text == lastText_ && Level == lastLevel_) {
    if (++repeats_ > K_IWMaxRepeatedLines) {
      ++leftOut_;
      return;
    }
  } else {
    // This must run before lastLevel_ changes, because the notice goes out with the level of the
    // lines it stands for.
    WriteLeftOut();
    lastText_ = Text;
    lastLevel_ = Level;
    repeats_ = 1;
  }
  WriteLine(Text, Level);
}

void TK_InfoWatch::WriteLeftOut() {
  if (leftOut_ == 0) return;
  const int32_t n = leftOut_;
  // Cleared before writing, so a failing output cannot make the same count appear twice. Calling
  // WriteLine directly keeps the notice out of the repeat check.
  leftOut_ = 0;
  WriteLine(p3::Format("... the line above came %d more times (left out)", n), lastLevel_);
}

void TK_InfoWatch::WriteLine(const std::string& Text, int32_t Level) {
  ++LineCounter;
  const std::string line = BuildLine(Text);

  if (!DumpFileName.empty() && Level >= FileLevel) {
    try {
      std::string bytes;
      if (FileLines == 0)
        bytes = std::string(kCrLf) + "***** Dump start " + K_DateTimeToStr(DateFormat, p3::Now()) + kCrLf;
      bytes += line;
      bytes += kCrLf;
      // The first write replaces an old file unless K_iwfAppendToFile is set; later ones append.
      // FileLines grows only after a successful write.
      N_WriteLogBytes(dumpPath_, DumpFileName, bytes, FileLines > 0 || (Flags & K_iwfAppendToFile));
      ++FileLines;
    } catch (...) {
      DumpFileName.clear();  // no more files from this watch; the other outputs go on
    }
  }

  if (WindowLines > 0 && Level >= WindowLevel) {
    // The window is made on the first line that qualifies. If the hook returns nullptr, the next
    // such line tries again.
    if (!Window && K_IWWindowHooks().CreateWindow) {
      Window = K_IWWindowHooks().CreateWindow(*this);
      if (Window) {
        WindowLineCount = 0;
        Window->SetPlacement(WindowLeft, WindowTop, WindowWidth, WindowHeight);
        Window->ShowWindow();
      }
    }
    if (Window) {
      // The window holds at most WindowLines lines: with 3, the fourth line first removes the
      // oldest and the count stays at 3.
      if (WindowLineCount >= WindowLines)
        Window->DeleteFirstLine();
      else
        ++WindowLineCount;
      Window->AppendLine(line);
    }
  } else if (Window) {
    TK_IWWindowIntf* w = Window;
    // Window is cleared before Release, so code that runs during the release no longer finds the
    // old pointer.
    Window = nullptr;
    w->Release();
  }

  if (StatusBar && Level >= StatusBarLevel) StatusBar->SetSimpleText(line);

  if (Console && Level >= ConsoleLevel) {
    if (const auto& writeLine = K_IWConsoleHooks().WriteLine) {
      writeLine(line);
    } else {
      const std::string out = p3::Cp1251ToUtf8(line) + "\n";
      std::fwrite(out.data(), 1, out.size(), stdout);
      std::fflush(stdout);
    }
  }

  if (this == K_InfoWatch && !Text.empty())
    if (const auto& echo = K_IWEchoHooks().Echo) echo(Text, Level);
}

void TK_InfoWatch::AddTypedLine(const std::string& Text, uint8_t MessageType) {
  // Types other than 1 and 2 use entry 0, which also keeps the index within range for any byte.
  AddInfoLine(Text, TypeLevels[MessageType == 1 || MessageType == 2 ? MessageType : 0]);
}

// The static forms accept a null watch and then do nothing, so callers need no test of their own.
void TK_InfoWatch::AddInfoLine(TK_InfoWatch* Watch, const std::string& Text, int32_t Level) {
  if (Watch) Watch->AddInfoLine(Text, Level);
}

void TK_InfoWatch::AddTypedLine(TK_InfoWatch* Watch, const std::string& Text, uint8_t MessageType) {
  if (Watch) Watch->AddTypedLine(Text, MessageType);
}

void TK_InfoWatch::GetWindowPos(const TK_InfoWatch* Watch, TRect& Rect) {
  Rect = TRect{};
  if (!Watch || !Watch->Window) return;
  Watch->Window->GetPlacement(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
}

// Right and Bottom carry the width and height here, not edges, as in GetWindowPos. The values are
// stored even without a window, and WriteLine places the next one it creates by them.
void TK_InfoWatch::SetWindowPos(TK_InfoWatch* Watch, const TRect& Rect) {
  if (!Watch) return;
  Watch->WindowLeft = Rect.Left;
  Watch->WindowTop = Rect.Top;
  Watch->WindowWidth = Rect.Right;
  Watch->WindowHeight = Rect.Bottom;
  if (Watch->Window) Watch->Window->SetPlacement(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
}

// Only the pointer is dropped, without Release. A later line that qualifies for the window creates
// a new one.
void TK_InfoWatch::WindowClosed() { Window = nullptr; }

// ---- Debug dump ----

TN_DebStream N_DebStreams[2];
namespace {
TN_LogFilePath g_debPaths[2];
}  // namespace
// Maps a dump channel to its index in N_DebStreams; -1 switches the channel off. At the start only
// channel 3 writes, to file 0.
int32_t N_DumpChannelFiles[10] = {-1, -1, -1, 0, -1, -1, -1, -1, -1, -1};

namespace {
// The development folder of the debug files: the system's temporary folder.
std::string DebugFolder() {
  // The error_code form reports a missing temporary folder without throwing, so the fallback below
  // can take over.
  std::error_code ec;
  std::filesystem::path p = std::filesystem::temp_directory_path(ec);
  if (ec || p.empty()) p = "/tmp";
  return p3::IncludeTrailingPathDelimiter(p3::SysPath(p.string()));
}
}  // namespace

void N_DumpStr(int32_t Channel, const std::string& Text) {
  if (Channel < 0 || Channel > 9) return;
  const int32_t file = N_DumpChannelFiles[Channel];
  if (file != 0 && file != 1) return;
  TN_DebStream& s = N_DebStreams[file];
  if (s.FileName.empty()) return;
  std::string bytes;
  if (!s.RunStarted) bytes = std::string(kCrLf) + "*** New Dump portion at " + p3::DateTimeToStr(p3::Now()) + kCrLf;
  // Channel 3 with counter 2 gives "3 002: " before the text.
  bytes += p3::Format("%d %.3d: %s", Channel, s.LineCounter, Text);
  bytes += kCrLf;
  N_WriteLogBytes(g_debPaths[file], s.FileName, bytes, true);
  // Set only after the write, so if that throws, the heading comes again with the next line.
  s.RunStarted = true;
  ++s.LineCounter;
}

void N_InitDebugDump() {
  // A name set before start-up is kept.
  if (N_DebStreams[0].FileName.empty()) N_DebStreams[0].FileName = DebugFolder() + "Deb_0.txt";
  if (N_DebStreams[1].FileName.empty()) N_DebStreams[1].FileName = DebugFolder() + "DebVBA.txt";
  for (int i = 0; i < 2; ++i) {
    TN_DebStream& s = N_DebStreams[i];
    if (s.Mode != 0 || s.FileName.empty()) continue;
    N_WriteLogBytes(g_debPaths[i], s.FileName, "0001 Debug Protocol from  " + p3::DateTimeToStr(p3::Now()) + kCrLf, false);
    s.LineCounter = 2;
  }
}

// ---- Protocol channels ----

TN_ProtChannels* N_ProtChannels = nullptr;

namespace {
TN_ProtChannel* Channel(int32_t i) {
  if (!N_ProtChannels || i < 0 || i >= int32_t(N_ProtChannels->size())) return nullptr;
  return &(*N_ProtChannels)[size_t(i)];
}

void OpenChannel(TN_ProtChannel& c, int32_t index) {
  if (c.File) return;
  // The name is worked out once and kept, so a channel that is closed and opened again goes on
  // with the same file.
  if (c.FileName.empty()) {
    const std::string pattern =
        c.FileNamePattern.empty() ? p3::Format("(##Exe#)PChannel%d.txt", index) : c.FileNamePattern;
    const auto& expand = N_ProtFileHooks().ExpandFileName;
    c.FileName = expand ? expand(pattern) : K_ExpandFileName(pattern);
  }
  if (!(p3::FileExists(c.FileName) && ((c.State & N_pcsOpened) || (c.Options & N_pcoAppend))))
    p3::WriteFileAtomic(c.FileName, {});  // created anew, an old file emptied
  auto f = std::make_unique<p3::TFileStream>(c.FileName, p3::fmOpenReadWrite);
  f->Seek(0, p3::soEnd);
  c.File = std::move(f);
}

void WriteBuffer(TN_ProtChannel& c, int32_t index) {
  // An empty buffer returns before the file is opened, so flushing an unused channel creates no
  // file.
  if (!c.Buffer || c.Buffer->Count() == 0) return;
  OpenChannel(c, index);
  std::string bytes;
  for (int i = 0; i < c.Buffer->Count(); ++i) {
    bytes += (*c.Buffer)[i];
    bytes += kCrLf;
  }
  c.File->WriteBuffer(bytes.data(), int64_t(bytes.size()));
  // Cleared only after the write, so the lines survive a write that throws.
  c.Buffer->Clear();
}

void CloseFile(TN_ProtChannel& c) {
  if (!c.File) return;
  // Moving the stream out first leaves the channel closed even if Close throws.
  std::unique_ptr<p3::TFileStream> f = std::move(c.File);
  f->Close();
}

void ChannelCmd(TN_ProtChannel& c, int32_t index, uint8_t command, int32_t value) {
  switch (command) {
    case 0:
      WriteBuffer(c, index);
      break;
    case 1:
      c.BufferLimit = value;
      if (!c.Buffer) c.Buffer = std::make_unique<p3::TStringList>();
      // Lowering the limit below the lines already waiting writes them at once.
      if (c.Buffer->Count() > c.BufferLimit) WriteBuffer(c, index);
      if (value > 0 && c.Buffer->Capacity() < value) c.Buffer->SetCapacity(value);
      break;
    case 2:
      WriteBuffer(c, index);
      CloseFile(c);
      break;
    case 3:
      OpenChannel(c, index);
      break;
    case 4:
      WriteBuffer(c, index);
      c.Buffer.reset();
      CloseFile(c);
      break;
    default:
      break;
  }
}
}  // namespace

void N_InitProtChannels(int32_t Count) {
  // Existing channels are written out and closed before they are replaced; otherwise their
  // buffered lines would be lost.
  N_FreeProtChannels();
  N_ProtChannels = new TN_ProtChannels(size_t(std::max<int32_t>(Count, 0)));
}

void N_FreeProtChannels() {
  if (!N_ProtChannels) return;
  for (size_t i = 0; i < N_ProtChannels->size(); ++i) {
    // Each channel has its own try, so one that fails does not keep the rest from being written.
    try {
      ChannelCmd((*N_ProtChannels)[i], int32_t(i), 4, 0);
    } catch (const p3::Exception&) {
      // at shutdown a channel that cannot be written loses its last lines
    }
  }
  delete N_ProtChannels;
  N_ProtChannels = nullptr;
}

void N_ProtChannelCmd(int32_t Channel_, uint8_t Command, int32_t Value) {
  // -1 addresses all channels, but only for the closing commands 2 and 4; other commands are
  // ignored.
  if (Channel_ == -1) {
    if (Command != 2 && Command != 4) return;
    if (!N_ProtChannels) return;
    for (size_t i = 0; i < N_ProtChannels->size(); ++i) ChannelCmd((*N_ProtChannels)[i], int32_t(i), Command, Value);
    return;
  }
  if (TN_ProtChannel* c = Channel(Channel_)) ChannelCmd(*c, Channel_, Command, Value);
}

void N_AddProtStr(int32_t Channel_, const std::string& Text) {
  TN_ProtChannel* c = Channel(Channel_);
  if (!c || !(c->Options & N_pcoOn)) return;
  if (!c->Buffer) c->Buffer = std::make_unique<p3::TStringList>();
  if (c->LineCounter == 0) {
    OpenChannel(*c, Channel_);
    // Must follow OpenChannel: with the flag already set, an old file would be continued and not
    // emptied. From now on it lets the channel reopen its file without losing what this run wrote.
    c->State |= N_pcsOpened;
    c->Buffer->Add("");
    c->Buffer->Add("*** New Protocol portion at " + p3::DateTimeToStr(p3::Now()));
  }
  ++c->LineCounter;
  const std::string lead = std::string(size_t(std::max<int32_t>(c->Indent, 0)), ' ') + c->Prefix;
  std::string line;
  if (c->Options & N_pcoNumbers)
    line = lead.empty() ? p3::Format("%4d %s", c->LineCounter, Text)
                        : p3::Format("%s%4d %s", lead, c->LineCounter, Text);
  else
    line = lead + Text;
  c->Buffer->Add(line);
  // Write-through closes the file after each line. Otherwise lines wait until their count exceeds
  // BufferLimit, so a limit of 0 writes each one immediately.
  if (c->Options & N_pcoWriteThrough)
    ChannelCmd(*c, Channel_, 2, 0);
  else if (c->Buffer->Count() > c->BufferLimit)
    ChannelCmd(*c, Channel_, 0, 0);
}

void N_AddProtStrFlagged(int32_t Channel_, const std::string& Text) {
  N_AddProtStr(Channel_, Text);
  // The flag is set even when the channel is switched off and the text was not written.
  if (TN_ProtChannel* c = Channel(Channel_)) c->State |= N_pcsFlagged;
}

void N_AddProtStrUnflagged(int32_t Channel_, const std::string& Text) {
  TN_ProtChannel* c = Channel(Channel_);
  if (!c) return;
  if (!Text.empty()) N_AddProtStr(Channel_, Text);
  c->State &= uint8_t(~N_pcsFlagged);
}

void N_ClearProtFlag(int32_t Channel_) {
  if (TN_ProtChannel* c = Channel(Channel_)) c->State &= uint8_t(~N_pcsFlagged);
}

bool N_ProtFlagged(int32_t Channel_) {
  const TN_ProtChannel* c = Channel(Channel_);
  return c && (c->State & N_pcsFlagged);
}

// ---- Start-up ----

namespace {
bool g_logInit = false;
p3::TMessageLogHooks g_prevLogHooks;
}  // namespace

void N_InitBaseLog(bool KeepStderr) {
  if (g_logInit) return;
  g_logInit = true;
  N_InitTimers();
  N_InitProgress();
  N_InitDebugDump();
  // Starting from the current hooks keeps the members that are not replaced here.
  p3::TMessageLogHooks log = p3::MessageLogHooks();
  log.KeepStderr = KeepStderr;
  log.WriteLine = [KeepStderr](const std::string& line) {
    // K_InfoWatch is looked up for each message, so a watch created or destroyed later is
    // respected. Without one, the line goes to the previously installed receiver.
    if (K_InfoWatch)
      K_InfoWatch->AddInfoLine(line, 0);
    else if (g_prevLogHooks.WriteLine)
      g_prevLogHooks.WriteLine(line);
    else if (!KeepStderr) {  // the platform's default: stderr (it writes the line itself when kept)
      const std::string out = p3::Cp1251ToUtf8(line) + "\n";
      std::fwrite(out.data(), 1, out.size(), stderr);
    }
  };
  g_prevLogHooks = p3::SetMessageLogHooks(log);
}

void N_FreeBaseLog() {
  if (!g_logInit) return;
  g_logInit = false;
  // The former hooks return before anything is freed, so messages during the clean-up no longer
  // pass through this log.
  p3::SetMessageLogHooks(g_prevLogHooks);
  g_prevLogHooks = {};
  N_FreeProtChannels();
  N_FreeProgress();
  N_FreeTimers();
}
