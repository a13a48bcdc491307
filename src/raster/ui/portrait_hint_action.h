// TK_CorPictRFA, the raster-frame action of a correlation portrait's view
// (class index 75): on a mouse move over a point of a drawn plane it shows
// the point's text as the frame's hint and in the status line. The portrait
// editor adds it to the view's map-layer search group and gives it the
// picture context whose texts it reads.
#pragma once
#include <cstdint>

#include "raster/raster_frame.h"

class TK_PrepCorPictCompContext;

class TK_CorPictRFA : public TN_RFrameAction {
public:
  // The texts of the drawn planes (search entry i: plane i); not owned.
  TK_PrepCorPictCompContext* PictContext = nullptr;
  int32_t LastEntry = -1;  // the entry and point the hint was taken from
  int32_t LastPoint = -1;

  void SetActParams() override;
  void Execute() override;
};

// Installs TK_CorPictRFA as action class 75.
void K_RegCorPictRFAClass();
