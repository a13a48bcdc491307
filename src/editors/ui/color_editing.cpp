// The colour frame and form, the colour cell editor and the colour view.
#include "editors/ui/color_editing.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/colors.h"
#include "base/ini_values.h"
#include "base/text_scan.h"
#include "draw/map_editor_state.h"
#include "editors/hooks.h"
#include "forms/ui/file_name_frame.h"
#include "forms/ui/field_editors.h"
#include "forms/ui/window_kit.h"
#include "platform/ui/messages_qt.h"

namespace {

// Colours are packed as 0xBBGGRR, red in the low byte: 0x0080FF gives R 255, G 128, B 0. The masks
// ignore the top byte, so a negative special colour unpacks into ordinary components; -1 gives
// 255, 255, 255.
int32_t R(int32_t c) { return c & 0xFF; }
int32_t G(int32_t c) { return (c >> 8) & 0xFF; }
int32_t B(int32_t c) { return (c >> 16) & 0xFF; }
// Nothing is masked here, so each part must already lie in 0..255; 300 as red would carry a bit
// into green.
int32_t RGB(int32_t r, int32_t g, int32_t b) { return r | (g << 8) | (b << 16); }

// A component from a double: halves to the even neighbour, within 0..255.
int32_t Component(double v) { return int32_t(std::clamp(std::nearbyint(v), 0.0, 255.0)); }

QColor QColorOf(int32_t c) { return QColor(R(c), G(c), B(c)); }

// Changes one role on a copy of the field's own palette, so its other palette colours stay as they
// are.
void SetBackground(QLineEdit* ed, int32_t c) {
  QPalette p = ed->palette();
  p.setColor(QPalette::Base, QColorOf(c));
  ed->setPalette(p);
}

int32_t ScreenPixel(int32_t x, int32_t y) {
  QScreen* s = QGuiApplication::screenAt(QPoint(x, y));
  // A position that lies on no screen is read through the primary one.
  if (!s) s = QGuiApplication::primaryScreen();
  if (!s) return -1;
  const QPoint o = s->geometry().topLeft();
  // The grab takes coordinates relative to its screen: on a screen whose left edge is at 1920,
  // global x 2000 becomes 80.
  const QImage img = s->grabWindow(0, x - o.x(), y - o.y(), 1, 1).toImage();
  // -1 cannot be confused with a real pixel, since packed colours run from 0 to 0xFFFFFF.
  if (img.isNull() || img.width() < 1) return -1;
  const QColor q = img.pixelColor(0, 0);
  return RGB(q.red(), q.green(), q.blue());
}

void MakeScroll(QScrollBar*& sb, const char* name) {
  sb = new QScrollBar(Qt::Horizontal);
  sb->setObjectName(name);
  // The range matches one colour byte, so a slider position can go straight into a component.
  sb->setRange(0, 255);
  sb->setPageStep(16);
  sb->setMinimumWidth(160);
}

}  // namespace

int32_t N_GetScreenPixel(int32_t X, int32_t Y) {
  const auto& screenPixel = N_ScreenPixelHooks().ScreenPixel;
  return screenPixel ? screenPixel(X, Y) : ScreenPixel(X, Y);
}

// ---------------------------------------------------------------- the frame

