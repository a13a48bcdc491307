// The office tests' common set-up (office_tests): the backend's Word on the
// real engine, a fresh folder of the test's own with a copy of the report
// template (a document opened for writing gets the engine's lock file beside
// it, which must not land in the source tree nor meet another test's), and
// the folder removed with whatever the test made unwritable in it.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "draw/office_backend.h"
#include "draw/office_engine.h"
#include "platform/text.h"

namespace p3test {

class OfficeTest : public testing::Test {
protected:
  void SetUp() override {
    if (!N_OfficeEngineInstalled()) GTEST_SKIP() << "LibreOffice and python3-uno are not installed";
    char Tmpl[] = "/tmp/p3office_testXXXXXX";
    ASSERT_NE(mkdtemp(Tmpl), nullptr);
    Dir = Tmpl;
    // in a folder of its own: the test's files are the only ones in Dir
    std::filesystem::create_directory(Dir / "template");
    TemplateFile = (Dir / "template" / "report_template.fodt").string();
    std::filesystem::copy_file(std::string(P3_FIXTURES) + "/office/report_template.fodt", TemplateFile);
    N_SetOfficeCallTimeout(0);
    Word = N_OfficeWordApp();
    ASSERT_NE(Word, nullptr) << N_OfficeEngineError();
  }
  void TearDown() override {
    if (Word) try {
        Word->Quit();
      } catch (const EOfficeError&) {}
    N_SetOfficeCallTimeout(0);
    if (!Dir.empty()) {
      chmod(Dir.c_str(), 0700);
      for (auto& E : std::filesystem::recursive_directory_iterator(Dir)) chmod(E.path().c_str(), 0700);
      std::filesystem::remove_all(Dir);
    }
  }
  // A file name of the program (CP1251) for a UTF-8 name in the folder.
  std::string Name(const std::string& Utf8) { return p3::Utf8ToCp1251((Dir / Utf8).string()); }
  std::filesystem::path Dir;
  // the test's own copy of the report template (under Dir)
  std::string TemplateFile;
  std::shared_ptr<TN_WordApp> Word;
};

}  // namespace p3test
