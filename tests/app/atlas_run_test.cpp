// "Создать Атлас" through K_KovraCreateAtlas, without a window: the sample's
// table published (folder and page), every stop of a run with its code and
// last message, and one ".xls" read on the three roads a table takes (the
// atlas run, a script with "StringsLoad" and "QzImportTab", the import
// reader of the tests) giving one archive.
#include <gtest/gtest.h>


#include "app/atlas_run_fixture.h"
#include "atlas/import_dispatch.h"
#include "atlas/system_types.h"
#include "base/file_environment.h"
#include "spl/script_files.h"
#include "tree/text_archive.h"
#include "base/serial_io.h"
#include "platform/scope_exit.h"

#include <unistd.h>

using namespace kovra;

// The sample's table into the default atlas folder, then into a page: the
// result names what was written, the messages come in order and end with
// "Создан Атлас"; the second run starts again from the snapshot.
TEST_F(KovraRunTest, SampleTableGivesTheAtlas) {
  int32_t started = 0;
  TK_KovraRunParams p = Params(SampleTable(), SampleSettings(), "");
  p.OnWorkStart = [&started] { ++started; };
  const TK_KovraRunResult r = Run(p);
  ASSERT_EQ(r.Code, K_krDone) << Last().second;
  const std::string outName = K_ExpandFileName("(#OutFiles#)Atlas");
  EXPECT_EQ(r.AtlasName, outName);
  EXPECT_EQ(r.StartPage, p3::IncludeTrailingPathDelimiter(outName) + "index.htm");
  EXPECT_TRUE(p3::FileExists(r.StartPage));
  EXPECT_TRUE(p3::DirectoryExists(p3::IncludeTrailingPathDelimiter(outName) + "atlas"));
  EXPECT_EQ(started, 1);
  ASSERT_NE(r.Imported, nullptr);
  EXPECT_EQ(r.Imported, K_KovraImportedObj());
  EXPECT_EQ(K_GetTIBLOSysType(r.Imported), K_msdWebFolder);
  EXPECT_EQ(work->SrcKind, 0);
  EXPECT_TRUE(work->WorkIni.ValueExists("Pop", "#ScaleValues"));
  // the import's messages, the builder's, then the result
  const int32_t imp = Find("Выбрано кодовое пространство \"World\"");
  const int32_t site = Find("Начато создание WEB-сайта в каталоге");
  EXPECT_GE(imp, 0);
  EXPECT_GT(site, imp);
  // the tree's window of the program ini is a window of the layout
  EXPECT_LT(Find("Отсутствует виртуальное окно"), 0) << sink[size_t(std::max(Find("Отсутствует виртуальное окно"), 0))].second;
  EXPECT_EQ(Last(), std::make_pair(0, "Создан Атлас " + p3::Cp1251ToUtf8(p3::ShownPath(outName))));
  const int32_t entries = K_UserRootObj()->DirLength();

  // a page, its extension compared by its first four letters in any case
  sink.clear();
  const std::string page = Sys(dir / "Atlas.HTML");
  const TK_KovraRunResult r2 = Run(Params(SampleTable(), "", page));
  ASSERT_EQ(r2.Code, K_krDone) << Last().second;
  EXPECT_EQ(r2.AtlasName, page);
  EXPECT_EQ(r2.StartPage, page);
  EXPECT_TRUE(fs::exists(dir / "Atlas.HTML"));
  EXPECT_TRUE(fs::is_directory(dir / "Atlas.files"));
  EXPECT_EQ(Last(), std::make_pair(0, "Создан Атлас " + p3::Cp1251ToUtf8(p3::ShownPath(page))));
  EXPECT_EQ(K_UserRootObj()->DirLength(), entries);  // nothing of the first run is left
  for (const std::string& b : boxes) EXPECT_NE(b.rfind("Error", 0), 0u) << b;
}

