// The page set-up window.
#include "raster/ui/page_setup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "forms/ui/layout_kit.h"
#include "forms/ui/window_kit.h"
#include "geo/page_margins.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "raster/ui/printer.h"

namespace {

// Returns a reference, so callers can write to the side directly. The numbering runs round the
// rectangle, which puts opposite sides two apart. Anything other than 0, 1 or 2 ends up as Bottom.
double& MarginOf(TDRect& M, int32_t ASide) {
  switch (ASide) {
    case 0:
      return M.Left;
    case 1:
      return M.Top;
    case 2:
      return M.Right;
    default:
      return M.Bottom;
  }
}

// One decimal after a leading space, which EditValue trims off again. A value sent through an edit
// is therefore rounded to 0.1 mm, while the fields shown by ShowValues keep their full precision.
QString ValueText(double V) {
  return p3::ToQString(p3::Format(" %.1f", V));
}

}  // namespace

TN_PageSetupForm::TN_PageSetupForm() {
  setObjectName("N_PageSetupForm");
  setWindowTitle("Page Setup");
  QGroupBox *gbM, *gbS, *gbO;
  // Each group box is assigned in the first element of its braces and used as parent in the next.
  // This relies on braced lists being evaluated left to right.
  p3::Column{
      p3::Row{p3::Grow(lbPaperSize = p3::Named(new QLabel(this), "lbPaperSize")),
              bnPrinterSetup = p3::NewButton(this, "bnPrinterSetup", "Printer Setup", [this] { PrinterSetupClick(); })},
      p3::Group{gbM = p3::NewGroup(this, "  Margins in mm    "),
                p3::Grid{"Top :  ", edTopMargin = p3::NewEdit(gbM, "edTopMargin"), p3::Br{},
                         "Bottom :  ", edBottomMargin = p3::NewEdit(gbM, "edBottomMargin"), p3::Br{},
                         "Left :", edLeftMargin = p3::NewEdit(gbM, "edLeftMargin"), p3::Br{},
                         "Right :", edRightMargin = p3::NewEdit(gbM, "edRightMargin")}},
      p3::Group{gbS = p3::NewGroup(this, "  Image Size in mm  "),
                p3::Grid{"Width :  ", edImageWidth = p3::NewEdit(gbS, "edImageWidth"), p3::Br{},
                         "Height :  ", edImageHeight = p3::NewEdit(gbS, "edImageHeight"), p3::Br{},
                         cbFixedSize = p3::NewCheckBox(gbS, "cbFixedSize", "Fixed Size"),
                         cbMantainAspect = p3::NewCheckBox(gbS, "cbMantainAspect", "Mantain Aspect", true)}},
      p3::Row{bnOriginalSize = p3::NewButton(this, "bnOriginalSize", "Original Size", [this] { OriginalSizeClick(); }),
              bnPrinterMinMargins = p3::NewButton(this, "bnPrinterMinMargins", "Printer Min Margins",
                                                  [this] { PrinterMinMarginsClick(); }),
              bnNoMargins = p3::NewButton(this, "bnNoMargins", "No Margins", [this] { NoMarginsClick(); })},
      p3::Grid{"Horizontal Align :", mbHorAlign = p3::NewComboBox(this, "mbHorAlign"), p3::Br{},
               "Verical Allign :", mbVertAlign = p3::NewComboBox(this, "mbVertAlign")},
      p3::Group{gbO = p3::NewGroup(this, " Page Orientation : "),
                p3::Row{rbPortrait = p3::NewRadio(gbO, "rbPortrait", "Portrait"),
                        rbLandscape = p3::NewRadio(gbO, "rbLandscape", "Landscape")}},
      p3::RightButtonRow({bnOK = p3::NewButton(this, "bnOK", "OK", [this] { SetModalResult(1); }),
                          bnCancel = p3::NewButton(this, "bnCancel", "Cancel", [this] { SetModalResult(2); })}),
  }
      .AttachTo(this);

  Timer.setInterval(100);
  Timer.setSingleShot(false);
  connect(&Timer, &QTimer::timeout, this, [this] {
    // Stopping first makes the repeating timer fire once per start, even if reading the printer
    // raises an error.
    Timer.stop();
    K_RunGuarded([this] { ShowPrinterInfo(); });
  });
  // Values are applied on Enter only. Text typed without it changes no field, and the next
  // ShowValues overwrites it.
  auto onEnter = [this](QLineEdit* E, std::function<void()> F) {
    connect(E, &QLineEdit::returnPressed, this, [F = std::move(F)] { K_RunGuarded(F); });
  };
  onEnter(edLeftMargin, [this] { MarginEntered(0); });
  onEnter(edTopMargin, [this] { MarginEntered(1); });
  onEnter(edRightMargin, [this] { MarginEntered(2); });
  onEnter(edBottomMargin, [this] { MarginEntered(3); });
  onEnter(edImageWidth, [this] { WidthEntered(true); });
  onEnter(edImageHeight, [this] { HeightEntered(true); });
  connect(cbFixedSize, &QCheckBox::clicked, this, [this] { K_RunGuarded([this] { FixedSizeClick(); }); });
  connect(cbMantainAspect, &QCheckBox::clicked, this, [this] { K_RunGuarded([this] { MantainAspectClick(); }); });
  // Clicking the button that is set already still sets the orientation.
  connect(rbPortrait, &QRadioButton::clicked, this, [this] { K_RunGuarded([this] { OrientationClick(false); }); });
  connect(rbLandscape, &QRadioButton::clicked, this, [this] { K_RunGuarded([this] { OrientationClick(true); }); });
}

