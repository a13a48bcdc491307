// The data adapter of the record-array grid: binding a value, choosing its
// view, the working copy and its store, and the add handlers it installs on
// the frame. Hosts (editor forms, code-space and atlas frames) create one per
// frame and prepare it for each value they show.
#include "forms/frame_data.h"

#include <algorithm>

#include "base/message_box.h"
#include "platform/text.h"
#include "tree/archives.h"
#include "tree/record_object.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"

namespace {
constexpr uint32_t kCountBits = K_ffCountUDRef | K_ffNotCountUDRef;
// Drops the bits that say whether object references are counted. Working copies are built with
// such types, so they hold uncounted references.
TK_SPLDataType NoCounting(TK_SPLDataType t) { return TK_SPLDataType(t.TypeCode, t.TypeFlags & ~kCountBits); }
}  // namespace

TK_FRAData::TK_FRAData(TK_FrameRAEditCore* frame) : Frame(frame) { K_ClearRAFrDescr(FrDescr); }

TK_FRAData::~TK_FRAData() { FreeContext(); }

// Returns the adapter to its unbound state, so that it can be prepared for another value; the
// destructor runs it too.
void TK_FRAData::FreeContext() {
  K_FreeRAFColumnsVEObjs(Columns);
  Columns.clear();
  // Only a description object made by PrepFrameByFDTypeName carries a reference of ours; one
  // handed in by the caller is merely forgotten.
  if (OwnDescrObj && DescrObj) TN_UDBase::ReleaseRef(DescrObj);
  DescrObj = nullptr;
  OwnDescrObj = 0;
  // The frame lets go first, because its cells may point into WorkData, which is released right
  // after.
  if (Frame) {
    Frame->FreeContext();
    Frame->DescrObj = nullptr;
  }
  TK_RArray::ARelease(WorkData);
  WorkData = nullptr;
  K_FreeRAFrDescr(FrDescr);
  AttrsView = NoType = MatrixView = VarRef = 0;
  ElemCount = 0;
  DropAddSelect();
  AddList.clear();
  ColDescrInds.clear();
  ColItemInds.clear();
  ColElemsView = ColElemsGrow = 0;
  ColElemRows = 0;
  AddIndex = -1;
  ColDescrs = nullptr;
  DataPtr = CurData = nullptr;
}

void TK_FRAData::SetOnDataChange(std::function<void()> method) {
  if (Frame) Frame->OnDataChange = std::move(method);
}

// The type of one record: in ElemType the array bit only says that there are many of them.
TK_SPLDataType TK_FRAData::RecType() const {
  return TK_SPLDataType(ElemType.TypeCode, ElemType.TypeFlags & ~uint32_t(K_ffArray));
}

// Null for an attributes view, an unbound value or a type that is no array. Callers pass the
// result on to the static TK_RArray functions without testing it.
TK_RArray* TK_FRAData::CurArray() const {
  if (AttrsView || !DataPtr || !(DataType.TypeFlags & K_ffArray)) return nullptr;
  return K_GetRArrayAt(DataPtr);
}

TK_RArray* TK_FRAData::CreateDataArray(int32_t count) const {
  const int32_t mode = (DataType.TypeFlags & K_ffCountUDRef) ? 1 : 0;
  return K_RCreateByTypeCode(count, mode, TK_SPLDataType(DataType.TypeCode, DataType.TypeFlags & ~uint32_t(K_ffArray)));
}

// ---------------------------------------------------------------- binding

