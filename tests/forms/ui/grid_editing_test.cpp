// Editing in the grid window offscreen over the fixture records: typing
// (Cyrillic keys too), the wrong-type message, switch cells, nested editors'
// codes, records and fields inserted, deleted and dragged, clearing, copying
// (with headers, by Shift), the paste table, the typed buffer, search and
// replace, renaming columns, the help item and the delete actions' states.
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <optional>

#include "forms/dialog_routines.h"
#include "forms/frame_data.h"
#include "forms/hooks.h"
#include "forms/grid_fixture.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/grid_frame.h"
#include "form_helpers.h"
#include "hooks_scope.h"
#include "base/clipboard_text.h"
#include "base/table_text.h"
#include "hooks_scope.h"
#include "platform/clipboard.h"
#include "platform/hooks.h"
#include "platform/text.h"
#include "platform/window_system.h"
#include "platform/ui/messages_qt.h"
#include "tree/typed_values.h"

using namespace gridtest;

namespace {

enum Field { fInt, fDbl, fStr, fCol, fDay, fObj, fKind, fMarks, fVals };

struct GridEdit : GridTypesTest {
  TK_RArray* records = nullptr;
  uint8_t slot[4] = {0, 0, 0, 0};
  p3::LocalClipboard clipboard;
  std::optional<p3test::HooksScope<p3::TClipboardHooks>> prevClipboard;
  int changes = 0, applies = 0;
  void SetUp() override {
    EnsureApp();
    GridTypesTest::SetUp();
    prevClipboard.emplace(p3::SetClipboardHooks, clipboard.Hooks());
    const TK_SPLDataType rec = TypeOf("TGridRec");
    records = K_RCreateByTypeCode(5, 0, rec);
    for (int32_t i = 0; i < 5; ++i) {
      const int32_t v = (i + 1) * 111;
      std::memcpy(Field(records->ElemPtr(i), "Int"), &v, 4);
      std::string err;
      K_SPLValueFromString(Field(records->ElemPtr(i), "Str"), std::string(size_t(i + 1), 'w'), err,
                           TK_SPLDataType(K_isString, 0));
    }
    K_PutRArrayAt(slot, records);
  }
  void TearDown() override {
    K_FreeRAFClipBuffer();
    prevClipboard.reset();
    TK_RArray::ARelease(K_GetRArrayAt(slot));
    GridTypesTest::TearDown();
  }
  static uint8_t* Field(void* rec, const char* name) {
    TK_UDFieldsDescr* d = K_GetTypeDescr(TypeOf("TGridRec").TypeCode);
    return static_cast<uint8_t*>(rec) + d->FDFieldsArray[size_t(d->IndexOfField(name))].FieldPos;
  }
  void Prepare(TK_FRAData& data, const TK_RAFrModeFlags& add) {
    data.PrepFrameByFields({}, add, K_ffPrivate | K_ffVariant | K_ffObsolete, 0, {}, nullptr, "Records", "",
                           TK_SPLDataType(TypeOf("TGridRec").TypeCode, K_ffArray), slot);
    data.Frame->OnDataChange = [this] { ++changes; };
  }
  // The Int values of the records in the order the grid shows them.
  static std::vector<int32_t> IntsByLines(TK_FrameRAEdit& f) {
    std::vector<int32_t> r;
    for (size_t l = 1; l < f.RowInds.size(); ++l) {
      int32_t v = 0;
      std::memcpy(&v, f.CellPtr(fInt, f.RowInds[l]), 4);
      r.push_back(v);
    }
    return r;
  }
  static int32_t IntAt(TK_FrameRAEdit& f, int32_t line) {
    int32_t v = 0;
    std::memcpy(&v, f.CellPtr(fInt, f.RowInds[size_t(line)]), 4);
    return v;
  }
  // An integer matrix of cols x rows holding 0, 1, 2 ... in slot.
  static void PutMatrix(uint8_t* slot, int32_t cols, int32_t rows) {
    TK_RArray* m = K_RCreateByTypeCode(0, 0, TK_SPLDataType(K_isInteger, 0));
    m->ASetColsRows(cols, rows);
    for (int32_t i = 0; i < cols * rows; ++i) std::memcpy(m->ElemPtr(i), &i, 4);
    K_PutRArrayAt(slot, m);
  }
  static std::string StrAt(TK_FrameRAEdit& f, int32_t dataRow) {
    return K_SPLValueToString(f.CellPtr(fStr, dataRow), TK_SPLDataType(K_isString, 0), 0);
  }
};

// Digits and letters of any alphabet start the inline editor with the
// character typed; Enter commits through text-to-value, Esc restores the
// text; a cell whose editor is an object does not open it.
TEST_F(GridEdit, TypingStartsTheInlineEditor) {
  TK_FrameRAEdit frame;
  frame.resize(800, 300);
  frame.show();
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  struct Case {
    int32_t gridCol, gridRow;
    int key;
    const char* typedUtf8;
    bool commit;        // Enter (else Esc)
    const char* expectUtf8;  // cell text afterwards
  } cases[] = {
      {1, 1, Qt::Key_7, "7", true, "7"},
      {3, 2, 0x0416, "Ж", true, "Ж"},
      {3, 3, 0x0436, "ж", true, "ж"},
      {3, 4, Qt::Key_Q, "Q", false, "wwww"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typedUtf8);
    frame.SetCurCell(c.gridCol, c.gridRow);
    const int before = changes;
    frame.GridKey(c.key, Qt::NoModifier, QString::fromUtf8(c.typedUtf8));
    ASSERT_FALSE(frame.InlineEdit->isHidden());
    EXPECT_EQ(p3::FromQString(frame.InlineEdit->text()), p3::Ru(c.typedUtf8));
    EXPECT_EQ(frame.InlineEdit->cursorPosition(), frame.InlineEdit->text().size());
    QKeyEvent key(QEvent::KeyPress, c.commit ? Qt::Key_Return : Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(frame.InlineEdit, &key);
    EXPECT_TRUE(frame.InlineEdit->isHidden());
    EXPECT_EQ(frame.CellText(c.gridCol - 1, c.gridRow - 1), p3::Ru(c.expectUtf8));
    EXPECT_EQ(changes - before, c.commit ? 1 : 0);
  }
  // the array column's editor is an object: a letter opens nothing
  frame.SetCurCell(fVals + 1, 1);
  frame.GridKey(Qt::Key_A, Qt::NoModifier, "a");
  EXPECT_TRUE(frame.InlineEdit->isHidden());
  // a read-only frame starts nothing
  data.FreeContext();
  Prepare(data, {K_ramFieldsInCols, K_ramReadOnly});
  frame.SetCurCell(1, 1);
  frame.GridKey(Qt::Key_5, Qt::NoModifier, "5");
  EXPECT_TRUE(frame.InlineEdit->isHidden());
}

// A text that does not convert into a value type shows the exact message
// and reports no change; enumerations take what the converter left.
TEST_F(GridEdit, WrongTypeMessage) {
  TK_UDUnit* unit = nullptr;
  ASSERT_EQ(K_CompileSPLUnitFile(std::string(P3_FIXTURES) + "/forms/grid_nest.spl", unit, false, false),
            K_splfCompiled);
  const TK_SPLDataType nest = TypeOf("TGridNest"), pair = TypeOf("TGridPair");
  TK_RArray* nests = K_RCreateByTypeCode(1, 0, nest);
  uint8_t nslot[4] = {0, 0, 0, 0};
  K_PutRArrayAt(nslot, nests);
  ScriptedMessages msgs;
  {
    TK_FrameRAEdit frame;
    TK_FRAData data(&frame);
    data.PrepFrameByFields({}, {K_ramFieldsInCols}, 0x7000, 0, {}, nullptr, "N", "",
                           TK_SPLDataType(nest.TypeCode, K_ffArray), nslot);
    frame.OnDataChange = [this] { ++changes; };
    std::vector<uint8_t> scratch(size_t(K_GetSPLTypeSize(pair)), 0);
    std::string err;
    K_SPLValueFromString(scratch.data(), "nkBogus 1", err, pair);
    ASSERT_FALSE(err.empty());
    frame.SetCurCell(1, 1);
    ASSERT_EQ(frame.CurDataCol, 0);
    EXPECT_FALSE(frame.SetValueFromText("nkBogus 1", frame.CellPtr(0, 0)));
    ASSERT_FALSE(msgs.log.empty());
    EXPECT_NE(msgs.log.back().find("Wrong type \"TGridPair\" data value - " + err), std::string::npos)
        << msgs.log.back();
    EXPECT_EQ(changes, 0);
  }
  TK_RArray::ARelease(K_GetRArrayAt(nslot));
  TK_FrameRAEdit frame;
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  const size_t logged = msgs.log.size();
  frame.SetCurCell(fKind + 1, 1);
  EXPECT_TRUE(frame.SetValueFromText("noSuchMember", frame.CellPtr(fKind, 0)));
  EXPECT_EQ(msgs.log.size(), logged);
  EXPECT_EQ(changes, 1);
}

// Clicks on switch cells: bits toggle inside the first min(size, 4) bytes,
// enumeration members wrap after the last; read-only cells stay.
TEST_F(GridEdit, SwitchCells) {
  TK_FrameRAEdit frame;
  frame.resize(900, 300);
  frame.show();
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  auto& cols = *frame.Columns;
  cols[fInt].Flags.Include(K_racSwitchBits);
  cols[fInt].SwitchMask = 0x00010001;
  cols[fDbl].Flags.Include(K_racSwitchBits);
  cols[fDbl].SwitchMask = -1;
  cols[fKind].Flags.Include(K_racSwitchEnum);
  cols[fKind].SwitchMask = 0xFF;
  double d = 1.5;
  std::memcpy(frame.CellPtr(fDbl, 0), &d, 8);
  uint8_t dblBefore[8];
  std::memcpy(dblBefore, frame.CellPtr(fDbl, 0), 8);

  frame.GridClick(fInt + 1, 1);
  int32_t v;
  std::memcpy(&v, frame.CellPtr(fInt, 0), 4);
  EXPECT_EQ(v, 111 ^ 0x00010001);
  frame.GridClick(fInt + 1, 1);
  std::memcpy(&v, frame.CellPtr(fInt, 0), 4);
  EXPECT_EQ(v, 111);

  frame.GridClick(fDbl + 1, 1);
  const auto* after = static_cast<const uint8_t*>(frame.CellPtr(fDbl, 0));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], uint8_t(~dblBefore[i])) << i;
  for (int i = 4; i < 8; ++i) EXPECT_EQ(after[i], dblBefore[i]) << i;

