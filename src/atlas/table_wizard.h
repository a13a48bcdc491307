// The logic of the wizard that fills an empty atlas table from a table
// fragment copied from a spreadsheet: the fragment split into cells, its
// element names and caption, the rows linked to subspace elements, the texts
// that are no numbers, and the value a cell gives. The table editor's wizard
// pages use these.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TK_RArray;

using TK_QzCellMatrix = std::vector<std::vector<std::string>>;

// The text split as spreadsheet text (TAB-separated, quoted cells).
TK_QzCellMatrix K_QzSplitFragment(std::string_view text);
// The element names: column 0 of the lines after the first (the first holds
// the column captions). The caption: the top-left cell, "Untitled" when
// empty or absent.
std::vector<std::string> K_QzFragmentNames(const TK_QzCellMatrix& m);
std::string K_QzFragmentCaption(const TK_QzCellMatrix& m);
// The lines (indexes into m, from 1) whose name is linked (links[i] for the
// name of line i + 1 is not -1), in the order of the fragment.
std::vector<int32_t> K_QzLinkedLines(const TK_QzCellMatrix& m, const std::vector<int32_t>& links);
// The distinct texts of the value cells (columns from 1) of the lines that
// do not read as numbers, in the order they first appear.
std::vector<std::string> K_QzNonNumericTexts(const TK_QzCellMatrix& m, const std::vector<int32_t>& lines);
// The value of a cell: a special value's caption gives its value, a number
// itself; any other text gives the first special value, and warning (when
// given) receives a text naming the cell.
double K_QzWizardCellValue(std::string_view text, const TK_RArray* specValues, int32_t line, int32_t col,
                           std::string* warning);
