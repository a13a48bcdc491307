// The export window's values without its controls.
#include "raster/export_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/ini_values.h"
#include "base/not_set.h"
#include "base/text_scan.h"
#include "geom/rectangles.h"
#include "platform/format.h"
#include "platform/ini_file.h"
#include "platform/strings.h"
#include "platform/text.h"
#include "tree/objects.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/type_codes.h"

// Turns the export window's texts and ini lines into checked values and writes a page number into
// a pattern. N_ExpReadSizes fills a TN_ExpSizes with both units, and N_ExpSizeText prints the unit
// that SizeInPix selects. N_ExpRasterFits measures a pixel size against a process-wide cap held
// here, which N_ExpSetRasterCap changes. The number scanners cut what they read off their
// argument, so the functions scan local copies of the texts.
std::string N_ExpFileExt(int32_t Code) {
  switch (Code) {
    case N_efmtBMP:
      return ".bmp";
    case N_efmtGIF:
      return ".gif";
    case N_efmtJPEG:
      return ".jpg";
    case N_efmtEMF:
      return ".emf";
    case N_efmtVML:
      return ".htm";
    default:
      return {};
  }
}

void N_ExpFormatsFromMemIni(std::vector<TN_ExpFormatItem>& Items, int32_t& Ind) {
  Items.clear();
  Ind = 0;
  p3::TStringList lines;
  if (N_CurMemIni) N_CurMemIni->ReadSectionValues(N_ExpFormatsSection, lines);
  if (lines.Count() == 0) {
    Items = {{"BMP", N_efmtBMP}, {"JPEG", N_efmtJPEG}};
    return;
  }
  // The "Ind" line may stand before or after the code lines, so its value is checked only once the
  // list is complete. A line "3=JPEG" becomes the item {"JPEG", 3}.
  for (int32_t i = 0; i < lines.Count(); ++i) {
    const std::string key = p3::Trim(lines.Names(i));
    const std::string value = lines.ValueFromIndex(i);
    if (p3::SameText(key, "Ind")) {
      std::string s = value;
      const int32_t v = N_ScanInteger(s);
      Ind = v == N_NotAnInteger ? 0 : v;
      continue;
    }
    std::string s = key;
    const int32_t code = N_ScanInteger(s);
    if (code == N_NotAnInteger) continue;
    Items.push_back({value, code});
  }
  // An index outside the list goes to the first item, not to the nearest end: with two items, 5
  // becomes 0.
  if (Items.empty())
    Ind = -1;
  else if (Ind < 0 || Ind >= int32_t(Items.size()))
    Ind = 0;
}

void N_ExpFormatIndToMemIni(int32_t Ind) {
  N_IntToMemIni(N_ExpFormatsSection, "Ind", Ind);
}

namespace {

// Two numbers of a text: false when either is missing.
bool ScanTwoDoubles(const std::string& Text, double& A, double& B) {
  std::string s = Text;
  A = N_ScanDouble(s);
  B = N_ScanDouble(s);
  return A != N_NotADouble && B != N_NotADouble;
}

}  // namespace

bool N_ExpReadSizes(const std::string& ResText, const std::string& SizeText, double Aspect, TN_ExpSizes& S,
                    std::string& Err) {
  Err.clear();
  std::string r = ResText;
  const double res = N_ScanDouble(r);
  // The negated comparison also turns away a NaN, which a plain res <= 0 would let through.
  if (res == N_NotADouble || !(res > 0)) {
    Err = p3::Ru("Ошибка: Не задано разрешение в DPI");
    return false;
  }
  // Written before the size is read, so a missing size returns false with the new resolution
  // beside the old sizes.
  S.ResDPI[0] = S.ResDPI[1] = float(res);
  const double resX = S.ResDPI[0], resY = S.ResDPI[1];
  if (S.SizeInPix) {
    double x = 0, y = 0;
    if (!ScanTwoDoubles(SizeText, x, y)) {
      Err = p3::Ru("Ошибка: Не заданы размеры в Pix!");
      return false;
    }
    // Text sizes beyond the int range are capped there; the raster cap
    // then offers a smaller resolution.
    auto side = [](double v) { return std::isfinite(v) ? int32_t(std::clamp(std::nearbyint(v), 10.0, 1e9)) : 10; };
    TPoint p{side(x), side(y)};
    if (S.MantainAspect && Aspect > 0) {
      TPoint n = p;
      N_AdjustSizeByAspect(2, p, n, Aspect);
      p = n;
    }
    S.SizePix = p;
    // At 150 DPI a side of 600 pixels gives 600 * 25.4 / 150 = 101.6 mm.
    S.SizeMM = {float(p.X * 25.4 / resX), float(p.Y * 25.4 / resY)};
    return true;
  }
  std::string s = SizeText;
  // The declarators are evaluated left to right, so x takes the first number and y the one after
  // it.
  const float x = N_ScanFloat(s), y = N_ScanFloat(s);
  if (x == N_NotAFloat || y == N_NotAFloat) {
    Err = p3::Ru("Ошибка: Не заданы размеры в мм!");
    return false;
  }
  TFPoint m{x <= 10 || !std::isfinite(x) ? 10.0f : std::min(x, 1e7f),
            y <= 10 || !std::isfinite(y) ? 10.0f : std::min(y, 1e7f)};
  if (S.MantainAspect && Aspect > 0) {
    TFPoint n = m;
    N_AdjustFSizeByAspect(2, m, n, Aspect);
    m = n;
  }
  S.SizeMM = m;
  // The floor here is 1, not 10, because a valid millimetre side can round to no pixels: 10 mm at
  // 1 DPI is 0.39 pixel.
  auto pix = [](double v) { return int32_t(std::clamp(std::nearbyint(v), 1.0, 1e9)); };
  S.SizePix = {pix(m.X * resX / 25.4), pix(m.Y * resY / 25.4)};
  return true;
}

