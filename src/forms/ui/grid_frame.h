// TK_FrameRAEdit: the record-array grid window. A QTableView over a model of
// ours that asks the cell pointers and the viewers for what is visible;
// widths kept from one measurement per cell value, colours by the frame
// description, selection and navigation in grid coordinates (line 0 is the
// header). Hosts prepare it through a TK_FRAData.
#pragma once
#include <QTableView>
#include <QWidget>

#include <string>
#include <vector>

#include "forms/grid_frame_core.h"

class QAbstractTableModel;
class QAction;
class QMenu;
class QAbstractButton;
class QPainter;
class TK_RAGridModel;

class TK_FrameRAEdit : public QWidget, public TK_FrameRAEditCore {
public:
  explicit TK_FrameRAEdit(QWidget* owner = nullptr);
  ~TK_FrameRAEdit() override;

  QTableView* SGrid = nullptr;

  void SetGridInfo(const TK_RAFrModeFlags& modes, TK_RAFCArray& columns, const std::vector<int32_t>& cellColorInds,
                   const std::vector<int32_t>& rowColorInds, const std::vector<std::string>& rowCaptions,
                   int32_t rowCount, TK_RAFrDescr& frDescr) override;
  void SetRowsCount(int32_t count, bool resetColMap) override;
  void GrowRows(int32_t rows) override;
  void CellPointersSet() override;
  void FreeContext() override;
  void Repaint() override;
  // Rebuilds with the current maps and columns; the width mode of this
  // rebuild follows the keys held (Shift Normal, Ctrl Compact, both ByData).
  void RebuildGridInfo();
  // The value of a data cell changed: its kept text width is measured again.
  void CellChanged(int32_t dataCol, int32_t dataRow);

  // ---- grid coordinates (line 0: the header) ----
  int32_t GridColCount() const;
  int32_t GridRowCount() const;
  void GetDataPos(int32_t gridCol, int32_t gridRow, int32_t& dataCol, int32_t& dataRow) const;
  void GetGridPos(int32_t dataColLine, int32_t dataRowLine, int32_t& gridCol, int32_t& gridRow) const;
  // -2 clears; -3 selects the header cell of the current field or record;
  // other values are clamped (a last index <= 0: the last line).
  void SetGridSelection(int32_t left, int32_t top, int32_t bottom, int32_t right);
  void SetCurCell(int32_t gridCol, int32_t gridRow);
  struct TGridRect {
    int32_t Left = -1, Top = -1, Right = -1, Bottom = -1;
  };
  TGridRect Selection;
  int32_t CurGridCol = 0, CurGridRow = 0;
  void ScrollToNextRow();
  void ScrollToPrevRow();
  void ScrollToFirstRow();
  void ScrollToLastRow();
  void ToggleColMark(int32_t field);
  void ToggleRowMark(int32_t record);
  std::vector<int32_t> MarkedCols, MarkedRows;

  // ---- widths ----
  // The width of grid column c as set (c 0: the header column).
  int32_t GridColWidth(int32_t c) const;
  // Data width of a data line (widest text + additions + pad), from the kept
  // measurements.
  int32_t DataLineWidth(int32_t line);
  // The same measured afresh (tests compare the two).
  int32_t MeasureDataLine(int32_t line);
  int32_t TextWidth(const std::string& text) const;

  // ---- drawing ----
  // Background and text colours of a data cell (sets the column's working
  // colours); $00BBGGRR.
  void CellColors(int32_t dataCol, int32_t dataRow, int32_t gridRow, bool selected, int32_t state);
  // iconWidth (when given): the viewer's room for an icon before the text.
  std::string CellText(int32_t dataCol, int32_t dataRow, int32_t* iconWidth = nullptr);
  // The measured width of a cell: its text and its icon.
  int32_t CellTextWidth(int32_t dataCol, int32_t dataRow);
  std::string HeaderText(bool fieldHeader, int32_t gridLine) const;
  TK_RAFViewer* DefViewerObj() const;

