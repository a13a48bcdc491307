// Base type tables, type names and sizes, the name lists and the alias rules
// of SPL type pairs.
#include "tree/type_codes.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/text.h"
#include "tree/type_descriptors.h"

namespace {

// A row carries no code of its own: its position in kBase is the type code, so kBase[12] is
// K_isString.
struct BaseType {
  const char* name;
  const char* caption;
  int32_t size;
};
// The rows must keep the order of the K_is... codes. Descriptors write these numbers into binary
// data as field types, so a row put in the middle would change the meaning of stored data. A row
// added at the end also needs the array bound, the loop in BaseIndex and K_MaxBaseTypeCode raised.
constexpr BaseType kBase[25] = {
    {"Undef", "Undef Type", 4},   {"Byte", "Byte", 1},       {"Short", "Short", 2},
    {"Integer", "Integer", 4},    {"Hex", "Hex", 4},         {"Color", "Color", 4},
    {"Int1", "Int1", 1},          {"UInt2", "UInt2", 2},     {"UInt4", "UInt4", 4},
    {"Int64", "Int64", 8},        {"Double", "Double", 8},   {"Float", "Float", 4},
    {"String", "String", 4},      {"TPoint", "TPoint", 8},   {"TRect", "TRect", 16},
    {"TDPoint", "TDPoint", 16},   {"TDRect", "TDRect", 32},  {"TFPoint", "TFPoint", 8},
    {"TFRect", "TFRect", 16},     {"TDate", "TDate", 8},     {"TDateTime", "TDateTime", 8},
    {"TypeCode", "SPL Type Code", 8}, {"UDTypeCI", "UDBase Type Index", 4}, {"TN_UDBase", "UDRef", 4},
    {"NoData", "No Data", 0},
};

// Names go through this one function on entry, look-up and removal; a different folding in one of
// them would leave index entries that are not found again.
std::string Key(std::string_view name) { return p3::UpperCase(name); }

const std::unordered_map<std::string, int32_t>& BaseIndex() {
  static const std::unordered_map<std::string, int32_t> m = [] {
    std::unordered_map<std::string, int32_t> r;
    for (int32_t i = 0; i < 25; ++i) r.emplace(Key(kBase[i].name), i);
    return r;
  }();
  return m;
}

// The SPL type list: entries in order, a hashed index of upper-cased names.
struct SPLTypeList {
  std::vector<std::pair<std::string, TK_UDFieldsDescr*>> items;
  // Holds the position in items for each name, so both have the same number of entries and must
  // change together.
  std::unordered_map<std::string, size_t> index;
  // How many entries each descriptor has: most descriptors (routine frames,
  // fields' own types) have none, and their removal need not look.
  std::unordered_map<const TK_UDFieldsDescr*, size_t> entries;
};
uint32_t g_typeListEpoch = 1;

SPLTypeList& TypeList() {
  static SPLTypeList l;
  return l;
}

TK_SPLDataType g_raListType, g_raListItemType, g_slsRootType;

// An unknown name throws out of K_GetExtSPLTypeCode before the assignment, so the cache stays
// empty and the next call looks again.
TK_SPLDataType WellKnown(TK_SPLDataType& cache, std::string_view name) {
  if (cache.TypeCode == 0 && cache.TypeFlags == 0) cache = K_GetExtSPLTypeCode(name);
  return cache;
}

}  // namespace

// The class code is tested before the cast because a type code can also stand for another object,
// such as the routine behind a method field; that gives null.
TK_UDFieldsDescr* K_GetTypeDescr(int32_t code) {
  TN_UDBase* obj = K_TypeCodeToObj(code);
  return obj && obj->CI() == K_UDFieldsDescrCI ? static_cast<TK_UDFieldsDescr*>(obj) : nullptr;
}

int32_t K_DescrTypeCode(const TK_UDFieldsDescr* descr) { return K_ObjToTypeCode(descr); }

std::string_view K_SPLBaseTypeName(int32_t code) { return K_IsBaseTypeCode(code) ? kBase[code].name : ""; }
std::string_view K_SPLBaseTypeCaption(int32_t code) {
  return K_IsBaseTypeCode(code) ? kBase[code].caption : "";
}
int32_t K_SPLBaseTypeSize(int32_t code) { return K_IsBaseTypeCode(code) ? kBase[code].size : -1; }

uint32_t K_SPLTypeListEpoch() { return g_typeListEpoch; }

void K_CreateSPLTypeLists() {
  ++g_typeListEpoch;
  TypeList().items.clear();
  TypeList().index.clear();
  TypeList().entries.clear();
  K_ClearWellKnownTypes();
}

