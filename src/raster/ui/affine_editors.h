// The two coordinate-conversion editors: TN_AffCoefsEditorForm adjusts eight
// projective coefficients live on a raster frame (shift, scale, rotate and
// tilt by repeat buttons about picked fixed points), TN_AffCoefs4Form edits
// four linear coefficients as text, from two rectangles or standard cases.
// Used by the vector layer editor window and the frame's options.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "forms/ui/base_form.h"
#include "geom/affine.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QToolButton;
class TN_Rast1Frame;
class TN_RFrameAction;

// Kinds of adjustment: bits 4 to 6 of a repeat button's tag.
enum : int32_t { N_acekShift = 0x00, N_acekScale = 0x10, N_acekRotate = 0x20, N_acekTilt = 0x30 };
// The kind that starts no adjustment: the next step starts a new one.
constexpr int32_t N_acekNone = 112;

class TN_AffCoefsEditorForm : public TN_BaseForm {
  Q_OBJECT
public:
  TN_AffCoefsEditorForm();

  TN_Rast1Frame* RFrame = nullptr;
  TN_AffCoefs8 StartCoefs = N_DefAffCoefs8, BaseCoefs = N_DefAffCoefs8, CurCoefs = N_DefAffCoefs8;
  TN_AffCoefs8* ResultCoefs = nullptr;
  // The owner's apply procedure: mode 0 apply the coefficients, 1 cancelled
  // (restore only).
  std::function<void(int32_t AMode, const TN_AffCoefs8& ACoefs)> OnApplyCoefs;
  TFRect ViewRect, TargetRect;
  double ViewWidth = 0, ViewHeight = 0;
  int32_t StepTag = 0;
  TDPoint StepTotal;
  TDPoint FixedPoint1, FixedPoint2;
  double Alfa = 0;
  int32_t PrevKind = N_acekNone, CurKind = N_acekNone;
  uint8_t FastRepeat = 0;
  // The two fixed points as the marking action draws them.
  TDPoint FixedPoints[2];

  QTabWidget* PageControl;
  QWidget *tsShiftScale, *tsRotate, *tsOther;
  QPushButton *bnSetFixedPoint, *bnOK, *bnCancel;
  QCheckBox *cbMantainAspect, *cbStayOnTop;
  QLineEdit *edConvAspectCoef, *edFixedPoint, *edWXY, *edAlfa;
  QTimer* PSTimer;

  // The repeat button of a tag (nullptr for a tag without one).
  QToolButton* StepButton(int32_t ATag) const;

  // Mouse down on a repeat button: one step at once, then the timer.
  void StepButtonDown(int32_t ATag);
  void StepButtonUp();
  // The timer's tick: one step; the first tick goes to the fast interval.
  void PSTimerTimer();
  // One step of the held button's kind and direction, then apply (mode 0).
  void DoStep();
  void ApplyCoefs(int32_t AMode);
  // The visible part of the frame's buffer in user coordinates.
  void TakeViewRect();
  // "SFP": the next click in the picture gives the fixed point.
  void bnSetFixedPointClick();
  // A fixed point given (Shift held: the second one of a tilt).
  void SetFixedPoint(const TDPoint& P);
  void edAlfaEnter();
  void edWXYEnter();
  void bnOKClick();
  void bnCancelClick();
  void FormClose(TN_CloseAction& Action) override;

private:
  void StartAdjustment(int32_t AKind);
  void SetRotation();
  std::vector<QToolButton*> stepButtons_;
};

// A new editor for the frame, registered under the owner window; the fixed
// point is the centre of the visible part. The caller sets the three
// coefficient sets and the apply procedure and shows it. Assertion "RFrame
// not given" without a frame.
TN_AffCoefsEditorForm* N_CreateAffCoefsEditorForm(TN_Rast1Frame* ARFrame, TN_BaseForm* AOwner);

// The text of the coefficients the editor's "OK" puts on the clipboard.
std::string N_AffCoefs8ToClipboardText(const TN_AffCoefs8& C);

class TN_AffCoefs4Form : public TN_BaseForm {
  Q_OBJECT
public:
  TN_AffCoefs4Form();
  TN_AffCoefs4 Coefs;
  TN_AffCoefs4* ResultCoefs = nullptr;
  std::function<void(TN_AffCoefs4* ACoefs)> OnApplyCoefs4;

  QTabWidget* PageControl;
  QWidget *tsTwoRects, *tsStandard;
  QLineEdit *edInpRect, *edOutRect, *edCxSx, *edCySy;
  QRadioButton *rbIdentity, *rbYReverse;
  QPushButton *bnRecalc, *bnApply, *bnOK, *bnCancel;

  void bnRecalcClick();
  void bnApplyClick();
  void bnOKClick();
};

// A new four-coefficient editor over a copy of *ACoefs that writes back into
// it; freed when closed. The caller sets OnApplyCoefs4 and shows it.
TN_AffCoefs4Form* N_CreateAffCoefs4Form(TN_AffCoefs4* ACoefs);
// The four-coefficient editor over a copy of ACoefs placed beside the owner
// and shown modally; AOnApply gets every set of coefficients it applies.
// The raster frame options window's "U2P".
void N_EditAffCoefs4Modal(QWidget* AOwner, const TN_AffCoefs4& ACoefs,
                          const std::function<void(const TN_AffCoefs4&)>& AOnApply);
