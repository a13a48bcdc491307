// Sizing a column of a plain string grid (a QTableWidget) to its texts. The
// atlas table editor and its import wizard fit their columns with it.
#pragma once
#include <cstdint>

class QTableWidget;

// The column's width becomes the largest of minWidth and the pixel widths of
// its cell texts (all rows, measured with the grid's font), plus margin.
void K_FitSGridColWidth(QTableWidget* grid, int32_t column, int32_t minWidth, int32_t margin);
