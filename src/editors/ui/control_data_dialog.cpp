// "Node Control Data Edit": the control data of one directory entry (name,
// code, flags, visual words) and of the object it holds, each flag word with
// its "..." button opening the flag dialog of its kind. Opened by the tree
// editor on its current node.
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/value_codes.h"
#include "editors/ui/flag_dialogs.h"
#include "editors/ui/object_selector.h"
#include "forms/dialog_routines.h"
#include "forms/ui/record_editor.h"
#include "forms/ui/startup_forms.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/tree_select.h"
#include "platform/ui/messages_qt.h"
#include "spl/code_items.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/view_updates.h"
#include "tree/visual_tree.h"

using p3::FromQString;
using p3::ToQString;

namespace {

// Fills a modal form from a copy of the node's directory entry and from the live object that entry
// points to, then writes both back when OK is pressed. EditNode drives it: it loads entry_, shows
// the form and repeats until StoreControls accepts the input or the user cancels. ChangeObject
// swaps only the object in the copy, so the tree keeps the old one until OK. The entry is written
// before the object's fields, so a refused entry leaves those fields as they were. Visual flags
// come in two sets, and one switch decides which set can be edited.
const char* const DateFormat = "dd.mm.yyyy hh:nn:ss";

// A flag edit with its "..." button: the button reads the edit (0 when
// unreadable), runs the dialog and writes the result in the same width.
QLineEdit* FlagEdit(QWidget* AParent, QFormLayout* ALay, const char* ACaption, const char* AName, int32_t ADigits,
                    std::function<uint32_t(uint32_t)> ADialog) {
  auto* row = new QHBoxLayout;
  auto* e = new QLineEdit(AParent);
  e->setObjectName(AName);
  auto* b = new QPushButton("...", AParent);
  // SetFlagsNumber finds the button again by this name, the edit's own name plus "Dots", so the
  // two must change together.
  b->setObjectName(QString(AName) + "Dots");
  b->setFixedWidth(24);
  row->addWidget(e, 1);
  row->addWidget(b);
  ALay->addRow(ACaption, row);
  // The edit is the context object, so the connection ends with it and the lambda never runs on a
  // deleted edit. ADialog is captured by value because it is called long after this function
  // returns.
  QObject::connect(b, &QPushButton::clicked, e, [e, ADigits, ADialog] {
    K_RunGuarded([&] {
      uint32_t w = 0;
      if (!K_ReadFlagWord(FromQString(e->text()), ADigits, w)) w = 0;
      e->setText(ToQString(K_FlagWordText(ADialog(w), ADigits)));
    });
  });
  return e;
}

QLineEdit* PlainEdit(QWidget* AParent, QFormLayout* ALay, const char* ACaption, const char* AName) {
  auto* e = new QLineEdit(AParent);
  e->setObjectName(AName);
  ALay->addRow(ACaption, e);
  return e;
}

// A "   Flags Number    " group with its "Set0" and "Set1" buttons.
QGroupBox* SetGroup(QWidget* AParent, const char* AName, QRadioButton*& ASet0, QRadioButton*& ASet1) {
  // Radio buttons exclude each other only among children of the same parent. Each group therefore
  // switches on its own, and SetFlagsNumber has to keep the entry and object groups in step.
  auto* g = new QGroupBox("   Flags Number    ", AParent);
  auto* l = new QHBoxLayout(g);
  ASet0 = new QRadioButton("Set0", g);
  ASet1 = new QRadioButton("Set1", g);
  ASet0->setObjectName(QString(AName) + "0");
  ASet1->setObjectName(QString(AName) + "1");
  l->addWidget(ASet0);
  l->addWidget(ASet1);
  return g;
}

// Visual flags are 16-bit words, so this wrapper narrows the value, while the other wrappers pass
// all 32 bits on.
uint32_t VDialog(uint32_t w) { return K_GetFormDTEVFlags()->SelectVTFlags(uint16_t(w)); }
uint32_t DirUDialog(uint32_t w) { return K_GetFormDTEDirUFlags()->SelectDirUFlags(w); }
uint32_t DEUDialog(uint32_t w) { return K_GetFormDTEDEUFlags()->SelectDEUFlags(w); }
uint32_t ObjDialog(uint32_t w) { return K_GetFormDTEObjFlags()->SelectObjFlags(w); }
uint32_t DEDialog(uint32_t w) { return K_GetFormDTEDEFlags()->SelectDEFlags(w); }

// The edit's word when readable, else AOld.
uint32_t ReadOr(const QLineEdit* AEdit, int32_t ADigits, uint32_t AOld) {
  uint32_t w = 0;
  // Unreadable text raises no error: the field silently keeps the value it had before.
  return K_ReadFlagWord(FromQString(AEdit->text()), ADigits, w) ? w : AOld;
}

}  // namespace

