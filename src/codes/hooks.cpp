// The installed hook tables of the code-space layer (see hooks.h); each
// setter swaps its table and hands back the previous one.
#include "codes/hooks.h"

#include "platform/hook_tables.h"

P3_HOOK_TABLE(TK_ACSEditorsHooks, K_SetACSEditorsHooks, K_ACSEditorsHooks)
P3_HOOK_TABLE(TK_SpecValueHooks, K_SetSpecValueHooks, K_SpecValueHooks)
P3_HOOK_TABLE(TK_CSChoiceHooks, K_SetCSChoiceHooks, K_CSChoiceHooks)
