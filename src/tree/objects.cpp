// Data-tree objects: life and reference counting, the directory and its
// entries, child operations with their status codes, names, the class-code
// registry and the operation flags.
#include "tree/objects.h"

#include <algorithm>
#include <cstddef>
#include <ctime>

#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "tree/hooks.h"
#include "tree/name_index.h"

using p3::HObj;
using p3::HString;

// Implements tree nodes that hold their children in a directory of separate columns, allocated
// when a first nonzero value arrives. References are counted by hand: PutDEChild counts the new
// child and updates the indices, and its caller then passes the old child to ReleaseRef, which may
// free it. Owner is a plain back pointer to one of the holders. Lookups by name build an index on
// demand, and renames reach it through NameChanging or make it stale by raising an epoch.
// Operations that release children hold a TN_UDBusy, so that the node survives until they finish.
const TN_UDClassRef* K_UDClassRefs[K_MaxUDClassCodes] = {};
std::string K_UDClassNames[K_MaxUDClassCodes];
uint32_t K_UDOperateFlags = 0;
uint8_t K_UDDeleteFlags = 0;
TDateTime K_UDCommonDate = 0;
int K_UDDefaultClassCode = 1;
TN_UDBase* K_EmptyUDObj = nullptr;

const TN_UDClassRef TN_UDBase::ClassRef = {"TN_UDBase", &TN_UDBase::NewInstance};

namespace {
// One counter per operation flag bit, so that nested requests for the same flag do not cancel each
// other.
int g_opCounters[13] = {};

char HexDigit(unsigned v) { return "0123456789ABCDEF"[v & 15]; }
std::string Hex8(uint32_t v) {
  // Filled from the last digit backwards, four bits a step: 0x1F gives "0000001F".
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) s[size_t(i)] = HexDigit(v);
  return s;
}

// The name (alias false) or alias index of a directory when it exists and is
// current (for upkeep).
TN_UDNameIndex* LiveIndex(const TN_UDDir* d, bool alias = false) {
  if (!d) return nullptr;
  TN_UDNameIndex* ix = alias ? d->AliasIndex : d->Index;
  // An index of an older epoch counts as absent, so upkeep skips it; LookupIndex rebuilds it
  // before use.
  return ix && ix->Epoch == (alias ? K_UDAliasEpoch : K_UDNameEpoch) ? ix : nullptr;
}

void DropIndex(TN_UDDir* d, bool alias) {
  TN_UDNameIndex*& ix = alias ? d->AliasIndex : d->Index;
  if (ix) {
    delete ix;
    ix = nullptr;
    // The count must follow each index made or deleted, because name fields skip NameChanging
    // altogether while it is 0.
    --K_UDIndexCount;
  }
}

// Both indices of a directory go (positions moved, the directory cleared).
void DropIndex(TN_UDDir* d) {
  if (!d) return;
  DropIndex(d, false);
  DropIndex(d, true);
}

// The name or alias index for a lookup: built (or rebuilt after a missed
// change) for directories big enough to need one.
TN_UDNameIndex* LookupIndex(TN_UDDir* d, bool alias = false) {
  if (!d) return nullptr;
  // A current index stays in use even after the directory has shrunk below the threshold.
  if (TN_UDNameIndex* ix = LiveIndex(d, alias)) return ix;
  // A small directory is scanned instead, and a stale index it still has is given up here.
  if (d->Count < K_UDIndexThreshold) {
    DropIndex(d, alias);
    return nullptr;
  }
  TN_UDNameIndex*& ix = alias ? d->AliasIndex : d->Index;
  if (!ix) {
    ix = new TN_UDNameIndex;
    ++K_UDIndexCount;
  }
  // Build resets all tables, so the same object serves for a first build and for a rebuild.
  ix->Build(*d, alias);
  return ix;
}

// Entry index of d takes child c or lets it go: the current indices follow.
void IndexInsert(TN_UDDir* d, int index, const TN_UDBase* c) {
  // The child must still carry the names it is to be found under; each kind of index is updated by
  // itself.
  if (TN_UDNameIndex* ix = LiveIndex(d)) ix->Insert(index, c->ObjName.view());
  if (TN_UDNameIndex* ix = LiveIndex(d, true)) ix->Insert(index, c->ObjAliase.view());
}
void IndexRemove(TN_UDDir* d, int index, const TN_UDBase* c) {
  // Must run before the child is released or renamed, since the current names lead to the chains
  // to cut.
  if (TN_UDNameIndex* ix = LiveIndex(d)) ix->Remove(index, c->ObjName.view());
  if (TN_UDNameIndex* ix = LiveIndex(d, true)) ix->Remove(index, c->ObjAliase.view());
}

// A directory besides the owner's that a rename tells directly (the one
// whose child gets a unique name or alias), or null.
const TN_UDBase* g_renameHolder = nullptr;

// Entries of directory d that hold obj, counted without scanning a big
// directory: along obj's chain in an index whose key does not change now
// (alias: the key that changes is the alias), or over a small directory;
// -1 when that cannot tell.
int EntriesHolding(const TN_UDDir* d, const TN_UDBase* obj, bool alias) {
  if (!d || d->Childs.empty()) return 0;
  const HObj<TN_UDBase>* ch = d->Childs.data();
  // While an alias changes, the name index can still find the object, and the other way round.
  if (const TN_UDNameIndex* ix = LiveIndex(d, !alias)) {
    int n = 0, steps = 0;
    for (int i = ix->First(alias ? obj->ObjName.view() : obj->ObjAliase.view(), 0); i >= 0; i = ix->Next(i)) {
      // A key shared by many children, such as an empty alias, makes a long chain. After 64 steps
      // the search gives up, and NameChanging then raises the epoch instead.
      if (++steps > 64) return -1;
      if (ch[i].get() == obj) ++n;
    }
    return n;
  }
  if (d->Count >= K_UDIndexThreshold) return -1;
  int n = 0;
  for (int i = 0; i < d->Count; ++i)
    if (ch[i].get() == obj) ++n;
  return n;
}

}  // namespace

