// A program folder of a test's own for runs of p3r as a process: a link to
// the built program beside a copy of the installed program ini whose dump
// file and SPL binary file lie in that folder, so that tests running in
// parallel (and checkouts sharing a machine) never share a file they write.
// The start-up units are still read from the build's data folder. Used by
// the batch-run tests of the app layer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace p3test {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Makes dir (emptied first) into a program folder; returns the program's path.
// The dump file is dir/p3r_log.txt.
inline std::filesystem::path MakeProgramFolder(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path exe = dir / "p3r";
  fs::create_symlink(P3R_EXE, exe);
  std::string ini = ReadWholeFile(fs::path(P3R_EXE).parent_path() / "p3r.ini");
  EXPECT_FALSE(ini.empty()) << "no installed program ini beside " << P3R_EXE;
  for (const char* file : {"p3r_log.txt", "p3r_units.sdb"}) {
    const std::string from = std::string("(##Exe#)") + file;
    size_t at = ini.find(from);
    if (at != std::string::npos) ini.replace(at, from.size(), (dir / file).string());
  }
  std::ofstream(dir / "p3r.ini", std::ios::binary) << ini;
  return exe;
}

// A test with a folder of its own (named by the prefix, the process and the
// test) holding a program folder (dir/prog, exe in it); err takes what a
// run wrote on stderr. The fixtures of the p3r process tests derive from it.
struct ProgramFolderTest : ::testing::Test {
  std::filesystem::path dir, exe;
  std::string err;
  explicit ProgramFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override {
    dir = std::filesystem::path(testing::TempDir()) /
          (prefix_ + std::to_string(::getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
    exe = MakeProgramFolder(dir / "prog");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

 private:
  std::string prefix_;
};

}  // namespace p3test
