// The data adapter's column-elements view: a list of named arrays whose
// attributes name its frame description type, shown one array per grid
// column and one array element per grid row; columns are added from the
// descriptions still free (chosen in a selection dialog), deleted columns
// give their descriptions back, and the store writes the list in the
// frame's column and row order.
#include <algorithm>

#include "base/message_box.h"
#include "forms/frame_data.h"
#include "platform/text.h"
#include "tree/record_object.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"

namespace {
// The reference is read at a byte offset inside a description record and its characters are copied
// by length, so the result stays valid when the record goes away.
std::string DescrText(const uint8_t* cd, int32_t offset) {
  const p3::HRef r = K_LoadRef(cd + offset);
  return std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r)));
}
}  // namespace

// Works in three stages: find the description object, build the columns twice (first to learn the
// description's modes, then under the final ones), and hand the result to the grid if there is
// one. Without a usable class description the list is shown by its plain type instead.
void TK_FRAData::PrepFrameByRAAttrs(const TK_RAFrModeFlags& skip, const TK_RAFrModeFlags& add,
                                    TK_SPLDataType descrType, int32_t rowCount, const std::string& caption,
                                    void* data) {
  (void)descrType;  // the list's own attributes name the description type
  const TK_RArray* list = data ? K_GetRArrayAt(data) : nullptr;
  if (!list) {
    K_ShowMessage(p3::Ru("Не задан объект для просмотра и редактирования"), "TK_FRAData");
    return;
  }
  // the first attribute field names the description type
  std::string typeName;
  // The first attribute is a 4-byte string reference, hence the size test before it is read. An
  // empty name leads to the plain view below.
  if (list->AttrsSize >= 4 && list->AttrsPtr()) typeName = DescrText(static_cast<const uint8_t*>(list->AttrsPtr()), 0);
  TK_UDFieldsDescr* d = typeName.empty() ? nullptr : K_FindSPLType(typeName);
  TN_UDBase* obj = d && d->DataType == K_fdtClass ? K_CreateUDInstance(d, nullptr, "Create") : nullptr;
  if (!obj) {
    PrepFrameByFDTypeName(skip, add, K_ffPrivate | K_ffVariant | K_ffObsolete, 0, 0, {}, caption, list->ArrayType(),
                          data);
    return;
  }
  // The adapter takes its own reference to the new object, and OwnDescrObj records that it holds
  // one.
  ++obj->RefCounter;
  DescrObj = obj;
  OwnDescrObj = 1;
  if (Frame) Frame->DescrObj = obj;
  // AddList and ColDescrInds hold element indices into this array, so they mean nothing with
  // another ColDescrs.
  ColDescrs = K_GetRAFDescrColumns(obj, nullptr, nullptr);
  K_SetDefRAFrDescr(FrDescr);
  // "Common" first, for the modes the columns are built under
  ColElemsGrow = K_BuildRAFColumnsByColElems(Columns, NoOwnDescr ? nullptr : &FrDescr, {}, obj, list, AddList,
                                             ColDescrInds, &ColItemInds);
  SetDataInfo(skip, add, caption, {}, list->ArrayType(), data);
  ColElemsView = 1;
  // The order decides conflicts: skip is taken out last, so a mode the caller removes is off even
  // when add or the description asks for it.
  Modes = add;
  Modes |= FrDescr.ModeFlags;
  Modes -= skip;
  // the grid joins the description's modes to the ones it is given: what
  // the caller removed must be gone from both (a read-only list adds no rows)
  FrDescr.ModeFlags -= skip;
  // No frame description is passed this time, so the build has no way to put back the flags just
  // removed from FrDescr.
  K_BuildRAFColumnsByColElems(Columns, nullptr, Modes, obj, list, AddList, ColDescrInds, &ColItemInds);
  // Fewer columns than elements, say 4 for a list of 5, means an array the user cannot see. The
  // store takes its order from the columns and would miss that array, so editing is switched off.
  if (int32_t(Columns.size()) < list->ElemCount) {
    K_ShowMessage(p3::Ru("Несоответствие реального состава объекта и его описателя ") + typeName + "\r\n\t\t" +
                      p3::Ru("Редактирование запрещено."),
                  "TK_FRAData");
    Modes.Include(K_ramReadOnly);
  }
  ElemCount = list->ElemCount;
  const TK_RArray* first = list->ElemCount > 0 ? K_GetRArrayAt(list->ElemPtr(0)) : nullptr;
  // A growing list takes its row count from the first array alone. Otherwise the caller's count is
  // used, raised to 1 when it is 0 or negative.
  ColElemRows = ColElemsGrow && first ? TK_RArray::ALength(first) : std::max(rowCount, 1);
  for (size_t i = 0; i < ColCaptions.size() && i < Columns.size(); ++i) Columns[i].Caption = ColCaptions[i];
  TK_RArray::ARelease(WorkData);
  // Edits go to a deep copy until StoreColElems writes them back. With a null WorkData,
  // ColElemList returns the caller's own array.
  WorkData = InPlace || Modes.Has(K_ramReadOnly) ? nullptr : K_RCreateCopy(list, K_mdfDeepCopy);
  if (!Frame) return;
  Frame->NoZeroIndex = 0;
  // This has to come before PointColElemCells, which relies on the grid's RowCount, ColCount and
  // CellPtrs.
  Frame->SetGridInfo(Modes, Columns, {}, RowColorInds, RowCaptions, ColElemRows, FrDescr);
  PointColElemCells();
  Frame->AddColEnabled = Frame->InsColEnabled = !AddList.empty();
  if (Modes.Has(K_ramReadOnly)) return;
  if (Modes.Has(K_ramAddCols) || Modes.Has(K_ramAddColsOnPaste)) {
    // The two callbacks form a pair: SelectColToAdd leaves the choice in AddIndex and AddColElems
    // uses it up. They capture a bare this, so the frame must not call them once the adapter is
    // gone.
    Frame->OnAddCols = [this](int32_t n) { AddColElems(n); };
    Frame->OnBeforeAddCols = [this](int32_t& n) { SelectColToAdd(n); };
  }
  Frame->OnDelCols = [this](int32_t first, int32_t n) { DelColElems(first, n); };
  if (ColElemsGrow) Frame->OnAddRows = [this](int32_t n) { AddColElemRows(n); };
}

