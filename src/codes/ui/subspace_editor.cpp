// The subspace editor window: space and subspace lists, the element grid and
// the list grid described by TK_FormDCSSpace, the store with the vector
// question, creating, renaming, import with its undo copy, export and the
// re-linking of vectors.
#include "codes/ui/subspace_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "base/ini_values.h"
#include "codes/data_spaces.h"
#include "codes/space_files.h"
#include "codes/ui/space_editor.h"
#include "codes/ui/space_grids.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/window_kit.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/paths.h"
#include "tree/sections.h"

namespace {

// Goes null by itself when the window is destroyed, so a later opening cannot reach a dead
// pointer.
QPointer<TK_FormDCSSpace> g_subspaceEditor;

constexpr const char* kSubspaceFormCaption = "Редактор подпространства";

// Right grid modes: fields in columns, insert and add rows, the owner keeping
// modes; view-only lists read-only and fixed-order without insert and add.
constexpr uint32_t kListModes = 0x3B02, kViewModes = 0xB803;

}  // namespace

// The three parts depend on their order: BuildActions puts its actions on the ToolBar and links
// FrameSS, both made by BuildPanels, and ConnectControls wires the buttons to AddSSItemsA, made by
// BuildActions.
TK_FormDCSSpace::TK_FormDCSSpace(QWidget* AParent) : TK_FormCSDropBase(AParent) {
  setObjectName("K_FormDCSSpace");
  BuildPanels();
  BuildActions();
  ConnectControls();
  SetCaption(p3::Ru(kSubspaceFormCaption));
  SetUnchangedState();
}

// The tool bar, the row of the space and subspace lists and the two grids.
void TK_FormDCSSpace::BuildPanels() {
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  auto* lists = new QHBoxLayout;
  lists->addWidget(new QLabel(p3::RuQString("Пространство:"), this));
  CmBSList = new QComboBox(this);
  CmBSList->setObjectName("CmBSList");
  lists->addWidget(CmBSList, 1);
  lists->addWidget(new QLabel(p3::RuQString("Подпространство:"), this));
  CmBSSList = p3::NewComboBox(this, "CmBSSList", true);
  lists->addWidget(CmBSSList, 1);
  const TK_CSGridPair pair = K_CSBuildGridPair(this, "K_FrameRAEditS", "K_FrameRAEditSS", "BBtnDel", 1);
  FrameS = pair.Left;
  FrameSS = pair.Right;
  BBtnAdd = pair.Add;
  BBtnDel = pair.Del;
  QHBoxLayout* grids = pair.Layout;
  AddIDRow(EdID);
  // The positions count the layout as it grows: the lists go in at 0, the tool bar then takes 0
  // and pushes them to 1, and the grids go in at 3 with a stretch factor, so they take the spare
  // height.
  MainLayout->insertLayout(0, lists);
  MainLayout->insertWidget(0, ToolBar);
  MainLayout->insertLayout(3, grids, 1);
}

// The actions, on the tool bar and in the menus.
void TK_FormDCSSpace::BuildActions() {
  auto action = [this](const char* name, const std::string& caption, const std::string& hint,
                       std::function<void()> run) { return K_CSAddAction(this, ToolBar, name, caption, hint, run); };
  CreateDCSSpaceA = action("CreateDCSSpace", p3::Ru("Создать"), p3::Ru("Создать подпространство"),
                           [this] { CreateSSpace(); });
  ImportA = action("ImportCurDCSSpace", p3::Ru("Импорт ..."),
                   p3::Ru("Импортировать содержимое текущего подпространства из внешнего файла"),
                   [this] { ImportSSpace(); });
  ExportA = action("ExportCurDCSSpace", p3::Ru("Экспорт ..."),
                   p3::Ru("Экспортировать содержимое текущего подпространства во внешний файл"),
                   [this] { ExportSSpace(); });
  AddSSItemsA = action("AddSSItems", p3::Ru("Добавить элементы"),
                       p3::Ru("Добавить выделенные элементы простраства в подпространство"), [this] { AddSSItems(); });
  RenameA = action("RenameDCSSpace", p3::Ru("Переименовать ..."), {}, [this] { RenameSSpace(); });
  ReLinkA = action("ReLinkCSSData", p3::Ru("Изменить подпространство во всех связанных векторах"), {},
                   [this] { ReLinkCSSData(); });
  CloseA = action("Close", p3::Ru("Выход"), {}, [this] { close(); });
  // OpenA and SaveA get no tool bar; they are reached through the subspace menu.
  OpenA = K_CSAddAction(this, nullptr, "OpenDCSSpace", "OpenDCSSpace", {}, [this] {
    if (CmBSSList->isEnabled()) CmBSSList->showPopup();
  });
  SaveA = K_CSAddAction(this, nullptr, "SaveCurDCSSpace", p3::Ru("Применить"), {}, [this] { ApplyExecute(); });
  std::vector<QMenu*> menus;
  MenuBar =
      K_CSAddMenus(this, MainLayout, {{"MnSSpace", p3::Ru("Подпространство")}, {"MnEdit", p3::Ru("Правка")}}, menus);
  MnSSpace = menus[0];
  MnEdit = menus[1];
  MnSSpace->addActions({OpenA, CreateDCSSpaceA, RenameA, SaveA});
  MnSSpace->addSeparator();
  MnSSpace->addActions({ImportA, ExportA, ReLinkA});
  MnSSpace->addSeparator();
  MnSSpace->addAction(CloseA);
  MnEdit->addAction(AddSSItemsA);
  K_CSAddFrameActions(MnEdit, FrameSS, {"DelRow", "CopyToClipBoard", "Search"});
}

