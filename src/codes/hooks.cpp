// The installed hook tables of the code-space layer (see hooks.h); each
// setter swaps its table and hands back the previous one.
#include "codes/hooks.h"

#include <utility>

#include "codes/registration.h"

namespace {

template <class Table>
Table& CodesHookSlot() {
  static Table table;
  return table;
}

template <class Table>
Table SwapCodesHooks(const Table& hooks) {
  Table prev = std::move(CodesHookSlot<Table>());
  CodesHookSlot<Table>() = hooks;
  return prev;
}

}  // namespace

TK_ACSEditorsHooks K_SetACSEditorsHooks(const TK_ACSEditorsHooks& hooks) {
  TK_ACSEditorsHooks prev = SwapCodesHooks(hooks);
  if (K_ACSInitDone() && hooks.RegisterStep)
    for (int step : {2, 3, 5}) hooks.RegisterStep(step);
  return prev;
}
const TK_ACSEditorsHooks& K_ACSEditorsHooks() { return CodesHookSlot<TK_ACSEditorsHooks>(); }

TK_SpecValueHooks K_SetSpecValueHooks(const TK_SpecValueHooks& hooks) { return SwapCodesHooks(hooks); }
const TK_SpecValueHooks& K_SpecValueHooks() { return CodesHookSlot<TK_SpecValueHooks>(); }

TK_CSChoiceHooks K_SetCSChoiceHooks(const TK_CSChoiceHooks& hooks) { return SwapCodesHooks(hooks); }
const TK_CSChoiceHooks& K_CSChoiceHooks() { return CodesHookSlot<TK_CSChoiceHooks>(); }
