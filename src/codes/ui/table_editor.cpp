// The subspace table frame and form.
#include "codes/ui/table_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <cstring>

#include "codes/data_spaces.h"
#include "codes/ui/space_forms.h"
#include "forms/ui/window_kit.h"
#include "platform/exceptions.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_array.h"
#include "tree/sections.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"

namespace {

// Edits a subspace table as a matrix. SetTable copies the vectors' values into an array the frame
// owns, the grid works on that copy, and edited values and captions reach the vectors in
// StoreData. ColVecs links data columns to vectors by index and holds a counted reference for its
// non-null entries, while ColInds maps grid columns to data columns, with index 0 taken by the
// header. The form around the frame adds and names columns, and K_EditUDVectorsTab reuses the form
// remembered here as long as it is open.
QPointer<TK_FormUDVectorsTab> g_tabForm;

}  // namespace

TK_FrameRATabEdit::TK_FrameRATabEdit(QWidget* owner) : TK_FrameRAEdit(owner) { Data = new TK_FRAData(this); }

// Data was prepared over &var_, so it is deleted before the array there is released.
TK_FrameRATabEdit::~TK_FrameRATabEdit() {
  delete Data;
  if (TK_RArray* a = K_GetRArrayAt(&var_)) TK_RArray::ARelease(a);
  for (TK_UDVector* v : ColVecs)
    if (v) TN_UDBase::ReleaseRef(v);
}

// Clears just the table pointer, which turns StoreData and AddColumns into no-ops. The matrix and
// the vector references stay until the next SetTable or the destructor.
void TK_FrameRATabEdit::FreeContext() {
  TK_FrameRAEdit::FreeContext();
  Table = nullptr;
}

