// Frame and column descriptions of the record-array grid: the packed frame
// description, column initialisation by type, the two column builders, the
// form-description registry and the SPL type list for type pickers. The data
// adapter and every grid host build their columns here.
#include "forms/frame_descriptions.h"

#include <algorithm>
#include <memory>

#include "base/name_lists.h"
#include "forms/cell_viewers.h"
#include "platform/text.h"
#include "platform/window_system.h"
#include "spl/code_items.h"
#include "tree/record_object.h"
#include "tree/type_descriptors.h"
#include "tree/typed_values.h"

// ---------------------------------------------------------------- packed fields

void K_PackedString::Assign(std::string_view s) {
  // The new string is built from s before the old reference is released, so s may point into the
  // text this field holds now. Releasing first could free those characters before they are copied.
  const p3::HRef old = Ref();
  K_StoreRef(Raw, p3::hstr::New(s.data(), s.size()));
  p3::hstr::Release(old);
}

// ---------------------------------------------------------------- frame description

TK_SPLDataType K_GetRAFrDescrType() {
  // The lookup by name is cached and repeated when the type list's epoch changes, because a type
  // found earlier may no longer be the right one afterwards.
  static uint32_t epoch = ~0u;
  static TK_SPLDataType type(K_UnknownTypeCode, 0);
  if (epoch != K_SPLTypeListEpoch()) {
    epoch = K_SPLTypeListEpoch();
    type = K_FindSPLTypeCode("TK_RAFrDescr");
  }
  return type;
}

// Zeroes the bytes without releasing anything. Strings and arrays still held by d would lose their
// reference, so use it on fresh memory or, as K_FreeRAFrDescr does, after the releases.
void K_ClearRAFrDescr(TK_RAFrDescr& d) { std::memset(static_cast<void*>(&d), 0, sizeof d); }

// Expects d to hold valid or zeroed references; uninitialised memory must go through
// K_ClearRAFrDescr first. The final clearing leaves no stale reference behind for a later call to
// release again.
void K_FreeRAFrDescr(TK_RAFrDescr& d) {
  for (K_PackedString* s : {&d.Caption, &d.TopLeftText, &d.ValueCaption}) p3::hstr::Release(s->Ref());
  for (K_PackedArray* a : {&d.Palette, &d.RowColors, &d.CellColorTable}) TK_RArray::ARelease(a->Get());
  K_ClearRAFrDescr(d);
}

// The memcpy duplicates bare references, so the source's three strings and three arrays get their
// extra count first and dst becomes a holder in its own right. Copying onto itself returns early,
// since freeing dst would also wipe the source.
void K_CopyRAFrDescr(TK_RAFrDescr& dst, const TK_RAFrDescr& src) {
  if (&dst == &src) return;
  for (const K_PackedString* s : {&src.Caption, &src.TopLeftText, &src.ValueCaption}) p3::hstr::AddRef(s->Ref());
  for (const K_PackedArray* a : {&src.Palette, &src.RowColors, &src.CellColorTable}) TK_RArray::AAddRef(a->Get());
  K_FreeRAFrDescr(dst);
  std::memcpy(static_cast<void*>(&dst), &src, sizeof dst);
}

// Starts by freeing, so d must already be initialised. Fields not assigned here stay at the zero
// that K_FreeRAFrDescr leaves.
void K_SetDefRAFrDescr(TK_RAFrDescr& d) {
  K_FreeRAFrDescr(d);
  d.ModeFlags = {K_ramUseColors};
  d.SelBgColor = 0x808080;
  d.SelTextColor = 0xFFFFFF;
  d.DisBgColor = -1;
  d.DisTextColor = -1;
  d.ColResizeMode = K_crmCompact;
}

// ---------------------------------------------------------------- columns

void K_FreeRAFColumnVEObjs(TK_RAFColumn& column) {
  // One object may serve as both viewer and editor of a slot. The comparison keeps it from being
  // deleted twice: it is then deleted once, through Viewer. A slot whose code said "editor object"
  // falls back to none because that object is gone; other codes stay as they are.
  for (TK_RAFColVEAttrs& s : column.VEList) {
    if (s.Editor && static_cast<TK_RAFViewer*>(s.Editor) != s.Viewer) delete s.Editor;
    delete s.Viewer;
    s.Editor = nullptr;
    s.Viewer = nullptr;
    if (s.EditorCode == K_raeObject) s.EditorCode = K_raeNone;
  }
}

void K_FreeRAFColumnsVEObjs(TK_RAFCArray& columns) {
  for (TK_RAFColumn& c : columns) K_FreeRAFColumnVEObjs(c);
}

