// The record-array editor window and its edit functions: the change
// protocol (unchanged and changed look, Apply, OK, Cancel, the "to All"
// variants that close a chain of nested editors, the close question), the
// core editor that opens or reuses a window on a context, and the entries
// of the edit-function registry built on it.
#include "forms/ui/record_editor.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "forms/hooks.h"
#include "forms/ui/language_texts.h"
#include "forms/ui/window_kit.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_object.h"
#include "tree/type_codes.h"

namespace {

// A mode set from the number the registrations give (its first four bytes).
TK_RAFrModeFlags ModesOf(uint32_t v) {
  // The lowest byte of the number goes to Bytes[0]: 0x5308 becomes 08, 53, 00, 00.
  TK_RAFrModeFlags m;
  for (int i = 0; i < 4; ++i) m.Bytes[i] = uint8_t(v >> (8 * i));
  return m;
}

std::string ChangedQuestion() { return p3::Ru("Данные были изменены - запомнить?"); }

}  // namespace

// Builds the controls only. A window is usable after InitState, then a preparation of FRAData,
// then InitControls, in that order.
TK_FormRAEdit::TK_FormRAEdit(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("FormRAEdit");
  setMinimumWidth(215);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  // The window never gets narrower than its buttons (fitting it to a small
  // grid would cut their captions).
  lay->setSizeConstraint(QLayout::SetMinimumSize);
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  lay->addWidget(ToolBar);
  FrameRAEdit = new TK_FrameRAEdit(this);
  FrameRAEdit->setObjectName("FrameRAEdit");
  lay->addWidget(FrameRAEdit, 1);
  auto* bottom = new QHBoxLayout;
  lay->addLayout(bottom);
  auto button = [&](const char* name) {
    QPushButton* b = p3::NewButton(this, name, {});
    bottom->addWidget(b);
    return b;
  };
  auto action = [&](const char* name, const char* caption, std::function<void()> run) {
    return p3::AddAction(this, name, caption, {}, std::move(run));
  };
  bottom->addStretch(1);
  BtApply = button("BtApply");
  BtCancel = button("BtCancel");
  BtCancelToAll = button("BtCancelToAll");
  BtOK = button("BtOK");
  BtOKToAll = button("BtOKToAll");
  ActApply = action("Apply", "Apply", [this] { ApplyExecute(); });
  ActOK = action("OK", "OK", [this] { OKExecute(); });
  ActCancel = action("Cancel", "Cancel", [this] { CancelExecute(); });
  ActOKToAll = action("OKToAll", "OK to All", [this] { OKToAllExecute(false); });
  ActCancelToAll = action("CancelToAll", "Cancel to All", [this] { CancelToAllExecute(); });
  ActViewAsMatrix = action("ViewAsMatrix", "ViewAsMatrix", [this] { ViewAsMatrixExecute(); });
  ActViewAsMatrix->setVisible(false);
  // Ties a button to its action. The caption is copied once and only the enabled state is followed
  // later, so the captions SetChangedLook and SetUnchangedLook put on the buttons are not
  // overwritten by a change of the action.
  auto bind = [](QPushButton* b, QAction* a) {
    b->setText(a->text());
    connect(b, &QPushButton::clicked, a, &QAction::trigger);
    connect(a, &QAction::changed, b, [b, a] { b->setEnabled(a->isEnabled()); });
  };
  bind(BtApply, ActApply);
  bind(BtCancel, ActCancel);
  bind(BtCancelToAll, ActCancelToAll);
  bind(BtOK, ActOK);
  bind(BtOKToAll, ActOKToAll);
  FRAData = new TK_FRAData(FrameRAEdit);
  K_ApplyLangTextsToComponents(this);
}

// FRAData is already null here when FormCloseQuery has let the window close; otherwise it is
// released now, while the frame it was made on still exists.
TK_FormRAEdit::~TK_FormRAEdit() { delete FRAData; }

