// The raster frame's options window and the frame command that opens it.
#include "raster/ui/frame_options_window.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

#include "base/ini_values.h"
#include "base/not_set.h"
#include "base/text_scan.h"
#include "draw/canvas.h"
#include "draw/ui/form_placement.h"
#include "forms/ui/file_name_frame.h"
#include "forms/ui/info_forms.h"
#include "forms/ui/layout_kit.h"
#include "forms/ui/window_kit.h"
#include "geom/rectangles.h"
#include "geom/text_forms.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "raster/raster_frame.h"
#include "raster/ui/affine_editors.h"
#include "raster/ui/frame_widget.h"


namespace {

// Builds the tabbed window that shows and edits one raster frame. The page builders create the
// controls and store them in the form's public fields, ShowRFrameState copies the frame into them,
// and bnApplyClick writes them back, redraws the frame and refills them. The event filter turns
// Enter and double clicks in certain controls into size calculations, a window resize or a colour
// choice. The form keeps plain pointers to the frame widget and to the frame inside it, so both
// must exist for as long as it works on them. One open window is remembered per frame widget in a
// dynamic property of that widget.
constexpr const char* kRFOIniSection = "RastFrOpF";
constexpr const char* kRFOHistorySection = "RastFrOpF_frFileName";
// The position in this list is the frame's SCType value: ShowRFrameState selects by it and
// bnApplyClick stores the index, so the order must not change.
constexpr const char* kRFOSCTypes[] = {"Parent User", "Parent LSU",      "Parent mm",
                                       "Parent Pix",  "Parent Percents", "Dst Pix"};
// The platform's pixel-format values of 16 and 32 bits per pixel.
constexpr uint8_t kRFOPf16 = 5, kRFOPf32 = 7;

QString OptQ(const std::string& S) {
  return p3::ToQString(S);
}
std::string OptText(const QLineEdit* E) {
  return p3::FromQString(E->text());
}

QLineEdit* OptEdit(QWidget* AParent, const char* AName, bool AReadOnly = false) {
  auto* E = new QLineEdit(AParent);
  E->setObjectName(AName);
  E->setReadOnly(AReadOnly);
  return E;
}

// Two integers of a text; false when either does not read.
bool OptScanTwoInts(std::string T, int32_t& A, int32_t& B) {
  try {
    // Each scan takes its number off the front of T, so the second call reads the next one. T is a
    // by-value copy and the caller's text stays whole.
    A = N_ScanInteger(T);
    B = N_ScanInteger(T);
  } catch (const std::exception&) {
    return false;
  }
  // Failure can also come back as the marker value without an exception, so both numbers are
  // compared with it.
  return A != N_NotAnInteger && B != N_NotAnInteger;
}

// A point as two numbers that read back to the same doubles.
std::string OptPointText(const TDPoint& P) {
  std::string R;
  for (double V : {P.X, P.Y}) {
    char B[32];
    // Without a precision, to_chars writes the shortest text that reads back to the same double.
    // That is at most 24 characters, so 32 are enough and the error code needs no test.
    const auto Res = std::to_chars(B, B + sizeof B, V);
    // The space separates the numbers: the point (0.5, 2) gives " 0.5 2".
    R += ' ';
    R.append(B, Res.ptr);
  }
  return R;
}

// The user rectangle of the buffer's pixels by the pixel-to-user coefficients.
TFRect OptBufUserRect(const TN_OCanvas& C) {
  // Pixel rectangles include their last pixel, hence the minus one: a buffer of 800 by 600 gives
  // {0, 0, 799, 599}.
  return N_AffConvPixRectToFRect(C.P2U, {0, 0, C.CCRSize.X - 1, C.CCRSize.Y - 1});
}

}  // namespace

