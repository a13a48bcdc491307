// The data-block editor windows: Apply reports without counting as stored,
// the element-type question of an empty variable, OK and Cancel for all with
// their close codes, and the registered names with their places in the
// start-up order.
#include <optional>

#include "codes/ui/block_forms.h"

#include "codes/hooks.h"
#include "codes/registration.h"
#include "codes/ui/block_frames.h"
#include "editors_fixture.h"
#include "forms/dialog_routines.h"
#include "forms/hooks.h"
#include "forms/ui/archive_actions_frame.h"
#include "hooks_scope.h"
#include "tree/record_object.h"
#include "tree/typed_values.h"

using namespace p3test;

namespace {

using VD = std::vector<double>;

// Fixture for the editor windows. SetUp puts its own SelectStringDlg into a copy of the current
// dialog hooks, so a test sets the answer in advance and afterwards reads which questions were
// asked. The other hooks in the copy stay as they were.
struct BlockForms : EditorsTest {
  std::vector<std::string> typeCaptions;  // captions of the element-type questions
  std::vector<std::string> typeItems;     // the items of the last one
  int32_t typeAnswer = -1;                // the item chosen (-1: cancel)
  std::optional<p3test::HooksScope<TN_DialogHooks>> dialogScope;
  void SetUp() override {
    EditorsTest::SetUp();
    TN_DialogHooks dialogs = N_DialogHooks();
    dialogs.SelectStringDlg = [this](const p3::TStringList& items, int32_t, const std::string& caption,
                                     const std::string&) {
      typeCaptions.push_back(caption);
      // The captions pile up so a test can count the questions, while the items are replaced each
      // time and describe the last question alone.
      typeItems.clear();
      for (int i = 0; i < items.Count(); ++i) typeItems.push_back(items[i]);
      // Read through the captured fixture at the moment of the question, so a test may change
      // typeAnswer between two questions without installing the hook again.
      return typeAnswer;
    };
    dialogScope.emplace(N_SetDialogHooks, dialogs);
  }
  void TearDown() override {
    // The installed lambda captures this fixture, so its scope is ended before the base class
    // takes its own state down, the reverse of SetUp.
    dialogScope.reset();
    EditorsTest::TearDown();
  }
  // Gives null when no window of that type is open, so callers assert on the result before using
  // it.
  template <class T> T* Last() {
    auto open = Open<T>();
    return open.empty() ? nullptr : open.back();
  }
  // The index of the double block type among the element-type items.
  int32_t DoubleItem() {
    p3::TStringList items;
    // The index found here is later returned as the dialog's answer, which relies on the question
    // listing the types in the same order as this call does.
    K_GetDBlockElemTypesList(items, false);
    for (int i = 0; i < items.Count(); ++i)
      if (static_cast<TK_UDFieldsDescr*>(items.Objects(i))->ObjName.view() == "TK_CSDBDouble") return i;
    // The same value as a cancelled question: if the type were not listed, the tests would see a
    // cancel and fail on the missing block.
    return -1;
  }
};

TEST_F(BlockForms, ApplyReportsZeroAndTheEditFunctionStillReturnsFalse) {
  // Starts as true so that the false expected below can come from nothing but the call.
  bool result = true;
  // The steps are handed over before the editor is called, because that call blocks until its
  // window is closed.
  WhenModal([&] {
    auto* f = Last<TK_FormUDCSDBlock>();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->BtApply->isEnabled());
    // Reports a change without altering a cell, which is enough to arm Apply; the block therefore
    // still holds 10, 11, 12 at the end.
    f->FrameCSDBlockEdit->OnOuterChange();  // an edit in the frame
    EXPECT_EQ(Text(f->BtOK), "OK");
    QTest::mouseClick(f->BtApply, Qt::LeftButton);
    EXPECT_EQ(codes, (std::vector<int>{0}));
    EXPECT_FALSE(f->Changed);
    // With the edit applied nothing is pending, so the OK button turns into an exit button.
    // Clicking it adds code 4 after Apply's 0, and the edit function returns false although Apply
    // was used.
    EXPECT_EQ(Text(f->BtOK), p3::Ru("Выход"));
    QTest::mouseClick(f->BtOK, Qt::LeftButton);
  });
  result = K_EditUDCSDBlock(Blk, nullptr, false, Recorder());
  EXPECT_FALSE(result);
  EXPECT_EQ(codes, (std::vector<int>{0, 4}));
  EXPECT_EQ(Doubles(Blk->R.get()), (VD{10, 11, 12}));
}

