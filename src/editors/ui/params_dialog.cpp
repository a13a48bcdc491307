// The parameter dialog built on the fly and the history string dialog.
#include "editors/ui/params_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/ini_values.h"
#include "base/ui/window_helpers.h"
#include "draw/ui/form_placement.h"
#include "forms/ui/file_name_frame.h"
#include "forms/ui/window_kit.h"
#include "platform/ui/messages_qt.h"

namespace {

// Returns the position of the checked button in the order AddRadioGroup created them, or -1 when
// none is checked, as happens when the start index given there lies outside the item list.
int32_t CheckedIndex(QGroupBox* g) {
  const auto buttons = g->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
  for (int i = 0; i < buttons.size(); ++i)
    if (buttons[i]->isChecked()) return i;
  return -1;
}

}  // namespace

TN_EditParamsForm::TN_EditParamsForm(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("N_EditParamsForm");
  setWindowTitle("N_EditParamsForm");
  bnOk = new QPushButton("OK", this);
  bnCancel = new QPushButton("Cancel", this);
  for (QPushButton* b : {bnOk, bnCancel}) b->setAutoDefault(false);
  connect(bnOk, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { bnOkClick(); }); });
  connect(bnCancel, &QPushButton::clicked, this, [this] { bnCancelClick(); });
}

TN_OneEPControl& TN_EditParamsForm::NewEntry() {
  // Entries are allocated five at a time and only the first EPCount are in use. Growing can move
  // them, so a reference returned earlier must not be kept across another Add call.
  if (EPCount >= int32_t(TN_EPControls.size())) TN_EPControls.resize(TN_EPControls.size() + 5);
  TN_OneEPControl& e = TN_EPControls[size_t(EPCount++)];
  e = TN_OneEPControl{};
  return e;
}

QLabel* TN_EditParamsForm::AddLabel(const std::string& ACaption, int32_t AY) {
  auto* l = new QLabel(p3::ToQString(ACaption), this);
  l->move(EPLeft, AY);
  l->adjustSize();
  return l;
}

// The label sits at EPCurY and the edit one row below it. With EPRowStep 18 and EPCurY 5, the
// label is at 5, the edit at 23 and the next control starts at 47. An AWidth of 0 means EPWidth;
// PlaceSelf sizes the window from EPWidth alone, so a larger AWidth does not widen it.
void TN_EditParamsForm::AddLEdit(const std::string& ACaption, int32_t AWidth, const std::string& AText) {
  TN_OneEPControl& e = NewEntry();
  auto* ed = new QLineEdit(p3::ToQString(AText), this);
  AddLabel(ACaption, EPCurY);
  ed->setGeometry(EPLeft, EPCurY + EPRowStep, AWidth ? AWidth : EPWidth, EditHeight);
  ed->installEventFilter(this);
  EPCurY += 2 * EPRowStep + 6;
  e.EPControl = ed;
  e.EPText = AText;
  e.EPKind = N_epkLEdit;
}

void TN_EditParamsForm::AddComboBox(const std::string& ACaption, const std::vector<std::string>& AItems,
                                    int32_t AItemIndex) {
  TN_OneEPControl& e = NewEntry();
  AddLabel(ACaption, EPCurY);
  EPCurY += EPRowStep - 2;
  auto* cb = new QComboBox(this);
  cb->setGeometry(EPLeft, EPCurY, EPWidth, ComboHeight);
  cb->installEventFilter(this);
  EPCurY += EPRowStep + 6;
  N_SetComboBoxItems(cb, AItems, AItemIndex, EPWidth);
  cb->resize(cb->width(), ComboHeight);
  e.EPControl = cb;
  e.EPItemIndex = AItemIndex;
  e.EPKind = N_epkComboBox;
}