namespace {

using OptForm = TN_RFrameOptionsForm;

// The frame's coordinates and sizes.
p3::Tab OptCoordsPage(OptForm* W) {
  QWidget* P = p3::NewPage(nullptr);
  // The fields made with true are read-only because they are derived from the frame and
  // bnApplyClick does not read them. The paint box size can be edited, but it takes effect through
  // the double click on its label, not through Apply.
  p3::Tab t{P, "Coords",
            p3::Grid{"  Bufer Size :", W->edBuferSize = OptEdit(P, "edBuferSize"), p3::Br{},
                     "  SrcPRect :", W->edSrcPRect = OptEdit(P, "edSrcPRect"), p3::Br{},
                     "  LogFrameRect :", W->edLogFrameRect = OptEdit(P, "edLogFrameRect", true), p3::Br{},
                     "Visible User Coords :", W->edVisibleUCoords = OptEdit(P, "edVisibleUCoords", true), p3::Br{},
                     W->lbPaintBoxSize = p3::Named(new QLabel(" PBox Size :", P), "lbPaintBoxSize"),
                     W->edPaintBoxSize = OptEdit(P, "edPaintBoxSize"), p3::Br{},
                     "  BufCSize :", W->edBufCompSize = OptEdit(P, "edBufCompSize", true)}
                .RowStretch(-1)};
  // QLabel has no double-click signal, so the form watches the label's events in eventFilter.
  W->lbPaintBoxSize->installEventFilter(W);
  return t;
}

// How the cursor's coordinates show, the centring, the background colour
// (the editors' colour view when its hooks are there, else a hexadecimal
// field whose double click opens the desktop's colour dialog).
p3::Tab OptViewPage(OptForm* W, bool& AHookedColor) {
  QWidget* P = p3::NewPage(nullptr);
  W->mbSCType = p3::NewComboBox(P, "mbSCType");
  for (const char* T : kRFOSCTypes) W->mbSCType->addItem(T);
  W->cbCenterInDst = p3::NewCheckBox(P, "cbCenterInDst", "Center in Dst");
  W->cbCenterInSrc = p3::NewCheckBox(P, "cbCenterInSrc", "Center in Src");
  const TN_RFOptionsHooks& H = N_RFOptionsHooks();
  // All three hooks are required, because BackColor and SetBackColor later depend on the last two.
  // With one missing the built-in field is used.
  if (H.CreateColorView && H.GetColor && H.SetColor) {
    W->frBackColor = H.CreateColorView(P);
    // The hook may return no view; the flag then stays false and the field below is built.
    // AHookedColor is the form's hookedColor_, which later decides whether frBackColor may be cast
    // to QLineEdit.
    AHookedColor = W->frBackColor != nullptr;
  }
  if (!AHookedColor) {
    QLineEdit* E = OptEdit(P, "edBackColorHex");
    E->setToolTip("Hex Color ($BBGGRR)");
    E->installEventFilter(W);
    W->frBackColor = E;
  }
  W->frBackColor->setObjectName("frBackColor");
  return {P, "View",
          p3::Grid{"Cursor Coords Type : ", W->mbSCType, p3::Br{}, p3::Span(W->cbCenterInDst, 2), p3::Br{},
                   p3::Span(W->cbCenterInSrc, 2), p3::Br{}, p3::Span(W->frBackColor, 2)}
              .RowStretch(-1)};
}

// The buffer's pixel format and the window's own name.
p3::Tab OptAuxPage(OptForm* W) {
  QWidget* P = p3::NewPage(nullptr);
  W->mbBuferColors = p3::NewComboBox(P, "mbBuferColors");
  // Index 0 stands for 16 and index 1 for 32 bits per pixel; ShowRFrameState and bnApplyClick both
  // rely on this order.
  W->mbBuferColors->addItems({"High Color", "True Color"});
  return {P, " Aux",
          p3::Grid{"Pixel Format :", W->mbBuferColors, p3::Br{},
                   "Form SelfName :", W->edFormSelfName = OptEdit(P, "edFormSelfName", true)}
              .RowStretch(-1)};
}

// The metafile's size calculator and the file the picture is saved to.
p3::Tab OptFilePage(OptForm* W) {
  QWidget* P = p3::NewPage(nullptr);
  p3::Tab t{P, "File",
            p3::Grid{p3::Span(" Metafile dimensions : ", 2), p3::Br{},
                     "Pix :", W->edMetafilePix = OptEdit(P, "edMetafilePix"), p3::Br{},
                     "DPI :", W->edMetafileDPI = OptEdit(P, "edMetafileDPI"), p3::Br{},
                     "Sm :", W->edMetafileSm = OptEdit(P, "edMetafileSm"), p3::Br{},
                     p3::Span(W->frFileName = p3::Named(new TN_FileNameFrame(P), "frFileName"), 2), p3::Br{},
                     p3::Span(W->cbAutoRename = p3::NewCheckBox(P, "cbAutoRename", "Auto Rename"), 2)}
                .RowStretch(-1)};
  // Enter in these fields reaches eventFilter, which runs the calculation and consumes the key.
  for (QLineEdit* E : {W->edMetafilePix, W->edMetafileDPI, W->edMetafileSm}) E->installEventFilter(W);
  W->frFileName->Label1->setText("File :");
  W->frFileName->OwnerForm = W;
  // Captions and masks alternate between the bars, and one mask may hold several patterns divided
  // by a semicolon.
  W->frFileName->OpenDialogFilter =
      " All  files (*.*)|*.*| BMP files (*.bmp)|*.BMP| EMF files (*.emf)|*.EMF;*.WMF| JPEG files (*.jpg)|*.jpg| GIF "
      "files (*.gif)|*.GIF|";
  return t;
}

// The aspect and the user-to-pixel coefficients.
p3::Tab OptAdjustPage(OptForm* W) {
  QWidget* P = p3::NewPage(nullptr);
  // Both buttons act on the canvas at once, without waiting for Apply or OK.
  return {P, "Adjust",
          p3::Grid{W->bnAspCoefEq1 = p3::NewButton(P, "bnAspCoefEq1", "Asp.Coef = 1", [W] { W->bnAspCoefEq1Click(); }),
                   W->edAspectCoef = OptEdit(P, "edAspectCoef", true), p3::Br{},
                   W->bnEditU2P = p3::NewButton(P, "bnEditU2P", "U2P", [W] { W->bnEditU2PClick(); })}
              .RowStretch(-1)};
}

// The cursor's snap grid.
p3::Tab OptSnapPage(OptForm* W) {
  QWidget* P = p3::NewPage(nullptr);
  return {P, "Tmp2",
          p3::Grid{p3::Span("Cursor Snap Grid (User Coords) :", 2), p3::Br{}, "Origin :",
                   W->edOrigin = OptEdit(P, "edOrigin"), p3::Br{}, "Step (X,Y) :", W->edStep = OptEdit(P, "edStep")}
              .RowStretch(-1)};
}

// The debug flags and the frame's actions listed.
p3::Tab OptDebugPage(OptForm* W) {
  QWidget* P = p3::NewPage(nullptr);
  p3::Tab t{P, " Deb",
            p3::Grid{"Debug Flags :", W->edDebugFlags = OptEdit(P, "edDebugFlags"), p3::Br{},
                     W->bnDebActions = p3::NewButton(P, "bnDebActions", "Actions")}
                .RowStretch(-1)};
  // The menu's parent is the button because setMenu does not take ownership; this way it is
  // deleted with the button.
  auto* M = new QMenu(W->bnDebActions);
  p3::AddAction(M, "miViewRastrFrActions", "View RastrFr Actions", {}, [W] { W->ViewRastrFrActions(); });
  W->bnDebActions->setMenu(M);
  return t;
}

}  // namespace

