// The extended data-block frame: pages and sub-pages, the working copies
// of every part of the block, the choices and removals of relations, time
// stamps and attribute lists, the edits of one part carried to the others
// of its axis when the user leaves it, the layout state and the store.
#include "codes/ui/extended_block_frame.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "base/ini_values.h"
#include "codes/dimension_classes.h"
#include "codes/dimension_store.h"
#include "codes/space_indexes.h"
#include "codes/ui/attribute_list_frame.h"
#include "codes/ui/block_frames.h"
#include "codes/ui/change_protocol.h"
#include "codes/ui/relation_frames.h"
#include "codes/ui/time_stamp_frame.h"
#include "forms/frame_data.h"
#include "forms/ui/base_form.h"
#include "forms/ui/grid_frame.h"
#include "forms/ui/layout_kit.h"
#include "forms/ui/window_kit.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/paths.h"
#include "tree/record_array.h"
#include "tree/record_lists.h"
#include "tree/record_object.h"
#include "tree/subtree_scan.h"
#include "tree/type_codes.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"

namespace {

// Edits an extended data block through working parts: SetBlock takes the values, relations, time
// stamps and attribute lists out of the block, and StoreBlock writes them back. The parts of an
// axis must keep as many lines as the matrix, in the same order. An edit in one part waits until
// the user leaves its page; then PageControlChange calls LeaveData or LeaveSub, which carry the
// new line order to the other parts, mostly through Reorder. Changed says that such an edit is
// waiting, and Rows.Count and Cols.Count hold the line counts from before it. Embedded parts are
// copies owned by the frame, while parts given by an object are borrowed and shown read-only.
void ErbWarning(const char* utf8) {
  p3::CaptionMessageDlg(p3::Ru("Редактор блока"), p3::Ru(utf8), p3::mtWarning, p3::mbOK);
}

// An action of the frame whose trigger runs run (guarded).
QAction* ErbAction(QWidget* owner, const char* name, const char* caption, const char* hint, std::function<void()> run) {
  return p3::NewAction(owner, name, p3::RuQString(caption), p3::RuQString(hint ? hint : caption), std::move(run));
}

bool ErbIsRAList(const TK_RArray* a) {
  const TK_SPLDataType t = K_GetRAListType();
  // Either the array's own type or its element type identifies a list. A type code of 0 means the
  // list type is not known, and then nothing counts as a list.
  return a && t.TypeCode != 0 && (a->ComplexCode == t.TypeCode || a->ElemSType.TypeCode == K_GetRAListItemType().TypeCode);
}

// Every item array of a list brought to count values (new ones initialised).
void ErbFitList(TK_RArray* list, int32_t count) {
  // Arrays that already fit are left alone, and a negative count is taken as 0.
  if (!list) return;
  for (int32_t i = 0; i < list->ElemCount; ++i)
    if (TK_RArray* a = K_GetRArrayAt(list->ElemPtr(i)))
      if (a->ElemCount != count) a->ASetLength(std::max(count, 0));
}

// The frame's actions of the time stamps and attributes, each running its
// Execute routine.
void ErbMakeActions(TK_FrameERDBlockEdit* W) {
  W->SetColAttrs =
      ErbAction(W, "SetColAttrs", "Добавить атрибуты колонок ...", nullptr, [W] { W->SetColAttrsExecute(); });
  W->SetRowAttrs =
      ErbAction(W, "SetRowAttrs", "Добавить атрибуты рядов ...", nullptr, [W] { W->SetRowAttrsExecute(); });
  W->SetDBAttrs = ErbAction(W, "SetDBAttrs", "Задать атрибуты блока ...", "Добавить атрибуты блока ...",
                            [W] { W->SetDBAttrsExecute(); });
  W->SetColTS = ErbAction(W, "SetColTS", "Добавить время колонок ...", "Добавить привязку ко времени колонок ...",
                          [W] { W->SetColTSExecute(); });
  W->SetRowTS = ErbAction(W, "SetRowTS", "Добавить время рядов ...", "Добавить привязку ко времени рядов ...",
                          [W] { W->SetRowTSExecute(); });
  W->ClearColTS = ErbAction(W, "ClearColTS", "Удалить время колонок", "Удалить привязку ко времени колонок",
                            [W] { W->ClearColTSExecute(); });
  W->ClearRowTS = ErbAction(W, "ClearRowTS", "Удалить время рядов", "Удалить привязку ко времени рядов",
                            [W] { W->ClearRowTSExecute(); });
  W->ClearColAttrs =
      ErbAction(W, "ClearColAttrs", "Удалить атрибуты колонок", nullptr, [W] { W->ClearColAttrsExecute(); });
  W->ClearRowAttrs =
      ErbAction(W, "ClearRowAttrs", "Удалить атрибуты рядов", nullptr, [W] { W->ClearRowAttrsExecute(); });
  W->ClearDBAttrs =
      ErbAction(W, "ClearDBAttrs", "Удалить атрибуты блока", nullptr, [W] { W->ClearDBAttrsExecute(true); });
}

// The rows' and the columns' structure pages: the relation, the time
// stamps and the attributes of the axis, hidden until the axis has them.
void ErbStructurePages(TK_FrameERDBlockEdit* W) {
  // The rows come before the columns because the tabs are later addressed by RowsPage and
  // ColsPage. In the same way the three sub-pages must stay in the order of RelationSub, TimeSub
  // and AttrsSub.
  for (bool rows : {true, false}) {
    auto* pc = new QTabWidget(W->PageControl);
    pc->setObjectName(rows ? "RowsPageControl" : "ColsPageControl");
    auto* rel = p3::Named(new TK_FrameECDRel(pc), rows ? "FrameRowECDRel" : "FrameColECDRel");
    rel->NoCorUDCSDim = true;
    auto* ts = p3::Named(new TK_FrameTStamps(pc), rows ? "FrameRowsTStamps" : "FrameColsTStamps");
    auto* at = p3::Named(new TK_FrameSRAList(pc), rows ? "FrameRowsAttrs" : "FrameColsAttrs");
    pc->addTab(rel, p3::RuQString("Измерения"));
    pc->addTab(ts, p3::RuQString("Время"));
    pc->addTab(at, p3::RuQString("Атрибуты"));
    // ShowPresence reveals a sub-page once the axis has that part.
    for (int i = 0; i < 3; ++i) pc->setTabVisible(i, false);
    (rows ? W->RowsPageControl : W->ColsPageControl) = pc;
    (rows ? W->FrameRowECDRel : W->FrameColECDRel) = rel;
    (rows ? W->FrameRowsTStamps : W->FrameColsTStamps) = ts;
    (rows ? W->FrameRowsAttrs : W->FrameColsAttrs) = at;
    W->PageControl->addTab(pc, p3::ToQString(rows ? W->RowsCaption : W->ColsCaption));
  }
}

}  // namespace

