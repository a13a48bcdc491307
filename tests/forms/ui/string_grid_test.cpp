// Fitting a string grid's column: the widest text against the minimum, the
// margin added, empty cells and other columns ignored.
#include "forms/ui/string_grid.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTableWidget>

#include "form_helpers.h"

namespace {

TEST(StringGrid, ColumnFitsItsWidestTextOrTheMinimum) {
  EnsureApp();
  QTableWidget grid(3, 2);
  const QFontMetrics fm(grid.font());
  const QString wide = "a much wider text than the others";
  grid.setItem(0, 0, new QTableWidgetItem("ab"));
  grid.setItem(2, 0, new QTableWidgetItem(wide));  // row 1 stays without an item
  grid.setItem(0, 1, new QTableWidgetItem(wide + wide));
  const int textW = fm.horizontalAdvance(wide);
  ASSERT_GT(textW, 20);
  struct Case {
    int column, minWidth, margin, expected;
  } cases[] = {
      {0, 10, 6, textW + 6},             // the widest text wins
      {0, textW + 50, 4, textW + 54},    // the minimum wins
      {1, 0, 0, fm.horizontalAdvance(wide + wide)},
  };
  for (const Case& c : cases) {
    K_FitSGridColWidth(&grid, c.column, c.minWidth, c.margin);
    EXPECT_EQ(grid.columnWidth(c.column), c.expected) << c.column << " " << c.minWidth;
  }
  // an empty column: minimum plus margin
  QTableWidget empty(4, 1);
  K_FitSGridColWidth(&empty, 0, 37, 5);
  EXPECT_EQ(empty.columnWidth(0), 42);
  // a column outside the grid changes nothing
  const int before = grid.columnWidth(1);
  K_FitSGridColWidth(&grid, 5, 100, 100);
  EXPECT_EQ(grid.columnWidth(1), before);
}

}  // namespace
