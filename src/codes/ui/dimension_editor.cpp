// The code-dimension editor window: rows of TK_CDimEdit records in a grid
// described by the SPL class TK_FormCDim, proposed codes for added rows,
// the store through the change protocol, creation and renaming.
#include "codes/ui/dimension_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <cstring>

#include "codes/dimension_classes.h"
#include "codes/space_indexes.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/window_kit.h"
#include "platform/format.h"
#include "platform/managed.h"
#include "platform/strings.h"
#include "platform/text.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/type_codes.h"
#include "tree/type_descriptors.h"
#include "codes/ui/record_fields.h"

using p3cs::ModesOf;
using p3cs::PutStrField;
using p3cs::StrField;

namespace {

// Edits one code dimension: LoadRows copies its elements into an array of TK_CDimEdit records held
// by editVar_, a grid works over that array, and StoreCurrent reads the rows back in displayed
// order and hands them to K_StoreCDimRows. Showing another dimension goes through ShowCDim, which
// first asks to save the present one, because the store works on CDim. Creating and renaming act
// on the tree at once and mark the owning archive as changed. The pointer kept here turns null
// when the window is destroyed, which is how K_EditCDim knows whether it can reuse the window.
QPointer<TK_FormUDCDim> g_cdimEditor;

// Field offsets of TK_CDimEdit.
struct EditFields {
  int32_t OldInd = 0, Code = 4, Name = 8, Text = 12;
};
// Looks the offsets up by field name for the array at hand; the numbers passed along repeat the
// defaults of EditFields. Called again for each array, since a load replaces the array and the
// grid may work on its own WorkData.
EditFields CDimEditFields(const TK_RArray* a) {
  EditFields f;
  f.OldInd = p3cs::FieldPos(a, "OldInd", 0);
  f.Code = p3cs::FieldPos(a, "Code", 4);
  f.Name = p3cs::FieldPos(a, "Name", 8);
  f.Text = p3cs::FieldPos(a, "Text", 12);
  return f;
}

}  // namespace

TK_FormUDCDim::TK_FormUDCDim(QWidget* AParent) : TK_FormCSEditBase(AParent) {
  setObjectName("K_FormUDCDim");
  MenuBar = new QMenuBar(this);
  MenuBar->setObjectName("MainMenu");
  MainLayout->setMenuBar(MenuBar);
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  FrameRAEdit = new TK_FrameRAEdit(this);
  FrameRAEdit->setObjectName("K_FrameRAEdit");
  QHBoxLayout* idRow = AddIDRow(EdID);
  idRow->insertWidget(0, AddObjectList("FrameUDList", K_UDCDimCI, p3::Ru("Выбор объекта"), "CDims"), 2);
  FrameUDList->SetShowToolBar(true);  // the selection window's tree steps
  MainLayout->insertWidget(0, ToolBar);
  // Index 2 counts the toolbar just inserted at 0, so the two inserts depend on this order. The
  // stretch of 1 gives the grid the spare height.
  MainLayout->insertWidget(2, FrameRAEdit, 1);
  BtApply->setToolTip(p3::RuQString("Запомнить данные измерения"));
  auto action = [this](const char* name, const std::string& caption, std::function<void()> run) {
    return p3::AddAction(this, name, p3::ToQString(caption), {}, std::move(run));
  };
  CreateCDimA = action("CreateCDim", p3::Ru("Создать измерение ..."), [this] { CreateCDim(); });
  RenameCDimA = action("RenameCDim", p3::Ru("Переименовать измерение ..."), [this] { RenameCDim(); });
  CloseA = action("CloseAction", p3::Ru("Выход"), [this] { close(); });
  MnObject = MenuBar->addMenu(p3::RuQString("Объект"));
  MnEdit = MenuBar->addMenu(p3::RuQString("Изменить"));
  MnView = MenuBar->addMenu(p3::RuQString("Вид"));
  MnObject->setObjectName("MnObject");
  MnEdit->setObjectName("MnEdit");
  MnView->setObjectName("MnView");
  for (QAction* a : {CreateCDimA, RenameCDimA}) ToolBar->addAction(a);
  MnObject->addAction(CreateCDimA);
  MnObject->addAction(RenameCDimA);
  MnObject->addSeparator();
  MnObject->addAction(CloseA);
  // the grid frame's own commands
  const auto frameActions = [this](QMenu* menu, std::initializer_list<const char*> names) {
    // A name the frame does not know is skipped. Menu and toolbar share the same QAction, so
    // enabling or disabling it in one place shows in both.
    for (const char* n : names)
      if (QAction* a = FrameRAEdit->Action(n)) {
        menu->addAction(a);
        ToolBar->addAction(a);
      }
  };
  frameActions(MnEdit, {"AddRow", "InsRow", "DelRow", "CopyToClipBoard", "PasteFromClipBoard", "Search"});
  frameActions(MnView, {"RebuildGrid", "TranspGrid"});
  ToolBar->addAction(CloseA);
  FRAData = new TK_FRAData(FrameRAEdit);
  SetCaption(p3::Ru("Редактор кодовых измерений"));
  SetUnchangedState();
}

