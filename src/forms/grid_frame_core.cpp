// The window-free part of the record-array grid frame: building its state
// from the descriptions, the field and record maps, cell pointers and cell
// data paths. The data adapter and the grid window build on it.
#include "forms/grid_frame_core.h"

#include <algorithm>

#include "platform/format.h"
#include "tree/type_descriptors.h"

// Both maps and the row lists start with one entry, because index 0 is kept for the header even
// when there are no rows or columns.
TK_FrameRAEditCore::TK_FrameRAEditCore() {
  ResetMaps(true);
  RowCaptions.assign(1, std::string());
  RowMarks.assign(1, 0);
}

TK_FrameRAEditCore::~TK_FrameRAEditCore() { TK_FrameRAEditCore::FreeContext(); }

// Makes the identity map shifted by one: entry 0 is -1 for the header and entry i + 1 holds data
// index i, so three rows give -1, 0, 1, 2. Any reordering held in the map is lost.
void TK_FrameRAEditCore::ResetMaps(bool cols) {
  RowInds.resize(size_t(RowCount) + 1);
  for (size_t i = 0; i < RowInds.size(); ++i) RowInds[i] = int32_t(i) - 1;
  if (!cols) return;
  ColInds.resize(size_t(ColCount) + 1);
  for (size_t i = 0; i < ColInds.size(); ++i) ColInds[i] = int32_t(i) - 1;
}

// Keeps pointers to columns and frDescr without copying them, so both must outlive their use here
// or be let go through FreeContext. Cell pointers start out null; one of the data pointer methods
// has to fill them afterwards.
void TK_FrameRAEditCore::SetGridInfo(const TK_RAFrModeFlags& modes, TK_RAFCArray& columns,
                                     const std::vector<int32_t>& cellColorInds,
                                     const std::vector<int32_t>& rowColorInds,
                                     const std::vector<std::string>& rowCaptions, int32_t rowCount,
                                     TK_RAFrDescr& frDescr) {
  RowCount = std::max<int32_t>(rowCount, 0);
  FrDescr = &frDescr;
  // A zero margin in the description means "not given" and leaves the current one in place.
  if (frDescr.CellMargin.Get() != 0) CellMargin = frDescr.CellMargin;
  // During a rebuild the modes, the column list and both index maps stay as they were, which
  // preserves a changed row or column order.
  if (!Rebuilding) {
    Modes = modes;
    Modes |= frDescr.ModeFlags;
    Columns = &columns;
    ColCount = int32_t(columns.size());
    ResetMaps(true);
  }
  CellPtrs.assign(size_t(RowCount), std::vector<void*>(size_t(ColCount), nullptr));
  // The default objects are made once and reused by later calls until FreeContext deletes them.
  if (!DefViewer) {
    DefViewer = new TK_RAFViewer;
    DefViewer->Frame = this;
    auto* ref = new TK_RAFUDRefViewer1;
    ref->Frame = this;
    ref->SetContext("@:");
    RefViewer = ref;
    DefEditor = new TK_RAFEditor;
    DefEditor->Frame = this;
  }
  for (TK_RAFColumn& c : columns) {
    c.DataWidth = 0;
    for (TK_RAFColVEAttrs& s : c.VEList) {
      if (s.Viewer) s.Viewer->Frame = this;
      if (s.Editor) s.Editor->Frame = this;
    }
    // Bit switching stays on only for the listed integer types, with no low type flags set, and
    // for sets; other columns lose the flag.
    if (c.Flags.Has(K_racSwitchBits)) {
      const TK_SPLDataType t = c.FieldType;
      const TK_UDFieldsDescr* d = K_GetTypeDescr(t.TypeCode);
      const bool integral = (t.TypeFlags & 0xFF) == 0 &&
                            ((t.TypeCode >= K_isByte && t.TypeCode <= K_isInt1) || t.TypeCode == K_isUInt2 ||
                             t.TypeCode == K_isUInt4 || (d && d->DataType == K_fdtSet));
      if (!integral) c.Flags.Exclude(K_racSwitchBits);
      else if (c.SwitchMask == 0) {
        const int32_t size = K_GetSPLTypeSize(t);
        // A zero mask becomes all bits of the value: one byte gives 255, two give 65535. Four
        // bytes or more take -1 directly, since shifting a 32-bit value by 32 is undefined.
        c.SwitchMask = size >= 4 ? -1 : int32_t((1u << (8 * size)) - 1);
      }
    }
  }
  // At least one entry is kept for an empty grid. Surplus captions are ignored and missing ones
  // stay blank.
  RowCaptions.assign(size_t(std::max<int32_t>(RowCount, 1)), std::string());
  for (size_t i = 0; i < rowCaptions.size() && i < RowCaptions.size(); ++i) RowCaptions[i] = rowCaptions[i];
  RowMarks.assign(RowCaptions.size(), 0);
  RowColorInds = rowColorInds;
  CellColorInds = cellColorInds;
  OnAddRows = nullptr;
  CurDataCol = CurDataRow = -1;
}