// Only builds and connects the controls; the frame's values arrive with ShowRFrameState, which
// N_CreateRFrameOptionsForm calls afterwards.
TN_RFrameOptionsForm::TN_RFrameOptionsForm(TN_Rast1FrameWidget* AFrame) : FrameWidget(AFrame), RFrame(&AFrame->RFrame) {
  setObjectName("N_RFrameOptionsForm");
  setWindowTitle("Raster Frame Fields");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // The page builders run inside this expression and fill the form's control pointers, so anything
  // that uses those pointers, like the connection below, has to come after it.
  p3::Column{
      p3::Tabs{PageControl = p3::NewTabs(this, "PageControl"),
               {OptCoordsPage(this), OptViewPage(this, hookedColor_), OptAuxPage(this), OptFilePage(this),
                OptAdjustPage(this), OptSnapPage(this), OptDebugPage(this)}},
      p3::RightButtonRow({bnOk = p3::NewButton(this, "bnOk", "OK", [this] { bnOkClick(); }),
                          bnApply = p3::NewButton(this, "bnApply", "Apply", [this] { bnApplyClick(); }),
                          bnCancel = p3::NewButton(this, "bnCancel", "Cancel", [this] { close(); })}),
      StatusBar = p3::Named(new QLabel(this), "StatusBar"),
  }
      .AttachTo(this);
  // The activated signal comes from the user's choice only, not from setCurrentIndex, so
  // ShowRFrameState can select an entry without applying and closing the form.
  connect(mbSCType, qOverload<int>(&QComboBox::activated), this,
          [this](int) { K_RunGuarded([this] { mbSCTypeCloseUp(); }); });
}