TK_FormUDCDim::~TK_FormUDCDim() {
  // The frame data goes first: it was prepared over &editVar_ and must not outlive the array
  // released below.
  delete FRAData;
  if (TK_RArray* a = K_GetRArrayAt(&editVar_)) TK_RArray::ARelease(a);
}

void TK_FormUDCDim::SetGridActions(bool enabled) {
  // a grid build enables its own actions by its modes; without a dimension
  // there is nothing to edit
  if (!enabled)
    for (const char* n : {"InsRow", "Search", "AddRow", "DelRow", "CopyToClipBoard", "PasteFromClipBoard"})
      if (QAction* a = FrameRAEdit->Action(n)) a->setEnabled(false);
  // Reads CDim, so callers set CDim before they call this.
  RenameCDimA->setEnabled(enabled && CDim);
}

void TK_FormUDCDim::LoadRows(TK_UDCDIM* cdim) {
  // The grid has to let go of the old records before their array is released.
  FRAData->FreeContext();
  if (TK_RArray* old = K_GetRArrayAt(&editVar_)) TK_RArray::ARelease(old);
  editVar_ = 0;
  const std::vector<TK_CDimEditRow> rows = K_CDimEditRows(cdim);
  TK_RArray* a = K_RCreateByTypeName("TK_CDimEdit", int32_t(rows.size()), 0);
  const EditFields f = CDimEditFields(a);
  for (size_t i = 0; i < rows.size(); ++i) {
    auto* rec = static_cast<uint8_t*>(a->ElemPtr(int32_t(i)));
    // OldInd travels with the record through moves in the grid, so the store can tell where an
    // element stood before; added records get -1 in NewRowsAdded.
    std::memcpy(rec + f.OldInd, &rows[i].OldInd, 4);
    PutStrField(rec, f.Code, rows[i].Code);
    PutStrField(rec, f.Name, rows[i].Name);
    PutStrField(rec, f.Text, rows[i].Text);
  }
  K_PutRArrayAt(&editVar_, a);
  FRAData->NoFirstRecord = 1;  // an empty dimension shows no row
  FRAData->PrepFrameByFDTypeName(TK_RAFrModeFlags(), ModesOf(0x2702), 0x7000, 0, 0, "TK_FormCDim", {},
                                 K_GetCachedSPLType("arrayof TK_CDimEdit"), &editVar_);
  FRAData->SetOnDataChange([this] { SetChangedState(); });
  // Takes the handler the grid build has installed and wraps it. It must be the frame's own one:
  // were it still the wrapper of an earlier load, frameAddRows_ would end up calling itself.
  frameAddRows_ = FrameRAEdit->OnAddRows;
  if (frameAddRows_)
    FrameRAEdit->OnAddRows = [this](int32_t n) {
      // The frame's handler runs first because NewRowsAdded expects the new records to be in the
      // array already.
      frameAddRows_(n);
      NewRowsAdded(n);
    };
}

// Fills the last count records of the array. With 5 elements and 2 added, ElemCount is 7 and
// firstNew is 5, so records 5 and 6 get a proposed code, the same text as name, and OldInd -1.
void TK_FormUDCDim::NewRowsAdded(int32_t count) {
  TK_RArray* a = FRAData->WorkData ? FRAData->WorkData : K_GetRArrayAt(&editVar_);
  if (!a || count <= 0) return;
  const EditFields f = CDimEditFields(a);
  const int32_t firstNew = a->ElemCount - count;
  // the codes shown, the added records left out (the map may list them already)
  std::vector<std::string> shown;
  const int32_t n = std::max(FrameRAEdit->GetDataRowInd(-1), 0);
  for (int32_t i = 0; i < n; ++i) {
    // RowInds maps displayed lines to record indexes and is one entry ahead of the data rows,
    // hence i + 1.
    const int32_t r = FrameRAEdit->RowInds[size_t(i) + 1];
    if (r >= 0 && r < firstNew) shown.push_back(StrField(a->ElemPtr(r), f.Code));
  }
  for (int32_t k = std::max(firstNew, 0); k < a->ElemCount; ++k) {
    void* rec = a->ElemPtr(k);
    p3cs::PutIntField(rec, f.OldInd, -1);
    // The views point into the strings of shown, and the push_back below may move those strings,
    // so the list is built anew for each record.
    std::vector<std::string_view> codes(shown.begin(), shown.end());
    codes.emplace_back();  // the added row, its code still empty
    // The position passed is the 1-based place of the empty last entry: with 3 codes shown the
    // list has 4 entries and the position is 4.
    const std::string code = K_CDimNewRowCode(codes, int32_t(codes.size()));
    PutStrField(rec, f.Code, code);
    PutStrField(rec, f.Name, code);
    // The next added record must see this code as taken, or several rows added at once could be
    // offered the same one.
    shown.push_back(code);
  }
}

