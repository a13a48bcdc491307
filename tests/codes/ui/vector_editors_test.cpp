// The data-vector editor offscreen: a vector without a subspace asks for one
// (declining shows nothing), line captions of codes and names, positions a
// reference subspace lacks shown disabled, and the store of values and alias.
#include "codes/ui/vector_editors.h"

#include "spaces_fixture.h"

using namespace p3test;

namespace {

struct VectorEditors : SpacesEditorTest {
  std::vector<std::string> asked;
  TN_UDBase* answer = nullptr;
  void SetUp() override {
    SpacesEditorTest::SetUp();
    K_CSEditorsChooser() = [this](const std::string& c, TN_UDBase*, TK_UDFilter* f, TN_UDBase*) -> TN_UDBase* {
      asked.push_back(c);
      EXPECT_TRUE(TK_UDFilter::Check(f, Sel));
      EXPECT_FALSE(TK_UDFilter::Check(f, Reg));
      return answer;
    };
  }
  void TearDown() override {
    K_CSEditorsChooser() = nullptr;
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

}  // namespace
