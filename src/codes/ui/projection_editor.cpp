// The projection editor window: source and destination lists with their
// grids (TK_FormDCSSpace and TK_FormDCSSpace2), the projection list, pairing
// and unlinking rows, the inverse projection, creating, renaming and the
// store by source code.
#include "codes/ui/projection_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "base/ini_values.h"
#include "base/vectors.h"
#include "codes/data_spaces.h"
#include "codes/ui/space_grids.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/window_kit.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/sections.h"

namespace {

// QPointer turns null when the window is destroyed, so K_DCSProjectionEditorForm cannot return a
// deleted one.
QPointer<TK_FormDCSProjection> g_projEditor;

constexpr const char* kProjFormCaption = "Редактор проекций кодовых пространств";
// Both grids: read-only, fields in columns, the owner keeping modes, fixed order.
constexpr uint32_t kProjGridModes = 0xB803;

// One TK_DCEditSpace2 record per destination element: the linked source
// element's code and name, then its own texts.
TK_RArray* DestRecords(const TK_UDDCSpace* src, const TK_UDDCSpace* dst, const std::vector<int32_t>& links) {
  // A missing space counts as having no elements: without a destination there are no records,
  // without a source the source fields stay unfilled.
  const int32_t n = dst ? dst->ItemsCount() : 0, ns = src ? src->ItemsCount() : 0;
  TK_RArray* a = K_RCreateByTypeName("TK_DCEditSpace2", n, 0);
  // Offsets 0 and 1 take the linked source element's texts; 2 to 4 take the destination's own, in
  // the order of the text kinds 0 to 2 that the inner loop asks for.
  const int32_t off[5] = {p3cs::FieldPos(a, "SrcCode", 0), p3cs::FieldPos(a, "SrcName", 4),
                          p3cs::FieldPos(a, "Code", 8), p3cs::FieldPos(a, "Name", 12), p3cs::FieldPos(a, "Text", 16)};
  for (int32_t d = 0; d < n; ++d) {
    void* rec = a->ElemPtr(d);
    // A link that is missing, -1 or beyond the source's elements leaves SrcCode and SrcName
    // unfilled, but the destination element still gets its record.
    const int32_t s = size_t(d) < links.size() ? links[size_t(d)] : -1;
    if (s >= 0 && s < ns) {
      p3cs::PutStrField(rec, off[0], src->PItemInfo(0, s)->view());
      p3cs::PutStrField(rec, off[1], src->PItemInfo(1, s)->view());
    }
    for (int k = 0; k < 3; ++k) p3cs::PutStrField(rec, off[2 + k], dst->PItemInfo(k, d)->view());
  }
  return a;
}

}  // namespace

// The order matters: BuildActions puts actions on the tool bar made by BuildPanels, and
// ConnectControls wires the buttons to those actions.
TK_FormDCSProjection::TK_FormDCSProjection(QWidget* AParent) : TK_FormCSDropBase(AParent) {
  setObjectName("K_FormDCSProjection");
  BuildPanels();
  BuildActions();
  ConnectControls();
  SetCaption(p3::Ru(kProjFormCaption));
  SetUnchangedState();
}

// The tool bar, the rows of the space and projection lists and the two grids.
void TK_FormDCSProjection::BuildPanels() {
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  auto* spaces = new QHBoxLayout;
  spaces->addWidget(new QLabel(p3::RuQString("Пространство источник данных:"), this));
  CmBSListS = new QComboBox(this);
  CmBSListS->setObjectName("CmBSListS");
  spaces->addWidget(CmBSListS, 1);
  spaces->addWidget(new QLabel(p3::RuQString("Пространство получатель данных:"), this));
  CmBSListD = new QComboBox(this);
  CmBSListD->setObjectName("CmBSListD");
  spaces->addWidget(CmBSListD, 1);
  auto* projRow = new QHBoxLayout;
  projRow->addWidget(new QLabel(p3::RuQString("Проекции:"), this));
  CmBPList = new QComboBox(this);
  CmBPList->setObjectName("CmBPList");
  projRow->addWidget(CmBPList, 1);
  projRow->addWidget(new QLabel(p3::RuQString("Название:"), this));
  EdComment = new QLineEdit(this);
  EdComment->setObjectName("EdComment");
  projRow->addWidget(EdComment, 1);
  const TK_CSGridPair pair = K_CSBuildGridPair(this, "K_FrameRAEditS", "K_FrameRAEditD", "BBtnDel", 2);
  FrameS = pair.Left;
  FrameD = pair.Right;
  BBtnAdd = pair.Add;
  BBtnDel = pair.Del;
  QHBoxLayout* grids = pair.Layout;
  AddIDRow(EdID);
  // Inserting at 0 in reverse order puts the tool bar on top, then the spaces, then the
  // projections, at indexes 0 to 2. The grids' index 4 counts from there, so a change to these
  // rows must adjust it.
  MainLayout->insertLayout(0, projRow);
  MainLayout->insertLayout(0, spaces);
  MainLayout->insertWidget(0, ToolBar);
  MainLayout->insertLayout(4, grids, 1);
}

