// The correspondence editor: the frame of linked elements and correspondence
// rows, the store into the primary and secondary lists, creation, renaming,
// changing the linked dimension, and the primary-list editor.
#include "codes/ui/correspondence_editor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "codes/dimension_classes.h"
#include "codes/space_indexes.h"
#include "codes/ui/record_fields.h"
#include "codes/ui/subdimension_editors.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/window_kit.h"
#include "platform/text.h"
#include "tree/paths.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_object.h"

namespace {

// Lets the user link each entry of a primary list over one dimension to an element of another
// dimension, and writes those links back as index lists. ShowCDCor turns a stored object into
// index vectors, and InitFrame hands them to the frame, which shows them as code and name text.
// Edits change only that text until StoreCurrent reads it back through GetSecInds and writes the
// object. Changing either dimension side rebuilds the rows from vectors held in the form, so
// unsaved work lives in the frame, PrimInds and LinkCDim together.
const char* const kCorCaption = "Редактор отношений кодовых измерений";

// Offsets of TK_CDCorEdit.
struct CorFields {
  int32_t PrimCode, PrimName, SecCode, SecName;
};
// Offsets are looked up by field name in the array actually at hand, so row access goes through
// this result and not through fixed positions.
CorFields CorFieldsOf(const TK_RArray* a) {
  return {p3cs::FieldPos(a, "PrimCode", 0), p3cs::FieldPos(a, "PrimName", 4), p3cs::FieldPos(a, "SecCode", 8),
          p3cs::FieldPos(a, "SecName", 12)};
}

// A list's entries, indices outside 0..n-1 as -1.
std::vector<int32_t> Entries(const TK_RArray* a, int32_t n) {
  // Bad indices become -1 and are not dropped, because position i must stay paired with row i of
  // the other list. With n = 5, stored 3, 7, -2 gives 3, -1, -1. A null array or one of another
  // layout gives an empty vector.
  std::vector<int32_t> v;
  if (!a || !K_IsCDRelLayout(a)) return v;
  for (int32_t i = 0; i < a->ElemCount; ++i) {
    const int32_t e = p3cs::IntField(a->ElemPtr(i), 0);
    v.push_back(e >= 0 && e < n ? e : -1);
  }
  return v;
}

// The grid lines of a selection, clamped to the data rows (at least the first).
void SelectedLines(const TK_FrameRAEdit* g, int32_t& top, int32_t& bottom) {
  // Data lines start at 1. With 5 data rows a selection of 0 to 9 becomes 1 to 5. With no rows the
  // result is still 1 to 1, which names no data, so callers must reject an empty grid first.
  // Clamping bottom from top upwards keeps the range in order.
  const int32_t rows = std::max(g->GetDataRowInd(-1), 0);
  top = std::clamp(g->Selection.Top, 1, std::max(rows, 1));
  bottom = std::clamp(g->Selection.Bottom, top, std::max(rows, 1));
}

}  // namespace

// ---------------------------------------------------------------- frame

TK_FrameCDCor::TK_FrameCDCor(QWidget* AParent) : QWidget(AParent) {
  setObjectName("FrameCDCor");
  static const char* const names[4] = {"AddItems", "AddAllItems", "DelItems", "DelAllItems"};
  static const char* const hints[4] = {"Добавить эдементы", "Добавить все элементы", "Удалить элементы",
                                       "Удалить все элементы"};
  const TK_CSTwoGrids g = K_CSBuildTwoGrids(this, "K_FrameRAEditSec", "K_FrameRAEditPrim", names, hints, 2);
  GridSec = g.Left;
  GridPrim = g.Right;
  BtAdd = g.Buttons[0];
  BtAddAll = g.Buttons[1];
  BtDel = g.Buttons[2];
  BtDelAll = g.Buttons[3];
  // The frame owns both data objects as plain pointers and deletes them in its destructor.
  dataSec_ = new TK_FRAData(GridSec);
  dataPrim_ = new TK_FRAData(GridPrim);
  connect(BtAdd, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { AddItems(); }); });
  connect(BtAddAll, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { AddAllItems(); }); });
  connect(BtDel, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { DelItems(); }); });
  connect(BtDelAll, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { DelAllItems(); }); });
}

