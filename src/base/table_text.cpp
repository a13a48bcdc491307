// String matrices from delimited and spreadsheet text, row padding and its
// size guard.
#include "base/table_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/format.h"

namespace {

// Where one cell's text is: bytes of its line, or of the reader's own text
// (a cell whose quotes were undone).
struct TCellSpan {
  size_t Off = 0, Len = 0;
  bool Own = false;
};

// The position of the first byte at or after i that is a or b, else the
// size: eight bytes a step, each byte's difference from a and from b tested
// for zero exactly (no carry between bytes).
size_t FindEither(std::string_view s, size_t i, char a, char b) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kLows = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t pa = kOnes * uint8_t(a), pb = kOnes * uint8_t(b);
    for (; i + 8 <= s.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      const uint64_t x = w ^ pa, y = w ^ pb;
      // the high bit of each byte equal to a or b
      const uint64_t hits = ~(((x & kLows) + kLows) | x | kLows) | ~(((y & kLows) + kLows) | y | kLows);
      if (hits) return i + size_t(std::countr_zero(hits)) / 8;
    }
  }
  while (i < s.size() && s[i] != a && s[i] != b) ++i;
  return i;
}

// One line of a string matrix. Separator ';' or TAB is a field delimiter
// (two in a row enclose an empty cell); ' ' is merged (a run of blanks
// separates two cells). Quoted cells follow the rules of the mode. A cell
// is a span of its line wherever its text stands there as it is; only a
// quoted cell with doubled quotes is written out.
class MatrLineReader {
public:
  MatrLineReader(char sep, bool spreadsheet) : sep_(sep), merged_(sep == ' '), sheet_(spreadsheet) {}

  // How the last row read ended: -1 at the line's end or a separator, else
  // a K_rc... kind.
  int32_t cut = -1;
  std::vector<TCellSpan> cells;  // of the last line read
  std::string own;               // texts of its own cells

  std::string_view Text(std::string_view line, const TCellSpan& c) const {
    return c.Own ? std::string_view(own).substr(c.Off, c.Len) : line.substr(c.Off, c.Len);
  }