// The actions, on the tool bar and in the menus.
void TK_FormDCSProjection::BuildActions() {
  auto action = [this](const char* name, const std::string& caption, const std::string& hint,
                       std::function<void()> run) { return K_CSAddAction(this, ToolBar, name, caption, hint, run); };
  CreateA = action("CreateCurDCSProj", p3::Ru("Создать"), p3::Ru("Создать проекцию"), [this] { CreateProjection(); });
  BuildByRProjA = action("BuildByRProj", p3::Ru("Создать из обратной проекции"),
                         p3::Ru("Создать проекцию из обратной проекции"), [this] { BuildByRProj(); });
  AddItemsA = action("AddItems", p3::Ru("Добавить элементы"),
                     p3::Ru("Добавить выделенные элементы пространства источника"), [this] { AddItems(); });
  DelItemsA = action("DelItems", p3::Ru("Удалить выделенные"),
                     p3::Ru("Удалить выделенные элементы пространства получателя"), [this] { DelItems(); });
  RenameA = action("RenameDCSProj", p3::Ru("Переименовать ..."), {}, [this] { RenameProjection(); });
  CloseA = action("CLose", p3::Ru("Выход"), {}, [this] { close(); });
  // The null tool bar keeps this action off the bar; it is reached from the projection menu.
  SaveA = K_CSAddAction(this, nullptr, "SaveCurDCSProj", p3::Ru("Применить"), {}, [this] { ApplyExecute(); });
  // kept in the menu but never shown, with no command behind it
  DeleteA = p3::NewAction(this, "DeleteCurDCProj", p3::RuQString("Удалить"));
  DeleteA->setVisible(false);
  std::vector<QMenu*> menus;
  MenuBar = K_CSAddMenus(this, MainLayout, {{"MnProj", p3::Ru("Проекция")}, {"MnEdit", p3::Ru("Правка")}}, menus);
  MnProj = menus[0];
  MnEdit = menus[1];
  MnProj->addActions({CreateA, BuildByRProjA, RenameA, SaveA, DeleteA});
  MnProj->addSeparator();
  MnProj->addAction(CloseA);
  MnEdit->addActions({AddItemsA, DelItemsA});
}

