// Data code spaces, subspaces, projections and index conversions (see
// data_spaces.h).
#include "codes/data_spaces.h"

#include <algorithm>
#include <cstring>

#include "codes/space_indexes.h"
#include "platform/exceptions.h"
#include "platform/text.h"
#include "tree/archives.h"
#include "tree/paths.h"
#include "tree/sections.h"

const TN_UDClassRef TK_UDDCSpace::ClassRef = {"TK_UDDCSpace", &TK_UDDCSpace::NewInstance};
const TN_UDClassRef TK_UDDCSSpace::ClassRef = {"TK_UDDCSSpace", &TK_UDDCSSpace::NewInstance};

// Set by K_InitDCSpacesRoot and null until then; K_CreateDCSpace returns null while it is null.
TN_UDBase* K_CurDCSpacesRoot = nullptr;

namespace {

constexpr TK_SPLDataType kDCSInt{K_isInteger, 0};
constexpr TK_SPLDataType kDCSStr{K_isString, 0};

// Field i must lie exactly at byte 4 * i, for example field 2 at byte 8, because ItemsArray and
// SetDefParams reach the slots by that formula. Index i must not be negative.
bool DCSIsStringArrayField(const TK_UDFieldsDescr* d, int32_t i) {
  if (i >= d->FieldCount()) return false;
  const TK_OneFieldDescr& f = d->FDFieldsArray[size_t(i)];
  const TK_SPLDataType t = d->FieldTypePair(i);
  return f.FieldPos == 4 * i && !(f.FieldFlags & (K_ffVariant | K_ffObsolete)) && t.TypeCode == K_isString &&
         (t.TypeFlags & K_ffLowMask) == K_ffArray;
}

// A plain folder marked as system folder of the kind under parent.
TN_UDBase* DCSAddFolder(TN_UDBase* parent, std::string_view name, std::string_view aliasUtf8, int kind) {
  auto* f = new TN_UDBase;
  f->ObjName = name;
  f->ObjAliase = p3::HString(p3::Ru(aliasUtf8));
  parent->AddOneChild(f);
  // Marked after AddOneChild, since the call needs the folder's index among the children.
  K_SetSysFolder(parent, f, kind, parent->IndexOfChild(f));
  return f;
}

// The root in which vectors of a subspace are searched: the current archive,
// else the topmost owner of the object.
TN_UDBase* DCSSearchRoot(TN_UDBase* obj) {
  if (K_CurArchive) return K_CurArchive;
  while (obj && obj->Owner) obj = obj->Owner;
  return obj;
}

// Integer values of a vector (nil when not Integer); n their count.
const int32_t* DCSIntValues(const TK_UDVector* v, int32_t& n) {
  // The count is cleared first, so callers can loop up to n without testing the pointer: a null
  // vector or one of another type gives null and 0.
  n = 0;
  const TK_RArray* a = v ? v->Values() : nullptr;
  if (!a || a->ElemSType.TypeCode != K_isInteger || a->ElemSType.LowFlags() != 0 || a->ElemSize != 4) return nullptr;
  n = a->ElemCount;
  return static_cast<const int32_t*>(a->FirstElemPtr());
}

const p3::HString& DCSEmptyText() {
  // Kept for the whole run, because PItemInfo hands out its address.
  static const p3::HString empty;
  return empty;
}

}  // namespace

void K_RegisterDCSpaceClasses() {
  K_RegisterUDClass(K_UDDCSpaceCI, TK_UDDCSpace::ClassRef, "DCSpace");
  K_RegisterUDClass(K_UDDCSSpaceCI, TK_UDDCSSpace::ClassRef, "DCSSpace");
  // Vectors and tables are registered together with the spaces, which create their projections and
  // alias tables through these class codes.
  K_RegisterUDClass(K_UDVectorCI, TK_UDVector::ClassRef, "DVector");
  K_RegisterUDClass(K_UDSSTableCI, TK_UDSSTable::ClassRef, "DSSTable");
}

// ---------------------------------------------------------------- TK_UDDCSpace

TK_UDDCSpace::TK_UDDCSpace() {
  // Only the class code bits are replaced; the other flags set by the base constructor stay.
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | K_UDDCSpaceCI;
  ImgInd = 15;
}

