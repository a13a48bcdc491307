// The value editors: rounding to the digit count and to integers, the field
// types and offsets they write through a record-array editor's grid, the
// auto-repeat, the histories, undo and redo, the rectangle's shift and
// scale, the parameters they leave for "To Marked", and a cell that goes
// away under an open editor.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QCheckBox>
#include <QTimer>

#include <cmath>
#include <limits>

#include "base/ini_values.h"
#include "editor_forms_fixture.h"
#include "editors/ui/value_editors.h"
#include "platform/ini_file.h"

using namespace edtest;

namespace {

struct ValueEditorsTest : EditorFormsTest {
  TN_RAEditForm* form = nullptr;
  void OpenOn(const char* field, int32_t records = 1) {
    NewVals(records);
    form = OpenValsEditor();
    ASSERT_TRUE(SetCell(form->RAEditFrame, field, records - 1)) << field;
  }
  template <class F> F* Editor(const char* field) {
    auto* f = new F;
    EXPECT_TRUE(f->SetFromFrameCell(form->RAEditFrame, "VVE")) << field;
    return f;
  }
  static void Enter(TN_VVEdBaseForm* f, int32_t index, const char* text) {
    f->ApplyControlText(f->ValueEdit(index), text);
  }
};

}  // namespace

TEST(ValueRounding, DigitsAndIntegers) {
  const struct {
    double x;
    int32_t digits;
    double want;
  } digits[] = {{1.236, 2, 1.24},  {1.234, 2, 1.23},    {-1.236, 2, -1.24}, {2.5, 0, 3},
                {7.77, -3, 8},     {0.1234567, 99, 0.1234567}, {1e300, 3, 1e300}, {123456.5, 0, 123457}};
  for (const auto& c : digits) EXPECT_DOUBLE_EQ(N_RoundToDigits(c.x, c.digits), c.want) << c.x << " " << c.digits;
  EXPECT_TRUE(std::isinf(N_RoundToDigits(std::numeric_limits<double>::infinity(), 3)));

  const struct {
    double x;
    int32_t want;
  } ints[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}, {1e10, INT32_MAX}, {-1e10, INT32_MIN},
              {2147483647.4, INT32_MAX}, {-2147483648.0, INT32_MIN}};
  for (const auto& c : ints) EXPECT_EQ(N_RoundToInt32(c.x), c.want) << c.x;
}

TEST_F(ValueEditorsTest, KeepsAndShowsTheDigitCount) {
  double buf = 0;
  auto* f = new TN_VScalEd1Form;
  f->ValueType = N_vtDouble;
  f->SetFromBuffer(&buf, 1, nullptr, "VVT");
  f->ApplyControlText(f->mbNumDigits, "2");
  Enter(f, 0, "1.236");
  EXPECT_DOUBLE_EQ(buf, 1.24);
  EXPECT_EQ(f->ValueEdit(0)->text(), "1.24");
  Enter(f, 0, "1.234");
  EXPECT_DOUBLE_EQ(buf, 1.23);
  // A digit count that is no number is 0; one above 15 is 15.
  f->ApplyControlText(f->mbNumDigits, "abc");
  EXPECT_EQ(f->ValueEditors[0].NumDigits, 0);
  EXPECT_EQ(f->ValueEdit(0)->text(), "1");
  f->ApplyControlText(f->mbNumDigits, "-1234567890");
  EXPECT_EQ(f->ValueEditors[0].NumDigits, 0);
  f->ApplyControlText(f->mbNumDigits, "40");
  EXPECT_EQ(f->ValueEditors[0].NumDigits, 15);
  Enter(f, 0, "0.5");
  EXPECT_DOUBLE_EQ(buf, 0.5);
  EXPECT_THROW(f->ApplyControlText(f->bnOK, "1"), p3::EAssertionFailed);  // no tag
  f->close();
}

