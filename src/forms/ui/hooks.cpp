// The installed hook tables of the forms layer's windows (see hooks.h);
// each setter swaps its table and hands back the previous one.
#include "forms/ui/hooks.h"

#include "platform/hook_tables.h"

P3_HOOK_TABLE(TN_FileViewerHooks, N_SetFileViewerHooks, N_FileViewerHooks)
P3_HOOK_TABLE(TN_MenuFormHooks, N_SetMenuFormHooks, N_MenuFormHooks)
