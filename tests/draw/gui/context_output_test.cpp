// Runs of a fake root exported to pictures: the canvas scene as a BMP
// against the control image, a visible rect, the clipboard by name and by
// destination kind, GIF at 8 bits, JPEG qualities out of range, sizes from
// the root or from millimetres at 72 dpi, a user's folder beside a picture
// export left alone, and the hourglass as Qt's override cursor.
#include "draw/gui/context_output.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

#include <optional>

#include "base/gui/picture_files_qt.h"
#include "draw/context.h"
#include "draw/fake_root.h"
#include "draw/canvas_scene.h"
#include "draw/gui/dib_object.h"
#include "draw/gui/gui_app.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"
#include "geo/layer_init.h"
#include "heap_leak_check.h"
#include "hooks_scope.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/hooks.h"

namespace {

// Each test sets fields of the shared export parameters P, lets ExecuteRootComp draw a fake root
// from Comps, and reads the result back from a file under dir, from the local clipboard or from
// the run's context. SetUp puts raster canvases, the Qt output and that clipboard behind the
// program's hooks, and TearDown undoes this in reverse. P lives for a whole test, so a value set
// for one run also holds for the next until it is overwritten.
struct ContextOutputTest : HeapLeakCheck {
  std::string dir;
  p3test::FakeComps Comps;
  TN_ExpParams P{};
  std::optional<p3test::HooksScope<TN_CanvasDeviceHooks>> device;
  std::optional<p3test::HooksScope<TN_GContOutputHooks>> output;
  p3::LocalClipboard Clip;
  std::optional<p3test::HooksScope<p3::TClipboardHooks>> PrevClip;
  void SetUp() override {
    HeapLeakCheck::SetUp();
    p3test::EnsureGuiApp();
    N_InitGeoLayer();
    device.emplace(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
    N_UseRasterCanvasDevice();
    output.emplace(N_SetGContOutputHooks, N_GContOutputHooks());
    N_UseQtContextOutput();
    PrevClip.emplace(p3::SetClipboardHooks, Clip.Hooks());
    // The process id and the test's name keep the folders of tests running side by side apart.
    dir = testing::TempDir() + "context_output_" + std::to_string(getpid()) + "_" +
          testing::UnitTest::GetInstance()->current_test_info()->name();
    p3::ForceDirectories(dir);
  }
  // Hooks go before the geo layer, the parameters and roots before the output and device hooks
  // they were used with, and the base's TearDown comes last, so all that SetUp took is given back
  // by then.
  void TearDown() override {
    PrevClip.reset();
    N_ClearExpParams(P);
    Comps.Release();
    output.reset();
    device.reset();
    N_FreeGeoLayer();
    std::system(("rm -rf '" + dir + "'").c_str());
    HeapLeakCheck::TearDown();
  }
  // The canvas scene, drawn where the root's pixel rect puts it.
  TN_UDBase* SceneRoot() {
    // Both sizes describe the same picture at 72 dpi: 141.1111 / 25.4 * 72 = 400 and 105.8333 /
    // 25.4 * 72 = 300.
    return Comps.Add({.SizeKind = 1, .SizeMm = {141.1111f, 105.8333f}, .SizePix = {400, 300},
                      .Draw = [](TN_GlobCont& G, const TRect&) {
                        TN_DIBObj Checks;
                        Checks.PrepEmptyDIB(4, 3, 0xFFFFFF, pf24bit);
                        for (int y = 0; y < 3; ++y)
                          for (int x = 0; x < 4; ++x)
                            if ((x + y) % 2) Checks.Image.setPixel(x, y, qRgb(200, 40, 40));
                        p3test::DrawCanvasScene(*G.DstOCanv, pf24bit, Checks);
                      }});
  }
  // Blocks of 10 x 10 pixels whose colour tells their place in the root.
  TN_UDBase* GridRoot(TFPoint Mm = {0, 0}, TPoint Pix = {0, 0}) {
    // Without a pixel size SizeKind stays 0, and the size then has to come from P, as in most runs
    // here.
    return Comps.Add({.SizeKind = uint8_t(Pix.X ? 1 : 0), .SizeMm = Mm, .SizePix = Pix,
                      .Draw = [](TN_GlobCont& G, const TRect& R) {
                        TN_OCanvas& C = *G.DstOCanv;
                        C.SetPenAttribs(-1, 0, 1);
                        for (int32_t y = R.Top; y <= R.Bottom; y += 10)
                          for (int32_t x = R.Left; x <= R.Right; x += 10) {
                            // Colours are 0xBBGGRR: red counts columns in steps of 8, green counts
                            // rows, blue is fixed at 0x40. Pixel (15, 25) lies in column 1, row 2
                            // and gives 0x401008, which is qRgb(8, 16, 0x40). From column or row
                            // 32 on a step would carry into the next channel, so blocks are unique
                            // only within 320 pixels each way.
                            C.SetBrushAttribs((x - R.Left) / 10 * 8 + (y - R.Top) / 10 * 8 * 256 + 0x400000);
                            C.FillPixRect({x, y, x + 9, y + 9});
                          }
                      }});
  }
  // Gives the bytes of the exported file, or an empty string if no file appeared, as happens when
  // the picture goes to the clipboard. The file is read while G still exists, so it must be
  // complete before the context is destroyed.
  std::string Run(TN_UDBase* Root) {
    TN_GlobCont G;
    G.ExecuteRootComp(Root, 0, &P, nullptr, {});
    return p3::FileExists(P.EPFileName.Str()) ? p3::ReadFileBytes(P.EPFileName.Str()) : std::string();
  }
};

TEST_F(ContextOutputTest, SceneAsBMPMatchesTheControlImage) {
  P.EPFileName.Assign(dir + "/scene.bmp");
  TN_UDBase* Root = SceneRoot();
  TN_GlobCont G;
  G.ExecuteRootComp(Root, 0, &P, nullptr, {});
  EXPECT_EQ(G.GCImageSize, (TPoint{400, 300}));
  // Pixel rects include their right and bottom edges, so 400 x 300 ends at 399, 299.
  EXPECT_EQ(Comps.Of(Root).PixRect, (TRect{0, 0, 399, 299}));
  const QImage Got = QImage(QString::fromStdString(dir + "/scene.bmp")).convertToFormat(QImage::Format_RGB32);
  const QImage Want =
      QImage(QString(P3_FIXTURES) + "/draw/canvas-scene.png").convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(Got.size(), Want.size());
  int64_t Bad = 0;
  for (int y = 0; y < Got.height(); ++y)
    for (int x = 0; x < Got.width(); ++x) {
      const QRgb a = Got.pixel(x, y), b = Want.pixel(x, y);
      // A pixel counts once, however many of its channels are off by more than 16. The share of
      // 0.005 allows 600 of the 120000 pixels.
      Bad += std::abs(qRed(a) - qRed(b)) > 16 || std::abs(qGreen(a) - qGreen(b)) > 16 ||
             std::abs(qBlue(a) - qBlue(b)) > 16;
    }
  EXPECT_LE(double(Bad) / (400.0 * 300.0), 0.005) << Bad << " pixels differ";
  const std::string Bytes = p3::ReadFileBytes(dir + "/scene.bmp");
  ASSERT_GT(Bytes.size(), 30u);
  // The BMP file header takes 14 bytes and the bit count stands 14 bytes into the info header,
  // hence byte 28.
  EXPECT_EQ(uint8_t(Bytes[28]), 24) << "pixel format 0 writes 24 bits";
}

TEST_F(ContextOutputTest, VisibleRectStartsThePicture) {
  P.EPFileName.Assign(dir + "/whole.bmp");
  P.EPImage.IFPSizePix[0] = 200;
  P.EPImage.IFPSizePix[1] = 100;
  Run(GridRoot());
  const QImage Whole(QString::fromStdString(dir + "/whole.bmp"));
  ASSERT_EQ(Whole.size(), QSize(200, 100));
  EXPECT_EQ(Whole.pixel(15, 25), qRgb(8, 16, 0x40));

  P.EPFileName.Assign(dir + "/part.bmp");
  // Edges are inclusive: columns 10 to 109 and rows 20 to 69 make a picture of 100 x 50.
  const int32_t Vis[4] = {10, 20, 109, 69};
  std::memcpy(P.EPImage.IFPPixRect, Vis, sizeof(Vis));
  TN_UDBase* Root = GridRoot();
  TN_GlobCont G;
  G.ExecuteRootComp(Root, 0, &P, nullptr, {});
  // The root keeps its full 200 x 100 and is moved so that the visible corner falls on (0, 0): 0 -
  // 10 = -10 and 199 - 10 = 189 across, 0 - 20 = -20 and 99 - 20 = 79 down.
  EXPECT_EQ(Comps.Of(Root).PixRect, (TRect{-10, -20, 189, 79}));
  const QImage Part(QString::fromStdString(dir + "/part.bmp"));
  ASSERT_EQ(Part.size(), QSize(100, 50));
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(Part.pixel(x, y), Whole.pixel(x + 10, y + 20)) << x << "," << y;
}

TEST_F(ContextOutputTest, ClipboardByNameOrDestinationKind) {
  struct Case {
    const char* Name;
    std::string File;
    uint8_t Mode;
  };
  // The first case has mode 0 and is recognised by its file name alone; the second has an ordinary
  // picture name and is sent to the clipboard by its mode.
  const std::vector<Case> Cases = {
      {"clipboard name, any case and folder", dir + "/out/clipboard.GIF", 0},
      {"destination kind 1", dir + "/picture.bmp", 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Clip.SetText8("before");
    P.EPFileName.Assign(C.File);
    P.EPMode = C.Mode;
    P.EPImage.IFPSizePix[0] = 30;
    P.EPImage.IFPSizePix[1] = 20;
    Run(GridRoot());
    p3::ClipboardPicture Pic;
    ASSERT_TRUE(Clip.GetPicture(Pic));
    EXPECT_EQ(Pic.Width, 30);
    EXPECT_EQ(Pic.Height, 20);
    // Index 1 * 30 + 12 is pixel (12, 1), in column 1, row 0. Clipboard pixels are 0xAARRGGBB, so
    // the brush colour 0x400008 appears with red and blue swapped and full alpha.
    EXPECT_EQ(Pic.Pixels[size_t(1 * 30 + 12)], 0xFF080040u);  // block (10, 0)
    EXPECT_FALSE(p3::FileExists(C.File));
  }
  // Folders count as entries too, so this also shows that "out" was not created.
  EXPECT_EQ(p3::FindFiles(dir, "*", p3::faAnyFile).size(), 0u);
}

TEST_F(ContextOutputTest, PictureFormatsAndQuality) {
  // At 64 x 48 the grid has 7 columns and 5 rows of blocks, 35 colours, which fit a 256-entry
  // palette without loss. That is why the GIF checks below can ask for exact colours.
  P.EPImage.IFPSizePix[0] = 64;
  P.EPImage.IFPSizePix[1] = 48;
  // GIF with pixel format 6 writes an 8-bit picture: the run settles the
  // format, the picture made for it has a palette, the file keeps the pixels.
  P.EPFileName.Assign(dir + "/grid.gif");
  P.EPImage.IFPPixFmt = pf24bit;
  {
    TN_GlobCont G;
    G.ExecuteRootComp(GridRoot(), 0, &P, nullptr, {});
    EXPECT_EQ(G.GCExpParams.EPImage.IFPFormat, 2);
    EXPECT_EQ(G.GCExpParams.EPImage.IFPPixFmt, pf8bit);
    const QImage Pict = N_CanvRectToPicture(*G.DstOCanv, G.GCImageRect, pf8bit);
    EXPECT_EQ(Pict.format(), QImage::Format_Indexed8);
    EXPECT_EQ(Pict.pixel(15, 25), qRgb(8, 16, 0x40));
  }
  const std::string Gif = p3::ReadFileBytes(dir + "/grid.gif");
  EXPECT_EQ(Gif.substr(0, 6), "GIF89a");
  const auto Back = N_LoadBitmapFromFile(dir + "/grid.gif");
  ASSERT_TRUE(Back);
  EXPECT_EQ(Back->size(), QSize(64, 48));
  EXPECT_EQ(Back->pixel(15, 25), qRgb(8, 16, 0x40));
  // The last pixel lies in a block cut off by the picture's edge: column 6, row 4 gives red 48 and
  // green 32.
  EXPECT_EQ(Back->pixel(63, 47), qRgb(48, 32, 0x40));
  // P is shared with the JPEG runs below, so the 24-bit request is taken back.
  P.EPImage.IFPPixFmt = 0;

  // JPEG: qualities 0 and 101 write what 80 writes.
  std::string Q[3];
  const int32_t Qs[3] = {80, 0, 101};
  for (int i = 0; i < 3; ++i) {
    P.EPFileName.Assign(dir + "/q" + std::to_string(i) + ".jpg");
    P.EPImage.IFPJPEGQuality = Qs[i];
    Q[i] = Run(GridRoot());
  }
  // Run returns an empty string when no file appears, and three empty strings would compare equal.
  ASSERT_FALSE(Q[0].empty());
  EXPECT_EQ(Q[1], Q[0]);
  EXPECT_EQ(Q[2], Q[0]);
  P.EPImage.IFPJPEGQuality = 40;
  P.EPFileName.Assign(dir + "/q40.jpg");
  // A different result at 40 shows that the quality reaches the encoder; without it the equalities
  // above would prove little.
  EXPECT_NE(Run(GridRoot()), Q[0]);
}

TEST_F(ContextOutputTest, SizesFromTheRootOrAt72Dpi) {
  struct Case {
    const char* Name;
    TPoint OwnPix;
    TFPoint OwnMm;
    TFPoint ParMm;
    TFPoint ParRes;
    QSize Want;
  };
  // Millimetres become pixels by mm / 25.4 * dpi, rounded, with 72 standing in for a resolution of
  // 0: 100 mm give 283.46, so 283, and 50 mm give 141.73, so 142. In the last case the axes
  // differ: 10 mm at 254 dpi and 20 mm at 127 dpi both give 100.
  const std::vector<Case> Cases = {
      {"params without sizes take the root's own", {120, 80}, {30, 20}, {0, 0}, {0, 0}, QSize(120, 80)},
      {"100 mm at resolution 0 are 283 pixels", {0, 0}, {0, 0}, {100, 50}, {0, 0}, QSize(283, 142)},
      {"millimetres at 254 dpi", {0, 0}, {0, 0}, {10, 20}, {254, 127}, QSize(100, 100)},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    P.EPFileName.Assign(dir + "/sized.bmp");
    P.EPImage.IFPSizeMm[0] = C.ParMm.X;
    P.EPImage.IFPSizeMm[1] = C.ParMm.Y;
    P.EPImage.IFPResDPI[0] = C.ParRes.X;
    P.EPImage.IFPResDPI[1] = C.ParRes.Y;
    Run(GridRoot(C.OwnMm, C.OwnPix));
    // The cases write to one file name, but their expected sizes all differ, so a picture left
    // from the case before cannot pass.
    EXPECT_EQ(QImage(QString::fromStdString(dir + "/sized.bmp")).size(), C.Want);
  }
}

TEST_F(ContextOutputTest, UsersFolderBesideAPictureExportStays) {
  p3::ForceDirectories(dir + "/Documents/Letters");
  p3::WriteFileAtomic(dir + "/Documents/report.txt", "my report");
  p3::WriteFileAtomic(dir + "/Documents/Letters/a.txt", "dear");
  // The export's name without its extension is exactly the name of the user's folder.
  P.EPFileName.Assign(dir + "/Documents.bmp");
  P.EPImage.IFPSizePix[0] = 10;
  P.EPImage.IFPSizePix[1] = 10;
  Run(GridRoot());
  EXPECT_TRUE(p3::FileExists(dir + "/Documents.bmp"));
  EXPECT_EQ(p3::ReadFileBytes(dir + "/Documents/report.txt"), "my report");
  EXPECT_EQ(p3::ReadFileBytes(dir + "/Documents/Letters/a.txt"), "dear");
  // The two entries are report.txt and the Letters folder; a.txt lies one level deeper. A third
  // would mean the export had put something here.
  EXPECT_EQ(p3::FindFiles(dir + "/Documents", "*", p3::faAnyFile).size(), 2u);
}

TEST_F(ContextOutputTest, HourglassWhileTheRunDraws) {
  bool Waiting = false;
  TN_UDBase* Root = Comps.Add({.Draw = [&](TN_GlobCont&, const TRect&) {
    // overrideCursor() is null while no override is set, so it is tested before its shape is read.
    // Waiting also stays false if the root is never drawn.
    Waiting = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
  }});
  P.EPFileName.Assign(dir + "/w.bmp");
  P.EPImage.IFPSizePix[0] = 4;
  P.EPImage.IFPSizePix[1] = 4;
  Run(Root);
  EXPECT_TRUE(Waiting);
  // A null cursor means that the run has taken back every override it set.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
