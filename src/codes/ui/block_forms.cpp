// The block array editor and the block object editor: the change protocol
// around the block frame, Apply that reports without counting as stored,
// OK and Cancel for all with their close codes, creation of a block of a
// chosen element type, and the edit functions.
#include "codes/ui/block_forms.h"

#include <QHBoxLayout>

#include "codes/dimension_classes.h"
#include "codes/space_indexes.h"
#include "codes/ui/block_frames.h"
#include "codes/ui/space_forms.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/window_kit.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/paths.h"
#include "tree/record_array.h"
#include "tree/record_lists.h"
#include "tree/record_object.h"

namespace {

// Two editor windows share one block frame and differ in what they own: the array window may hold
// a new block until it is stored in the caller's variable, while the object window edits the array
// inside a tree object. Edits in the frame mark the window changed, StoreCurrent writes them to
// the block, and ShowAgain reloads the frame from it. The results for all are passed on through
// ButtonResult, CloseReason and the modal result, which are set before closing. The edit functions
// at the end create a window, attach the apply callback and run it modally or modeless.
const char* const kBlockCaption = "Редактор блока данных";
const char* const kBlockTypeCaption = "Тип элемента блока данных";

}  // namespace

// ---------------------------------------------------------------- shared part

TK_FormBlockBase::TK_FormBlockBase(QWidget* AParent) : TK_FormCSEditBase(AParent) {
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  // Positions 0 and 1 put the tool bar and the frame above whatever the base class has already
  // laid out; the array window later inserts its button row at 2.
  MainLayout->insertWidget(0, ToolBar);
  FrameCSDBlockEdit = new TK_FrameCSDBlockEdit(this);
  MainLayout->insertWidget(1, FrameCSDBlockEdit, 1);
  TK_FrameCSDBlockEdit* fr = FrameCSDBlockEdit;
  for (QAction* a : {fr->TranspCurFrame, fr->RebuildCurFrame, fr->SetColCDRel, fr->ClearColCDRel, fr->SetRowCDRel,
                     fr->ClearRowCDRel})
    ToolBar->addAction(a);
  TK_FrameCSDBDataEdit* grid = fr->FrameCSDBDataEdit;
  // The grid's requests go through virtual methods, so the derived window's own version runs.
  grid->OnDataApply = [this] { ApplyExecute(); };
  grid->OnOKToAll = [this] {
    // a nested editor's data counts as a change of this one
    SetChangedState();
    OKToAllExecute();
  };
  grid->OnCancelToAll = [this] { CancelToAllExecute(); };
  std::vector<QMenu*> menus;
  K_CSAddMenus(this, MainLayout, {{"MnObject", p3::Ru("Объект")}}, menus);
  MnObject = menus[0];
  CloseAction = p3::NewAction(this, "CloseAction", p3::RuQString("Выход"));
  QObject::connect(CloseAction, &QAction::triggered, this, [this] {
    SetModalResult(p3::mrOk);
    // A modal result ends a modal loop only, so a modeless window has to be closed explicitly.
    if (!IsModalShown()) close();
  });
}

void TK_FormBlockBase::ApplyExecute() {
  TK_FormCSEditBase::ApplyExecute();
  // an applied block is reported, not returned as stored
  Stored = false;
}

// Reloads the frame from the block just stored, so further editing starts from the stored state.
void TK_FormBlockBase::AfterApply() { ShowAgain(); }

void TK_FormBlockBase::OKToAllExecute() {
  // OK with its own modal result; the close code is set before the close
  ButtonResult = p3::mrYes;
  // The modal result differs from ButtonResult on purpose of the protocol: the caller sees mrNo
  // here, and mrYes in ButtonResult.
  SetModalResult(p3::mrNo);
  if (!IsModalShown()) close();
}

void TK_FormBlockBase::CancelToAllExecute() {
  ButtonResult = p3::mrNo;
  // Set before the modal result for the same reason as in OKToAllExecute: closing may follow at
  // once.
  CloseReason = 1;
  SetModalResult(p3::mrCancel);
  if (!IsModalShown()) close();
}

// ---------------------------------------------------------------- array editor

