// Data vectors and subspace tables (see data_vectors.h).
#include "codes/data_vectors.h"

#include <cstring>
#include <unordered_map>

#include "codes/data_spaces.h"
#include "codes/hooks.h"
#include "platform/exceptions.h"
#include "platform/scope_exit.h"
#include "tree/sections.h"
#include "tree/typed_values.h"

// Reads, builds and re-links objects whose single record holds a values array and a counted
// reference to a subspace. The methods reach these two places through a check of the record type's
// fields and do nothing, or give nil, when it fails. Creation makes the object and its record,
// then the values, then binds the subspace. When a subspace changes later, values follow their
// elements either into a new array (RebuildByInds) or by reordering in place with a new link
// (ChangeDCSSpace). TK_BuildCSSUDVList finds the vectors bound to a subspace by walking owned
// entries.
const TN_UDClassRef TK_UDVector::ClassRef = {"TK_UDVector", &TK_UDVector::NewInstance};
const TN_UDClassRef TK_UDSSTable::ClassRef = {"TK_UDSSTable", &TK_UDSSTable::NewInstance};

namespace {

// Declared field i of d lies at pos and its type passes the test.
template <class Test>
bool DVFieldIs(const TK_UDFieldsDescr* d, int32_t i, int32_t pos, Test test) {
  // The bound test comes first because the fields array is indexed right after it. A variant or
  // obsolete field fails even at the expected offset.
  if (i >= d->FieldCount()) return false;
  const TK_OneFieldDescr& f = d->FDFieldsArray[size_t(i)];
  if (f.FieldPos != pos || (f.FieldFlags & (K_ffVariant | K_ffObsolete))) return false;
  return test(d->FieldTypePair(i));
}
bool DVIsRArrayType(TK_SPLDataType t) { return (t.TypeFlags & K_ffLowMask) == K_ffArray; }
bool DVIsRefType(TK_SPLDataType t) { return t.TypeCode == K_isUDRef && (t.TypeFlags & K_ffLowMask) == 0; }
bool DVIsTypeCodeType(TK_SPLDataType t) { return t.TypeCode == K_isTypeCode && (t.TypeFlags & K_ffLowMask) == 0; }
bool DVIsIntType(TK_SPLDataType t) {
  return (t.TypeCode == K_isInteger || t.TypeCode == K_isHex || t.TypeCode == K_isUInt4) &&
         (t.TypeFlags & K_ffLowMask) == 0;
}

// Record 0 of an object's array when its type has fields passing check.
template <class Check>
uint8_t* DVCheckedRecord(const TK_RArray* a, int32_t minSize, Check check) {
  // minSize covers the raw reads made later: 8 bytes for a vector (offsets 0 and 4), 12 for a
  // table (a reference, then 8 bytes from offset 4). An empty array or a type that is not a plain
  // record gives nil.
  if (!a || a->ElemCount < 1 || a->ElemSize < minSize || a->ElemSType.LowFlags() != 0) return nullptr;
  TK_UDFieldsDescr* d = K_GetTypeDescr(a->ElemSType.TypeCode);
  if (!d || d->DataType != K_fdtRecord || !check(d)) return nullptr;
  return static_cast<uint8_t*>(a->ElemPtr(0));
}

}  // namespace

// ---------------------------------------------------------------- class tests

TK_UDVector* K_AsUDVector(TN_UDBase* obj) {
  return obj && (obj->ClassFlags & K_RArrayObjBit) ? dynamic_cast<TK_UDVector*>(obj) : nullptr;
}
TK_UDDCSSpace* K_AsDCSSpace(TN_UDBase* obj) {
  return obj && (obj->ClassFlags & K_RArrayObjBit) ? dynamic_cast<TK_UDDCSSpace*>(obj) : nullptr;
}
TK_UDDCSpace* K_AsDCSpace(TN_UDBase* obj) {
  return obj && (obj->ClassFlags & K_RArrayObjBit) ? dynamic_cast<TK_UDDCSpace*>(obj) : nullptr;
}
// Climbs exactly two owners, since subspaces and projections sit in a folder directly below the
// space. An object one folder deeper gives nil.
TK_UDDCSpace* K_GetOwnerDCSpace(const TN_UDBase* obj) {
  if (!obj || !obj->Owner) return nullptr;
  return K_AsDCSpace(obj->Owner->Owner);
}

// ---------------------------------------------------------------- TK_UDVector

TK_UDVector::TK_UDVector() {
  // A base constructor may have left its own class code in the flags, so the code bits are cleared
  // before this one is or-ed in.
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | K_UDVectorCI;
  ImgInd = 40;
}

