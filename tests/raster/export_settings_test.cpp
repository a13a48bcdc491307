// The export window's values without its controls: sizes read from the
// size and resolution texts, JPEG quality, the raster cap, the format list
// of the program ini, numbered page files and the pattern's page number.
#include "raster/export_settings.h"

#include <cmath>
#include <cstring>

#include "base/ini_values.h"
#include "platform/format.h"
#include "platform/ini_file.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "raster/frame_fixture.h"
#include "tree/record_object.h"

namespace {

// One row of the size test. With inPix the size text is in pixels, otherwise in millimetres.
// aspect is height over width, and the row with -1 stands for no known aspect. The pix and mm
// members hold the sizes expected after raising, aspect and conversion.
struct SizeCase {
  const char* what;
  bool inPix, aspectOn;
  double aspect;
  const char *res, *size;
  TPoint pix;
  float mmX, mmY;
  const char* text;  // shown size text
};

}  // namespace

// Conversion goes through 25.4 mm per inch: 720 pixels at 72 DPI are 720 / 72 * 25.4 = 254 mm, and
// 50 mm at 72 DPI are 141.73, rounded to 142 pixels. Sides below 10 are raised to 10 in the unit
// of the text. Aspect correction shrinks one side and leaves the other: 400 x 400 becomes 400 x
// 200 at 0.5 and 200 x 400 at 2.0.
TEST(ExportSettings, SizesFromTheTextsInPixelsAndMillimetres) {
  const SizeCase cases[] = {
      {"small pixels raised", true, false, 0, "300", "5 5", {10, 10}, 0.8467f, 0.8467f, " 10 10"},
      {"small mm raised", false, false, 0, "300", "5 5", {118, 118}, 10, 10, " 10.00 10.00"},
      {"pix to mm at 72", true, false, 0, "72", "720 360", {720, 360}, 254, 127, " 720 360"},
      {"pix to mm at 150", true, false, 0, "150", "720 360", {720, 360}, 121.92f, 60.96f, " 720 360"},
      {"pix to mm at 300", true, false, 0, "300 dpi", "720 360", {720, 360}, 60.96f, 30.48f, " 720 360"},
      {"mm to pix at 72", false, false, 0, "72", "100 50", {283, 142}, 100, 50, " 100.00 50.00"},
      {"mm to pix at 150", false, false, 0, "150", "100 50", {591, 295}, 100, 50, " 100.00 50.00"},
      {"mm to pix at 300", false, false, 0, "300", "100 50", {1181, 591}, 100, 50, " 100.00 50.00"},
      {"pix aspect shrinks the height", true, true, 0.5, "150", "400 400", {400, 200}, 67.7333f, 33.8667f, " 400 200"},
      {"pix aspect shrinks the width", true, true, 2.0, "150", "400 400", {200, 400}, 33.8667f, 67.7333f, " 200 400"},
      {"mm aspect", false, true, 0.5, "300", "100 100", {1181, 591}, 100, 50, " 100.00 50.00"},
      {"no aspect keeps the sizes", true, true, -1, "300", "400 100", {400, 100}, 33.8667f, 8.4667f, " 400 100"},
      {"aspect off keeps the sizes", false, false, 0.5, "72", "100 100", {283, 283}, 100, 100, " 100.00 100.00"},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    TN_ExpSizes s;
    s.SizeInPix = c.inPix;
    s.MantainAspect = c.aspectOn;
    std::string err;
    // A failed read ends the whole test here, because the checks below need a filled s.
    ASSERT_TRUE(N_ExpReadSizes(c.res, c.size, c.aspect, s, err)) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(s.SizePix.X, c.pix.X);
    EXPECT_EQ(s.SizePix.Y, c.pix.Y);
    // The table holds millimetres rounded to four decimals, such as 67.7333 for 400 pixels at 150
    // DPI, so the comparison needs a tolerance.
    EXPECT_NEAR(s.SizeMM.X, c.mmX, 0.001);
    EXPECT_NEAR(s.SizeMM.Y, c.mmY, 0.001);
    EXPECT_EQ(s.ResDPI[0], s.ResDPI[1]);
    // The text is built from the corrected sizes, not from the typed ones: "5 5" comes back as "
    // 10 10".
    EXPECT_EQ(N_ExpSizeText(s), c.text);
  }
}

