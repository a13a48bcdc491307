// The atlas editors' common protocol: "Выход" until something changes, then
// OK, Cancel and "Применить"; the save question when the window is closed
// otherwise; the caller's callback with 0 (applied), 3 (saved) and 4
// (closed). The grid form stores its frame back into the edited data; the
// script list keeps its row captions equal to the events of its records.
#include "atlas/ui/editor_forms.h"

#include <QAction>
#include <QApplication>
#include <QToolBar>
#include <QVBoxLayout>

#include <map>

#include "atlas/hooks.h"
#include "atlas/system_types.h"
#include "forms/form_state.h"
#include "forms/frame_data.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/grid_frame.h"
#include "forms/ui/window_kit.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_array.h"
#include "tree/sections.h"
#include "tree/type_codes.h"

// ---------------- the protocol ----------------

TK_FormQzBase0::TK_FormQzBase0(QWidget* AParent) : TK_FormBase(AParent) {
  MainLayout = new QVBoxLayout(this);
  MainLayout->setContentsMargins(2, 2, 2, 2);
  // This call supplies the three buttons that ResetDataChanged and SetDataChanged dereference, so
  // it has to run in the constructor. Derived forms insert their widgets at index 0, which keeps
  // the button row at the bottom.
  MainLayout->addLayout(K_ApplyCancelOKRow(
      this, BtApply, BtCancel, BtOK, p3::Ru("ОК"), [this] { BtApplyClick(); }, [this] { BtCancelClick(); },
      [this] { BtOKClick(); }));
}

void TK_FormQzBase0::FormShow() {
  SaveMode = 3;
  DataSaved = false;
  ResetDataChanged();
  CloseCode = 0;
}

void TK_FormQzBase0::SetDataChanged() {
  DataChanged = true;
  BtOK->setText("OK");
  BtCancel->setEnabled(true);
  BtApply->setEnabled(true);
}

// Besides the buttons this clears CloseCode, so a button code from an earlier attempt cannot
// answer the next close question.
void TK_FormQzBase0::ResetDataChanged() {
  CloseCode = 0;
  DataChanged = false;
  BtOK->setText(p3::RuQString("Выход"));
  BtCancel->setEnabled(false);
  BtApply->setEnabled(false);
}

// ApplyCode receives every code. The plain Apply callback takes no code and could not tell closing
// from saving, so it is left out for 4.
void TK_FormQzBase0::CallDataSaved(uint8_t code) {
  if (EditCont.ApplyCode) EditCont.ApplyCode(this, code);
  else if (EditCont.Apply && code != 4) EditCont.Apply();
}

// Overrides put the edited values into the data first and then call this, so the callback already
// sees the new values. SavedOut, when set, passes the result to the modal caller and stays true
// even if the window is later cancelled.
void TK_FormQzBase0::SaveData() {
  CallDataSaved(SaveMode);
  if (EditCont.Frame.Obj) K_SetChangeSubTreeFlags(EditCont.Frame.Obj, 0);
  DataSaved = true;
  if (SavedOut) *SavedOut = true;
  ResetDataChanged();
}

// Code 0 holds for this one save. SaveMode returns to 3 so that a later save on closing is
// reported as saved and closed.
void TK_FormQzBase0::BtApplyClick() {
  SaveMode = 0;
  SaveData();
  SaveMode = 3;
}

void TK_FormQzBase0::BtOKClick() {
  // A nonzero CloseCode makes FormCloseQuery skip its question and take the code itself as the
  // answer. The saving happens there, not here.
  CloseCode = 6;
  SetModalResult(p3::mrOk);
  // A modal window ends through its modal result; a modeless one has no such loop and must be
  // closed directly.
  if (!IsModalShown()) close();
}

void TK_FormQzBase0::BtCancelClick() {
  CloseCode = 7;
  SetModalResult(p3::mrCancel);
  if (!IsModalShown()) close();
}

