// Text forms of record arrays, typed values and records, of the record-array
// object and of type descriptors (see text_archive.h for the layout). Slots may
// be unaligned: every value goes through an aligned copy.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/serial_io.h"
#include "geom/text_forms.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "tree/record_array.h"
#include "tree/typed_values.h"
#include "tree/type_descriptors.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/references.h"
#include "tree/text_archive.h"

namespace {

// Obsolete fields are left out here but still accepted by ReadRecord, so a text that contains them
// loads and is saved again without them.
bool TextFieldWritten(uint32_t flags) {
  return !(flags & (K_ffVariant | K_ffObsolete | K_ffRunTime | K_ffMethod));
}

// K_TextModeFlags is looked up on each call because K_SaveSPLDataToSTBuf changes it for the length
// of one save.
bool SkipZeros() { return K_TextModeFlags & K_txmSkipZeros; }

// Value-type code of a base type written as one attribute; -1 for the others.
int AttrValueCode(int32_t code) {
  // The codes go to AddTagAttr when writing and to K_ValueFromString when reading, so both
  // directions depend on this one table. 0 is a real code (K_isInteger), which is why callers test
  // for vc >= 0 rather than for non-zero.
  switch (code) {
    case K_isByte: return 3;
    case K_isShort: return 4;
    case K_isInteger: return 0;
    case K_isHex: case K_isColor: return 6;
    case K_isInt1: return 8;
    case K_isUInt2: return 9;
    case K_isUInt4: return 10;
    case K_isInt64: return 5;
    case K_isDouble: return 2;
    case K_isFloat: return 11;
    case K_isString: return 1;
    case K_isTDate: return 12;
    case K_isTDateTime: return 13;
    default: return -1;
  }
}

// Values per element of the compact rows (0: not compact).
int RowValues(int32_t code) {
  // A non-zero result is what lets an array take the compact form, so a code added here also needs
  // a case in WriteRows and in ReadRows. Ten K_isTRect elements, for example, make 10 * 4 = 40 row
  // values.
  switch (code) {
    case K_isByte: case K_isInteger: case K_isHex: case K_isColor: case K_isDouble: case K_isFloat:
    case K_isString: return 1;
    case K_isTPoint: case K_isTDPoint: case K_isTFPoint: return 2;
    case K_isTRect: case K_isTDRect: case K_isTFRect: return 4;
    default: return 0;
  }
}

// Type codes with low flags set are arrays, pointers or references to the type, not the record
// itself, so they give nullptr. The DataType test relies on the record kinds being numbered up to
// K_fdtClass.
TK_UDFieldsDescr* TextRecordDescr(TK_SPLDataType et) {
  if (et.LowFlags() != 0) return nullptr;
  TK_UDFieldsDescr* d = K_GetTypeDescr(et.TypeCode);
  return d && d->DataType <= K_fdtClass ? d : nullptr;
}
TK_UDFieldsDescr* TextEnumDescr(TK_SPLDataType et) {
  if (et.LowFlags() != 0) return nullptr;
  TK_UDFieldsDescr* d = K_GetTypeDescr(et.TypeCode);
  return d && (d->DataType == K_fdtEnum || d->DataType == K_fdtSet) ? d : nullptr;
}
bool IsRefType(TK_SPLDataType et) {
  return (et.LowFlags() == 0 && et.TypeCode == K_isUDRef) || et.LowFlags() == K_ffClassInst;
}
// Written as one attribute of the open tag (pass 1 of a record).
bool IsAttrKind(TK_SPLDataType et) {
  // References are tested first: a K_ffClassInst type has low flags set and would be turned down
  // by the next test.
  if (IsRefType(et)) return true;
  if (et.LowFlags() != 0) return false;
  return K_IsBaseTypeCode(et.TypeCode) || TextEnumDescr(et);
}

[[noreturn]] void RaiseAt(TK_SerialTextBuf& sbuf, const std::string& msg) {
  throw TK_LoadUDDataError(sbuf.AddErrLineInfo(msg));
}

// Positions count from 1 and the one at GetPos() is included: LinePos 30 with GetPos() 11 leaves
// 20. Counts found in the text are held against this before memory is sized by them.
int64_t TextLeft(const TK_SerialTextBuf& sbuf) { return int64_t(sbuf.LinePos) - sbuf.GetPos() + 1; }

// A reference as text: ":" RefInd ":" path, or the path alone; empty for nil.
std::string RefText(TN_UDBase* obj) {
  if (!obj) return {};
  std::string path = obj->BuildRefPath();
  // An object gets its number at the first reference written while operate flag 1 is on, and later
  // references repeat it. With the counter at 4 and the path P, the result is ":5:P". The number
  // stays in the object, so writing changes obj.
  if (obj->RefInd == 0 && K_UDOperateFlag(1)) obj->RefInd = ++K_UDRefIndCounter;
  if (obj->RefInd != 0) return ":" + std::to_string(obj->RefInd) + ":" + path;
  return path;
}

TK_UDRef* TextRefNode(int32_t refInd, std::string_view path) {
  auto* node = new TK_UDRef;
  node->RefInd = refInd;
  node->RefPath = p3::HString(path);
  node->ObjAliase = p3::HString(path);
  // The name is what follows the last backslash or colon: "A\B:C" gives "C", and a path with
  // neither is the name itself.
  size_t p = path.find_last_of("\\:");
  node->ObjName = std::string(p == std::string_view::npos ? path : path.substr(p + 1));
  node->RefCounter = 1;  // the place holds it, counted or not
  return node;
}

// ---------------------------------------------------------------- writing

void WriteRecord(TK_UDFieldsDescr* d, const uint8_t* p, TK_SerialTextBuf& sbuf);

// Mode 0 gives the array an element of its own called name; otherwise the caller has already
// opened the tag and the array is written into it. A nil array is either skipped or written as
// ElemCount -1, which ReadArrayBody turns back into nil.
void WriteArrayValue(const TK_RArray* a, TK_SerialTextBuf& sbuf, std::string_view name, int mode) {
  if (!a && SkipZeros()) return;
  if (mode == 0) {
    K_AddRArrayToSTBuf(a, sbuf, name);
  } else if (!a) {
    sbuf.AddTagAttr("ElemCount", -1);
  } else {
    K_AddRArrayToSTBuf(a, sbuf, {});
  }
}

// Picks the text form from the executable type. Mode matters for arrays only: 0 means name still
// has to become an element, 1 means the tag now open belongs to the value. The kinds with low
// flags must be handled before the low != 0 exit below. ReadValue tests the kinds in the same
// order.
void WriteValue(const uint8_t* p, TK_SPLDataType type, TK_SerialTextBuf& sbuf, std::string_view name, int mode) {
  const TK_SPLDataType et = K_GetExecType(type);
  const uint32_t low = et.LowFlags();
  // Such a slot holds either an array or an object reference, and only the heap block itself tells
  // which, so it is asked through K_IsRArrayRef before the cast.
  if (low == K_ffVArray) {
    const p3::HRef r = K_LoadRef(p);
    if (r && K_IsRArrayRef(r))
      WriteArrayValue(static_cast<TK_RArray*>(p3::HeapPtr(r)), sbuf, name, mode);
    else
      sbuf.AddTagAttrStr(name, RefText(K_GetUDRefAt(p)));
    return;
  }
  if (K_IsArrayType(low)) {
    WriteArrayValue(K_GetRArrayAt(p), sbuf, name, mode);
    return;
  }
  if (IsRefType(et)) {
    sbuf.AddTagAttrStr(name, RefText(K_GetUDRefAt(p)));
    return;
  }
  if (low != 0) return;  // pointers and routine references are never written
  if (TK_UDFieldsDescr* d = TextEnumDescr(et)) {
    // Leaving out a zero value loses nothing here, since ReadValue clears an enum or set whose
    // attribute is missing.
    if (SkipZeros() && K_IsZeroData(p, d->RecSize)) return;
    sbuf.AddTagAttrStr(name, p3::Trim(d->EnumSetText(p)));
    return;
  }
  // The fields go straight into the tag now open, so name and mode play no part for a record.
  if (TK_UDFieldsDescr* d = TextRecordDescr(et)) {
    WriteRecord(d, p, sbuf);
    return;
  }
  const int32_t size = K_GetSPLTypeSize(et);
  // When this value is skipped, ReadValue leaves the slot as it finds it, so the zero comes back
  // only if the slot was zero before loading.
  if (size <= 0 || (SkipZeros() && K_IsZeroData(p, size))) return;
  // Reading p through a typed pointer could be a misaligned access; v is aligned for the casts
  // below, and its 32 bytes hold the largest of them, a rectangle of four doubles. For a string
  // only the reference is copied, and its count is not touched.
  alignas(16) uint8_t v[32] = {};
  std::memcpy(v, p, size_t(std::min<int32_t>(size, 32)));
  const int vc = AttrValueCode(et.TypeCode);
  if (vc >= 0) {
    sbuf.AddTagAttr(name, v, TK_ValueTypeCode(vc));
    return;
  }
  std::string text;
  switch (et.TypeCode) {
    case K_isTPoint: text = N_IPointToStr(*reinterpret_cast<const TPoint*>(v)); break;
    case K_isTRect: text = N_IRectToStr(*reinterpret_cast<const TRect*>(v)); break;
    case K_isTDRect: text = N_DRectToStr(*reinterpret_cast<const TDRect*>(v)); break;
    case K_isTFRect: text = N_FRectToStr(*reinterpret_cast<const TFRect*>(v)); break;
    case K_isTDPoint: text = N_DPointToStr(*reinterpret_cast<const TDPoint*>(v), "%g %g"); break;
    case K_isTFPoint: text = N_FPointToStr(*reinterpret_cast<const TFPoint*>(v), "%g %g"); break;
    case K_isTypeCode: {
      TK_SPLDataType t;
      std::memcpy(&t, v, 8);
      text = K_GetSPLTypeName(t);
      break;
    }
    case K_isUDTypeCI: {
      int32_t ci;
      std::memcpy(&ci, v, 4);
      // An index out of range or without a registered class gives an empty text instead of an
      // access outside the tables. The class names are built on first need, when the wanted one is
      // still empty.
      if (ci >= 0 && ci < K_MaxUDClassCodes && K_UDClassRefs[ci]) {
        if (K_UDClassNames[ci].empty()) K_BuildUDClassTagList();
        text = K_UDClassNames[ci];
      }
      break;
    }
    default: return;
  }
  sbuf.AddTagAttrStr(name, text);
}

// Two passes are needed because attributes can be added only while the record's own tag is the
// open one, and the first child element ends that. Fields A (integer), B (record), C (integer) are
// thus written as attributes A and C, then element B. ReadRecord splits the fields by the same
// IsAttrKind test.
void WriteRecord(TK_UDFieldsDescr* d, const uint8_t* p, TK_SerialTextBuf& sbuf) {
  const int32_t n = d->FieldCount();
  for (int32_t i = 0; i < n; ++i) {  // pass 1: attributes
    const TK_OneFieldDescr& f = d->FDFieldsArray[size_t(i)];
    if (!TextFieldWritten(f.FieldFlags)) continue;
    const TK_SPLDataType t = d->FieldTypePair(i);
    if (IsAttrKind(K_GetExecType(t))) WriteValue(p + f.FieldPos, t, sbuf, f.FieldName, 0);
  }
  for (int32_t i = 0; i < n; ++i) {  // pass 2: elements
    const TK_OneFieldDescr& f = d->FDFieldsArray[size_t(i)];
    if (!TextFieldWritten(f.FieldFlags)) continue;
    const TK_SPLDataType t = d->FieldTypePair(i);
    const TK_SPLDataType et = K_GetExecType(t);
    const uint32_t low = et.LowFlags();
    if (K_IsArrayType(low)) {
      WriteArrayValue(K_GetRArrayAt(p + f.FieldPos), sbuf, f.FieldName, 0);
    } else if (low == K_ffVArray || TextRecordDescr(et)) {
      const int32_t size = K_GetSPLTypeSize(et);
      // A wholly zero field gets no element at all. The array branch above needs no such test, as
      // WriteArrayValue skips nil by itself.
      if (SkipZeros() && size > 0 && K_IsZeroData(p + f.FieldPos, size)) continue;
      sbuf.AddTag(f.FieldName);
      // The field's element has just been opened, hence mode 1 with "Value" as the attribute name.
      // ReadRecord looks for the same name.
      if (low == K_ffVArray)
        WriteValue(p + f.FieldPos, t, sbuf, "Value", 1);
      else
        WriteRecord(TextRecordDescr(et), p + f.FieldPos, sbuf);
      sbuf.AddTag(f.FieldName, K_ttClose);
    }
  }
}

template <class T>
std::vector<T> Aligned(const void* p, size_t n) {
  std::vector<T> v(n);
  // With n == 0 either pointer may be null, and memcpy must not be given a null pointer even for
  // zero bytes.
  if (n) std::memcpy(v.data(), p, n * sizeof(T));
  return v;
}

void WriteRows(const TK_RArray* a, TK_SerialTextBuf& sbuf) {
  const int32_t code = a->ElemSType.TypeCode;
  // n counts single values, not elements, so points and rectangles go out as plain rows of
  // numbers: 3 points of two integers are one row set of 6.
  const size_t n = size_t(a->ElemCount) * size_t(RowValues(code));
  const void* p = a->FirstElemPtr();
  switch (code) {
    case K_isByte: sbuf.AddHexBytes(p, a->ElemCount); break;
    case K_isInteger: case K_isTPoint: case K_isTRect: {
      auto v = Aligned<int32_t>(p, n);
      sbuf.AddRowInts(v.data(), int32_t(n));
      break;
    }
    case K_isHex: case K_isColor: {
      auto v = Aligned<int32_t>(p, n);
      sbuf.AddRowHexInts(v.data(), int32_t(n));
      break;
    }
    case K_isDouble: case K_isTDPoint: case K_isTDRect: {
      auto v = Aligned<double>(p, n);
      sbuf.AddRowDoubles(v.data(), int32_t(n));
      break;
    }
    case K_isFloat: case K_isTFPoint: case K_isTFRect: {
      auto v = Aligned<float>(p, n);
      sbuf.AddRowFloats(v.data(), int32_t(n));
      break;
    }
    case K_isString: {
      std::vector<p3::HString> v(n);
      for (size_t i = 0; i < n; ++i) {
        // Elements are 4-byte string references at addresses that may be unaligned, so each is
        // fetched with K_LoadRef and an HString is made from its characters and length.
        const p3::HRef r = K_LoadRef(static_cast<const uint8_t*>(p) + i * 4);
        v[i] = p3::HString(std::string_view(p3::hstr::Chars(r), size_t(p3::hstr::Length(r))));
      }
      sbuf.AddRowStrings(v.data(), int32_t(n));
      break;
    }
    default: break;
  }
}

// ---------------------------------------------------------------- reading

TK_RArray* ReadArrayBody(TK_SerialTextBuf& sbuf, bool empty, int32_t depth);
void ReadRecord(TK_UDFieldsDescr* d, uint8_t* p, TK_SerialTextBuf& sbuf, bool empty, int32_t depth);

// Depth counts nested calls, not tags. From a record at depth d, an array field of records passes
// ReadValue (d+1), ReadArrayBody (d+2), ReadValue for the element (d+3) and ReadRecord (d+4).
// Without the limit the text alone would decide how much stack is used.
void CheckDepth(TK_SerialTextBuf& sbuf, int32_t depth) {
  if (depth > K_UDMaxTextDepth) RaiseAt(sbuf, "Too deep nesting while loading line");
}

// An array slot takes a new array; the one it held goes.
void StoreArray(uint8_t* place, TK_RArray* a) {
  // The slot is switched before the release, so it never points at an array already given up. a
  // may be null, which leaves the slot nil. The caller's count on a passes to the slot.
  TK_RArray* old = K_GetRArrayAt(place);
  K_PutRArrayAt(place, a);
  if (old && old != a) TK_RArray::ARelease(old);
}

// A variable-array slot of a fresh value takes an array or a reference node.
void StoreVArray(uint8_t* place, p3::HRef r) {
  // K_StoreRef only writes the reference, so r must arrive with a count of its own, which the slot
  // then owns.
  const p3::HRef old = K_LoadRef(place);
  K_StoreRef(place, r);
  if (old && old != r && K_IsRArrayRef(old)) TK_RArray::ARelease(static_cast<TK_RArray*>(p3::HeapPtr(old)));
}

// Reads a reference written by RefText and stores a placeholder node that carries its number and
// path. A missing attribute leaves the place alone, while one that is present but empty stores
// nil.
void ReadRef(uint8_t* p, TK_SerialTextBuf& sbuf, std::string_view name, bool varray) {
  const int i = sbuf.Attrs.IndexOfName(name);
  if (i < 0) return;
  const std::string text = sbuf.Attrs.ValueFromIndex(i);
  TN_UDBase* node = nullptr;
  if (!text.empty()) {
    int32_t refInd = 0;
    std::string_view path = text;
    if (text[0] == ':') {
      // Only the second colon ends the number; later ones belong to the path. ":5:L@:X" gives
      // refInd 5 and the path "L@:X".
      const size_t c = text.find(':', 1);
      if (c == std::string::npos) RaiseAt(sbuf, "Wrong reference \"" + text + "\" while loading line");
      refInd = int32_t(std::strtol(text.substr(1, c - 1).c_str(), nullptr, 10));
      path = std::string_view(text).substr(c + 1);
    }
    node = TextRefNode(refInd, path);
  }
  if (varray) {
    StoreVArray(p, p3::HeapRef(node));
  } else {
    // a fresh place holds nil; a node read earlier into it goes
    TN_UDBase* old = K_GetUDRefAt(p);
    K_PutUDRefAt(p, node);
    if (old && old->CI() == K_UDRefCI) TN_UDBase::ReleaseRef(old, nullptr);
  }
}

// Counterpart of WriteValue. In mode 0 the value is an attribute or child element called name; in
// mode 1 the tag just opened is the value's own element. empty tells that this tag has no content,
// so no child may be looked for: the next tag in the text would belong to something further out.
void ReadValue(uint8_t* p, TK_SPLDataType type, TK_SerialTextBuf& sbuf, std::string_view name, int mode, bool empty,
               int32_t depth) {
  CheckDepth(sbuf, depth);
  const TK_SPLDataType et = K_GetExecType(type);
  const uint32_t low = et.LowFlags();
  if (low == K_ffVArray) {
    if (mode == 1) {
      // On the value's own element a TypeName attribute marks an array; without it, the attribute
      // called name holds a reference.
      if (sbuf.Attrs.IndexOfName("TypeName") >= 0)
        StoreVArray(p, p3::HeapRef(ReadArrayBody(sbuf, empty, depth + 1)));
      else
        ReadRef(p, sbuf, name, true);
      return;
    }
    // In mode 0 the two contents are told apart by form: a reference is an attribute, an array a
    // child element.
    if (sbuf.Attrs.IndexOfName(name) >= 0) {
      ReadRef(p, sbuf, name, true);
      return;
    }
    bool e = false;
    if (!empty && K_STBufPeekOpenTag(sbuf, name, e)) {
      StoreVArray(p, p3::HeapRef(ReadArrayBody(sbuf, e, depth + 1)));
      // An empty element has no closing tag, so one is read only when e is false. After a
      // successful peek, sbuf.Attrs holds the attributes of the new tag, which is where
      // ReadArrayBody takes its own from.
      if (!e) K_STBufReadCloseTag(sbuf, name);
    }
    return;
  }
  if (K_IsArrayType(low)) {
    if (mode == 0) {
      if (!empty) {
        bool e = false;
        if (K_STBufPeekOpenTag(sbuf, name, e)) {
          StoreArray(p, ReadArrayBody(sbuf, e, depth + 1));
          if (!e) K_STBufReadCloseTag(sbuf, name);
        }
      }
    } else {
      StoreArray(p, ReadArrayBody(sbuf, empty, depth + 1));
    }
    return;
  }
  if (IsRefType(et)) {
    ReadRef(p, sbuf, name, false);
    return;
  }
  if (low != 0) return;
  if (TK_UDFieldsDescr* d = TextEnumDescr(et)) {
    std::string text;
    if (!sbuf.GetTagAttr(name, text)) {
      // A missing attribute stands for zero, as WriteValue may leave zero sets and enums out. The
      // max keeps a negative RecSize from becoming a huge size_t.
      std::memset(p, 0, size_t(std::max(d->RecSize, 0)));
      return;
    }
    std::string err;
    d->ValueFromString(p, text, err);
    if (!err.empty()) RaiseAt(sbuf, err + " while loading line");
    return;
  }
  if (TK_UDFieldsDescr* d = TextRecordDescr(et)) {
    ReadRecord(d, p, sbuf, empty, depth + 1);
    return;
  }
  const int32_t size = K_GetSPLTypeSize(et);
  // Anything larger than the 32-byte copy below is not read.
  if (size <= 0 || size > 32) return;
  const int i = sbuf.Attrs.IndexOfName(name);
  if (i < 0) return;
  std::string text = sbuf.Attrs.ValueFromIndex(i);
  alignas(16) uint8_t v[32] = {};
  // The present bytes are loaded first because the whole copy is written back at the end: whatever
  // a parser does not set keeps its old value.
  std::memcpy(v, p, size_t(size));
  const int vc = AttrValueCode(et.TypeCode);
  if (vc >= 0) {
    // Empty text is a value for strings (code 1) only; for a number or date it leaves the slot as
    // it was.
    if (text.empty() && vc != 1) return;
    K_ValueFromString(text, v, TK_ValueTypeCode(vc));
    std::memcpy(p, v, size_t(size));
    return;
  }
  switch (et.TypeCode) {
    case K_isTPoint: N_ScanIPoint(text, *reinterpret_cast<TPoint*>(v)); break;
    case K_isTRect: N_ScanIRect(text, *reinterpret_cast<TRect*>(v)); break;
    case K_isTDPoint: N_ScanDPoint(text, *reinterpret_cast<TDPoint*>(v)); break;
    case K_isTDRect: N_ScanDRect(text, *reinterpret_cast<TDRect*>(v)); break;
    case K_isTFPoint: N_ScanFPoint(text, *reinterpret_cast<TFPoint*>(v)); break;
    case K_isTFRect: N_ScanFRect(text, *reinterpret_cast<TFRect*>(v)); break;
    case K_isTypeCode: {
      const TK_SPLDataType t = K_GetExtSPLTypeCode(text);
      std::memcpy(v, &t, 8);
      break;
    }
    case K_isUDTypeCI: {
      const int32_t ci = K_GetUDClassIndByTag(text, true);
      std::memcpy(v, &ci, 4);
      break;
    }
    // A type without a text form leaves the slot untouched, just as WriteValue writes nothing for
    // it.
    default: return;
  }
  std::memcpy(p, v, size_t(size));
}

// Reads into a field's place, or for an obsolete field into scratch that is
// dropped afterwards.
template <class F>
void IntoField(uint8_t* place, TK_SPLDataType t, int32_t size, bool obsolete, F&& read) {
  // For an obsolete field place is not used, since such a field has no room in the record. It must
  // be read all the same, so that the text position moves past its element.
  if (!obsolete) {
    read(place);
    return;
  }
  // The scratch is zeroed so that it looks like a fresh slot to the readers, which release what a
  // slot held before. The 8 extra bytes keep the buffer non-empty for a size of 0.
  std::vector<uint8_t> scratch(size_t(std::max(size, 0)) + 8, 0);
  const TK_SPLDataType vt(t.TypeCode, t.TypeFlags & K_ffLowMask);
  try {
    read(scratch.data());
  } catch (...) {
    // Strings, arrays or nodes read before the failure are held by the scratch alone, so they are
    // freed before the exception goes on.
    K_FreeSPLData(scratch.data(), true, vt);
    throw;
  }
  K_FreeSPLData(scratch.data(), true, vt);
}

// Attributes must be finished in pass 1, because opening a child element in pass 2 replaces
// sbuf.Attrs. In pass 2 the children are looked for in the order of the descriptor, and a field
// whose element is not there keeps its value.
void ReadRecord(TK_UDFieldsDescr* d, uint8_t* p, TK_SerialTextBuf& sbuf, bool empty, int32_t depth) {
  CheckDepth(sbuf, depth);
  const int32_t n = d->FieldCount();
  for (int pass = 1; pass <= 2; ++pass) {
    // An empty tag has no children, and a peek would take tags that follow the record.
    if (pass == 2 && empty) break;
    for (int32_t i = 0; i < n; ++i) {
      const TK_OneFieldDescr& f = d->FDFieldsArray[size_t(i)];
      if (f.FieldFlags & (K_ffRunTime | K_ffMethod | K_ffVariant)) continue;
      const TK_SPLDataType t = d->FieldTypePair(i);
      const TK_SPLDataType et = K_GetExecType(t);
      if (IsAttrKind(et) != (pass == 1)) continue;
      // The size is checked against the place: in a record with RecSize 16, a field of 8 bytes at
      // FieldPos 12 ends at 20 and is refused. The sum is made in 64 bits so that a large FieldPos
      // cannot wrap round.
      const int32_t size = K_GetSPLTypeSize(t);
      const bool obsolete = f.FieldFlags & K_ffObsolete;  // takes no room: read aside and dropped
      // a descriptor from a file may place a field outside its record
      if (size < 0 || (!obsolete && (f.FieldPos < 0 || int64_t(f.FieldPos) + size > d->RecSize)))
        RaiseAt(sbuf, "Field " + f.FieldName + " outside its record while loading line");
      try {
        if (pass == 1) {
          IntoField(p + f.FieldPos, t, size, obsolete,
                    [&](uint8_t* at) { ReadValue(at, t, sbuf, f.FieldName, 0, empty, depth + 1); });
          continue;
        }
        const uint32_t low = et.LowFlags();
        if (K_IsArrayType(low)) {
          IntoField(p + f.FieldPos, t, size, obsolete,
                    [&](uint8_t* at) { ReadValue(at, t, sbuf, f.FieldName, 0, false, depth + 1); });
        } else if (low == K_ffVArray || TextRecordDescr(et)) {
          bool e = false;
          if (!K_STBufPeekOpenTag(sbuf, f.FieldName, e)) continue;
          IntoField(p + f.FieldPos, t, size, obsolete, [&](uint8_t* at) {
            if (low == K_ffVArray)
              ReadValue(at, t, sbuf, "Value", 1, e, depth + 1);
            else
              ReadRecord(TextRecordDescr(et), at, sbuf, e, depth + 1);
          });
          if (!e) K_STBufReadCloseTag(sbuf, f.FieldName);
        }
      } catch (const p3::Exception& ex) {
        // Each level puts its own name in front as the exception passes, so a failure in field Pos
        // of element 2 of Items arrives as ".Items[2].Pos" followed by the message with its line.
        throw TK_LoadUDDataError("." + f.FieldName + ex.Message());
      }
    }
  }
}

// Reads n row values of the array's element code into its elements.
void ReadRows(TK_RArray* a, TK_SerialTextBuf& sbuf) {
  // Values are parsed into an aligned vector and copied into the elements afterwards, so a row
  // that fails to parse leaves the elements unset. The elements must be fresh: string slots are
  // overwritten without releasing what they held.
  const int32_t code = a->ElemSType.TypeCode;
  const size_t n = size_t(a->ElemCount) * size_t(RowValues(code));
  uint8_t* p = static_cast<uint8_t*>(a->FirstElemPtr());
  switch (code) {
    case K_isByte: {
      std::vector<uint8_t> v(n);
      sbuf.GetHexBytes(v.data(), int32_t(n));
      std::memcpy(p, v.data(), n);
      break;
    }
    // Hex and colour rows, though written by AddRowHexInts, come back through the same GetRowInts
    // as decimal ones.
    case K_isInteger: case K_isTPoint: case K_isTRect: case K_isHex: case K_isColor: {
      std::vector<int32_t> v(n);
      sbuf.GetRowInts(v.data(), int32_t(n));
      std::memcpy(p, v.data(), n * 4);
      break;
    }
    case K_isDouble: case K_isTDPoint: case K_isTDRect: {
      std::vector<double> v(n);
      sbuf.GetRowDoubles(v.data(), int32_t(n));
      std::memcpy(p, v.data(), n * 8);
      break;
    }
    case K_isFloat: case K_isTFPoint: case K_isTFRect: {
      std::vector<float> v(n);
      sbuf.GetRowFloats(v.data(), int32_t(n));
      std::memcpy(p, v.data(), n * 4);
      break;
    }
    case K_isString: {
      std::vector<p3::HString> v(n);
      sbuf.GetRowStrings(v.data(), int32_t(n));
      for (size_t i = 0; i < n; ++i) {
        // The vector gives up its counts when it goes out of scope, so each element needs a count
        // of its own before the reference is stored.
        p3::hstr::AddRef(v[i].Ref());
        K_StoreRef(p + i * 4, v[i].Ref());
      }
      break;
    }
    default: break;
  }
}

// Fewest characters one compact element takes in the text.
int64_t RowChars(int32_t code) {
  // This is a lower bound that ReadArrayBody multiplies by the element count. A byte takes two hex
  // digits; a number takes at least one digit and a separator, so a rectangle of four values takes
  // 8.
  if (code == K_isByte) return 2;
  if (code == K_isString) return 3;
  return 2 * RowValues(code);
}

// The index of an element tag "[k]" that comes next; -1 when none does.
int64_t NextElemTag(TK_SerialTextBuf& sbuf) {
  // Looks ahead without consuming anything: GetTagType moves the position, so it is saved and put
  // back, and the index is then read from the raw text.
  const int32_t pos = sbuf.GetPos();
  int32_t type;
  sbuf.GetTagType(type);
  sbuf.SetPos(pos);
  if (type != K_ttOpen) return -1;
  // the "<" is the next character after white space
  const std::string& t = sbuf.Tokenizer.Text;
  // Positions count from 1 and string indexes from 0, hence the minus one.
  size_t at = size_t(pos - 1);
  while (at < t.size() && uint8_t(t[at]) <= ' ') ++at;
  if (at + 2 >= t.size() || t[at + 1] != '[') return -1;
  size_t q = at + 2;
  // Digits are taken until k passes INT32_MAX, which keeps the 64-bit value far from overflow. A
  // longer number then fails the "]" test, and one that ends just there is refused by the
  // ElemCount check in ReadElemTags.
  int64_t k = 0;
  while (q < t.size() && t[q] >= '0' && t[q] <= '9' && k <= INT32_MAX) k = k * 10 + (t[q++] - '0');
  if (q == at + 2 || q >= t.size() || t[q] != ']') return -1;
  return k;
}

// "[k]" elements, in any order and each optional.
void ReadElemTags(TK_RArray* a, TK_SerialTextBuf& sbuf, int32_t depth) {
  // Elements not named in the text keep what ASetLength gave them. The loop ends at the first tag
  // that is not an index, which leaves "##AttrsValue" or the closing tag for the caller.
  const TK_SPLDataType et = a->ElemSType;
  for (;;) {
    const int64_t k = NextElemTag(sbuf);
    if (k < 0) return;
    const std::string tag = "[" + std::to_string(k) + "]";
    bool e = false;
    if (!K_STBufPeekOpenTag(sbuf, tag, e)) return;
    // The index comes from the text, so it is checked before ElemPtr is called: an array of 3
    // takes [0] to [2].
    if (k >= a->ElemCount) RaiseAt(sbuf, "Wrong element index " + tag + " while loading line");
    try {
      ReadValue(static_cast<uint8_t*>(a->ElemPtr(int32_t(k))), et, sbuf, "Value", 1, e, depth + 1);
    } catch (const p3::Exception& ex) {
      throw TK_LoadUDDataError(tag + ex.Message());
    }
    if (!e) K_STBufReadCloseTag(sbuf, tag);
  }
}

// Tells three cases apart: K_UnknownTypeCode for a missing or unknown name, 0 for an untyped
// array, otherwise the real type. The exception is swallowed so that ReadArrayBody can report the
// name together with the line.
TK_SPLDataType TypeByName(const std::string& name) {
  if (name.empty()) return {K_UnknownTypeCode, 0};
  if (p3::SameText(name, "Undef")) return {0, 0};  // an untyped array: counts only
  try {
    return K_GetExtSPLTypeCode(name);
  } catch (const p3::Exception&) {
    return {K_UnknownTypeCode, 0};
  }
}

// Expects the array's tag to be already open, with its attributes in sbuf.Attrs, and leaves the
// closing tag to the caller. Returns a new array that the caller owns, or nullptr for nil. All
// attributes are taken before any child is opened, since a child replaces them.
TK_RArray* ReadArrayBody(TK_SerialTextBuf& sbuf, bool empty, int32_t depth) {
  CheckDepth(sbuf, depth);
  int32_t count = 0;
  const bool hasCount = sbuf.GetTagAttr("ElemCount", count);
  if (hasCount && count == -1) return nullptr;
  if (hasCount && count < -1) RaiseAt(sbuf, "Wrong ElemCount " + std::to_string(count) + " while loading line");
  std::string typeName;
  sbuf.GetTagAttr("TypeName", typeName);
  TK_SPLDataType type = TypeByName(typeName);
  // A count without a usable type is an error, but a tag with neither is simply taken as nil.
  if (type.TypeCode == K_UnknownTypeCode) {
    if (hasCount) RaiseAt(sbuf, " Type \"" + typeName + "\" is absent while loading line");
    return nullptr;
  }
  int32_t highColumn = 0;
  sbuf.GetTagAttr("HighColumn", highColumn);
  int32_t flags;
  // The writer leaves TypeFlags out when no bit other than K_ffCountUDRef is set, so a missing
  // attribute means counted references.
  if (sbuf.GetTagAttr("TypeFlags", flags))
    type.TypeFlags = uint32_t(flags);
  else
    type.TypeFlags |= K_ffCountUDRef;
  if (!K_ElemTypeFlagsLoadable(type.TypeFlags))
    RaiseAt(sbuf, "Wrong TypeFlags " + std::to_string(int32_t(type.TypeFlags)) + " while loading line");
  int32_t compactAttr = 0;
  sbuf.GetTagAttr("CompactArray", compactAttr);
  if (highColumn < 0 || highColumn == INT32_MAX)
    RaiseAt(sbuf, "Wrong HighColumn " + std::to_string(highColumn) + " while loading line");
  // Created empty and untyped outside the try; whatever fails from InitTypes on releases it in the
  // handler below.
  auto* a = new TK_RArray(0, TK_SPLDataType(0, 0));
  try {
    a->InitTypes(type);
    a->HighColumn = highColumn;
    const bool hasAttrs = a->AttrsSize > 0 && a->AttrsSCode;
    // The writer drops ElemCount only for an array that has attributes and no elements, so there a
    // missing count means 0. Elsewhere it means a single value.
    if (!hasCount) count = hasAttrs ? 0 : 1;
    const int32_t code = a->ElemSType.TypeCode;
    const bool compact = compactAttr == 1 && a->ElemSType.LowFlags() == 0 && RowValues(code) > 0;
    const bool single = count == 1 && !hasAttrs;
    // counts are checked against the text before the buffer is sized
    const int64_t left = TextLeft(sbuf);
    // The fewest characters the text must still have for this count. 100 compact doubles need 100
    // * 2 - 2 = 198, the 2 being slack for the ends. An untyped array has no element text, so
    // about a million elements are free: a count of 1500000 needs 1500000 - 1048576 = 451424.
    int64_t need = 0;
    if (code == 0)
      need = int64_t(count) - (int64_t(1) << 20);
    else if (compact && !single)
      need = int64_t(count) * RowChars(code) - 2;
    else if (!single)
      need = int64_t(count) - 2;
    // Must come before ASetLength, or a short text with a large count could make it allocate far
    // more than the text can fill. Compact rows also need content, so an empty tag with a count is
    // refused.
    if (need > left || int64_t(count) * std::max(a->ElemSize, 0) > K_UDMaxLoadAlloc ||
        (compact && !single && count > 0 && empty))
      RaiseAt(sbuf, "Wrong ElemCount " + std::to_string(count) + " while loading line");
    a->ASetLength(count);
    // The attributes value shares the element's flags except for the low ones, which describe the
    // kind of the element only. K_AddRArrayToSTBuf builds the same type.
    const TK_SPLDataType at(a->AttrsSCode, a->ElemSType.TypeFlags & ~uint32_t(K_ffLowMask));
    // Attributes that are not a record may also stand in the open tag itself. They are read now,
    // before rows or elements move on to other tags; true for empty keeps ReadValue from looking
    // for a child.
    if (hasAttrs && !TextRecordDescr(K_GetExecType(at)))
      ReadValue(static_cast<uint8_t*>(a->AttrsPtr()), at, sbuf, "##AttrsValue", 0, true, depth + 1);
    // Elements with reference bits other than K_ffClassInst have no text; the writer uses the same
    // condition, and the two must stay alike.
    const bool written = code != 0 && !(a->ElemSType.TypeFlags & (K_ffRefBits & ~uint32_t(K_ffClassInst)));
    if (written && count > 0) {
      // A single element normally lies in the array's own tag, but a lone record written without a
      // tag name is put into "[0]". Looking for that tag first decides between the two forms;
      // otherwise the record would be read from the attributes of the wrong tag.
      if (single && !(!empty && TextRecordDescr(K_GetExecType(a->ElemSType)) && NextElemTag(sbuf) == 0))
        ReadValue(static_cast<uint8_t*>(a->FirstElemPtr()), a->ElemSType, sbuf, "Value", 0, empty, depth + 1);
      else if (compact)
        ReadRows(a, sbuf);
      else if (!empty)
        ReadElemTags(a, sbuf, depth);
    }
    bool e = false;
    // The attributes element follows the elements in the text, so it is looked for only after they
    // have been consumed.
    if (hasAttrs && !empty && K_STBufPeekOpenTag(sbuf, "##AttrsValue", e)) {
      try {
        ReadValue(static_cast<uint8_t*>(a->AttrsPtr()), at, sbuf, "Value", 1, e, depth + 1);
      } catch (const p3::Exception& ex) {
        throw TK_LoadUDDataError("##AttrsValue" + ex.Message());
      }
      if (!e) K_STBufReadCloseTag(sbuf, "##AttrsValue");
    }
  } catch (...) {
    // what was read goes with the array; reference nodes read so far are
    // held by it
    a->ElemSType.TypeFlags = (a->ElemSType.TypeFlags & ~uint32_t(K_ffNotCountUDRef)) | K_ffCountUDRef;
    TK_RArray::ARelease(a);
    throw;
  }
  return a;
}

}  // namespace

