// Plain helpers of the record-array editor's record, array-size and
// test-data fill actions (the actions themselves are members of
// TN_RAEditForm in record_size_actions.cpp): the fill kind of a type name
// and the clamping of a fill's range. Used by that file and its tests.
#pragma once
#include <cstdint>
#include <string_view>

// The fill kind of an array type name: 1 numbers ("arrayof Bool1", "arrayof
// Byte", "arrayof Integer", "arrayof Float", "arrayof Double"), 2 colours
// ("arrayof Color"), 3 strings ("arrayof String"), -1 anything else.
int32_t N_GetFillKind(std::string_view TypeName);

// A fill's range over an array of Count elements: FirstInd into 0 .. Count - 1
// (0 for an empty array). Before the dialog (WholeRest) NumInds becomes all
// the elements from FirstInd; after it NumInds is only cut so that the range
// ends inside the array (an empty array: 0).
void N_ClampFillRange(int32_t Count, bool WholeRest, int32_t& FirstInd, int32_t& NumInds);
