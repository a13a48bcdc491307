// The grid window's fitting offscreen: compact widths within the window,
// the owner window sized to the grid by the keep and grow modes and no more
// after the first paint, spare width spread over the columns, the width
// mode of one rebuild by the keys held, the current column kept as wide as
// its data, hints only over the same cell, the hidden header row and the
// grid without records; clicks on headers selecting lines and toggling
// marks, and the mark-all commands.
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include "forms/frame_data.h"
#include "forms/grid_fixture.h"
#include "forms/ui/grid_frame.h"
#include "form_helpers.h"
#include "tree/typed_values.h"

using namespace gridtest;

namespace {

// Five fixture records, their Str field 10, 20 ... 50 characters long.
struct GridFitting : GridTypesTest {
  uint8_t slot[4] = {0, 0, 0, 0};
  TK_RArray* records = nullptr;
  void SetUp() override {
    EnsureApp();
    GridTypesTest::SetUp();
    records = NewGridRecords(5, 1111, [](int32_t i) { return std::string(size_t(10 * (i + 1)), 'w'); });
    K_PutRArrayAt(slot, records);
  }
  void TearDown() override {
    TK_RArray::ARelease(records);
    GridTypesTest::TearDown();
  }
  // The fixture records with the default description of the given width mode.
  void Prepare(TK_FRAData& data, const TK_RAFrModeFlags& add, uint8_t widthMode = K_crmCompact) {
    TK_RAFrDescr d;
    K_ClearRAFrDescr(d);
    K_SetDefRAFrDescr(d);
    d.ColResizeMode = widthMode;
    data.PrepFrameByFields({}, add, K_ffPrivate | K_ffVariant | K_ffObsolete, 0, {}, &d, "Records", "",
                           TK_SPLDataType(TypeOf("TGridRec").TypeCode, K_ffArray), slot);
    K_FreeRAFrDescr(d);
  }
  static int32_t DataWidths(const TK_FrameRAEdit& f) {
    int32_t sum = 0;
    for (int32_t g = 1; g < f.GridColCount(); ++g) sum += f.GridColWidth(g) - 1;  // less the grid line
    return sum;
  }
  // Lays the owner out again after a resize (hidden windows get no resize events).
  static void Relayout(QWidget& owner) {
    owner.layout()->invalidate();
    owner.layout()->activate();
  }
  static int32_t ScrollBar(const QWidget& w) { return w.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &w); }
};

TEST_F(GridFitting, CompactWidthsStayWithinTheWindow) {
  TK_FrameRAEdit frame;
  frame.resize(200, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  EXPECT_LE(DataWidths(frame), frame.CompactAvailableWidth());
  EXPECT_GT(DataWidths(frame), frame.CompactAvailableWidth() - (frame.GridColCount() - 1));  // no pixel wasted
  // wide enough: every line is the narrower of its data and header widths
  frame.resize(3000, 300);
  frame.FrameResize();
  for (int32_t g = 1; g < frame.GridColCount(); ++g) {
    const int32_t header = frame.TextWidth(frame.HeaderText(true, g)) + 2 * frame.CellMargin;
    EXPECT_EQ(frame.GridColWidth(g) - 1, std::min(header, frame.DataLineWidth(g - 1))) << "column " << g;
  }
}

TEST_F(GridFitting, OwnerFittedByTheKeepAndGrowModes) {
  struct Case {
    const char* what;
    TK_RAFrModeFlags modes;
    QSize start;
    bool heightFitted;  // else kept as it was
  };
  const Case cases[] = {
      {"grows to the grid", {K_ramFieldsInCols, K_ramKeepOwnerWidth}, {300, 90}, true},
      {"shrinks to the grid", {K_ramFieldsInCols, K_ramKeepOwnerWidth}, {300, 500}, true},
      {"height kept", {K_ramFieldsInCols, K_ramKeepOwnerWidth, K_ramKeepOwnerHeight}, {300, 90}, false},
      {"only grown, never shrunk", {K_ramFieldsInCols, K_ramKeepOwnerWidth, K_ramOnlyGrowOwner}, {300, 500}, false},
  };
  for (const Case& c : cases) {
    QWidget owner;
    auto* lay = new QVBoxLayout(&owner);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TK_FrameRAEdit(&owner);
    lay->addWidget(frame);
    owner.resize(c.start);
    Relayout(owner);
    TK_FRAData data(frame);
    Prepare(data, c.modes, K_crmNormal);
    EXPECT_EQ(owner.width(), c.start.width()) << c.what;
    // the grid is wider than the kept width: room for the horizontal bar
    ASSERT_GT(frame->GetGridWidth(), frame->width()) << c.what;
    if (c.heightFitted) EXPECT_EQ(frame->height(), frame->GetGridHeight() + ScrollBar(*frame)) << c.what;
    else EXPECT_EQ(owner.height(), c.start.height()) << c.what;
  }
}

TEST_F(GridFitting, OwnerNoLongerFittedAfterTheFirstPaint) {
  QWidget owner;
  auto* lay = new QVBoxLayout(&owner);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* frame = new TK_FrameRAEdit(&owner);
  lay->addWidget(frame);
  owner.resize(300, 400);
  Relayout(owner);
  TK_FRAData data(frame);
  Prepare(data, {K_ramFieldsInCols, K_ramKeepOwnerWidth}, K_crmNormal);
  EXPECT_TRUE(frame->Built);
  const QSize fitted = owner.size();
  // before the first paint a resize fits the owner again
  owner.resize(300, 600);
  Relayout(owner);
  frame->FrameResize();
  EXPECT_EQ(owner.size(), fitted);
  // painted: a resize leaves the owner alone
  (void)frame->grab();
  EXPECT_FALSE(frame->Built);
  owner.resize(300, 600);
  Relayout(owner);
  frame->FrameResize();
  EXPECT_EQ(owner.size(), QSize(300, 600));
  EXPECT_TRUE(frame->NoOwnerFit);
}

TEST_F(GridFitting, ResizeEventsHandledOncePerTurn) {
  TK_FrameRAEdit frame;
  frame.resize(3000, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols, K_ramFitColsToWindow}, K_crmNormal);
  frame.show();
  QApplication::processEvents();
  const int32_t wide = DataWidths(frame);
  frame.resize(1400, 300);
  frame.resize(1200, 300);
  EXPECT_EQ(DataWidths(frame), wide);  // nothing done inside the resize
  QApplication::processEvents();
  // spare width spread: the grid fills the window exactly
  EXPECT_EQ(frame.GetGridWidth(), 1200);
  frame.hide();
}

