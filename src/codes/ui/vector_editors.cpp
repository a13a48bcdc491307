// The data-vector frame and form.
#include "codes/ui/vector_editors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include <cstring>

#include "codes/data_spaces.h"
#include "codes/hooks.h"
#include "codes/ui/space_forms.h"
#include "forms/ui/window_kit.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_array.h"
#include "tree/sections.h"
#include "tree/subtree_scan.h"
#include "tree/type_codes.h"

namespace {

// Edits one data vector through a record that holds the value array in its first slot and, at
// offset 4, the subspace that gives the rows their codes and names. SetVector binds the frame to
// the record, SetReference then marks the rows missing from another subspace, and StoreData passes
// the edits on through Data. In the form, apply and both kinds of OK store through StoreCurrent.
// K_EditDVectorRecord fills the form's fields and then calls ShowVector, which reads them.
QPointer<TK_FormUDVector> g_vectorForm;

}  // namespace

TK_FrameRAVectorEdit::TK_FrameRAVectorEdit(QWidget* owner) : TK_FrameRAEdit(owner) {
  Data = new TK_FRAData(this);
  // For rows marked in Disabled, state 3 becomes 4 and other states become 2. Rows beyond the end
  // of Disabled, as before SetReference has run, keep the state they came with.
  OnGetCellState = [this](int32_t& state, int32_t, int32_t dataRow) {
    if (dataRow >= 0 && size_t(dataRow) < Disabled.size() && Disabled[size_t(dataRow)]) state = state == 3 ? 4 : 2;
  };
}

TK_FrameRAVectorEdit::~TK_FrameRAVectorEdit() { delete Data; }

void TK_FrameRAVectorEdit::ValueToText(const void* data, TK_SPLDataType type, std::string& text,
                                       const std::string& format) {
  // a special value shows its caption ("нет данных"), not its number
  const auto& caption = K_SpecValueHooks().Caption;
  // The hook may be unset and is asked about plain doubles alone. If it returns false, the value
  // is an ordinary number and the base class formats it.
  if (caption && data && type.TypeCode == K_isDouble && (type.TypeFlags & 0xFF) == 0) {
    double v = 0;
    std::memcpy(&v, data, 8);
    if (caption(v, text)) return;
  }
  TK_FrameRAEdit::ValueToText(data, type, text, format);
}

void TK_FrameRAVectorEdit::FreeContext() {
  // the data side's FreeContext calls this one
  TK_FrameRAEdit::FreeContext();
  // A null VRecord stops StoreData from writing. Marks left in Disabled would otherwise apply to
  // the rows of the next vector.
  VRecord = nullptr;
  RowCount = 0;
  Disabled.clear();
}

