// The level-marked table import: header checks and their exact texts, the
// code-space step, the level grammar, values, objects, parameters and
// attribute records, and the goldens of the four table forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <functional>
#include <sstream>

#include "atlas/data_objects.h"
#include "atlas/import_dispatch.h"
#include "atlas/special_values.h"
#include "hooks_scope.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "level_import_fixture.h"
#include "platform/hooks.h"
#include "platform/scope_exit.h"
#include "tree/compare.h"

namespace {

// Runs small marked-up tables through K_ImportLevelTable and checks three things: the answer, the
// messages in log, and the tree found under the user root. A false answer does not mean an
// unchanged tree: header and map errors leave it as it was, while later stops keep the objects
// already made. Tests that import repeatedly with K_litReimport pass one ID list from call to call
// and free it at the end. Larger results are compared with golden dumps, which ExpectGolden can
// rewrite. Column and row numbers in expected texts start at 1 and count the descriptor columns
// and the header row.
const std::string kHead = "#LevelType;#ID;#Caption;#LCaption;#Units;1;2;3;4;5";

// Tests replace lines by index, 1 for the "L0" line and 3 for "P1", so the order must stay. The
// "T" line and the second "D" line have no ID, which makes the import generate one, and "1,5" has
// a decimal comma.
std::vector<std::string> Small() {
  return {kHead,
          "L0;Pop;Население;Население России;;;;;;",
          "T;;Численность;;;;;;;",
          "D;P1;Всего;;чел.;10;20;30;40;50",
          "D;;Мужчины;;;1,5;2;3;4;5"};
}

// A file that cannot be opened reads as an empty string, so a missing golden shows up as a failed
// comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Goldens are rewritten when P3_UPDATE_GOLDEN is set.
void ExpectGolden(const std::string& name, const std::string& text) {
  const std::string path = std::string(P3_FIXTURES) + "/atlas/" + name;
  if (getenv("P3_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << text;
    // Nothing is compared in this mode; the written file has to be checked by a second run without
    // the variable.
    return;
  }
  EXPECT_EQ(text, ReadFile(path)) << name;
}

}  // namespace

// ---- header ----

TEST_F(LevImportTest, HeaderFailuresKeepTheArchiveAndGiveFalse) {
  struct Case {
    std::vector<std::string> lines;
    uint16_t flags;
    const char* text;  // the first message after the source line
    int level;
  };
  // The transposed cases hold the same cells, and their texts speak of rows where the others speak
  // of columns. The missing "#ID" is a question reported at level 0; with the answer yes the
  // import goes on, as the next test shows.
  const std::vector<Case> cases = {
      {{"#ID;#Caption;x;1;2", "L0;a;b;;1;2"}, K_litNoMap, "ОШИБКА: отсутствует столбец #LevelType -> загрузка прервана", 2},
      {{"#ID;#Caption;x;1;2", "L0;a;b;;1;2"}, K_litNoMap | K_litTransposed,
       "ОШИБКА: отсутствует строка #LevelType -> загрузка прервана", 2},
      {{"#LevelType;#ID;x;1;2", "L0;a;;1;2"}, K_litNoMap, "ОШИБКА: отсутствуют столбцы #Caption и #LCaption -> загрузка прервана", 2},
      {{"#LevelType;#ID;x;1;2", "L0;a;;1;2"}, K_litNoMap | K_litTransposed,
       "ОШИБКА: отсутствуют строки #Caption и #LCaption -> загрузка прервана", 2},
      {{"#LevelType;#Caption;1;2;3", "L0;a;1;2;3"}, K_litNoMap | K_litReimport,
       "Отсутствует столбец #ID для реструктуризации", 0},
  };
  for (const Case& c : cases) {
    log.clear();
    const std::string before = Dump();
    TN_ASArray m = Matrix(c.lines);
    // The cells and the flag have to be turned together, or the header would be looked for on the
    // wrong side.
    if (c.flags & K_litTransposed) m = Transpose(m);
    EXPECT_FALSE(Import(m, c.flags)) << c.text;
    // Exactly one message shows that the import stopped at this check and went no further.
    ASSERT_EQ(log.size(), 1u) << c.text;
    EXPECT_EQ(log[0].first, c.level);
    EXPECT_EQ(log[0].second, p3::Ru("ИСТОЧНИК \"t.csv\"\r\n") + p3::Ru(c.text));
    EXPECT_EQ(Dump(), before) << c.text;
  }
}

TEST_F(LevImportTest, IDQuestionYesGoesOn) {
  // Declared before the scope, so the object answering the questions outlives the hooks that lead
  // to it.
  p3::BatchMessageUi ui;
  p3test::HooksScope scope(p3::SetMessageHooks, ui.Hooks());
  ui.PushAnswer(p3::mrYes);
  EXPECT_TRUE(Import({"#LevelType;#Caption;1;2;3", "L0;a;;;"}, K_litNoMap | K_litReimport));
  // The queued answer was consumed, which proves that the question was really asked.
  EXPECT_EQ(ui.PendingAnswers(), 0u);
  EXPECT_GT(UserRoot()->DirLength(), 0);  // the lines were read
}

// A stop after the header fails the import; what it made stays.
TEST_F(LevImportTest, StepFailuresAfterTheHeaderAnswerFalse) {
  struct Case {
    std::vector<std::string> lines;
    const char* text;
  };
  // In the first case the cells count from "#LevelType" as 1, so the two codes 3 are in columns 5
  // and 7. A header cell starting with "*" is no code: "*a" in column 3 is missing from the list
  // that names "b" and "c". Of six unknown codes five are named and one is counted. In the last
  // case the "*" line is skipped, so the "L1" of row 3 meets no "L0" before it.
  const std::vector<Case> cases = {
      {{"#LevelType;#Caption;1;2;3;4;3;5", "L0;a;1;2;3;4;5;6"},
       "ОШИБКА: в столбцах 5 и 7 задан совпадающий код региона 3 -> загрузка прервана"},
      {{"#LevelType;#Caption;*a;;", "L0;a;1;2;3"}, "ОШИБКА: отсутствуют коды регионов в строкe 1  -> загрузка прервана"},
      // texts where codes were expected: none is a code of the space
      {{"#LevelType;#Caption;*a;b;c", "L0;a;1;2;3"},
       "ОШИБКА: ни одного кода регионов в строкe 1 нет в кодовом пространстве \"Регионы\": \"b\" (столбец 4), "
       "\"c\" (столбец 5) -> загрузка прервана"},
      {{"#LevelType;#Caption;10;11;12;13;14;15", "L0;a;1;2;3;4;5;6"},
       "ОШИБКА: ни одного кода регионов в строкe 1 нет в кодовом пространстве \"Регионы\": \"10\" (столбец 3), "
       "\"11\" (столбец 4), \"12\" (столбец 5), \"13\" (столбец 6), \"14\" (столбец 7) и еще 1 -> загрузка "
       "прервана"},
      {{"#LevelType;#Caption;1;2;3", "*;L0;a;1;2", "L1;a;1;2;3"},
       "ОШИБКА: нарушена разметка - отсутствует уровеь L0 в строкe 3 столбца #LevelType -> загрузка прервана"},
  };
  for (const Case& c : cases) {
    log.clear();
    EXPECT_FALSE(Import(c.lines)) << c.text;
    auto t = Texts(2);
    ASSERT_FALSE(t.empty()) << c.text;
    // Warnings of the same level may come before the error that stops the import, so the last text
    // is the one compared.
    EXPECT_EQ(t.back(), c.text);
  }
}

TEST_F(LevImportTest, TransposedWordsSwap) {
  // The same table as the first case above, turned: the numbers 5 and 7 stay and just the word for
  // column becomes the word for row.
  TN_ASArray m = Transpose(Matrix({"#LevelType;#Caption;1;2;3;4;3;5", "L0;a;1;2;3;4;5;6"}));
  EXPECT_FALSE(Import(m, K_litNoMap | K_litTransposed));
  EXPECT_EQ(Texts(2).back(), "ОШИБКА: в строках 5 и 7 задан совпадающий код региона 3 -> загрузка прервана");
}

// Codes the code space lacks: one warning names the first 20 with their
// columns and counts the rest; their columns take no element (-1) and the
// import goes on.
TEST_F(LevImportTest, UnknownCodesAreNamedOnce) {
  std::string head = "#LevelType;#ID;#Caption;1";
  std::string data = "D;V;v;1";
  // Extends the header and the data line in one step, so both keep the same number of cells. The
  // codes 9 to 33 make 25 unknown ones between the known codes 1 and 2.
  for (int code = 9; code < 34; ++code) head += ";" + std::to_string(code), data += ";2";
  ASSERT_TRUE(Import({head + ";2", "L0;A;a", "T;T;t", data + ";3"}));
  std::vector<std::string> warns;
  for (const std::string& t : Texts(2))
    if (t.find("кодов регионов нет") != std::string::npos) warns.push_back(t);
  std::string list;
  // Three descriptor columns and code 1 come first, so code 9 is in column 5, which is code - 4.
  // The list ends with code 28 in column 24 as the twentieth, and 29 to 33 are the "еще 5".
  for (int code = 9; code < 29; ++code)
    list += (code > 9 ? ", " : "") + std::to_string(code) + " (столбец " + std::to_string(code - 4) + ")";
  EXPECT_EQ(warns, std::vector<std::string>{"ПРЕДУПРЕЖДЕНИЕ: кодов регионов нет в кодовом пространстве "
                                            "\"Регионы\" (всего 25), их данные не публикуются: " +
                                            list + " и еще 5"});
  // the subspace made by column: elements 0, -1 x 25, 1
  TK_UDDCSSpace* css = nullptr;
  // The subspace is recognised by its size, one element for each region column: 1 + 25 + 1 = 27.
  // The full subspace has just 8.
  if (TN_UDBase* ss = cs->GetSSpacesDir())
    for (int i = 0; i < ss->DirLength() && !css; ++i)
      if (auto* s = K_AsDCSSpace(ss->DirChild(i)); s && s->Count() == 27) css = s;
  ASSERT_NE(css, nullptr);
  EXPECT_EQ(css->Entry(0), 0);
  EXPECT_EQ(css->Entry(1), -1);
  EXPECT_EQ(css->Entry(26), 1);
}

// ---- code-space step ----

TEST_F(LevImportTest, CodeSpaceStepCases) {
  // The texts are compared as a complete list at every level, so an additional message fails the
  // case as well as a missing one.
  struct Case {
    const char* dcspace;  // "#DCSpace" of "Common"; null: none
    std::vector<std::string> head;
    uint16_t flags;
    std::vector<std::string> texts;  // level 2 and the level-0 choice
    bool imported = true;
  };
  // The tables consist of a header alone, which still counts as imported. Without a usable name
  // the import falls back to "Regions" and warns. Nine codes exceed the eight elements, and code 9
  // sits in column 2 + 9 = 11. The last case leaves out K_litNoMap, so a map description is
  // required, and its name is empty here.
  const std::vector<Case> cases = {
      {"Регионы", {"#LevelType;#Caption;1;2;3"}, K_litNoMap, {"Выбрано кодовое пространство \"Регионы\""}},
      {nullptr,
       {"#LevelType;#Caption;1;2;3"},
       K_litNoMap,
       {"ПРЕДУПРЕЖДЕНИЕ: не указано кодовое пространство", "ПРЕДУПРЕЖДЕНИЕ: выбрано кодовое пространство \"Регионы\"",
        "Выбрано кодовое пространство \"Регионы\""}},
      {"Nope",
       {"#LevelType;#Caption;1;2;3"},
       K_litNoMap,
       {"ПРЕДУПРЕЖДЕНИЕ: не найдено кодовое пространство \"Nope\"",
        "ПРЕДУПРЕЖДЕНИЕ: выбрано кодовое пространство \"Регионы\"", "Выбрано кодовое пространство \"Регионы\""}},
      {"Регионы",
       {"#LevelType;#Caption;1;2;3;4;5;6;7;8;9"},
       K_litNoMap,
       {"Выбрано кодовое пространство \"Регионы\"",
        "ПРЕДУПРЕЖДЕНИЕ: количество регионов превышает количество элементов кодового пространства",
        "ПРЕДУПРЕЖДЕНИЕ: кодов регионов нет в кодовом пространстве \"Регионы\" (всего 1), их данные не "
        "публикуются: 9 (столбец 11)"}},
      {"Регионы",
       {"#LevelType;#Caption;1;2;3"},
       0,
       {"Выбрано кодовое пространство \"Регионы\"",
        "ОШИБКА: отсутствует описатель карты - \"\" -> загрузка прервана"},
       false},
  };
  for (const Case& c : cases) {
    log.clear();
    // The settings outlive a case, so the key is written each time; null is written as an empty
    // name.
    ini.WriteString("Common", "#DCSpace", c.dcspace ? p3::Ru(c.dcspace) : "");
    EXPECT_EQ(Import(c.head, c.flags), c.imported);
    EXPECT_EQ(Texts(), c.texts);
  }
}

TEST_F(LevImportTest, MapStepCases) {
  ini.WriteString("Common", "#MapDescription", p3::Ru("Карта"));
  ini.WriteString("Common", "#DataMapProj", "ToMap");
  // Regions 7 and 8 are in the code space but not in the projection to the map.
  const std::vector<std::string> t = {"#LevelType;#ID;#Caption;1;2;3;7;8", "L0;A;a;;;;;", "T;T;t;;;;;",
                                      "D;V;v;1;2;3;4;5"};
  // the whole step: cartogram window named by the vector, not-on-map subspace
  ASSERT_TRUE(Import(t, 0));
  // The complete log: regions that are missing on the map raise no warning.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Выбрано кодовое пространство \"Регионы\"",
                                               "Выбран описатель картограммы - \"Карта\""}));
  // The window's name is the vector's ID "V" followed by "WC".
  EXPECT_TRUE(Path("~FA/~FT/~GCGT/VWC"));
  TN_UDBase* nme = cs->GetSSpacesDir()->DirChildByObjName("~CSTNME");
  ASSERT_TRUE(nme);
  EXPECT_EQ(dynamic_cast<TK_UDDCSSpace*>(nme)->Count(), 2);  // regions 7 and 8
  // The table window has to refer to the very subspace found above, not to an equal one.
  EXPECT_EQ(K_QzRecField(Path("~FA/~FT/~WWTT"), 44, TK_QzFieldKind::UDRef) ? K_GetUDRefAt(K_QzRecField(Path("~FA/~FT/~WWTT"), 44, TK_QzFieldKind::UDRef)) : nullptr, nme);
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* error;
  };
  // The spoiled settings are not repaired between cases, so the order matters. It runs backwards
  // through the import's checks: each new fault is met before the earlier ones. In the second case
  // the projection is still missing, yet the attribute vector is what gets reported.
  const std::vector<Case> cases = {
      {"no projection", [&] { ini.WriteString("Common", "#DataMapProj", "Nope"); },
       "ОШИБКА: не удается построить проекцию данных на карту -> загрузка прервана"},
      {"no attribute vector", [&] { SetRef(ld0, 24, nullptr); },
       "ОШИБКА: у карты отсутствует вектор атрибутов -> загрузка прервана"},
      {"no map", [&] { SetRef(md, 4, nullptr); }, "ОШИБКА: отсутствует карта у описателя \"Карта\" -> загрузка прервана"},
      {"no description", [&] { ini.WriteString("Common", "#MapDescription", "Nope"); },
       "ОШИБКА: отсутствует описатель карты - \"Nope\" -> загрузка прервана"},
  };
  for (const Case& c : cases) {
    c.spoil();
    log.clear();
    // Taken after the spoiling and right before the import, so the comparison below shows that the
    // failed map step made nothing.
    const std::string before = Dump();
    ASSERT_FALSE(Import(t, 0));
    EXPECT_EQ(Texts(2).back(), c.error) << c.what;
    EXPECT_EQ(Dump(), before) << c.what;
  }
}

