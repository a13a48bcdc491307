// The value grid of a data block and the plain block editor frame: its
// pages, the working relations, structure edits carried to the values,
// relations set and removed, and the store.
#include "codes/ui/block_frames.h"

#include <QAction>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "base/array_types.h"
#include "codes/dimension_classes.h"
#include "codes/dimension_store.h"
#include "codes/relation_rows.h"
#include "codes/space_indexes.h"
#include "codes/ui/change_protocol.h"
#include "codes/ui/relation_frames.h"
#include "forms/ui/base_form.h"
#include "forms/ui/window_kit.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/paths.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/subtree_scan.h"
#include "tree/type_codes.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"

namespace {

// Edits a data block through private working copies: SetBlock loads the values, the axis relations
// and the links, the pages change those copies, and StoreBlock writes them back. Grid edits live
// in the grid's own data until a store call puts them into the working array, so that data is
// freed before the matrix is reshaped. PageControlChange handles the page being left and carries
// structure edits over to the matrix lines. The axis helpers take a flag, true for rows, and pick
// the matching object, relation and owned flag by it.
void BlockWarning(const char* utf8) {
  p3::CaptionMessageDlg(p3::ApplicationTitle(), p3::Ru(utf8), p3::mtWarning, p3::mbOK);
}

// The dimensions of a relation array in column order.
std::vector<TN_UDBase*> BlockRelDims(const TK_RArray* rel) {
  std::vector<TN_UDBase*> dims;
  void* p = nullptr;
  const int32_t n = rel ? K_GetCDRelCDims(rel, p) : 0;
  // The references are packed four bytes apart: with two dimensions they lie at p + 0 and p + 4.
  for (int32_t i = 0; i < n; ++i) dims.push_back(K_GetUDRefAt(static_cast<uint8_t*>(p) + 4 * i));
  return dims;
}

// Whether two relation arrays hold the same dimensions, type, binding and
// rows (a one-column TK_CSDim array and its TK_CDRel copy count as equal).
bool BlockSameRelation(const TK_RArray* a, const TK_RArray* b) {
  // Two nulls are equal, a null and a relation are not.
  if (!a || !b) return a == b;
  // Dimensions are compared as object pointers in column order, so the same pair swapped counts as
  // different. The equal element counts also keep the memcmp below within both arrays.
  if (BlockRelDims(a) != BlockRelDims(b) || a->AColCount() != b->AColCount() || a->ElemCount != b->ElemCount)
    return false;
  // A negative type counts as 0, so an array that gives -1 matches a relation of type 0.
  if (std::max(K_GetCSDimCDRType(a), 0) != std::max(K_GetCSDimCDRType(b), 0)) return false;
  if (K_GetCDRelCUDCSDim(a) != K_GetCDRelCUDCSDim(b)) return false;
  return a->ElemCount == 0 || std::memcmp(a->FirstElemPtr(), b->FirstElemPtr(), size_t(a->ElemCount) * 4) == 0;
}

}  // namespace

// Captions grow column by column: a pass over one dimension appends its element names to the rows'
// captions. With names {A, B} and {x, y, z}, the row (0, 2) reads "A" after the first pass and "A,
// z" after the second. A null or an array of another layout gives an empty list.
std::vector<std::string> K_CDRelTupleCaptions(const TK_RArray* rel) {
  std::vector<std::string> caps;
  if (!rel || !K_IsCDRelLayout(rel)) return caps;
  const std::vector<TN_UDBase*> dims = BlockRelDims(rel);
  const int32_t cols = rel->AColCount(), rows = rel->ARowCount();
  caps.assign(size_t(rows), std::string());
  for (int32_t c = 0; c < cols && c < int32_t(dims.size()); ++c) {
    const std::vector<std::string> names = K_GetCDimTexts(K_AsUDCDim(dims[size_t(c)]), 1);
    for (int32_t r = 0; r < rows; ++r) {
      int32_t e = -1;
      std::memcpy(&e, rel->MatrElemPtr(c, r), 4);
      std::string& cap = caps[size_t(r)];
      // The separator goes in before the range check, so an unset cell keeps its place: (0, -1)
      // gives "A, ".
      if (c > 0) cap += ", ";
      if (e >= 0 && size_t(e) < names.size()) cap += names[size_t(e)];
    }
  }
  return caps;
}