TK_UDDCSpace::~TK_UDDCSpace() {
  // The vectors folder also lists projections that are owned by other spaces, so its entries are
  // cleared before the tree below is taken down. This works here because the children and the name
  // that GetFullSSpace searches by still exist while this body runs.
  if (TK_UDDCSSpace* full = GetFullSSpace())
    if (TN_UDBase* vd = full->GetVectorsDir()) vd->ClearChilds();
}

// Returns string array 0, 1 or 2 of the single record that describes the items; array 0 holds the
// codes. The record must have room for three 4-byte references, and both the declared field and
// the stored array are checked. Callers treat null as an empty list.
TK_RArray* TK_UDDCSpace::ItemsArray(int kind) const {
  const TK_RArray* a = R.get();
  if (kind < 0 || kind > 2 || !a || a->ElemCount < 1 || a->ElemSize < 12 || a->ElemSType.LowFlags() != 0)
    return nullptr;
  TK_UDFieldsDescr* d = K_GetTypeDescr(a->ElemSType.TypeCode);
  if (!d || d->DataType != K_fdtRecord || !DCSIsStringArrayField(d, kind)) return nullptr;
  TK_RArray* arr = K_GetRArrayAt(static_cast<uint8_t*>(a->ElemPtr(0)) + 4 * kind);
  if (!arr || arr->ElemSType.TypeCode != K_isString || arr->ElemSType.LowFlags() != 0) return nullptr;
  return arr;
}

void TK_UDDCSpace::SetDefParams() {
  const TK_RArray* a = R.get();
  TK_UDFieldsDescr* d = a && a->ElemCount > 0 ? K_GetTypeDescr(a->ElemSType.TypeCode) : nullptr;
  if (d && a->ElemSize >= 12)
    for (int k = 0; k < 3; ++k) {
      if (!DCSIsStringArrayField(d, k)) continue;
      void* slot = static_cast<uint8_t*>(a->ElemPtr(0)) + 4 * k;
      // Only an empty slot gets a new array, so calling this on a filled space keeps its items.
      if (!K_GetRArrayAt(slot)) K_PutRArrayAt(slot, K_RCreateByTypeCode(0, 0, kDCSStr));
    }
  // The folder must be the first child, since GetSSpacesDir takes child 0. It is added only while
  // there are no children at all.
  if (DirLength() == 0) DCSAddFolder(this, "SubSpaces", "Подпространства", 2);
}

int32_t TK_UDDCSpace::ItemsCount() const { return TK_RArray::ALength(ItemsArray(0)); }

TN_UDBase* TK_UDDCSpace::GetSSpacesDir() const { return DirLength() > 0 ? GetDEChild(0) : nullptr; }

// Child 1 is the alias table by position, which holds as long as the subspace folder was added
// before it.
TN_UDBase* TK_UDDCSpace::GetAliasesDir() const { return DirLength() > 1 ? GetDEChild(1) : nullptr; }

// The full subspace is known only by bearing the same name as the space. Renaming one without the
// other makes it impossible to find.
TK_UDDCSSpace* TK_UDDCSpace::GetFullSSpace() const {
  TN_UDBase* ssd = GetSSpacesDir();
  if (!ssd) return nullptr;
  return K_AsDCSSpace(ssd->DirChildByObjName(ObjName.view()));
}

// The table is built over the full subspace, so that must exist first, and the subspace folder
// must already be child 0.
void TK_UDDCSpace::CreateAliasesDir() {
  TK_UDSSTable* t = K_CreateUDSSTable(GetFullSSpace(), "Aliases", K_UDSSTableCI, kDCSStr);
  t->ObjAliase = p3::HString(p3::Ru("Названия"));
  AddOneChild(t);
  K_SetSysFolder(this, t, 2, IndexOfChild(t));
}

int32_t TK_UDDCSpace::IndexOfCode(std::string_view code) const {
  // The full subspace keeps a hashed list of codes, so it is asked first. It answers with a
  // position, which Entry turns into an item index, or into -1 when the entry is out of range.
  if (TK_UDDCSSpace* full = GetFullSSpace()) {
    const int32_t p = full->IndexOfCode(code);
    return p < 0 ? -1 : full->Entry(p);
  }
  const TK_RArray* codes = ItemsArray(0);
  // Without a full subspace the codes are compared one by one, ignoring case, and the first match
  // wins.
  for (int32_t i = 0, n = TK_RArray::ALength(codes); i < n; ++i) {
    const p3::HRef r = K_LoadRef(codes->ElemPtr(i));
    if (p3::AnsiSameText(std::string_view(p3::hstr::Chars(r), size_t(p3::hstr::Length(r))), code)) return i;
  }
  return -1;
}