// The colour is 0xBBGGRR with red in the low byte. It is read from the colour view when there is
// one, else from fallbackColor_ and not from the text, so typed text counts only after Enter.
int32_t TN_RFrameOptionsForm::BackColor() const {
  const TN_RFOptionsHooks& H = N_RFOptionsHooks();
  if (hookedColor_ && H.GetColor) return H.GetColor(frBackColor);
  return fallbackColor_;
}

void TN_RFrameOptionsForm::SetBackColor(int32_t AColor) {
  const TN_RFOptionsHooks& H = N_RFOptionsHooks();
  if (hookedColor_) {
    if (H.SetColor) H.SetColor(frBackColor, AColor);
    return;
  }
  fallbackColor_ = AColor;
  // The cast holds because OptViewPage puts a QLineEdit here whenever hookedColor_ is false.
  // Negative values are written in decimal, others as six hexadecimal digits: 255, pure red, shows
  // as $0000FF.
  static_cast<QLineEdit*>(frBackColor)
      ->setText(AColor < 0 ? OptQ(p3::Format(" %d", AColor)) : OptQ(p3::Format(" $%.6X", AColor)));
}

// Works without a canvas too: the buffer size then shows as 0 0, the visible coordinates and the
// aspect are emptied and the pixel format keeps its selection.
void TN_RFrameOptionsForm::ShowRFrameState() {
  TN_Rast1Frame& F = *RFrame;
  TN_OCanvas* C = F.OCanv;
  const TPoint Buf = C ? C->CCRSize : TPoint{0, 0};
  edBuferSize->setText(OptQ(p3::Format(" %d  %d", Buf.X, Buf.Y)));
  const QSize PB = FrameWidget->PaintBox->size();
  edPaintBoxSize->setText(OptQ(p3::Format(" %d  %d", PB.width(), PB.height())));
  const TRect& R = F.SrcPRect;
  edSrcPRect->setText(OptQ(p3::Format(" %d %d  %d %d", R.Left, R.Top, R.Right, R.Bottom)));
  const TFRect& L = F.LogFrameFRect;
  edLogFrameRect->setText(OptQ(p3::Format(" %.1f  %.1f   %.1f  %.1f", L.Left, L.Top, L.Right, L.Bottom)));
  if (C) {
    const TFRect U = N_AffConvIRectToFRect(C->P2U, R);
    edVisibleUCoords->setText(OptQ(p3::Format(" %.3f  %.3f   %.3f  %.3f", U.Left, U.Top, U.Right, U.Bottom)));
  } else {
    edVisibleUCoords->clear();
  }
  // Fit starts as the buffer's size and is adjusted in place by the frame's CompAspect. The result
  // is for display only.
  TPoint Fit = Buf;
  N_AdjustSizeByAspect(2, Buf, Fit, F.CompAspect);
  edBufCompSize->setText(OptQ(p3::Format(" %d  %d", Fit.X, Fit.Y)));
  // A value beyond the list selects nothing, and bnApplyClick then leaves the frame's SCType as it
  // is.
  mbSCType->setCurrentIndex(F.SCType < mbSCType->count() ? int(F.SCType) : -1);
  cbCenterInDst->setChecked(F.CenterInDst != 0);
  cbCenterInSrc->setChecked(F.CenterInSrc != 0);
  SetBackColor(F.BufBackColor);
  // Only the two offered formats change the selection; with another one the list keeps what it
  // showed before.
  if (C && C->CPixFmt == kRFOPf16) mbBuferColors->setCurrentIndex(0);
  if (C && C->CPixFmt == kRFOPf32) mbBuferColors->setCurrentIndex(1);
  // Each refresh restarts the size calculator from the visible rectangle, replacing what was typed
  // there.
  edMetafilePix->setText(OptQ(p3::Format(" %d %d", N_IRectWidth(R), N_IRectHeight(R))));
  // The fallback of 96 keeps the divisions below away from zero.
  const int32_t Dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
  edMetafileDPI->setText(OptQ(p3::Format(" %d", Dpi)));
  // Centimetres are pixels times 2.54 divided by the resolution: 960 pixels at 96 DPI give 25.40.
  edMetafileSm->setText(OptQ(p3::Format(" %5.2f %5.2f", N_IRectWidth(R) * 2.54 / Dpi, N_IRectHeight(R) * 2.54 / Dpi)));
  // The coordinates format carries a caption the reader cannot take back:
  // plain numbers, so that an unchanged form applies the same grid.
  edOrigin->setText(OptQ(OptPointText(F.SnapOrigin)));
  edStep->setText(OptQ(OptPointText(F.SnapStep)));
  edFormSelfName->setText(F.OwnerForm ? OptQ(F.OwnerForm->ComponentName()) : QString());
  edAspectCoef->setText(C ? OptQ(p3::Format(" %.5f", C->UAspectCoef)) : QString());
  edDebugFlags->setText(OptQ(p3::Format("$%.6X", F.DebFlags)));
}