TEST_F(LevImportTest, GeneratedDataIDsNameCartogramWindowsAndFixedRegion) {
  ini.WriteString("Common", "#MapDescription", p3::Ru("Карта"));
  ini.WriteString("Common", "#DataMapProj", "ToMap");
  // Code "3" is element 2 of "Regions"; the diagram window's subspace is expected to hold just
  // that entry.
  ini.WriteString("Common", "#DFixDataCode", "3");
  ASSERT_TRUE(Import({"#LevelType;#ID;#Caption;1;2;3", "L0;A;a;;;", "T;Pop;t;;;", "D;X;x;1;2;3", "D;Y;y;1;2;3",
                      "D;;z;1;2;3"},
                     0));
  // The third data line has no ID and gets the table's ID with its place counted from 0, lines
  // with an ID included: "Pop_(2)". The cartogram window adds "WC" to that name.
  EXPECT_TRUE(Path("~FA/~FPop/~WTPop/Vectors/Pop_(2)"));
  EXPECT_TRUE(Path("~FA/~FPop/~GCGPop/Pop_(2)WC"));
  TN_UDBase* diag = Path("~FA/~FPop/~WLDPop");
  ASSERT_TRUE(diag);
  auto* fr = K_AsDCSSpace(K_GetUDRefAt(K_QzRecField(diag, 48, TK_QzFieldKind::UDRef)));
  ASSERT_TRUE(fr);
  EXPECT_EQ(fr->Count(), 1);
  EXPECT_EQ(fr->Entry(0), 2);
  // without a map nothing of the map is needed or made
  log.clear();
  // The wrong map name would stop an import with a map. With K_litNoMap it is not even reported.
  ini.WriteString("Common", "#MapDescription", "Nope");
  ASSERT_TRUE(Import({"#LevelType;#ID;#Caption;1;2;3", "L0;B;a;;;", "T;Pop;t;;;", "D;X;x;1;2;3"}, K_litNoMap));
  EXPECT_TRUE(Texts(2).empty());
  EXPECT_TRUE(Path("~FB/~FPop/~WTPop/Vectors/X"));
  EXPECT_FALSE(Path("~FB/~FPop/~GCGPop"));
}

