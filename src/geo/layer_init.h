// Start-up of the geometry layer (line algorithms, conversions, map layers):
// its work buffers, defaults and class registrations. The drawing side's
// registration (N_AVRInit) runs it once; tests run it before they start.
#pragma once

// Also makes the shared line statistics collector N_LineInfo.
void N_InitGeoLayer();
// The map-layer classes of this layer in the class-code registry: 19
// "UCObjRefs", 21 "UDPoints", 22 "ULines", 24 "UContours", 27 "UDBaseLib",
// 28 "UDOwnFont".
void N_InitMapLayerClasses();
// Releases what the start-up made (the program's shut-down, tests).
void N_FreeGeoLayer();