// ---------------------------------------------------------------- creation

TK_FrameERDBlockEdit::TK_FrameERDBlockEdit(QWidget* owner)
    : TK_FrameDBlockBase(owner, "Добавить отношение колонок ...", "Добавить отношение рядов ...",
                         "Удалить отношение колонок", "Удалить отношение рядов",
                         {"AddCol", "InsCol", "DelCol", "AddRow", "InsRow", "DelRow", "CopyToClipBoard",
                          "PasteFromClipBoard", "ClearSelected"}) {
  setObjectName("FrameERDBlockEdit");
  FrameERDBDataEdit = p3::Named(values_, "FrameERDBDataEdit");
  ErbMakeActions(this);
  ErbStructurePages(this);

  // common links, time stamp and block attributes
  auto* info = p3::Named(new QWidget(PageControl), "CDInfoTSheet");
  p3::Row{Splitter = new QSplitter(Qt::Horizontal, info)}.AttachTo(info);
  GBRel = p3::NewGroup(Splitter, p3::RuQString("  Измерения  "), "GBRel");
  AddLinksGrid(GBRel, new QVBoxLayout(GBRel));
  GBTime = p3::NewGroup(Splitter, p3::RuQString("  Время  "), "GBTime");
  p3::Column{p3::Grow(FrameCTimeStamp = p3::Named(new TK_FrameRAEdit(GBTime), "FrameCTimeStamp"))}.AttachTo(GBTime);
  CTimeStampData = new TK_FRAData(FrameCTimeStamp);
  GBAttrs = p3::NewGroup(Splitter, p3::RuQString("  Атрибуты  "), "GBAttrs");
  FrameCAttrs =
      AddButtonedGrid(GBAttrs, new QVBoxLayout(GBAttrs), "FrameCAttrs", "BtAddCAttr", "BtDelCAttr", "AddCol", "DelCol");
  CAttrsData = new TK_FRAData(FrameCAttrs);
  // Handle 2 lies between the time and the attribute group; it is shown and hidden together with
  // the attribute group.
  Splitter2 = Splitter->handle(2);
  PageControl->addTab(info, p3::RuQString("Общие связи и атрибуты"));
  // the common time stamp's grid, prepared once over the frame's copy
  CTimeStampData->InPlace = 1;
  CTimeStampData->PrepFrameByFDTypeName({}, {K_ramKeepOwnerHeight, K_ramKeepOwnerWidth, K_ramFitColsToWindow}, 0x7000,
                                        0, 0, "TK_OneTimeStampForm", "", K_FindSPLTypeCode("TK_OneTimeStamp"),
                                        ComTimeStamp);
  // The common stamp has no lines to match with an axis, so the owner is told but Changed stays as
  // it is.
  CTimeStampData->SetOnDataChange([this] { OuterChange(); });

  for (QTabWidget* pc : {PageControl, RowsPageControl, ColsPageControl})
    QObject::connect(pc, &QTabWidget::currentChanged, this, [this](int) {
      // inPageChange_ is raised while the frame itself switches or hides tabs; without the test
      // the handler would run again in the middle of its own work.
      if (!inPageChange_) K_RunGuarded([this] { PageControlChange(); });
    });
  FrameERDBDataEdit->OnOuterChange = [this] { OwnChange(); };
  for (bool rows : {false, true}) {
    RelFrame(rows)->SetOnDataChange([this] { OwnChange(); });
    TSFrame(rows)->SetOnDataChange([this] { OwnChange(); });
    AttrsFrame(rows)->SetOnDataChange([this] { OwnChange(); });
  }
  PageControl->setTabVisible(RowsPage, false);
  PageControl->setTabVisible(ColsPage, false);
  GBAttrs->hide();
  if (Splitter2) Splitter2->hide();
}

TK_FrameERDBlockEdit::~TK_FrameERDBlockEdit() {
  // The grids point into the working parts, so their contexts are freed before those parts are
  // released.
  CTimeStampData->FreeContext();
  CAttrsData->FreeContext();
  delete CTimeStampData;
  delete CAttrsData;
  CTimeStampData = CAttrsData = nullptr;
  for (bool rows : {false, true}) {
    TSFrame(rows)->FRAData->FreeContext();
    TSFrame(rows)->AttrsFRAData->FreeContext();
    AttrsFrame(rows)->FRAData->FreeContext();
    DropRel(rows);
    DropTS(rows);
    DropAttrs(rows);
  }
  ReleaseSlot(ComAttrs);
  // The window creates the three selectors, but they belong to the frame from then on.
  delete DBAttrsSelect;
  delete RowsAttrsSelect;
  delete ColsAttrsSelect;
}

void TK_FrameERDBlockEdit::OwnChange() {
  // Unlike a bare OuterChange this also sets Changed, which makes the next page change or store
  // carry the edit to the other parts of the axis.
  Changed = true;
  OuterChange();
}

TK_RArray* TK_FrameERDBlockEdit::Stamps(const TAxis& a) {
  TK_RArray* s = K_GetRArrayAt(&a.TS);
  // A slot that holds anything but time stamps counts as empty.
  return K_IsTimeStampsRArray(s) ? s : nullptr;
}
TK_RArray* TK_FrameERDBlockEdit::AttrList(const TAxis& a) { return K_GetRArrayAt(&a.Attrs); }

int32_t TK_FrameERDBlockEdit::AxisCount(bool rows) const {
  // The matrix is the measure of an axis: stamps and attribute values are fitted to its line
  // count. Without a matrix there are no columns.
  TK_RArray* m = Matrix();
  return rows ? TK_RArray::ARowCount(m) : (m ? m->AColCount() : 0);
}

bool TK_FrameERDBlockEdit::SubVisible(bool rows, int32_t sub) const { return SubPages(rows)->isTabVisible(sub); }

