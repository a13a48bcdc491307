// Text files of a data code space (one line per element: code, name, third
// text) and of a code subspace (one line per position: position, code,
// name), in aligned columns three blanks apart with trailing blanks cut.
// The code space and subspace editors export and import with them.
#pragma once
#include <string>
#include <string_view>

#include "base/array_types.h"

class TK_UDDCSpace;
class TK_UDDCSSpace;
class TK_UDVector;

// The rows of an aligned table file: empty lines skipped, cells separated by
// blanks, a cell in double quotes keeps its blanks and reads a doubled quote
// as one. Rows are padded to the longest. File errors raise.
void K_ReadCodeSpaceTable(TN_ASArray& rows, std::string_view fileName);
// Writes the rows (every row as long as the first) in aligned columns: a
// cell holding a blank or a double quote, or an empty cell followed by a
// non-empty one, is written in double quotes (inner quotes doubled).
void K_WriteCodeSpaceTable(const TN_ASArray& rows, std::string_view fileName);

// Assertion "Error!" for nil; file errors raise.
void N_ExportDCSpaceToFile(TK_UDDCSpace* space, std::string_view fileName);
// A file without rows raises ERangeError and leaves the space as it was.
// Rows whose first cell is empty or begins with "*" are skipped; a first
// word beginning with "*" names the space (second part) and its alias
// (third part, empty when missing).
void N_ImportDCSpaceFromFile(TK_UDDCSpace* space, std::string_view fileName);
// A subspace, or a projection (Integer values indexing its own space): one
// row per position with the position, the element's code and name, "-1" and
// no name for an unassigned entry.
void N_ExportDCSSpaceToFile(TK_UDVector* css, std::string_view fileName);
// One entry per row with a non-empty first cell: the index of the second
// cell among the space's codes (exact), -1 when absent or empty. A row of
// fewer than two cells raises ERangeError; the subspace keeps its entries.
void N_ImportDCSSpaceFromFile(TK_UDDCSSpace* css, std::string_view fileName);
