// Special values in the grids of atlas tables (the column carries the
// special-values array of its vector's set), and the window-name field of
// the web windows.
#include "atlas/ui/table_cells.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QTableView>

#include <cstring>

#include "atlas/hooks.h"
#include "atlas/special_values.h"
#include "atlas/system_types.h"
#include "atlas/web_windows.h"
#include "forms/field_cells.h"
#include "forms/ui/base_form.h"
#include "forms/ui/grid_frame.h"
#include "forms/ui/tree_select.h"
#include "forms/ui/window_kit.h"
#include "platform/strings.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_array.h"
#include "tree/subtree_scan.h"
#include "tree/typed_values.h"

namespace {

// Shows a double in a grid cell by the caption of its special value and edits it in a combo laid
// over the cell; a second editor puts the name of a picked window into a text field. CanUseEditor
// makes the combo when there is none, then Edit fills it and keeps the cell's address and column.
// Storing comes later, when a key reaches CmBKeyDown through the event filter: ApplyValue writes
// through the kept address and CloseCombo hides the box. The cell's memory must therefore stay in
// place while the combo is open.
constexpr int32_t kSpecValueOff = 4, kSpecCaptionOff = 12;

double SpecValueAt(const TK_RArray* a, int32_t i) {
  double v = 0;
  // The value fills bytes 4 to 11, right before the caption at 12; it is copied because a double
  // at offset 4 need not be aligned.
  std::memcpy(&v, static_cast<const char*>(const_cast<TK_RArray*>(a)->ElemPtr(i)) + kSpecValueOff, 8);
  return v;
}

std::string SpecCaptionAt(const TK_RArray* a, int32_t i) {
  return K_QzGetStr(static_cast<const char*>(const_cast<TK_RArray*>(a)->ElemPtr(i)) + kSpecCaptionOff);
}

// Keys and the loss of focus of the special-value combo.
class TabComboEvents : public QObject {
public:
  TabComboEvents(QObject* parent, TK_RAFQzTabEditor* editor) : QObject(parent), editor_(editor) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      bool taken = false;
      K_RunGuarded([&] { taken = editor_->CmBKeyDown(k->key(), k->modifiers() & Qt::ShiftModifier); });
      // True keeps the key from the combo; false lets the combo handle it as usual.
      return taken;
    }
    // Opening the drop-down list also takes the focus, with the popup reason; closing then would
    // make it impossible to pick an item.
    if (e->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
      K_RunGuarded([&] { editor_->CloseCombo(); });
    return false;
  }

private:
  TK_RAFQzTabEditor* editor_;
};

}  // namespace

// ---------------- the viewer ----------------

void TK_RAFQzTabViewer::GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign,
                                int32_t row, int32_t col) {
  if (data && column.SpecValues) {
    double v = 0;
    std::memcpy(&v, data, 8);
    // A value that is not among the special ones falls through to the plain number below.
    if (K_SpecValueCaptionOf(column.SpecValues, v, text)) return;
  }
  TK_RAFViewer::GetText(data, column, text, hAlign, row, col);
}

// ---------------- the combo editor ----------------

TK_RAFQzTabEditor::~TK_RAFQzTabEditor() { delete CmB.data(); }

// Null when Frame is unset or another kind of frame, so callers test the result.
TK_FrameRAEdit* TK_RAFQzTabEditor::GridFrame() const { return dynamic_cast<TK_FrameRAEdit*>(Frame); }

bool TK_RAFQzTabEditor::CanUseEditor(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) {
  if (!TK_RAFEditor1::CanUseEditor(dataCol, dataRow, column)) return false;
  TK_FrameRAEdit* f = GridFrame();
  if (!f) return false;
  if (!CmB) {
    QComboBox* box = p3::NewComboBox(f->SGrid->viewport(), "RAFQzTabCmB", true);
    box->hide();
    // The filter is a child of the box and dies with it; the editor's destructor deletes the box,
    // so the filter's editor pointer does not outlive the editor.
    box->installEventFilter(new TabComboEvents(box, this));
    CmB = box;
  }
  return true;
}

// Returns false even after the combo is shown, since nothing has been stored at that point.
bool TK_RAFQzTabEditor::Edit(void* data) {
  TK_FrameRAEdit* f = GridFrame();
  if (!CmB || !f || !data) return false;
  Data = data;
  Column = f->ColumnAt(f->CurDataCol);
  CmB->clear();
  const TK_RArray* svs = Column ? Column->SpecValues : nullptr;
  for (int32_t i = 0; i < TK_RArray::ALength(svs); ++i) CmB->addItem(p3::ToQString(SpecCaptionAt(svs, i)));
  // Grid positions count from 1 after the header and the model's from 0: grid row 3, column 2 is
  // model row 2, column 1.
  const QRect r = f->SGrid->visualRect(f->SGrid->model()->index(f->CurGridRow - 1, f->CurGridCol - 1));
  CmB->setGeometry(QRect(r.left() + 3, r.top() + 2, r.width(), std::max(r.height(), 20)));
  double v = 0;
  std::memcpy(&v, data, 8);
  const int32_t i = K_IndexOfSpecValue(svs, v);
  CmB->setCurrentIndex(i);
  // No item matches an ordinary number, so the edit line gets the number as text.
  if (i < 0) CmB->setEditText(p3::ToQString(K_SPLValueToString(data, TK_SPLDataType(K_isDouble, 0))));
  CmB->show();
  CmB->raise();
  CmB->setFocus();
  return false;
}

