// A batch run of the histogram-diagram fixture through the program (p3r
// Run=) with no display: the script opens tests/fixtures/comp/diagram.sdt
// and runs its diagram with "ExecComp"; the diagram's own export
// parameters name diagram.bmp, which equals the control BMP byte for byte
// (the picture the components' tests compare with comp/diagram.png).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "program_folder.h"

namespace diagrambatchtest {

namespace fs = std::filesystem;
const std::string kCompFix = std::string(P3_FIXTURES) + "/comp/";

struct DiagramBatchRun : p3test::ProgramFolderTest {
  DiagramBatchRun() : ProgramFolderTest("p3r_diagram_") {}
};

TEST_F(DiagramBatchRun, ExecCompWritesTheDiagramPicture) {
  fs::copy_file(kCompFix + "diagram.sdt", dir / "diagram.sdt", fs::copy_options::overwrite_existing);
  const fs::path errFile = dir / "stderr.txt";
  const std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                          exe.string() + "' 'Run=" + kCompFix + "diagram.spl,Main' 2>'" + errFile.string() +
                          "' >/dev/null";
  const int w = std::system(cmd.c_str());
  const std::string err = p3test::ReadWholeFile(errFile);
  ASSERT_TRUE(w != -1 && WIFEXITED(w) && WEXITSTATUS(w) == 0) << err;
  EXPECT_EQ(p3test::ReadWholeFile(dir / "out.txt"), "open 0\r\nexec 0\r\n") << err;
  ASSERT_TRUE(fs::exists(dir / "diagram.bmp")) << err;
  const std::string got = p3test::ReadWholeFile(dir / "diagram.bmp");
  if (std::getenv("P3_UPDATE_GOLDEN")) std::ofstream(kCompFix + "diagram.bmp", std::ios::binary) << got;
  EXPECT_EQ(got.size(), 54u + 300u * 1216u);  // 24 bits a pixel, rows of 405 x 3 bytes padded to 1216
  EXPECT_TRUE(got == p3test::ReadWholeFile(kCompFix + "diagram.bmp")) << "diagram.bmp differs from the control";
}

}  // namespace diagrambatchtest