TK_FormCSDBlock::TK_FormCSDBlock(QWidget* AParent) : TK_FormBlockBase(AParent) {
  setObjectName("K_FormCSDBlock");
  CreateCSDBlock = K_CSAddAction(this, ToolBar, "CreateCSDBlock", p3::Ru("Создать блок данных ..."),
                                 p3::Ru("Создать блок данных ..."), [this] { CreateCSDBlockExecute(); });
  // Moves the create command to the front, before the frame's actions added by the base
  // constructor.
  ToolBar->insertAction(ToolBar->actions().value(0), CreateCSDBlock);
  MnObject->addActions({CreateCSDBlock, CloseAction});
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  BtOKToAll = AddButton(row, "OKToAll", "OK (для всех)", [this] {
    // The handlers test ToAllMode themselves, in addition to SetLook hiding both buttons when it
    // is off.
    if (ToAllMode) OKToAllExecute();
  });
  BtCancelToAll = AddButton(row, "CancelToAll", "Отказ (для всех)", [this] {
    if (ToAllMode) CancelToAllExecute();
  });
  MainLayout->insertLayout(2, row);
  FrameCSDBlockEdit->SetOnDataChange([this] { SetLook(true); });
  SetCaption(p3::Ru(kBlockCaption));
  SetLook(false);
}

TK_FormCSDBlock::~TK_FormCSDBlock() {
  // A block that is still owned was not handed to the caller's variable, so it is released here. A
  // borrowed block stays with its variable.
  if (OwnsBlock && BlockArray) {
    // The child frame outlives this destructor body, so it must let go of the block before the
    // release.
    FrameCSDBlockEdit->SetBlock(nullptr);
    TK_RArray::ARelease(BlockArray);
  }
}

// Keeps the change state and the two buttons in step. Without changes the first button reads as a
// plain exit and the cancel button is disabled. ToAllMode is applied here, so a change to that
// flag shows at the next call.
void TK_FormCSDBlock::SetLook(bool changed) {
  if (changed) SetChangedState();
  else SetUnchangedState();
  BtOKToAll->setText(p3::RuQString(changed ? "OK (для всех)" : "Выход (для всех)"));
  BtCancelToAll->setEnabled(changed);
  BtOKToAll->setVisible(ToAllMode);
  BtCancelToAll->setVisible(ToAllMode);
}

void TK_FormCSDBlock::SetRArray(void* APVar) {
  PVar = APVar;
  CreateCSDBlock->setEnabled(false);
  BtApply->setEnabled(false);
  SetLook(false);
  TK_RArray* a = APVar ? K_GetRArrayAt(APVar) : nullptr;
  // A null variable, an empty one and an array that is not a block all lead straight to creation.
  // If the user backs out there, BlockArray is left as it was, and with no block StoreCurrent
  // returns false.
  if (!a || !K_IsDBlockRArray(a)) {
    CreateCSDBlock->setEnabled(true);
    CreateCSDBlockExecute();
    return;
  }
  BlockArray = a;
  FrameCSDBlockEdit->SetBlock(a);
}

void TK_FormCSDBlock::CreateCSDBlockExecute() {
  // The shown block's type code is the starting value, 0 when there is no block.
  int32_t code = BlockArray ? BlockArray->ComplexCode : 0;
  if (!K_SelectDBlockElemType(code, p3::Ru(kBlockTypeCaption), false)) return;
  if (!AskToSave()) return;
  // Created before the old block is touched, so a refusal in the dialogs above or a failed
  // creation does not release anything here. The sizes are 0 by 0, and Counted decides whether
  // object references are counted.
  TK_RArray* a = K_CreateDBlockRArray(TK_SPLDataType(code, 0), 0, 0, Counted ? 1 : 0, 0);
  if (!a) return;
  FrameCSDBlockEdit->SetBlock(nullptr);
  // A borrowed block is left alone: the caller's variable still refers to it until StoreCurrent
  // replaces it.
  if (OwnsBlock && BlockArray) TK_RArray::ARelease(BlockArray);
  BlockArray = a;
  OwnsBlock = true;
  FrameCSDBlockEdit->SetBlock(a);
  // A new block counts as a change even before any value is entered.
  SetLook(true);
}

// Writes the frame's edits into the block. A borrowed block is updated in place, so the variable
// needs no new value. An owned one moves into the variable when there is one; with a null PVar it
// stays owned and is released by the window.
bool TK_FormCSDBlock::StoreCurrent() {
  if (!BlockArray) return false;
  FrameCSDBlockEdit->StoreBlock();
  if (PVar && OwnsBlock) {
    // the new block goes to the caller's variable
    TK_RArray* old = K_GetRArrayAt(PVar);
    K_PutRArrayAt(PVar, BlockArray);
    OwnsBlock = false;
    if (old && old != BlockArray) TK_RArray::ARelease(old);
  }
  SetLook(false);
  Stored = true;
  return true;
}

void TK_FormCSDBlock::ShowAgain() {
  if (BlockArray) FrameCSDBlockEdit->SetBlock(BlockArray);
  SetLook(false);
}

