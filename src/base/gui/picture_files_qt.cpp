// QImage forms of the picture-file services (see picture_files_qt.h).
#include "base/gui/picture_files_qt.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/gif_codec.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

// 0x00BBGGRR <-> QRgb (0xAARRGGBB).
QRgb ToQRgb(uint32_t C) { return qRgb(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)); }
// Red ends up in the low byte and alpha is dropped: the QRgb 0xFF102030 becomes 0x00302010.
uint32_t FromQRgb(QRgb C) { return uint32_t(qRed(C)) | (uint32_t(qGreen(C)) << 8) | (uint32_t(qBlue(C)) << 16); }

// Rounds to whole dots per metre, so a resolution can shift slightly on the way back: 96 dpi gives
// 3779.53, stored as 3780, which N_QImageToRaw reads as 96.012.
int DotsPerMeter(double Dpi) { return int(std::lround(Dpi * 1000.0 / 25.4)); }

}  // namespace

TN_RawImage N_QImageToRaw(const QImage& Image) {
  // From here each pixel is one 32-bit QRgb, which the row cast below depends on.
  const QImage Img = Image.format() == QImage::Format_RGB32 ? Image : Image.convertToFormat(QImage::Format_RGB32);
  TN_RawImage Raw;
  Raw.Width = Img.width();
  Raw.Height = Img.height();
  // The cast comes before the multiplication so that large pictures do not overflow 32-bit
  // arithmetic.
  Raw.Pixels.resize(size_t(Raw.Width) * Raw.Height);
  for (int y = 0; y < Raw.Height; ++y) {
    const QRgb* Row = reinterpret_cast<const QRgb*>(Img.constScanLine(y));
    uint32_t* Out = Raw.Pixels.data() + size_t(y) * Raw.Width;
    for (int x = 0; x < Raw.Width; ++x) Out[x] = FromQRgb(Row[x]);
  }
  if (Image.dotsPerMeterX() > 0 && Image.dotsPerMeterY() > 0) {
    Raw.DpiX = Image.dotsPerMeterX() * 0.0254;
    Raw.DpiY = Image.dotsPerMeterY() * 0.0254;
  }
  return Raw;
}

std::string N_EncodeJPEGFromQImage(const QImage& Image, const QRect& Rect, double DpiX, double DpiY,
                                   int32_t Quality) {
  // The callback offsets its row pointers by Rect without checking again, so Rect must lie inside
  // the image.
  P3_ASSERT(Image.rect().contains(Rect), "Bad JPEG rect");
  const int W = Rect.width();
  // Other formats are converted a band of rows at a time.
  constexpr int Band = 64;
  QImage band;
  // A top of -1 means no band has been converted yet. The callback keeps band and bandTop between
  // calls.
  int bandTop = -1;
  return N_EncodeJPEGRows(
      W, Rect.height(), DpiX, DpiY,
      [&](int32_t Y, uint8_t* RGB) {
        const QRgb* Row;
        if (Image.format() == QImage::Format_RGB32) {
          Row = reinterpret_cast<const QRgb*>(Image.constScanLine(Rect.top() + Y)) + Rect.left();
        } else {
          // Only a row past the band's end triggers a refill, so rows must be requested in
          // ascending order; an earlier one would give a negative band row. For 150 rows taken in
          // turn, bands start at 0, 64 and 128 and hold 64, 64 and 22 rows.
          if (bandTop < 0 || Y >= bandTop + band.height()) {
            bandTop = Y;
            band = Image.copy(QRect(Rect.left(), Rect.top() + Y, W, std::min(Band, Rect.height() - Y)))
                       .convertToFormat(QImage::Format_RGB32);
          }
          Row = reinterpret_cast<const QRgb*>(band.constScanLine(Y - bandTop));
        }
        for (int x = 0; x < W; ++x) {
          RGB[3 * x] = uint8_t(qRed(Row[x]));
          RGB[3 * x + 1] = uint8_t(qGreen(Row[x]));
          RGB[3 * x + 2] = uint8_t(qBlue(Row[x]));
        }
      },
      Quality);
}