TEST_F(GridFitting, SpareWidthSpreadOverTheColumns) {
  TK_FrameRAEdit frame;
  frame.resize(1500, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols}, K_crmNormal);
  std::vector<int32_t> before;
  for (int32_t g = 1; g < frame.GridColCount(); ++g) before.push_back(frame.GridColWidth(g));
  const int32_t spare = 1500 - frame.GetGridWidth();
  ASSERT_GT(spare, 0);
  frame.Modes.Include(K_ramFitColsToWindow);
  frame.FitColsToWindow();
  EXPECT_EQ(frame.GetGridWidth(), 1500);
  const int32_t n = int32_t(before.size());
  for (int32_t i = 0; i < n; ++i)
    EXPECT_EQ(frame.GridColWidth(i + 1) - before[size_t(i)], spare / n + (i < spare % n ? 1 : 0)) << i;
}

TEST_F(GridFitting, KeysHeldChooseTheWidthModeOfOneRebuild) {
  TK_FrameRAEdit frame;
  frame.resize(2000, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols}, K_crmByHeader);
  const int32_t strCol = 3;  // Str: its data is wider than its header
  const int32_t header = frame.GridColWidth(strCol);
  p3::SetKeyDown(p3::VK_SHIFT, true);
  p3::SetKeyDown(p3::VK_CONTROL, true);
  frame.RebuildGridInfo();
  EXPECT_EQ(frame.GridColWidth(strCol) - 1, frame.DataLineWidth(strCol - 1));  // ByData once
  p3::ReleaseAllKeys();
  EXPECT_EQ(frame.WidthMode(), K_crmByHeader);
  frame.RebuildGridInfo();
  EXPECT_EQ(frame.GridColWidth(strCol), header);
}

TEST_F(GridFitting, CurrentColumnKeepsItsDataWidth) {
  TK_FrameRAEdit frame;
  frame.resize(300, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols, K_ramFitCurCol});
  const int32_t strCol = 3;
  ASSERT_LT(frame.GridColWidth(strCol) - 1, frame.DataLineWidth(strCol - 1));  // compacted
  frame.SetCurCell(strCol, 2);
  EXPECT_EQ(frame.GridColWidth(strCol) - 1, frame.DataLineWidth(strCol - 1));
  frame.SetCurCell(strCol + 1, 2);  // another column: the first is compacted again
  EXPECT_LT(frame.GridColWidth(strCol) - 1, frame.DataLineWidth(strCol - 1));
  frame.SetCurCell(strCol, 0);  // in the header row: the header width
  EXPECT_EQ(frame.GridColWidth(strCol) - 1, frame.TextWidth("Str") + 2 * frame.CellMargin);
  // not in Normal mode
  data.FreeContext();
  Prepare(data, {K_ramFieldsInCols, K_ramFitCurCol}, K_crmNormal);
  const int32_t normal = frame.GridColWidth(2);
  frame.SetCurCell(2, 1);
  EXPECT_EQ(frame.GridColWidth(2), normal);
}