// ---------------------------------------------------------------- record arrays

void K_AddRArrayToSTBuf(const TK_RArray* a, TK_SerialTextBuf& sbuf, std::string_view tagName) {
  // With an empty tagName everything goes into the tag the caller has open, and the caller closes
  // it.
  if (!tagName.empty()) sbuf.AddTag(tagName);
  if (!a) {
    sbuf.AddTagAttr("ElemCount", -1);
    if (!tagName.empty()) sbuf.AddTag(tagName, K_ttClose);
    return;
  }
  TK_SPLDataType ct = a->ComplexType();
  const std::string typeName = K_GetSPLTypeName(ct);
  // The type name is left out when the tag just added already carries it.
  if (!(K_TextModeFlags & K_txmNoImgInd) && sbuf.LastAddedTag != typeName) sbuf.AddTagAttrStr("TypeName", typeName);
  const bool hasAttrs = a->AttrsSize > 0 && a->AttrsSCode;
  // With attributes and no elements the count is implied: ReadArrayBody assumes 0 in that case.
  if (!(hasAttrs && a->ElemCount == 0)) sbuf.AddTagAttr("ElemCount", a->ElemCount);
  if (a->HighColumn) sbuf.AddTagAttr("HighColumn", a->HighColumn);
  const uint32_t tf = a->ElemSType.TypeFlags;
  if (tf & ~uint32_t(K_ffCountUDRef)) sbuf.AddTagAttr("TypeFlags", &tf, 6);
  const int32_t code = a->ElemSType.TypeCode;
  // One record on an open tag of its own kind only: its fields would meet
  // the attributes of an object's tag ("Name", "Flags") or of an element.
  const bool single = a->ElemCount == 1 && !hasAttrs &&
                      !(tagName.empty() && TextRecordDescr(K_GetExecType(a->ElemSType)));
  // One element without attributes is written as a plain value, so rows are used from two elements
  // on, or for any count when there are attributes.
  const bool compact = (K_TextModeFlags & K_txmCompact) && (hasAttrs || a->ElemCount > 1) &&
                       a->ElemSType.LowFlags() == 0 && RowValues(code) > 0;
  if (compact) sbuf.AddTagAttr("CompactArray", 1);
  const bool written = code != 0 && !(tf & (K_ffRefBits & ~uint32_t(K_ffClassInst)));
  if (written && a->ElemCount > 0) {
    if (single) {
      WriteValue(static_cast<const uint8_t*>(a->FirstElemPtr()), a->ElemSType, sbuf, "Value", 0);
    } else {
      sbuf.NewLine();
      if (compact) {
        WriteRows(a, sbuf);
      } else {
        for (int32_t i = 0; i < a->ElemCount; ++i) {
          const std::string tag = "[" + std::to_string(i) + "]";
          sbuf.AddTag(tag);
          WriteValue(static_cast<const uint8_t*>(a->ElemPtr(i)), a->ElemSType, sbuf, "Value", 1);
          sbuf.AddTag(tag, K_ttClose);
        }
      }
    }
  }
  // Written last because ReadArrayBody looks for it after the elements. Zero attributes may be
  // dropped when zeros are skipped.
  if (hasAttrs && !(SkipZeros() && K_IsZeroData(a->AttrsPtr(), a->AttrsSize))) {
    sbuf.AddTag("##AttrsValue");
    WriteValue(static_cast<const uint8_t*>(a->AttrsPtr()),
               TK_SPLDataType(a->AttrsSCode, tf & ~uint32_t(K_ffLowMask)), sbuf, "Value", 1);
    sbuf.AddTag("##AttrsValue", K_ttClose);
  }
  if (!tagName.empty()) sbuf.AddTag(tagName, K_ttClose);
}