TK_FormDTECData::TK_FormDTECData() : TN_BaseForm(nullptr) {
  setObjectName("K_FormDTECData");
  SetCaption("Node Control Data Edit");
  auto* lay = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;
  lay->addLayout(groups);

  gbEntry = new QGroupBox(" Entry Data", this);
  auto* el = new QFormLayout(gbEntry);
  edDEName = PlainEdit(gbEntry, el, "Name:", "edDEName");
  edDECode = PlainEdit(gbEntry, el, "Code:", "edDECode");
  // The digit count follows the width of the word: 8 for a 32-bit word, 4 for a 16-bit visual
  // word.
  edDEFlags = FlagEdit(gbEntry, el, "Properties:", "edDEFlags", 8, &DEDialog);
  edDEVFlags0 = FlagEdit(gbEntry, el, "Visualisation:", "edDEVFlags0", 4, &VDialog);
  edDEVFlags1 = FlagEdit(gbEntry, el, "", "edDEVFlags1", 4, &VDialog);
  edDEUpdate = FlagEdit(gbEntry, el, "Update:", "edDEUpdate", 8, &DEUDialog);
  el->addRow(SetGroup(gbEntry, "rbDESet", rbDESet0, rbDESet1));
  groups->addWidget(gbEntry);

  gbObj = new QGroupBox(" Object Data", this);
  auto* ol = new QFormLayout(gbObj);
  edObjType = PlainEdit(gbObj, ol, "Type:", "edObjType");
  // The type is the class name of the object shown. It changes only when another object is chosen.
  edObjType->setReadOnly(true);
  edObjName = PlainEdit(gbObj, ol, "Name:", "edObjName");
  edObjAliase = PlainEdit(gbObj, ol, "Aliase:", "edObjAliase");
  edObjInfo = PlainEdit(gbObj, ol, "Info:", "edObjInfo");
  cbImage = new QComboBox(gbObj);
  cbImage->setObjectName("cbImage");
  // Without the buttons form there are no icons and the list stays empty. An item's position
  // equals its image number, which lets ShowObject select by index and StoreControls read the
  // number back from the text.
  const int images = N_ButtonsForm ? int(N_ButtonsForm->IconsList.size()) : 0;
  for (int i = 0; i < images; ++i) cbImage->addItem(QIcon(N_ButtonsForm->IconsList[i]), QString::number(i));
  ol->addRow("Image:", cbImage);
  edObjDate = PlainEdit(gbObj, ol, "Date", "edObjDate");
  edObjFlags = FlagEdit(gbObj, ol, "Properties:", "edObjFlags", 8, &ObjDialog);
  edObjVFlags0 = FlagEdit(gbObj, ol, "Visualisation:", "edObjVFlags0", 4, &VDialog);
  edObjVFlags1 = FlagEdit(gbObj, ol, "", "edObjVFlags1", 4, &VDialog);
  edObjUFlags0 = FlagEdit(gbObj, ol, "Update Dir:", "edObjUFlags0", 8, &DirUDialog);
  edObjUFlags1 = FlagEdit(gbObj, ol, "Update Entries:", "edObjUFlags1", 8, &DEUDialog);
  ol->addRow(SetGroup(gbObj, "rbObjSet", rbObjSet0, rbObjSet1));
  auto* objButtons = new QHBoxLayout;
  bnChangeObj = new QPushButton("Change object ...", gbObj);
  bnChangeObj->setObjectName("bnChangeObj");
  bnEdit = new QPushButton("Edit", gbObj);
  bnEdit->setObjectName("bnEdit");
  objButtons->addWidget(bnChangeObj);
  objButtons->addWidget(bnEdit);
  ol->addRow(objButtons);
  groups->addWidget(gbObj);

  lay->addLayout(K_OKCancelRow(this, bnOK, bnCancel));

  // Result 1 is the one value that makes EditNode store; any other result ends its loop with
  // nothing written.
  connect(bnOK, &QPushButton::clicked, this, [this] { SetModalResult(1); });
  connect(bnCancel, &QPushButton::clicked, this, [this] { SetModalResult(2); });
  // The clicked signal comes from the user only, not from setChecked, so SetFlagsNumber can set
  // all four buttons without calling itself again.
  for (QRadioButton* r : {rbDESet0, rbObjSet0})
    connect(r, &QRadioButton::clicked, this, [this] { SetFlagsNumber(0); });
  for (QRadioButton* r : {rbDESet1, rbObjSet1})
    connect(r, &QRadioButton::clicked, this, [this] { SetFlagsNumber(1); });
  connect(bnChangeObj, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { ChangeObject(); }); });
  connect(bnEdit, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { EditObject(); }); });
  // QLineEdit has no double-click signal, so eventFilter watches for the event instead.
  edObjInfo->installEventFilter(this);
}

