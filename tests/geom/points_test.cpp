// Points and rectangles: rounding, overflow near the 32-bit limits,
// inclusive widths, relations, moving, placing, zooming and outward rounding.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "geom/points.h"
#include "print_helpers.h"
#include "platform/exceptions.h"

namespace {

// Overflow stands for integer arithmetic leaving 32 bits, Range for a value outside the accepted
// limits, such as a rounded one that no 32-bit integer holds.
enum class Err { None, Overflow, Range, ZeroDiv };

// Runs f and checks how it ends. Under None the EXPECT inside the lambda still tests the value;
// what names the table row if something fails.
void ExpectErr(Err e, const std::function<void()>& f, const char* what) {
  SCOPED_TRACE(what);
  switch (e) {
    case Err::None: EXPECT_NO_THROW(f()); break;
    case Err::Overflow: EXPECT_THROW(f(), p3::EIntOverflow); break;
    case Err::Range: EXPECT_THROW(f(), p3::ERangeError); break;
    case Err::ZeroDiv: EXPECT_THROW(f(), p3::EZeroDivide); break;
  }
}

TEST(GeomPoints, NotSetMarkersHaveTheirBitPatterns) {
  EXPECT_EQ(uint32_t(N_NotAnInteger), 0xB669FD2Eu);
  EXPECT_EQ(std::bit_cast<uint32_t>(N_NotAFloat), 0xDC000000u);
  EXPECT_EQ(std::bit_cast<uint64_t>(N_NotADouble), 0xC37B69B4BA630DD2ull);
  // The single marker stays exact when widened.
  EXPECT_EQ(double(N_NotAFloat), -std::ldexp(1.0, 57));
}

TEST(GeomPoints, RoundIsHalfToEvenAndRangeChecked) {
  struct Case { double v; int32_t want; Err err; };
  // 0.49999999999999994 catches rounding by floor(v + 0.5), where the sum becomes 1. At the limits
  // the rounded value counts: -2147483648.5 goes to the even INT_MIN and passes, while
  // 2147483647.5 goes to 2147483648 and throws.
  const Case cases[] = {
      {0.5, 0, Err::None},          {1.5, 2, Err::None},         {2.5, 2, Err::None},
      {-0.5, 0, Err::None},         {-1.5, -2, Err::None},       {-2.5, -2, Err::None},
      {0.49999999999999994, 0, Err::None}, {3.7, 4, Err::None}, {-3.7, -4, Err::None},
      {2147483647.4, INT_MAX, Err::None},  {2147483647.5, 0, Err::Range},
      {-2147483648.5, INT_MIN, Err::None}, {-2147483648.6, 0, Err::Range},
      {1e300, 0, Err::Range},       {std::nan(""), 0, Err::Range},
      {std::numeric_limits<double>::infinity(), 0, Err::Range},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    if (c.err == Err::None) {
      EXPECT_EQ(N_DPToIP({c.v, 0}).X, c.want);
      EXPECT_EQ(N_DPToIP({0, c.v}).Y, c.want);
      EXPECT_EQ(N_MakeIRectRound(c.v, 0, 0, c.v), (TRect{c.want, 0, 0, c.want}));
    } else {
      EXPECT_THROW(N_DPToIP({c.v, 0}), p3::ERangeError);
    }
  }
  // Single fields round the same way.
  EXPECT_EQ(N_FRectToIRect({0.5f, 1.5f, 2.5f, -0.5f}), (TRect{0, 2, 2, 0}));
  EXPECT_EQ(N_FPToIP({3.5f, -3.5f}), (TPoint{4, -4}));
}

TEST(GeomPoints, IntegerArithmeticOverflowsNearTheLimits) {
  struct Case { const char* what; Err err; std::function<void()> f; };
  // Intermediate steps are checked too, not just the result. Width is Right - Left + 1, so
  // INT_MIN..-1 reaches INT_MAX and then fails on the + 1. Placing at X = 1 with size INT_MAX
  // fails on 1 + INT_MAX, though the final Right, one less, would fit.
  const Case cases[] = {
      {"width INT_MAX", Err::None, [] { EXPECT_EQ(N_IRectWidth({1, 0, INT_MAX, 0}), INT_MAX); }},
      {"width over by 1", Err::Overflow, [] { N_IRectWidth({0, 0, INT_MAX, 0}); }},
      {"width of difference overflow", Err::Overflow, [] { N_IRectWidth({INT_MIN, 0, 0, 0}); }},
      {"width -1 - MIN + 1", Err::Overflow, [] { N_IRectWidth({INT_MIN, 0, -1, 0}); }},
      {"width -2 - MIN + 1", Err::None, [] { EXPECT_EQ(N_IRectWidth({INT_MIN, 0, -2, 0}), INT_MAX); }},
      {"height", Err::Overflow, [] { N_IRectHeight({0, INT_MIN, 0, 0}); }},
      {"size", Err::Overflow, [] { N_IRectSize({0, 0, 0, INT_MAX}); }},
      {"shift to MAX", Err::None, [] { EXPECT_EQ(N_ShiftIRect({0, 0, INT_MAX - 5, 0}, 5, 0).Right, INT_MAX); }},
      {"shift past MAX", Err::Overflow, [] { N_ShiftIRect({0, 0, INT_MAX - 5, 0}, 6, 0); }},
      {"shift past MIN", Err::Overflow, [] { N_ShiftIRect({0, INT_MIN + 2, 0, 0}, 0, -3); }},
      {"shift by point", Err::Overflow, [] { N_ShiftIRectByPoint({0, 0, 0, INT_MAX}, {0, 1}); }},
      {"enlarge to MIN", Err::None, [] { EXPECT_EQ(N_EnlargeIRect({INT_MIN + 1, 0, 0, 0}, 1, 0).Left, INT_MIN); }},
      {"enlarge past MIN", Err::Overflow, [] { N_EnlargeIRect({INT_MIN + 1, 0, 0, 0}, 2, 0); }},
      {"enlarge past MAX", Err::Overflow, [] { N_EnlargeIRect({0, 0, 0, INT_MAX}, 0, 1); }},
      {"centre sum", Err::Overflow, [] { N_IRectCenter({INT_MAX, 0, 1, 0}); }},
      {"centre ok", Err::None, [] { EXPECT_EQ(N_IRectCenter({INT_MAX, 0, -1, 0}).X, (INT_MAX - 1) / 2); }},
      {"by size", Err::Overflow, [] { N_MakeIRectBySize({INT_MIN, 1}); }},
      {"pix rect", Err::Overflow, [] { N_PixRectToFRect({0, 0, INT_MAX, 0}); }},
      {"add points", Err::Overflow, [] { N_AddIPoints({INT_MAX, 0}, {1, 0}); }},
      {"sub points", Err::Overflow, [] { N_SubIPoints({0, INT_MIN}, {0, 1}); }},
      {"resolve neg", Err::Overflow, [] { N_ResolveNegIRect({-1, 0, 0, 0}, INT_MIN, 0); }},
      {"place at point", Err::Overflow, [] { N_PlaceIRectAtPoint({1, 0}, {INT_MAX, 1}, {0, 0}); }},
      {"place at point ok", Err::None,
       [] { EXPECT_EQ(N_PlaceIRectAtPoint({0, 0}, {INT_MAX, 1}, {0, 0}).Right, INT_MAX - 1); }},
      {"place rounds out of range", Err::Range, [] { N_PlaceIRectAtDPoint({3e9, 0}, {1, 1}, {0, 0}); }},
      {"abs to rel width", Err::Overflow, [] { N_IRectAbsToRel({INT_MIN, 0, 1, 1}, {0, 0}); }},
      {"zoom size rounds out of range", Err::Range, [] { N_ZoomIRect({0, 0, 99, 99}, {0, 0}, 1e8); }},
      {"to include", Err::Overflow, [] { N_ShiftIRectToInclude({5, 0, 10, 10}, {INT_MIN, 0, 0, 0}); }},
  };
  for (const Case& c : cases) ExpectErr(c.err, c.f, c.what);
}

// Integer rectangles include their Right and Bottom pixels, so a width is Right - Left + 1 and
// 5..4 is empty; floating ones measure plain differences.
TEST(GeomPoints, InclusiveAndContinuousMeasures) {
  EXPECT_EQ(N_IRectWidth({5, 0, 5, 0}), 1);
  EXPECT_EQ(N_IRectWidth({5, 0, 4, 0}), 0);
  // Aspect is height / width. With no width, and for floating rectangles with no height either,
  // the result is the marker -1.
  EXPECT_EQ(N_IRectAspect({5, 0, 4, 0}), -1);
  EXPECT_EQ(N_IRectAspect({0, 0, 9, 4}), 0.5);
  EXPECT_EQ(N_IRectAspect({0, 0, 0, 0}), 1);  // one pixel
  EXPECT_EQ(N_MakeIRectBySize({0, 0}), (TRect{0, 0, -1, -1}));
  EXPECT_EQ(N_MakeIRectBySize({3, 7}), (TRect{0, 0, 2, 6}));
  EXPECT_EQ(N_IRectSize({2, 3, 11, 5}), (TPoint{10, 3}));
  EXPECT_EQ(N_RectSizeToPoint({2, 3, 11, 5}), (TPoint{10, 3}));

  // Right and Bottom gain 1 on the way to continuous edges and lose it on the way back: pixels
  // 0..9 cover 0..10.
  EXPECT_EQ(N_PixRectToFRect({0, 0, 9, 9}), (TFRect{0, 0, 10, 10}));
  EXPECT_EQ(N_FRectToPixRect({0, 0, 10, 10}), (TRect{0, 0, 9, 9}));
  EXPECT_EQ(N_FRectToPixRect(N_PixRectToFRect({-7, 3, 20, 3})), (TRect{-7, 3, 20, 3}));

  EXPECT_EQ(N_FRectWidth({1, 2, 4, 8}), 3);
  EXPECT_EQ(N_FRectHeight({1, 2, 4, 8}), 6);
  EXPECT_EQ(N_FRectSize({1, 2, 4, 8}), (TDPoint{3, 6}));
  EXPECT_EQ(N_DRectSize({1, 2, 4, 8}), (TDPoint{3, 6}));
  EXPECT_EQ(N_FRectAspect({1, 2, 4, 8}), 2);
  EXPECT_EQ(N_DRectAspect({0, 0, 4, 1}), 0.25);
  EXPECT_EQ(N_FRectAspect({0, 0, 0, 5}), -1);  // no width
  EXPECT_EQ(N_DRectAspect({0, 5, 4, 5}), -1);  // no height
  EXPECT_EQ(N_FRectMaxAbs({-3, 2, 1, -7.5f}), 7.5f);
  EXPECT_EQ(N_FRectCenter({0, 0, 5, 3}), (TDPoint{2.5, 1.5}));

  // Truncation toward zero, not floor.
  EXPECT_EQ(N_IRectCenter({-3, 0, 0, 0}), (TPoint{-1, 0}));
  EXPECT_EQ(N_IRectCenter({1, 1, 4, 4}), (TPoint{2, 2}));
}

TEST(GeomPoints, ConversionsAndThreePoints) {
  EXPECT_EQ(N_IPToFP({3, -4}), (TFPoint{3, -4}));
  EXPECT_EQ(N_IPToDP({3, -4}), (TDPoint{3, -4}));
  EXPECT_EQ(N_FPToDP({0.1f, 2}), (TDPoint{double(0.1f), 2}));
  EXPECT_EQ(N_DPToFP({0.1, 2}), (TFPoint{0.1f, 2}));
  EXPECT_EQ(N_IRectToFRect({1, 2, 3, 4}), (TFRect{1, 2, 3, 4}));
  EXPECT_EQ(N_DRectToFRect({0.1, 2, 3, 4}), (TFRect{0.1f, 2, 3, 4}));
  EXPECT_EQ(N_IPointsToFRect({1, 2}, {3, 4}), (TFRect{1, 2, 3, 4}));
  EXPECT_EQ(N_DRectToIRect({0.5, 1.5, 2.5, 3.5}), (TRect{0, 2, 2, 4}));
  // The order is Left-Top, Right-Top, Left-Bottom; the fourth corner follows from these.
  TN_3DPArray want{TDPoint{1, 2}, TDPoint{3, 2}, TDPoint{1, 4}};
  EXPECT_EQ(N_IRectTo3DPoints({1, 2, 3, 4}), want);
  EXPECT_EQ(N_FRectTo3DPoints({1, 2, 3, 4}), want);
  EXPECT_EQ(N_DRectTo3DPoints({1, 2, 3, 4}), want);
  EXPECT_EQ(N_Make3DPoints(1, 2, 3, 2, 1, 4), want);
  EXPECT_EQ(N_MakeFRect(1, 2, 3, 4), (TFRect{1, 2, 3, 4}));
  EXPECT_EQ(N_MakeDRect(1, 2, 3, 4), (TDRect{1, 2, 3, 4}));
  EXPECT_EQ(N_AddDPoints({1, 2}, {0.5, 0.25}), (TDPoint{1.5, 2.25}));
  EXPECT_EQ(N_SubDPoints({1, 2}, {0.5, 0.25}), (TDPoint{0.5, 1.75}));
  EXPECT_TRUE(N_SameIPoints({1, 2}, {1, 2}));
  EXPECT_FALSE(N_SameIPoints({1, 2}, {2, 1}));
  EXPECT_TRUE(N_SameFPoints({1, 2}, {1, 2}));
  EXPECT_FALSE(N_SameDPoints({1, 2}, {1, 2.0000001}));
  EXPECT_TRUE(N_SameIRects({1, 2, 3, 4}, {1, 2, 3, 4}));
  EXPECT_FALSE(N_SameIRects({1, 2, 3, 4}, {1, 2, 3, 5}));
  EXPECT_FALSE(N_SameFRects({1, 2, 3, 4}, {0, 2, 3, 4}));
}

TEST(GeomPoints, RelationAndDegeneracyFlags) {
  struct Case { TRect a, b; int32_t want; };
  // The low digit has a bit for each edge of a that is on or outside the same edge of b, the high
  // digit for each strictly outside: 1 Left, 2 Top, 4 Right, 8 Bottom. In the fourth row Left and
  // Right stick out while Top and Bottom coincide.
  const Case cases[] = {
      {{0, 0, 10, 10}, {0, 0, 10, 10}, 0x0F},
      {{0, 0, 10, 10}, {1, 1, 9, 9}, 0xFF},
      {{1, 1, 9, 9}, {0, 0, 10, 10}, 0x00},
      {{0, 1, 10, 9}, {1, 1, 9, 9}, 0x0F | 0x10 | 0x40},
      {{2, 0, 9, 11}, {1, 1, 9, 9}, 0x02 | 0x20 | 0x04 | 0x08 | 0x80},
  };
  for (const Case& c : cases) EXPECT_EQ(N_CompareIRects(c.a, c.b), c.want);

  struct FCase { TFRect r; int32_t want; };
  // The low digit is for width and the high one for height: 1 means zero, 2 negative.
  const FCase fcases[] = {
      {{0, 0, 1, 1}, 0}, {{1, 0, 1, 1}, 1}, {{2, 0, 1, 1}, 2}, {{0, 1, 1, 1}, 0x10},
      {{0, 2, 1, 1}, 0x20}, {{2, 2, 1, 1}, 0x22}, {{1, 1, 1, 1}, 0x11},
  };
  for (const FCase& c : fcases) EXPECT_EQ(N_CheckFRect(c.r), c.want);
}

TEST(GeomPoints, SegmentAngles) {
  struct Case { TDPoint p1, p2; double want; };
  const Case cases[] = {
      {{0, 0}, {1, 0}, 0},     {{0, 0}, {1, -1}, 45},   {{0, 0}, {0, -1}, 90},
      {{0, 0}, {-1, 0}, 180},  {{0, 0}, {0, 1}, -90},   {{0, 0}, {1, 1}, -45},
      {{2, 5}, {1, 5}, 180},   {{0, -0.0}, {-1, 0}, 180},  // a negative zero is no -180
  };
  for (const Case& c : cases) EXPECT_NEAR(N_SegmAngle(c.p1, c.p2), c.want, 1e-12);
  // Not brought into any range: from 170 to -170 is -340.
  // About 174.3 then about -174.3: the turn is about -348.6, not 11.4.
  double a = std::atan2(1.0, -10.0) * 180 / std::numbers::pi;
  EXPECT_NEAR(N_TurnAngle({0, 0}, {-10, -1}, {-20, 0}), -2 * a, 1e-9);
  EXPECT_NEAR(N_TurnAngle({0, 0}, {1, 0}, {1, -1}), 90, 1e-12);
}

TEST(GeomPoints, ShiftEnlargeResolve) {
  EXPECT_EQ(N_ShiftIRect({1, 2, 3, 4}, 10, -10), (TRect{11, -8, 13, -6}));
  EXPECT_EQ(N_ShiftIRectByPoint({1, 2, 3, 4}, {-1, 1}), (TRect{0, 3, 2, 5}));
  EXPECT_EQ(N_ShiftFRect({1, 2, 3, 4}, 0.5, -0.5), (TFRect{1.5f, 1.5f, 3.5f, 3.5f}));
  EXPECT_EQ(N_EnlargeIRect({10, 10, 20, 20}, 2, 3), (TRect{8, 7, 22, 23}));
  // A negative coordinate counts from the far side by adding the size: with width 100, -10 becomes
  // 90 and -1 the last pixel, 99. Zero and above stay.
  EXPECT_EQ(N_ResolveNegIRect({-10, 5, -1, -3}, 100, 50), (TRect{90, 5, 99, 47}));
  EXPECT_EQ(N_ResolveNegIRect({0, 0, 5, 5}, 100, 50), (TRect{0, 0, 5, 5}));
}

TEST(GeomPoints, MoveInsideAndToInclude) {
  struct Case { TRect a, b, want; };
  // Each axis is handled on its own: a rectangle that fits is moved just far enough with its size
  // kept, and one that does not is cut to b's extent, as -50..149 becomes 0..99.
  const Case inside[] = {
      {{-5, 0, 4, 9}, {0, 0, 99, 99}, {0, 0, 9, 9}},
      {{-50, 10, 149, 19}, {0, 0, 99, 99}, {0, 10, 99, 19}},  // 200 wide
      {{95, 95, 104, 104}, {0, 0, 99, 99}, {90, 90, 99, 99}},
      {{10, 10, 20, 20}, {0, 0, 99, 99}, {10, 10, 20, 20}},
      {{10, -500, 20, 500}, {0, 0, 99, 99}, {10, 0, 20, 99}},
  };
  for (const Case& c : inside) EXPECT_EQ(N_ShiftIRectInside(c.a, c.b), c.want);

  // Here a is moved until it holds b, keeping its size: 50 wide with b ending at 80 gives 31..80.
  // If a is smaller than b on an axis it cannot hold it, so the Left or Top edges are aligned.
  const Case include[] = {
      {{0, 0, 9, 9}, {5, 5, 20, 20}, {5, 5, 14, 14}},    // smaller: aligned with B's Left-Top
      {{0, 0, 99, 99}, {10, 10, 20, 20}, {0, 0, 99, 99}},
      {{50, 50, 99, 99}, {0, 0, 10, 10}, {0, 0, 49, 49}},
      {{0, 0, 49, 49}, {60, 70, 80, 90}, {31, 41, 80, 90}},
  };
  for (const Case& c : include) EXPECT_EQ(N_ShiftIRectToInclude(c.a, c.b), c.want);

  EXPECT_EQ(N_ShiftFRectInside({-5, 0, 5, 10}, {0, 0, 100, 100}), (TFRect{0, 0, 10, 10}));
  EXPECT_EQ(N_ShiftFRectInside({-10, 0, 200, 10}, {0, 0, 100, 100}), (TFRect{0, 0, 100, 10}));
  EXPECT_EQ(N_ShiftFRectInside({90, 95, 110, 105}, {0, 0, 100, 100}), (TFRect{80, 90, 100, 100}));
}

TEST(GeomPoints, PlaceAtPoint) {
  // The third argument says which relative spot of the rectangle lands on the point. Left = 10 - 5
  // * 0.5 = 7.5, rounded to 8, and Right = 8 + 5 - 1 = 12; rounding Left and not Right keeps the
  // size exact.
  EXPECT_EQ(N_PlaceIRectAtPoint({10, 10}, {5, 4}, {0.5, 0.5}), (TRect{8, 8, 12, 11}));  // 7.5 -> 8
  EXPECT_EQ(N_PlaceIRectAtPoint({11, 10}, {5, 4}, {0.5, 0.5}), (TRect{8, 8, 12, 11}));  // 8.5 -> 8
  EXPECT_EQ(N_PlaceIRectAtDPoint({10.2, 0}, {4, 2}, {1, 0}), (TRect{6, 0, 9, 1}));
  EXPECT_EQ(N_PlaceFRectAtPoint({10, 10}, {5, 4}, {0.5, 0.5}), (TFRect{7.5f, 8, 12.5f, 12}));
  EXPECT_EQ(N_PlaceDRectAtPoint({10, 10}, {5, 4}, {1, 0}), (TDRect{5, 10, 10, 14}));
}

TEST(GeomPoints, Zoom) {
  // The fixed spot is taken on the plain difference: 0 + 0.5 * 9 = 4.5. The inclusive size 10
  // doubles to 20, Left = 4.5 - 0.5 * 20 = -5.5 rounds to -6, and Right = -6 + 20 - 1 = 13.
  EXPECT_EQ(N_ZoomIRect({0, 0, 9, 9}, {0.5, 0.5}, 2), (TRect{-6, -6, 13, 13}));
  EXPECT_EQ(N_ZoomIRect({0, 0, 9, 9}, {0, 0}, 0.5), (TRect{0, 0, 4, 4}));
  EXPECT_EQ(N_ZoomIRect({0, 0, 9, 9}, {1, 1}, 0.5), (TRect{4, 4, 8, 8}));
  EXPECT_EQ(N_ZoomFRect({0, 0, 10, 20}, {0.5, 0.5}, 2), (TFRect{-5, -10, 15, 30}));
  EXPECT_EQ(N_ZoomFRect({0, 0, 10, 20}, {0, 1}, 0.5), (TFRect{0, 10, 5, 20}));
  // These take the fixed point in absolute coordinates: with factor 0.5 around (2, 8), Left moves
  // from 0 to 1 and Right from 10 to 6.
  EXPECT_EQ(N_ZoomFRectAtPoint({0, 0, 10, 10}, {2, 8}, 0.5), (TFRect{1, 4, 6, 9}));
  EXPECT_EQ(N_ZoomDRectAtPoint({0, 0, 10, 10}, {2, 8}, 0.5), (TDRect{1, 4, 6, 9}));
  // Width and height are divisors here, so a rectangle lacking either cannot be zoomed about a
  // point.
  EXPECT_THROW(N_ZoomFRectAtPoint({0, 0, 0, 10}, {0, 0}, 2), p3::EZeroDivide);
  EXPECT_THROW(N_ZoomDRectAtPoint({0, 3, 10, 3}, {0, 0}, 2), p3::EZeroDivide);
}

TEST(GeomPoints, AbsRelRoundTrip) {
  TRect r{10, 20, 30, 60};  // plain differences 20 and 40
  // (15 - 10) / 20 and (30 - 20) / 40 are both 0.25, so relative 1 is Right itself, not the pixel
  // after it.
  EXPECT_EQ(N_IRectAbsToRel(r, {15, 30}), (TDPoint{0.25, 0.25}));
  EXPECT_EQ(N_IRectRelToAbs(r, {0.25, 0.25}), (TDPoint{15, 30}));
  EXPECT_EQ(N_IRectRelToAbs(r, {1, 1}), (TDPoint{30, 60}));
  // One pixel wide by the inclusive count, yet the plain difference 5 - 5 is the divisor.
  EXPECT_THROW(N_IRectAbsToRel({5, 0, 5, 10}, {0, 0}), p3::EZeroDivide);
}

// The lowest hex digit of mode picks the method. For method 1 the next digit places horizontally
// (0 left, 2 right, 3 keep) and the third vertically (0 top, 1 centred, 2 bottom), so 0x121 is
// right and centred.
TEST(GeomPoints, PlaceByMode) {
  const TRect A{0, 0, 99, 99};
  const TRect keep{5, 50, 34, 60};
  struct Case { const char* what; int32_t mode; TRect b; int32_t w, h; TRect want; };
  // Method 3 prefers the place just below B, lined up with its Left. With no side free it falls
  // back to a corner: under B = {0, 0, 99, 89} a 20 by 20 rectangle overlaps 10 rows at the bottom
  // but 20 at the top, so bottom-left wins.
  const Case cases[] = {
      {"corner: top-right has no conflict", 0, {0, 0, 9, 9}, 10, 10, {90, 0, 99, 9}},
      {"next to B: below", 3, {0, 0, 9, 9}, 10, 10, {0, 10, 9, 19}},
      {"next to B: below 2", 3, {10, 10, 29, 29}, 20, 10, {10, 30, 29, 39}},
      {"next to B: right", 3, {10, 10, 29, 99}, 20, 10, {30, 10, 49, 19}},
      {"next to B: left", 3, {60, 5, 99, 99}, 20, 10, {40, 5, 59, 14}},
      {"next to B: above", 3, {0, 50, 99, 99}, 20, 10, {0, 40, 19, 49}},
      {"no room: corner search picks bottom-left", 3, {0, 0, 99, 89}, 20, 20, {0, 80, 19, 99}},
      {"no room, all equal: top-left", 3, {0, 0, 99, 99}, 10, 10, {0, 0, 9, 9}},
      {"centred", 4, {}, 30, 21, {35, 39, 64, 59}},
      {"centred, too wide: clipped", 4, {}, 150, 10, {0, 45, 99, 54}},
      {"high bits ignored", 0x104, {}, 30, 21, {35, 39, 64, 59}},
      {"aligned right, centred", 0x121, {}, 30, 21, {70, 39, 99, 59}},
      {"aligned left, bottom", 0x201, {}, 30, 21, {0, 79, 29, 99}},
      {"keep horizontal, top", 0x031, {}, 30, 21, {5, 0, 34, 20}},
      {"B moved inside", 5, {-10, -10, 20, 20}, 1, 1, {0, 0, 30, 30}},
      {"B larger than A", 5, {-10, 50, 200, 60}, 1, 1, {0, 50, 99, 60}},
      {"mode 2 writes nothing", 2, {0, 0, 9, 9}, 10, 10, keep},
      {"mode 6 writes nothing", 6, {0, 0, 9, 9}, 10, 10, keep},
      {"mode 15 writes nothing", 15, {0, 0, 9, 9}, 10, 10, keep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The result is read as well as written: keeping the horizontal place needs its old value, and
    // modes 2, 6 and 15 must leave it untouched.
    TRect res = keep;
    N_PlaceRectByMode(c.mode, A, c.b, c.w, c.h, res);
    EXPECT_EQ(res, c.want);
  }
}

TEST(GeomPoints, RoundOutwardToGrid) {
  struct Case { TFRect r; int32_t d; TFRect want; };
  // Edges go to multiples of 10^d, Left and Top down, Right and Bottom up: with d = 2, 123 becomes
  // 100 and 789 becomes 800. In the third row 2.5 rounds to 2, which is inside the edge, so it
  // moves on to 3.
  const Case cases[] = {
      {{0.2f, 0.7f, 3.2f, 3.0f}, 0, {0, 0, 4, 3}},
      {{0.2f, 0.7f, 3.2f, 3.0f}, 1, {0, 0, 10, 10}},
      {{-0.5f, -1.5f, 2.5f, 3.5f}, 0, {-1, -2, 3, 4}},  // halves round to even first
      {{0.25f, -0.25f, 1.05f, 2.0f}, -1, {0.2f, -0.3f, 1.1f, 2.0f}},
      {{123, 456, 789, 1001}, 2, {100, 400, 800, 1100}},
      {{-5, -5, 5, 5}, 37, {float(-1e37), float(-1e37), float(1e37), float(1e37)}},
  };
  for (const Case& c : cases) {
    TFRect got = N_RoundFRectOutward(c.r, c.d);
    EXPECT_EQ(got, c.want) << "digit " << c.d;
    // Whatever single-precision rounding does, the result must still contain the original
    // rectangle.
    EXPECT_LE(got.Left, c.r.Left);
    EXPECT_LE(got.Top, c.r.Top);
    EXPECT_GE(got.Right, c.r.Right);
    EXPECT_GE(got.Bottom, c.r.Bottom);
  }
  // Digits from -37 to 37 are accepted. At -37 the edge 1 lies 1e37 steps from zero, far past a
  // 32-bit integer, and must still work.
  EXPECT_NO_THROW(N_RoundFRectOutward({0, 0, 1, 1}, -37));
  EXPECT_THROW(N_RoundFRectOutward({0, 0, 1, 1}, 38), p3::ERangeError);
  EXPECT_THROW(N_RoundFRectOutward({0, 0, 1, 1}, -38), p3::ERangeError);
}

}  // namespace
