// The code space editor window: the space list, the grid of TK_DCEditSpace
// rows described by the SPL class TK_FormDCSpace, the store through the
// space's change protocol, creating, renaming, import with its undo copy and
// export.
#include "codes/ui/space_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include <algorithm>

#include "base/ini_values.h"
#include "codes/data_spaces.h"
#include "codes/hooks.h"
#include "codes/space_files.h"
#include "codes/ui/record_fields.h"
#include "codes/ui/table_editor.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/window_kit.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/sections.h"
#include "tree/type_descriptors.h"

using p3cs::IntField;
using p3cs::PutIntField;
using p3cs::PutStrField;
using p3cs::StrField;

namespace {

// The one editor window shared by the entry points at the end. QPointer turns null by itself when
// the window is destroyed, so no code has to reset it.
QPointer<TK_FormDCSpace> g_spaceEditor;

constexpr const char* kSpaceFormCaption = "Редактор кодового пространства";

// Field offsets of TK_DCEditSpace.
struct SpaceEditFields {
  // The offsets are looked up by field name in the description of the array passed in, so build
  // this anew for the array being read or written instead of keeping it across a reload.
  int32_t OldInd, Code, Name, Text;
  explicit SpaceEditFields(const TK_RArray* a)
      : OldInd(p3cs::FieldPos(a, "OldInd", 0)), Code(p3cs::FieldPos(a, "Code", 4)),
        Name(p3cs::FieldPos(a, "Name", 8)), Text(p3cs::FieldPos(a, "Text", 12)) {}
};

}  // namespace

// An installed ChooseFile hook replaces the dialog entirely, its result included. name goes in as
// the starting value and comes back as the chosen file.
bool K_CSChooseFile(bool save, const std::string& caption, std::string& name) {
  if (const auto& choose = K_CSChoiceHooks().ChooseFile) return choose(save, caption, name);
  return K_SelectFileNameDlg(nullptr, name, caption, name, false);
}

// The order matters: BuildActions looks up commands in the grid frame and adds to the tool bar,
// both made by BuildPanels, and FRAData needs the same frame. The list signals are connected last,
// so building the panels does not reach the handlers.
TK_FormDCSpace::TK_FormDCSpace(QWidget* AParent) : TK_FormCSDropBase(AParent) {
  setObjectName("K_FormDCSpace");
  BuildPanels();
  BuildActions();
  FRAData = new TK_FRAData(FrameRAEdit);
  connect(CmBSList, qOverload<int>(&QComboBox::activated), this,
          [this](int i) { K_RunGuarded([this, i] { ListActivated(i); }); });
  connect(CmBSList, &QComboBox::editTextChanged, this, [this](const QString& t) { ListTextEdited(t); });
  SetCaption(p3::Ru(kSpaceFormCaption));
  SetUnchangedState();
}

// The tool bar, the space list and the grid.
void TK_FormDCSpace::BuildPanels() {
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  auto* listRow = new QHBoxLayout;
  listRow->addWidget(new QLabel(p3::RuQString("Пространство:"), this));
  CmBSList = p3::NewComboBox(this, "CmBSList", true);
  listRow->addWidget(CmBSList, 1);
  FrameRAEdit = new TK_FrameRAEdit(this);
  FrameRAEdit->setObjectName("K_FrameRAEdit");
  AddIDRow(EdID);
  // The row goes in at 0 and the tool bar then also at 0, which leaves the tool bar above the row.
  // The grid's index 3 already counts these two, so changing either insertion moves the grid.
  MainLayout->insertLayout(0, listRow);
  MainLayout->insertWidget(0, ToolBar);
  MainLayout->insertWidget(3, FrameRAEdit, 1);
  BtApply->setText(p3::RuQString("Запомнить"));
}

