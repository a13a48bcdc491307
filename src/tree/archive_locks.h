// Advisory locks of archive files between processes: a hidden lock file
// beside each archive (".<name>.lock", made by the first save), held shared
// while the archive and its sections load and exclusive while they are
// saved, so that no load sees one save's archive with another save's
// sections. Used by archives.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/exceptions.h"

// Another process holds the lock longer than K_ArchiveLockWaitMs.
class TK_ArchiveBusyError : public p3::Exception {
public:
  using p3::Exception::Exception;
};

// How long a load or save waits for the other side before it gives up (ms).
extern int32_t K_ArchiveLockWaitMs;

// The lock file of an archive file (system path).
std::string K_ArchiveLockFileName(std::string_view fileName);

// Holds the lock of the archive file while it lives; raises
// TK_ArchiveBusyError when it cannot be had in time. Nested locks of one
// archive in this process share the lock (an exclusive one inside a shared
// one waits for the other processes' loads, and gives the lock back shared
// at its end). A shared lock of an archive without a lock file (never
// saved since) is not held; where no lock file can be made or locked (a
// read-only folder, a file system without locks) the operation goes on
// unlocked.
class TK_ArchiveLock {
public:
  TK_ArchiveLock(std::string_view fileName, bool exclusive);
  ~TK_ArchiveLock();
  TK_ArchiveLock(const TK_ArchiveLock&) = delete;
  TK_ArchiveLock& operator=(const TK_ArchiveLock&) = delete;
  bool Held() const { return held_; }

private:
  bool held_ = false;
  bool exclusive_ = false;
  uint64_t dev_ = 0, ino_ = 0;  // the lock file's identity
};
