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

const TK_SaveRefTargets::TEntry* TK_SaveRefTargets::Find(const TN_UDBase* obj, const void* array) {
  if (entries_.empty()) return nullptr;
  size_t at = cursor_;
  if (at >= entries_.size() || entries_[at].Obj != obj) {
    for (; indexed_ < entries_.size(); ++indexed_) index_.emplace(entries_[indexed_].Obj, uint32_t(indexed_));
    auto it = index_.find(obj);
    if (it == index_.end()) return nullptr;
    at = it->second;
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
