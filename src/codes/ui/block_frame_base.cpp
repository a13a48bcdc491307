// The parts both data-block editor frames share: the values page and the
// commands, the common-links grid, the working matrix and links loaded from
// the block and stored back, and the choice and working copies of relations.
#include "codes/ui/block_frame_base.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "codes/dimension_classes.h"
#include "codes/dimension_store.h"
#include "codes/space_indexes.h"
#include "codes/ui/block_frames.h"
#include "codes/ui/change_protocol.h"
#include "codes/ui/relation_frames.h"
#include "forms/frame_data.h"
#include "forms/ui/base_form.h"
#include "forms/ui/grid_frame.h"
#include "forms/ui/window_kit.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/paths.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/subtree_scan.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"

namespace {

// Both editor frames get their common machinery here: a values page, guarded commands and working
// arrays that stand between the grids and the block. Loading copies the block's values into
// matrix_ and its fixed links into cdiRefs_, the grids edit those copies, and StoreValues and
// StoreLinks write them back into Block. Relations are either borrowed from a tree object or
// copied, with a flag recording which. The grids refer to the working slots, so a grid's context
// has to be freed before its slot is released or resized.
QAction* CommandAction(QWidget* owner, const char* name, const char* caption) {
  return p3::NewAction(owner, name, p3::RuQString(caption), p3::RuQString(caption));
}

// A relation array of the TK_CDRel type over the same dimension and rows
// as a one-column TK_CSDim array; the array itself copied otherwise.
TK_RArray* WorkingRelCopy(const TK_RArray* rel) {
  // A type code of 0 means the type is not available; without this test an array with code 0 would
  // match it.
  const TK_SPLDataType csdim = K_GetCSDimType();
  if (csdim.TypeCode != 0 && rel->ComplexCode == csdim.TypeCode) {
    const p3::HRef d = p3::HeapRef(K_GetCSDimCDim(rel));
    // The source names its dimension in an attribute, so the new relation gets one column for it,
    // or none when the reference is null. A negative relation type is raised to 0.
    TK_RArray* r = K_CreateCDRelRArray(&d, d ? 1 : 0, std::max(K_GetCSDimCDRType(rel), 0), true);
    const int32_t rows = rel->ElemCount;
    r->ASetColsRows(1, rows);
    // Indexes are 4 bytes each, so 5 rows copy 20 bytes. An empty source skips the copy.
    if (rows > 0) std::memcpy(r->FirstElemPtr(), rel->FirstElemPtr(), size_t(rows) * 4);
    return r;
  }
  return K_RCreateCopy(rel, 0x11);
}

}  // namespace

// Builds the values page alone; the derived frame adds the structure and links pages. It has to
// call AddLinksGrid as well, because the destructor uses the CDIRefsData created there.
TK_FrameDBlockBase::TK_FrameDBlockBase(QWidget* owner, const char* setCols, const char* setRows,
                                       const char* clearCols, const char* clearRows,
                                       std::initializer_list<const char*> valueTools)
    : QWidget(owner) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  lay->addWidget(PageControl);

  AddCDItem = CommandAction(this, "AddCDItem", "Добавить связь блока данных с измерением ...");
  RebuildCurFrame = CommandAction(this, "RebuildCurFrame", "Перестроить таблицу");
  TranspCurFrame = CommandAction(this, "TranspCurFrame", "Транспонировать таблицу");
  SetColCDRel = CommandAction(this, "SetColCDRel", setCols);
  SetRowCDRel = CommandAction(this, "SetRowCDRel", setRows);
  ClearColCDRel = CommandAction(this, "ClearColCDRel", clearCols);
  ClearRowCDRel = CommandAction(this, "ClearRowCDRel", clearRows);
  // The two set commands start disabled, while the clear commands keep their default state.
  for (QAction* a : {SetColCDRel, SetRowCDRel}) a->setEnabled(false);

  // values
  auto* data = new QWidget(PageControl);
  data->setObjectName("DataTSheet");
  auto* dl = new QVBoxLayout(data);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(p3::RuQString("Тип :"), data));
  EdElemType = new QLineEdit(data);
  EdElemType->setObjectName("EdElemType");
  EdElemType->setReadOnly(true);
  EdElemType->setMinimumWidth(160);
  top->addWidget(EdElemType, 1);
  auto* bar = new QToolBar(data);
  top->addWidget(bar);
  dl->addLayout(top);
  values_ = new TK_FrameCSDBDataEdit(data);
  dl->addWidget(values_, 1);
  for (const char* n : valueTools)
    if (QAction* a = values_->Action(n)) bar->addAction(a);
  PageControl->addTab(data, p3::RuQString("Значения"));
  // Kept as base captions, because the tab texts themselves get swapped when the grid is
  // transposed.
  RowsCaption = p3::Ru("Структура рядов");
  ColsCaption = p3::Ru("Структура колонок");

  // the commands call the frame's own methods when triggered
  Guard(AddCDItem, [this] { AddCDItemExecute(); });
  Guard(RebuildCurFrame, [this] { RebuildCurFrameExecute(); });
  Guard(TranspCurFrame, [this] { TranspCurFrameExecute(); });
  Guard(SetColCDRel, [this] { SetColCDRelExecute(); });
  Guard(SetRowCDRel, [this] { SetRowCDRelExecute(); });
  Guard(ClearColCDRel, [this] { ClearColCDRelExecute(); });
  Guard(ClearRowCDRel, [this] { ClearRowCDRelExecute(); });
}

