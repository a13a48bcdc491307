// Linear, affine and projective maps: coefficients from rectangles, point
// triples and modes, composition order, application to points, rectangles,
// arrays and strided values, and the conversion object.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geom/affine.h"
#include "print_helpers.h"
#include "platform/exceptions.h"

namespace {

// The tests build coefficient records from rectangles, point pairs or flags, then apply them and
// compare with numbers worked out by hand or with a formula written out in the test. The
// six-coefficient record means x' = CXX * x + CXY * y + SX and y' = CYX * x + CYY * y + SY; the
// eight-coefficient one adds a denominator common to both. Several checks start from a record or
// array filled with known values, so that a refused call can be seen to have written nothing.
// Results are compared exactly where the arithmetic allows it, otherwise within a tolerance.
void ExpectNear6(const TN_AffCoefs6& got, const TN_AffCoefs6& want, double tol = 1e-9) {
  EXPECT_NEAR(got.CXX, want.CXX, tol);
  EXPECT_NEAR(got.CXY, want.CXY, tol);
  EXPECT_NEAR(got.SX, want.SX, tol);
  EXPECT_NEAR(got.CYX, want.CYX, tol);
  EXPECT_NEAR(got.CYY, want.CYY, tol);
  EXPECT_NEAR(got.SY, want.SY, tol);
}

void ExpectNearP(TDPoint got, TDPoint want, double tol = 1e-9) {
  EXPECT_NEAR(got.X, want.X, tol);
  EXPECT_NEAR(got.Y, want.Y, tol);
}

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned.
bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

TEST(GeomAffine, Coefs4FromRectangles) {
  struct Case { TDRect s, d; TN_AffCoefs4 want; };
  // The wanted record is scale and shift for X, then for Y. In the fourth case the X scale is 1 /
  // 20 = 0.05 and the shift 0 - 10 * 0.05 = -0.5. The width is tested first: without it nothing is
  // computed, while a missing height still leaves the X scale.
  const Case cases[] = {
      {{0, 0, 10, 10}, {100, 200, 120, 220}, {2, 100, 2, 200}},
      {{0, 0, 0, 10}, {100, 200, 120, 220}, {0, 0, 0, 0}},   // no width: all zero
      {{0, 5, 10, 5}, {100, 200, 120, 220}, {2, 0, 0, 0}},   // no height: CX only
      {{10, 20, 30, 60}, {0, 0, 1, 1}, {0.05, -0.5, 0.025, -0.5}},
      {{0, 0, 10, 10}, {10, 10, 0, 0}, {-1, 10, -1, 10}},    // mirrored
  };
  for (const Case& c : cases) {
    EXPECT_EQ(N_CalcAffCoefs4ByDRects(c.s, c.d), c.want);
    // The coordinates are small whole numbers, exact as singles and as integers, so all three
    // forms must give the very same record.
    TFRect fs{float(c.s.Left), float(c.s.Top), float(c.s.Right), float(c.s.Bottom)};
    TFRect fd{float(c.d.Left), float(c.d.Top), float(c.d.Right), float(c.d.Bottom)};
    EXPECT_EQ(N_CalcAffCoefs4(fs, fd), c.want);
    TRect is = N_DRectToIRect(c.s), id = N_DRectToIRect(c.d);
    EXPECT_EQ(N_CalcAffCoefs4ByIRects(is, id), c.want);  // plain differences, also for TRect
  }
}

TEST(GeomAffine, Coefs6FromThreePointsInEveryBranch) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-5, 5);
  // Source triples that take the first (dy2 = 0), the general and the third
  // (dx2 = 0) branch.
  const TN_3DPArray sources[] = {
      {TDPoint{0, 0}, TDPoint{1, 0}, TDPoint{0, 1}},
      {TDPoint{2, 3}, TDPoint{7, 3}, TDPoint{-1, 9}},
      {TDPoint{1, 1}, TDPoint{4, 5}, TDPoint{-2, 7}},
      {TDPoint{0, 0}, TDPoint{0, 1}, TDPoint{1, 0}},
      {TDPoint{3, -2}, TDPoint{3, 6}, TDPoint{-4, 1}},
  };
  for (const TN_3DPArray& src : sources) {
    for (int k = 0; k < 20; ++k) {
      // A round trip: a random map moves the source points, and the solver must find that map
      // again from the two triples. The seed is fixed, so a failure repeats.
      TN_AffCoefs6 m{u(rng), u(rng), u(rng), u(rng), u(rng), u(rng)};
      TN_3DPArray dst;
      for (int i = 0; i < 3; ++i) dst[i] = N_AffConv6DP(m, src[i]);
      ExpectNear6(N_CalcAffCoefs6(src, dst), m, 1e-8);
    }
  }
}

