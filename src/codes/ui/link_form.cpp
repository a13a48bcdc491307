// The element-link form: the space's elements on the left, one row per
// external name on the right, linking, unlinking, the closing check and the
// resulting subspace.
#include "codes/ui/link_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "base/ini_values.h"
#include "codes/data_spaces.h"
#include "codes/space_links.h"
#include "codes/ui/space_forms.h"
#include "codes/ui/space_grids.h"
#include "forms/ui/window_kit.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"

namespace {

// QPointer turns null when the form is destroyed, so K_DCSSLinkForm needs no notice from the
// destructor.
QPointer<TK_FormDCSSLink> g_linkForm;

}  // namespace

TK_FormDCSSLink::TK_FormDCSSLink(QWidget* AParent) : TK_FormBase(AParent) {
  // The object name is also the settings section under which FormClose and SetItems keep the
  // chosen space; K_GetFormDCSSLink may replace it.
  setObjectName("K_FormDCSSLink");
  auto* main = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(p3::RuQString("Пространство:"), this));
  CmBSList = new QComboBox(this);
  CmBSList->setObjectName("CmBSList");
  top->addWidget(CmBSList, 1);
  top->addWidget(new QLabel(p3::RuQString("Подпространство:"), this));
  EdCSSName = new QLineEdit(this);
  EdCSSName->setObjectName("EdCSSName");
  top->addWidget(EdCSSName, 1);
  main->addLayout(top);
  const TK_CSGridPair pair = K_CSBuildGridPair(this, "K_FrameRAEditS", "K_FrameRAEditSS", "BtClear", 1);
  FrameS = pair.Left;
  FrameSS = pair.Right;
  BBtnAdd = pair.Add;
  BtClear = pair.Del;
  main->addLayout(pair.Layout, 1);
  main->addLayout(p3::RightButtonRow({BtCancel = p3::NewButton(this, "BtCancel", p3::RuQString("Отказ")),
                                      BtOK = p3::NewButton(this, "BtOK", p3::RuQString("ОК"))}));
  dataS_ = new TK_FRAData(FrameS);
  dataSS_ = new TK_FRAData(FrameSS);
  connect(BBtnAdd, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { SetSSItems(); }); });
  connect(BtClear, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { ClearSSItems(); }); });
  // ButtonResult is set before the form closes because FormCloseQuery reads it to tell OK from
  // other ways of closing. A modeless form has no modal loop to end, hence the explicit close().
  connect(BtOK, &QPushButton::clicked, this, [this] {
    ButtonResult = p3::mrOk;
    SetModalResult(p3::mrOk);
    if (!IsModalShown()) close();
  });
  connect(BtCancel, &QPushButton::clicked, this, [this] {
    ButtonResult = p3::mrCancel;
    SetModalResult(p3::mrCancel);
    if (!IsModalShown()) close();
  });
  // The activated signal comes from the user's choice, not from setCurrentIndex, so SelectSpace
  // can set the box without calling itself again.
  connect(CmBSList, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    if (i >= 0 && size_t(i) < listed_.size()) K_RunGuarded([this, i] { SelectSpace(listed_[size_t(i)]); });
  });
}

// The grid data objects go before the record arrays their grids were prepared with.
TK_FormDCSSLink::~TK_FormDCSSLink() {
  delete dataS_;
  delete dataSS_;
  p3cs::DropVar(varS_);
  p3cs::DropVar(varSS_);
  K_CSReleaseList(listed_);
}

void TK_FormDCSSLink::FillList() {
  K_CSFillSpaceList(listed_, {CmBSList});
}

void TK_FormDCSSLink::ShowLinks() {
  // fields in columns, keep the owner's width, only grow, fixed order; the
  // external names as row captions
  dataSS_->RowCaptions = RowNames;
  p3cs::PrepGrid(dataSS_, varSS_, p3cs::SpaceElemRecords(Space, Inds ? *Inds : std::vector<int32_t>{}),
                 "TK_FormDCSSpace", "arrayof TK_DCEditSpace1", 0xB002);
}

// Choosing a space starts the links afresh: the name lookup replaces the whole of *Inds, so links
// made by hand for the previous space are lost, as is an earlier ResultSS. A space outside the
// list is still shown, with SpaceInd at -1.
void TK_FormDCSSLink::SelectSpace(TK_UDDCSpace* space) {
  Space = space;
  ResultSS = nullptr;
  auto it = std::find(listed_.begin(), listed_.end(), space);
  SpaceInd = it == listed_.end() ? -1 : int32_t(it - listed_.begin());
  if (SpaceInd >= 0) CmBSList->setCurrentIndex(SpaceInd);
  // the same, read-only
  p3cs::PrepGrid(dataS_, varS_, p3cs::SpaceElemRecords(Space, p3cs::SpaceAllElems(Space)), "TK_FormDCSSpace",
                 "arrayof TK_DCEditSpace1", 0xB003);
  if (Inds) *Inds = K_LinkNamesByThirdText(Space, RowNames);
  ShowLinks();
}

// The form keeps the pointer, not a copy, so the caller's vector must live as long as the form
// edits it. Links are written straight into it, and Cancel does not restore them.
void TK_FormDCSSLink::SetItems(std::vector<int32_t>* inds, const std::vector<std::string>& rowNames,
                               const std::string& alias, TK_UDDCSpace* space) {
  Inds = inds;
  RowNames = rowNames;
  if (Inds) Inds->assign(rowNames.size(), -1);
  EdCSSName->setText(p3::ToQString(alias));
  FillList();
  if (!space && !listed_.empty()) {
    // A remembered position that no longer fits falls back to the first space: with 3 spaces, a
    // stored 5 gives 0.
    const int32_t i = N_MemIniToInt(objectName().toStdString(), "DCSInd", -1);
    space = listed_[size_t(i >= 0 && size_t(i) < listed_.size() ? i : 0)];
  }
  SelectSpace(space);
}