TK_FrameDBlockBase::~TK_FrameDBlockBase() {
  // Both contexts go before the slots they work on; releasing the arrays first would leave the
  // grids with dangling data.
  values_->Data->FreeContext();
  CDIRefsData->FreeContext();
  delete CDIRefsData;
  CDIRefsData = nullptr;
  ReleaseSlot(matrix_);
  ReleaseSlot(cdiRefs_);
}

// Lays a plus and a minus button above a new grid and ties them to grid actions by name. A null
// action name leaves that button unconnected for the caller to wire, and plus, if given, receives
// the add button.
TK_FrameRAEdit* TK_FrameDBlockBase::AddButtonedGrid(QWidget* parent, QVBoxLayout* lay, const char* gridName,
                                                    const char* plusName, const char* minusName,
                                                    const char* plusAction, const char* minusAction,
                                                    QPushButton** plus) {
  auto* bar = new QHBoxLayout;
  auto* add = new QPushButton("+", parent);
  add->setObjectName(plusName);
  if (plus) *plus = add;
  auto* minus = new QPushButton("-", parent);
  minus->setObjectName(minusName);
  bar->addWidget(add);
  bar->addWidget(minus);
  bar->addStretch(1);
  lay->addLayout(bar);
  auto* grid = new TK_FrameRAEdit(parent);
  grid->setObjectName(gridName);
  lay->addWidget(grid, 1);
  for (const auto& [button, name] : {std::pair{add, plusAction}, std::pair{minus, minusAction}}) {
    if (!name) continue;
    // A structured binding cannot be captured portably, hence the plain copy. The pointer is kept
    // until the click, so the name must be a string that outlives this call, such as a literal.
    const char* action = name;
    QObject::connect(button, &QPushButton::clicked, grid, [grid, action] {
      if (QAction* a = grid->Action(action)) a->trigger();
    });
  }
  return grid;
}

void TK_FrameDBlockBase::AddLinksGrid(QWidget* parent, QVBoxLayout* lay) {
  QPushButton* plus = nullptr;
  // The null plus action leaves the button free for AddCDItem, which is connected below; minus
  // deletes a row in the grid.
  FrameCDIRefs = AddButtonedGrid(parent, lay, "FrameCDIRefs", "BtAddCDItem", "BtDelCDItem", nullptr, "DelRow", &plus);
  plus->setToolTip(AddCDItem->toolTip());
  CDIRefsData = new TK_FRAData(FrameCDIRefs);
  QObject::connect(plus, &QPushButton::clicked, AddCDItem, &QAction::trigger);
}

void TK_FrameDBlockBase::Guard(QAction* a, std::function<void()> run) {
  // The frame is the connection's context object, so the connection ends with it. The callable is
  // moved into the lambda and lives as long as the connection.
  QObject::connect(a, &QAction::triggered, this, [run = std::move(run)] { K_RunGuarded(run); });
}

void TK_FrameDBlockBase::SetOnDataChange(std::function<void()> method) { OnOuterChange = std::move(method); }

void TK_FrameDBlockBase::OuterChange() {
  if (OnOuterChange) OnOuterChange();
}

TK_RArray* TK_FrameDBlockBase::Matrix() const { return K_GetRArrayAt(&matrix_); }
TK_RArray* TK_FrameDBlockBase::CDIRefs() const { return K_GetRArrayAt(&cdiRefs_); }

