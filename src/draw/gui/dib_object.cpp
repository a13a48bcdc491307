// The DIB object: header and table bookkeeping, conversion between the
// packed DIB's bottom-up rows and the QImage, and picture files.
#include "draw/gui/dib_object.h"

#include <algorithm>
#include <cstring>

#include "base/gui/picture_files_qt.h"
#include "base/picture_files.h"
#include "base/timers.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/format.h"

namespace {

// Keeps a DIB header and colour table in step with a QImage that holds the pixels, and translates
// between the two layouts. Packed memory, a bitmap info and a loaded picture all go through
// PrepEmptyDIB, which sets the sizes, the image and the canvas before the table and pixels are
// filled in. Packed rows run bottom-up and image rows top-down, so the copies count rows from
// opposite ends.
QImage::Format FormatOf(const QImage& B, uint8_t& Fmt) {
  switch (B.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: Fmt = pf1bit; return QImage::Format_Mono;
    case QImage::Format_Indexed8: Fmt = pf8bit; return QImage::Format_Indexed8;
    case QImage::Format_RGB16: Fmt = pf16bit; return QImage::Format_RGB16;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888: Fmt = pf24bit; return QImage::Format_BGR888;
    default: Fmt = pf32bit; return QImage::Format_RGB32;
  }
}

}  // namespace

void TN_DIBObj::FreeDIB() {
  // The canvas's device holds a pointer to Image, so it is destroyed before the image is emptied.
  DIBOCanv.reset();
  Image = QImage();
}

void TN_DIBObj::SetTableToImage() {
  // Direct-colour images take no table, and with 16 bits the first slots of bmiColors hold channel
  // masks that must not be read as colours.
  if (Image.format() != QImage::Format_Mono && Image.format() != QImage::Format_Indexed8) return;
  // A 4-bit raster lies in an 8-bit image but gets 16 entries, so drawing mapped back to the table
  // gives indexes 0 to 15, which fit the half bytes written by SaveToMem.
  const int n = DIBPixFmt == pf1bit ? 2 : DIBPixFmt == pf4bit ? 16 : 256;
  QList<QRgb> t(n);
  for (int i = 0; i < n; ++i) t[i] = 0xFF000000u | DIBInfo.bmiColors[i];
  Image.setColorTable(t);
}

void TN_DIBObj::PrepEmptyDIB(int32_t Width, int32_t Height, int32_t FillColor, uint8_t PixFmt) {
  // Released before the checks, so a refused format or size leaves the object without a raster.
  FreeDIB();
  const int32_t bits = N_BitCountOfPixFmt(PixFmt);
  P3_ASSERT(bits != 0, "Bad PixelFormat");
  P3_ASSERT(Width > 0 && Height > 0, "Bad DIBHandle");
  DIBInfo = BITMAPINFO{};
  DIBPixFmt = PixFmt;
  DIBSize = {Width, Height};
  DIBRect = {0, 0, Width - 1, Height - 1};
  BITMAPINFOHEADER& h = DIBInfo.bmiHeader;
  h.biWidth = Width;
  h.biHeight = Height;
  h.biBitCount = uint16_t(bits);
  h.biCompression = PixFmt == pf16bit ? BI_BITFIELDS : BI_RGB;
  // With BI_BITFIELDS the first three table slots are the red, green and blue masks, here 5, 6 and
  // 5 bits wide.
  if (PixFmt == pf16bit) {
    DIBInfo.bmiColors[0] = 0xF800;
    DIBInfo.bmiColors[1] = 0x07E0;
    DIBInfo.bmiColors[2] = 0x001F;
  }
  // DIB rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 15 data bytes in a
  // row of 16.
  N_CalcRowSize(Width, PixFmt, DIBRowBytes, DIBRowSize);
  h.biSizeImage = uint32_t(p3::CheckedMul32(DIBRowSize, Height));
  // Set for direct-colour formats too, so GetMemSize and SaveToMem count a table of 1024 bytes for
  // them.
  h.biClrUsed = 256;
  Image = QImage(Width, Height, N_QImageFormat(PixFmt));
  P3_ASSERT(!Image.isNull(), "Bad DIBHandle");
  SetTableToImage();
  Image.fill(0);
  CreateOCanvas();
  if (FillColor != -1) {
    DIBOCanv->SetBrushAttribs(FillColor);
    DIBOCanv->FillPixRect(DIBRect);
  }
}

