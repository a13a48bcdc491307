// The raster windows TN_RastVCTForm: one raster frame with a tool bar of its
// actions and a status bar, created, reused through a window variable, bound
// to a component and shown by the routines here; the window's frame becomes
// the active raster frame when the window is activated and its objects are
// freed when it closes. Opened by editors, tools and the convertor window.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "forms/ui/base_form.h"
#include "raster/ui/frame_widget.h"

class QStatusBar;
class QToolBar;
class TN_UDBase;
class TN_UDCompVis;

class TN_RastVCTForm : public TN_BaseForm {
  Q_OBJECT
public:
  TN_RastVCTForm();
  TN_Rast1FrameWidget* RFrame;
  QToolBar* ToolBar1;
  QStatusBar* StatusBar;
  TN_RFStatusBar StatusText;
  // When set, gets every key a child control receives (and the key goes no
  // further).
  std::function<void(int32_t AKey)> OnChildKey;

  // Binds the component at zoom 1 and shows the window (redrawn in place
  // when it is visible already).
  void ShowComp(TN_UDCompVis* AComp);
  void FormClose(TN_CloseAction& Action) override;

protected:
  bool event(QEvent* E) override;
  bool eventFilter(QObject* O, QEvent* E) override;
};

// A new hidden window owned by AOwner: self name "RasterForm", state from
// the ini, the frame's owner and status bar set.
TN_RastVCTForm* N_CreateRastVCTForm(TN_BaseForm* AOwner);
// The window of the variable, created into it on first use ("APRForm=nil!"
// without a variable); the variable is cleared when the window closes.
TN_RastVCTForm* N_GetRastVCTFormInVar(TN_RastVCTForm** AVar, TN_BaseForm* AOwner);
// Shows a visual component in the window of the variable (a new window 16
// pixels right and down of its place without one) under the caption (the
// component's name when empty); nothing for nil or a component that does
// not draw. The window, or nullptr.
TN_RastVCTForm* N_ShowCompInRastVCTForm(TN_UDBase* AComp, TN_RastVCTForm** AVar, TN_BaseForm* AOwner,
                                        const std::string& ACaption);
// Shows a picture file in the window at its pixel size and zoom 1; false
// when the file gives no picture.
bool N_ViewRasterFile(TN_RastVCTForm* AForm, const std::string& AFileName);

// The raster windows' registration and seams, called by the windowed
// program's install (editors/ui/install.cpp): the convertor window's raster
// window, the cartogram editor's map view (K_InstallCartogramView), and the
// class of the convertor's action at index 63.
void N_InstallRasterUi();
// DebAction1's signal: a frameless window of the colour (COLORREF) over the
// screen rectangle, both corners included, closed after the milliseconds.
QWidget* N_FlashScreenRect(const TRect& ARect, int32_t AColor, int32_t AMilliseconds);
// The window part's slots of the action class table for a step of N_AVRInit
// (2: index 63, the convertor window's rectangles action, and index 75, the
// correlation portrait's hint action).
void N_RegRasterUiRFAClasses(int Step);
