// The raster layer's hook tables (see hooks.h): one process-wide table per
// service, replaced whole by its setter.
#include "raster/hooks.h"

#include "platform/hook_tables.h"

P3_HOOK_TABLE(TN_RFMemoHooks, N_SetRFMemoHooks, N_RFMemoHooks)
P3_HOOK_TABLE(TN_SysActionHooks, N_SetSysActionHooks, N_SysActionHooks)
P3_HOOK_TABLE(TN_ActionWindowHooks, N_SetActionWindowHooks, N_ActionWindowHooks)
P3_HOOK_TABLE(TN_VectEditUiHooks, N_SetVectEditUiHooks, N_VectEditUiHooks)