  void Read(std::string_view line) {
    cut = -1;
    cells.clear();
    own.clear();
    if (line.empty()) return;
    size_t i = 0, n = line.size();
    if (line[0] == sep_) {  // the line opens with an empty cell
      cells.push_back({});
      i = 1;
    }
    for (;;) {
      if (merged_)
        while (i < n && line[i] == ' ') ++i;
      if (i >= n) return;  // a separator at the very end adds no cell
      TCellSpan cell;
      bool goOn = sheet_ ? SheetCell(line, i, cell) : Cell(line, i, cell);
      cells.push_back(cell);
      if (!goOn) return;
    }
  }

private:
  // Reads a quoted value from the opening quote at i; doubled quotes give
  // one. Returns the position of the closing quote, or npos at line end.
  // The inner text is the span after the quote unless a doubled quote made
  // it differ (doubled true): then it is in inner.
  static size_t Quoted(std::string_view line, size_t i, bool& doubled, std::string& inner) {
    doubled = false;
    size_t k = i + 1;
    for (; k < line.size(); ++k) {
      if (line[k] != '"') continue;
      if (k + 1 < line.size() && line[k + 1] == '"') {
        doubled = true;
        break;
      }
      return k;
    }
    if (!doubled) return std::string_view::npos;
    inner.assign(line.substr(i + 1, k - i - 1));
    for (; k < line.size(); ++k) {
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

  TCellSpan OwnCell(std::string_view text) {
    TCellSpan c{own.size(), text.size(), true};
    own.append(text);
    return c;
  }

  // Modes 0, 1 and the blank-separated mode. Returns true when the row goes
  // on (the cell ended at a separator that is not the line's last character).
  bool Cell(std::string_view line, size_t& i, TCellSpan& cell) {
    size_t n = line.size();
    if (line[i] == '"') {
      bool doubled;
      std::string inner;
      size_t close = Quoted(line, i, doubled, inner);
      if (doubled)
        cell = OwnCell(inner);
      else
        cell = {i + 1, (close == std::string_view::npos ? n : close) - i - 1, false};
      if (close == std::string_view::npos || close + 1 >= n) {
        if (close == std::string_view::npos) cut = K_rcQuoteNotClosed;
        i = n;
        return false;
      }
      char endc = line[close + 1];  // passed over as the cell's end
      i = close + 2;
      if (endc != sep_) cut = K_rcAfterQuoted;
      return endc == sep_;
    }
    const size_t k = FindEither(line, i, sep_, '"');
    cell = {i, k - i, false};
    if (k >= n || line[k] == '"') {  // a quote inside a plain cell ends the row
      if (k < n) cut = K_rcQuoteInCell;
      i = n;
      return false;
    }
    i = k + 1;
    return true;
  }

  // Spreadsheet mode: TAB separated, quotes are plain inside unquoted cells.
  bool SheetCell(std::string_view line, size_t& i, TCellSpan& cell) {
    size_t n = line.size();
    if (line[i] == '"') {
      bool doubled;
      std::string inner;
      size_t close = Quoted(line, i, doubled, inner);
      if (close == std::string_view::npos) {  // never closed: opening quote kept
        cell = doubled ? OwnCell("\"" + inner) : TCellSpan{i, n - i, false};
        i = n;
        return false;
      }
      if (close + 1 >= n || line[close + 1] == '\t') {
        // Closed before a TAB or at the end of the line: quotes kept around
        // the inner text.
        cell = doubled ? OwnCell("\"" + inner + "\"") : TCellSpan{i, close + 1 - i, false};
        i = close + 2;
        return close + 1 < n;
      }
      // Anything else after the closing quote: the cell is plain text.
    }
    size_t k = line.find('\t', i);
    if (k == std::string_view::npos) k = n;
    cell = {i, k - i, false};
    i = k + 1;
    return k < n;
  }

  char sep_;
  bool merged_, sheet_;
};

char ModeSeparator(int32_t Mode) { return Mode == 0 ? ';' : (Mode == 1 || Mode == 2) ? '\t' : ' '; }

}  // namespace

void K_LoadStrMatrFromStrings(TN_ASArray& Matr, const p3::TStringList& Lines, int32_t Mode,
                              std::vector<TK_RowCut>* Cuts) {
  Matr = TN_ASArray();
  if (Lines.Count() == 0) return;
  Matr.SetLength(Lines.Count());
  MatrLineReader reader(ModeSeparator(Mode), Mode == 2);
  for (int i = 0; i < Lines.Count(); ++i) {
    const std::string_view line = Lines[i];
    reader.Read(line);
    if (Cuts && reader.cut >= 0) Cuts->push_back({i, int32_t(reader.cells.size()) - 1, uint8_t(reader.cut)});
    TN_SArray row(int64_t(reader.cells.size()));
    for (size_t k = 0; k < reader.cells.size(); ++k) row[int64_t(k)] = p3::HString(reader.Text(line, reader.cells[k]));
    Matr[i] = std::move(row);
  }
  K_SetMatrWidth(Matr, 0);
}

// ---- Cell tables ----

TK_CellTable::TK_CellTable(const TN_ASArray& Matr) {
  rowBase_.assign(size_t(Matr.Length()), nullptr);
  rowStart_.reserve(size_t(Matr.Length()) + 1);
  for (const TN_SArray& row : Matr) {
    rowStart_.push_back(cells_.size());
    for (const p3::HString& c : row) cells_.push_back(OwnSpan(c.view()));
  }
  rowStart_.push_back(cells_.size());
}

TK_CellTable::TSpan TK_CellTable::OwnSpan(std::string_view Text) {
  if (own_.size() > UINT32_MAX - Text.size() || Text.size() >= kOwn)
    throw TK_MatrSizeError("Table too large: its cells hold more than 4 GB");
  TSpan s{uint32_t(own_.size()), uint32_t(Text.size()) | kOwn};
  own_.append(Text);
  return s;
}

int32_t TK_CellTable::RowLength(int32_t Row) const {
  if (Row < 0 || Row >= Rows()) return 0;
  return width_ >= 0 ? width_ : int32_t(rowStart_[size_t(Row) + 1] - rowStart_[size_t(Row)]);
}

// The bytes of s equal to c, eight at a time: in x = word ^ c-pattern a
// byte is zero where s holds c, and ((x & 7F..) + 7F..) | x has the high
// bit of exactly the other bytes set.
int64_t K_CountByte(std::string_view s, char c) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kLows = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t pattern = kOnes * uint8_t(c);
  int64_t n = 0;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    const uint64_t x = w ^ pattern;
    const uint64_t hits = ~(((x & kLows) + kLows) | x | kLows) >> 7;  // 1 in the low bit of each byte equal to c
    n += int64_t((hits * kOnes) >> 56);                                // their sum, in the top byte
  }
  for (; i < s.size(); ++i) n += s[i] == c;
  return n;
}

