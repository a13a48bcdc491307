// The README's "Your own table" as a user follows it: its five table lines
// saved as the file it names, its commands run as written from a folder
// laid out like the checkout (data/ and a program in build/ with its own
// ini and log), and the page its opener names is there.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_folder.h"

namespace readmetable {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(P3_FIXTURES).parent_path().parent_path();

// The indented blocks (4 blanks) of the README's section, one string per line.
std::vector<std::vector<std::string>> SectionBlocks(const std::string& title) {
  std::istringstream in(p3test::ReadWholeFile(kSource / "README.md"));
  std::vector<std::vector<std::string>> blocks;
  std::string line;
  bool inside = false, inBlock = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) {
      inside = line == "## " + title;
      inBlock = false;
      continue;
    }
    if (!inside) continue;
    if (line.rfind("    ", 0) == 0) {
      if (!inBlock) blocks.emplace_back();
      blocks.back().push_back(line.substr(4));
      inBlock = true;
    } else if (!line.empty()) {
      inBlock = false;
    }
  }
  return blocks;
}

TEST(ReadmeOwnTable, CommandsRunAsWritten) {
  const auto blocks = SectionBlocks("Your own table");
  ASSERT_EQ(blocks.size(), 2u) << "the table's lines, then the commands";
  ASSERT_EQ(blocks[0].size(), 5u) << "five example lines";

  const fs::path dir = fs::path(testing::TempDir()) / ("p3r_readme_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  p3test::MakeProgramFolder(dir / "build");
  fs::create_directory_symlink(kSource / "data", dir / "data");
  {
    std::ofstream table(dir / "mytable.csv", std::ios::binary);
    for (const std::string& l : blocks[0]) table << l << "\n";
  }
  int opened = 0;
  for (const std::string& cmd : blocks[1]) {
    if (cmd.rfind("xdg-open ", 0) == 0) {
      // the desktop's opener: the page it names is there
      EXPECT_TRUE(fs::exists(dir / cmd.substr(9))) << cmd;
      ++opened;
      continue;
    }
    const std::string full = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                             cmd + " 2>'" + (dir / "stderr.txt").string() + "' >/dev/null";
    const int w = std::system(full.c_str());
    EXPECT_TRUE(w != -1 && WIFEXITED(w) && WEXITSTATUS(w) == 0)
        << cmd << "\n" << p3test::ReadWholeFile(dir / "stderr.txt");
  }
  EXPECT_EQ(opened, 1);
  // the log is where the section says: beside the program
  EXPECT_NE(p3test::ReadWholeFile(dir / "build" / "p3r_log.txt").find("mytable.csv"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace readmetable
