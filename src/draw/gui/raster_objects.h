// The raster object TN_RasterObj: a picture in memory apart from any
// device, in one of four storages (a byte array, a "Byte" record array, a
// QImage of its own, a canvas's raster), with its mask and palette; BMP
// files read through the base codec, GIF and JPEG through QImages, 8-bit
// palette and code rasters, one-code runs of image maps and drawing with
// transparency. Used by the picture components and the export.
#pragma once
#include <QtGui/QImage>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/array_types.h"
#include "base/picture_files.h"
#include "draw/canvas.h"
#include "draw/dib_format.h"
#include "draw/image_maps.h"

class TK_RArray;

// A counted reference to a record array: a copy adds a holder, the last
// holder's release frees the array.
class TN_RArrayRef {
public:
  TN_RArrayRef() = default;
  TN_RArrayRef(const TN_RArrayRef& O);
  TN_RArrayRef& operator=(const TN_RArrayRef& O);
  ~TN_RArrayRef();
  // Takes over the holder that creating A made.
  void Adopt(TK_RArray* A);
  TK_RArray* Get() const { return a_; }
  explicit operator bool() const { return a_ != nullptr; }

private:
  TK_RArray* a_ = nullptr;
};

// Storage types of RType.
enum : uint8_t { N_rtNone = 0, N_rtBArray = 1, N_rtRArray = 2, N_rtBitmap = 3, N_rtExternal = 4 };

// The description of a raster. Colours given by callers are COLORREFs;
// palette entries and pixel values have blue in the low byte.
struct TN_Raster {
  uint8_t RType = 0;         // storage type, see above
  uint8_t RPixFmt = 0;       // pf1bit .. pf32bit
  int32_t RWidth = 0, RHeight = 0;
  int32_t RTranspColor = -1;  // COLORREF, -1 none; -2 on loading: the loaded GIF's
  int32_t RTranspIndex = -1;  // palette index of the transparent colour, -1 none
  int32_t RPalSize = 0;
  float RResX = 0, RResY = 0;  // pixels per inch
  TN_RArrayRef RPixRArray;     // storage 2
  TN_BArray RPixBArray;        // storage 1
  TN_RArrayRef RMaskRArray;
  TN_BArray RMaskBArray;
  TN_RArrayRef RPalRArray;
  TN_IArray RPalIArray;
  QImage RBitmap;  // storage 3: the pixels (its rows top-down); a copy detaches
};


class TN_RasterObj {
public:
  explicit TN_RasterObj(uint8_t RType = N_rtBArray);  // Create
  // CreateFromRaster: the description copied (arrays shared), pixels ensured.
  explicit TN_RasterObj(const TN_Raster& R);
  // CreateFromFile: PixFmt pf32bit makes a 24-bit BMP widen on loading.
  TN_RasterObj(uint8_t RType, uint8_t PixFmt, int32_t TranspColor, std::string_view FileName);
  // CreateFromDIBInfo: storage 4 over the canvas's main raster, which must
  // outlive this object and keep its size (a raster device's canvas).
  explicit TN_RasterObj(TN_OCanvas& Canvas);
  ~TN_RasterObj();
  TN_RasterObj(const TN_RasterObj&) = delete;
  TN_RasterObj& operator=(const TN_RasterObj&) = delete;

  TN_Raster RR;
  uint8_t* PixPtr = nullptr;  // first pixel byte of storages 1 and 2, else nullptr
  int32_t ImageSize = 0, RowBytes = 0, RowSize = 0;
  uint8_t* MaskPtr = nullptr;
  int32_t MaskSize = 0, MaskRowBytes = 0, MaskRowSize = 0;
  uint32_t* PalPtr = nullptr;  // RPalSize entries, or nullptr
  BITMAPINFO RBMInfo;

  void Clear(uint8_t RType);
  void AllocPixels();
  void SetByBMInfoHeader();
  void PrepBMInfo();
  void SetTranspIndex();
  void SetPalette(const int32_t* Colors, int32_t Count);