bool TK_FRAData::SetDataInfo(const TK_RAFrModeFlags& skip, const TK_RAFrModeFlags& add, const std::string& caption,
                             const std::string& valueCaption, TK_SPLDataType type, void* data) {
  skip_ = skip;
  add_ = add;
  DataPtr = data;
  DataType = K_GetExecType(type);
  VarRef = 0;
  // A variable slot may hold an array or a reference to a data-tree object. For an object, DataPtr
  // moves to the object's own array slot, and VarRef makes StoreData keep an emptied array and
  // mark the archive changed.
  if ((DataType.TypeFlags & 0xFF) == K_ffVArray && data) {
    const p3::HRef r = K_LoadRef(data);
    if (r && !K_IsRArrayRef(r)) {
      // the variable names another object: its array is edited
      void* slot = K_UDRArraySlot(static_cast<TN_UDBase*>(p3::HeapPtr(r)));
      if (slot) {
        DataPtr = slot;
        VarRef = 1;
      }
    }
    // The array found decides the concrete type; without one, the declared type is treated as a
    // plain array.
    const TK_RArray* a = DataPtr ? K_GetRArrayAt(DataPtr) : nullptr;
    DataType = a ? a->ArrayType()
                 : TK_SPLDataType(DataType.TypeCode, (DataType.TypeFlags & ~uint32_t(K_ffVArray)) | K_ffArray);
  }
  NoType = DataType.TypeCode == 0;
  AttrsView = 0;
  ElemType = DataType;
  CurData = DataPtr;
  if (DataType.TypeFlags & K_ffArray) {
    const TK_RArray* a = DataPtr ? K_GetRArrayAt(DataPtr) : nullptr;
    TK_SPLDataType et, at;
    if (a) {
      et = a->ElemSType;
      at = a->AttrsType();
    } else {
      // With no array yet, the element and attribute types come from the type code, so that
      // columns can still be built.
      K_SplitComplexType(TK_SPLDataType(DataType.TypeCode, 0), et, at);
    }
    // An array with attributes but no element type is shown as one record, its attributes.
    // ElemType then takes the attributes' type, and CurArray returns null from here on.
    if (a && et.TypeCode == 0 && at.TypeCode != 0) {
      AttrsView = 1;
      CurData = a->AttrsPtr();
      ElemType = at;
    } else {
      // The array bit is put back on the element type as the mark for many records, which
      // PrepFrame, PointCells and StoreData test.
      ElemType = TK_SPLDataType(et.TypeCode, (et.TypeFlags & ~kCountBits) | K_ffArray);
    }
  }
  // An empty caption falls back to the description's, so FrDescr has to be filled before this
  // call.
  const std::string cap = caption.empty() ? FrDescr.Caption.Str() : caption;
  FrDescr.TopLeftText.Assign(cap);
  Caption = cap;
  if (!valueCaption.empty()) FrDescr.ValueCaption.Assign(valueCaption);
  return true;
}

namespace {
// Modes = (added, matrix or set values' {NoColMarkByClick}, the
// description's) minus removed.
TK_RAFrModeFlags ModesOf(const TK_RAFrModeFlags& skip, const TK_RAFrModeFlags& add, bool noColMark,
                         const TK_RAFrDescr& d) {
  TK_RAFrModeFlags m = add;
  if (noColMark) m.Include(K_ramNoColMarkByClick);
  m |= d.ModeFlags;
  m -= skip;
  return m;
}
// The low flag byte must be zero, so an array of sets does not pass by itself. The callers ask
// with RecType, where the array bit is already gone, and so sets in an array count as well.
bool IsSetType(TK_SPLDataType t) {
  const TK_UDFieldsDescr* d = K_GetTypeDescr(t.TypeCode);
  return d && d->DataType == K_fdtSet && (t.TypeFlags & 0xFF) == 0;
}
}  // namespace

// ---------------------------------------------------------------- preparing