// ---------------------------------------------------------------- working parts

void TK_FrameERDBlockEdit::DropRel(bool rows) {
  TAxis& a = Axis(rows);
  DropRelation(RelFrame(rows), a.RelObj, a.Rel, a.RelOwned);
}

void TK_FrameERDBlockEdit::DropTS(bool rows) {
  TAxis& a = Axis(rows);
  TSFrame(rows)->FRAData->FreeContext();
  TSFrame(rows)->AttrsFRAData->FreeContext();
  // Stamps of an object are borrowed, the slot holding just a reference to the object's array, so
  // they are forgotten and not released.
  if (!a.TSObj) ReleaseSlot(a.TS);
  a.TS = 0;
  a.TSObj = nullptr;
}

void TK_FrameERDBlockEdit::DropAttrs(bool rows) {
  AttrsFrame(rows)->FRAData->FreeContext();
  // Attribute lists are copied or newly made for the frame, so the slot can be released without
  // asking where the list came from.
  ReleaseSlot(Axis(rows).Attrs);
}

void TK_FrameERDBlockEdit::ShowPresence(bool rows, int32_t sub, bool present, QAction* set, QAction* clear) {
  // Adding and removing a part exclude each other, and without a block both are off.
  set->setEnabled(Block && !present);
  clear->setEnabled(Block && present);
  QTabWidget* pc = SubPages(rows);
  pc->setTabVisible(sub, present);
  // isTabVisible gives the tab's own flag even when its page is not on screen, so the axis page
  // stays reachable as long as one of its three parts exists.
  const bool any = pc->isTabVisible(RelationSub) || pc->isTabVisible(TimeSub) || pc->isTabVisible(AttrsSub);
  PageControl->setTabVisible(rows ? RowsPage : ColsPage, any);
}

void TK_FrameERDBlockEdit::ShowRel(bool rows, bool fixed) {
  TAxis& a = Axis(rows);
  TK_FrameECDRel* fr = RelFrame(rows);
  const bool present = a.Rel != nullptr;
  // Editing needs a relation embedded in this block and not tied to an object through
  // K_GetCDRelCUDCSDim; anything else belongs elsewhere and is shown read-only.
  const bool editable = present && a.RelOwned && !K_GetCDRelCUDCSDim(a.Rel);
  ShowPresence(rows, RelationSub, present, rows ? SetRowCDRel : SetColCDRel, rows ? ClearRowCDRel : ClearColCDRel);
  fr->SelRoot = SelRoot;
  fr->NoCorUDCSDim = true;
  fr->FixedType = !editable;
  fr->ReadOnlyMode = !editable;
  // Fixed means that another part sets the number of lines: tuples may be edited but not added or
  // removed.
  fr->FixedRowCount = fixed;
  fr->SetRelation(present ? a.Rel : nullptr);
}

void TK_FrameERDBlockEdit::ShowTS(bool rows, bool fixed) {
  TAxis& a = Axis(rows);
  TK_FrameTStamps* fr = TSFrame(rows);
  const bool present = Stamps(a) != nullptr;
  ShowPresence(rows, TimeSub, present, rows ? SetRowTS : SetColTS, rows ? ClearRowTS : ClearColTS);
  fr->ReadOnly = a.TSObj != nullptr;
  fr->FixedCount = fixed;
  fr->SetTimeStamps(&a.TS, {K_ramKeepOwnerHeight, K_ramKeepOwnerWidth});
}

void TK_FrameERDBlockEdit::ShowAttrs(bool rows, bool storeFirst, int32_t count, bool fixed) {
  TAxis& a = Axis(rows);
  TK_FrameSRAList* fr = AttrsFrame(rows);
  const bool present = AttrList(a) != nullptr;
  ShowPresence(rows, AttrsSub, present, rows ? SetRowAttrs : SetColAttrs, rows ? ClearRowAttrs : ClearColAttrs);
  // Saves the edits still in the grid before the list is refitted. Callers that have just
  // reordered the list pass false, since storing the grid again would put the old order back.
  if (storeFirst && present) fr->StoreData();
  // ErbFitList may change the arrays under the grid, so the grid lets go of them first.
  fr->FRAData->FreeContext();
  if (!present) return;
  ErbFitList(AttrList(a), count);
  fr->FixedCount = fixed;
  fr->SetList(&a.Attrs, count, {K_ramKeepOwnerHeight, K_ramKeepOwnerWidth});
}

void TK_FrameERDBlockEdit::ShowData() {
  FrameERDBDataEdit->SetBlockData(&matrix_, Cols.Rel, Rows.Rel, {}, {});
}

void TK_FrameERDBlockEdit::SetRebuildMenu() {
  if (!RebuildButton) return;
  TK_FrameRAEdit* grid = nullptr;
  switch (PageControl->currentIndex()) {
    case DataPage: grid = FrameERDBDataEdit; break;
    case CDInfoPage: grid = FrameCDIRefs; break;
    case RowsPage:
      if (RowsPageControl->currentIndex() == RelationSub) grid = FrameRowECDRel->FrRACDRel;
      break;
    case ColsPage:
      if (ColsPageControl->currentIndex() == RelationSub) grid = FrameColECDRel->FrRACDRel;
      break;
    default: break;
  }
  // Pages without such a grid, the time and attribute pages, leave the button with its last menu.
  if (grid && grid->PURebuildViewMenu) RebuildButton->setMenu(grid->PURebuildViewMenu);
}

// ---------------------------------------------------------------- showing a block

