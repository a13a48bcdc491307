// String matrices, table text files, hex dumps, OEM text and file copy.
#include "base/string_matrices.h"

#include <algorithm>
#include <vector>

#include "base/data_file.h"
#include "base/table_text.h"
#include "base/text_scan.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace {

// The drawing side's warning (a message box headed "Warning:  "); stands in
// for the info-window module's warning until that module is in the base layer.
void ShowMissingFileWarning(const std::string& text) {
  p3::MessageDlg("Warning:  " + text, p3::mtWarning, p3::mbOK);
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Splits file bytes into lines ending at CR LF, LF or a lone CR.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      lines.push_back(bytes.substr(start, i - start));
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

TN_SArray MakeRow(const std::vector<std::string>& cells) {
  TN_SArray row;
  row.SetLength(int64_t(cells.size()));
  for (size_t k = 0; k < cells.size(); ++k) row[int64_t(k)] = p3::HString(cells[k]);
  return row;
}

std::string Quoted(std::string_view cell) { return N_QuoteStr(cell, '"'); }

}  // namespace

namespace {
std::string_view TableTrimView(std::string_view v) {
  while (!v.empty() && uint8_t(v.front()) <= ' ') v.remove_prefix(1);
  while (!v.empty() && uint8_t(v.back()) <= ' ') v.remove_suffix(1);
  return v;
}
}  // namespace

