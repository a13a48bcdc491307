// TK_UDRArray, the reference scans over records, and creation by type
// (see record_object.h). The binary forms of arrays and values are in
// record_binary.cpp.
#include "tree/record_object.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/binary_buffer.h"
#include "platform/format.h"
#include "tree/data_paths.h"
#include "tree/typed_values.h"
#include "tree/binary_archive.h"
#include "tree/compare.h"
#include "tree/hooks.h"
#include "tree/paths.h"
#include "tree/references.h"
#include "tree/save_ref_targets.h"
#include "tree/subtree_scan.h"

// Lets an array of typed records act as a node of the data tree, so that references stored inside
// records are followed much like directory children. ScanArray, ScanRange and ScanValue call one
// another down through attributes, elements, nested records and nested arrays, and hand the
// reference places they find to a visitor. The tree operations of TK_UDRArray pass such visitors,
// usually after ScansRefs has said that a walk is worthwhile, and leave the directory children to
// the base class or a K_...DirChildRefs helper. Visited marks and ancestor guards keep these walks
// from circling. The rest creates objects by type and splits paths into object and field.
const TN_UDClassRef TK_UDRArray::ClassRef = {"TK_UDRArray", &TK_UDRArray::NewInstance};

namespace {

// Goes through the virtual RArrayFieldPtr, so a derived class that overrides it decides which
// array field is handed out. Other objects, null included, give null.
void* UDRArraySlot(TN_UDBase* obj) {
  return K_IsUDRArray(obj) ? static_cast<void*>(static_cast<TK_UDRArray*>(obj)->RArrayFieldPtr()) : nullptr;
}

// The flag on the array overrules its places: ScanValue reports a place as counted when neither
// the array nor the field's own type carries K_ffNotCountUDRef.
bool PlaceCounted(const TK_RArray* a) { return !(a->ElemSType.TypeFlags & K_ffNotCountUDRef); }

// The walks below take the visitor by type, so that the record-array
// object's own passes call their visitor directly; K_ScanRArrayUDRefs hands
// them its std::function.
template <class V>
void ScanArray(TK_RArray* a, const std::string& path, V& visit, bool paths);

// Places of one range of values of one type (elements or the attributes).
template <class V>
void ScanRange(uint8_t* p, int32_t count, int32_t step, TK_SPLDataType type, TK_RArray* arr,
               const std::string& path, int32_t firstIndex, V& visit, int depth, bool paths);

// Handles one value by its executable type. The depth grows with nested records and starts again
// at 0 in ScanArray; past the limit the value is passed over silently.
template <class V>
void ScanValue(uint8_t* p, TK_SPLDataType type, TK_RArray* arr, const std::string& path, int32_t index,
               V& visit, int depth, bool paths) {
  if (depth > K_UDMaxLoadDepth) return;
  type = K_GetExecType(type);
  const uint32_t low = type.LowFlags();
  // A variable-array place holds either an array, which is walked, or an object reference, which
  // is visited itself. The heap block tells which; an empty place is not visited.
  if (low == K_ffVArray) {
    p3::HRef r = K_LoadRef(p);
    if (r && K_IsRArrayRef(r))
      ScanArray(static_cast<TK_RArray*>(p3::HeapPtr(r)), path, visit, paths);
    else if (r)
      visit(p, PlaceCounted(arr) && !(type.TypeFlags & K_ffNotCountUDRef), path, index);
    return;
  }
  // The nested array becomes the owner of its places, so its own flags decide about counting and
  // its own element numbers reach the visitor.
  if (K_IsArrayType(low)) {
    if (TK_RArray* a = K_GetRArrayAt(p)) ScanArray(a, path, visit, paths);
    return;
  }
  // The place is visited even when it holds null, so visitors must test the object they read from
  // it.
  if ((low == 0 && type.TypeCode == K_isUDRef) || low == K_ffClassInst) {
    visit(p, PlaceCounted(arr) && !(type.TypeFlags & K_ffNotCountUDRef), path, index);
    return;
  }
  if (low != 0) return;
  TK_UDFieldsDescr* d = K_GetTypeDescr(type.TypeCode);
  if (!d || d->DataType > K_fdtClass) return;
  // The execution layout holds nested records flattened: every place of a
  // reference is one entry of it.
  for (const TK_UDFieldsDescr::RefScanPlace& pl : d->GetRefScanPlaces()) {
    // an array of a base type other than a reference, without attributes,
    // holds no place (what ScanArray would find out)
    if (pl.BaseArray) {
      const TK_RArray* a = K_GetRArrayAt(p + pl.Pos);
      if (!a) continue;
      const TK_SPLDataType et = a->ElemSType;
      if (!(a->AttrsSize > 0 && a->AttrsSCode) && et.LowFlags() == 0 && K_IsBaseTypeCode(et.TypeCode) &&
          et.TypeCode != K_isUDRef)
        continue;
    }
    const std::string fpath = paths ? path + d->GetFieldPath(pl.Index) : std::string();
    ScanValue(p + pl.Pos, pl.Type, arr, fpath, index, visit, depth + 1, paths);
  }
}

// Drops whole ranges whose type cannot hold a reference before touching a value: an array of a
// million integers costs one type test.
template <class V>
void ScanRange(uint8_t* p, int32_t count, int32_t step, TK_SPLDataType type, TK_RArray* arr,
               const std::string& path, int32_t firstIndex, V& visit, int depth, bool paths) {
  // only values that can hold a reference are walked
  TK_SPLDataType et = K_GetExecType(type);
  const uint32_t low = et.LowFlags();
  if (low != K_ffVArray && !K_IsArrayType(low) && low != K_ffClassInst && et.TypeCode != K_isUDRef) {
    if (low != 0) return;
    TK_UDFieldsDescr* d = K_GetTypeDescr(et.TypeCode);
    if (!d || d->DataType > K_fdtClass) return;
  }
  const std::string none;
  // The descriptor fetched in this branch cannot be null: the filter above has already returned
  // for a record code without one.
  if (!paths && low == 0 && et.TypeCode != K_isUDRef && count > 1) {
    // Records: the places that can hold a reference are found once for the
    // type, then visited in every record. An array field of a base type
    // other than a reference holds no reference.
    TK_UDFieldsDescr* d = K_GetTypeDescr(et.TypeCode);
    // a record type holds few such places: they are kept on the stack
    constexpr size_t kInline = 16;
    TK_UDFieldsDescr::RefScanPlace inlinePlaces[kInline];
    std::vector<TK_UDFieldsDescr::RefScanPlace> morePlaces;
    size_t nPlaces = 0;
    for (const TK_UDFieldsDescr::RefScanPlace& pl : d->GetRefScanPlaces()) {
      if (pl.BaseArray) continue;
      if (nPlaces < kInline) {
        inlinePlaces[nPlaces] = pl;
      } else {
        // At the seventeenth place the sixteen inline ones move to the vector first, so the places
        // lie in one block whichever store is used.
        if (nPlaces == kInline) morePlaces.assign(inlinePlaces, inlinePlaces + kInline);
        morePlaces.push_back(pl);
      }
      ++nPlaces;
    }
    if (nPlaces == 0) return;
    // Chosen after the collecting loop, because a push_back could still move the vector's data.
    const TK_UDFieldsDescr::RefScanPlace* places = nPlaces <= kInline ? inlinePlaces : morePlaces.data();
    // the objects the records refer to lie scattered in the heap: those of a
    // record a few records ahead are fetched while this one is visited
    constexpr int32_t kAhead = 4;
    for (int32_t i = 0; i < count; ++i) {
      // The product is taken in 64 bits: record 70000 at a step of 40000 bytes lies 2,800,000,000
      // bytes in, beyond int32.
      uint8_t* rec = p + int64_t(i) * step;
      // The bound keeps the read ahead inside the array: with 10 records, i = 0 to 5 fetch for
      // records 4 to 9 and the last four fetch nothing.
      if (i + kAhead < count)
        for (size_t k = 0; k < nPlaces; ++k)
          if (places[k].Type.TypeCode == K_isUDRef && !(places[k].Type.TypeFlags & K_ffLowMask))
            K_UDPrefetch(K_GetUDRefAt(rec + int64_t(kAhead) * step + places[k].Pos));
      // Fields are entered directly, skipping the ScanValue call for the record itself; depth + 1
      // gives them the same depth they would have had through it.
      for (size_t k = 0; k < nPlaces; ++k)
        ScanValue(rec + places[k].Pos, places[k].Type, arr, none, firstIndex < 0 ? -1 : i, visit, depth + 1, false);
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    // With path "A" and three elements the second gets "A[1]."; a single value gets "A.!". The
    // field path is appended directly to this text.
    const std::string ip = !paths ? none : count > 1 ? path + "[" + std::to_string(i) + "]." : path + ".!";
    ScanValue(p + int64_t(i) * step, type, arr, ip, firstIndex < 0 ? -1 : i, visit, depth, paths);
  }
}

[[noreturn]] void WrongNodePath(TN_UDBase* owner, const std::string& placePath, int32_t index, TN_UDBase* node) {
  p3::RaiseAssertion(("Wrong node path:" + owner->BuildRefPath() + "[" + std::to_string(index) + "]." + placePath +
                      " ->" + node->RefPath.str())
                         .c_str(),
                     __FILE__, __LINE__);
  // Keeps the noreturn promise should RaiseAssertion ever come back.
  std::abort();
}

}  // namespace

namespace {

// Visits the attributes first, with index -1, then the elements. A null array has no places.
template <class V>
void ScanArray(TK_RArray* a, const std::string& path, V& visit, bool paths) {
  if (!a) return;
  // The attributes are one value of their own type. They take over the array's flags, the
  // not-counted one included, but without the low bits, which describe the form of the elements.
  if (a->AttrsSize > 0 && a->AttrsSCode)
    ScanRange(static_cast<uint8_t*>(a->AttrsPtr()), 1, a->AttrsSize,
              TK_SPLDataType(a->AttrsSCode, a->ElemSType.TypeFlags & ~uint32_t(K_ffLowMask)), a, path, -1, visit, 0,
              paths);
  if (!(a->ElemSType.TypeFlags & 0x40FC) && a->ElemCount > 0 && a->ElemSize > 0)
    ScanRange(static_cast<uint8_t*>(a->FirstElemPtr()), a->ElemCount, a->ElemSize, a->ElemSType, a, path, 0,
              visit, 0, paths);
}

// K_ScanRArrayUDRefs without paths, the visitor called directly.
template <class V>
void ScanRefPlaces(TK_RArray* a, V&& visit) {
  const std::string none;
  ScanArray(a, none, visit, false);
}

}  // namespace

// Element address and count are taken once per range, so a visitor may rewrite the reference at
// its place but must not resize or replace the array being walked.
void K_ScanRArrayUDRefs(TK_RArray* a, const std::string& path, const TK_UDRefVisitor& visit, bool paths) {
  ScanArray(a, path, visit, paths);
}

// ---------------------------------------------------------------- class

TK_UDRArray::TK_UDRArray() {
  // The base's class code is replaced, while K_RArrayObjBit is added beside it. K_IsUDRArray tests
  // that bit, so a derived class may set another code but must keep the bit.
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | K_UDRArrayCI | K_RArrayObjBit;
  ImgInd = 14;
  R = new TK_RArray(0, TK_SPLDataType(0, 0));
}

TK_UDRArray::~TK_UDRArray() {
  if (TK_RArray* a = R.get()) {
    // Counting is settled before the release, while the array can still be changed. Arrays flagged
    // as not counted are left as they are.
    if (!(a->ElemSType.TypeFlags & K_ffNotCountUDRef)) a->SetCountUDRefs();
    // The field is emptied first, so that nothing run by the release can reach the dying array
    // through this object.
    R = nullptr;
    TK_RArray::ARelease(a);
  }
}

void K_RegisterUDRArrayClass() {
  K_RegisterUDClass(K_UDRArrayCI, TK_UDRArray::ClassRef, "Records");
  TK_UDRArraySlotHooks slot;
  slot.ArraySlot = &UDRArraySlot;
  K_SetUDRArraySlotHooks(slot);
}

// The arguments are kept even when no hook is installed, in which case the result is false.
// ConvIndsArg is the caller's pointer, not a copy, so it is good only as long as the caller's
// array lives.
bool TK_UDRArray::CDimIndsConv(TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag) {
  CDimArg = cdim;
  ConvIndsArg = convInds;
  CDimFlagsArg = deleteFlag;
  const auto& conv = K_UDRArrayCDimHooks().IndsConv;
  return conv && conv(this, cdim, convInds, deleteFlag);
}

// The hook receives just the object; it can read the arguments of the last CDimIndsConv from the
// fields.
void TK_UDRArray::CDimLinkedDataRebuild() {
  if (const auto& rebuild = K_UDRArrayCDimHooks().LinkedDataRebuild) rebuild(this);
}

// The static_casts to TK_UDRArray in this code rest on this test. It looks at the class bit and
// not the class code, so derived classes pass.
bool K_IsUDRArray(const TN_UDBase* obj) { return obj && (obj->ClassFlags & K_RArrayObjBit); }

void TK_UDRArray::ReCreateRArray(TK_SPLDataType type) {
  // The new array is made while R still holds the old one, because ALength reads the old count.
  TK_RArray* n = K_RCreateByTypeCode(ALength(), 1, type);
  TK_RArray* old = R.get();
  R = n;
  TK_RArray::ARelease(old);
}

// Gives an address inside the first record, so it needs at least one record and goes stale once
// the array is resized or replaced. A field at FieldPos 8 lies 8 bytes after FirstElemPtr.
void* TK_UDRArray::GetFieldPointer(std::string_view path) {
  TK_RArray* a = R.get();
  if (!a || a->ElemCount == 0) return nullptr;
  TK_UDFieldsDescr* d = K_GetTypeDescr(a->ElemSType.TypeCode);
  if (!d) return nullptr;
  const int32_t i = d->GetFieldIndex(path);
  if (i < 0) return nullptr;
  const TK_OneFieldExecDescr* e = d->GetFieldExecDescr(i);
  return e ? static_cast<uint8_t*>(a->FirstElemPtr()) + e->FieldPos : nullptr;
}

void TK_UDRArray::AddFieldsToSBuf(TN_SerialBuf& sbuf) {
  TN_UDBase::AddFieldsToSBuf(sbuf);
  // GetFieldsFromSBuf makes the same test. The two must agree, or the reader would take the bytes
  // that follow for an array.
  if (CI() == K_UDUnitDataCI) return;
  K_AddRArrayToSBuf(R.get(), sbuf);
  // Inside a save the objects the records refer to are noted now, while the
  // records are in the cache: the save's closing walk resets them from the
  // list instead of reading the records again.
  if (TK_SaveRefTargets* gathered = K_SaveRefTargets()) {
    // The entry is opened and closed even when there is nothing to scan. It is noted under this
    // object and its array, the pair ClearSubTreeRefInfo looks up.
    gathered->Start(this, R.get());
    if (ScansRefs())
      ScanRefPlaces(R.get(), [this, gathered](void* place, bool, const std::string&, int32_t) {
        TN_UDBase* o = K_GetUDRefAt(place);
        // Null and self references are left out just as in the scan of ClearSubTreeRefInfo, so
        // that the list can stand in for it.
        if (o && o != this) gathered->Add(o);
      });
    gathered->Finish();
  }
}

void TK_UDRArray::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  TN_UDBase::GetFieldsFromSBuf(sbuf);
  if (CI() == K_UDUnitDataCI) return;
  TK_RArray* n;
  try {
    // Read into a local first: if reading fails, R still holds the former records, though the base
    // fields have been read by then.
    n = K_GetRArrayFromSBuf(sbuf, 1);
  } catch (const p3::Exception& e) {
    throw TK_LoadUDDataError(ObjName.str() + " " + e.Message());
  }
  TK_RArray* old = R.get();
  R = n;
  TK_RArray::ARelease(old);
}

