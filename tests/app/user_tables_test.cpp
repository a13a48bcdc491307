// Tables as users make them (the case table of user_tables.h) imported
// through the routine "QzImportTab" in process and through a batch run
// (p3r Run= with tests/fixtures/tables/import_table.spl): every row gives
// its message and its result, a failed import never says "импорт завершен"
// and fails the batch run; the same table in Windows-1251 and in UTF-8 gives
// the same archive.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/atlas_run_fixture.h"
#include "app/program_folder.h"
#include "app/user_tables.h"
#include "atlas/import_dispatch.h"
#include "atlas/level_import.h"

using namespace kovra;
using namespace usertables;

namespace {

struct UserTablesTest : KovraRunTest {
  // The case's table imported by the routine into the pristine working
  // archive; the messages in sink.
  bool ImportCase(const UserTableCase& c) {
    K_KovraRestoreSnapshot(K_CurArchive, work->Snapshot);
    sink.clear();
    p3::TStringList lines, params;
    int32_t kind = 0;
    K_QzReadImportFile(TableFile(c), lines, kind);
    params.LoadFromFile(SettingsFile(c));
    return K_QzImportTab(K_litNoUndefAsk, nullptr, lines, kind, c.file, &params, nullptr,
                         [this](const std::string& t, int32_t level) { sink.emplace_back(level, p3::Cp1251ToUtf8(t)); });
  }
  int32_t LevelOf(const std::string& part) const {
    const int32_t i = Find(part);
    return i < 0 ? -1 : sink[size_t(i)].first;
  }
};

}  // namespace

TEST_F(UserTablesTest, EveryTableThroughTheRoutine) {
  for (const UserTableCase& c : UserTableCases()) {
    SCOPED_TRACE(c.file);
    const bool ok = ImportCase(c);
    EXPECT_EQ(ok, c.imported);
    EXPECT_EQ(LevelOf(c.message), c.level) << c.message;
    EXPECT_EQ(Find("импорт завершен") >= 0, c.imported);
  }
}

// What a stopped level-marked import made stays in the archive; the result
// is still a failure.
TEST_F(UserTablesTest, AStopKeepsWhatWasMadeAndFails) {
  const UserTableCase c{"undefined_row.csv", nullptr, false, "", 2};
  EXPECT_FALSE(ImportCase(c));
  ASSERT_NE(K_UserRootObj(), nullptr);
  EXPECT_GT(K_UserRootObj()->DirLength(), 0);
}

// One table in Windows-1251 and in UTF-8 (with and without the mark): one
// archive, the Cyrillic captions read right.
TEST_F(UserTablesTest, EncodingsGiveOneArchive) {
  std::vector<std::string> archives;
  for (const char* f : {"good.csv", "good_utf8.csv", "good_utf8_bom.csv"}) {
    SCOPED_TRACE(f);
    ASSERT_TRUE(ImportCase({f, nullptr, true, "", 0}));
    archives.push_back(KovraMaskedText(K_CurArchive));
  }
  EXPECT_TRUE(archives[1] == archives[0]);
  EXPECT_TRUE(archives[2] == archives[0]);
  EXPECT_NE(archives[0].find(p3::Ru("Население и демография")), std::string::npos);
}

// ---- batch runs ----

namespace {

namespace fs = std::filesystem;

struct UserTablesBatch : p3test::ProgramFolderTest {
  UserTablesBatch() : ProgramFolderTest("p3r_tables_") {}
  int Run(const UserTableCase& c, const std::string& extra = {}) {
    fs::remove(dir / "out.txt");
    const fs::path errFile = dir / "stderr.txt";
    const std::string kind = K_QzImportSourceKind(c.file) == K_qskSemicolons ? "0" : "1";
    const std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                            exe.string() + "' 'Run=" + TablesDir() + "import_table.spl' 'Table=" + TableFile(c) +
                            "' 'Ini=" + SettingsFile(c) + "' Kind=" + kind + extra + " 2>'" + errFile.string() +
                            "' >/dev/null";
    const int w = std::system(cmd.c_str());
    err = p3test::ReadWholeFile(errFile);
    return w != -1 && WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
  // The info log of the last run (the program's dump file), UTF-8.
  std::string Log() const { return p3::Cp1251ToUtf8(p3test::ReadWholeFile(exe.parent_path() / "p3r_log.txt")); }
};

}  // namespace

TEST_F(UserTablesBatch, EveryTableThroughARun) {
  for (const UserTableCase& c : UserTableCases()) {
    SCOPED_TRACE(c.file);
    const int status = Run(c);
    const std::string log = Log();
    EXPECT_EQ(status, c.imported ? 0 : 1) << err;
    EXPECT_EQ(p3test::ReadWholeFile(dir / "out.txt"), c.imported ? "import 0\r\n" : "import -1\r\n");
    // the import's own message reaches the log (and, mirrored, stderr)
    EXPECT_NE((log + err).find(c.message), std::string::npos) << log;
    EXPECT_EQ(log.find("импорт завершен") != std::string::npos, c.imported) << log;
    if (!c.imported) {
      EXPECT_FALSE(err.empty()) << "a failed run says so on stderr";
    }
  }
}
