// The inline cell editors in the grid window offscreen: the enumeration
// combo box with allowed values and in cycle mode, its keys, the combo box
// of remembered file names, and the date-time picker (a zero date, formats,
// the Ctrl and Shift switches that bring it back through the frame's timer).
#include "forms/ui/inline_editors.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstring>

#include "base/file_environment.h"
#include "base/ini_values.h"
#include "cell_forms_fixture.h"
#include "platform/datetime.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"

using namespace celltest;

namespace {

struct InlineEditors : CellFormsTest {
  static void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(w, &e);
  }
  static double DoubleAt(const void* p) {
    double v = 0;
    std::memcpy(&v, p, 8);
    return v;
  }
};

// With an allowed-value list the box shows only those values; choosing an
// item stores the allowed value at its place, not its index.
TEST_F(InlineEditors, EnumerationWithAllowedValues) {
  auto* ed = new TK_RAFExtCmBEditor;
  UseVE(Frame(), FieldIndex("Kind"), nullptr, ed);
  Col("Kind").VEList[0].EnumInds = {3, 2};
  *static_cast<uint8_t*>(Cell("Kind", 0)) = 2;
  StartOn("Kind", 0);
  ASSERT_TRUE(ed->CmB);
  EXPECT_TRUE(ed->CmB->isVisible());
  ASSERT_EQ(ed->CmB->count(), 2);
  EXPECT_EQ(ed->CmB->itemText(0), "ckThree");
  EXPECT_EQ(ed->CmB->itemText(1), "ckTwo");
  EXPECT_EQ(ed->CmB->maxVisibleItems(), 2);
  EXPECT_EQ(ed->CmB->currentIndex(), 1);  // value 2 is the second allowed value
  EXPECT_EQ(ed->ValueSize, 1);
  ed->CmB->hidePopup();
  const int before = changes;
  ed->CmB->setCurrentIndex(0);
  emit ed->CmB->activated(0);
  EXPECT_EQ(*static_cast<uint8_t*>(Cell("Kind", 0)), 3);
  EXPECT_EQ(changes, before + 1);
  // choosing the item of the stored value changes nothing
  emit ed->CmB->activated(0);
  EXPECT_EQ(changes, before + 1);
  // a value outside the list selects nothing
  *static_cast<uint8_t*>(Cell("Kind", 1)) = 1;
  StartOn("Kind", 1);
  EXPECT_EQ(ed->CmB->currentIndex(), -1);
  ed->CmB->hidePopup();
  // Esc leaves without applying, Enter applies and leaves
  ed->CmB->setCurrentIndex(1);
  Key(ed->CmB, Qt::Key_Escape);
  EXPECT_FALSE(ed->CmB->isVisible());
  EXPECT_EQ(*static_cast<uint8_t*>(Cell("Kind", 1)), 1);
  StartOn("Kind", 1);
  ed->CmB->hidePopup();
  ed->CmB->setCurrentIndex(0);
  Key(ed->CmB, Qt::Key_Return);
  EXPECT_FALSE(ed->CmB->isVisible());
  EXPECT_EQ(*static_cast<uint8_t*>(Cell("Kind", 1)), 3);
}

