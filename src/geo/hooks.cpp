// The geometry layer's hook tables (see hooks.h): one process-wide table per
// service, replaced whole by its setter.
#include "geo/hooks.h"

#include "platform/hook_tables.h"

P3_HOOK_TABLE(TN_StatusTextHooks, N_SetStatusTextHooks, N_StatusTextHooks)
P3_HOOK_TABLE(TN_StateStringHooks, N_SetStateStringHooks, N_StateStringHooks)
P3_HOOK_TABLE(TN_RastWindowHooks, N_SetRastWindowHooks, N_RastWindowHooks)
P3_HOOK_TABLE(TN_LayerConversionHooks, N_SetLayerConversionHooks, N_LayerConversionHooks)
P3_HOOK_TABLE(TN_MapLayerSetupHooks, N_SetMapLayerSetupHooks, N_MapLayerSetupHooks)
P3_HOOK_TABLE(TN_ColorDialogHooks, N_SetColorDialogHooks, N_ColorDialogHooks)