void K_ReorderMatrixLines(TK_RArray* matrix, bool rows, const std::vector<int32_t>& order) {
  if (!matrix) return;
  const int32_t oldCount = rows ? matrix->ARowCount() : matrix->AColCount();
  std::vector<int32_t> newToOld(order);
  // An index past the old end means a new line too: with three old lines, {2, 5, 0} is handled as
  // {2, -1, 0}.
  for (int32_t& o : newToOld)
    if (o >= oldCount) o = -1;
  TN_IArray src, freeInds, initInds;
  K_BuildReorderInds(oldCount, newToOld.data(), int32_t(newToOld.size()), src, freeInds, initInds);
  const int32_t n = int32_t(newToOld.size());
  if (rows) {
    matrix->ReorderRows(src.data(), n, freeInds.data(), int32_t(freeInds.size()), initInds.data(),
                        int32_t(initInds.size()));
  } else if (n == 0) {
    // no columns left: the matrix keeps one column and no rows
    matrix->ASetLength(0);
    matrix->HighColumn = 0;
  } else {
    matrix->ReorderCols(src.data(), n, freeInds.data(), int32_t(freeInds.size()), initInds.data(),
                        int32_t(initInds.size()));
  }
}

// ---------------------------------------------------------------- value grid

namespace {
// No block shown: nothing to add to or take from.
void DisableBlockEditing(TK_FrameRAEdit* grid) {
  for (const char* n : {"AddCol", "InsCol", "DelCol", "AddRow", "InsRow", "DelRow", "ClearSelected"})
    if (QAction* a = grid->Action(n)) a->setEnabled(false);
}
}  // namespace

TK_FrameCSDBDataEdit::TK_FrameCSDBDataEdit(QWidget* owner) : TK_FrameRAEdit(owner) {
  setObjectName("FrameCSDBDataEdit");
  Data = new TK_FRAData(this);
  DisableBlockEditing(this);
}

// The grid owns Data: the constructor creates it and it is deleted here, with the pointer cleared
// before the base class is torn down.
TK_FrameCSDBDataEdit::~TK_FrameCSDBDataEdit() {
  delete Data;
  Data = nullptr;
}

// An axis without a relation is free, and the grid may add and insert its lines; an axis with one
// has a fixed order and is captioned by the relation's tuples. The address of the matrix slot is
// kept rather than the array, so StoreBlockData finds whatever array the slot holds by then.
void TK_FrameCSDBDataEdit::SetBlockData(void* matrixVar, const TK_RArray* cols, const TK_RArray* rows,
                                        const TK_RAFrModeFlags& skip, const TK_RAFrModeFlags& add) {
  Data->FreeContext();
  MatrixVar = matrixVar;
  TK_RAFrModeFlags modes = add;
  for (auto f : {K_ramFieldsInCols, K_ramKeepOwnerHeight, K_ramKeepOwnerWidth, K_ramFitColsToWindow})
    modes.Include(f);
  TK_RArray* m = matrixVar ? K_GetRArrayAt(matrixVar) : nullptr;
  Data->ColCaptions.clear();
  Data->RowCaptions.clear();
  if (!cols) {
    for (auto f : {K_ramColNumbers, K_ramInsCols, K_ramAddCols, K_ramAddColsOnPaste}) modes.Include(f);
  } else {
    modes.Include(K_ramFixColOrder);
    if (cols->ElemCount > 0) Data->ColCaptions = K_CDRelTupleCaptions(cols);
  }
  if (!rows) {
    for (auto f : {K_ramInsRows, K_ramAddRows, K_ramAddRowsOnPaste}) modes.Include(f);
  } else {
    modes.Include(K_ramFixRowOrder);
    if (m && m->ARowCount() > 0 && rows->ElemCount > 0) Data->RowCaptions = K_CDRelTupleCaptions(rows);
  }
  // An empty slot leaves nothing to prepare, so the grid is repainted with its editing commands
  // off.
  if (!m) {
    DisableBlockEditing(this);
    Repaint();
    return;
  }
  TK_SPLDataType type = m->ElemSType;
  // The flags are changed on a copy of the type; the matrix keeps its own ElemSType.
  type.TypeFlags = (type.TypeFlags & ~uint32_t(0x300)) | K_ffArray;
  Data->KeepEmpty = 1;
  Data->PrepMatrixFrameBySimpleType(skip, modes, nullptr, " ", type, matrixVar);
  // a cell record of one plain field (the number of a number block, the
  // text of a text block) is shown and edited as that field, which lies at
  // the cell's start; new cells still get the record's initial value
  if (TK_UDFieldsDescr* d = K_GetTypeDescr(m->ElemSType.TypeCode);
      d && d->DataType == K_fdtRecord && d->FieldCount() == 1 && d->FDFieldsArray[0].FieldPos == 0 &&
      K_GetSPLTypeSize(d->FieldTypePair(0)) == m->ElemSize && K_IsBaseTypeCode(d->FieldTypePair(0).TypeCode)) {
    // The field starts at offset 0, is as large as the whole cell and has a base type, so editing
    // it covers exactly the cell's bytes. A record of one 8-byte number in an 8-byte cell
    // qualifies; a second field would rule it out.
    const TK_SPLDataType field = d->FieldTypePair(0);
    for (TK_RAFColumn& c : Data->Columns) {
      // The column was prepared for the record type, so its VE objects are released before it is
      // set up again for the field.
      K_FreeRAFColumnVEObjs(c);
      c.Flags.Exclude(K_racUseVEList);
      K_InitRAFColumnByType(c, field, Data->Modes, false);
    }
    RebuildGridInfo();
  }
  OnDataChange = [this] {
    if (OnOuterChange) OnOuterChange();
  };
  Repaint();
}