// The pixels come out opaque, since ToQRgb sets alpha to 255.
QImage N_RawToQImage(const TN_RawImage& Raw) {
  QImage Img(Raw.Width, Raw.Height, QImage::Format_RGB32);
  for (int y = 0; y < Raw.Height; ++y) {
    QRgb* Row = reinterpret_cast<QRgb*>(Img.scanLine(y));
    const uint32_t* In = Raw.Pixels.data() + size_t(y) * Raw.Width;
    for (int x = 0; x < Raw.Width; ++x) Row[x] = ToQRgb(In[x]);
  }
  if (Raw.DpiX > 0 && Raw.DpiY > 0) {
    Img.setDotsPerMeterX(DotsPerMeter(Raw.DpiX));
    Img.setDotsPerMeterY(DotsPerMeter(Raw.DpiY));
  }
  return Img;
}

std::unique_ptr<TGifBitmap> N_QImageToGifBitmap(const QImage& Image) {
  TN_RawImage Raw = N_QImageToRaw(Image);
  auto Bmp = std::make_unique<TGifBitmap>();
  Bmp->Width = Raw.Width;
  Bmp->Height = Raw.Height;
  // Raw is a local that is not const, so the pixel vector is handed over without a copy. The
  // resolution is not carried along.
  Bmp->Pixels = std::move(Raw.Pixels);
  return Bmp;
}

QImage N_GifToQImage(TGifFile& Gif) {
  const TGifIndexedBitmap B = Gif.GetBitmap();
  QImage Img(B.Width, B.Height, QImage::Format_Indexed8);
  // The table has all 256 entries, so every possible index byte has a colour.
  QVector<QRgb> Table(256);
  for (int i = 0; i < 256; ++i) Table[i] = ToQRgb(B.Palette[i]);
  Img.setColorTable(Table);
  // Rows are copied singly because QImage pads scan lines to 4 bytes while Indexes is packed: a
  // row 5 pixels wide takes 8 bytes there and 5 here.
  for (int y = 0; y < B.Height; ++y)
    std::memcpy(Img.scanLine(y), B.Indexes.data() + size_t(y) * B.Width, size_t(B.Width));
  return Img;
}

std::unique_ptr<QImage> N_LoadBitmapFromFile(std::string_view FileName) {
  // Reset before anything can throw, so a failed load or another format does not leave the
  // previous GIF's values behind.
  N_GlobObj.LastGIFTranspColor = -1;
  N_GlobObj.LastGIFTranspIndex = -1;
  const std::string Ext = p3::UpperCase(p3::ExtractFileExt(FileName));
  if (Ext == ".BMP") {
    const std::string B = p3::ReadFileBytes(FileName);
    return std::make_unique<QImage>(
        N_RawToQImage(N_DecodeBMP(reinterpret_cast<const uint8_t*>(B.data()), int64_t(B.size()))));
  }
  if (Ext == ".GIF") {
    TGifFile Gif;
    Gif.LoadFromFile(FileName);
    auto Img = std::make_unique<QImage>(N_GifToQImage(Gif));
    TGifSubImage& First = Gif.GetSubImage(1);
    N_GlobObj.LastGIFTranspColor = First.GetTransparentColor();
    N_GlobObj.LastGIFTranspIndex = First.GetTransparentIndex();
    if (N_GlobObj.LastGIFTranspIndex >= 0) {
      // colorTable() returns a copy, so the changed table has to be set again. Clearing the top
      // byte makes the entry fully transparent but keeps its colour: 0xFFFFFFFF becomes
      // 0x00FFFFFF.
      QVector<QRgb> Table = Img->colorTable();
      Table[N_GlobObj.LastGIFTranspIndex] &= 0x00FFFFFFu;
      Img->setColorTable(Table);
    }
    return Img;
  }
  if (Ext == ".JPG" || Ext == ".JPE") {
    const std::string B = p3::ReadFileBytes(FileName);
    return std::make_unique<QImage>(
        N_RawToQImage(N_DecodeJPEG(reinterpret_cast<const uint8_t*>(B.data()), int64_t(B.size()))));
  }
  throw p3::Exception("Unknown format: " + Ext);
}

