// The relation grid frame, the relation editor frame with its type, union,
// production and binding commands, and the operand window.
#include "codes/ui/relation_frames.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "codes/dimension_classes.h"
#include "codes/dimension_store.h"
#include "codes/space_indexes.h"
#include "codes/ui/change_protocol.h"
#include "codes/ui/item_editor.h"
#include "codes/ui/record_fields.h"
#include "codes/ui/space_forms.h"
#include "forms/frame_data.h"
#include "forms/ui/base_form.h"
#include "forms/ui/window_kit.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/paths.h"
#include "tree/record_array.h"
#include "tree/subtree_scan.h"
#include "tree/typed_values.h"

// Edits a relation: a matrix of element indexes in which each column belongs to a dimension and -1
// means no element. The grid frame works on its own copy of the matrix, with the dimensions kept
// beside it by data column, while the editor frame loads that copy in SetRelation and writes it
// back in StoreRelation. Users can move rows and columns, so shown positions are turned into data
// positions through ColInds and RowInds, whose entry 0 is not a data line. Union and product read
// a block selected in a separate read-only operand window, compute the rows apart from the grid
// and append them.
const char* const K_RelMsgNoUnionBlock = "Не выбрано подмножество отношения источника для объединения";
const char* const K_RelMsgNoSharedDims =
    "Измерения выбранного подмножества не имеют пересечения с измерениями редактируемого отношения";
const char* const K_RelMsgNoProductRows = "Не выбрано подмножество элементов отношения для произведения";
const char* const K_RelMsgNoProductBlock = "Не выбрано подмножество отношения источника для произведения";

namespace {

void RelWarning(const char* utf8) {
  p3::CaptionMessageDlg(p3::ApplicationTitle(), p3::Ru(utf8), p3::mtWarning, p3::mbOK);
}

// An action whose hint repeats its caption, disabled until the frame's state
// allows it.
QAction* RelAction(QWidget* owner, const char* name, const char* caption) {
  QAction* a = p3::NewAction(owner, name, p3::RuQString(caption), p3::RuQString(caption));
  a->setEnabled(false);
  return a;
}

// The selected block of a grid in shown lines (0-based); empty without one.
TK_RelBlock SelectedBlock(const TK_FrameRAEdit* g) {
  TK_RelBlock b;
  const auto& s = g->Selection;
  // Selection counts lines from 1 and may reach past the data. In a grid of 3 columns and 5 rows,
  // Left 2, Top 3, Right 5, Bottom 4 gives Col 1, Row 2, ColCount min(5, 3) - 2 + 1 = 2 and
  // RowCount 4 - 3 + 1 = 2.
  const int32_t cols = std::max(g->GetDataColInd(-1), 0), rows = std::max(g->GetDataRowInd(-1), 0);
  if (s.Left < 1 || s.Top < 1 || cols == 0 || rows == 0) return b;
  b.Col = s.Left - 1;
  b.Row = s.Top - 1;
  b.ColCount = std::min(s.Right, cols) - s.Left + 1;
  b.RowCount = std::min(s.Bottom, rows) - s.Top + 1;
  if (b.ColCount < 0) b.ColCount = 0;
  if (b.RowCount < 0) b.RowCount = 0;
  return b;
}

// A whole dimension is replaced by its full subdimension, so callers handle just one kind of
// object; they test the result for null.
TK_UDCSDim* AsSubDim(TN_UDBase* obj) {
  if (TK_UDCDIM* d = K_AsUDCDim(obj)) return d->GetFullCSDim();
  return K_AsUDCSDim(obj);
}

}  // namespace

// ---------------------------------------------------------------- grid frame

TK_FrameCDRel::TK_FrameCDRel(QWidget* owner) : TK_FrameRAEdit(owner) {
  setObjectName("FrameCDRel");
  Data = new TK_FRAData(this);
  AddCDim = RelAction(this, "AddCDim", "Добавить измерение ...");
  DelCDim = RelAction(this, "DelCDim", "Удалить измерение");
  QObject::connect(AddCDim, &QAction::triggered, this, [this] { K_RunGuarded([this] { AddCDimExecute(); }); });
  QObject::connect(DelCDim, &QAction::triggered, this, [this] { K_RunGuarded([this] { DelCDimExecute(); }); });
}

TK_FrameCDRel::~TK_FrameCDRel() {
  // Data was prepared over var_, so it goes before the matrix it works on is released.
  delete Data;
  Data = nullptr;
  if (TK_RArray* a = K_GetRArrayAt(&var_)) TK_RArray::ARelease(a);
}