// Objects are made by the thousand when archives load: the local time of a
// second is looked up once and the milliseconds added to it.
TDateTime K_UDNow() {
  static time_t cachedSec = -1;
  static TDateTime cachedBase = 0;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // A new second fetches the local time again. Read at 250 ms, the base is that time less 250 ms;
  // a later call at 900 ms in the same second adds 900 ms to it.
  if (ts.tv_sec != cachedSec) {
    TDateTime now = p3::Now();
    double ms = double(ts.tv_nsec / 1000000);
    // TDateTime counts days, and a day has 86400000 milliseconds.
    cachedBase = now - ms / 86400000.0;
    cachedSec = ts.tv_sec;
  }
  return cachedBase + double(ts.tv_nsec / 1000000) / 86400000.0;
}

int K_UDNewCapacity(int count) {
  // Small directories grow by a fixed step and larger ones by a quarter: 8 gives 12, 9 gives 25,
  // 64 gives 80 and 100 gives 125.
  if (count <= 8) return count + 4;
  if (count <= 64) return count + 16;
  return p3::CheckedAdd32(count, count / 4);
}

void K_ClearDirEntry(TN_DirEntryPar& e) { e = TN_DirEntryPar(); }

// ---------------- names ----------------

template <bool Alias>
void TN_UDNameField<Alias>::Set(const HString& s) {
  // The same string reference means the same text, so neither the indices nor the field need
  // touching.
  if (s.Ref() == v_.Ref()) return;
  // The field finds its object by its own offset within TN_UDFields. It may therefore exist just
  // as the ObjName or ObjAliase member of a TN_UDBase; anywhere else the computed pointer would be
  // wrong.
  constexpr size_t off = Alias ? offsetof(TN_UDFields, ObjAliase) : offsetof(TN_UDFields, ObjName);
  auto* f = reinterpret_cast<TN_UDFields*>(reinterpret_cast<char*>(this) - off);
  auto* o = static_cast<TN_UDBase*>(f);
  // An object nobody holds is in no directory, so no index can know it. The call comes before the
  // assignment because the old text is needed to find the chain.
  if (o->RefCounter > 0 && K_UDIndexCount > 0) o->NameChanging(v_.view(), s.view(), Alias);
  v_ = s;
}
template class TN_UDNameField<false>;
template class TN_UDNameField<true>;

// A held object changes its name or alias: the index of that kind in the
// owner's directory (and in the directory renaming it) is told directly; when
// other holders may keep an index of that kind too, every such index is
// marked for a rebuild.
void TN_UDBase::NameChanging(std::string_view oldName, std::string_view newName, bool alias) {
  // Counts the references to this object that are accounted for; the end compares it with
  // RefCounter.
  int told = 0;
  const TN_UDBase* holders[2] = {Owner, g_renameHolder != Owner ? g_renameHolder : nullptr};
  for (const TN_UDBase* h : holders) {
    if (!h) continue;
    TN_UDDir* d = h->DirEntries;
    if (TN_UDNameIndex* ix = LiveIndex(d, alias)) {
      // Positions are gathered first, because Remove and Insert rewrite the links that the walk
      // follows.
      int found[8];
      int nf = 0;
      for (int i = ix->First(oldName, 0); i >= 0; i = ix->Next(i)) {
        // The chain also holds other objects of the same name or hash.
        if (d->Childs.data()[i].get() != this) continue;
        if (nf == 8) {
          nf = -1;
          break;
        }
        found[nf++] = i;
      }
      if (nf < 0) {
        // More than eight entries hold this object here, so dropping the index is simpler than
        // moving each one.
        DropIndex(d, alias);
      } else {
        for (int k = 0; k < nf; ++k) {
          ix->Remove(found[k], oldName);
          ix->Insert(found[k], newName);
        }
        told += nf;
      }
    } else if (h == Owner && RefCounter == 1) {
      return;  // its one holder keeps no current index
    } else if (int n = EntriesHolding(d, this, alias); n > 0) {
      told += n;  // entries in a directory without a current index of this kind
    }
  }
  // With RefCounter 3 and two references found, one holder is unknown and may keep an index.
  // Raising the epoch makes all indices of this kind stale, at the cost of rebuilding them on
  // their next lookup.
  if (told < RefCounter) ++(alias ? K_UDAliasEpoch : K_UDNameEpoch);
}

// ---------------- life ----------------

TN_UDBase::TN_UDBase() {
  // Marks the heap block, so that references scripts hand over can be checked.
  p3::HeapSetKind(this, p3::kHeapKindUDObject);
  ClassFlags = 1;
  ImgInd = 30;
  // While flag 1 is set, new objects share one date and the clock is not read.
  ObjDateTime = K_UDOperateFlag(1) ? K_UDCommonDate : K_UDNow();
}

TN_UDBase::~TN_UDBase() {
  // Children released below may refer back to this object; the mark keeps ReleaseRef from
  // destroying it a second time.
  destroying_ = true;
  K_UDCursorsForgetObj(this);
  if (DirEntries) {
    // Goes through the directory while it still exists, so each child is uncounted and freed when
    // this was its last holder.
    ClearChilds(0, 0, -1);
    // The directory's destructor would delete the indices too, but without lowering
    // K_UDIndexCount.
    DropIndex(DirEntries);
    delete DirEntries;
    DirEntries = nullptr;
  }
  if (const auto& del = K_UDTreeObserverHooks().DeleteObjVNodes) del(this);
}

void TN_UDBase::Destroy() {
  // Set before delete, so that destructors of derived classes already run with the mark.
  destroying_ = true;
  delete this;
}

void TN_UDBase::ReleaseRef(TN_UDBase* obj, TN_UDBase* parent) {
  if (!obj) return;
  // The caller has already taken the object out of its cell. An object that stood at 0 goes to -1
  // here and is freed like one that reaches 0.
  --obj->RefCounter;
  // Owner goes even when the same parent holds the object in another entry; DirChild can set it
  // again on a later access.
  if (obj->Owner == parent) obj->Owner = nullptr;
  if (obj->RefCounter > 0 && !obj->Owner && !obj->destroying_ && !obj->busy_ &&
      obj->RefCounter == obj->OwnChildRefs()) {
    // Nothing holds it but its own children (a dimension and its full
    // sub-dimension): they go, and with them their references to it.
    TN_UDBusy busy(obj);
    // Each child that dies gives back its reference to obj. The nested call that brings the count
    // to 0 finds obj busy and just marks it for freeing.
    obj->ClearChilds(0, 0, -1);
    return;  // freed at the end of busy when the count reached 0
  }
  if (obj->RefCounter > 0 || obj->destroying_) return;
  // Objects with a keep-alive bit lose their children and visual nodes at count 0, but the object
  // itself stays allocated.
  if (obj->ClassFlags & (K_KeepAliveBit1 | K_KeepAliveBit2)) {
    if (obj->RefCounter == 0) {
      TN_UDBusy busy(obj);
      obj->ClearChilds(0, 0, -1);
      if (const auto& del = K_UDTreeObserverHooks().DeleteObjVNodes) del(obj);
    }
    return;
  }
  // One of the object's own operations is still running, so freeing waits for the end of the last
  // TN_UDBusy.
  if (obj->busy_) {
    obj->pendingFree_ = true;
    return;
  }
  obj->Destroy();
}