void TK_RAFQzTabEditor::ApplyValue() {
  if (!CmB || !Data) return;
  const TK_RArray* svs = Column ? Column->SpecValues : nullptr;
  const int index = CmB->currentIndex();
  // an item counts only while its caption is the text: a typed number is a
  // number even when it equals a special value
  if (index >= 0 && index < TK_RArray::ALength(svs) && CmB->currentText() == CmB->itemText(index)) {
    const double v = SpecValueAt(svs, index);
    std::memcpy(Data, &v, 8);
  } else {
    std::string err;
    double v = 0;
    K_SPLValueFromString(&v, p3::FromQString(CmB->currentText()), err, TK_SPLDataType(K_isDouble, 0));
    // A text that is no number leaves the cell as it was and reports no change.
    if (!err.empty()) return;
    std::memcpy(Data, &v, 8);
  }
  if (TK_FrameRAEdit* f = GridFrame()) {
    f->CellChanged(f->CurDataCol, f->CurDataRow);
    f->DoDataChange();
    f->Repaint();
  }
}

// Stores nothing: a text not yet applied is lost. Hiding the focused box can raise FocusOut and
// lead back here, which merely repeats the same steps.
void TK_RAFQzTabEditor::CloseCombo() {
  if (CmB) {
    CmB->hidePopup();
    CmB->hide();
  }
  if (TK_FrameRAEdit* f = GridFrame()) f->SGrid->setFocus();
}

bool TK_RAFQzTabEditor::CmBKeyDown(int key, bool shift) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      ApplyValue();
      CloseCombo();
      return true;
    case Qt::Key_Escape:
      CloseCombo();
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // With Shift the arrows stay with the combo, so its items can be walked through without
      // leaving the cell.
      if (shift) return false;
      // Must come before the move, because ApplyValue reports the change for the grid's current
      // cell.
      ApplyValue();
      CloseCombo();
      TK_FrameRAEdit* f = GridFrame();
      if (!f) return true;
      const int32_t row = f->CurGridRow + (key == Qt::Key_Up ? -1 : 1);
      // Row 0 is the header. With GridRowCount 5, Down on row 4 gives 5, so the combo closes and
      // the cursor stays.
      if (row >= 1 && row < f->GridRowCount()) f->SetCurCell(f->CurGridCol, row);
      return true;
    }
    default:
      return false;
  }
}

void TK_RAFQzTabEditor::HideInlineEditor() {
  TK_RAFEditor1::HideInlineEditor();
  CloseCombo();
}

// ---------------- the window-name editor ----------------

TK_RAQzVWinNameEditor::TK_RAQzVWinNameEditor() {
  ClassName = "TK_RAQzVWinNameEditor";
  Filter.AddItem(new TK_UDFilterClassSect(1, K_UDQzVWindowCI, K_UDQzVWFrameSetCI));
}

void TK_RAQzVWinNameEditor::SetFilterParams(TK_RAFParamTokens& tokens) {
  (void)tokens;
  Filter.AddItem(new TK_UDFilterClassSect(1, K_UDQzVWindowCI, K_UDQzVWFrameSetCI));
}

bool TK_RAQzVWinNameEditor::Edit(void* data) {
  TK_FrameRAEditCore* f = K_RAFCoreFrame(this);
  const TK_RAFColumn* col = f ? f->ColumnAt(f->CurDataCol) : nullptr;
  if (!data) return false;
  const std::string caption = col ? col->Caption : std::string();
  TN_UDBase* root = Root();
  TN_UDBase* start = nullptr;
  const std::string name = K_QzGetStr(data);
  // Names can be looked up only in a window layout; otherwise, or when the name is not found, the
  // choice starts with no object.
  if (!name.empty() && root && root->CI() == K_UDQzVWLayoutCI) {
    p3::TStringList names;
    K_GetLayoutWinNames(root, names, false);
    const int i = names.IndexOf(name);
    if (i >= 0) start = static_cast<TN_UDBase*>(names.Objects(i));
  }
  TN_UDBase* chosen = start;
  if (const auto& choose = K_QzEditorChoiceHooks().ChooseVWinName) {
    chosen = choose(caption, root, start);
  } else {
    TreeSelect->Root = root;
    TreeSelect->Check = K_UDFilterCheck(&Filter);
    // chosen goes in as the starting object and comes back as the selection; a cancelled window
    // clears it.
    if (!TreeSelect->SelectUDObj(chosen, nullptr, nullptr, caption)) chosen = nullptr;
  }
  // Checked here as well because the hook's answer does not pass through Filter; a refused object
  // leaves the text unchanged.
  if (!chosen || (chosen->CI() != K_UDQzVWindowCI && chosen->CI() != K_UDQzVWFrameCI &&
                  chosen->CI() != K_UDQzVWFrameSetCI))
    return false;
  // A frame set keeps the name at offset 24 of its record, a window or frame at 0.
  K_QzSetStr(data, K_QzGetStrField(chosen, chosen->CI() == K_UDQzVWFrameSetCI ? 24 : 0));
  return true;
}
