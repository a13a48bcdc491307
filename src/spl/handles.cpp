// The handle table of native objects held by scripts (see handles.h).
#include "spl/handles.h"

#include <algorithm>

#include "spl/context.h"

// Index 0 marks no entry, because the low 20 bits hold the position plus one. The generation
// comparison is what refuses a handle whose entry was freed or reused.
const TK_SPLHandleTable::Entry* TK_SPLHandleTable::Find(int32_t handle) const {
  if (handle <= 0) return nullptr;
  uint32_t h = uint32_t(handle);
  uint32_t index = (h & kIndexMask);
  if (index == 0 || index > entries_.size()) return nullptr;
  const Entry& e = entries_[index - 1];
  if (e.kind == TK_SPLHandleKind::None || e.generation != (h >> kIndexBits)) return nullptr;
  return &e;
}

int32_t TK_SPLHandleTable::Add(TK_SPLHandleKind kind, void* obj, FreeProc free) {
  P3_ASSERT(kind != TK_SPLHandleKind::None, "handles: no kind");
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    if (entries_.size() >= size_t(kMaxEntries)) {
      // A full table still consumes obj, so the caller must not release it again after the
      // exception.
      if (free) free(obj);
      throw TK_SPLRunTimeError("Too many handles");
    }
    entries_.emplace_back();
    index = uint32_t(entries_.size() - 1);
  }
  // Taken only after emplace_back, which may move the entries.
  Entry& e = entries_[index];
  e.obj = obj;
  e.free = free;
  e.kind = kind;
  e.seq = nextSeq_++;
  ++counts_[int(kind)];
  // The first entry at generation 1 gives 0x100001; once freed and reused it gives 0x200001, and
  // the old handle no longer matches.
  return int32_t((e.generation << kIndexBits) | (index + 1));
}

void* TK_SPLHandleTable::Get(int32_t handle, TK_SPLHandleKind kind) const {
  const Entry* e = Find(handle);
  return e && e->kind == kind ? e->obj : nullptr;
}

TK_SPLHandleKind TK_SPLHandleTable::KindOf(int32_t handle) const {
  const Entry* e = Find(handle);
  return e ? e->kind : TK_SPLHandleKind::None;
}

void* TK_SPLHandleTable::Remove(int32_t handle, TK_SPLHandleKind kind, bool release) {
  const Entry* found = Find(handle);
  if (!found || found->kind != kind) return nullptr;
  // found and e are the same entry, so obj and free must be copied out before the reset below
  // overwrites them.
  uint32_t index = (uint32_t(handle) & kIndexMask) - 1;
  Entry& e = entries_[index];
  void* obj = e.obj;
  FreeProc free = e.free;
  --counts_[int(e.kind)];
  e = Entry{nullptr, nullptr, 0, found->generation + 1, TK_SPLHandleKind::None};
  // an entry whose generations are used up is retired, so no old handle
  // can ever name a new object
  if (e.generation <= kMaxGeneration) free_.push_back(index);
  // the entry is gone before the object is: a release that runs script code
  // (a timer's routine) finds a consistent table
  if (release && free) free(obj);
  // A removed entry with a null object answers the non-null marker 1, which lets Free report
  // success. The marker must never be dereferenced.
  return obj ? obj : reinterpret_cast<void*>(uintptr_t(1));
}

bool TK_SPLHandleTable::Free(int32_t handle, TK_SPLHandleKind kind) { return Remove(handle, kind, true) != nullptr; }

void* TK_SPLHandleTable::Take(int32_t handle, TK_SPLHandleKind kind) {
  const Entry* e = Find(handle);
  if (!e || e->kind != kind) return nullptr;
  // Read here because Remove would give its marker for a null object.
  void* obj = e->obj;
  Remove(handle, kind, false);
  return obj;
}

int32_t TK_SPLHandleTable::Count(TK_SPLHandleKind kind) const {
  if (kind == TK_SPLHandleKind::None) return counts_[1] + counts_[2] + counts_[3];
  return counts_[int(kind)];
}

std::vector<int32_t> TK_SPLHandleTable::Handles(TK_SPLHandleKind kind) const {
  std::vector<std::pair<uint64_t, int32_t>> v;
  if (counts_[int(kind)] > 0 || kind == TK_SPLHandleKind::None)
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (e.kind == TK_SPLHandleKind::None || (kind != TK_SPLHandleKind::None && e.kind != kind)) continue;
      v.emplace_back(e.seq, int32_t((e.generation << kIndexBits) | uint32_t(i + 1)));
    }
  // Reused entries break index order, so the unique seq decides.
  std::sort(v.begin(), v.end());
  std::vector<int32_t> out;
  out.reserve(v.size());
  for (auto& p : v) out.push_back(p.second);
  return out;
}

void TK_SPLHandleTable::Clear(TK_SPLHandleKind kind) {
  // The loop walks a copied list, so a release may change the table. A handle already freed by an
  // earlier release has kind None and is passed over; entries added meanwhile stay.
  for (int32_t h : Handles(kind)) Free(h, KindOf(h));
}

TK_SPLHandleTable& K_SPLHandles() {
  static TK_SPLHandleTable t;
  return t;
}
