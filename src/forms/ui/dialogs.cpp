// The shared small dialogs.
#include "forms/ui/dialogs.h"

#include "forms/frame_descriptions.h"

#include <QComboBox>
#include <QCursor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/ini_values.h"
#include "base/shell_execute.h"
#include "platform/files.h"
#include "forms/ui/startup_forms.h"
#include "forms/ui/file_name_frame.h"
#include "forms/ui/window_kit.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/objects.h"
#include "tree/subtree_scan.h"
#include "tree/type_codes.h"
#include "tree/type_descriptors.h"

using p3::FromQString;
using p3::ToQString;

namespace {

// The right-aligned row of "OK" (BtOK) and "Отказ" (BtCancel) under lay.
void AddOKCancelRow(QWidget* parent, QVBoxLayout* lay, QPushButton*& ok, QPushButton*& cancel) {
  ok = p3::NewButton(parent, "BtOK", "OK");
  cancel = p3::NewButton(parent, "BtCancel", p3::RuQString("Отказ"));
  lay->addLayout(p3::RightButtonRow({ok, cancel}));
}

// CR LF of the system's texts <-> the line feeds of Qt's editors.
QString ToEditorText(const std::string& text) {
  // Only the CR of a CR LF pair is dropped, so "a\r\nb" becomes "a\nb"; a CR standing alone passes
  // through unchanged.
  std::string t;
  t.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) t += text[i];
  return ToQString(t);
}
// Puts a CR before every line feed. This undoes ToEditorText for texts whose lines end in CR LF; a
// text that came in with bare line feeds goes back with CR LF.
std::string FromEditorText(const QString& text) {
  std::string s = FromQString(text), r;
  // Room for about one line feed in 16 characters; a text with more of them simply makes the
  // string grow.
  r.reserve(s.size() + s.size() / 16);
  for (char c : s) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

}  // namespace

// ---- text editor ----

TK_FormTextEdit::TK_FormTextEdit(QWidget* AParent) : TK_FormBase(AParent) {
  setObjectName("K_FormTextEdit");
  SetCaption(p3::Ru("Редактор текста"));
  resize(400, 300);
  auto* lay = new QVBoxLayout(this);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  auto* pl = new QVBoxLayout(Panel1);
  pl->setContentsMargins(0, 0, 0, 0);
  MMemo = new QPlainTextEdit(Panel1);
  MMemo->setObjectName("MMemo");
  MMemo->setLineWrapMode(QPlainTextEdit::NoWrap);  // both scroll bars
  REMemo = new QTextEdit(Panel1);
  REMemo->setObjectName("REMemo");
  // Loading, read-only state and reading back all go through MMemo, so this second editor takes no
  // part in the text's path.
  REMemo->hide();
  pl->addWidget(MMemo);
  pl->addWidget(REMemo);
  CurMemo = MMemo;
  lay->addWidget(Panel1, 1);
  AddOKCancelRow(this, lay, BtOK, BtCancel);
  // 1 and 2 are the modal results of this form; EditText accepts the text only on 1.
  connect(BtOK, &QPushButton::clicked, this, [this] { BtFormCloselClick(1); });
  connect(BtCancel, &QPushButton::clicked, this, [this] { BtFormCloselClick(2); });
}

// Loads the memo, runs the form modally and takes the text from a local that BtFormCloselClick
// fills. On anything but OK, AText keeps its incoming value.
bool TK_FormTextEdit::EditText(std::string& AText, const std::string& ACaption, bool AViewOnly) {
  MMemo->setPlainText(ToEditorText(AText));
  MMemo->setReadOnly(AViewOnly);
  // Saved even when ACaption is empty, because FormClose puts it back without asking whether the
  // caption was changed.
  SavedCaption = Caption();
  if (!ACaption.empty()) SetCaption(ACaption);
  // The form stays open after this return, so there is no result to hand back; the false also
  // keeps EditStrings from rewriting its list.
  if (AViewOnly) {
    show();
    return false;
  }
  // A local takes the text because the window may already be destroyed when ShowModal returns, and
  // the memo could then no longer be read.
  std::string text;
  resultText_ = &text;  // filled by OK while the window exists
  // Becomes null by itself if the window is deleted during ShowModal; without this test, clearing
  // resultText_ could write into a freed object. If the window lives on, the clearing keeps it
  // from holding the address of a dead local.
  QPointer<TK_FormTextEdit> self(this);
  const int32_t r = ShowModal();
  if (self) resultText_ = nullptr;
  if (r != 1) return false;
  AText = text;
  return true;
}

