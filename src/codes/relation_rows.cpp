// Row operations of the relation editor over the displayed index matrix:
// duplicate search and removal, union with an operand block, cartesian
// production. Used by the relation editor frames and their tests.
#include "codes/relation_rows.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "codes/space_indexes.h"

TK_RelRows TK_RelRows::FromMatrix(int32_t cols, std::vector<int32_t> cells) {
  TK_RelRows r;
  r.Cols = cols;
  r.Cells = std::move(cells);
  // An incomplete last row is dropped: 8 cells in 3 columns give 2 rows and keep 6 cells. Without
  // columns there are no rows, and the cells are cleared.
  const size_t rows = cols > 0 ? r.Cells.size() / size_t(cols) : 0;
  r.Cells.resize(rows * size_t(std::max(cols, 0)));
  r.Order.resize(rows);
  std::iota(r.Order.begin(), r.Order.end(), 0);
  return r;
}

std::vector<int32_t> TK_RelRows::Displayed() const {
  std::vector<int32_t> out;
  out.reserve(Order.size() * size_t(std::max(Cols, 0)));
  for (int32_t p = 0; p < RowCount(); ++p) out.insert(out.end(), Row(p), Row(p) + Cols);
  return out;
}

void TK_RelRows::AppendRows(int32_t n) {
  if (n <= 0) return;
  // Without columns Cells cannot tell how many rows there are, so Order does. The first new row
  // gets this number, which keeps the storage rows numbered 0 to RowCount() - 1.
  const int32_t stored = Cols > 0 ? int32_t(Cells.size() / size_t(Cols)) : int32_t(Order.size());
  // This may move the cells, so pointers obtained from Row() before the call must not be used
  // after it.
  Cells.resize(Cells.size() + size_t(n) * size_t(std::max(Cols, 0)), -1);
  for (int32_t k = 0; k < n; ++k) Order.push_back(stored + k);
}

void TK_RelRows::AppendCols(int32_t n) {
  if (n <= 0) return;
  const size_t rows = Order.size(), was = size_t(std::max(Cols, 0)), now = was + size_t(n);
  // Every row starts at a new offset once the width changes: going from 2 to 3 columns, storage
  // row 1 moves from cell 2 to cell 3. Rows keep their storage numbers, so Order stays valid.
  std::vector<int32_t> cells(rows * now, -1);
  for (size_t r = 0; r < rows; ++r) std::copy_n(Cells.data() + r * was, was, cells.data() + r * now);
  Cells = std::move(cells);
  Cols = int32_t(now);
}

void TK_RelRows::DeleteRuns(const std::vector<std::pair<int32_t, int32_t>>& runs) {
  if (runs.empty()) return;
  // The marks go by storage row and are all set before anything moves, so the runs refer to the
  // display as it was on entry; their order does not matter and overlaps do no harm.
  std::vector<char> gone(Order.size(), 0);
  for (const auto& [first, count] : runs)
    for (int32_t p = std::max(first, 0); p < first + count && p < RowCount(); ++p) gone[size_t(Order[size_t(p)])] = 1;
  // storage rows are renumbered to stay dense
  std::vector<int32_t> newIndex(gone.size(), -1);
  const size_t cols = size_t(std::max(Cols, 0));
  size_t kept = 0;
  // Kept rows slide down in storage order. Since kept never exceeds s, a row only overwrites one
  // that was dropped or has already been moved.
  for (size_t s = 0; s < gone.size(); ++s) {
    if (gone[s]) continue;
    if (kept != s) std::memmove(Cells.data() + kept * cols, Cells.data() + s * cols, cols * sizeof(int32_t));
    newIndex[s] = int32_t(kept++);
  }
  Cells.resize(kept * cols);
  std::vector<int32_t> order;
  order.reserve(kept);
  // The display order survives with the new numbers: for Order {2, 0, 1} and display position 1
  // deleted, storage row 0 goes, newIndex is {-1, 0, 1} and Order becomes {1, 0}.
  for (int32_t s : Order)
    if (newIndex[size_t(s)] >= 0) order.push_back(newIndex[size_t(s)]);
  Order = std::move(order);
}

std::vector<int32_t> K_RelDuplicateRows(const TK_RelRows& rows) {
  std::vector<int32_t> marked;
  const int32_t n = rows.RowCount(), cols = rows.Cols;
  if (n < 2 || cols <= 0) return marked;
  std::vector<int32_t> pos(static_cast<size_t>(n));
  std::iota(pos.begin(), pos.end(), 0);
  std::vector<char> gone(size_t(n), 0);
  if (cols == 1) {
    std::vector<int32_t> key(static_cast<size_t>(n));
    for (int32_t p = 0; p < n; ++p) key[size_t(p)] = *rows.Row(p);
    std::stable_sort(pos.begin(), pos.end(), [&](int32_t a, int32_t b) { return key[size_t(a)] < key[size_t(b)]; });
    // Stability keeps equal keys in display order, so the unmarked head of each group is the row
    // shown first. Keys 5, 3, 5, 5 sort to positions 1, 0, 2, 3, and positions 2 and 3 are marked.
    for (int32_t i = n - 1; i > 0; --i)
      if (key[size_t(pos[size_t(i)])] == key[size_t(pos[size_t(i - 1)])]) gone[size_t(pos[size_t(i)])] = 1;
  } else {
    // the keys copied in display order, so that comparisons read one block
    const std::vector<int32_t> key = rows.Displayed();
    const size_t c = size_t(cols);
    auto at = [&](int32_t p) { return key.data() + size_t(p) * c; };
    auto less = [&](int32_t a, int32_t b) {
      const int32_t *x = at(a), *y = at(b);
      for (size_t k = 0; k < c; ++k)
        if (x[k] != y[k]) return x[k] < y[k];
      return false;
    };
    std::stable_sort(pos.begin(), pos.end(), less);
    for (int32_t i = n - 1; i > 0; --i)
      if (std::equal(at(pos[size_t(i)]), at(pos[size_t(i)]) + c, at(pos[size_t(i - 1)])))
        gone[size_t(pos[size_t(i)])] = 1;
  }
  // Collecting by display position rather than sort order gives the ascending list that
  // K_RelRowRuns needs to join neighbours.
  for (int32_t p = 0; p < n; ++p)
    if (gone[size_t(p)]) marked.push_back(p);
  return marked;
}