bool TK_FormDTECData::eventFilter(QObject* AObj, QEvent* AEvent) {
  if (AObj == edObjInfo && AEvent->type() == QEvent::MouseButtonDblClick) {
    K_RunGuarded([this] {
      std::string text = FromQString(edObjInfo->text());
      TK_FormTextEdit* f = K_GetFormTextEdit(this, "");
      if (f && f->EditText(text, "Info", false)) edObjInfo->setText(ToQString(text));
    });
    // Returning true consumes the double click, so the line edit does not also select a word.
    return true;
  }
  return TN_BaseForm::eventFilter(AObj, AEvent);
}

void TK_FormDTECData::SetFlagsNumber(int32_t ASet) {
  // Qt refuses to uncheck the checked button of an exclusive group, so for set 1 this call may do
  // nothing. Checking button 1 on the next line then clears button 0.
  rbDESet0->setChecked(ASet == 0);
  rbDESet1->setChecked(ASet == 1);
  rbObjSet0->setChecked(ASet == 0);
  rbObjSet1->setChecked(ASet == 1);
  edDEVFlags0->setEnabled(ASet == 0);
  edDEVFlags1->setEnabled(ASet == 1);
  edObjVFlags0->setEnabled(ASet == 0);
  edObjVFlags1->setEnabled(ASet == 1);
  for (QLineEdit* e : {edDEVFlags0, edDEVFlags1, edObjVFlags0, edObjVFlags1})
    if (auto* b = findChild<QPushButton*>(e->objectName() + "Dots")) b->setEnabled(e->isEnabled());
}

