// The raster frame TN_Rast1Frame without its widget: the view geometry
// (buffer, logical frame, visible part, destination, zoom and scale), the
// binding of a component and its drawing into the offscreen buffer, the
// event path through search groups (TN_SGBase) and their actions
// (TN_RFrameAction, created by index from the 80-slot class table
// N_RFAClassRefs), the status output and the saved view TN_RFCoordsState.
// The widget (raster/ui/frame_widget.h) implements TN_RFrameScreen; tests
// drive the frame with event codes and a fake screen.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/array_types.h"
#include "geo/scroll_bars.h"
#include "geom/affine.h"
#include "platform/win_types.h"
#include "platform/window_system.h"

class TN_GlobCont;
class TN_OCanvas;
class TN_UDCompVis;
class TN_UDBase;
class TN_BaseForm;
class TN_Rast1Frame;
class TN_SGBase;
class TN_RFAMouseAction;
class TN_RastFrameHost;

// The saved view of a frame (also the script type of that name).
struct TN_RFCoordsState {
  TPoint FrameSize;      // 0: the current size
  TPoint BufSize;        // 0: the frame size
  TFRect LogFrameFRect;  // Left = Right: the whole buffer
  TRect SrcPRect;        // Left = Right: the whole buffer
  float RFScale = 0;     // 0 or less: keep the current one
};
static_assert(sizeof(TN_RFCoordsState) == 52);

// The options of restoring a view: flag bits 1 fit the frame size to the
// component's aspect (mode 3), 2 the same by mode 2, 4 the frame size is
// the component pixel size, 8 so is the buffer, 0x10 the logical frame is
// the component pixel size (zoom 1); Resolution in pixels per inch, 0 the
// component's own.
#pragma pack(push, 1)
struct TN_RFCoordsFlags {
  uint8_t Flags = 0;
  float Resolution = 0;
};
#pragma pack(pop)
static_assert(sizeof(TN_RFCoordsFlags) == 5);

// Event codes of the frame's current event.
enum : int32_t {
  N_rfeNone = 0,
  N_rfeMouseDown = 1,
  N_rfeMouseMove = 2,
  N_rfeMouseUp = 3,
  N_rfeWheel = 4,
  N_rfeDblClick = 5,
  N_rfeKeyDown = 6,
  N_rfeKeyUp = 7,
};

// Flag of an action: freed after this event's actions ran.
constexpr int32_t N_rfaFreeAfterEvent = 0x1000;
// Slots of the action class table.
constexpr int32_t N_RFANumClasses = 80;

// What the frame needs of its window: the paint box and scroll bars, the
// pointer, the focus, the repeat timer and the host window's size. The
// widget implements it; tests use a recording fake. Paint-box points are
// relative to the paint box.
class TN_RFrameScreen {
public:
  virtual ~TN_RFrameScreen() = default;
  // Copies Src of the buffer onto Dst of the paint box (smooth stretch, a
  // plain copy at scale 1) and fills the rest of the paint box.
  virtual void ShowBuf(TN_OCanvas& ABuf, const TRect& ASrc, const TRect& ADst, int32_t ABackColor) = 0;
  // Copies the rectangles of the buffer to the paint box shifted by AShift.
  virtual void ShowBufRects(TN_OCanvas& ABuf, const TRect* ARects, int32_t ACount, TPoint AShift) = 0;
  // Grid lines every AStep pixels over ADst, the first AStep - 1 from its
  // left and top.
  virtual void DrawPixGrid(const TRect& ADst, int32_t AStep) = 0;
  // The scroll bars took their visibility and values: shown as the models say.
  virtual void ScrollBarsChanged() = 0;
  // Moves the mouse pointer onto a paint-box point; true when the window
  // system will report a move there (the frame then drops that one move).
  virtual bool MoveCursorTo(TPoint APaintBoxPoint) = 0;
  // The pointer in paint-box coordinates.
  virtual TPoint CursorPos() const = 0;
  // Pointer shape: 0 the arrow, 16 the move shape, 16 + side bits a resize
  // shape, -1 the drag hand.
  virtual void SetCursorShape(int32_t AShape) = 0;
  virtual void SetFocusToFrame() = 0;
  // The repeat timer: one tick after AMs (the frame restarts it).
  virtual void StartTimer(int32_t AMs) = 0;
  virtual void StopTimer() = 0;
  // Grows the host window by the differences so that the frame gets the size.
  virtual void SetFrameSize(TPoint ASize) = 0;
};

