// The window-free part of the record-array grid frame: the modes and
// descriptions in force, the field and record maps, the cell pointers into
// the working data, the cell data paths and the events hosts assign. The
// data adapter talks to a frame only through this class; the grid window
// (forms/ui) derives from it and draws, tests derive a recording frame.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/cell_viewers.h"
#include "forms/frame_descriptions.h"

class TK_FrameRAEditCore : public TK_RAFrameHost {
public:
  TK_FrameRAEditCore();
  ~TK_FrameRAEditCore() override;
  TK_FrameRAEditCore(const TK_FrameRAEditCore&) = delete;
  TK_FrameRAEditCore& operator=(const TK_FrameRAEditCore&) = delete;

  // ---- state ----
  TK_RAFrModeFlags Modes;
  TK_RAFrDescr* FrDescr = nullptr;  // the adapter's (or host's) description
  TK_RAFCArray* Columns = nullptr;  // the adapter's (or host's) columns
  int32_t RowCount = 0, ColCount = 0;
  std::vector<int32_t> ColInds, RowInds;  // entry 0 is -1 (the header line)
  std::vector<int32_t> RowColorInds, CellColorInds;
  std::vector<std::string> RowCaptions;
  std::vector<uint8_t> RowMarks;
  std::vector<std::vector<void*>> CellPtrs;  // [record][field]
  int32_t CurDataCol = -1, CurDataRow = -1;
  int32_t CellMargin = 4;
  std::string ObjPath;
  uint8_t MatrixPaths = 0, NoFieldNames = 0, NoZeroIndex = 0;
  uint8_t CallerFlags = 0;        // bit 0 of the caller block: edit in place, apply on change
  TN_UDBase* DescrObj = nullptr;  // the frame description object in use, not owned
  bool Rebuilding = false;
  bool AddColEnabled = false, InsColEnabled = false;

  // ---- events ----
  std::function<void()> OnDataChange;
  std::function<void()> OnDataApply;
  std::function<void(int32_t count)> OnAddRows;
  std::function<void(int32_t first, int32_t count)> OnDelRows;
  std::function<void(int32_t& count)> OnBeforeAddCols;
  std::function<void(int32_t count)> OnAddCols;
  std::function<void(int32_t first, int32_t count)> OnDelCols;
  std::function<void(int32_t& state, int32_t dataCol, int32_t dataRow)> OnGetCellState;

  // ---- TK_RAFrameHost ----
  const TK_RAFrModeFlags& GetModes() const override { return Modes; }
  TK_RAFViewer* GetRefViewer() override { return RefViewer; }
  int32_t GetCellMargin() const override { return CellMargin; }

  // ---- building ----
  virtual void SetGridInfo(const TK_RAFrModeFlags& modes, TK_RAFCArray& columns,
                           const std::vector<int32_t>& cellColorInds, const std::vector<int32_t>& rowColorInds,
                           const std::vector<std::string>& rowCaptions, int32_t rowCount, TK_RAFrDescr& frDescr);
  virtual void SetRowsCount(int32_t count, bool resetColMap);
  // Records appended to the data: the maps and pointers grow to rows.
  virtual void GrowRows(int32_t rows);
  virtual void FreeContext();
  void DoDataChange();
  // The grid shows the data again (the window repaints; nothing here).
  virtual void Repaint() {}

  // ---- cell pointers ----
  // Cells of the columns from startCol and the rows from firstRow point into
  // consecutive records from first (an "arrayof" type: the elements of the
  // array the slot first names); returns the next free column.
  int32_t SetRowsDataPointers(void* first, TK_SPLDataType elemType, int32_t startCol, int32_t firstRow);
  void SetMatrixDataPointers(TK_RArray* array);
  void ClearDataPointers(int32_t firstCol, int32_t firstRow, int32_t rowCount, int32_t colCount);
  void* CellPtr(int32_t dataCol, int32_t dataRow) const;
  // The cells point at other values (the window measures them again).
  virtual void CellPointersSet() {}

  // ---- maps ----
  // Record shown in data row row (row == count: the last); row < 0: the
  // number of data rows; -3 when there are none.
  int32_t GetDataRowInd(int32_t row) const;
  int32_t GetDataColInd(int32_t col) const;
  int32_t IndexOfColumn(const std::string& name) const;
  int32_t GetCellState(int32_t dataCol, int32_t dataRow);
  void GetCellDataPath(int32_t dataCol, int32_t dataRow, std::string& path) const;

  // ---- marks ----
  // Told after a field's (record's) mark was toggled, with the mark lists
  // already updated; the grid repaints afterwards.
  std::function<void(int32_t dataCol)> OnColMarkChange;
  std::function<void(int32_t dataRow)> OnRowMarkChange;

  // ---- editing (cell_editing.cpp) ----
  TK_RAFrameSettings CallerBlock;  // copied in by the editor form that hosts the frame
  int32_t ForcedVEIndex = -1;      // slot forced by a context-menu item until the next CallCellEditor
  uint8_t ShiftState = 0;          // keys held at the last key or click: 1 Shift, 2 Ctrl, 4 Alt
  uint8_t PasteMode = 0;           // TK_RAFPasteFromClipboardMode bits
  uint8_t CopyWithHeaders = 0;
  std::string EditText;            // the cell text an edit started from
  void* InlineData = nullptr;      // the cell the started editor works on
  std::function<void()> OnCancelToAll, OnOKToAll;
  std::function<void(TK_RAEditContext& cont)> OnPrepareEditCont;
  std::function<bool(bool cols)> OnAskAddOnPaste;
  std::function<void(int32_t from, int32_t to)> OnRowsMoved, OnColsMoved;
  std::function<void(const std::string& text, void* data)> OnInlineEditApply;
  std::function<void(TK_RAFColumn& column, const std::string& caption)> OnColRename;

