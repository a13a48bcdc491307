// The record-array editor's record, array-size and test-data fill actions:
// new and destroyed records with their dialogs, the size of an array field
// and of the grid (1D and 2D), the fill kinds, the fill range's clamping,
// fills through the nested modal editors of the map-editor globals' fill
// records, and the actions in their menus.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>

#include "draw/array_utils.h"
#include "draw/hooks.h"
#include "forms/frame_descriptions.h"
#include "platform/format.h"
#include "draw/ui/form_placement.h"
#include "editor_forms_fixture.h"
#include "editors/ui/record_size_actions.h"
#include "forms/dialog_routines.h"
#include "forms/hooks.h"
#include "hooks_scope.h"
#include "tree/record_array.h"

using namespace edtest;

namespace {

struct RecordSizeTest : EditorFormsTest {
  // Each string dialog as "caption|initial text|width", answered from
  // answers (nullopt: Cancel; none left: Cancel).
  std::vector<std::string> asked;
  // nullopt and an empty queue both come back as Cancel and leave the text untouched, but nullopt
  // uses up one entry. A test can so place a Cancel between typed answers, as in nullopt, "many",
  // "0" for three calls in a row.
  std::deque<std::optional<std::string>> answers;
  // Each message box text, answered from msgAnswers (none left: Cancel).
  std::vector<std::string> questions;
  // The numbers are the box's result codes as the tests use them: 1 accepts the question, 2
  // cancels it.
  std::deque<int32_t> msgAnswers;
  // Optional, so that SetUp can start the scopes once the base is ready and TearDown can end them
  // before the base is torn down. As plain members they would last until the fixture object is
  // destroyed.
  std::optional<p3test::HooksScope<TN_DialogHooks>> dialogs;
  std::optional<p3test::HooksScope<TN_WorkAreaHooks>> workArea;
  // A four-byte reference cell, not a C++ pointer: it is read and written through K_GetRArrayAt,
  // K_PutRArrayAt and K_StoreRef. It must start at zero because TearDown reads it even after tests
  // that never put an array here.
  uint8_t recSlot[4] = {0, 0, 0, 0};

  // Order matters: the base fixture first, then the compiled unit, then the hooks. A failed ASSERT
  // in the base's SetUp returns only from that function, so HasFatalFailure has to be asked before
  // going on.
  void SetUp() override {
    EditorFormsTest::SetUp();
    if (HasFatalFailure()) return;
    TK_UDUnit* u = nullptr;
    int32_t r = 0;
    {
      // The error hooks are in force only for this block, that is for the compile itself; the last
      // message they collect is printed by the assertion below.
      p3test::HooksScope scope(K_SetSPLCompileErrorHooks, p3test::CompileErrorHooksOf(errors));
      r = K_CompileSPLUnitFile(std::string(P3_FIXTURES) + "/editors/record_size_values.spl", u, false, false);
    }
    ASSERT_EQ(r, K_splfCompiled) << errors.last;
    // A fixed work area keeps the placing of forms independent of the screen the tests run on.
    workArea.emplace(N_SetWorkAreaHooks, TN_WorkAreaHooks{[] { return TRect{0, 0, 999, 799}; }});
    // Starting from the hooks now in force keeps the other dialog hooks as they are; only the two
    // members assigned below change.
    TN_DialogHooks d = N_DialogHooks();
    d.EditStringDlg = [this](std::string& text, const std::string& caption, int32_t width, const std::string&) {
      // Logged before any answer is taken, because text is both input and output: here it still
      // holds the initial text. A field array of three elements gives "Enter RArray Size :|3|250".
      asked.push_back(caption + "|" + text + "|" + std::to_string(width));
      if (answers.empty()) return false;
      // A copy, not a reference: pop_front destroys the queue's own element before the value is
      // used.
      const std::optional<std::string> a = answers.front();
      answers.pop_front();
      if (!a) return false;
      text = *a;
      return true;
    };
    // The question is recorded even if no answer is queued, so a test can check the wording and
    // let the box cancel by itself.
    d.MessageDlg = [this](const std::string& m, int32_t, int32_t, const std::string&) {
      questions.push_back(m);
      if (msgAnswers.empty()) return 2;
      const int32_t a = msgAnswers.front();
      msgAnswers.pop_front();
      return a;
    };
    dialogs.emplace(N_SetDialogHooks, d);
  }
  // The windows go first, since open editors still work on the array in recSlot; deferred deletes
  // are run so that the forms are really gone before the release. The hooks stay until then, so a
  // question raised while closing still meets the script.
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    ProcessDeferredDeletes();
    // The reference is empty when a test never used recSlot or has already released it in its own
    // loop. Storing 0 afterwards leaves no stale reference behind.
    if (TK_RArray* a = K_GetRArrayAt(recSlot)) TK_RArray::ARelease(a);
    K_StoreRef(recSlot, 0);
    dialogs.reset();
    workArea.reset();
    EditorFormsTest::TearDown();
  }

