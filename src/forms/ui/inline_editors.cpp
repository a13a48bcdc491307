// The inline cell editors: the enumeration combo box, the combo box of
// remembered file names and the date-time picker, placed over the grid's
// current cell and writing the value straight into it.
#include "forms/ui/inline_editors.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>

#include "base/ini_values.h"
#include "base/value_codes.h"
#include "forms/ui/grid_frame.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "forms/ui/base_form.h"
#include "tree/type_descriptors.h"

namespace {

// A combo box that reports the opening of its list.
class DropDownComboBox : public QComboBox {
public:
  using QComboBox::QComboBox;
  std::function<void()> OnDropDown;
  void showPopup() override {
    // Runs before the list opens, so an item changed by the callback is already current when the
    // list appears.
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
  }
};

// Key presses and the loss of focus of one control, handed to callbacks.
class ControlEvents : public QObject {
public:
  // Parented to the control it watches, so the filter goes together with that control.
  ControlEvents(QObject* parent, std::function<bool(int key)> key, std::function<void()> exit)
      : QObject(parent), key_(std::move(key)), exit_(std::move(exit)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      // Stays false unless the callback returns a value, so the key then goes on to the control.
      // True stops it here.
      bool taken = false;
      K_RunGuarded([&] { taken = key_(static_cast<QKeyEvent*>(e)->key()); });
      return taken;
    }
    // Opening the combo box's own list also takes the focus. Without this exception the box would
    // be hidden as soon as its list opened.
    if (e->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
      K_RunGuarded([&] { exit_(); });
    return false;
  }

private:
  std::function<bool(int key)> key_;
  std::function<void()> exit_;
};

// Windows key codes of the keys the editors answer.
int KeyCode(int qtKey) {
  // Zero means that the key is not the editor's and belongs to the control.
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Shift:
      return 16;
    case Qt::Key_Control:
      return 17;
    case Qt::Key_Escape:
      return 27;
    default:
      return 0;
  }
}

// Grid lines count the header as 0, hence the 1 taken off for the model index. A cell at (100, 40)
// of 80 by 16 gives (103, 42) of 80 by 20, because the height is raised to at least 20.
QRect CellRect(TK_FrameRAEdit* f) {
  const QRect r = f->SGrid->visualRect(f->SGrid->model()->index(f->CurGridRow - 1, f->CurGridCol - 1));
  return QRect(r.left() + 3, r.top() + 2, r.width(), std::max(r.height(), 20));
}

const QDateTime& DateTimeBase() {
  static const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
  return base;
}

// The value counts days from the base, with the time as a fraction: 1.5 adds 129600000 ms.
// Rounding instead of cutting off keeps a fraction that is not exact in binary from losing a
// millisecond.
QDateTime ToQDateTime(double v) { return DateTimeBase().addMSecs(int64_t(std::llround(v * 86400000.0))); }

double FromQDateTime(const QDateTime& d) { return double(DateTimeBase().msecsTo(d)) / 86400000.0; }

}  // namespace

// ---------------------------------------------------------------- combo box

TK_RAFExtCmBEditor::~TK_RAFExtCmBEditor() { delete CmB.data(); }

// Null when Frame is some other kind of frame; the callers test for it before they use the grid.
TK_FrameRAEdit* TK_RAFExtCmBEditor::GridFrame() const { return dynamic_cast<TK_FrameRAEdit*>(Frame); }

