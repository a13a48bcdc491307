// Fuzz target for the string matrix reader (table text files and text copied
// from a spreadsheet). The first byte picks the mode, the rest is the text.
// Checks: no crash (a table padded far past what its text holds is refused
// with TK_MatrSizeError), every row as wide as the widest, no cell longer than the
// text, as many rows as the text has lines in the modes that split plainly,
// and no system heap block left behind. The cell table of the same lines
// (views into them) holds the very cells and cuts of the matrix, and both
// agree with a plain reader that copies every cell as the rules say
// (ReferenceRow below).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/table_text.h"

namespace table_text_fuzz {

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}

// The cells of one line by the rules, each copied: the reader the matrix
// and the cell table must agree with. Returns the cut kind, -1 for none.
size_t Quoted(std::string_view line, size_t i, std::string& inner) {
  for (size_t k = i + 1; k < line.size(); ++k) {
    if (line[k] != '"') {
      inner += line[k];
    } else if (k + 1 < line.size() && line[k + 1] == '"') {
      inner += '"';
      ++k;
    } else {
      return k;
    }
  }
  return std::string_view::npos;
}
int ReferenceRow(std::string_view line, int32_t mode, std::vector<std::string>& cells) {
  const char sep = mode == 0 ? ';' : (mode == 1 || mode == 2) ? '\t' : ' ';
  int cut = -1;
  cells.clear();
  if (line.empty()) return cut;
  size_t i = 0, n = line.size();
  if (line[0] == sep) {
    cells.emplace_back();
    i = 1;
  }
  for (;;) {
    if (sep == ' ')
      while (i < n && line[i] == ' ') ++i;
    if (i >= n) return cut;
    std::string cell;
    bool goOn;
    if (mode == 2) {
      bool plain = true;
      if (line[i] == '"') {
        std::string inner;
        const size_t close = Quoted(line, i, inner);
        if (close == std::string_view::npos) {
          cell = "\"" + inner, i = n, goOn = false, plain = false;
        } else if (close + 1 >= n || line[close + 1] == '\t') {
          cell = "\"" + inner + "\"", i = close + 2, goOn = close + 1 < n, plain = false;
        }
      }
      if (plain) {
        size_t k = line.find('\t', i);
        if (k == std::string_view::npos) k = n;
        cell.assign(line.substr(i, k - i));
        i = k + 1;
        goOn = k < n;
      }
    } else if (line[i] == '"') {
      const size_t close = Quoted(line, i, cell);
      if (close == std::string_view::npos || close + 1 >= n) {
        if (close == std::string_view::npos) cut = K_rcQuoteNotClosed;
        i = n, goOn = false;
      } else {
        const char endc = line[close + 1];
        i = close + 2;
        if (endc != sep) cut = K_rcAfterQuoted;
        goOn = endc == sep;
      }
    } else {
      size_t k = i;
      while (k < n && line[k] != sep && line[k] != '"') ++k;
      cell.assign(line.substr(i, k - i));
      if (k >= n || line[k] == '"') {
        if (k < n) cut = K_rcQuoteInCell;
        i = n, goOn = false;
      } else {
        i = k + 1, goOn = true;
      }
    }
    cells.push_back(std::move(cell));
    if (!goOn) return cut;
  }
}
}  // namespace

int TestOneInput(const uint8_t* data, size_t size) {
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
    p3::TStringList lines;
    if (mode == 0 || mode == 3)
      lines.SetText(text);
    else
      K_SplitSpreadsheetText(lines, text);
    Check(m.Length() == lines.Count());
    // the cell table of the same lines, the matrix's cuts and a plain
    // reader's cells
    std::vector<TK_RowCut> cuts, tableCuts;
    K_LoadStrMatrFromStrings(m, lines, mode, &cuts);
    TK_CellTable t;
    K_LoadCellTableFromStrings(t, lines, mode, &tableCuts);
    Check(t.Rows() == m.Length());
    Check(cuts.size() == tableCuts.size());
    for (size_t k = 0; k < cuts.size(); ++k)
      Check(cuts[k].Line == tableCuts[k].Line && cuts[k].Cell == tableCuts[k].Cell && cuts[k].Kind == tableCuts[k].Kind);
    std::vector<std::string> ref;
    size_t nextCut = 0;
    for (int32_t r = 0; r < m.Length(); ++r) {
      Check(t.RowLength(r) == m[r].Length());
      const int cut = ReferenceRow(lines[r], mode, ref);
      if (cut >= 0) {
        Check(nextCut < cuts.size() && cuts[nextCut].Line == r && cuts[nextCut].Kind == cut &&
              cuts[nextCut].Cell == int32_t(ref.size()) - 1);
        ++nextCut;
      }
      Check(int32_t(ref.size()) <= width);
      for (int32_t c = 0; c < width; ++c) {
        const std::string_view want = size_t(c) < ref.size() ? std::string_view(ref[size_t(c)]) : std::string_view();
        Check(m[r][c].view() == want && t.Cell(r, c) == want);
      }
    }
    Check(nextCut == cuts.size());
  } catch (const TK_MatrSizeError&) {
    // padding far past the cells the text holds is refused, by both
    p3::TStringList lines;
    if (mode == 0 || mode == 3)
      lines.SetText(text);
    else
      K_SplitSpreadsheetText(lines, text);
    TK_CellTable t;
    bool refused = false;
    try {
      K_LoadCellTableFromStrings(t, lines, mode);
    } catch (const TK_MatrSizeError&) {
      refused = true;
    }
    Check(refused);
  }
  Check(p3::HeapGetStats().liveBlocks == liveBefore);
  return 0;
}

}  // namespace table_text_fuzz
