// The calls the geometry layer makes without linking the code that answers
// them: progress texts, the raster window and layer conversion of the
// convertor window, the map layer step of the map import and the colour
// dialog. Higher layers fill the tables at start-up; tests fill fakes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TN_BaseForm;
class TN_RastFrameHost;
class TN_UDBase;
struct TN_DPConvFunc;
struct TN_MapLayerSetup;

// Status text: the map-editing status line of long geometry runs (imports,
// contour building). Filled by nobody yet (the map editor's status line);
// without it the texts are not shown.
struct TN_StatusTextHooks {
  // Shows one status text.
  std::function<void(const std::string& Text)> Show;
};
// Installs a table; returns the one it replaces.
TN_StatusTextHooks N_SetStatusTextHooks(const TN_StatusTextHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_StatusTextHooks& N_StatusTextHooks();

// State string: the map editor's state string of long geometry runs
// (fragment removal, crossing checks). Filled at start-up by
// N_CreateMEGlobals (draw/map_editor_state.cpp, step 15 of N_AVRInit),
// which routes it to N_StateString; without it the texts are not shown.
struct TN_StateStringHooks {
  // Shows one state text.
  std::function<void(const std::string& Text)> Show;
};
// Installs a table; returns the one it replaces.
TN_StateStringHooks N_SetStateStringHooks(const TN_StateStringHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_StateStringHooks& N_StateStringHooks();

// Raster window: where the convertor window shows its component. Filled by
// nobody yet (the raster viewer's layer); without it the component cannot
// be shown (N_ShowCompInRastWindow answers nullptr).
struct TN_RastWindowHooks {
  // Shows the component in a raster window with the caption, owned by the
  // form; the window's frame, nullptr when it cannot.
  std::function<TN_RastFrameHost*(TN_UDBase* AComp, const std::string& ACaption, TN_BaseForm* AOwner)>
      ShowCompInRastWindow;
};
// Installs a table; returns the one it replaces.
TN_RastWindowHooks N_SetRastWindowHooks(const TN_RastWindowHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_RastWindowHooks& N_RastWindowHooks();

// Layer conversion: the convertor window's conversion of coordinate layers.
// Filled at start-up by N_InstallDrawingServices (editors/registration.cpp,
// run by N_AVRInit) with the drawing side's N_ConvUObjsCoords
// (draw/layer_coords.h), which converts every layer of the folder (the names
// list is not used); without it nothing is converted.
struct TN_LayerConversionHooks {
  // Converts the coordinate layers of the source folder (those named, or
  // all) into the destination folder through AFunc with AMode.
  std::function<void(TN_UDBase* ASrcDir, TN_UDBase* ADstDir, TN_UDBase* AMapRoot,
                     const std::vector<std::string>* ANames, double AZoomCoef, int32_t AMode,
                     const TN_DPConvFunc& AFunc)>
      ConvUObjsCoords;
};
// Installs a table; returns the one it replaces.
TN_LayerConversionHooks N_SetLayerConversionHooks(const TN_LayerConversionHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_LayerConversionHooks& N_LayerConversionHooks();

// Map layer setup: the map layer component an import prepares. Filled by
// nobody yet (the components layer); without it the step is skipped.
struct TN_MapLayerSetupHooks {
  // Sets the map layer component the setup names to draw the imported layer.
  std::function<void(const TN_MapLayerSetup& Setup)> SetupMapLayer;
};
// Installs a table; returns the one it replaces.
TN_MapLayerSetupHooks N_SetMapLayerSetupHooks(const TN_MapLayerSetupHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_MapLayerSetupHooks& N_MapLayerSetupHooks();

// Colour dialog of the convertor window's colour edits. Filled by tests
// only (they answer without a dialog); without it N_EditColor opens
// QColorDialog.
struct TN_ColorDialogHooks {
  // The chosen colour (COLORREF) for the given one.
  std::function<int32_t(int32_t AColor)> EditColor;
};
// Installs a table; returns the one it replaces.
TN_ColorDialogHooks N_SetColorDialogHooks(const TN_ColorDialogHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_ColorDialogHooks& N_ColorDialogHooks();