const p3::HString* TK_UDDCSpace::PItemInfo(int kind, int32_t index) const {
  // Kind 3 reads the same strings as kind 1, because the record has only fields 0 to 2.
  if (kind == 3) kind = 1;
  const TK_RArray* a = ItemsArray(kind);
  void* p = a && index >= 0 ? a->ElemPtr(index) : nullptr;
  // String slots of an array are 4-aligned (heap blocks are 8-aligned).
  return p ? static_cast<const p3::HString*>(p) : &DCSEmptyText();
}

void TK_UDDCSpace::GetItemsInfo(void* dest, int kind, int32_t start, int32_t count, int32_t step) const {
  const int32_t n = ItemsCount();
  // A negative start counts from the end. With 10 items, start -3 and count 5 give start 7, and
  // the count is then cut to 3.
  if (start < 0) start += n;
  if (!dest || start < 0 || start >= n || count <= 0 || kind < 0 || kind > 3) return;
  count = std::min(count, n - start);
  auto* d = static_cast<uint8_t*>(dest);
  // The step is in bytes, so dest may be a field inside larger records. Each target slot must
  // already hold a valid string reference or zero, since its old value is released.
  for (int32_t i = 0; i < count; ++i, d += step) {
    const p3::HRef r = PItemInfo(kind, start + i)->Ref();
    // The new reference is counted before the old one is released, so a slot that already holds
    // the same string does not lose it in between.
    p3::hstr::AddRef(r);
    const p3::HRef old = K_LoadRef(d);
    K_StoreRef(d, r);
    p3::hstr::Release(old);
  }
}

// An empty name asks for the full subspace, named after the space; if it already exists it is
// returned unchanged. A negative count takes all items in order, while another count leaves the
// entries to the caller. Null means the space has no subspace folder.
TK_UDDCSSpace* TK_UDDCSpace::CreateDCSSpace(std::string_view name, int32_t count, std::string_view alias) {
  TN_UDBase* ssd = GetSSpacesDir();
  if (!ssd) return nullptr;
  std::string nm(name), al(alias);
  bool full = false;
  if (nm.empty()) {
    if (TK_UDDCSSpace* f = GetFullSSpace()) return f;
    nm = ObjName.str();
    al = ObjAliase.str();
    full = true;
  }
  const bool all = count < 0;
  if (all) count = ItemsCount();
  TK_UDDCSSpace* ss = K_AsDCSSpace(K_CreateUDVector(nm, count, nullptr, kDCSInt, {}, K_UDDCSSpaceCI));
  P3_ASSERT(ss, "Not a subspace class");
  // The subspace has no owner yet, so it could not be found by name; it is passed in along with
  // the count.
  if (all) InitFullSSpace(count, ss);
  ss->ObjAliase = p3::HString(al.empty() ? nm : al);
  ssd->AddOneChild(ss);
  ssd->SetUniqChildName(ss);
  K_SetSysFolder(ssd, ss, 1, ssd->IndexOfChild(ss));
  if (full) {
    // The vectors folder has to be the first child of the full subspace, where GetVectorsDir looks
    // for it.
    ss->CreateVectorsDir();
    ss->ObjVFlags[0] = 0xBFFF;
  }
  K_SetChangeSubTreeFlags(ss, 0);
  return ss;
}

// Makes entry i equal to i, so 4 items give 0, 1, 2, 3. Without css the space's own full subspace
// is filled. Values of another type are replaced by an integer array first.
void TK_UDDCSpace::InitFullSSpace(int32_t count, TK_UDDCSSpace* css) {
  if (!css) css = GetFullSSpace();
  if (!css || !css->VRecord()) return;
  if (css->VElemType().TypeCode != K_isInteger || css->VElemType().LowFlags() != 0) css->ReCreateRArray(kDCSInt);
  TK_RArray* a = css->Values();
  if (!a) {
    a = K_RCreateByTypeCode(0, 1, kDCSInt);
    K_PutRArrayAt(css->VRecord(), a);
  }
  a->ASetLength(std::max(count, 0));
  for (int32_t i = 0; i < a->ElemCount; ++i) a->At<int32_t>(i) = i;
  // The cached codes follow the entries and would answer with old positions if kept.
  css->DropCodesList();
}

