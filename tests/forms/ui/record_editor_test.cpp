// The record-array editor window offscreen: the change protocol (Exit on an
// unchanged array, Apply then OK with the codes the apply method receives,
// the close question and its answers), the default frame modes of objects,
// re-registration, the lookup through ancestor classes, OK to All closing
// three nested editors (modal or not) and the reused editor's question.
#include "forms/ui/record_editor.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>

#include <cstring>
#include <optional>

#include "forms/hooks.h"
#include "grid_forms_fixture.h"
#include "hooks_scope.h"
#include "tree/typed_values.h"

using namespace gridtest;

namespace {

struct RecordEditor : GridFormsTest {
  TK_RArray* records = nullptr;
  uint8_t slot[4] = {0, 0, 0, 0};
  std::vector<int> codes;
  std::optional<p3test::HooksScope<TK_RAEditFormHooks>> editFormScope;
  void SetUp() override {
    GridFormsTest::SetUp();
    editFormScope.emplace(K_SetRAEditFormHooks, K_RAEditFormHooks());
    K_InstallRAEditForms();
    TK_UDUnit* unit = nullptr;
    ASSERT_EQ(K_CompileSPLUnitFile(std::string(P3_FIXTURES) + "/forms/grid_nest.spl", unit, false, false),
              K_splfCompiled);
    records = K_RCreateByTypeCode(3, 0, TypeOf("TGridRec"));
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t v = i + 1;
      std::memcpy(Field(records->ElemPtr(i), "Int"), &v, 4);
    }
    K_PutRArrayAt(slot, records);
  }
  void TearDown() override {
    ProcessDeferredDeletes();
    editFormScope.reset();
    K_ClearRAEditFuncs();
    TK_RArray::ARelease(K_GetRArrayAt(slot));
    GridFormsTest::TearDown();
  }
  static uint8_t* Field(void* rec, const char* name) { return RecField(rec, name); }
  int32_t StoredInt(int32_t i) {
    int32_t v;
    std::memcpy(&v, Field(K_GetRArrayAt(slot)->ElemPtr(i), "Int"), 4);
    return v;
  }
  // A non-modal editor on the fixture records, its apply method logging.
  TK_FormRAEdit* OpenNonModal(const TK_RAFrModeFlags& add = {K_ramFieldsInCols}) {
    TK_RAEditContext c;
    K_InitRAEditFuncCont(c);
    c.AddModes = add;
    c.NonModal = 1;
    c.Cont.Caption = "Records";
    c.Cont.DataType = TK_SPLDataType(TypeOf("TGridRec").TypeCode, K_ffArray);
    c.Cont.ApplyCode = [this](void*, uint8_t code) {
      codes.push_back(code);
      return false;
    };
    EXPECT_FALSE(K_RAEditByCont(slot, c));
    return qobject_cast<TK_FormRAEdit*>(K_AppForms().back());
  }
  static void EditInt(TK_FormRAEdit* f, int32_t record, const char* text) {
    f->FrameRAEdit->SetCurCell(1, record + 1);
    ASSERT_TRUE(f->FrameRAEdit->SetValueFromText(text, f->FrameRAEdit->CellPtr(0, record)));
  }
  static std::vector<TK_FormRAEdit*> OpenEditors() {
    std::vector<TK_FormRAEdit*> r;
    for (QWidget* w : K_AppForms())
      if (auto* f = qobject_cast<TK_FormRAEdit*>(w); f && !f->IsClosed()) r.push_back(f);
    return r;
  }
};

