// Hostile component archives run through the program (p3r Run=) with no
// display: components that reach themselves (a child link to the parent, a
// table cell drawing its table or the table's panel, a text block running
// its table or the table's panel, an image block exporting its own
// ancestor) and sizes past the 32-bit range (a border width, a component
// size). Each run ends with one message and exit status 1, never a crash, a
// run without end or a files folder nested in itself; the script stops at
// the failed run (out.txt shows how far it came).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "program_folder.h"

namespace hostilecompbatch {

namespace fs = std::filesystem;
const std::string kHostile = std::string(P3_FIXTURES) + "/comp/hostile/";

struct HostileCompRun : p3test::ProgramFolderTest {
  HostileCompRun() : ProgramFolderTest("p3r_hostile_") {}
  // Runs routine of hostile.spl in the folder with the archive beside it,
  // no display and a time limit (124 when it runs out); the exit status, -1
  // when the process ended by a signal.
  int Run(const std::string& routine, const std::string& archive) {
    fs::copy_file(kHostile + archive, dir / archive, fs::copy_options::overwrite_existing);
    fs::remove(dir / "out.txt");
    const fs::path errFile = dir / "stderr.txt";
    const std::string cmd = "cd '" + dir.string() +
                            "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout -s KILL 120 '" +
                            exe.string() + "' 'Run=" + kHostile + "hostile.spl," + routine + "' 2>'" +
                            errFile.string() + "' >/dev/null";
    const int w = std::system(cmd.c_str());
    err = p3test::ReadWholeFile(errFile);
    return w != -1 && WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) ++n;
    return n;
  }
};

TEST_F(HostileCompRun, AComponentThatReachesItselfEndsTheRunWithOneMessage) {
  const struct {
    const char *routine, *archive;
  } cases[] = {
      {"ChildParent", "child_parent.sdt"}, {"CellTable", "cell_table.sdt"},   {"CellPanel", "cell_panel.sdt"},
      {"BlockTable", "block_table.sdt"},   {"BlockPanel", "block_panel.sdt"}, {"ImageAncestor", "image_ancestor.sdt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.routine);
    EXPECT_EQ(Run(c.routine, c.archive), 1) << err;
    EXPECT_EQ(Count("Component \"Loop\" reaches itself (a cycle of components): the run is refused"), 1) << err;
    EXPECT_EQ(Count("reaches itself"), 1) << err;
    EXPECT_EQ(Count("Runtime error in "), 1) << err;
    EXPECT_EQ(Count("runtime error:"), 0) << err;  // no undefined behaviour met on the way
    EXPECT_EQ(p3test::ReadWholeFile(dir / "out.txt"), "open 0\r\n");
    // nothing written: no picture, no page, no files folder of the page
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
    EXPECT_FALSE(fs::exists(dir / "out.htm"));
    EXPECT_FALSE(fs::exists(dir / "out")) << "a files folder was made";
  }
}

TEST_F(HostileCompRun, ASizePastTheIntegerRangeIsARangeError) {
  const struct {
    const char *routine, *archive, *message;
  } cases[] = {
      {"BorderWidth", "border_width.sdt", "out of range"},
      {"CompSize", "comp_size.sdt", "out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.routine);
    EXPECT_EQ(Run(c.routine, c.archive), 1) << err;
    EXPECT_EQ(Count(c.message), 1) << err;
    EXPECT_EQ(Count("runtime error:"), 0) << err;
    EXPECT_EQ(p3test::ReadWholeFile(dir / "out.txt"), "open 0\r\n");
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
  }
}

}  // namespace hostilecompbatch
