// The linear histogram (groups by rows or columns, stacked percentages, a
// base above values, bars outside the range, element styles with bands
// across the parent and grandparent, decoration strings of every phase
// with their colours) and the pie chart (angles, order, direction, merged
// small sectors, the odd-ellipse trim, percentages), with the rectangles,
// label points and sector values against golden files.
#include <gtest/gtest.h>

#include <cmath>

#include "chart_fixture.h"

namespace {

struct ChartHistTest : ChartTest {
  // A histogram on pixels 0..199 x 0..100 (one pixel a unit along Y,
  // values growing upwards), the given values in a matrix of cols columns.
  TN_UD2DLinHist* Hist(std::initializer_list<double> v, int32_t cols, uint8_t flags = N_lhfDrawBars) {
    auto* h = Keep(NewComp<TN_UD2DLinHist>("H"));
    TN_R2DLinHist& p = *h->GetStaticParams();
    p.C2DSpace.DSYReverse = 1;
    p.C2DLinHist.LHFlags = flags;
    Doubles(p.C2DLinHist.LHValues, v, cols);
    return h;
  }
  // The colour at a pixel as 0x00BBGGRR.
  int32_t Px(int x, int y) {
    const QRgb c = Image().pixel(x, y);
    return qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16);
  }
  static TN_CPanel& Panel(K_PackedArray& slot, int32_t fill) {
    auto& p = *static_cast<TN_CPanel*>(Records(slot, "TN_CPanel", 1)->ElemPtr(0));
    p.FillColor = fill;
    p.BorderColor = -1;
    return p;
  }
};

TEST_F(ChartHistTest, GroupsByRowsOrColumnsKeepTheElementIndex) {
  for (uint8_t flags : {uint8_t(N_lhfDrawBars), uint8_t(N_lhfDrawBars | N_lhfColumnGroups)}) {
    TN_UD2DLinHist* h = Hist({10, 20, 30, 40, 50, 60}, 3, flags);
    Run(h, {0, 0, 199, 100});
    const bool cols = flags & N_lhfColumnGroups;
    EXPECT_EQ(h->LHNumGroups, cols ? 3 : 2);
    EXPECT_EQ(h->LHGroupRects.size(), cols ? 3u : 2u);
    ASSERT_EQ(h->LHBarRects.size(), 6u);
    for (int k = 0; k < 6; ++k) {
      const TFRect& b = h->LHBarRects[size_t(k)];
      EXPECT_FLOAT_EQ(b.Bottom - b.Top, 10.0f * (k + 1)) << "element " << k << " flags " << int(flags);
      EXPECT_EQ(b.Bottom, 100) << k;
      // The bar lies inside its group: row k / 3 or column k % 3.
      const TFRect& g = h->LHGroupRects[size_t(cols ? k % 3 : k / 3)];
      EXPECT_GE(b.Left, g.Left) << k;
      EXPECT_LE(b.Right, g.Right) << k;
    }
    // The user X range became the pixel offsets along the category axis.
    EXPECT_EQ(+h->GetCurC2DSpace()->DSX1, 199);
  }
}

