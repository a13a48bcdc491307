// Name index of big directories: chains of entry indices per name hash and
// the counts of name bases. Used by the directory operations of objects.cpp.
#include "tree/name_index.h"

#include <algorithm>
#include <utility>

#include "platform/exceptions.h"
#include "platform/text.h"

// Gives a big directory two hash tables: one leads from a name's hash to the entries carrying it,
// the other counts names sharing a base. Build resets everything and feeds the children through
// Insert; after that Insert and Remove keep both tables in step with single entries. The entry
// chains are threaded through next_ and prev_, so a table slot holds just the two ends of a chain.
// Both tables share the probing, growth and removal helpers, which rely on at least one free slot
// to stop. Removal needs the name under which the entry was inserted, so a rename must pass the
// old text.
uint64_t K_UDNameEpoch = 1;
uint64_t K_UDAliasEpoch = 1;
int K_UDIndexCount = 0;

// Length of the part before a trailing "(...)" suffix; the whole length when
// the name does not end with ")" or holds no "(".
int K_UDNameBaseLength(std::string_view name) {
  if (name.empty() || name.back() != ')') return int(name.size());
  // The last "(" counts: "Doc(3)" gives 3, "A(1)(2)" gives 4 with base "A(1)", and "(2)" gives 0,
  // an empty base.
  size_t p = name.rfind('(');
  return p == std::string_view::npos ? int(name.size()) : int(p);
}

namespace {
// Slot of a key in a table of 2^k slots: the high bits of the key mixed.
inline size_t HomeSlot(uint64_t hash, size_t mask) { return size_t((hash * 0x9E3779B97F4A7C15ull) >> 20) & mask; }

size_t TableSize(size_t entries) {
  // At least twice as many slots as entries, and never under 16, so an empty directory still has a
  // usable mask. 48 entries need 96 slots and get 128.
  size_t n = 16;
  while (n < entries * 2) n *= 2;
  return n;
}

// Removes slot i of a linear-probing table, shifting back later slots of
// the same run that may no longer be found past the hole.
template <class Slot, class IsFree, class Clear>
void ShiftBack(std::vector<Slot>& t, size_t i, IsFree isFree, Clear clear) {
  // The walk ends at the first free slot, so the table must not be full. Slots move here, so
  // pointers to other slots are stale afterwards.
  const size_t mask = t.size() - 1;
  for (size_t j = (i + 1) & mask; !isFree(t[j]); j = (j + 1) & mask) {
    const size_t k = HomeSlot(t[j].hash, mask);
    // Slot j's entry may move to i when its home is not within (i, j].
    const bool between = i <= j ? (i < k && k <= j) : (i < k || k <= j);
    // With the hole at 3 and j at 5, a home of 4 stays, since probing from 4 does not cross the
    // hole; a home of 3 moves to 3 and the hole becomes 5.
    if (!between) {
      t[i] = std::move(t[j]);
      i = j;
    }
  }
  clear(t[i]);
}

// Rehashes into twice the slots when the table would pass half full.
template <class Slot, class IsFree>
void GrowTable(std::vector<Slot>& t, size_t count, IsFree isFree) {
  // With 16 slots the eighth key still fits and the ninth doubles the table to 32. Growth moves
  // the slots, so callers must look up a slot after this call.
  if ((count + 1) * 2 <= t.size()) return;
  std::vector<Slot> old = std::move(t);
  t = std::vector<Slot>(std::max<size_t>(16, old.size() * 2));
  const size_t mask = t.size() - 1;
  for (Slot& s : old)
    if (!isFree(s)) {
      size_t i = HomeSlot(s.hash, mask);
      while (!isFree(t[i])) i = (i + 1) & mask;
      t[i] = std::move(s);
    }
}
}  // namespace