TN_Color1Frame::TN_Color1Frame(QWidget* AParent) : QWidget(AParent) {
  setObjectName("Color1Frame");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(2, 2, 2, 2);
  // Both builders fill the widget pointers that the connect calls below dereference, so they have
  // to run first.
  BuildToolsRow(v);
  BuildSliders(v);
  edBackColor = new QLineEdit;
  edBackColor->setObjectName("edBackColor");
  edBackColor->setReadOnly(true);
  edBackColor->setMinimumHeight(32);
  // Events of this field can reach eventFilter before mbTextColor exists. The branch for
  // edBackColor there returns on every event type, so the null combo pointer is not read.
  edBackColor->installEventFilter(this);
  v->addWidget(edBackColor);
  // The box must be editable, because lineEdit() is null for a plain combo box and is used on the
  // next line.
  mbTextColor = p3::NewComboBox(nullptr, "mbTextColor", true);
  mbTextColor->lineEdit()->installEventFilter(this);
  v->addWidget(mbTextColor);
  v->addLayout(N_ButtonRow({{&bnUndo, "Undo"}, {&bnApply, "Apply"}, {&bnCancel, "Cancel"}, {&bnOK, "OK"}}));

  // The first argument is the byte number in the packed colour, 0 for red to 2 for blue.
  // valueChanged also fires when code moves a slider, which is why SetColor blocks it.
  connect(sbRed, &QScrollBar::valueChanged, this, [this](int p) { sbRGBScroll(0, p); });
  connect(sbGreen, &QScrollBar::valueChanged, this, [this](int p) { sbRGBScroll(1, p); });
  connect(sbBlue, &QScrollBar::valueChanged, this, [this](int p) { sbRGBScroll(2, p); });
  connect(sbY, &QScrollBar::valueChanged, this, [this](int p) { sbYScroll(p); });
  connect(sbS, &QScrollBar::valueChanged, this, [this](int p) { sbSScroll(p); });
  // activated comes from a user's choice only, so the text that SetColor writes into the box does
  // not lead back here.
  connect(mbTextColor, qOverload<int>(&QComboBox::activated), this,
          [this](int) { K_RunGuarded([this] { mbTextColorCloseUp(); }); });
  connect(miHighColorMode, &QAction::triggered, this, [this] { miHighColorModeClick(); });
  connect(bnSetEmptyColor, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { bnSetEmptyColorClick(); }); });
  connect(bnSetCurrentColor, &QPushButton::clicked, this,
          [this] { K_RunGuarded([this] { bnSetCurrentColorClick(); }); });
  connect(bnApply, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { bnApplyClick(); }); });
  connect(bnUndo, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { bnUndoClick(); }); });
  connect(bnOK, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { bnOKClick(); }); });
  connect(bnCancel, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { bnCancelClick(); }); });
}

// The top row: the options menu and the transparent and current colour buttons.
void TN_Color1Frame::BuildToolsRow(QVBoxLayout* v) {
  auto* tools = new QHBoxLayout;
  bnOptions = new QToolButton;
  bnOptions->setText("Options");
  bnOptions->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(bnOptions);
  // No handler is needed for this mode: SetColor reads the check mark on each call.
  miAutoApplyMode = menu->addAction("Auto Apply Mode");
  miAutoApplyMode->setCheckable(true);
  miHighColorMode = menu->addAction("High Color Mode");
  miHighColorMode->setCheckable(true);
  bnOptions->setMenu(menu);
  bnSetEmptyColor = new QPushButton("Transparent Color");
  bnSetCurrentColor = new QPushButton("Current Color");
  tools->addWidget(bnOptions);
  tools->addWidget(bnSetEmptyColor);
  tools->addWidget(bnSetCurrentColor);
  tools->addStretch(1);
  v->addLayout(tools);
}

// The R, G, B, Y and S scroll bars with their labels.
void TN_Color1Frame::BuildSliders(QVBoxLayout* v) {
  auto* grid = new QGridLayout;
  MakeScroll(sbRed, "sbRed");
  MakeScroll(sbGreen, "sbGreen");
  MakeScroll(sbBlue, "sbBlue");
  MakeScroll(sbY, "sbY");
  MakeScroll(sbS, "sbS");
  // The table copies the pointers, so the scroll bars must have been made before it.
  const struct {
    const char* text;
    QScrollBar* sb;
    const char* colour;
  } rows[] = {{"R :  ", sbRed, "red"}, {"G :  ", sbGreen, "lime"}, {"B :  ", sbBlue, "#87CEEB"},
              {"Y :", sbY, nullptr},   {"S :", sbS, nullptr}};
  int row = 0;
  for (const auto& r : rows) {
    auto* l = new QLabel(r.text);
    if (r.colour) l->setStyleSheet(QString("color: %1").arg(r.colour));
    grid->addWidget(l, row, 0);
    grid->addWidget(r.sb, row, 1);
    ++row;
  }
  v->addLayout(grid);
}