TEST_F(ChartHistTest, StackedBarsBasesAndTheRange) {
  struct Row {
    uint8_t flags;
    double base, y0;
    std::vector<double> values;
    std::vector<std::pair<float, float>> bars;  // value ranges (lo, hi) of the bars; lo > hi: not set
  };
  const Row rows[] = {
      {N_lhfDrawBars | N_lhfStacked | N_lhfPercent, 0, 0, {1, 1, 2}, {{0, 25}, {25, 50}, {50, 100}}},
      {N_lhfDrawBars | N_lhfStacked, 10, 0, {5, 20, 30}, {{10, 15}, {15, 35}, {35, 65}}},
      {N_lhfDrawBars | N_lhfStacked | N_lhfPercent, 0, 0, {0, 0}, {{0, 0}, {0, 0}}},  // sum 0: divisor 1
      {N_lhfDrawBars, 50, 0, {20, 80}, {{20, 50}, {50, 80}}},                         // below and above the base
      {N_lhfDrawBars, 0, 10, {5, 50, 150}, {{1, 0}, {10, 50}, {10, 100}}},            // out, clipped, clipped
      {N_lhfDrawBars, 120, 0, {130}, {{1, 0}}},                                       // above the range
  };
  for (const Row& r : rows) {
    TN_UD2DLinHist* h = Hist({}, 0, r.flags);
    TN_R2DLinHist& p = *h->GetStaticParams();
    Doubles(p.C2DLinHist.LHValues, r.values, int32_t(r.values.size()));
    p.C2DLinHist.LHBaseValue = r.base;
    p.C2DSpace.DSY0 = r.y0;
    Run(h, {0, 0, 199, 100});
    ASSERT_EQ(h->LHBarRects.size(), r.bars.size());
    // Pixel Y of a value: 100 - (v - y0) * 100 / (100 - y0).
    auto y = [&](double v) { return float(100 - (v - r.y0) * 100 / (100 - r.y0)); };
    for (size_t i = 0; i < r.bars.size(); ++i) {
      const TFRect& b = h->LHBarRects[i];
      if (r.bars[i].first > r.bars[i].second) {
        EXPECT_EQ(R(b), "(not set)") << i;
        continue;
      }
      EXPECT_NEAR(b.Bottom, y(r.bars[i].first), 1e-4) << i << " flags " << int(r.flags);
      EXPECT_NEAR(b.Top, y(r.bars[i].second), 1e-4) << i << " flags " << int(r.flags);
    }
  }
  // Without rows or with a bad range: nothing, nothing raised.
  TN_UD2DLinHist* e = Hist({}, 1);
  Run(e, {0, 0, 199, 100});
  EXPECT_TRUE(e->LHBarRects.empty());
  TN_UD2DLinHist* d = Hist({1, 2}, 2);
  d->GetStaticParams()->C2DSpace.DSY1 = -5;
  EXPECT_NO_THROW(Run(d, {0, 0, 199, 100}));
  EXPECT_TRUE(d->LHBarRects.empty());
}

TEST_F(ChartHistTest, ElementStylesDrawBandsAcrossParentAndGrandparent) {
  struct Row {
    int32_t styleFlags;
    int32_t topOfBand;  // the top edge of the band's rectangle
  };
  // Grandparent 0..399 x 0..299, parent 0..399 x 20..279, histogram 40..359 x 60..239.
  const Row rows[] = {{0, 60}, {2, 20}, {4, 0}};
  for (const Row& r : rows) {
    Clear();
    auto* grand = Keep(NewComp<TN_UDCompVis>("Grand"));
    auto* parent = NewComp<TN_UDCompVis>("Parent");
    grand->AddOneChild(parent);
    TN_UD2DLinHist* h = Hist({50, 50}, 2);
    Prep(grand, {0, 0, 399, 299});
    Prep(parent, {0, 20, 399, 279}, grand);
    TN_C2DLinHist& c = h->GetStaticParams()->C2DLinHist;
    Ints(c.LHColors, {0x0000FF});  // red bars
    TK_RArray* styles = Records(c.LHStyles, "TN_C2DLHStyle", 1);
    auto& s = *static_cast<TN_C2DLHStyle*>(styles->ElemPtr(0));
    s.LHSFlags = r.styleFlags;
    s.LHSFillColor = 0x00FF00;     // the bar green instead
    Panel(s.LHSPanel, 0xFF0000);   // a blue band
    Bytes(c.LHStyleInds, {0, 1});  // the second bar only
    c.LHStyleIndMode = 1;
    Run(h, {40, 60, 359, 239}, parent);
    const TFRect b0 = h->LHBarRects[0], b1 = h->LHBarRects[1];
    const int x1 = int((b1.Left + b1.Right) / 2), x0 = int((b0.Left + b0.Right) / 2);
    EXPECT_EQ(Px(x0, 230), 0x0000FF) << "first bar: plain colour";
    EXPECT_EQ(Px(x1, 230), 0x00FF00) << "second bar: the style's fill";
    EXPECT_EQ(Px(x1, r.topOfBand + 2), 0xFF0000) << r.styleFlags;
    if (r.topOfBand > 0) {
      EXPECT_EQ(Px(x1, r.topOfBand - 2), 0xFFFFFF) << r.styleFlags;
    }
    EXPECT_EQ(Px(x0, r.topOfBand + 2), 0xFFFFFF) << "no band behind the first bar";
  }
}

