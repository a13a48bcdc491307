// The element-link form offscreen: names linked by third text on showing,
// linking and unlinking rows, the closing check with its questions, and the
// subspace the links give (reused when equal).
#include "codes/ui/link_form.h"

#include "codes/data_spaces.h"
#include "spaces_fixture.h"

using namespace p3test;

namespace {

struct LinkForm : SpacesEditorTest {
  TK_UDDCSpace* Big = nullptr;
  std::vector<int32_t> inds;
  void SetUp() override {
    SpacesEditorTest::SetUp();
    Big = DCSTest::Space("Big", "Большое", {{"0", "Нуль", "zero"},
                                            {"1", "Один", "Один"},
                                            {"2", "Два", "two"},
                                            {"3", "Три", ""},
                                            {"4", "Четыре", "ОДИН"},
                                            {"5", "Пять", "five"},
                                            {"6", "Шесть", ""},
                                            {"7", "Семь", "seven"}});
  }
  TK_FormDCSSLink* Open(const std::vector<std::string>& names) {
    TK_FormDCSSLink* f = K_GetFormDCSSLink(nullptr, "", Recorder());
    f->SetItems(&inds, names, p3::Ru("Привязка"), Big);
    f->resize(700, 400);
    f->show();
    return f;
  }
  // Links the element of left row `elem` to right row `row` (0-based).
  static void Link(TK_FormDCSSLink* f, int32_t elem, int32_t row) {
    f->FrameS->SetCurCell(1, elem + 1);
    f->FrameS->SetGridSelection(1, elem + 1, elem + 1, 1);
    f->FrameSS->SetCurCell(1, row + 1);
    QTest::mouseClick(f->BBtnAdd, Qt::LeftButton);
  }
};

TEST_F(LinkForm, NamesAreLinkedByThirdTextAndCanBeUnlinked) {
  TK_FormDCSSLink* f = Open({p3::Ru("один"), "SEVEN", p3::Ru("Рязань")});
  EXPECT_EQ(inds, (std::vector<int32_t>{1, 7, -1}));
  EXPECT_EQ(f->FrameSS->CellText(0, 0), "1");
  EXPECT_EQ(f->FrameSS->CellText(1, 1), p3::Ru("Семь"));
  EXPECT_EQ(f->FrameSS->RowCaptions[2], p3::Ru("Рязань"));
  f->FrameSS->SetCurCell(1, 1);
  f->FrameSS->SetGridSelection(1, 1, 2, 1);
  QTest::mouseClick(f->BtClear, Qt::LeftButton);
  EXPECT_EQ(inds, (std::vector<int32_t>{-1, -1, -1}));
  // a run of left rows fills consecutive rows and stops after the last one
  f->FrameS->SetGridSelection(1, 3, 8, 1);
  f->FrameSS->SetCurCell(1, 2);
  QTest::mouseClick(f->BBtnAdd, Qt::LeftButton);
  EXPECT_EQ(inds, (std::vector<int32_t>{-1, 2, 3}));
  f->close();  // closed without OK: no check
  EXPECT_TRUE(f->IsClosed());
  EXPECT_EQ(f->ResultSS, nullptr);
}

TEST_F(LinkForm, RowsOneAndThreeOfFourGiveASubspaceReusedLater) {
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  for (int pass = 0; pass < 2; ++pass) {
    TK_FormDCSSLink* f = Open(names);
    Link(f, 7, 0);
    Link(f, 2, 2);
    EXPECT_EQ(inds, (std::vector<int32_t>{7, -1, 2, -1}));
    msgs.ui.PushAnswer(p3::mrNo);  // stop showing the unlinked rows
    msgs.ui.PushAnswer(p3::mrNo);  // do not go on linking
    QTest::mouseClick(f->BtOK, Qt::LeftButton);
    EXPECT_TRUE(f->IsClosed());
    EXPECT_TRUE(Logged("Eсть неопределеные элементы, показывать дальше?"));
    EXPECT_TRUE(Logged("Eсть неопределеные элементы, продолжить настройку согласования?"));
    TK_UDDCSSpace* ss = f->ResultSS;
    ASSERT_NE(ss, nullptr);
    EXPECT_EQ(DCSTest::Ints(ss), (std::vector<int32_t>{7, 2}));
    EXPECT_EQ(ss->ObjAliase.str(), p3::Ru("Привязка"));
    EXPECT_EQ(Big->GetSSpacesDir()->DirLength(), 2);  // the full subspace and this one, made once
    ProcessDeferredDeletes();
  }
  EXPECT_EQ(codes, (std::vector<int>{2, 2}));
}

TEST_F(LinkForm, AnElementUsedTwiceMakesNoSubspace) {
  TK_FormDCSSLink* f = Open({"a", "b"});
  Link(f, 5, 0);
  Link(f, 5, 1);
  msgs.ui.PushAnswer(p3::mrYes);  // keep showing
  msgs.ui.PushAnswer(p3::mrYes);  // go on linking: the form stays
  QTest::mouseClick(f->BtOK, Qt::LeftButton);
  EXPECT_FALSE(f->IsClosed());
  EXPECT_TRUE(Logged("Повторно использован элемент \"Пять\", продолжить настройку согласования?"));
  EXPECT_EQ(f->ResultSS, nullptr);
  msgs.ui.PushAnswer(p3::mrNo);
  msgs.ui.PushAnswer(p3::mrNo);  // closed, still without a subspace
  QTest::mouseClick(f->BtOK, Qt::LeftButton);
  EXPECT_TRUE(f->IsClosed());
  EXPECT_EQ(f->ResultSS, nullptr);
  EXPECT_EQ(Big->GetSSpacesDir()->DirLength(), 1);
  EXPECT_TRUE(codes.empty());
}

}  // namespace
