// The drawing layer's hook tables (see hooks.h): one process-wide table per
// service, replaced whole by its setter.
#include "draw/hooks.h"

#include "draw/canvas_device.h"
#include "draw/document_interface.h"
#include "platform/hook_tables.h"

// Each line ties a table type to its setter and getter. A setter replaces every member at once, so
// code filling only part of a table, as with the path flags' keys and editor, must start from a
// copy of the installed one or it empties the rest.
P3_HOOK_TABLE(TN_CompHooks, N_SetCompHooks, N_CompHooks)
P3_HOOK_TABLE(TN_CanvasDeviceHooks, N_SetCanvasDeviceHooks, N_CanvasDeviceHooks)
P3_HOOK_TABLE(TN_GContOutputHooks, N_SetGContOutputHooks, N_GContOutputHooks)
P3_HOOK_TABLE(TN_OfficeHooks, N_SetOfficeHooks, N_OfficeHooks)
P3_HOOK_TABLE(TN_WordCloseModeHooks, N_SetWordCloseModeHooks, N_WordCloseModeHooks)
P3_HOOK_TABLE(TN_LayerCoordsHooks, N_SetLayerCoordsHooks, N_LayerCoordsHooks)
P3_HOOK_TABLE(TN_PathFlagsHooks, N_SetPathFlagsHooks, N_PathFlagsHooks)
P3_HOOK_TABLE(TN_SelectUObjHooks, N_SetSelectUObjHooks, N_SelectUObjHooks)
P3_HOOK_TABLE(TN_WorkAreaHooks, N_SetWorkAreaHooks, N_WorkAreaHooks)
P3_HOOK_TABLE(TN_MEClockHooks, N_SetMEClockHooks, N_MEClockHooks)