TEST_F(ValueEditorsTest, FieldTypesAndOffsetsThroughTheGrid) {
  // Field, values, value type; the last value set to 7 is written at
  // (count - 1) x size and stored into the array by the grid's apply.
  const struct {
    const char* field;
    int32_t count;
    uint8_t type;
  } cases[] = {{"Int", 1, N_vtInteger}, {"Dbl", 1, N_vtDouble}, {"Flt", 1, N_vtSingle},
               {"IPt", 2, N_vtInteger}, {"DPt", 2, N_vtDouble}, {"FPt", 2, N_vtSingle},
               {"IRc", 4, N_vtInteger}, {"DRc", 4, N_vtDouble}, {"FRc", 4, N_vtSingle},
               {"MS", 1, N_vtSingle},   {"MP", 2, N_vtSingle},  {"MR", 4, N_vtSingle}};
  NewVals(2);
  form = OpenValsEditor();
  for (const auto& c : cases) {
    ASSERT_TRUE(SetCell(form->RAEditFrame, c.field, 1)) << c.field;
    TN_VVEdBaseForm* f = c.count == 1   ? static_cast<TN_VVEdBaseForm*>(new TN_VScalEd1Form)
                         : c.count == 2 ? static_cast<TN_VVEdBaseForm*>(new TN_VPointEd1Form)
                                        : static_cast<TN_VVEdBaseForm*>(new TN_VRectEd1Form);
    ASSERT_TRUE(f->SetFromFrameCell(form->RAEditFrame, "VVE")) << c.field;
    EXPECT_EQ(f->ValueType, c.type) << c.field;
    ASSERT_EQ(int32_t(f->ValueEditors.size()), c.count) << c.field;
    Enter(f, c.count - 1, "7.4");
    const uint8_t* p = Field(1, c.field) + (c.count - 1) * f->ValueSize();
    switch (c.type) {
      case N_vtInteger: EXPECT_EQ(Get<int32_t>(p), 7) << c.field; break;
      case N_vtSingle: EXPECT_FLOAT_EQ(Get<float>(p), 7.4f) << c.field; break;
      default: EXPECT_DOUBLE_EQ(Get<double>(p), 7.4) << c.field; break;
    }
    // record 0 untouched, and nothing before the last value
    EXPECT_EQ(Get<int32_t>(Field(0, c.field) + (c.count - 1) * f->ValueSize()), 0) << c.field;
    if (c.count > 1) {
      EXPECT_EQ(Get<int32_t>(Field(1, c.field)), 0) << c.field;
    }
    f->close();
  }
  // A colour field holds no value these editors step.
  ASSERT_TRUE(SetCell(form->RAEditFrame, "Col", 0));
  auto* g = new TN_VScalEd1Form;
  EXPECT_FALSE(g->SetFromFrameCell(form->RAEditFrame, "VVE"));
  delete g;
}

TEST_F(ValueEditorsTest, StepButtonsRepeatAfter250ThenEvery35Ms) {
  OpenOn("Dbl");
  auto* f = Editor<TN_VScalEd1Form>("Dbl");
  f->ApplyControlText(f->mbValStep, "0.1");
  f->ApplyControlText(f->mbValMultCoef, "10");
  f->ApplyControlText(f->mbNumDigits, "3");
  QAbstractButton* big = f->StepButton(N_vkBigInc, 0);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(N_ControlTag(big), 40);
  f->bnMouseDown(big);
  EXPECT_DOUBLE_EQ(Get<double>(Field(0, "Dbl")), 1.0);
  EXPECT_TRUE(f->ButtonsTimer->isActive());
  EXPECT_EQ(f->ButtonsTimer->interval(), 250);
  f->OnButtonsTimer();
  EXPECT_DOUBLE_EQ(Get<double>(Field(0, "Dbl")), 2.0);
  EXPECT_EQ(f->ButtonsTimer->interval(), 35);
  EXPECT_TRUE(f->ButtonsTimer->isActive());
  f->OnButtonsTimer();
  EXPECT_DOUBLE_EQ(Get<double>(Field(0, "Dbl")), 3.0);
  f->bnMouseUp();
  EXPECT_FALSE(f->ButtonsTimer->isActive());
  f->OnButtonsTimer();  // a tick already queued: nothing
  EXPECT_DOUBLE_EQ(Get<double>(Field(0, "Dbl")), 3.0);
  // The small steps and the big decrease.
  const struct {
    int32_t kind;
    double want;
  } steps[] = {{N_vkDec, 2.9}, {N_vkInc, 3.0}, {N_vkBigDec, 2.0}};
  for (const auto& s : steps) {
    f->bnMouseDown(f->StepButton(s.kind, 0));
    f->bnMouseUp();
    EXPECT_DOUBLE_EQ(Get<double>(Field(0, "Dbl")), s.want) << s.kind;
  }
  f->close();
}

