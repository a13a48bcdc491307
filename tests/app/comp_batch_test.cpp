// Batch runs of drawing components through the program (p3r Run=) with no
// display at all: a script opens a fixture archive and runs a component
// with "ExecComp", whose own export parameters name out.bmp; the picture
// is drawn on the offscreen platform the program starts for the run and
// equals the control picture byte for byte.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "program_folder.h"

namespace compbatchtest {

namespace fs = std::filesystem;
const std::string kCompFix = std::string(P3_FIXTURES) + "/comp/";

struct CompBatchRun : p3test::ProgramFolderTest {
  CompBatchRun() : ProgramFolderTest("p3r_comp_") {}
  // Runs p3r in the folder on a routine of the fixture script, with no
  // display variable set (env: more variables for it); the exit status.
  // out: the export name the archive's component gets (out.bmp as stored).
  int Run(const std::string& routine, const std::string& env = {}, const std::string& out = "out.bmp") {
    std::string arch = p3test::ReadWholeFile(kCompFix + "exec_comp.sdt");
    if (const size_t at = arch.find("EPFileName=out.bmp"); at != std::string::npos)
      arch.replace(at, 18, "EPFileName=" + out);
    std::ofstream(dir / "exec_comp.sdt", std::ios::binary) << arch;
    const fs::path errFile = dir / "stderr.txt";
    std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + env +
                      " '" + exe.string() + "' 'Run=" + kCompFix + "exec_comp.spl," + routine + "' 2>'" +
                      errFile.string() + "' >/dev/null";
    int w = std::system(cmd.c_str());
    err = p3test::ReadWholeFile(errFile);
    return w != -1 && WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
};

TEST_F(CompBatchRun, ExecCompWritesThePictureWithoutADisplay) {
  ASSERT_EQ(Run("Main"), 0) << err;
  EXPECT_EQ(p3test::ReadWholeFile(dir / "out.txt"), "open 0\r\nexec 0\r\n");
  ASSERT_TRUE(fs::exists(dir / "out.bmp")) << err;
  const std::string got = p3test::ReadWholeFile(dir / "out.bmp");
  if (std::getenv("P3_UPDATE_GOLDEN")) std::ofstream(kCompFix + "exec_comp.bmp", std::ios::binary) << got;
  EXPECT_TRUE(got == p3test::ReadWholeFile(kCompFix + "exec_comp.bmp")) << "out.bmp differs from the control";
}

TEST_F(CompBatchRun, AScriptThatDrawsNothingRunsAsBefore) {
  ASSERT_EQ(Run("NoDrawing"), 0) << err;
  EXPECT_EQ(p3test::ReadWholeFile(dir / "out.txt"), "nothing drawn\r\n");
  EXPECT_FALSE(fs::exists(dir / "out.bmp"));
}

// The picture to an HTML name, not as an image map (no EPMode=3): the file
// is left empty and the run says so in its log.
TEST_F(CompBatchRun, AnHtmlExportOfAPictureSaysItWroteNothing) {
  ASSERT_EQ(Run("Main", {}, "out.htm"), 0) << err;
  EXPECT_EQ(p3test::ReadWholeFile(dir / "out.txt"), "open 0\r\nexec 0\r\n");
  ASSERT_TRUE(fs::exists(dir / "out.htm"));
  EXPECT_EQ(fs::file_size(dir / "out.htm"), 0u);
  EXPECT_NE(err.find("Warning: exporting out.htm wrote nothing (a picture writes text only as an image map: export mode "
                     "EPMode=3)"),
            std::string::npos)
      << err;
  // the picture written says nothing of the kind
  ASSERT_EQ(Run("Main"), 0) << err;
  EXPECT_EQ(err.find("wrote nothing"), std::string::npos) << err;
}

// Qt says on stderr when it loads a window-system plugin (QT_DEBUG_PLUGINS):
// the run that draws loads the offscreen one, the run that draws nothing
// starts no Qt application and so loads none.
TEST_F(CompBatchRun, OnlyAScriptThatDrawsStartsTheWindowSystem) {
  struct Case {
    const char* routine;
    const char* out;
    bool starts;
  } cases[] = {{"Main", "open 0\r\nexec 0\r\n", true}, {"NoDrawing", "nothing drawn\r\n", false}};
  for (const Case& c : cases) {
    fs::remove(dir / "out.txt");
    ASSERT_EQ(Run(c.routine, "QT_DEBUG_PLUGINS=1"), 0) << c.routine << "\n" << err;
    EXPECT_EQ(p3test::ReadWholeFile(dir / "out.txt"), c.out) << c.routine;
    EXPECT_EQ(err.find("/platforms") != std::string::npos, c.starts) << c.routine << "\n" << err;
  }
}

}  // namespace compbatchtest
