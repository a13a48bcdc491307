// The window-free steps of the code-dimension editor: the element texts of a
// dimension as strings, the duplicate-code test and the new element order
// that the edited rows give, the code proposed for an added row, and the
// store that drives the change protocol. The editor window (codes/ui) and
// its tests and benchmark call them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TK_UDCDIM;

// One edited row: the element it was loaded from (-1 for an added row) and
// its texts (code, name, third text).
struct TK_CDimEditRow {
  int32_t OldInd = -1;
  std::string Code, Name, Text;
};

// Texts of a dimension: kind 0 codes, 1 names, 2 third texts; empty when
// the object holds no dimension record.
std::vector<std::string> K_GetCDimTexts(TK_UDCDIM* cdim, int kind);
// The rows of a dimension in element order (old index = position).
std::vector<TK_CDimEditRow> K_CDimEditRows(TK_UDCDIM* cdim);

// The first pair of rows i < j (smallest i, then smallest j) whose codes are
// equal (exact comparison); false when all codes differ.
bool K_FindDupCDimCode(const std::vector<std::string_view>& codes, int32_t& i, int32_t& j);
// newOrder[j] = oldInds[j], then every old element e whose code equals the
// trimmed code of row j sets newOrder[j] = e (the last such element wins).
// An old index outside 0..oldCodes.size()-1 becomes -1.
std::vector<int32_t> K_BuildCDimNewOrder(const std::vector<int32_t>& oldInds,
                                         const std::vector<std::string_view>& rowCodes,
                                         const std::vector<std::string>& oldCodes);
// The code of a row added under the given displayed codes (the added row
// included, its code empty): the last non-empty code split into a prefix and
// its trailing digits N (0 without digits), N raised to rowCount - 1 when
// smaller, plus 1, then raised past every code prefix + N already shown.
std::string K_CDimNewRowCode(const std::vector<std::string_view>& codes, int32_t rowCount);

// Store results.
enum TK_CDimStoreResult { K_cdsOK = 0, K_cdsEmpty = 1, K_cdsDuplicate = 2, K_cdsBusy = 3 };
// Writes the rows into the dimension: no row, or two rows with one code,
// refuse (the dimension untouched; errorText gets "Создание пустого
// измерения недопустимо" or dupMessage (code, row i + 1, row j + 1));
// else the new order, the question "Исключать ли данные, соответствующие
// удаленным элементам измерения?" when fewer old elements stay named, the
// change protocol, and the trimmed texts in row order.
TK_CDimStoreResult K_StoreCDimRows(
    TK_UDCDIM* cdim, const std::vector<TK_CDimEditRow>& rows, std::string& errorText,
    const std::function<std::string(const std::string& code, int32_t row1, int32_t row2)>& dupMessage);