TK_RArray* TK_FRAData::ColElemList() const {
  return WorkData ? WorkData : (DataPtr ? K_GetRArrayAt(DataPtr) : nullptr);
}

// Cells hold raw pointers into the arrays, so this must run again after every insertion or growth
// that can move their storage.
void TK_FRAData::PointColElemCells() {
  TK_RArray* list = ColElemList();
  if (!Frame || !list) return;
  for (int32_t r = 0; r < Frame->RowCount; ++r) {
    auto& row = Frame->CellPtrs[size_t(r)];
    row.assign(size_t(Frame->ColCount), nullptr);
    for (size_t c = 0; c < Columns.size() && c < ColItemInds.size() && c < row.size(); ++c) {
      void* item = list->ElemPtr(ColItemInds[c]);
      TK_RArray* a = item ? K_GetRArrayAt(item) : nullptr;
      if (!a) continue;
      const TK_SPLDataType t = Columns[c].FieldType;
      // The types are compared with bits 8 to 15 of their flags cleared. If they are equal, the
      // column stands for the array as a whole, so row 0 gets the list's item itself and the other
      // rows stay empty.
      const bool countless = [&] {
        TK_SPLDataType x = t, y = a->ArrayType();
        x.TypeFlags &= ~0xFF00u;
        y.TypeFlags &= ~0xFF00u;
        return x == y;
      }();
      if (countless) row[c] = r == 0 ? item : nullptr;  // the whole array in one cell
      else if (a->ElemSType.TypeCode == 0 && a->AttrsSize > 0) row[c] = r == 0 ? a->AttrsPtr() : nullptr;
      else row[c] = a->ElemPtr(r);
    }
  }
  Frame->CellPointersSet();
}

// addItems_ points at nodes of the dialog's tree, so both go together. The next SelectColToAdd
// builds them again from AddList.
void TK_FRAData::DropAddSelect() {
  delete AddSelect;
  AddSelect = nullptr;
  addItems_.clear();
}

