// The objects each record-array object's records refer to, gathered while a
// save writes the records (they are in the cache then), so that the save's
// closing walk resets those objects without reading the records a second
// time. Opened by the binary saves (binary_archive.cpp); filled and read by
// TK_UDRArray (record_object.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class TN_UDBase;

// What one save gathered. An entry holds, for one object and the array it
// held when its records were written, every object (not null, not the object
// itself) that the reference scan of those records meets, in scan order with
// repeats next to each other dropped. The records do not change while a save
// runs, so the entry stands for a scan of them until the save ends; an object
// holding another array than the one gathered has no entry.
class TK_SaveRefTargets {
public:
  struct TEntry {
    const TN_UDBase* Obj;
    const void* Array;
    uint32_t Begin, End;  // its objects: Targets[Begin .. End)
  };

  // Gathering one object's objects: Start, Add for each in scan order, Finish.
  // Until Finish the object has no entry (a scan that raises leaves none).
  void Start(const TN_UDBase* obj, const void* array) {
    pendingObj_ = obj;
    pendingArray_ = array;
    pendingBegin_ = uint32_t(targets_.size());
  }
  void Add(TN_UDBase* o) {
    if (targets_.size() > pendingBegin_ && targets_.back() == o) return;
    targets_.push_back(o);
  }
  void Finish() {
    if (!pendingObj_) return;
    entries_.push_back({pendingObj_, pendingArray_, pendingBegin_, uint32_t(targets_.size())});
    pendingObj_ = nullptr;
  }

  // The entry of obj holding array, or null. Objects are mostly asked for in
  // the order they were gathered (the closing walk goes the way the writer
  // went): that order is tried first, then an index built on demand.
  const TEntry* Find(const TN_UDBase* obj, const void* array);
  TN_UDBase* const* Targets() const { return targets_.data(); }
  size_t EntryCount() const { return entries_.size(); }

  void Clear();

private:
  std::vector<TN_UDBase*> targets_;
  std::vector<TEntry> entries_;
  // First entry of each object: an open-addressing table of entry numbers
  // plus 1 (0 free), linear probing, at most half full; built on the first
  // miss of the cursor, without an allocation per entry.
  std::vector<uint32_t> index_;
  size_t indexed_ = 0;  // entries_[0 .. indexed_) are in index_
  size_t Slot(const TN_UDBase* obj) const;
  void IndexUpTo(size_t n);
  size_t cursor_ = 0;
  const TN_UDBase* pendingObj_ = nullptr;
  const void* pendingArray_ = nullptr;
  uint32_t pendingBegin_ = 0;
};

// The gathering of the innermost save running now; null outside saves and
// while gathering is off.
TK_SaveRefTargets* K_SaveRefTargets();

// Opened around one save, before its TK_UDSaveScope, so that it outlives the
// scope's closing walk: saves nest, each gathers for its own closing walk.
// The room of the last one is kept for the next.
class TK_SaveRefTargetsScope {
public:
  TK_SaveRefTargetsScope();
  ~TK_SaveRefTargetsScope();
  TK_SaveRefTargetsScope(const TK_SaveRefTargetsScope&) = delete;
  TK_SaveRefTargetsScope& operator=(const TK_SaveRefTargetsScope&) = delete;

private:
  TK_SaveRefTargets* outer_;
  TK_SaveRefTargets* own_;
};

// Gathering on (the default) or off: with it off every closing walk reads
// the records again, as a walk outside a save does. Tests compare the two.
extern bool K_SaveGathersRefTargets;