// The actions, on the tool bar and in the menus.
void TK_FormDCSpace::BuildActions() {
  auto action = [this](const char* name, const std::string& caption, const std::string& hint,
                       std::function<void()> run) { return K_CSAddAction(this, ToolBar, name, caption, hint, run); };
  CreateDCSpaceA = action("CreateDCSpace", p3::Ru("Создать"), p3::Ru("Создать пространство"), [this] { CreateSpace(); });
  ImportDCSpaceA = action("ImportDCSpace", p3::Ru("Импорт ..."),
                          p3::Ru("Импортировать содержимое текущего пространства из внешнего файла"),
                          [this] { ImportSpace(); });
  ExportDCSpaceA = action("ExportDCSpace", p3::Ru("Экспорт ..."),
                          p3::Ru("Экспортировать содержимое текущего пространства во внешний файл"),
                          [this] { ExportSpace(); });
  EditAliasesA = action("EditAliases", p3::Ru("Изменить названия элементов ..."),
                        p3::Ru("Изменить таблицу названий элементов пространства"), [this] { EditAliases(); });
  RenameDCSpaceA = action("RenameDCSpace", p3::Ru("Переименовать ..."), {}, [this] { RenameSpace(); });
  // The grid's own command adds the row. GetDataRowInd(-1) is used as the number of shown data
  // rows, so with 5 rows after the addition the selection goes to index 4, the last one.
  AddRowA = action("AddRow", "AddRow", {}, [this] {
    if (QAction* a = FrameRAEdit->Action("AddRow")) a->trigger();
    const int32_t n = FrameRAEdit->GetDataRowInd(-1);
    if (n > 0) SelectRows(n - 1, 1);
  });
  CloseA = action("Close", p3::Ru("Выход"), {}, [this] { close(); });
  OpenDCSpaceA = K_CSAddAction(this, nullptr, "OpenDCSPace", p3::Ru("Открыть"), {}, [this] {
    if (CmBSList->isEnabled()) CmBSList->showPopup();
  });
  SaveCurDCSpaceA = K_CSAddAction(this, nullptr, "SaveCurDCSpace", p3::Ru("Запомнить"), {}, [this] { ApplyExecute(); });
  // kept in the menu but never shown, with no command behind it
  DeleteDCSpaceA = p3::NewAction(this, "DeleteDCSpace", p3::RuQString("Удалить пространство"));
  DeleteDCSpaceA->setVisible(false);
  for (const char* n : {"InsRow", "DelRow", "CopyToClipBoard", "PasteFromClipBoard", "Search", "TranspGrid",
                        "RebuildGrid"})
    if (QAction* a = FrameRAEdit->Action(n)) ToolBar->addAction(a);
  // The menus come back in the order of the captions, so menus[0] to menus[2] must keep matching
  // the list passed here.
  std::vector<QMenu*> menus;
  MenuBar = K_CSAddMenus(this, MainLayout,
                         {{"MnFile", p3::Ru("Файл")}, {"MnEdit", p3::Ru("Изменить")}, {"MnView", p3::Ru("Вид")}}, menus);
  MnFile = menus[0];
  MnEdit = menus[1];
  MnView = menus[2];
  MnFile->addActions({OpenDCSpaceA, CreateDCSpaceA, RenameDCSpaceA, SaveCurDCSpaceA});
  MnFile->addSeparator();
  MnFile->addActions({ImportDCSpaceA, ExportDCSpaceA});
  MnFile->addSeparator();
  MnFile->addActions({DeleteDCSpaceA, CloseA});
  MnEdit->addAction(AddRowA);
  K_CSAddFrameActions(MnEdit, FrameRAEdit, {"InsRow", "DelRow", "CopyToClipBoard", "PasteFromClipBoard", "Search"});
  MnEdit->addSeparator();
  MnEdit->addAction(EditAliasesA);
  K_CSAddFrameActions(MnView, FrameRAEdit, {"TranspGrid", "RebuildGrid"});
}

// FRAData was given the address of editVar_, so it has to go before the array in that variable is
// dropped.
TK_FormDCSpace::~TK_FormDCSpace() {
  delete FRAData;
  p3cs::DropVar(editVar_);
  K_CSReleaseList(listed_);
}

// Filling the combo box changes its edit text, which would otherwise reach ListTextEdited and mark
// the form as changed. filling_ makes both list handlers ignore changes done by the program.
void TK_FormDCSpace::FillList() {
  filling_ = true;
  K_CSFillSpaceList(listed_, {CmBSList});
  filling_ = false;
}

