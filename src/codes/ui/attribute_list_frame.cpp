// The attribute-list frame: its option sets (read-only, fixed count), the
// grid prepared from the list's attributes, the visible commands and the
// grid's pop-up groups, the shown row order.
#include "codes/ui/attribute_list_frame.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "forms/frame_data.h"
#include "forms/ui/grid_frame.h"

// Wraps a value grid and its data object so that one list of attribute arrays can be edited in
// place. The constructor builds the grid once; SetList may then run repeatedly, dropping the old
// data context, merging mode sets, preparing the grid and deriving command visibility from the
// modes that result. StoreData passes through to the data object, and GetRowsOrder tells the
// caller how the shown rows map to old elements. ReadOnly and FixedCount are read inside SetList,
// so set them before calling it.
TK_FrameSRAList::TK_FrameSRAList(QWidget* owner) : QWidget(owner) {
  setObjectName("K_FrameSRAList");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(2);
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  FrameRAEdit = new TK_FrameRAEdit(this);
  FrameRAEdit->setObjectName("FrameRAEdit");
  for (const char* n : {"AddCol", "InsCol", "DelCol", "AddRow", "InsRow", "DelRow", "TranspGrid", "RebuildGrid",
                        "ClearSelected"})
    if (QAction* a = FrameRAEdit->Action(n)) ToolBar1->addAction(a);
  lay->addWidget(ToolBar1);
  lay->addWidget(FrameRAEdit, 1);
  FRAData = new TK_FRAData(FrameRAEdit);
}

TK_FrameSRAList::~TK_FrameSRAList() {
  // Runs before the QWidget destructor deletes the child grid, so the data object still has a live
  // grid while it goes.
  delete FRAData;
  FRAData = nullptr;
}

void TK_FrameSRAList::SetList(void* listVar, int32_t count, const TK_RAFrModeFlags& addModes,
                              const TK_RAFrModeFlags& removeModes) {
  // 1.
  FRAData->FreeContext();
  // 2. the option sets
  TK_RAFrModeFlags add = addModes, remove = removeModes;
  // ReadOnly wins over FixedCount when both are set.
  if (ReadOnly) {
    remove |= TK_RAFrModeFlags{K_ramInsRows, K_ramAddRows, K_ramAddRowsOnPaste,
                               K_ramInsCols, K_ramAddCols, K_ramAddColsOnPaste};
    add |= TK_RAFrModeFlags{K_ramReadOnly, K_ramFixRowOrder, K_ramFixColOrder};
  } else if (FixedCount) {
    remove = TK_RAFrModeFlags{K_ramInsRows, K_ramAddRows, K_ramAddRowsOnPaste};
    add.Include(K_ramFixRowOrder);
  }
  // 3. the grid by the description the list's attributes name
  FRAData->PrepFrameByRAAttrs(remove, add, {}, count, {}, listVar);
  // Handed over again after each preparation, so a handler given before the list still gets
  // attached.
  if (onChange_) FRAData->SetOnDataChange(onChange_);
  // 4. the commands shown and the pop-up groups
  const TK_RAFrModeFlags& m = FrameRAEdit->Modes;
  // Read from the grid's modes after preparation, so the description can also hide these commands.
  const bool cols = m.Has(K_ramAddCols) && !ReadOnly && !m.Has(K_ramReadOnly);
  const bool rows = m.Has(K_ramAddRows) && !ReadOnly && !m.Has(K_ramReadOnly);
  for (const char* n : {"ScrollToNextRow", "ScrollToPrevRow", "ScrollToFirstRow", "ScrollToLastRow",
                        "SwitchSRecordMode"})
    if (QAction* a = FrameRAEdit->Action(n)) a->setVisible(true);
  for (const char* n : {"AddCol", "InsCol", "DelCol"})
    if (QAction* a = FrameRAEdit->Action(n)) a->setVisible(cols);
  for (const char* n : {"AddRow", "InsRow", "DelRow"})
    if (QAction* a = FrameRAEdit->Action(n)) a->setVisible(rows);
  auto& g = FrameRAEdit->ActionGroups;
  // Rebuilt from empty, because a second SetList would otherwise append the same groups again.
  g.clear();
  if (rows) g.push_back({"AddRow", "InsRow", "DelRow"});
  g.push_back({"CopyToClipBoard", "PasteFromClipBoard", "SetPasteFromClipboardMode"});
  g.push_back({"TranspGrid", "RebuildGrid", "ClearSelected", "SendFVals"});
  g.push_back({"ScrollToFirstRow", "ScrollToPrevRow", "ScrollToNextRow", "ScrollToLastRow", "SwitchSRecordMode"});
  g.push_back({});  // the current cell editor's items
}

void TK_FrameSRAList::StoreData() { FRAData->StoreData(); }

std::vector<int32_t> TK_FrameSRAList::GetRowsOrder(bool identity) const {
  // A negative count becomes 0 and yields an empty order.
  const int32_t n = std::max(FrameRAEdit->GetDataRowInd(-1), 0);
  std::vector<int32_t> r(static_cast<size_t>(n));
  // Entry 0 of RowInds is skipped: with entries 1 to 3 holding 2, 0, 1 the result is {2, 0, 1},
  // while identity gives {0, 1, 2}.
  for (int32_t i = 0; i < n; ++i) r[size_t(i)] = identity ? i : FrameRAEdit->RowInds[size_t(i) + 1];
  return r;
}

void TK_FrameSRAList::SetOnDataChange(std::function<void()> method, void* form) {
  (void)form;  // the method carries its object
  // Kept as well as passed on, since SetList needs it later.
  onChange_ = std::move(method);
  FRAData->SetOnDataChange(onChange_);
}