int32_t N_LoadStrMatrFromFile(TN_ASArray& AMatr, std::string_view AFileName, std::string_view ABeginMarker,
                              std::string_view AEndMarker) {
  AMatr = TN_ASArray();
  if (!p3::FileExists(AFileName)) {
    ShowMissingFileWarning("Error: File  \"" + std::string(AFileName) + "\"  is absent.");
    return -1;
  }
  const std::string bytes = p3::ReadFileBytes(AFileName);
  const std::vector<std::string_view> lines = SplitLines(bytes);
  size_t i = 0;
  if (!ABeginMarker.empty()) {
    while (i < lines.size() && !StartsWith(lines[i], ABeginMarker)) ++i;
    if (i == lines.size()) return 0;
    ++i;  // the marker line itself
  }
  std::vector<std::vector<std::string>> rows;
  for (; i < lines.size(); ++i) {
    std::string s = p3::Trim(lines[i]);
    if (s.empty()) continue;
    if (!AEndMarker.empty() && StartsWith(lines[i], AEndMarker)) break;
    // The tokens N_ScanToken would take in turn, read in one pass over the
    // line (rescanning the rest for every token is quadratic on long lines).
    std::vector<std::string> cells;
    std::string_view v = TableTrimView(s);
    while (!v.empty()) {
      if (v[0] == '"') {
        const size_t q = v.find('"', 1);
        cells.emplace_back(v.substr(1, q == std::string_view::npos ? std::string_view::npos : q - 1));
        v.remove_prefix(q == std::string_view::npos ? v.size() : q + 1);
      } else {
        const size_t b = v.find(' ');
        cells.emplace_back(v.substr(0, b));
        v.remove_prefix(b == std::string_view::npos ? v.size() : b + 1);
      }
      v = TableTrimView(v);
    }
    rows.push_back(std::move(cells));
  }
  AMatr.SetLength(int64_t(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) AMatr[int64_t(r)] = MakeRow(rows[r]);
  N_SetStrMatrRowsLength(AMatr, 0);
  return 0;
}

// Matching rule on the first cell: with APrefix1 empty, an empty cell
// matches; otherwise a cell beginning with APrefix1 matches, then each of
// APrefix2 and APrefix3 in turn: an empty prefix matches an empty cell, a
// given one a cell beginning with it. Prefixes are compared exactly.
void N_RemoveMatchingRows(TN_ASArray& AMatr, std::string_view APrefix1, std::string_view APrefix2,
                          std::string_view APrefix3) {
  auto matches = [&](std::string_view first) {
    if (APrefix1.empty()) return first.empty();
    if (StartsWith(first, APrefix1)) return true;
    for (std::string_view p : {APrefix2, APrefix3}) {
      if (p.empty() ? first.empty() : StartsWith(first, p)) return true;
    }
    return false;
  };
  int32_t kept = 0;
  for (int32_t r = 0; r < AMatr.Length(); ++r) {
    if (matches(AMatr[r][0].view())) continue;  // a row without cells is a range error
    if (kept != r) AMatr[kept] = AMatr[r];
    ++kept;
  }
  AMatr.SetLength(kept);
}

void N_SetStrMatrRowsLength(TN_ASArray& AMatr, int32_t ALength) {
  if (AMatr.Length() == 0) return;
  if (ALength < 0) ALength = AMatr[0].Length();
  const bool longest = ALength == 0;
  int64_t cells = 0;
  for (const TN_SArray& row : AMatr) {
    cells += row.Length();
    if (longest) ALength = std::max(ALength, row.Length());
  }
  K_CheckMatrPadding(AMatr.Length(), ALength, cells);
  for (TN_SArray& row : AMatr)
    if (row.Length() != ALength) row.SetLength(ALength);
}

void N_CellWithDelim(std::string_view ACell, char ADelim, std::string& AResult) {
  const bool quote = ACell.find_first_of(std::string_view(";\"\n\r", 4)) != std::string_view::npos ||
                     ACell.find(ADelim) != std::string_view::npos;
  AResult = quote ? Quoted(ACell) : std::string(ACell);
  AResult += ADelim;
}

void N_StrMatrToDelimStrings(const TN_ASArray& AMatr, p3::TStringList& AList, char ADelim) {
  std::string line, cell;
  for (const TN_SArray& row : AMatr) {
    line.clear();
    for (const p3::HString& c : row) {
      N_CellWithDelim(c.view(), ADelim, cell);
      line += cell;
    }
    if (!line.empty()) line.pop_back();
    AList.Add(line);
  }
}

void N_StrMatrToAlignedStrings(const TN_ASArray& AMatr, p3::TStringList& AList, int32_t AGap) {
  if (AMatr.Length() == 0) return;
  const int32_t n = AMatr[0].Length();
  std::vector<std::vector<std::string>> cells(size_t(AMatr.Length()));
  std::vector<size_t> width(size_t(n), 0);
  for (int32_t r = 0; r < AMatr.Length(); ++r) {
    const TN_SArray& row = AMatr[r];
    if (row.Length() < n) throw p3::ERangeError();
    for (int32_t k = 0; k < n; ++k) {
      std::string_view c = row[k].view();
      cells[size_t(r)].push_back(c.find_first_of(" \"") != std::string_view::npos ? Quoted(c) : std::string(c));
      width[size_t(k)] = std::max(width[size_t(k)], cells[size_t(r)].back().size());
    }
  }
  // 0-based column starts; a line ends one blank after the start that would
  // follow the last column, so the last column is followed by AGap + 1 blanks.
  std::vector<size_t> pos(size_t(n) + 1, 0);
  for (int32_t k = 0; k < n; ++k) pos[size_t(k) + 1] = pos[size_t(k)] + width[size_t(k)] + size_t(std::max(AGap, 0));
  for (const auto& rowCells : cells) {
    std::string line(pos[size_t(n)] + 1, ' ');
    for (int32_t k = 0; k < n; ++k) line.replace(pos[size_t(k)], rowCells[size_t(k)].size(), rowCells[size_t(k)]);
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    AList.Add(line);
  }
}

void N_StrMatrToStrings(const TN_ASArray& AMatr, p3::TStringList& AList, int32_t AMode) {
  switch (AMode) {
    case 0: N_StrMatrToDelimStrings(AMatr, AList, ';'); break;
    case 1: N_StrMatrToDelimStrings(AMatr, AList, '\t'); break;
    default: N_StrMatrToAlignedStrings(AMatr, AList, AMode == 4 ? 3 : 1); break;
  }
}

void N_SaveStrMatrToFile(const TN_ASArray& AMatr, std::string_view AFileName, int32_t AMode) {
  p3::TStringList list;
  N_StrMatrToStrings(AMatr, list, AMode);
  K_DFSaveStrings(list, AFileName, K_DFCreatePlain);
}

void N_StrMatrToTabText(const TN_ASArray& AMatr, std::string& AText) {
  AText.clear();
  for (const TN_SArray& row : AMatr) {
    if (row.Length() == 0) throw p3::ERangeError();
    for (const p3::HString& c : row) {
      AText += c.view();
      AText += '\t';
    }
    AText.back() = '\r';
    AText += '\n';
  }
}
