// A batch run of the components that act through the program (p3r Run=):
// a script opens a fixture archive and runs an iterator whose child, a
// dynamic picture creator, turns a fixture picture into the listing and
// JavaScript array of its regions; the classes come from the program's own
// start-up.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "program_folder.h"

namespace actingbatchtest {

namespace fs = std::filesystem;
const std::string kActFix = std::string(P3_FIXTURES) + "/comp/";

struct ActingBatchRun : p3test::ProgramFolderTest {
  ActingBatchRun() : ProgramFolderTest("p3r_acting_") {}
};

TEST_F(ActingBatchRun, IteratorRunsTheDynamicPictureCreator) {
  for (const char* f : {"acting.sdt", "dyn_pict.bmp"})
    fs::copy_file(kActFix + f, dir / f, fs::copy_options::overwrite_existing);
  const fs::path errFile = dir / "stderr.txt";
  const std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                          exe.string() + "' 'Run=" + kActFix + "acting.spl,Main' 2>'" + errFile.string() +
                          "' >/dev/null";
  const int w = std::system(cmd.c_str());
  err = p3test::ReadWholeFile(errFile);
  ASSERT_TRUE(w != -1 && WIFEXITED(w) && WEXITSTATUS(w) == 0) << err;
  EXPECT_EQ(p3test::ReadWholeFile(dir / "out.txt"), "open 0\r\nexec 0\r\n");
  const std::string js = p3test::ReadWholeFile(dir / "out.js");
  EXPECT_NE(js.find("Source Picture file: "), std::string::npos) << js;
  EXPECT_NE(js.find(" NumOPCRows=0,  NumCRects=0"), std::string::npos) << js;
  EXPECT_NE(js.find("[]"), std::string::npos) << js;
}

}  // namespace actingbatchtest