// Decides whether the window may close, and saves on the way. With changes and CloseCode 0, as
// when closed by the window frame, the user is asked: yes saves and closes, no closes without
// saving, cancel keeps the window open. Without changes the answer stays 0 and it closes silently.
bool TK_FormQzBase0::FormCloseQuery() {
  int answer = CloseCode;
  if (DataChanged && CloseCode == 0)
    answer = p3::MessageDlg(p3::Ru("Данные были изменены - запомнить?"), p3::mtConfirmation, p3::mbYesNoCancel);
  if (answer == p3::mrCancel) {
    // Cleared so that the next attempt to close asks again.
    CloseCode = 0;
    return false;
  }
  if (answer == p3::mrYes && DataChanged) SaveData();
  return true;
}

void TK_FormQzBase0::FormClose(TN_CloseAction& Action) {
  ForgetData();
  CallDataSaved(4);
  // Both callbacks are dropped after code 4, so nothing can be reported to the caller once the
  // window has closed.
  EditCont.ApplyCode = nullptr;
  EditCont.Apply = nullptr;
  TK_FormBase::FormClose(Action);
}

// ---------------- the grid form ----------------

TK_FormQzBase::TK_FormQzBase(QWidget* AParent) : TK_FormQzBase0(AParent) {
  FrameRAEdit = new TK_FrameRAEdit(this);
  FrameRAEdit->setObjectName("FrameRAEdit");
  MainLayout->insertWidget(0, FrameRAEdit, 1);
  FRAData = new TK_FRAData(FrameRAEdit);
  FRAData->SetOnDataChange([this] { SetDataChanged(); });
  SaveMode = 3;
}

// The body runs before QWidget deletes its children, so FrameRAEdit still exists while FRAData,
// which was built on it, is destroyed.
TK_FormQzBase::~TK_FormQzBase() { delete FRAData; }

void TK_FormQzBase::FormShow() {
  TK_FormQzBase0::FormShow();
  DataType = EditCont.DataType;
  // A type given by the caller wins; the form's default serves only when TypeCode is 0. For
  // "arrayof TK_QzWebScript" the 8-character prefix is cut off, "TK_QzWebScript" is looked up and
  // the array flag is added. "TK_QzWebCartWin" has no prefix and is looked up whole.
  if (DataType.TypeCode == 0 && !DefDataTypeName.empty()) {
    const std::string arrayOf = "arrayof ";
    const bool isArray = DefDataTypeName.rfind(arrayOf, 0) == 0;
    DataType = K_GetSPLTypeCode(isArray ? DefDataTypeName.substr(arrayOf.size()) : DefDataTypeName);
    if (isArray) DataType.TypeFlags |= K_ffArray;
  }
  if (EditExt) {
    FrameModes = EditExt->AddModes;
    if (FrDescrTypeName.empty()) FrDescrTypeName = EditExt->FrDescrTypeName;
  }
  // the form applies by its own buttons: the frame neither applies on each
  // change nor marks the archive changed by itself
  FrameModes.Exclude(K_ramAutoApply);
  FrameModes.Exclude(K_ramMarkArchChanged);
  // The order sets the priority: the form's own modes are added after the exclusions above, and
  // SkipModes is cleared last, so it beats both the caller's modes and OwnModes.
  FrameModes |= OwnModes;
  for (int i = 0; i < 5; ++i) FrameModes.Bytes[i] &= uint8_t(~SkipModes.Bytes[i]);
  // A description type is used only when its name can be found; otherwise the columns come from
  // the fields of DataType.
  if (!FrDescrTypeName.empty() && K_FindSPLType(FrDescrTypeName))
    FRAData->PrepFrameByFDTypeName({}, FrameModes, 0x7000, 0, 0, FrDescrTypeName, {}, DataType, EditedData);
  else
    FRAData->PrepFrameByFields({}, FrameModes, 0x7000, 0, {}, nullptr, {}, {}, DataType, EditedData);
  // Drops any change reported while the frame was being filled, so the window opens with nothing
  // to save.
  ResetDataChanged();
}

