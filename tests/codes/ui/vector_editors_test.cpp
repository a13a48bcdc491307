// The data-vector editor offscreen: a vector without a subspace asks for one
// (declining shows nothing), line captions of codes and names, positions a
// reference subspace lacks shown disabled, the store of values and alias,
// the column of a second type laid over the values, and the Apply rules
// (the first one stores even without changes) with the frame's requests.
#include <optional>

#include "codes/ui/vector_editors.h"

#include <QAction>

#include "codes/hooks.h"
#include "forms/grid_frame_core.h"
#include "hooks_scope.h"
#include "platform/clipboard.h"
#include "spaces_fixture.h"

using namespace p3test;

namespace {

struct VectorEditors : SpacesEditorTest {
  std::vector<std::string> asked;
  TN_UDBase* answer = nullptr;
  std::optional<p3test::HooksScope<TK_CSChoiceHooks>> choiceScope;
  void SetUp() override {
    SpacesEditorTest::SetUp();
    TK_CSChoiceHooks choiceHooks = K_CSChoiceHooks();
    choiceHooks.ChooseObj = [this](const std::string& c, TN_UDBase*, TK_UDFilter* f, TN_UDBase*) -> TN_UDBase* {
      asked.push_back(c);
      EXPECT_TRUE(TK_UDFilter::Check(f, Sel));
      EXPECT_FALSE(TK_UDFilter::Check(f, Reg));
      return answer;
    };
    choiceScope.emplace(K_SetCSChoiceHooks, choiceHooks);
  }
  void TearDown() override {
    choiceScope.reset();
    SpacesEditorTest::TearDown();
  }
  bool Edit(TK_UDVector* v, TK_UDDCSSpace* ref = nullptr) {
    K_EditUDVector(v, false, {}, p3::Ru("Значение"), {}, {}, {}, nullptr, Recorder(), ref);
    return K_UDVectorForm() != nullptr;
  }
};

TEST_F(VectorEditors, AVectorWithoutSubspaceAsksForOne) {
  TK_UDVector* v = K_CreateUDVector("Loose", 2, nullptr, kDDbl);
  arch->DirChildByObjName("Data")->AddOneChild(v);
  EXPECT_FALSE(Edit(v));  // declined: nothing shown
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(v->GetDCSSpace(), nullptr);
  answer = Sel;
  ASSERT_TRUE(Edit(v));
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(v->GetDCSSpace(), Sel);
  EXPECT_EQ(v->VLength(), 1);
  EXPECT_EQ(K_UDVectorForm()->DataFrame->RowCaptions, (std::vector<std::string>{p3::Ru("  N Север")}));
}

TEST_F(VectorEditors, LinesAreCaptionedByCodeAndNameAndStored) {
  Sel->SetItemsInds(std::vector<int32_t>{1, -1, 0}.data(), 3, false);
  TK_UDVector* onSel = K_CreateDCSSVector(Sel, "OnSel", nullptr, kDInt);
  arch->DirChildByObjName("Data")->AddOneChild(onSel);
  ASSERT_TRUE(Edit(onSel));
  TK_FormUDVector* f = K_UDVectorForm();
  EXPECT_EQ(f->DataFrame->RowCaptions, (std::vector<std::string>{p3::Ru("  N Север"), "    ", p3::Ru("  C Центр")}));
  ASSERT_EQ(f->DataFrame->Data->Columns.size(), 1u);
  EXPECT_EQ(f->DataFrame->Data->Columns[0].Caption, p3::Ru("Значение"));
  EXPECT_EQ(p3::FromQString(f->EdUName->text()), "OnSel");
  f->close();
  ProcessDeferredDeletes();
  ASSERT_TRUE(Edit(VD));
  f = K_UDVectorForm();
  EXPECT_EQ(f->DataFrame->RowCaptions,
            (std::vector<std::string>{p3::Ru(" 01 Москва"), p3::Ru(" 02 Тверь"), p3::Ru(" 03 Тула")}));
  // the working copy goes back on Apply, with the alias
  CSPut<double>(f->DataFrame->Data->WorkData, 1, 99);
  f->EdUName->setText(p3::ToQString(p3::Ru("Доли")));
  f->SetChangedState();
  EXPECT_EQ(DCSTest::Dbls(VD), (std::vector<double>{10, 11, 12}));  // not yet
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  EXPECT_EQ(DCSTest::Dbls(VD), (std::vector<double>{10, 99, 12}));
  EXPECT_EQ(VD->ObjAliase.str(), p3::Ru("Доли"));
  EXPECT_EQ(codes, (std::vector<int>{4, 0}));  // the first form closed, then applied
}

TEST_F(VectorEditors, PositionsMissingFromTheReferenceAreDisabled) {
  TK_UDDCSSpace* ref = DCSTest::Sub(Reg, "Ref", {2, 0});
  ASSERT_TRUE(Edit(VD, ref));
  TK_FrameRAVectorEdit* g = K_UDVectorForm()->DataFrame;
  EXPECT_EQ(g->Disabled, (std::vector<uint8_t>{0, 1, 0}));
  struct Case {
    int32_t row, state, expected;
  } cases[] = {{1, 3, 4}, {1, 0, 2}, {1, 1, 2}, {0, 3, 3}, {2, 0, 0}};
  for (const Case& c : cases) {
    int32_t state = c.state;
    g->OnGetCellState(state, 0, c.row);
    EXPECT_EQ(state, c.expected) << c.row << " " << c.state;
  }
}

// With the table editor's descriptions the column of the values' element
// type is the template of the values' column (named after the values'
// type); without the second type the description's first column shows them.
TEST_F(VectorEditors, TheSecondTypesColumnIsLaidOverTheValues) {
  struct Case {
    TK_UDVector* v;
    const char* second;
    const char* column;
    const char* cell;
  } cases[] = {{VD, "TK_TypeUDVTabUni", "Double", "11"}, {VS, "TK_TypeUDVTabUni", "String", "s1"},
               {VI, "TK_TypeUDVTabUni", "Integer", "101"}, {VD, "", "I", "11"},
               {VD, "NoSuchType", "I", "11"}};
  for (const Case& c : cases) {
    K_EditUDVector(c.v, false, {}, {}, {}, "TK_FormUDVTabUni", c.second, nullptr, Recorder());
    TK_FormUDVector* f = K_UDVectorForm();
    ASSERT_NE(f, nullptr);
    TK_FrameRAVectorEdit* g = f->DataFrame;
    ASSERT_EQ(g->Data->Columns.size(), 1u) << c.column;
    EXPECT_EQ(g->Data->Columns[0].Name, c.column) << c.v->ObjName.str() << " " << c.second;
    EXPECT_EQ(g->Data->Columns[0].FieldOffset, 0);
    EXPECT_EQ(g->Data->Columns[0].FieldType.TypeCode, c.v->VElemType().TypeCode);
    EXPECT_EQ(g->CellText(0, 1), c.cell) << c.column;
    f->close();
    ProcessDeferredDeletes();
  }
}

TEST_F(VectorEditors, TheFirstApplyStoresEvenWithoutChanges) {
  ASSERT_TRUE(Edit(VD));
  TK_FormUDVector* f = K_UDVectorForm();
  TK_FrameRAVectorEdit* g = f->DataFrame;
  EXPECT_EQ(Text(f->BtOK), p3::Ru("Выход"));
  // a cell editor's apply request comes without a change event
  CSPut<double>(g->Data->WorkData, 0, 50);
  ASSERT_TRUE(g->OnDataApply);
  g->OnDataApply();
  EXPECT_EQ(DCSTest::Dbls(VD), (std::vector<double>{50, 11, 12}));
  EXPECT_EQ(codes, (std::vector<int>{0}));
  EXPECT_EQ(Text(f->BtOK), "OK");  // kept after the first Apply
  EXPECT_FALSE(f->Changed);
  // later ones only when changed
  CSPut<double>(g->Data->WorkData, 0, 60);
  g->OnDataApply();
  EXPECT_EQ(DCSTest::Dbls(VD), (std::vector<double>{50, 11, 12}));
  EXPECT_EQ(codes.size(), 1u);
  f->SetChangedState();
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  EXPECT_EQ(DCSTest::Dbls(VD), (std::vector<double>{60, 11, 12}));
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  EXPECT_EQ(Text(f->BtOK), "OK");
  f->close();
  EXPECT_EQ(codes, (std::vector<int>{0, 0, 4}));
}

// OK and Cancel for all from the frame close the form with codes 2 and 1.
TEST_F(VectorEditors, TheFramesOKAndCancelForAllClose) {
  struct Case {
    uint8_t notify;
    double typed, stored;
    int code;
  } cases[] = {{2, 70, 70, 2}, {1, 80, 70, 1}};
  for (const Case& c : cases) {
    codes.clear();
    ASSERT_TRUE(Edit(VD));
    TK_FormUDVector* f = K_UDVectorForm();
    CSPut<double>(f->DataFrame->Data->WorkData, 0, c.typed);
    f->SetChangedState();
    f->DataFrame->EditorNotify(nullptr, c.notify);
    EXPECT_TRUE(f->IsClosed());
    EXPECT_EQ(DCSTest::Dbls(VD)[0], c.stored);
    EXPECT_EQ(codes, (std::vector<int>{c.code}));
    ProcessDeferredDeletes();
  }
}

// "Вектор данных", "Правка" and "Вид": the form's Apply and Cancel and the
// frame's commands.
TEST_F(VectorEditors, MenusHoldTheFormsAndTheFramesCommands) {
  ASSERT_TRUE(Edit(VD));
  TK_FormUDVector* f = K_UDVectorForm();
  EXPECT_EQ(MenuTitles(f->MenuBar),
            (std::vector<std::string>{p3::Ru("Вектор данных"), p3::Ru("Правка"), p3::Ru("Вид")}));
  QAction* apply = MenuItem(f->MnVector, "Применить");
  ASSERT_NE(apply, nullptr);
  CSPut<double>(f->DataFrame->Data->WorkData, 2, 42);
  apply->trigger();  // the first Apply
  EXPECT_EQ(DCSTest::Dbls(VD), (std::vector<double>{10, 11, 42}));
  EXPECT_EQ(codes, (std::vector<int>{0}));
  f->DataFrame->SetCurCell(1, 1);
  f->DataFrame->SetGridSelection(1, 1, 1, 1);
  QAction* copy = MenuItem(f->MnEdit, "Копировать");
  ASSERT_NE(copy, nullptr);
  copy->trigger();
  EXPECT_EQ(p3::GetClipboard().GetText8().substr(0, 2), "10");
  K_FreeRAFClipBuffer();
  ASSERT_NE(MenuItem(f->MnEdit, "Вставить"), nullptr);
  ASSERT_NE(MenuItem(f->MnEdit, "Найти ..."), nullptr);
  QAction* rebuild = MenuItem(f->MnView, "Перестроить");
  ASSERT_NE(rebuild, nullptr);
  rebuild->trigger();
  EXPECT_EQ(f->DataFrame->CellText(0, 2), "42");
  CSPut<double>(f->DataFrame->Data->WorkData, 2, 43);
  f->SetChangedState();
  QAction* cancel = MenuItem(f->MnVector, "Отказ");
  ASSERT_NE(cancel, nullptr);
  cancel->trigger();
  EXPECT_TRUE(f->IsClosed());
  EXPECT_EQ(DCSTest::Dbls(VD), (std::vector<double>{10, 11, 42}));
  EXPECT_EQ(codes, (std::vector<int>{0, 4}));
}

}  // namespace
