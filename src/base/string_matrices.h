// String matrices (TN_ASArray: one TN_SArray per row) read from blank-
// separated table files and written as delimited lines, aligned columns or
// tab text. Used by the map editor's table readers, reports and the script
// library.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/array_types.h"
#include "platform/strings.h"

// Reads the rows between the marker lines (empty markers: the whole file):
// cells are separated by blanks, a cell beginning with a double quote runs to
// the next one. Blank lines are skipped; rows are padded to the longest.
// 0 on success; -1 (and a warning) when the file does not exist.
int32_t N_LoadStrMatrFromFile(TN_ASArray& AMatr, std::string_view AFileName, std::string_view ABeginMarker,
                              std::string_view AEndMarker);

// Removes every row whose first cell begins with one of the prefixes; an
// empty prefix matches an empty first cell (see the .cpp for the exact rule).
void N_RemoveMatchingRows(TN_ASArray& AMatr, std::string_view APrefix1, std::string_view APrefix2,
                          std::string_view APrefix3);
// Every row gets ALength cells; ALength < 0: the first row's length; 0: the
// longest row's length. A padding K_CheckMatrPadding refuses raises
// TK_MatrSizeError and leaves the matrix as it was.
void N_SetStrMatrRowsLength(TN_ASArray& AMatr, int32_t ALength);

// The cell followed by ADelim; quoted (double quotes, inner quotes doubled)
// when it holds ";", a double quote, LF, CR or ADelim.
void N_CellWithDelim(std::string_view ACell, char ADelim, std::string& AResult);
// One line per row: the cells through N_CellWithDelim, without the last
// delimiter.
void N_StrMatrToDelimStrings(const TN_ASArray& AMatr, p3::TStringList& AList, char ADelim);
// One line per row in aligned columns AGap blanks apart; cells holding a
// blank or a double quote are quoted. The first row gives the column count.
void N_StrMatrToAlignedStrings(const TN_ASArray& AMatr, p3::TStringList& AList, int32_t AGap);
// Mode 0: ";"-delimited; 1: TAB-delimited; other: aligned, gap 1 (3 for 4).
void N_StrMatrToStrings(const TN_ASArray& AMatr, p3::TStringList& AList, int32_t AMode);
// N_StrMatrToStrings written as plain text (CR LF after every line).
void N_SaveStrMatrToFile(const TN_ASArray& AMatr, std::string_view AFileName, int32_t AMode);
// Each row's cells followed by TAB, the last TAB replaced by CR LF.
void N_StrMatrToTabText(const TN_ASArray& AMatr, std::string& AText);

