// Start-up of the geometry layer: every part of the layer that keeps
// process-wide buffers or registers classes adds its step here.
#include "geo/layer_init.h"

#include "geo/clipping.h"
#include "geo/shape_coords.h"

void N_InitGeoLayer() {
  N_InitClipBuffers();
  N_UseGDIArcs = 1;
}
