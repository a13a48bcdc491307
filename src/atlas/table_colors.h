// The colours of an atlas table's cells: a special value takes its own
// colour, another value the class colour of its column's scale. The table
// editor colours its values grid with these; the benchmark measures them.
#pragma once
#include <cstdint>
#include <vector>

class TK_RArray;
struct TK_QzVAttrs;

// The special values of the attribute record's set (null without one).
TK_RArray* K_QzAttrsSpecValues(const TK_QzVAttrs& attrs);
// The colour of one value (no colour: -1): a special value's own colour;
// else class colour k of the scale, k the number of scale values not greater
// than the value; a fixed scale (ValueType 1) colours only a value equal to
// scale value k - 1, with class colour k - 1.
int32_t K_QzTabCellColor(double value, const TK_QzVAttrs& attrs, const TK_RArray* specValues);
// The colour of every cell of a table: values is a matrix of doubles with a
// column per vector and a row per element, attrs holds one TK_QzVAttrs
// record per column. colors gets columns x rows entries, cell (c, r) at
// c * rows + r, each as K_QzTabCellColor gives it; a column without an
// attribute record and every cell of a matrix of another element type get
// -1. Each column's scale, colours and special values are looked up once.
void K_QzTabColorMatrix(const TK_RArray* values, const TK_RArray* attrs, std::vector<int32_t>& colors);
