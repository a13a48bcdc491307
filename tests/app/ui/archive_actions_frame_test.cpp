// The archive action frame over whole environments: the enabled states as a
// table, "Создать" with the initial archive and the Ctrl key, the info watch
// lines, the save dialog of a new archive, and closing with the question to
// save (Yes to all; Yes with the dialog cancelled).
#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/environment.h"
#include "base/file_environment.h"
#include "base/hooks.h"
#include "base/info_watch.h"
#include "base/ini_values.h"
#include "forms/dialog_routines.h"
#include "forms/form_state.h"
#include "forms/hooks.h"
#include "forms/ui/archive_actions_frame.h"
#include "heap_leak_check.h"
#include "hooks_scope.h"
#include "platform/hooks.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window_system.h"
#include "spl/routine_table.h"
#include "tree/archive_actions.h"
#include "tree/archives.h"
#include "tree/binary_archive.h"
#include "tree/paths.h"
#include "tree/startup.h"

namespace {

namespace fs = std::filesystem;

// Made only when the process has no application object yet. QApplication keeps references to argc
// and argv, so they are static, and the object is left alive for the suites that follow.
void EnsureArchActsApp() {
  static int argc = 1;
  static char name[] = "app_ui_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// Runs a whole environment for each test, between the heap count taken first in SetUp and the
// check made last in TearDown, so what a test makes has to be released by then. The hook scopes
// are optionals so that TearDown can end them in a chosen order. Message boxes are answered by
// batch, file dialogs by files, and the lines written go to log and info.
struct ArchActsFrame : HeapLeakCheck {
  fs::path dir;
  p3::BatchMessageUi batch;
  std::optional<p3test::HooksScope<p3::TMessageHooks>> ui;
  TN_ScriptedFileDialog files;
  std::optional<p3test::HooksScope<TN_DialogHooks>> filesScope;
  std::vector<std::string> log, info;
  std::optional<p3test::HooksScope<p3::TMessageLogHooks>> prevLog;
  std::optional<p3test::HooksScope<TK_IWEchoHooks>> echo;
  TK_FrameMainArchActs* frame = nullptr;

  static void SetUpTestSuite() {
    K_AUDTreeInit();
    K_ASPLInit();
    EnsureArchActsApp();
    // The state a first archive save makes once per process is kept out of
    // the tests' leak counts.
    p3::BatchMessageUi quiet;
    // Declared after quiet and so destroyed before it: the hooks never outlive the object they
    // call. The scope lasts to the end of the function and covers the freeing of the environment
    // too.
    p3test::HooksScope scope(p3::SetMessageHooks, quiet.Hooks());
    K_InitEnvironment(-1);
    const fs::path warm = fs::temp_directory_path() / ("p3_archframe_warm_" + std::to_string(::getpid()) + ".sdb");
    K_ArchActCreate(true);
    K_ArchActSaveAs(warm.string());
    K_FreeEnvironment(false);
    // The buffer stays allocated after the environment is freed, so it is deleted by hand, and the
    // global is nulled so that no dangling pointer is left for the first test.
    delete K_UDSerialBuf;
    K_UDSerialBuf = nullptr;
    fs::remove(warm);
  }
  void SetUp() override {
    HeapLeakCheck::SetUp();
    // The process id and the test's name keep runs at the same time, and tests of one run, out of
    // each other's files.
    dir = fs::temp_directory_path() / ("p3_archframe_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The message and dialog hooks go in before the environment starts, so what the start-up says
    // or asks is caught as well.
    ui.emplace(p3::SetMessageHooks, batch.Hooks());
    prevLog.emplace(p3::SetMessageLogHooks, p3::TMessageLogHooks{[this](const std::string& l) { log.push_back(l); }});
    // A copy of the hooks in force with only the file dialog replaced; the other dialogs keep
    // their behaviour.
    TN_DialogHooks dialogs = N_DialogHooks();
    dialogs.FileDialog = [this](TN_FileDlgParams& p) { return files.Execute(p); };
    filesScope.emplace(N_SetDialogHooks, dialogs);
    // If this fails, the test body is skipped but TearDown still runs; frame is null then, and
    // deleting it does nothing.
    ASSERT_TRUE(K_InitEnvironment(-1));
    // undo states in the test's folder
    N_CurMemIni->WriteString("FileGPaths", "UNDOFPath", F("undo") + "/u");
    K_FilesEnv->SetValue("UNDOFPath", F("undo") + "/u");
    // The counter is global to the process, so it is set back for each test to start from the same
    // number.
    K_UndoFilesCounter = 0;
    // Installed after the start-up, so info holds only lines echoed from here on.
    echo.emplace(K_SetIWEchoHooks, TK_IWEchoHooks{[this](const std::string& t, int32_t) { info.push_back(t); }});
    frame = new TK_FrameMainArchActs;
  }
  void TearDown() override {
    // The frame goes first, while the environment and the hooks it was made under are still there.
    delete frame;
    echo.reset();
    // A test that ended early between pressing and releasing Ctrl would otherwise leave the key
    // down for the next one.
    p3::ReleaseAllKeys();
    K_FreeEnvironment(false);
    delete K_UDSerialBuf;
    K_UDSerialBuf = nullptr;
    filesScope.reset();
    prevLog.reset();
    ui.reset();
    fs::remove_all(dir);
    HeapLeakCheck::TearDown();
  }
  std::string F(const std::string& name) const { return (dir / name).string(); }
  // Compares whole lines, while Logged looks for a part and counts a line once however often the
  // part occurs in it.
  bool Info(const std::string& text) const { return std::find(info.begin(), info.end(), text) != info.end(); }
  int Logged(const std::string& part) const {
    return int(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }
};

}  // namespace

TEST_F(ArchActsFrame, EnabledStatesTable) {
  struct Row {
    const char* what;
    std::function<void(TK_FrameMainArchActs*)> step;
    // save stands for the four actions checked together in the loop, select for both SelectCur and
    // CloseAll.
    bool save, select, saveAll, undo, redo, addUndo;
  } rows[] = {
      {"no archive", [](TK_FrameMainArchActs*) {}, false, false, false, false, false, false},
      {"one", [](TK_FrameMainArchActs* f) { f->CreateArchive->trigger(); }, true, false, false, false, false, false},
      {"one changed", [](TK_FrameMainArchActs*) { K_SetArchiveChangedFlag(); }, true, false, true, false, false, true},
      {"undo state", [](TK_FrameMainArchActs* f) { f->AddUNDOState->trigger(); }, true, false, true, true, false, true},
      {"undone", [](TK_FrameMainArchActs* f) { f->Undo->trigger(); }, true, false, true, false, true, true},
      {"two", [](TK_FrameMainArchActs* f) { f->CreateArchive->trigger(); }, true, true, true, false, false, false},
  };
  // The rows build on each other and cannot be reordered: "undone" needs the state added by the
  // row before. In "two" the new, unchanged archive is current, so undo, redo and addUndo go off,
  // while saveAll stays on for the first archive, which is still changed.
  for (const Row& r : rows) {
    r.step(frame);
    // Some steps change the archive without going through the frame, so the enabled states are
    // refreshed by hand.
    frame->UpdateActions();
    SCOPED_TRACE(r.what);
    for (QAction* a : {frame->SaveArchive, frame->SaveArchiveAs, frame->CloseArchive, frame->ExportArchive})
      EXPECT_EQ(a->isEnabled(), r.save) << a->objectName().toStdString();
    EXPECT_EQ(frame->SelectCur->isEnabled(), r.select);
    EXPECT_EQ(frame->CloseAll->isEnabled(), r.select);
    EXPECT_EQ(frame->SaveAll->isEnabled(), r.saveAll);
    EXPECT_EQ(frame->Undo->isEnabled(), r.undo);
    EXPECT_EQ(frame->Redo->isEnabled(), r.redo);
    EXPECT_EQ(frame->AddUNDOState->isEnabled(), r.addUndo);
  }
  // editors without an opener stay disabled; with one they open for the owner
  // (openers another test of this process installed are put aside and back)
  std::vector<std::pair<std::string, TK_ArchActsOpener>> kept;
  for (const char* n : {"UDTreeEditor", "EditUDCDim"}) {
    // The opener is copied before the next line removes it, as the pointer leads to the registered
    // one.
    if (const TK_ArchActsOpener* o = K_GetArchActsOpener(n)) kept.emplace_back(n, *o);
    K_SetArchActsOpener(n, nullptr);
  }
  frame->UpdateActions();
  EXPECT_FALSE(frame->UDTreeEditor->isEnabled());
  EXPECT_FALSE(frame->EditUDCDim->isEnabled());
  int opened = 0;
  K_SetArchActsOpener("EditUDCDim", [&](QWidget*) { ++opened; });
  frame->UpdateActions();
  EXPECT_TRUE(frame->EditUDCDim->isEnabled());
  frame->EditUDCDim->trigger();
  EXPECT_EQ(opened, 1);
  // The opener refers to the local counter and must be gone before the test returns; where none
  // was kept, the name is left without one.
  K_SetArchActsOpener("EditUDCDim", nullptr);
  for (auto& [n, o] : kept) K_SetArchActsOpener(n, o);
}

TEST_F(ArchActsFrame, CreateWithTheInitialArchiveAndCtrl) {
  // a saved archive with one child to start from
  TN_UDBase* a = K_ArchActCreate(true);
  auto* mark = new TN_UDBase;
  mark->ObjName = "Mark";
  a->AddOneChild(mark);
  ASSERT_TRUE(K_ArchActSaveAs(F("init.sdb")));
  N_CurMemIni->WriteString("Application", "InitArchive", F("init.sdb"));
  // Drops the lines of the preparation above, so the ones found below come from the action.
  info.clear();
  frame->CreateArchive->trigger();
  ASSERT_NE(K_CurArchive, a);
  // The new archive is a different object, yet has the child, which shows that the content was
  // read from the file.
  EXPECT_NE(K_CurArchive->DirChildByObjName("Mark"), nullptr);
  EXPECT_TRUE(Info("New archive was created"));
  EXPECT_TRUE(Info(K_CurArchive->ObjAliase.str() + " is current"));
  // With Ctrl down the initial archive is passed over though the ini still names it, so the new
  // archive has no "Mark".
  p3::SetKeyDown(p3::VK_CONTROL, true);
  frame->CreateArchive->trigger();
  p3::SetKeyDown(p3::VK_CONTROL, false);
  EXPECT_EQ(K_CurArchive->DirChildByObjName("Mark"), nullptr);
  N_CurMemIni->WriteString("Application", "InitArchive", F("missing.sdb"));
  frame->CreateArchive->trigger();
  EXPECT_EQ(Logged(p3::Ru("Не удалось открыть инициализирующий архив ") + "\"" + F("missing.sdb") + "\""), 1);
  N_CurMemIni->DeleteKey("Application", "InitArchive");

  // open and save report too
  files.Push(F("init.sdb"));
  frame->OpenArchiveDialog->trigger();
  EXPECT_TRUE(Info(F("init.sdb") + " was opened"));
  K_SetArchiveChangedFlag();
  // The archive already has a file name, so no answer is pushed for a dialog.
  frame->SaveArchive->trigger();
  EXPECT_TRUE(Info(F("init.sdb") + " was saved"));
}

TEST_F(ArchActsFrame, SaveOfANewArchiveAsksForAName) {
  frame->CreateArchive->trigger();
  TN_UDBase* a = K_CurArchive;
  frame->SaveArchive->trigger();  // the scripted dialog answers Cancel
  // Stops the test here if no dialog was shown, since the next lines index the first call.
  ASSERT_EQ(files.Calls.size(), 1u);
  EXPECT_TRUE(files.Calls[0].Save);
  EXPECT_EQ(files.Calls[0].DefaultExt, ".sdb");
  EXPECT_EQ(files.Calls[0].FilterIndex, 1);
  EXPECT_TRUE(*K_GetArchiveData(a).New);
  // Pushed without an extension; the file is expected with ".sdb" added.
  files.Push(F("named"));
  frame->SaveArchive->trigger();
  EXPECT_FALSE(*K_GetArchiveData(a).New);
  EXPECT_TRUE(fs::exists(F("named.sdb")));
}

TEST_F(ArchActsFrame, CloseAllYesToAllAndCloseWithTheDialogCancelled) {
  for (const char* name : {"x.sdb", "y.sdb", "z.sdb"}) {
    frame->CreateArchive->trigger();
    files.Push(F(name));
    frame->SaveArchiveAs->trigger();
    K_SetArchiveChangedFlag();
    // The file is removed after the save, so finding it again at the end proves that closing wrote
    // it anew.
    fs::remove(F(name));
  }
  // One answer for three changed archives: a single question may be logged, and all three must be
  // saved.
  batch.PushAnswer(p3::mrYesToAll);
  frame->CloseAll->trigger();
  EXPECT_EQ(Logged("Confirmation:"), 1);
  EXPECT_EQ(K_ArchsRootObj->DirLength(), 0);
  for (const char* name : {"x.sdb", "y.sdb", "z.sdb"}) EXPECT_TRUE(fs::exists(F(name))) << name;

  frame->CreateArchive->trigger();
  TN_UDBase* a = K_CurArchive;
  K_SetArchiveChangedFlag();
  batch.PushAnswer(p3::mrYes);
  frame->CloseArchive->trigger();  // Save As cancelled: the archive stays
  EXPECT_EQ(K_CurArchive, a);
  EXPECT_EQ(K_ArchsRootObj->DirLength(), 1);
  // The cancelled save must not have cleared the flags: the archive still counts as changed and as
  // never saved.
  EXPECT_TRUE(*K_GetArchiveData(a).Changed);
  EXPECT_TRUE(*K_GetArchiveData(a).New);
}