void TN_UDNameIndex::Build(const TN_UDDir& dir, bool alias) {
  chains_.assign(TableSize(size_t(std::max(dir.Count, 0))), ChainSlot{});
  bases_.assign(TableSize(size_t(std::max(dir.Count, 0))), BaseSlot{});
  chainCount_ = baseCount_ = 0;
  names_.clear();
  namesLive_ = 0;
  // The value -2 marks every entry as off the chains, which Link asserts before it threads one in.
  next_.assign(size_t(dir.Capacity), -2);
  prev_.assign(size_t(dir.Capacity), -2);
  const p3::HObj<TN_UDBase>* ch = dir.Childs.data();
  if (ch) {
    int n = std::min(dir.Count, dir.Childs.Length());
    // Ascending order lets Link append at the tail each time, without walking a chain.
    for (int i = 0; i < n; ++i)
      if (TN_UDBase* c = ch[i].get()) Insert(i, alias ? c->ObjAliase.view() : c->ObjName.view());
  }
  Epoch = alias ? K_UDAliasEpoch : K_UDNameEpoch;
}

void TN_UDNameIndex::Grow(int index) {
  if (size_t(index) < next_.size()) return;
  size_t n = std::max(size_t(index) + 1, next_.size() * 2);
  next_.resize(n, -2);
  prev_.resize(n, -2);
}

const TN_UDNameIndex::ChainSlot* TN_UDNameIndex::FindChain(uint64_t hash) const {
  if (chains_.empty()) return nullptr;
  const size_t mask = chains_.size() - 1;
  for (size_t i = HomeSlot(hash, mask);; i = (i + 1) & mask) {
    // Names whose hashes collide share one chain, because just the hash is compared here.
    const ChainSlot& s = chains_[i];
    if (s.head < 0) return nullptr;
    if (s.hash == hash) return &s;
  }
}

TN_UDNameIndex::ChainSlot* TN_UDNameIndex::FindChain(uint64_t hash) {
  return const_cast<ChainSlot*>(std::as_const(*this).FindChain(hash));
}

TN_UDNameIndex::ChainSlot& TN_UDNameIndex::AddChain(uint64_t hash, bool& added) {
  // Growing comes before probing, so the returned reference stays valid for the caller.
  GrowTable(chains_, chainCount_, [](const ChainSlot& s) { return s.head < 0; });
  const size_t mask = chains_.size() - 1;
  size_t i = HomeSlot(hash, mask);
  for (; chains_[i].head >= 0; i = (i + 1) & mask)
    if (chains_[i].hash == hash) {
      added = false;
      return chains_[i];
    }
  // The new slot still reads as free until the caller sets its head, so Link does that at once.
  added = true;
  ++chainCount_;
  chains_[i].hash = hash;
  return chains_[i];
}

void TN_UDNameIndex::EraseChain(ChainSlot& slot) {
  --chainCount_;
  ShiftBack(chains_, size_t(&slot - chains_.data()), [](const ChainSlot& s) { return s.head < 0; },
            [](ChainSlot& s) { s = ChainSlot{}; });
}

const TN_UDNameIndex::BaseSlot* TN_UDNameIndex::FindBase(uint64_t hash, std::string_view base) const {
  if (bases_.empty()) return nullptr;
  const size_t mask = bases_.size() - 1;
  for (size_t i = HomeSlot(hash, mask);; i = (i + 1) & mask) {
    const BaseSlot& s = bases_[i];
    if (s.count == 0) return nullptr;
    // The bytes are compared as well as the hash, since a count must not mix two bases.
    if (s.hash == hash && BaseOf(s) == base) return &s;
  }
}

TN_UDNameIndex::BaseSlot* TN_UDNameIndex::FindBase(uint64_t hash, std::string_view base) {
  return const_cast<BaseSlot*>(std::as_const(*this).FindBase(hash, base));
}