void TN_DIBObj::PrepByBMInfo(const BITMAPINFO& Info, int32_t FillColor) {
  BITMAPINFOHEADER h = Info.bmiHeader;
  // The image size is the object's own business here; everything else must
  // describe a DIB the table and the raster can hold.
  int32_t rb = 0, rs = 0;
  const uint8_t fmt = N_PixFmtOfBitCount(h.biBitCount);
  if (fmt && h.biWidth > 0) {
    N_CalcRowSize(h.biWidth, fmt, rb, rs);
    h.biSizeImage = uint32_t(int64_t(rs) * std::max(h.biHeight, 0));
  }
  if (!N_PackedDIBHeaderOK(h)) throw EInvalidGraphic("DIBObj: Bad BitmapInfo!");
  // The fill waits until the table is in place, because drawing on an indexed raster picks the
  // nearest table entry.
  PrepEmptyDIB(h.biWidth, h.biHeight, -1, fmt);
  DIBInfo.bmiHeader.biXPelsPerMeter = h.biXPelsPerMeter;
  DIBInfo.bmiHeader.biYPelsPerMeter = h.biYPelsPerMeter;
  std::memcpy(DIBInfo.bmiColors, Info.bmiColors, 4 * size_t(h.biClrUsed));
  SetTableToImage();
  if (FillColor != -1) {
    DIBOCanv->SetBrushAttribs(FillColor);
    DIBOCanv->FillPixRect(DIBRect);
  }
}

std::string TN_DIBObj::GetInfoStr() const {
  const BITMAPINFOHEADER& h = DIBInfo.bmiHeader;
  return p3::Format("%d bits, %d x %d Pix, %s", int32_t(h.biBitCount), h.biWidth, h.biHeight,
                    N_BytesSizeToStr(GetMemSize()));
}

int32_t TN_DIBObj::GetMemSize() const {
  const BITMAPINFOHEADER& h = DIBInfo.bmiHeader;
  return int32_t(h.biSize + 4 * h.biClrUsed + h.biSizeImage);
}

std::vector<uint8_t> TN_DIBObj::PackedDIB() const {
  if (!HasDIB()) return {};
  std::vector<uint8_t> buf(static_cast<size_t>(GetMemSize()));
  SaveToMem(buf.data(), int32_t(buf.size()));
  return buf;
}

void TN_DIBObj::SaveToMem(void* Buf, int32_t BufSize) const {
  P3_ASSERT(BufSize >= GetMemSize(), "DIBObj: Bad MemSize!");
  auto* p = static_cast<uint8_t*>(Buf);
  const BITMAPINFOHEADER& h = DIBInfo.bmiHeader;
  std::memcpy(p, &h, 40);
  p += 40;
  std::memcpy(p, DIBInfo.bmiColors, 4 * size_t(h.biClrUsed));
  p += 4 * size_t(h.biClrUsed);
  for (int32_t r = 0; r < DIBSize.Y; ++r, p += DIBRowSize) {
    const uint8_t* src = Image.constScanLine(DIBSize.Y - 1 - r);
    // Clearing the whole row gives the padding a defined value and lets the 4-bit branch OR its
    // halves in.
    std::memset(p, 0, size_t(DIBRowSize));
    if (DIBPixFmt == pf4bit) {
      // The left pixel takes the high half: indexes 3 and 10 become the byte 0x3A.
      for (int32_t x = 0; x < DIBSize.X; ++x) p[x / 2] |= uint8_t((src[x] & 0x0F) << (x % 2 ? 0 : 4));
    } else if (DIBPixFmt == pf32bit) {
      for (int32_t x = 0; x < DIBSize.X; ++x) {
        std::memcpy(p + 4 * x, src + 4 * x, 3);
        p[4 * x + 3] = 0;  // the fourth byte of a 32-bit DIB pixel is 0
      }
    } else {
      std::memcpy(p, src, size_t(DIBRowBytes));
    }
  }
}

