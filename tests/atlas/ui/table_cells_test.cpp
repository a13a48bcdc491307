// The atlas cells: values shown by their special value's caption (plain
// numbers without special values), the special-value combo with its keys,
// and the window-name field choosing among a layout's windows.
#include "atlas/ui/table_cells.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <cstring>
#include <optional>
#include <string>

#include "atlas/hooks.h"
#include "atlas/special_values.h"
#include "atlas/window_fixture.h"
#include "forms/frame_data.h"
#include "forms/ui/form_helpers.h"
#include "forms/ui/grid_frame.h"
#include "hooks_scope.h"
#include "tree/paths.h"

namespace {

struct QzTableCells : QzWinTest {
  p3::TMemIniFile ini;
  ScriptedMessages msgs;
  // two special values beyond the ordinary range: 2e15 "н/д", 3e15 "нет"
  TK_RArray* svs = nullptr;
  double lower = 0, upper = 0;
  void SetUp() override {
    QzWinTest::SetUp();
    lower = K_SVLowerBound;
    upper = K_SVUpperBound;
    K_SVLowerBound = -1e15;
    K_SVUpperBound = 1e15;
    EnsureApp();
    N_CurMemIni = &ini;
    N_InitFormFramework();
    svs = K_RCreateByTypeName("TK_QzDataSpecVal", 2);
    const double values[2] = {2e15, 3e15};
    const char* captions[2] = {"н/д", "нет"};
    for (int32_t i = 0; i < 2; ++i) {
      char* rec = static_cast<char*>(svs->ElemPtr(i));
      std::memcpy(rec + 4, &values[i], 8);
      K_QzSetStr(rec + 12, p3::Ru(captions[i]));
    }
  }
  void TearDown() override {
    TK_RArray::ARelease(svs);
    K_SVLowerBound = lower;
    K_SVUpperBound = upper;
    ProcessDeferredDeletes();
    N_FreeFormFramework();
    N_CurMemIni = nullptr;
    QzWinTest::TearDown();
  }
};

TEST_F(QzTableCells, ValuesShowTheirSpecialCaptionOnlyWhereTheColumnHasThem) {
  TK_RAFQzTabViewer viewer;
  TK_RAFViewer plain;
  struct Case {
    double value;
    bool withSpecValues;
    const char* caption;  // UTF-8; null: the plain viewer's text
  };
  const Case cases[] = {
      {2e15, true, "н/д"}, {3e15, true, "нет"}, {-1.5, true, nullptr},
      {2.5e15, true, nullptr},  // special but not in the list
      {2e15, false, nullptr},
  };
  for (const Case& c : cases) {
    TK_RAFColumn column;
    column.FieldType = TK_SPLDataType(K_isDouble, 0);
    column.SpecValues = c.withSpecValues ? svs : nullptr;
    std::string text, plainText;
    viewer.GetText(&c.value, column, text, nullptr, 0, 0);
    plain.GetText(&c.value, column, plainText, nullptr, 0, 0);
    EXPECT_EQ(text, c.caption ? p3::Ru(c.caption) : plainText) << c.value << " " << c.withSpecValues;
    EXPECT_FALSE(text.empty());
  }
}

// A grid of three doubles with the combo editor on its column.
struct QzTabCombo : QzTableCells {
  TK_FrameRAEdit* frame = nullptr;
  TK_FRAData* data = nullptr;
  p3::HRef var = 0;
  TK_RAFQzTabEditor editor;
  void SetUp() override {
    QzTableCells::SetUp();
    TK_RArray* a = K_RCreateByTypeCode(3, 0, TK_SPLDataType(K_isDouble, 0));
    const double v[3] = {1.5, 2e15, 3};
    for (int32_t i = 0; i < 3; ++i) std::memcpy(a->ElemPtr(i), &v[i], 8);
    K_PutRArrayAt(&var, a);
    frame = new TK_FrameRAEdit;
    frame->resize(400, 300);
    data = new TK_FRAData(frame);
    data->InPlace = 1;
    data->PrepFrameByFields({}, TK_RAFrModeFlags{K_ramFieldsInCols}, 0x7000, 0, {}, nullptr, {}, {},
                            TK_SPLDataType(K_isDouble, K_ffArray), &var);
    frame->show();
    (*frame->Columns)[0].SpecValues = svs;
    editor.Frame = frame;
  }
  void TearDown() override {
    delete data;
    delete frame;
    if (TK_RArray* a = K_GetRArrayAt(&var)) TK_RArray::ARelease(a);
    QzTableCells::TearDown();
  }
  double Value(int32_t i) const {
    double v = 0;
    std::memcpy(&v, K_GetRArrayAt(&var)->ElemPtr(i), 8);
    return v;
  }
  // Starts the editor on data row row.
  QComboBox* Start(int32_t row) {
    frame->SetCurCell(1, row + 1);
    frame->CurDataCol = 0;
    frame->CurDataRow = frame->GetDataRowInd(row);
    EXPECT_TRUE(editor.CanUseEditor(0, frame->CurDataRow, (*frame->Columns)[0]));
    editor.Edit(frame->CellPtr(0, frame->CurDataRow));
    return editor.CmB;
  }
};

TEST_F(QzTabCombo, OpensOnTheValueAndItsKeysApplyOrDrop) {
  QComboBox* cmb = Start(1);
  ASSERT_NE(cmb, nullptr);
  EXPECT_TRUE(cmb->isVisible());
  ASSERT_EQ(cmb->count(), 2);
  EXPECT_EQ(cmb->currentIndex(), 0);  // 2e15 is the first special value
  // Escape: the value stays
  cmb->setCurrentIndex(1);
  QTest::keyClick(cmb, Qt::Key_Escape);
  EXPECT_FALSE(cmb->isVisible());
  EXPECT_EQ(Value(1), 2e15);
  // a chosen item stores its value
  cmb = Start(1);
  cmb->setCurrentIndex(1);
  QTest::keyClick(cmb, Qt::Key_Return);
  EXPECT_EQ(Value(1), 3e15);
  // an ordinary value opens as its number; a typed number is stored as a
  // number, even one equal to a special value
  cmb = Start(0);
  EXPECT_EQ(cmb->currentIndex(), -1);
  EXPECT_EQ(cmb->currentText(), QString("1.5"));
  cmb->lineEdit()->selectAll();
  QTest::keyClicks(cmb->lineEdit(), "3e15");
  QTest::keyClick(cmb, Qt::Key_Return);
  EXPECT_EQ(Value(0), 3e15);
  // Down applies and moves one row down in the same column; Up back
  cmb = Start(1);
  cmb->lineEdit()->selectAll();
  QTest::keyClicks(cmb->lineEdit(), "7.5");
  QTest::keyClick(cmb, Qt::Key_Down);
  EXPECT_EQ(Value(1), 7.5);
  EXPECT_EQ(frame->CurGridRow, 3);
  EXPECT_EQ(frame->CurGridCol, 1);
  cmb = Start(2);
  cmb->lineEdit()->selectAll();
  QTest::keyClicks(cmb->lineEdit(), "4");
  QTest::keyClick(cmb, Qt::Key_Up);
  EXPECT_EQ(Value(2), 4);
  EXPECT_EQ(frame->CurGridRow, 2);
  // Shift+Down is not the editor's
  cmb = Start(0);
  cmb->lineEdit()->selectAll();
  QTest::keyClicks(cmb->lineEdit(), "9");
  EXPECT_FALSE(editor.CmBKeyDown(Qt::Key_Down, true));
  EXPECT_EQ(Value(0), 3e15);
}

TEST_F(QzTableCells, WindowNamePreselectsTheNamedWindowAndStoresTheChosenName) {
  auto* layout = new TK_UDQzVWLayout;
  layout->ObjName = "L";
  holder->AddOneChild(layout);
  TK_UDRArray* main = Make("TK_QzVWindow", K_UDQzVWindowCI, "WMain");
  TK_UDRArray* aux = Make("TK_QzVWindow", K_UDQzVWindowCI, "WAux");
  SetStr(main, 0, "Main");
  SetStr(aux, 0, "Aux");
  layout->AddOneChild(main);
  layout->AddOneChild(aux);
  TN_UDBase* const savedArchive = K_CurArchive;
  K_CurArchive = layout;  // the root of an editor without a root path
  TN_UDBase* preselected = nullptr;
  TN_UDBase* answer = aux;
  TK_QzEditorChoiceHooks choices = K_QzEditorChoiceHooks();
  choices.ChooseVWinName = [&](const std::string&, TN_UDBase* root, TN_UDBase* pre) {
    EXPECT_EQ(root, layout);
    preselected = pre;
    return answer;
  };
  std::optional<p3test::HooksScope<TK_QzEditorChoiceHooks>> choiceScope(std::in_place, K_SetQzEditorChoiceHooks,
                                                                          choices);
  TK_RAQzVWinNameEditor editor;
  editor.SetContext("");
  p3::HRef field = 0;
  K_QzSetStr(&field, "Main");
  EXPECT_TRUE(editor.Edit(&field));
  EXPECT_EQ(preselected, main);
  EXPECT_EQ(K_QzGetStr(&field), "Aux");
  answer = nullptr;  // cancelled: unchanged
  EXPECT_FALSE(editor.Edit(&field));
  EXPECT_EQ(preselected, aux);
  EXPECT_EQ(K_QzGetStr(&field), "Aux");
  answer = holder;  // neither a window nor a frame
  EXPECT_FALSE(editor.Edit(&field));
  EXPECT_EQ(K_QzGetStr(&field), "Aux");
  K_QzSetStr(&field, "");
  choiceScope.reset();
  K_CurArchive = savedArchive;
}

}  // namespace