// Exit on an unchanged array closes without a question and stores nothing.
TEST_F(RecordEditor, ExitOnUnchangedData) {
  ScriptedMessages msgs;
  bool stored = true;
  WhenModal([] {
    auto editors = OpenEditors();
    ASSERT_EQ(editors.size(), 1u);
    EXPECT_EQ(editors[0]->BtOK->text(), "Exit");
    EXPECT_EQ(editors[0]->BtOKToAll->text(), "Exit to All");
    EXPECT_FALSE(editors[0]->ActApply->isEnabled());
    editors[0]->BtOK->click();
  });
  stored = K_EditRArrayByForm({}, {K_ramFieldsInCols}, slot, TK_SPLDataType(TypeOf("TGridRec").TypeCode, K_ffArray),
                              "Records");
  EXPECT_FALSE(stored);
  EXPECT_TRUE(msgs.log.empty());
  EXPECT_TRUE(OpenEditors().empty());
}

// Edit, Apply, OK: OK keeps its caption after Apply; the apply method gets 0
// on Apply and 3 on the close after further changes, else 4.
TEST_F(RecordEditor, ApplyThenOk) {
  for (bool furtherChange : {false, true}) {
    SCOPED_TRACE(furtherChange);
    codes.clear();
    TK_FormRAEdit* f = OpenNonModal();
    EditInt(f, 0, "41");
    EXPECT_EQ(f->BtOK->text(), "OK");
    EXPECT_TRUE(f->ActApply->isEnabled());
    f->BtApply->click();
    EXPECT_EQ(StoredInt(0), 41);
    EXPECT_EQ(f->BtOK->text(), "OK");
    EXPECT_FALSE(f->ActApply->isEnabled());
    if (furtherChange) EditInt(f, 1, "42");
    f->BtOK->click();
    EXPECT_TRUE(f->IsClosed());
    EXPECT_EQ(codes.front(), 0);
    EXPECT_EQ(codes.back(), furtherChange ? 3 : 4);
    EXPECT_EQ(StoredInt(1), furtherChange ? 42 : 2);
    ProcessDeferredDeletes();
  }
}

// A window fitted to a grid narrower than its buttons keeps every caption
// whole: the buttons get at least their hinted widths.
TEST_F(RecordEditor, FittedWindowKeepsItsButtonsWhole) {
  TK_FormRAEdit* f = OpenNonModal();
  f->show();
  QCoreApplication::processEvents();
  f->resize(100, f->height());
  QCoreApplication::processEvents();
  for (QPushButton* b : {f->BtApply, f->BtCancel, f->BtCancelToAll, f->BtOK, f->BtOKToAll})
    EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
  f->BtOK->click();
  ProcessDeferredDeletes();
}