// Read-only wins over everything else. Otherwise columns and rows are decided apart: the old
// format fixes the columns, a binding or a fixed row count stops rows from being added.
TK_RAFrModeFlags TK_FrameCDRel::OptionSet() const {
  TK_RAFrModeFlags m;
  for (auto f : {K_ramFieldsInCols, K_ramRowNumbers, K_ramUseColors, K_ramKeepOwnerHeight, K_ramKeepOwnerWidth,
                 K_ramFitColsToWindow, K_ramNoColMarkByClick})
    m.Include(f);
  if (ReadOnly) {
    for (auto f : {K_ramReadOnly, K_ramFixRowOrder, K_ramFixColOrder}) m.Include(f);
    return m;
  }
  if (OldFormat) {
    m.Include(K_ramFixColOrder);
  } else {
    m.Include(K_ramInsCols);
    m.Include(K_ramAddCols);
  }
  // Row i of a bound relation belongs to element i of the subdimension, so moving a row would
  // attach it to another element.
  if (CUDCSDim) {
    m.Include(K_ramFixRowOrder);
  } else if (!FixedRowCount) {
    for (auto f : {K_ramInsRows, K_ramAddRows, K_ramAddRowsOnPaste}) m.Include(f);
  }
  return m;
}

// Copies the arguments into a new matrix. The present matrix is released before inds is read, and
// CDims is overwritten from dims, so neither may point into this frame's own data; callers pass
// the copies made by GetInds and GetCDims.
void TK_FrameCDRel::SetRelData(TN_UDBase* const* dims, int32_t count, TK_UDCSDim* bound, int32_t rows,
                               const int32_t* inds) {
  CDims.assign(dims, dims + std::max(count, 0));
  // There is at least one column even without dimensions; it has a null dimension and its cells
  // stay -1.
  if (CDims.empty()) CDims.push_back(nullptr);
  CUDCSDim = bound;
  Data->FreeContext();
  if (TK_RArray* a = K_GetRArrayAt(&var_)) TK_RArray::ARelease(a);
  TK_RArray* m = K_RCreateByTypeCode(0, 0, TK_SPLDataType{K_isInteger, 0});
  const int32_t cols = int32_t(CDims.size());
  rows = std::max(rows, 0);
  m->ASetColsRows(cols, rows, true);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      int32_t v = -1;  // packed records: the indexes may lie unaligned
      // The source lies row after row: with 3 columns, the cell in column 1 of row 2 is inds[2 * 3
      // + 1], that is entry 7.
      if (inds && count > 0) std::memcpy(&v, inds + size_t(r) * size_t(cols) + size_t(c), 4);
      std::memcpy(m->MatrElemPtr(c, r), &v, 4);
    }
  K_PutRArrayAt(&var_, m);
  Changed = false;
  RebuildView();
}

void TK_FrameCDRel::RebuildView() {
  AddCDim->setEnabled(!ReadOnly && !OldFormat);
  Data->RowCaptions.clear();
  if (CUDCSDim) {
    // Rows of a bound relation are captioned with the names of the subdimension's elements. An
    // index outside the dimension still adds an empty caption, otherwise the captions after it
    // would shift to the wrong rows.
    TK_UDCDIM* d = K_AsUDCDim(K_GetCSDimCDim(CUDCSDim->R.get()));
    const std::vector<std::string> names = K_GetCDimTexts(d, ElemTextMode);
    for (int32_t e : p3cs::ListOf(CUDCSDim->R.get(), d))
      Data->RowCaptions.push_back(e >= 0 && size_t(e) < names.size() ? names[size_t(e)] : std::string());
  }
  Data->KeepEmpty = 1;
  Data->PrepMatrixFrameBySimpleType({}, OptionSet(), nullptr, {}, TK_SPLDataType{K_isInteger, K_ffArray}, &var_);
  // New columns are filled with -1, since 0 would be a valid element index. WorkData is read again
  // after the call so that the loop runs over the grown matrix, and CDims grows with it to keep
  // one entry per data column.
  OnAddCols = [this](int32_t n) {
    TK_RArray* a = Data->WorkData;
    const int32_t first = a ? a->AColCount() : 0;
    Data->AddMatrixCols(n);
    a = Data->WorkData;
    for (int32_t r = 0; a && r < a->ARowCount(); ++r)
      for (int32_t c = first; c < a->AColCount(); ++c) {
        const int32_t v = -1;
        std::memcpy(a->MatrElemPtr(c, r), &v, 4);
      }
    CDims.resize(size_t(a ? a->AColCount() : CDims.size()), nullptr);
  };
  // Same rule for rows: cells from the first new row on start at -1, not at element 0.
  OnAddRows = [this](int32_t n) {
    TK_RArray* a = Data->WorkData;
    const int32_t first = a ? a->ARowCount() : 0;
    Data->AddMatrixRows(n);
    a = Data->WorkData;
    for (int32_t r = first; a && r < a->ARowCount(); ++r)
      for (int32_t c = 0; c < a->AColCount(); ++c) {
        const int32_t v = -1;
        std::memcpy(a->MatrElemPtr(c, r), &v, 4);
      }
  };
  OnDataChange = [this] { CellsChanged(); };
  RebuildHeaders(0);
  // The row actions are adjusted after the frame is prepared: a binding switches AddRow off, and
  // InsRow follows AddRow.
  if (QAction* add = Action("AddRow")) {
    add->setEnabled(add->isEnabled() && !CUDCSDim);
    if (QAction* ins = Action("InsRow")) ins->setEnabled(add->isEnabled());
  }
}

