// The code-dimension editor offscreen, opened through the edit-function
// registry: deleting a row with both answers, edited and borrowed codes,
// proposed codes of added rows, the refused stores, creation and renaming,
// the save question's three answers, the close codes, the one editor and
// the commands of its menus.
#include "codes/ui/dimension_editor.h"

#include <QAction>
#include <QMenu>

#include "forms/grid_frame_core.h"
#include "forms/ui/search_replace.h"
#include "platform/clipboard.h"

#include "editors_fixture.h"

using namespace p3test;

namespace {

struct CDimEditor : EditorsTest {
  // Opens D's editor modeless through the registry (the class is found as
  // TK_UDCDIM while "TK_UDCDim" is registered).
  TK_FormUDCDim* OpenD() {
    bool changed = false;
    EXPECT_TRUE(K_EditUDObjData(D, nullptr, changed, nullptr, {}, 1, Recorder()));
    TK_FormUDCDim* f = K_CDimEditorForm();
    if (f) f->resize(600, 400);
    return f;
  }
  static void TypeCode(TK_FormUDCDim* f, int32_t row, const char* code) {
    TK_FrameRAEdit* g = f->FrameRAEdit;
    g->SetCurCell(1, row);
    g->GridKey(Qt::Key_A, Qt::NoModifier, QString::fromLatin1(code, 1));
    QTest::keyClicks(g->InlineEdit, QString::fromLatin1(code + 1));
    QTest::keyClick(g->InlineEdit, Qt::Key_Return);
  }
  static void DeleteRow(TK_FormUDCDim* f, int32_t row) {
    f->FrameRAEdit->SetCurCell(1, row);
    f->FrameRAEdit->SetGridSelection(1, row, row, 1);
    f->FrameRAEdit->Action("DelRow")->trigger();
  }
};

TEST_F(CDimEditor, DeletingTheMiddleRowFollowsTheAnswerInEveryDependent) {
  struct Case {
    int answer;
    std::vector<int32_t> s1;
  } cases[] = {{p3::mrYes, {1, 0}}, {p3::mrNo, {1, -1, 0}}};
  bool first = true;
  for (const Case& c : cases) {
    if (!first) {  // a fresh archive for the next answer
      TearDown();
      SetUp();
    }
    first = false;
    TK_FormUDCDim* f = OpenD();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Text(f->BtOK), p3::Ru("Выход"));
    EXPECT_FALSE(f->BtApply->isEnabled());
    EXPECT_FALSE(f->BtCancel->isEnabled());
    DeleteRow(f, 2);
    EXPECT_EQ(Text(f->BtOK), "OK");
    EXPECT_TRUE(f->BtApply->isEnabled());
    msgs.ui.PushAnswer(c.answer);
    QTest::mouseClick(f->BtApply, Qt::LeftButton);
    EXPECT_EQ(Codes(D), (std::vector<std::string>{"R1", "R3"}));
    EXPECT_EQ(Ints(S1->R.get()), c.s1);
    EXPECT_EQ(Doubles(Blk->R.get()), (std::vector<double>{10, 12}));  // along the full sub-dimension
    EXPECT_EQ(Text(f->BtOK), p3::Ru("Выход"));
    EXPECT_EQ(codes, (std::vector<int>{0}));
    f->close();
    EXPECT_EQ(codes, (std::vector<int>{0, 4}));
    codes.clear();
  }
}

TEST_F(CDimEditor, EditedCodesKeepTheirDataAndBorrowedCodesMapTheRow) {
  TK_FormUDCDim* f = OpenD();
  ASSERT_NE(f, nullptr);
  TypeCode(f, 1, "Q1");  // element 0, new code
  TypeCode(f, 3, "R2");  // the row of element 2 now carries element 1's code
  DeleteRow(f, 2);       // element 1's own row goes
  msgs.ui.PushAnswer(p3::mrYes);  // element 2 is not named any more
  QTest::mouseClick(f->BtOK, Qt::LeftButton);
  EXPECT_TRUE(f->IsClosed());
  EXPECT_EQ(codes, (std::vector<int>{3}));
  EXPECT_EQ(Codes(D), (std::vector<std::string>{"Q1", "R2"}));
  EXPECT_EQ(Names(D), (std::vector<std::string>{"North", "South"}));  // the row's own name
  // the data follow the elements: 0 stays, the last row is element 1
  EXPECT_EQ(Doubles(Blk->R.get()), (std::vector<double>{10, 11}));
  EXPECT_EQ(Ints(S1->R.get()), (std::vector<int32_t>{1, 0}));
}