void K_AddSPLType(std::string_view name, TK_UDFieldsDescr* descr) {
  SPLTypeList& l = TypeList();
  ++g_typeListEpoch;
  std::string key = Key(name);
  auto it = l.index.find(key);
  // A known name keeps its position and its first spelling; only the descriptor is exchanged.
  if (it != l.index.end()) {
    TK_UDFieldsDescr*& held = l.items[it->second].second;
    if (held != descr) {
      // The old descriptor's count goes down, and at zero its entry goes too: K_RemoveSPLType
      // takes a found entry to mean at least one place in items.
      if (--l.entries[held] == 0) l.entries.erase(held);
      ++l.entries[descr];
      held = descr;
    }
    return;
  }
  l.items.emplace_back(std::string(name), descr);
  l.index.emplace(std::move(key), l.items.size() - 1);
  ++l.entries[descr];
}

void K_AddSPLType(TK_UDFieldsDescr* descr) {
  if (descr) K_AddSPLType(descr->ObjName.view(), descr);
}

void K_RemoveSPLType(const TK_UDFieldsDescr* descr) {
  SPLTypeList& l = TypeList();
  // The entries of descr, in order; the index loses their names and the
  // later entries move down by the number removed before them (the names
  // are unique, so this is the index a rebuild would make, without hashing
  // every name again: the units' types go one by one at the end).
  auto counted = l.entries.find(descr);
  if (counted == l.entries.end()) return;
  // From the end, where the latest types are (they go first at the end).
  std::vector<size_t> gone;
  // The test comes before the decrement, so the unsigned i ends cleanly at 0. The count is read
  // here, hence the entry is erased only after the loop.
  for (size_t i = l.items.size(); i-- > 0 && gone.size() < counted->second;)
    if (l.items[i].second == descr) gone.push_back(i);
  l.entries.erase(counted);
  // Collected from the end, the positions descend; front() as the lowest and the binary search
  // below need them ascending.
  std::reverse(gone.begin(), gone.end());
  // The keys are made from the names in items, so this has to come before the names are moved.
  for (size_t i : gone) l.index.erase(Key(l.items[i].first));
  size_t kept = gone.front();
  for (size_t i = gone.front(); i < l.items.size(); ++i)
    if (l.items[i].second != descr) l.items[kept++] = std::move(l.items[i]);
  l.items.resize(kept);
  // Skipped when nothing was left behind the first removed entry. Otherwise each position drops by
  // the number of removed ones below it: with 1 and 3 gone out of five, 2 becomes 1 and 4 becomes
  // 2.
  if (gone.front() < l.items.size())
    for (auto& entry : l.index)
      entry.second -= size_t(std::lower_bound(gone.begin(), gone.end(), entry.second) - gone.begin());
  ++g_typeListEpoch;
  // One of the cached pairs may hold the code of this descriptor, whose destructor also calls this
  // function.
  K_ClearWellKnownTypes();
}

TK_UDFieldsDescr* K_FindSPLType(std::string_view name) {
  SPLTypeList& l = TypeList();
  auto it = l.index.find(Key(name));
  return it == l.index.end() ? nullptr : l.items[it->second].second;
}

int32_t K_SPLTypeCount() { return int32_t(TypeList().items.size()); }

TK_UDFieldsDescr* K_SPLTypeAt(int32_t index, std::string* name) {
  SPLTypeList& l = TypeList();
  if (index < 0 || size_t(index) >= l.items.size()) return nullptr;
  if (name) *name = l.items[size_t(index)].first;
  return l.items[size_t(index)].second;
}

// Base names are tried first, so a descriptor entered under a name such as Integer is not reached
// here.
TK_SPLDataType K_FindSPLTypeCode(std::string_view name) {
  auto it = BaseIndex().find(Key(name));
  if (it != BaseIndex().end()) return {it->second, 0};
  if (TK_UDFieldsDescr* d = K_FindSPLType(name)) return {d->TypeCode(), 0};
  return {K_UnknownTypeCode, 0};
}

TK_SPLDataType K_GetSPLTypeCode(std::string_view name) {
  TK_SPLDataType t = K_FindSPLTypeCode(name);
  if (t.TypeCode == K_UnknownTypeCode)
    throw TK_SPLTypeNameError("Unknown SPL type name -> " + std::string(name));
  return t;
}

namespace {

// The element name of an "arrayof" / "varrayof" name and the type flags the
// prefix adds.
std::string_view SplitExtTypeName(std::string_view name, uint32_t& add) {
  add = 0;
  auto starts = [&](std::string_view prefix) {
    return name.size() >= prefix.size() && p3::SameText(name.substr(0, prefix.size()), prefix);
  };
  // The blank belongs to the prefix, and one prefix is taken off: "arrayof arrayof Byte" leaves
  // "arrayof Byte", which is then looked up as a plain name.
  if (starts("arrayof ")) {
    name.remove_prefix(8);
    add = K_ffArray;
  } else if (starts("varrayof ")) {
    name.remove_prefix(9);
    add = K_ffVArray;
  }
  return name;
}

}  // namespace

