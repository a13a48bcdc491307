// The grid window's view commands offscreen over the fixture records: the
// width-mode menu and its actions, selection in data lines, the current
// cell moved and scrolled into view, the mark events and the mark lists
// after new data, and the record column widths a new record count gives.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <array>
#include <deque>
#include <functional>

#include "forms/frame_data.h"
#include "forms/grid_fixture.h"
#include "forms/ui/grid_frame.h"
#include "form_helpers.h"
#include "tree/typed_values.h"

using namespace gridtest;

namespace {

// Drives the grid window's view commands through menu items, actions, selection calls and mark
// toggles, and checks the frame's own state against what the Qt view shows. The fixture builds
// record arrays on demand; Prepare lays a frame over the first of them with a chosen width mode,
// and SetNewData later swaps in another with a different record count. Where a test runs a table
// of cases, it either builds a new frame for each or lets one frame carry its state along. Grid
// indices include the header line; data indices start after it and are one lower.
constexpr uint32_t kHidden = K_ffPrivate | K_ffVariant | K_ffObsolete;

// Nine fields (Str the third), five records with Str 10, 20 ... 50
// characters long; more arrays on demand for new data.
struct GridViewCommands : GridTypesTest {
  std::vector<TK_RArray*> arrays;
  // Adding at the end of a deque leaves existing elements where they are, so addresses already
  // handed out stay valid when NewSlot adds another; a growing vector could move them.
  std::deque<std::array<uint8_t, 4>> holders;  // the adapter keeps a slot's address
  void SetUp() override {
    EnsureApp();
    GridTypesTest::SetUp();
    NewSlot(5);
  }
  void TearDown() override {
    for (TK_RArray* a : arrays) TK_RArray::ARelease(a);
    GridTypesTest::TearDown();
  }
  // A slot holding a new array of n fixture records.
  uint8_t* NewSlot(int32_t n) {
    // Record i gets 10 * (i + 1) letters, so record 4 has 50 and a larger array also has longer
    // texts.
    arrays.push_back(NewGridRecords(n, 7, [](int32_t i) { return std::string(size_t(10 * (i + 1)), 'w'); }));
    holders.push_back({0, 0, 0, 0});
    K_PutRArrayAt(holders.back().data(), arrays.back());
    return holders.back().data();
  }
  static TK_SPLDataType ArrayType() { return TK_SPLDataType(TypeOf("TGridRec").TypeCode, K_ffArray); }
  // Builds the frame from a local description that differs from the defaults only in the width
  // mode and the record column width. That description is freed right after the call, so the tests
  // look at data.FrDescr for the mode in force.
  void Prepare(TK_FRAData& data, const TK_RAFrModeFlags& add, uint8_t widthMode = K_crmCompact,
               int32_t elemColWidth = 0) {
    TK_RAFrDescr d;
    K_ClearRAFrDescr(d);
    K_SetDefRAFrDescr(d);
    d.ColResizeMode = widthMode;
    d.ElemColWidth = elemColWidth;
    data.PrepFrameByFields({}, add, kHidden, 0, {}, &d, "Records", "", ArrayType(), holders[0].data());
    K_FreeRAFrDescr(d);
  }
  static int32_t HeaderWidth(TK_FrameRAEdit& f, const char* caption) {
    return f.TextWidth(caption) + 2 * f.CellMargin;
  }
  // Left, top, right, bottom.
  static std::array<int32_t, 4> SelectionOf(const TK_FrameRAEdit& f) {
    // Right comes before bottom here, while SetDataSelection takes the last record before the last
    // field.
    return {f.Selection.Left, f.Selection.Top, f.Selection.Right, f.Selection.Bottom};
  }
  // Counted in the Qt selection model, so a frame whose Selection and view disagree is caught.
  static int32_t SelectedCells(TK_FrameRAEdit& f) { return int32_t(f.SGrid->selectionModel()->selectedIndexes().size()); }
};

TEST_F(GridViewCommands, WidthModeMenuSetsTheModeAndRebuilds) {
  TK_FrameRAEdit frame;
  frame.resize(2000, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols}, K_crmByHeader);
  // the items in menu order, each with its action's caption
  const QList<QAction*> items = frame.PURebuildViewMenu->actions();
  ASSERT_EQ(items.size(), 4);
  const QAction* expected[] = {frame.PUMItemCompact, frame.PUMItemByData, frame.PUMItemByHeader, frame.PUMItemNormal};
  const QAction* actions[] = {frame.SetColResizeCompact, frame.SetColResizeByData, frame.SetColResizeByHeader,
                              frame.SetColResizeNormal};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(items[i], expected[i]) << i;
    EXPECT_EQ(items[i]->text(), actions[i]->text()) << i;
    EXPECT_TRUE(items[i]->isCheckable()) << i;
  }
  EXPECT_EQ(frame.SetColResizeNormal->text().toStdString(), "Отображать без отсечения информации");

  const int32_t strCol = 3;  // its data is wider than its header
  const int32_t data3 = frame.DataLineWidth(strCol - 1), header3 = HeaderWidth(frame, "Str");
  // If the two widths were equal, the by-data and by-header cases could not be told apart.
  ASSERT_GT(data3, header3);
  struct Case {
    const char* what;
    QAction* trigger;  // an item or an action
    uint8_t mode;
    QAction* checked;
    int32_t strWidth;  // -1: compacted within the window
    int32_t windowWidth;
  };
  // The cases share one frame, and each starts from the mode the one before it left; the frame
  // begins by header, so the first case is a real change. Normal takes the wider of data and
  // header, here the data.
  const Case cases[] = {
      {"by data, from the item", frame.PUMItemByData, K_crmByData, frame.PUMItemByData, data3, 2000},
      {"by header, from the action", frame.SetColResizeByHeader, K_crmByHeader, frame.PUMItemByHeader, header3, 2000},
      {"normal", frame.PUMItemNormal, K_crmNormal, frame.PUMItemNormal, std::max(data3, header3), 2000},
      {"compact in a narrow window", frame.PUMItemCompact, K_crmCompact, frame.PUMItemCompact, -1, 250},
  };
  for (const Case& c : cases) {
    // Resized before the trigger, because the rebuild it causes fits the compact widths to the
    // window of that moment.
    frame.resize(c.windowWidth, 300);
    c.trigger->trigger();
    EXPECT_EQ(data.FrDescr.ColResizeMode, c.mode) << c.what;
    EXPECT_EQ(frame.WidthMode(), c.mode) << c.what;
    frame.PURebuildViewMenu->popup(QPoint(0, 0));
    for (QAction* item : items) EXPECT_EQ(item->isChecked(), item == c.checked) << c.what << " " << item->objectName().toStdString();
    frame.PURebuildViewMenu->hide();
    if (c.strWidth >= 0) {
      // A grid column is one pixel wider than the line width it was given, so the extra pixel is
      // taken off.
      EXPECT_EQ(frame.GridColWidth(strCol) - 1, c.strWidth) << c.what;
    } else {
      int32_t sum = 0;
      for (int32_t g = 1; g < frame.GridColCount(); ++g) sum += frame.GridColWidth(g) - 1;
      EXPECT_LE(sum, frame.CompactAvailableWidth()) << c.what;
      EXPECT_LT(frame.GridColWidth(strCol) - 1, header3) << c.what;
    }
  }
}

