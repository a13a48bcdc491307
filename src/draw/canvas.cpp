// The offscreen canvas: life cycle, user-to-pixel maps, clipping, buffer and
// changed rectangles, attribute caches and the primitives in pixel and user
// coordinates. Text placement is in canvas_text.cpp.
#include "draw/canvas.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "base/array_helpers.h"
#include "base/colors.h"
#include "base/not_set.h"
#include "base/text_scan.h"
#include "base/timers.h"
#include "draw/hooks.h"
#include "draw/recording_device.h"
#include "geo/clipping.h"
#include "geo/rings.h"
#include "geom/envelopes.h"
#include "geom/point_arrays.h"
#include "geom/rectangles.h"
#include "platform/exceptions.h"

// Draws shapes on a replaceable device while remembering the selected attributes and the pixels
// that were changed. User polylines and polygons are clipped to MaxUClipRect unless their envelope
// is known to lie inside, converted by U2P into PixPoints and handed to the pixel primitives,
// which call the device. The coordinate maps must therefore be set before drawing in user
// coordinates. The attribute setters compare with cached values and skip the device when nothing
// changes, so selecting a pen or brush directly on the device would leave the cache wrong. While
// recording is on, the primitives also collect rectangles that can be restored from the buffer.
uint8_t N_DefPixFmt = pf32bit;
uint8_t N_WinNT5Flag = 0;

namespace {
const TFRect kInsideMarker{};
}  // namespace

// Only the address carries meaning: EnvInside compares pointers, and the zero rectangle behind it
// is not used as an envelope.
const TFRect* const N_UserPolyInside = &kInsideMarker;

std::unique_ptr<TN_CanvasDevice> N_NewCanvasDevice() {
  if (const auto& make = N_CanvasDeviceHooks().NewDevice) return make();
  return std::make_unique<TN_RecordingDevice>();
}

// Lets -1 (draw nothing) and -2 (keep the current value) through; there is no upper limit here.
void N_CheckColor(int32_t Color) {
  if (Color < -2) throw p3::ERangeError();
}

void N_FillPixRect(TN_CanvasDevice& DC, const TRect& R, int32_t Color) {
  if (Color == -1) return;
  if (Color < 0) throw p3::ERangeError();
  // R includes its right and bottom pixels while the device rectangle excludes them: 0 to 9 is
  // passed as 0 to 10 and paints ten pixels.
  DC.FillRect({R.Left, R.Top, p3::CheckedAdd32(R.Right, 1), p3::CheckedAdd32(R.Bottom, 1)}, Color);
}

void N_FillRectByColor(TN_CanvasDevice& DC, const TRect& R, int32_t Color) {
  // Unlike N_FillPixRect, this one ignores colours out of range without raising, and it passes R
  // on unchanged, so the right and bottom edges are not widened.
  if (Color < 0 || Color > 0xFFFFFF) return;
  DC.FillRect(R, Color);
}

// ---- life cycle ----

namespace {
// The canvases alive, by serial number (the user-interface thread only).
std::unordered_map<uint64_t, TN_OCanvas*>& LiveCanvases() {
  static std::unordered_map<uint64_t, TN_OCanvas*> live;
  return live;
}
// Numbers start at 1 and are not handed out again. A serial kept after its canvas is gone finds
// null, whereas a kept address could by then belong to another canvas.
uint64_t g_nextCanvasSerial = 1;
}  // namespace

TN_OCanvas* N_FindLiveCanvas(uint64_t Serial) {
  auto it = LiveCanvases().find(Serial);
  return it == LiveCanvases().end() ? nullptr : it->second;
}

TN_OCanvas::TN_OCanvas(std::unique_ptr<TN_CanvasDevice> Device)
    : dev_(Device ? std::move(Device) : N_NewCanvasDevice()), serial_(g_nextCanvasSerial++) {
  LiveCanvases()[serial_] = this;
  InitMDCAttribs();
  ChangedRects.SetLength(10);
  PixPoints.SetLength(1000);
  PDPoints.SetLength(1000);
  PDTypes.SetLength(1000);
  ClipPartSizes.SetLength(5);
  ClipFParts.SetLength(5);
  ClipDParts.SetLength(5);
  CurXForm = N_AffCoefs6ToXForm(N_DefAffCoefs6);
  PClipRect.Left = N_NotAnInteger;
  // The caches start at values no real request uses, so the first pen and brush calls below reach
  // the device. The resets must stay ahead of those calls.
  CurPenColor = CurPenPixWidth = CurBrushColor = N_NotAnInteger;
  CurTextColor = CurBkColor = CurCharExtra = CurBreakExtra = CurBreakCount = N_NotAnInteger;
  CurPenLSUWidth = N_NotAFloat;
  ExtendLastPixel = uint8_t(1 - N_WinNT5Flag);
  SetPenAttribs(0, 0, 1.0f);
  SetBrushAttribs(0xFFFFFF);
  DefClipRgn = N_WinNT5Flag ? TRect{-10000, -10000, 3500000 - 1, 3500000 - 1} : TRect{-50000, -50000, 50000 - 1, 50000 - 1};
}

