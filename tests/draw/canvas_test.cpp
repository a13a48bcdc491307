// The offscreen canvas on the recording device: user-to-pixel maps and user
// clip rectangles, LSU conversions, the life cycle (size, clipping, buffer),
// the attribute caches (pens, brushes, text attributes) with the device
// calls they make, rectangles by attributes and the user polylines with
// their clipping to the safe pixel range.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "base/colors.h"
#include "base/not_set.h"
#include "draw/canvas.h"
#include "draw/recording_device.h"
#include "geo/layer_init.h"
#include "platform/exceptions.h"

namespace {

// A canvas wired to a recording device, so a test draws through C and then reads the resulting
// device calls from Rec. The canvas owns the device through its unique_ptr, so Rec is only a
// borrowed pointer and dies with C. Rec must stay declared before C: members are initialised in
// declaration order, and C's initialiser reads Rec.
struct RecCanvas {
  TN_RecordingDevice* Rec;
  TN_OCanvas C;
  RecCanvas() : Rec(new TN_RecordingDevice), C(std::unique_ptr<TN_CanvasDevice>(Rec)) { N_InitGeoLayer(); }
  ~RecCanvas() { N_FreeGeoLayer(); }  // the clippers' process-wide buffers
};

// The points of a recorded "Polyline x,y x,y ..." or "Polygon ..." call.
std::vector<TPoint> CallPoints(const std::string& Call) {
  std::vector<TPoint> r;
  // Drops the call's name up to the first space. The rest splits on blanks into "x,y" tokens, so
  // "Polyline 0,0 10,0" gives the points 0,0 and 10,0.
  std::istringstream in(Call.substr(Call.find(' ') + 1));
  std::string pt;
  while (in >> pt) r.push_back({std::stoi(pt.substr(0, pt.find(','))), std::stoi(pt.substr(pt.find(',') + 1))});
  return r;
}

// Maps through whichever coefficients the canvas has active, so one table of expected pixels can
// serve all five modes.
TDPoint U2P(const TN_OCanvas& C, TDPoint P) {
  if (C.UseAffCoefs6) return N_AffConv6DP(C.U2P6, P);
  return N_AffConvDPToDP(C.U2P, P);
}

// ---- coordinates ----

struct MapCase {
  const char* Name;
  TFRect U;
  // Pixel rects include their right and bottom edges: 0 to 99 is 100 pixels wide.
  TRect P;
  uint8_t Mode;
  TDPoint User;
  TDPoint Pixel;  // expected, within 0.01
};

// The user rect is stretched to just under half a pixel beyond the outer pixel centres. For 100
// user units on pixels 0 to 99 the span is 99.4495 + 0.4495 = 99.899 pixels, a scale of 0.99899,
// and user 50 lands on 49.95 - 0.45 = 49.5.
TEST(CanvasCoords, SetCoefsByRectsMapsUserPointsByMode) {
  const TFRect u{0, 0, 100, 100};
  const TRect p{0, 0, 99, 99};
  const MapCase cases[] = {
      {"mode 0 top-left lies 0.45 px outside", u, p, 0, {0, 0}, {-0.4495, -0.4495}},
      {"mode 0 bottom-right", u, p, 0, {100, 100}, {99.4495, 99.4495}},
      {"mode 0 centre", u, p, 0, {50, 50}, {49.5, 49.5}},
      {"mode 1 user top to pixel bottom", u, p, 1, {0, 0}, {-0.4495, 99.4495}},
      {"mode 1 user bottom to pixel top", u, p, 1, {100, 100}, {99.4495, -0.4495}},
      {"mode 2 as mode 0", u, p, 2, {0, 0}, {-0.4495, -0.4495}},
      {"offset pixel rect", {10, 20, 30, 60}, {100, 200, 119, 239}, 0, {20, 40}, {109.5, 219.5}},
      {"mode 3 user X up the left edge", u, p, 3, {100, 0}, {-0.4495, -0.4495}},
      {"mode 3 user Y to the right", u, p, 3, {0, 100}, {99.4495, 99.4495}},
      {"mode 4 user origin top-right", u, p, 4, {0, 0}, {99.4495, -0.4495}},
      {"mode 4 user X downward", u, p, 4, {100, 0}, {99.4495, 99.4495}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.Name);
    RecCanvas rc;
    rc.C.SetCoefsByRects(c.U, c.P, c.Mode);
    const TDPoint q = U2P(rc.C, c.User);
    EXPECT_NEAR(q.X, c.Pixel.X, 0.01);
    EXPECT_NEAR(q.Y, c.Pixel.Y, 0.01);
    // Modes 3 and 4 swap the axes, which a separate scale and shift for each axis can't express,
    // so they switch to the six-coefficient map. The four-coefficient map then goes back to its
    // default and must not be used for these modes, which is why the reverse map is checked only
    // below mode 3.
    EXPECT_EQ(rc.C.UseAffCoefs6, c.Mode >= 3);
    if (c.Mode >= 3) {
      EXPECT_EQ(rc.C.U2P, N_DefAffCoefs4);
    } else {
      // The reverse map brings the pixel back.
      const TDPoint b = N_AffConvDPToDP(rc.C.P2U, q);
      EXPECT_NEAR(b.X, c.User.X, 1e-6);
      EXPECT_NEAR(b.Y, c.User.Y, 1e-6);
    }
  }
  // The border of the user rect rounds onto the border pixels.
  RecCanvas rc;
  // The margin stays below half a pixel for this: -0.4495 rounds to 0 and 99.4495 to 99, so points
  // on the user border don't spill onto pixel -1 or 100.
  rc.C.SetCoefsByRects(u, p, 0);
  EXPECT_EQ(N_AffConvDPToIP(rc.C.U2P, {0, 0}), (TPoint{0, 0}));
  EXPECT_EQ(N_AffConvDPToIP(rc.C.U2P, {100, 100}), (TPoint{99, 99}));
}

// A pixel rect is empty when its right edge is one less than its left, as in 4 to 3: 3 - 4 + 1 =
// 0. Rects of that kind, flat user rects and mode 5 are ignored without an exception.
TEST(CanvasCoords, DegenerateRectsAndUnknownModesKeepTheMap) {
  struct Case {
    const char* Name;
    TFRect U;
    TRect P;
    uint8_t Mode;
  } cases[] = {
      {"zero user width", {5, 0, 5, 10}, {0, 0, 9, 9}, 0},
      {"zero user height", {0, 3, 10, 3}, {0, 0, 9, 9}, 0},
      {"zero pixel width", {0, 0, 10, 10}, {4, 0, 3, 9}, 0},
      {"zero pixel height", {0, 0, 10, 10}, {0, 7, 9, 6}, 1},
      {"mode 5", {0, 0, 10, 10}, {0, 0, 9, 9}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RecCanvas rc;
    // Sets a map that differs from the default first. Otherwise a canvas that reset its map on bad
    // input would look the same as one that kept it.
    rc.C.SetCoefsByRects({0, 0, 1000, 500}, {0, 0, 99, 49}, 0);
    const TN_AffCoefs4 before = rc.C.U2P, beforeInv = rc.C.P2U;
    rc.C.SetCoefsByRects(c.U, c.P, c.Mode);
    EXPECT_EQ(rc.C.U2P, before);
    EXPECT_EQ(rc.C.P2U, beforeInv);
    EXPECT_EQ(rc.C.UseAffCoefs6, 0);
  }
}

TEST(CanvasCoords, URectsAreImagesOfThePixelRanges) {
  RecCanvas rc;
  rc.C.SetCoefsAndURects({0, 0, 1000, 1000}, {0, 0, 99, 99}, 0);
  // The pixel corners of a user rect.
  auto corners = [&](const TFRect& U, double L, double R) {
    // Both axes are compared with the same L and R, which works only because the user and pixel
    // rects of this test are square and start at 0. The loose 0.5 is meant for the huge rect; the
    // smaller one gets tighter checks below.
    const TDPoint a = N_AffConvDPToDP(rc.C.U2P, {U.Left, U.Top});
    const TDPoint b = N_AffConvDPToDP(rc.C.U2P, {U.Right, U.Bottom});
    EXPECT_NEAR(a.X, L, 0.5);
    EXPECT_NEAR(a.Y, L, 0.5);
    EXPECT_NEAR(b.X, R, 0.5);
    EXPECT_NEAR(b.Y, R, 0.5);
    return std::pair(a, b);
  };
  // MaxUClipRect maps back onto -13000 .. 13000 pixels.
  corners(rc.C.MaxUClipRect, -13000, 13000);
  // UClipRect: the drawing enlarged by 50 pixels, to the outer pixel edges.
  const auto [c, d] = corners(rc.C.UClipRect, -50.5, 149.5);
  // The drawing covers pixels 0 to 99, so its outer edges are -0.5 and 99.5. Fifty pixels more on
  // each side give -50.5 and 149.5.
  EXPECT_NEAR(c.X, -50.5, 0.01);
  EXPECT_NEAR(d.Y, 149.5, 0.01);
}

// The user rect only grows, and does so evenly about its centre, so nothing asked for is cut off.
// On 200 x 100 pixels a 100 x 100 user rect needs a width of 200, which around the centre 50 is
// -50 to 150.
TEST(CanvasCoords, SetScaledCoefsGrowsTheUserRectToThePixelAspect) {
  struct Case {
    const char* Name;
    TRect P;
    // Scales the wanted height against the width: with 2 on a square of pixels, a width of 100
    // needs a height of 200, hence -50 to 150.
    double UAspect;
    TFRect Expected;  // the user rect actually mapped onto P
  } cases[] = {
      {"wide pixels widen the user rect", {0, 0, 199, 99}, 1.0, {-50, 0, 150, 100}},
      {"tall pixels heighten it", {0, 0, 99, 199}, 1.0, {0, -50, 100, 150}},
      {"same aspect keeps it", {0, 0, 99, 99}, 1.0, {0, 0, 100, 100}},
      {"user aspect 2 on a square", {0, 0, 99, 99}, 2.0, {0, -50, 100, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RecCanvas rc;
    rc.C.UAspectCoef = c.UAspect;
    rc.C.SetScaledCoefs({0, 0, 100, 100}, c.P, 0);
    // The reference canvas maps the expected rect directly. Equal coefficients then prove that the
    // scaled call used this rect, without spelling out the coefficients themselves.
    RecCanvas ref;
    ref.C.SetCoefsByRects(c.Expected, c.P, 0);
    EXPECT_NEAR(rc.C.U2P.CX, ref.C.U2P.CX, 1e-9);
    EXPECT_NEAR(rc.C.U2P.SX, ref.C.U2P.SX, 1e-6);
    EXPECT_NEAR(rc.C.U2P.CY, ref.C.U2P.CY, 1e-9);
    EXPECT_NEAR(rc.C.U2P.SY, ref.C.U2P.SY, 1e-6);
  }
}

// Both conversions multiply by LineLSUPix and round; LSUToPix1 then takes the absolute value and
// raises 0 to 1. So 0.5 * 5 = 2.5 gives 2 in both, -3 gives -3 and 3, and 4 * -0.1 = -0.4 gives 0
// and 1.
TEST(CanvasCoords, LSUToPixRoundsHalvesToEvenAndLSUToPix1IsAtLeastOne) {
  struct Case {
    double K;
    float S;
    int32_t Pix, Pix1;
  } cases[] = {{1, 0, 0, 1}, {1, 1e-9f, 0, 1}, {1, -3, -3, 3}, {1, 2.5f, 2, 2},
               {1, 3.5f, 4, 4},  {2, 0.3f, 1, 1}, {0.5, 5, 2, 2}, {4, -0.1f, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "K " << c.K << " S " << c.S);
    RecCanvas rc;
    rc.C.LineLSUPix = c.K;
    EXPECT_EQ(rc.C.LSUToPix(c.S), c.Pix);
    EXPECT_EQ(rc.C.LSUToPix1(c.S), c.Pix1);
  }
  RecCanvas rc;
  // The product 1e10 doesn't fit a 32-bit integer, and the conversion must throw rather than
  // return a wrapped width.
  rc.C.LineLSUPix = 1e10;
  EXPECT_THROW(rc.C.LSUToPix(1), p3::ERangeError);
}

// ---- life cycle ----

TEST(CanvasLife, SizeChangesReachTheDeviceOnlyWhenSomethingChanges) {
  RecCanvas rc;
  EXPECT_EQ(rc.C.CCRSize, (TPoint{0, 0}));
  EXPECT_EQ(rc.C.OCanvType, 2);
  EXPECT_EQ(rc.C.NumHolders, 1);
  // Creating the canvas already makes device calls, so the list is emptied before an exact
  // comparison.
  rc.Rec->Clear();
  rc.C.SetCurCRectSize(30, 20);
  EXPECT_EQ(rc.C.CPixFmt, pf32bit);  // N_DefPixFmt
  EXPECT_EQ(rc.C.CurCRect, (TRect{0, 0, 29, 19}));
  rc.C.SetCurCRectSize(30, 20);
  // Format 0 keeps the current pixel format, as does leaving the argument out here, so neither
  // call reaches the device. The call with 31 further down shows it again: the size changes while
  // pf24bit stays.
  rc.C.SetCurCRectSize(30, 20, 0);
  rc.C.SetCurCRectSize(30, 20, pf32bit);
  EXPECT_EQ(rc.Rec->Calls, std::vector<std::string>{"SetRaster 30 20 7"});
  rc.C.SetCurCRectSize(30, 20, pf24bit);
  rc.C.SetCurCRectSize(31, 20, 0);
  EXPECT_EQ(rc.C.CPixFmt, pf24bit);
  EXPECT_EQ(rc.Rec->Count("SetRaster"), 3);
  // A zero or negative side asserts, and the last check of the test shows that the size set before
  // survives the failed calls.
  for (TPoint bad : {TPoint{0, 5}, TPoint{5, 0}, TPoint{-1, 5}}) {
    // Caught by hand instead of with EXPECT_THROW because the start of the message matters too:
    // rfind with position 0 is a prefix test.
    try {
      rc.C.SetCurCRectSize(bad.X, bad.Y);
      ADD_FAILURE() << "no assertion";
    } catch (const p3::EAssertionFailed& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Bad CCRSize", 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(rc.C.CCRSize, (TPoint{31, 20}));
}

// Other tests build on these values. The white brush and the solid one-pixel pen are already
// selected on the device, so asking for the same again makes no call, while the unset text colour
// lets the first SetFontAttribs through.
TEST(CanvasLife, NewCanvasHasItsDefaults) {
  RecCanvas rc;
  const TN_OCanvas& c = rc.C;
  EXPECT_EQ(rc.Rec->Pen, (TN_DevPen{0, 0, 1, {}}));
  EXPECT_EQ(rc.Rec->BrushColor, 0xFFFFFF);
  EXPECT_EQ(c.RBCorrection, 0);
  EXPECT_EQ(c.AdvancedMode, 1);
  EXPECT_TRUE(rc.Rec->Advanced);
  EXPECT_EQ(c.PClipRect.Left, N_NotAnInteger);
  EXPECT_EQ(c.ExtendLastPixel, 1);
  EXPECT_EQ(c.DefClipRgn, (TRect{-50000, -50000, 49999, 49999}));
  EXPECT_EQ(c.ChangedRects.Length(), 10);
  EXPECT_EQ(c.PixPoints.Length(), 1000);
  EXPECT_EQ(c.CurTextColor, N_NotAnInteger);
}

TEST(CanvasLife, StandardStateAgainBeforeAReuse) {
  RecCanvas rc;
  // Disturbs the state that InitMDCAttribs has to restore: the graphics mode, the background
  // colour and both transform flags.
  rc.C.SetAdvancedMode(false);
  rc.C.SetBkColorAttr(0x123456);
  rc.C.UseAffCoefs6 = rc.C.UseWorldTransform = 1;
  rc.Rec->Clear();
  rc.C.InitMDCAttribs();
  EXPECT_EQ(rc.C.RBCorrection, 0);
  EXPECT_TRUE(rc.Rec->Advanced);
  EXPECT_EQ(rc.Rec->BkColor, -1);
  EXPECT_EQ(rc.C.UseAffCoefs6 + rc.C.UseWorldTransform, 0);
  // The same colour as before the reset. It reaches the device only because the reset also cleared
  // the cached value; a stale cache would swallow the call and leave the device at -1.
  rc.C.SetBkColorAttr(0x123456);  // reaches the device again
  EXPECT_EQ(rc.Rec->BkColor, 0x123456);
}

// N_NotAnInteger in Left means no clip rectangle, and the other three values are then ignored.
// With OCanvType 4 the canvas sends its wide DefClipRgn instead of removing the clipping.
TEST(CanvasLife, ClipRectsAndTheMetafileDefaultRegion) {
  RecCanvas rc;
  rc.C.SetPClipRect({1, 2, 3, 4});
  EXPECT_EQ(rc.Rec->Calls.back(), "SetClipRect 1 2 3 4");
  rc.C.SetPClipRect({N_NotAnInteger, 0, 0, 0});
  EXPECT_EQ(rc.Rec->Calls.back(), "SetClipRect none");
  rc.C.OCanvType = 4;
  rc.C.SetPClipRect({N_NotAnInteger, 0, 0, 0});
  EXPECT_EQ(rc.Rec->Calls.back(), "SetClipRect -50000 -50000 49999 49999");
}

// The working order is start, draw, fix, start again. The first start makes the buffer and copies
// the whole picture, drawing notes the touched rects, fixing copies just those into the buffer,
// and the next start copies them from the buffer back to the main picture.
TEST(CanvasLife, RecordingMakesTheBufferAndCopiesOnlyRecordedRects) {
  RecCanvas rc;
  rc.C.StartRectsRecording();  // no size: no buffer
  EXPECT_FALSE(rc.Rec->HasBuffer());
  rc.C.SetCurCRectSize(50, 40);
  rc.Rec->Clear();
  rc.C.StartRectsRecording();
  EXPECT_EQ(rc.Rec->Calls, (std::vector<std::string>{"MakeBuffer", "CopyToBuffer"}));
  EXPECT_EQ(rc.C.RecordRects, 1);
  // Width 3 gives a margin of 3 div 2 + 2 = 3, so the envelope 5,5 to 20,10 becomes 2,2 to 23,13.
  rc.C.SetPenAttribs(0xFF, 0, 3);
  TN_IPArray pts{{5, 5}, {20, 10}};
  rc.C.DrawPixPolyline(pts, 2);
  rc.C.DrawPixRect({1, 2, 3, 4});
  ASSERT_EQ(rc.C.NumChangedRects, 2);
  // The polyline's envelope enlarged by 3 div 2 + 2; the rect by 2.
  EXPECT_EQ(rc.C.ChangedRects[0], (TRect{2, 2, 23, 13}));
  EXPECT_EQ(rc.C.ChangedRects[1], (TRect{-1, 0, 5, 6}));
  rc.Rec->Clear();
  rc.C.FixRecordedRects();
  EXPECT_EQ(rc.C.NumFixedRects, 2);
  EXPECT_EQ(rc.Rec->Calls, (std::vector<std::string>{"CopyToBuffer 2 2 23 13", "CopyToBuffer -1 0 5 6"}));
  rc.Rec->Clear();
  rc.C.StartRectsRecording();
  EXPECT_EQ(rc.Rec->Calls, (std::vector<std::string>{"CopyToMain 2 2 23 13", "CopyToMain -1 0 5 6"}));
}

// ---- attributes ----

TEST(CanvasPen, CacheSelectsAPenOnlyWhenTheRequestDiffers) {
  RecCanvas rc;
  TN_OCanvas& c = rc.C;
  // Creating the canvas has already made a pen, so new pens are counted from here.
  const int32_t base = rc.Rec->PensMade;
  c.SetPenAttribs(0xFF, 0, 2);
  c.SetPenAttribs(0xFF, 0, 2);
  EXPECT_EQ(rc.Rec->PensMade, base + 1);
  // In the colour and width arguments -2 means "keep the current value", so one attribute can
  // change without the caller knowing the others.
  c.SetPenAttribs(-2, 0, 4);  // keeps the colour
  EXPECT_EQ(rc.Rec->Pen.Color, 0xFF);
  EXPECT_EQ(rc.Rec->Pen.Width, 4);
  // The style argument works out to plain 0, the style already set, so the whole request equals
  // the cached pen.
  c.SetPenAttribs(-2, -2 + 2, -2);  // colour and width kept, style unchanged: nothing
  EXPECT_EQ(rc.Rec->PensMade, base + 2);
  c.SetPenAttribs(-2, PS_ENDCAP_FLAT, -2);  // only the style changes
  EXPECT_EQ(rc.Rec->PensMade, base + 3);
  EXPECT_EQ(c.CurPenColor, 0xFF);
  EXPECT_EQ(c.CurPenLSUWidth, 4);
  EXPECT_EQ(rc.Rec->Pen.Style, PS_ENDCAP_FLAT | PS_GEOMETRIC);
  // Colour -1 is a valid request for no pen and is passed on to the device. Values below -2 are
  // rejected with ERangeError.
  c.SetPenAttribs(-1, 0, 1);
  EXPECT_EQ(rc.Rec->Pen.Color, -1);
  EXPECT_THROW(c.SetPenAttribs(-3, 0, 1), p3::ERangeError);
}

// A pen becomes geometric as soon as it is wider than one pixel, has a style flag or has dashes.
// Dash lengths are scaled to pixels, then each dash loses one pixel and each gap gains one, so the
// period is unchanged: 3, 1, 2, 5 at 2 pixels per LSU is 6, 2, 4, 10 and ends as 5, 3, 3, 11.
TEST(CanvasPen, PixelWidthsStylesAndDashes) {
  struct Case {
    const char* Name;
    double K;
    int32_t Style;
    float Width;
    std::vector<float> Dashes;
    TN_DevPen Expected;
  } cases[] = {
      {"0.3 LSU is one pixel, cosmetic", 1, 0, 0.3f, {}, {7, 0, 1, {}}},
      {"three pixels are geometric", 1, 0, 3, {}, {7, PS_GEOMETRIC, 3, {}}},
      {"a style flag makes it geometric", 1, PS_JOIN_BEVEL, 1, {}, {7, PS_JOIN_BEVEL | PS_GEOMETRIC, 1, {}}},
      {"dashes 3, 3 LSU give 2, 4 pixels", 1, 0, 1, {3, 3}, {7, PS_GEOMETRIC | PS_USERSTYLE, 1, {2, 4}}},
      {"dashes scale with LineLSUPix", 2, 0, 1, {3, 1, 2, 5}, {7, PS_GEOMETRIC | PS_USERSTYLE, 2, {5, 3, 3, 11}}},
      {"one dash length is no pattern", 1, PS_DASH, 1, {3}, {7, PS_GEOMETRIC, 1, {}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    RecCanvas rc;
    rc.C.LineLSUPix = k.K;
    rc.C.SetPenAttribs(7, k.Style, k.Width, k.Dashes.data(), int32_t(k.Dashes.size()));
    EXPECT_EQ(rc.Rec->Pen, k.Expected);
    for (size_t i = 0; i < k.Expected.Dashes.size(); ++i) EXPECT_EQ(rc.C.PenDashes[int64_t(i)], k.Expected.Dashes[i]);
    if (!k.Expected.Dashes.empty()) {
      // The canvas's own dash array must keep at least four elements to spare beyond the pattern.
      EXPECT_GE(rc.C.PenDashes.Length(), int32_t(k.Dashes.size()) + 4);
    }
  }
}

// The pattern is part of the cache comparison. Without that, the last call, which differs from the
// one before only in having no dashes, would leave the dashed pen selected.
TEST(CanvasPen, ADifferentPatternIsANewPen) {
  RecCanvas rc;
  TN_OCanvas& c = rc.C;
  const float d1[2] = {3, 3}, d2[2] = {5, 1};
  c.SetPenAttribs(0xFF, 0, 1, d1, 2);
  const int32_t n = rc.Rec->PensMade;
  c.SetPenAttribs(0xFF, 0, 1, d1, 2);
  EXPECT_EQ(rc.Rec->PensMade, n);
  c.SetPenAttribs(0xFF, 0, 1, d2, 2);
  EXPECT_EQ(rc.Rec->Pen.Dashes, (std::vector<int32_t>{4, 2}));
  c.SetPenAttribs(0xFF, 0, 1);  // solid after dashed, same colour, width and style
  EXPECT_EQ(rc.Rec->PensMade, n + 2);
  EXPECT_TRUE(rc.Rec->Pen.Dashes.empty());
  EXPECT_EQ(rc.Rec->Pen.Style, 0);
}

// The text holds width, style and then dash lengths, and what is left out falls back to width 1,
// style 0 and no dashes. A lone dash length is dropped, as in "2 0 4". The width 1.5 is cached as
// given while the device pen gets 2 pixels.
TEST(CanvasPen, PenFromText) {
  struct Case {
    const char* Text;
    TN_DevPen Expected;
    float LSUWidth;
  } cases[] = {
      {"2 0 4 2", {5, PS_GEOMETRIC | PS_USERSTYLE, 2, {3, 3}}, 2},
      {"2 0 4", {5, PS_GEOMETRIC, 2, {}}, 2},
      {"", {5, 0, 1, {}}, 1},
      {"3", {5, PS_GEOMETRIC, 3, {}}, 3},
      {"1 512", {5, PS_ENDCAP_FLAT | PS_GEOMETRIC, 1, {}}, 1},
      {"  1.5  ", {5, PS_GEOMETRIC, 2, {}}, 1.5f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Text);
    RecCanvas rc;
    rc.C.SetPenAttribsByStr(5, k.Text);
    EXPECT_EQ(rc.Rec->Pen, k.Expected);
    EXPECT_EQ(rc.C.CurPenLSUWidth, k.LSUWidth);
  }
}

TEST(CanvasAttribs, BrushAndTextAttributes) {
  RecCanvas rc;
  TN_OCanvas& c = rc.C;
  c.SetCurCRectSize(10, 10);
  rc.Rec->Clear();
  // Neither the colour already selected nor -2, which keeps the current one, may reach the device.
  c.SetBrushAttribs(0xFFFFFF);  // the creation's brush
  c.SetBrushAttribs(-2);
  EXPECT_TRUE(rc.Rec->Calls.empty());
  // With brush -1 the fill that follows is skipped, so the selection itself is the only call
  // recorded.
  c.SetBrushAttribs(-1);
  c.FillPixRect({0, 0, 5, 5});
  EXPECT_EQ(rc.Rec->Calls, std::vector<std::string>{"SelectBrush -1"});
  c.SetBrushAttribs(0x00FF00);
  c.FillPixRect({0, 0, 5, 5});
  // The pixel rect 0 to 5 includes its edges while the device's FillRect excludes right and
  // bottom, hence 6. Colour -2 tells the device to fill with the brush already selected.
  EXPECT_EQ(rc.Rec->Calls.back(), "FillRect 0 0 6 6 -2");

  rc.Rec->Clear();
  c.SetFontAttribs(-1, 0xFF, 3, 4);  // text colour -1: nothing at all
  EXPECT_TRUE(rc.Rec->Calls.empty());
  c.SetFontAttribs(0x10, -1, 0, 0);
  EXPECT_EQ(rc.Rec->Calls,
            (std::vector<std::string>{"SetTextColor 16", "SetBkColor -1", "SetTextJustification 0 0"}));
  rc.Rec->Clear();
  // One call keeps the text colour by -2 and the other repeats it; background and justification
  // are unchanged, so both are absorbed by the cache.
  c.SetFontAttribs(-2, -1, 0, 0);
  c.SetFontAttribs(0x10, -1, 0, 0);
  EXPECT_TRUE(rc.Rec->Calls.empty());
  c.SetBkColorAttr(0x20);
  EXPECT_EQ(rc.Rec->Calls, std::vector<std::string>{"SetBkColor 32"});
  EXPECT_THROW(c.SetBrushAttribs(-5), p3::ERangeError);
}

TEST(CanvasAttribs, SixteenBitCanvasRoundsDeviceColoursButCachesTheGivenOne) {
  RecCanvas rc;
  // The format has to be set before the attributes, because the colours are rounded for the format
  // in force when they are set.
  rc.C.SetCurCRectSize(4, 4, pf16bit);
  rc.C.SetPenAttribs(0x123456, 0, 1);
  rc.C.SetBrushAttribs(0x0F0F0F);
  rc.C.SetFontAttribs(0x070707, 0x818181);
  // The cache keeps the colour as requested. If it held the rounded one, repeating the same
  // request would look like a change.
  EXPECT_EQ(rc.C.CurPenColor, 0x123456);
  EXPECT_EQ(rc.C.CurBrushColor, 0x0F0F0F);
  EXPECT_EQ(rc.Rec->Pen.Color, N_RoundColorTo16Bit(0x123456));
  EXPECT_EQ(rc.Rec->BrushColor, N_RoundColorTo16Bit(0x0F0F0F));
  EXPECT_EQ(rc.Rec->TextColor, N_RoundColorTo16Bit(0x070707));
  EXPECT_EQ(rc.Rec->BkColor, N_RoundColorTo16Bit(0x818181));
  // Guards the samples: if rounding left these colours unchanged, the comparisons above would pass
  // even without any rounding.
  EXPECT_NE(rc.Rec->Pen.Color, 0x123456);
  EXPECT_NE(rc.Rec->BrushColor, 0x0F0F0F);
}

// ---- rectangles ----

TEST(CanvasRects, FillsOnADeviceSkipNoneAndOutOfRangeColours) {
  // N_FillPixRect takes a rect with its right and bottom edges included and adds 1 to both for the
  // device, while N_FillRectByColor passes the rect as it is. They also differ on bad colours: the
  // second skips -2 and 0x1000000 silently, the first throws on -3.
  TN_RecordingDevice d;
  N_FillPixRect(d, {1, 2, 3, 4}, -1);
  N_FillRectByColor(d, {1, 2, 3, 4}, -2);
  N_FillRectByColor(d, {1, 2, 3, 4}, 0x1000000);
  EXPECT_TRUE(d.Calls.empty());
  N_FillPixRect(d, {1, 2, 3, 4}, 0xFF);
  N_FillRectByColor(d, {1, 2, 3, 4}, 0);
  EXPECT_EQ(d.Calls, (std::vector<std::string>{"FillRect 1 2 4 5 255", "FillRect 1 2 3 4 0"}));
  EXPECT_THROW(N_FillPixRect(d, {1, 2, 3, 4}, -3), p3::ERangeError);
}

// In the advanced mode the device's rectangle includes its right and bottom edges, otherwise it
// excludes them, and RBCorrection adds the missing 1. User 40 maps to 39.51, rounds to 40 and is
// sent as 41. The rounded rect moves in by 3 div 2 = 1, so its left is 11 and its right 30 - 1 + 1
// = 30; its radii 3 and 4 go out as diameters 6 and 8.
TEST(CanvasRects, RectanglesReachTheDeviceWithTheGraphicsModeCorrection) {
  RecCanvas rc;
  rc.C.DrawPixRect({1, 2, 3, 4});
  rc.C.SetAdvancedMode(false);
  EXPECT_EQ(rc.C.RBCorrection, 1);
  rc.C.DrawPixRect({1, 2, 3, 4});
  rc.C.SetCoefsByRects({0, 0, 100, 100}, {0, 0, 99, 99}, 0);
  rc.C.DrawUserRect({0, 0, 100, 40});
  rc.C.DrawPixRoundRect({10, 10, 30, 20}, {3, 4}, 0xFF, 0, 3);
  const std::vector<std::string> want{"Rectangle 1 2 3 4", "Rectangle 1 2 4 5", "Rectangle 0 0 100 41",
                                      "RoundRect 11 11 30 20 6 8"};
  std::vector<std::string> got;
  // Pen and other calls are recorded as well, so only the shapes are picked out.
  for (const std::string& s : rc.Rec->Calls)
    if (s.rfind("Rectangle", 0) == 0 || s.rfind("RoundRect", 0) == 0) got.push_back(s);
  EXPECT_EQ(got, want);
}

TEST(CanvasRects, RectByAttribsBandsAndLists) {
  // The low digit of the first field places the border and 0x10 turns on the fill. A border is
  // four bands, top, right, bottom and left, each width + 1 pixels thick and running the full
  // side, so the corners are painted twice. With placement 3 and width 2 the top band covers rows
  // 8 to 10, sent as 8 to 11. The fill ignores the enlargement.
  struct Case {
    const char* Name;
    TN_RectAttr A;
    std::vector<std::string> Calls;
  } cases[] = {
      {"placement 1, width 0: edge pixels",
       {0x01, 0xFF, 0, 0, -1, 0},
       {"FillRect 10 10 21 11 255", "FillRect 20 10 21 16 255", "FillRect 10 15 21 16 255", "FillRect 10 10 11 16 255"}},
      {"placement 3, width 2: from 2 outside",
       {0x03, 0xFF, 2, 0, -1, 0},
       {"FillRect 8 8 23 11 255", "FillRect 20 8 23 18 255", "FillRect 8 15 23 18 255", "FillRect 8 8 11 18 255"}},
      {"placement 2, width 2: one outside",
       {0x02, 0xFF, 2, 0, -1, 0},
       {"FillRect 9 9 22 12 255", "FillRect 19 9 22 17 255", "FillRect 9 14 22 17 255", "FillRect 9 9 12 17 255"}},
      {"fill and enlarge, no border colour",
       {0x11, -1, 1, 2, 0x00FF00, 0},
       {"FillRect 10 10 21 16 65280"}},
      {"fill -1 and placement 0: nothing", {0x10, 0xFF, 1, 0, -1, 0}, {}},
  };
  // Not const, because the drawing call takes a pointer to a changeable record; with flag 0x20 it
  // stores a saved bitmap there.
  for (Case& k : cases) {
    SCOPED_TRACE(k.Name);
    RecCanvas rc;
    rc.Rec->Clear();
    rc.C.DrawPixRectByAttribs({10, 10, 20, 15}, 1, &k.A);
    EXPECT_EQ(rc.Rec->Calls, k.Calls);
  }
  // A list of two records draws both; an entry of another type asserts.
  struct List {
    // A list in memory: the count, then a type number before each record. The canvas gets only the
    // address of N, so the order and types of these members are the format itself.
    int32_t N = 2;
    int32_t T1 = 1;
    TN_RectAttr A1{0x10, -1, 0, 0, 0x0000FF, 0};
    int32_t T2 = 1;
    TN_RectAttr A2{0x01, 0xFF0000, 0, 0, -1, 0};
  } list;
  RecCanvas rc;
  rc.Rec->Clear();
  rc.C.DrawPixRectByAttribs({0, 0, 4, 4}, 0, &list.N);
  // One fill from the first record plus four border bands from the second.
  EXPECT_EQ(rc.Rec->Count("FillRect"), 5);
  list.T2 = 3;
  EXPECT_THROW(rc.C.DrawPixRectByAttribs({0, 0, 4, 4}, 2, &list.N), p3::EAssertionFailed);
}

// The first draw saves the area, enlarged by 1 on each side, and leaves its handle in RABitmap;
// the second finds the handle and paints the bits back at 9,9. The same record must therefore be
// passed both times.
TEST(CanvasRects, SavedAreaIsTakenOnceAndPaintedAfterwards) {
  RecCanvas rc;
  TN_RectAttr a{0x20, -1, 0, 1, -1, 0};
  rc.Rec->Clear();
  rc.C.DrawPixRectByAttribs({10, 10, 20, 15}, 1, &a);
  EXPECT_NE(a.RABitmap, 0);
  rc.C.DrawPixRectByAttribs({10, 10, 20, 15}, 1, &a);
  EXPECT_EQ(rc.Rec->Calls, (std::vector<std::string>{"SaveBits 9 9 21 16", "PutBits 1 9 9"}));
}

// ---- polylines ----

TEST(CanvasPoly, OnePixelPolylinesGetTheExtraPoint) {
  // With a one-pixel pen the canvas adds a point one pixel further on, because such a line is
  // drawn without its last pixel. In these rows it continues the direction of X and goes one down
  // in Y: 0,0 to 10,0 adds 11,1, and 5,0 to 4,3 adds 3,4. Wider pens and ExtendLastPixel 0 leave
  // the points alone.
  struct Case {
    const char* Name;
    std::vector<TPoint> P;
    float Width;
    std::string Call;
  } cases[] = {
      {"horizontal", {{0, 0}, {10, 0}}, 1, "Polyline 0,0 10,0 11,1"},
      {"back to the first X", {{5, 0}, {4, 3}}, 1, "Polyline 5,0 4,3 3,4"},
      {"three pixels: unchanged", {{0, 0}, {10, 0}}, 3, "Polyline 0,0 10,0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    RecCanvas rc;
    rc.C.SetPenAttribs(0, 0, k.Width);
    TN_IPArray p(int64_t(k.P.size()));
    for (size_t i = 0; i < k.P.size(); ++i) p[int64_t(i)] = k.P[i];
    rc.C.DrawPixPolyline(p, int32_t(k.P.size()));
    EXPECT_EQ(rc.Rec->Calls.back(), k.Call);
  }
  RecCanvas rc;
  rc.C.ExtendLastPixel = 0;
  TN_IPArray p{{0, 0}, {10, 0}};
  rc.C.DrawPixPolyline(p, 2);
  EXPECT_EQ(rc.Rec->Calls.back(), "Polyline 0,0 10,0");
}

TEST(CanvasPoly, EnvelopesDecideClipping) {
  RecCanvas rc;
  TN_OCanvas& c = rc.C;
  c.SetCoefsAndURects({0, 0, 100, 100}, {0, 0, 99, 99}, 0);
  const TDPoint line[2] = {{10, 10}, {90, 10}};
  const TFPoint fline[2] = {{10, 10}, {90, 10}};
  const TFRect env{10, 10, 90, 10};
  // A line wholly inside draws the same whichever way it goes.
  rc.Rec->Clear();
  // User 10 maps to 9.54 and 90 to 89.46, hence pixels 10 and 89. The pen is one pixel wide, yet
  // these calls add no extra end point, unlike DrawPixPolyline.
  c.DrawUserDPoly(nullptr, line, 2);
  c.DrawUserDPoly(&env, line, 2);
  c.DrawUserDPoly(N_UserPolyInside, line, 2);
  c.DrawUserFPoly(nullptr, fline, 2);
  ASSERT_EQ(rc.Rec->Calls.size(), 4u);
  for (const std::string& s : rc.Rec->Calls) EXPECT_EQ(s, "Polyline 10,10 89,10");
  // A far line: envelope 1 draws it unclipped, nil clips it into the range.
  const TDPoint far[2] = {{40, 40}, {1e6, 40}};
  rc.Rec->Clear();
  // N_UserPolyInside is the caller's promise that the points are in range. The canvas doesn't
  // check it, so the far end goes out at about 998990 pixels.
  c.DrawUserDPoly(N_UserPolyInside, far, 2);
  c.DrawUserDPoly(nullptr, far, 2);
  const TFRect farEnv{40, 40, 1e6, 40};
  c.DrawEnvUserDPoly(farEnv, far, 2);
  ASSERT_EQ(rc.Rec->Calls.size(), 3u);
  const TPoint end = N_AffConvDPToIP(c.U2P, far[1]);
  EXPECT_GT(end.X, 990000);
  EXPECT_EQ(CallPoints(rc.Rec->Calls[0]), (std::vector<TPoint>{{40, 40}, end}));
  const std::vector<TPoint> clipped = CallPoints(rc.Rec->Calls[1]);
  ASSERT_EQ(clipped.size(), 2u);
  EXPECT_EQ(clipped[0], (TPoint{40, 40}));
  EXPECT_NEAR(clipped[1].X, 13000, 1);
  EXPECT_EQ(rc.Rec->Calls[2], rc.Rec->Calls[1]);
}

TEST(CanvasPoly, HugeLinesStayInTheSafePixelRange) {
  RecCanvas rc;
  TN_OCanvas& c = rc.C;
  c.SetCoefsAndURects({0, 0, 100, 100}, {0, 0, 99, 99}, 0);
  // Two diagonals joined by a vertical line at user X 1e6. That middle segment lies wholly outside
  // the clip rectangle and vanishes, which splits the polyline into two calls.
  const TDPoint line[4] = {{-1e6, -1e6}, {1e6, 1e6}, {1e6, -1e6}, {-1e6, 1e6}};
  rc.Rec->Clear();
  c.DrawUserDPolyline(line, 4, 0xFF, 1);
  int32_t pieces = 0;
  for (const std::string& s : rc.Rec->Calls) {
    if (s.rfind("Polyline", 0) != 0) continue;
    ++pieces;
    for (TPoint p : CallPoints(s)) {
      // One pixel above the limit of 13000 leaves room for rounding.
      EXPECT_LE(std::abs(p.X), 13001) << s;
      EXPECT_LE(std::abs(p.Y), 13001) << s;
    }
  }
  EXPECT_EQ(pieces, 2);  // the two diagonals
}

TEST(CanvasPoly, PolygonModeClipsRingsAndGridDrawsRowsAndColumns) {
  RecCanvas rc;
  TN_OCanvas& c = rc.C;
  c.SetCoefsAndURects({0, 0, 100, 100}, {0, 0, 99, 99}, 0);
  // PolylineMode chooses between an open line and a filled Polygon, ClipAsLine how the points are
  // clipped. A ring needs both at 0, so that it stays one closed figure after its far side is cut
  // off at -13000.
  c.PolylineMode = 0;
  c.ClipAsLine = 0;
  const TDPoint ring[5] = {{-1e6, 30}, {70, 30}, {70, 70}, {-1e6, 70}, {-1e6, 30}};
  rc.Rec->Clear();
  c.DrawUserDPoly(nullptr, ring, 5);
  ASSERT_EQ(rc.Rec->Count("Polygon"), 1);
  int32_t minX = 0;
  bool corner = false;
  for (TPoint p : CallPoints(rc.Rec->Calls.back())) {
    minX = std::min(minX, p.X);
    // User 70 maps to 69.48, so the corner inside the range must survive clipping as pixel 69,69.
    corner |= p == TPoint{69, 69};
  }
  EXPECT_NEAR(minX, -13000, 1);
  EXPECT_TRUE(corner) << rc.Rec->Calls.back();

  c.PolylineMode = 1;
  const TFPoint grid[6] = {{0, 0}, {10, 0}, {20, 0}, {0, 10}, {10, 10}, {20, 10}};
  rc.Rec->Clear();
  // The points lie row by row, three to a row. The rows are drawn as they stand, then each column
  // is gathered from every third point.
  c.DrawUserFPointsGrid(grid, 3, 2);
  EXPECT_EQ(rc.Rec->Calls, (std::vector<std::string>{"Polyline 0,0 10,0 20,0", "Polyline 0,10 10,10 20,10",
                                                      "Polyline 0,0 0,10", "Polyline 10,0 10,10",
                                                      "Polyline 20,0 20,10"}));
}

TEST(CanvasPoly, CurrentPathAndWidthSegments) {
  RecCanvas rc;
  TN_OCanvas& c = rc.C;
  const TPoint tri[3] = {{0, 0}, {10, 0}, {5, 5}};
  const uint8_t types[3] = {PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE};
  c.Path.BeginPath();
  c.Path.PolyDraw(tri, types, 3);
  c.Path.EndPath();
  rc.Rec->Clear();
  // A colour of -1 leaves out the fill or the outline. The path isn't used up by drawing: all
  // three calls still find its 3 points.
  c.DrawCurPath(-1, 0xFF, 2);
  c.DrawCurPath(0xFF00, -1, 2);
  c.DrawCurPath(0xFF00, 0xFF, 2);
  std::vector<std::string> paths;
  for (const std::string& s : rc.Rec->Calls)
    if (s.rfind("DrawPath", 0) == 0) paths.push_back(s);
  EXPECT_EQ(paths, (std::vector<std::string>{"DrawPath stroke 3", "DrawPath fill 3", "DrawPath stroke fill 3"}));
  EXPECT_EQ(rc.Rec->BrushColor, 0xFF00);
  EXPECT_EQ(rc.Rec->Pen.Width, 2);

  // The segment crosses the line at its start, 5,5, along one axis: vertical for a mainly
  // horizontal line, otherwise horizontal, also for an exact diagonal. It reaches width div 2
  // pixels back and the rest forward, so width 2 spans 4 to 5 and width 11 spans 0 to 10. The
  // line's direction doesn't swap the ends, and a line of no length gives 5,5 twice.
  struct Case {
    float W;
    TPoint P2;
    TPoint A, B;
  } cases[] = {
      {1, {20, 5}, {5, 5}, {5, 5}},    {2, {20, 5}, {5, 4}, {5, 5}},    {2, {5, 20}, {4, 5}, {5, 5}},
      {2, {20, 20}, {4, 5}, {5, 5}},   {3, {5, 20}, {4, 5}, {6, 5}},    {3, {20, 5}, {5, 4}, {5, 6}},
      {11, {15, 5}, {5, 0}, {5, 10}},  {11, {5, -15}, {0, 5}, {10, 5}},
      {11, {5, 5}, {5, 5}, {5, 5}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "width " << k.W << " to " << k.P2.X << "," << k.P2.Y);
    TPoint a, b;
    c.CalcWidthSegment({5, 5}, k.P2, k.W, a, b);
    EXPECT_EQ(a, k.A);
    EXPECT_EQ(b, k.B);
  }
}

}  // namespace
