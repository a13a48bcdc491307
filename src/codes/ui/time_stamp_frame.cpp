// The time-stamp frame: the attributes grid, the values grid captioned by
// dates, the step edit, the fill and the add-row command that continues the
// last stamp by the step.
#include "codes/ui/time_stamp_frame.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/ini_values.h"
#include "codes/space_indexes.h"
#include "forms/frame_data.h"
#include "forms/ui/base_form.h"
#include "forms/ui/grid_frame.h"
#include "forms/ui/window_kit.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_array.h"

namespace {

// A date text of n periods of kind after start; empty when the date falls
// outside the calendar (a damaged or absurd stamp never stops the frame).
std::string TStampText(int32_t n, int32_t kind, double start, std::string_view format) {
  try {
    return p3::FormatDateTime(format, K_IncTimeStampDate(n, kind, start));
  } catch (const p3::EConvertError&) {
    return {};
  }
}

int32_t TStampCell(const void* cell) {
  int32_t v = 0;
  if (cell) std::memcpy(&v, cell, 4);
  return v;
}

}  // namespace

TK_FrameTStamps::TK_FrameTStamps(QWidget* owner) : QWidget(owner) {
  setObjectName("K_FrameTStamps");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(2);
  AttrsFrameRAEdit = new TK_FrameRAEdit(this);
  AttrsFrameRAEdit->setObjectName("AttrsFrameRAEdit");
  AttrsFrameRAEdit->setMinimumHeight(47);
  lay->addWidget(AttrsFrameRAEdit);
  FrameRAEdit = new TK_FrameRAEdit(this);
  FrameRAEdit->setObjectName("FrameRAEdit");
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  if (QAction* a = FrameRAEdit->Action("AddRow")) {
    // the grid's own add-row command continues the stamps by the step
    QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
    QObject::connect(a, &QAction::triggered, this, [this] { K_RunGuarded([this] { FrameRAEditAddRowExecute(); }); });
    ToolBar1->addAction(a);
  }
  if (QAction* a = FrameRAEdit->Action("DelRow")) ToolBar1->addAction(a);
  ToolBar1->addSeparator();
  Panel1 = new QWidget(ToolBar1);
  Panel1->setObjectName("Panel1");
  auto* pl = new QHBoxLayout(Panel1);
  pl->setContentsMargins(4, 0, 0, 0);
  pl->addWidget(new QLabel(p3::RuQString("Шаг :"), Panel1));
  EdStep = new QLineEdit(Panel1);
  EdStep->setObjectName("EdStep");
  EdStep->setMaximumWidth(60);
  pl->addWidget(EdStep);
  BtFill = p3::NewButton(Panel1, "BtFill", p3::RuQString("Заполнить"), [this] { BtFillClick(); });
  pl->addWidget(BtFill);
  ToolBar1->addWidget(Panel1);
  lay->addWidget(ToolBar1);
  lay->addWidget(FrameRAEdit, 1);
  FRAData = new TK_FRAData(FrameRAEdit);
  FRAData->NoFirstRecord = 1;  // an empty set stays empty until a row is added
  FRAData->KeepEmpty = 1;      // and its array (with the attributes) stays when the last row goes
  AttrsFRAData = new TK_FRAData(AttrsFrameRAEdit);
  QObject::connect(EdStep, &QLineEdit::editingFinished, this, [this] { K_RunGuarded([this] { EdStepExit(); }); });
  ShowStep();
}

TK_FrameTStamps::~TK_FrameTStamps() {
  delete FRAData;
  FRAData = nullptr;
  delete AttrsFRAData;
  AttrsFRAData = nullptr;
}

TK_RArray* TK_FrameTStamps::Stamps() const {
  TK_RArray* a = tsVar_ ? K_GetRArrayAt(tsVar_) : nullptr;
  return K_IsTimeStampsRArray(a) ? a : nullptr;
}

void TK_FrameTStamps::ShowStep() {
  if (TSStep < 1) TSStep = 1;
  EdStep->setText(QString::number(TSStep));
}

void TK_FrameTStamps::SetTimeStamps(void* tsVar, const TK_RAFrModeFlags& valuesAdd,
                                    const TK_RAFrModeFlags& attrsAdd) {
  FRAData->FreeContext();
  AttrsFRAData->FreeContext();
  tsVar_ = tsVar;
  TK_RArray* a = Stamps();
  const bool usable = a != nullptr;
  BtFill->setEnabled(usable && !ReadOnly);
  EdStep->setReadOnly(ReadOnly);
  ShowStep();
  if (!usable) {
    // no array, or one that is no set of time stamps: nothing to show
    for (const char* n : {"AddRow", "DelRow"})
      if (QAction* act = FrameRAEdit->Action(n)) act->setEnabled(false);
    return;
  }
  // 1. the values grid's options; stamps are only ever appended
  TK_RAFrModeFlags vm;
  if (ReadOnly) vm = {K_ramReadOnly, K_ramFieldsInCols, K_ramFitColsToWindow, K_ramFixRowOrder};
  else if (FixedCount) vm = {K_ramFieldsInCols, K_ramFitColsToWindow, K_ramFixRowOrder};
  else vm = {K_ramFieldsInCols, K_ramAddRows, K_ramAddRowsOnPaste, K_ramFitColsToWindow, K_ramFixRowOrder};
  vm |= valuesAdd;
  // 2. the attributes grid's options
  TK_RAFrModeFlags am{K_ramKeepOwnerWidth, K_ramHideElemCaptions};
  if (ReadOnly) am.Include(K_ramReadOnly);
  am |= attrsAdd;
  // 3. the attributes record
  AttrsFRAData->PrepFrameByFields({}, am, 0x7000, 0, {}, nullptr, {}, {}, a->AttrsType(), a->AttrsPtr());
  // 5. a caption per stamp: the date it stands for
  const std::string_view fmt = DateFormat.empty() ? std::string_view("dd.mm.yyyy") : std::string_view(DateFormat);
  double start = 0;
  std::memcpy(&start, a->AttrsPtr(), 8);
  const int32_t kind = static_cast<const uint8_t*>(a->AttrsPtr())[13];
  FRAData->RowCaptions.clear();
  for (int32_t i = 0; i < a->ElemCount; ++i)
    FRAData->RowCaptions.push_back(TStampText(TStampCell(a->ElemPtr(i)), kind, start, fmt));
  // 6. the values
  FRAData->PrepFrameByFields({}, vm, 0x7000, 0, {}, nullptr, {}, {}, a->ArrayType(), tsVar);
  if (onChange_) {
    FRAData->SetOnDataChange(onChange_);
    AttrsFRAData->SetOnDataChange(onChange_);
  }
}

