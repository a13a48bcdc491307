// The 2D space (mapping by the swap and reverse flags, axis orientation,
// round tick steps, tick positions, bad ranges), the arrow (segments of the
// eight directions, the points modes, the polygon's pixels, nothing for a
// zero length or another direction), the axis ticks and the automatic
// axis, by tables of cases.
#include <gtest/gtest.h>

#include <cmath>

#include "chart_fixture.h"

namespace {

struct ChartSpaceTest : ChartTest {
  TN_UD2DSpace* Space(const TRect& r, double x0 = 0, double x1 = 100, double y0 = 0, double y1 = 100) {
    auto* s = Keep(NewComp<TN_UD2DSpace>("Space"));
    TN_C2DSpace& c = *s->GetStaticC2DSpace();
    c.DSX0 = x0, c.DSX1 = x1, c.DSY0 = y0, c.DSY1 = y1;
    return Prep(s, r);
  }
  // An axis-like component at the pixel rect.
  TN_UDCompVis* At(const TRect& r) {
    auto* v = Keep(NewComp<TN_UDCompVis>("At"));
    return Prep(v, r);
  }
  static TPoint Pix(TN_UD2DSpace* s, double x, double y) {
    const TDPoint p = s->UToPix(x, y);
    return {int32_t(std::lround(p.X)), int32_t(std::lround(p.Y))};
  }
  bool White() {
    const QImage img = Image();
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
          ADD_FAILURE() << "pixel " << x << "," << y << " " << std::hex << img.pixel(x, y);
          return false;
        }
    return true;
  }
};

TEST_F(ChartSpaceTest, MappingBySwapAndReverseFlags) {
  struct Row {
    uint8_t swap, xrev, yrev;
    double x, y;
    TPoint want;
  };
  // Pixel rect 10..210 x 20..120.
  const Row rows[] = {
      {0, 0, 0, 0, 0, {10, 20}},    {0, 0, 0, 100, 100, {210, 120}}, {0, 0, 0, 50, 25, {110, 45}},
      {0, 0, 1, 0, 100, {10, 20}},  {0, 0, 1, 0, 0, {10, 120}},      {0, 1, 0, 0, 0, {210, 20}},
      {0, 2, 0, 0, 0, {10, 20}},     // only 1 reverses X
      {0, 0, 7, 0, 0, {10, 120}},    // any non-zero reverses Y
      {1, 0, 0, 100, 0, {10, 120}},  // X grows downwards
      {1, 0, 0, 0, 100, {210, 20}},  // Y grows to the right
      {1, 1, 0, 0, 0, {10, 120}},   {1, 0, 1, 0, 0, {210, 20}},
  };
  for (const Row& r : rows) {
    TN_UD2DSpace* s = Space({10, 20, 210, 120});
    TN_C2DSpace& c = *s->GetCurC2DSpace();
    c.DSSwapXY = r.swap, c.DSXReverse = r.xrev, c.DSYReverse = r.yrev;
    ASSERT_TRUE(s->CalcAffCoefs(true));
    EXPECT_EQ(Pix(s, r.x, r.y), r.want) << int(r.swap) << int(r.xrev) << int(r.yrev) << " " << r.x << "," << r.y;
    // The user-coordinate set maps onto the internal user rect (here the pixel rect).
    const TDPoint u = N_AffConv6XY(s->DSUToCCoefs, r.x, r.y);
    EXPECT_NEAR(u.X, r.want.X, 1e-9);
    EXPECT_NEAR(u.Y, r.want.Y, 1e-9);
  }
}