bool K_GetRArrayFromSTBuf(void* place, TK_SerialTextBuf& sbuf, std::string_view tagName, int32_t depth) {
  uint8_t* p = static_cast<uint8_t*>(place);
  if (tagName.empty()) {
    // The tag is already open here, so whether it has content comes from the shared
    // K_TextElemIsEmpty state. The call must therefore follow the reading of that tag, before
    // another one changes the state.
    StoreArray(p, ReadArrayBody(sbuf, K_TextElemIsEmpty(), depth));
    return true;
  }
  bool empty = false;
  // false means that the tag does not come next; place is then unchanged.
  if (!K_STBufPeekOpenTag(sbuf, tagName, empty)) return false;
  StoreArray(p, ReadArrayBody(sbuf, empty, depth));
  if (!empty) K_STBufReadCloseTag(sbuf, tagName);
  return true;
}

void K_AddDataToSTBuf(const void* value, TK_SPLDataType type, TK_SerialTextBuf& sbuf, std::string_view name,
                      int mode) {
  WriteValue(static_cast<const uint8_t*>(value), type, sbuf, name, mode);
}

void K_GetDataFromSTBuf(void* value, TK_SPLDataType type, TK_SerialTextBuf& sbuf, std::string_view name, int mode,
                        int32_t depth) {
  // Emptiness is taken from the shared state of the last tag read, so value must belong to that
  // tag.
  ReadValue(static_cast<uint8_t*>(value), type, sbuf, name, mode, K_TextElemIsEmpty(), depth);
}