// This body runs before QWidget's destructor deletes child widgets. The data objects are deleted
// first, and then the references to the arrays they were prepared with are dropped.
TK_FrameCDCor::~TK_FrameCDCor() {
  delete dataSec_;
  delete dataPrim_;
  p3cs::DropVar(varSec_);
  p3cs::DropVar(varPrim_);
}

// Called after the user's edits to the rows, not by Init, so filling the frame from code does not
// by itself report a change. The callback may be unset.
void TK_FrameCDCor::Changed() {
  GridPrim->Repaint();
  if (onChange_) onChange_();
}

// Rebuilds both grids from indices. The rows receive copies of the code and name texts, not the
// indices, so GetSecInds needs LinkCDim kept here to translate back. A null index array counts as
// -1 in every row, and a negative ACount as 0.
void TK_FrameCDCor::Init(TK_UDCDIM* AMainCDim, const int32_t* APrimInds, int32_t ACount, const int32_t* ASecInds,
                         TK_UDCDIM* ALinkCDim) {
  MainCDim = AMainCDim;
  LinkCDim = ALinkCDim;
  p3cs::PrepGrid(dataSec_, varSec_, p3cs::ElemRecords("TK_CSDimEdit", ALinkCDim, p3cs::AllElems(ALinkCDim)),
                 "TK_FormCSDim", "arrayof TK_CSDimEdit", 0xB003);
  ACount = std::max(ACount, 0);
  TK_RArray* rows = K_RCreateByTypeName("TK_CDCorEdit", ACount, 0);
  const CorFields f = CorFieldsOf(rows);
  const std::vector<std::string> mc = K_GetCDimTexts(AMainCDim, 0), mn = K_GetCDimTexts(AMainCDim, 1);
  const std::vector<std::string> lc = K_GetCDimTexts(ALinkCDim, 0), ln = K_GetCDimTexts(ALinkCDim, 1);
  // An index outside the text list leaves the cell as created, which is how an unlinked row is
  // shown.
  auto put = [](void* rec, int32_t off, const std::vector<std::string>& t, int32_t e) {
    if (e >= 0 && size_t(e) < t.size()) p3cs::PutStrField(rec, off, t[size_t(e)]);
  };
  for (int32_t i = 0; i < ACount; ++i) {
    void* rec = rows->ElemPtr(i);
    const int32_t p = APrimInds ? APrimInds[i] : -1, s = ASecInds ? ASecInds[i] : -1;
    put(rec, f.PrimCode, mc, p);
    put(rec, f.PrimName, mn, p);
    put(rec, f.SecCode, lc, s);
    put(rec, f.SecName, ln, s);
  }
  p3cs::PrepGrid(dataPrim_, varPrim_, rows, "TK_FormCDCor", "arrayof TK_CDCorEdit", 0xB003);
}

// Returns one entry per array row, in array order, whatever lines are selected. With linked codes
// A, B, C, rows holding C, nothing and X give 2, -1, -1. Only the code cell counts; the name cell
// is never read.
std::vector<int32_t> TK_FrameCDCor::GetSecInds() {
  std::vector<int32_t> r;
  const TK_RArray* a = K_GetRArrayAt(&varPrim_);
  if (!a) return r;
  const CorFields f = CorFieldsOf(a);
  const std::vector<std::string> codes = K_GetCDimTexts(LinkCDim, 0);
  for (int32_t i = 0; i < a->ElemCount; ++i) {
    const std::string code = p3cs::StrField(a->ElemPtr(i), f.SecCode);
    // An empty cell means unlinked, so it skips the search; otherwise it could match an element
    // whose own code is empty. Among equal codes the first one is taken.
    auto it = code.empty() ? codes.end() : std::find(codes.begin(), codes.end(), code);
    r.push_back(it == codes.end() ? -1 : int32_t(it - codes.begin()));
  }
  return r;
}

