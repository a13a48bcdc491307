// The atlas editors' common protocol (Apply, Cancel, OK and the save
// question with the callback's codes), the web folder editor (recaption by
// the naming type, the store reordering the children and sizing the caption
// list) and the event-script list (a repeated event is refused and selected).
#include "atlas/ui/editor_forms.h"

#include <QTest>
#include <QToolBar>

#include <optional>
#include <string>
#include <vector>

#include "atlas/hooks.h"
#include "atlas/ui/editor_registration.h"
#include "atlas/ui/folder_editor.h"
#include "atlas/window_fixture.h"
#include "codes/ui/projection_editor.h"
#include "codes/ui/vector_editors.h"
#include "forms/frame_data.h"
#include "forms/ui/base_form.h"
#include "forms/ui/form_helpers.h"
#include "forms/ui/grid_frame.h"
#include "hooks_scope.h"
#include "platform/text.h"
#include "tree/record_object.h"
#include "platform/ui/messages_qt.h"

namespace {

// Drives the atlas editors as a user does, typing into grid cells, triggering actions and clicking
// buttons, then checks the record, the codes the callback received and the logged messages. Cont
// supplies the callback that fills codes, TypeCell makes an edit, and Newest finds the form just
// opened, since the openers do not return it. The derived folder fixture adds a folder with three
// children on top of this setup. Forms live in the application's list and not in the fixture, so
// TearDown closes the ones left open before the framework is freed.
struct QzEditorForms : QzWinTest {
  p3::TMemIniFile ini;
  ScriptedMessages msgs;
  std::vector<int> codes;  // what the data-saved callback received
  // Optional, so that the scope can begin in SetUp and be ended by reset() at a fixed point of
  // TearDown instead of when the fixture is destroyed.
  std::optional<p3test::HooksScope<TK_QzEditorChoiceHooks>> choiceScope;
  void SetUp() override {
    QzWinTest::SetUp();
    choiceScope.emplace(K_SetQzEditorChoiceHooks, K_QzEditorChoiceHooks());
    EnsureApp();
    N_CurMemIni = &ini;
    N_InitFormFramework();
  }
  void TearDown() override {
    for (QWidget* w : std::vector<QWidget*>(K_AppForms()))
      if (auto* f = qobject_cast<TK_FormQzBase0*>(w); f && !f->IsClosed()) {
        // A form still marked as changed would ask its save question here, with no answer
        // prepared. The Cancel case of ClosingAChangedFormAsks leaves such a form behind.
        f->DataChanged = false;
        // The callback writes to codes through this fixture; without it, closing a leftover form
        // reports nothing.
        f->EditCont.ApplyCode = nullptr;
        f->close();
      }
    // Closed forms are deleted later, so the pending deletes run while the form framework still
    // exists.
    ProcessDeferredDeletes();
    N_FreeFormFramework();
    N_CurMemIni = nullptr;
    choiceScope.reset();
    QzWinTest::TearDown();
  }
  // The tests use showMode 0 for a modal form, whose opener waits, and 1 for a modeless one. Each
  // code is appended to codes and the callback returns true; nothing clears the list between
  // forms, so a test opening several does that itself.
  TK_RAEditFuncCont Cont(uint8_t showMode) {
    TK_RAEditFuncCont c;
    c.ShowMode = showMode;
    c.ApplyCode = [this](void*, uint8_t code) {
      codes.push_back(code);
      return true;
    };
    return c;
  }
  template <class T> T* Newest() const {
    // Keeps overwriting r, so the last match in the list is returned. This matters when an earlier
    // form of the same type is still open, as after a Cancel answer.
    T* r = nullptr;
    for (QWidget* w : K_AppForms())
      if (auto* f = qobject_cast<T*>(w); f && !f->IsClosed()) r = f;
    return r;
  }
  bool Logged(const char* utf8) const {
    // The searched text goes through p3::Ru first, to be compared in the encoding of the logged
    // messages; a part of a message is enough to match.
    const std::string t = p3::Ru(utf8);
    for (const std::string& l : msgs.log)
      if (l.find(t) != std::string::npos) return true;
    return false;
  }
  // Types a text into the cell of a named column, record rec, as the grid's
  // inline editor does, and tells the frame.
  static void TypeCell(TK_FrameRAEdit* frame, const char* column, int32_t rec, const std::string& text) {
    frame->CurDataCol = frame->IndexOfColumn(column);
    frame->CurDataRow = rec;
    void* p = frame->CellPtr(frame->CurDataCol, rec);
    // A failed ASSERT returns only from TypeCell, and the calling test goes on.
    ASSERT_NE(p, nullptr) << column;
    ASSERT_TRUE(frame->SetValueFromText(text, p)) << text;
    frame->DoDataChange();
  }
};

// A web-folder common record edited in the plain grid form.
TEST_F(QzEditorForms, ApplyThenCancelKeepsTheAppliedDataAndTheModalOpenerSaysSaved) {
  TK_UDRArray* rec = Make("TK_QzWebFolderCD", 180, "Rec");
  SetStr(rec, 0, "Old");
  TK_RAEditFuncCont c = Cont(0);
  c.DataType = K_GetSPLTypeCode("TK_QzWebFolderCD");
  c.Frame.Obj = rec;
  bool sawUnchangedLook = false;
  // Must be set up before the opener is called: K_OpenQzEditForm blocks while the form is modal,
  // and this function does the clicking meanwhile.
  WhenModal([&] {
    auto* f = Newest<TK_FormQzBase>();
    ASSERT_NE(f, nullptr);
    sawUnchangedLook = !f->BtApply->isEnabled() && !f->BtCancel->isEnabled();
    TypeCell(f->FrameRAEdit, "Caption", 0, "Applied");
    EXPECT_TRUE(f->BtApply->isEnabled());
    QTest::mouseClick(f->BtApply, Qt::LeftButton);
    TypeCell(f->FrameRAEdit, "Caption", 0, "Dropped");
    QTest::mouseClick(f->BtCancel, Qt::LeftButton);
  });
  // True although the form was left by Cancel, because an Apply had stored data before.
  EXPECT_TRUE(K_OpenQzEditForm(rec->R->ElemPtr(0), c));
  EXPECT_TRUE(sawUnchangedLook);
  EXPECT_EQ(Str(rec, 0), "Applied");
  // Apply sends 0 and the closing sends 4. Cancel drops the second edit, so no other store is
  // reported between them.
  EXPECT_EQ(codes, (std::vector<int>{0, 4}));
  EXPECT_TRUE(msgs.log.empty() || !Logged("Данные были изменены"));
}

TEST_F(QzEditorForms, OKSavesWithThreeAndAModelessOpenerReturnsAtOnce) {
  TK_UDRArray* rec = Make("TK_QzWebFolderCD", 180, "Rec");
  TK_RAEditFuncCont c = Cont(1);
  c.DataType = K_GetSPLTypeCode("TK_QzWebFolderCD");
  // The modeless opener returns before any edit is made, hence false; the later store shows only
  // in the record and in codes.
  EXPECT_FALSE(K_OpenQzEditForm(rec->R->ElemPtr(0), c));
  auto* f = Newest<TK_FormQzBase>();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->isVisible());
  // With nothing to save the button is captioned as an exit; the first edit turns it into OK.
  EXPECT_EQ(f->BtOK->text(), p3::ToQString(p3::Ru("Выход")));
  TypeCell(f->FrameRAEdit, "Caption2", 0, "Second");
  EXPECT_EQ(f->BtOK->text(), QString("OK"));
  QTest::mouseClick(f->BtOK, Qt::LeftButton);
  EXPECT_EQ(Str(rec, 4), "Second");
  // OK stores with 3, then the form closes with 4.
  EXPECT_EQ(codes, (std::vector<int>{3, 4}));
}

