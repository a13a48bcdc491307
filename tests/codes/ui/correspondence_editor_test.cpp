// The correspondence editor offscreen: creation from a dimension (linked to
// itself, the primary-list editor open at once), removing a primary element
// keeps the other links, a new linked dimension unlinks every row, a shared
// primary list cannot change here, the frame's pairing, and a damaged
// correspondence that opens and stores.
#include "codes/ui/correspondence_editor.h"

#include "codes/hooks.h"
#include "codes/ui/subdimension_editors.h"
#include "editors_fixture.h"
#include "hooks_scope.h"

using namespace p3test;

namespace {

struct CorEditor : EditorsTest {
  // Opens obj modeless through the edit-function registry and gives back the last open
  // correspondence window, or nullptr when there is none, so callers assert on it first.
  // Recorder() collects the report codes that the tests read from codes.
  TK_FormUDCDCor* OpenCor(TN_UDBase* obj) {
    bool changed = false;
    EXPECT_TRUE(K_EditUDObjData(obj, nullptr, changed, nullptr, {}, 1, Recorder()));
    auto open = Open<TK_FormUDCDCor>();
    return open.empty() ? nullptr : open.back();
  }
};

TEST_F(CorEditor, ACorrespondenceMadeFromADimensionLinksItToItselfAndOpensTheListEditor) {
  TK_FormUDCDCor* f = OpenCor(Cor);
  ASSERT_NE(f, nullptr);
  std::vector<std::string> asked;
  // Starts from the current hooks so that only ChooseObj is replaced.
  TK_CSChoiceHooks choices = K_CSChoiceHooks();
  choices.ChooseObj = [&](const std::string& caption, TN_UDBase*, TK_UDFilter*, TN_UDBase*) -> TN_UDBase* {
    // The push comes before the switch, so the first call already sees size 1. The captions live
    // outside the lambda and count the calls.
    asked.push_back(caption);
    switch (asked.size()) {
      case 1: return arch;  // the folder
      case 2: return D;     // the target
      default: return nullptr;  // no linked dimension
    }
  };
  p3test::HooksScope choiceScope(K_SetCSChoiceHooks, choices);
  std::string shownName, shownAliase;
  AnswerRename(&shownName, &shownAliase);
  QTest::mouseClick(f->BtCreate, Qt::LeftButton);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(shownName, "CDR_D-D");
  EXPECT_EQ(shownAliase, "Regions > Regions");
  ASSERT_NE(f->Cor, Cor);
  EXPECT_EQ(f->Cor->ObjName.str(), "CDR_D-D");
  // The third choice returned nullptr, yet LinkCDim is D: a declined linked dimension falls back
  // to the target itself.
  EXPECT_EQ(f->LinkCDim, D);
  EXPECT_EQ(f->MainCDim, D);
  EXPECT_TRUE(f->Changed);
  TK_FormCSDim* e = f->PrimEditor.data();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->ObjMode);
  EXPECT_TRUE(e->CmBIndsType->isHidden());
  EXPECT_FALSE(e->BtCreate->isVisible());
}

