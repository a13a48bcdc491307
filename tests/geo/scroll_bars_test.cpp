// The scroll-bar model's control rules, the set-up of both bars from pixel
// and user rectangles, and the visible rectangle moved by the positions.
#include <gtest/gtest.h>

#include "geo/scroll_bars.h"
#include "geom/print_helpers.h"
#include "platform/exceptions.h"

namespace {

struct Bars {
  TScrollBarModel h, v;
  int changes = 0;
  Bars() {
    for (TScrollBarModel* b : {&h, &v}) {
      b->SetMax(10000);
      b->SetPageSize(0);
      b->OnChange = [this](TScrollBarModel&) { ++changes; };
    }
    h.Width = 500, h.Height = 16;
    v.Width = 16, v.Height = 500;
  }
};

TEST(GeoScrollBars, ControlRules) {
  TScrollBarModel b;
  int changes = 0;
  b.OnChange = [&](TScrollBarModel&) { ++changes; };
  b.SetMax(100);
  b.SetPageSize(101);  // above Max: refused
  EXPECT_EQ(b.PageSize(), 0);
  b.SetPageSize(20);
  EXPECT_EQ(b.Range(), 81);
  b.SetPosition(500);
  EXPECT_EQ(b.Position(), 81);
  EXPECT_EQ(changes, 1);
  b.SetPosition(81);
  EXPECT_EQ(changes, 1);  // no change, no event
  b.SetPosition(-5);
  EXPECT_EQ(b.Position(), 0);
  EXPECT_THROW(b.SetSmallChange(0), p3::ERangeError);
  EXPECT_THROW(b.SetLargeChange(32768), p3::ERangeError);
  b.SetLargeChange(32767);
  EXPECT_EQ(b.LargeChange(), 32767);
}

TEST(GeoScrollBars, SetupFromPixelRectangles) {
  Bars b;
  b.v.Height = 500;
  N_SetupScrollBars({0, 0, 999, 499}, {250, 0, 749, 499}, b.h, b.v);
  EXPECT_TRUE(b.h.Visible);
  EXPECT_EQ(b.h.PageSize(), 4995);
  EXPECT_EQ(b.h.Range(), 5006);
  EXPECT_EQ(b.h.Position(), 2503);
  EXPECT_EQ(b.h.SmallChange(), 11);
  EXPECT_EQ(b.h.LargeChange(), 2250);
  EXPECT_FALSE(b.v.Visible);  // equal heights
  EXPECT_EQ(b.v.PageSize(), 0);
  EXPECT_EQ(b.changes, 0);  // the set-up never calls the change event
  ASSERT_TRUE(b.h.OnChange);  // and restores it

  // The thumb share wins for a tiny visible part.
  N_SetupScrollBars({0, 0, 99999, 499}, {0, 0, 99, 499}, b.h, b.v);
  EXPECT_EQ(b.h.PageSize(), 342);  // Round(10000 * 16 / 468)
  EXPECT_EQ(b.h.Position(), 0);
  // A hidden vertical bar of height 0 stays hidden even when the heights differ.
  b.v.Height = 0;
  N_SetupScrollBars({0, 0, 999, 999}, {0, 0, 499, 499}, b.h, b.v);
  EXPECT_FALSE(b.v.Visible);
  b.v.Height = 500;
  N_SetupScrollBars({0, 0, 999, 999}, {0, 500, 499, 999}, b.h, b.v);
  EXPECT_TRUE(b.v.Visible);
  EXPECT_EQ(b.v.Position(), b.v.Range());  // at the bottom
  EXPECT_EQ(b.changes, 0);
}

TEST(GeoScrollBars, SetupFromUserRectangles) {
  Bars b;
  N_SetupFScrollBars({0, 0, 1, 1}, {0, 0, 1 - 1e-15f, 0.5f}, b.h, b.v);
  EXPECT_FALSE(b.h.Visible);  // within a relative 1e-14
  EXPECT_TRUE(b.v.Visible);
  // Vertical: thumb share 10000 * 16 / (500 - 32) against 5000.
  EXPECT_EQ(b.v.PageSize(), 5000);
  EXPECT_EQ(b.v.SmallChange(), 11);  // Round(5001 / 500 + 0.5)
  N_SetupFScrollBars({0, 0, 1, 1}, {0.25f, 0, 0.75f, 0.5f}, b.h, b.v);
  EXPECT_TRUE(b.h.Visible);
  EXPECT_EQ(b.h.Position(), 2500);  // Round(5001 * 0.25 / 0.5): 2500.5 to even
  EXPECT_EQ(b.changes, 0);
}

TEST(GeoScrollBars, PositionsToRectangle) {
  Bars b;
  N_SetupScrollBars({0, 0, 999, 499}, {250, 0, 749, 499}, b.h, b.v);
  TRect vis{250, 0, 749, 499};
  b.h.SetPosition(0);
  N_ScrollBarsToIRect({0, 0, 999, 499}, vis, b.h, b.v);
  EXPECT_EQ(vis, (TRect{0, 0, 499, 499}));
  b.h.SetPosition(5005);
  N_ScrollBarsToIRect({0, 0, 999, 499}, vis, b.h, b.v);
  EXPECT_EQ(vis, (TRect{500, 0, 999, 499}));
  b.h.SetPosition(b.h.Range());
  N_ScrollBarsToIRect({0, 0, 999, 499}, vis, b.h, b.v);
  EXPECT_EQ(vis.Right, 999);
}

}  // namespace
