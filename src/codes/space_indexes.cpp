// The index helpers of the code spaces (see space_indexes.h): type caches, data-
// block type tests, sub-dimension and relation arrays, time stamps, markers,
// names and the code-dimension root.
#include "codes/space_indexes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "codes/dimension_classes.h"
#include "forms/dialog_routines.h"
#include "platform/text.h"
#include "tree/archives.h"
#include "tree/typed_values.h"
#include "tree/paths.h"

// Null until K_InitCDimsRoot has found or made the folder; callers have to expect null.
TN_UDBase* K_CDimsRoot = nullptr;
TN_UDBase* K_CurUserRoot = nullptr;

namespace {

// ---------------------------------------------------------------- type caches

struct CSTypeCache {
  // {0, 0} stands for "not resolved" and makes CachedCSType look the name up again on the next
  // call.
  TK_SPLDataType type{0, 0};
  uint32_t epoch = 0;
};

// The type of a name, "arrayof" and "varrayof" names included; {0, 0} when
// the name is unknown.
TK_SPLDataType LookUpCSType(std::string_view name) {
  TK_SPLDataType t = K_FindExtSPLTypeCode(name);
  // The unknown code is turned into 0, so callers can test TypeCode against 0 alone.
  if (t.TypeCode == K_UnknownTypeCode) return {0, 0};
  return t;
}

// Filled on first use and again whenever the type list changed (a unit
// compiled again replaces its descriptors) or the name did not resolve.
TK_SPLDataType CachedCSType(CSTypeCache& c, std::string_view name) {
  const uint32_t epoch = K_SPLTypeListEpoch();
  if (c.epoch != epoch || (c.type.TypeCode == 0 && c.type.TypeFlags == 0)) {
    c.type = LookUpCSType(name);
    c.epoch = epoch;
  }
  return c.type;
}

// A type name as a template argument: one cache per name.
template <size_t N>
struct CSTypeName {
  // N counts the closing zero of the literal, which view() leaves out: "TK_CSDim" has N = 9 and a
  // view of 8 characters.
  char text[N];
  constexpr CSTypeName(const char (&s)[N]) { std::copy_n(s, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

template <CSTypeName Name>
TK_SPLDataType CSCachedTypeOf() {
  // Each distinct name instantiates its own function and with it its own static, so no lookup by
  // key is needed.
  static CSTypeCache c;
  return CachedCSType(c, Name.view());
}

// ---------------------------------------------------------------- layouts

// The declared field of d at byte pos (skipping size-0 fields); -1 none.
int32_t CSFieldAt(const TK_UDFieldsDescr* d, int32_t pos) {
  const int32_t n = d->FieldCount();
  for (int32_t i = 0; i < n; ++i) {
    const TK_OneFieldDescr& f = d->FDFieldsArray[size_t(i)];
    // The first match in declaration order wins. A size-0 field can share its position with the
    // field after it, hence the size test.
    if (f.FieldPos == pos && f.FieldSize > 0 && !(f.FieldFlags & (K_ffObsolete | K_ffVariant))) return i;
  }
  return -1;
}

// Null unless the array has an allocated attributes block described by a record type; the layout
// tests below rest on this before they look at fields.
TK_UDFieldsDescr* CSAttrsDescr(const TK_RArray* ra) {
  if (!ra || ra->AttrsSize <= 0 || !ra->AttrsPtr()) return nullptr;
  TK_UDFieldsDescr* d = K_GetTypeDescr(ra->AttrsSCode);
  return d && d->DataType == K_fdtRecord ? d : nullptr;
}

bool CSIntegerElems(const TK_RArray* ra) {
  // CSCells steps by 4 bytes, so a plain 4-byte Integer element is the condition for using it.
  return ra->ElemSType.TypeCode == K_isInteger && ra->ElemSType.LowFlags() == 0 && ra->ElemSize == 4;
}

// A slot of 4 bytes that can hold only nil, an object or a record array.
bool CSIsRefSlot(TK_SPLDataType t) {
  return (t.TypeCode == K_isUDRef && t.LowFlags() == 0) || t.LowFlags() == K_ffVArray;
}

// Whether the CDims slot may hold a list (a variable array), not only one object.
bool CSCDimsTakesList(const TK_RArray* ra) {
  TK_UDFieldsDescr* d = CSAttrsDescr(ra);
  int32_t f = d ? CSFieldAt(d, 0) : -1;
  // The first attribute's declared type decides, not its present content: a slot that now holds
  // one object may still accept a list.
  return f >= 0 && d->FieldTypePair(f).LowFlags() == K_ffVArray;
}

uint8_t* CSAttrs(const TK_RArray* ra) { return static_cast<uint8_t*>(ra->AttrsPtr()); }

// Integer cells of an array; the elements of a packed array may be
// unaligned (after a 5-byte attributes block), so they go through memcpy.
struct CSCells {
  uint8_t* p;
  int32_t operator[](int64_t i) const {
    int32_t v;
    std::memcpy(&v, p + i * 4, 4);
    return v;
  }
  void Set(int64_t i, int32_t v) const { std::memcpy(p + i * 4, &v, 4); }
};
CSCells CSInts(const TK_RArray* ra) { return {static_cast<uint8_t*>(ra->ElemsBufPtr())}; }

// A list of dimensions: an array of TN_UDBase references.
bool CSIsCDimsList(const TK_RArray* list) {
  return list && list->ElemSType.TypeCode == K_isUDRef && list->ElemSType.LowFlags() == 0 && list->ElemSize == 4;
}

// The list in CDims, null when CDims holds an object, nothing, or an array
// of another element type.
TK_RArray* CSCDimsList(const TK_RArray* ra) {
  p3::HRef r = K_LoadRef(CSAttrs(ra));
  // A nil slot and a slot holding an object both end here; CSCDimsObj covers the object case, so
  // at most one of the two functions returns non-null.
  if (!r || !K_IsRArrayRef(r)) return nullptr;
  TK_RArray* list = static_cast<TK_RArray*>(p3::HeapPtr(r));
  return CSIsCDimsList(list) ? list : nullptr;
}

TN_UDBase* CSCDimsObj(const TK_RArray* ra) {
  p3::HRef r = K_LoadRef(CSAttrs(ra));
  if (!r || K_IsRArrayRef(r)) return nullptr;
  return static_cast<TN_UDBase*>(p3::HeapPtr(r));
}

// Stores dims (0: nil, 1: the object, more: a new list) in CDims.
void CSPutCDims(TK_RArray* ra, const std::vector<TN_UDBase*>& dims) {
  const bool counted = ra->CountsUDRefs();
  TK_MoveScope scope;  // the old value may hold the last reference of a new entry
  void* place = CSAttrs(ra);
  if (dims.empty()) {
    K_SetVArrayField(place, 0, counted ? 1 : 0);
  } else if (dims.size() == 1) {
    K_SetVArrayField(place, p3::HeapRef(dims[0]), counted ? 1 : 0);
  } else {
    // Two or more dimensions need a list of their own. It is always a fresh one, so pointers into
    // the former list, such as those from K_GetCDRelCDims, must not be used afterwards.
    TK_RArray* list = K_RCreateByTypeCode(int32_t(dims.size()), counted ? 1 : 0, TK_SPLDataType(K_isUDRef, 0));
    for (size_t i = 0; i < dims.size(); ++i) K_SetUDRefField(list->ElemPtr(int32_t(i)), dims[i], counted);
    K_SetVArrayField(place, p3::HeapRef(list), counted ? 1 : 0);  // the slot takes the creation reference
  }
}

std::vector<TN_UDBase*> CSCDimsVector(const TK_RArray* ra) {
  std::vector<TN_UDBase*> v;
  if (TK_RArray* list = CSCDimsList(ra)) {
    // Entries are pushed unfiltered, nil ones too, so that index i in the vector remains column i
    // of the matrix.
    for (int32_t i = 0; i < list->ElemCount; ++i) v.push_back(K_GetUDRefAt(list->ElemPtr(i)));
  } else if (TN_UDBase* o = CSCDimsObj(ra)) {
    v.push_back(o);
  }
  return v;
}

// Stored element index through a conversion table; outside it -1.
inline int32_t CSConvIndex(int32_t e, const int32_t* conv, int32_t convCount) {
  // With conv = {2, -1, 0}, 0 becomes 2, 1 becomes -1, and 5 or any negative index gives -1.
  return e >= 0 && e < convCount ? conv[e] : -1;
}

// Reshapes the matrix to cols columns keeping its rows; new cells get -1.
void CSSetRelCols(TK_RArray* ra, int32_t cols) {
  // Both counts are taken before the reshape, since the fill below has to know which columns are
  // new.
  const int32_t oldCols = ra->AColCount(), rows = ra->ElemCount > 0 ? ra->ARowCount() : 0;
  if (cols <= 0) {
    // An array without columns is kept as an empty one-column array: HighColumn is the column
    // count less one.
    ra->ASetLength(0);
    ra->HighColumn = 0;
    return;
  }
  ra->ASetColsRows(cols, rows);
  const CSCells e = CSInts(ra);
  // Going from 2 to 3 columns with 2 rows sets cells 2 and 5, the new last cell of each row. When
  // the matrix shrinks the inner loop does not run.
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = oldCols; c < cols; ++c) e.Set(int64_t(r) * cols + c, -1);
}

// Keeps the rows (or, for a plain list, the elements) whose flag is set.
void CSKeepRows(TK_RArray* ra, const std::vector<char>& keep) {
  // keep needs one flag per row. Rows are packed downwards in place: with 2 columns and flags 1,
  // 0, 1, row 2 moves from byte 16 to byte 8. The target never lies above the source, so no unread
  // row is overwritten.
  const int32_t cols = ra->AColCount();
  uint8_t* e = static_cast<uint8_t*>(ra->ElemsBufPtr());
  const int64_t rowBytes = int64_t(cols) * 4;
  int32_t out = 0;
  for (size_t r = 0; r < keep.size(); ++r) {
    if (!keep[r]) continue;
    if (int32_t(r) != out) std::memmove(e + out * rowBytes, e + int64_t(r) * rowBytes, size_t(rowBytes));
    ++out;
  }
  // The length counts elements, not rows: 2 rows kept of 2 columns give 4.
  ra->ASetLength(out * cols);
}

}  // namespace

// ---------------------------------------------------------------- type caches

TK_SPLDataType K_GetTimeStampsType() { return CSCachedTypeOf<"TK_TimeStamps">(); }
// Like the getters around it, this gives TypeCode 0 while the name is unknown, so the result must
// be tested before an array is created or codes are compared.
TK_SPLDataType K_GetCSDimType() { return CSCachedTypeOf<"TK_CSDim">(); }
TK_SPLDataType K_GetCDRelType() { return CSCachedTypeOf<"TK_CDRel">(); }
TK_SPLDataType K_GetCSDBAttrsType() { return CSCachedTypeOf<"TK_CSDBAttrs">(); }
TK_SPLDataType K_GetERDBAttrsType() { return CSCachedTypeOf<"TK_ERDBAttrs">(); }
TK_SPLDataType K_GetCSDBVBlockType() { return CSCachedTypeOf<"TK_CSDBVBlock">(); }
TK_SPLDataType K_GetCSDBBlockType() { return CSCachedTypeOf<"TK_CSDBBlock">(); }
TK_SPLDataType K_GetERDBVBlockType() { return CSCachedTypeOf<"TK_ERDBVBlock">(); }
TK_SPLDataType K_GetERDBBlockType() { return CSCachedTypeOf<"TK_ERDBBlock">(); }

TK_SPLDataType K_GetCachedSPLType(std::string_view name) {
  static std::unordered_map<std::string, CSTypeCache> caches;
  // The key is in upper case, so spellings that differ in case share one cache entry, while the
  // lookup itself gets the name as passed.
  return CachedCSType(caches[p3::UpperCase(name)], name);
}

// ---------------------------------------------------------------- data-block types

int32_t K_GetDBlockKind(const TK_UDFieldsDescr* descr) {
  // A block type is known by its shape: an array descriptor with exactly two fields, the first
  // named "#" for the attributes, the second giving the element type. The attributes type then
  // decides: 1 for TK_CSDBAttrs, 2 for TK_ERDBAttrs, 0 for anything else.
  if (!descr || descr->DataType != K_fdtArray || descr->FieldCount() != 2) return 0;
  if (descr->FDFieldsArray[0].FieldName != "#") return 0;
  TK_SPLDataType at = descr->FieldTypePair(0);
  if (at.LowFlags()) return 0;
  TK_UDFieldsDescr* ad = K_GetTypeDescr(at.TypeCode);
  if (!ad) return 0;
  if (p3::SameText(ad->ObjName.view(), "TK_CSDBAttrs")) return 1;
  if (p3::SameText(ad->ObjName.view(), "TK_ERDBAttrs")) return 2;
  return 0;
}

void K_GetDBlockElemTypesList(p3::TStringList& strings, bool er) {
  strings.Clear();
  const int32_t want = er ? 2 : 1;
  for (int32_t i = 0, n = K_SPLTypeCount(); i < n; ++i) {
    TK_UDFieldsDescr* d = K_SPLTypeAt(i);
    if (K_GetDBlockKind(d) != want) continue;
    // The caption comes from the element type, but the attached object is the descriptor of the
    // whole block, so a selection yields the block's type code.
    strings.AddObject(K_GetSPLTypeCaption(d->FieldTypePair(1).TypeCode), d);
  }
}

// typeCode is both input and output: it picks the line selected at the start and is changed only
// when a line was chosen.
bool K_SelectDBlockElemType(int32_t& typeCode, const std::string& caption, bool er) {
  p3::TStringList items;
  K_GetDBlockElemTypesList(items, er);
  int32_t index = -1;
  // A base type code cannot be a block type, so the search is skipped and the dialog opens with
  // index -1.
  for (int i = 0; typeCode > K_MaxBaseTypeCode && i < items.Count() && index < 0; ++i)
    if (static_cast<TK_UDFieldsDescr*>(items.Objects(i))->TypeCode() == typeCode) index = i;
  index = N_SelectStringDlg(items, index, caption, "");
  if (index < 0 || index >= items.Count()) return false;
  typeCode = static_cast<TK_UDFieldsDescr*>(items.Objects(index))->TypeCode();
  return true;
}

bool K_IsDBlockRArray(const TK_RArray* ra) {
  if (!ra || ra->AttrsSize <= 0 || ra->AttrsSCode == 0) return false;
  // Fetched on each call through the epoch check, because the codes may change when the type list
  // does.
  const int32_t cs = K_GetCSDBAttrsType().TypeCode, er = K_GetERDBAttrsType().TypeCode;
  return (cs != 0 && ra->AttrsSCode == cs) || (er != 0 && ra->AttrsSCode == er);
}

bool K_IsNestedDBlockType(TK_SPLDataType type) {
  const int32_t c = type.TypeCode;
  // An unresolved block type also has code 0, so without this test code 0 would match it in the
  // loop.
  if (c == 0) return false;
  for (TK_SPLDataType t : {K_GetCSDBBlockType(), K_GetCSDBVBlockType(), K_GetERDBBlockType(), K_GetERDBVBlockType()})
    if (t.TypeCode == c) return true;
  return false;
}

// ---------------------------------------------------------------- sub-dimension arrays

bool K_IsCDRelLayout(const TK_RArray* ra) {
  // The 5 bytes are a 4-byte reference at byte 0 and a one-byte relation kind at byte 4. The
  // functions below read and write these bytes directly, so they ask this test first;
  // sub-dimension and relation arrays both pass it.
  if (!ra || ra->AttrsSize < 5 || !CSIntegerElems(ra)) return false;
  TK_UDFieldsDescr* d = CSAttrsDescr(ra);
  if (!d) return false;
  int32_t f0 = CSFieldAt(d, 0), f1 = CSFieldAt(d, 4);
  return f0 >= 0 && f1 >= 0 && d->FDFieldsArray[size_t(f0)].FieldSize == 4 && CSIsRefSlot(d->FieldTypePair(f0)) &&
         d->FDFieldsArray[size_t(f1)].FieldSize == 1;
}

int32_t K_CDimElemCount(TN_UDBase* cdim) {
  // The count is the length of the string array in the first field of the first record. A
  // dimension without records, or with another kind of first field, counts 0.
  TK_UDCDIM* d = K_AsUDCDim(cdim);
  if (!d || !d->R || d->R->ElemCount < 1 || d->R->ElemSize < 4) return 0;
  TK_UDFieldsDescr* rd = d->R->ElemSType.LowFlags() ? nullptr : K_GetTypeDescr(d->R->ElemSType.TypeCode);
  if (!rd || rd->DataType != K_fdtRecord) return 0;
  int32_t f = CSFieldAt(rd, 0);
  if (f < 0) return 0;
  TK_SPLDataType ft = rd->FieldTypePair(f);
  if (ft.TypeCode != K_isString || ft.LowFlags() != K_ffArray) return 0;
  return TK_RArray::ALength(K_GetRArrayAt(d->R->ElemPtr(0)));
}

TK_RArray* K_CreateCSDimRArray(TN_UDBase* cdim, int32_t cdrType, bool counted) {
  TK_SPLDataType t = K_GetCSDimType();
  if (t.TypeCode == 0) return nullptr;
  TK_RArray* ra = K_RCreateByTypeCode(0, counted ? 1 : 0, t);
  // An array of another layout is returned empty, with neither kind nor dimension stored, because
  // bytes 0 to 4 mean something else there.
  if (!K_IsCDRelLayout(ra)) return ra;
  CSAttrs(ra)[4] = uint8_t(cdrType);
  K_SetCSDimCDim(ra, cdim);
  return ra;
}

void K_SetCSDimCDim(TK_RArray* ra, TN_UDBase* cdim) {
  // A null dimension changes nothing, so this call cannot be used to clear the slot;
  // K_CDRelClearCDims does that.
  if (!cdim || !K_IsCDRelLayout(ra)) return;
  CSPutCDims(ra, {cdim});
}

// Null also when CDims holds a list, so a relation with several dimensions is not mistaken for a
// sub-dimension.
TN_UDBase* K_GetCSDimCDim(const TK_RArray* ra) { return K_IsCDRelLayout(ra) ? CSCDimsObj(ra) : nullptr; }

int32_t K_GetCSDimCDRType(const TK_RArray* ra) { return K_IsCDRelLayout(ra) ? CSAttrs(ra)[4] : -1; }

int32_t K_IndexOfCSDimItem(const TK_RArray* ra, int32_t ind) {
  // Only Integer elements are required here, not the attributes. Duplicates give the first
  // position.
  if (!ra || !CSIntegerElems(ra)) return -1;
  const CSCells e = CSInts(ra);
  for (int32_t i = 0; i < ra->ElemCount; ++i)
    if (e[i] == ind) return i;
  return -1;
}

bool K_IsFullCSDim(TN_UDBase* obj) {
  TK_UDCSDim* cs = K_AsUDCSDim(obj);
  // Decided by the reserved name and by the dimension being both owner and CDims; the indexes
  // themselves are not compared with the dimension's elements.
  if (!cs || cs->ObjName.view() != "@FullCSDim") return false;
  TN_UDBase* cdim = K_GetCSDimCDim(cs->R.get());
  return cdim && cs->Owner == cdim;
}

bool K_CSDimIndsConv(TK_RArray* ra, TN_UDBase* cdim, const int32_t* convInds, int32_t convCount, bool deleteFlag,
                     std::vector<int32_t>* keptPos, std::vector<int32_t>* freePos) {
  // Indexes have meaning only within their own dimension, so a table made for another one is
  // refused before anything changes.
  if (!cdim || K_GetCSDimCDim(ra) != cdim) return false;
  const CSCells e = CSInts(ra);
  const int32_t n = ra->ElemCount;
  // With convInds = {1, -1, 0} the elements 0, 1, 2 become 1, -1, 0. Entries already negative stay
  // as they are.
  for (int32_t i = 0; i < n; ++i)
    if (e[i] >= 0) e.Set(i, CSConvIndex(e[i], convInds, convCount));
  if (!deleteFlag) return true;
  std::vector<char> keep(size_t(n), 0);
  if (keptPos) keptPos->clear();
  if (freePos) freePos->clear();
  // Both lists hold positions from before the packing, so callers can move parallel data: elements
  // 1, -1, 0 give kept 0, 2 and free 1. Without deleteFlag the lists are not touched.
  for (int32_t i = 0; i < n; ++i) {
    keep[size_t(i)] = e[i] >= 0;
    std::vector<int32_t>* to = e[i] >= 0 ? keptPos : freePos;
    if (to) to->push_back(i);
  }
  // a sub-dimension is one column: its rows are its elements
  ra->HighColumn = 0;
  CSKeepRows(ra, keep);
  return true;
}

// work is filled as the inverse of oldInds, from element index to old position. With oldInds = {3,
// 1}, newInds = {1, 2, 3} and workCount 4, dest becomes {1, -1, 0}. Elements at or above workCount
// are treated as missing, so it should cover the dimension's element count.
void K_MapIndsToOldPos(int32_t* dest, const int32_t* newInds, int32_t newCount, const int32_t* oldInds,
                       int32_t oldCount, int32_t* work, int32_t workCount) {
  for (int32_t i = 0; i < workCount; ++i) work[i] = -1;
  // When an element occurs twice in oldInds, its last position wins.
  for (int32_t i = 0; i < oldCount; ++i)
    if (oldInds[i] >= 0 && oldInds[i] < workCount) work[oldInds[i]] = i;
  for (int32_t j = 0; j < newCount; ++j) dest[j] = CSConvIndex(newInds[j], work, workCount);
}

// newOrder gives the old position for each new one, initPos the new positions without a source,
// freePos the old positions no longer used. Old {3, 1, 0} and new {1, 2, 3} give newOrder {1, -1,
// 0}, initPos {1} and freePos {2}.
void K_BuildCSDimChangeInfo(const int32_t* newInds, int32_t newCount, const int32_t* oldInds, int32_t oldCount,
                            std::vector<int32_t>& newOrder, std::vector<int32_t>& initPos,
                            std::vector<int32_t>& freePos, int32_t* work, int32_t workCount) {
  newOrder.assign(size_t(std::max(newCount, 0)), -1);
  K_MapIndsToOldPos(newOrder.data(), newInds, newCount, oldInds, oldCount, work, workCount);
  initPos.clear();
  freePos.clear();
  // Marked from newOrder, so of two equal old elements the one not picked by the mapping ends up
  // in freePos.
  std::vector<char> taken(size_t(std::max(oldCount, 0)), 0);
  for (int32_t j = 0; j < newCount; ++j) {
    if (newOrder[size_t(j)] < 0) initPos.push_back(j);
    else taken[size_t(newOrder[size_t(j)])] = 1;
  }
  for (int32_t i = 0; i < oldCount; ++i)
    if (!taken[size_t(i)]) freePos.push_back(i);
}

// ---------------------------------------------------------------- relation arrays

TK_RArray* K_CreateCDRelRArray(const void* cdims, int32_t count, int32_t cdrType, bool counted) {
  TK_SPLDataType t = K_GetCDRelType();
  if (t.TypeCode == 0) return nullptr;
  TK_RArray* ra = K_RCreateByTypeCode(0, counted ? 1 : 0, t);
  if (!K_IsCDRelLayout(ra)) return ra;
  CSAttrs(ra)[4] = uint8_t(cdrType);
  // Here cdims is a packed run of 4-byte references, hence the step of 4.
  K_CDRelAddCDims(ra, cdims, count, 4);
  return ra;
}

// Appends dimensions and widens the matrix to match. The result is the number of dimensions
// afterwards, so a refused call shows as an unchanged count.
int32_t K_CDRelAddCDims(TK_RArray* ra, const void* cdims, int32_t count, int32_t step) {
  if (!K_IsCDRelLayout(ra)) return 0;
  std::vector<TN_UDBase*> dims = CSCDimsVector(ra);
  const int32_t old = int32_t(dims.size());
  if (count <= 0 || !cdims) return old;
  if (old + count > 1 && !CSCDimsTakesList(ra)) return old;  // a sub-dimension has one dimension
  const uint8_t* p = static_cast<const uint8_t*>(cdims);
  // The step lets references be read from a packed list or from the head of larger records, as
  // K_SetCDRelByCDIRefs does.
  for (int32_t i = 0; i < count; ++i) dims.push_back(K_GetUDRefAt(p + int64_t(i) * step));
  if (old == 0) {
    // no column of the matrix belongs to a dimension yet
    const int32_t rows = ra->ElemCount > 0 ? ra->ARowCount() : 0;
    // The old cells are discarded but the row count survives: 3 rows and 2 new dimensions give 6
    // cells of -1.
    ra->ASetLength(0);
    ra->HighColumn = 0;
    CSSetRelCols(ra, count);
    if (rows > 0) {
      ra->ASetColsRows(count, rows);
      for (int32_t i = 0; i < ra->ElemCount; ++i) CSInts(ra).Set(i, -1);
    }
  } else {
    // First brings the matrix to the columns the present dimensions call for, so that the new
    // columns land behind them.
    if (ra->AColCount() != old) CSSetRelCols(ra, old);
    CSSetRelCols(ra, old + count);
  }
  CSPutCDims(ra, dims);
  return int32_t(dims.size());
}

void K_CDRelClearCDims(TK_RArray* ra) {
  // The cells stay in place. A later K_CDRelAddCDims finds no dimensions and then resets them to
  // -1.
  if (K_IsCDRelLayout(ra)) CSPutCDims(ra, {});
}

void K_SetCDRelByCDIRefs(TK_RArray* ra, const TK_CDIRef* refs, int32_t count) {
  if (!K_IsCDRelLayout(ra)) return;
  // Dimensions and cells are emptied first, so that K_CDRelAddCDims starts from nothing instead of
  // appending to the former columns. Without refs the relation stays empty.
  K_CDRelClearCDims(ra);
  ra->ASetLength(0);
  ra->HighColumn = 0;
  if (count <= 0 || !refs) return;
  K_CDRelAddCDims(ra, refs, count, int32_t(sizeof(TK_CDIRef)));  // CDim first
  // The added dimensions set the columns but no rows, as the matrix was empty; the single row is
  // made here and then filled with the indexes.
  ra->ASetColsRows(count, 1);
  const CSCells e = CSInts(ra);
  for (int32_t i = 0; i < count; ++i) e.Set(i, refs[i].CDInd);
}

void K_GetCDRelCDIRefs(const TK_RArray* ra, TK_CDIRef* refs) {
  if (!K_IsCDRelLayout(ra)) return;
  const int32_t cols = ra->AColCount();
  // Just the first row is reported. refs needs room for one entry per column, and a relation
  // without rows gives -1 as index.
  const bool hasRow = ra->ElemCount >= cols;
  for (int32_t c = 0; c < cols; ++c) {
    refs[c].CDim = p3::HeapRef(K_GetCDRelCDim(ra, c));
    refs[c].CDInd = hasRow ? CSInts(ra)[c] : -1;
  }
}

// Hands out the address of the stored references without copying: the slot itself for one object,
// the list's buffer for several. Either way the caller can walk the returned count in 4-byte
// steps, until CDims is next changed.
int32_t K_GetCDRelCDims(const TK_RArray* ra, void*& pcdims) {
  pcdims = nullptr;
  if (!K_IsCDRelLayout(ra)) return 0;
  if (CSCDimsObj(ra)) {
    pcdims = CSAttrs(ra);
    return 1;
  }
  p3::HRef r = K_LoadRef(CSAttrs(ra));
  if (!r) return 0;
  TK_RArray* list = CSCDimsList(ra);
  // The list must have one entry per column. A mismatch, or an array of another type, raises here,
  // whereas K_GetCDRelCDimsCount merely reports what it finds.
  if (!list || list->ElemCount != ra->AColCount()) throw TK_CDRelCDimsError("TK_CDRelAttrs CDims Wrong Type");
  pcdims = list->ElemsBufPtr();
  return list->ElemCount;
}

TN_UDBase* K_GetCDRelCDim(const TK_RArray* ra, int32_t col) {
  if (col < 0 || !K_IsCDRelLayout(ra)) return nullptr;
  // A single object belongs to column 0, even if the matrix has more columns.
  if (TN_UDBase* o = CSCDimsObj(ra)) return col == 0 ? o : nullptr;
  TK_RArray* list = CSCDimsList(ra);
  return list && col < list->ElemCount ? K_GetUDRefAt(list->ElemPtr(col)) : nullptr;
}

int32_t K_GetCDRelCDimsCount(const TK_RArray* ra) {
  if (!K_IsCDRelLayout(ra)) return 0;
  if (CSCDimsObj(ra)) return 1;
  TK_RArray* list = CSCDimsList(ra);
  return list ? list->ElemCount : 0;
}

TN_UDBase* K_GetCDRelCUDCSDim(const TK_RArray* ra) {
  if (!K_IsCDRelLayout(ra) || ra->AttrsSize <= 20) return nullptr;
  TK_UDFieldsDescr* d = CSAttrsDescr(ra);
  // A second reference may follow directly behind the 5-byte head. The descriptor is non-null
  // here, since the layout test above has already needed it.
  int32_t f = CSFieldAt(d, 5);
  if (f < 0 || d->FDFieldsArray[size_t(f)].FieldSize != 4 || !CSIsRefSlot(d->FieldTypePair(f))) return nullptr;
  p3::HRef r = K_LoadRef(CSAttrs(ra) + 5);
  return r && !K_IsRArrayRef(r) ? static_cast<TN_UDBase*>(p3::HeapPtr(r)) : nullptr;
}

int32_t K_IndexOfCDRelCDim(const TK_RArray* ra, TN_UDBase* cdim, int32_t start) {
  if (!K_IsCDRelLayout(ra)) return -1;
  if (start < 0) start = 0;
  const int32_t cols = ra->AColCount();
  // The result is relative to start: for dimensions A, B, A and start 1, looking for A gives 1,
  // meaning column 2. Callers with a non-zero start must add it back.
  for (int32_t c = start; c < cols; ++c)
    if (K_GetCDRelCDim(ra, c) == cdim) return c - start;
  return -1;
}

void K_CountCDRelValidInds(const TK_RArray* ra, int32_t* rowCounts, int32_t* colCounts) {
  if (!K_IsCDRelLayout(ra)) return;
  const int32_t cols = ra->AColCount(), rows = ra->ARowCount();
  // The counts are kept one lower than the number of valid cells, like a highest index: 3 columns
  // with one -1 give 1, and a row with no valid cell gives -1. Callers therefore test for >= 0.
  if (rowCounts) std::fill(rowCounts, rowCounts + rows, cols - 1);
  if (colCounts) std::fill(colCounts, colCounts + cols, rows - 1);
  const CSCells e = CSInts(ra);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c)
      if (e[int64_t(r) * cols + c] == -1) {
        if (rowCounts) --rowCounts[r];
        if (colCounts) --colCounts[c];
      }
}

// Converts the indexes of one dimension and, with deleteFlag, drops columns and rows left without
// any valid cell. The result is true only when rows went; lost columns alone give false. Rows are
// dropped only if both lists are passed.
bool K_CDRelIndsConvByCol(TK_RArray* ra, int32_t col, const int32_t* convInds, int32_t convCount,
                          std::vector<int32_t>* freeRows, std::vector<int32_t>* keptRows, bool deleteFlag) {
  if (!K_IsCDRelLayout(ra) || col < 0) return false;
  const int32_t cols = ra->AColCount(), rows = ra->ARowCount();
  if (col >= cols) return false;
  TN_UDBase* d = K_GetCDRelCDim(ra, col);
  const CSCells e = CSInts(ra);
  // Goes right from col through all columns of the same dimension; columns to the left stay
  // unconverted, so col should be the first one, as K_CDRelIndsConv passes it.
  for (int32_t c = col; c < cols; ++c) {
    if (K_GetCDRelCDim(ra, c) != d) continue;
    for (int32_t r = 0; r < rows; ++r) {
      const int64_t i = int64_t(r) * cols + c;
      if (e[i] >= 0) e.Set(i, CSConvIndex(e[i], convInds, convCount));
    }
  }
  // Columns of a relation without rows hold no element either, but they
  // keep their dimensions: an empty relation loses nothing.
  if (!deleteFlag || rows == 0) return false;
  std::vector<int32_t> rowCounts(static_cast<size_t>(rows)), colCounts(static_cast<size_t>(cols));
  // Counted before any column goes. The row counts remain right afterwards, because a deleted
  // column holds nothing but -1 and so added nothing to them.
  K_CountCDRelValidInds(ra, rowCounts.data(), colCounts.data());
  std::vector<TN_UDBase*> dims = CSCDimsVector(ra);
  bool colsGone = false;
  // From right to left, so that a deletion does not shift the columns still to be checked or their
  // places in dims.
  for (int32_t c = cols - 1; c >= 0; --c) {
    if (colCounts[size_t(c)] >= 0) continue;
    ra->DeleteCols(c, 1);  // the last column going leaves HighColumn -1: fixed below
    if (c < int32_t(dims.size())) dims.erase(dims.begin() + c);
    colsGone = true;
  }
  if (ra->HighColumn < 0) {
    ra->ASetLength(0);
    ra->HighColumn = 0;
    dims.clear();
  }
  if (colsGone) CSPutCDims(ra, dims);
  if (!freeRows || !keptRows) return false;
  freeRows->clear();
  keptRows->clear();
  if (ra->ElemCount == 0) {  // every column went: so did every row
    for (int32_t r = 0; r < rows; ++r) freeRows->push_back(r);
    return rows > 0;
  }
  std::vector<char> keep(static_cast<size_t>(rows));
  // Both lists use the row numbers from before the deletion. keptRows is filled even when no row
  // goes and the result is false.
  for (int32_t r = 0; r < rows; ++r) {
    keep[size_t(r)] = rowCounts[size_t(r)] >= 0;
    (keep[size_t(r)] ? keptRows : freeRows)->push_back(r);
  }
  if (freeRows->empty()) return false;
  CSKeepRows(ra, keep);
  return true;
}

bool K_CDRelIndsConv(TK_RArray* ra, TN_UDBase* cdim, const int32_t* convInds, int32_t convCount,
                     std::vector<int32_t>* freeRows, std::vector<int32_t>* keptRows, bool deleteFlag) {
  if (!ra || !cdim) return false;
  // Searching from 0 makes the relative result the real column, and the first of its dimension.
  int32_t col = K_IndexOfCDRelCDim(ra, cdim, 0);
  if (col < 0) return false;
  return K_CDRelIndsConvByCol(ra, col, convInds, convCount, freeRows, keptRows, deleteFlag);
}

// ---------------------------------------------------------------- data-block arrays

namespace {

// The record array behind an axis value: the array itself, or the records
// of a sub-dimension or relation object; only sub-dimension layouts count.
TK_RArray* CSAxisArray(p3::HRef r) {
  if (!r) return nullptr;
  TK_RArray* a = nullptr;
  if (K_IsRArrayRef(r)) {
    a = static_cast<TK_RArray*>(p3::HeapPtr(r));
  } else if (TK_UDCSDim* cs = K_AsUDCSDim(static_cast<TN_UDBase*>(p3::HeapPtr(r)))) {
    // The array still belongs to the object; the caller gets a plain pointer without a reference
    // of its own.
    a = cs->R.get();
  }
  return K_IsCDRelLayout(a) ? a : nullptr;
}

TK_RArray* CSDBlockAxisAt(const TK_RArray* ra, int32_t pos) {
  // The size test covers the 4-byte slot at pos, since shorter attributes may end before the later
  // axes.
  if (!K_IsDBlockRArray(ra) || ra->AttrsSize < pos + 4 || !ra->AttrsPtr()) return nullptr;
  return CSAxisArray(K_LoadRef(CSAttrs(ra) + pos));
}

}  // namespace

// Returns the number of positions on the axis, or 0 when it has none or the value is refused. A
// refused value leaves the field as it was.
int32_t K_SetDBlockAxis(void* field, p3::HRef axis, bool counted) {
  if (!field || !axis) return 0;
  TK_MoveScope scope;
  if (!K_IsRArrayRef(axis)) {
    TN_UDBase* obj = static_cast<TN_UDBase*>(p3::HeapPtr(axis));
    if (TK_UDCSDim* cs = K_AsUDCSDim(obj)) {
      // A sub-dimension object is stored by reference, so the block shares it with its other
      // users.
      K_SetVArrayField(field, axis, counted ? 1 : 0);
      return K_IsCDRelLayout(cs->R.get()) ? cs->R->ARowCount() : 0;
    }
    if (K_AsUDCDim(obj)) {
      // A whole dimension gets a new sub-dimension without elements; its length 0 lets
      // K_InitDBlockAxes fall back on defRowCount.
      TK_RArray* own = K_CreateCSDimRArray(obj, K_cdrSet, counted);
      if (!own) return 0;
      K_SetVArrayField(field, p3::HeapRef(own), 0);  // the field takes the creation reference
      return 0;
    }
    return 0;
  }
  TK_RArray* a = static_cast<TK_RArray*>(p3::HeapPtr(axis));
  if (!K_IsCDRelLayout(a)) return 0;
  const int32_t len = a->ARowCount();
  // The array itself is shared only when neither side counts references; otherwise the field gets
  // a copy made in the block's own counting mode.
  if (counted || a->CountsUDRefs()) {
    TK_RArray* copy = K_RCreateCopy(a, counted ? 0x11 : 0);
    K_SetVArrayField(field, p3::HeapRef(copy), 0);
  } else {
    K_SetVArrayField(field, axis, 2);
  }
  return len;
}

void K_InitDBlockAxes(TK_RArray* ra, p3::HRef cols, p3::HRef rows, int32_t defRowCount) {
  if (!K_IsDBlockRArray(ra) || ra->AttrsSize < K_dbaRowsCSDim + 4) return;
  const bool counted = ra->CountsUDRefs();
  // The axes come first because their lengths determine the size of the matrix.
  const int32_t colLen = K_SetDBlockAxis(CSAttrs(ra) + K_dbaColsCSDim, cols, counted);
  int32_t rowLen = K_SetDBlockAxis(CSAttrs(ra) + K_dbaRowsCSDim, rows, counted);
  if (rowLen == 0) rowLen = std::max(defRowCount, 0);
  // A block has at least one column, even without a column axis, while it may have no rows.
  const int32_t colCount = std::max(colLen, 1);
  // Set before the branch so that an empty block still remembers its width: 3 columns and no rows
  // give HighColumn 2 and length 0.
  ra->HighColumn = colCount - 1;
  if (rowLen > 0) {
    ra->ASetColsRows(colCount, rowLen, true);
  } else {
    ra->ASetLength(0);
  }
}

TK_RArray* K_CreateDBlockRArray(TK_SPLDataType type, p3::HRef cols, p3::HRef rows, int32_t createMode,
                                int32_t defRowCount) {
  TK_RArray* ra = K_RCreateByTypeCode(0, createMode, type);
  // A type that is not a data block passes through unchanged, and the empty array is returned all
  // the same.
  if (ra) K_InitDBlockAxes(ra, cols, rows, defRowCount);
  return ra;
}

// Null when the axis is unset or its value lacks the sub-dimension layout; this holds for the two
// getters below as well.
TK_RArray* K_GetDBlockColsCSDim(const TK_RArray* ra) { return CSDBlockAxisAt(ra, K_dbaColsCSDim); }
TK_RArray* K_GetDBlockRowsCSDim(const TK_RArray* ra) { return CSDBlockAxisAt(ra, K_dbaRowsCSDim); }
TK_RArray* K_GetDBlockFixCDRel(const TK_RArray* ra) { return CSDBlockAxisAt(ra, K_dbaFixCDRel); }

// ---------------------------------------------------------------- time stamps

namespace {

// The platform's month step: the day kept where the month has it, the time
// of day kept.
TDateTime CSIncMonths(TDateTime date, int64_t months) {
  if (months == 0) return date;
  int y, m, d;
  p3::DecodeDate(date, y, m, d);
  // Months are counted from year 0 with January as 0. For 31.01.2023 plus 1 the total is 24277,
  // which gives year 2023, remainder 1 and so month 2; the day is then cut to 28.
  const int64_t total = int64_t(y) * 12 + (m - 1) + months;
  // Rounds down for negative totals, so that the month stays within 1 to 12: total -1 gives year
  // -1, month 12, which the range test then refuses.
  const int64_t ny = total >= 0 ? total / 12 : -((-total + 11) / 12);
  const int nm = int(total - ny * 12) + 1;
  if (ny < 1 || ny > 9999) throw p3::EConvertError("Invalid argument to date encode");
  const int dim = p3::DaysInAMonth(int(ny), nm);
  if (d > dim) d = dim;
  const TDateTime nd = p3::EncodeDate(int(ny), nm, d);
  // In a TDateTime the time of day is the size of the fraction, also before day 0: -1.25 is day -1
  // at 06:00. Hence the fraction is subtracted from a negative day.
  const double frac = std::fabs(date - std::trunc(date));
  return nd >= 0 ? nd + frac : nd - frac;
}

}  // namespace

TDateTime K_IncTimeStampDate(int32_t n, int32_t kind, TDateTime date) {
  if (n == 0) return date;
  switch (kind) {
    // Widened to 64 bits before multiplying, so a large step count cannot overflow.
    case K_tspYear: return CSIncMonths(date, int64_t(n) * 12);
    case K_tspHalfYear: return CSIncMonths(date, int64_t(n) * 6);
    case K_tspQuarter: return CSIncMonths(date, int64_t(n) * 3);
    case K_tspMonth: return CSIncMonths(date, n);
    // Three decades make a month and the rest counts 10 days each: 7 gives 2 months and 20 days
    // less 10, that is 2 months and 10 days. For -4 both parts are negative: one month and 10 days
    // back.
    case K_tspDecade: return CSIncMonths(date, n / 3) + double(n % 3) * 10.0;
    case K_tspWeek: return date + double(n) * 7.0;
    case K_tspDay: return date + double(n);
    default: return date;
  }
}

bool K_IsTimeStampsRArray(const TK_RArray* ra) {
  // The 14 bytes reach from the 8-byte start date at byte 0 to the one-byte step kind at byte 13,
  // the two fields K_GetTimeStampsDates reads directly.
  if (!ra || ra->AttrsSize < 14 || !CSIntegerElems(ra)) return false;
  TK_UDFieldsDescr* d = CSAttrsDescr(ra);
  if (!d) return false;
  int32_t f0 = CSFieldAt(d, 0), f13 = CSFieldAt(d, 13);
  if (f0 < 0 || f13 < 0 || d->FDFieldsArray[size_t(f13)].FieldSize != 1) return false;
  TK_SPLDataType t = d->FieldTypePair(f0);
  return t.LowFlags() == 0 && (t.TypeCode == K_isDouble || t.TypeCode == K_isTDate || t.TypeCode == K_isTDateTime);
}

std::vector<TDateTime> K_GetTimeStampsDates(const TK_RArray* ra) {
  std::vector<TDateTime> dates;
  if (!K_IsTimeStampsRArray(ra)) return dates;
  double start;
  std::memcpy(&start, CSAttrs(ra), 8);
  const int32_t kind = CSAttrs(ra)[13];
  const CSCells e = CSInts(ra);
  dates.reserve(size_t(ra->ElemCount));
  // Each element is a number of steps from the start date, not from the date before. Chained month
  // steps would lose days: from 31 January, two steps at once give 31 March, one after the other
  // 28 March.
  for (int32_t i = 0; i < ra->ElemCount; ++i) dates.push_back(K_IncTimeStampDate(e[i], kind, start));
  return dates;
}

std::vector<std::string> K_GetTimeStampsTexts(const TK_RArray* ra, std::string_view format) {
  std::vector<std::string> texts;
  const std::string_view fmt = format.empty() ? std::string_view("dd.mm.yyyy") : format;
  for (TDateTime d : K_GetTimeStampsDates(ra)) texts.push_back(p3::FormatDateTime(fmt, d));
  return texts;
}

// ---------------------------------------------------------------- markers

void K_MarkUDObjects(TN_UDBase* const* objs, int32_t n, const int32_t* inds) {
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = inds ? inds[k] : k;
    // The marker is the position plus one, as 0 means unmarked. An object occurring twice keeps
    // the later position. Negative indexes are skipped, but there is no upper bound to test
    // against, so inds must stay within objs.
    if (i >= 0 && objs[i]) objs[i]->SetMarker(i + 1);
  }
}

