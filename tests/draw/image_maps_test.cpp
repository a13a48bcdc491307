// Image maps: runs of a code raster merged into rectangles (joined runs of
// a row, columns grown down while every run's limits allow), and the array
// text of rectangles (groups, stacked columns, the empty array), which must
// parse as JSON. The property test over code rasters is in
// gui/code_runs_test.cpp.
#include "draw/image_maps.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>

#include "draw/line_buffer.h"

namespace {

// Takes the run's two ends together and then its limits, while the record stores X2 last, after XL
// and XR.
TN_OPCRow OPCRun(int32_t Code, int32_t Row, int32_t X1, int32_t X2, int32_t XL, int32_t XR) {
  return TN_OPCRow{Code, 0, Row, X1, XL, XR, X2};
}

// Joins the lines without a separator, so the result does not depend on where the buffer broke
// them. There is no flush here: the writer has to pass on its last line itself.
std::string JSText(const TN_CRectArray& Rects) {
  p3::TStringList SL;
  TN_SLBuf B(&SL, 1000);
  N_CRectsToJSArray(B, Rects, int32_t(Rects.size()));
  std::string All;
  for (int i = 0; i < SL.Count(); ++i) All += SL[i];
  return All;
}

TEST(ImageMaps, RunsBecomeRectangles) {
  struct Case {
    const char* Name;
    TN_OPCRowArray Runs;
    std::vector<TN_CRect> Want;
  };
  // Rectangles hold inclusive corners. In the union case the second run may reach only 0..3, so it
  // cannot join 0..9 above it. In the last case 5..6 fits the limits 5..6 and 4..9 of its two rows
  // and grows down, and code 9 comes last although its run is given first.
  const std::vector<Case> Cases = {
      {"two rows of one code within the limits", {OPCRun(7, 5, 10, 20, 0, 100), OPCRun(7, 6, 10, 20, 0, 100)},
       {{7, {10, 5, 20, 6}}}},
      {"code 254 gives nothing", {OPCRun(254, 0, 0, 5, 0, 5)}, {}},
      {"runs of a row with equal limits join across a higher code",
       {OPCRun(3, 0, 6, 8, 0, 9), OPCRun(3, 0, 0, 2, 0, 9)}, {{3, {0, 0, 8, 0}}}},
      {"a union past a run's limit starts a new rectangle",
       {OPCRun(2, 0, 0, 9, 0, 9), OPCRun(2, 1, 0, 3, 0, 3)}, {{2, {0, 0, 9, 0}}, {2, {0, 1, 3, 1}}}},
      {"a gap between rows starts a new rectangle", {OPCRun(1, 0, 0, 1, 0, 1), OPCRun(1, 2, 0, 1, 0, 1)},
       {{1, {0, 0, 1, 0}}, {1, {0, 2, 1, 2}}}},
      {"columns of one row with different limits stay apart, sorted by code",
       {OPCRun(9, 0, 0, 1, 0, 1), OPCRun(4, 0, 5, 6, 5, 6), OPCRun(4, 0, 0, 0, 0, 3), OPCRun(4, 1, 5, 6, 4, 9),
        OPCRun(4, 1, 0, 0, 0, 0)},
       {{4, {0, 0, 0, 1}}, {4, {5, 0, 6, 1}}, {9, {0, 0, 1, 0}}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TN_OPCRowArray Runs = C.Runs;
    TN_CRectArray Rects(1, TN_CRect{-5, {9, 9, 9, 9}});  // overwritten from the start
    const int32_t N = N_OPCRowsToCRects(Runs, int32_t(Runs.size()), Rects);
    // The returned count, not the array's size, tells how many entries are valid. Stopping here on
    // a mismatch keeps the loop from reading past the expected list.
    ASSERT_EQ(N, int32_t(C.Want.size()));
    for (int32_t i = 0; i < N; ++i) {
      EXPECT_EQ(Rects[size_t(i)].Color, C.Want[size_t(i)].Color) << i;
      EXPECT_EQ(Rects[size_t(i)].Rect, C.Want[size_t(i)].Rect) << i;
    }
  }
}

TEST(ImageMaps, ArrayTextOfGroupsAndColumns) {
  struct Case {
    const char* Name;
    TN_CRectArray Rects;
    const char* Want;
  };
  // A group is a code followed by its columns. A column starts with x, y, width and height, so
  // 1..10 by 2..5 gives 1,2,10,4. Each further rectangle adds its height and the shifts of its
  // left and right edges: 8..21 under 10..19 gives 1,-2,2, then 12..15 over four rows gives
  // 4,4,-6.
  const std::vector<Case> Cases = {
      {"no rectangles", {}, "[]"},
      {"two groups of one rect", {{7, {1, 2, 10, 5}}, {9, {0, 0, 0, 0}}}, "[[7,[1,2,10,4]],[9,[0,0,1,1]]]"},
      {"a stacked column of three", {{3, {10, 0, 19, 1}}, {3, {8, 2, 21, 2}}, {3, {12, 3, 15, 6}}},
       "[[3,[10,0,10,2,1,-2,2,4,4,-6]]]"},
      {"a gap or no overlap starts a column",
       {{5, {0, 0, 4, 0}}, {5, {0, 2, 4, 2}}, {5, {5, 3, 6, 3}}, {6, {0, 4, 0, 4}}},
       "[[5,[0,0,5,1],[0,2,5,1],[5,3,2,1]],[6,[0,4,1,1]]]"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string T = JSText(C.Rects);
    EXPECT_EQ(T, C.Want);
    QJsonParseError Err;
    QJsonDocument::fromJson(QByteArray::fromStdString(T), &Err);
    EXPECT_EQ(Err.error, QJsonParseError::NoError) << T;
  }
}

TEST(ImageMaps, ArrayTextBreaksLinesBetweenTokensOnly) {
  TN_CRectArray Rects;
  // Every rectangle has its own code and so forms its own group. The whole text is 731 characters,
  // which fits the single 1000-wide line of JSText but needs many lines at width 30.
  for (int32_t i = 0; i < 40; ++i) Rects.push_back({i, {i, i, i + 100, i + 7}});
  p3::TStringList SL;
  TN_SLBuf B(&SL, 30);
  N_CRectsToJSArray(B, Rects, int32_t(Rects.size()));
  ASSERT_GT(SL.Count(), 5);
  std::string All;
  for (int i = 0; i < SL.Count(); ++i) {
    EXPECT_LE(SL[i].size(), 30u) << SL[i];
    All += SL[i];
  }
  // Equal text shows that breaking a line neither drops a character nor adds one.
  EXPECT_EQ(All, JSText(Rects));
}

}  // namespace
