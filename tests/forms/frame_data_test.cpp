// The grid's data adapter against a recording frame: the views it chooses,
// the working copy and its store (deleted, moved and added records, a matrix
// with a new column, another object's array), the empty-array cases, cell
// data paths, and its two messages.
#include "forms/frame_data.h"
#include "grid_fixture.h"
#include "hooks_scope.h"
#include "platform/hooks.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "tree/archives.h"
#include "tree/typed_values.h"

using namespace gridtest;

namespace {

// A frame that records what the adapter asks of it.
struct RecordingFrame : TK_FrameRAEditCore {
  std::vector<std::string> calls;
  int changes = 0;
  RecordingFrame() {
    OnDataChange = [this] { ++changes; };
  }
  void SetGridInfo(const TK_RAFrModeFlags& modes, TK_RAFCArray& columns, const std::vector<int32_t>& cellColorInds,
                   const std::vector<int32_t>& rowColorInds, const std::vector<std::string>& rowCaptions,
                   int32_t rowCount, TK_RAFrDescr& frDescr) override {
    calls.push_back("grid " + std::to_string(rowCount) + "x" + std::to_string(columns.size()));
    TK_FrameRAEditCore::SetGridInfo(modes, columns, cellColorInds, rowColorInds, rowCaptions, rowCount, frDescr);
  }
  void FreeContext() override {
    calls.push_back("free");
    TK_FrameRAEditCore::FreeContext();
  }
  std::string Path(int32_t col, int32_t row) const {
    std::string p;
    GetCellDataPath(col, row, p);
    return p;
  }
};

// Keeps the captions and texts of message boxes.
struct MessageKeeper {
  std::vector<std::pair<std::string, std::string>> shown;
  p3::TMessageHooks Hooks() {
    p3::TMessageHooks hooks;
    hooks.CaptionMessageDlg = [this](std::string_view caption, std::string_view text, p3::TMsgDlgType,
                                     p3::TMsgDlgButtons, int, int) {
      shown.emplace_back(std::string(caption), std::string(text));
      return p3::mrOk;
    };
    return hooks;
  }
};

struct FrameData : GridTypesTest {
  TK_SPLDataType rec;
  void SetUp() override {
    GridTypesTest::SetUp();
    rec = TypeOf("TGridRec");
  }
  TK_UDFieldsDescr* RecDescr() { return K_GetTypeDescr(rec.TypeCode); }
  int32_t Off(const char* field) { return RecDescr()->FDFieldsArray[size_t(RecDescr()->IndexOfField(field))].FieldPos; }
  // An array of n records whose Int field is 1..n and Str "s1".."sn".
  TK_RArray* Records(int32_t n) {
    TK_RArray* a = K_RCreateByTypeCode(n, 0, rec);
    for (int32_t i = 0; i < n; ++i) {
      auto* p = static_cast<uint8_t*>(a->ElemPtr(i));
      const int32_t v = i + 1;
      std::memcpy(p + Off("Int"), &v, 4);
      K_SPLValueFromString(p + Off("Str"), "s" + std::to_string(v), err, TK_SPLDataType(K_isString, 0));
      TK_RArray* vals = K_RCreateByTypeCode(2, 0, TK_SPLDataType(K_isDouble, 0));
      K_PutRArrayAt(p + Off("Vals"), vals);
    }
    return a;
  }
  std::string Ints(const TK_RArray* a) {
    std::string s;
    for (int32_t i = 0; i < TK_RArray::ALength(a); ++i) {
      int32_t v;
      std::memcpy(&v, static_cast<const uint8_t*>(a->ElemPtr(i)) + Off("Int"), 4);
      s += std::to_string(v) + " ";
    }
    return s;
  }
  std::string err;
};

// A single record: one grid row, cells in the working copy, the store
// writes strings and arrays back; paths without "[0]".
TEST_F(FrameData, SingleRecordWorkingCopy) {
  TK_RArray* holder = Records(1);
  uint8_t* value = static_cast<uint8_t*>(holder->ElemPtr(0));
  RecordingFrame frame;
  frame.ObjPath = "R";
  {
    TK_FRAData data(&frame);
    data.PrepFrameByFields({}, {K_ramFieldsInCols}, K_ffPrivate | K_ffVariant | K_ffObsolete, 0, {}, nullptr, "Rec",
                           {}, rec, value);
    EXPECT_EQ(frame.calls, std::vector<std::string>{"grid 1x9"});
    EXPECT_EQ(data.ElemCount, 1);
    EXPECT_EQ(frame.changes, 0);
    void* cell = frame.CellPtr(2, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(cell, value + Off("Str"));  // the working copy, not the value
    EXPECT_EQ(K_SPLValueToString(cell, TK_SPLDataType(K_isString, 0)), "s1");
    EXPECT_EQ(frame.Path(2, 0), "R.Str");
    K_SPLValueFromString(cell, "changed", err, TK_SPLDataType(K_isString, 0));
    // the array in the working copy is a copy of its own
    EXPECT_NE(K_GetRArrayAt(frame.CellPtr(8, 0)), K_GetRArrayAt(value + Off("Vals")));
    EXPECT_EQ(K_SPLValueToString(value + Off("Str"), TK_SPLDataType(K_isString, 0)), "s1");
    EXPECT_TRUE(data.StoreData());
    EXPECT_EQ(K_SPLValueToString(value + Off("Str"), TK_SPLDataType(K_isString, 0)), "changed");
    EXPECT_EQ(data.FrDescr.TopLeftText.Str(), "Rec");
  }
  EXPECT_EQ(frame.calls.back(), "free");
  TK_RArray::ARelease(holder);
}

// Records: deleted grid rows vanish, moved rows move only when records may
// be reordered; an empty array gets a first record unless told not to.
TEST_F(FrameData, RecordsStoredInTheFramesOrder) {
  struct Case {
    const char* what;
    TK_RAFrModeFlags add;
    std::vector<int32_t> rowMap;  // the frame's rows after editing
    const char* stored;
  };
  const Case cases[] = {
      {"rows 2 and 3 deleted", {}, {0, 3, 4}, "1 4 5 "},
      {"row 5 moved to the top, reordering allowed", {K_ramInsRows}, {4, 0, 1, 2, 3}, "5 1 2 3 4 "},
      {"row 5 moved to the top, order fixed", {}, {4, 0, 1, 2, 3}, "1 2 3 4 5 "},
  };
  for (const Case& c : cases) {
    uint8_t slot[4];
    K_PutRArrayAt(slot, Records(5));
    RecordingFrame frame;
    TK_FRAData data(&frame);
    data.PrepFrameByFields({}, c.add, 0, 0, {}, nullptr, "", "", TK_SPLDataType(rec.TypeCode, K_ffArray), slot);
    EXPECT_EQ(frame.RowCount, 5) << c.what;
    EXPECT_TRUE(frame.Modes.Has(K_ramRowNumbers)) << c.what;
    frame.RowInds.assign(1, -1);
    frame.RowInds.insert(frame.RowInds.end(), c.rowMap.begin(), c.rowMap.end());
    EXPECT_TRUE(data.StoreData());
    EXPECT_EQ(Ints(K_GetRArrayAt(slot)), c.stored) << c.what;
    data.FreeContext();
    TK_RArray::ARelease(K_GetRArrayAt(slot));
  }
}

TEST_F(FrameData, EmptyArrays) {
  for (const bool noFirst : {false, true}) {
    uint8_t slot[4];
    K_PutRArrayAt(slot, K_RCreateByTypeCode(0, 0, rec));
    RecordingFrame frame;
    TK_FRAData data(&frame);
    data.NoFirstRecord = noFirst;
    data.PrepFrameByFields({}, {}, 0, 0, {}, nullptr, "", "", TK_SPLDataType(rec.TypeCode, K_ffArray), slot);
    EXPECT_EQ(frame.changes, noFirst ? 0 : 1);
    EXPECT_EQ(frame.RowCount, noFirst ? 0 : 1);
    EXPECT_EQ(frame.GetDataRowInd(0), noFirst ? -3 : 0);
    data.StoreData();
    // one new record stored, or (no records) the array freed
    EXPECT_EQ(TK_RArray::ALength(K_GetRArrayAt(slot)), noFirst ? 0 : 1);
    EXPECT_EQ(K_GetRArrayAt(slot) == nullptr, noFirst);
    data.FreeContext();
    TK_RArray::ARelease(K_GetRArrayAt(slot));
  }
  // in place, a nil array is given one record
  uint8_t slot[4] = {0, 0, 0, 0};
  RecordingFrame frame;
  TK_FRAData data(&frame);
  data.InPlace = 1;
  data.PrepFrameByFields({}, {}, 0, 0, {}, nullptr, "", "", TK_SPLDataType(rec.TypeCode, K_ffArray), slot);
  EXPECT_EQ(TK_RArray::ALength(K_GetRArrayAt(slot)), 1);
  EXPECT_EQ(frame.changes, 1);
  EXPECT_TRUE(frame.Modes.Has(K_ramInsRows));
  data.FreeContext();
  TK_RArray::ARelease(K_GetRArrayAt(slot));
}

// A 3 x 4 Double matrix: 4 rows of 3 columns, matrix paths; one more
// column stored gives a 4 x 4 array.
TEST_F(FrameData, MatrixView) {
  uint8_t slot[4];
  TK_RArray* m = K_RCreateByTypeCode(0, 0, TK_SPLDataType(K_isDouble, 0));
  m->ASetColsRows(3, 4);
  for (int32_t i = 0; i < 12; ++i) m->At<double>(i) = i;
  K_PutRArrayAt(slot, m);
  RecordingFrame frame;
  frame.ObjPath = "M";
  TK_FRAData data(&frame);
  data.PrepMatrixFrameBySimpleType({}, {K_ramFieldsInCols, K_ramAddCols}, nullptr, "", TK_SPLDataType(K_isDouble, K_ffArray),
                                   slot);
  EXPECT_EQ(frame.calls, std::vector<std::string>{"grid 4x3"});
  EXPECT_TRUE(frame.Modes.Has(K_ramNoColMarkByClick));
  EXPECT_EQ(*static_cast<double*>(frame.CellPtr(2, 1)), 5.0);
  EXPECT_EQ(frame.Path(2, 1), "M[5]");
  ASSERT_TRUE(frame.OnAddCols);
  frame.OnAddCols(1);
  EXPECT_EQ(frame.ColCount, 4);
  *static_cast<double*>(frame.CellPtr(3, 3)) = 99;
  EXPECT_TRUE(data.StoreData());
  TK_RArray* stored = K_GetRArrayAt(slot);
  EXPECT_EQ(stored->AColCount(), 4);
  EXPECT_EQ(stored->ARowCount(), 4);
  EXPECT_EQ(*static_cast<double*>(stored->MatrElemPtr(2, 1)), 5.0);
  EXPECT_EQ(*static_cast<double*>(stored->MatrElemPtr(3, 3)), 99.0);
  data.FreeContext();
  TK_RArray::ARelease(stored);
}

// An array with attributes and no element type shows its attributes block
// as one record, with fields as rows.
TEST_F(FrameData, AttributesView) {
  auto* a = new TK_RArray(0, TK_SPLDataType(K_isUndef, 0));
  a->SetAttrsType(rec);
  std::memset(a->AttrsPtr(), 0, size_t(a->AttrsSize));
  const int32_t v = 7;
  std::memcpy(static_cast<uint8_t*>(a->AttrsPtr()) + Off("Int"), &v, 4);
  uint8_t slot[4];
  K_PutRArrayAt(slot, a);
  RecordingFrame frame;
  TK_FRAData data(&frame);
  data.PrepFrameByFields({}, {K_ramFieldsInCols, K_ramRowNumbers}, 0, 0, {}, nullptr, "", "", a->ArrayType(), slot);
  EXPECT_EQ(data.AttrsView, 1);
  EXPECT_EQ(frame.RowCount, 1);
  EXPECT_FALSE(frame.Modes.Has(K_ramFieldsInCols));
  EXPECT_FALSE(frame.Modes.Has(K_ramRowNumbers));
  EXPECT_EQ(*static_cast<int32_t*>(frame.CellPtr(0, 0)), 7);
  *static_cast<int32_t*>(frame.CellPtr(0, 0)) = 8;
  data.StoreData();
  int32_t got;
  std::memcpy(&got, static_cast<uint8_t*>(a->AttrsPtr()) + Off("Int"), 4);
  EXPECT_EQ(got, 8);
  data.FreeContext();
  TK_RArray::ARelease(a);
}

// A variable array naming another object: its array is edited and stored,
// the archive marked changed and the store answers false.
TEST_F(FrameData, VariableArrayOfAnotherObject) {
  auto* archs = new TN_UDBase;
  archs->ObjName = "Archives";
  root->AddOneChild(archs);
  K_ArchsRootObj = archs;
  TN_UDBase* arch = K_CreateArchiveNode("grid.sdt");
  ASSERT_NE(arch, nullptr);
  K_CurArchive = arch;
  K_ClearArchiveChangedFlag(arch);
  TK_UDRArray* obj = K_CreateUDByTypeCode(2, K_UDRArrayCI, false, TK_SPLDataType(K_isDouble, 0));
  obj->RefCounter = 1;
  uint8_t slot[4];
  K_PutUDRefAt(slot, obj);
  RecordingFrame frame;
  TK_FRAData data(&frame);
  data.PrepFrameByFields({}, {}, 0, 0, {}, nullptr, "", "", TK_SPLDataType(K_isDouble, K_ffVArray), slot);
  EXPECT_EQ(data.VarRef, 1);
  EXPECT_EQ(frame.RowCount, 2);
  *static_cast<double*>(frame.CellPtr(0, 1)) = 2.5;
  EXPECT_FALSE(data.StoreData());
  EXPECT_EQ(obj->R->At<double>(1), 2.5);
  EXPECT_EQ(*K_GetArchiveData(arch).Changed, 1);
  data.FreeContext();
  TN_UDBase::ReleaseRef(obj);
  K_ClearArchiveChangedFlag(arch);
  K_CurArchive = nullptr;
  K_ArchsRootObj = nullptr;  // freed with the root
}

// The column-elements view: no value, and a description that covers fewer
// elements than the list has.
TEST_F(FrameData, ColumnElementsMessages) {
  MessageKeeper keeper;
  p3test::HooksScope scoped(p3::SetMessageHooks, keeper.Hooks());
  RecordingFrame frame;
  TK_FRAData data(&frame);
  data.PrepFrameByRAAttrs({}, {}, {}, 0, "", nullptr);
  ASSERT_EQ(keeper.shown.size(), 1u);
  EXPECT_EQ(keeper.shown[0].first, "TK_FRAData");
  EXPECT_EQ(keeper.shown[0].second, p3::Ru("Не задан объект для просмотра и редактирования"));
  EXPECT_TRUE(frame.calls.empty());

  TK_RArray* list = K_RCreateByTypeName("TK_RAList", 2);
  ASSERT_NE(list, nullptr);
  K_SPLValueFromString(list->AttrsPtr(), "TGridRecForm", err, TK_SPLDataType(K_isString, 0));
  for (int32_t i = 0; i < 2; ++i) {
    auto* item = static_cast<uint8_t*>(list->ElemPtr(i));
    K_PutRArrayAt(item, K_RCreateByTypeCode(1, 0, TK_SPLDataType(K_isInteger, 0)));
    K_SPLValueFromString(item + 4, i == 0 ? "Int" : "Other", err, TK_SPLDataType(K_isString, 0));
  }
  uint8_t slot[4];
  K_PutRArrayAt(slot, list);
  data.PrepFrameByRAAttrs({}, {}, {}, 0, "", slot);
  ASSERT_EQ(keeper.shown.size(), 2u);
  EXPECT_EQ(keeper.shown[1].first, "TK_FRAData");
  EXPECT_EQ(keeper.shown[1].second, p3::Ru("Несоответствие реального состава объекта и его описателя ") +
                                        "TGridRecForm\r\n\t\t" + p3::Ru("Редактирование запрещено."));
  EXPECT_TRUE(frame.Modes.Has(K_ramReadOnly));
  data.FreeContext();
  TK_RArray::ARelease(list);
}

}  // namespace