  // n records of TRSRec, all zero, held by recSlot.
  TK_RArray* NewRecs(int32_t n) {
    // The slot must be empty before this call: tests that build records in a loop release the old
    // array and store 0 first. The array is not released here, so whoever clears recSlot later
    // does it.
    TK_RArray* a = K_RCreateByTypeCode(n, 0, TypeOf("TRSRec"));
    K_PutRArrayAt(recSlot, a);
    return a;
  }
  // The address of a field of record i of the array recSlot holds now.
  uint8_t* RecField(int32_t i, const char* name) {
    // The address is the start of element i plus the field's offset in the type description. It is
    // worked out anew at each call, so take it again after an Apply or a resize instead of keeping
    // it. The name must be a field of TRSRec.
    TK_UDFieldsDescr* d = K_GetTypeDescr(TypeOf("TRSRec").TypeCode);
    return static_cast<uint8_t*>(K_GetRArrayAt(recSlot)->ElemPtr(i)) +
           d->FDFieldsArray[size_t(d->IndexOfField(name))].FieldPos;
  }
  // The array a field of record i holds (null: nil).
  TK_RArray* FieldArray(int32_t i, const char* name) { return K_GetRArrayAt(RecField(i, name)); }
  // A new array of n elements of type elem put into field name of record i.
  TK_RArray* PutFieldArray(int32_t i, const char* name, const char* elem, int32_t n) {
    // The field must be nil beforehand, as in fresh records. The returned pointer lets the caller
    // fill the elements or shape the array, for example with ASetColsRows(3, 2) on an array
    // created with 0 elements.
    TK_RArray* a = K_RCreateByTypeCode(n, 0, TypeOf(elem));
    K_PutRArrayAt(RecField(i, name), a);
    return a;
  }
  TN_RAEditForm* OpenRecs() {
    // The editor gets the address of the slot, not the array, so recSlot has to outlive the form
    // and is where results are looked up after bnApplyClick.
    return N_PrepRAEditForm(0, nullptr, recSlot, "arrayof TRSRec", "", nullptr, nullptr, nullptr);
  }

  static TN_RAEditForm* ModalEditor() {
    // The editor under test has the same class as the nested one and is also a top-level widget;
    // IsModalShown is what tells them apart.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TN_RAEditForm*>(w); f && f->IsModalShown()) return f;
    return nullptr;
  }
  // Runs f on the nested editor once it is shown modally; after 500 tries
  // the test fails without waiting further (the action then hangs no test:
  // every modal editor left is closed by the caller's f or cancelled here).
  static void WhenModal(std::function<void(TN_RAEditForm*)> f, int tries = 500) {
    // Call this before the action that opens the dialog: the action does not return while the
    // dialog is up, and the timer fires inside the dialog's own event loop. Each miss arms a new 5
    // ms timer with one try less, so waiting ends after roughly 2.5 seconds at the earliest.
    QTimer::singleShot(5, [f = std::move(f), tries] {
      if (TN_RAEditForm* d = ModalEditor()) {
        // f has to end the dialog by OK or Cancel, otherwise the action that opened it never
        // returns to the test. Callers capture locals by reference, which works because f runs
        // while their action is still on the stack.
        f(d);
      } else if (tries > 0) {
        WhenModal(f, tries - 1);
      } else {
        // A non-fatal failure, because this runs in a timer callback: a fatal one would leave just
        // the lambda, not the test.
        ADD_FAILURE() << "no modal editor";
      }
    });
  }
};

// Element i as text by its type (colours in decimal).
std::string ElemText(const TK_RArray* a, int32_t i) {
  // Brings elements of different types to one text form, so a single table of expected strings
  // serves all the fill kinds.
  const void* p = a->ElemPtr(i);
  switch (a->ElemSType.TypeCode) {
    case K_isByte:
      return std::to_string(*static_cast<const uint8_t*>(p));
    case K_isInteger:
    case K_isColor: {
      int32_t v;
      // memcpy reads the four bytes without assuming that the element is aligned or really an
      // int32_t object. Colours share this path: 0x123456 comes out as "1193046".
      std::memcpy(&v, p, 4);
      return std::to_string(v);
    }
    case K_isFloat: {
      float v;
      std::memcpy(&v, p, 4);
      // %g drops trailing zeros, so 3.0 prints as "3" and matches what an integer or byte element
      // gives.
      return p3::Format("%g", double(v));
    }
    case K_isDouble: {
      double v;
      std::memcpy(&v, p, 8);
      return p3::Format("%g", v);
    }
    case K_isString:
      return static_cast<const K_PackedString*>(p)->Str();
    default:
      // Matches none of the expected texts, so a type not handled here shows up as a failed
      // comparison.
      return "?";
  }
}

// The elements must be doubles, as At<double> reads them so. A 2D array comes out flat, row after
// row with the column running fastest.
std::vector<double> Doubles(const TK_RArray* a) {
  std::vector<double> v;
  for (int32_t i = 0; i < TK_RArray::ALength(a); ++i) v.push_back(a->At<double>(i));
  return v;
}

}  // namespace

// ---------------------------------------------------------------- plain helpers

TEST(RecordSizeHelpers, FillKindOfTypeNames) {
  // Kind 1 covers numbers, 2 colours and 3 strings, which matches the three parameter records of
  // the fill test below; -1 means no fill. The match is exact: "arrayof double" with a small d,
  // the bare "Double" and the "varrayof" form all give -1.
  const struct {
    const char* name;
    int32_t kind;
  } rows[] = {
      {"arrayof Bool1", 1},    {"arrayof Byte", 1},    {"arrayof Integer", 1}, {"arrayof Float", 1},
      {"arrayof Double", 1},   {"arrayof Color", 2},   {"arrayof String", 3},  {"arrayof TN_UDBase", -1},
      {"Double", -1},          {"arrayof Short", -1},  {"arrayof double", -1}, {"", -1},
      {"varrayof Double", -1}, {"arrayof TRSRec", -1},
  };
  for (const auto& r : rows) EXPECT_EQ(N_GetFillKind(r.name), r.kind) << r.name;
}

