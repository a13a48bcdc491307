// The calls the drawing layer makes without linking the code that answers
// them: the drawing components, the canvas device, the context's cursor and
// picture output, the Word and Excel servers with the close-mode question,
// the visual components of the layer coordinate conversion, the path-flag
// keys, the object-selection dialog and the screen's work area. Higher
// layers and the drawing side's gui part fill the tables; tests fill fakes.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/array_types.h"

namespace p3 {
class TStringList;
}
class TK_RArray;
class TN_CanvasDevice;
class TN_ExcelApp;
class TN_GlobCont;
class TN_OCanvas;
class TN_UDBase;
class TN_WordApp;
struct LOGFONT;
struct TN_ExpParams;
struct TN_ImageFilePar;

// Drawing components: what the drawing context, the script routines and the
// object menu ask of a component tree. Filled by N_InitCompLayer
// (comp/comp_init.cpp) from N_AVRInit; tests fill fakes. Each member's
// fallback when empty is given with it; without IsComp nothing is a
// component and runs do nothing.
struct TN_CompHooks {
  // A drawing component (TN_UDCompBase); a visual one (TN_UDCompVis).
  // Empty: false.
  std::function<bool(TN_UDBase* C)> IsComp;
  std::function<bool(TN_UDBase* C)> IsVisual;
  // The context a component runs in (its link, not owned). Empty: nullptr,
  // and setting does nothing.
  std::function<TN_GlobCont*(TN_UDBase* C)> GetGCont;
  std::function<void(TN_UDBase* C, TN_GlobCont* G)> SetGCont;
  // P when given, else the component's own export params, else
  // N_DefExpParams. Empty: P when given, else N_DefExpParams.
  std::function<TN_ExpParams*(TN_UDBase* C, TN_ExpParams* P)> GetExpParams;
  // The component's export flags (N_ef...) for the params. Empty: 0.
  std::function<uint8_t(TN_UDBase* C, TN_ExpParams* P)> GetExportFlags;
  // Overlays the fields Src gives onto Dst. Empty: N_CopyExpParams.
  std::function<void(const TN_ExpParams* Src, TN_ExpParams& Dst)> CopyExpParams;
  // The steps of a run. Empty: nothing is done.
  std::function<void(TN_UDBase* C)> PrepRootComp;
  std::function<void(TN_UDBase* C, uint8_t Flags)> InitSubTreeRunTime;
  std::function<void(TN_UDBase* C)> ExecSubTree;
  std::function<void(TN_UDBase* C)> ClearSubTreeRunTime;
  // The flag of the common params that asks for preparation even when the
  // run keeps its run-time data. Empty: false.
  std::function<bool(TN_UDBase* C)> DemandsPrep;
  // Empty: nothing is marked.
  std::function<void(TN_UDBase* C)> MarkRunRoot;
  // The visual component's pixel rectangle. Empty: not set.
  std::function<void(TN_UDBase* C, const TRect& R)> SetPixRect;
  // The component's own size at resolution Res (0: its own); 0 when it has
  // none. Empty: 0.
  std::function<uint8_t(TN_UDBase* C, TFPoint& SizeMm, TPoint& SizePix, float Res)> GetCompSize;
  // Exports C as an image file of G's files folder and adds its <img>
  // line. Empty: nothing is added.
  std::function<void(TN_UDBase* C, const std::string& Attrs, TN_GlobCont& G)> AddImageToHTML;
  // Word and Excel fragments: the result text of a script placeholder
  // compiled and run as C's procedure (empty: ""); whether C's Word
  // fragment params switch off placeholder processing (empty: false); the
  // flags word of a Word fragment, 0x20 no update of the tables of
  // contents, 0x40 remove the bookmarks (empty: 0).
  std::function<std::string(TN_UDBase* C, const std::string& Code)> GetMSOProcResult;
  std::function<bool(TN_UDBase* C)> SkipsDocMacros;
  std::function<uint32_t(TN_UDBase* C)> WordFragmFlags;
  // The component's parameter record array: its static one, or with
  // RunTime its run-time copy (nullptr when it has none at the moment).
  // Empty: nullptr.
  std::function<TK_RArray*(TN_UDBase* C, bool RunTime)> CompParams;
  // Records in C the component whose script starts C's run ("ExecComp",
  // "SetWTableCompCell"; nil outside a script). Empty: nothing is recorded.
  std::function<void(TN_UDBase* C, TN_UDBase* Starter)> SetStarterComp;
};
// Installs a table; returns the one it replaces.
TN_CompHooks N_SetCompHooks(const TN_CompHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_CompHooks& N_CompHooks();

// Canvas device: the device a new canvas gets. Filled by
// N_UseRasterCanvasDevice (draw/gui/raster_device.cpp), which the program's
// start-up calls (N_InstallDrawGuiOutputs, draw/gui/gui_install.h) and the
// drawing side's windowed tests; without it N_NewCanvasDevice gives the
// recording device.
struct TN_CanvasDeviceHooks {
  // A new device for a canvas.
  std::function<std::unique_ptr<TN_CanvasDevice>()> NewDevice;
};
// Installs a table; returns the one it replaces.
TN_CanvasDeviceHooks N_SetCanvasDeviceHooks(const TN_CanvasDeviceHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_CanvasDeviceHooks& N_CanvasDeviceHooks();

// Context output: what the drawing context asks of the windowing side and
// of the picture writers. Filled by N_UseQtContextOutput
// (draw/gui/context_output.cpp), which the program's start-up calls
// (N_InstallDrawGuiOutputs) and the drawing side's windowed tests; without
// it the hourglass is not shown, raster pictures cannot be written and the
// metafile device estimates its text.
struct TN_GContOutputHooks {
  // The hourglass on; back to the cursor saved by the matching call.
  std::function<void()> SetWaitCursor;
  std::function<void()> RestoreCursor;
  // ImageRect of the canvas as a picture of pixel format PixFmt, to the
  // clipboard (empty FileName) or to the file with Par.
  std::function<void(TN_OCanvas& C, const TRect& ImageRect, uint8_t PixFmt, const std::string& FileName,
                     TN_ImageFilePar& Par)>
      WritePicture;
  // Text extents (advance, ascent + descent) of the metafile device for
  // the text (CP1251) in the logical font.
  std::function<TPoint(const LOGFONT& F, std::string_view Text)> MetafileTextMeasure;
};
// Installs a table; returns the one it replaces.
TN_GContOutputHooks N_SetGContOutputHooks(const TN_GContOutputHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_GContOutputHooks& N_GContOutputHooks();

// Office servers: the Word and Excel applications of the context's
// document runs. Filled at start-up by N_InstallOfficeBackend
// (draw/office_backend.cpp) when LibreOffice and its Python bridge are
// installed; tests fill a fake; without it neither application can be
// reached.
struct TN_OfficeHooks {
  // The running application or a new one (Created says which); nullptr
  // when none can be reached.
  std::function<std::shared_ptr<TN_WordApp>(std::string_view ProgID, bool& Created)> GetWord;
  std::function<std::shared_ptr<TN_ExcelApp>(std::string_view ProgID, bool& Created)> GetExcel;
  // Whether the word processor runs macros (templates, add-ins, Run);
  // false clears the macro flag of a run. Empty: true.
  std::function<bool()> RunsMacros;
};
// Installs a table; returns the one it replaces.
TN_OfficeHooks N_SetOfficeHooks(const TN_OfficeHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_OfficeHooks& N_OfficeHooks();

// Word close mode: the question about a hidden Word left running. Filled by
// N_InstallEditorsUi (editors/ui/install.cpp) with N_AskWordCloseMode;
// without it (batch runs) the answer is N_cmAbort, which leaves that Word
// running.
struct TN_WordCloseModeHooks {
  // The close mode chosen of Modes (the first preselected); -1 for Cancel.
  std::function<int32_t(const p3::TStringList& Modes)> AskCloseMode;
};
// Installs a table; returns the one it replaces.
TN_WordCloseModeHooks N_SetWordCloseModeHooks(const TN_WordCloseModeHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_WordCloseModeHooks& N_WordCloseModeHooks();

// The static visual parameters of a visual component as the layer
// coordinate conversion reads and writes them: two points (singles) and
// one unit byte per coordinate (1: user units), and the user rectangle.
struct TN_CompVisCoords {
  TFPoint P[2];
  uint8_t Units[4] = {};
};
// Layer coordinates: the visual components among the children converted by
// N_ConvUObjsCoords (draw/layer_coords.h). Filled by N_InitCompLayer
// (comp/comp_init.cpp); without it no child is a visual component and no
// user rectangle is set.
struct TN_LayerCoordsHooks {
  // Whether the object is a visual component.
  std::function<bool(TN_UDBase* Obj)> IsCompVis;
  std::function<TN_CompVisCoords(TN_UDBase* Comp)> GetCompVisCoords;
  std::function<void(TN_UDBase* Comp, const TN_CompVisCoords& Coords)> SetCompVisCoords;
  // Copies the whole visual-parameter part (81 bytes) from Src to Dst.
  std::function<void(TN_UDBase* Dst, TN_UDBase* Src)> CopyCompVisParams;
  std::function<void(TN_UDBase* Comp, const TFRect& UserRect)> SetCompUserRect;
};
// Installs a table; returns the one it replaces.
TN_LayerCoordsHooks N_SetLayerCoordsHooks(const TN_LayerCoordsHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_LayerCoordsHooks& N_LayerCoordsHooks();

// Path flags: the keys held while N_GetPathFlags asks for the path flags
// and the editor of the flags Shift opens ("Edit Path Flags"). The keys are
// filled at start-up by N_InstallDrawingServices (editors/registration.cpp:
// the window system's key state), the editor by N_InstallEditorsUi
// (editors/ui/install.cpp: the record editor over "TN_UObjPathFlags");
// without them no key is held and the flags are not edited.
struct TN_PathFlagsHooks {
  std::function<bool()> ShiftDown;
  std::function<bool()> CtrlDown;
  // Edits the flags; false when cancelled.
  std::function<bool(uint8_t& Flags)> EditFlags;
};
// Installs a table; returns the one it replaces.
TN_PathFlagsHooks N_SetPathFlagsHooks(const TN_PathFlagsHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_PathFlagsHooks& N_PathFlagsHooks();

// Object selection: the shared object-selection dialog of
// N_SelectUObjByDialog. Filled at start-up by N_InstallEditorsUi
// (editors/ui/install.cpp: K_SelectUDB); without it nothing is chosen.
struct TN_SelectUObjHooks {
  // The object chosen below Root, the dialog opened at StartPath with the
  // caption; nullptr when cancelled.
  std::function<TN_UDBase*(TN_UDBase* Root, const std::string& StartPath, const std::string& Caption)> SelectUObj;
};
// Installs a table; returns the one it replaces.
TN_SelectUObjHooks N_SetSelectUObjHooks(const TN_SelectUObjHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_SelectUObjHooks& N_SelectUObjHooks();

// Work area: the screen area the drawing side's windows are placed in.
// Filled by tests only (a fixed area); without it N_GetWorkArea reads the
// primary screen's available geometry.
struct TN_WorkAreaHooks {
  // The work area as an inclusive rectangle.
  std::function<TRect()> WorkArea;
};
// Installs a table; returns the one it replaces.
TN_WorkAreaHooks N_SetWorkAreaHooks(const TN_WorkAreaHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_WorkAreaHooks& N_WorkAreaHooks();

// Clock of the map editor's texts: the debug channels' session and time
// lines, the action procedures' stamps and timings (N_MENow). Filled by
// tests only (a fixed clock); without it the platform's p3::Now.
struct TN_MEClockHooks {
  // The current date and time (days since 30.12.1899, local time).
  std::function<double()> Now;
};
// Installs a table; returns the one it replaces.
TN_MEClockHooks N_SetMEClockHooks(const TN_MEClockHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_MEClockHooks& N_MEClockHooks();
