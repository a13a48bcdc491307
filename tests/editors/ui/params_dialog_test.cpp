// The parameter dialog: its geometry from the controls added, the values
// read on OK, Enter by the control flags, and the history string dialog
// (its history written on OK only).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>

#include "draw/hooks.h"
#include "draw/ui/form_placement.h"
#include "editor_forms_fixture.h"
#include "editors/ui/params_dialog.h"
#include "hooks_scope.h"

using namespace edtest;

namespace {

// Fixes the work area so that placing a dialog doesn't depend on the screen of the machine.
struct ParamsDialogTest : EditorFormsTest {
  std::optional<p3test::HooksScope<TN_WorkAreaHooks>> workArea;
  void SetUp() override {
    EditorFormsTest::SetUp();
    // The right and bottom edges are inclusive, so this stands for 1600 by 1200 pixels.
    workArea.emplace(N_SetWorkAreaHooks, TN_WorkAreaHooks{[] { return TRect{0, 0, 1599, 1199}; }});
  }
  void TearDown() override {
    workArea.reset();
    EditorFormsTest::TearDown();
  }
  // Looks among the top-level widgets because some dialogs are created inside the function under
  // test, which gives the test no pointer to them. Null means that none is shown yet.
  static TN_EditParamsForm* VisibleDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TN_EditParamsForm*>(w); d && d->IsModalShown()) return d;
    return nullptr;
  }
  // Runs f on the dialog once it is shown modally (creating the dialog
  // handles pending events, so a plain zero timer would run too early);
  // after 500 tries the dialog, if any, is cancelled so a failure never hangs.
  static void WhenShown(std::function<void(TN_EditParamsForm*)> f, int tries = 500) {
    // Has to be called before the dialog is opened, since opening blocks until it is closed. Each
    // miss starts another 5 ms timer with one try less, and the last one reports a failure.
    QTimer::singleShot(5, [f = std::move(f), tries] {
      if (TN_EditParamsForm* d = VisibleDialog()) {
        f(d);
      } else if (tries > 0) {
        WhenShown(f, tries - 1);
      } else {
        ADD_FAILURE() << "no modal dialog";
      }
    });
  }
};

}  // namespace

TEST_F(ParamsDialogTest, GeometryFromTheControls) {
  // The width is that of the controls, and the form is 18 wider. The height is 5 at the top, 42
  // for each edit and 67 for the lower part: two edits give 5 + 84 + 67 = 156. The radio row adds
  // 68 for its box and 4 more, 186 in all.
  const struct {
    int32_t width;
    int32_t edits, combos, radioItems;
    int32_t wantW, wantH;
  } rows[] = {
      {200, 2, 0, 0, 218, 5 + 2 * 42 + 67},
      {300, 0, 1, 0, 318, 5 + 16 + 24 + 67},
      {250, 1, 0, 3, 268, 5 + 42 + 68 + 4 + 67},
  };
  for (const auto& r : rows) {
    TN_EditParamsForm* f = N_CreateEditParamsForm(r.width, nullptr);
    EXPECT_EQ(f->Caption(), "Enter Params:");
    for (int i = 0; i < r.edits; ++i) f->AddLEdit("Edit", 0, "x");
    for (int i = 0; i < r.combos; ++i) f->AddComboBox("Combo", {"a", "b"}, 1);
    if (r.radioItems) f->AddRadioGroup("Radio", {"one", "two", "three"}, 2);
    // Called after the controls are added, because the height comes from them.
    f->PlaceSelf();
    EXPECT_EQ(f->Width(), r.wantW) << r.width;
    EXPECT_EQ(f->Height(), r.wantH) << r.width;
    if (r.radioItems) {
      // The last control is found through EPCount, since the vector grows in steps of five and can
      // end in empty slots.
      auto* g = static_cast<QGroupBox*>(f->TN_EPControls[size_t(f->EPCount - 1)].EPControl);
      EXPECT_EQ(g->height(), 68);
    }
    if (r.edits) {
      QWidget* e = f->TN_EPControls[0].EPControl;
      EXPECT_EQ(e->geometry(), QRect(5, 23, r.width, TN_EditParamsForm::EditHeight));
    }
    // The form was created without an owner, so the test deletes it.
    delete f;
  }
}

