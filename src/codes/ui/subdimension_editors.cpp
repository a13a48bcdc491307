// The sub-dimension frames and windows: the element grids, the list grid,
// the kind switch through TK_UDCDIM.NormCSDimInds, the stores into a
// variable or a sub-dimension object, creation and renaming.
#include "codes/ui/subdimension_editors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "codes/dimension_classes.h"
#include "codes/dimension_store.h"
#include "codes/space_indexes.h"
#include "codes/ui/record_fields.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/window_kit.h"
#include "platform/text.h"
#include "tree/paths.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_object.h"
#include "tree/type_codes.h"

using p3cs::IntField;
using p3cs::PutIntField;
using p3cs::PutStrField;
using p3cs::AllElems;
using p3cs::DropVar;
using p3cs::ElemRecords;
using p3cs::ListOf;
using p3cs::PrepGrid;

namespace {

// Edits a list of element indexes of one dimension, held in an array variable (TK_FormCSDim) or in
// an object (TK_FormUDCSDim). ShowList picks the frame by kind, check boxes for K_cdrSSet and two
// lists otherwise, and GetCSDimInds reads the list back from whichever frame is shown. A kind
// switch reads the list, has the dimension rewrite it for the new kind and shows it again. Grid
// edits reach SetChangedState through the frames' data-change procedure. SetRArray and ShowCSDim
// ask to save before they replace what is shown, and StoreCurrent writes the list and its kind
// back.
const char* const kFormCaption = "Редактор набора элементов измерения";

// Sets the array to exactly the length of the list and writes each index at offset 0 of its
// element, so the element type must begin with the index. An empty list leaves an array of length
// 0.
void WriteList(TK_RArray* a, const std::vector<int32_t>& inds) {
  a->ASetLength(int32_t(inds.size()));
  for (size_t i = 0; i < inds.size(); ++i) PutIntField(a->ElemPtr(int32_t(i)), 0, inds[i]);
}

}  // namespace

// ---------------------------------------------------------------- check-box frame

TK_FrameCSDim1::TK_FrameCSDim1(QWidget* AParent, TwoList) : QWidget(AParent) {}

// Builds the check-box layout. The TwoList constructor skips all of this, so code that
// TK_FrameCSDim2 can reach must not count on GridS or dataS_ being there.
TK_FrameCSDim1::TK_FrameCSDim1(QWidget* AParent) : QWidget(AParent) {
  setObjectName("FrameCDSetInds");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  BtAddAll = p3::NewButton(this, "BtAddAll", ">>", [this] { SetAllFlags(true); });
  BtAddAll->setToolTip(p3::RuQString("Добавить все"));
  BtDelAll = p3::NewButton(this, "BtDelAll", "X<<", [this] { SetAllFlags(false); });
  BtDelAll->setToolTip(p3::RuQString("Удалить все"));
  bar->addWidget(BtAddAll);
  bar->addWidget(BtDelAll);
  bar->addStretch(1);
  lay->addLayout(bar);
  GridS = new TK_FrameRAEdit(this);
  GridS->setObjectName("K_FrameRAEditS");
  lay->addWidget(GridS, 1);
  dataS_ = new TK_FRAData(GridS);
}

// The grid data goes before the array variable it was prepared on, so the binding does not outlast
// the records.
TK_FrameCSDim1::~TK_FrameCSDim1() {
  delete dataS_;
  DropVar(varS_);
}

void TK_FrameCSDim1::SetOnDataChange(std::function<void()> AProc) {
  onChange_ = std::move(AProc);
  if (dataS_) dataS_->SetOnDataChange(onChange_);
}

int32_t TK_FrameCSDim1::ShownCount() const {
  return HasShowInds ? int32_t(ShowInds.size()) : K_CDimElemCount(CDim);
}

// Maps a record of the grid's array to an element of the dimension. With ShowInds {4, 7}, record 1
// is element 7 and record 2 gives -1; without a show list, record 3 is element 3.
int32_t TK_FrameCSDim1::ElemOfRecord(int32_t r) const {
  if (r < 0 || r >= ShownCount()) return -1;
  return HasShowInds ? ShowInds[size_t(r)] : r;
}