TN_OCanvas::~TN_OCanvas() { LiveCanvases().erase(serial_); }

void TN_OCanvas::InitMDCAttribs() {
  P3_ASSERT(dev_, "HMDC Err!");
  // Cleared first so that SetAdvancedMode(true) does not return at its equality test; after that
  // call RBCorrection is 0.
  AdvancedMode = 0;
  RBCorrection = 1;
  dev_->SetGraphicsMode(false);
  SetAdvancedMode(true);
  UseWorldTransform = 0;
  UseAffCoefs6 = 0;
  // The platform accepts a world transform only in the advanced graphics mode, so this follows the
  // mode switch.
  dev_->SetWorldTransform(XFORM{});
  // The text background becomes transparent; the cache must not claim
  // another colour is set.
  dev_->SetBkColor(-1);
  CurBkColor = N_NotAnInteger;
}

void TN_OCanvas::SetAdvancedMode(bool On) {
  if (On == (AdvancedMode != 0)) return;
  AdvancedMode = On;
  // In the compatible mode the platform leaves out the right and bottom edges of a rectangle, in
  // the advanced mode it draws them. The correction of 1 or 0 makes both cover the same pixels.
  RBCorrection = On ? 0 : 1;
  dev_->SetGraphicsMode(On);
}

void TN_OCanvas::SetCurCRectSize(int32_t Width, int32_t Height, uint8_t PixFmt) {
  // Format 0 means the current format once the canvas has a size, and the default format before
  // that.
  const uint8_t fmt = PixFmt ? PixFmt : sized_ ? CPixFmt : N_DefPixFmt;
  // An unchanged size and format returns before the raster is set again, so the present picture
  // stays.
  if (sized_ && Width == CCRSize.X && Height == CCRSize.Y && fmt == CPixFmt) return;
  P3_ASSERT(Width > 0 && Height > 0, "Bad CCRSize");
  P3_ASSERT(fmt == pf1bit || fmt == pf4bit || fmt == pf8bit || fmt == pf16bit || fmt == pf24bit || fmt == pf32bit,
            "Bad PixFmt");
  CCRSize = {Width, Height};
  // The rectangle includes its last pixel: 100 by 50 gives 0, 0, 99, 49.
  CurCRect = {0, 0, Width - 1, Height - 1};
  CPixFmt = fmt;
  dev_->SetRaster(Width, Height, fmt);
  sized_ = true;
}

// Records the geometry only; the device is not called, so it must already have a raster of this
// size and format. A later SetCurCRectSize with the same values then does nothing.
void TN_OCanvas::AttachRaster(int32_t Width, int32_t Height, uint8_t PixFmt) {
  CCRSize = {Width, Height};
  CurCRect = {0, 0, Width - 1, Height - 1};
  CPixFmt = PixFmt;
  sized_ = true;
}

// ---- coordinates ----

void TN_OCanvas::SetCoefsByRects(const TFRect& U, const TRect& P, uint8_t Mode) {
  const int64_t w = int64_t(P.Right) - P.Left + 1, h = int64_t(P.Bottom) - P.Top + 1;
  // An empty rectangle or an unknown mode leaves the previous maps in force; the divisions below
  // rely on this exit.
  if (U.Left == U.Right || U.Top == U.Bottom || w == 0 || h == 0 || Mode > 4) return;
  // The user rectangle is drawn in by 0.45 pixel on each side before it is mapped to the first and
  // last pixel. With user 0 to 100 on pixels 0 to 99, user 0 maps to about -0.45 and 100 to about
  // 99.45, so both edges still round to pixels inside the rectangle.
  const double dx = (double(U.Right) - U.Left) * 0.45 / double(w);
  const double dy = (double(U.Bottom) - U.Top) * 0.45 / double(h);
  TDRect ud{U.Left + dx, U.Top + dy, U.Right - dx, U.Bottom - dy};
  const TDRect pd{double(P.Left), double(P.Top), double(P.Right), double(P.Bottom)};
  if (Mode <= 2) {
    // Swapping top and bottom turns the vertical axis over; modes 0 and 2 map alike.
    if (Mode == 1) std::swap(ud.Top, ud.Bottom);
    U2P = N_CalcAffCoefs4ByDRects(ud, pd);
    P2U = N_CalcAffCoefs4ByDRects(pd, ud);
    U2P6 = P2U6 = N_DefAffCoefs6;
    UseAffCoefs6 = 0;
    return;
  }
  // Three corners fix a map that includes a turn. Mode 3 sends the top edge to the left side, a
  // quarter turn counter-clockwise; mode 4 sends it to the right side, clockwise.
  const TN_3DPArray us{TDPoint{ud.Left, ud.Top}, TDPoint{ud.Right, ud.Top}, TDPoint{ud.Left, ud.Bottom}};
  TN_3DPArray ps;
  if (Mode == 3)
    ps = {TDPoint{pd.Left, pd.Bottom}, TDPoint{pd.Left, pd.Top}, TDPoint{pd.Right, pd.Bottom}};
  else
    ps = {TDPoint{pd.Right, pd.Top}, TDPoint{pd.Right, pd.Bottom}, TDPoint{pd.Left, pd.Top}};
  U2P6 = N_CalcAffCoefs6(us, ps);
  P2U6 = N_CalcAffCoefs6(ps, us);
  // Only one pair of maps is in use at a time. The other is reset to its default, and UseAffCoefs6
  // tells which one applies.
  U2P = P2U = N_DefAffCoefs4;
  UseAffCoefs6 = 1;
}