void TN_RFrameOptionsForm::Refuse(const std::string& AText) {
  StatusBar->setText(OptQ(AText));
}

// The buffer size and the visible rectangle are checked before the first write to the frame, so a
// refusal leaves it untouched. The result tells bnOkClick and mbSCTypeCloseUp whether they may
// close the window.
bool TN_RFrameOptionsForm::bnApplyClick() {
  TN_Rast1Frame& F = *RFrame;
  StatusBar->clear();
  // Everything is read first: a field that does not read applies nothing.
  int32_t W = 0, H = 0;
  // Zero and negative sizes are refused along with unreadable text, since the numbers become the
  // canvas's size.
  if (!OptScanTwoInts(OptText(edBuferSize), W, H) || W <= 0 || H <= 0) {
    Refuse("Bad Bufer Size: two positive integers needed!");
    return false;
  }
  TRect Src{};
  try {
    std::string T = OptText(edSrcPRect);
    N_ScanIRect(T, Src);
  } catch (const std::exception&) {
    // Marking one side is enough: the test below then treats the exception like any other
    // unreadable number.
    Src.Left = N_NotAnInteger;
  }
  if (Src.Left == N_NotAnInteger || Src.Top == N_NotAnInteger || Src.Right == N_NotAnInteger ||
      Src.Bottom == N_NotAnInteger) {
    Refuse("Bad SrcPRect: four integers needed!");
    return false;
  }
  // Any selection other than the first, including none, means 32 bits per pixel.
  const uint8_t Fmt = mbBuferColors->currentIndex() == 0 ? kRFOPf16 : kRFOPf32;
  // A frame without a canvas skips this step and still takes the other settings.
  if (F.OCanv) F.OCanv->SetCurCRectSize(W, H, Fmt);
  F.SrcPRect = Src;
  // The frame grows or shrinks by what the visible part needs more or less
  // than it is shown on now (nothing when that is the same).
  const int32_t DW = int32_t(std::nearbyint(N_IRectWidth(Src) * F.RFScale)) - N_IRectWidth(F.DstPRect);
  const int32_t DH = int32_t(std::nearbyint(N_IRectHeight(Src) * F.RFScale)) - N_IRectHeight(F.DstPRect);
  // A visible part 200 pixels wide at scale 2 needs 400; if it is shown on 300 now, DW is 100 and
  // the frame becomes 100 wider.
  if (DW != 0 || DH != 0) F.SetFrameSize(F.FrameSize.X + DW, F.FrameSize.Y + DH);
  {
    // X and Y are scanned off the same string in turn, so the order of the calls matters, and T is
    // refilled before the step is read.
    std::string T = OptText(edOrigin);
    F.SnapOrigin.X = N_ScanDouble(T);
    F.SnapOrigin.Y = N_ScanDouble(T);
    T = OptText(edStep);
    F.SnapStep.X = N_ScanDouble(T);
    F.SnapStep.Y = N_ScanDouble(T);
  }
  // The test also keeps the index -1 from being stored as 255 in the unsigned byte.
  if (mbSCType->currentIndex() >= 0) F.SCType = uint8_t(mbSCType->currentIndex());
  F.CenterInDst = cbCenterInDst->isChecked() ? 1 : 0;
  F.CenterInSrc = cbCenterInSrc->isChecked() ? 1 : 0;
  F.BufBackColor = BackColor();
  {
    // Unlike the fields above, unreadable flags do not refuse the whole form: the old value stays,
    // and the refresh at the end shows it again.
    std::string T = OptText(edDebugFlags);
    try {
      const int32_t D = N_ScanInteger(T);
      if (D != N_NotAnInteger) F.DebFlags = D;
    } catch (const std::exception&) {}
  }
  // The rectangles are adjusted before the redraw because the visible part, the frame size and the
  // centring may have changed above. The fields are refilled last, so they show what the frame
  // holds now.
  F.AdjustDstSrcRects();
  F.RedrawAllAndShow();
  ShowRFrameState();
  return true;
}