bool TK_RAFExtCmBEditor::CanUseEditor(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) {
  if (!TK_RAFEditor1::CanUseEditor(dataCol, dataRow, column)) return false;
  TK_FrameRAEdit* f = GridFrame();
  if (!f) return false;
  // The box is made on first use and then reused, while the item list below is filled again on
  // each call.
  if (!CmB) {
    auto* box = new DropDownComboBox(f->SGrid->viewport());
    box->setObjectName("RAFExtCmB");
    box->setEditable(false);
    box->hide();
    box->OnDropDown = [this] { K_RunGuarded([this] { SelectNextItem(); }); };
    box->installEventFilter(new ControlEvents(
        box,
        [this](int key) {
          const int code = KeyCode(key);
          if (code == 0) return false;
          CmBKeyDown(code);
          return true;
        },
        [this] { CmBExit(); }));
    // activated comes only from a choice by the user, so setCurrentIndex in SelectValue does not
    // write to the cell.
    QObject::connect(box, &QComboBox::activated, box, [this](int) { K_RunGuarded([this] { ApplyItem(); }); });
    CmB = box;
  }
  DropDownOnStart = true;
  const TK_UDFieldsDescr* d = K_GetTypeDescr(column.FieldType.TypeCode);
  // Other types keep the list as it is and are still accepted, which lets TK_RAFFNameCmBEditor
  // fill it with file names afterwards.
  if (d && d->DataType == K_fdtEnum && (column.FieldType.TypeFlags & K_ffLowMask) == 0) {
    Values.clear();
    // A negative VEIndex turns into a huge size_t and fails the test; Values then stays empty and
    // the full list is offered.
    if (size_t(column.VEIndex) < column.VEList.size()) Values = column.VEList[size_t(column.VEIndex)].EnumInds;
    // Looks the ordinal up by FieldPos, not by index. An unknown one gives an empty caption but
    // still an item, so item positions stay in step with Values.
    auto captionOf = [d](int32_t ord) {
      for (int32_t i = 0; i < d->FieldCount(); ++i)
        if (d->FDFieldsArray[size_t(i)].FieldPos == ord) return d->GetFieldCaption(i);
      return std::string();
    };
    CmB->clear();
    // Without Values the item index is the ordinal itself. With Values {2, 5}, item 1 stands for
    // 5, and SelectValue and ApplyItem translate between the two.
    if (Values.empty())
      for (int32_t i = 0; i < d->FieldCount(); ++i) CmB->addItem(p3::ToQString(captionOf(i)));
    else
      for (int32_t v : Values) CmB->addItem(p3::ToQString(captionOf(v)));
    // Kept within 1 and 4 because the value is copied through an int32_t: a RecSize of 0 gives 1,
    // 2 stays 2, and 8 gives 4.
    ValueSize = std::max<int32_t>(1, std::min<int32_t>(d->RecSize, 4));
    CmB->setMaxVisibleItems(std::min(CmB->count(), 32));
  }
  return true;
}

void TK_RAFExtCmBEditor::PlaceAndShow() {
  TK_FrameRAEdit* f = GridFrame();
  GridCol = f->CurGridCol;
  GridRow = f->CurGridRow;
  Column = f->ColumnAt(f->CurDataCol);
  CmB->setGeometry(CellRect(f));
  CmB->show();
  CmB->raise();
  CmB->setFocus();
}

void TK_RAFExtCmBEditor::OpenList() {
  if (DropDownOnStart) CmB->showPopup();
}

void TK_RAFExtCmBEditor::SelectValue() {
  // Starts at zero because a narrow value fills only some of the bytes, and the rest must not hold
  // leftovers.
  int32_t v = 0;
  if (Data) std::memcpy(&v, Data, size_t(ValueSize));
  int32_t index = v;
  if (!Values.empty()) {
    const auto it = std::find(Values.begin(), Values.end(), v);
    // With Values {2, 5}, 5 selects item 1, while 3 is not found and leaves the box with nothing
    // selected.
    index = it == Values.end() ? -1 : int32_t(it - Values.begin());
  }
  CmB->setCurrentIndex(index >= 0 && index < CmB->count() ? index : -1);
}

// The order matters: SelectValue reads Data, and opening the list may run SelectNextItem, which
// needs the Column set by PlaceAndShow and the current index set by SelectValue. The result is
// false whether or not the box was opened.
bool TK_RAFExtCmBEditor::Edit(void* data) {
  if (!CmB || !GridFrame()) return false;
  Data = data;
  PlaceAndShow();
  SelectValue();
  OpenList();
  return false;
}