// The common path of every edit: sliders, text, dialog, picked pixel and undo all end here.
// CurColor is what gets written; ShownColor is what the swatch and sliders display and what slider
// moves start from.
void TN_Color1Frame::SetColor(int32_t Col) {
  // Negative values are special colours and must keep their exact value, so they are not rounded.
  if (miHighColorMode->isChecked() && Col >= 0) Col = N_RoundColorTo16Bit(Col);
  CurColor = Col;
  // N_CurColor has no components to show. CurColor takes it, while ShownColor, the swatch, the
  // text and the sliders keep the last real colour.
  if (Col != N_CurColor) {
    ShownColor = Col;
    SetBackground(edBackColor, Col);
    mbTextColor->setEditText(p3::ToQString(N_ColorToHTMLStr(Col)));
    const int32_t r = R(Col), g = G(Col), b = B(Col);
    // Without the blockers each setValue would re-enter SetColor through the scroll handlers,
    // applying again under auto apply and masking a negative colour down to 24 bits.
    const QSignalBlocker b1(sbRed), b2(sbGreen), b3(sbBlue), b4(sbY), b5(sbS);
    sbRed->setValue(r);
    sbGreen->setValue(g);
    sbBlue->setValue(b);
    // Y is the largest component and S the smallest: for 200, 100, 50 the sliders go to 200 and
    // 50.
    sbY->setValue(std::max({r, g, b}));
    sbS->setValue(std::min({r, g, b}));
    // A colour from any other source ends a brightness drag, so the next Y move takes a new base.
    // sbYScroll sets the flag again after its own call.
    YDragging = false;
  }
  if (miAutoApplyMode->isChecked()) DoApply();
  // The visibility test matters twice: N_PrepColorEditForm sets the colour before the form is
  // shown, and DoApply may just have closed the host.
  if (Col != N_CurColor && HostForm && HostForm->isVisible()) bnOK->setFocus();
}

// Copies four bytes to the target, then notifies with mode 3. The address is asked for on each
// write, because a grid cell can disappear while the form is open.
void TN_Color1Frame::WriteColor(int32_t Col) {
  if (void* p = EditedColor.Address()) {
    std::memcpy(p, &Col, 4);
  } else if (EditedColor.IsCell()) {
    CloseHost();  // the cell is gone
    return;
  }
  if (OnApply) OnApply(this, 3);
}

// Replaces one byte of the shown colour. With 0x3264C8 shown, Component 1 and Pos 128 give a shift
// of 8 and the colour 0x3280C8.
void TN_Color1Frame::sbRGBScroll(int32_t Component, int32_t Pos) {
  int32_t c = ShownColor & 0xFFFFFF;
  const int32_t shift = 8 * Component;
  c = (c & ~(0xFF << shift)) | ((Pos & 0xFF) << shift);
  SetColor(c);
}

void TN_Color1Frame::sbYScroll(int32_t Pos) {
  // The base is taken on the first step of a drag only; later steps scale the same base, so
  // rounding does not add up.
  if (!YDragging) YBase = {double(R(ShownColor)), double(G(ShownColor)), double(B(ShownColor))};
  // The largest and leading components come from the base, so that a drag
  // through small values (or 0) scales the colour it started from.
  const double m = std::max({YBase[0], YBase[1], YBase[2]});
  int32_t c = 0;
  // A black base has no proportions to scale, so the colour stays 0 at any position.
  if (m > 0) {
    const size_t lead = YBase[0] == m ? 0 : YBase[1] == m ? 1 : 2;
    // The divisor equals m and is above zero here. From 200, 100, 50 a position of 100 gives k 0.5
    // and 100, 50, 25.
    const double k = Pos / YBase[lead];
    int32_t comp[3];
    // The leading component takes the position itself, so a rounding error in the product cannot
    // move it away from the slider.
    for (size_t i = 0; i < 3; ++i) comp[i] = i == lead ? std::clamp(Pos, 0, 255) : Component(YBase[i] * k);
    c = RGB(comp[0], comp[1], comp[2]);
  }
  SetColor(c);
  // Must follow SetColor, which clears the flag while updating the sliders.
  YDragging = true;
}

