// The atlas generator's main form driven offscreen with Qt Test: the three
// frames, the settings sections, "Создать Атлас" end to end (import, site,
// status bar, info log, opener), the failure table, the sources and atlas
// names, the settings written back, the guarded run and the state in the
// program ini.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "main_form_fixture.h"
#include "platform/clipboard.h"
#include "forms/dialog_routines.h"
#include "forms/ui/dialogs.h"
#include "text_patterns.h"
#include <QLabel>
#include <QPlainTextEdit>

using namespace kovra;

namespace {

const std::string kCsv = SampleTable();
const std::string kSettings = SampleSettings();

// The info log's lines (its file, UTF-8).
std::vector<std::string> WatchLines(const fs::path& dir) {
  p3::TStringList l;
  l.SetText(ReadBytes(dir / "log.txt"));
  std::vector<std::string> r;
  for (int32_t i = 0; i < l.Count(); ++i) r.push_back(p3::Cp1251ToUtf8(l[i]));
  return r;
}
int32_t IndexOf(const std::vector<std::string>& lines, const std::string& part, int32_t from = 0) {
  for (int32_t i = from; i < int32_t(lines.size()); ++i)
    if (lines[size_t(i)].find(part) != std::string::npos) return i;
  return -1;
}

}  // namespace

TEST_F(KovraTest, CreatesTheAtlasFromTheThreeFrames) {
  Open();
  Pick(kCsv, kSettings, "");
  // sections in file order
  std::vector<std::string> sections;
  for (int i = 0; i < form->CmBIniStruct->count(); ++i) sections.push_back(form->CmBIniStruct->itemText(i).toStdString());
  EXPECT_EQ(sections, (std::vector<std::string>{"Common", "Atlas", "ColorSets", "Pop", "MedAge", "Births", "Deaths",
                                                "InfMort", "LifeExp", "Fert", "Urban", "GDPpc", "Growth", "Unempl",
                                                "Infl", "Debt", "Area", "Inet"}));
  EXPECT_TRUE(form->CmBIniStruct->isEnabled());
  EXPECT_TRUE(form->BtEditIniSect->isEnabled());

  Press();
  const fs::path out = dir / "out" / "Atlas";
  const std::string outName = p3::Cp1251ToUtf8(p3::ShownPath(K_ExpandFileName("(#OutFiles#)Atlas")));
  EXPECT_EQ(Status(), "Создан Атлас " + outName) << (sink.empty() ? "" : sink.back().second);
  EXPECT_EQ(p3::Cp1251ToUtf8(form->ResFileFrame->mbFileName->currentText().toStdString()), outName);
  EXPECT_TRUE(fs::exists(out / "index.htm"));
  EXPECT_TRUE(fs::is_directory(out / "atlas"));
  ASSERT_TRUE(WaitForFile(OpenedFile()));
  EXPECT_EQ(Opened(), (std::vector<std::string>{(out / "index.htm").string()}));
  // the import's and the builder's messages, then the result, in order
  const std::vector<std::string> log = WatchLines(dir);
  const int32_t imp = IndexOf(log, "Выбрано кодовое пространство \"World\"");
  const int32_t site = IndexOf(log, "Начато создание WEB-сайта в каталоге");
  const int32_t done = IndexOf(log, "Создан Атлас ");
  EXPECT_GE(imp, 0);
  EXPECT_GT(site, imp);
  EXPECT_GT(done, site);
  EXPECT_TRUE(boxes.empty() || boxes.front().find("Warning") == 0) << boxes.size();
}

// A settings path typed (or pasted) into its field and committed with
// Return loads the settings once; "Создать Атлас" then finds the file.
TEST_F(KovraTest, TypedSettingsPathLoadsOnReturn) {
  Open();
  Pick(kCsv, "", "");
  QLineEdit* e = form->IniFileFrame->mbFileName->lineEdit();
  ASSERT_NE(e, nullptr);
  e->setFocus();
  e->selectAll();
  QTest::keyClicks(e, QString::fromStdString(kSettings));
  QTest::keyClick(e, Qt::Key_Return);
  ASSERT_GT(form->CmBIniStruct->count(), 0) << "the typed settings were not read";
  EXPECT_EQ(form->CmBIniStruct->itemText(0).toStdString(), "Common");
  EXPECT_TRUE(form->BtEditIniSect->isEnabled());
  Press();
  EXPECT_EQ(Count("не существует"), 0) << Status();
  EXPECT_EQ(Status(), "Создан Атлас " + p3::Cp1251ToUtf8(p3::ShownPath(K_ExpandFileName("(#OutFiles#)Atlas"))));
}