namespace {

bool IsUDType(TK_SPLDataType t) { return K_IsObjTypeCode(t.TypeCode); }
uint8_t DescrKind(int32_t code) {
  // An unknown type yields 0xFF, the largest value, so a test such as "kind below K_fdtEnum" fails
  // for it.
  const TK_UDFieldsDescr* d = K_GetTypeDescr(code);
  return d ? d->DataType : uint8_t(0xFF);
}

// The four slots: the inline editor in every slot, or (with the list in use)
// in the last one only.
void MakeDefSlots(TK_RAFColumn& c) {
  // Old viewers and editors are deleted first, because assign would just drop the raw pointers.
  // K_racUseVEList is read here, so callers that want the list layout must set it before this
  // call.
  K_FreeRAFColumnVEObjs(c);
  c.VEList.assign(4, TK_RAFColVEAttrs{});
  const bool useList = c.Flags.Has(K_racUseVEList);
  for (int i = 0; i < 3; ++i) c.VEList[size_t(i)].EditorCode = useList ? K_raeNone : K_raeInline;
  c.VEList[3].EditorCode = K_raeInline;
}

bool TurnsReadOnly(TK_SPLDataType t, const TK_RAFrModeFlags& modes) {
  // The mask 0xFC looks at bits 2 to 7 of the type flags. Flags of 0x01 or 0x02 leave the column
  // editable, while 0x04 makes it read-only even when the frame is not.
  return modes.Has(K_ramReadOnly) || (t.TypeFlags & 0xFC) != 0;
}

void SetReadOnlyDisabled(TK_RAFColumn& c, const TK_RAFrModeFlags& modes) {
  if (TurnsReadOnly(c.FieldType, modes)) c.Flags.Include(K_racReadOnly);
  if (modes.Has(K_ramDisabled)) c.Flags.Include(K_racDisabled);
}

std::string SlotText(const uint8_t* p) {
  const p3::HRef r = K_LoadRef(p);
  return std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r)));
}
int32_t SlotInt(const uint8_t* p) {
  // Slots are addressed by byte offset, so the value is copied out rather than read through an
  // int32_t pointer, which would require alignment.
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// The strings of an "arrayof String" slot.
std::vector<std::string> SlotStrings(const uint8_t* p) {
  // A slot without an array gives an empty list, which FillColumnFromDescr takes as "nothing
  // named, use the defaults".
  std::vector<std::string> r;
  if (const TK_RArray* a = K_GetRArrayAt(p))
    for (int32_t i = 0; i < a->ElemCount; ++i) r.push_back(SlotText(static_cast<const uint8_t*>(a->ElemPtr(i))));
  return r;
}

// Member names of an enumeration or set type turned into member indexes.
std::vector<int32_t> EnumIndexes(TK_SPLDataType type, const std::vector<std::string>& names) {
  std::vector<int32_t> r;
  const TK_UDFieldsDescr* d = K_GetTypeDescr(type.TypeCode);
  if (!d) return r;
  for (const std::string& n : names) {
    // The result holds each member's FieldPos, not its place in the field array. Names the type
    // doesn't have are dropped, so the result can be shorter than the list of names.
    const int32_t i = d->IndexOfField(n);
    if (i >= 0) r.push_back(d->FDFieldsArray[size_t(i)].FieldPos);
  }
  return r;
}

}  // namespace

void K_InitRAFColumnByType(TK_RAFColumn& c, TK_SPLDataType type, const TK_RAFrModeFlags& modes, bool single) {
  // Flags are added to and not reset here, so a reused column keeps those it had. K_racUseVEList
  // has to be decided before MakeDefSlots, which lays out the slots by it.
  c.MaxWidth = 0;
  c.LineWidth = 0;
  c.BgColor = -1;
  c.TextColor = -1;
  c.SwitchMask = 0;
  c.FieldType = type;
  const uint32_t low = type.TypeFlags & 0xFF;
  // Any array qualifies for the slot list. An object type qualifies when its low flag byte is
  // empty or holds nothing but K_ffVArray.
  if ((low & K_ffArray) || (IsUDType(type) && (low == 0 || low == K_ffVArray))) c.Flags.Include(K_racUseVEList);
  MakeDefSlots(c);
  if (modes.Has(K_ramSwitchCols) && single && K_IsBaseTypeCode(type.TypeCode) && type.TypeFlags == 0)
    c.Flags.Include(K_racSwitchBits);
  K_SetDefRAFColumnViewers(c);
  // A column that will be read-only gets no default editor. SetReadOnlyDisabled below applies the
  // same test, so the flag and the missing editor agree.
  if (!TurnsReadOnly(type, modes)) K_SetDefRAFColumnEditors(c);
  SetReadOnlyDisabled(c, modes);
}