// From a source that is no record array only the base fields are taken and the own records stay.
void TK_UDRArray::CopyFields(const TN_UDBase* src) {
  CopyBaseFields(src);
  if (!K_IsUDRArray(src)) return;
  const TK_RArray* s = static_cast<const TK_UDRArray*>(src)->R.get();
  // The copy counts its references exactly when the source does; a null source array adds no
  // counting flag.
  K_RFreeAndCopy(&R, s, K_mdfDeepCopy | (s && s->CountsUDRefs() ? K_mdfCountUDRef : 0));
}

bool TK_UDRArray::SameType(const TN_UDBase* other) const {
  return TN_UDBase::SameType(other) && K_IsUDRArray(other) &&
         TK_RArray::ArrayType(R.get()) == TK_RArray::ArrayType(static_cast<const TK_UDRArray*>(other)->R.get());
}

bool TK_UDRArray::CompareFields(const TN_UDBase* other, int mask, const std::string& path) const {
  if (!TN_UDBase::CompareFields(other, mask, path)) return false;
  if (!K_IsUDRArray(other)) return false;
  std::string p = path;
  // The last character gives way to the field mark: "A\B\" becomes "A\B!". An empty path stays
  // empty.
  if (!p.empty()) p.back() = '!';
  // Objects the records refer to are compared as sub-trees: two trees
  // (a copy, a loaded archive) hold different objects at the same places.
  TK_UDAncestorGuard anc(const_cast<TK_UDRArray*>(this));
  const bool same =
      TK_RArray::CompareWith(R.get(), static_cast<const TK_UDRArray*>(other)->R.get(), p, K_cmpUDSubTrees);
  if (!same) K_CompareLog("\"" + p + "\" records not equal");
  return same;
}