// count is also the answer: 0 stops the addition, and a choice sets it to 1 however many columns
// were asked for.
void TK_FRAData::SelectColToAdd(int32_t& count) {
  if (AddList.empty() || !ColDescrs) {
    count = 0;
    return;
  }
  if (!AddSelect) {
    AddSelect = new TK_TreeViewSelect;
    AddSelect->Caption = AddCaption.empty() ? p3::Ru("Выбор элемента для добавления") : AddCaption;
    AddSelect->SetSelType(0, TK_SPLDataType(K_isInteger, 0));
    for (int32_t k : AddList) {
      const uint8_t* cd = static_cast<const uint8_t*>(ColDescrs->ElemPtr(k));
      const TK_SPLDataType t = K_RAFColElemArrayType(cd);
      std::string name = DescrText(cd, K_cdoCaption);
      if (name.empty())
        if (const TK_UDFieldsDescr* td = K_GetTypeDescr(t.TypeCode)) name = td->ObjAliase;
      if (name.empty()) name = K_GetSPLTypeName(t);
      addItems_.emplace_back(AddSelect->AddItem(nullptr, name, {}, DescrText(cd, K_cdoHint), 94), k);
    }
  }
  std::string path;
  auto chosen = addItems_.end();
  if (AddSelect->SelectObj(path))
    chosen = std::find_if(addItems_.begin(), addItems_.end(),
                          [&](const auto& it) { return it.first == AddSelect->Selected; });
  // Reached on Cancel, and also when the selected node is not one of the listed descriptions.
  if (chosen == addItems_.end()) {
    count = 0;
    return;
  }
  AddIndex = chosen->second;
  AddList.erase(std::remove(AddList.begin(), AddList.end(), AddIndex), AddList.end());
  // The node is deleted while chosen is still valid; the erase after it invalidates the iterator.
  // Removing it here lets the kept dialog match the shortened AddList.
  AddSelect->Root->DeleteOneChild(chosen->first, true);
  addItems_.erase(chosen);
  count = 1;
  if (Frame) Frame->AddColEnabled = Frame->InsColEnabled = !AddList.empty();
}

void TK_FRAData::AddColElems(int32_t count) {
  TK_RArray* list = ColElemList();
  if (!list || !ColDescrs || AddIndex < 0 || AddIndex >= ColDescrs->ElemCount || count <= 0) return;
  const uint8_t* cd = static_cast<const uint8_t*>(ColDescrs->ElemPtr(AddIndex));
  const TK_SPLDataType t = K_RAFColElemArrayType(cd);
  TK_SPLDataType et, at;
  K_SplitComplexType(t, et, at);
  for (int32_t i = 0; i < count; ++i) {
    // An array with attributes but no element type gets no elements. In a growing list a new
    // column must fill the existing rows, so with 3 rows it starts with 3 elements; otherwise it
    // has one.
    const int32_t records = et.TypeCode == 0 && at.TypeCode != 0 ? 0 : ColElemsGrow ? ColElemRows : 1;
    TK_RArray* a = K_RCreateByTypeCode(records, 0, t);
    // Bits 8 to 15 come from the list and the rest from the new array: 0x0105 in a list with
    // 0x0200 becomes 0x0205.
    if (a) a->ElemSType.TypeFlags = (a->ElemSType.TypeFlags & ~0xFF00u) | (list->ElemSType.TypeFlags & 0xFF00u);
    list->InsertElems(-1, 1);
    // The address is taken after the insertion, which may move the elements. An item is a 4-byte
    // array slot followed by its name.
    auto* item = static_cast<uint8_t*>(list->ElemPtr(list->ElemCount - 1));
    K_PutRArrayAt(item, a);
    reinterpret_cast<K_PackedString*>(item + 4)->Assign(DescrText(cd, K_cdoFieldPath));
    K_BuildRAFColElemColumn(Columns.emplace_back(), ColDescrs, AddIndex, Modes, DescrObj);
    // Columns, ColDescrInds and ColItemInds are all indexed by data column and must grow together.
    ColDescrInds.push_back(AddIndex);
    ColItemInds.push_back(list->ElemCount - 1);
    ElemCount = list->ElemCount;
    if (!Frame) continue;
    for (TK_RAFColVEAttrs& s : Columns.back().VEList) {
      if (s.Viewer) s.Viewer->Frame = Frame;
      if (s.Editor) s.Editor->Frame = Frame;
    }
    // Pushed before the count grows: with 3 columns the new one gets data index 3.
    Frame->ColInds.push_back(Frame->ColCount);
    ++Frame->ColCount;
  }
  AddIndex = -1;
  PointColElemCells();
}