// Gives false without a record, an array or a subspace. The earlier content is gone by then, since
// clearing comes first.
bool TK_FrameRAVectorEdit::SetVector(void* record, const TK_RAFrModeFlags& modes, const std::string& colCaption,
                                     const std::string& fdTypeName, const std::string& secondTypeName,
                                     const TK_RAFrDescr* descr) {
  // Through the frame's FreeContext this also resets VRecord and RowCount, so they are set further
  // down.
  Data->FreeContext();
  auto* rec = static_cast<uint8_t*>(record);
  if (!rec) return false;
  TK_RArray* values = K_GetRArrayAt(rec);
  TK_UDDCSSpace* css = K_AsDCSSpace(K_GetUDRefAt(rec + 4));
  // Without a subspace the rows have no count and no names, so the user picks one. Declining ends
  // the call before the record is touched.
  if (values && !css) {
    TK_UDFilter filter;
    filter.AddItem(new TK_UDFilterClassSect(1, K_UDDCSSpaceCI));  // 1: or
    css = K_AsDCSSpace(K_CSChooseObj(p3::Ru("Подпространство вектора"), K_CurDCSpacesRoot, &filter, nullptr));
    if (!css) return false;
    K_SetDVectorCSS(css, rec);
    // Read from the slot again, since attaching the subspace may have changed the array held
    // there.
    values = K_GetRArrayAt(rec);
  }
  if (!values || !css) return false;
  VRecord = rec;
  TK_UDDCSpace* space = css->GetDCSpace();
  RowCount = css->Count();
  Data->RowCaptions.clear();
  for (int32_t i = 0; i < RowCount; ++i) {
    const int32_t e = css->Entry(i);
    const std::string code = e >= 0 && space ? std::string(space->PItemInfo(0, e)->view()) : std::string();
    // The code is padded to three places, so code "7" and name "Oil" give "  7 Oil". A negative
    // entry leaves four blanks, which keeps one caption for each row.
    std::string line = p3::Format("%3s ", code);
    if (e >= 0 && space) line += space->PItemInfo(1, e)->view();
    Data->RowCaptions.push_back(std::move(line));
  }
  Data->InPlace = modes.Has(K_ramReadOnly) ? 1 : 0;
  Data->NoFirstRecord = 1;
  TK_SPLDataType arrType = values->ElemSType;
  // The slot passed below holds an array, so the element's type needs the array flag added.
  arrType.TypeFlags |= K_ffArray;
  // An unknown description name is no error: the columns are then built by the other branch, as if
  // no name had been given.
  if (!fdTypeName.empty() && K_FindSPLType(fdTypeName)) {
    Data->PrepFrameByFDTypeName({}, modes, 0x7000, 0, 0, fdTypeName, {}, arrType, rec);
  } else {
    // the default look: selected cells grey with white text, no disabled
    // colours, a header column of 150 pixels at least (no texts or arrays)
    TK_RAFrDescr d;
    // Zeroing gives the fields not set below a defined value. A descr from the caller replaces
    // this structure whole; the two are not merged.
    std::memset(static_cast<void*>(&d), 0, sizeof(d));
    d.SelBgColor = 0x808080;
    d.SelTextColor = 0xFFFFFF;
    d.DisBgColor = -1;
    d.DisTextColor = -1;
    d.HeaderColMinWidth = 150;
    Data->PrepFrameByFields({}, modes, 0x7000, 0, {}, descr ? descr : &d, {}, colCaption, arrType, rec);
  }
  // Comes after the preparation because it replaces columns that were built there.
  if (Data->DescrObj && !secondTypeName.empty()) LayOverType(secondTypeName, values->ElemSType);
  // A single caption cannot name the several fields of a record, so with more than one column
  // theirs stay.
  if (!colCaption.empty() && Data->Columns.size() == 1) {
    Data->Columns[0].Caption = colCaption;
    Repaint();
  }
  return true;
}

void TK_FrameRAVectorEdit::LayOverType(const std::string& typeName, TK_SPLDataType elemType) {
  if (!K_FindSPLType(typeName)) return;
  const TK_SPLDataType second = K_FindSPLTypeCode(typeName);
  const auto same = [](TK_SPLDataType a, TK_SPLDataType b) {
    // The XOR leaves the flags that differ, and the mask keeps just the array and pointer ones.
    // Types that differ in some other flag therefore still count as the same.
    return a.TypeCode == b.TypeCode && ((a.TypeFlags ^ b.TypeFlags) & (K_ffArray | K_ffPointerMask)) == 0;
  };
  if (same(second, elemType)) return;  // the columns were built for it
  // the description's columns for the second type are the templates of the
  // values' columns: a whole value, or each field of a record
  TK_RAFCArray templates;
  K_BuildRAFColumnsByFDescr(templates, nullptr, Data->Modes, 0, Data->DescrObj, second);
  if (!templates.empty()) {
    K_BuildRAFColumnsByTemplates(Data->Columns, 0, Data->Modes, templates, elemType);
    Data->PrepFrame();  // the grid and its cells for the new columns
  }
  // Released whether or not the columns were rebuilt, once the templates are no longer read.
  K_FreeRAFColumnsVEObjs(templates);
}