uint8_t* TK_UDVector::VRecord() const {
  // Only place and type of the first two fields count. Their names are not compared, and further
  // fields may follow.
  return DVCheckedRecord(R.get(), 8, [](const TK_UDFieldsDescr* d) {
    return DVFieldIs(d, 0, 0, DVIsRArrayType) && DVFieldIs(d, 1, 4, DVIsRefType);
  });
}

TK_RArray* TK_UDVector::Values() const {
  const uint8_t* r = VRecord();
  return r ? K_GetRArrayAt(r) : nullptr;
}

TK_UDDCSSpace* TK_UDVector::GetDCSSpace() const {
  const uint8_t* r = VRecord();
  return r ? K_AsDCSSpace(K_GetUDRefAt(r + 4)) : nullptr;
}

std::string TK_UDVector::GetDisplayName(int flags) const {
  std::string r = TN_UDBase::GetDisplayName(flags);
  if (flags & 0x40) r += ":" + K_GetSPLTypeName(VElemType());
  return r;
}

void* TK_UDVector::ElemPtr(int32_t ind) { return PElem(ind); }

p3::HPtr<TK_RArray>* TK_UDVector::RArrayFieldPtr() {
  // The four bytes at offset 0 are treated as the owning pointer itself, which works only while
  // that pointer is four bytes wide; the assertion stops any other build.
  uint8_t* r = VRecord();
  static_assert(sizeof(p3::HPtr<TK_RArray>) == 4);
  return r ? reinterpret_cast<p3::HPtr<TK_RArray>*>(r) : &R;
}

void TK_UDVector::ReCreateRArray(TK_SPLDataType type) {
  uint8_t* r = VRecord();
  if (!r) {
    TK_UDRArray::ReCreateRArray(type);
    return;
  }
  // Only the length of the old array carries over, not its values. It is released after the new
  // one is in the record, so the record never points at a freed array.
  TK_RArray* old = K_GetRArrayAt(r);
  TK_RArray* n = K_RCreateByTypeCode(TK_RArray::ALength(old), 1, type);
  TK_MoveScope scope;
  K_PutRArrayAt(r, n);
  TK_RArray::ARelease(old);
}

bool TK_UDVector::DeleteSelf() {
  if (RefCounter > 1 || !Owner) return false;
  // Kept in a local because no member may be read once the entry is deleted.
  TN_UDBase* owner = Owner;
  const int i = owner->IndexOfChild(this);
  if (i < 0) return false;
  // The restorer puts the global delete flags back on every way out, so the forced bit covers this
  // one deletion.
  p3::ValueRestorer forced(K_UDDeleteFlags, uint8_t(K_UDDeleteFlags | 1));  // protection ignored
  owner->DeleteDirEntry(i);  // may free this object
  return true;
}

void TK_UDVector::GetUndefValue(void* value) const {
  const TK_SPLDataType t = VElemType();
  // Entry 0 would name a real element, so a missing one must be -1. The test also guarantees
  // Integer values, so four bytes fit.
  if (K_IsDCSProjection(this)) {
    const int32_t undef = -1;
    std::memcpy(value, &undef, 4);
    return;
  }
  const int32_t size = K_GetSPLTypeSize(t);
  // The bytes are overwritten without releasing anything, which is why the place must own nothing
  // beforehand. Types with no case below, arrays included, stay zero.
  if (size > 0) std::memset(value, 0, size_t(size));
  if (t.LowFlags() != 0) return;
  if (t.TypeCode == K_isString) {
    K_StoreRef(value, p3::hstr::New("???", 3));
  } else if (t.TypeCode == K_isDouble && K_SpecValueHooks().LastSpecValue) {
    // The name of the record type decides here, not the value type, which is Double for other
    // vectors too. When the provider returns false the zero bytes remain.
    const TK_UDFieldsDescr* d = K_GetTypeDescr(TK_RArray::ElemType(R.get()).TypeCode);
    double v = 0;
    if (d && d->ObjName.view() == "TK_QzVector" && K_SpecValueHooks().LastSpecValue(v)) std::memcpy(value, &v, 8);
  }
}