void TK_FrameCSDBDataEdit::StoreBlockData() {
  if (MatrixVar && K_GetRArrayAt(MatrixVar)) Data->StoreData();
}

// ---------------------------------------------------------------- block frame

TK_FrameCSDBlockEdit::TK_FrameCSDBlockEdit(QWidget* owner)
    : TK_FrameDBlockBase(owner, "Задать структуру колонок ...", "Задать структуру рядов ...",
                         "Убрать структуру колонок", "Убрать структуру рядов",
                         {"AddCol", "InsCol", "DelCol", "AddRow", "InsRow", "DelRow", "ClearSelected"}) {
  setObjectName("FrameCSDBlockEdit");
  FrameCSDBDataEdit = values_;
  for (QAction* a : {ClearColCDRel, ClearRowCDRel}) a->setEnabled(false);

  // structures
  FrameRowECDRel = new TK_FrameECDRel(PageControl);
  FrameRowECDRel->setObjectName("FrameRowECDRel");
  FrameColECDRel = new TK_FrameECDRel(PageControl);
  FrameColECDRel->setObjectName("FrameColECDRel");
  for (TK_FrameECDRel* f : {FrameRowECDRel, FrameColECDRel}) f->NoCorUDCSDim = true;
  // Tabs are added in TPage order after the values page: rows 1, columns 2, links 3. Those values
  // serve as tab indexes, so a tab put between them would misdirect PageControlChange and the
  // visibility calls.
  PageControl->addTab(FrameRowECDRel, p3::ToQString(RowsCaption));
  PageControl->addTab(FrameColECDRel, p3::ToQString(ColsCaption));

  // common links
  auto* links = new QWidget(PageControl);
  links->setObjectName("CSItemsTSheet");
  AddLinksGrid(links, new QVBoxLayout(links));
  PageControl->addTab(links, p3::RuQString("Общие связи"));

  QObject::connect(PageControl, &QTabWidget::currentChanged, this,
                   [this](int i) { K_RunGuarded([this, i] { PageControlChange(i); }); });
  FrameCSDBDataEdit->OnOuterChange = [this] { OuterChange(); };
  FrameRowECDRel->SetOnDataChange([this] { OuterChange(); });
  FrameColECDRel->SetOnDataChange([this] { OuterChange(); });
  // Both structure pages stay hidden until ShowStructure meets a relation that may be edited.
  PageControl->setTabVisible(RowsPage, false);
  PageControl->setTabVisible(ColsPage, false);
}

TK_FrameCSDBlockEdit::~TK_FrameCSDBlockEdit() {
  // The relations are dropped while the structure frames still exist, since DropRelation makes the
  // frame forget its relation; Qt deletes the child widgets later, in the QWidget destructor.
  DropRel(false);
  DropRel(true);
}

void TK_FrameCSDBlockEdit::DropRel(bool rows) {
  DropRelation(rows ? FrameRowECDRel : FrameColECDRel, rows ? RowsObj : ColsObj, rows ? RowsRel : ColsRel,
               rows ? rowsOwned_ : colsOwned_);
}

