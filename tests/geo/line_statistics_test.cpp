// Tests of the line-set statistics: the counts, means and extremes that
// TN_LineInfo collects from lines and items, and its report text, compared
// with golden texts of small line sets (reset values included).
#include "geo/line_statistics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geo/layer_init.h"

namespace {

std::string Golden(const char* name) {
  std::ifstream f(std::string(P3_FIXTURES "/geo/") + name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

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
  EXPECT_EQ(Report(info), Golden("line_stats_reset.txt"));
  // a layer without items shows min points 0
  info.MinPoints = 0;
  EXPECT_EQ(Report(info), Golden("line_stats_no_items.txt"));
}

TEST(LineStatistics, OnePointLineIsClosedWithoutSegments) {
  TN_LineInfo info;
  info.AddItem(1);
  AddLine(info, {{5, 7}});
  EXPECT_EQ(info.NumClosedLines, 1);
  EXPECT_EQ(info.NumNonZeroSegms + info.NumZeroSegms, 0);
  EXPECT_EQ(info.MinSize, 0);
  EXPECT_EQ(Report(info), Golden("line_stats_one_point.txt"));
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
  EXPECT_EQ(Report(info), Golden("line_stats_repeated.txt"));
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
