// The subspace table editor offscreen: a column per vector (one owned
// elsewhere read-only), a deleted column's vector leaving the table, an
// added column becoming a vector named with the prefix on the table's
// subspace, a template of the wrong type refused, and the menus.
#include "codes/ui/table_editor.h"

#include "spaces_fixture.h"

using namespace p3test;

namespace {

struct TableEditor : SpacesEditorTest {
  TK_UDSSTable* Aliases = nullptr;
  TK_UDVector* Alt = nullptr;
  void SetUp() override {
    SpacesEditorTest::SetUp();
    Aliases = static_cast<TK_UDSSTable*>(Reg->GetAliasesDir());
    Alt = K_AsUDVector(Aliases->GetDEChild(0));
    for (int i = 0; i < 3; ++i) DCSTest::PutText(Alt->PElem(i), "alt" + std::to_string(i));
    Aliases->AddOneChild(VS);  // listed here, owned by "Data"
  }
  TK_FormUDVectorsTab* Open() {
    K_EditUDVectorsTab(Aliases, {}, {K_ramFieldsInCols}, "nn", "TK_DSSVector", K_UDVectorCI, nullptr, Recorder(),
                       false);
    return K_UDVectorsTabForm();
  }
};

TEST_F(TableEditor, ColumnsAreTheTablesVectors) {
  TK_FormUDVectorsTab* f = Open();
  ASSERT_NE(f, nullptr);
  TK_FrameRATabEdit* g = f->TabDataFrame;
  ASSERT_EQ(g->ColVecs.size(), 2u);
  EXPECT_EQ(g->ColVecs[0], Alt);
  EXPECT_EQ(g->Data->Columns[0].Caption, "Alt");
  EXPECT_FALSE(g->Data->Columns[0].Flags.Has(K_racReadOnly));
  EXPECT_TRUE(g->Data->Columns[1].Flags.Has(K_racReadOnly));  // owned elsewhere
  EXPECT_EQ(g->CellText(0, 2), "alt2");
  EXPECT_EQ(g->CellText(1, 0), "s0");
  EXPECT_EQ(g->RowCaptions, (std::vector<std::string>{p3::Ru("Москва"), p3::Ru("Тверь"), p3::Ru("Тула")}));
  EXPECT_EQ(p3::FromQString(f->windowTitle()), p3::Ru("Названия"));
  // a click shows the column's caption; Enter there renames the column
  QTableView* view = g->SGrid;
  emit view->clicked(view->model()->index(0, 1));
  EXPECT_EQ(p3::FromQString(f->EdiColName->text()), "VS");
  f->EdiColName->setText("Alt2");
  emit view->clicked(view->model()->index(2, 0));
  EXPECT_EQ(p3::FromQString(f->EdiColName->text()), "Alt");
  f->EdiColName->setText(p3::ToQString(p3::Ru("Другое")));
  QTest::keyClick(f->EdiColName, Qt::Key_Return);
  EXPECT_EQ(g->Data->Columns[0].Caption, p3::Ru("Другое"));
  EXPECT_TRUE(f->Changed);
}

TEST_F(TableEditor, DeletedColumnsLeaveAndAddedOnesBecomeVectors) {
  TK_FormUDVectorsTab* f = Open();
  ASSERT_NE(f, nullptr);
  TK_FrameRATabEdit* g = f->TabDataFrame;
  g->DelCols(1, 1);  // Alt, the first column line
  g->AddColumns(p3::Ru("Новый"), 1);
  f->SetChangedState();
  QTest::mouseClick(f->BtOK, Qt::LeftButton);
  EXPECT_TRUE(f->IsClosed());
  ASSERT_EQ(Aliases->DirLength(), 2);
  EXPECT_EQ(Aliases->GetDEChild(0), VS);
  EXPECT_EQ(VS->Owner, arch->DirChildByObjName("Data"));  // still owned there
  TK_UDVector* made = K_AsUDVector(Aliases->GetDEChild(1));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ObjName.str(), "nn");
  EXPECT_EQ(made->ObjAliase.str(), p3::Ru("Новый"));
  EXPECT_EQ(made->GetDCSSpace(), Reg->GetFullSSpace());
  EXPECT_EQ(made->VLength(), 3);
  EXPECT_EQ(made->Owner, Aliases);
  EXPECT_EQ(codes, (std::vector<int>{3}));
}

TEST_F(TableEditor, ATemplateOfAnotherTypeIsRefused) {
  TK_UDSSTable* ints = K_CreateUDSSTable(Reg->GetFullSSpace(), "Ints", K_UDSSTableCI, kDInt);
  arch->DirChildByObjName("Data")->AddOneChild(ints);
  TK_FrameRATabEdit g;
  try {
    g.SetTable(ints, {K_ramFieldsInCols}, kDStr, "p", {}, K_UDVectorCI);
    ADD_FAILURE() << "no assertion";
  } catch (const p3::EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Wrong column type code"), std::string::npos) << e.what();
  }
  EXPECT_EQ(g.Table, nullptr);
  EXPECT_TRUE(g.SetTable(ints, {K_ramFieldsInCols}, kDInt, "p", {}, K_UDVectorCI));
  EXPECT_EQ(g.ColInds.size(), 1u);  // no vector yet: no column shown
  g.Data->FreeContext();
  // an element type the editor's column types do not list shows nothing
  TK_UDSSTable* bytes = K_CreateUDSSTable(Reg->GetFullSSpace(), "Bytes", K_UDSSTableCI, {K_isByte, 0});
  arch->DirChildByObjName("Data")->AddOneChild(bytes);
  EXPECT_FALSE(K_EditUDVectorsTab(bytes, {}, {K_ramFieldsInCols}, "b", {}, K_UDVectorCI, nullptr, {}, false));
  EXPECT_EQ(K_UDVectorsTabForm(), nullptr);
}

// "Правка", "Вид" and "Таблица": a column added with the caption typed,
// the selected column deleted, OK storing both.
TEST_F(TableEditor, MenuItemsAddAndDeleteColumns) {
  TK_FormUDVectorsTab* f = Open();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(MenuTitles(f->MenuBar), (std::vector<std::string>{p3::Ru("Правка"), p3::Ru("Вид"), p3::Ru("Таблица")}));
  TK_FrameRATabEdit* g = f->TabDataFrame;
  f->EdiColName->setText(p3::ToQString(p3::Ru("Новый")));
  ASSERT_TRUE(Choose(f->MnEdit, "Добавить столбец"));
  ASSERT_EQ(g->Data->Columns.size(), 3u);
  EXPECT_EQ(g->Data->Columns[2].Caption, p3::Ru("Новый"));
  EXPECT_TRUE(f->Changed);
  g->SetCurCell(1, 1);
  g->SetGridSelection(1, 1, 3, 1);  // Alt
  ASSERT_TRUE(Choose(f->MnEdit, "Удалить выделенные"));
  ASSERT_TRUE(Choose(f->MnView, "Перестроить"));
  ASSERT_TRUE(Choose(f->MnTable, "OK"));
  EXPECT_TRUE(f->IsClosed());
  ASSERT_EQ(Aliases->DirLength(), 2);
  EXPECT_EQ(Aliases->GetDEChild(0), VS);
  TK_UDVector* made = K_AsUDVector(Aliases->GetDEChild(1));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ObjAliase.str(), p3::Ru("Новый"));
  EXPECT_EQ(codes, (std::vector<int>{3}));
}

}  // namespace
