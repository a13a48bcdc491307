// The installed tables of base/hooks.h; each starts empty.
#include "base/hooks.h"

#include "platform/hook_tables.h"

// Supplies the definitions behind the setter and getter pairs that the header declares for its
// hook structs. Every line ties one struct to the name that installs its table and the name that
// reads it.
P3_HOOK_TABLE(TK_SBufHooks, K_SetSBufHooks, K_SBufHooks)
P3_HOOK_TABLE(TN_ShowInfoHooks, N_SetShowInfoHooks, N_ShowInfoHooks)
P3_HOOK_TABLE(TK_IWWindowHooks, K_SetIWWindowHooks, K_IWWindowHooks)
P3_HOOK_TABLE(TK_IWConsoleHooks, K_SetIWConsoleHooks, K_IWConsoleHooks)
P3_HOOK_TABLE(TK_IWEchoHooks, K_SetIWEchoHooks, K_IWEchoHooks)
P3_HOOK_TABLE(TN_ProtFileHooks, N_SetProtFileHooks, N_ProtFileHooks)
P3_HOOK_TABLE(TN_CPUCounterHooks, N_SetCPUCounterHooks, N_CPUCounterHooks)
P3_HOOK_TABLE(TN_SPLValueTextHooks, N_SetSPLValueTextHooks, N_SPLValueTextHooks)
P3_HOOK_TABLE(TN_MenuTextHooks, N_SetMenuTextHooks, N_MenuTextHooks)
