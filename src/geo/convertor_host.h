// What the non-linear convertor window needs of the layers above it, as
// small interfaces the raster viewer and the drawing side implement and
// install at start-up: the raster frame showing the map (coefficients,
// redraw, buffer copies, pens, search groups, cursor, mouse events), the
// conversion component with its action parameters and node matrix, and the
// layer conversion N_ConvUObjsCoords (the last two through geo/hooks.h).
// Tests install fakes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geo/warps.h"
#include "geom/affine.h"
#include "platform/window_system.h"

class TK_RArray;
class TN_UDBase;
class TN_BaseForm;

// A frame event: 1 mouse down, 2 mouse move; cursor in pixels; the shift
// state (p3::ssLeft, value 8, while the left button is down).
struct TN_RFrameEvent {
  int32_t Code = 0;
  TPoint CursorPix;
  p3::TShiftState Shift = 0;
};

// A pen: width in pixels, optional dash and gap lengths, COLORREF colour.
struct TN_PenAttr {
  float Width = 1;
  std::vector<float> Dashes;
  int32_t Color = 0;
};

// A raster-frame action: called for every frame event and whenever the
// frame's picture is redrawn.
class TN_RFrameActionIntf {
public:
  virtual ~TN_RFrameActionIntf() = default;
  virtual void Execute(const TN_RFrameEvent& AEvent) = 0;
  virtual void Redraw() = 0;
};

// The raster frame in which a component is shown.
class TN_RastFrameHost {
public:
  virtual ~TN_RastFrameHost() = default;
  virtual TN_AffCoefs4 UserToPixCoefs() const = 0;
  virtual TN_AffCoefs4 PixToUserCoefs() const = 0;
  // User rectangle of the component shown.
  virtual TFRect CompUserRect() const = 0;
  // Full redraw: the component drawn, the buffer copy (once made) taken
  // again, the actions' Redraw on top, and the result shown.
  virtual void RedrawAllAndShow() = 0;
  // The canvas buffer copied aside, and that copy put back on the main raster
  // (erasing the actions' feedback).
  virtual void CopyBufAside() = 0;
  virtual void RestoreBufCopy() = 0;
  virtual void ShowBufOnScreen() = 0;
  // Drawing in user coordinates; rectangles without a brush.
  virtual void DrawPolyline(const TDPoint* APoints, int32_t ACount, const TN_PenAttr& APen) = 0;
  virtual void DrawRect(const TFRect& ARect, const TN_PenAttr& APen) = 0;
  // A component search group of the frame, holding one action.
  virtual void AddSearchGroup(const std::string& AName, TN_RFrameActionIntf* AAction) = 0;
  virtual void RemoveSearchGroup(const std::string& AName) = 0;
  // Cursor by hit code: 0 default, 16 move, 16 plus side bits a resize cursor.
  virtual void SetCursorByHit(int32_t AHitCode) = 0;
  // A named action run when the raster window closes; Disable stops it.
  virtual void AddCloseAction(const std::string& AName, std::function<void()> AAction) = 0;
  virtual void DisableCloseAction(const std::string& AName) = 0;
};

// The action parameters of the non-linear conversion component.
struct TN_NLConvActParams {
  TN_UDBase* SrcDir = nullptr;    // source folder of coordinate layers
  TN_UDBase* DstDir = nullptr;    // destination folder
  TN_UDBase* DispComp = nullptr;  // component shown in the raster window
  TN_UDBase* MapRoot = nullptr;   // map root component
  std::string NXNYText;           // "NX NY"
  std::string CoefsText;          // its first number is the zoom coefficient
  TFRect EnvRect{N_NotAFloat, 0, 0, 0};
  TK_RArray* Nodes = nullptr;     // TFPoint records, MNX columns by MNY rows
};

// The conversion component: current and static action parameters and the
// prepared node matrix it owns (MPNodes points into the current Nodes).
class TN_NLConvCompIntf {
public:
  virtual ~TN_NLConvCompIntf() = default;
  virtual TN_NLConvActParams& CurActParams() = 0;
  virtual TN_NLConvActParams& StaticActParams() = 0;
  virtual TN_MatrConvObj& MatrConv() = 0;
};

// Shows the component in a raster window with the caption, owned by the
// form, through the raster window hooks (geo/hooks.h); nullptr when it
// cannot.
TN_RastFrameHost* N_ShowCompInRastWindow(TN_UDBase* AComp, const std::string& ACaption, TN_BaseForm* AOwner);

// Converts the coordinate layers of the source folder into the destination
// folder through the conversion method, by the layer conversion hooks
// (geo/hooks.h). Without them nothing is converted.
void N_ConvUObjsCoords(TN_UDBase* ASrcDir, TN_UDBase* ADstDir, TN_UDBase* AMapRoot,
                       const std::vector<std::string>* ANames, double AZoomCoef, int32_t AMode,
                       const TN_DPConvFunc& AFunc);

// Width and dash lengths from a pen attribute text ("2" or "1 4 2").
TN_PenAttr N_PenAttrFromText(const std::string& AText, int32_t AColor);