// The list makes the trip as one text. It is rebuilt only after OK, so a cancelled or view-only
// call leaves it untouched.
bool TK_FormTextEdit::EditStrings(p3::TStringList& AStrings, const std::string& ACaption, bool AViewOnly) {
  std::string text = AStrings.Text();
  if (!EditText(text, ACaption, AViewOnly)) return false;
  AStrings.SetText(text);
  return true;
}

// Ends the form in one of two ways. A read-only or non-modal form has no waiting caller and is
// just closed; a modal one hands over its result.
void TK_FormTextEdit::BtFormCloselClick(int32_t AModalResult) {
  if (MMemo->isReadOnly() || !IsModalShown()) {
    close();
    return;
  }
  // The text is copied before the modal result is set, while the memo is still there to read. Any
  // result but 1 leaves the caller's string empty.
  if (AModalResult == 1 && resultText_) *resultText_ = FromEditorText(MMemo->toPlainText());
  SetModalResult(AModalResult);
}

void TK_FormTextEdit::MemIniToCurState() {
  TK_FormBase::MemIniToCurState();
  K_PlaceFormBySibling(this, 16, 16);
}

// The caption set for one EditText call does not outlast it: the saved one returns before the
// inherited handler decides on Action.
void TK_FormTextEdit::FormClose(TN_CloseAction& Action) {
  SetCaption(SavedCaption);
  TK_FormBase::FormClose(Action);
}

void TK_FormTextEdit::showEvent(QShowEvent* AEvent) {
  TK_FormBase::showEvent(AEvent);
  // Done at every showing, so typing goes to the text and not to a button.
  MMemo->setFocus();
}

TK_FormTextEdit* K_GetFormTextEdit(TN_BaseForm* AOwner, const std::string& AIniName) {
  auto* f = new TK_FormTextEdit;
  // Set before BaseFormInit, so the name is already in place when the form is initialised.
  f->BFIniName = AIniName;
  TN_BaseForm::BaseFormInit(f, AOwner);
  return f;
}

// ---- selection from a list ----

TK_FormSelectFromCombo::TK_FormSelectFromCombo(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("K_FormSelectFromCombo");
  auto* lay = new QVBoxLayout(this);
  CmBList = new QComboBox(this);
  CmBList->setObjectName("CmBList");
  lay->addWidget(CmBList);
  resize(250, 55);
  setFixedHeight(55);
  // The signal activated comes from the user's choice only, not from setCurrentIndex, so
  // preselecting an item does not end the dialog. It also comes when the current item is picked
  // again; the form then closes and SelectItem reports no change.
  connect(CmBList, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    if (chosen_) *chosen_ = i;
    SetModalResult(1);
  });
}

bool TK_FormSelectFromCombo::SelectItem(int32_t& AIndex, const std::string& ACaption) {
  if (!ACaption.empty()) SetCaption(ACaption);
  CmBList->setMaxVisibleItems(std::min(CmBList->count(), 32));
  // An index of -1 leaves the box with nothing selected.
  CmBList->setCurrentIndex(AIndex);
  // Stays -1 unless an item is picked. Like the text in EditText, it lives outside the form, which
  // may be gone after ShowModal.
  int32_t chosen = -1;
  chosen_ = &chosen;
  QPointer<TK_FormSelectFromCombo> self(this);
  const int32_t r = ShowModal();
  if (self) chosen_ = nullptr;
  // With AIndex 2, picking item 2 gives false and picking item 5 gives true with AIndex 5. From
  // -1, every pick counts as a change.
  if (r != 1 || chosen < 0 || chosen == AIndex) return false;
  AIndex = chosen;
  return true;
}

