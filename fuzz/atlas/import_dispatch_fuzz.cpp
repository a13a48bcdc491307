// Fuzz target for the import dispatcher: the input's first byte picks the
// source kind (0..2) and whether the tagged header line "<WyTable (#T#)"
// comes first; the rest is the source text, split into lines. Both formats
// are imported into an atlas archive with system folders and a code space
// of 8 territories. Whatever the text, the import ends; a refused source
// leaves the archive byte-identical, and once the user root, the new
// subspaces and the new elements are gone again no system-heap block is left.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "atlas/archive_layout.h"
#include "atlas/registration.h"
#include "atlas/import_dispatch.h"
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

namespace import_dispatch_fuzz {

namespace {

using namespace qzfuzz;

std::string State() { return TreeText(K_CurArchive); }

void Reset() {
  K_UserRootObj()->ClearChilds();
  TN_UDBase* ss = g_cs->GetSSpacesDir();
  if (ss->DirLength() > g_subspaces) ss->ClearChilds(g_subspaces);
  if (g_cs->ItemsCount() > 8) {  // elements the tagged import appended
    int32_t q[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    g_cs->ApplyItemsChange(q, 8);
    for (int k = 0; k < 3; ++k) g_cs->ItemsArray(k)->ASetLength(8);
  }
}

void Init() {
  static bool done = false;
  if (done) return;
  done = true;
  InitImportEnv("/tmp/p3_qzimport_fuzz.sdt", ".n");
  // warm the process-wide caches once
  ImportLevel(K_litNoMap, WarmUpTable());
  State();
  Reset();
}

}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  Init();
  if (size < 1 || size > 8192) return 0;
  const int32_t kind = data[0] % 3;
  const bool tagged = data[0] & 0x80;
  std::string text = tagged ? "<WyTable (#T#) Name=T>\n" : "";
  text.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  const p3::HeapStats h0 = p3::HeapGetStats();
  {
    p3::TStringList lines;
    lines.SetText(text);
    const std::string before = State();
    const bool ok = K_ImportTableToArchive(K_litNoMap | K_litNoUndefAsk, nullptr, lines, kind, *g_workIni, "fuzz",
                                           nullptr, [](const std::string&, uint8_t) {});
    if (!ok && tagged) Check(State() == before, "a refused table changed the archive");
    Check(!K_QzImportRunning, "the import-running flag stayed set");
    Reset();
  }
  const p3::HeapStats h1 = p3::HeapGetStats();
  Check(h1.liveBlocks == h0.liveBlocks, "system-heap blocks left behind");
  return 0;
}

}  // namespace import_dispatch_fuzz