// After a refusal the window stays open with the reason in its status line.
void TN_RFrameOptionsForm::bnOkClick() {
  if (bnApplyClick()) close();
}

void TN_RFrameOptionsForm::mbSCTypeCloseUp() {
  if (bnApplyClick()) close();
}

// Converts pixels to centimetres within the calculator's own fields; the frame is only read, for
// its proportions.
void TN_RFrameOptionsForm::edMetafilePixEnter() {
  const TRect& R = RFrame->SrcPRect;
  std::string T = OptText(edMetafilePix);
  int32_t W = 0, H = 0;
  try {
    W = N_ScanInteger(T);
    H = N_ScanInteger(T);
  } catch (const std::exception&) {
    // Marking W makes the method return with the fields unchanged, while an unreadable H alone
    // means that the height was left out.
    W = N_NotAnInteger;
  }
  if (W == N_NotAnInteger) return;
  if (H == N_NotAnInteger) {
    // A missing height follows the visible part's proportions: 400 typed over a part of 800 by 600
    // gives 300. With no width to divide by, the size becomes a square.
    H = N_IRectWidth(R) > 0 ? int32_t(std::nearbyint(double(W) * N_IRectHeight(R) / N_IRectWidth(R))) : W;
    edMetafilePix->setText(OptQ(p3::Format(" %d %d", W, H)));
  }
  std::string D = OptText(edMetafileDPI);
  const double Dpi = N_ScanDouble(D);
  // Without a positive resolution there is nothing to divide by, so the centimetres stay as they
  // were.
  if (Dpi == N_NotADouble || Dpi <= 0) return;
  edMetafileSm->setText(OptQ(p3::Format(" %5.2f %5.2f", W * 2.54 / Dpi, H * 2.54 / Dpi)));
}

// The reverse of edMetafilePixEnter. It also serves Enter in the DPI field, so a new resolution
// keeps the centimetres and changes the pixels.
void TN_RFrameOptionsForm::edMetafileSmEnter() {
  const TRect& R = RFrame->SrcPRect;
  std::string T = OptText(edMetafileSm);
  const double Cw = N_ScanDouble(T);
  double Ch = N_ScanDouble(T);
  if (Cw == N_NotADouble) return;
  if (Ch == N_NotADouble) {
    // The missing height again follows the visible part: 10 cm over 800 by 600 pixels gives 7.5
    // cm.
    Ch = N_IRectWidth(R) > 0 ? Cw * N_IRectHeight(R) / N_IRectWidth(R) : Cw;
    edMetafileSm->setText(OptQ(p3::Format(" %5.2f %5.2f", Cw, Ch)));
  }
  std::string D = OptText(edMetafileDPI);
  const double Dpi = N_ScanDouble(D);
  if (Dpi == N_NotADouble || Dpi <= 0) return;
  // 10 cm at 254 DPI give 1000 pixels; fractions are rounded to a whole pixel.
  edMetafilePix->setText(
      OptQ(p3::Format(" %d %d", int32_t(std::nearbyint(Dpi * Cw / 2.54)), int32_t(std::nearbyint(Dpi * Ch / 2.54)))));
}

