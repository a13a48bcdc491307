// Fuzz target for the table-file reader N_LoadStrMatrFromFile. The input,
// split at its first byte 1 into a begin marker and the file's text, is
// written to a scratch file and read: nothing but the system's exceptions
// (a table padded past what its text holds is refused), every row as wide
// as the widest, no cell longer than the text, and no heap block left.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/table_text.h"
#include "base/string_matrices.h"
#include "platform/heap.h"
#include "platform/messages.h"

namespace string_matrices_fuzz {

namespace {
void CheckTable(bool ok) {
  if (!ok) std::abort();
}

const std::string& ScratchTable() {
  static const std::string name = "/tmp/p3_table_fuzz_" + std::to_string(::getpid()) + ".txt";
  static const bool cleanup = (std::atexit([] { std::remove(ScratchTable().c_str()); }), true);
  (void)cleanup;
  return name;
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  p3::HeapInit();
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t cut = in.find('\x01');
  const std::string_view marker = cut == std::string_view::npos || cut > 16 ? std::string_view() : in.substr(0, cut);
  const std::string_view text = marker.empty() ? in : in.substr(cut + 1);
  FILE* f = std::fopen(ScratchTable().c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  std::fclose(f);
  if (!written) return 0;
  const size_t liveBefore = p3::HeapGetStats().liveBlocks;
  {
    TN_ASArray m;
    try {
      CheckTable(N_LoadStrMatrFromFile(m, ScratchTable(), marker, "") == 0);
      const int32_t width = m.Length() > 0 ? m[0].Length() : 0;
      for (const TN_SArray& row : m) {
        CheckTable(row.Length() == width);
        for (const p3::HString& cell : row) CheckTable(cell.size() <= text.size());
      }
    } catch (const TK_MatrSizeError&) {
    }
  }
  CheckTable(p3::HeapGetStats().liveBlocks == liveBefore);
  return 0;
}

}  // namespace string_matrices_fuzz
