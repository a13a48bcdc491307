// The relation editor's row operations over the displayed matrix: duplicate
// removal (stable, first shown stays, in display order), deletion runs,
// union targets through the dimensions' markers, union and production.
#include "codes/relation_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>

#include "tree/objects.h"

namespace {

using V = std::vector<int32_t>;
using Runs = std::vector<std::pair<int32_t, int32_t>>;

// Checks the row operations of the relation editor on small matrices whose cells are written row
// by row. Cells keep the storage rows and Order maps a display position to a storage row, so Shown
// takes an optional order to make the two differ. The operations are given display positions, and
// results are mostly compared through Displayed(), which lists the cells as shown. A cell without
// an element is -1.
TK_RelRows Shown(int32_t cols, V cells, V order = {}) {
  TK_RelRows r = TK_RelRows::FromMatrix(cols, std::move(cells));
  if (!order.empty()) r.Order = std::move(order);
  return r;
}

TEST(RelationRows, NormalizeKeepsTheFirstShownOfEqualRows) {
  struct Case {
    const char* name;
    int32_t type;
    TK_RelRows rows;
    V marked;     // display positions found equal to an earlier row
    V displayed;  // after K_RelNormalizeRows
  };
  const Case cases[] = {
      {"one column", 0, Shown(1, {5, 3, 5, 5, -1, 3}), {2, 3, 5}, {5, 3, -1}},
      {"three columns", 0, Shown(3, {1, 2, 3, 1, 2, 4, 1, 2, 3, 0, 0, 0, 1, 2, 4}), {2, 4}, {1, 2, 3, 1, 2, 4, 0, 0, 0}},
      {"signed order, no equal rows", 0, Shown(2, {-1, 0, 0, -1, -1, -1, 0, 0}), {}, {-1, 0, 0, -1, -1, -1, 0, 0}},
      // storage 0 = (7,7) shown last: the copy shown first (storage 2) stays
      {"display order rules", 0, Shown(2, {7, 7, 1, 1, 7, 7}, {2, 1, 0}), {2}, {7, 7, 1, 1}},
      {"type 1 removes nothing", 1, Shown(1, {4, 4, 4}), {1, 2}, {4, 4, 4}},
      {"type 2 removes nothing", 2, Shown(1, {4, 4}), {1}, {4, 4}},
      {"all equal", 0, Shown(2, {9, 1, 9, 1, 9, 1, 9, 1}), {1, 2, 3}, {9, 1}},
      {"no rows", 0, Shown(3, {}), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Positions are display positions. With order {2, 1, 0} the rows are shown as (7,7), (1,1),
    // (7,7), so position 2 is marked although it is storage row 0.
    EXPECT_EQ(K_RelDuplicateRows(c.rows), c.marked);
    TK_RelRows rows = c.rows;
    const int32_t removed = K_RelNormalizeRows(rows, c.type);
    EXPECT_EQ(rows.Displayed(), c.displayed);
    // Equal rows are found whatever the type is, but they are deleted for type 0 alone; types 1
    // and 2 report 0 removed rows and keep the matrix.
    EXPECT_EQ(removed, c.type == 0 ? int32_t(c.marked.size()) : 0);
    EXPECT_EQ(rows.Cells.size(), c.displayed.size());  // the storage holds no deleted row
  }
}

TEST(RelationRows, RunsAreMaximalAndLastFirst) {
  const std::pair<V, Runs> cases[] = {
      {{}, {}},
      {{4}, {{4, 1}}},
      {{1, 2, 3, 7, 9, 10}, {{9, 2}, {7, 1}, {1, 3}}},
      {{0, 2, 4}, {{4, 1}, {2, 1}, {0, 1}}},
  };
  // A run is (first position, length). Going from the last run to the first keeps the positions of
  // the runs still to come valid while rows are deleted: {1, 2, 3, 7, 9, 10} gives (9,2), (7,1),
  // (1,3).
  for (const auto& [positions, runs] : cases) EXPECT_EQ(K_RelRowRuns(positions), runs);
}

TEST(RelationRows, DuplicateSearchAgreesWithAPlainScanOnRandomRows) {
  // The fixed seed makes the generator give the same numbers in each run, so a failure can be
  // repeated.
  std::mt19937 rng(7);
  for (int32_t cols : {1, 2, 3, 5}) {
    SCOPED_TRACE(cols);
    const int32_t n = 400;
    V cells(size_t(n * cols));
    // The cast comes before the subtraction because rng() is unsigned and 0 - 1 would wrap. The
    // cells are -1 .. 2, few enough values for many equal rows: one column allows 4 different
    // rows, five columns 1024, against 400 rows.
    for (auto& c : cells) c = int32_t(rng() % 4) - 1;
    V order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // A shuffled order makes display and storage order differ, so a search that kept the first
    // stored row instead of the first shown one would fail.
    std::shuffle(order.begin(), order.end(), rng);
    const TK_RelRows rows = Shown(cols, cells, order);
    V expected;
    for (int32_t p = 0; p < n; ++p)
      for (int32_t q = 0; q < p; ++q)
        if (std::equal(rows.Row(p), rows.Row(p) + cols, rows.Row(q))) {
          expected.push_back(p);
          // One earlier equal row is enough. Without the break a position would be listed once per
          // earlier copy, and the result has each position once, ascending.
          break;
        }
    EXPECT_EQ(K_RelDuplicateRows(rows), expected);
  }
}

TEST(RelationRows, AppendAndDeleteKeepDisplayOrder) {
  TK_RelRows r = Shown(2, {1, 2, 3, 4, 5, 6}, {2, 0, 1});
  r.AppendCols(1);
  r.AppendRows(1);
  EXPECT_EQ(r.Displayed(), (V{5, 6, -1, 1, 2, -1, 3, 4, -1, -1, -1, -1}));
  // Positions 1 and 2 are storage rows 0 and 1, as Order is {2, 0, 1, 3} after the append. Storage
  // rows 2 and 3 remain and move down to 0 and 1, so Order has to be renumbered to {0, 1}.
  r.DeleteRuns({{1, 2}});
  EXPECT_EQ(r.Displayed(), (V{5, 6, -1, -1, -1, -1}));
  EXPECT_EQ(r.Order, (V{0, 1}));
}

struct Dims {
  std::vector<TN_UDBase*> objs;
  explicit Dims(int n) {
    for (int k = 0; k < n; ++k) {
      objs.push_back(new TN_UDBase);
      objs.back()->ObjName = "D" + std::to_string(k);
    }
  }
  // The objects are in no tree, so nothing else lets them go.
  ~Dims() {
    for (TN_UDBase* o : objs) TN_UDBase::ReleaseRef(o);
  }
};

TEST(RelationRows, TargetsNameTheLastColumnOfEachDimensionAndClearMarkers) {
  Dims d(4);
  TN_UDBase* a = d.objs[0];
  TN_UDBase* b = d.objs[1];
  TN_UDBase* c = d.objs[2];
  TN_UDBase* e = d.objs[3];
  const std::vector<TN_UDBase*> edited = {a, b, a, nullptr};
  const std::vector<TN_UDBase*> operand = {c, a, b, e, a};
  // Dimension a stands in edited columns 0 and 2, and the last one wins: both operand columns on a
  // get 2. b gets 1, while c and e, absent from the edited relation, get -1. The null column is
  // passed over.
  EXPECT_EQ(K_RelColumnTargets(edited.data(), 4, operand.data(), 5), (V{-1, 2, 1, -1, 2}));
  // Markers sit on the dimension objects themselves, so one left behind would be read as a column
  // by the next search that uses them.
  for (TN_UDBase* o : d.objs) EXPECT_EQ(o->GetMarker(), 0);
}

TEST(RelationRows, UnionCopiesSelectedCellsIntoTargets) {
  const TK_RelRows operand = Shown(3, {10, 20, 30, 11, 21, 31, 12, 22, 32});
  struct Case {
    const char* name;
    int32_t type;
    // The first pair is first column and column count, the second first row and row count: {1, 2,
    // 0, 2} takes columns 1 .. 2 of rows 0 .. 1.
    TK_RelBlock sel;
    // One target column per selected operand column, -1 for a cell that is not copied. When two
    // share a target the later one overwrites: {0, 0} puts 10 and then 20 into column 0, leaving
    // 20.
    V targets;
    TK_RelOpResult result;
    V displayed;
  };
  const V before = {1, 2, 3, 4};  // two rows of two columns
  const Case cases[] = {
      {"two rows, columns swapped", 1, {1, 2, 0, 2}, {1, 0}, K_relDone, {1, 2, 3, 4, 30, 20, 31, 21}},
      {"one target, the other cell stays -1", 1, {0, 2, 1, 1}, {-1, 0}, K_relDone, {1, 2, 3, 4, 21, -1}},
      {"no shared dimension", 1, {0, 2, 0, 3}, {-1, -1}, K_relNoSharedDims, before},
      {"empty block", 1, {0, 0, 0, 3}, {}, K_relNoOperandBlock, before},
      {"no rows selected", 1, {0, 1, 0, 0}, {0}, K_relNoOperandBlock, before},
      {"type 0 normalises", 0, {0, 2, 0, 3}, {0, 0}, K_relDone, {1, 2, 3, 4, 20, -1, 21, -1, 22, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TK_RelRows rows = Shown(2, before);
    EXPECT_EQ(K_RelUnion(rows, c.type, operand, c.sel, c.targets), c.result);
    EXPECT_EQ(rows.Displayed(), c.displayed);
  }
  // under type 0 a copy of an existing row and repeated operand rows go
  TK_RelRows rows = Shown(1, {10});
  const TK_RelRows same = Shown(1, {10, 10, 11});
  EXPECT_EQ(K_RelUnion(rows, 0, same, {0, 1, 0, 3}, {0}), K_relDone);
  EXPECT_EQ(rows.Displayed(), (V{10, 11}));
}

TEST(RelationRows, ProductAppendsOperandRowsTimesSelectedRows) {
  const TK_RelRows operand = Shown(3, {10, 20, 30, 11, 21, 31, 12, 22, 32});
  TK_RelRows rows = Shown(1, {1, 2, 3, 4}, {3, 2, 1, 0});  // shown 4 3 2 1
  // two operand rows (1 and 2, columns 1..2) with the shown rows 1..3
  ASSERT_EQ(K_RelProduct(rows, 1, 1, 3, operand, {1, 2, 1, 2}), K_relDone);
  EXPECT_EQ(rows.Cols, 3);
  EXPECT_EQ(rows.Displayed(), (V{4, -1, -1, 3, -1, -1, 2, -1, -1, 1, -1, -1,  //
                                 3,  21, 31, 2,  21, 31, 1,  21, 31,           //
                                 3,  22, 32, 2,  22, 32, 1,  22, 32}));
  struct Refusal {
    int32_t first, count;
    TK_RelBlock sel;
    TK_RelOpResult result;
  };
  const Refusal refusals[] = {
      {0, 0, {0, 1, 0, 1}, K_relNoRows},
      {0, 1, {0, 0, 0, 1}, K_relNoOperandBlock},
      {0, 1, {0, 1, 0, 0}, K_relNoOperandBlock},
  };
  for (const Refusal& r : refusals) {
    TK_RelRows one = Shown(1, {1, 2});
    EXPECT_EQ(K_RelProduct(one, 0, r.first, r.count, operand, r.sel), r.result);
    EXPECT_EQ(one.Displayed(), (V{1, 2}));
    // The product widens the matrix, so a refusal has to be decided before the new columns are
    // added; otherwise the rows would look right but be too wide.
    EXPECT_EQ(one.Cols, 1);
  }
  // type 0: equal products collapse onto the first shown
  TK_RelRows dup = Shown(1, {5, 5});
  const TK_RelRows op1 = Shown(1, {7, 8});
  // Widening gives (5,-1) twice, and the products are (5,7) twice and (5,8) twice. Of these six
  // rows the first shown of each pair stays.
  ASSERT_EQ(K_RelProduct(dup, 0, 0, 2, op1, {0, 1, 0, 2}), K_relDone);
  EXPECT_EQ(dup.Displayed(), (V{5, -1, 5, 7, 5, 8}));
}

}  // namespace
