// The extended block object editor: the change protocol around the
// extended block frame, the attribute-type candidates from the program ini,
// creation of a block object, OK and Cancel for all, the layout state and
// the edit function.
#include "codes/ui/extended_block_form.h"

#include <QHBoxLayout>

#include "base/ini_values.h"
#include "codes/dimension_classes.h"
#include "codes/space_indexes.h"
#include "codes/ui/block_frames.h"
#include "codes/ui/extended_block_frame.h"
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
// Hosts the extended block frame in a window that adds the object list, the menus, the save
// question and the creation of new blocks. ShowUDERDBlock hands the block's array to the frame,
// which edits working copies; StoreCurrent has the frame write them back, and AfterApply loads
// them afresh. Changes in the frame arrive through its data-change callback and mark the window as
// changed. K_EditUDERDBlock makes a new window for each call and shows it modal or modeless.
const char* const kErbFormCaption = "Редактор блока данных";
}  // namespace

TK_FormUDERDBlock::TK_FormUDERDBlock(QWidget* AParent) : TK_FormCSEditBase(AParent) {
  setObjectName("K_FormUDERDBlock");
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  MainLayout->insertWidget(0, ToolBar);
  FrameERDBlockEdit = new TK_FrameERDBlockEdit(this);
  MainLayout->insertWidget(1, FrameERDBlockEdit, 1);
  TK_FrameERDBlockEdit* fr = FrameERDBlockEdit;
  QHBoxLayout* idRow = AddIDRow(EdID);
  idRow->insertWidget(0, AddObjectList("FrUDList", K_UDERDBlockCI, p3::Ru("Выбор блока данных"), "CDB"), 2);
  CreateUDERDBlock = K_CSAddAction(this, ToolBar, "CreateUDERDBlock", p3::Ru("Создать объект ..."),
                                   p3::Ru("Создать объект ..."), [this] { CreateUDERDBlockExecute(); });
  ToolBar->addAction(fr->TranspCurFrame);
  // The button rebuilds on a click and opens a menu from its arrow. The menu belongs to the grid
  // of the current page, so the frame gets the button in RebuildButton and exchanges the menu
  // itself.
  TBRebuildCurFrame = new QToolButton(ToolBar);
  TBRebuildCurFrame->setObjectName("TBRebuildCurFrame");
  TBRebuildCurFrame->setDefaultAction(fr->RebuildCurFrame);
  TBRebuildCurFrame->setPopupMode(QToolButton::MenuButtonPopup);
  ToolBar->addWidget(TBRebuildCurFrame);
  ToolBar->addAction(fr->SetDBAttrs);
  ToolBar->addAction(fr->ClearDBAttrs);
  fr->RebuildButton = TBRebuildCurFrame;
  QAction* create = p3::NewAction(this, nullptr, p3::RuQString("Создать блок данных ..."));
  // The menu entry has its own caption but no code of its own: it triggers the toolbar action, so
  // both run the same command.
  QObject::connect(create, &QAction::triggered, CreateUDERDBlock, &QAction::trigger);
  SelectUDERDBlock =
      p3::NewAction(this, "SelectUDERDBlock", p3::RuQString("Выбрать блок данных ..."),
                    p3::RuQString("Выбрать блок данных из дерева ..."), [this] { FrameUDList->SelectUDObjExecute(); });
  // renaming and the exit item have no behaviour in this window
  RenameUDERDBlock = p3::NewAction(this, "RenameUDERDBlock", p3::RuQString("Переименовать блок данных ..."));
  RenameUDERDBlock->setEnabled(false);
  CloseAction = p3::NewAction(this, "CloseAction", p3::RuQString("Выход"));
  std::vector<QMenu*> menus;
  K_CSAddMenus(this, MainLayout, {{"MnObject", p3::Ru("Объект")}}, menus);
  MnObject = menus[0];
  MnObject->addActions({create, SelectUDERDBlock, RenameUDERDBlock, CloseAction});
  // Apply, OK for all and Cancel for all come from the value grid inside the frame, but they
  // concern the whole window and are routed to it.
  TK_FrameCSDBDataEdit* grid = fr->FrameERDBDataEdit;
  grid->OnDataApply = [this] { ApplyExecute(); };
  grid->OnOKToAll = [this] { OKToAllExecute(); };
  grid->OnCancelToAll = [this] { CancelToAllExecute(); };
  fr->SetOnDataChange([this] { SetChangedState(); });
  LoadAttrTypes();
  SetCaption(p3::Ru(kErbFormCaption));
  SetUnchangedState();
}

