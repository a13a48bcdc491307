// Grid helpers of the code-space editors: element records (index, code,
// name, third text) of a space for the grids described by TK_FormDCSSpace,
// and the records behind a grid's selected lines.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "codes/data_spaces.h"
#include "codes/ui/record_fields.h"
#include "forms/ui/grid_frame.h"

namespace p3cs {

// One TK_DCEditSpace1 record per entry (an entry -1 leaves the texts empty).
inline TK_RArray* SpaceElemRecords(const TK_UDDCSpace* space, const std::vector<int32_t>& inds) {
  TK_RArray* a = K_RCreateByTypeName("TK_DCEditSpace1", int32_t(inds.size()), 0);
  const int32_t oi = FieldPos(a, "Ind", 0), oc = FieldPos(a, "Code", 4), on = FieldPos(a, "Name", 8),
                ot = FieldPos(a, "Text", 12);
  const int32_t n = space ? space->ItemsCount() : 0;
  for (size_t i = 0; i < inds.size(); ++i) {
    void* rec = a->ElemPtr(int32_t(i));
    const int32_t e = inds[i] >= 0 && inds[i] < n ? inds[i] : -1;
    PutIntField(rec, oi, e);
    if (e < 0) continue;
    PutStrField(rec, oc, space->PItemInfo(0, e)->view());
    PutStrField(rec, on, space->PItemInfo(1, e)->view());
    PutStrField(rec, ot, space->PItemInfo(2, e)->view());
  }
  return a;
}

inline std::vector<int32_t> SpaceAllElems(const TK_UDDCSpace* space) {
  std::vector<int32_t> v(size_t(space ? space->ItemsCount() : 0));
  for (size_t i = 0; i < v.size(); ++i) v[i] = int32_t(i);
  return v;
}

// The data lines (0-based) of the grid's selection, top down; the current
// line alone without a selection.
inline std::vector<int32_t> SelectedLines(const TK_FrameRAEdit* g) {
  std::vector<int32_t> r;
  const int32_t n = g->GetDataRowInd(-1);
  int32_t top = g->Selection.Top, bottom = g->Selection.Bottom;
  if (top < 1 || bottom < top) top = bottom = g->CurGridRow;
  for (int32_t row = std::max(top, 1); row <= bottom && row - 1 < n; ++row) r.push_back(row - 1);
  return r;
}

// The record shown on data line i (-1 outside).
inline int32_t RecordOfLine(const TK_FrameRAEdit* g, int32_t line) {
  const int32_t n = g->GetDataRowInd(-1);
  return line >= 0 && line < n ? g->RowInds[size_t(line) + 1] : -1;
}

}  // namespace p3cs
