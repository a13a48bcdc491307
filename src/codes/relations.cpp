// Sub-dimensions, relations and correspondences: their construction, their
// change info, and their share of a dimension change (CDimIndsConv) and of a
// sub-dimension or row edit (CDimLinkedDataRebuild, SetInds, SetRowsChange).
#include <algorithm>
#include <cstring>

#include "codes/dimension_classes.h"
#include "codes/space_indexes.h"
#include "tree/typed_values.h"

namespace {

// Puts ra in place of the object's array and releases the old one only after R has been switched;
// a null ra leaves the object as it was.
void CSReplaceR(TK_UDRArray* o, TK_RArray* ra) {
  if (!ra) return;
  TK_RArray* old = o->R.get();
  o->R = ra;
  if (old) TK_RArray::ARelease(old);
}

void CSSetInt(TK_RArray* a, int32_t i, int32_t v) { std::memcpy(a->ElemPtr(i), &v, 4); }

// The result is a copy, which callers rely on when they resize or overwrite the array afterwards.
// Entries are read as 4-byte integers.
std::vector<int32_t> CSList(const TK_RArray* a) {
  std::vector<int32_t> v(size_t(TK_RArray::ALength(a)));
  if (!v.empty()) std::memcpy(v.data(), a->ElemsBufPtr(), v.size() * 4);
  return v;
}

// A one-column list keeps the entries at the given positions, in their order
// (a position beyond it gives -1).
void CSKeepPositions(TK_RArray* a, const std::vector<int32_t>& pos) {
  if (!a) return;
  // The old entries are copied first because the array is resized and refilled in place: {7, 8, 9}
  // with positions {2, 0, 5} becomes {9, 7, -1}.
  const std::vector<int32_t> old = CSList(a);
  a->HighColumn = 0;
  a->ASetLength(int32_t(pos.size()));
  for (size_t i = 0; i < pos.size(); ++i)
    CSSetInt(a, int32_t(i), pos[i] >= 0 && size_t(pos[i]) < old.size() ? old[size_t(pos[i])] : -1);
}

// Adapter that lets K_ScanCDimChange call the rebuild method of each object it visits.
void CSVisitRebuild(TN_UDBase* obj, void*) { obj->CDimLinkedDataRebuild(); }

}  // namespace

// ---------------------------------------------------------------- sub-dimensions

TK_UDCSDim* TK_UDCSDim::CreateAndInit(std::string_view name, TN_UDBase* cdim, int32_t count, std::string_view aliase,
                                      TN_UDBase* owner) {
  auto* cs = static_cast<TK_UDCSDim*>(K_CreateUDByTypeCode(0, K_UDCSDimCI, true, K_GetCSDimType()));
  CSReplaceR(cs, K_CreateCSDimRArray(cdim, K_cdrSet, true));
  cs->ASetLength(std::max(count, 0));
  K_CSNameAndJoin(cs, name, aliase, owner);
  return cs;
}

bool TK_UDCSDim::GetCDimChangeInfo(const int32_t*& newOrder, int32_t& newCount, const int32_t*& freeInds,
                                   int32_t& freeCount, const int32_t*& initInds, int32_t& initCount) {
  // The pointers handed out lead into this object's own lists, so a caller that may cause those
  // lists to change must copy them first. An empty list is given as null with count 0, and on
  // false the outputs are not set.
  if (!CDChangeValid) return false;
  newOrder = CDChangeNewOrder.empty() ? nullptr : CDChangeNewOrder.data();
  newCount = int32_t(CDChangeNewOrder.size());
  freeInds = CDChangeFreeInds.empty() ? nullptr : CDChangeFreeInds.data();
  freeCount = int32_t(CDChangeFreeInds.size());
  initInds = CDChangeInitInds.empty() ? nullptr : CDChangeInitInds.data();
  initCount = int32_t(CDChangeInitInds.size());
  return true;
}