void TK_FrameCSDim1::InitCDim(TK_UDCDIM* ACDim, const int32_t* AShowInds, int32_t AShowCount) {
  CDim = ACDim;
  // The pointer, not the count, decides: null means all elements of the dimension, while a
  // non-null pointer with count 0 shows none. A negative count is treated as 0.
  HasShowInds = AShowInds != nullptr;
  ShowInds.assign(AShowInds ? AShowInds : nullptr, AShowInds ? AShowInds + std::max(AShowCount, 0) : nullptr);
  const std::vector<int32_t> elems = HasShowInds ? ShowInds : AllElems(ACDim);
  PrepGrid(dataS_, varS_, ElemRecords("TK_CSDimSetEdit", ACDim, elems), "TK_FormCDSetInds", "arrayof TK_CSDimSetEdit",
           0xB002 | (ReadOnly ? 1u : 0u));
  // The procedure is kept in onChange_ and set again here, so change reports do not depend on what
  // PrepGrid leaves in dataS_.
  if (onChange_) dataS_->SetOnDataChange(onChange_);
}

void TK_FrameCSDim1::InitCSDim(int32_t AKind, const int32_t* AInds, int32_t ACount, TK_UDCDIM* ACDim) {
  Kind = AKind;
  // The null show list gives one record per element, so an element index can address its record
  // directly. AInds {5, 2, 5} sets the flag in records 2 and 5; negative or too large indexes are
  // passed over. Order and repeats are therefore lost in this frame.
  InitCDim(ACDim, nullptr, 0);
  TK_RArray* a = K_GetRArrayAt(&varS_);
  const int32_t flag = p3cs::FieldPos(a, "IndUse", 0);
  for (int32_t i = 0; i < ACount; ++i) {
    const int32_t e = AInds[i];
    if (e >= 0 && a && e < a->ElemCount) PutIntField(a->ElemPtr(e), flag, 1);
  }
  BtAddAll->setEnabled(!ReadOnly);
  BtDelAll->setEnabled(!ReadOnly);
  GridS->Repaint();
}

// Reads the records, not the displayed lines, so the result follows the order of the elements
// shown even if the grid's lines are arranged differently. Only bit 0 of the flag field counts.
std::vector<int32_t> TK_FrameCSDim1::GetCSDimInds() {
  std::vector<int32_t> r;
  const TK_RArray* a = K_GetRArrayAt(&varS_);
  if (!a) return r;
  const int32_t flag = p3cs::FieldPos(a, "IndUse", 0);
  for (int32_t i = 0; i < a->ElemCount; ++i)
    if (IntField(a->ElemPtr(i), flag) & 1) r.push_back(ElemOfRecord(i));
  return r;
}

void TK_FrameCSDim1::SetAllFlags(bool AOn) {
  TK_RArray* a = K_GetRArrayAt(&varS_);
  if (!a || ReadOnly) return;
  const int32_t flag = p3cs::FieldPos(a, "IndUse", 0);
  for (int32_t i = 0; i < a->ElemCount; ++i) PutIntField(a->ElemPtr(i), flag, AOn ? 1 : 0);
  GridS->Repaint();
  // The flags were written straight into the records, past the grid, so the change has to be
  // reported by hand; without this call the window would not become changed.
  GridS->DoDataChange();
}

// ---------------------------------------------------------------- two-list frame

TK_FrameCSDim2::TK_FrameCSDim2(QWidget* AParent) : TK_FrameCSDim1(AParent, TwoList{}) {
  setObjectName("FrameCSDim");
  static const char* const names[4] = {"AddCSDimItem", "AddAllCSDItems", "DelCSDimItem", "DelAllCSDItems"};
  static const char* const hints[4] = {"Добавить элементы", "Добавить все элементы", "Удалить элементы",
                                       "Удалить все элементы"};
  const TK_CSTwoGrids g = K_CSBuildTwoGrids(this, "K_FrameRAEditS", "K_FrameRAEditSS", names, hints, 1);
  GridLeft = g.Left;
  GridRight = g.Right;
  // Buttons is indexed in the order of the names and hints arrays above, so the three have to be
  // changed together.
  BtAdd = g.Buttons[0];
  BtAddAllItems = g.Buttons[1];
  BtDel = g.Buttons[2];
  BtDelAllItems = g.Buttons[3];
  dataL_ = new TK_FRAData(GridLeft);
  dataR_ = new TK_FRAData(GridRight);
  connect(BtAdd, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { AddCSDimItems(); }); });
  connect(BtAddAllItems, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { AddAllCSDItems(); }); });
  connect(BtDel, &QPushButton::clicked, this, [this] {
    K_RunGuarded([this] {
      // Deleting goes through the grid's own command, so the button obeys its state: a disabled
      // QAction ignores trigger().
      if (QAction* a = GridRight->Action("DelRow")) a->trigger();
    });
  });
  connect(BtDelAllItems, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { DelAllCSDItems(); }); });
}