void K_SaveSPLDataToSTBuf(const void* value, TK_SPLDataType type, TK_SerialTextBuf& sbuf, TN_UDBase* comp,
                          std::string_view name) {
  // A null value returns before Init, so the buffer keeps its old content.
  if (!value) return;
  sbuf.Init();
  std::string tag = K_GetSPLTypeName(type);
  // A type name with a blank or a markup character cannot serve as a tag, so "Value" replaces it.
  if (tag.empty() || tag.find_first_of(" =\r\n<>/\"'{}") != std::string::npos) tag = "Value";
  sbuf.AddTag(tag);
  K_UDChangeOperateFlag(1, 0);
  // Reference numbers start again at 1 for each saved text.
  K_UDRefIndCounter = 0;
  const uint16_t prevFlags = K_TextModeFlags;
  K_TextModeFlags |= K_txmSysFormat;
  p3::HString compPath;
  if (comp) {
    compPath = comp->RefPath;
    comp->RefPath = p3::HString("L@:");
  }
  // Runs on a throw as well, so the mode flags, the operate flag and the path of comp are put back
  // even when writing fails. compPath is declared earlier because the lambda holds it by reference
  // and it must outlive the guard.
  p3::ScopeExit restore([prevFlags, comp, &compPath] {
    K_TextModeFlags = prevFlags;
    K_UDChangeOperateFlag(-1, 0);
    if (comp) {
      ClearRefInfo(comp, 2);
      comp->RefPath = compPath;
    }
  });
  K_AddDataToSTBuf(value, type, sbuf, name, 0);
  sbuf.AddTag(tag, K_ttClose);
}