// Runs the same table three times over one ID list; the flags of the third run alone include
// K_litRefill.
TEST_F(LevImportTest, RefillUpdatesFoundObjects) {
  p3::THashedStringList* ids = nullptr;
  ASSERT_TRUE(Import(Matrix(Small()), K_litNoMap | K_litReimport, &ids));
  std::vector<std::string> l = Small();
  // Just the unit of "P1" differs, so field 16 of its vector tells whether a found object was
  // written again.
  l[3] = "D;P1;Всего;;тонн;10;20;30;40;50";
  ASSERT_TRUE(Import(Matrix(l), K_litNoMap | K_litReimport, &ids));
  TN_UDBase* v = Path("~FPop/~FPop_(0)/~WTPop_(0)/Vectors/P1");
  ASSERT_TRUE(v);
  EXPECT_EQ(p3::Cp1251ToUtf8(K_QzGetStrField(v, 16)), "чел.");  // found objects stay as they were
  ASSERT_TRUE(Import(Matrix(l), K_litNoMap | K_litReimport | K_litRefill, &ids));
  // Read through the pointer taken before the refill: the vector is filled in place and not
  // replaced by a new object.
  EXPECT_EQ(p3::Cp1251ToUtf8(K_QzGetStrField(v, 16)), "тонн");
  // The first import makes the list and the later ones share it, so the test frees it after the
  // last one.
  K_FreeLevImportIDList(ids);
}

TEST_F(LevImportTest, RefillRemakesCartogramWindowsItCleared) {
  ini.WriteString("Common", "#MapDescription", p3::Ru("Карта"));
  ini.WriteString("Common", "#DataMapProj", "ToMap");
  // The flags below leave out K_litNoMap, since cartogram windows are made just with a map.
  const TN_ASArray m = Matrix({"#LevelType;#ID;#Caption;1;2;3", "L0;A;a;;;", "T;T;t;;;", "D;V;v;1;2;3"});
  p3::THashedStringList* ids = nullptr;
  ASSERT_TRUE(Import(m, K_litReimport, &ids));
  ASSERT_TRUE(Path("~FA/~FT/~GCGT/VWC"));
  ASSERT_TRUE(Import(m, K_litReimport | K_litRefill, &ids));
  TN_UDBase* group = Path("~FA/~FT/~GCGT");
  ASSERT_TRUE(group);
  // One child after the refill: the window is neither lost with the clearing nor added a second
  // time.
  EXPECT_EQ(group->DirLength(), 1);
  EXPECT_TRUE(Path("~FA/~FT/~GCGT/VWC"));
  K_FreeLevImportIDList(ids);
}

TEST_F(LevImportTest, CartogramGroupTakesItsFirstWindowIdentifier) {
  ini.WriteString("Common", "#MapDescription", p3::Ru("Карта"));
  ini.WriteString("Common", "#DataMapProj", "ToMap");
  ini.WriteString("Common", "#MapGroupWinID", "Maps");
  const TN_ASArray m = Matrix({"#LevelType;#ID;#Caption;#MapWinID;1;2;3", "L0;A;a;;;;", "T;T;t;;;;",
                               "D;V;v;Left;1;2;3", "D;W;w;Right;1;2;3"});
  p3::THashedStringList* ids = nullptr;
  // Both passes use the same ID list, so the second one meets the group that the first one made.
  // The int cast gives the two list entries one type.
  for (int flags : {int(K_litReimport), K_litReimport | K_litRefill}) {  // made, then cleared and refilled
    SCOPED_TRACE(flags);
    ASSERT_TRUE(Import(m, flags, &ids));
    TN_UDBase* group = Path("~FA/~FT/~GCGT");
    ASSERT_TRUE(group);
    ASSERT_EQ(group->DirLength(), 2);
    EXPECT_EQ(K_QzGetStrField(group->DirChild(0), 16), "Left");
    EXPECT_EQ(K_QzGetStrField(group, 16), "Maps");
    // Field 16 is the group's own identifier from "#MapGroupWinID", field 28 that of its first
    // window. "Left" must stand there although "Right" was added later.
    EXPECT_EQ(K_QzGetStrField(group, 28), "Left");
  }
  K_FreeLevImportIDList(ids);
}

TEST_F(LevImportTest, NoCodeSpaceAtAllStops) {
  TN_UDBase* root = K_CurDCSpacesRoot;
  ASSERT_TRUE(root);
  // This also removes the space that cs pointed to, hence the null. Dump and SubspacesText read cs
  // and must not be called in this test any more.
  root->ClearChilds();
  cs = nullptr;
  ini.WriteString("Common", "#DCSpace", "");
  EXPECT_FALSE(Import({"#LevelType;#Caption;1;2;3", "L0;a;;;"}));
  EXPECT_EQ(Texts().back(), "ОШИБКА: не найдено кодовое пространство -> загрузка прервана");
  // The import stopped before it made a folder for the "L0" line.
  EXPECT_EQ(UserRoot()->DirLength(), 0);
}

TEST_F(LevImportTest, SubspacesAreReusedNamedOrNew) {
  // unknown codes get element -1; an equal subspace is reused
  const std::string h = "#LevelType;#ID;#Caption;3;1;77;2";
  ASSERT_TRUE(Import({h, "L0;A;a;;;;", "T;T;t;;;;", "D;d;d;1;2;3;4"}));
  TN_UDBase* ss = cs->GetSSpacesDir();
  const int n1 = ss->DirLength();
  auto* v = dynamic_cast<TK_UDVector*>(Path("~FA/~FT/~WTT/Vectors/d"));
  ASSERT_TRUE(v);
  TK_UDDCSSpace* css = v->GetDCSSpace();
  ASSERT_TRUE(css);
  EXPECT_EQ(css->Count(), 4);
  // A code's element is its number less one, in column order: 3, 1, 77 and 2 give 2, 0, -1 and 1.
  EXPECT_EQ(css->Entry(0), 2);
  EXPECT_EQ(css->Entry(1), 0);
  EXPECT_EQ(css->Entry(2), -1);
  EXPECT_EQ(css->Entry(3), 1);
  EXPECT_EQ(css->ObjName.str(), "~CST");
  // The values stay in column order, the one under the unknown code 77 included; the subspace is
  // what ties them to territories.
  EXPECT_EQ(Values(v), (std::vector<double>{1, 2, 3, 4}));
  // The same header under another root level must find the subspace just made, so the count stays
  // n1. K_litNewSubspace in the import after it forces a new one, n1 + 1.
  ASSERT_TRUE(Import({h, "L0;B;b;;;;", "T;T;t;;;;", "D;e;e;1;2;3;4"}));
  EXPECT_EQ(ss->DirLength(), n1);
  ASSERT_TRUE(Import({h, "L0;C;c;;;;", "T;T;t;;;;", "D;f;f;1;2;3;4"}, K_litNoMap | K_litNewSubspace));
  EXPECT_EQ(ss->DirLength(), n1 + 1);
  // a named subspace from the header's "#Set=" cell
  ASSERT_TRUE(Import({"#LevelType;#ID;#Caption;#Set=#DCSSpace=Mine;3;1", "L0;D;d;;;", "T;T;t;;;", "D;g;g;;1;2"}));
  TN_UDBase* mine = ss->DirChildByObjName("Mine");
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->ObjAliase.str(), "Mine");
  auto* g = dynamic_cast<TK_UDVector*>(Path("~FD/~FT/~WTT/Vectors/g"));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->GetDCSSpace(), mine);
}

// ---- levels ----

TEST_F(LevImportTest, LevelGrammar) {
  struct Case {
    std::vector<std::string> types;  // level types of lines 1..n
    const char* error;               // last level-2 message; "" none
  };
  const std::string h = "нарушена разметка - номер уровня ";
  // A plain number may be at most one above the current level, so "L3" after "L1" is refused. "L+"
  // goes one level deeper whatever number follows, so "L+5" after "L0" is level 1. "L-n" subtracts
  // n, and an unreadable n counts as 1: "L-x" gives -1 after "L0" and 0 after "L1". A second "G"
  // may follow a "G", but "G+" may not. "D" directly after "L1" is accepted, but not with a "*"
  // line between them. The rows in the texts are the index in the list plus 2.
  const std::vector<Case> cases = {
      {{"L0", "L+5", "L+", "L-2"}, ""},
      {{"L0", "L1", "L2", "T"}, ""},
      {{"L0", "L1", "L3"},
       "ОШИБКА: нарушена разметка - номер уровня 3 в строкe 4 столбца #LevelType, необходим номер уровня больше 0 и "
       "не больше 2 -> загрузка прервана"},
      {{"L0", "L-x"},
       "ОШИБКА: нарушена разметка - номер уровня -1 в строкe 3 столбца #LevelType, необходим номер уровня больше 0 и "
       "не больше 1 -> загрузка прервана"},
      {{"L0", "L1", "L-x"}, ""},
      {{"L0", "L-2"},
       "ОШИБКА: нарушена разметка - номер уровня -2 в строкe 3 столбца #LevelType, необходим номер уровня больше 0 и "
       "не больше 1 -> загрузка прервана"},
      {{"L0", "G", "G"}, ""},
      {{"L0", "G", "G+"},
       "ОШИБКА: нарушена разметка - объявление группы внутри группы в строкe 4 столбца #LevelType -> загрузка прервана"},
      {{"L0", "X"}, "ОШИБКА: нарушена разметка - в  строкe 3 столбца #LevelType \"X\" -> загрузка прервана"},
      {{"L0", "G", "D"}, "ОШИБКА: нарушена разметка: \"G\" в строкe 4 столбца #LevelType -> загрузка прервана"},
      {{"L0", "L1", "*", "D"}, "ОШИБКА: нарушена разметка: \"L\" в строкe 5 столбца #LevelType -> загрузка прервана"},
      {{"L0", "L1", "D"}, ""},
      {{"L0", "L256"},
       "ОШИБКА: нарушена разметка - номер уровня 256 в строкe 3 столбца #LevelType, необходим номер уровня больше 0 "
       "и не больше 1 -> загрузка прервана"},
  };
  int k = 0;
  // The cases share one archive, so the IDs carry the case number: "q3_1" is the second line of
  // the fourth case.
  for (const Case& c : cases) {
    log.clear();
    std::vector<std::string> lines = {"#LevelType;#Caption;#ID;1;2;3"};
    for (size_t i = 0; i < c.types.size(); ++i)
      lines.push_back(c.types[i] + ";c" + std::to_string(i) + ";q" + std::to_string(k) + "_" + std::to_string(i) +
                      ";1;2;3");
    ++k;
    // An empty error text means that the import has to succeed.
    EXPECT_EQ(Import(lines), !*c.error) << c.types.back();  // a mark-up error fails the import
    auto t = Texts(2);
    if (*c.error)
      EXPECT_EQ(t.empty() ? "" : t.back(), c.error) << c.types.back();
    else
      EXPECT_TRUE(t.empty()) << c.types.back() << ": " << t.back();
  }
}