// Starts an editing session, in a new window or a reused one. SaveAnswer 0 means that no button
// has answered the save question yet. CloseCode is what OnApply receives at the close: 4 unless a
// button changes it, 3 for OK with changes, 2 for OK to All with changes, 1 for either "to All"
// button without changes to report.
void TK_FormRAEdit::InitState() {
  SetUnchangedLook();
  SaveAnswer = 0;
  DataStored = false;
  CloseCode = 4;
  // The look follows the data through these two callbacks: an edit turns it to changed, a save
  // turns it back.
  FRAData->SetOnDataChange([this] { SetChangedLook(); });
  FRAData->SetOnDataSaved([this] { SetUnchangedLook(); });
  FrameRAEdit->OnDataApply = [this] { ApplyExecute(); };
  // A nested editor asks from inside its own close: this window closes
  // once that close is over, so a chain of editors closes one by one.
  FrameRAEdit->OnCancelToAll = [this] {
    QTimer::singleShot(0, this, [this] { K_RunGuarded([this] { CancelToAllExecute(); }); });
  };
  FrameRAEdit->OnOKToAll = [this] {
    QTimer::singleShot(0, this, [this] { K_RunGuarded([this] { OKToAllExecute(true); }); });
  };
}

void TK_FormRAEdit::SetChangedLook() {
  DataChanged = true;
  for (QAction* a : {ActApply, ActCancel, ActCancelToAll}) a->setEnabled(true);
  BtOK->setText("OK");
  BtOKToAll->setText("OK to All");
}

void TK_FormRAEdit::SetUnchangedLook() {
  DataChanged = false;
  for (QAction* a : {ActApply, ActCancel, ActCancelToAll}) a->setEnabled(false);
  // Once something was applied the buttons keep reading "OK", even with nothing left to save; only
  // the three actions above are disabled.
  if (WasApplied) return;
  BtOK->setText("Exit");
  BtOKToAll->setText("Exit to All");
}

// Fits the actions and the tool bar to the prepared data. It reads ElemType and Modes from
// FRAData, so it must run after the frame is prepared. Row actions need both an array and
// K_ramAddRows, column actions only K_ramAddCols.
void TK_FormRAEdit::InitControls(const std::string& caption) {
  TK_FrameRAEdit* f = FrameRAEdit;
  const bool isArray = (FRAData->ElemType.TypeFlags & K_ffArray) != 0;
  const bool rowsEditable = isArray && FRAData->Modes.Has(K_ramAddRows);
  const bool colsEditable = FRAData->Modes.Has(K_ramAddCols);
  for (const char* n : {"ScrollToNextRow", "ScrollToPrevRow", "ScrollToFirstRow", "ScrollToLastRow",
                        "SwitchSRecordMode"})
    if (QAction* a = f->Action(n)) a->setVisible(isArray);
  for (const char* n : {"DelCol", "AddCol", "InsCol"})
    if (QAction* a = f->Action(n)) a->setVisible(colsEditable);
  for (const char* n : {"DelRow", "AddRow", "InsRow"})
    if (QAction* a = f->Action(n)) a->setVisible(rowsEditable);
  // The groups and the tool bar are emptied first because a reused window comes through here again
  // and would otherwise collect them twice.
  f->ActionGroups.clear();
  if (rowsEditable) f->ActionGroups.push_back({"AddRow", "InsRow", "DelRow"});
  f->ActionGroups.push_back({"CopyToClipBoard", "PasteFromClipBoard", "SetPasteFromClipboardMode"});
  f->ActionGroups.push_back({"TranspGrid", "RebuildGrid", "ClearSelected", "SendFVals"});
  if (isArray)
    f->ActionGroups.push_back({"ScrollToFirstRow", "ScrollToPrevRow", "ScrollToNextRow", "ScrollToLastRow",
                               "SwitchSRecordMode"});
  ToolBar->clear();
  // Actions hidden above are added too: a tool bar does not display an invisible action, so one
  // list serves every kind of data. A name the frame does not know is skipped.
  for (const char* n : {"RebuildGrid", "TranspGrid", "AddRow", "InsRow", "DelRow", "ClearSelected", "AddCol",
                        "DelCol", "ScrollToFirstRow", "ScrollToPrevRow", "ScrollToNextRow", "ScrollToLastRow",
                        "SwitchSRecordMode", "SendFVals", "SetPasteFromClipboardMode"})
    if (QAction* a = f->Action(n)) ToolBar->addAction(a);
  ToolBar->addAction(ActViewAsMatrix);
  if (!caption.empty()) SetCaption(caption);
}

void TK_FormRAEdit::ApplyExecute() {
  if (!FRAData) return;
  // On the first Apply this puts the "OK" captions in place before WasApplied is set, since
  // SetUnchangedLook leaves the captions alone from then on.
  if (!WasApplied) SetChangedLook();
  WasApplied = true;
  DataStored = FRAData->StoreData();
  // Code 0 tells the callback that this is an Apply and not a close, which reports 1 to 4. A
  // callback returning false counts as stored.
  DataStored = OnApply ? !OnApply(this, 0) : true;
}

