// The window-free editing of the record-array grid frame: the editor of a
// cell, text to value, switch cells, clearing, the notifications of nested
// editors and the map parts of inserting, deleting and moving records and
// fields. The grid window's commands (forms/ui/grid_editing.cpp) build on it.
#include <algorithm>
#include <cstring>

#include "base/message_box.h"
#include "forms/grid_frame_core.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"

// Turns user actions on grid cells into changes of the working data: it picks a cell's editor,
// parses typed text, cycles switch cells, clears values and adds, deletes or moves lines. Cells
// are addressed by data column and row, while RowInds and ColInds map display lines to those
// indexes, with entry 0 kept for the header. New records and fields go to the end of the data, and
// the maps alone decide where they appear. The On... callbacks keep the data side in step. Text
// entry and switching end in DoDataChange; clearing does not. A shared clipboard buffer and a
// splitter for tab-separated text follow.
TK_RAFColumn* TK_FrameRAEditCore::ColumnAt(int32_t dataCol) const {
  return Columns && dataCol >= 0 && size_t(dataCol) < Columns->size() ? &(*Columns)[size_t(dataCol)] : nullptr;
}

// Without a forced index the two low ShiftState bits choose the slot, giving 0 to 3. The chosen
// index is left in col->VEIndex, where TK_RAFEditor::Edit reads it later, so calling this even as
// a test changes the column.
TK_RAFEditor* TK_FrameRAEditCore::GetCellEditor(int32_t dataCol, int32_t dataRow, int32_t& code) {
  code = K_raeNone;
  TK_RAFColumn* col = ColumnAt(dataCol);
  if (!col) return nullptr;
  int32_t k = ForcedVEIndex >= 0 ? ForcedVEIndex : (ShiftState & 1) + (ShiftState & 2);
  col->VEIndex = k;
  TK_RAFEditor* ed = nullptr;
  if (k > 99) {
    // the type's own editors: made afresh each time the menu opens; none kept here
    code = K_raeNone;
  } else if (k >= int32_t(col->VEList.size())) {
    // An index past the list picks no slot editor, but VEIndex is pulled back to the last slot, or
    // to 0 for an empty list, so that it stays usable as an index.
    col->VEIndex = std::max<int32_t>(int32_t(col->VEList.size()) - 1, 0);
  } else {
    const TK_RAFColVEAttrs& slot = col->VEList[size_t(k)];
    ed = slot.Editor;
    // A slot marked K_raeObject that has no object counts as K_raeNone. That lets the default
    // editor below step in.
    if (!ed) code = slot.EditorCode == K_raeObject ? K_raeNone : slot.EditorCode;
  }
  // An editor that refuses the cell leaves code at K_raeNone, so DefEditor can replace it when the
  // column uses its editor list. Inline and no-editor slots carry their own code and never reach
  // the default.
  if (ed && !ed->CanUseEditor(dataCol, dataRow, *col)) ed = nullptr;
  if (!ed && code == K_raeNone && col->Flags.Has(K_racUseVEList)) ed = DefEditor;
  if (ed) code = K_raeObject;
  return ed;
}

// checkReadOnly = false skips only the column's own flag; a read-only frame or a cell with a
// nonzero state still refuses.
bool TK_FrameRAEditCore::CanEditInline(int32_t dataCol, int32_t dataRow, bool checkReadOnly) {
  TK_RAFColumn* col = ColumnAt(dataCol);
  if (!col) return false;
  if (checkReadOnly && col->Flags.Has(K_racReadOnly)) return false;
  if (Modes.Has(K_ramReadOnly) || GetCellState(dataCol, dataRow) != 0) return false;
  // ShiftState bit 4 asks for text editing directly. It passes over the switch and editor tests
  // below, but not the read-only tests above.
  if (ShiftState & 4) return true;
  if (col->Flags.Has(K_racSwitchBits) || col->Flags.Has(K_racUseVEList)) return false;
  int32_t code;
  if (GetCellEditor(dataCol, dataRow, code) || code == K_raeNoEditor) return false;
  // A plain tree reference is not edited as text; the flag test limits this to fields that are
  // neither arrays nor pointers.
  return !(col->FieldType.TypeCode == K_isUDRef && (col->FieldType.TypeFlags & K_ffLowMask) == 0);
}

