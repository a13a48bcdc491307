// The calls the drawing components' layer makes without linking the code
// that answers them: the component classes of its Qt part (pictures, DIBs
// and the dynamic picture creator, which work through the raster and DIB
// objects of the drawing side's Qt part) and the raster frames the dynamic
// picture creator draws into. The Qt part and the raster layer fill the
// tables; tests fill them too.
#pragma once
#include <functional>
#include <memory>
#include <string>

class TN_OCanvas;
class TN_RastFrameHost;

// Qt component classes: registered by N_InitCompLayer at its place in the
// class-code table (135 "Picture", 136 "DIB"). Filled by
// N_InstallPictureClasses (comp/gui/picture_components.h), which the
// program calls before its start-up; without it those classes are unknown.
struct TN_CompGuiClassHooks {
  // Registers the classes in the class-code table.
  std::function<void()> RegisterClasses;
  // Registers 119 "DynPictCreator" (with the acting components). Filled by
  // N_InstallDynPictClass (comp/gui/dynamic_picture.h).
  std::function<void()> RegisterDynPictClass;
};
// Installs a table; returns the one it replaces.
TN_CompGuiClassHooks N_SetCompGuiClassHooks(const TN_CompGuiClassHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_CompGuiClassHooks& N_CompGuiClassHooks();

// A raster frame as the dynamic picture creator uses it.
class TN_DynPictFrame {
public:
  virtual ~TN_DynPictFrame() = default;
  // The frame's offscreen buffer, nil before its first drawing.
  virtual TN_OCanvas* OCanv() = 0;
  // The name of the component the frame shows, empty for none.
  virtual std::string CompName() = 0;
  // Fits the frame to its window and redraws (the frame's "initial view").
  virtual void InitFrame() = 0;
  // Copies the buffer to the screen.
  virtual void ShowBufOnScreen() = 0;
};

// Raster frames of the dynamic picture creator. Filled by
// N_InstallDynPictFrameHooks (raster/frame_host.h), which N_AVRInit runs;
// without it there is no frame.
struct TN_DynPictFrameHooks {
  // The active raster frame, nil when there is none.
  std::function<std::unique_ptr<TN_DynPictFrame>()> ActiveRFrame;
  // The frame behind a raster window's host (N_ShowCompInRastWindow's
  // answer), nil when it has none.
  std::function<std::unique_ptr<TN_DynPictFrame>(TN_RastFrameHost* Host)> FrameOfHost;
};
// Installs a table; returns the one it replaces.
TN_DynPictFrameHooks N_SetDynPictFrameHooks(const TN_DynPictFrameHooks& hooks);
// The installed table; a member nobody filled is empty.
const TN_DynPictFrameHooks& N_DynPictFrameHooks();