TK_FrameCSDim2::~TK_FrameCSDim2() {
  delete dataL_;
  delete dataR_;
  DropVar(varL_);
  DropVar(varR_);
}

void TK_FrameCSDim2::SetOnDataChange(std::function<void()> AProc) {
  onChange_ = std::move(AProc);
  dataR_->SetOnDataChange(onChange_);
}

void TK_FrameCSDim2::InitCDim(TK_UDCDIM* ACDim, const int32_t* AShowInds, int32_t AShowCount) {
  CDim = ACDim;
  HasShowInds = AShowInds != nullptr;
  ShowInds.assign(AShowInds ? AShowInds : nullptr, AShowInds ? AShowInds + std::max(AShowCount, 0) : nullptr);
  // Bit 0, which ReadOnly adds to the right grid's mode, is set here in any case, so the left list
  // stays a source to pick from whatever ReadOnly says.
  PrepGrid(dataL_, varL_, ElemRecords("TK_CSDimEdit", ACDim, HasShowInds ? ShowInds : AllElems(ACDim)),
           "TK_FormCSDim", "arrayof TK_CSDimEdit", 0xB003);
  BuildRight({});
  if (QAction* a = GridRight->Action("DelRow")) a->setEnabled(false);
}

// Fills the right grid and resets its two companions: rightElems_ gives the element of each right
// record, and pending_ queues the elements for rows about to be inserted. They must be reset
// together with the array, or old elements would be paired with new records.
void TK_FrameCSDim2::BuildRight(const std::vector<int32_t>& AElems) {
  rightElems_ = AElems;
  pending_.clear();
  PrepGrid(dataR_, varR_, ElemRecords("TK_CSDimEdit", CDim, AElems), "TK_FormCSDim", "arrayof TK_CSDimEdit",
           0x3302 | (ReadOnly ? 1u : 0u));
  if (onChange_) dataR_->SetOnDataChange(onChange_);
  rightAdd_ = GridRight->OnAddRows;
  if (rightAdd_)
    GridRight->OnAddRows = [this](int32_t n) {
      // The grid's own handler runs first because it adds the records; the code below then finds
      // them as the last n of the array.
      rightAdd_(n);
      TK_RArray* a = K_GetRArrayAt(&varR_);
      for (int32_t k = 0; k < n; ++k) {
        // A row inserted without a queued element, not through AddCSDimItems, gets -1, so
        // rightElems_ still gains one entry per record.
        const int32_t e = pending_.empty() ? -1 : pending_.front();
        if (!pending_.empty()) pending_.erase(pending_.begin());
        rightElems_.push_back(e);
        // Example: the array grows from 3 to 4 records with n = 1 and k = 0, so record 4 - 1 + 0 =
        // 3 gets the texts, matching the entry just appended as rightElems_[3].
        if (a) FillRightRecord(a->ElemCount - n + k, e);
      }
    };
}

// Copies the code and name of the element into the record. An element of -1, or one beyond the
// text lists, leaves the record's fields as they are.
void TK_FrameCSDim2::FillRightRecord(int32_t ARecord, int32_t AElem) {
  TK_RArray* a = K_GetRArrayAt(&varR_);
  if (!a || ARecord < 0 || ARecord >= a->ElemCount || AElem < 0) return;
  const std::vector<std::string> codes = K_GetCDimTexts(CDim, 0), names = K_GetCDimTexts(CDim, 1);
  if (size_t(AElem) < codes.size()) PutStrField(a->ElemPtr(ARecord), p3cs::FieldPos(a, "Code", 0), codes[size_t(AElem)]);
  if (size_t(AElem) < names.size()) PutStrField(a->ElemPtr(ARecord), p3cs::FieldPos(a, "Name", 4), names[size_t(AElem)]);
}

