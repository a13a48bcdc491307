// The record references one save met, kept for its closing walk (see
// save_ref_targets.h).
#include "tree/save_ref_targets.h"

#include <memory>

bool K_SaveGathersRefTargets = true;

namespace {

TK_SaveRefTargets* g_current = nullptr;
// The room of the last save, handed to the next one.
std::unique_ptr<TK_SaveRefTargets> g_spare;

}  // namespace

size_t TK_SaveRefTargets::Slot(const TN_UDBase* obj) const {
  const size_t mask = index_.size() - 1;
  size_t i = size_t((uint64_t(reinterpret_cast<uintptr_t>(obj)) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  while (index_[i] && entries_[index_[i] - 1].Obj != obj) i = (i + 1) & mask;
  return i;
}

void TK_SaveRefTargets::IndexUpTo(size_t n) {
  if (index_.size() < 2 * n + 2) {
    size_t size = 64;
    while (size < 2 * n + 2) size *= 2;
    index_.assign(size, 0);
    indexed_ = 0;
  }
  for (; indexed_ < n; ++indexed_) {
    const size_t i = Slot(entries_[indexed_].Obj);
    if (!index_[i]) index_[i] = uint32_t(indexed_ + 1);  // the first entry of the object stays
  }
}

const TK_SaveRefTargets::TEntry* TK_SaveRefTargets::Find(const TN_UDBase* obj, const void* array) {
  if (entries_.empty()) return nullptr;
  size_t at = cursor_;
  if (at >= entries_.size() || entries_[at].Obj != obj) {
    IndexUpTo(entries_.size());
    const uint32_t found = index_[Slot(obj)];
    if (!found) return nullptr;
    at = found - 1;
  }
  cursor_ = at + 1;
  const TEntry& e = entries_[at];
  return e.Array == array ? &e : nullptr;
}

void TK_SaveRefTargets::Clear() {
  targets_.clear();
  entries_.clear();
  index_.clear();
  indexed_ = cursor_ = 0;
  pendingObj_ = nullptr;
}

TK_SaveRefTargets* K_SaveRefTargets() {
  return g_current;
}

TK_SaveRefTargetsScope::TK_SaveRefTargetsScope() : outer_(g_current), own_(nullptr) {
  if (!K_SaveGathersRefTargets) {
    g_current = nullptr;  // an inner save does not gather into an outer one's
    return;
  }
  own_ = g_spare ? g_spare.release() : new TK_SaveRefTargets;
  g_current = own_;
}

TK_SaveRefTargetsScope::~TK_SaveRefTargetsScope() {
  g_current = outer_;
  if (!own_) return;
  own_->Clear();
  if (g_spare)
    delete own_;
  else
    g_spare.reset(own_);
}
