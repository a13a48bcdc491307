// Advisory locks of archive files (see archive_locks.h): flock on the lock
// file, tried without blocking and retried until the wait is over.
#include "tree/archive_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "base/file_environment.h"
#include "platform/files.h"

int32_t K_ArchiveLockWaitMs = 5000;

namespace {

// The lock files this process holds, by file identity, with the number of
// shared and exclusive holders in it.
struct THeldLock {
  uint64_t dev, ino;
  pid_t pid;  // a child made by fork inherits the table, not the locks' ownership
  int fd;
  int shared;
  int exclusive;
};
std::vector<THeldLock>& HeldLocks() {
  static std::vector<THeldLock> locks;
  return locks;
}
THeldLock* FindHeld(uint64_t dev, uint64_t ino) {
  for (THeldLock& h : HeldLocks())
    if (h.dev == dev && h.ino == ino && h.pid == ::getpid()) return &h;
  return nullptr;
}

enum class TTry { Locked, Busy, Unlockable };

// flock without blocking, retried with growing pauses until the wait is over.
TTry LockWithin(int fd, int op) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(K_ArchiveLockWaitMs);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(fd, op | LOCK_NB) == 0) return TTry::Locked;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return TTry::Unlockable;
    if (std::chrono::steady_clock::now() >= end) return TTry::Busy;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(50)) pause *= 2;
  }
}

[[noreturn]] void RaiseBusy(std::string_view fileName, bool exclusive) {
  throw TK_ArchiveBusyError(
      exclusive ? "Archive \"" + std::string(fileName) + "\" is being loaded or saved by another program: not saved"
                : "Archive \"" + std::string(fileName) + "\" is being saved by another program: not loaded");
}

}  // namespace

std::string K_ArchiveLockFileName(std::string_view fileName) {
  const std::string name = K_ExpandFileName(fileName);
  return p3::ExtractFilePath(name) + "." + p3::ExtractFileName(name) + ".lock";
}

TK_ArchiveLock::TK_ArchiveLock(std::string_view fileName, bool exclusive) : exclusive_(exclusive) {
  const std::string os = p3::OsPath(K_ArchiveLockFileName(fileName));
  if (os.empty()) return;
  // Saves make the lock file; loads use it when it is there.
  int fd = exclusive ? ::open(os.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666) : -1;
  if (fd < 0) fd = ::open(os.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return;
  }
  dev_ = uint64_t(st.st_dev);
  ino_ = uint64_t(st.st_ino);
  if (THeldLock* h = FindHeld(dev_, ino_)) {
    ::close(fd);
    if (exclusive && h->exclusive == 0 && LockWithin(h->fd, LOCK_EX) == TTry::Busy) {
      // A conversion that fails may have dropped the shared lock: take it again.
      LockWithin(h->fd, LOCK_SH);
      RaiseBusy(fileName, true);
    }
    (exclusive ? h->exclusive : h->shared) += 1;
    held_ = true;
    return;
  }
  switch (LockWithin(fd, exclusive ? LOCK_EX : LOCK_SH)) {
    case TTry::Locked:
      HeldLocks().push_back({dev_, ino_, ::getpid(), fd, exclusive ? 0 : 1, exclusive ? 1 : 0});
      held_ = true;
      return;
    case TTry::Busy:
      ::close(fd);
      RaiseBusy(fileName, exclusive);
    case TTry::Unlockable:
      ::close(fd);
      return;
  }
}

TK_ArchiveLock::~TK_ArchiveLock() {
  THeldLock* h = held_ ? FindHeld(dev_, ino_) : nullptr;
  if (!h) return;
  (exclusive_ ? h->exclusive : h->shared) -= 1;
  if (h->exclusive == 0 && h->shared == 0) {
    ::close(h->fd);  // gives the lock up
    std::vector<THeldLock>& held = HeldLocks();
    held.erase(held.begin() + (h - held.data()));
  } else if (exclusive_ && h->exclusive == 0) {
    ::flock(h->fd, LOCK_SH | LOCK_NB);  // back to the enclosing load's lock
  }
}
