// The printer interface on QPrinter.
#include "raster/ui/printer.h"

#include <QtGui/QPainter>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

#include "geo/ui/page_margins_qt.h"
#include "platform/ui/messages_qt.h"

// Prints through one QPrinter, and the painter's existence is the state of the job. BeginDoc
// creates the painter, NewPage and DrawImage do nothing without it, and EndDoc or Abort ends and
// drops it. N_Printer hands out the printer set by N_SetPrinter, or else a shared default one.
TN_QtPrinter::TN_QtPrinter() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

TN_QtPrinter::TN_QtPrinter(const std::string& APDFFileName, int32_t AResolution)
    : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  printer_->setOutputFormat(QPrinter::PdfFormat);
  printer_->setOutputFileName(p3::ToQString(APDFFileName));
  printer_->setResolution(AResolution);
  printer_->setPageSize(QPageSize(QPageSize::A4));
  printer_->setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
}

TN_QtPrinter::~TN_QtPrinter() {
  // A job that EndDoc has not closed is aborted here, so no painter is still active on the printer
  // when the members are destroyed.
  if (painter_) Abort();
}

std::string TN_QtPrinter::Name() const {
  QString n = printer_->printerName();
  if (n.isEmpty()) n = printer_->outputFormat() == QPrinter::PdfFormat ? QStringLiteral("PDF") : QStringLiteral("-");
  return p3::FromQString(n);
}

PrinterCaps TN_QtPrinter::Caps() const {
  return N_PrinterCapsOf(*printer_);
}

bool TN_QtPrinter::Landscape() const {
  return printer_->pageLayout().orientation() == QPageLayout::Landscape;
}

void TN_QtPrinter::SetLandscape(bool ALandscape) {
  printer_->setPageOrientation(ALandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

int32_t TN_QtPrinter::Copies() const {
  return printer_->copyCount();
}

void TN_QtPrinter::SetCopies(int32_t ACopies) {
  printer_->setCopyCount(ACopies < 1 ? 1 : ACopies);
}

bool TN_QtPrinter::BeginDoc() {
  if (painter_) return false;
  // The painter stays local until begin succeeds, so a failed start leaves Printing() false and a
  // later BeginDoc can try again.
  auto p = std::make_unique<QPainter>();
  if (!p->begin(printer_.get())) return false;
  painter_ = std::move(p);
  return true;
}

void TN_QtPrinter::NewPage() {
  if (painter_) printer_->newPage();
}

void TN_QtPrinter::EndDoc() {
  if (!painter_) return;
  painter_->end();
  painter_.reset();
}

void TN_QtPrinter::Abort() {
  if (!painter_) return;
  // The abort comes before end(), because ending the painter completes the print job.
  printer_->abort();
  painter_->end();
  painter_.reset();
}

void TN_QtPrinter::DrawImage(const QImage& AImage, const TRect& Dst) {
  if (!painter_) return;
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, true);
  // Right and Bottom belong to the rectangle, hence the + 1: Left 0 and Right 99 give a width of
  // 100.
  painter_->drawImage(QRect(Dst.Left, Dst.Top, Dst.Right - Dst.Left + 1, Dst.Bottom - Dst.Top + 1), AImage);
}

bool TN_QtPrinter::SetupDialog(QWidget* AParent) {
  QPrintDialog D(printer_.get(), AParent);
  return D.exec() == QDialog::Accepted;
}

namespace {
TN_Printer* g_printer = nullptr;
}  // namespace

TN_Printer& N_Printer() {
  if (g_printer) return *g_printer;
  static TN_QtPrinter* def = new TN_QtPrinter;  // lives to the end of the program
  return *def;
}

// Passing the returned pointer back in restores the earlier state, null included.
TN_Printer* N_SetPrinter(TN_Printer* APrinter) {
  TN_Printer* prev = g_printer;
  g_printer = APrinter;
  return prev;
}