// Reads the printer afresh and converts device pixels to millimetres: at 600 dpi a width of 4960
// pixels gives 4960 * 25.4 / 600 = 209.97, shown as 210.0. Margins and ImageSize are not touched
// here.
void TN_PageSetupForm::ShowPrinterInfo() {
  TN_Printer& P = N_Printer();
  const PrinterCaps C = P.Caps();
  PrinterDPI[0] = C.LogPixelsX;
  PrinterDPI[1] = C.LogPixelsY;
  // A resolution of zero gives a zero scale instead of a division by zero.
  const double kx = C.LogPixelsX > 0 ? 25.4 / C.LogPixelsX : 0, ky = C.LogPixelsY > 0 ? 25.4 / C.LogPixelsY : 0;
  PageSize = {C.PhysicalWidth * kx, C.PhysicalHeight * ky};
  lbPaperSize->setText(p3::ToQString(p3::Format("Page (X,Y): %.1f x %.1f mm", PageSize.X, PageSize.Y)));
  // Right and bottom are what remains of the sheet after the offset and the printable area. With
  // 4960 pixels across, an offset of 100 and 4760 printable, 100 pixels remain on the right, 4.2
  // mm at 600 dpi.
  MinMargins = {C.PhysicalOffsetX * kx, C.PhysicalOffsetY * ky, PageSize.X - (C.HorzRes + C.PhysicalOffsetX) * kx,
                PageSize.Y - (C.VertRes + C.PhysicalOffsetY) * ky};
  UpdatingOrientation = true;
  (P.Landscape() ? rbLandscape : rbPortrait)->setChecked(true);
  UpdatingOrientation = false;
}

// Every change of the fields ends here, so the edits follow the fields. Setting the texts does not
// emit returnPressed, so no handler runs again.
void TN_PageSetupForm::ShowValues() {
  ShowPrinterInfo();
  edLeftMargin->setText(ValueText(Margins.Left));
  edTopMargin->setText(ValueText(Margins.Top));
  edRightMargin->setText(ValueText(Margins.Right));
  edBottomMargin->setText(ValueText(Margins.Bottom));
  edImageWidth->setText(ValueText(ImageSize.X));
  edImageHeight->setText(ValueText(ImageSize.Y));
}

void TN_PageSetupForm::OriginalSizeClick() {
  // Set before the margins, which are calculated from it.
  ImageSize = OrigSize;
  Margins = N_CalcMargins(Margins, PageSize, ImageSize, uint8_t(mbHorAlign->currentIndex()),
                          uint8_t(mbVertAlign->currentIndex()));
  ShowValues();
}