// Here n counts the objects, not the entries of an index list. Marks left standing would show up
// as positions in a later K_GetUDObjectsMarks.
void K_UnMarkUDObjects(TN_UDBase* const* objs, int32_t n) {
  for (int32_t k = 0; k < n; ++k)
    if (objs[k]) objs[k]->SetMarker(0);
}

int32_t K_GetUDObjectsMarks(int32_t* dest, TN_UDBase* const* objs, int32_t n) {
  int32_t marked = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t m = objs[k] ? objs[k]->GetMarker() : 0;
    // Undoes the plus one of K_MarkUDObjects: marker 3 gives position 2, while an unmarked or null
    // object gives -1.
    dest[k] = m > 0 ? m - 1 : -1;
    if (m > 0) ++marked;
  }
  return marked;
}

// ---------------------------------------------------------------- names and roots

namespace {
std::string CSDisplayName(const TN_UDBase* o) {
  if (!o) return {};
  return o->ObjAliase.view().empty() ? o->ObjName.str() : std::string(o->ObjAliase.view());
}
}  // namespace

std::string K_BuildCDCorName(TN_UDBase* a, TN_UDBase* b) {
  // The second argument comes first: a named X and b named Y give CDR_Y-X. A null object leaves
  // its part empty.
  return "CDR_" + (b ? b->ObjName.str() : std::string()) + "-" + (a ? a->ObjName.str() : std::string());
}

std::string K_BuildCDCorCaption(TN_UDBase* a, TN_UDBase* b) { return CSDisplayName(b) + " > " + CSDisplayName(a); }

void K_InitCDimsRoot(TN_UDBase* archive) {
  // Cleared before the archive is looked at, so that an early return does not leave pointers into
  // a former archive.
  K_CDimsRoot = nullptr;
  K_CurUserRoot = nullptr;
  if (!archive) archive = K_CurArchive;
  if (!archive) return;
  TN_UDBase* f = archive->DirChildByObjName("CDims");
  if (!f) {
    f = K_GetArchiveFolder("CDims", 2, archive);
    // The caption is set just for a newly made folder; one that already exists keeps its own.
    if (f) f->ObjAliase = p3::HString(p3::Ru("Измерения"));
  }
  K_CDimsRoot = f;
}