// The memo window of the frame's status output (line-addressed output):
// the help and memo window (editors/ui/help_window.h). The frame edits the
// lines, then calls LinesChanged so that the window shows them.
class TN_RFMemo {
public:
  virtual ~TN_RFMemo() = default;
  virtual std::vector<std::string>& Lines() = 0;
  virtual void LinesChanged() {}
};

// The status bar's simple text; OnChange shows it.
struct TN_RFStatusBar {
  std::string Text;
  std::function<void(const std::string&)> OnChange;
  void Set(const std::string& S) {
    Text = S;
    if (OnChange) OnChange(S);
  }
};

// The sender of the fit actions that stands for a control: the mode comes
// from the Shift and Ctrl keys.
constexpr int32_t N_rfKeysSender = 1000;

// ---------------------------------------------------------------- actions

class TN_RFrameAction {
public:
  virtual ~TN_RFrameAction() = default;
  std::string ActName;
  TN_SGBase* ActGroup = nullptr;
  int32_t ActFlags = 0;
  int32_t ActKey = 0;
  uint8_t ActEnabled = 0;

  TN_Rast1Frame& Frame() const;
  // Names the action and sets its defaults; the base logs "Set Action=".
  virtual void SetActParams();
  // Reacts to the frame's current event; the base logs "Exec Action=".
  virtual void Execute();
  // Draws the action's feedback again after a buffer redraw.
  virtual void Redraw() {}
};

// One slot of the class table: the virtual constructor and the class test
// (an instance of the class or of a class derived from it).
struct TN_RFAClassRef {
  std::function<TN_RFrameAction*()> Create;
  std::function<bool(const TN_RFrameAction*)> IsA;
  explicit operator bool() const { return bool(Create); }
};
template <class T>
TN_RFAClassRef N_RFAClassRefOf() {
  return {[] { return static_cast<TN_RFrameAction*>(new T); },
          [](const TN_RFrameAction* A) { return dynamic_cast<const T*>(A) != nullptr; }};
}
// The process-wide action class table, indices 0..79; empty slots are nil.
extern TN_RFAClassRef N_RFAClassRefs[N_RFANumClasses];

class TN_SGBase {
public:
  explicit TN_SGBase(TN_Rast1Frame* ARFrame);
  virtual ~TN_SGBase();
  TN_SGBase(const TN_SGBase&) = delete;
  TN_SGBase& operator=(const TN_SGBase&) = delete;

  TN_Rast1Frame* RFrame;
  std::string GName;
  TPoint SPixPoint{0, 0};
  std::vector<TN_RFrameAction*> GActions;  // owned
  uint8_t SRChanged = 0;
  uint8_t GDisabled = 0;

  // Whether the found objects changed; the base finds nothing.
  virtual bool SearchObjects() { return false; }
  // "Bad ClassInd" for an index outside 0..79 or an empty slot.
  int32_t GetActionIndByClass(int32_t AClassInd) const;
  int32_t GetActionIndByKey(int32_t AKey) const;
  // APos -1 last, -2 keep the current place, 0 or more that index.
  TN_RFrameAction* SetAction(int32_t AClassInd, int32_t AFlags, int32_t APos, int32_t AKey);
  // Removes the action from the group; freed at once, or after the running
  // ExecActions when called from inside it.
  void RemoveAction(TN_RFrameAction* A);
  void ExecActions();

private:
  int32_t execDepth_ = 0;
  std::vector<TN_RFrameAction*> removed_;  // freed when ExecActions ends
};

// ---------------------------------------------------------------- frame

class TN_Rast1Frame {
public:
  TN_Rast1Frame();
  ~TN_Rast1Frame();
  TN_Rast1Frame(const TN_Rast1Frame&) = delete;
  TN_Rast1Frame& operator=(const TN_Rast1Frame&) = delete;