// Brings the form to a space, or to the remembered one when null is passed. The old context is
// released and Changed cleared before ShowSpace, so its save question is not raised for rows
// already dropped here. AccessFlags must be set before the call: bit 1 permits editing, bit 2
// locks the choice of space.
void TK_FormDCSpace::PrepareForm(TK_UDDCSpace* space) {
  FillList();
  FRAData->FreeContext();
  p3cs::DropVar(editVar_);
  Space = nullptr;
  if (!space && !listed_.empty()) {
    // The index saved by ForgetCurrent may no longer fit the list. With 3 spaces a saved 5, or the
    // default -1, selects entry 0.
    const int32_t i = N_MemIniToInt(objectName().toStdString(), "DCSInd", -1);
    space = listed_[size_t(i >= 0 && size_t(i) < listed_.size() ? i : 0)];
  }
  const bool any = !listed_.empty() || space;
  ImportDCSpaceA->setEnabled(any);
  ExportDCSpaceA->setEnabled(any);
  CmBSList->setEnabled(any && !(AccessFlags & 2));
  Changed = false;
  ShowSpace(space);
}

// Rebuilds the edit array from Space, discarding what the grid held. FRAData lets go of the old
// array before editVar_ drops it. The grid works on this copy, so edits reach the space only
// through StoreCurrent.
void TK_FormDCSpace::LoadRows() {
  FRAData->FreeContext();
  p3cs::DropVar(editVar_);
  const std::vector<TK_DCSpaceEditRow> rows = K_DCSpaceEditRows(Space);
  TK_RArray* a = K_RCreateByTypeName("TK_DCEditSpace", int32_t(rows.size()), 0);
  const SpaceEditFields f(a);
  for (size_t i = 0; i < rows.size(); ++i) {
    void* rec = a->ElemPtr(int32_t(i));
    PutIntField(rec, f.OldInd, rows[i].OldInd);
    PutStrField(rec, f.Code, rows[i].Code);
    PutStrField(rec, f.Name, rows[i].Name);
    PutStrField(rec, f.Text, rows[i].Text);
  }
  K_PutRArrayAt(&editVar_, a);
  // FieldsInCols, InsRows, AddRows, AddRowsOnPaste and the owner keeping
  // modes; ReadOnly when the space may not be edited
  uint32_t modes = 0x3F02;
  // Without edit access the value becomes 0x3F03, with bit 0 as the read-only mode.
  if (!(AccessFlags & 1)) modes |= 1;
  FRAData->NoFirstRecord = 1;
  FRAData->PrepFrameByFDTypeName(TK_RAFrModeFlags(), p3cs::ModesOf(modes), 0x7000, 0, 0, "TK_FormDCSpace", {},
                                 K_GetCachedSPLType("arrayof TK_DCEditSpace"), &editVar_);
  FRAData->SetOnDataChange([this] { SetChangedState(); });
  // The frame's handler is kept and run first, because the new records must exist before the loop
  // below can mark them.
  frameAddRows_ = FrameRAEdit->OnAddRows;
  if (frameAddRows_)
    FrameRAEdit->OnAddRows = [this](int32_t n) {
      frameAddRows_(n);
      // Added rows are in the working array when there is one, otherwise in the array of editVar_.
      // DisplayedRows makes the same choice.
      TK_RArray* w = FRAData->WorkData ? FRAData->WorkData : K_GetRArrayAt(&editVar_);
      if (!w) return;
      const SpaceEditFields f(w);
      // The new records are the last n: when 2 are added to make 7, records 5 and 6 get -1. That
      // value is no element index, so a new row cannot pass for an existing element such as 0.
      for (int32_t k = std::max(w->ElemCount - n, 0); k < w->ElemCount; ++k) PutIntField(w->ElemPtr(k), f.OldInd, -1);
    };
}

// Needs Space and AccessFlags to be up to date, so it is called after either one changes.
void TK_FormDCSpace::SetEditActions() {
  const bool edit = Space && (AccessFlags & 1);
  for (QAction* a : {AddRowA, RenameDCSpaceA, CreateDCSpaceA, ImportDCSpaceA, ExportDCSpaceA, EditAliasesA})
    a->setEnabled(edit);
  if (!edit)
    for (const char* n : {"InsRow", "AddRow", "DelRow", "CopyToClipBoard", "PasteFromClipBoard"})
      if (QAction* a = FrameRAEdit->Action(n)) a->setEnabled(false);
  // Overrides the loop above: creating needs edit access but no current space, so it also works
  // with an empty list.
  CreateDCSpaceA->setEnabled(AccessFlags & 1);
  CmBSList->setEnabled(!listed_.empty() && !(AccessFlags & 2));
}

