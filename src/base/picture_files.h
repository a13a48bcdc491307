// Picture files by extension: format codes and kind flags of file names, BMP
// read and write (our own), JPEG through libjpeg, resolution and GIF
// transparency of existing files, and the automation-server stand-in.
// No Qt: pictures are TN_RawImage; base/gui/picture_files_qt.h gives the
// QImage forms (load, save, clipboard) that the drawing side uses.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"

// A true-colour picture: Pixels are 0x00BBGGRR, top row first. DpiX/DpiY are
// the resolution a file recorded (0 when it recorded none).
struct TN_RawImage {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  double DpiX = 0, DpiY = 0;
};

// Picture-file parameters of a save, in the order of the export record
// that embeds them (the save services read format, resolution,
// transparency and quality).
struct TN_ImageFilePar {
  uint8_t IFPFormat = 0;            // format code; 0: by the file's extension
  uint8_t IFPPixFmt = 0;            // pixel format
  int32_t IFPSizePix[2] = {0, 0};   // width, height in pixels
  float IFPSizeMm[2] = {0, 0};      // width, height in millimetres
  float IFPResDPI[2] = {0, 0};      // recorded when both are above 0
  int32_t IFPTranspColor = -1;      // GIF: colour made transparent, -1 none
  int32_t IFPJPEGQuality = 90;      // 1..100
  int32_t IFPExpFlags = 0;          // export flags
  int32_t IFPPixRect[4] = {0, 0, 0, 0};  // left, top, right, bottom; left = right: whole picture
};

// The process-wide default picture-file parameters: format 0 (by the
// extension), JPEG quality 80.
extern TN_ImageFilePar N_DefImageFilePar;

// Format codes: 1 BMP, 2 GIF, 3 JPEG, 4 EMF, 5 SVG, 6 HTML, 7 other or none.
enum : int32_t { N_fmtBMP = 1, N_fmtGIF = 2, N_fmtJPEG = 3, N_fmtEMF = 4, N_fmtSVG = 5, N_fmtHTML = 6, N_fmtOther = 7 };
int32_t N_GetFileFmtByExt(std::string_view FileName);
// Kind flags: 1 text, 2 RTF, 4 picture, 8 browser, 16 Word, 32 Excel,
// 64 SVG, 128 compressed.
uint8_t N_GetFileExtFlags(std::string_view FileName);
// Index in Extensions (upper-case, no dot, e.g. "BMP") of the file's
// extension, or -1.
int32_t N_ExtIndexInList(const std::vector<std::string>& Extensions, std::string_view FileName);

// BMP. Reads uncompressed 1/4/8/16/24/32-bit, bit-field 16/32-bit and
// RLE4/RLE8 files with core, info, V4 or V5 headers; damaged or unsupported
// files raise EInvalidGraphic. Writes 24-bit bottom-up files with the
// resolution as pixels per metre when both DPI values are above 0.
P3_EXCEPTION_CLASS(EInvalidGraphic, p3::Exception, "Invalid graphic")
TN_RawImage N_DecodeBMP(const uint8_t* Data, int64_t Size);

// What a BMP file's headers say, checked against the data's size: every
// row within the data (RLE data capped by its size), at most
// N_MaxPictPixels() pixels. ClrUsed is the header's own value; Palette holds
// the PalCount table entries read (files of 8 bits or fewer: ClrUsed entries
// but at most 2^BitCount, all 2^BitCount when ClrUsed is 0) in the table's
// order, blue in the low byte. Masks are red, green and blue of 16- and
// 32-bit rows (the defaults without bit fields).
struct TN_BMPInfo {
  int32_t Width = 0, Height = 0, BitCount = 0, HeaderSize = 0;
  uint32_t Compression = 0, ClrUsed = 0, OffBits = 0;
  int32_t PpmX = 0, PpmY = 0;
  bool TopDown = false;
  int64_t Stride = 0;  // bytes of a file row (uncompressed)
  uint32_t Masks[3] = {0, 0, 0};
  int32_t PalCount = 0;
  uint32_t Palette[256] = {};
};
TN_BMPInfo N_ReadBMPInfo(const uint8_t* Data, int64_t Size);
// The pixel rows of a file that N_ReadBMPInfo accepted, in the DIB's own
// layout of its bit count: index rows (1, 4, 8 bits; RLE files unpacked),
// 16 bits as 5-6-5, 24 bits as blue, green, red, 32 bits as blue, green,
// red and a fourth byte (0 when converted from bit fields). Sink(Y, Row)
// receives every row once, Y counted from the bottom of the picture; Row
// holds at least the bytes the row uses and lives until Sink returns.
using TN_BMPRowSink = std::function<void(int32_t Y, const uint8_t* Row)>;
void N_DecodeBMPRows(const uint8_t* Data, int64_t Size, const TN_BMPInfo& Info, const TN_BMPRowSink& Sink);
std::string N_EncodeBMP(const TN_RawImage& Image);

// JPEG through libjpeg: the encoder writes a JFIF header with the density
// in dots per inch when both DPI values are above 0. Quality outside 1..100
// raises p3::ERangeError. The decoder refuses (EInvalidGraphic) a picture
// above N_MaxPictPixels() before decompressing, and data that ends before
// the picture does; a BMP above the cap is refused as well.
TN_RawImage N_DecodeJPEG(const uint8_t* Data, int64_t Size);
std::string N_EncodeJPEG(const TN_RawImage& Image, int32_t Quality);
// The same encoder fed row by row: FillRow(y, RGB) writes the Width red,
// green, blue triples of row y (rows asked in order, each once), so a
// picture held elsewhere is encoded without a copy of its pixels.
using TN_RGBRowFiller = std::function<void(int32_t Row, uint8_t* RGB)>;
std::string N_EncodeJPEGRows(int32_t Width, int32_t Height, double DpiX, double DpiY, const TN_RGBRowFiller& FillRow,
                             int32_t Quality);

// True when the bytes decode as a BMP, JPEG, GIF or PNG picture (the PNG
// data stream inflated and checked against its header); anything else, a
// picture above N_MaxPictPixels() included, is false. The site builder
// copies an image named in data only when it is a picture.
bool N_IsPictureData(const uint8_t* Data, int64_t Size);

// Records a resolution in an existing BMP (pixels per metre of its info
// header) or JPEG (density of its JFIF header, which is inserted after the
// start-of-image marker when the file has none) file; nothing unless both
// values are above 0; Format 0 means by extension; other formats are left
// alone. A JPEG value above 65535 raises p3::ERangeError.
void N_SetImageFileResolution(std::string_view FileName, int32_t Format, const float Resolution[2]);
// Makes the first global-table entry equal to Colour (0x00BBGGRR)
// transparent in an existing GIF 89a file; warns (message box) when the file
// is no GIF 89a or has no global table; nothing when Colour is -1 or absent.
void N_SetGIFTransparency(std::string_view FileName, int32_t Colour);

// Automation servers cannot be reached here: raises EOleSysError
// "No automation server is available: " + ProgramId. Created is left alone.
P3_EXCEPTION_CLASS(EOleSysError, p3::Exception, "Automation error")
void N_GetOLEServer(std::string_view ProgramId, bool* Created);