void TK_FRAData::PrepFrameByFields(const TK_RAFrModeFlags& skip, const TK_RAFrModeFlags& add, uint32_t typeFlagsMask,
                                   uint32_t typeFlagsValue, const std::vector<int32_t>& fieldInds,
                                   const TK_RAFrDescr* frDescr, const std::string& caption,
                                   const std::string& valueCaption, TK_SPLDataType type, void* data) {
  // The order matters: SetDataInfo reads the caption from FrDescr and sets the ElemType behind
  // RecType, and ModesOf needs both the description's modes and that type.
  if (frDescr) K_CopyRAFrDescr(FrDescr, *frDescr);
  else K_SetDefRAFrDescr(FrDescr);
  SetDataInfo(skip, add, caption, valueCaption, type, data);
  Modes = ModesOf(skip, add, IsSetType(RecType()), FrDescr);
  // Attributes are a single record, so row numbers go, and the fields leave the columns unless the
  // orientation is to be kept.
  if (AttrsView) {
    Modes.Exclude(K_ramRowNumbers);
    if (!Modes.Has(K_ramKeepOrientation)) Modes.Exclude(K_ramFieldsInCols);
  }
  K_BuildRAFColumnsByFields(Columns, 0, Modes, typeFlagsMask, typeFlagsValue, fieldInds, RecType());
  PrepFrame();
}

void TK_FRAData::PrepFrameByFDObj(const TK_RAFrModeFlags& skip, const TK_RAFrModeFlags& add, uint32_t typeFlagsMask,
                                  uint32_t typeFlagsValue, int32_t groupMask, TN_UDBase* descrObj,
                                  const std::string& caption, TK_SPLDataType type, void* data) {
  K_SetDefRAFrDescr(FrDescr);
  SetDataInfo(skip, add, caption, {}, type, data);
  // Without a description, or for attributes, the columns come from the type's fields instead.
  if (!descrObj || AttrsView) {
    PrepFrameByFields(skip, add, typeFlagsMask, typeFlagsValue, {}, nullptr, caption, {}, type, data);
    return;
  }
  const TK_RArray* a = CurArray();
  // An array of a base type with more than one column is shown as a matrix. Its columns all follow
  // the element type, so the description is read only for its common part, and the columns built
  // in scratch are thrown away.
  if (K_IsBaseTypeCode(RecType().TypeCode) && RecType().TypeCode < K_isNoData && TK_RArray::AColCount(a) > 1 &&
      !add.Has(K_ramNoMatrixView)) {
    TK_RAFrDescr common;
    K_ClearRAFrDescr(common);
    TK_RAFCArray scratch;
    K_BuildRAFColumnsByFDescr(scratch, &common, {}, groupMask, descrObj, type);
    K_FreeRAFColumnsVEObjs(scratch);
    PrepMatrixFrameBySimpleType(skip, add, &common, caption, type, data);
    K_FreeRAFrDescr(common);
    if (Frame) Frame->DescrObj = descrObj;
    return;
  }
  if (Frame) Frame->DescrObj = descrObj;
  // "Common" first, for the modes the columns are built under
  K_BuildRAFColumnsByFDescr(Columns, NoOwnDescr ? nullptr : &FrDescr, {}, groupMask, descrObj, RecType());
  // Run a second time because the caption may come from the description, which has only now been
  // read; the first run supplied the record type needed to read it.
  SetDataInfo(skip, add, caption, {}, type, data);
  Modes = ModesOf(skip, add, IsSetType(RecType()), FrDescr);
  K_BuildRAFColumnsByFDescr(Columns, nullptr, Modes, groupMask, descrObj, RecType());
  PrepFrame();
}

void TK_FRAData::PrepFrameByFDTypeName(const TK_RAFrModeFlags& skip, const TK_RAFrModeFlags& add,
                                       uint32_t typeFlagsMask, uint32_t typeFlagsValue, int32_t groupMask,
                                       const std::string& fdTypeName, const std::string& caption,
                                       TK_SPLDataType type, void* data) {
  int32_t code = -1;
  std::string name = fdTypeName;
  K_GetRAFormTypeName(fdTypeName, {}, code, name, type);
  TN_UDBase* obj = nullptr;
  // Only a class type can be created as a description object. For any other name obj stays null,
  // and PrepFrameByFDObj falls back to the fields.
  if (TK_UDFieldsDescr* d = K_GetTypeDescr(code); d && d->DataType == K_fdtClass) {
    obj = K_CreateUDInstance(d, nullptr, "Create");
    if (obj) {
      // This reference belongs to the adapter; OwnDescrObj tells FreeContext to release it.
      ++obj->RefCounter;
      DescrObj = obj;
      OwnDescrObj = 1;
    }
  }
  PrepFrameByFDObj(skip, add, typeFlagsMask, typeFlagsValue, groupMask, obj, caption, type, data);
}

