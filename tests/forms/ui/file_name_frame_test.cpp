// File-name frame: the name through the open dialog or the combo with its
// macros expanded, the history and change notification, the browse
// dialogs with Shift, the menu for SPL units, the file commands' status
// texts, and compiling through the SPL hook.
#include "forms/ui/file_name_frame.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "base/shell_execute.h"
#include "forms/dialog_routines.h"
#include "forms/hooks.h"
#include "forms/ui/hooks.h"
#include "hooks_scope.h"
#include "form_helpers.h"
#include "platform/window_system.h"
#include "platform/files.h"
#include "platform/ui/messages_qt.h"

namespace {

struct FakeStatusBar : TN_StatusBarIntf {
  std::vector<std::string> texts;
  void SetSimpleText(const std::string& t) override { texts.push_back(t); }
};

struct FileNameFrame : FormsTest {
  TN_ScriptedFileDialog dialog;
  std::optional<p3test::HooksScope<TN_DialogHooks>> dialogScope;
  TN_FileNameFrame* frame = nullptr;
  FakeStatusBar status;
  void SetUp() override {
    FormsTest::SetUp();
    TN_DialogHooks dialogs = N_DialogHooks();
    dialogs.FileDialog = [this](TN_FileDlgParams& p) { return dialog.Execute(p); };
    dialogScope.emplace(N_SetDialogHooks, dialogs);
    frame = new TN_FileNameFrame;
    frame->StatusBar = &status;
  }
  void TearDown() override {
    delete frame;
    dialogScope.reset();
    p3::ReleaseAllKeys();
    FormsTest::TearDown();
  }
  std::string Text() const { return p3::FromQString(frame->mbFileName->currentText()); }
};

TEST_F(FileNameFrame, GetFileNameRunsTheDialogOnAnEmptyComboAndExpandsMacros) {
  EXPECT_EQ(frame->GetFileName(), "!NotAString!");  // the dialog is cancelled
  EXPECT_EQ(Text(), "");
  ASSERT_EQ(dialog.Calls.size(), 1u);
  EXPECT_FALSE(dialog.Calls[0].Picture);

  const std::string cur = p3::IncludeTrailingPathDelimiter(p3::GetCurrentDir());
  dialog.Push(std::string("picked.txt"));
  EXPECT_EQ(frame->GetFileName(), cur + "picked.txt");
  EXPECT_EQ(Text(), "picked.txt");

  ini.WriteString("FileGPaths", "OutFiles", "C:\\Out\\");
  K_SetFilesEnv("", "", "");
  frame->SetFileName("(#OutFiles#)Result.emf");
  EXPECT_EQ(frame->GetFileName(), "C:\\Out\\Result.emf");
  EXPECT_EQ(Text(), "(#OutFiles#)Result.emf");
  EXPECT_EQ(dialog.Calls.size(), 2u) << "a name in the combo needs no dialog";
}

TEST_F(FileNameFrame, HistoryKeepsTwentyNamesAndOneNotificationPerChange) {
  int changes = 0;
  frame->OnChange = [&] { ++changes; };
  frame->SetFileName("a.txt");
  frame->SetFileName("a.txt");
  EXPECT_EQ(changes, 1);
  frame->SetFileName("   ");
  EXPECT_EQ(Text(), "a.txt");
  EXPECT_EQ(changes, 1);
  for (int i = 0; i < 25; ++i) frame->SetFileName("f" + std::to_string(i) + ".txt");
  EXPECT_EQ(changes, 26);
  ASSERT_EQ(frame->mbFileName->count(), 20);
  EXPECT_EQ(frame->mbFileName->itemText(0), "f24.txt");
  EXPECT_EQ(frame->mbFileName->itemText(19), "f5.txt");
  EXPECT_EQ(Text(), "f24.txt");

  // Enter adds the typed text and tells the change; picking an item from
  // the list takes it.
  QLineEdit* e = frame->mbFileName->lineEdit();
  e->selectAll();
  QTest::keyClicks(e, "typed.txt");
  QTest::keyClick(e, Qt::Key_Return);
  EXPECT_EQ(frame->mbFileName->itemText(0), "typed.txt");
  EXPECT_EQ(changes, 27) << "a typed name is a change";
  frame->mbFileName->activated(3);
  EXPECT_EQ(Text(), "f22.txt");
  EXPECT_EQ(frame->mbFileName->itemText(0), "f22.txt");
}

// A typed or pasted name is committed by Return or by leaving the field, and
// the change is told once; a name put in by the program or committed before
// is no change.
TEST_F(FileNameFrame, TypedNameCommitsOnReturnOrLeavingOnce) {
  QWidget window;
  frame->setParent(&window);
  auto* other = new QLineEdit(&window);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  std::vector<std::string> seen;
  frame->OnChange = [&] { seen.push_back(Text()); };
  TN_QComboBoxIntf combo(frame->mbFileName);
  combo.SetText("loaded.ini");  // as the owner loads its history
  QLineEdit* e = frame->mbFileName->lineEdit();

  struct Step {
    const char* typed;       // nullptr: the text stays
    bool returnKey;          // else the focus moves away
    std::vector<std::string> seen;
  } steps[] = {
      {nullptr, true, {}},                               // Return on the loaded name
      {"/data/a.ini", false, {"/data/a.ini"}},            // typed, then the focus leaves
      {nullptr, true, {"/data/a.ini"}},                  // Return again: no change
      {"/data/b.ini", true, {"/data/a.ini", "/data/b.ini"}},  // typed, then Return ...
      {nullptr, false, {"/data/a.ini", "/data/b.ini"}},  // ... and leaving: once
  };
  for (const Step& s : steps) {
    e->setFocus();
    QApplication::processEvents();
    if (s.typed) {
      e->selectAll();
      QTest::keyClicks(e, s.typed);
    }
    if (s.returnKey)
      QTest::keyClick(e, Qt::Key_Return);
    else
      other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(seen, s.seen) << (s.typed ? s.typed : "(unchanged)");
  }
  EXPECT_EQ(frame->mbFileName->itemText(0), "/data/b.ini");
  EXPECT_EQ(frame->mbFileName->itemText(1), "/data/a.ini");
  frame->setParent(nullptr);
}

TEST_F(FileNameFrame, BrowseWithShiftUsesThePictureDialog) {
  struct Case {
    bool shift;
    const char* name;
    bool picture;
    const char* dialogName;
  } cases[] = {
      {true, "C:\\pics\\map.gif", true, "*.*"},
      {true, "C:\\pics\\map.jpeg", true, "map.jpeg"},
      {true, "C:\\pics\\map.BMP", true, "map.BMP"},
      {false, "C:\\pics\\map.gif", false, "map.gif"},
  };
  for (const Case& c : cases) {
    frame->SetFileName(c.name);
    dialog.Calls.clear();
    p3::SetKeyDown(p3::VK_SHIFT, c.shift);
    QTest::mouseClick(frame->bnBrowse, Qt::LeftButton);
    ASSERT_EQ(dialog.Calls.size(), 1u) << c.name;
    EXPECT_EQ(dialog.Calls[0].Picture, c.picture) << c.name;
    EXPECT_EQ(dialog.Calls[0].InitialDir, "C:\\pics") << c.name;
    EXPECT_EQ(dialog.Calls[0].FileName, c.dialogName) << c.name;
  }
  // A chosen name goes through SetFileName, shown (and kept in the history)
  // with "/" between names.
  dialog.Push(std::string("C:\\pics\\new.bmp"));
  frame->Browse(false);
  EXPECT_EQ(Text(), "C:/pics/new.bmp");
  EXPECT_EQ(frame->mbFileName->itemText(0), "C:/pics/new.bmp");
}

TEST_F(FileNameFrame, MenuOffersCompileOnlyForSplUnits) {
  struct Case {
    const char* name;
    bool visible;
  } cases[] = {{"unit.spl", true}, {"UNIT.SPL", true}, {"notes.txt", false}, {"spl", false}};
  for (const Case& c : cases) {
    frame->SetFileName(c.name);
    frame->PrepareMenu();
    EXPECT_EQ(frame->miCompileSPLFile->isVisible(), c.visible) << c.name;
  }
  EXPECT_FALSE(frame->miCompileSPLFile->isEnabled()) << "no SPL compiler installed";
  EXPECT_FALSE(frame->aViewAsPlainText->isEnabled()) << "no viewer installed";
  EXPECT_TRUE(frame->aViewAsWEB->isEnabled());
  QStringList texts;
  for (QAction* a : frame->FilePopupMenu->actions()) texts << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(texts.join("|"),
            "View File|View File As Plain Text|View File As Rich Text|View File As WEB Document|View File As Hex|"
            "View File As Picture|-|Create New File|Copy File|Rename File|Delete File|-|Compile SPL File");
}

TEST_F(FileNameFrame, FileCommandsReportInTheStatusBar) {
  TempFolder dir;
  ScriptedMessages msg;
  const std::string f = dir.Path("doc.txt"), g = dir.Path("copy.txt"), h = dir.Path("moved.txt");
  frame->SetFileName(f);

  frame->aCreate->trigger();
  EXPECT_TRUE(p3::FileExists(f));
  frame->aCreate->trigger();  // exists: the overwrite question is answered Cancel
  // the new names are shown with "/" between names
  msg.ui.PushInput(g);
  frame->aCopy->trigger();
  EXPECT_EQ(Text(), p3::ShownPath(g));
  msg.ui.PushInput(h);
  frame->aRename->trigger();
  EXPECT_EQ(Text(), p3::ShownPath(h));
  EXPECT_FALSE(p3::FileExists(g));
  frame->aDelete->trigger();  // Cancel: the file stays
  EXPECT_TRUE(p3::FileExists(h));
  msg.ui.PushAnswer(p3::mrOk);
  frame->aDelete->trigger();
  EXPECT_FALSE(p3::FileExists(h));
  frame->aViewByExtension->trigger();
  EXPECT_EQ(status.texts, (std::vector<std::string>{"File  \"doc.txt\"  Created OK", "",
                                                     "File  \"copy.txt\"  Created OK", "New File Name is  \"moved.txt",
                                                     "", "File  \"moved.txt\"  Deleted OK", "???"}));
}

TEST_F(FileNameFrame, CompileSplFileThroughTheInstalledCompiler) {
  TempFolder dir;
  const std::string good = dir.Path("good.spl"), bad = dir.Path("bad.spl");
  p3::WriteFileAtomic(good, "unit good;\r\nend.\r\n");
  p3::WriteFileAtomic(bad, "unit bad\r\nprocedure\r\n");
  std::vector<std::string> compiled;
  // A stand-in for the SPL compiler: a unit compiles when its header ends with ";".
  TN_SPLCompileHooks compiler;
  compiler.CompileFile = [&](const std::string& name) {
    compiled.push_back(name);
    const std::string text = p3::ReadFileBytes(name);
    return text.find(';') != std::string::npos && text.find(';') < text.find('\r');
  };
  p3test::HooksScope compileScope(N_SetSPLCompileHooks, compiler);
  frame->SetFileName(good);
  frame->PrepareMenu();
  EXPECT_TRUE(frame->miCompileSPLFile->isEnabled());
  frame->aCompile->trigger();
  frame->SetFileName(bad);
  frame->aCompile->trigger();
  EXPECT_EQ(compiled, (std::vector<std::string>{good, bad}));
  EXPECT_EQ(status.texts, (std::vector<std::string>{"Compiled OK", "Compile Failed"}));
}

TEST_F(FileNameFrame, ViewersThroughTheirHooks) {
  std::vector<std::string> seen;
  QWidget owner;
  frame->OwnerForm = &owner;
  TN_FileViewerHooks viewers = N_FileViewerHooks();
  viewers.Hex = [&](const std::string& n, QWidget* o) {
    seen.push_back(n);
    EXPECT_EQ(o, &owner);
  };
  p3test::HooksScope viewerScope(N_SetFileViewerHooks, viewers);
  frame->PrepareMenu();
  EXPECT_TRUE(frame->aViewAsHex->isEnabled());
  frame->aViewAsHex->trigger();  // empty combo, dialog cancelled: nothing opens
  EXPECT_TRUE(seen.empty());
  frame->SetFileName("C:\\x.bin");
  frame->aViewAsHex->trigger();
  EXPECT_EQ(seen, (std::vector<std::string>{"C:\\x.bin"}));
}

}  // namespace

namespace {

TEST_F(FileNameFrame, WebViewOpensTheFileAddressInTheDesktopBrowser) {
  TempFolder dir;
  const std::string os = dir.root.string();
  {
    std::FILE* f = std::fopen((os + "/opener.sh").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$1\" > \"%s/opened.tmp\"\nmv \"%s/opened.tmp\" \"%s/opened.txt\"\n",
                 os.c_str(), os.c_str(), os.c_str());
    std::fclose(f);
    std::filesystem::permissions(os + "/opener.sh", std::filesystem::perms::owner_all);
  }
  K_SetShellOpener(os + "/opener.sh");
  const std::string page = dir.Path("atlas.htm");
  p3::WriteFileAtomic(page, "<html/>");
  frame->SetFileName(page);
  frame->aViewAsWEB->trigger();
  std::string opened;
  // the opener runs as a process of its own: up to a minute on a busy machine
  for (int i = 0; i < 6000 && !p3::TryReadFileBytes(dir.Path("opened.txt"), opened); ++i) QTest::qWait(10);
  K_SetShellOpener("");
  EXPECT_EQ(opened, "file://" + os + "/atlas.htm\n");
}

}  // namespace
