// The export parameter records of the drawing components as the SPL unit
// lays them out (packed): TN_ExpParams with its picture and text parts, the
// program-wide default record, and conversions between the packed parts and
// the base library's picture and text parameters. Used by the drawing
// context, the components and the drawing side's start-up.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/layout_sizes.h"
#include "base/picture_files.h"
#include "forms/frame_descriptions.h"

// Fields wider than a byte are read and written through K_PackedValue, so
// no reference to a misaligned value is ever made (records of an array of
// TN_ExpParams lie 89 bytes apart).
#pragma pack(push, 1)
// The picture part, SPL type "TN_ImageFilePar" (56 bytes).
struct TN_ImageFileParRec {
  uint8_t IFPFormat;         // 0 by the extension, 1 BMP, 2 GIF, 3 JPEG, 4 EMF
  uint8_t IFPPixFmt;         // pixel format (TPixelFormat ordinal)
  uint8_t IFPReserved[2];    // not read
  K_PackedValue<int32_t> IFPSizePix[2];     // width, height in pixels
  K_PackedValue<float> IFPSizeMm[2];        // width, height in millimetres
  K_PackedValue<float> IFPResDPI[2];        // dots per inch, X and Y
  K_PackedValue<int32_t> IFPTranspColor;    // GIF: colour made transparent, -1 none
  K_PackedValue<int32_t> IFPJPEGQuality;
  K_PackedValue<int32_t> IFPExpFlags;
  K_PackedValue<int32_t> IFPPixRect[4];     // left, top, right, bottom; left = right: whole picture
};
// The text part, SPL type "TN_TextFilePar" (21 bytes).
struct TN_TextFileParRec {
  K_PackedValue<int32_t> TFPLineWidth;      // of the output line buffer; 0: 60
  uint8_t TFPMode;
  K_PackedString TFPText1;   // area template of image maps
  K_PackedString TFPText2;   // first line of the output
  K_PackedValue<int32_t> TFPValue;
  K_PackedString TFPText3;   // file name of the HTML template
};
// SPL type "TN_ExpParams" (89 bytes).
struct TN_ExpParams {
  uint8_t EPFlags0;          // not copied by the overlay copy
  uint8_t EPMode;            // destination: 1 clipboard, 3 to 5 text outputs, 6 no raster file
  uint8_t EPFlags;           // run flags: 1 keep run-time data, 2 timers
  uint8_t EPFlags3;
  K_PackedString EPFileName;   // macros allowed; "CLIPBOARD" is the clipboard
  K_PackedString EPImageExt;   // of images beside HTML output; ".emf" when empty
  TN_ImageFileParRec EPImage;
  TN_TextFileParRec EPTextFile;
};
#pragma pack(pop)
static_assert(sizeof(TN_ImageFileParRec) == 56 && offsetof(TN_ImageFileParRec, IFPSizePix) == 4 &&
              offsetof(TN_ImageFileParRec, IFPSizeMm) == 12 && offsetof(TN_ImageFileParRec, IFPResDPI) == 20 &&
              offsetof(TN_ImageFileParRec, IFPTranspColor) == 28 &&
              offsetof(TN_ImageFileParRec, IFPJPEGQuality) == 32 &&
              offsetof(TN_ImageFileParRec, IFPExpFlags) == 36 && offsetof(TN_ImageFileParRec, IFPPixRect) == 40);
static_assert(sizeof(TN_TextFileParRec) == 21 && offsetof(TN_TextFileParRec, TFPText1) == 5 &&
              offsetof(TN_TextFileParRec, TFPText2) == 9 && offsetof(TN_TextFileParRec, TFPValue) == 13 &&
              offsetof(TN_TextFileParRec, TFPText3) == 17);
static_assert(sizeof(TN_ExpParams) == 89 && offsetof(TN_ExpParams, EPFileName) == 4 &&
              offsetof(TN_ExpParams, EPImageExt) == 8 && offsetof(TN_ExpParams, EPImage) == 12 &&
              offsetof(TN_ExpParams, EPTextFile) == 68);

// The program-wide default export parameters: zero but the picture part,
// which start-up copies from N_DefImageFilePar. Its strings stay empty.
extern TN_ExpParams N_DefExpParams;

// Field-by-field conversions between the packed parts and the base
// library's parameters (the text part's strings are read, or assigned and
// the old ones released).
void N_ImageParFromRec(const TN_ImageFileParRec& Rec, TN_ImageFilePar& Par);
void N_ImageParToRec(const TN_ImageFilePar& Par, TN_ImageFileParRec& Rec);
void N_TextParFromRec(const TN_TextFileParRec& Rec, TN_TextFilePar& Par);
void N_TextParToRec(const TN_TextFilePar& Par, TN_TextFileParRec& Rec);