void TK_FRAData::PrepMatrixFrameBySimpleType(const TK_RAFrModeFlags& skip, const TK_RAFrModeFlags& add,
                                             const TK_RAFrDescr* frDescr, const std::string& caption,
                                             TK_SPLDataType type, void* data) {
  if (frDescr) K_CopyRAFrDescr(FrDescr, *frDescr);
  else K_SetDefRAFrDescr(FrDescr);
  // Stays set until FreeContext, so SetNewData goes on counting and pointing by matrix rows.
  MatrixView = 1;
  SetDataInfo(skip, add, caption, {}, type, data);
  Modes = ModesOf(skip, add, true, FrDescr);
  K_FreeRAFColumnsVEObjs(Columns);
  // One column for each matrix column, all of the element type; without an array the count is
  // taken from a null pointer.
  Columns.assign(size_t(TK_RArray::AColCount(CurArray())), TK_RAFColumn{});
  for (TK_RAFColumn& c : Columns) K_InitRAFColumnByType(c, RecType(), Modes, false);
  PrepFrame();
}

// ---------------------------------------------------------------- final preparation

void TK_FRAData::PrepFrame() {
  const bool isArray = (ElemType.TypeFlags & K_ffArray) != 0;
  if (!isArray) {
    ElemCount = 1;
    // A single column of a base type has no field name worth showing: a lone value gets the
    // caption, an array's column the value caption.
    if (Columns.size() == 1 && K_IsBaseTypeCode(Columns[0].FieldType.TypeCode)) Columns[0].Caption = Caption;
  } else {
    const TK_RArray* a = CurArray();
    ElemCount = MatrixView ? TK_RArray::ARowCount(a) : TK_RArray::ALength(a);
    if (Columns.size() == 1 && K_IsBaseTypeCode(Columns[0].FieldType.TypeCode))
      Columns[0].Caption = FrDescr.ValueCaption.Str();
    // With several records, or modes that let rows be added, rows need numbers to be told apart.
    // Both mode sets are changed, since SetGridInfo receives both.
    if (ElemCount > 1 || Modes.Has(K_ramInsRows) || Modes.Has(K_ramAddRows)) {
      for (TK_RAFrModeFlags* m : {&Modes, &FrDescr.ModeFlags}) {
        m->Include(K_ramRowNumbers);
        m->Exclude(K_ramHideElemCaptions);
      }
    }
  }
  // Given captions override the built ones by position; with three captions and two columns the
  // third is ignored.
  for (size_t i = 0; i < ColCaptions.size() && i < Columns.size(); ++i) Columns[i].Caption = ColCaptions[i];
  if (!Frame) return;
  if (InPlace && Modes.Has(K_ramAutoApply)) Frame->CallerFlags |= 1;
  // Has to run before SetGridInfo, because it may make a first record and raise ElemCount to 1,
  // add insert modes and clear flags in the columns.
  const bool created = PrepWorkData();
  Frame->MatrixPaths = MatrixView;
  Frame->NoFieldNames = MatrixView || K_IsBaseTypeCode(RecType().TypeCode) || IsSetType(RecType());
  Frame->NoZeroIndex = !isArray;
  Frame->SetGridInfo(Modes, Columns, {}, RowColorInds, RowCaptions, ElemCount, FrDescr);
  PointCells();
  if (!Modes.Has(K_ramReadOnly)) {
    const bool addRows = Modes.Has(K_ramAddRows) || Modes.Has(K_ramAddRowsOnPaste);
    // The handlers hold a bare this, so the adapter must be alive whenever the frame calls them. A
    // matrix grows by whole rows or columns, other arrays by records.
    if (MatrixView && addRows) Frame->OnAddRows = [this](int32_t n) { AddMatrixRows(n); };
    else if (isArray && addRows) Frame->OnAddRows = [this](int32_t n) { AddElems(n); };
    if (MatrixView && (Modes.Has(K_ramAddCols) || Modes.Has(K_ramAddColsOnPaste)))
      Frame->OnAddCols = [this](int32_t n) { AddMatrixCols(n); };
  }
  // A record made here is itself a change. It is reported last, when the cells already point at
  // it.
  if (created) Frame->DoDataChange();
}