// A text without a number counts as missing, so "dpi" fails like "" although "300 dpi" is accepted
// above. A size needs two numbers, and the unit chosen by SizeInPix decides which size message
// appears.
TEST(ExportSettings, MissingValuesGiveTheirStatusTexts) {
  struct Case {
    bool inPix;
    const char *res, *size, *err;
  };
  const Case cases[] = {
      {true, "", "100 100", "Ошибка: Не задано разрешение в DPI"},
      {false, "dpi", "100 100", "Ошибка: Не задано разрешение в DPI"},
      {true, "300", "100", "Ошибка: Не заданы размеры в Pix!"},
      {true, "300", "", "Ошибка: Не заданы размеры в Pix!"},
      {false, "300", "100 x", "Ошибка: Не заданы размеры в мм!"},
      {false, "300", "", "Ошибка: Не заданы размеры в мм!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.res) + "|" + c.size);
    TN_ExpSizes s;
    s.SizeInPix = c.inPix;
    std::string err;
    EXPECT_FALSE(N_ExpReadSizes(c.res, c.size, 1.0, s, err));
    EXPECT_EQ(err, p3::Ru(c.err));
  }
  EXPECT_EQ(N_ExpSizeCaption(true), p3::Ru("Размеры (X Y) в пикс. :"));
  EXPECT_EQ(N_ExpSizeCaption(false), p3::Ru("Размеры (X Y) в мм. :"));
}

// A value out of range is not moved to the nearest limit: "0" and "-5" give 100, not 1. Text
// without a number gives 100 too, while blanks around a number are accepted.
TEST(ExportSettings, QualityOutsideOneToHundredGivesHundred) {
  const std::pair<const char*, int32_t> cases[] = {{"0", 100},  {"101", 100}, {"", 100},  {"abc", 100},
                                                   {"-5", 100}, {"1", 1},     {"80", 80}, {" 60 ", 60}};
  for (const auto& [text, q] : cases) EXPECT_EQ(N_ExpReadQuality(text), q) << text;
}

TEST(ExportSettings, RasterCapProposesAResolutionAndSize) {
  double res = 0;
  TPoint pix{};
  // the process runs with the program's cap
  EXPECT_EQ(N_ExpRasterCap(), 3.9e7);
  // 5000 x 3000 x 3 = 45,000,000 bytes at 300 DPI
  EXPECT_FALSE(N_ExpRasterFits({5000, 3000}, 3, 300, res, pix));
  // Both sides shrink by the square root of cap over need: sqrt(39 / 45) = 0.93095, so 5000 x 3000
  // becomes 4655 x 2793 after rounding. The same factor gives 279.285 DPI, and the expected
  // proposal lies 0.1 below that.
  EXPECT_EQ(p3::Format("%.3f", res), "279.185");
  EXPECT_EQ(pix.X, 4655);
  EXPECT_EQ(pix.Y, 2793);
  // at the cap and below it nothing changes
  EXPECT_TRUE(N_ExpRasterFits({5000, 2600}, 3, 300, res, pix));
  // When the raster fits, the outputs are still written, with the resolution and size that were
  // passed in.
  EXPECT_EQ(res, 300);
  EXPECT_EQ(pix.X, 5000);
  // the raster of printing counts four bytes a pixel
  EXPECT_TRUE(N_ExpRasterFits({4000, 3000}, 3, 300, res, pix));
  // 4000 x 3000 takes 36,000,000 bytes at three bytes a pixel but 48,000,000 at four, so the same
  // picture passes one check and fails the other.
  EXPECT_FALSE(N_ExpRasterFits({4000, 3000}, 4, 300, res, pix));
  // Rounding the sides to whole pixels can end slightly above the cap: 3606 x 2704 x 4 =
  // 39,002,496. The factor 1.001 allows for that.
  EXPECT_LT(double(pix.X) * pix.Y * 4, 3.9e7 * 1.001);
}

TEST(ExportSettings, ASmallerCapForTheProcessAndNeverALargerOne) {
  double res = 0;
  TPoint pix{};
  // The limits are tried from both ends: one byte over the program's cap, a fraction of a byte,
  // zero and a negative value. NaN makes every ordered comparison false, so a range check must be
  // written to refuse it. A refusal leaves the cap as it was.
  for (double refused : {3.9e7 + 1, 1e12, 0.5, 0.0, -1.0, std::nan("")}) {
    EXPECT_FALSE(N_ExpSetRasterCap(refused)) << refused;
    EXPECT_EQ(N_ExpRasterCap(), 3.9e7) << refused;
  }
  ASSERT_TRUE(N_ExpSetRasterCap(3.9e5));
  // The cap is shared by the whole process, so it is restored even if an ASSERT leaves the test
  // early; otherwise later tests would run with the small one.
  p3::ScopeExit back([] { N_ExpSetRasterCap(N_ExpMaxRasterBytes); });
  EXPECT_EQ(N_ExpRasterCap(), 3.9e5);
  // the program's case against a hundredth of its cap: sides a tenth
  EXPECT_FALSE(N_ExpRasterFits({5000, 3000}, 3, 300, res, pix));
  EXPECT_EQ(p3::Format("%.3f", res), "27.828");
  EXPECT_EQ(pix.X, 465);
  EXPECT_EQ(pix.Y, 279);
  // 500 x 260 x 3 = 390,000 bytes equals the cap and fits; one more row makes 391,500 and does
  // not.
  EXPECT_TRUE(N_ExpRasterFits({500, 260}, 3, 300, res, pix));
  EXPECT_FALSE(N_ExpRasterFits({500, 261}, 3, 300, res, pix));
  // the program's cap back: what fitted it fits again
  ASSERT_TRUE(N_ExpSetRasterCap(N_ExpMaxRasterBytes));
  EXPECT_EQ(N_ExpRasterCap(), 3.9e7);
  EXPECT_TRUE(N_ExpRasterFits({5000, 2600}, 3, 300, res, pix));
  EXPECT_EQ(pix.X, 5000);
}

TEST(ExportSettings, FileExtensionsByFormatCode) {
  // Codes 5, 7, 0 and 9 have no extension and give an empty string.
  const std::pair<int32_t, const char*> cases[] = {{1, ".bmp"}, {2, ".gif"}, {3, ".jpg"}, {4, ".emf"}, {5, ""},
                                                   {6, ".htm"}, {7, ""},     {0, ""},     {9, ""}};
  for (const auto& [code, ext] : cases) EXPECT_EQ(N_ExpFileExt(code), ext) << code;
}

TEST(ExportSettings, FormatListFromTheProgramIni) {
  p3::TMemIniFile ini;
  // The format functions reach the ini through this global. It points to a local object, so it
  // must be reset before the test returns; the checks between use EXPECT, which does not return
  // early.
  N_CurMemIni = &ini;
  std::vector<TN_ExpFormatItem> items;
  int32_t ind = -5;
  // no section: BMP and JPEG
  N_ExpFormatsFromMemIni(items, ind);
  EXPECT_EQ(items, (std::vector<TN_ExpFormatItem>{{"BMP", 1}, {"JPEG", 3}}));
  EXPECT_EQ(ind, 0);
  // closing writes only "Ind": the next list is empty
  N_ExpFormatIndToMemIni(1);
  // The section now exists, so the BMP and JPEG default no longer applies, and "Ind" itself is not
  // an item.
  N_ExpFormatsFromMemIni(items, ind);
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(ind, -1);
  // a prepared section keeps its items and index
  ini.EraseSection(N_ExpFormatsSection);
  // A numeric key is the format code, so the list may have gaps (no 5 here), and the key "x"
  // yields no item.
  for (const auto& [k, v] : {std::pair<const char*, const char*>{"Ind", "2"},
                             {"1", "BMP"},
                             {"2", "GIF"},
                             {"3", "JPEG"},
                             {"4", "EMF"},
                             {"x", "skipped"},
                             {"6", "HTML"}})
    ini.WriteString(N_ExpFormatsSection, k, v);
  N_ExpFormatsFromMemIni(items, ind);
  EXPECT_EQ(items, (std::vector<TN_ExpFormatItem>{{"BMP", 1}, {"GIF", 2}, {"JPEG", 3}, {"EMF", 4}, {"HTML", 6}}));
  // The index is a zero-based position in the list, not a format code: 2 selects JPEG, whose code
  // is 3.
  EXPECT_EQ(ind, 2);
  N_ExpFormatIndToMemIni(4);
  N_ExpFormatsFromMemIni(items, ind);
  EXPECT_EQ(items.size(), 5u);
  EXPECT_EQ(ind, 4);
  // an index past the list selects the first item
  N_ExpFormatIndToMemIni(9);
  N_ExpFormatsFromMemIni(items, ind);
  EXPECT_EQ(ind, 0);
  N_CurMemIni = nullptr;
}

TEST(ExportSettings, NextPageFilesAreNumbered) {
  // A two-digit number after an underscore is raised by one and keeps its width. A name without
  // such a number gets "_00" before the extension, even when it already ends in an underscore.
  const std::pair<const char*, const char*> cases[] = {{"Pict_01.bmp", "Pict_02.bmp"},
                                                       {"Pict_09.emf", "Pict_10.emf"},
                                                       {"Pict_.bmp", "Pict__00.bmp"},
                                                       {"Pict__00.bmp", "Pict__01.bmp"},
                                                       {"C:\\Out\\map.sdt", "C:\\Out\\map_00.sdt"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(N_ExpNextPageFile(in), out) << in;
}

struct ExportPageNumber : RasterFrameTest {};

TEST_F(ExportPageNumber, WrittenOnlyIntoATreeParamsRecord) {
  TN_UDBase* folder = Keep(new TN_UDBase);
  // The page number is looked up from the pattern through its surroundings: the pattern and the
  // "Common" folder are siblings under one parent.
  auto* pattern = NewComp<p3test::PatternComp>("Pattern");
  folder->AddOneChild(pattern);
  EXPECT_FALSE(N_SetPatternPageNumber(pattern, 3));  // no "Common"
  EXPECT_FALSE(N_SetPatternPageNumber(nullptr, 3));
  auto* common = new TN_UDBase;
  common->ObjName = "Common";
  folder->AddOneChild(common);
  struct Case {
    const char* type;
    int32_t count;
    bool written;
  };
  for (const Case& c : {Case{"TN_VCTreeParams", 1, true}, Case{"TN_VCTreeParams", 2, true},
                        Case{"TN_VCTreeParams", 0, false}, Case{"TN_RFCoordsState", 1, false}}) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.count));
    while (common->DirLength() > 0) common->DeleteDirEntry(0);
    TK_UDRArray* params = K_CreateUDByTypeName(c.type, c.count);
    // The name is the same in each case, so the refusal of TN_RFCoordsState shows that the
    // record's type is checked as well.
    params->ObjName = "VCTreeParams";
    common->AddOneChild(params);
    std::vector<char> before;
    // An array with no elements has no first element to copy, hence the test of the count.
    if (c.count > 0) before.assign((char*)params->ElemPtr(0), (char*)params->ElemPtr(0) + 12);
    EXPECT_EQ(N_SetPatternPageNumber(pattern, 7), c.written);
    if (c.written) {
      int32_t v = 0;
      // The page number is a 32-bit integer at byte offset 8 of the first element. The integer
      // before it, at offset 4, must stay zero, which would reveal a write at the wrong offset.
      std::memcpy(&v, static_cast<char*>(params->ElemPtr(0)) + 8, 4);
      EXPECT_EQ(v, 7);
      std::memcpy(&v, static_cast<char*>(params->ElemPtr(0)) + 4, 4);
      EXPECT_EQ(v, 0);
    } else if (c.count > 0) {
      EXPECT_EQ(std::memcmp(before.data(), params->ElemPtr(0), 12), 0);
    }
  }
}