std::string N_ExpSizeText(const TN_ExpSizes& S) {
  if (S.SizeInPix) return p3::Format(" %d %d", S.SizePix.X, S.SizePix.Y);
  return p3::Format(" %.2f %.2f", double(S.SizeMM.X), double(S.SizeMM.Y));
}

std::string N_ExpSizeCaption(bool SizeInPix) {
  return SizeInPix ? p3::Ru("Размеры (X Y) в пикс. :") : p3::Ru("Размеры (X Y) в мм. :");
}

int32_t N_ExpReadQuality(const std::string& Text) {
  std::string s = Text;
  const int32_t q = N_ScanInteger(s);
  return q == N_NotAnInteger || q < 1 || q > 100 ? 100 : q;
}

namespace {
double rasterCap = N_ExpMaxRasterBytes;
}  // namespace

double N_ExpRasterCap() { return rasterCap; }

bool N_ExpSetRasterCap(double Bytes) {
  // Written as a negation so that a NaN is refused too.
  if (!(Bytes >= 1 && Bytes <= N_ExpMaxRasterBytes)) return false;
  rasterCap = Bytes;
  return true;
}

bool N_ExpRasterFits(TPoint SizePix, int32_t BytesPerPixel, float ResX, double& NewRes, TPoint& NewPix) {
  // The factors are widened first: 40000 x 40000 pixels at 3 bytes is 4.8e9, beyond the int32_t
  // range.
  const double bytes = double(SizePix.X) * double(SizePix.Y) * BytesPerPixel;
  const double cap = rasterCap;
  NewRes = ResX;
  NewPix = SizePix;
  if (bytes <= cap) return true;
  // Both sides are divided by k, so the area falls by k squared. With the default cap, 10000 x
  // 5200 at 3 bytes is 156,000,000 bytes, four times the cap: k is 2, the size becomes 5000 x 2600
  // and 300 DPI becomes 149.9.
  const double k = std::sqrt(bytes / cap);
  NewRes = ResX / k - 0.1;
  NewPix = {int32_t(std::nearbyint(SizePix.X / k)), int32_t(std::nearbyint(SizePix.Y / k))};
  return false;
}

bool N_SetPatternPageNumber(TN_UDBase* Pattern, int32_t PageNum) {
  if (!Pattern || !Pattern->Owner) return false;
  // The folder is a sibling of the pattern, hence the search from its owner. A missing folder or
  // object stays null through the cast and is caught by the one test after it.
  TN_UDBase* common = Pattern->Owner->DirChildByObjName("Common");
  TN_UDBase* obj = common ? common->DirChildByObjName("VCTreeParams") : nullptr;
  auto* ra = dynamic_cast<TK_UDRArray*>(obj);
  if (!ra || !ra->R) return false;
  TK_RArray* a = ra->R.get();
  if (a->ALength() < 1 || !p3::SameText(K_GetSPLTypeName(a->ElemType()), "TN_VCTreeParams")) return false;
  // The number fills bytes 8 to 11, so a shorter record would be written past its end.
  if (a->ElemSize < 12) return false;
  std::memcpy(static_cast<char*>(a->ElemPtr(0)) + 8, &PageNum, 4);
  return true;
}

std::string N_ExpNextPageFile(const std::string& FileName) {
  return N_ChangeNameNumber(FileName, 1);
}