TEST_F(GridViewCommands, KeysHeldCheckTheModeOfTheRebuildOnly) {
  TK_FrameRAEdit frame;
  frame.resize(2000, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols}, K_crmNormal);
  struct Case {
    const char* what;
    bool shift, ctrl;
    QAction* checked;
  };
  const Case cases[] = {
      {"Shift: normal", true, false, frame.PUMItemNormal},
      {"Ctrl: compact", false, true, frame.PUMItemCompact},
      {"both: by data", true, true, frame.PUMItemByData},
  };
  for (const Case& c : cases) {
    // Checks an item that no case expects, so a match after the rebuild comes from the rebuild.
    frame.PUMItemByHeader->setChecked(true);
    p3::SetKeyDown(p3::VK_SHIFT, c.shift);
    p3::SetKeyDown(p3::VK_CONTROL, c.ctrl);
    frame.RebuildGridInfo();
    // Released before the checks, so the held keys cannot reach the popup or the next case.
    p3::ReleaseAllKeys();
    EXPECT_TRUE(c.checked->isChecked()) << c.what;
    // The keys choose a mode for the one rebuild; the stored mode stays normal.
    EXPECT_EQ(data.FrDescr.ColResizeMode, K_crmNormal) << c.what;
    // popping up shows the stored mode again
    frame.PURebuildViewMenu->popup(QPoint(0, 0));
    EXPECT_TRUE(frame.PUMItemNormal->isChecked()) << c.what;
    frame.PURebuildViewMenu->hide();
  }
}