TEST_F(ChartSpaceTest, CoefficientsAreKeptUntilForcedOrCleared) {
  TN_UD2DSpace* s = Space({0, 0, 100, 100});
  ASSERT_TRUE(s->CalcAffCoefs(false));
  s->GetCurC2DSpace()->DSX1 = 50;  // changed after the first use
  EXPECT_TRUE(s->CalcAffCoefs(false));
  EXPECT_EQ(Pix(s, 100, 0).X, 100);  // the kept mapping
  EXPECT_TRUE(s->CalcAffCoefs(true));
  EXPECT_EQ(Pix(s, 50, 0).X, 100);
  s->ClearRunTimeFields(0);
  EXPECT_FALSE(s->HasCoefs());
  // The prepared root of a run always computes anew.
  s->CRunFlags = 1;
  s->GetCurC2DSpace()->DSX1 = 25;
  EXPECT_TRUE(s->CalcAffCoefs(false));
  EXPECT_EQ(Pix(s, 25, 0).X, 100);
}

TEST_F(ChartSpaceTest, AxisOrientationWithTies) {
  struct Row {
    TRect axis;
    uint8_t swap;
    uint8_t vert, showsX, before;
    bool left;
  };
  // Space 0..100 x 0..100, centre (50, 50).
  const Row rows[] = {
      {{-30, 0, -10, 100}, 0, 1, 0, 1, true},   // left: vertical, shows Y
      {{110, 0, 130, 100}, 0, 1, 0, 0, false},  // right
      {{0, 110, 100, 130}, 0, 0, 1, 0, false},  // below: horizontal, shows X
      {{0, -30, 100, -10}, 0, 0, 1, 1, false},  // above
      {{-30, 0, -10, 100}, 1, 1, 1, 1, true},   // swapped: the vertical axis shows X
      {{0, 110, 100, 130}, 1, 0, 0, 0, false},  // swapped: the horizontal one shows Y
      {{70, 70, 90, 90}, 0, 0, 1, 0, false},    // a tie is horizontal
      {{10, 10, 30, 30}, 0, 0, 1, 1, true},     // a tie before the centre
  };
  for (const Row& r : rows) {
    TN_UD2DSpace* s = Space({0, 0, 100, 100});
    s->GetCurC2DSpace()->DSSwapXY = r.swap;
    EXPECT_EQ(s->SetAxisOrientation(At(r.axis)), r.left) << r.axis.Left << "," << r.axis.Top;
    EXPECT_EQ(s->DSAxisVert, r.vert) << r.axis.Left << "," << r.axis.Top;
    EXPECT_EQ(s->DSAxisShowsX, r.showsX) << r.axis.Left << "," << r.axis.Top;
    EXPECT_EQ(s->DSAxisBefore, r.before) << r.axis.Left << "," << r.axis.Top;
  }
}