TEST(RecordSizeHelpers, FillRangeIsClamped) {
  // First the begin is brought into 0 to count - 1, then the number is fitted to what is left.
  // With whole set the given number is ignored: 5, 2, 1 gives 3 elements from 2. Without it the
  // number is only cut: 5, 7, 3 moves the begin to 4 and leaves 5 - 4 = 1. A begin raised from -1
  // to 0 does not shorten the number.
  const struct {
    int32_t count, first, num;
    bool whole;
    int32_t wantFirst, wantNum;
  } rows[] = {
      {5, -4, 1, true, 0, 5},                           // before the dialog: negative begin, the whole rest
      {5, 2, 1, true, 2, 3},    {5, 9, 0, true, 4, 1},  // begin past the end: the last element
      {0, 3, 7, true, 0, 0},                            // an empty target fills nothing
      {5, 3, 100, false, 3, 2},                         // after the dialog: the count cut at the end
      {5, 1, 2, false, 1, 2},   {5, -1, 2, false, 0, 2}, {5, 7, 3, false, 4, 1}, {0, 0, 4, false, 0, 0},
  };
  for (const auto& r : rows) {
    // The clamp changes its last two arguments in place, so it works on copies and the row keeps
    // its input for the failure message.
    int32_t first = r.first, num = r.num;
    N_ClampFillRange(r.count, r.whole, first, num);
    EXPECT_EQ(first, r.wantFirst) << r.count << " " << r.first << " " << r.num << " " << r.whole;
    EXPECT_EQ(num, r.wantNum) << r.count << " " << r.first << " " << r.num << " " << r.whole;
  }
}

// ---------------------------------------------------------------- the actions in the form

TEST_F(RecordSizeTest, ActionsSitInTheirMenus) {
  NewRecs(1);
  TN_RAEditForm* f = OpenRecs();
  const struct {
    QAction* action;
    QMenu* menu;
    const char* caption;
    const char* hint;
  } rows[] = {
      {f->aEdCreateNewRecords, f->EditMMI, "Create New Records", "Создать новые записи"},
      {f->aEdDestroySelectedRecords, f->EditMMI, "Destroy Selected Records",
       "Удалить записи, содержащие выделенные поля"},
      {f->aAESetRArraySize, f->ArrayEditMMI, "Set RArray Size", "Изменить количество элементов массива"},
      {f->aAESet2DRArraySize, f->ArrayEditMMI, "Set 2D RArray Dimensions", ""},
      {f->aAESetRArraysSizes, f->ArrayEditMMI, "Set All RArrays Sizes", "Изменить количество элементов всех массивов"},
      {f->aAEFillRArray, f->ArrayEditMMI, "Fill RArray by Test Data", "Заполнить элементы массива"},
      {f->aAEFill2DRArray, f->ArrayEditMMI, "Fill 2D RArray by Test Data", ""},
      {f->aIEView2DRArray, f->miOther, "aIEView2DRArray", ""},
  };
  for (const auto& r : rows) {
    ASSERT_NE(r.action, nullptr) << r.caption;
    EXPECT_EQ(r.action->text().toStdString(), r.caption);
    if (*r.hint) {
      // Tool tips are compared only for rows that give a hint text.
      EXPECT_EQ(r.action->toolTip().toStdString(), r.hint) << r.caption;
    }
    EXPECT_TRUE(r.menu->actions().contains(r.action)) << r.caption;
  }
}

// ---------------------------------------------------------------- records

TEST_F(RecordSizeTest, CreateNewRecords) {
  NewVals(3);
  // The values 10, 11, 12 mark the old records, so the checks can tell where each one ended up; a
  // new record shows as 0.
  for (int32_t i = 0; i < 3; ++i) Put<int32_t>(Field(i, "Int"), 10 + i);
  TN_RAEditForm* f = OpenValsEditor();
  // without Shift: one record at the end, no question
  f->aEdCreateNewRecordsExecute();
  f->bnApplyClick();
  EXPECT_TRUE(asked.empty());
  ASSERT_EQ(K_GetRArrayAt(slot)->ALength(), 4);
  EXPECT_EQ(Get<int32_t>(Field(2, "Int")), 12);
  EXPECT_EQ(Get<int32_t>(Field(3, "Int")), 0);
  {
    // Holding Shift is what makes the action ask for a number. The key counts as held until the
    // end of this block.
    HeldKey shift(p3::VK_SHIFT);
    // Cancel, a word and 0 add nothing
    answers = {std::nullopt, std::string("many"), std::string("0")};
    // One answer is used per call, in order. None of the three may change the array, so the count
    // stays at the 4 left by the first part.
    for (int k = 0; k < 3; ++k) f->aEdCreateNewRecordsExecute();
    f->bnApplyClick();
    EXPECT_EQ(K_GetRArrayAt(slot)->ALength(), 4);
    // two records before the selected second one
    f->RAEditFrame->SetDataSelection(0, 1, 1, 0);
    // The selection is data row 1, counted from 0, and the new records go in front of it.
    answers = {std::string("2")};
    f->aEdCreateNewRecordsExecute();
  }
  f->bnApplyClick();
  // Three refused calls and one accepted; the first call, made without Shift, asked nothing.
  ASSERT_EQ(asked.size(), 4u);
  for (const std::string& a : asked) EXPECT_EQ(a, "Enter number of New Records:|1|-1");
  ASSERT_EQ(K_GetRArrayAt(slot)->ALength(), 6);
  // Before the last call the values were 10, 11, 12, 0. Two zero records put in at index 1 give
  // 10, 0, 0, 11, 12, 0.
  const int32_t want[] = {10, 0, 0, 11, 12, 0};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(Get<int32_t>(Field(i, "Int")), want[i]) << i;
}