// Captions and cell editors are set for the shown columns from fromCol on. A dimension that occurs
// again gets a number, so columns D, E, D read "D", "E", "(1)D". The counting uses the marker on
// the dimension objects themselves, which is why the markers are zeroed both before and after.
void TK_FrameCDRel::RebuildHeaders(int32_t fromCol) {
  fromCol = std::max(fromCol, 0);
  for (size_t c = 0; c < CDims.size(); ++c)
    if (CDims[c]) CDims[c]->SetMarker(0);
  // counts of each dimension over the shown columns before fromCol
  const int32_t shown = std::max(GetDataColInd(-1), 0);
  // Turns shown column k into its dimension by way of the data column; null when the column has
  // none.
  auto dimAt = [&](int32_t k) -> TN_UDBase* {
    const int32_t dc = ColInds.size() > size_t(k) + 1 ? ColInds[size_t(k) + 1] : k;
    return dc >= 0 && size_t(dc) < CDims.size() ? CDims[size_t(dc)] : nullptr;
  };
  // Columns before fromCol keep their captions but must be counted, or a repeated dimension added
  // at the end would lose its number.
  for (int32_t k = 0; k < fromCol && k < shown; ++k)
    if (TN_UDBase* d = dimAt(k)) d->SetMarker(d->GetMarker() + 1);
  for (int32_t k = fromCol; k < shown; ++k) {
    const int32_t dc = ColInds.size() > size_t(k) + 1 ? ColInds[size_t(k) + 1] : k;
    if (dc < 0 || size_t(dc) >= Data->Columns.size()) continue;
    TK_RAFColumn& col = Data->Columns[size_t(dc)];
    TN_UDBase* d = dimAt(k);
    if (!d) continue;
    const int32_t n = d->GetMarker();
    d->SetMarker(n + 1);
    col.Caption = (n > 0 ? "(" + std::to_string(n) + ")" : std::string()) + K_CSDisplayName(d);
    // The column's former viewer and editor are freed before the list is replaced. Viewer and
    // editor are two separate objects, each given the dimension.
    K_FreeRAFColumnVEObjs(col);
    col.VEList.assign(1, {});
    auto* ed = new TK_RAFCDItemEditor0;
    ed->SetCDim(d);
    col.VEList[0].Viewer = new TK_RAFCDItemEditor0;
    static_cast<TK_RAFCDItemEditor0*>(col.VEList[0].Viewer)->SetCDim(d);
    col.VEList[0].Editor = ed;
    col.VEList[0].EditorCode = K_raeObject;
    col.Flags.Include(K_racUseVEList);
  }
  // Markers are shared state on the objects, and K_RelColumnTargets uses them too, so none may be
  // left set.
  for (TN_UDBase* d : CDims)
    if (d) d->SetMarker(0);
  Repaint();
}

void TK_FrameCDRel::CellsChanged() {
  Changed = true;
  if (OnOuterChange) OnOuterChange();
}

// The dimensions come in shown column order, not in the order of CDims. The result has at least
// one entry, a null one when no column is shown, so callers may read entry 0.
std::vector<TN_UDBase*> TK_FrameCDRel::GetCDims() {
  std::vector<TN_UDBase*> r;
  for (int32_t k = 0, n = std::max(GetDataColInd(-1), 0); k < n; ++k) {
    const int32_t dc = ColInds[size_t(k) + 1];
    r.push_back(dc >= 0 && size_t(dc) < CDims.size() ? CDims[size_t(dc)] : nullptr);
  }
  if (r.empty()) r.push_back(nullptr);
  return r;
}

// Null for a position outside the shown grid; col and row count from 0, hence the + 1 past the
// leading entry of ColInds and RowInds.
int32_t* TK_FrameCDRel::ShownCell(int32_t col, int32_t row) const {
  if (size_t(col) + 1 >= ColInds.size() || size_t(row) + 1 >= RowInds.size()) return nullptr;
  return static_cast<int32_t*>(CellPtr(ColInds[size_t(col) + 1], RowInds[size_t(row) + 1]));
}

// Returns a copy in shown order, so row and column moves take effect here and deleted lines drop
// out. A cell that cannot be reached is read as -1.
TK_RelRows TK_FrameCDRel::GetInds() {
  const int32_t cols = std::max(GetDataColInd(-1), 0), rows = std::max(GetDataRowInd(-1), 0);
  std::vector<int32_t> cells;
  cells.reserve(size_t(cols) * size_t(rows));
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      int32_t v = -1;
      if (const int32_t* p = ShownCell(c, r)) std::memcpy(&v, p, 4);
      cells.push_back(v);
    }
  return TK_RelRows::FromMatrix(cols, std::move(cells));
}

// The data row behind each shown row; after the last of three rows is moved to the top this is {2,
// 0, 1}.
std::vector<int32_t> TK_FrameCDRel::ShownRows() const {
  return RowInds.size() > 1 ? std::vector<int32_t>(RowInds.begin() + 1, RowInds.end()) : std::vector<int32_t>{};
}

void TK_FrameCDRel::AppendRows(int32_t n) {
  if (n <= 0) return;
  // OptionSet leaves this mode out for a bound or fixed relation, yet commands still need to add
  // rows. It is switched on for the call and then put back as found, so the user gains no new
  // right.
  const bool had = Modes.Has(K_ramAddRows);
  Modes.Include(K_ramAddRows);
  InsRows(int32_t(RowInds.size()), n);
  if (!had) Modes.Exclude(K_ramAddRows);
}