// The grids' data and what the buttons and lists do.
void TK_FormDCSSpace::ConnectControls() {
  dataS_ = new TK_FRAData(FrameS);
  dataSS_ = new TK_FRAData(FrameSS);
  connect(BBtnAdd, &QPushButton::clicked, AddSSItemsA, &QAction::trigger);
  // Deleting goes through the frame's own "DelRow" action, the one also placed in the edit menu,
  // so both ways behave alike.
  connect(BBtnDel, &QPushButton::clicked, this, [this] {
    if (QAction* a = FrameSS->Action("DelRow")) a->trigger();
  });
  // Choosing the space already shown is ignored, which avoids a needless save question. When
  // SelectSpace is refused, Space still holds the old value and the combo, which has already
  // moved, is set back to it.
  connect(CmBSList, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    if (filling_ || i < 0 || size_t(i) >= spaces_.size() || spaces_[size_t(i)] == Space) return;
    K_RunGuarded([this, i] {
      if (!SelectSpace(spaces_[size_t(i)], nullptr)) {
        filling_ = true;
        auto it = std::find(spaces_.begin(), spaces_.end(), Space);
        if (it != spaces_.end()) CmBSList->setCurrentIndex(int(it - spaces_.begin()));
        filling_ = false;
      }
    });
  });
  // The user is asked before anything is switched; on refusal the combo returns to CSSInd. subs_
  // is read again after the question because storing the current subspace rebuilds that list.
  connect(CmBSSList, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    if (filling_ || i < 0 || size_t(i) >= subs_.size() || subs_[size_t(i)] == CSS) return;
    K_RunGuarded([this, i] {
      if (!AskSaveDrop()) {
        filling_ = true;
        if (CSSInd >= 0) CmBSSList->setCurrentIndex(CSSInd);
        filling_ = false;
        return;
      }
      ShowSSpace(subs_[size_t(i)]);
    });
  });
  // Typing in the combo edits the subspace's display name. The list item follows at once, but the
  // object gets the text in StoreCurrent. filling_ keeps the texts set by the code itself from
  // counting as edits.
  connect(CmBSSList, &QComboBox::editTextChanged, this, [this](const QString& t) {
    if (filling_ || !CSS || ViewOnly()) return;
    if (CSSInd >= 0 && CSSInd < CmBSSList->count()) CmBSSList->setItemText(CSSInd, t);
    SetChangedState();
  });
}

// The grid data are deleted before the record arrays they were prepared on, and the references
// taken while filling the two lists are given back.
TK_FormDCSSpace::~TK_FormDCSSpace() {
  delete dataS_;
  delete dataSS_;
  p3cs::DropVar(varS_);
  p3cs::DropVar(varSS_);
  K_CSReleaseList(spaces_);
  for (TK_UDVector* v : subs_) TN_UDBase::ReleaseRef(v);
}

// True also when nothing is shown, and for a projection, since K_AsDCSSpace then gives null. A
// caller that needs a shown object must test CSS as well.
bool TK_FormDCSSpace::ViewOnly() const {
  TK_UDDCSSpace* ss = K_AsDCSSpace(CSS);
  return !ss || ss->IsFull();
}

