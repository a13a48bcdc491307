// Placement and resizing of the drawing side's windows within the screen's
// work area, and a control's rectangle in screen coordinates. The work area
// is the primary screen's available geometry unless the work area hooks
// (draw/hooks.h) give one (tests). Used by the map editor's and the raster
// frame's forms.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

class QWidget;

// The work area as an inclusive rectangle.
TRect N_GetWorkArea();
// (Left, Top, Left + Width - 1, Top + Height - 1) of the control, in screen
// coordinates for a child control, as it stands for a window.
TRect N_GetControlScreenRect(const QWidget* Control);
// Places the form next to the control's screen rectangle (or, without a
// control, moves its own rectangle inside the work area, clipped to it).
void N_PlaceFormInWorkArea(QWidget* Form, const QWidget* Control);
// Changes the form's size by (dW, dH), never wider or higher than the work
// area, and moves it back inside it (never left of or above 0).
void N_ChangeFormSize(QWidget* Form, int32_t DW, int32_t DH);