  // ---- view geometry ----
  TPoint CompPixSize{0, 0};
  double CompAspect = 0;
  TN_UDCompVis* RVCTreeRoot = nullptr;
  TN_GlobCont* RFContext = nullptr;  // owned
  uint8_t RootOwned = 0;
  TN_OCanvas* OCanv = nullptr;  // counted by its NumHolders
  int32_t BufBackColor = -1;
  TRect SrcPRect{0, 0, -1, -1};
  TRect DstPRect{0, 0, -1, -1};
  double RFScale = 1.0;
  double RFZoom = 1.0;
  int32_t PixGridMinScale = 5;
  int32_t FrameBackColor = 0xDDDDDD;
  uint8_t ZoomModeFlags = 1;
  std::function<void()> DrawProc;
  std::vector<TN_SGBase*> RFSGroups;  // owned
  TFRect LogFrameFRect;
  TRect LogFrameRect{0, 0, -1, -1};
  uint8_t CenterInDst = 0, CenterInSrc = 0;
  TN_BaseForm* OwnerForm = nullptr;
  // nullptr: no status output.
  TN_RFStatusBar* StatusBar = nullptr;
  // The frame's width and height (paint box and bars); the widget keeps it.
  TPoint FrameSize{200, 150};
  // Width of the vertical bar and height of the horizontal one.
  TPoint BarSizes{16, 16};
  TScrollBarModel HScrollBar, VScrollBar;

  // ---- cursor state ----
  TPoint CCFramePix{0, 0};
  TDPoint CCBufD;
  TPoint CCBufPix{0, 0};
  TDPoint CCUserRaw, CCUser;
  TDPoint SnapOrigin, SnapStep;

  // ---- options ----
  uint8_t ShowPixGrid = 1;
  uint8_t SCType = 2;
  std::string CoordsFmt = "X,Y= %.4f, %.4f";
  uint8_t MouseFlags = 11;
  uint8_t ResizeMode = 9;
  float ZoomStep = 1.2f;
  float BufEnlargeCoef = 1.5f;
  int32_t ClearFlags = 3;
  int32_t DebFlags = 0;
  uint8_t PixZoomMode = 0;

  // ---- event and drawing state ----
  int32_t CurEvent = N_rfeNone;
  TPoint EvPoint{0, 0};
  int32_t EvButton = 0;  // 0 left, 1 right, 2 middle
  p3::TShiftState EvShift = 0;
  int32_t EvWheelDelta = 0;
  int32_t EvKeyCode = 0;  // the last key down, kept until its key-up event ran
  int32_t EvKeyData = 0;
  uint8_t ShiftDown = 0, CtrlDown = 0;
  int32_t EventCounter = 0;
  uint8_t TmpDrawing = 0, NeedShowRects = 0, ForceRecording = 0;
  uint8_t SkipMouseMove = 0, SkipMouseDown = 0;
  uint8_t InResize = 1, SkipResize = 1;
  uint8_t RepeatOn = 0;
  TN_RFAMouseAction* MouseAction = nullptr;
  std::function<void(int32_t AButton, p3::TShiftState AShift, int32_t X, int32_t Y)> OnMouseDownProc;
  // Information texts of the shown component's items (text c - 1 for the
  // item of code c): a preparation context fills them, "ShowUserInfo" shows
  // them.
  TN_SArray RFUserInfo;
  // Named actions the host window runs when it closes.
  std::vector<std::pair<std::string, std::function<void()>>> CloseActions;

  // The window side; nullptr: nothing is shown (tests of the geometry).
  TN_RFrameScreen* Screen = nullptr;
  // The frame as the convertor window's host (raster/frame_host.h).
  std::unique_ptr<TN_RastFrameHost> Host;

  // ---- binding ----
  void SetRVCTreeRoot(TN_UDCompVis* AComp);
  void SetRVCTreeRootAndSize(TN_UDCompVis* AComp, int32_t AWidth, int32_t AHeight);
  void SetAsCurFrame();
  void FreeRFrameObjects();

  // ---- drawing ----
  void DrawRVCTreeRoot();
  void DrawToBuf();
  void RedrawBuf();
  void RedrawAllAndShow();
  void ShowBufOnScreen();
  void ShowBufRects();
  // AMode: low two bits 1 set, 2 append, 3 prepend; 4 also the info
  // window; the high nibble a memo line.
  void ShowString(int32_t AMode, const std::string& AStr);
  // Puts the component on the clipboard as a metafile.
  void aCopyToClipboardExecute();
  // Toggles the component frames (with Shift the highlighting of marks).
  void aShowCompBordersExecute();