TEST_F(ChartSpaceTest, RoundTickSteps) {
  struct Row {
    TRect space;
    double lo, hi;
    bool yAxis;
    uint8_t yrev;
    float minStep;
    uint8_t unit;
    double step;
    int32_t mult, exp;
  };
  const Row rows[] = {
      {{0, 0, 500, 100}, 0, 100, false, 0, 20, N_msuPixels, 5, 5, 0},      // D = 4
      {{0, 0, 100, 100}, 0, 1, false, 0, 50, N_msuPixels, 0.5, 5, -1},     // M = 1 / 2.15
      {{0, 0, 1000, 100}, 0, 1000, false, 0, 76, N_msuPixels, 100, 1, 2},  // mantissa 7.6: 10^(Exp+1)
      {{0, 0, 1000, 100}, 0, 1000, false, 0, 74, N_msuPixels, 50, 5, 1},   // 7.4: 5
      {{0, 0, 1000, 100}, 0, 1000, false, 0, 13, N_msuPixels, 10, 1, 1},   // 1.3: 1
      {{0, 0, 1000, 100}, 0, 1000, false, 0, 24, N_msuPixels, 20, 2, 1},   // 2.4: 2
      {{0, 0, 500, 100}, 0, 100, false, 0, 3, N_msuSpecial1, 5, 5, 0},     // 3 user units
      {{0, 0, 500, 100}, 0, 100, false, 0, 3, N_msuPixels, 0.5, 5, -1},    // 3 pixels = 0.6 units
      {{0, 0, 500, 100}, 0, 100, false, 0, 20, N_msuLSU, 5, 5, 0},         // one pixel per LSU
      {{0, 0, 100, 500}, 0, 100, true, 0, 20, N_msuPixels, 5, 5, 0},       // a Y axis
      {{0, 0, 100, 500}, 0, 100, true, 1, 20, N_msuPixels, 5, 5, 0},       // reversed: the same step
  };
  for (const Row& r : rows) {
    TN_UD2DSpace* s = r.yAxis ? Space(r.space, 0, 100, r.lo, r.hi) : Space(r.space, r.lo, r.hi, 0, 100);
    s->GetCurC2DSpace()->DSYReverse = r.yrev;
    // Ticks below the space show X, ticks left of it show Y.
    TRect axis = r.yAxis ? TRect{-40, r.space.Top, -20, r.space.Bottom} : TRect{r.space.Left, 140, r.space.Right, 160};
    if (!r.yAxis && r.space.Bottom >= 140)
      axis = {r.space.Left, r.space.Bottom + 20, r.space.Right, r.space.Bottom + 40};
    s->SetAxisOrientation(At(axis));
    ASSERT_EQ(s->DSAxisShowsX, r.yAxis ? 0 : 1);
    TN_TickStep t;
    ASSERT_TRUE(s->CalcTickStep({r.minStep, r.unit, {}}, t)) << r.minStep;
    EXPECT_DOUBLE_EQ(t.Step, r.step) << r.minStep << " unit " << int(r.unit);
    EXPECT_EQ(t.Mult, r.mult) << r.minStep;
    EXPECT_EQ(t.Exp, r.exp) << r.minStep;
    EXPECT_EQ(t.Origin, 0);
  }
}

TEST_F(ChartSpaceTest, TickPositionsIncludeTicksWithinHalfAPixel) {
  struct Row {
    double origin;
    double first, last;
    size_t count;
  };
  // 0..100 over pixels 0..100, step 10; half a pixel is 0.5 units.
  const Row rows[] = {
      {0, 0, 100, 11},       {-0.4, -0.4, 99.6, 11},  // 0.4 before the range: in
      {-0.6, 9.4, 99.4, 10},                          // 0.6 before: out
      {0.4, 0.4, 100.4, 11},                          // 0.4 past the end: in
      {0.6, 0.6, 90.6, 10},                           // 0.6 past the end: out
  };
  for (const Row& r : rows) {
    TN_UD2DSpace* s = Space({0, 0, 100, 100});
    s->SetAxisOrientation(At({0, 110, 100, 120}));  // below: X values
    std::vector<double> v;
    std::vector<TPoint> p;
    ASSERT_TRUE(s->CalcTickPositions(7, v, p, 10, r.origin));
    ASSERT_EQ(v.size(), r.count) << r.origin;
    EXPECT_NEAR(v.front(), r.first, 1e-9) << r.origin;
    EXPECT_NEAR(v.back(), r.last, 1e-9) << r.origin;
    for (size_t i = 0; i < v.size(); ++i) {
      EXPECT_EQ(p[i].X, int32_t(std::nearbyint(v[i]))) << r.origin;
      EXPECT_EQ(p[i].Y, 100 + 7) << r.origin;  // the bottom edge plus the gap
    }
  }
  // A vertical axis left of the space: X is the left edge minus the gap.
  TN_UD2DSpace* s = Space({20, 0, 120, 100});
  s->SetAxisOrientation(At({0, 0, 10, 100}));
  std::vector<double> v;
  std::vector<TPoint> p;
  ASSERT_TRUE(s->CalcTickPositions(3, v, p, 25, 0));
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(p[1], (TPoint{17, 25}));
}

