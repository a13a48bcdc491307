// Colour editing: brightness and lightness scrolling, high colour mode,
// transparent and current colours, undo and redo, the cell editor on a
// grid, picking from the screen, the modal dialog and the colour view.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "base/colors.h"
#include "base/text_scan.h"
#include "editor_forms_fixture.h"
#include "editors/hooks.h"
#include "editors/ui/color_editing.h"
#include "forms/hooks.h"
#include "forms/ui/field_editors.h"
#include "hooks_scope.h"

using namespace edtest;

namespace {

// Red sits in the low byte, so RGB(200, 100, 50) is 0x3264C8 and the literal 0x0000FF used below
// is pure red. Nothing is masked: a component above 255 would spill into the next one.
int32_t RGB(int32_t r, int32_t g, int32_t b) { return r | (g << 8) | (b << 16); }

struct ColorEditingTest : EditorFormsTest {
  // The edit target points at this member, so a write by the form shows up here. It has to outlive
  // every form opened on it.
  int32_t color = 0;
  TN_Color1Form* form = nullptr;
  // Each call overwrites both color and form. Close the previous form first, because its pointer
  // is lost here, and a form still open would go on writing to the same color.
  TN_Color1Frame* Open(int32_t c, std::function<void(TN_Color1Frame*, int32_t)> apply = {}) {
    color = c;
    form = N_PrepColorEditForm(TN_EditTarget(&color), nullptr, std::move(apply));
    return form->Color1Frame;
  }
};

}  // namespace

TEST_F(ColorEditingTest, BrightnessAndLightness) {
  // Each row: start colour, then Y (or S with a negative sign) positions,
  // and the colour after the last one.
  const struct {
    // The positions are fed in order to one open frame. From (200, 100, 50), position 100 scales
    // by 100/200 to (100, 50, 25). In the third row 199 * 255 / 200 rounds to 254; had the scaling
    // started from the colour left by position 1, the small differences between components would
    // have been lost.
    int32_t start;
    std::vector<int32_t> ys;
    int32_t want;
  } rows[] = {
      {RGB(200, 100, 50), {100}, RGB(100, 50, 25)},
      {RGB(200, 100, 50), {100, 200}, RGB(200, 100, 50)},  // the base is kept while Y moves
      {RGB(199, 200, 0), {1, 255}, RGB(254, 255, 0)},      // never beyond 255, no spill into blue
      {RGB(200, 100, 50), {0}, 0},
      {RGB(200, 100, 50), {0, 100}, RGB(100, 50, 25)},  // back from black
      {0, {100}, 0},                                     // black has no leading component
  };
  for (const auto& r : rows) {
    TN_Color1Frame* f = Open(r.start);
    for (int32_t y : r.ys) f->sbYScroll(y);
    EXPECT_EQ(f->CurColor, r.want) << std::hex << r.start;
    form->close();
  }
  // The scroll bars' own moves run the same handlers.
  TN_Color1Frame* f = Open(RGB(200, 100, 50));
  f->sbY->setValue(100);
  EXPECT_EQ(f->CurColor, RGB(100, 50, 25));
  form->close();
  f = Open(RGB(10, 250, 30));
  // Lightness shifts all the components together: the smallest goes from 10 to 20, so 30 becomes
  // 40 and 250 would become 260 but stops at 255. The brightness bar follows the new largest
  // component.
  f->sbS->setValue(20);
  EXPECT_EQ(f->CurColor, RGB(20, 255, 40));
  EXPECT_EQ(f->sbS->value(), 20);
  EXPECT_EQ(f->sbY->value(), 255);
  // A single component's bar replaces just that component; green and blue keep what the lightness
  // move left.
  f->sbRed->setValue(7);
  EXPECT_EQ(f->CurColor, RGB(7, 255, 40));
  form->close();
}

TEST_F(ColorEditingTest, TransparentCurrentAndHighColour) {
  TN_Color1Frame* f = Open(RGB(1, 2, 3));
  // The raw form pointer dangles once the deferred delete has run, so a QPointer, which turns null
  // on destruction, watches the form instead.
  QPointer<TN_Color1Form> host(form);
  f->bnSetEmptyColor->click();
  EXPECT_EQ(color, -1);
  ProcessDeferredDeletes();
  EXPECT_TRUE(host.isNull());

  f = Open(RGB(1, 2, 3));
  f->bnSetCurrentColorClick();
  EXPECT_EQ(color, -2);
  ProcessDeferredDeletes();

  f = Open(0xFFFFFB);
  f->miHighColorMode->setChecked(true);
  f->miHighColorModeClick();
  // The expected value comes from the same rounding function, so this checks that the frame, its
  // text and the applied variable agree, not the rounding itself.
  const int32_t rounded = N_RoundColorTo16Bit(0xFFFFFB);
  EXPECT_EQ(f->CurColor, rounded);
  EXPECT_EQ(f->mbTextColor->currentText().toStdString(), N_ColorToHTMLStr(rounded));
  f->bnApplyClick();
  EXPECT_EQ(color, rounded);
  form->close();
}

