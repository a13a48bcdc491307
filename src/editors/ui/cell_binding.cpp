// The cell binding of the non-modal editors, the key state and placement
// at the cursor.
#include "editors/ui/cell_binding.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>

#include "draw/ui/form_placement.h"
#include "forms/frame_data.h"
#include "forms/ui/base_form.h"
#include "platform/window_system.h"

// Keeps the column and row along with the address seen now, so that Address can look the cell up
// again and Follow can tell whether it moved. A null Frame still gives a cell target, one whose
// Address is null.
TN_EditTarget TN_EditTarget::CurrentCell(TK_FrameRAEdit* Frame) {
  TN_EditTarget t;
  t.cell_ = true;
  t.frame_ = Frame;
  if (Frame) {
    t.col_ = Frame->CurDataCol;
    t.row_ = Frame->CurDataRow;
    t.last_ = Frame->CellPtr(t.col_, t.row_);
  }
  return t;
}

// A fixed target has nothing to follow and reports true at once.
bool TN_EditTarget::Follow(void*& Var, TK_FRAData& Data) {
  if (!cell_) return true;
  void* a = Address();
  if (!a) return false;
  if (a != last_) {
    // Only pointers equal to the old address move; one that names a separate buffer keeps its
    // value. last_ changes after the three comparisons because they need the old address.
    if (Var == last_) Var = a;
    if (Data.DataPtr == last_) Data.DataPtr = a;
    if (Data.CurData == last_) Data.CurData = a;
    last_ = a;
  }
  return true;
}

void* TN_EditTarget::Address() const {
  if (!cell_) return fixed_;
  // The QPointer turns null when the frame is destroyed, so a closed grid ends here.
  if (!frame_) return nullptr;
  return frame_->CellPtr(col_, row_);
}

bool N_ShiftHeld() {
  return (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) || p3::AsyncKeyDown(p3::VK_SHIFT);
}

bool N_CtrlHeld() {
  return (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) || p3::AsyncKeyDown(p3::VK_CONTROL);
}

TK_FrameRAEdit* N_EditorGridFrame(const TK_RAFViewer* Editor) {
  return Editor ? dynamic_cast<TK_FrameRAEdit*>(Editor->Frame) : nullptr;
}

TN_BaseForm* N_FrameOwnerBaseForm(TK_FrameRAEdit* Frame) {
  return Frame ? qobject_cast<TN_BaseForm*>(K_GetFrameOwnerForm(Frame)) : nullptr;
}

std::string N_CurColumnDescrName(TK_FrameRAEdit* Frame) {
  TK_RAFColumn* col = Frame ? Frame->ColumnAt(Frame->CurDataCol) : nullptr;
  if (!col || col->VEList.empty()) return {};
  // An index outside the list falls back to entry 0: with two entries, both -1 and 2 select the
  // first.
  const size_t i = col->VEIndex >= 0 && size_t(col->VEIndex) < col->VEList.size() ? size_t(col->VEIndex) : 0;
  const std::string& p = col->VEList[i].EditorParams;
  return p.size() > 4 ? p : std::string();
}

void N_PlaceFormAtCursor(QWidget* Form) {
  const QPoint c = QCursor::pos();
  // A cursor at (100, 200) asks for (100, 216) before the work area is applied.
  Form->move(c.x(), c.y() + 16);
  N_PlaceFormInWorkArea(Form, nullptr);
}

void N_ShowNestedAtCursor(TN_BaseForm* Form, TK_FrameRAEdit* NewFrame, TN_EditTarget& Cell, TK_FrameRAEdit* Frame) {
  std::string path;
  Frame->GetCellDataPath(Frame->CurDataCol, Frame->CurDataRow, path);
  NewFrame->ObjPath = path;
  Cell = TN_EditTarget::CurrentCell(Frame);
  if (const TK_RAFColumn* col = Frame->ColumnAt(Frame->CurDataCol)) Form->SetCaption(col->Caption);
  // Shown first: the window's size is final only then.
  Form->show();
  N_PlaceFormAtCursor(Form);
}

TK_FrameRAEdit* N_EditFuncFrame(TK_RAEditFuncCont& Cont) {
  TK_RAEditContext* ctx = K_RAEditContextExt(Cont);
  // The static cast relies on CallerFrame holding a TK_FrameRAEditCore; only the step from there
  // to the window frame is checked, giving null on a mismatch.
  auto* core = ctx ? static_cast<TK_FrameRAEditCore*>(ctx->CallerFrame) : nullptr;
  return dynamic_cast<TK_FrameRAEdit*>(core);
}

// The buttons have no parent until the returned row is set on a widget, which then owns them.
QHBoxLayout* N_ButtonRow(std::initializer_list<std::pair<QPushButton**, const char*>> Buttons) {
  auto* row = new QHBoxLayout;
  for (const auto& [slot, caption] : Buttons) {
    *slot = new QPushButton(QString::fromLatin1(caption));
    (*slot)->setAutoDefault(false);
    row->addWidget(*slot);
  }
  return row;
}
