// Values by type: move, free, compare, variable arrays, text forms, vectors.
#include "tree/typed_values.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/value_codes.h"
#include "base/text_scan.h"
#include "base/array_types.h"
#include "geom/text_forms.h"
#include "platform/format.h"
#include "platform/managed.h"
#include "platform/text.h"
#include "tree/compare.h"
#include "tree/hooks.h"
#include "tree/type_descriptors.h"
#include "tree/paths.h"
#include "tree/subtree_scan.h"

namespace {

// The abort keeps the [[noreturn]] promise even if the assertion macro returns, so callers need no
// code path after a bad type.
[[noreturn]] void BadTypeCode() { P3_ASSERT(false, "Error in expression type code"); std::abort(); }

// The low flags must be clear as well: with an array or reference bit set, the slot holds a
// reference, and the undefined code then describes only what it refers to.
bool IsUndefOrNoData(TK_SPLDataType t) {
  return (t.TypeCode == K_isUndef || t.TypeCode == K_isNoData) && t.LowFlags() == 0;
}

// A record-like descriptor held in place: code above 24, no reference bits, kind 0..4.
TK_UDFieldsDescr* RecordDescr(TK_SPLDataType t) {
  // With a reference bit set the slot holds a reference and not the record's bytes, so its fields
  // must not be walked. Enumerations and sets also give null here, which sends them to the raw
  // copy, clear and compare by size.
  if (t.TypeFlags & K_ffRefBits) return nullptr;
  TK_UDFieldsDescr* d = K_GetTypeDescr(t.TypeCode);
  return d && d->DataType <= K_fdtClass ? d : nullptr;
}

void AddUDRef(TN_UDBase* obj) {
  if (obj) ++obj->RefCounter;
}

}  // namespace

// ---------------------------------------------------------------- basics

bool K_IsZeroData(const void* address, int32_t count) {
  // A count of zero or less counts as all zero.
  const uint8_t* p = static_cast<const uint8_t*>(address);
  for (int32_t i = 0; i < count; ++i)
    if (p[i]) return false;
  return true;
}

// Returns true only when the slot changed. Storing the object already there leaves its counter
// alone, so repeated calls do not add up references.
bool K_SetUDRefField(void* place, TN_UDBase* obj, bool counting) {
  TN_UDBase* old = K_GetUDRefAt(place);
  if (old == obj) return false;
  // The new object is counted before the old one goes: the old one may be
  // its only holder.
  if (counting) AddUDRef(obj);
  // The slot names the new object before the old one is released, so whatever the release sets off
  // no longer finds the old object here.
  K_PutUDRefAt(place, obj);
  if (counting && old) TK_MoveScope::ReleaseUDRef(old);
  return true;
}

// True when a value owns nothing: no string, array, object reference or class instance, looking
// through records held in place. Other reference kinds, such as pointers, count as plain because
// their target is not owned, even when the target type is a string.
bool K_SPLTypeIsPlain(TK_SPLDataType type) {
  type = K_GetExecType(type);
  uint32_t low = type.LowFlags();
  if (low & (K_ffArray | K_ffVArray | K_ffClassInst)) return false;
  if (low) return true;
  if (type.TypeCode == K_isString || type.TypeCode == K_isUDRef) return false;
  if (TK_UDFieldsDescr* d = RecordDescr(type)) {
    int32_t n = d->FieldCount();
    for (int32_t i = 0; i < n; ++i) {
      const TK_OneFieldDescr& f = d->FDFieldsArray[size_t(i)];
      // These fields are the ones that move, free and compare pass over, so a string in an
      // obsolete field does not stop the record from being plain.
      if (f.FieldFlags & (K_ffObsolete | K_ffMethod | K_ffVariant)) continue;
      if (!K_SPLTypeIsPlain(d->FieldTypePair(i))) return false;
    }
  }
  return true;
}

// Null comes back for a null object, when no hook is installed, or when the hook finds no slot.
// Callers have to test the result before reading an array through it.
void* K_UDRArraySlot(TN_UDBase* obj) {
  const auto& slot = K_UDRArraySlotHooks().ArraySlot;
  return obj && slot ? slot(obj) : nullptr;
}

// ---------------------------------------------------------------- move, free, compare

