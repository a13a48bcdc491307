// Fresh folders under the system's temporary folder for the base library's
// tests that write files: TempTree, a fixture that gives write permission
// back before removing its tree, and TempDir, a folder held by a scoped
// object. Each test gets a folder of its own.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files.h"

// A fresh folder under the system's temporary folder, removed afterwards.
struct TempTree : ::testing::Test {
  std::string os;   // operating-system form
  std::string sys;  // system form with trailing "\"
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "p3treeXXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    os = tmpl;
    sys = p3::IncludeTrailingPathDelimiter(p3::SysPath(os));
  }
  void TearDown() override {
    std::error_code ec;
    // Give write permission back so that read-only leftovers can go.
    for (auto& e : std::filesystem::recursive_directory_iterator(os, ec))
      if (!e.is_symlink())
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(os, ec);
  }
  std::string Os(const std::string& rel) const { return os + "/" + rel; }
  std::string Sys(const std::string& rel) const { return sys + rel; }
  void Write(const std::string& rel, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(Os(rel)).parent_path());
    std::ofstream f(Os(rel), std::ios::binary);
    f << bytes;
  }
  std::string Read(const std::string& rel) {
    std::ifstream f(Os(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool Exists(const std::string& rel) {
    return std::filesystem::exists(std::filesystem::symlink_status(Os(rel)));
  }
};

// A fresh folder under the system temp folder, removed at the end.
class TempDir {
public:
  TempDir() {
    char tmpl[] = "/tmp/p3dirXXXXXX";
    os_ = ::mkdtemp(tmpl);
    sys_ = p3::IncludeTrailingPathDelimiter(p3::SysPath(os_));
  }
  ~TempDir() { std::system(("rm -rf '" + os_ + "'").c_str()); }
  const std::string& Sys() const { return sys_; }
  const std::string& Os() const { return os_; }

private:
  std::string os_, sys_;
};
