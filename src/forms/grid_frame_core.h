// The window-free part of the record-array grid frame: the modes and
// descriptions in force, the field and record maps, the cell pointers into
// the working data, the cell data paths and the events hosts assign. The
// data adapter talks to a frame only through this class; the grid window
// (forms/ui) derives from it and draws, tests derive a recording frame.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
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

protected:
  TK_RAFViewer* DefViewer = nullptr;
  TK_RAFViewer* RefViewer = nullptr;
  TK_RAFEditor* DefEditor = nullptr;
  void ResetMaps(bool cols);
};