// Parses into the current column's type, so CurDataCol must already point at the cell that data
// belongs to.
bool TK_FrameRAEditCore::SetValueFromText(const std::string& text, void* data) {
  TK_RAFColumn* col = ColumnAt(CurDataCol);
  if (!col || !data) return false;
  std::string err;
  K_SPLValueFromString(data, text, err, col->FieldType);
  if (!err.empty()) {
    const TK_SPLDataType t = col->FieldType;
    const TK_UDFieldsDescr* d = K_GetTypeDescr(t.TypeCode);
    // A parse error on a plain enum or set is passed over: no message appears and the change is
    // still reported. Other types, and pointers to enums or sets, show the message and return
    // false without DoDataChange.
    const bool enumOrSet = d && (d->DataType == K_fdtEnum || d->DataType == K_fdtSet);
    if (!enumOrSet || (t.TypeFlags & K_ffPointerMask)) {
      K_ShowMessage("Wrong type \"" + K_GetSPLTypeName(t) + "\" data value - " + err);
      return false;
    }
  }
  DoDataChange();
  return true;
}

// Code 0 applies, 1 cancels to all, 2 confirms to all and 3 only marks the data changed. For code
// 0 the result tells whether OnDataApply ran; with no handler, or a column that forbids applying
// on edit, the change is merely marked and false comes back.
bool TK_FrameRAEditCore::EditorNotify(void*, uint8_t code) {
  switch (code) {
    case 0: {
      const TK_RAFColumn* col = ColumnAt(CurDataCol);
      bool applied = false;
      if (OnDataApply && !(col && col->Flags.Has(K_racNoApplyOnEdit))) {
        OnDataApply();
        applied = true;
      } else {
        DoDataChange();
      }
      Repaint();
      return applied;
    }
    case 1:
      if (OnCancelToAll) OnCancelToAll();
      return true;
    case 2:
      if (OnOKToAll) OnOKToAll();
      return true;
    case 3:
      DoDataChange();
      Repaint();
      return true;
    default:
      return false;
  }
}

bool TK_FrameRAEditCore::SwitchCell(int32_t dataCol, int32_t dataRow) {
  TK_RAFColumn* col = ColumnAt(dataCol);
  void* p = CellPtr(dataCol, dataRow);
  if (!col || !p || col->Flags.Has(K_racReadOnly) || Modes.Has(K_ramReadOnly) || GetCellState(dataCol, dataRow) != 0)
    return false;
  // At most four bytes take part, and the same number is written back, so a one-byte field does
  // not disturb its neighbours.
  const int32_t size = std::min<int32_t>(K_GetSPLTypeSize(col->FieldType), 4);
  if (size <= 0) return false;
  uint32_t v = 0;
  std::memcpy(&v, p, size_t(size));
  const uint32_t mask = uint32_t(col->SwitchMask);
  if (col->Flags.Has(K_racSwitchBits)) {
    // XOR flips each bit of the mask on its own, so a mask with several bits inverts them
    // separately rather than setting them alike.
    v ^= mask;
  } else if (col->Flags.Has(K_racSwitchEnum)) {
    const TK_UDFieldsDescr* d = K_GetTypeDescr(col->FieldType.TypeCode);
    const uint32_t m = mask ? mask : 0xFFFFFFFFu;
    uint32_t shift = 0;
    while (shift < 32 && !((m >> shift) & 1u)) ++shift;
    // The masked bits are treated as a small counter. With mask 0x0C and a non-enum type, shift is
    // 2 and members is 4; v = 0x0D gives cur = 3, next wraps to 0 and v becomes 0x01, its bit
    // outside the mask kept.
    const uint32_t cur = (v & m) >> shift;
    const uint32_t members = d && d->DataType == K_fdtEnum ? uint32_t(std::max(d->FieldCount(), 1)) : (m >> shift) + 1;
    const uint32_t next = cur + 1 >= members ? 0 : cur + 1;
    v = (v & ~m) | ((next << shift) & m);
  } else {
    return false;
  }
  std::memcpy(p, &v, size_t(size));
  DoDataChange();
  return true;
}

bool TK_FrameRAEditCore::ClearCell(int32_t dataCol, int32_t dataRow) {
  TK_RAFColumn* col = ColumnAt(dataCol);
  void* p = CellPtr(dataCol, dataRow);
  if (!col || !p || col->Flags.Has(K_racReadOnly) || col->Flags.Has(K_racSeparator)) return false;
  K_ClearRAFCellValue(p, col->FieldType);
  return true;
}

void K_ClearRAFCellValue(void* value, TK_SPLDataType type) {
  if (!value) return;
  // Owned data is released before the bytes are zeroed; the other order would lose the pointers
  // that have to be freed.
  if (!K_SPLTypeIsPlain(type)) K_FreeSPLData(value, (type.TypeFlags & K_ffCountUDRef) != 0, type);
  const int32_t size = K_GetSPLTypeSize(type);
  if (size > 0) std::memset(value, 0, size_t(size));
}