// Each listed vector carries a reference of this list, released at the next refill or in the
// destructor. Children that are not vectors are skipped, and combo and subs_ grow together, so one
// index serves both: children A, non-vector, B give B index 1 in each.
void TK_FormDCSSpace::FillSubList() {
  filling_ = true;
  for (TK_UDVector* v : subs_) TN_UDBase::ReleaseRef(v);
  subs_.clear();
  CmBSSList->clear();
  if (TN_UDBase* ssd = Space ? Space->GetSSpacesDir() : nullptr)
    for (int i = 0, n = ssd->DirLength(); i < n; ++i)
      if (TK_UDVector* v = K_AsUDVector(ssd->GetDEChild(i))) {
        ++v->RefCounter;
        subs_.push_back(v);
        CmBSSList->addItem(p3::ToQString(K_CSDisplayName(v)));
      }
  filling_ = false;
}

void TK_FormDCSSpace::PrepareForm(TK_UDVector* css) {
  filling_ = true;
  K_CSFillSpaceList(spaces_, {CmBSList});
  filling_ = false;
  // Without a space owning css, the indexes saved by ForgetCurrent decide. A space index out of
  // range falls back to the first space, so a saved 5 with three spaces gives 0; an unusable
  // subspace index leaves css as it came, and a null one makes SelectSpace take the first child.
  TK_UDDCSpace* space = css ? K_GetOwnerDCSpace(css) : nullptr;
  if (!space && !spaces_.empty()) {
    const int32_t i = N_MemIniToInt(objectName().toStdString(), "DCSInd", -1);
    space = spaces_[size_t(i >= 0 && size_t(i) < spaces_.size() ? i : 0)];
    const int32_t j = N_MemIniToInt(objectName().toStdString(), "DCSSInd", -1);
    TN_UDBase* ssd = space->GetSSpacesDir();
    if (ssd && j >= 0 && j < ssd->DirLength()) css = K_AsUDVector(ssd->GetDEChild(j));
  }
  Changed = false;
  SelectSpace(space, css);
}

// The question comes first, while Space and CSS still name what is being edited. The subspace list
// must be filled before ShowSSpace, which looks up its index there.
bool TK_FormDCSSpace::SelectSpace(TK_UDDCSpace* space, TK_UDVector* css) {
  if (!AskSaveDrop()) return false;
  Space = space;
  auto it = std::find(spaces_.begin(), spaces_.end(), space);
  filling_ = true;
  if (it != spaces_.end()) CmBSList->setCurrentIndex(int(it - spaces_.begin()));
  filling_ = false;
  // read-only, fields in columns, the owner keeping modes, fixed order
  p3cs::PrepGrid(dataS_, varS_, p3cs::SpaceElemRecords(Space, p3cs::SpaceAllElems(Space)), "TK_FormDCSSpace",
                 "arrayof TK_DCEditSpace1", 0xB803);
  FillSubList();
  if (!css && !subs_.empty()) css = subs_.front();
  return ShowSSpace(css);
}

// Builds the right grid anew from the given elements, so rows edited since the last call survive
// only if the caller has put them into list. CSS must already be set, because ViewOnly picks the
// grid modes from it.
void TK_FormDCSSpace::ShowList(const std::vector<int32_t>& list) {
  p3cs::PrepGrid(dataSS_, varSS_, p3cs::SpaceElemRecords(Space, list), "TK_FormDCSSpace", "arrayof TK_DCEditSpace1",
                 ViewOnly() ? kViewModes : kListModes);
  dataSS_->SetOnDataChange([this] { SetChangedState(); });
  // The handler found after PrepGrid is kept and run first, so the new records exist by the time
  // their element is written.
  frameAddRows_ = FrameSS->OnAddRows;
  if (frameAddRows_)
    FrameSS->OnAddRows = [this](int32_t n) {
      frameAddRows_(n);
      TK_RArray* w = dataSS_->WorkData ? dataSS_->WorkData : K_GetRArrayAt(&varSS_);
      if (!w) return;
      // an added row takes the element of the current left row
      const int32_t line = std::max(FrameS->CurGridRow - 1, 0);
      const int32_t rec = p3cs::RecordOfLine(FrameS, line);
      const TK_RArray* left = K_GetRArrayAt(&varS_);
      const int32_t e = rec >= 0 && left ? p3cs::IntField(left->ElemPtr(rec), p3cs::FieldPos(left, "Ind", 0)) : -1;
      const int32_t oi = p3cs::FieldPos(w, "Ind", 0);
      // The added records are the last n of the array: with 7 records after adding 2, records 5
      // and 6 are written. They get -1 when no left record was found.
      for (int32_t k = std::max(w->ElemCount - n, 0); k < w->ElemCount; ++k) p3cs::PutIntField(w->ElemPtr(k), oi, e);
    };
}

