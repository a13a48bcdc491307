// The code-item cell editors: element names from the bound dimension's
// names array, an inline combo box over the edited cell.
#include "codes/ui/item_editor.h"

#include <QComboBox>

#include <algorithm>
#include <cstring>

#include "codes/dimension_classes.h"
#include "forms/ui/grid_frame.h"
#include "platform/managed.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "forms/ui/base_form.h"
#include "tree/record_array.h"

namespace {

// The names array (CDNames) of a dimension; null for anything else.
const TK_RArray* CDimNames(TN_UDBase* obj) {
  // The names are reached through the dimension's record array: its first record holds the names
  // array reference 4 bytes in, so a dimension without records has no names.
  TK_UDCDIM* d = K_AsUDCDim(obj);
  if (!d || !d->R || d->R->ElemCount < 1) return nullptr;
  const TK_RArray* a = K_GetRArrayAt(static_cast<uint8_t*>(d->R->FirstElemPtr()) + 4);
  // NameAt copies 4 bytes per element as a string handle, so an array of another element width
  // counts as no names.
  return a && a->ElemSize == 4 ? a : nullptr;
}

// Gives an empty string for a null array or an index outside 0..ElemCount-1. The characters are
// copied out, so the result outlives the array.
std::string NameAt(const TK_RArray* a, int32_t i) {
  if (!a || i < 0 || i >= a->ElemCount) return {};
  p3::HRef r;
  std::memcpy(&r, a->ElemPtr(i), 4);
  return std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r)));
}

// Null data reads as -1, which GetText turns into empty text; memcpy lets the value sit at any
// address.
int32_t ReadInt(const void* p) {
  int32_t v = -1;
  if (p) std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

TK_RAFCDItemEditor0::TK_RAFCDItemEditor0() { ClassName = "TK_RAFCDItemEditor0"; }

TK_RAFCDItemEditor0::~TK_RAFCDItemEditor0() {
  if (cdim_) TN_UDBase::ReleaseRef(cdim_);
}

const std::vector<int32_t>* TK_RAFCDItemEditor0::IndexList(const TK_RAFColumn& column) const {
  if (column.VEList.empty()) return nullptr;
  // VEIndex is clamped to the existing slots: with 3 slots, -1 gives slot 0 and 5 gives slot 2.
  const size_t k = std::min<size_t>(size_t(std::max(column.VEIndex, 0)), column.VEList.size() - 1);
  const std::vector<int32_t>& l = column.VEList[k].EnumInds;
  // An empty list is reported as null, and callers then take list positions as element indexes.
  return l.empty() ? nullptr : &l;
}

const TK_RArray* TK_RAFCDItemEditor0::Names() const { return cdim_ ? CDimNames(cdim_) : nullptr; }

void TK_RAFCDItemEditor0::SetCDim(TN_UDBase* cdimObj) {
  if (!cdimObj) return;
  const TK_RArray* names = CDimNames(cdimObj);
  // The new dimension is counted before the old one is released, so the editor holds a counted
  // reference throughout the switch.
  if (cdimObj != cdim_) {
    ++cdimObj->RefCounter;
    if (cdim_) TN_UDBase::ReleaseRef(cdim_);
    cdim_ = cdimObj;
  }
  // names_ serves to notice a change: two dimensions sharing one names array keep the combo items.
  if (names == names_) return;
  names_ = names;
  if (CmB) CmB->clear();
}

void TK_RAFCDItemEditor0::GetItemText(int32_t pos, std::string& text) {
  text.clear();
  const std::vector<int32_t>* list = column_ ? IndexList(*column_) : nullptr;
  int32_t elem = pos;
  // With the list {4, 7}, position 1 gives element 7, while position 2 gives -1 and so empty text.
  if (list) elem = pos >= 0 && size_t(pos) < list->size() ? (*list)[size_t(pos)] : -1;
  if (elem >= 0) text = NameAt(Names(), elem);
}

// A list that already has items is left alone, so whoever changes the column, index list or names
// must clear it first.
void TK_RAFCDItemEditor0::FillItems() {
  if (!CmB || CmB->count() > 0) return;
  const std::vector<int32_t>* list = column_ ? IndexList(*column_) : nullptr;
  const TK_RArray* names = Names();
  const int32_t n = list ? int32_t(list->size()) : names ? names->ElemCount : 0;
  std::string t;
  for (int32_t i = 0; i < n; ++i) {
    GetItemText(i, t);
    CmB->addItem(p3::ToQString(t));
  }
  CmB->setMaxVisibleItems(std::clamp(n, 1, 32));
}

void TK_RAFCDItemEditor0::GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign,
                                  int32_t row, int32_t col) {
  // The stored value is an element index: its name, whatever the list.
  text.clear();
  const int32_t v = ReadInt(data);
  if (v >= 0) text = NameAt(Names(), v);
}

