// The office engine process: started with posix_spawn (no shell) in a
// process group of its own, spoken to through two pipes with a time limit
// on every answer; a process that dies or hangs is ended with its group.
#include "draw/office_engine.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "platform/text.h"

// Runs a Python bridge script as a child and exchanges single lines with it, each holding
// tab-separated, backslash-escaped fields. Start spawns the child and waits for a greeting whose
// first field is OK; after that each Call writes one request and reads one answer through
// ReadLine. A pid_ above zero means an engine is held, and Kill brings the object back to the
// state from which Start can run again. Stop asks the bridge to quit first and then goes through
// Kill as well.
extern char** environ;

namespace {

int32_t gTimeoutMs = 120000;

const char* const kPython = "/usr/bin/python3";

// Tab separates fields and newline ends a message, so neither may appear raw inside a field. Split
// reverses this.
std::string Escape(std::string_view S) {
  std::string R;
  R.reserve(S.size());
  for (char c : S) {
    if (c == '\\')
      R += "\\\\";
    else if (c == '\t')
      R += "\\t";
    else if (c == '\n')
      R += "\\n";
    else if (c == '\r')
      R += "\\r";
    else
      R += c;
  }
  return R;
}

std::vector<std::string> Split(std::string_view Line) {
  // Starts with one empty field, so even an empty line gives a result whose F[0] can be read.
  std::vector<std::string> R(1);
  for (size_t i = 0; i < Line.size(); ++i) {
    char c = Line[i];
    if (c == '\t')
      R.emplace_back();
    else if (c == '\\' && i + 1 < Line.size()) {
      // The character after a backslash is consumed here, so an escaped tab never splits a field:
      // OK, a tab, then a\tb gives two fields, the second being a, a real tab, b. An unlisted
      // escape yields the character itself, which also covers the doubled backslash; a lone
      // backslash at the end is kept.
      char n = Line[++i];
      R.back() += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else
      R.back() += c;
  }
  return R;
}

// A write to a pipe whose reader has gone fails with EPIPE; the signal it
// raises is held back and taken, so the program is not ended by it.
ssize_t WriteNoSignal(int Fd, const char* Data, size_t N) {
  sigset_t Pipe, Old;
  sigemptyset(&Pipe);
  sigaddset(&Pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &Pipe, &Old);
  ssize_t W = write(Fd, Data, N);
  if (W < 0 && errno == EPIPE) {
    // The zero timeout takes the pending signal without waiting. It must be gone before the old
    // mask returns, and errno is set again because sigtimedwait may change it.
    const timespec Zero{0, 0};
    while (sigtimedwait(&Pipe, nullptr, &Zero) < 0 && errno == EINTR) {}
    errno = EPIPE;
  }
  pthread_sigmask(SIG_SETMASK, &Old, nullptr);
  return W;
}

bool IsFile(const char* P) {
  struct stat St;
  return stat(P, &St) == 0 && S_ISREG(St.st_mode);
}

}  // namespace

void N_SetOfficeCallTimeout(int32_t Ms) {
  // Zero or a negative value restores the default. Call uses a new value at once, but a running
  // bridge keeps the limit passed to it by Start.
  gTimeoutMs = Ms > 0 ? Ms : 120000;
}
int32_t N_OfficeCallTimeout() {
  return gTimeoutMs;
}

bool N_OfficeEngineInstalled() {
  return IsFile(kPython) && IsFile("/usr/lib/python3/dist-packages/uno.py") &&
         IsFile("/usr/lib/libreoffice/program/soffice");
}

TN_OfficeEngine::~TN_OfficeEngine() {
  Stop();
}

bool TN_OfficeEngine::Start(std::string& Error) {
  if (pid_ > 0) return true;
  int ToChild[2], FromChild[2];
  // Close-on-exec keeps the child from inheriting the parent's pipe ends; the copies made by dup2
  // on 0 and 1 do not carry the flag and survive.
  if (pipe2(ToChild, O_CLOEXEC) != 0) {
    Error = "pipe failed";
    return false;
  }
  if (pipe2(FromChild, O_CLOEXEC) != 0) {
    close(ToChild[0]);
    close(ToChild[1]);
    Error = "pipe failed";
    return false;
  }
  posix_spawn_file_actions_t Fa;
  posix_spawn_file_actions_init(&Fa);
  posix_spawn_file_actions_adddup2(&Fa, ToChild[0], 0);
  posix_spawn_file_actions_adddup2(&Fa, FromChild[1], 1);
  posix_spawnattr_t At;
  posix_spawnattr_init(&At);
  posix_spawnattr_setflags(&At, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 makes the child leader of a new group whose id equals its pid, which is what lets Kill
  // signal -pid_.
  posix_spawnattr_setpgroup(&At, 0);
  sigset_t Empty, Def;
  sigemptyset(&Empty);
  sigemptyset(&Def);
  sigaddset(&Def, SIGPIPE);
  sigaddset(&Def, SIGTERM);
  // Blocked and ignored signals pass through exec, so the child gets an empty mask and default
  // SIGPIPE and SIGTERM whatever the caller had set.
  posix_spawnattr_setsigmask(&At, &Empty);
  posix_spawnattr_setsigdefault(&At, &Def);
  std::string Script = N_OfficeBridgeScript;
  // Whole seconds, always above the limit: 120000 ms gives 121, 1500 ms gives 2.
  std::string Limit = std::to_string(gTimeoutMs / 1000 + 1);
  char* Argv[] = {const_cast<char*>("python3"), const_cast<char*>("-c"), Script.data(), Limit.data(), nullptr};
  pid_t Pid = 0;
  int Rc = posix_spawn(&Pid, kPython, &Fa, &At, Argv, environ);
  posix_spawn_file_actions_destroy(&Fa);
  posix_spawnattr_destroy(&At);
  // The child's ends must be closed here; while the parent held FromChild[1], read would never
  // report end of file.
  close(ToChild[0]);
  close(FromChild[1]);
  if (Rc != 0) {
    close(ToChild[1]);
    close(FromChild[0]);
    Error = std::string("cannot start ") + kPython;
    return false;
  }
  pid_ = Pid;
  in_ = ToChild[1];
  out_ = FromChild[0];
  buf_.clear();
  std::string Line;
  if (!ReadLine(Line, gTimeoutMs + 5000)) {
    Kill();
    Error = "the office engine did not start in time";
    return false;
  }
  auto F = Split(Line);
  if (F[0] != "OK") {
    Kill();
    Error = F.size() > 1 ? F[1] : Line;
    return false;
  }
  version_ = F.size() > 1 ? F[1] : std::string();
  profile_ = F.size() > 2 ? F[2] : std::string();
  return true;
}

bool TN_OfficeEngine::ReadLine(std::string& Line, int TimeoutMs) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole line, so output arriving in pieces cannot extend the wait.
  const auto Until = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    size_t Nl = buf_.find('\n');
    if (Nl != std::string::npos) {
      Line = buf_.substr(0, Nl);
      // Bytes after the newline stay in buf_ for the next call.
      buf_.erase(0, Nl + 1);
      return true;
    }
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Until - Clock::now()).count();
    if (Left <= 0) return false;
    pollfd P{out_, POLLIN, 0};
    int N = poll(&P, 1, int(Left));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    char Buf[65536];
    ssize_t R = read(out_, Buf, sizeof Buf);
    if (R < 0 && errno == EINTR) continue;
    if (R <= 0) {
      ended_ = true;  // the process has ended
      return false;
    }
    buf_.append(Buf, size_t(R));
  }
}

