// The extended data-block frame: pages and sub-pages, the working copies
// of every part of the block, the choices and removals of relations, time
// stamps and attribute lists, the edits of one part carried to the others
// of its axis when the user leaves it, the layout state and the store.
#include "codes/ui/extended_block_frame.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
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

// Places inside TK_ERDBAttrs.
constexpr int32_t kErbColsTS = 12, kErbRowsTS = 16, kErbComTS = 20, kErbColsAttrs = 33, kErbRowsAttrs = 37,
                  kErbComAttrs = 41, kErbAttrsSize = 45;

void ErbWarning(const char* utf8) {
  p3::CaptionMessageDlg(p3::Ru("Редактор блока"), p3::Ru(utf8), p3::mtWarning, p3::mbOK);
}

QAction* ErbAction(QWidget* owner, const char* name, const char* caption, const char* hint = nullptr) {
  auto* a = new QAction(p3::ToQString(p3::Ru(caption)), owner);
  a->setObjectName(name);
  a->setToolTip(p3::ToQString(p3::Ru(hint ? hint : caption)));
  return a;
}

TK_RArray* ErbRelCopy(const TK_RArray* rel) {
  const TK_SPLDataType csdim = K_GetCSDimType();
  if (csdim.TypeCode != 0 && rel->ComplexCode == csdim.TypeCode) {
    const p3::HRef d = p3::HeapRef(K_GetCSDimCDim(rel));
    TK_RArray* r = K_CreateCDRelRArray(&d, d ? 1 : 0, std::max(K_GetCSDimCDRType(rel), 0), true);
    const int32_t rows = rel->ElemCount;
    r->ASetColsRows(1, rows);
    if (rows > 0) std::memcpy(r->FirstElemPtr(), rel->FirstElemPtr(), size_t(rows) * 4);
    return r;
  }
  return K_RCreateCopy(rel, 0x11);
}

bool ErbIsRAList(const TK_RArray* a) {
  const TK_SPLDataType t = K_GetRAListType();
  return a && t.TypeCode != 0 && (a->ComplexCode == t.TypeCode || a->ElemSType.TypeCode == K_GetRAListItemType().TypeCode);
}

// Every item array of a list brought to count values (new ones initialised).
void ErbFitList(TK_RArray* list, int32_t count) {
  if (!list) return;
  for (int32_t i = 0; i < list->ElemCount; ++i)
    if (TK_RArray* a = K_GetRArrayAt(list->ElemPtr(i)))
      if (a->ElemCount != count) a->ASetLength(std::max(count, 0));
}

void ErbReleaseSlot(p3::HRef& slot) {
  if (TK_RArray* a = K_GetRArrayAt(&slot)) TK_RArray::ARelease(a);
  slot = 0;
}

}  // namespace

// ---------------------------------------------------------------- creation

