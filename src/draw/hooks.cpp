// The drawing layer's hook tables (see hooks.h): one process-wide table per
// service, replaced whole by its setter.
#include "draw/hooks.h"

#include <utility>

#include "draw/canvas_device.h"
#include "draw/document_interface.h"

namespace {

template <class Table>
Table& DrawHooksSlot() {
  static Table table;
  return table;
}

// Copies the new table before the swap: the argument may be the installed
// table itself.
template <class Table>
Table ExchangeDrawHooks(const Table& hooks) {
  Table table = hooks;
  std::swap(DrawHooksSlot<Table>(), table);
  return table;
}

}  // namespace

TN_CompHooks N_SetCompHooks(const TN_CompHooks& hooks) { return ExchangeDrawHooks(hooks); }
const TN_CompHooks& N_CompHooks() { return DrawHooksSlot<TN_CompHooks>(); }

TN_CanvasDeviceHooks N_SetCanvasDeviceHooks(const TN_CanvasDeviceHooks& hooks) { return ExchangeDrawHooks(hooks); }
const TN_CanvasDeviceHooks& N_CanvasDeviceHooks() { return DrawHooksSlot<TN_CanvasDeviceHooks>(); }

TN_GContOutputHooks N_SetGContOutputHooks(const TN_GContOutputHooks& hooks) { return ExchangeDrawHooks(hooks); }
const TN_GContOutputHooks& N_GContOutputHooks() { return DrawHooksSlot<TN_GContOutputHooks>(); }

TN_OfficeHooks N_SetOfficeHooks(const TN_OfficeHooks& hooks) { return ExchangeDrawHooks(hooks); }
const TN_OfficeHooks& N_OfficeHooks() { return DrawHooksSlot<TN_OfficeHooks>(); }

TN_WordCloseModeHooks N_SetWordCloseModeHooks(const TN_WordCloseModeHooks& hooks) { return ExchangeDrawHooks(hooks); }
const TN_WordCloseModeHooks& N_WordCloseModeHooks() { return DrawHooksSlot<TN_WordCloseModeHooks>(); }

TN_LayerCoordsHooks N_SetLayerCoordsHooks(const TN_LayerCoordsHooks& hooks) { return ExchangeDrawHooks(hooks); }
const TN_LayerCoordsHooks& N_LayerCoordsHooks() { return DrawHooksSlot<TN_LayerCoordsHooks>(); }

TN_PathFlagsHooks N_SetPathFlagsHooks(const TN_PathFlagsHooks& hooks) { return ExchangeDrawHooks(hooks); }
const TN_PathFlagsHooks& N_PathFlagsHooks() { return DrawHooksSlot<TN_PathFlagsHooks>(); }

TN_SelectUObjHooks N_SetSelectUObjHooks(const TN_SelectUObjHooks& hooks) { return ExchangeDrawHooks(hooks); }
const TN_SelectUObjHooks& N_SelectUObjHooks() { return DrawHooksSlot<TN_SelectUObjHooks>(); }

TN_WorkAreaHooks N_SetWorkAreaHooks(const TN_WorkAreaHooks& hooks) { return ExchangeDrawHooks(hooks); }
const TN_WorkAreaHooks& N_WorkAreaHooks() { return DrawHooksSlot<TN_WorkAreaHooks>(); }
