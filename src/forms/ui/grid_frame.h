// TK_FrameRAEdit: the record-array grid window. A QTableView over a model of
// ours that asks the cell pointers and the viewers for what is visible;
// widths kept from one measurement per cell value, colours by the frame
// description, selection and navigation in grid coordinates (line 0 is the
// header). Hosts prepare it through a TK_FRAData.
#pragma once
#include <QTableView>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "forms/grid_frame_core.h"

class QAbstractTableModel;
class QAction;
class QMenu;
class QAbstractButton;
class QPainter;
class QLineEdit;
class QTimer;
class QToolButton;
class TK_RArray;
class TK_FRADataDeliveryForm;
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

public:
  // ---- editing (grid_editing.cpp) ----
  QLineEdit* InlineEdit = nullptr;
  QToolButton* BtExtEditor = nullptr;
  // Stopped until an inline cell editor starts it (the date-time picker
  // comes back through it after a mode switch).
  QTimer* Timer = nullptr;
  // The frame's actions by name (AddRow, InsRow, DelRow, AddCol, InsCol,
  // DelCol, CallEditor, ClearSelected, CopyToClipBoard, PasteFromClipBoard,
  // TranspGrid, RebuildGrid, SwitchSRecordMode, Search, Replace, SendFVals,
  // ScrollTo... ); the editor form lists them in its tool bar.
  QAction* Action(const std::string& name) const;
  std::vector<std::vector<std::string>> ActionGroups;
  std::function<bool(int key, Qt::KeyboardModifiers mods)> OnGridKeyDown;
  TK_FRADataDeliveryForm* DeliveryForm = nullptr;  // the open value delivery form; it clears this on close
  void* OwnerFormPtr() override;
  void InsRows(int32_t pos, int32_t count);
  void DelRows(int32_t first, int32_t count);
  void InsCols(int32_t pos, int32_t count);
  void DelCols(int32_t first, int32_t count);
  // A record or field line dragged from one grid line to another.
  void MoveGridLine(bool gridColumn, int32_t from, int32_t to);
  void ClearSelected();
  bool StartCellEdit(bool query);
  void CallCellEditor();
  void ShowInlineEditor();
  void StartInlineEdit(const std::string& text);
  // The inline editor lost the focus: hidden, its text applied.
  void InlineEditExit();
  // Sends a key to the grid as the user types it (tests, benchmarks).
  void GridKey(int key, Qt::KeyboardModifiers mods, const QString& text = {});
  void GridClick(int32_t gridCol, int32_t gridRow, Qt::KeyboardModifiers mods = Qt::NoModifier);
  // The selection's text (TAB between cells, CR LF after lines) to the
  // clipboard and the shared buffer, with the typed values.
  std::string CopyToClipboard(bool withHeaders);
  void CopySelectionToBuffer();
  void PasteFromClipboard();
  bool PasteFromText(uint8_t mode, const std::string& text);
  bool PasteFromBuffer(uint8_t mode, const std::vector<TK_RArray*>& arrays);
  void TranspGrid();
  void SwitchSRecordMode();
  // The context menu made afresh (PUEditMenuPopup): OnEditMenuPopup first,
  // then an item per action of each group of ActionGroups (an empty group:
  // the current cell's editor items) and a separator after each group.
  QMenu* BuildEditMenu();
  std::function<void(QMenu* menu)> OnEditMenuPopup;
  // The drop-down menu of CopyToClipboardA: copy without and with headers,
  // the way used last checked when it pops up.
  QMenu* PUCopyToClipBoardMenu = nullptr;
  QAction *PUMItemCopy = nullptr, *PUMItemECopy = nullptr;
  void PopUpCopyToClipBoardMenu();
  // The current column's name and caption edited in the rename dialog
  // (renamable columns only); when confirmed, OnColRename and repaint.
  bool RenameColExecute();
  // The current column's help topic in the help window; false when the
  // column has none or help cannot be shown (the item is hidden then).
  bool ShowHelpExecute();
  // The paste mode edited in the record-array editor window; true when
  // changed (the shared buffer keeps it for new frames).
  bool EditPasteMode();
  // Search: flags 1 case-sensitive, 2 whole cell; rect in grid lines.
  void SearchInit(int32_t flags, const std::string& text, TGridRect& rect);
  bool SearchNext(int32_t& gridCol, int32_t& gridRow);
  void ReplaceCurrent(const std::string& text);
  // Whether a letter typed on the cell opens its inline editor (no key
  // held): the cells the search looks at.
  bool TypingOpensInlineEditor(int32_t dataCol, int32_t dataRow);

private:
  // The editing side's part of the event filter: a decision, or none.
  std::optional<bool> EditingEventFilter(QObject* watched, QEvent* event);
  void InitEditing();
  // On the line an empty record list shows: adds the first record (as
  // "Добавить строку" does) and keeps the current cell on it; true then.
  bool TakeEmptyLine();
  void Relayout();
  bool PasteMatrix(uint8_t mode, int32_t srcCols, int32_t srcRows,
                   const std::function<void(int32_t r, int32_t c, void* dst, TK_RAFColumn& col)>& put);
  // Lines added at the map's end (the data side re-points every cell).
  bool AppendLines(bool records, int32_t pos, int32_t count, bool onPaste);
  void SyncSelectionFromView();
  bool appending_ = false;
  QMenu* editMenu_ = nullptr;
  std::map<std::string, QAction*> actions_;
  struct SearchState {
    TGridRect Rect;
    int32_t Flags = 0;
    std::string Text;
    int32_t Pos = -1, MatchStart = -1;
    int32_t Col = -1, Row = -1;
  } search_;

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
  // The editing actions enabled (and the record navigation shown) by the
  // modes and the numbers of fields and records; run by every build.
  void SetActionStates();

private:
  int32_t recordColWidth_ = -1;  // fields as rows after SetRowsCount: every record column's width
  void SetWidthMode(uint8_t mode);
  void CheckWidthModeItem(int32_t mode);
  // Drops from MarkedCols and MarkedRows what is no longer marked or shown.
  void SyncMarkLists();
  void CreateWidthModeMenu();
};