TEST_F(ChartHistTest, DecorationColoursByModeAndPhases) {
  struct Row {
    uint8_t colorMode;
    int which;  // 0 LHBarGroupDecor, 1 LHBarDecor, 2 LHElemDecor
    const char* str;
    int32_t want;  // colour at the centre of bar 1 (group 0, bar 1, element 1)
  };
  // LHColors2: 0x000011 + index * 0x100 (group 0, bar 1, element 1 differ by the other lookups).
  const Row rows[] = {
      {1, 0, "B0", 0x000011},     // the group's colour
      {0, 1, "C0", 0x000111},     // the bar's colour
      {2, 2, "D0", 0x000111},     // the element's colour (element 1)
      {0, 0, "B0", 0xAAAAAA},     // group lookup in bar mode: the default band colour
      {1, 1, "b0 d1", 0x00AA00},  // phase 3 after phase 1; attribute 1 has its own colour
      {1, 1, "B5 B0", 0xFFFFFF},  // a record past the attributes ends the string
      {1, 1, "X0 B", 0xFFFFFF},   // no phase X, a token of one character
      {1, 1, "A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 B0", 0xFFFFFF},  // past 20 tokens
      {1, 1, "A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0 B0", 0xAAAAAA},     // the 20th
  };
  for (const Row& r : rows) {
    Clear();
    TN_UD2DLinHist* h = Hist({40, 60, 80}, 3, 0);  // bars laid out, not drawn
    TN_C2DLinHist& c = h->GetStaticParams()->C2DLinHist;
    c.LHColor2Mode = r.colorMode;
    Ints(c.LHColors2, {0x000011, 0x000111, 0x000211});
    Strings(c.LHDecorStrs, {r.str});
    K_PackedArray& slot = r.which == 0 ? c.LHBarGroupDecor : r.which == 1 ? c.LHBarDecor : c.LHElemDecor;
    Bytes(slot, {0});
    TK_RArray* attrs = Records(c.LHBandAttrs, "TN_LHBandAttr", 2);
    auto* a = static_cast<TN_LHBandAttr*>(attrs->ElemPtr(0));
    a[0].BAPanel.FillColor = -2;  // the decoration colour
    a[0].BAPanel.BorderColor = -1;
    a[1].BAPanel.FillColor = 0x00AA00;
    a[1].BAPanel.BorderColor = -1;
    Run(h, {0, 0, 199, 100});
    const TFRect b = h->LHBarRects[1];
    EXPECT_EQ(Px(int((b.Left + b.Right) / 2), 90), r.want) << r.str << " mode " << int(r.colorMode);
  }
}

TEST_F(ChartHistTest, GroupDecorationsAndBandKinds) {
  // Phase 0 behind the bars, phase 4 over them; kind 1 spans the component
  // across the group's width, kind 4 draws nothing.
  TN_UD2DLinHist* h = Hist({40, 60, 80, 20}, 2, N_lhfDrawBars);
  TN_C2DLinHist& c = h->GetStaticParams()->C2DLinHist;
  c.LHColor2Mode = 1;
  Ints(c.LHColors2, {0x00CCCC, 0xCC00CC});
  Ints(c.LHColors, {0x0000FF});
  Strings(c.LHDecorStrs, {"A0", "E1 A2"});
  Ints(c.LHGroupDecor, {0, 1});
  TK_RArray* attrs = Records(c.LHBandAttrs, "TN_LHBandAttr", 3);
  auto* a = static_cast<TN_LHBandAttr*>(attrs->ElemPtr(0));
  a[0].BAKind = 1;
  a[0].BAPanel.FillColor = -2;
  a[0].BAPanel.BorderColor = -1;
  a[1].BAKind = 0;
  a[1].BAPanel.FillColor = -1;
  a[1].BAPanel.BorderColor = -2;  // a frame in the group's colour over the bars
  a[1].BAPanel.BorderWidth = 3;
  a[2].BAKind = 4;
  a[2].BAPanel.FillColor = 0x000000;
  Run(h, {0, 0, 199, 100});
  const TFRect g0 = h->LHGroupRects[0], g1 = h->LHGroupRects[1], b0 = h->LHBarRects[0];
  EXPECT_EQ(Px(int(g0.Left + 2), 5), 0x00CCCC);                // band of group 0 behind
  EXPECT_EQ(Px(int((b0.Left + b0.Right) / 2), 95), 0x0000FF);  // the bar over it
  EXPECT_EQ(Px(int((g1.Left + g1.Right) / 2), 1), 0xCC00CC);   // frame of group 1 on top
  EXPECT_EQ(Px(int((g1.Left + g1.Right) / 2), 10), 0xFFFFFF);  // kind 4: nothing
}

