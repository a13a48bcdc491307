// The dispatcher with the level-marked import: the level-marked fixture
// read from each kind of source gives the golden dump, what a tagged and a
// level-marked import leave in an empty user root, and the level-marked
// failures the dispatcher reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "atlas/import_dispatch.h"
#include "atlas/tagged_import.h"
#include "base/clipboard_text.h"
#include "level_import_fixture.h"

namespace {
std::string LevDispRead(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
}  // namespace

struct LevDispatchTest : LevImportTest {
  std::vector<std::string> msgs;
  TK_MessageSink Sink() {
    return [this](const std::string& t, int32_t l) {
      log.emplace_back(l, t);
      msgs.push_back(std::to_string(l) + ": " + p3::Cp1251ToUtf8(t));
    };
  }
  void LoadSettings() {
    p3::TMemIniFile settings(std::string(P3_FIXTURES) + "/atlas/levimport_settings.ini");
    p3::TStringList sl;
    settings.GetStrings(sl);
    ini.SetStrings(sl);
  }
};

TEST_F(LevDispatchTest, EveryKindOfSourceGivesTheGoldenDump) {
  const std::string dir = std::string(P3_FIXTURES) + "/atlas/";
  const std::string golden = LevDispRead(dir + "levimport.dump");
  ASSERT_FALSE(golden.empty());
  for (const char* src : {"levimport.csv", "levimport.txt", "clipboard", "levimport.xls"}) {
    SCOPED_TRACE(src);
    FreeArchive();
    MakeArchive();
    LoadSettings();
    log.clear();
    p3::TStringList lines;
    int32_t kind = -1;
    std::string name = "t.csv";
    if (std::string(src) == "clipboard") {
      K_PutTextToClipboard(LevDispRead(dir + "levimport.txt"), true);
      std::string clipName;
      K_QzReadImportClipboard(lines, kind, clipName);
    } else {
      K_QzReadImportFile(dir + src, lines, kind);
    }
    EXPECT_EQ(kind, std::string(src).find(".csv") != std::string::npos   ? 0
                    : std::string(src).find(".txt") != std::string::npos ? 1
                                                                          : 2);
    ASSERT_TRUE(K_ImportTableToArchive(K_litNoUndefAsk, nullptr, lines, kind, ini, name, nullptr, Sink()));
    EXPECT_EQ(Dump(), golden);
  }
  K_PutTextToClipboard("", true);
}

TEST_F(LevDispatchTest, WhatEachImportLeavesInAnEmptyUserRoot) {
  // the main form publishes from the user root's entries: pinned here
  LoadSettings();
  const std::string dir = std::string(P3_FIXTURES) + "/atlas/";
  p3::TStringList lines;
  int32_t kind;
  K_QzReadImportFile(dir + "levimport.csv", lines, kind);
  ASSERT_EQ(UserRoot()->DirLength(), 0);
  ASSERT_TRUE(K_ImportTableToArchive(K_litNoUndefAsk, nullptr, lines, kind, ini, "t.csv", nullptr, Sink()));
  std::vector<std::string> kinds;
  for (int i = 0; i < UserRoot()->DirLength(); ++i)
    kinds.push_back(UserRoot()->DirChild(i)->ObjName.str().substr(0, 3) + "/" +
                    std::to_string(K_GetTIBLOSysType(UserRoot()->DirChild(i))));
  // the data folder, the web folder, the publication
  EXPECT_EQ(kinds, std::vector<std::string>({"~FA/11", "Atl/10", "~WS/17"}));
  // a tagged table: one web folder, its window groups inside
  FreeArchive();
  MakeArchive();
  p3::TStringList tagged;
  tagged.SetText(p3::Ru(
      "<WyTable (#T#) Name=T Aliase=Тест>\r\n<RAList (#S#) Name=N ElemCount=2>\r\n\"Север\" \"Юг\"\r\n</RAList>\r\n"
      "<WyTabSection (#T#) Name=s Aliase=Секция>\r\n<RAList (#D#) Name=v ElemCount=2>\r\n1 2\r\n</RAList>\r\n"
      "</WyTabSection>\r\n</WyTable>\r\n"));
  // the names meet the code space's conditions: ".name" made here
  for (int i = 0; i < 8; ++i)
    K_QzSetStr(cs->ItemsArray(2)->ElemPtr(i), "." + K_QzGetStr(cs->ItemsArray(1)->ElemPtr(i)));
  ASSERT_TRUE(K_ImportTableToArchive(0, nullptr, tagged, 1, ini, "w", nullptr, Sink()));
  ASSERT_EQ(UserRoot()->DirLength(), 1);
  TN_UDBase* wf = UserRoot()->DirChild(0);
  EXPECT_EQ(K_GetTIBLOSysType(wf), K_msdWebFolder);
  ASSERT_EQ(wf->DirLength(), 1);
  EXPECT_EQ(K_GetTIBLOSysType(wf->DirChild(0)), K_msdWebWinGroups);
  EXPECT_EQ(cs->ItemsCount(), 8);  // both names known
}

TEST_F(LevDispatchTest, LevelMarkedFailuresThroughTheDispatcher) {
  LoadSettings();
  const std::vector<std::pair<std::string, std::string>> cases = {
      // only "<WyTable" as written selects the tagged import
      {"<wytable (#T#) Name=T>", "ОШИБКА: отсутствует столбец #LevelType -> загрузка прервана"},
      // a byte-order mark is dropped: the tagged import reads the rest
      {"\xEF\xBB\xBF<WyTable (#T#) Name=T>", "ИСТОЧНИК \"t.csv\" - отсутствует таблица для загрузки"},
  };
  for (const auto& [first, want] : cases) {
    msgs.clear();
    p3::TStringList l;
    l.Add(first);
    EXPECT_FALSE(K_ImportTableToArchive(0, nullptr, l, 1, ini, "t.csv", nullptr, Sink()));
    ASSERT_GE(msgs.size(), 2u);
    EXPECT_NE(msgs[1].find(want), std::string::npos) << msgs[1];
  }
  EXPECT_FALSE(K_QzImportRunning);
}

TEST_F(LevDispatchTest, ExceptionInsideTheImportGivesFalseWithItsText) {
  // a bad "#TimePeriodStart" raises inside the level-marked import; the
  // dispatcher reports it and gives false, a good one imports
  for (const char* start : {"32.13.2020", "01.02.2003"}) {
    SCOPED_TRACE(start);
    FreeArchive();
    MakeArchive();
    msgs.clear();
    p3::TStringList l;
    for (const std::string& line : {std::string("#LevelType;#ID;#Caption;#TimePeriodStart;1;2"),
                                    std::string("L0;A;a;;;"), std::string("T;T;t;;;"),
                                    "D;V;v;" + std::string(start) + ";1;2"})
      l.Add(line);
    const bool good = std::string(start) != "32.13.2020";
    EXPECT_EQ(K_ImportTableToArchive(K_litNoMap, nullptr, l, 0, ini, "t.csv", nullptr, Sink()), good);
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back(), good ? "0: ИСТОЧНИК \"t.csv\" - импорт завершен"
                                : "2: ИСТОЧНИК \"t.csv\" - '32.13.2020' is not a valid date and time");
    EXPECT_FALSE(K_QzImportRunning);
  }
}

