// The correlation portrait's picture and legend preparation on a portrait
// of five territories: range bounds, common and given ranges, coinciding
// points, the grid, guide lines, tick steps, the picture size and layout,
// colours by class, the sound ranges of empty and zero-length data, the
// legend blocks, and the shipped template archive with its ini keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/ini_values.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "portrait_fixture.h"
#include "tree/text_archive.h"

namespace {
// Checks what the picture and legend preparation leave in the component tree and in the portrait
// record. The tests mostly run through a table of cases: set flags, ranges or vector values, call
// PrepareComp, then compare points, texts, colours, sizes or parameters with values worked out by
// hand. The contexts and the record are shared by the cases of a test and keep their state between
// passes, so each case sets again what an earlier one may have changed. The last two tests replace
// the built template by the archive named in the ini keys.
std::vector<std::pair<double, double>> Round(const std::vector<TDPoint>& v) {
  std::vector<std::pair<double, double>> r;
  // Three decimals absorb the small errors of the coordinate arithmetic, so whole lists can be
  // compared with EXPECT_EQ.
  for (const TDPoint& p : v) r.emplace_back(std::round(p.X * 1000) / 1000, std::round(p.Y * 1000) / 1000);
  return r;
}
}  // namespace

// A value equal to a bound counts as outside, and one bad coordinate is enough to drop the
// territory. In the third case Alpha goes because its Y is -1e6 and Gamma because its X is 2e6,
// while 999999 in the fourth case is still drawn.
TEST_F(CorPictTest, TerritoriesAtOrBeyondBoundsAreNotDrawn) {
  K_SVLowerBound = -1e6;
  K_SVUpperBound = 1e6;
  TN_SGMLayers sg(nullptr);
  // Each drawn plane enters its marker layer in this group. The count is 1 after each pass that
  // draws, not growing, so a pass replaces the entries of the one before.
  pc.SGroup = &sg;
  struct Case {
    const char* what;
    std::vector<double> x, y;
    std::vector<std::string> texts;  // of plane 0; none: no search entry
  } cases[] = {
      {"all inside", {10, 20, 30, 15, 25}, {1, 2, 3, 4, 5}, {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"}},
      {"X at the upper bound", {10, 1e6, 30, 15, 25}, {1, 2, 3, 4, 5}, {"Alpha", "Gamma", "Delta", "Epsilon"}},
      {"Y at the lower bound, X beyond", {10, 20, 2e6, 15, 25}, {-1e6, 2, 3, 4, 5}, {"Beta", "Delta", "Epsilon"}},
      {"just inside", {999999, 20, 30, 15, 25}, {1, 2, 3, 4, -999999}, {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"}},
      {"nothing left", {1e6, 1e6, 1e6, 1e6, 1e6}, {1, 2, 3, 4, 5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetValues(vx, c.x);
    SetValues(vy, c.y);
    pc.PrepareComp();
    // With no territory left the plane makes no group at all, so there is no marker or point list
    // to look at and the remaining checks are skipped.
    if (c.texts.empty()) {
      EXPECT_EQ(Groups(), 0);
      EXPECT_TRUE(pc.PlaneTexts.empty());
      EXPECT_TRUE(sg.SComps.empty());
      continue;
    }
    ASSERT_EQ(Groups(), 1);
    ASSERT_EQ(pc.PlaneTexts.size(), 1u);
    EXPECT_EQ(pc.PlaneTexts[0], c.texts);
    // Texts and points run in parallel: a dropped territory is missing from both, and the others
    // keep their order.
    EXPECT_EQ(Points(0).size(), c.texts.size());
    ASSERT_EQ(sg.SComps.size(), 1u);
    EXPECT_EQ(sg.SComps[0].SComp, Marker(0));
    EXPECT_EQ(sg.SComps[0].SCFlags, 15);
  }
}

// Covers where the axis ranges come from and what is written back. Own ranges and usable given
// ranges leave the record's four bounds as they were; common ranges overwrite them with the
// computed bounds. Reversed given bounds are put in order for the space only: 50 and -10 become
// -10..50, while the record keeps 50 and -10. Equal bounds on one axis discard the given range of
// both axes.
TEST_F(CorPictTest, RangesGivenCommonOrOwn) {
  struct Case {
    const char* what;
    uint16_t flags;
    float given[4];   // X lower, Y lower, X upper, Y upper
    double rect[4];   // the 2D space's X0, X1, Y0, Y1
    float stored[4];  // the record's given ranges afterwards
  } cases[] = {
      {"own ranges from the attributes", 0, {1, 2, 3, 4}, {0, 40, 0, 10}, {1, 2, 3, 4}},
      {"common from the values, 5 % wider", 0x20, {1, 2, 3, 4}, {9, 31, 0.8, 5.2}, {9, 0.8f, 31, 5.2f}},
      {"given ranges", 0x60, {50, 0, -10, 10}, {-10, 50, 0, 10}, {50, 0, -10, 10}},
      {"given X bounds equal: common", 0x60, {7, 0, 7, 10}, {9, 31, 0.8, 5.2}, {9, 0.8f, 31, 5.2f}},
      {"given Y bounds equal: common", 0x60, {0, 3, 40, 3}, {9, 31, 0.8, 5.2}, {9, 0.8f, 31, 5.2f}},
  };
  auto* s2 = dynamic_cast<TN_UD2DSpace*>(pc.CorPict2DComp);
  ASSERT_NE(s2, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFlags(c.flags);
    // Set again for each case, because a pass with common ranges stores its own bounds in these
    // fields.
    Ranges(c.given[0], c.given[1], c.given[2], c.given[3]);
    pc.PrepareComp();
    const TN_C2DSpace* d = s2->GetStaticC2DSpace();
    EXPECT_NEAR(d->DSX0, c.rect[0], 1e-9);
    EXPECT_NEAR(d->DSX1, c.rect[1], 1e-9);
    EXPECT_NEAR(d->DSY0, c.rect[2], 1e-9);
    EXPECT_NEAR(d->DSY1, c.rect[3], 1e-9);
    // The four bounds lie one after another as floats, in the order X lower, Y lower, X upper, Y
    // upper. The expected rectangle is ordered differently, both X bounds first.
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(GetF(Rec(), K_cpoXLower + 4 * k), c.stored[k]) << k;
    // Every point lies where the range puts it.
    const auto pts = Points(0);
    ASSERT_EQ(pts.size(), 5u);
    // The space is 100 x 100 and the upper Y bound is at the top. With ranges 0..40 and 0..10 the
    // third territory, at (30, 3), lies at X = 30 * 2.5 = 75 and Y = (10 - 3) * 10 = 70.
    const double xs = 100 / (d->DSX1 - d->DSX0), ys = 100 / (d->DSY1 - d->DSY0);
    EXPECT_NEAR(pts[2].X, (30 - d->DSX0) * xs, 1e-4);
    EXPECT_NEAR(pts[2].Y, (d->DSY1 - 3) * ys, 1e-4);
  }
}

// Points with equal X and Y are moved apart by steps of DispStep in value units. The last one of a
// group stays in place and those before it take ring places from (1, -1) onwards. In the third
// case elements 0 and 2 form one group and 1 and 3 another, so each group starts its ring anew;
// element 4 differs in Y and stays alone.
TEST_F(CorPictTest, CoincidingPointsSpreadAroundRings) {
  TN_SGMLayers sg(nullptr);
  pc.SGroup = &sg;
  SetFlags(K_cpfSpread);  // own ranges 0..40 and 0..10: 2.5 and 10 per unit
  pc.DispStep = 1;
  struct Case {
    const char* what;
    std::vector<double> x, y;
    std::vector<std::pair<double, double>> offsets;  // in value units, per element
  } cases[] = {
      {"three of five coincide", {5, 5, 5, 20, 30}, {2, 2, 2, 3, 4}, {{1, -1}, {1, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {"all five coincide", {8, 8, 8, 8, 8}, {5, 5, 5, 5, 5}, {{1, -1}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}},
      {"two groups, order by X then Y", {9, 3, 9, 3, 9}, {1, 1, 1, 1, 0}, {{1, -1}, {1, -1}, {0, 0}, {0, 0}, {0, 0}}},
      {"none coincide", {1, 2, 3, 4, 5}, {1, 1, 1, 1, 1}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetValues(vx, c.x);
    SetValues(vy, c.y);
    pc.PrepareComp();
    std::vector<std::pair<double, double>> want;
    // The offset is added in value units before scaling. The first element of the first case, (5,
    // 2) moved by (1, -1), is expected at X = 6 * 2.5 = 15 and Y = (10 - 2 + 1) * 10 = 90.
    for (int i = 0; i < kN; ++i)
      want.emplace_back((c.x[size_t(i)] + c.offsets[size_t(i)].first) * 2.5,
                        (10 - c.y[size_t(i)] - c.offsets[size_t(i)].second) * 10);
    EXPECT_EQ(Round(Points(0)), Round([&] {
                std::vector<TDPoint> w;
                for (auto& p : want) w.push_back({p.first, p.second});
                return w;
              }()));
    ASSERT_NE(Marker(0), nullptr);
    EXPECT_EQ(Marker(0)->GetStaticParams()->CCoords.CCPlaceMode, 4);
    ASSERT_EQ(sg.SComps.size(), 1u);
    EXPECT_EQ(sg.SComps[0].SCFlags, 31);
  }
  // These calls use the points of the last case, where X is 1 to 5 and Y is 1 throughout, so they
  // have to follow the loop. The result is -1, 0 or 1.
  EXPECT_EQ(pc.ComparePoints(0, 1), -1);  // (1, 1) before (2, 1)
  EXPECT_EQ(pc.ComparePoints(1, 1), 0);
  EXPECT_EQ(pc.ComparePoints(4, 3), 1);
}

// Territories whose values fall into the same grid cell become one point in the middle of the
// cell, with their names joined by line breaks. With step 10, X values 10 and 15 both lie in the
// cell 10..20 and go to 15, so Alpha and Delta share a point. The points come in the order of each
// cell's first territory.
TEST_F(CorPictTest, GridJoinsTerritoriesOfOneCell) {
  SetFlags(K_cpfGrid);
  const double g = 10;
  std::memcpy(Rec() + K_cpoGridStep, &g, 8);
  // The bit is added to the flag byte, which keeps the bit that enables the plane.
  Plane(0)[0] |= 0x8;  // labels
  PutF(Plane(0), K_cppLabelW, 30);
  PutF(Plane(0), K_cppLabelH, 12);
  pc.PrepareComp();
  // X 10 20 30 15 25 -> cells 15 25 35 15 25, Y 1..5 -> 5.
  ASSERT_EQ(pc.PlaneTexts.size(), 1u);
  EXPECT_EQ(pc.PlaneTexts[0], (std::vector<std::string>{"Alpha\r\nDelta", "Beta\r\nEpsilon", "Gamma"}));
  // All Y values are moved to 5, the middle of the cell 0..10, which is (10 - 5) * 10 = 50 in the
  // space.
  EXPECT_EQ(Round(Points(0)), Round({{15 * 2.5, 50}, {25 * 2.5, 50}, {35 * 2.5, 50}}));
  const TFPoint ms = Marker(0)->GetStaticCMapLayer()->MLSignSize;  // template 0: 4 x 6
  // The vertical shift depends on the number of names. With the 4 x 6 marker a label with one name
  // is shifted by 3, half the marker height, and one with two names by 0; the horizontal shift is
  // 2 for both.
  struct Label {
    const char* name;
    const char* text;
    float dy;
  } labels[] = {{"L1", "Alpha\r\nDelta", ms.Y / 2 - ms.Y / 2},
                {"L2", "Beta\r\nEpsilon", ms.Y / 2 - ms.Y / 2},
                {"L3", "Gamma", ms.Y / 2}};
  for (const Label& l : labels) {
    auto* tb = dynamic_cast<TN_UDTextBox*>(Child(Group(0), l.name));
    ASSERT_NE(tb, nullptr) << l.name;
    EXPECT_EQ(tb->ObjAliase.str(), l.text);
    EXPECT_EQ(tb->GetStaticParams()->CTextBox.TBText.Str(), l.text);
    const TFPoint sh = tb->GetStaticParams()->CCoords.CCShift;
    EXPECT_FLOAT_EQ(sh.X, ms.X / 2);
    EXPECT_FLOAT_EQ(sh.Y, l.dy);
    const TFPoint sz = tb->GetStaticParams()->CCoords.CCSize;
    EXPECT_FLOAT_EQ(sz.X, 30);
    EXPECT_FLOAT_EQ(sz.Y, 12);
    // The style of symbol 0 gives the text colour.
    EXPECT_EQ(int32_t(tb->GetStaticParams()->CTextBox.TBTextColor), 0x101010);
  }
  // Three cells are occupied, so the label numbers end at 3 although there are five territories.
  EXPECT_EQ(Child(Group(0), "L4"), nullptr);
  // Under a grid the tick lines of both axes take the grid step, so they coincide with the cell
  // borders.
  EXPECT_EQ(ParD("XTickLinesStep"), 10);
  EXPECT_EQ(ParD("YTickLinesStep"), 10);
}

// With both offsets zero the label is shifted by half the marker, 2 and 3 for the 4 x 6 template.
// As soon as one offset is nonzero both are taken as given: (7, 0) gives a vertical shift of 0,
// not 3.
TEST_F(CorPictTest, SinglePointLabelsTakeNamesAndOffsets) {
  Plane(0)[0] |= 0x8;
  struct Case {
    float dx, dy;
    float wantX, wantY;
  } cases[] = {{0, 0, 2, 3}, {7, 0, 7, 0}, {0, -2, 0, -2}};
  for (const Case& c : cases) {
    PutF(Plane(0), K_cppLabelDX, c.dx);
    PutF(Plane(0), K_cppLabelDY, c.dy);
    pc.PrepareComp();
    for (int i = 0; i < kN; ++i) {
      auto* tb = dynamic_cast<TN_UDTextBox*>(Child(Group(0), "L" + std::to_string(i + 1)));
      ASSERT_NE(tb, nullptr);
      EXPECT_EQ(tb->ObjAliase.str(), pc.PlaneTexts[0][size_t(i)]);
      const TFPoint pos = tb->GetStaticParams()->CCoords.CCPos, sh = tb->GetStaticParams()->CCoords.CCShift;
      // The box stands at the point itself and the offset is kept apart in the shift, so changing
      // the offset does not move the position.
      EXPECT_NEAR(pos.X, Points(0)[size_t(i)].X, 1e-4);
      EXPECT_NEAR(pos.Y, Points(0)[size_t(i)].Y, 1e-4);
      EXPECT_FLOAT_EQ(sh.X, c.wantX);
      EXPECT_FLOAT_EQ(sh.Y, c.wantY);
    }
  }
}

// The six points are three lines in fixed order: equal values, the vertical middle line, the
// horizontal middle line. The number of points stays six, and a line that is not shown has both
// ends at (-200, -200), outside the 100 x 100 space.
TEST_F(CorPictTest, GuideLines) {
  struct Case {
    const char* what;
    uint16_t flags;
    float given[4];
    std::vector<std::pair<double, double>> pts;
  } cases[] = {
      {"no lines", K_cpfGivenRange, {0, 0, 10, 10}, std::vector<std::pair<double, double>>(6, {-200, -200})},
      {"equal values, disjoint ranges",
       K_cpfGivenRange | K_cpfEqualLine,
       {0, 20, 10, 30},
       std::vector<std::pair<double, double>>(6, {-200, -200})},
      {"equal values",
       K_cpfGivenRange | K_cpfEqualLine,
       {0, 0, 10, 20},
       {{0, 100}, {100, 50}, {-200, -200}, {-200, -200}, {-200, -200}, {-200, -200}}},
      {"middle lines: Y only",
       K_cpfGivenRange | K_cpfMiddleLines,
       {0, 0, 10, 20},
       {{-200, -200}, {-200, -200}, {-200, -200}, {-200, -200}, {0, 50}, {100, 50}}},
      {"middle lines: both",
       K_cpfGivenRange | K_cpfMiddleLines,
       {0, 0, 20, 20},
       {{-200, -200}, {-200, -200}, {50, 0}, {50, 100}, {0, 50}, {100, 50}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFlags(c.flags);
    Ranges(c.given[0], c.given[1], c.given[2], c.given[3]);
    pc.PrepareComp();
    EXPECT_EQ(Round(LinePoints()), c.pts);
  }
}

// Axes of similar length share the tick step of the longer one, so X 0..200 and Y 0..100 both use
// the step for 0..200. At four times the length each axis has its own. The cases fix the behaviour
// at the factors 2 and 4 and say nothing about where between them it changes.
TEST_F(CorPictTest, TickStepsSharedUnlessRangesDifferMuch) {
  SetFlags(K_cpfGivenRange);
  // Expected steps and formats come from the library routine itself, so the test checks which
  // range is used for an axis and not the rounding of the step. The count and the units are not
  // needed.
  auto stepOf = [](double lo, double hi) {
    double step = 0;
    int32_t cnt = 0;
    std::string fmt, units;
    K_BuildValuesFormat(step, cnt, fmt, units, lo, hi, "");
    return std::make_pair(step, fmt);
  };
  // If both ranges gave the same step, the cases could not show whether an axis uses its own step
  // or the shared one.
  ASSERT_NE(stepOf(0, 400).first, stepOf(0, 100).first);  // the cases tell the two apart
  struct Case {
    const char* what;
    float given[4];
    std::pair<double, std::string> x, y;
  } cases[] = {
      {"X four times Y", {0, 0, 400, 100}, stepOf(0, 400), stepOf(0, 100)},
      {"X twice Y", {0, 0, 200, 100}, stepOf(0, 200), stepOf(0, 200)},
      {"Y four times X", {0, 0, 100, 400}, stepOf(0, 100), stepOf(0, 400)},
      {"Y twice X", {0, 0, 100, 200}, stepOf(0, 200), stepOf(0, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ranges(c.given[0], c.given[1], c.given[2], c.given[3]);
    pc.PrepareComp();
    EXPECT_DOUBLE_EQ(ParD("XAxisTickStep10"), c.x.first);
    EXPECT_DOUBLE_EQ(ParD("XTickLinesStep"), c.x.first);
    // The finer ticks are half the main step.
    EXPECT_DOUBLE_EQ(ParD("XAxisTickStep5"), c.x.first / 2);
    EXPECT_EQ(ParS("XAxisTickFormat"), c.x.second);
    EXPECT_DOUBLE_EQ(ParD("YAxisTickStep10"), c.y.first);
    EXPECT_DOUBLE_EQ(ParD("YAxisTickStep5"), c.y.first / 2);
    EXPECT_EQ(ParS("YAxisTickFormat"), c.y.second);
  }
}

TEST_F(CorPictTest, TextsAndTickFlagsOnParameters) {
  K_QzSetStr(Rec() + K_cpoCaption, "Portrait");
  K_QzSetStr(Rec() + K_cpoXCaption, "Income");
  K_QzSetStr(Rec() + K_cpoYCaption, "Births");
  // The pass without the flag comes first and leaves 0xFF in both parameters, so the second pass
  // has to write 0 over it and cannot succeed by leaving them alone.
  for (uint16_t f : {uint16_t(0), uint16_t(K_cpfNoTickLines)}) {
    SetFlags(f);
    pc.PrepareComp();
    EXPECT_EQ(ParS("HeaderText"), "Portrait");
    EXPECT_EQ(ParS("XAxisText"), "Income");
    EXPECT_EQ(ParS("YAxisText"), "Births");
    for (const char* n : {"XTickLinesFlag", "YTickLinesFlag"}) {
      TK_RArray* a = pc.CorPictParams->GetStaticUserParValue(n);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(*static_cast<uint8_t*>(a->ElemPtr(0)), f ? 0 : 0xFF) << n;
    }
  }
}

// The layout takes two passes, because the header has to be measured between them. The first pass
// leaves the graph as it was and sets LayoutPending; once the caller has supplied the header size,
// the second fits the picture and places graph and header. A record size of 0 x 0 is taken from
// the head component.
TEST_F(CorPictTest, PictureSizeAndLayout) {
  // Template head 200 x 150, graph at (20, 20) 160 x 110: margins 40 and 40.
  struct Case {
    const char* what;
    uint16_t flags;
    float size[2];    // the record's picture size
    float head[2];    // afterwards
    float graph[4];   // x, y, width, height
    float header[2];  // the shown header's position
  } cases[] = {
      {"size from the head, nothing to fit", 0, {0, 0}, {200, 150}, {20, 20, 160, 110}, {75, 20}},
      {"exact fit", K_cpfFitExact, {0, 0}, {160, 120}, {20, 20, 120, 80}, {55, 20}},
      {"the data proportions", K_cpfFitExact | K_cpfKeepProportion, {0, 0}, {160, 50}, {60, 20, 40, 10}, {55, 20}},
      {"a changed size is fitted into the limits", 0, {300, 150}, {160, 80}, {20, 20, 120, 40}, {55, 20}},
      // the axis header (at its own place, 10 high) with the graph below it
      {"the axis header", K_cpfAxisHeader, {0, 0}, {200, 150}, {20, 10.2f, 160, 119.8f}, {0, 0}},
      {"the header again", 0, {0, 0}, {200, 150}, {20, 20, 160, 110}, {75, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both components are reset because the contexts work on the template itself, so the previous
    // case has left its fitted sizes in them.
    Place(pc.CorPictRComp, 0, 0, 200, 150);
    Place(pc.CorPictGComp, 20, 20, 160, 110);
    SetFlags(c.flags);
    PutF(Rec(), K_cpoWidth, c.size[0]);
    PutF(Rec(), K_cpoHeight, c.size[1]);
    int calls = 0;
    pc.OnSizeChange = [&] { ++calls; };
    // A zero header size is what marks the header as not yet measured and makes the next pass
    // leave the layout pending.
    pc.HeaderHeight = pc.HeaderWidth = 0;
    pc.SelectHeader();  // by flag 0x400, as the editor does
    EXPECT_EQ(pc.CorPictSHComp, c.flags & K_cpfAxisHeader ? pc.CorPictAHComp : pc.CorPictHComp);
    pc.PrepareComp();  // the first pass measures nothing
    EXPECT_TRUE(pc.LayoutPending);
    EXPECT_EQ(CompSizeOf(pc.CorPictGComp).X, 160);
    pc.HeaderHeight = CompSizeOf(pc.CorPictSHComp).Y;
    pc.HeaderWidth = 50;
    pc.PrepareComp();
    EXPECT_FALSE(pc.LayoutPending);
    EXPECT_FLOAT_EQ(GetF(Rec(), K_cpoWidth), c.head[0]);
    EXPECT_FLOAT_EQ(GetF(Rec(), K_cpoHeight), c.head[1]);
    EXPECT_FLOAT_EQ(CompSizeOf(pc.CorPictRComp).X, c.head[0]);
    EXPECT_FLOAT_EQ(CompSizeOf(pc.CorPictRComp).Y, c.head[1]);
    const TFPoint gp = pc.CorPictGComp->GetStaticParams()->CCoords.CCPos, gs = CompSizeOf(pc.CorPictGComp);
    EXPECT_FLOAT_EQ(gp.X, c.graph[0]);
    EXPECT_FLOAT_EQ(gp.Y, c.graph[1]);
    EXPECT_FLOAT_EQ(gs.X, c.graph[2]);
    EXPECT_FLOAT_EQ(gs.Y, c.graph[3]);
    const TFPoint hp = pc.CorPictSHComp->GetStaticParams()->CCoords.CCPos;
    EXPECT_FLOAT_EQ(hp.X, c.header[0]);
    EXPECT_FLOAT_EQ(hp.Y, c.header[1]);
    // The callback is expected exactly when the final size differs from the one stored before the
    // passes, including a size of 0 that was filled in.
    EXPECT_EQ(calls > 0, c.size[0] != c.head[0] || c.size[1] != c.head[1]);
  }
}

TEST_F(CorPictTest, ZVectorColoursPointsByClass) {
  // The second bit lets the Z vector take part. The class boundary is 5, so the Z values 1, 1, 8,
  // 8, 8 give the first colour twice and the second three times.
  Plane(0)[0] = 0x3;
  Slot(Plane(0), K_CorPictSlotZ, vz, az, "Z caption");
  pc.PrepareComp();
  EXPECT_EQ(Colors(0), (std::vector<int32_t>{0x0000FF, 0x0000FF, 0x00FF00, 0x00FF00, 0x00FF00}));
  ASSERT_NE(Marker(0), nullptr);
  // The marker layer refers to the very colour vector that hangs in the group, not to a copy of
  // it, while its fill colour stays that of the plane.
  EXPECT_EQ(Marker(0)->GetStaticCMapLayer()->MLVect[0].Get(), Child(Group(0), "UDColors"));
  EXPECT_EQ(int32_t(Marker(0)->GetStaticCMapLayer()->MLFillColor), 0x112233);
  Plane(0)[0] = 0x1;  // the Z vector takes no part: the plane's colour
  pc.PrepareComp();
  EXPECT_EQ(Colors(0), std::vector<int32_t>(kN, 0x112233));
}

// Output follows the order of the planes, and a marker size in the plane overrides that of the
// symbol's template: plane 1 uses symbol 1, which is 5 x 7, but is drawn 9 x 11. Plane 0 gives no
// size and keeps the template's 4 x 6.
TEST_F(CorPictTest, PlanesDrawnInOrderWithOwnMarkers) {
  Plane(1)[0] = 1;
  PutF(Plane(1), K_cppMarkerW, 9);
  PutF(Plane(1), K_cppMarkerH, 11);
  TN_SGMLayers sg(nullptr);
  pc.SGroup = &sg;
  pc.PrepareComp();
  ASSERT_EQ(Groups(), 2);
  ASSERT_EQ(sg.SComps.size(), 2u);
  EXPECT_EQ(sg.SComps[1].SComp, Marker(1));
  EXPECT_EQ(Marker(1)->GetStaticCMapLayer()->MLSignSize.Get().X, 9);
  EXPECT_EQ(Marker(1)->GetStaticCMapLayer()->MLSignSize.Get().Y, 11);
  EXPECT_EQ(Marker(0)->GetStaticCMapLayer()->MLSignSize.Get().X, 4);  // template 0's size
  EXPECT_EQ(int32_t(Marker(1)->GetStaticCMapLayer()->MLFillColor), 0x445566);
  // Marks absent: made and filled with the X subspace; emptied marks of a
  // plane keep it out.
  TK_RArray* marks = K_GetRArrayAt(Plane(0) + K_cppMarks);
  ASSERT_NE(marks, nullptr);
  EXPECT_EQ(marks->ALength(), kN);
  // A length of 0 is not the same as absent marks: it is kept as an empty selection, and the next
  // pass does not fill it again.
  K_GetRArrayAt(Plane(1) + K_cppMarks)->ASetLength(0);
  pc.PrepareComp();
  EXPECT_EQ(Groups(), 1);
  // A marks subset draws only those.
  marks->ASetLength(2);
  pc.PrepareComp();
  EXPECT_EQ(pc.PlaneTexts[0], (std::vector<std::string>{"Alpha", "Beta"}));
}

// Ranges without any usable value or of zero length must not lead to a division by zero that
// spreads into sizes and positions. Exact fit is switched on in each case, so the picture size is
// computed as well.
TEST_F(CorPictTest, EmptyAndZeroLengthRangesStayFinite) {
  K_SVLowerBound = -1e6;
  K_SVUpperBound = 1e6;
  const double nodata = 2e6;
  struct Case {
    const char* what;
    uint16_t flags;
    bool planeReady;
    std::vector<double> x, y;
    bool xStored, yStored;
  } cases[] = {
      {"no contributing plane", K_cpfCommonRange, false, {10, 20, 30, 15, 25}, {1, 2, 3, 4, 5}, false, false},
      {"Y of special values only",
       K_cpfCommonRange,
       true,
       {10, 20, 30, 15, 25},
       {nodata, nodata, nodata, nodata, nodata},
       true,
       false},
      {"all X equal, common", K_cpfCommonRange, true, {7, 7, 7, 7, 7}, {1, 2, 3, 4, 5}, true, true},
      {"all X equal, own equal limits", 0, true, {7, 7, 7, 7, 7}, {1, 2, 3, 4, 5}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFlags(c.flags | K_cpfFitExact);
    // Four different negative marks, which the data cannot produce as bounds. Finding -1 or -2
    // afterwards means that nothing was stored for that axis.
    Ranges(-1, -2, -3, -4);
    PutF(Rec(), K_cpoWidth, 0);
    PutF(Rec(), K_cpoHeight, 0);
    for (int p = 0; p < 2; ++p)  // a disabled plane contributes too
      K_SetUDRefField(Plane(p) + K_CorPictSlotY + K_CorPictSlotAttrs, c.planeReady ? ay : nullptr, true);
    // With a common range the attribute limits are both 0, so a result taken from them by mistake
    // would not fit the data. Without one both are 7, which makes the own range zero long.
    K_VAttrsRecord(ax)->VMin = K_VAttrsRecord(ax)->VMax = c.flags ? 0.0 : 7.0;
    SetValues(vx, c.x);
    SetValues(vy, c.y);
    pc.HeaderHeight = pc.HeaderWidth = 0;
    // As in the layout test, the first pass runs with an unmeasured header and the second one
    // computes the sizes.
    pc.PrepareComp();
    pc.HeaderHeight = 8;
    pc.HeaderWidth = 40;
    pc.PrepareComp();
    EXPECT_EQ(GetF(Rec(), K_cpoXLower) != -1, c.xStored);
    EXPECT_EQ(GetF(Rec(), K_cpoYLower) != -2, c.yStored);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(GetF(Rec(), K_cpoXLower + 4 * k))) << k;
    EXPECT_TRUE(std::isfinite(GetF(Rec(), K_cpoWidth)));
    EXPECT_TRUE(std::isfinite(GetF(Rec(), K_cpoHeight)));
    EXPECT_GT(GetF(Rec(), K_cpoWidth), 0);
    for (const TDPoint& p : Points(0)) {
      EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
      if (c.x[0] == 7) {
        EXPECT_DOUBLE_EQ(p.X, 50);  // equal values in the middle
      }
    }
    const TFPoint gs = CompSizeOf(pc.CorPictGComp);
    EXPECT_TRUE(std::isfinite(gs.X) && std::isfinite(gs.Y));
  }
}

// The first plane has no Z vector and gives one block with its marker and caption. The second
// gives a text block with the Z caption and then one block for the classes, with a row for each.
TEST_F(CorPictTest, LegendBlocksPerPlane) {
  Plane(1)[0] = 0x3;
  Slot(Plane(1), K_CorPictSlotZ, vz, az, "Z caption");
  K_QzSetStr(Plane(0) + K_cppCaption, "First plane");
  pc.PrepareComp();  // makes the marks
  lc.PrepareComp();
  TN_UDBase* head = lc.LegRComp;
  ASSERT_EQ(head->DirLength(), 2);
  struct Block {
    int32_t points;
    std::vector<std::pair<double, double>> pts;
    float height;
    bool marker;
    std::vector<std::string> labels;
  };
  auto blocks = [&](TN_UDBase* plane) {
    std::vector<Block> r;
    TN_UDBase* m = Child(plane, "Marks");
    for (int i = 0; m && i < m->DirLength(); ++i) {
      TN_UDBase* b = m->DirChild(i);
      EXPECT_EQ(b->ObjName.str(), "LegElems");
      Block k;
      auto* p = dynamic_cast<TN_UDPoints*>(Child(b, "PointsCObj"));
      // -1 tells a block without a points object from one whose object is empty.
      k.points = p ? p->WrkNumItems : -1;
      std::vector<TDPoint> pts;
      for (int32_t j = 0; p && j < p->WrkNumItems; ++j) pts.push_back(p->GetItemPoint(j, 0));
      k.pts = Round(pts);
      k.height = CompSizeOf(b).Y;
      k.marker = false;
      // Labels are drawn by a map layer too, so the layer type decides whether the block has a
      // marker.
      for (int j = 0; j < b->DirLength(); ++j)
        if (auto* ml = dynamic_cast<TN_UDMapLayer*>(b->DirChild(j));
            ml && ml->GetStaticCMapLayer()->MLType == N_mltPoints)
          k.marker = true;
      if (auto* t = K_AsUDVector(Child(b, "UDLabels")))
        for (int32_t j = 0; j < t->VLength(); ++j) k.labels.push_back(K_QzGetStr(t->PElem(j)));
      r.push_back(k);
    }
    return r;
  };
  const auto b0 = blocks(head->DirChild(0));
  ASSERT_EQ(b0.size(), 1u);
  EXPECT_EQ(b0[0].pts, (std::vector<std::pair<double, double>>{{0, 100}}));
  EXPECT_EQ(b0[0].height, 5);
  EXPECT_TRUE(b0[0].marker);
  EXPECT_EQ(b0[0].labels, std::vector<std::string>{"First plane"});
  const auto b1 = blocks(head->DirChild(1));
  ASSERT_EQ(b1.size(), 2u);
  EXPECT_EQ(b1[0].pts, (std::vector<std::pair<double, double>>{{0, 50}}));
  EXPECT_FALSE(b1[0].marker);  // the text block
  EXPECT_EQ(b1[0].labels, std::vector<std::string>{"Z caption"});
  // The two rows lie in the middle of the upper and the lower half of the block, at 25 and 75 of
  // 100.
  EXPECT_EQ(b1[1].pts, (std::vector<std::pair<double, double>>{{1, 25}, {1, 75}}));
  EXPECT_EQ(b1[1].height, 2 * 5);
  EXPECT_TRUE(b1[1].marker);
  EXPECT_EQ(b1[1].labels, (std::vector<std::string>{"low", "high"}));
  auto* cls = K_AsUDVector(Child(Child(Child(head->DirChild(1), "Marks"), "LegElems"), "UDColors"));
  (void)cls;
  // The class block's colours (its own UDColors), the axis names.
  TN_UDBase* classBlock = Child(head->DirChild(1), "Marks")->DirChild(1);
  auto* cv = K_AsUDVector(Child(classBlock, "UDColors"));
  ASSERT_NE(cv, nullptr);
  EXPECT_EQ((std::vector<int32_t>{static_cast<int32_t*>(cv->PData())[0], static_cast<int32_t*>(cv->PData())[1]}),
            (std::vector<int32_t>{0x0000FF, 0x00FF00}));
  EXPECT_EQ(Child(head->DirChild(0), "XName")->ObjAliase.str(), "X caption");
  EXPECT_EQ(Child(head->DirChild(0), "YName")->ObjAliase.str(), "Y caption");
  // Plane marks 4 high, blocks 5 and 15: the plane components grow; the head
  // takes the total + 5.
  const float h0 = CompSizeOf(head->DirChild(0)).Y, h1 = CompSizeOf(head->DirChild(1)).Y;
  EXPECT_EQ(h0, 12 + 1);
  EXPECT_EQ(h1, 12 + 11);
  // Each plane component adds its height and a gap of 2: 13 + 2 + 23 + 2 + 5 = 45.
  EXPECT_EQ(CompSizeOf(head).Y, h0 + 2 + h1 + 2 + 5);
}

// The shipped template archive through the program ini's [QzCorPict] keys
// (the archive's name pointed at the source tree's data folder).
struct CorPictShippedTest : CorPictTest {
  // N_CurMemIni points at this object during the test, so it is a member and lives until TearDown
  // has put the old pointer back.
  p3::TMemIniFile ini;
  p3::TMemIniFile* oldIni = nullptr;
  void SetUp() override {
    CorPictTest::SetUp();
    K_UDTextInit();
    p3::TMemIniFile prog;
    p3::TStringList l;
    l.LoadFromFile(std::string(P3_DATA) + "/p3r.ini");
    prog.SetStrings(l);
    p3::TStringList keys;
    prog.ReadSectionValues("QzCorPict", keys);
    // Stops here if the section was not found or is nearly empty, before a test can fail for that
    // reason further on.
    ASSERT_GT(keys.Count(), 10);
    p3::TStringList out;
    // The keys were read without their section name, so the header line has to be put in front for
    // the section to be found again.
    out.Add("[QzCorPict]");
    for (int i = 0; i < keys.Count(); ++i) out.Add(keys[i]);
    ini.SetStrings(out);
    // Written after SetStrings, so that it replaces the archive name that came with the copied
    // keys.
    ini.WriteString("QzCorPict", "TemplateArchive", std::string(P3_DATA) + "/atlas/corpict.sdt");
    oldIni = N_CurMemIni;
    N_CurMemIni = &ini;
  }
  void TearDown() override {
    N_CurMemIni = oldIni;
    // The loaded templates are freed before the base TearDown, which closes the heap check.
    K_FreeCorPictTemplates();
    CorPictTest::TearDown();
  }
};

// Runs both contexts from initialisation to a finished tree on the archive's own templates. The
// picture part comes first because it also makes the marks of the plane, on the shared record,
// that the legend part then uses.
TEST_F(CorPictShippedTest, ContextsFilledFromTheTemplates) {
  std::vector<std::string> msgs;
  {
    TK_PrepCorPictCompContext c;
    ASSERT_TRUE(K_InitCorPictPictContext(c, msgs));
    EXPECT_TRUE(msgs.empty());
    for (TN_UDBase* o : std::initializer_list<TN_UDBase*>{
             c.CorPictRComp, c.CorPictGComp, c.CorPict2DComp, c.CorPictMRComp, c.CorPictDiagComp, c.CorPictHComp,
             c.CorPictAHComp, c.CorPictRCompPat, c.CorPictGCompPat, c.CorPictParams, c.CorPictSPointTBPat,
             c.CorPictMPointTBPat, c.SFolder, c.TFolder})
      EXPECT_NE(o, nullptr);
    EXPECT_GE(TN_UDBase::DirLength(c.SFolder), 6);
    EXPECT_NE(c.CorPictRComp, c.CorPictRCompPat);  // a working copy
    EXPECT_GT(c.MSMin, 0);
    EXPECT_GT(c.MSMax, c.MSMin);
    c.SetCorPict(rec);
    Plane(0)[0] |= 0x8;
    c.PrepareComp();
    ASSERT_EQ(c.PlaneTexts.size(), 1u);
    EXPECT_EQ(c.PlaneTexts[0].size(), size_t(kN));
    TN_UDBase* g = Child(c.CorPictMRComp, "Group1");
    ASSERT_NE(g, nullptr);
    EXPECT_NE(Child(g, "L5"), nullptr);
    // The same relative path leads to the marks root in the pattern. It must still be empty after
    // the working copy has received its group, or later pictures would start with old points in
    // them.
    TN_UDBase* tmplMarks = c.CorPictRCompPat->GetObjByPath(ini.ReadString("QzCorPict", "CorPictMRCompLPath", ""));
    ASSERT_NE(tmplMarks, nullptr);
    EXPECT_EQ(tmplMarks->DirLength(), 0);  // the template kept
  }
  {
    TK_PrepCorPictLegCompContext c;
    ASSERT_TRUE(K_InitCorPictLegContext(c, msgs));
    EXPECT_TRUE(msgs.empty());
    EXPECT_NE(c.LegMRCompPat, nullptr);
    EXPECT_EQ(c.LegEStep, 5);
    EXPECT_EQ(c.LegFontHeight, 12);
    c.SetCorPict(rec);
    c.PrepareComp();
    // The second plane is disabled, so the legend gets one plane component.
    EXPECT_EQ(c.LegRComp->DirLength(), 1);
  }
}

// Each case points one key at a path that does not exist. Initialisation must return false, leave
// the root component null and report exactly one message, which ends with the path that was looked
// up.
TEST_F(CorPictShippedTest, MissingTemplatesAreReported) {
  struct Case {
    const char* key;
    bool legend;
    const char* msg;
  } cases[] = {
      {"CorPictRCompPat", false, "Отсутствуе головная компонента шаблона представления "},
      {"LegRComp", true, "Отсутствует головная компонента легенды "},
      {"LegPlaneComp", true, "Отсутствует компонента плоскости легенды "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string old = ini.ReadString("QzCorPict", c.key, "");
    ini.WriteString("QzCorPict", c.key, "Nowhere\\Nothing");
    std::vector<std::string> msgs;
    if (c.legend) {
      TK_PrepCorPictLegCompContext lcx;
      EXPECT_FALSE(K_InitCorPictLegContext(lcx, msgs));
      lcx.SetCorPict(rec);
      // Preparing after a failed initialisation is allowed: with a null root there is nothing to
      // fill.
      lcx.PrepareComp();  // the legend stays empty
      EXPECT_EQ(lcx.LegRComp, nullptr);
    } else {
      TK_PrepCorPictCompContext pcx;
      EXPECT_FALSE(K_InitCorPictPictContext(pcx, msgs));
      EXPECT_EQ(pcx.CorPictRComp, nullptr);
    }
    EXPECT_EQ(msgs, std::vector<std::string>{p3::Ru(c.msg) + "Nowhere\\Nothing"});
    // Put back so that the next case fails for its own key alone and again yields a single
    // message.
    ini.WriteString("QzCorPict", c.key, old);
  }
}