void TN_EditParamsForm::AddHistComboBox(const std::string& ACaption, const std::string& ASection) {
  TN_OneEPControl& e = NewEntry();
  AddLabel(ACaption, EPCurY);
  EPCurY += EPRowStep - 2;
  QComboBox* cb = p3::NewComboBox(this, nullptr, true);
  cb->setGeometry(EPLeft, EPCurY, EPWidth, ComboHeight);
  cb->installEventFilter(this);
  // Keys typed in an editable combo go to its inner line edit, so that needs the filter too;
  // eventFilter maps it back to the combo.
  cb->lineEdit()->installEventFilter(this);
  EPCurY += EPRowStep + 6;
  TN_QComboBoxIntf intf(cb);
  N_MemIniToComboBoxItems(ASection, &intf);
  // The newest text is offered first; with an empty history the index stays -1.
  if (cb->count() > 0) cb->setCurrentIndex(0);
  e.EPControl = cb;
  e.EPItemIndex = cb->currentIndex();
  e.EPKind = N_epkHistComboBox;
  e.EPHistSection = ASection;
}

void TN_EditParamsForm::AddRadioGroup(const std::string& ACaption, const std::vector<std::string>& AItems,
                                      int32_t AItemIndex) {
  TN_OneEPControl& e = NewEntry();
  auto* g = new QGroupBox(p3::ToQString(ACaption), this);
  // Twenty pixels per item plus the margins: three items give 68, and the next control starts 72
  // lower.
  const int32_t h = int32_t(AItems.size()) * 20 + 8;
  g->setGeometry(EPLeft, EPCurY, EPWidth, h);
  auto* v = new QVBoxLayout(g);
  v->setContentsMargins(4, 2, 4, 2);
  v->setSpacing(0);
  for (size_t i = 0; i < AItems.size(); ++i) {
    // The buttons must be direct children of the group, because CheckedIndex searches no deeper.
    auto* b = new QRadioButton(p3::ToQString(AItems[i]), g);
    b->setChecked(int32_t(i) == AItemIndex);
    v->addWidget(b);
  }
  EPCurY += h + 4;
  e.EPControl = g;
  e.EPItemIndex = AItemIndex;
  e.EPKind = N_epkRadioGroup;
}

int32_t TN_EditParamsForm::IndexOfControl(const QWidget* AControl) const {
  for (int32_t i = 0; i < EPCount; ++i)
    if (TN_EPControls[size_t(i)].EPControl == AControl) return i;
  return -1;
}

// Sizes the window from EPCurY, so it must run after the last Add call. For EPWidth 400 and one
// history combo, EPCurY is 45: the window is 418 by 112, the buttons are at y 53, Cancel at x 246
// and OK at x 332.
void TN_EditParamsForm::PlaceSelf() {
  const QPoint c = QCursor::pos();
  const int32_t w = 2 * EPLeft + EPWidth + 8, h = EPCurY + 67;
  SetBounds(c.x() - 100, c.y() - 50, w, h);
  N_ChangeFormSize(this, 0, 0);
  const int32_t by = EPCurY + 8;
  bnCancel->setGeometry(w - 2 * 80 - 12, by, 80, 25);
  bnOk->setGeometry(w - 80 - 6, by, 80, 25);
  // If several entries carry N_epfActive, the last one keeps the focus.
  for (int32_t i = 0; i < EPCount; ++i)
    if (TN_EPControls[size_t(i)].EPFlags & N_epfActive) TN_EPControls[size_t(i)].EPControl->setFocus();
}

void TN_EditParamsForm::showEvent(QShowEvent* Event) {
  TN_BaseForm::showEvent(Event);
  PlaceSelf();
}

int32_t TN_EditParamsForm::ShowSelfModal() {
  PlaceSelf();
  return ShowModal();
}

void TN_EditParamsForm::EnterIn(QWidget* AControl) {
  const int32_t i = IndexOfControl(AControl);
  if (i < 0) return;
  TN_OneEPControl& e = TN_EPControls[size_t(i)];
  if (e.EPKind == N_epkHistComboBox) {
    TN_QComboBoxIntf intf(static_cast<QComboBox*>(e.EPControl));
    N_AddComboBoxTextToHistory(&intf, 0);
  }
  if (e.EPFlags & N_epfEnterIsOK) bnOkClick();
}

bool TN_EditParamsForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      QWidget* w = qobject_cast<QWidget*>(Watched);
      // An unknown widget may be the line edit inside a history combo, so its parent is tried; a
      // parent that is no combo gives null and the key goes on to the base form.
      if (w && IndexOfControl(w) < 0) w = qobject_cast<QComboBox*>(w->parentWidget());
      if (w && IndexOfControl(w) >= 0) {
        K_RunGuarded([&] { EnterIn(w); });
        // Enter is consumed for an entry control even without N_epfEnterIsOK, so there it does
        // nothing beyond what EnterIn does.
        return true;
      }
    }
  }
  return TN_BaseForm::eventFilter(Watched, Event);
}