void TK_FrameCDRel::AppendCols(int32_t n) {
  if (n <= 0) return;
  const bool had = Modes.Has(K_ramAddCols);
  Modes.Include(K_ramAddCols);
  // The insert position is one past the last shown column, so the new columns end up at the right
  // whatever order the user has made.
  InsCols(int32_t(ColInds.size()), n);
  if (!had) Modes.Exclude(K_ramAddCols);
}

// Each run is a 0-based first row and a count. Runs are deleted in the order given and later
// positions are not corrected for earlier deletions, so the order of the list matters.
void TK_FrameCDRel::DeleteShownRows(const std::vector<std::pair<int32_t, int32_t>>& runs) {
  if (runs.empty()) return;
  const bool had = Modes.Has(K_ramAddRows);
  Modes.Include(K_ramAddRows);
  for (const auto& [first, count] : runs) DelRows(first + 1, count);
  if (!had) Modes.Exclude(K_ramAddRows);
}

void TK_FrameCDRel::AddCDimExecute() {
  TK_UDFilter filter;
  filter.AddItem(new TK_UDFilterClassSect(1, K_UDCDimCI));
  TN_UDBase* d = nullptr;
  for (;;) {
    d = K_CSChooseObj(p3::Ru("Выбор измерения"), SelRoot ? SelRoot : K_CurArchive, &filter, nullptr);
    if (!d) return;
    const std::vector<TN_UDBase*> shown = GetCDims();
    // For a dimension already in use its column is selected and the user asked: Yes adds a second
    // column, No returns to the choice, Cancel ends the command.
    const auto it = std::find(shown.begin(), shown.end(), d);
    if (it == shown.end()) break;
    const int32_t gc = int32_t(it - shown.begin()) + 1;
    SetGridSelection(gc, 1, std::max(GetDataRowInd(-1), 1), gc);
    const int answer = p3::MessageDlg(p3::Ru("Связь с этим измерением уже существует - добавить?"),
                                      p3::mtConfirmation, p3::mbYesNoCancel);
    if (answer == p3::mrYes) break;
    if (answer != p3::mrNo) return;
  }
  const std::vector<TN_UDBase*> shown = GetCDims();
  // A single column with a null dimension is the placeholder of an empty relation and takes the
  // new dimension itself; in other cases a column is appended.
  if (shown.size() > 1 || shown[0]) AppendCols(1);
  const int32_t last = std::max(GetDataColInd(-1), 1) - 1;
  const int32_t dc = ColInds[size_t(last) + 1];
  // CDims is indexed by data column, which may differ from the shown position, so it is made long
  // enough before the write.
  if (size_t(dc) >= CDims.size()) CDims.resize(size_t(dc) + 1, nullptr);
  CDims[size_t(dc)] = d;
  RebuildHeaders(last);
  for (const char* n : {"AddRow", "InsRow"})
    if (QAction* a = Action(n)) a->setEnabled(!CUDCSDim && !FixedRowCount && !ReadOnly);
  DelCDim->setEnabled(true);
  CellsChanged();
  Repaint();
}

void TK_FrameCDRel::DelCDimExecute() {
  const TK_RelBlock sel = SelectedBlock(this);
  const int32_t cols = std::max(GetDataColInd(-1), 0);
  if (sel.ColCount <= 0 || cols == 0) return;
  // One column has to survive. With 3 columns, selecting 2 deletes both, while selecting all 3
  // deletes 2 and leaves the last to be emptied below.
  const int32_t del = std::min(sel.ColCount, cols - 1);
  const bool all = sel.ColCount >= cols;
  const bool had = Modes.Has(K_ramAddCols);
  Modes.Include(K_ramAddCols);
  if (del > 0) DelCols(sel.Col + 1, del);
  if (!had) Modes.Exclude(K_ramAddCols);
  // The surviving column is turned back into the placeholder: no dimension, no caption, no cell
  // editors. The rows go too, because their indexes mean nothing without a dimension.
  if (all) {
    const int32_t dc = ColInds[1];
    if (size_t(dc) < CDims.size()) CDims[size_t(dc)] = nullptr;
    if (size_t(dc) < Data->Columns.size()) {
      Data->Columns[size_t(dc)].Caption.clear();
      K_FreeRAFColumnVEObjs(Data->Columns[size_t(dc)]);
      Data->Columns[size_t(dc)].VEList.assign(1, {});
    }
    const int32_t rows = std::max(GetDataRowInd(-1), 0);
    if (rows > 0) DeleteShownRows({{0, rows}});
  }
  CellsChanged();
  Repaint();
}

// ---------------------------------------------------------------- operand window

TK_FormCDRelShow::TK_FormCDRelShow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("K_FormCDRelShow");
  BaseCaption = p3::Ru("Отношение");
  setWindowTitle(p3::ToQString(BaseCaption));
  auto* lay = new QVBoxLayout(this);
  FrameCDRel = new TK_FrameCDRel(this);
  FrameCDRel->ReadOnly = true;
  lay->addWidget(FrameCDRel);
  resize(360, 260);
}

