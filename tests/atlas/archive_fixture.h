// Fixture of the archive-layout and writer tests: a program ini whose
// [Tiblo] keys name the installed system archives (data/atlas) and a
// fixture code-space file, the special values, and atlas archives made
// under "Archives" that the after-load hook fills. Everything the hook
// keeps is let go after each test.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>

#include "atlas/archive_layout.h"
#include "base/ini_values.h"
#include "codes/space_indexes.h"
#include "codes/data_spaces.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "window_fixture.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "tree/sections.h"

struct QzArchTest : QzWinTest {
  static std::string& Dir() {
    static std::string d;
    return d;
  }
  static p3::TMemIniFile& Ini() {
    static p3::TMemIniFile ini;
    return ini;
  }
  static void SetUpTestSuite() {
    QzWinTest::SetUpTestSuite();
    if (!Dir().empty()) return;
    Dir() = (std::filesystem::temp_directory_path() / ("p3r_qzarch_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(Dir());
    // the code spaces an ini key names: one node "FromIni"
    TN_UDBase* root = new TN_UDBase;
    root->ObjName = "DCS";
    root->RefCounter = 1;
    TN_UDBase* n = new TN_UDBase;
    n->ObjName = "FromIni";
    root->AddOneChild(n);
    K_UDSaveTextFile(root, Dir() + "/dcs.sdt", 0, {});
    TN_UDBase::ReleaseRef(root);
    const std::string data = std::string(P3_DATA) + "/atlas/";
    p3::TStringList l;
    for (const std::string& s :
         {std::string("[DataSpecValues]"), std::string("Lower=-1000000"), std::string("Upper=1000000"),
          std::string("SV1=-1 0 \"no value\" #808080 \"\" 0 0"), std::string("SV2=3 0 \"no data\" #FFFFFF \"\" 0 1"),
          std::string("[Tiblo]"), "IniDCSpaces=" + Dir() + "/dcs.sdt", "AddSysFolders=" + data + "sysfolders.sdt",
          "WinDescriptions=" + data + "windescrs.sdt", std::string("MapDescriptions=")})
      l.Add(s);
    Ini().SetStrings(l);
    // Caches filled by a first run stay for the process: one run before the
    // heap is counted.
    QzArchTest warm;
    warm.Prepare();
    for (const char* n : {"W1", "W2", "W3", "W4"}) warm.NewArchive(n, "");  // room in "Archives"
    warm.NewArchive("Warm", "AppID=Tiblo");
    K_TIBLOAfterLoad(nullptr);
    std::string msg;
    for (int t = 0; t < K_msdUndef; ++t) K_CreateTIBLOObject(t, K_UserRootObj(), nullptr, nullptr, {}, {}, msg);
    warm.Release();
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(Dir(), ec);
    Dir().clear();
  }

  p3::TMemIniFile* savedIni = nullptr;
  void TestBody() override {}
  void Prepare() {
    savedIni = N_CurMemIni;
    N_CurMemIni = &Ini();
    holder = new TN_UDBase;
    holder->ObjName = "Holder";
    holder->RefCounter = 1;
  }
  void Release() {
    K_FreeTIBLORefs();
    if (K_ArchsRootObj) K_ArchsRootObj->ClearChilds();
    K_CurArchive = nullptr;
    K_CurDCSpacesRoot = K_CDimsRoot = nullptr;
    K_CurUserRoot = nullptr;
    K_FreeDataSpecValues();
    TN_UDBase::ReleaseRef(holder);
    holder = nullptr;
    N_CurMemIni = savedIni;
    K_UDFreeCursors();
  }
  void SetUp() override {
    QzTest::SetUp();
    Prepare();
  }
  void TearDown() override {
    Release();
    QzTest::TearDown();
  }

  // A node under "Archives" with the information text; current.
  TN_UDBase* NewArchive(const std::string& name, const std::string& info) {
    TN_UDBase* a = new TN_UDBase;
    a->ObjName = name;
    a->ObjInfo = p3::HString(info);
    K_ArchsRootObj->AddOneChild(a);
    K_CurArchive = a;
    return a;
  }
  static void DropArchive(TN_UDBase* a) {
    if (K_CurArchive == a) K_CurArchive = nullptr;
    K_ArchsRootObj->DeleteOneChild(a);
  }
  static std::string Cp(const std::string& s) { return p3::Cp1251ToUtf8(s); }
};