// Takes the old content down, then builds the matrix, the captions and the column links for the
// new table. A null table just clears the frame and gives false.
bool TK_FrameRATabEdit::SetTable(TK_UDSSTable* table, const TK_RAFrModeFlags& modes, TK_SPLDataType templateType,
                                 const std::string& prefix, const std::string& recTypeName, int classCode) {
  const TK_SPLDataType fixed = table ? table->GetElemType() : TK_SPLDataType{};
  // A fixed type code of 0 means the table sets no type, so the template passes. The check stands
  // before the release steps, so a mismatch leaves the previous content in place.
  if (fixed.TypeCode != 0 && (fixed.TypeCode != templateType.TypeCode || fixed.TypeFlags != templateType.TypeFlags))
    p3::RaiseAssertion("Wrong column type code", "K_Clib\\K_FrUDVTab", 132);
  // This also resets Table through the frame's FreeContext, so it has to come before the new table
  // is assigned.
  Data->FreeContext();
  if (TK_RArray* a = K_GetRArrayAt(&var_)) TK_RArray::ARelease(a);
  var_ = 0;
  for (TK_UDVector* v : ColVecs)
    if (v) TN_UDBase::ReleaseRef(v);
  ColVecs.clear();
  if (!table) return false;
  Table = table;
  ClassCode = classCode;
  RecType = recTypeName.empty() ? TK_SPLDataType{} : K_FindSPLTypeCode(recTypeName);
  Prefix = prefix;
  // Without a given prefix the first child's name serves, cut at its last opening bracket if it
  // ends in a closing one: "Alias(2)" gives "Alias", while "Alias(2)b" stays whole.
  if (Prefix.empty() && table->DirLength() > 0 && table->GetDEChild(0)) {
    Prefix = table->GetDEChild(0)->ObjName.str();
    const size_t open = Prefix.rfind('(');
    if (!Prefix.empty() && Prefix.back() == ')' && open != std::string::npos) Prefix.erase(open);
  }
  ElemType = fixed.TypeCode != 0 ? fixed : templateType;
  if (ElemType.TypeFlags & K_ffArray) return false;  // only plain values
  // the table's subspace follows its first vector
  std::vector<TK_UDVector*> vecs;
  for (int i = 0, n = table->DirLength(); i < n; ++i)
    if (TK_UDVector* v = K_AsUDVector(table->GetDEChild(i))) vecs.push_back(v);
  if (!vecs.empty())
    if (TK_UDDCSSpace* css = vecs.front()->GetDCSSpace(); css && table->TRecord()) {
      TN_UDBase* old = K_GetUDRefAt(table->TRecord());
      // The new subspace is counted before it goes into the slot and the old one is released after
      // it has left, so the slot does not point to an object it holds no reference to.
      if (old != css) {
        ++css->RefCounter;
        K_PutUDRefAt(table->TRecord(), css);
        if (old) TN_UDBase::ReleaseRef(old);
      }
    }
  TK_UDDCSSpace* css = table->GetDCSSpace();
  // With no subspace there are no rows, which also keeps the caption loop below from using a null
  // css.
  RowCount = css ? css->Count() : 0;
  TK_RArray* m = K_RCreateByTypeCode(0, 0, ElemType);
  // a table without vectors gets one column that stands for no vector and
  // is never shown (a matrix has a column at least)
  m->ASetColsRows(std::max<int32_t>(int32_t(vecs.size()), 1), RowCount, true);
  std::vector<std::string> captions;
  for (size_t c = 0; c < vecs.size(); ++c) {
    TK_UDVector* v = vecs[c];
    // One reference for the entry in ColVecs, given back by the next SetTable or the destructor.
    ++v->RefCounter;
    ColVecs.push_back(v);
    captions.push_back(K_CSDisplayName(v));
    // A vector shorter than the subspace fills just its own rows: with RowCount 5 and VLength 3,
    // nothing is copied to rows 3 and 4.
    for (int32_t r = 0; r < RowCount && r < v->VLength(); ++r)
      K_MoveSPLData(v->PElem(r), m->MatrElemPtr(int32_t(c), r), ElemType, K_mdfSafeCopy);
  }
  K_PutRArrayAt(&var_, m);
  Data->ColCaptions = captions;
  Data->RowCaptions.clear();
  TK_UDDCSpace* space = css ? css->GetDCSpace() : nullptr;
  for (int32_t i = 0; i < RowCount; ++i) {
    // A negative entry is a position without an item. It still gets an empty caption, so that
    // captions and rows stay in step.
    const int32_t e = css->Entry(i);
    Data->RowCaptions.emplace_back(e >= 0 && space ? space->PItemInfo(1, e)->view() : std::string_view());
  }
  TK_SPLDataType arr = ElemType;
  arr.TypeFlags |= K_ffArray;
  Data->PrepMatrixFrameBySimpleType({}, modes, nullptr, {}, arr, &var_);
  if (vecs.empty()) {
    // The null entry keeps ColVecs in line with the placeholder column of the matrix. Cutting
    // ColInds to its header entry hides that column from StoreData too, which reads from index 1.
    ColVecs.push_back(nullptr);
    if (ColInds.size() > 1) ColInds.resize(1);
  }
  for (size_t c = 0; c < vecs.size() && c < Data->Columns.size(); ++c) {
    if (ColVecs[c]->Owner != table) Data->Columns[c].Flags.Include(K_racReadOnly);
    Data->Columns[c].Caption = captions[c];
  }
  // StoreData looks vectors up by data column, so added columns need entries in ColVecs as well.
  // The former handler runs first, and null marks a column whose vector is still to be created.
  const auto addCols = OnAddCols;
  OnAddCols = [this, addCols](int32_t n) {
    if (addCols) addCols(n);
    for (int32_t i = 0; i < n; ++i) ColVecs.push_back(nullptr);
  };
  Repaint();
  return true;
}

bool TK_FrameRATabEdit::SetTableByTypeName(TK_UDSSTable* table, const TK_RAFrModeFlags& modes,
                                           const std::string& prefix, const std::string& recTypeName, int classCode) {
  if (!table) return false;
  TK_SPLDataType t = table->GetElemType();
  // Children are tried in order until a vector gives a type code other than 0.
  if (t.TypeCode == 0)
    for (int i = 0, n = table->DirLength(); i < n && t.TypeCode == 0; ++i)
      if (TK_UDVector* v = K_AsUDVector(table->GetDEChild(i))) t = v->VElemType();
  if (t.TypeCode == 0) t = TK_SPLDataType{K_isString, 0};
  // only the element types the table editor's column types list
  const TK_UDFieldsDescr* uni = K_FindSPLType("TK_TypeUDVTabUni");
  // Without the type description the loop does not run and the table is refused. An array type is
  // refused even if its code is listed.
  bool listed = false;
  for (int32_t i = 0, n = uni ? uni->FieldCount() : 0; i < n; ++i)
    listed |= uni->FieldTypePair(i).TypeCode == t.TypeCode && !(t.TypeFlags & K_ffArray);
  if (!listed) return false;
  // If the table fixes a type, t is that very type, so the assertion in SetTable cannot be raised
  // on this path.
  return SetTable(table, modes, t, prefix, recTypeName, classCode);
}