void K_MoveSPLData(const void* src, void* dst, TK_SPLDataType type, int32_t mode) {
  // Old values of the destination are destroyed after the source is read.
  TK_MoveScope scope;
  type = K_GetExecType(type);
  if (IsUndefOrNoData(type)) BadTypeCode();
  // The safe-copy bit replaces the whole mode: any other bits the caller passed are dropped, and
  // the copy is deep, counted and frees the destination.
  if (mode & K_mdfSafeCopy) mode = K_mdfCountUDRef | K_mdfDeepCopy | K_mdfFreeDest;
  const uint32_t low = type.LowFlags();
  if (K_IsArrayType(low)) {
    if (src == dst) return;
    TK_RArray* s = K_GetRArrayAt(src);
    if (mode & K_mdfDeepCopy) {
      // Without the free-destination bit the old bytes are not an owned value, perhaps never
      // initialised. Clearing them first keeps the copy routine from taking them for an array to
      // free.
      if (!(mode & K_mdfFreeDest)) K_PutRArrayAt(dst, nullptr);
      K_RFreeAndCopy(dst, s, mode);
    } else if (mode & K_mdfCopyElems) {
      // This mode writes into the array the destination already holds and never creates one. A
      // null array on either side or an empty source leaves the destination as it was.
      TK_RArray* d = K_GetRArrayAt(dst);
      if (d && s && s->ElemCount > 0) d->SetElems(s->FirstElemPtr(), false, 0, s->ElemCount);
    } else {
      // The array is shared, not copied. Its reference is added before the old one is released, so
      // when both slots already hold the same array its count cannot run out in between.
      TK_RArray::AAddRef(s);
      if (mode & K_mdfFreeDest) TK_RArray::ARelease(K_GetRArrayAt(dst));
      K_PutRArrayAt(dst, s);
    }
    return;
  }
  if (low == K_ffVArray) {
    if (src == dst) return;
    // Source and destination may hold different kinds, say an array and an object reference, so
    // the old value is freed by its own actual type first. The nested move then runs without the
    // free bit, since the slot is already empty.
    if (mode & K_mdfFreeDest)
      K_FreeSPLData(dst, (mode & K_mdfCountUDRef) != 0, type);
    else
      K_StoreRef(dst, 0);
    K_MoveSPLData(src, dst, K_GetVArrayExecType(src, type), mode & ~int32_t(K_mdfFreeDest));
    return;
  }
  if (low == 0 && type.TypeCode == K_isString) {
    p3::HRef r = K_LoadRef(src);
    // The new reference is taken before the old one is given back, because both slots may share
    // one string whose last reference would otherwise go.
    p3::hstr::AddRef(r);
    if (mode & K_mdfFreeDest) p3::hstr::Release(K_LoadRef(dst));
    K_StoreRef(dst, r);
    return;
  }
  // Only counted copies are handled here. If the mode does not count, or the type carries the
  // not-counted flag, the reference is left to the steps below and no counter changes.
  if (((low == 0 && type.TypeCode == K_isUDRef) || (low & K_ffClassInst)) && (mode & K_mdfCountUDRef) &&
      !(type.TypeFlags & K_ffNotCountUDRef)) {
    // Clearing the slot does two things: leftover bytes are not released as an old object, and
    // they cannot happen to equal the source, which would make the setter return early without
    // counting.
    if (!(mode & K_mdfFreeDest)) K_StoreRef(dst, 0);
    K_SetUDRefField(dst, K_GetUDRefAt(src), true);
    return;
  }
  if (TK_UDFieldsDescr* d = RecordDescr(type)) {
    if (src != dst) d->MoveData(src, dst, mode);
    return;
  }
  // What remains, such as numbers, enumerations, sets and uncounted references, is copied as
  // bytes. The regions may overlap, hence memmove.
  int32_t size = K_GetSPLTypeSize(type);
  if (size > 0 && src != dst) std::memmove(dst, src, size_t(size));
}

void K_FreeSPLData(void* value, bool counted, TK_SPLDataType type) {
  type = K_GetExecType(type);
  if (IsUndefOrNoData(type) || (type.TypeFlags & K_ffObsolete)) BadTypeCode();
  const uint32_t low = type.LowFlags();
  if (low == K_ffVArray) {
    // The declared type does not say what the slot holds, so the value is looked up and freed as
    // an array or as an object reference.
    TK_SPLDataType actual = K_GetVArrayExecType(value, type);
    if (actual.LowFlags() == K_ffVArray) {  // never: the actual type is an array or an object
      K_StoreRef(value, 0);
      return;
    }
    K_FreeSPLData(value, counted, actual);
    return;
  }
  if (K_IsArrayType(low)) {
    TK_RArray* a = K_GetRArrayAt(value);
    // A counter of 0 means this slot is the sole holder (K_MakeVArrayUnique treats only values
    // above 0 as shared). The array is marked as counting before the release that ends it, unless
    // its element type opts out.
    if (a && counted && a->RefCounter == 0 && !(a->ElemSType.TypeFlags & K_ffNotCountUDRef)) a->SetCountUDRefs();
    // The slot is emptied before the release, so nothing that runs during the release can reach
    // the array through it.
    K_StoreRef(value, 0);
    TK_RArray::ARelease(a);
    return;
  }
  if (low == 0 && type.TypeCode == K_isString) {
    p3::HRef r = K_LoadRef(value);
    K_StoreRef(value, 0);
    p3::hstr::Release(r);
    return;
  }
  // A class instance copied with counting took a reference; freeing it with
  // counting gives that reference back (the same rule as type 23).
  if (((low == 0 && type.TypeCode == K_isUDRef) || low == K_ffClassInst) && counted) {
    // With the not-counted flag the slot is only set to null and the object's counter stays as it
    // is, matching a copy that never raised it.
    K_SetUDRefField(value, nullptr, !(type.TypeFlags & K_ffNotCountUDRef));
    return;
  }
  if (TK_UDFieldsDescr* d = RecordDescr(type)) {
    d->FreeData(value, 0, counted);
    return;
  }
  // Uncounted object references also end here: their bytes are zeroed and no counter is touched.
  int32_t size = K_GetSPLTypeSize(type);
  if (size > 0) std::memset(value, 0, size_t(size));
}