void TK_FormQzBase::SaveData() {
  FRAData->StoreData();
  TK_FormQzBase0::SaveData();
}

// The base reports code 4 first, so the frame's context still exists during the caller's callback.
void TK_FormQzBase::FormClose(TN_CloseAction& Action) {
  TK_FormQzBase0::FormClose(Action);
  FRAData->FreeContext();
}

// ---------------- the script list ----------------

TK_FormQzScript::TK_FormQzScript(QWidget* AParent) : TK_FormQzBase(AParent) {
  setObjectName("K_FormQzScript");
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar1");
  QAction* add = ToolBar->addAction(p3::RuQString("Добавить"));
  add->setObjectName("AddEventScript");
  connect(add, &QAction::triggered, this, [this] { K_RunGuarded([this] { AddEventScriptExecute(); }); });
  MainLayout->insertWidget(0, ToolBar);
  BtApply->hide();
  SkipModes.Include(K_ramRowNumbers);  // the rows are captioned by their events
  DefDataTypeName = "arrayof TK_QzWebScript";
  OwnModes = TK_RAFrModeFlags{K_ramAddRows, K_ramInsRows};
  FRAData->NoFirstRecord = 1;  // an empty list shows no row
}

void TK_FormQzScript::FormShow() {
  TK_FormQzBase::FormShow();
  const int32_t n = FrameRAEdit->GetDataRowInd(-1);
  // The list is sized to the larger of the two counts, for example 3 captions for ElemCount 3 and
  // n 2, because it is indexed below by data row, not by position.
  FrameRAEdit->RowCaptions.assign(size_t(FRAData->ElemCount > n ? FRAData->ElemCount : n), {});
  for (int32_t i = 0; i < n; ++i) {
    const int32_t r = FrameRAEdit->GetDataRowInd(i);
    if (void* p = FrameRAEdit->CellPtr(0, r)) FrameRAEdit->RowCaptions[size_t(r)] = K_QzGetStr(p);
  }
  FrameRAEdit->RebuildGridInfo();
}

// Gives the event names in the order the rows are shown. A row without a cell yields an empty
// string, so index i still means row i.
std::vector<std::string> TK_FormQzScript::RowEvents() const {
  std::vector<std::string> r;
  const int32_t n = FrameRAEdit->RowCount > 0 ? FrameRAEdit->GetDataRowInd(-1) : 0;
  for (int32_t i = 0; i < n; ++i) {
    void* p = FrameRAEdit->CellPtr(0, FrameRAEdit->GetDataRowInd(i));
    r.push_back(p ? K_QzGetStr(p) : std::string());
  }
  return r;
}

void TK_FormQzScript::AddEventScriptExecute() {
  std::string event;
  const std::string caption = p3::Ru("События");
  const auto& chooseEvent = K_QzEditorChoiceHooks().ChooseEvent;
  const bool chosen =
      chooseEvent ? chooseEvent("Events", event, caption) : K_SelectIniSectionKey("Events", event, caption);
  if (!chosen || event.empty()) return;
  const std::vector<std::string> events = RowEvents();
  for (size_t i = 0; i < events.size(); ++i) {
    // An event may have only one record. A repeated choice moves the cursor to the existing row
    // instead; grid rows count from 1 here, so index 2 selects row 3.
    if (events[i] != event) continue;
    QApplication::beep();
    p3::MessageDlg(p3::Ru("Ракция на событие \"") + event + p3::Ru("\" уже есть"), p3::mtWarning, p3::mbOK);
    FrameRAEdit->SetCurCell(FrameRAEdit->CurGridCol > 0 ? FrameRAEdit->CurGridCol : 1, int32_t(i) + 1);
    return;
  }
  // Taken before the insertion, since afterwards the list is no longer empty. The first row needs
  // the grid layout rebuilt, later ones only a repaint.
  const bool first = events.empty();
  if (!FrameRAEdit->InsRecordLines(0, 1)) return;
  // Counted again after the insertion; the name goes into the last shown row, n - 1.
  const int32_t n = FrameRAEdit->GetDataRowInd(-1);
  const int32_t r = FrameRAEdit->GetDataRowInd(n - 1);
  if (void* p = FrameRAEdit->CellPtr(0, r)) K_QzSetStr(p, event);
  if (FrameRAEdit->RowCaptions.size() <= size_t(r)) FrameRAEdit->RowCaptions.resize(size_t(r) + 1);
  FrameRAEdit->RowCaptions[size_t(r)] = event;
  if (first) FrameRAEdit->RebuildGridInfo();
  else FrameRAEdit->Repaint();
  SetDataChanged();
}

