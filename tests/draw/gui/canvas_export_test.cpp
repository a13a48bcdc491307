// The export of a canvas rectangle: a 32-bit canvas gives a 24-bit picture
// of exactly the rectangle's pixels, on the clipboard or in a file; raster
// copies between images never stretch equal sizes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "draw/gui/canvas_export.h"
#include "draw/gui/raster_device.h"
#include "hooks_scope.h"
#include "platform/clipboard.h"
#include "platform/hooks.h"

namespace {

// The tests export parts of a small canvas and copy pixels between images, comparing the results
// pixel by pixel. Scene paints a white 20 x 10 canvas with a red block over columns 5 to 7 and
// rows 2 to 4; the export tests cut rectangles around or inside it. Rectangles include their right
// and bottom edges throughout, so a width is Right - Left + 1.
struct Scene {
  TN_OCanvas C{std::make_unique<TN_RasterDevice>()};
  Scene() {
    C.SetCurCRectSize(20, 10, pf32bit);
    C.SetPenAttribs(-1, 0, 1);
    C.ClearSelf(0xFFFFFF);
    // Canvas colours hold red in the low byte, so this is red, while qRgb in the checks takes red
    // first.
    C.SetBrushAttribs(0x0000FF);
    C.FillPixRect({5, 2, 7, 4});
  }
};

TEST(CanvasExport, ThirtyTwoBitCanvasGivesATwentyFourBitPictureOfTheRect) {
  Scene s;
  const QImage b = N_OCanvRectToBitmap(s.C, {4, 1, 9, 5});
  EXPECT_EQ(b.format(), QImage::Format_BGR888);
  EXPECT_EQ(b.size(), QSize(6, 5));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      // The cut starts at (4, 1), which moves the block to columns 1 to 3 and rows 1 to 3.
      const bool red = x >= 1 && x <= 3 && y >= 1 && y <= 3;
      EXPECT_EQ(b.pixel(x, y), red ? qRgb(255, 0, 0) : qRgb(255, 255, 255)) << x << "," << y;
    }
}

TEST(CanvasExport, ToTheClipboardAndToAFile) {
  Scene s;
  p3::LocalClipboard clip;
  // Declared after clip, so it is destroyed first and the hooks never outlive the clipboard they
  // call.
  p3test::HooksScope prev(p3::SetClipboardHooks, clip.Hooks());
  N_ExportOCanvRect(s.C, "", 1, {5, 2, 6, 2}, nullptr);
  p3::ClipboardPicture pic;
  ASSERT_TRUE(clip.GetPicture(pic));
  EXPECT_EQ(pic.Pixels, (std::vector<uint32_t>{0xFFFF0000u, 0xFFFF0000u}));

  // The process id keeps test processes running side by side out of each other's directory.
  const std::string dir = testing::TempDir() + "canvas_export_" + std::to_string(getpid());
  QDir().mkpath(QString::fromStdString(dir));
  const std::string file = dir + "/part.bmp";
  N_ExportOCanvRect(s.C, file, 0, {0, 0, 9, 4}, nullptr);
  QFile f(QString::fromStdString(file));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  ASSERT_GT(bytes.size(), 30);
  // A BMP file has a 14-byte file header, and the bit count lies 14 bytes into the info header
  // that follows.
  EXPECT_EQ(uint8_t(bytes[28]), 24);  // bits per pixel of the file
  const QImage back(QString::fromStdString(file));
  EXPECT_EQ(back.size(), QSize(10, 5));
  EXPECT_EQ(back.pixel(6, 3), qRgb(255, 0, 0));
  EXPECT_EQ(back.pixel(4, 3), qRgb(255, 255, 255));
  QDir(QString::fromStdString(dir)).removeRecursively();
}

TEST(CanvasExport, RasterCopiesAndStretches) {
  QImage src(8, 6, QImage::Format_RGB32), dst(8, 6, QImage::Format_RGB32);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) src.setPixel(x, y, qRgb(x * 30, y * 40, 7));
  dst.fill(Qt::black);
  N_StretchPixRect(dst, {2, 1, 4, 2}, src, {0, 0, 2, 1});  // equal sizes: a copy
  EXPECT_EQ(dst.pixel(2, 1), src.pixel(0, 0));
  EXPECT_EQ(dst.pixel(4, 2), src.pixel(2, 1));
  EXPECT_EQ(dst.pixel(5, 2), qRgb(0, 0, 0));
  // Rectangles reaching past an image are clipped to it.
  dst.fill(Qt::black);
  N_CopyPixRect(dst, {6, 4}, src, {0, 0, 7, 5});
  // Source (0, 0) lands on (6, 4), so only a 2 x 2 corner fits and (7, 5) receives source (1, 1).
  EXPECT_EQ(dst.pixel(7, 5), src.pixel(1, 1));
  EXPECT_EQ(dst.pixel(5, 5), qRgb(0, 0, 0));
  TN_IRArray rects{{1, 1, 2, 2}, {6, 0, 6, 0}};
  dst.fill(Qt::black);
  // Both rectangles move by (1, 0): source (1, 1) goes to (2, 1), and (6, 0) to (7, 0).
  N_CopyPixRects(dst, src, rects, 2, 1, 0);
  EXPECT_EQ(dst.pixel(2, 1), src.pixel(1, 1));
  EXPECT_EQ(dst.pixel(7, 0), src.pixel(6, 0));
  EXPECT_EQ(dst.pixel(1, 1), qRgb(0, 0, 0));
  // A real stretch: 2 x 1 pixels onto 4 x 2.
  QImage one(2, 1, QImage::Format_RGB32);
  one.fill(qRgb(10, 200, 30));
  N_StretchPixRect(dst, {0, 0, 3, 1}, one, {0, 0, 1, 0});
  EXPECT_EQ(dst.pixel(3, 1), qRgb(10, 200, 30));
}

}  // namespace