// The margins come first, then the image size is derived from them as the area they leave on the
// page.
void TN_PageSetupForm::MarginsByAspect(const TDRect& AStart) {
  Margins = N_CalcMarginsByAspect(AStart, PageSize, uint8_t(mbHorAlign->currentIndex()), Aspect,
                                  uint8_t(mbVertAlign->currentIndex()));
  ImageSize = N_CalcInnerSize(Margins, PageSize);
  ShowValues();
}

void TN_PageSetupForm::FitLargeImage(const TDRect& AStart) {
  // A 210 mm image on a page measured as 209.97 mm still fits, since the limit becomes 210.02.
  constexpr double kSlack = 0.05;  // mm: a size shown as the page's own fits
  // Reads PageSize at each call, so the second check below sees the page after it was turned.
  auto fits = [&] {
    return ImageSize.X <= PageSize.X - AStart.Left - AStart.Right + kSlack &&
           ImageSize.Y <= PageSize.Y - AStart.Top - AStart.Bottom + kSlack;
  };
  if (fits()) return;
  // Turning helps only when image and page lie differently: 297 x 210 on a 210 x 297 page turns
  // it, and the image then fits with zero margins. A square image gains nothing and goes straight
  // to shrinking.
  if (ImageSize.X != ImageSize.Y && (ImageSize.X > ImageSize.Y) != (PageSize.X > PageSize.Y)) {
    TN_Printer& P = N_Printer();
    P.SetLandscape(!P.Landscape());
    TurnedPage = true;
    // PageSize must be read again before the margins are calculated for the turned page.
    ShowPrinterInfo();
    Margins = N_CalcMargins(AStart, PageSize, ImageSize, uint8_t(mbHorAlign->currentIndex()),
                            uint8_t(mbVertAlign->currentIndex()));
  }
  if (!fits() && Aspect > 0) MarginsByAspect(AStart);
}

void TN_PageSetupForm::FormClose(TN_CloseAction& Action) {
  if (TurnedPage && ModalResult != 1) {
    TN_Printer& P = N_Printer();
    P.SetLandscape(!P.Landscape());
  }
  // Cleared so that a second close does not turn the printer again.
  TurnedPage = false;
  TN_BaseForm::FormClose(Action);
}

void TN_PageSetupForm::NoMarginsClick() {
  MarginsByAspect({0, 0, 0, 0});
}

void TN_PageSetupForm::PrinterMinMarginsClick() {
  MarginsByAspect(MinMargins);
}

void TN_PageSetupForm::PrinterSetupClick() {
  N_Printer().SetupDialog(this);
  // The page data is read again when the timer fires, not directly after the dialog call.
  Timer.start();
}

double TN_PageSetupForm::EditValue(QLineEdit* AEdit) const {
  // Raises the conversion's error for a text that is not a number.
  return p3::StrToFloat(p3::Trim(p3::FromQString(AEdit->text())));
}

// Keeps margin + image + opposite margin constant. With 10 + 180 + 20 across and the left margin
// set to 15, a fixed size gives 15 + 180 + 15, otherwise 15 + 175 + 20. The aspect box is not
// consulted here.
void TN_PageSetupForm::MarginEntered(int32_t ASide) {
  QLineEdit* E[4] = {edLeftMargin, edTopMargin, edRightMargin, edBottomMargin};
  const double v = EditValue(E[ASide]);
  double& m = MarginOf(Margins, ASide);
  // Taken before m is overwritten, because m refers to the stored margin itself.
  const double d = v - m;
  m = v;
  if (cbFixedSize->isChecked())
    MarginOf(Margins, (ASide + 2) % 4) -= d;
  else if (ASide == 0 || ASide == 2)
    ImageSize.X -= d;
  else
    ImageSize.Y -= d;
  ShowValues();
}