// The commands differ in what they need: editing needs a subspace that is not full, export takes a
// projection or the full subspace too, re-linking takes any subspace but no projection, and
// creating needs just a space.
void TK_FormDCSSpace::SetEditActions() {
  const bool edit = CSS && !ViewOnly();
  BBtnAdd->setEnabled(edit);
  BBtnDel->setEnabled(edit);
  AddSSItemsA->setEnabled(edit);
  RenameA->setEnabled(edit);
  ImportA->setEnabled(edit);
  ExportA->setEnabled(CSS != nullptr);
  ReLinkA->setEnabled(K_AsDCSSpace(CSS) != nullptr);
  CreateDCSSpaceA->setEnabled(Space != nullptr);
}

// Clears the creation and import marks, so a caller that wants them set must do so afterwards, as
// CreateSSpace does. A null css shows an empty list with CSSInd -1. The unchanged state is set
// last, after the controls have been filled.
bool TK_FormDCSSpace::ShowSSpace(TK_UDVector* css) {
  CSS = css;
  created_ = false;
  backupTaken_ = false;
  backup_.clear();
  auto it = std::find(subs_.begin(), subs_.end(), css);
  CSSInd = it == subs_.end() ? -1 : int32_t(it - subs_.begin());
  std::vector<int32_t> list;
  if (css) {
    filling_ = true;
    if (CSSInd >= 0) CmBSSList->setCurrentIndex(CSSInd);
    CmBSSList->setEditText(p3::ToQString(K_CSDisplayName(css)));
    filling_ = false;
    SetCaption(K_CSDisplayName(css) + " - " + p3::Ru(kSubspaceFormCaption));
    EdID->setText(p3::ToQString(css->ObjName.str()));
    if (const TK_RArray* v = css->Values())
      for (int32_t i = 0; i < v->ElemCount; ++i) list.push_back(v->At<int32_t>(i));
  } else {
    EdID->clear();
  }
  ShowList(list);
  SetEditActions();
  SetUnchangedState();
  return true;
}

// Follows RowInds, not record order, so rows moved or deleted in the grid count as the user sees
// them. Entry 0 belongs to the header: with entries 2 and 0 after it, the result is the elements
// of records 2 and 0.
std::vector<int32_t> TK_FormDCSSpace::DisplayedList() const {
  std::vector<int32_t> r;
  const TK_RArray* a = dataSS_->WorkData ? dataSS_->WorkData : K_GetRArrayAt(&varSS_);
  if (!a) return r;
  const int32_t oi = p3cs::FieldPos(a, "Ind", 0);
  const int32_t n = std::max(FrameSS->GetDataRowInd(-1), 0);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t rec = FrameSS->RowInds[size_t(i) + 1];
    if (rec >= 0 && rec < a->ElemCount) r.push_back(p3cs::IntField(a->ElemPtr(rec), oi));
  }
  return r;
}

// The displayed list is taken before ShowList rebuilds the grid, which keeps unsaved rows and
// their order. Elements already listed are added again, without a check for duplicates.
void TK_FormDCSSpace::AddSSItems() {
  if (!CSS || ViewOnly()) return;
  std::vector<int32_t> list = DisplayedList();
  const size_t first = list.size();
  const TK_RArray* left = K_GetRArrayAt(&varS_);
  for (int32_t line : p3cs::SelectedLines(FrameS)) {
    const int32_t rec = p3cs::RecordOfLine(FrameS, line);
    if (rec >= 0 && left) list.push_back(p3cs::IntField(left->ElemPtr(rec), p3cs::FieldPos(left, "Ind", 0)));
  }
  if (list.size() == first) return;
  ShowList(list);
  // first is the old length, so the new rows start one below it: 4 old and 2 added elements select
  // grid rows 5 to 6.
  FrameSS->SetCurCell(1, int32_t(first) + 1);
  FrameSS->SetGridSelection(1, int32_t(first) + 1, int32_t(list.size()), 1);
  SetChangedState();
}

