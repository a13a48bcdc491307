// The value editor forms and their grid cell editors.
#include "editors/ui/value_editors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/ini_values.h"
#include "base/text_scan.h"
#include "editors/ui/record_array_form.h"
#include "forms/dialog_routines.h"
#include "forms/ui/file_name_frame.h"
#include "geom/points.h"
#include "geom/text_forms.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/ui/messages_qt.h"
#include "tree/type_codes.h"

namespace {

// Holding a step button steps at once on the press, again after 250 ms and then with 35 ms between
// steps.
constexpr int32_t kFirstDelay = 250, kRepeatDelay = 35;  // ms

// Tags pack a control's kind and value index as 10 * kind + index, so the handlers get them back
// with tag / 10 and tag % 10. This needs an index below 10; the rows here use 0 to 3.
void SetTag(QObject* o, int32_t tag) { o->setProperty("tag", tag); }

// Enter in a value box or a history box applies its text.
class TN_VEKeyFilter : public QObject {
public:
  // The form is the filter's parent, so Qt deletes each filter together with the form it points
  // to.
  explicit TN_VEKeyFilter(TN_VVEdBaseForm* Form) : QObject(Form), form_(Form) {}
  // Returning true swallows the Enter key, so neither the control nor the dialog reacts to it a
  // second time. Other keys and events pass through untouched.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
    QObject* control = watched;
    std::string text;
    if (auto* le = qobject_cast<QLineEdit*>(watched)) {
      text = p3::FromQString(le->text());
      // The line edit inside an editable combo box carries no tag of its own. The combo box does,
      // so it must be the control handed on.
      if (auto* cb = qobject_cast<QComboBox*>(le->parent())) control = cb;
    } else if (auto* cb = qobject_cast<QComboBox*>(watched)) {
      text = p3::FromQString(cb->currentText());
    } else {
      return false;
    }
    if (auto* cb = qobject_cast<QComboBox*>(control)) {
      TN_QComboBoxIntf intf(cb);
      N_AddComboBoxTextToHistory(&intf, 0);
    }
    K_RunGuarded([&] { form_->ApplyControlText(control, text); });
    return true;
  }

private:
  TN_VVEdBaseForm* form_;
};

// The default history of a box, added when at most one item was kept.
void AddDefaults(QComboBox* cb, std::initializer_list<const char*> items) {
  if (cb->count() > 1) return;
  for (const char* s : items) cb->addItem(QString::fromLatin1(s));
}

}  // namespace

// A null control or one without the property answers 0, which ApplyControlText rejects as a bad
// tag.
int32_t N_ControlTag(const QObject* Control) {
  return Control ? Control->property("tag").toInt() : 0;
}

// Halves go up, towards plus infinity: with 0 digits 2.5 gives 3 and -2.5 gives -2. With 1 digit
// 1.26 becomes 12.6, then floor(13.1) = 13, then 1.3. Digits outside 0 to 15 are clamped.
double N_RoundToDigits(double X, int32_t Digits) {
  Digits = std::clamp(Digits, 0, 15);
  const double p = std::pow(10.0, Digits);
  const double y = X * p;
  // 2^52 and above (or not finite): no fraction left at this scale.
  if (!(std::fabs(y) < 4503599627370496.0)) return X;
  return std::floor(y + 0.5) / p;
}

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. NaN becomes 0 and values out of
// range stop at the int32 limits. The limits are checked before the cast because casting an
// out-of-range double to an integer is undefined.
int32_t N_RoundToInt32(double X) {
  if (std::isnan(X)) return 0;
  const double r = std::nearbyint(X);  // the default rounding: halves to even
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return int32_t(r);
}

// ---------------------------------------------------------------- one value

void TN_OneValueVEditor::SetValue(double X) {
  // The rounded number is what is kept, not just shown, so digits beyond NumDigits are lost here.
  // With 1 digit, 1.234 + 0.1 is kept as 1.3.
  Value = N_RoundToDigits(X, NumDigits);
  if (ValueControl) ValueControl->setText(p3::ToQString(p3::Format("%.*f", std::clamp(NumDigits, 0, 15), Value)));
}

// Field is the start of the whole value and FieldOfs leads to this component. memcpy is used so
// that the address need not be aligned. An integer field takes the value rounded half to even, so
// 2.5 is stored as 2.
void TN_OneValueVEditor::StoreValue(void* Field) const {
  if (!Field) return;
  uint8_t* p = static_cast<uint8_t*>(Field) + FieldOfs;
  switch (OwnerVEForm->ValueType) {
    case N_vtInteger: {
      const int32_t v = N_RoundToInt32(Value);
      std::memcpy(p, &v, 4);
      break;
    }
    case N_vtSingle: {
      const float v = float(Value);
      std::memcpy(p, &v, 4);
      break;
    }
    case N_vtDouble:
      std::memcpy(p, &Value, 8);
      break;
    default:
      P3_ASSERT(false, "Bad ValueType!");
  }
}

