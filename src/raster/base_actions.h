// The four actions every raster frame's first group holds or offers: the
// coordinate display, the mouse action (colour pick, drag scrolling), the
// zoom keys and wheel, and the point picker; and the registration of the
// raster layer's action classes in the class table (N_AVRInit steps 2, 12).
#pragma once
#include <cstdint>
#include <functional>

#include "raster/raster_frame.h"

// "ShowCoords": the coordinates of the pixel under the cursor on every event.
class TN_RFAShowAction : public TN_RFrameAction {
public:
  void SetActParams() override;
  void Execute() override;
};

// "MouseAction": colour of the clicked buffer pixel; drag scrolling.
class TN_RFAMouseAction : public TN_RFrameAction {
public:
  uint8_t MADragging = 0;
  TPoint MAStartPix{0, 0};
  TPoint MAStartPos{0, 0};
  int32_t MASavedCursor = 0;
  uint8_t MADisabled = 0;
  void SetActParams() override;
  void Execute() override;
};

// "ZoomUCoords": the "Z", "S", "A", "M" keys held while clicking, and the
// wheel.
class TN_RFAZoomUCoords : public TN_RFrameAction {
public:
  void SetActParams() override;
  void Execute() override;
};

// "GetPoint": hands the snapped cursor point to its owner on mouse down.
class TN_RFAGetUPoint : public TN_RFrameAction {
public:
  std::function<void(TDPoint*)> OnGetUPoint;
  void SetActParams() override;
  void Execute() override;
};

// Fills the raster layer's slots of the action class table for a step of
// N_AVRInit: 12 the four classes above (4 to 7), 2 the rubber and
// component-editing actions (65 to 67), 20 "ShowUserInfo" (14). Other
// steps fill nothing.
void N_RegRFAClasses(int Step);