TEST_F(LevImportTest, LevelsNestFolders) {
  // The levels are 0 for a, 1 for b, 2 for c, then 2 - 2 = 0 for d and 1 for e. That puts C inside
  // B inside A, while D starts a new branch with E and the table T1.
  ASSERT_TRUE(Import({"#LevelType;#Caption;#ID;1;2;3", "L0;a;A;;;", "L+5;b;B;;;", "L2;c;C;;;", "L-2;d;D;;;",
                      "L1;e;E;;;", "T;t;T1;;;", "D;v;V;1;2;3"}));
  EXPECT_TRUE(Path("~FA/~FB/~FC"));
  EXPECT_TRUE(Path("~FD/~FE/~FT1/~WTT1/Vectors/V"));
}

TEST_F(LevImportTest, L1BeforeDataIsATable) {
  // With no "T" line, the "L1" line directly before the data takes the part of the table, so
  // "~WTB" is made in its folder.
  ASSERT_TRUE(Import({"#LevelType;#Caption;#ID;1;2;3", "L0;a;A;;;", "L1;b;B;;;", "D;v;V;1;2;3"}));
  EXPECT_TRUE(Path("~FA/~FB/~WTB/Vectors/V"));
  EXPECT_FALSE(Path("B"));
}

TEST_F(LevImportTest, HostileNestingStopsAt255) {
  std::vector<std::string> lines = {"#LevelType;#Caption;1;2;3"};
  // Line i stands in row i + 2 and asks for level i. Level 255 in row 257 is still accepted, and
  // 256 in row 258 is refused, long before the 300 lines are read.
  for (int i = 0; i < 300; ++i) lines.push_back((i ? "L+" : "L0") + std::string(";c;;;"));
  EXPECT_FALSE(Import(lines));
  EXPECT_EQ(Texts(2).back(),
            "ОШИБКА: нарушена разметка - номер уровня 256 в строкe 258 столбца #LevelType, необходим номер уровня "
            "больше 0 и не больше 255 -> загрузка прервана");
}

// ---- values ----

TEST_F(LevImportTest, ValuesAndSpecialValues) {
  // The tests compare this value with EXPECT_EQ, which works because it equals itself, as a NaN
  // would not.
  const double nd = K_NoDataValue();
  TK_RArray* sv = dynamic_cast<TK_UDRArray*>(K_DefSpecValsSet)->R.get();
  TK_SpecValsAssistant a(sv);
  const double sv0 = K_SpecValValue(a.GetSpecVal(0)), sv1 = K_SpecValValue(a.GetSpecVal(1));
  struct Case {
    const char* cell;
    double value;
  };
  // A name from "#SpecValInfo" gives the special value of its index: "x" is 0 and "nd" is 1. An
  // index outside the set gives "no data", and so do a number with a blank inside and one too
  // large for a double. Both a decimal comma and a decimal point are read.
  const std::vector<Case> cases = {
      {"1,5", 1.5}, {"-2,5e3", -2500}, {"1.25", 1.25}, {"1 234", nd}, {"1e999", nd},
      {"x", sv0},   {"nd", sv1},       {"big", nd},    {"neg", nd},    {"far", nd},
  };
  std::vector<std::string> lines = {"#LevelType;#Caption;#ID;1;2", "L0;a;A;;", "T;t;T;;"};
  for (size_t i = 0; i < cases.size(); ++i) lines.push_back("D;v;V" + std::to_string(i) + ";" + cases[i].cell + ";7");
  ASSERT_TRUE(Import(lines, K_litNoMap | K_litNoUndefAsk));
  for (size_t i = 0; i < cases.size(); ++i) {
    auto v = Values(Path("~FA/~FT/~WTT/Vectors/V" + std::to_string(i)));
    ASSERT_EQ(v.size(), 2u) << cases[i].cell;
    EXPECT_EQ(v[0], cases[i].value) << cases[i].cell;
    // The good cell in the second column shows that a bad one neither shifts nor spoils its
    // neighbour.
    EXPECT_EQ(v[1], 7);
  }
}

TEST_F(LevImportTest, ElementsWithoutAColumnHoldNoData) {
  const double nd = K_NoDataValue();
  // A named subspace of five codes, then tables naming two of them: a
  // vector holds all five, the three without a column "no data".
  ASSERT_TRUE(Import({"#LevelType;#ID;#Caption;#Set=#DCSSpace=Wide;1;2;3;4;5", "L0;A;a;;;;;;", "T;T;t;;;;;;",
                      "D;w;w;;1;2;3;4;5"}));
  // The header order is 3 and then 1, so the first value of a line goes to element 2 and the
  // second to element 0. For "n" the cells 7 and 8 give 8, nd, 7, nd, nd.
  ASSERT_TRUE(Import({"#LevelType;#ID;#Caption;#Set=#DCSSpace=Wide;3;1", "L0;B;b;;;", "T;T;t;;;", "D;n;n;;7;8",
                      "D;o;o;;9;10"}));
  EXPECT_EQ(Values(Path("~FB/~FT/~WTT/Vectors/n")), (std::vector<double>{8, nd, 7, nd, nd}));
  EXPECT_EQ(Values(Path("~FB/~FT/~WTT/Vectors/o")), (std::vector<double>{10, nd, 9, nd, nd}));
  // A line stopped after its vector was made (a bad date, before any value
  // is read; the dispatcher turns the error into a failed import) leaves
  // that vector holding "no data" in every element.
  EXPECT_THROW(Import({"#LevelType;#ID;#Caption;#TimePeriodStart;#Set=#DCSSpace=Wide;3;1", "L0;C;c;;;;",
                       "T;T;t;;;;", "D;m;m;no date;;7;8"}),
               p3::EConvertError);
  // Five elements although the table has two region columns: the size comes from the named
  // subspace "Wide".
  EXPECT_EQ(Values(Path("~FC/~FT/~WTT/Vectors/m")), std::vector<double>(5, nd));
}

TEST_F(LevImportTest, UndefinedValuesWarnAskAndStop) {
  // one and several undefined columns: warnings at level 0, batch answer "Yes to all"
  ASSERT_FALSE(Import({"#LevelType;#Caption;#ID;1;2;3", "L0;a;A;;;", "T;t;T;;;", "D;v;V1;?;2;3", "D;w;V2;?;?;3",
                       "D;u;V3;?;?;?", "D;z;V4;1;2;3"}));
  auto t = Texts();
  ASSERT_GE(t.size(), 3u);
  // The last three messages belong to rows 4, 5 and 6. One bad column and several are worded
  // differently. A row without a single defined value counts as missing data and stops the import,
  // so "V4" in row 7 is never reached.
  EXPECT_EQ(t[t.size() - 3],
            "ПРЕДУПРЕЖДЕНИЕ: возможна ошибка в строкe 4 (#Caption=\"v\") -> неопределенное значение в столбцe 4");
  EXPECT_EQ(t[t.size() - 2],
            "ПРЕДУПРЕЖДЕНИЕ: возможна ошибка в строкe 5 (#Caption=\"w\") -> неопределенное значение в столбцах 4,5");
  EXPECT_EQ(t.back(),
            "ОШИБКА: нарушена разметка - в  строкe 6 отсутствуют данные, возможно здесь необходим структурный уровень "
            "L1 в столбцe #LevelType -> загрузка прервана");
  EXPECT_TRUE(Path("~FA/~FT/~WTT/Vectors/V2"));
  EXPECT_TRUE(Path("~FA/~FT/~WTT/Vectors/V3"));  // made before its values were read
  EXPECT_FALSE(Path("~FA/~FT/~WTT/Vectors/V4"));
}

