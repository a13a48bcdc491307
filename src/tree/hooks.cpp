// The data tree's seam tables (tree/hooks.h): one process-wide table per
// service, with its setter and getter. Each table is made on first use, so
// a filler running during static initialisation finds it built.
#include "tree/hooks.h"

namespace {

// Copies rather than moves, so that a table passed from the slot itself
// survives.
template <class Table>
Table Replace(Table& slot, const Table& hooks) {
  Table old = slot;
  slot = hooks;
  return old;
}

// Never destroyed: objects freed during the program's exit still find it.
template <class Table>
Table& Slot() {
  static Table* table = new Table;
  return *table;
}

}  // namespace

TK_UDTreeObserverHooks K_SetUDTreeObserverHooks(const TK_UDTreeObserverHooks& hooks) {
  return Replace(Slot<TK_UDTreeObserverHooks>(), hooks);
}
const TK_UDTreeObserverHooks& K_UDTreeObserverHooks() { return Slot<TK_UDTreeObserverHooks>(); }

TK_UDErrorHooks K_SetUDErrorHooks(const TK_UDErrorHooks& hooks) { return Replace(Slot<TK_UDErrorHooks>(), hooks); }
const TK_UDErrorHooks& K_UDErrorHooks() { return Slot<TK_UDErrorHooks>(); }

TK_UDScriptHooks K_SetUDScriptHooks(const TK_UDScriptHooks& hooks) { return Replace(Slot<TK_UDScriptHooks>(), hooks); }
const TK_UDScriptHooks& K_UDScriptHooks() { return Slot<TK_UDScriptHooks>(); }

TK_UDRArraySlotHooks K_SetUDRArraySlotHooks(const TK_UDRArraySlotHooks& hooks) {
  return Replace(Slot<TK_UDRArraySlotHooks>(), hooks);
}
const TK_UDRArraySlotHooks& K_UDRArraySlotHooks() { return Slot<TK_UDRArraySlotHooks>(); }

TK_UDRArrayCDimHooks K_SetUDRArrayCDimHooks(const TK_UDRArrayCDimHooks& hooks) {
  return Replace(Slot<TK_UDRArrayCDimHooks>(), hooks);
}
const TK_UDRArrayCDimHooks& K_UDRArrayCDimHooks() { return Slot<TK_UDRArrayCDimHooks>(); }

TK_UDRefTextHooks K_SetUDRefTextHooks(const TK_UDRefTextHooks& hooks) {
  return Replace(Slot<TK_UDRefTextHooks>(), hooks);
}
const TK_UDRefTextHooks& K_UDRefTextHooks() { return Slot<TK_UDRefTextHooks>(); }

TK_UnresolvedRefsHooks K_SetUnresolvedRefsHooks(const TK_UnresolvedRefsHooks& hooks) {
  return Replace(Slot<TK_UnresolvedRefsHooks>(), hooks);
}
const TK_UnresolvedRefsHooks& K_UnresolvedRefsHooks() { return Slot<TK_UnresolvedRefsHooks>(); }

TK_ArchiveLoadHooks K_SetArchiveLoadHooks(const TK_ArchiveLoadHooks& hooks) {
  return Replace(Slot<TK_ArchiveLoadHooks>(), hooks);
}
const TK_ArchiveLoadHooks& K_ArchiveLoadHooks() { return Slot<TK_ArchiveLoadHooks>(); }
void K_AfterArchiveLoadHook(TN_UDBase* archive) {
  if (const auto& after = K_ArchiveLoadHooks().AfterLoad) after(archive);
}

TK_UDArchiveHooks K_SetUDArchiveHooks(const TK_UDArchiveHooks& hooks) {
  return Replace(Slot<TK_UDArchiveHooks>(), hooks);
}
const TK_UDArchiveHooks& K_UDArchiveHooks() { return Slot<TK_UDArchiveHooks>(); }

TK_SelectUDNodeHooks K_SetSelectUDNodeHooks(const TK_SelectUDNodeHooks& hooks) {
  return Replace(Slot<TK_SelectUDNodeHooks>(), hooks);
}
const TK_SelectUDNodeHooks& K_SelectUDNodeHooks() { return Slot<TK_SelectUDNodeHooks>(); }

TK_ArchActsHooks K_SetArchActsHooks(const TK_ArchActsHooks& hooks) { return Replace(Slot<TK_ArchActsHooks>(), hooks); }
const TK_ArchActsHooks& K_ArchActsHooks() { return Slot<TK_ArchActsHooks>(); }