// Closing a changed form by the window: the question; Cancel keeps it open
// and changed, No closes it without storing, Yes stores.
TEST_F(QzEditorForms, ClosingAChangedFormAsks) {
  struct Case {
    int answer;
    bool staysOpen;
    const char* stored;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {p3::mrCancel, true, "Old", {}},
      {p3::mrNo, false, "Old", {4}},
      {p3::mrYes, false, "New", {3, 4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer);
    // The answer is part of the name, so every case works on a record of its own and starts from
    // "Old".
    TK_UDRArray* rec = Make("TK_QzWebFolderCD", 180, "Rec" + std::to_string(k.answer));
    SetStr(rec, 0, "Old");
    codes.clear();
    // Logged searches the whole log, so a question left from the previous case would satisfy the
    // check below.
    msgs.log.clear();
    TK_RAEditFuncCont c = Cont(1);
    c.DataType = K_GetSPLTypeCode("TK_QzWebFolderCD");
    K_OpenQzEditForm(rec->R->ElemPtr(0), c);
    auto* f = Newest<TK_FormQzBase>();
    ASSERT_NE(f, nullptr);
    TypeCell(f->FrameRAEdit, "Caption", 0, "New");
    // The question is asked inside close(), so its answer has to be waiting beforehand.
    msgs.ui.PushAnswer(k.answer);
    f->close();
    EXPECT_TRUE(Logged("Данные были изменены - запомнить?"));
    EXPECT_EQ(!f->IsClosed(), k.staysOpen);
    EXPECT_EQ(Str(rec, 0), k.stored);
    // Cancel sends nothing, No only the closing 4, and Yes the store 3 followed by 4.
    EXPECT_EQ(codes, k.codes);
    if (k.staysOpen) {
      EXPECT_TRUE(f->IsDataChanged());
    }
    // Removes the forms closed by No and Yes. The one kept by Cancel stays open while the next
    // cases run, and Newest passes over it for the later form.
    ProcessDeferredDeletes();
  }
}

// Adds a folder with three children whose captions differ by source: alias, field 0, field 4 and
// the folder's own list. A caption seen in a test therefore tells which source the form used.
struct QzFolderForm : QzEditorForms {
  TK_UDRArray* folder = nullptr;
  std::vector<TK_UDRArray*> kids;
  void SetUp() override {
    QzEditorForms::SetUp();
    folder = Make("TK_QzWebFolder", K_UDQzWFolderCI, "F", "Folder");
    SetInt(folder, 8, 2);  // captions of its own list: filled as children come
    for (const char* n : {"W1", "W2", "W3"}) {
      TK_UDRArray* w = Make("TK_QzWebHTMWin", K_UDQzWHTMWinCI, n, std::string("alias ") + n);
      SetStr(w, 0, std::string("first ") + n);
      SetStr(w, 4, std::string("second ") + n);
      ASSERT_TRUE(Add(folder, w));
      kids.push_back(w);
    }
    void* p = K_QzRecField(folder, 12, TK_QzFieldKind::StrArray);
    ASSERT_NE(p, nullptr);
    TK_RArray* a = K_GetRArrayAt(p);
    ASSERT_NE(a, nullptr);
    // Adding the three children has already given the list three entries; they are only
    // overwritten below.
    ASSERT_EQ(a->ALength(), 3);
    K_QzSetStr(a->ElemPtr(0), "own A");
    K_QzSetStr(a->ElemPtr(1), "");  // empty: the child's alias
    K_QzSetStr(a->ElemPtr(2), "own C");
  }
  // A member and not a local of Open(): the opener gets its address, and the modeless form is
  // still open after Open() returns.
  p3::HRef folderVar = 0;
  TK_FormQzFolder* Open() {
    TK_RAEditFuncCont c = Cont(1);
    folderVar = p3::HeapRef(folder);
    K_OpenQzFolderForm(&folderVar, c);
    return Newest<TK_FormQzFolder>();
  }
};

TEST_F(QzFolderForm, NamingTypeRecaptionsTheItemsAtOnce) {
  TK_FormQzFolder* f = Open();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Caption(), "Folder");
  EXPECT_EQ(f->RowCaptions(), (std::vector<std::string>{"own A", "alias W2", "own C"}));
  EXPECT_FALSE(f->IsDataChanged());
  // Type 0 takes the captions from field 0 of the children and type 1, below, from field 4. The
  // folder starts with type 2, its own list.
  TypeCell(f->CommonFrame, "WENType", 0, "0");
  EXPECT_EQ(f->RowCaptions(), (std::vector<std::string>{"first W1", "first W2", "first W3"}));
  EXPECT_TRUE(f->IsDataChanged());
  TypeCell(f->CommonFrame, "WENType", 0, "1");
  EXPECT_EQ(f->RowCaptions(), (std::vector<std::string>{"second W1", "second W2", "second W3"}));
  // With type 1 the captions belong to the children, so the caption column cannot be edited in the
  // folder's grid.
  const int32_t capCol = f->ItemsListFrame->IndexOfColumn("Caption");
  EXPECT_TRUE((*f->ItemsListFrame->Columns)[size_t(capCol)].Flags.Has(K_racReadOnly));
}

