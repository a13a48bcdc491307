// The recording device: a canvas device that draws nothing and lists every
// call as a line of text, counts the pens, brushes and fonts it was asked to
// make and keeps the state a real device would hold. The canvas tests check
// the attribute caches and the primitives' device calls with it.
#pragma once
#include "draw/canvas_device.h"

class TN_RecordingDevice : public TN_CanvasDevice {
public:
  std::vector<std::string> Calls;  // "Polyline 0,0 10,0", "SelectPen 255 0 1 []" ...
  int32_t PensMade = 0, BrushesMade = 0, FontsMade = 0, FontsDeleted = 0;
  // What is selected.
  TN_DevPen Pen;
  int32_t BrushColor = -1, TextColor = 0, BkColor = -1, CharExtra = 0;
  uint32_t TextAlign = TA_TOP;
  TN_DevFontTable Fonts;
  bool Advanced = false;
  bool Clipped = false;
  int32_t Rop2 = N_rop2Copy;
  TRect ClipRect{};
  TPoint Size{0, 0};
  uint8_t PixFmt = 0;
  // Extents: a character is CharWidth pixels of the font's height in
  // 1/100 (at least 1), its height abs(lfHeight) (16 without a font).
  int32_t CharWidth = 50;

  void Clear() { Calls.clear(); }
  // The calls whose text starts with Prefix.
  int32_t Count(std::string_view Prefix) const;

  void SetRaster(int32_t Width, int32_t Height, uint8_t PixFmt) override;
  bool MakeBuffer() override;
  bool HasBuffer() const override { return buffer_; }
  void CopyRaster(bool MainToBuffer, const TRect* R) override;
  void SetGraphicsMode(bool Advanced) override;
  void SetWorldTransform(const XFORM& X) override;
  void SelectPen(const TN_DevPen& Pen) override;
  void SelectBrush(int32_t Color) override;
  void SetTextColor(int32_t Color) override;
  void SetBkColor(int32_t Color) override;
  void SetTextJustification(int32_t Extra, int32_t Count) override;
  void SetCharExtra(int32_t Extra) override;
  uint32_t SetTextAlign(uint32_t Align) override;
  void SetClipRect(const TRect* R) override;
  void SetROP2(int32_t Mode) override;
  void Rectangle(int32_t L, int32_t T, int32_t R, int32_t B) override;
  void FillRect(const TRect& R, int32_t Color) override;
  void RoundRect(int32_t L, int32_t T, int32_t R, int32_t B, int32_t W, int32_t H) override;
  void Polyline(const TPoint* P, int32_t N) override;
  void Polygon(const TPoint* P, int32_t N) override;
  void DrawPath(const p3::PathRecorder& Path, bool Stroke, bool Fill) override;
  void StretchDIB(int32_t DX, int32_t DY, int32_t DW, int32_t DH, int32_t SX, int32_t SY, int32_t SW, int32_t SH,
                  const TN_DIBBase& DIB) override;
  int32_t CreateFont(const LOGFONT& F) override;
  int32_t SelectFont(int32_t H) override;
  bool DeleteFont(int32_t H) override;
  bool GetFont(int32_t H, LOGFONT& F) const override;
  TPoint TextExtent(std::string_view Text) override;
  // Of the height TextExtent gives: four fifths ascent, one fifth descent.
  void FontAscDesc(int32_t& Ascent, int32_t& Descent) override;
  void TextOut(int32_t X, int32_t Y, std::string_view Text) override;
  int32_t SaveBits(const TRect& R) override;
  void PutBits(int32_t H, int32_t X, int32_t Y) override;
  int32_t GetPixel(int32_t X, int32_t Y) const override { return -1; }

private:
  void Add(std::string S) { Calls.push_back(std::move(S)); }
  bool buffer_ = false;
  int32_t nextBits_ = 1;
};