// The failure table: message, type and state, row by row.
TEST_F(KovraTest, FailureTable) {
  Open();
  TN_UDBase* user = K_UserRootObj();
  ASSERT_NE(user, nullptr);
  // settings file missing when its name changes
  const std::string noIni = Sys(dir / "none.ini");
  Pick("", noIni, "");
  EXPECT_EQ(Last(), std::make_pair(2, "Файл " + p3::ShownPath(noIni) + " не существует"));
  EXPECT_EQ(form->CmBIniStruct->count(), 0);
  EXPECT_FALSE(form->BtEditIniSect->isEnabled());
  EXPECT_EQ(boxes.back(), "Warning: Файл " + p3::ShownPath(noIni) + " не существует => OK");
  // no section at "Создать Атлас": nothing changes
  WriteBytes(dir / "plain.ini", "a=1\r\nb=2\r\n");
  const std::string plain = Sys(dir / "plain.ini");
  Pick(kCsv, plain, "");
  Press();
  EXPECT_EQ(Last(), std::make_pair(2, "Ini-файл " + p3::ShownPath(plain) + " не существует"));
  EXPECT_TRUE(form->WorkIni.SectionExists("Common") == false);
  // table file missing: the work ini is filled, the archive unchanged
  const std::string noTab = Sys(dir / "none.csv");
  Pick(noTab, kSettings, "");
  Press();
  EXPECT_EQ(Last(), std::make_pair(2, "Файл " + p3::ShownPath(noTab) + " не существует"));
  EXPECT_TRUE(form->WorkIni.SectionExists("Pop"));
  EXPECT_EQ(user, K_UserRootObj());
  EXPECT_EQ(user->DirLength(), 0);
  // import failed: a table without "#LevelType"
  WriteBytes(dir / "bad.csv", "a;b\r\n1;2\r\n");
  Pick(Sys(dir / "bad.csv"), "", "");
  Press();
  EXPECT_EQ(Last(), std::make_pair(1, std::string("Были ошибки в разметке исходных данных, создание Атласа прервано")));
  // nothing imported
  WriteBytes(dir / "empty.csv", "#LevelType;#ID;#Caption;004\r\n");
  Pick(Sys(dir / "empty.csv"), "", "");
  Press();
  EXPECT_EQ(Last(), std::make_pair(1, std::string("Отсутствуют данные для создания Атласа")));
  EXPECT_EQ(Status(), "Отсутствуют данные для создания Атласа");
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_TRUE(form->BtOk->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the hourglass is gone on every path
}

// The source's kind by the table file's extension (letter case ignored);
// with the clipboard box checked the table controls are disabled and the
// file name is never looked at.
TEST_F(KovraTest, SourceKinds) {
  Open();
  Pick("", kSettings, "");
  const std::string csv = ReadBytes(kCsv);
  WriteBytes(dir / "t.CsV", csv);
  WriteBytes(dir / "t.txt", csv);
  fs::copy(Fix("atlas/levimport.xls"), dir / "t.xls");
  const struct {
    const char* name;
    int32_t kind;
  } cases[] = {{"t.CsV", 0}, {"t.txt", 1}, {"t.xls", 2}};
  for (const auto& c : cases) {
    form->SrcKind = -1;
    Pick(Sys(dir / c.name), "", "");
    Press();
    EXPECT_EQ(form->SrcKind, c.kind) << c.name;
    EXPECT_NE(Count("ИСТОЧНИК \"" + Sys(dir / c.name) + "\""), 0) << c.name;
  }
  // the xls sheet (the level-marked fixture's CSV saved as a workbook)
  // arrives as that CSV's lines
  p3::TStringList xlsCsv;
  xlsCsv.SetText(ReadBytes(Fix("atlas/levimport.csv")));
  EXPECT_EQ(form->WorkSL.Count(), xlsCsv.Count());

  Pick(Sys(dir / "none.csv"), "", "");
  QTest::mouseClick(form->ChBUseClipBoard, Qt::LeftButton);
  EXPECT_FALSE(form->TabFileFrame->isEnabled());
  EXPECT_FALSE(form->TabFileFrame->mbFileName->isEnabled());
  EXPECT_FALSE(form->TabFileFrame->bnBrowse->isEnabled());
  EXPECT_FALSE(form->TabFileFrame->Label1->isEnabled());
  p3::TStringList lines;
  lines.SetText(csv);
  p3::TStringList tabbed;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    std::string l = lines[i];
    std::replace(l.begin(), l.end(), ';', '\t');
    tabbed.Add(l);
  }
  p3::GetClipboard().SetText8(tabbed.Text());
  sink.clear();
  Press();
  EXPECT_EQ(form->SrcKind, 2);
  EXPECT_EQ(form->Flags, K_kfUseClipboard);
  EXPECT_EQ(Count("не существует"), 0);
  EXPECT_NE(Count("ИСТОЧНИК \"Буфер\""), 0);
  // an empty clipboard (or one of blank lines) is said to be empty
  for (const char* text : {"", "\r\n \r\n"}) {
    p3::GetClipboard().SetText8(text);
    sink.clear();
    Press();
    EXPECT_EQ(Last(), std::make_pair(2, std::string("Буфер обмена пуст"))) << text;
    EXPECT_EQ(Count("#LevelType"), 0);
  }
  QTest::mouseClick(form->ChBUseClipBoard, Qt::LeftButton);
  EXPECT_TRUE(form->TabFileFrame->isEnabled());
  p3::GetClipboard().SetText8("");
}

