// Record array: storage, types, shape and element operations.
#include "tree/record_array.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "base/capacity.h"
#include "base/name_lists.h"
#include "platform/format.h"
#include "tree/typed_values.h"
#include "tree/compare.h"
#include "tree/type_descriptors.h"

// Stores a reference-counted typed array in one heap buffer: an optional attribute block of
// AttrsSize bytes, then ElemCount elements of ElemSize bytes, read as a matrix through HighColumn.
// Splitting a complex type gives the element and attribute types, which decide whether values move
// as plain bytes or go through the type routines that free and copy them. Row and column methods
// translate their ranges into element ranges, and columns are reordered by transposing, reordering
// rows and transposing back. Releases met inside a TK_MoveScope wait for the outermost scope, so a
// destructor does not run on a half-moved buffer. ASetLength relies on the spare bytes past the
// last element being zero, as it grows into them without clearing.
bool K_IsRArrayRef(p3::HRef r) { return r && TK_RArray::IsRArray(p3::HeapPtr(r)); }

// An array with attributes needs its buffer even at length 0, since the attribute block lives at
// the front of it; without attributes an empty array has no buffer.
TK_RArray::TK_RArray(int32_t count, TK_SPLDataType type) {
  p3::HeapSetKind(this, p3::kHeapKindRArray);
  InitTypes(type);
  if (count > 0 || AttrsSize > 0) ASetLength(count);
}

// Elements go first, then attributes, then the buffer that holds both. The low type flags are
// masked off for the attributes because they describe the elements; the counting flags apply to
// both.
TK_RArray::~TK_RArray() {
  if (ElemSType.TypeCode != 0 && ElemCount > 0) FreeRange(0, ElemCount);
  if (AttrsSize > 0 && AttrsSCode != 0)
    K_FreeSPLData(buf_, CountsUDRefs(), TK_SPLDataType(AttrsSCode, ElemSType.TypeFlags & ~uint32_t(K_ffLowMask)));
  if (buf_) p3::HeapFree(buf_);
  tag_ = 0;
}

// RefCounter counts the holders beyond the first, so 0 still means one holder: from 1, the first
// release leaves 0 and the second reaches -1 and deletes. A negative counter marks an array
// already given up, which keeps it from being queued or deleted twice.
void TK_RArray::ARelease(TK_RArray* a) {
  if (!a || a->RefCounter < 0) return;
  if (--a->RefCounter < 0) {
    if (TK_MoveScope::Active()) TK_MoveScope::DeleteLater(a);
    else delete a;
  }
}

// ---- deferred releases ----

namespace {
// Arrays (obj false) and objects (obj true) waiting for the outermost scope.
struct TK_PendingRelease {
  bool obj;
  void* p;
};
// The list is allocated once and never destroyed, so a release that runs during static destruction
// at program exit still finds it.
std::vector<TK_PendingRelease>& PendingReleases() {
  static std::vector<TK_PendingRelease>* list = new std::vector<TK_PendingRelease>;
  return *list;
}
}  // namespace

// Outside a scope the reference is dropped at once. Inside one it is queued, because the release
// may destroy an object that owns the very array being changed.
void TK_MoveScope::ReleaseUDRef(TN_UDBase* obj) {
  if (!obj) return;
  if (!Active()) {
    TN_UDBase::ReleaseRef(obj);
    return;
  }
  PendingReleases().push_back({true, obj});
  pending_ = true;
}

void TK_MoveScope::DeleteLater(TK_RArray* a) {
  PendingReleases().push_back({false, a});
  pending_ = true;
}