// Looks for a subspace with exactly these entries in this order: 0, 2 does not match 2, 0. An
// empty list finds nothing.
TK_UDVector* TK_UDDCSpace::FindSSpaceByInds(const int32_t* inds, int32_t len) const {
  TN_UDBase* ssd = GetSSpacesDir();
  if (!ssd || !inds || len <= 0) return nullptr;
  for (int i = 0, n = ssd->DirLength(); i < n; ++i) {
    TN_UDBase* c = ssd->GetDEChild(i);
    // The full subspace is never offered as a match, even when the entries are equal.
    if (!c || c->ObjName.view() == ObjName.view()) continue;
    int32_t cn = 0;
    const int32_t* v = DCSIntValues(K_AsUDVector(c), cn);
    if (v && cn == len && std::memcmp(v, inds, size_t(len) * 4) == 0) return K_AsUDVector(c);
  }
  return nullptr;
}

// Here q[j] is the old index of new item j. The inverse gives the new index of each old item: with
// 3 items and q = 2, 0 it is 1, -1, 0, so a subspace holding 0, 1, 2 becomes 1, -1, 0. If q names
// an old item twice, the later j wins.
void TK_UDDCSpace::ApplyItemsChange(const int32_t* q, int32_t n) {
  if (n < 0 || (!q && n > 0)) return;
  const int32_t m = ItemsCount();
  // The larger of both counts is used, so an old index fits whether the items were already resized
  // or not.
  const int32_t size = std::max(n, m);
  std::vector<int32_t> inverse(size_t(size), -1);
  for (int32_t j = 0; j < n; ++j)
    if (q[j] >= 0 && q[j] < size) inverse[size_t(q[j])] = j;
  TN_UDBase* ssd = GetSSpacesDir();
  if (!ssd) return;
  for (int i = 0; i < ssd->DirLength(); ++i) {
    TN_UDBase* c = ssd->GetDEChild(i);
    TK_UDVector* v = K_AsUDVector(c);
    if (!v) continue;
    if (c->ObjName.view() != ObjName.view()) {
      TK_RArray* a = v->Values();
      if (!a || a->ElemSType.TypeCode != K_isInteger || a->ElemSType.LowFlags() != 0) continue;
      for (int32_t p = 0; p < a->ElemCount; ++p) {
        int32_t& e = a->At<int32_t>(p);
        // A dropped item becomes -1 instead of being removed. The subspace keeps its length, and
        // the vectors built on it keep their positions and need no change.
        if (e >= 0) e = e < size ? inverse[size_t(e)] : -1;
      }
      if (TK_UDDCSSpace* s = K_AsDCSSpace(c)) s->DropCodesList();
      K_SetChangeSubTreeFlags(c, 0);
    } else if (TK_UDDCSSpace* full = K_AsDCSSpace(c)) {
      // Positions in the full subspace are item indexes, so q applies to its vectors directly.
      // They are rebuilt first, and then the entries are renewed as 0 to n - 1.
      full->RebuildVectors(q, n);
      InitFullSSpace(n, full);
      K_SetChangeSubTreeFlags(full, 0);
    }
  }
}

// ---------------------------------------------------------------- TK_UDDCSSpace

TK_UDDCSSpace::TK_UDDCSSpace() {
  ClassFlags = (ClassFlags & ~K_UDClassCodeMask) | K_UDDCSSpaceCI;
  ImgInd = 16;
}

TK_UDDCSSpace::~TK_UDDCSSpace() = default;

const int32_t* TK_UDDCSSpace::Inds() const {
  int32_t n;
  return DCSIntValues(this, n);
}

// Gives the item at position p, or -1 for a bad position, an undefined entry or an index beyond
// elementCount. A negative elementCount asks the space for its count; without a space that count
// is 0 and the answer is -1.
int32_t TK_UDDCSSpace::Entry(int32_t p, int32_t elementCount) const {
  int32_t n;
  const int32_t* v = DCSIntValues(this, n);
  if (!v || p < 0 || p >= n) return -1;
  if (elementCount < 0) {
    const TK_UDDCSpace* s = GetDCSpace();
    elementCount = s ? s->ItemsCount() : 0;
  }
  const int32_t e = v[p];
  return e >= 0 && e < elementCount ? e : -1;
}