void TK_FrameCSDim2::InitCSDim(int32_t AKind, const int32_t* AInds, int32_t ACount, TK_UDCDIM* ACDim) {
  Kind = AKind;
  // Has to come first: it sets CDim, from which BuildRight takes the texts. The empty right list
  // it builds is replaced at once by AInds, whose order and repeats are kept here, unlike in the
  // check-box frame.
  TK_FrameCSDim2::InitCDim(ACDim, nullptr, 0);
  BuildRight(std::vector<int32_t>(AInds, AInds + std::max(ACount, 0)));
}

// Follows the displayed lines, so moving a line changes the result. RowInds leads from line to
// record, with entry 0 skipped as the header, and rightElems_ from record to element. With
// rightElems_ {4, 7, 9} and lines showing records 2 and 0, the result is {9, 4}. A record without
// an entry gives -1 and keeps its place.
std::vector<int32_t> TK_FrameCSDim2::GetCSDimInds() {
  std::vector<int32_t> r;
  const int32_t n = std::max(GridRight->GetDataRowInd(-1), 0);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t rec = GridRight->RowInds[size_t(i) + 1];
    r.push_back(rec >= 0 && size_t(rec) < rightElems_.size() ? rightElems_[size_t(rec)] : -1);
  }
  return r;
}

void TK_FrameCSDim2::AddCSDimItems() {
  if (ReadOnly) return;
  const std::vector<int32_t> listed = GetCSDimInds();
  std::set<int32_t> have(listed.begin(), listed.end());
  const int32_t rows = std::max(GridLeft->GetDataRowInd(-1), 0);
  if (rows == 0) return;
  int32_t top = std::max(GridLeft->Selection.Top, 1), bottom = std::max(GridLeft->Selection.Bottom, top);
  bottom = std::min(bottom, rows);
  const int32_t before = std::max(GridRight->GetDataRowInd(-1), 0);
  int32_t added = 0;
  for (int32_t line = top; line <= bottom; ++line) {
    const int32_t rec = GridLeft->RowInds[size_t(line)];
    const int32_t e = ElemOfRecord(rec);
    // Only K_cdrList may repeat an element. If 3 is already listed and 3 and 5 are selected, a
    // list gains both and the other kinds gain only 5.
    if (e < 0 || (have.count(e) && Kind != K_cdrList)) continue;
    have.insert(e);
    // Queued before InsRows, because the OnAddRows handler takes the element from pending_ for the
    // new row; the other way round the row would get -1.
    pending_.push_back(e);
    GridRight->InsRows(0, 1);
    ++added;
  }
  if (added > 0) GridRight->SetGridSelection(1, before + 1, before + added, GridRight->GridColCount() - 1);
}

// Works by selecting every data line on the left and running the normal add, so the read-only test
// and the rule on repeats hold here too.
void TK_FrameCSDim2::AddAllCSDItems() {
  GridLeft->SetGridSelection(1, 1, GridLeft->GridRowCount() - 1, GridLeft->GridColCount() - 1);
  AddCSDimItems();
}

void TK_FrameCSDim2::DelAllCSDItems() {
  const int32_t n = std::max(GridRight->GetDataRowInd(-1), 0);
  if (n > 0) GridRight->DelRows(1, n);
  BtDelAllItems->setEnabled(false);
}

// ---------------------------------------------------------------- common window part