void TK_FormCDRelShow::ShowRelation(const TK_RArray* rel, const std::string& name) {
  if (!name.empty()) setWindowTitle(p3::ToQString(name + " - " + BaseCaption));
  void* p = nullptr;
  const int32_t n = rel ? K_GetCDRelCDims(rel, p) : 0;
  std::vector<TN_UDBase*> dims;
  // The relation's dimensions lie as consecutive 4-byte references starting at p.
  for (int32_t i = 0; i < n; ++i) dims.push_back(K_GetUDRefAt(static_cast<uint8_t*>(p) + 4 * i));
  const int32_t rows = rel ? TK_RArray::ARowCount(rel) : 0;
  FrameCDRel->SetRelData(dims.data(), n, K_AsUDCSDim(K_GetCDRelCUDCSDim(rel)), rows,
                         rel && rel->ElemCount > 0 ? static_cast<const int32_t*>(rel->FirstElemPtr()) : nullptr);
}

void TK_FormCDRelShow::ShowUDRelation(TN_UDBase* obj, const std::string& name) {
  // An object that is not a record array object gives a null relation, which is shown with no
  // dimensions and no rows.
  auto* r = dynamic_cast<TK_UDRArray*>(obj);
  ShowRelation(r ? r->R.get() : nullptr, name);
}

void TK_FormCDRelShow::closeEvent(QCloseEvent* e) {
  // The owner hears of the closing first, so the editor frame drops its pointer and disables the
  // operations that need the operand.
  if (OnClose) OnClose(this, 4);
  e->accept();
}

// ---------------------------------------------------------------- editor frame

TK_FrameECDRel::TK_FrameECDRel(QWidget* owner) : QWidget(owner) {
  setObjectName("FrameECDRel");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  ToolBar = new QToolBar(this);
  bar->addWidget(ToolBar, 1);
  bar->addWidget(new QLabel(p3::RuQString("Тип :"), this));
  CmBIndsType = new QComboBox(this);
  CmBIndsType->setObjectName("CmBIndsType");
  bar->addWidget(CmBIndsType);
  lay->addLayout(bar);
  FrRACDRel = new TK_FrameCDRel(this);
  FrRACDRel->setObjectName("FrRACDRel");
  lay->addWidget(FrRACDRel, 1);
  SelectROperand = RelAction(this, "SelectROperand", "Выбрать отношение операнд ...");
  SelectROperand->setToolTip(p3::RuQString("Выбрать отношение операнд для операций изменения ..."));
  RUnion = RelAction(this, "RUnion", "RUnion");
  RCProduction = RelAction(this, "RCProduction", "RCProduction");
  SetCorUDCSDim = RelAction(this, "SetCorUDCSDim", "Привязать отношение к внешнему подизмерению ...");
  ClearCorUDCSdim = RelAction(this, "ClearCorUDCSdim", "Нарушить связь отношения с внешним подизмерением");
  AddCDim = RelAction(this, "AddCDim", "Добавить измерение ...");
  for (const char* n : {"TranspGrid", "RebuildGrid"})
    if (QAction* a = FrRACDRel->Action(n)) ToolBar->addAction(a);
  ToolBar->addAction(AddCDim);
  ToolBar->addAction(FrRACDRel->DelCDim);
  for (const char* n : {"AddRow", "InsRow", "DelRow"})
    if (QAction* a = FrRACDRel->Action(n)) ToolBar->addAction(a);
  ToolBar->addAction(SelectROperand);
  ToolBar->addAction(RCProduction);
  ToolBar->addAction(RUnion);
  ToolButtonCorUDCSDim = new QToolButton(this);
  ToolButtonCorUDCSDim->setObjectName("ToolButtonCorUDCSDim");
  ToolButtonCorUDCSDim->setDefaultAction(SetCorUDCSDim);
  ToolBar->addWidget(ToolButtonCorUDCSDim);
  // These stay off until a relation is loaded or a dimension added.
  for (const char* n : {"DelCol", "DelRow", "AddRow", "InsRow"})
    if (QAction* a = FrRACDRel->Action(n)) a->setEnabled(false);
  // the captions of TK_CDRType without its last value ("Любой")
  for (const char* t : {"Множество", "Список", "Упорядоченное множество"})
    CmBIndsType->addItem(p3::RuQString(t));
  CmBIndsType->setEnabled(false);
  auto guarded = [this](QAction* a, void (TK_FrameECDRel::*m)()) {
    QObject::connect(a, &QAction::triggered, this, [this, m] { K_RunGuarded([this, m] { (this->*m)(); }); });
  };
  guarded(SelectROperand, &TK_FrameECDRel::SelectROperandExecute);
  guarded(RUnion, &TK_FrameECDRel::RUnionExecute);
  guarded(RCProduction, &TK_FrameECDRel::RCProductionExecute);
  guarded(SetCorUDCSDim, &TK_FrameECDRel::SetCorUDCSDimExecute);
  guarded(ClearCorUDCSdim, &TK_FrameECDRel::ClearCorUDCSdimExecute);
  guarded(AddCDim, &TK_FrameECDRel::AddCDimExecute);
  // The activated signal comes only from a user's choice, so setCurrentIndex in SetRelation and
  // BindTo does not run the type change.
  QObject::connect(CmBIndsType, QOverload<int>::of(&QComboBox::activated), this,
                   [this](int i) { K_RunGuarded([this, i] { CmBIndsTypeChange(i); }); });
  FrRACDRel->SetOnDataChange([this] { OuterChange(); });
}