// Unlike StoreValue this does not accept a null Field, so Bind tests the pointer first. The loaded
// number goes through SetValue and is therefore rounded to NumDigits as well.
void TN_OneValueVEditor::LoadValue(const void* Field) {
  double v = 0;
  const uint8_t* p = static_cast<const uint8_t*>(Field) + FieldOfs;
  switch (OwnerVEForm->ValueType) {
    case N_vtInteger: {
      int32_t i;
      std::memcpy(&i, p, 4);
      v = i;
      break;
    }
    case N_vtSingle: {
      float f;
      std::memcpy(&f, p, 4);
      v = f;
      break;
    }
    case N_vtDouble:
      std::memcpy(&v, p, 8);
      break;
    default:
      // Puts the box and Value at 0 before the assertion reports the unknown type.
      SetValue(0);
      P3_ASSERT(false, "Bad ValueType!");
  }
  SetValue(v);
}

// The delta and index are left in the form before SetCurValue runs, because the repeat timer,
// NotifyApply and the rectangle form's shifting and scaling all read them from there. Value must
// already hold the stepped number at that point, as SetCurValue stores it.
void TN_OneValueVEditor::StepValue(double Delta) {
  OwnerVEForm->StepDelta = Delta;
  OwnerVEForm->CurValueIndex = ValueIndex;
  SetValue(Value + Delta);
  OwnerVEForm->SetCurValue(ValueIndex);
}

// ---------------------------------------------------------------- the base form

TN_VVEdBaseForm::TN_VVEdBaseForm(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("N_VVEdBaseForm");
  ButtonsTimer = new QTimer(this);
  // The timer is a repeating one, but OnButtonsTimer stops it on each tick and starts it again
  // only when another step may follow.
  ButtonsTimer->setSingleShot(false);
  connect(ButtonsTimer, &QTimer::timeout, this, [this] { K_RunGuarded([this] { OnButtonsTimer(); }); });
}

TN_VVEdBaseForm::~TN_VVEdBaseForm() = default;

// Builds the row big decrease, decrease, value box, increase, big increase for one component.
// Index becomes part of each control's tag and must match the component's position in the field,
// since Bind connects editors to boxes by it.
QWidget* TN_VVEdBaseForm::MakeValueRow(int32_t Index, const char* Captions[4]) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(2);
  auto button = [&](int32_t kind) {
    auto* b = new QToolButton;
    // Captions are taken by kind - 1, so the four step kinds must have the values 1 to 4.
    b->setText(QString::fromLatin1(Captions[kind - 1]));
    b->setAutoRaise(false);
    SetTag(b, 10 * kind + Index);
    // Pressed and released are used instead of clicked, because the time between them is what
    // drives the repeating.
    connect(b, &QToolButton::pressed, this, [this, b] { K_RunGuarded([&] { bnMouseDown(b); }); });
    connect(b, &QToolButton::released, this, [this] { bnMouseUp(); });
    // ValueEdit and StepButton find controls by searching this list, so a control left out of it
    // cannot be looked up.
    tagged_.push_back(b);
    h->addWidget(b);
  };
  button(N_vkBigDec);
  button(N_vkDec);
  auto* ed = new QLineEdit;
  ed->setObjectName(QString("edValue%1").arg(Index));
  ed->setMinimumWidth(80);
  SetTag(ed, 10 * N_vkValue + Index);
  ed->installEventFilter(new TN_VEKeyFilter(this));
  tagged_.push_back(ed);
  h->addWidget(ed, 1);
  button(N_vkInc);
  button(N_vkBigInc);
  return row;
}

void TN_VVEdBaseForm::ConnectCombo(QComboBox* Combo) {
  Combo->setEditable(true);
  // Enter adds the text to the history through the key filter, so Qt's own insertion is turned off
  // to keep it from adding the text too.
  Combo->setInsertPolicy(QComboBox::NoInsert);
  Combo->installEventFilter(new TN_VEKeyFilter(this));
  if (Combo->lineEdit()) Combo->lineEdit()->installEventFilter(new TN_VEKeyFilter(this));
  // This signal comes only from a choice by the user. Code that sets the index itself, such as
  // MemIniToCurState, has to call mbCloseUp afterwards.
  connect(Combo, qOverload<int>(&QComboBox::activated), this,
          [this, Combo](int) { K_RunGuarded([&] { mbCloseUp(Combo); }); });
}

