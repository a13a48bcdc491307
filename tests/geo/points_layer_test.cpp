// The points layer: appends of one-point items, point lists and grids,
// replacing an item, compaction of a sparse layer, point access, the
// coordinate conversions (a method, 4, 6 and 8 coefficients, a projection)
// with their envelopes, and the element statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "geo/layer_codes.h"
#include "geo/projections.h"
#include "geom/rectangles.h"
#include "map_layer_fixture.h"

namespace {

using PointsLayer = MapLayerTest;


// Copies the item's points out of the layer's common DPoints array, using the first index and the
// count that GetItemInds returns, so the result stays valid when the layer grows later.
std::vector<TDPoint> LayerItemPoints(const TN_UDPoints& p, int32_t item) {
  int32_t f, c;
  p.GetItemInds(item, f, c);
  return std::vector<TDPoint>(p.DPoints.data() + f, p.DPoints.data() + f + c);
}

TEST_F(PointsLayer, NewLayerAndOnePointItems) {
  Owned<TN_UDPoints> p;
  EXPECT_EQ(p->CI(), N_UDPointsCI);
  EXPECT_EQ(p->WLCType, 1);
  EXPECT_EQ(p->ImgInd, 1);
  EXPECT_EQ(p->CItems.Length(), 3);
  EXPECT_EQ(p->DPoints.Length(), 2);
  p->AddOnePointItem({10, 20}, 5);
  p->AddOnePointItem({1, 2}, -1);
  EXPECT_EQ(p->WrkNumItems, 2);
  EXPECT_EQ(LayerItemPoints(*p, 0), (std::vector<TDPoint>{{10, 20}}));
  EXPECT_EQ(p->CItems[0].FirstIndFlags, 0u);
  EXPECT_EQ(p->GetItemCode(0), 5);
  // A code of -1 means that the item has no code, and it reads back as -1.
  EXPECT_EQ(p->GetItemCode(1), -1);
  EXPECT_EQ(p->CItems[0].EnvRect, (TFRect{10, 20, 10, 20}));
  // extended by every point; a new layer's envelope is all zero, not unset
  EXPECT_EQ(p->WEnvRect, (TFRect{0, 0, 10, 20}));
  // CalcEnvRect starts afresh from the items, so the zero corner seen above is gone. An envelope
  // of a single point is widened on its far side: 10 becomes 10.0010001 and 20 becomes 20.0020001.
  Owned<TN_UDPoints> one;
  one->AddOnePointItem({10, 20}, 5);
  one->CalcEnvRect();
  EXPECT_EQ(one->WEnvRect, (TFRect{10, 20, 10.0010001f, 20.0020001f}));
}

TEST_F(PointsLayer, PointListsAndReplacedItems) {
  Owned<TN_UDPoints> p;
  p->AddOnePointItem({0, 0}, 1);
  p->AddOnePointItem({1, 1}, 2);
  const TDPoint three[3] = {{5, 5}, {6, 6}, {7, 7}};
  const int32_t codes[3] = {7, 8, 9};
  // Each point becomes an item of its own with the code at the same position, so items 2, 3 and 4
  // get codes 7, 8 and 9.
  p->AddPointsItems(3, three, codes);
  EXPECT_EQ(p->WrkNumItems, 5);
  const int32_t itemCodes[5] = {1, 2, 7, 8, 9};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(p->GetItemCode(i), itemCodes[i]) << i;
  EXPECT_EQ(LayerItemPoints(*p, 3), (std::vector<TDPoint>{{6, 6}}));
  EXPECT_EQ(p->CItems[4].EnvRect, (TFRect{7, 7, 7, 7}));
  p->AddPointsItems(2, three);  // without codes
  EXPECT_EQ(p->GetItemCode(6), -1);
  // the same records as one-point items appended one by one
  Owned<TN_UDPoints> one, many;
  const TDPoint pts[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  // The list covers no code, zero and 16777215, the largest code accepted; one more is refused
  // below.
  const int32_t some[4] = {4, -1, 0, 16777215};
  one->AddOnePointItem({9, 9}, 1);
  many->AddOnePointItem({9, 9}, 1);
  for (int j = 0; j < 4; ++j) one->AddOnePointItem(pts[j], some[j]);
  many->AddPointsItems(4, pts, some);
  ASSERT_EQ(many->WrkNumItems, 5);
  // Six records for five items: the record after the last item is compared too. The comparison is
  // by bytes, so index, flags and envelope must all match.
  EXPECT_EQ(std::memcmp(one->CItems.data(), many->CItems.data(), 6 * sizeof(TN_CItem)), 0);
  // The distinct codes are 1, 4, 0 and 16777215; the item with -1 adds none.
  EXPECT_EQ(many->NumCodes(), 4);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(many->GetItemCodesStr(i), one->GetItemCodesStr(i)) << i;
  // The first code is valid and the second is not. The counts checked after the error show that
  // the whole list is refused, without the first point being left behind.
  const int32_t bad[2] = {3, 16777216};
  EXPECT_NE(ErrorOf([&] { many->AddPointsItems(2, pts, bad); }).find("Bad Code!"), std::string::npos);
  EXPECT_EQ(many->WrkNumItems, 5);
  EXPECT_EQ(many->NumElems(), 5);

  const TDPoint two[2] = {{-1, 4}, {3, -2}};
  // The third argument names an existing item to be replaced. The new points are appended as item
  // 7, which takes over the code of item 3, and item 3 is marked empty instead of being removed,
  // so the other indices stay the same.
  const int32_t item = p->AddItemPoints(two, 2, 3);
  EXPECT_EQ(item, 7);
  EXPECT_EQ(LayerItemPoints(*p, 7), (std::vector<TDPoint>(two, two + 2)));
  // The envelope takes its smallest and largest values per axis, here from different points: X
  // from -1 to 3, Y from -2 to 4.
  EXPECT_EQ(p->CItems[7].EnvRect, (TFRect{-1, -2, 3, 4}));
  EXPECT_EQ(p->GetItemCode(7), 8);  // taken from item 3
  EXPECT_TRUE(p->CItems[3].FirstIndFlags & N_CItemEmpty);
  EXPECT_EQ(p->AddItemPoints(two, 0, 5), -1);  // nothing appended, item 5 marked
  EXPECT_EQ(p->WrkNumItems, 8);
  EXPECT_TRUE(p->CItems[5].FirstIndFlags & N_CItemEmpty);
  // Index 8 equals the number of items, the first value out of range.
  EXPECT_NE(ErrorOf([&] { p->AddItemPoints(two, 0, 8); }).find("Bad BegItemInd"), std::string::npos);
}

TEST_F(PointsLayer, PointAccessChecksItsIndices) {
  Owned<TN_UDPoints> p;
  p->AddOnePointItem({3, 4}, 1);
  EXPECT_EQ(p->GetItemPoint(0, 0), (TDPoint{3, 4}));
  // The layer has one item with one point, so index 1 is already past the end for both, and -1 is
  // before the start.
  const struct {
    int32_t item, point;
    const char* error;
  } cases[] = {{0, 1, "Bad PartInd!"}, {0, -1, "Bad PartInd!"}, {1, 0, "Bad ItemInd!"}, {-1, 0, "Bad ItemInd!"}};
  for (const auto& c : cases)
    EXPECT_NE(ErrorOf([&] { p->GetItemPoint(c.item, c.point); }).find(c.error), std::string::npos) << c.item;
  EXPECT_NE(ErrorOf([&] { p->DeletePoints(0, 0); }).find("Not implemented!"), std::string::npos);
}

TEST_F(PointsLayer, CompactionDropsEmptyItemsAndKeepsTheOthers) {
  Owned<TN_UDPoints> p;
  const TDPoint two[2] = {{0, 0}, {1, 1}};
  p->AddItemPoints(two, 2, -1);
  p->AddOnePointItem({5, 5}, 3);
  p->AddOnePointItem({9, 8}, 4);
  p->SetEmptyFlags(1, 1);
  // Compaction drops marked items when this flag is set, so the test sets it along with the empty
  // mark.
  p->WrkIsSparse = true;
  p->CompactSelf();
  EXPECT_FALSE(p->WrkIsSparse);
  ASSERT_EQ(p->WrkNumItems, 2);
  EXPECT_EQ(LayerItemPoints(*p, 0), (std::vector<TDPoint>(two, two + 2)));
  // The former item 2 moves down to index 1 and brings its point and its code 4 with it.
  EXPECT_EQ(LayerItemPoints(*p, 1), (std::vector<TDPoint>{{9, 8}}));
  EXPECT_EQ(p->GetItemCode(0), -1);
  EXPECT_EQ(p->GetItemCode(1), 4);
  // Two points and one point remain. The item array keeps one record more than there are items,
  // hence 3 for two items.
  EXPECT_EQ(p->DPoints.Length(), 3);
  EXPECT_EQ(p->CItems.Length(), 3);
  // a layer that is not sparse is only trimmed
  p->AddOnePointItem({1, 1}, 1);
  p->CompactSelf();
  EXPECT_EQ(p->WrkNumItems, 3);
  EXPECT_EQ(p->CItems.Length(), 4);
  EXPECT_EQ(p->DPoints.Length(), 4);
}

TEST_F(PointsLayer, GridsCoverTheRectangleRowsFirst) {
  // Points on the far edge belong to the grid: step 5 over 0 to 10 gives 0, 5 and 10. From base 1
  // with step 4 inside 0 to 8, the points are 1 and 5, as 9 falls outside. A zero or negative step
  // on either axis gives no points and the size 0 by 0.
  const struct {
    TFRect rect;
    TDPoint base, step;
    TPoint size;
    std::vector<TDPoint> first;  // the first points, rows first
  } cases[] = {
      {{0, 0, 10, 5}, {0, 0}, {5, 5}, {3, 2}, {{0, 0}, {5, 0}, {10, 0}, {0, 5}, {5, 5}, {10, 5}}},
      {{0, 0, 8, 8}, {1, 1}, {4, 4}, {2, 2}, {{1, 1}, {5, 1}, {1, 5}, {5, 5}}},
      {{0, 0, 1, 1}, {0.5, 0.5}, {10, 10}, {1, 1}, {{0.5, 0.5}}},
      {{0, 0, 10, 5}, {0, 0}, {0, 5}, {0, 0}, {}},
      {{0, 0, 10, 5}, {0, 0}, {5, -1}, {0, 0}, {}},
  };
  for (const auto& c : cases) {
    Owned<TN_UDPoints> p;
    // Starts at -1 so that a size of 0 for an empty grid proves that the call wrote it.
    TPoint size{-1, -1};
    p->AddGridPoints(c.rect, c.base, c.step, &size);
    EXPECT_EQ(size.X, c.size.X);
    EXPECT_EQ(size.Y, c.size.Y);
    ASSERT_EQ(p->WrkNumItems, int32_t(c.first.size()));
    for (size_t i = 0; i < c.first.size(); ++i) {
      EXPECT_EQ(LayerItemPoints(*p, int32_t(i)), (std::vector<TDPoint>{c.first[i]})) << i;
      EXPECT_EQ(p->GetItemCode(int32_t(i)), -1);
    }
  }
}

// Every conversion recomputes the item envelopes and the layer envelope.
TEST_F(PointsLayer, ConversionsMoveThePointsAndRecomputeEnvelopes) {
  // The shift is multiplied by the mode, so the result also shows that the mode reaches the
  // method: 1.5 times 2 moves X by 3.
  struct Shift {
    double dx;
    void Conv(const TDPoint& in, int32_t mode, TDPoint& out) { out = {in.X + dx * mode, in.Y}; }
  } shift{1.5};
  TN_GeoProjPar proj;
  proj.GPType = 2;  // conformal conic; points are (latitude, longitude)
  proj.GPScale = 1000;
  proj.GPLatMin = 40;
  proj.GPLat1 = 45;
  proj.GPLat2 = 65;
  proj.GPLatMax = 70;
  proj.GPLonMin = 20;
  proj.GPLon0 = 40;
  proj.GPLonMax = 60;
  const std::vector<TDPoint> pts = {{50, 30}, {55, 45}, {60, 50.5}};
  auto expected = [&](auto f) {
    std::vector<TDPoint> r;
    for (const TDPoint& q : pts) r.push_back(f(q));
    return r;
  };
  // The reference for the projection case: the same points converted as a plain array, outside the
  // layer.
  TN_DPArray projected;
  {
    TN_DPArray in;
    in.SetLength(3);
    for (int i = 0; i < 3; ++i) in[i] = pts[size_t(i)];
    // Converting prepares the parameter object on first use. Working on a copy leaves proj
    // unprepared, so the layer call has to do its own preparation.
    TN_GeoProjPar copy = proj;
    copy.ConvDPoints(in, projected, 0);
  }
  // Each result is worked out apart from the layer. Four coefficients scale and shift each axis: X
  // becomes 2X + 1, Y stays. The six swap the axes and add 5 to the new Y, so (50, 30) becomes
  // (30, 55). The eight are chosen to leave the points as they are.
  const struct {
    const char* name;
    std::function<void(TN_UDPoints&)> conv;
    std::vector<TDPoint> result;
  } cases[] = {
      {"method", [&](TN_UDPoints& l) { l.ConvCoordsByProc(2, TN_DPConvFunc::Of<Shift, &Shift::Conv>(&shift)); },
       expected([](TDPoint q) { return TDPoint{q.X + 3, q.Y}; })},
      {"coefs4", [](TN_UDPoints& l) { l.AffConvCoords4({2, 1, 1, 0}); },
       expected([](TDPoint q) { return TDPoint{2 * q.X + 1, q.Y}; })},
      {"coefs6", [](TN_UDPoints& l) { l.AffConvCoords6({0, 1, 0, 1, 0, 5}); },
       expected([](TDPoint q) { return TDPoint{q.Y, q.X + 5}; })},
      {"coefs8", [](TN_UDPoints& l) { l.AffConvCoords8({1, 0, 0, 0, 0, 1, 0, 0}); }, pts},
      {"projection", [&](TN_UDPoints& l) { l.GeoProjCoords(proj, 0); },
       std::vector<TDPoint>(projected.data(), projected.data() + 3)},
  };
  for (const auto& c : cases) {
    Owned<TN_UDPoints> p;
    for (const TDPoint& q : pts) p->AddOnePointItem(q, -1);
    c.conv(*p);
    // The not-a-float mark means an unset rectangle, so the first union takes the item's envelope
    // as it is. Starting from zeros would pull the origin into the result.
    TFRect env{N_NotAFloat, 0, 0, 0};
    for (int32_t i = 0; i < 3; ++i) {
      const TDPoint q = c.result[size_t(i)];
      // The tolerance grows with the value, since projected coordinates can be much larger than
      // degrees.
      EXPECT_NEAR(p->DPoints[i].X, q.X, 1e-6 * (1 + std::fabs(q.X))) << c.name << i;
      EXPECT_NEAR(p->DPoints[i].Y, q.Y, 1e-6 * (1 + std::fabs(q.Y))) << c.name << i;
      // Envelopes are stored in single precision, so the expected one goes through the same
      // rounding and can be compared exactly.
      const TFPoint f = N_DPToFP(p->DPoints[i]);
      EXPECT_EQ(p->CItems[i].EnvRect, (TFRect{f.X, f.Y, f.X, f.Y})) << c.name << i;
      N_UniteFRects(env, p->CItems[i].EnvRect);
    }
    EXPECT_EQ(p->WEnvRect, env) << c.name;
  }
  // the projection really moved the points
  EXPECT_GT(std::fabs(projected[2].X - pts[2].X), 1);
}

TEST_F(PointsLayer, ElementStatisticsCountNonEmptyItems) {
  Owned<TN_UDPoints> p;
  const TDPoint three[3] = {{0, 0}, {1, 1}, {2, 2}};
  p->AddItemPoints(three, 3, -1);
  p->AddOnePointItem({5, 5}, 1);
  p->AddOnePointItem({6, 6}, 1);
  // Marks item 2 as empty. What counts is the item of three points and one single point: 2 items,
  // 4 points, 2.0 on average.
  p->SetEmptyFlags(2, 1);
  p3::TStringList lines;
  p->AddStatInfoToStrings(lines);
  ASSERT_GE(lines.Count(), 5);
  const std::vector<std::string> tail = {"   Number of Non empty Items: 2", "      Whole Number of Points: 4",
                                         "          Min Points in Item: 1", "          Max Points in Item: 3",
                                         "          Avr.Points in Item: 2.0"};
  // The element statistics are the last five lines, so they are addressed from the end of the
  // list.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[lines.Count() - 5 + i], tail[size_t(i)]);
  Owned<TN_UDPoints> none;
  p3::TStringList l2;
  none->AddStatInfoToStrings(l2);
  // With no items the minimum must be printed as 0, not as the start value of a search for the
  // smallest count.
  EXPECT_EQ(l2[l2.Count() - 3], "          Min Points in Item: 0");
  EXPECT_GE(l2.IndexOf("No CObj Codes"), 0);
}

}  // namespace