// In cycle mode starting the edit opens the list, which steps the value by
// one, from the last member back to the first.
TEST_F(InlineEditors, CycleModeStepsAndWraps) {
  auto* ed = new TK_RAFExtCmBEditor;
  UseVE(Frame(), FieldIndex("Kind"), nullptr, ed);
  Col("Kind").Flags.Include(K_racSwitchEnum);
  struct Case {
    uint8_t before, after;
  };
  int rec = 0;
  for (const Case& c : {Case{0, 1}, Case{2, 3}, Case{3, 0}}) {
    *static_cast<uint8_t*>(Cell("Kind", rec)) = c.before;
    const int changesBefore = changes;
    StartOn("Kind", rec);
    ASSERT_EQ(ed->CmB->count(), 4);
    EXPECT_EQ(*static_cast<uint8_t*>(Cell("Kind", rec)), c.after) << int(c.before);
    EXPECT_EQ(changes, changesBefore + 1);
    ed->CmBExit();
    rec = (rec + 1) % 3;
  }
  // without cycle mode opening the list changes nothing
  Col("Kind").Flags.Exclude(K_racSwitchEnum);
  *static_cast<uint8_t*>(Cell("Kind", 0)) = 3;
  StartOn("Kind", 0);
  EXPECT_EQ(*static_cast<uint8_t*>(Cell("Kind", 0)), 3);
  ed->CmBExit();
  // a long enumeration shows at most 32 items at a time
  auto* many = new TK_RAFExtCmBEditor;
  UseVE(Frame(), FieldIndex("Many"), nullptr, many);
  *static_cast<uint8_t*>(Cell("Many", 0)) = 35;
  StartOn("Many", 0);
  ASSERT_EQ(many->CmB->count(), 40);
  EXPECT_EQ(many->CmB->maxVisibleItems(), 32);
  EXPECT_EQ(many->CmB->currentIndex(), 35);
  many->CmBExit();
  // a disabled column refuses the editor
  Col("Kind").Flags.Include(K_racDisabled);
  EXPECT_FALSE(ed->CanUseEditor(FieldIndex("Kind"), 0, Col("Kind")));
}

// The names of the history section, shown in full; the stored value's item
// is selected; a choice is stored by its base and moves to the top; at most
// 20 names are kept.
TEST_F(InlineEditors, RememberedFileNames) {
  K_FilesEnv->Add("CellMaps=\\data\\maps\\");
  p3::TStringList hist;
  for (int i = 0; i < 20; ++i) hist.Add("(#CellMaps#)f" + std::to_string(i) + ".shp");
  N_StringsToMemIni("CellHist", hist);
  auto* ed = new TK_RAFFNameCmBEditor;
  UseVE(Frame(), FieldIndex("File"), nullptr, ed, "(#CellMaps#) CellHist");
  K_RAFSetStringAt(Cell("File", 0), "(#CellMaps#)f3.shp");
  StartOn("File", 0);
  ASSERT_TRUE(ed->CmB);
  ASSERT_EQ(ed->CmB->count(), 20);
  EXPECT_EQ(p3::FromQString(ed->CmB->itemText(0)), "\\data\\maps\\f0.shp");
  EXPECT_EQ(ed->CmB->currentIndex(), 3);
  ed->CmB->hidePopup();
  ed->CmB->setCurrentIndex(7);
  const int before = changes;
  emit ed->CmB->activated(7);
  EXPECT_EQ(StrOf(Cell("File", 0)), "(#CellMaps#)f7.shp");
  EXPECT_EQ(changes, before + 1);
  p3::TStringList after;
  N_MemIniToStrings("CellHist", after);
  ASSERT_EQ(after.Count(), 20);
  EXPECT_EQ(after[0], "(#CellMaps#)f7.shp");
  EXPECT_EQ(after[1], "(#CellMaps#)f0.shp");
  // a name not in the list selects the first item
  K_RAFSetStringAt(Cell("File", 1), "elsewhere.shp");
  StartOn("File", 1);
  EXPECT_EQ(ed->CmB->currentIndex(), 0);
  ed->CmBExit();
  // without a history section the editor refuses the column
  TK_RAFFNameCmBEditor none;
  none.Frame = &Frame();
  none.SetContext("(#CellMaps#)");
  EXPECT_FALSE(none.CanUseEditor(FieldIndex("File"), 0, Col("File")));
  K_RAFSetStringAt(Cell("File", 0), "");
  K_RAFSetStringAt(Cell("File", 1), "");
  K_FilesEnv->Delete(K_FilesEnv->IndexOfName("CellMaps"));
}

