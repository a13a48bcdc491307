// Data blocks (TK_UDCSDBlock, TK_UDERDBlock): construction from axes, cell
// access, row and column reordering with the time stamps and attribute lists
// of extended blocks, and their share of a dimension change and of a
// sub-dimension edit; also the share of every other record-array object
// (its TK_CSDim, TK_CDRel and block fields), which the tree layer calls.
#include <algorithm>
#include <cstring>

#include "base/not_set.h"
#include "codes/dimension_classes.h"
#include "codes/space_indexes.h"
#include "platform/text.h"
#include "tree/record_lists.h"
#include "tree/typed_values.h"

namespace {

// Attributes of an extended block reach RowsAttrs.
constexpr int32_t kERAttrsMin = K_dbaRowsAttrs + 4;
// Blocks nested deeper than this are left alone (a cell may name its own block).
constexpr int32_t kMaxBlockDepth = 32;

uint8_t* DBAttrs(const TK_RArray* ra) { return static_cast<uint8_t*>(ra->AttrsPtr()); }

// A type code of 0 means the extended attribute type is not there, and it must not match a block
// whose own code is 0. The size test guarantees that the time stamp and attribute list slots up to
// kERAttrsMin can be read.
bool DBIsER(const TK_RArray* ra) {
  const int32_t er = K_GetERDBAttrsType().TypeCode;
  return er != 0 && ra->AttrsSCode == er && ra->AttrsSize >= kERAttrsMin;
}

// The time stamps at place, made private to the block first when shared (an
// object or an array with other holders); null when there are none.
TK_RArray* DBPrivateTimeStamps(TK_RArray* ra, void* place) {
  const p3::HRef r = K_LoadRef(place);
  if (!r) return nullptr;
  TK_RArray* a = nullptr;
  if (K_IsRArrayRef(r)) {
    a = static_cast<TK_RArray*>(p3::HeapPtr(r));
    // With a zero counter this block is the only holder, so the array is edited in place. An array
    // with other holders goes on to the copy below.
    if (a->RefCounter == 0) return K_IsTimeStampsRArray(a) ? a : nullptr;
  } else {
    auto* o = static_cast<TN_UDBase*>(p3::HeapPtr(r));
    a = K_IsUDRArray(o) ? static_cast<TK_UDRArray*>(o)->R.get() : nullptr;
  }
  if (!K_IsTimeStampsRArray(a)) return nullptr;
  TK_RArray* copy = K_RCreateCopy(a, 0);
  TK_MoveScope scope;
  // The copy replaces the shared reference in this block alone, so the other holders keep their
  // stamps in the old order. The last argument follows the block's own way of counting object
  // references.
  K_SetVArrayField(place, p3::HeapRef(copy), ra->CountsUDRefs() ? 1 : 0);
  return copy;
}

// The attribute list (a TK_RAList array) at place, or null.
TK_RArray* DBAttrsList(void* place) {
  const p3::HRef r = K_LoadRef(place);
  if (!r || !K_IsRArrayRef(r)) return nullptr;
  auto* list = static_cast<TK_RArray*>(p3::HeapPtr(r));
  // The type is recognised by name without regard to case; any other array in the slot is left
  // alone by the reorder.
  return p3::SameText(K_GetSPLTypeName(list->ElemSType), "TK_RAListItem") ? list : nullptr;
}

// Common path of every row or column reorder in this unit. The cell matrix goes first, then the
// time stamps and the attribute list of the same axis take the same three index lists, which keeps
// each stamp and attribute with its row or column. An array that is not a block is ignored, and a
// plain block stops after its cells.
void DBReorder(TK_RArray* ra, bool rows, const int32_t* newOrder, int32_t newCount, const int32_t* freeInds,
               int32_t freeCount, const int32_t* initInds, int32_t initCount) {
  if (!K_IsDBlockRArray(ra)) return;
  if (rows) ra->ReorderRows(newOrder, newCount, freeInds, freeCount, initInds, initCount);
  else ra->ReorderCols(newOrder, newCount, freeInds, freeCount, initInds, initCount);
  if (!DBIsER(ra)) return;
  uint8_t* at = DBAttrs(ra);
  if (TK_RArray* ts = DBPrivateTimeStamps(ra, at + (rows ? K_dbaRowsTimeStamps : K_dbaColsTimeStamps)))
    ts->ReorderElems(newOrder, newCount, freeInds, freeCount, initInds, initCount);
  if (TK_RArray* list = DBAttrsList(at + (rows ? K_dbaRowsAttrs : K_dbaColsAttrs)))
    K_RAListReorderElems(list, newOrder, newCount, freeInds, freeCount, initInds, initCount);
}

// The block array held in a nested block's cell (a block array or a block
// object), or null.
TK_RArray* DBCellBlock(const TK_RArray* ra, int32_t i) {
  // A cell narrower than 4 bytes cannot hold a reference, so it must not be loaded as one.
  if (ra->ElemSize < 4) return nullptr;
  const p3::HRef r = K_LoadRef(ra->ElemPtr(i));
  if (!r) return nullptr;
  TK_RArray* a = nullptr;
  if (K_IsRArrayRef(r)) a = static_cast<TK_RArray*>(p3::HeapPtr(r));
  else if (TK_UDCSDBlock* b = K_AsUDCSDBlock(static_cast<TN_UDBase*>(p3::HeapPtr(r)))) a = b->R.get();
  return K_IsDBlockRArray(a) ? a : nullptr;
}

// One axis (rows or columns) of a block through a dimension change.
void DBAxisConv(TK_RArray* ra, bool rows, TN_UDBase* cdim, const int32_t* convInds, int32_t convCount,
                bool deleteFlag) {
  // The attributes start with 4-byte reference slots: columns at 0, rows at 4, and the relation
  // that DBlockConv converts at 8.
  void* place = DBAttrs(ra) + (rows ? 4 : 0);
  const p3::HRef r = K_LoadRef(place);
  if (!r) return;
  // An axis is either an object, which other blocks may use too, or an array stored in the slot.
  // An object converts its own indexes and hands out its change lists, while an array is converted
  // here directly.
  if (!K_IsRArrayRef(r)) {
    TK_UDCSDim* cs = K_AsUDCSDim(static_cast<TN_UDBase*>(p3::HeapPtr(r)));
    const int32_t *no, *fr, *in;
    int32_t nn, nf, ni;
    // The cells move only when the dimension reports a change and can give its lists; otherwise
    // the block already fits its axis.
    if (cs && cs->CDimIndsConv(cdim, convInds, deleteFlag) && cs->GetCDimChangeInfo(no, nn, fr, nf, in, ni))
      DBReorder(ra, rows, no, nn, fr, nf, in, ni);
    return;
  }
  TK_RArray* axis = static_cast<TK_RArray*>(p3::HeapPtr(r));
  std::vector<int32_t> freed, kept;
  // The conversion fills both lists: kept becomes the new order and freed names the positions to
  // release. No positions are passed for initialising on this path.
  if (K_CDRelIndsConv(axis, cdim, convInds, convCount, &freed, &kept, deleteFlag))
    DBReorder(ra, rows, kept.data(), int32_t(kept.size()), freed.data(), int32_t(freed.size()), nullptr, 0);
}

// Converts the relation at offset 8, then both axes, then the nested blocks. Attributes under 12
// bytes cannot hold all three slots. The seen test stands last in the condition, so it is asked
// only about blocks that passed the type, size and depth tests. Depth starts at 0 and 32 is still
// handled, which gives at most 33 levels.
void DBlockConv(TK_RArray* ra, TN_UDBase* cdim, const int32_t* convInds, int32_t convCount, bool deleteFlag,
                int32_t depth) {
  if (!K_IsDBlockRArray(ra) || ra->AttrsSize < 12 || depth > kMaxBlockDepth || K_CDimChangeSeenBlock(ra)) return;
  TK_RArray* fix = K_GetRArrayAt(DBAttrs(ra) + 8);
  // The slot must hold an array itself, not an object, and that array must have the relation
  // layout. No change lists are requested, because no cells are ordered by it.
  if (K_IsRArrayRef(K_LoadRef(DBAttrs(ra) + 8)) && K_IsCDRelLayout(fix))
    K_CDRelIndsConv(fix, cdim, convInds, convCount, nullptr, nullptr, deleteFlag);
  DBAxisConv(ra, true, cdim, convInds, convCount, deleteFlag);
  DBAxisConv(ra, false, cdim, convInds, convCount, deleteFlag);
  if (!K_IsNestedDBlockType(ra->ComplexType())) return;
  // This runs after both axes were reordered, so ElemCount and the cell positions are the new ones
  // and cells dropped by the change are not visited.
  for (int32_t i = 0; i < ra->ElemCount; ++i)
    if (TK_RArray* cell = DBCellBlock(ra, i)) DBlockConv(cell, cdim, convInds, convCount, deleteFlag, depth + 1);
}

// Applies the change lists that a dimension object already holds, without converting any indexes.
// An axis stored as an array has no such object to ask and is passed over.
void DBAxisRebuild(TK_RArray* ra, bool rows) {
  const p3::HRef r = K_LoadRef(DBAttrs(ra) + (rows ? 4 : 0));
  if (!r || K_IsRArrayRef(r)) return;
  TK_UDCSDim* cs = K_AsUDCSDim(static_cast<TN_UDBase*>(p3::HeapPtr(r)));
  const int32_t *no, *fr, *in;
  int32_t nn, nf, ni;
  if (cs && cs->GetCDimChangeInfo(no, nn, fr, nf, in, ni)) DBReorder(ra, rows, no, nn, fr, nf, in, ni);
}

// Same walk as DBlockConv, but only the two axis slots are touched, so 8 bytes of attributes are
// enough here.
void DBlockRebuild(TK_RArray* ra, int32_t depth) {
  if (!K_IsDBlockRArray(ra) || ra->AttrsSize < 8 || depth > kMaxBlockDepth || K_CDimChangeSeenBlock(ra)) return;
  DBAxisRebuild(ra, true);
  DBAxisRebuild(ra, false);
  if (!K_IsNestedDBlockType(ra->ComplexType())) return;
  for (int32_t i = 0; i < ra->ElemCount; ++i)
    if (TK_RArray* cell = DBCellBlock(ra, i)) DBlockRebuild(cell, depth + 1);
}

// Gives cells ind to ind + count - 1 the "not a double" value; ind 3 with count 2 fills cells 3
// and 4. Only the first 8 bytes of a cell are written, so a longer cell keeps the rest as it was.
void InitDoubleCells(TK_RArray* a, int32_t ind, int32_t count) {
  if (a->ElemSize < 8) return;
  for (int32_t i = ind; i < ind + count; ++i)
    if (void* p = a->ElemPtr(i)) std::memcpy(p, &N_NotADouble, 8);
}

}  // namespace

