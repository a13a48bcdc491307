// The sub-dimension editors offscreen: kind switches rewrite the list, the
// two-list frame adds by kind, a full sub-dimension is read-only, the store
// follows the answer about linked data, creation makes an ordered set of all
// elements, the array editor stores into a record field, and a damaged list
// opens with its bad entries empty.
#include <optional>

#include "codes/ui/subdimension_editors.h"

#include "codes/hooks.h"
#include "editors_fixture.h"
#include "hooks_scope.h"
#include "spl/compiler.h"

using namespace p3test;

namespace {

// Drives the sub-dimension editors offscreen over one dimension D of four elements and checks both
// the list a form shows and the array it stores. A test builds a sub-dimension with chosen indices
// and kind, opens it through the common edit function and works the form's own controls; edits
// stay in the form until Apply stores them. Answers to questions are queued before the click or
// close that asks them, and the codes the editor reports gather in a list the tests compare. The
// loops close each form and run its deferred deletion before the next pass, since the helper takes
// the last open form.
struct CSDimEditors : EditorsTest {
  void SetUp() override {
    EditorsTest::SetUp();
    SetCDimTexts(D, {"R1", "R2", "R3", "R4"}, {"North", "Middle", "South", "East"});
  }
  // Writes the indices and the kind straight into the array, past the editor's own rules, so a
  // list can hold duplicates, -1 or indices that D lacks. The kind goes into attribute byte 4 as a
  // single byte.
  TK_UDCSDim* NewList(const char* name, std::initializer_list<int32_t> inds, int32_t kind) {
    TK_UDCSDim* s = TK_UDCSDim::CreateAndInit(name, D, 0, name, arch);
    SetInts(s->R.get(), inds);
    Attrs(s->R.get())[4] = uint8_t(kind);
    return s;
  }
  // The form stays open after the call, so the test can go on working it. Null means that no form
  // opened; callers assert on it before use.
  TK_FormUDCSDim* OpenObj(TN_UDBase* obj) {
    bool changed = false;
    EXPECT_TRUE(K_EditUDObjData(obj, nullptr, changed, nullptr, {}, 1, Recorder()));
    auto open = Open<TK_FormUDCSDim>();
    return open.empty() ? nullptr : open.back();
  }
};

TEST_F(CSDimEditors, AKindSwitchRewritesTheList) {
  // Both cases start from {3, 1, 3, -1, 0}. The ordered set drops the second 3 and the -1 and
  // sorts the rest to {0, 1, 3}; the plain set drops the same entries but keeps the order of first
  // occurrence, {3, 1, 0}.
  struct Case {
    int32_t kind;
    bool checkBoxes;
    std::vector<int32_t> shown;
  } cases[] = {{K_cdrSSet, true, {0, 1, 3}}, {K_cdrSet, false, {3, 1, 0}}};
  for (const Case& c : cases) {
    TK_UDCSDim* s = NewList(c.checkBoxes ? "L2" : "L0", {3, 1, 3, -1, 0}, K_cdrList);
    TK_FormUDCSDim* f = OpenObj(s);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ShownFrame(), static_cast<TK_FrameCSDim1*>(f->FrameCSDim));
    EXPECT_EQ(f->GetCSDimInds(), (std::vector<int32_t>{3, 1, 3, -1, 0}));
    ASSERT_TRUE(f->CmBIndsType->isEnabled());
    // The kind constant serves as the combo index, so the order of the combo's items has to match
    // the values of the kinds.
    f->CmBIndsType->setCurrentIndex(c.kind);
    EXPECT_EQ(f->ShownFrame() == f->FrameCDSetInds, c.checkBoxes);
    EXPECT_EQ(f->GetCSDimInds(), c.shown);
    EXPECT_EQ(Text(f->BtOK), "OK");
    // The switched kind was never applied, so the close is given a No to drop it.
    msgs.ui.PushAnswer(p3::mrNo);
    f->close();
    ProcessDeferredDeletes();
  }
}