TK_FrameERDBlockEdit::TK_FrameERDBlockEdit(QWidget* owner) : QWidget(owner) {
  setObjectName("FrameERDBlockEdit");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  lay->addWidget(PageControl);

  AddCDItem = ErbAction(this, "AddCDItem", "Добавить связь блока данных с измерением ...");
  RebuildCurFrame = ErbAction(this, "RebuildCurFrame", "Перестроить таблицу");
  TranspCurFrame = ErbAction(this, "TranspCurFrame", "Транспонировать таблицу");
  SetColCDRel = ErbAction(this, "SetColCDRel", "Добавить отношение колонок ...");
  SetRowCDRel = ErbAction(this, "SetRowCDRel", "Добавить отношение рядов ...");
  SetColAttrs = ErbAction(this, "SetColAttrs", "Добавить атрибуты колонок ...");
  SetRowAttrs = ErbAction(this, "SetRowAttrs", "Добавить атрибуты рядов ...");
  SetDBAttrs = ErbAction(this, "SetDBAttrs", "Задать атрибуты блока ...", "Добавить атрибуты блока ...");
  SetColTS = ErbAction(this, "SetColTS", "Добавить время колонок ...", "Добавить привязку ко времени колонок ...");
  SetRowTS = ErbAction(this, "SetRowTS", "Добавить время рядов ...", "Добавить привязку ко времени рядов ...");
  ClearColCDRel = ErbAction(this, "ClearColCDRel", "Удалить отношение колонок");
  ClearRowCDRel = ErbAction(this, "ClearRowCDRel", "Удалить отношение рядов");
  ClearColTS = ErbAction(this, "ClearColTS", "Удалить время колонок", "Удалить привязку ко времени колонок");
  ClearRowTS = ErbAction(this, "ClearRowTS", "Удалить время рядов", "Удалить привязку ко времени рядов");
  ClearColAttrs = ErbAction(this, "ClearColAttrs", "Удалить атрибуты колонок");
  ClearRowAttrs = ErbAction(this, "ClearRowAttrs", "Удалить атрибуты рядов");
  ClearDBAttrs = ErbAction(this, "ClearDBAttrs", "Удалить атрибуты блока");
  for (QAction* a : {SetColCDRel, SetRowCDRel}) a->setEnabled(false);

  // values
  auto* data = new QWidget(PageControl);
  data->setObjectName("DataTSheet");
  auto* dl = new QVBoxLayout(data);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(p3::ToQString(p3::Ru("Тип :")), data));
  EdElemType = new QLineEdit(data);
  EdElemType->setObjectName("EdElemType");
  EdElemType->setReadOnly(true);
  EdElemType->setMinimumWidth(160);
  top->addWidget(EdElemType, 1);
  auto* bar = new QToolBar(data);
  top->addWidget(bar);
  dl->addLayout(top);
  FrameERDBDataEdit = new TK_FrameCSDBDataEdit(data);
  FrameERDBDataEdit->setObjectName("FrameERDBDataEdit");
  dl->addWidget(FrameERDBDataEdit, 1);
  for (const char* n : {"AddCol", "InsCol", "DelCol", "AddRow", "InsRow", "DelRow", "CopyToClipBoard",
                        "PasteFromClipBoard", "ClearSelected"})
    if (QAction* a = FrameERDBDataEdit->Action(n)) bar->addAction(a);
  PageControl->addTab(data, p3::ToQString(p3::Ru("Значения")));

  // structures
  RowsCaption = p3::Ru("Структура рядов");
  ColsCaption = p3::Ru("Структура колонок");
  for (bool rows : {true, false}) {
    auto* pc = new QTabWidget(PageControl);
    pc->setObjectName(rows ? "RowsPageControl" : "ColsPageControl");
    auto* rel = new TK_FrameECDRel(pc);
    rel->setObjectName(rows ? "FrameRowECDRel" : "FrameColECDRel");
    rel->NoCorUDCSDim = true;
    auto* ts = new TK_FrameTStamps(pc);
    ts->setObjectName(rows ? "FrameRowsTStamps" : "FrameColsTStamps");
    auto* at = new TK_FrameSRAList(pc);
    at->setObjectName(rows ? "FrameRowsAttrs" : "FrameColsAttrs");
    pc->addTab(rel, p3::ToQString(p3::Ru("Измерения")));
    pc->addTab(ts, p3::ToQString(p3::Ru("Время")));
    pc->addTab(at, p3::ToQString(p3::Ru("Атрибуты")));
    for (int i = 0; i < 3; ++i) pc->setTabVisible(i, false);
    (rows ? RowsPageControl : ColsPageControl) = pc;
    (rows ? FrameRowECDRel : FrameColECDRel) = rel;
    (rows ? FrameRowsTStamps : FrameColsTStamps) = ts;
    (rows ? FrameRowsAttrs : FrameColsAttrs) = at;
    PageControl->addTab(pc, p3::ToQString(rows ? RowsCaption : ColsCaption));
  }

  // common links, time stamp and block attributes
  auto* info = new QWidget(PageControl);
  info->setObjectName("CDInfoTSheet");
  auto* il = new QHBoxLayout(info);
  Splitter = new QSplitter(Qt::Horizontal, info);
  il->addWidget(Splitter);
  GBRel = new QGroupBox(p3::ToQString(p3::Ru("  Измерения  ")), Splitter);
  GBRel->setObjectName("GBRel");
  auto* rl = new QVBoxLayout(GBRel);
  auto* rbar = new QHBoxLayout;
  auto* plus = new QPushButton("+", GBRel);
  plus->setObjectName("BtAddCDItem");
  plus->setToolTip(AddCDItem->toolTip());
  auto* minus = new QPushButton("-", GBRel);
  minus->setObjectName("BtDelCDItem");
  rbar->addWidget(plus);
  rbar->addWidget(minus);
  rbar->addStretch(1);
  rl->addLayout(rbar);
  FrameCDIRefs = new TK_FrameRAEdit(GBRel);
  FrameCDIRefs->setObjectName("FrameCDIRefs");
  rl->addWidget(FrameCDIRefs, 1);
  CDIRefsData = new TK_FRAData(FrameCDIRefs);
  GBTime = new QGroupBox(p3::ToQString(p3::Ru("  Время  ")), Splitter);
  GBTime->setObjectName("GBTime");
  auto* tl = new QVBoxLayout(GBTime);
  FrameCTimeStamp = new TK_FrameRAEdit(GBTime);
  FrameCTimeStamp->setObjectName("FrameCTimeStamp");
  tl->addWidget(FrameCTimeStamp, 1);
  CTimeStampData = new TK_FRAData(FrameCTimeStamp);
  GBAttrs = new QGroupBox(p3::ToQString(p3::Ru("  Атрибуты  ")), Splitter);
  GBAttrs->setObjectName("GBAttrs");
  auto* al = new QVBoxLayout(GBAttrs);
  auto* abar = new QHBoxLayout;
  auto* aplus = new QPushButton("+", GBAttrs);
  aplus->setObjectName("BtAddCAttr");
  auto* aminus = new QPushButton("-", GBAttrs);
  aminus->setObjectName("BtDelCAttr");
  abar->addWidget(aplus);
  abar->addWidget(aminus);
  abar->addStretch(1);
  al->addLayout(abar);
  FrameCAttrs = new TK_FrameRAEdit(GBAttrs);
  FrameCAttrs->setObjectName("FrameCAttrs");
  al->addWidget(FrameCAttrs, 1);
  CAttrsData = new TK_FRAData(FrameCAttrs);
  Splitter2 = Splitter->handle(2);
  PageControl->addTab(info, p3::ToQString(p3::Ru("Общие связи и атрибуты")));
  QObject::connect(plus, &QPushButton::clicked, AddCDItem, &QAction::trigger);
  QObject::connect(minus, &QPushButton::clicked, this, [this] {
    if (QAction* a = FrameCDIRefs->Action("DelRow")) a->trigger();
  });
  QObject::connect(aplus, &QPushButton::clicked, this, [this] {
    if (QAction* a = FrameCAttrs->Action("AddCol")) a->trigger();
  });
  QObject::connect(aminus, &QPushButton::clicked, this, [this] {
    if (QAction* a = FrameCAttrs->Action("DelCol")) a->trigger();
  });
  // the common time stamp's grid, prepared once over the frame's copy
  CTimeStampData->InPlace = 1;
  CTimeStampData->PrepFrameByFDTypeName({}, {K_ramKeepOwnerHeight, K_ramKeepOwnerWidth, K_ramFitColsToWindow}, 0x7000,
                                        0, 0, "TK_OneTimeStampForm", "", K_FindSPLTypeCode("TK_OneTimeStamp"),
                                        ComTimeStamp);
  CTimeStampData->SetOnDataChange([this] { OuterChange(); });

  auto guarded = [this](QAction* a, std::function<void()> run) {
    QObject::connect(a, &QAction::triggered, this, [run = std::move(run)] { K_RunGuarded(run); });
  };
  guarded(AddCDItem, [this] { AddCDItemExecute(); });
  guarded(RebuildCurFrame, [this] { RebuildCurFrameExecute(); });
  guarded(TranspCurFrame, [this] { TranspCurFrameExecute(); });
  guarded(SetColCDRel, [this] { SetColCDRelExecute(); });
  guarded(SetRowCDRel, [this] { SetRowCDRelExecute(); });
  guarded(ClearColCDRel, [this] { ClearColCDRelExecute(); });
  guarded(ClearRowCDRel, [this] { ClearRowCDRelExecute(); });
  guarded(SetColTS, [this] { SetColTSExecute(); });
  guarded(SetRowTS, [this] { SetRowTSExecute(); });
  guarded(ClearColTS, [this] { ClearColTSExecute(); });
  guarded(ClearRowTS, [this] { ClearRowTSExecute(); });
  guarded(SetColAttrs, [this] { SetColAttrsExecute(); });
  guarded(SetRowAttrs, [this] { SetRowAttrsExecute(); });
  guarded(ClearColAttrs, [this] { ClearColAttrsExecute(); });
  guarded(ClearRowAttrs, [this] { ClearRowAttrsExecute(); });
  guarded(SetDBAttrs, [this] { SetDBAttrsExecute(); });
  guarded(ClearDBAttrs, [this] { ClearDBAttrsExecute(true); });
  for (QTabWidget* pc : {PageControl, RowsPageControl, ColsPageControl})
    QObject::connect(pc, &QTabWidget::currentChanged, this, [this](int) {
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
  FrameERDBDataEdit->Data->FreeContext();
  CDIRefsData->FreeContext();
  CTimeStampData->FreeContext();
  CAttrsData->FreeContext();
  delete CDIRefsData;
  delete CTimeStampData;
  delete CAttrsData;
  CDIRefsData = CTimeStampData = CAttrsData = nullptr;
  for (bool rows : {false, true}) {
    TSFrame(rows)->FRAData->FreeContext();
    TSFrame(rows)->AttrsFRAData->FreeContext();
    AttrsFrame(rows)->FRAData->FreeContext();
    DropRel(rows);
    DropTS(rows);
    DropAttrs(rows);
  }
  ErbReleaseSlot(ComAttrs);
  ErbReleaseSlot(matrix_);
  ErbReleaseSlot(cdiRefs_);
  delete DBAttrsSelect;
  delete RowsAttrsSelect;
  delete ColsAttrsSelect;
}

void TK_FrameERDBlockEdit::SetOnDataChange(std::function<void()> method) { OnOuterChange = std::move(method); }

void TK_FrameERDBlockEdit::OuterChange() {
  if (OnOuterChange) OnOuterChange();
}

void TK_FrameERDBlockEdit::OwnChange() {
  Changed = true;
  OuterChange();
}

TK_RArray* TK_FrameERDBlockEdit::Matrix() const { return K_GetRArrayAt(&matrix_); }
TK_RArray* TK_FrameERDBlockEdit::CDIRefs() const { return K_GetRArrayAt(&cdiRefs_); }
TK_RArray* TK_FrameERDBlockEdit::Stamps(const TAxis& a) {
  TK_RArray* s = K_GetRArrayAt(&a.TS);
  return K_IsTimeStampsRArray(s) ? s : nullptr;
}
TK_RArray* TK_FrameERDBlockEdit::AttrList(const TAxis& a) { return K_GetRArrayAt(&a.Attrs); }

int32_t TK_FrameERDBlockEdit::AxisCount(bool rows) const {
  TK_RArray* m = Matrix();
  return rows ? TK_RArray::ARowCount(m) : (m ? m->AColCount() : 0);
}

bool TK_FrameERDBlockEdit::SubVisible(bool rows, int32_t sub) const { return SubPages(rows)->isTabVisible(sub); }

// ---------------------------------------------------------------- working parts

void TK_FrameERDBlockEdit::DropRel(bool rows) {
  TAxis& a = Axis(rows);
  RelFrame(rows)->Relation = nullptr;
  if (a.RelOwned && a.Rel) TK_RArray::ARelease(a.Rel);
  a.Rel = nullptr;
  a.RelOwned = false;
  a.RelObj = nullptr;
}

void TK_FrameERDBlockEdit::DropTS(bool rows) {
  TAxis& a = Axis(rows);
  TSFrame(rows)->FRAData->FreeContext();
  TSFrame(rows)->AttrsFRAData->FreeContext();
  if (!a.TSObj) ErbReleaseSlot(a.TS);
  a.TS = 0;
  a.TSObj = nullptr;
}

void TK_FrameERDBlockEdit::DropAttrs(bool rows) {
  AttrsFrame(rows)->FRAData->FreeContext();
  ErbReleaseSlot(Axis(rows).Attrs);
}

void TK_FrameERDBlockEdit::UpdateStructurePage(bool rows) {
  QTabWidget* pc = SubPages(rows);
  const bool any = pc->isTabVisible(RelationSub) || pc->isTabVisible(TimeSub) || pc->isTabVisible(AttrsSub);
  PageControl->setTabVisible(rows ? RowsPage : ColsPage, any);
}

void TK_FrameERDBlockEdit::ShowRel(bool rows, bool fixed) {
  TAxis& a = Axis(rows);
  TK_FrameECDRel* fr = RelFrame(rows);
  const bool present = a.Rel != nullptr;
  const bool editable = present && a.RelOwned && !K_GetCDRelCUDCSDim(a.Rel);
  (rows ? SetRowCDRel : SetColCDRel)->setEnabled(Block && !present);
  (rows ? ClearRowCDRel : ClearColCDRel)->setEnabled(Block && present);
  SubPages(rows)->setTabVisible(RelationSub, present);
  UpdateStructurePage(rows);
  fr->SelRoot = SelRoot;
  fr->NoCorUDCSDim = true;
  fr->FixedType = !editable;
  fr->ReadOnlyMode = !editable;
  fr->FixedRowCount = fixed;
  fr->SetRelation(present ? a.Rel : nullptr);
}

void TK_FrameERDBlockEdit::ShowTS(bool rows, bool fixed) {
  TAxis& a = Axis(rows);
  TK_FrameTStamps* fr = TSFrame(rows);
  const bool present = Stamps(a) != nullptr;
  (rows ? SetRowTS : SetColTS)->setEnabled(Block && !present);
  (rows ? ClearRowTS : ClearColTS)->setEnabled(Block && present);
  SubPages(rows)->setTabVisible(TimeSub, present);
  UpdateStructurePage(rows);
  fr->ReadOnly = a.TSObj != nullptr;
  fr->FixedCount = fixed;
  fr->SetTimeStamps(&a.TS, {K_ramKeepOwnerHeight, K_ramKeepOwnerWidth});
}

void TK_FrameERDBlockEdit::ShowAttrs(bool rows, bool storeFirst, int32_t count, bool fixed) {
  TAxis& a = Axis(rows);
  TK_FrameSRAList* fr = AttrsFrame(rows);
  const bool present = AttrList(a) != nullptr;
  (rows ? SetRowAttrs : SetColAttrs)->setEnabled(Block && !present);
  (rows ? ClearRowAttrs : ClearColAttrs)->setEnabled(Block && present);
  SubPages(rows)->setTabVisible(AttrsSub, present);
  UpdateStructurePage(rows);
  if (storeFirst && present) fr->StoreData();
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
  if (grid && grid->PURebuildViewMenu) RebuildButton->setMenu(grid->PURebuildViewMenu);
}

// ---------------------------------------------------------------- showing a block

void TK_FrameERDBlockEdit::SetBlock(TK_RArray* block) {
  inPageChange_ = true;
  PageControl->setTabText(RowsPage, p3::ToQString(RowsCaption));
  PageControl->setTabText(ColsPage, p3::ToQString(ColsCaption));
  PageControl->setCurrentIndex(DataPage);
  inPageChange_ = false;
  Block = block;
  FrameERDBDataEdit->Data->FreeContext();
  CDIRefsData->FreeContext();
  CAttrsData->FreeContext();
  for (bool rows : {false, true}) {
    DropRel(rows);
    DropTS(rows);
    DropAttrs(rows);
  }
  ErbReleaseSlot(matrix_);
  ErbReleaseSlot(cdiRefs_);
  ErbReleaseSlot(ComAttrs);
  std::memset(ComTimeStamp, 0, sizeof ComTimeStamp);
  transposed_ = false;
  Changed = false;
  const auto* attrs = block ? static_cast<const uint8_t*>(block->AttrsPtr()) : nullptr;
  if (!block || !attrs || block->AttrsSize < kErbAttrsSize) {
    // nothing (or no extended block) to show
    Block = nullptr;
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
  // working matrix of the element type
  TK_SPLDataType et = block->ElemSType;
  et.TypeFlags &= ~uint32_t(0x300 | K_ffArray);
  TK_RArray* m = K_RCreateByTypeCode(0, block->CountsUDRefs() ? 1 : 0, et);
  m->ASetLength(block->ElemCount);
  m->HighColumn = block->HighColumn;
  if (block->ElemCount > 0) m->SetElems(block->FirstElemPtr(), false, 0, block->ElemCount, true);
  K_PutRArrayAt(&matrix_, m);
  EdElemType->setText(p3::ToQString(K_GetSPLTypeName(et)));
  // the parts of the axes
  for (bool rows : {false, true}) {
    TAxis& a = Axis(rows);
    const p3::HRef rel = K_LoadRef(attrs + (rows ? 4 : 0));
    if (rel && !K_IsRArrayRef(rel)) {
      auto* obj = static_cast<TN_UDBase*>(p3::HeapPtr(rel));
      auto* ra = dynamic_cast<TK_UDRArray*>(obj);
      if (ra && ra->R && K_IsCDRelLayout(ra->R.get())) {
        a.RelObj = obj;
        a.Rel = ra->R.get();
      }
    } else if (rel) {
      const auto* r = static_cast<const TK_RArray*>(p3::HeapPtr(rel));
      if (K_IsCDRelLayout(r)) {
        a.Rel = ErbRelCopy(r);
        a.RelOwned = true;
      }
    }
    const p3::HRef ts = K_LoadRef(attrs + (rows ? kErbRowsTS : kErbColsTS));
    if (ts && !K_IsRArrayRef(ts)) {
      auto* ra = dynamic_cast<TK_UDRArray*>(static_cast<TN_UDBase*>(p3::HeapPtr(ts)));
      if (ra && ra->R && K_IsTimeStampsRArray(ra->R.get())) {
        a.TSObj = ra;
        a.TS = p3::HeapRef(ra->R.get());
      }
    } else if (ts) {
      const auto* s = static_cast<const TK_RArray*>(p3::HeapPtr(ts));
      if (K_IsTimeStampsRArray(s)) {
        TK_RArray* c = K_RCreateCopy(s, 0x11);
        // stamps fewer or more than the axis's lines are brought to them
        c->ASetLength(AxisCount(rows));
        K_PutRArrayAt(&a.TS, c);
      }
    }
    const TK_RArray* al = K_GetRArrayAt(attrs + (rows ? kErbRowsAttrs : kErbColsAttrs));
    if (ErbIsRAList(al)) K_PutRArrayAt(&a.Attrs, K_RCreateCopy(al, 0x11));
  }
  bool fresh = false;
  if (block->ElemCount == 0 && !Rows.Rel) {
    // a new block starts with one initialised row
    m->ASetColsRows(block->HighColumn + 1, 1, true);
    fresh = true;
  }
  for (bool rows : {false, true}) {
    const TAxis& a = Axis(rows);
    const bool relEditable = a.Rel && a.RelOwned && !K_GetCDRelCUDCSDim(a.Rel);
    ShowRel(rows, !relEditable || a.TSObj);
    ShowTS(rows, !a.TS || a.TSObj || a.RelObj);
    ShowAttrs(rows, false, AxisCount(rows), a.Rel || a.TS);
  }
  ShowData();
  if (!FrameERDBDataEdit->Modes.Has(K_ramFieldsInCols)) {
    transposed_ = true;
    const QString r = PageControl->tabText(RowsPage);
    PageControl->setTabText(RowsPage, PageControl->tabText(ColsPage));
    PageControl->setTabText(ColsPage, r);
  }
  Rows.Count = AxisCount(true);
  Cols.Count = AxisCount(false);
  // common links
  if (TK_RArray* links = K_RCreateByTypeName("TK_CDIRef", 0, 0)) {
    links->SetCountUDRefs();
    if (TK_RArray* fix = K_GetDBlockFixCDRel(block)) {
      const int32_t n = fix->AColCount();
      std::vector<TK_CDIRef> refs(static_cast<size_t>(n));
      K_GetCDRelCDIRefs(fix, refs.data());
      links->ASetLength(n);
      for (int32_t i = 0; i < n; ++i) {
        auto* rec = static_cast<uint8_t*>(links->ElemPtr(i));
        K_SetUDRefField(rec, static_cast<TN_UDBase*>(p3::HeapPtr(refs[size_t(i)].CDim)), true);
        std::memcpy(rec + 4, &refs[size_t(i)].CDInd, 4);
      }
    }
    K_PutRArrayAt(&cdiRefs_, links);
    CDIRefsData->InPlace = 1;
    CDIRefsData->KeepEmpty = 1;
    CDIRefsData->PrepFrameByFDTypeName({}, {K_ramFieldsInCols, K_ramInsRows, K_ramAddRows, K_ramKeepOwnerHeight,
                                            K_ramKeepOwnerWidth, K_ramFitColsToWindow},
                                       0x7000, 0, 0, "TK_FormCDIRef", "", K_GetCachedSPLType("arrayof TK_CDIRef"),
                                       &cdiRefs_);
    for (TK_RAFColumn& c : CDIRefsData->Columns)
      if (!c.VEList.empty()) c.Flags.Include(K_racUseVEList);
    FrameCDIRefs->OnDataChange = [this] { OuterChange(); };
    FrameCDIRefs->Repaint();
  }
  // the common time stamp, held whole
  std::memcpy(ComTimeStamp, attrs + kErbComTS, sizeof ComTimeStamp);
  CTimeStampData->SetNewData(ComTimeStamp);
  FrameCTimeStamp->Repaint();
  // block attributes
  const TK_RArray* ca = K_GetRArrayAt(attrs + kErbComAttrs);
  if (ErbIsRAList(ca)) {
    K_PutRArrayAt(&ComAttrs, K_RCreateCopy(ca, 0x11));
    ErbFitList(K_GetRArrayAt(&ComAttrs), 1);
    ShowDBAttrs();
  } else {
    ClearDBAttrsExecute(false);
  }
  PrevPage = DataPage;
  PrevRowsSub = RowsPageControl->currentIndex();
  PrevColsSub = ColsPageControl->currentIndex();
  SetRebuildMenu();
  if (fresh) OuterChange();
}

// ---------------------------------------------------------------- page changes

void TK_FrameERDBlockEdit::Reorder(bool rows, std::vector<int32_t> order, int32_t oldCount, int32_t skip) {
  for (int32_t& o : order)
    if (o >= oldCount) o = -1;
  TAxis& a = Axis(rows);
  FrameERDBDataEdit->Data->FreeContext();
  K_ReorderMatrixLines(Matrix(), rows, order);
  const int32_t n = int32_t(order.size());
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
    if (TK_RArray* s = Stamps(a)) {
      s->ASetLength(oldCount);
      K_ReorderMatrixLines(s, true, order);
    }
    ShowTS(rows, a.RelObj != nullptr);
  }
  if (skip != 1 && a.Rel && a.RelOwned) {
    RelFrame(rows)->StoreRelation();
    K_ReorderMatrixLines(a.Rel, true, order);
    ShowRel(rows, a.TSObj != nullptr);
  }
}

bool TK_FrameERDBlockEdit::LeaveSub(bool rows, int32_t sub) {
  TAxis& a = Axis(rows);
  const int32_t oldCount = rows ? Rows.Count : Cols.Count;
  if (sub == RelationSub && a.Rel && a.RelOwned && SubVisible(rows, RelationSub)) {
    TK_FrameECDRel* fr = RelFrame(rows);
    const std::vector<TN_UDBase*> dims = fr->FrRACDRel->GetCDims();
    const int32_t shownRows = std::max(fr->FrRACDRel->GetDataRowInd(-1), 0);
    if ((dims.size() == 1 && !dims[0]) || (!rows && shownRows == 0)) {
      ClearCDRel(rows);
      return true;
    }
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
    if (std::max(fr->FrameRAEdit->GetDataRowInd(-1), 0) == 0) {
      ClearTS(rows);
      return true;
    }
    std::vector<int32_t> order = fr->GetRowsOrder(false);
    const int32_t tsOld = Stamps(a) ? Stamps(a)->ElemCount : 0;
    for (int32_t& v : order)
      if (v >= tsOld) v = -1;
    fr->StoreData();
    ShowTS(rows, a.RelObj != nullptr);
    Reorder(rows, order, oldCount, 2);
    return true;
  }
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
    if (!AttrList(a) || SubVisible(rows, RelationSub) || SubVisible(rows, TimeSub)) continue;
    const std::vector<int32_t>& inds = rows ? FrameERDBDataEdit->RowInds : FrameERDBDataEdit->ColInds;
    const int32_t n =
        std::max(rows ? FrameERDBDataEdit->GetDataRowInd(-1) : FrameERDBDataEdit->GetDataColInd(-1), 0);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < n && size_t(i) + 1 < inds.size(); ++i) order.push_back(inds[size_t(i) + 1]);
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
  PrevPage = page;
  PrevRowsSub = rowsSub;
  PrevColsSub = colsSub;
  if (!Block || !Changed) return;
  inPageChange_ = true;
  bool reordered = false;
  if (prevPage == DataPage && page != DataPage) LeaveData();
  for (bool rows : {true, false}) {
    const int32_t structPage = rows ? RowsPage : ColsPage;
    const int32_t prevSub = rows ? prevRowsSub : prevColsSub, sub = rows ? rowsSub : colsSub;
    const bool left = prevPage == structPage && (page != structPage || sub != prevSub);
    if (left) reordered = LeaveSub(rows, prevSub) || reordered;
  }
  if (prevPage == CDInfoPage && page != CDInfoPage) {
    CDIRefsData->StoreData();
    if (K_GetRArrayAt(&ComAttrs) && std::max(FrameCAttrs->GetDataColInd(-1), 0) == 0) ClearDBAttrsExecute(false);
  }
  Rows.Count = AxisCount(true);
  Cols.Count = AxisCount(false);
  Changed = false;
  if (reordered) ShowData();
  inPageChange_ = false;
}

