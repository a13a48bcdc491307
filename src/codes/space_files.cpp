// Reading and writing the code space and subspace text files.
#include "codes/space_files.h"

#include <algorithm>
#include <vector>

#include "base/data_file.h"
#include "base/string_matrices.h"
#include "base/vectors.h"
#include "codes/data_spaces.h"
#include "codes/space_store.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tree/type_codes.h"

namespace {

[[noreturn]] void SpaceFileAssert() { p3::RaiseAssertion("Error!", "N_Tree\\N_ME1", 0); }

// Compared as an unsigned byte, so letters of 128 and up, negative where char is signed, are not
// taken for blanks; tabs and other control bytes are.
bool IsBlank(char c) { return uint8_t(c) <= ' '; }

// The words of one line; a quoted word runs to the closing quote, "" inside
// standing for one quote.
std::vector<std::string> LineWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string w;
    if (line[i] == '"') {
      ++i;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            w += '"';
            i += 2;
            continue;
          }
          // The word ends here even when no blank follows, so "a"b reads as two words. Without a
          // closing quote the word runs to the end of the line.
          ++i;
          break;
        }
        w += line[i++];
      }
    } else {
      while (i < line.size() && line[i] != ' ') w += line[i++];
      while (!w.empty() && IsBlank(w.back())) w.pop_back();
    }
    // A quoted word may be empty and is still pushed: it holds the column of an empty cell between
    // filled ones.
    words.push_back(std::move(w));
  }
  return words;
}

std::string CellText(std::string_view c, bool quoteEmpty) {
  if (c.empty()) return quoteEmpty ? "\"\"" : "";
  if (c.find_first_of(" \"") == std::string_view::npos) return std::string(c);
  std::string q = "\"";
  for (char ch : c) {
    if (ch == '"') q += '"';
    q += ch;
  }
  return q + '"';
}

}  // namespace

void K_ReadCodeSpaceTable(TN_ASArray& rows, std::string_view fileName) {
  const std::string bytes = p3::ReadFileBytes(fileName);
  std::vector<std::vector<std::string>> table;
  size_t start = 0;
  // Runs one step past the last byte so that a final line without a line end is taken too. Between
  // CR and LF an empty line arises, which the test for words drops.
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n') continue;
    std::vector<std::string> w = LineWords(std::string_view(bytes).substr(start, i - start));
    if (!w.empty()) table.push_back(std::move(w));
    start = i + 1;
  }
  // Built aside and moved into rows at the end, so a file that fails to load leaves the caller's
  // rows as they were.
  TN_ASArray m;
  m.SetLength(int64_t(table.size()));
  for (size_t r = 0; r < table.size(); ++r) {
    TN_SArray row;
    row.SetLength(int64_t(table[r].size()));
    for (size_t k = 0; k < table[r].size(); ++k) row[int64_t(k)] = p3::HString(table[r][k]);
    m[int64_t(r)] = std::move(row);
  }
  N_SetStrMatrRowsLength(m, 0);
  rows = std::move(m);
}

