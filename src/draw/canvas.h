// The offscreen canvas TN_OCanvas: a drawing surface in pixels with its
// user-to-pixel maps, user clip rectangles, LSU factors, clip rectangle,
// cached pens, brushes and text attributes, the primitives in pixel and
// user coordinates, text placement, and the buffer with the changed
// rectangles of interactive feedback. It draws through a TN_CanvasDevice.
// Used by the drawing context, the components, the raster frame and DIBs.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "draw/canvas_device.h"
#include "geom/affine.h"

// The default pixel format of new canvases (pf32bit after start-up).
extern uint8_t N_DefPixFmt;
// 1 on the platform version whose lines keep their last pixel; 0 here.
extern uint8_t N_WinNT5Flag;

// One attribute record of DrawPixRectByAttribs (six 32-bit words).
struct TN_RectAttr {
  int32_t RAFlags = 0;  // bits 0-3 placement (1 inside, 2 centred, 3 outside), 0x10 fill, 0x20 keep area
  int32_t RABorderColor = -1;
  float RABorderWidth = 0;  // LSU
  float RAEnlarge = 0;      // LSU, every side
  int32_t RAFillColor = -1;
  int32_t RABitmap = 0;     // saved area: a bits handle of the canvas's device, 0 none
};
static_assert(sizeof(TN_RectAttr) == 24);

// A coloured rectangle of FillCRects.
struct TN_CRect {
  int32_t Color = 0;
  TRect Rect;
};

// The string-position record (five singles).
struct TN_StrPosParams {
  float SPPosX = 0, SPPosY = 0;      // LSU
  float SPShiftX = 0, SPShiftY = 0;  // percent of the text size
  float SPAngle = 0;                 // degrees, counter-clockwise
};

class TN_OCanvas {
public:
  // A canvas on the given device (the factory's when nullptr).
  explicit TN_OCanvas(std::unique_ptr<TN_CanvasDevice> Device = nullptr);
  ~TN_OCanvas();
  TN_OCanvas(const TN_OCanvas&) = delete;
  TN_OCanvas& operator=(const TN_OCanvas&) = delete;

  TN_CanvasDevice& Device() { return *dev_; }

  uint8_t OCanvType = 2;
  uint8_t CPixFmt = 0;
  uint8_t RecordRects = 0;
  uint8_t UseAffCoefs6 = 0;
  uint8_t UseWorldTransform = 0;
  uint8_t AdvancedMode = 0;
  int32_t NumHolders = 1;
  TPoint CCRSize{0, 0};
  TRect CurCRect{0, 0, -1, -1};
  TN_IRArray ChangedRects;
  int32_t NumChangedRects = 0;
  int32_t NumFixedRects = 0;
  TN_AffCoefs4 U2P = N_DefAffCoefs4, P2U = N_DefAffCoefs4;
  TN_AffCoefs6 U2P6 = N_DefAffCoefs6, P2U6 = N_DefAffCoefs6;
  XFORM CurXForm;
  TFRect MaxUClipRect{0, 0, 1, 1};
  TFRect UClipRect{0, 0, 1, 1};
  double PixAspectCoef = 1.0;
  double UAspectCoef = 1.0;
  double LineLSUPix = 1.0, ShiftLSUPix = 1.0, FontLSUPix = 1.0;
  TN_IPArray PixPoints;
  TN_IPArray PDPoints;
  TN_BArray PDTypes;
  TN_IArray ArcTriples;
  TN_IArray PenDashes;
  TRect LastStrRect{};
  TN_IArray ClipPartSizes;
  TN_AFPArray ClipFParts;
  TN_ADPArray ClipDParts;
  int32_t CurPenColor, CurPenStyle = 0, CurPenPixWidth;
  float CurPenLSUWidth;
  int32_t CurBrushColor;
  int32_t CurFontHandle = 0;
  int32_t CurTextColor, CurBkColor;
  int32_t CurCharExtra;
  int32_t CurBreakExtra, CurBreakCount;
  int32_t RBCorrection = 1;
  TRect PClipRect;
  uint8_t PolylineMode = 1;
  uint8_t ClipAsLine = 1;
  uint8_t ExtendLastPixel = 1;
  float CircleStep = 5.0f;
  TRect DefClipRgn;
  // The path the geometry layer's shapes replay into (the context's path).
  p3::PathRecorder Path;

  // ---- life cycle, coordinates, clipping, buffer ----
  void InitMDCAttribs();
  // Pixel format 0 keeps the current one (N_DefPixFmt on a new canvas).
  void SetCurCRectSize(int32_t Width, int32_t Height, uint8_t PixFmt = 0);
  // Takes the size and format of a raster the device already draws on (a
  // DIB object's): no raster is made, none will be freed.
  void AttachRaster(int32_t Width, int32_t Height, uint8_t PixFmt);
  void SetAdvancedMode(bool On);
  void SetCoefsByRects(const TFRect& U, const TRect& P, uint8_t Mode);
  void SetURects(const TRect& R);
  void SetCoefsAndURects(const TFRect& U, const TRect& P, uint8_t Mode);
  void SetScaledCoefs(const TFRect& U, const TRect& P, uint8_t Mode);
  TFRect EnlargeURect(const TFRect& U, int32_t N) const;
  int32_t LSUToPix(float S) const;
  int32_t LSUToPix1(float S) const;
  // Left = N_NotAnInteger removes clipping.
  void SetPClipRect(const TRect& R);
  void CreateBufCopy();
  void CopyMainToBuf();
  void CopyBufToMain();
  void SaveRectsToBuf();
  void RestoreRectsFromBuf();
  void StartRectsRecording();
  void FixRecordedRects();