bool K_CompareSPLData(const void* v1, const void* v2, TK_SPLDataType type, const std::string& path, int32_t flags) {
  type = K_GetExecType(type);
  if (IsUndefOrNoData(type) || (type.TypeFlags & K_ffObsolete)) BadTypeCode();
  const uint32_t low = type.LowFlags();
  bool equal;
  if (low == 0 && type.TypeCode == K_isString) {
    // Both length and bytes are compared, so embedded zero characters count and case matters.
    equal = std::string_view(p3::hstr::Chars(K_LoadRef(v1)), size_t(p3::hstr::Length(K_LoadRef(v1)))) ==
            std::string_view(p3::hstr::Chars(K_LoadRef(v2)), size_t(p3::hstr::Length(K_LoadRef(v2))));
  } else if (low == K_ffVArray) {
    // The actual types must match before the data is looked at, so an array never equals an object
    // reference. An empty slot reads as an array of the declared type. Reporting is switched off
    // for the nested call, so a difference is logged once, below.
    TK_SPLDataType t1 = K_GetVArrayExecType(v1, type), t2 = K_GetVArrayExecType(v2, type);
    equal = t1 == t2 && (t1.LowFlags() == K_ffVArray ? K_LoadRef(v1) == K_LoadRef(v2)
                                                      : K_CompareSPLData(v1, v2, t1, path, flags & ~K_cmpReport));
  } else if (K_IsArrayType(low)) {
    // Arrays get the flags unchanged and return directly, which leaves any report of a difference
    // to the array comparison and avoids a second line from here.
    return TK_RArray::CompareWith(K_GetRArrayAt(v1), K_GetRArrayAt(v2), path, flags);
  } else if (TK_UDFieldsDescr* d = RecordDescr(type)) {
    return d->CompareData(v1, v2, path, flags & ~K_cmpReport);
  } else if (low == 0 && type.TypeCode == K_isUDRef && (flags & K_cmpUDSubTrees)) {
    TN_UDBase* a = K_GetUDRefAt(v1);
    TN_UDBase* b = K_GetUDRefAt(v2);
    if (a == b) return true;
    if (!a || !b) return false;
    // An ancestor is taken as equal without descending into it. Otherwise a reference leading back
    // up the tree could send the comparison round in circles.
    if (K_UDIsAncestor(a)) return true;
    // The subtree comparison runs under the global K_CompareFlags and not under the flags of this
    // call. The "!" in the path marks the step through a reference.
    return TN_UDBase::CompareTree(a, b, K_CompareFlags, path + "!");
  } else {
    int32_t size = K_GetSPLTypeSize(type);
    // A type without a size has no bytes that could differ, so it compares as equal.
    equal = size <= 0 || std::memcmp(v1, v2, size_t(size)) == 0;
  }
  if (!equal && (flags & K_cmpReport)) K_CompareLog("\"" + path + "\" not equal");
  return equal;
}

// ---------------------------------------------------------------- variable arrays

TK_SPLDataType K_GetVArrayExecType(const void* value, TK_SPLDataType declared) {
  // The reference in the slot decides the type: null gives an array of the declared element type,
  // an array gives its own type, and anything else is an object reference. The result is never a
  // variable array, which is what lets callers recurse on it once.
  if (declared.LowFlags() != K_ffVArray) return declared;
  p3::HRef r = K_LoadRef(value);
  if (!r) return {declared.TypeCode, (declared.TypeFlags & ~uint32_t(K_ffLowMask)) | K_ffArray};
  if (K_IsRArrayRef(r)) {
    TK_SPLDataType t = static_cast<TK_RArray*>(p3::HeapPtr(r))->ArrayType();
    // Bits 8 to 15 come from the declaration, the rest from the array. With array flags 0x0201 and
    // declared flags 0x0102 the result is 0x0101.
    t.TypeFlags = (t.TypeFlags & ~0xFF00u) | (declared.TypeFlags & 0xFF00u);
    return t;
  }
  return {K_isUDRef, 0};
}

// Bit 1 of the flags counts objects, both the new and the old one; bit 2 adds a reference to a new
// array. Without bit 2 the slot takes over the reference the caller holds. An old array is
// released whatever the flags. When the slot already holds the value, nothing is counted and false
// is returned.
bool K_SetVArrayField(void* place, p3::HRef newValue, int32_t flags) {
  p3::HRef old = K_LoadRef(place);
  if (old == newValue) return false;
  if (newValue) {
    if (K_IsRArrayRef(newValue)) {
      if (flags & 2) TK_RArray::AAddRef(static_cast<TK_RArray*>(p3::HeapPtr(newValue)));
    } else if (flags & 1) {
      AddUDRef(static_cast<TN_UDBase*>(p3::HeapPtr(newValue)));
    }
  }
  K_StoreRef(place, newValue);
  if (old) {
    if (K_IsRArrayRef(old))
      TK_RArray::ARelease(static_cast<TK_RArray*>(p3::HeapPtr(old)));
    else if (flags & 1)
      TK_MoveScope::ReleaseUDRef(static_cast<TN_UDBase*>(p3::HeapPtr(old)));
  }
  return true;
}

// Gives the address where the array reference lives: the place itself when it is empty or holds an
// array, otherwise the slot inside the object it refers to. That slot can be null, so the result
// needs a test.
void* K_GetRArrayVarPtr(void* place) {
  p3::HRef r = K_LoadRef(place);
  if (!r || K_IsRArrayRef(r)) return place;
  return K_UDRArraySlot(static_cast<TN_UDBase*>(p3::HeapPtr(r)));
}

void K_SetRArrayVar(void* place, TK_RArray* array) {
  p3::HRef r = K_LoadRef(place);
  if (r && !K_IsRArrayRef(r)) {
    // The place goes on naming the object; only the array inside the object is replaced. Code that
    // reads the object directly therefore sees the new array too.
    if (void* slot = K_UDRArraySlot(static_cast<TN_UDBase*>(p3::HeapPtr(r)))) {
      K_RFreeAndCopy(slot, array, 1);
      return;
    }
  }
  // Adding before releasing matters when the place already holds this same array with no other
  // holder.
  TK_RArray::AAddRef(array);
  if (r && K_IsRArrayRef(r)) TK_RArray::ARelease(static_cast<TK_RArray*>(p3::HeapPtr(r)));
  K_PutRArrayAt(place, array);
}

// Call this before changing elements through a variable array. It returns null when the slot is
// empty or the object has no array slot, so the result must be tested.
TK_RArray* K_MakeVArrayUnique(void* place) {
  void* slot = K_GetRArrayVarPtr(place);
  if (!slot) return nullptr;
  TK_RArray* a = K_GetRArrayAt(slot);
  // A copy is made in two cases: the array belongs to an object, or it has other holders. A
  // counter of 1 already means two holders and leads to a copy; with 0 the array in the place is
  // returned as it is.
  if (a && (slot != place || a->RefCounter > 0)) {
    TK_RArray* copy = K_RCreateCopy(a, a->CountsUDRefs() ? 5 : 4);
    // Flags of 0 add no reference: the one the fresh copy was created with becomes the reference
    // of the place.
    K_SetVArrayField(place, p3::HeapRef(copy), 0);
    return copy;
  }
  return a;
}

