// Small helpers of the dimension editors' grids: string and integer fields
// of packed records by offset, field offsets by name, frame modes from the
// numbers the editors are described with, and the element records (code and
// name) a grid shows in place.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <vector>

#include "codes/dimension_classes.h"
#include "codes/dimension_store.h"
#include "codes/space_indexes.h"
#include "forms/frame_data.h"
#include "forms/frame_descriptions.h"
#include "platform/managed.h"
#include "tree/record_array.h"
#include "tree/type_descriptors.h"

namespace p3cs {

inline std::string StrField(const void* rec, int32_t off) {
  p3::HRef r;
  std::memcpy(&r, static_cast<const uint8_t*>(rec) + off, 4);
  return std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r)));
}

inline void PutStrField(void* rec, int32_t off, std::string_view s) {
  auto* p = static_cast<uint8_t*>(rec) + off;
  p3::HRef old;
  std::memcpy(&old, p, 4);
  const p3::HRef r = p3::hstr::New(s.data(), s.size());
  std::memcpy(p, &r, 4);
  p3::hstr::Release(old);
}

inline int32_t IntField(const void* rec, int32_t off) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(rec) + off, 4);
  return v;
}

inline void PutIntField(void* rec, int32_t off, int32_t v) { std::memcpy(static_cast<uint8_t*>(rec) + off, &v, 4); }

// Offset of a field of the array's record type; def when it has none.
inline int32_t FieldPos(const TK_RArray* a, const char* name, int32_t def) {
  TK_UDFieldsDescr* d = a ? K_GetTypeDescr(a->ElemSType.TypeCode) : nullptr;
  const int32_t i = d ? d->IndexOfField(name) : -1;
  return i >= 0 ? d->FDFieldsArray[size_t(i)].FieldPos : def;
}

inline TK_RAFrModeFlags ModesOf(uint32_t v) {
  TK_RAFrModeFlags m;
  for (int i = 0; i < 4; ++i) m.Bytes[i] = uint8_t(v >> (8 * i));
  return m;
}

// A new array of records of typeName, one per element, with code and name
// (and a zero flag).
inline TK_RArray* ElemRecords(const char* typeName, TK_UDCDIM* cdim, const std::vector<int32_t>& elems) {
  TK_RArray* a = K_RCreateByTypeName(typeName, int32_t(elems.size()), 0);
  const std::vector<std::string> codes = K_GetCDimTexts(cdim, 0), names = K_GetCDimTexts(cdim, 1);
  const int32_t oc = FieldPos(a, "Code", 0), on = FieldPos(a, "Name", 4);
  for (size_t i = 0; i < elems.size(); ++i) {
    const int32_t e = elems[i];
    if (e < 0) continue;
    void* rec = a->ElemPtr(int32_t(i));
    if (size_t(e) < codes.size()) PutStrField(rec, oc, codes[size_t(e)]);
    if (size_t(e) < names.size()) PutStrField(rec, on, names[size_t(e)]);
  }
  return a;
}

inline void DropVar(p3::HRef& var) {
  if (TK_RArray* a = K_GetRArrayAt(&var)) TK_RArray::ARelease(a);
  var = 0;
}

// The grid shows the records of var in place.
inline void PrepGrid(TK_FRAData* data, p3::HRef& var, TK_RArray* records, const char* descr, const char* type,
              uint32_t modes) {
  data->FreeContext();
  DropVar(var);
  K_PutRArrayAt(&var, records);
  data->InPlace = 1;
  data->NoFirstRecord = 1;
  data->PrepFrameByFDTypeName({}, ModesOf(modes), 0x7000, 0, 0, descr, {}, K_GetCachedSPLType(type), &var);
}

inline std::vector<int32_t> AllElems(TK_UDCDIM* cdim) {
  std::vector<int32_t> v(size_t(cdim ? cdim->ElemCount() : 0));
  for (size_t i = 0; i < v.size(); ++i) v[i] = int32_t(i);
  return v;
}

// The list of a TK_CSDim array; indices outside the dimension become -1.
inline std::vector<int32_t> ListOf(const TK_RArray* a, TK_UDCDIM* cdim) {
  std::vector<int32_t> v;
  if (!a || !K_IsCDRelLayout(a)) return v;
  const int32_t n = K_CDimElemCount(cdim);
  v.resize(size_t(a->ElemCount));
  for (int32_t i = 0; i < a->ElemCount; ++i) {
    const int32_t e = IntField(a->ElemPtr(i), 0);
    v[size_t(i)] = e >= 0 && e < n ? e : -1;
  }
  return v;
}

}  // namespace p3cs