void TK_FrameCDCor::AddItems() {
  TK_RArray* prim = K_GetRArrayAt(&varPrim_);
  const TK_RArray* sec = K_GetRArrayAt(&varSec_);
  const int32_t primRows = std::max(GridPrim->GetDataRowInd(-1), 0);
  if (!prim || !sec || primRows == 0 || std::max(GridSec->GetDataRowInd(-1), 0) == 0) return;
  int32_t sTop, sBottom, pTop, pBottom;
  SelectedLines(GridSec, sTop, sBottom);
  SelectedLines(GridPrim, pTop, pBottom);
  if (pBottom == pTop) pBottom = primRows;  // one primary row: from it on
  const CorFields f = CorFieldsOf(prim);
  const int32_t sc = p3cs::FieldPos(sec, "Code", 0), sn = p3cs::FieldPos(sec, "Name", 4);
  for (int32_t s = sTop, p = pTop; s <= sBottom && p <= pBottom; ++s, ++p) {
    // RowInds translates a grid line into an array row, so the arrays must not be indexed by the
    // line itself. A line without a valid row ends the pairing, since the two sides could no
    // longer advance together.
    const int32_t sr = GridSec->RowInds[size_t(s)], pr = GridPrim->RowInds[size_t(p)];
    if (sr < 0 || sr >= sec->ElemCount || pr < 0 || pr >= prim->ElemCount) break;
    p3cs::PutStrField(prim->ElemPtr(pr), f.SecCode, p3cs::StrField(sec->ElemPtr(sr), sc));
    p3cs::PutStrField(prim->ElemPtr(pr), f.SecName, p3cs::StrField(sec->ElemPtr(sr), sn));
    GridPrim->CellChanged(2, pr);
    Changed();
  }
}

// Selects every linked line but leaves the primary selection alone, so filling still begins at the
// first selected primary row and not necessarily at the top.
void TK_FrameCDCor::AddAllItems() {
  GridSec->SetGridSelection(1, 1, GridSec->GridRowCount() - 1, GridSec->GridColCount() - 1);
  AddItems();
}

// Rows are cleared independently, so an invalid line is skipped here and does not end the loop.
// The change is reported once, after all rows are done.
void TK_FrameCDCor::DelItems() {
  TK_RArray* prim = K_GetRArrayAt(&varPrim_);
  if (!prim || std::max(GridPrim->GetDataRowInd(-1), 0) == 0) return;
  int32_t top, bottom;
  SelectedLines(GridPrim, top, bottom);
  const CorFields f = CorFieldsOf(prim);
  for (int32_t p = top; p <= bottom; ++p) {
    const int32_t pr = GridPrim->RowInds[size_t(p)];
    if (pr < 0 || pr >= prim->ElemCount) continue;
    p3cs::PutStrField(prim->ElemPtr(pr), f.SecCode, {});
    p3cs::PutStrField(prim->ElemPtr(pr), f.SecName, {});
  }
  Changed();
}

// Widens the primary selection to all lines and lets DelItems clear them; the selection stays
// widened afterwards.
void TK_FrameCDCor::DelAllItems() {
  GridPrim->SetGridSelection(1, 1, GridPrim->GridRowCount() - 1, GridPrim->GridColCount() - 1);
  DelItems();
}

// ---------------------------------------------------------------- form

