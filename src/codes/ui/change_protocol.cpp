// The dimension editors' shared change protocol.
#include "codes/ui/change_protocol.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include "codes/hooks.h"
#include "base/ini_values.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/grid_frame.h"
#include "forms/ui/tree_select.h"
#include "forms/ui/window_kit.h"
#include "tree/objects.h"
#include "tree/record_lists.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/type_codes.h"
#include "tree/type_descriptors.h"
#include "codes/ui/record_fields.h"
#include "platform/messages.h"
#include "platform/format.h"
#include "platform/strings.h"
#include "platform/text.h"
#include "tree/paths.h"
#include "platform/ui/messages_qt.h"

// Gives editor forms a common change cycle: the Changed flag drives the buttons, StoreCurrent
// writes the edits and OnApply tells the owner. Closing runs FormCloseQuery, which may ask and
// refuse, then FormClose, which reports, forgets the object and hands over the result of
// ShowModalStored. ButtonResult carries the pressed button's answer to AskToSave, so OK and Cancel
// close without a question. An optional object list follows the shown object, with listQuiet_
// muting its select handler while code changes the list. Free functions choose and rename objects,
// pair grids and word duplicate-code messages.
TN_UDBase* K_CSChooseObj(const std::string& caption, TN_UDBase* root, TK_UDFilter* filter, TN_UDBase* def) {
  if (const auto& choose = K_CSChoiceHooks().ChooseObj) return choose(caption, root, filter, def);
  TN_DirEntryPar entry;
  entry.Child = def;
  if (!K_SelectUDEntry(entry, root, {}, caption, filter)) return nullptr;
  return entry.Child;
}

// ApplyCode wins over Apply; with neither the result is an empty function, to be tested before it
// is called. A plain Apply is wrapped so that sender and code are ignored and false is returned.
std::function<bool(void* sender, uint8_t code)> K_CSApplyOf(TK_RAEditFuncCont& cont) {
  if (cont.ApplyCode) return cont.ApplyCode;
  if (!cont.Apply) return {};
  return [a = cont.Apply](void*, uint8_t) {
    a();
    return false;
  };
}

TN_BaseForm* K_CSOwnerForm(TK_RAEditFuncCont& cont) {
  // The static_cast takes OwnerForm for a QWidget unchecked; the qobject_cast then gives null for
  // a null pointer or another class.
  return qobject_cast<TN_BaseForm*>(static_cast<QWidget*>(cont.OwnerForm));
}

bool K_CSRenameObj(TN_UDBase* obj) {
  if (!obj) return false;
  // The dialog edits local copies, so a cancelled rename leaves the object as it was.
  std::string name = obj->ObjName.str(), aliase = obj->ObjAliase.str();
  if (!K_EditNameAndAliase(name, aliase)) return false;
  obj->ObjName = name;
  obj->ObjAliase = p3::HString(aliase);
  if (TN_UDBase* folder = obj->Owner) {
    // The names are made unique among the folder's children after they are assigned, so they may
    // end up different from what was typed.
    folder->SetUniqChildName(obj, 0);
    folder->SetUniqChildName(obj, 1);
    TN_UDBase::RebuildVNodes(folder);
  }
  return true;
}

TK_CSTwoGrids K_CSBuildTwoGrids(QWidget* owner, const char* leftName, const char* rightName,
                                const char* const buttonNames[4], const char* const hintsUtf8[4], int rightStretch) {
  // The captions run parallel to buttonNames and hintsUtf8, and the buttons land in g.Buttons in
  // the same order.
  static const char* const captions[4] = {">", ">>", "X<", "X<<"};
  TK_CSTwoGrids g;
  auto* lay = new QHBoxLayout(owner);
  lay->setContentsMargins(0, 0, 0, 0);
  g.Left = new TK_FrameRAEdit(owner);
  g.Left->setObjectName(leftName);
  g.Right = new TK_FrameRAEdit(owner);
  g.Right->setObjectName(rightName);
  auto* mid = new QVBoxLayout;
  for (int i = 0; i < 4; ++i) {
    auto* b = new QPushButton(captions[i], owner);
    b->setObjectName(buttonNames[i]);
    b->setToolTip(p3::RuQString(hintsUtf8[i]));
    mid->addWidget(b);
    g.Buttons[i] = b;
  }
  mid->addStretch(1);
  lay->addWidget(g.Left, 1);
  lay->addLayout(mid);
  // The left grid has stretch 1, so a rightStretch of 2 gives the right one twice its share of the
  // width.
  lay->addWidget(g.Right, rightStretch);
  return g;
}

