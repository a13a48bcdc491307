#include "platform/process_threads.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace p3 {

std::set<long> ProcessThreadIds() {
  std::set<long> ids;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ids.insert(std::strtol(e->d_name, nullptr, 10));
    ::closedir(d);
  }
  return ids;
}

void AwaitThreadsEnded(const std::set<long>& before, std::chrono::milliseconds most) {
  const auto end = std::chrono::steady_clock::now() + most;
  for (;;) {
    bool others = false;
    for (const long id : ProcessThreadIds()) others = others || !before.count(id);
    if (!others || std::chrono::steady_clock::now() >= end) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

namespace {

// The state letter of the thread (/proc/self/task/<id>/stat, after the
// name in parentheses); 0 when it cannot be read (the thread is gone).
char ThreadState(long id) {
  const std::string path = "/proc/self/task/" + std::to_string(id) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  buf[n] = 0;
  const char* close = std::strrchr(buf, ')');
  return close && close[1] == ' ' ? close[2] : 0;
}

// A thread that runs (or waits for a processor), is in an uninterruptible
// wait, or is ending. Asleep ('S') or stopped ('T', 't'): it waits for
// something and will not end by itself.
bool Running(char state) { return state == 'R' || state == 'D' || state == 'Z' || state == 'X'; }

void AwaitRunningThreads() {
  const long self = ::syscall(SYS_gettid);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    bool running = false;
    for (const long id : ProcessThreadIds())
      if (id != self && Running(ThreadState(id))) running = true;
    if (!running || std::chrono::steady_clock::now() >= end) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

void AwaitEndingThreadsAtExit() {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(&AwaitRunningThreads); });
}

}  // namespace p3