// Every cell pointer is dropped, also for rows that remain, so the data pointers must be set
// again. Captions and marks of remaining rows survive.
void TK_FrameRAEditCore::SetRowsCount(int32_t count, bool resetColMap) {
  RowCount = std::max<int32_t>(count, 0);
  ResetMaps(resetColMap);
  for (auto& row : CellPtrs) row.assign(size_t(ColCount), nullptr);
  CellPtrs.resize(size_t(RowCount), std::vector<void*>(size_t(ColCount), nullptr));
  RowCaptions.resize(size_t(std::max<int32_t>(RowCount, 1)));
  RowMarks.resize(RowCaptions.size());
}

// Appends the new rows at the end of the map instead of resetting it, so the present row order
// holds: growing from 2 to 4 adds 2 and 3. New rows have null cell pointers.
void TK_FrameRAEditCore::GrowRows(int32_t rows) {
  if (rows <= RowCount) return;
  for (int32_t r = RowCount; r < rows; ++r) RowInds.push_back(r);
  RowCount = rows;
  CellPtrs.resize(size_t(rows), std::vector<void*>(size_t(ColCount), nullptr));
  RowCaptions.resize(size_t(rows));
  RowMarks.resize(size_t(rows));
}

// Deletes only the three default objects. The columns and their slot objects belong to the caller,
// so just the pointer is cleared. Nulling the rest makes a second call harmless and lets
// SetGridInfo create them anew.
void TK_FrameRAEditCore::FreeContext() {
  RowInds.clear();
  ColInds.clear();
  RowCaptions.assign(1, std::string());
  RowMarks.assign(1, 0);
  CellPtrs.clear();
  delete DefViewer;
  delete RefViewer;
  delete DefEditor;
  DefViewer = RefViewer = nullptr;
  DefEditor = nullptr;
  Columns = nullptr;
  FrDescr = nullptr;
  RowCount = ColCount = 0;
}

void TK_FrameRAEditCore::DoDataChange() {
  if (OnDataChange) OnDataChange();
  // Looked up after OnDataChange, so a current column changed by that handler is the one whose
  // flags count.
  const TK_RAFColumn* col = ColumnAt(CurDataCol);
  if (OnDataApply && (Modes.Has(K_ramAutoApply) || (col && col->Flags.Has(K_racApplyOnChange)))) OnDataApply();
  if (col && col->Flags.Has(K_racRepaintAll)) Repaint();
}

// For an array type, first is the address of the slot holding the array reference; otherwise it is
// the address of row 0's record, even when firstRow is larger. Pointer types leave the cells
// untouched.
int32_t TK_FrameRAEditCore::SetRowsDataPointers(void* first, TK_SPLDataType elemType, int32_t startCol,
                                                int32_t firstRow) {
  if (elemType.TypeFlags & K_ffPointerMask) return ColCount;
  uint8_t* base = static_cast<uint8_t*>(first);
  int32_t step = K_GetSPLTypeSize(TK_SPLDataType(elemType.TypeCode, elemType.TypeFlags & ~uint32_t(K_ffArray)));
  const TK_RArray* a = nullptr;
  if (elemType.TypeFlags & K_ffArray) {
    a = first ? K_GetRArrayAt(first) : nullptr;
    base = a ? static_cast<uint8_t*>(a->ElemsBufPtr()) : nullptr;
    step = a ? a->ElemSize : step;
  }
  for (int32_t r = std::max(firstRow, 0); r < RowCount; ++r) {
    const bool exists = base && (!a || r < a->ElemCount);
    for (int32_t c = std::max(startCol, 0); c < ColCount; ++c) {
      const TK_RAFColumn& col = (*Columns)[size_t(c)];
      const bool noData = col.Flags.Has(K_racSeparator) || col.Flags.Has(K_racNoData);
      // With a step of 12 and a field offset of 4, row 2 points 28 bytes past base. These
      // addresses lie inside the data itself and must be set again once its buffer moves.
      CellPtrs[size_t(r)][size_t(c)] =
          exists && !noData ? base + int64_t(r) * step + col.FieldOffset : nullptr;
    }
  }
  CellPointersSet();
  return ColCount;
}