// Returns false only when the user keeps the current edits; nothing has been altered by then.
// Otherwise the undo copy and the created mark are forgotten, so DropEdits can no longer take back
// an earlier import or creation. A null space leaves an empty form.
bool TK_FormDCSpace::ShowSpace(TK_UDDCSpace* space) {
  if (!AskSaveDrop()) return false;
  Space = space;
  backup_ = ImportBackup();
  created_ = false;
  if (!space) {
    FRAData->FreeContext();
    EdID->clear();
    SpaceInd = -1;
    SetEditActions();
    SetUnchangedState();
    return true;
  }
  // A space outside the list, such as one just created, gets -1. Its name is then shown in the
  // edit text alone and no list entry is touched.
  auto it = std::find(listed_.begin(), listed_.end(), space);
  SpaceInd = it == listed_.end() ? -1 : int32_t(it - listed_.begin());
  filling_ = true;
  if (SpaceInd >= 0) CmBSList->setCurrentIndex(SpaceInd);
  CmBSList->setEditText(p3::ToQString(K_CSDisplayName(space)));
  filling_ = false;
  SetCaption(K_CSDisplayName(space) + " - " + p3::Ru(kSpaceFormCaption));
  EdID->setText(p3::ToQString(space->ObjName.str()));
  LoadRows();
  SetEditActions();
  // Comes last because loading the rows and setting the texts must not leave the form looking
  // edited.
  SetUnchangedState();
  return true;
}

// Choosing the current space again returns early, so it neither asks about saving nor reloads the
// rows over unsaved edits.
void TK_FormDCSpace::ListActivated(int index) {
  if (filling_ || index < 0 || size_t(index) >= listed_.size()) return;
  TK_UDDCSpace* s = listed_[size_t(index)];
  if (s == Space) return;
  if (!ShowSpace(s)) {  // Cancel: the list shows the current space again
    filling_ = true;
    if (SpaceInd >= 0) CmBSList->setCurrentIndex(SpaceInd);
    if (Space) CmBSList->setEditText(p3::ToQString(K_CSDisplayName(Space)));
    filling_ = false;
  }
}

// Typing in the list box edits the title of the current space. Only the list entry follows at
// once; StoreCurrent later takes the text from the box into ObjAliase.
void TK_FormDCSpace::ListTextEdited(const QString& text) {
  if (filling_ || !Space) return;
  if (SpaceInd >= 0 && SpaceInd < CmBSList->count()) CmBSList->setItemText(SpaceInd, text);
  SetChangedState();
}

// Collects the records in the order the user sees, which is the order that gets stored. RowInds
// has the header at 0, so data row i is at i + 1: entries 2, 0, 1 from position 1 on give records
// 2, 0, 1. Indexes outside the array are skipped.
std::vector<TK_DCSpaceEditRow> TK_FormDCSpace::DisplayedRows() const {
  std::vector<TK_DCSpaceEditRow> rows;
  const TK_RArray* a = FRAData->WorkData ? FRAData->WorkData : K_GetRArrayAt(&editVar_);
  if (!a) return rows;
  const SpaceEditFields f(a);
  const int32_t n = std::max(FrameRAEdit->GetDataRowInd(-1), 0);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t r = FrameRAEdit->RowInds[size_t(i) + 1];
    if (r < 0 || r >= a->ElemCount) continue;
    const void* rec = a->ElemPtr(r);
    rows.push_back({IntField(rec, f.OldInd), StrField(rec, f.Code), StrField(rec, f.Name), StrField(rec, f.Text)});
  }
  return rows;
}

std::string TK_FormDCSpace::DupCodeMessage(const std::string& code, int32_t row1, int32_t row2) {
  return K_CSDupCodeMessage(FRAData->DescrObj, code, row1, row2);
}

