// The atlas generator's main form driven offscreen with Qt Test: the three
// frames, the settings sections, "Создать Атлас" end to end (import, site,
// status bar, info log, opener), the failure table, the sources and atlas
// names, the settings written back, the guarded run and the state in the
// program ini.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include "kovra_fixture.h"

using namespace kovra;

namespace {

const std::string kCsv = Fix("atlas/levimport.csv");
const std::string kSettings = Fix("app/kovra/settings.ini");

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
  EXPECT_EQ(sections, (std::vector<std::string>{"Common", "Macro", "Patterns", "ColorSets", "DCSpaces",
                                                "DataDataProjs", "Demo"}));
  EXPECT_TRUE(form->CmBIniStruct->isEnabled());
  EXPECT_TRUE(form->BtEditIniSect->isEnabled());

  Press();
  for (auto& m : sink) { std::string t = m.second; for (auto& c : t) if (c == 13 || c == 10) c = 124; fprintf(stderr, "SINK %d %s\n", m.first, t.c_str()); }
  if (TN_UDBase* u = K_UserRootObj())
    for (int i = 0; i < u->DirLength(); ++i)
      fprintf(stderr, "UR %d %s type %d kids %d\n", i, u->DirChild(i)->ObjName.c_str(), K_GetTIBLOSysType(u->DirChild(i)), u->DirChild(i)->DirLength());
  const fs::path out = dir / "out" / "Atlas";
  EXPECT_EQ(Status(), "Создан Атлас " + Sys(out)) << (sink.empty() ? "" : sink.back().second);
  EXPECT_EQ(p3::Cp1251ToUtf8(form->ResFileFrame->mbFileName->currentText().toStdString()), Sys(out));
  EXPECT_TRUE(fs::exists(out / "index.htm"));
  EXPECT_TRUE(fs::is_directory(out / "atlas"));
  ASSERT_TRUE(WaitForFile(OpenedFile()));
  EXPECT_EQ(Opened(), (std::vector<std::string>{(out / "index.htm").string()}));
  // the import's and the builder's messages, then the result, in order
  const std::vector<std::string> log = WatchLines(dir);
  const int32_t imp = IndexOf(log, "Выбрано кодовое пространство \"Регионы\"");
  const int32_t site = IndexOf(log, "Начато создание WEB-сайта в каталоге");
  const int32_t done = IndexOf(log, "Создан Атлас ");
  EXPECT_GE(imp, 0);
  EXPECT_GT(site, imp);
  EXPECT_GT(done, site);
  EXPECT_TRUE(boxes.empty() || boxes.front().find("Warning") == 0) << boxes.size();
}
