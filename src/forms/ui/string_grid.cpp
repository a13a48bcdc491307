// Fitting a string grid's column to its texts.
#include "forms/ui/string_grid.h"

#include <QFontMetrics>
#include <QTableWidget>

#include <algorithm>

// Widens from minWidth to the longest cell text in one pass, and leaves the grid untouched when it
// is null or the column is out of range.
void K_FitSGridColWidth(QTableWidget* grid, int32_t column, int32_t minWidth, int32_t margin) {
  if (!grid || column < 0 || column >= grid->columnCount()) return;
  const QFontMetrics fm(grid->font());
  int32_t w = minWidth;
  for (int r = 0, n = grid->rowCount(); r < n; ++r) {
    const QTableWidgetItem* item = grid->item(r, column);
    // Cells never filled have no item.
    if (!item) continue;
    w = std::max<int32_t>(w, fm.horizontalAdvance(item->text()));
  }
  grid->setColumnWidth(column, w + margin);
}