// The name and the rows are read from the controls before FillSubList and ShowSSpace overwrite
// them. False means the shown object cannot be stored because it is a projection, the full
// subspace or null.
bool TK_FormDCSSpace::StoreCurrent() {
  TK_UDDCSSpace* ss = K_AsDCSSpace(CSS);
  if (!ss || ViewOnly()) return false;
  ss->ObjAliase = p3::HString(p3::FromQString(CmBSSList->currentText()));
  // The typed name may clash with a sibling's, so both the object name (0) and the display name
  // (1) are made unique within the folder.
  if (TN_UDBase* ssd = ss->Owner) {
    ssd->SetUniqChildName(ss, 0);
    ssd->SetUniqChildName(ss, 1);
  }
  const std::vector<int32_t> list = DisplayedList();
  // Any answer but Yes still stores the list; it just leaves the linked vectors unconverted.
  const bool convert = p3::MessageDlg(p3::Ru("Изменять ли согласовано связанные вектора?"), p3::mtConfirmation,
                                      p3::mbYesNo) == p3::mrYes;
  ss->SetItemsInds(list.data(), int32_t(list.size()), convert);
  created_ = false;
  backupTaken_ = false;
  backup_.clear();
  Stored = true;
  CloseReason = 3;
  // Refilling shows the name just stored, and ShowSSpace then gives a new subspace its real index
  // in place of -1.
  FillSubList();
  ShowSSpace(ss);
  TN_UDBase::RebuildVNodes(ss);
  K_SetChangeSubTreeFlags(ss, 0);
  CallOnApply(3);
  return true;
}

// Nothing is left to do here: StoreCurrent has already shown the subspace again and called
// CallOnApply.
void TK_FormDCSSpace::AfterApply() {}

// Row edits live in the grid alone and need no undoing. Creation and import change the object at
// once, so they are reversed here; a created subspace is deleted whole, which makes its import
// copy irrelevant.
void TK_FormDCSSpace::DropEdits() {
  TK_UDDCSSpace* ss = K_AsDCSSpace(CSS);
  if (created_ && ss && Space) {
    TN_UDBase* ssd = Space->GetSSpacesDir();
    // CSS is cleared before the deletion so the form does not go on pointing at the removed
    // object. The delete flag is raised for this one call and then restored.
    CSS = nullptr;
    const uint8_t prev = K_UDDeleteFlags;
    K_UDDeleteFlags |= 1;
    if (ssd) ssd->DeleteOneChild(ss, true);
    K_UDDeleteFlags = prev;
    if (ssd) TN_UDBase::RebuildVNodes(ssd);
  } else if (backupTaken_ && ss) {
    // The old list goes back without converting vectors, since ImportSSpace refuses a subspace
    // that has any.
    ss->SetItemsInds(backup_.data(), int32_t(backup_.size()), false);
  }
  created_ = false;
  backupTaken_ = false;
  backup_.clear();
  Changed = false;
}

// The indexes are saved before CSS is cleared, for PrepareForm to read at the next opening without
// a given subspace.
void TK_FormDCSSpace::ForgetCurrent() {
  auto it = std::find(spaces_.begin(), spaces_.end(), Space);
  if (it != spaces_.end()) N_IntToMemIni(objectName().toStdString(), "DCSInd", int32_t(it - spaces_.begin()));
  if (CSS) N_IntToMemIni(objectName().toStdString(), "DCSSInd", CSSInd);
  CSS = nullptr;
  dataS_->FreeContext();
  dataSS_->FreeContext();
}

void TK_FormDCSSpace::CreateSSpace() {
  if (!Space || !AskSaveDrop()) return;
  TN_UDBase* ssd = Space->GetSSpacesDir();
  if (!ssd) return;
  // The proposed display name is the space's name and the child count less one: with 3 children it
  // ends in 2, unless that name has to be changed to be unique.
  std::string aliase = ssd->BuildUniqChildName(K_CSDisplayName(Space) + " " + std::to_string(ssd->DirLength() - 1),
                                               nullptr, 1);
  std::string name = ssd->BuildUniqChildName("DCSS", nullptr, 0);
  if (!K_EditNameAndAliase(name, aliase)) return;
  TK_UDDCSSpace* ss = Space->CreateDCSSpace(name, -1, aliase);
  if (!ss) return;
  FillSubList();
  ShowSSpace(ss);
  // Set after ShowSSpace, which resets both. From here the subspace is in the tree but
  // unconfirmed, and DropEdits deletes it unless it is stored first.
  CSSInd = -1;
  created_ = true;
  TN_UDBase::RebuildVNodes(ssd);
  SetChangedState();
}