TEST_F(CSDimEditors, TheTwoListFrameAddsAListedElementOnlyToLists) {
  // The list starts as {1} and elements 0 and 1 are added together. A set skips the 1 it already
  // has and gives {1, 0}; a list takes both in grid order and gives {1, 0, 1}.
  struct Case {
    int32_t kind;
    std::vector<int32_t> after;
  } cases[] = {{K_cdrSet, {1, 0}}, {K_cdrList, {1, 0, 1}}};
  for (const Case& c : cases) {
    TK_UDCSDim* s = NewList(c.kind == K_cdrSet ? "A0" : "A1", {1}, c.kind);
    TK_FormUDCSDim* f = OpenObj(s);
    ASSERT_NE(f, nullptr);
    TK_FrameCSDim2* fr = f->FrameCSDim;
    ASSERT_FALSE(fr->isHidden());
    // The arguments run first column, top row, bottom row, last column. Row 0 is the header, so
    // element i sits in grid row i + 1, while CellText below counts data rows from 0.
    fr->GridLeft->SetGridSelection(1, 1, 2, fr->GridLeft->GridColCount() - 1);  // elements 0 and 1
    QTest::mouseClick(fr->BtAdd, Qt::LeftButton);
    EXPECT_EQ(fr->GetCSDimInds(), c.after);
    EXPECT_EQ(fr->GridRight->CellText(0, int32_t(c.after.size()) - 1), c.after.back() == 0 ? "R1" : "R2");
    QTest::mouseClick(fr->BtDelAllItems, Qt::LeftButton);
    EXPECT_TRUE(fr->GetCSDimInds().empty());
    msgs.ui.PushAnswer(p3::mrNo);
    f->close();
    ProcessDeferredDeletes();
  }
}

TEST_F(CSDimEditors, TheFullSubDimensionOpensReadOnly) {
  TK_FormUDCSDim* f = OpenObj(D->GetFullCSDim());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->ShownFrame(), f->FrameCDSetInds);
  EXPECT_FALSE(f->CmBIndsType->isEnabled());
  EXPECT_FALSE(f->BtRename->isEnabled());
  EXPECT_FALSE(f->FrameCDSetInds->BtAddAll->isEnabled());
  EXPECT_TRUE(f->FrameCDSetInds->GridS->Modes.Has(K_ramReadOnly));
  // The click must change nothing: all four indices stay and the form is not marked as changed.
  QTest::mouseClick(f->FrameCDSetInds->BtDelAll, Qt::LeftButton);
  EXPECT_EQ(f->GetCSDimInds(), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_FALSE(f->Changed);
}

TEST_F(CSDimEditors, TheStoreRebuildsLinkedDataOnlyWhenAsked) {
  // The block holds one value per list position: 20 for element 2, 21 for element 1, 22 for
  // element 0. Removing element 2 takes out position 0, so Yes leaves {21, 22}, while No leaves
  // the three old values beside a list of two.
  struct Case {
    int answer;
    std::vector<double> block;
  } cases[] = {{p3::mrNo, {20, 21, 22}}, {p3::mrYes, {21, 22}}};
  for (const Case& c : cases) {
    TK_UDCSDim* s = NewList(c.answer == p3::mrNo ? "SN" : "SY", {2, 1, 0}, K_cdrList);
    TK_UDCSDBlock* b =
        TK_UDCSDBlock::CreateAndInit(K_FindSPLTypeCode("TK_CSDBDouble"), "SB", 0, p3::HeapRef(s), {}, arch);
    SetDoubles(b->R.get(), {20, 21, 22});
    TK_FormUDCSDim* f = OpenObj(s);
    ASSERT_NE(f, nullptr);
    TK_FrameCSDim2* fr = f->FrameCSDim;
    fr->GridRight->SetCurCell(1, 1);
    QTest::mouseClick(fr->BtDel, Qt::LeftButton);  // element 2 goes
    EXPECT_EQ(fr->GetCSDimInds(), (std::vector<int32_t>{1, 0}));
    msgs.ui.PushAnswer(c.answer);
    QTest::mouseClick(f->BtApply, Qt::LeftButton);
    EXPECT_TRUE(Logged("Изменять ли согласовано связанные данные?"));
    EXPECT_EQ(Ints(s->R.get()), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(Doubles(b->R.get()), c.block);
    // Apply reports 0 while the form stays open; the close then adds 4.
    EXPECT_EQ(codes, (std::vector<int>{0}));
    f->close();
    EXPECT_EQ(codes, (std::vector<int>{0, 4}));
    // The recorded codes outlive the pass, and without this the second case would compare against
    // {0, 4, 0}.
    codes.clear();
    ProcessDeferredDeletes();
  }
}

TEST_F(CSDimEditors, CreateMakesAnOrderedSetOfAllElements) {
  TK_FormUDCSDim* f = OpenObj(S1);
  ASSERT_NE(f, nullptr);
  std::vector<std::string> asked;
  TK_CSChoiceHooks choices = K_CSChoiceHooks();
  // Called twice during one creation: first for the folder to save in, answered with arch, then
  // for the dimension, answered with D. The second call's filter has to accept a dimension and
  // reject a sub-dimension.
  choices.ChooseObj = [&](const std::string& caption, TN_UDBase*, TK_UDFilter* filter, TN_UDBase*) -> TN_UDBase* {
    asked.push_back(caption);
    if (asked.size() == 1) return arch;
    EXPECT_TRUE(TK_UDFilter::Check(filter, D));
    EXPECT_FALSE(TK_UDFilter::Check(filter, S1));
    return D;
  };
  std::optional<p3test::HooksScope<TK_CSChoiceHooks>> choiceScope(std::in_place, K_SetCSChoiceHooks, choices);
  std::string shownName;
  AnswerRename(&shownName, nullptr);
  QTest::mouseClick(f->BtCreate, Qt::LeftButton);
  choiceScope.reset();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], p3::Ru("Выбор каталога для сохранения объекта"));
  EXPECT_EQ(shownName, "CSD");
  // The form moves on to the new object, so the checks below read it through f->CSDim, not S1.
  ASSERT_NE(f->CSDim, S1);
  EXPECT_EQ(f->CSDim->Owner, arch);
  EXPECT_EQ(K_GetCSDimCDRType(f->CSDim->R.get()), K_cdrSSet);
  EXPECT_EQ(Ints(f->CSDim->R.get()), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(f->ShownFrame(), f->FrameCDSetInds);
  EXPECT_TRUE(f->Changed);
}