void TK_UDRArray::AddDumpToStrings(p3::TStringList& lines, int mode) const {
  TN_UDBase::AddDumpToStrings(lines, mode);
  if (mode != 0) return;
  const TK_RArray* a = R.get();
  // Written before the null test, so a missing array still gets its type line.
  lines.Add("TypeName = " + K_GetSPLTypeName(TK_RArray::ElemType(a)));
  if (!a) return;
  lines.Add("ElemSize = " + std::to_string(a->ElemSize));
  lines.Add("ElemCount = " + std::to_string(a->ElemCount));
}

TN_UDBase* TK_UDRArray::Clone(bool deep) const {
  TN_UDBase* c = TN_UDBase::Clone(false);
  // Records are copied for a deep clone only; the base is asked for a shallow one so that
  // CopyFields does the copying once.
  if (deep && K_IsUDRArray(c)) c->CopyFields(this);
  return c;
}

std::string TK_UDRArray::GetDisplayName(int flags) const {
  std::string r = TN_UDBase::GetDisplayName(flags);
  if (flags & 0x20) r += ":" + K_GetSPLTypeName(TK_RArray::ElemType(R.get()));
  return r;
}

bool TK_UDRArray::IsSPLType(std::string_view typeName) const {
  return R && K_GetSPLTypeName(R->ElemSType) == typeName;
}