  // ---- attributes ----
  void SetPenAttribs(int32_t Color, int32_t Style, float Width, const float* Dashes = nullptr, int32_t NDashes = 0);
  void SetPenAttribsByStr(int32_t Color, std::string_view Text);
  void SetBrushAttribs(int32_t Color);
  void SetFontAttribs(int32_t TextColor, int32_t BkColor, int32_t BreakExtra = 0, int32_t BreakCount = 0);
  void SetBkColorAttr(int32_t Color);

  // ---- rectangles ----
  void DrawPixRect(const TRect& R);
  void DrawUserRect(const TFRect& R);
  void FillPixRect(const TRect& R);
  void ClearSelf(int32_t Color);
  void DrawPixRoundRect(const TRect& R, TPoint Radius, int32_t FillColor, int32_t BorderColor, float BorderWidth);
  void DrawDashedRect(const TRect& R, int32_t DashLSU, int32_t BaseColor, int32_t DashColor);
  void FillCRects(const TN_CRect* Rects, int32_t N);
  // AttrType 0 takes the type from the first word at Attribs.
  void DrawPixRectByAttribs(const TRect& R, int32_t AttrType, void* Attribs);

  // ---- polylines, polygons, paths ----
  void DrawPixPolyline(TN_IPArray& P, int32_t N);
  void DrawEnvUserDPoly(const TFRect& Env, const TDPoint* P, int32_t N);
  // Env nullptr or not set: clipped; N_UserPolyInside: drawn whole.
  void DrawUserDPoly(const TFRect* Env, const TDPoint* P, int32_t N);
  void DrawUserFPoly(const TFRect* Env, const TFPoint* P, int32_t N);
  void DrawUserDPolyline(const TDPoint* P, int32_t N, int32_t Color, float Width);
  void DrawUserFPointsGrid(const TFPoint* P, int32_t NX, int32_t NY);
  void DrawCurPath(int32_t FillColor, int32_t BorderColor, float BorderWidth, int32_t Style = 0,
                   const float* Dashes = nullptr, int32_t NDashes = 0);
  void CalcWidthSegment(TPoint P1, TPoint P2, float Width, TPoint& A, TPoint& B) const;

  // ---- pictures ----
  void DrawPixDIB(const TN_DIBBase& DIB, TRect Dst, TRect Src);
  void DrawUserDIB(const TN_DIBBase& DIB, const TFRect& Dst, const TRect& Src);

  // ---- text (CP1251) ----
  // A font handle of the canvas's device; the canvas never frees a selected
  // one. Fonts released while selected are freed right after the selection.
  int32_t SelectFont(int32_t H);
  // Frees a font handle of the device now, or, while it is selected, as soon
  // as another font takes its place (or with the device).
  void ReleaseFont(int32_t H);
  // Unique per canvas of the process, never reused: font objects keep it
  // beside the handles they cache, and N_FindLiveCanvas answers whether the
  // canvas (and so its device with the handles) still exists.
  uint64_t Serial() const { return serial_; }
  TPoint GetStringSize(std::string_view S);
  TFPoint CalcStringPos(std::string_view S, const TN_StrPosParams* R);
  TFRect CalcStringRect(std::string_view S, TFPoint Base, TN_StrPosParams* R, TFPoint* Corner = nullptr);
  TRect CalcShiftedPixRect(const TRect& A, const TFRect& O) const;
  void DrawPixString(TPoint P, std::string_view S);
  void DrawUserString(TDPoint U, TFPoint Shift, TFPoint Align, std::string_view S);
  void DrawUserStringAlongLine(const TDPoint* P, int32_t N, std::string_view S);

private:
  int32_t DevColor(int32_t C) const;
  void Record(const TRect& R);
  void DrawPixPoints(int32_t N);
  std::vector<int32_t> curDashes_;  // pixel dashes of the selected pen
  std::unique_ptr<TN_CanvasDevice> dev_;
  bool sized_ = false;
  uint64_t serial_ = 0;
  std::vector<int32_t> fontsToFree_;  // released while selected
};

// The canvas with the serial number while it exists, else nullptr.
TN_OCanvas* N_FindLiveCanvas(uint64_t Serial);

// The envelope argument of DrawUserDPoly and DrawUserFPoly that means "lies
// inside, draw whole".
extern const TFRect* const N_UserPolyInside;

// Checks a colour argument: -1 and -2 are reserved, other negatives raise
// the range error.
void N_CheckColor(int32_t Color);
// A solid fill of the inclusive rectangle R; -1 fills nothing, other
// negative colours raise the range error.
void N_FillPixRect(TN_CanvasDevice& DC, const TRect& R, int32_t Color);
// The exclusive rectangle R filled when Color is in 0 .. 0xFFFFFF.
void N_FillRectByColor(TN_CanvasDevice& DC, const TRect& R, int32_t Color);
// Size text (number with "%", "mm" or "px") to LSU; B for anything else.
float N_SizeStrToLSU(const TN_OCanvas& C, std::string_view T, float B);
