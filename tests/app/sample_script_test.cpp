// The sample script data/sample/build.spl run by p3r as a user runs it on a
// table of their own (In=, Ini=): the exit status, what stderr tells (the
// script's reason, the import's own errors in the terminal's character set)
// and the info log (Windows-1251).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "program_folder.h"

namespace samplescript {

namespace fs = std::filesystem;

const std::string kBuildSpl = std::string(P3_FIXTURES) + "/../../data/sample/build.spl";

// A table of one's own in five lines (UTF-8 captions are plain ASCII here,
// so the table reads alike in either encoding).
const std::string kOwnTable =
    "#LevelType;#ID;#Caption;#LCaption;#Params;#Units;076;250;643\r\n"
    "L0;MyAtlas;My atlas;My atlas of three countries;Atlas;;;;\r\n"
    "L1;People;People;People;;;;;\r\n"
    "D;Pop;Population;Population, persons;Pop;persons;204259812;66553766;142423773\r\n"
    "D;Area;Area;Area, sq km;Area;sq km;8515770;643801;17098242\r\n";

struct SampleScript : p3test::ProgramFolderTest {
  SampleScript() : ProgramFolderTest("p3r_sample_") {}
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  // Runs the sample script in dir with the given parameters; env: variables
  // put before the program.
  int Run(const std::string& params, const std::string& env = "LC_ALL=C.UTF-8 ") {
    const fs::path errFile = dir / "stderr.txt";
    const std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                            env + "'" + exe.string() + "' 'Run=" + kBuildSpl + "' " + params + " 2>'" +
                            errFile.string() + "' >/dev/null";
    const int w = std::system(cmd.c_str());
    err = p3test::ReadWholeFile(errFile);
    return w != -1 && WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
  std::string Log() { return p3test::ReadWholeFile(exe.parent_path() / "p3r_log.txt"); }
  bool ErrHas(const std::string& s) const { return err.find(s) != std::string::npos; }
};

// An own table next to the sample's settings publishes its own atlas; the
// publication is the one of the table's L0 line.
TEST_F(SampleScript, PublishesAnOwnTable) {
  Write("mytable.csv", kOwnTable);
  ASSERT_EQ(Run("In=mytable.csv Out=out/my-atlas"), 0) << err;
  EXPECT_TRUE(fs::exists(dir / "out" / "my-atlas" / "index.htm")) << err;
  EXPECT_TRUE(fs::exists(dir / "out" / "sample.sdt"));
  EXPECT_FALSE(ErrHas("ОШИБКА")) << err;
  // the builder's question, answered for the user, with the path as the
  // system writes it
  EXPECT_TRUE(ErrHas("Путь " + (dir / "out" / "my-atlas").string() + "/ не найден. Создать? → OK\n")) << err;
  EXPECT_NE(Log().find("mytable.csv -> out/my-atlas/index.htm written"), std::string::npos) << Log();
}

// Every failure ends the run with status 1 and the script's own reason,
// naming the file, instead of an index error inside the script; the
// import's own error comes first, in the terminal's character set, and the
// log keeps it in Windows-1251.
TEST_F(SampleScript, FailuresTellTheirCause) {
  Write("mytable.csv", kOwnTable);
  Write("comma.csv", "#LevelType,#ID,#Caption,076\r\nL0,A,A,\r\n");
  Write("noL0.csv",
        "#LevelType;#ID;#Caption;#LCaption;#Params;#Units;076\r\n"
        "L1;People;People;People;;;\r\n"
        "D;Pop;Population;Population;Pop;;1\r\n");
  Write("empty.ini", "");
  struct Case {
    const char* name;
    std::string params;
    std::string reason;      // the script's line on stderr
    std::string importLine;  // the import's own error before it ("" none), UTF-8
  } cases[] = {
      {"no table", "In=none.csv", "SampleAtlas: the table none.csv cannot be read", ""},
      {"no settings", "In=mytable.csv Ini=none.ini", "SampleAtlas: the settings none.ini cannot be read", ""},
      {"empty settings", "In=mytable.csv Ini=empty.ini", "SampleAtlas: the settings empty.ini cannot be read", ""},
      {"comma export", "In=comma.csv", "SampleAtlas: the import of comma.csv failed",
       "ОШИБКА"},
      // the import itself stops on a table without L0 (its own message first)
      {"no L0 line", "In=noL0.csv", "SampleAtlas: the import of noL0.csv failed", "ОШИБКА"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.params + " Out=out/a"), 1) << c.name << "\n" << err;
    EXPECT_TRUE(ErrHas(c.reason)) << c.name << "\n" << err;
    EXPECT_FALSE(ErrHas("Empty array")) << c.name << "\n" << err;
    if (!c.importLine.empty()) {
      const size_t imp = err.find(c.importLine), reason = err.find(c.reason);
      EXPECT_NE(imp, std::string::npos) << c.name << "\n" << err;
      EXPECT_LT(imp, reason) << c.name << "\n" << err;
      // the log file keeps Windows-1251: "ОШИБКА"
      EXPECT_NE(Log().find("\xCE\xD8\xC8\xC1\xCA\xC0"), std::string::npos) << c.name;
    }
    EXPECT_FALSE(fs::exists(dir / "out" / "a" / "index.htm")) << c.name;
  }
}

// stderr speaks the terminal's character set: KOI8-R where the locale says so.
TEST_F(SampleScript, StderrInTheTerminalsCharacterSet) {
  Write("comma.csv", "#LevelType,#ID,#Caption,076\r\nL0,A,A,\r\n");
  ASSERT_EQ(Run("In=comma.csv", "LC_ALL=ru_RU.KOI8-R "), 1) << err;
  EXPECT_TRUE(ErrHas("\xEF\xFB\xE9\xE2\xEB\xE1")) << err;  // "ОШИБКА" in KOI8-R
  EXPECT_FALSE(ErrHas("ОШИБКА")) << err;
}

}  // namespace samplescript