void* K_GetSLSRootData(TN_UDBase* obj) {
  if (!K_IsUDRArray(obj)) return nullptr;
  const TK_RArray* a = static_cast<TK_UDRArray*>(obj)->R.get();
  // Objects of record types carry a descriptor code; without the script
  // type no object can be of it.
  if (!a || K_IsBaseTypeCode(a->ElemSType.TypeCode) || (a->ElemSType.TypeFlags & K_ffLowMask) != 0) return nullptr;
  // Looking up the script type raises when its name is unknown; here that just means the object is
  // not of it. The cheaper tests above come first.
  try {
    if (a->ElemSType.TypeCode != K_GetSLSRootType().TypeCode) return nullptr;
  } catch (const TK_SPLTypeNameError&) {
    return nullptr;
  }
  return a->FirstElemPtr();
}

// Answers from the element type alone: true means a record may hold a reference, not that one
// does. For records the descriptor's summary flag saves a walk over the fields.
bool TK_UDRArray::HasUDRefs() const {
  const TK_RArray* a = R.get();
  if (!a) return false;
  const TK_SPLDataType t = a->ElemSType;
  if (t.TypeFlags & 0xFC) return false;
  if (t.TypeCode == K_isUDRef || (t.TypeFlags & K_ffVArray)) return true;
  TK_UDFieldsDescr* d = K_GetTypeDescr(t.TypeCode);
  return d && (d->FieldsType & K_fdfUDRefs);
}

