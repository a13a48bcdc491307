// The code-item cell editors in a grid of records (dimension reference,
// element index): each row's names come from its own dimension, rebinding
// keeps or empties the combo list, a chosen item stores an element index
// (through the column's index list when it has one), the keys of the
// inline combo box; and K_ACSInit's order of registration.
#include "codes/ui/item_editor.h"

#include <QComboBox>

#include "codes/registration.h"
#include "forms/ui/archive_actions_frame.h"
#include "editors_fixture.h"
#include "forms/frame_data.h"
#include "forms/ui/grid_frame.h"
#include "spl/compiler.h"

using namespace p3test;

namespace {

struct ItemEditor : EditorsTest {
  TK_UDCDIM* E = nullptr;
  p3::HRef var = 0;
  void SetUp() override {
    EditorsTest::SetUp();
    TK_UDUnit* u = nullptr;
    ASSERT_TRUE(K_CompileSPLUnitText(
        "unit CDItemFix; uses K_Routines, K_FrameTypes;\n"
        "type TCDItemRec = record CDim: TN_UDBase; Ind: Integer; end;\n"
        "type TCDItemRecForm = class Common: TK_RAFrDescr; Columns: arrayof TK_RAFColDescr;\n"
        "  constructor Create(); end;\n"
        "constructor TCDItemRecForm!Create();\n"
        "begin\n"
        "  SetLength(adr(self!Columns), 2);\n"
        "  self!Columns[0]!FieldPath := 'CDim';\n"
        "  self!Columns[0]!Name := 'CDim';\n"
        "  self!Columns[1]!FieldPath := 'Ind';\n"
        "  self!Columns[1]!Name := 'Ind';\n"
        "  SetLength(adr(self!Columns[1]!Slots), 1);\n"
        "  self!Columns[1]!Slots[0]!ViewerName := 'RAFCDItemEditor';\n"
        "  self!Columns[1]!Slots[0]!ViewerParams := 'CDim';\n"
        "  self!Columns[1]!Slots[0]!EditorName := 'RAFCDItemEditor';\n"
        "  self!Columns[1]!Slots[0]!EditorParams := 'CDim';\n"
        "end;",
        u, true));
    E = TK_UDCDIM::CreateAndInit("E", K_CDimsRoot);
    SetCDimTexts(E, {"E1", "E2"}, {"One", "Two"});
    TK_RArray* a = K_RCreateByTypeName("TCDItemRec", 3, 0);
    a->SetCountUDRefs();
    const TK_UDCDIM* dims[] = {D, E, D};
    const int32_t inds[] = {0, 1, 2};
    for (int32_t r = 0; r < 3; ++r) {
      auto* rec = static_cast<uint8_t*>(a->ElemPtr(r));
      K_SetUDRefField(rec, const_cast<TK_UDCDIM*>(dims[r]), true);
      std::memcpy(rec + 4, &inds[r], 4);
    }
    K_PutRArrayAt(&var, a);
  }
  void TearDown() override {
    TK_RArray::ARelease(K_GetRArrayAt(&var));
    var = 0;
    EditorsTest::TearDown();
  }
  // The grid of the three records in frame; the code-item editor of its
  // index column.
  TK_RAFCDItemEditor* Prep(TK_FrameRAEdit& frame, TK_FRAData& data) {
    frame.resize(500, 300);
    frame.show();
    data.InPlace = 1;
    TK_RAFrModeFlags add;
    add.Include(K_ramFieldsInCols);
    data.PrepFrameByFDTypeName({}, add, 0x7000, 0, 0, "TCDItemRecForm", "Items",
                               K_GetCachedSPLType("arrayof TCDItemRec"), &var);
    if (data.Columns.size() != 2u) return nullptr;
    data.Columns[1].Flags.Include(K_racUseVEList);
    return dynamic_cast<TK_RAFCDItemEditor*>(data.Columns[1].VEList[0].Editor);
  }
  int32_t IndOf(int32_t r) const {
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(K_GetRArrayAt(&var)->ElemPtr(r)) + 4, 4);
    return v;
  }
};

