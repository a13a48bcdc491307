// String matrices (TN_ASArray: one TN_SArray per row) from delimited text,
// blank-separated text and text copied from a spreadsheet (quoted cells with
// line breaks), padding rows to one width, and the guard that refuses a
// padding far larger than the text. Used by the table importers and the
// string-matrix files.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/array_types.h"
#include "platform/exceptions.h"
#include "platform/huge_pages.h"
#include "platform/strings.h"

// A row that a double quote ended before its line did (modes other than 2).
enum : uint8_t {
  K_rcQuoteInCell = 0,     // a quote inside a cell that did not begin with one: the rest of the line is dropped
  K_rcAfterQuoted = 1,     // text after a quoted cell's closing quote: the rest of the line is dropped
  K_rcQuoteNotClosed = 2,  // a quoted cell never closed: the rest of the line is that cell
};
struct TK_RowCut {
  int32_t Line = 0;  // 0-based line
  int32_t Cell = 0;  // 0-based cell where the row ended
  uint8_t Kind = 0;
};
// Mode 0: cells separated by ";"; 1: by TAB; 2: by TAB with a spreadsheet's
// quoting; other: by runs of blanks. Cuts, when given, receives every row
// that a quote ended early, in line order.
void K_LoadStrMatrFromStrings(TN_ASArray& Matr, const p3::TStringList& Lines, int32_t Mode,
                              std::vector<TK_RowCut>* Cuts = nullptr);

// A table's cells as K_LoadStrMatrFromStrings splits them, without a copy
// of each: a cell is a span of the line it was read from (the lines must
// outlive the table unchanged), or, when its text is not the line's bytes
// as they stand (doubled quotes made one), a span of the table's own store.
// Rows read from lines are as wide as the longest (padding cells are empty);
// rows taken from a matrix keep their lengths. 8 bytes a cell, against a
// string block each in a matrix.
class TK_CellTable {
public:
  TK_CellTable() = default;
  // The cells of a matrix, copied into the table's store.
  explicit TK_CellTable(const TN_ASArray& Matr);
  int32_t Rows() const { return int32_t(rowStart_.empty() ? 0 : rowStart_.size() - 1); }
  int32_t RowLength(int32_t Row) const;  // 0 outside
  // "" outside the rows or past the row's cells.
  std::string_view Cell(int32_t Row, int32_t Col) const {
    if (Row < 0 || Col < 0 || Row >= Rows()) return {};
    const size_t s = rowStart_[size_t(Row)];
    if (size_t(Col) >= rowStart_[size_t(Row) + 1] - s) return {};
    const TSpan c = cells_[s + size_t(Col)];
    const char* base = (c.Len & kOwn) ? own_.data() : rowBase_[size_t(Row)];
    return {base + c.Off, c.Len & ~kOwn};
  }

private:
  friend void K_LoadCellTableFromStrings(TK_CellTable&, const p3::TStringList&, int32_t, std::vector<TK_RowCut>*);
  static constexpr uint32_t kOwn = 0x80000000u;  // in TSpan::Len: the text is in own_
  struct TSpan {
    uint32_t Off, Len;
  };
  TSpan OwnSpan(std::string_view Text);
  std::vector<const char*> rowBase_;  // each row's line
  std::vector<size_t> rowStart_;      // Rows() + 1 entries into cells_
  std::vector<TSpan, p3::THugePageAllocator<TSpan>> cells_;  // 8 bytes a cell: large, filled in order
  std::string own_;
  int32_t width_ = -1;  // of every row, -1: each row its own
};
// The bytes of s equal to c (a line's separators), eight at a time.
int64_t K_CountByte(std::string_view s, char c);
// The cells of the lines as K_LoadStrMatrFromStrings gives them (the same
// modes, cuts and padding check), as a cell table.
void K_LoadCellTableFromStrings(TK_CellTable& Table, const p3::TStringList& Lines, int32_t Mode,
                                std::vector<TK_RowCut>* Cuts = nullptr);

bool K_LoadStrMatrFromFile(TN_ASArray& Matr, std::string_view FileName, int32_t Mode);
void K_LoadStrMatrFromText(TN_ASArray& Matr, std::string_view Text, int32_t Mode);
void K_SplitSpreadsheetText(p3::TStringList& Lines, std::string_view Text);
// Width < 0: the length of row 0; 0: the longest row. Refused (with the
// matrix unchanged) when the padded matrix would break K_CheckMatrPadding.
void K_SetMatrWidth(TN_ASArray& Matr, int32_t Width);
// A table text of a few short lines and one long one would pad into far more
// cells than it holds: padding Rows rows to Width cells is refused with
// TK_MatrSizeError when the result exceeds both K_MatrPadMinCells cells and
// K_MatrPadMaxFactor times the Cells the rows hold. Table loaders and
// importers check with it before padding.
P3_EXCEPTION_CLASS(TK_MatrSizeError, p3::Exception, "Table too large")
constexpr int64_t K_MatrPadMinCells = int64_t(1) << 24;
constexpr int64_t K_MatrPadMaxFactor = 4;
void K_CheckMatrPadding(int64_t Rows, int64_t Width, int64_t Cells);