QHBoxLayout* TK_FormCSEditBase::AddIDRow(QLineEdit*& edID) {
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("ID :", this));
  edID = new QLineEdit(this);
  edID->setObjectName("EdID");
  edID->setReadOnly(true);
  row->addWidget(edID, 1);
  // Index 0 puts the row above whatever MainLayout already holds.
  MainLayout->insertLayout(0, row);
  return row;
}

TK_FormCSEditBase::TK_FormCSEditBase(QWidget* AParent) : TK_FormBase(AParent) {
  MainLayout = new QVBoxLayout(this);
  MainLayout->setContentsMargins(2, 2, 2, 2);
  QHBoxLayout* bottom = K_ApplyCancelOKRow(
      this, BtApply, BtCancel, BtOK, "", [this] { ApplyExecute(); }, [this] { CancelExecute(); },
      [this] { OKExecute(); });
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  // the descendants put their controls first; the buttons and the status bar
  // end the layout
  MainLayout->addLayout(bottom);
  MainLayout->addWidget(StatusBar);
  // This touches the three buttons, so it must follow K_ApplyCancelOKRow.
  SetUnchangedState();
}

void TK_FormCSEditBase::SetChangedState() {
  Changed = true;
  BtOK->setText("OK");
  BtCancel->setEnabled(true);
  BtApply->setEnabled(true);
}

void TK_FormCSEditBase::SetUnchangedState() {
  Changed = false;
  // With nothing to store the OK button merely closes the form, and its caption says so.
  BtOK->setText(p3::RuQString("Выход"));
  BtCancel->setEnabled(false);
  BtApply->setEnabled(false);
}

// Tells whether closing may go on. An answer left by OK (mrYes) stores without asking and one left
// by Cancel (mrNo) drops the edits; with another value the user is asked, and a reply other than
// Yes or No keeps the form open.
bool TK_FormCSEditBase::AskToSave() {
  if (!Changed) return true;
  int answer = ButtonResult;
  if (answer != p3::mrYes && answer != p3::mrNo)
    answer = p3::MessageDlg(p3::Ru("Данные были изменены - запомнить?"), p3::mtConfirmation, p3::mbYesNoCancel);
  if (answer == p3::mrNo) return true;
  if (answer != p3::mrYes) return false;
  if (StoreCurrent()) return true;
  ButtonResult = 0;  // a failed store counts as Cancel
  return false;
}

void TK_FormCSEditBase::ShowWarning(const std::string& text) {
  StatusBar->showMessage(p3::ToQString(text));
  QApplication::beep();
  p3::MessageDlg(text, p3::mtWarning, p3::mbOK);
}

void TK_FormCSEditBase::CallOnApply(uint8_t code) {
  if (OnApply) OnApply(this, code);
}

void TK_FormCSEditBase::ApplyExecute() {
  if (!Changed || !StoreCurrent()) return;
  CallOnApply(0);
  // The owner hears code 0 now, and FormClose later passes it 4.
  CloseReason = 4;
  AfterApply();
}

void TK_FormCSEditBase::OKExecute() {
  // The answer is set before closing, since FormCloseQuery reads it through AskToSave.
  ButtonResult = p3::mrYes;
  SetModalResult(p3::mrOk);
  // A modal form ends by its modal result; one shown otherwise has to be closed here.
  if (!IsModalShown()) close();
}

void TK_FormCSEditBase::CancelExecute() {
  ButtonResult = p3::mrNo;
  CloseReason = 4;
  SetModalResult(p3::mrCancel);
  if (!IsModalShown()) close();
}

bool TK_FormCSEditBase::ShowModalStored() {
  bool stored = false;
  // FormClose writes the outcome into this local, so no member of the form is read after ShowModal
  // returns.
  StoredOut = &stored;
  ShowModal();
  return stored;
}

TK_FrameUDList* TK_FormCSEditBase::AddObjectList(const char* AName, int32_t AClassInd,
                                                 const std::string& ADialogCaption, const char* AIniSuffix) {
  FrameUDList = new TK_FrameUDList(this);
  FrameUDList->setObjectName(AName);
  FrameUDList->UDFilter.AddItem(new TK_UDFilterClassSect(1, AClassInd));
  FrameUDList->DialogCaption = ADialogCaption;
  ListIniSuffix = AIniSuffix;
  FrameUDList->OnSelect = [this](QObject*, TN_UDBase* AObj) {
    // Changes made by code, empty choices and the object already shown are passed over.
    if (listQuiet_ || !AObj || AObj == ShownObject()) return;
    K_RunGuarded([this, AObj] {
      // When the switch is refused, the shown object goes back to the top, so list and form agree.
      if (!ShowListed(AObj)) ListObject(ShownObject());
    });
  };
  return FrameUDList;
}