void K_WriteCodeSpaceTable(const TN_ASArray& rows, std::string_view fileName) {
  p3::TStringList lines;
  const int32_t n = rows.Length() > 0 ? rows[0].Length() : 0;
  std::vector<std::vector<std::string>> cells(size_t(rows.Length()));
  std::vector<size_t> width(size_t(n), 0);
  for (int32_t r = 0; r < rows.Length(); ++r) {
    const TN_SArray& row = rows[r];
    // The first row sets the column count: a shorter row raises before the file is written, and
    // cells of a longer row beyond that count are left out.
    if (row.Length() < n) throw p3::ERangeError();
    int32_t lastFull = -1;
    for (int32_t k = 0; k < n; ++k)
      if (!row[k].view().empty()) lastFull = k;
    for (int32_t k = 0; k < n; ++k) {
      // Empty cells before the last filled one need quotes, or the reader would shift the later
      // cells left: A, empty, x is written as A "" x, while A, empty, empty is written as A alone.
      cells[size_t(r)].push_back(CellText(row[k].view(), k < lastFull));
      width[size_t(k)] = std::max(width[size_t(k)], cells[size_t(r)].back().size());
    }
  }
  for (const auto& rowCells : cells) {
    std::string line;
    for (int32_t k = 0; k < n; ++k) {
      line += rowCells[size_t(k)];
      // Pads to the widest cell of the column plus three: with width 5 the cell ab gets 6 blanks.
      if (k + 1 < n) line.append(width[size_t(k)] - rowCells[size_t(k)].size() + 3, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.Add(line);
  }
  K_DFSaveStrings(lines, fileName, K_DFCreatePlain);
}

void N_ExportDCSpaceToFile(TK_UDDCSpace* space, std::string_view fileName) {
  if (!space) SpaceFileAssert();
  const std::vector<std::string> t[3] = {K_DCSpaceTexts(space, 0), K_DCSpaceTexts(space, 1),
                                         K_DCSpaceTexts(space, 2)};
  TN_ASArray m;
  m.SetLength(int64_t(t[0].size()));
  for (size_t i = 0; i < t[0].size(); ++i) {
    TN_SArray row;
    row.SetLength(3);
    for (size_t k = 0; k < 3; ++k)
      if (i < t[k].size()) row[int64_t(k)] = p3::HString(t[k][i]);
    m[int64_t(i)] = std::move(row);
  }
  K_WriteCodeSpaceTable(m, fileName);
}

void N_ImportDCSpaceFromFile(TK_UDDCSpace* space, std::string_view fileName) {
  TN_ASArray m;
  K_ReadCodeSpaceTable(m, fileName);
  if (m.Length() == 0) throw p3::ERangeError();
  // Copied before the next call removes the rows beginning with "*", which would take this cell
  // with them.
  const std::string head = p3::Trim(m[0].Length() > 0 ? m[0][0].view() : std::string_view());
  N_RemoveMatchingRows(m, "*", "", "");
  if (m.Length() > 0) N_SetStrMatrRowsLength(m, 3);
  if (!space) SpaceFileAssert();
  std::vector<std::string> t[3];
  for (const TN_SArray& row : m)
    for (int k = 0; k < 3; ++k) t[k].emplace_back(row[k].view());
  const std::vector<std::string>* p[3] = {&t[0], &t[1], &t[2]};
  K_SetDCSpaceTexts(space, p);
  if (!head.empty() && head[0] == '*') {
    // The head is the first cell alone, split into words again, so mark, name and alias must share
    // one quoted cell: "* Fuel Types" gives the name Fuel and the alias Types. A bare * leaves the
    // name alone and empties the alias.
    const std::vector<std::string> parts = LineWords(head);
    if (parts.size() > 1) space->ObjName = parts[1];
    space->ObjAliase = p3::HString(parts.size() > 2 ? std::string_view(parts[2]) : std::string_view());
  }
}

void N_ExportDCSSpaceToFile(TK_UDVector* css, std::string_view fileName) {
  if (!css) SpaceFileAssert();
  TK_UDDCSpace* space = K_GetOwnerDCSpace(css);
  const TK_RArray* vals = css->Values();
  const bool ints = vals && vals->ElemSType.TypeCode == K_isInteger;
  // Values that are not Integer give an empty table. Without an owner space elems is 0, so each
  // position is written with "-1".
  const int32_t n = ints ? vals->ElemCount : 0;
  const int32_t elems = space ? space->ItemsCount() : 0;
  TN_ASArray m;
  m.SetLength(n);
  for (int32_t i = 0; i < n; ++i) {
    TN_SArray row;
    row.SetLength(3);
    row[0] = p3::HString(p3::IntToStr(i));
    const int32_t e = vals->At<int32_t>(i);
    if (e >= 0 && e < elems) {
      row[1] = *space->PItemInfo(0, e);
      row[2] = *space->PItemInfo(1, e);
    } else {
      row[1] = p3::HString("-1");
    }
    m[i] = std::move(row);
  }
  K_WriteCodeSpaceTable(m, fileName);
}

void N_ImportDCSSpaceFromFile(TK_UDDCSSpace* css, std::string_view fileName) {
  if (!css) SpaceFileAssert();
  TN_ASArray m;
  K_ReadCodeSpaceTable(m, fileName);
  N_RemoveMatchingRows(m, "", "", "");
  std::vector<p3::HString> codes;
  for (const TN_SArray& row : m) {
    if (row.Length() < 2) throw p3::ERangeError();
    codes.push_back(row[1]);
  }
  TK_UDDCSpace* space = css->GetDCSpace();
  TK_RArray* keys = space ? space->ItemsArray(0) : nullptr;
  // These -1 values stand when the subspace has no space or the space has no code array.
  std::vector<int32_t> inds(codes.size(), -1);
  if (keys && !codes.empty())
    K_BuildIndsByStrings(inds.data(), codes.data(), int32_t(codes.size()),
                         static_cast<const p3::HString*>(keys->FirstElemPtr()), keys->ElemCount);
  // Entries follow the order of the rows; the position number in the first cell does not place
  // them.
  css->SetItemsInds(inds.data(), int32_t(inds.size()), false);
}