bool TK_UDCSDim::CDimIndsConv(TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag) {
  if (!cdim || K_GetCSDimCDim(R.get()) != cdim) return false;
  // Relations and correspondences also call this for the sub-dimension they refer to, so it can be
  // reached several times in one change. Without this test the already converted indexes would go
  // through convInds again.
  if (CDChangeDone) return CDChangeValid;
  MarkChangeDone();
  std::vector<int32_t> kept, freed;
  K_CSDimIndsConv(R.get(), cdim, convInds, K_CDimConvCount(cdim, convInds), deleteFlag, &kept, &freed);
  CDChangeNewOrder = std::move(kept);
  CDChangeFreeInds = deleteFlag ? std::move(freed) : std::vector<int32_t>();
  CDChangeInitInds.clear();
  // Without deletion the info is marked invalid, so GetCDimChangeInfo answers false and linked
  // data is not reordered.
  CDChangeValid = deleteFlag;
  return true;
}

bool TK_UDCSDim::SetInds(const int32_t* inds, int32_t count, bool rebuildLinked) {
  TK_CDimChangeScope scope;
  TK_RArray* ra = R.get();
  if (!scope.Entered() || !K_IsCDRelLayout(ra)) return false;
  count = std::max(count, 0);
  if (rebuildLinked) {
    // The change is worked out from the old list, and linked objects are rebuilt, before the array
    // below takes the new indexes.
    const std::vector<int32_t> old = CSList(ra);
    std::vector<int32_t> newOrder, initPos, freePos;
    if (TK_UDCDIM* d = K_AsUDCDim(K_GetCSDimCDim(ra))) {
      d->BuildCSDimChangeInfo(inds, count, old.data(), int32_t(old.size()), newOrder, initPos, freePos);
    } else {  // no dimension: the indexes themselves bound the scratch
      // The scratch must have a slot for every index of both lists: old {0, 4} and new {2, 7} give
      // top 8. Two empty lists give 0.
      int32_t top = 0;
      for (int32_t v : old) top = std::max(top, v + 1);
      for (int32_t i = 0; i < count; ++i) top = std::max(top, inds[i] + 1);
      std::vector<int32_t> work(static_cast<size_t>(top));
      K_BuildCSDimChangeInfo(inds, count, old.data(), int32_t(old.size()), newOrder, initPos, freePos, work.data(),
                             top);
    }
    SetCDimChangeInfo(newOrder.data(), int32_t(newOrder.size()), freePos.data(), int32_t(freePos.size()),
                      initPos.data(), int32_t(initPos.size()));
    // Visited objects fetch the lists through GetCDimChangeInfo, so the scan has to run after the
    // info is set and before it is cleared.
    K_ScanCDimChange(&CSVisitRebuild, nullptr);
  }
  ra->HighColumn = 0;
  ra->ASetLength(count);
  // The length is set before the copy, so inds must not point into this object's own array.
  if (count > 0) std::memcpy(ra->ElemsBufPtr(), inds, size_t(count) * 4);
  ClearCDimChangeInfo();
  return true;
}

// ---------------------------------------------------------------- relations

void K_CDRelLinkedDataRebuild(TK_RArray* ra) {
  TK_UDCSDim* cs = K_AsUDCSDim(K_GetCDRelCUDCSDim(ra));
  const int32_t *no, *fr, *in;
  int32_t nn, nf, ni;
  // Nothing happens when the rows follow no sub-dimension, when that sub-dimension holds this very
  // array, or when it has no valid change to pass on.
  if (!cs || cs->R.get() == ra || !cs->GetCDimChangeInfo(no, nn, fr, nf, in, ni)) return;
  const std::vector<int32_t> order(no, no + nn);  // the lists may be the relation's own
  const std::vector<int32_t> freed(fr, fr + nf), init(in, in + ni);
  // The old row count must be read before ReorderRows, because entries of order are checked
  // against it afterwards. With 2 old rows, 3 columns and order {1, -1}, new row 1 has no source
  // and its cells 3 to 5 become -1.
  const int32_t oldRows = ra->ARowCount(), cols = ra->AColCount();
  ra->ReorderRows(order.data(), nn, freed.data(), nf, init.data(), ni);
  // a row without an old one holds no element
  for (int32_t j = 0; j < nn && j < ra->ARowCount(); ++j)
    if (order[size_t(j)] < 0 || order[size_t(j)] >= oldRows)
      for (int32_t c = 0; c < cols; ++c) CSSetInt(ra, j * cols + c, -1);
}

