// Code dimensions (TK_UDCDIM): the element texts, the full sub-dimension,
// per-element vectors of child correspondences and blocks, index-list
// normalisation and ChangeElems, which carries a reordering, insertion or
// deletion of elements through every object of the current archive.
#include <algorithm>
#include <cstring>

#include "codes/dimension_classes.h"
#include "codes/space_indexes.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "tree/typed_values.h"

namespace {

constexpr std::string_view kFullCSDimName = "@FullCSDim";

// The TK_CDim record: three 4-byte array slots.
uint8_t* CDimRecord(const TK_UDCDIM* d) {
  // The size test covers all three slots, so callers may read offsets 0, 4 and 8 without checking
  // again.
  if (!d->R || d->R->ElemCount < 1 || d->R->ElemSize < 12) return nullptr;
  return static_cast<uint8_t*>(d->R->ElemPtr(0));
}

// The text list k (0 codes, 1 names, 2 third texts) when it is an array of String.
TK_RArray* CDimTexts(const TK_UDCDIM* d, int k) {
  // A slot with another element type counts as absent; SetElemCount then replaces it with a String
  // array.
  uint8_t* rec = CDimRecord(d);
  TK_RArray* a = rec ? K_GetRArrayAt(rec + 4 * k) : nullptr;
  return a && a->ElemSType.TypeCode == K_isString && a->ElemSType.LowFlags() == 0 ? a : nullptr;
}

// A child of that name counts only if it is a sub-dimension whose array has the expected layout;
// otherwise the callers act as if there were none.
TK_UDCSDim* FindFullCSDim(TK_UDCDIM* d) {
  TK_UDCSDim* cs = K_AsUDCSDim(d->DirChildByObjName(kFullCSDimName));
  return cs && K_IsCDRelLayout(cs->R.get()) ? cs : nullptr;
}

void SetInfo(TK_CDimElemsInfo& info, TK_RArray* a, void* data, int32_t step, int32_t count) {
  info.Array = a;
  info.Data = data;
  info.Step = step;
  info.Count = count;
}

// The whole of an array as a vector.
bool ArrayInfo(TK_CDimElemsInfo& info, TK_RArray* a) {
  if (!a) return false;
  SetInfo(info, a, a->FirstElemPtr(), a->ElemSize, a->ElemCount);
  return true;
}

}  // namespace

void TK_UDCDIM::SetDefParams() {
  TK_UDRArray::SetDefParams();
  uint8_t* rec = CDimRecord(this);
  if (!rec) return;
  TK_MoveScope scope;
  for (int k = 0; k < 3; ++k) {
    TK_RArray* old = K_GetRArrayAt(rec + 4 * k);
    // The new array goes into the slot before the old one is released, so the record does not
    // point at a released array in between.
    K_PutRArrayAt(rec + 4 * k, K_RCreateByTypeCode(0, 0, TK_SPLDataType(K_isString, 0)));
    TK_RArray::ARelease(old);
  }
  workInds_.clear();
}

int TK_UDCDIM::OwnChildRefs() const {
  int n = 0;
  auto* self = const_cast<TK_UDCDIM*>(this);
  for (int i = 0, len = DirLength(); i < len; ++i) {
    TN_UDBase* c = self->DirChild(i);
    // Directory entries owned by another object are passed over, and so are relations and
    // sub-dimensions of other dimensions: only references from this dimension's own children back
    // to itself count.
    if (!c || c->Owner != this) continue;
    TK_UDCSDim* cs = K_AsUDCSDim(c);
    TK_RArray* ra = cs ? cs->R.get() : nullptr;
    if (ra && ra->CountsUDRefs() && !K_AsUDCDRel(c) && K_GetCSDimCDim(ra) == this) ++n;
  }
  return n;
}

TK_UDCDIM* TK_UDCDIM::CreateAndInit(std::string_view name, TN_UDBase* owner, std::string_view aliase) {
  TK_SPLDataType t = K_GetCachedSPLType("TK_CDim");
  auto* d = static_cast<TK_UDCDIM*>(K_CreateUDByTypeCode(1, K_UDCDimCI, true, t));
  K_CSNameAndJoin(d, name, aliase, owner);
  // Done after joining the owner. A dimension without an owner gets its full sub-dimension later,
  // when GetFullCSDim is first called.
  if (owner) d->GetFullCSDim();
  return d;
}

// The codes list alone defines the element count; SetElemCount keeps the other two lists at the
// same length.
int32_t TK_UDCDIM::ElemCount() const { return TK_RArray::ALength(CDimTexts(this, 0)); }

