// Sizes in a layout: how free space is shared out as gaps before, between
// and after laid-out items, and the completion of a picture size from any
// two of pixels, millimetres and resolution. For layouts and picture export;
// no caller in the library yet.
#pragma once
#include <cstdint>

#include "base/array_types.h"

// Gap parameters: how a free length is shared out between items.
struct TN_GapParams {
  int32_t Mode = 0;        // 1 centred, 2 all before, 3 only between, 4 before/between/after
  int32_t FreeLength = 0;  // the space to share out
  int32_t ItemCount = 0;
};

// Size of gap AGapIndex (the gap before item AGapIndex).
int32_t N_GetGapSize(const TN_GapParams& AParams, int32_t AGapIndex);

// Completes a picture size from any two of pixels, millimetres and DPI.
void N_CalcPixMmDPI(TPoint& APixels, TFPoint& AMillimetres, TFPoint& ADPI);