// Adds the same amount to all three components: 200, 100, 50 with S moved to 80 becomes 230, 130,
// 80. No lower limit is needed, because no component is below the minimum and so none ends below
// Pos. Each step starts from ShownColor, not from a kept base.
void TN_Color1Frame::sbSScroll(int32_t Pos) {
  const int32_t r = R(ShownColor), g = G(ShownColor), b = B(ShownColor);
  const int32_t d = Pos - std::min({r, g, b});
  SetColor(RGB(std::min(255, r + d), std::min(255, g + d), std::min(255, b + d)));
}

void TN_Color1Frame::edBackColorClick() {
  int32_t c = CurColor;
  if (K_ExecuteColorDialog(c)) SetColor(c);
}

// An unreadable pixel leaves the colour alone; passing -1 on would set it as a colour.
void TN_Color1Frame::PickAt(int32_t X, int32_t Y) {
  const int32_t c = N_GetScreenPixel(X, Y);
  if (c >= 0) SetColor(c);
}

// On the swatch, a press starts picking, moves pick the pixel under the pointer, and a release
// ends it. On the combo box's line edit only Enter is taken.
bool TN_Color1Frame::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == edBackColor) {
    switch (Event->type()) {
      case QEvent::MouseButtonPress:
        PickingColor = true;
        PickedWhileDown = false;
        edBackColor->setCursor(Qt::PointingHandCursor);
        return true;
      case QEvent::MouseMove:
        if (PickingColor) {
          // Global coordinates are needed because Qt keeps sending moves to the pressed widget
          // after the pointer has left it.
          const QPoint g = static_cast<QMouseEvent*>(Event)->globalPosition().toPoint();
          PickedWhileDown = true;
          K_RunGuarded([&] { PickAt(g.x(), g.y()); });
        }
        return true;
      case QEvent::MouseButtonRelease: {
        // Worked out before PickingColor is cleared, since it depends on the state the press left.
        const bool click = PickingColor && !PickedWhileDown;
        PickingColor = false;
        edBackColor->unsetCursor();
        // A press and release without a move is a click: the colour dialog.
        if (click) K_RunGuarded([this] { edBackColorClick(); });
        return true;
      }
      default:
        return false;
    }
  }
  if (Watched == mbTextColor->lineEdit() && Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    TN_QComboBoxIntf intf(mbTextColor);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      // The colour is set first, so for a real colour the history handler finds the text already
      // rewritten by SetColor in its standard form.
      K_RunGuarded([this] { mbTextColorEnter(); });
      N_HistComboBoxKeyDown(&intf, 13, 0, 0);
      // Swallowing the key keeps the line edit and the combo box from running their own Enter
      // handling as well.
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TN_Color1Frame::mbTextColorCloseUp() {
  // An index of -1 means no item is selected.
  if (mbTextColor->currentIndex() < 0) return;
  SetColor(N_StrToColor(p3::FromQString(mbTextColor->itemText(mbTextColor->currentIndex()))));
}

void TN_Color1Frame::mbTextColorEnter() { SetColor(N_StrToColor(p3::FromQString(mbTextColor->currentText()))); }

// Sets, applies and closes in one click, by way of the OK handler.
void TN_Color1Frame::bnSetEmptyColorClick() {
  SetColor(N_NoColor);
  bnOKClick();
}

void TN_Color1Frame::bnSetCurrentColorClick() {
  SetColor(N_CurColor);
  bnOKClick();
}

void TN_Color1Frame::miHighColorModeClick() {
  // Only switching the mode on acts at once: setting the shown colour again sends it through the
  // rounding in SetColor.
  if (miHighColorMode->isChecked()) SetColor(ShownColor);
}

void TN_Color1Frame::DoApply() {
  // Tested before writing, so a lost cell closes the form without the mode 0 notification below.
  if (EditedColor.IsCell() && !EditedColor.Address()) {
    CloseHost();  // the cell is gone
    return;
  }
  // A successful apply reports twice: mode 3 from WriteColor, then mode 0, both after the new
  // value is stored.
  WriteColor(CurColor);
  if (OnApply) OnApply(this, 0);
}

void TN_Color1Frame::bnApplyClick() {
  DoApply();
  // A plain Apply leaves the undo stack alone; Shift is what records the colour.
  if (N_ShiftHeld()) UndoStack.Push(CurColor);
}

void TN_Color1Frame::bnUndoClick() {
  // The restored colour passes through SetColor, so under auto apply an undo is written to the
  // target too.
  UndoStack.Undo(N_ShiftHeld(), N_CtrlHeld(), [this](const int32_t& c) { SetColor(c); });
}

void TN_Color1Frame::CloseHost() {
  // The frame can also live without a host, and then there is nothing to close.
  if (HostForm) HostForm->close();
}

// Shift and the callback are taken before the close, so the last notification does not depend on
// what closing does to them. With Shift held the modes arrive as 3, 0, 2.
void TN_Color1Frame::bnOKClick() {
  const bool shift = N_ShiftHeld();
  bnApplyClick();
  auto apply = OnApply;
  CloseHost();
  if (shift && apply) apply(this, 2);
}

// Writes nothing back, so a colour already stored by Apply or auto apply stays. With Shift held
// the callback gets mode 1 after the close.
void TN_Color1Frame::bnCancelClick() {
  const bool shift = N_ShiftHeld();
  auto apply = OnApply;
  CloseHost();
  if (shift && apply) apply(this, 1);
}

// ---------------------------------------------------------------- the form

TN_Color1Form::TN_Color1Form(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("N_Color1Form");
  setWindowTitle("Raster Colors Changing");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  Color1Frame = new TN_Color1Frame(this);
  v->addWidget(Color1Frame);
}

void TN_Color1Form::showEvent(QShowEvent* Event) {
  TN_BaseForm::showEvent(Event);
  // Focus is set at show time because SetColor skips it while the form is hidden.
  Color1Frame->bnOK->setFocus();
}

TN_Color1Form* N_CreateColor1Form(TN_BaseForm* Owner) {
  auto* f = new TN_Color1Form;
  TN_BaseForm::BaseFormInit(f, Owner);
  return f;
}

TN_Color1Form* N_PrepColorEditForm(const TN_EditTarget& Target, TN_BaseForm* Owner,
                                   std::function<void(TN_Color1Frame*, int32_t)> OnApply) {
  TN_Color1Form* f = N_CreateColor1Form(Owner);
  TN_Color1Frame* fr = f->Color1Frame;
  fr->HostForm = f;
  fr->EditedColor = Target;
  // Read before the move below, after which the parameter's content is unspecified.
  const bool notify = bool(OnApply);
  fr->OnApply = std::move(OnApply);
  // A target without an address starts the form at 0, black.
  int32_t c = 0;
  if (const void* p = Target.Address()) std::memcpy(&c, p, 4);
  fr->UndoStack.Reset(c);
  // Auto apply is off while the starting colour is loaded, so opening the form neither writes to
  // the target nor notifies.
  fr->miAutoApplyMode->setChecked(false);
  fr->SetColor(c);
  fr->miAutoApplyMode->setChecked(notify);
  return f;
}

int32_t N_EditColorDlg(int32_t Color, const std::string& Caption) {
  int32_t copy = Color;
  // The form writes into this local variable, which is sound because ShowModal returns only after
  // the form is closed. With no callback, auto apply starts off.
  TN_Color1Form* f = N_PrepColorEditForm(TN_EditTarget(&copy), nullptr, {});
  if (!Caption.empty()) f->SetCaption(Caption);
  f->ShowModal();
  return copy;
}

bool TN_RAFColorVEditor::Edit(void*) {
  TK_FrameRAEdit* frame = N_EditorGridFrame(this);
  if (!frame || !frame->CellPtr(frame->CurDataCol, frame->CurDataRow)) return false;
  // The form is not modal and the grid frame may be destroyed before it; the guarded pointer then
  // turns null and notifications are dropped.
  QPointer<TK_FrameRAEdit> fp(frame);
  TN_Color1Form* f = N_PrepColorEditForm(TN_EditTarget::CurrentCell(frame), N_FrameOwnerBaseForm(frame),
                                         [fp](TN_Color1Frame* sender, int32_t mode) {
                                           if (fp) fp->EditorNotify(sender, uint8_t(mode));
                                         });
  f->show();
  return false;
}

// ---------------------------------------------------------------- the colour view

TN_ColorViewFrame::TN_ColorViewFrame(QWidget* AParent) : QWidget(AParent) {
  setObjectName("ColorViewFrame");
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  lbColor = new QLabel("Color :");
  // The starting texts agree with the default value of Color, so no SetColor call is needed here.
  edHexColor = new QLineEdit(" $FFFFFF");
  edHexColor->setObjectName("edHexColor");
  edHexColor->setToolTip("Hex Color ($BBGGRR)");
  edDecColor = new QLineEdit(" 255  255  255");
  edDecColor->setObjectName("edDecColor");
  edDecColor->setToolTip("Decimal 0-255 Color (Blue, Green Red)");
  edBackColor = new QLineEdit;
  edBackColor->setObjectName("edBackColor");
  edBackColor->setReadOnly(true);
  for (QWidget* w : {static_cast<QWidget*>(lbColor), static_cast<QWidget*>(edHexColor),
                     static_cast<QWidget*>(edDecColor), static_cast<QWidget*>(edBackColor)})
    h->addWidget(w);
  for (QLineEdit* e : {edHexColor, edDecColor, edBackColor}) e->installEventFilter(this);
}

void TN_ColorViewFrame::SetColor(int32_t Col) {
  // The value is kept as given, even when it is displayed as empty.
  Color = Col;
  if (Col == N_CurColor) {
    SetBackground(edBackColor, 0xFFFFFF);
    edBackColor->setText(" Current");
    edHexColor->setText(" -2");
    edDecColor->clear();
  } else if (Col == N_NoColor || (uint32_t(Col) >> 24) != 0) {
    SetBackground(edBackColor, 0xFFFFFF);
    edBackColor->setText(" Empty");
    edHexColor->setText(" -1");
    edDecColor->clear();
  } else {
    SetBackground(edBackColor, Col);
    edBackColor->clear();
    edHexColor->setText(p3::ToQString(" " + N_ColorToHTMLStr(Col)));
    edDecColor->setText(p3::ToQString(" " + N_ColorToRGBStr(Col)));
  }
}

// The typed text goes through SetColor, which rewrites both text fields, so the hex and decimal
// forms stay in step.
void TN_ColorViewFrame::edHexColorEnter() { SetColor(N_StrToColor(p3::FromQString(edHexColor->text()))); }

void TN_ColorViewFrame::edDecColorEnter() { SetColor(N_StrToColor(p3::FromQString(edDecColor->text()))); }

void TN_ColorViewFrame::edHexColorDblClick() {
  if (N_MEGlobObj) SetColor(N_MEGlobObj->PickedColor);
}

// A cancelled dialog returns the colour it was given, unless Apply was used, so SetColor then only
// repeats the display.
void TN_ColorViewFrame::edBackColorDblClick() { SetColor(N_EditColorDlg(Color, "")); }

// Enter acts in the two text fields, a double click in the hex field and the swatch. Returning
// false leaves the event to the widget, so a double click in the decimal field still selects text.
bool TN_ColorViewFrame::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (Watched == edHexColor) K_RunGuarded([this] { edHexColorEnter(); });
      else if (Watched == edDecColor) K_RunGuarded([this] { edDecColorEnter(); });
      else return false;
      return true;
    }
  } else if (Event->type() == QEvent::MouseButtonDblClick) {
    if (Watched == edHexColor) K_RunGuarded([this] { edHexColorDblClick(); });
    else if (Watched == edBackColor) K_RunGuarded([this] { edBackColorDblClick(); });
    else return false;
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}