void TK_UDRArray::InitByType(int32_t count, bool callSetDefParams, TK_SPLDataType type) {
  if (!R) R = new TK_RArray(0, TK_SPLDataType(0, 0));
  R->SetComplexType(type);
  auto refType = [](TK_SPLDataType t) {
    return !(t.TypeFlags & 0xFC) && (t.TypeCode == K_isUDRef || K_IsObjTypeCode(t.TypeCode));
  };
  // Comes after SetComplexType, as the attributes' type belongs to the type just set, and before
  // ASetLength, so the elements are made in an array that already counts. A record type qualifies
  // by its code, whether or not it has reference fields.
  if (refType(type) || refType(R->AttrsType())) R->SetCountUDRefs();
  R->ASetLength(count);
  // Last, so that an override of SetDefParams finds the records in place.
  if (callSetDefParams) SetDefParams();
}

// A given descriptor takes the place of the array's own; with neither, nothing is initialised.
void TK_UDRArray::InitRecordsData(TK_UDFieldsDescr* descr) {
  TK_RArray* a = R.get();
  if (!a) return;
  TK_UDFieldsDescr* d = descr ? descr : K_GetTypeDescr(a->ElemSType.TypeCode);
  if (!d) return;
  for (int32_t i = 0; i < a->ElemCount; ++i) d->InitData(a->ElemPtr(i));
}

// ---------------------------------------------------------------- reference scans

bool TK_UDRArray::ScansRefs() const { return R && (R->CountsUDRefs() || HasUDRefs()); }

// Reference nodes in the records are exchanged for the objects they name, and other objects are
// descended into. The object is marked visited before the walk, so shared objects are handled once
// and cycles end.
void TK_UDRArray::ResolveSubTreeRefs() {
  if (ClassFlags & K_MarkScanNodeBit) return;
  K_UDAddVisited(this);
  if (ScansRefs()) {
    TK_UDAncestorGuard anc(this);
    void* bad = nullptr;
    ScanRefPlaces(R.get(), [this, &bad](void* place, bool counted, const std::string&, int32_t) {
      TN_UDBase* o = K_GetUDRefAt(place);
      // A scan cannot be broken off, so after the first failure the remaining visits do nothing.
      if (bad || !o || o == this) return;
      if (o->CI() == K_UDRefCI) {
        // A non-zero result means failure. This pass runs without path texts, so just the address
        // of the place is kept.
        if (K_ResolveFieldRef(place, counted)) bad = place;
      } else if (!K_UDIsAncestor(o)) {
        o->ResolveSubTreeRefs();
      }
    });
    if (bad)  // a path that names nothing: the place is found again with its path for the message
      K_ScanRArrayUDRefs(R.get(), {}, [&](void* place, bool, const std::string& path, int32_t index) {
        if (place == bad) WrongNodePath(this, path, index, K_GetUDRefAt(place));
      });
  }
  K_ResolveDirChildRefs(this);
}