void TK_FrameTStamps::StoreData() {
  if (!Stamps()) return;
  FRAData->StoreData();
  // storing the values may have moved the array's buffer, attributes and all
  if (TK_RArray* a = Stamps()) {
    AttrsFRAData->DataPtr = AttrsFRAData->CurData = a->AttrsPtr();
    AttrsFRAData->StoreData();
  }
}

void TK_FrameTStamps::SetOnDataChange(std::function<void()> method, void* form) {
  (void)form;  // the method carries its object
  onChange_ = std::move(method);
  FRAData->SetOnDataChange(onChange_);
  AttrsFRAData->SetOnDataChange(onChange_);
}

void TK_FrameTStamps::StepToMemIni(std::string_view section, std::string_view prefix) {
  N_IntToMemIni(section, std::string(prefix) + "TSStep", TSStep);
}

void TK_FrameTStamps::MemIniToStep(std::string_view section, std::string_view prefix) {
  TSStep = N_MemIniToInt(section, std::string(prefix) + "TSStep", TSStep);
  ShowStep();
}

std::vector<int32_t> TK_FrameTStamps::GetRowsOrder(bool identity) const {
  const int32_t n = std::max(FrameRAEdit->GetDataRowInd(-1), 0);
  std::vector<int32_t> r(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) r[size_t(i)] = identity ? i : FrameRAEdit->RowInds[size_t(i) + 1];
  return r;
}

void TK_FrameTStamps::EdStepExit() {
  int32_t v = 0;
  if (p3::TryStrToInt(p3::FromQString(EdStep->text()), v)) TSStep = v;
  ShowStep();
}

bool TK_FrameTStamps::ShownAttrs(double& start, int32_t& kind) const {
  if (!Stamps()) return false;
  const auto* rec = static_cast<const uint8_t*>(AttrsFRAData->WorkData ? AttrsFRAData->WorkData->FirstElemPtr()
                                                                       : AttrsFRAData->CurData);
  if (!rec) return false;
  std::memcpy(&start, rec, 8);
  kind = rec[13];
  return true;
}

std::string TK_FrameTStamps::FillCaption(int32_t number, double start, int32_t kind) const {
  // the platform's default date text: the time only when it is not midnight
  return TStampText(number, kind, start, DateFormat.empty() ? std::string_view("c") : std::string_view(DateFormat));
}

void TK_FrameTStamps::BtFillClick() {
  EdStepExit();  // the step as typed, as when the edit loses the focus to the button
  double start = 0;
  int32_t kind = 0;
  if (ReadOnly || !ShownAttrs(start, kind)) return;
  const int32_t n = std::max(FrameRAEdit->GetDataRowInd(-1), 0);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t r = FrameRAEdit->RowInds[size_t(i) + 1];
    void* cell = FrameRAEdit->CellPtr(0, r);
    if (!cell) continue;
    const int32_t v = int32_t(int64_t(i) * TSStep > INT32_MAX ? INT32_MAX : int64_t(i) * TSStep);
    std::memcpy(cell, &v, 4);
    if (r >= 0 && size_t(r) < FrameRAEdit->RowCaptions.size()) FrameRAEdit->RowCaptions[size_t(r)] = FillCaption(v, start, kind);
    FrameRAEdit->CellChanged(0, r);
  }
  FrameRAEdit->DoDataChange();
  FrameRAEdit->Repaint();
}

void TK_FrameTStamps::FrameRAEditAddRowExecute() {
  if (ReadOnly || !Stamps()) return;
  const int32_t before = std::max(FrameRAEdit->GetDataRowInd(-1), 0);
  FrameRAEdit->InsRows(0, 1);
  const int32_t n = std::max(FrameRAEdit->GetDataRowInd(-1), 0);
  if (n <= before || n < 2) return;  // nothing added, or a first row: the initialiser's value
  const int32_t prev = FrameRAEdit->RowInds[size_t(n) - 1], last = FrameRAEdit->RowInds[size_t(n)];
  void* cell = FrameRAEdit->CellPtr(0, last);
  if (!cell) return;
  const int64_t v64 = int64_t(TStampCell(FrameRAEdit->CellPtr(0, prev))) + TSStep;
  const int32_t v = int32_t(std::min<int64_t>(v64, INT32_MAX));
  std::memcpy(cell, &v, 4);
  double start = 0;
  int32_t kind = 0;
  if (ShownAttrs(start, kind) && last >= 0 && size_t(last) < FrameRAEdit->RowCaptions.size())
    FrameRAEdit->RowCaptions[size_t(last)] = FillCaption(v, start, kind);
  FrameRAEdit->CellChanged(0, last);
  FrameRAEdit->DoDataChange();
  FrameRAEdit->Repaint();
}