TEST_F(GridViewCommands, DataSelectionInBothOrientations) {
  struct Case {
    const char* what;
    bool fieldsInCols;
    int32_t firstField, firstRecord, lastRecord, lastField;
    // With fields as rows, fields give top and bottom and records left and right: fields 1 to 4 of
    // records 2 to 3 become columns 3 to 4 and rows 2 to 5, one added for the header line.
    int32_t left, top, right, bottom;  // the grid rectangle, -1: cleared
    int32_t curCol, curRow;            // the current cell afterwards (unchanged when cleared)
  };
  // nine fields and five records: a 10 x 6 grid with fields as columns
  const Case cases[] = {
      {"fields as columns", true, 1, 2, 3, 4, 2, 3, 5, 4, 2, 3},
      {"-1 as the last index: to the last line", true, 0, 0, -1, -1, 1, 1, 9, 5, 1, 1},
      {"clamped", true, 6, 1, 99, 99, 7, 2, 9, 5, 7, 2},
      {"fields as rows: turned", false, 1, 2, 3, 4, 3, 2, 4, 5, 3, 2},
      {"fields as rows, to the last lines", false, 0, 4, -1, -1, 5, 1, 5, 9, 5, 1},
      {"-2 clears", true, -2, 0, 0, 0, -1, -1, -1, -1, 7, 2},
  };
  for (const Case& c : cases) {
    TK_FrameRAEdit frame;
    frame.resize(800, 300);
    TK_FRAData data(&frame);
    Prepare(data, c.fieldsInCols ? TK_RAFrModeFlags{K_ramFieldsInCols} : TK_RAFrModeFlags{});
    // A known start: the case that clears must leave the current cell at (7, 2).
    frame.SetCurCell(7, 2);
    frame.SetDataSelection(c.firstField, c.firstRecord, c.lastRecord, c.lastField);
    EXPECT_EQ(SelectionOf(frame), (std::array<int32_t, 4>{c.left, c.top, c.right, c.bottom})) << c.what;
    EXPECT_EQ(frame.CurGridCol, c.curCol) << c.what;
    EXPECT_EQ(frame.CurGridRow, c.curRow) << c.what;
    const int32_t cells = c.left < 0 ? 0 : (c.right - c.left + 1) * (c.bottom - c.top + 1);
    EXPECT_EQ(SelectedCells(frame), cells) << c.what;
  }
  // -3: the header cell of the current field
  TK_FrameRAEdit frame;
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  frame.CurDataCol = 4;
  // With a current field but no current record, -3 picks the field's header cell: field 4 is grid
  // column 5, row 0.
  frame.CurDataRow = -1;
  frame.SetDataSelection(-3, 0, 0, 0);
  EXPECT_EQ(frame.Selection.Left, 5);
  EXPECT_EQ(frame.Selection.Top, 0);
}