// Puts the value rows on top and adds the settings boxes, check boxes and buttons below them. Each
// derived constructor calls it once, last, with its finished rows.
void TN_VVEdBaseForm::FinishLayout(QWidget* ValuesPart) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(4, 4, 4, 4);
  v->addWidget(ValuesPart);
  auto* hist = new QHBoxLayout;
  mbNumDigits = new QComboBox;
  mbNumDigits->setObjectName("mbNumDigits");
  // The three settings boxes use index 0 in their tags, since each setting applies to all
  // components at once.
  SetTag(mbNumDigits, 10 * N_vkNumDigits);
  mbValStep = new QComboBox;
  mbValStep->setObjectName("mbValStep");
  SetTag(mbValStep, 10 * N_vkStep);
  mbValMultCoef = new QComboBox;
  mbValMultCoef->setObjectName("mbValMultCoef");
  SetTag(mbValMultCoef, 10 * N_vkMultCoef);
  for (QComboBox* c : {mbNumDigits, mbValStep, mbValMultCoef}) {
    ConnectCombo(c);
    hist->addWidget(c);
  }
  v->addLayout(hist);
  auto* checks = new QHBoxLayout;
  cbApplyToAll = new QCheckBox("To All");
  cbApplyDelta = new QCheckBox("Delta");
  checks->addWidget(cbApplyToAll);
  checks->addWidget(cbApplyDelta);
  v->addLayout(checks);
  v->addLayout(N_ButtonRow({{&bnUndo, "Undo"}, {&bnApply, "Apply"}, {&bnCancel, "Cancel"}, {&bnOK, "OK"}}));
  connect(bnUndo, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { bnUndoClick(); }); });
  connect(bnApply, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { bnApplyClick(); }); });
  connect(bnCancel, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { bnCancelClick(); }); });
  connect(bnOK, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { bnOKClick(); }); });
}

// Answers nullptr when the form has no such row. SetFromFrameCell relies on this to count the
// rows.
QLineEdit* TN_VVEdBaseForm::ValueEdit(int32_t Index) const {
  for (QObject* o : tagged_)
    if (N_ControlTag(o) == 10 * N_vkValue + Index) return qobject_cast<QLineEdit*>(o);
  return nullptr;
}

QAbstractButton* TN_VVEdBaseForm::StepButton(int32_t Kind, int32_t Index) const {
  for (QObject* o : tagged_)
    if (N_ControlTag(o) == 10 * Kind + Index) return qobject_cast<QAbstractButton*>(o);
  return nullptr;
}

// Has to be asked before each write to the field, because the record can go away while the form is
// open. On false the caller must stop: the repeat timer is already halted and the form is about to
// close.
bool TN_VVEdBaseForm::CheckTarget() {
  if (FieldPtr()) return true;
  // The record, its frame or the frame's data is gone.
  ButtonsTimer->stop();
  // Closing waits for the event loop, because the callers are still running inside this form's
  // methods and its value editors.
  QTimer::singleShot(0, this, [self = QPointer<TN_VVEdBaseForm>(this)] {
    if (self) self->Close();
  });
  return false;
}

// Dst must hold 32 bytes, enough for four doubles. Bytes beyond the field's values are zero, and
// all of them are when there is no field.
void TN_VVEdBaseForm::CopyFieldBytes(uint8_t* Dst) const {
  std::memset(Dst, 0, 32);
  if (const void* f = FieldPtr()) std::memcpy(Dst, f, size_t(ValueSize()) * ValueEditors.size());
}

// Common end of both setup ways; Target and ValueType must be set before it, as the offsets and
// loading depend on them. The prefix and the editors are put in place ahead of the base
// initialisation, because MemIniToCurState builds its keys from the prefix and writes the settings
// into each editor.
void TN_VVEdBaseForm::Bind(int32_t Count, TN_BaseForm* Owner, const std::string& Prefix) {
  IniPrefix = Prefix;
  Count = std::clamp(Count, 1, 4);
  ValueEditors.assign(size_t(Count), TN_OneValueVEditor{});
  for (int32_t i = 0; i < Count; ++i) {
    TN_OneValueVEditor& e = ValueEditors[size_t(i)];
    // Components lie side by side, so 8-byte values get the offsets 0, 8, 16 and 24.
    e.FieldOfs = i * ValueSize();
    e.OwnerVEForm = this;
    e.ValueIndex = i;
    e.ValueControl = ValueEdit(i);
  }
  TN_BaseForm::BaseFormInit(this, Owner);
  const void* f = FieldPtr();
  for (TN_OneValueVEditor& e : ValueEditors)
    if (f) e.LoadValue(f);
  // The previous bytes are copied raw from the field, not from the editors, whose values may have
  // been rounded on loading.
  CopyFieldBytes(PrevValues);
  std::array<double, 4> v;
  GetValues(v);
  UndoStack.Reset(v);
}