std::string TN_UDBase::GetUName(int mode) const {
  if (mode == 1) return ObjAliase.str();
  // Mode 2 prefers the alias and falls back to the name when there is none.
  if (mode == 2 && !ObjAliase.empty()) return ObjAliase.str();
  return ObjName.str();
}

void TN_UDBase::SetUName(std::string_view text, int mode) {
  // Mode 2 writes to the field that GetUName reads in that mode: the alias if there is one,
  // otherwise the name.
  if (mode == 0 || (mode == 2 && ObjAliase.empty())) ObjName = text;
  else ObjAliase = text;
}

void TN_UDBase::CopyBaseFields(const TN_UDBase* src) {
  // Copying takes descriptive fields alone; the reference count, the owner and the directory stay
  // those of this object.
  if (!src || src == this) return;
  ObjName = src->ObjName;
  ObjFlags = src->ObjFlags;
  ObjDateTime = src->ObjDateTime;
  ObjUFlags[0] = src->ObjUFlags[0];
  ObjUFlags[1] = src->ObjUFlags[1];
  ObjVFlags[0] = src->ObjVFlags[0];
  ObjVFlags[1] = src->ObjVFlags[1];
  ObjAliase = src->ObjAliase;
  ImgInd = src->ImgInd;
  ObjInfo = src->ObjInfo;
}

bool TN_UDBase::SameType(const TN_UDBase* other) const { return other && other->CI() == CI(); }

TN_UDBase* TN_UDBase::Clone(bool copyFields) const {
  int ci = CI();
  // The class registered for the code comes first, and the object's own class serves when the code
  // has none. The copy is in no directory yet.
  const TN_UDClassRef* cls = K_UDClassRefs[ci] ? K_UDClassRefs[ci] : &ClassType();
  TN_UDBase* r = cls->Create();
  if (copyFields) r->CopyFields(this);
  return r;
}

std::string TN_UDBase::GetDisplayName(int flags) const {
  std::string r;
  // Bit 1 wins over bit 4, and bit 4 over bit 2; bit 8 matters just together with bit 2. Flags 2,
  // 8 and 0x10 give "name:alias:class", while 0x10 alone gives ":class".
  if (flags & 1) {
    r = Hex8(Identity());
  } else if (flags & 4) {
    r = GetUName(2);
  } else if (flags & 2) {
    r = ObjName.str();
    if (flags & 8) r += ":" + ObjAliase.str();
  }
  if (flags & 0x10) r += ":" + K_UDClassNames[CI()];
  return r;
}

// ---------------- directory cells ----------------

int TN_UDBase::DirLength() const { return DirEntries ? DirEntries->Count : 0; }
int TN_UDBase::DirCapacity() const { return DirEntries ? DirEntries->Capacity : 0; }
uint32_t TN_UDBase::NextVCode() const { return DirEntries ? uint32_t(DirEntries->NextVCode) : 1; }

void TN_UDBase::SetDirLength(int count) {
  if (count < 0) count = 0;
  TN_UDDir* d = DirEntries;
  if (!d) {
    if (count == 0) return;
    // A first allocation gets exactly the length asked for; slack comes with later growth.
    d = DirEntries = new TN_UDDir;
    d->Capacity = count;
    d->Count = count;
    return;
  }
  if (count < d->Count) {
    // Callers clear entries before cutting them; a child still held in a cut
    // entry is released here rather than left counted in a hidden cell.
    TN_UDBusy busy(this);
    for (int i = d->Count - 1; i >= count; --i) {
      TN_UDBase* c = d->Childs.empty() ? nullptr : d->Childs.data()[i].get();
      // The index entry goes first, while the child is alive and still has its name.
      if (c) IndexRemove(d, i, c);
      for (auto& col : d->Cols)
        if (!col.empty()) col.data()[i] = 0;
      if (!d->Names.empty()) d->Names.data()[i] = HString();
      if (c) {
        // The cell is emptied before the release, so code run by the release no longer finds the
        // child there.
        d->Childs.data()[i] = nullptr;
        ReleaseRef(c, this);
      }
    }
  }
  // Columns never written stay unallocated and read as zero, so just the existing ones are
  // lengthened.
  if (count > d->Capacity) {
    int cap = K_UDNewCapacity(count);
    for (auto& col : d->Cols)
      if (!col.empty()) col.SetLength(cap);
    if (!d->Names.empty()) d->Names.SetLength(cap);
    if (!d->Childs.empty()) d->Childs.SetLength(cap);
    d->Capacity = cap;
  }
  if (count > d->Count) {
    // cells past the count are clear, but PutDEField may have filled some
    if ((LiveIndex(d) || LiveIndex(d, true)) && !d->Childs.empty())
      for (int i = d->Count; i < count; ++i)
        if (TN_UDBase* c = d->Childs.data()[i].get()) IndexInsert(d, i, c);
  }
  // An emptied directory starts numbering its VCodes from 1 again.
  if (count == 0) d->NextVCode = 1;
  d->Count = count;
}

namespace {
// Range check shared by the accessors; those that handle integers also reject the name column, and
// some the child column.
void CheckColumn(int column) { P3_ASSERT(column >= 0 && column <= 7, "Wrong DE field type"); }
}  // namespace

int32_t TN_UDBase::GetDEField(int index, int column) const {
  CheckColumn(column);
  P3_ASSERT(column != K_DEFieldName, "Wrong DE field type");
  const TN_UDDir* d = DirEntries;
  // A missing directory, column or cell reads as 0, so callers need not check the length first.
  if (!d || index < 0) return 0;
  if (column == K_DEFieldChild)
    return index < d->Childs.Length() ? int32_t(d->Childs.data()[index].Ref()) : 0;
  const TN_IArray& col = d->Cols[column];
  return index < col.Length() ? col.data()[index] : 0;
}

