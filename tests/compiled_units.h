// Start-up units of a test process compiled once. Fixtures that need the same
// units in every test get them as the program's own start-up gets them from
// its SPL binary file: the first test that asks for a list of unit files
// compiles them into its SPL folder, writes that folder to a binary units
// file in a folder of the process's own and drops what it compiled; every
// test (that first one too) then loads the file into its own fresh SPL folder
// (pending references resolved, the units' types entered, their data records
// set up by their initialization sections). So each test starts from the
// same units, no test sees what another changed in them, and the order of
// the tests does not matter.
//
// Nothing of the file is kept on the system heap between tests: the heap
// check of each test counts only what the test itself made.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/serial_io.h"
#include "platform/files.h"
#include "spl/code_items.h"
#include "spl/script_files.h"
#include "tree/binary_archive.h"
#include "tree/objects.h"
#include "tree/paths.h"
#include "tree/type_codes.h"
#include "spl_units.h"

namespace p3test {

// One unit file of a list and whether its types may replace those of the
// same name (the compiler's AllowReplace).
struct UnitFile {
  std::string file;
  bool allowReplace = true;
};

namespace compiled_units {

// The folder of this process's units files, removed at its end.
class Folder {
public:
  const std::string& Path() {
    if (path_.empty()) {
      std::error_code ec;
      std::string tmpl = (std::filesystem::temp_directory_path(ec) / "p3unitsXXXXXX").string();
      if (::mkdtemp(tmpl.data())) path_ = tmpl;
      owner_ = ::getpid();
    }
    return path_;
  }
  // Only by the process that made it (a forked child that exits leaves it).
  ~Folder() {
    std::error_code ec;
    if (!path_.empty() && ::getpid() == owner_) std::filesystem::remove_all(path_, ec);
  }

private:
  std::string path_;
  pid_t owner_ = 0;
};

inline Folder& TheFolder() {
  static Folder folder;
  return folder;
}

// A units file and what the units compiled into it were called: the name,
// file name (alias) and date of each object of the SPL folder, in order.
struct UnitsFile {
  std::string file;
  struct Entry {
    std::string name, alias;
    TDateTime date = 0;
  };
  std::vector<Entry> entries;
};

// The units file of each list (by the list's text), once written.
inline std::map<std::string, UnitsFile>& Files() {
  static std::map<std::string, UnitsFile> files;
  return files;
}

// The archives' shared buffer of the caller set aside while the units file
// is written or read, and the one these made freed after: the buffer keeps
// what they grew on the system heap.
class OwnSerialBuf {
public:
  OwnSerialBuf() : saved_(K_UDSerialBuf) { K_UDSerialBuf = nullptr; }
  ~OwnSerialBuf() {
    delete K_UDSerialBuf;
    K_UDSerialBuf = saved_;
  }
  OwnSerialBuf(const OwnSerialBuf&) = delete;
  OwnSerialBuf& operator=(const OwnSerialBuf&) = delete;

private:
  TN_SerialBuf* saved_;
};

inline std::string ListKey(const std::vector<UnitFile>& units) {
  std::string key;
  for (const UnitFile& u : units) key += u.file + (u.allowReplace ? "|1\n" : "|0\n");
  return key;
}

// What a test's tear-down does to the global lists after its root is gone,
// done here after the units written to the file are dropped.
inline void DropUnits(TN_UDBase* spl) {
  spl->ClearChilds();
  K_SPLPendingRefs().clear();
  K_CreateSPLTypeLists();
  K_ClearWellKnownTypes();
  K_UDFreeCursors();
}

}  // namespace compiled_units

// Puts the units of the listed files, in list order, into spl (the empty
// "SPL" folder below K_MainRootObj); units, when given, receives them in the
// same order.
inline ::testing::AssertionResult LoadCompiledUnits(TN_UDBase* spl, const std::vector<UnitFile>& list,
                                                    std::vector<TK_UDUnit*>* units = nullptr) {
  auto& files = compiled_units::Files();
  const std::string key = compiled_units::ListKey(list);
  const compiled_units::OwnSerialBuf buffer;
  auto it = files.find(key);
  if (it == files.end()) {
    const std::string& folder = compiled_units::TheFolder().Path();
    if (folder.empty()) return ::testing::AssertionFailure() << "no folder for the units file";
    for (const UnitFile& u : list) {
      TK_UDUnit* unit = nullptr;
      const int32_t r = K_CompileSPLUnitFile(u.file, unit, u.allowReplace, false);
      if (r != K_splfCompiled) {
        compiled_units::DropUnits(spl);
        return ::testing::AssertionFailure() << u.file << " compiled with result " << r;
      }
    }
    compiled_units::UnitsFile made;
    made.file = p3::SysPath(folder + "/units" + std::to_string(files.size()) + ".sdt");
    for (int32_t i = 0; i < spl->DirLength(); ++i) {
      TN_UDBase* u = spl->DirChild(i);
      made.entries.push_back({u->ObjName.str(), u->ObjAliase.str(), u->ObjDateTime});
    }
    try {
      // written as the program writes its SPL binary file, the sources kept
      const TK_UDOperateFlagScope childrenOfUnits(12);
      SaveTreeToBinFile(spl, made.file, "compiled units", 0);
    } catch (const p3::Exception& e) {
      compiled_units::DropUnits(spl);
      return ::testing::AssertionFailure() << "units file not written: " << e.Message();
    }
    compiled_units::DropUnits(spl);
    it = files.emplace(key, std::move(made)).first;
  }
  const compiled_units::UnitsFile& made = it->second;
  bool ok = false;
  int32_t left = 0;
  try {
    // as the program's start-up loads its SPL binary file
    std::optional<TK_UDLoadPathsScope> paths(std::in_place, spl);
    ok = LoadTreeFromBinFile(spl, made.file, 0, [](std::string_view) { return true; });
    left = K_ResolveSPLPendingRefs(spl);
    paths.reset();
    K_ClearRefPathUp(spl);
  } catch (const p3::Exception& e) {
    return ::testing::AssertionFailure() << "units file not read: " << e.Message();
  }
  if (!ok) return ::testing::AssertionFailure() << "units file read with errors";
  if (left != 0) return ::testing::AssertionFailure() << left << " references of the units named nothing";
  if (spl->DirLength() != int32_t(made.entries.size()))
    return ::testing::AssertionFailure() << spl->DirLength() << " objects loaded of " << made.entries.size();
  // Each unit as its compile left it: its file name as it was given and
  // the file's date (the program's start-up dates them in its own way).
  for (int32_t i = 0; i < spl->DirLength(); ++i) {
    TN_UDBase* u = spl->DirChild(i);
    const auto& e = made.entries[size_t(i)];
    if (!u || u->ObjName.view() != e.name) return ::testing::AssertionFailure() << "object " << i << " is not " << e.name;
    u->ObjAliase = p3::HString(e.alias);
    u->ObjDateTime = e.date;
  }
  K_EnterLoadedSPLUnits(spl);
  if (units)
    for (const UnitFile& f : list)
      for (int32_t i = 0; i < spl->DirLength(); ++i) {
        TN_UDBase* u = spl->DirChild(i);
        if (u->CI() == K_UDUnitCI && u->ObjAliase.view() == f.file) {
          units->push_back(static_cast<TK_UDUnit*>(u));
          break;
        }
      }
  return ::testing::AssertionSuccess();
}

// The list with each file named as the program names a unit's file (the
// compiler names the file of a used unit "Name%file" so): a unit whose text
// uses another by its file then finds that unit compiled from the same file
// and leaves it as it is. Named otherwise, the used unit counts as another
// file's and is compiled again over the one in the list, whose types the
// units before it still use. For the same reason a unit goes before every
// unit of the list that uses it.
inline std::vector<UnitFile> ProgramNamed(std::vector<UnitFile> list) {
  for (UnitFile& u : list) u.file = p3::ExpandFileName(u.file);
  return list;
}

// The list of data/spl/<name> files, each with allowReplace.
inline std::vector<UnitFile> DataUnitFiles(std::initializer_list<const char*> names, bool allowReplace) {
  std::vector<UnitFile> list;
  for (const char* n : names) list.push_back({DataUnitFile(n), allowReplace});
  return list;
}

}  // namespace p3test
