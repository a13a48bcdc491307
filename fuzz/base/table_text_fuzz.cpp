// Fuzz target for the string matrix reader (table text files and text copied
// from a spreadsheet). The first byte picks the mode, the rest is the text.
// Checks: no crash (a table padded far past what its text holds is refused
// with TK_MatrSizeError), every row as wide as the widest, no cell longer than the
// text, as many rows as the text has lines in the modes that split plainly,
// and no system heap block left behind.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/table_text.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 16)) return 0;
  p3::HeapInit();
  const size_t liveBefore = p3::HeapGetStats().liveBlocks;
  const int32_t modes[] = {0, 1, 2, 3};
  const int32_t mode = modes[data[0] & 3];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    TN_ASArray m;
    K_LoadStrMatrFromText(m, text, mode);
    int32_t width = m.Length() > 0 ? m[0].Length() : 0;
    for (const TN_SArray& row : m) {
      Check(row.Length() == width);
      for (const p3::HString& cell : row) Check(cell.size() <= text.size());
    }
    if (mode == 0 || mode == 3) {
      p3::TStringList lines;
      lines.SetText(text);
      Check(m.Length() == lines.Count());
    } else {
      p3::TStringList rows;
      K_SplitSpreadsheetText(rows, text);
      Check(m.Length() == rows.Count());
    }
  } catch (const TK_MatrSizeError&) {
    // padding far past the cells the text holds is refused
  }
  Check(p3::HeapGetStats().liveBlocks == liveBefore);
  return 0;
}