// Returns the fields after OK. The flag in EOfficeError is true when no engine is left running and
// false when the engine reported an error but remains usable.
std::vector<std::string> TN_OfficeEngine::Call(const std::vector<std::string>& Fields) {
  if (pid_ <= 0) throw EOfficeError(p3::Ru("Офисная программа не запущена"), true);
  std::string Line;
  for (size_t i = 0; i < Fields.size(); ++i) Line += (i ? "\t" : "") + Escape(Fields[i]);
  Line += '\n';
  size_t Done = 0;
  while (Done < Line.size()) {
    ssize_t W = WriteNoSignal(in_, Line.data() + Done, Line.size() - Done);
    if (W < 0 && errno == EINTR) continue;
    if (W <= 0) {
      Kill();
      throw EOfficeError(p3::Ru("Офисная программа (LibreOffice) завершилась во время работы с документом"), true);
    }
    Done += size_t(W);
  }
  std::string Answer;
  // ReadLine only ever sets this flag, so it is cleared before each wait to tell an ended process
  // from a timeout.
  ended_ = false;
  if (!ReadLine(Answer, gTimeoutMs)) {
    // a dead process has closed its pipe (the bridge ends the moment the
    // office dies); a live one has hung
    const bool Hung = !ended_ && kill(pid_, 0) == 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
    Kill();
    throw EOfficeError(Hung ? p3::Ru("Офисная программа (LibreOffice) не ответила за ") +
                                  std::to_string(gTimeoutMs / 1000) + p3::Ru(" с и остановлена")
                            : p3::Ru("Офисная программа (LibreOffice) завершилась во время работы с документом"),
                       true);
  }
  auto F = Split(Answer);
  if (F[0] == "OK") {
    F.erase(F.begin());
    return F;
  }
  if (F[0] == "DEAD") {
    Kill();
    throw EOfficeError(p3::Ru("Офисная программа (LibreOffice) завершилась во время работы с документом"), true);
  }
  throw EOfficeError(p3::Ru("Ошибка офисной программы: ") + p3::Utf8ToCp1251(F.size() > 1 ? F[1] : Answer), false);
}

void TN_OfficeEngine::Kill() {
  if (pid_ > 0) {
    // The group goes first, taking the processes the bridge started within it; SIGKILL cannot be
    // caught, so the blocking waitpid that reaps the child can follow.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // the engine's own profile folder, left behind by a killed bridge
  if (!profile_.empty() && profile_.find("/p3office") != std::string::npos) {
    std::error_code Ec;
    std::filesystem::remove_all(profile_, Ec);
  }
  profile_.clear();
  pid_ = 0;
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  in_ = out_ = -1;
  buf_.clear();
}

void TN_OfficeEngine::Stop() {
  if (pid_ <= 0) return;
  // quit closes the documents and the engine; the group is ended after it
  const char Quit[] = "quit\n";
  if (WriteNoSignal(in_, Quit, sizeof Quit - 1) > 0) {
    // Closing the pipe also gives the bridge end of input. Setting -1 keeps Kill from closing the
    // descriptor twice.
    close(in_);
    in_ = -1;
    std::string Line;
    ReadLine(Line, 15000);  // end of file once the bridge has ended
  }
  Kill();
}