TK_FormCSDimBase::TK_FormCSDimBase(QWidget* AParent) : TK_FormCSEditBase(AParent) {
  auto* top = new QGridLayout;
  top->addWidget(new QLabel(p3::RuQString("Измерение:"), this), 0, 0);
  EdCDim = new QLineEdit(this);
  EdCDim->setObjectName("EdCDim");
  EdCDim->setReadOnly(true);
  top->addWidget(EdCDim, 0, 1);
  LbIndsType = new QLabel(p3::RuQString("Тип :"), this);
  top->addWidget(LbIndsType, 0, 2);
  CmBIndsType = new QComboBox(this);
  CmBIndsType->setObjectName("CmBIndsType");
  // the captions of TK_CDRType without its last value ("Любой")
  for (const char* k : {"Множество", "Список", "Упорядоченное множество"})
    CmBIndsType->addItem(p3::RuQString(k));
  top->addWidget(CmBIndsType, 0, 3);
  BtCreate = new QPushButton(p3::RuQString("Создать ..."), this);
  BtCreate->setObjectName("CreateCSDim");
  top->addWidget(BtCreate, 0, 4);
  FrameCDSetInds = new TK_FrameCSDim1(this);
  FrameCSDim = new TK_FrameCSDim2(this);
  // Both frames stay hidden until ShowList picks one, since ShownFrame takes the frame that is not
  // hidden as the current one.
  FrameCDSetInds->hide();
  FrameCSDim->hide();
  MainLayout->insertLayout(0, top);
  MainLayout->insertWidget(1, FrameCDSetInds, 1);
  MainLayout->insertWidget(2, FrameCSDim, 1);
  FrameCDSetInds->SetOnDataChange([this] { SetChangedState(); });
  FrameCSDim->SetOnDataChange([this] { SetChangedState(); });
  // The combo index is used directly as the kind, so the captions must stay in the order of the
  // kind values. settingKind_ marks the index change made by ShowList itself, which would
  // otherwise count as a switch by the user, rewrite the list and mark the form changed.
  connect(CmBIndsType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int k) {
    if (!settingKind_) K_RunGuarded([this, k] { KindChanged(k); });
  });
  cdimFilter_ = nullptr;
  SetCaption(p3::Ru(kFormCaption));
}

// Tests isHidden rather than isVisible: while the window itself is not yet shown its children are
// not visible, but the hidden flag already tells which frame ShowList chose.
TK_FrameCSDim1* TK_FormCSDimBase::ShownFrame() const {
  if (!FrameCDSetInds->isHidden()) return FrameCDSetInds;
  if (!FrameCSDim->isHidden()) return FrameCSDim;
  return nullptr;
}

void TK_FormCSDimBase::ShowList(int32_t AKind, const std::vector<int32_t>& AInds, TK_UDCDIM* ACDim, bool AReadOnly) {
  CDim = ACDim;
  // A kind outside the three of the combo box is brought to the nearest, so 5 becomes 2.
  CurKind = std::clamp(AKind, 0, 2);
  TK_FrameCSDim1* f = CurKind == K_cdrSSet ? FrameCDSetInds : static_cast<TK_FrameCSDim1*>(FrameCSDim);
  TK_FrameCSDim1* other = f == FrameCDSetInds ? static_cast<TK_FrameCSDim1*>(FrameCSDim) : FrameCDSetInds;
  // Set before InitCSDim, because the frames work ReadOnly into the grid mode and the button
  // states while they fill.
  f->ReadOnly = AReadOnly;
  f->InitCSDim(CurKind, AInds.data(), int32_t(AInds.size()), ACDim);
  other->hide();
  f->show();
  EdCDim->setText(p3::ToQString(ACDim ? ACDim->GetDisplayName() : std::string()));
  settingKind_ = true;
  CmBIndsType->setCurrentIndex(CurKind);
  settingKind_ = false;
}

std::vector<int32_t> TK_FormCSDimBase::GetCSDimInds() {
  TK_FrameCSDim1* f = ShownFrame();
  return f ? f->GetCSDimInds() : std::vector<int32_t>();
}

void TK_FormCSDimBase::KindChanged(int32_t ANewKind) {
  TK_FrameCSDim1* f = ShownFrame();
  if (!f || !CDim) {
    // no list shown: the combo shows the kind, nothing else happens
    return;
  }
  std::vector<int32_t> inds = f->GetCSDimInds();
  inds.push_back(0);  // room: the rewrite may use one more place
  // CurKind is still the old kind here; ShowList below is what changes it. For a list of 3 the
  // buffer has 4 places and the count passed is 3. The returned count is held to 0..4 before the
  // resize.
  const int32_t n = CDim->NormCSDimInds(CurKind, inds.data(), ANewKind, int32_t(inds.size()) - 1);
  inds.resize(size_t(std::clamp<int32_t>(n, 0, int32_t(inds.size()))));
  ShowList(ANewKind, inds, CDim);
  SetChangedState();
}