TEST_F(RecordSizeTest, DestroySelectedRecordsAsksForElementNumbers) {
  NewVals(6);
  for (int32_t i = 0; i < 6; ++i) Put<int32_t>(Field(i, "Int"), 10 + i);
  TN_RAEditForm* f = OpenValsEditor();
  TK_FrameRAEdit* fr = f->RAEditFrame;
  // grid rows 3 to 5: elements 2 to 4; Cancel keeps them
  fr->SetDataSelection(0, 2, 4, 0);
  msgAnswers = {2};
  f->aEdDestroySelectedRecordsExecute();
  f->bnApplyClick();
  ASSERT_EQ(questions.size(), 1u);
  // The text is compared exactly as the action writes it, with the trailing space. The numbers are
  // element indices from 0, one less than the grid rows.
  EXPECT_EQ(questions[0], "Are You shure to Destroy records from 2 to 4? ");
  EXPECT_EQ(K_GetRArrayAt(slot)->ALength(), 6);
  // OK removes them
  fr->SetDataSelection(0, 2, 4, 0);
  msgAnswers = {1};
  f->aEdDestroySelectedRecordsExecute();
  f->bnApplyClick();
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[1], questions[0]);
  ASSERT_EQ(K_GetRArrayAt(slot)->ALength(), 3);
  // Out of 10 to 15 the elements 2, 3 and 4 (12, 13, 14) are gone.
  const int32_t want[] = {10, 11, 15};
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Get<int32_t>(Field(i, "Int")), want[i]) << i;
  // the first row alone asks from 0 to 0
  fr->SetDataSelection(0, 0, 0, 0);
  // No answer is queued, so the box cancels and the record stays; the count of 3 at the end of the
  // test relies on that.
  f->aEdDestroySelectedRecordsExecute();
  ASSERT_EQ(questions.size(), 3u);
  EXPECT_EQ(questions[2], "Are You shure to Destroy records from 0 to 0? ");
  // nothing selected: the status, no question, nothing removed
  fr->SetGridSelection(-2, -2, -2, -2);
  // A negative Left is how the frame shows an empty selection. Without this check the rest could
  // pass or fail for another reason.
  ASSERT_LT(fr->Selection.Left, 0);
  f->aEdDestroySelectedRecordsExecute();
  EXPECT_EQ(f->StatusText(), "No Selected Records!");
  EXPECT_EQ(questions.size(), 3u);
  f->bnApplyClick();
  EXPECT_EQ(K_GetRArrayAt(slot)->ALength(), 3);
}

// ---------------------------------------------------------------- array sizes

TEST_F(RecordSizeTest, SetRArraySizeOfAFieldArray) {
  // For a field array 0 is a valid size and empties it, while -1 is refused. A nil array is
  // offered as -1 and is created by a valid answer if the field's type names an element type, as
  // for "Nums". For "Any" there is none, so it stays nil.
  const struct {
    const char* field;
    int32_t before;  // elements of the field array (-1: nil)
    std::optional<std::string> answer;
    const char* asked;
    int32_t after;  // -1: nil
    const char* status;
  } rows[] = {
      {"Nums", 3, "5", "Enter RArray Size :|3|250", 5, "RArray Size Set To 5"},
      {"Nums", 3, "0", "Enter RArray Size :|3|250", 0, "RArray Size Set To 0"},    // emptied
      {"Nums", -1, "2", "Enter RArray Size :|-1|250", 2, "RArray Size Set To 2"},  // created
      {"Strs", 1, "4", "Enter RArray Size :|1|250", 4, "RArray Size Set To 4"},
      {"Any", -1, "2", "Enter RArray Size :|-1|250", -1, "before"},  // untyped nil: nothing
      {"Nums", 3, "many", "Enter RArray Size :|3|250", 3, "before"},
      {"Nums", 3, std::nullopt, "Enter RArray Size :|3|250", 3, "before"},
      {"Nums", -1, "-1", "Enter RArray Size :|-1|250", -1, "before"},
  };
  for (const auto& r : rows) {
    NewRecs(1);
    if (r.before >= 0) {
      TK_RArray* a = PutFieldArray(0, r.field, std::string(r.field) == "Strs" ? "String" : "Double", r.before);
      if (std::string(r.field) == "Nums")
        for (int32_t i = 0; i < r.before; ++i) a->At<double>(i) = 1.5 + i;
    }
    TN_RAEditForm* f = OpenRecs();
    ASSERT_TRUE(SetCell(f->RAEditFrame, r.field, 0)) << r.field;
    // A marker text: a refused or cancelled answer must leave the status alone, so "before" is
    // still there afterwards. The later tests use it in the same way.
    f->ShowStatus("before");
    asked.clear();
    answers = {r.answer};
    f->aAESetRArraySizeExecute();
    EXPECT_EQ(f->StatusText(), r.status) << r.field << " " << r.answer.value_or("(cancel)");
    f->bnApplyClick();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], r.asked);
    const TK_RArray* a = FieldArray(0, r.field);
    EXPECT_EQ(a ? a->ALength() : -1, r.after) << r.field << " " << r.answer.value_or("(cancel)");
    if (a && std::string(r.field) == "Nums" && r.before > 0) {
      // the elements kept keep their values, new ones are zero
      for (int32_t i = 0; i < std::min(r.before, r.after); ++i) EXPECT_EQ(a->At<double>(i), 1.5 + i);
      for (int32_t i = r.before; i < r.after; ++i) EXPECT_EQ(a->At<double>(i), 0.0);
    }
    // The form goes before the array it edits, and the slot is emptied because NewRecs fills it
    // again in the next round.
    f->close();
    ProcessDeferredDeletes();
    TK_RArray::ARelease(K_GetRArrayAt(recSlot));
    K_StoreRef(recSlot, 0);
  }
}