TK_UDCDRel* TK_UDCDRel::CreateAndInit(std::string_view name, TN_UDBase* const* cdims, int32_t count,
                                      std::string_view aliase, TN_UDBase* owner) {
  auto* rel = static_cast<TK_UDCDRel*>(K_CreateUDByTypeCode(0, K_UDCDRelCI, true, K_GetCDRelType()));
  // The relation starts without columns; the dimensions are added below in one call, which is
  // skipped when there are none.
  CSReplaceR(rel, K_CreateCDRelRArray(nullptr, 0, K_cdrSet, true));
  std::vector<p3::HRef> refs;
  for (int32_t i = 0; i < count; ++i) refs.push_back(p3::HeapRef(cdims[i]));
  if (!refs.empty()) K_CDRelAddCDims(rel->R.get(), refs.data(), count, 4);
  K_CSNameAndJoin(rel, name, aliase, owner);
  return rel;
}

bool TK_UDCDRel::CDimIndsConv(TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag) {
  if (CDChangeDone) return CDChangeValid;
  TK_RArray* ra = R.get();
  if (!cdim || !K_IsCDRelLayout(ra)) return false;
  const int32_t convCount = K_CDimConvCount(cdim, convInds);
  TN_UDBase* cu = K_GetCDRelCUDCSDim(ra);
  // The sub-dimension that the rows follow is converted first, as its result decides which rows
  // remain. The test against this stops the relation from calling itself endlessly.
  if (cu && cu != this && K_AsUDCSDim(cu) && cu->CDimIndsConv(cdim, convInds, deleteFlag)) {
    // Rows are reordered before the cells are converted, because the sub-dimension's lists count
    // the rows as they stood before the change.
    CDimLinkedDataRebuild();
    K_CDRelIndsConv(ra, cdim, convInds, convCount, nullptr, nullptr, deleteFlag);
    MarkChangeDone();
    return true;
  }
  const bool hasCol = K_IndexOfCDRelCDim(ra, cdim, 0) >= 0;
  std::vector<int32_t> freed, kept;
  const bool res = K_CDRelIndsConv(ra, cdim, convInds, convCount, &freed, &kept, deleteFlag);
  // A relation without a column of this dimension records no change of its own and is not marked
  // as done.
  if (!hasCol) return res;
  MarkChangeDone();
  CDChangeNewOrder = std::move(kept);
  // Freed rows are passed on only when the conversion reports a row change; otherwise the info is
  // invalid and dependants keep their order.
  CDChangeFreeInds = res ? std::move(freed) : std::vector<int32_t>();
  CDChangeInitInds.clear();
  CDChangeValid = res;
  return res;
}

void TK_UDCDRel::CDimLinkedDataRebuild() {
  TK_UDCSDim* cs = K_AsUDCSDim(K_GetCDRelCUDCSDim(R.get()));
  const int32_t *no, *fr, *in;
  int32_t nn, nf, ni;
  if (!cs || cs == this || !cs->GetCDimChangeInfo(no, nn, fr, nf, in, ni)) return;
  K_CDRelLinkedDataRebuild(R.get());
  // The same lists are recorded here too, so data linked to this relation's rows can follow the
  // same reordering.
  SetCDimChangeInfo(no, nn, fr, nf, in, ni);
}

