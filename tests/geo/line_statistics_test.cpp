// Tests of the line-set statistics: the counts, means and extremes that
// TN_LineInfo collects from lines and items, and its report text, compared
// with golden texts of small line sets and of the statistics texts of small
// lines layers of both precisions (reset values included).
#include "geo/line_statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geo/layer_init.h"
#include "lines_fixture.h"

namespace {

std::string Report(const TN_LineInfo& info) {
  p3::TStringList lines;
  info.AddToStrings(lines);
  std::string text;
  for (int i = 0; i < lines.Count(); ++i) text += lines[i] + "\n";
  return text;
}

void AddLine(TN_LineInfo& info, std::vector<TDPoint> pts) { info.AddLine(pts.data(), int32_t(pts.size())); }

}  // namespace

TEST(LineStatistics, ResetValuesAreReported) {
  TN_LineInfo info;
  AddLine(info, {{0, 0}, {1, 1}});
  info.AddItem(3);
  info.Init();
  EXPECT_EQ(info.MinPoints, 2147483647);
  EXPECT_EQ(info.MinSegm, 3.3e38);
  EXPECT_EQ(info.MinSize, 3.3e38);
  EXPECT_EQ(info.NumLines, 0);
  EXPECT_EQ(info.MaxParts, 0);
  EXPECT_EQ(Report(info), GeoFixtureText("line_stats_reset.txt"));
  // a layer without items shows min points 0
  info.MinPoints = 0;
  EXPECT_EQ(Report(info), GeoFixtureText("line_stats_no_items.txt"));
}

TEST(LineStatistics, OnePointLineIsClosedWithoutSegments) {
  TN_LineInfo info;
  info.AddItem(1);
  AddLine(info, {{5, 7}});
  EXPECT_EQ(info.NumClosedLines, 1);
  EXPECT_EQ(info.NumNonZeroSegms + info.NumZeroSegms, 0);
  EXPECT_EQ(info.MinSize, 0);
  EXPECT_EQ(Report(info), GeoFixtureText("line_stats_one_point.txt"));
}

TEST(LineStatistics, RepeatedPointsAreZeroSegmentsOutOfTheMinimumAndMean) {
  TN_LineInfo info;
  // items of 2, 1 and 3 parts; only the first two lines are given
  info.AddItem(2);
  info.AddItem(1);
  info.AddItem(3);
  info.AddItem(0);  // an empty item counts nowhere
  // segments 5, 0, 0, 5; envelope 6 x 8
  AddLine(info, {{0, 0}, {3, 4}, {3, 4}, {3, 4}, {6, 8}});
  // closed; segments 4, 3, 5; envelope 4 x 3
  AddLine(info, {{0, 0}, {4, 0}, {4, 3}, {0, 0}});
  EXPECT_EQ(info.NumNonEmptyItems, 3);
  EXPECT_EQ(info.NumMultiPartItems, 2);
  EXPECT_EQ(info.AvrParts, 2.5);
  EXPECT_EQ(info.MaxParts, 3);
  EXPECT_EQ(info.NumLines, 2);
  EXPECT_EQ(info.NumClosedLines, 1);
  EXPECT_EQ(info.NumNonZeroSegms, 5);
  EXPECT_EQ(info.NumZeroSegms, 2);
  EXPECT_EQ(info.NumPoints, 9);
  EXPECT_EQ(info.MinPoints, 4);
  EXPECT_EQ(info.MaxPoints, 5);
  EXPECT_EQ(info.AvrPoints, 4.5);
  EXPECT_EQ(info.SegmSum, 22);
  EXPECT_EQ(info.MinSegm, 3);
  EXPECT_EQ(info.MaxSegm, 5);
  EXPECT_DOUBLE_EQ(info.AvrSegm, 4.4);
  EXPECT_EQ(info.MinSize, 4);
  EXPECT_EQ(info.MaxSize, 8);
  EXPECT_EQ(info.AvrSize, 6);
  EXPECT_EQ(Report(info), GeoFixtureText("line_stats_repeated.txt"));
}

TEST(LineStatistics, LargeCountsHaveThousandsSeparators) {
  TN_LineInfo info;
  std::vector<TDPoint> pts;
  for (int i = 0; i < 1234; ++i) pts.push_back({double(i) * 1000, 0});
  info.AddLine(pts.data(), int32_t(pts.size()));
  p3::TStringList lines;
  info.AddToStrings(lines);
  EXPECT_EQ(lines[9], "      Whole Number of Points: 1,234");
  EXPECT_EQ(lines[13], "    Sum of all Segment Sizes: 1.23E+006");
  EXPECT_EQ(lines[18], "       Max Line EnvRect Size: 1.23E+006");
}

TEST(LineStatistics, StartUpCreatesOneSharedCollector) {
  N_InitGeoLayer();
  TN_LineInfo* first = N_LineInfo;
  ASSERT_NE(first, nullptr);
  N_InitGeoLayer();
  EXPECT_EQ(N_LineInfo, first);
}

