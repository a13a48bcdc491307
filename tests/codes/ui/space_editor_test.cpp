// The code space editor offscreen, opened through the edit-function
// registry: swapped and edited codes with their data, refused stores,
// creating with "No" and "Cancel", import (refused, answered "No", stored,
// an empty file) and export, the entry points that select rows, and every
// menu item.
#include "codes/ui/space_editor.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>

#include "codes/space_files.h"
#include "codes/ui/table_editor.h"
#include "forms/grid_frame_core.h"
#include "forms/ui/search_replace.h"
#include "platform/clipboard.h"
#include "spaces_fixture.h"
#include "tree/compare.h"

using namespace p3test;

namespace {

struct SpaceEditor : SpacesEditorTest {
  void SetUp() override {
    SpacesEditorTest::SetUp();
    K_InitSerialBufs();
    K_UDTextInit();
  }
  void TearDown() override {
    delete K_UDSerialBuf;
    K_UDSerialBuf = nullptr;
    delete K_UDSerialTextBuf;
    K_UDSerialTextBuf = nullptr;
    SpacesEditorTest::TearDown();
  }
  TK_FormDCSpace* Open(TK_UDDCSpace* s) {
    bool changed = false;
    EXPECT_TRUE(K_EditUDObjData(s, nullptr, changed, nullptr, {}, 1, Recorder()));
    TK_FormDCSpace* f = K_DCSpaceEditorForm();
    if (f) f->resize(600, 400);
    return f;
  }
  static void TypeCode(TK_FormDCSpace* f, int32_t row, const char* code) {
    TK_FrameRAEdit* g = f->FrameRAEdit;
    g->SetCurCell(1, row);
    g->GridKey(Qt::Key_A, Qt::NoModifier, QString::fromLatin1(code, 1));
    QTest::keyClicks(g->InlineEdit, QString::fromLatin1(code + 1));
    QTest::keyClick(g->InlineEdit, Qt::Key_Return);
  }
  static void DeleteRow(TK_FormDCSpace* f, int32_t row) {
    f->FrameRAEdit->SetCurCell(1, row);
    f->FrameRAEdit->SetGridSelection(1, row, row, 1);
    f->FrameRAEdit->Action("DelRow")->trigger();
  }
  static std::vector<std::string> Codes(const std::vector<TK_DCSpaceEditRow>& rows) {
    std::vector<std::string> r;
    for (const auto& x : rows) r.push_back(x.Code);
    return r;
  }
};

TEST_F(SpaceEditor, SwappedCodesMoveTheDataAndAnEditedCodeKeepsIt) {
  TK_FormDCSpace* f = Open(Reg);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Space, Reg);
  EXPECT_EQ(p3::FromQString(f->EdID->text()), "Reg");
  EXPECT_EQ(Text(f->BtOK), p3::Ru("Выход"));
  TypeCode(f, 1, "03");
  TypeCode(f, 3, "01");
  EXPECT_EQ(Text(f->BtOK), "OK");
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  EXPECT_FALSE(f->Changed);
  EXPECT_EQ(Texts(Reg, 0), (std::vector<std::string>{"03", "02", "01"}));
  // the names stay in their rows
  EXPECT_EQ(Texts(Reg, 1), (std::vector<std::string>{p3::Ru("Москва"), p3::Ru("Тверь"), p3::Ru("Тула")}));
  EXPECT_EQ(DCSTest::Dbls(VD), (std::vector<double>{12, 11, 10}));
  EXPECT_EQ(DCSTest::Ints(VI), (std::vector<int32_t>{102, 101, 100}));
  EXPECT_EQ(DCSTest::Ints(ProjOR), (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(DCSTest::Ints(ProjRO), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(codes, (std::vector<int>{3, 0}));
  // only a code edited: the row keeps its element
  TypeCode(f, 2, "X2");
  QTest::mouseClick(f->BtOK, Qt::LeftButton);
  EXPECT_TRUE(f->IsClosed());
  EXPECT_EQ(Texts(Reg, 0), (std::vector<std::string>{"03", "X2", "01"}));
  EXPECT_EQ(DCSTest::Dbls(VD), (std::vector<double>{12, 11, 10}));
  EXPECT_EQ(DCSTest::Strs(VS), (std::vector<std::string>{"s2", "s1", "s0"}));
  EXPECT_EQ(codes, (std::vector<int>{3, 0, 3, 3}));
}

TEST_F(SpaceEditor, DuplicateCodesAndAnEmptyGridStopTheStore) {
  TK_FormDCSpace* f = Open(Reg);
  ASSERT_NE(f, nullptr);
  TypeCode(f, 3, "01");
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  const char* dup = "Код \"01\" повторяется в строках 0 и 2 (счет с 0)";
  EXPECT_TRUE(Logged(dup));
  EXPECT_EQ(p3::FromQString(f->StatusBar->currentMessage()), p3::Ru(dup));
  for (int32_t r = 3; r >= 1; --r) DeleteRow(f, r);
  EXPECT_TRUE(f->DisplayedRows().empty());
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  EXPECT_TRUE(Logged("Создание пустого пространства недопустимо"));
  EXPECT_EQ(Texts(Reg, 0), (std::vector<std::string>{"01", "02", "03"}));
  EXPECT_EQ(DCSTest::Dbls(VD), (std::vector<double>{10, 11, 12}));
  EXPECT_TRUE(codes.empty());
  QTest::mouseClick(f->BtOK, Qt::LeftButton);  // the refused store keeps the window
  EXPECT_FALSE(f->IsClosed());
  EXPECT_TRUE(f->Changed);
}

// Codes are compared as typed and stored trimmed: " 01" beside "01" passes,
// and both rows then take the data of the element coded "01".
TEST_F(SpaceEditor, CodesDifferingInBlanksPassAndAreStoredTrimmed) {
  TK_FormDCSpace* f = Open(Reg);
  ASSERT_NE(f, nullptr);
  // a blank first would not start the cell editor: typed, then put before
  TK_FrameRAEdit* g = f->FrameRAEdit;
  g->SetCurCell(1, 3);
  g->GridKey(Qt::Key_A, Qt::NoModifier, "0");
  QTest::keyClicks(g->InlineEdit, "1");
  QTest::keyClick(g->InlineEdit, Qt::Key_Home);
  QTest::keyClicks(g->InlineEdit, " ");
  QTest::keyClick(g->InlineEdit, Qt::Key_Return);
  EXPECT_EQ(Codes(f->DisplayedRows()), (std::vector<std::string>{"01", "02", " 01"}));
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  EXPECT_FALSE(f->Changed);
  EXPECT_EQ(Texts(Reg, 0), (std::vector<std::string>{"01", "02", "01"}));
  EXPECT_EQ(DCSTest::Dbls(VD), (std::vector<double>{10, 11, 10}));
  EXPECT_EQ(codes, (std::vector<int>{3, 0}));
}

TEST_F(SpaceEditor, ANewSpaceGoesOnNoAndStaysOnCancel) {
  TK_FormDCSpace* f = Open(Reg);
  ASSERT_NE(f, nullptr);
  const int before = K_CurDCSpacesRoot->DirLength();
  std::string name, aliase;
  AnswerRename(&name, &aliase);
  f->CreateDCSpaceA->trigger();
  EXPECT_EQ(name, "DCS");
  EXPECT_EQ(aliase, "Untitled");
  ASSERT_NE(f->Space, Reg);
  ASSERT_NE(f->Space, nullptr);
  EXPECT_EQ(K_CurDCSpacesRoot->DirLength(), before + 1);
  EXPECT_TRUE(f->Changed);
  EXPECT_EQ(f->SpaceInd, -1);
  TK_UDDCSpace* made = f->Space;
  msgs.ui.PushAnswer(p3::mrCancel);
  f->close();
  EXPECT_FALSE(f->IsClosed());
  EXPECT_EQ(f->Space, made);
  EXPECT_EQ(K_CurDCSpacesRoot->DirLength(), before + 1);
  msgs.ui.PushAnswer(p3::mrNo);
  f->close();
  EXPECT_TRUE(f->IsClosed());
  EXPECT_EQ(K_CurDCSpacesRoot->DirLength(), before);
  EXPECT_EQ(K_CurDCSpacesRoot->DirChildByObjName("DCS"), nullptr);
}

TEST_F(SpaceEditor, ImportIsRefusedForSpacesWithSubspaces) {
  TK_FormDCSpace* f = Open(Okr);
  ASSERT_NE(f, nullptr);
  files.push_back(Write("x.txt", {"Z1 z"}));
  f->ImportDCSpaceA->trigger();
  EXPECT_TRUE(Logged("Пространство имеет подпространства - перезагрука невозжна"));
  EXPECT_EQ(files.size(), 1u);  // no file was asked for
  EXPECT_EQ(Texts(Okr, 0), (std::vector<std::string>{"C", "N"}));
  EXPECT_FALSE(f->Changed);
}

TEST_F(SpaceEditor, ImportAnsweredNoLeavesTheArchiveAsItWas) {
  K_DeleteDCSProjection(ProjRO);  // Reg keeps only its full subspace
  bool stopped = true;
  TN_UDBase* copy = CopyThroughArchiveForm(arch, false, stopped);
  ASSERT_NE(copy, nullptr);
  copy->RefCounter = 1;
  TK_FormDCSpace* f = Open(Reg);
  ASSERT_NE(f, nullptr);
  const std::string file = Write("reg.txt", {"\"* RegNew Новые\"", "01 a", "05 b", "06 c", "07 d"});
  files = {file, file};  // imported twice: the copy is the first one's
  f->ImportDCSpaceA->trigger();
  f->ImportDCSpaceA->trigger();
  EXPECT_TRUE(f->Changed);
  EXPECT_EQ(Codes(f->DisplayedRows()), (std::vector<std::string>{"01", "05", "06", "07"}));
  EXPECT_EQ(Reg->ObjName.str(), "RegNew");
  EXPECT_EQ(Reg->ObjAliase.str(), p3::Ru("Новые"));
  EXPECT_EQ(p3::FromQString(f->EdID->text()), "RegNew");
  msgs.ui.PushAnswer(p3::mrNo);
  f->close();
  EXPECT_TRUE(f->IsClosed());
  const int mask = K_cmfNewLog | K_cmfObjName | K_cmfObjAliase;
  EXPECT_TRUE(TN_UDBase::CompareTree(arch, copy, mask)) << (K_CompareLogList ? K_CompareLogList->Text() : "");
  EXPECT_EQ(Reg->ObjName.str(), "Reg");
  EXPECT_EQ(Texts(Reg, 0), (std::vector<std::string>{"01", "02", "03"}));
  // the copy's dimensions (in its folder of dimensions) hold cycles
  for (int i = 0, n = copy->DirLength(); i < n; ++i)
    if (TN_UDBase* c = copy->GetDEChild(i))
      for (int k = 0, m = c->DirLength(); k < m; ++k)
        if (TK_UDCDIM* d = K_AsUDCDim(c->GetDEChild(k))) d->ClearChilds();
  ReleaseArchive(copy);
}

TEST_F(SpaceEditor, StoredImportLengthensEveryVector) {
  K_DeleteDCSProjection(ProjRO);  // Reg keeps only its full subspace
  TK_FormDCSpace* f = Open(Reg);
  ASSERT_NE(f, nullptr);
  files.push_back(Write("reg.txt", {"01 a", "02 b", "03 c", "04 d"}));
  f->ImportDCSpaceA->trigger();
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  EXPECT_EQ(Texts(Reg, 1), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(DCSTest::Dbls(VD), (std::vector<double>{10, 11, 12, 0}));
  EXPECT_EQ(DCSTest::Strs(VS), (std::vector<std::string>{"s0", "s1", "s2", "???"}));
  EXPECT_EQ(DCSTest::Ints(VI), (std::vector<int32_t>{100, 101, 102, 0}));
  EXPECT_EQ(DCSTest::Ints(ProjOR), (std::vector<int32_t>{0, 0, 1, -1}));
  // "No" after the store keeps what was stored
  files.push_back(Write("short.txt", {"09 z"}));
  f->ImportDCSpaceA->trigger();
  msgs.ui.PushAnswer(p3::mrNo);
  f->close();
  EXPECT_EQ(Texts(Reg, 0), (std::vector<std::string>{"01", "02", "03", "04"}));
}

TEST_F(SpaceEditor, EmptyFileRaisesAndExportReadsBack) {
  K_DeleteDCSProjection(ProjRO);  // Reg keeps only its full subspace
  TK_FormDCSpace* f = Open(Reg);
  ASSERT_NE(f, nullptr);
  files.push_back(Write("empty.txt", {""}));
  f->ImportDCSpaceA->trigger();
  EXPECT_TRUE(Logged("Range check error"));
  EXPECT_FALSE(f->Changed);
  EXPECT_EQ(Texts(Reg, 0), (std::vector<std::string>{"01", "02", "03"}));
  const std::string out = File("out.txt");
  files.push_back(out);
  f->ExportDCSpaceA->trigger();
  EXPECT_EQ(p3::ReadFileBytes(out), p3::Ru("01   Москва   МСК\r\n02   Тверь\r\n03   Тула\r\n"));
  // importing the export and storing changes nothing
  files.push_back(out);
  f->ImportDCSpaceA->trigger();
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  EXPECT_EQ(Texts(Reg, 0), (std::vector<std::string>{"01", "02", "03"}));
  EXPECT_EQ(Texts(Reg, 2), (std::vector<std::string>{p3::Ru("МСК"), "", ""}));
  EXPECT_EQ(DCSTest::Dbls(VD), (std::vector<double>{10, 11, 12}));
}

TEST_F(SpaceEditor, ShownEditorSelectsRowsAndReportsThem) {
  TK_UDDCSpace* s = nullptr;
  int32_t first = -1, count = -1;
  K_GetDCSpaceEditorState(s, first, count);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(count, 0);
  struct Case {
    TK_UDDCSpace* space;
    int32_t first, count, wantFirst, wantCount;
  } cases[] = {{Reg, 1, 2, 1, 2}, {Okr, 0, 1, 0, 1}};
  for (const Case& c : cases) {
    K_ShowDCSpaceEditor(c.space, c.first, c.count, 1, nullptr);
    K_GetDCSpaceEditorState(s, first, count);
    EXPECT_EQ(s, c.space);
    EXPECT_EQ(first, c.wantFirst);
    EXPECT_EQ(count, c.wantCount);
  }
  // nil while a space is shown: only the focus, the selection stays
  K_ShowDCSpaceEditor(nullptr, 0, 0, 3, nullptr);
  K_GetDCSpaceEditorState(s, first, count);
  EXPECT_EQ(s, Okr);
  EXPECT_EQ(count, 1);
  TK_FormDCSpace* f = K_DCSpaceEditorForm();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->CmBSList->isEnabled());  // list locked by access bit 1
  f->close();
  K_GetDCSpaceEditorState(s, first, count);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(count, 0);
}

// "Файл", "Изменить" and "Вид": every item, chosen from its menu, runs its
// command on the shown space; "Удалить пространство" is there but hidden.
TEST_F(SpaceEditor, EveryMenuItemDoesItsCommand) {
  K_DeleteDCSProjection(ProjRO);  // Reg keeps only its full subspace: import allowed
  TK_FormDCSpace* f = Open(Reg);
  ASSERT_NE(f, nullptr);
  f->show();
  EXPECT_EQ(MenuTitles(f->MenuBar), (std::vector<std::string>{p3::Ru("Файл"), p3::Ru("Изменить"), p3::Ru("Вид")}));
  TK_FrameRAEdit* g = f->FrameRAEdit;
  auto shown = [f] { return Codes(f->DisplayedRows()); };

  QAction* del = MenuItem(f->MnFile, "Удалить пространство");
  ASSERT_NE(del, nullptr);
  EXPECT_FALSE(del->isVisible());
  del->trigger();  // no command behind it
  EXPECT_EQ(K_CurDCSpacesRoot->DirChildByObjName("Reg"), Reg);

  // Изменить
  ASSERT_TRUE(Choose(f->MnEdit, "AddRow"));
  EXPECT_EQ(shown(), (std::vector<std::string>{"01", "02", "03", ""}));
  int32_t first = -1, count = -1;
  f->SelectedRows(first, count);
  EXPECT_EQ(first, 3);  // the new last row selected
  EXPECT_EQ(count, 1);
  ASSERT_TRUE(Choose(f->MnEdit, "Удалить выделенные"));
  EXPECT_EQ(shown(), (std::vector<std::string>{"01", "02", "03"}));
  f->SelectRows(1, 1);
  ASSERT_TRUE(Choose(f->MnEdit, "Вставить строку"));
  EXPECT_EQ(shown(), (std::vector<std::string>{"01", "", "02", "03"}));
  ASSERT_TRUE(Choose(f->MnEdit, "Удалить выделенные"));
  f->SelectRows(0, 1);
  ASSERT_TRUE(Choose(f->MnEdit, "Копировать"));
  EXPECT_EQ(p3::GetClipboard().GetText8().substr(0, 2), "01");
  K_FreeRAFClipBuffer();
  bool searchShown = false;
  WhenModal([&] {
    searchShown = K_FormRASearchReplace != nullptr && K_FormRASearchReplace->isVisible();
    if (K_FormRASearchReplace) K_FormRASearchReplace->close();
  });
  ASSERT_TRUE(Choose(f->MnEdit, "Найти ..."));
  EXPECT_TRUE(searchShown);
  ProcessDeferredDeletes();

  // Вид
  const bool fieldsInCols = g->Modes.Has(K_ramFieldsInCols);
  ASSERT_TRUE(Choose(f->MnView, "Повернуть"));
  EXPECT_NE(g->Modes.Has(K_ramFieldsInCols), fieldsInCols);
  ASSERT_TRUE(Choose(f->MnView, "Повернуть"));  // back, for the typing below
  EXPECT_EQ(g->Modes.Has(K_ramFieldsInCols), fieldsInCols);
  ASSERT_TRUE(Choose(f->MnView, "Перестроить"));
  EXPECT_EQ(shown(), (std::vector<std::string>{"01", "02", "03"}));

  // Файл: "Запомнить" stores the edit (the added and deleted rows left the
  // form changed)
  TypeCode(f, 1, "0A");
  ASSERT_TRUE(Choose(f->MnFile, "Запомнить"));
  EXPECT_FALSE(f->Changed);
  EXPECT_EQ(Texts(Reg, 0), (std::vector<std::string>{"0A", "02", "03"}));
  EXPECT_EQ(DCSTest::Dbls(VD), (std::vector<double>{10, 11, 12}));
  const std::string out = File("menu.txt");
  files.push_back(out);
  ASSERT_TRUE(Choose(f->MnFile, "Экспорт ..."));
  EXPECT_EQ(p3::ReadFileBytes(out), p3::Ru("0A   Москва   МСК\r\n02   Тверь\r\n03   Тула\r\n"));
  files.push_back(Write("in.txt", {"0A a", "02 b", "03 c"}));
  ASSERT_TRUE(Choose(f->MnFile, "Импорт ..."));
  EXPECT_EQ(Texts(Reg, 1), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(f->Changed);
  // the alias table opens only after the save question: "Yes" stores
  msgs.ui.PushAnswer(p3::mrYes);
  bool tableShown = false;
  WhenModal([&] {
    TK_FormUDVectorsTab* t = K_UDVectorsTabForm();
    tableShown = t && t->TabDataFrame->ColVecs.size() == 1;
    if (t) t->close();
  });
  ASSERT_TRUE(Choose(f->MnEdit, "Изменить названия элементов ..."));
  EXPECT_TRUE(tableShown);
  EXPECT_FALSE(f->Changed);
  ProcessDeferredDeletes();
  AnswerRename(nullptr, nullptr, nullptr, "Regions");
  ASSERT_TRUE(Choose(f->MnFile, "Переименовать ..."));
  EXPECT_EQ(Reg->ObjAliase.str(), "Regions");
  EXPECT_EQ(p3::FromQString(f->CmBSList->currentText()), "Regions");
  ASSERT_TRUE(Choose(f->MnFile, "Открыть"));
  EXPECT_TRUE(f->CmBSList->view()->isVisible());
  f->CmBSList->hidePopup();
  AnswerRename(nullptr, nullptr);
  ASSERT_TRUE(Choose(f->MnFile, "Создать"));
  ASSERT_NE(f->Space, Reg);
  EXPECT_TRUE(f->Changed);
  msgs.ui.PushAnswer(p3::mrNo);  // the new space goes
  ASSERT_TRUE(Choose(f->MnFile, "Выход"));
  EXPECT_TRUE(f->IsClosed());
  EXPECT_EQ(K_CurDCSpacesRoot->DirChildByObjName("DCS"), nullptr);
}

}  // namespace