TK_FormUDCDCor::TK_FormUDCDCor(QWidget* AParent) : TK_FormCSEditBase(AParent) {
  setObjectName("K_FormUDCDCor");
  auto* top = new QGridLayout;
  auto edit = [&](const char* name, const char* label, int row) {
    QLineEdit* e = p3::AddLabelledEdit(top, row, this, p3::RuQString(label), name);
    e->setReadOnly(true);
    return e;
  };
  // The list calls ShowListed when an object is picked, so its choices go through the same save
  // question as other switches.
  top->addWidget(AddObjectList("FUDList", K_UDCDCorCI, p3::Ru("Выбор отношения"), "CDS"), 0, 0, 1, 2);
  EdID = edit("EdID", "ID :", 1);
  EdPrimCDimName = edit("EdPrimCDimName", "Основное измерение", 2);
  EdSecCDimName = edit("EdSecCDimName", "Связанное измерение", 3);
  auto* bar = new QHBoxLayout;
  auto button = [&](const char* name, const char* caption, std::function<void()> run) {
    QPushButton* b = p3::NewButton(this, name, p3::RuQString(caption), std::move(run));
    bar->addWidget(b);
    return b;
  };
  BtCreate = button("CreateCDCor", "Создать объект ...", [this] { CreateCDCor(); });
  BtRename = button("RenameCDCor", "Переименовать объект ...", [this] { RenameCDCor(); });
  BtChangeSec = button("ChangeSecCDim", "Изменить связанное измерение ...", [this] { ChangeSecCDim(); });
  BtChangePrim = button("ChangePrimCSDim", "Изменить набор элементов основного измереня ...",
                        [this] { ChangePrimCSDim(); });
  BtRebuild = button("RebuildView", "Перестроить вид", [this] { RebuildView(); });
  FrameCDCor = new TK_FrameCDCor(this);
  // Each edit in the frame marks the whole form as changed, which is what later makes AskToSave
  // ask.
  FrameCDCor->SetOnDataChange([this] { SetChangedState(); });
  // The three inserts use positions 0, 1 and 2, so they land above whatever the base class already
  // put in the layout, and their order matters.
  MainLayout->insertLayout(0, top);
  MainLayout->insertLayout(1, bar);
  MainLayout->insertWidget(2, FrameCDCor, 1);
  // Both buttons wait for ShowCDCor: renaming needs an object, and the element set can be edited
  // here only when the primary list is private.
  BtRename->setEnabled(false);
  BtChangePrim->setEnabled(false);
  SetCaption(p3::Ru(kCorCaption));
}

// Expects MainCDim, LinkCDim and the primary list fields to be set already. A private list comes
// from PrimInds, which may hold unsaved edits; a shared one is read afresh from PrimObj. The
// linked indices are fitted to the primary length: 4 primary entries with 2, 0 become 2, 0, -1,
// -1, and an empty vector unlinks every row.
void TK_FormUDCDCor::InitFrame(const std::vector<int32_t>& ASecInds) {
  const std::vector<int32_t> prim = PrivatePrim ? PrimInds : Entries(PrimObj ? PrimObj->R.get() : nullptr,
                                                                        K_CDimElemCount(MainCDim));
  std::vector<int32_t> sec(prim.size(), -1);
  for (size_t i = 0; i < sec.size() && i < ASecInds.size(); ++i) sec[i] = ASecInds[i];
  FrameCDCor->Init(MainCDim, prim.data(), int32_t(prim.size()), sec.data(), LinkCDim);
}