std::string TN_UDBase::GetDEName(int index) const {
  const TN_UDDir* d = DirEntries;
  if (!d || index < 0 || index >= d->Names.Length()) return {};
  return d->Names.data()[index].str();
}

TN_UDBase* TN_UDBase::GetDEChild(int index) const {
  const TN_UDDir* d = DirEntries;
  // The limit is the allocated length and not the entry count. Unlike DirChild, this neither
  // resolves a reference object nor sets an owner.
  if (!d || index < 0 || index >= d->Childs.Length()) return nullptr;
  return d->Childs.data()[index].get();
}

void TN_UDBase::PutDEField(int index, int32_t value, int column) {
  CheckColumn(column);
  P3_ASSERT(column != K_DEFieldName && column != K_DEFieldChild, "Wrong DE field type");
  if (!DirEntries) SetDirLength(index + 1);
  TN_UDDir* d = DirEntries;
  TN_IArray& col = d->Cols[column];
  if (col.empty()) {
    // Writing zero to an unallocated column changes nothing, so the column is not created for it.
    if (value == 0) return;
    col.SetLength(d->Capacity);
  }
  // Cells between the count and the capacity may be written too; they become entries when
  // SetDirLength raises the count.
  P3_ASSERT(index >= 0 && index < d->Capacity, "Dir Entry index out of range");
  col.data()[index] = value;
}

void TN_UDBase::PutDEName(int index, std::string_view name) {
  if (!DirEntries) SetDirLength(index + 1);
  TN_UDDir* d = DirEntries;
  if (d->Names.empty()) {
    // An empty name does not allocate the column either.
    if (name.empty()) return;
    d->Names.SetLength(d->Capacity);
  }
  P3_ASSERT(index >= 0 && index < d->Capacity, "Dir Entry index out of range");
  d->Names.data()[index] = HString(name);
}

void TN_UDBase::PutDEChild(int index, TN_UDBase* obj) {
  if (!DirEntries) SetDirLength(index + 1);
  TN_UDDir* d = DirEntries;
  if (d->Childs.empty()) {
    if (!obj) return;
    d->Childs.SetLength(d->Capacity);
  }
  P3_ASSERT(index >= 0 && index < d->Capacity, "Dir Entry index out of range");
  // The previous child is overwritten without being uncounted. Callers that replace a child must
  // fetch it beforehand and pass it to ReleaseRef afterwards.
  HObj<TN_UDBase>& cell = d->Childs.data()[index];
  // Cells past the count stay out of the indices until SetDirLength takes them in.
  const bool counted = index < d->Count;
  // Must precede the overwrite, as the old child's names lead to its chains.
  if (counted && cell) IndexRemove(d, index, cell.get());
  cell = obj;
  if (obj) {
    ++obj->RefCounter;
    // The first holder becomes the owner; later holders are just counted.
    if (!obj->Owner) obj->Owner = this;
    if (counted) IndexInsert(d, index, obj);
  }
}

TN_IArray TN_UDBase::GetDEFieldArray(int column) const {
  CheckColumn(column);
  P3_ASSERT(column != K_DEFieldName && column != K_DEFieldChild, "Wrong DE field type");
  // An allocated column comes back at the length of the capacity, so its length may exceed the
  // number of entries; the substitute below has exactly DirLength cells.
  if (DirEntries && !DirEntries->Cols[column].empty()) return DirEntries->Cols[column];
  return TN_IArray(DirLength());
}

TN_SArray TN_UDBase::GetDENameArray() const {
  if (DirEntries && !DirEntries->Names.empty()) return DirEntries->Names;
  return TN_SArray(DirLength());
}

TN_UDArray TN_UDBase::GetDEChildArray() const {
  if (DirEntries && !DirEntries->Childs.empty()) return DirEntries->Childs;
  return TN_UDArray(DirLength());
}

int TN_UDBase::IndexOfDEField(int32_t value, int column, int start) const {
  CheckColumn(column);
  P3_ASSERT(column != K_DEFieldName, "Wrong DE field type");
  if (column == K_DEFieldChild) {
    // A nonzero value is an object reference and is searched for by identity; 0 looks for an entry
    // without a child.
    if (value != 0) return IndexOfChild(static_cast<TN_UDBase*>(p3::HeapPtr(p3::HRef(value))), start);
    const TN_UDDir* d = DirEntries;
    if (!d || d->Childs.empty()) return -1;
    for (int i = std::max(start, 0); i < d->Count; ++i)
      if (!d->Childs.data()[i]) return i;
    return -1;
  }
  const TN_UDDir* d = DirEntries;
  // A column never written gives -1 for any value, 0 included.
  if (!d || d->Cols[column].empty()) return -1;
  const int32_t* p = d->Cols[column].data();
  for (int i = std::max(start, 0); i < d->Count; ++i)
    if (p[i] == value) return i;
  return -1;
}

int TN_UDBase::IndexOfDEField(std::string_view name, int column, int start) const {
  P3_ASSERT(column == K_DEFieldName, "Wrong DE field type");
  const TN_UDDir* d = DirEntries;
  if (!d || d->Names.empty()) return -1;
  const HString* p = d->Names.data();
  // Names compare ignoring case, and a negative start means the beginning.
  for (int i = std::max(start, 0); i < d->Count; ++i)
    if (p3::AnsiSameText(p[i].view(), name)) return i;
  return -1;
}

int TN_UDBase::IndexOfChild(const TN_UDBase* obj, int start) const {
  if (!obj) return IndexOfDEField(0, K_DEFieldChild, start);
  TN_UDDir* d = DirEntries;
  if (!d || d->Childs.empty()) return -1;
  const HObj<TN_UDBase>* ch = d->Childs.data();
  if (TN_UDNameIndex* ix = LookupIndex(d)) {
    // The chain of the object's current name is walked and identity decides. This works because
    // renames update the index or make it stale; an entry left on an old name's chain would be
    // missed.
    for (int i = ix->First(obj->ObjName.view(), std::max(start, 0)); i >= 0; i = ix->Next(i))
      if (ch[i].get() == obj) return i;
    return -1;
  }
  for (int i = std::max(start, 0); i < d->Count; ++i)
    if (ch[i].get() == obj) return i;
  return -1;
}