TEST_F(GridViewCommands, CurrentCellMovedClampedAndScrolledIntoView) {
  struct Case {
    const char* what;
    bool fieldsInCols;
    bool byGridCell;  // ScrollToRecord, else SetGridCurCell
    // For ScrollToRecord a grid column and row; for SetGridCurCell a field and a record, both
    // counted from one, so (3, 4) lands in column 4, row 3 when fields are rows.
    int32_t a, b;
    int32_t gridCol, gridRow, dataCol, dataRow;
  };
  // Values outside the data are pulled to the nearest data cell, not to a header: (0, -5) gives
  // (1, 1), and (99, 99) with five record columns and nine field rows gives (5, 9).
  const Case cases[] = {
      {"data lines, fields as columns", true, false, 3, 4, 3, 4, 2, 3},
      {"data lines, fields as rows", false, false, 3, 4, 4, 3, 2, 3},
      {"data lines clamped below", true, false, 0, -5, 1, 1, 0, 0},
      {"data lines clamped above", false, false, 99, 99, 5, 9, 8, 4},
      {"grid cell", false, true, 2, 7, 2, 7, 6, 1},
      {"grid cell clamped", true, true, 42, 0, 9, 1, 8, 0},
  };
  for (const Case& c : cases) {
    TK_FrameRAEdit frame;
    frame.resize(800, 300);
    TK_FRAData data(&frame);
    Prepare(data, c.fieldsInCols ? TK_RAFrModeFlags{K_ramFieldsInCols} : TK_RAFrModeFlags{});
    // Selects all 45 data cells first, so a single selected cell afterwards shows that the old
    // selection was dropped.
    frame.SetDataSelection(0, 0, -1, -1);
    if (c.byGridCell) frame.ScrollToRecord(c.a, c.b);
    else frame.SetGridCurCell(c.a, c.b);
    EXPECT_EQ(frame.CurGridCol, c.gridCol) << c.what;
    EXPECT_EQ(frame.CurGridRow, c.gridRow) << c.what;
    EXPECT_EQ(frame.CurDataCol, c.dataCol) << c.what;
    EXPECT_EQ(frame.CurDataRow, c.dataRow) << c.what;
    // the cell alone is selected and is the view's current index
    EXPECT_EQ(SelectionOf(frame), (std::array<int32_t, 4>{c.gridCol, c.gridRow, c.gridCol, c.gridRow})) << c.what;
    ASSERT_EQ(SelectedCells(frame), 1) << c.what;
    EXPECT_EQ(frame.SGrid->selectionModel()->selectedIndexes()[0], frame.SGrid->currentIndex()) << c.what;
    EXPECT_EQ(frame.SGrid->currentIndex().column(), c.gridCol - 1) << c.what;
    EXPECT_EQ(frame.SGrid->currentIndex().row(), c.gridRow - 1) << c.what;
  }
  // 200 records in a low window: the last record is scrolled into view and back
  TK_FrameRAEdit frame;
  frame.resize(600, 200);
  TK_FRAData data(&frame);
  data.PrepFrameByFields({}, {K_ramFieldsInCols}, kHidden, 0, {}, nullptr, "Records", "", ArrayType(), NewSlot(200));
  frame.show();
  // The viewport size and scroll range are settled once the window is on screen, so the viewport
  // is read after this.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, 5000));
  const QRect view = frame.SGrid->viewport()->rect();
  frame.ScrollToRecord(1, 200);
  EXPECT_GT(frame.SGrid->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(view.contains(frame.SGrid->visualRect(frame.SGrid->currentIndex())));
  frame.SetGridCurCell(2, 1);
  EXPECT_EQ(frame.SGrid->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(view.contains(frame.SGrid->visualRect(frame.SGrid->currentIndex())));
  frame.hide();
}

TEST_F(GridViewCommands, MarkEventsFollowTheMarkLists) {
  TK_FrameRAEdit frame;
  frame.resize(900, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  // each event with the list state it sees: "c2+" field 2 listed as marked
  std::vector<std::string> log;
  auto listed = [](const std::vector<int32_t>& l, int32_t i) { return std::find(l.begin(), l.end(), i) != l.end(); };
  frame.OnColMarkChange = [&](int32_t f) {
    // Looks the index up at the moment of the event, so a plus shows that the list was updated
    // before the handler ran.
    log.push_back("c" + std::to_string(f) + (listed(frame.MarkedCols, f) ? "+" : "-"));
  };
  frame.OnRowMarkChange = [&](int32_t r) {
    log.push_back("r" + std::to_string(r) + (listed(frame.MarkedRows, r) ? "+" : "-"));
  };
  struct Case {
    const char* what;
    TK_RAFrModeFlags extra;
    std::function<void()> act;
    std::vector<std::string> events;
  };
  // The cases run in order on one frame and build on each other's marks. Record 3 is already
  // marked when all are marked, so it has no event there, and the reversal then unmarks all five.
  // Field 2 lost its mark to field 4 without an event, so the later header click marks it again.
  const Case cases[] = {
      {"a field marked", {}, [&] { frame.ToggleColMark(1); }, {"c1+"}},
      {"and unmarked", {}, [&] { frame.ToggleColMark(1); }, {"c1-"}},
      {"single marks: only the toggled field is told",
       {K_ramSingleColMark},
       [&] {
         frame.ToggleColMark(2);
         frame.ToggleColMark(4);
       },
       {"c2+", "c4+"}},
      {"a record", {}, [&] { frame.ToggleRowMark(3); }, {"r3+"}},
      {"every unmarked record, in map order", {}, [&] { frame.MarkAllRows(); }, {"r0+", "r1+", "r2+", "r4+"}},
      {"every record reversed", {}, [&] { frame.ReverseRowsMark(); }, {"r0-", "r1-", "r2-", "r3-", "r4-"}},
      {"a header click", {}, [&] { frame.HeaderClicked(3, 0); }, {"c2+"}},
      {"a record header click with record marks", {K_ramRowMarkByClick}, [&] { frame.HeaderClicked(0, 2); },
       {"r1+"}},
      {"outside the data: nothing", {}, [&] {
         frame.ToggleColMark(9);
         frame.ToggleRowMark(5);
       },
       {}},
  };
  // Each case starts from these modes, so an extra flag lasts for its own case only, while marks
  // are carried over.
  const TK_RAFrModeFlags base = frame.Modes;
  for (const Case& c : cases) {
    frame.Modes = base;
    frame.Modes |= c.extra;
    log.clear();
    c.act();
    EXPECT_EQ(log, c.events) << c.what;
  }
}

TEST_F(GridViewCommands, MarkListsAfterNewDataAndAFreshContext) {
  TK_FrameRAEdit frame;
  frame.resize(900, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols, K_ramSingleColMark});
  frame.ToggleRowMark(4);
  frame.ToggleRowMark(1);
  frame.ToggleColMark(8);
  // The list keeps the order of marking, 4 before 1, not the order of the records.
  EXPECT_EQ(frame.MarkedRows, (std::vector<int32_t>{4, 1}));
  // two records: record 1 keeps its mark, record 4 is gone
  data.SetNewData(NewSlot(2));
  EXPECT_EQ(frame.MarkedRows, std::vector<int32_t>{1});
  // Turned on while record 1 is marked: the next toggle has to clear that older mark.
  frame.Modes.Include(K_ramSingleRowMark);
  frame.ToggleRowMark(0);  // single marks: record 1 unmarked
  EXPECT_EQ(frame.MarkedRows, std::vector<int32_t>{0});
  // One flag for each of the two new records, in step with MarkedRows.
  EXPECT_EQ(frame.RowMarks, (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(frame.MarkedCols, std::vector<int32_t>{8});
  // a fresh context forgets both lists
  data.FreeContext();
  EXPECT_TRUE(frame.MarkedRows.empty());
  EXPECT_TRUE(frame.MarkedCols.empty());
  Prepare(data, {K_ramFieldsInCols, K_ramSingleColMark});
  // Field 8 was marked before the context was freed and must not come back here.
  frame.ToggleColMark(0);
  EXPECT_EQ(frame.MarkedCols, std::vector<int32_t>{0});
}

TEST_F(GridViewCommands, NewRecordCountGivesRecordColumnsTheirWidth) {
  struct Case {
    const char* what;
    bool fieldsInCols;
    int32_t elemColWidth, records;
    // A value of -2 means the header view's default section size, which is looked up when the case
    // runs.
    int32_t width;  // of every record column; -1: measured by data
  };
  const Case cases[] = {
      {"fields as rows, the description's width", false, 57, 3, 57},
      {"fields as rows, more records than before", false, 33, 8, 33},
      {"fields as rows, the grid's default width", false, 0, 2, -2},
      {"fields as columns: measured", true, 57, 3, -1},
  };
  for (const Case& c : cases) {
    TK_FrameRAEdit frame;
    frame.resize(1800, 400);
    TK_FRAData data(&frame);
    Prepare(data, c.fieldsInCols ? TK_RAFrModeFlags{K_ramFieldsInCols} : TK_RAFrModeFlags{}, K_crmByData,
            c.elemColWidth);
    frame.SetDataSelection(0, 0, 1, 1);
    data.SetNewData(NewSlot(c.records));
    EXPECT_EQ(frame.RowCount, c.records) << c.what;
    EXPECT_EQ(frame.Selection.Left, -1) << c.what;  // cleared
    EXPECT_EQ(SelectedCells(frame), 0) << c.what;
    if (c.fieldsInCols) {
      EXPECT_EQ(frame.GridRowCount(), c.records + 1) << c.what;
      // Only the number of rows changed; the columns are still fields, sized by their content, and
      // the description's 57 plays no part.
      for (int32_t f = 0; f < frame.ColCount; ++f)
        EXPECT_EQ(frame.GridColWidth(f + 1) - 1, frame.DataLineWidth(f)) << c.what << " field " << f;
      continue;
    }
    ASSERT_EQ(frame.GridColCount(), c.records + 1) << c.what;
    const int32_t want = c.width == -2 ? frame.SGrid->horizontalHeader()->defaultSectionSize() : c.width;
    for (int32_t g = 1; g < frame.GridColCount(); ++g)
      EXPECT_EQ(frame.GridColWidth(g) - 1, want) << c.what << " column " << g;
    // the kept widths still measure the new records, and a rebuild uses them
    for (int32_t r = 0; r < frame.RowCount; ++r) EXPECT_EQ(frame.DataLineWidth(r), frame.MeasureDataLine(r)) << c.what;
    // The frame is in by-data mode, so a rebuild replaces the fixed record width with the measured
    // ones.
    frame.RebuildGridInfo();
    for (int32_t g = 1; g < frame.GridColCount(); ++g)
      EXPECT_EQ(frame.GridColWidth(g) - 1, frame.DataLineWidth(g - 1)) << c.what << " rebuilt, column " << g;
  }
  // fitted to the window afterwards
  TK_FrameRAEdit frame;
  frame.resize(3000, 400);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFitColsToWindow}, K_crmByData, 40);
  EXPECT_EQ(frame.GetGridWidth(), 3000);  // fitted once the cells point at the data
  frame.resize(1000, 400);
  data.SetNewData(NewSlot(3));
  EXPECT_EQ(frame.GetGridWidth(), 1000);
  int32_t sum = 0;
  for (int32_t g = 1; g < frame.GridColCount(); ++g) sum += frame.GridColWidth(g);
  // Unfitted, three record columns would take 40 + 1 pixels each, 123 in all; more than that shows
  // they were stretched.
  EXPECT_GT(sum, 3 * 41);
}

}  // namespace