// A date of 0 becomes the current date and time at once; the format
// follows the column's type unless the parameters give one.
TEST_F(InlineEditors, PickerStartsAtNowAndFormats) {
  auto* ed = new TK_RAFDateTimePicEditor;
  UseVE(Frame(), FieldIndex("Stamp"), nullptr, ed, "DateMode=0,MinDate=01.01.2000");
  EXPECT_EQ(ed->DateMode, 0);
  const double t0 = p3::Now();
  StartOn("Stamp", 0);
  ASSERT_TRUE(ed->Picker);
  EXPECT_TRUE(ed->Picker->isVisible());
  const double v = DoubleAt(Cell("Stamp", 0));
  EXPECT_GE(v, t0 - 1.0 / 86400);
  EXPECT_LE(v, p3::Now() + 1.0 / 86400);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(ed->Picker->displayFormat(), "dd.MM.yyyy HH:mm:ss");
  EXPECT_TRUE(ed->Picker->calendarPopup());
  EXPECT_EQ(ed->Picker->minimumDate(), QDate(2000, 1, 1));
  // a stored value is shown as it is and not written
  const double day = p3::EncodeDateTime(2021, 3, 4, 5, 6, 7, 0);
  std::memcpy(Cell("Stamp", 1), &day, 8);
  StartOn("Stamp", 1);
  EXPECT_EQ(ed->Picker->dateTime(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
  EXPECT_EQ(DoubleAt(Cell("Stamp", 1)), day);
  EXPECT_EQ(changes, 1);
  // a change is written at once
  ed->Picker->setDateTime(QDateTime(QDate(2022, 1, 2), QTime(3, 4, 5)));
  EXPECT_NEAR(DoubleAt(Cell("Stamp", 1)), p3::EncodeDateTime(2022, 1, 2, 3, 4, 5, 0), 1e-8);
  EXPECT_EQ(changes, 2);
  Key(ed->Picker, Qt::Key_Return);
  EXPECT_FALSE(ed->Picker->isVisible());

  struct Case {
    const char* field;
    const char* params;
    const char* format;
  };
  for (const Case& c : {Case{"Day", "", "dd.MM.yyyy"}, Case{"Stamp", "Format=yyyy", "yyyy"}}) {
    auto* e = new TK_RAFDateTimePicEditor;
    UseVE(Frame(), FieldIndex(c.field), nullptr, e, c.params);
    EXPECT_EQ(e->DateMode, 1);
    StartOn(c.field, 2);
    ASSERT_TRUE(e->Picker);
    EXPECT_EQ(e->Picker->displayFormat(), c.format) << c.field;
    EXPECT_FALSE(e->Picker->calendarPopup());
    Key(e->Picker, Qt::Key_Escape);
  }
}

// Ctrl switches between date and time, Shift between calendar and up-down;
// the picker comes back about 20 ms later through the frame's timer.
TEST_F(InlineEditors, PickerSwitchesAndComesBack) {
  auto* ed = new TK_RAFDateTimePicEditor;
  UseVE(Frame(), FieldIndex("Stamp"), nullptr, ed);
  const double day = p3::EncodeDateTime(2020, 6, 7, 8, 9, 10, 0);
  std::memcpy(Cell("Stamp", 0), &day, 8);
  StartOn("Stamp", 0);
  ASSERT_TRUE(ed->Picker);
  QApplication::setActiveWindow(&Frame());
  ed->Picker->setFocus();
  struct Step {
    int key;
    const char* format;
    bool popup;
  };
  for (const Step& s : {Step{Qt::Key_Control, "HH:mm:ss", false}, Step{Qt::Key_Control, "dd.MM.yyyy HH:mm:ss", false},
                        Step{Qt::Key_Shift, "dd.MM.yyyy HH:mm:ss", true},
                        Step{Qt::Key_Control, "HH:mm:ss", false}}) {
    Key(ed->Picker, s.key);
    EXPECT_EQ(ed->Picker->displayFormat(), s.format);
    EXPECT_EQ(ed->Picker->calendarPopup(), s.popup);
    ASSERT_TRUE(Frame().Timer->isActive());
    EXPECT_EQ(Frame().Timer->interval(), 20);
    ed->Picker->hide();  // the switch took the control away
    QTRY_VERIFY_WITH_TIMEOUT(!Frame().Timer->isActive(), 5000);
    EXPECT_TRUE(ed->Picker->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), ed->Picker.data());
    EXPECT_EQ(DoubleAt(Cell("Stamp", 0)), day);
  }
  // without a pending switch, leaving hides the picker
  ed->PickerExit();
  EXPECT_FALSE(ed->Picker->isVisible());
}

}  // namespace
