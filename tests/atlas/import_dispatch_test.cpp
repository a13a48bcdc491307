// The import dispatcher: format choice, splitting by source kind, the
// messages around an import, refusals, the switches restored on every path,
// sources as lines, hostile sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <optional>

#include "atlas/hooks.h"
#include "atlas/import_dispatch.h"
#include "base/clipboard_text.h"
#include "base/xls_sheet.h"
#include "hooks_scope.h"
#include "import_fixture.h"
#include "resource_bound.h"

namespace {
// A stand-in for the level-marked import: keeps what it was given.
struct DispLevCall {
  int calls = 0;
  uint16_t flags = 0;
  TN_UDBase* root = nullptr;
  std::vector<std::vector<std::string>> cells;  // UTF-8
  bool result = true;
  bool raise = false;
};
DispLevCall g_dispLev;
std::vector<std::vector<std::string>> DispCells(const TK_CellTable& m) {
  std::vector<std::vector<std::string>> r;
  for (int32_t i = 0; i < m.Rows(); ++i) {
    r.emplace_back();
    for (int32_t j = 0; j < m.RowLength(i); ++j) r.back().push_back(p3::Cp1251ToUtf8(m.Cell(i, j)));
  }
  return r;
}
bool DispFakeLevImport(uint16_t flags, TN_UDBase* root, TN_UDBase* webRoot, const TK_CellTable& cells,
                   const p3::TMemIniFile&, std::string_view, p3::THashedStringList**, const TK_MessageSink&) {
  ++g_dispLev.calls;
  g_dispLev.flags = flags;
  g_dispLev.root = root == webRoot ? root : nullptr;
  g_dispLev.cells = DispCells(cells);
  if (g_dispLev.raise) throw p3::EConvertError("'32.13.2020' is not a valid date");
  return g_dispLev.result;
}
}  // namespace

struct QzDispatchTest : QzImportTest {
  std::optional<p3test::HooksScope<TK_QzLevelImportHooks>> levelImportScope;
  void SetUp() override {
    QzImportTest::SetUp();
    levelImportScope.emplace(K_SetQzLevelImportHooks, TK_QzLevelImportHooks{&DispFakeLevImport});
    g_dispLev = DispLevCall();
  }
  void TearDown() override {
    g_dispLev = DispLevCall();
    levelImportScope.reset();
    QzImportTest::TearDown();
  }
  bool Import(uint32_t flags, const p3::TStringList& lines, int32_t kind, TN_UDBase* target = nullptr) {
    log.clear();
    return K_ImportTableToArchive(flags, target, lines, kind, ini, "src", nullptr, sink);
  }
};

