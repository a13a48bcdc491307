// The two-dimensional editor: a table's cell matrix as a grid of its
// columns and rows, Apply and OK toward the frame it came from, and the
// table cell's text in a grid column.
#include <gtest/gtest.h>

#include "editor_forms_fixture.h"
#include "editors/ui/matrix_editor.h"
#include "tree/typed_values.h"

using namespace edtest;

namespace {

struct MatrixEditorTest : EditorFormsTest {
  // Field "Cells" of record 0: 3 columns x 2 rows of cells "c<i>".
  void MakeCells() {
    NewVals(1);
    TK_RArray* a = K_RCreateByTypeCode(6, 0, TypeOf("TN_TaCell"));
    a->ASetColsRows(3, 2);
    std::string err;
    for (int32_t i = 0; i < 6; ++i)
      K_SPLValueFromString(static_cast<uint8_t*>(a->ElemPtr(i)) + 4, "c" + std::to_string(i), err,
                           TK_SPLDataType(K_isString, 0));
    K_PutRArrayAt(Field(0, "Cells"), a);
  }
  static std::string CellText(const TK_RArray* a, int32_t i) {
    const p3::HRef s = K_LoadRef(static_cast<const uint8_t*>(a->ElemPtr(i)) + 4);
    return std::string(p3::hstr::Chars(s), size_t(p3::hstr::Length(s)));
  }
};

}  // namespace

TEST_F(MatrixEditorTest, TableCellsAsAThreeByTwoGrid) {
  MakeCells();
  std::vector<int32_t> parentModes;
  TN_RAEditForm* parent = N_PrepRAEditForm(0, nullptr, ValsVar(), "arrayof TEdVals", "",
                                           [&](TN_RAEditForm*, int32_t m) { parentModes.push_back(m); }, nullptr,
                                           nullptr);
  ASSERT_TRUE(SetCell(parent->RAEditFrame, "Cells", 0));
  void* cell = parent->RAEditFrame->CellPtr(parent->RAEditFrame->CurDataCol, 0);
  TN_RAEdit2DForm* f = N_EditRAFieldIn2DForm(cell, parent->RAEditFrame);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->BFOwnerForm, parent);
  EXPECT_EQ(f->Caption(), parent->RAEditFrame->ColumnAt(parent->RAEditFrame->CurDataCol)->Caption);
  TK_FrameRAEdit* fr = f->RAEditFrame;
  EXPECT_EQ(fr->GetDataColInd(-1), 3);
  EXPECT_EQ(fr->GetDataRowInd(-1), 2);
  // Cell (column 2, row 1) is element 5.
  void* c5 = fr->CellPtr(2, 1);
  ASSERT_NE(c5, nullptr);
  std::string err;
  K_SPLValueFromString(static_cast<uint8_t*>(c5) + 4, "changed", err, TK_SPLDataType(K_isString, 0));
  f->bnApplyClick();
  // Written back into the parent's working copy and applied there.
  ASSERT_FALSE(parentModes.empty());
  EXPECT_EQ(parentModes.back(), 0);
  const TK_RArray* stored = K_GetRArrayAt(Field(0, "Cells"));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->AColCount(), 3);
  EXPECT_EQ(CellText(stored, 5), "changed");
  EXPECT_EQ(CellText(stored, 4), "c4");
  f->close();
}

TEST_F(MatrixEditorTest, ModesAndNotifications) {
  const TK_RAFrModeFlags m = N_RAEdit2DModes();
  for (int32_t b = 0; b < 40; ++b) {
    const bool want = b == 1 || b == 3 || b == 8 || b == 9 || b == 10 || (b >= 16 && b <= 19) || b == 26;
    EXPECT_EQ(m.Has(b), want) << b;
  }
  MakeCells();
  std::vector<int32_t> modes;
  auto open = [&] {
    return N_PrepRAEdit2DForm(0, Field(0, "Cells"), "", nullptr, nullptr,
                              [&](TN_RAEdit2DForm*, int32_t mode) { modes.push_back(mode); });
  };
  open()->bnApplyClick();
  EXPECT_EQ(modes, std::vector<int32_t>{0});
  modes.clear();
  {
    HeldKey shift(p3::VK_SHIFT);
    open()->bnOKClick();
  }
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(modes.back(), 2);
  modes.clear();
  {
    HeldKey shift(p3::VK_SHIFT);
    open()->bnCancelClick();
  }
  EXPECT_EQ(modes, std::vector<int32_t>{1});
}

TEST_F(MatrixEditorTest, TableCellTextInAGridColumn) {
  MakeCells();
  TN_RAFRAEd2DEditor e;
  TK_RAFColumn col;
  col.FieldType = TypeOf("TN_TaCell");
  std::string text;
  e.GetText(K_GetRArrayAt(Field(0, "Cells"))->ElemPtr(4), col, text, nullptr, 0, 0);
  EXPECT_EQ(text, "c4");
  // Another record type: the generic record text, not the string after four bytes.
  col.FieldType = TypeOf("TN_MRectSize");
  float r[4] = {1, 2, 3, 4};
  e.GetText(r, col, text, nullptr, 0, 0);
  EXPECT_NE(text, "c4");
  EXPECT_FALSE(text.empty());
}

TEST_F(MatrixEditorTest, FollowsTheCellAndClosesWhenItIsGone) {
  MakeCells();
  TN_RAEditForm* parent = OpenValsEditor();
  TK_FrameRAEdit* pf = parent->RAEditFrame;
  ASSERT_TRUE(SetCell(pf, "Cells", 0));
  const int32_t col = pf->CurDataCol;
  TN_RAEdit2DForm* f = N_EditRAFieldIn2DForm(pf->CellPtr(col, 0), pf);
  ASSERT_NE(f, nullptr);
  // The parent's working copy moved: the cell is found at its new address
  // (here a scratch slot) and the matrix is written there.
  uint8_t moved[4] = {0, 0, 0, 0};
  void* old = pf->CellPtrs[0][size_t(col)];
  pf->CellPtrs[0][size_t(col)] = moved;
  f->bnApplyClick();
  TK_RArray* written = K_GetRArrayAt(moved);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->AColCount(), 3);
  EXPECT_EQ(CellText(written, 1), "c1");
  TK_RArray::ARelease(written);
  pf->CellPtrs[0][size_t(col)] = old;
  // The record is gone: Apply closes the editor and writes nothing.
  QPointer<TN_RAEdit2DForm> guard(f);
  pf->CellPtrs.clear();
  f->bnApplyClick();
  ProcessDeferredDeletes();
  EXPECT_TRUE(guard.isNull());
}