TEST_F(ChartHistTest, RectanglesMatchTheGoldenFile) {
  std::ostringstream out;
  struct Row {
    const char* name;
    uint8_t flags, swap;
    TN_CellsDistrParams groups, bars;
  };
  TN_CellsDistrParams gaps{};
  gaps.Gap = {20, N_msuPercents, {}};
  gaps.Margins = {5, 5, N_msuPixels, N_msuPixels, {}};
  TN_CellsDistrParams whole = gaps;
  whole.Flags = N_cdfWholePixels | N_cdfCentre;
  whole.CellSize = {30, N_msuPixels, {}};
  const Row rows[] = {
      {"side by side", N_lhfDrawBars, 0, gaps, {}},
      {"side by side, whole centred cells", N_lhfDrawBars, 0, whole, gaps},
      {"columns as groups", N_lhfDrawBars | N_lhfColumnGroups, 0, gaps, gaps},
      {"stacked", N_lhfDrawBars | N_lhfStacked, 0, gaps, {}},
      {"stacked percent, swapped", N_lhfDrawBars | N_lhfStacked | N_lhfPercent, 1, gaps, {}},
      {"swapped side by side", N_lhfDrawBars, 1, gaps, gaps},
  };
  for (const Row& r : rows) {
    TN_UD2DLinHist* h = Hist({10, -20, 35, 50, 5, 120}, 3, r.flags);
    TN_R2DLinHist& p = *h->GetStaticParams();
    p.C2DSpace.DSSwapXY = r.swap;
    p.C2DSpace.DSY0 = -10;
    p.C2DLinHist.LHGroupCells = r.groups;
    p.C2DLinHist.LHBarCells = r.bars;
    Run(h, {20, 30, 219, 150});
    out << r.name << "\n  groups";
    for (const TFRect& g : h->LHGroupRects) out << " " << R(g);
    out << "\n  bars";
    for (const TFRect& b : h->LHBarRects) out << " " << R(b);
    out << "\n";
  }
  ExpectGolden(out.str(), "chart-histogram-rects.txt");
}

// ---------------------------------------------------------------- pie chart

struct PieRow {
  const char* name;
  std::vector<double> values;
  uint8_t flags;
  float start, minAngle;
  std::vector<std::pair<float, float>> sectors;  // start and angle
  std::vector<double> stored;
};

TEST_F(ChartHistTest, PieSectorsByFlagsAndMinimalAngle) {
  const PieRow rows[] = {
      {"plain", {1, 1, 2}, 0, 0, 0, {{0, 90}, {90, 90}, {180, 180}}, {1, 1, 2}},
      {"by decreasing value", {1, 1, 2}, N_pcfSorted, 0, 0, {{0, 180}, {180, 90}, {270, 90}}, {2, 1, 1}},
      {"clockwise", {1, 1, 2}, N_pcfClockwise, 0, 0, {{-90, 90}, {-180, 90}, {-360, 180}}, {1, 1, 2}},
      {"start angle", {1, 3}, 0, 45, 0, {{45, 90}, {135, 270}}, {1, 3}},
      {"percentages", {1, 1, 2}, N_pcfPercents, 0, 0, {{0, 90}, {90, 90}, {180, 180}}, {25, 25, 50}},
      {"merged", {10, 1, 1}, 0, 0, 45, {{0, 300}, {300, 60}}, {10, 2}},
      {"merged percentages", {10, 1, 1}, N_pcfPercents, 0, 45, {{0, 300}, {300, 60}}, {300 / 3.6, 60 / 3.6}},
      {"minimum reached", {10, 1, 1}, 0, 0, 30, {{0, 300}, {300, 30}, {330, 30}}, {10, 1, 1}},
      {"absolute values", {-1, 3}, 0, 0, 0, {{0, 90}, {90, 270}}, {-1, 3}},
      {"zero sum", {0, 0}, 0, 0, 0, {{0, 180}, {180, 180}}, {0, 0}},
      {"no values", {}, 0, 0, 0, {}, {}},
  };
  for (const PieRow& r : rows) {
    auto* p = Keep(NewComp<TN_UDPieChart>("P"));
    TN_CPieChart& c = *p->GetStaticCPieChart();
    c.PCFlags = r.flags;
    c.PCStartAngle = r.start;
    c.PCMinAngle = r.minAngle;
    if (!r.values.empty()) Doubles(c.PCValues, r.values);
    Run(p, {10, 10, 209, 129});
    ASSERT_EQ(p->PCSectorAngles.size(), r.sectors.size()) << r.name;
    for (size_t i = 0; i < r.sectors.size(); ++i) {
      EXPECT_NEAR(p->PCSectorAngles[i].first, r.sectors[i].first, 1e-3) << r.name << " " << i;
      EXPECT_NEAR(p->PCSectorAngles[i].second, r.sectors[i].second, 1e-3) << r.name << " " << i;
      EXPECT_NEAR(p->PCSectorValues[i], r.stored[i], 1e-9) << r.name << " " << i;
    }
    EXPECT_EQ(p->PCLabelPoints1.size(), r.sectors.size());
    EXPECT_EQ(p->PCLabelPoints2.size(), r.sectors.size());
  }
}

