// Fixture of the archive-file tests: a temporary folder, the "Archives" and
// "Files" roots under the global root, the archive record type, the program
// ini (with the undo folder in "FileGPaths") and virtual files behind the
// serial buffers.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/file_environment.h"
#include "base/ini_values.h"
#include "platform/ini_file.h"
#include "tree/archives.h"
#include "tree/sections.h"
#include "tree/virtual_files.h"
#include "binary_archive_fixture.h"

namespace fs = std::filesystem;

// Points process-wide globals at the objects of one test, so SetUp and TearDown must stay paired,
// and a derived fixture that overrides either has to call it.
struct ArchFilesTest : BinArchTest {
  fs::path dir;
  TN_UDBase* archs = nullptr;
  TN_UDBase* files = nullptr;
  p3::TMemIniFile* ini = nullptr;
  p3::TMemIniFile* prevIni = nullptr;

  void SetUp() override {
    BinArchTest::SetUp();
    // The process id and the test name keep test programs running side by side out of each other's
    // folder.
    dir = fs::temp_directory_path() / ("p3_archfiles_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so leftovers under the same name are removed first.
    fs::remove_all(dir);
    fs::create_directories(dir);
    K_AInit0();
    prevIni = N_CurMemIni;
    ini = new p3::TMemIniFile();
    ini->WriteString("FileGPaths", "UNDOFPath", F("undo") + "/u");
    N_CurMemIni = ini;
    K_SetFilesEnv({}, {}, {});
    K_VFInstallSBufHooks();
    archs = Node(groot, "Archives");
    K_ArchsRootObj = archs;
    files = Node(groot, "Files");
    K_FilesRootObj = files;
    K_RegisterArchiveType(holder);
    // At zero the next undo state counts as the process's first, the one that makes the undo
    // folder.
    K_UndoFilesCounter = 0;
    K_ChangedArchivesCount = 0;
  }
  void TearDown() override {
    K_CurArchive = nullptr;
    K_ArchsRootObj = nullptr;
    K_FilesRootObj = nullptr;
    // The global goes back to the earlier ini before this one is deleted, so it never points at
    // freed memory.
    N_CurMemIni = prevIni;
    delete ini;
    K_FilesEnv->Clear();
    K_InitSerialBufs();
    fs::remove_all(dir);
    BinArchTest::TearDown();
  }
  std::string F(const std::string& name) const { return (dir / name).string(); }
  // A missing file reads as "", just like an empty one; a test that must tell them apart checks
  // for existence itself.
  static std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
  }
  static constexpr int kNoFlagsMask = kCompareMask & ~K_cmfObjFlags;
};
