// The device interface behind the offscreen canvas: what the canvas asks of
// its memory device context (rasters and buffer, pens, brushes, fonts, clip
// rectangle, rectangles, polylines, paths, DIB stretching, text). The raster
// device (draw/gui) draws on a QImage, the recording device lists the calls
// for tests; the canvas only ever talks to this interface.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "base/array_types.h"
#include "platform/path_recorder.h"
#include "platform/win_types.h"
#include "platform/xform.h"

// Pixel formats (TPixelFormat ordinals).
constexpr uint8_t pf1bit = 1, pf4bit = 2, pf8bit = 3, pf16bit = 5, pf24bit = 6, pf32bit = 7;

// Pen style flags: the style in the low three bits, end caps, joins and the
// pen type.
constexpr int32_t PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_USERSTYLE = 7, PS_STYLE_MASK = 7;
constexpr int32_t PS_ENDCAP_ROUND = 0, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200, PS_ENDCAP_MASK = 0xF00;
constexpr int32_t PS_JOIN_ROUND = 0, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000, PS_JOIN_MASK = 0xF000;
constexpr int32_t PS_GEOMETRIC = 0x10000;

// Text alignment of TextOut's point: the text's top-left, or the left end of
// its baseline.
constexpr uint32_t TA_TOP = 0, TA_BASELINE = 24;

// A pen as the device makes it: colour (-1 the null pen), style flags,
// width in pixels, dash and gap lengths in pixels (user style only).
struct TN_DevPen {
  int32_t Color = 0;
  int32_t Style = 0;
  int32_t Width = 1;
  std::vector<int32_t> Dashes;
  bool operator==(const TN_DevPen&) const = default;
};

// The logical font a font handle is made from. Height above 0 is the cell
// height, below 0 the character height (pixels); escapement in tenths of a
// degree, counter-clockwise.
struct LOGFONT {
  int32_t lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 400;
  uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0;
  uint8_t lfOutPrecision = 0, lfClipPrecision = 0, lfQuality = 0, lfPitchAndFamily = 0;
  std::string lfFaceName = "Arial";  // CP1251
  bool operator==(const LOGFONT&) const = default;
};

// The font handles of a device: made from logical fonts and counted from 1;
// the selected handle is never freed.
class TN_DevFontTable {
public:
  int32_t Create(const LOGFONT& F) {
    fonts_[next_] = F;
    return next_++;
  }
  // The handle selected before.
  int32_t Select(int32_t H) {
    std::swap(H, sel_);
    return H;
  }
  bool Delete(int32_t H) { return H != sel_ && fonts_.erase(H) == 1; }
  bool Get(int32_t H, LOGFONT& F) const {
    auto it = fonts_.find(H);
    if (it == fonts_.end()) return false;
    F = it->second;
    return true;
  }
  int32_t Selected() const { return sel_; }

private:
  std::map<int32_t, LOGFONT> fonts_;
  int32_t next_ = 1, sel_ = 0;
};

// A DIB as the devices see it: its size; the raster device reaches the
// pixels of its own DIB class.
class TN_DIBBase {
public:
  virtual ~TN_DIBBase() = default;
  virtual TPoint DIBSizeXY() const = 0;
  // The packed DIB (header, colour table, bottom-up rows) for devices that
  // write the pixels out; empty when there are none to give.
  virtual std::vector<uint8_t> PackedDIB() const { return {}; }
};

// Drawing modes of SetROP2 (the platform's values).
enum : int32_t { N_rop2Xor = 7, N_rop2Copy = 13 };

class TN_CanvasDevice {
public:
  virtual ~TN_CanvasDevice() = default;

  // ---- rasters ----
  // A new main raster of that size and format (the picture is not kept).
  virtual void SetRaster(int32_t Width, int32_t Height, uint8_t PixFmt) = 0;
  // Makes the buffer raster (of the main one's size and format) once; false
  // when there is no main raster.
  virtual bool MakeBuffer() = 0;
  virtual bool HasBuffer() const = 0;
  // The inclusive rectangle copied between main raster and buffer, to the
  // same place; the whole raster when R is nullptr.
  virtual void CopyRaster(bool MainToBuffer, const TRect* R) = 0;