void TK_UDRArray::ClearSubTreeRefInfo(TN_UDBase* stop, int flags) {
  // The mark bit counts only while a visited list is active. A visited object or an ancestor skips
  // its records but still gets the base-class clearing.
  const bool visited = K_UDVisitedListActive() && (ClassFlags & K_MarkScanNodeBit);
  if (!visited && !K_UDIsAncestor(this)) {
    // RefInd is reset in any case; flag 2 adds the markers, flag 4 the change marks, and flag 1
    // the descent into the object's own sub-tree. Flags 6 therefore clear both kinds of mark
    // without descending.
    auto clear = [&](TN_UDBase* o) {
      o->RefInd = 0;
      if ((flags & 2) && (o->Marker || (o->ClassFlags & K_MarkerArrayBit))) o->SetMarker(0, -1);
      if (flags & 4) o->ClassFlags &= ~uint32_t(K_ChangeMarkBits);
      // A reference node is defined by its path, so it leaves before the path is emptied.
      if (o->CI() == K_UDRefCI) return;
      if (!o->RefPath.empty()) o->RefPath = p3::HString();
      if ((flags & 1) && K_UDVisitedListActive() && !K_UDIsAncestor(o)) o->ClearSubTreeRefInfo(stop, flags);
    };
    // What the writer noted of these records stands for a scan of them (the
    // same objects; repeats dropped, the clearing is the same each time).
    // Without flag 1 the clearing of one object does not depend on the others.
    TK_SaveRefTargets* gathered = (flags & 1) ? nullptr : K_SaveRefTargets();
    // The lookup includes the array, so an entry noted for another array does not match and the
    // records are scanned. Begin is included and End is not: 5 and 8 clear targets 5, 6 and 7.
    if (const TK_SaveRefTargets::TEntry* e = gathered ? gathered->Find(this, R.get()) : nullptr) {
      TN_UDBase* const* t = gathered->Targets();
      for (uint32_t k = e->Begin; k < e->End; ++k) clear(t[k]);
    } else if (ScansRefs()) {
      TK_UDAncestorGuard anc(this);
      ScanRefPlaces(R.get(), [&](void* place, bool, const std::string&, int32_t) {
        TN_UDBase* o = K_GetUDRefAt(place);
        if (o && o != this) clear(o);
      });
    }
  }
  TN_UDBase::ClearSubTreeRefInfo(stop, flags);
}

void TK_UDRArray::BuildSubTreeRefObjs() {
  if (K_UDIsAncestor(this)) return;
  if (ScansRefs()) {
    K_ScanRArrayUDRefs(R.get(), {}, [this](void* place, bool counted, const std::string&, int32_t) {
      TN_UDBase* o = K_GetUDRefAt(place);
      // An object without a path could not be found again from a node, so its place keeps the
      // direct reference.
      if (!o || o == this || o->CI() == K_UDRefCI || o->BuildRefPath().empty()) return;
      // the node is held by the place in any case; an uncounted place
      // leaves the object's count alone
      TN_UDBase* node = K_MakeRefNode(o);
      // The order matters: the node gets its count before the place holds it, and the old object
      // is released last, since that may destroy it.
      ++node->RefCounter;
      K_PutUDRefAt(place, node);
      if (counted) TN_UDBase::ReleaseRef(o, nullptr);
    }, false);
  }
  TN_UDBase::BuildSubTreeRefObjs();
}

void TK_UDRArray::ReplaceSubTreeRefs(const TK_UDReplaceMap& map) {
  // An empty map returns before the object is marked visited.
  if (map.empty() || (ClassFlags & K_MarkScanNodeBit)) return;
  K_UDAddVisited(this);
  if (ScansRefs()) {
    TK_UDAncestorGuard anc(this);
    K_ScanRArrayUDRefs(R.get(), {}, [&](void* place, bool counted, const std::string&, int32_t) {
      TN_UDBase* o = K_GetUDRefAt(place);
      if (!o || o == this) return;
      // A replacement is put in without being descended into; only objects not in the map are
      // searched further.
      if (TN_UDBase* n = K_FindInReplaceMap(map, o))
        K_SetUDRefField(place, n, counted);
      else if (!K_UDIsAncestor(o))
        o->ReplaceSubTreeRefs(map);
    }, false);
  }
  K_ReplaceDirChildRefs(this, map);
}

void TK_UDRArray::MarkSubTree(int mode, int depth, int index) {
  if ((K_UDScanFlags & K_udsfDefault) && depth != 0 && ScansRefs() && !K_UDIsAncestor(this)) {
    // A positive depth shrinks by one per step and a negative one stays, meaning no limit: 2
    // passes 1 and then 0, at which records are no longer followed, while -1 passes -1.
    const int d = depth > 0 ? depth - 1 : depth;
    TK_UDAncestorGuard anc(this);
    K_ScanRArrayUDRefs(R.get(), {}, [&](void* place, bool, const std::string&, int32_t) {
      TN_UDBase* o = K_GetUDRefAt(place);
      if (!o || o == this || K_UDIsAncestor(o) || (K_UDScanFlags & K_udsfPathSearch)) return;
      o->MarkSubTree(mode, d, index);
    }, false);
  }
  TN_UDBase::MarkSubTree(mode, depth, index);
}