TEST_F(RecordSizeTest, SetRArraySizeOfTheGrid) {
  NewVals(3);
  for (int32_t i = 0; i < 3; ++i) Put<int32_t>(Field(i, "Int"), 10 + i);
  TN_RAEditForm* f = OpenValsEditor();
  // The current cell picks the target: on a plain field the action resizes the edited array
  // itself, here the records, and asks with another caption.
  ASSERT_TRUE(SetCell(f->RAEditFrame, "Int", 0));
  // One editor serves all the rows, so their order matters: each question offers the size the row
  // before left, 3, then 5 four times. Unlike a field array, the grid refuses 0.
  const struct {
    std::optional<std::string> answer;
    const char* asked;
    int32_t records;
    const char* status;
  } rows[] = {
      {"5", "Enter New RArray Size :|3|250", 5, "RArray Size Set To 5"},
      {"0", "Enter New RArray Size :|5|250", 5, "before"},  // must be above 0
      {"x", "Enter New RArray Size :|5|250", 5, "before"},
      {std::nullopt, "Enter New RArray Size :|5|250", 5, "before"},
      {"2", "Enter New RArray Size :|5|250", 2, "RArray Size Set To 2"},
  };
  for (const auto& r : rows) {
    f->ShowStatus("before");
    asked.clear();
    answers = {r.answer};
    f->aAESetRArraySizeExecute();
    EXPECT_EQ(f->StatusText(), r.status) << r.answer.value_or("(cancel)");
    f->bnApplyClick();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], r.asked);
    EXPECT_EQ(K_GetRArrayAt(slot)->ALength(), r.records) << r.answer.value_or("(cancel)");
  }
  // After growing to 5 and shrinking to 2 the first two records still have their values.
  EXPECT_EQ(Get<int32_t>(Field(0, "Int")), 10);
  EXPECT_EQ(Get<int32_t>(Field(1, "Int")), 11);
}

TEST_F(RecordSizeTest, SetRArraysSizesOnlyForAFieldArray) {
  NewRecs(1);
  // The other array fields of the record stay nil, which is why the questions for "Strs" and "Any"
  // offer -1 below.
  PutFieldArray(0, "Ints", "Integer", 2);
  TN_RAEditForm* f = OpenRecs();
  // a plain field: the status, no question
  ASSERT_TRUE(SetCell(f->RAEditFrame, "Name", 0));
  f->aAESetRArraysSizesExecute();
  EXPECT_EQ(f->StatusText(), "Is not An RArray of RArrays!");
  EXPECT_TRUE(asked.empty());
  // The rows share one editor and build on each other: "Ints" goes from 2 to 4 in the first, so
  // the last offers 4 and has to keep it when -2 is refused.
  const struct {
    const char* field;
    std::string answer;
    const char* asked;
    int32_t after;
    const char* status;
  } rows[] = {
      {"Ints", "4", "Enter RArray Size :|2|250", 4, "RArray Size Set To 4"},
      {"Strs", "3", "Enter RArray Size :|-1|250", 3, "RArray Size Set To 3"},
      {"Any", "3", "Enter RArray Size :|-1|250", -1, "before"},
      {"Ints", "-2", "Enter RArray Size :|4|250", 4, "before"},
  };
  for (const auto& r : rows) {
    ASSERT_TRUE(SetCell(f->RAEditFrame, r.field, 0)) << r.field;
    f->ShowStatus("before");
    asked.clear();
    answers = {r.answer};
    f->aAESetRArraysSizesExecute();
    EXPECT_EQ(f->StatusText(), r.status) << r.field << " " << r.answer;
    f->bnApplyClick();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], r.asked);
    const TK_RArray* a = FieldArray(0, r.field);
    EXPECT_EQ(a ? a->ALength() : -1, r.after) << r.field << " " << r.answer;
  }
}

TEST_F(RecordSizeTest, Set2DDimensionsOfAFieldArray) {
  // The numbers are columns, then rows. Both must be given and above 0 for a field array: "0 4"
  // and the single "4" change nothing. A nil array is offered as "-1 -1" and "3 2" creates it.
  const struct {
    const char* field;
    int32_t cols, rows;  // before (-1: nil)
    std::string answer;
    const char* asked;
    int32_t wantCols, wantRows;  // -1: nil
    const char* status;
  } rows[] = {
      {"Nums", -1, -1, "3 2", "Enter 2D RArray NX NY :|-1 -1|300", 3, 2, "2D RArray NX NY Set To  3 2 "},
      {"Nums", 3, 2, "2 4", "Enter 2D RArray NX NY :|3 2|300", 2, 4, "2D RArray NX NY Set To  2 4 "},
      {"Nums", 3, 2, "0 4", "Enter 2D RArray NX NY :|3 2|300", 3, 2, "before"},
      {"Nums", 3, 2, "4", "Enter 2D RArray NX NY :|3 2|300", 3, 2, "before"},
      {"Any", -1, -1, "2 2", "Enter 2D RArray NX NY :|-1 -1|300", -1, -1, "before"},
  };
  for (const auto& r : rows) {
    NewRecs(1);
    if (r.cols > 0) PutFieldArray(0, r.field, "Double", 0)->ASetColsRows(r.cols, r.rows);
    TN_RAEditForm* f = OpenRecs();
    ASSERT_TRUE(SetCell(f->RAEditFrame, r.field, 0));
    f->ShowStatus("before");
    asked.clear();
    answers = {r.answer};
    f->aAESet2DRArraySizeExecute();
    EXPECT_EQ(f->StatusText(), r.status) << r.answer;
    f->bnApplyClick();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], r.asked);
    const TK_RArray* a = FieldArray(0, r.field);
    // A nil array leaves both at -1, the same mark the table uses.
    int32_t c = -1, n = -1;
    if (a) TK_RArray::AColsRows(a, c, n);
    EXPECT_EQ(c, r.wantCols) << r.answer;
    EXPECT_EQ(n, r.wantRows) << r.answer;
    if (a) {
      EXPECT_EQ(a->ALength(), c * n);
    }
    f->close();
    ProcessDeferredDeletes();
    TK_RArray::ARelease(K_GetRArrayAt(recSlot));
    K_StoreRef(recSlot, 0);
  }
}