// Chooses what the frame works on: the bound data itself when editing in place or only reading,
// otherwise a copy in WorkData that StoreData writes back. Returns true when it had to create the
// array or its first record.
bool TK_FRAData::PrepWorkData() {
  bool created = false;
  const bool isArray = (ElemType.TypeFlags & K_ffArray) != 0;
  const bool readOnly = Modes.Has(K_ramReadOnly);
  TK_RArray::ARelease(WorkData);
  WorkData = nullptr;
  if (InPlace || readOnly) {
    if (InPlace && !readOnly) {
      // Editing in place allows inserting rows and columns unless their order is fixed.
      if (!Modes.Has(K_ramFixRowOrder)) Modes.Include(K_ramInsRows);
      if (!Modes.Has(K_ramFixColOrder)) Modes.Include(K_ramInsCols);
      // In place there is no copy to hold new records, so a missing array is created in the bound
      // slot, with one record or, under NoFirstRecord, with none.
      if (isArray && DataPtr && !K_GetRArrayAt(DataPtr)) {
        K_PutRArrayAt(DataPtr, CreateDataArray(NoFirstRecord ? 0 : 1));
        created = true;
        ElemCount = NoFirstRecord ? 0 : 1;
      }
    }
  } else if (isArray) {
    const TK_RArray* a = CurArray();
    const int32_t n = TK_RArray::ALength(a);
    WorkData = K_RCreateByTypeCode(0, 0, NoCounting(RecType()));
    // A matrix copy gets the source's columns and rows before the elements are moved across as one
    // vector.
    if (MatrixView) WorkData->ASetColsRows(TK_RArray::AColCount(a), TK_RArray::ARowCount(a));
    else WorkData->ASetLength(n);
    if (n > 0)
      K_MoveSPLVector(WorkData->ElemsBufPtr(), -1, a->ElemsBufPtr(), -1, n, NoCounting(RecType()),
                      CopyMode4 ? K_mdfDeepCopy : 0);
    // An empty array opens with one initialised record to type into; a matrix does not, as it has
    // no column count to go by.
    if (n == 0 && !NoFirstRecord && !MatrixView) {
      WorkData->ASetLengthInit(1);
      ElemCount = 1;
      created = true;
    }
  } else {
    // A single value is kept as an array of one element, so that the same release and pointer code
    // serves both cases.
    WorkData = K_RCreateByTypeCode(1, 0, NoCounting(RecType()));
    if (CurData)
      K_MoveSPLData(CurData, WorkData->FirstElemPtr(), NoCounting(RecType()), CopyMode4 ? K_mdfDeepCopy : 0);
  }
  // The columns' types have to match the copy: it holds uncounted references, and editing through
  // counting types would change the objects' counts. Without a copy the columns keep their bits.
  if (WorkData)
    for (TK_RAFColumn& c : Columns) c.FieldType.TypeFlags &= ~kCountBits;
  return created;
}

