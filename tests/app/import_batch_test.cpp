// Table imports through the program (p3r Run=): a script opens the fixture
// archive, loads the level-marked table and the settings with
// "StringsLoad", imports with "QzImportTab" and saves; the ".csv" and the
// ".xls" form give the same archive. Without parameter lines the routine
// answers -1 and says why; an ID list kept across an archive change is
// handed to the next import without reaching the first archive's objects.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "program_folder.h"
#include "text_patterns.h"

namespace qzimportbatch {

namespace fs = std::filesystem;
const std::string kAtlasFix = std::string(P3_FIXTURES) + "/atlas/";

std::string Slurp(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct QzImportBatch : ::testing::Test {
  fs::path dir;
  fs::path exe;  // the test's own program folder: its own dump file
  std::string err;
  void SetUp() override {
    // the process id keeps runs of several checkouts on one machine apart
    dir = fs::path(testing::TempDir()) / ("p3r_qzimport_" + std::to_string(::getpid()) + "_" +
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
    exe = p3test::MakeProgramFolder(dir / "prog");
    fs::copy_file(kAtlasFix + "levimport_arch.sdt", dir / "arch.sdt");
    fs::copy_file(kAtlasFix + "levimport_arch.sdt", dir / "arch2.sdt");
  }
  void TearDown() override { fs::remove_all(dir); }
  int Run(const std::string& routine, const std::string& table) {
    const fs::path errFile = dir / "stderr.txt";
    std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                      exe.string() + "' 'Run=" + kAtlasFix + "import_batch.spl," + routine + "' 'Arch=" +
                      (dir / "arch.sdt").string() + "' 'Arch2=" + (dir / "arch2.sdt").string() + "' 'Table=" +
                      kAtlasFix + table + "' 'Ini=" + kAtlasFix + "levimport_settings.ini' 2>'" + errFile.string() +
                      "' >/dev/null";
    int w = std::system(cmd.c_str());
    err = Slurp(errFile);
    return w != -1 && WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
  std::string Out() { return Slurp(dir / "out.txt"); }
  // The saved archive without its creation dates.
  std::string Saved() {
    return p3test::ReplaceAll(Slurp(dir / "imported.sdt"),
                              "[0-9]{2}\\.[0-9]{2}\\.[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}", "<date>");
  }
};

TEST_F(QzImportBatch, CsvAndXlsGiveOneArchive) {
  // StringsLoad answers the number of lines
  const std::string ok = "open 0\r\ntable 12\r\nini 35\r\nimport 0\r\nsave 0\r\n";
  ASSERT_EQ(Run("ImportCsv", "levimport.csv"), 0) << err;
  EXPECT_EQ(Out(), ok) << err;
  const std::string csv = Saved();
  EXPECT_NE(csv.find("Name=UserRoot"), std::string::npos);
  EXPECT_NE(csv.find("QzVector"), std::string::npos);
  fs::remove(dir / "out.txt");
  fs::remove(dir / "imported.sdt");
  fs::copy_file(kAtlasFix + "levimport_arch.sdt", dir / "arch.sdt", fs::copy_options::overwrite_existing);
  ASSERT_EQ(Run("ImportXls", "levimport.xls"), 0) << err;
  EXPECT_EQ(Out(), ok) << err;
  EXPECT_EQ(Saved(), csv);
}

TEST_F(QzImportBatch, WithoutParameterLinesTheRoutineSaysWhy) {
  // the info log is the program's dump file beside it (CP1251), begun anew
  // by every run
  const fs::path logFile = exe.parent_path() / "p3r_log.txt";
  ASSERT_EQ(Run("NoParams", "levimport.csv"), 0) << err;
  EXPECT_EQ(Out(), "open 0\r\ntable 12\r\nimport -1\r\n");
  const std::string log = Slurp(logFile);
  const std::string want = "\xCD\xE5 \xE7\xE0\xE4\xE0\xED\xFB \xF1\xF2\xF0\xEE\xEA\xE8";  // "Не заданы строки"
  EXPECT_NE(log.find(want), std::string::npos);
}

TEST_F(QzImportBatch, IDListKeptAcrossAnArchiveChange) {
  ASSERT_EQ(Run("KeptList", "levimport.csv"), 0) << err;
  const std::string out = Out();
  EXPECT_EQ(out.substr(0, 38), "open 0\r\ntable 12\r\nini 35\r\nimport 0\r\nid") << out;
  EXPECT_NE(out.find("open 0\r\nimport 0\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("save 0\r\n"), std::string::npos) << out;
  // the second import made its own objects in the second archive
  EXPECT_NE(Saved().find("QzVector"), std::string::npos);
}

}  // namespace qzimportbatch