void TN_OCanvas::SetURects(const TRect& R) {
  // Needs the maps already set, as both limits are pixel rectangles carried back to user
  // coordinates. Clipping to this one keeps user polygons within about 13000 pixels of the origin.
  MaxUClipRect = N_AffConvIRectToFRect(P2U, TRect{-13000, -13000, 13000, 13000});
  UClipRect = EnlargeURect(N_AffConvIRectToFRect(P2U, R), 50);
}

void TN_OCanvas::SetCoefsAndURects(const TFRect& U, const TRect& P, uint8_t Mode) {
  SetCoefsByRects(U, P, Mode);
  SetURects(P);
}

void TN_OCanvas::SetScaledCoefs(const TFRect& U, const TRect& P, uint8_t Mode) {
  TFRect u = U;
  // The copy is fitted to the pixel rectangle's aspect before the maps are made; the caller's
  // rectangle does not change.
  N_AdjustFRectByAspect(1, u, N_IRectAspect(P) * UAspectCoef * PixAspectCoef);
  SetCoefsByRects(u, P, Mode);
  SetURects(P);
}

TFRect TN_OCanvas::EnlargeURect(const TFRect& U, int32_t N) const {
  // The margin is added in pixels. Normalising comes first because a flipped axis gives a top
  // below the bottom, and the margin would then shrink the rectangle.
  TRect r = N_NormalizeIRect(N_AffConvFRectToIRect(U2P, U));
  r = {p3::CheckedSub32(r.Left, N), p3::CheckedSub32(r.Top, N), p3::CheckedAdd32(r.Right, N),
       p3::CheckedAdd32(r.Bottom, N)};
  return N_AffConvPixRectToFRect(P2U, r);
}

int32_t TN_OCanvas::LSUToPix(float S) const { return ngeom::Round(LineLSUPix * S); }

int32_t TN_OCanvas::LSUToPix1(float S) const {
  // The sign is dropped and the result is at least 1, so thin lines stay visible: 0.1 units at 2
  // pixels per unit is 0.2, which becomes 1. LSUToPix can give 0 or less.
  const int32_t p = ngeom::Round(std::fabs(double(S)) * LineLSUPix);
  return p == 0 ? 1 : p;
}

void TN_OCanvas::SetPClipRect(const TRect& R) {
  PClipRect = R;
  // The marker in Left means no clipping, except that a canvas of type 4 falls back to the default
  // clip region.
  if (R.Left == N_NotAnInteger)
    dev_->SetClipRect(OCanvType == 4 ? &DefClipRgn : nullptr);
  else
    dev_->SetClipRect(&R);
}

// ---- buffer and changed rectangles ----

void TN_OCanvas::CreateBufCopy() {
  // An existing buffer is kept with its contents; use CopyMainToBuf to refresh it.
  if (dev_->HasBuffer() || CCRSize.X == 0) return;
  P3_ASSERT(dev_->MakeBuffer(), "Bad HBDS");
  dev_->CopyRaster(true, nullptr);
}

void TN_OCanvas::CopyMainToBuf() { dev_->CopyRaster(true, nullptr); }
void TN_OCanvas::CopyBufToMain() { dev_->CopyRaster(false, nullptr); }

void TN_OCanvas::SaveRectsToBuf() {
  for (int32_t i = 0; i < NumChangedRects; ++i) dev_->CopyRaster(true, &ChangedRects[i]);
}

void TN_OCanvas::RestoreRectsFromBuf() {
  for (int32_t i = 0; i < NumChangedRects; ++i) dev_->CopyRaster(false, &ChangedRects[i]);
}

void TN_OCanvas::StartRectsRecording() {
  // The buffer must exist before areas are restored from it. A new one is a copy of the present
  // picture, so the first restore changes nothing visible.
  if (!dev_->HasBuffer()) CreateBufCopy();
  RestoreRectsFromBuf();
  NumFixedRects = NumChangedRects;
  RecordRects = 1;
}