  // ---- events ----
  void PaintBoxMouseDown(int32_t AButton, p3::TShiftState AShift, int32_t X, int32_t Y);
  void PaintBoxMouseMove(p3::TShiftState AShift, int32_t X, int32_t Y);
  void PaintBoxMouseUp(int32_t AButton, p3::TShiftState AShift, int32_t X, int32_t Y);
  void PaintBoxDblClick();
  void FrameMouseWheel(p3::TShiftState AShift, int32_t ADelta, int32_t X, int32_t Y);
  // AKeyData bit 30: an auto-repeated key.
  void KeyDown(int32_t AKey, int32_t AKeyData);
  void KeyUp(int32_t AKey);
  // The repeat timer's tick.
  void CallMouseDown();
  void ProcessEvent();
  void SearchAllGroups();
  void RedrawActions();
  void CheckTmpDrawing();
  void FixTmpDrawing();
  void StartRepeatMouseDown();
  int32_t GetSGroupIndByName(const std::string& AName) const;
  void DeleteSGroup(const std::string& AName);
  // The cursor state for a paint-box point.
  void SetCursorState(TPoint APix);

  // ---- view ----
  void InitRFCoords(int32_t AWidth, int32_t AHeight);
  void GetCoordsState(TN_RFCoordsState& AState) const;
  void SetCoordsState(const TN_RFCoordsFlags& AFlags, const TN_RFCoordsState& AState);
  void ZoomByFactor(int32_t AFlags, float AFactor);
  // Lays the view out for RFZoom; false (nothing changed) when the logical
  // frame would leave the bounds N_RFMinLogSize .. N_RFMaxLogSize.
  bool ApplyZoom(int32_t AFlags);
  // RFZoom = AZoom and ApplyZoom; out of bounds RFZoom stays as it was.
  bool ZoomTo(double AZoom, int32_t AFlags);
  void ScrollToPos(TPoint APos);
  void AdjustDstSrcRects();
  bool SetLogAndSrcRects(const TRect& ANewLog, const TRect& ANewSrc);
  void SetFrameSize(int32_t AWidth, int32_t AHeight);
  void MoveCursorToBufPoint(TDPoint APoint);
  // Magnifies buffer pixels by the factor about CCBufPix; false out of bounds.
  bool MagnifyBy(double AFactor);
  // ASender: -1, 0, 1, 2 a mode; anything else reads Shift and Ctrl.
  void aFitInWindowExecute(int32_t ASender);
  void aFitInCompSizeExecute(int32_t ASender);
  void aInitFrameExecute(int32_t ASender);
  void aZoomInExecute() { ZoomByFactor(0, ZoomStep); }
  void aZoomOutExecute() { ZoomByFactor(0, 1.0f / ZoomStep); }
  void HVScrollBarChange();
  void OnResizeFrame();

  // The buffer's rectangle (0, 0, w - 1, h - 1).
  TRect BufRect() const;
  // Whether a buffer has been made.
  bool HasBuf() const;

  // The copy count of ShowBufOnScreen and the draw count of DrawToBuf, for
  // the tests and the benchmark of the geometry.
  int32_t ShowCount = 0, DrawCount = 0;

private:
  void HandleResize();
  void SetScrollBarsByLog();
  void ReleaseRoot();
  // Scroll bars and area for a buffer of screen size (w, h).
  void ChooseBars(int32_t W, int32_t H, bool& HBar, bool& VBar, TPoint& Area) const;
  bool warpPending_ = false;
  TPoint warpPoint_{0, 0};
};

// RedrawAllAndShow, RedrawBuf and ShowBufOnScreen of a frame that may be nil.
inline void N_RedrawAllAndShow(TN_Rast1Frame* F) {
  if (F) F->RedrawAllAndShow();
}
inline void N_RedrawBuf(TN_Rast1Frame* F) {
  if (F) F->RedrawBuf();
}
inline void N_ShowBufOnScreen(TN_Rast1Frame* F) {
  if (F) F->ShowBufOnScreen();
}

// The frame that is current for the map-editing commands.
extern TN_Rast1Frame* N_ActiveRFrame;
// The components' dynamic picture creator reaches the active frame and the
// frame of a raster window through these (TN_DynPictFrameHooks,
// comp/hooks.h; raster/frame_host.cpp); run by N_AVRInit.
void N_InstallDynPictFrameHooks();

// Zoom bounds: a logical frame keeps 2 .. 2^30 pixels on each axis, and a
// magnification leaves at least 2 buffer pixels visible on each axis.
constexpr int32_t N_RFMinLogSize = 2;
constexpr int32_t N_RFMaxLogSize = 1 << 30;