namespace {

// Inserts count new indexes (from next) into map at line pos (1-based; 0 or
// beyond the end appends); entry 0 is the header's -1.
void InsertMapLines(std::vector<int32_t>& map, int32_t pos, int32_t count, int32_t next) {
  std::vector<int32_t> fresh(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) fresh[size_t(i)] = next + i;
  const int32_t oldLen = int32_t(map.size());
  const auto at = pos > 0 && pos < oldLen ? map.begin() + pos : map.end();
  map.insert(at, fresh.begin(), fresh.end());
}

// Moves the last count entries of map to line pos (appended ones stay).
void MoveTailTo(std::vector<int32_t>& map, int32_t pos, int32_t count) {
  const int32_t len = int32_t(map.size());
  if (pos <= 0 || pos >= len - count) return;
  // With pos 1 and count 2, {-1, 0, 1, 2, 3} becomes {-1, 2, 3, 0, 1}. Both the moved block and
  // the lines it passes keep their inner order.
  std::rotate(map.begin() + pos, map.end() - count, map.end());
}

// Lines first .. first + count - 1 leave the map (the data side hears first).
bool DelMapLines(std::vector<int32_t>& map, const std::function<void(int32_t, int32_t)>& onDel, int32_t first,
                 int32_t count) {
  const int32_t len = int32_t(map.size());
  if (len <= 1 || first < 1 || count <= 0) return false;
  // Trims the request to the lines that exist; a first line beyond the end makes count zero or
  // negative and is refused by the next test.
  count = std::min(count, len - first);
  if (count <= 0) return false;
  // The callback must run before the erase, while the map can still translate these display lines
  // into data indexes.
  if (onDel) onDel(first, count);
  map.erase(map.begin() + first, map.begin() + first + count);
  return true;
}

}  // namespace

bool TK_FrameRAEditCore::InsRecordLines(int32_t pos, int32_t count, bool onPaste) {
  if (count <= 0 || !OnAddRows || !Modes.Has(onPaste ? K_ramAddRowsOnPaste : K_ramAddRows)) return false;
  const int32_t oldCount = RowCount, oldLen = int32_t(RowInds.size());
  OnAddRows(count);  // the data side adds the records, the maps grow at the end
  // Only the shortfall is added. With 3 old rows, count 2 and RowCount still 3, the map gains
  // indexes 3 and 4, and the new rows start with null cell pointers.
  if (RowCount < oldCount + count) {
    // the data side left the frame alone: grow it here
    InsertMapLines(RowInds, 0, oldCount + count - RowCount, RowCount);
    RowCount = oldCount + count;
    CellPtrs.resize(size_t(RowCount), std::vector<void*>(size_t(ColCount), nullptr));
  }
  RowCaptions.resize(size_t(std::max(RowCount, 1)));
  RowMarks.resize(RowCaptions.size());
  // The tail is moved only if the map grew by exactly count; otherwise its last entries need not
  // be the new rows.
  if (int32_t(RowInds.size()) == oldLen + count) MoveTailTo(RowInds, pos, count);
  return true;
}

bool TK_FrameRAEditCore::DelRecordLines(int32_t first, int32_t count, bool onPaste) {
  return Modes.Has(onPaste ? K_ramAddRowsOnPaste : K_ramAddRows) && DelMapLines(RowInds, OnDelRows, first, count);
}

// Rows have a fallback when the data side does not grow the frame; columns have none, so OnAddCols
// has to extend ColInds and ColCount itself.
bool TK_FrameRAEditCore::InsFieldLines(int32_t pos, int32_t count, bool onPaste) {
  if (count <= 0 || !OnAddCols || !Modes.Has(onPaste ? K_ramAddColsOnPaste : K_ramAddCols)) return false;
  if (OnBeforeAddCols) OnBeforeAddCols(count);
  // count is tested again after the hook, before anything has been added.
  if (count <= 0) return false;
  const int32_t oldLen = int32_t(ColInds.size());
  OnAddCols(count);
  for (auto& row : CellPtrs) row.resize(size_t(ColCount), nullptr);
  if (int32_t(ColInds.size()) == oldLen + count) MoveTailTo(ColInds, pos, count);
  return true;
}

bool TK_FrameRAEditCore::DelFieldLines(int32_t first, int32_t count, bool onPaste) {
  return Modes.Has(onPaste ? K_ramAddColsOnPaste : K_ramAddCols) && RowCount >= 1 &&
         DelMapLines(ColInds, OnDelCols, first, count);
}

