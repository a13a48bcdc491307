// SPL type pairs: the 25 base type codes with their names, captions and
// sizes, the type-flag bits, type names with "arrayof", "varrayof" and "^",
// the name lists that turn a type name into a type pair, and the alias and
// array-type splitting rules. Every typed value of the system carries such a
// pair: record fields, record-array elements, script variables and stack cells.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/exceptions.h"
#include "platform/heap.h"

class TN_UDBase;
class TK_UDFieldsDescr;

// The type pair: 8 bytes, code then flags.
struct TK_SPLDataType {
  int32_t TypeCode = 0;
  uint32_t TypeFlags = 0;
  TK_SPLDataType() = default;
  constexpr TK_SPLDataType(int32_t code, uint32_t flags) : TypeCode(code), TypeFlags(flags) {}
  uint32_t LowFlags() const { return TypeFlags & 0xFF; }
  bool operator==(const TK_SPLDataType&) const = default;
};
static_assert(sizeof(TK_SPLDataType) == 8);

// Base type codes.
enum : int32_t {
  K_isUndef = 0, K_isByte = 1, K_isShort = 2, K_isInteger = 3, K_isHex = 4, K_isColor = 5, K_isInt1 = 6,
  K_isUInt2 = 7, K_isUInt4 = 8, K_isInt64 = 9, K_isDouble = 10, K_isFloat = 11, K_isString = 12,
  K_isTPoint = 13, K_isTRect = 14, K_isTDPoint = 15, K_isTDRect = 16, K_isTFPoint = 17, K_isTFRect = 18,
  K_isTDate = 19, K_isTDateTime = 20, K_isTypeCode = 21, K_isUDTypeCI = 22, K_isUDRef = 23, K_isNoData = 24,
  K_MaxBaseTypeCode = 24,
  K_UnknownTypeCode = -1,
};

// TypeFlags bits.
enum : uint32_t {
  K_ffArray = 0x01,          // "arrayof": a record-array reference
  K_ffVArray = 0x02,         // "varrayof": a record array or a data-tree object
  K_ffClassInst = 0x08,      // a data-tree object that is an instance of a class
  K_ffMethod = 0x10,         // routine member: no storage of its own
  K_ffRoutineRef = 0x20,     // refers to a routine
  K_ffPointer = 0x40,        // one pointer level; bits 6 and 7 hold up to three
  K_ffPointerMask = 0xC0,
  K_ffRefBits = 0xFC,        // low-byte bits copied byte for byte (0x08 aside)
  K_ffLowMask = 0xFF,
  K_ffCountUDRef = 0x100,    // data-tree references take part in counting
  K_ffNotCountUDRef = 0x200, // held without counting; wins over 0x100
  K_ffPrivate = 0x1000,
  K_ffVariant = 0x2000,      // placed at the position of the preceding field
  K_ffObsolete = 0x4000,     // kept for old files; skipped everywhere else
  K_ffRunTime = 0x8000,      // never written to files
  K_ffFieldMask = 0xFFFFFF,  // what a declared field keeps
};

// Class code of the type descriptor objects.
constexpr int K_UDFieldsDescrCI = 179;

// A type code above 24 stands for a data-tree object (a type descriptor).
// It is the object's heap reference plus K_TypeCodeBias, so that no object
// can take a base code (the first heap block sits at offset 16) and -1,
// never 8-aligned after the bias, keeps meaning "unknown". Codes are compared
// through these helpers only: as signed numbers, descriptors in the upper
// half of the heap range would look negative.
constexpr uint32_t K_TypeCodeBias = 32;
inline bool K_IsBaseTypeCode(int32_t code) { return code >= 0 && code <= K_MaxBaseTypeCode; }
inline bool K_IsObjTypeCode(int32_t code) {
  return uint32_t(code) > uint32_t(K_MaxBaseTypeCode) && code != K_UnknownTypeCode;
}
inline int32_t K_ObjToTypeCode(const TN_UDBase* obj) {
  return obj ? int32_t(p3::HeapRef(obj) + K_TypeCodeBias) : 0;
}
inline TN_UDBase* K_TypeCodeToObj(int32_t code) {
  return K_IsObjTypeCode(code) ? static_cast<TN_UDBase*>(p3::HeapPtr(uint32_t(code) - K_TypeCodeBias)) : nullptr;
}
// The descriptor a code stands for; null for base codes, -1 and other objects.
TK_UDFieldsDescr* K_GetTypeDescr(int32_t code);
int32_t K_DescrTypeCode(const TK_UDFieldsDescr* descr);