TK_SPLDataType K_GetExtSPLTypeCode(std::string_view name) {
  uint32_t add;
  // The error for an unknown element names the element without its prefix. "arrayof Integer" gives
  // {3, 0x01}.
  TK_SPLDataType t = K_GetSPLTypeCode(SplitExtTypeName(name, add));
  t.TypeFlags += add;
  return t;
}

TK_SPLDataType K_FindExtSPLTypeCode(std::string_view name) {
  uint32_t add;
  TK_SPLDataType t = K_FindSPLTypeCode(SplitExtTypeName(name, add));
  if (t.TypeCode != K_UnknownTypeCode) t.TypeFlags += add;
  return t;
}

std::string K_GetSPLTypeName(TK_SPLDataType type) {
  std::string r;
  if (type.TypeFlags & K_ffPointerMask) r += '^';
  if (type.TypeFlags & K_ffArray)
    r += "arrayof ";
  else if (type.TypeFlags & K_ffVArray)
    r += "varrayof ";
  if (K_IsBaseTypeCode(type.TypeCode))
    r += kBase[type.TypeCode].name;
  else if (TK_UDFieldsDescr* d = K_GetTypeDescr(type.TypeCode))
    r += d->ObjName.view();
  return r;
}

std::string K_GetSPLElemTypeName(TK_SPLDataType type) {
  type.TypeFlags &= ~uint32_t(K_ffArray);
  return K_GetSPLTypeName(type);
}

std::string K_GetSPLTypeCaption(int32_t code) {
  if (K_IsBaseTypeCode(code)) return kBase[code].caption;
  if (TK_UDFieldsDescr* d = K_GetTypeDescr(code))
    return d->ObjAliase.empty() ? d->ObjName.str() : d->ObjAliase.str();
  return {};
}

int32_t K_GetSPLTypeSize(TK_SPLDataType type) {
  if (type.TypeCode == K_UnknownTypeCode) return -1;
  if (type.TypeFlags & K_ffLowMask) return 4;
  if (K_IsBaseTypeCode(type.TypeCode)) return kBase[type.TypeCode].size;
  if (TK_UDFieldsDescr* d = K_GetTypeDescr(type.TypeCode)) return d->RecSize;
  return -1;
}

namespace {
// The only field of an alias descriptor, or null.
TK_UDFieldsDescr* AliasOf(int32_t code) {
  // One field makes an alias, two can make an array type that K_SplitComplexType takes apart.
  TK_UDFieldsDescr* d = K_GetTypeDescr(code);
  return d && d->DataType == K_fdtArray && d->FieldCount() == 1 ? d : nullptr;
}
}  // namespace

TK_SPLDataType K_GetAliasedExecType(TK_SPLDataType type) {
  // A chain of aliases is short; the bound only guards against a cycle.
  for (int guard = 0; guard < 64 && (type.TypeFlags & K_ffLowMask) == 0; ++guard) {
    TK_UDFieldsDescr* a = AliasOf(type.TypeCode);
    if (!a) break;
    // The field's pair replaces the whole pair, flags included, so an alias of "arrayof Byte" ends
    // the loop as {1, 0x01}.
    type = a->FieldTypePair(0);
  }
  return type;
}

uint32_t K_GetExecTypeFlags(TK_SPLDataType type) {
  if (type.TypeFlags & K_ffLowMask) return type.TypeFlags;
  TK_SPLDataType e = K_GetExecType(type);
  // Flags above the low byte stay those of the declared type: 0x100 on an alias of an array gives
  // 0x101.
  return (type.TypeFlags & ~uint32_t(K_ffLowMask)) | (e.TypeFlags & K_ffLowMask);
}

TK_SPLDataType K_GetElemExecType(TK_SPLDataType type) {
  type.TypeFlags &= ~uint32_t(K_ffArray | K_ffPointerMask);
  return K_GetExecType(type);
}

void K_SplitComplexType(TK_SPLDataType type, TK_SPLDataType& elemType, TK_SPLDataType& attrsType) {
  TK_UDFieldsDescr* d = K_GetTypeDescr(type.TypeCode);
  if (d && d->DataType == K_fdtArray && d->FieldCount() == 2) {
    // Found by name, so the order of the two fields does not matter: "##" is the element, "#" the
    // attributes.
    int32_t ia = d->IndexOfField("#"), ie = d->IndexOfField("##");
    if (ia >= 0 && ie >= 0) {
      elemType = d->FieldTypePair(ie);
      attrsType = d->FieldTypePair(ia);
      return;
    }
  }
  elemType = type;
  attrsType = TK_SPLDataType(0, 0);
}

TK_SPLDataType K_GetRAListType() { return WellKnown(g_raListType, "TK_RAList"); }
TK_SPLDataType K_GetRAListItemType() { return WellKnown(g_raListItemType, "TK_RAListItem"); }
TK_SPLDataType K_GetSLSRootType() { return WellKnown(g_slsRootType, "TK_SLSRoot"); }

void K_ClearWellKnownTypes() {
  g_raListType = g_raListItemType = g_slsRootType = TK_SPLDataType(0, 0);
}