// ---------------------------------------------------------------- commands

void TK_FrameERDBlockEdit::AddCDItemExecute() {
  if (!Block || !CDIRefs()) return;
  K_AddBlockCDILink(FrameCDIRefs, [this] { return CDIRefs(); }, Rows.Rel, Cols.Rel, SelRoot, &ErbWarning);
}

void TK_FrameERDBlockEdit::RebuildCurFrameExecute() {
  switch (PageControl->currentIndex()) {
    case DataPage: FrameERDBDataEdit->RebuildGridInfo(); break;
    case RowsPage: FrameRowECDRel->FrRACDRel->RebuildGridInfo(); break;
    case ColsPage: FrameColECDRel->FrRACDRel->RebuildGridInfo(); break;
    default: FrameCDIRefs->RebuildGridInfo(); break;
  }
}

void TK_FrameERDBlockEdit::TranspCurFrameExecute() {
  switch (PageControl->currentIndex()) {
    case RowsPage: FrameRowECDRel->FrRACDRel->TranspGrid(); return;
    case ColsPage: FrameColECDRel->FrRACDRel->TranspGrid(); return;
    case CDInfoPage: FrameCDIRefs->TranspGrid(); return;
    default: break;
  }
  FrameERDBDataEdit->TranspGrid();
  transposed_ = !transposed_;
  auto swapLook = [](QAction* a, QAction* b) {
    const QString t = a->text(), h = a->toolTip();
    a->setText(b->text());
    a->setToolTip(b->toolTip());
    b->setText(t);
    b->setToolTip(h);
  };
  swapLook(SetRowCDRel, SetColCDRel);
  swapLook(ClearRowCDRel, ClearColCDRel);
  const QString r = PageControl->tabText(RowsPage);
  PageControl->setTabText(RowsPage, PageControl->tabText(ColsPage));
  PageControl->setTabText(ColsPage, r);
}