bool TK_UDDCSSpace::IsFull() const {
  const TK_UDDCSpace* s = GetDCSpace();
  return s && ObjName.view() == s->ObjName.view();
}

TN_UDBase* TK_UDDCSSpace::GetVectorsDir() const { return DirLength() > 0 ? GetDEChild(0) : nullptr; }

// Adds a folder on every call without looking for an existing one, so K_CreateDCSProjection tests
// GetVectorsDir first.
TN_UDBase* TK_UDDCSSpace::CreateVectorsDir() {
  TN_UDBase* f = DCSAddFolder(this, "Vectors", "Вектора", 6);
  f->ObjUFlags[1] = 0x80000001;
  return f;
}

int32_t TK_UDDCSSpace::IndexOfCode(std::string_view code) {
  // The list is built at the first search and kept until DropCodesList, so code that changes
  // entries or codes must drop it. It is filled in a local variable and stored when complete, so
  // an exception leaves no partial list behind.
  if (!codes_) {
    auto list = std::make_unique<p3::THashedStringList>();
    int32_t n = 0;
    const int32_t* v = DCSIntValues(this, n);
    const TK_UDDCSpace* s = GetDCSpace();
    const TK_RArray* codes = s ? s->ItemsArray(0) : nullptr;
    const int32_t m = TK_RArray::ALength(codes);
    for (int32_t p = 0; p < n; ++p) {
      const int32_t e = v[p];
      if (e >= 0 && e < m) {
        const p3::HRef r = K_LoadRef(codes->ElemPtr(e));
        list->Add(std::string(p3::hstr::Chars(r), size_t(p3::hstr::Length(r))));
      } else {
        // An undefined entry still takes a place, which keeps list index and position equal.
        // Entries 2, -1, 0 over codes A, B, C give "C", "", "A", and "A" is found at 2.
        list->Add(std::string());
      }
    }
    codes_ = std::move(list);
  }
  return codes_->IndexOf(code);
}

// Replaces the entries by a copy of inds. With convert, the vectors built on this subspace are
// reordered as well, so their values stay with their items; without it they are left as they are.
void TK_UDDCSSpace::SetItemsInds(const int32_t* inds, int32_t count, bool convert) {
  if (count < 0 || (!inds && count > 0) || !VRecord()) return;
  if (convert) {
    const TK_UDDCSpace* s = GetDCSpace();
    std::vector<int32_t> newOrder, initPos, freePos;
    int32_t oldN = 0;
    const int32_t* old = DCSIntValues(this, oldN);
    K_DCSChangeInfo(inds, count, old, oldN, s ? s->ItemsCount() : 0, oldN, newOrder, initPos, freePos);
    // Must run before the new entries are written: the lists come from comparing new entries with
    // old ones, and old points into the array that is overwritten below.
    ReorderVectors(newOrder.data(), count, freePos.data(), int32_t(freePos.size()), initPos.data(),
                   int32_t(initPos.size()));
  }
  if (VElemType().TypeCode != K_isInteger || VElemType().LowFlags() != 0 || !Values()) ReCreateRArray(kDCSInt);
  TK_RArray* a = Values();
  if (!a) {
    a = K_RCreateByTypeCode(0, 1, kDCSInt);
    K_PutRArrayAt(VRecord(), a);
  }
  a->ASetLength(count);
  if (count > 0) std::memcpy(a->FirstElemPtr(), inds, size_t(count) * 4);
  // Both the cached codes and the saved state of this object depend on the entries just written.
  DropCodesList();
  K_SetChangeSubTreeFlags(this, 0);
}

void TK_UDDCSSpace::RebuildVectors(const int32_t* q, int32_t n) {
  TK_BuildCSSUDVList b;
  // The vectors may lie anywhere in the archive, not just under this subspace, so the search
  // starts at the archive or at the topmost owner.
  for (TK_UDVector* v : b.Build(DCSSearchRoot(this), this)) v->RebuildByInds(q, n);
}