void K_LoadCellTableFromStrings(TK_CellTable& Table, const p3::TStringList& Lines, int32_t Mode,
                                std::vector<TK_RowCut>* Cuts) {
  Table = TK_CellTable();
  if (Lines.Count() == 0) return;
  const char sep = ModeSeparator(Mode);
  if (sep != ' ') {  // room for the cells the separators allow (quoted ones hold fewer)
    size_t most = 0;
    for (int i = 0; i < Lines.Count(); ++i) most += size_t(K_CountByte(Lines[i], sep)) + 1;
    Table.cells_.reserve(most);
  }
  Table.rowBase_.reserve(size_t(Lines.Count()));
  Table.rowStart_.reserve(size_t(Lines.Count()) + 1);
  MatrLineReader reader(sep, Mode == 2);
  int32_t width = 0;
  for (int i = 0; i < Lines.Count(); ++i) {
    const std::string_view line = Lines[i];
    if (line.size() >= TK_CellTable::kOwn)
      throw TK_MatrSizeError(p3::Format("Table too large: line %d is longer than 2 GB", i + 1));
    reader.Read(line);
    if (Cuts && reader.cut >= 0) Cuts->push_back({i, int32_t(reader.cells.size()) - 1, uint8_t(reader.cut)});
    Table.rowBase_.push_back(line.data());
    Table.rowStart_.push_back(Table.cells_.size());
    for (const TCellSpan& c : reader.cells)
      Table.cells_.push_back(c.Own ? Table.OwnSpan(reader.Text(line, c)) : TK_CellTable::TSpan{uint32_t(c.Off), uint32_t(c.Len)});
    width = std::max(width, int32_t(reader.cells.size()));
  }
  Table.rowStart_.push_back(Table.cells_.size());
  K_CheckMatrPadding(Lines.Count(), width, int64_t(Table.cells_.size()));
  Table.width_ = width;
}

bool K_LoadStrMatrFromFile(TN_ASArray& Matr, std::string_view FileName, int32_t Mode) {
  Matr = TN_ASArray();
  if (!p3::FileExists(FileName)) return false;
  p3::TStringList lines;
  lines.LoadFromFile(FileName);
  K_LoadStrMatrFromStrings(Matr, lines, Mode);
  return true;
}

void K_LoadStrMatrFromText(TN_ASArray& Matr, std::string_view Text, int32_t Mode) {
  p3::TStringList lines;
  if (Mode == 1 || Mode == 2)
    K_SplitSpreadsheetText(lines, Text);
  else
    lines.SetText(Text);
  K_LoadStrMatrFromStrings(Matr, lines, Mode);
}

namespace {

// The text of a quoted spreadsheet cell: between the opening and the closing
// quote, doubled quotes made single, anything after the closing quote dropped.
std::string DequoteCell(std::string_view cell) {
  std::string r;
  for (size_t k = 1; k < cell.size(); ++k) {
    if (cell[k] != '"') {
      r += cell[k];
    } else if (k + 1 < cell.size() && cell[k + 1] == '"') {
      r += '"';
      ++k;
    } else {
      break;
    }
  }
  return r;
}

// A row that holds line breaks inside cells: each cell holding an LF loses
// the spreadsheet's quoting.
std::string RewriteRow(std::string_view row) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t lf = row.find('\n', pos);
    if (lf == std::string_view::npos) break;
    size_t tab = row.rfind('\t', lf);
    size_t cs = tab == std::string_view::npos ? 0 : tab + 1;
    if (cs < pos) cs = pos;
    size_t ce = row.find('\t', lf);
    if (ce == std::string_view::npos) ce = row.size();
    out.append(row.substr(pos, cs - pos));
    std::string_view cell = row.substr(cs, ce - cs);
    if (!cell.empty() && cell[0] == '"')
      out += DequoteCell(cell);
    else
      out.append(cell);
    pos = ce;
  }
  out.append(row.substr(pos));
  return out;
}

}  // namespace

void K_SplitSpreadsheetText(p3::TStringList& Lines, std::string_view Text) {
  Lines.BeginUpdate();
  Lines.Clear();
  size_t s = 0, n = Text.size();
  while (s < n) {
    size_t cr = Text.find('\r', s);
    size_t e = cr == std::string_view::npos ? n : cr;
    std::string_view row = Text.substr(s, e - s);
    if (row.find('\n') != std::string_view::npos)
      Lines.Add(RewriteRow(row));
    else
      Lines.Add(std::string(row));
    s = e;
    if (s < n) {  // the CR and one LF right after it
      ++s;
      if (s < n && Text[s] == '\n') ++s;
    }
  }
  Lines.EndUpdate();
}

void K_CheckMatrPadding(int64_t Rows, int64_t Width, int64_t Cells) {
  const int64_t padded = Rows * Width;  // both below 2^31: no overflow
  if (padded > K_MatrPadMinCells && padded > K_MatrPadMaxFactor * Cells)
    throw TK_MatrSizeError(p3::Format("Table too large: %d rows of %d cells would hold %d cells, the text gives %d",
                                      Rows, Width, padded, Cells));
}

void K_SetMatrWidth(TN_ASArray& Matr, int32_t Width) {
  if (Width < 0) Width = Matr[0].Length();  // a caller error on an empty matrix: ERangeError
  const bool longest = Width == 0;
  int64_t cells = 0;
  for (const TN_SArray& row : Matr) {
    cells += row.Length();
    if (longest) Width = std::max(Width, row.Length());
  }
  K_CheckMatrPadding(Matr.Length(), Width, cells);
  for (TN_SArray& row : Matr)
    if (row.Length() != Width) row.SetLength(Width);
}
