// The relation frames on an archive with dimensions and relations: the
// empty column, adding and deleting dimensions, repeated-dimension captions,
// the type change, binding to a sub-dimension, the old-format relation,
// union and production with the operand window, and the store.
#include "codes/ui/relation_frames.h"

#include <QAction>
#include <QComboBox>
#include <QToolButton>

#include <deque>
#include <optional>

#include "codes/hooks.h"
#include "editors_fixture.h"
#include "forms/frame_data.h"
#include "hooks_scope.h"
#include "spl/compiler.h"
#include "tree/record_object.h"
#include "tree/typed_values.h"

using namespace p3test;

namespace {

using V = std::vector<int32_t>;

struct RelFrames : EditorsTest {
  TK_UDCDIM* F = nullptr;   // five elements
  TK_UDCSDim* S5 = nullptr;  // all five of F
  std::deque<TN_UDBase*> choices;  // answers of the object choice (null: cancel)
  std::vector<std::string> asked;  // captions of the choices made
  std::optional<p3test::HooksScope<TK_CSChoiceHooks>> choiceScope;
  void SetUp() override {
    EditorsTest::SetUp();
    F = TK_UDCDIM::CreateAndInit("F", K_CDimsRoot, "Fives");
    SetCDimTexts(F, {"F1", "F2", "F3", "F4", "F5"}, {"A", "B", "C", "D", "E"});
    S5 = TK_UDCSDim::CreateAndInit("S5", F, 0, "S5", arch);
    SetInts(S5->R.get(), {0, 1, 2, 3, 4});
    TK_CSChoiceHooks choiceHooks = K_CSChoiceHooks();
    choiceHooks.ChooseObj = [this](const std::string& caption, TN_UDBase*, TK_UDFilter*, TN_UDBase*) -> TN_UDBase* {
      asked.push_back(caption);
      if (choices.empty()) return nullptr;
      TN_UDBase* o = choices.front();
      choices.pop_front();
      return o;
    };
    choiceScope.emplace(K_SetCSChoiceHooks, choiceHooks);
  }
  void TearDown() override {
    choiceScope.reset();
    EditorsTest::TearDown();
  }
  // A relation over dims with the rows given row-major.
  TK_UDCDRel* Relation(const char* name, std::vector<TN_UDBase*> dims, const V& cells, int32_t type = 1) {
    TK_UDCDRel* r = TK_UDCDRel::CreateAndInit(name, dims.data(), int32_t(dims.size()), {}, arch);
    const int32_t cols = std::max<int32_t>(int32_t(dims.size()), 1);
    r->R->ASetColsRows(cols, int32_t(cells.size()) / cols);
    for (size_t i = 0; i < cells.size(); ++i) std::memcpy(r->R->ElemPtr(int32_t(i)), &cells[i], 4);
    Attrs(r->R.get())[4] = uint8_t(type);
    return r;
  }
  static V Shown(TK_FrameCDRel* f) { return f->GetInds().Displayed(); }
  static std::string Caption(TK_FrameCDRel* f, int32_t shownCol) {
    return f->Data->Columns[size_t(f->ColInds[size_t(shownCol) + 1])].Caption;
  }
};

TEST_F(RelFrames, EmptyRelationShowsOneEmptyColumnThatTheFirstDimensionFills) {
  TK_FrameECDRel fr;
  TK_UDCDRel* rel = Relation("R0", {}, {});
  fr.SetRelation(rel->R.get());
  EXPECT_EQ(fr.FrRACDRel->GetDataColInd(-1), 1);
  EXPECT_EQ(fr.FrRACDRel->GetCDims(), (std::vector<TN_UDBase*>{nullptr}));
  choices = {D};
  fr.AddCDimExecute();
  EXPECT_EQ(asked, (std::vector<std::string>{p3::Ru("Выбор измерения")}));
  EXPECT_EQ(fr.FrRACDRel->GetCDims(), (std::vector<TN_UDBase*>{D}));
  EXPECT_EQ(Caption(fr.FrRACDRel, 0), "Regions");
  EXPECT_TRUE(fr.FrRACDRel->Changed);
}

TEST_F(RelFrames, RepeatedDimensionAsksAndCaptionsCountEarlierColumns) {
  TK_FrameECDRel fr;
  TK_UDCDRel* rel = Relation("R1", {D}, {0, 1});
  fr.SetRelation(rel->R.get());
  struct Step {
    std::vector<TN_UDBase*> choices;
    std::vector<int> answers;
    int32_t cols;  // columns afterwards
    size_t asks;   // choices made
  };
  const Step steps[] = {
      {{D}, {p3::mrCancel}, 1, 1},    // Cancel stops
      {{D, D}, {p3::mrNo, p3::mrYes}, 2, 2},  // No lets the user choose again
      {{D}, {p3::mrYes}, 3, 1},
      {{D, nullptr}, {p3::mrNo}, 3, 2},  // No, then the choice cancelled
  };
  for (const Step& s : steps) {
    asked.clear();
    choices.assign(s.choices.begin(), s.choices.end());
    for (int a : s.answers) msgs.ui.PushAnswer(a);
    fr.AddCDimExecute();
    EXPECT_EQ(fr.FrRACDRel->GetDataColInd(-1), s.cols);
    EXPECT_EQ(asked.size(), s.asks);
    EXPECT_EQ(msgs.ui.PendingAnswers(), 0u);
  }
  EXPECT_TRUE(Logged("Связь с этим измерением уже существует - добавить?"));
  EXPECT_EQ(Caption(fr.FrRACDRel, 0), "Regions");
  EXPECT_EQ(Caption(fr.FrRACDRel, 1), "(1)Regions");
  EXPECT_EQ(Caption(fr.FrRACDRel, 2), "(2)Regions");
  EXPECT_EQ(D->GetMarker(), 0);
  // the new columns hold -1 in the old rows
  EXPECT_EQ(Shown(fr.FrRACDRel), (V{0, -1, -1, 1, -1, -1}));
}

TEST_F(RelFrames, DeletingEveryColumnLeavesOneEmptyColumnAndNoRows) {
  TK_FrameECDRel fr;
  TK_UDCDRel* rel = Relation("R2", {D, F}, {0, 1, 2, 3});
  fr.SetRelation(rel->R.get());
  fr.FrRACDRel->SetGridSelection(1, 1, 2, 2);
  fr.FrRACDRel->DelCDimExecute();
  EXPECT_EQ(fr.FrRACDRel->GetDataColInd(-1), 1);
  EXPECT_EQ(fr.FrRACDRel->GetCDims(), (std::vector<TN_UDBase*>{nullptr}));
  EXPECT_EQ(std::max(fr.FrRACDRel->GetDataRowInd(-1), 0), 0);
  EXPECT_EQ(Caption(fr.FrRACDRel, 0), "");
  fr.StoreRelation();
  EXPECT_EQ(K_GetCDRelCDimsCount(rel->R.get()), 0);
  EXPECT_EQ(TK_RArray::ARowCount(rel->R.get()), 0);
}

TEST_F(RelFrames, TypeChangeToSetRemovesDuplicatesKeepingTheFirstShown) {
  TK_FrameECDRel fr;
  TK_UDCDRel* rel = Relation("R3", {D, F}, {2, 0, 1, 1, 2, 0, 0, 4, 1, 1}, 1);
  fr.SetRelation(rel->R.get());
  int changes = 0;
  fr.SetOnDataChange([&] { ++changes; });
  // the last row moves to the top: of the (1, 1) rows it stays
  fr.FrRACDRel->MoveGridLine(false, 5, 1);
  fr.CmBIndsTypeChange(0);
  EXPECT_EQ(Shown(fr.FrRACDRel), (V{1, 1, 2, 0, 0, 4}));
  EXPECT_EQ(fr.GetRowsOrder(false), (V{4, 0, 3}));
  EXPECT_GE(changes, 1);
  // back to a list: nothing removed, nothing to remove either way
  fr.CmBIndsTypeChange(1);
  EXPECT_EQ(Shown(fr.FrRACDRel), (V{1, 1, 2, 0, 0, 4}));
  fr.StoreRelation();
  EXPECT_EQ(Ints(rel->R.get()), (V{1, 1, 2, 0, 0, 4}));
  EXPECT_EQ(K_GetCSDimCDRType(rel->R.get()), 1);
  EXPECT_EQ(fr.GetRowsOrder(true), (V{0, 1, 2}));
}

TEST_F(RelFrames, BindingBringsTheRowsToTheSubDimension) {
  struct Case {
    int32_t rows;
  };
  for (const Case c : {Case{3}, Case{7}}) {
    SCOPED_TRACE(c.rows);
    TK_FrameECDRel fr;
    V cells;
    for (int32_t r = 0; r < c.rows; ++r) cells.push_back(r % 3);
    TK_UDCDRel* rel = Relation(c.rows == 3 ? "B3" : "B7", {D}, cells, 0);
    fr.SetRelation(rel->R.get());
    ASSERT_TRUE(fr.SetCorUDCSDim->isEnabled());
    choices = {S5};
    fr.SetCorUDCSDimExecute();
    EXPECT_EQ(fr.FrRACDRel->GetDataRowInd(-1), 5);
    EXPECT_EQ(fr.RelType, 1);
    EXPECT_EQ(fr.CmBIndsType->currentIndex(), 1);
    EXPECT_EQ(p3::FromQString(fr.CmBIndsType->currentText()), p3::Ru("Список"));
    EXPECT_FALSE(fr.CmBIndsType->isEnabled());
    EXPECT_EQ(fr.ToolButtonCorUDCSDim->defaultAction(), fr.ClearCorUDCSdim);
    const V shown = Shown(fr.FrRACDRel);
    const V expected = c.rows == 3 ? V{0, 1, 2, -1, -1} : V{0, 1, 2, 0, 1};
    EXPECT_EQ(shown, expected);
    ASSERT_EQ(fr.FrRACDRel->Data->RowCaptions.size(), 5u);
    EXPECT_EQ(fr.FrRACDRel->Data->RowCaptions[0], "A");
    EXPECT_EQ(fr.FrRACDRel->Data->RowCaptions[4], "E");
    fr.StoreRelation();
    EXPECT_EQ(K_GetCDRelCUDCSDim(rel->R.get()), S5);
    EXPECT_EQ(K_GetCSDimCDRType(rel->R.get()), 1);
  }
}

TEST_F(RelFrames, OldFormatRelationOffersNoBindingOperandOrDimensionChange) {
  TK_UDUnit* u = nullptr;
  ASSERT_TRUE(K_CompileSPLUnitText(
      "unit RelFrameOld; uses K_CSTypes;\n"
      "type TRelOldAttrs = record CDims: varrayof TN_UDBase; CDRType: TK_CDRType; CUDCSDim: TN_UDBase; end;\n"
      "type TRelOld = TRelOldAttrs : Integer;",
      u, true));
  auto* old = static_cast<TK_UDCDRel*>(K_CreateUDByTypeCode(0, K_UDCDRelCI, true, K_FindSPLTypeCode("TRelOld")));
  old->ObjName = "Old";
  arch->AddOneChild(old);
  const p3::HRef refs[] = {p3::HeapRef(D)};
  K_CDRelAddCDims(old->R.get(), refs, 1);
  SetInts(old->R.get(), {0, 1});
  TK_FrameECDRel fr;
  fr.SetRelation(old->R.get());
  EXPECT_EQ(fr.FrRACDRel->GetDataRowInd(-1), 2);
  for (QAction* a : {fr.SetCorUDCSDim, fr.ClearCorUDCSdim, fr.SelectROperand, fr.AddCDim, fr.FrRACDRel->DelCDim,
                     fr.FrRACDRel->AddCDim})
    EXPECT_FALSE(a->isEnabled()) << p3::FromQString(a->objectName());
  EXPECT_TRUE(fr.FrRACDRel->Modes.Has(K_ramFixColOrder));
  EXPECT_FALSE(fr.FrRACDRel->Modes.Has(K_ramAddCols));
}

struct RelOps : RelFrames {
  QWidget* owner = nullptr;  // the form that holds the frame and owns the operand window
  TK_FrameECDRel* fr = nullptr;
  TK_UDCDRel *rel = nullptr, *op = nullptr;
  void Open(std::vector<TN_UDBase*> dims, const V& cells, std::vector<TN_UDBase*> opDims, const V& opCells,
            int32_t type = 1) {
    if (!owner) owner = new QWidget;
    fr = new TK_FrameECDRel(owner);
    rel = Relation("Edited", dims, cells, type);
    op = Relation("Operand", opDims, opCells, 1);
    fr->SetRelation(rel->R.get());
    choices = {op};
    fr->SelectROperandExecute();
    ASSERT_TRUE(fr->OperandForm);
    ASSERT_TRUE(fr->RUnion->isEnabled());
  }
  void TearDown() override {
    delete fr;
    delete owner;
    RelFrames::TearDown();
  }
  TK_FrameCDRel* Operand() const { return fr->OperandForm->FrameCDRel; }
};

TEST_F(RelOps, UnionCopiesSelectedCellsIntoTheLastColumnOfEachDimension) {
  Open({D, F, D}, {0, 0, 0}, {F, D}, {1, 2, 3, 1, 4, 0});
  EXPECT_TRUE(Operand()->Modes.Has(K_ramReadOnly));
  EXPECT_EQ(fr->OperandForm->windowTitle(), p3::ToQString("Operand - " + p3::Ru("Отношение")));
  Operand()->SetGridSelection(1, 1, 2, 2);  // both columns, first two rows
  fr->RUnionExecute();
  EXPECT_EQ(Shown(fr->FrRACDRel), (V{0, 0, 0, -1, 1, 2, -1, 3, 1}));
  EXPECT_EQ(D->GetMarker(), 0);
  EXPECT_EQ(F->GetMarker(), 0);
}

TEST_F(RelOps, UnionRefusals) {
  struct Case {
    const char* name;
    std::vector<TN_UDBase*> opDims;
    int32_t left, top, bottom, right;  // the operand's selection (-2: none)
    const char* message;
  };
  const Case cases[] = {
      {"no shared dimension", {F}, 1, 1, 2, 1, "Измерения выбранного подмножества не имеют пересечения с измерениями редактируемого отношения"},
      {"no selection", {D}, -2, 0, 0, 0, "Не выбрано подмножество отношения источника для объединения"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open({D}, {0}, c.opDims, {1, 2});
    Operand()->SetGridSelection(c.left, c.top, c.bottom, c.right);
    msgs.log.clear();
    fr->RUnionExecute();
    EXPECT_TRUE(Logged(c.message));
    EXPECT_EQ(Shown(fr->FrRACDRel), (V{0}));
    EXPECT_EQ(D->GetMarker(), 0);
    delete fr->OperandForm.data();
    delete fr;
    fr = nullptr;
  }
}

TEST_F(RelOps, ProductAppendsOperandRowsTimesSelectedRows) {
  Open({D}, {0, 1, 2, 0}, {F}, {3, 4, 1}, 1);
  fr->FrRACDRel->SetGridSelection(1, 1, 3, 1);  // rows 0..2
  Operand()->SetGridSelection(1, 1, 2, 1);      // operand rows 0..1
  fr->RCProductionExecute();
  EXPECT_EQ(fr->FrRACDRel->GetCDims(), (std::vector<TN_UDBase*>{D, F}));
  EXPECT_EQ(Caption(fr->FrRACDRel, 1), "Fives");
  EXPECT_EQ(Shown(fr->FrRACDRel), (V{0, -1, 1, -1, 2, -1, 0, -1,  //
                                     0, 3, 1, 3, 2, 3,              //
                                     0, 4, 1, 4, 2, 4}));
  fr->StoreRelation();
  EXPECT_EQ(K_GetCDRelCDimsCount(rel->R.get()), 2);
  EXPECT_EQ(TK_RArray::ARowCount(rel->R.get()), 10);
  // the empty selections
  struct Case {
    int32_t rowsTop, rowsBottom, opLeft;
    const char* message;
  };
  const Case cases[] = {
      {-2, 0, 1, "Не выбрано подмножество элементов отношения для произведения"},
      {1, 1, -2, "Не выбрано подмножество отношения источника для произведения"},
  };
  for (const Case& c : cases) {
    msgs.log.clear();
    if (c.rowsTop == -2) fr->FrRACDRel->SetGridSelection(-2, 0, 0, 0);
    else fr->FrRACDRel->SetGridSelection(1, c.rowsTop, c.rowsBottom, 1);
    if (c.opLeft == -2) Operand()->SetGridSelection(-2, 0, 0, 0);
    else Operand()->SetGridSelection(1, 1, 1, 1);
    fr->RCProductionExecute();
    EXPECT_TRUE(Logged(c.message)) << c.message;
    EXPECT_EQ(fr->FrRACDRel->GetDataRowInd(-1), 10);
  }
}

TEST_F(RelOps, ClosingTheOperandWindowDisablesTheOperationsAndAFrameGoingFirstClearsItsCallback) {
  Open({D}, {0}, {D}, {1});
  fr->OperandForm->close();
  EXPECT_FALSE(fr->RUnion->isEnabled());
  EXPECT_FALSE(fr->RCProduction->isEnabled());
  EXPECT_FALSE(fr->OperandForm);
  EXPECT_TRUE(fr->SelectROperand->isEnabled());  // another operand can be chosen
  choices = {op};
  fr->SelectROperandExecute();
  QPointer<TK_FormCDRelShow> w = fr->OperandForm;
  ASSERT_TRUE(w);
  delete fr;
  fr = nullptr;
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->OnClose);
  delete w.data();
}

}  // namespace