TEST_F(ValueEditorsTest, HistoriesGetTheirDefaultsAndAreWrittenOnClose) {
  OpenOn("Int");
  auto* f = Editor<TN_VScalEd1Form>("Int");
  const struct {
    QComboBox* cb;
    std::vector<std::string> items;
  } boxes[] = {{f->mbNumDigits, {"3", "0", "1", "5", "7"}},
               {f->mbValStep, {"0.1", "0.01", "1", "10"}},
               {f->mbValMultCoef, {"10", "5", "30"}}};
  for (const auto& b : boxes) {
    ASSERT_EQ(b.cb->count(), int(b.items.size()));
    for (size_t i = 0; i < b.items.size(); ++i) EXPECT_EQ(b.cb->itemText(int(i)).toStdString(), b.items[i]);
  }
  EXPECT_EQ(f->ValueEditors[0].NumDigits, 3);
  EXPECT_DOUBLE_EQ(f->ValueEditors[0].Step, 0.1);
  EXPECT_EQ(f->ValueEditors[0].MultCoef, 10);
  f->mbValStep->setEditText("2.5");
  f->close();
  ProcessDeferredDeletes();
  // The next editor reads the kept histories (more than one item: no
  // defaults added), the typed step first.
  auto* g = Editor<TN_VScalEd1Form>("Int");
  ASSERT_EQ(g->mbValStep->count(), 5);
  EXPECT_EQ(g->mbValStep->itemText(0), "2.5");
  EXPECT_EQ(g->mbValMultCoef->count(), 3);
  EXPECT_DOUBLE_EQ(g->ValueEditors[0].Step, 2.5);
  g->close();
}

TEST_F(ValueEditorsTest, UndoRedoAndCtrlUndo) {
  OpenOn("Dbl");
  auto* f = Editor<TN_VScalEd1Form>("Dbl");
  auto value = [&] { return Get<double>(Field(0, "Dbl")); };
  Enter(f, 0, "1");
  {
    HeldKey shift(p3::VK_SHIFT);
    f->bnApplyClick();
  }
  Enter(f, 0, "2");
  {
    HeldKey shift(p3::VK_SHIFT);
    f->bnApplyClick();
  }
  Enter(f, 0, "3");
  f->bnUndoClick();
  EXPECT_DOUBLE_EQ(value(), 2);
  f->bnUndoClick();
  EXPECT_DOUBLE_EQ(value(), 1);
  {
    HeldKey ctrl(p3::VK_CONTROL);
    f->bnUndoClick();
  }
  EXPECT_DOUBLE_EQ(value(), 0);
  {
    HeldKey shift(p3::VK_SHIFT);
    f->bnUndoClick();
    EXPECT_DOUBLE_EQ(value(), 1);
    f->bnUndoClick();
    EXPECT_DOUBLE_EQ(value(), 2);
    f->bnUndoClick();  // nothing saved beyond
    EXPECT_DOUBLE_EQ(value(), 2);
  }
  f->close();
}