TEST_F(RecordSizeTest, Set2DDimensionsOfTheGrid) {
  // A local slot that TearDown knows nothing about, so the test itself has to close the form and
  // release the array at the end.
  uint8_t var[4] = {};
  TK_RArray* m = K_RCreateByTypeCode(0, 0, TypeOf("Double"));
  m->ASetColsRows(3, 2);
  for (int32_t i = 0; i < 6; ++i) m->At<double>(i) = i + 1;  // rows (1 2 3) (4 5 6)
  K_PutRArrayAt(var, m);
  TN_RAEditForm* f = N_PrepRAEditForm(0, nullptr, var, "arrayof Double", "", nullptr, nullptr, nullptr);
  ASSERT_TRUE(f->aAEEditAs1DRArray->isVisible());  // the matrix view
  // The rows build on each other: 3 by 2, then 4 by 3, 2 by 3, 2 by 3 and 2 by 1. In the grid a
  // single 0 keeps that dimension, unlike in a field array, though the status repeats the numbers
  // as typed. Two zeros are refused.
  const struct {
    std::string answer;
    const char* asked;
    int32_t cols, rows;
    const char* status;
  } rows[] = {
      {"4 3", "Enter 2D RArray NX NY :|3 2|300", 4, 3, "2D RArray NX NY Set To  4 3 "},
      {"2 0", "Enter 2D RArray NX NY :|4 3|300", 2, 3, "2D RArray NX NY Set To  2 0 "},  // rows kept
      {"0 0", "Enter 2D RArray NX NY :|2 3|300", 2, 3, "before"},
      {"2 1", "Enter 2D RArray NX NY :|2 3|300", 2, 1, "2D RArray NX NY Set To  2 1 "},
  };
  for (const auto& r : rows) {
    f->ShowStatus("before");
    asked.clear();
    answers = {r.answer};
    f->aAESet2DRArraySizeExecute();
    EXPECT_EQ(f->StatusText(), r.status) << r.answer;
    f->bnApplyClick();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], r.asked);
    const TK_RArray* a = K_GetRArrayAt(var);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->AColCount(), r.cols) << r.answer;
    EXPECT_EQ(a->ARowCount(), r.rows) << r.answer;
  }
  // the kept corner keeps its values
  const TK_RArray* a = K_GetRArrayAt(var);
  // The last shape is one row of two columns, so elements 0 and 1 must be the 1 and 2 that began
  // the first row.
  EXPECT_EQ(a->At<double>(0), 1.0);
  EXPECT_EQ(a->At<double>(1), 2.0);
  f->close();
  ProcessDeferredDeletes();
  TK_RArray::ARelease(K_GetRArrayAt(var));
}

// ---------------------------------------------------------------- fills

TEST_F(RecordSizeTest, FillsByKindThroughTheNestedEditor) {
  TN_MEGlobObj& g = *N_MEGlobObj;
  // Three elements from 1 to 5 in equal steps give 1, 3, 5. The amplitude of 0, scale of 1 and
  // shift of 0 leave these values as they are.
  g.RAFillNumParams.FuncType = 2;  // linear from V1 to V2
  g.RAFillNumParams.V1 = 1;
  g.RAFillNumParams.V2 = 5;
  g.RAFillNumParams.RandAmpl = 0;
  g.RAFillNumParams.Scale = 1;
  g.RAFillNumParams.Shift = 0;
  g.RAFillNumParams.AddFlag = 0;
  g.RAFillNumParams.NumDigits = 3;
  // The fills start at element 0. The number of elements is not set here, because the action
  // offers the whole rest of the array before the dialog opens.
  g.RAFillNumParams.FirstInd = g.RAFillColParams.FirstInd = g.RAFillStrParams.FirstInd = 0;
  g.RAFillColParams.Mode = 1;  // between two equal colours: that colour
  g.RAFillColParams.Color1 = g.RAFillColParams.Color2 = 0x123456;
  g.RAFillStrParams.Mode = 0;
  g.RAFillStrParams.Flags = 0;
  // The %d takes the element's index, counted from 0, so the strings are "<0>", "<1>", "<2>".
  g.RAFillStrParams.Format.Assign("<%d>");
  const struct {
    const char* field;
    const char* elem;
    const char* editorType;  // the nested editor's record type
    std::vector<std::string> want;
  } rows[] = {
      {"Nums", "Double", "TN_RAFillNumParams", {"1", "3", "5"}},
      {"Ints", "Integer", "TN_RAFillNumParams", {"1", "3", "5"}},
      {"Bytes", "Byte", "TN_RAFillNumParams", {"1", "3", "5"}},
      {"Flts", "Float", "TN_RAFillNumParams", {"1", "3", "5"}},
      {"Cols", "Color", "TN_RAFillColParams", {"1193046", "1193046", "1193046"}},
      {"Strs", "String", "TN_RAFillStrParams", {"<0>", "<1>", "<2>"}},
  };
  for (const auto& r : rows) {
    NewRecs(1);
    PutFieldArray(0, r.field, r.elem, 3);
    TN_RAEditForm* f = OpenRecs();
    ASSERT_TRUE(SetCell(f->RAEditFrame, r.field, 0)) << r.field;
    std::string shownType;
    // Armed before the action, which blocks until bnOKClick ends the nested editor. The type name
    // is noted first, as it shows which parameter record the field's type led to.
    WhenModal([&](TN_RAEditForm* d) {
      shownType = d->EditedTypeName + " " + d->FrameDescrName;
      d->bnOKClick();
    });
    f->aAEFillRArrayExecute();
    EXPECT_EQ(shownType, std::string(r.editorType) + " " + r.editorType + "FormDescr");
    EXPECT_EQ(f->StatusText(), "RArray Filled OK") << r.field;
    f->bnApplyClick();
    const TK_RArray* a = FieldArray(0, r.field);
    ASSERT_NE(a, nullptr);
    std::vector<std::string> got;
    for (int32_t i = 0; i < a->ALength(); ++i) got.push_back(ElemText(a, i));
    EXPECT_EQ(got, r.want) << r.field;
    f->close();
    ProcessDeferredDeletes();
    TK_RArray::ARelease(K_GetRArrayAt(recSlot));
    K_StoreRef(recSlot, 0);
  }
}