// The rename acts on the object directly, without waiting for a store, and DropEdits does not
// reverse it. filling_ keeps the refreshed combo text from marking the form changed.
void TK_FormDCSSpace::RenameSSpace() {
  if (!CSS || ViewOnly() || !K_CSRenameObj(CSS)) return;
  EdID->setText(p3::ToQString(CSS->ObjName.str()));
  filling_ = true;
  if (CSSInd >= 0) CmBSSList->setItemText(CSSInd, p3::ToQString(K_CSDisplayName(CSS)));
  CmBSSList->setEditText(p3::ToQString(K_CSDisplayName(CSS)));
  filling_ = false;
  CallOnApply(3);
  K_SetChangeSubTreeFlags(CSS, 0);
}

// Refused while any vector of the current archive uses the subspace, because the file replaces the
// list with no conversion of vectors.
void TK_FormDCSSpace::ImportSSpace() {
  TK_UDDCSSpace* ss = K_AsDCSSpace(CSS);
  if (!ss || ViewOnly()) return;
  TK_BuildCSSUDVList users;
  if (!users.Build(K_CurArchive, ss).empty()) {
    ShowWarning(p3::Ru("Подпространство имеет связанные вектора - перезагрука невозжна"));
    return;
  }
  std::string file;
  if (!K_CSChooseFile(false, p3::Ru("Импорт подпространства"), file)) return;
  std::vector<int32_t> before;
  for (int32_t i = 0; i < ss->Count(); ++i) before.push_back(ss->Inds()[i]);
  N_ImportDCSSpaceFromFile(ss, file);  // a file error leaves the subspace as it was
  // Only the first import since the last store or showing saves the old list: going from A to B to
  // C keeps A, which is what DropEdits must restore.
  if (!backupTaken_) {
    backupTaken_ = true;
    backup_ = std::move(before);
  }
  std::vector<int32_t> list;
  for (int32_t i = 0; i < ss->Count(); ++i) list.push_back(ss->Inds()[i]);
  ShowList(list);
  SetChangedState();
}

// Writes the object, not the grid: rows edited but not stored are absent from the file, while an
// imported list is already in the object.
void TK_FormDCSSpace::ExportSSpace() {
  if (!CSS) return;
  std::string file;
  if (!K_CSChooseFile(true, p3::Ru("Экспорт подпространства"), file)) return;
  N_ExportDCSSpaceToFile(CSS, file);
}

void TK_FormDCSSpace::ReLinkCSSData() {
  TK_UDDCSSpace* ss = K_AsDCSSpace(CSS);
  if (!ss || !Space) return;
  TK_UDDCSSpace* target =
      K_AsDCSSpace(K_CSChooseObj(p3::Ru("Подпространство для замены"), Space->GetSSpacesDir(), nullptr, ss));
  if (!target || target == ss) return;
  TK_BuildCSSUDVList users;
  // The users are collected in full before the first one moves, as each move changes who uses ss.
  // The moves take effect at once and have no undo in this form.
  const std::vector<TK_UDVector*> list = users.Build(K_CurArchive, ss);
  for (TK_UDVector* v : list) v->ChangeDCSSpace(target);
  CallOnApply(3);
}

// A closed window counts as none even while its object still exists, so the next opening builds a
// new one.
TK_FormDCSSpace* K_DCSSpaceEditorForm() {
  TK_FormDCSSpace* f = g_subspaceEditor.data();
  return f && !f->IsClosed() ? f : nullptr;
}

bool K_EditDCSSpace(TK_UDVector* css, TN_BaseForm* ownerForm, std::function<bool(void* sender, uint8_t code)> onApply,
                    bool modal) {
  TK_FormDCSSpace* f = K_DCSSpaceEditorForm();
  if (!f) {
    f = new TK_FormDCSSpace;
    TN_BaseForm::BaseFormInit(f, ownerForm);
    g_subspaceEditor = f;
  }
  // A reused window still carries the handler and results of its last opening, so they are reset
  // before it is shown. ownerForm matters only when the window is created.
  f->OnApply = std::move(onApply);
  f->Stored = false;
  f->ButtonResult = 0;
  f->CloseReason = 4;
  f->PrepareForm(css);
  if (modal) return f->ShowModalStored();
  f->show();
  f->raise();
  return false;
}

// A null data or a reference to something other than a vector opens the remembered subspace.
// ShowMode 0 asks for the modal form, and only then can the result be true.
bool K_EditUDDCSSpaceFunc(void* data, TK_RAEditFuncCont& cont) {
  TK_UDVector* v = data ? K_AsUDVector(K_GetUDRefAt(data)) : nullptr;
  return K_EditDCSSpace(v, K_CSOwnerForm(cont), K_CSApplyOf(cont), cont.ShowMode == 0);
}