// Follows references under the same conditions as MarkSubTree; keep the two alike, or marks set
// there would not be reached here.
void TK_UDRArray::UnMarkSubTree(int depth, int index) {
  if ((K_UDScanFlags & K_udsfDefault) && depth != 0 && ScansRefs() && !K_UDIsAncestor(this)) {
    const int d = depth > 0 ? depth - 1 : depth;
    TK_UDAncestorGuard anc(this);
    K_ScanRArrayUDRefs(R.get(), {}, [&](void* place, bool, const std::string&, int32_t) {
      TN_UDBase* o = K_GetUDRefAt(place);
      if (!o || o == this || K_UDIsAncestor(o) || (K_UDScanFlags & K_udsfPathSearch)) return;
      o->UnMarkSubTree(d, index);
    }, false);
  }
  TN_UDBase::UnMarkSubTree(depth, index);
}

// The result of func steers the walk: 0 goes on below the object, 2 ends the pass over the records
// but still runs the base-class scan, 3 ends everything with false, and other values skip what
// lies below. A false from a deeper scan also ends everything.
bool TK_UDRArray::ScanSubTree(int level, TK_ScanTreeFunc func, void* data) {
  if (K_UDVisitedListActive() && (ClassFlags & K_MarkScanNodeBit)) return true;
  if ((K_UDScanFlags & K_udsfDefault) && ScansRefs()) {
    bool stopped = false, res = true;
    TK_UDAncestorGuard anc(this);
    K_ScanRArrayUDRefs(R.get(), {}, [&](void* place, bool counted, const std::string& path, int32_t) {
      if (stopped) return;
      TN_UDBase* o = K_GetUDRefAt(place);
      if (!o || o == this || K_UDIsAncestor(o)) return;
      p3::HObj<TN_UDBase> cell(o);
      const int r = func(data, this, cell, path, level, -1);
      // func may exchange the object through the cell; the change is written back with the place's
      // own counting, and the descent below uses the new object.
      if (cell.get() != o) K_SetUDRefField(place, cell.get(), counted);
      if (r == 2 || r == 3) {
        stopped = true;
        res = r == 2;
      } else if (r == 0 && cell && !(K_UDScanFlags & K_udsfPathSearch) && !K_UDIsAncestor(cell.get())) {
        if (!cell->ScanSubTree(level + 1, func, data)) stopped = true, res = false;
      }
    });
    if (!res) return false;
  }
  return TN_UDBase::ScanSubTree(level, func, data);
}

// A path through the directory wins over one through the records. Among the records, direct
// references are tried in a full pass before any object is descended into, so a near hit is
// preferred to a deep one.
std::string TK_UDRArray::SearchPathToObj(TN_UDBase* target, int nameMode) {
  std::string r = TN_UDBase::SearchPathToObj(target, nameMode);
  if (!r.empty() || !(K_UDScanFlags & K_udsfDefault) || !ScansRefs() || K_UDIsAncestor(this)) return r;
  if (K_UDVisitedListActive() && (ClassFlags & K_MarkScanNodeBit)) return r;
  TK_UDAncestorGuard anc(this);
  K_ScanRArrayUDRefs(R.get(), {}, [&](void* place, bool, const std::string& path, int32_t) {
    if (!r.empty()) return;
    if (K_GetUDRefAt(place) == target) r = "!" + path;
  });
  if (!r.empty() || (K_UDScanFlags & K_udsfPathSearch)) return r;
  K_ScanRArrayUDRefs(R.get(), {}, [&](void* place, bool, const std::string& path, int32_t) {
    TN_UDBase* o = K_GetUDRefAt(place);
    if (!r.empty() || !o || o == this || K_UDIsAncestor(o)) return;
    std::string p = o->SearchPathToObj(target, nameMode);
    // A field path joins directly and an object path takes a separator: at "[2].Ref", "!X" gives
    // "![2].Ref!X" and "B" gives "![2].Ref\B".
    if (!p.empty()) r = "!" + path + (p[0] == '!' ? p : "\\" + p);
  });
  return r;
}

// ---------------------------------------------------------------- creation

