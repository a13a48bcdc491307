// Shell execution with posix_spawn: the opener, argument splitting, error
// codes and their texts. Started children are reaped without a thread (at the
// next start), so the process stays single-threaded and the child processes
// other code forks (the ".xls" reader) never inherit a lock another thread
// held.
#include "base/shell_execute.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace {
std::string& Opener() {
  static std::string o = "xdg-open";
  return o;
}

int32_t CodeOfErrno(int err) {
  switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM: return 5;
    case ENOMEM:
    case E2BIG: return 8;
    case ENOEXEC: return 11;
    case ETXTBSY: return 26;
    default: return 0;
  }
}

// Children started and not yet reaped; each start reaps those that ended.
std::vector<pid_t>& Started() {
  static std::vector<pid_t> s;
  return s;
}

void ReapEnded() {
  std::vector<pid_t>& s = Started();
  for (size_t i = 0; i < s.size();) {
    int status;
    const pid_t r = ::waitpid(s[i], &status, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR)) {
      ++i;
    } else {  // ended (or no longer ours)
      s[i] = s.back();
      s.pop_back();
    }
  }
}

// Starts argv[0] with its arguments in dir (empty: the current folder).
// Returns 0 or an errno value.
int Spawn(const std::vector<std::string>& args, const std::string& osDir, bool searchPath) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!osDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, osDir.c_str());
  pid_t pid = 0;
  int rc = searchPath ? posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ)
                      : posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ReapEnded();
  if (rc != 0) return rc;
  Started().push_back(pid);
  return 0;
}

// A scheme (RFC 3986): a letter, then letters, digits, "+", "-", ".";
// "--help:x" is a file name, never an option handed to the opener.
bool IsUrl(std::string_view s) {
  size_t k = s.find(':');
  if (k == std::string_view::npos || k < 2 || !std::isalpha(uint8_t(s[0]))) return false;
  for (size_t i = 0; i < k; ++i)
    if (!std::isalnum(uint8_t(s[i])) && s[i] != '+' && s[i] != '-' && s[i] != '.') return false;
  return true;
}
}  // namespace

void K_SetShellOpener(std::string_view Program) { Opener().assign(Program.empty() ? "xdg-open" : Program); }

std::vector<std::string> K_SplitParameters(std::string_view Parameters) {
  std::vector<std::string> r;
  size_t i = 0;
  const size_t n = Parameters.size();
  for (;;) {
    while (i < n && (Parameters[i] == ' ' || Parameters[i] == '\t')) ++i;
    if (i >= n) break;
    std::string a;
    bool quoted = false;
    for (; i < n; ++i) {
      char c = Parameters[i];
      if (c == '"') {
        if (quoted && i + 1 < n && Parameters[i + 1] == '"') {
          a += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
      } else if (!quoted && (c == ' ' || c == '\t')) {
        break;
      } else {
        a += c;
      }
    }
    r.push_back(std::move(a));
  }
  return r;
}

bool K_ShellErrorText(int32_t Code, std::string& Text) {
  const char* t = nullptr;
  switch (Code) {
    case 0: t = "The operating system is out of memory or resources"; break;
    case 2: t = "The specified file was not found"; break;
    case 3: t = "The specified path was not found"; break;
    case 5: t = "The operating system denied access to the specified file"; break;
    case 8: t = "There was not enough memory to complete the operation"; break;
    case 11: t = "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)"; break;
    case 26: t = "A sharing violation occurred"; break;
    case 27: t = "The filename association is incomplete or invalid"; break;
    case 28: t = "The DDE transaction could not be completed because the request timed out."; break;
    case 29: t = "The DDE transaction failed"; break;
    case 30:
      t = "The DDE transaction could not be completed because other DDE transactions were being processed";
      break;
    case 31: t = "There is no application associated with the given filename extension"; break;
    case 32: t = "The specified dynamic-link library was not found"; break;
    default: return false;
  }
  Text = t;
  return true;
}

int32_t K_ShellExecute(std::string_view Operation, std::string_view FileName, int32_t ShowCommand,
                       std::string* ErrorText, std::string_view Parameters, std::string_view Directory) {
  (void)ShowCommand;  // windows open in the desktop's own state
  auto fail = [ErrorText](int32_t code) {
    if (ErrorText) K_ShellErrorText(code, *ErrorText);
    return code;
  };
  std::string osDir;
  if (!Directory.empty()) {
    if (!p3::DirectoryExists(Directory)) return fail(3);
    osDir = p3::OsPath(p3::ExpandFileName(Directory));
  }
  const bool open = Operation.empty() || p3::SameText(Operation, "open");
  const bool url = IsUrl(FileName) && !(FileName.size() > 1 && FileName[1] == ':');
  std::string target;
  bool searchPath = false;
  if (url) {
    if (!open) return fail(31);
    target.assign(FileName);
  } else {
    if (FileName.empty()) return fail(2);
    std::string full = p3::ExpandFileName(FileName);
    if (!p3::FileExists(full) && !p3::DirectoryExists(full)) {
      const bool bare = FileName.find_first_of("\\/:") == std::string_view::npos;
      if (open || !bare) return fail(p3::DirectoryExists(p3::ExtractFileDir(full)) ? 2 : 3);
      searchPath = true;  // a program name alone is looked up along PATH
      target = p3::Cp1251ToUtf8(FileName);
    } else {
      target = p3::OsPath(full);
    }
  }
  std::vector<std::string> args;
  if (open) {
    args = {Opener(), target};
    int rc = Spawn(args, osDir, true);
    if (rc == ENOENT) return fail(31);
    if (rc != 0) return fail(CodeOfErrno(rc));
  } else {
    if (!searchPath && p3::DirectoryExists(FileName)) return fail(5);
    args.push_back(target);
    for (std::string& a : K_SplitParameters(Parameters)) args.push_back(p3::Cp1251ToUtf8(a));
    int rc = Spawn(args, osDir, searchPath);
    if (rc != 0) return fail(CodeOfErrno(rc));
  }
  return 42;
}
