// The picture, DIB and export components: their records against the SPL
// declarations; N_CreateUDPicture of a bitmap file drawn pixel for pixel;
// hidden pictures; compressed pixels of every format packed and unpacked,
// damaged streams refused; the palette from a colour vector; the DIB's
// preparation, its two archive forms and its file deleted with it; the
// export component's checks, export params and lent position.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/binary_buffer.h"
#include "base/text_buffer.h"
#include "codes/data_vectors.h"
#include "comp/export_component.h"
#include "comp/gui/picture_components.h"
#include "comp/hooks.h"
#include "../../codes/current_archive.h"
#include "../comp_units.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/gui/context_output.h"
#include "draw/gui/gui_app.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/scope_exit.h"
#include "tree/binary_archive.h"
#include "tree/text_archive.h"

namespace {

// Each test draws through real raster output, so the fixture opens one hook scope per group
// (canvas device, context output, component classes) and fills it right after with the matching
// installing call. The scopes are optional members because they have to be constructed after the
// base class has set itself up and ended before it tears down.
struct PictureTest : CompUnitsTest {
  std::optional<p3test::HooksScope<TN_CanvasDeviceHooks>> device;
  std::optional<p3test::HooksScope<TN_CompGuiClassHooks>> guiClasses;
  std::optional<p3test::HooksScope<TN_GContOutputHooks>> output;
  std::string dir;