std::vector<std::pair<int32_t, int32_t>> K_RelRowRuns(const std::vector<int32_t>& positions) {
  std::vector<std::pair<int32_t, int32_t>> runs;
  for (int32_t p : positions) {
    if (!runs.empty() && runs.back().first + runs.back().second == p)
      ++runs.back().second;
    else
      runs.emplace_back(p, 1);
  }
  // Positions 1, 2, 5 give the runs (5, 1), (1, 2). Deleting from the end leaves the positions of
  // the runs still to come unchanged.
  std::reverse(runs.begin(), runs.end());
  return runs;
}

int32_t K_RelNormalizeRows(TK_RelRows& rows, int32_t type) {
  if (type != 0 || rows.RowCount() == 0) return 0;
  const std::vector<int32_t> marked = K_RelDuplicateRows(rows);
  rows.DeleteRuns(K_RelRowRuns(marked));
  return int32_t(marked.size());
}

std::vector<int32_t> K_RelColumnTargets(TN_UDBase* const* dims, int32_t count, TN_UDBase* const* opDims, int32_t n) {
  std::vector<int32_t> targets(size_t(std::max(n, 0)), -1);
  // The marks live in the dimension objects themselves, so the lookup has to stand between marking
  // and unmarking.
  K_MarkUDObjects(dims, count);
  if (n > 0) K_GetUDObjectsMarks(targets.data(), opDims, n);
  K_UnMarkUDObjects(dims, count);
  return targets;
}

namespace {
bool InsideOperand(const TK_RelRows& op, const TK_RelBlock& sel) {
  return sel.Col >= 0 && sel.Row >= 0 && sel.Col + sel.ColCount <= op.Cols && sel.Row + sel.RowCount <= op.RowCount();
}
}  // namespace

TK_RelOpResult K_RelUnion(TK_RelRows& rows, int32_t type, const TK_RelRows& operand, const TK_RelBlock& sel,
                          const std::vector<int32_t>& targets) {
  if (sel.Empty() || !InsideOperand(operand, sel)) return K_relNoOperandBlock;
  // This is decided before any row is appended, so a refused union leaves the relation unchanged.
  bool shared = false;
  for (int32_t j = 0; j < sel.ColCount && size_t(j) < targets.size(); ++j)
    shared = shared || (targets[size_t(j)] >= 0 && targets[size_t(j)] < rows.Cols);
  if (!shared) return K_relNoSharedDims;
  const int32_t base = rows.RowCount();
  rows.AppendRows(sel.RowCount);
  for (int32_t i = 0; i < sel.RowCount; ++i) {
    const int32_t* src = operand.Row(sel.Row + i);
    // Taken after AppendRows, whose resize could have moved the cells; nothing in the loop resizes
    // them again.
    int32_t* dst = rows.Row(base + i);
    for (int32_t j = 0; j < sel.ColCount && size_t(j) < targets.size(); ++j) {
      const int32_t t = targets[size_t(j)];
      // When two operand columns have the same target, the later one wins.
      if (t >= 0 && t < rows.Cols) dst[t] = src[sel.Col + j];
    }
  }
  K_RelNormalizeRows(rows, type);
  return K_relDone;
}

TK_RelOpResult K_RelProduct(TK_RelRows& rows, int32_t type, int32_t first, int32_t count, const TK_RelRows& operand,
                            const TK_RelBlock& sel) {
  if (count <= 0 || first < 0 || first + count > rows.RowCount()) return K_relNoRows;
  if (sel.Empty() || !InsideOperand(operand, sel)) return K_relNoOperandBlock;
  // The old width must be read before AppendCols: it is both the number of cells copied from each
  // selected row and the column where the operand's cells start.
  const int32_t d = rows.Cols;
  rows.AppendCols(sel.ColCount);
  const int32_t base = rows.RowCount();
  // All rows are added at once, so the pointers used in the loops stay valid. Two selected rows
  // and a block of three operand rows give 6 new rows, and operand row i with selected row k lands
  // at base + i * 2 + k.
  rows.AppendRows(sel.RowCount * count);
  int32_t next = base;
  for (int32_t i = 0; i < sel.RowCount; ++i) {
    const int32_t* src = operand.Row(sel.Row + i) + sel.Col;
    for (int32_t k = 0; k < count; ++k) {
      int32_t* dst = rows.Row(next++);
      std::copy_n(rows.Row(first + k), d, dst);
      std::copy_n(src, sel.ColCount, dst + d);
    }
  }
  K_RelNormalizeRows(rows, type);
  return K_relDone;
}