// ---------------------------------------------------------------- record-array object

bool TK_UDRArray::AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags) {
  TN_UDBase::AddFieldsToText(sbuf, addObjFlags);
  // The array shares the object's own tag, hence the empty tag name; a lone record then goes into
  // "[0]", where its field names cannot meet the object's attributes. Objects of class
  // K_UDUnitDataCI write no array.
  if (CI() != K_UDUnitDataCI) K_AddRArrayToSTBuf(R.get(), sbuf, {});
  return true;
}

int TK_UDRArray::GetFieldsFromText(TK_SerialTextBuf& sbuf) {
  // Saved before nested tags change the shared state; the same value tells ReadArrayBody whether
  // there is content and is put back at the end for the caller.
  const bool empty = K_TextElemIsEmpty();
  TN_UDBase::GetFieldsFromText(sbuf);
  if (CI() == K_UDUnitDataCI) return 0;
  // The array is built in a local slot, so a failed load leaves R with the array it had.
  p3::HRef slot = 0;
  try {
    StoreArray(reinterpret_cast<uint8_t*>(&slot), ReadArrayBody(sbuf, empty, 1));
  } catch (const p3::Exception& e) {
    throw TK_LoadUDDataError(ObjName.empty() ? e.Message() : ObjName.str() + " " + e.Message());
  }
  TK_RArray* old = R.get();
  // R is switched first and the old array released after it, so R does not point at a released
  // array in between.
  R = static_cast<TK_RArray*>(p3::HeapPtr(slot));
  TK_RArray::ARelease(old);
  K_SetTextElemEmpty(empty);
  return 0;
}