TEST(GeomAffine, Coefs6FailuresWriteNothing) {
  // No two of these points share an X or a Y, so the triple takes the general branch, where points
  // on one line end in the assertion.
  const TN_3DPArray collinear{TDPoint{0, 0}, TDPoint{1, 1}, TDPoint{2, 2}};
  try {
    N_CalcAffCoefs6(collinear, collinear);
    ADD_FAILURE() << "no assertion";
  } catch (const p3::EAssertionFailed& e) {
    EXPECT_TRUE(StartsWith(e.Message(), "Bad Coefs")) << e.Message();
  }
  // Through the in-out form: the record is left as it was.
  TN_AffCoefs6 c{1, 2, 3, 4, 5, 6};
  // Three source points as X, Y pairs, then the three destination points.
  const double p[12] = {0, 0, 1, 1, 2, 2, 5, 5, 6, 6, 7, 7};
  EXPECT_THROW(N_CalcAffCoefs6ByFlags(6, c, p), p3::EAssertionFailed);
  EXPECT_EQ(c, (TN_AffCoefs6{1, 2, 3, 4, 5, 6}));
  // An axis-parallel branch with a zero divisor is a division error.
  const TN_3DPArray flat{TDPoint{0, 0}, TDPoint{1, 0}, TDPoint{2, 0}};
  EXPECT_THROW(N_CalcAffCoefs6(flat, flat), p3::EZeroDivide);
}