// The rows go first because they can be refused; a refusal shows the message and leaves the names,
// the grid and the undo state as they were. Once they are accepted, the title is taken, the list
// and grid are rebuilt and the callback is told.
bool TK_FormDCSpace::StoreCurrent() {
  if (!Space) return false;
  std::string err;
  const TK_DCSpaceStoreResult r = K_StoreDCSpaceRows(
      Space, DisplayedRows(), err,
      [this](const std::string& code, int32_t i, int32_t j) { return DupCodeMessage(code, i, j); });
  if (r != K_dcssOK) {
    ShowWarning(err);
    return false;
  }
  Space->ObjAliase = p3::HString(p3::FromQString(CmBSList->currentText()));
  // The two calls make the name (0) and the title (1) unique among the owner's children. They may
  // alter either, so the full subspace copies them only afterwards.
  if (TN_UDBase* root = Space->Owner) {
    root->SetUniqChildName(Space, 0);
    root->SetUniqChildName(Space, 1);
  }
  if (TK_UDDCSSpace* full = Space->GetFullSSpace()) {
    full->ObjName = Space->ObjName;
    full->ObjAliase = Space->ObjAliase;
  }
  // The space is now stored: a later DropEdits must neither delete it as new nor bring back the
  // texts from before an import.
  created_ = false;
  backup_ = ImportBackup();
  Stored = true;
  CloseReason = 3;
  // The title may have changed and a created space enters the list only here, so the old index is
  // void and is searched for again.
  FillList();
  auto it = std::find(listed_.begin(), listed_.end(), Space);
  SpaceInd = it == listed_.end() ? -1 : int32_t(it - listed_.begin());
  filling_ = true;
  if (SpaceInd >= 0) CmBSList->setCurrentIndex(SpaceInd);
  filling_ = false;
  EdID->setText(p3::ToQString(Space->ObjName.str()));
  // Reloading gives each row the OldInd of the element it has now become; with the old values a
  // second store would refer to positions from before this one.
  LoadRows();
  SetUnchangedState();
  K_SetChangeSubTreeFlags(Space, 0);
  CallOnApply(3);
  return true;
}

void TK_FormDCSpace::AfterApply() {
  if (Space) ShowSpace(Space);
}

// Undoes what reached the space before it was stored. A created space is deleted, and an import is
// reversed from its copy, together with a rename made after it. Plain grid edits need nothing
// here, since they exist only in the edit array.
void TK_FormDCSpace::DropEdits() {
  if (created_ && Space) {
    TN_UDBase* root = Space->Owner;
    TK_UDDCSpace* gone = Space;
    // Cleared before the deletion so that nothing called during it finds the form still pointing
    // at the object. The delete flag is raised for this one call and then put back, as it is
    // global.
    Space = nullptr;
    const uint8_t prev = K_UDDeleteFlags;
    K_UDDeleteFlags |= 1;
    if (root) root->DeleteOneChild(gone, true);
    K_UDDeleteFlags = prev;
    if (root) TN_UDBase::RebuildVNodes(root);
  } else if (backup_.Taken && Space) {
    const std::vector<std::string>* t[3] = {&backup_.Texts[0], &backup_.Texts[1], &backup_.Texts[2]};
    K_SetDCSpaceTexts(Space, t);
    Space->ObjName = backup_.Name;
    Space->ObjAliase = p3::HString(backup_.Aliase);
  }
  created_ = false;
  backup_ = ImportBackup();
  Changed = false;
}

void TK_FormDCSpace::ForgetCurrent() {
  // Saved while Space still tells that there is one; PrepareForm reads the same key. An unlisted
  // space saves -1, which opens the first entry next time.
  if (Space) N_IntToMemIni(objectName().toStdString(), "DCSInd", SpaceInd);
  Space = nullptr;
  FRAData->FreeContext();
  if (K_CurDCSpacesRoot) TN_UDBase::RebuildVNodes(K_CurDCSpacesRoot);
}

// Pending edits are settled before the new name is asked for, and cancelling the name dialog
// creates nothing. The space exists in the tree from here on, but counts as provisional until
// StoreCurrent.
void TK_FormDCSpace::CreateSpace() {
  TN_UDBase* root = K_CurDCSpacesRoot;
  if (!root || !AskSaveDrop()) return;
  std::string aliase = root->BuildUniqChildName("Untitled", nullptr, 1);
  std::string name = root->BuildUniqChildName("DCS", nullptr, 0);
  if (!K_EditNameAndAliase(name, aliase)) return;
  TK_UDDCSpace* s = K_CreateDCSpace(name, aliase);
  if (!s) return;
  Changed = false;
  ShowSpace(s);
  // These follow ShowSpace because it resets created_ and the changed state. SpaceInd stays -1
  // until the list is refilled, so typing a title does not rewrite another space's entry.
  SpaceInd = -1;
  created_ = true;
  TN_UDBase::RebuildVNodes(root);
  SetChangedState();
}