void TN_OCanvas::FixRecordedRects() {
  NumFixedRects = NumChangedRects;
  // Saving the recorded areas makes what was drawn there part of the buffer, so later restores
  // bring it back instead of wiping it.
  SaveRectsToBuf();
}

void TN_OCanvas::Record(const TRect& R) {
  if (RecordRects) N_AddIRect(ChangedRects, NumChangedRects, R);
}

// ---- attributes ----

int32_t TN_OCanvas::DevColor(int32_t C) const { return C >= 0 && CPixFmt == pf16bit ? N_RoundColorTo16Bit(C) : C; }

void TN_OCanvas::SetPenAttribs(int32_t Color, int32_t Style, float Width, const float* Dashes, int32_t NDashes) {
  // The pixel dashes take part in the comparison: a request differing only
  // in its pattern must not keep the old pen.
  std::vector<int32_t> dashes;
  if (NDashes >= 2) {
    dashes.resize(size_t(NDashes));
    // Even entries, the dashes, lose one pixel and odd entries, the gaps, gain one: 4 and 4 at one
    // pixel per unit become 3 and 5.
    for (int32_t i = 0; i < NDashes; ++i) dashes[size_t(i)] = LSUToPix(Dashes[i]) + 2 * (i % 2) - 1;
  }
  const bool keep = (Color == -2 && Width == -2) || (Color == CurPenColor && Width == CurPenLSUWidth);
  if (keep && Style == CurPenStyle && dashes == curDashes_) return;
  // The -2 placeholders are resolved only after the comparison, so what gets cached below is a
  // real colour and width.
  if (Color == -2) Color = CurPenColor;
  if (Width == -2) Width = CurPenLSUWidth;
  N_CheckColor(Color);
  CurPenColor = Color;
  CurPenLSUWidth = Width;
  CurPenStyle = Style;
  curDashes_ = dashes;
  // No pen is selected, and CurPenPixWidth keeps its earlier value. Code that uses the width must
  // look at the colour as well, as DrawPixRoundRect does.
  if (Color == -1) {
    dev_->SelectPen(TN_DevPen{-1, 0, 1, {}});
    return;
  }
  CurPenPixWidth = LSUToPix1(Width);
  int32_t s = Style;
  // The platform's cosmetic pens are one pixel wide, so wider lines need a geometric pen; a style
  // or a dash pattern selects one too.
  if (CurPenPixWidth > 1 || Style != 0 || NDashes >= 2) s |= PS_GEOMETRIC;
  if (NDashes < 2) {
    // Without a pattern the line is solid whatever style bits were passed; the other bits, such as
    // caps and joins, stay.
    s &= ~PS_STYLE_MASK;
  } else {
    s = (s & ~PS_STYLE_MASK) | PS_USERSTYLE;
    if (PenDashes.Length() < NDashes + 4) PenDashes.SetLength(NDashes + 4);
    for (int32_t i = 0; i < NDashes; ++i) PenDashes[i] = dashes[size_t(i)];
  }
  dev_->SelectPen(TN_DevPen{DevColor(Color), s, CurPenPixWidth, dashes});
}

void TN_OCanvas::SetPenAttribsByStr(int32_t Color, std::string_view Text) {
  std::string t(Text);
  // The text holds width, style, then dashes: "2 0 5 3" is width 2, style 0 and the pattern 5, 3.
  // Without a width, 1 is used and the rest is not read.
  float width = N_ScanFloat(t);
  int32_t style = 0;
  std::vector<float> dashes;
  if (width == N_NotAFloat) {
    width = 1.0f;
  } else {
    const int32_t s = N_ScanInteger(t);
    if (s != N_NotAnInteger) {
      style = s;
      for (float d = N_ScanFloat(t); d != N_NotAFloat; d = N_ScanFloat(t)) dashes.push_back(d);
      // A pattern needs a dash and a gap, so a lone number is dropped and the line stays solid.
      if (dashes.size() < 2) dashes.clear();
    }
  }
  SetPenAttribs(Color, style, width, dashes.data(), int32_t(dashes.size()));
}

void TN_OCanvas::SetBrushAttribs(int32_t Color) {
  if (Color == CurBrushColor || Color == -2) return;
  N_CheckColor(Color);
  CurBrushColor = Color;
  dev_->SelectBrush(DevColor(Color));
}

