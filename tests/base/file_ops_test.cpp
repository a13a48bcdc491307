// File and folder operations on a temporary tree: creating folders, the
// questions before creating and overwriting, file ages, copying and deleting
// with read-only files, emptying folders by mask (links removed, never
// entered), backups.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/file_ops.h"
#include "hooks_scope.h"
#include "platform/files.h"
#include "platform/hooks.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "temp_folders.h"

using namespace p3;
namespace fs = std::filesystem;

namespace {
using KFiles = TempTree;
}  // namespace

TEST_F(KFiles, ForceDirPath) {
  EXPECT_TRUE(K_ForceDirPath(Sys("a\\b\\c")));
  EXPECT_TRUE(fs::is_directory(Os("a/b/c")));
  EXPECT_TRUE(K_ForceDirPath(Sys("a\\b")));  // already there
  Write("file", "x");
  EXPECT_FALSE(K_ForceDirPath(Sys("file\\sub")));  // a file stands in the way
  EXPECT_TRUE(K_ForceFilePath(Sys("p\\q\\name.txt")));
  EXPECT_TRUE(fs::is_directory(Os("p/q")));
  EXPECT_FALSE(fs::exists(Os("p/q/name.txt")));
  EXPECT_FALSE(K_ForceFilePath(Sys("file\\x\\name.txt")));
}

TEST_F(KFiles, QuestionsBeforeCreatingAndOverwriting) {
  BatchMessageUi ui;
  p3test::HooksScope scope(p3::SetMessageHooks, ui.Hooks());
  std::vector<std::string> log;
  p3test::HooksScope prev(p3::SetMessageLogHooks,
                          p3::TMessageLogHooks{[&](const std::string& l) { log.push_back(l); }});

  // Existing folder, missing file: no question.
  EXPECT_TRUE(K_ForceDirPathDlg(Sys("")));
  EXPECT_TRUE(K_OverwriteFileDlg(Sys("nofile")));
  EXPECT_TRUE(log.empty());

  // Unanswered (batch): the safe answer, nothing created.
  EXPECT_FALSE(K_ForceDirPathDlg(Sys("new\\dir")));
  EXPECT_FALSE(fs::exists(Os("new")));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(Ru("Путь ") + Sys("new\\dir") + Ru(" не найден. Создать?")), std::string::npos) << log[0];
  ui.PushAnswer(mrOk);
  EXPECT_TRUE(K_ForceDirPathDlg(Sys("new\\dir")));
  EXPECT_TRUE(fs::is_directory(Os("new/dir")));
  ui.PushAnswer(mrCancel);
  EXPECT_FALSE(K_ForceDirPathDlg(Sys("other")));
  EXPECT_FALSE(fs::exists(Os("other")));
  Write("blocker", "x");
  ui.PushAnswer(mrOk);
  EXPECT_FALSE(K_ForceDirPathDlg(Sys("blocker\\d")));  // OK, but creation fails

  Write("exists.txt", "x");
  log.clear();
  EXPECT_FALSE(K_OverwriteFileDlg(Sys("exists.txt")));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(Ru("Файл ") + Sys("exists.txt") + Ru(" уже существует. Перезаписать?")), std::string::npos)
      << log[0];
  ui.PushAnswer(mrOk);
  EXPECT_TRUE(K_OverwriteFileDlg(Sys("exists.txt")));
  ui.PushAnswer(mrCancel);
  EXPECT_FALSE(K_OverwriteFileDlg(Sys("exists.txt")));
  EXPECT_EQ(ui.PendingAnswers(), 0u);
}

TEST_F(KFiles, CompareFileAge) {
  Write("s", "1");
  Write("d", "2");
  const TDateTime t = 45000.5;  // exact in binary, so equal times stay equal
  ASSERT_TRUE(FileSetAge(Sys("s"), t));
  ASSERT_TRUE(FileSetAge(Sys("d"), t - 1));
  EXPECT_EQ(K_CompareFileAge(Sys("s"), Sys("d")), 1);
  ASSERT_TRUE(FileSetAge(Sys("d"), t));
  EXPECT_EQ(K_CompareFileAge(Sys("s"), Sys("d")), 2);
  ASSERT_TRUE(FileSetAge(Sys("d"), t + 1));
  EXPECT_EQ(K_CompareFileAge(Sys("s"), Sys("d")), 2);
  EXPECT_EQ(K_CompareFileAge(Sys("s"), Sys("none")), 0);
  EXPECT_EQ(K_CompareFileAge(Sys("none"), Sys("d")), 3);
}