// Ends the window by way of its modal result or by closing it directly. SaveAnswer and CloseCode
// must be set before the call, because FormCloseQuery reads them.
void TK_FormRAEdit::Finish(int32_t modalResult) {
  if (IsModalShown()) {
    SetModalResult(modalResult);
  } else {
    ModalResult = modalResult;
    Close();
  }
}

void TK_FormRAEdit::OKExecute() {
  // Any answer other than 0 keeps FormCloseQuery from asking the user again.
  SaveAnswer = 6;
  // Without changes the code stays at the 4 set by InitState.
  if (DataChanged) CloseCode = 3;
  Finish(1);
}

void TK_FormRAEdit::CancelExecute() {
  SaveAnswer = 7;
  Finish(2);
}

void TK_FormRAEdit::CancelToAllExecute() {
  ToAllMode = true;
  // Set ahead of CancelExecute, which may close the window and report the code before it returns.
  CloseCode = 1;
  CancelExecute();
  ToAllMode = false;
}

// With byFrame a nested editor passes its OK to All up. This window then counts as changed even if
// its own data was not edited, so it applies on closing and reports 2. From its own button without
// changes it reports 1.
void TK_FormRAEdit::OKToAllExecute(bool byFrame) {
  ToAllMode = true;
  if (byFrame) DataChanged = true;
  SaveAnswer = 6;
  // the code is known before the window closes: the caller receives it
  CloseCode = DataChanged ? 2 : 1;
  Finish(7);
  ToAllMode = false;
}

void TK_FormRAEdit::ViewAsMatrixExecute() {
  if (!FRAData) return;
  // Caption, type and data pointer are copied out before FreeContext, so the matrix frame is
  // prepared from values that do not depend on the released context.
  const std::string caption = FRAData->Caption;
  const TK_SPLDataType type = FRAData->DataType;
  void* data = FRAData->DataPtr;
  FRAData->FreeContext();
  FRAData->PrepMatrixFrameBySimpleType({}, {}, nullptr, caption, type, data);
}

// Decides whether the window may close and winds the session up. After an edit and OK, OnApply is
// called twice: with 0 from ApplyExecute, then with 3 as the close code.
bool TK_FormRAEdit::FormCloseQuery() {
  // The session was already wound up by an earlier query, so OnApply must not hear of the close
  // again.
  if (!FRAData) return true;
  int32_t answer = SaveAnswer;
  // Asked only when there are changes and no button has answered, for example when the window is
  // closed by its frame.
  if (DataChanged && SaveAnswer == 0) answer = p3::MessageDlg(ChangedQuestion(), p3::mtConfirmation, p3::mbYesNoCancel);
  // Returning here leaves the context untouched and the user goes on editing.
  if (answer == p3::mrCancel) return false;
  if (DataChanged && answer == p3::mrYes) {
    ApplyExecute();
    DataChanged = true;  // the close reports further changes with code 3
  }
  // The callback runs while FRAData still exists. The result is handed out before the form goes
  // away.
  if (OnApply) OnApply(this, CloseCode);
  if (DataStoredOut) *DataStoredOut = DataStored;
  delete FRAData;
  FRAData = nullptr;
  return true;
}

void TK_FormRAEdit::FormClose(TN_CloseAction& Action) {
  TN_BaseForm::FormClose(Action);
  // The form frees itself once closed, so callers must not delete it and must not rely on their
  // pointer after a close.
  Action = caFree;
}

void TK_FormRAEdit::showEvent(QShowEvent* e) {
  TN_BaseForm::showEvent(e);
  K_RunGuarded([this] { FrameRAEdit->RebuildGridInfo(); });
}

// ---------------------------------------------------------------- edit functions

