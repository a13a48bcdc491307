// Pictures as QImages: BMP files made by another program decode as Qt's own
// reader decodes them; resolutions written by us read back in Qt; loading
// and saving by extension, GIF transparency after a load, empty pictures.
#include "base/gui/picture_files_qt.h"
#include "hooks_scope.h"
#include "platform/hooks.h"

#include <QImage>

#include <gtest/gtest.h>

#include "base/gif_codec.h"
#include "platform/clipboard.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "base/temp_folders.h"

namespace {

std::string QtPictFixture(const std::string& name) { return std::string(P3_FIXTURES) + "/pict/" + name; }
// The folder is created on the first call and shared by the tests that follow, so a file name must
// not be reused where a test counts on the file being absent.
std::string QtTempFile(const std::string& name) {
  static const TempDir dir;  // the test process's own
  return dir.Os() + "/" + name;
}

// Sizes are compared first because the loops read b within a's bounds. An ASSERT here leaves only
// this helper, so the caller's loop goes on to its next file.
void ExpectSamePixels(const QImage& a, const QImage& b, const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  // One common format lets an indexed picture be compared with a true-colour one; alpha is not
  // part of the comparison.
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  for (int r = 0; r < x.height(); ++r)
    for (int c = 0; c < x.width(); ++c) ASSERT_EQ(x.pixel(c, r), y.pixel(c, r)) << what << " " << c << "," << r;
}

TEST(PictQt, BmpFixturesAsQtReadsThem) {
  for (const char* f : {"b1.bmp", "b4.bmp", "b24.bmp", "b32.bmp", "rle8.bmp"}) {
    QImage qt;
    ASSERT_TRUE(qt.load(QString::fromStdString(QtPictFixture(f)), "BMP")) << f;
    auto ours = N_LoadBitmapFromFile(QtPictFixture(f));
    ExpectSamePixels(*ours, qt, f);
  }
}

TEST(PictQt, ResolutionReadByQt) {
  QImage img(13, 7, QImage::Format_RGB32);
  img.fill(qRgb(10, 200, 30));
  img.setPixel(3, 4, qRgb(255, 0, 0));
  struct Case {
    const char* file;
    float dpi[2];
  };
  // The zero pair stands for a picture saved without a resolution: it skips the check against
  // fixed numbers and is compared only with what Qt reports.
  for (const Case& c : {Case{"res.bmp", {300, 150}}, Case{"res.jpg", {96, 200}}, Case{"res0.bmp", {0, 0}}}) {
    TN_ImageFilePar par;
    par.IFPResDPI[0] = c.dpi[0];
    par.IFPResDPI[1] = c.dpi[1];
    const std::string file = QtTempFile(c.file);
    N_SaveBitmapToFile(img, file, par);
    // The save writes the format it derived from the extension back into par, so par is an output
    // as well as an input.
    EXPECT_EQ(par.IFPFormat, N_GetFileFmtByExt(file));
    QImage qt;
    ASSERT_TRUE(qt.load(QString::fromStdString(file)));
    if (c.dpi[0] > 0) {
      // Qt holds whole dots per metre: 300 dpi is 300 / 0.0254 = 11811.02 and 150 dpi is 5905.5,
      // so a difference of 1 allows for rounding either way.
      EXPECT_NEAR(qt.dotsPerMeterX(), c.dpi[0] / 0.0254, 1) << c.file;
      EXPECT_NEAR(qt.dotsPerMeterY(), c.dpi[1] / 0.0254, 1) << c.file;
    }
    auto back = N_LoadBitmapFromFile(file);
    EXPECT_NEAR(back->dotsPerMeterX(), qt.dotsPerMeterX(), 1) << c.file;
    // JPEG is lossy, so only the BMP cases can be held to exact pixels.
    if (std::string(c.file).find(".bmp") != std::string::npos) ExpectSamePixels(*back, img, c.file);
  }
}

TEST(PictQt, GifSaveAndLoadWithTransparency) {
  QImage img(6, 3, QImage::Format_RGB32);
  img.fill(qRgb(0, 0, 0));
  // Row 1 gets white at x = 0, 2 and 4 and stays black between, so neighbouring pixels show a
  // transparent and an opaque result.
  for (int x = 0; x < 6; x += 2) img.setPixel(x, 1, qRgb(255, 255, 255));
  TN_ImageFilePar par;
  par.IFPTranspColor = 0xFFFFFF;
  const std::string file = QtTempFile("t.gif");
  N_SaveBitmapToFile(img, file, par);
  const std::string bytes = p3::ReadFileBytes(file);
  // Transparency in a GIF needs the graphic control extension, which belongs to the 89a version of
  // the format.
  EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
  auto back = N_LoadBitmapFromFile(file);
  EXPECT_EQ(back->format(), QImage::Format_Indexed8);
  EXPECT_EQ(N_GlobObj.LastGIFTranspColor, 0xFFFFFF);
  EXPECT_EQ(N_GlobObj.LastGIFTranspIndex, 1);
  // Pixel (0, 1) was white, the colour named as transparent, so its alpha is 0; its black
  // neighbour must stay opaque, as qRgb gives alpha 255.
  EXPECT_EQ(qAlpha(back->pixel(0, 1)), 0);
  EXPECT_EQ(back->pixel(1, 1), qRgb(0, 0, 0));
  // A later load without transparency resets the values.
  N_LoadBitmapFromFile(QtPictFixture("bars89.gif"));
  // -1 means no transparency, since 0 is both a valid colour (black) and a valid palette index.
  EXPECT_EQ(N_GlobObj.LastGIFTranspColor, -1);
  EXPECT_EQ(N_GlobObj.LastGIFTranspIndex, -1);
}

TEST(PictQt, UnknownFormats) {
  struct Case {
    const char* file;
    const char* message;
  };
  // No test writes these files, yet the message is about the format: the extension decides the
  // outcome. It is shown in upper case, and a name without one leaves the message empty after the
  // colon.
  for (const Case& c : {Case{"x.jpeg", "Unknown format: .JPEG"}, Case{"x.png", "Unknown format: .PNG"},
                        Case{"x", "Unknown format: "}}) {
    try {
      N_LoadBitmapFromFile(QtTempFile(c.file));
      // Reached only when the load returns normally; without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << c.file;
    } catch (const p3::Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  QImage img(2, 2, QImage::Format_RGB32);
  TN_ImageFilePar par;
  try {
    N_SaveBitmapToFile(img, QtTempFile("x.svg"), par);
    ADD_FAILURE();
  } catch (const p3::Exception& e) {
    EXPECT_EQ(e.Message(), "Not supported format: 5");
  }
  par.IFPFormat = 3;
  // Quality 0 is refused with an exception, not raised to the lowest usable value.
  par.IFPJPEGQuality = 0;
  EXPECT_THROW(N_SaveBitmapToFile(img, QtTempFile("q.jpg"), par), p3::ERangeError);
}

TEST(PictQt, EmptyBitmap) {
  for (auto f : {QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_Indexed8}) {
    auto img = N_CreateEmptyBitmap(5, 4, f);
    EXPECT_EQ(img->size(), QSize(5, 4));
    EXPECT_EQ(img->format(), f);
    // (4, 3) is the last pixel of the last row, so the fill must reach the end. An Indexed8 pixel
    // has a colour only through the colour table, so that format needs a table with black in it
    // too.
    EXPECT_EQ(img->pixelColor(4, 3), QColor(Qt::black));
  }
}

}  // namespace

// A bitmap goes to the installed clipboard as a picture, pixel for pixel.
TEST(PictQt, BitmapToTheClipboard) {
  p3::LocalClipboard clip;
  // Text placed beforehand shows at the end that the picture replaces the old contents and is not
  // added to them.
  clip.SetText8("before");
  // Declared after clip and so destroyed before it, while the clipboard that supplied the hooks
  // still exists.
  p3test::HooksScope prev(p3::SetClipboardHooks, clip.Hooks());
  QImage img(3, 2, QImage::Format_RGB888);
  img.fill(Qt::white);
  img.setPixel(2, 1, qRgb(10, 20, 30));
  N_CopyBitmapToClipboard(img);
  p3::ClipboardPicture pic;
  ASSERT_TRUE(clip.GetPicture(pic));
  EXPECT_EQ(pic.Width, 3);
  EXPECT_EQ(pic.Height, 2);
  ASSERT_EQ(pic.Pixels.size(), 6u);
  EXPECT_EQ(pic.Pixels[0], 0xFFFFFFFFu);
  // Pixels run row by row: (2, 1) in a picture 3 wide is 1 * 3 + 2 = 5. The value is alpha FF,
  // then 10, 20, 30 as 0A, 14, 1E; RGB888 has no alpha, so it comes out opaque.
  EXPECT_EQ(pic.Pixels[5], 0xFF0A141Eu);
  EXPECT_EQ(clip.GetText8(), "");
}

namespace {
// A JPEG read straight from a picture's rows is the JPEG of its copied
// pixels, byte for byte: whole pictures and inner rectangles, the canvas's
// own format and formats converted a band of rows at a time (taller than
// one band); the density goes in the header.
TEST(PictQt, JpegFromRowsEqualsJpegOfTheCopiedPixels) {
  struct Case {
    QImage::Format format;
    int w, h;
    QRect rect;
  };
  const Case cases[] = {
      {QImage::Format_RGB32, 37, 21, QRect(0, 0, 37, 21)},
      {QImage::Format_RGB32, 50, 40, QRect(7, 5, 30, 33)},
      {QImage::Format_ARGB32_Premultiplied, 40, 150, QRect(3, 10, 33, 139)},
      {QImage::Format_BGR888, 20, 130, QRect(0, 0, 20, 130)},
  };
  for (const Case& c : cases) {
    QImage img(c.w, c.h, c.format);
    // Each channel follows its own pattern, so a shifted row or column or swapped channels change
    // the JPEG. Pixel (7, 5) gets red 259 & 255 = 3, green 55 and blue 220, as 12 & 8 is not zero.
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) img.setPixel(x, y, qRgb((x * 37) & 255, (y * 11) & 255, ((x + y) & 8) ? 220 : 30));
    // The copy moves the rectangle to the origin, so the expected bytes come from an encoding with
    // no offset, while the call under test has to apply the offset itself.
    TN_RawImage raw = N_QImageToRaw(img.copy(c.rect));
    raw.DpiX = 300;
    raw.DpiY = 150;
    const std::string want = N_EncodeJPEG(raw, 80);
    const std::string got = N_EncodeJPEGFromQImage(img, c.rect, 300, 150, 80);
    EXPECT_EQ(got, want) << c.format << " " << c.rect.x() << "," << c.rect.y();
    // JFIF density: dots per inch, 300 by 150
    ASSERT_GT(got.size(), 20u);
    // Thirteen bytes come first: start marker 2, APP0 marker 2, length 2, "JFIF" with its zero 5,
    // version 2. Then unit 1 and two big-endian numbers, 0x012C = 300 and 0x0096 = 150. The length
    // 5 is given because the literal holds a zero byte.
    EXPECT_EQ(got.substr(13, 5), std::string("\x01\x01\x2c\x00\x96", 5));
  }
  QImage img(4, 4, QImage::Format_RGB32);
  EXPECT_THROW(N_EncodeJPEGFromQImage(img, QRect(0, 0, 4, 4), 0, 0, 0), p3::ERangeError);
}
}  // namespace