void TK_FrameERDBlockEdit::SetBlock(TK_RArray* block) {
  // The tab is switched while the working parts still belong to the old block, so the page handler
  // must not run.
  inPageChange_ = true;
  ResetStructureCaptions();
  PageControl->setCurrentIndex(DataPage);
  inPageChange_ = false;
  Block = block;
  // First the grids let go of their data, then the parts are released; the other order would leave
  // the grids on freed arrays.
  FrameERDBDataEdit->Data->FreeContext();
  CDIRefsData->FreeContext();
  CAttrsData->FreeContext();
  for (bool rows : {false, true}) {
    DropRel(rows);
    DropTS(rows);
    DropAttrs(rows);
  }
  ReleaseSlot(matrix_);
  ReleaseSlot(cdiRefs_);
  ReleaseSlot(ComAttrs);
  std::memset(ComTimeStamp, 0, sizeof ComTimeStamp);
  transposed_ = false;
  Changed = false;
  const auto* attrs = block ? static_cast<const uint8_t*>(block->AttrsPtr()) : nullptr;
  // The size of the attribute record tells an extended block from others: a shorter record lacks
  // the fields read below. Such a block is treated like none at all.
  if (!block || !attrs || block->AttrsSize < K_dbaERSize) {
    // nothing (or no extended block) to show
    Block = nullptr;
    // Showing the emptied parts hides the sub-pages, and with Block null it also disables the
    // commands of both axes.
    for (bool rows : {false, true}) {
      ShowRel(rows, false);
      ShowTS(rows, false);
      ShowAttrs(rows, false, 0, false);
    }
    FrameERDBDataEdit->SetBlockData(nullptr, nullptr, nullptr, {}, {});
    EdElemType->clear();
    ClearDBAttrsExecute(false);
    CTimeStampData->SetNewData(ComTimeStamp);
    return;
  }
  // Comes before the axes because AxisCount, used below to fit the stamps, reads the matrix.
  LoadValues(block);
  // the parts of the axes
  for (bool rows : {false, true}) {
    TAxis& a = Axis(rows);
    LoadRelation(K_LoadRef(attrs + (rows ? K_dbaRowsCSDim : K_dbaColsCSDim)), true, a.RelObj, a.Rel, a.RelOwned);
    const p3::HRef ts = K_LoadRef(attrs + (rows ? K_dbaRowsTimeStamps : K_dbaColsTimeStamps));
    // The field holds either an embedded array or a tree object; the two are told apart here. An
    // object without time stamps in it is passed over, and the axis shows none.
    if (ts && !K_IsRArrayRef(ts)) {
      auto* ra = dynamic_cast<TK_UDRArray*>(static_cast<TN_UDBase*>(p3::HeapPtr(ts)));
      if (ra && ra->R && K_IsTimeStampsRArray(ra->R.get())) {
        a.TSObj = ra;
        // Borrowed from the object; TSObj being set is what keeps DropTS from releasing it.
        a.TS = p3::HeapRef(ra->R.get());
      }
    } else if (ts) {
      const auto* s = static_cast<const TK_RArray*>(p3::HeapPtr(ts));
      if (K_IsTimeStampsRArray(s)) {
        // A copy, so edits stay in the frame until StoreBlock.
        TK_RArray* c = K_RCreateCopy(s, 0x11);
        // stamps fewer or more than the axis's lines are brought to them
        c->ASetLength(AxisCount(rows));
        K_PutRArrayAt(&a.TS, c);
      }
    }
    const TK_RArray* al = K_GetRArrayAt(attrs + (rows ? K_dbaRowsAttrs : K_dbaColsAttrs));
    if (ErbIsRAList(al)) K_PutRArrayAt(&a.Attrs, K_RCreateCopy(al, 0x11));
  }
  // Done before the parts are shown, so that their grids are built with the line that may have
  // been added.
  const bool fresh = AddFirstRow(block, Rows.Rel);
  for (bool rows : {false, true}) {
    const TAxis& a = Axis(rows);
    const bool relEditable = a.Rel && a.RelOwned && !K_GetCDRelCUDCSDim(a.Rel);
    // Here it is settled which part may change the number of lines. Relation rows are locked by an
    // object's stamps, stamps by an object's relation, and attributes by either a relation or
    // stamps. With just an attribute list the user may add and remove lines in it.
    ShowRel(rows, !relEditable || a.TSObj);
    ShowTS(rows, !a.TS || a.TSObj || a.RelObj);
    ShowAttrs(rows, false, AxisCount(rows), a.Rel || a.TS);
  }
  ShowData();
  NoteTransposed();
  // These are the old counts against which the next edit is measured.
  Rows.Count = AxisCount(true);
  Cols.Count = AxisCount(false);
  LoadLinks(block);
  // the common time stamp, held whole
  std::memcpy(ComTimeStamp, attrs + K_dbaComTimeStamp, sizeof ComTimeStamp);
  CTimeStampData->SetNewData(ComTimeStamp);
  FrameCTimeStamp->Repaint();
  // block attributes
  const TK_RArray* ca = K_GetRArrayAt(attrs + K_dbaComAttrs);
  if (ErbIsRAList(ca)) {
    K_PutRArrayAt(&ComAttrs, K_RCreateCopy(ca, 0x11));
    // These attributes describe the block as a whole, so each of them has a single value.
    ErbFitList(K_GetRArrayAt(&ComAttrs), 1);
    ShowDBAttrs();
  } else {
    ClearDBAttrsExecute(false);
  }
  // The tab switches above were kept from the handler, so the pages left next time are noted here.
  PrevPage = DataPage;
  PrevRowsSub = RowsPageControl->currentIndex();
  PrevColsSub = ColsPageControl->currentIndex();
  SetRebuildMenu();
  // The added row is not yet in the block itself, so the owner hears of it as a change.
  if (fresh) OuterChange();
}

// ---------------------------------------------------------------- page changes

void TK_FrameERDBlockEdit::Reorder(bool rows, std::vector<int32_t> order, int32_t oldCount, int32_t skip) {
  for (int32_t& o : order)
    if (o >= oldCount) o = -1;
  TAxis& a = Axis(rows);
  // The matrix is about to be rebuilt, so the value grid must not keep hold of it;
  // PageControlChange shows the values again afterwards.
  FrameERDBDataEdit->Data->FreeContext();
  K_ReorderMatrixLines(Matrix(), rows, order);
  const int32_t n = int32_t(order.size());
  // skip names the part the edit came from, 1 for the relation, 2 for the stamps, 3 for the
  // attributes. That part is already stored in its new order, and reordering it again would
  // scramble it.
  if (skip != 3 && AttrList(a)) {
    TK_RArray* list = AttrList(a);
    for (int32_t i = 0; i < list->ElemCount; ++i)
      if (TK_RArray* item = K_GetRArrayAt(list->ElemPtr(i))) {
        // every value array kept to its own length before it is reordered
        item->ASetLength(oldCount);
        K_ReorderMatrixLines(item, true, order);
      }
    ShowAttrs(rows, false, n, a.Rel || a.TS);
  }
  if (skip != 2 && a.TS && !a.TSObj) {
    TSFrame(rows)->StoreData();
    // Looked up again after StoreData, which may have put another array into the slot.
    if (TK_RArray* s = Stamps(a)) {
      s->ASetLength(oldCount);
      K_ReorderMatrixLines(s, true, order);
    }
    ShowTS(rows, a.RelObj != nullptr);
  }
  // An object's relation is shared with the tree and therefore not reordered.
  if (skip != 1 && a.Rel && a.RelOwned) {
    RelFrame(rows)->StoreRelation();
    K_ReorderMatrixLines(a.Rel, true, order);
    ShowRel(rows, a.TSObj != nullptr);
  }
}

