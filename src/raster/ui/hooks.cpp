// The installed hook tables of the raster layer's windows (see hooks.h).
#include "raster/ui/hooks.h"

#include "platform/hook_tables.h"

P3_HOOK_TABLE(TN_RFOptionsHooks, N_SetRFOptionsHooks, N_RFOptionsHooks)
P3_HOOK_TABLE(TN_RFrameWidgetHooks, N_SetRFrameWidgetHooks, N_RFrameWidgetHooks)
P3_HOOK_TABLE(TN_RAEditFormHooks, N_SetRAEditFormHooks, N_RAEditFormHooks)
P3_HOOK_TABLE(TN_FontDialogHooks, N_SetFontDialogHooks, N_FontDialogHooks)
