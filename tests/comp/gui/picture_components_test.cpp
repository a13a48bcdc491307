// The picture, DIB and export components: their records against the SPL
// declarations; N_CreateUDPicture of a bitmap file drawn pixel for pixel;
// hidden pictures; compressed pixels of every format packed and unpacked,
// damaged streams refused; the palette from a colour vector; the DIB's
// preparation, its two archive forms and its file deleted with it; the
// export component's checks, export params and lent position.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "base/binary_buffer.h"
#include "base/text_buffer.h"
#include "comp/export_component.h"
#include "comp/gui/picture_components.h"
#include "comp/hooks.h"
#include "../comp_units.h"
#include "draw/canvas.h"
#include "draw/context.h"
#include "draw/gui/gui_app.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "tree/binary_archive.h"
#include "tree/text_archive.h"

namespace {

struct PictureTest : CompUnitsTest {
  std::optional<p3test::HooksScope<TN_CanvasDeviceHooks>> device;
  std::optional<p3test::HooksScope<TN_CompGuiClassHooks>> guiClasses;
  std::string dir;

  void SetUp() override {
    CompUnitsTest::SetUp();
    p3test::EnsureGuiApp();
    device.emplace(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
    N_UseRasterCanvasDevice();
    guiClasses.emplace(N_SetCompGuiClassHooks, N_CompGuiClassHooks());
    N_InstallPictureClasses();
    dir = testing::TempDir() + "picture_components_" + std::to_string(getpid()) + "_" +
          testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    guiClasses.reset();
    device.reset();
    CompUnitsTest::TearDown();
  }

  // Draws the root on a W x H canvas cleared to Back and gives the picture.
  static QImage Draw(TN_UDBase* rootComp, int32_t W, int32_t H, int32_t Back = 0xFFFFFF) {
    TN_GlobCont G;
    G.DstOCanv = new TN_OCanvas(N_NewCanvasDevice());
    G.DstOCanv->OCanvType = N_ctRaster;
    G.DstOCanv->SetCurCRectSize(W, H, pf24bit);
    G.DstOCanv->SetBrushAttribs(Back);
    G.DstOCanv->FillPixRect({0, 0, W - 1, H - 1});
    G.SetVCTreeRoot(rootComp);
    G.SetDstPixRect({0, 0, W - 1, H - 1}, {});
    G.DrawVCTreeRoot({0, 0, W - 1, H - 1});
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
  const uint32_t Max = Fmt == pf1bit    ? 1
                       : Fmt == pf4bit  ? 15
                       : Fmt == pf8bit  ? 255
                       : Fmt == pf16bit ? 0xFFFF
                                        : 0xFFFFFF;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) R->SetPixValue(x, y, uint32_t(x * 37 + y * 101 + x * y * 7) % (Max + 1));
  if (PalSize > 0) {
    std::vector<int32_t> Pal(static_cast<size_t>(PalSize));
    for (int32_t i = 0; i < PalSize; ++i) Pal[size_t(i)] = (i * 0x010203 + 0x102030) & 0xFFFFFF;
    R->SetPalette(Pal.data(), PalSize);
  }
  if (Transp != -1) R->PrepMask();
  return R;
}

// Pixels (DIB rows), mask and palette of two rasters are equal.
void ExpectSameRaster(const TN_RasterObj& A, const TN_RasterObj& B) {
  ASSERT_EQ(A.RR.RWidth, B.RR.RWidth);
  ASSERT_EQ(A.RR.RHeight, B.RR.RHeight);
  ASSERT_EQ(A.RR.RPixFmt, B.RR.RPixFmt);
  ASSERT_EQ(A.RowSize, B.RowSize);
  std::vector<uint8_t> RA(static_cast<size_t>(A.RowSize)), RB(static_cast<size_t>(B.RowSize));
  for (int32_t y = 0; y < A.RR.RHeight; ++y) {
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
  for (int32_t i = 0; i < A.RR.RPalSize; ++i)
    EXPECT_EQ(A.PalPtr[i] & 0xFFFFFF, B.PalPtr[i] & 0xFFFFFF) << "entry " << i;
}

// The message of what F raises, without the source place an assertion adds.
std::string AssertionText(const std::function<void()>& F) {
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
  const Size sizes[] = {{"TN_Raster", 58}, {"TN_CPicture", 97}, {"TN_RPicture", 230}, {"TN_CDIB", 32},
                        {"TN_RDIB", 165},  {"TN_CExpComp", 8},  {"TN_RExpComp", 141}};
  for (const Size& s : sizes) {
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
  auto bmp = MakeRaster(N_rtBArray, pf24bit, 7, 5, 0, -1);
  std::filesystem::create_directories(dir + "/sub");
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
  const TN_CompCoords before = *none->GetStaticCompVis();
  none->SetPixSizeParams();
  EXPECT_EQ(std::memcmp(&before, none->GetStaticCompVis(), sizeof(TN_CompCoords)), 0);
  EXPECT_EQ(none->GetStaticCPicture()->PRaster.RType, N_rtBArray);
  EXPECT_EQ(Keep(N_CreateUDPicture(N_pskRaster, 0, "", -1))->GetStaticCPicture()->PRaster.RType, N_rtRArray);

  auto bmp = MakeRaster(N_rtBArray, pf24bit, 4, 4, 0, -1);
  const std::string file = dir + "/h.bmp";
  bmp->SaveToBMPFile(file);
  auto* hidden = Keep(NewComp<TN_UDPicture>("Hidden"));
  TN_CPicture* p = hidden->GetStaticCPicture();
  p->PSrcKind = N_pskFile;
  p->PFileName.Assign(file);
  p->PHidden = 1;
  const QImage img = Draw(hidden, 8, 8, 0x00FF00);
  EXPECT_FALSE(hidden->FileLoaded);
  EXPECT_EQ(hidden->Raster, nullptr);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(img.pixel(x, y) & 0xFFFFFF, 0x00FF00u);
  // Shown again, it loads and draws.
  p->PHidden = 0;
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
    if (c.transp != -1) ASSERT_GT(src->MaskSize, 0);
    auto* pict = Keep(NewComp<TN_UDPicture>("Z"));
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
  ASSERT_EQ(unpack(d, good), "no exception");
  struct Case {
    const char* what;
    std::function<void(TN_Raster&, std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"stream cut short", [](TN_Raster&, std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
      {"no stream", [](TN_Raster&, std::vector<uint8_t>& b) { b.clear(); }},
      {"bytes after the stream", [](TN_Raster&, std::vector<uint8_t>& b) { b.push_back(0); }},
      {"damaged bytes",
       [](TN_Raster&, std::vector<uint8_t>& b) {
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
  Draw(pict, 4, 4);
  ASSERT_NE(pict->Raster, nullptr);
  const uint32_t* pal = pict->Raster->PalPtr;
  EXPECT_EQ(pal[0] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(pal[1] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(pal[2] & 0xFFFFFF, 0x563412u);
  for (int32_t i = 3; i < 256; ++i) ASSERT_EQ(pal[i] & 0xFFFFFF, loaded[size_t(i)] & 0xFFFFFF) << i;
  EXPECT_TRUE(pict->PalIndMap.empty());
  K_PutUDRefAt(pict->GetStaticCPicture()->PColorVector.Raw, nullptr);
}

}  // namespace