void TK_FormDTECData::ShowObject(TN_UDBase* AObj) {
  // The shared empty object is displayed but cannot be edited here. With no object at all the
  // group is disabled too, and its fields keep their former text.
  gbObj->setEnabled(AObj && AObj != K_EmptyUDObj);
  if (!AObj) return;
  edObjType->setText(QString::fromLatin1(AObj->ClassType().Name));
  edObjName->setText(ToQString(AObj->ObjName.str()));
  edObjAliase->setText(ToQString(AObj->ObjAliase.str()));
  edObjInfo->setText(ToQString(AObj->ObjInfo.str()));
  edObjDate->setText(ToQString(K_DateTimeToStr(DateFormat, AObj->ObjDateTime)));
  edObjFlags->setText(ToQString(K_FlagWordText(AObj->ObjFlags, 8)));
  edObjVFlags0->setText(ToQString(K_FlagWordText(AObj->ObjVFlags[0], 4)));
  edObjVFlags1->setText(ToQString(K_FlagWordText(AObj->ObjVFlags[1], 4)));
  edObjUFlags0->setText(ToQString(K_FlagWordText(AObj->ObjUFlags[0], 8)));
  edObjUFlags1->setText(ToQString(K_FlagWordText(AObj->ObjUFlags[1], 8)));
  if (AObj->ImgInd >= 0 && AObj->ImgInd < cbImage->count()) cbImage->setCurrentIndex(AObj->ImgInd);
  else cbImage->setEditText(QString::number(AObj->ImgInd));
  image_ = AObj->ImgInd;
}

void TK_FormDTECData::ChangeObject() {
  K_PrepSelectUDBForm(K_ArchsRootObj, {});
  TN_DirEntryPar e;
  if (!K_ExecSelectUDBForm(e, "Select directory entry", {}) || !e.Child) return;
  // Showing the new object overwrites whatever was typed in the object fields for the previous
  // one.
  SetEntryObject(e.Child);
}

void TK_FormDTECData::SetEntryObject(TN_UDBase* AObj) {
  entry_.Child = AObj;
  ShowObject(AObj);
}

void TK_FormDTECData::EditObject() {
  TN_UDBase* obj = entry_.Child;
  // Only record arrays and string lists have an editor here; for other objects the button does
  // nothing.
  if (!obj || obj == K_EmptyUDObj) return;
  if (dynamic_cast<TK_UDRArray*>(obj)) {
    // The global is put back afterwards, so an outer edit that had set it finds its own object
    // again.
    TN_UDBase* prev = N_CurEditedUObj;
    N_CurEditedUObj = obj;
    K_EditUDObjByForm(obj, entry_.Parent, this);
    N_CurEditedUObj = prev;
  } else if (auto* sl = dynamic_cast<TK_UDStringList*>(obj)) {
    // The text form works on a copy, so cancelling it leaves the list alone. Accepting it changes
    // the object at once, and cancelling this dialog later does not undo that.
    p3::TStringList lines = sl->SL;
    if (TK_FormTextEdit* f = K_GetFormTextEdit(this, ""); f && f->EditStrings(lines, sl->ObjName.str(), false))
      sl->SL = lines;
  }
}

