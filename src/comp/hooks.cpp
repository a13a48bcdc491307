// The drawing components' hook tables (see hooks.h): one process-wide table
// per service, replaced whole by its setter.
#include "comp/hooks.h"

#include "platform/hook_tables.h"

P3_HOOK_TABLE(TN_CompGuiClassHooks, N_SetCompGuiClassHooks, N_CompGuiClassHooks)
P3_HOOK_TABLE(TN_DynPictFrameHooks, N_SetDynPictFrameHooks, N_DynPictFrameHooks)
