// A relation's index matrix as its editor shows it (storage rows plus the
// display order) and the row operations the relation editor runs over it:
// removal of duplicate rows, union with an operand's selected block and
// cartesian production. The relation editor frames drive the grid by them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class TN_UDBase;

// Storage rows (row-major, Cols cells each) and the displayed rows: Order[p]
// is the storage row shown at display position p. Rows are appended at the
// end of both; a deleted displayed row leaves the storage too.
struct TK_RelRows {
  int32_t Cols = 0;
  std::vector<int32_t> Cells;
  std::vector<int32_t> Order;

  // cols columns, rows given row-major in display order (identity order)
  static TK_RelRows FromMatrix(int32_t cols, std::vector<int32_t> cells);
  int32_t RowCount() const { return int32_t(Order.size()); }
  const int32_t* Row(int32_t pos) const { return Cells.data() + size_t(Order[size_t(pos)]) * size_t(Cols); }
  int32_t* Row(int32_t pos) { return Cells.data() + size_t(Order[size_t(pos)]) * size_t(Cols); }
  // the cells in display order, row-major
  std::vector<int32_t> Displayed() const;
  // n new rows at the end, every cell -1
  void AppendRows(int32_t n);
  // n new columns after the last, every new cell -1
  void AppendCols(int32_t n);
  // removes the displayed rows of the runs (display first, count)
  void DeleteRuns(const std::vector<std::pair<int32_t, int32_t>>& runs);
};

// Display positions (ascending) of the rows equal to an earlier shown row:
// a stable sort of the displayed rows by their cells (signed, column by
// column), then a walk from the end marking every row whose key equals the
// one before it, so that of equal rows the one shown first stays.
std::vector<int32_t> K_RelDuplicateRows(const TK_RelRows& rows);
// Maximal runs (first, count) of consecutive positions, the last run first:
// the order in which the grid deletes them.
std::vector<std::pair<int32_t, int32_t>> K_RelRowRuns(const std::vector<int32_t>& positions);
// Removes duplicate rows when type is 0 (unordered set); other types and an
// empty relation are left alone. Returns the number of rows removed.
int32_t K_RelNormalizeRows(TK_RelRows& rows, int32_t type);

// A selected block: display positions of rows, column indexes.
struct TK_RelBlock {
  int32_t Col = 0, ColCount = 0, Row = 0, RowCount = 0;
  bool Empty() const { return ColCount <= 0 || RowCount <= 0; }
};

// Outcome of union and production.
enum TK_RelOpResult : int32_t {
  K_relDone = 0,
  K_relNoOperandBlock,  // the operand's selected block is empty
  K_relNoRows,          // no rows of the edited relation selected (production)
  K_relNoSharedDims,    // no selected operand column has a dimension of the edited relation
};

// For each of the n operand dimensions, the edited relation's column of the
// same dimension (the last one when repeated) or -1. Uses the objects'
// Marker fields and leaves them 0.
std::vector<int32_t> K_RelColumnTargets(TN_UDBase* const* dims, int32_t count, TN_UDBase* const* opDims,
                                        int32_t n);
// Union: appends one row per selected operand row, copying its selected
// cells into targets[j] (for operand column sel.Col + j; -1 leaves the cell
// -1); then K_RelNormalizeRows with type.
TK_RelOpResult K_RelUnion(TK_RelRows& rows, int32_t type, const TK_RelRows& operand, const TK_RelBlock& sel,
                          const std::vector<int32_t>& targets);
// Production: the selected rows (display first, count) of rows times the
// operand's selected block. Appends sel.ColCount columns (-1 in the old
// rows), then for each selected operand row and within it each selected
// row, a new row of that row's old cells followed by the operand's cells;
// then K_RelNormalizeRows with type.
TK_RelOpResult K_RelProduct(TK_RelRows& rows, int32_t type, int32_t first, int32_t count, const TK_RelRows& operand,
                            const TK_RelBlock& sel);