TEST_F(BlockForms, AnEmptyVariableAsksForTheElementTypeAtOnce) {
  struct Case {
    bool choose;
    bool block;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    typeCaptions.clear();
    // One pass cancels the question and leaves the window without a block; the other picks the
    // double type and gets a new block that already counts as changed.
    typeAnswer = c.choose ? DoubleItem() : -1;
    p3::HRef var = 0;
    K_EditCSDBlockRArray(&var, nullptr, true, true, Recorder());
    auto* f = Last<TK_FormCSDBlock>();
    ASSERT_NE(f, nullptr);
    // Exactly one caption: the question comes up once, while the window is being opened, before
    // the test touches it.
    EXPECT_EQ(typeCaptions, (std::vector<std::string>{p3::Ru("Тип элемента блока данных")}));
    EXPECT_GE(typeItems.size(), 2u);
    EXPECT_EQ(f->BlockArray != nullptr, c.block);
    EXPECT_EQ(f->Changed, c.block);
    EXPECT_EQ(f->CreateCSDBlock->isEnabled(), true);
    if (c.block) {
      // a new block starts with one row; OK puts it into the variable
      EXPECT_EQ(f->FrameCSDBlockEdit->Matrix()->ARowCount(), 1);
      // Closes the window, and the deferred deletes then destroy it, so from here on the test
      // reads the variable and no longer uses f.
      f->OKExecute();
      ProcessDeferredDeletes();
      TK_RArray* a = K_GetRArrayAt(&var);
      ASSERT_NE(a, nullptr);
      EXPECT_TRUE(K_IsDBlockRArray(a));
      EXPECT_EQ(a->ComplexCode, K_FindSPLTypeCode("TK_CSDBDouble").TypeCode);
      // A one-row block made directly serves as the reference, so the test need not know which
      // value the element type gives a new cell.
      TK_RArray* one = K_CreateDBlockRArray(K_FindSPLTypeCode("TK_CSDBDouble"), 0, 0, 0, 1);
      EXPECT_EQ(Doubles(a), Doubles(one));
      TK_RArray::ARelease(one);
      TK_RArray::ARelease(a);
    } else {
      EXPECT_EQ(f->FrameCSDBlockEdit->Block, nullptr);
      EXPECT_TRUE(Choose(f->MnObject, "Выход"));
      ProcessDeferredDeletes();
      // Leaving through the menu without having chosen a type keeps the variable empty.
      EXPECT_EQ(var, 0u);
    }
  }
}