void K_BuildRAFColumnsByFields(TK_RAFCArray& columns, int32_t start, const TK_RAFrModeFlags& modes,
                               uint32_t typeFlagsMask, uint32_t typeFlagsValue, const std::vector<int32_t>& fieldInds,
                               TK_SPLDataType dataType) {
  // Columns before start are kept, which lets a host put its own in front. The rest must have
  // their viewers and editors deleted by hand, because resize does not free what the raw pointers
  // refer to.
  start = std::clamp<int32_t>(start, 0, int32_t(columns.size()));
  for (size_t i = size_t(start); i < columns.size(); ++i) K_FreeRAFColumnVEObjs(columns[i]);
  columns.resize(size_t(start));
  const TK_SPLDataType type = K_GetExecType(dataType);
  TK_UDFieldsDescr* d = K_GetTypeDescr(type.TypeCode);
  const bool recordOrSet = d && (d->DataType == K_fdtRecord || d->DataType == K_fdtSet);
  // Anything that can't be split into fields (an unknown type, one that is neither record nor set,
  // a pointer) becomes one column showing the whole value. The array bit is removed because the
  // column describes an element, not the array.
  if (!d || !recordOrSet || (type.TypeFlags & K_ffPointerMask)) {
    TK_RAFColumn& c = columns.emplace_back();
    const TK_SPLDataType ct(type.TypeCode, type.TypeFlags & ~uint32_t(K_ffArray));
    c.Name = K_GetSPLTypeName(ct);
    K_InitRAFColumnByType(c, ct, modes, true);
    // Tests the type as it was before the array bit was removed; K_InitRAFColumnByType got the
    // stripped type and could not see that bit.
    if (IsUDType(ct) || (type.TypeFlags & (K_ffArray | K_ffVArray))) c.Flags.Include(K_racUseVEList);
    return;
  }
  // The fields are collected before any column is built, because K_InitRAFColumnByType needs to
  // know whether the column will be the sole one.
  std::vector<int32_t> shown;
  const int32_t n = d->FieldCount();
  auto consider = [&](int32_t i) {
    if (i < 0 || i >= n) return;
    const uint32_t f = d->FieldTypePair(i).TypeFlags;
    if (f & (K_ffVariant | K_ffObsolete | K_ffMethod | K_ffRoutineRef)) return;
    // XOR marks the flags that differ from the wanted value and the mask keeps those that matter.
    // With mask 0x30 and value 0x10, a field with flags 0x11 gives 0x01 & 0x30 = 0 and is shown,
    // while 0x30 gives 0x20 and is left out. A mask of 0 lets every value through.
    if (((f ^ typeFlagsValue) & typeFlagsMask) != 0) return;
    shown.push_back(i);
  };
  // An empty list means all fields in declaration order. Otherwise the list sets the order, a
  // repeated index gives a repeated column, indexes out of range are skipped, and entries past the
  // type's field count are not read.
  if (fieldInds.empty()) {
    for (int32_t i = 0; i < n; ++i) consider(i);
  } else {
    for (size_t k = 0; k < fieldInds.size() && int32_t(k) < n; ++k) consider(fieldInds[k]);
  }
  for (int32_t i : shown) {
    const TK_OneFieldDescr& fd = d->FDFieldsArray[size_t(i)];
    TK_RAFColumn& c = columns.emplace_back();
    c.Name = c.FieldPath = fd.FieldName;
    // A set gets one column per member. They all address the same integer at offset 0 and differ
    // in SwitchMask: a member at position 3 gets 1 << 3 = 8. The shift is unsigned so that
    // position 31 is well defined too.
    if (d->DataType == K_fdtSet) {
      c.Caption = d->GetFieldCaption(i);
      K_InitRAFColumnByType(c, TK_SPLDataType(K_isInteger, 0), modes, false);
      c.FieldOffset = 0;
      c.SwitchMask = int32_t(1u << (uint32_t(fd.FieldPos) % 32));
      c.Flags.Include(K_racSwitchBits);
    } else {
      c.Caption = fd.FieldName;
      K_InitRAFColumnByType(c, d->FieldTypePair(i), modes, shown.size() == 1);
      c.FieldOffset = fd.FieldPos;
    }
  }
}

void K_CopyRAFColumn(TK_RAFColumn& dst, const TK_RAFColumn& src) {
  if (&dst == &src) return;
  K_FreeRAFColumnVEObjs(dst);
  // The assignment copies src's raw viewer and editor pointers, so for a moment both columns refer
  // to the same objects. The loop must replace each of them with a clone, or both columns would
  // delete them.
  dst = src;
  for (size_t i = 0; i < src.VEList.size(); ++i) {
    const TK_RAFColVEAttrs& from = src.VEList[i];
    TK_RAFColVEAttrs& to = dst.VEList[i];
    // When one object plays both parts in the source, it is cloned once and the clone plays both
    // parts in the copy. This keeps the identity that K_FreeRAFColumnVEObjs relies on.
    const bool shared = from.Editor && static_cast<TK_RAFViewer*>(from.Editor) == from.Viewer;
    to.Editor = from.Editor ? K_CloneRAFEditor(from.Editor) : nullptr;
    to.Viewer = shared ? to.Editor : from.Viewer ? K_CloneRAFViewer(from.Viewer) : nullptr;
    // An object code without an object would leave the slot with nothing to edit by, so it falls
    // back to the inline editor.
    if (to.EditorCode == K_raeObject && !to.Editor) to.EditorCode = K_raeInline;
  }
}

