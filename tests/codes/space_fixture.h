// Test fixture of the code-space layer: the data-tree and script start-up,
// K_ACSInit, a global root with its "SPL" folder, and the start-up units of
// the installed program ini ([SPLSrcFiles] of data/p3r.ini, in its order)
// compiled as the program compiles them (once per process; each test loads
// them as the program loads its SPL binary file, compiled_units.h).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "codes/registration.h"
#include "compiled_units.h"
#include "heap_leak_check.h"
#include "spl/compiler.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "base/binary_buffer.h"
#include "base/text_buffer.h"
#include "tree/binary_archive.h"
#include "tree/record_array.h"
#include "tree/text_archive.h"
#include "tree/startup.h"
#include "tree/type_codes.h"
#include "tree/objects.h"
#include "tree/paths.h"
#include "spl_units.h"

inline const std::string kCSTypesFile = p3test::DataUnitFile("K_CSTypes.spl");

// (unit name, file) of [SPLSrcFiles], "(##Exe#)" standing for the folder
// that holds data/.
inline std::vector<std::pair<std::string, std::string>> StartUpUnitFiles() {
  std::vector<std::pair<std::string, std::string>> r;
  const std::string data = P3_DATA;
  const std::string exe = data.substr(0, data.size() - 4);  // ".../" before "data"
  std::ifstream f(data + "/p3r.ini");
  std::string line;
  bool in = false;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      in = line == "[SPLSrcFiles]";
      continue;
    }
    size_t eq = line.find('=');
    if (!in || line.empty() || line[0] == ';' || eq == std::string::npos) continue;
    std::string file = line.substr(eq + 1);
    if (file.rfind("(##Exe#)", 0) == 0) file = exe + file.substr(8);
    r.emplace_back(line.substr(0, eq), file);
  }
  return r;
}

// A copy of the tree below arch made through the text or the binary archive
// form; stopped as the reader leaves it.
inline TN_UDBase* CopyThroughArchiveForm(TN_UDBase* arch, bool text, bool& stopped) {
  stopped = true;
  if (text) {
    TK_SerialTextBuf buf;
    K_SaveTreeToText(arch, buf, false);
    return K_GetTreeFromText(buf, 0, &stopped);
  }
  TN_SerialBuf buf;
  K_SaveTreeToSBuf(arch, buf, false);
  return K_GetTreeFromSBuf(buf, 0, &stopped);
}

// Elements of packed arrays may be unaligned (after a 5-byte attributes
// block): read and written through memcpy.
template <class T> T CSGet(const TK_RArray* a, int32_t i) {
  T v;
  std::memcpy(&v, a->ElemPtr(i), sizeof(T));
  return v;
}
template <class T> void CSPut(TK_RArray* a, int32_t i, T v) { std::memcpy(a->ElemPtr(i), &v, sizeof(T)); }

struct CSTypesTest : HeapLeakCheck {
  TN_UDBase* root = nullptr;
  TK_UDUnit* unit = nullptr;
  static void SetUpTestSuite() {
    K_AUDTreeInit();
    K_ASPLInit();
    K_ACSInit();
  }
  void SetUp() override {
    HeapLeakCheck::SetUp();
    TN_UDBase* spl = p3test::NewRootWithSPL(root);
    std::vector<p3test::UnitFile> list;
    for (const auto& [name, file] : StartUpUnitFiles()) list.push_back({file, false});
    std::vector<TK_UDUnit*> units;
    ASSERT_TRUE(p3test::LoadCompiledUnits(spl, list, &units));
    for (size_t i = 0; i < units.size(); ++i)
      if (StartUpUnitFiles()[i].first == "K_CSTypes") unit = units[i];
    ASSERT_NE(unit, nullptr) << "K_CSTypes is no start-up unit";
  }
  void TearDown() override {
    K_CreateSPLTypeLists();
    K_ClearWellKnownTypes();
    TN_UDBase::ReleaseRef(root);
    K_UDFreeCursors();  // made by path look-ups and loads
    K_MainRootObj = nullptr;
    HeapLeakCheck::TearDown();
  }
};
