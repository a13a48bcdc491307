// TK_RArray: the reference-counted array of fixed-size typed elements, with
// an optional attributes record before the elements and a matrix view of
// rows and columns. Data-tree objects, script variables and nearly every
// module hold their typed data in one. The array object and its buffer live
// in the system heap: a 4-byte slot names the array, scripts reach elements
// by address.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <string_view>

#include "base/array_types.h"
#include "platform/heap.h"
#include "tree/type_codes.h"

class TK_RArray;

// ---- 4-byte slots (records are packed: slots may be unaligned) ----
inline p3::HRef K_LoadRef(const void* place) {
  p3::HRef r;
  std::memcpy(&r, place, 4);
  return r;
}
inline void K_StoreRef(void* place, p3::HRef r) { std::memcpy(place, &r, 4); }
inline TK_RArray* K_GetRArrayAt(const void* place) { return static_cast<TK_RArray*>(p3::HeapPtr(K_LoadRef(place))); }
inline void K_PutRArrayAt(void* place, const TK_RArray* a) { K_StoreRef(place, p3::HeapRef(a)); }
inline TN_UDBase* K_GetUDRefAt(const void* place) { return static_cast<TN_UDBase*>(p3::HeapPtr(K_LoadRef(place))); }
inline void K_PutUDRefAt(void* place, const TN_UDBase* obj) { K_StoreRef(place, p3::HeapRef(obj)); }
// True when the heap object named by the reference is a record array (a
// variable array holds either a record array or a data-tree object).
bool K_IsRArrayRef(p3::HRef r);

// While a scope is open, record arrays and data-tree objects whose last
// holder lets them go are destroyed only when the outermost scope closes. A
// copy by type takes its new references first and drops the old ones after,
// but the value being copied may live in memory that the destination's old
// value owns (parent := parent.Kids[0]); the scope keeps that memory until
// the copy is done. Open one around every operation that frees or replaces
// values and then reads further ones.
class TK_MoveScope {
public:
  TK_MoveScope() { ++depth_; }
  // A release that raises does not stop the others; the first error is
  // raised again unless an exception is already on its way.
  ~TK_MoveScope() noexcept(false) {
    if (--depth_ == 0 && pending_) Flush();
  }
  TK_MoveScope(const TK_MoveScope&) = delete;
  TK_MoveScope& operator=(const TK_MoveScope&) = delete;
  static bool Active() { return depth_ > 0; }
  // TN_UDBase::ReleaseRef now, or when the outermost scope closes.
  static void ReleaseUDRef(TN_UDBase* obj);

private:
  friend class TK_RArray;
  static void DeleteLater(TK_RArray* a);
  static void Flush();
  static inline int depth_ = 0;
  static inline bool pending_ = false;
};

class TK_RArray : public p3::HeapObject {
  static constexpr uint32_t kTag = 0x5241523F;  // odd: never the low half of a vtable pointer
  uint32_t tag_ = kTag;  // first, so that a variable array can tell an array from an object

public:
  // Create (Count, TypePair).
  TK_RArray(int32_t count, TK_SPLDataType type);
  TK_RArray(const TK_RArray&) = delete;
  TK_RArray& operator=(const TK_RArray&) = delete;

  static bool IsRArray(const void* obj) {
    return obj && *static_cast<const uint32_t*>(obj) == kTag;
  }

  int32_t ElemSize = 0;
  int32_t AttrsSize = 0;
  int32_t HighColumn = 0;
  TK_SPLDataType ElemSType;   // element type pair
  int32_t AttrsSCode = 0;     // type code of the attributes record (0: none)
  int32_t ComplexCode = 0;    // the array type created with, when it has attributes
  int32_t ElemCount = 0;
  int32_t RefCounter = 0;     // additional holders; 0: exactly one

  // ---- ownership ----
  static TK_RArray* AAddRef(TK_RArray* a) {
    if (a) ++a->RefCounter;
    return a;
  }
  static void ARelease(TK_RArray* a);
  // Whether data-tree references in the elements are counted.
  bool CountsUDRefs() const { return (ElemSType.TypeFlags & 0x300) == K_ffCountUDRef; }
  void SetCountUDRefs() { ElemSType.TypeFlags |= K_ffCountUDRef; }