  std::vector<int> kinds;
  for (int i = 0; i < 4; ++i) {
    frame.GridClick(fKind + 1, 2);
    kinds.push_back(*static_cast<const uint8_t*>(frame.CellPtr(fKind, 1)));
  }
  EXPECT_EQ(kinds, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(changes, 7);

  cols[fInt].Flags.Include(K_racReadOnly);
  frame.GridClick(fInt + 1, 1);
  std::memcpy(&v, frame.CellPtr(fInt, 0), 4);
  EXPECT_EQ(v, 111);
  EXPECT_EQ(changes, 7);
}

// The notifications of nested editors, with and without an apply handler
// and K_racNoApplyOnEdit on the current column.
TEST_F(GridEdit, EditorNotifyCodes) {
  TK_FrameRAEdit frame;
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  int cancels = 0, oks = 0;
  frame.OnCancelToAll = [&] { ++cancels; };
  frame.OnOKToAll = [&] { ++oks; };
  frame.SetCurCell(fInt + 1, 1);
  struct Case {
    uint8_t code;
    bool applyHandler, noApplyOnEdit;
    bool result;
    int changes, applies, cancels, oks;
  } cases[] = {
      {0, true, false, true, 0, 1, 0, 0},  {0, true, true, false, 1, 0, 0, 0},
      {0, false, false, false, 1, 0, 0, 0}, {1, true, false, true, 0, 0, 1, 0},
      {2, true, false, true, 0, 0, 0, 1},  {3, true, false, true, 1, 0, 0, 0},
      {3, false, true, true, 1, 0, 0, 0},  {4, true, false, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code) * 100 + c.applyHandler * 10 + c.noApplyOnEdit);
    changes = applies = cancels = oks = 0;
    frame.OnDataApply = c.applyHandler ? std::function<void()>([this] { ++applies; }) : nullptr;
    (*frame.Columns)[fInt].Flags.Exclude(K_racNoApplyOnEdit);
    if (c.noApplyOnEdit) (*frame.Columns)[fInt].Flags.Include(K_racNoApplyOnEdit);
    EXPECT_EQ(frame.EditorNotify(nullptr, c.code), c.result);
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(applies, c.applies);
    EXPECT_EQ(cancels, c.cancels);
    EXPECT_EQ(oks, c.oks);
  }
}