TEST(GeomAffine, Coefs6ByFlags) {
  struct Case { const char* what; int32_t flags; std::vector<double> p; TN_AffCoefs6 want; };
  // Rectangles and point pairs are given source first, then destination. The similarity takes (0,
  // 0) to (5, 5) and (1, 0) to (5, 7), so the unit X step becomes (0, 2): a quarter turn with
  // scale 2. Flag 0x101 keeps only its low bits and acts as 1.
  const Case cases[] = {
      {"shift", 1, {3, 4}, {1, 0, 3, 0, 1, 4}},
      {"scale", 2, {3, 4}, {3, 0, 0, 0, 4, 0}},
      {"rotate 90 about origin", 3, {90, 0, 0}, {0, 1, 0, -1, 0, 0}},
      {"rotate 180 about (2, 1)", 3, {180, 2, 1}, {-1, 0, 4, 0, -1, 2}},
      {"rectangle corners", 4, {0, 0, 10, 20, 100, 200, 120, 260}, {2, 0, 100, 0, 3, 200}},
      {"similarity", 5, {0, 0, 1, 0, 5, 5, 5, 7}, {0, -2, 5, 2, 0, 5}},
      {"three pairs", 6, {0, 0, 1, 0, 0, 1, 10, 20, 12, 21, 9, 25}, {2, -1, 10, 1, 5, 20}},
      {"as given", 7, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {"high bits beyond 0x1F ignored", 0x101, {3, 4}, {1, 0, 3, 0, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The nines show that each kind sets all six fields, also those that end up 0.
    TN_AffCoefs6 r{9, 9, 9, 9, 9, 9};
    N_CalcAffCoefs6ByFlags(c.flags, r, c.p);
    ExpectNear6(r, c.want, 1e-12);
  }
  // Rotation by 90 degrees turns counter-clockwise as seen on a Y-down surface.
  TN_AffCoefs6 rot;
  const double p90[3] = {90, 0, 0};
  N_CalcAffCoefs6ByFlags(3, rot, p90);
  ExpectNearP(N_AffConv6XY(rot, 1, 0), {0, -1}, 1e-12);
  ExpectNearP(N_AffConv6XY(rot, 0, 1), {1, 0}, 1e-12);

  // 0x10 alone asks for composition but names no kind of map, so it is refused like the others.
  // The block holds twelve doubles, enough for the longest kind, so its length cannot be the
  // cause.
  for (int32_t bad : {0, 8, 9, 15, 0x10}) {
    TN_AffCoefs6 r{1, 2, 3, 4, 5, 6};
    const double p[12] = {};
    try {
      N_CalcAffCoefs6ByFlags(bad, r, p);
      ADD_FAILURE() << "no assertion for " << bad;
    } catch (const p3::EAssertionFailed& e) {
      EXPECT_TRUE(StartsWith(e.Message(), "Bad AFlags")) << e.Message();
    }
    EXPECT_EQ(r, (TN_AffCoefs6{1, 2, 3, 4, 5, 6}));
  }
  // Too short a parameter block is refused before anything is read.
  TN_AffCoefs6 r{1, 2, 3, 4, 5, 6};
  // Seven doubles are one short of the eight that flag 4 needs, and well short of the twelve for
  // flag 6.
  const double few[7] = {};
  EXPECT_THROW(N_CalcAffCoefs6ByFlags(4, r, std::span<const double>(few, 7)), p3::ERangeError);
  EXPECT_THROW(N_CalcAffCoefs6ByFlags(6, r, std::span<const double>(few, 7)), p3::ERangeError);
  EXPECT_EQ(r, (TN_AffCoefs6{1, 2, 3, 4, 5, 6}));
}

TEST(GeomAffine, ComposeByFlagAppliesTheOldMapFirst) {
  const double p1[2] = {3, 4}, p2[2] = {5, 7};
  TN_AffCoefs6 c;
  N_CalcAffCoefs6ByFlags(1, c, p1);
  // With bit 0x10 the record is input as well as output and must already hold a map. The old shift
  // (3, 4) is scaled too and becomes (15, 28); in the other order below it stays (3, 4).
  N_CalcAffCoefs6ByFlags(2 | 0x10, c, p2);
  ExpectNear6(c, {p2[0], 0, p1[0] * p2[0], 0, p2[1], p1[1] * p2[1]}, 1e-12);
  // The other order: scale first, then shift.
  TN_AffCoefs6 d;
  N_CalcAffCoefs6ByFlags(2, d, p2);
  N_CalcAffCoefs6ByFlags(1 | 0x10, d, p1);
  ExpectNear6(d, {p2[0], 0, p1[0], 0, p2[1], p1[1]}, 1e-12);
  // Rotation then shift: a point goes through both in that order.
  const double rot[3] = {30, 1, 2};
  TN_AffCoefs6 r, s;
  N_CalcAffCoefs6ByFlags(3, r, rot);
  s = r;
  N_CalcAffCoefs6ByFlags(1 | 0x10, s, p1);
  // r is kept apart from the composed s so that the point can go through the rotation alone and be
  // shifted by hand.
  TDPoint via = N_AffConv6XY(r, 5, -3);
  ExpectNearP(N_AffConv6XY(s, 5, -3), {via.X + 3, via.Y + 4}, 1e-12);
}

TEST(GeomAffine, CombineProjectiveOrder) {
  const TN_AffCoefs8 shift = N_AffCoefs6To8({1, 0, 1, 0, 1, 0});     // x + 1
  const TN_AffCoefs8 scale = N_AffCoefs4To8({2, 0, 2, 0});           // 2x, 2y
  // The second argument acts first: (1, 1) is scaled to (2, 2) and shifted to (3, 2). Swapped, it
  // is shifted to (2, 1) and scaled to (4, 2).
  ExpectNearP(N_AffConv8DP(N_CombineAffCoefs8(shift, scale), {1, 1}), {3, 2});  // scale, then shift
  ExpectNearP(N_AffConv8DP(N_CombineAffCoefs8(scale, shift), {1, 1}), {4, 2});  // shift, then scale

  std::mt19937 rng(11);
  // The denominator terms are kept small so that, for points of this size, both denominators stay
  // well away from zero.
  std::uniform_real_distribution<double> u(-2, 2), w(-0.01, 0.01);
  for (int k = 0; k < 50; ++k) {
    TN_AffCoefs8 a{u(rng), u(rng), u(rng), w(rng), u(rng), u(rng), u(rng), w(rng)};
    TN_AffCoefs8 b{u(rng), u(rng), u(rng), w(rng), u(rng), u(rng), u(rng), w(rng)};
    TDPoint p{u(rng), u(rng)};
    TDPoint want = N_AffConv8DP(a, N_AffConv8DP(b, p));
    ExpectNearP(N_AffConv8DP(N_CombineAffCoefs8(a, b), p), want, 1e-9);
    // Identity on either side gives A back.
    TN_AffCoefs8 l = N_CombineAffCoefs8(a, N_DefAffCoefs8), r = N_CombineAffCoefs8(N_DefAffCoefs8, a);
    EXPECT_EQ(l, a);
    EXPECT_EQ(r, a);
  }
  // Records are widened field by field.
  EXPECT_EQ(N_AffCoefs4To8({2, 3, 4, 5}), (TN_AffCoefs8{2, 0, 3, 0, 0, 4, 5, 0}));
  // The zeros go into the fourth and eighth fields, the X and Y terms of the denominator, which
  // then stays 1.
  EXPECT_EQ(N_AffCoefs6To8({1, 2, 3, 4, 5, 6}), (TN_AffCoefs8{1, 2, 3, 0, 4, 5, 6, 0}));
  // The denominator is x + 1, which is zero at x = -1.
  EXPECT_THROW(N_AffConv8DP({1, 0, 0, 1, 0, 1, 0, 0}, {-1, 0}), p3::EZeroDivide);
}

TEST(GeomAffine, FlipRotTransforms) {
  const TRect r{10, 20, 110, 70};  // W 100, H 50
  // The transform's second subscript is the output axis, so eM21 carries Y into X and eM12 carries
  // X into Y.
  auto apply = [](const XFORM& x, double px, double py) {
    return TDPoint{x.eM11 * px + x.eM21 * py + x.eDx, x.eM12 * px + x.eM22 * py + x.eDy};
  };
  // images holds where the draw rectangle's origin, right end and bottom end must land. Kinds 3
  // and 4 are quarter turns, so their draw rectangle is 50 x 100 for a 100 x 50 target. Kind 5
  // leaves the picture at the origin and ignores the target's offset.
  struct Case { uint8_t kind; TRect draw; TN_3DPArray images; };
  const Case cases[] = {
      {1, {0, 0, 100, 50}, {TDPoint{110, 20}, TDPoint{10, 20}, TDPoint{110, 70}}},
      {2, {0, 0, 100, 50}, {TDPoint{10, 70}, TDPoint{110, 70}, TDPoint{10, 20}}},
      {3, {0, 0, 50, 100}, {TDPoint{10, 70}, TDPoint{10, 20}, TDPoint{110, 70}}},
      {4, {0, 0, 50, 100}, {TDPoint{110, 20}, TDPoint{110, 70}, TDPoint{10, 20}}},
      {5, {0, 0, 100, 50}, {TDPoint{0, 0}, TDPoint{100, 0}, TDPoint{0, 50}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    XFORM x;
    TRect d;
    N_CalcFlipRotXForm(c.kind, r, &x, &d);
    EXPECT_EQ(d, c.draw);
    // The transform's fields are singles, hence the wide tolerance.
    ExpectNearP(apply(x, 0, 0), c.images[0], 1e-4);
    ExpectNearP(apply(x, d.Right, 0), c.images[1], 1e-4);
    ExpectNearP(apply(x, 0, d.Bottom), c.images[2], 1e-4);
  }
  XFORM x0{2, 2, 2, 2, 2, 2};
  TRect d0;
  // Kind 0 hands back the rectangle itself, not one moved to the origin, and must overwrite the
  // twos in the transform.
  N_CalcFlipRotXForm(0, r, &x0, &d0);
  EXPECT_EQ(x0, XFORM{});
  EXPECT_EQ(d0, r);
  // Either output may be left out; only the transform divides.
  TRect d1;
  // The rectangle has no width, which would matter only for the transform; asking for the draw
  // rectangle alone succeeds.
  N_CalcFlipRotXForm(1, {5, 5, 5, 9}, nullptr, &d1);
  EXPECT_EQ(d1, (TRect{0, 0, 0, 4}));
  XFORM x1;
  N_CalcFlipRotXForm(4, r, &x1, nullptr);
  ExpectNearP(apply(x1, 50, 100), {10, 70}, 1e-4);

  // The two records order their fields differently: the transform has both X factors first, then
  // both Y factors, then the shifts.
  EXPECT_EQ(N_AffCoefs6ToXForm({1, 2, 3, 4, 5, 6}), (XFORM{1, 4, 2, 5, 3, 6}));
}

TEST(GeomAffine, Apply4ToPointsAndRects) {
  const TN_AffCoefs4 c{2, 0.5, -1, 10};
  EXPECT_EQ(N_AffConvDPToDP(c, {1, 2}), (TDPoint{2.5, 8}));
  EXPECT_EQ(N_AffConvIPToDP(c, {1, 2}), (TDPoint{2.5, 8}));
  EXPECT_EQ(N_AffConvIPToFP(c, {1, 2}), (TFPoint{2.5f, 8}));
  // Halves go to the even neighbour, in both directions.
  EXPECT_EQ(N_AffConvDPToIP(c, {1, 2}), (TPoint{2, 8}));    // 2.5 -> 2
  EXPECT_EQ(N_AffConvDPToIP(c, {1.5, 2}), (TPoint{4, 8}));  // 3.5 -> 4
  EXPECT_EQ(N_AffConvFPToIP(c, {0.5f, 0.5f}), (TPoint{2, 10}));  // 1.5 -> 2, 9.5 -> 10
  // The Y scale is negative, so the top ends up at 10 and the bottom at 8: the four-coefficient
  // conversions do not reorder the edges, unlike the six-coefficient ones tested further down.
  EXPECT_EQ(N_AffConvIRectToFRect(c, {0, 0, 2, 2}), (TFRect{0.5f, 10, 4.5f, 8}));
  EXPECT_EQ(N_AffConvFRectToFRect(c, {0, 0, 2, 2}), (TFRect{0.5f, 10, 4.5f, 8}));
  EXPECT_EQ(N_AffConvFRectToIRect(c, {0, 0, 2, 2}), (TRect{0, 10, 4, 8}));
  // A pixel rectangle includes its last pixel and reaches half a pixel beyond the centres: 0..9
  // becomes -0.5..9.5. With scale 2 and shift 1 that is 0..20.
  EXPECT_EQ(N_AffConvPixRectToFRect(N_DefAffCoefs4, {0, 0, 9, 9}), (TFRect{-0.5f, -0.5f, 9.5f, 9.5f}));
  EXPECT_EQ(N_AffConvPixRectToFRect({2, 1, 2, 1}, {0, 0, 9, 9}), (TFRect{0, 0, 20, 20}));
  // A result too large for a 32-bit integer raises an error and does not wrap.
  EXPECT_THROW(N_AffConvDPToIP({1e10, 0, 1, 0}, {1, 1}), p3::ERangeError);
}

TEST(GeomAffine, Apply6And8ToArraysAndStrides) {
  const TN_AffCoefs6 c6{0.5, -1, 3, 2, 0.25, -7};
  const TN_AffCoefs8 c8{1, 0.5, 2, 0.01, -0.5, 1, 3, 0.02};
  std::vector<TDPoint> src{{0, 0}, {1, 2}, {-3, 4}, {10, -5}, {0.5, 0.25}};
  const int32_t n = int32_t(src.size());

  std::vector<TDPoint> d6(n), d8(n);
  N_AffConv6DPoints(c6, src.data(), d6.data(), n);
  N_AffConv8DPoints(c8, src.data(), d8.data(), n);
  for (int32_t i = 0; i < n; ++i) {
    double x = src[i].X, y = src[i].Y;
    EXPECT_EQ(d6[i], (TDPoint{0.5 * x - y + 3, 2 * x + 0.25 * y - 7}));
    // 0.01 and 0.02 are not exact in binary and the comparison is exact, so the expected value
    // depends on this order of operations.
    double den = 0.01 * x + 0.02 * y + 1;
    EXPECT_EQ(d8[i], (TDPoint{(x + 0.5 * y + 2) / den, (-0.5 * x + y + 3) / den}));
    // One number serves as both X and Y here.
    EXPECT_EQ(N_AffConv6Value(c6, x), N_AffConv6XY(c6, x, x));
  }
  // In place gives the same as into another array.
  std::vector<TDPoint> in6 = src, in8 = src;
  // Source and destination are the same array, so both old coordinates must be read before either
  // is written: the new Y still needs the old X.
  N_AffConv6DPoints(c6, in6.data(), in6.data(), n);
  N_AffConv8DPoints(c8, in8.data(), in8.data(), n);
  EXPECT_EQ(in6, d6);
  EXPECT_EQ(in8, d8);

  // Two double arrays to singles.
  std::vector<double> xs, ys;
  for (const TDPoint& p : src) { xs.push_back(p.X); ys.push_back(p.Y); }
  std::vector<TFPoint> f(n);
  N_AffConv6XYToFPoints(c6, xs.data(), ys.data(), f.data(), n);
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(f[i], N_DPToFP(d6[i]));

  // Strided: X and Y inside point records (step 16), out to separate arrays
  // (step 8), and back in place.
  std::vector<double> ox(n, -1), oy(n, -1);
  // Steps are in bytes: 16 for a record of two doubles, 8 for a plain double.
  N_AffConv6Strided(c6, &src[0].X, &src[0].Y, ox.data(), oy.data(), 16, 16, 8, 8, n);
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ((TDPoint{ox[i], oy[i]}), d6[i]);
  std::vector<TDPoint> st = src;
  N_AffConv8Strided(c8, &st[0].X, &st[0].Y, &st[0].X, &st[0].Y, 16, 16, 16, 16, n);
  EXPECT_EQ(st, d8);
  // A zero step converts the same value again and again; N <= 0 does nothing.
  std::vector<double> zx(3, 0), zy(3, 0);
  N_AffConv6Strided(c6, &src[1].X, &src[1].Y, zx.data(), zy.data(), 0, 0, 8, 8, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ((TDPoint{zx[i], zy[i]}), d6[1]);
  std::vector<double> untouched(2, 42);
  N_AffConv6Strided(c6, xs.data(), ys.data(), untouched.data(), untouched.data() + 1, 8, 8, 8, 8, 0);
  N_AffConv8Strided(c8, xs.data(), ys.data(), untouched.data(), untouched.data() + 1, 8, 8, 8, 8, -3);
  EXPECT_EQ(untouched, (std::vector<double>{42, 42}));
}

TEST(GeomAffine, Apply6ToRectsNormalises) {
  const TN_AffCoefs6 mirror{-1, 0, 0, 0, 1, 0};
  // The mirror sends 0..10 to 0..-10, and the edges are swapped so that left stays below right.
  EXPECT_EQ(N_AffConv6DRect(mirror, {0, 0, 10, 5}), (TDRect{-10, 0, 0, 5}));
  const TN_AffCoefs6 flipY{2, 0, 0.5, 0, -1, 0};
  EXPECT_EQ(N_AffConv6DRect(flipY, {0, 0, 10, 5}), (TDRect{0.5, -5, 20.5, 0}));
  EXPECT_EQ(N_AffConv6DRectToIRect(flipY, {0, 0, 10, 5}), (TRect{0, -5, 20, 0}));  // 0.5 -> 0, 20.5 -> 20
  // The input edges are reversed as well. Put in order they are 0.5, -0.5, 1.5, 2.5, which round
  // to 0, 0, 2, 2.
  EXPECT_EQ(N_AffConv6DRectToIRect(N_DefAffCoefs6, {1.5, 2.5, 0.5, -0.5}), (TRect{0, 0, 2, 2}));
}

TEST(GeomAffine, ConversionObjectPrefersFourCoefficients) {
  TN_AffCoefs4 c4{2, 1, 2, 1};
  TN_AffCoefs6 c6{0, 1, 0, 1, 0, 0};  // swaps X and Y
  TN_AffCoefs8 c8 = N_AffCoefs4To8({3, 0, 3, 0});
  TN_AffConvObj obj;
  // The function is taken before any coefficients are set and still sees each later change,
  // because it works on obj itself. obj in turn points to the records above, so they must outlive
  // its use.
  TN_DPConvFunc f = obj.ConvFunc();
  ASSERT_TRUE(bool(f));
  TDPoint out{-1, -1};
  f({1, 2}, 0, out);
  EXPECT_EQ(out, (TDPoint{-1, -1}));  // none set: left as it was
  obj.PAffCoefs8 = &c8;
  // The mode has no effect on the result: 5 gives the plain scaling by 3.
  f({1, 2}, 5, out);
  EXPECT_EQ(out, (TDPoint{3, 6}));
  // The pointers set earlier stay set, so each step also tests precedence: six coefficients win
  // over eight, and four win over both.
  obj.PAffCoefs6 = &c6;
  f({1, 2}, 0, out);
  EXPECT_EQ(out, (TDPoint{2, 1}));
  obj.PAffCoefs4 = &c4;
  obj.ConvPoint({1, 2}, 0, out);
  EXPECT_EQ(out, (TDPoint{3, 5}));
  EXPECT_FALSE(bool(TN_DPConvFunc{}));
}

}  // namespace
