// The projection editor offscreen: a new projection's names and values,
// "No" after creating, links from the inverse projection, duplicate source
// codes, the remembered list positions, and the menus.
#include "codes/ui/projection_editor.h"

#include <QAction>

#include "spaces_fixture.h"

using namespace p3test;

namespace {

struct ProjectionEditor : SpacesEditorTest {
  TK_UDDCSpace *S = nullptr, *D = nullptr;
  void SetUp() override {
    SpacesEditorTest::SetUp();
    S = DCSTest::Space("S", "Источник", {{"a", "A", ""}, {"b", "B", ""}, {"a", "A2", ""}, {"d", "D", ""}});
    D = DCSTest::Space("D", "Получатель", {{"x", "X", ""}, {"y", "Y", ""}, {"z", "Z", ""}});
  }
  TK_FormDCSProjection* Open(TK_UDVector* proj) {
    K_EditDCSProjection(proj, nullptr, Recorder(), false);
    TK_FormDCSProjection* f = K_DCSProjectionEditorForm();
    if (f) f->resize(800, 400);
    return f;
  }
  static void Pair(TK_FormDCSProjection* f, int32_t src, int32_t dst) {
    f->FrameS->SetCurCell(1, src + 1);
    f->FrameS->SetGridSelection(1, src + 1, src + 1, 1);
    f->FrameD->SetCurCell(1, dst + 1);
    f->FrameD->SetGridSelection(1, dst + 1, dst + 1, 1);
    f->AddItemsA->trigger();
  }
  // Creates S > D through the editor's command.
  TK_UDVector* Create(TK_FormDCSProjection* f, std::string* name, std::string* aliase) {
    AnswerRename(name, aliase);
    f->CreateA->trigger();
    return f->Proj;
  }
};

TEST_F(ProjectionEditor, NewProjectionIsNamedAndStoredUnlinked) {
  TK_UDVector* seed = K_CreateDCSProjection(S, D, "", "");  // opens the editor on S and D
  TK_FormDCSProjection* f = Open(seed);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Src, S);
  EXPECT_EQ(f->Dst, D);
  std::string name, aliase;
  TK_UDVector* p = Create(f, &name, &aliase);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p, seed);
  EXPECT_EQ(name.rfind("D-S*", 0), 0u);  // made unique beside the seed's "D-S*"
  EXPECT_NE(name, seed->ObjName.str());
  EXPECT_EQ(aliase, p3::Ru("Источник > Получатель"));
  EXPECT_EQ(f->Projections().size(), 2u);
  EXPECT_EQ(f->Links, (std::vector<int32_t>{-1, -1, -1}));
  EXPECT_TRUE(f->Changed);
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  EXPECT_EQ(DCSTest::Ints(p), (std::vector<int32_t>{-1, -1, -1}));
  EXPECT_EQ(p->ObjAliase.str(), p3::Ru("Источник > Получатель"));
  EXPECT_EQ(p->GetDCSSpace(), D->GetFullSSpace());
}

TEST_F(ProjectionEditor, NoAfterCreatingRemovesItFromBothFolders) {
  TK_UDVector* seed = K_CreateDCSProjection(S, D, "", "");
  TK_FormDCSProjection* f = Open(seed);
  ASSERT_NE(f, nullptr);
  const int subs = S->GetSSpacesDir()->DirLength();
  const int listed = D->GetFullSSpace()->GetVectorsDir()->DirLength();
  TK_UDVector* p = Create(f, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(S->GetSSpacesDir()->DirLength(), subs + 1);
  EXPECT_EQ(D->GetFullSSpace()->GetVectorsDir()->DirLength(), listed + 1);
  msgs.ui.PushAnswer(p3::mrNo);
  f->close();
  EXPECT_TRUE(f->IsClosed());
  EXPECT_EQ(S->GetSSpacesDir()->DirLength(), subs);
  EXPECT_EQ(D->GetFullSSpace()->GetVectorsDir()->DirLength(), listed);
  EXPECT_EQ(K_FindDCSProjection(S, D, {}), seed);
}

TEST_F(ProjectionEditor, InverseProjectionKeepsOtherLinksAndSkipsUnmappedElements) {
  TK_UDVector* p = K_CreateDCSProjection(S, D, "", "");
  DCSTest::SetInts(p, {-1, -1, 3});
  TK_UDVector* r = K_CreateDCSProjection(D, S, "", "");
  DCSTest::SetInts(r, {1, 0, 1, -1});  // source element 3 unmapped; 0 and 2 both to row 1
  TK_FormDCSProjection* f = Open(p);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Links, (std::vector<int32_t>{-1, -1, 3}));
  EXPECT_TRUE(f->BuildByRProjA->isEnabled());
  f->BuildByRProjA->trigger();
  EXPECT_TRUE(f->Changed);
  EXPECT_EQ(f->Links, (std::vector<int32_t>{1, 2, 3}));  // the later element wins row 1
  EXPECT_EQ(f->FrameD->CellText(0, 1), "a");
  EXPECT_EQ(f->FrameD->CellText(1, 1), "A2");
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  // by code: the second "a" is stored as the first
  EXPECT_EQ(DCSTest::Ints(p), (std::vector<int32_t>{1, 0, 3}));
  // unlinking a row
  f->FrameD->SetGridSelection(1, 3, 3, 1);
  f->DelItemsA->trigger();
  QTest::mouseClick(f->BtApply, Qt::LeftButton);
  EXPECT_EQ(DCSTest::Ints(p), (std::vector<int32_t>{1, 0, -1}));
}