// A table chosen in the open dialog (a name in the system's form) is shown
// with "/" between names at once, and the ini keeps it as shown: the same
// text comes back at the next start.
TEST_F(KovraTest, ChosenFileShownWithSlashes) {
  Open();
  const std::string chosen = Sys(dir / "sub" / "table.csv");
  ASSERT_NE(chosen.find('\\'), std::string::npos);
  N_DefaultFileDialog().Push(chosen);
  QTest::mouseClick(form->TabFileFrame->bnBrowse, Qt::LeftButton);
  const std::string shown = p3::ShownPath(chosen);
  EXPECT_EQ(p3::FromQString(form->TabFileFrame->mbFileName->currentText()), shown);
  EXPECT_EQ(p3::FromQString(form->TabFileFrame->mbFileName->itemText(0)), shown);
  CloseForm();
  EXPECT_EQ(N_CurMemIni->ReadString("KovraTabAtlasTSHistory", "0", ""), shown);
  Open();
  EXPECT_EQ(p3::FromQString(form->TabFileFrame->mbFileName->currentText()), shown);
}

// A second press and a close while a run works are refused.
TEST_F(KovraTest, RunIsGuarded) {
  Open();
  Pick(kCsv, kSettings, "");
  int32_t inside = 0;
  bool enabledInside = true, closedInside = true;
  form->OnMessage = [&](const std::string& t, int32_t type) {
    sink.emplace_back(type, p3::Cp1251ToUtf8(t));
    if (!form->IsRunning() || inside++) return;
    enabledInside = form->BtOk->isEnabled();
    form->BtOkClick();  // the press as the message pump would deliver it
    form->close();
    closedInside = form->IsClosed();
  };
  Press();
  EXPECT_GE(inside, 1);
  EXPECT_FALSE(enabledInside);
  EXPECT_FALSE(closedInside);
  EXPECT_FALSE(form->IsClosed());
  EXPECT_EQ(Count("ИСТОЧНИК"), Count("ИСТОЧНИК") > 0 ? Count("ИСТОЧНИК") : 1);
  EXPECT_EQ(Count("Выбрано кодовое пространство"), 1);  // one import only
  EXPECT_FALSE(form->IsRunning());
  EXPECT_TRUE(form->BtOk->isEnabled());
}

