// The canvas on the raster device, pixel by pixel: clearing, rectangles in
// both graphics modes, fills, rectangles by attributes with saved areas,
// one-pixel polylines and their last pixel, 16-bit and indexed rasters,
// feedback erased from the buffer, odd-even polygons, clipping, and the
// bundled font behind "Arial".
#include <gtest/gtest.h>

#include <QtGui/QFontInfo>
#include <QtGui/QFontMetrics>

#include <cmath>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/colors.h"
#include "base/not_set.h"
#include "draw/canvas.h"
#include "draw/gui/control_image.h"
#include "draw/gui/gui_app.h"
#include "draw/gui/raster_device.h"
#include "draw/hooks.h"
#include "draw/metafile_device.h"
#include "geo/layer_init.h"
#include "hooks_scope.h"
#include "platform/text.h"

namespace {

using Pixel = std::pair<int, int>;

struct RasterCanvas {
  TN_RasterDevice* Dev;
  TN_OCanvas C;
  RasterCanvas(uint8_t Fmt, int W, int H) : Dev(new TN_RasterDevice), C(std::unique_ptr<TN_CanvasDevice>(Dev)) {
    N_InitGeoLayer();
    C.SetCurCRectSize(W, H, Fmt);
    C.SetPenAttribs(-1, 0, 1);
    C.ClearSelf(0xFFFFFF);
    C.SetPenAttribs(0, 0, 1);
  }
  ~RasterCanvas() { N_FreeGeoLayer(); }
  // The first and last rows with a pixel that is not white (1000 and -1
  // without any).
  std::pair<int, int> InkRows() const {
    int top = 1000, bottom = -1;
    for (int y = 0; y < C.CCRSize.Y; ++y)
      for (int x = 0; x < C.CCRSize.X; ++x)
        if (Dev->GetPixel(x, y) != 0xFFFFFF) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    return {top, bottom};
  }
  // The pixels of that colour.
  std::set<Pixel> Of(int32_t Color) const {
    std::set<Pixel> r;
    for (int y = 0; y < C.CCRSize.Y; ++y)
      for (int x = 0; x < C.CCRSize.X; ++x)
        if (Dev->GetPixel(x, y) == Color) r.insert({x, y});
    return r;
  }
};

std::set<Pixel> Box(int L, int T, int R, int B) {
  std::set<Pixel> r;
  for (int y = T; y <= B; ++y)
    for (int x = L; x <= R; ++x) r.insert({x, y});
  return r;
}

std::set<Pixel> Frame(int L, int T, int R, int B, int W = 1) {
  std::set<Pixel> r = Box(L, T, R, B);
  for (const Pixel& p : Box(L + W, T + W, R - W, B - W)) r.erase(p);
  return r;
}

const uint8_t kDirectFormats[] = {pf32bit, pf24bit};

TEST(RasterCanvas, ClearSelfFillsWithTheBrushAndFramesWithThePen) {
  for (uint8_t f : kDirectFormats) {
    SCOPED_TRACE(int(f));
    RasterCanvas rc(f, 12, 8);
    EXPECT_EQ(rc.Of(0xFFFFFF), Box(0, 0, 11, 7));
    rc.C.SetPenAttribs(0x0000FF, 0, 1);
    rc.C.ClearSelf(0x00FF00);
    EXPECT_EQ(rc.Of(0x0000FF), Frame(0, 0, 11, 7));
    EXPECT_EQ(rc.Of(0x00FF00), Box(1, 1, 10, 6));
  }
}

TEST(RasterCanvas, PixRectIsTheSameInBothGraphicsModes) {
  for (uint8_t f : kDirectFormats) {
    for (bool advanced : {true, false}) {
      SCOPED_TRACE(testing::Message() << int(f) << (advanced ? " advanced" : " compatible"));
      RasterCanvas rc(f, 20, 20);
      rc.C.SetAdvancedMode(advanced);
      rc.C.SetPenAttribs(0x0000FF, 0, 1);
      rc.C.SetBrushAttribs(0xFF0000);
      rc.C.DrawPixRect({2, 3, 9, 12});
      EXPECT_EQ(rc.Of(0x0000FF), Frame(2, 3, 9, 12));
      EXPECT_EQ(rc.Of(0xFF0000), Box(3, 4, 8, 11));
      // A three-pixel pen: bands centred on the edge pixels.
      rc.C.SetPenAttribs(0x00FF00, 0, 3);
      rc.C.SetBrushAttribs(-1);
      rc.C.DrawPixRect({5, 5, 14, 14});
      EXPECT_EQ(rc.Of(0x00FF00), Frame(4, 4, 15, 15, 3));
    }
  }
}

TEST(RasterCanvas, FillPixRectLeavesNothingOutside) {
  for (uint8_t f : kDirectFormats) {
    SCOPED_TRACE(int(f));
    RasterCanvas rc(f, 10, 10);
    rc.C.SetBrushAttribs(0x336699);
    rc.C.FillPixRect({2, 3, 5, 7});
    EXPECT_EQ(rc.Of(0x336699), Box(2, 3, 5, 7));
    rc.C.SetPClipRect({0, 0, 3, 4});
    rc.C.SetBrushAttribs(0x112233);
    rc.C.FillPixRect({0, 0, 9, 9});
    EXPECT_EQ(rc.Of(0x112233), Box(0, 0, 3, 4));
    rc.C.SetPClipRect({N_NotAnInteger, 0, 0, 0});
    rc.C.FillPixRect({9, 9, 9, 9});
    EXPECT_EQ(rc.Of(0x112233).count({9, 9}), 1u);
  }
}

TEST(RasterCanvas, RectByAttribsBordersAndSavedArea) {
  for (uint8_t f : kDirectFormats) {
    SCOPED_TRACE(int(f));
    RasterCanvas rc(f, 30, 30);
    TN_RectAttr inside{0x01, 0x0000FF, 0, 0, -1, 0};
    rc.C.DrawPixRectByAttribs({5, 6, 15, 12}, 1, &inside);
    EXPECT_EQ(rc.Of(0x0000FF), Frame(5, 6, 15, 12));
    TN_RectAttr outside{0x13, 0x00FF00, 2, 0, 0x888888, 0};
    rc.C.DrawPixRectByAttribs({10, 10, 20, 20}, 1, &outside);
    EXPECT_EQ(rc.Of(0x00FF00), Frame(8, 8, 22, 22, 3));
    EXPECT_EQ(rc.Of(0x888888), Box(11, 11, 19, 19));

    // Flag 0x20: the first draw keeps the area, a later one paints it again.
    TN_RectAttr keep{0x20, -1, 0, 0, -1, 0};
    rc.C.DrawPixRectByAttribs({0, 0, 29, 29}, 1, &keep);
    const std::set<Pixel> green = rc.Of(0x00FF00);
    rc.C.SetBrushAttribs(0x123456);
    rc.C.FillPixRect({0, 0, 29, 29});
    rc.C.DrawPixRectByAttribs({0, 0, 29, 29}, 1, &keep);
    EXPECT_EQ(rc.Of(0x00FF00), green);
    EXPECT_TRUE(rc.Of(0x123456).empty());
  }
}

TEST(RasterCanvas, OnePixelPolylineEndsOnItsLastPoint) {
  for (uint8_t f : kDirectFormats) {
    SCOPED_TRACE(int(f));
    RasterCanvas rc(f, 20, 5);
    rc.C.SetPenAttribs(0x0000FF, 0, 1);
    TN_IPArray p{{0, 0}, {10, 0}};
    rc.C.DrawPixPolyline(p, 2);
    EXPECT_EQ(rc.Of(0x0000FF), Box(0, 0, 10, 0));
    // Without the extension the platform leaves out the last pixel.
    rc.C.ExtendLastPixel = 0;
    TN_IPArray q{{0, 2}, {10, 2}, {10, 4}};
    rc.C.DrawPixPolyline(q, 3);
    std::set<Pixel> want = Box(0, 0, 10, 0);
    for (const Pixel& x : Box(0, 2, 10, 2)) want.insert(x);
    want.insert({10, 3});
    EXPECT_EQ(rc.Of(0x0000FF), want);
  }
}

TEST(RasterCanvas, SixteenBitPixelsHoldTheRoundedColour) {
  RasterCanvas rc(pf16bit, 10, 10);
  rc.C.SetPenAttribs(0x123456, 0, 1);
  rc.C.SetBrushAttribs(0x89ABCD);
  rc.C.DrawPixRect({1, 1, 8, 8});
  EXPECT_EQ(rc.Dev->GetPixel(1, 1), N_RoundColorTo16Bit(0x123456));
  EXPECT_EQ(rc.Dev->GetPixel(4, 4), N_RoundColorTo16Bit(0x89ABCD));
  EXPECT_EQ(rc.C.CurPenColor, 0x123456);
  EXPECT_EQ(rc.Dev->Image().format(), QImage::Format_RGB16);
}

TEST(RasterCanvas, IndexedRastersTakeTheNearestTableEntry) {
  RasterCanvas mono(pf1bit, 16, 4);
  EXPECT_EQ(mono.Dev->Image().format(), QImage::Format_Mono);
  mono.C.SetBrushAttribs(0x202020);
  mono.C.FillPixRect({2, 1, 5, 2});
  EXPECT_EQ(mono.Of(0), Box(2, 1, 5, 2));
  mono.C.SetBrushAttribs(0xE0F0E0);
  mono.C.FillPixRect({3, 1, 3, 1});
  EXPECT_EQ(mono.Dev->GetPixel(3, 1), 0xFFFFFF);
  RasterCanvas gray(pf8bit, 8, 8);
  gray.C.SetPenAttribs(0x404040, 0, 1);
  TN_IPArray p{{0, 0}, {6, 0}};
  gray.C.DrawPixPolyline(p, 2);
  EXPECT_EQ(gray.Of(0x404040), Box(0, 0, 6, 0));
}

TEST(RasterCanvas, FeedbackIsErasedFromTheBufferAndFixedWhenAsked) {
  RasterCanvas rc(pf32bit, 60, 40);
  rc.C.SetBrushAttribs(0xAA0000);
  rc.C.FillPixRect({5, 5, 30, 30});
  const QImage before = rc.Dev->Image().copy();
  rc.C.StartRectsRecording();
  EXPECT_EQ(rc.Dev->Image(), before);  // the first restore changes nothing
  rc.C.SetPenAttribs(0x00FF00, 0, 3);
  TN_IPArray p{{0, 0}, {59, 39}};
  rc.C.DrawPixPolyline(p, 2);
  EXPECT_NE(rc.Dev->Image(), before);
  rc.C.RestoreRectsFromBuf();
  EXPECT_EQ(rc.Dev->Image(), before);
  // Drawn again and fixed: the next pass keeps it.
  rc.C.DrawPixPolyline(p, 2);
  const QImage fixed = rc.Dev->Image().copy();
  rc.C.FixRecordedRects();
  rc.C.StartRectsRecording();
  EXPECT_EQ(rc.Dev->Image(), fixed);
  rc.C.CopyBufToMain();
  EXPECT_EQ(rc.Dev->Image(), fixed);
}

TEST(RasterCanvas, PolygonModeFillsAStarWithItsOddEvenHole) {
  RasterCanvas rc(pf32bit, 100, 100);
  rc.C.SetCoefsAndURects({0, 0, 100, 100}, {0, 0, 99, 99}, 0);
  rc.C.PolylineMode = 0;
  rc.C.SetPenAttribs(-1, 0, 1);
  rc.C.SetBrushAttribs(0x0000FF);
  // A five-pointed star drawn in one stroke: its pentagon is covered twice.
  TDPoint star[6];
  for (int i = 0; i <= 5; ++i) {
    const double a = (90 + 144.0 * i) * M_PI / 180;
    star[i] = {50 + 45 * std::cos(a), 50 - 45 * std::sin(a)};
  }
  rc.C.DrawUserDPoly(nullptr, star, 6);
  EXPECT_EQ(rc.Dev->GetPixel(50, 50), 0xFFFFFF);  // the hole
  EXPECT_EQ(rc.Dev->GetPixel(50, 12), 0x0000FF);  // the top point
  EXPECT_EQ(rc.Dev->GetPixel(15, 38), 0x0000FF);  // the left point
  EXPECT_EQ(rc.Dev->GetPixel(2, 2), 0xFFFFFF);
}

TEST(RasterCanvas, ArialResolvesToTheBundledFont) {
  p3test::EnsureGuiApp();
  p3test::HooksScope device(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
  N_UseRasterCanvasDevice();
  const QFontInfo info(QFont("Arial"));
  EXPECT_EQ(info.family(), QString(N_BundledFontFamily)) << "install fonts-liberation2 (scripts/deps)";
  RasterCanvas rc(pf24bit, 120, 40);
  LOGFONT lf;
  lf.lfHeight = -20;
  rc.C.SelectFont(rc.Dev->CreateFont(lf));
  rc.C.SetFontAttribs(0, -1);
  const TPoint e = rc.C.GetStringSize("Wg");
  const QFont q(N_BundledFontFamily);
  QFont sized = q;
  sized.setPixelSize(20);
  const QFontMetrics m(sized);
  EXPECT_EQ(e.Y, m.ascent() + m.descent());
  EXPECT_GT(e.X, 20);
  // Top-left placement: nothing above the point, ink below it.
  rc.C.DrawPixString({10, 10}, "Wg");
  const auto [top, bottom] = rc.InkRows();
  EXPECT_GE(top, 10);
  EXPECT_LE(bottom, 10 + e.Y);
  EXPECT_GT(bottom, top + 10);
  // A positive height is the cell: ascent and descent together.
  LOGFONT cell;
  cell.lfHeight = 30;
  rc.C.SelectFont(rc.Dev->CreateFont(cell));
  EXPECT_NEAR(rc.C.GetStringSize("Wg").Y, 30, 1);
  // Character extra is absolute spacing after every character.
  const int32_t w = rc.C.GetStringSize("abc").X;
  rc.Dev->SetCharExtra(3);
  EXPECT_EQ(rc.C.GetStringSize("abc").X, w + 9);
}

// Baseline alignment: the text stands on the point, its ink above it.
TEST(RasterCanvas, BaselineTextStandsOnThePoint) {
  p3test::EnsureGuiApp();
  p3test::HooksScope device(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
  N_UseRasterCanvasDevice();
  RasterCanvas rc(pf24bit, 80, 60);
  LOGFONT lf;
  lf.lfHeight = -20;
  rc.C.SelectFont(rc.Dev->CreateFont(lf));
  rc.C.SetFontAttribs(0, -1);
  EXPECT_EQ(rc.Dev->SetTextAlign(TA_BASELINE), TA_TOP);
  rc.C.DrawPixString({10, 40}, "H");  // no descender
  const auto [top, bottom] = rc.InkRows();
  EXPECT_LE(bottom, 40);
  EXPECT_GE(bottom, 38);
  EXPECT_LE(top, 40 - 12);
  EXPECT_EQ(rc.Dev->SetTextAlign(TA_TOP), TA_BASELINE);
}

// Bold reads as bold at the small sizes of chart labels and legends: at 11
// and 12 px, Latin and Cyrillic, a bold line lays down clearly more ink
// than the same line in regular weight (darkness summed over the pixels).
// The 11 px lines are kept as a control image.
TEST(RasterCanvas, BoldAtSmallSizesHasMoreInkThanRegular) {
  p3test::EnsureGuiApp();
  p3test::HooksScope device(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
  N_UseRasterCanvasDevice();
  // (the canvas's texts are in the program's code page)
  const std::string lines[] = {"Bold Label 2015", p3::Ru("Жирный текст")};
  for (int px : {11, 12}) {
    for (int k = 0; k < 2; ++k) {
      long ink[2] = {0, 0};
      for (int bold = 0; bold < 2; ++bold) {
        RasterCanvas rc(pf24bit, 120, 20);
        LOGFONT lf;
        lf.lfHeight = -px;
        lf.lfWeight = bold ? 700 : 400;
        rc.C.SelectFont(rc.Dev->CreateFont(lf));
        rc.C.SetFontAttribs(0, -1);
        rc.C.DrawPixString({2, 2}, lines[k]);
        for (int y = 0; y < 20; ++y)
          for (int x = 0; x < 120; ++x) {
            const int32_t c = rc.Dev->GetPixel(x, y);
            ink[bold] += 765 - ((c & 255) + ((c >> 8) & 255) + ((c >> 16) & 255));
          }
      }
      EXPECT_GT(ink[1], ink[0] * 5 / 4) << px << " px, line " << k << ": bold " << ink[1] << ", regular " << ink[0];
    }
  }
  RasterCanvas pic(pf24bit, 120, 64);
  for (int i = 0; i < 4; ++i) {
    LOGFONT lf;
    lf.lfHeight = -11;
    lf.lfWeight = i % 2 ? 700 : 400;
    pic.C.SelectFont(pic.Dev->CreateFont(lf));
    pic.C.SetFontAttribs(0, -1);
    pic.C.DrawPixString({2, 2 + 16 * i}, lines[i / 2]);
  }
  p3test::ExpectControlImage(pic.Dev->Image(), "draw/bold-11px.png", "bold-11px");
}

// The first ink column of each run of inked columns, left to right.
std::vector<int> GlyphStarts(const RasterCanvas& rc) {
  std::vector<int> starts;
  bool inRun = false;
  for (int x = 0; x < rc.C.CCRSize.X; ++x) {
    bool ink = false;
    for (int y = 0; y < rc.C.CCRSize.Y && !ink; ++y) ink = rc.Dev->GetPixel(x, y) != 0xFFFFFF;
    if (ink && !inRun) starts.push_back(x);
    inRun = ink;
  }
  return starts;
}

// A justified line: the break extra widens the blanks, the remainder going
// one pixel at a time to the first ones; the glyphs themselves keep their
// shapes, and the background box covers the widened line.
TEST(RasterCanvas, JustifiedLineWidensItsBlanks) {
  p3test::EnsureGuiApp();
  p3test::HooksScope device(N_SetCanvasDeviceHooks, N_CanvasDeviceHooks());
  N_UseRasterCanvasDevice();
  auto Draw = [](int32_t Extra, int32_t Count, int32_t Bk = -1) {
    auto rc = std::make_unique<RasterCanvas>(pf24bit, 200, 40);
    LOGFONT lf;
    lf.lfHeight = -20;
    rc->C.SelectFont(rc->Dev->CreateFont(lf));
    rc->C.SetFontAttribs(0, Bk, Extra, Count);
    rc->C.DrawPixString({10, 5}, "I I I");
    return rc;
  };
  const std::vector<int> plain = GlyphStarts(*Draw(0, 0));
  ASSERT_EQ(plain.size(), 3u);
  struct Case {
    int32_t extra, count;
    std::vector<int> shifts;
  } cases[] = {
      {21, 2, {0, 11, 21}},  // 21 over two blanks: 11, then 10
      {20, 2, {0, 10, 20}},
      {7, 2, {0, 4, 7}},
      {20, 0, {0, 0, 0}},  // no break count: not justified
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.extra) + " " + std::to_string(c.count));
    const std::vector<int> got = GlyphStarts(*Draw(c.extra, c.count));
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(got[i] - plain[i], c.shifts[i]) << i;
  }
  // An opaque background reaches past the last glyph of the widened line.
  auto boxed = Draw(21, 2, 0xFF0000);
  const std::set<Pixel> blue = boxed->Of(0xFF0000);
  ASSERT_FALSE(blue.empty());
  int right = 0;
  for (const Pixel& p : blue) right = std::max(right, p.first);
  EXPECT_GT(right, plain[2] + 21);
}

}  // namespace

// The magnified view's pixel grid: Floor of the width over the step gives the
// vertical lines, Round (half-way to even) of the height the horizontal ones;
// every line leaves out its last pixel and is drawn in white and black dots.
TEST(PixelsGrid, LinesByFloorAndRoundWithTheirLastPixelLeftOut) {
  p3test::EnsureGuiApp();
  const QRgb red = qRgb(255, 0, 0);
  struct Case {
    int size, step, verticals, horizontals;
  } cases[] = {{22, 4, 5, 6}, {18, 4, 4, 4}, {20, 5, 4, 4}};
  for (const Case& c : cases) {
    QImage img(c.size + 4, c.size + 4, QImage::Format_RGB32);
    img.fill(red);
    {
      QPainter p(&img);
      N_DrawPixelsGrid(p, TRect{0, 0, c.size - 1, c.size - 1}, 0, 0, c.step, c.step);
    }
    auto on = [&](int x, int y) { return img.pixel(x, y) != red; };
    // The columns holding a vertical line: every pixel from the top down to
    // one before the bottom is white or black.
    for (int x = 0; x < c.size + 4; ++x) {
      const bool line = x % c.step == 0 && x / c.step < c.verticals;
      int lit = 0;
      for (int y = 0; y < c.size - 1; ++y)
        if (y % c.step != 0 || y / c.step >= c.horizontals) lit += on(x, y);
      if (line) EXPECT_EQ(lit, c.size - 1 - std::min(c.horizontals, (c.size - 2) / c.step + 1)) << c.size << " x " << x;
      else EXPECT_EQ(lit, 0) << c.size << " x " << x;
    }
    for (int y = 0; y < c.size + 4; ++y) {
      const bool line = y % c.step == 0 && y / c.step < c.horizontals;
      EXPECT_EQ(on(c.size - 2, y), line) << c.size << " y " << y;  // no vertical line so far right
      EXPECT_FALSE(on(c.size - 1, y)) << "the last pixel of a row is left out, size " << c.size;
    }
    bool white = false, black = false;
    for (int x = 0; x < c.size - 1; ++x) {
      white |= img.pixel(x, 0) == qRgb(255, 255, 255);
      black |= img.pixel(x, 0) == qRgb(0, 0, 0);
    }
    EXPECT_TRUE(white && black) << "dots of both colours";
  }
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(red);
  {
    QPainter p(&img);
    N_DrawPixelsGrid(p, TRect{0, 0, 7, 7}, 0, 0, 0, 2);
  }
  EXPECT_EQ(img.pixel(0, 0), red) << "a step of 0 draws nothing";
}

// The metafile device measured by the raster device's fonts gives the
// extents the screen gives, extra spacing included.
TEST(RasterCanvas, MetafileTextMeasuredAsOnScreen) {
  p3test::EnsureGuiApp();
  N_UseRasterCanvasDevice();
  RasterCanvas rc(pf24bit, 120, 40);
  TN_MetafileDevice emf({120, 40}, {3175, 1058});
  emf.SetTextMeasure(N_RasterTextMeasure());
  struct Case { int32_t height, weight, extra; const char* text; } cases[] = {
      {-20, 400, 0, "Wg"}, {-11, 700, 0, "Mm ii"}, {16, 400, 2, "abc"}, {-30, 400, 1, "1"}};
  for (const Case& c : cases) {
    LOGFONT lf;
    lf.lfHeight = c.height;
    lf.lfWeight = c.weight;
    const int32_t r = rc.Dev->CreateFont(lf), m = emf.CreateFont(lf);
    rc.Dev->SelectFont(r);
    emf.SelectFont(m);
    rc.Dev->SetCharExtra(c.extra);
    emf.SetCharExtra(c.extra);
    const TPoint want = rc.Dev->TextExtent(c.text), got = emf.TextExtent(c.text);
    EXPECT_EQ(got, want) << c.text << " " << c.height;
    EXPECT_GT(got.X, 0) << c.text;
  }
}