// Derives the value type and component count from the current column and ties the form to that
// cell. Answers false when there is no current column or its type is not supported; the form is
// then not bound and the caller has to dispose of it.
bool TN_VVEdBaseForm::SetFromFrameCell(TK_FrameRAEdit* Frame, const std::string& Prefix) {
  TK_RAFColumn* col = Frame ? Frame->ColumnAt(Frame->CurDataCol) : nullptr;
  if (!col) return false;
  SetCaption(col->Caption);
  int32_t count = 0;
  const std::string typeName = K_GetSPLTypeName(TK_SPLDataType(col->FieldType.TypeCode, 0));
  // These types are recognised by name ahead of the type codes and edited as their leading 1, 2 or
  // 4 singles.
  if (typeName == "TN_MScalSize" || typeName == "TN_MPointSize" || typeName == "TN_MRectSize") {
    ValueType = N_vtSingle;
    count = typeName == "TN_MScalSize" ? 1 : typeName == "TN_MPointSize" ? 2 : 4;
  } else {
    switch (col->FieldType.TypeCode) {
      case K_isInteger: ValueType = N_vtInteger; count = 1; break;
      case K_isTPoint: ValueType = N_vtInteger; count = 2; break;
      case K_isTRect: ValueType = N_vtInteger; count = 4; break;
      case K_isDouble: ValueType = N_vtDouble; count = 1; break;
      case K_isTDPoint: ValueType = N_vtDouble; count = 2; break;
      case K_isTDRect: ValueType = N_vtDouble; count = 4; break;
      case K_isFloat: ValueType = N_vtSingle; count = 1; break;
      case K_isTFPoint: ValueType = N_vtSingle; count = 2; break;
      case K_isTFRect: ValueType = N_vtSingle; count = 4; break;
      default: return false;
    }
  }
  // A form with fewer value rows than the field has values edits the first.
  int32_t rows = 0;
  while (rows < 4 && ValueEdit(rows)) ++rows;
  // A one-row form on a K_isTRect column gets min(4, 1) = 1 and edits just the first integer.
  count = std::min(count, rows);
  TN_BaseForm* owner = N_FrameOwnerBaseForm(Frame);
  OwnerRAEditForm = qobject_cast<TN_RAEditForm*>(owner);
  // The cast gives null when the owner is another kind of form. The box then starts unchecked and
  // NotifyApply fills no field parameters.
  if (cbApplyToAll) cbApplyToAll->setChecked(OwnerRAEditForm && OwnerRAEditForm->cbApplyToMarked->isChecked());
  Target = TN_EditTarget::CurrentCell(Frame);
  // The frame is held by a guarded pointer because it may be destroyed while this form stays open.
  // The mode is 0 for an applied value, 1 for Cancel with Shift and 2 for OK with Shift.
  OnApply = [f = QPointer<TK_FrameRAEdit>(Frame)](TN_VVEdBaseForm* form, int32_t mode) {
    if (f) f->EditorNotify(form, uint8_t(mode));
  };
  Bind(count, owner, Prefix);
  return true;
}

// Edits plain memory without a grid behind it. ValueType is used as it stands, so it must suit the
// buffer before the call, and Count is clamped to 1 to 4 by Bind.
void TN_VVEdBaseForm::SetFromBuffer(void* Buffer, int32_t Count, TN_BaseForm* Owner, const std::string& Prefix) {
  Target = TN_EditTarget(Buffer);
  OnApply = nullptr;
  OwnerRAEditForm = nullptr;
  Bind(Count, Owner, Prefix);
}

// Writes just the one component and reports it. The rectangle form has its own version, which may
// change the other components too.
void TN_VVEdBaseForm::SetCurValue(int32_t Index) {
  if (!CheckTarget()) return;
  ValueEditors[size_t(Index)].StoreValue(FieldPtr());
  NotifyApply(0);
}

// Slots beyond the component count are 0, and SetValues ignores them in return.
void TN_VVEdBaseForm::GetValues(std::array<double, 4>& Values) const {
  Values.fill(0);
  for (size_t i = 0; i < ValueEditors.size(); ++i) Values[i] = ValueEditors[i].Value;
}

// Updates all boxes first and then writes all components with a single notification, so a listener
// does not see a half-changed value. It bypasses SetCurValue, which lets ScaleRect use it without
// calling itself again.
void TN_VVEdBaseForm::SetValues(const std::array<double, 4>& Values) {
  for (size_t i = 0; i < ValueEditors.size(); ++i) ValueEditors[i].SetValue(Values[i]);
  if (!CheckTarget()) return;
  for (TN_OneValueVEditor& e : ValueEditors) e.StoreValue(FieldPtr());
  NotifyApply(0);
}

