// Start-up shared by the map-layer benchmarks of the geometry layer: the
// tree, the serial buffers, the text archive and the map-layer classes,
// once per process. Header only.
#pragma once
#include "base/serial_io.h"
#include "geo/layer_init.h"
#include "tree/startup.h"
#include "tree/text_archive.h"

namespace p3bench {

inline void GeoLayersInit() {
  static bool done = false;
  if (done) return;
  done = true;
  K_AUDTreeInit();
  K_InitSerialBufs();
  K_UDTextInit();
  N_InitMapLayerClasses();
}

}  // namespace p3bench