// ---------------------------------------------------------------- text

TK_Tokenizer K_NewValueTokenizer(std::string_view text) {
  TK_Tokenizer t(text, " \n\r\t),", "\"\"''()");
  t.SetBrackets("\"\"''()", 4);
  return t;
}

// Created on the first call and then handed to every caller, so one user must be finished with it
// before the next begins.
TK_Tokenizer& K_SPLValueTokenizer() {
  static std::unique_ptr<TK_Tokenizer> tok;
  if (!tok) tok = std::make_unique<TK_Tokenizer>(K_NewValueTokenizer());
  return *tok;
}

namespace {

// A pointer value is the 4-byte reference a script sees.
std::string PointerText(p3::HRef r, std::string_view format) {
  // Without a format the reference is padded to eight hexadecimal digits: 16 becomes $00000010.
  if (format.empty()) return "$" + p3::IntToHex(int64_t(r), 8);
  return p3::Format(format, r);
}

std::string Fmt(std::string_view format, std::string_view def) { return std::string(format.empty() ? def : format); }

std::string BaseToString(const void* v, int32_t code, std::string_view format) {
  switch (code) {
    case K_isByte: return K_ValueToString(v, 3, Fmt(format, "%u"));
    case K_isShort: return K_ValueToString(v, 4, Fmt(format, "%d"));
    case K_isInteger: return K_ValueToString(v, 0, Fmt(format, "%d"));
    case K_isHex: return K_ValueToString(v, 6, Fmt(format, "$%x"));
    case K_isColor: {
      int32_t c;
      // Values are copied out by memcpy because a field inside a record need not be aligned for
      // its type.
      std::memcpy(&c, v, 4);
      return N_ColorToHTMLStr(c);
    }
    case K_isInt1: return K_ValueToString(v, 8, Fmt(format, "%d"));
    case K_isUInt2: return K_ValueToString(v, 9, Fmt(format, "%u"));
    case K_isUInt4: {
      uint32_t u;
      std::memcpy(&u, v, 4);
      return p3::Format(Fmt(format, "%u"), u);
    }
    case K_isInt64: {
      int64_t i;
      std::memcpy(&i, v, 8);
      return p3::Format(Fmt(format, "%d"), i);
    }
    case K_isDouble: return K_ValueToString(v, 2, Fmt(format, "%g"));
    case K_isFloat: return K_ValueToString(v, 11, Fmt(format, "%.6g"));
    case K_isString: {
      p3::HRef r = K_LoadRef(v);
      return std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r)));
    }
    case K_isTPoint: { TPoint p; std::memcpy(&p, v, sizeof p); return N_IPointToStr(p, format); }
    case K_isTRect: { TRect p; std::memcpy(&p, v, sizeof p); return N_IRectToStr(p, format); }
    case K_isTDPoint: { TDPoint p; std::memcpy(&p, v, sizeof p); return N_DPointToStr(p, format); }
    case K_isTDRect: { TDRect p; std::memcpy(&p, v, sizeof p); return N_DRectToStr(p, format); }
    case K_isTFPoint: { TFPoint p; std::memcpy(&p, v, sizeof p); return N_FPointToStr(p, format); }
    case K_isTFRect: { TFRect p; std::memcpy(&p, v, sizeof p); return N_FRectToStr(p, format); }
    case K_isTDate:
    case K_isTDateTime: {
      double d;
      std::memcpy(&d, v, 8);
      // Zero stands for "no date" and is written as the empty-value text; BaseFromString turns
      // that text back into 0.
      if (d == 0) return std::string(K_EmptyValueText);
      return K_ValueToString(v, code == K_isTDate ? 12 : 13,
                             Fmt(format, code == K_isTDate ? "dd.mm.yyyy" : "dd.mm.yyyy hh:mm:ss"));
    }
    case K_isTypeCode: {
      TK_SPLDataType t;
      std::memcpy(&t, v, 8);
      return K_GetSPLTypeName(t);
    }
    case K_isUDTypeCI: {
      int32_t ci;
      std::memcpy(&ci, v, 4);
      // A class index outside the name table gives an empty string instead of reading past the
      // table.
      return ci >= 0 && ci < K_MaxUDClassCodes ? K_UDClassNames[ci] : std::string();
    }
    case K_isUDRef: {
      TN_UDBase* obj = K_GetUDRefAt(v);
      if (!obj) return std::string(K_EmptyValueText);
      const auto& toText = K_UDRefTextHooks().RefToText;
      // An object is written as a path, from the hook if one is installed. An object without a
      // path gives the same text as a null reference, so reading that text back yields null.
      std::string path = toText ? toText(obj) : obj->GetPathFromRoot(nullptr);
      return path.empty() ? std::string(K_EmptyValueText) : path;
    }
    default: P3_ASSERT(false, "Wrong type code while convert to string"); return {};
  }
}

template <class T>
void StoreIfInRange(void* v, std::string_view text, int64_t lo, int64_t hi) {
  int64_t x;
  // Text that is no integer or lies outside the range leaves the old value in place and reports
  // nothing. For a byte, "300" exceeds 255, so the byte keeps what it had.
  if (!p3::TryStrToInt64(text, x) || x < lo || x > hi) return;
  T t = T(x);
  std::memcpy(v, &t, sizeof t);
}

bool ScanFloat(std::string_view text, double& d) {
  // a comma decimal separator needs a corrected copy; most texts have none
  if (text.find(',') == std::string_view::npos) return p3::TryFloatTextToFloat(text, d);
  return p3::TryFloatTextToFloat(K_ReplaceDecimalSeparator(text, false), d);
}