TEST_F(ValueEditorsTest, RectangleShiftAndScale) {
  OpenOn("DRc");
  auto* f = Editor<TN_VRectEd1Form>("DRc");
  f->ApplyControlText(f->mbNumDigits, "3");
  f->SetValues({0, 0, 10, 20});
  EXPECT_EQ(f->edAspect->text(), "");  // shown on a single step only
  Enter(f, 3, "20");
  EXPECT_EQ(f->edAspect->text(), "2.0000");
  Enter(f, 0, "10");  // X1 = X2: no aspect
  EXPECT_EQ(f->edAspect->text(), "-1.0000");
  Enter(f, 0, "0");

  f->cbShift->setChecked(true);
  f->cbShiftClick();
  EXPECT_EQ(f->gbX1Y1->title(), " Shift Rect ");
  Enter(f, 0, "5");
  TDRect r = Get<TDRect>(Field(0, "DRc"));
  EXPECT_EQ(r, (TDRect{5, 0, 15, 20}));
  f->cbShift->setChecked(false);
  f->cbShiftClick();

  f->SetValues({0, 0, 10, 20});
  f->cbAspect->setChecked(true);
  f->cbAspectClick();
  EXPECT_EQ(f->gbX2Y2->title(), " Scale Rect ");
  EXPECT_FALSE(f->edAspect->isEnabled());
  f->ApplyControlText(f->mbValStep, "10");
  f->bnMouseDown(f->StepButton(N_vkInc, 2));
  f->bnMouseUp();
  r = Get<TDRect>(Field(0, "DRc"));
  EXPECT_EQ(r, (TDRect{0, 0, 20, 40}));
  // Stepping X1 scales about (X2, Y2).
  f->bnMouseDown(f->StepButton(N_vkInc, 0));
  f->bnMouseUp();
  r = Get<TDRect>(Field(0, "DRc"));
  EXPECT_EQ(r, (TDRect{10, 20, 20, 40}));
  f->close();
}

TEST_F(ValueEditorsTest, FieldParamsForToMarked) {
  OpenOn("FRc");
  auto* f = Editor<TN_VRectEd1Form>("FRc");
  EXPECT_EQ(f->OwnerRAEditForm, form);
  f->SetValues({1, 2, 3, 4});  // stored and applied: the grid reads the array back
  f->cbApplyToAll->setChecked(true);
  // The parameters as the owner's apply sees them while the step applies.
  TN_SetFieldParams seen;
  form->OnApply = [&](TN_RAEditForm* ef, int32_t) { seen = ef->SetFieldParams; };
  Enter(f, 2, "13");
  EXPECT_EQ(seen.PartFlag, 1);
  EXPECT_EQ(seen.DeltaFlag, 0);
  EXPECT_EQ(seen.ValueType, N_vtSingle);
  EXPECT_EQ(seen.NumParts, 4);
  EXPECT_EQ(seen.Offset, 8);
  float old[4];
  std::memcpy(old, seen.OldValues, 16);
  EXPECT_EQ(old[2], 3.0f);
  for (size_t i = 16; i < 32; ++i) EXPECT_EQ(seen.OldValues[i], 0) << i;
  EXPECT_EQ(form->SetFieldParams.PartFlag, 0);  // cleared after the apply
  f->cbApplyDelta->setChecked(true);
  Enter(f, 1, "5");
  EXPECT_EQ(seen.DeltaFlag, 1);
  EXPECT_EQ(seen.Offset, 4);  // the stride of the values
  std::memcpy(old, seen.OldValues, 16);
  EXPECT_EQ(old[2], 13.0f);  // the values before this change
  EXPECT_EQ(old[1], 2.0f);
  f->close();
}

TEST_F(ValueEditorsTest, ScalarOnTheLastElementOfAnIntegerArray) {
  // An "arrayof Integer" of three: the editor on the last 4 bytes reads
  // and keeps only those (the sanitizers watch the copy).
  K_PutRArrayAt(slot, K_RCreateByTypeCode(3, 0, TK_SPLDataType(K_isInteger, 0)));
  form = N_PrepRAEditForm(0, nullptr, slot, "arrayof Integer", "", nullptr, nullptr, nullptr);
  TK_FrameRAEdit* fr = form->RAEditFrame;
  fr->CurDataCol = 0;
  fr->CurDataRow = 2;
  ASSERT_NE(fr->CellPtr(0, 2), nullptr);
  auto* f = new TN_VScalEd1Form;
  ASSERT_TRUE(f->SetFromFrameCell(fr, "VVE"));
  Enter(f, 0, "41.5");
  EXPECT_EQ(Get<int32_t>(K_GetRArrayAt(slot)->ElemPtr(2)), 42);
  f->bnMouseDown(f->StepButton(N_vkInc, 0));
  f->bnMouseUp();
  EXPECT_EQ(Get<int32_t>(K_GetRArrayAt(slot)->ElemPtr(2)), 42);  // 42.1 stored as 42
  f->close();
}