  // ---- types ----
  TK_SPLDataType ElemType() const { return ElemSType; }
  TK_SPLDataType AttrsType() const;
  TK_SPLDataType ComplexType() const;
  TK_SPLDataType ArrayType() const {
    TK_SPLDataType t = ComplexType();
    t.TypeFlags |= K_ffArray;
    return t;
  }
  static TK_SPLDataType ElemType(const TK_RArray* a) { return a ? a->ElemSType : TK_SPLDataType(0, 0); }
  static TK_SPLDataType AttrsType(const TK_RArray* a) { return a ? a->AttrsType() : TK_SPLDataType(0, 0); }
  static TK_SPLDataType ComplexType(const TK_RArray* a) { return a ? a->ComplexType() : TK_SPLDataType(0, 0); }
  static TK_SPLDataType ArrayType(const TK_RArray* a) { return a ? a->ArrayType() : TK_SPLDataType(0, 0); }
  // For a null array the given type is split instead.
  static void GetTypes(const TK_RArray* a, TK_SPLDataType given, TK_SPLDataType& arrayType,
                       TK_SPLDataType& elemType, TK_SPLDataType& attrsType);
  void InitTypes(TK_SPLDataType type);
  void SetElemType(TK_SPLDataType type);
  bool SetAttrsType(TK_SPLDataType type);
  void SetComplexType(TK_SPLDataType type);

  // ---- size and shape ----
  int32_t ALength() const { return ElemCount; }
  int32_t AHigh() const { return ElemCount - 1; }
  int32_t AColCount() const { return HighColumn + 1; }
  int32_t ARowCount() const { return ElemCount / (HighColumn + 1); }
  static int32_t ALength(const TK_RArray* a) { return a ? a->ElemCount : 0; }
  static int32_t AHigh(const TK_RArray* a) { return a ? a->ElemCount - 1 : -1; }
  static int32_t AColCount(const TK_RArray* a) { return a ? a->HighColumn + 1 : 1; }
  static int32_t ARowCount(const TK_RArray* a) { return a ? a->ARowCount() : 0; }
  static void AColsRows(const TK_RArray* a, int32_t& cols, int32_t& rows) {
    cols = AColCount(a);
    rows = ARowCount(a);
  }
  int32_t ASetLength(int32_t newCount);
  int32_t ASetLengthInit(int32_t newCount);
  // The length set to count with every element a copy of value (one element
  // of the array's type). An array without elements of a plain base type
  // (numbers, points, rectangles, dates) gets its new element bytes written
  // once, by the copies, instead of cleared first and then overwritten; the
  // only raises (a size past the limit, a full heap) come before any change.
  // Other arrays are sized as by ASetLength and filled by SetElems.
  void ASetLengthFilled(int32_t count, const void* value);
  void ASetColsRows(int32_t colCount, int32_t rowCount, bool initNew = false);
  void TranspMatrix();
  // Bytes reserved for attributes, elements and spare room.
  int32_t Capacity() const { return cap_; }

  // ---- element access: addresses valid until the next change of length or type ----
  void* AttrsPtr() const { return cap_ ? buf_ : nullptr; }
  void* ElemsBufPtr() const { return buf_ ? buf_ + AttrsSize : nullptr; }
  void* FirstElemPtr() const { return ElemCount > 0 ? buf_ + AttrsSize : nullptr; }
  void* ElemPtr(int32_t ind) const {
    if (uint32_t(ind) < uint32_t(ElemCount)) return buf_ + AttrsSize + int64_t(ind) * ElemSize;
    if (ind == -1 && AttrsSize > 0) return buf_;
    return nullptr;
  }
  void* ElemPtrCyclic(int32_t ind) const {
    if (ind >= ElemCount && ElemCount > 0) ind %= ElemCount;
    return ElemPtr(ind);
  }
  void* MatrElemPtr(int32_t col, int32_t row) const {
    if (col < 0 || col > HighColumn || row < 0) return nullptr;
    int64_t i = int64_t(col) + int64_t(row) * (HighColumn + 1);
    return i < ElemCount ? buf_ + AttrsSize + i * ElemSize : nullptr;
  }
  template <class T> T& At(int32_t ind) const {
    void* p = ElemPtr(ind);
    if (!p || ind < 0) throw p3::ERangeError();
    return *static_cast<T*>(p);
  }
  static void* FirstElemPtr(const TK_RArray* a) { return a ? a->FirstElemPtr() : nullptr; }
  static void* ElemPtr(const TK_RArray* a, int32_t ind) { return a ? a->ElemPtr(ind) : nullptr; }