// The close box with changes asks; No closes without storing, Cancel keeps
// the window and its data, Yes stores.
TEST_F(RecordEditor, CloseQuestionAnswers) {
  struct Case {
    int answer;
    bool closed;
    int32_t stored;
  } cases[] = {{p3::mrCancel, false, 1}, {p3::mrNo, true, 1}, {p3::mrYes, true, 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ScriptedMessages msgs;
    TK_FormRAEdit* f = OpenNonModal();
    EditInt(f, 0, "77");
    msgs.ui.PushAnswer(c.answer);
    f->close();
    EXPECT_EQ(msgs.ui.PendingAnswers(), 0u);
    ASSERT_FALSE(msgs.log.empty());
    EXPECT_NE(msgs.log.back().find(p3::Ru("Данные были изменены - запомнить?")), std::string::npos);
    EXPECT_EQ(f->IsClosed(), c.closed);
    EXPECT_EQ(StoredInt(0), c.stored);
    if (!c.closed) {
      EXPECT_TRUE(f->DataChanged);
      EXPECT_NE(f->FRAData, nullptr);
      f->BtCancel->click();
      EXPECT_TRUE(f->IsClosed());
    }
    ProcessDeferredDeletes();
  }
}

// The grid's paste mode is edited in the editor window as its set type;
// new frames start with the mode stored.
TEST_F(RecordEditor, PasteModeEdited) {
  TK_FrameRAEdit frame;
  TK_FRAData data(&frame);
  data.PrepFrameByFields({}, {K_ramFieldsInCols}, 0x7000, 0, {}, nullptr, "R", "",
                         TK_SPLDataType(TypeOf("TGridRec").TypeCode, K_ffArray), slot);
  WhenModal([] {
    auto editors = OpenEditors();
    ASSERT_EQ(editors.size(), 1u);
    TK_FrameRAEdit* f = editors[0]->FrameRAEdit;
    // a set shows one switch column per member: K_pcmFitRows and K_pcmKeepRows
    ASSERT_EQ(f->ColCount, 8);
    ASSERT_TRUE(f->SwitchCell(1, 0));
    ASSERT_TRUE(f->SwitchCell(3, 0));
    editors[0]->BtOK->click();
  });
  EXPECT_TRUE(frame.EditPasteMode());
  EXPECT_EQ(frame.PasteMode, 2 | 8);
  TK_FrameRAEdit next;
  EXPECT_EQ(next.PasteMode, 2 | 8);
  K_RAFClipBuffer().Mode = 0;
}

// Objects get $5200 below two records and $5308 from two; their caption is
// the alias, else the name.
TEST_F(RecordEditor, DefaultModesOfObjects) {
  for (int32_t n : {0, 1, 2, 5}) {
    auto* o = static_cast<TK_UDRArray*>(K_CreateUDByTypeCode(n, K_UDRArrayCI, false, {K_isInteger, 0}));
    o->RefCounter = 1;
    o->ObjName = "name";
    if (n == 5) o->ObjAliase = p3::HString("alias");
    TK_RAEditContext c;
    K_InitRAEditFuncCont(c);
    K_InitRAEditFuncContByUDObj(o, c, true);
    const uint32_t expected = n < 2 ? 0x5200 : 0x5308;
    uint32_t got = 0;
    for (int i = 0; i < 4; ++i) got |= uint32_t(c.AddModes.Bytes[i]) << (8 * i);
    EXPECT_EQ(got, expected) << n;
    EXPECT_EQ(c.AddModes.Bytes[4], 0);
    EXPECT_EQ(c.Cont.Caption, n == 5 ? "alias" : "name");
    EXPECT_EQ(c.Cont.Frame.Obj, o);
    EXPECT_EQ(c.Cont.DataType.TypeCode, K_isInteger);
    EXPECT_TRUE(c.Cont.DataType.TypeFlags & K_ffArray);
    TN_UDBase::ReleaseRef(o);
  }
}

bool g_called = false;
bool Recorder(void*, TK_RAEditFuncCont& cont) {
  g_called = true;
  return true;
}

// Re-registering keeps the index and replaces the context; an object's
// editor is found through its ancestor classes.
TEST_F(RecordEditor, RegistryIndexAndAncestors) {
  auto first = std::make_shared<TK_RAEditContext>();
  first->GroupMask = 1;
  const int32_t i = K_RegRAEditFuncWithCont("TK_UDRArray", &Recorder, first);
  K_RegRAEditFuncWithCont("Other", &Recorder, nullptr);
  auto second = std::make_shared<TK_RAEditContext>();
  second->GroupMask = 2;
  EXPECT_EQ(K_RegRAEditFuncWithCont("TK_UDRArray", &Recorder, second), i);
  EXPECT_EQ(K_RAEditContextExt(*K_GetRAEditFuncCont(i))->GroupMask, 2);
  // a record-array list object: its own class is not registered, its ancestor is
  if (!K_UDClassRefs[K_UDRAListCI]) K_RegisterRAListClasses();
  auto* l = static_cast<TK_UDRAList*>(K_CreateUDByTypeCode(2, K_UDRAListCI, false, {K_isInteger, 0}));
  l->RefCounter = 1;
  g_called = false;
  EXPECT_TRUE(K_EditUDObjByForm(l, nullptr, nullptr));
  EXPECT_TRUE(g_called);
  TN_UDBase::ReleaseRef(l);
}

// Three nested editors (a tree's kids, a kid's values); OK to All in the
// innermost closes all three, each handing code 2 to its caller last.
struct Nested : RecordEditor {
  TK_RArray* trees = nullptr;
  uint8_t tslot[4] = {0, 0, 0, 0};
  std::vector<int> level2, level3;
  void SetUp() override {
    RecordEditor::SetUp();
    const TK_SPLDataType tree = TypeOf("TGridTree"), leaf = TypeOf("TGridLeaf");
    trees = K_RCreateByTypeCode(2, 0, tree);
    TK_UDFieldsDescr* td = K_GetTypeDescr(tree.TypeCode);
    for (int32_t t = 0; t < 2; ++t) {
      TK_RArray* kids = K_RCreateByTypeCode(2, 0, leaf);
      for (int32_t k = 0; k < 2; ++k) {
        TK_RArray* vals = K_RCreateByTypeCode(2, 0, TK_SPLDataType(K_isInteger, 0));
        const int32_t v = 100 * t + 10 * k;
        std::memcpy(vals->ElemPtr(0), &v, 4);
        K_PutRArrayAt(kids->ElemPtr(k), vals);
      }
      K_PutRArrayAt(static_cast<uint8_t*>(trees->ElemPtr(t)) + td->FDFieldsArray[size_t(td->IndexOfField("Kids"))].FieldPos,
                    kids);
    }
    K_PutRArrayAt(tslot, trees);
  }
  void TearDown() override {
    ProcessDeferredDeletes();
    K_FreeSPLData(tslot, false, TK_SPLDataType(TypeOf("TGridTree").TypeCode, K_ffArray));
    RecordEditor::TearDown();
  }
  // Logs the codes a nested editor opened from f hands back.
  static void LogCodes(TK_FrameRAEdit* f, std::vector<int>& log) {
    f->OnPrepareEditCont = [&log](TK_RAEditContext& c) {
      auto inner = c.Cont.ApplyCode;
      c.Cont.ApplyCode = [&log, inner](void* s, uint8_t code) {
        log.push_back(code);
        return inner(s, code);
      };
    };
  }
  static int32_t KidsCol(TK_FrameRAEdit* f) { return f->IndexOfColumn("Kids"); }
  TK_RAEditContext OuterContext(bool nonModal) {
    TK_RAEditContext c;
    K_InitRAEditFuncCont(c);
    c.AddModes = {K_ramFieldsInCols};
    if (nonModal) c.AddModes.Include(K_ramNonModalEdit);
    c.NonModal = nonModal;
    c.Cont.Caption = "Trees";
    c.Cont.DataType = TK_SPLDataType(TypeOf("TGridTree").TypeCode, K_ffArray);
    c.Cont.ApplyCode = [this](void*, uint8_t code) {
      codes.push_back(code);
      return false;
    };
    return c;
  }
};

TEST_F(Nested, OkToAllClosesTheChainNonModal) {
  TK_RAEditContext c = OuterContext(true);
  EXPECT_FALSE(K_RAEditByCont(tslot, c));
  auto editors = OpenEditors();
  ASSERT_EQ(editors.size(), 1u);
  TK_FrameRAEdit* f1 = editors[0]->FrameRAEdit;
  LogCodes(f1, level2);
  f1->SetCurCell(KidsCol(f1) + 1, 1);
  f1->CallCellEditor();
  editors = OpenEditors();
  ASSERT_EQ(editors.size(), 2u);
  TK_FrameRAEdit* f2 = editors[1]->FrameRAEdit;
  LogCodes(f2, level3);
  f2->SetCurCell(f2->IndexOfColumn("Vals") + 1, 2);
  f2->CallCellEditor();
  editors = OpenEditors();
  ASSERT_EQ(editors.size(), 3u);
  TK_FormRAEdit* inner = editors[2];
  inner->FrameRAEdit->SetCurCell(1, 1);
  ASSERT_TRUE(inner->FrameRAEdit->SetValueFromText("7", inner->FrameRAEdit->CellPtr(0, 0)));
  inner->BtOKToAll->click();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();  // each parent closes after its child
  EXPECT_TRUE(OpenEditors().empty());
  ASSERT_FALSE(level3.empty());
  ASSERT_FALSE(level2.empty());
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(level3.back(), 2);
  EXPECT_EQ(level2.back(), 2);
  EXPECT_EQ(codes.back(), 2);
  // the value went down the chain into the stored trees
  const TK_RArray* kids = K_GetRArrayAt(static_cast<uint8_t*>(K_GetRArrayAt(tslot)->ElemPtr(0)) +
                                        K_GetTypeDescr(TypeOf("TGridTree").TypeCode)
                                            ->FDFieldsArray[1].FieldPos);
  ASSERT_NE(kids, nullptr);
  const TK_RArray* vals = K_GetRArrayAt(kids->ElemPtr(1));
  ASSERT_NE(vals, nullptr);
  EXPECT_EQ(*static_cast<const int32_t*>(vals->ElemPtr(0)), 7);
}

TEST_F(Nested, OkToAllClosesTheChainModal) {
  TK_RAEditContext c = OuterContext(false);
  bool innerSeen = false;
  WhenModal([&] {
    auto editors = OpenEditors();
    ASSERT_EQ(editors.size(), 1u);
    TK_FrameRAEdit* f1 = editors[0]->FrameRAEdit;
    LogCodes(f1, level2);
    WhenModal([&] {
      auto e2 = OpenEditors();
      ASSERT_EQ(e2.size(), 2u);
      TK_FrameRAEdit* f2 = e2[1]->FrameRAEdit;
      LogCodes(f2, level3);
      WhenModal([&] {
        auto e3 = OpenEditors();
        ASSERT_EQ(e3.size(), 3u);
        innerSeen = true;
        TK_FrameRAEdit* f3 = e3[2]->FrameRAEdit;
        f3->SetCurCell(1, 1);
        f3->SetValueFromText("9", f3->CellPtr(0, 0));
        e3[2]->BtOKToAll->click();
      });
      f2->SetCurCell(f2->IndexOfColumn("Vals") + 1, 1);
      f2->CallCellEditor();
    });
    f1->SetCurCell(KidsCol(f1) + 1, 2);
    f1->CallCellEditor();
  });
  EXPECT_TRUE(K_RAEditByCont(tslot, c));
  EXPECT_TRUE(innerSeen);
  EXPECT_TRUE(OpenEditors().empty());
  ASSERT_FALSE(level3.empty());
  ASSERT_FALSE(level2.empty());
  EXPECT_EQ(level3.back(), 2);
  EXPECT_EQ(level2.back(), 2);
  EXPECT_EQ(codes.back(), 2);
}

// A reused editor holding changes asks before it is rebound: Cancel keeps
// it and opens nothing, No drops its changes, Yes stores them first.
TEST_F(Nested, ReusedEditorAsks) {
  struct Case {
    int answer;
    bool rebound;
    int32_t kid0Vals0;  // the first tree's first kid's first value in the outer grid afterwards
  } cases[] = {{p3::mrCancel, false, 0}, {p3::mrNo, true, 0}, {p3::mrYes, true, 55}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.answer);
    ScriptedMessages msgs;
    TK_RAEditContext c = OuterContext(true);
    c.AddModes.Include(K_ramReuseEditForm);
    K_RAEditByCont(tslot, c);
    TK_FormRAEdit* outer = OpenEditors().back();
    TK_FrameRAEdit* f1 = outer->FrameRAEdit;
    const int32_t kc = KidsCol(f1);
    f1->SetCurCell(kc + 1, 1);
    f1->CallCellEditor();
    ASSERT_EQ(OpenEditors().size(), 2u);
    TK_FormRAEdit* nested = OpenEditors().back();
    // the nested grid shows kids as records: one field (Vals); its first
    // value through a third level is not needed: change the kid's array
    // variable itself by pasting a typed value
    TK_FrameRAEdit* f2 = nested->FrameRAEdit;
    f2->SetCurCell(1, 1);
    void* kidVals = f2->CellPtr(0, 0);
    ASSERT_NE(kidVals, nullptr);
    TK_RArray* a = K_GetRArrayAt(kidVals);
    ASSERT_NE(a, nullptr);
    const int32_t v = 55;
    std::memcpy(a->ElemPtr(0), &v, 4);
    f2->DoDataChange();
    ASSERT_TRUE(nested->DataChanged);
    msgs.ui.PushAnswer(cs.answer);
    f1->SetCurCell(kc + 1, 2);
    f1->CallCellEditor();
    EXPECT_EQ(msgs.ui.PendingAnswers(), 0u);
    EXPECT_EQ(OpenEditors().size(), 2u);  // never a second nested editor
    EXPECT_EQ(nested->DataChanged, !cs.rebound);
    const TK_RArray* kids0 = K_GetRArrayAt(f1->CellPtr(kc, 0));
    const TK_RArray* vals0 = K_GetRArrayAt(kids0->ElemPtr(0));
    EXPECT_EQ(*static_cast<const int32_t*>(vals0->ElemPtr(0)), cs.kid0Vals0);
    nested->SaveAnswer = 7;
    outer->SaveAnswer = 7;
    outer->close();
    EXPECT_TRUE(OpenEditors().empty());
    ProcessDeferredDeletes();
  }
}

}  // namespace