// Has to follow SetVector, which sets RowCount and VRecord. The marks are reset first, so a null
// reference or a failed match leaves the rows enabled.
void TK_FrameRAVectorEdit::SetReference(TK_UDDCSSpace* ref) {
  Disabled.assign(size_t(RowCount), 0);
  TK_UDDCSSpace* css = VRecord ? K_AsDCSSpace(K_GetUDRefAt(VRecord + 4)) : nullptr;
  if (!ref || !css || RowCount == 0) return;
  // for each position of the shown subspace its position in ref (-1: missing)
  std::vector<int32_t> conv(size_t(RowCount) + 1, -1);
  if (!K_BuildDCSSpacesConvIndsByName(ref, css, conv.data(), {})) return;
  // With conv {0, -1, 2} the marks become {0, 1, 0}: the middle row is missing from ref.
  for (int32_t i = 0; i < RowCount; ++i) Disabled[size_t(i)] = conv[size_t(i)] < 0;
  Repaint();
}

// After the context is freed this does nothing, and OnStored is not called either.
void TK_FrameRAVectorEdit::StoreData() {
  if (!VRecord) return;
  Data->StoreData();
  if (OnStored) OnStored();
}

TK_FormUDVector::TK_FormUDVector(QWidget* AParent) : TK_FormCSEditBase(AParent) {
  setObjectName("K_FormUDVector");
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(p3::RuQString("Название:"), this));
  EdUName = new QLineEdit(this);
  EdUName->setObjectName("EdUName");
  row->addWidget(EdUName, 1);
  MainLayout->insertLayout(0, row);
  DataFrame = new TK_FrameRAVectorEdit(this);
  DataFrame->setObjectName("DataFrame");
  MainLayout->insertWidget(1, DataFrame, 1);
  // Qt sends textEdited for the user's typing and not for setText, so filling in the name in
  // ShowVector does not mark the form as changed.
  connect(EdUName, &QLineEdit::textEdited, this, [this] { SetChangedState(); });
  std::vector<QMenu*> menus;
  MenuBar = K_CSAddMenus(
      this, MainLayout,
      {{"MnVector", p3::Ru("Вектор данных")}, {"MnEdit", p3::Ru("Правка")}, {"MnView", p3::Ru("Вид")}}, menus);
  MnVector = menus[0];
  MnEdit = menus[1];
  MnView = menus[2];
  MnVector->addAction(K_CSAddAction(this, nullptr, "Apply", p3::Ru("Применить"), {}, [this] { ApplyExecute(); }));
  MnVector->addAction(K_CSAddAction(this, nullptr, "OK", "OK", {}, [this] { OKExecute(); }));
  MnVector->addAction(K_CSAddAction(this, nullptr, "Cancel", p3::Ru("Отказ"), {}, [this] { CancelExecute(); }));
  K_CSAddFrameActions(MnEdit, DataFrame, {"CopyToClipBoard", "PasteFromClipBoard", "Search"});
  K_CSAddFrameActions(MnView, DataFrame, {"RebuildGrid"});
  // the frame's requests: apply, OK for all (close code 2), Cancel for all
  // (close code 1, nothing stored)
  DataFrame->OnDataApply = [this] { ApplyExecute(); };
  DataFrame->OnOKToAll = [this] {
    // Stores if there are edits or nothing has been applied yet. A failed store leaves the form
    // open.
    if ((Changed || !AppliedOnce) && !StoreCurrent()) return;
    // Set after StoreCurrent, which would otherwise overwrite it with 3.
    CloseReason = 2;
    close();
  };
  DataFrame->OnCancelToAll = [this] {
    // The edits are given up, so their mark is cleared before the form closes.
    Changed = false;
    CloseReason = 1;
    close();
  };
  SetCaption(p3::Ru("Вектор данных"));
  SetUnchangedState();
}

// AppliedOnce is reset so that the first apply stores and reports even without edits. The name
// line shows just for a vector object, since a bare record has no name to edit.
bool TK_FormUDVector::ShowVector() {
  AppliedOnce = false;
  EdUName->setVisible(UDObj != nullptr);
  if (UDObj) EdUName->setText(p3::ToQString(K_CSDisplayName(UDObj)));
  const bool shown = DataFrame->SetVector(VRecord, Modes, ColCaption, FDTypeName, SecondTypeName, nullptr);
  if (shown) {
    DataFrame->SetReference(RefCSS);
    DataFrame->Data->SetOnDataChange([this] { SetChangedState(); });
  }
  // Comes last, so that changes signalled during loading do not count as the user's.
  SetUnchangedState();
  return shown;
}