void TK_RAFExtCmBEditor::TellChanged() {
  TK_FrameRAEdit* f = GridFrame();
  if (!f) return;
  // Reports the frame's current cell, not the GridCol and GridRow remembered at the start, so the
  // edited cell must still be the current one.
  f->CellChanged(f->CurDataCol, f->CurDataRow);
  f->DoDataChange();
  f->Repaint();
}

void TK_RAFExtCmBEditor::ApplyItem() {
  if (!CmB || !Data || !Column) return;
  const TK_UDFieldsDescr* d = K_GetTypeDescr(Column->FieldType.TypeCode);
  const int index = CmB->currentIndex();
  if (!d || d->DataType != K_fdtEnum || index < 0) return;
  const int32_t v = Values.empty() ? index : Values[size_t(index)];
  int32_t old = 0;
  std::memcpy(&old, Data, size_t(ValueSize));
  // Choosing the same item again raises no change notice. This also covers Enter after a choice
  // that activated has already written.
  if (old == v) return;
  std::memcpy(Data, &v, size_t(ValueSize));
  TellChanged();
}

// In a column with K_racSwitchEnum, opening the list itself moves to the next item and writes it.
// With three items, index 2 wraps to 0, and no selection (-1) also gives 0. Edit opens the list
// when DropDownOnStart is set, so starting the edit is already one step.
void TK_RAFExtCmBEditor::SelectNextItem() {
  if (!CmB || !Column || !Column->Flags.Has(K_racSwitchEnum) || CmB->count() == 0) return;
  CmB->setCurrentIndex((CmB->currentIndex() + 1) % CmB->count());
  ApplyItem();
}

// Enter writes and closes, Shift opens the list, and Escape only closes: a value already written
// by a choice from the list is not taken back.
void TK_RAFExtCmBEditor::CmBKeyDown(int key) {
  switch (key) {
    case 13:
      ApplyItem();
      CmBExit();
      break;
    case 16:
      if (CmB) CmB->showPopup();
      break;
    case 27:
      CmBExit();
      break;
    default:
      break;
  }
}

void TK_RAFExtCmBEditor::CmBExit() {
  if (CmB) {
    CmB->hidePopup();
    CmB->hide();
  }
  if (TK_FrameRAEdit* f = GridFrame()) f->SGrid->setFocus();
}

void TK_RAFExtCmBEditor::HideInlineEditor() {
  TK_RAFEditor1::HideInlineEditor();
  if (CmB) CmBExit();
}

// ---------------------------------------------------------------- remembered file names

void TK_RAFFNameCmBEditor::SetContext(std::string_view params) {
  TK_RAFParamTokens t(params);
  K_ParseRAFFNamePars(Pars, t);
}

bool TK_RAFFNameCmBEditor::CanUseEditor(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) {
  if (Pars.HistorySection.empty() || !TK_RAFExtCmBEditor::CanUseEditor(dataCol, dataRow, column)) return false;
  ValueSize = 4;
  DropDownOnStart = true;
  p3::TStringList lines;
  N_MemIniToStrings(Pars.HistorySection, lines);
  CmB->clear();
  for (int32_t i = 0; i < lines.Count(); ++i)
    CmB->addItem(p3::ToQString(Pars.RelativeMode ? lines[i] : K_RAFFNameFull(Pars, lines[i])));
  CmB->setMaxVisibleItems(std::min(CmB->count(), 32));
  return true;
}

void TK_RAFFNameCmBEditor::SelectValue() {
  TK_FrameRAEdit* f = GridFrame();
  // The base is prepared for the current row first, since the name in the cell is made full with
  // Pars on the next line.
  K_RAFFNameParsPrepBase(Pars, f, f ? f->CurDataRow : 0);
  const QString full = p3::ToQString(K_RAFFNameFull(Pars, K_RAFStringAt(Data)));
  // MatchFixedString alone compares without regard to case.
  const int i = CmB->findText(full, Qt::MatchFixedString);
  // A name not in the list puts the box on the first item. Nothing is written by that, but Enter
  // would then store that item.
  CmB->setCurrentIndex(i >= 0 ? i : (CmB->count() > 0 ? 0 : -1));
}