namespace {

// An editor prepared from a description object: not shown, the object's
// columns and caption (unless one is given); shown modally it stores what
// was edited on OK.
TEST_F(RecordEditor, EditorByDescriptionObject) {
  TN_UDBase* descr = K_CreateUDInstance(Descr("TGridRecForm"), nullptr, "Create");
  ASSERT_NE(descr, nullptr);
  ++descr->RefCounter;
  const TK_SPLDataType type(TypeOf("TGridRec").TypeCode, K_ffArray);
  for (const char* caption : {"", "Mine"}) {
    TK_FormRAEdit* f = K_PrepFormRAEditByFDObj({}, {K_ramFieldsInCols}, slot, descr, caption, type);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->FrameRAEdit->DescrObj, descr);
    // the description's columns (its field "Missing" dropped), not the record's nine fields
    EXPECT_EQ(f->FrameRAEdit->ColCount, 5);
    EXPECT_GE(f->FrameRAEdit->IndexOfColumn("Text"), 0);
    EXPECT_EQ(f->windowTitle(), *caption ? caption : "Grid record");
    f->close();
    ProcessDeferredDeletes();
  }
  WhenModal([] {
    auto editors = OpenEditors();
    ASSERT_EQ(editors.size(), 1u);
    EditInt(editors[0], 1, "42");
    editors[0]->BtOK->click();
  });
  EXPECT_TRUE(K_EditRArrayByFDObj({}, {K_ramFieldsInCols}, slot, descr, "", type));
  EXPECT_EQ(StoredInt(1), 42);
  ProcessDeferredDeletes();
  TN_UDBase::ReleaseRef(descr);
}

