// The directory of a data-tree object and the name index that big
// directories keep beside it, so that finding a child by name or counting the
// names of one base does not scan the directory. Private to the tree layer.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tree/objects.h"

// Index of the children's ObjName, or of their ObjAliase in an alias index
// (compared ignoring case, Cyrillic too), and of the counts of their name
// bases (compared with case). Chains of entry
// indices per name hash, kept in ascending order, so "the first entry at or
// after start with this name" is a walk along one short chain.
// Invariant: every entry below the directory's count that holds an object is
// on the chain of that object's current name, and counted under its base.
class TN_UDNameIndex {
public:
  void Build(const TN_UDDir& dir, bool alias = false);
  void Insert(int index, std::string_view name);
  void Remove(int index, std::string_view name);
  // Index of the first entry >= start whose chain is that of the name's hash
  // (callers check the name itself); -1 when none. Next continues a walk.
  int First(std::string_view name, int start) const;
  int Next(int index) const { return index < int(next_.size()) ? next_[index] : -1; }
  int BaseCount(std::string_view base) const;
  uint64_t Epoch = 0;

private:
  // Flat open-addressing tables (linear probing, power-of-two sizes at most
  // half full, removal by shifting back), sized at Build.
  struct ChainSlot {
    uint64_t hash;
    int32_t head = -1, tail = -1;  // head < 0: a free slot
  };
  struct BaseSlot {
    uint64_t hash;
    int32_t count = 0;  // 0: a free slot
    uint32_t len = 0;   // the base: len bytes of names_ from off
    uint64_t off = 0;
  };
  ChainSlot* FindChain(uint64_t hash);
  const ChainSlot* FindChain(uint64_t hash) const;
  ChainSlot& AddChain(uint64_t hash, bool& added);
  void EraseChain(ChainSlot& slot);
  BaseSlot* FindBase(uint64_t hash, std::string_view base);
  const BaseSlot* FindBase(uint64_t hash, std::string_view base) const;
  void Link(int index, uint64_t hash);
  void Unlink(int index, uint64_t hash);
  void Grow(int index);
  std::vector<ChainSlot> chains_;
  size_t chainCount_ = 0;
  std::vector<BaseSlot> bases_;
  size_t baseCount_ = 0;
  std::string names_;     // the bases' bytes, one after the other
  size_t namesLive_ = 0;  // bytes of names_ that live slots use
  std::string_view BaseOf(const BaseSlot& s) const { return std::string_view(names_).substr(s.off, s.len); }
  std::vector<int32_t> next_, prev_;  // -2: entry not on a chain
};

struct TN_UDDir : p3::HeapObject {
  int32_t Capacity = 0, Count = 0, NextVCode = 1;
  TN_IArray Cols[8];  // integer columns; 4 and 5 stay unused here
  TN_SArray Names;    // column 4
  TN_UDArray Childs;  // column 5
  TN_UDNameIndex* Index = nullptr;       // of the children's names
  TN_UDNameIndex* AliasIndex = nullptr;  // of their aliases
  ~TN_UDDir() {
    delete Index;
    delete AliasIndex;
  }
};

// Directories of at least this many entries get a name index on first lookup.
constexpr int K_UDIndexThreshold = 48;
// Raised whenever a name change may have reached an index that could not be
// told directly; an index built under another epoch is rebuilt before use.
extern uint64_t K_UDNameEpoch;
extern uint64_t K_UDAliasEpoch;  // the same for alias indices
extern int K_UDIndexCount;  // live indices
int K_UDNameBaseLength(std::string_view name);

// Keeps an object alive while one of its own operations releases children:
// a release that brings its counter to 0 meanwhile frees it at the end.
struct TN_UDBusy {
  TN_UDBase* o;
  explicit TN_UDBusy(TN_UDBase* x) : o(x) { ++o->busy_; }
  ~TN_UDBusy() {
    if (--o->busy_ == 0 && o->pendingFree_) {
      o->pendingFree_ = false;
      if (o->RefCounter <= 0 && !o->destroying_) o->Destroy();
    }
  }
};