// Takes effect on the space at once, without waiting for the store, so the full subspace, the list
// and the callback are brought in step here.
void TK_FormDCSpace::RenameSpace() {
  if (!Space || !K_CSRenameObj(Space)) return;
  if (TK_UDDCSSpace* full = Space->GetFullSSpace()) {
    full->ObjName = Space->ObjName;
    full->ObjAliase = Space->ObjAliase;
  }
  EdID->setText(p3::ToQString(Space->ObjName.str()));
  filling_ = true;
  if (SpaceInd >= 0) CmBSList->setItemText(SpaceInd, p3::ToQString(K_CSDisplayName(Space)));
  CmBSList->setEditText(p3::ToQString(K_CSDisplayName(Space)));
  filling_ = false;
  CallOnApply(3);
  K_SetChangeSubTreeFlags(Space, 0);
}

void TK_FormDCSpace::ImportSpace() {
  if (!Space) return;
  TN_UDBase* ssd = Space->GetSSpacesDir();
  // Import goes on only when there are no subspaces or the single one is the full subspace. With
  // two, or one of another kind, it stops before asking for a file.
  if (ssd && (ssd->DirLength() > 1 || (ssd->DirLength() == 1 && ssd->GetDEChild(0) != Space->GetFullSSpace()))) {
    ShowWarning(p3::Ru("Пространство имеет подпространства - перезагрука невозжна"));
    return;
  }
  std::string file;
  if (!K_CSChooseFile(false, p3::Ru("Импорт пространства"), file)) return;
  // A copy is made only for the first import since the last store. A second import keeps the first
  // copy, so dropping the edits goes back to the stored content and not to the result of the first
  // file.
  ImportBackup copy;
  if (!backup_.Taken) {
    copy.Taken = true;
    for (int k = 0; k < 3; ++k) copy.Texts[k] = K_DCSpaceTexts(Space, k);
    copy.Name = Space->ObjName.str();
    copy.Aliase = Space->ObjAliase.str();
  }
  N_ImportDCSpaceFromFile(Space, file);  // a file error leaves the space as it was
  // Kept only once the import has returned; if it leaves by an exception, backup_ stays untaken
  // and DropEdits has nothing to reverse.
  if (copy.Taken) backup_ = std::move(copy);
  EdID->setText(p3::ToQString(Space->ObjName.str()));
  filling_ = true;
  CmBSList->setEditText(p3::ToQString(K_CSDisplayName(Space)));
  if (SpaceInd >= 0) CmBSList->setItemText(SpaceInd, p3::ToQString(K_CSDisplayName(Space)));
  filling_ = false;
  LoadRows();
  SetEditActions();
  // The import has already altered the space, so the form must count as changed for the user to be
  // asked whether to keep it.
  SetChangedState();
}

void TK_FormDCSpace::EditAliases() {
  if (!Space || !Space->GetAliasesDir()) return;
  if (Changed && !AskToSave()) return;
  if (Changed) return;  // "No": the table opens only on stored elements
  auto* table = dynamic_cast<TK_UDSSTable*>(Space->GetAliasesDir());
  if (!table) return;
  // The table editor gets this form's own callback, so whoever opened the space editor is also
  // told about changes applied there.
  K_EditUDVectorsTab(table, {}, TK_RAFrModeFlags{K_ramFieldsInCols}, "nn", "TK_DSSVector", K_UDVectorCI, this,
                     OnApply);
}

// Writes the space object itself, so grid edits that have not been stored are absent from the
// file, while an import is included.
void TK_FormDCSpace::ExportSpace() {
  if (!Space) return;
  std::string file;
  if (!K_CSChooseFile(true, p3::Ru("Экспорт пространства"), file)) return;
  N_ExportDCSpaceToFile(Space, file);
}

