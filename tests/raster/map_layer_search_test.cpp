// The map-layer search group on a small map shown in an offscreen raster
// frame: points (overlapping items, search all, radius from the sign width in
// LSU and pixels), labels with and without label rectangles, the four line hit
// modes and closed parts hit from inside, contours inside and on the border,
// the assertions; line snapping and point insertion with line splitting; the
// user-info action on mouse moves.
#include <algorithm>
#include <cmath>

#include "comp/map_fixture.h"
#include "frame_fixture.h"
#include "platform/exceptions.h"
#include "raster/base_actions.h"
#include "raster/map_layer_search.h"
#include "tree/typed_values.h"

namespace {

struct Found {
  int32_t type, item, part, vertex, segment;
  bool operator==(const Found&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << "{" << f.type << "," << f.item << "," << f.part << "," << f.vertex << "," << f.segment << "}";
}

}  // namespace

struct MapSearchTest : MapFixtureTest {
  std::optional<TN_Rast1Frame> F;
  p3test::FakeScreen screen;
  TN_RFStatusBar status;
  TN_UDPanel* panel = nullptr;
  TN_SGMLayers* G = nullptr;
  TN_UDPoints* over = nullptr;  // items 0 and 1 at (50, 50), item 2 at (20, 20) and (80, 20)
  TN_ULines* open = nullptr;    // item 0 (10,10)-(40,10)-(40,40), item 1 the closed square 50..90
  TN_UDMapLayer *mPts = nullptr, *mLabels = nullptr, *mBareLabels = nullptr, *mLines = nullptr, *mConts = nullptr;

