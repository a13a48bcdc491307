// The printer the export and page set-up windows print on: an interface of
// ours (name, device values, orientation, copies, the job's begin, new page,
// end and abort, a picture drawn on the page, the set-up dialog) with a
// QPrinter implementation. Tests put a printer of their own in its place
// (N_SetPrinter), a fake page or a PDF file.
#pragma once
#include <QtGui/QImage>

#include <cstdint>
#include <memory>
#include <string>

#include "base/array_types.h"
#include "geo/page_margins.h"

class QPrinter;
class QPainter;
class QWidget;

class TN_Printer {
public:
  virtual ~TN_Printer() = default;
  // CP1251.
  virtual std::string Name() const = 0;
  // Resolution, paper and printable rectangles in device pixels.
  virtual PrinterCaps Caps() const = 0;
  virtual bool Landscape() const = 0;
  virtual void SetLandscape(bool ALandscape) = 0;
  virtual int32_t Copies() const = 0;
  virtual void SetCopies(int32_t ACopies) = 0;
  // Starts the job on its first page; false when it cannot start.
  virtual bool BeginDoc() = 0;
  virtual void NewPage() = 0;
  virtual void EndDoc() = 0;
  // Ends the running job without finishing it.
  virtual void Abort() = 0;
  virtual bool Printing() const = 0;
  // The whole picture stretched onto Dst (device pixels of the printable
  // area) of the current page.
  virtual void DrawImage(const QImage& AImage, const TRect& Dst) = 0;
  // The printer set-up dialog; true on OK.
  virtual bool SetupDialog(QWidget* AParent) = 0;
};

// The printer on QPrinter (Qt PrintSupport): device values by
// N_PrinterCapsOf; output to the system's printer or, when the file name is
// set, to a PDF file.
class TN_QtPrinter final : public TN_Printer {
public:
  TN_QtPrinter();
  // A printer writing a PDF file at the resolution (dots per inch).
  TN_QtPrinter(const std::string& APDFFileName, int32_t AResolution);
  ~TN_QtPrinter() override;
  QPrinter& Printer() { return *printer_; }

  std::string Name() const override;
  PrinterCaps Caps() const override;
  bool Landscape() const override;
  void SetLandscape(bool ALandscape) override;
  int32_t Copies() const override;
  void SetCopies(int32_t ACopies) override;
  bool BeginDoc() override;
  void NewPage() override;
  void EndDoc() override;
  void Abort() override;
  bool Printing() const override { return painter_ != nullptr; }
  void DrawImage(const QImage& AImage, const TRect& Dst) override;
  bool SetupDialog(QWidget* AParent) override;

private:
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
};

// The current printer: the one set by N_SetPrinter, else a TN_QtPrinter
// made on first use.
TN_Printer& N_Printer();
// Sets the current printer (not owned; nullptr: the default one again);
// returns the one set before (nullptr for the default).
TN_Printer* N_SetPrinter(TN_Printer* APrinter);