// The text without the characters <= ' ' at both ends, as a part of it.
std::string_view TrimmedValueView(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n && (unsigned char)s[i] <= ' ') ++i;
  while (n > i && (unsigned char)s[n - 1] <= ' ') --n;
  return s.substr(i, n - i);
}

void BaseFromString(void* v, std::string_view raw, std::string& err, TK_SPLDataType type) {
  std::string_view text = raw;
  // Strings keep their surrounding blanks; for every other type " 12 " reads as "12". The error
  // text is set only for a type code not listed below, so a malformed number passes silently with
  // the value unchanged.
  if (type.TypeCode != K_isString) text = TrimmedValueView(raw);
  switch (type.TypeCode) {
    case K_isByte: StoreIfInRange<uint8_t>(v, text, 0, 255); break;
    case K_isShort: StoreIfInRange<int16_t>(v, text, -32768, 32767); break;
    case K_isInteger:
    case K_isHex: {
      int32_t i;
      if (p3::TryStrToInt(text, i)) std::memcpy(v, &i, 4);
      break;
    }
    case K_isColor: {
      int32_t c = N_StrToColor(text);
      std::memcpy(v, &c, 4);
      break;
    }
    case K_isInt1: StoreIfInRange<int8_t>(v, text, -128, 127); break;
    case K_isUInt2: StoreIfInRange<uint16_t>(v, text, 0, 65535); break;
    case K_isUInt4: StoreIfInRange<uint32_t>(v, text, 0, 4294967295LL); break;
    case K_isInt64: StoreIfInRange<int64_t>(v, text, INT64_MIN, INT64_MAX); break;
    case K_isDouble: {
      double d;
      if (ScanFloat(text, d)) std::memcpy(v, &d, 8);
      break;
    }
    case K_isFloat: {
      double d;
      // A number beyond the single range cannot be stored (the conversion
      // would give an infinity its text did not name): the value stays.
      if (ScanFloat(text, d) && !(std::isfinite(d) && std::fabs(d) > double(FLT_MAX))) {
        // An infinity or NaN named by the text itself still gets here and is stored, while 1e39 is
        // finite but above the single range of about 3.4e38 and is skipped.
        float f = float(d);
        std::memcpy(v, &f, 4);
      }
      break;
    }
    case K_isString: {
      // The new string is built before the old one is released, since the text passed in may point
      // into the old string's characters.
      p3::HRef r = p3::hstr::New(raw.data(), raw.size());
      p3::hstr::Release(K_LoadRef(v));
      K_StoreRef(v, r);
      break;
    }
    case K_isTPoint: { std::string s(text); TPoint p; N_ScanIPoint(s, p); std::memcpy(v, &p, sizeof p); break; }
    case K_isTRect: { std::string s(text); TRect p; N_ScanIRect(s, p); std::memcpy(v, &p, sizeof p); break; }
    case K_isTDPoint: { std::string s(text); TDPoint p; N_ScanDPoint(s, p); std::memcpy(v, &p, sizeof p); break; }
    case K_isTDRect: { std::string s(text); TDRect p; N_ScanDRect(s, p); std::memcpy(v, &p, sizeof p); break; }
    case K_isTFPoint: { std::string s(text); TFPoint p; N_ScanFPoint(s, p); std::memcpy(v, &p, sizeof p); break; }
    case K_isTFRect: { std::string s(text); TFRect p; N_ScanFRect(s, p); std::memcpy(v, &p, sizeof p); break; }
    case K_isTDate:
    case K_isTDateTime: {
      double d = text == K_EmptyValueText ? 0.0 : K_StrToDateTime(text);
      std::memcpy(v, &d, 8);
      break;
    }
    case K_isTypeCode: {
      TK_SPLDataType t = K_GetExtSPLTypeCode(text);
      std::memcpy(v, &t, 8);
      break;
    }
    case K_isUDTypeCI: {
      int32_t ci = K_GetUDClassIndByTag(text);
      // An unknown class name raises an exception, unlike bad numbers, which keep the old value.
      if (ci < 0) throw TK_SPLTypeNameError("Unknown UDBase class name -> " + std::string(text));
      std::memcpy(v, &ci, 4);
      break;
    }
    case K_isUDRef: {
      TN_UDBase* obj = nullptr;
      if (text != K_EmptyValueText && !text.empty()) {
        const auto& fromText = K_UDRefTextHooks().RefFromText;
        obj = fromText ? fromText(text) : K_UDCursorGetObj(text);
      }
      // Both counting bits are examined together: the reference is counted only if the count bit
      // is set and the not-counted bit is clear.
      bool counting = (type.TypeFlags & 0x300) == K_ffCountUDRef;
      K_SetUDRefField(v, obj, counting);
      break;
    }
    default: err = " > \"" + std::string(raw) + "\""; break;
  }
}

// Tells which values are written as a group and need bracketing inside an outer value: arrays,
// variable arrays, records and sets. An enumeration is a single name, and pointers or class
// instances are single words.
bool IsGrouped(TK_SPLDataType t) {
  if (K_IsArrayType(t.LowFlags()) || t.LowFlags() == K_ffVArray) return true;
  if (t.LowFlags()) return false;
  TK_UDFieldsDescr* d = K_GetTypeDescr(t.TypeCode);
  return d && d->DataType != K_fdtEnum;
}

