// The installed hook table of the atlas editors (see hooks.h).
#include "atlas/ui/hooks.h"

#include <utility>

namespace {
TK_QzCartMapHooks& CartMapSlot() {
  static TK_QzCartMapHooks table;
  return table;
}
}  // namespace

TK_QzCartMapHooks K_SetQzCartMapHooks(const TK_QzCartMapHooks& hooks) {
  TK_QzCartMapHooks prev = std::move(CartMapSlot());
  CartMapSlot() = hooks;
  return prev;
}
const TK_QzCartMapHooks& K_QzCartMapHooks() { return CartMapSlot(); }