void TK_FormUDERDBlock::LoadAttrTypes() {
  TK_FrameERDBlockEdit* fr = FrameERDBlockEdit;
  struct Kind {
    const char* key;
    TK_TreeViewSelect** select;
  };
  // The addresses of the frame's pointers are listed, so one loop can replace all three selectors.
  // The old one is deleted first, which allows a repeated call; the frame's destructor deletes the
  // last ones.
  for (const Kind& k : {Kind{"ComAttrsFName", &fr->DBAttrsSelect}, Kind{"RowAttrsFName", &fr->RowsAttrsSelect},
                        Kind{"ColAttrsFName", &fr->ColsAttrsSelect}}) {
    delete *k.select;
    auto* s = new TK_TreeViewSelect;
    s->SetSelType(0, TK_SPLDataType(K_isString, 0));
    s->Caption = p3::Ru("Выбор типа атрибутов");
    std::string file;
    // Without an ini, key or file name the selector stays without candidates, and the frame then
    // warns when attributes are asked for.
    if (N_CurMemIni) N_MemIniToString("FERDBlock", k.key, "", file);
    if (!file.empty()) s->LoadFromFile(file);
    *k.select = s;
  }
}

bool TK_FormUDERDBlock::ShowUDERDBlock(TK_UDCSDBlock* ABlock) {
  if (!AskToSave()) return false;
  Blk = ABlock;
  if (!ABlock) return true;
  RenameUDERDBlock->setEnabled(true);
  SetCaption(ABlock->GetDisplayName() + " - " + p3::Ru(kErbFormCaption));
  EdID->setText(p3::ToQString(ABlock->ObjName.str()));
  // The first block shown sets the folder for new blocks; a folder already chosen is kept.
  if (!NewObjFolder) NewObjFolder = ABlock->Owner;
  FrameERDBlockEdit->SetBlock(ABlock->R.get());
  // Must follow SetBlock, which reports a change of its own when it has to add a first row.
  SetUnchangedState();
  return true;
}

bool TK_FormUDERDBlock::StoreCurrent() {
  if (!Blk) return false;
  FrameERDBlockEdit->StoreBlock();
  SetUnchangedState();
  CloseReason = 3;
  Stored = true;
  return true;
}

void TK_FormUDERDBlock::ApplyExecute() {
  TK_FormCSEditBase::ApplyExecute();
  // an applied block is reported, not returned as stored
  Stored = false;
}

void TK_FormUDERDBlock::AfterApply() {
  // The store gave the block copies of the embedded parts, so the frame builds its working parts
  // again from what the block now holds.
  if (Blk) FrameERDBlockEdit->SetBlock(Blk->R.get());
  SetUnchangedState();
}

void TK_FormUDERDBlock::ForgetCurrent() {
  // The frame keeps a bare pointer to the block's array and has to drop it together with Blk.
  FrameERDBlockEdit->SetBlock(nullptr);
  Blk = nullptr;
}

bool TK_FormUDERDBlock::ShowListed(TN_UDBase* AObj) {
  // Extended blocks have the same C++ type as other data blocks, so the class index has to be
  // tested before the cast.
  auto* b = K_IsCSClass(AObj, K_UDERDBlockCI) ? K_AsUDCSDBlock(AObj) : nullptr;
  return b && ShowUDERDBlock(b);
}

TN_UDBase* TK_FormUDERDBlock::ShownObject() const { return Blk; }