// Tells the grid about a change already written to the field. For an owning record form it first
// describes the change, so that the old bytes, the part and the delta mode are at hand during the
// callback.
void TN_VVEdBaseForm::NotifyApply(int32_t Mode) {
  const bool delta = cbApplyDelta && cbApplyDelta->isChecked();
  if (OwnerRAEditForm) {
    TN_SetFieldParams& p = OwnerRAEditForm->SetFieldParams;
    p = TN_SetFieldParams{};
    std::memcpy(p.OldValues, PrevValues, sizeof(p.OldValues));
    p.PartFlag = cbApplyToAll && cbApplyToAll->isChecked();
    p.ValueType = ValueType;
    p.NumParts = int32_t(ValueEditors.size());
    p.DeltaFlag = delta;
    const size_t cur = size_t(std::clamp<int32_t>(CurValueIndex, 0, int32_t(ValueEditors.size()) - 1));
    // Offset has two meanings. With Delta it is the distance between components, otherwise the
    // place of the current one. For a rectangle of doubles with X2 (index 2) current, that is 8
    // with Delta and 16 without.
    p.Offset = delta ? (ValueEditors.size() > 1 ? ValueEditors[1].FieldOfs : ValueSize()) : ValueEditors[cur].FieldOfs;
  }
  // The callback may destroy this form or its owner, so both are watched and tested before they
  // are touched again.
  QPointer<TN_VVEdBaseForm> self(this);
  QPointer<TN_RAEditForm> owner = OwnerRAEditForm;
  if (OnApply) OnApply(this, Mode);
  // The part flag holds only for the callback above; left set, it would still be there for later
  // changes made by the owner.
  if (owner) owner->SetFieldParams.PartFlag = 0;
  // The copy is renewed only after the callback, which still needed the bytes from before the
  // change.
  if (self) CopyFieldBytes(PrevValues);
}

// ---------------------------------------------------------------- handlers

void TN_VVEdBaseForm::bnMouseDown(QObject* Button) {
  // The timer is started before the first step so that CheckTarget, reached within that step, can
  // stop it again when the field is gone.
  RepeatState = 0;
  ButtonsTimer->setInterval(kFirstDelay);
  ButtonsTimer->start();
  const int32_t tag = N_ControlTag(Button);
  const int32_t kind = tag / 10, index = tag % 10;
  if (index < 0 || size_t(index) >= ValueEditors.size()) return;
  TN_OneValueVEditor& e = ValueEditors[size_t(index)];
  double delta = 0;
  switch (kind) {
    // With Step 0.1 and MultCoef 10 the big buttons move the value by 1 and the small ones by 0.1.
    case N_vkBigDec: delta = -e.Step * e.MultCoef; break;
    case N_vkDec: delta = -e.Step; break;
    case N_vkInc: delta = e.Step; break;
    case N_vkBigInc: delta = e.Step * e.MultCoef; break;
    default:
      ButtonsTimer->stop();
      P3_ASSERT(false, "Bad Tag!");
  }
  e.StepValue(delta);
}

void TN_VVEdBaseForm::bnMouseUp() {
  // State 2 is kept besides stopping the timer, because the release may arrive while a repeat step
  // is still running. OnButtonsTimer would otherwise start the timer again after it.
  RepeatState = 2;
  ButtonsTimer->stop();
}

// RepeatState goes from 0 (waiting for the first repeat) to 1 (repeating), and to 2 once the
// button is released.
void TN_VVEdBaseForm::OnButtonsTimer() {
  if (RepeatState == 0) {
    ButtonsTimer->setInterval(kRepeatDelay);
    RepeatState = 1;
  }
  // Stopped during the step, so a slow update cannot pile up ticks; the next interval counts from
  // the end of the step.
  ButtonsTimer->stop();
  if (RepeatState == 2) return;
  if (CurValueIndex < 0 || size_t(CurValueIndex) >= ValueEditors.size()) return;
  QPointer<TN_VVEdBaseForm> self(this);
  ValueEditors[size_t(CurValueIndex)].StepValue(StepDelta);
  // The self test must come first, as the step may have destroyed the form and the other two
  // conditions read its members.
  if (self && RepeatState != 2 && FieldPtr()) ButtonsTimer->start();
}

// Common entry for Enter in a box and for a choice from a list; the control's tag tells what the
// text means. A value index without an editor is ignored.
void TN_VVEdBaseForm::ApplyControlText(QObject* Control, const std::string& Text) {
  const int32_t tag = N_ControlTag(Control);
  const int32_t kind = tag / 10, index = tag % 10;
  P3_ASSERT(kind != 0, "Bad Tag!");
  std::string s = Text;
  switch (kind) {
    case N_vkValue:
      if (index >= 0 && size_t(index) < ValueEditors.size()) {
        TN_OneValueVEditor& e = ValueEditors[size_t(index)];
        const double v = N_ScanDouble(s);
        // A typed value is applied as a step, so shifting and scaling a rectangle work for it as
        // for the buttons. Typing 5 over 3 gives a delta of 2.
        e.StepValue(v - e.Value);
      }
      break;
    case N_vkNumDigits: {
      int32_t n = N_ScanInteger(s);
      // Text that is not an integer counts as 0 digits.
      if (n == N_NotAnInteger) n = 0;
      n = std::clamp(n, 0, 15);
      for (TN_OneValueVEditor& e : ValueEditors) {
        e.NumDigits = n;
        // Only the text changes here. Value keeps its digits until the next SetValue rounds it, so
        // raising the count again before that brings them back.
        if (e.ValueControl) e.ValueControl->setText(p3::ToQString(p3::Format("%.*f", n, e.Value)));
      }
      break;
    }
    case N_vkStep: {
      const double v = N_ScanDouble(s);
      for (TN_OneValueVEditor& e : ValueEditors) e.Step = v;
      break;
    }
    case N_vkMultCoef: {
      const int32_t v = N_ScanInteger(s);
      for (TN_OneValueVEditor& e : ValueEditors) e.MultCoef = v;
      break;
    }
    default:
      break;
  }
}