TEST_F(LevImportTest, UndefinedValueAbortStopsAndNoMessageFlagSilences) {
  {
    // The inner block ends the hooks before the second import, which has to get by without any
    // queued answer.
    p3::BatchMessageUi ui;
    p3test::HooksScope scope(p3::SetMessageHooks, ui.Hooks());
    ui.PushAnswer(p3::mrAbort);
    ASSERT_FALSE(Import({"#LevelType;#Caption;#ID;1;2", "L0;a;A;;", "T;t;T;;", "D;v;V1;?;2", "D;v;V2;1;2"}));
    // The vector is made before its values are read, so the aborted line leaves "V1" behind, and
    // the line after it is not read.
    EXPECT_TRUE(Path("~FA/~FT/~WTT/Vectors/V1"));
    EXPECT_FALSE(Path("~FA/~FT/~WTT/Vectors/V2"));
  }
  log.clear();
  // Two separate flags: K_litNoUndefAsk drops the question and K_litNoUndefMsg the warning. With
  // both, the "?" passes silently.
  ASSERT_TRUE(Import({"#LevelType;#Caption;#ID;1;2", "L0;a;B;;", "T;t;T;;", "D;v;W1;?;2"},
                     K_litNoMap | K_litNoUndefAsk | K_litNoUndefMsg));
  for (auto& s : Texts()) EXPECT_EQ(s.find("ПРЕДУПРЕЖДЕНИЕ"), std::string::npos) << s;
}

// ---- objects ----

TEST_F(LevImportTest, GeneratedIDsAndObjects) {
  ASSERT_TRUE(Import(Small()));
  // The table has no ID and takes that of the level above with its place, "Pop_(0)". Its second
  // data line becomes "Pop_(0)_(1)", counted from 0 with "P1" as the first. The prefixes tell
  // apart the objects made from one line.
  EXPECT_TRUE(Path("~FPop/~FPop_(0)/~WTPop_(0)/Vectors/P1"));
  EXPECT_TRUE(Path("~FPop/~FPop_(0)/~WTPop_(0)/Vectors/Pop_(0)_(1)"));
  EXPECT_TRUE(Path("Pop"));  // web folder
  EXPECT_TRUE(Path("~FPop/~FPop_(0)/~WLDPop_(0)"));
  EXPECT_TRUE(Path("~FPop/~FPop_(0)/~WWTPop_(0)"));
  EXPECT_TRUE(Path("~FPop/~FPop_(0)/~WGPop_(0)"));
  auto v = Values(Path("~FPop/~FPop_(0)/~WTPop_(0)/Vectors/Pop_(0)_(1)"));
  EXPECT_EQ(v, (std::vector<double>{1.5, 2, 3, 4, 5}));
}

TEST_F(LevImportTest, DataFolderIDsNumberSiblings) {
  // The numbering starts again inside each parent. The second unnamed "L1" is "Pop_(1)", the table
  // in it "Pop_(1)_(0)", and the table's third data line "Pop_(1)_(0)_(2)".
  ASSERT_TRUE(Import({kHead, "L0;Pop;a;;;;;;;", "L1;;b;;;;;;;", "L1;;c;;;;;;;", "T;;t;;;;;;;", "D;;v;;;1;2;3;4;5",
                      "D;;w;;;1;2;3;4;5", "D;;x;;;1;2;3;4;5"}));
  EXPECT_TRUE(Path("~FPop/~FPop_(0)"));
  EXPECT_TRUE(Path("~FPop/~FPop_(1)"));
  EXPECT_TRUE(Path("~FPop/~FPop_(1)/~FPop_(1)_(0)/~WTPop_(1)_(0)/Vectors/Pop_(1)_(0)_(2)"));
}

TEST_F(LevImportTest, AliasesWithIDs) {
  ASSERT_TRUE(Import(Small(), K_litNoMap | K_litIDAliases));
  TN_UDBase* f = Path("~FPop");
  ASSERT_TRUE(f);
  // With K_litIDAliases the ID comes before the caption, and the web folder puts its own prefix in
  // front of both.
  EXPECT_EQ(p3::Cp1251ToUtf8(f->ObjAliase.str()), "Pop Население");
  EXPECT_EQ(p3::Cp1251ToUtf8(Path("Pop")->ObjAliase.str()), "WEB папка:Pop Население");
  log.clear();
  ASSERT_TRUE(Import({kHead, "L0;Q;Население;;;;;;;"}));
  // Without the flag the ID is left out but the blank stays, so the alias begins with a space.
  EXPECT_EQ(p3::Cp1251ToUtf8(Path("~FQ")->ObjAliase.str()), " Население");
}

TEST_F(LevImportTest, ReimportWithOneListMakesEachObjectOnce) {
  // Null at first: the import creates the list and hands it back, and the second call finds its
  // objects through it.
  p3::THashedStringList* ids = nullptr;
  ASSERT_TRUE(Import(Matrix(Small()), K_litNoMap | K_litReimport, &ids));
  ASSERT_TRUE(ids);
  const std::string first = Dump();
  const int n = ids->Count();
  EXPECT_GT(n, 5);
  ASSERT_TRUE(Import(Matrix(Small()), K_litNoMap | K_litReimport, &ids));
  // An equal dump together with an equal count shows that the second pass made no object and
  // entered no new ID.
  EXPECT_EQ(Dump(), first);
  EXPECT_EQ(ids->Count(), n);
  K_FreeLevImportIDList(ids);
}

TEST_F(LevImportTest, ReimportOfARepeatedIDMakesNoFolderHoldItself) {
  // the second "G" line finds the folder of the first one, which encloses it;
  // the fixture's leak check sees a folder that holds itself
  // (the second "G" is a group inside the open group: the import stops there)
  ASSERT_FALSE(Import({"#LevelType;#ID;#Caption;1;2;3", "L0;A;a;;;", "G;G;g;;;", "T;T;t;;;", "D;V;v;1;2;3", "G;G;g;;;"},
                      K_litNoMap | K_litReimport));
  EXPECT_EQ(Texts(2).back(), "ОШИБКА: нарушена разметка - объявление группы внутри группы в строкe 6 столбца "
                             "#LevelType -> загрузка прервана");
  TN_UDBase* g = Path("~FG");  // a bare G after L0 stays on level 0
  ASSERT_TRUE(g);
  // A negative index means that the folder is not among its own children.
  EXPECT_LT(g->IndexOfChild(g), 0);
}

TEST_F(LevImportTest, DropEmptyFoldersAndCollectIDs) {
  // The last "L0" has nothing below it, yet its ID is still expected among the collected ones.
  ASSERT_TRUE(Import({kHead, "L0;A;a;;;;;;;", "T;T;t;;;;;;;", "D;V;v;;;1;2;3;4;5", "L0;B;b;;;;;;;"},
                     K_litNoMap | K_litDropEmpty | K_litCollectIDs));
  EXPECT_FALSE(Path("A"));  // no web folder
  // The data objects stay complete with K_litDropEmpty; what is left out are the web folder and
  // the diagram window, which this table does not need.
  EXPECT_TRUE(Path("~FA/~FT/~WTT"));
  EXPECT_FALSE(Path("~FA/~FT/~WLDT"));
  // The IDs come in line order, one to a row. For a transposed table they are separated by tabs,
  // so they run along a row as they do in that form.
  EXPECT_EQ(p3::GetClipboard().GetText8(), "A\r\nT\r\nV\r\nB");
  log.clear();
  TN_ASArray m = Transpose(Matrix({kHead, "L0;C;a;;;;;;;", "T;U;t;;;;;;;", "D;W;v;;;1;2;3;4;5"}));
  ASSERT_TRUE(Import(m, K_litNoMap | K_litCollectIDs | K_litTransposed));
  EXPECT_EQ(p3::GetClipboard().GetText8(), "C\tU\tW");
}

TEST_F(LevImportTest, CaptionsOnlyPassCreatesNothing) {
  ASSERT_TRUE(Import(Small()));
  const std::string before = Dump();
  std::vector<std::string> l = Small();
  // The caption differs from the imported one. Without an ID list passed along, the dump must
  // still come out unchanged.
  l[1] = "L0;Pop;Новое;;;;;;;";
  ASSERT_TRUE(Import(Matrix(l), K_litNoMap | K_litCaptionsOnly));
  EXPECT_EQ(Dump(), before);
}

TEST_F(LevImportTest, CaptionsOnlyPassOnAnEmptyArchiveMakesWebFoldersOnly) {
  // unnamed levels take the enclosing web folder's ID; nothing holds itself
  // (the leak check of the fixture sees a cycle)
  ASSERT_TRUE(Import({kHead, "L0;A;a;;;;;;;", "L1;;b;;;;;;;", "L1;;c;;;;;;;", "T;T;t;;;;;;;", "D;V;v;;;1;2;3;4;5"},
                     K_litNoMap | K_litCaptionsOnly));
  // The unnamed "L1" takes its name from "A" and its place 0, as the data folders do in a full
  // import.
  EXPECT_TRUE(Path("A/A_(0)"));
  EXPECT_FALSE(Path("~FA"));
}

// ---- parameters ----