// Zeroing the slot makes a second release do nothing, so it can be called on an empty slot.
void TK_FrameDBlockBase::ReleaseSlot(p3::HRef& slot) {
  if (TK_RArray* a = K_GetRArrayAt(&slot)) TK_RArray::ARelease(a);
  slot = 0;
}

void TK_FrameDBlockBase::ResetStructureCaptions() {
  PageControl->setTabText(RowsPage, p3::ToQString(RowsCaption));
  PageControl->setTabText(ColsPage, p3::ToQString(ColsCaption));
}

// Swapping twice restores the captions, so each call must match one real change of orientation.
void TK_FrameDBlockBase::SwapStructureCaptions() {
  const QString r = PageControl->tabText(RowsPage);
  PageControl->setTabText(RowsPage, PageControl->tabText(ColsPage));
  PageControl->setTabText(ColsPage, r);
}

// ---------------------------------------------------------------- commands

void TK_FrameDBlockBase::RebuildCurFrameExecute() {
  // The page in front decides which grid is rebuilt; the links grid is the fallback.
  switch (PageControl->currentIndex()) {
    case DataPage: values_->RebuildGridInfo(); break;
    case RowsPage: FrameRowECDRel->FrRACDRel->RebuildGridInfo(); break;
    case ColsPage: FrameColECDRel->FrRACDRel->RebuildGridInfo(); break;
    default: FrameCDIRefs->RebuildGridInfo(); break;
  }
}

void TK_FrameDBlockBase::TranspCurFrameExecute() {
  // The structure and links pages just turn their own grid and return. Only the values page goes
  // on to change captions and command looks.
  switch (PageControl->currentIndex()) {
    case RowsPage: FrameRowECDRel->FrRACDRel->TranspGrid(); return;
    case ColsPage: FrameColECDRel->FrRACDRel->TranspGrid(); return;
    case LinksPage: FrameCDIRefs->TranspGrid(); return;
    default: break;
  }
  values_->TranspGrid();
  transposed_ = !transposed_;
  // "rows" and "columns" keep naming what the user sees
  auto swapLook = [](QAction* a, QAction* b) {
    // The first action's look is saved before it is overwritten. Text, tip and icon change places,
    // but the handlers stay connected as the constructor set them.
    const QString t = a->text(), h = a->toolTip();
    const QIcon i = a->icon();
    a->setText(b->text());
    a->setToolTip(b->toolTip());
    a->setIcon(b->icon());
    b->setText(t);
    b->setToolTip(h);
    b->setIcon(i);
  };
  swapLook(SetRowCDRel, SetColCDRel);
  swapLook(ClearRowCDRel, ClearColCDRel);
  SwapStructureCaptions();
}

// Lets the user pick either a dimension or a ready relation for one axis, then leaves the
// attaching to PutCDRel. Without a block nothing is asked.
void TK_FrameDBlockBase::SetCDRel(bool rows) {
  if (!Block) return;
  TK_UDFilter filter;
  filter.AddItem(new TK_UDFilterClassSect(1, K_UDCDimCI));
  filter.AddItem(new TK_UDCSDimTypeFilterItem(K_cdrAny, 1));
  filter.AddItem(new TK_UDCDRelTypeFilterItem(K_cdrAny, 1));
  TN_UDBase* chosen = K_CSChooseObj(
      p3::Ru(rows ? "Выбор готового отношения или измерения для создания встроенного отношения для рядов"
                  : "Выбор готового отношения или измерения для создания встроенного отношения для колонок"),
      SelRoot ? SelRoot : K_CurArchive, &filter, nullptr);
  auto* ra = dynamic_cast<TK_UDRArray*>(chosen);
  TK_UDCDIM* dim = K_AsUDCDim(chosen);
  // A dimension passes at once; anything else must be an array object whose array is present and
  // has a relation layout.
  if (!dim && (!ra || !ra->R || !K_IsCDRelLayout(ra->R.get()))) return;
  PutCDRel(rows, chosen, ra, dim);
}

// Makes a one-column relation that selects the first count items of the dimension in order: count
// 3 gives the indexes 0, 1, 2. The caller gets the new array and has to release it or hand it on.
TK_RArray* TK_FrameDBlockBase::DimRelation(TK_UDCDIM* dim, int32_t count) {
  const p3::HRef ref = p3::HeapRef(dim);
  TK_RArray* rel = K_CreateCDRelRArray(&ref, 1, K_cdrSet, true);
  rel->ASetColsRows(1, count);
  for (int32_t i = 0; i < count; ++i) std::memcpy(rel->ElemPtr(i), &i, 4);
  return rel;
}

