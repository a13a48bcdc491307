// The program block's windowed branch (the routine main calls after the
// start-up): the title, the three forms made in order, the message loop
// ended by closing the main form, and the program ini written back by the
// windowed end with the main form's keys and histories.
#include <QApplication>
#include <QTimer>

#include "app/ui/app_window.h"
#include "forms/ui/base_form.h"
#include "main_form_fixture.h"

using namespace kovra;

TEST_F(KovraTest, WindowedStartAndEnd) {
  Restart("[Kovra]\r\nFlags=1032\r\nUseIE=False\r\n[KovraTabAtlasTSHistory]\r\n0=" + Sys(dir / "t.csv") +
          "\r\n[KovraIniAtlasTSHistory]\r\n0=" + SampleSettings() + "\r\n[KovraResAtlasTSHistory]\r\n0=" +
          Sys(dir / "atlas") + "\r\n");
  std::vector<std::string> forms;
  std::string title;
  bool shown = false;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : K_AppForms()) forms.push_back(w->metaObject()->className());
    title = QApplication::applicationName().toStdString();
    if (auto* f = K_AppForms().empty() ? nullptr : qobject_cast<TK_FormKovra*>(K_AppForms().front())) {
      shown = f->isVisible();
      f->ChBUseIE->setChecked(true);
      f->close();
    }
  });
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
