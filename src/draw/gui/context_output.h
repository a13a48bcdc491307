// The Qt side of the drawing context's output: the hourglass as Qt's
// override cursor and raster pictures (BMP, GIF, JPEG, the clipboard) made
// from the destination canvas. The program's start-up and the tests
// install them (N_UseQtContextOutput).
#pragma once
#include <QtGui/QImage>

#include <cstdint>

#include "draw/canvas.h"

// The inclusive rectangle R of a canvas on a raster device as a picture of
// pixel format PixFmt (0: 24 bits); 8 bits and fewer get a palette of the
// picture's own colours.
QImage N_CanvRectToPicture(TN_OCanvas& C, const TRect& R, uint8_t PixFmt);
// Fills the context output hooks (draw/hooks.h) with the cursor, picture
// and metafile text services.
void N_UseQtContextOutput();