// Copies the widget values into the entries before the result is set, since callers read the
// entries and not the widgets. Cancel skips this, leaving the entries as they were.
void TN_EditParamsForm::bnOkClick() {
  for (int32_t i = 0; i < EPCount; ++i) {
    TN_OneEPControl& e = TN_EPControls[size_t(i)];
    switch (e.EPKind) {
      case N_epkLEdit:
        e.EPText = p3::FromQString(static_cast<QLineEdit*>(e.EPControl)->text());
        break;
      case N_epkRadioGroup:
        e.EPItemIndex = CheckedIndex(static_cast<QGroupBox*>(e.EPControl));
        break;
      case N_epkComboBox:
      case N_epkHistComboBox: {
        auto* cb = static_cast<QComboBox*>(e.EPControl);
        e.EPText = p3::FromQString(cb->currentText());
        // Read before the history update below, which can change the list; EPText is the
        // dependable value for a history combo.
        e.EPItemIndex = cb->currentIndex();
        if (e.EPKind == N_epkHistComboBox) {
          TN_QComboBoxIntf intf(cb);
          // The current text must enter the list before the list is stored, or the section would
          // miss it.
          N_AddComboBoxTextToHistory(&intf, 0);
          N_ComboBoxToMemIni(e.EPHistSection, &intf);
        }
        break;
      }
      default:
        break;
    }
  }
  SetModalResult(1);
  // Outside a modal loop nobody waits for the result, so the form has to close itself.
  if (!IsModalShown()) Close();
}

void TN_EditParamsForm::bnCancelClick() {
  SetModalResult(2);
  if (!IsModalShown()) Close();
}

void TN_EditParamsForm::FormClose(TN_CloseAction& Action) {
  // A modal form is only hidden on closing, because the caller still reads its entries afterwards
  // and then deletes it.
  const bool modal = IsModalShown();
  TN_BaseForm::FormClose(Action);
  if (modal) Action = caHide;
}

// Sets the layout origin and row step that the Add methods depend on, so controls are added only
// to a form made here. Both callers below delete the form themselves.
TN_EditParamsForm* N_CreateEditParamsForm(int32_t AWidth, TN_BaseForm* AOwner) {
  auto* f = new TN_EditParamsForm;
  TN_BaseForm::BaseFormInit(f, AOwner);
  f->SetCaption("Enter Params:");
  f->EPLeft = 5;
  f->EPCurY = 5;
  f->EPRowStep = 18;
  f->EPWidth = AWidth;
  f->move(f->x(), 10);
  QCoreApplication::processEvents();
  return f;
}

void N_EditHistStringDlg(const std::string& ACaption, const std::string& ALabel, const std::string& ASection,
                         std::string& AResult) {
  // This marker stays in AResult when the dialog is cancelled, which lets the caller tell that
  // from an accepted empty text.
  AResult = "!NotAString!";
  TN_EditParamsForm* f = N_CreateEditParamsForm(400, nullptr);
  f->SetCaption(ACaption);
  f->AddHistComboBox(ALabel, ASection);
  f->TN_EPControls[0].EPFlags = N_epfActive | N_epfEnterIsOK;
  if (f->ShowSelfModal() == 1) AResult = f->TN_EPControls[0].EPText;
  delete f;
}

// Returns the zero-based index of the chosen mode, so picking the third gives 2, or -1 when the
// dialog is not accepted.
int32_t N_AskWordCloseMode(const p3::TStringList& AModes) {
  TN_EditParamsForm* f = N_CreateEditParamsForm(300, nullptr);
  f->SetCaption("Closing current copy of Word");
  std::vector<std::string> items;
  for (int32_t i = 0; i < AModes.Count(); ++i) items.push_back(AModes[i]);
  f->AddComboBox("Close Mode:", items, 0);
  const int32_t r = f->ShowSelfModal() == 1 ? f->TN_EPControls[0].EPItemIndex : -1;
  delete f;
  return r;
}