// The grids' data and what the buttons, grids, lists and the name edit do.
void TK_FormDCSProjection::ConnectControls() {
  dataS_ = new TK_FRAData(FrameS);
  dataD_ = new TK_FRAData(FrameD);
  // The buttons trigger the same actions as the menu and tool bar, so there is one code path for
  // pairing and one for unlinking.
  connect(BBtnAdd, &QPushButton::clicked, AddItemsA, &QAction::trigger);
  connect(BBtnDel, &QPushButton::clicked, DelItemsA, &QAction::trigger);
  // a click in the destination grid pairs as ">>" does (view rows and
  // columns are grid lines after the headers)
  connect(FrameD->SGrid, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
    if (!BBtnAdd->isEnabled() || !i.isValid()) return;
    K_RunGuarded([this, i] {
      // Clicking view row 2, column 0 makes grid cell (1, 3) current. That line becomes the whole
      // selection, so AddItems starts pairing at the clicked row.
      FrameD->SetCurCell(i.column() + 1, i.row() + 1);
      FrameD->SetGridSelection(i.column() + 1, i.row() + 1, i.row() + 1, i.column() + 1);
      AddItems();
    });
  });
  // Both space boxes share this handler: the picked space replaces one side and the other side is
  // kept. The null projection lets FillProjList choose the first one of the new pair.
  auto spaceChosen = [this](QComboBox* box, bool source) {
    connect(box, qOverload<int>(&QComboBox::activated), this, [this, box, source](int i) {
      if (filling_ || i < 0 || size_t(i) >= spaces_.size()) return;
      K_RunGuarded([this, box, source, i] {
        TK_UDDCSpace* s = spaces_[size_t(i)];
        // On refusal the box already shows the new pick, so it is set back to the space still
        // being edited; filling_ keeps that from counting as a choice.
        if (!SelectSpaces(source ? s : Src, source ? Dst : s, nullptr)) {
          filling_ = true;
          box->setCurrentIndex(IndexOfSpace(source ? Src : Dst));
          filling_ = false;
        }
      });
    });
  };
  spaceChosen(CmBSListS, true);
  spaceChosen(CmBSListD, false);
  connect(CmBPList, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    if (filling_ || i < 0 || size_t(i) >= projs_.size() || projs_[size_t(i)] == Proj) return;
    K_RunGuarded([this, i] {
      if (AskSaveDrop()) {
        ShowProjection(projs_[size_t(i)]);
        return;
      }
      // The user chose to stay, so the box returns to the projection whose links are still on
      // screen.
      filling_ = true;
      auto it = std::find(projs_.begin(), projs_.end(), Proj);
      if (it != projs_.end()) CmBPList->setCurrentIndex(int(it - projs_.begin()));
      filling_ = false;
    });
  });
  // textEdited reports typing, not setText, so showing a projection does not mark it as changed.
  // The typed name goes to the list at once, but to the object in StoreCurrent.
  connect(EdComment, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (!Proj) return;
    auto it = std::find(projs_.begin(), projs_.end(), Proj);
    if (it != projs_.end()) CmBPList->setItemText(int(it - projs_.begin()), t);
    SetChangedState();
  });
}

TK_FormDCSProjection::~TK_FormDCSProjection() {
  delete dataS_;
  delete dataD_;
  p3cs::DropVar(varS_);
  p3cs::DropVar(varD_);
  K_CSReleaseList(spaces_);
  // Gives back the references that FillProjList counted for the listed projections.
  for (TK_UDVector* v : projs_) TN_UDBase::ReleaseRef(v);
}

// Returns -1 for a null or unlisted space; passed to a combo box, that clears its selection.
int32_t TK_FormDCSProjection::IndexOfSpace(TK_UDDCSpace* s) const {
  auto it = std::find(spaces_.begin(), spaces_.end(), s);
  return it == spaces_.end() ? -1 : int32_t(it - spaces_.begin());
}

// Projections are vectors in the directory of the destination's full subspace, and their owner, a
// source's subspace directory, tells which source they belong to. The list is empty when either
// directory is missing. The pointers are not counted here; FillProjList does that for those it
// keeps.
std::vector<TK_UDVector*> TK_FormDCSProjection::Projections() const {
  std::vector<TK_UDVector*> r;
  TK_UDDCSSpace* full = Dst ? Dst->GetFullSSpace() : nullptr;
  TN_UDBase* vd = full ? full->GetVectorsDir() : nullptr;
  TN_UDBase* ssd = Src ? Src->GetSSpacesDir() : nullptr;
  if (vd && ssd)
    for (int i = 0, n = vd->DirLength(); i < n; ++i)
      if (TK_UDVector* v = K_AsUDVector(vd->GetDEChild(i)); v && v->Owner == ssd) r.push_back(v);
  return r;
}

// With a projection given, both spaces follow from it: the source from its owner, the destination
// from its subspace. Without one, the positions saved by ForgetCurrent are used.
void TK_FormDCSProjection::PrepareForm(TK_UDVector* proj) {
  filling_ = true;
  K_CSFillSpaceList(spaces_, {CmBSListS, CmBSListD});
  filling_ = false;
  TK_UDDCSpace *src = nullptr, *dst = nullptr;
  if (proj) {
    src = K_GetOwnerDCSpace(proj);
    TK_UDDCSSpace* css = proj->GetDCSSpace();
    dst = css ? css->GetDCSpace() : nullptr;
  } else if (!spaces_.empty()) {
    const std::string sect = objectName().toStdString();
    const int32_t is = N_MemIniToInt(sect, "DCSIndS", -1), id = N_MemIniToInt(sect, "DCSIndD", -1);
    // Positions that no longer fit fall back to the first space: with 4 spaces, a stored 7 gives
    // 0.
    src = spaces_[size_t(is >= 0 && size_t(is) < spaces_.size() ? is : 0)];
    dst = spaces_[size_t(id >= 0 && size_t(id) < spaces_.size() ? id : 0)];
    // Projections() reads Src and Dst, so they are set ahead of SelectSpaces to turn the
    // remembered projection position into an object.
    Src = src;
    Dst = dst;
    const std::vector<TK_UDVector*> ps = Projections();
    const int32_t ip = N_MemIniToInt(sect, "DCPInd", -1);
    // A position out of range leaves proj null, and FillProjList then takes the first projection,
    // if there is one.
    if (ip >= 0 && size_t(ip) < ps.size()) proj = ps[size_t(ip)];
  }
  Changed = false;
  SelectSpaces(src, dst, proj);
}