// The frame keeps raw pointers into the record buffer, so this must run again whenever the buffer
// is replaced or may have moved. WorkData comes before the bound array.
void TK_FRAData::PointCells() {
  if (!Frame) return;
  if (MatrixView) {
    Frame->SetMatrixDataPointers(WorkData ? WorkData : CurArray());
  } else if (ElemType.TypeFlags & K_ffArray) {
    TK_RArray* a = WorkData ? WorkData : CurArray();
    Frame->SetRowsDataPointers(a ? a->ElemsBufPtr() : nullptr, RecType(), 0, 0);
  } else {
    Frame->SetRowsDataPointers(WorkData ? WorkData->FirstElemPtr() : CurData, RecType(), 0, 0);
  }
}

// Swaps the value but keeps ElemType, Columns and Modes, so the new value must have the same type
// and view as the one the frame was prepared for.
void TK_FRAData::SetNewData(void* data) {
  DataPtr = CurData = data;
  const TK_RArray* a = CurArray();
  // The attributes lie inside the new array, so their address has to be taken afresh; without an
  // array it is null.
  if (AttrsView && data) CurData = K_GetRArrayAt(data) ? K_GetRArrayAt(data)->AttrsPtr() : nullptr;
  ElemCount = (ElemType.TypeFlags & K_ffArray) ? (MatrixView ? TK_RArray::ARowCount(a) : TK_RArray::ALength(a)) : 1;
  const bool created = PrepWorkData();
  if (!Frame) return;
  Frame->SetRowsCount(ElemCount, true);
  for (size_t i = 0; i < ColCaptions.size() && i < Columns.size(); ++i) Columns[i].Caption = ColCaptions[i];
  for (size_t i = 0; i < RowCaptions.size() && i < Frame->RowCaptions.size(); ++i)
    Frame->RowCaptions[i] = RowCaptions[i];
  PointCells();
  Frame->Repaint();
  if (created) Frame->DoDataChange();
}

// ---------------------------------------------------------------- reading

void* TK_FRAData::GetCurElemPtr() {
  if ((ElemType.TypeFlags & K_ffArray) && Frame) {
    const TK_RArray* a = CurArray();
    return TK_RArray::ElemPtr(a, Frame->CurDataRow);
  }
  return CurData;
}

void* TK_FRAData::GetCurFieldPtr() {
  uint8_t* p = static_cast<uint8_t*>(GetCurElemPtr());
  // Only a record of an object type has field offsets; for a base type the element is the field.
  if (!p || !Frame || !K_IsObjTypeCode(RecType().TypeCode)) return p;
  const int32_t c = Frame->CurDataCol;
  return c >= 0 && size_t(c) < Columns.size() ? p + Columns[size_t(c)].FieldOffset : p;
}

void* TK_FRAData::GetCurWorkElemPtr() {
  // Where there is no copy the answer is the bound value. GetCurElemPtr, in contrast, leaves the
  // copy out even when there is one, so it does not see unsaved edits.
  if (!WorkData) return CurData;
  return Frame ? WorkData->ElemPtr(Frame->CurDataRow) : WorkData->FirstElemPtr();
}

// ---------------------------------------------------------------- storing