TEST_F(QzFolderForm, StoreReordersChildrenByRowsAndSizesTheCaptionList) {
  TK_FormQzFolder* f = Open();
  ASSERT_NE(f, nullptr);
  // the last row first, then the first row deleted
  f->ItemsListFrame->MoveLine(false, 3, 1);
  // Rows count from 1: moving row 3 to row 1 turns W1, W2, W3 into W3, W1, W2.
  EXPECT_EQ(f->RowObjects(), (std::vector<TN_UDBase*>{kids[2], kids[0], kids[1]}));
  // Row 2 is now W1, so W3 and W2 remain.
  ASSERT_TRUE(f->ItemsListFrame->DelRecordLines(2, 1));
  f->ItemsListFrame->DoDataChange();
  ASSERT_EQ(f->RowObjects(), (std::vector<TN_UDBase*>{kids[2], kids[1]}));
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  ASSERT_EQ(folder->DirLength(), 2);
  EXPECT_EQ(folder->DirChild(0), kids[2]);
  EXPECT_EQ(folder->DirChild(1), kids[1]);
  // The captions move with their rows, and the list shrinks to two. W2 had an empty entry, and the
  // alias shown in its place is what gets stored.
  EXPECT_EQ(Strs(folder, 12), (std::vector<std::string>{"own C", "alias W2"}));
  // Only the code of Apply: the form stays open, so no closing code follows.
  EXPECT_EQ(codes, (std::vector<int>{0}));
  EXPECT_FALSE(f->IsDataChanged());
}

