// The values behind the export window without its controls: the image size
// read from the size and resolution texts, the JPEG quality, the raster cap,
// the file-format list kept in the program ini, numbered page files and the
// page number a pattern prints. Used by the export window (raster/ui) and
// its tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/array_types.h"

class TN_UDBase;

// File-format codes of the export window: 1 BMP, 2 GIF, 3 JPEG (raster
// pictures), 4 EMF, 5 HTML lines, 6 HTML page with VML, 7 the printer.
enum : int32_t {
  N_efmtBMP = 1,
  N_efmtGIF = 2,
  N_efmtJPEG = 3,
  N_efmtEMF = 4,
  N_efmtHTML = 5,
  N_efmtVML = 6,
  N_efmtPrinter = 7
};
// The extension the window gives a file of the format, with its dot
// (".bmp", ".gif", ".jpg", ".emf", ".htm"), or "" (codes 5, 7 and others).
std::string N_ExpFileExt(int32_t Code);

// One item of the format list: its caption and its code.
struct TN_ExpFormatItem {
  std::string Name;
  int32_t Code = 0;
  bool operator==(const TN_ExpFormatItem&) const = default;
};
// The ini section of the format list: "Ind" is the selected item's index,
// every other line is "code=caption".
inline constexpr const char* N_ExpFormatsSection = "N_ExpCompF_mbFFmt";
// The format list from the program ini (N_CurMemIni). A missing or empty
// section gives "BMP" (1) and "JPEG" (3) with the first selected; a section
// holding only "Ind" gives no items. Lines whose key is not a number are
// skipped. Ind is -1 when there are no items, else clamped into the list.
void N_ExpFormatsFromMemIni(std::vector<TN_ExpFormatItem>& Items, int32_t& Ind);
// Writes only "Ind" (the code lines are never written).
void N_ExpFormatIndToMemIni(int32_t Ind);

// The image size and resolution the window edits.
struct TN_ExpSizes {
  TFPoint SizeMM{0, 0};  // millimetres
  TPoint SizePix{0, 0};  // pixels
  float ResDPI[2] = {0, 0};
  bool SizeInPix = false;
  bool MantainAspect = true;
};
// Reads the resolution (the first number of ResText) and the size (the
// first two numbers of SizeText, in pixels when S.SizeInPix, else in
// millimetres); sides at or below 10 become 10; with S.MantainAspect and a
// positive Aspect (height / width) one side shrinks to the aspect (a
// pattern without an aspect leaves the typed sizes alone); the other unit
// is computed from the resolution. False with the status text in Err when
// a number is missing (S is then partly read).
bool N_ExpReadSizes(const std::string& ResText, const std::string& SizeText, double Aspect, TN_ExpSizes& S,
                    std::string& Err);
// The size text the window shows: " %.d %.d" pixels or " %.2f %.2f" mm.
std::string N_ExpSizeText(const TN_ExpSizes& S);
// The size caption: "Размеры (X Y) в пикс. :" or "Размеры (X Y) в мм. :".
std::string N_ExpSizeCaption(bool SizeInPix);
// The first integer of the text; missing, below 1 or above 100 gives 100.
int32_t N_ExpReadQuality(const std::string& Text);

// The raster cap: 39,000,000 bytes.
inline constexpr double N_ExpMaxRasterBytes = 3.9e7;
// The cap N_ExpRasterFits applies: N_ExpMaxRasterBytes unless a smaller one
// was set for the process (tests, which cross it with a picture of a
// hundredth of the size the program's cap needs: the window's path is the
// same at any cap). A cap above the program's or below one byte is refused
// (false, the cap unchanged); N_ExpMaxRasterBytes sets it back.
double N_ExpRasterCap();
bool N_ExpSetRasterCap(double Bytes);
// True when SizePix at BytesPerPixel fits the cap; otherwise the reduced
// resolution (ResX / k - 0.1) and size (sides / k, rounded) for
// k = sqrt(bytes / cap).
bool N_ExpRasterFits(TPoint SizePix, int32_t BytesPerPixel, float ResX, double& NewRes, TPoint& NewPix);

// Sets the page number (byte 8 of the first record) of the pattern's
// "..\Common\VCTreeParams" when that is a record array of TN_VCTreeParams
// with at least one record; true when it was written.
bool N_SetPatternPageNumber(TN_UDBase* Pattern, int32_t PageNum);

// The name of the next page file of emulated printing: the name's number
// raised by one ("Pict_01.bmp" gives "Pict_02.bmp"; a name without digits
// is numbered: "Pict_.bmp" gives "Pict__00.bmp").
std::string N_ExpNextPageFile(const std::string& FileName);