TEST_F(LevImportTest, ParametersInheritAndMacrosWalkLevels) {
  // The fallback for lines with no unit of their own or above them. Here "L1" gives "км", so "V"
  // takes that and "W" its own "кг".
  ini.WriteString("Common", "#Units", "шт.");
  // Each "P." goes one level up. The text is named "Full" in the "#SCaption" cell of "L1" and is
  // filled in at the data lines below.
  ini.WriteString("Patterns", "Full", "(#P.P.Caption#)/(#P.Caption#)/(#Caption#)/(#Units#)/(#Extra#)");
  ini.WriteString("Sec", "#VMin", "-7");
  ASSERT_TRUE(Import({"#LevelType;#ID;#Caption;#Units;#SCaption;#Params;#Publicate;##Extra;1;2",
                      "L0;A;Страна;;;;site.htm;e0;;", "L1;B;Округ;км;Full;;;e1;;", "T;T;Табл;;;Sec;;e2;;",
                      "D;V;Вектор;;;;;e3;1;2", "D;W;Вектор2;кг;;;;e4;1;2"}));
  TN_UDBase* v = Path("~FA/~FB/~FT/~WTT/Vectors/V");
  ASSERT_TRUE(v);
  EXPECT_EQ(p3::Cp1251ToUtf8(K_QzGetStrField(v, 16)), "км");
  // "V" inherits the pattern and its unit from "L1", but the "(#Extra#)" part comes from its own
  // cell "e3" in the "##Extra" column.
  EXPECT_EQ(p3::Cp1251ToUtf8(K_QzGetStrField(Path("~FA/~FB/~FT/~WTT/Vectors/W"), 16)), "кг");
  // "#SCaption" = Full inherited from L1: parent captions of the data level
  EXPECT_EQ(p3::Cp1251ToUtf8(K_QzGetStrField(v, 8)), "Округ/Табл/Табл/км/e3");
  // "#Publicate" is not inherited: one publication, for A
  EXPECT_TRUE(Path("~WSTA"));
  EXPECT_FALSE(Path("~WSTB"));
  auto* t = dynamic_cast<TK_UDQzTable*>(Path("~FA/~FB/~FT/~WTT"));
  ASSERT_TRUE(t);
  // The "T" line names the section "Sec" in "#Params", and its "#VMin" reaches the vector one
  // level down.
  EXPECT_EQ(K_VAttrsRecord(K_GetTableVAttrs(t, 0))->VMin, -7);
}

// What each line reads for a name: its own cells first (a "#Set" item by
// any case of the name), then its "#Params" section, then the levels above;
// the same section read by lines of other levels gives their levels' values.
TEST_F(LevImportTest, ParametersOfEachLineTheirSectionThenTheirLevels) {
  // Section "S1" gets -1, "S2" -2 and so on, so the minimum read back tells which section it came
  // from.
  for (const char* sec : {"S1", "S2", "S3", "S4"}) ini.WriteString(sec, "#VMin", std::string("-") + sec[1]);
  ini.WriteString("S4", "#Unused", "x");
  ASSERT_TRUE(Import({"#LevelType;#ID;#Caption;#Params;#Set;1;2", "L0;A;a;;;;", "T;T;t;S3;;;",
                      "D;V1;v;S1;;1;2", "D;V2;v;;;1;2", "D;V3;v;S2;;1;2", "D;V4;v;S1;#vmin=-9;1;2",
                      "D;V5;v;S1;#VMax=9;1;2", "D;V6;v;S1;#VMin=;1;2", "L0;B;b;;;;", "T;T;t;S4;;;",
                      "D;W1;v;;;1;2", "D;W2;v;S1;;1;2", "D;W3;v;S4;;1;2"}));
  // V1 reads its own S1, V2 has no section and takes the table's S3, and V3 reads S2. V4 has
  // "#vmin=-9" in "#Set", which goes before S1. V5 sets another name and V6 an empty value, so
  // both fall through to S1 with -1. In the second table W1 takes S4 from its table, W2 has S1 of
  // its own, and W3 names S4 itself.
  const std::vector<std::pair<const char*, std::vector<double>>> cases = {
      {"~FA/~FT/~WTT", {-1, -3, -2, -9, -1, -1}}, {"~FB/~FT/~WTT", {-4, -1, -4}}};
  for (const auto& [table, mins] : cases) {
    auto* t = dynamic_cast<TK_UDQzTable*>(Path(table));
    ASSERT_TRUE(t) << table;
    for (size_t i = 0; i < mins.size(); ++i) {
      TK_QzVAttrs* a = K_VAttrsRecord(K_GetTableVAttrs(t, int32_t(i)));
      ASSERT_TRUE(a) << table << " " << i;
      EXPECT_EQ(a->VMin, mins[i]) << table << " vector " << i;
    }
  }
}

TEST_F(LevImportTest, PublicationsTakeTheLayoutOrWarn) {
  // "A" names no layout and gets "Layout1". "B" names "UserRoot", for which no layout is found.
  ASSERT_TRUE(Import({"#LevelType;#ID;#Caption;#Publicate;#PublDOC;#WinLayout;1;2", "L0;A;Атлас;a.htm;;;;",
                      "L0;B;Б;;b.doc;UserRoot;;"}));
  TN_UDBase* siteA = Path("~WSTA");
  ASSERT_TRUE(siteA);
  EXPECT_EQ(K_QzGetStrField(siteA, 8), "a.htm");
  TN_UDBase* layout = K_GetUDRefAt(K_QzRecField(siteA, 0, TK_QzFieldKind::UDRef));
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->ObjName.str(), "Layout1");
  TN_UDBase* siteB = Path("~WSTB");
  ASSERT_TRUE(siteB);
  EXPECT_EQ(K_QzGetStrField(siteB, 12), "b.doc");
  // The publication is made all the same, with its document name but an empty layout reference.
  EXPECT_EQ(K_GetUDRefAt(K_QzRecField(siteB, 0, TK_QzFieldKind::UDRef)), nullptr);
  ASSERT_FALSE(log.empty());
  // Level 1, so the message would be missing from Texts(2); the next check therefore reads the
  // texts of every level.
  EXPECT_EQ(log.back().first, 1);
  EXPECT_EQ(Texts().back(), "ПРЕДУПРЕЖДЕНИЕ: Не определена раскладка окон для объекта \"WEB структура: Б\"");
}

TEST_F(LevImportTest, HtmlWindowsOfLines) {
  ini.WriteString("Common", "#HTMPath", "p/");
  // Documents given under region columns make a vector of strings with one element per column. The
  // "h" line makes one window instead. The last "H" line, row 7, has no document at all and gets a
  // warning.
  ASSERT_TRUE(Import({"#LevelType;#ID;#Caption;3;1;77", "L0;A;a;;;", "T;T;t;;;", "D;V;v;1;2;3", "H;HV;Файлы;x.htm;;z.htm",
                      "h;HF;Файл;;;", "H;HE;Пусто;;;"}));
  auto* hv = dynamic_cast<TK_UDVector*>(Path("~FA/~FT/HV"));
  ASSERT_TRUE(hv);
  ASSERT_EQ(hv->VLength(), 3);
  // column i goes to its subspace position
  EXPECT_EQ(K_QzGetStr(hv->PElem(0)), "p/x.htm");
  // An empty cell still gets the path prefix, so its element holds the prefix alone.
  EXPECT_EQ(K_QzGetStr(hv->PElem(1)), "p/");
  EXPECT_EQ(K_QzGetStr(hv->PElem(2)), "p/z.htm");
  TN_UDBase* hf = Path("~FA/~FT/HF");
  ASSERT_TRUE(hf);
  EXPECT_EQ(K_QzGetStrField(hf, 24), "p/");
  EXPECT_EQ(Texts(2), (std::vector<std::string>{"ПРЕДУПРЕЖДЕНИЕ: кодов регионов нет в кодовом пространстве "
                                                 "\"Регионы\" (всего 1), их данные не публикуются: 77 (столбец 6)",
                                                 "ПРЕДУПРЕЖДЕНИЕ: не заданы параметры HTML-документа в строкe 7"}));
  // the group the data block opened closed with it: the windows are in none
  TN_UDBase* g = Path("~FA/~FT/~WGT");
  ASSERT_TRUE(g);
  EXPECT_LT(g->IndexOfChild(hf), 0);
}

// ---- attributes ----