TEST_F(ProjectionEditor, PairedRowsAreStoredByCodeAndTheListPositionsRemembered) {
  TK_UDVector* p = K_CreateDCSProjection(S, D, "", "");
  TK_FormDCSProjection* f = Open(p);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->BuildByRProjA->isEnabled());  // no projection from D to S
  Pair(f, 2, 0);  // the second "a"
  Pair(f, 3, 2);
  EXPECT_EQ(f->Links, (std::vector<int32_t>{2, -1, 3}));
  // a click on a destination row pairs the selected source row with it
  f->FrameS->SetGridSelection(1, 2, 2, 1);
  QTableView* view = f->FrameD->SGrid;
  emit view->clicked(view->model()->index(1, 0));
  EXPECT_EQ(f->Links, (std::vector<int32_t>{2, 1, 3}));
  f->FrameD->SetGridSelection(1, 2, 2, 1);
  f->DelItemsA->trigger();
  EXPECT_EQ(f->Links, (std::vector<int32_t>{2, -1, 3}));
  QTest::mouseClick(f->BtOK, Qt::LeftButton);
  EXPECT_TRUE(f->IsClosed());
  EXPECT_EQ(DCSTest::Ints(p), (std::vector<int32_t>{0, -1, 3}));
  EXPECT_EQ(codes, (std::vector<int>{3, 3}));
  // the spaces' list positions: Reg, Okr, S, D
  EXPECT_EQ(N_MemIniToInt("K_FormDCSProjection", "DCSIndS", -2), 2);
  EXPECT_EQ(N_MemIniToInt("K_FormDCSProjection", "DCSIndD", -2), 3);
  EXPECT_EQ(N_MemIniToInt("K_FormDCSProjection", "DCPInd", -2), 0);
  ProcessDeferredDeletes();
  f = Open(nullptr);  // the remembered spaces and projection
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Src, S);
  EXPECT_EQ(f->Dst, D);
  EXPECT_EQ(f->Proj, p);
}

// "Проекция" and "Правка": the items run the editor's commands; "Удалить"
// is there but hidden and does nothing.
TEST_F(ProjectionEditor, MenuItemsRunTheirCommands) {
  TK_UDVector* p = K_CreateDCSProjection(S, D, "", "");
  TK_FormDCSProjection* f = Open(p);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(MenuTitles(f->MenuBar), (std::vector<std::string>{p3::Ru("Проекция"), p3::Ru("Правка")}));
  QAction* del = MenuItem(f->MnProj, "Удалить");
  ASSERT_NE(del, nullptr);
  EXPECT_FALSE(del->isVisible());
  del->trigger();
  EXPECT_EQ(f->Proj, p);
  f->FrameS->SetCurCell(1, 2);
  f->FrameS->SetGridSelection(1, 2, 2, 1);  // "b"
  f->FrameD->SetCurCell(1, 3);
  f->FrameD->SetGridSelection(1, 3, 3, 1);  // "z"
  ASSERT_TRUE(Choose(f->MnEdit, "Добавить элементы"));
  EXPECT_EQ(f->Links, (std::vector<int32_t>{-1, -1, 1}));
  ASSERT_TRUE(Choose(f->MnProj, "Применить"));
  EXPECT_EQ(DCSTest::Ints(p), (std::vector<int32_t>{-1, -1, 1}));
  EXPECT_FALSE(f->Changed);
  f->FrameD->SetCurCell(1, 3);
  f->FrameD->SetGridSelection(1, 3, 3, 1);
  ASSERT_TRUE(Choose(f->MnEdit, "Удалить выделенные"));
  EXPECT_EQ(f->Links, (std::vector<int32_t>{-1, -1, -1}));
  AnswerRename(nullptr, nullptr, nullptr, "SD");
  ASSERT_TRUE(Choose(f->MnProj, "Переименовать ..."));
  EXPECT_EQ(p->ObjAliase.str(), "SD");
  msgs.ui.PushAnswer(p3::mrNo);
  ASSERT_TRUE(Choose(f->MnProj, "Выход"));
  EXPECT_TRUE(f->IsClosed());
  EXPECT_EQ(DCSTest::Ints(p), (std::vector<int32_t>{-1, -1, 1}));
}

}  // namespace