void TN_OCanvas::SetFontAttribs(int32_t TextColor, int32_t BkColor, int32_t BreakExtra, int32_t BreakCount) {
  // Text colour -1 leaves at once, so the background colour and the justification are not changed
  // either.
  if (TextColor == -1) return;
  if (TextColor != CurTextColor && TextColor != -2) {
    N_CheckColor(TextColor);
    CurTextColor = TextColor;
    dev_->SetTextColor(DevColor(TextColor));
  }
  SetBkColorAttr(BkColor);
  if (BreakExtra == CurBreakExtra && BreakCount == CurBreakCount) return;
  CurBreakExtra = BreakExtra;
  CurBreakCount = BreakCount;
  dev_->SetTextJustification(BreakExtra, BreakCount);
}

void TN_OCanvas::SetBkColorAttr(int32_t Color) {
  if (Color == CurBkColor || Color == -2) return;
  N_CheckColor(Color);
  CurBkColor = Color;
  dev_->SetBkColor(DevColor(Color));
}

// ---- rectangles ----

void TN_OCanvas::DrawPixRect(const TRect& R) {
  dev_->Rectangle(R.Left, R.Top, p3::CheckedAdd32(R.Right, RBCorrection), p3::CheckedAdd32(R.Bottom, RBCorrection));
  if (RecordRects)
    Record({p3::CheckedSub32(R.Left, 2), p3::CheckedSub32(R.Top, 2), p3::CheckedAdd32(R.Right, 2),
            p3::CheckedAdd32(R.Bottom, 2)});
}

void TN_OCanvas::DrawUserRect(const TFRect& R) { DrawPixRect(N_AffConvFRectToIRect(U2P, R)); }

void TN_OCanvas::FillPixRect(const TRect& R) {
  if (CurBrushColor == -1) return;
  // Colour -2 leaves the choice to the brush chosen earlier with SetBrushAttribs.
  dev_->FillRect({R.Left, R.Top, p3::CheckedAdd32(R.Right, 1), p3::CheckedAdd32(R.Bottom, 1)}, -2);
  Record(R);
}

void TN_OCanvas::ClearSelf(int32_t Color) {
  // The brush stays on Color afterwards; with -2 the canvas is cleared with the brush already set.
  SetBrushAttribs(Color);
  DrawPixRect(CurCRect);
}

void TN_OCanvas::DrawPixRoundRect(const TRect& R, TPoint Radius, int32_t FillColor, int32_t BorderColor,
                                  float BorderWidth) {
  if (FillColor == -1 && BorderColor == -1) return;
  SetBrushAttribs(FillColor);
  SetPenAttribs(BorderColor, 0, BorderWidth);
  const int32_t p = CurPenPixWidth;
  // The platform centres the pen on the outline, so the outline moves inwards to keep the border
  // inside R: width 5 moves it 2 on every side, width 4 moves it 2 at left and top and 1 at right
  // and bottom. Without a border h is -1, which adds the pixel a missing pen would leave
  // unpainted.
  const int32_t g = BorderColor == -1 ? 0 : p / 2, h = BorderColor == -1 ? -1 : (p - 1) / 2;
  using p3::CheckedAdd32, p3::CheckedSub32;
  dev_->RoundRect(CheckedAdd32(R.Left, g), CheckedAdd32(R.Top, g), CheckedAdd32(CheckedSub32(R.Right, h), RBCorrection),
                  CheckedAdd32(CheckedSub32(R.Bottom, h), RBCorrection), p3::CheckedMul32(2, Radius.X),
                  p3::CheckedMul32(2, Radius.Y));
  Record(R);
}

void TN_OCanvas::DrawDashedRect(const TRect& R, int32_t DashLSU, int32_t BaseColor, int32_t DashColor) {
  auto frame = [&] {
    // Five points close the frame; the sixth place is for the end point DrawPixPolyline may add.
    if (PixPoints.Length() < 6) PixPoints.SetLength(N_NewLength(6));
    const TPoint f[5] = {{R.Left, R.Top}, {R.Right, R.Top}, {R.Right, R.Bottom}, {R.Left, R.Bottom}, {R.Left, R.Top}};
    for (int i = 0; i < 5; ++i) PixPoints[i] = f[i];
    DrawPixPolyline(PixPoints, 5);
  };
  // The solid frame goes first and the dashes over it, so BaseColor shows in the gaps. LSUToPix1
  // keeps the 0.1 width at one pixel or more.
  SetPenAttribs(BaseColor, 0, 0.1f);
  frame();
  const float d[2] = {float(DashLSU), float(DashLSU)};
  SetPenAttribs(DashColor, 0, 0.1f, d, 2);
  frame();
}

void TN_OCanvas::FillCRects(const TN_CRect* Rects, int32_t N) {
  for (int32_t i = 0; i < N; ++i) {
    // Colour -1 makes FillPixRect skip the entry, and -2 repeats the colour of the entry before.
    SetBrushAttribs(Rects[i].Color);
    FillPixRect(Rects[i].Rect);
  }
}