// The object editor of a web folder is the folder form, through the
// registry's "record type:class" entry.
TEST_F(QzFolderForm, TheObjectEditorOfAFolderIsTheFolderForm) {
  K_ClearRAEditFuncs();
  K_RegisterAtlasEditFuncs();
  bool changed = false;
  EXPECT_TRUE(K_EditUDObjData(folder, holder, changed, nullptr, {}, 1));
  // The true result above means an editor was found; the form is modeless and nothing has been
  // stored yet.
  EXPECT_FALSE(changed);
  TK_FormQzFolder* f = Newest<TK_FormQzFolder>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Folder, folder);
  EXPECT_EQ(f->RowObjects(), (std::vector<TN_UDBase*>{kids[0], kids[1], kids[2]}));
  K_ClearRAEditFuncs();
}

TEST_F(QzEditorForms, RepeatedEventIsRefusedAndSelected) {
  K_ClearRAEditFuncs();
  K_RegisterAtlasEditFuncs();
  // The third pick repeats the first, so it must be refused.
  std::vector<std::string> picks = {"onLoad", "onResize", "onLoad"};
  size_t next = 0;
  TK_QzEditorChoiceHooks choices = K_QzEditorChoiceHooks();
  choices.ChooseEvent = [&](const std::string& section, std::string& key, const std::string&) {
    EXPECT_EQ(section, "Events");
    // Once the picks run out the hook returns false, as if no event had been chosen.
    if (next >= picks.size()) return false;
    key = picks[next++];
    return true;
  };
  K_SetQzEditorChoiceHooks(choices);
  // Starts without an array; the one found in it after OK was put there by the form.
  p3::HRef var = 0;
  bool changed = false;
  // found and opened modeless: nothing saved yet
  EXPECT_TRUE(K_EditByRAEditFuncName("arrayof TK_QzWebScript", &var, changed, "Scripts", nullptr, {}, nullptr, 1));
  EXPECT_FALSE(changed);
  auto* f = Newest<TK_FormQzScript>();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->BtApply->isHidden());
  QAction* add = f->ToolBar->findChild<QAction*>("AddEventScript");
  ASSERT_NE(add, nullptr);
  add->trigger();
  add->trigger();
  // Checked before the third trigger, so the message found afterwards can only come from the
  // repeated event.
  EXPECT_FALSE(Logged("уже есть"));
  add->trigger();
  EXPECT_TRUE(Logged("Ракция на событие \"onLoad\" уже есть"));
  EXPECT_EQ(f->RowEvents(), (std::vector<std::string>{"onLoad", "onResize"}));
  // Grid rows count from 1 and records from 0: row 1 is record 0, the existing "onLoad". The
  // selection has moved back there from "onResize", which is record 1 as the next check shows.
  EXPECT_EQ(f->FrameRAEdit->CurGridRow, 1);
  EXPECT_EQ(f->FrameRAEdit->RowCaptions[size_t(f->FrameRAEdit->GetDataRowInd(1))], "onResize");
  QTest::mouseClick(f->BtOK, Qt::LeftButton);
  TK_RArray* a = K_GetRArrayAt(&var);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->ALength(), 2);
  EXPECT_EQ(K_QzGetStr(a->ElemPtr(0)), "onLoad");
  EXPECT_EQ(K_QzGetStr(a->ElemPtr(1)), "onResize");
  // The array now belongs to the test's variable, which does not release it by itself.
  TK_RArray::ARelease(a);
  K_ClearRAEditFuncs();
}

}  // namespace