std::string WrittenTrimmed(const TK_Tokenizer& tok) {
  std::string s = tok.WrittenText();
  if (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

void K_PutValueToken(TK_Tokenizer& tok, const void* value, TK_SPLDataType type, const std::string& text) {
  uint32_t low = type.LowFlags();
  // The type is tested before the slot is read as a reference, because a value of another type may
  // be shorter than a reference. A null array and a grouped value with empty text are both written
  // as the same empty token.
  bool nullArray = (K_IsArrayType(low) || low == K_ffVArray) && !K_LoadRef(value);
  if (nullArray || (text.empty() && IsGrouped(type)))
    tok.AddToken({}, false);  // one empty token: ""
  else
    tok.AddToken(text, false, IsGrouped(type) ? 6 : -1);
}

// Where the result goes depends on the type. Base values, pointers, enumerations and sets always
// go to the text. Arrays and records go to the tokenizer when one is given, and the text then
// stays empty; without one they are written locally and returned as text.
void K_SPLValueToString(const void* value, TK_SPLDataType type, int32_t mode, std::string_view format,
                        TK_Tokenizer* tok, int32_t maxLen, uint32_t filterValue, uint32_t filterMask,
                        std::string& text) {
  text.clear();
  if (type.TypeFlags & K_ffObsolete) return;
  uint32_t low = type.LowFlags();
  if (low >= K_ffPointer) {
    text = PointerText(K_LoadRef(value), format);
    return;
  }
  if (low == K_ffVArray) {
    K_SPLValueToString(value, K_GetVArrayExecType(value, type), mode, format, tok, maxLen, filterValue, filterMask,
                       text);
    return;
  }
  // Only types held in place are resolved here. The flags are read again afterwards because
  // resolving may yield an array or another reference type.
  if (low == 0) type = K_GetExecType(type);
  low = type.LowFlags();
  bool isArray = K_IsArrayType(low);
  TK_UDFieldsDescr* d = isArray ? nullptr : K_GetTypeDescr(type.TypeCode);
  if (!isArray && !d) {
    if (low & K_ffClassInst) {
      TN_UDBase* obj = K_GetUDRefAt(value);
      text = obj ? BaseToString(value, K_isUDRef, format) : std::string(K_EmptyValueText);
    } else if (low) {
      text = PointerText(K_LoadRef(value), format);
    } else {
      if (IsUndefOrNoData(type) || !K_IsBaseTypeCode(type.TypeCode))
        P3_ASSERT(false, "Wrong type code while convert to string");
      text = BaseToString(value, type.TypeCode, format);
    }
    return;
  }
  if (d && !low && (d->DataType == K_fdtEnum || d->DataType == K_fdtSet)) {
    text = d->EnumSetText(value);  // like a base value: always in Text
    return;
  }
  if (d && low) {  // a reference to a descriptor type: routine, class instance and the like
    text = PointerText(K_LoadRef(value), format);
    return;
  }
  // Nested values are written into a tokenizer of their own, so that the
  // shared one is never in use twice and long texts are not copied per value.
  TK_Tokenizer local = K_NewValueTokenizer();
  TK_Tokenizer* out = tok ? tok : &local;
  if (isArray) {
    TK_RArray* a = K_GetRArrayAt(value);
    if (!a) {
      out->AddToken("", false);
    } else {
      for (int32_t i = 0; i < a->ElemCount; ++i) {
        // The limit is checked before each element, so the text can overshoot it by the last
        // element written. Zero or less means no limit.
        if (maxLen > 0 && out->CPos - 1 > maxLen) break;
        std::string t;
        // No tokenizer is passed down, so each element comes back as finished text that can be
        // bracketed as one token. The caller's format is not applied to elements.
        K_SPLValueToString(a->ElemPtr(i), a->ElemSType, mode, {}, nullptr, maxLen, filterValue, filterMask, t);
        K_PutValueToken(*out, a->ElemPtr(i), a->ElemSType, t);
      }
    }
  } else {
    d->ValueToString(value, mode, filterValue, filterMask, maxLen, *out);
  }
  if (!tok) text = WrittenTrimmed(*out);
}

namespace {
template <class T>
T ReadAs(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
}  // namespace

// Returns the resolved code for just those types K_AppendBaseValueText writes without going
// through BaseToString, and -1 for the rest, including hexadecimal numbers, colours and dates. The
// two switches have to be kept in step.
int32_t K_SPLPlainTextCode(TK_SPLDataType type) {
  if ((type.TypeFlags & K_ffObsolete) || type.LowFlags() != 0) return -1;
  const TK_SPLDataType t = K_GetExecType(type);
  if (t.LowFlags() != 0 || K_GetTypeDescr(t.TypeCode) || IsUndefOrNoData(t) || !K_IsBaseTypeCode(t.TypeCode))
    return -1;
  switch (t.TypeCode) {
    case K_isByte: case K_isShort: case K_isInteger: case K_isInt1: case K_isUInt2: case K_isUInt4:
    case K_isInt64: case K_isDouble: case K_isFloat: case K_isString:
      return t.TypeCode;
    default:
      return -1;
  }
}

void K_AppendBaseValueText(std::string& out, const void* value, int32_t code, std::string_view format) {
  auto put = [&](std::string_view def, const p3::FmtArg& a) {
    p3::FormatAppendV(out, format.empty() ? def : format, &a, 1);
  };
  // a decimal comma the formatter wrote before a digit becomes a point
  auto putFloat = [&](std::string_view def, double d) {
    // Only the text appended by this call is searched, so commas already in the output survive. A
    // new "1,5" becomes "1.5", while a comma not followed by a digit stays.
    const size_t from = out.size();
    put(def, p3::FmtArg(d));
    for (size_t i = from; i + 1 < out.size(); ++i)
      if (out[i] == ',' && out[i + 1] >= '0' && out[i + 1] <= '9') out[i] = '.';
  };
  switch (code) {
    case K_isByte: put("%u", p3::FmtArg(int32_t(ReadAs<uint8_t>(value)))); break;
    case K_isShort: put("%d", p3::FmtArg(int32_t(ReadAs<int16_t>(value)))); break;
    case K_isInteger: put("%d", p3::FmtArg(ReadAs<int32_t>(value))); break;
    case K_isInt1: put("%d", p3::FmtArg(int32_t(ReadAs<int8_t>(value)))); break;
    case K_isUInt2: put("%u", p3::FmtArg(int32_t(ReadAs<uint16_t>(value)))); break;
    case K_isUInt4: put("%u", p3::FmtArg(ReadAs<uint32_t>(value))); break;
    case K_isInt64: put("%d", p3::FmtArg(ReadAs<int64_t>(value))); break;
    case K_isDouble: putFloat("%g", ReadAs<double>(value)); break;
    case K_isFloat: putFloat("%.6g", double(ReadAs<float>(value))); break;
    case K_isString: {
      p3::HRef r = K_LoadRef(value);
      out.append(p3::hstr::Chars(r), size_t(p3::hstr::Length(r)));
      break;
    }
    default: out += BaseToString(value, code, format); break;
  }
}

std::string K_SPLValueToString(const void* value, TK_SPLDataType type, int32_t mode, std::string_view format) {
  std::string t;
  K_SPLValueToString(value, type, mode, format, nullptr, 0, 0, 0, t);
  return t;
}

void K_SPLValueFromString(void* value, std::string_view text, std::string& errText, TK_SPLDataType type) {
  errText.clear();
  // Pointer-like and obsolete values cannot be read from text. They stay unchanged and the error
  // text stays empty, so the caller sees success.
  if (type.TypeFlags & (K_ffRefBits | K_ffObsolete)) return;
  uint32_t low = type.LowFlags();
  if (low == K_ffVArray) {
    // An empty slot resolves to an array type, so reading text into it creates an array. A slot
    // holding an object reads the text as an object path.
    K_SPLValueFromString(value, text, errText, K_GetVArrayExecType(value, type));
    return;
  }
  if (low == 0) type = K_GetExecType(type);
  low = type.LowFlags();
  if (K_IsArrayType(low)) {
    TK_RArray* a = K_GetRArrayAt(value);
    if (!a) {
      // A null array is created on demand without elements, and the slot takes over its first
      // reference. The new array stays in the slot even if reading its elements fails.
      a = K_RCreateByTypeCode(0, 0, type);
      if (!a) return;
      K_PutRArrayAt(value, a);
    }
    errText = a->SetElemsFromString(text);
    return;
  }
  if (TK_UDFieldsDescr* d = K_GetTypeDescr(type.TypeCode)) {
    // Only the two counting bits travel down to the fields, so object references read inside the
    // record are counted like the enclosing value.
    d->ValueFromString(value, text, errText, type.TypeFlags & (K_ffCountUDRef | K_ffNotCountUDRef));
    return;
  }
  if (IsUndefOrNoData(type) || !K_IsBaseTypeCode(type.TypeCode)) {
    errText = " > \"" + std::string(text) + "\"";
    return;
  }
  BaseFromString(value, text, errText, type);
}

std::string TK_RArray::GetElemsAsString(int32_t mode, int32_t maxLen) const {
  // The converter expects the address of a slot holding a reference, so a local one is made. It is
  // only read, hence no reference is added or released.
  p3::HRef self = p3::HeapRef(this);
  std::string t;
  K_SPLValueToString(&self, ArrayType(), mode, {}, nullptr, maxLen, 0, 0, t);
  return t;
}

std::string TK_RArray::SetElemsFromString(std::string_view text) {
  // Empty text changes nothing: existing elements stay, and the array is not cleared.
  if (text.empty()) return {};
  TK_Tokenizer tok = K_NewValueTokenizer(text);
  std::string err;
  for (int32_t i = 0; tok.HasMoreTokens(); ++i) {
    std::string token = tok.NextToken();
    // The length follows the tokens one at a time, which also cuts a longer array: five elements
    // reading "7 8" shrink to one, then grow to two. After an error the array ends at the element
    // that failed.
    ASetLength(i + 1);
    K_SPLValueFromString(ElemPtr(i), token, err, ElemSType);
    // Nested arrays each put their own zero-based index in front, so the message leads from the
    // outer element to the inner one, as in "in [1] in [0]".
    if (!err.empty()) return "in [" + std::to_string(i) + "] " + err;
  }
  return {};
}

// ---------------------------------------------------------------- vectors

namespace {
// A step of -1 means elements packed one after another; any other step is a distance in bytes.
int32_t StepOf(int32_t step, TK_SPLDataType type) { return step == -1 ? K_GetSPLTypeSize(type) : step; }
}  // namespace

void K_MoveSPLVector(void* dst, int32_t dStep, const void* src, int32_t sStep, int32_t count, TK_SPLDataType type,
                     int32_t mode) {
  TK_MoveScope scope;  // a later source may live in what an earlier destination held
  sStep = StepOf(sStep, type);
  // The source step must be resolved first, since a destination step of 0 copies it. For an 8-byte
  // type, steps of -1 and 0 both end up as 8. A source step of 0 stays 0 and spreads one value
  // over the whole destination.
  dStep = dStep == 0 ? sStep : StepOf(dStep, type);
  auto* d = static_cast<uint8_t*>(dst);
  auto* s = static_cast<const uint8_t*>(src);
  // Elements move in ascending order. Shifting a vector up by one place within the same memory
  // would read elements already overwritten.
  for (int32_t i = 0; i < count; ++i, d += dStep, s += sStep) K_MoveSPLData(s, d, type, mode);
}

namespace {
// Moves by an index array: element j of the source goes to place inds[j] of
// the destination (scatter) or element inds[j] of the source to place j
// (gather); negative indexes are skipped. Returns the elements moved.
int32_t MoveSPLVectorByIndex(void* dst, int32_t dStep, const void* src, int32_t sStep, int32_t count,
                             TK_SPLDataType type, int32_t mode, const int32_t* inds, int32_t iStep, bool scatter) {
  if (!inds) {
    K_MoveSPLVector(dst, dStep, src, sStep, count, type, mode);
    return count < 0 ? 0 : count;
  }
  TK_MoveScope scope;
  sStep = StepOf(sStep, type);
  dStep = dStep == 0 ? sStep : StepOf(dStep, type);
  auto* d = static_cast<uint8_t*>(dst);
  auto* s = static_cast<const uint8_t*>(src);
  auto* ip = reinterpret_cast<const uint8_t*>(inds);
  int32_t n = 0;
  // The index step is in bytes and has no -1 shorthand: a packed index array needs 4.
  for (int32_t i = 0; i < count; ++i, ip += iStep) {
    int32_t k;
    std::memcpy(&k, ip, 4);
    // A skipped index leaves a gap and nothing closes up. Gathering with 3, -1, 0 sets place 0
    // from element 3, leaves place 1 alone, sets place 2 from element 0 and returns 2. Upper
    // bounds are the caller's duty.
    if (k < 0) continue;
    // The offset is computed in 64 bits, as index times step can exceed the 32-bit range in large
    // vectors.
    if (scatter) K_MoveSPLData(s + int64_t(i) * sStep, d + int64_t(k) * dStep, type, mode);
    else K_MoveSPLData(s + int64_t(k) * sStep, d + int64_t(i) * dStep, type, mode);
    ++n;
  }
  return n;
}
}  // namespace

int32_t K_MoveSPLVectorBySIndex(void* dst, int32_t dStep, const void* src, int32_t sStep, int32_t count,
                                TK_SPLDataType type, int32_t mode, const int32_t* inds, int32_t iStep) {
  return MoveSPLVectorByIndex(dst, dStep, src, sStep, count, type, mode, inds, iStep, false);
}

int32_t K_MoveSPLVectorByDIndex(void* dst, int32_t dStep, const void* src, int32_t sStep, int32_t count,
                                TK_SPLDataType type, int32_t mode, const int32_t* inds, int32_t iStep) {
  return MoveSPLVectorByIndex(dst, dStep, src, sStep, count, type, mode, inds, iStep, true);
}

int32_t K_MoveSPLMatrixByIndexes(void* dst, int32_t dColStep, int32_t dRowStep, const void* src, int32_t sColStep,
                                 int32_t sRowStep, int32_t colCount, int32_t rowCount, TK_SPLDataType type,
                                 int32_t mode, const int32_t* colInds, const int32_t* rowInds, int32_t colIStep,
                                 int32_t rowIStep) {
  // One scope covers all rows, because a later row may read from something an earlier row
  // replaced.
  TK_MoveScope scope;
  if (dRowStep == 0) dRowStep = sRowStep;
  if (dColStep == 0) dColStep = sColStep;
  auto* d = static_cast<uint8_t*>(dst);
  auto* s = static_cast<const uint8_t*>(src);
  auto* rp = reinterpret_cast<const uint8_t*>(rowInds);
  int32_t n = 0;
  // The destination advances even when a row is skipped, so a negative row index leaves that row
  // as it was. Row steps are used as given, in bytes; only the column steps may be -1.
  for (int32_t r = 0; r < rowCount; ++r, d += dRowStep) {
    int32_t sr = r;
    if (rowInds) {
      std::memcpy(&sr, rp + int64_t(r) * rowIStep, 4);
      if (sr < 0) continue;
    }
    n += K_MoveSPLVectorBySIndex(d, dColStep, s + int64_t(sr) * sRowStep, sColStep, colCount, type, mode, colInds,
                                 colIStep);
  }
  return n;
}

// Splits a reordering into three lists: where each new place comes from, which old elements to
// free and which new places to initialise. With 4 old elements and the order 2, -1, 0 the sources
// are 2, -1, 0, place 1 is initialised, and old elements 1 and 3 are freed.
void K_BuildReorderInds(int32_t oldCount, const int32_t* newToOld, int32_t newCount, TN_IArray& srcInds,
                        TN_IArray& freeInds, TN_IArray& initInds) {
  srcInds.SetLength(newCount < 0 ? 0 : newCount);
  initInds.SetLength(0);
  std::vector<bool> taken(size_t(oldCount > 0 ? oldCount : 0), false);
  for (int32_t i = 0; i < newCount; ++i) {
    int32_t k = newToOld[i];
    // An index past the old count is treated like a negative one, as a new element. An old index
    // may appear twice; both places then get it as their source.
    if (k >= 0 && k < oldCount) {
      srcInds[i] = k;
      taken[size_t(k)] = true;
    } else {
      srcInds[i] = -1;
      initInds.push_back(i);
    }
  }
  freeInds.SetLength(0);
  for (int32_t k = 0; k < oldCount; ++k)
    if (!taken[size_t(k)]) freeInds.push_back(k);
}

bool K_CompareSPLVectors(const void* v1, int32_t step1, const void* v2, int32_t step2, int32_t count,
                         TK_SPLDataType type) {
  step1 = StepOf(step1, type);
  step2 = StepOf(step2, type);
  auto* a = static_cast<const uint8_t*>(v1);
  auto* b = static_cast<const uint8_t*>(v2);
  // Stops at the first difference; vectors of zero length are equal.
  for (int32_t i = 0; i < count; ++i, a += step1, b += step2)
    if (!K_CompareSPLData(a, b, type)) return false;
  return true;
}

// A linear search that returns the first match, or -1 when there is none or the count is zero.
// Equality is that of K_CompareSPLData, so strings match by content.
int32_t K_IndexOfSPLData(const void* value, const void* data, int32_t step, int32_t count, TK_SPLDataType type) {
  step = StepOf(step, type);
  auto* p = static_cast<const uint8_t*>(data);
  for (int32_t i = 0; i < count; ++i, p += step)
    if (K_CompareSPLData(value, p, type)) return i;
  return -1;
}
