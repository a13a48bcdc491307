// The relation array editor and the relation object editor: the change
// protocol around the relation editor frame, the store (a relation object
// publishes its row moves first), creation and renaming.
#include "codes/ui/relation_forms.h"

#include <QHBoxLayout>

#include <algorithm>

#include "codes/dimension_classes.h"
#include "codes/space_indexes.h"
#include "codes/ui/relation_frames.h"
#include "forms/ui/dialogs.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/paths.h"
#include "tree/record_array.h"
#include "tree/record_lists.h"
#include "tree/record_object.h"

namespace {

// Two editor windows share one cycle: a relation is handed to the relation editor frame, an edit
// marks the window changed, and StoreCurrent writes the frame's state back into the same array.
// One window edits an array living in a caller's variable and can replace it with a new one; the
// other edits a relation object and passes its row moves to that object before the matrix is
// written. AskToSave comes before anything that replaces the shown relation. The K_Edit functions
// set up a window and show it, and only a modal run reports whether something was stored.
const char* const kRelArrayCaption = "Редактор отношения";
const char* const kRelObjCaption = "Редактор набора элементов измерения";

}  // namespace

// ---------------------------------------------------------------- array editor

TK_FormCDRel::TK_FormCDRel(QWidget* AParent) : TK_FormCSEditBase(AParent) {
  setObjectName("K_FormCDRel");
  FrameECDRel = new TK_FrameECDRel(this);
  // The frame reports each user edit through this callback, which is the link between the grid and
  // the save question.
  FrameECDRel->SetOnDataChange([this] { SetChangedState(); });
  MainLayout->insertWidget(0, FrameECDRel, 1);
  auto* row = new QHBoxLayout;
  BtCreate = AddButton(row, "CreateCDRel", "Создать", [this] { CreateCDRel(); });
  row->addStretch(1);
  MainLayout->insertLayout(1, row);
  SetCaption(p3::Ru(kRelArrayCaption));
  SetUnchangedState();
}

// PVar is set before the layout check because CreateCDRel puts its new array into that variable. A
// null variable, an empty one and an array of another layout all lead to a new relation.
void TK_FormCDRel::SetRArray(void* APVar) {
  PVar = APVar;
  TK_RArray* a = APVar ? K_GetRArrayAt(APVar) : nullptr;
  if (!a || !K_IsCDRelLayout(a)) {
    CreateCDRel();
    return;
  }
  FrameECDRel->SetRelation(a);
  SetUnchangedState();
}

void TK_FormCDRel::CreateCDRel() {
  // The question comes first, so that a Cancel leaves both the variable and the shown relation
  // untouched.
  if (!AskToSave()) return;
  TK_RArray* a = K_CreateCDRelRArray(nullptr, 0, 0, Counted);
  // the new array lives in the caller's variable from now on, empty until a store
  if (PVar) {
    // The old array is fetched before the variable is overwritten and released after it, so the
    // variable does not hold a released array in between.
    TK_RArray* old = K_GetRArrayAt(PVar);
    K_PutRArrayAt(PVar, a);
    if (old) TK_RArray::ARelease(old);
  }
  FrameECDRel->SetRelation(a);
  if (!PVar) TK_RArray::ARelease(a);
  BtCreate->setEnabled(false);
  SetChangedState();
}

// The frame writes into the array it was given, so the caller's variable needs no update here;
// without a relation nothing is stored and false is returned.
bool TK_FormCDRel::StoreCurrent() {
  if (!FrameECDRel->Relation) return false;
  FrameECDRel->StoreRelation();
  Stored = true;
  SetUnchangedState();
  CloseReason = 3;
  return true;
}

// Only the pointers are dropped: the array belongs to the caller's variable and is not released.
void TK_FormCDRel::ForgetCurrent() {
  FrameECDRel->Relation = nullptr;
  PVar = nullptr;
}

// ---------------------------------------------------------------- object editor

TK_FormUDCDRel::TK_FormUDCDRel(QWidget* AParent) : TK_FormCSEditBase(AParent) {
  setObjectName("K_FormUDCDRel");
  QHBoxLayout* idRow = AddIDRow(EdID);
  idRow->insertWidget(0, AddObjectList("CDSFrameUDList", K_UDCDRelCI, p3::Ru("Выбор объекта"), "CDS"), 2);
  BtCreate = AddButton(idRow, "CreateUDCDRel", "Создать ...", [this] { CreateUDCDRel(); });
  BtRename = AddButton(idRow, "RenameUDCDRel", "Переименовать ...", [this] { RenameUDCDRel(); });
  BtRename->setEnabled(false);
  FrameECDRel = new TK_FrameECDRel(this);
  FrameECDRel->SetOnDataChange([this] { SetChangedState(); });
  MainLayout->insertWidget(1, FrameECDRel, 1);
  SetCaption(p3::Ru(kRelObjCaption));
  SetUnchangedState();
}

// False means the user kept the former object, so callers must not assume that ARel is shown.
bool TK_FormUDCDRel::ShowUDCDRel(TK_UDCDRel* ARel) {
  if (!AskToSave()) return false;
  Rel = ARel;
  if (!ARel) return true;
  BtRename->setEnabled(true);
  SetCaption(ARel->GetDisplayName() + " - " + p3::Ru(kRelObjCaption));
  EdID->setText(p3::ToQString(ARel->ObjName.str()));
  // The owner of the first relation shown becomes the starting folder for new objects; a folder
  // picked later in CreateUDCDRel replaces it.
  if (!NewObjFolder) NewObjFolder = ARel->Owner;
  const bool full = K_IsFullCSDim(ARel);
  // Both flags go in before SetRelation, which reads them to decide which commands to enable. A
  // relation that K_IsFullCSDim recognises can be viewed but not edited.
  FrameECDRel->ReadOnlyMode = full;
  FrameECDRel->FixedType = full;
  FrameECDRel->SetRelation(ARel->R.get());
  SetUnchangedState();
  return true;
}