TEST_F(ChartSpaceTest, BadRangesGiveNothingAndRaiseNothing) {
  struct Row {
    double x0, x1, y0, y1;
    TRect pix;
  };
  const Row rows[] = {
      {0, 0, 0, 100, {0, 0, 100, 100}},           // empty X
      {100, 0, 0, 100, {0, 0, 100, 100}},         // descending X
      {0, 100, 5, -5, {0, 0, 100, 100}},          // descending Y
      {0, NAN, 0, 100, {0, 0, 100, 100}},         // not a number
      {0, 100, 0, 100, {0, 0, 0, 100}},           // no pixel width
      {0, 100, 0, 100, {0, 50, 100, 50}},         // no pixel height
      {-1e308, 1e308, 0, 100, {0, 0, 100, 100}},  // wider than any double
  };
  for (const Row& r : rows) {
    status.clear();
    TN_UD2DSpace* s = Space(r.pix, r.x0, r.x1, r.y0, r.y1);
    s->SetAxisOrientation(At({0, 110, 100, 120}));
    TN_TickStep t;
    std::vector<double> v{1};
    std::vector<TPoint> p;
    EXPECT_NO_THROW({
      EXPECT_FALSE(s->CalcAffCoefs(true));
      EXPECT_FALSE(s->CalcTickStep({20, N_msuPixels, {}}, t));
      EXPECT_FALSE(s->CalcTickPositions(0, v, p, 10, 0));
    }) << r.x0
       << ".." << r.x1;
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(t.Step, 0);
    EXPECT_EQ(status.size(), 1u) << "reported once";
  }
}

TEST_F(ChartSpaceTest, TooManyTicksAreRefused) {
  TN_UD2DSpace* s = Space({0, 0, 100, 100}, 0, 1e7);
  s->SetAxisOrientation(At({0, 110, 100, 120}));
  std::vector<double> v;
  std::vector<TPoint> p;
  EXPECT_FALSE(s->CalcTickPositions(0, v, p, 1, 0));  // 10^7 ticks
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(status.size(), 1u);
  EXPECT_FALSE(s->CalcTickPositions(0, v, p, 1e-300, 0));  // an index past 64 bits
  EXPECT_FALSE(s->CalcTickPositions(0, v, p, -1, 0));
  EXPECT_FALSE(s->CalcTickPositions(0, v, p, 0, 0));
  EXPECT_TRUE(s->CalcTickPositions(0, v, p, 10, 0));
  EXPECT_EQ(status.size(), 1u);
}

// ---------------------------------------------------------------- arrow

TEST_F(ChartSpaceTest, ArrowSegmentsOfTheEightDirections) {
  struct Row {
    uint8_t dir;
    TFRect seg;  // tail X, tail Y, tip X, tip Y
  };
  // 100 x 20 pixels at (0, 0): L 0, T 0, R 99, B 19, centre (49, 9).
  const Row rows[] = {
      {0, {49, 19, 49, 0}}, {1, {0, 19, 99, 0}}, {2, {0, 9, 99, 9}}, {3, {0, 0, 99, 19}},
      {4, {49, 0, 49, 19}}, {5, {99, 0, 0, 19}}, {6, {99, 9, 0, 9}}, {7, {99, 19, 0, 0}},
  };
  for (const Row& r : rows) {
    auto* a = Keep(NewComp<TN_UDSArrow>("A"));
    a->GetStaticCSArrow()->SADirection = r.dir;
    Run(a, {0, 0, 99, 19});
    const TFRect s = a->GetCurCSArrow()->SASegment.Get();
    EXPECT_EQ(R(s), R(r.seg)) << int(r.dir);
  }
  // Through a point (bit 1): the point in pixels from the left-top corner.
  auto* a = Keep(NewComp<TN_UDSArrow>("A"));
  TN_CSArrow& c = *a->GetStaticCSArrow();
  c.SAFlags = 2;
  c.SAPoint1 = {30, 5, N_msuPixels, N_msuPixels, {}};
  c.SADirection = 0;
  Run(a, {10, 10, 109, 29});
  EXPECT_EQ(R(a->GetCurCSArrow()->SASegment.Get()), R({40, 29, 40, 10}));
  // From point to point (bit 2): canvas pixels as given.
  c.SAFlags = 4;
  c.SAPoint2 = {70, 25, N_msuPixels, N_msuPixels, {}};
  Run(a, {10, 10, 109, 29});
  EXPECT_EQ(R(a->GetCurCSArrow()->SASegment.Get()), R({30, 5, 70, 25}));
}