// The save question comes before any field changes, so a refusal leaves the previous object on
// screen intact. Null only drops the current object and counts as success.
bool TK_FormUDCDCor::ShowCDCor(TK_UDCDCor* ACor) {
  if (!AskToSave()) return false;
  Cor = ACor;
  if (!ACor) return true;
  BtRename->setEnabled(true);
  SetCaption(ACor->GetDisplayName() + " - " + p3::Ru(kCorCaption));
  EdID->setText(p3::ToQString(ACor->ObjName.str()));
  // Only the first object shown sets the default folder; after that CreateCDCor replaces it with
  // the folder last chosen.
  if (!NewObjFolder) NewObjFolder = ACor->Owner;
  const TK_RArray* prim = K_GetCDCorPrimary(ACor);
  const TK_RArray* sec = K_GetCDCorSecondary(ACor);
  MainCDim = K_AsUDCDim(K_GetCSDimCDim(prim));
  LinkCDim = K_AsUDCDim(K_GetCSDimCDim(sec));
  EdPrimCDimName->setText(p3::ToQString(MainCDim ? MainCDim->GetDisplayName() : std::string()));
  EdSecCDimName->setText(p3::ToQString(LinkCDim ? LinkCDim->GetDisplayName() : std::string()));
  const uint8_t* rec = K_GetCDCorRecord(ACor);
  // The reference at the start of the record decides the mode. If it leads to an array, the
  // primary list belongs to this object and is private; otherwise it is taken as a shared
  // sub-dimension object, which this form reads but does not write.
  const p3::HRef pr = rec ? K_LoadRef(rec) : 0;
  PrivatePrim = pr && K_IsRArrayRef(pr);
  PrimObj = PrivatePrim ? nullptr : K_AsUDCSDim(rec ? K_GetUDRefAt(rec) : nullptr);
  PrimKind = std::max(K_GetCSDimCDRType(prim), 0);
  PrimInds = PrivatePrim ? Entries(prim, K_CDimElemCount(MainCDim)) : std::vector<int32_t>();
  BtChangePrim->setEnabled(PrivatePrim);
  // Comes after the primary fields, which InitFrame reads, and before SetUnchangedState, so a
  // freshly shown object starts without changes.
  InitFrame(Entries(sec, K_CDimElemCount(LinkCDim)));
  SetUnchangedState();
  return true;
}

// Both failure exits come before the first write. The links are read from the frame first, then
// the private primary list and the secondary list are resized and written entry by entry, with
// unlinked rows stored as -1. A shared primary list is left untouched.
bool TK_FormUDCDCor::StoreCurrent() {
  if (!Cor) return false;
  TK_RArray* sec = K_GetCDCorSecondary(Cor);
  if (!sec) return false;
  const std::vector<int32_t> secInds = FrameCDCor->GetSecInds();
  if (PrivatePrim) {
    if (TK_RArray* prim = K_GetCDCorPrimary(Cor)) {
      prim->ASetLength(int32_t(PrimInds.size()));
      for (size_t i = 0; i < PrimInds.size(); ++i) p3cs::PutIntField(prim->ElemPtr(int32_t(i)), 0, PrimInds[i]);
    }
  }
  sec->ASetLength(int32_t(secInds.size()));
  for (size_t i = 0; i < secInds.size(); ++i) p3cs::PutIntField(sec->ElemPtr(int32_t(i)), 0, secInds[i]);
  // ChangeSecCDim alters only the form's LinkCDim, so the new dimension reaches the object here,
  // together with the indices that refer to it.
  K_SetCSDimCDim(sec, LinkCDim);
  // Emptied once the lists are rewritten, so that nothing worked out from the earlier entries
  // stays in it.
  Cor->WorkInds.clear();
  Stored = true;
  SetUnchangedState();
  CloseReason = 3;
  return true;
}

void TK_FormUDCDCor::ForgetCurrent() { Cor = nullptr; }

// An object of another class gives false, the same answer as a cancelled save question, so the
// list returns to the object shown.
bool TK_FormUDCDCor::ShowListed(TN_UDBase* AObj) {
  TK_UDCDCor* c = K_AsUDCDCor(AObj);
  return c && ShowCDCor(c);
}

TN_UDBase* TK_FormUDCDCor::ShownObject() const { return Cor; }

bool TK_FormUDCDCor::FormCloseQuery() {
  if (!TK_FormCSEditBase::FormCloseQuery()) return false;
  // the primary-list editor closes with this window without asking
  if (TK_FormCSDim* e = PrimEditor.data()) {
    // With Changed off the editor has nothing to ask about, and its unapplied entries are dropped.
    // Its OnApply captures this form, so clearing it keeps a later close from calling back into a
    // window that is going away.
    e->Changed = false;
    e->OnApply = nullptr;
  }
  return true;
}