// The batch tests of the program open this archive file: it must stay the
// archive the C++ tests build.
TEST_F(LevDispatchTest, FixtureArchiveFileIsTheTestArchive) {
  const std::string tmp = testing::TempDir() + "p3_levimport_arch_" + std::to_string(::getpid()) + ".sdt";
  K_SetArchiveName(arch, tmp);
  ASSERT_TRUE(K_SaveArchive(arch, 48));
  const std::string saved = LevDispRead(tmp);
  std::filesystem::remove(tmp);
  const std::string path = std::string(P3_FIXTURES) + "/atlas/levimport_arch.sdt";
  if (getenv("P3_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << saved;
  EXPECT_EQ(saved, LevDispRead(path));
}

// What a table of a user's own making meets before the level-marked import
// builds anything: another separator in the header, a cell beyond 1 MB;
// rows a quote ended early are named in one warning, the first 20 of them.
TEST_F(LevDispatchTest, SourcesRefusedOrWarnedBeforeTheImport) {
  struct Case {
    std::vector<std::string> lines;
    int32_t kind;
    const char* want;  // the dispatcher's message after the source line
  };
  const std::string big(K_QzMaxImportCell + 1, 'x');
  const std::vector<Case> cases = {
      {{"#LevelType\t#Caption\t1\t2", "L0\ta\t1\t2"}, 0,
       " - ОШИБКА: столбцы таблицы должны разделяться знаком \";\", а в первой строке они разделены знаком "
       "табуляции -> загрузка прервана"},
      {{"#LevelType;#Caption;1;2", "L0;a;1;2"}, 1,
       " - ОШИБКА: столбцы таблицы должны разделяться знаком табуляции, а в первой строке они разделены знаком "
       "\";\" -> загрузка прервана"},
      {{"#LevelType|#Caption|1|2,3"}, 0,
       " - ОШИБКА: столбцы таблицы должны разделяться знаком \";\", а в первой строке они разделены знаком "
       "\"|\" -> загрузка прервана"},
      {{"#LevelType;#Caption;1;2", "L0;" + big + ";1;2"}, 0,
       " - ОШИБКА: ячейка в строке 2, столбце 2 длиннее 1 Мб (1048577 байт) -> загрузка прервана"},
      // a line that is the long cell and nothing else; a quoted one, its
      // quotes not counted
      {{"#LevelType;#Caption;1;2", "L0;a;1;2", big}, 0,
       " - ОШИБКА: ячейка в строке 3, столбце 1 длиннее 1 Мб (1048577 байт) -> загрузка прервана"},
      {{"#LevelType\t#Caption\t1\t2", "L0\t\"" + big + "\"\t1\t2"}, 1,
       " - ОШИБКА: ячейка в строке 2, столбце 2 длиннее 1 Мб (1048577 байт) -> загрузка прервана"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    msgs.clear();
    p3::TStringList l;
    for (const std::string& line : c.lines) l.Add(line);
    EXPECT_FALSE(K_ImportTableToArchive(K_litNoMap, nullptr, l, c.kind, ini, "t.csv", nullptr, Sink()));
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[1], std::string("2: ИСТОЧНИК \"t.csv\"") + c.want);
    EXPECT_EQ(UserRoot()->DirLength(), 0);
  }
  // 22 rows ended by a quote: the warning names 20 and counts the rest; the
  // import goes on
  msgs.clear();
  p3::TStringList l;
  l.Add("#LevelType;#ID;#Caption;1;2");
  l.Add("L0;A;a;;");
  l.Add("T;T;t;;");
  l.Add("D;V0;v;1;\"2");
  for (int i = 1; i < 22; ++i) l.Add("D;V" + std::to_string(i) + ";v;1\"0;2");
  EXPECT_TRUE(K_ImportTableToArchive(K_litNoMap | K_litNoUndefAsk, nullptr, l, 0, ini, "t.csv", nullptr, Sink()));
  std::string warn;
  for (const std::string& m : msgs)
    if (m.find("ПРЕДУПРЕЖДЕНИЕ: кавычки") != std::string::npos) warn = m;
  EXPECT_EQ(warn.substr(0, warn.find("; строка 5")),
            "2: ИСТОЧНИК \"t.csv\" - ПРЕДУПРЕЖДЕНИЕ: кавычки оборвали строки таблицы (всего 22): строка 4, ячейка 5 - "
            "кавычка не закрыта, остаток строки вошел в ячейку");
  EXPECT_NE(warn.find("; строка 5, ячейка 4 - кавычка внутри ячейки, остаток строки отброшен;"), std::string::npos);
  EXPECT_NE(warn.find("строка 23, ячейка 4 - кавычка внутри ячейки, остаток строки отброшен и еще 2"),
            std::string::npos)
      << warn;
}

// UTF-8 sources through the dispatcher: decoded with or without the mark,
// the tagged form too; a character Windows-1251 lacks refuses the source.
TEST_F(LevDispatchTest, Utf8Sources) {
  const std::string tagged =
      "<WyTable (#T#) Name=T Aliase=Тест>\r\n<RAList (#S#) Name=N ElemCount=2>\r\n\"Север\" \"Юг\"\r\n</RAList>\r\n"
      "<WyTabSection (#T#) Name=s Aliase=Секция>\r\n<RAList (#D#) Name=v ElemCount=2>\r\n1 2\r\n</RAList>\r\n"
      "</WyTabSection>\r\n</WyTable>\r\n";
  for (const char* mark : {"", "\xEF\xBB\xBF"}) {
    SCOPED_TRACE(*mark ? "mark" : "no mark");
    FreeArchive();
    MakeArchive();
    for (int i = 0; i < 8; ++i)
      K_QzSetStr(cs->ItemsArray(2)->ElemPtr(i), "." + K_QzGetStr(cs->ItemsArray(1)->ElemPtr(i)));
    p3::TStringList l;
    l.SetText(mark + tagged);  // UTF-8 bytes as a file holds them
    ASSERT_TRUE(K_ImportTableToArchive(0, nullptr, l, 1, ini, "w", nullptr, Sink()));
    ASSERT_EQ(UserRoot()->DirLength(), 1);
    EXPECT_EQ(UserRoot()->DirChild(0)->ObjAliase.str(), p3::Ru("Тест"));
    EXPECT_EQ(cs->ItemsCount(), 8);  // "Север" and "Юг" read as the code space's names
  }
  msgs.clear();
  p3::TStringList l;
  l.SetText("#LevelType;#Caption;1;2\r\nL0;Мир \xE2\x82\xAC \xE2\x9C\x93;1;2\r\n");  // € has a form, ✓ has none
  EXPECT_FALSE(K_ImportTableToArchive(K_litNoMap, nullptr, l, 0, ini, "t.csv", nullptr, Sink()));
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[1], "2: ИСТОЧНИК \"t.csv\" - ОШИБКА: символ U+2713 в строке 2, позиции 10, не имеет представления в "
                     "кодировке Windows-1251 -> загрузка прервана");
}
