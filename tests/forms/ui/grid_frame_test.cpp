// The grid window offscreen over the fixture records: grid lines and
// header texts, kept widths against a fresh measurement after value, row
// and orientation changes, selection with its special values, navigation,
// marks and cell colours.
#include "forms/ui/grid_frame.h"

#include <QApplication>

#include "forms/frame_data.h"
#include "forms/grid_fixture.h"
#include "form_helpers.h"
#include "tree/typed_values.h"

using namespace gridtest;

namespace {

// Runs the grid window offscreen on five records held in one array and compares what it reports
// with worked-out values. SetUp fills the array and stores it in a slot; Prepare has a frame data
// object build the frame's columns, rows and texts from that slot. The tests then act on the frame
// or its description and read back counts, widths, selection, marks and colours. A frame data
// object is freed with FreeContext before it prepares the same frame again.
struct GridFrame : GridTypesTest {
  TK_RArray* records = nullptr;
  uint8_t slot[4] = {0, 0, 0, 0};
  std::string err;
  void SetUp() override {
    EnsureApp();
    GridTypesTest::SetUp();
    const TK_SPLDataType rec = TypeOf("TGridRec");
    TK_UDFieldsDescr* d = K_GetTypeDescr(rec.TypeCode);
    records = K_RCreateByTypeCode(5, 0, rec);
    for (int32_t i = 0; i < 5; ++i) {
      auto* p = static_cast<uint8_t*>(records->ElemPtr(i));
      // Gives 111, 222 up to 555, so a cell's text tells which record it came from: record 2 shows
      // 333.
      const int32_t v = (i + 1) * 111;
      std::memcpy(p + d->FDFieldsArray[size_t(d->IndexOfField("Int"))].FieldPos, &v, 4);
      K_SPLValueFromString(p + d->FDFieldsArray[size_t(d->IndexOfField("Str"))].FieldPos, std::string(size_t(i + 1), 'w'),
                           err, TK_SPLDataType(K_isString, 0));
    }
    K_PutRArrayAt(slot, records);
  }
  void TearDown() override {
    TK_RArray::ARelease(records);
    GridTypesTest::TearDown();
  }
  void Prepare(TK_FRAData& data, const TK_RAFrModeFlags& add) {
    data.PrepFrameByFields({}, add, K_ffPrivate | K_ffVariant | K_ffObsolete, 0, {}, nullptr, "Records", "",
                           TK_SPLDataType(TypeOf("TGridRec").TypeCode, K_ffArray), slot);
  }
  // Compares the width the frame keeps for each line with a new measurement. The lines are those
  // shown as grid columns: nine fields with K_ramFieldsInCols, otherwise the records. A width not
  // refreshed after a change fails here.
  static void ExpectKeptWidths(TK_FrameRAEdit& f, const char* when) {
    const int32_t lines = f.Modes.Has(K_ramFieldsInCols) ? f.ColCount : f.RowCount;
    for (int32_t l = 0; l < lines; ++l) EXPECT_EQ(f.DataLineWidth(l), f.MeasureDataLine(l)) << when << " line " << l;
  }
};

TEST_F(GridFrame, LinesHeadersAndKeptWidths) {
  TK_FrameRAEdit frame;
  frame.resize(800, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  EXPECT_EQ(frame.GridColCount(), 10);  // header and nine fields
  EXPECT_EQ(frame.GridRowCount(), 6);
  EXPECT_EQ(frame.HeaderText(true, 1), "Int");
  EXPECT_EQ(frame.HeaderText(false, 1), "000) ");
  // Data indices count from zero without the headers: this is field 0 of record 2, (2 + 1) * 111.
  EXPECT_EQ(frame.CellText(0, 2), "333");
  ExpectKeptWidths(frame, "built");
  // a longer value: measured again once told
  K_SPLValueFromString(frame.CellPtr(2, 0), std::string(40, 'W'), err, TK_SPLDataType(K_isString, 0));
  // The text was written straight into the record through CellPtr, so the frame has to be told or
  // its kept width stays that of the old value.
  frame.CellChanged(2, 0);
  ExpectKeptWidths(frame, "value changed");
  EXPECT_GT(frame.DataLineWidth(2), frame.TextWidth(std::string(40, 'W')));
  // rows added
  ASSERT_TRUE(frame.OnAddRows == nullptr);  // no adding without the mode
  data.FreeContext();
  Prepare(data, {K_ramFieldsInCols, K_ramAddRows});
  ASSERT_TRUE(frame.OnAddRows);
  frame.OnAddRows(2);
  EXPECT_EQ(frame.RowCount, 7);
  EXPECT_EQ(frame.GridRowCount(), 8);
  ExpectKeptWidths(frame, "rows added");
  // transposed: records are grid columns
  data.FreeContext();
  Prepare(data, {});
  // The header and five records, not seven: preparing again reads the slot's array, which the two
  // added rows did not enlarge.
  EXPECT_EQ(frame.GridColCount(), 6);
  EXPECT_EQ(frame.GridRowCount(), 10);
  ExpectKeptWidths(frame, "transposed");
  frame.RebuildGridInfo();
  ExpectKeptWidths(frame, "rebuilt");
}

TEST_F(GridFrame, SelectionNavigationAndMarks) {
  TK_FrameRAEdit frame;
  frame.resize(800, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols, K_ramSingleColMark});
  // left, top, bottom, right; a last index <= 0 is the last line
  frame.SetGridSelection(0, 0, 0, 0);
  EXPECT_EQ(frame.Selection.Left, 0);
  EXPECT_EQ(frame.Selection.Right, 9);
  EXPECT_EQ(frame.Selection.Bottom, 5);
  EXPECT_EQ(frame.CurGridCol, 1);
  EXPECT_EQ(frame.CurGridRow, 1);
  frame.SetGridSelection(2, 3, 4, 2);
  // Data indices are one below grid indices: grid cell (2, 3) is field 1 of record 2.
  EXPECT_EQ(frame.CurDataCol, 1);
  EXPECT_EQ(frame.CurDataRow, 2);
  EXPECT_EQ(frame.SGrid->selectionModel()->selectedIndexes().size(), 2);
  frame.SetGridSelection(-2, 0, 0, 0);
  EXPECT_EQ(frame.Selection.Left, -1);
  EXPECT_TRUE(frame.SGrid->selectionModel()->selectedIndexes().isEmpty());
  frame.CurDataRow = -1;  // only a field is current: its header cell
  // CurDataCol is still 1 from the earlier selection, so the cell is grid column 2 in header row
  // 0.
  frame.SetGridSelection(-3, -3, -3, -3);
  EXPECT_EQ(frame.Selection.Left, 2);
  EXPECT_EQ(frame.Selection.Top, 0);
  frame.CurDataRow = 1;  // both current: cleared
  frame.SetGridSelection(-3, -3, -3, -3);
  EXPECT_EQ(frame.Selection.Left, -1);

  frame.SetCurCell(1, 1);
  frame.ScrollToLastRow();
  EXPECT_EQ(frame.CurGridRow, 5);
  frame.ScrollToNextRow();
  EXPECT_EQ(frame.CurGridRow, 5);
  frame.ScrollToFirstRow();
  // Stops at row 1; row 0 is the header.
  frame.ScrollToPrevRow();
  EXPECT_EQ(frame.CurGridRow, 1);

  frame.ToggleColMark(1);
  frame.ToggleColMark(3);  // single mark: the first is dropped
  EXPECT_EQ(frame.MarkedCols, std::vector<int32_t>{3});
  EXPECT_EQ((*frame.Columns)[1].Marked, 0);
  frame.ToggleRowMark(2);
  frame.ToggleRowMark(4);
  EXPECT_EQ(frame.MarkedRows, (std::vector<int32_t>{2, 4}));
  frame.ToggleRowMark(2);
  EXPECT_EQ(frame.MarkedRows, std::vector<int32_t>{4});
}

// Colours of a data cell: disabled, selected, direct, palette, row colours
// (alternating by record or by grid line) and the cell table.
TEST_F(GridFrame, CellColours) {
  TK_FrameRAEdit frame;
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  TK_RAFrDescr& d = data.FrDescr;
  TK_RArray* pal = K_RCreateByTypeCode(3, 0, TK_SPLDataType(K_isColor, 0));
  TK_RArray* rows = K_RCreateByTypeCode(2, 0, TK_SPLDataType(K_isColor, 0));
  TK_RArray* table = K_RCreateByTypeCode(6, 0, TK_SPLDataType(K_isColor, 0));
  // The three tables start at 0x100, 0x200 and 0x300, so an expected colour tells both its table
  // and its index: 0x201 is row colour 1.
  for (int32_t i = 0; i < 3; ++i) pal->At<int32_t>(i) = 0x100 + i;
  for (int32_t i = 0; i < 2; ++i) rows->At<int32_t>(i) = 0x200 + i;
  for (int32_t i = 0; i < 6; ++i) table->At<int32_t>(i) = 0x300 + i;
  K_PutRArrayAt(d.Palette.Raw, pal);
  K_PutRArrayAt(d.RowColors.Raw, rows);
  K_PutRArrayAt(d.CellColorTable.Raw, table);
  d.OddRowColorInd = 1;
  d.EvenRowColorInd = 0;
  TK_RAFColumn& col = (*frame.Columns)[0];
  struct Case {
    const char* what;
    uint32_t colFlags;
    TK_RAFrModeFlags modes;
    int32_t colorInd, dataRow, gridRow;
    bool selected;
    int32_t state, bg;
  };
  const TK_RAFrModeFlags use{K_ramUseColors, K_ramFieldsInCols};
  const Case cases[] = {
      {"disabled", 0, use, 1, 0, 1, false, 3, -1},
      {"selected", 0, use, 1, 0, 1, true, 0, 0x808080},
      {"palette", 0, use, 2, 0, 1, false, 0, 0x102},
      {"direct", 1u << K_racDirectColor, use, 0x123456, 0, 1, false, 0, 0x123456},
      {"no colours", 0, {K_ramFieldsInCols}, 2, 0, 1, false, 0, -1},
      {"row colour, odd record", 1u << K_racRowColor, {K_ramUseColors, K_ramAltRowColors}, 0, 1, 1, false, 0, 0x201},
      {"row colour by grid line", 1u << K_racRowColor, {K_ramUseColors, K_ramAltRowColors, K_ramAltByGridRow}, 0, 1,
       2, false, 0, 0x200},
      {"cell table", (1u << K_racRowColor) | (1u << K_racTableColor), {K_ramUseColors, K_ramAltRowColors}, 2, 1, 2,
       false, 0, 0x305},
  };
  for (const Case& c : cases) {
    col.Flags.Bits = c.colFlags;
    col.ColorInd = c.colorInd;
    frame.Modes = c.modes;
    frame.CellColors(0, c.dataRow, c.gridRow, c.selected, c.state);
    EXPECT_EQ(col.BgColor, c.bg) << c.what;
  }
  // drawn: the frame renders without a fault
  frame.Modes = use;
  // Column 0 still has the last case's flags and colour index, so the painting meets them too;
  // grab renders without the window being shown.
  frame.resize(600, 200);
  EXPECT_FALSE(frame.grab().isNull());
}

}  // namespace
