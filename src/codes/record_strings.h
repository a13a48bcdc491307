// Typed record-array values as lines of a string list: the value texts of a
// strided run of values (optionally picked through an index array) and of
// one field of a record array. The atlas table editor and its import wizard
// fill their grids with them.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/strings.h"
#include "tree/record_array.h"

// For k = 0 .. count-1 the value at data + inds[k] * step (with inds) or
// data + k * step (without) as text (SPL value-to-text conversion with the
// type, mode and format) replaces line first + k, or is appended when that
// line does not exist. An index below 0 gives an empty text. Nothing for
// count <= 0.
void K_ValuesToStrings(p3::TStringList& strings, int32_t first, const void* data, int32_t step, int32_t count,
                       TK_SPLDataType type, const int32_t* inds, std::string_view format, int32_t mode);

// The field at fieldOffset of elements start .. of the record array (with an
// index array: of the elements its entries start .. name) into lines first
// ..; count < 0 means to the end, and the count is cut to the walked array's
// length minus start. Conversion mode 0.
void K_RAFieldToStrings(p3::TStringList& strings, int32_t first, const TK_RArray* ra, int32_t start, int32_t count,
                        const TK_RArray* inds, int32_t fieldOffset, std::string_view format);