bool TK_FormDCSProjection::SelectSpaces(TK_UDDCSpace* src, TK_UDDCSpace* dst, TK_UDVector* proj) {
  // Asked before anything is changed, so on false the spaces, lists and links are as they were and
  // callers can restore their boxes.
  if (!AskSaveDrop()) return false;
  Src = src;
  Dst = dst;
  filling_ = true;
  CmBSListS->setCurrentIndex(IndexOfSpace(Src));
  CmBSListD->setCurrentIndex(IndexOfSpace(Dst));
  filling_ = false;
  p3cs::PrepGrid(dataS_, varS_, p3cs::SpaceElemRecords(Src, p3cs::SpaceAllElems(Src)), "TK_FormDCSSpace",
                 "arrayof TK_DCEditSpace1", kProjGridModes);
  // Comes after Src and Dst are set, since the list, the links and the destination grid are all
  // built from them.
  FillProjList(proj);
  return true;
}

// Rebuilds the list of projections for the current pair and shows one of them. Each listed
// projection is counted, so projs_ stays valid until the next refill or the destructor releases
// it.
void TK_FormDCSProjection::FillProjList(TK_UDVector* select) {
  filling_ = true;
  for (TK_UDVector* v : projs_) TN_UDBase::ReleaseRef(v);
  projs_ = Projections();
  CmBPList->clear();
  for (TK_UDVector* v : projs_) {
    ++v->RefCounter;
    CmBPList->addItem(p3::ToQString(K_CSDisplayName(v)));
  }
  CmBPList->setEnabled(!projs_.empty());
  filling_ = false;
  // Creating needs both spaces but no current projection, so it is set here and not in
  // SetEditActions.
  CreateA->setEnabled(Src && Dst);
  // With no projection in the list select stays null, and ShowProjection clears the edits and
  // disables pairing.
  if (!select && !projs_.empty()) select = projs_.front();
  ShowProjection(select);
}

void TK_FormDCSProjection::SetEditActions() {
  const bool on = Proj != nullptr;
  for (QAction* a : {AddItemsA, DelItemsA, RenameA}) a->setEnabled(on);
  BBtnAdd->setEnabled(on);
  BBtnDel->setEnabled(on);
  // The swapped arguments look for a projection going the other way, from Dst to Src; BuildByRProj
  // makes the same search.
  BuildByRProjA->setEnabled(on && K_FindDCSProjection(Dst, Src, {}) != nullptr);
}

void TK_FormDCSProjection::ShowLinks() {
  p3cs::PrepGrid(dataD_, varD_, DestRecords(Src, Dst, Links), "TK_FormDCSSpace2", "arrayof TK_DCEditSpace2",
                 kProjGridModes);
}

// Loads the projection into Links, the working copy that edits change until StoreCurrent writes it
// back. Links is indexed by destination element and holds a source index, or -1 for no link.
bool TK_FormDCSProjection::ShowProjection(TK_UDVector* proj) {
  Proj = proj;
  created_ = false;
  Links.assign(size_t(Dst ? Dst->ItemsCount() : 0), -1);
  if (proj) {
    auto it = std::find(projs_.begin(), projs_.end(), proj);
    filling_ = true;
    if (it != projs_.end()) CmBPList->setCurrentIndex(int(it - projs_.begin()));
    filling_ = false;
    EdComment->setText(p3::ToQString(proj->ObjAliase.str()));
    EdID->setText(p3::ToQString(proj->ObjName.str()));
    const TK_RArray* v = proj->Values();
    const int32_t ns = Src ? Src->ItemsCount() : 0;
    // Values past the destination's elements are ignored, and missing or out-of-range ones become
    // -1: with 3 destination and 4 source elements, values {2, 9} give {2, -1, -1}.
    for (size_t d = 0; d < Links.size() && v && int32_t(d) < v->ElemCount; ++d) {
      const int32_t s = v->At<int32_t>(int32_t(d));
      Links[d] = s >= 0 && s < ns ? s : -1;
    }
  } else {
    EdComment->clear();
    EdID->clear();
  }
  ShowLinks();
  SetEditActions();
  // Comes last, because what was just loaded is the state that later edits are measured against.
  SetUnchangedState();
  return true;
}