void TK_UDDCSSpace::ReorderVectors(const int32_t* newOrder, int32_t n, const int32_t* freePos, int32_t nFree,
                                   const int32_t* initPos, int32_t nInit) {
  TK_BuildCSSUDVList b;
  for (TK_UDVector* v : b.Build(DCSSearchRoot(this), this)) {
    // A vector without values has nothing to move and is not marked as changed.
    if (TK_RArray* a = v->Values()) {
      a->ReorderElems(newOrder, n, freePos, nFree, initPos, nInit);
      K_SetChangeSubTreeFlags(v, 0);
    }
  }
}

// ---------------------------------------------------------------- roots

void K_InitDCSpacesRoot(TN_UDBase* archive) {
  // Both roots are cleared first, so when there is no archive nothing still points into a former
  // one.
  K_CurDCSpacesRoot = nullptr;
  K_CurUserRoot = nullptr;
  if (!archive) archive = K_CurArchive;
  if (!archive) return;
  TN_UDBase* r = archive->DirChildByObjName("DCSpaces");
  if (!r) {
    r = K_GetArchiveFolder("DCSpaces", 2, archive);
    // The caption is set only on a folder created here; an existing one keeps its own.
    r->ObjAliase = p3::HString(p3::Ru("Пространства"));
  }
  K_CurDCSpacesRoot = r;
}

// Builds a complete space under the current root, and the order of the steps matters. The default
// folder comes first as child 0, then the final name, then the full subspace that copies this
// name, and last the alias table that is built over that subspace.
TK_UDDCSpace* K_CreateDCSpace(std::string_view name, std::string_view alias) {
  TN_UDBase* root = K_CurDCSpacesRoot;
  if (!root) return nullptr;
  TK_UDDCSpace* s = K_AsDCSpace(K_CreateUDByTypeCode(1, K_UDDCSpaceCI, false, K_GetSPLTypeCode("TK_DCSpace")));
  P3_ASSERT(s, "Not a code space class");
  s->R->InitElems(0, -1);
  s->SetDefParams();
  s->ObjName = name;
  s->ObjAliase = p3::HString(alias.empty() ? name : alias);
  root->AddOneChild(s);
  K_SetSysFolder(root, s, 1, root->IndexOfChild(s));
  // The name may change here, so this must precede CreateDCSSpace; otherwise the full subspace
  // would carry the old name and GetFullSSpace would not find it.
  root->SetUniqChildName(s);
  s->CreateDCSSpace({}, -1, {});
  s->CreateAliasesDir();
  K_SetChangeSubTreeFlags(s, 1);
  return s;
}

// ---------------------------------------------------------------- projections

bool K_IsDCSProjection(const TN_UDBase* vector) {
  const TK_UDVector* v = K_AsUDVector(const_cast<TN_UDBase*>(vector));
  // A projection is an integer vector that belongs to a code space; its values are then read as
  // item indexes of that space.
  return v && K_GetOwnerDCSpace(v) && v->VElemType().TypeCode == K_isInteger;
}

// Searches the vectors folder of dst's full subspace and returns the first match. With a name, the
// caption is compared, or the object name when there is no caption, and src plays no part. Without
// one, the vector must be owned by src's subspace folder.
TK_UDVector* K_FindDCSProjection(TK_UDDCSpace* src, TK_UDDCSpace* dst, std::string_view name) {
  TK_UDDCSSpace* full = dst ? dst->GetFullSSpace() : nullptr;
  TN_UDBase* vd = full ? full->GetVectorsDir() : nullptr;
  if (!vd) return nullptr;
  TN_UDBase* srcDir = src ? src->GetSSpacesDir() : nullptr;
  for (int i = 0, n = vd->DirLength(); i < n; ++i) {
    TK_UDVector* v = K_AsUDVector(vd->GetDEChild(i));
    if (!v) continue;
    if (!name.empty()) {
      std::string_view text = v->ObjAliase.empty() ? v->ObjName.view() : v->ObjAliase.view();
      if (p3::AnsiSameText(text, name)) return v;
    } else if (srcDir && v->Owner == srcDir) {
      return v;
    }
  }
  return nullptr;
}

