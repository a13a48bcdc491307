// The page set-up window: places an image of a given size on the printer's
// page by four margins and the image's width and height in millimetres,
// keeps its aspect when asked, aligns it, switches the printer's
// orientation and opens the printer set-up dialog. The export window opens
// it modally and takes its margins and image size on OK.
#pragma once
#include <QTimer>

#include "base/array_types.h"
#include "forms/ui/base_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TN_PageSetupForm : public TN_BaseForm {
  Q_OBJECT
public:
  TN_PageSetupForm();

  QLabel* lbPaperSize;
  QPushButton* bnPrinterSetup;
  QLineEdit *edTopMargin, *edBottomMargin, *edLeftMargin, *edRightMargin;
  QLineEdit *edImageWidth, *edImageHeight;
  QCheckBox *cbFixedSize, *cbMantainAspect;
  QPushButton *bnOriginalSize, *bnPrinterMinMargins, *bnNoMargins;
  QComboBox *mbHorAlign, *mbVertAlign;
  QRadioButton *rbPortrait, *rbLandscape;
  QPushButton *bnOK, *bnCancel;
  QTimer Timer;  // the printer set-up delay, 100 ms, stopped at rest

  TDPoint PageSize{0, 0};         // mm
  TDRect MinMargins{0, 0, 0, 0};  // mm: Left, Top, Right, Bottom
  bool UpdatingOrientation = false;
  int32_t PrinterDPI[2] = {0, 0};
  TDPoint ImageSize{0, 0};     // mm
  TDRect Margins{0, 0, 0, 0};  // mm
  double Aspect = 0;           // OrigSize.Y / OrigSize.X
  TDPoint OrigSize{0, 0};

  void ShowPrinterInfo();
  void ShowValues();
  void OriginalSizeClick();
  void NoMarginsClick();
  void PrinterMinMarginsClick();
  void PrinterSetupClick();
  // Enter in a margin edit (its side: 0 Left, 1 Top, 2 Right, 3 Bottom).
  void MarginEntered(int32_t ASide);
  // Enter in the width or height edit; AByUser: typed by the user (the
  // aspect companion runs only then).
  void WidthEntered(bool AByUser);
  void HeightEntered(bool AByUser);
  void FixedSizeClick();
  void MantainAspectClick();
  void OrientationClick(bool ALandscape);

  // An image larger than the page inside AStart: the page is turned when
  // the image lies the other way (landscape on portrait), then the image
  // is shrunk, its aspect kept, to the page inside AStart.
  void FitLargeImage(const TDRect& AStart);
  // Cancel gives the printer back the orientation FitLargeImage turned.
  void FormClose(TN_CloseAction& Action) override;
  bool TurnedPage = false;
private:
  double EditValue(QLineEdit* AEdit) const;
  void MarginsByAspect(const TDRect& AStart);
};

// A new page set-up window (not shown) registered under AOwner (may be
// nil): margins from AMargins placed for the image size by the alignments
// (an image larger than the page fitted to it, FitLargeImage), the
// keep-aspect box as given.
TN_PageSetupForm* N_CreatePageSetupForm(const TDRect& AMargins, bool AMantainAspect, float AWidthMM, float AHeightMM,
                                        TN_BaseForm* AOwner);