void K_BuildRAFColumnsByTemplates(TK_RAFCArray& columns, int32_t start, const TK_RAFrModeFlags& modes,
                                  const TK_RAFCArray& templates, TK_SPLDataType dataType) {
  // As in K_BuildRAFColumnsByFields, columns before start survive. The templates must be a
  // different array from columns, since this one is cut and grown while they are searched.
  start = std::clamp<int32_t>(start, 0, int32_t(columns.size()));
  for (size_t i = size_t(start); i < columns.size(); ++i) K_FreeRAFColumnVEObjs(columns[i]);
  columns.resize(size_t(start));
  // a column of type: its template's copy, else initialised by type when
  // that is a base type or a kind below enumeration
  auto make = [&](TK_SPLDataType type, bool single) -> TK_RAFColumn& {
    TK_RAFColumn& c = columns.emplace_back();
    // The match is on the type code alone, whatever the flags, and the first matching template
    // wins, so the order of templates matters.
    const auto t = std::find_if(templates.begin(), templates.end(),
                                [&](const TK_RAFColumn& tc) { return tc.FieldType.TypeCode == type.TypeCode; });
    if (t != templates.end()) {
      K_CopyRAFColumn(c, *t);
    } else if (K_IsBaseTypeCode(type.TypeCode) || DescrKind(type.TypeCode) < K_fdtEnum) {
      K_InitRAFColumnByType(c, type, modes, single);
    } else {
      MakeDefSlots(c);  // the grid's default viewer, nothing of its own
    }
    // A copied template brings its own FieldType, whose flags may differ from the field's, so the
    // real type is written last.
    c.FieldType = type;
    return c;
  };
  const TK_SPLDataType type = K_GetExecType(dataType);
  TK_UDFieldsDescr* d = K_GetTypeDescr(type.TypeCode);
  // Only records are split here. A set becomes one whole-value column, unlike in
  // K_BuildRAFColumnsByFields.
  if (!d || d->DataType != K_fdtRecord || (type.TypeFlags & K_ffPointerMask)) {
    const TK_SPLDataType ct(type.TypeCode, type.TypeFlags & ~uint32_t(K_ffArray));
    TK_RAFColumn& c = make(ct, true);
    c.Caption = c.Name = K_GetSPLTypeName(ct);
    c.FieldPath.clear();
    c.FieldOffset = 0;
    return;
  }
  const TK_FDEArray& fields = d->GetExecDescrs();
  std::vector<int32_t> shown;
  for (int32_t i = 0; i < int32_t(fields.size()); ++i) {
    // Entries without a type, routines and fields with the excluded flags get no column. Their
    // indexes are skipped rather than renumbered, because GetFieldPath below needs the index in
    // the full list.
    const TK_OneFieldExecDescr& e = fields[size_t(i)];
    if (e.DataType.TypeCode == 0 || e.Routine ||
        (e.DataType.TypeFlags & (K_ffVariant | K_ffObsolete | K_ffMethod | K_ffRoutineRef)))
      continue;
    shown.push_back(i);
  }
  for (int32_t i : shown) {
    const TK_OneFieldExecDescr& e = fields[size_t(i)];
    TK_RAFColumn& c = make(e.DataType, shown.size() == 1);
    c.Caption = d->GetFieldPath(i);
    c.Name = c.FieldPath = e.FieldName;
    c.FieldOffset = e.FieldPos;
  }
}

namespace {

// The string field "<name>" of a description object's record, when it has one.
bool ObjStringField(TN_UDBase* obj, const std::string& name, std::string& value) {
  auto* ra = K_IsUDRArray(obj) ? static_cast<TK_UDRArray*>(obj) : nullptr;
  // Looks at the first record of the object. On any failure value is left untouched, so a caller
  // can preset a default.
  if (!ra || !ra->R || ra->R->ElemCount < 1) return false;
  TK_UDFieldsDescr* d = K_GetTypeDescr(ra->R->ElemSType.TypeCode);
  const int32_t i = d ? d->IndexOfField(name) : -1;
  // The type must be exactly a plain string: an array of strings or a pointer would have something
  // else in the slot than SlotText expects.
  if (i < 0 || d->FieldTypePair(i) != TK_SPLDataType(K_isString, 0)) return false;
  value = SlotText(static_cast<const uint8_t*>(ra->R->FirstElemPtr()) + d->FDFieldsArray[size_t(i)].FieldPos);
  return true;
}

}  // namespace

bool K_RAFParamsFromSource(TN_UDBase* source, std::string_view colName, std::string_view veName, std::string& params) {
  // The field name is joined from both parts: "Price" and "Edit" look up the field "Price_Edit".
  // Without a source or such a field it returns false and params keeps its value.
  return source && ObjStringField(source, std::string(colName) + "_" + std::string(veName), params);
}