// Fills a separate array and swaps it in at the end, so q may repeat or cross old positions
// freely. Old values [a, b, c] with q = [2, -1, 0] become [c, undefined, a]; an index past the old
// count acts like -1.
void TK_UDVector::RebuildByInds(const int32_t* q, int32_t n) {
  uint8_t* r = VRecord();
  if (!r) return;
  TK_RArray* old = K_GetRArrayAt(r);
  if (!old) return;
  if (n < 0) n = 0;
  const TK_SPLDataType t = old->ElemSType;
  TK_RArray* nw = K_RCreateByTypeCode(n, 1, t);
  if (!nw) return;
  TK_MoveScope scope;
  if (n > 0) {
    // Element 0 first serves as the template for the undefined value. The record must still hold
    // the old array at this point, because GetUndefValue takes the value type from it.
    GetUndefValue(nw->ElemPtr(0));
    const int32_t oldN = old->ElemCount;
    const size_t es = size_t(old->ElemSize);
    // The equal-size test matters because one size, es, steps through both arrays.
    if (K_SPLTypeIsPlain(t) && es == size_t(nw->ElemSize)) {
      // plain bytes: one pass, each value from its old place or the undefined one
      auto* d = static_cast<uint8_t*>(nw->ElemPtr(0));
      const auto* s = static_cast<const uint8_t*>(old->ElemPtr(0));
      auto copy = [es](uint8_t* to, const uint8_t* from) {
        if (es == 8) std::memcpy(to, from, 8);
        else if (es == 4) std::memcpy(to, from, 4);
        else std::memcpy(to, from, es);
      };
      // With n = 3, places 2 and 1 may still copy the template before j = 0 overwrites it. If
      // place 0 has no old value it already holds the undefined one, hence the j > 0 test below.
      for (int32_t j = n - 1; j >= 0; --j) {  // element 0 (the undefined value) last
        const int32_t src = q ? q[j] : j;
        if (src >= 0 && src < oldN)
          copy(d + size_t(j) * es, s + size_t(src) * es);
        else if (j > 0)
          copy(d + size_t(j) * es, d);
      }
    } else {
      // Other types go through SetElems so that references are counted: every place gets the
      // undefined value first, then the places with an old value are overwritten.
      if (n > 1) nw->SetElems(nw->ElemPtr(0), true, 1, n - 1);
      for (int32_t j = 0; j < n; ++j) {
        const int32_t src = q ? q[j] : j;
        if (src < 0 || src >= oldN) {
          // Without q, src equals j, so the first index past the old values ends the work. With q
          // a later entry may still be valid, so only this one is skipped.
          if (!q) break;
          continue;
        }
        nw->SetElems(old->ElemPtr(src), false, j, 1);
      }
    }
  }
  K_PutRArrayAt(r, nw);
  TK_RArray::ARelease(old);
  K_SetChangeSubTreeFlags(this, 0);
}

bool TK_UDVector::ChangeDCSSpace(TK_UDDCSSpace* target) {
  TK_UDDCSSpace* old = GetDCSSpace();
  if (!target || !old || target == old) return false;
  TK_UDDCSpace* space = old->GetDCSpace();
  // Positions are matched through element indexes, which mean the same thing only within one
  // space.
  if (!space || target->GetDCSpace() != space) return false;
  uint8_t* r = VRecord();
  if (!r) return false;
  TK_RArray* vals = K_GetRArrayAt(r);
  const int32_t newCount = target->Count();
  std::vector<int32_t> newOrder, initPos, freePos;
  // Works out where each value goes while the old subspace is still linked. With old entries [4,
  // 7] and target entries [7, 9], position 0 takes the value from old position 1, and position 1
  // has no source and ends up in initPos.
  K_DCSChangeInfo(target->Inds(), newCount, old->Inds(), old->Count(), space->ItemsCount(), TK_RArray::ALength(vals),
                  newOrder, initPos, freePos);
  TK_MoveScope scope;
  if (vals)
    vals->ReorderElems(newOrder.data(), newCount, freePos.data(), int32_t(freePos.size()), initPos.data(),
                       int32_t(initPos.size()));
  // Binding comes after the reordering because it only sets the length; done first, it could cut
  // off values that still lie along the old subspace.
  K_SetDVectorCSS(target, r);
  if (vals && !initPos.empty()) {
    const int32_t first = initPos[0];
    // The place is freed first because GetUndefValue writes over it without releasing. The other
    // added positions then copy this one value through SetElems.
    vals->FreeElems(first, 1);
    GetUndefValue(vals->ElemPtr(first));
    for (size_t i = 1; i < initPos.size(); ++i) vals->SetElems(vals->ElemPtr(first), false, initPos[i], 1);
  }
  K_SetChangeSubTreeFlags(this, 0);
  return !initPos.empty();
}

