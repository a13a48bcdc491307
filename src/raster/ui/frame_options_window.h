// The raster frame's options window TN_RFrameOptionsForm ("Raster Frame
// Fields"): shows and edits the view state of one frame (buffer size,
// visible part, centring, cursor coordinates, snapping grid, background
// colour, debug flags, the canvas's coordinates) and lists its search groups
// and actions. Opened by the frame's "Options  ..." command; the colour view
// and the four-coefficient editor come from the editors side through
// TN_RFOptionsHooks (raster/ui/hooks.h).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "forms/ui/base_form.h"
#include "geom/affine.h"
#include "raster/ui/hooks.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TN_FileNameFrame;
class TN_Rast1Frame;
class TN_Rast1FrameWidget;

class TN_RFrameOptionsForm : public TN_BaseForm {
  Q_OBJECT
public:
  explicit TN_RFrameOptionsForm(TN_Rast1FrameWidget* AFrame);

  TN_Rast1FrameWidget* FrameWidget;
  TN_Rast1Frame* RFrame;
  QTabWidget* PageControl;
  // "Coords"
  QLineEdit *edBuferSize, *edSrcPRect, *edLogFrameRect, *edVisibleUCoords, *edPaintBoxSize, *edBufCompSize;
  QLabel* lbPaintBoxSize;
  // "View"
  QComboBox* mbSCType;
  QCheckBox *cbCenterInDst, *cbCenterInSrc;
  QWidget* frBackColor;  // the colour view, or the built-in colour field
  // " Aux"
  QComboBox* mbBuferColors;
  QLineEdit* edFormSelfName;
  // "File"
  QLineEdit *edMetafilePix, *edMetafileDPI, *edMetafileSm;
  TN_FileNameFrame* frFileName;
  QCheckBox* cbAutoRename;
  // "Adjust"
  QPushButton *bnAspCoefEq1, *bnEditU2P;
  QLineEdit* edAspectCoef;
  // "Tmp2"
  QLineEdit *edOrigin, *edStep;
  // " Deb"
  QLineEdit* edDebugFlags;
  QPushButton* bnDebActions;
  QPushButton *bnOk, *bnApply, *bnCancel;
  QLabel* StatusBar;

  // Fills every shown field from the frame.
  void ShowRFrameState();
  // Writes the editable fields into the frame and redraws it; false (the
  // status line says why, nothing applied) when the buffer size is not two
  // positive integers or the visible part is no rectangle.
  bool bnApplyClick();
  void bnOkClick();
  // The coordinate kinds' list closed: apply and close.
  void mbSCTypeCloseUp();
  // Enter in the size calculator's fields.
  void edMetafilePixEnter();
  void edMetafileSmEnter();
  void bnAspCoefEq1Click();
  void bnEditU2PClick();
  // "View RastrFr Actions": the frame's groups and actions into the info window.
  void ViewRastrFrActions();
  // The double click on " PBox Size :": the host window resized so that
  // the paint box gets the size of edPaintBoxSize.
  void lbPaintBoxSizeDblClick();
  // The background colour as the colour field holds it.
  int32_t BackColor() const;
  void SetBackColor(int32_t AColor);

  void CurStateToMemIni() override;
  void MemIniToCurState() override;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void Refuse(const std::string& AText);
  int32_t fallbackColor_ = 0xFFFFFF;
  bool hookedColor_ = false;  // frBackColor is the editors' colour view
};

// A new options window of the frame (not shown), registered under AOwner
// (may be nil), filled from the frame.
TN_RFrameOptionsForm* N_CreateRFrameOptionsForm(TN_Rast1FrameWidget* AFrame, TN_BaseForm* AOwner);
// The frame's "Options  ...": its options window (created on first use,
// kept until it closes), placed in the work area and shown.
TN_RFrameOptionsForm* N_ShowRFrameOptionsForm(TN_Rast1FrameWidget* AFrame);
// Makes "Options  ..." of every frame open its options window (called by
// the raster windows' install).
void N_InstallRFrameOptionsUi();