bool TK_FrameERDBlockEdit::LeaveSub(bool rows, int32_t sub) {
  TAxis& a = Axis(rows);
  const int32_t oldCount = rows ? Rows.Count : Cols.Count;
  // Returns true when the lines of the axis may have changed, which makes the caller redraw the
  // values. Borrowed relations cannot be edited here and have nothing to carry over.
  if (sub == RelationSub && a.Rel && a.RelOwned && SubVisible(rows, RelationSub)) {
    TK_FrameECDRel* fr = RelFrame(rows);
    const std::vector<TN_UDBase*> dims = fr->FrRACDRel->GetCDims();
    const int32_t shownRows = std::max(fr->FrRACDRel->GetDataRowInd(-1), 0);
    // A relation left without its one dimension, or a column relation left without rows, is
    // removed and the matrix keeps its lines. A row relation without rows goes on instead, with an
    // empty order.
    if ((dims.size() == 1 && !dims[0]) || (!rows && shownRows == 0)) {
      ClearCDRel(rows);
      return true;
    }
    // Order and old row count are both read before StoreRelation, which writes the rows in their
    // new order. A relation of 3 rows with {1, 3, 0} gives {1, -1, 0}: row 2 is gone and a new one
    // stands between the others.
    const std::vector<int32_t> order = fr->GetRowsOrder(false);
    const int32_t relOld = a.Rel->ARowCount();
    fr->StoreRelation();
    std::vector<int32_t> o = order;
    for (int32_t& v : o)
      if (v >= relOld) v = -1;
    ShowRel(rows, a.TSObj != nullptr);
    Reorder(rows, o, oldCount, 1);
    return true;
  }
  if (sub == TimeSub && a.TS && !a.TSObj && SubVisible(rows, TimeSub)) {
    TK_FrameTStamps* fr = TSFrame(rows);
    // With no stamp left the part itself goes, while the lines of the axis stay.
    if (std::max(fr->FrameRAEdit->GetDataRowInd(-1), 0) == 0) {
      ClearTS(rows);
      return true;
    }
    // As with the relation, order and old length are taken before StoreData.
    std::vector<int32_t> order = fr->GetRowsOrder(false);
    const int32_t tsOld = Stamps(a) ? Stamps(a)->ElemCount : 0;
    for (int32_t& v : order)
      if (v >= tsOld) v = -1;
    fr->StoreData();
    ShowTS(rows, a.RelObj != nullptr);
    Reorder(rows, order, oldCount, 2);
    return true;
  }
  // Attributes can lead the axis only when it has neither relation nor stamps; beside one of those
  // their length is fixed and there is no order to carry over.
  if (sub == AttrsSub && AttrList(a) && !SubVisible(rows, RelationSub) && !SubVisible(rows, TimeSub)) {
    TK_FrameSRAList* fr = AttrsFrame(rows);
    std::vector<int32_t> order = fr->GetRowsOrder(false);
    fr->StoreData();
    // the list was stored in its new order: only the values follow
    Reorder(rows, order, oldCount, 3);
    ShowAttrs(rows, false, int32_t(order.size()), false);
    return true;
  }
  return false;
}

void TK_FrameERDBlockEdit::LeaveData() {
  bool stored = false;
  for (bool rows : {true, false}) {
    TAxis& a = Axis(rows);
    // Covers an axis described by attributes alone, where lines added, moved or deleted in the
    // value grid must be followed by the attribute values.
    if (!AttrList(a) || SubVisible(rows, RelationSub) || SubVisible(rows, TimeSub)) continue;
    const std::vector<int32_t>& inds = rows ? FrameERDBDataEdit->RowInds : FrameERDBDataEdit->ColInds;
    const int32_t n =
        std::max(rows ? FrameERDBDataEdit->GetDataRowInd(-1) : FrameERDBDataEdit->GetDataColInd(-1), 0);
    std::vector<int32_t> order;
    // Data line i is entry i + 1 of the map; the size test stops the loop if the map is shorter
    // than the count.
    for (int32_t i = 0; i < n && size_t(i) + 1 < inds.size(); ++i) order.push_back(inds[size_t(i) + 1]);
    // One store writes the matrix for both axes, so the second pass leaves it out.
    if (!stored) FrameERDBDataEdit->StoreBlockData();
    stored = true;
    const int32_t oldCount = rows ? Rows.Count : Cols.Count;
    // the matrix is already in the new order: only the list follows
    TK_RArray* list = AttrList(a);
    for (int32_t& o : order)
      if (o >= oldCount) o = -1;
    for (int32_t i = 0; i < list->ElemCount; ++i)
      if (TK_RArray* item = K_GetRArrayAt(list->ElemPtr(i))) {
        item->ASetLength(oldCount);
        K_ReorderMatrixLines(item, true, order);
      }
    ShowAttrs(rows, false, AxisCount(rows), false);
  }
}