TEST_F(ChartSpaceTest, ArrowPolygonAndWhatDrawsNothing) {
  auto* a = Keep(NewComp<TN_UDSArrow>("A"));
  TN_CSArrow& c = *a->GetStaticCSArrow();
  c.SADirection = 2;  // right through the middle of 20..219 x 40..79 (Y 59)
  c.SATailWidth = 4;
  c.SAHeadWidth = 20;
  c.SAShaftLength = 30;
  c.SAHeadLength = 30;
  Run(a, {20, 40, 219, 79});
  const QImage img = Image();
  auto black = [&](int x, int y) { return (img.pixel(x, y) & 0xFFFFFF) == 0; };
  EXPECT_TRUE(black(22, 59));    // the shaft at the tail
  EXPECT_FALSE(black(22, 55));   // outside the shaft's 4 pixels
  EXPECT_TRUE(black(195, 51));   // inside the head, wider than the shaft
  EXPECT_TRUE(black(217, 59));   // near the tip
  EXPECT_FALSE(black(217, 52));  // the head narrows to the tip
  EXPECT_FALSE(black(100, 45));
  // The polygon: 8 points from tail corner to tail corner through the tip.
  Clear();
  c.SADirection = 8;  // no such direction
  c.SASegment = TFRect{1, 2, 3, 4};
  Run(a, {20, 40, 219, 79});
  EXPECT_TRUE(White());
  EXPECT_EQ(R(a->GetCurCSArrow()->SASegment.Get()), R({1, 2, 3, 4}));
  c.SAFlags = 4;  // zero length
  c.SAPoint1 = c.SAPoint2 = {50, 50, N_msuPixels, N_msuPixels, {}};
  Run(a, {20, 40, 219, 79});
  EXPECT_TRUE(White());
}

// ---------------------------------------------------------------- axis ticks

struct TicksRow {
  uint8_t axis, xrev;
  double origin, step;
  std::vector<double> given;
  TRect comp;
  std::vector<double> values;
  std::vector<int32_t> coords;
};

TEST_F(ChartSpaceTest, AxisTicksByTheSpaceMapping) {
  const TicksRow rows[] = {
      // 0..100 on pixels 0..100, ticks from pixel 5 to 95: 1 to 9.
      {0, 0, 0, 10, {}, {5, 110, 95, 120}, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {10, 20, 30, 40, 50, 60, 70, 80, 90}},
      // Reversed X: values decrease from left to right.
      {0, 1, 0, 10, {}, {5, 110, 95, 120}, {90, 80, 70, 60, 50, 40, 30, 20, 10}, {10, 20, 30, 40, 50, 60, 70, 80, 90}},
      {0, 0, 5, 25, {}, {0, 110, 100, 120}, {5, 30, 55, 80}, {5, 30, 55, 80}},
      // Explicit values, mapped one by one.
      {0, 0, 0, 10, {0, 12.4, 50}, {0, 110, 100, 120}, {0, 12.4, 50}, {0, 12, 50}},
      // Y ticks run vertically.
      {1, 0, 0, 20, {}, {110, 0, 120, 100}, {0, 20, 40, 60, 80}, {0, 20, 40, 60, 80}},  // Round(4.5) is 4
      // A negative step: nothing.
      {0, 0, 0, -10, {}, {0, 110, 100, 120}, {}, {}},
  };
  for (const TicksRow& r : rows) {
    TN_UD2DSpace* s = Space({0, 0, 100, 100});
    s->GetCurC2DSpace()->DSXReverse = r.xrev;
    auto* t = Keep(NewComp<TN_UDAxisTics>("T"));
    TN_CAxisTics& c = *t->GetStaticCAxisTics();
    c.ATAxis = r.axis;
    c.ATOrigin = r.origin;
    c.ATStep = r.step;
    Ref(c.AT2DSpace, s);
    if (!r.given.empty()) Doubles(c.ATValues, r.given);
    Run(t, r.comp);
    EXPECT_EQ(t->ATTickValues, r.values) << r.origin << " " << r.step;
    ASSERT_EQ(t->ATTickRects.size(), r.coords.size());
    for (size_t i = 0; i < r.coords.size(); ++i) {
      const TFRect& q = t->ATTickRects[i];
      const TFRect want = r.axis == 0
                              ? TFRect{float(r.coords[i]), float(r.comp.Top), float(r.coords[i]), float(r.comp.Bottom)}
                              : TFRect{float(r.comp.Left), float(r.coords[i]), float(r.comp.Right), float(r.coords[i])};
      EXPECT_EQ(R(q), R(want)) << i;
    }
  }
}

