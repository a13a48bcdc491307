// The code-item cell editors: element names from the bound dimension's
// names array, an inline combo box over the edited cell.
#include "codes/ui/item_editor.h"

#include <QComboBox>
#include <QKeyEvent>

#include <algorithm>
#include <cstring>

#include "codes/dimension_classes.h"
#include "forms/ui/grid_frame.h"
#include "platform/managed.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_array.h"

namespace {

// The names array (CDNames) of a dimension; null for anything else.
const TK_RArray* CDimNames(TN_UDBase* obj) {
  TK_UDCDIM* d = K_AsUDCDim(obj);
  if (!d || !d->R || d->R->ElemCount < 1) return nullptr;
  const TK_RArray* a = K_GetRArrayAt(static_cast<uint8_t*>(d->R->FirstElemPtr()) + 4);
  return a && a->ElemSize == 4 ? a : nullptr;
}

std::string NameAt(const TK_RArray* a, int32_t i) {
  if (!a || i < 0 || i >= a->ElemCount) return {};
  p3::HRef r;
  std::memcpy(&r, a->ElemPtr(i), 4);
  return std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r)));
}

int32_t ReadInt(const void* p) {
  int32_t v = -1;
  if (p) std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

TK_RAFCDItemEditor0::TK_RAFCDItemEditor0() { ClassName = "TK_RAFCDItemEditor0"; }

TK_RAFCDItemEditor0::~TK_RAFCDItemEditor0() {
  delete cmb_.data();
  if (cdim_) TN_UDBase::ReleaseRef(cdim_);
}

TK_FrameRAEdit* TK_RAFCDItemEditor0::GridFrame() const { return dynamic_cast<TK_FrameRAEdit*>(Frame); }

const std::vector<int32_t>* TK_RAFCDItemEditor0::IndexList(const TK_RAFColumn& column) const {
  if (column.VEList.empty()) return nullptr;
  const size_t k = std::min<size_t>(size_t(std::max(column.VEIndex, 0)), column.VEList.size() - 1);
  const std::vector<int32_t>& l = column.VEList[k].EnumInds;
  return l.empty() ? nullptr : &l;
}

const TK_RArray* TK_RAFCDItemEditor0::Names() const { return cdim_ ? CDimNames(cdim_) : nullptr; }

void TK_RAFCDItemEditor0::SetCDim(TN_UDBase* cdimObj) {
  if (!cdimObj) return;
  const TK_RArray* names = CDimNames(cdimObj);
  if (cdimObj != cdim_) {
    ++cdimObj->RefCounter;
    if (cdim_) TN_UDBase::ReleaseRef(cdim_);
    cdim_ = cdimObj;
  }
  if (names == names_) return;
  names_ = names;
  filledFor_ = -1;
  if (cmb_) cmb_->clear();
}

void TK_RAFCDItemEditor0::GetItemText(int32_t pos, std::string& text) {
  text.clear();
  const std::vector<int32_t>* list = column_ ? IndexList(*column_) : nullptr;
  int32_t elem = pos;
  if (list) elem = pos >= 0 && size_t(pos) < list->size() ? (*list)[size_t(pos)] : -1;
  if (elem >= 0) text = NameAt(Names(), elem);
}

void TK_RAFCDItemEditor0::FillItems() {
  if (!cmb_ || cmb_->count() > 0) return;
  const std::vector<int32_t>* list = column_ ? IndexList(*column_) : nullptr;
  const TK_RArray* names = Names();
  const int32_t n = list ? int32_t(list->size()) : names ? names->ElemCount : 0;
  std::string t;
  for (int32_t i = 0; i < n; ++i) {
    GetItemText(i, t);
    cmb_->addItem(p3::ToQString(t));
  }
  cmb_->setMaxVisibleItems(std::clamp(n, 1, 32));
  filledFor_ = n;
}

void TK_RAFCDItemEditor0::GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign,
                                  int32_t row, int32_t col) {
  // The stored value is an element index: its name, whatever the list.
  text.clear();
  const int32_t v = ReadInt(data);
  if (v >= 0) text = NameAt(Names(), v);
}

bool TK_RAFCDItemEditor0::CanUseEditor(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) {
  if (!TK_RAFEditor1::CanUseEditor(dataCol, dataRow, column)) return false;
  TK_FrameRAEdit* f = GridFrame();
  if (!f) return false;
  if (!cmb_) {
    cmb_ = new QComboBox(f);
    cmb_->setObjectName("CDItemComboBox");
    cmb_->setEditable(false);
    cmb_->hide();
    QObject::connect(cmb_.data(), QOverload<int>::of(&QComboBox::activated), cmb_.data(), [this](int) {
      ApplyItem();
      CmBExit();
    });
  }
  if (column_ != &column) {
    // another column may hold another index list
    column_ = &column;
    cmb_->clear();
  }
  editCol_ = dataCol;
  editRow_ = dataRow;
  FillItems();
  return true;
}