void K_InitRAEditFuncContByUDObj(TN_UDBase* obj, TK_RAEditContext& cont, bool setDefaults) {
  // With no object the context is left as it was.
  if (!obj) return;
  TK_RArray* a = K_IsUDRArray(obj) ? static_cast<TK_UDRArray*>(obj)->R.get() : nullptr;
  // The default modes depend on the length: 0 or 1 elements give 0x5200, 2 or more give 0x5308.
  if (setDefaults) cont.AddModes = ModesOf(TK_RArray::ALength(a) < 2 ? 0x5200 : 0x5308);
  cont.Cont.Caption = obj->ObjAliase.empty() ? obj->ObjName.str() : obj->ObjAliase.str();
  cont.Cont.Frame.Obj = obj;
  cont.Cont.Frame.Array = a;
  // For an object that is not a record array, the array type and data type already in the context
  // stay.
  if (a) {
    cont.Cont.Frame.ArrayType = a->ArrayType();
    // The element's type with the array flag added, so the editor treats the data as the whole
    // array and not as one element.
    cont.Cont.DataType = TK_SPLDataType(a->ElemSType.TypeCode, a->ElemSType.TypeFlags | K_ffArray);
  }
}

TK_FormRAEdit* K_CreateFormRAEdit(const TK_RAEditContext* cont) {
  auto* f = new TK_FormRAEdit;
  TN_BaseForm* owner = nullptr;
  if (cont) {
    f->BFIniName = cont->IniName;
    // Only a non-modal editor gets an owner. The untyped pointer must have been stored as a
    // QWidget pointer; a widget that is not a TN_BaseForm gives no owner.
    if (cont->NonModal) owner = qobject_cast<TN_BaseForm*>(static_cast<QWidget*>(cont->Cont.OwnerForm));
    f->FrameRAEdit->CallerBlock = cont->Cont.Frame;
  }
  TN_BaseForm::BaseFormInit(f, owner);
  return f;
}

namespace {

// Shows an editor modally; whether it stored its data.
bool ShowRAEditModal(TK_FormRAEdit* f) {
  // FormCloseQuery writes the result here through DataStoredOut; it stays false if the window ends
  // without passing that query.
  bool stored = false;
  f->DataStoredOut = &stored;
  QPointer<TK_FormRAEdit> guard(f);
  f->ShowModal();
  // The form may have freed itself on closing, which the guard detects. If it is still alive, it
  // must lose its pointer to this local variable.
  if (guard) guard->DataStoredOut = nullptr;
  return stored;
}

// A prepared frame's caption when the caller gave none: the description's.
std::string CaptionFromDescr(const TK_FormRAEdit* f, const std::string& caption) {
  // The caller's caption wins, then the description's, then the one FRAData holds. The frame must
  // be prepared before the last two can be read.
  if (!caption.empty()) return caption;
  const std::string common = f->FRAData->FrDescr.Caption.Str();
  return common.empty() ? f->FRAData->Caption : common;
}

// The core editor; prepare (when set) prepares the frame in place of the
// context's own preparation and may set the caption.
bool RAEditByCont(void* data, TK_RAEditContext& c,
                  const std::function<void(TK_FormRAEdit* f, std::string& caption)>& prepare) {
  // A code that stays negative leads to a frame built from the fields; otherwise the frame is
  // built from the description type named in fdName.
  int32_t code = -1;
  std::string fdName;
  K_GetRAFormTypeName(c.FrDescrTypeName, c.FormContext, code, fdName, c.Cont.DataType);
  TK_FormRAEdit* f = nullptr;
  // Looks for an editor already open for the form that holds the calling frame.
  if (c.ReuseForm) {
    auto* caller = static_cast<TK_FrameRAEditCore*>(c.CallerFrame);
    auto* callerWidget = dynamic_cast<TK_FrameRAEdit*>(caller);
    auto* owner = qobject_cast<TN_BaseForm*>(callerWidget ? K_GetFrameOwnerForm(callerWidget) : nullptr);
    f = qobject_cast<TK_FormRAEdit*>(
        K_SearchOpenedForm(TK_FormRAEdit::staticMetaObject, {}, owner, {}, false, nullptr));
    // A window is reused only if it belongs to that same owner, is not closed and still has its
    // context; otherwise a new one is made.
    if (f && (!owner || f->BFOwnerForm != owner || f->IsClosed() || !f->FRAData)) f = nullptr;
    if (f) {
      // the reused editor's own changes are kept or dropped first
      if (f->DataChanged) {
        // Cancel returns before anything in the open editor is touched. Yes applies through the
        // old OnApply, which is replaced only further down. Any other answer loses the changes
        // with FreeContext.
        const int32_t answer = p3::MessageDlg(ChangedQuestion(), p3::mtConfirmation, p3::mbYesNoCancel);
        if (answer == p3::mrCancel) return false;
        if (answer == p3::mrYes) f->ApplyExecute();
      }
      f->FRAData->FreeContext();
    }
  }
  if (!f) f = K_CreateFormRAEdit(&c);
  f->InitState();
  // The callback with codes has priority. A plain Apply takes no code, so its wrapper drops it and
  // returns false, which ApplyExecute reads as stored.
  if (c.Cont.ApplyCode) f->OnApply = c.Cont.ApplyCode;
  else if (c.Cont.Apply) f->OnApply = [apply = c.Cont.Apply](void*, uint8_t) {
    apply();
    return false;
  };
  else f->OnApply = nullptr;
  f->FRAData->InPlace = c.Cont.Frame.Options[0] & 1;
  std::string caption = c.Cont.Caption;
  if (prepare) {
    prepare(f, caption);
  } else if (code < 0) {
    f->FRAData->PrepFrameByFields(c.SkipModes, c.AddModes, c.TypeFlagsMask, c.TypeFlagsValue, c.FieldInds, c.FrDescr,
                                  caption, "", c.Cont.DataType, data);
  } else {
    f->FRAData->PrepFrameByFDTypeName(c.SkipModes, c.AddModes, 0x7000, 0, c.GroupMask, fdName, caption,
                                      c.Cont.DataType, data);
    if (caption.empty()) caption = f->FRAData->Caption;
  }
  f->InitControls(caption);
  // K_CreateFormRAEdit set this for a new window only; a reused one still holds the block of its
  // previous caller.
  f->FrameRAEdit->CallerBlock = c.Cont.Frame;
  f->FrameRAEdit->ObjPath = c.DataPath;
  // A non-modal editor returns at once, before anything can be stored, so false says nothing about
  // the outcome; the caller learns it through OnApply.
  if (c.NonModal) {
    f->show();
    return false;
  }
  return ShowRAEditModal(f);
}

}  // namespace