void TK_FormSelectFromCombo::showEvent(QShowEvent* AEvent) {
  TN_BaseForm::showEvent(AEvent);
  // The zero timer opens the list only after the show event has been handled. With the combo box
  // as its context object, the call is dropped if the box is deleted first.
  QTimer::singleShot(0, CmBList, [c = CmBList] { c->showPopup(); });
}

TK_FormSelectFromCombo* K_GetFormSelectFromCombo(TN_BaseForm* AOwner) {
  auto* f = new TK_FormSelectFromCombo;
  TN_BaseForm::BaseFormInit(f, AOwner);
  return f;
}

// The items are added in the list's order, so the index chosen in the box is directly an index
// into AStrings.
bool K_SelectFromStrings(const p3::TStringList& AStrings, int32_t& AIndex, const std::string& ACaption) {
  TK_FormSelectFromCombo* f = K_GetFormSelectFromCombo(nullptr);
  for (int i = 0; i < AStrings.Count(); ++i) f->CmBList->addItem(ToQString(AStrings[i]));
  return f->SelectItem(AIndex, ACaption);
}

// Each child adds exactly one item, in DirChild order, so the chosen index leads straight back to
// the child. A null parent gives false before a form is made.
bool K_SelectUDChild(TN_UDBase* AParent, TN_UDBase*& AChild, const std::string& ACaption) {
  if (!AParent) return false;
  TK_FormSelectFromCombo* f = K_GetFormSelectFromCombo(nullptr);
  int32_t index = -1;
  for (int i = 0; i < AParent->DirLength(); ++i) {
    TN_UDBase* c = AParent->DirChild(i);
    // an archive's name is its file's path: shown with "/"
    f->CmBList->addItem(ToQString(p3::ShownPath(TN_UDBase::GetUName(c, 2))));
    // The first match wins if the same child stands in the directory twice.
    if (c == AChild && index < 0) index = i;
  }
  // Without children this gives -1, which preselects nothing.
  if (index < 0) index = AParent->DirLength() - 1;
  if (!f->SelectItem(index, ACaption)) return false;
  AChild = AParent->DirChild(index);
  return true;
}

void K_GetSPLTypeSelectItems(p3::TStringList& AItems, std::vector<int32_t>& ACodes) {
  // the grid's type list: base types by code, then the user types by name
  K_GetSPLTypeNamesList(AItems);
  // ACodes runs parallel to AItems: entry i is the code of line i. Up to K_isUDRef the line number
  // is itself the code; beyond it the code comes from the descriptor attached to the line.
  ACodes.clear();
  for (int i = 0; i < AItems.Count(); ++i)
    ACodes.push_back(i <= K_isUDRef ? i : static_cast<TK_UDFieldsDescr*>(AItems.Objects(i))->TypeCode());
}

bool K_SelectSPLDataType(int32_t& ATypeCode, const std::string& ACaption) {
  p3::TStringList items;
  std::vector<int32_t> codes;
  K_GetSPLTypeSelectItems(items, codes);
  // Stays -1, with nothing preselected, for a negative code, for one above K_isUDRef but not above
  // K_MaxBaseTypeCode, and for a descriptor code missing from the list.
  int32_t index = -1;
  if (ATypeCode >= 0 && ATypeCode <= K_isUDRef)
    index = ATypeCode;
  else if (ATypeCode > K_MaxBaseTypeCode)
    for (size_t i = K_isUDRef + 1; i < codes.size() && index < 0; ++i)
      if (codes[i] == ATypeCode) index = int32_t(i);
  if (!K_SelectFromStrings(items, index, ACaption)) return false;
  // The index is valid here, since a true result means that an item was really picked.
  ATypeCode = codes[size_t(index)];
  return true;
}