TEST_F(LevImportTest, AttributeRecords) {
  ini.WriteString("ColorSets", "Greens", "$00FF00,$008000");
  // TAB text: "#ScaleValues" holds ";"
  std::vector<std::string> l = {
      "#LevelType|#ID|#Caption|#VMin|#AutoScaleType|#ScaleValues|#ScaleTexts|#ScaleDTexts|#DICoeffs|#ScaleColors|"
      "#TimePeriodStart|1|2|3",
      "L0|A|a|||||||||||", "T|T|t|||||||||||", "D|V1|v|||||||||1|2|3",
      "D|V2|v|0,5|7|1;2;x;3|||1=2;3=4|Greens|01.02.2003 00:00:00|4|5|6",
      "D|V3|v||-1|1;2|a,b|a=A,b=B||||7|8|9"};
  // The lines are written with "|" to keep them readable, so no cell text may contain that sign.
  for (auto& x : l) std::replace(x.begin(), x.end(), '|', '\t');
  ASSERT_TRUE(Import(Matrix(l, 1)));
  auto* t = dynamic_cast<TK_UDQzTable*>(Path("~FA/~FT/~WTT"));
  ASSERT_TRUE(t);
  TK_QzVAttrs* a1 = K_VAttrsRecord(K_GetTableVAttrs(t, 0));
  TK_QzVAttrs* a2 = K_VAttrsRecord(K_GetTableVAttrs(t, 1));
  TK_QzVAttrs* a3 = K_VAttrsRecord(K_GetTableVAttrs(t, 2));
  ASSERT_TRUE(a1 && a2 && a3);
  // one vector with "#VMin": every vector keeps its own range
  EXPECT_EQ(a2->VMin, 0.5);
  // "V2" has a "#VMin" and "V1" has none, and the flag differs between them: no common range is
  // laid over the table.
  EXPECT_EQ(a2->AutoMinMax, 1);
  EXPECT_EQ(a1->AutoMinMax, 0);
  EXPECT_EQ(a2->AutoRangeType, 1);  // 7 is stored as 1
  EXPECT_EQ(a2->AutoRangeVals, 1);
  TK_RArray* rv = K_GetRArrayAt(&a2->RangeValues);
  ASSERT_TRUE(rv);
  EXPECT_EQ(rv->ALength(), 2);  // "1;2;x;3" stops at x
  TK_RArray* dc = K_GetRArrayAt(&a2->DiagCoefs);
  ASSERT_TRUE(dc);
  ASSERT_EQ(dc->ALength(), 4);
  // The pairs "1=2;3=4" are stored flat as 1, 2, 3, 4, so index 3 is the second half of the second
  // pair.
  EXPECT_EQ(*static_cast<double*>(dc->ElemPtr(3)), 4);
  TN_UDBase* path = K_GetUDRefAt(&a2->ColorPath);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->ObjAliase.str(), "Greens");
  // "V3" has scale type -1 with given values, which makes the scale a fixed one.
  EXPECT_EQ(a3->ValueType, 1);  // fixed scale
  EXPECT_EQ(a3->PureValPatType, 2);
  TK_RArray* st = K_GetRArrayAt(&a3->RangeCaptions);
  ASSERT_TRUE(st);
  ASSERT_EQ(st->ALength(), 2);  // "#ScaleTexts" a,b replaced through "#ScaleDTexts"
  EXPECT_EQ(K_QzGetStr(st->ElemPtr(0)), "A");
  EXPECT_EQ(K_QzGetStr(st->ElemPtr(1)), "B");
  double start;
  // Copied byte by byte, because a field at offset 20 need not be aligned for a double.
  std::memcpy(&start, dynamic_cast<TK_UDVector*>(Path("~FA/~FT/~WTT/Vectors/V2"))->VRecord() + 20, 8);
  // The cell also holds the time 00:00:00, which adds nothing to the date.
  EXPECT_EQ(start, K_StrToDateTime("01.02.2003"));
}

TEST_F(LevImportTest, CommonRangeWithoutLimits) {
  // With no limit given in any line, both vectors get one range over the whole table: the smallest
  // value 1 and the largest 30, with the base at the minimum.
  ASSERT_TRUE(Import({"#LevelType;#ID;#Caption;1;2;3", "L0;A;a;;;", "T;T;t;;;", "D;V1;v;1;2;3", "D;V2;w;10;20;30"}));
  auto* t = dynamic_cast<TK_UDQzTable*>(Path("~FA/~FT/~WTT"));
  ASSERT_TRUE(t);
  for (int i = 0; i < 2; ++i) {
    TK_QzVAttrs* a = K_VAttrsRecord(K_GetTableVAttrs(t, i));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->AutoMinMax, 1);
    EXPECT_EQ(a->VMin, 1);
    EXPECT_EQ(a->VMax, 30);
    EXPECT_EQ(a->VBase, 1);
  }
}

// A vector's attribute record as made, its first scale built over no
// values: what the record of a new vector holds before its line fills it.
std::shared_ptr<TK_UDRArray> FreshAttrsObj() {
  TK_UDRArray* obj = K_CreateVAttrsObj(nullptr, "fresh", 1);
  // Takes the one reference that the deleter below gives back, so the object is released even when
  // an assertion leaves the test early. A record read from it is valid just as long as the
  // returned pointer is held.
  obj->RefCounter = 1;
  std::shared_ptr<TK_UDRArray> held(obj, [](TK_UDRArray* o) { TN_UDBase::ReleaseRef(o); });
  K_BuildVectorScale(*K_VAttrsRecord(obj), nullptr, -1);
  return held;
}

// The arrays of a scale as texts: bounds, legend texts, class colours.
std::vector<std::string> ScaleArrays(TK_QzVAttrs& a) {
  // The form is the count, a colon and the elements: bounds 1 and 2 give "2: 1 2". An array
  // without elements gives "0:", and a slot without an array gives "none".
  std::vector<std::string> r;
  for (const p3::HRef* slot : {&a.RangeValues, &a.RangeCaptions, &a.RangeColors}) {
    TK_RArray* x = K_GetRArrayAt(slot);
    std::string t = x ? std::to_string(x->ALength()) + ":" : "none";
    // The element type decides how the bytes are read; what is neither a string nor a double is
    // read as a 32-bit integer, as the colours are.
    for (int32_t i = 0; x && i < x->ALength(); ++i)
      t += x->ElemSType.TypeCode == K_isString   ? " '" + K_QzGetStr(x->ElemPtr(i)) + "'"
           : x->ElemSType.TypeCode == K_isDouble ? " " + p3::Format("%g", *static_cast<double*>(x->ElemPtr(i)))
                                                 : " " + std::to_string(*static_cast<int32_t*>(x->ElemPtr(i)));
    r.push_back(t);
  }
  return r;
}

