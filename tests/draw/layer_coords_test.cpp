// The coordinate conversion of a folder's layers and visual components,
// with a fake components layer behind the hooks: a lines layer converted, a
// contours layer's rings cleared, what is copied from a source folder and
// listed, and the user rectangle set from the envelope with a margin.
#include "draw/layer_coords.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "draw/hooks.h"
#include "geo/contours_layer.h"
#include "geo/lines_layer.h"
#include "geo/points_layer.h"
#include "geom/rectangles.h"
#include "heap_leak_check.h"
#include "hooks_scope.h"
#include "tree/objects.h"
#include "tree/startup.h"

namespace {

struct CoordScale {
  int32_t modes = 0;
  void Conv(const TDPoint& in, int32_t mode, TDPoint& out) {
    EXPECT_EQ(mode, 7);
    ++modes;
    out = {2 * in.X + 1, 3 * in.Y};
  }
};

struct LayerCoordsTest : HeapLeakCheck {
  TN_UDBase* folder = nullptr;
  TN_UDBase* comp = nullptr;
  std::map<TN_UDBase*, TN_CompVisCoords> vis;  // the fake visual components
  std::map<TN_UDBase*, TFRect> userRects;
  std::map<TN_UDBase*, TN_UDBase*> copiedFrom;
  CoordScale scale;

  static void SetUpTestSuite() { K_AUDTreeInit(); }
  std::optional<p3test::HooksScope<TN_LayerCoordsHooks>> hooks;
  void SetUp() override {
    HeapLeakCheck::SetUp();
    folder = Named(new TN_UDBase, "Folder");
    folder->RefCounter = 1;
    comp = Named(new TN_UDBase, "Map");
    comp->RefCounter = 1;
    vis[comp] = {};
    hooks.emplace(N_SetLayerCoordsHooks,
                  TN_LayerCoordsHooks{[this](TN_UDBase* o) { return vis.count(o) > 0; },
                                      [this](TN_UDBase* o) { return vis[o]; },
                                      [this](TN_UDBase* o, const TN_CompVisCoords& c) { vis[o] = c; },
                                      [this](TN_UDBase* d, TN_UDBase* s) { copiedFrom[d] = s; },
                                      [this](TN_UDBase* o, const TFRect& r) { userRects[o] = r; }});
  }
  void TearDown() override {
    hooks.reset();
    TN_UDBase::ReleaseRef(folder);
    TN_UDBase::ReleaseRef(comp);
    HeapLeakCheck::TearDown();
  }
  static TN_UDBase* Named(TN_UDBase* o, const char* name) {
    o->ObjName = p3::HString(name);
    return o;
  }
  static TN_UDPoints* Points(TN_UDBase* parent, const char* name, std::initializer_list<TDPoint> pts) {
    auto* l = new TN_UDPoints;
    Named(l, name);
    std::vector<TDPoint> v(pts);
    l->AddPointsItems(int32_t(v.size()), v.data());
    l->CalcEnvRect();
    parent->AddOneChild(l);
    return l;
  }
  static TN_ULines* Lines(TN_UDBase* parent, const char* name, std::initializer_list<TDPoint> pts) {
    TN_ULines* l = TN_ULines::CreateOfType(1, name);
    TN_ULinesItem buf(1);
    std::vector<TDPoint> v(pts);
    buf.AddPartDPoints(v.data(), int32_t(v.size()));
    l->PutItem(buf, -1);
    l->CalcEnvRect();
    parent->AddOneChild(l);
    return l;
  }
  TN_DPConvFunc Func() { return TN_DPConvFunc::Of<CoordScale, &CoordScale::Conv>(&scale); }
};

}  // namespace

TEST_F(LayerCoordsTest, LayersConvertedContoursClearedAndUserRectWithMargin) {
  TN_ULines* roads = Lines(folder, "Roads", {{1, 2}, {6, 4}, {11, 7.5}});
  auto* regions = new TN_UContours;
  Named(regions, "Regions");
  regions->WEnvRect = TFRect{-1000, -1000, 1000, 1000};  // as if its rings were built
  folder->AddOneChild(regions);
  Named(folder->AddOneChild(new TN_UDBase), "Note");
  std::string names = "old";
  EXPECT_EQ(N_ConvUObjsCoords(nullptr, folder, comp, &names, 1.1, 7, Func()), 0);
  EXPECT_EQ(names, ", Roads");
  EXPECT_EQ(scale.modes, 3);  // the three points of the line, nothing else
  EXPECT_EQ(roads->WEnvRect, (TFRect{3, 6, 23, 22.5f}));
  EXPECT_TRUE(N_FRectIsNotSet(regions->WEnvRect));  // its rings cleared, to be built again
  for (TN_UDBase* o : {static_cast<TN_UDBase*>(roads), static_cast<TN_UDBase*>(regions), comp})
    EXPECT_NE(o->ClassFlags & K_ChangedSubTreeBit, 0u) << o->ObjName.str();
  EXPECT_EQ(folder->DirChild(2)->ClassFlags & K_ChangedSubTreeBit, 0u);
  // Envelope (3, 6) - (23, 22.5), grown by 10 % about its centre to
  // (2, 5.175) - (24, 23.325), rounded outward.
  ASSERT_EQ(userRects.count(comp), 1u);
  EXPECT_EQ(userRects[comp], (TFRect{2, 5, 24, 24}));

  // No margin, no method: nothing converted, no rectangle set again.
  userRects.clear();
  EXPECT_EQ(N_ConvUObjsCoords(nullptr, folder, comp, nullptr, 0, 7, TN_DPConvFunc{}), 0);
  EXPECT_EQ(roads->WEnvRect, (TFRect{3, 6, 23, 22.5f}));
  EXPECT_TRUE(userRects.empty());
  EXPECT_EQ(N_ConvUObjsCoords(nullptr, folder, nullptr, nullptr, 1.1, 7, Func()), 0);
  EXPECT_TRUE(userRects.empty());
}

TEST_F(LayerCoordsTest, ComponentsAndContentFromASourceFolder) {
  TN_UDBase* legend = Named(folder->AddOneChild(new TN_UDBase), "Legend");
  TN_CompVisCoords c;
  c.P[0] = {1, 1};
  c.P[1] = {5, 5};
  c.Units[0] = 1;                 // first X in user units
  c.Units[2] = c.Units[3] = 1;    // second point in user units
  vis[legend] = c;
  TN_UDPoints* towns = Points(folder, "Towns", {{1, 2}});
  auto* source = Named(new TN_UDBase, "Source");
  source->RefCounter = 1;
  Points(source, "Towns", {{10, 20}, {0, 0}});
  TN_UDBase* srcLegend = Named(source->AddOneChild(new TN_UDBase), "Legend");
  vis[srcLegend] = {};
  std::string names;
  N_ConvUObjsCoords(source, folder, nullptr, &names, 0, 7, Func());
  EXPECT_EQ(names, ", Legend, Towns");
  EXPECT_EQ(vis[legend].P[0].X, 3);
  EXPECT_EQ(vis[legend].P[0].Y, 1);
  EXPECT_EQ(vis[legend].P[1].X, 11);
  EXPECT_EQ(vis[legend].P[1].Y, 15);
  EXPECT_EQ(copiedFrom[legend], srcLegend);
  ASSERT_EQ(towns->WrkNumItems, 2);  // the source's content, then converted
  EXPECT_EQ(towns->GetItemPoint(0, 0).X, 21);
  EXPECT_EQ(towns->GetItemPoint(0, 0).Y, 60);
  EXPECT_EQ(towns->ObjName.str(), "Towns");
  TN_UDBase::ReleaseRef(source);
}
