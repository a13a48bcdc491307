// The extended block object editor: OK and Cancel for all with their close
// codes, the save question on closing and on switching objects in the list,
// a new block object named before its element type is asked, the
// attribute-type candidates of the program ini's [FERDBlock] files, the
// layout keys, and the edit function's place in the start-up order with
// its archive action frame opener.
#include "codes/ui/extended_block_form.h"

#include <QComboBox>
#include <QGroupBox>

#include <cstring>
#include <optional>

#include "base/ini_values.h"
#include "base/serial_io.h"
#include "codes/hooks.h"
#include "codes/registration.h"
#include "codes/ui/block_frames.h"
#include "codes/ui/extended_block_frame.h"
#include "codes/ui/relation_frames.h"
#include "codes/ui/time_stamp_frame.h"
#include "editors_fixture.h"
#include "forms/dialog_routines.h"
#include "forms/hooks.h"
#include "forms/ui/archive_actions_frame.h"
#include "hooks_scope.h"
#include "tree/record_object.h"
#include "tree/text_archive.h"
#include "tree/typed_values.h"
#include "tree/hooks.h"
#include "hooks_scope.h"

using namespace p3test;

namespace {

using VD = std::vector<double>;

// Opens editor windows on an in-memory archive and compares three things: the close codes the
// apply callback receives, the values stored in the block, and the ini keys. The fixture creates
// EB and swaps the string-selection dialog for a hook that records its caption and items and
// returns a scripted index. A typical test opens the editor with K_EditUDERDBlock, fetches it with
// Last, writes 99 into a cell and reports it with OnOuterChange, then closes or switches. Scripted
// answers must be in place before the step that asks, and ProcessDeferredDeletes follows a close
// so that no dying window reaches the next case.
struct ERBlockForms : EditorsTest {
  TK_UDCSDBlock* EB = nullptr;  // an extended block of three rows
  std::vector<std::string> typeCaptions;
  std::vector<std::string> typeItems;
  // The index the scripted type dialog returns. It stays -1 unless a test sets it, normally from
  // ERDoubleItem.
  int32_t typeAnswer = -1;
  // Worked out inside the dialog hook: true only when the rename dialog had already filled
  // renameName at the moment the type was asked.
  bool renamedBeforeType = false;
  std::string renameName, renameAliase;
  // Optional, so that the hooks go in after the base SetUp and the scope can be ended by hand
  // before the base TearDown.
  std::optional<p3test::HooksScope<TN_DialogHooks>> dialogScope;
  void SetUp() override {
    EditorsTest::SetUp();
    EB = TK_UDCSDBlock::CreateAndInit(K_FindSPLTypeCode("TK_ERDBDouble"), "EB", 0, 0, "EB", arch, 3, true);
    // The first value, 10, is what the tests expect to find again when an edit was not stored.
    SetDoubles(EB->R.get(), {10, 11, 12});
    // Starts from the hooks in force, so only SelectStringDlg is replaced and the rest keep
    // working.
    TN_DialogHooks dialogs = N_DialogHooks();
    dialogs.SelectStringDlg = [this](const p3::TStringList& items, int32_t, const std::string& caption,
                                     const std::string&) {
      typeCaptions.push_back(caption);
      renamedBeforeType = !renameName.empty();
      typeItems.clear();
      for (int i = 0; i < items.Count(); ++i) typeItems.push_back(items[i]);
      return typeAnswer;
    };
    dialogScope.emplace(N_SetDialogHooks, dialogs);
  }
  void TearDown() override {
    // The hook captures this fixture, so its scope ends first. Left to the member's destructor, it
    // would outlast the base TearDown.
    dialogScope.reset();
    EditorsTest::TearDown();
  }
  // Takes the last open form in the application's list, or null when none is open. Callers assert
  // on the result before using it.
  template <class T> T* Last() {
    auto open = Open<T>();
    return open.empty() ? nullptr : open.back();
  }
  // Looks the type up by object name in the list made with the same flag the editor's offer is
  // compared with, so the index fits the dialog even if the list order changes. Gives -1 when the
  // type is missing.
  static int32_t ERDoubleItem() {
    p3::TStringList items;
    K_GetDBlockElemTypesList(items, true);
    for (int i = 0; i < items.Count(); ++i)
      if (static_cast<TK_UDFieldsDescr*>(items.Objects(i))->ObjName.view() == "TK_ERDBDouble") return i;
    return -1;
  }
};

// The edit goes into the frame's matrix and reaches EB only on OK: 99 is stored with code 3, while
// Cancel leaves 10 and reports code 1.
TEST_F(ERBlockForms, ForAllRequestsCloseWithTheirCodes) {
  struct Case {
    const char* what;
    bool okToAll;
    int code;
    double stored;
  };
  const std::vector<Case> cases = {{"OK for all", true, 3, 99}, {"Cancel for all", false, 1, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    codes.clear();
    // Puts the values back, because the OK case leaves 99 in the shared block.
    SetDoubles(EB->R.get(), {10, 11, 12});
    K_EditUDERDBlock(EB, nullptr, true, Recorder());
    auto* f = Last<TK_FormUDERDBlock>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Blk, EB);
    EXPECT_EQ(p3::FromQString(f->EdID->text()), "EB");
    TK_FrameERDBlockEdit* fr = f->FrameERDBlockEdit;
    EXPECT_EQ(fr->Block, EB->R.get());
    EXPECT_FALSE(f->Changed);
    const double v = 99;
    ASSERT_NE(fr->FrameERDBDataEdit->CellPtr(0, 0), nullptr);
    // Writes straight into the cell's memory, past the grid, so the frame learns of it only
    // through the OnOuterChange call that follows.
    std::memcpy(fr->FrameERDBDataEdit->CellPtr(0, 0), &v, 8);
    fr->FrameERDBDataEdit->OnOuterChange();
    EXPECT_TRUE(f->Changed);
    if (c.okToAll) fr->FrameERDBDataEdit->OnOKToAll();
    else fr->FrameERDBDataEdit->OnCancelToAll();
    ProcessDeferredDeletes();
    EXPECT_EQ(codes, (std::vector<int>{c.code}));
    EXPECT_EQ(Doubles(EB->R.get())[0], c.stored);
  }
}

// Triggering the create action runs the whole dialogue in one call: parent chosen, name entered,
// element type selected. That is why all three answers are prepared before the trigger.
TEST_F(ERBlockForms, ANewBlockObjectIsNamedBeforeItsTypeIsAsked) {
  K_EditUDERDBlock(EB, nullptr, true, Recorder());
  auto* f = Last<TK_FormUDERDBlock>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(MenuTitles(f->findChild<QMenuBar*>("MainMenu")), (std::vector<std::string>{p3::Ru("Объект")}));
  TK_CSChoiceHooks choices = K_CSChoiceHooks();
  // Answers the object choice with the archive itself.
  choices.ChooseObj = [&](const std::string&, TN_UDBase*, TK_UDFilter*, TN_UDBase*) -> TN_UDBase* { return arch; };
  std::optional<p3test::HooksScope<TK_CSChoiceHooks>> choiceScope(std::in_place, K_SetCSChoiceHooks, choices);
  typeAnswer = ERDoubleItem();
  ASSERT_GE(typeAnswer, 0);
  // Leaves out the replacement texts, so the proposed name and alias are read and accepted as they
  // are.
  AnswerRename(&renameName, &renameAliase);
  f->CreateUDERDBlock->trigger();
  choiceScope.reset();
  EXPECT_TRUE(renamedBeforeType);
  EXPECT_EQ(renameName, "DataBlock");
  EXPECT_EQ(renameAliase, p3::Ru("Данные"));
  EXPECT_EQ(typeCaptions, (std::vector<std::string>{p3::Ru("Тип элемента блока данных")}));
  // only block types with the extended attributes are offered
  p3::TStringList er;
  K_GetDBlockElemTypesList(er, true);
  EXPECT_EQ(int32_t(typeItems.size()), er.Count());
  // The same window has moved from EB to the new object, which already counts as changed before
  // any cell is edited.
  ASSERT_NE(f->Blk, EB);
  ASSERT_NE(f->Blk, nullptr);
  EXPECT_TRUE(K_IsCSClass(f->Blk, K_UDERDBlockCI));
  EXPECT_EQ(f->Blk->R->ComplexCode, K_FindSPLTypeCode("TK_ERDBDouble").TypeCode);
  EXPECT_TRUE(f->Changed);
  f->OKExecute();
  ProcessDeferredDeletes();
  EXPECT_EQ(codes, (std::vector<int>{3}));
}

// The three file names must be in the ini before the editor opens, since the selectors are checked
// right after opening with no further loading step.
TEST_F(ERBlockForms, IniFilesLoadTheSelectorsAndTheLayoutGoesUnderFER) {
  K_InitSerialBufs();
  K_UDTextInit();
  const std::string data = P3_DATA;
  N_StringToMemIni("FERDBlock", "ComAttrsFName", data + "/blocks/block_attrs.sdt");
  N_StringToMemIni("FERDBlock", "RowAttrsFName", data + "/blocks/row_attrs.sdt");
  N_StringToMemIni("FERDBlock", "ColAttrsFName", data + "/blocks/column_attrs.sdt");
  K_EditUDERDBlock(EB, nullptr, true, Recorder());
  auto* f = Last<TK_FormUDERDBlock>();
  ASSERT_NE(f, nullptr);
  TK_FrameERDBlockEdit* fr = f->FrameERDBlockEdit;
  for (TK_TreeViewSelect* s : {fr->DBAttrsSelect, fr->RowsAttrsSelect, fr->ColsAttrsSelect}) {
    ASSERT_NE(s, nullptr);
    EXPECT_GE(s->CountItems(), 1);
  }
  // the block attributes from the file's candidate: with several the
  // selection dialog answers with the first
  {
    TK_SelectUDNodeHooks first;
    // Picks the root's first child. With an empty root it leaves the choice null and returns
    // false, as for a cancelled dialog.
    first.SelectUDNode = [](TN_UDBase* root, const std::string&, uint32_t, int32_t, TK_UDFilter*, TN_UDBase*& chosen,
                            std::string&) {
      chosen = root->DirLength() > 0 ? root->DirChild(0) : nullptr;
      return chosen != nullptr;
    };
    p3test::HooksScope scope(K_SetSelectUDNodeHooks, first);
    fr->SetDBAttrs->trigger();
  }
  EXPECT_NE(K_GetRArrayAt(&fr->ComAttrs), nullptr);
  EXPECT_FALSE(fr->GBAttrs->isHidden());
  fr->FrameRowsTStamps->TSStep = 4;
  f->CurStateToMemIni();
  // The frame's keys go to a section named after the form's own ini name with FER appended.
  const std::string section = f->BFIniName + "FER";
  std::string vis;
  N_MemIniToString(section, "GBAttrs.Visible", "", vis);
  EXPECT_EQ(vis, "True");
  EXPECT_EQ(N_MemIniToInt(section, "RowsTSStep", -1), 4);
  EXPECT_EQ(N_MemIniToInt(section, "PC.TabIndex", -1), 0);
  // Only the column step is altered in the ini. After reading back, 6 shows that the key was used,
  // and the row step is still the 4 written before.
  N_IntToMemIni(section, "ColsTSStep", 6);
  f->MemIniToCurState();
  EXPECT_EQ(fr->FrameColsTStamps->TSStep, 6);
  EXPECT_EQ(fr->FrameRowsTStamps->TSStep, 4);
  // Setting the block attributes counts as an edit, so the flag is cleared to let the window close
  // without a question.
  f->Changed = false;
  f->close();
  ProcessDeferredDeletes();
  // Freed once the editor is gone, and set to null so that no later test meets a dangling global.
  delete K_UDSerialBuf;
  K_UDSerialBuf = nullptr;
  delete K_UDSerialTextBuf;
  K_UDSerialTextBuf = nullptr;
}

// Empties both registries and lets K_ACSInit fill them again, so the order seen is the one
// start-up produces and not what earlier tests left.
TEST_F(ERBlockForms, EditFunctionJoinsTheStartUpOrderWithItsOpener) {
  K_ClearRAEditFuncs();
  K_ClearRAFVERegistries();
  K_ACSInit();
  const char* const order[] = {"TK_UDCSDBlock", "TK_UDDCSpace", "arrayof TK_CSDim", "arrayof TK_CDRel",
                               "TK_UDDCSSpace", "TK_UDERDBlock", "TK_UDCSDim"};
  // Starting at -1 makes the first index 0 or more. Later ones must exceed their predecessor, but
  // other functions may stand in between.
  int32_t prev = -1;
  for (const char* n : order) {
    const int32_t i = K_FindRAEditFunc(n);
    EXPECT_GT(i, prev) << n;
    prev = i;
  }
  ASSERT_NE(K_GetArchActsOpener("EditUDERDBlock"), nullptr);
  (*K_GetArchActsOpener("EditUDERDBlock"))(nullptr);
  ASSERT_EQ(Open<TK_FormUDERDBlock>().size(), 1u);
  EXPECT_TRUE(Open<TK_FormUDERDBlock>()[0]->isVisible());
  // Closed so that the count of one further down can only mean the window opened by the edit
  // function.
  Open<TK_FormUDERDBlock>()[0]->close();
  ProcessDeferredDeletes();
  bool changed = false;
  p3::HRef objRef = p3::HeapRef(EB);
  const int32_t k = K_FindRAEditFunc("TK_UDERDBlock");
  // In this mode the call comes back with the window still open, which the checks below depend on.
  // The fixture's TearDown closes it.
  K_GetRAEditFuncCont(k)->ShowMode = 1;
  K_CallRAEditFunc(k, &objRef, changed);
  ASSERT_EQ(Open<TK_FormUDERDBlock>().size(), 1u);
  EXPECT_EQ(Open<TK_FormUDERDBlock>()[0]->Blk, EB);
}

// The toolbar button must hand out the rebuild menu of whichever grid is on the current page. The
// data page comes last to show that its menu returns after the others.
TEST_F(ERBlockForms, TheRebuildDropDownFollowsTheGridOfThePage) {
  // rows by an embedded relation, so that the row page has a grid of its own
  p3::HRef d = p3::HeapRef(D);
  TK_RArray* rel = K_CreateCDRelRArray(&d, 1, 0, true);
  rel->ASetColsRows(1, 3);
  for (int32_t i = 0; i < 3; ++i) std::memcpy(rel->ElemPtr(i), &i, 4);
  // Offset 4 in the block's attributes holds the row relation. It is set before the editor opens,
  // so the row page is built with its grid.
  K_SetVArrayField(static_cast<uint8_t*>(EB->R->AttrsPtr()) + 4, p3::HeapRef(rel), EB->R->CountsUDRefs() ? 1 : 0);
  K_EditUDERDBlock(EB, nullptr, true, Recorder());
  auto* f = Last<TK_FormUDERDBlock>();
  ASSERT_NE(f, nullptr);
  TK_FrameERDBlockEdit* fr = f->FrameERDBlockEdit;
  ASSERT_NE(fr->FrameERDBDataEdit->PURebuildViewMenu, nullptr);
  EXPECT_EQ(f->TBRebuildCurFrame->menu(), fr->FrameERDBDataEdit->PURebuildViewMenu);
  const struct {
    int page;
    QMenu* menu;
  } cases[] = {{TK_FrameERDBlockEdit::CDInfoPage, fr->FrameCDIRefs->PURebuildViewMenu},
               {TK_FrameERDBlockEdit::RowsPage, fr->FrameRowECDRel->FrRACDRel->PURebuildViewMenu},
               {TK_FrameERDBlockEdit::DataPage, fr->FrameERDBDataEdit->PURebuildViewMenu}};
  for (const auto& c : cases) {
    fr->PageControl->setCurrentIndex(c.page);
    EXPECT_EQ(f->TBRebuildCurFrame->menu(), c.menu) << c.page;
  }
}

// Cancel keeps the window open and sends no code, No closes with 4 and leaves 10, Yes closes with
// 3 and stores 99.
TEST_F(ERBlockForms, ClosingAChangedEditorAsksToSave) {
  struct Case {
    int answer;
    bool stays;
    std::vector<int> codes;
    double stored;
  };
  const Case cases[] = {
      {p3::mrCancel, true, {}, 10},
      {p3::mrNo, false, {4}, 10},
      {p3::mrYes, false, {3}, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    codes.clear();
    // An old entry would satisfy the Logged check of the next case.
    msgs.log.clear();
    SetDoubles(EB->R.get(), {10, 11, 12});
    K_EditUDERDBlock(EB, nullptr, true, Recorder());
    auto* f = Last<TK_FormUDERDBlock>();
    ASSERT_NE(f, nullptr);
    TK_FrameERDBlockEdit* fr = f->FrameERDBlockEdit;
    const double v = 99;
    ASSERT_NE(fr->FrameERDBDataEdit->CellPtr(0, 0), nullptr);
    std::memcpy(fr->FrameERDBDataEdit->CellPtr(0, 0), &v, 8);
    fr->FrameERDBDataEdit->OnOuterChange();
    ASSERT_TRUE(f->Changed);
    // Queued first, because close asks its question before it returns.
    msgs.ui.PushAnswer(c.answer);
    f->close();
    EXPECT_TRUE(Logged("Данные были изменены - запомнить?"));
    EXPECT_EQ(!f->IsClosed(), c.stays);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(Doubles(EB->R.get())[0], c.stored);
    // After Cancel the edit is still pending, so the flag is dropped and the second close goes
    // through unasked.
    if (c.stays) {
      EXPECT_TRUE(f->Changed);
      f->Changed = false;
      f->close();
    }
    ProcessDeferredDeletes();
  }
}

// Cancel must undo the list's new selection in effect: the form stays on EB with its edit pending.
// No and Yes both move to the other block, and only Yes writes 99 into EB.
TEST_F(ERBlockForms, SwitchingInTheObjectListAsksToSaveFirst) {
  // Two rows against EB's three, with different values, so a mix-up of the blocks shows in the
  // data.
  TK_UDCSDBlock* other =
      TK_UDCSDBlock::CreateAndInit(K_FindSPLTypeCode("TK_ERDBDouble"), "EB2", 0, 0, "EB2", arch, 2, true);
  SetDoubles(other->R.get(), {20, 21});
  struct Case {
    int answer;
    bool switched;
    double stored;
  };
  const Case cases[] = {
      {p3::mrCancel, false, 10},
      {p3::mrNo, true, 10},
      {p3::mrYes, true, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    msgs.log.clear();
    SetDoubles(EB->R.get(), {10, 11, 12});
    K_EditUDERDBlock(EB, nullptr, true, Recorder());
    auto* f = Last<TK_FormUDERDBlock>();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->FrameUDList, nullptr);
    f->ListObject(other);
    f->ListObject(EB);  // EB on top, the other second
    QComboBox* cmb = f->FrameUDList->CmB;
    ASSERT_GE(cmb->count(), 2);
    TK_FrameERDBlockEdit* fr = f->FrameERDBlockEdit;
    const double v = 99;
    ASSERT_NE(fr->FrameERDBDataEdit->CellPtr(0, 0), nullptr);
    std::memcpy(fr->FrameERDBDataEdit->CellPtr(0, 0), &v, 8);
    fr->FrameERDBDataEdit->OnOuterChange();
    ASSERT_TRUE(f->Changed);
    msgs.ui.PushAnswer(c.answer);
    cmb->setCurrentIndex(1);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test sends it
    // itself.
    emit cmb->activated(1);
    EXPECT_TRUE(Logged("Данные были изменены - запомнить?"));
    EXPECT_EQ(Doubles(EB->R.get())[0], c.stored);
    EXPECT_EQ(f->Blk, c.switched ? other : EB);
    EXPECT_EQ(fr->Block, c.switched ? other->R.get() : EB->R.get());
    EXPECT_EQ(f->Changed, !c.switched);
    EXPECT_EQ(p3::FromQString(f->EdID->text()), c.switched ? "EB2" : "EB");
    // The save must go to the block being left, never to the one being opened.
    EXPECT_EQ(Doubles(other->R.get()), (VD{20, 21}));
    f->Changed = false;
    f->close();
    ProcessDeferredDeletes();
  }
}

}  // namespace