TK_UDRArray* K_CreateUDByTypeCode(int32_t count, int classCode, bool callSetDefParams, TK_SPLDataType type) {
  P3_ASSERT(classCode >= 0 && classCode < K_MaxUDClassCodes, "Wrong class code");
  TN_UDBase* o = K_CreateUDByClassCode(classCode);
  if (!o) return nullptr;
  if (!K_IsUDRArray(o)) {
    // The object was already created, so it is released before the assertion is raised.
    TN_UDBase::ReleaseRef(o, nullptr);
    P3_ASSERT(false, "Not a record-array class");
  }
  auto* r = static_cast<TK_UDRArray*>(o);
  r->InitByType(count, callSetDefParams, type);
  return r;
}

TK_UDRArray* K_CreateUDByTypeName(std::string_view name, int32_t count, int classCode, bool callSetDefParams) {
  TK_SPLDataType t = K_GetSPLTypeCode(name);
  TK_UDRArray* r = K_CreateUDByTypeCode(count, classCode, callSetDefParams, t);
  // Runs after creation is complete, hence after SetDefParams when that was asked for.
  if (r && r->R) r->R->InitElems(0, -1);
  return r;
}

TK_UDRArray* K_DescrCreateUDInstance(TK_UDFieldsDescr* descr, int32_t count) {
  if (!descr) return nullptr;
  return K_CreateUDByTypeCode(count, descr->UDClass, true, TK_SPLDataType(descr->TypeCode(), 0));
}

void K_CallSPLMethod(TN_UDBase* obj, std::string_view name, const p3::TStringList* args) {
  const auto& call = K_UDScriptHooks().CallSPLMethod;
  if (call && obj) call(obj, name, args);
}

TN_UDBase* K_CreateUDInstance(TK_UDFieldsDescr* classDescr, const p3::TStringList* args,
                              std::string_view constructorName) {
  // A null descriptor yields null here, and then no constructor is run.
  TK_UDRArray* o = K_DescrCreateUDInstance(classDescr, 1);
  if (o) K_CallSPLMethod(o, constructorName, args);
  return o;
}

TN_UDBase* K_CreateUDInstanceByTypeName(std::string_view typeName, const p3::TStringList* args,
                                        std::string_view constructorName) {
  TK_SPLDataType t = K_FindSPLTypeCode(typeName);
  TK_UDFieldsDescr* d = K_GetTypeDescr(t.TypeCode);
  return d ? K_CreateUDInstance(d, args, constructorName) : nullptr;
}

// ---------------------------------------------------------------- field paths

void K_UDCursorSplitFieldPath(std::string_view path, TN_UDBase*& obj, TK_SPLDataType& type, void*& field,
                              int32_t& consumed) {
  // The results are set first so that early returns leave them defined: no object, no field, a
  // reference type and the whole path consumed.
  obj = nullptr;
  field = nullptr;
  type = TK_SPLDataType(K_isUDRef, 0);
  consumed = int32_t(path.size());
  TK_UDCursor* c = K_UDCursorGet(path);
  if (!c) return;
  // the cursor prefix ends at the first ':' when the path has one
  size_t prefix = 0;
  const size_t colon = path.find(':');
  // A colon after a "\" or "!" belongs to the path itself. In "Cur:!A" the prefix is 4 characters
  // long; in "A\b:c" it is 0.
  if (colon != std::string_view::npos && path.substr(0, colon).find_first_of("\\!") == std::string_view::npos)
    prefix = colon + 1;
  std::string rest;
  bool fieldPart;
  // A field mark right after the prefix addresses the cursor's root object itself: "Cur:!A" leaves
  // "A" and consumes 5 characters.
  if (prefix < path.size() && path[prefix] == '!') {
    obj = c->RootObj;
    rest = std::string(path.substr(prefix + 1));
    fieldPart = true;
    consumed = int32_t(prefix) + 1;
  } else {
    obj = K_UDCursorGetObj(path, 0);
    rest = obj ? c->Rest : std::string();
    if (!rest.empty() && rest[0] == '!') rest.erase(0, 1);
    // A closing "!" with nothing after it still asks for the field part, with an empty field path.
    fieldPart = !rest.empty() || (!path.empty() && path.back() == '!');
    // The "!" counts as consumed: for "A\B!F.G" with "F.G" left over, 7 - 3 = 4.
    consumed = int32_t(path.size() - rest.size());
  }
  if (!obj || !fieldPart) return;
  void* p = nullptr;
  int32_t errPos = 0;
  TK_SPLDataType t;
  // The "!" removed above is put back for this call, so errPos counts it too.
  K_GetUDFieldPointer(obj, "!" + rest, p, 0, nullptr, &errPos, t);
  type = t;
  field = p;
  if (t.TypeCode == K_UnknownTypeCode) {
    field = nullptr;
    // the characters of the field path the walk used before it failed
    consumed += std::max(errPos - 2, 0);
  } else {
    consumed = int32_t(path.size());
  }
}