// Detaches the frame first, then drops the block if it is owned. PVar is cleared too, so a later
// store cannot write into the caller's variable.
void TK_FormCSDBlock::ForgetCurrent() {
  FrameCSDBlockEdit->SetBlock(nullptr);
  if (OwnsBlock && BlockArray) TK_RArray::ARelease(BlockArray);
  BlockArray = nullptr;
  OwnsBlock = false;
  PVar = nullptr;
}

void TK_FormCSDBlock::OKToAllExecute() {
  // Reason 2 reports changes and 1 none. It is set before the base call, which may close the
  // window.
  CloseReason = Changed ? 2 : 1;
  TK_FormBlockBase::OKToAllExecute();
}

void TK_FormCSDBlock::CancelToAllExecute() { TK_FormBlockBase::CancelToAllExecute(); }

// ---------------------------------------------------------------- object editor

TK_FormUDCSDBlock::TK_FormUDCSDBlock(QWidget* AParent) : TK_FormBlockBase(AParent) {
  setObjectName("K_FormUDCSDBlock");
  QHBoxLayout* idRow = AddIDRow(EdID);
  idRow->insertWidget(0, AddObjectList("FrUDList", K_UDCSDBlockCI, p3::Ru("Выбор блока данных"), "CDB"), 2);
  CreateUDCSDBlock = K_CSAddAction(this, ToolBar, "CreateUDCSDBlock", p3::Ru("Создать объект ..."),
                                   p3::Ru("Создать объект ..."), [this] { CreateUDCSDBlockExecute(); });
  ToolBar->insertAction(ToolBar->actions().value(0), CreateUDCSDBlock);
  QAction* create = p3::NewAction(this, nullptr, p3::RuQString("Создать блок данных ..."));
  // The menu entry has its own caption but forwards to the tool bar action, so both run the same
  // code.
  QObject::connect(create, &QAction::triggered, CreateUDCSDBlock, &QAction::trigger);
  SelectUDCSDBlock = p3::NewAction(this, "SelectUDCSDBlock", p3::RuQString("Выбрать блок данных ..."), {},
                                   [this] { FrameUDList->SelectUDObjExecute(); });
  // renaming has no behaviour in this window
  RenameUDCSDBlock = p3::NewAction(this, "RenameUDCSDBlock", p3::RuQString("Переименовать блок данных ..."));
  RenameUDCSDBlock->setEnabled(false);
  MnObject->addActions({create, SelectUDCSDBlock, RenameUDCSDBlock, CloseAction});
  FrameCSDBlockEdit->SetOnDataChange([this] { SetChangedState(); });
  SetCaption(p3::Ru(kBlockCaption));
  SetUnchangedState();
}

// Returns false only when AskToSave refuses, and the previous block then stays current. A null
// block is accepted and returns true.
bool TK_FormUDCSDBlock::ShowUDCSDBlock(TK_UDCSDBlock* ABlock) {
  if (!AskToSave()) return false;
  SetUnchangedState();
  Blk = ABlock;
  if (!ABlock) return true;
  SetCaption(ABlock->GetDisplayName() + " - " + p3::Ru(kBlockCaption));
  EdID->setText(p3::ToQString(ABlock->ObjName.str()));
  // The first shown block's folder becomes the default place for new objects; blocks shown later
  // do not change it.
  if (!NewObjFolder) NewObjFolder = ABlock->Owner;
  FrameCSDBlockEdit->SetBlock(ABlock->R.get());
  // A change reported while the frame loads the block is kept rather than wiped.
  if (!Changed) SetUnchangedState();
  return true;
}

// The frame writes directly into the object's own array, so no ownership moves here.
bool TK_FormUDCSDBlock::StoreCurrent() {
  if (!Blk) return false;
  FrameCSDBlockEdit->StoreBlock();
  SetUnchangedState();
  CloseReason = 3;
  Stored = true;
  return true;
}

void TK_FormUDCSDBlock::ShowAgain() {
  if (Blk) FrameCSDBlockEdit->SetBlock(Blk->R.get());
  SetUnchangedState();
}

void TK_FormUDCSDBlock::ForgetCurrent() {
  FrameCSDBlockEdit->SetBlock(nullptr);
  Blk = nullptr;
}

bool TK_FormUDCSDBlock::ShowListed(TN_UDBase* AObj) {
  // An object of another kind gives null and is refused before the current block is disturbed.
  auto* b = K_AsUDCSDBlock(AObj);
  return b && ShowUDCSDBlock(b);
}

TN_UDBase* TK_FormUDCSDBlock::ShownObject() const { return Blk; }

void TK_FormUDCSDBlock::OKToAllExecute() {
  // OK for all counts as a change here even without edits, whereas the array window reports what
  // Changed says.
  SetChangedState();
  TK_FormBlockBase::OKToAllExecute();
}