void TK_FrameCSDBlockEdit::ShowData() {
  // The relations decide the captions and whether lines may be added, so this must run again after
  // either of them changes.
  FrameCSDBDataEdit->SetBlockData(&matrix_, ColsRel, RowsRel, {}, {});
}

void TK_FrameCSDBlockEdit::ShowStructure(bool rows) {
  TK_FrameECDRel* fr = rows ? FrameRowECDRel : FrameColECDRel;
  TK_RArray* rel = rows ? RowsRel : ColsRel;
  // a relation bound to an external sub-dimension is not edited here
  const bool editable = (rows ? rowsOwned_ : colsOwned_) && rel && !K_GetCDRelCUDCSDim(rel);
  // A relation that belongs to an object is not owned here, so its page is hidden as well.
  PageControl->setTabVisible(rows ? RowsPage : ColsPage, editable);
  fr->SelRoot = SelRoot;
  fr->SetRelation(editable ? rel : nullptr);
  // Set needs an axis without a relation and Clear one with it. The test is on rel and not on
  // editable, so a relation whose page is hidden can still be removed.
  const bool empty = !rel;
  (rows ? SetRowCDRel : SetColCDRel)->setEnabled(Block && empty);
  (rows ? ClearRowCDRel : ClearColCDRel)->setEnabled(Block && !empty);
}

void TK_FrameCSDBlockEdit::SetBlock(TK_RArray* block) {
  ResetStructureCaptions();
  {
    // With the signal let through, PageControlChange would store the page being left into copies
    // that are dropped just below.
    const QSignalBlocker quiet(PageControl);
    PageControl->setCurrentIndex(DataPage);
  }
  PrevPage = DataPage;
  Block = block;
  // The grids let go of the matrix and the links before the slots holding them are released.
  FrameCSDBDataEdit->Data->FreeContext();
  CDIRefsData->FreeContext();
  DropRel(false);
  DropRel(true);
  ReleaseSlot(matrix_);
  ReleaseSlot(cdiRefs_);
  transposed_ = false;
  if (!block) {
    for (bool rows : {false, true}) ShowStructure(rows);
    FrameCSDBDataEdit->SetBlockData(nullptr, nullptr, nullptr, {}, {});
    EdElemType->clear();
    return;
  }
  const auto* attrs = static_cast<const uint8_t*>(block->AttrsPtr());
  for (bool rows : {false, true}) {
    const int32_t place = rows ? K_dbaRowsCSDim : K_dbaColsCSDim;
    // The one size test serves both fields, which rests on the column field not lying beyond the
    // row field.
    const p3::HRef ref = attrs && block->AttrsSize >= K_dbaRowsCSDim + 4 ? K_LoadRef(attrs + place) : 0;
    LoadRelation(ref, false, rows ? RowsObj : ColsObj, rows ? RowsRel : ColsRel, rows ? rowsOwned_ : colsOwned_);
  }
  LoadValues(block);
  for (bool rows : {false, true}) ShowStructure(rows);
  // This needs both the loaded matrix and RowsRel, and comes before ShowData so that the grid
  // shows the added row.
  const bool fresh = AddFirstRow(block, RowsRel);
  ShowData();
  NoteTransposed();
  LoadLinks(block);
  // An added row makes the working copy differ from the block, which is told once everything is
  // loaded.
  if (fresh) OuterChange();
}