TEST_F(ParamsDialogTest, ValuesReadOnOkAndEnterByFlags) {
  TN_EditParamsForm* f = N_CreateEditParamsForm(200, nullptr);
  f->AddLEdit("Name", 0, "old");
  f->AddLEdit("Other", 120, "");
  f->AddComboBox("Kind", {"a", "b", "c"}, 0);
  f->AddRadioGroup("Mode", {"x", "y"}, 0);
  EXPECT_EQ(f->EPCount, 4);
  EXPECT_EQ(f->TN_EPControls.size(), 5u);  // grown by five
  EXPECT_EQ(f->IndexOfControl(f->TN_EPControls[2].EPControl), 2);
  EXPECT_EQ(f->IndexOfControl(f->bnOk), -1);
  // Only the first control gets the Enter flag; the second keeps its default, which gives the
  // handler one of each to try.
  f->TN_EPControls[0].EPFlags = N_epfActive | N_epfEnterIsOK;
  WhenShown([](TN_EditParamsForm* d) {
    static_cast<QLineEdit*>(d->TN_EPControls[0].EPControl)->setText("new");
    static_cast<QComboBox*>(d->TN_EPControls[2].EPControl)->setCurrentIndex(2);
    // The buttons are found in the order they were created, so [1] is "y", index 1 of the group.
    d->TN_EPControls[3].EPControl->findChildren<QRadioButton*>()[1]->setChecked(true);
    // Enter in a control without bit 2 does nothing; in the first, confirms.
    QTest::keyClick(d->TN_EPControls[1].EPControl, Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    QTest::keyClick(d->TN_EPControls[0].EPControl, Qt::Key_Return);
  });
  // 1 is the result of OK. The form outlives its modal showing, and the values are read from its
  // fields afterwards.
  EXPECT_EQ(f->ShowSelfModal(), 1);
  EXPECT_EQ(f->TN_EPControls[0].EPText, "new");
  EXPECT_EQ(f->TN_EPControls[2].EPText, "c");
  EXPECT_EQ(f->TN_EPControls[2].EPItemIndex, 2);
  EXPECT_EQ(f->TN_EPControls[3].EPItemIndex, 1);
  delete f;
}

TEST_F(ParamsDialogTest, HistoryStringDialog) {
  // A starting value that differs from the cancel result, so the checks show that Cancel
  // overwrites the string too.
  std::string result = "x";
  WhenShown([](TN_EditParamsForm* d) {
    EXPECT_EQ(d->Width(), 418);
    static_cast<QComboBox*>(d->TN_EPControls[0].EPControl)->setEditText("typed");
    d->bnCancel->click();
  });
  // Cancel is reported through a marker string in place of a return value, so a caller has to
  // compare against it.
  N_EditHistStringDlg("Caption", "Label", "HistSect", result);
  EXPECT_EQ(result, "!NotAString!");
  p3::TStringList kept;
  N_MemIniToStrings("HistSect", kept);
  EXPECT_EQ(kept.Count(), 0);  // nothing written on Cancel

  WhenShown([](TN_EditParamsForm* d) {
    auto* cb = static_cast<QComboBox*>(d->TN_EPControls[0].EPControl);
    cb->setEditText("first");
    QTest::keyClick(cb->lineEdit(), Qt::Key_Return);  // flags 3: Enter confirms
  });
  N_EditHistStringDlg("Caption", "Label", "HistSect", result);
  EXPECT_EQ(result, "first");
  WhenShown([](TN_EditParamsForm* d) {
    auto* cb = static_cast<QComboBox*>(d->TN_EPControls[0].EPControl);
    // Proves that the previous call saved its string and that this one offers it again.
    EXPECT_EQ(cb->currentText(), "first");  // item 0 of the kept history
    cb->setEditText("second");
    d->bnOk->click();
  });
  N_EditHistStringDlg("Caption", "Label", "HistSect", result);
  EXPECT_EQ(result, "second");
  N_MemIniToStrings("HistSect", kept);
  // Two confirmed strings give two entries; the cancelled "typed" is not among them.
  ASSERT_EQ(kept.Count(), 2);
}

TEST_F(ParamsDialogTest, WordCloseModeDialog) {
  p3::TStringList modes;
  for (const char* m : {" Save all Documents ", " Cancel all Documents ", "Close Word manually", "Abort Using Word"})
    modes.Add(m);
  // OK gives the chosen mode, Cancel -1 whatever was chosen.
  const struct {
    int pick;
    bool ok;
    int32_t want;
  } cases[] = {{2, true, 2}, {0, true, 0}, {3, false, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pick);
    // The handler refers to c, which is valid because the call below doesn't return until the
    // dialog is closed.
    WhenShown([&](TN_EditParamsForm* d) {
      EXPECT_EQ(d->windowTitle().toStdString(), "Closing current copy of Word");
      ASSERT_EQ(d->EPCount, 1);
      auto* cb = qobject_cast<QComboBox*>(d->TN_EPControls[0].EPControl);
      ASSERT_NE(cb, nullptr);
      ASSERT_EQ(cb->count(), 4);
      EXPECT_EQ(cb->currentIndex(), 0);  // the first preselected
      EXPECT_EQ(cb->itemText(2).toStdString(), "Close Word manually");
      const auto labels = d->findChildren<QLabel*>();
      EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "Close Mode:"; }));
      cb->setCurrentIndex(c.pick);
      (c.ok ? d->bnOk : d->bnCancel)->click();
    });
    EXPECT_EQ(N_AskWordCloseMode(modes), c.want);
  }
}