bool K_RAEditByCont(void* data, TK_RAEditContext& c) { return RAEditByCont(data, c, {}); }

bool K_EditUDRAObj(TN_UDBase*& obj, void* ownerForm, bool nonModal,
                   std::function<bool(void* sender, uint8_t code)> applyMethod) {
  TK_RAEditContext c;
  K_InitRAEditFuncCont(c);
  K_InitRAEditFuncContByUDObj(obj, c, true);
  c.Cont.OwnerForm = ownerForm;
  c.NonModal = nonModal;
  c.Cont.ApplyCode = std::move(applyMethod);
  if (!K_IsUDRArray(obj)) return false;
  return K_RAEditByCont(static_cast<TK_UDRArray*>(obj)->RArrayFieldPtr(), c);
}

// The data is a reference to an object, and the record array inside that object is what gets
// edited.
bool K_EditUDRAObjByCont(void* data, TK_RAEditFuncCont& cont) {
  TN_UDBase* obj = data ? K_GetUDRefAt(data) : nullptr;
  if (!obj || !K_IsUDRArray(obj)) return false;
  TK_RAEditContext c;
  K_InitRAEditFuncCont(c);
  const TK_RAEditContext* ext = K_RAEditContextExt(cont);
  // The extended context is copied whole first, then its Cont is replaced by the caller's. The
  // other order would lose the caller's values.
  if (ext) c = *ext;
  c.Cont = cont;
  // Only this copy drops the extension; the caller's cont keeps its own.
  c.Cont.Ext.reset();
  c.NonModal = c.NonModal || cont.ShowMode;
  // Default modes are set only without an extended context, so modes given there survive. The
  // caption and object come from obj in both cases.
  K_InitRAEditFuncContByUDObj(obj, c, ext == nullptr);
  return K_RAEditByCont(static_cast<TK_UDRArray*>(obj)->RArrayFieldPtr(), c);
}

bool K_EditRAListByForm(void* data, TK_RAEditFuncCont& cont) {
  TK_RAEditContext c;
  K_InitRAEditFuncCont(c);
  if (const TK_RAEditContext* ext = K_RAEditContextExt(cont)) c = *ext;
  c.Cont = cont;
  c.Cont.Ext.reset();
  // The list is edited in a new window without an owner, whatever the caller's context says about
  // reuse.
  c.Cont.OwnerForm = nullptr;
  c.ReuseForm = 0;
  c.NonModal = c.NonModal || cont.ShowMode;
  // the description type named by the list's attributes builds the frame
  return RAEditByCont(data, c, [&c, data](TK_FormRAEdit* f, std::string& caption) {
    f->FRAData->PrepFrameByRAAttrs(c.SkipModes, c.AddModes, {}, 0, caption, data);
    caption = CaptionFromDescr(f, caption);
  });
}