// ---------------------------------------------------------------- type descriptors

bool TK_UDFieldsDescr::AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags) {
  TN_UDBase::AddFieldsToText(sbuf, addObjFlags);
  sbuf.AddTagAttr("FieldsType", &FieldsType, 3);
  sbuf.AddTagAttr("DataType", &DataType, 3);
  // K_UDRArrayCI is the default that GetFieldsFromText assumes, so only another class is written.
  // A class that is not registered gives an empty text.
  if (UDClass != K_UDRArrayCI) {
    std::string cls;
    if (UDClass >= 0 && UDClass < K_MaxUDClassCodes && K_UDClassRefs[UDClass]) {
      if (K_UDClassNames[UDClass].empty()) K_BuildUDClassTagList();
      cls = K_UDClassNames[UDClass];
    }
    sbuf.AddTagAttrStr("UDClass", cls);
  }
  sbuf.AddTagAttr("RecSize", RecSize);
  const int32_t n = FieldCount();
  sbuf.AddTagAttr("NFields", n);
  for (int32_t i = 0; i < n; ++i) {
    const TK_OneFieldDescr& f = FDFieldsArray[size_t(i)];
    sbuf.NewLine();
    const p3::HString name(f.FieldName), text(f.FieldText);
    // Six values per field, in an order that GetFieldsFromText repeats exactly; nothing in the
    // text names them, so both lists must change together.
    sbuf.AddValue(&name, 1);
    sbuf.AddValue(&f.FieldPos, 0);
    sbuf.AddValue(&f.FieldSize, 0);
    sbuf.AddValue(&f.FieldType, 0);
    sbuf.AddValue(&f.FieldFlags, 6);
    sbuf.AddValue(&text, 1);
  }
  return true;
}