TK_UDVector* K_CreateDCSProjection(TK_UDDCSpace* src, TK_UDDCSpace* dst, std::string_view alias,
                                   std::string_view name) {
  if (!src || !dst || !src->GetSSpacesDir()) return nullptr;
  // Asked before the new vector is added, since afterwards the search would find the new one
  // itself.
  const bool existed = K_FindDCSProjection(src, dst, {}) != nullptr;
  // Returns the full subspace if there is one and creates it otherwise.
  TK_UDDCSSpace* full = dst->CreateDCSSpace({}, -1, {});
  if (!full) return nullptr;
  TN_UDBase* vd = full->GetVectorsDir();
  if (!vd) vd = full->CreateVectorsDir();
  std::string nm = name.empty() ? dst->ObjName.str() + "-" + src->ObjName.str() + "*" : std::string(name);
  // The conversions read -1 as "no item", so a new projection maps nothing until it is filled.
  const int32_t undef = -1;
  TK_UDVector* p = K_CreateDCSSVector(full, nm, &undef, kDCSInt, {}, K_UDVectorCI);
  vd->AddOneChild(p);
  K_SetChangeSubTreeFlags(vd, 0);
  // The projection becomes a child of two folders. Clearing the owner after the first lets src's
  // subspace folder take that role in the second AddOneChild, and K_FindDCSProjection tells the
  // source space by this owner.
  p->Owner = nullptr;
  std::string al = alias.empty() ? "Projection of \"" + src->ObjAliase.str() + "\" to \"" + dst->ObjAliase.str() + "\""
                                 : std::string(alias);
  p->ImgInd = 17;
  TN_UDBase* ssd = src->GetSSpacesDir();
  ssd->AddOneChild(p);
  // A further projection between the same spaces with a default caption is marked as additional
  // and gets a name of its own in the folder.
  if (existed && alias.empty()) {
    al += " additional";
    ssd->SetUniqChildName(p);
  }
  p->ObjAliase = p3::HString(al);
  K_SetChangeSubTreeFlags(p, 0);
  return p;
}

void K_DeleteDCSProjection(TK_UDVector* proj) {
  if (!proj) return;
  // The subspace, its folder and the owner are taken before anything is deleted, because they
  // cannot be asked of the projection afterwards.
  TK_UDDCSSpace* css = proj->GetDCSSpace();
  TN_UDBase* vd = css ? css->GetVectorsDir() : nullptr;
  TN_UDBase* owner = proj->Owner;
  const uint8_t prev = K_UDDeleteFlags;
  // This flag is global, so its former value is put back on the normal path and also when a
  // deletion throws.
  K_UDDeleteFlags |= 1;
  try {
    // Changes are marked while the projection is still linked to both folders.
    if (vd) K_SetChangeSubTreeFlags(vd, 0);
    K_SetChangeSubTreeFlags(proj, 0);
    // The vectors folder is handled before the owner's. Each removal is tested on its own, so a
    // projection listed in only one of them is deleted too.
    if (vd && vd->IndexOfChild(proj) >= 0) vd->DeleteOneChild(proj, true);
    if (owner && owner->IndexOfChild(proj) >= 0) owner->DeleteOneChild(proj, true);
  } catch (...) {
    K_UDDeleteFlags = prev;
    throw;
  }
  K_UDDeleteFlags = prev;
}

// ---------------------------------------------------------------- conversions

void K_BuildConvIndsByInverse(int32_t* out, const int32_t* t, int32_t n, const int32_t* list, int32_t listLen,
                              int32_t m) {
  // For each t[j], out gets the position of that item in list, or -1. With m = 4, list 3, 1 and t
  // = 1, 0, 3, -1 the inverse is -1, 1, -1, 0 and out becomes 1, -1, 0, -1. It takes one pass over
  // each list instead of a search per item.
  if (!out || !t || n <= 0) return;
  m = std::max(m, 0);
  std::vector<int32_t> inverse(size_t(m), -1);
  int32_t* inv = inverse.data();
  for (int32_t p = 0; p < listLen; ++p) {
    // As an unsigned number a negative index becomes very large, so one comparison rejects both
    // undefined and too large entries. For an item listed twice the last position stays.
    const uint32_t e = uint32_t(list[p]);
    if (e < uint32_t(m)) inv[e] = p;
  }
  for (int32_t j = 0; j < n; ++j) {
    const uint32_t e = uint32_t(t[j]);
    out[j] = e < uint32_t(m) ? inv[e] : -1;
  }
}

int32_t K_CountDefinedInds(const int32_t* inds, int32_t n) {
  int32_t c = 0;
  for (int32_t i = 0; i < n; ++i) c += inds[i] >= 0;
  return c;
}