TEST_F(ColorEditingTest, UndoRedoAndCtrlUndo) {
  TN_Color1Frame* f = Open(RGB(1, 1, 1));
  // Applying with Shift held records each colour as an undo step, giving the list 1, 2, 3. The key
  // is released at the end of each pass.
  for (int32_t c : {RGB(2, 2, 2), RGB(3, 3, 3)}) {
    f->SetColor(c);
    HeldKey shift(p3::VK_SHIFT);
    f->bnApplyClick();
  }
  // This colour is never applied, so it gets no step of its own: the first undo returns to 3, and
  // the redo further down ends at 3 as well.
  f->SetColor(RGB(4, 4, 4));
  f->bnUndoClick();
  EXPECT_EQ(f->CurColor, RGB(3, 3, 3));
  f->bnUndoClick();
  EXPECT_EQ(f->CurColor, RGB(2, 2, 2));
  {
    // The inner block releases Ctrl before Shift is pressed below, so the two modifiers never
    // overlap.
    HeldKey ctrl(p3::VK_CONTROL);
    f->bnUndoClick();
  }
  EXPECT_EQ(f->CurColor, RGB(1, 1, 1));
  // With Shift held the undo button redoes: 1 goes to 2, then to 3, and one more click at the end
  // of the list changes nothing.
  HeldKey shift(p3::VK_SHIFT);
  f->bnUndoClick();
  EXPECT_EQ(f->CurColor, RGB(2, 2, 2));
  f->bnUndoClick();
  f->bnUndoClick();
  EXPECT_EQ(f->CurColor, RGB(3, 3, 3));
  form->close();
}

TEST_F(ColorEditingTest, CellEditorWritesTheCellAndTellsTheGrid) {
  NewVals(2);
  TN_RAEditForm* ed = OpenValsEditor();
  ASSERT_TRUE(SetCell(ed->RAEditFrame, "Col", 1));
  int32_t changes = 0;
  std::vector<int32_t> applies;
  ed->FRAData->SetOnDataChange([&] { ++changes; });
  ed->OnApply = [&](TN_RAEditForm*, int32_t mode) { applies.push_back(mode); };
  TK_RAFEditor* e = K_CreateRAFEditor("NRAFColorVEditor");
  ASSERT_NE(e, nullptr);
  e->Frame = ed->RAEditFrame;
  // Edit returns false although it has opened a colour form. That form lives on without the editor
  // object, which is deleted right after.
  EXPECT_FALSE(e->Edit(ed->RAEditFrame->CellPtr(ed->RAEditFrame->CurDataCol, 1)));
  delete e;
  TN_Color1Form* cf = nullptr;
  // Edit hands back no pointer to the form, so it is looked up among the top-level widgets.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* c = qobject_cast<TN_Color1Form*>(w)) cf = c;
  ASSERT_NE(cf, nullptr);
  EXPECT_TRUE(cf->Color1Frame->miAutoApplyMode->isChecked());
  cf->Color1Frame->mbTextColor->setEditText("$123456");
  cf->Color1Frame->mbTextColorEnter();
  EXPECT_EQ(Get<int32_t>(Field(1, "Col")), 0x123456);
  EXPECT_EQ(Get<int32_t>(Field(0, "Col")), 0);
  EXPECT_GE(changes, 1);  // the value-written notice: the grid shows it again
  ASSERT_FALSE(applies.empty());
  EXPECT_EQ(applies.back(), 0);
  // The record goes away under the open editor: the next write closes it.
  QPointer<TN_Color1Form> guard(cf);
  // Moving the current row and dropping the cell pointers leaves the form's target unresolvable.
  // Auto-apply is still on, so SetColor alone triggers the write that finds this out.
  ed->RAEditFrame->CurDataRow = 0;
  ed->RAEditFrame->CellPtrs.clear();
  cf->Color1Frame->SetColor(0x10);
  ProcessDeferredDeletes();
  EXPECT_TRUE(guard.isNull());
}