void N_SaveBitmapToFile(const QImage& Image, std::string_view FileName, TN_ImageFilePar& Params) {
  // A format of 0 is chosen from the file name, and the result stays in the caller's Params.
  if (Params.IFPFormat == 0) Params.IFPFormat = uint8_t(N_GetFileFmtByExt(FileName));
  // Both values must be positive. Otherwise BMP and JPEG get 0 for both, replacing the resolution
  // N_QImageToRaw took from the image.
  const bool Res = Params.IFPResDPI[0] > 0 && Params.IFPResDPI[1] > 0;
  switch (Params.IFPFormat) {
    case N_fmtBMP:
    case N_fmtJPEG: {
      TN_RawImage Raw = N_QImageToRaw(Image);
      // The resolution goes into the file as it is written.
      Raw.DpiX = Res ? Params.IFPResDPI[0] : 0;
      Raw.DpiY = Res ? Params.IFPResDPI[1] : 0;
      // Encoding finishes in memory first, so an exception from it leaves an existing file
      // untouched.
      const std::string Bytes =
          Params.IFPFormat == N_fmtBMP ? N_EncodeBMP(Raw) : N_EncodeJPEG(Raw, Params.IFPJPEGQuality);
      p3::WriteFileAtomic(FileName, Bytes);
      break;
    }
    case N_fmtGIF: {
      TGifFile Gif;
      Gif.SetVersion("89a");
      Gif.AddBitmap(N_QImageToGifBitmap(Image));
      Gif.SaveToFile(FileName);
      // Works on the file by name, so it must follow SaveToFile.
      N_SetGIFTransparency(FileName, Params.IFPTranspColor);
      break;
    }
    default:
      throw p3::Exception(p3::Format("Not supported format: %d", int32_t(Params.IFPFormat)));
  }
}

std::unique_ptr<QImage> N_CreateEmptyBitmap(int Width, int Height, QImage::Format PixelFormat) {
  auto Img = std::make_unique<QImage>(Width, Height, PixelFormat);
  // QImage signals a failed allocation by being null. A zero or negative size ends here too, so
  // the corner pixel set below exists.
  if (Img->isNull()) throw p3::EOutOfMemory("Out of memory");
  if (PixelFormat == QImage::Format_Indexed8) {
    Img->setColorCount(256);
    // With a grey ramp the index equals the grey level, so 255 fills with white and 0 is black.
    for (int i = 0; i < 256; ++i) Img->setColor(i, qRgb(i, i, i));
    Img->fill(255);
    Img->setPixel(Width - 1, Height - 1, 0);
  } else if (Width > 0 && Height > 0) {
    Img->fill(Qt::white);
    Img->setPixelColor(Width - 1, Height - 1, Qt::black);
  }
  return Img;
}

p3::ClipboardPicture N_BitmapAsClipboardPicture(const QImage& Image) {
  // Alpha is kept here, and the pixels stay in QRgb order instead of 0x00BBGGRR. At 4 bytes each
  // the rows have no padding.
  const QImage img = Image.convertToFormat(QImage::Format_ARGB32);
  p3::ClipboardPicture pic;
  pic.Width = img.width();
  pic.Height = img.height();
  pic.Pixels.resize(size_t(pic.Width) * size_t(pic.Height));
  for (int y = 0; y < pic.Height; ++y)
    std::memcpy(pic.Pixels.data() + size_t(y) * size_t(pic.Width), img.constScanLine(y), size_t(pic.Width) * 4);
  return pic;
}

void N_CopyBitmapToClipboard(const QImage& Image) { p3::GetClipboard().SetPicture(N_BitmapAsClipboardPicture(Image)); }