void TK_FormDCSProjection::AddItems() {
  if (!Proj) return;
  const std::vector<int32_t> src = p3cs::SelectedLines(FrameS);
  const std::vector<int32_t> dst = p3cs::SelectedLines(FrameD);
  int32_t row = dst.empty() ? 0 : dst.front();
  bool any = false;
  for (int32_t line : src) {
    if (row >= int32_t(Links.size())) break;
    // Grid lines are turned into record numbers because Links is indexed by record, not by line.
    const int32_t s = p3cs::RecordOfLine(FrameS, line), d = p3cs::RecordOfLine(FrameD, row);
    if (s >= 0 && d >= 0) {
      Links[size_t(d)] = s;
      any = true;
    }
    // The row moves on even when the pair was skipped, so later source rows keep their places.
    ++row;
  }
  // When nothing was paired the projection is not marked as changed.
  if (!any) return;
  ShowLinks();
  SetChangedState();
}

// Unlinks in the working copy; the projection's own values stay as they are until StoreCurrent.
void TK_FormDCSProjection::DelItems() {
  if (!Proj) return;
  for (int32_t line : p3cs::SelectedLines(FrameD))
    if (const int32_t d = p3cs::RecordOfLine(FrameD, line); d >= 0) Links[size_t(d)] = -1;
  ShowLinks();
  SetChangedState();
}

// Turns the inverse projection round: its entry i holds a destination index d, so Links[d] becomes
// i. Values {2, 0} link destination 2 to source 0 and destination 0 to source 1. Links it does not
// reach are kept, and if two entries name the same d the later one wins.
void TK_FormDCSProjection::BuildByRProj() {
  TK_UDVector* r = K_FindDCSProjection(Dst, Src, {});
  if (!Proj || !r || !r->Values()) return;
  SetChangedState();
  const TK_RArray* v = r->Values();
  const int32_t ns = Src ? Src->ItemsCount() : 0;
  for (int32_t i = 0; i < v->ElemCount && i < ns; ++i) {
    const int32_t d = v->At<int32_t>(i);
    if (d >= 0 && size_t(d) < Links.size()) Links[size_t(d)] = i;
  }
  ShowLinks();
}

// Writes the working links into the projection's values by way of source codes: each linked
// element's code is collected, then looked up in the source's code array to get the stored index.
// Returns false, with nothing written, when there is no projection, source, value array or code
// array.
bool TK_FormDCSProjection::StoreCurrent() {
  if (!Proj || !Src) return false;
  TK_RArray* v = Proj->Values();
  const TK_RArray* codes = Src->ItemsArray(0);
  if (!v || !codes) return false;
  std::vector<p3::HString> linked(Links.size());
  for (size_t d = 0; d < Links.size(); ++d)
    if (Links[d] >= 0) linked[d] = *Src->PItemInfo(0, Links[d]);
  std::vector<int32_t> vals(Links.size(), -1);
  if (!linked.empty())
    K_BuildIndsByStrings(vals.data(), linked.data(), int32_t(linked.size()),
                         static_cast<const p3::HString*>(codes->FirstElemPtr()), codes->ElemCount);
  // The value array gets one entry per destination element, whatever length it had before.
  v->ASetLength(int32_t(vals.size()));
  for (size_t d = 0; d < vals.size(); ++d) v->At<int32_t>(int32_t(d)) = vals[d];
  Proj->ObjAliase = p3::HString(p3::FromQString(EdComment->text()));
  TN_UDBase::RebuildVNodes(Proj);
  // From here on the projection is a stored one, so DropEdits will not delete it.
  created_ = false;
  Stored = true;
  CloseReason = 3;
  SetUnchangedState();
  // The owner is told after the values and name are in the object, so the callback can read the
  // new state.
  CallOnApply(3);
  K_SetChangeSubTreeFlags(Proj, 0);
  // Reloads Links from the stored values, so the grid shows what the code lookup gave.
  ShowProjection(Proj);
  return true;
}