namespace {

// The frame descriptions of the atlas grids: the vector names and values
// grids show the description's columns with its captions, not the record's
// every field; the other two are made by their constructors.
TEST_F(QzEditorForms, FrameDescriptionsOfTheAtlasGrids) {
  struct Case {
    const char* form;
    std::vector<std::string> names;
    std::vector<const char*> captions;  // UTF-8; none: the grid captions the array column itself
  };
  const Case cases[] = {
      {"TK_QzVectorDescrForm", {"ShortCapt", "Capt", "Units"}, {"Краткое название", "Название", "Единицы"}},
      {"TK_QzVectorValuesForm", {"D"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    p3::HRef var = 0;
    K_PutRArrayAt(&var, K_RCreateByTypeName("TK_QzVector", 2));
    TK_FrameRAEdit frame;
    TK_FRAData data(&frame);
    TK_SPLDataType t = K_GetSPLTypeCode("TK_QzVector");
    // The variable holds an array of vectors, so the element's type code has to be marked as an
    // array before the frame is prepared.
    t.TypeFlags |= K_ffArray;
    data.PrepFrameByFDTypeName({}, TK_RAFrModeFlags{K_ramFieldsInCols}, 0x7000, 0, 0, c.form, {}, t, &var);
    // Stops the test on a wrong count, since the loop below indexes the columns by the expected
    // names.
    ASSERT_EQ(data.Columns.size(), c.names.size());
    for (size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(data.Columns[i].Name, c.names[i]);
      // The second form lists no captions, so only its column name is compared.
      if (i < c.captions.size()) {
        EXPECT_EQ(data.Columns[i].Caption, p3::Ru(c.captions[i]));
      }
    }
    // The frame's context was prepared on the array, so it is freed while the array still exists.
    data.FreeContext();
    TK_RArray::ARelease(K_GetRArrayAt(&var));
  }
  for (const char* form : {"TK_HTMRefForm", "TK_WWListUDBasesForm"}) {
    TN_UDBase* d = K_CreateUDInstanceByTypeName(form, nullptr, "Create");
    EXPECT_NE(d, nullptr) << form;
    if (d) {
      // Takes a reference first, so that ReleaseRef gives back one that the test itself holds.
      ++d->RefCounter;
      TN_UDBase::ReleaseRef(d);
    }
  }
}

}  // namespace

namespace {

// The vector editors of the registry: a projection opens the projection
// editor, any other vector the vector editor with its value column
// "Значение".
struct QzVectorEdit : QzSpaceTest {
  p3::TMemIniFile ini;
  ScriptedMessages msgs;
  void SetUp() override {
    QzSpaceTest::SetUp();
    EnsureApp();
    N_CurMemIni = &ini;
    N_InitFormFramework();
  }
  void TearDown() override {
    for (QWidget* w : std::vector<QWidget*>(K_AppForms()))
      if (auto* f = qobject_cast<TN_BaseForm*>(w); f && !f->IsClosed()) f->close();
    ProcessDeferredDeletes();
    N_FreeFormFramework();
    N_CurMemIni = nullptr;
    QzSpaceTest::TearDown();
  }
};

TEST_F(QzVectorEdit, AProjectionOpensTheProjectionEditorAnotherVectorTheVectorEditor) {
  TK_UDVector* proj = K_CreateDCSProjection(space, space, "", "");
  ASSERT_NE(proj, nullptr);
  ASSERT_TRUE(K_IsDCSProjection(proj));
  TK_UDQzTable* t = Table(holder, "T", ssA, {"V0"});
  TK_UDVector* vec = K_GetTableVector(t, 0);
  ASSERT_NE(vec, nullptr);
  // Confirms the premise of the test: the two vectors really fall on different sides of the choice
  // made by K_EditVectorObj.
  ASSERT_FALSE(K_IsDCSProjection(vec));
  TK_RAEditFuncCont c;
  c.ShowMode = 1;  // shown without waiting
  p3::HRef var = p3::HeapRef(proj);
  K_EditVectorObj(&var, c);
  ASSERT_NE(K_DCSProjectionEditorForm(), nullptr);
  EXPECT_EQ(K_UDVectorForm(), nullptr);
  K_DCSProjectionEditorForm()->close();
  // The projection editor has to be gone before the second opening, or the later check for null
  // could not tell an old form from one opened by mistake.
  ProcessDeferredDeletes();
  var = p3::HeapRef(vec);
  K_EditVectorObj(&var, c);
  TK_FormUDVector* vf = K_UDVectorForm();
  ASSERT_NE(vf, nullptr);
  EXPECT_EQ(K_DCSProjectionEditorForm(), nullptr);
  ASSERT_FALSE(vf->DataFrame->Data->Columns.empty());
  EXPECT_EQ(vf->DataFrame->Data->Columns[0].Caption, p3::Ru("Значение"));
}

}  // namespace