void K_DBlockReorderRows(TK_RArray* ra, const int32_t* newOrder, int32_t newCount, const int32_t* freeInds,
                         int32_t freeCount, const int32_t* initInds, int32_t initCount) {
  DBReorder(ra, true, newOrder, newCount, freeInds, freeCount, initInds, initCount);
}

void K_DBlockReorderCols(TK_RArray* ra, const int32_t* newOrder, int32_t newCount, const int32_t* freeInds,
                         int32_t freeCount, const int32_t* initInds, int32_t initCount) {
  DBReorder(ra, false, newOrder, newCount, freeInds, freeCount, initInds, initCount);
}

// The length of convInds is worked out once from the dimension and handed down through all nested
// blocks. Without a dimension nothing is done.
void K_DBlockIndsConv(TK_RArray* ra, TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag) {
  if (!cdim) return;
  DBlockConv(ra, cdim, convInds, K_CDimConvCount(cdim, convInds), deleteFlag, 0);
}

void K_DBlockLinkedDataRebuild(TK_RArray* ra) { DBlockRebuild(ra, 0); }

// Ties the filler to the cell type by its name; it has to run before arrays of that type are
// expected to start with undefined cells.
void K_RegisterDBlockCellInits() { K_RegRAInitFunc("TK_DBDoubleCell", &InitDoubleCells); }