void TK_FrameERDBlockEdit::PageControlChange() {
  SetRebuildMenu();
  const int32_t page = PageControl->currentIndex(), rowsSub = RowsPageControl->currentIndex(),
                colsSub = ColsPageControl->currentIndex();
  const int32_t prevPage = PrevPage, prevRowsSub = PrevRowsSub, prevColsSub = PrevColsSub;
  // Updated before the early return below, so the record of the last page stays right even when
  // there is nothing to carry.
  PrevPage = page;
  PrevRowsSub = rowsSub;
  PrevColsSub = colsSub;
  if (!Block || !Changed) return;
  // Removing an emptied part hides tabs, and Qt may then select another one; the flag keeps that
  // from starting this handler again.
  inPageChange_ = true;
  bool reordered = false;
  if (prevPage == DataPage && page != DataPage) LeaveData();
  for (bool rows : {true, false}) {
    const int32_t structPage = rows ? RowsPage : ColsPage;
    const int32_t prevSub = rows ? prevRowsSub : prevColsSub, sub = rows ? rowsSub : colsSub;
    // A sub-page is left either by going to another main page or by choosing another tab beside
    // it.
    const bool left = prevPage == structPage && (page != structPage || sub != prevSub);
    // LeaveSub stands first in the condition because it must run even if the other axis has
    // already set reordered.
    if (left) reordered = LeaveSub(rows, prevSub) || reordered;
  }
  if (prevPage == CDInfoPage && page != CDInfoPage) {
    CDIRefsData->StoreData();
    // When the user has deleted the last attribute column, the list is removed as a whole. The
    // window already knows of the change, hence false.
    if (K_GetRArrayAt(&ComAttrs) && std::max(FrameCAttrs->GetDataColInd(-1), 0) == 0) ClearDBAttrsExecute(false);
  }
  // The edit has reached the other parts, so the present counts become the base for the next one.
  Rows.Count = AxisCount(true);
  Cols.Count = AxisCount(false);
  Changed = false;
  if (reordered) ShowData();
  inPageChange_ = false;
}

// ---------------------------------------------------------------- commands

void TK_FrameERDBlockEdit::AddCDItemExecute() {
  if (!Block || !CDIRefs()) return;
  // The links array is passed as a function, not as a pointer, so it can be looked up again after
  // it has been replaced.
  K_AddBlockCDILink(FrameCDIRefs, [this] { return CDIRefs(); }, Rows.Rel, Cols.Rel, SelRoot, &ErbWarning);
}

// Takes either a dimension d, from which an embedded relation is made, or a relation object, whose
// array ra->R is used directly. The axis then follows the relation's row count, and the stamps,
// matrix and attributes are brought to it.
void TK_FrameERDBlockEdit::PutCDRel(bool rows, TN_UDBase* chosen, TK_UDRArray* ra, TK_UDCDIM* d) {
  TAxis& a = Axis(rows);
  // Edits in the value grid have to be in the matrix before the lines are counted and resized.
  FrameERDBDataEdit->StoreBlockData();
  const int32_t current = AxisCount(rows);
  // a relation object must match stamps given by an object
  if (!d && a.TSObj && ra->R->ARowCount() != current) return;
  DropRel(rows);
  int32_t count = current;
  if (d) {
    // stamps given by an object keep the axis's length
    if (!a.TSObj) count = std::min(count, K_CDimElemCount(d));
    a.Rel = DimRelation(d, count);
    a.RelOwned = true;
  } else {
    a.RelObj = chosen;
    // Borrowed from the chosen object; StoreBlock later writes a reference to the object and not a
    // copy.
    a.Rel = ra->R.get();
    count = a.Rel->ARowCount();
  }
  ShowRel(rows, a.TSObj != nullptr);
  if (a.TS && !a.TSObj) {
    TSFrame(rows)->StoreData();
    if (TK_RArray* s = Stamps(a)) s->ASetLength(count);
    ShowTS(rows, true);
  }
  ResizeAxis(rows, count);
  ShowData();
  // The attribute grid may hold edits not yet in the list, so they are stored before the list is
  // cut or extended to count.
  if (AttrList(a)) ShowAttrs(rows, true, count, true);
  (rows ? Rows : Cols).Count = AxisCount(rows);
  OuterChange();
}

void TK_FrameERDBlockEdit::ClearCDRel(bool rows) {
  TAxis& a = Axis(rows);
  // Read before DropRel clears RelObj.
  const bool wasObj = a.RelObj != nullptr;
  FrameERDBDataEdit->Data->FreeContext();
  DropRel(rows);
  // A relation object had locked the number of stamps; without it the user may add and remove them
  // again.
  if (a.TS && !a.TSObj && wasObj) ShowTS(rows, false);
  ShowRel(rows, false);
  ShowData();
  if (AttrList(a)) ShowAttrs(rows, true, AxisCount(rows), a.TS != 0);
  OuterChange();
}

void TK_FrameERDBlockEdit::SetTS(bool rows) {
  if (!Block) return;
  TAxis& a = Axis(rows);
  TK_UDFilter filter;
  filter.AddItem(new TK_UDFilterExtType(1, K_GetTimeStampsType()));
  TN_UDBase* chosen =
      K_CSChooseObj(p3::Ru(rows ? "Выбор набора меток времени для рядов" : "Выбор набора меток времени для колонок"),
                    SelRoot ? SelRoot : K_CurArchive, &filter, nullptr);
  if (!chosen) return;  // cancelled
  FrameERDBDataEdit->StoreBlockData();
  const int32_t current = AxisCount(rows);
  auto* ra = dynamic_cast<TK_UDRArray*>(chosen);
  // The choice may be confirmed on something without time stamps, such as a folder; that leads to
  // the embedded stamps further down.
  const bool isObj = ra && ra->R && K_IsTimeStampsRArray(ra->R.get());
  if (isObj) {
    const int32_t n = ra->R->ElemCount;
    // An object's relation cannot be resized from here, so stamps of another length are refused
    // while the old ones are still in place.
    if (a.RelObj && n != current) {
      ErbWarning("Набор меток времени не соответствует отношению");
      return;
    }
    DropTS(rows);
    a.TSObj = chosen;
    a.TS = p3::HeapRef(ra->R.get());
    if (n != current) {
      // the axis follows the stamps as it follows a chosen relation
      if (a.Rel && a.RelOwned) {
        // Stores the pending edits first, since the relation is resized and shown again from its
        // array.
        RelFrame(rows)->StoreRelation();
        const int32_t had = a.Rel->ElemCount;
        a.Rel->ASetColsRows(a.Rel->AColCount(), n, true);
        // appended tuples name no element yet
        const int32_t none = -1;
        // ElemCount counts single cells: a relation of 2 columns growing from 3 to 4 rows goes
        // from 6 to 8 elements, and cells 6 and 7 get -1.
        for (int32_t i = had; i < a.Rel->ElemCount; ++i) std::memcpy(a.Rel->ElemPtr(i), &none, 4);
      }
      ResizeAxis(rows, n);
      ShowData();
    }
  } else {
    // confirmed without an object: embedded stamps 0, 1, 2, ...
    DropTS(rows);
    TK_RArray* s = K_RCreateByTypeName("TK_TimeStamps", current);
    if (!s) return;
    // The stamps are numbered by line, so an axis of 3 lines gets 0, 1 and 2.
    for (int32_t i = 0; i < current; ++i) std::memcpy(s->ElemPtr(i), &i, 4);
    K_PutRArrayAt(&a.TS, s);
  }
  ShowTS(rows, a.RelObj != nullptr);
  if (a.Rel && a.RelOwned) ShowRel(rows, true);
  if (AttrList(a)) ShowAttrs(rows, true, AxisCount(rows), true);
  (rows ? Rows : Cols).Count = AxisCount(rows);
  OuterChange();
}