void TK_FormDCSSLink::SetSSItems() {
  if (!Inds || !Space) return;
  const std::vector<int32_t> lines = p3cs::SelectedLines(FrameS);
  // CurGridRow counts the header line, so 6 means row 5; three selected space rows then go to rows
  // 5, 6 and 7. With the cursor on the header, linking starts at row 0.
  int32_t row = std::max(FrameSS->CurGridRow - 1, 0);
  const TK_RArray* left = K_GetRArrayAt(&varS_);
  for (int32_t line : lines) {
    // Selected elements beyond the last external name are ignored.
    if (row >= int32_t(Inds->size())) break;
    const int32_t rec = p3cs::RecordOfLine(FrameS, line);
    // A skipped line does not use up a row, so the following elements close the gap.
    if (rec < 0 || !left) continue;
    (*Inds)[size_t(p3cs::RecordOfLine(FrameSS, row))] = p3cs::IntField(left->ElemPtr(rec), p3cs::FieldPos(left, "Ind", 0));
    ++row;
  }
  ShowLinks();
}

// Marks the selected rows with -1, the same value SetItems starts from, then rebuilds the right
// grid from *Inds.
void TK_FormDCSSLink::ClearSSItems() {
  if (!Inds) return;
  for (int32_t line : p3cs::SelectedLines(FrameSS)) {
    const int32_t rec = p3cs::RecordOfLine(FrameSS, line);
    if (rec >= 0 && size_t(rec) < Inds->size()) (*Inds)[size_t(rec)] = -1;
  }
  ShowLinks();
}

// Returning true lets the form close. After OK the problems are walked one by one, then the user
// may go back to linking; if not, the subspace is made here, so ResultSS is ready once the form
// has closed.
bool TK_FormDCSSLink::FormCloseQuery() {
  if (ButtonResult != p3::mrOk || !Inds) return true;
  const std::vector<TK_DCSSLinkProblem> problems = K_FindDCSSLinkProblems(*Inds);
  bool showing = true, repeated = false;
  std::string last;
  for (const TK_DCSSLinkProblem& p : problems) {
    if (p.Kind == 0) {
      last = p3::Ru("Eсть неопределеные элементы");
    } else {
      repeated = true;
      last = p3::Ru("Повторно использован элемент ") + "\"" + std::string(Space->PItemInfo(1, p.Elem)->view()) + "\"";
      // With showing off, the loop goes on just to learn whether an element is repeated, and the
      // first such problem settles that.
      if (!showing) break;
    }
    if (!showing) continue;
    FrameSS->SetCurCell(1, p.Row + 1);
    const int a = p3::MessageDlg(last + p3::Ru(", показывать дальше?"), p3::mtConfirmation, p3::mbYesNoCancel);
    // "No" stops the display but not the search for a repeated element; "Cancel" leaves the loop
    // at once.
    if (a == p3::mrNo) showing = false;
    if (a != p3::mrYes && a != p3::mrNo) break;
  }
  if (!problems.empty() &&
      p3::MessageDlg(last + p3::Ru(", продолжить настройку согласования?"), p3::mtConfirmation, p3::mbYesNo) ==
          p3::mrYes) {
    // Cleared so that a later close without OK is not taken for a confirmed one.
    ButtonResult = 0;
    return false;
  }
  // A repeated element rules out making the subspace; the form then closes without one.
  if (!repeated) {
    bool created = false;
    ResultSS = K_DCSSpaceOfLinks(Space, *Inds, p3::FromQString(EdCSSName->text()), created);
    // Rebuilding the space's tree nodes is needed for a newly created subspace, not for a reused
    // one. It precedes OnApply, so the callback runs after the rebuild.
    if (created && Space) TN_UDBase::RebuildVNodes(Space);
    if (ResultSS && OnApply) OnApply(this, 2);
    // no row linked (or none to link): said, so that "ОК" is not taken for done
    if (!ResultSS)
      p3::MessageDlg(p3::Ru("Нет привязанных строк - подпространство не создано"), p3::mtWarning, p3::mbOK);
  }
  return true;
}

void TK_FormDCSSLink::FormClose(TN_CloseAction& Action) {
  // SetItems reads this position back when the caller names no space. With no listed space, the
  // earlier stored position stays.
  if (SpaceInd >= 0) N_IntToMemIni(objectName().toStdString(), "DCSInd", SpaceInd);
  dataS_->FreeContext();
  dataSS_->FreeContext();
  TK_FormBase::FormClose(Action);
}

// A form that is closed but not yet destroyed counts as absent, so the next request creates a new
// one.
TK_FormDCSSLink* K_DCSSLinkForm() {
  TK_FormDCSSLink* f = g_linkForm.data();
  return f && !f->IsClosed() ? f : nullptr;
}

TK_FormDCSSLink* K_GetFormDCSSLink(TN_BaseForm* ownerForm, const std::string& iniName,
                                   std::function<bool(void* sender, uint8_t code)> onApply) {
  TK_FormDCSSLink* f = K_DCSSLinkForm();
  if (!f) {
    f = new TK_FormDCSSLink;
    // The name is applied at creation, so a form that is still open keeps its first settings
    // section whatever iniName says.
    if (!iniName.empty()) f->setObjectName(p3::ToQString(iniName));
    TN_BaseForm::BaseFormInit(f, ownerForm);
    g_linkForm = f;
  }
  // A reused form may carry the outcome of its last use, so the callback and results are reset
  // here; the caller still has to call SetItems.
  f->OnApply = std::move(onApply);
  f->ButtonResult = 0;
  f->ResultSS = nullptr;
  return f;
}