// For each position of b, out gets the matching position of a, or -1, so out needs room for all
// entries of b. Spaces that differ are joined by a projection, which is searched for when none is
// given. False means that no conversion is possible, and out is then untouched.
bool K_BuildDCSSpacesConvInds(TK_UDDCSSpace* a, TK_UDDCSSpace* b, int32_t* out, TK_UDVector* proj) {
  TK_UDDCSpace* sa = a ? a->GetDCSpace() : nullptr;
  TK_UDDCSpace* sb = b ? b->GetDCSpace() : nullptr;
  if (!sa || !sb || !out) return false;
  if (!proj && sa != sb) proj = K_FindDCSProjection(sa, sb, {});
  int32_t nb = 0, na = 0, np = 0;
  const int32_t* bv = DCSIntValues(b, nb);
  const int32_t* av = DCSIntValues(a, na);
  const int32_t* pv = nullptr;
  if (proj) {
    // The projection must belong to the space of a, because its values are looked up among a's
    // items.
    if (!K_IsDCSProjection(proj) || K_GetOwnerDCSpace(proj) != sa) return false;
    pv = DCSIntValues(proj, np);
  } else if (sa != sb) {
    return false;
  }
  const uint32_t mb = uint32_t(sb->ItemsCount());
  std::vector<int32_t> t(static_cast<size_t>(nb));
  for (int32_t j = 0; j < nb; ++j) {
    const uint32_t e = uint32_t(bv[j]);
    if (e >= mb)
      t[size_t(j)] = -1;
    else if (proj)
      t[size_t(j)] = e < uint32_t(np) ? pv[e] : -1;
    else
      t[size_t(j)] = int32_t(e);
  }
  K_BuildConvIndsByInverse(out, t.data(), nb, av, na, sa->ItemsCount());
  return true;
}

bool K_BuildDCSSpacesConvIndsByName(TK_UDDCSSpace* a, TK_UDDCSSpace* b, int32_t* out, std::string_view projName) {
  TK_UDVector* p =
      K_FindDCSProjection(a ? a->GetDCSpace() : nullptr, b ? b->GetDCSpace() : nullptr, projName);
  // If the name finds nothing, null is passed on, and the call then tries the default projection
  // or, within one space, compares the items directly.
  return K_BuildDCSSpacesConvInds(a, b, out, p);
}

bool K_BuildDCSSpacesConvIndsAndCount(TK_UDDCSSpace* a, TK_UDDCSSpace* b, int32_t* out, int32_t& count,
                                      std::string_view projName) {
  if (!K_BuildDCSSpacesConvIndsByName(a, b, out, projName)) return false;
  // Reached only after a successful conversion, which proves that b is not null; on failure count
  // keeps its former value.
  count = K_CountDefinedInds(out, b->Count());
  return true;
}

// Fills all n places of out, with -1 for a code that is not found or when the vector has no
// subspace, and returns how many were found.
int32_t K_GetDCSSpaceIndsByCodes(int32_t* out, TK_UDVector* vector, const std::string* codes, int32_t n) {
  TK_UDDCSSpace* css = vector ? vector->GetDCSSpace() : nullptr;
  int32_t found = 0;
  for (int32_t i = 0; i < n; ++i) {
    out[i] = css ? css->IndexOfCode(codes[i]) : -1;
    found += out[i] >= 0;
  }
  return found;
}

void K_DCSChangeInfo(const int32_t* newInds, int32_t newCount, const int32_t* oldInds, int32_t oldCount, int32_t m,
                     int32_t oldLimit, std::vector<int32_t>& newOrder, std::vector<int32_t>& initPos,
                     std::vector<int32_t>& freePos) {
  m = std::max(m, 0);
  // Old entries are cut to oldLimit and never fall below 0: a count of 5 with a limit of 3
  // compares 3 entries, and a null list compares none.
  const int32_t oldN = oldInds ? std::max(std::min(oldCount, oldLimit), 0) : 0;
  // Scratch space for the comparison, one element longer than the item count, so it is never empty
  // even when m is 0.
  std::vector<int32_t> work(size_t(m) + 1);
  K_BuildCSDimChangeInfo(newInds, std::max(newCount, 0), oldInds, oldN, newOrder, initPos, freePos, work.data(), m);
}