namespace {

// A column filled from one column description cd (TK_RAFColDescr) for a
// value of type ftype at offset: texts, widths, flags by the frame modes,
// the four slots with the named (else default) viewers and editors.
void FillColumnFromDescr(TK_RAFColumn& c, const uint8_t* cd, TK_SPLDataType ftype, int32_t offset,
                         const TK_RAFrModeFlags& modes, bool single, TN_UDBase* descrObj) {
  // cd must point to a record of at least K_RAFColDescrSize bytes, which K_GetRAFDescrColumns
  // checks for the array it returns.
  c.FieldOffset = offset;
  c.FieldType = ftype;
  c.BgColor = c.TextColor = -1;
  c.Caption = SlotText(cd + K_cdoCaption);
  c.Name = SlotText(cd + K_cdoName);
  if (c.Name.empty()) c.Name = SlotText(cd + K_cdoFieldPath);
  c.FieldPath = SlotText(cd + K_cdoFieldPath);
  c.MaxWidth = SlotInt(cd + K_cdoMaxWidth);
  c.DataWidthAdd = SlotInt(cd + K_cdoDataWidthAdd);
  c.Align = cd[K_cdoAlign];
  c.Format = SlotText(cd + K_cdoFormat);
  c.ColorInd = SlotInt(cd + K_cdoColorInd);
  c.LineWidth = SlotInt(cd + K_cdoLineWidth);
  c.LineColor = SlotInt(cd + K_cdoLineColor);
  c.SwitchMask = SlotInt(cd + K_cdoSwitchMask);
  c.Hint = SlotText(cd + K_cdoHint);
  c.HelpTopic = SlotText(cd + K_cdoHelpTopic);
  // The description's flags replace the whole set, so everything derived from the frame modes or
  // the type has to be added after this line.
  c.Flags.Bits = uint32_t(SlotInt(cd + K_cdoFlags));
  if (modes.Has(K_ramDisabled)) c.Flags.Include(K_racDisabled);
  if (modes.Has(K_ramSwitchCols) && single && K_IsBaseTypeCode(ftype.TypeCode) && ftype.TypeFlags == 0)
    c.Flags.Include(K_racSwitchBits);
  const bool separator = c.Flags.Has(K_racSeparator);
  if (modes.Has(K_ramReadOnly) || separator || (ftype.TypeFlags & K_ffPointerMask))
    c.Flags.Include(K_racReadOnly);
  // A separator has no value to show. It gets type code 0 and leaves before any slots are made, so
  // code that walks the columns must not count on four slots here.
  if (separator) {
    c.FieldType = TK_SPLDataType(0, 0);
    return;
  }
  const bool isSet = DescrKind(ftype.TypeCode) == K_fdtSet;
  // Has to come before MakeDefSlots, which reads the flag to choose the slots' editor codes.
  if (IsUDType(ftype) && !isSet && (ftype.TypeFlags & (K_ffArray | K_ffVArray)) == 0)
    c.Flags.Include(K_racUseVEList);
  MakeDefSlots(c);
  TK_RAFColVEAttrs& s0 = c.VEList[0];
  s0.EditName = SlotText(cd + K_cdoEditName);
  s0.EditorParams = SlotText(cd + K_cdoEditorParams);
  bool editorByName = false;
  const std::vector<std::string> viewers = SlotStrings(cd + K_cdoViewers);
  for (size_t i = 0; i < viewers.size() && i < 4; ++i)
    K_SetRAFVEViewerByName(c.Name, viewers[i], c.VEList[i], descrObj);
  // Default viewers are used when the description names none; a partly filled list leaves the
  // other slots as MakeDefSlots made them.
  if (viewers.empty()) K_SetDefRAFColumnViewers(c);
  const TK_RArray* slots = K_GetRArrayAt(cd + K_cdoSlots);
  // Editors come in two forms. Without per-slot records, the name list fills up to four slots and
  // the enumeration items go to the first slot. With them, each record sets its slot's viewer,
  // editor, parameters and items, and the name list is ignored.
  if (TK_RArray::ALength(slots) == 0) {
    const std::vector<std::string> editors = SlotStrings(cd + K_cdoEditors);
    for (size_t i = 0; i < editors.size() && i < 4; ++i)
      editorByName |= K_SetRAFVEEditorByName(c.Name, editors[i], c.VEList[i], descrObj);
    if (editors.empty() && !c.Flags.Has(K_racReadOnly)) K_SetDefRAFColumnEditors(c);
    const uint8_t kind = DescrKind(ftype.TypeCode);
    if (kind == K_fdtEnum || kind == K_fdtSet) s0.EnumInds = EnumIndexes(ftype, SlotStrings(cd + K_cdoEnumItems));
  } else if (slots->ElemSize >= K_RAFColVEDescrSize) {
    for (int32_t i = 0; i < slots->ElemCount && i < 4; ++i) {
      const uint8_t* sd = static_cast<const uint8_t*>(slots->ElemPtr(i));
      TK_RAFColVEAttrs& s = c.VEList[size_t(i)];
      // The parameters are stored before the viewer is set by name, so they are already in the
      // slot that the call receives; the editor below follows the same order.
      s.ViewerParams = SlotText(sd + K_vdoViewerParams);
      K_SetRAFVEViewerByName(c.Name, SlotText(sd + K_vdoViewerName), s, descrObj);
      s.EditorParams = SlotText(sd + K_vdoEditorParams);
      editorByName |= K_SetRAFVEEditorByName(c.Name, SlotText(sd + K_vdoEditorName), s, descrObj);
      s.EditName = SlotText(sd + K_vdoEditName);
      s.EnumInds = EnumIndexes(ftype, SlotStrings(sd + K_vdoEnumItems));
    }
  }
  if (editorByName) c.Flags.Include(K_racUseVEList);
}

}  // namespace