  // ---- ranges: a negative count means up to the end ----
  bool CheckElemsRange(int32_t ind, int32_t& count) const;
  bool CheckRowsRange(int32_t row, int32_t& count, int32_t& colCount) const;
  bool CheckColsRange(int32_t col, int32_t& count, int32_t& rowCount) const;

  // ---- element operations ----
  void ClearElems(int32_t ind = 0, int32_t count = -1, bool zeroTail = true);
  bool InitElems(int32_t ind = 0, int32_t count = -1);
  void FreeElems(int32_t ind = 0, int32_t count = -1);
  void DeleteElems(int32_t ind, int32_t count = 1);
  void InsertElems(int32_t ind = -1, int32_t count = 1);
  void MoveElems(int32_t dst, int32_t src, int32_t count = 1);
  void SetElems(const void* data, bool sameValue = false, int32_t ind = 0, int32_t count = -1,
                bool deepCopy = false);

  void InsertRows(int32_t row = -1, int32_t count = 1);
  void DeleteRows(int32_t row, int32_t count = 1);
  bool InitRows(int32_t row = 0, int32_t count = -1);
  void FreeRows(int32_t row = 0, int32_t count = -1);
  void InsertCols(int32_t col = -1, int32_t count = 1);
  void DeleteCols(int32_t col, int32_t count = 1);
  bool InitCols(int32_t col = 0, int32_t count = -1);
  void FreeCols(int32_t col = 0, int32_t count = -1);

  void ReorderRows(const int32_t* inds, int32_t newRowCount, const int32_t* freeInds, int32_t nFree,
                   const int32_t* initInds, int32_t nInit);
  void ReorderCols(const int32_t* inds, int32_t newColCount, const int32_t* freeInds, int32_t nFree,
                   const int32_t* initInds, int32_t nInit);
  void ReorderElems(const int32_t* inds, int32_t newCount, const int32_t* freeInds, int32_t nFree,
                    const int32_t* initInds, int32_t nInit);

  // Flags bit 2: differences go to the compare log under path.
  bool CompareWith(const TK_RArray* other, const std::string& path = {}, int32_t flags = 0) const;
  static bool CompareWith(const TK_RArray* a, const TK_RArray* b, const std::string& path = {}, int32_t flags = 0);

  // Text of the elements, one token per element (see typed_values.h).
  std::string GetElemsAsString(int32_t mode = 0, int32_t maxLen = 0) const;
  // Empty text on success, else the failing element's message.
  std::string SetElemsFromString(std::string_view text);

private:
  friend class TK_MoveScope;
  ~TK_RArray();  // through ARelease only
  // Bytes from keepFrom on that the buffer gains are cleared; below it the
  // caller writes them.
  void SetBufSize(int64_t need, bool exact, int64_t keepFrom = 0);
  void ZeroBytes(int64_t from, int64_t to);
  bool ElemsPlain() const;
  void FreeRange(int32_t ind, int32_t count);  // frees by type, no checks

  uint8_t* buf_ = nullptr;  // heap block: attributes, elements, spare room (all zero)
  int32_t cap_ = 0;         // bytes in buf_
};

// A dynamic array of record-array references.
using TK_RAArray = p3::HArray<p3::HPtr<TK_RArray>>;

// Create by type: null for (24, 0) and (0, 0). Mode bits: 4 keep the array
// bit of the flags, 1 set the counted bit (else cleared), 2 set the not-counted bit.
TK_RArray* K_RCreateByTypeCode(int32_t count, int32_t mode, TK_SPLDataType type);
TK_RArray* K_RCreateByTypeName(std::string_view name, int32_t count, int32_t mode = 0);
// Copy of count elements from ind (count < 0: to the end) with src's shapes
// and attributes. Mode bits 1 or 0x10 count, 4 or 0x10 copy deeply.
TK_RArray* K_RCreateCopy(const TK_RArray* src, int32_t mode = 0, int32_t ind = 0, int32_t count = -1);
// Builds the copy first, then releases the array in the slot and stores the copy.
void K_RFreeAndCopy(void* place, const TK_RArray* src, int32_t mode = 0, int32_t ind = 0, int32_t count = -1);

// ---- element initialisers, registered by SPL type name ----
using TK_RAInitFunc = void (*)(TK_RArray* array, int32_t ind, int32_t count);
void K_RegRAInitFunc(std::string_view typeName, TK_RAInitFunc proc);
TK_RAInitFunc K_FindRAInitFunc(std::string_view typeName);
void K_ClearRAInitFuncs();
// The type names that have an initialiser, in the order of their first registration.
std::vector<std::string> K_RAInitFuncTypeNames();