TEST_F(CDimEditor, AddedRowsGetTheNextCode) {
  struct Case {
    std::vector<std::string> codes;
    std::string expected;
  } cases[] = {
      {{"R10", "R11", "R12"}, "R13"},
      {{"A", "B", "C", "D", "E", "F", "G", "H", "Z"}, "Z10"},
  };
  for (const Case& c : cases) {
    SetCDimTexts(D, c.codes, c.codes);
    TK_FormUDCDim* f = OpenD();
    ASSERT_NE(f, nullptr);
    f->FrameRAEdit->Action("AddRow")->trigger();
    const std::vector<TK_CDimEditRow> rows = f->DisplayedRows();
    ASSERT_EQ(rows.size(), c.codes.size() + 1);
    EXPECT_EQ(rows.back().Code, c.expected);
    EXPECT_EQ(rows.back().Name, c.expected);
    EXPECT_EQ(rows.back().OldInd, -1);
    EXPECT_EQ(f->FrameRAEdit->CellText(0, int32_t(c.codes.size())), c.expected);
    msgs.ui.PushAnswer(p3::mrNo);
    f->close();
    EXPECT_TRUE(f->IsClosed());
    EXPECT_EQ(Codes(D), c.codes);  // No: nothing stored
    ProcessDeferredDeletes();
  }
}