// Takes shown rows counted from 0; a negative count means to the end, and 0 leaves the selection
// alone. With 10 rows, first 8 and count 5 are cut to rows 8 and 9, which are grid rows 9 and 10
// below the header.
void TK_FormDCSpace::SelectRows(int32_t first, int32_t count) {
  if (count == 0) return;
  const int32_t n = FrameRAEdit->GetDataRowInd(-1);
  if (n <= 0) return;
  first = std::clamp(first, 0, n - 1);
  const int32_t last = count < 0 ? n - 1 : std::min(first + count - 1, n - 1);
  FrameRAEdit->SetCurCell(1, first + 1);
  FrameRAEdit->SetGridSelection(1, first + 1, last + 1, std::max(FrameRAEdit->GridColCount() - 1, 1));
}

// The reverse of SelectRows: grid rows 3 to 5 give first 2 and count 3. A selection that starts in
// the header or is empty gives 0 and 0.
void TK_FormDCSpace::SelectedRows(int32_t& first, int32_t& count) const {
  const auto& s = FrameRAEdit->Selection;
  first = count = 0;
  if (s.Top < 1 || s.Bottom < s.Top) return;
  first = s.Top - 1;
  count = s.Bottom - s.Top + 1;
}

// A closed window may still exist for a while, so it counts as absent and SpaceEditor makes a new
// one in its place.
TK_FormDCSpace* K_DCSpaceEditorForm() {
  TK_FormDCSpace* f = g_spaceEditor.data();
  return f && !f->IsClosed() ? f : nullptr;
}

namespace {
// ownerForm matters only when the window is created; an open one is returned with the owner it
// already has.
TK_FormDCSpace* SpaceEditor(TN_BaseForm* ownerForm) {
  TK_FormDCSpace* f = K_DCSpaceEditorForm();
  if (!f) {
    f = new TK_FormDCSpace;
    TN_BaseForm::BaseFormInit(f, ownerForm);
    g_spaceEditor = f;
  }
  return f;
}
}  // namespace

// Since the window may be reused, the results of its last run are reset first. Only a modal call
// reports whether something was stored; otherwise the result is false and the caller learns of
// changes through onApply.
bool K_EditDCSpace(TK_UDDCSpace* space, TN_BaseForm* ownerForm, bool modal,
                   std::function<bool(void* sender, uint8_t code)> onApply) {
  TK_FormDCSpace* f = SpaceEditor(ownerForm);
  f->OnApply = std::move(onApply);
  f->Stored = false;
  f->ButtonResult = 0;
  f->CloseReason = 4;
  f->AccessFlags = 1;
  // A window already on this space keeps its rows and unsaved edits. A null space prepares the
  // form again, which selects the remembered entry.
  if (f->Space != space || !space) f->PrepareForm(space);
  if (modal) return f->ShowModalStored();
  f->show();
  f->raise();
  return false;
}

void K_ShowDCSpaceEditor(TK_UDDCSpace* space, int32_t first, int32_t count, uint32_t accessFlags,
                         TN_BaseForm* ownerForm) {
  const bool wasOpen = K_DCSpaceEditorForm() != nullptr;
  TK_FormDCSpace* f = SpaceEditor(ownerForm);
  f->AccessFlags = accessFlags;
  // If the window already shows the wanted space, or no particular one is asked for, only the
  // access and focus change; the rows, the edits and the selection stay, and first and count are
  // ignored.
  if (wasOpen && f->Space && (space == f->Space || !space)) {
    f->SetEditActions();
    f->raise();
    f->activateWindow();
    return;
  }
  f->PrepareForm(space);
  if (!f->Space) f->AccessFlags &= ~2u;
  if (count != 0) f->SelectRows(first, count);
  f->show();
  f->raise();
}

// The outputs are set in every case: null, 0 and 0 without an open editor, and a zero count when
// no data rows are selected.
void K_GetDCSpaceEditorState(TK_UDDCSpace*& space, int32_t& first, int32_t& count) {
  TK_FormDCSpace* f = K_DCSpaceEditorForm();
  space = f ? f->Space : nullptr;
  first = count = 0;
  if (f && f->Space) f->SelectedRows(first, count);
}

// Entry for the record editor: data points to a reference field and may be null, which opens the
// remembered space. ShowMode 0 runs the window modally, the only case in which the result can be
// true.
bool K_EditUDDCSpaceFunc(void* data, TK_RAEditFuncCont& cont) {
  TK_UDDCSpace* s = data ? K_AsDCSpace(K_GetUDRefAt(data)) : nullptr;
  return K_EditDCSpace(s, K_CSOwnerForm(cont), cont.ShowMode == 0, K_CSApplyOf(cont));
}