void TN_OCanvas::DrawPixRectByAttribs(const TRect& Rect, int32_t AttrType, void* Attribs) {
  if (AttrType == 0) AttrType = *static_cast<const int32_t*>(Attribs);
  if (AttrType == 2) {
    const int32_t n = *static_cast<const int32_t*>(Attribs);
    // A list is a four-byte count followed by entries of a four-byte type and a TN_RectAttr. The
    // types must be 1, so lists cannot be nested.
    auto* p = static_cast<uint8_t*>(Attribs) + 4;
    for (int32_t i = 0; i < n; ++i, p += 4 + sizeof(TN_RectAttr)) {
      P3_ASSERT(*reinterpret_cast<const int32_t*>(p) == 1, "Bad AttrType");
      DrawPixRectByAttribs(Rect, 1, p + 4);
    }
    return;
  }
  if (AttrType != 1) return;
  TN_RectAttr& a = *static_cast<TN_RectAttr*>(Attribs);
  using p3::CheckedAdd32, p3::CheckedSub32;
  const int32_t flags = a.RAFlags & 0xFF;
  if ((flags & 0x10) && a.RAFillColor != -1) {
    N_CheckColor(a.RAFillColor);
    // The fill covers Rect itself; RAEnlarge affects only the saved pixels and the border.
    dev_->FillRect({Rect.Left, Rect.Top, CheckedAdd32(Rect.Right, 1), CheckedAdd32(Rect.Bottom, 1)}, a.RAFillColor);
  }
  const int32_t e = LSUToPix(a.RAEnlarge);
  TRect r{CheckedSub32(Rect.Left, e), CheckedSub32(Rect.Top, e), CheckedAdd32(Rect.Right, e), CheckedAdd32(Rect.Bottom, e)};
  if (flags & 0x20) {
    // The first call saves the pixels and keeps the handle in the attributes, later calls put them
    // back. The same attribute record must therefore be passed again, with its handle intact.
    if (a.RABitmap == 0)
      a.RABitmap = dev_->SaveBits(r);
    else
      dev_->PutBits(a.RABitmap, r.Left, r.Top);
  }
  const int32_t place = flags & 0x0F;
  if (place != 0 && a.RABorderColor != -1) {
    N_CheckColor(a.RABorderColor);
    const int32_t b = LSUToPix(a.RABorderWidth);
    // Placement 1 starts the border at the edge, 2 half its width outside and higher values its
    // full width outside. For b = 4 that is 0, 2 or 4 pixels out, and the strips below are b + 1 =
    // 5 pixels thick.
    const int32_t o = place == 1 ? 0 : place == 2 ? b / 2 : b;
    r = {CheckedSub32(r.Left, o), CheckedSub32(r.Top, o), CheckedAdd32(CheckedAdd32(r.Right, o), 1),
         CheckedAdd32(CheckedAdd32(r.Bottom, o), 1)};
    const int32_t t = CheckedAdd32(b, 1);
    const int32_t c = a.RABorderColor;
    dev_->FillRect({r.Left, r.Top, r.Right, CheckedAdd32(r.Top, t)}, c);
    dev_->FillRect({CheckedSub32(r.Right, t), r.Top, r.Right, r.Bottom}, c);
    dev_->FillRect({r.Left, CheckedSub32(r.Bottom, t), r.Right, r.Bottom}, c);
    dev_->FillRect({r.Left, r.Top, CheckedAdd32(r.Left, t), r.Bottom}, c);
  }
  Record(r);
}

// ---- polylines, polygons, paths ----

void TN_OCanvas::DrawPixPolyline(TN_IPArray& P, int32_t N) {
  if (N < 1) return;
  // The platform leaves out the last pixel of a one-pixel polyline, so a short extra step is added
  // to get the real end point drawn. The step is written into the caller's array behind its N
  // points.
  if (ExtendLastPixel && CurPenPixWidth == 1) {
    if (P.Length() < N + 1) P.SetLength(N + 1);
    // Taken after SetLength, which may move the points.
    TPoint* p = P.data();
    p[N] = {p3::CheckedAdd32(p[N - 1].X, 1), p3::CheckedAdd32(p[N - 1].Y, 1)};
    // If the step would land in the first point's column it goes left instead: last X 4 and first
    // X 5 give 3, not 5.
    if (p[N].X == p[0].X) p[N].X = p3::CheckedSub32(p[N - 1].X, 1);
    ++N;
  }
  dev_->Polyline(P.data(), N);
  if (RecordRects) N_AddIPointsEnvRect(P, N, ChangedRects, NumChangedRects, CurPenPixWidth);
}