TEST_F(CSDimEditors, TheArrayEditorStoresIntoARecordField) {
  TK_UDUnit* u = nullptr;
  // The unit is compiled first, because the record array below is created by the type name it
  // declares.
  ASSERT_TRUE(K_CompileSPLUnitText("unit SubRec; uses K_CSTypes; type TSubRec = record N: Integer; Sub: arrayof TK_CSDim; end;",
                                   u, true));
  TK_RArray* recs = K_RCreateByTypeName("TSubRec", 1, 0);
  TK_RArray* sub = K_CreateCSDimRArray(D, K_cdrSet, false);
  SetInts(sub, {0});
  // The Integer field N takes the first 4 bytes of the record, so Sub starts at offset 4.
  void* field = static_cast<uint8_t*>(recs->ElemPtr(0)) + 4;
  K_PutRArrayAt(field, sub);
  bool changed = false;
  ASSERT_TRUE(K_EditByRAEditFuncName("arrayof TK_CSDim", field, changed, "Sub", nullptr, {}, nullptr, 1, Recorder()));
  auto open = Open<TK_FormCSDim>();
  ASSERT_EQ(open.size(), 1u);
  TK_FormCSDim* f = open[0];
  EXPECT_FALSE(f->CmBIndsType->isEnabled());  // an edited array keeps its kind
  TK_FrameCSDim2* fr = f->FrameCSDim;
  fr->GridLeft->SetGridSelection(1, 3, 3, fr->GridLeft->GridColCount() - 1);
  QTest::mouseClick(fr->BtAdd, Qt::LeftButton);
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  // Read back through the field, not through sub, since the field is what the editor was given to
  // store into. Grid row 3 is element 2, hence {0, 2}.
  EXPECT_EQ(Ints(K_GetRArrayAt(field)), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(K_GetCSDimCDim(K_GetRArrayAt(field)), D);
  EXPECT_EQ(codes, (std::vector<int>{0}));
  f->close();
  ProcessDeferredDeletes();
  // Released only after the form is closed and deleted, because the editor was opened on an
  // address inside this record.
  TK_RArray::ARelease(recs);
}

TEST_F(CSDimEditors, ADamagedListOpensWithItsBadEntriesEmpty) {
  // D has indices 0 to 3, so 9, -7 and 4 are all bad, 4 being just past the end. They keep their
  // rows, which leaves the good entry 1 in its second place.
  TK_UDCSDim* s = NewList("Bad", {9, 1, -7, 4}, K_cdrList);
  TK_FormUDCSDim* f = OpenObj(s);
  ASSERT_NE(f, nullptr);
  TK_FrameCSDim2* fr = f->FrameCSDim;
  EXPECT_EQ(fr->GridRight->CellText(0, 0), "");
  EXPECT_EQ(fr->GridRight->CellText(0, 1), "R2");
  EXPECT_EQ(fr->GridRight->CellText(0, 2), "");
  EXPECT_EQ(fr->GridRight->CellText(0, 3), "");
  fr->GridLeft->SetGridSelection(1, 4, 4, fr->GridLeft->GridColCount() - 1);
  QTest::mouseClick(fr->BtAdd, Qt::LeftButton);
  msgs.ui.PushAnswer(p3::mrYes);
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  // The store turns each bad index into -1 without moving the others, and the added element 3
  // comes last.
  EXPECT_EQ(Ints(s->R.get()), (std::vector<int32_t>{-1, 1, -1, -1, 3}));
}

}  // namespace