TK_FrameECDRel::~TK_FrameECDRel() {
  // The operand window belongs to the top-level window and can outlive this frame; its callback
  // captures this and must not run afterwards.
  if (OperandForm) OperandForm->OnClose = nullptr;
}

void TK_FrameECDRel::OuterChange() {
  if (OnOuterChange) OnOuterChange();
}

// One tool button serves both commands: it offers to clear a binding when there is one and to set
// it otherwise.
void TK_FrameECDRel::ShowBinding(bool bound) {
  ToolButtonCorUDCSDim->setDefaultAction(bound ? ClearCorUDCSdim : SetCorUDCSDim);
}

// The mode fields of the grid are set before SetRelData, which builds the view and its actions
// from them. Actions that depend on whether rows can be added are settled after it.
void TK_FrameECDRel::SetRelation(TK_RArray* rel) {
  Relation = rel;
  SelectROperand->setEnabled(!ReadOnlyMode);
  AddCDim->setEnabled(!ReadOnlyMode);
  FrRACDRel->ReadOnly = ReadOnlyMode;
  FrRACDRel->FixedRowCount = FixedRowCount;
  FrRACDRel->SelRoot = SelRoot;
  RowsOrderKnown = true;
  RelType = rel ? std::max(K_GetCSDimCDRType(rel), 0) : 0;
  // Attributes of 20 bytes or fewer have no field for a bound subdimension, so such a relation is
  // shown unbound and its columns stay fixed; StoreRelation makes the same distinction.
  const bool old = rel && rel->AttrsSize <= 20;
  FrRACDRel->OldFormat = old;
  void* p = nullptr;
  const int32_t n = rel ? K_GetCDRelCDims(rel, p) : 0;
  std::vector<TN_UDBase*> dims;
  for (int32_t i = 0; i < n; ++i) dims.push_back(K_GetUDRefAt(static_cast<uint8_t*>(p) + 4 * i));
  TK_UDCSDim* bound = old ? nullptr : K_AsUDCSDim(K_GetCDRelCUDCSDim(rel));
  FrRACDRel->SetRelData(dims.data(), n, bound, rel ? TK_RArray::ARowCount(rel) : 0,
                        rel && rel->ElemCount > 0 ? static_cast<const int32_t*>(rel->FirstElemPtr()) : nullptr);
  ShowBinding(bound != nullptr);
  // The list has three types, so a stored type 3 is shown as index 2. RelType itself stays 3 and
  // is stored unchanged unless the user picks another type.
  CmBIndsType->setCurrentIndex(std::min(RelType, CmBIndsType->count() - 1));
  CmBIndsType->setEnabled(rel && !FixedType && !bound && !ReadOnlyMode);
  QAction* addRow = FrRACDRel->Action("AddRow");
  const bool rowsAddable = addRow ? addRow->isEnabled() || (!bound && !FixedRowCount && !ReadOnlyMode) : false;
  SetCorUDCSDim->setEnabled(!NoCorUDCSDim && !old && rowsAddable);
  ClearCorUDCSdim->setEnabled(!NoCorUDCSDim && !old);
  SelectROperand->setEnabled(!ReadOnlyMode && rowsAddable && !old);
  FrRACDRel->DelCDim->setEnabled(rowsAddable && !old);
  if (old) AddCDim->setEnabled(false);
  FrRACDRel->AddCDim->setEnabled(AddCDim->isEnabled());
}

// Rewrites the loaded array from the grid in shown order. Relation keeps its address, so whoever
// holds the array sees the new content; until this call the edits exist only in the grid's copy.
void TK_FrameECDRel::StoreRelation() {
  if (!Relation) return;
  TK_RArray* rel = Relation;
  if (void* attrs = rel->AttrsPtr()) static_cast<uint8_t*>(attrs)[4] = uint8_t(RelType);
  K_CDRelClearCDims(rel);
  const std::vector<TN_UDBase*> dims = FrRACDRel->GetCDims();
  const TK_RelRows rows = FrRACDRel->GetInds();
  std::vector<p3::HRef> refs;
  for (TN_UDBase* d : dims)
    if (d) refs.push_back(p3::HeapRef(d));
  const int32_t cols = int32_t(refs.size());
  if (cols > 0) K_CDRelAddCDims(rel, refs.data(), cols);
  // Without dimensions the matrix becomes one column with no rows. Otherwise only columns that
  // have a dimension count: A, none, B with 2 rows gives 2 columns and 4 cells.
  rel->ASetColsRows(std::max(cols, 1), cols > 0 ? rows.RowCount() : 0);
  // columns without dimension are dropped
  int32_t k = 0;
  // k advances only for kept cells, so the target is filled without gaps, row by row; for A, none,
  // B the first row goes to cells 0 and 1.
  for (int32_t r = 0; cols > 0 && r < rows.RowCount(); ++r)
    for (int32_t c = 0; c < rows.Cols; ++c)
      if (dims[size_t(c)]) std::memcpy(rel->ElemPtr(k++), rows.Row(r) + c, 4);
  // The binding is written only where the attributes have room for it. AttrsPtr is asked again
  // after the resize instead of reusing the pointer taken at the top.
  if (rel->AttrsSize > 20)
    K_SetUDRefField(static_cast<uint8_t*>(rel->AttrsPtr()) + 5, FrRACDRel->CUDCSDim, rel->CountsUDRefs());
  FrRACDRel->Changed = false;
}