// The frame's shown relation is compared with the working one; on a difference it is stored and
// the matrix lines are moved by the same order. False also covers a relation removed here, because
// ClearCDRel shows the data itself.
bool TK_FrameCSDBlockEdit::ApplyStructure(bool rows) {
  TK_RArray* rel = rows ? RowsRel : ColsRel;
  if (!rel || !(rows ? rowsOwned_ : colsOwned_) || !PageControl->isTabVisible(rows ? RowsPage : ColsPage))
    return false;
  TK_FrameECDRel* fr = rows ? FrameRowECDRel : FrameColECDRel;
  const std::vector<TN_UDBase*> dims = fr->FrRACDRel->GetCDims();
  const TK_RelRows shown = fr->FrRACDRel->GetInds();
  std::vector<TN_UDBase*> had = BlockRelDims(rel);
  // A relation without dimensions is brought to the form of one null entry, the form tested below
  // for a frame without a choice, so that the two lists can be compared.
  if (had.empty()) had.push_back(nullptr);
  std::vector<int32_t> cells;
  if (K_GetCDRelCDimsCount(rel) > 0 && rel->ElemCount > 0)
    cells.assign(static_cast<const int32_t*>(rel->FirstElemPtr()),
                 static_cast<const int32_t*>(rel->FirstElemPtr()) + rel->ElemCount);
  const bool same = dims == had && shown.Displayed() == cells &&
                    fr->RelType == std::max(K_GetCSDimCDRType(rel), 0);
  if (same) return false;
  if (dims.size() == 1 && !dims[0]) {
    ClearCDRel(rows);
    return false;
  }
  // Carrying over a column relation without rows would empty the matrix in K_ReorderMatrixLines,
  // so the relation is removed and the values stay. An empty row relation goes on and leaves no
  // rows.
  if (!rows && shown.RowCount() == 0) {
    ClearCDRel(rows);
    return false;
  }
  const int32_t oldCount = rel->ARowCount();
  // The order and the old count are taken before StoreRelation rewrites rel. With three old rows,
  // swapping the first two and adding one gives {1, 0, 2, -1}.
  std::vector<int32_t> order = fr->FrRACDRel->ShownRows();
  for (int32_t& o : order)
    if (o >= oldCount) o = -1;
  fr->StoreRelation();
  // the values follow the relation's rows
  FrameCSDBDataEdit->Data->FreeContext();
  K_ReorderMatrixLines(Matrix(), rows, order);
  // The frame starts again from the stored relation, so the next order counts from its new rows.
  fr->SetRelation(rel);
  return true;
}

void TK_FrameCSDBlockEdit::PageControlChange(int32_t newPage) {
  const int32_t prev = PrevPage;
  // PrevPage moves on even without a block, which keeps it in step with the tab shown.
  PrevPage = newPage;
  if (!Block || prev == newPage) return;
  // Value edits must reach the matrix before a structure page can reorder it, since ApplyStructure
  // frees the grid's data without storing it.
  if (prev == DataPage) FrameCSDBDataEdit->StoreBlockData();
  if (prev == CSItemsPage) CDIRefsData->StoreData();
  bool reordered = false;
  if (prev == RowsPage) reordered = ApplyStructure(true);
  if (prev == ColsPage) reordered = ApplyStructure(false);
  if (reordered) ShowData();
}

void TK_FrameCSDBlockEdit::AddCDItemExecute() {
  if (!Block || !CDIRefs()) return;
  K_AddBlockCDILink(FrameCDIRefs, [this] { return CDIRefs(); }, RowsRel, ColsRel, SelRoot, &BlockWarning);
  // the grid told the change when the row was added
}

void K_AddBlockCDILink(TK_FrameRAEdit* AGrid, const std::function<TK_RArray*()>& ALinks, const TK_RArray* ARowsRel,
                       const TK_RArray* AColsRel, TN_UDBase* ASelRoot, const std::function<void(const char*)>& AWarn) {
  TK_RArray* links = ALinks();
  if (!links) return;
  TK_UDFilter filter;
  filter.AddItem(new TK_UDFilterClassSect(1, K_UDCDimCI));
  TN_UDBase* d = nullptr;
  // A refused dimension leads back to the choice; the loop is left by a null choice, which adds
  // nothing, or by a dimension that passes the three tests.
  for (;;) {
    d = K_CSChooseObj(p3::Ru("Выбор измерения"), ASelRoot ? ASelRoot : K_CurArchive, &filter, nullptr);
    if (!d) return;
    if (AColsRel && K_IndexOfCDRelCDim(AColsRel, d, 0) >= 0) {
      AWarn("Это измерение используется для идентификации данных колонок");
      continue;
    }
    if (ARowsRel && K_IndexOfCDRelCDim(ARowsRel, d, 0) >= 0) {
      AWarn("Это измерение используется для идентификации данных рядов");
      continue;
    }
    int32_t found = -1;
    for (int32_t i = 0; i < links->ElemCount && found < 0; ++i)
      if (K_GetUDRefAt(links->ElemPtr(i)) == d) found = i;
    if (found < 0) break;
    AGrid->SetGridCurCell(1, found + 1);
    AWarn("Связь с этим измерением уже существует");
  }
  // The row is added through the grid, which needs K_ramAddRows for it; the mode is lent for this
  // call and taken back if it was not set before.
  const bool had = AGrid->Modes.Has(K_ramAddRows);
  AGrid->Modes.Include(K_ramAddRows);
  AGrid->InsRows(int32_t(AGrid->RowInds.size()), 1);
  if (!had) AGrid->Modes.Exclude(K_ramAddRows);
  // Adding the row may have replaced the array, so the earlier pointer is not used again.
  links = ALinks();
  if (links && links->ElemCount > 0) {
    // The new link is the last record: the dimension reference at offset 0, the element index at
    // offset 4.
    auto* rec = static_cast<uint8_t*>(links->ElemPtr(links->ElemCount - 1));
    K_SetUDRefField(rec, d, true);
    const int32_t none = -1;
    std::memcpy(rec + 4, &none, 4);
  }
  AGrid->Repaint();
}