TEST_F(ChartSpaceTest, AxisTicksWithoutASpaceWarnOnceAndDrawNothing) {
  auto* t = Keep(NewComp<TN_UDAxisTics>("T"));
  Run(t, {0, 0, 100, 20});
  Run(t, {0, 0, 100, 20});
  EXPECT_EQ(warnings, (std::vector<std::string>{"Warning:  Bad AT2DSpace!"}));
  EXPECT_TRUE(t->ATTickRects.empty());
  EXPECT_TRUE(White());
  // A space without a usable range: nothing, no warning.
  TN_UD2DSpace* s = Space({0, 0, 100, 100}, 5, 5);
  Ref(t->GetStaticCAxisTics()->AT2DSpace, s);
  EXPECT_NO_THROW(Run(t, {0, 0, 100, 20}));
  EXPECT_TRUE(t->ATTickRects.empty());
  EXPECT_EQ(warnings.size(), 1u);
  // A step far below a pixel: refused, reported.
  s->GetCurC2DSpace()->DSX1 = 1e9;
  s->ClearRunTimeFields(0);
  t->GetStaticCAxisTics()->ATStep = 1;
  status.clear();
  Run(t, {0, 0, 100, 20});
  EXPECT_TRUE(t->ATTickRects.empty());
  EXPECT_EQ(status.size(), 1u);
  EXPECT_TRUE(White());
}

// ---------------------------------------------------------------- automatic axis

TEST_F(ChartSpaceTest, AutoAxisZeroMinimalStepBecomesTenLSU) {
  TN_UD2DSpace* s = Space({0, 0, 400, 100});  // 4 pixels a unit; 10 LSU = 10 pixels = 2.5 units
  auto* x = Keep(NewComp<TN_UDAutoAxis>("X"));
  Ref(x->GetStaticCAutoAxis()->AA2DSpace, s);
  Run(x, {0, 120, 400, 140});
  const TN_MScalSize& m = x->GetCurCAutoAxis()->AAMinStep;
  EXPECT_EQ(+m.Value, 10);
  EXPECT_EQ(+m.Unit, N_msuLSU);
  ASSERT_EQ(x->AALabels.size(), 51u);  // step 2
  EXPECT_EQ(x->AALabels[1], "2.00");
  // Without a space: nothing, no message.
  auto* y = Keep(NewComp<TN_UDAutoAxis>("Y"));
  Run(y, {0, 120, 400, 140});
  EXPECT_TRUE(y->AALabels.empty());
  EXPECT_TRUE(warnings.empty());
}