TEST_F(QzDispatchTest, FirstLineChoosesTheFormatAndKindSplitsCells) {
  // a byte-order mark is dropped before the first line is looked at
  {
    p3::TStringList l;
    l.Add("\xEF\xBB\xBF<WyTable (#T#) Name=T>");
    g_dispLev = DispLevCall();
    EXPECT_FALSE(Import(0x41, l, 0));
    EXPECT_EQ(g_dispLev.calls, 0);
    EXPECT_EQ(log, std::vector<std::string>({"0: ИСТОЧНИК \"src\" - начат импорт табличной структуры",
                                             "2: ИСТОЧНИК \"src\" - отсутствует таблица для загрузки"}));
  }
  // only "<WyTable" as written starts the tagged import
  for (const char* first : {"<wytable (#T#) Name=T>", " <WyTable"}) {
    SCOPED_TRACE(first);
    g_dispLev = DispLevCall();
    p3::TStringList l;
    l.Add(first);
    l.Add("a;b");
    EXPECT_TRUE(Import(0x41, l, 0));
    EXPECT_EQ(g_dispLev.calls, 1);
    EXPECT_EQ(g_dispLev.flags, 0x41);
    EXPECT_EQ(g_dispLev.root, K_UserRootObj());  // target and parent both
    EXPECT_EQ(log, std::vector<std::string>({"0: ИСТОЧНИК \"src\" - начат импорт табличной структуры",
                                             "0: ИСТОЧНИК \"src\" - импорт завершен"}));
  }
  struct Case {
    int32_t kind;
    const char* line;
    std::vector<std::string> cells;
  } cases[] = {{0, "a;b\tc;d", {"a", "b\tc", "d"}}, {1, "a;b\tc\td", {"a;b", "c", "d"}}, {2, "x y\tz", {"x y", "z"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    g_dispLev = DispLevCall();
    p3::TStringList l;
    l.Add(c.line);
    l.Add("1");
    EXPECT_TRUE(Import(0, l, c.kind));
    ASSERT_EQ(g_dispLev.calls, 1);
    const auto m = g_dispLev.cells;
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], c.cells);
    EXPECT_EQ(m[1].size(), c.cells.size());  // rows padded to the longest
  }
  // without a level-marked import the source is refused
  K_SetQzLevelImportHooks({});
  p3::TStringList l;
  l.Add("#LevelType");
  EXPECT_FALSE(Import(0, l, 1));
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(QzDispatchTest, RefusalsAndFailuresRestoreTheSwitches) {
  p3::TStringList lev;
  lev.Add("#ID;#LevelType");
  std::string msg;
  // a target that is no folder
  TN_UDBase* table = K_CreateTIBLOObject(K_msdBTables, K_UserRootObj(), nullptr, nullptr, "T", p3::Ru("Табличка"), msg);
  ASSERT_TRUE(table);
  K_ClearArchiveChangedFlag(arch);
  EXPECT_FALSE(Import(0, lev, 0, table));
  EXPECT_EQ(log, std::vector<std::string>({"2: Объект Табличка не подходит для размещения загружамых данных"}));
  EXPECT_EQ(g_dispLev.calls, 0);
  // the caller takes the tagged format only
  EXPECT_FALSE(Import(K_qitTaggedOnly, lev, 0));
  EXPECT_EQ(log, std::vector<std::string>({"0: ИСТОЧНИК \"src\" - начат импорт табличной структуры",
                                           "1: ИСТОЧНИК \"src\" - не формат Nelmo"}));
  EXPECT_EQ(g_dispLev.calls, 0);
  EXPECT_FALSE(K_QzImportRunning);
  // ... so the next edit marks the archive changed again
  EXPECT_FALSE(*K_GetArchiveData(arch).Changed);
  ASSERT_TRUE(K_CreateTIBLOObject(K_msdFolder, K_UserRootObj(), nullptr, nullptr, {}, {}, msg));
  EXPECT_TRUE(*K_GetArchiveData(arch).Changed);
  // an exception inside the import: false, its text, the switches back
  K_ClearArchiveChangedFlag(arch);
  g_dispLev.raise = true;
  EXPECT_FALSE(Import(0, lev, 0));
  EXPECT_EQ(log.back(), "2: ИСТОЧНИК \"src\" - '32.13.2020' is not a valid date");
  EXPECT_EQ(log.size(), 2u);  // no " - импорт завершен"
  EXPECT_FALSE(K_QzImportRunning);
  EXPECT_TRUE(*K_GetArchiveData(arch).Changed);
  // a failed import is no success either
  g_dispLev.raise = false;
  g_dispLev.result = false;
  EXPECT_FALSE(Import(0, lev, 0));
  EXPECT_EQ(log.size(), 1u);
  // the routine's body without parameter lines
  log.clear();
  EXPECT_FALSE(K_QzImportTab(0, nullptr, lev, 0, "src", nullptr, nullptr, sink));
  EXPECT_EQ(log, std::vector<std::string>({"2: Не заданы строки с параметрами загрузки"}));
}

TEST_F(QzDispatchTest, WhileImportingObjectsDoNotMarkTheArchive) {
  // the import marks the archive once, at its end; inside nothing does
  bool changedInside = true;
  static bool* seen;
  seen = &changedInside;
  K_SetQzLevelImportHooks(TK_QzLevelImportHooks{[](uint16_t, TN_UDBase* root, TN_UDBase*, const TK_CellTable&,
                                                   const p3::TMemIniFile&, std::string_view, p3::THashedStringList**,
                                                   const TK_MessageSink&) {
    std::string m;
    K_CreateTIBLOObject(K_msdFolder, root, nullptr, nullptr, {}, {}, m);
    *seen = *K_GetArchiveData(K_CurArchive).Changed;
    return true;
  }});
  p3::TStringList lev;
  lev.Add("x");
  EXPECT_TRUE(Import(0, lev, 1));
  EXPECT_FALSE(changedInside);
  EXPECT_TRUE(*K_GetArchiveData(arch).Changed);
}

TEST_F(QzDispatchTest, SourcesOfEveryKindGiveOneMatrix) {
  const std::string dir = Dir() + "/src";
  std::filesystem::create_directories(dir);
  const std::vector<std::vector<std::string>> table = {
      {"#LevelType", "#ID", "#Caption", "77", "78"}, {"L0", "root", "Россия", "", ""}, {"D", "pop", "Население", "1,5", "2"}};
  auto join = [&](const char* sep, const char* eol) {
    std::string s;
    for (const auto& row : table) {
      for (size_t j = 0; j < row.size(); ++j) s += (j ? sep : "") + p3::Utf8ToCp1251(row[j]);
      s += eol;
    }
    return s;
  };
  std::ofstream(dir + "/t.csv", std::ios::binary) << join(";", "\r\n");
  std::ofstream(dir + "/t.TXT", std::ios::binary) << join("\t", "\r\n");
  std::vector<std::vector<std::vector<std::string>>> got;
  auto run = [&](const p3::TStringList& lines, int32_t kind) {
    g_dispLev = DispLevCall();
    EXPECT_TRUE(Import(0, lines, kind));
    got.push_back(g_dispLev.cells);
  };
  p3::TStringList lines;
  int32_t kind = -1;
  K_QzReadImportFile(dir + "/t.csv", lines, kind);
  EXPECT_EQ(kind, 0);
  run(lines, kind);
  K_QzReadImportFile(dir + "/t.TXT", lines, kind);
  EXPECT_EQ(kind, 1);
  run(lines, kind);
  K_PutTextToClipboard(join("\t", "\r\n"), true);
  std::string name;
  K_QzReadImportClipboard(lines, kind, name);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(p3::Cp1251ToUtf8(name), "Буфер");
  run(lines, kind);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], table);
  EXPECT_EQ(got[1], table);
  EXPECT_EQ(got[2], table);
  // a sheet reads as the clipboard text of its cells, split at every line
  // break (a line feed inside a cell too), which the clipboard keeps
  const std::string xls = std::string(P3_FIXTURES) + "/pict/sheet.xls";
  K_QzReadImportFile(xls, lines, kind);
  EXPECT_EQ(kind, 2);
  run(lines, kind);
  K_PutTextToClipboard(p3::Utf8ToCp1251(N_ExcelSheetTextUtf8(xls, 1)), true);
  K_QzReadImportClipboard(lines, kind, name);
  run(lines, kind);
  ASSERT_EQ(got[3].size(), 6u);
  ASSERT_EQ(got[4].size(), 5u);
  EXPECT_EQ(got[3][0], got[4][0]);
  EXPECT_EQ(got[3][1], got[4][1]);
  EXPECT_EQ(got[3][3][0], "\"Две");
  K_PutTextToClipboard("", true);
}