bool TK_RAFCDItemEditor0::CanUseEditor(int32_t dataCol, int32_t dataRow, const TK_RAFColumn& column) {
  // Sampled before the base call, after which CmB exists. Connecting again on later uses would run
  // CmBExit several times for one choice.
  const bool firstUse = !CmB;
  if (!TK_RAFExtCmBEditor::CanUseEditor(dataCol, dataRow, column) || !CmB) return false;
  if (firstUse)  // a chosen element ends the edit (after ApplyItem, connected first)
    QObject::connect(CmB.data(), &QComboBox::activated, CmB.data(), [this](int) { K_RunGuarded([this] { CmBExit(); }); });
  ValueSize = 4;
  if (column_ != &column) {
    // another column may hold another index list
    column_ = &column;
    CmB->clear();
  }
  const std::vector<int32_t>* list = IndexList(column);
  // ApplyItem maps items through Values, so the combo is emptied whenever Values changes;
  // otherwise an item could store another element's index.
  std::vector<int32_t> allowed = list ? *list : std::vector<int32_t>();
  if (allowed != Values) {
    Values = std::move(allowed);
    CmB->clear();
  }
  FillItems();
  return true;
}

void TK_RAFCDItemEditor0::ApplyItem() {
  if (!CmB || !Data) return;
  const int32_t item = CmB->currentIndex();
  if (item < 0) return;
  int32_t v = item;
  // With Values {4, 7}, item 1 stores 7; with Values empty, item 1 stores 1.
  if (!Values.empty()) {
    if (size_t(item) >= Values.size()) return;
    v = Values[size_t(item)];
  }
  if (ReadInt(Data) == v) return;
  std::memcpy(Data, &v, 4);
  TellChanged();
}

// ---------------------------------------------------------------- by row

TK_RAFCDItemEditor::TK_RAFCDItemEditor() { ClassName = "TK_RAFCDItemEditor"; }

void TK_RAFCDItemEditor::SetContext(std::string_view params) {
  CDimColName = p3::Trim(params);
  // Makes the next BindToRow look up the new column name instead of using the old position.
  CDimColPos = 0;
}

// A negative row or a frame of another class keeps the present binding. An unknown column name
// leaves CDimColPos at 0, so the lookup is repeated on the next call.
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
  // The base call may have filled the list from the dimension bound earlier. If this row's names
  // array differs, SetCDim empties the list and FillItems rebuilds it; otherwise FillItems does
  // nothing.
  BindToRow(column, dataRow);
  FillItems();
  return true;
}

void TK_RAFCDItemEditor::GetText(const void* data, TK_RAFColumn& column, std::string& text, uint8_t* hAlign,
                                 int32_t row, int32_t col) {
  // Binding comes first because the base takes the name from the bound dimension, and neighbouring
  // rows may hold different ones.
  BindToRow(column, row);
  TK_RAFCDItemEditor0::GetText(data, column, text, hAlign, row, col);
}

void K_RegisterCDItemEditors() {
  K_RegRAFViewerClass<TK_RAFCDItemEditor>("RAFCDItemEditor", "TK_RAFCDItemEditor");
  K_RegRAFEditorClass<TK_RAFCDItemEditor>("RAFCDItemEditor", "TK_RAFCDItemEditor");
  K_RegRAFViewerClass<TK_RAFCDItemEditor0>("RAFCDItemEditor0", "TK_RAFCDItemEditor0");
  K_RegRAFEditorClass<TK_RAFCDItemEditor0>("RAFCDItemEditor0", "TK_RAFCDItemEditor0");
}
