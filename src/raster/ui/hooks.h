// The seams of the raster layer's windows, whose calls take forms and
// widgets: the options window's colour view and four-coefficient editor,
// the frame widget's options command, the record-array editor form the
// launch routines open, the font dialog. The other tables of the layer are
// in raster/hooks.h.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "geom/affine.h"

class QWidget;
class TK_RArray;
class TN_BaseForm;
class TN_RAEditForm;
class TN_Rast1FrameWidget;
class TN_UDBase;

// What the options window takes from the editors side. CreateColorView
// makes a colour view frame in the parent whose colour GetColor and SetColor
// read and write; without it the window has a hexadecimal colour field with
// the desktop's colour dialog. EditAffCoefs4 runs the four-coefficient
// editor modally over ACoefs and calls AOnApply with every set of
// coefficients it applies (N_EditAffCoefs4Modal, filled by
// N_InstallRFrameOptionsUi); without it "U2P" opens nothing.
struct TN_RFOptionsHooks {
  std::function<QWidget*(QWidget* AParent)> CreateColorView;
  std::function<int32_t(QWidget* AView)> GetColor;
  std::function<void(QWidget* AView, int32_t AColor)> SetColor;
  std::function<void(QWidget* AOwner, const TN_AffCoefs4& ACoefs,
                     const std::function<void(const TN_AffCoefs4&)>& AOnApply)>
      EditAffCoefs4;
};
// Installs a table; returns the one it replaces.
TN_RFOptionsHooks N_SetRFOptionsHooks(const TN_RFOptionsHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_RFOptionsHooks& N_RFOptionsHooks();

// The frame widget's "Options  ..." command: opens the options window of
// the frame (N_ShowRFrameOptionsForm, filled by N_InstallRFrameOptionsUi).
// Without it the command opens nothing.
struct TN_RFrameWidgetHooks {
  std::function<void(TN_Rast1FrameWidget* AFrame)> ShowOptionsForm;
};
TN_RFrameWidgetHooks N_SetRFrameWidgetHooks(const TN_RFrameWidgetHooks& hooks);
const TN_RFrameWidgetHooks& N_RFrameWidgetHooks();

// The record-array editor form's opener, filled by the editors layer's
// window part (its N_CreateRAEditForm); tests record the calls. Without it
// no editor opens.
struct TN_RAEditFormHooks {
  // A new record-array editor form on *ARAVar (the record array's address)
  // of the type, for the component (may be nil), kept in *AFormVar when
  // given, with the frame description and the after-apply callback.
  std::function<TN_BaseForm*(int32_t AArrayKind, void* ARAVar, const std::string& ATypeName, TN_BaseForm* AOwner,
                             TN_UDBase* AComp, TN_RAEditForm** AFormVar, const std::string& AFormDescrName,
                             std::function<bool(TK_RArray*, int32_t)> AOnApply)>
      CreateRAEditForm;
};
TN_RAEditFormHooks N_SetRAEditFormHooks(const TN_RAEditFormHooks& hooks);
const TN_RAEditFormHooks& N_RAEditFormHooks();

// What the font dialog shows and gives back: the size as it stands (the
// dialog keeps fractions), the face, the character set (kept as data) and
// the four styles.
struct TN_FontDlgValues {
  double Size = 0;
  std::string Face;
  int32_t CharSet = 1;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
};
// The font dialog: Qt's unless a test sets its own. True when accepted,
// the values then changed to the chosen ones.
struct TN_FontDialogHooks {
  std::function<bool(TN_FontDlgValues& AValues, QWidget* AOwner)> Execute;
};
TN_FontDialogHooks N_SetFontDialogHooks(const TN_FontDialogHooks& hooks);
const TN_FontDialogHooks& N_FontDialogHooks();