void TK_FormQzScript::SaveData() {
  // The names are read before StoreData and written back over the stored records by index, up to
  // the shorter of the two lists.
  const std::vector<std::string> events = RowEvents();
  FRAData->StoreData();
  // the event names follow the rows, whatever the grid stored
  if (TK_RArray* a = EditedData ? K_GetRArrayAt(EditedData) : nullptr)
    for (int32_t i = 0; i < a->ALength() && size_t(i) < events.size(); ++i) K_QzSetStr(a->ElemPtr(i), events[size_t(i)]);
  // Calls the protocol's SaveData directly, passing over TK_FormQzBase, whose version would store
  // the frame again on top of the names just written.
  TK_FormQzBase0::SaveData();
}

// ---------------- the opener ----------------

namespace {

// The map is built on first use, so a class can be registered during static initialization
// whatever the order of the source files.
std::map<std::string, TK_QzFormMaker>& FormClasses() {
  static std::map<std::string, TK_QzFormMaker> m{
      {"TK_FormQzScript", [] { return static_cast<TK_FormQzBase0*>(new TK_FormQzScript); }},
      {"TK_FormQzBase", [] { return static_cast<TK_FormQzBase0*>(new TK_FormQzBase); }},
  };
  return m;
}

}  // namespace

// Registering a name again replaces its maker, the two built-in ones included.
void K_RegQzFormClass(const std::string& AName, TK_QzFormMaker AMaker) { FormClasses()[AName] = AMaker; }

// The ini name is set before BaseFormInit, and the context, data and caption before FormShow,
// which reads them to build the frame.
void K_InitQzEditForm(TK_FormQzBase0* form, void* data, TK_RAEditFuncCont& cont) {
  TK_RAEditContext* ext = K_RAEditContextExt(cont);
  if (ext && !ext->IniName.empty()) form->BFIniName = ext->IniName;
  TN_BaseForm::BaseFormInit(form, static_cast<TN_BaseForm*>(cont.OwnerForm));
  form->EditCont = cont;
  form->EditExt = ext;
  form->EditedData = data;
  if (!cont.Caption.empty()) form->SetCaption(cont.Caption);
  form->FormShow();
}

bool K_OpenQzEditForm(void* data, TK_RAEditFuncCont& cont) {
  TK_RAEditContext* ext = K_RAEditContextExt(cont);
  const std::string cls = ext && !ext->FormContext.empty() ? ext->FormContext : std::string("TK_FormQzBase");
  const auto it = FormClasses().find(cls);
  // False is returned for an unregistered class too, so the caller cannot tell it from a window
  // closed without saving.
  if (it == FormClasses().end()) return false;
  TK_FormQzBase0* form = it->second();
  K_InitQzEditForm(form, data, cont);
  return K_ShowQzEditForm(form, cont.ShowMode || (ext && ext->NonModal));
}

bool K_ShowQzEditForm(TK_FormQzBase0* form, bool modeless) {
  if (modeless) {
    form->show();
    return false;
  }
  bool saved = false;
  // The pointer refers to a local variable, which is valid only because ShowModal returns after
  // the window is done. The modeless branch therefore leaves SavedOut alone and returns false at
  // once; its results arrive through the callbacks.
  form->SavedOut = &saved;
  form->ShowModal();
  return saved;
}