int TK_UDFieldsDescr::GetFieldsFromText(TK_SerialTextBuf& sbuf) {
  const bool empty = K_TextElemIsEmpty();
  TN_UDBase::GetFieldsFromText(sbuf);
  uint8_t kinds[2] = {0, 0};
  sbuf.GetTagAttr("FieldsType", &kinds[0], 3);
  sbuf.GetTagAttr("DataType", &kinds[1], 3);
  // Stands when the attribute is missing, matching what AddFieldsToText leaves out.
  int32_t udClass = K_UDRArrayCI;
  std::string cls;
  if (sbuf.Attrs.IndexOfName("UDClass") >= 0) {
    sbuf.GetTagAttr("UDClass", cls);
    udClass = K_GetUDClassIndByTag(cls, false);
  }
  int32_t recSize = 0, n = 0;
  sbuf.GetTagAttr("RecSize", recSize);
  sbuf.GetTagAttr("NFields", n);
  // a field line takes at least twelve characters (six values and blanks)
  if (n < 0 || (n > 0 && empty) || int64_t(n) * 12 > TextLeft(sbuf))
    RaiseAt(sbuf, "Wrong fields count " + std::to_string(n) + " while loading line");
  // Sized only after the count was held against the text: 100 fields need at least 1200
  // characters.
  TK_FDArray fields(static_cast<size_t>(n));
  auto value = [&](void* v, TK_ValueTypeCode code) {
    int32_t type;
    sbuf.GetTagType(type);
    // A list shorter than NFields runs into a tag; this stops there instead of taking the tag for
    // a value.
    if (type != K_ttNotTag) RaiseAt(sbuf, "Field line of " + ObjName.str() + " cut while loading line");
    sbuf.GetValue(v, code);
  };
  for (TK_OneFieldDescr& f : fields) {
    p3::HString name, text;
    int32_t flags = 0;
    value(&name, 1);
    value(&f.FieldPos, 0);
    value(&f.FieldSize, 0);
    value(&f.FieldType, 0);
    value(&flags, 0);
    value(&text, 1);
    f.FieldName = name.str();
    f.FieldText = text.str();
    // Flags are written with code 6 but read with code 0 into a signed integer, then cut down to
    // the bits allowed for a field.
    f.FieldFlags = uint32_t(flags) & K_ffFieldMask;
  }
  // The members are set only once every line has been read, so a broken field list leaves the old
  // fields in place.
  FieldsType = kinds[0];
  DataType = kinds[1];
  RecSize = recSize;
  UDClass = udClass;
  NFields = n;
  FDFieldsArray = std::move(fields);
  linked_.clear();  // every field linked: codes of 1000 and more name children
  // What was worked out from the former fields no longer fits and is dropped after the new ones
  // are in place.
  ClearExecInfo();
  K_SetTextElemEmpty(empty);
  return 0;
}