bool K_SelectIniSectionKey(const std::string& ASection, std::string& AKey, const std::string& ACaption) {
  p3::TStringList keys;
  // Without a program ini the list stays empty, nothing can be picked and AKey is left alone.
  if (N_CurMemIni) N_CurMemIni->ReadSection(ASection, keys);
  // Starting at -1 makes any pick a change, so the first key can be chosen as well as the others.
  int32_t index = -1;
  if (!K_SelectFromStrings(keys, index, ACaption)) return false;
  AKey = keys[index];
  return true;
}

// ---- file name ----

namespace {
// The one holder of the shared form. As a QPointer it turns null when the form is deleted, so the
// next K_SelectFileNameDlg makes a new one.
QPointer<TK_FormFileName>& SharedFileNameForm() {
  static QPointer<TK_FormFileName> f;
  return f;
}
}  // namespace

TK_FormFileName::TK_FormFileName(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("K_FormFileName");
  SetCaption(p3::Ru("Выбор имени файла"));
  auto* lay = new QVBoxLayout(this);
  FileNameFrame = new TN_FileNameFrame(this);
  FileNameFrame->OpenDialogFilter =
      "All files (*.*)|*.*| Binary files (*.sdb)|*.SDB|Text files (*.txt;*.sdm)|*.TXT;*.SDM";
  lay->addWidget(FileNameFrame);
  auto* bl = new QHBoxLayout;
  bl->addStretch(1);
  BtOK = p3::NewButton(this, "BtOK", p3::RuQString("ОК"));
  BtCancel = p3::NewButton(this, "BtCancel", p3::RuQString("Отказ"));
  bl->addWidget(BtOK);
  bl->addWidget(BtCancel);
  lay->addLayout(bl);
  setMinimumWidth(150);
  resize(400, 83);
  setFixedHeight(83);
  // Only the result is set here; the typed name is taken earlier, by the handler
  // K_SelectFileNameDlg puts on the button's press.
  connect(BtOK, &QPushButton::clicked, this, [this] { SetModalResult(1); });
  connect(BtCancel, &QPushButton::clicked, this, [this] { SetModalResult(2); });
}

// Hiding keeps the form and its list of names for the next call; freeing is chosen per call
// through FreeAfterUse.
void TK_FormFileName::FormClose(TN_CloseAction& Action) { Action = FreeAfterUse ? caFree : caHide; }

TK_FormFileName* K_FileNameForm() { return SharedFileNameForm().data(); }

void K_FreeFileNameForm() {
  if (TK_FormFileName* f = SharedFileNameForm().data()) {
    // Cleared before closing, so K_FileNameForm no longer gives out a form that is on its way out.
    SharedFileNameForm() = nullptr;
    // Turns the caHide of FormClose into caFree, should the close reach it.
    f->FreeAfterUse = true;
    f->close();
    if (!f->IsClosed()) delete f;  // hidden: close does not reach the handler
  }
}