void TN_OCanvas::DrawPixPoints(int32_t N) {
  if (Path.IsOpen()) {
    // Inside a path bracket the points become a figure of the path (closed
    // in polygon mode), as the platform's polylines and polygons do.
    if (N < 1) return;
    if (PDTypes.Length() < N) PDTypes.SetLength(N_NewLength(N));
    uint8_t* t = PDTypes.data();
    t[0] = PT_MOVETO;
    for (int32_t i = 1; i < N; ++i) t[i] = PT_LINETO;
    if (!PolylineMode && N > 1) t[N - 1] |= PT_CLOSEFIGURE;
    Path.PolyDraw(PixPoints.data(), t, N);
    return;
  }
  if (PolylineMode)
    dev_->Polyline(PixPoints.data(), N);
  else
    dev_->Polygon(PixPoints.data(), N);
  if (RecordRects) N_AddIPointsEnvRect(PixPoints, N, ChangedRects, NumChangedRects, CurPenPixWidth);
}

namespace {

// Converts and draws a point sequence, or clips it by MaxUClipRect first.
template <class Pt, class Parts, class ConvFn, class LineClip, class RingClip>
void DrawUserSeq(TN_OCanvas& C, bool Whole, const Pt* P, int32_t N, Parts& ClipParts, ConvFn Conv, LineClip ClipLine,
                 RingClip ClipRing, const std::function<void(int32_t)>& Draw) {
  if (N < 1) return;
  auto drawOne = [&](const Pt* Q, int32_t M) {
    if (M < 1) return;
    // The old points are not needed, so a new array replaces the short one instead of being grown
    // with its contents.
    if (C.PixPoints.Length() < std::max(M, 2)) C.PixPoints = TN_IPArray(N_NewLength(std::max(M, 2)));
    if (N_DrawTimers) N_DrawTimers->Start(11);
    // The count drawn is the one the conversion answers, not M.
    const int32_t n = Conv(C.U2P, M, Q, C.PixPoints.data());
    if (N_DrawTimers) N_DrawTimers->Stop(11);
    if (N_DrawTimers) N_DrawTimers->Start(12);
    Draw(n);
    if (N_DrawTimers) N_DrawTimers->Stop(12);
  };
  if (Whole) {
    drawOne(P, N);
    return;
  }
  if (N_DrawTimers) N_DrawTimers->Start(10);
  // A ring must be cut into closed parts to be filled, a line into open ones. Each resulting part
  // is converted and drawn by itself, reusing PixPoints, so a part must be drawn before the next
  // is converted.
  const int32_t k = C.ClipAsLine ? ClipLine(C.MaxUClipRect, P, N, C.ClipPartSizes, ClipParts)
                                 : ClipRing(C.MaxUClipRect, 0, P, N, C.ClipPartSizes, ClipParts);
  if (N_DrawTimers) N_DrawTimers->Stop(10);
  for (int32_t i = 0; i < k; ++i) drawOne(ClipParts[i].data(), C.ClipPartSizes[i]);
}

bool EnvInside(const TFRect* Env, const TFRect& Max) {
  // The address test comes first because the marker's values are no envelope. A null or unset
  // envelope answers false, which sends the points through clipping.
  if (Env == N_UserPolyInside) return true;
  return Env && Env->Left != N_NotAFloat && !N_FRectNotWithin(*Env, Max);
}

}  // namespace

// ClipAsLine chooses how the points are cut and PolylineMode how they are drawn; callers have to
// set the two to agree.
void TN_OCanvas::DrawUserDPoly(const TFRect* Env, const TDPoint* P, int32_t N) {
  DrawUserSeq(*this, EnvInside(Env, MaxUClipRect), P, N, ClipDParts, N_AffConvDPointsToIPoints, N_ClipDLineByRect,
              N_ClipDRingByRect, [this](int32_t n) { DrawPixPoints(n); });
}

void TN_OCanvas::DrawUserFPoly(const TFRect* Env, const TFPoint* P, int32_t N) {
  DrawUserSeq(*this, EnvInside(Env, MaxUClipRect), P, N, ClipFParts, N_AffConvFPointsToIPoints, N_ClipFLineByRect,
              N_ClipFRingByRect, [this](int32_t n) { DrawPixPoints(n); });
}

void TN_OCanvas::DrawEnvUserDPoly(const TFRect& Env, const TDPoint* P, int32_t N) { DrawUserDPoly(&Env, P, N); }

void TN_OCanvas::DrawUserDPolyline(const TDPoint* P, int32_t N, int32_t Color, float Width) {
  SetPenAttribs(Color, 0, Width);
  TFRect env{N_NotAFloat, 0, 0, 0};
  if (N > 0) env = N_CalcDPointsEnvRect(P, N);
  DrawEnvUserDPoly(env, P, N);
}

