// The time-stamp frame on time-stamp arrays: the step edit, the fill by a
// step with date captions from the attributes shown, captions of ten-day
// periods, a row added after the last stamp, read-only and fixed-count
// frames, the step in the program ini, stores that resize the array, arrays
// that are no time stamps; and the common time stamp's grid description.
#include "codes/ui/time_stamp_frame.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include <cstring>

#include "base/ini_values.h"
#include "codes/space_indexes.h"
#include "editors_fixture.h"
#include "forms/frame_data.h"
#include "forms/ui/grid_frame.h"
#include "platform/datetime.h"
#include "tree/record_array.h"
#include "tree/type_descriptors.h"

using namespace p3test;

namespace {

struct TStampFrames : EditorsTest {
  uint8_t slot[4] = {0, 0, 0, 0};
  int changes = 0;
  const double jan1 = p3::EncodeDate(2024, 1, 1);
  void TearDown() override {
    TK_RArray::ARelease(K_GetRArrayAt(slot));
    EditorsTest::TearDown();
  }
  // A set of stamps of a kind from start, put into the slot.
  TK_RArray* Make(const std::vector<int32_t>& values, int32_t kind, double start) {
    TK_RArray::ARelease(K_GetRArrayAt(slot));
    TK_RArray* a = K_RCreateByTypeName("TK_TimeStamps", int32_t(values.size()));
    EXPECT_NE(a, nullptr);
    std::memcpy(a->AttrsPtr(), &start, 8);
    static_cast<uint8_t*>(a->AttrsPtr())[13] = uint8_t(kind);
    for (size_t i = 0; i < values.size(); ++i) std::memcpy(a->ElemPtr(int32_t(i)), &values[i], 4);
    K_PutRArrayAt(slot, a);
    return a;
  }
  std::vector<int32_t> Stored() const {
    std::vector<int32_t> r;
    const TK_RArray* a = K_GetRArrayAt(slot);
    for (int32_t i = 0; i < TK_RArray::ALength(a); ++i) {
      int32_t v;
      std::memcpy(&v, a->ElemPtr(i), 4);
      r.push_back(v);
    }
    return r;
  }
  double StoredStart() const {
    double d = 0;
    std::memcpy(&d, K_GetRArrayAt(slot)->AttrsPtr(), 8);
    return d;
  }
  int32_t StoredKind() const { return static_cast<const uint8_t*>(K_GetRArrayAt(slot)->AttrsPtr())[13]; }
  // The frame shown offscreen over the slot, its changes counted.
  void Show(TK_FrameTStamps& f) {
    f.SetOnDataChange([this] { ++changes; });
    f.SetTimeStamps(slot);
    f.resize(420, 360);
    f.show();
  }
  // The values and the captions of the grid, in shown order.
  static std::vector<int32_t> Shown(TK_FrameTStamps& f) {
    std::vector<int32_t> r;
    for (int32_t i = 0, n = std::max(f.FrameRAEdit->GetDataRowInd(-1), 0); i < n; ++i) {
      int32_t v = 0;
      std::memcpy(&v, f.FrameRAEdit->CellPtr(0, f.FrameRAEdit->RowInds[size_t(i) + 1]), 4);
      r.push_back(v);
    }
    return r;
  }
  static std::vector<std::string> Captions(TK_FrameTStamps& f) {
    std::vector<std::string> r;
    for (int32_t i = 0, n = std::max(f.FrameRAEdit->GetDataRowInd(-1), 0); i < n; ++i)
      r.push_back(f.FrameRAEdit->RowCaptions[size_t(f.FrameRAEdit->RowInds[size_t(i) + 1])]);
    return r;
  }
  static void TypeStep(TK_FrameTStamps& f, const char* text) {
    f.EdStep->selectAll();
    QTest::keyClick(f.EdStep, Qt::Key_Backspace);
    QTest::keyClicks(f.EdStep, QString::fromLatin1(text));
    QTest::keyClick(f.EdStep, Qt::Key_Return);
  }
  static void ClickAddRow(TK_FrameTStamps& f) {
    QAction* a = f.FrameRAEdit->Action("AddRow");
    auto* b = qobject_cast<QToolButton*>(f.ToolBar1->widgetForAction(a));
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // A value typed into the value cell of a shown row.
  static void TypeValue(TK_FrameTStamps& f, int32_t shownRow, const char* text) {
    TK_FrameRAEdit* g = f.FrameRAEdit;
    g->SetCurCell(1, shownRow + 1);
    g->GridKey(Qt::Key_A, Qt::NoModifier, QString::fromLatin1(text, 1));
    if (g->InlineEdit->isHidden()) return;
    QTest::keyClicks(g->InlineEdit, QString::fromLatin1(text + 1));
    QTest::keyClick(g->InlineEdit, Qt::Key_Return);
  }
};

TEST_F(TStampFrames, StepTextKeepsThePreviousStepAndNeverGoesBelowOne) {
  Make({0, 0, 0, 0}, K_tspYear, jan1);
  TK_FrameTStamps f;
  Show(f);
  EXPECT_EQ(f.TSStep, 1);  // starts at 0, shown as 1
  EXPECT_EQ(f.EdStep->text(), "1");
  struct Case {
    const char* typed;
    int32_t step;
  };
  for (const Case& c : {Case{"5", 5}, Case{"abc", 5}, Case{"0", 1}, Case{"4", 4}, Case{"-3", 1}, Case{"", 1}}) {
    TypeStep(f, c.typed);
    EXPECT_EQ(f.TSStep, c.step) << c.typed;
    EXPECT_EQ(f.EdStep->text(), QString::number(c.step)) << c.typed;
  }
  // a negative step is used as 1
  TypeStep(f, "-3");
  QTest::mouseClick(f.BtFill, Qt::LeftButton);
  EXPECT_EQ(Shown(f), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(TStampFrames, FillByStepGivesDatesOfTheShownAttributes) {
  Make({5, 5, 5, 5}, K_tspDecade, jan1);
  TK_FrameTStamps f;
  Show(f);
  changes = 0;
  TypeStep(f, "3");
  QTest::mouseClick(f.BtFill, Qt::LeftButton);
  EXPECT_EQ(Shown(f), (std::vector<int32_t>{0, 3, 6, 9}));
  EXPECT_EQ(Captions(f), (std::vector<std::string>{"01.01.2024", "01.02.2024", "01.03.2024", "01.04.2024"}));
  EXPECT_GE(changes, 1);
  EXPECT_EQ(Stored(), (std::vector<int32_t>{5, 5, 5, 5}));  // the working copy only
  f.StoreData();
  EXPECT_EQ(Stored(), (std::vector<int32_t>{0, 3, 6, 9}));
  EXPECT_EQ(StoredKind(), K_tspDecade);
  EXPECT_EQ(StoredStart(), jan1);
  // the period kind and start as edited in the attributes grid, not yet
  // stored, are the ones the fill uses; the default text adds a time of day
  auto* rec = static_cast<uint8_t*>(f.AttrsFRAData->WorkData->FirstElemPtr());
  const double noon = p3::EncodeDate(2024, 3, 1) + 0.5;
  std::memcpy(rec, &noon, 8);
  rec[13] = K_tspMonth;
  TypeStep(f, "1");
  QTest::mouseClick(f.BtFill, Qt::LeftButton);
  EXPECT_EQ(Captions(f), (std::vector<std::string>{"01.03.2024 12:00:00", "01.04.2024 12:00:00",
                                                   "01.05.2024 12:00:00", "01.06.2024 12:00:00"}));
  f.StoreData();
  EXPECT_EQ(StoredKind(), K_tspMonth);
  EXPECT_EQ(Stored(), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(TStampFrames, CaptionsOfTenDayPeriods) {
  Make({0, 4, 5, 36}, K_tspDecade, jan1);
  TK_FrameTStamps f;
  Show(f);
  // 4: one month and ten days, 5: one month and twenty days, 36: a year
  EXPECT_EQ(Captions(f), (std::vector<std::string>{"01.01.2024", "11.02.2024", "21.02.2024", "01.01.2025"}));
  TK_FrameTStamps g;
  g.DateFormat = "yyyy/mm/dd";
  g.SetTimeStamps(slot);
  EXPECT_EQ(Captions(g)[1], "2024.02.11");  // "/" is the date separator
}

TEST_F(TStampFrames, RowAddedAfterTheLastTakesItPlusTheStep) {
  Make({0, 12}, K_tspDecade, jan1);
  TK_FrameTStamps f;
  Show(f);
  TypeStep(f, "2");
  ClickAddRow(f);
  EXPECT_EQ(Shown(f), (std::vector<int32_t>{0, 12, 14}));
  EXPECT_EQ(Captions(f)[2], "21.05.2024");  // four months and twenty days
  EXPECT_EQ(f.GetRowsOrder(false), (std::vector<int32_t>{0, 1, 2}));
  f.StoreData();
  EXPECT_EQ(Stored(), (std::vector<int32_t>{0, 12, 14}));
  // an empty set: the first row keeps the initial value
  Make({}, K_tspDecade, jan1);
  TK_FrameTStamps e;
  Show(e);
  EXPECT_EQ(e.FrameRAEdit->GetDataRowInd(-1) > 0, false);
  ClickAddRow(e);
  ClickAddRow(e);
  EXPECT_EQ(Shown(e), (std::vector<int32_t>{0, 1}));
}

TEST_F(TStampFrames, ReadOnlyFrameTakesNoEditAndNoRow) {
  for (bool ro : {false, true}) {
    SCOPED_TRACE(ro ? "read-only" : "editable");
    Make({0, 1, 2}, K_tspYear, jan1);
    TK_FrameTStamps f;
    f.ReadOnly = ro;
    Show(f);
    EXPECT_EQ(f.FrameRAEdit->Action("AddRow")->isEnabled(), !ro);
    EXPECT_EQ(f.BtFill->isEnabled(), !ro);
    EXPECT_EQ(f.AttrsFrameRAEdit->Modes.Has(K_ramReadOnly), ro);
    f.FrameRAEditAddRowExecute();  // even when asked directly
    f.BtFillClick();
    TypeValue(f, 1, "97");
    f.StoreData();
    if (ro) EXPECT_EQ(Stored(), (std::vector<int32_t>{0, 1, 2}));
    else EXPECT_EQ(Stored(), (std::vector<int32_t>{0, 97, 2, 3}));
  }
}

TEST_F(TStampFrames, FixedCountAppendsNothing) {
  Make({0, 1}, K_tspYear, jan1);
  TK_FrameTStamps f;
  f.FixedCount = true;
  Show(f);
  EXPECT_FALSE(f.FrameRAEdit->Modes.Has(K_ramAddRows));
  EXPECT_TRUE(f.FrameRAEdit->Modes.Has(K_ramFixRowOrder));
  EXPECT_FALSE(f.FrameRAEdit->Action("AddRow")->isEnabled());
  EXPECT_FALSE(f.FrameRAEdit->Action("DelRow")->isEnabled());
  f.FrameRAEditAddRowExecute();
  EXPECT_EQ(Shown(f).size(), 2u);
  // the fill still works
  QTest::mouseClick(f.BtFill, Qt::LeftButton);
  f.StoreData();
  EXPECT_EQ(Stored(), (std::vector<int32_t>{0, 1}));
}

TEST_F(TStampFrames, StepSurvivesTheProgramIni) {
  Make({0}, K_tspYear, jan1);
  TK_FrameTStamps f;
  Show(f);
  TypeStep(f, "6");
  f.StepToMemIni("FormFER", "Rows");
  EXPECT_EQ(ini.ReadInteger("FormFER", "RowsTSStep", 0), 6);
  TK_FrameTStamps g;
  g.MemIniToStep("FormFER", "Rows");
  EXPECT_EQ(g.TSStep, 6);
  EXPECT_EQ(g.EdStep->text(), "6");
  g.MemIniToStep("FormFER", "Cols");  // no key: the current step stays
  EXPECT_EQ(g.TSStep, 6);
}

TEST_F(TStampFrames, StoresThatResizeTheArrayKeepItsAttributes) {
  Make({0}, K_tspDecade, jan1);
  TK_FrameTStamps f;
  Show(f);
  for (int i = 0; i < 40; ++i) f.FrameRAEditAddRowExecute();
  f.StoreData();
  ASSERT_EQ(Stored().size(), 41u);
  EXPECT_EQ(Stored().back(), 40);
  EXPECT_EQ(StoredStart(), jan1);
  EXPECT_EQ(StoredKind(), K_tspDecade);
  // every row deleted: the array stays, empty, with its attributes
  f.FrameRAEdit->SetGridSelection(1, 1, 41, 1);
  f.FrameRAEdit->Action("DelRow")->trigger();
  EXPECT_EQ(f.FrameRAEdit->GetDataRowInd(-1) > 0, false);
  f.StoreData();
  ASSERT_NE(K_GetRArrayAt(slot), nullptr);
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(StoredStart(), jan1);
}

TEST_F(TStampFrames, NoTimeStampsShowNothing) {
  TK_FrameTStamps f;
  Show(f);  // an empty variable
  EXPECT_FALSE(f.BtFill->isEnabled());
  f.BtFillClick();
  f.FrameRAEditAddRowExecute();
  f.StoreData();
  EXPECT_EQ(K_GetRArrayAt(slot), nullptr);
  // a sub-dimension is no set of time stamps
  K_PutRArrayAt(slot, K_RCreateByTypeName("TK_CSDim", 2));
  f.SetTimeStamps(slot);
  EXPECT_FALSE(f.BtFill->isEnabled());
  f.FrameRAEditAddRowExecute();
  f.StoreData();
  EXPECT_EQ(K_GetRArrayAt(slot)->ElemCount, 2);
  // a stamp far outside the calendar has an empty caption
  Make({0, 2000000}, K_tspYear, jan1);
  f.SetTimeStamps(slot);
  EXPECT_EQ(Captions(f), (std::vector<std::string>{"01.01.2024", ""}));
}

// The common time stamp's grid: the three fields of the 13-byte record,
// an edit stored into its own bytes only.
TEST_F(TStampFrames, OneTimeStampDescription) {
  TK_RArray* rec = K_RCreateByTypeName("TK_OneTimeStamp", 1);
  ASSERT_NE(rec, nullptr);
  ASSERT_EQ(rec->ElemSize, 13);
  uint8_t bytes[13];
  for (int i = 0; i < 13; ++i) bytes[i] = uint8_t(i == 12 ? 2 : 0);
  std::memcpy(bytes, &jan1, 8);
  std::memcpy(rec->FirstElemPtr(), bytes, 13);
  {
    TK_FrameRAEdit g;
    TK_FRAData d(&g);
    d.PrepFrameByFDTypeName({}, {K_ramKeepOwnerHeight, K_ramKeepOwnerWidth, K_ramFitColsToWindow}, 0x7000, 0, 0,
                            "TK_OneTimeStampForm", {}, K_FindSPLTypeCode("TK_OneTimeStamp"), rec->FirstElemPtr());
    ASSERT_EQ(d.Columns.size(), 3u);
    EXPECT_EQ(d.Columns[0].Caption, p3::Ru("Дата"));
    EXPECT_EQ(d.Columns[1].Caption, p3::Ru("Номер периода"));
    EXPECT_EQ(d.Columns[2].Caption, p3::Ru("Период"));
    g.resize(400, 120);
    g.show();
    int32_t gc = 0, gr = 0;
    g.GetGridPos(2, 1, gc, gr);
    g.SetCurCell(gc, gr);
    g.GridKey(Qt::Key_A, Qt::NoModifier, "7");
    ASSERT_FALSE(g.InlineEdit->isHidden());
    QTest::keyClick(g.InlineEdit, Qt::Key_Return);
    d.StoreData();
  }
  const int32_t seven = 7;
  std::memcpy(bytes + 8, &seven, 4);
  EXPECT_EQ(std::memcmp(rec->FirstElemPtr(), bytes, 13), 0);
  TK_RArray::ARelease(rec);
}

}  // namespace
