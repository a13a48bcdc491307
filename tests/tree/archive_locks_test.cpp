// Locks of archive files between processes: a load waits for a save and a
// save for loads, each failing with a message past the wait; nested locks of
// one process; two saving processes and a loading one never meet halfway.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tree/archive_locks.h"
#include "archive_files_fixture.h"

namespace {

struct ArchiveLocksTest : ArchFilesTest {
  int32_t prevWait = K_ArchiveLockWaitMs;
  void TearDown() override {
    K_ArchiveLockWaitMs = prevWait;
    ArchFilesTest::TearDown();
  }
  // An archive file with UserRoot\data and UserRoot\Sec, whose contents
  // (s1) are stored in a file of their own.
  TN_UDBase* NewArchive(const std::string& file, const std::string& secFile) {
    TN_UDBase* a = K_CreateArchiveNode(file);
    K_CurArchive = a;
    K_SetCACursor(a);
    TN_UDBase* user = Node(a, "UserRoot");
    Node(user, "data")->ObjInfo = p3::HString("v0");
    TN_UDBase* sec = Node(user, "Sec");
    sec->ObjFlags |= K_fpObjSLSRoot;
    sec->ObjInfo = p3::HString(secFile);
    Node(sec, "s1")->ObjInfo = p3::HString("v0");
    return a;
  }
  static TN_UDBase* Data(TN_UDBase* a) { return K_GetArchUserRoot(a)->DirChildByObjName("data"); }
  static TN_UDBase* S1(TN_UDBase* a) {
    TN_UDBase* sec = K_GetArchUserRoot(a)->DirChildByObjName("Sec");
    return sec ? sec->DirChildByObjName("s1") : nullptr;
  }
};

// A child process that holds the lock of file until told to end; answers
// its id once it holds it. The pipe to end it is returned in toChild.
pid_t HoldLockInChild(const std::string& file, bool exclusive, int& toChild) {
  int up[2], down[2];
  if (::pipe(up) != 0 || ::pipe(down) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(up[0]);
    ::close(down[1]);
    char c = '0';
    try {
      const TK_ArchiveLock lock(file, exclusive);
      c = lock.Held() ? '1' : '0';
      (void)!::write(up[1], &c, 1);
      (void)!::read(down[0], &c, 1);
    } catch (...) {
      (void)!::write(up[1], &c, 1);
    }
    ::_exit(0);
  }
  ::close(up[1]);
  ::close(down[0]);
  char c = 0;
  if (::read(up[0], &c, 1) != 1 || c != '1') {
    ::close(up[0]);
    ::close(down[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return -1;
  }
  ::close(up[0]);
  toChild = down[1];
  return child;
}

void EndChild(pid_t child, int toChild) {
  ::close(toChild);
  int status = 0;
  ::waitpid(child, &status, 0);
}

// A save holding the lock keeps loads out, and a load keeps saves out; each
// waits and then fails with a message naming the archive. Once the other
// side is done, both go through.
TEST_F(ArchiveLocksTest, TheOtherSideWaitsThenFailsWithAMessage) {
  TN_UDBase* a = NewArchive(F("l.sdb"), F("lsec.sdb"));
  ASSERT_TRUE(K_SaveArchive(a, K_smAllSectionsToFiles));
  K_ArchiveLockWaitMs = 200;
  const struct {
    bool exclusive;
    bool saving;
    const char* says;
  } rows[] = {{true, false, "is being saved by another program: not loaded"},
              {false, true, "is being loaded or saved by another program: not saved"},
              {true, true, "is being loaded or saved by another program: not saved"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.says);
    int toChild = -1;
    const pid_t child = HoldLockInChild(F("l.sdb"), row.exclusive, toChild);
    ASSERT_GT(child, 0);
    messages.clear();
    const auto t0 = std::chrono::steady_clock::now();
    TN_UDBase* b = K_CreateArchiveNode(F("l.sdb"));
    const bool ok = row.saving ? K_SaveArchive(a, 0) : K_LoadArchive(b, F("l.sdb"), 0);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Logged(row.says)) << ::testing::PrintToString(messages);
    EXPECT_TRUE(Logged("l.sdb")) << ::testing::PrintToString(messages);
    EXPECT_GE(waited, 0.2);
    EndChild(child, toChild);
    EXPECT_TRUE(row.saving ? K_SaveArchive(a, 0) : K_LoadArchive(b, F("l.sdb"), 0));
  }
  // Two loads share the lock.
  int toChild = -1;
  const pid_t child = HoldLockInChild(F("l.sdb"), false, toChild);
  ASSERT_GT(child, 0);
  TN_UDBase* c = K_CreateArchiveNode(F("l.sdb"));
  EXPECT_TRUE(K_LoadArchive(c, F("l.sdb"), 0));
  EXPECT_EQ(S1(c)->ObjInfo.str(), "v0");
  EndChild(child, toChild);
  // The lock file is hidden beside the archive.
  EXPECT_EQ(K_ArchiveLockFileName(F("l.sdb")), F(".l.sdb.lock"));
  EXPECT_TRUE(fs::exists(F(".l.sdb.lock")));
}

// Locks of one archive nest in one process: a save inside a load has the
// lock while no other process loads, and leaves the load's shared lock, so
// that another process can load but not save.
TEST_F(ArchiveLocksTest, NestedLocksOfOneProcess) {
  const std::string file = F("n.sdb");
  K_ArchiveLockWaitMs = 100;
  // A load makes no lock file: an archive never saved since has none.
  EXPECT_FALSE(TK_ArchiveLock(file, false).Held());
  EXPECT_FALSE(fs::exists(F(".n.sdb.lock")));
  EXPECT_TRUE(TK_ArchiveLock(file, true).Held());  // a save makes it
  EXPECT_TRUE(fs::exists(F(".n.sdb.lock")));
  {
    const TK_ArchiveLock load(file, false);
    ASSERT_TRUE(load.Held());
    {
      const TK_ArchiveLock save(file, true);
      EXPECT_TRUE(save.Held());
      const TK_ArchiveLock again(file, false);
      EXPECT_TRUE(again.Held());
    }
    int toChild = -1;
    const pid_t reader = HoldLockInChild(file, false, toChild);
    EXPECT_GT(reader, 0) << "the shared lock was not given back";
    if (reader > 0) {
      EXPECT_THROW(TK_ArchiveLock(file, true), TK_ArchiveBusyError);  // another process loads
      EndChild(reader, toChild);
    }
    EXPECT_EQ(HoldLockInChild(file, true, toChild), -1) << "a save got in beside a load";
  }
  int toChild = -1;
  const pid_t writer = HoldLockInChild(file, true, toChild);
  EXPECT_GT(writer, 0) << "the lock was not given up";
  if (writer > 0) EndChild(writer, toChild);
  // A folder where no lock file can be made: the lock is not held and
  // nothing fails.
  EXPECT_FALSE(TK_ArchiveLock(F("none/x.sdb"), true).Held());
}

// Two processes save the archive over and over, each save writing one
// version into the archive and into its section's file; a third process
// loads it meanwhile. No load sees two versions, and a load or save that
// fails has said why.
TEST_F(ArchiveLocksTest, TwoSaversAndALoaderNeverMeetHalfway) {
  TN_UDBase* a = NewArchive(F("p.sdb"), F("psec.sdb"));
  ASSERT_TRUE(K_SaveArchive(a, K_smAllSectionsToFiles));
  K_ArchiveLockWaitMs = 30000;  // the sides wait for each other here
  constexpr int kSaves = 12, kMaxLoads = 400;
  const std::string stop = F("stop");
  // Runs body in a child process; its reply is read back by Finish.
  struct Child {
    pid_t pid = -1;
    int from = -1;
  };
  auto start = [](auto body) {
    int fds[2];
    Child c;
    if (::pipe(fds) != 0) return c;
    c.pid = ::fork();
    if (c.pid == 0) {
      ::close(fds[0]);
      std::string reply;
      try {
        reply = body();
      } catch (const std::exception& e) {
        reply = std::string("exception ") + e.what();
      }
      (void)!::write(fds[1], reply.data(), reply.size());
      ::_exit(0);
    }
    ::close(fds[1]);
    c.from = fds[0];
    return c;
  };
  auto finish = [](Child c) {
    std::string reply;
    char buf[512];
    for (ssize_t n; c.from >= 0 && (n = ::read(c.from, buf, sizeof buf)) > 0;) reply.append(buf, size_t(n));
    if (c.from >= 0) ::close(c.from);
    int status = 0;
    if (c.pid > 0) ::waitpid(c.pid, &status, 0);
    return reply;
  };
  // Reply: saves done, failures with a message, failures without one.
  auto saver = [&](const std::string& tag) {
    return [&, tag] {
      int saved = 0, told = 0, silent = 0;
      for (int i = 0; i < kSaves; ++i) {
        const std::string v = tag + std::to_string(i);
        Data(a)->ObjInfo = p3::HString(v);
        S1(a)->ObjInfo = p3::HString(v);
        messages.clear();
        if (K_SaveArchive(a, K_smAllSectionsToFiles)) ++saved;
        else if (Logged("by another program")) ++told;
        else ++silent;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
      return std::to_string(saved) + " " + std::to_string(told) + " " + std::to_string(silent);
    };
  };
  // Reply: loads of one version, of two versions, failures with a message,
  // failures without one.
  auto loader = [&] {
    int same = 0, mixed = 0, told = 0, silent = 0;
    for (int i = 0; i < kMaxLoads && !fs::exists(stop); ++i) {
      TN_UDBase* b = K_CreateArchiveNode(F("p.sdb"));
      messages.clear();
      const bool ok = K_LoadArchive(b, F("p.sdb"), 0);
      TN_UDBase* s1 = ok ? S1(b) : nullptr;
      if (ok && s1 && Data(b)->ObjInfo.str() == s1->ObjInfo.str()) ++same;
      else if (ok && s1) ++mixed;
      else if (Logged("by another program")) ++told;
      else ++silent;
      archs->DeleteOneChild(b, true);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::to_string(same) + " " + std::to_string(mixed) + " " + std::to_string(told) + " " +
           std::to_string(silent);
  };
  Child l = start(loader);
  Child s1 = start(saver("a"));
  Child s2 = start(saver("b"));
  const std::string r1 = finish(s1), r2 = finish(s2);
  WriteBytes(stop, "1");
  const std::string rl = finish(l);
  int saved1 = -1, told1 = -1, silent1 = -1, saved2 = -1, told2 = -1, silent2 = -1;
  ASSERT_EQ(std::sscanf(r1.c_str(), "%d %d %d", &saved1, &told1, &silent1), 3) << r1;
  ASSERT_EQ(std::sscanf(r2.c_str(), "%d %d %d", &saved2, &told2, &silent2), 3) << r2;
  int same = -1, mixed = -1, told = -1, silent = -1;
  ASSERT_EQ(std::sscanf(rl.c_str(), "%d %d %d %d", &same, &mixed, &told, &silent), 4) << rl;
  EXPECT_EQ(silent1 + silent2, 0) << r1 << " / " << r2;
  EXPECT_GT(saved1 + saved2, 0) << r1 << " / " << r2;
  EXPECT_EQ(mixed, 0) << rl;
  EXPECT_EQ(silent, 0) << rl;
  EXPECT_GT(same, 0) << rl;
  // What the last save left loads as one version.
  TN_UDBase* c = K_CreateArchiveNode(F("p.sdb"));
  ASSERT_TRUE(K_LoadArchive(c, F("p.sdb"), 0));
  ASSERT_NE(S1(c), nullptr);
  EXPECT_EQ(Data(c)->ObjInfo.str(), S1(c)->ObjInfo.str());
}

}  // namespace