void TN_RFrameOptionsForm::bnAspCoefEq1Click() {
  TN_OCanvas* C = RFrame->OCanv;
  if (!C) return;
  // The user rectangle must be taken while the old coefficients still hold. SetScaledCoefs then
  // fits this same area to the buffer under the new aspect.
  const TFRect U = OptBufUserRect(*C);
  C->UAspectCoef = 1;
  edAspectCoef->setText(OptQ(p3::Format(" %.5f", C->UAspectCoef)));
  C->SetScaledCoefs(U, RFrame->BufRect(), 0);
  RFrame->RedrawAllAndShow();
}

void TN_RFrameOptionsForm::bnEditU2PClick() {
  TN_OCanvas* C = RFrame->OCanv;
  if (!C) return;
  // The editor may call OnApply after this window is gone; the QPointer is null by then and the
  // callback does nothing. The canvas is looked up afresh for the same reason.
  QPointer<TN_RFrameOptionsForm> Self(this);
  auto OnApply = [Self](const TN_AffCoefs4& P2U) {
    if (!Self || !Self->RFrame->OCanv) return;
    TN_OCanvas& Cv = *Self->RFrame->OCanv;
    const TRect B = Self->RFrame->BufRect();
    // The edited pixel-to-user coefficients are turned into the user rectangle they give the whole
    // buffer, and the canvas is set up from that pair of rectangles.
    const TFRect U = N_AffConvPixRectToFRect(P2U, B);
    Cv.SetCoefsAndURects(U, B, 0);
    Self->RFrame->RedrawAllAndShow();
  };
  // Without an installed editor the button does nothing.
  if (const auto& edit = N_RFOptionsHooks().EditAffCoefs4) edit(this, C->P2U, OnApply);
}

// Writes one block per group: its name, a line for each action and an empty line as divider.
void TN_RFrameOptionsForm::ViewRastrFrActions() {
  p3::TStringList Lines;
  for (TN_SGBase* G : RFrame->RFSGroups) {
    Lines.Add("  Group: " + G->GName);
    for (TN_RFrameAction* A : G->GActions)
      Lines.Add(p3::Format("RFAction: %s, Flags:%X, ActInd:%d", A->ActName, A->ActFlags, A->ActKey));
    Lines.Add("");
  }
  TN_InfoForm* I = N_GetInfoForm();
  I->ShowStrings(Lines);
  if (I->isHidden()) I->show();
}

void TN_RFrameOptionsForm::lbPaintBoxSizeDblClick() {
  int32_t W = 0, H = 0;
  if (!OptScanTwoInts(OptText(edPaintBoxSize), W, H)) return;
  const QSize PB = FrameWidget->PaintBox->size();
  QWidget* Host = FrameWidget->window();
  // The flag is raised around the resize so that the handling it triggers in the frame sees it,
  // and it has to be lowered again afterwards. The window changes by the difference: a paint box
  // of 300 asked to be 400 widens the window by 100.
  RFrame->SkipResize = 1;
  N_ChangeFormSize(Host, W - PB.width(), H - PB.height());
  RFrame->SkipResize = 0;
}

