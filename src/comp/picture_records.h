// The parameter records of the picture (135), DIB (136) and export (162)
// components as the SPL unit N_Comps lays them out (packed): the raster
// description kept in a picture's parameters, the own parts TN_CPicture,
// TN_CDIB and TN_CExpComp and the whole records. Read by the picture and
// DIB components (comp/gui/picture_components), the export component and
// the layout test.
#pragma once
#include <cstddef>
#include <cstdint>

#include "comp/component_records.h"

#pragma pack(push, 1)
// SPL "TN_Raster" (58 bytes): the raster description of a picture. The
// program's own blocks (RPixBArray, RMaskBArray, RPalIArray, RBitmap) have
// slots that stay 0 in the record.
struct TN_RasterRec {
  uint8_t RType;
  uint8_t RPixFmt;
  K_PackedValue<int32_t> RWidth;
  K_PackedValue<int32_t> RHeight;
  K_PackedValue<int32_t> RTranspColor;
  K_PackedValue<int32_t> RTranspIndex;
  K_PackedValue<int32_t> RPalSize;
  K_PackedValue<float> RResX;
  K_PackedValue<float> RResY;
  K_PackedArray RPixRArray;  // "Byte", storage type 2
  uint8_t RPixBArray[4];
  K_PackedArray RMaskRArray;  // "Byte"
  uint8_t RMaskBArray[4];
  K_PackedArray RPalRArray;  // "Integer"
  uint8_t RPalIArray[4];
  uint8_t RBitmap[4];
};

// SPL "TN_CPicture" (97 bytes): the own part of a picture.
struct TN_CPicture {
  uint8_t PSrcKind;  // 0 nothing, 1 picture file, 2 raster description, 3 compressed pixels
  uint8_t PHidden;   // non-zero: draw nothing
  TN_RasterRec PRaster;
  K_PackedString PFileName;           // may hold macros
  K_PackedValue<TRect> PSrcRect;      // (0, 0, -1, -1): the whole picture
  K_PackedValue<int32_t> PDrawValue;  // the drawing's scale (0: stretched into the rectangle)
  uint8_t PDrawMode;                  // 0 stretch, 1 centre, 2 tile
  N_PackedUDRef PColorVector;         // colours of the palette of palette pictures
  N_PackedUDRef PPalCSpace;           // the codes the palette indexes stand for
  K_PackedArray PZPixels;             // "Byte": zlib stream of pixels, mask, palette
};

// SPL "TN_RPicture" (230 bytes).
struct TN_RPicture {
  K_PackedArray CSetParams;
  TN_CCompBase CCompBase;
  K_PackedArray CLayout;
  TN_CompCoords CCoords;
  K_PackedArray CPanel;
  TN_CPicture CPicture;
};

// SPL "TN_CDIB" (32 bytes): the own part of a DIB component.
struct TN_CDIB {
  uint8_t DIBFlags;  // N_dibf...
  uint8_t DIBReserved[3];
  K_PackedString DIBFileName;
  K_PackedString DIBInfo;  // rebuilt whenever the DIB is prepared
  K_PackedValue<TFRect> DIBUserRect;
  K_PackedArray DIBBArray;  // "Byte": a packed DIB
};

// SPL "TN_RDIB" (165 bytes).
struct TN_RDIB {
  K_PackedArray CSetParams;
  TN_CCompBase CCompBase;
  K_PackedArray CLayout;
  TN_CompCoords CCoords;
  K_PackedArray CPanel;
  TN_CDIB CDIB;
};

// SPL "TN_CExpComp" (8 bytes): the own part of an export component.
struct TN_CExpComp {
  uint8_t ECFlags;  // N_ecf...
  uint8_t ECReserved[3];
  N_PackedUDRef ECComp;  // the component to execute
};

// SPL "TN_RExpComp" (141 bytes).
struct TN_RExpComp {
  K_PackedArray CSetParams;
  TN_CCompBase CCompBase;
  K_PackedArray CLayout;
  TN_CompCoords CCoords;
  K_PackedArray CPanel;
  TN_CExpComp CExpComp;
};
#pragma pack(pop)

static_assert(sizeof(TN_RasterRec) == 58 && offsetof(TN_RasterRec, RWidth) == 2 &&
              offsetof(TN_RasterRec, RTranspColor) == 10 && offsetof(TN_RasterRec, RPalSize) == 18 &&
              offsetof(TN_RasterRec, RResX) == 22 && offsetof(TN_RasterRec, RPixRArray) == 30 &&
              offsetof(TN_RasterRec, RMaskRArray) == 38 && offsetof(TN_RasterRec, RPalRArray) == 46 &&
              offsetof(TN_RasterRec, RBitmap) == 54);
static_assert(sizeof(TN_CPicture) == 97 && offsetof(TN_CPicture, PRaster) == 2 &&
              offsetof(TN_CPicture, PFileName) == 60 && offsetof(TN_CPicture, PSrcRect) == 64 &&
              offsetof(TN_CPicture, PDrawValue) == 80 && offsetof(TN_CPicture, PDrawMode) == 84 &&
              offsetof(TN_CPicture, PColorVector) == 85 && offsetof(TN_CPicture, PPalCSpace) == 89 &&
              offsetof(TN_CPicture, PZPixels) == 93);
static_assert(sizeof(TN_RPicture) == 230 && offsetof(TN_RPicture, CPicture) == 133);
static_assert(sizeof(TN_CDIB) == 32 && offsetof(TN_CDIB, DIBFileName) == 4 && offsetof(TN_CDIB, DIBInfo) == 8 &&
              offsetof(TN_CDIB, DIBUserRect) == 12 && offsetof(TN_CDIB, DIBBArray) == 28);
static_assert(sizeof(TN_RDIB) == 165 && offsetof(TN_RDIB, CDIB) == 133);
static_assert(sizeof(TN_CExpComp) == 8 && offsetof(TN_CExpComp, ECComp) == 4);
static_assert(sizeof(TN_RExpComp) == 141 && offsetof(TN_RExpComp, CExpComp) == 133);

// Source kinds of a picture.
enum : uint8_t { N_pskNone = 0, N_pskFile = 1, N_pskRaster = 2, N_pskZPixels = 3 };
// DIB component flags.
enum : uint8_t { N_dibfFile = 1, N_dibfBArray = 2, N_dibfDeleteFile = 4, N_dibfAbsName = 8 };
// Export component flags.
enum : uint8_t { N_ecfOwnExpParams = 1, N_ecfLendCoords = 2 };
// Class codes of the three components.
enum : int32_t { N_UDPictureCI = 135, N_UDDIBCI = 136 };