// ViewAsMatrix shows the same array of numbers as a matrix by its columns;
// what is edited there is stored into the matrix.
TEST_F(RecordEditor, ViewAsMatrix) {
  uint8_t m[4];
  TK_RArray* a = K_RCreateByTypeCode(0, 0, TK_SPLDataType(K_isDouble, 0));
  a->ASetColsRows(3, 2);
  for (int32_t i = 0; i < 6; ++i) a->At<double>(i) = i;
  K_PutRArrayAt(m, a);
  TK_RAEditContext c;
  K_InitRAEditFuncCont(c);
  c.AddModes = {K_ramFieldsInCols};
  c.NonModal = 1;
  c.Cont.Caption = "Numbers";
  c.Cont.DataType = TK_SPLDataType(K_isDouble, K_ffArray);
  EXPECT_FALSE(K_RAEditByCont(m, c));
  auto* f = qobject_cast<TK_FormRAEdit*>(K_AppForms().back());
  ASSERT_NE(f, nullptr);
  TK_FrameRAEdit* frame = f->FrameRAEdit;
  EXPECT_EQ(frame->ColCount * frame->RowCount, 6) << "one value per line before";
  EXPECT_NE(frame->ColCount, 3);
  f->ViewAsMatrixExecute();
  EXPECT_EQ(frame->ColCount, 3);
  EXPECT_EQ(frame->RowCount, 2);
  EXPECT_EQ(*static_cast<double*>(frame->CellPtr(2, 1)), 5.0);
  EXPECT_EQ(*static_cast<double*>(frame->CellPtr(0, 1)), 3.0);
  EXPECT_EQ(f->FRAData->Caption, "Numbers");
  frame->SetCurCell(2, 1);
  ASSERT_TRUE(frame->SetValueFromText("7.5", frame->CellPtr(1, 0)));
  f->ApplyExecute();
  const TK_RArray* stored = K_GetRArrayAt(m);
  EXPECT_EQ(stored->AColCount(), 3);
  EXPECT_EQ(stored->ARowCount(), 2);
  EXPECT_EQ(*static_cast<const double*>(stored->MatrElemPtr(1, 0)), 7.5);
  EXPECT_EQ(*static_cast<const double*>(stored->MatrElemPtr(2, 1)), 5.0);
  f->close();
  ProcessDeferredDeletes();
  TK_RArray::ARelease(K_GetRArrayAt(m));
}