// During a reordering this comes after ChangeElems, which still needs the old count. A negative n
// is taken as 0, and a missing or wrongly typed list is replaced by an empty one before it is
// sized.
void TK_UDCDIM::SetElemCount(int32_t n) {
  uint8_t* rec = CDimRecord(this);
  if (!rec) return;
  n = std::max(n, 0);
  for (int k = 0; k < 3; ++k) {
    TK_RArray* a = CDimTexts(this, k);
    if (!a) {
      TK_MoveScope scope;
      TK_RArray* old = K_GetRArrayAt(rec + 4 * k);
      a = K_RCreateByTypeCode(0, 0, TK_SPLDataType(K_isString, 0));
      K_PutRArrayAt(rec + 4 * k, a);
      TK_RArray::ARelease(old);
    }
    a->ASetLength(n);
  }
  workInds_.clear();
}

int32_t* TK_UDCDIM::GetWorkInds() {
  const size_t n = size_t(ElemCount());
  // The fill with -1 happens only when the size changes; otherwise the values are those the last
  // user left. A resize may also move the storage, so do not keep the pointer across a change of
  // the element count.
  if (workInds_.size() != n) workInds_.assign(n, -1);
  return workInds_.data();
}

TK_UDCSDim* TK_UDCDIM::GetFullCSDim() {
  if (TK_UDCSDim* f = FindFullCSDim(this)) return f;
  return CreateCSDim();
}

TK_UDCSDim* TK_UDCDIM::CreateCSDim(std::string_view name, int32_t count, std::string_view aliase, TN_UDBase* owner) {
  // Declared outside the block because aliase is only a view and must stay valid until
  // CreateAndInit is called.
  std::string fullAliase;
  if (name.empty() && !owner) {
    if (TK_UDCSDim* f = FindFullCSDim(this)) return f;
    name = kFullCSDimName;
    fullAliase = p3::Ru("Полный набор элементов");
    aliase = fullAliase;
    owner = this;
    count = -1;
  }
  const bool full = count < 0;
  if (full) count = ElemCount();
  if (aliase.empty()) aliase = name;
  TK_UDCSDim* cs = TK_UDCSDim::CreateAndInit(name, this, count, aliase, owner);
  if (full) {
    SetFullCSDim(count, cs);
    // Byte 4 of the attributes is the list kind. The identity list is ascending and free of
    // repeats, so it qualifies as an ordered set.
    if (K_IsCDRelLayout(cs->R.get())) static_cast<uint8_t*>(cs->R->AttrsPtr())[4] = uint8_t(K_cdrSSet);
  }
  return cs;
}

// Without csdim it works on the existing full sub-dimension and does nothing if there is none; it
// does not create one. For n = 3 the list becomes 0, 1, 2.
void TK_UDCDIM::SetFullCSDim(int32_t n, TK_UDCSDim* csdim) {
  if (!csdim) csdim = FindFullCSDim(this);
  if (!csdim || !K_IsCDRelLayout(csdim->R.get())) return;
  TK_RArray* a = csdim->R.get();
  a->HighColumn = 0;
  a->ASetLength(std::max(n, 0));
  for (int32_t i = 0; i < a->ElemCount; ++i) std::memcpy(a->ElemPtr(i), &i, 4);
}