void TK_FrameERDBlockEdit::ClearTS(bool rows) {
  TAxis& a = Axis(rows);
  // Read before DropTS clears TSObj. Stamps of an object had locked the relation's rows, and these
  // are freed below.
  const bool wasObj = a.TSObj != nullptr;
  DropTS(rows);
  if (a.Rel && a.RelOwned && wasObj) ShowRel(rows, false);
  ShowTS(rows, false);
  if (AttrList(a)) ShowAttrs(rows, true, AxisCount(rows), a.Rel != nullptr);
  OuterChange();
}

// Returns a new list, which the caller puts into a slot, or null when nothing was chosen or the
// choice does not fit. The chosen record holds up to three strings: the list type, a text for the
// list's own attributes, and a third that asks for its columns.
TK_RArray* TK_FrameERDBlockEdit::ChooseAttrType(TK_TreeViewSelect* select, int32_t count) {
  if (!select || select->CountItems() == 0) {
    ErbWarning("Отсутствуют параметры типа атрибутов");
    return nullptr;
  }
  // With several candidates the user picks one; a single candidate is taken without a question.
  if (select->CountItems() > 1) {
    std::string path;
    if (!select->SelectObj(path) || !select->Selected) return nullptr;
  } else if (!select->Selected) {
    // the single candidate: counted afresh, the count selects it
    select->CandidateCount = 0;
    select->CountItems();
  }
  const auto* s = static_cast<const uint8_t*>(select->GetSelectedData());
  if (!s || select->RecordCount < 1) return nullptr;
  const TK_SPLDataType str(K_isString, 0);
  // The record is read as a row of 4-byte string references, so string k starts at 4 * k.
  auto text = [&](int32_t k) { return K_SPLValueToString(s + 4 * k, str, 0, ""); };
  const std::string first = text(0);
  if (first != "TK_RAList") {
    p3::CaptionMessageDlg(p3::Ru("Редактор блока"), p3::Ru("Неверный тип атрибутов - ") + first, p3::mtWarning,
                          p3::mbOK);
    return nullptr;
  }
  TK_RArray* list = K_RCreateByTypeName("TK_RAList", 0);
  if (!list) return nullptr;
  std::string err;
  // RecordCount is tested before each further string, as a shorter record has no text there.
  if (select->RecordCount > 1) K_SPLValueFromString(list->AttrsPtr(), text(1), err, str);
  if (select->RecordCount > 2 && !text(2).empty()) {
    int32_t added = 0;
    K_PrepRAListByColumns(0, list, count, added);
  }
  return list;
}

void TK_FrameERDBlockEdit::SetAttrs(bool rows) {
  if (!Block) return;
  TAxis& a = Axis(rows);
  // Stores the value grid first, so that count includes the lines the user has added or removed.
  FrameERDBDataEdit->StoreBlockData();
  const int32_t count = AxisCount(rows);
  TK_RArray* list = ChooseAttrType(rows ? RowsAttrsSelect : ColsAttrsSelect, count);
  if (!list) return;
  // The old list goes only after a new one has been made; a cancelled choice returns above and
  // keeps it.
  DropAttrs(rows);
  K_PutRArrayAt(&a.Attrs, list);
  ShowAttrs(rows, false, count, a.Rel || a.TS);
  OuterChange();
}

void TK_FrameERDBlockEdit::ClearAttrs(bool rows) {
  DropAttrs(rows);
  ShowAttrs(rows, false, 0, false);
  OuterChange();
}

void TK_FrameERDBlockEdit::ShowDBAttrs() {
  // isHidden tells whether the group itself was hidden; isVisible would also be false whenever
  // another page is in front.
  const bool wasHidden = GBAttrs->isHidden();
  GBAttrs->show();
  if (Splitter2) Splitter2->show();
  if (wasHidden) {
    QList<int> sizes = Splitter->sizes();
    if (sizes.size() == 3) {
      // The group returning to view gets half the width of the time group: 301 pixels become 151
      // for the time and 150 for the attributes.
      sizes[2] = sizes[1] / 2;
      sizes[1] -= sizes[2];
      Splitter->setSizes(sizes);
    }
  }
  SetDBAttrs->setEnabled(false);
  ClearDBAttrs->setEnabled(Block != nullptr);
  CAttrsData->FreeContext();
  CAttrsData->PrepFrameByRAAttrs({}, {K_ramKeepOwnerHeight, K_ramKeepOwnerWidth}, {}, 1, p3::Ru("Атрибуты блока"),
                                 &ComAttrs);
  CAttrsData->SetOnDataChange([this] { OuterChange(); });
}

void TK_FrameERDBlockEdit::SetDBAttrsExecute() {
  if (!Block) return;
  TK_RArray* list = ChooseAttrType(DBAttrsSelect, 1);
  if (!list) return;
  // The grid lets go of the old list before its slot is released and filled again.
  CAttrsData->FreeContext();
  ReleaseSlot(ComAttrs);
  K_PutRArrayAt(&ComAttrs, list);
  ShowDBAttrs();
  OuterChange();
}

void TK_FrameERDBlockEdit::ClearDBAttrsExecute(bool byUser) {
  GBAttrs->hide();
  if (Splitter2) Splitter2->hide();
  SetDBAttrs->setEnabled(Block != nullptr);
  ClearDBAttrs->setEnabled(false);
  CAttrsData->FreeContext();
  ReleaseSlot(ComAttrs);
  // Loading a block and leaving the page call this with false, so that they do not count as a
  // change made by the user.
  if (byUser) OuterChange();
}