TEST_F(CorEditor, RemovingAPrimaryElementDropsItsRowAndKeepsTheOtherLinks) {
  TK_FormUDCDCor* f = OpenCor(Cor);
  ASSERT_NE(f, nullptr);
  // Position i holds the element linked to primary row i, so row 1 is linked to element 0. Taking
  // row 1 out must leave {2, 1}, with the remaining links still beside their own rows.
  EXPECT_EQ(f->FrameCDCor->GetSecInds(), (std::vector<int32_t>{2, 0, 1}));
  ASSERT_TRUE(f->BtChangePrim->isEnabled());
  QTest::mouseClick(f->BtChangePrim, Qt::LeftButton);
  TK_FormCSDim* e = f->PrimEditor.data();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->ShownFrame(), e->FrameCDSetInds);  // a private ordered list
  ASSERT_TRUE(e->FrameCDSetInds->GridS->SwitchCell(0, 1));  // element 1 leaves the list
  EXPECT_EQ(e->GetCSDimInds(), (std::vector<int32_t>{0, 2}));
  // Apply in the list editor reaches the correspondence window's PrimInds and rows and sets its
  // Changed; the stored vectors are compared only after that window's own BtOK.
  QTest::mouseClick(e->BtApply, Qt::LeftButton);
  EXPECT_EQ(f->PrimInds, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(f->FrameCDCor->GetSecInds(), (std::vector<int32_t>{2, 1}));
  EXPECT_TRUE(f->Changed);
  QTest::mouseClick(f->BtOK, Qt::LeftButton);
  EXPECT_TRUE(f->IsClosed());
  EXPECT_EQ(Ints(K_GetCDCorPrimary(Cor)), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(Ints(K_GetCDCorSecondary(Cor)), (std::vector<int32_t>{2, 1}));
  // Storing and closing through BtOK gives a single report, 3, while BtApply reports 0.
  EXPECT_EQ(codes, (std::vector<int>{3}));
}

TEST_F(CorEditor, ANewLinkedDimensionUnlinksEveryRow) {
  TK_UDCDIM* e = TK_UDCDIM::CreateAndInit("E", K_CDimsRoot);
  SetCDimTexts(e, {"E1", "E2"}, {"One", "Two"});
  TK_FormUDCDCor* f = OpenCor(Cor);
  ASSERT_NE(f, nullptr);
  TK_CSChoiceHooks choices = K_CSChoiceHooks();
  choices.ChooseObj = [&](const std::string&, TN_UDBase*, TK_UDFilter*, TN_UDBase*) -> TN_UDBase* { return e; };
  p3test::HooksScope choiceScope(K_SetCSChoiceHooks, choices);
  QTest::mouseClick(f->BtChangeSec, Qt::LeftButton);
  // The old links 2, 0, 1 counted elements of D. Even 0 and 1, which would fit the two elements of
  // E, are not carried over; -1 means no link.
  EXPECT_EQ(f->FrameCDCor->GetSecInds(), (std::vector<int32_t>{-1, -1, -1}));
  // the frame pairs a linked row with the rows from the first selected one
  TK_FrameCDCor* fr = f->FrameCDCor;
  // Selections count the heading as row 0, so row 2 here is element 1 of E, and row 3 below is the
  // third primary row. CellText counts data rows from 0, which makes that same row its row 2.
  fr->GridSec->SetGridSelection(1, 2, 2, fr->GridSec->GridColCount() - 1);
  fr->GridPrim->SetGridSelection(1, 3, 3, fr->GridPrim->GridColCount() - 1);
  QTest::mouseClick(fr->BtAdd, Qt::LeftButton);
  EXPECT_EQ(fr->GetSecInds(), (std::vector<int32_t>{-1, -1, 1}));
  EXPECT_EQ(fr->GridPrim->CellText(3, 2), "Two");
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  // The store moves the secondary list to E together with its indexes, which have meaning only
  // within that dimension.
  EXPECT_EQ(K_GetCSDimCDim(K_GetCDCorSecondary(Cor)), e);
  EXPECT_EQ(Ints(K_GetCDCorSecondary(Cor)), (std::vector<int32_t>{-1, -1, 1}));
  EXPECT_EQ(codes, (std::vector<int>{0}));
}

TEST_F(CorEditor, ASharedPrimaryListCannotChangeHere) {
  // Passing S1 as the primary list makes the correspondence use that object instead of a list of
  // its own, hence PrivatePrim is false.
  TK_UDCDCor* shared = TK_UDCDCor::CreateAndInit("Shared", S1, D, {}, arch);
  TK_FormUDCDCor* f = OpenCor(shared);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->PrivatePrim);
  EXPECT_EQ(f->PrimObj, S1);
  EXPECT_FALSE(f->BtChangePrim->isEnabled());
  // Called directly because the disabled button cannot reach it: the method itself must also
  // refuse to open the list editor.
  f->ChangePrimCSDim();
  EXPECT_EQ(f->PrimEditor.data(), nullptr);
  EXPECT_EQ(f->FrameCDCor->GridPrim->CellText(0, 0), "R3");  // S1 = [2, 1, 0]
}

TEST_F(CorEditor, ADamagedCorrespondenceOpensAndStoresWithoutItsBadEntries) {
  // Written straight into the stored vectors before the window opens. D has elements 0 to 2, so 7,
  // -3 and 11 name nothing: row 0 has a primary element but a blank link, row 1 a blank primary
  // but the link R1, row 2 again a blank link.
  SetInts(K_GetCDCorSecondary(Cor), {7, 0, -3});
  SetInts(K_GetCDCorPrimary(Cor), {0, 11, 2});
  TK_FormUDCDCor* f = OpenCor(Cor);
  ASSERT_NE(f, nullptr);
  TK_FrameCDCor* frame = f->FrameCDCor;
  EXPECT_EQ(frame->GridPrim->CellText(2, 0), "");
  EXPECT_EQ(frame->GridPrim->CellText(2, 1), "R1");
  EXPECT_EQ(frame->GridPrim->CellText(0, 1), "");  // primary entry 11 is no element
  EXPECT_EQ(frame->GridPrim->CellText(2, 2), "");
  // Clears the good link of row 1 as well and sets Changed, so that Apply has something to store.
  frame->DelAllItems();
  ASSERT_TRUE(f->Changed);
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  EXPECT_EQ(Ints(K_GetCDCorSecondary(Cor)), (std::vector<int32_t>{-1, -1, -1}));
  // The bad primary entry becomes -1 and its row stays, so both vectors keep three entries and
  // still match by position.
  EXPECT_EQ(Ints(K_GetCDCorPrimary(Cor)), (std::vector<int32_t>{0, -1, 2}));
}

}  // namespace