bool TK_UDCDIM::GetElemsInfo(TK_CDimElemsInfo& info, TN_UDBase* keyObj, int32_t keyInd) {
  if (!keyObj) {
    switch (keyInd) {
      // This query can change the tree: GetFullCSDim adds the child when it is absent.
      case -1: return ArrayInfo(info, GetFullCSDim()->R.get());
      case 0: return ArrayInfo(info, CDimTexts(this, 0));
      case 1:
      case 3: return ArrayInfo(info, CDimTexts(this, 1));
      case 2: return ArrayInfo(info, CDimTexts(this, 2));
      default: return false;
    }
  }
  for (int i = 0, n = DirLength(); i < n; ++i) {
    TN_UDBase* c = GetDEChild(i);
    if (TK_UDCDCor* cor = K_AsUDCDCor(c)) {
      uint8_t* rec = K_GetCDCorRecord(cor);
      if (!rec) continue;
      TK_RArray* sec = K_GetCDCorSecondary(cor);
      int32_t keyCDInd;
      std::memcpy(&keyCDInd, rec + 12, 4);
      // The record holds the key object at offset 8 and the key index at 12. With keyInd -1 the
      // stored key is ignored, and the correspondence matches when its secondary list lies over
      // keyObj.
      const bool match = keyInd != -1 ? K_GetUDRefAt(rec + 8) == keyObj && keyCDInd == keyInd
                                      : K_GetCSDimCDim(sec) == keyObj;
      if (match && sec) return ArrayInfo(info, sec);
      continue;
    }
    TK_UDCSDBlock* blk = K_AsUDCSDBlock(c);
    if (!blk || !K_IsDBlockRArray(blk->R.get())) continue;
    TK_RArray* ra = blk->R.get();
    const int32_t cols = ra->AColCount(), rows = ra->ARowCount();
    TK_RArray* fix = K_GetDBlockFixCDRel(ra);
    const int32_t fixCol = fix ? K_IndexOfCDRelCDim(fix, keyObj, 0) : -1;
    // keyObj is not among the block's fixed dimensions, so it is looked for on the axes, columns
    // first.
    if (fixCol < 0) {
      TK_RArray* ca = K_GetDBlockColsCSDim(ra);
      const int32_t col = K_GetCSDimCDim(ca) == keyObj ? K_IndexOfCSDimItem(ca, keyInd) : -1;
      if (col >= 0) {
        if (col >= cols || rows == 0) continue;  // an axis longer than the matrix
        // A column is read downwards, so the step is a whole row: 8-byte cells in 5 columns give a
        // step of 40 bytes and one value per row.
        SetInfo(info, ra, ra->MatrElemPtr(col, 0), ra->ElemSize * cols, rows);
        return true;
      }
      TK_RArray* rw = K_GetDBlockRowsCSDim(ra);
      const int32_t row = K_GetCSDimCDim(rw) == keyObj ? K_IndexOfCSDimItem(rw, keyInd) : -1;
      if (row >= 0 && row < rows) {
        // Cells of a row are adjacent, so the step is one cell and there is one value per column.
        SetInfo(info, ra, ra->MatrElemPtr(0, row), ra->ElemSize, cols);
        return true;
      }
      continue;
    }
    // keyObj is fixed for the whole block: the first row of the fixing relation names its element.
    // If that is keyInd, all the cells together form the vector.
    int32_t v = -1;
    if (fix->ElemCount > fixCol) std::memcpy(&v, fix->ElemPtr(fixCol), 4);
    if (v == keyInd && keyInd >= 0) return ArrayInfo(info, ra);
  }
  return false;
}

// Falls back to the names, so a caller that only needs something to show gets a vector whenever
// the names list exists.
bool TK_UDCDIM::GetElemsInfoDef(TK_CDimElemsInfo& info, TN_UDBase* keyObj, int32_t keyInd) {
  if (GetElemsInfo(info, keyObj, keyInd)) return true;
  return GetElemsInfo(info, nullptr, 1);
}

int32_t TK_UDCDIM::NormCSDimInds(int32_t oldType, int32_t* inds, int32_t newType, int32_t count) {
  if (oldType == newType || count <= 0) return count;
  const int32_t n = ElemCount();
  if (newType == K_cdrSSet) {
    // Marks first and writes afterwards, so overwriting the input is harmless. With 5 elements, 3,
    // 1, 3, 7 becomes 1, 3 and the result is 2: sorted, without the repeat and the index out of
    // range.
    std::vector<char> present(size_t(n), 0);
    for (int32_t i = 0; i < count; ++i)
      if (inds[i] >= 0 && inds[i] < n) present[size_t(inds[i])] = 1;
    int32_t out = 0;
    for (int32_t e = 0; e < n; ++e)
      if (present[size_t(e)]) inds[out++] = e;
    return out;
  }
  // Only a plain list can need repeats removed here. The first occurrence stays, so 3, 1, 3, 7
  // becomes 3, 1; out never passes i, which makes the rewrite in place possible.
  if (oldType != K_cdrList) return count;
  std::vector<char> seen(size_t(n), 0);
  int32_t out = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t e = inds[i];
    if (e < 0 || e >= n || seen[size_t(e)]) continue;
    seen[size_t(e)] = 1;
    inds[out++] = e;
  }
  return out;
}

void TK_UDCDIM::MapIndsToOldPos(int32_t* dest, const int32_t* newInds, int32_t newCount, const int32_t* oldInds,
                                int32_t oldCount) {
  // Lends the scratch vector of GetWorkInds, so values a caller keeps there may be lost.
  K_MapIndsToOldPos(dest, newInds, newCount, oldInds, oldCount, GetWorkInds(), ElemCount());
}

