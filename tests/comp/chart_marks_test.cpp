// The text marks: when nothing is drawn, "Not Given", values formatted
// instead of texts, the cut to a width, the X and Y modes 0 to 4 in plain
// and block mode, blocks and attribute records taken by index, and the
// positions taken from each kind of base (histogram groups and bars, pie
// label points, axis ticks, other text marks); the text rectangles against
// a golden file.
#include <gtest/gtest.h>

#include <cmath>

#include "chart_fixture.h"

namespace {

// Each helper call makes a new component, so a case starts from the defaults and not from what the
// case before it set. A test fills the record through C(), calls Run, then reads TMDrawnTexts and
// TMTextRects, which run in parallel with one entry a mark.
struct ChartMarksTest : ChartTest {
  TN_UDTextMarks* Marks() { return Keep(NewComp<TN_UDTextMarks>("M")); }
  static TN_CTextMarks& C(TN_UDTextMarks* m) { return *m->GetStaticCTextMarks(); }
  // The midpoint keeps its fraction, so 100..299 gives 199.5. The Left of a rectangle that is not
  // set holds N_NotAFloat; test for it before using the centre.
  static TFPoint Centre(const TFRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
  // Blocks with the given affixes (flag 1: after the text), place 25 % x 75 %.
  static TN_TextMarkBlock* Blocks(TN_UDTextMarks* m, std::initializer_list<const char*> affixes, uint8_t flags = 1) {
    TK_RArray* a = Records(C(m).TMBlocks, "TN_TextMarkBlock", int32_t(affixes.size()));
    int32_t i = 0;
    for (const char* s : affixes) {
      auto& b = *static_cast<TN_TextMarkBlock*>(a->ElemPtr(i++));
      b.TMBAffix.Assign(s);
      b.TMBFlags = flags;
      // Two different shares, neither of them 50, so that X and Y taken for each other, or a place
      // left in the middle, would move the text visibly.
      b.TMBXPlace = 25;
      b.TMBYPlace = 75;
      // Half of the text lies on each side of the place, so the centre of a text rectangle can be
      // compared with the place itself.
      b.TMBAlignX = b.TMBAlignY = 50;
    }
    return static_cast<TN_TextMarkBlock*>(a->ElemPtr(0));
  }
  // A histogram of two groups of two bars on 0..199 x 200..299, the second
  // bar outside the range.
  TN_UD2DLinHist* Hist() {
    auto* h = Keep(NewComp<TN_UD2DLinHist>("H"));
    TN_R2DLinHist& p = *h->GetStaticParams();
    // With Y reversed the values grow upwards. The range becomes 10..100, since DSY1 keeps its
    // default of 100, so -50 falls outside and the bar with index 1 gets no rectangle.
    p.C2DSpace.DSYReverse = 1;
    p.C2DSpace.DSY0 = 10;
    Doubles(p.C2DLinHist.LHValues, {40, -50, 60, 80}, 2);
    // The group and bar rectangles are a result of the run, so it has to come before the tests
    // compare marks with them.
    Run(h, {0, 200, 199, 299});
    return h;
  }
};

// The number of marks follows its source: two texts give two, seven values give seven although
// there are three texts, four bars give four. The bar without a rectangle keeps its entry with an
// empty text, so the indices of the later marks do not move.
TEST_F(ChartMarksTest, TextsValuesAndWhenNothingIsDrawn) {
  struct Row {
    const char* name;
    std::vector<const char*> texts;
    std::vector<double> data;
    const char* format;
    bool histBars;
    std::vector<std::string> want;
  };
  // Here %f prints two decimals, 3.14159 as 3.14, unlike the six of printf. An empty format and
  // one made for an integer end in the same result, while %.1f is used as given and turns -2 into
  // -2.0.
  const Row rows[] = {
      {"nothing given", {}, {}, "%f", false, {}},
      {"texts only", {"a", "b"}, {}, "%f", false, {"a", "b"}},
      {"rectangles without texts", {}, {}, "%f", true, {"Not Given", "", "Not Given", "Not Given"}},
      {"values win over texts",
       {"x", "y", "z"},
       {3.14159, 1, 2, 3, 4, 5, 6},
       "%f",
       false,
       {"3.14", "1.00", "2.00", "3.00", "4.00", "5.00", "6.00"}},
      {"a user format", {}, {3.14159, -2}, "%.1f", false, {"3.1", "-2.0"}},
      {"an empty format is %f", {}, {3.14159}, "", false, {"3.14"}},
      {"a format for no number", {}, {3.14159}, "%d items", false, {"3.14"}},
  };
  for (const Row& r : rows) {
    Clear();
    TN_UDTextMarks* m = Marks();
    TN_CTextMarks& c = C(m);
    if (!r.texts.empty()) {
      // A row holds a vector, not a braced list, so the array is made empty, then set to its
      // length and filled element by element.
      TK_RArray* a = Strings(c.TMTexts, {});
      a->ASetLength(int32_t(r.texts.size()));
      for (size_t i = 0; i < r.texts.size(); ++i)
        static_cast<K_PackedString*>(a->ElemPtr(int32_t(i)))->Assign(r.texts[i]);
    }
    if (!r.data.empty()) {
      Doubles(c.TMData, r.data);
      c.TMFlags |= N_tmfOwnValues;
    }
    c.TMAttribs.TMAFormat.Assign(r.format);
    if (r.histBars) {
      // The bars supply the number and the places of the marks but no text, which is why the row
      // expects "Not Given".
      Ref(c.TMBaseComp, Hist());
      c.TMFlags |= 0x02;
    }
    Run(m, {0, 0, 399, 199});
    EXPECT_EQ(m->TMDrawnTexts, r.want) << r.name;
    EXPECT_EQ(m->TMTextRects.size(), r.want.size()) << r.name;
  }
}

TEST_F(ChartMarksTest, MaximalWidthCutsWithDots) {
  TN_UDTextMarks* m = Marks();
  Strings(C(m).TMTexts, {"A rather long text that cannot fit", "ok"});
  C(m).TMMaxWidth = 10;
  Run(m, {0, 0, 399, 199});
  // The width is in millimetres at 72 pixels an inch: 10 * 72 / 25.4 is 28.35, rounded to 28.
  const int32_t limit = int32_t(std::lround(10 * 72 / 25.4));  // 28 pixels
  ASSERT_EQ(m->TMDrawnTexts.size(), 2u);
  const std::string& cut = m->TMDrawnTexts[0];
  // An assertion, since with fewer than three characters size() - 3 would wrap round and substr
  // would throw.
  ASSERT_GE(cut.size(), 3u);
  EXPECT_EQ(cut.substr(cut.size() - 3), "...");
  EXPECT_LE(G.DstOCanv->GetStringSize(cut).X, limit);
  EXPECT_EQ(m->TMDrawnTexts[1], "ok");
  EXPECT_LE(m->TMTextRects[0].Right - m->TMTextRects[0].Left, limit + 1);
}

// Mode 0 takes the middle of the component, 199.5 x 149.5. Mode 3 takes the share of the mark's
// cell: two marks split the 200 pixels into cells of 100, so 25 % of the first is 100 + 24.75 =
// 124.75. Mode 4 takes the share of the whole component: 100 + 199 * 0.25 = 149.75.
TEST_F(ChartMarksTest, ModesOfXAndYInPlainAndBlockMode) {
  // The component is 100..299 x 100..199; two marks; place 25 % x 75 %.
  const float L = 100, T = 100, Rt = 299, B = 199, MM = float(72 / 25.4);
  struct Row {
    bool block;
    uint8_t xmode, ymode;
    float x, y;  // the first mark's anchor; NAN: skipped
  };
  // Cells of two marks fill the width (0..99, 100..199) and the height (0..49, 50..99).
  const Row rows[] = {
      {false, 0, 0, (L + Rt) / 2, (T + B) / 2},
      {false, 1, 2, 10, 10},
      {false, 3, 4, L + 99 * 0.25f, T + (B - T) * 0.75f},
      {false, 4, 3, L + (Rt - L) * 0.25f, T + 49 * 0.75f},
      {true, 0, 0, (L + Rt) / 2, (T + B) / 2},
      {true, 1, 1, L + 10 * (Rt - L) / 100 + (40 * (Rt - L) / 100) * 0.25f,
       T + 20 * (B - T) / 100 + (40 * (B - T) / 100) * 0.75f},
      {true, 2, 2, L + 10 * MM + 40 * MM * 0.25f, T + 20 * MM + 40 * MM * 0.75f},
      {true, 3, 3, L + 49 * 0.25f, T + 49 * 0.75f},  // both modes 3: the height's cells serve X too
      {true, 4, 4, L + (Rt - L) * 0.25f, T + (B - T) * 0.75f},
  };
  for (const Row& r : rows) {
    TN_UDTextMarks* m = Marks();
    TN_CTextMarks& c = C(m);
    Strings(c.TMTexts, {"W", "W"});
    c.TMXMode = r.xmode;
    c.TMYMode = r.ymode;
    // The same shares that Blocks() writes into a block, so the expected positions use 0.25 and
    // 0.75 in both plain and block mode.
    c.TMAttribs.TMAXPerc = 25;
    c.TMAttribs.TMAYPerc = 75;
    if (r.block) {
      c.TMFlags = N_tmfBlockMode;
      Blocks(m, {""});
      // Mode 1 reads the rectangle as percent of the component, mode 2 as millimetres. In mode 1
      // the left edge is 10 % of 199 = 19.9 and the width 40 % = 79.6, a quarter of which is 19.9
      // again, so X is 139.8.
      TK_RArray* rects = Records(c.TMRects, "TFRect", 1);  // the second mark has none
      *static_cast<TFRect*>(rects->ElemPtr(0)) = {10, 20, 50, 60};
    }
    Run(m, {100, 100, 299, 199});
    ASSERT_EQ(m->TMTextRects.size(), 2u);
    const TFPoint p = Centre(m->TMTextRects[0]);
    EXPECT_NEAR(p.X, r.x, 1.0) << int(r.block) << " modes " << int(r.xmode) << int(r.ymode);
    EXPECT_NEAR(p.Y, r.y, 1.0) << int(r.block) << " modes " << int(r.xmode) << int(r.ymode);
    // Block modes 1 and 2 skip a mark without its rectangle.
    const bool skipped = r.block && (r.xmode == 1 || r.xmode == 2);
    // Compared as two booleans, so the second mark must also have a rectangle in the modes that do
    // not need one from TMRects.
    EXPECT_EQ(m->TMTextRects[1].Left == N_NotAFloat, skipped) << int(r.xmode);
  }
}

TEST_F(ChartMarksTest, BlocksAndAttributesByIndex) {
  struct Row {
    const char* name;
    uint8_t flags;
    std::vector<int32_t> inds;
    bool histBase;
    std::vector<std::string> want;
  };
  // In the second row the indices repeat as 2, 4, 2, 4, 2 and are taken modulo the three blocks,
  // which gives c, b, c, b, c. In the third the mark number modulo the two groups picks the index,
  // so four marks get a, b, a, b while the three texts start again at t1.
  const Row rows[] = {
      {"block 0 for every mark", N_tmfBlockMode, {}, false, {"t1a", "t2a", "t3a", "t1a", "t2a"}},
      {"indices cyclic, blocks cyclic", N_tmfBlockMode, {2, 4}, false, {"t1c", "t2b", "t3c", "t1b", "t2c"}},
      {"by the mark modulo the groups",
       N_tmfBlockMode | N_tmfGroupBlocks,
       {0, 1, 2},
       true,
       {"t1a", "t2b", "t3a", "t1b"}},
  };
  for (const Row& r : rows) {
    TN_UDTextMarks* m = Marks();
    TN_CTextMarks& c = C(m);
    Strings(c.TMTexts, {"t1", "t2", "t3"});
    if (r.histBase) {
      Strings(c.TMTexts, {"t1", "t2", "t3"});
      Ref(c.TMBaseComp, Hist());  // 2 groups, 4 bars (0x04 takes the bars)
    } else {
      Strings(c.TMTexts, {"t1", "t2", "t3", "t1", "t2"});
    }
    c.TMFlags = r.flags;
    // Mode 4 places by the component, so the histogram's bar without a rectangle still gets its
    // text, t2b.
    c.TMXMode = c.TMYMode = 4;
    Blocks(m, {"a", "b", "c"});
    if (!r.inds.empty()) {
      TK_RArray* a = Ints(c.TMBlockInds, {});
      a->ASetLength(int32_t(r.inds.size()));
      for (size_t i = 0; i < r.inds.size(); ++i) a->At<int32_t>(int32_t(i)) = r.inds[i];
    }
    Run(m, {0, 0, 399, 199});
    std::vector<std::string> got = m->TMDrawnTexts;
    EXPECT_EQ(got, r.want) << r.name;
  }
  // Affix before, nothing drawn with 0x40, no blocks: nothing at all.
  TN_UDTextMarks* m = Marks();
  Strings(C(m).TMTexts, {"t"});
  C(m).TMFlags = N_tmfBlockMode;
  // Without flag 1 the affix goes in front of the text.
  Blocks(m, {"<"}, 0);
  Run(m, {0, 0, 399, 199});
  EXPECT_EQ(m->TMDrawnTexts, (std::vector<std::string>{"<t"}));
  // The same component runs again, so its result lists must be built anew and not appended to.
  C(m).TMFlags = N_tmfBlockMode | N_tmfNoBlockDraw;
  Run(m, {0, 0, 399, 199});
  EXPECT_EQ(R(m->TMTextRects[0]), "(not set)");
  ChartTest::Put(C(m).TMBlocks, nullptr);
  C(m).TMFlags = N_tmfBlockMode;
  Run(m, {0, 0, 399, 199});
  EXPECT_EQ(m->TMDrawnTexts, (std::vector<std::string>{""}));
  // Plain mode: the alternative attribute records by index (0 the main one).
  TN_UDTextMarks* p = Marks();
  Strings(C(p).TMTexts, {"u", "v", "w"});
  C(p).TMAttribs.TMASuffix.Assign("!");
  TK_RArray* alt = Records(C(p).TMAltAttribs, "TN_TextMarkAttr", 1);
  auto& a0 = *static_cast<TN_TextMarkAttr*>(alt->ElemPtr(0));
  a0.TMASuffix.Assign("?");
  a0.TMAPos = C(p).TMAttribs.TMAPos.Get();
  // Index 1 means element 0 of the alternative records, because 0 stands for the main one. So u
  // and w end in "!" and v in "?".
  Bytes(C(p).TMAttrInds, {0, 1, 5});  // 5: no such record, the main one
  Run(p, {0, 0, 399, 199});
  EXPECT_EQ(p->TMDrawnTexts, (std::vector<std::string>{"u!", "v?", "w!"}));
}

TEST_F(ChartMarksTest, PositionsFromEachKindOfBase) {
  // Histogram groups and bars: the not-set bar is skipped.
  TN_UD2DLinHist* h = Hist();
  // Flag 0x01 takes the two group rectangles, 0x02 and 0x08 the four bar rectangles.
  for (uint8_t flag : {uint8_t(0x01), uint8_t(0x02), uint8_t(0x08)}) {
    TN_UDTextMarks* m = Marks();
    Ref(C(m).TMBaseComp, h);
    C(m).TMFlags = flag;
    Run(m, {0, 0, 399, 299});
    const std::vector<TFRect>& src = flag == 1 ? h->LHGroupRects : h->LHBarRects;
    ASSERT_EQ(m->TMTextRects.size(), src.size()) << int(flag);
    for (size_t i = 0; i < src.size(); ++i) {
      if (src[i].Left == N_NotAFloat) {
        EXPECT_EQ(R(m->TMTextRects[i]), "(not set)") << i;
        continue;
      }
      EXPECT_NEAR(Centre(m->TMTextRects[i]).X, Centre(src[i]).X, 1.0) << int(flag) << " " << i;
      EXPECT_NEAR(Centre(m->TMTextRects[i]).Y, Centre(src[i]).Y, 1.0) << int(flag) << " " << i;
    }
    // Makes sure that there is a bar without a rectangle, or the branch for it above would never
    // be tried.
    EXPECT_EQ(R(h->LHBarRects[1]), "(not set)");
  }
  // A pie: its values at its first label points.
  auto* pie = Keep(NewComp<TN_UDPieChart>("P"));
  Doubles(pie->GetStaticCPieChart()->PCValues, {1, 3});
  Run(pie, {200, 0, 399, 149});
  TN_UDTextMarks* pm = Marks();
  Ref(C(pm).TMBaseComp, pie);
  C(pm).TMFlags = N_tmfBaseValues;
  C(pm).TMAttribs.TMAFormat.Assign("%.0f");
  Run(pm, {0, 0, 399, 299});
  EXPECT_EQ(pm->TMDrawnTexts, (std::vector<std::string>{"1", "3"}));
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(Centre(pm->TMTextRects[i]).X, pie->PCLabelPoints1[i].X, 1.0);
    EXPECT_NEAR(Centre(pm->TMTextRects[i]).Y, pie->PCLabelPoints1[i].Y, 1.0);
  }
  // Axis ticks: values at the ticks (the place 50 % of each segment).
  auto* s = Keep(NewComp<TN_UD2DSpace>("S"));
  Run(s, {0, 0, 100, 100});
  auto* t = Keep(NewComp<TN_UDAxisTics>("T"));
  t->GetStaticCAxisTics()->ATStep = 25;
  Ref(t->GetStaticCAxisTics()->AT2DSpace, s);
  // The ticks lie below the space and span its width, so value 25 is at pixel 25. Each tick
  // segment runs from Y 110 to 120, and half of it is 115.
  Run(t, {0, 110, 100, 120});
  TN_UDTextMarks* tm = Marks();
  Ref(C(tm).TMBaseComp, t);
  C(tm).TMFlags = N_tmfBaseValues;
  C(tm).TMAttribs.TMAFormat.Assign("%.0f");
  Run(tm, {0, 0, 399, 299});
  EXPECT_EQ(tm->TMDrawnTexts, (std::vector<std::string>{"0", "25", "50", "75", "100"}));
  EXPECT_NEAR(Centre(tm->TMTextRects[1]).X, 25, 1.0);
  EXPECT_NEAR(Centre(tm->TMTextRects[1]).Y, 115, 1.0);
  // Other text marks: their text rectangles.
  TN_UDTextMarks* om = Marks();
  Ref(C(om).TMBaseComp, tm);
  // One text for five marks: the base decides the number, and the text repeats.
  Strings(C(om).TMTexts, {"o"});
  Run(om, {0, 0, 399, 299});
  ASSERT_EQ(om->TMTextRects.size(), 5u);
  EXPECT_NEAR(Centre(om->TMTextRects[2]).X, Centre(tm->TMTextRects[2]).X, 1.0);
  // Values with a histogram's rectangles: the rectangles do not serve.
  TN_UDTextMarks* vm = Marks();
  Ref(C(vm).TMBaseComp, h);
  // The four values still give four marks, but they stand in the middle of the component, (100 +
  // 299) / 2 = 199.5. The histogram ends at X 199, so no bar could be centred there.
  C(vm).TMFlags = N_tmfBaseValues | 0x02;
  Run(vm, {100, 100, 299, 199});
  ASSERT_EQ(vm->TMTextRects.size(), 4u);
  EXPECT_NEAR(Centre(vm->TMTextRects[0]).X, 199.5, 1.0);
}

TEST_F(ChartMarksTest, TextRectanglesMatchTheGoldenFile) {
  std::ostringstream out;
  struct Row {
    const char* name;
    uint8_t flags, xmode, ymode;
    float angle, shiftX, shiftY;
  };
  const Row rows[] = {
      {"cells across, centred", 0, 3, 4, 0, 0, 0},
      {"left of each cell, shifted", 0, 3, 0, 0, 5, -5},
      {"turned a quarter", 0, 4, 3, 90, 0, 0},
      {"blocks in cells", N_tmfBlockMode, 3, 4, 0, 0, 0},
  };
  for (const Row& r : rows) {
    TN_UDTextMarks* m = Marks();
    TN_CTextMarks& c = C(m);
    Strings(c.TMTexts, {"Alpha", "Be", "Gamma delta", "E"});
    c.TMFlags = r.flags;
    c.TMXMode = r.xmode;
    c.TMYMode = r.ymode;
    c.TMCells.Gap = {10, N_msuPixels, {}};
    // The position is changed in a copy and assigned back as a whole; changing the copy alone
    // would leave the record as it was.
    TN_StrPosParams p = c.TMAttribs.TMAPos.Get();
    p.SPAngle = r.angle;
    p.SPPosX = r.shiftX;
    p.SPPosY = r.shiftY;
    // Shift 0 in place of the default 50 starts the text at its place and does not centre it
    // there.
    if (r.xmode == 3 && r.ymode == 0) p.SPShiftX = 0;
    c.TMAttribs.TMAPos = p;
    // No block indices are set, so block 0 serves each mark and its "[" follows the text, as in
    // "Alpha[".
    if (r.flags & N_tmfBlockMode) Blocks(m, {"[", "]"});
    Run(m, {20, 40, 379, 139});
    out << r.name << "\n";
    for (size_t i = 0; i < m->TMTextRects.size(); ++i)
      out << "  " << m->TMDrawnTexts[i] << " " << R(m->TMTextRects[i]) << "\n";
  }
  // One comparison for the collected output: changing a row's name, order or numbers means the
  // golden file has to change too.
  ExpectGolden(out.str(), "chart-text-marks.txt");
}

}  // namespace
