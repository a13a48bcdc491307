// The atlas archive writer run from a script ("CreateQzAtlasArchive"): the
// text archive holds exactly the given objects under the user root, in
// order, with captions prepared; the archive in memory is afterwards equal
// to a copy taken before, also for no objects and for a read-only target,
// which stops the script with a run-time error.
#include "atlas/archive_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "base/binary_buffer.h"
#include "archive_fixture.h"
#include "spl/context.h"
#include "spl/script_files.h"
#include "tree/binary_archive.h"
#include "tree/compare.h"
#include "tree/text_archive.h"
#include "tree/hooks.h"
#include "hooks_scope.h"

namespace {

using p3::Ru;

constexpr int kWrMask = K_cmfNewLog | K_cmfObjName | K_cmfObjAliase | K_cmfObjFlags | K_cmfObjUFlags | K_cmfObjVFlags;

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct QzWriterTest : QzArchTest {
  TN_UDBase* arch = nullptr;
  TN_UDBase *group = nullptr, *webFolder = nullptr, *inner = nullptr, *section = nullptr;
  TN_UDBase* before = nullptr;  // copy of the archive taken before a run
  // The after-load step the fixture installs, taken back at its end.
  std::optional<p3test::HooksScope<TK_ArchiveLoadHooks>> afterLoad;

  static void SetUpTestSuite() {
    QzArchTest::SetUpTestSuite();
    static bool compiled = false;
    if (!compiled) {
      compiled = true;
      if (!qztest::CompileDataUnit("K_Routines.spl")) ADD_FAILURE() << "K_Routines.spl does not compile";
      // Caches a first run fills stay for the process: one of each kind
      // before the heap is counted.
      QzWriterTest warm;
      warm.SetUp();
      warm.TakeCopy();
      warm.RunScript("Three");
      warm.RunScript("None");
      std::ofstream(Out()) << "old";
      chmod(Out().c_str(), 0444);
      warm.RunScript("Three");
      chmod(Out().c_str(), 0644);
      TN_UDBase::ReleaseRef(warm.before);
      warm.before = nullptr;
      warm.afterLoad.reset();
      warm.Release();
    }
  }
  void TestBody() override {}
  void SetUp() override {
    QzArchTest::SetUp();
    K_InstallQzAtlasArchiveWriter();
    afterLoad.emplace(K_SetArchiveLoadHooks, K_ArchiveLoadHooks());
    K_InstallTIBLOAfterLoad();
    arch = NewArchive("A", "AppID=Tiblo");
    K_TIBLOAfterLoad(arch);
    TN_UDBase* user = K_UserRootObj();
    std::string msg;
    section = K_CreateTIBLOObject(K_msdFolder, user, nullptr, nullptr, "Sec1", Ru("Раздел один"), msg);
    group = K_CreateTIBLOObject(K_msdWebWinGroups, user, nullptr, nullptr, "G1", Ru("Группа"), msg);
    webFolder = K_CreateTIBLOObject(K_msdWebFolder, user, nullptr, nullptr, "WF", Ru("Папка"), msg);
    inner = K_CreateTIBLOObject(K_msdWebFolder, section, nullptr, nullptr, "Inner", Ru("Вложенная"), msg);
    K_CreateTIBLOObject(K_msdBTables, user, nullptr, nullptr, "Tab", {}, msg);
    ASSERT_TRUE(section && group && webFolder && inner);
    std::string words;
    for (int i = 0; i < 15; ++i) words += i ? " gamma" : "gamma";
    K_QzSetStrField(group, 8, "Alpha<BR>Beta<br>" + words);
    group->ObjInfo = p3::HString("kept in memory");
    K_SetCACursor(arch);
    chmod(Out().c_str(), 0644);
    std::remove(Out().c_str());
  }
  void TearDown() override {
    if (before) TN_UDBase::ReleaseRef(before);
    afterLoad.reset();
    QzArchTest::TearDown();
  }
  void TakeCopy() {
    TN_SerialBuf buf;
    K_SaveTreeToSBuf(arch, buf, false);
    bool stopped = true;
    before = K_GetTreeFromSBuf(buf, 0, &stopped);
    ASSERT_FALSE(stopped);
    before->RefCounter = 1;
  }
  void ExpectUnchanged() {
    ASSERT_EQ(K_CurArchive, arch);
    EXPECT_TRUE(TN_UDBase::CompareTree(before, arch, kWrMask)) << (K_CompareLogList ? Cp(K_CompareLogList->Text()) : "");
    EXPECT_EQ(K_UserRootObj(), arch->DirChildByObjName("UserRoot"));
    EXPECT_EQ(K_TIBLORootObj(), arch->DirChildByObjName("TIBLO"));
    EXPECT_FALSE(K_UDOperateFlag(10));
    EXPECT_FALSE(K_UDOperateFlag(3));
  }
  // The file the script writes (one name: the compiled unit stays loaded
  // and keeps its texts).
  static std::string Out() { return Dir() + "/out.sdt"; }
  // Runs a routine of the script; the run-time error or "".
  std::string RunScript(const std::string& routine) {
    const std::string file = Out();
    const std::string src =
        "unit W29;\nuses K_Routines;\n"
        "type TObjs = record A: TN_UDBase; B: TN_UDBase; C: TN_UDBase; end;\n"
        "procedure Three(); var R: TObjs;\n"
        "begin R!A := UDP('CA:\\UserRoot\\G1'); R!B := UDP('CA:\\UserRoot\\WF');\n"
        "  R!C := UDP('CA:\\UserRoot\\Sec1\\Inner');\n"
        "  CreateQzAtlasArchive('" + file + "', adr(R!A), 3); end;\n"
        "procedure None(); var R: TObjs; begin CreateQzAtlasArchive('" + file + "', adr(R!A), 0); end;\n";
    const std::string unit = Dir() + "/w29.spl";
    std::ofstream(unit, std::ios::binary) << src;
    K_SPLRTE() = TK_RTEInfo();
    const int32_t r = K_RunSPLScriptFile(unit, routine, true);
    EXPECT_EQ(r, 1);
    std::string err = K_SPLRTE().RTECode ? K_SPLRTE().RTEMessage : std::string();
    K_SPLRTE() = TK_RTEInfo();
    return err;
  }
  // The user root of a written archive file.
  TN_UDBase* Load(const std::string& file) {
    TN_UDBase* root = new TN_UDBase;
    root->ObjName = "Loaded";
    holder->AddOneChild(root);
    EXPECT_TRUE(LoadTreeFromTextFile(root, file));
    return root;
  }
};

}  // namespace