bool TK_FormUDCDRel::StoreCurrent() {
  if (!Rel) return false;
  // Entry i is the former index of the row now shown at i. With three rows and the last dragged to
  // the top the order is {2, 0, 1}, so moved becomes true; deleting only the last row gives {0,
  // 1}, which counts as no move.
  std::vector<int32_t> order = FrameECDRel->GetRowsOrder(false);
  bool moved = false;
  for (size_t i = 0; i < order.size(); ++i) moved = moved || order[i] != int32_t(i);
  // Answering No resets the order to 0, 1, 2 and so on for the linked data only; the matrix is
  // still stored in the shown row order.
  if (moved && p3::MessageDlg(p3::Ru("Изменять ли согласовано связанные данные?"), p3::mtConfirmation,
                              p3::mbYesNo) != p3::mrYes)
    for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
  // the data laid along the relation follow its rows before the matrix is written
  if (!Rel->SetRowsChange(order.data(), int32_t(order.size()))) return false;
  // Reached only when SetRowsChange succeeded; on its failure the matrix stays as it was and the
  // window stays changed.
  FrameECDRel->StoreRelation();
  Stored = true;
  SetUnchangedState();
  CloseReason = 3;
  return true;
}

void TK_FormUDCDRel::ForgetCurrent() {
  Rel = nullptr;
  FrameECDRel->Relation = nullptr;
}

bool TK_FormUDCDRel::ShowListed(TN_UDBase* AObj) {
  auto* r = dynamic_cast<TK_UDCDRel*>(AObj);
  return r && ShowUDCDRel(r);
}

TN_UDBase* TK_FormUDCDRel::ShownObject() const { return Rel; }

// Folder and names are settled, and pending edits dealt with, before the object is created, so a
// Cancel at any of these steps leaves no new object in the folder.
void TK_FormUDCDRel::CreateUDCDRel() {
  TN_UDBase* folder = K_CSChooseObj(p3::Ru("Выбор каталога для сохранения объекта"), K_CurArchive, nullptr,
                                    NewObjFolder ? NewObjFolder : K_CurArchive);
  if (!folder) return;
  std::string name = folder->BuildUniqChildName("CDR", nullptr, 0);
  std::string aliase = folder->BuildUniqChildName("Untitled", nullptr, 1);
  if (!K_EditNameAndAliase(name, aliase)) return;
  if (!AskToSave()) return;
  TK_UDCDRel* rel = TK_UDCDRel::CreateAndInit(name, nullptr, 0, aliase, folder);
  NewObjFolder = folder;
  // Cleared so that the AskToSave inside ShowUDCDRel finds nothing pending after the user has
  // already answered.
  Changed = false;
  ListObject(rel);
  ShowUDCDRel(rel);
  TN_UDBase::RebuildVNodes(folder);
  // ShowUDCDRel ends in the unchanged state, so the new object is marked changed after it.
  SetChangedState();
}

void TK_FormUDCDRel::RenameUDCDRel() {
  if (!K_CSRenameObj(Rel)) return;
  EdID->setText(p3::ToQString(Rel->ObjName.str()));
  SetCaption(Rel->GetDisplayName() + " - " + p3::Ru(kRelObjCaption));
  RelistRenamed();
  CallOnApply(3);
}

// ---------------------------------------------------------------- edit functions

bool K_EditCDRelRArray(void* APVar, TN_BaseForm* AOwnerForm, bool AModeless, bool ACounted,
                       std::function<bool(void* sender, uint8_t code)> AOnApply) {
  auto* f = new TK_FormCDRel;
  TN_BaseForm::BaseFormInit(f, AOwnerForm);
  // Counted and OnApply must be set before SetRArray, which may create a new array at once and
  // passes Counted to it.
  f->Counted = ACounted;
  f->OnApply = std::move(AOnApply);
  f->SetRArray(APVar);
  if (AModeless) {
    f->show();
    return false;
  }
  return f->ShowModalStored();
}

bool K_EditUDCDRel(TN_UDBase* AObj, TN_BaseForm* AOwnerForm, bool AModeless,
                   std::function<bool(void* sender, uint8_t code)> AOnApply) {
  auto* f = new TK_FormUDCDRel;
  TN_BaseForm::BaseFormInit(f, AOwnerForm);
  f->OnApply = std::move(AOnApply);
  f->ShowUDCDRel(dynamic_cast<TK_UDCDRel*>(f->ListedOrLast(AObj)));
  if (AModeless) {
    f->show();
    return false;
  }
  return f->ShowModalStored();
}

bool K_EditCDRelRArrayFunc(void* data, TK_RAEditFuncCont& cont) {
  const TK_RArray* a = data ? K_GetRArrayAt(data) : nullptr;
  // A new array counts its references if the present one does, or if bit 0 of the second byte of
  // TypeFlags is set: 0x100 shifted right by 8 gives 1.
  return K_EditCDRelRArray(data, K_CSOwnerForm(cont), cont.ShowMode != 0,
                           (a && a->CountsUDRefs()) || ((cont.DataType.TypeFlags >> 8) & 1), K_CSApplyOf(cont));
}

bool K_EditUDCDRelFunc(void* data, TK_RAEditFuncCont& cont) {
  return K_EditUDCDRel(data ? K_GetUDRefAt(data) : nullptr, K_CSOwnerForm(cont), cont.ShowMode != 0,
                       K_CSApplyOf(cont));
}