bool TK_FormUDVector::StoreCurrent() {
  if (!DataFrame->VRecord) return false;
  DataFrame->StoreData();
  if (UDObj) {
    const std::string alias = p3::FromQString(EdUName->text());
    // Compared with the name as displayed, so a store without renaming does not turn a name taken
    // from elsewhere into an alias.
    if (alias != K_CSDisplayName(UDObj)) {
      UDObj->ObjAliase = p3::HString(alias);
      TN_UDBase::RebuildVNodes(UDObj);
    }
    K_SetChangeSubTreeFlags(UDObj, 0);
  }
  Stored = true;
  CloseReason = 3;
  SetUnchangedState();
  return true;
}

void TK_FormUDVector::ApplyExecute() {
  // A repeated apply without new edits neither stores nor calls back.
  if (AppliedOnce && !Changed) return;
  if (!StoreCurrent()) return;
  AppliedOnce = true;
  CallOnApply(0);
  // StoreCurrent has set 3. The form stays open after an apply, so the value returns to the 4 that
  // editing started with.
  CloseReason = 4;
  BtOK->setText("OK");
}

// Once the frame has dropped its record, StoreCurrent gives false.
void TK_FormUDVector::ForgetCurrent() {
  DataFrame->Data->FreeContext();
  UDObj = nullptr;
  VRecord = nullptr;
}

// A form that is closed but still exists is not handed out, so callers do not revive it.
TK_FormUDVector* K_UDVectorForm() {
  TK_FormUDVector* f = g_vectorForm.data();
  return f && !f->IsClosed() ? f : nullptr;
}

bool K_EditDVectorRecord(void* record, bool modal, const std::string& caption, const std::string& colCaption,
                         const TK_RAFrModeFlags& modes, const std::string& fdTypeName,
                         const std::string& secondTypeName, TN_BaseForm* ownerForm,
                         std::function<bool(void* sender, uint8_t code)> onApply, TK_UDDCSSpace* refCSS,
                         TK_UDVector* udObj) {
  TK_FormUDVector* f = K_UDVectorForm();
  if (!f) {
    f = new TK_FormUDVector;
    TN_BaseForm::BaseFormInit(f, ownerForm);
    g_vectorForm = f;
  }
  f->UDObj = udObj;
  f->VRecord = record;
  f->Modes = modes;
  f->ColCaption = colCaption;
  f->FDTypeName = fdTypeName;
  f->SecondTypeName = secondTypeName;
  f->RefCSS = refCSS;
  f->OnApply = std::move(onApply);
  f->Stored = false;
  f->ButtonResult = 0;
  f->CloseReason = 4;
  // A given caption wins over the object's name; with neither, the title stays as it is.
  if (!caption.empty())
    f->SetCaption(caption);
  else if (udObj)
    f->SetCaption(K_CSDisplayName(udObj));
  if (!f->ShowVector()) {  // nothing to show: the form goes
    // Cleared before closing, so that a vector that was not shown causes no callback.
    f->OnApply = nullptr;
    f->close();
    return false;
  }
  if (modal) return f->ShowModalStored();
  f->show();
  f->raise();
  return false;
}

// Passing the vector along with its record is what makes the name editable and lets StoreCurrent
// flag the object as changed. A vector without a record is refused.
bool K_EditUDVector(TK_UDVector* vector, bool modal, const std::string& caption, const std::string& colCaption,
                    const TK_RAFrModeFlags& modes, const std::string& fdTypeName, const std::string& secondTypeName,
                    TN_BaseForm* ownerForm, std::function<bool(void* sender, uint8_t code)> onApply,
                    TK_UDDCSSpace* refCSS) {
  if (!vector || !vector->VRecord()) return false;
  return K_EditDVectorRecord(vector->VRecord(), modal, caption, colCaption, modes, fdTypeName, secondTypeName,
                             ownerForm, std::move(onApply), refCSS, vector);
}
