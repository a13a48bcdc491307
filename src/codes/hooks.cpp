// The installed hook tables of the code-space layer (see hooks.h); each
// setter swaps its table and hands back the previous one.
#include "codes/hooks.h"

#include "codes/registration.h"
#include "platform/hook_tables.h"

TK_ACSEditorsHooks K_SetACSEditorsHooks(const TK_ACSEditorsHooks& hooks) {
  TK_ACSEditorsHooks prev = p3::ReplaceHookTable(hooks);
  if (K_ACSInitDone() && hooks.RegisterStep)
    for (int step : {2, 3, 5}) hooks.RegisterStep(step);
  return prev;
}
const TK_ACSEditorsHooks& K_ACSEditorsHooks() { return p3::HookTable<TK_ACSEditorsHooks>(); }

P3_HOOK_TABLE(TK_SpecValueHooks, K_SetSpecValueHooks, K_SpecValueHooks)
P3_HOOK_TABLE(TK_CSChoiceHooks, K_SetCSChoiceHooks, K_CSChoiceHooks)