  void SetUp() override {
    CompUnitsTest::SetUp();
    p3test::EnsureGuiApp();
    device.emplace(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
    N_UseRasterCanvasDevice();
    output.emplace(N_SetGContOutputHooks, N_GContOutputHooks());
    N_UseQtContextOutput();
    guiClasses.emplace(N_SetCompGuiClassHooks, N_CompGuiClassHooks());
    N_InstallPictureClasses();
    // The process id and the test name keep test processes running at the same time apart. The
    // folder is removed before it is created, so files left by an earlier run with the same id
    // can't affect a check that a file exists or doesn't.
    dir = testing::TempDir() + "picture_components_" + std::to_string(getpid()) + "_" +
          testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    // The scopes end in the reverse of the order in which SetUp opened them, and before the base
    // class tears down what they were built on.
    guiClasses.reset();
    output.reset();
    device.reset();
    CompUnitsTest::TearDown();
  }

  // Draws the root on a W x H canvas cleared to Back and gives the picture.
  static QImage Draw(TN_UDBase* rootComp, int32_t W, int32_t H, int32_t Back = 0xFFFFFF) {
    // The context lives for this one call, so consecutive draws of the same component share the
    // component's state but no canvas. Rectangles include their last pixel: for 7 x 5 the whole
    // canvas is {0, 0, 6, 4}.
    TN_GlobCont G;
    G.DstOCanv = new TN_OCanvas(N_NewCanvasDevice());
    G.DstOCanv->OCanvType = N_ctRaster;
    G.DstOCanv->SetCurCRectSize(W, H, pf24bit);
    G.DstOCanv->SetBrushAttribs(Back);
    G.DstOCanv->FillPixRect({0, 0, W - 1, H - 1});
    G.SetVCTreeRoot(rootComp);
    G.SetDstPixRect({0, 0, W - 1, H - 1}, {});
    G.DrawVCTreeRoot({0, 0, W - 1, H - 1});
    // The pixels are copied out before the context goes out of scope, and converted to RGB32 so
    // that pixel() gives plain colours whatever format the device uses.
    return static_cast<TN_RasterDevice&>(G.DstOCanv->Device()).Image().copy().convertToFormat(QImage::Format_RGB32);
  }
};

// A raster of the format with varied pixels; palette formats get a palette
// of PalSize entries, true-colour ones the transparent colour (a mask).
std::unique_ptr<TN_RasterObj> MakeRaster(uint8_t Storage, uint8_t Fmt, int32_t W, int32_t H, int32_t PalSize,
                                         int32_t Transp) {
  TN_Raster D;
  D.RType = Storage;
  D.RPixFmt = Fmt;
  D.RWidth = W;
  D.RHeight = H;
  D.RPalSize = PalSize;
  D.RTranspColor = Transp;
  auto R = std::make_unique<TN_RasterObj>(D);
  // The largest value a pixel of the format can hold. 32 bits share the limit of 24 bits, so the
  // fourth byte of such a pixel stays 0.
  const uint32_t Max = Fmt == pf1bit    ? 1
                       : Fmt == pf4bit  ? 15
                       : Fmt == pf8bit  ? 255
                       : Fmt == pf16bit ? 0xFFFF
                                        : 0xFFFFFF;
  // The product term keeps rows from being mere shifts of each other, and the modulus keeps the
  // value within the format. Pixel (3, 2) gives 111 + 202 + 42 = 355, stored as 99 at 8 bits and
  // as 3 at 4 bits. Values aren't limited by PalSize: with 200 entries, pixel (6, 0) still holds
  // 222.
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) R->SetPixValue(x, y, uint32_t(x * 37 + y * 101 + x * y * 7) % (Max + 1));
  if (PalSize > 0) {
    std::vector<int32_t> Pal(static_cast<size_t>(PalSize));
    // Entry 0 is 0x102030 and entry 1 is 0x112233. The mask cuts the carry out of 24 bits: entry
    // 255 would be 0x0111212D and becomes 0x11212D.
    for (int32_t i = 0; i < PalSize; ++i) Pal[size_t(i)] = (i * 0x010203 + 0x102030) & 0xFFFFFF;
    R->SetPalette(Pal.data(), PalSize);
  }
  // -1 stands for no transparent colour. The mask is prepared last, when all pixels have their
  // values.
  if (Transp != -1) R->PrepMask();
  return R;
}

// Pixels (DIB rows), mask and palette of two rasters are equal.
void ExpectSameRaster(const TN_RasterObj& A, const TN_RasterObj& B) {
  // Sizes, format and row length come first and end the comparison on a mismatch, because the row
  // buffers and loops below rely on them being equal. A fatal failure here leaves only this
  // function; the calling test goes on.
  ASSERT_EQ(A.RR.RWidth, B.RR.RWidth);
  ASSERT_EQ(A.RR.RHeight, B.RR.RHeight);
  ASSERT_EQ(A.RR.RPixFmt, B.RR.RPixFmt);
  ASSERT_EQ(A.RowSize, B.RowSize);
  std::vector<uint8_t> RA(static_cast<size_t>(A.RowSize)), RB(static_cast<size_t>(B.RowSize));
  for (int32_t y = 0; y < A.RR.RHeight; ++y) {
    // Rows are fetched through GetDIBRow so that rasters are compared in one row layout, not by
    // the memory of their storage type.
    A.GetDIBRow(y, RA.data());
    B.GetDIBRow(y, RB.data());
    ASSERT_EQ(RA, RB) << "row " << y;
  }
  ASSERT_EQ(A.MaskSize, B.MaskSize);
  if (A.MaskSize > 0) {
    ASSERT_TRUE(A.MaskPtr && B.MaskPtr);
    EXPECT_EQ(std::memcmp(A.MaskPtr, B.MaskPtr, size_t(A.MaskSize)), 0) << "mask";
  }
  ASSERT_EQ(A.RR.RPalSize, B.RR.RPalSize);
  // The fourth byte of a palette entry carries no colour and is left out of the comparison.
  for (int32_t i = 0; i < A.RR.RPalSize; ++i)
    EXPECT_EQ(A.PalPtr[i] & 0xFFFFFF, B.PalPtr[i] & 0xFFFFFF) << "entry " << i;
}

// The message of what F raises, without the source place an assertion adds.
std::string AssertionText(const std::function<void()>& F) {
  // Other exception types pass through and fail the test. The tail is cut only when the message
  // ends in a bracket: "Bad X (place)" becomes "Bad X", while a message without such an ending
  // comes back whole. The text for no exception lets the same helper confirm that a call succeeds.
  try {
    F();
  } catch (const p3::Exception& e) {
    const std::string m = e.Message();
    const size_t at = m.find(" (");
    return at != std::string::npos && m.back() == ')' ? m.substr(0, at) : m;
  }
  return "no exception";
}

// ---------------------------------------------------------------- records

TEST_F(PictureTest, SplLayoutEqualsTheProgramsRecords) {
  struct Row {
    const char* type;
    const char* field;
    int32_t pos;
  };
  // Raster positions are mostly taken from the compiled struct; the component records are pinned
  // to fixed numbers. The records are packed without alignment gaps: PRaster starts at 2 and takes
  // 58 bytes, so PFileName is at 60, and the single byte PDrawMode at 84 puts PColorVector at the
  // odd position 85. A field added or widened in one declaration alone shows up here.
  const Row rows[] = {
      {"TN_Raster", "RPixFmt", 1},
      {"TN_Raster", "RWidth", int32_t(offsetof(TN_RasterRec, RWidth))},
      {"TN_Raster", "RHeight", int32_t(offsetof(TN_RasterRec, RHeight))},
      {"TN_Raster", "RTranspColor", int32_t(offsetof(TN_RasterRec, RTranspColor))},
      {"TN_Raster", "RTranspIndex", int32_t(offsetof(TN_RasterRec, RTranspIndex))},
      {"TN_Raster", "RPalSize", int32_t(offsetof(TN_RasterRec, RPalSize))},
      {"TN_Raster", "RResX", int32_t(offsetof(TN_RasterRec, RResX))},
      {"TN_Raster", "RResY", int32_t(offsetof(TN_RasterRec, RResY))},
      {"TN_Raster", "RPixRArray", int32_t(offsetof(TN_RasterRec, RPixRArray))},
      {"TN_Raster", "RMaskRArray", int32_t(offsetof(TN_RasterRec, RMaskRArray))},
      {"TN_Raster", "RPalRArray", int32_t(offsetof(TN_RasterRec, RPalRArray))},
      {"TN_Raster", "RBitmap", int32_t(offsetof(TN_RasterRec, RBitmap))},
      {"TN_CPicture", "PSrcKind", 0},
      {"TN_CPicture", "PHidden", 1},
      {"TN_CPicture", "PRaster", 2},
      {"TN_CPicture", "PFileName", 60},
      {"TN_CPicture", "PSrcRect", 64},
      {"TN_CPicture", "PDrawValue", 80},
      {"TN_CPicture", "PDrawMode", 84},
      {"TN_CPicture", "PColorVector", 85},
      {"TN_CPicture", "PPalCSpace", 89},
      {"TN_CPicture", "PZPixels", 93},
      {"TN_RPicture", "CPicture", 133},
      {"TN_CDIB", "DIBFlags", 0},
      {"TN_CDIB", "DIBFileName", 4},
      {"TN_CDIB", "DIBInfo", 8},
      {"TN_CDIB", "DIBUserRect", 12},
      {"TN_CDIB", "DIBBArray", 28},
      {"TN_RDIB", "CDIB", 133},
      {"TN_CExpComp", "ECFlags", 0},
      {"TN_CExpComp", "ECComp", 4},
      {"TN_RExpComp", "CExpComp", 133},
  };
  for (const Row& r : rows) EXPECT_EQ(p3test::CompFieldPos(r.type, r.field), r.pos) << r.type << "." << r.field;
  struct Size {
    const char* type;
    int32_t size;
  };
  // The sizes follow from the positions above. Each full component record has 133 bytes before its
  // own part: 133 + 97 = 230 for the picture, 133 + 32 = 165 for the DIB and 133 + 8 = 141 for the
  // export component.
  const Size sizes[] = {{"TN_Raster", 58}, {"TN_CPicture", 97}, {"TN_RPicture", 230}, {"TN_CDIB", 32},
                        {"TN_RDIB", 165},  {"TN_CExpComp", 8},  {"TN_RExpComp", 141}};
  for (const Size& s : sizes) {
    // The size comes from the type description looked up by name, so it is the SPL side that is
    // measured. An unknown type stops the test before the pointer is used.
    TK_UDFieldsDescr* d = K_GetTypeDescr(K_GetSPLTypeCode(s.type).TypeCode);
    ASSERT_NE(d, nullptr) << s.type;
    EXPECT_EQ(d->RecSize, s.size) << s.type;
  }
}

TEST_F(PictureTest, ClassesJoinTheComponentLayersStartUp) {
  struct Row {
    int32_t code;
    const char* name;
    int32_t image;
  };
  for (const Row& r :
       {Row{N_UDPictureCI, "Picture", 41}, Row{N_UDDIBCI, "DIB", 41}, Row{N_UDExpCompCI, "ExpComp", 93}}) {
    // The registration was made by N_InstallPictureClasses in SetUp. A missing entry stops the
    // test here, since creating an object by its class code depends on it.
    ASSERT_NE(K_UDClassRefs[r.code], nullptr) << r.name;
    EXPECT_EQ(K_UDClassNames[r.code], r.name);
    TN_UDBase* o = K_CreateUDByClassCode(r.code);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->CI(), r.code);
    EXPECT_EQ(o->ImgInd, r.image);
    EXPECT_TRUE(N_IsComp(o));
    EXPECT_NE(dynamic_cast<TN_UDCompVis*>(o), nullptr);
    TN_UDBase::ReleaseRef(o);
  }
}