void TK_FrameCSDBlockEdit::PutCDRel(bool rows, TN_UDBase* chosen, TK_UDRArray* ra, TK_UDCDIM* d) {
  // the grid's edits go to the matrix first (the store may replace it)
  FrameCSDBDataEdit->StoreBlockData();
  FrameCSDBDataEdit->Data->FreeContext();
  TK_RArray* m = Matrix();
  const int32_t cols = TK_RArray::AColCount(m), rowCount = TK_RArray::ARowCount(m);
  DropRel(rows);
  TK_RArray*& rel = rows ? RowsRel : ColsRel;
  int32_t count = rows ? rowCount : cols;
  if (d) {
    // The relation cannot name more elements than the dimension has: ten rows over four elements
    // give four, and ResizeAxis cuts the matrix to match. Three rows over ten elements stay three.
    count = std::min(count, K_CDimElemCount(d));
    rel = DimRelation(d, count);
    (rows ? rowsOwned_ : colsOwned_) = true;
  } else {
    (rows ? RowsObj : ColsObj) = chosen;
    // The object's own records serve as the relation without a copy, and their row count sets the
    // length of the axis.
    rel = ra->R.get();
    count = rel->ARowCount();
  }
  ShowStructure(rows);
  // The matrix gets its new size before ShowData, so captions and lines agree in number.
  ResizeAxis(rows, count);
  ShowData();
  OuterChange();
}

void TK_FrameCSDBlockEdit::ClearCDRel(bool rows) {
  // The matrix keeps its lines; with the relation gone, ShowData presents the axis as free.
  FrameCSDBDataEdit->Data->FreeContext();
  DropRel(rows);
  ShowStructure(rows);
  ShowData();
  OuterChange();
}

void TK_FrameCSDBlockEdit::StoreAxis(int32_t offset, TN_UDBase* obj, TK_RArray* rel) {
  auto* field = static_cast<uint8_t*>(Block->AttrsPtr()) + offset;
  const bool counted = Block->CountsUDRefs();
  if (obj) {
    K_SetVArrayField(field, p3::HeapRef(obj), counted ? 1 : 0);
  } else if (rel) {
    // an embedded relation left as it was keeps its array (and its type)
    const p3::HRef had = K_LoadRef(field);
    if (had && K_IsRArrayRef(had) && BlockSameRelation(static_cast<const TK_RArray*>(p3::HeapPtr(had)), rel)) return;
    // The block gets its own copy, because the working relation is released by DropRel.
    TK_RArray* copy = K_RCreateCopy(rel, 0x11);
    K_SetVArrayField(field, p3::HeapRef(copy), counted ? 1 : 0);
  } else {
    K_SetVArrayField(field, 0, counted ? 1 : 0);
  }
}

void TK_FrameCSDBlockEdit::StoreBlock() {
  if (!Block) return;
  // Going to the values page applies what the current page still holds. The signal is blocked and
  // the handler called directly, so the page change runs once and before the copies are stored.
  if (PageControl->currentIndex() != DataPage) {
    const QSignalBlocker quiet(PageControl);
    PageControl->setCurrentIndex(DataPage);
    PageControlChange(DataPage);
  }
  // common links: entries without a dimension are dropped
  StoreLinks();
  StoreValues();
  // relations
  if (Block->AttrsPtr() && Block->AttrsSize >= K_dbaRowsCSDim + 4) {
    StoreAxis(K_dbaColsCSDim, ColsObj, ColsRel);
    StoreAxis(K_dbaRowsCSDim, RowsObj, RowsRel);
  }
}