// Returning true consumes the event. Whatever is not handled here goes on to the base form.
bool TN_RFrameOptionsForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AEvent->type() == QEvent::KeyPress) {
    const int K = static_cast<QKeyEvent*>(AEvent)->key();
    if (K == Qt::Key_Return || K == Qt::Key_Enter) {
      if (AWatched == edMetafilePix) {
        K_RunGuarded([this] { edMetafilePixEnter(); });
        return true;
      }
      if (AWatched == edMetafileSm || AWatched == edMetafileDPI) {
        K_RunGuarded([this] { edMetafileSmEnter(); });
        return true;
      }
      if (AWatched == frBackColor && !hookedColor_) {
        // The parsed colour is written back through SetBackColor, so the field shows it in the
        // standard form. The frame gets it only with Apply or OK.
        fallbackColor_ = N_StrToColor(p3::FromQString(static_cast<QLineEdit*>(frBackColor)->text()));
        SetBackColor(fallbackColor_);
        return true;
      }
    }
  } else if (AEvent->type() == QEvent::MouseButtonDblClick) {
    if (AWatched == lbPaintBoxSize) {
      K_RunGuarded([this] { lbPaintBoxSizeDblClick(); });
      return true;
    }
    if (AWatched == frBackColor && !hookedColor_) {
      // A negative value has no red, green and blue parts to show, so the dialog starts from
      // white.
      const int32_t C = fallbackColor_ < 0 ? 0xFFFFFF : fallbackColor_;
      const QColor Got = QColorDialog::getColor(QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF), this);
      // A cancelled dialog returns an invalid colour, and the old one stays.
      if (Got.isValid()) SetBackColor(Got.red() | (Got.green() << 8) | (Got.blue() << 16));
      return true;
    }
  }
  return TN_BaseForm::eventFilter(AWatched, AEvent);
}

void TN_RFrameOptionsForm::CurStateToMemIni() {
  TN_BaseForm::CurStateToMemIni();
  TN_QComboBoxIntf I(frFileName->mbFileName);
  N_ComboBoxToMemIni(kRFOHistorySection, &I);
  N_IntToMemIni(kRFOIniSection, "AutoRename", cbAutoRename->isChecked() ? 1 : 0);
}

void TN_RFrameOptionsForm::MemIniToCurState() {
  TN_BaseForm::MemIniToCurState();
  TN_QComboBoxIntf I(frFileName->mbFileName);
  N_MemIniToComboBoxItems(kRFOHistorySection, &I);
  // Selects the first remembered name; an empty history has no item to select.
  if (frFileName->mbFileName->count() > 0) I.SetItemIndex(0);
  // Only the low byte counts, so a stored 256 reads as off. The default of 1 turns the box on.
  cbAutoRename->setChecked((N_MemIniToInt(kRFOIniSection, "AutoRename", 1) & 0xFF) != 0);
}

TN_RFrameOptionsForm* N_CreateRFrameOptionsForm(TN_Rast1FrameWidget* AFrame, TN_BaseForm* AOwner) {
  auto* F = new TN_RFrameOptionsForm(AFrame);
  TN_BaseForm::BaseFormInit(F, AOwner);
  F->ShowRFrameState();
  return F;
}

TN_RFrameOptionsForm* N_ShowRFrameOptionsForm(TN_Rast1FrameWidget* AFrame) {
  if (!AFrame) return nullptr;
  QPointer<TN_RFrameOptionsForm> Kept =
      qobject_cast<TN_RFrameOptionsForm*>(AFrame->property("p3OptionsForm").value<QObject*>());
  // A window that was closed is not shown again: a new one is made and takes its place in the
  // property.
  TN_RFrameOptionsForm* F = Kept && !Kept->IsClosed() ? Kept.data() : nullptr;
  if (!F) {
    F = N_CreateRFrameOptionsForm(AFrame, AFrame->RFrame.OwnerForm);
    AFrame->setProperty("p3OptionsForm", QVariant::fromValue<QObject*>(F));
  } else {
    // The frame may have changed since the window was last filled.
    F->ShowRFrameState();
  }
  N_PlaceFormInWorkArea(F, nullptr);
  F->show();
  F->raise();
  return F;
}

void N_InstallRFrameOptionsUi() {
  // The hooks are copied, one member is set and the set is put back, so that hooks installed
  // elsewhere survive. The same is done with the second set below.
  TN_RFrameWidgetHooks w = N_RFrameWidgetHooks();
  w.ShowOptionsForm = [](TN_Rast1FrameWidget* W) { N_ShowRFrameOptionsForm(W); };
  N_SetRFrameWidgetHooks(w);
  TN_RFOptionsHooks h = N_RFOptionsHooks();
  h.EditAffCoefs4 = &N_EditAffCoefs4Modal;
  N_SetRFOptionsHooks(h);
}