void TK_FormUDERDBlock::OKToAllExecute() {
  // a nested editor's data counts as a change of this one; the close stores
  SetChangedState();
  ButtonResult = p3::mrYes;
  SetModalResult(p3::mrNo);
  // The modal result ends a modal run; a modeless window has no such loop and must be closed here.
  if (!IsModalShown()) close();
}

void TK_FormUDERDBlock::CancelToAllExecute() {
  ButtonResult = p3::mrNo;
  CloseReason = 1;
  SetModalResult(p3::mrCancel);
  if (!IsModalShown()) close();
}

void TK_FormUDERDBlock::CreateUDERDBlockExecute() {
  TN_UDBase* root = FrameERDBlockEdit->SelRoot ? FrameERDBlockEdit->SelRoot : K_CurArchive;
  // The choice runs in the order folder, names, element type, save question. Cancelling any of
  // them returns before an object is made.
  TN_UDBase* folder = K_CSChooseObj(p3::Ru("Выбор каталога для сохранения объекта"), root, nullptr,
                                    NewObjFolder ? NewObjFolder : root);
  if (!folder) return;
  std::string aliase = folder->BuildUniqChildName(p3::Ru("Данные"), nullptr, 1);
  std::string name = folder->BuildUniqChildName("DataBlock", nullptr, 0);
  if (!K_EditNameAndAliase(name, aliase)) return;
  // The element type of the shown block is offered first, or 0 when there is none.
  int32_t code = Blk && Blk->R ? Blk->R->ComplexCode : 0;
  if (!K_SelectDBlockElemType(code, p3::Ru("Тип элемента блока данных"), true)) return;
  if (Blk && !AskToSave()) return;
  TK_UDCSDBlock* b = TK_UDCSDBlock::CreateAndInit(TK_SPLDataType(code, 0), name, 0, 0, aliase, folder, 0, true);
  if (!b) return;
  NewObjFolder = folder;
  // The save question has been answered above; with Changed still set ShowUDERDBlock would ask it
  // a second time.
  Changed = false;
  ListObject(b);
  ShowUDERDBlock(b);
  TN_UDBase::RebuildVNodes(folder);
  // ShowUDERDBlock ends in the unchanged state, so the new block is marked as changed after it.
  SetChangedState();
}

void TK_FormUDERDBlock::CurStateToMemIni() {
  TK_FormCSEditBase::CurStateToMemIni();
  // The frame's layout goes to a section of its own, the window's ini name followed by "FER"; a
  // window without an ini name keeps no layout.
  if (N_CurMemIni && !BFIniName.empty()) FrameERDBlockEdit->StateToMemIni(BFIniName + "FER");
}

void TK_FormUDERDBlock::MemIniToCurState() {
  TK_FormCSEditBase::MemIniToCurState();
  if (N_CurMemIni && !BFIniName.empty()) FrameERDBlockEdit->MemIniToState(BFIniName + "FER");
}

bool K_EditUDERDBlock(TN_UDBase* AObj, TN_BaseForm* AOwnerForm, bool AModeless,
                      std::function<bool(void* sender, uint8_t code)> AOnApply) {
  auto* f = new TK_FormUDERDBlock;
  TN_BaseForm::BaseFormInit(f, AOwnerForm);
  f->OnApply = std::move(AOnApply);
  TN_UDBase* o = f->ListedOrLast(AObj);
  // Whatever the list returns, an object of another class is replaced by null and the window opens
  // without a block.
  f->ShowUDERDBlock(K_IsCSClass(o, K_UDERDBlockCI) ? K_AsUDCSDBlock(o) : nullptr);
  if (AModeless) {
    f->show();
    // The window has only just appeared, so there is no store to report; later ones reach the
    // caller through OnApply.
    return false;
  }
  return f->ShowModalStored();
}

bool K_EditUDERDBlockFunc(void* data, TK_RAEditFuncCont& cont) {
  return K_EditUDERDBlock(data ? K_GetUDRefAt(data) : nullptr, K_CSOwnerForm(cont), cont.ShowMode != 0,
                          K_CSApplyOf(cont));
}