void K_BuildRAFColumnsByFDescr(TK_RAFCArray& columns, TK_RAFrDescr* frDescr, const TK_RAFrModeFlags& modes,
                               int32_t groupMask, TN_UDBase* descrObj, TK_SPLDataType dataType) {
  // There is no start index here: the whole column array is replaced, and it stays empty when the
  // object has no usable description.
  K_FreeRAFColumnsVEObjs(columns);
  columns.clear();
  void* common = nullptr;
  TK_SPLDataType commonType;
  const TK_RArray* descrs = K_GetRAFDescrColumns(descrObj, &common, &commonType);
  if (!common) return;
  // The size check guards the layout: the record is moved into the C++ structure only when both
  // have the same size.
  if (frDescr && K_GetSPLTypeSize(commonType) == int32_t(sizeof(TK_RAFrDescr)))
    K_MoveSPLData(common, frDescr, commonType, K_mdfFreeDest);
  if (!descrs) return;

  const TK_SPLDataType type = K_GetExecType(dataType);
  TK_UDFieldsDescr* rd = K_GetTypeDescr(type.TypeCode);
  // A type without fields, or a pointer, can fill just one column, so only the first description
  // is used and its field path is ignored.
  const bool wholeValue = !rd || (type.TypeFlags & K_ffPointerMask);
  const int32_t nDescrs = wholeValue ? std::min<int32_t>(descrs->ElemCount, 1) : descrs->ElemCount;
  for (int32_t k = 0; k < nDescrs; ++k) {
    const uint8_t* cd = static_cast<const uint8_t*>(descrs->ElemPtr(k));
    const int32_t gm = SlotInt(cd + K_cdoGroupMask);
    // A zero mask on either side matches everything. With groupMask 6, a description with mask 2
    // is kept (6 & 2 = 2), one with mask 1 is skipped (6 & 1 = 0), and one with mask 0 is kept.
    if (groupMask != 0 && gm != 0 && (groupMask & gm) == 0) continue;
    const std::string path = wholeValue ? std::string() : SlotText(cd + K_cdoFieldPath);
    TK_SPLDataType ftype(type.TypeCode, type.TypeFlags & ~uint32_t(K_ffArray));
    int32_t offset = 0;
    if (!path.empty()) {
      // a field, or a field of a nested record ("Slot.Field")
      TK_UDFieldsDescr* d = rd;
      bool found = true;
      // Each step resolves one name and adds its position, so the result is an offset from the
      // outer record. If "Slot" lies at 16 and "Field" at 8 within it, "Slot.Field" ends at 24.
      for (size_t start = 0;;) {
        const size_t dot = path.find('.', start);
        const int32_t fi = d ? d->IndexOfField(path.substr(start, dot == std::string::npos ? dot : dot - start)) : -1;
        if (fi < 0 || fi >= d->FieldCount()) {
          found = false;
          break;
        }
        ftype = d->FieldTypePair(fi);
        offset += d->FDFieldsArray[size_t(fi)].FieldPos;
        if (dot == std::string::npos) break;
        // A pointer can end a path but not lie in the middle: what it points to is in another
        // block, which no offset from the outer record reaches.
        if (ftype.TypeFlags & K_ffPointerMask) {
          found = false;
          break;
        }
        d = K_GetTypeDescr(ftype.TypeCode);
        start = dot + 1;
      }
      if (!found || (ftype.TypeFlags & (K_ffVariant | K_ffObsolete))) continue;
    }
    // The single-column argument counts the descriptions before the group and path filters, so one
    // column left over from several descriptions is not treated as single.
    FillColumnFromDescr(columns.emplace_back(), cd, ftype, offset, modes, nDescrs == 1, descrObj);
  }
}

// ---------------------------------------------------------------- the column-elements view

TK_RArray* K_GetRAFDescrColumns(TN_UDBase* descrObj, void** common, TK_SPLDataType* commonType) {
  if (common) *common = nullptr;
  // A record-array object, or an instance a script made of its own frame
  // description class (a unit-data object holding the one record)
  TK_RArray* r = nullptr;
  if (K_IsUDRArray(descrObj))
    r = static_cast<TK_UDRArray*>(descrObj)->R.get();
  else if (descrObj && descrObj->CI() == K_UDUnitDataCI)
    r = static_cast<TK_UDUnitData*>(descrObj)->R;
  if (!r || r->ElemCount < 1) return nullptr;
  TK_UDFieldsDescr* od = K_GetTypeDescr(r->ElemSType.TypeCode);
  if (!od) return nullptr;
  uint8_t* rec = static_cast<uint8_t*>(r->FirstElemPtr());
  const int32_t ic = od->IndexOfField("Common"), icol = od->IndexOfField("Columns");
  // Common is handed out even when Columns is missing or unusable and the result is null. Both
  // column builders rely on this to take over the frame settings in that case. The pointers lead
  // into the object's own record, so they must not outlive it.
  if (ic >= 0 && common) *common = rec + od->FDFieldsArray[size_t(ic)].FieldPos;
  if (ic >= 0 && commonType) *commonType = od->FieldTypePair(ic);
  if (ic < 0 || icol < 0) return nullptr;
  TK_RArray* descrs = K_GetRArrayAt(rec + od->FDFieldsArray[size_t(icol)].FieldPos);
  // Callers read the descriptions by fixed offsets, so arrays with shorter elements are refused as
  // a whole.
  return descrs && descrs->ElemSize >= K_RAFColDescrSize ? descrs : nullptr;
}