namespace {

using LayerLineStatistics = MapLayerTest;


// Layers of the fixture texts:
// "one point": one item holding the single point (5, 7);
// "parts": item 0 of two parts (a line with two repeated points, a closed
//   triangle), item 1 marked empty, item 2 of three parts (a closed pair of
//   equal points, a segment of length 2, a single point);
// "empty items": two items, both marked empty;
// "no items": nothing.
void FillStatsLayer(TN_ULines& l, int32_t lcType, const std::string& kind) {
  l.WLCType = lcType;
  l.InitItems(0, 0);
  if (kind == "one point") {
    l.PutItem(MakeLine(lcType, {{{5, 7}}}), -1);
  } else if (kind == "parts") {
    l.PutItem(MakeLine(lcType, {{{0, 0}, {3, 4}, {3, 4}, {3, 4}, {6, 8}}, {{0, 0}, {4, 0}, {4, 3}, {0, 0}}}), -1);
    l.SetEmptyFlags(l.PutItem(MakeLine(lcType, {Ramp(3)}), -1), 1);
    l.PutItem(MakeLine(lcType, {{{1, 1}, {1, 1}}, {{0, 0}, {0, 2}}, {{10, 10}}}), -1);
  } else if (kind == "empty items") {
    l.SetEmptyFlags(l.PutItem(MakeLine(lcType, {Ramp(4)}), -1), 1);
    l.SetEmptyFlags(l.PutItem(MakeLine(lcType, {Ramp(2), Ramp(3)}), -1), 1);
  }
  l.CalcEnvRect();
}

TEST_F(LayerLineStatistics, LayerStatisticsMatchTheGoldens) {
  const struct {
    const char* kind;
    const char* golden;
  } cases[] = {
      {"one point", "line_stats_one_point.txt"},
      {"parts", "line_stats_layer_parts.txt"},
      // items exist but none has a part: min points keeps its reset value
      {"empty items", "line_stats_reset.txt"},
      {"no items", "line_stats_no_items.txt"},
  };
  for (int32_t lcType : {0, 1}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.kind) + (lcType == 0 ? " single" : " double"));
      Owned<TN_ULines> l;
      FillStatsLayer(*l, lcType, c.kind);
      EXPECT_EQ(StatsAfterBase(*l), GeoFixtureText(c.golden));
    }
  }
}

TEST_F(LayerLineStatistics, EveryReportStartsFromTheResetValues) {
  // the shared collector is reused: a report after a busy one must not
  // carry its counts, minima or maxima over
  Owned<TN_ULines> busy, none, empty;
  FillStatsLayer(*busy, 1, "parts");
  FillStatsLayer(*none, 1, "no items");
  FillStatsLayer(*empty, 0, "empty items");
  const std::string first = StatsAfterBase(*busy);
  EXPECT_EQ(StatsAfterBase(*none), GeoFixtureText("line_stats_no_items.txt"));
  EXPECT_EQ(StatsAfterBase(*empty), GeoFixtureText("line_stats_reset.txt"));
  EXPECT_EQ(StatsAfterBase(*busy), first);
  EXPECT_EQ(first, GeoFixtureText("line_stats_layer_parts.txt"));
}

TEST_F(LayerLineStatistics, HeaderedAndMovedItemsAreReadThroughTheirParts) {
  // an item replaced in place by a shorter line carries a header; a longer
  // replacement of an inner item moves to the end: both report their new
  // points only
  for (int32_t lcType : {0, 1}) {
    SCOPED_TRACE(lcType);
    Owned<TN_ULines> l;
    l->WLCType = lcType;
    l->InitItems(0, 0);
    const int32_t a = l->PutItem(MakeLine(lcType, {Ramp(8)}), -1);
    const int32_t b = l->PutItem(MakeLine(lcType, {Ramp(2)}), -1);
    l->PutItem(MakeLine(lcType, {Ramp(2)}), -1);
    l->PutItem(MakeLine(lcType, {{{5, 7}}}), a);
    l->PutItem(MakeLine(lcType, {{{5, 7}, {5, 7}, {5, 7}}}), b);
    l->CalcEnvRect();
    p3::TStringList lines;
    l->AddStatInfoToStrings(lines);
    const TN_LineInfo& info = *N_LineInfo;
    EXPECT_EQ(info.NumNonEmptyItems, 3);
    EXPECT_EQ(info.NumMultiPartItems, 0);
    EXPECT_EQ(info.MaxParts, 1);
    EXPECT_EQ(info.NumLines, 3);
    EXPECT_EQ(info.NumPoints, 6);
    EXPECT_EQ(info.MinPoints, 1);
    EXPECT_EQ(info.MaxPoints, 3);
    EXPECT_EQ(info.NumClosedLines, 2);
    EXPECT_EQ(info.NumZeroSegms, 2);
    EXPECT_EQ(info.NumNonZeroSegms, 1);
    EXPECT_EQ(info.MaxSize, 10);
  }
}

}  // namespace