void TK_FrameERDBlockEdit::ResizeAxis(bool rows, int32_t count) {
  TK_RArray* m = Matrix();
  if (!m) return;
  FrameERDBDataEdit->Data->FreeContext();
  const int32_t cols = m->AColCount(), rowCount = m->ARowCount();
  if (rows) m->ASetColsRows(cols, count, true);
  else m->ASetColsRows(std::max(count, 1), rowCount, true);
}

void TK_FrameERDBlockEdit::SetCDRel(bool rows) {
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
  TK_UDCDIM* d = K_AsUDCDim(chosen);
  if (!d && (!ra || !ra->R || !K_IsCDRelLayout(ra->R.get()))) return;
  TAxis& a = Axis(rows);
  FrameERDBDataEdit->StoreBlockData();
  const int32_t current = AxisCount(rows);
  // a relation object must match stamps given by an object
  if (!d && a.TSObj && ra->R->ARowCount() != current) return;
  DropRel(rows);
  int32_t count = current;
  if (d) {
    const p3::HRef ref = p3::HeapRef(d);
    a.Rel = K_CreateCDRelRArray(&ref, 1, K_cdrSet, true);
    if (!a.TSObj) count = std::min(count, K_CDimElemCount(d));
    a.Rel->ASetColsRows(1, count);
    for (int32_t i = 0; i < count; ++i) std::memcpy(a.Rel->ElemPtr(i), &i, 4);
    a.RelOwned = true;
  } else {
    a.RelObj = chosen;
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
  if (AttrList(a)) ShowAttrs(rows, true, count, true);
  (rows ? Rows : Cols).Count = AxisCount(rows);
  OuterChange();
}

void TK_FrameERDBlockEdit::ClearCDRel(bool rows) {
  TAxis& a = Axis(rows);
  const bool wasObj = a.RelObj != nullptr;
  FrameERDBDataEdit->Data->FreeContext();
  DropRel(rows);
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
  const bool isObj = ra && ra->R && K_IsTimeStampsRArray(ra->R.get());
  if (isObj) {
    const int32_t n = ra->R->ElemCount;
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
        RelFrame(rows)->StoreRelation();
        const int32_t had = a.Rel->ElemCount;
        a.Rel->ASetColsRows(a.Rel->AColCount(), n, true);
        // appended tuples name no element yet
        const int32_t none = -1;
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
  const bool wasObj = a.TSObj != nullptr;
  DropTS(rows);
  if (a.Rel && a.RelOwned && wasObj) ShowRel(rows, false);
  ShowTS(rows, false);
  if (AttrList(a)) ShowAttrs(rows, true, AxisCount(rows), a.Rel != nullptr);
  OuterChange();
}

TK_RArray* TK_FrameERDBlockEdit::ChooseAttrType(TK_TreeViewSelect* select, int32_t count) {
  if (!select || select->CountItems() == 0) {
    ErbWarning("Отсутствуют параметры типа атрибутов");
    return nullptr;
  }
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
  FrameERDBDataEdit->StoreBlockData();
  const int32_t count = AxisCount(rows);
  TK_RArray* list = ChooseAttrType(rows ? RowsAttrsSelect : ColsAttrsSelect, count);
  if (!list) return;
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
  const bool wasHidden = GBAttrs->isHidden();
  GBAttrs->show();
  if (Splitter2) Splitter2->show();
  if (wasHidden) {
    QList<int> sizes = Splitter->sizes();
    if (sizes.size() == 3) {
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
  CAttrsData->FreeContext();
  ErbReleaseSlot(ComAttrs);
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
  ErbReleaseSlot(ComAttrs);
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
    sizes[0] = N_MemIniToInt(section, "GBRel.Width", GBRel->width());
    sizes[1] = N_MemIniToInt(section, "GBTime.Width", GBTime->width());
    Splitter->setSizes(sizes);
  }
  auto page = [&](QTabWidget* pc, const char* key) {
    const int32_t i = N_MemIniToInt(section, key, pc->currentIndex());
    if (i >= 0 && i < pc->count() && pc->isTabVisible(i)) pc->setCurrentIndex(i);
  };
  page(RowsPageControl, "RPC.TabIndex");
  page(ColsPageControl, "CPC.TabIndex");
  page(PageControl, "PC.TabIndex");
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
  if (PageControl->currentIndex() != DataPage) {
    inPageChange_ = true;
    PageControl->setCurrentIndex(DataPage);
    inPageChange_ = false;
    PageControlChange();
  } else if (Changed) {
    // the value grid's own edits carried to the attribute lists
    LeaveData();
    Rows.Count = AxisCount(true);
    Cols.Count = AxisCount(false);
    Changed = false;
  }
  const bool counted = Block->CountsUDRefs();
  const int32_t cflag = counted ? 1 : 0;
  auto* attrs = static_cast<uint8_t*>(Block->AttrsPtr());
  // common links
  CDIRefsData->StoreData();
  std::vector<TK_CDIRef> refs;
  if (TK_RArray* links = CDIRefs())
    for (int32_t i = 0; i < links->ElemCount; ++i) {
      const auto* rec = static_cast<const uint8_t*>(links->ElemPtr(i));
      TK_CDIRef r{K_LoadRef(rec), -1};
      std::memcpy(&r.CDInd, rec + 4, 4);
      if (r.CDim) refs.push_back(r);
    }
  TK_RArray* fix = K_GetDBlockFixCDRel(Block);
  if (!refs.empty()) {
    if (!fix) {
      fix = K_CreateCDRelRArray(nullptr, 0, K_cdrSet, true);
      K_SetVArrayField(attrs + 8, p3::HeapRef(fix), cflag);
    }
    K_SetCDRelByCDIRefs(fix, refs.data(), int32_t(refs.size()));
  } else if (K_LoadRef(attrs + 8)) {
    K_SetVArrayField(attrs + 8, 0, cflag);
  }
  // time stamps: objects by reference, embedded ones as copies
  for (bool rows : {true, false}) {
    TAxis& a = Axis(rows);
    uint8_t* field = attrs + (rows ? kErbRowsTS : kErbColsTS);
    if (a.TSObj) {
      K_SetVArrayField(field, p3::HeapRef(a.TSObj), cflag);
    } else if (TK_RArray* s = Stamps(a)) {
      TSFrame(rows)->StoreData();
      s = Stamps(a);
      K_SetVArrayField(field, p3::HeapRef(K_RCreateCopy(s, 0x11)), cflag);
    } else {
      K_SetVArrayField(field, 0, cflag);
    }
  }
  // attribute lists
  for (bool rows : {true, false}) {
    TAxis& a = Axis(rows);
    uint8_t* field = attrs + (rows ? kErbRowsAttrs : kErbColsAttrs);
    if (TK_RArray* l = AttrList(a)) {
      AttrsFrame(rows)->StoreData();
      l = AttrList(a);
      K_SetVArrayField(field, p3::HeapRef(K_RCreateCopy(l, 0x11)), cflag);
    } else {
      K_SetVArrayField(field, 0, cflag);
    }
  }
  std::memcpy(attrs + kErbComTS, ComTimeStamp, sizeof ComTimeStamp);
  // block attributes: a cleared list leaves the block without them
  if (K_GetRArrayAt(&ComAttrs)) {
    CAttrsData->StoreData();
    K_SetVArrayField(attrs + kErbComAttrs, p3::HeapRef(K_RCreateCopy(K_GetRArrayAt(&ComAttrs), 0x11)), cflag);
  } else {
    K_SetVArrayField(attrs + kErbComAttrs, 0, cflag);
  }
  // values
  FrameERDBDataEdit->StoreBlockData();
  if (TK_RArray* m = Matrix()) {
    Block->ASetLength(0);
    Block->HighColumn = m->HighColumn;
    Block->ASetLength(m->ElemCount);
    if (m->ElemCount > 0) Block->SetElems(m->FirstElemPtr(), false, 0, m->ElemCount, true);
  }
  // relations: objects by reference, embedded ones as copies (the values
  // may have moved the block's buffer, attributes and all)
  attrs = static_cast<uint8_t*>(Block->AttrsPtr());
  for (bool rows : {false, true}) {
    TAxis& a = Axis(rows);
    uint8_t* field = attrs + (rows ? 4 : 0);
    if (a.RelObj) K_SetVArrayField(field, p3::HeapRef(a.RelObj), cflag);
    else if (a.Rel) K_SetVArrayField(field, p3::HeapRef(K_RCreateCopy(a.Rel, 0x11)), cflag);
    else K_SetVArrayField(field, 0, cflag);
  }
}
