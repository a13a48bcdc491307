// The handle table of native objects that scripts hold in Integer variables
// (string lists, index iterators, one-shot timers). A handle carries the
// entry's index and a generation; freeing an entry bumps its generation, so
// a stale or forged handle finds nothing instead of another object. Used by
// the string-list, iterator and timer routines.
#pragma once
#include <cstdint>
#include <vector>

enum class TK_SPLHandleKind : uint8_t { None = 0, StringList = 1, IndIterator = 2, Timer = 3 };

class TK_SPLHandleTable {
public:
  using FreeProc = void (*)(void* obj);

  // A new handle (never 0, always positive) for obj; free releases obj when
  // the entry goes. Raises TK_SPLRunTimeError "Too many handles" when every
  // entry is in use or retired.
  int32_t Add(TK_SPLHandleKind kind, void* obj, FreeProc free);
  // The object of a live handle of that kind; null for 0, a stale, forged or
  // other-kind handle.
  void* Get(int32_t handle, TK_SPLHandleKind kind) const;
  TK_SPLHandleKind KindOf(int32_t handle) const;
  // Removes a live handle of that kind and releases its object; false (and
  // nothing done) otherwise.
  bool Free(int32_t handle, TK_SPLHandleKind kind);
  // Removes the entry without releasing its object, which goes to the
  // caller; null when the handle is not live or of another kind.
  void* Take(int32_t handle, TK_SPLHandleKind kind);
  int32_t Count(TK_SPLHandleKind kind) const;
  // The live handles of a kind, in creation order.
  std::vector<int32_t> Handles(TK_SPLHandleKind kind) const;
  // Frees every entry of a kind (None: of every kind).
  void Clear(TK_SPLHandleKind kind = TK_SPLHandleKind::None);

  // Layout of a handle: generation in bits 20..30, entry index + 1 below.
  static constexpr int32_t kIndexBits = 20;
  static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
  static constexpr uint32_t kMaxGeneration = (1u << (31 - kIndexBits)) - 1;
  static constexpr int32_t kMaxEntries = int32_t(kIndexMask);

private:
  struct Entry {
    void* obj = nullptr;
    FreeProc free = nullptr;
    uint64_t seq = 0;           // creation order
    uint32_t generation = 1;    // of the live object or of the next one
    TK_SPLHandleKind kind = TK_SPLHandleKind::None;
  };
  const Entry* Find(int32_t handle) const;
  void* Remove(int32_t handle, TK_SPLHandleKind kind, bool release);
  std::vector<Entry> entries_;
  std::vector<uint32_t> free_;  // indexes of free entries whose generation may be used again
  uint64_t nextSeq_ = 1;
  int32_t counts_[4] = {};
};

// The process-wide table.
TK_SPLHandleTable& K_SPLHandles();