TEST_F(ChartHistTest, PieEllipseTrimAndColours) {
  struct Row {
    TRect r;
    float border;
    TFRect ellipse;
    TFPoint centre;
  };
  // depth = Round(height * 20 / 100), counted with both edges.
  const Row rows[] = {
      {{0, 0, 100, 59}, 1, {0, 0, 100, 46}, {50, 23.5f}},     // 60 high: depth 12; height 47 odd
      {{0, 0, 101, 61}, 1, {0, 0, 100, 48}, {50.5f, 24.5f}},  // width 101 odd: the right edge moves
      {{10, 10, 110, 70}, 4, {12, 12, 108, 56}, {60, 34}},    // border 4: 2 on every side; depth 12
  };
  for (const Row& r : rows) {
    auto* p = Keep(NewComp<TN_UDPieChart>("P"));
    TN_CPieChart& c = *p->GetStaticCPieChart();
    c.PCBorderWidth = r.border;
    Doubles(c.PCValues, {1});
    Run(p, r.r);
    EXPECT_EQ(R(p->PCEllipse), R(r.ellipse)) << r.r.Right;
    EXPECT_EQ(p->PCCenter.X, r.centre.X) << r.r.Right;
    EXPECT_EQ(p->PCCenter.Y, r.centre.Y) << r.r.Right;
  }
  // Colours in turn, the side darker; no colours: the default fill.
  Clear();
  auto* p = Keep(NewComp<TN_UDPieChart>("P"));
  TN_CPieChart& c = *p->GetStaticCPieChart();
  c.PCBorderColor = 0x000000;
  Doubles(c.PCValues, {1, 1});
  Ints(c.PCColors, {0x0000FF, 0x00FF00});
  c.PCSideBright = 50;
  Run(p, {0, 0, 200, 100});
  EXPECT_EQ(Px(150, 30), 0x0000FF);  // upper right: the first sector
  EXPECT_EQ(Px(50, 60), 0x00FF00);   // lower left: the second
  EXPECT_EQ(Px(150, 85), 0x008000);  // its side at half brightness
  EXPECT_EQ(Px(50, 85), 0x008000);
  Clear();
  ChartTest::Put(c.PCColors, nullptr);
  Run(p, {0, 0, 200, 100});
  EXPECT_EQ(Px(150, 30), N_DefFillColor);
}

TEST_F(ChartHistTest, PieLabelPointsAndValuesMatchTheGoldenFile) {
  std::ostringstream out;
  const PieRow rows[] = {
      {"plain", {1, 1, 2}, 0, 0, 0, {}, {}},
      {"sorted clockwise from 90", {1, 2, 3, 4}, N_pcfSorted | N_pcfClockwise, 90, 0, {}, {}},
      {"merged percentages", {10, 1, 1, 0.5}, N_pcfPercents, 30, 45, {}, {}},
  };
  for (const PieRow& r : rows) {
    auto* p = Keep(NewComp<TN_UDPieChart>("P"));
    TN_CPieChart& c = *p->GetStaticCPieChart();
    c.PCFlags = r.flags;
    c.PCStartAngle = r.start;
    c.PCMinAngle = r.minAngle;
    c.PCLabelZoom2 = 1.2f;
    Doubles(c.PCValues, r.values);
    Run(p, {20, 10, 219, 129});
    out << r.name << "\n  centre " << F(p->PCCenter.X) << "," << F(p->PCCenter.Y) << "\n";
    for (size_t i = 0; i < p->PCSectorValues.size(); ++i)
      out << "  value " << F(p->PCSectorValues[i]) << " label1 " << F(p->PCLabelPoints1[i].X) << ","
          << F(p->PCLabelPoints1[i].Y) << " label2 " << F(p->PCLabelPoints2[i].X) << "," << F(p->PCLabelPoints2[i].Y)
          << "\n";
  }
  ExpectGolden(out.str(), "chart-pie-labels.txt");
}

}  // namespace
