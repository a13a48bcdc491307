// The installed hook tables of the forms layer (see hooks.h); each setter
// swaps its table and hands back the previous one.
#include "forms/hooks.h"

#include "platform/hook_tables.h"

P3_HOOK_TABLE(TN_DialogHooks, N_SetDialogHooks, N_DialogHooks)
P3_HOOK_TABLE(TN_HelpHooks, N_SetHelpHooks, N_HelpHooks)
P3_HOOK_TABLE(TN_SPLCompileHooks, N_SetSPLCompileHooks, N_SPLCompileHooks)
P3_HOOK_TABLE(TK_RAEditFormHooks, K_SetRAEditFormHooks, K_RAEditFormHooks)
P3_HOOK_TABLE(TK_ColorDialogHooks, K_SetColorDialogHooks, K_ColorDialogHooks)
