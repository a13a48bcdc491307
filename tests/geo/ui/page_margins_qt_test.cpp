// The printer's page values taken from a QPrinter (a PDF printer at 600 dpi
// on A4 with 100-pixel unprintable strips) and the page rectangle for 10 mm
// margins.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include "geo/ui/page_margins_qt.h"

namespace {

TEST(GeoPageMarginsQt, CapsFromAPrinter) {
  static int argc = 1;
  static char name[] = "geo_ui_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setResolution(600);
  printer.setPageSize(QPageSize(QPageSize::A4));
  const double strip = 100 * 25.4 / 600;  // 100 pixels in millimetres
  printer.setPageMargins(QMarginsF(strip, strip, strip, strip), QPageLayout::Millimeter);
  const PrinterCaps c = N_PrinterCapsOf(printer);
  EXPECT_EQ(c.LogPixelsX, 600);
  EXPECT_EQ(c.LogPixelsY, 600);
  EXPECT_NEAR(c.PhysicalWidth, 4961, 4);   // 210 mm (Qt keeps A4 in whole points)
  EXPECT_NEAR(c.PhysicalHeight, 7016, 4);  // 297 mm
  EXPECT_EQ(c.PhysicalOffsetX, 100);
  EXPECT_EQ(c.PhysicalOffsetY, 100);
  EXPECT_NEAR(c.HorzRes, c.PhysicalWidth - 200, 1);
  EXPECT_NEAR(c.VertRes, c.PhysicalHeight - 200, 1);
  TRect r;
  N_CalcPrinterPixRect(c, {10, 10, 10, 10}, r);
  EXPECT_EQ(r.Left, 136);
  EXPECT_EQ(r.Top, 136);
  // 10 mm from the paper's right and bottom edges, in printable-area pixels.
  EXPECT_EQ(r.Right, c.PhysicalWidth - 100 - 236 - 1);
  EXPECT_EQ(r.Bottom, c.PhysicalHeight - 100 - 236 - 1);
}

}  // namespace