// Runs the shared form, making it if needed. On OK it returns the name and adds it to the history;
// on cancel AResult is empty rather than unchanged.
bool K_SelectFileNameDlg(p3::TStringList* AHistory, const std::string& AStartName, const std::string& ACaption,
                         std::string& AResult, bool AFreeAfterUse) {
  if (!SharedFileNameForm()) SharedFileNameForm() = new TK_FormFileName;
  TK_FormFileName* f = SharedFileNameForm().data();
  TN_QComboBoxIntf combo(f->FileNameFrame->mbFileName);
  if (!ACaption.empty()) f->SetCaption(ACaption);
  // Without a history the box keeps the items it had from an earlier call, as the form may be a
  // reused one.
  if (AHistory) combo.SetItems(*AHistory);
  std::string start = AStartName;
  // An empty start name falls back to the first item: with a history of "b.txt", "a.txt" the box
  // opens on "b.txt". If there are no items, it opens empty.
  if (start.empty()) start = f->FileNameFrame->mbFileName->count() > 0 ? FromQString(f->FileNameFrame->mbFileName->itemText(0)) : "";
  combo.SetText(start);
  // Must be set before ShowModal, because FormClose reads it while the form is closing.
  f->FreeAfterUse = AFreeAfterUse;
  std::string text;
  // A button emits pressed before clicked, so the name is read before the clicked handler ends the
  // dialog.
  QMetaObject::Connection c =
      QObject::connect(f->BtOK, &QPushButton::pressed, f, [&text, &combo] { text = combo.Text(); });
  const int32_t r = f->ShowModal();
  // The handler refers to locals of this call, while the form may be kept for the next one. Left
  // connected, it would then write into variables that no longer exist.
  QObject::disconnect(c);
  if (AFreeAfterUse) SharedFileNameForm() = nullptr;  // the window frees itself on close
  AResult.clear();
  if (r != 1) return false;
  AResult = text;
  if (AHistory) N_AddToStringsHistory(*AHistory, text, -1);
  return true;
}

// ---- rename ----

TK_FormUDRename::TK_FormUDRename(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("K_FormUDRename");
  auto* lay = new QVBoxLayout(this);
  auto row = [&](const char* name, const std::string& label) {
    return p3::AddLabelledEdit(lay, this, ToQString(label), name, 70);
  };
  EdName = row("EdName", "ID:");
  EdAliase = row("EdAliase", p3::Ru("Название:"));
  auto* bl = new QHBoxLayout;
  bl->addStretch(1);
  BtOK = p3::NewButton(this, "BtOK", "OK");
  BtCancel = p3::NewButton(this, "BtCancel", "Cancel");
  bl->addWidget(BtOK);
  bl->addWidget(BtCancel);
  lay->addLayout(bl);
  resize(300, 111);
  setFixedHeight(111);
  connect(BtOK, &QPushButton::clicked, this, [this] { SetModalResult(1); });
  connect(BtCancel, &QPushButton::clicked, this, [this] { SetModalResult(2); });
}

// Both strings are written together on OK, and neither on cancel.
bool K_EditNameAndAliase(std::string& AName, std::string& AAliase) {
  auto* f = new TK_FormUDRename;
  TN_BaseForm::BaseFormInit(f, nullptr);
  f->EdName->setText(ToQString(AName));
  f->EdAliase->setText(ToQString(AAliase));
  std::string name, aliase;
  // Reads the edits at the press, ahead of the click that ends the form, so the form is not
  // touched after ShowModal. The form is new for each call, hence no disconnecting as in
  // K_SelectFileNameDlg.
  QObject::connect(f->BtOK, &QPushButton::pressed, f, [&, f] {
    name = FromQString(f->EdName->text());
    aliase = FromQString(f->EdAliase->text());
  });
  if (f->ShowModal() != 1) return false;
  AName = name;
  AAliase = aliase;
  return true;
}

// Edits copies and assigns only the fields that differ. True means the object really changed: OK
// with both texts as they were gives false, just like cancel.
bool K_EditUDObjNameAndAliase(TN_UDBase* AObj) {
  if (!AObj) return false;
  std::string name = AObj->ObjName.str(), aliase = AObj->ObjAliase.str();
  if (!K_EditNameAndAliase(name, aliase)) return false;
  bool changed = false;
  if (name != AObj->ObjName.str()) {
    AObj->ObjName = name;
    changed = true;
  }
  if (aliase != AObj->ObjAliase.str()) {
    AObj->ObjAliase = p3::HString(aliase);
    changed = true;
  }
  return changed;
}

// ---- strings ----