// Size limits; the state in the program ini: histories, Flags rebuilt from
// the check boxes (other bits dropped), UseIE.
TEST_F(KovraTest, StateInTheProgramIni) {
  N_CurMemIni->WriteString("Kovra", "Flags", "511");
  N_CurMemIni->WriteString("Kovra", "UseIE", "False");
  N_CurMemIni->WriteString("KovraTabAtlasTSHistory", "0", kCsv);
  N_CurMemIni->WriteString("KovraTabAtlasTSHistory", "1", "");
  N_CurMemIni->WriteString("KovraTabAtlasTSHistory", "2", "(#OutFiles#)old.csv");
  Open();
  EXPECT_EQ(form->Height(), K_KovraHeight);
  EXPECT_EQ(form->minimumHeight(), K_KovraHeight);
  EXPECT_EQ(form->maximumHeight(), K_KovraHeight);
  EXPECT_EQ(form->minimumWidth(), K_KovraMinWidth);
  form->resize(300, 500);
  EXPECT_EQ(form->width(), K_KovraMinWidth);
  EXPECT_EQ(form->height(), K_KovraHeight);
  EXPECT_TRUE(form->ChBVerticalData->isChecked());
  EXPECT_TRUE(form->ChBUseClipBoard->isChecked());
  EXPECT_TRUE(form->ChBIgnoreWarnings->isChecked());
  EXPECT_FALSE(form->TabFileFrame->isEnabled());
  EXPECT_FALSE(form->ChBUseIE->isChecked());
  // history: non-empty values, expanded, the first selected
  ASSERT_EQ(form->TabFileFrame->mbFileName->count(), 2);
  EXPECT_EQ(form->TabFileFrame->mbFileName->currentText().toStdString(), kCsv);
  // shown with "/" between names
  EXPECT_EQ(p3::FromQString(form->TabFileFrame->mbFileName->itemText(1)),
            p3::ShownPath(K_ExpandFileName("(#OutFiles#)old.csv")));
  EXPECT_EQ(p3::FromQString(form->TabFileFrame->mbFileName->itemText(1)).find('\\'), std::string::npos);

  // no page window of the program's own: the box cannot be changed and
  // says why
  EXPECT_FALSE(form->ChBUseIE->isEnabled());
  EXPECT_NE(p3::Cp1251ToUtf8(p3::FromQString(form->ChBUseIE->toolTip())).find("браузере рабочего стола"),
            std::string::npos);

  form->ChBUseClipBoard->setChecked(false);
  form->ChBUseIE->setChecked(true);
  Pick("", kSettings, Sys(dir / "a.htm"));
  CloseForm();
  EXPECT_EQ(N_CurMemIni->ReadString("Kovra", "Flags", ""), "72");  // 0x08 | 0x40
  EXPECT_EQ(N_CurMemIni->ReadString("Kovra", "UseIE", ""), "True");
  EXPECT_EQ(N_CurMemIni->ReadString("KovraIniAtlasTSHistory", "0", ""), kSettings);
  EXPECT_EQ(N_CurMemIni->ReadString("KovraResAtlasTSHistory", "0", ""), Sys(dir / "a.htm"));
  EXPECT_EQ(N_CurMemIni->ReadString("KovraTabAtlasTSHistory", "0", ""), kCsv);
  // every archive was dropped
  EXPECT_EQ(K_CurArchive, nullptr);
  EXPECT_EQ(K_ArchsRootObj->DirLength(), 0);
}