void TN_UDNameIndex::Link(int i, uint64_t hash) {
  Grow(i);
  P3_ASSERT(next_[i] == -2, "Entry is indexed twice");
  bool added;
  ChainSlot& c = AddChain(hash, added);
  if (added) {
    c.head = c.tail = i;
    next_[i] = prev_[i] = -1;
    return;
  }
  if (i > c.tail) {
    next_[c.tail] = i; prev_[i] = c.tail; next_[i] = -1; c.tail = i;
  } else if (i < c.head) {
    prev_[c.head] = i; next_[i] = c.head; prev_[i] = -1; c.head = i;
  } else {
    // Here i lies between head and tail. For the chain 2, 5, 9 and i = 7 the walk stops at p = 5,
    // and 7 goes between 5 and 9.
    int p = c.head;
    while (next_[p] >= 0 && next_[p] < i) p = next_[p];
    int n = next_[p];
    next_[p] = i; prev_[i] = p; next_[i] = n;
    if (n >= 0) prev_[n] = i; else c.tail = i;
  }
}

void TN_UDNameIndex::Unlink(int i, uint64_t hash) {
  if (size_t(i) >= next_.size() || next_[i] == -2) return;
  ChainSlot* c = FindChain(hash);
  P3_ASSERT(c != nullptr, "Name index is inconsistent");
  int p = prev_[i], n = next_[i];
  if (p >= 0) next_[p] = n; else c->head = n;
  if (n >= 0) prev_[n] = p; else c->tail = p;
  next_[i] = prev_[i] = -2;
  // The last entry left the chain, so its slot must go by shifting back; a bare hole would cut off
  // later slots of the run.
  if (c->head < 0) EraseChain(*c);
}

void TN_UDNameIndex::Insert(int index, std::string_view name) {
  Link(index, p3::AnsiTextHash(name));
  std::string_view base = name.substr(0, size_t(K_UDNameBaseLength(name)));
  const uint64_t h = std::hash<std::string_view>{}(base);
  if (BaseSlot* s = FindBase(h, base)) {
    ++s->count;
    return;
  }
  GrowTable(bases_, baseCount_, [](const BaseSlot& s) { return s.count == 0; });
  const size_t mask = bases_.size() - 1;
  size_t i = HomeSlot(h, mask);
  while (bases_[i].count != 0) i = (i + 1) & mask;
  // With 1000 live bytes this happens once names_ passes 6096 bytes, so the copying is spread over
  // many inserts.
  if (names_.size() > 2 * namesLive_ + 4096) {
    // Mostly bytes of bases no longer counted: keep only the live ones.
    std::string live;
    live.reserve(namesLive_ + base.size());
    for (BaseSlot& b : bases_)
      if (b.count != 0) {
        const uint64_t off = live.size();
        // BaseOf still reads the old names_ through the old offset, so the offset changes after
        // the copy. The new slot has count 0 and is passed over.
        live.append(BaseOf(b));
        b.off = off;
      }
    names_.swap(live);
  }
  bases_[i].hash = h;
  bases_[i].count = 1;
  bases_[i].off = names_.size();
  bases_[i].len = uint32_t(base.size());
  names_.append(base);
  namesLive_ += base.size();
  ++baseCount_;
}

void TN_UDNameIndex::Remove(int index, std::string_view name) {
  if (size_t(index) >= next_.size() || next_[index] == -2) return;
  Unlink(index, p3::AnsiTextHash(name));
  std::string_view base = name.substr(0, size_t(K_UDNameBaseLength(name)));
  BaseSlot* s = FindBase(std::hash<std::string_view>{}(base), base);
  if (s && --s->count <= 0) {
    --baseCount_;
    // The bytes stay in names_ until Insert next compacts it.
    namesLive_ -= s->len;
    ShiftBack(bases_, size_t(s - bases_.data()), [](const BaseSlot& b) { return b.count == 0; },
              [](BaseSlot& b) { b = BaseSlot{}; });
  }
}

int TN_UDNameIndex::First(std::string_view name, int start) const {
  const ChainSlot* c = FindChain(p3::AnsiTextHash(name));
  if (!c) return -1;
  // Chains ascend, so the first index not below start is the answer.
  int i = c->head;
  while (i >= 0 && i < start) i = next_[i];
  return i;
}

int TN_UDNameIndex::BaseCount(std::string_view base) const {
  const BaseSlot* s = FindBase(std::hash<std::string_view>{}(base), base);
  // "Doc", "Doc(1)" and "Doc(2)" together give 3 for the base "Doc".
  return s ? s->count : 0;
}
