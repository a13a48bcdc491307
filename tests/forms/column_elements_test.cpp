// The data adapter's column-elements view over a list of named arrays and
// its description (tests/fixtures/forms/column_list.spl): columns matched by
// name, cells pointing at array elements, the choice of a column to add,
// adding columns and records, deleted columns giving their descriptions
// back, and the store in the frame's column and row order.
#include <optional>

#include "forms/frame_data.h"
#include "grid_fixture.h"
#include "hooks_scope.h"
#include "platform/hooks.h"
#include "platform/messages.h"
#include "tree/hooks.h"
#include "tree/typed_values.h"

using namespace gridtest;

namespace {

struct ListMessages {
  int count = 0;
  p3::TMessageHooks Hooks() {
    p3::TMessageHooks hooks;
    hooks.CaptionMessageDlg = [this](std::string_view, std::string_view, p3::TMsgDlgType, p3::TMsgDlgButtons, int,
                                     int) {
      ++count;
      return p3::mrOk;
    };
    return hooks;
  }
};

struct ColumnElements : GridTypesTest {
  TK_RArray* list = nullptr;
  uint8_t slot[4] = {0, 0, 0, 0};
  std::string err;
  // The selection dialog Choose installs, taken back at the test's end.
  std::optional<p3test::HooksScope<TK_SelectUDNodeHooks>> dialog;
  void SetUp() override {
    GridTypesTest::SetUp();
    dialog.emplace(K_SetSelectUDNodeHooks, K_SelectUDNodeHooks());
    TK_UDUnit* u = nullptr;
    ASSERT_EQ(K_CompileSPLUnitFile(std::string(P3_FIXTURES) + "/forms/column_list.spl", u, false, false),
              K_splfCompiled);
  }
  void TearDown() override {
    dialog.reset();
    TK_RArray::ARelease(K_GetRArrayAt(slot));  // a store may have put a new list there
    list = nullptr;
    GridTypesTest::TearDown();
  }
  // A list described by formType with items (name, element type, count);
  // element i of an item holds i + 1 (numbers) or "v<i+1>" (strings).
  struct Item {
    const char* name;
    int32_t type;
    int32_t count;
  };
  void MakeList(const char* formType, std::initializer_list<Item> items) {
    list = K_RCreateByTypeName("TK_RAList", int32_t(items.size()));
    ASSERT_NE(list, nullptr);
    K_SPLValueFromString(list->AttrsPtr(), formType, err, TK_SPLDataType(K_isString, 0));
    int32_t i = 0;
    for (const Item& it : items) {
      auto* item = static_cast<uint8_t*>(list->ElemPtr(i++));
      TK_RArray* a = K_RCreateByTypeCode(it.count, 0, TK_SPLDataType(it.type, 0));
      for (int32_t e = 0; e < it.count; ++e)
        K_SPLValueFromString(a->ElemPtr(e), (it.type == K_isString ? "v" : "") + std::to_string(e + 1), err,
                             TK_SPLDataType(it.type, 0));
      K_PutRArrayAt(item, a);
      K_SPLValueFromString(item + 4, it.name, err, TK_SPLDataType(K_isString, 0));
    }
    K_PutRArrayAt(slot, list);
  }
  // "name:v,v,v" for every item of the stored list.
  std::string Dump() {
    std::string s;
    const TK_RArray* l = K_GetRArrayAt(slot);
    for (int32_t i = 0; i < TK_RArray::ALength(l); ++i) {
      const auto* item = static_cast<const uint8_t*>(l->ElemPtr(i));
      const TK_RArray* a = K_GetRArrayAt(item);
      s += K_SPLValueToString(item + 4, TK_SPLDataType(K_isString, 0), 0, "") + ":";
      for (int32_t e = 0; e < TK_RArray::ALength(a); ++e)
        s += (e ? "," : "") + K_SPLValueToString(a->ElemPtr(e), a->ElemSType, 0, "");
      s += i + 1 < TK_RArray::ALength(l) ? " " : "";
    }
    return s;
  }
  // The selection dialog answers with the candidate named choice (none: cancel).
  static void Choose(const char* choice) {
    TK_SelectUDNodeHooks h;
    h.SelectUDNode = [c = std::string(choice ? choice : "")](TN_UDBase* root, const std::string&, uint32_t, int32_t,
                                                             TK_UDFilter*, TN_UDBase*& chosen, std::string&) {
      chosen = c.empty() ? nullptr : root->DirChildByObjName(c, 0);
      return chosen != nullptr;
    };
    K_SetSelectUDNodeHooks(h);
  }
};

TEST_F(ColumnElements, ColumnsMatchedByNameAndCellsOnElements) {
  MakeList("TGListForm", {{"Names", K_isString, 3}, {"Heights", K_isDouble, 3}});
  TK_FrameRAEditCore frame;
  TK_FRAData data(&frame);
  data.PrepFrameByRAAttrs({}, {K_ramFieldsInCols}, {}, 0, "List", slot);
  ASSERT_EQ(frame.ColCount, 2);
  EXPECT_EQ(data.ColElemsGrow, 1);  // every description shows elements, "Common" adds records
  EXPECT_EQ(frame.RowCount, 3);     // the first array's length
  EXPECT_TRUE(frame.Modes.Has(K_ramRowNumbers));
  EXPECT_EQ(data.Columns[0].Name, "Names");
  EXPECT_EQ(data.Columns[0].FieldType, TK_SPLDataType(K_isString, 0));
  EXPECT_EQ(data.Columns[1].Caption, "Heights");
  EXPECT_EQ(data.Columns[1].FieldType, TK_SPLDataType(K_isDouble, 0));
  // the descriptions left: Counts (index 3); the separator is never offered
  EXPECT_EQ(data.AddList, std::vector<int32_t>{3});
  EXPECT_TRUE(frame.AddColEnabled);
  EXPECT_TRUE(frame.InsColEnabled);
  // cells point at the working copy's elements, not at the value
  for (int32_t r = 0; r < 3; ++r) {
    const void* cell = frame.CellPtr(1, r);
    ASSERT_NE(cell, nullptr);
    EXPECT_DOUBLE_EQ(*static_cast<const double*>(cell), r + 1.0);
    EXPECT_NE(cell, K_GetRArrayAt(list->ElemPtr(1))->ElemPtr(r));
  }
  EXPECT_EQ(K_SPLValueToString(frame.CellPtr(0, 2), TK_SPLDataType(K_isString, 0), 0, ""), "v3");
  ASSERT_TRUE(frame.OnAddCols && frame.OnBeforeAddCols && frame.OnDelCols && frame.OnAddRows);
}

TEST_F(ColumnElements, ChooseAddDeleteGrowAndStore) {
  MakeList("TGListForm", {{"Heights", K_isDouble, 3}, {"Names", K_isString, 3}});
  TK_FrameRAEditCore frame;
  TK_FRAData data(&frame);
  data.PrepFrameByRAAttrs({}, {K_ramFieldsInCols}, {}, 0, "", slot);
  // cancelled: nothing to add
  Choose(nullptr);
  int32_t n = 1;
  frame.OnBeforeAddCols(n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(data.AddList, std::vector<int32_t>{3});
  // chosen: it leaves the free list
  Choose("Integer");  // no caption: the type name
  n = 1;
  frame.OnBeforeAddCols(n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(data.AddIndex, 3);
  EXPECT_TRUE(data.AddList.empty());
  EXPECT_FALSE(frame.AddColEnabled);
  frame.OnAddCols(n);
  ASSERT_EQ(frame.ColCount, 3);
  EXPECT_EQ(data.Columns[2].Hint, "counts of things");
  EXPECT_EQ(data.Columns[2].FieldType, TK_SPLDataType(K_isInteger, 0));
  ASSERT_NE(frame.CellPtr(2, 2), nullptr);  // as many records as the others
  EXPECT_EQ(frame.CellPtr(2, 3), nullptr);
  // two more records in every array
  frame.OnAddRows(2);
  EXPECT_EQ(frame.RowCount, 5);
  EXPECT_NE(frame.CellPtr(0, 4), nullptr);
  EXPECT_NE(frame.CellPtr(2, 4), nullptr);
  *static_cast<int32_t*>(frame.CellPtr(2, 4)) = 42;
  // a deleted column gives its description back
  frame.OnDelCols(0, 1);
  EXPECT_EQ(data.AddList, std::vector<int32_t>{0});
  EXPECT_TRUE(frame.AddColEnabled);
  // the frame drops Heights, shows Counts before Names and drops records 1 and 3
  frame.ColInds = {-1, 2, 1};
  frame.RowInds = {-1, 0, 2, 4};
  EXPECT_TRUE(data.StoreData());
  EXPECT_EQ(Dump(), "Counts:0,0,42 Names:v1,v3,");
}

TEST_F(ColumnElements, WholeArrayColumnAndMismatch) {
  // a description without ElemsMode: the array is one value in one cell
  MakeList("TGWholeForm", {{"Values", K_isDouble, 4}});
  {
    TK_FrameRAEditCore frame;
    TK_FRAData data(&frame);
    data.PrepFrameByRAAttrs({}, {K_ramFieldsInCols}, {}, 2, "", slot);
    ASSERT_EQ(frame.ColCount, 1);
    EXPECT_EQ(data.ColElemsGrow, 0);
    EXPECT_EQ(frame.RowCount, 2);  // the row count argument
    EXPECT_EQ(data.Columns[0].FieldType, TK_SPLDataType(K_isDouble, K_ffArray));
    EXPECT_EQ(frame.CellPtr(0, 0), data.WorkData->ElemPtr(0));
    EXPECT_EQ(frame.CellPtr(0, 1), nullptr);
    EXPECT_FALSE(frame.OnAddRows);
    EXPECT_FALSE(frame.OnAddCols);  // "Common" adds no columns
  }
  // an item no description names: read-only after a message
  TK_RArray::ARelease(list);
  K_PutRArrayAt(slot, nullptr);
  MakeList("TGListForm", {{"Heights", K_isDouble, 1}, {"Widths", K_isDouble, 1}});
  ListMessages messages;
  p3test::HooksScope scoped(p3::SetMessageHooks, messages.Hooks());
  TK_FrameRAEditCore frame;
  TK_FRAData data(&frame);
  data.PrepFrameByRAAttrs({}, {K_ramFieldsInCols}, {}, 0, "", slot);
  EXPECT_EQ(messages.count, 1);
  EXPECT_EQ(frame.ColCount, 1);
  EXPECT_TRUE(frame.Modes.Has(K_ramReadOnly));
  EXPECT_EQ(data.WorkData, nullptr);
  EXPECT_FALSE(frame.OnDelCols);
}

}  // namespace
