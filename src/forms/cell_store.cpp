// The grid frame's store operations: the cells of the working data written
// out to plain records, columns, pointer lists and matrices. The data
// adapter and hosts with data of their own (vector tables) call them when
// the user keeps the changes.
#include "forms/grid_frame_core.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"

// Writes the grid's working cells back into the caller's memory as records, single columns,
// pointer lists or matrices. Lines are walked in display order through RowInds and ColInds, whose
// entry 0 is the header, so a moved row lands at its new place. Each copy goes through
// K_MoveSPLData with the caller's mode. Missing cells and skipped columns leave the destination as
// it was, and a read-only frame stores nothing.
bool TK_FrameRAEditCore::StoreSkipsColumn(int32_t dataCol) const {
  const TK_RAFColumn* col = ColumnAt(dataCol);
  return !col || col->Flags.Has(K_racReadOnly) || col->Flags.Has(K_racSeparator) || col->Flags.Has(K_racNoData);
}

// dataRow is a data index, not a display line; callers translate through RowInds first.
void TK_FrameRAEditCore::StoreRowData(int32_t dataRow, void* rec, int32_t mode) {
  if (Modes.Has(K_ramReadOnly) || !rec || !Columns) return;
  for (int32_t c = 0; c < int32_t(Columns->size()); ++c) {
    const void* cell = CellPtr(c, dataRow);
    if (!cell || StoreSkipsColumn(c)) continue;
    const TK_RAFColumn& col = (*Columns)[size_t(c)];
    K_MoveSPLData(cell, static_cast<uint8_t*>(rec) + col.FieldOffset, col.FieldType, mode);
  }
}

int32_t TK_FrameRAEditCore::StoreAllRowsData(void* first, int32_t recSize, int32_t mode) {
  if (Modes.Has(K_ramReadOnly) || !first) return 0;
  const int32_t n = GetDataRowInd(-1);
  for (int32_t i = 0; i < n; ++i)
    StoreRowData(RowInds[size_t(i) + 1], static_cast<uint8_t*>(first) + int64_t(i) * recSize, mode);
  return n;
}

void TK_FrameRAEditCore::StoreColData(int32_t dataCol, void* first, int32_t recSize, int32_t mode) {
  // StoreSkipsColumn also rejects an unknown column or a missing column list, so it has to come
  // before Columns is dereferenced.
  if (Modes.Has(K_ramReadOnly) || !first || StoreSkipsColumn(dataCol)) return;
  const TK_RAFColumn& col = (*Columns)[size_t(dataCol)];
  const int32_t n = GetDataRowInd(-1);
  for (int32_t i = 0; i < n; ++i) {
    const void* cell = CellPtr(dataCol, RowInds[size_t(i) + 1]);
    if (!cell) continue;
    K_MoveSPLData(cell, static_cast<uint8_t*>(first) + int64_t(i) * recSize + col.FieldOffset, col.FieldType, mode);
  }
}

void TK_FrameRAEditCore::StoreColsData(const std::vector<int32_t>& dataCols, void* first, int32_t recSize,
                                       int32_t mode) {
  for (int32_t c : dataCols) StoreColData(c, first, recSize, mode);
}

std::vector<void*> TK_FrameRAEditCore::GetColDataPointers(int32_t dataCol) const {
  std::vector<void*> ptrs;
  if (Modes.Has(K_ramReadOnly) || StoreSkipsColumn(dataCol)) return ptrs;
  const int32_t n = GetDataRowInd(-1);
  ptrs.reserve(size_t(n));
  // Null cells are kept in the list, so entry i still belongs to display row i.
  for (int32_t i = 0; i < n; ++i) ptrs.push_back(CellPtr(dataCol, RowInds[size_t(i) + 1]));
  return ptrs;
}

void TK_FrameRAEditCore::StoreMatrixCells(void* first, TK_SPLDataType elemType, int32_t extraMode) {
  if (Modes.Has(K_ramReadOnly) || !first) return;
  const int32_t size = K_GetSPLTypeSize(elemType);
  // Elements are copied deeply, and counted references also carry their flag into the mode, so the
  // copy is counted too.
  const int32_t mode =
      K_mdfDeepCopy | ((elemType.TypeFlags & 0x300) == K_ffCountUDRef ? K_mdfCountUDRef : 0) | extraMode;
  const int32_t nr = GetDataRowInd(-1), nc = GetDataColInd(-1);
  for (int32_t r = 0; r < nr; ++r)
    for (int32_t c = 0; c < nc; ++c) {
      const int32_t dataCol = ColInds[size_t(c) + 1];
      const void* cell = CellPtr(dataCol, RowInds[size_t(r) + 1]);
      if (!cell || StoreSkipsColumn(dataCol) || (*Columns)[size_t(dataCol)].FieldType.TypeCode != elemType.TypeCode)
        continue;
      // The element index comes from the display position, so a skipped cell leaves its own
      // element untouched instead of shifting the rest: with 3 columns, row 2, column 1 is element
      // 7.
      K_MoveSPLData(cell, static_cast<uint8_t*>(first) + (int64_t(r) * nc + c) * size, elemType, mode);
    }
}

void TK_FrameRAEditCore::StoreMatrix(TK_RArray* array) {
  if (Modes.Has(K_ramReadOnly) || !array) return;
  array->ASetColsRows(GetDataColInd(-1), GetDataRowInd(-1), true);
  // Resizing comes first because it may change the element storage. An array with no elements has
  // no first element to point to. K_mdfFreeDest is added since the array may still hold earlier
  // values.
  if (array->ElemCount > 0) StoreMatrixCells(array->ElemPtr(0), array->ElemSType, K_mdfFreeDest);
}