  // ---- state ----
  // Advanced mode: rectangles include their right and bottom edges;
  // compatible mode leaves them out.
  virtual void SetGraphicsMode(bool Advanced) = 0;
  virtual void SetWorldTransform(const XFORM& X) = 0;
  // Makes and selects a pen; the one it replaces is deleted.
  virtual void SelectPen(const TN_DevPen& Pen) = 0;
  // Makes and selects a solid brush (-1 the null brush).
  virtual void SelectBrush(int32_t Color) = 0;
  virtual void SetTextColor(int32_t Color) = 0;
  // -1 makes the text background transparent.
  virtual void SetBkColor(int32_t Color) = 0;
  virtual void SetTextJustification(int32_t Extra, int32_t Count) = 0;
  virtual void SetCharExtra(int32_t Extra) = 0;
  // TA_TOP or TA_BASELINE for the point of TextOut; answers the one before.
  virtual uint32_t SetTextAlign(uint32_t Align) = 0;
  // Inclusive pixel rectangle; nullptr removes clipping.
  virtual void SetClipRect(const TRect* R) = 0;
  // The drawing mode of lines, figures and paths: N_rop2Copy, or
  // N_rop2Xor (every pixel drawn is XORed with the colour, so the same
  // drawing twice restores the picture). Devices without it draw copies.
  virtual void SetROP2(int32_t Mode) {}

  // ---- drawing ----
  // The platform's Rectangle(L, T, R, B) with the current pen and brush.
  virtual void Rectangle(int32_t L, int32_t T, int32_t R, int32_t B) = 0;
  // Right and bottom exclusive; Color -2 is the selected brush (nothing for
  // the null brush).
  virtual void FillRect(const TRect& R, int32_t Color) = 0;
  // Corner ellipses W wide and H high, rectangle as for Rectangle.
  virtual void RoundRect(int32_t L, int32_t T, int32_t R, int32_t B, int32_t W, int32_t H) = 0;
  // A one-pixel solid pen leaves out the last point's pixel.
  virtual void Polyline(const TPoint* P, int32_t N) = 0;
  // Closed and filled by the selected brush, odd-even rule.
  virtual void Polygon(const TPoint* P, int32_t N) = 0;
  virtual void DrawPath(const p3::PathRecorder& Path, bool Stroke, bool Fill) = 0;
  // Source rows counted from the top; extents as the platform takes them.
  virtual void StretchDIB(int32_t DX, int32_t DY, int32_t DW, int32_t DH, int32_t SX, int32_t SY, int32_t SW,
                          int32_t SH, const TN_DIBBase& DIB) = 0;

  // ---- fonts and text (CP1251) ----
  // A new handle (above 0), counted.
  virtual int32_t CreateFont(const LOGFONT& F) = 0;
  // The handle selected before (0 when none); 0 leaves none selected.
  virtual int32_t SelectFont(int32_t H) = 0;
  // False for an unknown or selected handle (a selected font is never freed).
  virtual bool DeleteFont(int32_t H) = 0;
  virtual bool GetFont(int32_t H, LOGFONT& F) const = 0;
  // Advance by ascent + descent of the selected font.
  virtual TPoint TextExtent(std::string_view Text) = 0;
  // Ascent and descent of the selected font in pixels (text layouts place
  // baselines by them). Without a device's own answer: four fifths and one
  // fifth of the text height.
  virtual void FontAscDesc(int32_t& Ascent, int32_t& Descent) {
    const int32_t h = TextExtent("X").Y;
    Descent = h / 5;
    Ascent = h - Descent;
  }
  // The text at (X, Y) by the text alignment (its top-left, or the left end
  // of its baseline), turned by the font's escapement.
  virtual void TextOut(int32_t X, int32_t Y, std::string_view Text) = 0;

  // A copy of the main raster's inclusive rectangle R (clipped to the
  // raster): a handle above 0; PutBits paints it with its top-left at (X, Y).
  virtual int32_t SaveBits(const TRect& R) = 0;
  virtual void PutBits(int32_t H, int32_t X, int32_t Y) = 0;

  // ---- reading back ----
  // COLORREF of a main raster pixel; -1 outside.
  virtual int32_t GetPixel(int32_t X, int32_t Y) const = 0;
};

// The device a new canvas gets: the canvas device hooks' (draw/hooks.h),
// the recording device while they are empty.
std::unique_ptr<TN_CanvasDevice> N_NewCanvasDevice();
