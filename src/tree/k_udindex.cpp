// Name index of big directories: chains of entry indices per name hash and
// the counts of name bases. Used by the directory operations of k_udbase.cpp.
#include "tree/k_udindex.h"

#include <algorithm>

#include "platform/exceptions.h"
#include "platform/text.h"

// Finds directory entries by name through hash chains and counts how many names share a base. Each
// hash owns a chain of entry indices in ascending order, linked both ways through next_ and prev_,
// where -1 ends a chain and -2 marks an entry that is not indexed. Build fills everything from a
// directory and records the current K_UDNameEpoch; Insert and Remove then keep chains and base
// counts in step. Names are not stored with the chains, so Remove needs the name the entry was
// inserted under.
uint64_t K_UDNameEpoch = 1;
int K_UDIndexCount = 0;

// Length of the part before a trailing "(...)" suffix; the whole length when
// the name does not end with ")" or holds no "(".
int K_UDNameBaseLength(std::string_view name) {
  if (name.empty() || name.back() != ')') return int(name.size());
  // Only the last suffix is cut: "Gate(a)(3)" gives 7, the length of "Gate(a)".
  size_t p = name.rfind('(');
  return p == std::string_view::npos ? int(name.size()) : int(p);
}

void TN_UDNameIndex::Build(const TN_UDDir& dir) {
  chains_.clear();
  bases_.clear();
  next_.assign(size_t(dir.Capacity), -2);
  prev_.assign(size_t(dir.Capacity), -2);
  chains_.reserve(size_t(dir.Count));
  const p3::HObj<TN_UDBase>* ch = dir.Childs.data();
  if (ch) {
    // Bounded by both the count and the storage length; null children are skipped and stay at -2.
    int n = std::min(dir.Count, dir.Childs.Length());
    for (int i = 0; i < n; ++i)
      if (TN_UDBase* c = ch[i].get()) Insert(i, c->ObjName.view());
  }
  Epoch = K_UDNameEpoch;
}

void TN_UDNameIndex::Grow(int index) {
  if (size_t(index) < next_.size()) return;
  // Doubling keeps repeated growth cheap: with 8 slots, index 8 gives 16 slots, while index 40
  // gives 41.
  size_t n = std::max(size_t(index) + 1, next_.size() * 2);
  next_.resize(n, -2);
  prev_.resize(n, -2);
}

void TN_UDNameIndex::Link(int i, size_t hash) {
  Grow(i);
  P3_ASSERT(next_[i] == -2, "Entry is indexed twice");
  auto [it, inserted] = chains_.try_emplace(hash, Chain{i, i});
  if (inserted) { next_[i] = prev_[i] = -1; return; }
  Chain& c = it->second;
  // Build inserts in ascending order, so it always appends here without scanning the chain.
  if (i > c.tail) {
    next_[c.tail] = i; prev_[i] = c.tail; next_[i] = -1; c.tail = i;
  } else if (i < c.head) {
    prev_[c.head] = i; next_[i] = c.head; prev_[i] = -1; c.head = i;
  } else {
    // Inserting 7 into 2, 5, 9 stops at p = 5 with n = 9 and links 7 between them.
    int p = c.head;
    while (next_[p] >= 0 && next_[p] < i) p = next_[p];
    int n = next_[p];
    next_[p] = i; prev_[i] = p; next_[i] = n;
    if (n >= 0) prev_[n] = i; else c.tail = i;
  }
}

void TN_UDNameIndex::Unlink(int i, size_t hash) {
  if (size_t(i) >= next_.size() || next_[i] == -2) return;
  auto it = chains_.find(hash);
  P3_ASSERT(it != chains_.end(), "Name index is inconsistent");
  int p = prev_[i], n = next_[i];
  if (p >= 0) next_[p] = n; else it->second.head = n;
  if (n >= 0) prev_[n] = p; else it->second.tail = p;
  next_[i] = prev_[i] = -2;
  // Removing the last entry leaves head at -1, and the chain is dropped so that First never meets
  // an empty one.
  if (it->second.head < 0) chains_.erase(it);
}

void TN_UDNameIndex::Insert(int index, std::string_view name) {
  Link(index, p3::AnsiTextHash(name));
  std::string_view base = name.substr(0, size_t(K_UDNameBaseLength(name)));
  auto it = bases_.find(base);
  if (it == bases_.end()) bases_.emplace(std::string(base), 1);
  else ++it->second;
}

void TN_UDNameIndex::Remove(int index, std::string_view name) {
  // Checked here as well as in Unlink, so that removing an unindexed entry does not lower the base
  // count.
  if (size_t(index) >= next_.size() || next_[index] == -2) return;
  Unlink(index, p3::AnsiTextHash(name));
  std::string_view base = name.substr(0, size_t(K_UDNameBaseLength(name)));
  auto it = bases_.find(base);
  if (it != bases_.end() && --it->second <= 0) bases_.erase(it);
}

// Answers the lowest index at or after start whose name has the same hash, or -1. Different names
// can share a hash, so the caller must compare the name itself and go on from the result plus 1.
int TN_UDNameIndex::First(std::string_view name, int start) const {
  auto it = chains_.find(p3::AnsiTextHash(name));
  if (it == chains_.end()) return -1;
  int i = it->second.head;
  while (i >= 0 && i < start) i = next_[i];
  return i;
}

int TN_UDNameIndex::BaseCount(std::string_view base) const {
  auto it = bases_.find(base);
  return it == bases_.end() ? 0 : it->second;
}
