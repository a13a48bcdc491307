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

void N_AddHexDump(std::string_view AText, p3::TStringList& AStrings, int32_t AMaxBytes) {
  static const char kHex[] = "0123456789ABCDEF";
  const int64_t maxLines = (int64_t(AMaxBytes) + 15) / 16;
  const int64_t needLines = std::max<int64_t>(1, (int64_t(AText.size()) + 15) / 16);
  const int64_t lines = std::min(maxLines, needLines);
  for (int64_t l = 0; l < lines; ++l) {
    const size_t off = size_t(l) * 16;
    const size_t count = std::min<size_t>(16, AText.size() - off);
    std::string line = p3::IntToHex(int64_t(off), 8) + " ";
    std::string chars;
    for (size_t b = 0; b < count; ++b) {
      const uint8_t byte = uint8_t(AText[off + b]);
      line += kHex[byte >> 4];
      line += kHex[byte & 15];
      line += ' ';
      if (b == 3 || b == 7 || b == 11) line += "| ";
      chars += byte == '\r' ? char(182) : byte == '\t' ? char(176) : char(byte);
    }
    if (line.size() < 64) line.resize(64, ' ');
    for (size_t at : {size_t(12), size_t(8), size_t(4)})
      if (chars.size() > at) chars.insert(at, 1, '|');
    AStrings.Add(line + " " + chars);
  }
}

void N_DosToWinStr(std::string_view AText, std::string& AResult) {
  // Code page 866, 0x80..0xFF, as Unicode; characters 1251 lacks are given
  // their nearest look (box lines as + - |, shades and blocks as ?).
  static const char16_t kCp866[128] = {
      0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
      0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
      0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
      0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
      0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
      0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
      0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
      0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
      0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
      0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};
  AResult.resize(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    const uint8_t c = uint8_t(AText[i]);
    if (c < 0x80) {
      AResult[i] = char(c);
      continue;
    }
    const char16_t u = kCp866[c - 0x80];
    char w;
    if (u == 0x2502 || u == 0x2551) w = '|';
    else if (u == 0x2500 || u == 0x2550) w = '-';
    else if (u >= 0x2500 && u < 0x2580) w = '+';
    else if (u == 0x2219) w = char(0xB7);
    else w = char(p3::UnicodeToCp1251(u));
    AResult[i] = w;
  }
}

void N_CopyFile(std::string_view ASrcName, std::string_view ADestName) {
  p3::TFileStream src(ASrcName, p3::fmOpenRead);
  p3::TFileStream dst(ADestName, p3::fmCreate);
  try {
    dst.CopyFrom(src, 0);
  } catch (...) {
    dst.Abandon();
    throw;
  }
  dst.Close();
}