TEST_F(ColorEditingTest, PickingAndTheColourDialog) {
  // The fake screen encodes the coordinates in the colour, so CurColor reveals which pixel was
  // read. Blue is fixed at 9.
  p3test::HooksScope pixels(N_SetScreenPixelHooks, {[](int32_t x, int32_t y) { return RGB(x & 0xFF, y & 0xFF, 9); }});
  TK_ScriptedColorDialog dlg;
  p3test::HooksScope colorScope(K_SetColorDialogHooks,
                                TK_ColorDialogHooks{[&dlg](int32_t& color) { return dlg.Execute(color); }});
  TN_Color1Frame* f = Open(RGB(1, 2, 3));
  form->show();
  QWidget* sw = f->edBackColor;
  QTest::mousePress(sw, Qt::LeftButton, {}, QPoint(2, 2));
  // The move is built by hand so that it carries the left button as held down; the button that
  // caused the event is NoButton, as Qt expects for moves.
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), sw->mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(sw, &move);
  const QPoint g = sw->mapToGlobal(QPoint(3, 3));
  EXPECT_EQ(f->CurColor, RGB(g.x() & 0xFF, g.y() & 0xFF, 9));
  QTest::mouseRelease(sw, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_TRUE(dlg.Calls.empty());  // a drag is no click
  // A click opens the colour dialog on the current colour.
  dlg.Push(RGB(50, 60, 70));
  const int32_t before = f->CurColor;
  QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(2, 2));
  ASSERT_EQ(dlg.Calls.size(), 1u);
  EXPECT_EQ(dlg.Calls[0], before);
  EXPECT_EQ(f->CurColor, RGB(50, 60, 70));
  form->close();
}

TEST_F(ColorEditingTest, ModalDialogReturnsTheAppliedCopy) {
  // N_EditColorDlg blocks until its dialog closes, so the steps to run inside it must be arranged
  // before the call.
  WhenModal([] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<TN_Color1Form*>(w); c && c->isVisible()) {
        EXPECT_EQ(c->Caption(), "Pick");
        c->Color1Frame->SetColor(0x00AA00);
        c->Color1Frame->bnOK->click();
      }
  });
  EXPECT_EQ(N_EditColorDlg(0x0000FF, "Pick"), 0x00AA00);
  WhenModal([] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<TN_Color1Form*>(w); c && c->isVisible()) {
        c->Color1Frame->SetColor(0x00AA00);
        c->Color1Frame->bnCancel->click();
      }
  });
  // The colour was changed in the frame before Cancel, yet the caller gets its own input back.
  EXPECT_EQ(N_EditColorDlg(0x0000FF, ""), 0x0000FF);
}

TEST_F(ColorEditingTest, ColourViewTexts) {
  TN_ColorViewFrame v;
  EXPECT_EQ(v.edHexColor->text(), " $FFFFFF");
  EXPECT_EQ(v.edDecColor->text(), " 255  255  255");
  // A null hex or dec means the text is computed with the shared formatters. 0x01000000 does not
  // fit in 24 bits and is shown like -1, as empty.
  const struct {
    int32_t color;
    const char* hex;
    const char* dec;
    const char* swatch;
  } rows[] = {{-2, " -2", "", " Current"},
              {-1, " -1", "", " Empty"},
              {0x01000000, " -1", "", " Empty"},
              {0x0000FF, nullptr, nullptr, ""}};
  for (const auto& r : rows) {
    v.SetColor(r.color);
    const std::string hex = r.hex ? r.hex : " " + N_ColorToHTMLStr(r.color);
    const std::string dec = r.dec ? r.dec : " " + N_ColorToRGBStr(r.color);
    EXPECT_EQ(v.edHexColor->text().toStdString(), hex) << r.color;
    EXPECT_EQ(v.edDecColor->text().toStdString(), dec) << r.color;
    EXPECT_EQ(v.edBackColor->text().toStdString(), r.swatch) << r.color;
  }
  v.edHexColor->setText("$00FF00");
  QTest::keyClick(v.edHexColor, Qt::Key_Return);
  EXPECT_EQ(v.Color, N_StrToColor("$00FF00"));
  // A double click in the hex field takes the globally picked colour, replacing the one just
  // typed.
  N_MEGlobObj->PickedColor = 0x445566;
  QTest::mouseDClick(v.edHexColor, Qt::LeftButton);
  EXPECT_EQ(v.Color, 0x445566);
}