// to is the line's final position, counted after its removal: moving 1 to 3 in {-1, 0, 1, 2} gives
// {-1, 1, 2, 0}. The header at 0 can be neither source nor target. The move counts as a data
// change only in the modes that allow inserting lines.
void TK_FrameRAEditCore::MoveLine(bool fields, int32_t from, int32_t to) {
  std::vector<int32_t>& map = fields ? ColInds : RowInds;
  const int32_t len = int32_t(map.size());
  if (from < 1 || to < 1 || from >= len || to >= len || from == to) return;
  const int32_t v = map[size_t(from)];
  map.erase(map.begin() + from);
  map.insert(map.begin() + to, v);
  if (fields) {
    if (OnColsMoved) OnColsMoved(from, to);
    if (Modes.Has(K_ramInsCols)) DoDataChange();
  } else {
    if (OnRowsMoved) OnRowsMoved(from, to);
    if (Modes.Has(K_ramInsRows)) DoDataChange();
  }
}

TK_RAFClipBuffer& K_RAFClipBuffer() {
  static TK_RAFClipBuffer b;
  return b;
}

void K_FreeRAFClipBuffer() {
  TK_RAFClipBuffer& b = K_RAFClipBuffer();
  for (TK_RArray* a : b.Arrays) TK_RArray::ARelease(a);
  b.Arrays.clear();
  b.Text.clear();
}

// The stored lines are views into text, so the caller's buffer must outlive this object. Any quote
// makes it return false with no lines, as quoted cells need a fuller parser.
bool TK_PlainTabCells::Split(std::string_view text) {
  lines_.clear();
  row_ = -1;
  if (text.find('"') != std::string_view::npos) return false;
  const size_t n = text.size();
  if (n > 0) lines_.reserve(size_t(std::count(text.begin(), text.end(), '\r')) + 1);
  size_t s = 0;
  while (s < n) {
    const size_t cr = text.find('\r', s);
    const size_t e = cr == std::string_view::npos ? n : cr;
    const std::string_view line = text.substr(s, e - s);
    // A line feed counts only straight after a carriage return; a stray one refuses the whole
    // text.
    if (line.find('\n') != std::string_view::npos) {
      lines_.clear();
      return false;
    }
    lines_.push_back(line);
    s = e;
    if (s < n) {
      ++s;
      // Consuming the break here means a trailing one adds no empty line: "a\r\nb\r\n" gives two
      // lines, while "a\r\n\r\nb" gives three.
      if (s < n && text[s] == '\n') ++s;
    }
  }
  return true;
}

int32_t TK_PlainTabCells::CellCount(int32_t row) const {
  if (row < 0 || row >= Rows()) return 0;
  const std::string_view line = lines_[size_t(row)];
  return int32_t(std::count(line.begin(), line.end(), '\t')) + 1;
}

std::string_view TK_PlainTabCells::Cell(int32_t row, int32_t col) {
  if (row < 0 || row >= Rows() || col < 0) return {};
  const std::string_view line = lines_[size_t(row)];
  // The position of the last cell read is remembered, so reading a row from left to right scans it
  // once. Another row or a step back restarts at the line's beginning.
  if (row != row_ || col < col_) {
    row_ = row;
    col_ = 0;
    pos_ = 0;
  }
  while (col_ < col && pos_ != std::string_view::npos) {
    const size_t tab = line.find('\t', pos_);
    // npos marks a column past the last cell and yields an empty view. In "a\tb" column 1 starts
    // at 2 and column 2 gets npos.
    pos_ = tab == std::string_view::npos ? tab : tab + 1;
    ++col_;
  }
  if (pos_ == std::string_view::npos) return {};
  const size_t tab = line.find('\t', pos_);
  return line.substr(pos_, tab == std::string_view::npos ? std::string_view::npos : tab - pos_);
}

// The views refer to text itself, not to the local splitter, so they stay valid after return for
// as long as the caller's buffer does.
bool K_SplitPlainTabText(std::string_view text, std::vector<std::vector<std::string_view>>& rows) {
  rows.clear();
  TK_PlainTabCells cells;
  if (!cells.Split(text)) return false;
  rows.resize(size_t(cells.Rows()));
  for (int32_t r = 0; r < cells.Rows(); ++r)
    for (int32_t c = 0, k = cells.CellCount(r); c < k; ++c) rows[size_t(r)].push_back(cells.Cell(r, c));
  return true;
}