void TK_RAFFNameCmBEditor::ApplyItem() {
  if (!CmB || !Data || CmB->currentIndex() < 0) return;
  const std::string item = p3::FromQString(CmB->currentText());
  const std::string full = K_RAFFNameFull(Pars, item);
  // The chosen name is made full and then brought to its stored form, so the comparison with the
  // cell is between like forms. The history gets that same form, and only after a real change.
  const std::string stored = K_RAFFNameStored(Pars, full, full);
  if (stored == K_RAFStringAt(Data)) return;
  K_RAFSetStringAt(Data, stored);
  TellChanged();
  K_RAFFNameAddToHistory(Pars, stored);
}

// ---------------------------------------------------------------- date-time picker

TK_RAFDateTimePicEditor::~TK_RAFDateTimePicEditor() { delete Picker.data(); }

TK_FrameRAEdit* TK_RAFDateTimePicEditor::GridFrame() const { return dynamic_cast<TK_FrameRAEdit*>(Frame); }

void TK_RAFDateTimePicEditor::SetContext(std::string_view params) {
  p3::TStringList items;
  items.SetCommaText(std::string(params));
  const std::string mode = items.Values("DateMode");
  // A missing DateMode means 1, and text that is not a number gives 0 through atoi. For the two
  // limits 0 means no limit.
  DateMode = mode.empty() ? 1 : std::atoi(mode.c_str());
  Format = items.Values("Format");
  const std::string mn = items.Values("MinDate"), mx = items.Values("MaxDate");
  MinDate = mn.empty() ? 0 : K_StrToDateTime(mn);
  MaxDate = mx.empty() ? 0 : K_StrToDateTime(mx);
}

void TK_RAFDateTimePicEditor::ApplyKindAndMode() {
  // The calendar opens only in date mode 0; while the time is shown it is off whatever DateMode
  // says.
  Picker->setCalendarPopup(DateMode == 0 && !TimeKind);
  Picker->setDisplayFormat(p3::ToQString(TimeKind ? "HH:mm:ss" : DateFormat));
}

bool TK_RAFDateTimePicEditor::CanUseEditor(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) {
  if (!TK_RAFEditor1::CanUseEditor(dataCol, dataRow, column)) return false;
  TK_FrameRAEdit* f = GridFrame();
  if (!f) return false;
  if (!Picker) {
    auto* p = new QDateTimeEdit(f->SGrid->viewport());
    p->setObjectName("RAFDateTimePicker");
    TimeKind = false;
    // Chosen once, when the picker is made; a Format from the context replaces the default for the
    // column type.
    DateFormat = column.FieldType.TypeCode == K_isTDate ? "dd.MM.yyyy" : "dd.MM.yyyy HH:mm:ss";
    if (!Format.empty()) DateFormat = Format;
    if (MinDate != 0) p->setMinimumDateTime(ToQDateTime(MinDate));
    if (MaxDate != 0) p->setMaximumDateTime(ToQDateTime(MaxDate));
    p->hide();
    p->installEventFilter(new ControlEvents(
        p,
        [this](int key) {
          const int code = KeyCode(key);
          if (code == 0) return false;
          PickerKeyDown(code);
          // Enter and Escape end here, while Shift and Ctrl also go on to the picker, which needs
          // them as modifiers.
          return code != 16 && code != 17;
        },
        [this] { PickerExit(); }));
    QObject::connect(p, &QDateTimeEdit::dateTimeChanged, p, [this](const QDateTime&) {
      // showing_ is set while Edit loads the cell's value, so that loading is not taken for a
      // change by the user and written back.
      if (!showing_) K_RunGuarded([this] { ApplyValue(); });
    });
    Picker = p;
    ApplyKindAndMode();
  }
  return true;
}