std::vector<TK_CDimEditRow> TK_FormUDCDim::DisplayedRows() const {
  std::vector<TK_CDimEditRow> rows;
  const TK_RArray* a = FRAData->WorkData ? FRAData->WorkData : K_GetRArrayAt(&editVar_);
  if (!a) return rows;
  const EditFields f = CDimEditFields(a);
  const int32_t n = std::max(FrameRAEdit->GetDataRowInd(-1), 0);
  for (int32_t i = 0; i < n; ++i) {
    // The order comes from the grid's map and not from the array, so moved rows appear where the
    // user put them and a record the map no longer lists is left out.
    const int32_t r = FrameRAEdit->RowInds[size_t(i) + 1];
    if (r < 0 || r >= a->ElemCount) continue;
    const auto* rec = static_cast<const uint8_t*>(a->ElemPtr(r));
    TK_CDimEditRow& row = rows.emplace_back();
    std::memcpy(&row.OldInd, rec + f.OldInd, 4);
    row.Code = StrField(rec, f.Code);
    row.Name = StrField(rec, f.Name);
    row.Text = StrField(rec, f.Text);
  }
  return rows;
}

std::string TK_FormUDCDim::DupCodeMessage(const std::string& code, int32_t row1, int32_t row2) {
  return K_CSDupCodeMessage(FRAData->DescrObj, code, row1, row2);
}

namespace {
// A dimension stored, made or renamed changes the archive that holds it, so
// that closing or leaving the archive asks to save it.
void MarkOwnerArchiveChanged(TN_UDBase* obj) {
  // An object outside any archive has nothing to mark.
  if (TN_UDBase* archive = K_GetOwnerArchive(obj)) K_SetArchiveChangedFlag(archive);
}
}  // namespace

bool TK_FormUDCDim::StoreCurrent() {
  if (!CDim) return false;
  std::string err;
  // The rows are checked and stored in one call. On any result but K_cdsOK the method returns
  // before touching the flags or the grid, so the user's rows stay there to be corrected; an empty
  // err means no message.
  const TK_CDimStoreResult r = K_StoreCDimRows(
      CDim, DisplayedRows(), err,
      [this](const std::string& code, int32_t i, int32_t j) { return DupCodeMessage(code, i, j); });
  if (r != K_cdsOK) {
    if (!err.empty()) ShowWarning(err);
    return false;
  }
  Stored = true;
  CloseReason = 3;
  MarkOwnerArchiveChanged(CDim);
  // The grid still holds the OldInd values from before the store, -1 for added rows. Reading the
  // records anew makes the next store start from the order just stored.
  LoadRows(CDim);
  // Comes after LoadRows, so that nothing reported while the grid is rebuilt leaves the window
  // marked as changed.
  SetUnchangedState();
  return true;
}

// Nothing is left to do here: StoreCurrent has already reloaded the grid.
void TK_FormUDCDim::AfterApply() {}

void TK_FormUDCDim::ForgetCurrent() {
  CDim = nullptr;
  // The array in editVar_ stays until the next LoadRows or the destructor releases it.
  FRAData->FreeContext();
}

bool TK_FormUDCDim::ShowListed(TN_UDBase* obj) {
  TK_UDCDIM* d = K_AsUDCDim(obj);
  // An object that is no code dimension gives a null d and is refused before the save question
  // comes up.
  return d && ShowCDim(d);
}

TN_UDBase* TK_FormUDCDim::ShownObject() const { return CDim; }

bool TK_FormUDCDim::ShowCDim(TK_UDCDIM* cdim) {
  // Asked while CDim still names the old dimension, since StoreCurrent writes the displayed rows
  // to CDim.
  if (!AskToSave()) return false;
  CDim = cdim;
  // Null is a valid request: it empties the window, and SetGridActions then finds CDim null and
  // disables renaming too.
  if (!cdim) {
    FRAData->FreeContext();
    EdID->clear();
    SetGridActions(false);
    SetUnchangedState();
    return true;
  }
  SetCaption(cdim->GetDisplayName() + " - " + p3::Ru("Редактор кодовых измерений"));
  EdID->setText(p3::ToQString(cdim->ObjName.str()));
  LoadRows(cdim);
  SetGridActions(true);
  SetUnchangedState();
  return true;
}

