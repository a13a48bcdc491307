// The find and replace dialog over the fixture records with Cyrillic texts:
// an empty text warns, "Find next" wraps after the last match, "Replace
// all" with a replacement holding the text replaces each old occurrence
// once, a search in the selection keeps the selection after the last match.
#include "forms/ui/search_replace.h"

#include <QApplication>

#include <cstring>

#include "forms/frame_data.h"
#include "grid_forms_fixture.h"
#include "platform/text.h"
#include "tree/typed_values.h"

using namespace gridtest;

namespace {

struct SearchDialog : GridFormsTest {
  TK_RArray* records = nullptr;
  uint8_t slot[4] = {0, 0, 0, 0};
  void SetUp() override {
    GridFormsTest::SetUp();
    records = K_RCreateByTypeCode(4, 0, TypeOf("TGridRec"));
    const char* texts[] = {"Жук", "муха", "жужжит жук", "ЖУК и жук"};
    for (int32_t i = 0; i < 4; ++i) {
      std::string err;
      K_SPLValueFromString(RecField(records->ElemPtr(i), "Str"), p3::Ru(texts[i]), err,
                           TK_SPLDataType(K_isString, 0));
    }
    K_PutRArrayAt(slot, records);
  }
  void TearDown() override {
    TK_RArray::ARelease(K_GetRArrayAt(slot));
    GridFormsTest::TearDown();
  }
  void Prepare(TK_FRAData& data) {
    data.PrepFrameByFields({}, {K_ramFieldsInCols}, K_ffPrivate | K_ffVariant | K_ffObsolete, 0, {}, nullptr, "R", "",
                           TK_SPLDataType(TypeOf("TGridRec").TypeCode, K_ffArray), slot);
  }
  static TK_FormRASearchReplace* Dialog(TK_FrameRAEdit& frame, const char* textUtf8) {
    auto* f = new TK_FormRASearchReplace;
    TN_BaseForm::BaseFormInit(f, nullptr);
    f->Frame = &frame;
    f->SetReplaceMode(true);
    f->EdiSearch->setText(QString::fromUtf8(textUtf8));
    return f;
  }
};

TEST_F(SearchDialog, EmptyTextWarnsAndChangesNothing) {
  ScriptedMessages msgs;
  TK_FrameRAEdit frame;
  TK_FRAData data(&frame);
  Prepare(data);
  frame.SetGridSelection(3, 2, 2, 3);
  auto* f = Dialog(frame, "");
  f->BtSearch->click();
  ASSERT_EQ(msgs.log.size(), 1u);
  EXPECT_NE(msgs.log[0].find(p3::Ru("Строка поиска не может быть пуста")), std::string::npos);
  EXPECT_TRUE(f->StartAnew);
  EXPECT_FALSE(f->Found);
  EXPECT_EQ(frame.Selection.Top, 2);
  f->close();
}

// Case-insensitive matches of "жук" (upper-case Cyrillic too), the wrap,
// then case-sensitive and whole-cell searches.
TEST_F(SearchDialog, FindNextWrapsWithCase) {
  ScriptedMessages msgs;
  TK_FrameRAEdit frame;
  TK_FRAData data(&frame);
  Prepare(data);
  struct Case {
    bool caseSensitive, wholeCell;
    std::vector<int32_t> rows;  // grid rows found by successive clicks (one more than the matches: the wrap)
  } cases[] = {
      {false, false, {1, 3, 4, 1}},
      {true, false, {3, 4, 3}},
      {false, true, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caseSensitive * 10 + c.wholeCell);
    auto* f = Dialog(frame, "жук");
    f->ChBCase->setChecked(c.caseSensitive);
    f->ChBCell->setChecked(c.wholeCell);
    std::vector<int32_t> rows;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      f->BtSearch->click();
      ASSERT_TRUE(f->Found);
      rows.push_back(f->CurRow);
      EXPECT_EQ(frame.Selection.Top, f->CurRow);
    }
    EXPECT_EQ(rows, c.rows);
    f->close();
  }
  EXPECT_TRUE(msgs.log.empty());
}

// "Replace all" with "жук жук": every old occurrence once, then it stops.
TEST_F(SearchDialog, ReplaceAllStopsAtTheFirstMatch) {
  ScriptedMessages msgs;
  TK_FrameRAEdit frame;
  TK_FRAData data(&frame);
  Prepare(data);
  auto* f = Dialog(frame, "жук");
  f->ChBCase->setChecked(true);
  f->EdReplace->setText(QString::fromUtf8("жук жук"));
  f->BtReplaceAll->click();
  EXPECT_EQ(frame.CellText(2, 0), p3::Ru("Жук"));
  EXPECT_EQ(frame.CellText(2, 2), p3::Ru("жужжит жук жук"));
  EXPECT_EQ(frame.CellText(2, 3), p3::Ru("ЖУК и жук жук"));
  EXPECT_TRUE(f->IsClosed());
}

// In a selection: after the last match the selection is highlighted again;
// a text not there warns once.
TEST_F(SearchDialog, SelectionKeptAfterTheLastMatch) {
  ScriptedMessages msgs;
  TK_FrameRAEdit frame;
  TK_FRAData data(&frame);
  Prepare(data);
  frame.SetGridSelection(3, 1, 2, 3);  // the text column, records 1 and 2
  auto* f = Dialog(frame, "МУХ");
  f->ChBSearhInSelected->setChecked(true);
  f->BtSearch->click();
  ASSERT_TRUE(f->Found);
  EXPECT_EQ(f->CurRow, 2);
  f->BtSearch->click();  // wraps onto the same match
  EXPECT_EQ(f->CurRow, 2);
  frame.SetGridSelection(3, 1, 2, 3);
  f->EdiSearch->setText(QString::fromUtf8("оса"));
  f->SetStartModeClick();
  f->BtSearch->click();
  EXPECT_FALSE(f->Found);
  EXPECT_EQ(frame.Selection.Top, 1);
  EXPECT_EQ(frame.Selection.Bottom, 2);
  ASSERT_EQ(msgs.log.size(), 1u);
  EXPECT_NE(msgs.log[0].find(p3::Ru("Данные удовлетворяющие условию не обнаружены")), std::string::npos);
  f->close();
}

}  // namespace
