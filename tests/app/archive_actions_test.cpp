// The archive commands over whole environments: open an archive, change a
// field, save it under a new name and read the change back in a second
// environment; the questions of Save As and Close All.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/environment.h"
#include "base/ini_values.h"
#include "hooks_scope.h"
#include "platform/hooks.h"
#include "tree/binary_archive.h"
#include "heap_leak_check.h"
#include "platform/messages.h"
#include "spl/routine_table.h"
#include "tree/archive_actions.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/startup.h"
#include "tree/hooks.h"
#include "hooks_scope.h"

namespace {

namespace fs = std::filesystem;

struct ArchActsTest : HeapLeakCheck {
  fs::path dir;
  std::optional<p3test::HooksScope<p3::TMessageHooks>> ui;
  p3::BatchMessageUi batch;
  // The shared binary buffer keeps what loads and saves grew; it is made
  // again on demand.
  static void FreeSerialBuf() {
    delete K_UDSerialBuf;
    K_UDSerialBuf = nullptr;
  }
  static void SetUpTestSuite() {
    K_AUDTreeInit();
    K_ASPLInit();
    // One save first: the process-wide state a first archive save makes
    // (kept for the later ones) is then not counted as a test's leak.
    p3::BatchMessageUi quiet;
    p3test::HooksScope scope(p3::SetMessageHooks, quiet.Hooks());
    K_InitEnvironment(-1);
    const fs::path warm = fs::temp_directory_path() / ("p3_archacts_warm_" + std::to_string(::getpid()) + ".sdb");
    K_ArchActCreate(true);
    K_ArchActSaveAs(warm.string());
    K_FreeEnvironment(false);
    FreeSerialBuf();
    fs::remove(warm);
  }
  void SetUp() override {
    HeapLeakCheck::SetUp();
    dir = fs::temp_directory_path() /
          ("p3_archacts_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ui.emplace(p3::SetMessageHooks, batch.Hooks());
    ASSERT_TRUE(K_InitEnvironment(-1));
  }
  void TearDown() override {
    K_FreeEnvironment(false);
    FreeSerialBuf();
    ui.reset();
    fs::remove_all(dir);
    HeapLeakCheck::TearDown();
  }
  std::string F(const std::string& name) const { return (dir / name).string(); }
  // A new environment, as a second run of the program sees it.
  void Restart() {
    K_FreeEnvironment(false);
    ASSERT_TRUE(K_InitEnvironment(-1));
  }
  // The archive's child "Value": one Integer record.
  static int32_t* Value(TN_UDBase* archive) {
    TN_UDBase* v = archive ? archive->DirChildByObjName("Value") : nullptr;
    return v && K_IsUDRArray(v) ? static_cast<int32_t*>(static_cast<TK_UDRArray*>(v)->ElemPtr(0)) : nullptr;
  }
  // The fixture archive: one Integer record 7, saved to a.sdb.
  void MakeFixture() {
    TN_UDBase* a = K_ArchActCreate(true);
    TK_UDRArray* v = K_CreateUDByTypeCode(1, K_UDRArrayCI, false, TK_SPLDataType(K_isInteger, 0));
    v->ObjName = "Value";
    a->AddOneChild(v);
    *Value(a) = 7;
    K_SetArchiveChangedFlag(a);
    ASSERT_TRUE(K_ArchActSaveAs(F("a.sdb")));
    Restart();
  }
};

TEST_F(ArchActsTest, ChangeSavedUnderANewNameReadsBackInANewEnvironment) {
  MakeFixture();
  ASSERT_TRUE(K_ArchActOpen(F("a.sdb")));
  ASSERT_NE(Value(K_CurArchive), nullptr);
  EXPECT_EQ(*Value(K_CurArchive), 7);
  *Value(K_CurArchive) = 42;
  K_SetArchiveChangedFlag();
  ASSERT_TRUE(K_ArchActSaveAs(F("b.sdb")));
  EXPECT_EQ(K_CurArchive->ObjAliase.str(), F("b.sdb"));
  EXPECT_FALSE(*K_GetArchiveData(K_CurArchive).Changed);

  Restart();
  ASSERT_TRUE(K_ArchActOpen(F("b.sdb")));
  ASSERT_NE(Value(K_CurArchive), nullptr);
  EXPECT_EQ(*Value(K_CurArchive), 42);
  ASSERT_TRUE(K_ArchActOpen(F("a.sdb")));  // the original is as it was
  EXPECT_EQ(*Value(K_CurArchive), 7);
  EXPECT_FALSE(K_ArchActOpen(F("missing.sdb")));
  EXPECT_FALSE(K_ArchActOpen(""));
}

// Save As onto an existing file whose overwrite is refused: the archive is
// named after that file, stays unsaved and new, so the next Save asks again.
TEST_F(ArchActsTest, RefusedOverwriteKeepsTheArchiveNew) {
  MakeFixture();
  const auto before = fs::last_write_time(F("a.sdb"));
  TN_UDBase* a = K_ArchActCreate(true);
  ASSERT_TRUE(*K_GetArchiveData(a).New);
  batch.PushAnswer(p3::mrCancel);
  EXPECT_FALSE(K_ArchActSaveAs(F("a.sdb")));
  EXPECT_EQ(a->ObjAliase.str(), F("a.sdb"));
  EXPECT_TRUE(*K_GetArchiveData(a).New);
  // Save goes to Save As again: without a name asker nothing is written.
  EXPECT_FALSE(K_ArchActSave());
  EXPECT_EQ(fs::last_write_time(F("a.sdb")), before);
  // Agreeing writes it.
  batch.PushAnswer(p3::mrOk);
  EXPECT_TRUE(K_ArchActSaveAs(F("a.sdb")));
  EXPECT_FALSE(*K_GetArchiveData(a).New);
}

// Close All with three changed archives: "Yes to all" at the first
// question saves all three without further questions; Cancel keeps them.
TEST_F(ArchActsTest, CloseAllYesToAllSavesEveryChangedArchive) {
  for (const char* name : {"x.sdb", "y.sdb", "z.sdb"}) {
    K_ArchActCreate(true);
    ASSERT_TRUE(K_ArchActSaveAs(F(name)));
    K_SetArchiveChangedFlag();
  }
  EXPECT_EQ(K_ChangedArchivesCount, 3);
  EXPECT_FALSE(K_ArchActCloseAll());  // batch answer: Cancel
  EXPECT_EQ(K_ArchsRootObj->DirLength(), 3);
  for (const char* name : {"x.sdb", "y.sdb", "z.sdb"}) fs::remove(F(name));
  batch.PushAnswer(p3::mrYesToAll);
  EXPECT_TRUE(K_ArchActCloseAll());
  EXPECT_EQ(K_ArchsRootObj->DirLength(), 0);
  EXPECT_EQ(K_CurArchive, nullptr);
  for (const char* name : {"x.sdb", "y.sdb", "z.sdb"}) EXPECT_TRUE(fs::exists(F(name))) << name;
}

// A new archive starts with the contents of [Application] "InitArchive"
// unless the caller skips it (the Ctrl key held).
TEST_F(ArchActsTest, CreateLoadsTheInitArchive) {
  MakeFixture();
  N_CurMemIni->WriteString("Application", "InitArchive", F("a.sdb"));
  TN_UDBase* a = K_ArchActCreate(false);
  ASSERT_NE(Value(a), nullptr);
  EXPECT_EQ(*Value(a), 7);
  EXPECT_TRUE(*K_GetArchiveData(a).New);
  EXPECT_EQ(Value(K_ArchActCreate(true)), nullptr);
  N_CurMemIni->WriteString("Application", "InitArchive", F("missing.sdb"));
  EXPECT_NE(K_ArchActCreate(false), nullptr);  // a failed load is reported, the archive stays
  N_CurMemIni->DeleteKey("Application", "InitArchive");
}

TEST_F(ArchActsTest, CloseMakesTheNeighbourCurrentAndEnablesFollow) {
  TN_UDBase* a = K_ArchActCreate(true);
  TN_UDBase* b = K_ArchActCreate(true);
  TK_ArchActsEnabled e = K_ArchActsEnabled();
  EXPECT_TRUE(e.Save);
  EXPECT_TRUE(e.SelectCur);
  EXPECT_FALSE(e.SaveAll);
  ASSERT_TRUE(K_ArchActSelect(a));
  EXPECT_TRUE(K_ArchActClose());  // unchanged: no question
  EXPECT_EQ(K_CurArchive, b);
  EXPECT_FALSE(K_ArchActsEnabled().SelectCur);
  EXPECT_TRUE(K_ArchActClose());
  EXPECT_EQ(K_CurArchive, nullptr);
  EXPECT_FALSE(K_ArchActsEnabled().Save);
  EXPECT_FALSE(K_ArchActSave());
}

// "Yes" to the question on a changed new archive whose Save As dialog is
// cancelled: nothing is closed and the archive stays changed and new.
TEST_F(ArchActsTest, CloseKeepsAChangedArchiveWhoseSaveDidNotHappen) {
  TN_UDBase* a = K_ArchActCreate(true);
  K_SetArchiveChangedFlag(a);
  int asked = 0;
  TK_ArchActsHooks acts;
  acts.AskSaveAsName = [&](std::string&, int32_t, const std::string&) {
    ++asked;
    return false;
  };
  p3test::HooksScope scope(K_SetArchActsHooks, acts);
  batch.PushAnswer(p3::mrYes);
  EXPECT_FALSE(K_ArchActClose());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(K_CurArchive, a);
  EXPECT_EQ(K_ArchsRootObj->DirLength(), 1);
  EXPECT_TRUE(*K_GetArchiveData(a).Changed);
  EXPECT_TRUE(*K_GetArchiveData(a).New);
  // the same through Close All and "Yes to all"
  batch.PushAnswer(p3::mrYesToAll);
  EXPECT_FALSE(K_ArchActCloseAll());
  EXPECT_EQ(K_ArchsRootObj->DirLength(), 1);
}

}  // namespace