void TK_FormUDCSDBlock::CreateUDCSDBlockExecute() {
  // The choice starts from the frame's selection root if it has one, otherwise from the current
  // archive.
  TN_UDBase* root = FrameCSDBlockEdit->SelRoot ? FrameCSDBlockEdit->SelRoot : K_CurArchive;
  TN_UDBase* folder = K_CSChooseObj(p3::Ru("Выбор каталога для сохранения объекта"), root, nullptr,
                                    NewObjFolder ? NewObjFolder : root);
  if (!folder) return;
  int32_t code = Blk && Blk->R ? Blk->R->ComplexCode : 0;
  if (!K_SelectDBlockElemType(code, p3::Ru(kBlockTypeCaption), false)) return;
  // Both names are made unique within the chosen folder before the user may edit them.
  std::string aliase = folder->BuildUniqChildName(p3::Ru("Данные"), nullptr, 1);
  std::string name = folder->BuildUniqChildName("DataBlock", nullptr, 0);
  if (!K_EditNameAndAliase(name, aliase)) return;
  // Asked after the last dialog that can cancel creation, so backing out earlier does not raise
  // the save question.
  if (!AskToSave()) return;
  TK_UDCSDBlock* b = TK_UDCSDBlock::CreateAndInit(TK_SPLDataType(code, 0), name, 0, 0, aliase, folder);
  NewObjFolder = folder;
  // The save question has just been answered. Clearing the flag lets the AskToSave inside
  // ShowUDCSDBlock start from an unchanged window.
  Changed = false;
  ListObject(b);
  ShowUDCSDBlock(b);
  TN_UDBase::RebuildVNodes(folder);
  // Comes last because ShowUDCSDBlock resets the change state.
  SetChangedState();
}

// ---------------------------------------------------------------- edit functions

bool K_EditCSDBlockRArray(void* APVar, TN_BaseForm* AOwnerForm, bool AModeless, bool ACounted,
                          std::function<bool(void* sender, uint8_t code)> AOnApply) {
  auto* f = new TK_FormCSDBlock;
  TN_BaseForm::BaseFormInit(f, AOwnerForm);
  f->Counted = ACounted;
  f->OnApply = std::move(AOnApply);
  if (AModeless) {
    // Shown before the array is set, because SetRArray may open the type dialog at once. The modal
    // branch loads first, since ShowModalStored blocks. The modeless result is false, as nothing
    // has been stored by then.
    f->show();
    f->SetRArray(APVar);
    return false;
  }
  f->SetRArray(APVar);
  return f->ShowModalStored();
}

bool K_EditUDCSDBlock(TN_UDBase* AObj, TN_BaseForm* AOwnerForm, bool AModeless,
                      std::function<bool(void* sender, uint8_t code)> AOnApply) {
  auto* f = new TK_FormUDCSDBlock;
  TN_BaseForm::BaseFormInit(f, AOwnerForm);
  f->OnApply = std::move(AOnApply);
  // ListedOrLast picks the object to open from the one passed in, and AObj may be null.
  f->ShowUDCSDBlock(K_AsUDCSDBlock(f->ListedOrLast(AObj)));
  if (AModeless) {
    f->show();
    return false;
  }
  return f->ShowModalStored();
}

bool K_EditCSDBlockRArrayFunc(void* data, TK_RAEditFuncCont& cont) {
  // Null data means no existing array; counting then depends on bit 8 of the type flags alone.
  // Flags 0x100 give 1 and count, flags 0x200 give 2, whose low bit is 0, and do not.
  const TK_RArray* a = data ? K_GetRArrayAt(data) : nullptr;
  return K_EditCSDBlockRArray(data, K_CSOwnerForm(cont), cont.ShowMode != 0,
                              (a && a->CountsUDRefs()) || ((cont.DataType.TypeFlags >> 8) & 1), K_CSApplyOf(cont));
}

bool K_EditUDCSDBlockFunc(void* data, TK_RAEditFuncCont& cont) {
  return K_EditUDCSDBlock(data ? K_GetUDRefAt(data) : nullptr, K_CSOwnerForm(cont), cont.ShowMode != 0,
                          K_CSApplyOf(cont));
}

void K_RegisterCSDBlockEditFuncs() {
  p3::TStringList types;
  K_GetDBlockElemTypesList(types, false);
  TK_RAEditFuncCont cont;
  cont.Ext = std::make_shared<int32_t>(0);  // the one context the names share
  // Entries without a type description are skipped.
  for (int i = 0; i < types.Count(); ++i)
    if (auto* d = static_cast<TK_UDFieldsDescr*>(types.Objects(i)))
      K_RegRAEditFunc("arrayof " + std::string(d->ObjName.view()), &K_EditCSDBlockRArrayFunc, cont);
}