TEST_F(ItemEditor, RowsShowTheirOwnDimensionsNamesAndChoicesStoreIndices) {
  TK_FrameRAEdit frame;
  TK_FRAData data(&frame);
  TK_RAFCDItemEditor* ed = Prep(frame, data);
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(frame.CellText(1, 0), "North");
  EXPECT_EQ(frame.CellText(1, 1), "Two");  // E's element 1
  EXPECT_EQ(frame.CellText(1, 2), "South");

  struct Case {
    int32_t row;           // grid row
    int32_t items;         // combo items shown for the row's dimension
    int32_t choose;        // combo item chosen
    int32_t stored;        // the element index stored
    const char* shown;
  } cases[] = {{2, 2, 0, 0, "One"}, {3, 3, 1, 1, "Middle"}, {1, 3, 2, 2, "South"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    frame.SetCurCell(2, c.row);
    frame.CallCellEditor();
    QComboBox* cmb = ed->ComboBox();
    ASSERT_NE(cmb, nullptr);
    ASSERT_FALSE(cmb->isHidden());
    EXPECT_EQ(cmb->count(), c.items);
    cmb->setCurrentIndex(c.choose);
    emit cmb->activated(c.choose);
    EXPECT_TRUE(cmb->isHidden());
    EXPECT_EQ(IndOf(c.row - 1), c.stored);
    EXPECT_EQ(frame.CellText(1, c.row - 1), c.shown);
  }

  // rebinding: the same dimension keeps the filled list, another empties it
  ed->SetCDim(D);
  ed->FillItems();
  ASSERT_EQ(ed->ComboBox()->count(), 3);
  ed->SetCDim(D);
  EXPECT_EQ(ed->ComboBox()->count(), 3);
  ed->SetCDim(E);
  EXPECT_EQ(ed->ComboBox()->count(), 0);
  ed->SetCDim(nullptr);  // nothing changes
  EXPECT_EQ(ed->BoundCDim(), E);

  // an index list [2, 0]: items are South, North; the value stays an element
  // index and the selected item is its place in the list
  data.Columns[1].VEList[0].EnumInds = {2, 0};
  ed->SetCDim(E);  // leave D bound afresh below
  frame.SetCurCell(2, 1);
  frame.CallCellEditor();
  QComboBox* cmb = ed->ComboBox();
  ASSERT_EQ(cmb->count(), 2);
  EXPECT_EQ(p3::FromQString(cmb->itemText(0)), "South");
  EXPECT_EQ(p3::FromQString(cmb->itemText(1)), "North");
  EXPECT_EQ(cmb->currentIndex(), 0);  // row 1 holds element 2
  cmb->setCurrentIndex(1);
  emit cmb->activated(1);
  EXPECT_EQ(IndOf(0), 0);
  EXPECT_EQ(frame.CellText(1, 0), "North");
  data.FreeContext();
}

// The editor is the forms layer's inline combo box: Enter applies the
// chosen item and ends the edit, Esc ends it without applying, and the
// data-change event comes only with a changed value.
TEST_F(ItemEditor, EnterAppliesAndEscLeavesTheValue) {
  TK_FrameRAEdit frame;
  TK_FRAData data(&frame);
  TK_RAFCDItemEditor* ed = Prep(frame, data);
  ASSERT_NE(ed, nullptr);
  int changes = 0;
  data.SetOnDataChange([&] { ++changes; });
  struct Case {
    Qt::Key key;
    int32_t choose;
    int32_t stored;  // element index of record 0 afterwards
    int changes;
  } cases[] = {{Qt::Key_Escape, 2, 0, 0}, {Qt::Key_Return, 0, 0, 0}, {Qt::Key_Return, 2, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    changes = 0;
    frame.SetCurCell(2, 1);
    frame.CallCellEditor();
    QComboBox* cmb = ed->ComboBox();
    ASSERT_NE(cmb, nullptr);
    ASSERT_TRUE(cmb->isVisible());
    EXPECT_EQ(cmb->currentIndex(), IndOf(0));
    cmb->hidePopup();
    cmb->setCurrentIndex(c.choose);
    QTest::keyClick(cmb, c.key);
    EXPECT_TRUE(cmb->isHidden());
    EXPECT_EQ(IndOf(0), c.stored);
    EXPECT_EQ(changes, c.changes);
  }
  EXPECT_EQ(frame.CellText(1, 0), "South");
  data.FreeContext();
}

TEST_F(ItemEditor, RegistrationFollowsTheStartUpOrder) {
  K_ClearRAEditFuncs();
  K_ClearRAFVERegistries();
  K_ACSInit();
  const int32_t cdim = K_FindRAEditFunc("TK_UDCDim");
  const int32_t cor = K_FindRAEditFunc("TK_UDCDCor");
  const int32_t csdims = K_FindRAEditFunc("arrayof TK_CSDim");
  const int32_t csdim = K_FindRAEditFunc("TK_UDCSDim");
  ASSERT_GE(cdim, 0);
  EXPECT_TRUE(K_IsRAFEditorRegistered("RAFCDItemEditor"));
  EXPECT_TRUE(K_IsRAFEditorRegistered("RAFCDItemEditor0"));
  // step 2 ("TK_UDCDim", "TK_UDCDCor") before step 5 ("arrayof TK_CSDim"
  // before "TK_UDCSDim")
  EXPECT_LT(cdim, cor);
  EXPECT_LT(cor, csdims);
  EXPECT_LT(csdims, csdim);
  // the openers of the archive action frame came with them
  for (const char* a : {"EditUDCDim", "EditUDCDCor", "EditUDCSDim"}) EXPECT_NE(K_GetArchActsOpener(a), nullptr) << a;
  // the lookup ignores case: the class's own name finds the editor
  EXPECT_EQ(K_FindRAEditFunc("TK_UDCDIM"), cdim);
  // the code-space classes were registered between the steps
  EXPECT_NE(K_UDClassRefs[K_UDCDimCI], nullptr);
}

}  // namespace
