// The window-free steps of the code space editor: the rows of a space, the
// duplicate-code test and the new-to-old list the edited rows give, the
// store that carries the change to the space's subspaces, projections and
// vectors, and the writing of the three element lists. The editor window
// (codes/ui), the code-space text files, the tests and the benchmark use them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "codes/dimension_store.h"

class TK_UDDCSpace;

// One row of the editor: the element it was loaded from (-1 when added in
// the editor) and its code, name and third text.
using TK_DCSpaceEditRow = TK_CDimEditRow;

// The rows of a space in element order (old index = position).
std::vector<TK_DCSpaceEditRow> K_DCSpaceEditRows(const TK_UDDCSpace* space);
// The element texts of one kind (0 codes, 1 names, 2 third texts).
std::vector<std::string> K_DCSpaceTexts(const TK_UDDCSpace* space, int kind);
// Sets the three lists to texts[0].size() elements and fills them (a
// shorter list of names or third texts leaves the rest empty). Nothing
// happens for a record that holds no space lists.
void K_SetDCSpaceTexts(TK_UDDCSpace* space, const std::vector<std::string>* texts[3]);

// Q: Q[j] = the old index of row j, then every old element whose code equals
// row j's trimmed code exactly (a later element wins).
std::vector<int32_t> K_BuildDCSpaceNewOrder(const TK_UDDCSpace* space, const std::vector<TK_DCSpaceEditRow>& rows);

enum TK_DCSpaceStoreResult { K_dcssOK = 0, K_dcssEmpty = 1, K_dcssDuplicate = 2 };
// No row: errorText "Создание пустого пространства недопустимо". Two rows
// i < j with equal codes as typed: errorText = dupMessage(code, i, j) with
// 0-based rows. Either leaves the space untouched. Else Q, the change of
// every subspace, projection and vector (the space still holding its old
// elements), and the trimmed texts in row order.
TK_DCSpaceStoreResult K_StoreDCSpaceRows(
    TK_UDDCSpace* space, const std::vector<TK_DCSpaceEditRow>& rows, std::string& errorText,
    const std::function<std::string(const std::string& code, int32_t row1, int32_t row2)>& dupMessage);