TN_DirEntryPar TN_UDBase::GetDirEntry(int index) const {
  // Other indices without an entry are allowed and give a record with no child and zero fields.
  P3_ASSERT(index != -1, "Attempt to get Dir Entry from index=-1");
  TN_DirEntryPar e;
  e.Child = GetDEChild(index);
  e.Parent = const_cast<TN_UDBase*>(this);
  e.DirIndex = index;
  e.DEFlags = uint32_t(GetDEField(index, K_DEFieldFlags));
  e.DEVFlags = uint32_t(GetDEField(index, K_DEFieldVFlags));
  e.DEName = GetDEName(index);
  e.DECode = GetDEField(index, K_DEFieldCode);
  e.VCode = uint32_t(GetDEField(index, K_DEFieldVCode));
  return e;
}

int TN_UDBase::PutDirEntry(int index, const TN_DirEntryPar& e) {
  int st = ReplaceDEChild(index, e.Child);
  // Success includes finding the same child already there, so the fields are written then as well.
  // The entry's VCode is left alone, whatever e holds.
  if (st <= K_DEReplaceOK) {
    PutDEField(index, int32_t(e.DEFlags), K_DEFieldFlags);
    PutDEField(index, int32_t(e.DEVFlags), K_DEFieldVFlags);
    PutDEName(index, e.DEName);
    PutDEField(index, e.DECode, K_DEFieldCode);
  }
  return st;
}

// ---------------- children ----------------

TN_UDBase* TN_UDBase::DirChild(int index, TN_UDBase* def) {
  // The default is for an index outside the directory; an entry without a child gives null.
  if (index < 0 || index >= DirLength()) return def;
  TN_UDBase* c = GetDEChild(index);
  if (!c) return nullptr;
  // A reference object is replaced by what it resolves to, unless operation flag 0 asks for the
  // raw entry.
  if (c->CI() == K_UDRefCI && !K_UDOperateFlag(0)) {
    c = ResolveChildRef(index);
  } else if (!c->Owner && !(ObjFlags & K_fpObjNoOwnerAdopt)) {
    // A child that lost its owner is adopted by the parent through which it is reached, unless
    // this parent's flag forbids it.
    c->Owner = this;
  }
  // Under flag 2, a child that is still a bare reference is reported as missing.
  if (c && K_UDOperateFlag(2) && c->ClassFlags == uint32_t(K_UDRefCI)) return nullptr;
  return c;
}

bool TN_UDBase::PutDirChild(int index, TN_UDBase* obj) {
  P3_ASSERT(index >= 0, "Wrong Dir Entry index");
  if (index >= DirLength()) SetDirLength(index + 1);
  TN_UDBase* cur = GetDEChild(index);
  // The comparison below should see the object behind a reference, so that putting the same object
  // again counts as no change.
  if (cur && cur->CI() == K_UDRefCI && !K_UDOperateFlag(0)) cur = ResolveChildRef(index);
  if (cur == obj) return false;
  TN_UDBusy busy(this);
  // the new child is counted before the old one goes: it may live under it
  PutDEChild(index, obj);
  ReleaseRef(cur, this);
  return true;
}

bool TN_UDBase::PutDirChildSafe(int index, TN_UDBase* obj) {
  if (index >= DirLength()) SetDirLength(index + 1);
  return PutDirChild(index, obj);
}

int TN_UDBase::PutDirChildV(int index, TN_UDBase* obj, void* tree, int flags) {
  if (index >= DirLength()) SetDirLength(index + 1);
  int st = ReplaceDEChild(index, obj);
  // An unchanged child already has its nodes, so new ones are requested just after a real
  // replacement.
  if (st == K_DEReplaceOK) AddChildVNodes(index, flags, tree);
  return st;
}

int TN_UDBase::ReplaceDEChild(int index, TN_UDBase* obj) {
  // Unlike PutDirChild, this does not lengthen the directory.
  if (index < 0 || index >= DirLength()) return K_DEReplaceBadIndex;
  TN_UDBase* old = GetDEChild(index);
  if (old == obj) return K_DEReplaceSameObj;
  TN_UDBusy busy(this);
  // The entry's visual nodes go while the old child is still in place. Entries with VCode 0 have
  // none to delete.
  if (uint32_t vcode = uint32_t(GetDEField(index, K_DEFieldVCode)))
    if (const auto& del = K_UDTreeObserverHooks().DeleteEntryVNodes) del(this, vcode);
  // Counted before the old child is released, since the new one may live beneath it and would
  // otherwise die with it.
  PutDEChild(index, obj);
  ReleaseRef(old, this);
  return K_DEReplaceOK;
}

int TN_UDBase::GetFreeDEIndex(int start) {
  int n = DirLength();
  if (start == -1) {
    // With -1 just the last entry is considered for reuse, and not when it is protected. Any other
    // start takes the first entry without a child from there on.
    if (n > 0 && !GetDEChild(n - 1) && !(GetDEField(n - 1, K_DEFieldFlags) & K_fpDEProtected)) return n - 1;
  } else {
    for (int i = std::max(start, 0); i < n; ++i)
      if (!GetDEChild(i)) return i;
  }
  return InsEmptyEntries(-1, 1);
}

TN_UDBase* TN_UDBase::AddOneChild(TN_UDBase* obj, int start) {
  int i = GetFreeDEIndex(start);
  PutDirChild(i, obj);
  // Read back through DirChild, so a reference object may come back as its target and not as obj.
  return DirChild(i);
}

TN_UDBase* TN_UDBase::AddOneChildV(TN_UDBase* obj, int flags, int start, void* tree) {
  int i = GetFreeDEIndex(start);
  PutDirChild(i, obj);
  AddChildVNodes(i, flags, tree);
  // Returns obj as it was given, without the resolving that AddOneChild does.
  return obj;
}

int TN_UDBase::InsEmptyEntries(int position, int count) {
  int old = DirLength();
  if (count <= 0) return old;
  // New entries are made at the end and then moved. With 5 entries, one inserted at 2 is created
  // at 5 and rotated to 2, while the old 2 to 4 become 3 to 5.
  SetDirLength(p3::CheckedAdd32(old, count));
  if (position < 0 || position >= old) return old;
  MoveEntries(position, old, count);
  return position;
}

int TN_UDBase::InsOneChild(int position, TN_UDBase* obj) {
  int i = InsEmptyEntries(position, 1);
  if (obj) PutDirChild(i, obj);
  return i;
}