// Only the descriptions are given back here. The arrays stay in the list and drop out at the
// store, when their columns are no longer in the frame's order.
void TK_FRAData::DelColElems(int32_t first, int32_t count) {
  if (!Frame) return;
  for (int32_t i = first; i < first + count; ++i) {
    const int32_t c = Frame->GetDataColInd(i);
    if (c >= 0 && size_t(c) < ColDescrInds.size() &&
        std::find(AddList.begin(), AddList.end(), ColDescrInds[size_t(c)]) == AddList.end())
      AddList.push_back(ColDescrInds[size_t(c)]);
  }
  // Sorting restores the description order, and the old dialog is dropped because its tree lacks
  // the returned entries.
  std::sort(AddList.begin(), AddList.end());
  DropAddSelect();
  Frame->AddColEnabled = Frame->InsColEnabled = !AddList.empty();
}

void TK_FRAData::AddColElemRows(int32_t count) {
  TK_RArray* list = ColElemList();
  if (!list || count <= 0) return;
  for (int32_t i = 0; i < list->ElemCount; ++i)
    if (TK_RArray* a = K_GetRArrayAt(list->ElemPtr(i))) a->ASetLengthInit(a->ElemCount + count);
  ColElemRows += count;
  GrowAndPoint(ColElemRows, [this] { PointColElemCells(); });
}

void TK_FRAData::StoreColElems(const std::vector<int32_t>& rows) {
  TK_RArray* target = DataPtr ? K_GetRArrayAt(DataPtr) : nullptr;
  if (!target || !Frame) return;
  // the list in the frame's column order, each array in its row order
  TK_RArray* list = WorkData ? K_RCreateCopy(WorkData, K_mdfDeepCopy) : target;
  const int32_t nc = Frame->GetDataColInd(-1);
  std::vector<int32_t> order;
  for (int32_t i = 0; i < nc; ++i) {
    // The first entry of ColInds is not a data column, hence the + 1. With data columns 2, 0 after
    // it, order becomes ColItemInds[2], ColItemInds[0].
    const int32_t c = Frame->ColInds[size_t(i) + 1];
    if (c >= 0 && size_t(c) < ColItemInds.size()) order.push_back(ColItemInds[size_t(c)]);
  }
  if (ColElemRows > 1)
    for (int32_t item : order) {
      TK_RArray* a = K_GetRArrayAt(list->ElemPtr(item));
      if (!a || a->ElemSType.TypeCode == 0) continue;
      TN_IArray src, free, init;
      K_BuildReorderInds(a->ElemCount, rows.data(), int32_t(rows.size()), src, free, init);
      a->ReorderElems(src.data(), int32_t(rows.size()), free.data(), int32_t(free.size()), init.data(),
                      int32_t(init.size()));
    }
  TN_IArray src, free, init;
  // The list is reordered after its arrays, because the loop above finds them by their old
  // positions.
  K_BuildReorderInds(list->ElemCount, order.data(), int32_t(order.size()), src, free, init);
  list->ReorderElems(src.data(), int32_t(order.size()), free.data(), int32_t(free.size()), init.data(),
                     int32_t(init.size()));
  if (list != target) {
    // Asked before the call below frees the old contents of the target.
    const int32_t counted = target->CountsUDRefs() ? K_mdfCountUDRef : 0;
    K_RFreeAndCopy(DataPtr, list, K_mdfFreeDest | K_mdfDeepCopy | counted);
    TK_RArray::ARelease(list);
  }
}