// Turns the new-to-old row map into change info and has linked objects rebuild from it; the method
// does not itself reorder the rows of R.
bool TK_UDCDRel::SetRowsChange(const int32_t* newToOld, int32_t newCount) {
  TK_CDimChangeScope scope;
  if (!scope.Entered() || !K_IsCDRelLayout(R.get())) return false;
  const int32_t rows = R->ARowCount();
  newCount = std::max(newCount, 0);
  // For 3 old rows and newToOld {2, -1, 0}, order is {2, -1, 0}, init is {1} because new row 1 has
  // no source, and freed is {1} because nothing names old row 1. Numbers outside the old rows
  // count as -1.
  std::vector<int32_t> order(size_t(newCount), -1), init, freed;
  std::vector<char> named(size_t(rows), 0);
  for (int32_t j = 0; j < newCount; ++j) {
    const int32_t o = newToOld[j];
    if (o >= 0 && o < rows) {
      order[size_t(j)] = o;
      named[size_t(o)] = 1;
    } else {
      init.push_back(j);  // a row with no old one
    }
  }
  for (int32_t r = 0; r < rows; ++r)
    if (!named[size_t(r)]) freed.push_back(r);
  SetCDimChangeInfo(order.data(), newCount, freed.data(), int32_t(freed.size()), init.data(), int32_t(init.size()));
  K_ScanCDimChange(&CSVisitRebuild, nullptr);
  ClearCDimChangeInfo();
  return true;
}

// ---------------------------------------------------------------- correspondences

uint8_t* K_GetCDCorRecord(TN_UDBase* cor) {
  TK_UDCDCor* c = K_AsUDCDCor(cor);
  // The 16 bytes cover what the methods below read: the primary reference at 0, the secondary
  // array at 4, a dimension reference at 8 and an index into that dimension at 12.
  if (!c || !c->R || c->R->ElemCount < 1 || c->R->ElemSize < 16) return nullptr;
  return static_cast<uint8_t*>(c->R->ElemPtr(0));
}

TK_RArray* K_GetCDCorPrimary(TN_UDBase* cor) {
  uint8_t* rec = K_GetCDCorRecord(cor);
  if (!rec) return nullptr;
  p3::HRef r = K_LoadRef(rec);
  if (!r) return nullptr;
  TK_RArray* a = nullptr;
  // The primary is either an array of the correspondence's own or a sub-dimension object whose
  // array is shared; both end as an array here.
  if (K_IsRArrayRef(r)) a = static_cast<TK_RArray*>(p3::HeapPtr(r));
  else if (TK_UDCSDim* cs = K_AsUDCSDim(static_cast<TN_UDBase*>(p3::HeapPtr(r)))) a = cs->R.get();
  return K_IsCDRelLayout(a) ? a : nullptr;
}

TK_RArray* K_GetCDCorSecondary(TN_UDBase* cor) {
  uint8_t* rec = K_GetCDCorRecord(cor);
  if (!rec) return nullptr;
  p3::HRef r = K_LoadRef(rec + 4);
  if (!r || !K_IsRArrayRef(r)) return nullptr;
  TK_RArray* a = static_cast<TK_RArray*>(p3::HeapPtr(r));
  return K_IsCDRelLayout(a) ? a : nullptr;
}

TK_UDCDCor* TK_UDCDCor::CreateAndInit(std::string_view name, TN_UDBase* primary, TN_UDBase* secondaryCDim,
                                      std::string_view aliase, TN_UDBase* owner) {
  auto* cor = static_cast<TK_UDCDCor*>(K_CreateUDByTypeCode(1, K_UDCDCorCI, true, K_GetCachedSPLType("TK_CDCor")));
  uint8_t* rec = K_GetCDCorRecord(cor);
  TK_UDCSDim* pcs = K_AsUDCSDim(primary);
  // Without a secondary dimension the correspondence maps the primary's dimension to itself.
  if (!secondaryCDim) secondaryCDim = pcs ? K_GetCSDimCDim(pcs->R.get()) : primary;
  if (rec) {
    TK_MoveScope scope;
    TK_RArray* sec = K_CreateCSDimRArray(secondaryCDim, K_cdrList, true);
    TK_RArray::ARelease(K_GetRArrayAt(rec + 4));
    K_PutRArrayAt(rec + 4, sec);
    if (pcs) {
      K_SetVArrayField(rec, p3::HeapRef(pcs), 1);
      const int32_t n = K_IsCDRelLayout(pcs->R.get()) ? pcs->R->ElemCount : 0;
      // Over a sub-dimension the secondary gets one entry per primary entry, numbered from 0:
      // three elements give {0, 1, 2}.
      if (sec) {
        sec->ASetLength(n);
        for (int32_t i = 0; i < n; ++i) CSSetInt(sec, i, i);
      }
    } else if (primary) {
      K_SetVArrayField(rec, p3::HeapRef(K_CreateCSDimRArray(primary, K_cdrSSet, true)), 0);
    }
    // -1 means that no index is chosen; CDimIndsConv keeps it at -1.
    const int32_t none = -1;
    std::memcpy(rec + 12, &none, 4);
  }
  K_CSNameAndJoin(cor, name, aliase, owner);
  return cor;
}