// Settings in the block form: the work ini gets each block under its name,
// a block that wraps its own section header as it stands; [KovraIniConst]
// overrides "Common"; "Изменить раздел" changes only that block in the file.
TEST_F(KovraTest, BlockFormSettingsAndEditingASection) {
  N_CurMemIni->WriteString("KovraIniConst", "#ScaleLength", "7");
  N_CurMemIni->WriteString("KovraIniConst", "#NewKey", "x");
  const std::string blocks = p3::Ru(
      "[[Base]]\r\n\r\n[Common]\r\n#DCSpace=World\r\n#ScaleLength=5\r\n[[/Base]]\r\n"
      "[[Pop]]\r\n#ValuesPrecision=0\r\n[[/Pop]]\r\n");
  WriteBytes(dir / "blocks.ini", blocks);
  Open();
  const std::string noTab = Sys(dir / "none.csv");
  Pick(noTab, Sys(dir / "blocks.ini"), "");
  ASSERT_EQ(form->CmBIniStruct->count(), 2);
  EXPECT_EQ(form->CmBIniStruct->itemText(0).toStdString(), "Base");
  Press();  // stops at the missing table, the work ini filled
  p3::TStringList sections, common, pop;
  form->WorkIni.ReadSections(sections);
  form->WorkIni.ReadSectionValues("Common", common);
  form->WorkIni.ReadSectionValues("Pop", pop);
  EXPECT_EQ(sections.Text(), "Common\r\nPop\r\n");
  EXPECT_EQ(common.Text(), "#DCSpace=World\r\n#ScaleLength=7\r\n#NewKey=x\r\n");
  EXPECT_EQ(pop.Text(), "#ValuesPrecision=0\r\n");
  EXPECT_FALSE(form->WorkIni.SectionExists("Base"));

  // edit "Pop": only its lines change in the file
  form->CmBIniStruct->setCurrentIndex(1);
  bool edited = false;
  QTimer::singleShot(0, [&] {
    TK_FormTextEdit* ed = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* e = qobject_cast<TK_FormTextEdit*>(w); e && e->isVisible()) ed = e;
    if (!ed) return;
    ed->MMemo->setPlainText("#ValuesPrecision=2\n#ScaleColors=Reds");
    QTest::mouseClick(ed->BtOK, Qt::LeftButton);
    edited = true;
  });
  QTest::mouseClick(form->BtEditIniSect, Qt::LeftButton);
  ASSERT_TRUE(edited);
  EXPECT_EQ(p3::Cp1251ToUtf8(ReadBytes(dir / "blocks.ini")),
            "[[Base]]\r\n\r\n[Common]\r\n#DCSpace=World\r\n#ScaleLength=5\r\n[[/Base]]\r\n"
            "[[Pop]]\r\n#ValuesPrecision=2\r\n#ScaleColors=Reds\r\n[[/Pop]]\r\n");
  // no temporary file left beside it
  int32_t files = 0;
  for (auto& e : fs::directory_iterator(dir)) files += e.path().filename().string().rfind("blocks", 0) == 0;
  EXPECT_EQ(files, 1);

  // the sample's settings in the block form publish the sample's atlas
  p3::TStringList in, out;
  in.SetText(ReadBytes(kSettings));
  std::string open;
  for (int32_t i = 0; i < in.Count(); ++i) {
    const std::string t = p3::Trim(in[i]);
    if (t.size() > 2 && t.front() == '[' && t.back() == ']') {
      if (!open.empty()) out.Add("[[/" + open + "]]");
      open = t.substr(1, t.size() - 2);
      out.Add("[[" + open + "]]");
    } else if (!open.empty()) {
      out.Add(in[i]);
    }
  }
  out.Add("[[/" + open + "]]");
  WriteBytes(dir / "sample_blocks.ini", out.Text());
  Pick(kCsv, Sys(dir / "sample_blocks.ini"), Sys(dir / "blk"));
  EXPECT_EQ(form->CmBIniStruct->count(), 18);
  Press();
  EXPECT_EQ(Last(), std::make_pair(0, "Создан Атлас " + p3::Cp1251ToUtf8(p3::ShownPath(Sys(dir / "blk")))));
  EXPECT_TRUE(form->WorkIni.ValueExists("Pop", "#ScaleValues"));
  EXPECT_TRUE(fs::exists(dir / "blk" / "index.htm"));
}

// The sample's settings (comments, blank lines) edited through
// "Изменить раздел" twice: only the section's own lines change in the
// file, every other line stays byte for byte, and the run uses the edit.
TEST_F(KovraTest, EditingASectionKeepsTheRestOfTheFile) {
  const std::string original = ReadBytes(kSettings);
  WriteBytes(dir / "settings.ini", original);
  Open();
  Pick(kCsv, Sys(dir / "settings.ini"), "");
  const int32_t pop = form->CmBIniStruct->findText("Pop");
  ASSERT_GE(pop, 0);
  form->CmBIniStruct->setCurrentIndex(pop);
  auto edit = [&](const std::function<void(QPlainTextEdit*)>& change) {
    bool edited = false;
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<TK_FormTextEdit*>(w); e && e->isVisible()) {
          change(e->MMemo);
          QTest::mouseClick(e->BtOK, Qt::LeftButton);
          edited = true;
        }
    });
    QTest::mouseClick(form->BtEditIniSect, Qt::LeftButton);
    return edited;
  };
  // a line added at the end of the section
  ASSERT_TRUE(edit([](QPlainTextEdit* m) { m->appendPlainText("#Added=1"); }));
  std::string once = ReadBytes(dir / "settings.ini");
  const size_t at = once.find("#Added=1\r\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(once.substr(0, at) + once.substr(at + 10), original);
  // the same section again: the added line changed in place
  ASSERT_TRUE(edit([](QPlainTextEdit* m) { m->setPlainText(m->toPlainText().replace("#Added=1", "#Added=2")); }));
  const std::string twice = ReadBytes(dir / "settings.ini");
  EXPECT_EQ(twice.substr(0, at) + twice.substr(at + 10), original);
  EXPECT_EQ(twice.substr(at, 10), "#Added=2\r\n");
  Press();
  EXPECT_EQ(form->WorkIni.ReadString("Pop", "#Added", ""), "2");
}