// ---------------------------------------------------------------- working copies

void TK_FrameDBlockBase::LoadRelation(p3::HRef ref, bool checkObj, TN_UDBase*& obj, TK_RArray*& rel, bool& owned) {
  // A reference holds either a tree object or an array. From an object the array is borrowed and
  // owned is left untouched; a bare array is copied and owned is set. Where a check fails the
  // outputs keep their values, so the caller should have cleared them, as DropRelation does.
  if (ref && !K_IsRArrayRef(ref)) {
    auto* o = static_cast<TN_UDBase*>(p3::HeapPtr(ref));
    auto* ra = dynamic_cast<TK_UDRArray*>(o);
    if (checkObj && !(ra && ra->R && K_IsCDRelLayout(ra->R.get()))) return;
    obj = o;
    // Without checkObj an object that has no array is still accepted, with a null relation.
    rel = ra ? ra->R.get() : nullptr;
  } else if (ref) {
    const auto* a = static_cast<const TK_RArray*>(p3::HeapPtr(ref));
    if (K_IsCDRelLayout(a)) {
      rel = WorkingRelCopy(a);
      owned = true;
    }
  }
}

void TK_FrameDBlockBase::DropRelation(TK_FrameECDRel* frame, TN_UDBase*& obj, TK_RArray*& rel, bool& owned) {
  // The frame's pointer goes first, so it does not refer to an array released on the next line.
  frame->Relation = nullptr;
  // A borrowed relation belongs to its tree object and is just forgotten.
  if (owned && rel) TK_RArray::ARelease(rel);
  rel = nullptr;
  owned = false;
  obj = nullptr;
}

TK_RArray* TK_FrameDBlockBase::LoadValues(const TK_RArray* block) {
  TK_SPLDataType et = block->ElemSType;
  // The array flag and the 0x300 bits are stripped, so the matrix and the type name shown use the
  // bare element type. Reference counting is passed on separately.
  et.TypeFlags &= ~uint32_t(0x300 | K_ffArray);
  TK_RArray* m = K_RCreateByTypeCode(0, block->CountsUDRefs() ? 1 : 0, et);
  m->ASetLength(block->ElemCount);
  // The shape travels with the length: 6 elements and a HighColumn of 2 make 3 columns by 2 rows.
  m->HighColumn = block->HighColumn;
  if (block->ElemCount > 0) m->SetElems(block->FirstElemPtr(), false, 0, block->ElemCount, true);
  // The slot now holds the matrix; the returned pointer refers to the same array and is not the
  // caller's to release.
  K_PutRArrayAt(&matrix_, m);
  EdElemType->setText(p3::ToQString(K_GetSPLTypeName(et)));
  return m;
}

// Gives an empty block one row to type into, unless a rows relation already sets the row count. A
// HighColumn of 2 gives 3 columns by 1 row. True tells the caller that the matrix no longer
// matches the block.
bool TK_FrameDBlockBase::AddFirstRow(const TK_RArray* block, const TK_RArray* rowsRel) {
  if (block->ElemCount != 0 || rowsRel) return false;
  Matrix()->ASetColsRows(block->HighColumn + 1, 1, true);
  return true;
}

void TK_FrameDBlockBase::NoteTransposed() {
  // Fields in columns is the normal orientation. Otherwise the grid starts out transposed, and the
  // captions are swapped once to match.
  if (values_->Modes.Has(K_ramFieldsInCols)) return;
  transposed_ = true;
  SwapStructureCaptions();
}

