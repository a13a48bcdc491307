// The relation editor windows: the save question on the window's close,
// the row-move question and the data laid along the relation, a new object
// without rows, the bare-array editor's new relation and store, and the
// places of their edit functions in the start-up order.
#include "codes/ui/relation_forms.h"

#include <QComboBox>

#include "codes/hooks.h"
#include "codes/registration.h"
#include "codes/ui/relation_frames.h"
#include "editors_fixture.h"
#include "codes/ui/item_editor.h"
#include "forms/frame_data.h"
#include "forms/ui/archive_actions_frame.h"
#include "forms/ui/grid_frame.h"
#include "hooks_scope.h"
#include "tree/typed_values.h"

#include <cstring>
#include <optional>

using namespace p3test;

namespace {

using V = std::vector<int32_t>;
using VD = std::vector<double>;

// Rel is a relation over the one dimension D holding elements 0, 1, 2, and Along is a block built
// on Rel with values 10, 11, 12. Value i belongs to relation row i, so a test can see from the
// block alone whether its data moved with the rows.
struct RelForms : EditorsTest {
  TK_UDCDRel* Rel = nullptr;
  TK_UDCSDBlock* Along = nullptr;  // a block whose rows follow Rel
  void SetUp() override {
    EditorsTest::SetUp();
    TN_UDBase* dims[] = {D};
    Rel = TK_UDCDRel::CreateAndInit("Rel", dims, 1, "Pairs", arch);
    SetInts(Rel->R.get(), {0, 1, 2});
    Attrs(Rel->R.get())[4] = uint8_t(1);
    Along = TK_UDCSDBlock::CreateAndInit(K_FindSPLTypeCode("TK_CSDBDouble"), "Along", 0, p3::HeapRef(Rel), {}, arch);
    SetDoubles(Along->R.get(), {10, 11, 12});
  }
  // Takes the last open form of this type, or null when the call opened none, so callers assert
  // the result before using it. Recorder() collects the closing codes that the tests compare with
  // codes.
  TK_FormUDCDRel* OpenObj(TN_UDBase* obj) {
    K_EditUDCDRel(obj, nullptr, true, Recorder());
    const auto open = Open<TK_FormUDCDRel>();
    return open.empty() ? nullptr : open.back();
  }
};

TEST_F(RelForms, ClosingAChangedEditorAsksToSave) {
  struct Case {
    int answer;
    bool stays;
    std::vector<int> codes;
    V stored;
  };
  // Cancel keeps the window and reports no code. No closes with code 4 and leaves the relation
  // alone. Yes closes with code 3 and stores the appended row, whose element is still unset, as
  // -1.
  const Case cases[] = {
      {p3::mrCancel, true, {}, {0, 1, 2}},
      {p3::mrNo, false, {4}, {0, 1, 2}},
      {p3::mrYes, false, {3}, {0, 1, 2, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    codes.clear();
    TK_FormUDCDRel* f = OpenObj(Rel);
    ASSERT_NE(f, nullptr);
    // The button's caption follows the changed state: it offers a plain exit until the appended
    // row turns it into OK.
    EXPECT_EQ(Text(f->BtOK), p3::Ru("Выход"));
    f->FrameECDRel->FrRACDRel->AppendRows(1);
    EXPECT_EQ(Text(f->BtOK), "OK");
    msgs.ui.PushAnswer(c.answer);
    f->close();
    EXPECT_TRUE(Logged("Данные были изменены - запомнить?"));
    EXPECT_EQ(!f->IsClosed(), c.stays);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(Ints(Rel->R.get()), c.stored);
    // After Cancel the form is still open with its change pending. Clearing Changed lets it close
    // without the question, for which no further answer is queued.
    if (c.stays) {
      f->Changed = false;
      f->close();
    }
    ProcessDeferredDeletes();
  }
}

TEST_F(RelForms, MovedRowsAskWhetherTheDataAlongTheRelationFollow) {
  struct Case {
    int answer;
    VD block;
  };
  for (const Case& c : {Case{p3::mrNo, {10, 11, 12}}, Case{p3::mrYes, {12, 10, 11}}}) {
    SCOPED_TRACE(c.answer);
    // The previous pass stored a new row order, so both arrays are set back, and the log is
    // emptied so that the question found below belongs to this pass.
    SetInts(Rel->R.get(), {0, 1, 2});
    SetDoubles(Along->R.get(), {10, 11, 12});
    msgs.log.clear();
    TK_FormUDCDRel* f = OpenObj(Rel);
    ASSERT_NE(f, nullptr);
    f->FrameECDRel->FrRACDRel->MoveGridLine(false, 3, 1);  // the last row first
    f->SetChangedState();
    msgs.ui.PushAnswer(c.answer);
    f->OKExecute();
    EXPECT_TRUE(Logged("Изменять ли согласовано связанные данные?"));
    // The relation takes the new order whichever answer is given; only the block depends on it.
    EXPECT_EQ(Ints(Rel->R.get()), (V{2, 0, 1}));
    EXPECT_EQ(Doubles(Along->R.get()), c.block);
    ProcessDeferredDeletes();
  }
}

TEST_F(RelForms, ANewObjectWithoutRowsStoresAnEmptyOrder) {
  TK_FormUDCDRel* f = OpenObj(Rel);
  ASSERT_NE(f, nullptr);
  TK_CSChoiceHooks choices = K_CSChoiceHooks();
  // Answers every object choice with the archive, so creation runs without a dialog.
  choices.ChooseObj = [&](const std::string&, TN_UDBase*, TK_UDFilter*, TN_UDBase*) -> TN_UDBase* { return arch; };
  std::optional<p3test::HooksScope<TK_CSChoiceHooks>> choiceScope(std::in_place, K_SetCSChoiceHooks, choices);
  AnswerRename(nullptr, nullptr);
  f->CreateUDCDRel();
  // The optional lets the hook's scope end here, before the form's later steps run.
  choiceScope.reset();
  ASSERT_NE(f->Rel, Rel);
  ASSERT_NE(f->Rel, nullptr);
  EXPECT_EQ(f->Rel->ObjName.str(), "CDR");
  EXPECT_EQ(Text(f->BtOK), "OK");
  // Kept apart so that the stored object can be checked after OKExecute without going through the
  // form.
  TK_UDCDRel* made = f->Rel;
  f->OKExecute();
  EXPECT_EQ(made->R->ElemCount, 0);
  EXPECT_EQ(codes, (std::vector<int>{3}));
  EXPECT_FALSE(Logged("Изменять ли согласовано связанные данные?"));
  ProcessDeferredDeletes();
}

TEST_F(RelForms, TheArrayEditorMakesANewRelationInAnEmptyVariable) {
  // The variable starts empty and the editor puts a new array in it. The test releases that array
  // at the end.
  p3::HRef var = 0;
  K_EditCDRelRArray(&var, nullptr, true, false, Recorder());
  auto open = Open<TK_FormCDRel>();
  ASSERT_EQ(open.size(), 1u);
  TK_FormCDRel* f = open.back();
  TK_RArray* a = K_GetRArrayAt(&var);
  ASSERT_NE(a, nullptr);
  // The frame edits the very array held by the variable, so a can be checked directly after OK.
  EXPECT_EQ(f->FrameECDRel->Relation, a);
  EXPECT_FALSE(f->BtCreate->isEnabled());
  EXPECT_EQ(Text(f->BtOK), "OK");
  // The dimension is set before the headers are rebuilt and rows added. Two rows over one
  // dimension give two unset elements, -1 and -1.
  f->FrameECDRel->FrRACDRel->CDims = {D};
  f->FrameECDRel->FrRACDRel->RebuildHeaders(0);
  f->FrameECDRel->FrRACDRel->AppendRows(2);
  f->OKExecute();
  EXPECT_EQ(codes, (std::vector<int>{3}));
  EXPECT_EQ(K_GetCDRelCDimsCount(a), 1);
  EXPECT_EQ(Ints(a), (V{-1, -1}));
  ProcessDeferredDeletes();
  TK_RArray::ARelease(a);
}

TEST_F(RelForms, TheCommonLinksGridShowsEachLinksElementByItsDimension) {
  TN_UDBase* F = TK_UDCDIM::CreateAndInit("F", K_CDimsRoot, "Fives");
  SetCDimTexts(static_cast<TK_UDCDIM*>(F), {"F1", "F2"}, {"A", "B"});
  TK_RArray* a = K_RCreateByTypeName("TK_CDIRef", 2, 0);
  a->SetCountUDRefs();
  TN_UDBase* dims[] = {D, F};
  const int32_t inds[] = {2, 1};
  for (int32_t r = 0; r < 2; ++r) {
    // A record holds the dimension reference first and the element index at byte 4. Record 0 is D
    // with 2, shown as "South"; record 1 is F with 1, shown as "B".
    auto* rec = static_cast<uint8_t*>(a->ElemPtr(r));
    K_SetUDRefField(rec, dims[r], true);
    std::memcpy(rec + 4, &inds[r], 4);
  }
  p3::HRef var = 0;
  K_PutRArrayAt(&var, a);
  {
    // The inner block destroys the frame and its data before the array they show is released.
    TK_FrameRAEdit frame;
    TK_FRAData data(&frame);
    data.InPlace = 1;
    TK_RAFrModeFlags add;
    add.Include(K_ramFieldsInCols);
    data.PrepFrameByFDTypeName({}, add, 0x7000, 0, 0, "TK_FormCDIRef", "", K_GetCachedSPLType("arrayof TK_CDIRef"),
                               &var);
    ASSERT_EQ(data.Columns.size(), 2u);
    EXPECT_EQ(data.Columns[0].Caption, p3::Ru("Измерение"));
    EXPECT_EQ(data.Columns[1].Caption, p3::Ru("Элемент"));
    ASSERT_FALSE(data.Columns[1].VEList.empty());
    EXPECT_NE(dynamic_cast<TK_RAFCDItemEditor*>(data.Columns[1].VEList[0].Editor), nullptr);
    data.Columns[1].Flags.Include(K_racUseVEList);
    EXPECT_EQ(frame.CellText(1, 0), "South");
    EXPECT_EQ(frame.CellText(1, 1), "B");
    data.FreeContext();
  }
  TK_RArray::ARelease(K_GetRArrayAt(&var));
}

TEST_F(RelForms, EditFunctionsTakeTheirPlacesInTheStartUpOrder) {
  // Starts from empty registries, so the indices compared below reflect the order of K_ACSInit
  // alone.
  K_ClearRAEditFuncs();
  K_ClearRAFVERegistries();
  K_ACSInit();
  const int32_t cor = K_FindRAEditFunc("TK_UDCDCor");
  const int32_t rel = K_FindRAEditFunc("TK_UDCDRel");
  const int32_t csdims = K_FindRAEditFunc("arrayof TK_CSDim");
  const int32_t rels = K_FindRAEditFunc("arrayof TK_CDRel");
  const int32_t csdim = K_FindRAEditFunc("TK_UDCSDim");
  ASSERT_GE(rel, 0);
  EXPECT_LT(cor, rel);
  EXPECT_LT(rel, csdims);
  EXPECT_LT(csdims, rels);
  EXPECT_LT(rels, csdim);
  EXPECT_NE(K_GetArchActsOpener("EditUDCDRel"), nullptr);
  // the registered names open their editors
  p3::HRef objRef = p3::HeapRef(Rel);
  bool changed = true;
  K_GetRAEditFuncCont(rel)->ShowMode = 1;
  K_CallRAEditFunc(rel, &objRef, changed);
  EXPECT_EQ(Open<TK_FormUDCDRel>().size(), 1u);
  p3::HRef var = 0;
  K_GetRAEditFuncCont(rels)->ShowMode = 1;
  K_CallRAEditFunc(rels, &var, changed);
  EXPECT_EQ(Open<TK_FormCDRel>().size(), 1u);
  // Loops over a copy of the form list, since closing a form may change the list itself. Changed
  // is cleared first so that no form asks to save.
  for (QWidget* w : std::vector<QWidget*>(K_AppForms()))
    if (auto* f = qobject_cast<TK_FormCSEditBase*>(w)) {
      f->Changed = false;
      f->close();
    }
  ProcessDeferredDeletes();
  // Releases the array that the editor put into the empty variable.
  TK_RArray::ARelease(K_GetRArrayAt(&var));
}

}  // namespace