TN_StrEditForm::TN_StrEditForm(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("N_StrEditForm");
  auto* lay = new QVBoxLayout(this);
  label1 = new QLabel(this);
  label1->setObjectName("label1");
  mb1 = new QComboBox(this);
  mb1->setObjectName("mb1");
  // The box and the edits start hidden; the routine that uses the form shows the one it needs.
  mb1->hide();
  edStr1 = new QLineEdit(this);
  edStr1->setObjectName("edStr1");
  edStr1->hide();
  edStr2 = new QLineEdit(this);
  edStr2->setObjectName("edStr2");
  edStr2->hide();
  lay->addWidget(label1);
  lay->addWidget(mb1);
  lay->addWidget(edStr1);
  lay->addWidget(edStr2);
  auto* bl = new QHBoxLayout;
  bl->addStretch(1);
  bnOk = p3::NewButton(this, "bnOk", "OK");
  bnCancel = p3::NewButton(this, "bnCancel", "Cancel");
  bl->addWidget(bnOk);
  bl->addWidget(bnCancel);
  lay->addLayout(bl);
  connect(bnOk, &QPushButton::clicked, this, [this] { SetModalResult(1); });
  connect(bnCancel, &QPushButton::clicked, this, [this] { SetModalResult(2); });
  // Enter in the edit counts as OK.
  connect(edStr1, &QLineEdit::returnPressed, this, [this] { SetModalResult(1); });
}

namespace {
// Centred on the mouse cursor, then inside the work area (one pixel inside
// where an edge reaches the work area's).
void PlaceAtCursor(QWidget* w) {
  const QPoint c = QCursor::pos();
  QScreen* s = QGuiApplication::screenAt(c);
  // No screen is found when the point lies outside them all; the primary one then serves, and a
  // fixed 1024 x 768 area if there is none at all.
  if (!s) s = QGuiApplication::primaryScreen();
  const QRect wa = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
  const QSize sz = w->size();
  int l = c.x() - sz.width() / 2, t = c.y() - sz.height() / 2;
  // QRect's right() is the last pixel inside. With a work area of 0 to 1919, a cursor at 1900 and
  // a width of 300, l is 1750; as 2050 is past 1920, it becomes 1619 and the window ends at 1918.
  if (l + sz.width() >= wa.right() + 1) l = wa.right() - sz.width();
  if (t + sz.height() >= wa.bottom() + 1) t = wa.bottom() - sz.height();
  // The left and top limits come last, so a window larger than the work area keeps its upper left
  // corner on the screen.
  l = std::max(l, wa.left());
  t = std::max(t, wa.top());
  w->move(l, t);
}

// An event filter that sees Escape before the watched widget does and ends the form with the
// cancel result. The form is its parent, which serves both to find it and to delete the filter
// with it.
struct EscapeCancels : QObject {
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
      if (auto* f = qobject_cast<TN_BaseForm*>(parent())) f->SetModalResult(2);
      // The key is consumed here, so neither the edit nor the form handles it a second time.
      return true;
    }
    return QObject::eventFilter(o, e);
  }
};
}  // namespace

bool N_EditStringByForm(std::string& AText, const std::string& ACaption, int32_t AWidth, const std::string& ALabel) {
  auto* f = new TN_StrEditForm;
  f->SetCaption(ACaption);
  f->label1->setText(ToQString(ALabel));
  f->edStr1->setText(ToQString(AText));
  f->edStr1->show();
  // A width of zero or less leaves the form's own size; otherwise the form is made 20 pixels wider
  // than the edit's minimum.
  if (AWidth > 0) {
    f->edStr1->setMinimumWidth(AWidth);
    f->resize(AWidth + 20, f->sizeHint().height());
  }
  f->edStr1->installEventFilter(new EscapeCancels(f));
  // Comes after the resizing, since the centring uses the form's current size.
  PlaceAtCursor(f);
  // Starts as the incoming text because textChanged reports only changes: OK without an edit then
  // returns true with the same text, not an empty one.
  std::string text = AText;
  QObject::connect(f->edStr1, &QLineEdit::textChanged, f, [&text](const QString& s) { text = FromQString(s); });
  if (f->ShowModal() != 1) return false;
  AText = text;
  return true;
}