// Runs the queued releases until no more arrive. A release that throws does not stop the others:
// the first exception is kept and thrown at the end.
void TK_MoveScope::Flush() {
  // Releases may run destructors that open scopes of their own and add to the
  // list; each round takes what is there.
  std::vector<TK_PendingRelease> batch;
  std::exception_ptr first;
  while (!PendingReleases().empty()) {
    batch.swap(PendingReleases());
    // Cleared before the batch runs, so that releases queued by the destructors below can set it
    // again.
    pending_ = false;
    for (const TK_PendingRelease& r : batch) {
      try {
        if (r.obj) TN_UDBase::ReleaseRef(static_cast<TN_UDBase*>(r.p));
        else delete static_cast<TK_RArray*>(r.p);
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
    batch.clear();
  }
  pending_ = false;
  // With another exception already unwinding the stack, a second one leaving a destructor would
  // end the program, so the stored one is dropped then.
  if (first && std::uncaught_exceptions() == 0) std::rethrow_exception(first);
}

// ---- storage ----

void TK_RArray::ZeroBytes(int64_t from, int64_t to) {
  if (to > from) std::memset(buf_ + from, 0, size_t(to - from));
}

// Sets the capacity to hold need bytes, exactly or as K_NewCapacity decides, and clears what the
// buffer gains. Bytes below keepFrom are left uncleared for a caller that writes them itself:
// growing from 0 to 80 with keepFrom 80 clears nothing, with keepFrom 0 it clears 80. The old
// pointer into the buffer must not be used afterwards, as reallocation may move it.
void TK_RArray::SetBufSize(int64_t need, bool exact, int64_t keepFrom) {
  if (need > INT32_MAX) throw p3::EIntOverflow();
  int32_t n = int32_t(need);
  int32_t newCap = cap_;
  if (exact) {
    newCap = n;
  } else if (!K_NewCapacity(n, newCap)) {
    return;
  }
  if (newCap == cap_) return;
  if (newCap == 0) {
    p3::HeapFree(buf_);
    buf_ = nullptr;
  } else {
    buf_ = static_cast<uint8_t*>(buf_ ? p3::HeapRealloc(buf_, size_t(newCap)) : p3::HeapAlloc(size_t(newCap)));
    const int64_t clearFrom = std::max<int64_t>(cap_, keepFrom);
    if (newCap > clearFrom) std::memset(buf_ + clearFrom, 0, size_t(newCap - clearFrom));
  }
  cap_ = newCap;
}

// Type code 0 means raw bytes, which own nothing and so count as plain.
bool TK_RArray::ElemsPlain() const { return ElemSType.TypeCode == 0 || K_SPLTypeIsPlain(ElemSType); }

// Frees values in place without changing ElemCount. The range is not checked here; callers clip it
// first. Plain typed elements are zeroed, while raw bytes of type code 0 are left as they are.
void TK_RArray::FreeRange(int32_t ind, int32_t count) {
  // Elements of size 0 ("NoData", a record without fields) hold nothing, and
  // their array may have no buffer at all.
  if (count <= 0 || ElemSize <= 0) return;
  uint8_t* p = buf_ + AttrsSize + int64_t(ind) * ElemSize;
  if (ElemsPlain()) {
    if (ElemSType.TypeCode != 0) std::memset(p, 0, size_t(int64_t(count) * ElemSize));
    return;
  }
  bool counted = CountsUDRefs();
  TK_UDFieldsDescr* d = ElemSType.LowFlags() ? nullptr : K_GetTypeDescr(ElemSType.TypeCode);
  // Looking the descriptor up once for the whole range saves a lookup for each element; arrays and
  // the remaining kinds take the general routine below.
  if (d && d->DataType != K_fdtArray && d->DataType <= K_fdtClass) {
    for (int32_t i = 0; i < count; ++i, p += ElemSize) d->FreeData(p, 0, counted);
    return;
  }
  for (int32_t i = 0; i < count; ++i, p += ElemSize) K_FreeSPLData(p, counted, ElemSType);
}

// ---- types ----

TK_SPLDataType TK_RArray::AttrsType() const {
  uint32_t f = ElemSType.TypeFlags;
  if (AttrsSize > 0) return {AttrsSCode, f};
  if (ElemCount == 1) return {ElemSType.TypeCode, f};
  return {0, f};
}

TK_SPLDataType TK_RArray::ComplexType() const {
  TK_SPLDataType t = ElemSType;
  if (AttrsSize > 0 && ComplexCode) t.TypeCode = ComplexCode;
  return t;
}

// An existing array decides the types; the given type is split only when there is no array to ask.
void TK_RArray::GetTypes(const TK_RArray* a, TK_SPLDataType given, TK_SPLDataType& arrayType,
                         TK_SPLDataType& elemType, TK_SPLDataType& attrsType) {
  if (a) {
    arrayType = a->ArrayType();
    elemType = a->ElemSType;
    attrsType = a->AttrsType();
  } else {
    arrayType = given;
    K_SplitComplexType(given, elemType, attrsType);
  }
}

// Sets the type fields without freeing values or touching the buffer, so it suits only an array
// that holds nothing yet. The element code comes from the split, but the flags come from the whole
// type. A negative type size is stored as 0, and a counting flag on any of the three types turns
// counting on for the array.
void TK_RArray::InitTypes(TK_SPLDataType type) {
  TK_SPLDataType e, a;
  K_SplitComplexType(type, e, a);
  ElemSType = TK_SPLDataType(e.TypeCode, type.TypeFlags);
  int32_t es = K_GetSPLTypeSize(ElemSType);
  ElemSize = es < 0 ? 0 : es;
  if (a.TypeCode != 0) {
    AttrsSCode = a.TypeCode;
    int32_t as = K_GetSPLTypeSize(TK_SPLDataType(a.TypeCode, a.TypeFlags & K_ffLowMask));
    AttrsSize = as < 0 ? 0 : as;
    ComplexCode = type.TypeCode;
  } else {
    AttrsSCode = 0;
    AttrsSize = 0;
    ComplexCode = 0;
  }
  if ((type.TypeFlags | e.TypeFlags | a.TypeFlags) & K_ffCountUDRef) ElemSType.TypeFlags |= K_ffCountUDRef;
}

// Old values are freed only when the code or the low flags differ; a change in the other flags
// alone keeps them. The element count stays, so going from 3 elements of 8 bytes to 3 of 4,
// without attributes, leaves 12 bytes in use and clears the rest of the capacity.
void TK_RArray::SetElemType(TK_SPLDataType type) {
  TK_MoveScope scope;  // freed values may own this array or the source
  if (type.TypeCode != ElemSType.TypeCode || type.LowFlags() != ElemSType.LowFlags()) FreeElems();
  ElemSType = type;
  int32_t es = K_GetSPLTypeSize(type);
  ElemSize = es < 0 ? 0 : es;
  int32_t n = ElemCount;
  ElemCount = 0;  // the bytes are reinterpreted; nothing is freed again
  SetBufSize(int64_t(AttrsSize) + int64_t(n) * ElemSize, false);
  ZeroBytes(int64_t(AttrsSize) + int64_t(n) * ElemSize, cap_);
  ElemCount = n;
}

// Replaces the attribute block and shifts the elements to follow the new one. Returns true only
// when old attributes were freed, not whenever the type changed.
bool TK_RArray::SetAttrsType(TK_SPLDataType type) {
  TK_MoveScope scope;  // freed values may own this array or the source
  if (type.TypeCode == AttrsSCode) return false;
  bool freed = false;
  if (AttrsSize > 0 && AttrsSCode != 0) {
    K_FreeSPLData(buf_, CountsUDRefs(), TK_SPLDataType(AttrsSCode, ElemSType.TypeFlags & ~uint32_t(K_ffLowMask)));
    freed = true;
  }
  int32_t newSize = 0;
  if (type.TypeCode != 0) {
    newSize = K_GetSPLTypeSize(TK_SPLDataType(type.TypeCode, type.TypeFlags & K_ffLowMask));
    if (newSize < 0) newSize = 0;
  }
  int64_t elemBytes = int64_t(ElemCount) * ElemSize;
  // The buffer must grow before the elements move up. With 12 element bytes, going from 8 to 16
  // attribute bytes moves them from 8..20 to 16..28; going from 16 to 8 moves them back down, and
  // bytes 20..28 are cleared as spare room.
  if (newSize > AttrsSize) SetBufSize(newSize + elemBytes, false);
  if (buf_ && elemBytes) std::memmove(buf_ + newSize, buf_ + AttrsSize, size_t(elemBytes));
  if (newSize < AttrsSize) ZeroBytes(newSize + elemBytes, AttrsSize + elemBytes);
  ZeroBytes(0, newSize);
  AttrsSize = newSize;
  AttrsSCode = type.TypeCode;
  return freed;
}

void TK_RArray::SetComplexType(TK_SPLDataType type) {
  TK_SPLDataType e, a;
  K_SplitComplexType(type, e, a);
  // Attributes come first, because SetAttrsType frees the old ones under the counting flags still
  // in ElemSType and moves the elements by the old ElemSize. SetElemType then replaces both.
  SetAttrsType(a);
  SetElemType(TK_SPLDataType(e.TypeCode, type.TypeFlags));
  ComplexCode = a.TypeCode != 0 ? type.TypeCode : 0;
  if ((type.TypeFlags | e.TypeFlags | a.TypeFlags) & K_ffCountUDRef) ElemSType.TypeFlags |= K_ffCountUDRef;
}

// ---- size and shape ----

int32_t TK_RArray::ASetLength(int32_t newCount) {
  const int32_t old = ElemCount;
  if (newCount >= old && newCount > 0) {
    // Growing inside the room already held (an array appended to one element
    // at a time): the spare room is zero, nothing is freed or moved.
    const int64_t fits = int64_t(AttrsSize) + int64_t(newCount) * ElemSize;
    if (fits <= cap_) {
      ElemCount = newCount;
      return newCount - old;
    }
  }
  TK_MoveScope scope;  // freed values may own this array or the source
  // Negating INT32_MIN would overflow, so it is mapped to INT32_MAX.
  int32_t n = newCount < 0 ? (newCount == INT32_MIN ? INT32_MAX : -newCount) : newCount;
  int64_t need = int64_t(AttrsSize) + int64_t(n) * ElemSize;
  if (need > INT32_MAX) throw p3::EIntOverflow();
  if (n < old) {
    if (ElemSType.TypeCode != 0) {
      DeleteElems(n, old - n);
    } else {
      // Raw elements hold nothing to free, but their bytes become spare room and have to be zero
      // for a later growth.
      ZeroBytes(need, int64_t(AttrsSize) + int64_t(old) * ElemSize);
      ElemCount = n;
    }
  }
  SetBufSize(need, newCount <= 0);
  ElemCount = n;
  return n > old ? n - old : 0;
}

int32_t TK_RArray::ASetLengthInit(int32_t newCount) {
  // The old length is read before the call, as it is the index of the first new element; existing
  // elements are not initialised again.
  int32_t old = ElemCount;
  int32_t added = ASetLength(newCount);
  if (added > 0) InitElems(old, added);
  return added;
}

// Sets the length and gives the whole array one value, old elements included. A negative count is
// taken as 0 here, not as a request for an exact buffer. The direct fill is kept to an empty array
// of a plain base type, where there is nothing to free or count; with a null value the general
// path leaves added elements zero.
void TK_RArray::ASetLengthFilled(int32_t count, const void* value) {
  if (count < 0) count = 0;
  if (!value || ElemCount != 0 || count == 0 || ElemSize <= 0 || !K_IsPlainBaseType(ElemSType)) {
    ASetLength(count);
    SetElems(value, true, 0, -1);
    return;
  }
  const int64_t from = AttrsSize, need = from + int64_t(count) * ElemSize;
  if (need > INT32_MAX) throw p3::EIntOverflow();
  // An array sized at once for its elements gets no spare room; the bytes it
  // gains are not cleared, as the copies below write each of them.
  const int64_t hadBytes = cap_;
  SetBufSize(need, true, need);
  // (attribute bytes the buffer gains, if it had none yet, are cleared)
  if (hadBytes < from) ZeroBytes(hadBytes, from);
  uint8_t* d = buf_ + from;
  const size_t es = size_t(ElemSize);
  if (es == 8) {
    uint64_t v;
    std::memcpy(&v, value, 8);
    for (int32_t i = 0; i < count; ++i) std::memcpy(d + size_t(i) * 8, &v, 8);
  } else {
    for (int32_t i = 0; i < count; ++i) std::memcpy(d + size_t(i) * es, value, es);
  }
  // The count is raised last, once the elements have been written.
  ElemCount = count;
}

// Reshapes while keeping the values at the same row and column where both shapes have them.
// Surplus rows go before the columns change, so fewer bytes move, and new rows come last because
// InsertRows measures them by the new width. From 3 rows of 2 to 2 rows of 3, one row is deleted,
// leaving 4 elements, and one column is added, giving 6.
void TK_RArray::ASetColsRows(int32_t colCount, int32_t rowCount, bool initNew) {
  if (colCount <= 0) {
    colCount = 1;
    rowCount = 0;
  }
  if (rowCount < 0) rowCount = 0;
  int32_t cols = AColCount(), rows = ARowCount();
  if (rowCount < rows) {
    DeleteRows(rowCount, rows - rowCount);
    rows = rowCount;
  }
  if (colCount < cols) {
    DeleteCols(colCount, cols - colCount);
  } else if (colCount > cols) {
    if (rows == 0) {
      HighColumn = colCount - 1;
    } else {
      InsertCols(-1, colCount - cols);
      if (initNew) InitCols(cols, colCount - cols);
    }
  }
  // Needed also when there are no rows, as DeleteCols then returns without changing the width.
  HighColumn = colCount - 1;
  // Elements past the last whole row do not belong to the matrix.
  if (ElemCount != rows * colCount) ASetLength(rows * colCount);
  if (rowCount > rows) {
    InsertRows(-1, rowCount - rows);
    if (initNew) InitRows(rows, rowCount - rows);
  }
}

// Moves raw bytes, so no reference counts change. The element at row r, column c goes to index c *
// rows + r: with 2 rows of 3, row 0 column 2 moves from index 2 to 4. A single row or column
// already has the right byte order and needs just the new width.
void TK_RArray::TranspMatrix() {
  int32_t cols = AColCount(), rows = ARowCount();
  if (rows == 0) return;
  if (rows > 1 && cols > 1) {
    std::vector<uint8_t> tmp(size_t(int64_t(rows) * cols * ElemSize));
    uint8_t* e = buf_ + AttrsSize;
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c)
        std::memcpy(&tmp[(size_t(c) * rows + r) * ElemSize], e + (int64_t(r) * cols + c) * ElemSize,
                    size_t(ElemSize));
    std::memcpy(e, tmp.data(), tmp.size());
  }
  HighColumn = rows - 1;
}

// ---- ranges ----

bool TK_RArray::CheckElemsRange(int32_t ind, int32_t& count) const {
  if (ind < 0) {
    count = -1;
    return false;
  }
  int32_t rest = ElemCount - ind;
  if (rest < 0) rest = 0;
  count = count < 0 ? rest : std::min(count, rest);
  return count > 0;
}

// The column count is filled in even when the answer is false, but count is then left unclipped.
bool TK_RArray::CheckRowsRange(int32_t row, int32_t& count, int32_t& colCount) const {
  colCount = AColCount();
  int32_t rows = ARowCount();
  if (row < 0 || count == 0 || rows == 0 || row >= rows) return false;
  count = count < 0 ? rows - row : std::min(count, rows - row);
  return true;
}

bool TK_RArray::CheckColsRange(int32_t col, int32_t& count, int32_t& rowCount) const {
  rowCount = ARowCount();
  int32_t cols = AColCount();
  if (col < 0 || count == 0 || cols == 0 || col >= cols || rowCount == 0) return false;
  count = count < 0 ? cols - col : std::min(count, cols - col);
  return true;
}

// ---- element operations ----

void TK_RArray::ClearElems(int32_t ind, int32_t count, bool zeroTail) {
  if (!CheckElemsRange(ind, count)) return;
  int64_t from = AttrsSize + int64_t(ind) * ElemSize, to = from + int64_t(count) * ElemSize;
  if (ind + count == ElemCount) {
    ElemCount = ind;
    if (zeroTail) ZeroBytes(from, to);
  } else {
    ZeroBytes(from, to);
  }
}

// The answer tells whether the element type has an initialiser, not whether any element was
// initialised; an empty range still gives true.
bool TK_RArray::InitElems(int32_t ind, int32_t count) {
  TK_RAInitFunc f = K_FindRAInitFunc(K_GetSPLTypeName(ElemSType));
  if (!f) return false;
  if (CheckElemsRange(ind, count)) f(this, ind, count);
  return true;
}

void TK_RArray::FreeElems(int32_t ind, int32_t count) {
  TK_MoveScope scope;  // freed values may own this array or the source
  if (ElemSType.TypeCode == 0 || !CheckElemsRange(ind, count)) return;
  FreeRange(ind, count);
}

// Frees the range, closes the gap and zeroes the end. Deleting 2 of 5 elements at index 1 moves
// elements 3 and 4 to 1 and 2, then clears places 3 and 4, whose values would otherwise be held
// twice.
void TK_RArray::DeleteElems(int32_t ind, int32_t count) {
  TK_MoveScope scope;  // freed values may own this array or the source
  if (!CheckElemsRange(ind, count)) return;
  FreeRange(ind, count);
  uint8_t* e = buf_ + AttrsSize;
  int64_t tail = int64_t(ElemCount - ind - count) * ElemSize;
  if (tail > 0)
    std::memmove(e + int64_t(ind) * ElemSize, e + int64_t(ind + count) * ElemSize, size_t(tail));
  int64_t newEnd = AttrsSize + int64_t(ElemCount - count) * ElemSize;
  ZeroBytes(newEnd, newEnd + int64_t(count) * ElemSize);
  ElemCount -= count;
}

// An index out of range appends. The new places must be zeroed after the move, since they still
// hold the bytes of values that now live further up, and freeing both would release a value twice.
void TK_RArray::InsertElems(int32_t ind, int32_t count) {
  if (count <= 0) return;
  if (ind < 0 || ind > ElemCount) ind = ElemCount;
  int32_t old = ElemCount;
  ASetLength(p3::CheckedAdd32(old, count));
  // Taken after ASetLength, which may have moved the buffer.
  uint8_t* e = buf_ + AttrsSize;
  int64_t moved = int64_t(old - ind) * ElemSize;
  if (moved > 0) std::memmove(e + int64_t(ind + count) * ElemSize, e + int64_t(ind) * ElemSize, size_t(moved));
  std::memset(e + int64_t(ind) * ElemSize, 0, size_t(int64_t(count) * ElemSize));
}

// dst is the index of the block after the move. The block is parked, the elements between slide
// over, and the block is put back: in A B C D E, moving 2 elements from 0 to 2 gives C D A B E. A
// range that does not fit is ignored, not clipped, and no reference counts change.
void TK_RArray::MoveElems(int32_t dst, int32_t src, int32_t count) {
  if (count <= 0 || dst == src || src < 0 || dst < 0 || int64_t(src) + count > ElemCount ||
      int64_t(dst) + count > ElemCount)
    return;
  const int64_t s = ElemSize;
  uint8_t* e = buf_ + AttrsSize;
  std::vector<uint8_t> park(e + src * s, e + (src + int64_t(count)) * s);
  if (dst < src)
    std::memmove(e + (dst + int64_t(count)) * s, e + dst * s, size_t((src - dst) * s));
  else
    std::memmove(e + src * s, e + (src + int64_t(count)) * s, size_t((dst - src) * s));
  std::memcpy(e + dst * s, park.data(), park.size());
}

// With sameValue, data is one element copied to each place; otherwise it is a vector of at least
// the clipped count. A null data pointer changes nothing.
void TK_RArray::SetElems(const void* data, bool sameValue, int32_t ind, int32_t count, bool deepCopy) {
  TK_MoveScope scope;  // freed values may own this array or the source
  if (!data || !CheckElemsRange(ind, count)) return;
  uint8_t* d = buf_ + AttrsSize + int64_t(ind) * ElemSize;
  if (ElemSType.TypeCode == 0) {
    if (sameValue)
      for (int32_t i = 0; i < count; ++i) std::memcpy(d + int64_t(i) * ElemSize, data, size_t(ElemSize));
    else
      std::memmove(d, data, size_t(int64_t(count) * ElemSize));
    return;
  }
  const uint8_t* s = static_cast<const uint8_t*>(data);
  if (K_IsPlainBaseType(ElemSType)) {
    // Numbers, points, rectangles, dates: nothing to free or count, each
    // element a byte copy (a vector filled with its undefined value).
    for (int32_t i = 0; i < count; ++i, d += ElemSize) {
      if (s != d) std::memmove(d, s, size_t(ElemSize));
      if (!sameValue) s += ElemSize;
    }
    return;
  }
  // The old destination value is to be freed as part of the move, so each place must hold a valid
  // value or zero bytes beforehand, as places added by ASetLength do.
  int32_t mode = K_mdfFreeDest | (CountsUDRefs() ? K_mdfCountUDRef : 0) | (deepCopy ? K_mdfDeepCopy : 0);
  TK_UDFieldsDescr* rd = ElemSType.LowFlags() ? nullptr : K_GetTypeDescr(ElemSType.TypeCode);
  if (rd && rd->DataType != K_fdtArray && rd->DataType <= K_fdtClass) {
    for (int32_t i = 0; i < count; ++i, d += ElemSize) {
      if (s != d) rd->MoveData(s, d, mode);
      if (!sameValue) s += ElemSize;
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i, d += ElemSize) {
    K_MoveSPLData(s, d, ElemSType, mode);
    if (!sameValue) s += ElemSize;
  }
}

// ---- rows and columns ----

void TK_RArray::InsertRows(int32_t row, int32_t count) {
  if (count <= 0) return;
  int32_t cols = AColCount(), rows = ARowCount();
  if (row < 0 || row > rows) row = rows;
  // The checked products stop an overflow before any element has moved.
  InsertElems(p3::CheckedMul32(row, cols), p3::CheckedMul32(count, cols));
}

void TK_RArray::DeleteRows(int32_t row, int32_t count) {
  int32_t cols;
  if (!CheckRowsRange(row, count, cols)) return;
  DeleteElems(row * cols, count * cols);
}

bool TK_RArray::InitRows(int32_t row, int32_t count) {
  int32_t cols;
  // Keeps the meaning of the InitElems result when the range is empty: whether an initialiser
  // exists.
  if (!CheckRowsRange(row, count, cols)) return K_FindRAInitFunc(K_GetSPLTypeName(ElemSType)) != nullptr;
  return InitElems(row * cols, count * cols);
}

void TK_RArray::FreeRows(int32_t row, int32_t count) {
  int32_t cols;
  if (CheckRowsRange(row, count, cols)) FreeElems(row * cols, count * cols);
}

void TK_RArray::InsertCols(int32_t col, int32_t count) {
  if (count <= 0) return;
  int32_t cols = AColCount(), rows = ARowCount();
  if (col < 0 || col > cols) col = cols;
  int32_t newCols = p3::CheckedAdd32(cols, count);
  int32_t oldCount = ElemCount;
  ASetLength(p3::CheckedMul32(rows, newCols));
  (void)oldCount;
  const int64_t s = ElemSize;
  uint8_t* e = buf_ + AttrsSize;
  // From the last row to the first, so that no row is overwritten before it moved.
  for (int32_t r = rows - 1; r >= 0; --r) {
    uint8_t* oldRow = e + int64_t(r) * cols * s;
    uint8_t* newRow = e + int64_t(r) * newCols * s;
    // The right part of a row must move before the left one. Inserting at column 1 of 3, old row 1
    // covers indexes 3 to 5 and the new row 4 to 7: moving index 3 to 4 first would destroy the
    // element that has to go from 4 to 6.
    std::memmove(newRow + (col + int64_t(count)) * s, oldRow + col * s, size_t((cols - col) * s));
    std::memmove(newRow, oldRow, size_t(col * s));
    std::memset(newRow + col * s, 0, size_t(count * s));
  }
  HighColumn = newCols - 1;
}

void TK_RArray::DeleteCols(int32_t col, int32_t count) {
  TK_MoveScope scope;  // freed values may own this array or the source
  int32_t rows;
  if (!CheckColsRange(col, count, rows)) return;
  // Has to run while HighColumn still gives the old width, from which FreeCols works out the
  // element positions.
  FreeCols(col, count);
  int32_t cols = AColCount(), newCols = cols - count;
  const int64_t s = ElemSize;
  uint8_t* e = buf_ + AttrsSize;
  // Rows shrink toward the front, so they go first to last, the left part before the right.
  // Deleting column 1 from 2 rows of 3 keeps index 0 and moves 2 to 1, 3 to 2 and 5 to 3; places 4
  // and 5 are then cleared.
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* oldRow = e + int64_t(r) * cols * s;
    uint8_t* newRow = e + int64_t(r) * newCols * s;
    std::memmove(newRow, oldRow, size_t(col * s));
    std::memmove(newRow + col * s, oldRow + (col + int64_t(count)) * s, size_t((cols - col - count) * s));
  }
  int64_t end = AttrsSize + int64_t(rows) * newCols * s;
  ZeroBytes(end, AttrsSize + int64_t(ElemCount) * s);
  ElemCount = rows * newCols;
  HighColumn = newCols - 1;
}

bool TK_RArray::InitCols(int32_t col, int32_t count) {
  TK_RAInitFunc f = K_FindRAInitFunc(K_GetSPLTypeName(ElemSType));
  if (!f) return false;
  int32_t rows;
  if (!CheckColsRange(col, count, rows)) return true;
  // The elements of a column range are contiguous only within one row, so the initialiser is
  // called once for each row.
  for (int32_t r = 0; r < rows; ++r) f(this, r * AColCount() + col, count);
  return true;
}

void TK_RArray::FreeCols(int32_t col, int32_t count) {
  TK_MoveScope scope;  // freed values may own this array or the source
  int32_t rows;
  if (ElemSType.TypeCode == 0 || !CheckColsRange(col, count, rows)) return;
  for (int32_t r = 0; r < rows; ++r) FreeRange(r * AColCount() + col, count);
}

// ---- reordering ----

// Rows (or columns) are gathered as raw bytes. An old row that no new row
// takes is freed, also when the caller did not list it in freeInds; a row
// taken twice gets a counted copy the second time, so that a list that is
// not a permutation neither leaks nor frees a value twice.
void TK_RArray::ReorderRows(const int32_t* inds, int32_t newRowCount, const int32_t* freeInds, int32_t nFree,
                            const int32_t* initInds, int32_t nInit) {
  TK_MoveScope scope;
  int32_t cols = AColCount(), rows = ARowCount();
  // freeInds counts in old rows and initInds in new ones. A row freed here is zero, so a new row
  // that takes it starts out empty.
  for (int32_t i = 0; i < nFree; ++i)
    if (freeInds[i] >= 0 && freeInds[i] < rows) FreeRows(freeInds[i], 1);
  if (newRowCount <= 0) {
    DeleteElems(0, -1);  // frees what the lists left; freed values are zero
    ASetLength(0);
    return;
  }
  const int64_t rowBytes = int64_t(cols) * ElemSize;
  std::vector<uint8_t> gathered(size_t(newRowCount * rowBytes), 0);
  std::vector<int32_t> firstUse(size_t(rows), -1);
  std::vector<std::pair<int32_t, int32_t>> dups;  // (new row, new row holding the first use)
  uint8_t* e = buf_ + AttrsSize;
  // With 3 old rows and inds 2, 0, 2, -1, new row 0 takes old row 2, new row 1 takes old row 0,
  // new row 2 is noted as a copy of new row 0, and new row 3 stays zero. Old row 1 is then freed.
  // Without inds the rows keep their order.
  for (int32_t i = 0; i < newRowCount; ++i) {
    int32_t src = inds ? inds[i] : i;
    if (src < 0 || src >= rows) continue;
    if (firstUse[size_t(src)] >= 0) {
      dups.emplace_back(i, firstUse[size_t(src)]);
      continue;
    }
    firstUse[size_t(src)] = i;
    std::memcpy(&gathered[size_t(i * rowBytes)], e + src * rowBytes, size_t(rowBytes));
  }
  for (int32_t r = 0; r < rows; ++r)
    if (firstUse[size_t(r)] < 0) FreeRows(r, 1);
  // The gathered bytes own the values now. Wiping the old ones and setting the count to 0 keeps
  // ASetLength from freeing them.
  ZeroBytes(AttrsSize, AttrsSize + int64_t(ElemCount) * ElemSize);
  ElemCount = 0;
  ASetLength(p3::CheckedMul32(newRowCount, cols));
  std::memcpy(buf_ + AttrsSize, gathered.data(), gathered.size());
  // Copies are made after the first uses are back in the buffer. Their places are still zero, so
  // the mode does not ask for the destination to be freed.
  if (ElemSType.TypeCode != 0 && !ElemsPlain()) {
    int32_t mode = CountsUDRefs() ? K_mdfCountUDRef : 0;
    for (auto [to, from] : dups)
      K_MoveSPLVector(buf_ + AttrsSize + to * rowBytes, -1, buf_ + AttrsSize + from * rowBytes, -1, cols, ElemSType,
                      mode);
  } else {
    for (auto [to, from] : dups)
      std::memcpy(buf_ + AttrsSize + to * rowBytes, buf_ + AttrsSize + from * rowBytes, size_t(rowBytes));
  }
  if (nInit > 0 && K_FindRAInitFunc(K_GetSPLTypeName(ElemSType)))
    for (int32_t i = 0; i < nInit; ++i)
      if (initInds[i] >= 0 && initInds[i] < newRowCount) InitRows(initInds[i], 1);
}

void TK_RArray::ReorderCols(const int32_t* inds, int32_t newColCount, const int32_t* freeInds, int32_t nFree,
                            const int32_t* initInds, int32_t nInit) {
  TK_MoveScope scope;
  // Columns are the rows of the transposed matrix.
  int32_t rows = ARowCount();
  if (rows == 0 || newColCount <= 0) {
    int32_t cols = AColCount();
    for (int32_t i = 0; i < nFree; ++i)
      if (freeInds[i] >= 0 && freeInds[i] < cols) FreeCols(freeInds[i], 1);
    DeleteElems(0, -1);
    ASetLength(0);
    // A matrix without rows has no elements to reorder but still takes on the new width.
    if (newColCount > 0) HighColumn = newColCount - 1;
    return;
  }
  TranspMatrix();
  // No rows are passed for initialising, because the initialiser should meet the columns in their
  // final layout; InitCols does that after the second transposition.
  ReorderRows(inds, newColCount, freeInds, nFree, nullptr, 0);
  TranspMatrix();
  if (nInit > 0 && K_FindRAInitFunc(K_GetSPLTypeName(ElemSType)))
    for (int32_t i = 0; i < nInit; ++i)
      if (initInds[i] >= 0 && initInds[i] < newColCount) InitCols(initInds[i], 1);
}

void TK_RArray::ReorderElems(const int32_t* inds, int32_t newCount, const int32_t* freeInds, int32_t nFree,
                             const int32_t* initInds, int32_t nInit) {
  TK_MoveScope scope;
  int32_t hc = HighColumn;
  // Makes the array one column wide, so that each element is a row for ReorderRows; the real width
  // is put back afterwards.
  HighColumn = 0;
  ReorderRows(inds, newCount, freeInds, nFree, initInds, nInit);
  HighColumn = hc;
}

// ---- comparison ----

bool TK_RArray::CompareWith(const TK_RArray* a, const TK_RArray* b, const std::string& path, int32_t flags) {
  if (!a || !b) return a == b;
  return a->CompareWith(b, path, flags);
}

// Compares element type, count and values. Attributes and the column width take no part, so 2 rows
// of 3 and 3 rows of 2 with the same six elements are equal.
bool TK_RArray::CompareWith(const TK_RArray* other, const std::string& path, int32_t flags) const {
  if (!other) return false;
  if (ElemSType.TypeCode != other->ElemSType.TypeCode || ElemSType.LowFlags() != other->ElemSType.LowFlags()) {
    if (flags & K_cmpReport) K_CompareLog(path + " DataType");
    return false;
  }
  if (ElemCount != other->ElemCount) {
    if (flags & K_cmpReport) K_CompareLog(path + " ElemCount");
    return false;
  }
  bool equal = true;
  for (int32_t i = 0; i < ElemCount; ++i) {
    if (!K_CompareSPLData(ElemPtr(i), other->ElemPtr(i), ElemSType, path + p3::Format("[%d]", i), flags)) {
      equal = false;
      // Without reporting, the first difference settles the answer; with it the loop goes on to
      // log further differences until the log is full.
      if (!(flags & K_cmpReport) || K_CompareLogFull) break;
    }
  }
  return equal;
}

// ---- creation and copies ----

TK_RArray* K_RCreateByTypeCode(int32_t count, int32_t mode, TK_SPLDataType type) {
  if ((type.TypeCode == K_isNoData || type.TypeCode == 0) && type.TypeFlags == 0) return nullptr;
  if (!(mode & 4)) type.TypeFlags &= ~uint32_t(K_ffArray);
  if (mode & 1)
    type.TypeFlags |= K_ffCountUDRef;
  else
    type.TypeFlags &= ~uint32_t(K_ffCountUDRef);
  if (mode & 2) type.TypeFlags |= K_ffNotCountUDRef;
  return new TK_RArray(count, type);
}

TK_RArray* K_RCreateByTypeName(std::string_view name, int32_t count, int32_t mode) {
  TK_RArray* a = K_RCreateByTypeCode(count, mode, K_GetSPLTypeCode(name));
  if (a) a->InitElems(0, count);
  return a;
}

// Copies the attributes and a clipped element range. An index equal to the length is valid and
// gives an empty array; one outside gives a copy with attributes alone, or null when there are
// none.
TK_RArray* K_RCreateCopy(const TK_RArray* src, int32_t mode, int32_t ind, int32_t count) {
  if (!src) return nullptr;
  bool valid = ind >= 0 && ind <= src->ElemCount;
  if (!valid && src->AttrsSize == 0) return nullptr;
  int32_t n = count;
  if (valid && !src->CheckElemsRange(ind, n)) n = 0;
  if (!valid) n = 0;
  TK_RArray* r = new TK_RArray(0, TK_SPLDataType(0, 0));
  r->ElemSType = src->ElemSType;
  r->ElemSize = src->ElemSize;
  r->AttrsSCode = src->AttrsSCode;
  r->AttrsSize = src->AttrsSize;
  r->ComplexCode = src->ComplexCode;
  r->HighColumn = src->HighColumn;
  // Must come before the values are copied, as SetElems reads the flag to decide whether to count
  // references.
  if ((mode & (1 | 0x10)) && !(r->ElemSType.TypeFlags & K_ffNotCountUDRef)) r->SetCountUDRefs();
  try {
    r->ASetLength(n);
    if (src->AttrsSize > 0 && src->AttrsSCode != 0)
      K_MoveSPLData(src->AttrsPtr(), r->AttrsPtr(),
                    TK_SPLDataType(src->AttrsSCode, src->ElemSType.TypeFlags & ~uint32_t(K_ffLowMask)),
                    mode & ~int32_t(K_mdfFreeDest));
    if (n > 0) r->SetElems(src->ElemPtr(ind), false, 0, n, (mode & (4 | 0x10)) != 0);
  } catch (...) {
    // Releasing the partly filled copy frees what it has taken so far; the places not yet reached
    // are zero.
    TK_RArray::ARelease(r);
    throw;
  }
  return r;
}

void K_RFreeAndCopy(void* place, const TK_RArray* src, int32_t mode, int32_t ind, int32_t count) {
  // The copy is made before the old array is released, since src may be that array or belong to
  // it. If copying throws, the place keeps its old array.
  TK_RArray* copy = K_RCreateCopy(src, mode, ind, count);
  TK_RArray::ARelease(K_GetRArrayAt(place));
  K_PutRArrayAt(place, copy);
}

// ---- element initialisers ----

namespace {
// May be null, before anything is registered and again after K_ClearRAInitFuncs, so the lookups
// test it first.
p3::THashedStringList* g_raInitFuncs = nullptr;
}

void K_RegRAInitFunc(std::string_view typeName, TK_RAInitFunc proc) {
  K_RegisterNamedObject(g_raInitFuncs, typeName, reinterpret_cast<void*>(proc));
}

TK_RAInitFunc K_FindRAInitFunc(std::string_view typeName) {
  if (!g_raInitFuncs) return nullptr;
  int i = g_raInitFuncs->IndexOfName(typeName);
  return i < 0 ? nullptr : reinterpret_cast<TK_RAInitFunc>(g_raInitFuncs->Objects(i));
}

std::vector<std::string> K_RAInitFuncTypeNames() {
  std::vector<std::string> names;
  for (int i = 0; g_raInitFuncs && i < g_raInitFuncs->Count(); ++i) names.push_back(g_raInitFuncs->Names(i));
  return names;
}

void K_ClearRAInitFuncs() {
  delete g_raInitFuncs;
  // Reset so that later lookups find no initialisers instead of reading a deleted list.
  g_raInitFuncs = nullptr;
}