// All choices are made before the save question and before anything is created, so cancelling the
// folder, target or name dialog leaves the current object as it was. Cancelling the linked
// dimension does not stop the operation: the main dimension is then linked to itself.
void TK_FormUDCDCor::CreateCDCor() {
  TN_UDBase* folder = K_CSChooseObj(p3::Ru("Выбор каталога для сохранения объекта"), K_CurArchive, nullptr,
                                    NewObjFolder ? NewObjFolder : K_CurArchive);
  if (!folder) return;
  TK_UDFilter targets;
  targets.AddItem(new TK_UDFilterClassSect(1, K_UDCDimCI));
  targets.AddItem(new TK_UDCSDimTypeFilterItem(K_cdrSSet, 1));
  TN_UDBase* def = PrimObj ? static_cast<TN_UDBase*>(PrimObj) : MainCDim;
  TN_UDBase* target = K_CSChooseObj(
      p3::Ru("Целевой набор элементов - выбор целевого измерения или готового набор"), K_CurArchive, &targets, def);
  if (!target) return;
  // The target may be a dimension or a ready element set. For a set, the main dimension is the one
  // the set is built over.
  TK_UDCDIM* main = K_AsUDCDim(target);
  if (!main)
    if (TK_UDCSDim* cs = K_AsUDCSDim(target)) main = K_AsUDCDim(K_GetCSDimCDim(cs->R.get()));
  if (!main) return;
  TK_UDFilter dims;
  dims.AddItem(new TK_UDFilterClassSect(1, K_UDCDimCI));
  TK_UDCDIM* link = K_AsUDCDim(K_CSChooseObj(
      p3::Ru("Набор элементов связи - выбор измерения для установления связи"), K_CurArchive, &dims, LinkCDim));
  if (!link) link = main;
  std::string aliase = folder->BuildUniqChildName(K_BuildCDCorCaption(main, link), nullptr, 1);
  std::string name = folder->BuildUniqChildName(K_BuildCDCorName(main, link), nullptr, 0);
  if (!K_EditNameAndAliase(name, aliase)) return;
  if (!AskToSave()) return;
  TK_UDCDCor* cor = TK_UDCDCor::CreateAndInit(name, target, link, aliase, folder);
  NewObjFolder = folder;
  // The save question was answered above; with Changed off, the AskToSave inside ShowCDCor passes
  // without asking a second time.
  Changed = false;
  ListObject(cor);
  ShowCDCor(cor);
  TN_UDBase::RebuildVNodes(folder);
  // Must follow ShowCDCor, which ends in the unchanged state. The new object's links are thus
  // treated as still to be saved.
  SetChangedState();
  // A target that is a whole dimension leads straight to choosing its elements; a ready set is
  // shared and has no list to edit here.
  if (K_AsUDCDim(target)) ChangePrimCSDim();
}

// The caller is told at once with code 3, without a store. Unsaved links stay in the frame and the
// changed state is not touched.
void TK_FormUDCDCor::RenameCDCor() {
  if (!K_CSRenameObj(Cor)) return;
  EdID->setText(p3::ToQString(Cor->ObjName.str()));
  SetCaption(Cor->GetDisplayName() + " - " + p3::Ru(kCorCaption));
  RelistRenamed();
  CallOnApply(3);
}

// Cancelling the choice does not abort: LinkCDim falls back to MainCDim and the rows are still
// unlinked. The old indices count elements of the former dimension and would point at unrelated
// ones in the new. The object itself changes only in StoreCurrent.
void TK_FormUDCDCor::ChangeSecCDim() {
  if (!Cor) return;
  TK_UDFilter dims;
  dims.AddItem(new TK_UDFilterClassSect(1, K_UDCDimCI));
  TK_UDCDIM* link = K_AsUDCDim(K_CSChooseObj(p3::Ru("Выбор связанного измерения"), K_CurArchive, &dims, LinkCDim));
  LinkCDim = link ? link : MainCDim;
  EdSecCDimName->setText(p3::ToQString(LinkCDim ? LinkCDim->GetDisplayName() : std::string()));
  InitFrame({});  // every row unlinked
  SetChangedState();
}