int TN_UDBase::MoveEntries(int dest, int src, int count) {
  int n = DirLength();
  // Comparing with n - count avoids a sum that could overflow. A move that does not fit changes
  // nothing and returns 0.
  if (count <= 0 || src == dest || src < 0 || dest < 0 || src > n - count || dest > n - count) return 0;
  TN_UDDir* d = DirEntries;
  int first, middle, last;
  // The block trades places with the entries between it and its goal. Moving 2 entries from 1 to 3
  // rotates cells 1 to 4 about 3, and the block then starts at 3.
  if (dest < src) { first = dest; middle = src; last = src + count; }
  else { first = src; middle = src + count; last = dest + count; }
  // Every allocated column turns by the same amount, so an entry keeps its flags and VCode when it
  // moves. Reference counts do not change.
  for (auto& col : d->Cols)
    if (!col.empty()) std::rotate(col.data() + first, col.data() + middle, col.data() + last);
  if (!d->Names.empty()) std::rotate(d->Names.data() + first, d->Names.data() + middle, d->Names.data() + last);
  if (!d->Childs.empty()) std::rotate(d->Childs.data() + first, d->Childs.data() + middle, d->Childs.data() + last);
  DropIndex(d);  // positions moved; rebuilt on the next lookup
  return count;
}

int TN_UDBase::CheckDEProtection(const TN_DirEntryPar& e, bool checkEntry) const {
  // The entry's own protection matters when the entry itself is to go, not when it is just
  // emptied.
  if (checkEntry && (e.DEFlags & K_fpDEProtected)) return K_DEReplaceProtectedEntry;
  const TN_UDBase* parent = e.Parent ? e.Parent : this;
  const TN_UDBase* c = e.Child;
  // An object is also protected while its owner holds it and others do too: deleting it here would
  // leave those others with an object without an owner.
  if (c && ((c->ObjFlags & K_fpObjProtected) || (c->Owner == parent && c->RefCounter > 1)))
    return K_DEReplaceProtectedObj;
  return K_DEReplaceOK;
}

int TN_UDBase::RemoveDirEntry(int index) {
  if (index < 0 || index >= DirLength()) return K_DEReplaceBadIndex;
  TN_UDBusy busy(this);
  int st = ReplaceDEChild(index, nullptr);
  // An entry that was already empty passes this test and is still removed.
  if (st > K_DEReplaceOK) return st;
  // A protected entry loses its child but keeps its place, unless bit 0 of K_UDDeleteFlags
  // overrides that.
  if ((GetDEField(index, K_DEFieldFlags) & K_fpDEProtected) && !(K_UDDeleteFlags & 1)) return st;
  TN_UDDir* d = DirEntries;
  int n = d->Count;
  if (index >= n) return st;  // the entry went meanwhile
  int32_t vcode = GetDEField(index, K_DEFieldVCode);
  // The code issued last is given back: with NextVCode 8, removing the entry with code 7 makes 7
  // the next one again.
  if (vcode != 0 && vcode + 1 == d->NextVCode) --d->NextVCode;
  for (auto& col : d->Cols)
    if (!col.empty()) col.data()[index] = 0;
  if (!d->Names.empty()) d->Names.data()[index] = HString();
  // The cleared entry is rotated to the end, where SetDirLength cuts it off; the entries after it
  // each move down by one.
  if (index < n - 1) MoveEntries(index, index + 1, n - index - 1);
  SetDirLength(n - 1);
  return st;
}

int TN_UDBase::DeleteDirEntry(int index, uint32_t vcode, bool remove) {
  if (index == -1) {
    // An index of -1 means that the entry is named by its VCode, which must exist.
    index = IndexOfDEField(int32_t(vcode), K_DEFieldVCode, 0);
    P3_ASSERT(index >= 0, "Cannot find Dir Entry index using VCode");
  }
  TN_UDBusy busy(this);
  // Bit 0 of K_UDDeleteFlags skips the protection checks entirely.
  if (!(K_UDDeleteFlags & 1)) {
    int st = CheckDEProtection(GetDirEntry(index), remove);
    if (st != K_DEReplaceOK) return st;
  }
  int st = remove ? RemoveDirEntry(index) : ReplaceDEChild(index, nullptr);
  // Emptying an entry that has no child reports the same-object status, which is raised to plain
  // success here.
  return std::max(int(K_DEReplaceOK), st);
}

int TN_UDBase::DeleteOneChild(TN_UDBase* obj, bool remove) {
  if (!obj) return -1;
  int i = IndexOfChild(obj);
  if (i < 0) return -1;
  // Gives the position the child had, or -1 when it is absent or protected. Just the first entry
  // holding it is treated.
  return DeleteDirEntry(i, 0, remove) <= K_DEReplaceOK ? i : -1;
}

void TN_UDBase::ClearChilds(int from, int newLength, int order) {
  if (from < 0) from = 0;
  // Entries before from are kept, those up to newLength are emptied, and the rest are cut. With 10
  // entries, from 3 and newLength 5, entries 0 to 2 stay, 3 and 4 become empty, and 5 to 9 go.
  if (newLength < from) newLength = from;
  if (!DirEntries) {
    if (newLength > 0) SetDirLength(newLength);
    return;
  }
  TN_UDBusy busy(this);
  TK_UDOperateFlagScope noResolve(0);
  // When everything goes, dropping the indices first spares a chain removal per child.
  if (from == 0) DropIndex(DirEntries);
  const TN_DirEntryPar empty;
  int n = DirLength();
  // the children let go lie scattered in the heap: each is fetched a few
  // entries ahead of its release
  constexpr int kAhead = 4;
  // A negative order releases the children from the last to the first.
  if (order < 0) {
    for (int i = n - 1; i >= from; --i) {
      if (i - kAhead >= from) K_UDPrefetch(GetDEChild(i - kAhead));
      PutDirEntry(i, empty);
    }
  } else {
    for (int i = from; i < n; ++i) {
      if (i + kAhead < n) K_UDPrefetch(GetDEChild(i + kAhead));
      PutDirEntry(i, empty);
    }
  }
  TN_UDDir* d = DirEntries;
  // PutDirEntry does not write the VCode column, so the codes of cut entries are cleared here.
  for (int i = newLength; i < d->Count; ++i)  // cut entries are left fully clear
    for (auto& col : d->Cols)
      if (!col.empty()) col.data()[i] = 0;
  // Also lengthens the directory when newLength is above the old count.
  SetDirLength(newLength);
}