// A list of named arrays opens in a new editor whose frame is built by the
// description type the list's attributes name (one column per array).
TEST_F(RecordEditor, ListOfArraysByItsDescription) {
  TK_UDUnit* unit = nullptr;
  ASSERT_EQ(K_CompileSPLUnitFile(std::string(P3_FIXTURES) + "/forms/column_list.spl", unit, false, false),
            K_splfCompiled);
  uint8_t l[4];
  TK_RArray* list = K_RCreateByTypeName("TK_RAList", 2);
  ASSERT_NE(list, nullptr);
  std::string err;
  K_SPLValueFromString(list->AttrsPtr(), "TGListForm", err, TK_SPLDataType(K_isString, 0));
  const char* names[] = {"Names", "Heights"};
  for (int32_t i = 0; i < 2; ++i) {
    auto* item = static_cast<uint8_t*>(list->ElemPtr(i));
    K_PutRArrayAt(item, K_RCreateByTypeCode(3, 0, TK_SPLDataType(i == 0 ? K_isString : K_isDouble, 0)));
    K_SPLValueFromString(item + 4, names[i], err, TK_SPLDataType(K_isString, 0));
  }
  K_PutRArrayAt(l, list);
  TK_RAEditFuncCont cont;
  cont.ShowMode = 1;
  cont.Caption = "List";
  cont.DataType = K_GetExtSPLTypeCode("arrayof TK_RAList");
  EXPECT_FALSE(K_EditRAListByForm(l, cont));
  auto* f = qobject_cast<TK_FormRAEdit*>(K_AppForms().back());
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(f->FRAData->ColElemsView);
  EXPECT_EQ(f->FrameRAEdit->RowCount, 3) << "the arrays' elements are the records";
  EXPECT_GE(f->FrameRAEdit->IndexOfColumn("Heights"), 0);
  EXPECT_GE(f->FrameRAEdit->IndexOfColumn("Names"), 0);
  EXPECT_EQ(f->windowTitle(), "List");
  f->close();
  ProcessDeferredDeletes();
  TK_RArray::ARelease(K_GetRArrayAt(l));
}

}  // namespace
