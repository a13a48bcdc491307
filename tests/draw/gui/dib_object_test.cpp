// The DIB object: its one-line description, the packed memory form (byte
// for byte round trips at every bit count, hostile headers refused before
// any allocation), the own canvas, picture files (a missing one, a red top
// row) and the canvas drawing a DIB at its natural size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QtCore/QDir>

#include <vector>

#include "base/gui/picture_files_qt.h"
#include "base/timers.h"
#include "draw/gui/dib_object.h"
#include "geo/layer_init.h"
#include "platform/exceptions.h"

namespace {

// These tests fill a TN_DIBObj by PrepEmptyDIB, from packed memory, from a file or through its own
// canvas, and then compare its raw rows with its Image. Rows run bottom-up, so DIBRow(0) is the
// picture's lowest row, and 24-bit pixels are stored blue, green, red, while colour arguments are
// 0xBBGGRR. The packed form is a 40-byte header, a table of 256 four-byte colours that is counted
// even at 24 bits, and then the rows. Tests that draw with a canvas call N_InitGeoLayer first and
// N_FreeGeoLayer at the end.
TEST(DIBObject, InfoStringAndMemorySize) {
  TN_DIBObj d;
  d.PrepEmptyDIB(100, 50, -1, pf24bit);
  EXPECT_EQ(d.GetMemSize(), 40 + 1024 + 15000);
  EXPECT_EQ(d.GetInfoStr(), "24 bits, 100 x 50 Pix, " + N_BytesSizeToStr(16064));
  EXPECT_EQ(d.DIBRowSize, 300);
  std::vector<uint8_t> buf(size_t(d.GetMemSize()));
  try {
    d.SaveToMem(buf.data(), d.GetMemSize() - 1);
    ADD_FAILURE();
  } catch (const p3::EAssertionFailed& e) {
    EXPECT_EQ(std::string(e.what()).rfind("DIBObj: Bad MemSize!", 0), 0u);
  }
  d.SaveToMem(buf.data(), d.GetMemSize());
}

TEST(DIBObject, PackedDIBsRoundTripByteForByteAtEveryBitCount) {
  for (uint8_t f : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(int(f));
    TN_DIBObj a;
    // An odd width brings padding into play: 13 pixels take 39 bytes at 24 bits, padded to 40, and
    // 13 bits at 1 bit.
    a.PrepEmptyDIB(13, 7, -1, f);
    // At 16 bits the first three entries stay as PrepEmptyDIB left them, since a 16-bit DIB can
    // hold its channel masks there. Elsewhere entry 1 becomes 0x010203, read back below as qRgb(1,
    // 2, 3).
    for (int i = 0; i < 256; ++i) a.DIBInfo.bmiColors[i] = f == pf16bit && i < 3 ? a.DIBInfo.bmiColors[i] : uint32_t(i * 0x010203);
    for (int32_t r = 0; r < 7; ++r) {
      uint8_t* row = a.DIBRow(r);
      // A pf4bit row is filled with one index per byte, 13 in all, each from 0 to 15: row 2, x 9
      // gives 19 % 16 = 3. The other formats fill all the row's bytes.
      const int32_t n = f == pf4bit ? 13 : a.DIBRowBytes;
      for (int32_t x = 0; x < n; ++x) row[x] = uint8_t(f == pf4bit ? (r * 5 + x) % 16 : r * 31 + x * 7);
      if (f == pf32bit)
        for (int32_t x = 3; x < n; x += 4) row[x] = 0xFF;
      // Thirteen pixels use 8 bits of the first byte and the upper 5 of the second, hence the mask
      // 0xF8.
      if (f == pf1bit) row[1] &= 0xF8;  // the padding bits past pixel 13
    }
    std::vector<uint8_t> first(size_t(a.GetMemSize()));
    a.SaveToMem(first.data(), int32_t(first.size()));
    TN_DIBObj b;
    ASSERT_TRUE(b.LoadFromMem(first.data(), first.size()));
    EXPECT_EQ(b.DIBPixFmt, f);
    EXPECT_EQ(b.DIBSize, (TPoint{13, 7}));
    std::vector<uint8_t> second(size_t(b.GetMemSize()));
    b.SaveToMem(second.data(), int32_t(second.size()));
    EXPECT_EQ(first, second);
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 13; ++x) {
        // Up to 8 bits the indices are compared, because two table entries with the same colour
        // would hide a wrong index.
        if (a.Image.depth() <= 8)
          ASSERT_EQ(a.Image.pixelIndex(x, y), b.Image.pixelIndex(x, y)) << x << "," << y;
        else
          ASSERT_EQ(a.Image.pixel(x, y), b.Image.pixel(x, y)) << x << "," << y;
      }
    if (f <= pf8bit) {
      EXPECT_EQ(b.Image.colorTable()[1], qRgb(1, 2, 3));
    }
    // The file form's first pixel row is the bottom row.
    if (f == pf24bit) {
      EXPECT_EQ(first[40 + 1024], a.DIBRow(0)[0]);
    }
  }
}

