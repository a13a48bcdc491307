// The program block's windowed branch (the routine main calls after the
// start-up): the title, the three forms made in order, the message loop
// ended by closing the main form, the program ini written back by the
// windowed end with the main form's keys and histories, and the scripts'
// file-path choice the window wires.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "app/ui/app_window.h"
#include "app/program_windows.h"
#include "forms/dialog_routines.h"
#include "forms/hooks.h"
#include "forms/ui/base_form.h"
#include "hooks_scope.h"
#include "platform/hooks.h"
#include "spl/hooks.h"
#include "main_form_fixture.h"

using namespace kovra;

TEST_F(KovraTest, WindowedStartAndEnd) {
  Restart("[Kovra]\r\nFlags=1032\r\nUseIE=False\r\n[KovraTabAtlasTSHistory]\r\n0=" + Sys(dir / "t.csv") +
          "\r\n[KovraIniAtlasTSHistory]\r\n0=" + SampleSettings() + "\r\n[KovraResAtlasTSHistory]\r\n0=" +
          Sys(dir / "atlas") + "\r\n");
  std::vector<std::string> forms;
  std::string title;
  bool shown = false;
  // Looks once the main form is shown and its start has ended: the start may
  // take the events of the loop before its forms are made, and lets events
  // through while it loads (a busy machine); the form refuses to close while
  // it runs, so a close then would leave the loop running. The close is
  // tried again until the loop ends; after five minutes the test looks at
  // what there is and ends the loop itself.
  QTimer poll;
  QElapsedTimer waited;
  waited.start();
  bool looked = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* f = K_AppForms().empty() ? nullptr : qobject_cast<TK_FormKovra*>(K_AppForms().front());
    const bool late = waited.elapsed() > 300000;
    if (!looked) {
      if (!(f && f->isVisible() && K_AppForms().size() >= 3 && !f->IsRunning()) && !late) return;
      looked = true;
      for (QWidget* w : K_AppForms()) forms.push_back(w->metaObject()->className());
      title = QApplication::applicationName().toStdString();
      if (f) {
        shown = f->isVisible();
        f->ChBUseIE->setChecked(true);
      }
    }
    if (f && !late) {
      if (f->isVisible()) f->close();  // gone, it ends the loop
    } else {
      poll.stop();
      QCoreApplication::quit();
    }
  });
  poll.start(10);
  int argc = 1;
  char name[] = "p3r";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(K_RunMainWindow(argc, argv), 0);
  EXPECT_EQ(title, "P3R");
  EXPECT_EQ(forms, (std::vector<std::string>{"TK_FormKovra", "TN_MenuForm", "TN_ButtonsForm"}));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(K_AppForms().empty());
  EXPECT_EQ(K_CurArchive, nullptr);  // closing dropped the archives

  // the windowed end writes the program ini back
  StopEnv(true);
  p3::TMemIniFile ini;
  p3::TStringList lines;
  lines.SetText(ReadBytes(dir / "p3r.ini"));
  ini.SetStrings(lines);
  EXPECT_EQ(ini.ReadString("Kovra", "Flags", ""), "8");
  EXPECT_EQ(ini.ReadString("Kovra", "UseIE", ""), "True");
  // the names as the window shows them, with "/"
  EXPECT_EQ(ini.ReadString("KovraTabAtlasTSHistory", "0", ""), p3::ShownPath(Sys(dir / "t.csv")));
  EXPECT_EQ(ini.ReadString("KovraIniAtlasTSHistory", "0", ""), SampleSettings());
  EXPECT_EQ(ini.ReadString("KovraResAtlasTSHistory", "0", ""), p3::ShownPath(Sys(dir / "atlas")));
  EXPECT_TRUE(ini.ValueExists("N_Forms", "K_FormKovra"));
  StartEnv({});  // for the fixture's end
}

// "SelectFilePath" in the window goes through the file-name editor without a
// grid: with the dialog answered the chosen file is stored by the editor's
// parameters (relative to the base folder here), cancelled the path comes
// back unchanged, and the window's own file dialog is cancelled at once
// where nobody could answer it (offscreen).
TEST_F(KovraTest, ScriptsChooseFilePathsThroughTheFileNameEditor) {
  Restart("[Kovra]\r\nUseIE=False\r\n");
  const std::string base = Sys(dir / "base");
  const std::string params = "." + base + " PathHistory";
  std::vector<std::string> results, log;
  TN_ScriptedFileDialog scripted;
  bool dialogWaited = false;
  // the step runs once the start is done and its main form is on the screen
  p3test::InTheProgram([&](TK_FormKovra*) {
    auto select = K_SPLHostHooks().SelectFilePath;
    ASSERT_NE(select, nullptr);
    p3test::HooksScope prevLog(p3::SetMessageLogHooks,
                               p3::TMessageLogHooks{[&](const std::string& l) { log.push_back(l); }});
    // a dialog that waited for an answer would be closed here, and noted
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      if (QWidget* m = QApplication::activeModalWidget()) {
        dialogWaited = true;
        m->close();
      }
    });
    watchdog.start(10);
    results.push_back(select(params, "kept.txt"));  // the window's dialog, offscreen
    watchdog.stop();
    {
      TN_DialogHooks dialogs = N_DialogHooks();
      dialogs.FileDialog = [&scripted](TN_FileDlgParams& p) { return scripted.Execute(p); };
      p3test::HooksScope dialogScope(N_SetDialogHooks, dialogs);
      scripted.Push(Sys(dir / "base" / "sub" / "f.txt"));
      results.push_back(select(params, "kept.txt"));
      scripted.Push(std::nullopt);
      results.push_back(select(params, "kept.txt"));
    }
  });
  EXPECT_FALSE(dialogWaited);
  EXPECT_EQ(results, (std::vector<std::string>{"kept.txt", "sub\\f.txt", "kept.txt"}));
  ASSERT_EQ(scripted.Calls.size(), 2u);
  EXPECT_EQ(scripted.Calls[0].FileName, "kept.txt");
  bool refused = false;
  for (const std::string& l : log) refused = refused || l.find("no interactive display") != std::string::npos;
  EXPECT_TRUE(refused);
  p3::TStringList hist;
  N_MemIniToStrings("PathHistory", hist);
  ASSERT_GE(hist.Count(), 1);
  EXPECT_EQ(hist[0], "sub\\f.txt");
  EXPECT_EQ(K_SPLHostHooks().SelectFilePath, nullptr);  // removed with the window
}