TEST_F(ChartSpaceTest, AutoAxisLinePointsToGrowingValuesAndLabelsSitOutside) {
  struct Row {
    TRect axis;
    uint8_t xrev, yrev;
    bool tipAfterTail;  // along the axis
    TN_StrPosParams pos;
  };
  // Space 100..300 x 100..200; label gap 3 LSU, ticks 2 before and 4 after.
  const Row rows[] = {
      {{100, 210, 300, 230}, 0, 0, true, {0, 3, 50, 0, 0}},    // below, X
      {{100, 210, 300, 230}, 1, 0, false, {0, 3, 50, 0, 0}},   // below, X reversed
      {{100, 70, 300, 90}, 0, 0, true, {0, -3, 50, 100, 0}},   // above
      {{60, 100, 80, 200}, 0, 0, true, {-3, 0, 100, 50, 0}},   // left, Y grows downwards
      {{60, 100, 80, 200}, 0, 1, false, {-3, 0, 100, 50, 0}},  // left, Y reversed: upwards
      {{320, 100, 340, 200}, 0, 1, false, {3, 0, 0, 50, 0}},   // right
  };
  for (const Row& r : rows) {
    TN_UD2DSpace* s = Space({100, 100, 300, 200});
    s->GetCurC2DSpace()->DSXReverse = r.xrev;
    s->GetCurC2DSpace()->DSYReverse = r.yrev;
    auto* x = Keep(NewComp<TN_UDAutoAxis>("X"));
    TN_CAutoAxis& c = *x->GetStaticCAutoAxis();
    Ref(c.AA2DSpace, s);
    c.AALabelGap = 3;
    c.AATickBefore = 2;
    c.AATickAfter = 4;
    c.AAGap = 5;
    c.AAMinStep = {30, N_msuPixels, {}};
    c.AAHeadWidth = 3, c.AAShaftLength = 4, c.AAHeadLength = 4;
    Run(x, r.axis);
    const bool vert = r.axis.Left < 100 || r.axis.Left > 300;
    const bool before = r.axis.Left < 100 || r.axis.Top < 100;
    const TFRect& l = x->AALine;
    if (vert) {
      EXPECT_EQ(l.Left, l.Right);
      EXPECT_EQ(l.Left, before ? 95 : 305);
      EXPECT_EQ(l.Bottom > l.Top, r.tipAfterTail) << r.axis.Left;
    } else {
      EXPECT_EQ(l.Top, l.Bottom);
      EXPECT_EQ(l.Top, before ? 95 : 205);
      EXPECT_EQ(l.Right > l.Left, r.tipAfterTail) << r.axis.Top;
    }
    ASSERT_FALSE(x->AAAnchors.empty());
    for (size_t i = 0; i < x->AAAnchors.size(); ++i) {
      const TFRect& t = x->AATickSegs[i];
      const TPoint a = x->AAAnchors[i];
      // The anchor is the tick's outer end: 2 before, 4 after the line.
      if (vert)
        EXPECT_EQ(a.X, before ? 93 : 309);
      else
        EXPECT_EQ(a.Y, before ? 93 : 209);
      EXPECT_TRUE((a.X == t.Left && a.Y == t.Top) || (a.X == t.Right && a.Y == t.Bottom));
    }
    const TN_StrPosParams& p = x->AALabelPos;
    EXPECT_EQ(p.SPPosX, r.pos.SPPosX);
    EXPECT_EQ(p.SPPosY, r.pos.SPPosY);
    EXPECT_EQ(p.SPShiftX, r.pos.SPShiftX);
    EXPECT_EQ(p.SPShiftY, r.pos.SPShiftY);
  }
}

TEST_F(ChartSpaceTest, AutoAxisWithOneTickOrdersByTheRangeEnds) {
  for (uint8_t rev : {0, 1}) {
    TN_UD2DSpace* s = Space({100, 100, 300, 200}, 0.3, 0.9);
    s->GetCurC2DSpace()->DSXReverse = rev;
    auto* x = Keep(NewComp<TN_UDAutoAxis>("X"));
    TN_CAutoAxis& c = *x->GetStaticCAutoAxis();
    Ref(c.AA2DSpace, s);
    c.AAMinStep = {10, N_msuSpecial1, {}};  // capped at a range / 2.15: step 0.5
    c.AAFlags = 1;
    Run(x, {100, 210, 300, 230});
    ASSERT_EQ(x->AALabels, (std::vector<std::string>{"0.50"}));
    EXPECT_EQ(x->AALine.Right > x->AALine.Left, rev == 0);
  }
}

}  // namespace
