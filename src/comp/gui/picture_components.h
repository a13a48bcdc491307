// The picture component TN_UDPicture (class code 135: a raster from a
// picture file, from its raster description or from compressed pixels in
// its parameters, palette from a colour vector) with N_CreateUDPicture, the
// packing and checked unpacking of compressed pixels, and the DIB component
// TN_UDDIB (class code 136: a DIB from a file, a byte array or kept inside
// the component, saved with it in both archive forms). Used by component
// trees, the raster windows and the program's start-up (the classes'
// registration).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comp/component_vis.h"
#include "comp/picture_records.h"
#include "draw/gui/dib_object.h"
#include "draw/gui/raster_objects.h"

class TN_SerialBuf;
class TK_SerialTextBuf;

class TN_UDPicture : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UDPicture)
  // Class code 135, image 41, the visual kind flags.
  TN_UDPicture();
  ~TN_UDPicture() override;

  std::unique_ptr<TN_RasterObj> Raster;  // kept between runs
  bool FileLoaded = false;               // the picture file was loaded
  bool Unpacked = false;                 // the compressed pixels were unpacked
  std::vector<int32_t> PalIndMap;        // palette index -> colour vector element, or empty

  const char* ParamsTypeName() const override { return "TN_RPicture"; }
  TN_RPicture* GetStaticParams() const { return reinterpret_cast<TN_RPicture*>(TN_UDCompBase::GetStaticParams()); }
  TN_RPicture* GetCurParams() const { return reinterpret_cast<TN_RPicture*>(TN_UDCompBase::GetCurParams()); }
  TN_CPicture* GetStaticCPicture() const;
  TN_CPicture* GetCurCPicture() const;
  // The visual defaults; the own part cleared, source rect (0, 0, -1, -1);
  // the unpacked switch on.
  void SetDefParams() override;
  void CopyFields(const TN_UDBase* src) override;

  // The image size from the static raster description ((-1, -1) for
  // source kind 0); a file picture is loaded first.
  TPoint GetPixSize();
  // Static CCoords showing the image pixel for pixel; the user rectangle
  // (-0.5, -0.5, width - 0.5, height - 0.5). Nothing for no image.
  TFRect SetPixSizeParams();
  // Loads the picture file of P (the static part when nil) into Raster and
  // copies its description into P's raster description.
  void LoadFromFile(TN_CPicture* P = nullptr);
  // Unpacks the compressed pixels of P (the static part when nil) into
  // Raster; damaged or missing ones raise "Bad PictAsZLibRA".
  void UnpackRaster(TN_CPicture* P = nullptr);
  // Stores R as compressed pixels in the static params (source kind 3,
  // its description, the zlib stream); the next run unpacks them.
  void PackRaster(const TN_RasterObj& R, int32_t Level = 6);
  void BeforeAction() override;

private:
  void SetPaletteFromVector(TN_CPicture& P);
};

// A picture component of the source kind; storage type 0 takes 1 for
// kinds 1 and 3 and 2 for kind 2. With a file name: the name and the
// transparent colour stored, the component named after the file (no folder,
// no extension), the file loaded and the pixel size set.
TN_UDPicture* N_CreateUDPicture(uint8_t SrcKind, uint8_t StorageType, const std::string& FileName, int32_t TranspColor);

// The raster description of a picture's parameters and back (the storage
// arrays of type 2 shared, counted).
TN_Raster N_RasterFromRec(const TN_RasterRec& Rec);
void N_RasterToRec(const TN_Raster& R, TN_RasterRec& Rec);
// The pixel rows (in the DIB's layout), the mask and the palette of R as
// one zlib stream.
std::vector<uint8_t> N_PackRasterPixels(const TN_RasterObj& R, int32_t Level = 6);
// A new raster of the description (storage types 1 to 3) filled from the
// stream: its size is checked against the stream's length before anything
// is made, and the stream must give the pixels, the mask and the palette
// exactly. Any fault raises "Bad PictAsZLibRA".
std::unique_ptr<TN_RasterObj> N_UnpackRasterPixels(const TN_Raster& Descr, const uint8_t* Data, int64_t Size);

class TN_UDDIB : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UDDIB)
  // Class code 136, image 41, the visual kind flags.
  TN_UDDIB();
  // With flag 4 the file (GetFileName) is deleted when it exists.
  ~TN_UDDIB() override;

  std::unique_ptr<TN_DIBObj> DIBObj;

  const char* ParamsTypeName() const override { return "TN_RDIB"; }
  TN_RDIB* GetStaticParams() const { return reinterpret_cast<TN_RDIB*>(TN_UDCompBase::GetStaticParams()); }
  TN_RDIB* GetCurParams() const { return reinterpret_cast<TN_RDIB*>(TN_UDCompBase::GetCurParams()); }
  TN_CDIB* GetStaticCDIB() const;
  // Flag 8: the name with its macros expanded; else in the current
  // archive's files folder.
  std::string GetFileName() const;
  // Creates the DIB when there is none: flag 1 from the file, flag 2 from
  // the byte array (more than 10 bytes, else "UDDIB: Bad BArray!"; a packed
  // DIB that does not check out raises "UDDIB: Bad BArray!" too); then the
  // information text.
  void PrepDIB();
  // Copies the parameters, never the DIB.
  void CopyFields(const TN_UDBase* src) override;
  void BeforeAction() override;
  // Without flags 1 and 2 the DIB lives in the component: the packed DIB
  // follows the record fields in the binary form, a "DIBData" block in the
  // text form.
  void AddFieldsToSBuf(TN_SerialBuf& sbuf) override;
  void GetFieldsFromSBuf(TN_SerialBuf& sbuf) override;
  bool AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags = true) override;
  int GetFieldsFromText(TK_SerialTextBuf& sbuf) override;

private:
  bool DIBInside() const;
};

// The DIB part of a DIB component's archive forms (the loaders check
// every size against the data left before making anything; damage raises
// TK_LoadUDDataError). Binary: the packed DIB, or a zero word for none.
// Text: a "DIBData" block of hexadecimal lines (header, palette, pixels).
void N_AddDIBToSBuf(TN_SerialBuf& SBuf, const TN_DIBObj* DIB);
std::unique_ptr<TN_DIBObj> N_GetDIBFromSBuf(TN_SerialBuf& SBuf);
void N_AddDIBToText(TK_SerialTextBuf& SBuf, const TN_DIBObj& DIB);
std::unique_ptr<TN_DIBObj> N_GetDIBFromText(TK_SerialTextBuf& SBuf);

// Registers 135 "Picture" and 136 "DIB".
void N_RegisterPictureClasses();
// Installs the registration into the component layer's start-up
// (TN_CompGuiClassHooks); when that ran already, registers at once. The
// program calls it before its start-up.
void N_InstallPictureClasses();