// The handler does the adding and also extends ColVecs. Columns past the former count are the new
// ones: with 3 columns and a count of 2, indexes 3 and 4 get the caption.
void TK_FrameRATabEdit::AddColumns(const std::string& caption, int32_t count) {
  if (!Table || count <= 0 || !OnAddCols) return;
  const size_t first = Data->Columns.size();
  OnAddCols(count);
  for (size_t c = first; c < Data->Columns.size(); ++c) Data->Columns[c].Caption = caption;
  RebuildGridInfo();
}

TK_UDVector* TK_FrameRATabEdit::CreateColumnVector() {
  return Table ? Table->CreateVector(Prefix, nullptr, ElemType, RecType, ClassCode) : nullptr;
}

namespace {
// Carries the frame into the plain callback and collects the created vectors in call order, so
// that StoreData can link them to their columns.
struct SupplyCtx {
  TK_FrameRATabEdit* frame;
  std::vector<TK_UDVector*> made;
};
TN_UDBase* SupplyColumnVector(void* context, int) {
  auto* c = static_cast<SupplyCtx*>(context);
  TK_UDVector* v = c->frame->CreateColumnVector();
  if (v) c->made.push_back(v);
  return v;
}
}  // namespace

// Reorders the children first, so that added columns have vectors to write to, then copies
// captions and values. OnStored runs last, when the table is complete.
void TK_FrameRATabEdit::StoreData() {
  if (!Table) return;
  // The working copy holds the edits if there is one; otherwise the matrix itself is read.
  const TK_RArray* m = Data->WorkData ? Data->WorkData : K_GetRArrayAt(&var_);
  if (!m) return;
  // the data columns shown, in their order
  std::vector<int32_t> cols;
  // The start at 1 skips the header. A vector whose column is no longer in ColInds is left out of
  // the order built below.
  for (size_t k = 1; k < ColInds.size(); ++k)
    if (ColInds[k] >= 0 && size_t(ColInds[k]) < ColVecs.size()) cols.push_back(ColInds[k]);
  std::vector<int32_t> order;
  // An added column gives -1. If the grid shows child 1, an added column and child 0, the order is
  // {1, -1, 0}.
  for (int32_t dc : cols) {
    TK_UDVector* v = ColVecs[size_t(dc)];
    order.push_back(v ? Table->IndexOfChild(v) : -1);
  }
  SupplyCtx ctx{this, {}};
  Table->ReorderChilds(order.data(), int32_t(order.size()), &SupplyColumnVector, &ctx);
  size_t made = 0;
  std::vector<TK_UDVector*> kept;
  for (size_t k = 0; k < cols.size(); ++k) {
    const int32_t dc = cols[k];
    TK_UDVector* v = ColVecs[size_t(dc)];
    // New vectors are matched to null columns by sequence alone, so both must follow the grid
    // order. Linking them in ColVecs, with a reference, makes a second store treat them as
    // existing children.
    if (!v && made < ctx.made.size()) {
      v = ctx.made[made++];
      ++v->RefCounter;
      ColVecs[size_t(dc)] = v;
    }
    if (!v) continue;
    kept.push_back(v);
    v->ObjAliase = p3::HString(Data->Columns[size_t(dc)].Caption);
    if (TK_RArray* vals = v->Values()) {
      // Sized before the copy, so that the rows exist when they are written.
      vals->ASetLength(RowCount);
      for (int32_t r = 0; r < RowCount; ++r)
        K_MoveSPLData(m->MatrElemPtr(dc, r), v->PElem(r), ElemType, K_mdfSafeCopy);
    }
    K_SetChangeSubTreeFlags(v, 0);
  }
  K_SetChangeSubTreeFlags(Table, 0);
  TN_UDBase::RebuildVNodes(Table);
  if (OnStored) OnStored();
}