// A projection created but not yet stored is deleted again. For an existing one the link edits
// need no undoing, as they live in Links and not in the object.
void TK_FormDCSProjection::DropEdits() {
  if (created_ && Proj) {
    TK_UDVector* gone = Proj;
    // Cleared first so that Proj does not point at an object being deleted; projs_ still counts it
    // until FillProjList releases the old list.
    Proj = nullptr;
    K_DeleteDCSProjection(gone);
    FillProjList(nullptr);
  }
  created_ = false;
  Changed = false;
}

void TK_FormDCSProjection::ForgetCurrent() {
  const std::string sect = objectName().toStdString();
  N_IntToMemIni(sect, "DCSIndS", IndexOfSpace(Src));
  N_IntToMemIni(sect, "DCSIndD", IndexOfSpace(Dst));
  // The position is found through Proj, so this must run before Proj is cleared below. PrepareForm
  // reads the three positions back.
  auto it = std::find(projs_.begin(), projs_.end(), Proj);
  N_IntToMemIni(sect, "DCPInd", it == projs_.end() ? -1 : int32_t(it - projs_.begin()));
  Proj = nullptr;
  dataS_->FreeContext();
  dataD_->FreeContext();
}

void TK_FormDCSProjection::CreateProjection() {
  // Unsaved edits are settled first, because showing the new projection replaces Links.
  if (!Src || !Dst || !AskSaveDrop()) return;
  TN_UDBase* ssd = Src->GetSSpacesDir();
  if (!ssd) return;
  // The suggested alias reads source > destination, while the suggested object name puts the
  // destination first. Both are built in the source's subspace directory, and the user may change
  // them or cancel before anything is created.
  std::string aliase = ssd->BuildUniqChildName(K_CSDisplayName(Src) + " > " + K_CSDisplayName(Dst), nullptr, 1);
  std::string name = ssd->BuildUniqChildName(Dst->ObjName.str() + "-" + Src->ObjName.str() + "*", nullptr, 0);
  if (!K_EditNameAndAliase(name, aliase)) return;
  TK_UDVector* p = K_CreateDCSProjection(Src, Dst, aliase, name);
  if (!p) return;
  FillProjList(p);
  // Must follow FillProjList, whose ShowProjection resets created_ and the changed state. With
  // both set here, DropEdits can remove the new projection if it is not stored.
  created_ = true;
  if (K_CurDCSpacesRoot) TN_UDBase::RebuildVNodes(K_CurDCSpacesRoot);
  SetChangedState();
}

// Renaming acts on the object at once, without waiting for StoreCurrent; the edits and the list
// item are then refreshed from it.
void TK_FormDCSProjection::RenameProjection() {
  if (!Proj || !K_CSRenameObj(Proj)) return;
  // A projection not yet stored is not announced here; StoreCurrent reports it once it is kept.
  if (!created_) CallOnApply(3);
  EdID->setText(p3::ToQString(Proj->ObjName.str()));
  EdComment->setText(p3::ToQString(Proj->ObjAliase.str()));
  auto it = std::find(projs_.begin(), projs_.end(), Proj);
  if (it != projs_.end()) CmBPList->setItemText(int(it - projs_.begin()), p3::ToQString(K_CSDisplayName(Proj)));
  K_SetChangeSubTreeFlags(Proj, 0);
}

// A window that is closed but not yet destroyed counts as absent, so a new one is made.
TK_FormDCSProjection* K_DCSProjectionEditorForm() {
  TK_FormDCSProjection* f = g_projEditor.data();
  return f && !f->IsClosed() ? f : nullptr;
}

bool K_EditDCSProjection(TK_UDVector* proj, TN_BaseForm* ownerForm,
                         std::function<bool(void* sender, uint8_t code)> onApply, bool modal) {
  TK_FormDCSProjection* f = K_DCSProjectionEditorForm();
  if (!f) {
    f = new TK_FormDCSProjection;
    TN_BaseForm::BaseFormInit(f, ownerForm);
    g_projEditor = f;
  }
  // An open window is reused, so the callback and results of its last use are replaced before
  // PrepareForm. CloseReason stays 4 unless StoreCurrent sets it to 3.
  f->OnApply = std::move(onApply);
  f->Stored = false;
  f->ButtonResult = 0;
  f->CloseReason = 4;
  f->PrepareForm(proj);
  // A modal call returns the outcome of the edit. A modeless one returns false at once, before the
  // user has done anything, so its caller learns of a store through onApply.
  if (modal) return f->ShowModalStored();
  f->show();
  f->raise();
  return false;
}