void TN_VVEdBaseForm::mbCloseUp(QComboBox* Combo) {
  // An empty or unselected list has index -1 and no item to apply.
  if (Combo->currentIndex() < 0) return;
  ApplyControlText(Combo, p3::FromQString(Combo->itemText(Combo->currentIndex())));
}

// Reports the current field and, with Shift held, also puts the values on the undo stack. Without
// Shift no undo point is made.
void TN_VVEdBaseForm::bnApplyClick() {
  QPointer<TN_VVEdBaseForm> self(this);
  NotifyApply(0);
  if (!self || !N_ShiftHeld()) return;
  std::array<double, 4> v;
  GetValues(v);
  UndoStack.Push(v);
}

void TN_VVEdBaseForm::bnUndoClick() {
  // Undone values go back through SetValues, so the field is rewritten and the grid notified as
  // for any other change.
  UndoStack.Undo(N_ShiftHeld(), N_CtrlHeld(), [this](const std::array<double, 4>& v) { SetValues(v); });
}

void TN_VVEdBaseForm::bnOKClick() {
  // Shift is read before applying, because the key may be up again by the time the form has
  // closed.
  const bool shift = N_ShiftHeld();
  QPointer<TN_VVEdBaseForm> self(this);
  bnApplyClick();
  if (!self) return;
  auto apply = OnApply;
  Close();
  if (shift && apply) apply(this, 2);
}

// Steps and typed values are written to the field as they happen, and this does not put them back.
// With Shift the grid is told through mode 1.
void TN_VVEdBaseForm::bnCancelClick() {
  const bool shift = N_ShiftHeld();
  auto apply = OnApply;
  Close();
  if (shift && apply) apply(this, 1);
}

// Restores the three histories and makes their selected items take effect. With nothing stored the
// first defaults win: 3 digits, step 0.1, coefficient 10.
void TN_VVEdBaseForm::MemIniToCurState() {
  TN_BaseForm::MemIniToCurState();
  struct Box {
    QComboBox* cb;
    const char* suffix;
    std::initializer_list<const char*> defaults;
  };
  const Box boxes[] = {{mbNumDigits, "_NumDig", {"3", "0", "1", "5", "7"}},
                       {mbValStep, "_Step", {"0.1", "0.01", "1", "10"}},
                       {mbValMultCoef, "_MultC", {"10", "5", "30"}}};
  for (const Box& b : boxes) {
    if (!b.cb) continue;
    TN_QComboBoxIntf intf(b.cb);
    N_MemIniToComboBoxItems(IniPrefix + b.suffix, &intf);
    AddDefaults(b.cb, b.defaults);
    if (b.cb->currentIndex() < 0 && b.cb->count() > 0) b.cb->setCurrentIndex(0);
    // Selecting an item from code does not emit activated, so the setting is passed to the editors
    // by hand.
    mbCloseUp(b.cb);
  }
}

void TN_VVEdBaseForm::CurStateToMemIni() {
  TN_BaseForm::CurStateToMemIni();
  // The suffixes must stay equal to those in MemIniToCurState, or the histories would not be found
  // again.
  const std::pair<QComboBox*, const char*> boxes[] = {
      {mbNumDigits, "_NumDig"}, {mbValStep, "_Step"}, {mbValMultCoef, "_MultC"}};
  for (const auto& [cb, suffix] : boxes) {
    if (!cb) continue;
    TN_QComboBoxIntf intf(cb);
    // Text typed without Enter enters the history here, so it is saved with the rest.
    N_AddComboBoxTextToHistory(&intf, 0);
    N_ComboBoxToMemIni(IniPrefix + suffix, &intf);
  }
}

void TN_VVEdBaseForm::FormClose(TN_CloseAction& Action) {
  // No repeat step may run once the form is closing, even if the button is still down.
  ButtonsTimer->stop();
  TN_BaseForm::FormClose(Action);
}

// ---------------------------------------------------------------- the three forms

TN_VScalEd1Form::TN_VScalEd1Form(QWidget* AParent) : TN_VVEdBaseForm(AParent) {
  setObjectName("N_VScalEd1Form");
  const char* caps[4] = {"<<", "<", ">", ">>"};
  FinishLayout(MakeValueRow(0, caps));
}