TN_UDBase* TK_FormCSDimBase::ChooseCDim(const std::string& ACaption) {
  TK_UDFilter filter;
  filter.AddItem(new TK_UDFilterClassSect(1, K_UDCDimCI));
  TN_UDBase* d = K_CSChooseObj(ACaption, K_CurArchive, &filter, CDim);
  return K_AsUDCDim(d);
}

// ---------------------------------------------------------------- array editor

TK_FormCSDim::TK_FormCSDim(QWidget* AParent) : TK_FormCSDimBase(AParent) {
  setObjectName("K_FormCSDim");
  connect(BtCreate, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { CreateCSDim(); }); });
}

// Edits a list that has no variable behind it. ObjMode makes StoreCurrent write nothing, so the
// result has to be read with GetCSDimInds. The save question is not asked here.
void TK_FormCSDim::InitByCDim(TK_UDCDIM* ACDim, int32_t AKind, const std::string& ACaption, bool AHideKind,
                              int32_t ACount, const int32_t* AInds) {
  ObjMode = true;
  PVar = nullptr;
  std::vector<int32_t> inds(AInds, AInds + std::max(ACount, 0));
  const int32_t n = K_CDimElemCount(ACDim);
  // Indexes past the end become -1 instead of being removed, so the others keep their places: with
  // 5 elements, {1, 9, 3} becomes {1, -1, 3}.
  for (int32_t& e : inds)
    if (e >= n) e = -1;
  ShowList(AKind, inds, ACDim);
  if (!ACaption.empty()) SetCaption(ACaption + " - " + p3::Ru(kFormCaption));
  CmBIndsType->setVisible(!AHideKind);
  LbIndsType->setVisible(!AHideKind);
  BtCreate->setVisible(!AHideKind);
  BtCreate->setEnabled(false);
  SetUnchangedState();
}

bool TK_FormCSDim::SetRArray(void* APVar, const std::string& ACaption) {
  // On Cancel the form keeps its old variable and list, so the question must come before PVar is
  // replaced.
  if (!AskToSave()) return false;
  PVar = APVar;
  ObjMode = false;
  if (!ACaption.empty()) SetCaption(ACaption + " - " + p3::Ru(kFormCaption));
  const TK_RArray* a = APVar ? K_GetRArrayAt(APVar) : nullptr;
  if (a && K_IsCDRelLayout(a)) {
    TK_UDCDIM* d = K_AsUDCDim(K_GetCSDimCDim(a));
    // A negative kind is shown as kind 0, and a later store writes that 0. The kind of an existing
    // array is fixed here, so the combo box is disabled.
    ShowList(std::max(K_GetCSDimCDRType(a), 0), ListOf(a, d), d);
    CmBIndsType->setEnabled(false);
  } else {
    CmBIndsType->setEnabled(true);
  }
  SetUnchangedState();
  return true;
}

// Qt sends a show event on every show, so shownOnce_ limits the work to the first one. If the
// variable is empty then, the choice of a dimension starts at once; after a cancelled choice,
// later shows do not ask again.
void TK_FormCSDim::showEvent(QShowEvent* e) {
  TK_FormCSDimBase::showEvent(e);
  if (shownOnce_) return;
  shownOnce_ = true;
  Stored = false;
  BtApply->setEnabled(false);
  const TK_RArray* a = PVar ? K_GetRArrayAt(PVar) : nullptr;
  if (!a && !ObjMode && PVar) K_RunGuarded([this] { CreateCSDim(); });
}

void TK_FormCSDim::CreateCSDim() {
  if (ObjMode || !PVar) return;
  TK_UDCDIM* d = K_AsUDCDim(ChooseCDim(p3::Ru("Выбор измерения")));
  // The dimension is chosen before the save question, so giving up the choice leaves the current
  // edits untouched.
  if (!d || !AskToSave()) return;
  TK_RArray* a = K_CreateCSDimRArray(d, K_cdrSet, Counted);
  TK_RArray* old = K_GetRArrayAt(PVar);
  // The new array is put into the variable before the old one is released, so the variable does
  // not refer to released records in between.
  K_PutRArrayAt(PVar, a);
  TK_RArray::ARelease(old);
  ShowList(K_cdrSet, {}, d);
  CmBIndsType->setEnabled(false);
  SetChangedState();
}