bool TK_FormDTECData::StoreControls() {
  TN_UDBase* parent = entry_.Parent;
  // Without a parent there is no directory to write to. Returning true closes the dialog, and the
  // object's fields are not stored either.
  if (!parent) return true;
  // Work goes on in a copy, so entry_ stays unchanged if the write is refused and the user tries
  // again.
  TN_DirEntryPar e = entry_;
  const uint32_t v0 = ReadOr(edDEVFlags0, 4, e.DEVFlags & 0xFFFF);
  const uint32_t v1 = ReadOr(edDEVFlags1, 4, e.DEVFlags >> 16);
  // Set 0 is the low half and set 1 the high half: v0 = 0x0012 and v1 = 0x0100 give 0x01000012.
  e.DEVFlags = (v0 & 0xFFFF) | (v1 << 16);
  e.DEFlags = ReadOr(edDEFlags, 8, e.DEFlags);
  bool ok = false;
  // ok stays false for empty text and for text that is no number, and the old code is then kept.
  // Surrounding blanks are accepted, so " 12 " gives 12.
  const int code = FromQString(edDECode->text()).empty() ? 0 : QString(edDECode->text()).trimmed().toInt(&ok);
  if (ok) e.DECode = code;
  e.DEName = FromQString(edDEName->text());
  // The entry is looked up again by its VCode, because its position in the directory may have
  // changed since it was read.
  const int index = parent->IndexOfDEField(int32_t(e.VCode), K_DEFieldVCode);
  if (index < 0) return true;  // the entry is gone: nothing to write
  e.DirIndex = index;
  // Protection is checked only when another object was chosen; editing the other entry fields does
  // not need it.
  if (e.Child != oldChild_) {
    const int status = parent->CheckDEProtection(parent->GetDirEntry(index), true);
    if (status >= 2) {
      QApplication::beep();
      N_MessageDlg(K_GetUDReplaceErrorText(status), 0, 4, "");
      // False sends EditNode round its loop, so the form opens again with the user's input still
      // in it.
      return false;
    }
  }
  int status = 0;
  {
    TK_TreeViewsUpdateScope scope;
    // The braces end the update scope before a message box can open below.
    status = parent->PutDirEntry(index, e);
  }
  if (status >= 2) {
    QApplication::beep();
    N_MessageDlg(K_GetUDReplaceErrorText(status), 0, 4, "");
    return false;
  }
  TN_UDBase* obj = e.Child;
  if (obj && obj != K_EmptyUDObj) {
    // From here on the live object itself is changed, so this must stay after the last refusal.
    obj->ObjVFlags[0] = uint16_t(ReadOr(edObjVFlags0, 4, obj->ObjVFlags[0]));
    obj->ObjVFlags[1] = uint16_t(ReadOr(edObjVFlags1, 4, obj->ObjVFlags[1]));
    obj->ObjUFlags[0] = ReadOr(edObjUFlags0, 8, obj->ObjUFlags[0]);
    obj->ObjUFlags[1] = ReadOr(edObjUFlags1, 8, obj->ObjUFlags[1]);
    obj->ObjFlags = ReadOr(edObjFlags, 8, obj->ObjFlags);
    obj->ObjName = FromQString(edObjName->text());
    obj->ObjAliase = p3::HString(FromQString(edObjAliase->text()));
    bool imgOk = false;
    const int img = cbImage->currentText().toInt(&imgOk);
    if (imgOk) obj->ImgInd = img;
    K_TryStrToDateTime(FromQString(edObjDate->text()), obj->ObjDateTime);
    obj->ObjInfo = p3::HString(FromQString(edObjInfo->text()));
  }
  {
    TK_TreeViewsUpdateScope scope;
    // Status 1 means nodes for the entry have to be added under the parent; otherwise the object's
    // existing nodes are rebuilt to show the new values.
    if (status == 1) {
      parent->AddChildVNodes(index);
    } else if (obj) {
      TN_UDBase::RebuildVNodes(obj);
    }
  }
  entry_ = e;
  // The stored object becomes the one that later replacements are compared with.
  oldChild_ = e.Child;
  return true;
}

bool TK_FormDTECData::EditNode(TN_VNode* ANode) {
  if (!ANode) return false;
  node_ = ANode;
  SetFlagsNumber(0);
  ANode->GetDirEntry(entry_);
  // Remembered before the user can choose another object, so that StoreControls can tell a
  // replacement from a plain edit.
  oldChild_ = entry_.Child;
  edDEVFlags0->setText(ToQString(K_FlagWordText(entry_.DEVFlags & 0xFFFF, 4)));
  edDEVFlags1->setText(ToQString(K_FlagWordText(entry_.DEVFlags >> 16, 4)));
  edDEFlags->setText(ToQString(K_FlagWordText(entry_.DEFlags, 8)));
  edDEName->setText(ToQString(entry_.DEName));
  edDECode->setText(QString::number(entry_.DECode));
  edDEUpdate->setText(ToQString(K_FlagWordText(0, 8)));
  ShowObject(entry_.Child);
  bool stored = false;
  while (ShowModal() == 1)
    if (StoreControls()) {
      stored = true;
      break;
    }
  // The form deletes itself once control returns to the event loop, so it must be created with new
  // and not used after this call.
  deleteLater();  // made for one call
  return stored;
}

// Hiding keeps the controls alive after the modal run, since StoreControls still reads them and
// the loop may show the form again.
void TK_FormDTECData::FormClose(TN_CloseAction& Action) { Action = caHide; }
