// A batch run of the chart fixture through the program (p3r Run=) with no
// display: the script opens tests/fixtures/comp/chart.sdt and runs its
// chart with "ExecComp"; the chart's own export parameters name chart.bmp,
// which equals the control BMP byte for byte (the picture the components'
// tests compare with comp/chart.png).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "program_folder.h"

namespace chartbatchtest {

namespace fs = std::filesystem;
const std::string kCompFix = std::string(P3_FIXTURES) + "/comp/";

struct ChartBatchRun : p3test::ProgramFolderTest {
  ChartBatchRun() : ProgramFolderTest("p3r_chart_") {}
};

TEST_F(ChartBatchRun, ExecCompWritesTheChartPicture) {
  fs::copy_file(kCompFix + "chart.sdt", dir / "chart.sdt", fs::copy_options::overwrite_existing);
  const fs::path errFile = dir / "stderr.txt";
  const std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                          exe.string() + "' 'Run=" + kCompFix + "chart.spl,Main' 2>'" + errFile.string() +
                          "' >/dev/null";
  const int w = std::system(cmd.c_str());
  const std::string err = p3test::ReadWholeFile(errFile);
  ASSERT_TRUE(w != -1 && WIFEXITED(w) && WEXITSTATUS(w) == 0) << err;
  EXPECT_EQ(p3test::ReadWholeFile(dir / "out.txt"), "open 0\r\nexec 0\r\n") << err;
  ASSERT_TRUE(fs::exists(dir / "chart.bmp")) << err;
  const std::string got = p3test::ReadWholeFile(dir / "chart.bmp");
  if (std::getenv("P3_UPDATE_GOLDEN")) std::ofstream(kCompFix + "chart.bmp", std::ios::binary) << got;
  EXPECT_EQ(got.size(), 54u + 400u * 250u * 3u);  // 24 bits a pixel, rows of 1200 bytes
  EXPECT_TRUE(got == p3test::ReadWholeFile(kCompFix + "chart.bmp")) << "chart.bmp differs from the control";
}

}  // namespace chartbatchtest
