// Batch runs of scripts through the program (p3r Run=) that use the tree,
// type, archive and drawing-side routines and write their results with
// AddStrToFile; each run works in a fresh folder and its out.txt is
// compared with a golden file. The archive check takes two runs: the first
// changes a field of a fixture archive and saves it under a new name, the
// second reads the change back.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "program_folder.h"

namespace splbatchtest {

namespace fs = std::filesystem;
const std::string kSplFix = std::string(P3_FIXTURES) + "/spl/";

std::string Slurp(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Each test works in a folder of its own (the process id keeps runs of
// several checkouts on one machine apart) and starts p3r from a program
// folder of its own below it: a link to the built program beside a copy of
// the installed program ini whose dump file and SPL binary file lie there,
// so that tests running in parallel share no file they write.
struct BatchRun : p3test::ProgramFolderTest {
  BatchRun() : ProgramFolderTest("p3r_batch_") {}
  // Runs p3r in the folder on a routine of a fixture script; the exit status.
  int Run(const std::string& script, const std::string& routine) {
    const fs::path errFile = dir / "stderr.txt";
    std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                      exe.string() + "' 'Run=" + kSplFix + script + "," + routine + "' 2>'" +
                      errFile.string() + "' >/dev/null";
    int w = std::system(cmd.c_str());
    err = Slurp(errFile);
    return w != -1 && WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
  std::string Out() { return Slurp(dir / "out.txt"); }
};

TEST_F(BatchRun, TreeAndTypeRoutines) {
  EXPECT_EQ(Run("batch_tree.spl", "Main"), 0) << err;
  EXPECT_EQ(Out(), Slurp(kSplFix + "batch_tree.golden"));
  EXPECT_TRUE(err.find("Absent owner") == std::string::npos) << err;
}

// A forged notify address answers 0; a forged object reference stops the
// script with the run-time error (exit status 1), never a crash.
TEST_F(BatchRun, HostileScriptStopsWithTheRunTimeError) {
  EXPECT_EQ(Run("batch_tree.spl", "Hostile"), 1) << err;
  EXPECT_EQ(Out(), "notify 0\r\n");
  EXPECT_NE(err.find("Runtime error in Hostile"), std::string::npos) << err;
  EXPECT_NE(err.find("Invalid pointer operation"), std::string::npos) << err;
}

TEST_F(BatchRun, AtlasArchiveStopsTheScriptVisibly) {
  EXPECT_EQ(Run("batch_tree.spl", "ForgedList"), 1) << err;
  EXPECT_NE(err.find("Invalid pointer operation"), std::string::npos) << err;
  EXPECT_EQ(Run("batch_tree.spl", "SoundList"), 1) << err;
  // The program installs the atlas writer at start-up; without a current
  // archive it refuses, and the script stops with the writer's reason.
  EXPECT_NE(err.find("Runtime error in SoundList"), std::string::npos) << err;
  EXPECT_NE(err.find("CreateQzAtlasArchive: no current archive"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "atlas.sdt"));
}

TEST_F(BatchRun, ArchiveChangedSavedAndReadBackInASecondRun) {
  fs::copy_file(kSplFix + "arch24.sdt", dir / "arch24.sdt");
  EXPECT_EQ(Run("batch_archive.spl", "Change"), 0) << err;
  EXPECT_EQ(Run("batch_archive.spl", "Check"), 0) << err;
  EXPECT_EQ(Out(), Slurp(kSplFix + "batch_archive.golden"));
  // the fixture itself is as it was: the change went to the new file
  EXPECT_EQ(Slurp(dir / "arch24.sdt"), Slurp(kSplFix + "arch24.sdt"));
  EXPECT_NE(Slurp(dir / "arch24b.sdt").find(" 1 42 3"), std::string::npos);
}

// The drawing side's routines outside any component's drawing context:
// the helpers answer, the rest take their arguments and do nothing; the
// component routines refuse an object that is no component.
TEST_F(BatchRun, DrawingRoutinesOutsideAComponent) {
  EXPECT_EQ(Run("batch_draw.spl", "Main"), 0) << err;
  EXPECT_EQ(Out(), Slurp(kSplFix + "batch_draw.golden"));
  fs::remove(dir / "out.txt");
  EXPECT_EQ(Run("batch_draw.spl", "NotAComponent"), 1) << err;
  EXPECT_NE(err.find("UDFPStat error: Files is not a Component!"), std::string::npos) << err;
  EXPECT_EQ(Run("batch_draw.spl", "ExecNotAComponent"), 1) << err;
  EXPECT_NE(err.find("ExecComp error: Files is not a Component!"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "out.txt"));
}

}  // namespace splbatchtest