// Gives the former index of each shown row, or 0, 1, 2 and so on when the caller asks for identity
// or the order is not known.
std::vector<int32_t> TK_FrameECDRel::GetRowsOrder(bool identity) {
  const int32_t n = std::max(FrRACDRel->GetDataRowInd(-1), 0);
  if (identity || !RowsOrderKnown) {
    std::vector<int32_t> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) v[size_t(i)] = i;
    return v;
  }
  return FrRACDRel->ShownRows();
}

// Only type 0, the set, forbids equal rows. Duplicates are looked for in the shown rows, which
// keeps the row numbers in line with what DeleteShownRows expects.
void TK_FrameECDRel::NormalizeRows() {
  if (RelType != 0) return;
  const TK_RelRows rows = FrRACDRel->GetInds();
  if (rows.RowCount() == 0) return;
  FrRACDRel->DeleteShownRows(K_RelRowRuns(K_RelDuplicateRows(rows)));
}

void TK_FrameECDRel::CmBIndsTypeChange(int32_t index) {
  if (index == RelType || index < 0) return;
  const int32_t was = RelType;
  RelType = index;
  // Only a change from another type to 0 can require removing duplicates, and NormalizeRows itself
  // does nothing for the remaining types.
  if (was != 0) NormalizeRows();
  OuterChange();
}

// Chooses the object whose rows union and product take. Nothing changes if the choice is cancelled
// or is not a subdimension; on success the window is shown and both operations become available.
void TK_FrameECDRel::SelectROperandExecute() {
  TK_UDFilter filter;
  filter.AddItem(new TK_UDFilterClassSect(1, K_UDCDimCI, K_UDCSDimCI));
  filter.AddItem(new TK_UDFilterClassSect(1, K_UDCDRelCI));
  TN_UDBase* chosen =
      K_CSChooseObj(p3::Ru("Выбор источника отношения"), SelRoot ? SelRoot : K_CurArchive, &filter, Operand);
  if (!chosen) return;
  TN_UDBase* op = AsSubDim(chosen);
  if (!op) return;
  const bool created = !OperandForm;
  if (created) OperandForm = new TK_FormCDRelShow(window());
  // The window is filled only when it is new or the operand differs, so choosing the same operand
  // again keeps the selection made in it.
  if (created || op != Operand) {
    OperandForm->OnClose = [this](TK_FormCDRelShow*, int32_t) { OperandClosed(); };
    OperandForm->FrameCDRel->ReadOnly = true;
    OperandForm->ShowUDRelation(op, K_CSDisplayName(op));
  }
  OperandForm->show();
  Operand = op;
  RUnion->setEnabled(true);
  RCProduction->setEnabled(true);
}

void TK_FrameECDRel::OperandClosed() {
  OperandForm = nullptr;
  // the operations that need the operand; a new operand can still be chosen
  for (QAction* a : {RUnion, RCProduction}) a->setEnabled(false);
}

// Makes the row count match the subdimension's length. For 5 elements and 3 rows, two rows of -1
// are appended; for 2 elements and 3 rows, the run starting at row 2 with length 1 is deleted.
void TK_FrameECDRel::BindTo(TK_UDCSDim* sub) {
  if (!sub) return;
  FrRACDRel->CUDCSDim = sub;
  const int32_t want = TK_RArray::ALength(sub->R.get());
  const int32_t have = std::max(FrRACDRel->GetDataRowInd(-1), 0);
  if (want > have) FrRACDRel->AppendRows(want - have);
  if (want < have) FrRACDRel->DeleteShownRows({{want, have - want}});
  // the view rebuilt over the rows shown, the bound rows in their order
  const TK_RelRows rows = FrRACDRel->GetInds();
  const std::vector<TN_UDBase*> dims = FrRACDRel->GetCDims();
  FrRACDRel->SetRelData(dims.data(), int32_t(dims.size()), sub, rows.RowCount(), rows.Cells.data());
  FrRACDRel->Changed = true;
  ShowBinding(true);
  // Type 1 is the list, where equal rows are allowed. As a set, the relation could lose rows and
  // with them the match between row and element, so the type choice is locked as well.
  RelType = 1;
  CmBIndsType->setCurrentIndex(1);
  CmBIndsType->setEnabled(false);
  OuterChange();
}

void TK_FrameECDRel::SetCorUDCSDimExecute() {
  TK_UDFilter filter;
  filter.AddItem(new TK_UDFilterClassSect(1, K_UDCDimCI, K_UDCSDimCI));
  TN_UDBase* chosen = K_CSChooseObj(p3::Ru("Выбор подизмерения для связки отношения"),
                                    SelRoot ? SelRoot : K_CurArchive, &filter, nullptr);
  if (!chosen) return;
  BindTo(AsSubDim(chosen));
}