// Inserting, deleting and dragging records change the record map and, once
// stored, the array in the shown order; without the modes nothing happens.
TEST_F(GridEdit, RecordsInsertedDeletedDragged) {
  TK_FrameRAEdit frame;
  frame.resize(800, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  frame.InsRows(2, 2);  // no K_ramAddRows
  EXPECT_EQ(frame.RowCount, 5);
  data.FreeContext();
  Prepare(data, {K_ramFieldsInCols, K_ramAddRows, K_ramInsRows});
  int moved = 0;
  frame.OnRowsMoved = [&](int32_t from, int32_t to) { moved = from * 10 + to; };

  frame.InsRows(2, 2);
  EXPECT_EQ(frame.RowCount, 7);
  EXPECT_EQ(frame.RowInds, (std::vector<int32_t>{-1, 0, 5, 6, 1, 2, 3, 4}));
  EXPECT_EQ(frame.GridRowCount(), 8);
  EXPECT_EQ(frame.Selection.Top, 2);
  EXPECT_EQ(frame.Selection.Bottom, 3);
  EXPECT_EQ(frame.CurGridRow, 2);
  EXPECT_EQ(changes, 1);
  frame.InsRows(0, 1);  // appended
  EXPECT_EQ(frame.RowInds.back(), 7);
  EXPECT_EQ(IntsByLines(frame), (std::vector<int32_t>{111, 0, 0, 222, 333, 444, 555, 0}));

  frame.DelRows(2, 2);
  EXPECT_EQ(frame.RowInds, (std::vector<int32_t>{-1, 0, 1, 2, 3, 4, 7}));
  frame.MoveGridLine(false, 1, 3);  // a record line dragged below two others
  EXPECT_EQ(moved, 13);
  EXPECT_EQ(IntsByLines(frame), (std::vector<int32_t>{222, 333, 111, 444, 555, 0}));
  EXPECT_EQ(changes, 4);

  // the same by the header: the view's order stays, the map moves
  QHeaderView* rows = frame.SGrid->verticalHeader();
  rows->moveSection(2, 0);
  EXPECT_EQ(rows->visualIndex(0), 0);
  EXPECT_EQ(moved, 31);
  EXPECT_EQ(IntsByLines(frame), (std::vector<int32_t>{111, 222, 333, 444, 555, 0}));
  frame.MoveGridLine(false, 1, 3);
  EXPECT_EQ(changes, 6);

  data.StoreData();
  const TK_RArray* stored = K_GetRArrayAt(slot);
  ASSERT_EQ(stored->ElemCount, 6);
  std::vector<int32_t> ints;
  for (int32_t i = 0; i < 6; ++i) {
    int32_t v;
    std::memcpy(&v, Field(stored->ElemPtr(i), "Int"), 4);
    ints.push_back(v);
  }
  EXPECT_EQ(ints, (std::vector<int32_t>{222, 333, 111, 444, 555, 0}));
}

// Fields of a matrix view: inserted at a line, deleted, dragged.
TEST_F(GridEdit, MatrixFieldsInsertedAndDeleted) {
  uint8_t mslot[4] = {0, 0, 0, 0};
  PutMatrix(mslot, 2, 2);
  {
    TK_FrameRAEdit frame;
    frame.resize(600, 300);
    TK_FRAData data(&frame);
    data.PrepMatrixFrameBySimpleType({}, {K_ramFieldsInCols, K_ramAddCols}, nullptr, "M",
                                     TK_SPLDataType(K_isInteger, K_ffArray), mslot);
    frame.InsCols(1, 1);
    EXPECT_EQ(frame.ColInds, (std::vector<int32_t>{-1, 2, 0, 1}));
    EXPECT_EQ(frame.Selection.Left, 1);
    frame.DelCols(3, 1);
    EXPECT_EQ(frame.ColInds, (std::vector<int32_t>{-1, 2, 0}));
    data.StoreData();
    const TK_RArray* s = K_GetRArrayAt(mslot);
    ASSERT_EQ(s->AColCount(), 2);
    int32_t v;
    std::memcpy(&v, s->MatrElemPtr(0, 1), 4);
    EXPECT_EQ(v, 0);  // the new field
    std::memcpy(&v, s->MatrElemPtr(1, 1), 4);
    EXPECT_EQ(v, 2);
  }
  TK_RArray::ARelease(K_GetRArrayAt(mslot));
}

// Clearing frees strings and arrays (the heap check of the fixture sees no
// block left) and skips read-only columns; a read-only frame stays.
TEST_F(GridEdit, ClearingFreesValues) {
  TK_FrameRAEdit frame;
  frame.resize(900, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  TK_RArray* vals = K_RCreateByTypeCode(3, 0, TK_SPLDataType(K_isDouble, 0));
  K_PutRArrayAt(frame.CellPtr(fVals, 1), vals);
  (*frame.Columns)[fDbl].Flags.Include(K_racReadOnly);
  double d = 2.5;
  std::memcpy(frame.CellPtr(fDbl, 1), &d, 8);
  frame.SetGridSelection(fInt + 1, 2, 3, fVals + 1);
  frame.GridKey(Qt::Key_Delete, Qt::NoModifier);
  EXPECT_EQ(K_GetRArrayAt(frame.CellPtr(fVals, 1)), nullptr);
  EXPECT_EQ(StrAt(frame, 1), "");
  EXPECT_EQ(StrAt(frame, 2), "");
  EXPECT_EQ(IntAt(frame, 2), 0);
  std::memcpy(&d, frame.CellPtr(fDbl, 1), 8);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(StrAt(frame, 3), "wwww");
  EXPECT_EQ(changes, 1);

  data.FreeContext();
  Prepare(data, {K_ramFieldsInCols, K_ramReadOnly});
  changes = 0;
  frame.SetGridSelection(0, 0, 0, 0);
  frame.GridKey(Qt::Key_Delete, Qt::NoModifier);
  EXPECT_EQ(frame.CellText(fStr, 4), "wwwww");
  EXPECT_EQ(changes, 0);
}

// Copy: TAB between cells, CR LF after lines; with headers the first line
// starts with the top-left text and a TAB, every line with its header.
TEST_F(GridEdit, CopyTextWithAndWithoutHeaders) {
  TK_FrameRAEdit frame;
  frame.resize(800, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  data.FrDescr.TopLeftText.Assign("TL");
  frame.SetGridSelection(fInt + 1, 2, 3, fDbl + 1);
  EXPECT_EQ(frame.CopyToClipboard(false), "222\t0\r\n333\t0\r\n");
  EXPECT_EQ(K_GetTextFromClipboard(), "222\t0\r\n333\t0\r\n");
  const std::string e = frame.CopyToClipboard(true);
  EXPECT_EQ(e, "TL\tInt\tDbl\r\n" + frame.HeaderText(false, 2) + "\t222\t0\r\n" + frame.HeaderText(false, 3) +
                   "\t333\t0\r\n");
  EXPECT_EQ(K_RAFClipBuffer().Text, e);
  ASSERT_EQ(K_RAFClipBuffer().Arrays.size(), 2u);
  EXPECT_EQ(K_RAFClipBuffer().Arrays[0]->ElemCount, 2);
}

// The paste table: record-side mode bits (insert, fit, fit without adding,
// keep the selection), with and without K_ramAddRowsOnPaste, the add
// question answered yes, no or not asked; source 1, 2, 3 into Int.
TEST_F(GridEdit, PasteModesOverRecords) {
  enum Ask { kNoHandler, kYes, kNo };
  struct Case {
    const char* name;
    uint8_t mode;
    bool addOnPaste;
    Ask ask;
    int32_t selFirst, selLast;
    bool pasted;
    std::vector<int32_t> ints;  // Int by grid line afterwards
  } cases[] = {
      {"plain, no adding: source cut", 0, false, kNoHandler, 5, 5, true, {111, 222, 333, 444, 1}},
      {"plain, adding without a handler", 0, true, kNoHandler, 5, 5, true, {111, 222, 333, 444, 1, 2, 3}},
      {"plain, asked yes", 0, true, kYes, 4, 4, true, {111, 222, 333, 1, 2, 3}},
      {"plain, asked no", 0, true, kNo, 4, 4, true, {111, 222, 333, 1, 2}},
      {"plain, selection repeats the source", 0, false, kNoHandler, 1, 4, true, {1, 2, 3, 1, 555}},
      {"insert without adding", 1, false, kNoHandler, 2, 2, false, {111, 222, 333, 444, 555}},
      {"insert", 1, true, kNoHandler, 2, 2, true, {111, 1, 2, 3, 222, 333, 444, 555}},
      {"fit: deletes", 2, true, kNoHandler, 1, 5, true, {1, 2, 3}},
      {"fit: inserts", 2, true, kNoHandler, 2, 2, true, {111, 1, 2, 3, 333, 444, 555}},
      {"fit without adding (6)", 6, true, kNoHandler, 1, 5, true, {1, 2, 3, 444, 555}},
      {"fit, mode lacking: only shortened", 2, false, kNoHandler, 1, 5, true, {1, 2, 3, 444, 555}},
      {"fit, keep the selection (10)", 10, true, kNoHandler, 1, 5, true, {1, 2, 3, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TK_FrameRAEdit frame;
    frame.resize(800, 300);
    TK_FRAData data(&frame);
    TK_RAFrModeFlags modes{K_ramFieldsInCols, K_ramInsRows};
    if (c.addOnPaste) modes.Include(K_ramAddRowsOnPaste);
    Prepare(data, modes);
    int asked = 0;
    if (c.ask != kNoHandler)
      frame.OnAskAddOnPaste = [&](bool cols) {
        EXPECT_FALSE(cols);
        ++asked;
        return c.ask == kYes;
      };
    frame.SetGridSelection(fInt + 1, c.selFirst, c.selLast, fInt + 1);
    EXPECT_EQ(frame.PasteFromText(c.mode, "1\r\n2\r\n3\r\n"), c.pasted);
    EXPECT_EQ(IntsByLines(frame), c.ints);
    EXPECT_EQ(asked, c.ask == kNoHandler ? 0 : 1);
  }
}

// Field-side bits on a matrix: insert, fit, fit without adding, keep, and
// the question for fields.
TEST_F(GridEdit, PasteModesOverFields) {
  struct Case {
    const char* name;
    uint8_t mode;
    bool addOnPaste;
    int32_t selFirst, selLast;
    int32_t cols;  // field lines afterwards
    std::vector<int32_t> row0;
  } cases[] = {
      {"plain: one line takes the source's width", 0, true, 2, 2, 4, {0, 7, 8, 9}},
      {"plain, no adding: cut", 0, false, 2, 2, 2, {0, 7}},
      {"insert (16)", 16, true, 1, 1, 5, {7, 8, 9, 0, 1}},
      {"fit (32)", 32, true, 1, 2, 3, {7, 8, 9}},
      {"fit without adding (96)", 96, true, 1, 2, 2, {7, 8}},
      {"fit, keep (160)", 160, true, 1, 2, 2, {7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t mslot[4] = {0, 0, 0, 0};
    PutMatrix(mslot, 2, 1);
    {
      TK_FrameRAEdit frame;
      frame.resize(600, 200);
      TK_FRAData data(&frame);
      TK_RAFrModeFlags modes{K_ramFieldsInCols, K_ramAddCols};
      if (c.addOnPaste) modes.Include(K_ramAddColsOnPaste);
      data.PrepMatrixFrameBySimpleType({}, modes, nullptr, "M", TK_SPLDataType(K_isInteger, K_ffArray), mslot);
      frame.SetGridSelection(c.selFirst, 1, 1, c.selLast);
      frame.PasteFromText(c.mode, "7\t8\t9\r\n");
      ASSERT_EQ(int32_t(frame.ColInds.size()) - 1, c.cols);
      std::vector<int32_t> row;
      for (size_t l = 1; l < frame.ColInds.size(); ++l) {
        int32_t v;
        std::memcpy(&v, frame.CellPtr(frame.ColInds[l], 0), 4);
        row.push_back(v);
      }
      EXPECT_EQ(row, c.row0);
    }
    TK_RArray::ARelease(K_GetRArrayAt(mslot));
  }
}

// The context menu: the host's items first, the groups' actions with a
// separator after each group, the cell's editor items for an empty group;
// an editor item forces its slot.
TEST_F(GridEdit, ContextMenuGroupsAndEditorItems) {
  TK_FrameRAEdit frame;
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  frame.OnEditMenuPopup = [](QMenu* m) { m->addAction("host item"); };
  frame.ActionGroups = {{"CopyToClipBoard", "PasteFromClipBoard"}, {}, {"TranspGrid"}};
  frame.SetCurCell(fStr + 1, 1);
  QMenu* menu = frame.BuildEditMenu();
  QStringList texts;
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QString("|") : a->text());
  ASSERT_GE(texts.size(), 6);
  EXPECT_EQ(texts[0], "host item");
  EXPECT_EQ(texts[1], p3::ToQString(p3::Ru("Копировать")));
  EXPECT_EQ(texts[2], p3::ToQString(p3::Ru("Вставить")));
  EXPECT_EQ(texts[3], "|");
  EXPECT_EQ(texts.back(), "|");
  EXPECT_EQ(texts[texts.size() - 2], p3::ToQString(p3::Ru("Повернуть")));
  // the editor items lie between the two separators; the first one edits inline
  const int second = int(texts.indexOf("|", 4));
  ASSERT_GT(second, 4);
  QAction* inlineItem = menu->actions()[4];
  inlineItem->trigger();
  EXPECT_FALSE(frame.InlineEdit->isHidden());
  EXPECT_GE(frame.ForcedVEIndex, 0);
  // built again: the same number of items, nothing left over
  const int count = int(menu->actions().size());
  EXPECT_EQ(int(frame.BuildEditMenu()->actions().size()), count);
}

// The quick split of plain tables gives the spreadsheet reader's cells and
// leaves quoted cells and line feeds inside lines to it.
TEST_F(GridEdit, PlainTabTextSplitsLikeTheSpreadsheetReader) {
  struct Case {
    const char* text;
    bool plain;
  } cases[] = {
      {"1\t2\r\n3\t4\r\n", true}, {"a\tb\rc\td", true}, {"x\r\n\r\ny\t\t", true},
      {"\t\r\n", true},              {"only", true},          {"q\"q\tr\r\n", false},
      {"a\nb\tc\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::vector<std::string_view>> rows;
    ASSERT_EQ(K_SplitPlainTabText(c.text, rows), c.plain);
    if (!c.plain) {
      EXPECT_TRUE(rows.empty());
      continue;
    }
    TN_ASArray m;
    K_LoadStrMatrFromText(m, c.text, 1);
    ASSERT_EQ(int32_t(rows.size()), m.Length());
    for (int32_t r = 0; r < m.Length(); ++r)
      for (int32_t k = 0; k < m[r].Length(); ++k)
        EXPECT_EQ(size_t(k) < rows[size_t(r)].size() ? std::string(rows[size_t(r)][size_t(k)]) : std::string(),
                  m[r][k].str())
            << r << "," << k;
  }
}

// The cells read in place give the split's cells whatever the order of
// reading (backwards, skipping, lines again), and "" beyond a line's end.
TEST_F(GridEdit, PlainTabCellsReadInAnyOrder) {
  const char* texts[] = {"1\t2\t3\r\n4\t5\r\n\t\t\r\n", "a\tb\rc\td\te", "x\r\n\r\ny\t\t", "only", ""};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::vector<std::vector<std::string_view>> rows;
    ASSERT_TRUE(K_SplitPlainTabText(text, rows));
    TK_PlainTabCells cells;
    ASSERT_TRUE(cells.Split(text));
    ASSERT_EQ(cells.Rows(), int32_t(rows.size()));
    for (int32_t r = cells.Rows() - 1; r >= 0; --r) {
      const auto& row = rows[size_t(r)];
      EXPECT_EQ(cells.CellCount(r), int32_t(row.size()));
      for (int32_t c = int32_t(row.size()) + 1; c >= 0; c -= 2) {
        const std::string_view want = size_t(c) < row.size() ? row[size_t(c)] : std::string_view();
        EXPECT_EQ(cells.Cell(r, c), want) << r << "," << c;
        EXPECT_EQ(cells.Cell(r, c), want) << r << "," << c << " again";
        if (size_t(c + 1) < row.size()) {
          EXPECT_EQ(cells.Cell(r, c + 1), row[size_t(c + 1)]) << r << "," << c + 1;
        }
      }
    }
  }
  TK_PlainTabCells quoted;
  EXPECT_FALSE(quoted.Split("a\t\"b\"\r\n"));
  EXPECT_EQ(quoted.Rows(), 0);
}

// A 1 x 1 source fills a 3 x 4 selection; copying and pasting in one
// process keeps typed values (a string with TABs, an array).
TEST_F(GridEdit, TypedBufferKeepsValues) {
  TK_FrameRAEdit frame;
  frame.resize(900, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  frame.SetGridSelection(fInt + 1, 1, 3, fInt + 1);
  EXPECT_TRUE(frame.PasteFromText(0, "4\r\n"));
  EXPECT_EQ(IntsByLines(frame), (std::vector<int32_t>{4, 4, 4, 444, 555}));
  frame.SetGridSelection(fInt + 1, 1, 4, fDbl + 1);  // 3 x 4 would need three fields: 2 x 4 here
  EXPECT_TRUE(frame.PasteFromText(0, "6\r\n"));
  EXPECT_EQ(IntsByLines(frame), (std::vector<int32_t>{6, 6, 6, 6, 555}));

  std::string err;
  K_SPLValueFromString(frame.CellPtr(fStr, 0), "a\tb", err, TK_SPLDataType(K_isString, 0));
  TK_RArray* vals = K_RCreateByTypeCode(2, 0, TK_SPLDataType(K_isDouble, 0));
  const double d = 3.25;
  std::memcpy(vals->ElemPtr(1), &d, 8);
  K_PutRArrayAt(frame.CellPtr(fVals, 0), vals);
  frame.SetGridSelection(fStr + 1, 1, 1, fVals + 1);
  frame.CopyToClipboard(false);
  frame.SetGridSelection(fStr + 1, 4, 4, fStr + 1);
  EXPECT_EQ(K_GetTextFromClipboard(), K_RAFClipBuffer().Text);
  frame.PasteFromClipboard();
  EXPECT_EQ(StrAt(frame, 3), "a\tb");
  const TK_RArray* copied = K_GetRArrayAt(frame.CellPtr(fVals, 3));
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, vals);  // a copy of its own
  ASSERT_EQ(copied->ElemCount, 2);
  EXPECT_EQ(*static_cast<const double*>(copied->ElemPtr(1)), 3.25);
  // another text on the clipboard: pasted as text
  K_PutTextToClipboard("zz\r\n", false);
  frame.SetGridSelection(fStr + 1, 5, 5, fStr + 1);
  frame.PasteFromClipboard();
  EXPECT_EQ(StrAt(frame, 4), "zz");
}

// The buffer holds the data-tree objects it copied: with their archive gone
// a paste still writes live objects.
TEST_F(GridEdit, BufferedReferencesStayAlive) {
  std::vector<TN_UDBase*> objs;
  for (int i = 0; i < 3; ++i) {
    auto* o = new TN_UDBase;
    o->RefCounter = 1;  // the archive's reference
    o->ObjName = ("obj" + std::to_string(i)).c_str();
    K_SetUDRefField(Field(records->ElemPtr(i), "Obj"), o, false);
    objs.push_back(o);
  }
  TK_FrameRAEdit frame;
  frame.resize(900, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  frame.SetGridSelection(fObj + 1, 1, 3, fObj + 1);
  frame.CopyToClipboard(false);
  for (TN_UDBase* o : objs) EXPECT_EQ(o->RefCounter, 2);
  frame.GridKey(Qt::Key_Delete, Qt::NoModifier);
  for (int i = 0; i < 3; ++i) K_SetUDRefField(Field(records->ElemPtr(i), "Obj"), nullptr, false);
  for (TN_UDBase* o : objs) TN_UDBase::ReleaseRef(o);  // the archive is cleared
  frame.SetGridSelection(fObj + 1, 3, 5, fObj + 1);
  frame.PasteFromClipboard();
  for (int i = 0; i < 3; ++i) {
    TN_UDBase* o = K_GetUDRefAt(frame.CellPtr(fObj, 2 + i));
    ASSERT_EQ(o, objs[size_t(i)]);
    EXPECT_EQ(o->ObjName.str(), "obj" + std::to_string(i));
  }
  // the records no longer refer to them once the buffer lets them go
  frame.GridKey(Qt::Key_Delete, Qt::NoModifier);
  K_FreeRAFClipBuffer();
}

// Search walks fields within a record, then records; case-insensitive
// search upper-cases Cyrillic too; replace changes the matched part.
TEST_F(GridEdit, SearchAndReplaceCells) {
  TK_FrameRAEdit frame;
  frame.resize(900, 300);
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  std::string err;
  K_SPLValueFromString(frame.CellPtr(fStr, 1), p3::Ru("Жук"), err, TK_SPLDataType(K_isString, 0));
  K_SPLValueFromString(frame.CellPtr(fStr, 3), p3::Ru("жужжит жук"), err, TK_SPLDataType(K_isString, 0));
  struct Case {
    int32_t flags;
    const char* textUtf8;
    std::vector<int32_t> rows;  // grid rows of the matches in order
  } cases[] = {
      {0, "жук", {2, 4}}, {1, "жук", {4}}, {2, "жук", {2}}, {3, "Жук", {2}}, {0, "www", {3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.textUtf8);
    TK_FrameRAEdit::TGridRect r{-1, -1, -1, -1};
    frame.SearchInit(c.flags, p3::Ru(c.textUtf8), r);
    EXPECT_EQ(r.Left, 1);
    EXPECT_EQ(r.Right, 9);
    std::vector<int32_t> rows;
    int32_t col = 0, row = 0;
    while (frame.SearchNext(col, row)) rows.push_back(row);
    EXPECT_EQ(rows, c.rows);
  }
  TK_FrameRAEdit::TGridRect r{-1, -1, -1, -1};
  frame.SearchInit(0, p3::Ru("ЖУК"), r);
  int32_t col = 0, row = 0;
  ASSERT_TRUE(frame.SearchNext(col, row));
  ASSERT_TRUE(frame.SearchNext(col, row));
  frame.ReplaceCurrent(p3::Ru("шмель"));
  EXPECT_EQ(StrAt(frame, 3), p3::Ru("жужжит шмель"));
}

}  // namespace

namespace {

// RenameCol is enabled on renamable columns only; the dialog's OK renames
// the column and tells the host the caption, Cancel changes nothing.
TEST_F(GridEdit, RenameColumn) {
  for (bool confirm : {true, false}) {
    SCOPED_TRACE(confirm);
    TK_FrameRAEdit frame;
    TK_FRAData data(&frame);
    Prepare(data, {K_ramFieldsInCols});
    (*frame.Columns)[fStr].Flags.Include(K_racRenamable);
    std::vector<std::string> renamed;
    frame.OnColRename = [&](TK_RAFColumn& col, const std::string& caption) {
      renamed.push_back(col.Name + "|" + caption);
    };
    QAction* rename = frame.Action("RenameCol");
    ASSERT_NE(rename, nullptr);
    frame.SetCurCell(fInt + 1, 1);
    EXPECT_FALSE(rename->isEnabled());
    EXPECT_FALSE(frame.RenameColExecute());
    frame.SetCurCell(fStr + 1, 1);
    EXPECT_TRUE(rename->isEnabled());
    const std::string oldName = (*frame.Columns)[fStr].Name, oldCaption = (*frame.Columns)[fStr].Caption;
    WhenModal([confirm] {
      auto* f = qobject_cast<TK_FormUDRename*>(QApplication::activeModalWidget());
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->EdName->text(), "Str");
      f->EdName->setText("Text2");
      f->EdAliase->setText(QString::fromUtf8("Текст"));
      QTest::mouseClick(confirm ? f->BtOK : f->BtCancel, Qt::LeftButton);
    });
    rename->trigger();
    if (confirm) {
      EXPECT_EQ((*frame.Columns)[fStr].Name, "Text2");
      EXPECT_EQ((*frame.Columns)[fStr].Caption, p3::Ru("Текст"));
      EXPECT_EQ(renamed, std::vector<std::string>{"Text2|" + p3::Ru("Текст")});
      EXPECT_EQ(frame.HeaderText(true, fStr + 1), p3::Ru("Текст"));
    } else {
      EXPECT_EQ((*frame.Columns)[fStr].Name, oldName);
      EXPECT_EQ((*frame.Columns)[fStr].Caption, oldCaption);
      EXPECT_TRUE(renamed.empty());
    }
    ProcessDeferredDeletes();
  }
}

// CopyToClipboardA copies with headers exactly while Shift is held; its
// drop-down menu checks the way used last.
TEST_F(GridEdit, CopyWithHeadersWhileShiftHeld) {
  TK_FrameRAEdit frame;
  TK_FRAData data(&frame);
  Prepare(data, {K_ramFieldsInCols});
  data.FrDescr.TopLeftText.Assign("TL");
  frame.SetGridSelection(fInt + 1, 1, 2, fInt + 1);
  const std::string plain = "111\r\n222\r\n";
  const std::string headed = "TL\tInt\r\n" + frame.HeaderText(false, 1) + "\t111\r\n" + frame.HeaderText(false, 2) +
                             "\t222\r\n";
  for (bool shift : {true, false, true}) {
    SCOPED_TRACE(shift);
    p3::SetKeyDown(p3::VK_SHIFT, shift);
    frame.Action("CopyToClipboardA")->trigger();
    p3::SetKeyDown(p3::VK_SHIFT, false);
    EXPECT_EQ(frame.CopyWithHeaders, shift ? 1 : 0);
    EXPECT_EQ(K_GetTextFromClipboard(), shift ? headed : plain);
    frame.PopUpCopyToClipBoardMenu();
    EXPECT_EQ(frame.PUMItemCopy->isChecked(), !shift);
    EXPECT_EQ(frame.PUMItemECopy->isChecked(), shift);
  }
  // the menu's items copy their own way
  frame.PUMItemCopy->trigger();
  EXPECT_EQ(K_GetTextFromClipboard(), plain);
  EXPECT_EQ(frame.Action("CopyToClipboardA")->menu(), frame.PUCopyToClipBoardMenu);
}

// ShowHelp stays hidden (and out of the context menu) until the help hook is
// set; then a column with a help topic ends the menu with it, and the item
// shows the topic for the frame's owner form.
TEST_F(GridEdit, HelpItemFollowsTheHook) {
  TN_BaseForm owner;
  auto* frame = new TK_FrameRAEdit(&owner);
  TK_FRAData data(frame);
  Prepare(data, {K_ramFieldsInCols});
  (*frame->Columns)[fStr].HelpTopic = "grid text";
  frame->ActionGroups = {{"CopyToClipBoard"}};
  auto lastItem = [&] { return frame->BuildEditMenu()->actions().back(); };
  frame->SetCurCell(fStr + 1, 1);
  EXPECT_TRUE(lastItem()->isSeparator());
  EXPECT_FALSE(frame->Action("ShowHelp")->isVisible());
  EXPECT_FALSE(frame->ShowHelpExecute());
  std::vector<std::pair<std::string, void*>> shown;
  p3test::HooksScope helpScope(
      N_SetHelpHooks, TN_HelpHooks{[&](const std::string& topic, void* form) { shown.emplace_back(topic, form); }});
  EXPECT_EQ(lastItem(), frame->Action("ShowHelp"));
  lastItem()->trigger();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "grid text");
  EXPECT_EQ(shown[0].second, frame->OwnerFormPtr());
  EXPECT_NE(shown[0].second, nullptr);
  frame->SetCurCell(fInt + 1, 1);  // no topic: no item, nothing shown
  EXPECT_TRUE(lastItem()->isSeparator());
  EXPECT_FALSE(frame->ShowHelpExecute());
  EXPECT_EQ(shown.size(), 1u);
  data.FreeContext();
}

// Setting the record count enables deleting by what is left and by the modes
// that allow adding.
TEST_F(GridEdit, DeleteActionsFollowTheRecordCount) {
  struct Case {
    TK_RAFrModeFlags add;
    int32_t records;
    bool delRow, delCol;
  } cases[] = {
      {{K_ramFieldsInCols, K_ramAddRows, K_ramAddCols}, 3, true, true},
      {{K_ramFieldsInCols, K_ramAddRows, K_ramAddCols}, 0, false, false},
      {{K_ramFieldsInCols, K_ramAddRows}, 3, true, false},
      {{K_ramFieldsInCols, K_ramAddCols}, 3, false, true},
      {{K_ramFieldsInCols}, 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    TK_FrameRAEdit frame;
    TK_FRAData data(&frame);
    Prepare(data, c.add);
    frame.SetRowsCount(c.records, false);
    EXPECT_EQ(frame.Action("DelRow")->isEnabled(), c.delRow);
    EXPECT_EQ(frame.Action("DelCol")->isEnabled(), c.delCol);
    data.FreeContext();
  }
}

// A build enables the editing actions by the modes and shows the record
// navigation only where records may be added.
TEST_F(GridEdit, BuildSetsTheActionStatesByTheModes) {
  struct Case {
    TK_RAFrModeFlags add;
    bool addCol, insCol, addRow, insRow, paste;
  } cases[] = {
      {{K_ramFieldsInCols, K_ramAddRows, K_ramInsRows, K_ramAddCols, K_ramInsCols}, true, true, true, true, true},
      {{K_ramFieldsInCols, K_ramInsRows, K_ramInsCols}, false, false, false, false, true},
      {{K_ramFieldsInCols, K_ramAddRows, K_ramAddCols, K_ramNoPaste}, true, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addRow * 2 + c.insRow);
    TK_FrameRAEdit frame;
    TK_FRAData data(&frame);
    Prepare(data, c.add);
    ASSERT_GT(frame.RowCount, 1);
    EXPECT_EQ(frame.Action("AddCol")->isEnabled(), c.addCol);
    EXPECT_EQ(frame.Action("InsCol")->isEnabled(), c.insCol);
    EXPECT_EQ(frame.Action("AddRow")->isEnabled(), c.addRow);
    EXPECT_EQ(frame.Action("InsRow")->isEnabled(), c.insRow);
    EXPECT_EQ(frame.Action("DelCol")->isEnabled(), c.addCol);
    EXPECT_EQ(frame.Action("DelRow")->isEnabled(), c.addRow);
    EXPECT_EQ(frame.Action("PasteFromClipBoard")->isEnabled(), c.paste);
    for (const char* n : {"ScrollToNextRow", "ScrollToFirstRow", "SwitchSRecordMode"}) {
      EXPECT_EQ(frame.Action(n)->isVisible(), c.addRow) << n;
      if (c.addRow) {
        EXPECT_TRUE(frame.Action(n)->isEnabled()) << n;  // a hidden action is never enabled
      }
    }
    data.FreeContext();
  }
}

}  // namespace