// The editor starts from the form's PrimInds, including edits not yet stored. PrimEditor is a
// QPointer and turns null once the editor is destroyed; IsClosed covers one that is closed but
// still exists.
void TK_FormUDCDCor::ChangePrimCSDim() {
  if (!Cor || !PrivatePrim) return;
  if (TK_FormCSDim* e = PrimEditor.data(); e && !e->IsClosed()) {
    e->raise();
    return;
  }
  auto* e = new TK_FormCSDim;
  TN_BaseForm::BaseFormInit(e, this);
  e->InitByCDim(MainCDim, PrimKind, Cor->GetDisplayName(), true, int32_t(PrimInds.size()), PrimInds.data());
  e->OnApply = [this](void*, uint8_t code) { return PrimEditorApply(code); };
  PrimEditor = e;
  e->show();
}

// Carries links over by element, not by row. With old elements 4, 7, 9 linked to 1, -1, 3 and a
// new list 9, 5, 4, the old positions are 2, -1, 0 and the links become 3, -1, 1. Code 0 keeps the
// editor attached, any other code forgets it, and a close without storing changes nothing else.
bool TK_FormUDCDCor::PrimEditorApply(uint8_t ACode) {
  TK_FormCSDim* e = PrimEditor.data();
  if (ACode != 0) PrimEditor = nullptr;
  if (!e || (ACode != 0 && ACode != 3)) return false;
  // every new entry keeps the linked element of the same element in the old list
  const std::vector<int32_t> newInds = e->GetCSDimInds();
  // Read before InitFrame rebuilds the rows. PrimInds likewise keeps the old list until the
  // positions are mapped, and only then is replaced.
  const std::vector<int32_t> oldSec = FrameCDCor->GetSecInds();
  std::vector<int32_t> pos(newInds.size(), -1);
  if (MainCDim && !newInds.empty())
    MainCDim->MapIndsToOldPos(pos.data(), newInds.data(), int32_t(newInds.size()), PrimInds.data(),
                              int32_t(PrimInds.size()));
  std::vector<int32_t> sec(newInds.size(), -1);
  for (size_t j = 0; j < newInds.size(); ++j)
    if (pos[j] >= 0 && size_t(pos[j]) < oldSec.size()) sec[j] = oldSec[size_t(pos[j])];
  PrimInds = newInds;
  InitFrame(sec);
  SetChangedState();
  return true;
}

// Passes the links through their codes and back, so texts are fetched again from both dimensions
// while unsaved links survive. A link whose code is no longer found in LinkCDim comes back empty.
// The changed state is not set.
void TK_FormUDCDCor::RebuildView() {
  if (Cor) InitFrame(FrameCDCor->GetSecInds());
}

// OnApply is in place before an object is shown or the user can act. A modeless call returns false
// at once, which says nothing about the outcome; that arrives through AOnApply.
bool K_EditUDCDCor(TN_UDBase* AObj, TN_BaseForm* AOwnerForm, bool AModeless,
                   std::function<bool(void* sender, uint8_t code)> AOnApply) {
  auto* f = new TK_FormUDCDCor;
  TN_BaseForm::BaseFormInit(f, AOwnerForm);
  f->OnApply = std::move(AOnApply);
  f->ShowCDCor(K_AsUDCDCor(f->ListedOrLast(AObj)));
  if (AModeless) {
    f->show();
    return false;
  }
  return f->ShowModalStored();
}

// Null data passes no object, so the editor opens on the newest object in its list. Any nonzero
// ShowMode means modeless.
bool K_EditUDCDCorFunc(void* data, TK_RAEditFuncCont& cont) {
  return K_EditUDCDCor(data ? K_GetUDRefAt(data) : nullptr, K_CSOwnerForm(cont), cont.ShowMode != 0,
                       K_CSApplyOf(cont));
}