bool TK_FormCSDim::StoreCurrent() {
  if (!ObjMode) {
    TK_RArray* a = PVar ? K_GetRArrayAt(PVar) : nullptr;
    // Without an array of the dimension layout there is nowhere to put the list or its kind; false
    // leaves the form changed.
    if (!a || !K_IsCDRelLayout(a)) return false;
    WriteList(a, GetCSDimInds());
    // The kind is kept in byte 4 of the array's attributes. ShowList holds CurKind to 0..2, so the
    // cast to one byte loses nothing.
    static_cast<uint8_t*>(a->AttrsPtr())[4] = uint8_t(CurKind);
  }
  Stored = true;
  SetUnchangedState();
  CloseReason = 3;
  return true;
}

// ---------------------------------------------------------------- object editor

TK_FormUDCSDim::TK_FormUDCSDim(QWidget* AParent) : TK_FormCSDimBase(AParent) {
  setObjectName("K_FormUDCSDim");
  QHBoxLayout* idRow = AddIDRow(EdID);
  idRow->insertWidget(0, AddObjectList("CSDFrameUDList", K_UDCSDimCI, p3::Ru("Выбор объекта"), "CDS"), 2);
  BtRename = p3::NewButton(this, "RenameCSDim", p3::RuQString("Переименовать ..."), [this] { RenameCSDim(); });
  idRow->addWidget(BtRename);
  connect(BtCreate, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { CreateCSDim(); }); });
}

bool TK_FormUDCSDim::ShowCSDim(TK_UDCSDim* AObj) {
  if (!AskToSave()) return false;
  CSDim = AObj;
  // A null object leaves the form without a target, and StoreCurrent then returns false.
  if (!AObj) return true;
  SetCaption(AObj->GetDisplayName() + " - " + p3::Ru(kFormCaption));
  EdID->setText(p3::ToQString(AObj->ObjName.str()));
  // The folder of the first object shown becomes the starting folder for new ones; showing further
  // objects does not replace it, but CreateCSDim does.
  if (!NewObjFolder) NewObjFolder = AObj->Owner;
  // A full sub-dimension is shown read-only: the flag locks the list, the kind and renaming
  // together.
  const bool full = K_IsFullCSDim(AObj);
  TK_RArray* a = AObj->R.get();
  TK_UDCDIM* d = K_AsUDCDim(K_GetCSDimCDim(a));
  ShowList(std::max(K_GetCSDimCDRType(a), 0), ListOf(a, d), d, full);
  CmBIndsType->setEnabled(!full);
  BtRename->setEnabled(!full);
  SetUnchangedState();
  return true;
}

bool TK_FormUDCSDim::StoreCurrent() {
  if (!CSDim) return false;
  const std::vector<int32_t> inds = GetCSDimInds();
  // Asked on every store, before the kind or the list is written, because SetInds needs the
  // answer.
  const bool rebuild =
      p3::MessageDlg(p3::Ru("Изменять ли согласовано связанные данные?"), p3::mtConfirmation, p3::mbYesNo) == p3::mrYes;
  if (K_IsCDRelLayout(CSDim->R.get())) static_cast<uint8_t*>(CSDim->R->AttrsPtr())[4] = uint8_t(CurKind);
  if (!CSDim->SetInds(inds.data(), int32_t(inds.size()), rebuild)) return false;
  Stored = true;
  SetUnchangedState();
  CloseReason = 3;
  return true;
}

// Only the pointer is dropped; StoreCurrent returns false until ShowCSDim sets another object.
void TK_FormUDCSDim::ForgetCurrent() { CSDim = nullptr; }

// An object that is not a sub-dimension gives false without a save question, and the current one
// stays shown.
bool TK_FormUDCSDim::ShowListed(TN_UDBase* AObj) {
  TK_UDCSDim* o = K_AsUDCSDim(AObj);
  return o && ShowCSDim(o);
}

TN_UDBase* TK_FormUDCSDim::ShownObject() const { return CSDim; }