// Sizes the table by the array's own dimensions. Elements are stored row by row: with 3 columns,
// row 1, column 2 is element 5.
void TK_FrameRAEditCore::SetMatrixDataPointers(TK_RArray* a) {
  const int32_t cols = TK_RArray::AColCount(a), rows = TK_RArray::ARowCount(a);
  CellPtrs.assign(size_t(rows), std::vector<void*>(size_t(cols), nullptr));
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) CellPtrs[size_t(r)][size_t(c)] = a->ElemPtr(r * cols + c);
  CellPointersSet();
}

// A rowCount or colCount of zero or less means up to the end.
void TK_FrameRAEditCore::ClearDataPointers(int32_t firstCol, int32_t firstRow, int32_t rowCount, int32_t colCount) {
  const int32_t rEnd = rowCount <= 0 ? int32_t(CellPtrs.size()) : firstRow + rowCount;
  for (int32_t r = std::max(firstRow, 0); r < rEnd && r < int32_t(CellPtrs.size()); ++r) {
    auto& row = CellPtrs[size_t(r)];
    const int32_t cEnd = colCount <= 0 ? int32_t(row.size()) : firstCol + colCount;
    for (int32_t c = std::max(firstCol, 0); c < cEnd && c < int32_t(row.size()); ++c) row[size_t(c)] = nullptr;
  }
  CellPointersSet();
}

void* TK_FrameRAEditCore::CellPtr(int32_t dataCol, int32_t dataRow) const {
  if (dataRow < 0 || size_t(dataRow) >= CellPtrs.size()) return nullptr;
  const auto& row = CellPtrs[size_t(dataRow)];
  return dataCol >= 0 && size_t(dataCol) < row.size() ? row[size_t(dataCol)] : nullptr;
}

// Translates a shown row to its data row. A negative row returns the number of mapped rows, an
// empty grid gives -3, and a row past the end is taken as the last one.
int32_t TK_FrameRAEditCore::GetDataRowInd(int32_t row) const {
  const int32_t n = int32_t(RowInds.size()) - 1;
  if (row < 0) return std::max(n, 0);
  if (n <= 0 || RowCount == 0) return -3;
  if (row >= n) row = n - 1;
  return RowInds[size_t(row) + 1];
}

int32_t TK_FrameRAEditCore::GetDataColInd(int32_t col) const {
  const int32_t n = int32_t(ColInds.size()) - 1;
  if (col < 0) return std::max(n, 0);
  if (n <= 0 || ColCount == 0) return -3;
  if (col >= n) col = n - 1;
  return ColInds[size_t(col) + 1];
}

int32_t TK_FrameRAEditCore::IndexOfColumn(const std::string& name) const {
  if (!Columns) return -1;
  for (size_t i = 0; i < Columns->size(); ++i)
    if ((*Columns)[i].Name == name) return int32_t(i);
  return -1;
}

// The frame's disabled mode takes precedence over the column's flag, and the handler runs last, on
// the state already chosen.
int32_t TK_FrameRAEditCore::GetCellState(int32_t dataCol, int32_t dataRow) {
  int32_t state = 0;
  if (Modes.Has(K_ramDisabled)) state = 4;
  else if (Columns && dataCol >= 0 && size_t(dataCol) < Columns->size() &&
           (*Columns)[size_t(dataCol)].Flags.Has(K_racDisabled))
    state = 3;
  if (OnGetCellState) OnGetCellState(state, dataCol, dataRow);
  return state;
}

// With ObjPath "A", row 2 and field path "B" the result is "A[2].B"; NoZeroIndex shortens row 0 to
// "A.B". Matrix paths use the element number and no field, and a negative index adds nothing.
void TK_FrameRAEditCore::GetCellDataPath(int32_t dataCol, int32_t dataRow, std::string& path) const {
  path = ObjPath;
  const TK_RAFColumn* col =
      Columns && dataCol >= 0 && size_t(dataCol) < Columns->size() ? &(*Columns)[size_t(dataCol)] : nullptr;
  const bool fieldName = col && !col->Name.empty() && !NoFieldNames && !MatrixPaths;
  const int32_t index = MatrixPaths ? dataRow * ColCount + dataCol : dataRow;
  if (index > 0 || (index == 0 && !NoZeroIndex)) path += p3::Format("[%d]", index);
  if (fieldName) {
    if (!path.empty() && path != ".!") path += ".";
    path += col->FieldPath;
  }
}