void TK_UDCDIM::BuildCSDimChangeInfo(const int32_t* newInds, int32_t newCount, const int32_t* oldInds,
                                     int32_t oldCount, std::vector<int32_t>& newOrder, std::vector<int32_t>& initPos,
                                     std::vector<int32_t>& freePos) {
  K_BuildCSDimChangeInfo(newInds, newCount, oldInds, oldCount, newOrder, initPos, freePos, GetWorkInds(),
                         ElemCount());
}

bool TK_UDCDIM::IsDependentCSDim(TN_UDBase* obj, bool withRelations) {
  TK_UDCSDim* cs = K_AsUDCSDim(obj);
  if (!cs) return false;
  TK_RArray* ra = cs->R.get();
  if (K_AsUDCDRel(obj)) {
    if (!withRelations) return false;
    if (K_IndexOfCDRelCDim(ra, this, 0) >= 0) return true;
    TN_UDBase* cu = K_GetCDRelCUDCSDim(ra);
    // A relation also depends through the sub-dimension attached to it. The test against obj and
    // the false argument stop the recursion after one level, even if a relation refers to itself.
    return cu && cu != obj && IsDependentCSDim(cu, false);
  }
  if (K_GetCSDimCDim(ra) != this) return false;
  // The full sub-dimension is left out because ChangeElems lists it and sets its change info
  // itself.
  return !(cs->ObjName.view() == kFullCSDimName && cs->Owner == this);
}

namespace {
void ChangeElemsVisit(TN_UDBase* obj, void* data) {
  auto* d = static_cast<TK_UDCDIM*>(data);
  // The cast is valid because IsDependentCSDim accepts only sub-dimensions and relations. The
  // object is listed before its conversion, so its change info gets cleared at the end.
  if (d->IsDependentCSDim(obj, true)) d->Dependents.push_back(static_cast<TK_UDCSDim*>(obj));
  obj->CDimIndsConv(d, d->ConvInds.data(), d->DeleteMode);
}
}  // namespace

bool TK_UDCDIM::ChangeElems(const int32_t* newOrder, int32_t newCount, bool deleteFlag) {
  TK_CDimChangeScope scope;
  if (!scope.Entered()) return false;
  // Created only after the scope was entered: a refused nested call must not wipe the ConvInds and
  // Dependents of the change already running on this dimension.
  p3::ScopeExit end([this] {
    ConvInds.clear();
    Dependents.clear();
    DeleteMode = false;
  });
  const int32_t oldCount = ElemCount();
  newCount = std::max(newCount, 0);
  DeleteMode = deleteFlag;
  // An old index outside the dimension names no element: a new one.
  std::vector<int32_t> order(size_t(newCount), -1);
  for (int32_t j = 0; j < newCount; ++j)
    if (newOrder[j] >= 0 && newOrder[j] < oldCount) order[size_t(j)] = newOrder[j];
  // With 4 old elements and order 2, -1, 0, ConvInds becomes 2, -1, 0, -1, freePos 1, 3 and
  // initPos 1. If two positions name one old element, the later one stays.
  ConvInds.assign(size_t(std::max(newCount, oldCount)), -1);
  for (int32_t j = 0; j < newCount; ++j)
    if (order[size_t(j)] >= 0) ConvInds[size_t(order[size_t(j)])] = j;

  TK_UDCSDim* full = GetFullCSDim();
  Dependents.push_back(full);
  std::vector<int32_t> freePos, initPos;
  for (int32_t i = 0; i < oldCount; ++i)
    if (ConvInds[size_t(i)] < 0) freePos.push_back(i);
  for (int32_t j = 0; j < newCount; ++j)
    if (order[size_t(j)] < 0) initPos.push_back(j);
  // The full sub-dimension gets its change info and new identity list before the scan, so that
  // data laid along it can follow when visited. ElemCount still returns the old count throughout.
  full->SetCDimChangeInfo(order.data(), newCount, freePos.data(), int32_t(freePos.size()), initPos.data(),
                          int32_t(initPos.size()));
  SetFullCSDim(newCount, full);

  // The scan reaches sub-dimensions and relations before other objects, so their change info can
  // be in place when the data that follows it is visited.
  K_ScanCDimChange(&ChangeElemsVisit, this);
  for (TK_UDCSDim* d : Dependents) d->ClearCDimChangeInfo();
  return true;
}