TEST_F(RecordSizeTest, FillRefusalsAndCancel) {
  NewRecs(1);
  PutFieldArray(0, "Objs", "TN_UDBase", 2);
  // Only element 1 is set; element 0 keeps the zero it was created with, which gives the 0 and 7
  // expected at the end.
  PutFieldArray(0, "Nums", "Double", 2)->At<double>(1) = 7;
  TN_RAEditForm* f = OpenRecs();
  // no array to fill: an array of references, a plain field, a nil array
  for (const char* field : {"Objs", "Name", "Ints"}) {
    ASSERT_TRUE(SetCell(f->RAEditFrame, field, 0)) << field;
    f->ShowStatus("before");
    f->aAEFillRArrayExecute();
    EXPECT_EQ(f->StatusText(), "Nothing to fill!") << field;
  }
  EXPECT_EQ(ModalEditor(), nullptr);
  // Cancel in the nested editor: the status cleared, nothing filled
  ASSERT_TRUE(SetCell(f->RAEditFrame, "Nums", 0));
  f->ShowStatus("before");
  bool shown = false;
  WhenModal([&](TN_RAEditForm* d) {
    shown = true;
    d->bnCancelClick();
  });
  f->aAEFillRArrayExecute();
  // Proves the nested editor did open: an empty status alone would not show where the action
  // stopped.
  EXPECT_TRUE(shown);
  EXPECT_EQ(f->StatusText(), "");
  f->bnApplyClick();
  EXPECT_EQ(Doubles(FieldArray(0, "Nums")), (std::vector<double>{0, 7}));
}

TEST_F(RecordSizeTest, FillRangeClampedBeforeAndAfterTheDialog) {
  TN_MEGlobObj& g = *N_MEGlobObj;
  g.RAFillNumParams.FuncType = 2;
  g.RAFillNumParams.V1 = 10;
  g.RAFillNumParams.V2 = 10;  // every filled element 10
  g.RAFillNumParams.RandAmpl = 0;
  g.RAFillNumParams.Scale = 1;
  g.RAFillNumParams.Shift = 0;
  g.RAFillNumParams.AddFlag = 0;
  // The range is clamped twice. In the first row -4 and 1 are offered as 0 and 5; typing 3 and 100
  // then leaves 2 elements from 3. In the second, 9 and 3 become the last element alone. In the
  // third, -2 and 2 become 2 elements from 0.
  const struct {
    int32_t first, num;                // the globals' record before
    int32_t offeredFirst, offeredNum;  // what the nested editor shows
    int32_t editFirst, editNum;        // typed into it
    std::vector<double> want;
  } rows[] = {
      {-4, 1, 0, 5, 3, 100, {1, 2, 3, 10, 10}},  // the count cut at the end
      {2, 0, 2, 3, 9, 3, {1, 2, 3, 4, 10}},      // a begin past the end: the last element
      {7, 1, 4, 1, -2, 2, {10, 10, 3, 4, 5}},    // a negative begin: from 0
  };
  for (const auto& r : rows) {
    NewRecs(1);
    TK_RArray* a = PutFieldArray(0, "Nums", "Double", 5);
    for (int32_t i = 0; i < 5; ++i) a->At<double>(i) = i + 1;
    g.RAFillNumParams.FirstInd = r.first;
    g.RAFillNumParams.NumInds = r.num;
    TN_RAEditForm* f = OpenRecs();
    ASSERT_TRUE(SetCell(f->RAEditFrame, "Nums", 0));
    int32_t shownFirst = -99, shownNum = -99;
    WhenModal([&](TN_RAEditForm* d) {
      // The nested editor's data is a single parameter record, so its first element can be read as
      // one. Writing to it stands for typing into the fields, and it has to happen before
      // bnOKClick.
      auto* p = static_cast<TN_RAFillNumParams*>(d->FRAData->WorkData->FirstElemPtr());
      shownFirst = p->FirstInd;
      shownNum = p->NumInds;
      p->FirstInd = r.editFirst;
      p->NumInds = r.editNum;
      d->bnOKClick();
    });
    f->aAEFillRArrayExecute();
    EXPECT_EQ(shownFirst, r.offeredFirst) << r.first;
    EXPECT_EQ(shownNum, r.offeredNum) << r.first;
    EXPECT_EQ(f->StatusText(), "RArray Filled OK");
    f->bnApplyClick();
    EXPECT_EQ(Doubles(FieldArray(0, "Nums")), r.want) << r.first;
    f->close();
    ProcessDeferredDeletes();
    TK_RArray::ARelease(K_GetRArrayAt(recSlot));
    K_StoreRef(recSlot, 0);
  }
}

