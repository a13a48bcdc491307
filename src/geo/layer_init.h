// Start-up of the geometry layer (line algorithms, conversions, map layers):
// its work buffers, defaults and class registrations. The drawing side's
// registration (N_AVRInit) runs it once; tests run it before they start.
#pragma once

void N_InitGeoLayer();
// Releases what the start-up made (the program's shut-down, tests).
void N_FreeGeoLayer();