// Removes only the link: rows and dimensions are copied out and loaded again without a
// subdimension. RelType keeps its value, and the user may change it again.
void TK_FrameECDRel::ClearCorUDCSdimExecute() {
  const TK_RelRows rows = FrRACDRel->GetInds();
  const std::vector<TN_UDBase*> dims = FrRACDRel->GetCDims();
  FrRACDRel->SetRelData(dims.data(), int32_t(dims.size()), nullptr, rows.RowCount(), rows.Cells.data());
  FrRACDRel->Changed = true;
  OuterChange();
  ShowBinding(false);
  CmBIndsType->setEnabled(!FixedType && !ReadOnlyMode);
}

void TK_FrameECDRel::AddCDimExecute() {
  FrRACDRel->AddCDimExecute();
  for (QAction* a : {SetCorUDCSDim, ClearCorUDCSdim, SelectROperand}) a->setEnabled(true);
}

// Takes a whole computed matrix but writes only the rows from before on; the first rows must
// therefore be the ones already in the grid, in shown order.
void TK_FrameECDRel::AppendComputedRows(const TK_RelRows& rows, int32_t before) {
  FrRACDRel->AppendRows(rows.RowCount() - before);
  for (int32_t r = before; r < rows.RowCount(); ++r)
    for (int32_t c = 0; c < rows.Cols; ++c)
      if (int32_t* p = FrRACDRel->ShownCell(c, r)) std::memcpy(p, rows.Row(r) + c, 4);
  // Runs after the cells are filled, because until then the appended rows are all -1 and would
  // look like duplicates of each other.
  NormalizeRows();
  FrRACDRel->Changed = true;
  FrRACDRel->Repaint();
  OuterChange();
}

// Matches the operand's selected columns to this relation's columns by dimension, lets K_RelUnion
// extend a copy of the rows, and appends the result. The grid is untouched if there is no selected
// block or no shared dimension.
void TK_FrameECDRel::RUnionExecute() {
  if (!OperandForm) return;
  TK_FrameCDRel* op = OperandForm->FrameCDRel;
  const TK_RelBlock sel = SelectedBlock(op);
  const std::vector<TN_UDBase*> dims = FrRACDRel->GetCDims(), opDims = op->GetCDims();
  std::vector<TN_UDBase*> selDims;
  for (int32_t j = 0; j < sel.ColCount; ++j) selDims.push_back(opDims[size_t(sel.Col + j)]);
  // the markers are reset inside, also when a message follows
  const std::vector<int32_t> targets =
      K_RelColumnTargets(dims.data(), int32_t(dims.size()), selDims.data(), int32_t(selDims.size()));
  TK_RelRows rows = FrRACDRel->GetInds();
  // Taken before the union changes rows; it separates the rows already in the grid from the new
  // ones.
  const int32_t before = rows.RowCount();
  switch (K_RelUnion(rows, 2, op->GetInds(), sel, targets)) {
    case K_relNoOperandBlock: return RelWarning(K_RelMsgNoUnionBlock);
    case K_relNoSharedDims: return RelWarning(K_RelMsgNoSharedDims);
    default: break;
  }
  AppendComputedRows(rows, before);
}

// Combines the rows selected here with the block selected in the operand, whose columns are added
// at the right. Both selections are needed, and a warning ends the command before the grid is
// changed.
void TK_FrameECDRel::RCProductionExecute() {
  if (!OperandForm) return;
  TK_FrameCDRel* op = OperandForm->FrameCDRel;
  const TK_RelBlock mine = SelectedBlock(FrRACDRel);
  const TK_RelBlock sel = SelectedBlock(op);
  TK_RelRows rows = FrRACDRel->GetInds();
  // The size before the product: d is also the shown position of the first added column.
  const int32_t before = rows.RowCount(), d = rows.Cols;
  switch (K_RelProduct(rows, 2, mine.Row, mine.RowCount, op->GetInds(), sel)) {
    case K_relNoRows: return RelWarning(K_RelMsgNoProductRows);
    case K_relNoOperandBlock: return RelWarning(K_RelMsgNoProductBlock);
    default: break;
  }
  const std::vector<TN_UDBase*> opDims = op->GetCDims();
  // Columns are added before the rows are written, since ShownCell returns null for a column that
  // does not exist and its values would be skipped.
  FrRACDRel->AppendCols(sel.ColCount);
  for (int32_t j = 0; j < sel.ColCount; ++j) {
    // With d = 2 and j = 1 the new column is shown at position 3, so its data column is in
    // ColInds[4].
    const int32_t dc = FrRACDRel->ColInds[size_t(d + j) + 1];
    if (size_t(dc) >= FrRACDRel->CDims.size()) FrRACDRel->CDims.resize(size_t(dc) + 1, nullptr);
    FrRACDRel->CDims[size_t(dc)] = opDims[size_t(sel.Col + j)];
  }
  FrRACDRel->RebuildHeaders(d);
  AppendComputedRows(rows, before);
}
