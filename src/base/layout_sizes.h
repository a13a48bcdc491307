// Sizes in a layout: how free space is shared out as gaps before, between
// and after laid-out items, the completion of a picture size from any two
// of pixels, millimetres and resolution, and the overlay copies that combine
// a component's own picture and text export parameters with given ones.
// Used by the text layout (gaps) and the drawing context and its export
// (picture sizes, parameter overlays).
#pragma once
#include <cstdint>

#include <string>

#include "base/array_types.h"
#include "base/picture_files.h"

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
// The name the drawing context knows it by: resolution 0 is 72 dpi, no
// pixels come from millimetres (0 mm: 100), no millimetres from pixels.
inline void N_CompleteSizeByRes(TPoint& APixels, TFPoint& AMillimetres, TFPoint& ADPI) {
  N_CalcPixMmDPI(APixels, AMillimetres, ADPI);
}

// Text-file export parameters, in the order of the export record that
// embeds them.
struct TN_TextFilePar {
  int32_t TFPLineWidth = 0;
  uint8_t TFPMode = 0;
  std::string TFPText1;
  std::string TFPText2;
  int32_t TFPValue = 0;
  std::string TFPText3;
};

// Overlay copies: a field of ASrc goes into ADst only when ASrc gives it.
// Pictures: a format other than 7; a pixel format other than 0; a pixel
// width other than 0 brings the height and the pixel rectangle with it; the
// millimetre and resolution pairs when their first value is not 0; a
// transparent colour other than -1; quality and flags other than 0.
void N_CopyImageFileParFields(const TN_ImageFilePar& ASrc, TN_ImageFilePar& ADst);
// Text: every field that is not 0 or not empty.
void N_CopyTextFileParFields(const TN_TextFilePar& ASrc, TN_TextFilePar& ADst);