// ---------------------------------------------------------------- TK_UDSSTable

TK_UDSSTable::TK_UDSSTable() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | K_UDSSTableCI;
  ImgInd = 31;
}

uint8_t* TK_UDSSTable::TRecord() const {
  return DVCheckedRecord(R.get(), 12, [](const TK_UDFieldsDescr* d) {
    // the element type as one type pair (8 bytes) or as two 32-bit fields
    return DVFieldIs(d, 0, 0, DVIsRefType) &&
           (DVFieldIs(d, 1, 4, DVIsTypeCodeType) || (DVFieldIs(d, 1, 4, DVIsIntType) && DVFieldIs(d, 2, 8, DVIsIntType)));
  });
}

TK_UDDCSSpace* TK_UDSSTable::GetDCSSpace() const {
  const uint8_t* r = TRecord();
  return r ? K_AsDCSSpace(K_GetUDRefAt(r)) : nullptr;
}

TK_SPLDataType TK_UDSSTable::GetElemType() const {
  TK_SPLDataType t;
  if (const uint8_t* r = TRecord()) std::memcpy(&t, r + 4, 8);
  return t;
}

TK_UDVector* TK_UDSSTable::CreateVector(std::string_view name, const void* initValue, TK_SPLDataType elemType,
                                        TK_SPLDataType recType, int classCode) {
  const TK_SPLDataType fixed = GetElemType();
  // A type fixed by the table replaces the caller's silently, so initValue must then point to a
  // value of the fixed type.
  if (fixed.TypeCode != 0 || fixed.TypeFlags != 0) elemType = fixed;
  return K_CreateDCSSVector(GetDCSSpace(), name, initValue, elemType, recType, classCode);
}

// ---------------------------------------------------------------- creation

TK_UDVector* K_CreateUDVector(std::string_view name, int32_t count, const void* initValue, TK_SPLDataType elemType,
                              TK_SPLDataType recType, int classCode) {
  if (recType.TypeCode == 0 && recType.TypeFlags == 0) recType = K_GetSPLTypeCode("TK_DVector");
  TN_UDBase* o = K_CreateUDByClassCode(classCode);
  TK_UDVector* v = K_AsUDVector(o);
  if (!v) {
    if (o) TN_UDBase::ReleaseRef(o);
    P3_ASSERT(false, "Not a vector class");
  }
  v->InitByType(1, false, recType);
  v->R->InitElems(0, -1);
  v->SetDefParams();
  // The layout check needs element 0, so it can run only after InitByType has made the record.
  uint8_t* r = v->VRecord();
  if (!r) {
    TN_UDBase::ReleaseRef(v);
    P3_ASSERT(false, "Not a vector record type");
  }
  v->ObjName = name;
  // with a first value every element is written once, as it is filled
  TK_RArray* vals = K_RCreateByTypeCode(initValue || count < 0 ? 0 : count, 1, elemType);
  if (vals && initValue) vals->ASetLengthFilled(count, initValue);
  TK_RArray* old = K_GetRArrayAt(r);
  K_PutRArrayAt(r, vals);
  TK_RArray::ARelease(old);
  return v;
}

TK_UDVector* K_CreateDCSSVector(TK_UDDCSSpace* css, std::string_view name, const void* initValue,
                                TK_SPLDataType elemType, TK_SPLDataType recType, int classCode) {
  if (recType.TypeCode == 0 && recType.TypeFlags == 0) recType = K_GetSPLTypeCode("TK_DSSVector");
  // Sizing the values from the subspace here means the binding below finds the right length and
  // leaves the filled values alone. A nil subspace gives a vector without values.
  TK_UDVector* v = K_CreateUDVector(name, css ? css->VLength() : 0, initValue, elemType, recType, classCode);
  K_SetDVectorCSS(css, v->VRecord());
  return v;
}

void K_SetDVectorCSS(TK_UDDCSSpace* css, void* record) {
  if (!record) return;
  auto* r = static_cast<uint8_t*>(record);
  // An equal link returns before the resize, so after a change of the subspace's own entries this
  // call does not adjust the values; RebuildByInds does that.
  if (K_GetUDRefAt(r + 4) == css) return;
  K_SetUDRefField(r + 4, css, true);
  if (TK_RArray* vals = K_GetRArrayAt(r)) vals->ASetLength(css ? css->VLength() : 0);
}

