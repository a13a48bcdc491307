// View commands of the record-array grid window: the width-mode menu with
// its four actions, selection given in data lines, moving the current cell
// to a data position or to a grid cell, and the mark lists kept in step
// with the marks. Hosts and the editing commands call them.
#include <QAction>
#include <QActionGroup>
#include <QItemSelectionModel>
#include <QMenu>

#include <algorithm>

#include "forms/ui/grid_frame.h"
#include "forms/ui/window_kit.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"

// Builds the width-mode menu, turns positions given in data lines into grid positions, and prunes
// the mark lists. A menu item only triggers its action; the action's slot goes through
// SetWidthMode, which stores the mode in FrDescr and lays the grid out again. The check marks are
// set from that stored mode each time the menu opens, so the menu follows changes made elsewhere.
// Data positions pass through GetGridPos before SetGridSelection or ScrollToRecord uses them, and
// ScrollToRecord moves the frame's own cell and the Qt selection together.
void TK_FrameRAEdit::CreateWidthModeMenu() {
  PURebuildViewMenu = new QMenu(this);
  PURebuildViewMenu->setObjectName("PURebuildViewMenu");
  auto* group = new QActionGroup(PURebuildViewMenu);
  group->setExclusive(true);
  struct Entry {
    const char* item;
    const char* action;
    const char* caption;
    QAction** itemPtr;
    QAction** actionPtr;
    void (TK_FrameRAEdit::*execute)();
  };
  // in menu order
  const Entry entries[] = {
      {"PUMItemCompact", "SetColResizeCompact", "Выбирать ширину столбцов по окну", &PUMItemCompact,
       &SetColResizeCompact, &TK_FrameRAEdit::SetColResizeCompactExecute},
      {"PUMItemByData", "SetColResizeByData", "Выбирать ширину столбцов по данным", &PUMItemByData,
       &SetColResizeByData, &TK_FrameRAEdit::SetColResizeByDataExecute},
      {"PUMItemByHeader", "SetColResizeByHeader", "Выбирать ширину столбцов по заголовкам", &PUMItemByHeader,
       &SetColResizeByHeader, &TK_FrameRAEdit::SetColResizeByHeaderExecute},
      {"PUMItemNormal", "SetColResizeNormal", "Отображать без отсечения информации", &PUMItemNormal,
       &SetColResizeNormal, &TK_FrameRAEdit::SetColResizeNormalExecute},
  };
  for (const Entry& e : entries) {
    const QString caption = p3::RuQString(e.caption);
    QAction* action = new QAction(caption, this);
    action->setObjectName(e.action);
    connect(action, &QAction::triggered, this, e.execute);
    addAction(action);
    QAction* item = PURebuildViewMenu->addAction(caption);
    item->setObjectName(e.item);
    item->setCheckable(true);
    group->addAction(item);
    connect(item, &QAction::triggered, action, &QAction::trigger);
    *e.actionPtr = action;
    *e.itemPtr = item;
  }
  connect(PURebuildViewMenu, &QMenu::aboutToShow, this, &TK_FrameRAEdit::RebuildViewMenuPopup);
}

// The items exist only after CreateWidthModeMenu. An unknown mode gives nullptr, and the menu then
// keeps the check mark it had.
QAction* TK_FrameRAEdit::WidthModeItem(int32_t mode) const {
  switch (mode) {
    case K_crmByData:
      return PUMItemByData;
    case K_crmByHeader:
      return PUMItemByHeader;
    case K_crmNormal:
      return PUMItemNormal;
    case K_crmCompact:
      return PUMItemCompact;
    default:
      return nullptr;
  }
}

void TK_FrameRAEdit::CheckWidthModeItem(int32_t mode) {
  // setChecked does not emit triggered, so setting the mark does not run the width action again;
  // the exclusive group clears the other marks.
  if (QAction* item = WidthModeItem(mode)) item->setChecked(true);
}

void TK_FrameRAEdit::RebuildViewMenuPopup() {
  if (FrDescr) CheckWidthModeItem(FrDescr->ColResizeMode);
}

void TK_FrameRAEdit::SetWidthMode(uint8_t mode) {
  if (!FrDescr) return;
  // Stored before the rebuild, so that whatever the next calls read from FrDescr is already the
  // new mode.
  FrDescr->ColResizeMode = mode;
  RebuildGridInfo();
  FitColsToWindow();
  Repaint();
}

void TK_FrameRAEdit::SetColResizeByDataExecute() { SetWidthMode(K_crmByData); }
void TK_FrameRAEdit::SetColResizeByHeaderExecute() { SetWidthMode(K_crmByHeader); }
void TK_FrameRAEdit::SetColResizeCompactExecute() { SetWidthMode(K_crmCompact); }
void TK_FrameRAEdit::SetColResizeNormalExecute() { SetWidthMode(K_crmNormal); }

// ---------------------------------------------------------------- selection by data lines

void TK_FrameRAEdit::SetDataSelection(int32_t firstField, int32_t firstRecord, int32_t lastRecord,
                                      int32_t lastField) {
  // One special value in any argument takes over the whole call: (0, -2, 5, 3) becomes
  // SetGridSelection(-2, -2, -2, -2).
  for (int32_t v : {firstField, firstRecord, lastRecord, lastField})
    if (v == -2 || v == -3) return SetGridSelection(v, v, v, v);
  int32_t left, top, right, bottom;
  // Fields and records count from 0 here and data lines from 1, hence the added 1: field 0 of
  // record 4 is data line pair (1, 5).
  GetGridPos(firstField + 1, firstRecord + 1, left, top);
  GetGridPos(lastField + 1, lastRecord + 1, right, bottom);
  SetGridSelection(left, top, bottom, right);
}

// ---------------------------------------------------------------- the current cell

void TK_FrameRAEdit::ScrollToRecord(int32_t gridCol, int32_t gridRow) {
  const int32_t col = std::clamp(gridCol, 1, GridColCount() - 1);
  const int32_t row = std::clamp(gridRow, 1, GridRowCount() - 1);
  SetCurCell(col, row);
  Selection = {col, row, col, row};
  // The model has no header lines, so its indexes are one less than the grid's.
  const QModelIndex cell = SGrid->model()->index(row - 1, col - 1);
  if (!cell.isValid()) return;
  SGrid->selectionModel()->select(cell, QItemSelectionModel::ClearAndSelect);
  SGrid->scrollTo(cell);
}

// The arguments are already data lines and get no added 1, unlike those of SetDataSelection.
void TK_FrameRAEdit::SetGridCurCell(int32_t dataColLine, int32_t dataRowLine) {
  int32_t gridCol, gridRow;
  GetGridPos(dataColLine, dataRowLine, gridCol, gridRow);
  ScrollToRecord(gridCol, gridRow);
}

// ---------------------------------------------------------------- marks

void TK_FrameRAEdit::SyncMarkLists() {
  // Entries are only removed, never added, and the rest keep their order. The range tests come
  // before the lookup, so stale numbers drop out: with five RowMarks of which only 0 is set, {0,
  // 2, 7} becomes {0}.
  std::erase_if(MarkedRows,
                [this](int32_t r) { return r < 0 || size_t(r) >= RowMarks.size() || !RowMarks[size_t(r)]; });
  // Without Columns every column entry is dropped.
  std::erase_if(MarkedCols, [this](int32_t f) {
    return !Columns || f < 0 || size_t(f) >= Columns->size() || !(*Columns)[size_t(f)].Marked;
  });
}
