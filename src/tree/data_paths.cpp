// Field-path walks through typed values and full data paths.
#include "tree/data_paths.h"

#include <algorithm>
#include <vector>

#include "platform/format.h"
#include "platform/text.h"
#include "tree/hooks.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"
#include "tree/objects.h"
#include "tree/type_descriptors.h"

namespace {

// Turns a textual path into a pointer to the value it names, together with that value's type.
// K_GetUDFieldPointer first finds the data-tree object, then hands the rest of the path to
// K_GetFieldPointerByPath, which cuts it into steps. The steps share one Walk: each reads the
// current pointer and type and replaces both, or answers false. The main loop alone turns that
// false into an error position and cleared results, so a step may leave Walk half changed when it
// fails.
struct Walk {
  void* ptr;
  TK_SPLDataType type;
  bool create;
  int32_t createMode;
  const TK_DataPathNotify& notify;
};

// Makes sure an array place holds an array; false when it does not and may not.
TK_RArray* ArrayAt(Walk& w, void* place, TK_SPLDataType arrayType) {
  TK_RArray* a = K_GetRArrayAt(place);
  if (a || !w.create) return a;
  a = K_RCreateByTypeCode(0, w.createMode, arrayType);
  if (!a) return nullptr;
  // An array without attributes gets one element, so that NameStep finds a first record to enter
  // in a new class instance.
  if (a->AttrsSize == 0) a->ASetLength(1);
  K_PutRArrayAt(place, a);
  // The notification comes after the array is stored, so the callback finds it at place.
  if (w.notify) w.notify(place, 0);
  return a;
}

// The place and type of the record array behind the current value (array,
// variable array or class instance); false when the value holds none.
bool ArrayPlace(Walk& w, void*& place, TK_SPLDataType& type) {
  uint32_t low = w.type.LowFlags();
  if (K_IsArrayType(low)) {
    place = w.ptr;
    type = w.type;
    return true;
  }
  if (low == K_ffVArray || (low & K_ffClassInst)) {
    place = K_GetRArrayVarPtr(w.ptr);
    if (!place) return false;
    TK_RArray* a = K_GetRArrayAt(place);
    // With no array there yet, the type is built from the declared one by replacing the low flag
    // byte with K_ffArray, which gives ArrayAt a type to create from.
    type = a ? a->ArrayType() : TK_SPLDataType(w.type.TypeCode, (w.type.TypeFlags & ~0xFFu) | K_ffArray);
    return true;
  }
  return false;
}

// Moves from the current value to one of its fields. When an array stands behind the value, the
// step first enters the attributes, or the first record of a class instance without attributes,
// and looks the name up there. An empty name or "!" stops at that point.
bool NameStep(Walk& w, std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  void* place;
  TK_SPLDataType at;
  if (ArrayPlace(w, place, at)) {
    bool classInst = (w.type.LowFlags() & K_ffClassInst) != 0;
    TK_RArray* a = ArrayAt(w, place, at);
    if (!a) return false;
    if (a->AttrsSize > 0) {
      w.ptr = a->AttrsPtr();
      w.type = a->AttrsType();
      // The low flags must go, because the field lookup below refuses a type that still has them.
      w.type.TypeFlags &= ~uint32_t(K_ffLowMask);
    } else if (classInst && a->ElemCount > 0) {
      // A class instance keeps its fields in its first record.
      w.ptr = a->FirstElemPtr();
      w.type = a->ElemSType;
    } else {
      return false;
    }
    if (name.empty() || name == "!") return true;
  } else if (name.empty()) {
    return true;
  }
  TK_UDFieldsDescr* d = K_GetTypeDescr(w.type.TypeCode);
  if (!d || w.type.LowFlags()) return false;
  int32_t i = d->GetFieldIndex(name);
  const TK_OneFieldExecDescr* e = d->GetFieldExecDescr(i);
  // A method field holds no data to point at, so a path cannot lead to or through one.
  if (!e || (e->DataType.TypeFlags & K_ffMethod)) return false;
  w.ptr = static_cast<uint8_t*>(w.ptr) + e->FieldPos;
  w.type = e->DataType;
  // A field without low flags takes the type code K_GetExecType gives, so the next step looks up
  // its descriptor by that code.
  if (!w.type.LowFlags()) w.type = TK_SPLDataType(K_GetExecType(w.type).TypeCode, w.type.TypeFlags);
  return true;
}

// Does no range check: callers pass an index they have already checked against ElemCount.
void ElemStep(Walk& w, TK_RArray* a, int32_t i) {
  w.ptr = a->ElemPtr(i);
  w.type = a->ElemSType;
}

bool IndexStep(Walk& w, std::string_view inner) {
  void* place;
  TK_SPLDataType at;
  if (!ArrayPlace(w, place, at)) return false;
  int32_t n;
  // The number is checked before ArrayAt runs, so a malformed or negative index never creates an
  // array.
  if (!p3::TryStrToInt(inner, n) || n < 0) return false;
  TK_RArray* a = ArrayAt(w, place, at);
  if (!a) return false;
  if (n >= a->ElemCount) {
    // For example, "[5]" on three elements grows the array to six when creation is allowed, and
    // the notification gets the old count 3.
    if (!w.create || !K_DataPathMayGrowTo(a->ElemCount, a->ElemSize, n)) return false;
    int32_t old = a->ElemCount;
    a->ASetLength(n + 1);
    if (w.notify) w.notify(place, old);
  }
  ElemStep(w, a, n);
  return true;
}

// Finds a list item by name. Unlike IndexStep it reads the array directly and creates nothing,
// even in a creating walk.
bool ListItemStep(Walk& w, std::string_view name) {
  void* place;
  TK_SPLDataType at;
  if (!ArrayPlace(w, place, at)) return false;
  TK_RArray* a = K_GetRArrayAt(place);
  // Each element is read as an array reference at offset 0 and a name reference at offset 4, hence
  // the minimum of 8 bytes.
  if (!a || a->ElemSize < 8) return false;
  for (int32_t i = 0; i < a->ElemCount; ++i) {
    uint8_t* item = static_cast<uint8_t*>(a->ElemPtr(i));
    p3::HRef nr = K_LoadRef(item + 4);
    std::string_view itemName(p3::hstr::Chars(nr), size_t(p3::hstr::Length(nr)));
    if (!p3::SameText(itemName, name)) continue;
    TK_RArray* ia = K_GetRArrayAt(item);
    if (!ia) return false;
    // The item's content decides the result: attributes alone give the attributes, several
    // elements give the whole array, and a single element gives that element. An item with neither
    // fails the step.
    if (ia->AttrsSize > 0 && ia->ElemCount == 0) {
      w.ptr = ia->AttrsPtr();
      w.type = ia->AttrsType();
      w.type.TypeFlags &= ~uint32_t(K_ffLowMask);
    } else if (ia->ElemCount > 1) {
      w.ptr = item;
      w.type = ia->ArrayType();
    } else if (ia->ElemCount == 1) {
      ElemStep(w, ia, 0);
    } else {
      return false;
    }
    return true;
  }
  return false;
}

bool SearchStep(Walk& w, std::string_view inner) {
  void* place;
  TK_SPLDataType at;
  if (!ArrayPlace(w, place, at)) return false;
  TK_RArray* a = K_GetRArrayAt(place);
  if (!a) return false;
  // The first "=" splits the text, so "a=b=c" looks for the value "b=c" in field a.
  size_t eq = inner.find('=');
  std::string_view fieldPath = inner.substr(0, eq), valueText = inner.substr(eq + 1);
  std::vector<uint8_t> parsed;
  TK_SPLDataType parsedType(K_UnknownTypeCode, 0);
  bool found = false;
  for (int32_t i = 0; i < a->ElemCount && !found; ++i) {
    void* fp = nullptr;
    TK_SPLDataType ft;
    // Elements where the field path does not resolve are skipped, and the search itself never
    // creates anything.
    if (!K_GetFieldPointerByPath(a->ElemPtr(i), a->ElemSType, fieldPath, fp, nullptr, false, 0, {}, ft)) continue;
    if (!(ft == parsedType)) {
      if (parsedType.TypeCode != K_UnknownTypeCode) K_FreeSPLData(parsed.data(), false, parsedType);
      int32_t size = K_GetSPLTypeSize(ft);
      if (size <= 0) continue;
      parsed.assign(size_t(size), 0);
      // The type is set before the conversion, so the buffer is also released at the end when the
      // text turns out to be bad.
      parsedType = ft;
      std::string err;
      try {
        K_SPLValueFromString(parsed.data(), valueText, err, TK_SPLDataType(ft.TypeCode, ft.TypeFlags & ~0x300u));
      } catch (const p3::Exception&) {
        err = "bad value";
      }
      // Text that does not convert to the field's type ends the search as not found; later
      // elements are not tried.
      if (!err.empty()) break;
    }
    if (K_CompareSPLData(fp, parsed.data(), ft)) {
      ElemStep(w, a, i);
      found = true;
    }
  }
  if (parsedType.TypeCode != K_UnknownTypeCode) K_FreeSPLData(parsed.data(), false, parsedType);
  return found;
}

// End of the bracket step starting at path[p] == '[' (index of its "]"), or npos.
size_t MatchingBracket(std::string_view path, size_t p) {
  // Depth counting lets a search path hold brackets of its own: in "[a[1]=5]" the depth returns to
  // 0 only at index 7, not at the inner "]" at index 4.
  int depth = 0;
  for (size_t i = p; i < path.size(); ++i) {
    if (path[i] == '[') ++depth;
    else if (path[i] == ']' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

}  // namespace

bool K_DataPathMayGrowTo(int32_t count, int32_t elemSize, int32_t index) {
  if (index < 0) return false;
  // 64-bit arithmetic keeps index + 1 from overflowing at the largest index.
  const int64_t grown = int64_t(index) + 1;
  const int64_t step = std::max<int64_t>(std::max<int64_t>(count, 0), K_DataPathGrowthStep);
  // With 10 elements, index 65545 still passes (65546 <= 10 + 65536) and 65546 is refused; with
  // 100000 elements the count may double, up to index 199999.
  if (grown > int64_t(std::max(count, 0)) + step) return false;
  // An element size of zero or less counts as one byte, so the byte limit still bounds the count.
  return grown * std::max<int64_t>(elemSize, 1) <= K_DataPathMaxArrayBytes;
}

// Each turn of the loop consumes one step and its separator. Arrays created or grown by earlier
// steps stay that way when a later step fails.
bool K_GetFieldPointerByPath(void* start, TK_SPLDataType type, std::string_view path, void*& resultPtr,
                             int32_t* errPos, bool createMissing, int32_t createMode,
                             const TK_DataPathNotify& notify, TK_SPLDataType& resultType) {
  resultPtr = nullptr;
  resultType = TK_SPLDataType(K_UnknownTypeCode, 0);
  std::string own;
  if (path.size() >= 2 && path.substr(path.size() - 2) == ".!") {
    // The longer text is kept in own because path is only a view and must stay valid during the
    // whole walk.
    own = std::string(path) + ".";
    path = own;
  }
  Walk w{start, type, createMissing, createMode, notify};
  size_t p = 0;
  auto fail = [&](size_t at) {
    // Positions are reported 1-based: if X is missing in "Rec.X", its step starts at index 4 and 5
    // is reported.
    if (errPos) *errPos = int32_t(at) + 1;
    resultPtr = nullptr;
    resultType = TK_SPLDataType(K_UnknownTypeCode, 0);
    return false;
  };
  try {
    while (p < path.size()) {
      // A value of array type takes the actual type of the array it holds.
      if (K_IsArrayType(w.type.LowFlags()))
        if (TK_RArray* a = K_GetRArrayAt(w.ptr)) {
          TK_SPLDataType t = a->ArrayType();
          // The flag bits in 0xFF00 stay those of the declared type; the other flags come from the
          // array.
          t.TypeFlags = (t.TypeFlags & ~0xFF00u) | (w.type.TypeFlags & 0xFF00u);
          w.type = t;
        }
      size_t stepStart = p;
      bool ok;
      if (path[p] == '[') {
        size_t close = MatchingBracket(path, p);
        if (close == std::string_view::npos) return fail(stepStart);
        std::string_view inner = path.substr(p + 1, close - p - 1);
        p = close + 1;
        // The dot after "]" is optional, so "[2].Name" and "[2]Name" walk alike.
        if (p < path.size() && path[p] == '.') ++p;
        // "#" is tested before "=", so an item name may itself contain "=".
        if (!inner.empty() && inner[0] == '#')
          ok = ListItemStep(w, inner.substr(1));
        else if (inner.find('=') != std::string_view::npos)
          ok = SearchStep(w, inner);
        else
          ok = IndexStep(w, inner);
      } else {
        size_t end = path.find_first_of(".[!", p);
        if (end == std::string_view::npos) end = path.size();
        std::string_view name = path.substr(p, end - p);
        p = end;
        if (p < path.size() && path[p] != '[') ++p;  // "." and "!" separate; "[" starts the next step
        ok = NameStep(w, name);
        // A separator that ends the path leaves an empty step: the attributes.
        if (ok && p == path.size() && end < path.size() && path[end] != '[' && !name.empty()) {
          void* place;
          TK_SPLDataType at;
          // "Rec." therefore ends at the attributes when Rec has an array behind it, and at Rec
          // itself otherwise.
          if (ArrayPlace(w, place, at)) ok = NameStep(w, {});
        }
      }
      if (!ok) return fail(stepStart);
    }
  } catch (const p3::Exception&) {
    return fail(p);
  }
  resultPtr = w.ptr;
  // An empty path comes straight here and answers start itself.
  resultType = w.type.LowFlags() ? w.type : TK_SPLDataType(K_GetExecType(w.type).TypeCode, w.type.TypeFlags);
  return true;
}

bool K_GetUDFieldPointer(TN_UDBase* root, std::string_view path, void*& resultPtr, int32_t mode,
                         TN_UDBase** obj, int32_t* errPos, TK_SPLDataType& resultType) {
  resultPtr = nullptr;
  resultType = TK_SPLDataType(K_UnknownTypeCode, K_ffPointer);
  if (!root) return false;
  TN_DirEntryPar entry;
  int32_t r = root->GetDEByPath(path, entry, false, 0, mode);
  if (r < 0 || !entry.Child) {
    // A failed object lookup answers K_isUDRef with a null pointer, while a failed field path
    // answers the unknown type code, so callers can tell them apart.
    resultType = TK_SPLDataType(K_isUDRef, 0);
    if (errPos) *errPos = r < 0 ? -r : 1;
    return false;
  }
  TN_UDBase* o = entry.Child;
  resultPtr = o;
  resultType = TK_SPLDataType(K_isUDRef, 0);
  // A field path follows the "!" at position r (1-based), or path is "!".
  bool hasField = (r >= 1 && size_t(r) <= path.size() && path[size_t(r - 1)] == '!') || path == "!";
  if (!hasField) return true;
  // The 1-based position of "!" equals the 0-based index of the character after it: in "Obj!X" r
  // is 4 and the field starts at index 4.
  size_t fieldStart = path == "!" ? 1 : size_t(r);
  std::string_view field = path.substr(fieldStart);
  if (obj) *obj = o;
  void* slot = K_UDRArraySlot(o);
  if (!slot) return true;
  TK_RArray* a = K_GetRArrayAt(slot);
  void* start;
  TK_SPLDataType startType;
  size_t offset = fieldStart;
  // With "^" the walk starts at the array variable, so "^[2]" reaches the third element; without
  // it the walk starts inside the first element.
  if (!field.empty() && field[0] == '^') {
    field.remove_prefix(1);
    ++offset;
    start = slot;
    startType = TK_RArray::ArrayType(a);
  } else {
    start = TK_RArray::FirstElemPtr(a);
    startType = TK_RArray::ElemType(a);
    if (!start) {
      // resultPtr already holds the object at this point, so a failure has to clear it.
      resultPtr = nullptr;
      resultType = TK_SPLDataType(K_UnknownTypeCode, 0);
      if (errPos) *errPos = int32_t(offset) + 1;
      return false;
    }
  }
  int32_t pos = 0;
  void* p = nullptr;
  TK_SPLDataType t;
  if (!K_GetFieldPointerByPath(start, startType, field, p, &pos, false, 0, {}, t)) {
    resultPtr = nullptr;
    resultType = TK_SPLDataType(K_UnknownTypeCode, 0);
    // The field position is shifted to the full path: in "Obj!Rec.X" a bad X is 5 in the field
    // text, plus offset 4 gives 9.
    if (errPos) *errPos = pos + int32_t(offset);
    return false;
  }
  resultPtr = p;
  uint32_t counting = TK_RArray::ElemType(a).TypeFlags & 0xFF00u;
  uint32_t low = t.TypeFlags & 0xFFu;
  // The result describes a pointer to the field, so K_ffPointer is added to the low byte, masked
  // to keep a carry out of the next one. The 0xFF00 bits come from the array's element type, not
  // from the field.
  resultType = TK_SPLDataType(t.TypeCode, (t.TypeFlags & ~0xFFFFu) | counting | ((low + K_ffPointer) & 0xFF));
  return true;
}

// For path "Rec.X" and position 5 the text ends with OK->"Rec." ERR->"X". A position below 1 puts
// the whole path in the ERR part.
void K_RaiseSPLPathError(std::string_view message, std::string_view path, int32_t pos) {
  std::string text(message);
  text += " OK->";
  if (pos >= 2) text += "\"" + std::string(path.substr(0, std::min(size_t(pos - 1), path.size()))) + "\"";
  text += " ERR->";
  if (pos >= 1 && size_t(pos - 1) < path.size()) text += "\"" + std::string(path.substr(size_t(pos - 1))) + "\"";
  else if (pos < 1 && !path.empty()) text += "\"" + std::string(path) + "\"";
  if (const auto& raise = K_UDScriptHooks().RaisePathError) raise(text);
  // Reached when no hook is installed or the hook returns, so the function never comes back to its
  // caller.
  throw TK_SPLPathRunTimeError(text);
}
