// The raster device: the canvas's memory device context on a QImage (its own
// or a DIB object's), drawn with QPainter without antialiasing and, for
// one-pixel solid pens, with the platform's own line rule. Installed as the
// canvas's device by N_UseRasterCanvasDevice; the DIB objects use it too.
#pragma once
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "draw/canvas_device.h"
#include "draw/metafile_device.h"

// The QImage behind a DIB (rows top-down).
class TN_QImageSource {
public:
  virtual ~TN_QImageSource() = default;
  virtual const QImage& SourceImage() const = 0;
};

class TN_RasterDevice : public TN_CanvasDevice {
public:
  // On an image of its own (made by SetRaster).
  TN_RasterDevice();
  // On Target, which the caller keeps alive (a DIB object's image).
  explicit TN_RasterDevice(QImage* Target);
  ~TN_RasterDevice() override;

  // The raster, with every pending painter finished.
  QImage& Image();
  const QImage* Buffer() const { return buf_.isNull() ? nullptr : &buf_; }

  void SetRaster(int32_t Width, int32_t Height, uint8_t PixFmt) override;
  bool MakeBuffer() override;
  bool HasBuffer() const override { return !buf_.isNull(); }
  void CopyRaster(bool MainToBuffer, const TRect* R) override;
  void SetGraphicsMode(bool Advanced) override { advanced_ = Advanced; }
  void SetWorldTransform(const XFORM& X) override {
    xform_ = X;
    stateDirty_ = true;
  }
  void SelectPen(const TN_DevPen& Pen) override { pen_ = Pen; }
  void SelectBrush(int32_t Color) override { brush_ = Color; }
  void SetTextColor(int32_t Color) override { textColor_ = Color; }
  void SetBkColor(int32_t Color) override { bkColor_ = Color; }
  // The break extra goes to the blanks of each text line, as the metafile
  // device lays it out.
  void SetTextJustification(int32_t Extra, int32_t Count) override {
    justExtra_ = Extra;
    justCount_ = Count;
  }
  void SetCharExtra(int32_t Extra) override { charExtra_ = Extra; }
  uint32_t SetTextAlign(uint32_t Align) override {
    std::swap(Align, textAlign_);
    return Align;
  }
  void SetClipRect(const TRect* R) override;
  void SetROP2(int32_t Mode) override { rop_ = Mode; }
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
  void FontAscDesc(int32_t& Ascent, int32_t& Descent) override;
  void TextOut(int32_t X, int32_t Y, std::string_view Text) override;
  int32_t SaveBits(const TRect& R) override;
  void PutBits(int32_t H, int32_t X, int32_t Y) override;
  int32_t GetPixel(int32_t X, int32_t Y) const override;

private:
  class Paint;
  void SetUp(QPainter& P) const;
  QPainter& ActivePainter();
  // Ends the painter kept on the own raster (before its pixels are read or
  // written directly).
  void EndPaint() const;
  mutable std::unique_ptr<QPainter> painter_;
  bool stateDirty_ = true;
  std::vector<QPoint> qpts_;
  QFont MakeQFont(const LOGFONT& F) const;
  // The metrics of the selected font, made once per handle and character
  // spacing (handles are never reused, a handle's font never changes).
  const QFontMetrics& SelectedMetrics();
  std::unique_ptr<QFontMetrics> metrics_;
  int32_t metricsFont_ = -1, metricsExtra_ = 0;
  // The colour as drawn on this raster.
  QColor Q(int32_t C) const;
  bool Cosmetic() const;
  void Line(QImage& Img, TPoint A, TPoint B, uint32_t Argb);
  // XOR mode: Draw paints on a clear layer of the raster's size (with the
  // clip and transform), whose painted pixels are XORed into the raster.
  void XorPaint(const std::function<void(QPainter&)>& Draw);
  int32_t rop_ = N_rop2Copy;
  QRect ClipBox() const;
  QImage own_;
  QImage* img_;
  QImage buf_;
  bool advanced_ = false;
  XFORM xform_;
  TN_DevPen pen_;
  int32_t brush_ = -1, textColor_ = 0, bkColor_ = -1, charExtra_ = 0, justExtra_ = 0, justCount_ = 0;
  uint32_t textAlign_ = TA_TOP;
  bool clipped_ = false;
  TRect clip_{};
  int32_t nextBits_ = 1;
  TN_DevFontTable fonts_;
  std::map<int32_t, QImage> bits_;
};

// The Qt image format of a pixel format ("Bad PixFmt" for another).
QImage::Format N_QImageFormat(uint8_t PixFmt);
// QColor's ARGB of a COLORREF (0x00BBGGRR).
uint32_t N_ColorRefToArgb(int32_t Color);
// Raster copies between images of one format (inclusive rectangles, clipped
// to both images): R of Src to the point D of Dst; each of the first N
// rectangles to its own place shifted by (DX, DY); a stretch (smoothed) when
// the sizes differ, else a copy.
void N_CopyPixRect(QImage& Dst, TPoint D, const QImage& Src, const TRect& R);
void N_CopyPixRects(QImage& Dst, const QImage& Src, const TN_IRArray& Rects, int32_t N, int32_t DX, int32_t DY);
void N_StretchPixRect(QImage& Dst, const TRect& DR, const QImage& Src, const TRect& SR);
// The pixel grid of magnified raster views, on the window's painter: white
// and black dotted lines, Floor(width / StepX) vertical ones at X0 + StepX * i
// (from Top to Bottom, the last pixel left out) and Round(height / StepY)
// horizontal ones at Y0 + StepY * j (from Left to Right likewise). A step not
// above 0 draws nothing.
void N_DrawPixelsGrid(QPainter& P, const TRect& R, int32_t X0, int32_t Y0, int32_t StepX, int32_t StepY);
// New canvases draw on the raster device; "Arial" resolves to the bundled
// Liberation Sans. Needs a QGuiApplication for text.
void N_UseRasterCanvasDevice();
// A text measure for devices without fonts of their own (the metafile
// device): the extent a raster device gives the text in that font, so that
// an exported metafile lays text out as the screen does.
TN_TextMeasure N_RasterTextMeasure();
// The bundled font family every picture and control image is drawn with.
inline constexpr const char* N_BundledFontFamily = "Liberation Sans";
