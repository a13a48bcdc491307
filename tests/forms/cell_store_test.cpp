// The grid frame's store operations over frames the data adapter prepared:
// records and columns in the record map's order with read-only, separator
// and no-data columns skipped, nothing under a read-only frame, pointer
// lists, and matrices sized and filled by map with deep copies.
#include "forms/frame_data.h"
#include "grid_fixture.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"

using namespace gridtest;

namespace {

struct CellStore : GridTypesTest {
  TK_SPLDataType rec;
  std::string err;
  void SetUp() override {
    GridTypesTest::SetUp();
    rec = TypeOf("TGridRec");
  }
  TK_UDFieldsDescr* RecDescr() { return K_GetTypeDescr(rec.TypeCode); }
  int32_t Off(const char* field) { return RecDescr()->FDFieldsArray[size_t(RecDescr()->IndexOfField(field))].FieldPos; }
  // "Int/Str/len(Vals)" of every record of a.
  std::string Dump(const TK_RArray* a) {
    std::string s;
    for (int32_t i = 0; i < TK_RArray::ALength(a); ++i) {
      const auto* p = static_cast<const uint8_t*>(a->ElemPtr(i));
      int32_t v;
      std::memcpy(&v, p + Off("Int"), 4);
      s += std::to_string(v) + "/" + K_SPLValueToString(p + Off("Str"), TK_SPLDataType(K_isString, 0)) + "/" +
           std::to_string(TK_RArray::ALength(K_GetRArrayAt(p + Off("Vals")))) + " ";
    }
    return s;
  }
  // Three records: Int 1..3, Str "s1".."s3", Vals of i + 1 doubles.
  TK_RArray* Records() {
    TK_RArray* a = NewGridRecords(3, 1, [](int32_t i) { return "s" + std::to_string(i + 1); });
    for (int32_t i = 0; i < 3; ++i)
      K_PutRArrayAt(static_cast<uint8_t*>(a->ElemPtr(i)) + Off("Vals"),
                    K_RCreateByTypeCode(i + 1, 0, TK_SPLDataType(K_isDouble, 0)));
    return a;
  }
  // The three records in slot, shown with fields as columns.
  void PrepareRecords(TK_FRAData& data, uint8_t* slot) {
    K_PutRArrayAt(slot, Records());
    data.PrepFrameByFields({}, {K_ramFieldsInCols}, 0, 0, {}, nullptr, "", "", TK_SPLDataType(rec.TypeCode, K_ffArray),
                           slot);
  }
};

// Records written through the columns: the map's order (record 2 deleted,
// record 3 moved to the top), only the chosen columns, each skip rule, and a
// read-only frame that writes nothing. Arrays arrive as copies of their own.
TEST_F(CellStore, RowsAndColumnsByTheMap) {
  enum Op { AllRows, OneRow, Cols };
  struct Case {
    const char* what;
    Op op;
    const char* flagged;  // column given the flag below ("" none)
    int32_t flag;
    bool readOnlyFrame;
    const char* stored;
  };
  const Case cases[] = {
      {"every row", AllRows, "", 0, false, "3/s3/3 1/s1/1 "},
      {"read-only column kept", AllRows, "Str", K_racReadOnly, false, "3//3 1//1 "},
      {"separator kept", AllRows, "Int", K_racSeparator, false, "0/s3/3 0/s1/1 "},
      {"no-data column kept", AllRows, "Vals", K_racNoData, false, "3/s3/0 1/s1/0 "},
      {"read-only frame", AllRows, "", 0, true, "0//0 0//0 "},
      {"one row into the second record", OneRow, "", 0, false, "0//0 3/s3/3 "},
      {"columns Int and Vals", Cols, "", 0, false, "3//3 1//1 "},
      {"columns, Vals read-only", Cols, "Vals", K_racReadOnly, false, "3//0 1//0 "},
      {"columns under a read-only frame", Cols, "", 0, true, "0//0 0//0 "},
  };
  for (const Case& c : cases) {
    uint8_t slot[4];
    TK_FrameRAEditCore frame;
    {
      TK_FRAData data(&frame);
      PrepareRecords(data, slot);
      frame.RowInds = {-1, 2, 0};
      if (*c.flagged) (*frame.Columns)[size_t(frame.IndexOfColumn(c.flagged))].Flags.Include(c.flag);
      if (c.readOnlyFrame) frame.Modes.Include(K_ramReadOnly);
      TK_RArray* out = K_RCreateByTypeCode(2, 0, rec);
      const int32_t mode = K_mdfFreeDest | K_mdfDeepCopy;
      switch (c.op) {
        case AllRows:
          EXPECT_EQ(frame.StoreAllRowsData(out->ElemPtr(0), out->ElemSize, mode), c.readOnlyFrame ? 0 : 2) << c.what;
          break;
        case OneRow: frame.StoreRowData(2, out->ElemPtr(1), mode); break;
        case Cols:
          frame.StoreColsData({frame.IndexOfColumn("Int"), frame.IndexOfColumn("Vals")}, out->ElemPtr(0),
                              out->ElemSize, mode);
          break;
      }
      EXPECT_EQ(Dump(out), c.stored) << c.what;
      // stored arrays are copies: the working data keeps its own
      const void* outVals = static_cast<uint8_t*>(out->ElemPtr(0)) + Off("Vals");
      if (K_GetRArrayAt(outVals)) {
        EXPECT_NE(K_GetRArrayAt(outVals), K_GetRArrayAt(frame.CellPtr(frame.IndexOfColumn("Vals"), 2))) << c.what;
      }
      TK_RArray::ARelease(out);
    }
    TK_RArray* a = K_GetRArrayAt(slot);
    TK_RArray::ARelease(a);
  }
}

// A column's pointers follow the record map; skipped columns and read-only
// frames give none.
TEST_F(CellStore, ColumnPointers) {
  uint8_t slot[4];
  TK_FrameRAEditCore frame;
  {
    TK_FRAData data(&frame);
    PrepareRecords(data, slot);
    frame.RowInds = {-1, 2, 0, 1};
    const int32_t str = frame.IndexOfColumn("Str");
    EXPECT_EQ(frame.GetColDataPointers(str),
              (std::vector<void*>{frame.CellPtr(str, 2), frame.CellPtr(str, 0), frame.CellPtr(str, 1)}));
    EXPECT_EQ(K_SPLValueToString(frame.GetColDataPointers(str)[0], TK_SPLDataType(K_isString, 0)), "s3");
    for (int32_t flag : {K_racReadOnly, K_racSeparator, K_racNoData}) {
      TK_RAFColumn& col = (*frame.Columns)[size_t(str)];
      col.Flags.Include(flag);
      EXPECT_TRUE(frame.GetColDataPointers(str).empty()) << flag;
      col.Flags.Exclude(flag);
    }
    frame.Modes.Include(K_ramReadOnly);
    EXPECT_TRUE(frame.GetColDataPointers(str).empty());
  }
  TK_RArray* a = K_GetRArrayAt(slot);
  TK_RArray::ARelease(a);
}

// A string matrix stored by the maps into an array that held other values:
// sized fields x records, element r * fields + c, strings copied (a later
// edit of a cell leaves the store alone), old values released.
TEST_F(CellStore, MatrixByTheMaps) {
  struct Case {
    const char* what;
    std::vector<int32_t> colMap, rowMap;
    int32_t readOnlyCol;  // -1 none
    int32_t cols, rows;
    const char* stored;
  };
  const Case cases[] = {
      {"as shown", {0, 1, 2}, {0, 1}, -1, 3, 2, "a0 a1 a2 a3 a4 a5 "},
      {"field 1 deleted, fields and records turned", {2, 0}, {1, 0}, -1, 2, 2, "a5 a3 a2 a0 "},
      {"field 0 read-only: its element keeps the old value", {0, 1, 2}, {1}, 0, 3, 1, "old a4 a5 "},
  };
  const TK_SPLDataType str(K_isString, 0);
  for (const Case& c : cases) {
    uint8_t slot[4];
    TK_RArray* m = K_RCreateByTypeCode(0, 0, str);
    m->ASetColsRows(3, 2);
    for (int32_t i = 0; i < 6; ++i) K_SPLValueFromString(m->ElemPtr(i), "a" + std::to_string(i), err, str);
    K_PutRArrayAt(slot, m);
    TK_FrameRAEditCore frame;
    {
      TK_FRAData data(&frame);
      data.PrepMatrixFrameBySimpleType({}, {K_ramFieldsInCols}, nullptr, "", TK_SPLDataType(K_isString, K_ffArray),
                                       slot);
      frame.ColInds = {-1};
      frame.ColInds.insert(frame.ColInds.end(), c.colMap.begin(), c.colMap.end());
      frame.RowInds = {-1};
      frame.RowInds.insert(frame.RowInds.end(), c.rowMap.begin(), c.rowMap.end());
      if (c.readOnlyCol >= 0) (*frame.Columns)[size_t(c.readOnlyCol)].Flags.Include(K_racReadOnly);
      TK_RArray* out = K_RCreateByTypeCode(1, 0, str);
      K_SPLValueFromString(out->ElemPtr(0), "old", err, str);
      frame.StoreMatrix(out);
      EXPECT_EQ(out->AColCount(), c.cols) << c.what;
      EXPECT_EQ(out->ARowCount(), c.rows) << c.what;
      std::string text;
      for (int32_t i = 0; i < out->ElemCount; ++i) text += K_SPLValueToString(out->ElemPtr(i), str) + " ";
      EXPECT_EQ(text, c.stored) << c.what;
      // the store holds copies: editing a cell afterwards leaves it alone
      K_SPLValueFromString(frame.CellPtr(2, c.rowMap[0]), "edited", err, str);
      std::string after;
      for (int32_t i = 0; i < out->ElemCount; ++i) after += K_SPLValueToString(out->ElemPtr(i), str) + " ";
      EXPECT_EQ(after, text) << c.what;
      frame.Modes.Include(K_ramReadOnly);
      frame.StoreMatrix(out);  // nothing under a read-only frame
      EXPECT_EQ(out->ElemCount, c.cols * c.rows) << c.what;
      TK_RArray::ARelease(out);
    }
    m = K_GetRArrayAt(slot);
    TK_RArray::ARelease(m);
  }
}

}  // namespace