TEST_F(RecordSizeTest, FillsTheEditedArrayWhenTheFieldIsNoArray) {
  TN_MEGlobObj& g = *N_MEGlobObj;
  g.RAFillNumParams.FuncType = 2;
  g.RAFillNumParams.V1 = 2;
  g.RAFillNumParams.V2 = 6;
  g.RAFillNumParams.RandAmpl = 0;
  g.RAFillNumParams.Scale = 1;
  g.RAFillNumParams.Shift = 0;
  g.RAFillNumParams.AddFlag = 0;
  uint8_t var[4] = {};
  K_PutRArrayAt(var, K_RCreateByTypeCode(3, 0, TypeOf("Double")));
  TN_RAEditForm* f = N_PrepRAEditForm(0, nullptr, var, "arrayof Double", "", nullptr, nullptr, nullptr);
  // The current cell is set directly. Its element is a plain number, so the action turns to the
  // edited array.
  f->RAEditFrame->CurDataCol = 0;
  f->RAEditFrame->CurDataRow = 0;
  WhenModal([](TN_RAEditForm* d) { d->bnOKClick(); });
  f->aAEFillRArrayExecute();
  EXPECT_EQ(f->StatusText(), "RArray Filled OK");
  // There is no bnApplyClick before this check: the fill has to be visible in var at once. From 2
  // to 6 over three elements gives 2, 4, 6.
  EXPECT_EQ(Doubles(K_GetRArrayAt(var)), (std::vector<double>{2, 4, 6}));
  // an array of no elements: the fill offers the records the editor shows
  // (its working copy starts with one) and never adds one
  f->close();
  ProcessDeferredDeletes();
  TK_RArray::ARelease(K_GetRArrayAt(var));
  K_PutRArrayAt(var, K_RCreateByTypeCode(0, 0, TypeOf("Double")));
  TN_RAEditForm* e = N_PrepRAEditForm(0, nullptr, var, "arrayof Double", "", nullptr, nullptr, nullptr);
  // RowInds has one entry more than there are records, hence the - 1; the comparison with the
  // array's length below relies on it.
  const int32_t rows = int32_t(e->RAEditFrame->RowInds.size()) - 1;
  int32_t shownNum = -99;
  WhenModal([&](TN_RAEditForm* d) {
    shownNum = static_cast<TN_RAFillNumParams*>(d->FRAData->WorkData->FirstElemPtr())->NumInds;
    d->bnOKClick();
  });
  e->aAEFillRArrayExecute();
  // If the editor has a working copy, the fill acts on that, so its length counts and not that of
  // the array in var.
  const TK_RArray* w = e->FRAData->WorkData ? e->FRAData->WorkData : K_GetRArrayAt(var);
  EXPECT_EQ(shownNum, TK_RArray::ALength(w));
  EXPECT_EQ(int32_t(e->RAEditFrame->RowInds.size()) - 1, rows);  // no record added by the fill
  EXPECT_EQ(TK_RArray::ALength(w), rows);
  e->close();
  ProcessDeferredDeletes();
  TK_RArray::ARelease(K_GetRArrayAt(var));
}

TEST_F(RecordSizeTest, Fill2DOnAFieldArray) {
  TN_2DRAFillNumParams& p = N_MEGlobObj->TwoDRAFillNumParams;
  // With these factors each element tells its place: column 2 of row 1 is 1 + 10 * 2 + 100 * 1 =
  // 121.
  p.Flags = 1;     // from zeros
  p.FuncType = 0;  // A + B * column + C * row
  p.A = 1;
  p.B = 10;
  p.C = 100;
  NewRecs(1);
  PutFieldArray(0, "Nums", "Double", 0)->ASetColsRows(3, 2);
  TN_RAEditForm* f = OpenRecs();
  // refusals: a nil array, a plain field in an editor of records
  ASSERT_TRUE(SetCell(f->RAEditFrame, "Ints", 0));
  // A nil array field is refused outright, while a plain field in the same editor falls back to
  // the edited array, as the next step shows.
  f->aAEFill2DRArrayExecute();
  EXPECT_EQ(f->StatusText(), "Nothing to fill!");
  ASSERT_TRUE(SetCell(f->RAEditFrame, "Name", 0));
  f->ShowStatus("before");
  std::string shownType;
  WhenModal([&](TN_RAEditForm* d) {
    shownType = d->EditedTypeName + " " + d->FrameDescrName;
    d->bnCancelClick();
  });
  // an editor of an "arrayof" type fills its own array: here the records,
  // whose fields are no numbers; Cancel leaves the status cleared
  f->aAEFill2DRArrayExecute();
  EXPECT_EQ(shownType, "TN_2DRAFillNumParams TN_2DRAFillNumParamsFormDescr");
  EXPECT_EQ(f->StatusText(), "");
  ASSERT_TRUE(SetCell(f->RAEditFrame, "Nums", 0));
  WhenModal([](TN_RAEditForm* d) { d->bnOKClick(); });
  f->aAEFill2DRArrayExecute();
  EXPECT_EQ(f->StatusText(), "2D RArray Changed OK");
  f->bnApplyClick();
  // Row 0 is 1, 11, 21 and row 1 is 101, 111, 121.
  EXPECT_EQ(Doubles(FieldArray(0, "Nums")), (std::vector<double>{1, 11, 21, 101, 111, 121}));
  // a record editor (no "arrayof" type) with a plain field has nothing to fill
  TN_RAEditForm* one =
      N_PrepRAEditForm(0, nullptr, K_GetRArrayAt(recSlot)->ElemPtr(0), "TRSRec", "", nullptr, nullptr, nullptr);
  // This form edits record 0 in place inside the array of recSlot, so that array must stay alive
  // until TearDown has closed the form.
  ASSERT_TRUE(SetCell(one->RAEditFrame, "Name", 0));
  one->aAEFill2DRArrayExecute();
  EXPECT_EQ(one->StatusText(), "Nothing to fill!");
}

TEST_F(RecordSizeTest, View2DRArrayRecomputesTheCurrentField) {
  NewRecs(1);
  PutFieldArray(0, "Ints", "Integer", 4);
  TN_RAEditForm* f = OpenRecs();
  ASSERT_TRUE(SetCell(f->RAEditFrame, "Ints", 0));
  // Blanked on purpose: moving the cell may already have filled it, and the values checked below
  // must come from the action.
  f->CurField = TN_RAEditForm::TN_CurFieldInfo{};
  f->aIEView2DRArrayExecute();
  EXPECT_EQ(f->CurField.ColName, "Ints");
  EXPECT_EQ(f->CurField.TypeName, "arrayof Integer");
  EXPECT_NE(f->CurField.RAVar, nullptr);
  ASSERT_TRUE(SetCell(f->RAEditFrame, "Name", 0));
  f->aIEView2DRArrayExecute();
  EXPECT_EQ(f->CurField.ColName, "Name");
  // RAVar must go back to null on a plain field, otherwise it would still point to the array of
  // "Ints" from the step before.
  EXPECT_EQ(f->CurField.RAVar, nullptr);
}
