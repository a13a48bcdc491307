// A batch run of the map editor's named action procedures through the
// program (p3r Run=): a script opens a fixture archive and runs an action
// component that names FileActions, so the procedure is found in the list
// the program's start-up registered and writes the folder listing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "program_folder.h"

namespace actionbatchtest {

namespace fs = std::filesystem;
const std::string kRasterFix = std::string(P3_FIXTURES) + "/raster/";

struct ActionBatchRun : p3test::ProgramFolderTest {
  ActionBatchRun() : ProgramFolderTest("p3r_action_") {}
  int Run(const std::string& routine) {
    fs::copy_file(kRasterFix + "file_actions.sdt", dir / "file_actions.sdt", fs::copy_options::overwrite_existing);
    const fs::path errFile = dir / "stderr.txt";
    std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                      exe.string() + "' 'Run=" + kRasterFix + "file_actions.spl," + routine + "' 2>'" +
                      errFile.string() + "' >/dev/null";
    int w = std::system(cmd.c_str());
    err = p3test::ReadWholeFile(errFile);
    return w != -1 && WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
};

TEST_F(ActionBatchRun, FileActionsListsTheFolder) {
  fs::create_directories(dir / "list" / "sub");
  std::ofstream(dir / "list" / "a.txt") << "1";
  std::ofstream(dir / "list" / "bb.txt") << "22";
  std::ofstream(dir / "list" / "c.dat") << "333";
  ASSERT_EQ(Run("Main"), 0) << err;
  EXPECT_EQ(p3test::ReadWholeFile(dir / "out.txt"), "open 0\r\nexec 0\r\n") << err;
  EXPECT_EQ(p3test::ReadWholeFile(dir / "list" / "DirContent.txt"), "a.txt  -\r\nbb.txt -\r\n") << err;
}

}  // namespace actionbatchtest