// Returns the chosen index, or -1 on cancel. Picking from the list ends the dialog at once; OK
// accepts the item already shown.
int32_t N_SelectStringByForm(const p3::TStringList& AStrings, int32_t AIndex, const std::string& ACaption,
                             const std::string& ALabel) {
  auto* f = new TN_StrEditForm;
  f->SetCaption(ACaption);
  f->label1->setText(ToQString(ALabel));
  for (int i = 0; i < AStrings.Count(); ++i) f->mb1->addItem(ToQString(AStrings[i]));
  f->mb1->setCurrentIndex(AIndex);
  f->mb1->show();
  int32_t chosen = AIndex;
  QObject::connect(f->mb1, QOverload<int>::of(&QComboBox::activated), f, [f, &chosen](int i) {
    chosen = i;
    f->SetModalResult(1);
  });
  // Taken at the press, before the click ends the form. With an empty list the current index is
  // -1, so OK gives the same answer as cancel.
  QObject::connect(f->bnOk, &QPushButton::pressed, f, [f, &chosen] { chosen = f->mb1->currentIndex(); });
  if (f->ShowModal() != 1) return -1;
  return chosen;
}

// ---- message form ----

TN_MsgDialogForm::TN_MsgDialogForm(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("N_MsgDialogForm");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* lay = new QVBoxLayout(this);
  lbMessage = new QLabel(this);
  lbMessage->setObjectName("lbMessage");
  lbMessage->setWordWrap(true);
  lbMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lay->addWidget(lbMessage, 1);
  auto* bl = new QHBoxLayout;
  bl->addStretch(1);
  struct B {
    QPushButton** b;
    const char* name;
    std::string text;
    int32_t result;
  };
  // Each row ties a button member to its object name, text and modal result. The pointer to the
  // member lets one loop create every button and store it.
  const B buttons[] = {{&bnOK, "bnOK", "OK", 1},   {&bnCancel, "bnCancel", "Cancel", 2}, {&bnYes, "bnYes", "Yes", 6},
                       {&bnNo, "bnNo", "No", 7}, {&Button1, "Button1", p3::Ru("Нет для всех"), 1}};
  for (const B& b : buttons) {
    *b.b = p3::NewButton(this, b.name, ToQString(b.text));
    (*b.b)->hide();
    bl->addWidget(*b.b);
    // Copied for the handler, which outlives the table: that is gone when the constructor ends.
    const int32_t r = b.result;
    connect(*b.b, &QPushButton::clicked, this, [this, r] { SetModalResult(r); });
  }
  lay->addLayout(bl);
  resize(400, BaseHeight);
}

void TN_MsgDialogForm::Prepare(const std::string& AMessage, int32_t AButtons, const std::string& ACaption) {
  SetCaption(ACaption);
  lbMessage->setText(ToQString(AMessage));
  // The bits combine: 3 shows Yes and No, 12 shows OK and Cancel.
  bnYes->setVisible(AButtons & 1);
  bnNo->setVisible(AButtons & 2);
  bnOK->setVisible(AButtons & 4);
  bnCancel->setVisible(AButtons & 8);
  // CR LF, a lone CR and a lone line feed each count as one break, so "a\r\nb\nc" has 3 lines.
  // Lines made by word wrap are not counted.
  int32_t lines = 1;
  for (size_t i = 0; i < AMessage.size(); ++i) {
    if (AMessage[i] == '\r') {
      ++lines;
      if (i + 1 < AMessage.size() && AMessage[i + 1] == '\n') ++i;
    } else if (AMessage[i] == '\n') {
      ++lines;
    }
  }
  // The height starts from BaseHeight, not from the present height, so repeated calls do not add
  // up. Ten lines give 140 + 16 * 3 = 188.
  resize(width(), BaseHeight + (lines > 7 ? 16 * (lines - 7) : 0));
}

