// The attribute-list frame over a list of named arrays: the read-only and
// fixed-count option sets with the commands shown and the pop-up groups,
// the shown row order with its store; and the attribute-type candidates of
// the program ini's [FERDBlock] files shown in the frame.
#include "codes/ui/attribute_list_frame.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>

#include <cstring>
#include <fstream>

#include "editors_fixture.h"
#include "forms/frame_data.h"
#include "forms/ui/grid_frame.h"
#include "tree/record_array.h"
#include "base/serial_io.h"
#include "tree/text_archive.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"
#include "spl/script_files.h"

using namespace p3test;

namespace {

struct AttrListFrames : EditorsTest {
  uint8_t slot[4] = {0, 0, 0, 0};
  void TearDown() override {
    TK_RArray::ARelease(K_GetRArrayAt(slot));
    EditorsTest::TearDown();
  }
  // A list of two items under a description: a Double array 1..n, then a
  // String array "c1".."cn".
  void MakeList(int32_t n, const char* descr = "TK_ERDBRowAttrsForm", const char* numbers = "Weight",
                const char* texts = "Comment") {
    std::string err;
    TK_RArray* list = K_RCreateByTypeName("TK_RAList", 2);
    ASSERT_NE(list, nullptr);
    K_SPLValueFromString(list->AttrsPtr(), descr, err, TK_SPLDataType(K_isString, 0));
    const char* names[] = {numbers, texts};
    for (int32_t k = 0; k < 2; ++k) {
      auto* item = static_cast<uint8_t*>(list->ElemPtr(k));
      const TK_SPLDataType t(k == 0 ? K_isDouble : K_isString, 0);
      TK_RArray* a = K_RCreateByTypeCode(n, 0, t);
      for (int32_t e = 0; e < n; ++e)
        K_SPLValueFromString(a->ElemPtr(e), (k ? "c" : "") + std::to_string(e + 1), err, t);
      K_PutRArrayAt(item, a);
      K_SPLValueFromString(item + 4, names[k], err, TK_SPLDataType(K_isString, 0));
    }
    K_PutRArrayAt(slot, list);
  }
  // "name:v,v" of every item of the stored list.
  std::string Dump() const {
    std::string s;
    const TK_RArray* l = K_GetRArrayAt(slot);
    for (int32_t i = 0; i < TK_RArray::ALength(l); ++i) {
      const auto* item = static_cast<const uint8_t*>(l->ElemPtr(i));
      const TK_RArray* a = K_GetRArrayAt(item);
      s += (i ? " " : "") + K_SPLValueToString(item + 4, TK_SPLDataType(K_isString, 0), 0, "") + ":";
      for (int32_t e = 0; e < TK_RArray::ALength(a); ++e)
        s += (e ? "," : "") + K_SPLValueToString(a->ElemPtr(e), a->ElemSType, 0, "");
    }
    return s;
  }
  static bool Visible(TK_FrameSRAList& f, const char* action) { return f.FrameRAEdit->Action(action)->isVisible(); }
};

TEST_F(AttrListFrames, ReadOnlyAndFixedCountOptionSets) {
  struct Case {
    const char* what;
    bool readOnly, fixed;
    TK_RAFrModeFlags add, remove;
    bool addRows, addCols, insRows, readOnlyMode, fixRows, fixCols;
  };
  // the description adds and inserts columns; rows only when a caller adds them
  const TK_RAFrModeFlags rows{K_ramAddRows, K_ramInsRows};
  const Case cases[] = {
      {"as described", false, false, {}, {}, false, true, false, false, false, false},
      {"caller adds rows", false, false, rows, {}, true, true, true, false, false, false},
      {"caller removes columns", false, false, {}, {K_ramAddCols}, false, false, false, false, false, false},
      {"read-only", true, false, rows, {}, false, false, false, true, true, true},
      {"read-only and fixed", true, true, rows, {}, false, false, false, true, true, true},
      // a fixed count replaces the caller's removals by the row options
      {"fixed count", false, true, rows, {K_ramAddCols}, false, true, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeList(3);
    TK_FrameSRAList f;
    f.ReadOnly = c.readOnly;
    f.FixedCount = c.fixed;
    TK_RAFrModeFlags add = c.add;
    add |= TK_RAFrModeFlags{K_ramKeepOwnerHeight, K_ramKeepOwnerWidth};
    f.SetList(slot, 3, add, c.remove);
    const TK_RAFrModeFlags& m = f.FrameRAEdit->Modes;
    EXPECT_TRUE(m.Has(K_ramKeepOwnerHeight));
    EXPECT_EQ(m.Has(K_ramAddRows), c.addRows);
    EXPECT_EQ(m.Has(K_ramAddRowsOnPaste), false);
    EXPECT_EQ(m.Has(K_ramInsRows), c.insRows);
    EXPECT_EQ(m.Has(K_ramAddCols), c.addCols);
    EXPECT_EQ(m.Has(K_ramReadOnly), c.readOnlyMode);
    EXPECT_EQ(m.Has(K_ramFixRowOrder), c.fixRows);
    EXPECT_EQ(m.Has(K_ramFixColOrder), c.fixCols);
    for (const char* a : {"AddRow", "InsRow", "DelRow"}) EXPECT_EQ(Visible(f, a), c.addRows) << a;
    for (const char* a : {"AddCol", "InsCol", "DelCol"}) EXPECT_EQ(Visible(f, a), c.addCols) << a;
    for (const char* a : {"ScrollToNextRow", "ScrollToLastRow", "SwitchSRecordMode"}) EXPECT_TRUE(Visible(f, a));
    std::vector<std::vector<std::string>> groups = {
        {"CopyToClipBoard", "PasteFromClipBoard", "SetPasteFromClipboardMode"},
        {"TranspGrid", "RebuildGrid", "ClearSelected", "SendFVals"},
        {"ScrollToFirstRow", "ScrollToPrevRow", "ScrollToNextRow", "ScrollToLastRow", "SwitchSRecordMode"},
        {}};
    if (c.addRows) groups.insert(groups.begin(), {"AddRow", "InsRow", "DelRow"});
    EXPECT_EQ(f.FrameRAEdit->ActionGroups, groups);
    // one column per attribute, one row per element
    EXPECT_EQ(f.FrameRAEdit->GetDataColInd(-1), 2);
    EXPECT_EQ(f.FrameRAEdit->GetDataRowInd(-1), 3);
    TK_RArray::ARelease(K_GetRArrayAt(slot));
    K_PutRArrayAt(slot, nullptr);
  }
}

// The shown order on a description whose rows grow (the forms tests'
// TGListForm): a row dragged in the header, a row added, the store.
TEST_F(AttrListFrames, RowsOrderIsTheShownOrderAndTheStoreFollowsIt) {
  TK_UDUnit* u = nullptr;
  ASSERT_EQ(K_CompileSPLUnitFile(std::string(P3_FIXTURES) + "/forms/column_list.spl", u, false, false),
            K_splfCompiled);
  MakeList(3, "TGListForm", "Heights", "Names");
  TK_FrameSRAList f;
  int changes = 0;
  f.SetOnDataChange([&] { ++changes; });
  f.SetList(slot, 3, {K_ramFieldsInCols});  // the fixture's description keeps fields in rows
  f.resize(400, 300);
  f.show();
  EXPECT_EQ(f.GetRowsOrder(false), (std::vector<int32_t>{0, 1, 2}));
  QHeaderView* rowsHeader = f.FrameRAEdit->SGrid->verticalHeader();
  rowsHeader->moveSection(2, 0);  // the last row dragged to the top
  EXPECT_EQ(f.GetRowsOrder(false), (std::vector<int32_t>{2, 0, 1}));
  EXPECT_EQ(f.GetRowsOrder(true), (std::vector<int32_t>{0, 1, 2}));
  f.FrameRAEdit->Action("AddRow")->trigger();
  EXPECT_EQ(f.GetRowsOrder(false), (std::vector<int32_t>{2, 0, 1, 3}));
  EXPECT_GE(changes, 1);
  f.StoreData();
  EXPECT_EQ(Dump(), "Heights:3,1,2,0 Names:c3,c1,c2,");
  // a fixed count keeps the order: a dragged row goes back
  TK_FrameSRAList g;
  g.FixedCount = true;
  g.SetList(slot, 4, {K_ramFieldsInCols});
  g.resize(400, 300);
  g.show();
  g.FrameRAEdit->SGrid->verticalHeader()->moveSection(3, 0);
  EXPECT_EQ(g.GetRowsOrder(false), (std::vector<int32_t>{0, 1, 2, 3}));
}

// Arrays shorter than the axis: the missing cells are empty and the store
// brings every array to the axis count, the values kept and the new ones
// initialised; nothing is read outside an array.
TEST_F(AttrListFrames, ShortArraysAreShownAndStoredAtTheAxisCount) {
  MakeList(2);
  TK_FrameSRAList f;
  f.FixedCount = true;
  f.SetList(slot, 4);
  ASSERT_EQ(f.FrameRAEdit->GetDataRowInd(-1), 4);
  EXPECT_NE(f.FrameRAEdit->CellPtr(0, 1), nullptr);
  EXPECT_EQ(f.FrameRAEdit->CellPtr(0, 2), nullptr);
  EXPECT_EQ(f.FrameRAEdit->CellPtr(1, 3), nullptr);
  f.StoreData();
  EXPECT_EQ(Dump(), "Weight:1,2,0,0 Comment:c1,c2,,");
}

// Every [FERDBlock] file of the program ini offers "TK_RAList" candidates
// whose frame descriptions build lists the frame shows.
TEST_F(AttrListFrames, IniCandidateFilesOfferListsTheFrameShows) {
  K_InitSerialBufs();
  K_UDTextInit();
  const std::string data = P3_DATA;
  const std::string exe = data.substr(0, data.size() - 4);
  std::ifstream in(data + "/p3r.ini");
  std::string line;
  bool inSection = false;
  std::vector<std::string> keys;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      inSection = line == "[FERDBlock]";
      continue;
    }
    const size_t eq = line.find('=');
    if (!inSection || line.empty() || line[0] == ';' || eq == std::string::npos) continue;
    keys.push_back(line.substr(0, eq));
    std::string file = line.substr(eq + 1);
    ASSERT_EQ(file.rfind("(##Exe#)", 0), 0u) << line;
    file = exe + file.substr(8);
    SCOPED_TRACE(keys.back());
    TK_TreeViewSelect sel;
    sel.SetSelType(1, TK_SPLDataType(K_isString, 0));
    sel.LoadFromFile(file);
    ASSERT_GE(sel.CountItems(), 1);
    int withItems = 0;
    for (int32_t i = 0; i < sel.Root->DirLength(); ++i) {
      sel.Selected = sel.Root->DirChild(i);
      const auto* s = static_cast<const uint8_t*>(sel.GetSelectedData());
      ASSERT_NE(s, nullptr);
      ASSERT_GE(sel.RecordCount, 2);
      auto str = [&](int32_t k) { return K_SPLValueToString(s + 4 * k, TK_SPLDataType(K_isString, 0), 0, ""); };
      EXPECT_EQ(str(0), "TK_RAList");
      // the list as the attribute-type choice makes it
      TK_RArray* list = K_RCreateByTypeName("TK_RAList", 0);
      std::string err;
      K_SPLValueFromString(list->AttrsPtr(), str(1), err, TK_SPLDataType(K_isString, 0));
      TK_RArray::ARelease(K_GetRArrayAt(slot));
      K_PutRArrayAt(slot, list);
      int32_t added = 0;
      if (sel.RecordCount > 2 && !str(2).empty()) {
        EXPECT_TRUE(K_PrepRAListByColumns(0, list, 4, added)) << str(1);
        ++withItems;
      }
      TK_FrameSRAList f;
      f.SetList(slot, 4);
      EXPECT_NE(f.FRAData->DescrObj, nullptr) << str(1);  // the description exists
      EXPECT_EQ(f.FrameRAEdit->GetDataColInd(-1), added);
      EXPECT_EQ(f.FrameRAEdit->GetDataRowInd(-1), 4);
      EXPECT_TRUE(f.FrameRAEdit->Modes.Has(K_ramFieldsInCols));
      EXPECT_EQ(f.FRAData->AddList.empty(), added > 0) << str(1);  // every column there, or all to add
    }
    EXPECT_GE(withItems, 1);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"ComAttrsFName", "RowAttrsFName", "ColAttrsFName"}));
  delete K_UDSerialBuf;
  K_UDSerialBuf = nullptr;
  delete K_UDSerialTextBuf;
  K_UDSerialTextBuf = nullptr;
}

}  // namespace
