// A folder of text files for one test (named by the process and the test,
// emptied on creation and removed with the object), with CP1251 lines
// written from UTF-8. The code-space file and editor tests use it.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace p3test {

struct TextFolder {
  std::filesystem::path dir;
  explicit TextFolder(const std::string& prefix) {
    dir = std::filesystem::temp_directory_path() /
          (prefix + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~TextFolder() { std::filesystem::remove_all(dir); }
  TextFolder(const TextFolder&) = delete;
  TextFolder& operator=(const TextFolder&) = delete;
  std::string File(const char* name) const { return (dir / name).string(); }
  // The UTF-8 lines as CP1251 text, each ended by CR LF; the file's name.
  std::string Write(const char* name, const std::vector<const char*>& lines) const {
    std::string bytes;
    for (const char* l : lines) bytes += p3::Ru(l) + "\r\n";
    p3::WriteFileAtomic(File(name), bytes);
    return File(name);
  }
};

}  // namespace p3test