TEST_F(KFiles, CopyFileEx) {
  Write("src.txt", "new");
  const TDateTime t = 45000.5;
  ASSERT_TRUE(FileSetAge(Sys("src.txt"), t));

  // Destination missing, in a folder that does not exist yet.
  EXPECT_EQ(K_CopyFileEx(Sys("src.txt"), Sys("out\\deep\\dst.txt"), 0), 0);
  EXPECT_EQ(Read("out/deep/dst.txt"), "new");
  // Now not older than the source.
  EXPECT_EQ(K_CopyFileEx(Sys("src.txt"), Sys("out\\deep\\dst.txt"), 0), 2);

  // A newer destination is kept without flag 1 and replaced with it.
  Write("newer.txt", "keep");
  ASSERT_TRUE(FileSetAge(Sys("newer.txt"), t + 1));
  EXPECT_EQ(K_CopyFileEx(Sys("src.txt"), Sys("newer.txt"), 0), 2);
  EXPECT_EQ(Read("newer.txt"), "keep");
  EXPECT_EQ(K_CopyFileEx(Sys("src.txt"), Sys("newer.txt"), K_cfeCopyAlways), 0);
  EXPECT_EQ(Read("newer.txt"), "new");

  // An older read-only destination: code 1 unless flag 2 clears the attribute.
  Write("ro.txt", "old");
  ASSERT_TRUE(FileSetAge(Sys("ro.txt"), t - 1));
  ASSERT_TRUE(SetReadOnly(Sys("ro.txt"), true));
  EXPECT_EQ(K_CopyFileEx(Sys("src.txt"), Sys("ro.txt"), 0), 1);
  EXPECT_EQ(Read("ro.txt"), "old");
  EXPECT_EQ(K_CopyFileEx(Sys("src.txt"), Sys("ro.txt"), K_cfeClearReadOnly), 0);
  EXPECT_EQ(Read("ro.txt"), "new");

  EXPECT_EQ(K_CopyFileEx(Sys("none.txt"), Sys("x.txt"), K_cfeCopyAlways), 3);
  EXPECT_FALSE(Exists("x.txt"));

  Write("blocker", "f");
  EXPECT_EQ(K_CopyFileEx(Sys("src.txt"), Sys("blocker\\x.txt"), 0), 5);

  fs::create_directory(Os("adir"));
  EXPECT_EQ(K_CopyFileEx(Sys("src.txt"), Sys("adir"), 0), 4);  // the system copy fails onto a folder
}

TEST_F(KFiles, DeleteFileEx) {
  Write("ro", "x");
  ASSERT_TRUE(SetReadOnly(Sys("ro"), true));
  EXPECT_FALSE(K_DeleteFileEx(Sys("ro"), false));
  EXPECT_TRUE(Exists("ro"));
  EXPECT_TRUE(K_DeleteFileEx(Sys("ro"), true));
  EXPECT_FALSE(Exists("ro"));
  Write("rw", "x");
  EXPECT_TRUE(K_DeleteFileEx(Sys("rw"), false));
  EXPECT_FALSE(K_DeleteFileEx(Sys("rw"), false));
}