bool TK_RAFCDItemEditor0::Edit(void* data) {
  TK_FrameRAEdit* f = GridFrame();
  if (!f || !cmb_) return false;
  value_ = data;
  const QRect r = f->SGrid->visualRect(f->SGrid->model()->index(f->CurGridRow - 1, f->CurGridCol - 1));
  const QPoint at = f->SGrid->viewport()->mapTo(f, r.topLeft());
  cmb_->setGeometry(at.x() + 3, at.y() + 2, std::max(r.width(), 40), cmb_->sizeHint().height());
  // The item of the stored element: its position in the index list, or the
  // element itself.
  const int32_t v = ReadInt(data);
  int32_t item = v;
  if (const std::vector<int32_t>* list = column_ ? IndexList(*column_) : nullptr) {
    auto it = std::find(list->begin(), list->end(), v);
    item = it == list->end() ? -1 : int32_t(it - list->begin());
  }
  cmb_->setCurrentIndex(item >= 0 && item < cmb_->count() ? item : -1);
  cmb_->show();
  cmb_->raise();
  cmb_->setFocus();
  return false;
}

void TK_RAFCDItemEditor0::ApplyItem() {
  if (!cmb_ || !value_) return;
  const int32_t item = cmb_->currentIndex();
  if (item < 0) return;
  int32_t v = item;
  if (const std::vector<int32_t>* list = column_ ? IndexList(*column_) : nullptr) {
    if (size_t(item) >= list->size()) return;
    v = (*list)[size_t(item)];
  }
  if (ReadInt(value_) == v) return;
  std::memcpy(value_, &v, 4);
  if (TK_FrameRAEdit* f = GridFrame()) {
    f->CellChanged(editCol_, editRow_);
    f->DoDataChange();
    f->Repaint();
  }
}

void TK_RAFCDItemEditor0::CmBExit() {
  if (!cmb_) return;
  cmb_->hide();
  if (TK_FrameRAEdit* f = GridFrame()) f->SGrid->setFocus();
}

void TK_RAFCDItemEditor0::HideInlineEditor() {
  TK_RAFEditor1::HideInlineEditor();
  CmBExit();
}

// ---------------------------------------------------------------- by row

TK_RAFCDItemEditor::TK_RAFCDItemEditor() { ClassName = "TK_RAFCDItemEditor"; }

void TK_RAFCDItemEditor::SetContext(std::string_view params) {
  CDimColName = p3::Trim(params);
  CDimColPos = 0;
}

void TK_RAFCDItemEditor::BindToRow(const TK_RAFColumn& column, int32_t row) {
  if (row < 0 || !Frame) return;
  auto* core = dynamic_cast<TK_FrameRAEditCore*>(Frame);
  if (!core) return;
  if (CDimColPos == 0) {
    const int32_t c = core->IndexOfColumn(CDimColName);
    if (c < 0) return;
    CDimColPos = c + 1;
  }
  const void* cell = core->CellPtr(CDimColPos - 1, row);
  if (cell) SetCDim(K_GetUDRefAt(cell));
}

bool TK_RAFCDItemEditor::CanUseEditor(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) {
  if (!TK_RAFCDItemEditor0::CanUseEditor(dataCol, dataRow, column)) return false;
  BindToRow(column, dataRow);
  FillItems();
  return true;
}

void TK_RAFCDItemEditor::GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign,
                                 int32_t row, int32_t col) {
  BindToRow(column, row);
  TK_RAFCDItemEditor0::GetText(data, column, text, hAlign, row, col);
}

void K_RegisterCDItemEditors() {
  K_RegRAFViewerClass<TK_RAFCDItemEditor>("RAFCDItemEditor", "TK_RAFCDItemEditor");
  K_RegRAFEditorClass<TK_RAFCDItemEditor>("RAFCDItemEditor", "TK_RAFCDItemEditor");
  K_RegRAFViewerClass<TK_RAFCDItemEditor0>("RAFCDItemEditor0", "TK_RAFCDItemEditor0");
  K_RegRAFEditorClass<TK_RAFCDItemEditor0>("RAFCDItemEditor0", "TK_RAFCDItemEditor0");
}