// Returns the editor prepared but not shown; showing it is up to the caller.
TK_FormRAEdit* K_PrepFormRAEditByFDObj(const TK_RAFrModeFlags& skipModes, const TK_RAFrModeFlags& addModes,
                                       void* data, TN_UDBase* frDescrObj, const std::string& caption,
                                       TK_SPLDataType dataType) {
  TK_FormRAEdit* f = K_CreateFormRAEdit(nullptr);
  f->InitState();
  f->FRAData->PrepFrameByFDObj(skipModes, addModes, 0x7000, 0, 0, frDescrObj, caption, dataType, data);
  f->InitControls(CaptionFromDescr(f, caption));
  return f;
}

bool K_EditRArrayByFDObj(const TK_RAFrModeFlags& skipModes, const TK_RAFrModeFlags& addModes, void* data,
                         TN_UDBase* frDescrObj, const std::string& caption, TK_SPLDataType dataType) {
  return ShowRAEditModal(K_PrepFormRAEditByFDObj(skipModes, addModes, data, frDescrObj, caption, dataType));
}

bool K_EditRArrayByForm(const TK_RAFrModeFlags& skipModes, const TK_RAFrModeFlags& addModes, void* data,
                        TK_SPLDataType dataType, const std::string& caption, const std::string& dataPath,
                        void* ownerForm, const std::string& frDescrTypeName, const std::string& formContext,
                        const TK_RAFrDescr* frDescr, std::function<bool(void* sender, uint8_t code)> applyMethod,
                        const TK_RAFrameSettings* callerBlock, int32_t groupMask, uint32_t typeFlagsValue,
                        uint32_t typeFlagsMask) {
  TK_RAEditContext c;
  K_InitRAEditFuncCont(c);
  // Copied only when given, otherwise the block keeps what K_InitRAEditFuncCont left there.
  if (callerBlock) c.Cont.Frame = *callerBlock;
  c.SkipModes = skipModes;
  c.AddModes = addModes;
  c.Cont.DataType = dataType;
  c.Cont.Caption = caption;
  c.DataPath = dataPath;
  c.Cont.OwnerForm = ownerForm;
  c.FrDescrTypeName = frDescrTypeName;
  c.FormContext = formContext;
  c.FrDescr = frDescr;
  c.Cont.ApplyCode = std::move(applyMethod);
  c.GroupMask = groupMask;
  c.TypeFlagsValue = typeFlagsValue;
  c.TypeFlagsMask = typeFlagsMask;
  return K_RAEditByCont(data, c);
}

bool K_EditUDObjByForm(TN_UDBase* obj, TN_UDBase* parent, void* ownerForm,
                       std::function<bool(void* sender, uint8_t code)> applyMethod, bool nonModal) {
  if (!obj) return false;
  bool changed = false;
  // An editor for this kind of object is tried first. The callback is passed without being moved,
  // because the fallback below still needs it.
  if (K_EditUDObjData(obj, parent, changed, ownerForm, {}, nonModal ? 1 : 0, applyMethod)) return changed;
  if (!K_IsUDRArray(obj)) return false;
  TK_RAEditContext c;
  K_InitRAEditFuncCont(c);
  c.AddModes = {K_ramKeepOwnerWidth, K_ramFitColsToWindow};
  c.Cont.OwnerForm = ownerForm;
  c.Cont.ApplyCode = std::move(applyMethod);
  c.NonModal = nonModal;
  // K_InitRAEditFuncContByUDObj fills other members of this block but not Parent. Its last
  // argument is false so that the modes set above are kept.
  c.Cont.Frame.Parent = parent;
  K_InitRAEditFuncContByUDObj(obj, c, false);
  return K_RAEditByCont(static_cast<TK_UDRArray*>(obj)->RArrayFieldPtr(), c);
}

void K_InstallRAEditForms() {
  // The current hooks are read, one is replaced and the set is written back, so hooks installed by
  // others stay in force.
  TK_RAEditFormHooks h = K_RAEditFormHooks();
  h.EditByCont = &K_RAEditByCont;
  K_SetRAEditFormHooks(h);
}