void TK_FrameDBlockBase::LoadLinks(const TK_RArray* block) {
  TK_RArray* links = K_RCreateByTypeName("TK_CDIRef", 0, 0);
  if (!links) return;
  // Counting is switched on before any record is filled, so the references written below fall
  // under it.
  links->SetCountUDRefs();
  if (TK_RArray* fix = K_GetDBlockFixCDRel(block)) {
    const int32_t n = fix->AColCount();
    std::vector<TK_CDIRef> refs(static_cast<size_t>(n));
    K_GetCDRelCDIRefs(fix, refs.data());
    links->ASetLength(n);
    for (int32_t i = 0; i < n; ++i) {
      // A record holds the dimension reference in its first 4 bytes and the item index in the next
      // 4; StoreLinks reads the same layout.
      auto* rec = static_cast<uint8_t*>(links->ElemPtr(i));
      K_SetUDRefField(rec, static_cast<TN_UDBase*>(p3::HeapPtr(refs[size_t(i)].CDim)), true);
      std::memcpy(rec + 4, &refs[size_t(i)].CDInd, 4);
    }
  }
  K_PutRArrayAt(&cdiRefs_, links);
  CDIRefsData->InPlace = 1;
  CDIRefsData->KeepEmpty = 1;
  TK_RAFrModeFlags add;
  for (auto f : {K_ramFieldsInCols, K_ramInsRows, K_ramAddRows, K_ramKeepOwnerHeight, K_ramKeepOwnerWidth,
                 K_ramFitColsToWindow})
    add.Include(f);
  CDIRefsData->PrepFrameByFDTypeName({}, add, 0x7000, 0, 0, "TK_FormCDIRef", "",
                                     K_GetCachedSPLType("arrayof TK_CDIRef"), &cdiRefs_);
  // Columns that come with a value list are switched to use it.
  for (TK_RAFColumn& c : CDIRefsData->Columns)
    if (!c.VEList.empty()) c.Flags.Include(K_racUseVEList);
  FrameCDIRefs->OnDataChange = [this] { OuterChange(); };
  FrameCDIRefs->Repaint();
}

// ---------------------------------------------------------------- store

void TK_FrameDBlockBase::StoreLinks() {
  // Pending grid edits must reach the working array before it is read below.
  CDIRefsData->StoreData();
  std::vector<TK_CDIRef> refs;
  if (TK_RArray* links = CDIRefs())
    for (int32_t i = 0; i < links->ElemCount; ++i) {
      const auto* rec = static_cast<const uint8_t*>(links->ElemPtr(i));
      TK_CDIRef r{K_LoadRef(rec), -1};
      std::memcpy(&r.CDInd, rec + 4, 4);
      // Rows with no dimension chosen are dropped: three rows with the middle one blank store two
      // links.
      if (r.CDim) refs.push_back(r);
    }
  auto* attrs = static_cast<uint8_t*>(Block->AttrsPtr());
  // Leaves the block unchanged if its attribute record is absent or too short to hold the 4-byte
  // link field.
  if (!attrs || Block->AttrsSize < K_dbaFixCDRel + 4) return;
  const int32_t counted = Block->CountsUDRefs() ? 1 : 0;
  TK_RArray* fix = K_GetDBlockFixCDRel(Block);
  if (!refs.empty()) {
    // The relation is created when the first links appear; an existing one is refilled in place.
    if (!fix) {
      fix = K_CreateCDRelRArray(nullptr, 0, K_cdrSet, true);
      K_SetVArrayField(attrs + K_dbaFixCDRel, p3::HeapRef(fix), counted);
    }
    K_SetCDRelByCDIRefs(fix, refs.data(), int32_t(refs.size()));
  } else if (K_LoadRef(attrs + K_dbaFixCDRel)) {
    // With no links left the field is cleared, but a field that is already empty is not touched.
    K_SetVArrayField(attrs + K_dbaFixCDRel, 0, counted);
  }
}

void TK_FrameDBlockBase::StoreValues() {
  // Brings the grid's edits into the matrix first. Block must be set, as it is used below without
  // a test.
  values_->StoreBlockData();
  if (TK_RArray* m = Matrix()) {
    // Emptied before the column count changes, so old elements are not carried over into a
    // different shape.
    Block->ASetLength(0);
    Block->HighColumn = m->HighColumn;
    Block->ASetLength(m->ElemCount);
    if (m->ElemCount > 0) Block->SetElems(m->FirstElemPtr(), false, 0, m->ElemCount, true);
  }
}

void TK_FrameDBlockBase::ResizeAxis(bool rows, int32_t count) {
  TK_RArray* m = Matrix();
  if (!m) return;
  // The grid's context is freed before the matrix changes under it, so the grid must be prepared
  // again after this call.
  values_->Data->FreeContext();
  const int32_t cols = m->AColCount(), rowCount = m->ARowCount();
  // The other axis keeps its size: from 3 columns by 4 rows, a row count of 6 gives 3 by 6.
  // Columns do not drop below 1, so a column count of 0 gives 1 by 4, whereas rows may become 0.
  if (rows) m->ASetColsRows(cols, count, true);
  else m->ASetColsRows(std::max(count, 1), rowCount, true);
}