// ---------------------------------------------------------------- state

void TK_FrameERDBlockEdit::StateToMemIni(std::string_view section) {
  N_IntToMemIni(section, "GBRel.Width", GBRel->width());
  N_IntToMemIni(section, "GBTime.Width", GBTime->width());
  N_IntToMemIni(section, "PC.TabIndex", PageControl->currentIndex());
  N_IntToMemIni(section, "RPC.TabIndex", RowsPageControl->currentIndex());
  N_IntToMemIni(section, "CPC.TabIndex", ColsPageControl->currentIndex());
  N_BoolToMemIni(section, "GBAttrs.Visible", !GBAttrs->isHidden());
  FrameRowsTStamps->StepToMemIni(section, "Rows");
  FrameColsTStamps->StepToMemIni(section, "Cols");
}

void TK_FrameERDBlockEdit::MemIniToState(std::string_view section) {
  QList<int> sizes = Splitter->sizes();
  if (sizes.size() == 3) {
    // The present width is the default, so a missing key changes nothing. The third width stays as
    // it is, and the splitter shares out any difference.
    sizes[0] = N_MemIniToInt(section, "GBRel.Width", GBRel->width());
    sizes[1] = N_MemIniToInt(section, "GBTime.Width", GBTime->width());
    Splitter->setSizes(sizes);
  }
  auto page = [&](QTabWidget* pc, const char* key) {
    const int32_t i = N_MemIniToInt(section, key, pc->currentIndex());
    // A stored page may not exist for the present block, for instance the rows page of a block
    // without row parts; the current page is then kept.
    if (i >= 0 && i < pc->count() && pc->isTabVisible(i)) pc->setCurrentIndex(i);
  };
  // The handler is not held back here, so each switch also updates the rebuild menu and the record
  // of the last page.
  page(RowsPageControl, "RPC.TabIndex");
  page(ColsPageControl, "CPC.TabIndex");
  page(PageControl, "PC.TabIndex");
  // The stored state can only hide the group, and not while the block has attributes to show.
  if (!N_MemIniToBool(section, "GBAttrs.Visible", !GBAttrs->isHidden()) && !K_GetRArrayAt(&ComAttrs)) {
    GBAttrs->hide();
    if (Splitter2) Splitter2->hide();
  }
  FrameRowsTStamps->MemIniToStep(section, "Rows");
  FrameColsTStamps->MemIniToStep(section, "Cols");
}

// ---------------------------------------------------------------- store

void TK_FrameERDBlockEdit::StoreBlock() {
  if (!Block) return;
  // The store takes place on the data page, so that an edit waiting on another page is carried
  // over first.
  if (PageControl->currentIndex() != DataPage) {
    inPageChange_ = true;
    PageControl->setCurrentIndex(DataPage);
    inPageChange_ = false;
    // Called directly because the signal was held back during the switch; this also carries the
    // edit to the other parts before anything is written.
    PageControlChange();
  } else if (Changed) {
    // the value grid's own edits carried to the attribute lists
    LeaveData();
    Rows.Count = AxisCount(true);
    Cols.Count = AxisCount(false);
    Changed = false;
  }
  // Whether the block counts its references to tree objects; the flag goes with every field set
  // below, so old and new references are handled alike.
  const bool counted = Block->CountsUDRefs();
  const int32_t cflag = counted ? 1 : 0;
  auto* attrs = static_cast<uint8_t*>(Block->AttrsPtr());
  // common links
  StoreLinks();
  // time stamps: objects by reference, embedded ones as copies
  for (bool rows : {true, false}) {
    TAxis& a = Axis(rows);
    uint8_t* field = attrs + (rows ? K_dbaRowsTimeStamps : K_dbaColsTimeStamps);
    if (a.TSObj) {
      // The object itself is referenced, so the block keeps following the object's stamps.
      K_SetVArrayField(field, p3::HeapRef(a.TSObj), cflag);
    } else if (TK_RArray* s = Stamps(a)) {
      TSFrame(rows)->StoreData();
      // Looked up again, because StoreData may have put another array into the slot.
      s = Stamps(a);
      // The block gets its own copy and the frame keeps the working one, so later edits do not
      // reach the block before the next store.
      K_SetVArrayField(field, p3::HeapRef(K_RCreateCopy(s, 0x11)), cflag);
    } else {
      K_SetVArrayField(field, 0, cflag);
    }
  }
  // attribute lists
  for (bool rows : {true, false}) {
    TAxis& a = Axis(rows);
    uint8_t* field = attrs + (rows ? K_dbaRowsAttrs : K_dbaColsAttrs);
    if (TK_RArray* l = AttrList(a)) {
      AttrsFrame(rows)->StoreData();
      l = AttrList(a);
      K_SetVArrayField(field, p3::HeapRef(K_RCreateCopy(l, 0x11)), cflag);
    } else {
      K_SetVArrayField(field, 0, cflag);
    }
  }
  std::memcpy(attrs + K_dbaComTimeStamp, ComTimeStamp, sizeof ComTimeStamp);
  // block attributes: a cleared list leaves the block without them
  if (K_GetRArrayAt(&ComAttrs)) {
    CAttrsData->StoreData();
    K_SetVArrayField(attrs + K_dbaComAttrs, p3::HeapRef(K_RCreateCopy(K_GetRArrayAt(&ComAttrs), 0x11)), cflag);
  } else {
    K_SetVArrayField(attrs + K_dbaComAttrs, 0, cflag);
  }
  StoreValues();
  // relations: objects by reference, embedded ones as copies (the values
  // may have moved the block's buffer, attributes and all)
  attrs = static_cast<uint8_t*>(Block->AttrsPtr());
  for (bool rows : {false, true}) {
    TAxis& a = Axis(rows);
    uint8_t* field = attrs + (rows ? K_dbaRowsCSDim : K_dbaColsCSDim);
    // An object's relation is stored as a reference to the object, an embedded one as a copy; an
    // axis without a relation has its field cleared, which removes one the block had before.
    if (a.RelObj) K_SetVArrayField(field, p3::HeapRef(a.RelObj), cflag);
    else if (a.Rel) K_SetVArrayField(field, p3::HeapRef(K_RCreateCopy(a.Rel, 0x11)), cflag);
    else K_SetVArrayField(field, 0, cflag);
  }
}