  // Row Y counted from the bottom. Storages 1 and 2 hold the DIB's layout;
  // storages 3 and 4 a QImage's (pf4bit one index a byte, pf32bit a fourth
  // byte 0xFF, read as 0).
  uint8_t* Row(int32_t Y);
  const uint8_t* Row(int32_t Y) const { return const_cast<TN_RasterObj*>(this)->Row(Y); }
  // Row Y in the DIB's layout (RowSize bytes, padding 0), and back.
  void GetDIBRow(int32_t Y, uint8_t* Out) const;
  void PutDIBRow(int32_t Y, const uint8_t* In);

  // Outside the picture or a value wider than the pixel: the range error.
  uint32_t GetPixValue(int32_t X, int32_t Y) const;
  uint32_t GetPixColor(int32_t X, int32_t Y) const;
  void SetPixValue(int32_t X, int32_t Y, uint32_t Value);

  void SaveToBMPFile(std::string_view FileName);
  // Answers false, with the raster empty, when the file is missing, no BMP,
  // short, damaged or larger than a raster takes; never raises.
  bool LoadFromBMPFile(std::string_view FileName);
  // The BMP file's bytes, and loading from them (as the two above).
  std::string SaveToBMPBytes();
  bool LoadFromBMPBytes(const uint8_t* Data, int64_t Size);

  QImage CreateTBitmap();
  void SetFromTBitmap(const QImage& Bitmap, uint8_t DefPixFmt);
  // Rect: negative Right and Bottom count from the size; the whole picture
  // is saved. Par nullptr: the global defaults with the raster's resolution
  // and transparent colour.
  void SaveToFile(std::string_view FileName, TRect Rect = {0, 0, -1, -1}, const TN_ImageFilePar* Par = nullptr);
  // ".BMP" and ".BMPZ" as BMP, others through N_LoadBitmapFromFile; false
  // when the file could not be loaded (the raster is then empty).
  bool LoadFromFile(std::string_view FileName);
  void PrepMask();
  // RType 0: the same storage.
  TN_RasterObj* CreateCopy(uint8_t RType);
  // nullptr above 256 colours.
  TN_RasterObj* CreatePalRaster(uint8_t RType);
  // ObjColors and OtherColors are COLORREFs; OtherColors ends at its first
  // -1 entry or after NOther. Flags bit 0 leaves the source unchanged.
  TN_RasterObj* CreateCodeRaster(uint8_t RType, const int32_t* ObjColors, int32_t NObj, const int32_t* OtherColors,
                                 int32_t NOther, int32_t Color255, int32_t Color254, int32_t Flags);
  int32_t CollectOPCRows(int32_t SpecCode, TN_OPCRowArray& Runs);
  // Mode 0 stretch, 1 centre, 2 tile; source and destination inclusive.
  void Draw(TN_CanvasDevice& DC, TRect Dst, int32_t Mode, float Scale, TRect Src);

private:
  // The bytes before the rows of the BMP file (PrepBMInfo first).
  std::string BMPHead();
  bool QRows() const { return RR.RType == N_rtBitmap || RR.RType == N_rtExternal; }
  bool MaskedAt(int32_t X, int32_t Y) const;
  // The 24-bit colour (blue first) of pixel X of row Y, whose bytes are R;
  // 16-bit pixels widened from 5-6-5.
  uint32_t RowColour(const uint8_t* R, int32_t X, int32_t Y) const;
  // The picture's Src rectangle (inclusive, rows from the top) as an ARGB
  // picture of DW x DH pixels, nearest pixels, transparent ones with alpha 0.
  QImage SourceImage(const TRect& Src, int32_t DW, int32_t DH, bool Transparent) const;
  void SyncBitmapTable();
  QImage* ext_ = nullptr;  // storage 4: the canvas's raster
};