// The margins absorb the change according to the alignment. Going from 180 to 190 takes 10 off the
// right margin for Left, 5 off both for Center and 10 off the left for Right. Text that is not a
// number raises in EditValue before any field changes.
void TN_PageSetupForm::WidthEntered(bool AByUser) {
  const double v = EditValue(edImageWidth);
  const double d = v - ImageSize.X;
  ImageSize.X = v;
  switch (mbHorAlign->currentIndex()) {
    case 0:
      Margins.Right -= d;
      break;
    case 1:
      Margins.Left -= d / 2;
      Margins.Right -= d / 2;
      break;
    case 2:
      Margins.Left -= d;
      break;
  }
  if (AByUser && cbMantainAspect->isChecked() && Aspect > 0) {
    edImageHeight->setText(ValueText(Aspect * ImageSize.X));
    // False stops the height handler from calling back here, which would otherwise go on without
    // end. It reads its value from the edit, so the text has to be set first.
    HeightEntered(false);
  }
  ShowValues();
}

// The vertical counterpart of WidthEntered: Top alignment changes the bottom margin, Bottom the
// top one, Center both by half.
void TN_PageSetupForm::HeightEntered(bool AByUser) {
  const double v = EditValue(edImageHeight);
  const double d = v - ImageSize.Y;
  ImageSize.Y = v;
  switch (mbVertAlign->currentIndex()) {
    case 0:
      Margins.Bottom -= d;
      break;
    case 1:
      Margins.Top -= d / 2;
      Margins.Bottom -= d / 2;
      break;
    case 2:
      Margins.Top -= d;
      break;
  }
  if (AByUser && cbMantainAspect->isChecked() && Aspect > 0) {
    edImageWidth->setText(ValueText(ImageSize.Y / Aspect));
    WidthEntered(false);
  }
  ShowValues();
}

void TN_PageSetupForm::FixedSizeClick() {
  // The box already has its new state when clicked arrives, so the size edits are enabled exactly
  // while it is unchecked.
  const bool on = !cbFixedSize->isChecked();
  edImageWidth->setEnabled(on);
  edImageHeight->setEnabled(on);
}

void TN_PageSetupForm::MantainAspectClick() {
  if (!cbMantainAspect->isChecked() || !(Aspect > 0) || ImageSize.X == 0) return;
  // The side that is too long is shortened, so the image does not grow. With Aspect 0.5, 100 x 80
  // becomes 100 x 50, and 100 x 40 becomes 80 x 40.
  if (ImageSize.Y / ImageSize.X >= Aspect) {
    edImageHeight->setText(ValueText(ImageSize.X * Aspect));
    HeightEntered(false);
  } else {
    edImageWidth->setText(ValueText(ImageSize.Y / Aspect));
    WidthEntered(false);
  }
}

void TN_PageSetupForm::OrientationClick(bool ALandscape) {
  N_Printer().SetLandscape(ALandscape);
  if (!UpdatingOrientation) ShowPrinterInfo();
}

TN_PageSetupForm* N_CreatePageSetupForm(const TDRect& AMargins, bool AMantainAspect, float AWidthMM, float AHeightMM,
                                        TN_BaseForm* AOwner) {
  auto* F = new TN_PageSetupForm;
  TN_BaseForm::BaseFormInit(F, AOwner);
  // The order matters: the indexes 0, 1 and 2 are the cases of WidthEntered and HeightEntered.
  F->mbHorAlign->addItems({"Left", "Center", "Right"});
  F->mbVertAlign->addItems({"Top", "Center", "Bottom"});
  F->mbHorAlign->setCurrentIndex(0);
  F->mbVertAlign->setCurrentIndex(0);
  F->OrigSize = F->ImageSize = {AWidthMM, AHeightMM};
  // An image of 100 x 75 gives 0.75. A zero width gives 0, which turns the aspect steps of the
  // size handlers off.
  F->Aspect = AWidthMM != 0 ? double(AHeightMM) / AWidthMM : 0;
  if (!AMantainAspect) F->cbMantainAspect->setChecked(false);
  // PageSize has to be known before the margins are placed, and FitLargeImage also needs Aspect
  // and the alignments set above.
  F->ShowPrinterInfo();
  F->Margins = N_CalcMargins(AMargins, F->PageSize, F->ImageSize, 0, 0);
  F->FitLargeImage(AMargins);
  F->ShowValues();
  return F;
}
