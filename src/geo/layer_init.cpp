// Start-up of the geometry layer: every part of the layer that keeps
// process-wide buffers or registers classes adds its step here.
#include "geo/layer_init.h"

#include "geo/clipping.h"
#include "geo/contours_layer.h"
#include "geo/line_statistics.h"
#include "geo/lines_layer.h"
#include "geo/map_resources.h"
#include "geo/points_layer.h"
#include "geo/reference_layer.h"
#include "geo/shape_coords.h"

void N_InitGeoLayer() {
  N_InitClipBuffers();
  N_UseGDIArcs = 1;
  N_CreateLineInfo();
}

void N_InitMapLayerClasses() {
  K_RegisterUDClass(N_UCObjRefsCI, TN_UCObjRefs::ClassRef, "UCObjRefs");
  K_RegisterUDClass(N_UDPointsCI, TN_UDPoints::ClassRef, "UDPoints");
  K_RegisterUDClass(N_ULinesCI, TN_ULines::ClassRef, "ULines");
  K_RegisterUDClass(N_UDBaseLibCI, TN_UDBaseLib::ClassRef, "UDBaseLib");
  K_RegisterUDClass(N_UDOwnFontCI, TN_UDOwnFont::ClassRef, "UDOwnFont");
  K_RegisterUDClass(N_UContoursCI, TN_UContours::ClassRef, "UContours");
}

void N_FreeGeoLayer() {
  N_ClipPieceLengths = TN_IArray();
  N_ClipFPieces = TN_AFPArray();
  N_ClipDPieces = TN_ADPArray();
  N_ClipFSegmBuf = TN_FPArray();
  N_ClipDSegmBuf = TN_DPArray();
  N_FreeLineInfo();
}
