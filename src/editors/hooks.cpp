// The editors layer's hook tables (see hooks.h): one process-wide table per
// service, replaced whole by its setter.
#include "editors/hooks.h"

#include "platform/hook_tables.h"

P3_HOOK_TABLE(TN_AVREditorsHooks, N_SetAVREditorsHooks, N_AVREditorsHooks)
P3_HOOK_TABLE(TN_UObjHooks, N_SetUObjHooks, N_UObjHooks)
P3_HOOK_TABLE(TK_TreeEditTextHooks, K_SetTreeEditTextHooks, K_TreeEditTextHooks)
P3_HOOK_TABLE(TN_ScreenPixelHooks, N_SetScreenPixelHooks, N_ScreenPixelHooks)