  // The window that holds the frame (null without one).
  virtual void* OwnerFormPtr() { return nullptr; }
  TK_RAFColumn* ColumnAt(int32_t dataCol) const;
  // The editor of a cell by the forced slot or the keys held: an object,
  // else code K_raeInline / K_raeNoEditor / K_raeNone in code.
  TK_RAFEditor* GetCellEditor(int32_t dataCol, int32_t dataRow, int32_t& code);
  bool CanEditInline(int32_t dataCol, int32_t dataRow, bool checkReadOnly);
  // Text to value in data (the column of the current cell); false (after the
  // "Wrong type" message for value types) when the text does not convert.
  bool SetValueFromText(const std::string& text, void* data);
  // Nested editors report here: 0 value changed, 1 cancel all, 2 accept all,
  // 3 refresh; true when the data was applied (code 0) or the code handled.
  bool EditorNotify(void* sender, uint8_t code);
  // A switch cell's click: bits toggled or the next enumeration member;
  // false when the cell is no editable switch.
  bool SwitchCell(int32_t dataCol, int32_t dataRow);
  // The value frees what it holds and is zeroed; false without a pointer.
  bool ClearCell(int32_t dataCol, int32_t dataRow);
  // Map parts of the record and field commands (lines 1-based; pos 0 or
  // beyond the end appends); true when something changed.
  // (onPaste: the paste modes K_ramAddRowsOnPaste / K_ramAddColsOnPaste allow it.)
  bool InsRecordLines(int32_t pos, int32_t count, bool onPaste = false);
  bool DelRecordLines(int32_t first, int32_t count, bool onPaste = false);
  bool InsFieldLines(int32_t pos, int32_t count, bool onPaste = false);
  bool DelFieldLines(int32_t first, int32_t count, bool onPaste = false);
  void MoveLine(bool fields, int32_t from, int32_t to);

  // ---- store operations (cell_store.cpp) ----
  // The cells written out to plain memory with K_MoveSPLData's options
  // (mode). Each one skips read-only, separator and no-data columns and does
  // nothing under K_ramReadOnly; records follow the record map's order.
  bool StoreSkipsColumn(int32_t dataCol) const;
  // One data row's cells into the record rec, at their fields' offsets.
  void StoreRowData(int32_t dataRow, void* rec, int32_t mode);
  // Every data row into consecutive records from first, recSize bytes
  // apart; returns the number of records written (0 under K_ramReadOnly).
  int32_t StoreAllRowsData(void* first, int32_t recSize, int32_t mode);
  // One column's cells, a data row after another, into the column's field
  // of consecutive records from first (recSize bytes apart); StoreColsData
  // does so for each of the given columns.
  void StoreColData(int32_t dataCol, void* first, int32_t recSize, int32_t mode);
  void StoreColsData(const std::vector<int32_t>& dataCols, void* first, int32_t recSize, int32_t mode);
  // One column's cell pointers in the record map's order (empty for a
  // skipped column or under K_ramReadOnly).
  std::vector<void*> GetColDataPointers(int32_t dataCol) const;
  // Every cell in map order (a record's fields, then the next record) into
  // consecutive elements of elemType from first: element r * fields + c,
  // deep copies (+ counting when elemType counts references; extraMode adds
  // options such as K_mdfFreeDest). Cells of skipped columns, without a
  // pointer or of another type leave their element alone.
  void StoreMatrixCells(void* first, TK_SPLDataType elemType, int32_t extraMode = 0);
  // The array sized to fields x records and filled by StoreMatrixCells
  // (its old values released).
  void StoreMatrix(TK_RArray* array);

protected:
  TK_RAFViewer* DefViewer = nullptr;
  TK_RAFViewer* RefViewer = nullptr;
  TK_RAFEditor* DefEditor = nullptr;
  void ResetMaps(bool cols);
};

// The process-wide buffer of copied cells: the clipboard text it was made
// with, the paste mode new frames start with, and one typed array per copied
// field; the arrays count the data-tree references they hold.
struct TK_RAFClipBuffer {
  std::string Text;
  uint8_t Mode = 0;
  std::vector<TK_RArray*> Arrays;
};
TK_RAFClipBuffer& K_RAFClipBuffer();
// Releases the arrays and forgets the text (refilling and program end).
void K_FreeRAFClipBuffer();
// Splits TAB-separated lines (each ended by CR or CR LF) into cells without
// copying; false, with nothing split, when the text holds a quote or a line
// feed inside a line: the spreadsheet reader must see those.
bool K_SplitPlainTabText(std::string_view text, std::vector<std::vector<std::string_view>>& rows);
// The cells of such a text read in place: only the lines are listed, and a
// line's cells are found as they are read, so a large table costs neither an
// allocation per row nor a list of all its cells. Reading a line's cells
// left to right walks it once; any other order starts again at its front.
class TK_PlainTabCells {
public:
  // False, with no lines, when the text is not plain (as K_SplitPlainTabText).
  bool Split(std::string_view text);
  int32_t Rows() const { return int32_t(lines_.size()); }
  int32_t CellCount(int32_t row) const;
  // "" beyond the line's last cell.
  std::string_view Cell(int32_t row, int32_t col);

private:
  std::vector<std::string_view> lines_;
  int32_t row_ = -1, col_ = 0;  // the cell that starts at pos_ in line row_
  size_t pos_ = 0;              // npos: the line has no cell col_
};
// A cell value frees what it holds (strings, arrays, counted references)
// and is zeroed.
void K_ClearRAFCellValue(void* value, TK_SPLDataType type);