TEST(DIBObject, DamagedPackedDIBsAreRefusedAndLeaveItEmpty) {
  TN_DIBObj good;
  good.PrepEmptyDIB(4, 3, 0x00FF00, pf8bit);
  std::vector<uint8_t> bytes(size_t(good.GetMemSize()));
  good.SaveToMem(bytes.data(), int32_t(bytes.size()));
  // Each case overwrites four header bytes at Offset and passes Size as the buffer's length. Where
  // only the length is wrong, the value 40 at offset 0 merely repeats the correct header size.
  struct Case {
    const char* Name;
    size_t Offset;
    uint32_t Value;
    size_t Size;
  } cases[] = {
      {"one byte short", 0, 40, bytes.size() - 1},
      {"header size", 0, 1000, bytes.size()},
      {"colour count 100000", 32, 100000, bytes.size()},
      {"image size beyond the buffer", 20, 0x7FFFFFF0, bytes.size()},
      {"width 0", 4, 0, bytes.size()},
      {"huge width", 4, 0x7FFFFFFF, bytes.size()},
      {"only the header", 0, 40, 40},
      {"less than a header", 0, 40, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> bad = bytes;
    std::memcpy(bad.data() + c.Offset, &c.Value, 4);
    TN_DIBObj d;
    // The object already holds a DIB, so HasDIB() turning false shows that a refused load also
    // drops the old contents.
    d.PrepEmptyDIB(2, 2, -1, pf24bit);
    EXPECT_FALSE(d.LoadFromMem(bad.data(), c.Size));
    EXPECT_FALSE(d.HasDIB());
  }
  TN_DIBObj d;
  // The undamaged bytes still load, so the refusals above come from the damage alone.
  EXPECT_TRUE(d.LoadFromMem(bytes.data(), bytes.size()));
  BITMAPINFO info;
  info.bmiHeader = good.DIBInfo.bmiHeader;
  // A 256-entry table cannot hold 1000 colours. PrepByBMInfo reports this by throwing, where
  // LoadFromMem returns false.
  info.bmiHeader.biClrUsed = 1000;
  EXPECT_THROW(d.PrepByBMInfo(info, -1), EInvalidGraphic);
}

TEST(DIBObject, OwnCanvasDrawsIntoTheDIB) {
  N_InitGeoLayer();
  TN_DIBObj d;
  d.PrepEmptyDIB(10, 8, 0x0000FF, pf24bit);
  EXPECT_EQ(d.Image.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(d.Image.pixel(9, 7), qRgb(255, 0, 0));
  TN_OCanvas& c = d.CreateOCanvas();
  EXPECT_EQ(&c, d.DIBOCanv.get());
  EXPECT_EQ(c.CCRSize, (TPoint{10, 8}));
  c.SetBrushAttribs(0xFF0000);
  // The rect's edges are inclusive, so this paints row 0 only, ten pixels wide. With 8 rows stored
  // bottom-up, picture row 0 is DIBRow(7).
  c.FillPixRect({0, 0, 9, 0});
  // The top row of the picture is the DIB's last row.
  EXPECT_EQ(d.DIBRow(7)[0], 255);  // blue first
  EXPECT_EQ(d.DIBRow(7)[2], 0);
  EXPECT_EQ(d.DIBRow(6)[2], 255);
  N_FreeGeoLayer();
}

TEST(DIBObject, PictureFiles) {
  const std::string dir = testing::TempDir() + "dib_object_" + std::to_string(getpid());
  QDir().mkpath(QString::fromStdString(dir));
  TN_DIBObj d;
  d.PrepEmptyDIB(3, 3, 0, pf24bit);
  // Unlike a refused LoadFromMem, a missing file leaves the DIB that was there.
  EXPECT_EQ(d.LoadFromFile(dir + "/missing.bmp"), -1);
  EXPECT_EQ(d.DIBSize, (TPoint{3, 3}));
  EXPECT_TRUE(d.HasDIB());

  QImage pic(6, 4, QImage::Format_RGB888);
  pic.fill(Qt::white);
  // Only the top row is red, so a picture loaded upside down would show.
  for (int x = 0; x < 6; ++x) pic.setPixel(x, 0, qRgb(255, 0, 0));
  TN_ImageFilePar par;
  const std::string file = dir + "/red_top.bmp";
  N_SaveBitmapToFile(pic, file, par);
  EXPECT_EQ(d.LoadFromFile(file), 0);
  EXPECT_EQ(d.DIBSize, (TPoint{6, 4}));
  // Either depth is accepted from the loader; the byte offsets below follow from the one it chose.
  ASSERT_TRUE(d.DIBPixFmt == pf24bit || d.DIBPixFmt == pf32bit) << int(d.DIBPixFmt);
  const int bpp = d.DIBPixFmt == pf24bit ? 3 : 4;
  for (int x = 0; x < 6; ++x) {
    const uint8_t* top = d.DIBRow(3) + bpp * x;  // blue, green, red
    EXPECT_EQ((std::vector<int>{top[0], top[1], top[2]}), (std::vector<int>{0, 0, 255})) << x;
    const uint8_t* below = d.DIBRow(2) + bpp * x;
    EXPECT_EQ((std::vector<int>{below[0], below[1], below[2]}), (std::vector<int>{255, 255, 255})) << x;
  }
  TN_DIBObj e(file);
  EXPECT_EQ(e.DIBSize, (TPoint{6, 4}));
  QDir(QString::fromStdString(dir)).removeRecursively();
}

TEST(DIBObject, CanvasDrawsADIBAtItsNaturalSize) {
  N_InitGeoLayer();
  TN_DIBObj d;
  d.PrepEmptyDIB(10, 6, 0x0000FF, pf24bit);
  d.DIBOCanv->SetBrushAttribs(0xFF0000);
  // Columns 5 to 9 turn blue and 0 to 4 stay red, so a shifted or mirrored copy can be told from a
  // right one.
  d.DIBOCanv->FillPixRect({5, 0, 9, 5});
  {
    TN_OCanvas c(std::make_unique<TN_RasterDevice>());
    c.SetCurCRectSize(40, 30, pf32bit);
    c.SetPenAttribs(-1, 0, 1);
    c.ClearSelf(0xFFFFFF);
    // With -1 for the right and bottom edges the DIB's own 10 x 6 decides, and the target becomes
    // columns 5 to 14 and rows 7 to 12.
    c.DrawPixDIB(d, {5, 7, -1, -1}, {0, 0, -1, -1});
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const int32_t want = x < 5 || x > 14 || y < 7 || y > 12 ? 0xFFFFFF : x < 10 ? 0x0000FF : 0xFF0000;
        ASSERT_EQ(c.Device().GetPixel(x, y), want) << x << "," << y;
      }
    // A source beyond the DIB is cut to its last column and row.
    c.ClearSelf(0xFFFFFF);
    // The source shrinks to columns 5 to 9 and rows 0 to 5, which is 5 x 6 like the target, so
    // nothing is scaled and only blue arrives.
    c.DrawPixDIB(d, {0, 0, 4, 5}, {5, 0, 100, 100});
    EXPECT_EQ(c.Device().GetPixel(0, 0), 0xFF0000);
    EXPECT_EQ(c.Device().GetPixel(4, 5), 0xFF0000);
    EXPECT_EQ(c.Device().GetPixel(5, 0), 0xFFFFFF);
    EXPECT_EQ(c.Device().GetPixel(0, 6), 0xFFFFFF);
  }
  N_FreeGeoLayer();
}

}  // namespace