  void SetUp() override {
    MapFixtureTest::SetUp();
    N_RegRFAClasses(12);
    N_RegRFAClasses(20);
    over = Obj(new TN_UDPoints, "Over");
    over->AddOnePointItem({50, 50}, 1);
    over->AddOnePointItem({50, 50}, 3);
    const TDPoint two[2] = {{20, 20}, {80, 20}};
    over->SetItemCode(over->AddItemPoints(two, 2, -1), 5);
    over->CalcEnvRect();
    open = Obj(TN_ULines::CreateOfType(1, "Open"), "Open");
    AddLine(open, {{10, 10}, {40, 10}, {40, 40}}, 1);
    AddLine(open, {{50, 50}, {90, 50}, {90, 90}, {50, 90}, {50, 50}}, 2);
    open->CalcEnvRect();
    panel = NewPanel();
    panel->RefCounter = 1;  // held by the test (kept), not by the frame
    mPts = AddLayer(panel, over, 1);
    mLabels = AddLayer(panel, over, 5);
    CML(mLabels).MLTextColor = 0;
    mBareLabels = AddLayer(panel, over, 5);  // drawn without label rectangles
    CML(mBareLabels).MLTextColor = 0;
    CML(mBareLabels).MLDrawFlags = 0;
    mLines = AddLayer(panel, open, 3);
    mConts = AddLayer(panel, conts, 4);
    // Every layer in one user rectangle, so that one pixel is one place.
    TN_CompCoords& cc = *panel->GetStaticCompVis();
    cc.CCUserRect = TFRect{0, 0, 100, 100};
    F.emplace();
    F->Screen = &screen;
    screen.Frame = &*F;
    F->StatusBar = &status;
    F->FrameSize = {400, 400};
    F->SkipResize = 0;
    F->SetRVCTreeRoot(panel);
    F->InitRFCoords(0, 0);
    F->RedrawAllAndShow();
    G = new TN_SGMLayers(&*F);
    G->GName = "MLayers";
    G->SRadius = 4;
    F->RFSGroups.push_back(G);
  }
  void TearDown() override {
    F.reset();
    for (auto& c : N_RFAClassRefs) c = {};
    MapFixtureTest::TearDown();
  }
  TPoint Pix(TDPoint U) const { return N_AffConvDPToIP(mPts->CompU2P, U); }
  // The results of searching the layer with the flags at the user point.
  std::vector<Found> Search(TN_UDMapLayer* ML, int32_t AFlags, TDPoint U, bool AAll = false) {
    G->SComps = {{AFlags, ML}};
    G->SGFlags = AAll ? 1 : 0;
    F->CCBufPix = Pix(U);
    G->SearchObjects();
    std::vector<Found> r;
    for (int32_t i = 0; i < G->NumSR; ++i) {
      const TN_SearchResult& s = G->SRs[size_t(i)];
      r.push_back({s.SRType, s.SRValues[1], s.SRValues[2], s.SRValues[3], s.SRValues[4]});
    }
    return r;
  }
};

TEST_F(MapSearchTest, PointsLabelsLinesAndContoursUnderTheCursor) {
  ASSERT_GT(Pix({60, 0}).X - Pix({50, 0}).X, 20);  // 10 units are well over the search square
  ASSERT_EQ(mLabels->LabelRects.Length(), 4);
  const TRect& lr = mLabels->LabelRects[3];  // the label of item 2's second point
  const TDPoint inLabel = N_AffConvIPToDP(mPts->CompP2U, {(lr.Left + lr.Right) / 2, (lr.Top + lr.Bottom) / 2});
  struct Case {
    const char* name;
    TN_UDMapLayer* layer;
    int32_t flags;
    TDPoint at;
    bool all;
    std::vector<Found> want;
  } cases[] = {
      {"overlapping points: the later item", mPts, 0x01, {50, 50}, false, {{1, 1, 0, -1, -1}}},
      {"overlapping points, search all: both", mPts, 0x01, {50, 50}, true, {{1, 1, 0, -1, -1}, {1, 0, 0, -1, -1}}},
      {"the second point of an item", mPts, 0x01, {80, 20}, false, {{1, 2, 1, -1, -1}}},
      {"points not asked for", mPts, 0x00, {50, 50}, false, {}},
      {"nothing there", mPts, 0x01, {65, 35}, false, {}},
      {"label without label rectangles", mBareLabels, 0x02, inLabel, false, {}},
      {"label with label rectangles", mLabels, 0x02, inLabel, false, {{5, 2, 1, -1, -1}}},
      {"line mode 0: no index", mLines, 0x00, {25, 10}, false, {{2, 0, 0, -1, -1}}},
      {"line mode 1: the segment", mLines, 0x01, {25, 10}, false, {{2, 0, 0, -1, 0}}},
      {"line mode 2: no vertex near", mLines, 0x02, {25, 10}, false, {}},
      {"line mode 2: the vertex", mLines, 0x02, {40, 10}, false, {{2, 0, 0, 1, -1}}},
      {"line mode 3: a vertex first", mLines, 0x03, {40, 10}, false, {{2, 0, 0, 1, -1}}},
      {"line mode 3: else a segment", mLines, 0x03, {40, 25}, false, {{2, 0, 0, -1, 1}}},
      {"inside a closed part without 0x04", mLines, 0x01, {70, 70}, false, {}},
      {"inside a closed part with 0x04", mLines, 0x05, {70, 70}, false, {{2, 1, 0, -1, -1}}},
      {"inside the bend of an open line", mLines, 0x05, {30, 25}, false, {}},
      // ring 0 held the point; the walk went on to the hole's level 1
      {"inside a contour", mConts, 0, {15, 70}, false, {{3, 0, 0, 1, -1}}},
      {"in the contour's hole", mConts, 0, {30, 71}, false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Search(c.layer, c.flags, c.at, c.all), c.want) << c.name;
}

TEST_F(MapSearchTest, ContourBorderAndRadiusFromTheSignWidth) {
  // The contour's border answers type 4 (the user point set exactly).
  G->SComps = {{0, mConts}};
  G->CurCompInd = 0;
  G->CurComp = mConts;
  G->CurSCFlags = 0;
  G->NumSR = 0;
  G->SUPoint = {10, 70};
  EXPECT_TRUE(G->SearchInComp());
  ASSERT_EQ(G->NumSR, 1);
  EXPECT_EQ(G->SRs[0].SRType, 4);
  EXPECT_EQ(G->SRs[0].SRValues[1], 0);

  // Radius: half the sign width 20, in LSU at 2 pixels an LSU (20 pixels) or
  // in pixels (10 pixels); a point 15 pixels away.
  CML(mPts).MLSignSize = TFPoint{20, 20};
  F->RedrawAllAndShow();  // the size is read from the layer's current parameters
  const double pixPerUnit = 1.0 / std::fabs(mPts->CompP2U.CX);
  const TDPoint near15{20 + 15 / pixPerUnit, 20};
  struct Case {
    int32_t flags;
    bool found;
  } cases[] = {{0x01 | 0x04 | 0x08, true}, {0x01 | 0x04 | 0x08 | 0x10, false}, {0x01 | 0x04, false}};
  for (const Case& c : cases) {
    G->SComps = {{c.flags, mPts}};
    G->SGFlags = 0;
    G->SURadius = 0;
    G->CurCompInd = 0;
    G->CurComp = mPts;
    G->CurSCFlags = c.flags;
    G->NumSR = 0;
    G->SUPoint = near15;
    F->OCanv->P2U = mPts->CompP2U;
    F->OCanv->LineLSUPix = 2.0;
    G->SearchInComp();
    EXPECT_EQ(G->NumSR == 1, c.found) << c.flags;
  }
}

TEST_F(MapSearchTest, AssertionsStopTheSearch) {
  auto message = [&](TN_UDCompVis* comp) -> std::string {
    G->CurComp = comp;
    G->CurCompInd = 0;
    try {
      G->SearchInComp();
    } catch (const p3::Exception& e) {
      return e.Message();
    }
    return "no error";
  };
  EXPECT_EQ(message(panel).rfind("Bad CMapLayer", 0), 0u);
  TN_UDMapLayer* empty = AddLayer(panel, refs, 3);
  EXPECT_EQ(message(empty).rfind("Bad CurMLCObj", 0), 0u);  // a reference layer
  K_SetUDRefField(&CML(empty).MLCObj, nullptr, true);
  EXPECT_EQ(message(empty).rfind("Bad CurMLCObj", 0), 0u);
}

TEST_F(MapSearchTest, SnapPointsOnTheFoundLine) {
  G->SComps = {{0, mPts}, {0, mLines}};
  struct Case {
    const char* name;
    int32_t type, mode, vertex, segment;
    TDPoint at;
    int32_t want;
    TDPoint out;
  } cases[] = {
      {"mode 2, first vertex", 2, 2, 0, -1, {11, 11}, 1, {10, 10}},
      {"mode 2, inner vertex: no snap", 2, 2, 1, -1, {39, 11}, 0, {39, 11}},
      {"mode 3, inner vertex", 2, 3, 1, -1, {39, 11}, 2, {40, 10}},
      {"mode 3, last vertex", 2, 3, 2, -1, {39, 41}, 1, {40, 40}},
      {"mode 4, on the segment", 2, 4, -1, 1, {45, 20}, 3, {40, 20}},
      {"mode 4, clamped to the end", 2, 4, -1, 0, {0, 5}, 3, {10, 10}},
      {"mode 5, both: the segment", 2, 5, 1, 0, {20, 13}, 3, {20, 10}},
      {"mode 4 without segment", 2, 4, 1, -1, {20, 13}, 0, {20, 13}},
      {"a point result", 1, 5, 0, 0, {20, 13}, 0, {20, 13}},
  };
  for (const Case& c : cases) {
    G->CurSR = {};
    G->CurSR.SRCompInd = c.type == 2 ? 1 : 0;
    G->CurSR.SRType = c.type;
    G->CurSR.SRValues[1] = 0;
    G->CurSR.SRValues[2] = 0;
    G->CurSR.SRValues[3] = c.vertex;
    G->CurSR.SRValues[4] = c.segment;
    TDPoint out{-1, -1};
    EXPECT_EQ(N_GetSRLineSnapPoint(G, c.mode, c.at, out), c.want) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
  }
}

TEST_F(MapSearchTest, InsertingAPointAndSplittingTheSearchedLines) {
  auto* cross = Obj(TN_ULines::CreateOfType(1, "Cross"), "Cross");
  AddLine(cross, {{20, 0}, {20, 10}, {20, 20}}, 1);
  auto* kept = Obj(TN_ULines::CreateOfType(1, "Kept"), "Kept");
  AddLine(kept, {{20, 0}, {20, 10}, {20, 20}}, 1);
  TN_UDMapLayer* mCross = AddLayer(panel, cross, 3);
  TN_UDMapLayer* mKept = AddLayer(panel, kept, 3);
  using Line = std::vector<TDPoint>;
  auto points = [](TN_ULines* L, int32_t item) {
    TN_DPArray p;
    L->GetPartDCoords(item, 0, p);
    return Line(p.data(), p.data() + p.Length());
  };
  // The lines of the layer that hold points, in order.
  auto lines = [&](TN_ULines* L) {
    std::vector<Line> r;
    for (int32_t i = 0; i < L->WrkNumItems; ++i)
      if (L->GetNumParts(i) > 0) r.push_back(points(L, i));
    std::sort(r.begin(), r.end(), [](const Line& a, const Line& b) {
      return std::make_pair(a[0].X, a[0].Y) < std::make_pair(b[0].X, b[0].Y);
    });
    return r;
  };
  auto itemStartingAt = [&](TN_ULines* L, TDPoint p) {
    for (int32_t i = 0; i < L->WrkNumItems; ++i)
      if (L->GetNumParts(i) > 0 && points(L, i)[0] == p) return i;
    return -1;
  };
  auto lineResult = [&](int32_t item, int32_t segment) {
    G->CurSR = {};
    G->CurSR.SRCompInd = 0;
    G->CurSR.SRType = 2;
    G->CurSR.SRValues[1] = item;
    G->CurSR.SRValues[3] = -1;
    G->CurSR.SRValues[4] = segment;
  };
  G->SComps = {{0, mLines}, {0, mCross}, {0, mKept}};
  G->SComps[2].Reserved[0] = 1;  // not split
  const Line square{{50, 50}, {90, 50}, {90, 90}, {50, 90}, {50, 50}};

  // No segment, or mode 0: nothing.
  lineResult(0, -1);
  N_InsertSRLinePoint(G, 1, {25, 10});
  lineResult(0, 0);
  N_InsertSRLinePoint(G, 0, {25, 10});
  EXPECT_EQ(lines(open), (std::vector<Line>{{{10, 10}, {40, 10}, {40, 40}}, square}));

  // Mode 1: after the segment's first vertex; the result names the stored line.
  N_InsertSRLinePoint(G, 1, {25, 10});
  EXPECT_EQ(points(open, G->CurSR.SRValues[1]), (Line{{10, 10}, {25, 10}, {40, 10}, {40, 40}}));
  EXPECT_EQ(lines(open).size(), 2u);

  // Mode 2: the new vertex splits the searched lines there, the line itself
  // too; the other lines have no vertex there.
  lineResult(G->CurSR.SRValues[1], 2);  // the segment (40,10)-(40,40)
  N_InsertSRLinePoint(G, 2, {40, 25});
  EXPECT_EQ(lines(open), (std::vector<Line>{{{10, 10}, {25, 10}, {40, 10}, {40, 25}}, {{40, 25}, {40, 40}}, square}));
  EXPECT_EQ(lines(cross).size(), 1u);

  // Mode 2 where another layer's line has an inner vertex: both split, the
  // excluded layer keeps its line.
  lineResult(itemStartingAt(open, {10, 10}), 0);
  N_InsertSRLinePoint(G, 2, {20, 10});
  EXPECT_EQ(lines(open),
            (std::vector<Line>{
                {{10, 10}, {20, 10}}, {{20, 10}, {25, 10}, {40, 10}, {40, 25}}, {{40, 25}, {40, 40}}, square}));
  EXPECT_EQ(lines(cross), (std::vector<Line>{{{20, 0}, {20, 10}}, {{20, 10}, {20, 20}}}));
  EXPECT_EQ(lines(kept), (std::vector<Line>{{{20, 0}, {20, 10}, {20, 20}}}));
}

TEST_F(MapSearchTest, UserInfoOnMouseMoves) {
  G->SComps = {{0x01, mPts}};
  auto* A = dynamic_cast<TN_RFAShowUserInfo*>(G->SetAction(14, 1, -1, 0));
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->ActName, "ShowUserInfo");
  F->RFUserInfo = TN_SArray{p3::HString("Один"), p3::HString("Два"), p3::HString("Три")};
  struct Case {
    const char* name;
    int32_t event;
    TDPoint at;
    const char* want;
  } cases[] = {
      {"code 3", N_rfeMouseMove, {50, 50}, "Три"},
      {"code 5 past the texts", N_rfeMouseMove, {80, 20}, ""},
      {"nothing found", N_rfeMouseMove, {65, 35}, ""},
      {"a mouse down shows nothing", N_rfeMouseDown, {50, 50}, "kept"},
  };
  for (const Case& c : cases) {
    status.Set("kept");
    F->CurEvent = c.event;
    F->CCBufPix = Pix(c.at);
    G->SearchObjects();
    G->ExecActions();
    EXPECT_EQ(status.Text, c.want) << c.name;
  }
  // Through the frame's own event path: a move over item 0 (code 1).
  G->SComps = {{0x01, mPts}};
  over->SetItemCode(1, 1);
  status.Set("kept");
  const TPoint p = Pix({50, 50});
  F->PaintBoxMouseMove(0, p.X - F->SrcPRect.Left + F->DstPRect.Left, p.Y - F->SrcPRect.Top + F->DstPRect.Top);
  EXPECT_EQ(status.Text, "Один");
}