// ---------------------------------------------------------------- pictures

TEST_F(PictureTest, CreatedFromABitmapFileItIsNamedAndDrawnPixelForPixel) {
  // Seven pixels of 24 bits take 21 bytes, which a bitmap file pads to 24, so a mistake in row
  // stepping would shift the colours from the second row on.
  auto bmp = MakeRaster(N_rtBArray, pf24bit, 7, 5, 0, -1);
  std::filesystem::create_directories(dir + "/sub");
  // The subfolder and the extension are there for the name check: the object must be called "b",
  // with both stripped.
  const std::string file = dir + "/sub/b.bmp";
  bmp->SaveToBMPFile(file);
  TN_UDPicture* pict = Keep(N_CreateUDPicture(N_pskFile, 0, file, -1));
  EXPECT_EQ(pict->ObjName.str(), "b");
  EXPECT_EQ(pict->CI(), N_UDPictureCI);
  EXPECT_TRUE(pict->FileLoaded);
  const TPoint size = pict->GetPixSize();
  EXPECT_EQ(size.X, 7);
  EXPECT_EQ(size.Y, 5);
  const TN_CPicture* p = pict->GetStaticCPicture();
  EXPECT_EQ(p->PRaster.RType, N_rtBArray);  // storage type 0 takes 1 for a file
  EXPECT_EQ(p->PRaster.RPixFmt, pf24bit);
  const TN_CompCoords& cc = *pict->GetStaticCompVis();
  // Coordinates count pixel centres, so a picture reaches half a pixel beyond its first and last
  // centre: 7 pixels run from -0.5 to 6.5 and 5 rows from -0.5 to 4.5. SetPixSizeParams below has
  // to give the same rectangle.
  EXPECT_EQ(cc.CCPos.Get().X, -0.5f);
  EXPECT_EQ(cc.CCPos.Get().Y, -0.5f);
  EXPECT_EQ(cc.CCFarPos.Get().X, 6.5f);
  EXPECT_EQ(cc.CCFarPos.Get().Y, 4.5f);
  EXPECT_EQ(cc.CCPosUnitX, 1);
  EXPECT_EQ(cc.CCFarUnitY, 1);
  EXPECT_EQ(cc.CCSizeUnitX, 0);
  const TFRect u = pict->SetPixSizeParams();
  EXPECT_EQ(u.Left, -0.5f);
  EXPECT_EQ(u.Right, 6.5f);
  EXPECT_EQ(u.Bottom, 4.5f);

  // Drawn on a canvas of its own size, every pixel is the file's.
  const QImage img = Draw(pict, 7, 5);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      // Raster rows count from the bottom; values have blue in the low byte.
      const uint32_t want = bmp->GetPixColor(x, 4 - y) & 0xFFFFFF;
      const QRgb got = img.pixel(x, y);
      ASSERT_EQ(uint32_t(qBlue(got)) | uint32_t(qGreen(got)) << 8 | uint32_t(qRed(got)) << 16, want) << x << "," << y;
    }
}