TN_VPointEd1Form::TN_VPointEd1Form(QWidget* AParent) : TN_VVEdBaseForm(AParent) {
  setObjectName("N_VPointEd1Form");
  auto* part = new QWidget;
  auto* v = new QVBoxLayout(part);
  v->setContentsMargins(0, 0, 0, 0);
  const char* xs[4] = {"<<", "<", ">", ">>"};
  const char* ys[4] = {"^^", "^", "v", "vv"};
  // Row indexes follow the order of the field's components: X is 0 and Y is 1.
  v->addWidget(MakeValueRow(0, xs));
  v->addWidget(MakeValueRow(1, ys));
  FinishLayout(part);
}

TN_VRectEd1Form::TN_VRectEd1Form(QWidget* AParent) : TN_VVEdBaseForm(AParent) {
  setObjectName("N_VRectEd1Form");
  auto* part = new QWidget;
  auto* v = new QVBoxLayout(part);
  v->setContentsMargins(0, 0, 0, 0);
  const char* xs[4] = {"<<", "<", ">", ">>"};
  const char* ys[4] = {"^^", "^", "v", "vv"};
  gbX1Y1 = new QGroupBox("  X1,Y1  ");
  auto* g1 = new QVBoxLayout(gbX1Y1);
  // The rows are numbered X1, Y1, X2, Y2. SetCurValue counts on the partner of a first-corner
  // component being at index + 2.
  g1->addWidget(MakeValueRow(0, xs));
  g1->addWidget(MakeValueRow(1, ys));
  gbX2Y2 = new QGroupBox("  X2,Y2  ");
  auto* g2 = new QVBoxLayout(gbX2Y2);
  g2->addWidget(MakeValueRow(2, xs));
  g2->addWidget(MakeValueRow(3, ys));
  v->addWidget(gbX1Y1);
  v->addWidget(gbX2Y2);
  // Renaming does not affect ValueEdit, which searches by tag and not by object name.
  for (int i = 0; i < 4; ++i) ValueEdit(i)->setObjectName(QString::fromLatin1(
                                  i == 0 ? "edValueX1" : i == 1 ? "edValueY1" : i == 2 ? "edValueX2" : "edValueY2"));
  auto* opts = new QHBoxLayout;
  cbShift = new QCheckBox("Shift");
  cbAspect = new QCheckBox("Aspect : ");
  edAspect = new QLineEdit;
  edAspect->setObjectName("edAspect");
  bnSetFP = new QPushButton("Set FP");
  // Keeps Enter in the dialog from pressing this button.
  bnSetFP->setAutoDefault(false);
  opts->addWidget(cbShift);
  opts->addWidget(cbAspect);
  opts->addWidget(edAspect);
  opts->addWidget(bnSetFP);
  v->addLayout(opts);
  connect(cbShift, &QCheckBox::clicked, this, [this] { cbShiftClick(); });
  connect(cbAspect, &QCheckBox::clicked, this, [this] { cbAspectClick(); });
  connect(bnSetFP, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { bnSetFPClick(); }); });
  FinishLayout(part);
}

void TN_VRectEd1Form::cbShiftClick() { gbX1Y1->setTitle(cbShift->isChecked() ? " Shift Rect " : "  X1,Y1  "); }

void TN_VRectEd1Form::cbAspectClick() {
  const bool on = cbAspect->isChecked();
  gbX2Y2->setTitle(on ? " Scale Rect " : "  X2,Y2  ");
  edAspect->setEnabled(!on);
}

// Each step of the rectangle form lands here after the stepped box has its new value. Depending on
// the check boxes it moves the whole rectangle, scales it, or stores the one component. A field
// with fewer than four values is handled as in the base form.
void TN_VRectEd1Form::SetCurValue(int32_t Index) {
  if (ValueEditors.size() < 4) {
    TN_VVEdBaseForm::SetCurValue(Index);
    return;
  }
  if (!CheckTarget()) return;
  if (cbShift->isChecked() && (Index == 0 || Index == 1)) {
    InShift = true;
    ValueEditors[size_t(Index)].StoreValue(FieldPtr());
    // The opposite corner moves by the same delta, so X1 from 10 to 11 takes X2 from 30 to 31.
    // This call comes back into SetCurValue with index 2 or 3, which skips the shift branch and,
    // without Aspect, stores and notifies.
    ValueEditors[size_t(Index) + 2].StepValue(StepDelta);
    // The nested step left CurValueIndex at the second corner. Without setting it back, the repeat
    // timer would go on with X2 or Y2 alone and stretch the rectangle.
    CurValueIndex = Index;
    InShift = false;
    // With Aspect on, the nested call went to ScaleRect, which returns at once during a shift, so
    // nothing was stored for the second corner. All four values are written and reported here
    // instead.
    if (cbAspect->isChecked() && CheckTarget()) {
      for (TN_OneValueVEditor& e : ValueEditors) e.StoreValue(FieldPtr());
      NotifyApply(0);
    }
    return;
  }
  if (cbAspect->isChecked()) {
    ScaleRect();
    return;
  }
  ShowAspect();
  ValueEditors[size_t(Index)].StoreValue(FieldPtr());
  NotifyApply(0);
}