TEST_F(GridFitting, HintsOnlyOverTheSameCell) {
  TK_FrameRAEdit frame;
  frame.resize(800, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  (*frame.Columns)[1].Hint = "a double";
  struct Move {
    int32_t col, row;
    const char* hint;
  };
  const Move moves[] = {
      {2, 1, ""},          // first time over the cell
      {2, 1, "a double"},  // again: its column's hint
      {2, 1, "a double"},
      {2, 2, ""},          // another record
      {2, 2, "a double"},
      {3, 2, ""},          // another column, no hint
      {3, 2, ""},
      {0, 2, ""},          // a header: hints off
      {2, 2, ""},
      {-1, -1, ""},        // outside
  };
  for (const Move& m : moves) {
    frame.GridMouseMove(m.col, m.row);
    EXPECT_EQ(frame.GridHint, m.hint) << m.col << "," << m.row;
  }
  EXPECT_EQ(frame.HintCol, -1);
}

TEST_F(GridFitting, HeaderRowHiddenAndEmptyGrid) {
  TK_FrameRAEdit frame;
  frame.resize(600, 300);
  TK_FRAData data(&frame);
  // one record, fields as rows, no caption: the header row shows nothing
  uint8_t* rec = static_cast<uint8_t*>(records->ElemPtr(0));
  data.PrepFrameByFields({}, {}, K_ffPrivate | K_ffVariant | K_ffObsolete, 0, {}, nullptr, "", "",
                         TypeOf("TGridRec"), rec);
  EXPECT_TRUE(frame.SGrid->horizontalHeader()->isHidden());
  EXPECT_GE(frame.GridColWidth(0), frame.TextWidth("Marks"));  // field captions
  data.FreeContext();
  data.PrepFrameByFields({}, {}, K_ffPrivate | K_ffVariant | K_ffObsolete, 0, {}, nullptr, "One", "",
                         TypeOf("TGridRec"), rec);
  EXPECT_FALSE(frame.SGrid->horizontalHeader()->isHidden());
  data.FreeContext();
  // no records: a header line and one empty line, data indexes -3
  TK_RArray* none = K_RCreateByTypeCode(0, 0, TypeOf("TGridRec"));
  uint8_t empty[4];
  K_PutRArrayAt(empty, none);
  data.NoFirstRecord = 1;
  data.PrepFrameByFields({}, {K_ramFieldsInCols}, K_ffPrivate | K_ffVariant | K_ffObsolete, 0, {}, nullptr, "", "",
                         TK_SPLDataType(TypeOf("TGridRec").TypeCode, K_ffArray), empty);
  EXPECT_EQ(frame.GridRowCount(), 2);
  int32_t dc, dr;
  frame.GetDataPos(1, 1, dc, dr);
  EXPECT_EQ(dr, -3);
  EXPECT_FALSE(frame.grab().isNull());
  data.FreeContext();
  TK_RArray::ARelease(none);
}

TEST_F(GridFitting, HeaderClicksSelectLinesAndToggleMarks) {
  TK_FrameRAEdit frame;
  frame.resize(900, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  struct Click {
    const char* what;
    int32_t col, row;
    TK_RAFrModeFlags extra;
    int32_t left, top, right, bottom;
    std::vector<int32_t> cols, rows;  // marks after the click
  };
  const Click clicks[] = {
      {"a field header: its column, its mark", 3, 0, {}, 3, 1, 3, 5, {2}, {}},
      {"again: unmarked", 3, 0, {}, 3, 1, 3, 5, {}, {}},
      {"marks not by click", 4, 0, {K_ramNoColMarkByClick}, 4, 1, 4, 5, {}, {}},
      {"a record header: no record mark by default", 0, 2, {}, 1, 2, 9, 2, {}, {}},
      {"a record header with record marks by click", 0, 2, {K_ramRowMarkByClick}, 1, 2, 9, 2, {}, {1}},
      {"the top-left cell: everything", 0, 0, {}, 0, 0, 9, 5, {}, {1}},
  };
  const TK_RAFrModeFlags base = frame.Modes;
  for (const Click& c : clicks) {
    frame.Modes = base;
    frame.Modes |= c.extra;
    frame.HeaderClicked(c.col, c.row);
    EXPECT_EQ(frame.Selection.Left, c.left) << c.what;
    EXPECT_EQ(frame.Selection.Top, c.top) << c.what;
    EXPECT_EQ(frame.Selection.Right, c.right) << c.what;
    EXPECT_EQ(frame.Selection.Bottom, c.bottom) << c.what;
    EXPECT_EQ(frame.MarkedCols, c.cols) << c.what;
    EXPECT_EQ(frame.MarkedRows, c.rows) << c.what;
  }
  frame.Modes = base;
  // a real click on the header of the second field
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, 5000));
  QHeaderView* top = frame.SGrid->horizontalHeader();
  ASSERT_TRUE(top->sectionsClickable());
  // in the middle of the section: its edges resize it
  QTest::mouseClick(top->viewport(), Qt::LeftButton, {},
                    QPoint(top->sectionViewportPosition(1) + top->sectionSize(1) / 2, top->height() / 2));
  EXPECT_EQ(frame.MarkedCols, std::vector<int32_t>{1});
  EXPECT_EQ(frame.CurDataRow, -1);
  frame.hide();
  // every record marked, then all reversed
  frame.MarkAllRows();
  EXPECT_EQ(frame.MarkedRows, (std::vector<int32_t>{1, 0, 2, 3, 4}));
  frame.ReverseRowsMark();
  EXPECT_TRUE(frame.MarkedRows.empty());
  frame.MarkAllCols();
  EXPECT_EQ(frame.MarkedCols.size(), 9u);
  frame.ReverseColsMark();
  EXPECT_TRUE(frame.MarkedCols.empty());
}

}  // namespace