void TN_UDBase::ReorderChilds(const int32_t* indices, int count, TK_UDSupplyFunc supply, void* context) {
  if (count < 0) count = 0;
  TN_UDBusy busy(this);
  // The temporary parent holds the chosen children in their new order, so they outlive the
  // clearing of this directory.
  TN_UDBase* holder = new TN_UDBase;
  std::vector<TN_UDBase*> owners(size_t(count), nullptr);
  int n = DirLength();
  for (int k = 0; k < count; ++k) {
    int idx = indices[k];
    // indices[k] is the old position of the child that goes to k: {2, 0} turns A, B, C into C, A
    // and releases B. The supply function is asked for what the directory cannot give.
    TN_UDBase* obj = (idx >= 0 && idx < n) ? DirChild(idx) : nullptr;
    if (!obj && supply) obj = supply(context, idx);
    if (!obj) continue;
    // Remembered before the holder can adopt the object, and because clearing this directory takes
    // away its ownership.
    owners[size_t(k)] = obj->Owner;
    holder->PutDirChildSafe(k, obj);
  }
  ClearChilds(0, 0, -1);
  SetDirLength(count);
  for (int k = 0; k < count; ++k) {
    TN_UDBase* obj = holder->GetDEChild(k);
    if (!obj) continue;
    TN_UDBase* own = owners[size_t(k)];
    // An object that had an owner gets it back. One without, such as a newly supplied object, is
    // given a name unique among the children placed so far and is then adopted by this directory.
    if (own && own != holder) {
      obj->Owner = own;
    } else {
      obj->Owner = nullptr;
      obj->ObjName = BuildUniqChildName(obj->ObjName.view(), nullptr, 0);
    }
    PutDirChildV(k, obj);
  }
  // Frees the holder; the children remain, as the directory now holds its own references to them.
  ReleaseRef(holder, nullptr);
}

int TN_UDBase::IndexOfChildType(int classCode, int start, int count) {
  // A positive count limits the window: start 2 and count 3 search entries 2 to 4. Otherwise the
  // search runs to the end.
  int last = count > 0 ? std::min(start + count - 1, DirHigh()) : DirHigh();
  for (int i = std::max(start, 0); i <= last; ++i) {
    // DirChild resolves references, so the type compared is normally that of the target.
    TN_UDBase* c = DirChild(i);
    if (c && c->CI() == classCode) return i;
  }
  return -1;
}

int TN_UDBase::IndexOfChildObjName(std::string_view text, int mode, int start, int count) const {
  TN_UDDir* d = DirEntries;
  if (!d || d->Childs.empty()) return -1;
  start = std::max(start, 0);
  int last = count > 0 ? std::min(start + count - 1, d->Count - 1) : d->Count - 1;
  const HObj<TN_UDBase>* ch = d->Childs.data();
  // Mode 2 mixes aliases and names, which neither index covers, so it falls through to the scan.
  if (mode == 0 || mode == 1) {
    if (TN_UDNameIndex* ix = LookupIndex(d, mode == 1)) {
      // Chain entries hold a child and ascend, so there is no null check and the walk can stop
      // past last. The text is still compared, because different names can share a hash.
      for (int i = ix->First(text, start); i >= 0 && i <= last; i = ix->Next(i))
        if (p3::AnsiSameText(mode == 1 ? ch[i]->ObjAliase.view() : ch[i]->ObjName.view(), text)) return i;
      return -1;
    }
  }
  for (int i = start; i <= last; ++i) {
    const TN_UDBase* c = ch[i].get();
    if (!c) continue;
    std::string_view nm = (mode == 1 || (mode == 2 && !c->ObjAliase.empty())) ? c->ObjAliase.view() : c->ObjName.view();
    if (p3::AnsiSameText(nm, text)) return i;
  }
  return -1;
}

TN_UDBase* TN_UDBase::DirChildByObjName(std::string_view text, int mode, int start, int count) {
  int i = IndexOfChildObjName(text, mode, start, count);
  return i >= 0 ? DirChild(i) : nullptr;
}

void TN_UDBase::ChildsToStrings(p3::TStringList& list, int mode) {
  list.Clear();
  // Entries without a child are skipped, so a position in the list need not match the entry index.
  for (int i = 0, n = DirLength(); i < n; ++i)
    if (TN_UDBase* c = DirChild(i)) list.AddObject(c->GetUName(mode), c);
}

bool TN_UDBase::DeleteSubTreeChilds() {
  // Going backwards keeps the positions still to be visited unchanged when an entry is removed.
  for (int i = GetSubTreeHigh(); i >= 0; --i) {
    TN_DirEntryPar e;
    if (!GetSubTreeDE(i, e) || !e.Child) continue;
    // The first refusal ends the work; what was deleted before it stays deleted.
    if (!e.Child->DeleteFromSubTree(e)) return false;
  }
  return true;
}

bool TN_UDBase::GetSubTreeDE(int index, TN_DirEntryPar& entry) {
  if (index >= 0 && index <= DirHigh()) {
    entry = GetDirEntry(index);
    return true;
  }
  // A wrong index leaves a cleared record rather than the caller's old contents.
  K_ClearDirEntry(entry);
  return false;
}

// ---------------- names ----------------

void TN_UDBase::CorrectObjName(int maxLength, std::string_view extra) {
  std::string s = ObjName.str();
  // A limit of 0 or less means no limit.
  if (maxLength > 0 && s.size() >= size_t(maxLength)) s.resize(size_t(maxLength));
  static constexpr std::string_view kPathChars = "\\#%|[&:!";
  // Each character found in either set becomes "_", so the length stays: "a:b" turns into "a_b".
  for (char& c : s)
    if (kPathChars.find(c) != std::string_view::npos || extra.find(c) != std::string_view::npos) c = '_';
  ObjName = s;
}

