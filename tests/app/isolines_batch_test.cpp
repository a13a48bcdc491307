// A batch run of the isolines fixture through the program (p3r Run=) with
// no display: the script opens tests/fixtures/comp/isolines.sdt and runs
// its chart with "ExecComp"; the chart's own export parameters name
// isolines.bmp, which equals the control BMP byte for byte (the picture the
// components' tests compare with comp/isolines.png).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "program_folder.h"

namespace isolinesbatchtest {

namespace fs = std::filesystem;
const std::string kCompFix = std::string(P3_FIXTURES) + "/comp/";

struct IsolinesBatchRun : p3test::ProgramFolderTest {
  IsolinesBatchRun() : ProgramFolderTest("p3r_isolines_") {}
};

TEST_F(IsolinesBatchRun, ExecCompWritesTheIsolinesPicture) {
  fs::copy_file(kCompFix + "isolines.sdt", dir / "isolines.sdt", fs::copy_options::overwrite_existing);
  const fs::path errFile = dir / "stderr.txt";
  const std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                          exe.string() + "' 'Run=" + kCompFix + "isolines.spl,Main' 2>'" + errFile.string() +
                          "' >/dev/null";
  const int w = std::system(cmd.c_str());
  const std::string err = p3test::ReadWholeFile(errFile);
  ASSERT_TRUE(w != -1 && WIFEXITED(w) && WEXITSTATUS(w) == 0) << err;
  EXPECT_EQ(p3test::ReadWholeFile(dir / "out.txt"), "open 0\r\nexec 0\r\n") << err;
  ASSERT_TRUE(fs::exists(dir / "isolines.bmp")) << err;
  const std::string got = p3test::ReadWholeFile(dir / "isolines.bmp");
  if (std::getenv("P3_UPDATE_GOLDEN")) std::ofstream(kCompFix + "isolines.bmp", std::ios::binary) << got;
  EXPECT_EQ(got.size(), 54u + 400u * 260u * 3u);  // 24 bits a pixel, rows of 1200 bytes
  EXPECT_TRUE(got == p3test::ReadWholeFile(kCompFix + "isolines.bmp")) << "isolines.bmp differs from the control";
}

}  // namespace isolinesbatchtest
