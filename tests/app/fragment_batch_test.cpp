// The document fragments through the program (p3r Run=) with no display:
// the script opens tests/fixtures/comp/fragments.sdt, whose text, Word and
// Excel fragments load only when the program registered their classes at
// start-up, runs the text fragments into page.htm (the root's body and
// the child's with their line ends, the header lines in place of
// "<<PlaceForStyle>>") and the Word fragment, which finds no word
// processor and writes nothing. The run goes without the office backend
// (P3_NO_OFFICE=1, as on a machine without LibreOffice): where it is
// installed the Word fragment would start an engine, a road this case
// does not check (the office stage drives the engine).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "program_folder.h"

namespace fragmentbatchtest {

namespace fs = std::filesystem;
const std::string kCompFix = std::string(P3_FIXTURES) + "/comp/";

struct FragmentBatchRun : p3test::ProgramFolderTest {
  FragmentBatchRun() : ProgramFolderTest("p3r_fragm_") {}
};

TEST_F(FragmentBatchRun, TextFragmentsWritePageWordFragmentNothing) {
  fs::copy_file(kCompFix + "fragments.sdt", dir / "fragments.sdt", fs::copy_options::overwrite_existing);
  const fs::path errFile = dir / "stderr.txt";
  const std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM P3_NO_OFFICE=1 '" +
                          exe.string() + "' 'Run=" + kCompFix + "fragments.spl,Main' 2>'" + errFile.string() +
                          "' >/dev/null";
  const int w = std::system(cmd.c_str());
  const std::string err = p3test::ReadWholeFile(errFile);
  ASSERT_TRUE(w != -1 && WIFEXITED(w) && WEXITSTATUS(w) == 0) << err;
  EXPECT_EQ(p3test::ReadWholeFile(dir / "out.txt"), "open 0\r\ntext 0\r\nword 0\r\n") << err;
  EXPECT_EQ(p3test::ReadWholeFile(dir / "page.htm"),
            "<html><head>\r\n<style>p {}</style>\r\n</head><body>\r\n<p>one\r\ntwo</p>\r\n<hr>\r\n</body></html>\r\n")
      << err;
  EXPECT_FALSE(fs::exists(dir / "doc.doc"));
}

}  // namespace fragmentbatchtest