// ---------------------------------------------------------------- block objects

TK_UDCSDBlock* TK_UDCSDBlock::CreateAndInit(TK_SPLDataType type, std::string_view name, p3::HRef cols, p3::HRef rows,
                                            std::string_view aliase, TN_UDBase* owner, int32_t rowCount, bool er) {
  auto* b = static_cast<TK_UDCSDBlock*>(K_CreateUDByTypeCode(0, er ? K_UDERDBlockCI : K_UDCSDBlockCI, true, type));
  if (b->R) {
    // Must come before K_InitDBlockAxes, so that the references to the axes are stored under the
    // counting mode they will later be released with.
    b->R->SetCountUDRefs();  // the axes are held by the block
    K_InitDBlockAxes(b->R.get(), cols, rows, rowCount);
  }
  K_CSNameAndJoin(b, name, aliase, owner);
  return b;
}

TK_SPLDataType TK_UDCSDBlock::GetComplexType() const { return TK_RArray::ComplexType(R.get()); }

// Gives a pointer into the block's own array, or null for a block object without one.
void* TK_UDCSDBlock::PCell(int32_t col, int32_t row) const { return R ? R->MatrElemPtr(col, row) : nullptr; }

// The result is false whether or not cells moved; the reordering is finished inside the call.
bool TK_UDCSDBlock::CDimIndsConv(TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag) {
  K_DBlockIndsConv(R.get(), cdim, convInds, deleteFlag);
  return false;
}