void TN_OCanvas::DrawUserFPointsGrid(const TFPoint* P, int32_t NX, int32_t NY) {
  if (NX < 1 || NY < 1) return;
  // Rows are contiguous and drawn in place; columns are gathered into a buffer first. The marker
  // skips clipping, so the caller must keep the grid inside MaxUClipRect.
  for (int32_t i = 0; i < NY; ++i) DrawUserFPoly(N_UserPolyInside, P + int64_t(i) * NX, NX);
  std::vector<TFPoint> col(static_cast<size_t>(NY));
  for (int32_t j = 0; j < NX; ++j) {
    for (int32_t i = 0; i < NY; ++i) col[size_t(i)] = P[int64_t(i) * NX + j];
    DrawUserFPoly(N_UserPolyInside, col.data(), NY);
  }
}

void TN_OCanvas::DrawCurPath(int32_t FillColor, int32_t BorderColor, float BorderWidth, int32_t Style,
                             const float* Dashes, int32_t NDashes) {
  if (FillColor == -1) {
    SetPenAttribs(BorderColor, Style, BorderWidth, Dashes, NDashes);
    dev_->DrawPath(Path, true, false);
    return;
  }
  SetBrushAttribs(FillColor);
  // A fill without a border returns before the pen is touched, so the current pen stays selected.
  if (BorderColor == -1) {
    dev_->DrawPath(Path, false, true);
    return;
  }
  SetPenAttribs(BorderColor, Style, BorderWidth, NDashes ? Dashes : nullptr, NDashes);
  dev_->DrawPath(Path, true, true);
}

// Finds the ends A and B of a short segment through P1, across the line from P1 to P2, as long as
// the line is wide. Widths of one pixel or less give P1 twice; 2 and 3 pixels step along one axis,
// chosen by the line's main direction.
void TN_OCanvas::CalcWidthSegment(TPoint P1, TPoint P2, float Width, TPoint& A, TPoint& B) const {
  const double e = LineLSUPix * Width;
  const int32_t m = ngeom::Round(e);
  const double dx = double(P2.X) - P1.X, dy = double(P2.Y) - P1.Y;
  A = B = P1;
  if (m <= 1) return;
  if (m == 2) {
    if (std::fabs(dx) > std::fabs(dy))
      A = {P1.X, P1.Y - 1};
    else
      A = {P1.X - 1, P1.Y};
    return;
  }
  if (m == 3) {
    if (std::fabs(dx) <= std::fabs(dy)) {
      A = {P1.X - 1, P1.Y};
      B = {P1.X + 1, P1.Y};
    } else {
      A = {P1.X, P1.Y - 1};
      B = {P1.X, P1.Y + 1};
    }
    return;
  }
  const double l = std::sqrt(dx * dx + dy * dy);
  // Equal points have no direction, so both ends stay at P1 and the division below is avoided.
  if (l == 0) return;
  const double k = (e - 1) / l;
  // The width less one pixel is laid out across the line; for a line along X of width 5 the Y
  // offsets are -2 and 2. The factor 0.5001 settles exact halves: width 4 gives -2 and 1, again
  // four pixels. B is measured from A, so rounding A does not alter the length.
  A = {p3::CheckedAdd32(P1.X, ngeom::Round(dy * 0.5001 * k)), p3::CheckedAdd32(P1.Y, ngeom::Round(-dx * 0.5001 * k))};
  B = {p3::CheckedSub32(A.X, ngeom::Round(dy * k)), p3::CheckedSub32(A.Y, ngeom::Round(-dx * k))};
}

// ---- pictures ----

void TN_OCanvas::DrawPixDIB(const TN_DIBBase& DIB, TRect D, TRect S) {
  const TPoint sz = DIB.DIBSizeXY();
  using p3::CheckedAdd32, p3::CheckedSub32;
  // A right or bottom of -1 takes the picture's own size: 640 pixels from left 10 end at 649. D
  // and S are copies, so the caller's rectangles stay as they were.
  if (D.Right == -1) D.Right = CheckedAdd32(D.Left, sz.X - 1);
  if (D.Bottom == -1) D.Bottom = CheckedAdd32(D.Top, sz.Y - 1);
  // The source is cut at the picture's last column and row; -1 selects everything up to them.
  if (S.Right == -1 || S.Right >= sz.X) S.Right = sz.X - 1;
  if (S.Bottom == -1 || S.Bottom >= sz.Y) S.Bottom = sz.Y - 1;
  dev_->StretchDIB(D.Left, D.Top, CheckedAdd32(CheckedSub32(D.Right, D.Left), 2),
                   CheckedAdd32(CheckedSub32(D.Bottom, D.Top), 2), S.Left, S.Top,
                   CheckedAdd32(CheckedSub32(S.Right, S.Left), 2), CheckedAdd32(CheckedSub32(S.Bottom, S.Top), 2), DIB);
  Record(D);
}

void TN_OCanvas::DrawUserDIB(const TN_DIBBase& DIB, const TFRect& Dst, const TRect& Src) {
  DrawPixDIB(DIB, N_AffConvFRectToIRect(U2P, Dst), Src);
}