TK_SPLDataType K_RAFColElemArrayType(const uint8_t* colDescr) {
  TK_SPLDataType t;
  // Copies the type code and the flags together as 8 bytes, then drops the array bit, leaving the
  // type of the column's own array for the caller to build on.
  std::memcpy(&t, colDescr + K_cdoDataType, 8);
  t.TypeFlags &= ~uint32_t(K_ffArray);
  return t;
}

void K_BuildRAFColElemColumn(TK_RAFColumn& column, const TK_RArray* descrs, int32_t index,
                             const TK_RAFrModeFlags& modes, TN_UDBase* descrObj) {
  const uint8_t* cd = static_cast<const uint8_t*>(descrs->ElemPtr(index));
  const TK_SPLDataType t = K_RAFColElemArrayType(cd);
  TK_SPLDataType et, at;
  K_SplitComplexType(t, et, at);
  // the elements as records, the attributes of an array without elements,
  // else the whole array as one value
  TK_SPLDataType ftype(t.TypeCode, t.TypeFlags | K_ffArray);
  if (et.TypeCode == 0 && at.TypeCode != 0) ftype = at;
  else if (cd[K_cdoElemsMode] & 1) ftype = t;
  // The offset is 0 because each column has an array of its own, not a place in a record shared
  // with the others.
  FillColumnFromDescr(column, cd, ftype, 0, modes, false, descrObj);
}

bool K_BuildRAFColumnsByColElems(TK_RAFCArray& columns, TK_RAFrDescr* frDescr, const TK_RAFrModeFlags& modes,
                                 TN_UDBase* descrObj, const TK_RArray* list, std::vector<int32_t>& freeDescrs,
                                 std::vector<int32_t>& colDescrs, std::vector<int32_t>* itemInds) {
  K_FreeRAFColumnsVEObjs(columns);
  columns.clear();
  freeDescrs.clear();
  colDescrs.clear();
  if (itemInds) itemInds->clear();
  void* common = nullptr;
  TK_SPLDataType commonType;
  TK_RArray* descrs = K_GetRAFDescrColumns(descrObj, &common, &commonType);
  if (frDescr && common && K_GetSPLTypeSize(commonType) == int32_t(sizeof(TK_RAFrDescr)))
    K_MoveSPLData(common, frDescr, commonType, K_mdfFreeDest);
  if (!descrs) return false;
  bool allElems = true;
  for (int32_t k = 0; k < descrs->ElemCount; ++k) {
    const uint8_t* cd = static_cast<const uint8_t*>(descrs->ElemPtr(k));
    // Byte 2, mask 0x10 is bit 2 * 8 + 4 = 20 of the little-endian flag word.
    if (cd[K_cdoFlags + 2] & 0x10) continue;  // a separator
    freeDescrs.push_back(k);
    // A single description without the elements bit turns off adding records for the whole view,
    // even if no column uses it.
    allElems = allElems && (cd[K_cdoElemsMode] & 1);
  }
  for (int32_t i = 0; list && i < list->ElemCount; ++i) {
    const std::string name = SlotText(static_cast<const uint8_t*>(list->ElemPtr(i)) + 4);
    // Each match uses up its description, so a name occurring twice in the list needs two
    // descriptions. The search runs from the end: with descriptions A, B, A and a list A, A, the
    // first item takes description 2, the second takes 0, and B stays free for adding. Items
    // without a match get no column, which is why itemInds is needed to map columns back to the
    // list.
    for (size_t j = freeDescrs.size(); j-- > 0;) {
      const int32_t k = freeDescrs[j];
      if (!p3::SameText(SlotText(static_cast<const uint8_t*>(descrs->ElemPtr(k)) + K_cdoFieldPath), name)) continue;
      K_BuildRAFColElemColumn(columns.emplace_back(), descrs, k, modes, descrObj);
      colDescrs.push_back(k);
      if (itemInds) itemInds->push_back(i);
      freeDescrs.erase(freeDescrs.begin() + std::ptrdiff_t(j));
      break;
    }
  }
  TK_RAFrModeFlags commonModes;
  // The modes are read from the start of the Common record itself, so the answer does not depend
  // on frDescr being given.
  if (common) std::memcpy(commonModes.Bytes, common, 5);
  const bool canAdd = allElems && (commonModes.Has(K_ramAddRows) || commonModes.Has(K_ramAddRowsOnPaste));
  if (canAdd && frDescr) frDescr->ModeFlags.Include(K_ramRowNumbers);
  return canAdd;
}

// ---------------------------------------------------------------- registry of form descriptions

namespace {
p3::THashedStringList*& FormDescrs() {
  // Returned by reference so that K_ClearRAFormDescrs can reset the pointer itself. Null stands
  // for an empty registry, and the readers check for it.
  static p3::THashedStringList* list = nullptr;
  return list;
}
}  // namespace

void K_RegRAFormDescr(std::string_view typeName, std::string_view formTypeName) {
  // The entry is "type=form=": the registry's value keeps the trailing "=".
  // The registry's name search sees only "type", so a pair registered again
  // is found by its whole line and keeps that line.
  const std::string entry = std::string(typeName) + "=" + std::string(formTypeName);
  if (FormDescrs() && FormDescrs()->IndexOf(entry + "=") >= 0) return;
  K_RegisterNamedObject(FormDescrs(), entry, nullptr);
}