// The answer is the modal result of the button used: 1 OK, 2 Cancel, 6 Yes, 7 No.
int32_t N_MessageDlgByForm(const std::string& AMessage, int32_t AKind, int32_t AButtons, const std::string& ACaption) {
  auto* f = new TN_MsgDialogForm;
  f->Prepare(AMessage, AButtons, ACaption);
  return f->ShowModal();
}

// ---- memo frame ----

TN_MemoFrame::TN_MemoFrame(QWidget* AParent) : QWidget(AParent) {
  setObjectName("N_MemoFrame");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName("Memo");
  // The bar keeps its place even for a short text, so the width left for the lines does not change
  // as the text grows.
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  lay->addWidget(Memo);
}

// ---- page view ----

TN_WebBrForm::TN_WebBrForm(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("N_WebBrForm");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  ToolBar = new QToolBar(this);
  auto action = [&](const char* name, const char* caption, int image) {
    auto* a = ToolBar->addAction(QString::fromLatin1(caption));
    a->setObjectName(name);
    // The image index is kept on the action even when no icon can be set from it.
    a->setProperty("imageIndex", image);
    // Without the buttons form, or with an index past the end of its list, the action has its
    // caption only.
    if (N_ButtonsForm && image < N_ButtonsForm->ButtonsList.size()) a->setIcon(N_ButtonsForm->ButtonsList[image]);
    return a;
  };
  aGoBack = action("aGoBack", "Back", 76);
  aRefresh = action("aRefresh", "Refresh", 38);
  lay->addWidget(ToolBar);
  WebBr = new QLabel(this);
  WebBr->setObjectName("WebBr");
  WebBr->setTextInteractionFlags(Qt::TextSelectableByMouse);
  WebBr->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  WebBr->setMargin(6);
  lay->addWidget(WebBr, 1);
  resize(400, 120);
  connect(aGoBack, &QAction::triggered, this, [this] { aGoBackExecute(); });
  connect(aRefresh, &QAction::triggered, this, [this] { aRefreshExecute(); });
  // The history is still empty, so both actions start disabled.
  UpdateActions();
}

// Hands the address to the desktop without touching the history; the callers decide what an
// opening means for it.
bool TN_WebBrForm::Open(const std::string& AURL) {
  LastError.clear();
  // Results above 32 mean success, as with the Windows ShellExecute call.
  if (K_ShellExecute("Open", AURL, 1, &LastError, "", "") > 32) {
    LastError.clear();
    return true;
  }
  // Makes sure a failed opening leaves some text, even when the call gave none.
  if (LastError.empty()) LastError = "The page could not be opened";
  return false;
}

void TN_WebBrForm::UpdateActions() {
  // The current page is itself in the history, so going back needs at least two entries while
  // refreshing needs one.
  aGoBack->setEnabled(History.size() > 1);
  aRefresh->setEnabled(!History.empty());
  WebBr->setText(History.empty() ? QString() : ToQString(History.back()));
}

bool TN_WebBrForm::Navigate(const std::string& AURL) {
  if (!Open(AURL)) return false;
  // Added only after the opening succeeded. The new page goes on the end, also after a step back.
  History.push_back(AURL);
  UpdateActions();
  return true;
}

void TN_WebBrForm::aGoBackExecute() {
  if (History.size() < 2) return;
  // The current page is dropped for good, as there is no forward list: from A, B, C the history
  // becomes A, B and B is opened. The step stays taken if that opening fails; LastError then has
  // the text.
  History.pop_back();
  Open(History.back());
  UpdateActions();
}

void TN_WebBrForm::aRefreshExecute() {
  // The history does not change, so the actions and the shown address need no update.
  if (!History.empty()) Open(History.back());
}

TN_WebBrForm* N_GetWebBrForm(TN_BaseForm* AOwner) {
  auto* f = new TN_WebBrForm;
  TN_BaseForm::BaseFormInit(f, AOwner);
  return f;
}
