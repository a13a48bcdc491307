// The calls the raster frame makes without linking the code that answers
// them: the memo window of its line-addressed status output. The help and
// memo window side fills the table at start-up; tests fill fakes.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/win_types.h"

class TN_RFMemo;
class TN_UDBase;
class TN_BaseForm;

// Memo window: the shared memo window that TN_Rast1Frame::ShowString
// writes numbered lines to and that ClearFlags bit 1 clears. Filled by the
// help window's install (editors/ui/help_window.cpp:N_InstallHelpWindow);
// without it those lines are not written and nothing is cleared.
struct TN_RFMemoHooks {
  // The memo window: opened (and shown) when AOpen, else nullptr unless it
  // is open already.
  std::function<TN_RFMemo*(bool AOpen)> GetMemo;
};
// Installs a table; returns the one it replaces.
TN_RFMemoHooks N_SetRFMemoHooks(const TN_RFMemoHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_RFMemoHooks& N_RFMemoHooks();

// System actions: the windows and the screen the system action procedures
// reach. ViewUObjInRastForm shows an object in a raster window (no form
// variable, no owner; the launch routines fill it); FillScreenRect fills a
// screen rectangle, both corners included, with a colour for a moment (the
// raster layer's window part fills it); CreateGif saves a picture file as GIF
// beside it (the raster layer's Qt part fills it, also in batch runs).
// Without a member: nothing is shown; CreateGif raises "No GIF support".
struct TN_SysActionHooks {
  std::function<void(TN_UDBase* AObj)> ViewUObjInRastForm;
  std::function<void(const TRect& ARect, int32_t AColor)> FillScreenRect;
  std::function<void(const std::string& AFileName)> CreateGif;
};
// Installs a table; returns the one it replaces.
TN_SysActionHooks N_SetSysActionHooks(const TN_SysActionHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_SysActionHooks& N_SysActionHooks();

// Action windows: the windows the map editor's action procedures open.
// ShowNLConvForm is filled at start-up by N_InstallRasterUi (the
// non-linear convertor of the geometry layer's window part);
// ViewCObjLayer by the editor launch routines (nobody yet). Tests record
// the calls; without a member nothing opens.
struct TN_ActionWindowHooks {
  // N_ViewCObjLayerInRastForm: the coordinates object in a new raster
  // window owned by the form.
  std::function<void(TN_UDBase* ACObjLayer, TN_BaseForm* AOwner)> ViewCObjLayer;
  // N_GetNLConvForm for the component (the convertor opens only for a
  // conversion component), owned by the form.
  std::function<void(TN_UDBase* AComp, TN_BaseForm* AOwner)> ShowNLConvForm;
};
// Installs a table; returns the one it replaces.
TN_ActionWindowHooks N_SetActionWindowHooks(const TN_ActionWindowHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_ActionWindowHooks& N_ActionWindowHooks();

// Vector editing: the context menu of the vertex editing action, a menu of
// the window side, and the item-codes dialog of the code actions. Filled at
// start-up by N_InstallRasterUi (raster/ui/vertex_menu.h); without
// CreatePopupMenu the action has no menu and a right click does nothing,
// without EditItemCodes the codes stay as they are (answer false).
class TN_VEPopupMenu;
class TN_Rast1Frame;
class TN_UCObjLayer;
struct TN_VectEditUiHooks {
  // N_EditItemCodesDlg: the codes of ACount items from AFirst; false on
  // Cancel.
  std::function<bool(TN_UCObjLayer* ALayer, int32_t AFirst, int32_t ACount, const std::string& ACaption)>
      EditItemCodes;
  // A new empty menu of the frame's window whose items call AOnClick with
  // their tag.
  std::function<std::unique_ptr<TN_VEPopupMenu>(TN_Rast1Frame* AFrame, std::function<void(int32_t)> AOnClick)>
      CreatePopupMenu;
};
// Installs a table; returns the one it replaces.
TN_VectEditUiHooks N_SetVectEditUiHooks(const TN_VectEditUiHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_VectEditUiHooks& N_VectEditUiHooks();