// Folder, dimension and names are all settled before the save question and before anything is
// created, so a cancel at any of these steps leaves the tree and the shown object as they were.
void TK_FormUDCSDim::CreateCSDim() {
  TN_UDBase* folder = K_CSChooseObj(p3::Ru("Выбор каталога для сохранения объекта"), K_CurArchive, nullptr,
                                    NewObjFolder ? NewObjFolder : K_CurArchive);
  if (!folder) return;
  TK_UDCDIM* d = K_AsUDCDim(ChooseCDim(p3::Ru("Выбор объекта \"Измерение\"")));
  if (!d) return;
  // The proposed alias is the dimension's display name and the folder's DirHigh: "Region" and 4
  // give "Region 4", which BuildUniqChildName then makes unique in the folder.
  std::string aliase =
      folder->BuildUniqChildName(d->GetDisplayName() + " " + std::to_string(folder->DirHigh()), nullptr, 1);
  std::string name = folder->BuildUniqChildName("CSD", nullptr, 0);
  if (!K_EditNameAndAliase(name, aliase)) return;
  if (!AskToSave()) return;
  TK_UDCSDim* cs = d->CreateCSDim(name, -1, aliase, folder);
  NewObjFolder = folder;
  // The question has been answered above. After "No" the form may still be marked changed, and
  // ShowCSDim would ask a second time.
  Changed = false;
  ListObject(cs);
  ShowCSDim(cs);
  TN_UDBase::RebuildVNodes(folder);
  // ShowCSDim ends in the unchanged state, so this has to follow it for the new object to count as
  // not yet stored.
  SetChangedState();
}

// A rename takes effect without StoreCurrent, so the name field, caption and object list are
// refreshed here and the opener is told through CallOnApply. Unsaved changes to the list stay
// unsaved.
void TK_FormUDCSDim::RenameCSDim() {
  if (!K_CSRenameObj(CSDim)) return;
  EdID->setText(p3::ToQString(CSDim->ObjName.str()));
  SetCaption(CSDim->GetDisplayName() + " - " + p3::Ru(kFormCaption));
  RelistRenamed();
  CallOnApply(3);
}

// ---------------------------------------------------------------- edit functions


bool K_EditCSDimRArray(void* APVar, TN_BaseForm* AOwnerForm, bool AModeless, bool ACounted,
                       std::function<bool(void* sender, uint8_t code)> AOnApply) {
  auto* f = new TK_FormCSDim;
  TN_BaseForm::BaseFormInit(f, AOwnerForm);
  // Counted and OnApply are set before the window is shown, since the first show may already run
  // CreateCSDim, which uses Counted.
  f->Counted = ACounted;
  f->OnApply = std::move(AOnApply);
  f->SetRArray(APVar, {});
  if (AModeless) {
    f->show();
    // False here means only that nothing has been stored yet; a modeless caller learns of a store
    // through OnApply.
    return false;
  }
  return f->ShowModalStored();
}

bool K_EditUDCSDim(TN_UDBase* AObj, TN_BaseForm* AOwnerForm, bool AModeless,
                   std::function<bool(void* sender, uint8_t code)> AOnApply) {
  auto* f = new TK_FormUDCSDim;
  TN_BaseForm::BaseFormInit(f, AOwnerForm);
  f->OnApply = std::move(AOnApply);
  f->ShowCSDim(K_AsUDCSDim(f->ListedOrLast(AObj)));
  if (AModeless) {
    f->show();
    return false;
  }
  return f->ShowModalStored();
}

bool K_EditCSDimRArrayFunc(void* data, TK_RAEditFuncCont& cont) {
  TN_BaseForm* owner = K_CSOwnerForm(cont);
  const TK_RArray* a = data ? K_GetRArrayAt(data) : nullptr;
  // The reference counting of the present array is passed on, so that an array CreateCSDim puts in
  // its place is created the same way. An empty variable gives false.
  return K_EditCSDimRArray(data, owner, cont.ShowMode != 0, a && a->CountsUDRefs(), K_CSApplyOf(cont));
}

// The object is read from the variable once, and the editor works on the object, so the variable
// itself is not rewritten.
bool K_EditUDCSDimFunc(void* data, TK_RAEditFuncCont& cont) {
  TN_BaseForm* owner = K_CSOwnerForm(cont);
  return K_EditUDCSDim(data ? K_GetUDRefAt(data) : nullptr, owner, cont.ShowMode != 0, K_CSApplyOf(cont));
}