TEST_F(LevImportTest, NewVectorsStartFromTheirFirstScale) {
  // The first scale of an attribute record as made, over no values: what
  // the record of a new vector holds before its line fills it.
  const std::shared_ptr<TK_UDRArray> freshObj = FreshAttrsObj();
  TK_QzVAttrs& fresh = *K_VAttrsRecord(freshObj.get());
  const std::vector<std::string> first = ScaleArrays(fresh);
  ASSERT_EQ(first.size(), 3u);
  // Gives null for a missing table instead of failing inside the lambda; the callers assert on the
  // result.
  auto attrs = [&](const char* table, int32_t i) {
    auto* t = dynamic_cast<TK_UDQzTable*>(Path(table));
    return t ? K_VAttrsRecord(K_GetTableVAttrs(t, i)) : nullptr;
  };
  // Given legend texts go into the first scale's list, which holds one
  // text: the first given text is taken, the others of the list stay empty.
  // With given values, a scale of distinct values keeps the first scale's
  // text and colour.
  std::vector<std::string> l = {"#LevelType|#ID|#Caption|#VMin|#AutoScaleType|#ScaleValues|#ScaleTexts|1|2|3|4|5|6",
                                "L0|A|a|||||||||||", "T|T|t|||||||||||",
                                "D|V1|v|0|||x,y,z|1|2|3|4|5|6",
                                "D|V2|v|0|-1|1;2||1|2|1|2|1|2"};
  for (auto& x : l) std::replace(x.begin(), x.end(), '|', '\t');
  ASSERT_TRUE(Import(Matrix(l, 1)));
  TK_QzVAttrs* v1 = attrs("~FA/~FT/~WTT", 0);
  TK_QzVAttrs* v2 = attrs("~FA/~FT/~WTT", 1);
  ASSERT_TRUE(v1 && v2);
  TK_RArray* t1 = K_GetRArrayAt(&v1->RangeCaptions);
  ASSERT_TRUE(t1);
  // One bound fewer than classes: n bounds divide the values into n + 1 classes, each with a text.
  ASSERT_EQ(t1->ALength(), TK_RArray::ALength(K_GetRArrayAt(&v1->RangeValues)) + 1);
  ASSERT_GT(t1->ALength(), 1);
  EXPECT_EQ(K_QzGetStr(t1->ElemPtr(0)), "x");
  for (int32_t i = 1; i < t1->ALength(); ++i) EXPECT_EQ(K_QzGetStr(t1->ElemPtr(i)), "") << i;
  const std::vector<std::string> s2 = ScaleArrays(*v2);
  EXPECT_EQ(s2[0], "2: 1 2");
  TK_RArray* firstTexts = K_GetRArrayAt(&fresh.RangeCaptions);
  ASSERT_EQ(TK_RArray::ALength(firstTexts), 1);
  // Two places for the two given values, although the first scale has one text: that text keeps
  // place 0 and the second place is empty.
  EXPECT_EQ(s2[1], "2: '" + K_QzGetStr(firstTexts->ElemPtr(0)) + "' ''");
  EXPECT_EQ(s2[2], first[2]);
  // A line stopped before its attributes are filled (a bad date) or while
  // they are (a colour list that does not read) leaves its new vector's
  // record with the first scale's arrays.
  ini.WriteString("ColorSets", "Bad", "$zz");
  EXPECT_THROW(Import({"#LevelType;#ID;#Caption;#TimePeriodStart;1;2", "L0;B;b;;;", "T;T;t;;;", "D;W;w;no date;1;2"}),
               p3::EConvertError);
  EXPECT_THROW(Import({"#LevelType;#ID;#Caption;#ScaleColors;1;2", "L0;C;c;;;", "T;T;t;;;", "D;X;x;Bad;1;2"}),
               p3::EConvertError);
  // "W" was stopped by its date before the attributes, "X" by its colours in the midst of them.
  // Both must look as if their lines had set nothing.
  for (const char* table : {"~FB/~FT/~WTT", "~FC/~FT/~WTT"}) {
    SCOPED_TRACE(table);
    TK_QzVAttrs* a = attrs(table, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(ScaleArrays(*a), first);
  }
}

// Given bounds with a readable one: the line's scale has the given bounds,
// a legend text a class and the colours of its own colour set, as a scale
// of the same classes has them; a first scale is not kept in any of them.
// Given bounds none of which reads leave one class, whose colour stays the
// first scale's. A line stopped by its colour list after its bounds were
// taken keeps them, with the first scale's texts in their leading places
// and its colours.
TEST_F(LevImportTest, GivenBoundsAndTheFirstScale) {
  const std::shared_ptr<TK_UDRArray> freshObj = FreshAttrsObj();
  TK_QzVAttrs& fresh = *K_VAttrsRecord(freshObj.get());
  const std::vector<std::string> first = ScaleArrays(fresh);
  ASSERT_EQ(first.size(), 3u);
  TK_RArray* firstTexts = K_GetRArrayAt(&fresh.RangeCaptions);
  ASSERT_EQ(TK_RArray::ALength(firstTexts), 1);
  const std::string firstText = K_QzGetStr(firstTexts->ElemPtr(0));
  ini.WriteString("ColorSets", "Reds", "#FEE0D2,#A50F15");
  ini.WriteString("ColorSets", "Bad", "$zz");
  auto attrs = [&](const char* table, int32_t i) {
    auto* t = dynamic_cast<TK_UDQzTable*>(Path(table));
    return t ? K_VAttrsRecord(K_GetTableVAttrs(t, i)) : nullptr;
  };
  // V1 has blanks around the separator and still gives the bounds 2 and 3. V2 has no bounds but
  // asks for three classes, which makes it the model for V1's colours. V3 and V4 have an
  // unreadable bound, with and without a colour set. V5 stops reading at "x", so its 3 is lost and
  // one bound is left.
  std::vector<std::string> l = {
      "#LevelType|#ID|#Caption|#ScaleValues|#AutoScaleType|#ScaleLength|#ScaleColors|#ScalePrecision|1|2|3|4",
      "L0|A|a||||||||||", "T|T|t||||||||||", "D|V1|v|2 ; 3|||Reds|0|1|2|3|4", "D|V2|v||2|3|Reds|0|1|2|3|4",
      "D|V3|v|x|||Reds|0|1|2|3|4", "D|V4|v|x||||0|1|2|3|4", "D|V5|v|2;x;3|||Reds|0|1|2|3|4"};
  for (auto& x : l) std::replace(x.begin(), x.end(), '|', '\t');
  ASSERT_TRUE(Import(Matrix(l, 1)));
  TK_QzVAttrs* given = attrs("~FA/~FT/~WTT", 0);
  TK_QzVAttrs* ranges = attrs("~FA/~FT/~WTT", 1);
  TK_QzVAttrs* unread = attrs("~FA/~FT/~WTT", 2);
  TK_QzVAttrs* unreadDefault = attrs("~FA/~FT/~WTT", 3);
  TK_QzVAttrs* one = attrs("~FA/~FT/~WTT", 4);
  ASSERT_TRUE(given && ranges && unread && unreadDefault && one);
  const std::vector<std::string> g = ScaleArrays(*given), r = ScaleArrays(*ranges), u = ScaleArrays(*unread);
  EXPECT_EQ(g[0], "2: 2 3");
  EXPECT_EQ(g[1], "3: '< 2' '2 - 3' '> 3'");
  // V2's bounds are computed from its values, so just their number is checked: two bounds for
  // three classes.
  EXPECT_EQ(r[0].substr(0, 2), "2:");
  // Comparing with V2 avoids fixed colour numbers here; the check after it makes sure that both
  // are not simply the first scale's colours.
  EXPECT_EQ(g[2], r[2]);  // three classes of the set
  EXPECT_NE(g[2], first[2]);
  EXPECT_EQ(ScaleArrays(*one)[1], "2: '< 2' '> 2'");
  EXPECT_EQ(ScaleArrays(*one)[2].substr(0, 2), "2:");
  EXPECT_EQ(u[0], "0:");
  EXPECT_EQ(u[2], first[2]);  // not the set's colour
  EXPECT_EQ(ScaleArrays(*unreadDefault)[2], first[2]);
  EXPECT_THROW(Import({"#LevelType;#ID;#Caption;#ScaleValues;#ScaleColors;1;2", "L0;B;b;;;;", "T;T;t;;;;",
                       "D;W;w;2;Bad;1;2"}),
               p3::EConvertError);
  TK_QzVAttrs* stopped = attrs("~FB/~FT/~WTT", 0);
  ASSERT_TRUE(stopped);
  // The bound 2 was already stored when "Bad" failed. The texts have grown to two places for the
  // two classes, with the second one empty, and the colours are untouched.
  EXPECT_EQ(ScaleArrays(*stopped), (std::vector<std::string>{"1: 2", "2: '" + firstText + "' ''", first[2]}));
}

// ---- mark-up errors keep what was made ----

TEST_F(LevImportTest, MarkupErrorKeepsObjectsMadeBefore) {
  std::vector<std::string> l = Small();
  l.push_back("L0;Q;q;;;;;;;");
  // "Z" is no level type, so the import stops here: "Q" before it has its folder, and "R" after it
  // is never read.
  l.push_back("Z;;z;;;;;;;");
  l.push_back("L0;R;r;;;;;;;");
  ASSERT_FALSE(Import(l));
  EXPECT_TRUE(Path("~FQ"));
  EXPECT_FALSE(Path("~FR"));
  ExpectGolden("levimport_markup_error.dump", Dump());
}

// ---- the four forms of one table ----

TEST_F(LevImportTest, FourFormsGiveOneDump) {
  const std::string dir = std::string(P3_FIXTURES) + "/atlas/";
  p3::TMemIniFile settings(dir + "levimport_settings.ini");
  p3::TStringList sl;
  settings.GetStrings(sl);
  ini.SetStrings(sl);
  struct Form {
    // Each form runs on a new archive, and the first one supplies the dump that the others must
    // match. The flags leave out K_litNoMap, so the map step runs too.
    const char* file;
    int mode;  // K_LoadStrMatrFromStrings mode; -1 ".xls"
    uint16_t flags;
  };
  const Form forms[] = {{"levimport.csv", 0, 0},
                        {"levimport_transposed.csv", 0, K_litTransposed},
                        {"levimport.txt", 1, 0},
                        {"levimport.xls", -1, 0}};
  std::string firstDump;
  for (const Form& f : forms) {
    SCOPED_TRACE(f.file);
    // a fresh archive for each form
    FreeArchive();
    // Makes a new archive after the old one is freed; it also writes its own "Common" keys into
    // ini.
    MakeArchive();
    log.clear();
    // Has to follow MakeArchive, so that the values of the settings file hold in the import and
    // not those MakeArchive has just written.
    ini.SetStrings(sl);
    TN_ASArray m;
    if (f.mode >= 0) {
      ASSERT_TRUE(K_LoadStrMatrFromFile(m, dir + f.file, f.mode));
    } else {
      // the sheet as the program reads it
      p3::TStringList lines;
      int32_t kind = -1;
      // Turns a reading error into a test failure that shows its text, with the form named by the
      // trace.
      try {
        K_QzReadImportFile(dir + f.file, lines, kind);
      } catch (const p3::Exception& e) {
        FAIL() << e.Message();
      }
      ASSERT_EQ(kind, 2);
      // The kind reported by the reader is passed on as the mode for splitting the lines into
      // cells.
      K_LoadStrMatrFromStrings(m, lines, kind);
    }
    ASSERT_TRUE(K_ImportLevelTable(uint16_t(K_litNoUndefAsk | f.flags), UserRoot(), UserRoot(), m, ini,
                                   "t.csv", nullptr,
                                   [this](const std::string& t, uint8_t l) { log.emplace_back(l, t); }));
    const std::string dump = Dump();
    // The goldens are checked for the first form alone. Comparing the other forms with its dump in
    // memory keeps the test meaningful in the run that rewrites the files.
    if (firstDump.empty()) {
      firstDump = dump;
      ExpectGolden("levimport.dump", dump);
      ExpectGolden("levimport.log", LogText());
      // saved as text and reloaded, the tree compares equal
      const std::string text = TextOf(UserRoot());
      TK_SerialTextBuf buf;
      buf.Init();
      buf.Lines.SetText(text);
      // Starts as true, so that the reader has to clear it to pass the check below.
      bool stopped = true;
      TN_UDBase* back = K_GetTreeFromText(buf, 0, &stopped);
      EXPECT_FALSE(stopped);
      ASSERT_TRUE(back);
      // The loaded tree has no owner yet; this reference is the one that ReleaseRef gives back at
      // the end, which frees the tree.
      back->RefCounter = 1;
      const int mask = K_cmfNewLog | K_cmfObjName | K_cmfObjAliase | K_cmfObjFlags | K_cmfObjUFlags | K_cmfObjVFlags;
      // Compares names, aliases and the three kinds of flags; on a difference the comparison log
      // is printed with the failure.
      EXPECT_TRUE(TN_UDBase::CompareTree(back, UserRoot(), mask))
          << (K_CompareLogList ? K_CompareLogList->Text() : "");
      TN_UDBase::ReleaseRef(back);
    } else {
      EXPECT_EQ(dump, firstDump);
    }
  }
}

