// "CreateMSDoc" through the program (p3r Run=): the script opens a small
// archive and asks for documents of a web folder (-2: no site), of a site
// without a web folder (-3), of a site with one and of a site whose
// document fragment is no Word fragment. The run goes without the office
// backend (P3_NO_OFFICE=1, as on a machine without LibreOffice), so the
// third answers -1 and the info log says so; the fourth is refused by the
// components' Word document (installed at start-up) before any word
// processor is looked for.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/text.h"
#include "program_folder.h"

namespace qzwordbatch {

namespace fs = std::filesystem;
const std::string kWordFix = std::string(P3_FIXTURES) + "/atlas/";

std::string WordSlurp(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct QzWordBatch : p3test::ProgramFolderTest {
  QzWordBatch() : ProgramFolderTest("p3r_qzword_") {}
  int Run(const std::string& routine) {
    const fs::path errFile = dir / "stderr.txt";
    const std::string cmd = "cd '" + dir.string() +
                            "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM P3_NO_OFFICE=1 '" +
                            exe.string() + "' 'Run=" + kWordFix + "word_batch.spl," + routine + "' 'Arch=" + kWordFix +
                            "word_batch_arch.sdt' 2>'" + errFile.string() + "' >/dev/null";
    const int w = std::system(cmd.c_str());
    err = WordSlurp(errFile);
    return w != -1 && WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
};

TEST_F(QzWordBatch, AnswersAndTheInfoLog) {
  ASSERT_EQ(Run("MakeDocs"), 0) << err;
  EXPECT_EQ(WordSlurp(dir / "out.txt"), "open 0\r\nfolder -2\r\nbare -3\r\nsite -1\r\nplain -1\r\n") << err;
  // the info log is the program's dump file beside it (CP1251)
  const std::string log = WordSlurp(exe.parent_path() / "p3r_log.txt");
  // "Отсутствует нужная версия MS Word. Создание документа прервано."
  const std::string want =
      "\xCE\xF2\xF1\xF3\xF2\xF1\xF2\xE2\xF3\xE5\xF2 \xED\xF3\xE6\xED\xE0\xFF \xE2\xE5\xF0\xF1\xE8\xFF MS Word. "
      "\xD1\xEE\xE7\xE4\xE0\xED\xE8\xE5 \xE4\xEE\xEA\xF3\xEC\xE5\xED\xF2\xE0 \xEF\xF0\xE5\xF0\xE2\xE0\xED\xEE.";
  EXPECT_NE(log.find(want), std::string::npos) << log;
  // "Неправильно заданы компоненты формирования документа": once, for the
  // plain node.
  const std::string refused = p3::Ru("Неправильно заданы компоненты формирования документа");
  const size_t at = log.find(refused);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(refused, at + 1), std::string::npos) << log;
}

}  // namespace qzwordbatch