void TK_FormCSEditBase::ListObject(TN_UDBase* AObj) {
  if (!FrameUDList || !AObj) return;
  // The rollback restores the former value, so a nested quiet stretch does not unmute the handler
  // early.
  const QScopedValueRollback<bool> quiet(listQuiet_, true);
  FrameUDList->AddUDObjToTop(AObj, AObj->Owner);
}

TN_UDBase* TK_FormCSEditBase::ListedOrLast(TN_UDBase* AGiven) {
  if (!FrameUDList) return AGiven;
  if (AGiven) {
    ListObject(AGiven);
    return AGiven;
  }
  // The selection is handed to the caller as the result, so the select handler is kept quiet.
  const QScopedValueRollback<bool> quiet(listQuiet_, true);
  FrameUDList->InitByPathIndex(-1);
  return FrameUDList->SelectedUDObj;
}

void TK_FormCSEditBase::RelistRenamed() {
  if (!FrameUDList || !ShownObject()) return;
  // Rebuilding the top name would touch another object's entry here, so the shown object is listed
  // instead.
  if (FrameUDList->SelectedUDObj != ShownObject()) {
    ListObject(ShownObject());
    return;
  }
  const QScopedValueRollback<bool> quiet(listQuiet_, true);
  FrameUDList->RebuildTopUDObjName();
}

void TK_FormCSEditBase::CurStateToMemIni() {
  TK_FormBase::CurStateToMemIni();
  if (FrameUDList && N_CurMemIni && !BFIniName.empty())
    N_StringsToMemIni(BFIniName + ListIniSuffix, FrameUDList->PathList);
}

void TK_FormCSEditBase::MemIniToCurState() {
  TK_FormBase::MemIniToCurState();
  if (!FrameUDList || !N_CurMemIni || BFIniName.empty()) return;
  N_MemIniToStrings(BFIniName + ListIniSuffix, FrameUDList->PathList);
  // Surplus paths are cut from the end: twelve read with a HistoryMax of ten lose the last two.
  while (FrameUDList->PathList.Count() > FrameUDList->HistoryMax)
    FrameUDList->PathList.Delete(FrameUDList->PathList.Count() - 1);
}

bool TK_FormCSEditBase::FormCloseQuery() {
  if (!AskToSave()) {
    // A refused close forgets the button's answer; otherwise the next attempt would reuse it
    // without asking.
    ButtonResult = 0;
    return false;
  }
  return true;
}

void TK_FormCSEditBase::FormClose(TN_CloseAction& Action) {
  // The owner is told while the current object is still set, before ForgetCurrent. StoredOut is
  // then filled and cleared, as it points into the ShowModalStored call.
  CallOnApply(CloseReason);
  ForgetCurrent();
  if (StoredOut) *StoredOut = Stored;
  StoredOut = nullptr;
  TK_FormBase::FormClose(Action);
}

// The description object words the message itself: its GetErrorMessage gets the code and both
// rows, and the text is read from the ErrorMessage field of its first record. Without such an
// object, field or text the parts are joined, as in "A1 3 7".
std::string K_CSDupCodeMessage(TN_UDBase* descrObj, const std::string& code, int32_t row1, int32_t row2) {
  auto* obj = dynamic_cast<TK_UDRArray*>(descrObj);
  if (obj && obj->R && obj->R->ElemCount > 0) {
    p3::TStringList args;
    args.Add(code);
    args.Add(p3::IntToStr(row1));
    args.Add(p3::IntToStr(row2));
    K_CallSPLMethod(obj, "GetErrorMessage", &args);
    TK_UDFieldsDescr* d = K_GetTypeDescr(obj->R->ElemSType.TypeCode);
    const int32_t fi = d ? d->IndexOfField("ErrorMessage") : -1;
    if (fi >= 0) {
      const std::string text = p3cs::StrField(obj->R->FirstElemPtr(), d->FDFieldsArray[size_t(fi)].FieldPos);
      if (!text.empty()) return text;
    }
  }
  return code + " " + p3::IntToStr(row1) + " " + p3::IntToStr(row2);
}

QPushButton* TK_FormCSEditBase::AddButton(QHBoxLayout* row, const char* name, const char* caption,
                                          std::function<void()> run) {
  auto* b = new QPushButton(p3::RuQString(caption), this);
  b->setObjectName(name);
  row->addWidget(b);
  // The connection keeps run for itself, and with the form as context it ends when the form is
  // destroyed.
  connect(b, &QPushButton::clicked, this, [run = std::move(run)] { K_RunGuarded(run); });
  return b;
}
