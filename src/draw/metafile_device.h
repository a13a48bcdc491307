// The metafile device: a canvas device (canvas kind 4) that turns every call
// of the canvas into enhanced-metafile records, written field by field into
// a byte buffer of its own, with the metafile's object table kept here. The
// drawing context makes one for an EMF export and takes the bytes from
// Finish(); the tests read the records back.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "draw/canvas_device.h"

// How text is measured: the extent (advance, ascent + descent) of Text
// (CP1251) in the logical font F. Without one the device estimates from
// the font's height.
using TN_TextMeasure = std::function<TPoint(const LOGFONT& F, std::string_view Text)>;

class TN_MetafileDevice final : public TN_CanvasDevice {
public:
  // A metafile of PixSize pixels (the header's bounds and reference-device
  // size) measuring Size001mm hundredths of a millimetre (the header's
  // frame; its millimetre size is that rounded).
  TN_MetafileDevice(TPoint PixSize, TPoint Size001mm);
  ~TN_MetafileDevice() override;
  TN_MetafileDevice(const TN_MetafileDevice&) = delete;
  TN_MetafileDevice& operator=(const TN_MetafileDevice&) = delete;

  // Closes the metafile: the end record, then the header's byte, record
  // and handle counts. Answers its bytes; the device is left closed (later
  // drawing calls are ignored, a second Finish answers nothing).
  std::vector<uint8_t> Finish();
  bool Finished() const { return finished_; }
  // Records written so far, the header included.
  int32_t RecordCount() const { return records_; }
  void SetTextMeasure(TN_TextMeasure Measure) { measure_ = std::move(Measure); }

  // ---- the canvas's device interface ----
  // No raster: the raster calls do nothing, HasBuffer and MakeBuffer answer
  // false, GetPixel -1, SaveBits 0.
  void SetRaster(int32_t Width, int32_t Height, uint8_t PixFmt) override {}
  bool MakeBuffer() override { return false; }
  bool HasBuffer() const override { return false; }
  void CopyRaster(bool MainToBuffer, const TRect* R) override {}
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
  // From the measure's height: four fifths ascent, one fifth descent.
  void FontAscDesc(int32_t& Ascent, int32_t& Descent) override;
  void TextOut(int32_t X, int32_t Y, std::string_view Text) override;
  int32_t SaveBits(const TRect& R) override { return 0; }
  void PutBits(int32_t H, int32_t X, int32_t Y) override {}
  int32_t GetPixel(int32_t X, int32_t Y) const override { return -1; }

private:
  struct Impl;
  // Appends a record of Type whose fields Fields writes (nothing once
  // closed) and counts it.
  template <class F>
  void Write(uint32_t Type, F&& Fields);
  // A points record: Short (16-bit points) when they all fit, else Long;
  // its bounds grown by half of BoundsPenWidth.
  void WritePoints(uint32_t Short, uint32_t Long, int32_t BoundsPenWidth, const TPoint* P, int32_t N);
  // A table slot for a new object; freeing one writes its delete record.
  uint32_t NewObject();
  void DeleteObject(uint32_t Ih);
  void WriteBrush(uint32_t Ih, int32_t Color);
  // Selects the object made (or a stock object) and deletes the one held
  // in Slot, which then holds the new one (0 for a stock object).
  void SelectMade(uint32_t& Slot, uint32_t Made);
  TPoint MeasureText(std::string_view Text) const;
  std::unique_ptr<Impl> impl_;
  TN_DevFontTable fonts_;
  TN_TextMeasure measure_;
  int32_t records_ = 0;
  bool finished_ = false;
};

std::unique_ptr<TN_MetafileDevice> N_NewMetafileDevice(TPoint PixSize, TPoint Size001mm);

// Writes the picture sizes into a finished metafile's header: szlDevice =
// DevicePix, szlMillimeters = Millimetres, rclFrame's right and bottom =
// Millimetres * 100. False (nothing written) when Bytes hold no header.
bool N_SetEMFHeaderSizes(std::vector<uint8_t>& Bytes, TPoint DevicePix, TPoint Millimetres);
