// Cell colours of atlas tables by the columns' scales and special values.
#include "atlas/table_colors.h"

#include <algorithm>
#include <cstring>

#include "atlas/special_values.h"
#include "base/searches.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/type_codes.h"

// Turns table values into colours, with -1 for none. A TK_QzColumnScale resolves one attribute
// record into raw pointers to its bounds, colours and special values, and Color maps values
// through them, so those arrays must stay unchanged while it is in use. K_QzTabCellColor builds a
// scale per call, K_QzTabColorMatrix one per described column. A special value set with elements
// under 29 bytes is ignored.
TK_RArray* K_QzAttrsSpecValues(const TK_QzVAttrs& attrs) {
  auto* o = dynamic_cast<TK_UDRArray*>(K_GetUDRefAt(&attrs.SpecVals));
  if (!o || !o->R) return nullptr;
  TK_RArray* r = o->R.operator->();
  return r->ElemSize >= 29 ? r : nullptr;
}

namespace {

// What the colour of a cell needs of its column, looked up once.
struct TK_QzColumnScale {
  const uint8_t* bounds = nullptr;  // ascending doubles
  int32_t boundsHigh = -1;
  const uint8_t* colors = nullptr;  // TColor values, colorStep bytes apart
  int32_t colorCount = 0, colorStep = 4;
  bool fixed = false;
  const TK_RArray* specs = nullptr;

  explicit TK_QzColumnScale(const TK_QzVAttrs& a) {
    const TK_RArray* b = K_GetRArrayAt(&a.RangeValues);
    if (b && b->ElemSize == 8 && b->ElemCount > 0) {
      bounds = static_cast<const uint8_t*>(b->FirstElemPtr());
      boundsHigh = b->ElemCount - 1;
    }
    const TK_RArray* c = K_GetRArrayAt(&a.RangeColors);
    if (c && c->ElemSize >= 4 && c->ElemCount > 0) {
      colors = static_cast<const uint8_t*>(c->FirstElemPtr());
      colorCount = c->ElemCount;
      colorStep = c->ElemSize;
    }
    fixed = a.ValueType == 1;
    specs = K_QzAttrsSpecValues(a);
  }

  int32_t Color(double value) const {
    if (!K_IsOrdinaryValue(value)) {
      const int32_t i = K_IndexOfSpecValue(specs, value);
      return i >= 0 ? K_SpecValColor(specs->ElemPtr(i)) : -1;
    }
    // Counts the bounds not greater than value, so n bounds make classes 0 to n: with 10, 20, 30
    // the value 20 gives k = 2, the third colour.
    int32_t k = bounds ? K_DVIndOfInterval(reinterpret_cast<const double*>(bounds), boundsHigh, 8, value) : 0;
    if (fixed) {
      double b;
      // This also covers a scale without bounds, whose null pointer would otherwise be read just
      // below.
      if (k == 0) return -1;
      std::memcpy(&b, bounds + size_t(k - 1) * 8, 8);
      // With bounds 10, 20, 30 the value 20 gives k = 2, equals bounds entry 1 and takes colour 1;
      // 25 also gives 2 but gets no colour.
      if (b != value) return -1;
      --k;
    }
    if (k < 0 || k >= colorCount) return -1;
    int32_t color;
    std::memcpy(&color, colors + size_t(k) * size_t(colorStep), 4);
    return color;
  }
};

}  // namespace

int32_t K_QzTabCellColor(double value, const TK_QzVAttrs& attrs, const TK_RArray* specValues) {
  TK_QzColumnScale s(attrs);
  s.specs = specValues;
  return s.Color(value);
}

void K_QzTabColorMatrix(const TK_RArray* values, const TK_RArray* attrs, std::vector<int32_t>& colors) {
  const int32_t cols = values ? values->AColCount() : 0;
  const int32_t rows = values ? values->ARowCount() : 0;
  // Filled before the checks, so the early returns and columns without a record leave -1.
  colors.assign(size_t(std::max(cols, 0)) * size_t(std::max(rows, 0)), -1);
  if (cols <= 0 || rows <= 0 || values->ElemSType.TypeCode != K_isDouble || values->ElemSize != 8) return;
  if (!attrs || attrs->ElemSize < int32_t(sizeof(TK_QzVAttrs))) return;
  const int32_t described = std::min(cols, attrs->ElemCount);
  const auto* first = static_cast<const uint8_t*>(values->FirstElemPtr());
  const size_t rowBytes = size_t(cols) * 8;
  for (int32_t c = 0; c < described; ++c) {
    const TK_QzColumnScale s(*static_cast<const TK_QzVAttrs*>(attrs->ElemPtr(c)));
    int32_t* out = colors.data() + size_t(c) * size_t(rows);
    // Values lie row by row, results column by column: with 3 columns and 2 rows, cell (1, 1) is
    // read at byte 32 and stored at index 3.
    const uint8_t* p = first + size_t(c) * 8;
    for (int32_t r = 0; r < rows; ++r, p += rowBytes) {
      double v;
      std::memcpy(&v, p, 8);
      out[r] = s.Color(v);
    }
  }
}