TEST_F(QzWriterTest, ScriptWritesTheGivenObjectsWithPreparedCaptions) {
  TakeCopy();
  const std::string file = Out();
  EXPECT_EQ(RunScript("Three"), "");
  ExpectUnchanged();
  TN_UDBase* g0 = arch->GetObjByPath("UserRoot\\G1");
  ASSERT_NE(g0, nullptr);
  EXPECT_EQ(g0->ObjInfo.str(), "kept in memory");
  EXPECT_EQ(arch->DirChildByObjName("UserRoot")->DirLength(), 4);

  TN_UDBase* loaded = Load(file);
  EXPECT_NE(loaded->ObjInfo.str().find("AppID=Tiblo"), std::string::npos);
  TN_UDBase* user = loaded->DirChildByObjName("UserRoot");
  ASSERT_NE(user, nullptr);
  ASSERT_EQ(Names(user), (std::vector<std::string>{"G1", "WF", "Inner"}));
  ASSERT_NE(loaded->DirChildByObjName("TIBLO"), nullptr);

  TN_UDBase* g = user->DirChild(0);
  EXPECT_EQ(g->CI(), K_UDQzWWinGroupCI);
  EXPECT_EQ(g->ObjVFlags[0], 0x8800);
  EXPECT_EQ(g->ImgInd, 25);
  EXPECT_EQ(K_QzGetStrField(g, 0), Ru("Группа"));
  EXPECT_EQ(g->ObjInfo.str(),
            "Alpha    Beta    gamma gamma gamma gamma gamma gamma gamma gamma gamma gamma\r\n"
            "gamma gamma gamma gamma gamma");
  for (int i : {1, 2}) {
    TN_UDBase* f = user->DirChild(i);
    EXPECT_EQ(f->ImgInd, 30);
    EXPECT_EQ(f->ObjInfo.str(), Ru("Раздел \"") + f->ObjName.str() + "\"");
    EXPECT_EQ(K_QzGetStrField(f, 0), f->ObjAliase.str());
  }
}

TEST_F(QzWriterTest, NoObjectsGiveAnEmptyUserRoot) {
  TakeCopy();
  const std::string file = Out();
  EXPECT_EQ(RunScript("None"), "");
  ExpectUnchanged();
  TN_UDBase* user = Load(file)->DirChildByObjName("UserRoot");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->DirLength(), 0);
}

// The file cannot be written: the script stops with the failure, the file
// is as it was, the archive in memory is whole again.
TEST_F(QzWriterTest, ReadOnlyTargetFailsVisiblyAndRestoresTheArchive) {
  const std::string file = Out();
  std::ofstream(file) << "old";
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  TakeCopy();
  const std::string err = RunScript("Three");
  EXPECT_NE(err.find("CreateQzAtlasArchive"), std::string::npos) << err;
  EXPECT_EQ(Slurp(file), "old");
  ExpectUnchanged();
  chmod(file.c_str(), 0644);
}

// Without a current archive, or with the user root (or an object above it)
// among the objects, the writer refuses; nothing is written, nothing cut.
TEST_F(QzWriterTest, RefusalsLeaveTheArchiveWhole) {
  K_CurArchive = nullptr;
  EXPECT_THROW(K_CreateQzAtlasArchive(Out(), nullptr, 0), p3::Exception);
  K_CurArchive = arch;
  TakeCopy();
  for (int k = 0; k < 2; ++k) {  // each failed run reloads the archive: objects looked up afresh
    TN_UDBase* objs[2] = {arch->GetObjByPath("UserRoot\\G1"), k == 0 ? K_UserRootObj() : arch};
    ASSERT_NE(objs[0], nullptr);
    EXPECT_THROW(K_CreateQzAtlasArchive(Out(), objs, 2), p3::Exception);
    ExpectUnchanged();
  }
  EXPECT_FALSE(std::filesystem::exists(Out()));
}