// Atlas names: a page with ".HTML" (its site in "<name>.files"), a refused
// extension with the exact message bytes; the ".xls" copy of the table
// publishes the same atlas; two runs with different tables give independent
// atlases (the second starts again from the snapshot); a tagged table
// publishes.
TEST_F(KovraTest, AtlasNamesAndSources) {
  Restart("[Kovra]\r\nPackMode=0\r\n");  // texts of the site readable
  Open();
  // page mode, extension compared by its first four letters, any case
  const fs::path page = dir / "Atlas.HTML";
  Pick(kCsv, kSettings, Sys(page));
  Press();
  EXPECT_EQ(Last(), std::make_pair(0, "Создан Атлас " + p3::Cp1251ToUtf8(p3::ShownPath(Sys(page)))));
  EXPECT_TRUE(fs::exists(page));
  EXPECT_TRUE(fs::is_directory(dir / "Atlas.files"));
  ASSERT_TRUE(WaitForFile(OpenedFile()));
  EXPECT_EQ(Opened(), (std::vector<std::string>{page.string()}));

  // a refused extension: nothing written
  Pick("", "", Sys(dir / "atlas.txt"));
  Press();
  EXPECT_EQ(form->StatusText(), p3::Ru("Неверное раширение имени у файла Атласа -> ") + "atlas.txt\n\r" +
                                    p3::Ru("Необходимо расширение *.htm или *.html"));
  EXPECT_EQ(Last().first, 1);
  EXPECT_FALSE(fs::exists(dir / "atlas.txt"));

  // the ".xls" copy of the table gives the same atlas as the CSV
  const auto siteText = [](const fs::path& root) {
    std::string all;
    for (auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) all += e.path().lexically_relative(root).string() + "\n" + ReadBytes(e.path());
    return all;
  };
  // the files of two sites that differ in more than the automatic numbers
  // of new colour paths (a process-wide counter names them)
  const auto differing = [](const fs::path& a, const fs::path& b) {
    const p3test::TextPattern autoNum("CP[0-9]+");
    std::vector<std::string> r;
    for (auto& e : fs::recursive_directory_iterator(a))
      if (e.is_regular_file()) {
        const fs::path rel = e.path().lexically_relative(a);
        if (autoNum.ReplaceAll(ReadBytes(e.path()), "CP#") != autoNum.ReplaceAll(ReadBytes(b / rel), "CP#"))
          r.push_back(rel.string());
      }
    return r;
  };
  Pick(kCsv, "", Sys(dir / "csv"));
  Press();
  fs::copy(Fix("app/indicators.xls"), dir / "indicators.xls");
  Pick(Sys(dir / "indicators.xls"), "", Sys(dir / "xls"));
  Press();
  EXPECT_EQ(form->SrcKind, 2);
  ASSERT_TRUE(fs::exists(dir / "xls" / "index.htm"));
  EXPECT_EQ(differing(dir / "xls", dir / "csv"), std::vector<std::string>{});

  // two runs in a row: the second atlas holds nothing of the first
  Pick(Fix("app/main_form_tagged.txt"), Fix("app/main_form_tagged.ini"), Sys(dir / "tagged"));
  Press();
  EXPECT_EQ(Last(), std::make_pair(0, "Создан Атлас " + p3::Cp1251ToUtf8(p3::ShownPath(Sys(dir / "tagged")))))
      << Last().second;
  const std::string tagged = siteText(dir / "tagged");
  EXPECT_NE(tagged.find(p3::Ru("Численность")), std::string::npos);
  EXPECT_EQ(tagged.find(p3::Ru("Население и демография")), std::string::npos);
  EXPECT_NE(siteText(dir / "csv").find(p3::Ru("Население и демография")), std::string::npos);
  ASSERT_NE(K_UserRootObj(), nullptr);
  EXPECT_EQ(K_UserRootObj()->DirLength(), 1);  // the tagged import's web folder only
  // every run started from the snapshot: no load reported an error
  for (const std::string& b : boxes) EXPECT_NE(b.rfind("Error", 0), 0u) << b;
}