TK_UDSSTable* K_CreateUDSSTable(TK_UDDCSSpace* css, std::string_view name, int classCode, TK_SPLDataType elemType,
                                TK_SPLDataType recType) {
  if (recType.TypeCode == 0 && recType.TypeFlags == 0) recType = K_GetSPLTypeCode("TK_DSSTable");
  TN_UDBase* o = K_CreateUDByClassCode(classCode);
  auto* t = o && (o->ClassFlags & K_RArrayObjBit) ? dynamic_cast<TK_UDSSTable*>(o) : nullptr;
  if (!t) {
    if (o) TN_UDBase::ReleaseRef(o);
    P3_ASSERT(false, "Not a subspace table class");
  }
  t->InitByType(1, false, recType);
  t->R->InitElems(0, -1);
  t->SetDefParams();
  uint8_t* r = t->TRecord();
  if (!r) {
    TN_UDBase::ReleaseRef(t);
    P3_ASSERT(false, "Not a subspace table record type");
  }
  t->ObjName = name;
  K_SetUDRefField(r, css, true);
  // The type pair is written as eight bytes from offset 4, which fits both accepted layouts: one
  // pair field or two 32-bit fields.
  std::memcpy(r + 4, &elemType, 8);
  return t;
}

// ---------------------------------------------------------------- vectors of a subspace

const std::vector<TK_UDVector*>& TK_BuildCSSUDVList::Build(TN_UDBase* root, TK_UDDCSSpace* css) {
  list_.clear();
  CSS = css;
  if (!root) return list_;
  // Position of CSS by record type (-1: none); a field looked up by name.
  std::unordered_map<int32_t, int32_t> cssPos;
  // Finds the reference by field name, so it may lie elsewhere than offset 4. The offset, or -1
  // for an unsuitable type, is cached, so each record type is looked up once per build.
  auto cssOf = [&](TK_UDVector* v) -> TN_UDBase* {
    const TK_RArray* a = v->R.get();
    if (!a || a->ElemCount < 1 || a->ElemSType.LowFlags() != 0) return nullptr;
    const int32_t code = a->ElemSType.TypeCode;
    auto it = cssPos.find(code);
    if (it == cssPos.end()) {
      int32_t pos = -1;
      if (TK_UDFieldsDescr* d = K_GetTypeDescr(code)) {
        const int32_t i = d->IndexOfField("CSS");
        if (i >= 0 && DVFieldIs(d, i, d->FDFieldsArray[size_t(i)].FieldPos, DVIsRefType)) {
          pos = d->FDFieldsArray[size_t(i)].FieldPos;
          // The four-byte reference must lie wholly inside the element before it is read.
          if (pos < 0 || pos + 4 > a->ElemSize) pos = -1;
        }
      }
      it = cssPos.emplace(code, pos).first;
    }
    return it->second < 0 ? nullptr : K_GetUDRefAt(static_cast<uint8_t*>(a->ElemPtr(0)) + it->second);
  };
  // Depth-first over owned entries; the matched vectors are not entered.
  std::vector<TN_UDBase*> stack{root};
  while (!stack.empty()) {
    TN_UDBase* o = stack.back();
    stack.pop_back();
    if (TK_UDVector* v = K_AsUDVector(o)) {
      // Marker keeps a vector from being listed twice. It has to be 0 on entry and is put back to
      // 0 before the list is returned.
      if (v->Marker == 0 && css && cssOf(v) == css) {
        v->Marker = 1;
        list_.push_back(v);
        continue;
      }
    }
    // Pushing from last to first makes the stack yield children in directory order. The owner test
    // skips mere links, such as the entries of a "Vectors" folder, so the walk follows ownership
    // only.
    for (int i = o->DirHigh(); i >= 0; --i) {
      TN_UDBase* c = o->GetDEChild(i);
      if (c && c->Owner == o) stack.push_back(c);
    }
  }
  for (TK_UDVector* v : list_) v->Marker = 0;
  return list_;
}

// ---------------------------------------------------------------- filter items

bool TK_UDDCSProjFilterItem::Check(TN_UDBase* obj) {
  // Subspaces are vectors too and pass K_IsDCSProjection, so they need their own exclusion.
  return K_AsUDVector(obj) && !K_AsDCSSpace(obj) && K_IsDCSProjection(obj);
}

bool TK_UDDCSProjFilterItem1::Check(TN_UDBase* obj) {
  if (!TK_UDDCSProjFilterItem::Check(obj)) return false;
  TK_UDDCSSpace* css = K_AsUDVector(obj)->GetDCSSpace();
  // The owner's space is the source and the space of CSS the destination.
  return css && css->GetDCSpace() == K_GetOwnerDCSpace(obj);
}