std::vector<std::string> K_RAFormDescrPairs() {
  std::vector<std::string> pairs;
  const p3::THashedStringList* l = FormDescrs();
  for (int i = 0; l && i < l->Count(); ++i) {
    std::string v = l->ValueFromIndex(i);
    // Strips the one "=" that registration leaves at the end: the line "A=B=" has the value "B=",
    // which becomes "B".
    if (!v.empty() && v.back() == '=') v.pop_back();
    pairs.push_back(l->Names(i) + "=" + v);
  }
  return pairs;
}

void K_ClearRAFormDescrs() {
  delete FormDescrs();
  FormDescrs() = nullptr;
}

std::string K_GetRAFormDescrName(std::string_view typeName, std::string_view context) {
  const p3::THashedStringList* l = FormDescrs();
  if (!l) return {};
  int i = -1;
  // A pair registered for "context:type" takes precedence over the plain type, which serves as the
  // fallback for all contexts.
  if (!context.empty()) i = l->IndexOfName(std::string(context) + ":" + std::string(typeName));
  if (i < 0) i = l->IndexOfName(typeName);
  if (i < 0) return {};
  std::string v = l->ValueFromIndex(i);
  if (!v.empty() && v.back() == '=') v.pop_back();
  return v;
}

void K_GetRAFormTypeName(std::string_view name, std::string_view context, int32_t& typeCode,
                         std::string& formTypeName, TK_SPLDataType dataType) {
  const std::string typeName =
      K_GetSPLTypeName(TK_SPLDataType(dataType.TypeCode, dataType.TypeFlags & ~uint32_t(K_ffArray | K_ffVArray)));
  int modifier = 0;
  // Held keys select an alternative form when no name is given: Shift adds 1 and Ctrl adds 2, so
  // with both held the type "T" is looked up as "T3".
  if (name.empty()) {
    if (p3::AsyncKeyDown(p3::VK_SHIFT)) modifier += 1;
    if (p3::AsyncKeyDown(p3::VK_CONTROL)) modifier += 2;
    formTypeName = K_GetRAFormDescrName(modifier ? typeName + char('0' + modifier) : typeName, context);
  } else {
    formTypeName = std::string(name);
  }
  TK_UDFieldsDescr* d = formTypeName.empty() ? nullptr : K_FindSPLType(formTypeName);
  // The default "<type>Form" is tried when no key was held, also when an explicit name was not
  // found. With a key held, a missing alternative gives code -1 instead of opening the ordinary
  // form. formTypeName keeps the last name tried even if no type was found.
  if (!d && modifier == 0) {
    formTypeName = typeName + "Form";
    d = K_FindSPLType(formTypeName);
  }
  typeCode = d ? d->TypeCode() : -1;
}

void K_GetSPLTypeNamesList(p3::TStringList& strings) {
  strings.Clear();
  // Base types come first, in code order, and carry the code itself in the object pointer. The
  // user types after them carry a real descriptor pointer, so a reader must tell the two apart
  // before dereferencing.
  for (int32_t code = 0; code <= 23; ++code)
    strings.AddObject(std::string(K_SPLBaseTypeName(code)), reinterpret_cast<void*>(intptr_t(code)));
  std::vector<std::pair<std::string, TK_UDFieldsDescr*>> user;
  for (int32_t i = 0; i < K_SPLTypeCount(); ++i) {
    std::string n;
    TK_UDFieldsDescr* d = K_SPLTypeAt(i, &n);
    if (d && (d->DataType == K_fdtRecord || d->DataType == K_fdtArray || d->DataType == K_fdtClass))
      user.emplace_back(std::move(n), d);
  }
  // Names that compare equal keep their order from the type list, so the picker's order stays the
  // same between calls.
  std::stable_sort(user.begin(), user.end(),
                   [](const auto& a, const auto& b) { return p3::AnsiCompareText(a.first, b.first) < 0; });
  for (auto& [n, d] : user) strings.AddObject(n, d);
}

void K_InitRAEditFuncCont(TK_RAEditContext& cont) {
  // Resets everything before setting the mask, so nothing from an earlier use of the context
  // remains.
  cont = TK_RAEditContext{};
  cont.TypeFlagsMask = K_ffPrivate | K_ffVariant | K_ffObsolete;
}

TK_RAEditContext* K_RAEditContextExt(TK_RAEditFuncCont& cont) {
  // The cast is unchecked: Ext must be empty or hold a TK_RAEditContext, as
  // K_RegRAEditFuncWithCont stores it. An empty Ext gives null.
  return static_cast<TK_RAEditContext*>(cont.Ext.get());
}

int32_t K_RegRAEditFuncWithCont(std::string_view name, TK_RAEditFunc func, std::shared_ptr<TK_RAEditContext> cont) {
  TK_RAEditFuncCont base;
  // The context's settings are copied before cont is moved away on the next line. Ext is set in
  // this copy and not in the context's own Cont, where the shared pointer would keep its own owner
  // alive forever.
  if (cont) base = cont->Cont;
  base.Ext = std::move(cont);
  K_RegRAEditFunc(name, func, base);
  return K_FindRAEditFunc(name);
}