void TK_UDCSDBlock::CDimLinkedDataRebuild() { K_DBlockLinkedDataRebuild(R.get()); }

// ---------------------------------------------------------------- record-array fields

namespace {

enum class FieldKind { None, CSDim, CDRel, DBlock };

// Code 0 is sorted out first, because a type that is not registered also has code 0 and would
// otherwise match it.
FieldKind KindOfCode(int32_t code) {
  if (code == 0) return FieldKind::None;
  if (code == K_GetCSDimType().TypeCode) return FieldKind::CSDim;
  if (code == K_GetCDRelType().TypeCode) return FieldKind::CDRel;
  if (K_GetDBlockKind(K_GetTypeDescr(code)) != 0) return FieldKind::DBlock;
  return FieldKind::None;
}

// Calls f (kind, array) for every array field of the three kinds in the
// record at rec of descriptor d, nested records included.
template <class F>
void WalkRecordFields(TK_UDFieldsDescr* d, uint8_t* rec, int32_t depth, const F& f) {
  // Bounds the recursion through records nested in records.
  if (depth > kMaxBlockDepth) return;
  const int32_t n = d->FieldCount();
  for (int32_t i = 0; i < n; ++i) {
    const TK_OneFieldDescr& fd = d->FDFieldsArray[size_t(i)];
    // These fields have no storage of their own or no fixed content, so their bytes must not be
    // read as a reference.
    if (fd.FieldSize <= 0 || (fd.FieldFlags & (K_ffObsolete | K_ffVariant | K_ffMethod))) continue;
    const TK_SPLDataType t = d->FieldTypePair(i);
    uint8_t* place = rec + fd.FieldPos;
    if (t.LowFlags() == K_ffArray || t.LowFlags() == K_ffVArray) {
      if (fd.FieldSize != 4) continue;
      const FieldKind k = KindOfCode(t.TypeCode);
      const p3::HRef r = K_LoadRef(place);
      // Only a field that holds the array itself reaches f. A field that refers to an object is
      // skipped, as is an empty one.
      if (k != FieldKind::None && r && K_IsRArrayRef(r)) f(k, static_cast<TK_RArray*>(p3::HeapPtr(r)));
    } else if (t.LowFlags() == 0) {
      TK_UDFieldsDescr* sub = K_GetTypeDescr(t.TypeCode);
      // A nested record lies inside the outer one, so its fields are counted from place and not
      // from rec.
      if (sub && sub->DataType == K_fdtRecord) WalkRecordFields(sub, place, depth + 1, f);
    }
  }
}

// Visits the elements in order, but only when the array holds plain records; an array of
// references or simple values has no fields to walk. A null array is allowed.
template <class F>
void WalkArrayFields(TK_RArray* ra, const F& f) {
  if (!ra || ra->ElemSType.LowFlags() != 0) return;
  TK_UDFieldsDescr* d = K_GetTypeDescr(ra->ElemSType.TypeCode);
  if (!d || d->DataType != K_fdtRecord) return;
  for (int32_t i = 0; i < ra->ElemCount; ++i) WalkRecordFields(d, static_cast<uint8_t*>(ra->ElemPtr(i)), 0, f);
}

}  // namespace

// Converts every dimension, relation and block field found in the object's records. The result is
// true in all cases, even without a dimension.
bool K_UDRArrayFieldsIndsConv(TK_UDRArray* obj, TN_UDBase* cdim, const int32_t* convInds, bool deleteFlag) {
  if (!cdim) return true;
  const int32_t convCount = K_CDimConvCount(cdim, convInds);
  WalkArrayFields(obj->R.get(), [&](FieldKind k, TK_RArray* a) {
    switch (k) {
      case FieldKind::CSDim: K_CSDimIndsConv(a, cdim, convInds, convCount, deleteFlag); break;
      case FieldKind::CDRel: K_CDRelIndsConv(a, cdim, convInds, convCount, nullptr, nullptr, deleteFlag); break;
      // Each block field starts again at depth 0, so the nesting limit counts from the field and
      // not from the object.
      case FieldKind::DBlock: DBlockConv(a, cdim, convInds, convCount, deleteFlag, 0); break;
      case FieldKind::None: break;
    }
  });
  return true;
}

// Dimension fields need no step here; only relations and blocks hold data that follows a
// sub-dimension edit.
void K_UDRArrayFieldsRebuild(TK_UDRArray* obj) {
  WalkArrayFields(obj->R.get(), [](FieldKind k, TK_RArray* a) {
    if (k == FieldKind::CDRel) K_CDRelLinkedDataRebuild(a);
    else if (k == FieldKind::DBlock) DBlockRebuild(a, 0);
  });
}
