// The geometry layer's hook tables (see hooks.h): one process-wide table per
// service, replaced whole by its setter.
#include "geo/hooks.h"

#include <utility>

namespace {

template <class Table>
Table& GeoHooksSlot() {
  static Table table;
  return table;
}

// Copies the new table before the swap: the argument may be the installed
// table itself.
template <class Table>
Table ExchangeGeoHooks(const Table& hooks) {
  Table table = hooks;
  std::swap(GeoHooksSlot<Table>(), table);
  return table;
}

}  // namespace

TN_StatusTextHooks N_SetStatusTextHooks(const TN_StatusTextHooks& hooks) { return ExchangeGeoHooks(hooks); }
const TN_StatusTextHooks& N_StatusTextHooks() { return GeoHooksSlot<TN_StatusTextHooks>(); }

TN_StateStringHooks N_SetStateStringHooks(const TN_StateStringHooks& hooks) { return ExchangeGeoHooks(hooks); }
const TN_StateStringHooks& N_StateStringHooks() { return GeoHooksSlot<TN_StateStringHooks>(); }

TN_RastWindowHooks N_SetRastWindowHooks(const TN_RastWindowHooks& hooks) { return ExchangeGeoHooks(hooks); }
const TN_RastWindowHooks& N_RastWindowHooks() { return GeoHooksSlot<TN_RastWindowHooks>(); }

TN_LayerConversionHooks N_SetLayerConversionHooks(const TN_LayerConversionHooks& hooks) {
  return ExchangeGeoHooks(hooks);
}
const TN_LayerConversionHooks& N_LayerConversionHooks() { return GeoHooksSlot<TN_LayerConversionHooks>(); }

TN_MapLayerSetupHooks N_SetMapLayerSetupHooks(const TN_MapLayerSetupHooks& hooks) { return ExchangeGeoHooks(hooks); }
const TN_MapLayerSetupHooks& N_MapLayerSetupHooks() { return GeoHooksSlot<TN_MapLayerSetupHooks>(); }

TN_ColorDialogHooks N_SetColorDialogHooks(const TN_ColorDialogHooks& hooks) { return ExchangeGeoHooks(hooks); }
const TN_ColorDialogHooks& N_ColorDialogHooks() { return GeoHooksSlot<TN_ColorDialogHooks>(); }