// Turns a step of one edge into a scaling of the whole rectangle. Stepping X2 of (0, 0, 10, 20) by
// 1 gives k = 11 / 10 = 1.1 around (0, 0), so the result is (0, 0, 11, 22).
void TN_VRectEd1Form::ScaleRect() {
  if (!cbAspect->isChecked() || InShift || ValueEditors.size() < 4) return;
  const int32_t i = CurValueIndex;
  TN_OneValueVEditor& stepped = ValueEditors[size_t(i)];
  // The box already holds the stepped value; taking the delta off again restores the old
  // rectangle, from which the factor is computed.
  stepped.SetValue(stepped.Value - StepDelta);
  const double x1 = ValueEditors[0].Value, y1 = ValueEditors[1].Value;
  const double x2 = ValueEditors[2].Value, y2 = ValueEditors[3].Value;
  // Without a chosen point the corner opposite the stepped edge stays put. A chosen point such as
  // (5, 10) turns the example above into (-0.5, -1, 10.5, 21).
  if (!FixedPointSet) FixedPoint = (i == 0 || i == 1) ? TDPoint{x2, y2} : TDPoint{x1, y1};
  double d = StepDelta, k = 1;
  if (i < 0 || i > 3) d = 1;
  switch (i) {
    // The factor is new size over old size. fabs keeps a step past the opposite edge from flipping
    // the rectangle: X1 = 0, X2 = 2 and a step of -3 on X2 give 0.5.
    case 0: k = std::fabs((x2 - d - x1) / (x2 - x1)); break;
    case 1: k = std::fabs((y2 - d - y1) / (y2 - y1)); break;
    case 2: k = std::fabs((x2 + d - x1) / (x2 - x1)); break;
    case 3: k = std::fabs((y2 + d - y1) / (y2 - y1)); break;
    default: break;
  }
  // Division by a zero size gives infinity or NaN. The step has been taken back above, so the box
  // shows the old value again and nothing is written.
  if (!std::isfinite(k)) return;  // a rectangle of no width or height keeps its size
  const TDPoint& f = FixedPoint;
  SetValues({f.X + (x1 - f.X) * k, f.Y + (y1 - f.Y) * k, f.X + (x2 - f.X) * k, f.Y + (y2 - f.Y) * k});
  ShowAspect();
}

void TN_VRectEd1Form::ShowAspect() {
  if (ValueEditors.size() < 4) return;
  const TDRect r{ValueEditors[0].Value, ValueEditors[1].Value, ValueEditors[2].Value, ValueEditors[3].Value};
  edAspect->setText(p3::ToQString(p3::Format("%.4f", N_DRectAspect(r))));
}

void TN_VRectEd1Form::bnSetFPClick() {
  // A plain click drops the chosen point, and ScaleRect goes back to using the opposite corner.
  FixedPointSet = false;
  if (N_ShiftHeld()) {
    FixedPointSet = true;
    std::string text = N_DPointToStr(FixedPoint);
    // Cancelling the dialog leaves the point's coordinates as they were, but the point still
    // counts as chosen.
    if (N_EditStringDlg(text, "Enter Fixed Point :", -1, "")) N_ScanDPoint(text, FixedPoint);
  }
  // Without Shift the point is picked in the current raster frame, which
  // calls SetFixedPoint; with no raster frame there is nothing to pick.
}

// From here on ScaleRect scales around this point, until a click on "Set FP" without Shift drops
// it.
void TN_VRectEd1Form::SetFixedPoint(const TDPoint& Point) {
  FixedPoint = Point;
  FixedPointSet = true;
}

// ---------------------------------------------------------------- cell editors

namespace {

// Answers false even when the form was opened: show returns at once, and the form itself writes
// the cell and notifies the grid later. The shared prefix "VVE" makes the three forms use the same
// histories.
template <class F> bool OpenValueEditor(TK_RAFEditor* Editor) {
  TK_FrameRAEdit* frame = N_EditorGridFrame(Editor);
  if (!frame) return false;
  auto* form = new F;
  if (!form->SetFromFrameCell(frame, "VVE")) {
    // The form was never shown or bound to a cell, so it can be deleted directly.
    delete form;
    return false;
  }
  form->show();
  return false;
}

}  // namespace

// The pointer argument is ignored in all three editors; the form finds the cell through the
// frame's current column.
bool TN_RAFScalVEditor::Edit(void*) { return OpenValueEditor<TN_VScalEd1Form>(this); }
bool TN_RAFPointVEditor::Edit(void*) { return OpenValueEditor<TN_VPointEd1Form>(this); }
bool TN_RAFRectVEditor::Edit(void*) { return OpenValueEditor<TN_VRectEd1Form>(this); }