TEST_F(CDimEditor, DuplicateCodesAndAnEmptyGridStopTheStore) {
  TK_FormUDCDim* f = OpenD();
  ASSERT_NE(f, nullptr);
  TypeCode(f, 3, "R1");
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  const std::string dup = p3::Ru("Код \"R1\" повторяется в строках 1 и 3");
  EXPECT_TRUE(Logged("Код \"R1\" повторяется в строках 1 и 3"));
  EXPECT_EQ(p3::FromQString(f->StatusBar->currentMessage()), dup);
  for (int32_t r = 3; r >= 1; --r) DeleteRow(f, r);
  EXPECT_TRUE(f->DisplayedRows().empty());
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  EXPECT_TRUE(Logged("Создание пустого измерения недопустимо"));
  EXPECT_EQ(Codes(D), (std::vector<std::string>{"R1", "R2", "R3"}));
  EXPECT_EQ(Ints(S1->R.get()), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_TRUE(codes.empty());
  // OK with a refused store keeps the window and its changes
  QTest::mouseClick(f->BtOK, Qt::LeftButton);
  EXPECT_FALSE(f->IsClosed());
  EXPECT_TRUE(f->Changed);
}

TEST_F(CDimEditor, TheSaveQuestionStoresDropsOrKeepsTheWindow) {
  struct Case {
    int answer;
    bool closed;
    std::string code0;
    std::vector<int> codes;
  } cases[] = {
      {p3::mrCancel, false, "R1", {}},
      {p3::mrNo, true, "R1", {4}},
      {p3::mrYes, true, "X1", {3}},
  };
  for (const Case& c : cases) {
    TK_FormUDCDim* f = OpenD();
    ASSERT_NE(f, nullptr);
    TypeCode(f, 1, "X1");
    msgs.ui.PushAnswer(c.answer);
    f->close();
    EXPECT_EQ(f->IsClosed(), c.closed);
    EXPECT_EQ(Codes(D)[0], c.code0);
    EXPECT_EQ(codes, c.codes);
    EXPECT_TRUE(Logged("Данные были изменены - запомнить?"));
    if (!c.closed) {
      f->Changed = false;
      f->close();
    }
    codes.clear();
    ProcessDeferredDeletes();
  }
}

TEST_F(CDimEditor, OnlyOneEditorExists) {
  TK_FormUDCDim* f = OpenD();
  ASSERT_NE(f, nullptr);
  TK_UDCDIM* other = TK_UDCDIM::CreateAndInit("E", K_CDimsRoot);
  SetCDimTexts(other, {"E1"}, {"One"});
  EXPECT_FALSE(K_EditCDim(other, nullptr, true, Recorder()));
  EXPECT_EQ(K_CDimEditorForm(), f);
  EXPECT_EQ(Open<TK_FormUDCDim>().size(), 1u);
  EXPECT_EQ(f->CDim, other);
  EXPECT_EQ(p3::FromQString(f->EdID->text()), "E");
  EXPECT_EQ(f->DisplayedRows().size(), 1u);
}

TEST_F(CDimEditor, CreateProposesUniqueNamesAndRenameFollowsTheDialog) {
  TK_FormUDCDim* f = OpenD();
  ASSERT_NE(f, nullptr);
  std::string shownName, shownAliase;
  AnswerRename(&shownName, &shownAliase);
  f->CreateCDimA->trigger();
  EXPECT_EQ(shownName, "CDim");
  EXPECT_EQ(shownAliase, "Untitled");
  ASSERT_NE(f->CDim, D);
  EXPECT_EQ(f->CDim->ObjName.str(), "CDim");
  EXPECT_EQ(f->CDim->Owner, K_CDimsRoot);
  EXPECT_TRUE(f->Changed);  // a new dimension is stored only with elements
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  EXPECT_TRUE(Logged("Создание пустого измерения недопустимо"));
  f->FrameRAEdit->Action("AddRow")->trigger();
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  EXPECT_EQ(Codes(f->CDim), (std::vector<std::string>{"1"}));

  AnswerRename(nullptr, nullptr, "D", "Renamed");  // "D" is taken in the folder: made unique
  codes.clear();
  f->RenameCDimA->trigger();
  EXPECT_NE(f->CDim->ObjName.str(), "D");
  EXPECT_EQ(f->CDim->ObjName.str().rfind("D", 0), 0u);
  EXPECT_EQ(f->CDim->ObjAliase.str(), "Renamed");
  EXPECT_EQ(p3::FromQString(f->EdID->text()), f->CDim->ObjName.str());
  EXPECT_EQ(codes, (std::vector<int>{3}));
}

// "Объект", "Изменить" and "Вид": each item, chosen from its menu, does its
// command on the shown dimension.
TEST_F(CDimEditor, EveryMenuItemDoesItsCommand) {
  TK_FormUDCDim* f = OpenD();
  ASSERT_NE(f, nullptr);
  std::vector<std::string> titles;
  for (QAction* m : f->MenuBar->actions()) titles.push_back(p3::FromQString(m->text()));
  EXPECT_EQ(titles, (std::vector<std::string>{p3::Ru("Объект"), p3::Ru("Изменить"), p3::Ru("Вид")}));
  // The item of a menu by its caption (UTF-8), checked enabled and triggered.
  auto choose = [](QMenu* menu, const char* caption) {
    for (QAction* a : menu->actions())
      if (a->text() == p3::ToQString(p3::Ru(caption))) {
        EXPECT_TRUE(a->isEnabled()) << caption;
        a->trigger();
        return true;
      }
    ADD_FAILURE() << "no item " << caption;
    return false;
  };
  auto codesShown = [f] {
    std::vector<std::string> r;
    for (const TK_CDimEditRow& row : f->DisplayedRows()) r.push_back(row.Code);
    return r;
  };
  TK_FrameRAEdit* g = f->FrameRAEdit;

  // Изменить
  ASSERT_TRUE(choose(f->MnEdit, "Добавить строку"));
  EXPECT_EQ(codesShown(), (std::vector<std::string>{"R1", "R2", "R3", "R4"}));
  EXPECT_TRUE(f->Changed);
  g->SetCurCell(1, 2);
  g->SetGridSelection(1, 2, 2, 1);
  ASSERT_TRUE(choose(f->MnEdit, "Вставить строку"));
  EXPECT_EQ(codesShown().size(), 5u);
  EXPECT_EQ(codesShown()[2], "R2");  // the new row before the selected one
  ASSERT_TRUE(choose(f->MnEdit, "Удалить выделенные"));
  EXPECT_EQ(codesShown(), (std::vector<std::string>{"R1", "R2", "R3", "R4"}));
  g->SetCurCell(1, 1);
  g->SetGridSelection(1, 1, 1, 1);
  ASSERT_TRUE(choose(f->MnEdit, "Копировать"));
  EXPECT_EQ(p3::GetClipboard().GetText8().substr(0, 2), "R1");
  g->SetCurCell(1, 4);
  g->SetGridSelection(1, 4, 4, 1);
  ASSERT_TRUE(choose(f->MnEdit, "Вставить"));
  EXPECT_EQ(codesShown(), (std::vector<std::string>{"R1", "R2", "R3", "R1"}));
  K_FreeRAFClipBuffer();  // the copied values
  bool searchShown = false;
  WhenModal([&] {
    searchShown = K_FormRASearchReplace != nullptr && K_FormRASearchReplace->isVisible();
    if (K_FormRASearchReplace) K_FormRASearchReplace->close();
  });
  ASSERT_TRUE(choose(f->MnEdit, "Найти ..."));
  EXPECT_TRUE(searchShown);
  ProcessDeferredDeletes();

  // Вид
  const bool fieldsInCols = g->Modes.Has(K_ramFieldsInCols);
  ASSERT_TRUE(choose(f->MnView, "Повернуть"));
  EXPECT_NE(g->Modes.Has(K_ramFieldsInCols), fieldsInCols);
  ASSERT_TRUE(choose(f->MnView, "Перестроить"));
  EXPECT_EQ(codesShown(), (std::vector<std::string>{"R1", "R2", "R3", "R1"}));

  // Объект
  msgs.ui.PushAnswer(p3::mrNo);  // the new dimension leaves D's changes unstored
  std::string shownName;
  AnswerRename(&shownName, nullptr);
  ASSERT_TRUE(choose(f->MnObject, "Создать измерение ..."));
  EXPECT_EQ(shownName, "CDim");
  EXPECT_EQ(f->CDim->ObjName.str(), "CDim");
  EXPECT_EQ(Codes(D), (std::vector<std::string>{"R1", "R2", "R3"}));
  AnswerRename(nullptr, nullptr, "CDimB", nullptr);
  ASSERT_TRUE(choose(f->MnObject, "Переименовать измерение ..."));
  EXPECT_EQ(f->CDim->ObjName.str(), "CDimB");
  f->Changed = false;
  ASSERT_TRUE(choose(f->MnObject, "Выход"));
  EXPECT_TRUE(f->IsClosed());
}

}  // namespace
