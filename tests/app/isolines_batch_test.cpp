// A batch run of the isolines fixture through the program (p3r Run=) with
// no display: the script opens tests/fixtures/comp/isolines.sdt and runs
// its chart with "ExecComp"; the chart's own export parameters name
// isolines.bmp, which equals the control BMP byte for byte (the picture the
// components' tests compare with comp/isolines.png). The run again with
// every thread lingering after its work (tests/app/thread_linger_preload.cpp):
// the drawing's worker threads are gone before the program ends.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_folder.h"
#include "text_patterns.h"

namespace isolinesbatchtest {

namespace fs = std::filesystem;
const std::string kCompFix = std::string(P3_FIXTURES) + "/comp/";

struct IsolinesBatchRun : p3test::ProgramFolderTest {
  IsolinesBatchRun() : ProgramFolderTest("p3r_isolines_") {}
};

// The batch run without a display in the program folder; env is put before
// the program (VAR=value ...). Returns the wait status; err gets stderr.
int RunIsolines(const p3test::ProgramFolderTest& t, const std::string& env, std::string& err) {
  fs::copy_file(kCompFix + "isolines.sdt", t.dir / "isolines.sdt", fs::copy_options::overwrite_existing);
  const fs::path errFile = t.dir / "stderr.txt";
  const std::string cmd = "cd '" + t.dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + env +
                          " '" + t.exe.string() + "' 'Run=" + kCompFix + "isolines.spl,Main' 2>'" + errFile.string() +
                          "' >/dev/null";
  const int w = std::system(cmd.c_str());
  err = p3test::ReadWholeFile(errFile);
  return w;
}

TEST_F(IsolinesBatchRun, ExecCompWritesTheIsolinesPicture) {
  const int w = RunIsolines(*this, "", err);
  ASSERT_TRUE(w != -1 && WIFEXITED(w) && WEXITSTATUS(w) == 0) << err;
  EXPECT_EQ(p3test::ReadWholeFile(dir / "out.txt"), "open 0\r\nexec 0\r\n") << err;
  ASSERT_TRUE(fs::exists(dir / "isolines.bmp")) << err;
  const std::string got = p3test::ReadWholeFile(dir / "isolines.bmp");
  if (std::getenv("P3_UPDATE_GOLDEN")) std::ofstream(kCompFix + "isolines.bmp", std::ios::binary) << got;
  EXPECT_EQ(got.size(), 54u + 400u * 260u * 3u);  // 24 bits a pixel, rows of 1200 bytes
  EXPECT_TRUE(got == p3test::ReadWholeFile(kCompFix + "isolines.bmp")) << "isolines.bmp differs from the control";
}

// The drawing's worker threads (the Qt application's) end before the
// program does, also when the system takes its time over a thread's end:
// with every thread lingering a while after its work (a preloaded library),
// none of them is left when the process ends (the exit handlers, a leak
// check among them, never run beside a thread still ending).
TEST_F(IsolinesBatchRun, TheDrawingsThreadsAreGoneWhenTheProgramEnds) {
  const std::string linger = P3_BUILD_PATH("p3_thread_linger.so");
  ASSERT_TRUE(fs::exists(linger)) << linger;
  const int w = RunIsolines(*this, "P3_THREAD_LINGER_MS=300 LD_PRELOAD='" + linger + "'", err);
  ASSERT_TRUE(w != -1 && WIFEXITED(w) && WEXITSTATUS(w) == 0) << err;
  EXPECT_EQ(p3test::ReadWholeFile(dir / "out.txt"), "open 0\r\nexec 0\r\n") << err;
  std::vector<std::string> m;
  ASSERT_TRUE(p3test::TextPattern("threads started: ([0-9]+), left at the end: (-?[0-9]+)\n").FoundIn(err, &m)) << err;
  // the drawing of a picture this size is shared among worker threads
  EXPECT_GT(std::stoi(m[1]), 0) << err;
  EXPECT_EQ(m[2], "0") << err;
}

}  // namespace isolinesbatchtest