bool TN_DIBObj::LoadFromMem(const void* Buf, size_t BufSize) {
  // Freed first, so each return of false leaves an empty object.
  FreeDIB();
  if (!Buf || BufSize < 40) return false;
  BITMAPINFO info;
  std::memcpy(&info.bmiHeader, Buf, 40);
  // The lengths used below come from the header, so it is checked against BufSize before the table
  // or a row is read.
  if (!N_PackedDIBHeaderOK(info.bmiHeader, BufSize)) return false;
  const auto* p = static_cast<const uint8_t*>(Buf) + 40;
  std::memcpy(info.bmiColors, p, 4 * size_t(info.bmiHeader.biClrUsed));
  p += 4 * size_t(info.bmiHeader.biClrUsed);
  PrepByBMInfo(info, -1);
  DIBInfo.bmiHeader.biClrImportant = info.bmiHeader.biClrImportant;
  for (int32_t r = 0; r < DIBSize.Y; ++r, p += DIBRowSize) {
    uint8_t* dst = DIBRow(r);
    if (DIBPixFmt == pf4bit) {
      // Splits each byte again, high half first: 0x3A gives indexes 3 and 10.
      for (int32_t x = 0; x < DIBSize.X; ++x) dst[x] = uint8_t(x % 2 ? p[x / 2] & 0x0F : p[x / 2] >> 4);
    } else if (DIBPixFmt == pf32bit) {
      for (int32_t x = 0; x < DIBSize.X; ++x) {
        std::memcpy(dst + 4 * x, p + 4 * x, 3);
        dst[4 * x + 3] = 0xFF;  // read as 0, kept opaque
      }
    } else {
      std::memcpy(dst, p, size_t(DIBRowBytes));
    }
  }
  return true;
}

// Answers the existing canvas or makes one whose device draws straight into Image; PrepEmptyDIB
// calls it once Image has its size and format.
TN_OCanvas& TN_DIBObj::CreateOCanvas() {
  if (!DIBOCanv) {
    DIBOCanv = std::make_unique<TN_OCanvas>(std::make_unique<TN_RasterDevice>(&Image));
    DIBOCanv->AttachRaster(DIBSize.X, DIBSize.Y, DIBPixFmt);
  }
  return *DIBOCanv;
}

void TN_DIBObj::LoadFromTBitmap(const QImage& Bitmap) {
  uint8_t fmt = 0;
  // Brings the picture to one of the formats this object stores, so that the rows can be copied
  // byte for byte below.
  const QImage b = Bitmap.convertToFormat(FormatOf(Bitmap, fmt));
  PrepEmptyDIB(b.width(), b.height(), -1, fmt);
  if (fmt == pf1bit || fmt == pf8bit) {
    const QList<QRgb> t = b.colorTable();
    const int n = std::min<int>(int(t.size()), 256);
    for (int i = 0; i < n; ++i) DIBInfo.bmiColors[i] = t[i] & 0xFFFFFF;
    // The count shrinks to the picture's own table; unused entries of the image's table stay
    // black.
    DIBInfo.bmiHeader.biClrUsed = DIBInfo.bmiHeader.biClrImportant = uint32_t(n);
    SetTableToImage();
  }
  for (int32_t r = 0; r < DIBSize.Y; ++r)
    std::memcpy(Image.scanLine(r), b.constScanLine(r), size_t(std::min<qsizetype>(b.bytesPerLine(), Image.bytesPerLine())));
}

int32_t TN_DIBObj::LoadFromFile(std::string_view FileName) {
  // Answered before anything is released, so the present raster survives a missing file.
  if (!p3::FileExists(FileName)) return -1;
  std::unique_ptr<QImage> b = N_LoadBitmapFromFile(FileName);
  LoadFromTBitmap(*b);
  return 0;
}