bool TK_FRAData::StoreData(bool byFrame) {
  bool result = true;
  const bool isArray = (ElemType.TypeFlags & K_ffArray) != 0;
  // Decides what an emptied grid leaves behind: an array of length 0, or, when this is false, a
  // null slot with the array released.
  const bool keepEmpty = VarRef || KeepEmpty || (NoType && !FreeEmptyUntyped);
  if (!Modes.Has(K_ramReadOnly) && Frame && DataPtr) {
    // the records in the frame's order
    const int32_t n = Frame->GetDataRowInd(-1);
    std::vector<int32_t> rows(static_cast<size_t>(n));
    // Entry 0 of RowInds is not a record, hence the + 1. With RowInds[1..3] = 2, 0, 1 the records
    // are taken in the order 2, 0, 1; a record the map no longer names is not stored.
    for (int32_t i = 0; i < n; ++i) rows[size_t(i)] = Frame->RowInds[size_t(i) + 1];
    // the cells of one record written through the columns
    auto writeByFrame = [&](int32_t dataRow, uint8_t* rec, int32_t mode) {
      for (size_t c = 0; c < Columns.size(); ++c) {
        const TK_RAFColumn& col = Columns[c];
        const void* cell = Frame->CellPtr(int32_t(c), dataRow);
        // Columns without a cell or without data of their own are passed over, so their bytes in
        // the record stay as they are.
        if (!cell || col.Flags.Has(K_racNoData) || col.Flags.Has(K_racSeparator) || col.Flags.Has(K_racSwitchBits))
          continue;
        K_MoveSPLData(cell, rec + col.FieldOffset, col.FieldType, mode);
      }
    };
    if (ColElemsView) {
      StoreColElems(rows);
    } else if (MatrixView) {
      TK_RArray* a = CurArray();
      const int32_t nc = Frame->GetDataColInd(-1);
      const TK_RArray* src = WorkData ? WorkData : a;
      if (n > 0 && nc > 0 && src) {
        const int32_t counted = a && a->CountsUDRefs() ? K_mdfCountUDRef : 0;
        // The result is gathered in a separate array, because without WorkData the source is the
        // bound array itself, and reordering in place would overwrite elements still to be read.
        // ColInds, like RowInds, starts its data at entry 1.
        TK_RArray* b = K_RCreateByTypeCode(0, counted, a ? a->ElemSType : RecType());
        b->ASetColsRows(nc, n);
        for (int32_t r = 0; r < n; ++r)
          for (int32_t c = 0; c < nc; ++c)
            K_MoveSPLData(src->MatrElemPtr(Frame->ColInds[size_t(c) + 1], rows[size_t(r)]), b->MatrElemPtr(c, r),
                          b->ElemSType, counted | K_mdfDeepCopy);
        K_RFreeAndCopy(DataPtr, b, counted | K_mdfDeepCopy);
        TK_RArray::ARelease(b);
      } else if (keepEmpty && a) {
        a->ASetLength(0);
      } else {
        TK_RArray::ARelease(a);
        K_PutRArrayAt(DataPtr, nullptr);
      }
    } else if (isArray && !AttrsView) {
      TK_RArray* a = CurArray();
      if (WorkData) {
        if (n > 0 || keepEmpty) {
          if (!a) {
            a = CreateDataArray(0);
            K_PutRArrayAt(DataPtr, a);
          }
          // When neither inserting nor a fixed row order is set, the order on screen is not
          // stored: 2, 0, 1 is sorted back to 0, 1, 2.
          if (!byFrame && !Modes.Has(K_ramInsRows) && !Modes.Has(K_ramFixRowOrder))
            std::sort(rows.begin(), rows.end());
          // The copy is uncounted, so counting follows the bound array. The old contents of each
          // record are freed as it is overwritten.
          const int32_t mode = K_mdfFreeDest | (a->CountsUDRefs() ? K_mdfCountUDRef : 0) |
                               (CopyMode4 ? K_mdfDeepCopy : 0);
          // New records have to be initialised first, since the move frees what its destination
          // holds.
          a->ASetLengthInit(n);
          for (int32_t i = 0; i < n; ++i) {
            if (byFrame) writeByFrame(rows[size_t(i)], static_cast<uint8_t*>(a->ElemPtr(i)), mode);
            else K_MoveSPLData(WorkData->ElemPtr(rows[size_t(i)]), a->ElemPtr(i), a->ElemSType, mode);
          }
        } else {
          TK_RArray::ARelease(a);
          K_PutRArrayAt(DataPtr, nullptr);
        }
      } else if (a) {
        if (n > 0) {
          TN_IArray src, free, init;
          // Without a copy the edits are already in the array; only the order of the records and
          // the removal of dropped ones remain to be applied.
          K_BuildReorderInds(a->ElemCount, rows.data(), n, src, free, init);
          a->ReorderElems(src.data(), n, free.data(), int32_t(free.size()), init.data(), int32_t(init.size()));
        } else if (!keepEmpty) {
          TK_RArray::ARelease(a);
          K_PutRArrayAt(DataPtr, nullptr);
        } else {
          a->ASetLength(0);
        }
      }
    } else if (WorkData && CurData) {
      // One value or the attributes: the counting bit is read from the bound type, because the
      // copy's type has lost it.
      const TK_SPLDataType t = AttrsView ? ElemType : DataType;
      const int32_t mode =
          K_mdfFreeDest | ((t.TypeFlags & K_ffCountUDRef) ? K_mdfCountUDRef : 0) | (CopyMode4 ? K_mdfDeepCopy : 0);
      if (byFrame) writeByFrame(0, static_cast<uint8_t*>(CurData), mode);
      else K_MoveSPLData(WorkData->FirstElemPtr(), CurData, t, mode);
    }
  }
  // False does not mean failure: it tells the caller that the archive has already been marked
  // changed here. This and OnDataSaved also run when nothing was written, as in a read-only view.
  if (VarRef || Modes.Has(K_ramMarkArchChanged)) {
    K_SetArchiveChangedFlag();
    result = false;
  }
  if (OnDataSaved) OnDataSaved();
  return result;
}