std::string TN_UDBase::BuildUniqChildName(std::string_view name, TN_UDBase* obj, int mode) {
  // When an object is given, its own name or alias is used and the name argument is ignored.
  std::string nm = obj ? obj->GetUName(mode) : std::string(name);
  const int baseLen = K_UDNameBaseLength(nm);
  const std::string_view base = std::string_view(nm).substr(0, size_t(baseLen));
  // The object's own name takes no part in the search: its entries are
  // passed over, which gives what clearing its name for the search gives.
  auto existsOther = [&](std::string_view text) {
    for (int i = IndexOfChildObjName(text, mode); i >= 0; i = IndexOfChildObjName(text, mode, i + 1))
      if (!obj || GetDEChild(i) != obj) return true;
    return false;
  };
  std::string result = nm;
  const bool suffixed = baseLen < int(nm.size());
  const bool exists = existsOther(nm);
  // A name with a suffix that nobody else has is kept as it is. One without a suffix is checked
  // further even when free, because relatives with numbers count too.
  if (exists || !suffixed) {
    int count = 0;
    TN_UDNameIndex* ix = mode == 0 || mode == 1 ? LookupIndex(DirEntries, mode == 1) : nullptr;
    if (ix) {
      // The count is a starting guess for the number, which saves trying from 1 in a large family
      // of names.
      count = ix->BaseCount(base);
    } else {
      for (int i = 0, n = DirLength(); i < n; ++i) {
        const TN_UDBase* c = GetDEChild(i);
        if (!c) continue;
        std::string cn = c->GetUName(mode);
        // Bases are compared with case here, as in the index, while existsOther ignores case.
        if (K_UDNameBaseLength(cn) == baseLen && std::string_view(cn).substr(0, size_t(baseLen)) == base) ++count;
      }
    }
    if (obj)  // the object's own entries were counted under its base
      for (int i = IndexOfChild(obj); i >= 0; i = IndexOfChild(obj, i + 1)) --count;
    // With just "Doc(1)" present, "Doc" counts 1, finds "Doc(1)" taken and becomes "Doc(2)". An
    // empty name in an empty directory becomes "(0)".
    if (count > 0 || nm.empty() || exists) {
      // a name that exists only in another case still gets a number
      for (int k = (count <= 0 && !nm.empty()) ? 1 : std::max(count, 0);; ++k) {
        std::string cand = std::string(base) + "(" + std::to_string(k) + ")";
        // The count alone proves nothing, since gaps and foreign suffixes occur, so each candidate
        // is looked up.
        if (!existsOther(cand)) {
          result = std::move(cand);
          break;
        }
      }
    }
  }
  if (obj && result != nm) {
    // Lets NameChanging update this directory's index directly even when another object is the
    // owner; the previous value returns at the end of the block.
    p3::ValueRestorer<const TN_UDBase*> holder(g_renameHolder, this);
    if (mode == 1 || (mode == 2 && !obj->ObjAliase.empty())) obj->ObjAliase = HString(result);
    else obj->ObjName = result;
  }
  return result;
}

void TN_UDBase::SetUniqChildName(TN_UDBase* obj, int mode) {
  // The empty name is ignored, because the object supplies its own.
  if (obj) BuildUniqChildName({}, obj, mode);
}

// ---------------- visual nodes ----------------

void TN_UDBase::AddChildVNodes(int index, int flags, void* tree) {
  const auto& add = K_UDTreeObserverHooks().AddChildVNodes;
  // Without an installed observer, or for an index outside the directory, nothing happens.
  if (add && index >= 0 && index < DirLength()) add(this, index, flags, tree);
}

void TN_UDBase::RebuildVNodes(TN_UDBase* obj, int mode, uint32_t vcode) {
  const auto& rebuild = K_UDTreeObserverHooks().RebuildVNodes;
  if (rebuild && obj) rebuild(obj, mode, vcode);
}

// ---------------- registry and flags ----------------

void K_RegisterUDClass(int classCode, const TN_UDClassRef& cls, std::string_view shortName) {
  P3_ASSERT(classCode >= 0 && classCode < K_MaxUDClassCodes, "Wrong UD class code");
  // Just the address is kept, so the class record must live as long as the registry. Registering a
  // code again replaces the earlier class.
  K_UDClassRefs[classCode] = &cls;
  K_UDClassNames[classCode] = std::string(shortName);
}

TN_UDBase* K_CreateUDByClassCode(int classCode) {
  // An unknown or unregistered code gives null, which callers must check.
  if (classCode < 0 || classCode >= K_MaxUDClassCodes || !K_UDClassRefs[classCode]) return nullptr;
  return K_UDClassRefs[classCode]->Create();
}

int K_GetUDClassIndByTag(std::string_view tag) {
  if (tag.empty()) return -1;
  // Tags compare with case, and the lowest code wins when two classes share one.
  for (int i = 0; i < K_MaxUDClassCodes; ++i)
    if (K_UDClassRefs[i] && K_UDClassNames[i] == tag) return i;
  return -1;
}

void K_UDChangeOperateFlag(int delta, int bit) {
  P3_ASSERT(bit >= 0 && bit <= 12, "Wrong operation flag");
  // Just the sign of delta matters. Two raises followed by one lowering leave the counter at 1 and
  // the flag set.
  if (delta > 0) {
    ++g_opCounters[bit];
    K_UDOperateFlags |= 1u << bit;
  } else if (delta < 0) {
    // A lowering without a matching raise is ignored, so the counter cannot go below 0.
    if (g_opCounters[bit] > 0) --g_opCounters[bit];
    if (g_opCounters[bit] == 0) K_UDOperateFlags &= ~(1u << bit);
  }
}

uint32_t K_UDSetModeFlags(uint32_t mode) {
  uint32_t prev = K_UDOperateFlags;
  mode &= 0xFFFF;
  // The mode occupies bits 14 to 29 and the operation flags below it are kept: mode 3 sets 0xC000.
  // A mode of 0 changes nothing, and the call then just reads the flags.
  if (mode != 0) K_UDOperateFlags = (K_UDOperateFlags & 0x3FFF) | (mode << 14);
  // This is the whole former flag word, so the former mode has to be shifted down by 14 before it
  // is passed in again.
  return prev;
}

std::string K_GetUDReplaceErrorText(int status) {
  // Finding the same object already in place counts as success and, like K_DEReplaceOK, gives an
  // empty text.
  switch (status) {
    case K_DEReplaceSameObj:
    case K_DEReplaceOK: return {};
    case K_DEReplaceBadIndex: P3_ASSERT(false, "Internal Error - wrong Dir Entry VCODE or Index");
    case K_DEReplaceProtectedObj: return "Replace protected Object error";
    case K_DEReplaceProtectedEntry: return "Remove protected Entry error";
    default: return "Unknown data replace error";
  }
}