  // ---- fitting the owner and the window, hints, the current column ----
  bool Built = false;       // set when a build ends, cleared by the first paint
  bool NoOwnerFit = false;  // the owner form is not fitted
  int32_t HintCol = -1, HintRow = -1;  // data position of the last mouse move
  std::string GridHint;                // the hint shown now (empty: none)
  // Pixel sizes the grid needs to show every line (the owner fitting's).
  int32_t GetGridWidth() const;
  int32_t GetGridHeight() const;
  // Resizes the owner window so that the grid fits (by the keep and grow
  // modes), kept inside the screen's work area.
  void FitOwnerForm();
  // Spreads spare width over the columns (K_ramFitColsToWindow).
  void FitColsToWindow();
  // A resize of the frame: once per event-loop turn.
  void FrameResize();
  // The mouse moved over a grid cell (-1, -1: outside the cells).
  void GridMouseMove(int32_t gridCol, int32_t gridRow);
  // Draws one data cell (grid coordinates) as the grid does.
  void DrawDataCell(QPainter& p, const QRect& rect, int32_t gridCol, int32_t gridRow, bool selected);
  // Draws one header cell: line 0 of a column or column 0 of a row.
  void DrawHeaderCell(QPainter& p, const QRect& rect, int32_t gridCol, int32_t gridRow);
  // A left click on a header cell: its whole line selected (the top-left
  // cell: the whole grid), then the current field's mark toggled unless
  // K_ramNoColMarkByClick, the current record's under K_ramRowMarkByClick.
  void HeaderClicked(int32_t gridCol, int32_t gridRow);
  // Every unmarked record (field) of the map marked; every mark reversed.
  void MarkAllRows();
  void ReverseRowsMark();
  void MarkAllCols();
  void ReverseColsMark();
  // Data width available to the lines in compact mode.
  int32_t CompactAvailableWidth() const;
  // The width mode in force for this build.
  int32_t WidthMode() const;

protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  bool resizePending_ = false;
  bool inSetCurCell_ = false;
  QAbstractButton* corner_ = nullptr;
  bool RowsNeedVScroll() const;
  void FitCurColAfterMove(int32_t oldGridCol, int32_t oldDataLine);
  void InstallHeadersAndFilters();

private:
  friend class TK_RAGridModel;
  TK_RAGridModel* model_ = nullptr;
  std::vector<std::vector<int32_t>> textWidths_;  // [record][field], -1: not measured
  int32_t forcedMode_ = -1;
  void MeasureAndSetWidths();
  int32_t KeptTextWidth(int32_t dataCol, int32_t dataRow);
  int32_t LineWidth(int32_t line, bool kept);
  bool FieldsInCols() const { return Modes.Has(K_ramFieldsInCols); }

  // ---- the width-mode menu, selection by data lines, the current cell ----
public:
  // Radio items Compact, ByData, ByHeader and Normal; each triggers its
  // width-mode action. When the menu pops up the stored mode's item is
  // checked; a rebuild checks the mode it uses.
  QMenu* PURebuildViewMenu = nullptr;
  QAction *PUMItemCompact = nullptr, *PUMItemByData = nullptr, *PUMItemByHeader = nullptr, *PUMItemNormal = nullptr;
  // The four width-mode actions: the description's ColResizeMode set to
  // 0, 1, 3 or 2 and the grid rebuilt.
  QAction *SetColResizeByData = nullptr, *SetColResizeByHeader = nullptr, *SetColResizeCompact = nullptr,
          *SetColResizeNormal = nullptr;
  void SetColResizeByDataExecute();
  void SetColResizeByHeaderExecute();
  void SetColResizeCompactExecute();
  void SetColResizeNormalExecute();
  void RebuildViewMenuPopup();
  // The radio item of a width mode (K_crm...).
  QAction* WidthModeItem(int32_t mode) const;
  // SetGridSelection in data lines: each index + 1, turned when fields are
  // rows; the special values -2 (clear) and -3 (the current line's header)
  // are passed on as they are.
  void SetDataSelection(int32_t firstField, int32_t firstRecord, int32_t lastRecord, int32_t lastField);
  // The grid's current cell moved to grid line dataColLine of fields and
  // dataRowLine of records (1: the first data line), clamped to the data
  // lines, selected alone and scrolled into view.
  void SetGridCurCell(int32_t dataColLine, int32_t dataRowLine);
  // The same in grid coordinates.
  void ScrollToRecord(int32_t gridCol, int32_t gridRow);

private:
  int32_t recordColWidth_ = -1;  // fields as rows after SetRowsCount: every record column's width
  void SetWidthMode(uint8_t mode);
  void CheckWidthModeItem(int32_t mode);
  // Drops from MarkedCols and MarkedRows what is no longer marked or shown.
  void SyncMarkLists();
  void CreateWidthModeMenu();
};