// Every stop of a run: its code, its last message (level and text), whether
// the work had started (the source read), and what was written.
TEST_F(KovraRunTest, EveryStopHasItsCodeAndMessage) {
  WriteBytes(dir / "plain.ini", "a=1\r\nb=2\r\n");
  WriteBytes(dir / "bad.csv", "a;b\r\n1;2\r\n");
  WriteBytes(dir / "empty.csv", "#LevelType;#ID;#Caption;004\r\n");
  WriteBytes(dir / "damaged.xls", "not a workbook\r\n");
  WriteBytes(dir / "file", "a file where the atlas folder's parent should be");
  const std::string noTab = Sys(dir / "none.csv");
  const std::string builtIn = Sys(dir / "file" / "atlas");
  const struct {
    const char* name;
    std::string table, settings, atlas;
    int32_t code;
    int32_t level;
    std::string last;  // the last message, or its beginning when prefix
    bool prefix;
    bool started;  // the source was read
  } cases[] = {
      {"no section", SampleTable(), Sys(dir / "plain.ini"), "", K_krNoSettings, 2,
       "Ini-файл " + p3::ShownPath(Sys(dir / "plain.ini")) + " не существует", false, false},
      {"no table file", noTab, SampleSettings(), "", K_krNoTable, 2, "Файл " + p3::ShownPath(noTab) + " не существует", false, false},
      {"damaged workbook", Sys(dir / "damaged.xls"), "", "", K_krException, 2, "", true, false},
      {"mark-up error", Sys(dir / "bad.csv"), "", "", K_krImportFailed, 1,
       "Были ошибки в разметке исходных данных, создание Атласа прервано", false, true},
      {"nothing imported", Sys(dir / "empty.csv"), "", "", K_krNoData, 1, "Отсутствуют данные для создания Атласа",
       false, true},
      {"atlas extension", SampleTable(), "", Sys(dir / "atlas.txt"), K_krBadAtlasName, 1,
       "Неверное раширение имени у файла Атласа -> atlas.txt\n\rНеобходимо расширение *.htm или *.html", false, true},
      {"folder not made", SampleTable(), "", builtIn, K_krBuildFailed, 2, "ОШИБКА: Не удалоь создать ", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sink.clear();
    int32_t started = 0;
    TK_KovraRunParams p = Params(c.table, c.settings, c.atlas);
    p.OnWorkStart = [&started] { ++started; };
    const TK_KovraRunResult r = Run(p);
    EXPECT_EQ(r.Code, c.code) << Last().second;
    ASSERT_FALSE(sink.empty());
    EXPECT_EQ(Last().first, c.level);
    if (c.prefix)
      EXPECT_EQ(Last().second.substr(0, c.last.size()), c.last);
    else
      EXPECT_EQ(Last().second, c.last);
    EXPECT_EQ(started, c.started ? 1 : 0);
    EXPECT_EQ(Find("Создан Атлас"), -1);
    EXPECT_EQ(r.StartPage, "");
    EXPECT_EQ(r.AtlasName, c.code == K_krBuildFailed ? c.atlas : "");
  }
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_FALSE(fs::exists(dir / "atlas.txt"));
}

// The import's own error comes before the run's last word, and the byte
// text of the refused extension is the system's own (typo included).
TEST_F(KovraRunTest, ImportErrorEndsWithItsMessage) {
  WriteBytes(dir / "bad.csv", "a;b\r\n1;2\r\n");
  const std::string bad = Sys(dir / "bad.csv");
  const TK_KovraRunResult r = Run(Params(bad, SampleSettings(), ""));
  EXPECT_EQ(r.Code, K_krImportFailed);
  EXPECT_EQ(r.Imported, nullptr);
  ASSERT_GE(sink.size(), 3u);
  EXPECT_EQ(sink.front(), std::make_pair(0, "ИСТОЧНИК \"" + bad + "\" - начат импорт табличной структуры"));
  const auto& error = sink[sink.size() - 2];
  EXPECT_EQ(error.first, 2);
  EXPECT_NE(error.second.find("ИСТОЧНИК \"" + bad + "\""), std::string::npos) << error.second;
  EXPECT_NE(error.second.find("#LevelType"), std::string::npos) << error.second;
  EXPECT_EQ(Last(), std::make_pair(1, std::string("Были ошибки в разметке исходных данных, создание Атласа прервано")));
  EXPECT_EQ(K_UserRootObj()->DirLength(), 0);
}

// One ".xls" on the three roads: the atlas run, a script run in process
// ("StringsLoad" of the workbook and the settings, "QzImportTab"), and the
// import reader with the dispatcher; each starts from the snapshot and
// leaves the same archive.
TEST_F(KovraRunTest, XlsGivesOneArchiveOnEveryRoad) {
  const std::string xls = Fix("app/indicators.xls");
  std::vector<std::string> archives;

  TK_KovraRunParams p = Params(xls, SampleSettings(), Sys(dir / "atlas"));
  p.Flags = K_kfIgnoreWarnings;
  const TK_KovraRunResult r = Run(p);
  ASSERT_EQ(r.Code, K_krDone) << Last().second;
  EXPECT_EQ(work->SrcKind, 2);
  archives.push_back(KovraMaskedText(K_CurArchive));

  ASSERT_TRUE(K_KovraRestoreSnapshot(K_CurArchive, work->Snapshot));
  ASSERT_EQ(K_UserRootObj()->DirLength(), 0);
  const fs::path out = dir / "script.txt";
  WriteBytes(dir / "roads.spl",
             "unit XlsRoads;\r\nuses K_Routines;\r\n"
             "procedure Main();\r\nvar Lines: Integer; Params: Integer;\r\nbegin\r\n"
             "  Lines := 0;\r\n  Params := 0;\r\n"
             "  AddStrToFile('" + out.string() + "', IntegerToString(StringsLoad(adr(Lines), '" + xls + "')));\r\n"
             "  AddStrToFile('" + out.string() + "', IntegerToString(StringsLoad(adr(Params), '" + SampleSettings() +
             "')));\r\n"
             "  AddStrToFile('" + out.string() + "', IntegerToString(QzImportTab(64, UDP('CA:\\UserRoot'), Lines, 2, '" +
             xls + "', Params, 0)));\r\n"
             "  Free(Lines);\r\n  Free(Params);\r\nend;\r\n");
  ASSERT_EQ(K_RunSPLScriptFile((dir / "roads.spl").string(), "Main", true), K_splfCompiled);
  p3::TStringList said;
  said.SetText(ReadBytes(out));
  ASSERT_EQ(said.Count(), 3) << said.Text();
  EXPECT_EQ(said[0], std::to_string(work->WorkSL.Count()));  // the sheet's lines, as the run read them
  EXPECT_EQ(said[2], "0");
  archives.push_back(KovraMaskedText(K_CurArchive));

  ASSERT_TRUE(K_KovraRestoreSnapshot(K_CurArchive, work->Snapshot));
  p3::TStringList lines, params;
  int32_t kind = -1;
  K_QzReadImportFile(xls, lines, kind);
  EXPECT_EQ(kind, 2);
  params.LoadFromFile(SampleSettings());
  ASSERT_TRUE(K_QzImportTab(K_kfIgnoreWarnings, K_UserRootObj(), lines, kind, xls, &params, nullptr, {}));
  archives.push_back(KovraMaskedText(K_CurArchive));

  EXPECT_NE(archives[0].find(p3::Ru("Население и демография")), std::string::npos);
  EXPECT_EQ(archives[1], archives[0]);
  EXPECT_EQ(archives[2], archives[0]);
}

// A second start reads the SPL units back from the binary units file the
// first one wrote at its end: the snapshot of the working archive names the
// units' types by paths that still resolve when the run puts it back, so
// the run has no load error (no box, no error line in the log) and gives
// the same atlas.
TEST_F(KovraRunTest, SecondStartWithUnitsFromTheBinaryFile) {
  const fs::path units = Root() / (std::string("units_") + std::to_string(::getpid()) + ".sdb");
  const std::string extra = "[Global]\r\nSPLBinFile=" + units.string() + "\r\n";
  const p3::ScopeExit dropUnits([&units] { fs::remove(units); });
  fs::remove(units);
  Restart(extra);
  ASSERT_EQ(Run(Params(SampleTable(), SampleSettings(), "")).Code, K_krDone) << Last().second;
  StopEnv(true);  // the windowed end writes the units file
  ASSERT_TRUE(fs::exists(units));
  boxes.clear();
  sink.clear();
  StartEnv(extra);
  const TK_KovraRunResult r = Run(Params(SampleTable(), SampleSettings(), ""));
  EXPECT_EQ(r.Code, K_krDone) << Last().second;
  for (const std::string& b : boxes) EXPECT_EQ(b.find("Unknown SPL type path"), std::string::npos) << b;
  for (const auto& [level, text] : sink) EXPECT_LT(level, 2) << text;
  const std::string log = p3::Cp1251ToUtf8(ReadBytes(dir / "log.txt"));
  EXPECT_EQ(log.find("Unknown SPL type path"), std::string::npos) << log;
  EXPECT_EQ(log.find("Error while loading"), std::string::npos) << log;
  // the shared serial buffer keeps the room the units file's load grew
  StopEnv();
  delete K_UDSerialBuf;
  K_UDSerialBuf = nullptr;
  StartEnv({});
}