// Array bit (with or without the varray bit), exactly the varray bit.
inline bool K_IsArrayType(uint32_t flags) { return (flags & 0xFF) == 1 || (flags & 0xFF) == 3; }
inline bool K_IsVArrayType(uint32_t flags) { return (flags & 0xFF) == 2; }

class TK_SPLTypeNameError : public p3::Exception {
public:
  using p3::Exception::Exception;
};
class TK_SPLTypePathError : public p3::Exception {
public:
  using p3::Exception::Exception;
};

// Base tables (codes 0..24; other codes give an empty text and size -1).
std::string_view K_SPLBaseTypeName(int32_t code);
std::string_view K_SPLBaseTypeCaption(int32_t code);
int32_t K_SPLBaseTypeSize(int32_t code);

// ---- the name lists ----
// The base-type list is built in; the SPL type list starts empty. Both
// compare names without regard to Latin letter case.
void K_CreateSPLTypeLists();  // clears the SPL type list
// Enters a descriptor under its object name, replacing one of the same name.
void K_AddSPLType(TK_UDFieldsDescr* descr);
void K_AddSPLType(std::string_view name, TK_UDFieldsDescr* descr);
// Drops every entry that names the descriptor (a dying descriptor does this).
void K_RemoveSPLType(const TK_UDFieldsDescr* descr);
TK_UDFieldsDescr* K_FindSPLType(std::string_view name);
// Changes whenever an entry of the SPL type list is added, replaced or
// dropped: caches of type look-ups compare it to know they are current.
uint32_t K_SPLTypeListEpoch();
// Names and descriptors of the SPL type list, in entry order.
int32_t K_SPLTypeCount();
TK_UDFieldsDescr* K_SPLTypeAt(int32_t index, std::string* name = nullptr);

TK_SPLDataType K_FindSPLTypeCode(std::string_view name);
TK_SPLDataType K_GetSPLTypeCode(std::string_view name);
TK_SPLDataType K_GetExtSPLTypeCode(std::string_view name);
// K_GetExtSPLTypeCode without the error: {K_UnknownTypeCode, 0} for an
// unknown name.
TK_SPLDataType K_FindExtSPLTypeCode(std::string_view name);

// ---- names, captions, sizes ----
std::string K_GetSPLTypeName(TK_SPLDataType type);
std::string K_GetSPLElemTypeName(TK_SPLDataType type);
std::string K_GetSPLTypeCaption(int32_t code);
int32_t K_GetSPLTypeSize(TK_SPLDataType type);

// ---- aliases and array types ----
// The type an alias descriptor stands for (through a chain of aliases);
// any other type as it is. Inline for the common case: a base type or a
// type with array or pointer flags is no alias.
TK_SPLDataType K_GetAliasedExecType(TK_SPLDataType type);
inline TK_SPLDataType K_GetExecType(TK_SPLDataType type) {
  if ((type.TypeFlags & K_ffLowMask) || K_IsBaseTypeCode(type.TypeCode)) return type;
  return K_GetAliasedExecType(type);
}
uint32_t K_GetExecTypeFlags(TK_SPLDataType type);
TK_SPLDataType K_GetElemExecType(TK_SPLDataType type);
void K_SplitComplexType(TK_SPLDataType type, TK_SPLDataType& elemType, TK_SPLDataType& attrsType);

// ---- well-known record types, looked up on first use ----
TK_SPLDataType K_GetRAListType();
TK_SPLDataType K_GetRAListItemType();
TK_SPLDataType K_GetSLSRootType();
// Forgets the cached pairs (the SPL type list was rebuilt).
void K_ClearWellKnownTypes();
