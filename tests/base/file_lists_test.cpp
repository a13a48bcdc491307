// File lists of a folder by mask, and recursive deletion by mask (never
// through a link).
#include "base/file_lists.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/files.h"
#include "temp_folders.h"

namespace {

// Builds small real trees on disk, lists or deletes by mask, then checks which names came back or
// which files remain. Root gives a test an empty folder by removing any earlier one of that name
// and creating it again; its TempDir is static, so the calls share one parent folder. Touch and
// WriteFileAtomic then fill the tree.
std::string Root(const std::string& name) {
  static const TempDir own;  // the test process's own
  const std::string dir = own.Os() + "/" + name;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  p3::ForceDirectories(dir);
  return dir;
}
void Touch(const std::string& f) { p3::WriteFileAtomic(f, "x"); }

TEST(NFileLists, FileLists) {
  const std::string d = Root("list");
  EXPECT_EQ(N_GetFileList(d + "/*.*")->size(), 0u);  // empty folder: an empty list
  // Unlike "*.*" on an empty folder, a mask without a match gives a null pointer, as does a
  // missing folder, so the result must be tested before use.
  EXPECT_EQ(N_GetFileList(d + "/*.txt"), nullptr);
  EXPECT_EQ(N_GetFileList(d + "/missing/*.*"), nullptr);
  Touch(d + "/a.txt");
  Touch(d + "/.hidden.txt");
  p3::ForceDirectories(d + "/sub.txt");
  p3::WriteFileAtomic(d + "/b.dat", std::string(1234, 'y'));
  auto l = N_GetFileList(d + "/*.txt");
  ASSERT_TRUE(l);
  std::vector<std::string> names;
  for (const auto& e : *l) {
    names.push_back(p3::ExtractFileName(e->FullName));
    EXPECT_EQ(e->FullName.substr(0, d.size() + 1), d + "/");
    // Bit 0x10 marks a folder, and sub.txt is the one folder among the three names.
    EXPECT_EQ(bool(e->Attribs & 0x10), names.back() == "sub.txt");
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.txt", "a.txt", "sub.txt"}));
  auto b = N_GetFileList(d + "/b.dat");
  ASSERT_TRUE(b);
  ASSERT_EQ(b->size(), 1u);
  EXPECT_EQ((*b)[0]->Size, 1234);
  // Date-times count days, so 0.01 allows about 14 minutes.
  EXPECT_NEAR((*b)[0]->DateTime, p3::Now(), 0.01);
}

TEST(NFileLists, DeleteFilesByMaskInSubFolders) {
  const std::string d = Root("del");
  const std::string outside = Root("del_outside");
  Touch(outside + "/keep.tmp");
  for (const char* f : {"/a.tmp", "/a.txt", "/s1/b.tmp", "/s1/b.txt", "/s1/s2/c.tmp", "/s1/s2/c.txt", "/s3/d.tmp"}) {
    p3::ForceDirectories(p3::ExtractFileDir(d + f));
    Touch(d + f);
  }
  // The link leads to a folder whose keep.tmp matches the mask, so a recursion that followed it
  // would delete that file.
  ASSERT_EQ(symlink(outside.c_str(), (d + "/s1/link").c_str()), 0);
  // With 0 the subfolders are left alone; with 1 below, the same mask is applied in them too.
  N_DeleteFiles(d + "/*.tmp", 0);
  EXPECT_FALSE(p3::FileExists(d + "/a.tmp"));
  EXPECT_TRUE(p3::FileExists(d + "/s1/b.tmp"));
  N_DeleteFiles(d + "/*.tmp", 1);
  for (const char* gone : {"/s1/b.tmp", "/s1/s2/c.tmp", "/s3/d.tmp"}) EXPECT_FALSE(p3::FileExists(d + gone)) << gone;
  for (const char* kept : {"/a.txt", "/s1/b.txt", "/s1/s2/c.txt"}) EXPECT_TRUE(p3::FileExists(d + kept)) << kept;
  for (const char* dir : {"/s1", "/s1/s2", "/s3"}) EXPECT_TRUE(p3::DirectoryExists(d + dir)) << dir;
  EXPECT_TRUE(p3::FileExists(outside + "/keep.tmp"));  // never through a link
  // A mask that matches a folder removes it with its contents, and a link
  // as a link.
  N_DeleteFiles(d + "/s1", 0);
  EXPECT_FALSE(p3::DirectoryExists(d + "/s1"));
  EXPECT_TRUE(p3::FileExists(outside + "/keep.tmp"));
  N_DeleteFiles(d + "/missing/*.*", 1);  // nothing happens
}

}  // namespace