bool TK_UDCDCor::CDimIndsConv(TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag) {
  uint8_t* rec = K_GetCDCorRecord(this);
  if (!rec || !cdim) return false;
  const int32_t convCount = K_CDimConvCount(cdim, convInds);
  // If the dimension at offset 8 is the one changing, only the index at 12 is converted and the
  // lists are left alone. With convInds {0, -1, 1}, index 2 becomes 1 and index 1 becomes -1.
  if (K_GetUDRefAt(rec + 8) == cdim) {
    int32_t k;
    std::memcpy(&k, rec + 12, 4);
    k = k >= 0 && k < convCount ? convInds[k] : -1;
    std::memcpy(rec + 12, &k, 4);
    return false;
  }
  const p3::HRef pr = K_LoadRef(rec);
  const bool shared = pr && !K_IsRArrayRef(pr);
  TK_RArray* privatePrimary = nullptr;
  std::vector<int32_t> kept, freed;
  if (shared) {
    TN_UDBase* po = static_cast<TN_UDBase*>(p3::HeapPtr(pr));
    // A shared primary is converted by the object that owns it; the secondary then follows the
    // recorded order of its entries.
    if (K_AsUDCSDim(po) && po->CDimIndsConv(cdim, convInds, deleteFlag)) CDimLinkedDataRebuild();
  } else if ((privatePrimary = K_GetCDCorPrimary(this))) {
    // Both lists pair entry by entry, so positions deleted from a private primary must leave the
    // secondary too. If entries 0 and 2 of three are kept, the secondary also keeps its entries 0
    // and 2.
    if (K_CSDimIndsConv(privatePrimary, cdim, convInds, convCount, deleteFlag, &kept, &freed) && deleteFlag &&
        !freed.empty())
      CSKeepPositions(K_GetCDCorSecondary(this), kept);
  }
  // Along a shared list the secondary keeps its length: deleted elements
  // become -1 entries, so both lists pair entry by entry.
  const bool secDelete = deleteFlag && !shared;
  // The same holds the other way: entries the secondary loses are taken out of the private
  // primary.
  if (K_CSDimIndsConv(K_GetCDCorSecondary(this), cdim, convInds, convCount, secDelete, &kept, &freed) && secDelete &&
      !freed.empty())
    CSKeepPositions(privatePrimary, kept);
  // The result is false even when the lists were converted, and no change info is recorded for the
  // correspondence.
  return false;
}

void TK_UDCDCor::CDimLinkedDataRebuild() {
  uint8_t* rec = K_GetCDCorRecord(this);
  if (!rec) return;
  const p3::HRef pr = K_LoadRef(rec);
  // A private primary needs nothing here, since CDimIndsConv keeps its two lists in step.
  if (!pr || K_IsRArrayRef(pr)) return;
  TK_UDCSDim* cs = K_AsUDCSDim(static_cast<TN_UDBase*>(p3::HeapPtr(pr)));
  const int32_t *no, *fr, *in;
  int32_t nn, nf, ni;
  TK_RArray* sec = K_GetCDCorSecondary(this);
  if (!cs || !sec || !cs->GetCDimChangeInfo(no, nn, fr, nf, in, ni)) return;
  // Copied before the resize, as the new entries are picked from the old ones: {5, 6, 7} with the
  // order {2, 0, -1} becomes {7, 5, -1}.
  const std::vector<int32_t> old = CSList(sec);
  sec->HighColumn = 0;
  sec->ASetLength(nn);
  for (int32_t j = 0; j < nn; ++j)
    CSSetInt(sec, j, no[j] >= 0 && size_t(no[j]) < old.size() ? old[size_t(no[j])] : -1);
}
