// Fuzz target for the level-marked table import: the input is a cell matrix
// (first two bytes the option word, then lines split at LF and cells at
// ";"), imported into an atlas archive with system folders and a code space
// of 8 territories. Whatever the cells, the import ends; a refused header
// leaves the user root and the subspaces byte-identical, and once the user
// root and the new subspaces are emptied again no system-heap block is left.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "atlas/archive_layout.h"
#include "atlas/registration.h"
#include "atlas/level_import.h"
#include "base/file_environment.h"
#include "base/text_buffer.h"
#include "base/ini_values.h"
#include "codes/registration.h"
#include "codes/data_spaces.h"
#include "platform/heap.h"
#include "platform/ini_file.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "spl/script_files.h"
#include "spl/routine_table.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "tree/text_archive.h"

#include "import_env.h"

namespace level_import_fuzz {

namespace {

using namespace qzfuzz;

std::string State() {
  std::string r = TreeText(K_UserRootObj());
  TN_UDBase* ss = g_cs->GetSSpacesDir();
  for (int i = 0; i < ss->DirLength(); ++i) r += TreeText(ss->DirChild(i));
  return r;
}

void Reset() {
  K_UserRootObj()->ClearChilds();
  TN_UDBase* ss = g_cs->GetSSpacesDir();
  if (ss->DirLength() > g_subspaces) ss->ClearChilds(g_subspaces);
}

void Init() {
  static bool done = false;
  if (done) return;
  done = true;
  InitImportEnv("/tmp/p3_levimport_fuzz.sdt", "n");
  // warm the process-wide caches once
  ImportLevel(K_litNoMap, WarmUpTable());
  State();
  Reset();
}

}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  Init();
  if (size < 2 || size > 4096) return 0;
  const uint16_t flags = uint16_t(data[0] | (data[1] << 8));
  std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  // lines and cells, at most 64 x 40
  std::vector<std::vector<std::string>> rows;
  for (size_t s = 0; s <= text.size() && rows.size() < 64;) {
    size_t e = text.find('\n', s);
    if (e == std::string_view::npos) e = text.size();
    std::string_view line = text.substr(s, e - s);
    std::vector<std::string> cells;
    for (size_t a = 0; a <= line.size() && cells.size() < 40;) {
      size_t b = line.find(';', a);
      if (b == std::string_view::npos) b = line.size();
      cells.emplace_back(line.substr(a, b - a));
      a = b + 1;
    }
    rows.push_back(std::move(cells));
    s = e + 1;
  }
  const p3::HeapStats h0 = p3::HeapGetStats();
  {
    TN_ASArray m(int64_t(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
      m[int64_t(r)] = TN_SArray(int64_t(rows[r].size()));
      for (size_t c = 0; c < rows[r].size(); ++c) m[int64_t(r)][int64_t(c)] = p3::HString(rows[r][c]);
    }
    const std::string before = State();
    p3::THashedStringList* ids = nullptr;
    std::string last;  // the last message, without its source line
    const bool ok = K_ImportLevelTable(flags, K_UserRootObj(), K_UserRootObj(), m, *g_workIni, "fuzz", &ids,
                                       [&last](const std::string& t, uint8_t) { last = t.substr(t.find('\n') + 1); });
    // a stop after the header fails too but keeps what it made: only a
    // refused header must leave the archive as it was
    const std::string stop = p3::Ru(" -> загрузка прервана");
    // the whole message's end: a cell quoted in another message may hold these words
    const std::string reimportRefusal = "#ID" + p3::Ru(" для реструктуризации");
    const bool refusedHeader =
        !ok && ((last.rfind(p3::Ru("ОШИБКА: отсутствует "), 0) == 0 && last.size() > stop.size() + 10 &&
                 last.compare(last.size() - stop.size() - 10, std::string::npos, "#LevelType" + stop) == 0) ||
                (last.rfind(p3::Ru("ОШИБКА: отсутствуют "), 0) == 0 && last.find("#LCaption") != std::string::npos) ||
                (last.rfind(p3::Ru("Отсутствует "), 0) == 0 && reimportRefusal.size() <= last.size() &&
                 last.compare(last.size() - reimportRefusal.size(), std::string::npos, reimportRefusal) == 0));
    if (refusedHeader) Check(State() == before, "a refused table changed the archive");
    K_FreeLevImportIDList(ids);
    Reset();
  }
  const p3::HeapStats h1 = p3::HeapGetStats();
  Check(h1.liveBlocks == h0.liveBlocks, "system-heap blocks left behind");
  return 0;
}

}  // namespace level_import_fuzz
