// Page layout for printing and export: the size inside margins, margins that
// place a content on a page by alignment modes or fit it to an aspect, and
// the printable pixel rectangle of a printer for margins in millimetres. The
// page set-up and print code use them; geo/ui fills PrinterCaps from QPrinter.
#pragma once
#include <cstdint>

#include "base/array_types.h"

// (S.X - M.Left - M.Right, S.Y - M.Top - M.Bottom).
TDPoint N_CalcInnerSize(const TDRect& M, TDPoint S);
// Margins placing content C on page S: mode 1 keeps the old centre, 2 keeps
// the far margin, any other the near one. Left + C.X + Right = S.X.
TDRect N_CalcMargins(const TDRect& M, TDPoint S, TDPoint C, uint8_t HMode, uint8_t VMode);
// The inner size shrunk to the aspect A (height / width), then placed.
TDRect N_CalcMarginsByAspect(const TDRect& M, TDPoint S, uint8_t HMode, double A, uint8_t VMode);

// The eight device values of a printer that the page rectangle needs (the
// platform's LOGPIXELSX/Y, HORZRES, VERTRES, PHYSICALWIDTH/HEIGHT,
// PHYSICALOFFSETX/Y).
struct PrinterCaps {
  int32_t LogPixelsX = 0, LogPixelsY = 0;
  int32_t HorzRes = 0, VertRes = 0;
  int32_t PhysicalWidth = 0, PhysicalHeight = 0;
  int32_t PhysicalOffsetX = 0, PhysicalOffsetY = 0;
};
// R = the printable pixel rectangle inside margins M (millimetres, measured
// from the paper's edges), in the coordinates of the printable area.
void N_CalcPrinterPixRect(const PrinterCaps& Caps, const TDRect& M, TRect& R);