TEST_F(KFiles, DeleteFolderFiles) {
  auto build = [&] {
    Write("t/a.txt", "");
    Write("t/b.dat", "");
    Write("t/.hidden.txt", "");
    Write("t/ro.txt", "");
    ASSERT_TRUE(SetReadOnly(Sys("t\\ro.txt"), true));
    Write("t/data/x.txt", "");
    Write("t/keep.txt/y.txt", "");
    Write("t/keep.txt/z.dat", "");
    Write("t/gone.txt/w.txt", "");
    Write("outside/victim.txt", "v");
    fs::create_directory_symlink(Os("outside"), Os("t/link.txt"));
  };
  build();
  K_DeleteFolderFiles(Sys("t\\"), "*.txt", 0);
  EXPECT_FALSE(Exists("t/a.txt"));
  EXPECT_TRUE(Exists("t/b.dat"));
  EXPECT_TRUE(Exists("t/.hidden.txt"));  // names with a leading dot are passed over
  EXPECT_TRUE(Exists("t/ro.txt"));       // read-only without flag 2
  EXPECT_TRUE(Exists("t/gone.txt/w.txt"));  // folders stay without flag 1
  EXPECT_FALSE(Exists("t/link.txt"));    // a link is removed, never entered
  EXPECT_TRUE(Exists("outside/victim.txt"));

  fs::create_directory_symlink(Os("outside"), Os("t/link.txt"));
  K_DeleteFolderFiles(Sys("t\\"), "*.txt", K_dffRecurse | K_dffClearReadOnly);
  EXPECT_FALSE(Exists("t/ro.txt"));
  EXPECT_TRUE(Exists("t/data/x.txt"));   // "data" does not match the mask
  EXPECT_FALSE(Exists("t/keep.txt/y.txt"));
  EXPECT_TRUE(Exists("t/keep.txt/z.dat"));  // so its folder stays
  EXPECT_FALSE(Exists("t/gone.txt"));    // emptied and removed
  EXPECT_FALSE(Exists("t/link.txt"));
  EXPECT_TRUE(Exists("outside/victim.txt"));
  EXPECT_TRUE(Exists("t/b.dat"));

  // the folder given is itself a link, with or without its trailing
  // delimiter: nothing behind it goes
  fs::create_directory_symlink(Os("outside"), Os("toplink"));
  for (const char* name : {"toplink", "toplink\\"}) {
    K_DeleteFolderFiles(Sys(name), "*", K_dffRecurse | K_dffClearReadOnly);
    EXPECT_TRUE(Exists("outside/victim.txt")) << name;
    EXPECT_TRUE(Exists("toplink")) << name;
  }

  K_DeleteFolderFiles(Sys("t\\"), "*", K_dffRecurse);
  EXPECT_FALSE(Exists("t/data"));
  EXPECT_FALSE(Exists("t/keep.txt"));
  EXPECT_TRUE(Exists("t/.hidden.txt"));
  EXPECT_TRUE(Exists("t"));
}

TEST_F(KFiles, RenameToBackup) {
  struct Case { const char* name; const char* backup; } cases[] = {
      {"map.sdt", "map.~dt"}, {"a.b.txt", "a.b.~xt"}, {"x.s", "x.~"}, {"noext", "noext.~"},
      {"dot.", "dot.~"},      {"d.v\\file", "d.v\\file.~"},
  };
  for (const Case& c : cases) EXPECT_EQ(K_BackupFileName(c.name), c.backup) << c.name;

  Write("map.sdt", "v2");
  Write("map.~dt", "v0");
  K_RenameToBackup(Sys("map.sdt"));
  EXPECT_FALSE(Exists("map.sdt"));
  EXPECT_EQ(Read("map.~dt"), "v2");
  K_RenameToBackup(Sys("map.sdt"));  // nothing to keep
  EXPECT_EQ(Read("map.~dt"), "v2");
  Write("plain", "p");
  K_RenameToBackup(Sys("plain"));
  EXPECT_EQ(Read("plain.~"), "p");
}

TEST_F(KFiles, CopyWholeFile) {
  const std::string src = Sys("src.bin"), dst = Sys("dst.bin");
  std::string bytes(70000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  Write("src.bin", bytes);
  Write("dst.bin", "old destination, longer than nothing");
  N_CopyFile(src, dst);
  EXPECT_EQ(Read("dst.bin"), bytes);
  EXPECT_THROW(N_CopyFile(Sys("missing"), Sys("x")), p3::EFOpenError);
  EXPECT_FALSE(Exists("x"));
  EXPECT_THROW(N_CopyFile(src, Sys("no\\folder\\x")), p3::EFCreateError);
}