// OK for all closes with 2 for an array and 3 for a block object; Cancel for all closes both with
// 1. The stored column tells whether the cell value 99 reached the edited data or the old 10
// remained.
TEST_F(BlockForms, ForAllRequestsCloseWithTheirCodes) {
  struct Case {
    const char* what;
    bool object;
    bool okToAll;
    bool changed;
    int code;
    bool stored;
  };
  const std::vector<Case> cases = {
      {"array, nested OK for all", false, true, false, 2, true},
      {"array, Cancel for all", false, false, true, 1, false},
      {"object, nested OK for all", true, true, false, 3, true},
      {"object, Cancel for all", true, false, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    codes.clear();
    // The object case with OK writes 99 into the shared block, so the values are put back before
    // each case; the array copy below is taken from them as well.
    SetDoubles(Blk->R.get(), {10, 11, 12});
    p3::HRef var = 0;
    K_PutRArrayAt(&var, K_RCreateCopy(Blk->R.get(), 0x11));
    TK_FormBlockBase* f = nullptr;
    if (c.object) {
      K_EditUDCSDBlock(Blk, nullptr, true, Recorder());
      f = Last<TK_FormUDCSDBlock>();
    } else {
      K_EditCSDBlockRArray(&var, nullptr, true, true, Recorder());
      f = Last<TK_FormCSDBlock>();
    }
    ASSERT_NE(f, nullptr);
    TK_FrameCSDBlockEdit* fr = f->FrameCSDBlockEdit;
    // a value changed in the grid's cell
    const double v = 99;
    ASSERT_NE(fr->FrameCSDBDataEdit->CellPtr(0, 0), nullptr);
    // Writes past the grid, so no change is reported. The cancel cases still expect 10 in the
    // source, so this cell must belong to the frame's working data and not to the edited array.
    std::memcpy(fr->FrameCSDBDataEdit->CellPtr(0, 0), &v, 8);
    // Reported in the cancel cases alone: Cancel for all drops even an announced change, and OK
    // for all stores one the outer frame never heard of.
    if (c.changed) fr->OnOuterChange();
    if (c.okToAll) fr->FrameCSDBDataEdit->OnOKToAll();
    else fr->FrameCSDBDataEdit->OnCancelToAll();
    ProcessDeferredDeletes();
    EXPECT_EQ(codes, (std::vector<int>{c.code}));
    const TK_RArray* result = c.object ? Blk->R.get() : K_GetRArrayAt(&var);
    EXPECT_EQ(Doubles(result)[0], c.stored ? 99.0 : 10.0);
    // The copy was made for the object cases too, where the editor does not use it, so it is
    // released in either case.
    TK_RArray::ARelease(K_GetRArrayAt(&var));
  }
}

TEST_F(BlockForms, ANewBlockObjectAsksTheTypeBeforeItsNameAndStartsChanged) {
  K_EditUDCSDBlock(Blk, nullptr, true, Recorder());
  auto* f = Last<TK_FormUDCSDBlock>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(MenuTitles(f->findChild<QMenuBar*>("MainMenu")), (std::vector<std::string>{p3::Ru("Объект")}));
  EXPECT_FALSE(MenuItem(f->MnObject, "Переименовать блок данных ...")->isEnabled());
  std::vector<std::string> asked;
  TK_CSChoiceHooks choices = K_CSChoiceHooks();
  // Answers the question for the target catalog with arch and notes its caption, so the number of
  // questions can be checked later.
  choices.ChooseObj = [&](const std::string& c, TN_UDBase*, TK_UDFilter*, TN_UDBase*) -> TN_UDBase* {
    asked.push_back(c);
    return arch;
  };
  std::optional<p3test::HooksScope<TK_CSChoiceHooks>> choiceScope(std::in_place, K_SetCSChoiceHooks, choices);
  // cancelling the type question makes nothing
  typeAnswer = -1;
  f->CreateUDCSDBlockExecute();
  EXPECT_EQ(f->Blk, Blk);
  typeAnswer = DoubleItem();
  std::string name, aliase;
  // Prepared for the second attempt alone, since a cancelled type question is expected to end the
  // creation before a name is asked for.
  AnswerRename(&name, &aliase);
  f->CreateUDCSDBlockExecute();
  // The hook captures local variables by reference, so it is taken out as soon as the creation is
  // done, while the window stays open.
  choiceScope.reset();
  // Two captions for two attempts: the catalog is asked for even in the attempt whose type
  // question is cancelled.
  EXPECT_EQ(asked, (std::vector<std::string>(2, p3::Ru("Выбор каталога для сохранения объекта"))));
  EXPECT_EQ(typeCaptions, (std::vector<std::string>(2, p3::Ru("Тип элемента блока данных"))));
  EXPECT_EQ(name, "DataBlock");
  EXPECT_EQ(aliase, p3::Ru("Данные"));
  ASSERT_NE(f->Blk, Blk);
  ASSERT_NE(f->Blk, nullptr);
  EXPECT_EQ(f->Blk->Owner, arch);
  EXPECT_EQ(f->Blk->R->ComplexCode, K_FindSPLTypeCode("TK_CSDBDouble").TypeCode);
  EXPECT_TRUE(f->Changed);
  // Kept separately because the window, and f->Blk with it, is gone after OK.
  TK_UDCSDBlock* made = f->Blk;
  f->OKExecute();
  ProcessDeferredDeletes();
  EXPECT_EQ(codes, (std::vector<int>{3}));
  EXPECT_EQ(made->R->ARowCount(), 1);
}

TEST_F(BlockForms, EditFunctionsTakeTheirPlacesInTheStartUpOrder) {
  // Emptied first so that the positions found below come from K_ACSInit and not from earlier
  // registrations.
  K_ClearRAEditFuncs();
  K_ClearRAFVERegistries();
  K_ACSInit();
  const char* const order[] = {"TK_UDCSDBlock", "TK_UDDCSpace",  "arrayof TK_CSDim",
                               "arrayof TK_CDRel", "TK_UDDCSSpace", "TK_UDCSDim"};
  int32_t prev = -1;
  for (const char* n : order) {
    const int32_t i = K_FindRAEditFunc(n);
    // A name that is not registered gives a negative index, so starting from -1 this one
    // comparison checks both that each name is present and that the positions rise.
    EXPECT_GT(i, prev) << n;
    prev = i;
  }
  EXPECT_LT(K_FindRAEditFunc("TK_UDCDRel"), K_FindRAEditFunc("TK_UDCSDBlock"));
  ASSERT_NE(K_GetArchActsOpener("EditUDCSDBlock"), nullptr);
  (*K_GetArchActsOpener("EditUDCSDBlock"))(nullptr);
  ASSERT_EQ(Open<TK_FormUDCSDBlock>().size(), 1u);
  EXPECT_TRUE(Open<TK_FormUDCSDBlock>()[0]->isVisible());
  Open<TK_FormUDCSDBlock>()[0]->close();
  ProcessDeferredDeletes();
  EXPECT_NE(K_GetArchActsOpener("EditUDCDRel"), nullptr);
  // the block types' array names come with the routine run after the units load
  EXPECT_LT(K_FindRAEditFunc("arrayof TK_CSDBDouble"), 0);
  K_RegisterCSDBlockEditFuncs();
  p3::TStringList types;
  K_GetDBlockElemTypesList(types, false);
  ASSERT_GE(types.Count(), 2);
  std::shared_ptr<void> shared;
  for (int i = 0; i < types.Count(); ++i) {
    const std::string name =
        "arrayof " + std::string(static_cast<TK_UDFieldsDescr*>(types.Objects(i))->ObjName.view());
    const int32_t k = K_FindRAEditFunc(name);
    ASSERT_GE(k, 0) << name;
    // The first type's extension object is the reference; the others must hold the same object,
    // not an equal one.
    if (i == 0) shared = K_GetRAEditFuncCont(k)->Ext;
    EXPECT_EQ(K_GetRAEditFuncCont(k)->Ext, shared) << name;
  }
  EXPECT_LT(K_FindRAEditFunc("arrayof TK_ERDBDouble"), 0);
  // every registered name opens its editor
  bool changed = false;
  p3::HRef objRef = p3::HeapRef(Blk);
  const int32_t obj = K_FindRAEditFunc("TK_UDCSDBlock");
  // In this mode the call returns while the window is still open, which the checks after it depend
  // on.
  K_GetRAEditFuncCont(obj)->ShowMode = 1;
  K_CallRAEditFunc(obj, &objRef, changed);
  ASSERT_EQ(Open<TK_FormUDCSDBlock>().size(), 1u);
  EXPECT_EQ(Open<TK_FormUDCSDBlock>()[0]->Blk, Blk);
  p3::HRef var = 0;
  K_PutRArrayAt(&var, K_RCreateCopy(Blk->R.get(), 0x11));
  const int32_t arr = K_FindRAEditFunc("arrayof TK_CSDBDouble");
  K_GetRAEditFuncCont(arr)->ShowMode = 1;
  K_CallRAEditFunc(arr, &var, changed);
  ASSERT_EQ(Open<TK_FormCSDBlock>().size(), 1u);
  // Compared by address: the window refers to the variable's own array, so the variable must keep
  // it until the window is gone.
  EXPECT_EQ(Open<TK_FormCSDBlock>()[0]->BlockArray, K_GetRArrayAt(&var));
  // Loops over a copy of the form list, because closing a form may change the list during the
  // loop. Changed is cleared first so the forms close as unedited.
  for (QWidget* w : std::vector<QWidget*>(K_AppForms()))
    if (auto* f = qobject_cast<TK_FormCSEditBase*>(w)) {
      f->Changed = false;
      f->close();
    }
  ProcessDeferredDeletes();
  TK_RArray::ARelease(K_GetRArrayAt(&var));
}

}  // namespace