bool TK_RAFDateTimePicEditor::Edit(void* data) {
  TK_FrameRAEdit* f = GridFrame();
  if (!Picker || !f || !data) return false;
  Data = data;
  GridCol = f->CurGridCol;
  GridRow = f->CurGridRow;
  Picker->setGeometry(CellRect(f));
  double v = 0;
  std::memcpy(&v, data, 8);
  showing_ = true;
  Picker->setDateTime(ToQDateTime(v == 0 ? p3::Now() : v));
  showing_ = false;
  // Zero counts as an empty cell. The picker then shows the present moment, and since its signal
  // was held back, the value is written here: opening an empty cell fills it.
  if (v == 0) ApplyValue();
  Picker->show();
  Picker->raise();
  Picker->setFocus();
  return false;
}

void TK_RAFDateTimePicEditor::ApplyValue() {
  TK_FrameRAEdit* f = GridFrame();
  if (!Picker || !Data || !f) return;
  // Takes the value from the picker, so its limits apply. There is no comparison with the old
  // value, and each call reports a change.
  const double v = FromQDateTime(Picker->dateTime());
  std::memcpy(Data, &v, 8);
  f->CellChanged(f->CurDataCol, f->CurDataRow);
  f->DoDataChange();
  f->Repaint();
}

void TK_RAFDateTimePicEditor::PickerKeyDown(int key) {
  switch (key) {
    case 13:
      ApplyValue();
      PickerExit();
      break;
    case 16:
      ModeSwitchPending = true;
      TimeKind = false;
      // Shift leaves the time view and flips the mode: 1 becomes 0, and 0 or any other value
      // follows the same test. Ctrl instead toggles between date and time, with the mode set to 1.
      DateMode = DateMode == 0 ? 1 : 0;
      ApplyKindAndMode();
      // the control made anew loses the focus
      PickerExit();
      break;
    case 17:
      ModeSwitchPending = true;
      DateMode = 1;
      TimeKind = !TimeKind;
      ApplyKindAndMode();
      PickerExit();
      break;
    case 27:
      PickerExit();
      break;
    default:
      break;
  }
}

void TK_RAFDateTimePicEditor::PickerExit() {
  TK_FrameRAEdit* f = GridFrame();
  if (!f || !Picker) return;
  // A pending switch does not close the picker but starts the frame's timer, which calls
  // ReShowPicker after 20 ms. Old timeout handlers are disconnected first, so repeated switches do
  // not pile up calls.
  if (ModeSwitchPending) {
    ModeSwitchPending = false;
    QObject::disconnect(f->Timer, &QTimer::timeout, nullptr, nullptr);
    QObject::connect(f->Timer, &QTimer::timeout, Picker, [this] { K_RunGuarded([this] { ReShowPicker(); }); });
    f->Timer->start(20);
    return;
  }
  if (f->Timer->isActive()) return;  // coming back: this exit is the switch's
  Picker->hide();
  f->SGrid->setFocus();
}

void TK_RAFDateTimePicEditor::ReShowPicker() {
  TK_FrameRAEdit* f = GridFrame();
  if (!f || !Picker) return;
  // The timer repeats, so it is stopped by hand. This must come before the picker is in use again,
  // because PickerExit ignores exits while the timer runs.
  f->Timer->stop();
  QObject::disconnect(f->Timer, &QTimer::timeout, nullptr, nullptr);
  Picker->show();
  Picker->setFocus();
  // Loads the value from the cell again, which works because each change in the picker has already
  // been written there.
  Edit(Data);
}

void TK_RAFDateTimePicEditor::HideInlineEditor() {
  TK_RAFEditor1::HideInlineEditor();
  // The picker may never have been made, since it is created only when CanUseEditor accepts a
  // cell.
  if (Picker) Picker->hide();
}