TK_FormUDVectorsTab::TK_FormUDVectorsTab(QWidget* AParent) : TK_FormCSEditBase(AParent) {
  setObjectName("K_FormUDVectorsTab");
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(p3::RuQString("Столбец:"), this));
  EdiColName = new QLineEdit(this);
  EdiColName->setObjectName("EdiColName");
  row->addWidget(EdiColName, 1);
  MainLayout->insertLayout(0, row);
  TabDataFrame = new TK_FrameRATabEdit(this);
  TabDataFrame->setObjectName("TabDataFrame");
  MainLayout->insertWidget(1, TabDataFrame, 1);
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  // Inserted at 0 after the other two, the toolbar pushes the name line and the frame down.
  MainLayout->insertWidget(0, ToolBar);
  std::vector<QMenu*> menus;
  MenuBar = K_CSAddMenus(
      this, MainLayout, {{"MnEdit", p3::Ru("Правка")}, {"MnView", p3::Ru("Вид")}, {"MnTable", p3::Ru("Таблица")}},
      menus);
  MnEdit = menus[0];
  MnView = menus[1];
  MnTable = menus[2];
  AddColA = K_CSAddAction(this, ToolBar, "AddColumn", p3::Ru("Добавить столбец"), {}, [this] {
    // AddColumns does nothing without a table, so the form must not be marked as changed either.
    if (!TabDataFrame->Table) return;
    TabDataFrame->AddColumns(p3::FromQString(EdiColName->text()), 1);
    SetChangedState();
  });
  MnEdit->addAction(AddColA);
  K_CSAddFrameActions(MnEdit, TabDataFrame, {"DelCol"});
  if (QAction* a = TabDataFrame->Action("DelCol")) ToolBar->addAction(a);
  K_CSAddFrameActions(MnView, TabDataFrame, {"RebuildGrid"});
  MnTable->addAction(K_CSAddAction(this, nullptr, "OK", "OK", {}, [this] { OKExecute(); }));
  MnTable->addAction(K_CSAddAction(this, nullptr, "Cancel", p3::Ru("Отказ"), {}, [this] { CancelExecute(); }));
  // a click on a cell shows its column's caption
  connect(TabDataFrame->SGrid, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
    TK_FrameRATabEdit* g = TabDataFrame;
    // The view does not count the header, so view column 2 is grid column 3. Rows are shifted by
    // one in the same way.
    if (!i.isValid() || size_t(i.column()) + 1 >= g->ColInds.size()) return;
    g->SetCurCell(i.column() + 1, i.row() + 1);
    const int32_t dc = g->ColInds[size_t(i.column()) + 1];
    if (dc >= 0 && size_t(dc) < g->Data->Columns.size())
      EdiColName->setText(p3::ToQString(g->Data->Columns[size_t(dc)].Caption));
  });
  // Enter renames the current column. Just the caption changes here; StoreData later makes it the
  // vector's alias.
  connect(EdiColName, &QLineEdit::returnPressed, this, [this] {
    TK_FrameRATabEdit* g = TabDataFrame;
    const int32_t k = g->CurGridCol;
    if (k < 1 || size_t(k) >= g->ColInds.size()) return;
    const int32_t dc = g->ColInds[size_t(k)];
    if (dc < 0 || size_t(dc) >= g->Data->Columns.size()) return;
    g->Data->Columns[size_t(dc)].Caption = p3::FromQString(EdiColName->text());
    g->Repaint();
    SetChangedState();
  });
  SetUnchangedState();
}

bool TK_FormUDVectorsTab::StoreCurrent() {
  if (!TabDataFrame->Table) return false;
  TabDataFrame->StoreData();
  Stored = true;
  CloseReason = 3;
  SetUnchangedState();
  return true;
}

void TK_FormUDVectorsTab::ForgetCurrent() { TabDataFrame->Data->FreeContext(); }

// A closed form that is not yet destroyed counts as absent, so the next edit builds a new one.
TK_FormUDVectorsTab* K_UDVectorsTabForm() {
  TK_FormUDVectorsTab* f = g_tabForm.data();
  return f && !f->IsClosed() ? f : nullptr;
}

bool K_EditUDVectorsTab(TK_UDSSTable* table, const std::string& caption, const TK_RAFrModeFlags& modes,
                        const std::string& prefix, const std::string& recTypeName, int classCode,
                        TN_BaseForm* ownerForm, std::function<bool(void* sender, uint8_t code)> onApply, bool modal) {
  if (!table) return false;
  TK_FormUDVectorsTab* f = K_UDVectorsTabForm();
  if (!f) {
    f = new TK_FormUDVectorsTab;
    TN_BaseForm::BaseFormInit(f, ownerForm);
    g_tabForm = f;
  }
  f->SetCaption(caption.empty() ? K_CSDisplayName(table) : caption);
  f->OnApply = std::move(onApply);
  // The form may come from an earlier call, so the outcome of that call is wiped before the new
  // table is shown.
  f->Stored = false;
  f->ButtonResult = 0;
  f->CloseReason = 4;
  // columns are added and deleted in this form
  TK_RAFrModeFlags m = modes;
  m.Include(K_ramAddCols);
  m.Include(K_ramInsCols);
  if (!f->TabDataFrame->SetTableByTypeName(table, m, prefix, recTypeName, classCode)) {
    // Dropped before closing, so that the caller gets no callback for a table that was not shown.
    f->OnApply = nullptr;
    f->close();
    return false;
  }
  f->TabDataFrame->Data->SetOnDataChange([f] { f->SetChangedState(); });
  f->SetUnchangedState();
  if (modal) return f->ShowModalStored();
  f->show();
  f->raise();
  return false;
}
