// The DIB object TN_DIBObj: a raster of a chosen size and pixel format on a
// QImage (rows top-down; the DIB's bottom-up rows are reached through
// DIBRow), its header and colour table, an own canvas drawing into it, the
// packed-DIB memory form with a checked loader, and loading from picture
// files. Used by the picture components, the raster objects and the canvas.
#pragma once
#include <QtGui/QImage>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "draw/canvas.h"
#include "draw/dib_format.h"
#include "draw/gui/raster_device.h"

class TN_DIBObj : public TN_DIBBase, public TN_QImageSource {
public:
  TN_DIBObj() = default;
  explicit TN_DIBObj(std::string_view FileName) { LoadFromFile(FileName); }  // CreateFromFile
  ~TN_DIBObj() override { FreeDIB(); }
  TN_DIBObj(const TN_DIBObj&) = delete;
  TN_DIBObj& operator=(const TN_DIBObj&) = delete;

  BITMAPINFO DIBInfo;
  std::unique_ptr<TN_OCanvas> DIBOCanv;
  uint8_t DIBPixFmt = 0;
  TPoint DIBSize{0, 0};
  TRect DIBRect{0, 0, -1, -1};
  int32_t DIBRowBytes = 0;
  int32_t DIBRowSize = 0;
  QImage Image;  // the section; null when there is none

  bool HasDIB() const { return !Image.isNull(); }
  // Row I counted from the bottom, as the DIB's pixel rows lie in memory;
  // pf4bit rows hold one index per byte here.
  uint8_t* DIBRow(int32_t I) { return Image.scanLine(DIBSize.Y - 1 - I); }

  void FreeDIB();
  // Fill colour -1 leaves the pixels 0.
  void PrepEmptyDIB(int32_t Width, int32_t Height, int32_t FillColor, uint8_t PixFmt);
  // A header that N_PackedDIBHeaderOK refuses (its image size aside) raises
  // EInvalidGraphic; the table's first biClrUsed entries are copied.
  void PrepByBMInfo(const BITMAPINFO& Info, int32_t FillColor);
  std::string GetInfoStr() const;
  int32_t GetMemSize() const;
  // A buffer below GetMemSize raises the assertion "DIBObj: Bad MemSize!".
  void SaveToMem(void* Buf, int32_t BufSize) const;
  // False (and an empty object) for a packed DIB that does not check out
  // against the buffer's size.
  bool LoadFromMem(const void* Buf, size_t BufSize);
  TN_OCanvas& CreateOCanvas();
  void LoadFromTBitmap(const QImage& Bitmap);
  // 0, or -1 (and nothing changed) when the file does not exist.
  int32_t LoadFromFile(std::string_view FileName);

  TPoint DIBSizeXY() const override { return DIBSize; }
  std::vector<uint8_t> PackedDIB() const override;
  const QImage& SourceImage() const override { return Image; }

private:
  void SetTableToImage();
};
