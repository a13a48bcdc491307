// The case table of tables as users make them (tests/fixtures/tables/): a
// good table in Windows-1251 and in UTF-8 with and without its mark, codes
// the code space lacks, a stray quote, and the tables whose import must
// fail, each with the text the import must say. The routine, the batch run
// (p3r Run=) and the main window tests go through the same rows.
#pragma once
#include <string>
#include <vector>

namespace usertables {

struct UserTableCase {
  const char* file;      // under tests/fixtures/tables/
  const char* settings;  // under tests/fixtures/tables/; nullptr: the sample's settings
  bool imported;         // the import succeeds (and the atlas is made)
  const char* message;   // part of one of the import's messages (UTF-8)
  int level;             // that message's level
};

inline const std::vector<UserTableCase>& UserTableCases() {
  static const std::vector<UserTableCase> cases = {
      {"good.csv", nullptr, true, "Выбрано кодовое пространство \"World\"", 0},
      {"good_utf8.csv", nullptr, true, "Выбрано кодовое пространство \"World\"", 0},
      {"good_utf8_bom.csv", nullptr, true, "Выбрано кодовое пространство \"World\"", 0},
      {"unknown_codes.csv", nullptr, true,
       "ПРЕДУПРЕЖДЕНИЕ: кодов регионов нет в кодовом пространстве \"World\" (всего 3), их данные не публикуются: "
       "76 (столбец 9, в кодовом пространстве есть 076), 702 (столбец 10), 999 (столбец 12)",
       2},
      {"stray_quote.csv", nullptr, true,
       "ПРЕДУПРЕЖДЕНИЕ: кавычки оборвали строки таблицы (всего 1): строка 4, ячейка 8 - кавычка внутри ячейки, "
       "остаток строки отброшен",
       2},
      {"not_cp1251.csv", nullptr, false,
       "ОШИБКА: символ U+4E2D в строке 4, позиции 17, не имеет представления в кодировке Windows-1251", 2},
      {"all_unknown.csv", nullptr, false,
       "ОШИБКА: ни одного кода регионов в строкe 1 нет в кодовом пространстве \"World\": \"AFG\" (столбец 7), "
       "\"ALB\" (столбец 8), \"BRA\" (столбец 9), \"RUS\" (столбец 10), \"USA\" (столбец 11) и еще 1",
       2},
      {"comma.csv", nullptr, false,
       "ОШИБКА: столбцы таблицы должны разделяться знаком \";\", а в первой строке они разделены знаком \",\"", 2},
      {"duplicate_code.csv", nullptr, false, "ОШИБКА: в столбцах 8 и 10 задан совпадающий код региона 008", 2},
      {"level_minus1.csv", nullptr, false, "ОШИБКА: нарушена разметка - номер уровня -1 в строкe 3 столбца #LevelType",
       2},
      {"undefined_row.csv", nullptr, false, "ОШИБКА: нарушена разметка - в  строкe 4 отсутствуют данные", 2},
      {"unknown_map.csv", "unknown_map.ini", false, "ОШИБКА: отсутствует описатель карты - \"Nowhere\"", 2},
      {"quote_swallowed.csv", nullptr, false, "ОШИБКА: нарушена разметка - в  строкe 4 отсутствуют данные", 2},
      {"tagged_short_vector.txt", "tagged.ini", false,
       "неверное число элементов в объекте \"Численность\" секции \"Население\"", 2},
  };
  return cases;
}

inline std::string TablesDir() { return std::string(P3_FIXTURES) + "/tables/"; }
inline std::string TableFile(const UserTableCase& c) { return TablesDir() + c.file; }
inline std::string SettingsFile(const UserTableCase& c) {
  return c.settings ? TablesDir() + c.settings : std::string(P3_DATA) + "/sample/settings.ini";
}

}  // namespace usertables