TEST_F(PictureTest, KindsWithoutAnImageChangeNothing) {
  // Kind 0 has no size; a hidden picture loads nothing and draws nothing.
  TN_UDPicture* none = Keep(N_CreateUDPicture(N_pskNone, 0, "", -1));
  EXPECT_EQ(none->GetPixSize().X, -1);
  // A copy by value, compared byte by byte afterwards, so a change to any coordinate field is
  // noticed and not just to the size.
  const TN_CompCoords before = *none->GetStaticCompVis();
  none->SetPixSizeParams();
  EXPECT_EQ(std::memcmp(&before, none->GetStaticCompVis(), sizeof(TN_CompCoords)), 0);
  EXPECT_EQ(none->GetStaticCPicture()->PRaster.RType, N_rtBArray);
  // Storage type 0 is resolved by the source kind: a raster picture gets N_rtRArray, while the
  // kind without an image above and a file picture get N_rtBArray.
  EXPECT_EQ(Keep(N_CreateUDPicture(N_pskRaster, 0, "", -1))->GetStaticCPicture()->PRaster.RType, N_rtRArray);

  auto bmp = MakeRaster(N_rtBArray, pf24bit, 4, 4, 0, -1);
  const std::string file = dir + "/h.bmp";
  bmp->SaveToBMPFile(file);
  // The fields are filled by hand because N_CreateUDPicture loads a file picture at once. Here
  // nothing may be loaded before the first draw, or FileLoaded would say nothing about the hidden
  // state.
  auto* hidden = Keep(NewComp<TN_UDPicture>("Hidden"));
  TN_CPicture* p = hidden->GetStaticCPicture();
  p->PSrcKind = N_pskFile;
  p->PFileName.Assign(file);
  p->PHidden = 1;
  // Green as background has the same value whether red or blue is in the low byte, so pixels can
  // be compared with it without swapping channels.
  const QImage img = Draw(hidden, 8, 8, 0x00FF00);
  EXPECT_FALSE(hidden->FileLoaded);
  EXPECT_EQ(hidden->Raster, nullptr);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(img.pixel(x, y) & 0xFFFFFF, 0x00FF00u);
  // Shown again, it loads and draws.
  p->PHidden = 0;
  // The same component is drawn again with only PHidden changed, so the first draw must not have
  // left a state that prevents a later load.
  const QImage shown = Draw(hidden, 8, 8, 0x00FF00);
  EXPECT_TRUE(hidden->FileLoaded);
  EXPECT_NE(shown.pixel(1, 1) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(PictureTest, CompressedPixelsOfEveryFormatRoundTrip) {
  struct Case {
    const char* what;
    uint8_t storage, fmt;
    int32_t w, h, pal, transp;
  };
  // Widths are chosen to leave rows partly filled: 19 pixels at 1 bit use 3 bytes with 5 bits
  // over, and 13 pixels at 4 bits use half of their seventh byte. The three storage types and both
  // kinds of extra data, palette and mask, also occur.
  const Case cases[] = {
      {"1 bit, 2 colours", N_rtBArray, pf1bit, 19, 7, 2, -1},
      {"4 bits, 16 colours", N_rtBArray, pf4bit, 13, 6, 16, -1},
      {"8 bits, 256 colours", N_rtBArray, pf8bit, 33, 9, 256, -1},
      {"8 bits in a record array", N_rtRArray, pf8bit, 10, 10, 200, -1},
      {"8 bits in a bitmap", N_rtBitmap, pf8bit, 9, 4, 256, -1},
      {"16 bits with mask", N_rtBArray, pf16bit, 11, 5, 0, 0x000000},
      {"24 bits with mask", N_rtBArray, pf24bit, 37, 8, 0, 0x102030},
      {"24 bits in a bitmap", N_rtBitmap, pf24bit, 6, 6, 0, -1},
      {"32 bits with mask in a record array", N_rtRArray, pf32bit, 5, 12, 0, 0x302010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto src = MakeRaster(c.storage, c.fmt, c.w, c.h, c.pal, c.transp);
    // Makes sure a mask really exists, as ExpectSameRaster skips the mask comparison when its size
    // is 0.
    if (c.transp != -1) {
      ASSERT_GT(src->MaskSize, 0);
    }
    auto* pict = Keep(NewComp<TN_UDPicture>("Z"));
    // PackRaster turns the component into one of kind N_pskZPixels: it fills the raster
    // description and the compressed array but makes no raster. UnpackRaster then rebuilds the
    // raster from those two alone, including its storage type.
    pict->PackRaster(*src);
    const TN_CPicture* p = pict->GetStaticCPicture();
    EXPECT_EQ(p->PSrcKind, N_pskZPixels);
    EXPECT_EQ(p->PRaster.RWidth.Get(), c.w);
    EXPECT_EQ(p->PRaster.RPalSize.Get(), c.pal);
    ASSERT_GT(TK_RArray::ALength(p->PZPixels.Get()), 0);
    EXPECT_FALSE(pict->Unpacked);
    pict->UnpackRaster();
    EXPECT_TRUE(pict->Unpacked);
    ASSERT_NE(pict->Raster, nullptr);
    EXPECT_EQ(pict->Raster->RR.RType, c.storage);
    ExpectSameRaster(*src, *pict->Raster);
    // Packed again, the same stream.
    EXPECT_EQ(N_PackRasterPixels(*src), N_PackRasterPixels(*pict->Raster));
  }
}

TEST_F(PictureTest, DamagedCompressedPixelsAreRefusedBeforeAnythingIsMade) {
  auto src = MakeRaster(N_rtBArray, pf8bit, 16, 16, 256, -1);
  const std::vector<uint8_t> good = N_PackRasterPixels(*src);
  TN_Raster d = src->RR;
  auto unpack = [](const TN_Raster& D, std::vector<uint8_t> bytes) {
    return AssertionText([&] { N_UnpackRasterPixels(D, bytes.data(), int64_t(bytes.size())); });
  };
  // The unchanged description and stream must pass first. Otherwise the refusals below could come
  // from something other than the change each case makes.
  ASSERT_EQ(unpack(d, good), "no exception");
  struct Case {
    const char* what;
    std::function<void(TN_Raster&, std::vector<uint8_t>&)> damage;
  };
  // A case changes either the bytes or the description, so both directions of disagreement occur:
  // a stream giving too little and one giving too much. The 30000 x 30000 case asks for 900
  // million bytes at 8 bits from the stream of a 16 x 16 picture.
  const Case cases[] = {
      {"stream cut short", [](TN_Raster&, std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
      {"no stream", [](TN_Raster&, std::vector<uint8_t>& b) { b.clear(); }},
      {"bytes after the stream", [](TN_Raster&, std::vector<uint8_t>& b) { b.push_back(0); }},
      {"damaged bytes",
       [](TN_Raster&, std::vector<uint8_t>& b) {
         // The first two bytes stay as they were, so the stream still begins like a good one and
         // the fault lies further in.
         for (size_t i = 2; i < b.size(); i += 3) b[i] ^= 0x5A;
       }},
      {"picture taller than the stream gives", [](TN_Raster& r, std::vector<uint8_t>&) { r.RHeight = 17; }},
      {"picture smaller than the stream", [](TN_Raster& r, std::vector<uint8_t>&) { r.RWidth = 12; }},
      {"palette larger than the stream", [](TN_Raster& r, std::vector<uint8_t>&) { r.RPalSize = 256 + 1; }},
      {"a size no stream of this length can fill",
       [](TN_Raster& r, std::vector<uint8_t>&) { r.RWidth = r.RHeight = 30000; }},
      {"negative width", [](TN_Raster& r, std::vector<uint8_t>&) { r.RWidth = -16; }},
      {"unknown pixel format", [](TN_Raster& r, std::vector<uint8_t>&) { r.RPixFmt = 4; }},
      {"external storage", [](TN_Raster& r, std::vector<uint8_t>&) { r.RType = N_rtExternal; }},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case keep the changes from adding up.
    TN_Raster r = d;
    std::vector<uint8_t> b = good;
    c.damage(r, b);
    EXPECT_EQ(unpack(r, b), "Bad PictAsZLibRA") << c.what;
  }
  // A picture of kind 3 without compressed pixels is the same fault.
  auto* pict = Keep(NewComp<TN_UDPicture>("Z"));
  pict->GetStaticCPicture()->PSrcKind = N_pskZPixels;
  EXPECT_EQ(AssertionText([&] { pict->UnpackRaster(); }), "Bad PictAsZLibRA");
}

TEST_F(PictureTest, ColourVectorSetsThePaletteItCovers) {
  auto src = MakeRaster(N_rtBArray, pf8bit, 4, 4, 256, -1);
  // The palette as it was before drawing, kept apart because applying the colour vector changes
  // the picture's own palette.
  std::vector<uint32_t> loaded(src->PalPtr, src->PalPtr + 256);
  auto* pict = Keep(NewComp<TN_UDPicture>("P"));
  pict->PackRaster(*src);
  // Three colours (COLORREF, red in the low byte): entries 0 to 2 take them
  // (blue in the low byte); the rest stays as loaded.
  const int32_t colours[] = {0x0000FF, 0x00FF00, 0x123456};
  TK_UDRArray* vec = K_CreateUDByTypeName("Color", 3);
  std::memcpy(vec->R->FirstElemPtr(), colours, sizeof(colours));
  Keep(vec);
  K_PutUDRefAt(pict->GetStaticCPicture()->PColorVector.Raw, vec);
  // Neither unpacking nor the palette change is called directly: drawing has to do both, in that
  // order, as the vector overwrites entries of the unpacked palette.
  Draw(pict, 4, 4);
  ASSERT_NE(pict->Raster, nullptr);
  const uint32_t* pal = pict->Raster->PalPtr;
  EXPECT_EQ(pal[0] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(pal[1] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(pal[2] & 0xFFFFFF, 0x563412u);
  for (int32_t i = 3; i < 256; ++i) ASSERT_EQ(pal[i] & 0xFFFFFF, loaded[size_t(i)] & 0xFFFFFF) << i;
  // Without a code space, vector element i goes straight to palette entry i, so no index map is
  // built.
  EXPECT_TRUE(pict->PalIndMap.empty());
  K_PutUDRefAt(pict->GetStaticCPicture()->PColorVector.Raw, nullptr);
}

TEST_F(PictureTest, PaletteCodeSpaceMapsPaletteIndexesToVectorElements) {
  K_RegisterDCSpaceClasses();
  // This sets up a global current archive, which is why the test resets the globals by hand at its
  // end.
  TN_UDBase* arch = p3test::NewCurrentArchive();
  TK_UDDCSpace* space = K_CreateDCSpace("Pal", "");
  const char* codes[] = {"A", "B", "C", "D"};
  // The three item arrays of the code space get the same four codes, so codes A to D have the
  // indexes 0 to 3 used by the two subspaces below.
  for (int k = 0; k < 3; ++k) {
    TK_RArray* a = space->ItemsArray(k);
    a->ASetLength(4);
    for (int32_t i = 0; i < 4; ++i) K_StoreRef(a->ElemPtr(i), p3::hstr::New(codes[i], 1));
  }
  space->InitFullSSpace(4);
  // The vector holds colours for D and B; palette index i stands for code i.
  TK_UDDCSSpace* vecSpace = space->CreateDCSSpace("V", 0, {});
  // The order matters: element 0 of the vector belongs to code 3 (D) and element 1 to code 1 (B).
  // A mapping that ignored the subspace would colour palette entries 0 and 1 instead.
  const int32_t vecInds[] = {3, 1};
  vecSpace->SetItemsInds(vecInds, 2, false);
  TK_UDDCSSpace* palSpace = space->CreateDCSSpace("P", 0, {});
  const int32_t palInds[] = {0, 1, 2, 3};
  palSpace->SetItemsInds(palInds, 4, false);
  TK_UDVector* vec = K_CreateDCSSVector(vecSpace, "Colors", nullptr, K_GetSPLTypeCode("Color"));
  ASSERT_NE(vec, nullptr);
  ASSERT_EQ(vec->VLength(), 2);
  const int32_t colours[] = {0x0000FF, 0x00FF00};  // D red, B green (COLORREF)
  std::memcpy(vec->PData(), colours, sizeof colours);

  auto src = MakeRaster(N_rtBArray, pf8bit, 4, 4, 256, -1);
  std::vector<uint32_t> loaded(src->PalPtr, src->PalPtr + 256);
  auto* pict = Keep(NewComp<TN_UDPicture>("P"));
  pict->PackRaster(*src);
  K_PutUDRefAt(pict->GetStaticCPicture()->PColorVector.Raw, vec);
  K_PutUDRefAt(pict->GetStaticCPicture()->PPalCSpace.Raw, palSpace);
  Draw(pict, 4, 4);
  ASSERT_NE(pict->Raster, nullptr);
  // The map gives a vector element for a palette index, or -1 where the loaded colour stays. Index
  // 1 is code B, element 1; index 3 is code D, element 0; codes A and C have no colour in the
  // vector. The map has 255 places for 256 palette entries, so entry 255 is checked below as
  // unchanged too.
  std::vector<int32_t> map(255, -1);
  map[1] = 1;
  map[3] = 0;
  EXPECT_EQ(pict->PalIndMap, map);
  const uint32_t* pal = pict->Raster->PalPtr;
  EXPECT_EQ(pal[3] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(pal[1] & 0xFFFFFF, 0x00FF00u);
  for (int32_t i : {0, 2, 4, 100, 254, 255}) EXPECT_EQ(pal[i] & 0xFFFFFF, loaded[size_t(i)] & 0xFFFFFF) << i;

  // The picture is held by the fixture and outlives the archive, so its references to the vector
  // and the code subspace are cleared first. The vector wasn't handed to Keep and is released
  // here. The globals are cleared before the archive they refer to goes.
  K_PutUDRefAt(pict->GetStaticCPicture()->PColorVector.Raw, nullptr);
  K_PutUDRefAt(pict->GetStaticCPicture()->PPalCSpace.Raw, nullptr);
  TN_UDBase::ReleaseRef(vec);
  K_CurArchive = nullptr;
  K_CurDCSpacesRoot = K_CDimsRoot = nullptr;
  TN_UDBase::ReleaseRef(arch);
}

// ---------------------------------------------------------------- DIBs

// A packed DIB of the bit count with varied pixels (a 32-bit pixel's fourth
// byte 0, as a DIB keeps it) and ClrUsed palette entries.
std::vector<uint8_t> PackedDIBBytes(int32_t W, int32_t H, uint16_t Bits, uint32_t ClrUsed) {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = W;
  h.biHeight = H;
  h.biPlanes = 1;
  h.biBitCount = Bits;
  h.biClrUsed = ClrUsed;
  // Rows are rounded up to whole 32-bit words: 21 pixels at 1 bit take 4 bytes, and 13 pixels at
  // 24 bits use 39 of 40.
  const int32_t rowSize = (W * Bits + 31) / 32 * 4;
  h.biSizeImage = uint32_t(rowSize * H);
  // Header, palette and pixels follow each other without gaps. For 21 x 5 at 1 bit with 2 colours
  // that is 40 + 8 + 20 = 68 bytes.
  std::vector<uint8_t> b(40 + 4 * ClrUsed + h.biSizeImage);
  std::memcpy(b.data(), &h, 40);
  for (uint32_t i = 0; i < ClrUsed; ++i) {
    const uint32_t c = (i * 0x030507u + 0x0A0B0Cu) & 0xFFFFFF;
    std::memcpy(&b[40 + 4 * i], &c, 4);
  }
  uint8_t* pix = b.data() + 40 + 4 * ClrUsed;
  const int32_t used = (W * Bits + 7) / 8;  // padding stays 0
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < used; ++x) {
      uint8_t v = uint8_t(x * 29 + y * 53 + 7);
      if (Bits == 32 && x % 4 == 3) v = 0;
      // Bits beyond the last pixel are cleared, the leftmost pixel being in the highest bit. With
      // W = 21 the last byte holds 5 pixels, so the mask is 0xF8. The next line does the same for
      // the unused half byte of an odd width at 4 bits.
      if (Bits == 1 && x == used - 1 && W % 8) v &= uint8_t(0xFF << (8 - W % 8));
      if (Bits == 4 && x == used - 1 && W % 2) v &= 0xF0;
      // Indexes are kept inside the palette: with 3 colours a byte becomes 0, 1 or 2. At 4 bits
      // each half byte is reduced separately, and a cleared half stays 0.
      if (Bits <= 8 && ClrUsed > 0 && Bits == 8) v = uint8_t(v % ClrUsed);
      if (Bits == 4 && ClrUsed > 0) v = uint8_t(((v >> 4) % ClrUsed) << 4 | ((v & 15) % ClrUsed));
      pix[y * rowSize + x] = v;
    }
  return b;
}

// The component comes back without being handed to Keep, so the caller has to place it in a tree
// that is. The load uses EXPECT because ASSERT can't be used in a function that returns a value.
TN_UDDIB* DIBComp(CompUnitsTest& t, const char* name, const std::vector<uint8_t>& packed) {
  auto* c = t.NewComp<TN_UDDIB>(name);
  c->DIBObj = std::make_unique<TN_DIBObj>();
  EXPECT_TRUE(c->DIBObj->LoadFromMem(packed.data(), packed.size()));
  return c;
}

TEST_F(PictureTest, DIBKeptInsideRoundTripsByteForByteInBothArchiveForms) {
  struct Case {
    const char* what;
    int32_t w, h;
    uint16_t bits;
    uint32_t clr;
  };
  const Case cases[] = {
      {"1 bit, 2 colours", 21, 5, 1, 2}, {"4 bits, 16 colours", 9, 4, 4, 16}, {"8 bits, 256 colours", 17, 6, 8, 256},
      {"8 bits, 3 colours", 5, 5, 8, 3}, {"24 bits", 13, 7, 24, 0},           {"32 bits", 6, 3, 32, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> packed = PackedDIBBytes(c.w, c.h, c.bits, c.clr);
    auto* folder = Keep(new TN_UDBase);
    folder->ObjName = p3::HString("Dibs");
    TN_UDDIB* inside = DIBComp(*this, "Inside", packed);
    folder->AddOneChild(inside);
    // A second one without a DIB: what follows it is read as it was.
    folder->AddOneChild(NewComp<TN_UDDIB>("Empty"));
    // The bytes the DIB saves (its own header: a full colour table).
    const std::vector<uint8_t> want = inside->DIBObj->PackedDIB();
    ASSERT_EQ(int32_t(want.size()), inside->DIBObj->GetMemSize());
    // Shared by both forms, so they are held to the same bytes. The tree read back is given a
    // reference count of 1 so that ReleaseRef at the end frees it. A fatal failure leaves the
    // lambda, not the test.
    auto check = [&](TN_UDBase* back, const char* form) {
      ASSERT_NE(back, nullptr) << form;
      back->RefCounter = 1;
      ASSERT_EQ(back->DirLength(), 2) << form;
      auto* d = dynamic_cast<TN_UDDIB*>(back->DirChild(0));
      auto* e = dynamic_cast<TN_UDDIB*>(back->DirChild(1));
      ASSERT_NE(d, nullptr) << form;
      ASSERT_NE(e, nullptr) << form;
      ASSERT_NE(d->DIBObj, nullptr) << form;
      EXPECT_EQ(d->DIBObj->PackedDIB(), want) << form;
      EXPECT_EQ(e->DIBObj, nullptr) << form;
      EXPECT_EQ(e->ObjName.str(), "Empty");
      TN_UDBase::ReleaseRef(back);
    };
    TN_SerialBuf buf;
    K_SaveTreeToSBuf(folder, buf, false);
    // The buffer is read back directly from memory, so reading has to be set past the header
    // first.
    buf.ReadOfs = N_SBufHeaderSize;
    check(K_GetTreeFromSBuf(buf), "binary");
    // The class tag list is built before the tree is written as text.
    K_BuildUDClassTagList();
    TK_SerialTextBuf text;
    K_SaveTreeToText(folder, text, false);
    const std::string t = text.Lines.Text();
    // Equal first and last positions mean at most one opening tag, and the next check that there
    // is one at all. The closing tag doesn't match because of its slash.
    EXPECT_EQ(t.find("<DIBData"), t.rfind("<DIBData"));  // one block: the empty one writes none
    ASSERT_NE(t.find("<DIBData"), std::string::npos);
    EXPECT_NE(t.find("</DIBData>"), std::string::npos);
    // Starts as true so that the later false must have been set by the reader.
    bool stopped = true;
    check(K_GetTreeFromText(text, 0, &stopped), "text");
    EXPECT_FALSE(stopped);
    // The copy of the fields takes the parameters only.
    auto* copy = Keep(NewComp<TN_UDDIB>("Copy"));
    inside->GetStaticCDIB()->DIBFileName.Assign("x.bmp");
    copy->CopyFields(inside);
    EXPECT_EQ(copy->GetStaticCDIB()->DIBFileName.Str(), "x.bmp");
    // The source still holds its DIB at this point, so a null here shows that the pixels weren't
    // taken along with the fields.
    EXPECT_EQ(copy->DIBObj, nullptr);
  }
}

TEST_F(PictureTest, DIBFromAFileOrAByteArrayIsNotSavedWithTheComponent) {
  const std::vector<uint8_t> packed = PackedDIBBytes(8, 8, 24, 0);
  for (uint8_t flag : {N_dibfFile, N_dibfBArray}) {
    SCOPED_TRACE(int(flag));
    auto* folder = Keep(new TN_UDBase);
    folder->ObjName = p3::HString("Dibs");
    // The component does hold a DIB when it is saved, so its absence from both forms is due to the
    // flag. The flag itself must survive, since it tells where the DIB is to be taken from again.
    TN_UDDIB* d = DIBComp(*this, "D", packed);
    d->GetStaticCDIB()->DIBFlags = flag;
    folder->AddOneChild(d);
    K_BuildUDClassTagList();
    TK_SerialTextBuf text;
    K_SaveTreeToText(folder, text, false);
    EXPECT_EQ(text.Lines.Text().find("DIBData"), std::string::npos);
    TN_SerialBuf buf;
    K_SaveTreeToSBuf(folder, buf, false);
    buf.ReadOfs = N_SBufHeaderSize;
    TN_UDBase* back = K_GetTreeFromSBuf(buf);
    ASSERT_NE(back, nullptr);
    back->RefCounter = 1;
    auto* b = dynamic_cast<TN_UDDIB*>(back->DirChild(0));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->DIBObj, nullptr);
    EXPECT_EQ(b->GetStaticCDIB()->DIBFlags, flag);
    TN_UDBase::ReleaseRef(back);
  }
}

TEST_F(PictureTest, DIBIsPreparedFromItsByteArrayOrFileAndDrawn) {
  // The byte array: more than 10 bytes of a packed DIB.
  const std::vector<uint8_t> packed = PackedDIBBytes(4, 2, 24, 0);
  auto byteArrayComp = [&](const std::vector<uint8_t>& bytes) {
    auto* c = Keep(NewComp<TN_UDDIB>("B"));
    TN_CDIB* p = c->GetStaticCDIB();
    p->DIBFlags = N_dibfBArray;
    TK_RArray* a = K_RCreateByTypeName("Byte", int32_t(bytes.size()));
    // An empty array has no first element to copy to, so the copy is skipped for the case without
    // bytes.
    if (!bytes.empty()) std::memcpy(a->FirstElemPtr(), bytes.data(), bytes.size());
    K_PutRArrayAt(p->DIBBArray.Raw, a);
    return c;
  };
  TN_UDDIB* ok = byteArrayComp(packed);
  ok->PrepDIB();
  ASSERT_NE(ok->DIBObj, nullptr);
  TN_DIBObj direct;
  ASSERT_TRUE(direct.LoadFromMem(packed.data(), packed.size()));
  EXPECT_EQ(ok->DIBObj->PackedDIB(), direct.PackedDIB());
  EXPECT_EQ(ok->GetStaticCDIB()->DIBInfo.Str(), ok->DIBObj->GetInfoStr());
  EXPECT_NE(ok->GetStaticCDIB()->DIBInfo.Str().find("4 x 2"), std::string::npos);
  struct Case {
    const char* what;
    size_t size;
  };
  // A 4 x 2 picture at 24 bits packs into 40 + 24 = 64 bytes. The cases are the largest size still
  // refused for length alone, nothing at all, and 63 bytes, where just the last byte is missing.
  // After a refusal the component must hold no DIB.
  for (const Case& c : {Case{"10 bytes", 10}, Case{"no bytes", 0}, Case{"a cut packed DIB", packed.size() - 1}}) {
    std::vector<uint8_t> bytes(packed.begin(), packed.begin() + ptrdiff_t(c.size));
    TN_UDDIB* bad = byteArrayComp(bytes);
    EXPECT_EQ(AssertionText([&] { bad->PrepDIB(); }), "UDDIB: Bad BArray!") << c.what;
    EXPECT_EQ(bad->DIBObj, nullptr) << c.what;
  }

  // The file (flag 8: the name as given, macros expanded), drawn into its
  // destination user rect: the right half of a 10 x 4 component whose user
  // coordinates are its pixels' centres.
  auto bmp = MakeRaster(N_rtBArray, pf24bit, 5, 4, 0, -1);
  bmp->SaveToBMPFile(dir + "/f.bmp");
  auto* f = Keep(NewComp<TN_UDDIB>("F"));
  TN_CDIB* p = f->GetStaticCDIB();
  p->DIBFlags = N_dibfFile | N_dibfAbsName;
  p->DIBFileName.Assign(dir + "/f.bmp");
  // From -0.5 to 9.5 over 10 pixels, one user unit is one pixel and pixel x has its centre at x.
  // The rectangle from 5 to 9 and 0 to 3 therefore names the centres of 5 x 4 pixels, exactly the
  // bitmap's size, so it is drawn without scaling and the left half keeps the background.
  p->DIBUserRect = TFRect{5, 0, 9, 3};
  f->GetStaticCompVis()->CCUserRect = TFRect{-0.5f, -0.5f, 9.5f, 3.5f};
  const QImage img = Draw(f, 10, 4, 0x00FF00);
  ASSERT_NE(f->DIBObj, nullptr);
  EXPECT_EQ(f->DIBObj->DIBSize.X, 5);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 5; ++x) ASSERT_EQ(img.pixel(x, y) & 0xFFFFFF, 0x00FF00u) << x << "," << y;
    for (int32_t x = 5; x < 10; ++x) {
      const uint32_t want = bmp->GetPixColor(x - 5, 3 - y) & 0xFFFFFF;
      const QRgb got = img.pixel(x, y);
      ASSERT_EQ(uint32_t(qBlue(got)) | uint32_t(qGreen(got)) << 8 | uint32_t(qRed(got)) << 16, want) << x << "," << y;
    }
  }
}

TEST_F(PictureTest, DIBFileGoesWithTheComponentWhenAsked) {
  // The current archive's files folder holds the relative names.
  auto* arch = new TN_UDBase;
  // The folder for relative names comes from the archive's own file name with another extension:
  // atlas.sdt gives atlas.files beside it.
  arch->ObjAliase = p3::HString(dir + "/atlas.sdt");
  TN_UDBase* const savedArch = K_CurArchive;
  K_CurArchive = arch;
  std::filesystem::create_directories(dir + "/atlas.files");
  struct Case {
    const char* what;
    uint8_t flags;
    std::string name, path;
    bool gone;
  };
  const Case cases[] = {
      {"relative, delete", N_dibfFile | N_dibfDeleteFile, "a.bmp", dir + "/atlas.files/a.bmp", true},
      {"absolute, delete", N_dibfFile | N_dibfDeleteFile | N_dibfAbsName, dir + "/b.bmp", dir + "/b.bmp", true},
      {"relative, kept", N_dibfFile, "c.bmp", dir + "/atlas.files/c.bmp", false},
      {"absolute, kept", N_dibfFile | N_dibfAbsName, dir + "/d.bmp", dir + "/d.bmp", false},
  };
  auto bmp = MakeRaster(N_rtBArray, pf24bit, 3, 3, 0, -1);
  for (const Case& c : cases) {
    bmp->SaveToBMPFile(c.path);
    // Not handed to Keep: the component has to be destroyed inside the loop, with its reference
    // count set to 1 and released, because its file is to disappear at that moment.
    auto* d = NewComp<TN_UDDIB>("D");
    d->GetStaticCDIB()->DIBFlags = c.flags;
    d->GetStaticCDIB()->DIBFileName.Assign(c.name);
    std::string name = d->GetFileName();
    // Separators are unified before comparing, so the check doesn't depend on which kind
    // GetFileName returns.
    std::replace(name.begin(), name.end(), '\\', '/');
    EXPECT_EQ(name, c.path) << c.what;
    d->PrepDIB();
    EXPECT_NE(d->DIBObj, nullptr) << c.what;
    d->RefCounter = 1;
    TN_UDBase::ReleaseRef(d);
    EXPECT_EQ(!std::filesystem::exists(c.path), c.gone) << c.what;
  }
  // The global pointer is put back before the archive is released, so it never refers to a freed
  // object.
  K_CurArchive = savedArch;
  arch->RefCounter = 1;
  TN_UDBase::ReleaseRef(arch);
}

// ---------------------------------------------------------------- export component

// A visual component that records its static position at its run and
// raises when asked.
struct RecordingComp : TN_UDCompVis {
  // A copy and not a pointer, because a lent position is gone from the record by the time the test
  // looks at it.
  TN_CompCoords SeenCoords{};
  bool Raise = false;
  int32_t Runs = 0;
  void BeforeAction() override {
    ++Runs;
    std::memcpy(&SeenCoords, GetStaticCompVis(), sizeof(TN_CompCoords));
    // Raised after the count and the position are recorded, so a failing run can be examined like
    // a successful one.
    if (Raise) throw p3::Exception("run failed");
  }
};

TEST_F(PictureTest, ExportComponentRunsAnotherComponentInAContextOfItsOwn) {
  auto* exp = Keep(NewComp<TN_UDExpComp>("Exp"));
  std::vector<std::string> status;
  // Gives each run a fresh context and canvas, while messages collect in the shared status list.
  auto run = [&](TN_UDBase* root) {
    TN_GlobCont G;
    G.DstOCanv = new TN_OCanvas(N_NewCanvasDevice());
    G.DstOCanv->OCanvType = N_ctRaster;
    G.DstOCanv->SetCurCRectSize(40, 30, pf24bit);
    TN_OCanvas* const canvas = G.DstOCanv;
    G.GCNotifyProc = [&](const std::string& t) { status.push_back(t); };
    G.SetVCTreeRoot(root);
    G.SetDstPixRect({0, 0, 39, 29}, {});
    // Declared after the context, so it runs before the context is destroyed, on a normal return
    // as well as when the run raises.
    const p3::ScopeExit sameCanvas([&] { EXPECT_EQ(G.DstOCanv, canvas) << "the running context keeps its canvas"; });
    try {
      G.DrawVCTreeRoot({0, 0, 39, 29});
    } catch (...) {
      // What the caller of a failed run does: the run-time state goes.
      TN_UDCompBase::ClearSubTreeRunTime(N_AsComp(root));
      throw;
    }
  };
  // Nothing, or no component, to execute.
  run(exp);
  auto* plain = Keep(new TN_UDBase);
  K_PutUDRefAt(exp->GetStaticParams()->CExpComp.ECComp.Raw, plain);
  run(exp);
  EXPECT_EQ(status, (std::vector<std::string>{"Bad ExecComp!", "Bad ExecComp!"}));

  // Flag 2: the executed component runs at the export component's place,
  // and its own place is back after the run, also after one that raises.
  auto* target = Keep(new RecordingComp);
  target->ObjName = p3::HString("Target");
  target->SetDefParams();
  TN_CompCoords& own = *target->GetStaticCompVis();
  own.CCPos = TFPoint{7, 8};
  own.CCUserRect = TFRect{1, 2, 3, 4};
  own.CCTransform = 3;
  // The whole static record is kept as raw bytes, so the comparison after a run also finds changes
  // outside the coordinates.
  uint8_t kept[sizeof(TN_RCompVis)];
  std::memcpy(kept, target->GetStaticParams(), sizeof kept);
  TN_CompCoords& lent = *exp->GetStaticCompVis();
  lent.CCPos = TFPoint{11, 12};
  lent.CCFarPos = TFPoint{55, 66};
  K_PutUDRefAt(exp->GetStaticParams()->CExpComp.ECComp.Raw, target);
  // Both ways out of a run must put the target's record back. The target sees 11 and 66, the
  // export component's values, during the run, and the count shows it ran exactly once.
  for (bool raise : {false, true}) {
    SCOPED_TRACE(raise ? "raising run" : "plain run");
    exp->GetStaticParams()->CExpComp.ECFlags = N_ecfLendCoords;
    target->Raise = raise;
    const int32_t runs = target->Runs;
    if (raise)
      EXPECT_THROW(run(exp), p3::Exception);
    else
      run(exp);
    EXPECT_EQ(target->Runs, runs + 1);
    EXPECT_EQ(target->SeenCoords.CCPos.Get().X, 11.0f);
    EXPECT_EQ(target->SeenCoords.CCFarPos.Get().Y, 66.0f);
    EXPECT_EQ(std::memcmp(kept, target->GetStaticParams(), sizeof kept), 0) << "the whole static record";
  }
  // Without flag 2 it runs at its own place.
  exp->GetStaticParams()->CExpComp.ECFlags = 0;
  target->Raise = false;
  const int32_t runs = target->Runs;
  run(exp);
  EXPECT_EQ(target->Runs, runs + 1);
  EXPECT_EQ(target->SeenCoords.CCPos.Get().X, 7.0f);

  // Flag 1: the export component's own export params: the picture is
  // written to the file they name; without the flag nothing is written.
  N_CreateExpParams(exp);
  auto* ep = static_cast<TN_ExpParams*>(TK_RArray::ElemPtr(exp->GetStaticParams()->CCompBase.CBExpParams.Get(), 0));
  ASSERT_NE(ep, nullptr);
  const std::string out = dir + "/exported.bmp";
  ep->EPFileName.Assign(out);
  ep->EPImage.IFPSizePix[0] = 20;
  ep->EPImage.IFPSizePix[1] = 10;
  // ECFlags is still 0 here: the export params exist and name a file, yet they must have no effect
  // until the flag is set.
  run(exp);
  EXPECT_FALSE(std::filesystem::exists(out));
  exp->GetStaticParams()->CExpComp.ECFlags = N_ecfOwnExpParams;
  run(exp);
  EXPECT_TRUE(std::filesystem::exists(out));
  // The reference is cleared before the fixture lets go of the components, which it holds
  // independently of each other.
  K_PutUDRefAt(exp->GetStaticParams()->CExpComp.ECComp.Raw, nullptr);
}

}  // namespace
