// Printer values from QPrinter.
#include "geo/ui/page_margins_qt.h"

#include <QtPrintSupport/QPrinter>

#include <cmath>

// Turns the printer's paper and page rectangles into whole device pixels.
PrinterCaps N_PrinterCapsOf(const QPrinter& P) {
  const QRectF Paper = P.paperRect(QPrinter::DevicePixel), Page = P.pageRect(QPrinter::DevicePixel);
  auto R = [](double v) { return int32_t(std::lround(v)); };
  PrinterCaps C;
  C.LogPixelsX = P.logicalDpiX();
  C.LogPixelsY = P.logicalDpiY();
  C.HorzRes = R(Page.width());
  C.VertRes = R(Page.height());
  C.PhysicalWidth = R(Paper.width());
  C.PhysicalHeight = R(Paper.height());
  // The difference is rounded, not its two terms: 10.4 - 0.6 gives 10, where rounding first would
  // give 9.
  C.PhysicalOffsetX = R(Page.left() - Paper.left());
  C.PhysicalOffsetY = R(Page.top() - Paper.top());
  return C;
}