void TK_FormUDCDim::InitData(TK_UDCDIM* cdim) {
  Stored = false;
  ButtonResult = 0;
  CloseReason = 4;
  if (!NewObjFolder) NewObjFolder = K_CDimsRoot;
  // Kept so that the object list can be set back to the dimension still in the grid if the user
  // cancels the save question.
  TK_UDCDIM* shown = CDim;
  cdim = K_AsUDCDim(ListedOrLast(cdim));
  if (!ShowCDim(cdim)) {
    // the save question was cancelled: the shown dimension stays
    ListObject(shown);
    return;
  }
  if (!cdim) SetGridActions(false);
}

void TK_FormUDCDim::CreateCDim() {
  TN_UDBase* folder = NewObjFolder ? NewObjFolder : K_CDimsRoot;
  if (!folder) return;
  std::string aliase = folder->BuildUniqChildName("Untitled", nullptr, 1);
  std::string name = folder->BuildUniqChildName("CDim", nullptr, 0);
  // Cancelling this dialog, or the save question after it, returns before an object exists, so the
  // shown dimension and the tree stay as they were.
  if (!K_EditNameAndAliase(name, aliase)) return;
  if (!AskToSave()) return;
  TK_UDCDIM* d = TK_UDCDIM::CreateAndInit(name, folder, aliase);
  // Set ahead of ListObject, so that ShownObject already answers with the new dimension should the
  // list ask for it.
  CDim = d;
  ListObject(d);
  SetCaption(d->GetDisplayName() + " - " + p3::Ru("Редактор кодовых измерений"));
  EdID->setText(p3::ToQString(d->ObjName.str()));
  LoadRows(d);
  SetGridActions(true);
  TN_UDBase::RebuildVNodes(folder);
  MarkOwnerArchiveChanged(d);
  // LoadRows has only filled the grid; the new dimension counts as unsaved from the start.
  SetChangedState();
}

void TK_FormUDCDim::RenameCDim() {
  if (!CDim) return;
  // A copy, because K_CSRenameObj changes ObjName and the old text is needed below to find the
  // child of the same name.
  const std::string oldName = CDim->ObjName.str();
  if (!K_CSRenameObj(CDim)) return;
  // the child that bore the dimension's name takes the new name and alias
  for (int i = 0, n = CDim->DirLength(); i < n; ++i) {
    TN_UDBase* c = CDim->GetDEChild(i);
    if (c && c->ObjName.view() == oldName) {
      c->ObjName = CDim->ObjName;
      c->ObjAliase = CDim->ObjAliase;
    }
  }
  EdID->setText(p3::ToQString(CDim->ObjName.str()));
  SetCaption(CDim->GetDisplayName() + " - " + p3::Ru("Редактор кодовых измерений"));
  RelistRenamed();
  MarkOwnerArchiveChanged(CDim);
  // A rename takes effect without StoreCurrent, so the caller is told from here.
  CallOnApply(3);
}

TK_FormUDCDim* K_CDimEditorForm() { return g_cdimEditor.data(); }

bool K_EditCDim(TK_UDCDIM* cdim, TN_BaseForm* ownerForm, bool modeless,
                std::function<bool(void* sender, uint8_t code)> onApply) {
  TK_FormUDCDim* f = g_cdimEditor.data();
  // A window that is closed but not yet destroyed still has a live pointer; it is passed over and
  // a new one takes its place in g_cdimEditor.
  if (!f || f->IsClosed()) {
    f = new TK_FormUDCDim;
    TN_BaseForm::BaseFormInit(f, ownerForm);
    g_cdimEditor = f;
  }
  // Replaced on every call, so a reused window reports to its latest caller.
  f->OnApply = std::move(onApply);
  f->InitData(cdim);
  if (modeless) {
    f->show();
    f->raise();
    // show() does not wait for the user, and InitData has cleared Stored. The result can be true
    // only if the save question about the previous dimension ended in a store during InitData.
    return f->Stored;
  }
  return f->ShowModalStored();
}

bool K_EditUDCDimFunc(void* data, TK_RAEditFuncCont& cont) {
  // Null data, or a reference to something other than a code dimension, gives null, and InitData
  // then lets ListedOrLast pick the object.
  TK_UDCDIM* d = data ? K_AsUDCDim(K_GetUDRefAt(data)) : nullptr;
  return K_EditCDim(d, K_CSOwnerForm(cont), cont.ShowMode != 0, K_CSApplyOf(cont));
}