TEST_F(QzDispatchTest, HostileSourcesFailQuicklyAndChangeNothing) {
  const std::string before = Dump();
  auto refused = [&](const char* what, const p3::TStringList& l, int32_t kind, const std::string& msg) {
    SCOPED_TRACE(what);
    g_dispLev = DispLevCall();
    p3test::ResourceBound rb;
    EXPECT_FALSE(Import(0, l, kind));
    // CPU seconds: the slowest case takes about 4.5 s in the instrumented
    // build on a quiet machine and 8 s on a machine loaded four times over;
    // work growing with the square of 50 MB would take hours, so ten times
    // the measured time still tells the two apart.
    EXPECT_LT(rb.Seconds(), 90.0);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().substr(0, msg.size()), msg);
    EXPECT_EQ(g_dispLev.calls, 0);
    EXPECT_EQ(Dump(), before);
  };
  // ragged rows padding far past the cells they hold
  {
    p3::TStringList l;
    l.Add(std::string(99999, ';'));
    for (int i = 0; i < 100000; ++i) l.Add("a");
    refused("ragged", l, 0,
            "2: ИСТОЧНИК \"src\" - ОШИБКА: таблица слишком велика (100001 x 100000) -> загрузка прервана");
  }
  // the same width counted in a first line whose separators stand at every
  // place of a word, among bytes of every value
  {
    std::string first;
    const std::string pieces[] = {";", "a;", "\xFF;", "bc;", "\t\x80;", ";;", "defgh;", "\x3A\x3C;x", "\xBB;"};
    int64_t seps = 0;
    for (size_t k = 0; seps < 99999; ++k) {
      const std::string& p = pieces[k % std::size(pieces)];
      const int64_t n = std::count(p.begin(), p.end(), ';');
      if (seps + n > 99999) continue;
      first += p;
      seps += n;
    }
    p3::TStringList l;
    l.Add(first);
    for (int i = 0; i < 100000; ++i) l.Add("a");
    refused("ragged, mixed bytes", l, 0,
            "2: ИСТОЧНИК \"src\" - ОШИБКА: таблица слишком велика (100001 x 100000) -> загрузка прервана");
  }
  // tagged texts: unclosed, deeply nested, one 50 MB line, random bytes
  {
    p3::TStringList l;
    l.Add("<WyTable (#T#) Name=T>");
    for (int i = 0; i < 100000; ++i) l.Add("<WyTabSection (#T#) Name=s>");
    refused("nested", l, 0, "2: ИСТОЧНИК \"src\" - отсутствует таблица для загрузки");
  }
  {
    p3::TStringList l;
    l.Add("<WyTable (#T#) Name=T>" + std::string(50u << 20, 'x'));
    refused("one long line", l, 1, "2: ИСТОЧНИК \"src\" - отсутствует таблица для загрузки");
  }
  {
    std::string bytes(50u << 20, '\0');
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      std::memcpy(&bytes[i], &x, 8);
    }
    p3::TStringList l;
    l.SetText("<WyTable (#T#) Name=T>\r\n" + bytes);
    refused("random", l, 2, "2: ИСТОЧНИК \"src\" - отсутствует таблица для загрузки");
  }
}