// ---------------------------------------------------------------- add handlers

// Growing the array may have moved its records: the frame's maps and
// pointer rows grow first and every cell points into the new buffer before
// the window measures the grown grid (it reads the cells).
void TK_FRAData::GrowAndPoint(int32_t rows, const std::function<void()>& point) {
  // The qualified name runs the core's own version, which grows only the maps; the plain call at
  // the end reaches the frame's version. Here rows is the new total, not the number added.
  if (Frame) Frame->TK_FrameRAEditCore::GrowRows(rows);
  point();
  if (Frame) Frame->GrowRows(rows);
}

void TK_FRAData::AddElems(int32_t count) {
  TK_RArray* a = WorkData ? WorkData : CurArray();
  if (!a || count <= 0) return;
  // With 3 records and a count of 2 the length becomes 5, and that total goes on to GrowAndPoint.
  // Without an array the request is ignored.
  a->ASetLengthInit(a->ElemCount + count);
  ElemCount = a->ElemCount;
  GrowAndPoint(ElemCount, [this] { PointCells(); });
}

void TK_FRAData::AddMatrixRows(int32_t count) {
  TK_RArray* a = WorkData ? WorkData : CurArray();
  if (!a || count <= 0) return;
  // Read before the insertion, the old row count is the index of the first new row: 4 rows and a
  // count of 2 lead to InitRows(4, 2).
  const int32_t row = a->ARowCount();
  a->InsertRows(-1, count);
  a->InitRows(row, count);
  ElemCount = a->ARowCount();
  GrowAndPoint(ElemCount, [this] { PointCells(); });
}

void TK_FRAData::AddMatrixCols(int32_t count) {
  TK_RArray* a = WorkData ? WorkData : CurArray();
  if (!a || count <= 0) return;
  // As with rows, the old count is the index of the first new column to initialise.
  const int32_t col = a->AColCount();
  a->InsertCols(-1, count);
  a->InitCols(col, count);
  for (int32_t i = 0; i < count; ++i) {
    TK_RAFColumn& c = Columns.emplace_back();
    K_InitRAFColumnByType(c, RecType(), Modes, false);
  }
  if (Frame) {
    // ColCount must keep its old value during the loop: at 3, two new columns get the data indexes
    // 3 and 4.
    for (int32_t i = 0; i < count; ++i) Frame->ColInds.push_back(Frame->ColCount + i);
    Frame->ColCount += count;
  }
  // Inserting columns shifts the elements of each row, so every cell needs a new pointer.
  PointCells();
}
